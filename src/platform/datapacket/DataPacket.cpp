// Data-packet files of the client dataset: the columns, rows and optional parameters of a dataset
// in a compact binary form or as an XML document. Both forms are this system's own; a reader
// tells them apart by their first bytes.
//
// Binary form: the bytes "QVDP", a format byte (1), then a QDataStream (Qt 6.0 encoding, big
// endian):
//   quint32 column count, per column: QString name, qint32 TFieldType, qint32 size, bool required
//   quint32 optional parameter count, per parameter: QString name, QVariant value
//   quint64 row count, per row and column: quint8 0 (null) or 1 followed by the stored value in
//   the form of the column's kind (QString, qint32, qint64, bool, double, double for a TDateTime,
//   QByteArray, QVariant).
// The values come back bit for bit. A QVariant (a variant column's value, an optional parameter)
// is one of the plain types (invalid, bool, int, uint, qlonglong, qulonglong, double, float,
// QChar, QString, QByteArray, QDate, QTime, QDateTime, QUuid, QStringList) or a QVariantList or
// QVariantMap of them, nested at most kMaxValueDepth deep; the writer refuses any other value.
//
// A packet is outside input, so its reader trusts no count: a packet without columns, with more
// than kMaxColumns columns, with a count larger than the bytes left can hold, or with a value
// nested too deep is refused before anything is reserved for it, and every value must be one of
// its column's type (an integer in the column's range, a date within the years 1 to 9999; a date
// column keeps the whole day and a time column the time of day, as their fields store them).
//
// XML form (UTF-8):
//   <DATAPACKET Version="2.0">
//     <METADATA>
//       <FIELDS><FIELD attrname="id" tag="id" fieldtype="ftInteger" WIDTH="0" required="false"/>...</FIELDS>
//       <PARAMS><PARAM name="..." type="string|integer|float|boolean|bytes" value="..."/>...</PARAMS>
//     </METADATA>
//     <ROWDATA><ROW id="1" .../>...</ROWDATA>
//   </DATAPACKET>
// A row holds one attribute per non-null value, named by the column's tag: the column name when
// that is an XML name, else "f" and the column's position. Values: texts as they are, integers
// in decimal, floats with 17 significant digits, Booleans TRUE/FALSE, dates yyyy-MM-dd, times
// HH:mm:ss.zzz, date-times yyyy-MM-ddTHH:mm:ss.zzz (to the millisecond), bytes in base64. A text
// holding U+0000 (which XML cannot carry) is written as base64 of its UTF-16LE and its tag listed
// in the row's attribute "qvencoded". An absent attribute is a null; an empty attribute is an
// empty text or byte string (and a null for the other kinds). Since an absent attribute costs
// nothing, the rows of an XML packet may hold at most kXmlValuesFloor values plus
// kXmlValuesPerByte per byte of the packet.

#include "ClientDataSet.h"

#include "DataValue.h"
#include "Errors.h"
#include "XmlDoc.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The array holds five characters, the fifth being the terminating zero, so WriteBinary passes the
// length 4 explicitly. With the version byte this makes a five-byte header, which WriteBinary puts
// in front of the stream and ReadBinary cuts off before it opens one.
constexpr char kMagic[] = "QVDP";
constexpr quint8 kBinaryVersion = 1;
// WriteXml and ReadXml both use this name for the row attribute that lists encoded tags. Tags
// reserves it, so no generated column tag can collide with it.
const QString kEncodedAttr = QStringLiteral("qvencoded");

// Limits of what a packet may hold (see the top of the file).
constexpr int kMaxColumns = 16384;
// Both CheckWritable and TBinaryReader::Variant test this limit in the same way, on containers
// only. A plain value inside eight containers passes, while a ninth container is refused. Change
// the test in one and the writer could produce packets that the reader rejects.
constexpr int kMaxValueDepth = 8;
// For a packet of 1,048,576 bytes the two constants give 1,048,576 + 8 * 1,048,576 = 9,437,184
// values. With 16384 columns that is 576 rows.
constexpr qint64 kXmlValuesFloor = 1024 * 1024;
constexpr qint64 kXmlValuesPerByte = 8;

// The fewest bytes one item takes in the binary form: a column (name, type, size, required), an
// optional parameter (name, value), a QVariant (type, null flag), a QString (its length).
constexpr qint64 kColumnBytes = 4 + 4 + 4 + 1;
// An invalid QVariant is just its type number and null flag, so five bytes is the true minimum.
// These sizes must stay lower bounds: a figure set too high would make Count refuse valid packets
// that hold many small items.
constexpr qint64 kVariantBytes = 4 + 1;
constexpr qint64 kParamBytes = 4 + kVariantBytes;
constexpr qint64 kStringBytes = 4;

// The position of a name is the numeric value of its TFieldType. WriteXml indexes the table by
// type and TypeFromName searches it for the position, so the order must follow the enumeration
// exactly. A missing entry would still compile, shift the names after it and leave a null pointer
// at the end.
const std::array<const char*, ftSingle + 1> kTypeNames = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc",
    "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary",
    "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT", "ftArray", "ftReference",
    "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant", "ftInterface", "ftIDispatch", "ftGuid",
    "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo", "ftOraTimeStamp",
    "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection",
    "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};

// Since this never returns, callers need no return or else branch after it, and the lines below a
// failed check can rely on the condition having held.
[[noreturn]] void BadPacket(const QString& Why)
{
    throw EDatabaseError(QStringLiteral("Invalid data packet: %1").arg(Why));
}

// The comparison is exact, including case: "ftInteger" is found at position 3, whereas "ftinteger"
// ends in the exception.
TFieldType TypeFromName(const QString& Name)
{
    for (size_t I = 0; I < kTypeNames.size(); ++I)
        if (Name == QLatin1String(kTypeNames[I]))
            return TFieldType(I);
    BadPacket(QStringLiteral("unknown field type \"%1\"").arg(Name));
}

// The range test has to precede the cast, because the resulting type is later used to choose the
// value kind of the whole column.
TFieldType TypeFromNumber(qint32 Number)
{
    if (Number < 0 || Number > qint32(ftSingle))
        BadPacket(QStringLiteral("unknown field type %1").arg(Number));
    return TFieldType(Number);
}

// Both readers call this before they build any column definition. In ReadBinary the refusal of
// zero also protects the later division of the remaining bytes by the column count.
void CheckColumnCount(qint64 Count)
{
    if (Count == 0)
        BadPacket(QStringLiteral("it defines no fields"));
    if (Count > kMaxColumns)
        BadPacket(QStringLiteral("it defines %1 fields, more than the %2 a packet may hold").arg(Count).arg(kMaxColumns));
}

[[noreturn]] void BadValue(const QString& Text, const TFieldDef& Def)
{
    BadPacket(QStringLiteral("\"%1\" is not a value of field '%2'").arg(Text, Def.Name()));
}

// A value read for a column, checked and put in the form the column's field stores.
void AdmitValue(const TFieldDef& Def, TValueKind Kind, QVariant& V)
{
    switch (Kind) {
    case TValueKind::vkInteger:
    case TValueKind::vkLargeInt: {
        qint64 Min = 0, Max = 0;
        // The range is asked for by data type, not by kind, since a column may be declared with a
        // narrower type than the integer that carried its value.
        DataValue::IntegerRange(Def.DataType(), Min, Max);
        const qint64 N = V.toLongLong();
        if (N < Min || N > Max)
            BadValue(QString::number(N), Def);
        break;
    }
    case TValueKind::vkDateTime: {
        double D = V.toDouble();
        int Y = 0, M = 0, Day = 0;
        DecodeDate(D, Y, M, Day);
        if (!std::isfinite(D) || Y < 1 || Y > 9999)
            BadValue(QString::number(D, 'g', 17), Def);
        // A stored 45000.25 becomes 45000 in a date column and 0.25 in a time column. The year
        // check above runs on the full value, before either part is dropped.
        if (Def.DataType() == ftDate)
            D = DateOf(D);
        else if (Def.DataType() == ftTime)
            D = TimeOf(D);
        V = D;
        break;
    }
    default:
        break;
    }
}

// The variant types a packet carries, containers aside.
bool IsPlainVariantType(int Id)
{
    switch (Id) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUuid:
    case QMetaType::QStringList:
        return true;
    default:
        return false;
    }
}

// The number comes from the packet and may match no registered type, in which case the message
// shows the number itself.
QString VariantTypeName(int Id)
{
    const QMetaType T(Id);
    return T.isValid() && T.name() ? QString::fromLatin1(T.name()) : QString::number(Id);
}

// Whether the reader takes the value back; Depth counts the containers around it.
void CheckWritable(const QVariant& V, const QString& Where, int Depth = 0)
{
    const int Id = V.metaType().id();
    if (IsPlainVariantType(Id))
        return;
    if (Id != QMetaType::QVariantList && Id != QMetaType::QVariantMap)
        throw EDatabaseError(QStringLiteral("The data packet could not be written: %1 holds a value of type %2")
                                 .arg(Where, VariantTypeName(Id)));
    if (Depth >= kMaxValueDepth)
        throw EDatabaseError(QStringLiteral("The data packet could not be written: %1 holds values nested "
                                            "deeper than %2 levels").arg(Where).arg(kMaxValueDepth));
    // Only the values of a map are examined, as its keys are always QString.
    if (Id == QMetaType::QVariantList) {
        for (const QVariant& Item : V.toList())
            CheckWritable(Item, Where, Depth + 1);
    } else {
        const QVariantMap Map = V.toMap();
        for (auto It = Map.cbegin(); It != Map.cend(); ++It)
            CheckWritable(It.value(), Where, Depth + 1);
    }
}

// Reads the binary form with every count checked against the bytes that are left.
class TBinaryReader {
public:
    // The stream version must equal the one set in WriteBinary, because it decides how Qt lays out
    // strings, dates and variants.
    explicit TBinaryReader(const QByteArray& Bytes) : In(Bytes) { In.setVersion(QDataStream::Qt_6_0); }

    // QDataStream does not throw when data runs out; it sets a status and yields default values.
    // Testing the status after each read stops such a default from being taken for a real zero or
    // empty text.
    void Check()
    {
        if (In.status() != QDataStream::Ok)
            BadPacket(QStringLiteral("the packet is truncated or damaged"));
    }
    qint64 Left() const { return In.device()->bytesAvailable(); }
    bool AtEnd() const { return In.atEnd(); }

    template <typename T>
    T Read()
    {
        T V{};
        In >> V;
        Check();
        return V;
    }

    // A count of items that take at least ItemBytes each.
    quint32 Count(qint64 ItemBytes, const char* What)
    {
        const quint32 N = Read<quint32>();
        if (qint64(N) > Left() / ItemBytes)
            BadPacket(QStringLiteral("it declares %1 %2, more than its remaining %3 bytes can hold")
                          .arg(N).arg(QLatin1String(What)).arg(Left()));
        return N;
    }

    QVariant Variant(int Depth = 0);

private:
    QDataStream In;
};

// Decodes by hand what operator<< wrote for a QVariant, instead of using operator>>, so that the
// type is checked before its payload is read and nested containers go through Count and the depth
// limit. The order is type number, null flag, payload.
QVariant TBinaryReader::Variant(int Depth)
{
    const int Id = int(Read<quint32>());
    // The payload follows even when the flag says null, so it is still read below; skipping it
    // would leave the stream in the middle of the value. Only the invalid type has no payload and
    // returns at once.
    const bool Null = Read<qint8>() != 0;
    QVariant V;
    switch (Id) {
    case QMetaType::UnknownType: return QVariant();
    case QMetaType::Bool: V = Read<bool>(); break;
    case QMetaType::Int: V = Read<qint32>(); break;
    case QMetaType::UInt: V = Read<quint32>(); break;
    case QMetaType::LongLong: V = qlonglong(Read<qint64>()); break;
    case QMetaType::ULongLong: V = qulonglong(Read<quint64>()); break;
    case QMetaType::Double: V = Read<double>(); break;
    case QMetaType::Float: V = Read<float>(); break;
    case QMetaType::QChar: V = Read<QChar>(); break;
    case QMetaType::QString: V = Read<QString>(); break;
    case QMetaType::QByteArray: V = Read<QByteArray>(); break;
    case QMetaType::QDate: V = Read<QDate>(); break;
    case QMetaType::QTime: V = Read<QTime>(); break;
    case QMetaType::QDateTime: V = Read<QDateTime>(); break;
    case QMetaType::QUuid: V = Read<QUuid>(); break;
    case QMetaType::QStringList: {
        QStringList List;
        // Count sits in the initialiser, so it consumes the count from the stream once and the
        // loop then compares against N.
        for (quint32 I = 0, N = Count(kStringBytes, "texts"); I < N; ++I)
            List.append(Read<QString>());
        V = List;
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap: {
        if (Depth >= kMaxValueDepth)
            BadPacket(QStringLiteral("it holds values nested deeper than %1 levels").arg(kMaxValueDepth));
        if (Id == QMetaType::QVariantList) {
            QVariantList List;
            for (quint32 I = 0, N = Count(kVariantBytes, "values"); I < N; ++I)
                List.append(Variant(Depth + 1));
            V = List;
        } else {
            QVariantMap Map;
            for (quint32 I = 0, N = Count(kStringBytes + kVariantBytes, "values"); I < N; ++I) {
                // The key is read in a statement of its own because C++ does not fix the order in
                // which function arguments are evaluated. Reading both inside the insert call
                // could take the value before the key. A repeated key keeps the last value.
                const QString Key = Read<QString>();
                Map.insert(Key, Variant(Depth + 1));
            }
            V = Map;
        }
        break;
    }
    default:
        BadPacket(QStringLiteral("it holds a value of type %1").arg(VariantTypeName(Id)));
    }
    // A typed null (as a database driver gives for SQL NULL) stays one.
    return Null ? QVariant(V.metaType()) : V;
}

// What a load builds before it replaces the dataset's contents.
struct TPacket {
    TFieldDefs Defs;
    QList<std::pair<QString, QVariant>> Params;
    std::vector<QVariantList> Rows;
};

// The parts are zero-padded to fixed widths because DateTimeFromXml finds them by position. Five
// past nine with 7 seconds and 40 milliseconds gives "09:05:07.040", 12 characters; with a date
// and the T in front it is 23.
QString DateTimeXml(double Value, TFieldType Type)
{
    int Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, Ms = 0;
    DecodeDateTime(Value, Y, M, D, H, N, S, Ms);
    const QString Date = QString::asprintf("%04d-%02d-%02d", Y, M, D);
    const QString Time = QString::asprintf("%02d:%02d:%02d.%03d", H, N, S, Ms);
    if (Type == ftDate)
        return Date;
    if (Type == ftTime)
        return Time;
    return Date + u'T' + Time;
}

// Accepts a bare time for a time column and, for the other types, a date with or without a time.
// In a date column a time part is parsed too and is dropped afterwards by AdmitValue.
double DateTimeFromXml(const QString& Text, TFieldType Type)
{
    auto Bad = [&]() -> double { BadPacket(QStringLiteral("\"%1\" is not a date-time").arg(Text)); };
    // Converts one group of digits at a fixed offset. The callers check the text length before
    // using an offset, so the group lies within the text.
    auto Number = [&](qsizetype From, qsizetype Count) {
        bool Ok = false;
        const int V = Text.mid(From, Count).toInt(&Ok);
        if (!Ok)
            Bad();
        return V;
    };
    TDateTime Date = 0, Time = 0;
    // A value of -1 means that there is no time part. Otherwise this is the offset of the hour: 0
    // for a bare time, 11 after a ten-character date and its T.
    qsizetype TimeAt = -1;
    if (Type == ftTime) {
        TimeAt = 0;
    } else {
        if (Text.size() < 10 || Text[4] != u'-' || Text[7] != u'-')
            Bad();
        // The encoder also rejects impossible dates whose digits are well formed, such as
        // 2023-02-30.
        if (!TryEncodeDate(Number(0, 4), Number(5, 2), Number(8, 2), Date))
            Bad();
        if (Text.size() > 10) {
            if (Text[10] != u'T')
                Bad();
            TimeAt = 11;
        }
    }
    if (TimeAt >= 0) {
        // The time needs exactly 12 characters up to the end of the text, so missing milliseconds
        // and trailing characters are both refused. The length test comes first and guards the
        // index accesses after it.
        if (Text.size() != TimeAt + 12 || Text[TimeAt + 2] != u':' || Text[TimeAt + 5] != u':'
            || Text[TimeAt + 8] != u'.')
            Bad();
        if (!TryEncodeTime(Number(TimeAt, 2), Number(TimeAt + 3, 2), Number(TimeAt + 6, 2),
                           Number(TimeAt + 9, 3), Time))
            Bad();
    }
    if (Type == ftTime)
        return Time;
    return ComposeDateTime(Date, Time);
}

// XML knows fewer parameter types than the binary form, so exact types are not kept: an int comes
// back as qlonglong and a float as double. Types without a case of their own are written through
// toString.
QString OptionalType(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("integer");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("float");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::QByteArray:
        return QStringLiteral("bytes");
    default:
        return QStringLiteral("string");
    }
}

} // namespace

// The readers and writers reach the dataset's rows through this friend.
struct TDataPacketIO {
    static QByteArray WriteBinary(const TClientDataSet& DS);
    static QByteArray WriteXml(const TClientDataSet& DS);
    static TPacket ReadBinary(const QByteArray& Bytes);
    static TPacket ReadXml(const QByteArray& Bytes);
    static void Apply(TClientDataSet& DS, TPacket&& Packet);
    static QStringList Tags(const TFieldDefs& Defs);
};

// Gives each column a distinct attribute name, since an XML element cannot carry the same
// attribute twice. The result runs parallel to Defs and depends on the column order.
QStringList TDataPacketIO::Tags(const TFieldDefs& Defs)
{
    QStringList Result;
    QSet<QString> Used{kEncodedAttr};
    for (int I = 0; I < Defs.Count(); ++I) {
        QString Tag = Defs[I].Name();
        if (!IsValidXMLName(Tag) || Used.contains(Tag)) {
            // The search starts at the column's one-based position and moves on while a name is
            // taken. If column 1 is "first name" it gets f1; if column 2 is itself named f1, that
            // tag is used, so it becomes f2.
            int N = I + 1;
            do
                Tag = QStringLiteral("f%1").arg(N++);
            while (Used.contains(Tag));
        }
        Used.insert(Tag);
        Result.append(Tag);
    }
    return Result;
}

QByteArray TDataPacketIO::WriteBinary(const TClientDataSet& DS)
{
    // SettleAll comes before FRows is read here, in WriteXml and in AssignData; keep it first in
    // any new path that copies rows out of a dataset.
    DS.SettleAll();
    QByteArray Bytes(kMagic, 4);
    Bytes.append(char(kBinaryVersion));
    {
        // Append keeps the five header bytes already in the array; without it the stream would
        // start writing at position 0, over them. The inner block ends the stream's life before
        // Bytes is returned.
        QDataStream Out(&Bytes, QIODevice::WriteOnly | QIODevice::Append);
        Out.setVersion(QDataStream::Qt_6_0);
        const TFieldDefs& Defs = DS.FFieldDefs;
        // QDataStream would accept types and depths that the reader refuses, so parameters and
        // variant columns are checked before anything is streamed. The other column kinds need no
        // check, as they are written through fixed conversions.
        for (const auto& [Name, Value] : DS.FOptionalParams)
            CheckWritable(Value, QStringLiteral("the parameter '%1'").arg(Name));
        for (size_t C = 0; C < DS.FFields.size(); ++C)
            if (DS.FFields[C]->Kind() == TValueKind::vkVariant)
                for (const QVariantList& Row : DS.FRows)
                    CheckWritable(Row[qsizetype(C)], QStringLiteral("the field '%1'").arg(DS.FFields[C]->FieldName()));
        Out << quint32(Defs.Count());
        for (const TFieldDef& D : Defs.List())
            Out << D.Name() << qint32(D.DataType()) << qint32(D.Size()) << D.Required();
        Out << quint32(DS.FOptionalParams.size());
        for (const auto& [Name, Value] : DS.FOptionalParams)
            Out << Name << Value;
        Out << quint64(DS.FRows.size());
        // Collected once, so that the loop over all values need not ask each field again. The
        // kinds come from the fields here and from ValueKindOf in ReadBinary; the two must agree
        // for each column or the stream is misread.
        std::vector<TValueKind> Kinds;
        for (const auto& F : DS.FFields)
            Kinds.push_back(F->Kind());
        for (const QVariantList& Row : DS.FRows) {
            for (size_t C = 0; C < Kinds.size(); ++C) {
                const QVariant& V = Row[qsizetype(C)];
                if (DataValue::IsNull(V)) {
                    Out << quint8(0);
                    continue;
                }
                // The presence byte tells a null from an empty text or a zero. The switch below
                // must match the one in ReadBinary type for type: writing qint64 where qint32 is
                // read would shift everything after it.
                Out << quint8(1);
                switch (Kinds[C]) {
                case TValueKind::vkString: Out << V.toString(); break;
                case TValueKind::vkInteger: Out << qint32(V.toInt()); break;
                case TValueKind::vkLargeInt: Out << qint64(V.toLongLong()); break;
                case TValueKind::vkBoolean: Out << V.toBool(); break;
                case TValueKind::vkFloat:
                case TValueKind::vkDateTime: Out << V.toDouble(); break;
                case TValueKind::vkBytes: Out << V.toByteArray(); break;
                case TValueKind::vkVariant: Out << V; break;
                }
            }
        }
        if (Out.status() != QDataStream::Ok)
            throw EDatabaseError(QStringLiteral("The data packet could not be written"));
    }
    return Bytes;
}

TPacket TDataPacketIO::ReadBinary(const QByteArray& Bytes)
{
    // The length test also covers the access to the version byte at index 4.
    if (Bytes.size() < 5 || !Bytes.startsWith(kMagic))
        BadPacket(QStringLiteral("not a data packet"));
    if (quint8(Bytes[4]) != kBinaryVersion)
        BadPacket(QStringLiteral("format version %1 is not supported").arg(quint8(Bytes[4])));
    TBinaryReader In(Bytes.sliced(5));
    TPacket P;
    const quint32 Columns = In.Count(kColumnBytes, "fields");
    CheckColumnCount(Columns);
    for (quint32 I = 0; I < Columns; ++I) {
        // The four parts are read into locals, in the order they were written, because the
        // evaluation order of arguments in a single Add call would be unspecified.
        const QString Name = In.Read<QString>();
        const qint32 Type = In.Read<qint32>();
        const qint32 Size = In.Read<qint32>();
        const bool Required = In.Read<bool>();
        P.Defs.Add(Name, TypeFromNumber(Type), Size, Required);
    }
    for (quint32 I = 0, N = In.Count(kParamBytes, "parameters"); I < N; ++I) {
        const QString Name = In.Read<QString>();
        P.Params.append({Name, In.Variant()});
    }
    const quint64 Rows = In.Read<quint64>();
    // Each value takes at least its presence byte.
    if (Rows > quint64(In.Left()) / Columns)
        BadPacket(QStringLiteral("it declares %1 rows, more than its remaining %2 bytes can hold").arg(Rows).arg(In.Left()));
    std::vector<TValueKind> Kinds;
    for (const TFieldDef& D : P.Defs.List())
        Kinds.push_back(ValueKindOf(D.DataType()));
    P.Rows.reserve(size_t(Rows));
    for (quint64 R = 0; R < Rows; ++R) {
        QVariantList Row;
        Row.reserve(qsizetype(Kinds.size()));
        for (size_t C = 0; C < Kinds.size(); ++C) {
            if (In.Read<quint8>() == 0) {
                Row.append(QVariant());
                continue;
            }
            QVariant V;
            switch (Kinds[C]) {
            case TValueKind::vkString: V = In.Read<QString>(); break;
            case TValueKind::vkInteger: V = int(In.Read<qint32>()); break;
            case TValueKind::vkLargeInt: V = qlonglong(In.Read<qint64>()); break;
            case TValueKind::vkBoolean: V = In.Read<bool>(); break;
            case TValueKind::vkFloat:
            case TValueKind::vkDateTime: V = In.Read<double>(); break;
            case TValueKind::vkBytes: V = In.Read<QByteArray>(); break;
            case TValueKind::vkVariant: V = In.Variant(); break;
            }
            // The check runs before the move, which leaves V without a usable value.
            AdmitValue(P.Defs[int(C)], Kinds[C], V);
            Row.append(std::move(V));
        }
        P.Rows.push_back(std::move(Row));
    }
    // Leftover bytes mean that the declared counts do not describe the whole packet, so it is
    // refused instead of being loaded in part.
    if (!In.AtEnd())
        BadPacket(QStringLiteral("unexpected data after the rows"));
    return P;
}

// Builds the whole document in memory and serialises it at the end. Definitions, tags, fields and
// row entries are all addressed by the same column position.
QByteArray TDataPacketIO::WriteXml(const TClientDataSet& DS)
{
    DS.SettleAll();
    TXMLDocument Doc;
    Doc.LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET/>"));
    const TXMLNode Root = Doc.DocumentElement();
    Root.SetAttributes(QStringLiteral("Version"), QStringLiteral("2.0"));
    const TXMLNode Meta = Root.AddChild(QStringLiteral("METADATA"));
    const TXMLNode Fields = Meta.AddChild(QStringLiteral("FIELDS"));
    const QStringList Tags = TDataPacketIO::Tags(DS.FFieldDefs);
    for (int I = 0; I < DS.FFieldDefs.Count(); ++I) {
        const TFieldDef& D = DS.FFieldDefs[I];
        const TXMLNode F = Fields.AddChild(QStringLiteral("FIELD"));
        F.SetAttributes(QStringLiteral("attrname"), D.Name());
        F.SetAttributes(QStringLiteral("tag"), Tags[I]);
        F.SetAttributes(QStringLiteral("fieldtype"), QLatin1String(kTypeNames[size_t(D.DataType())]));
        F.SetAttributes(QStringLiteral("WIDTH"), QString::number(D.Size()));
        F.SetAttributes(QStringLiteral("required"), D.Required() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    const TXMLNode Params = Meta.AddChild(QStringLiteral("PARAMS"));
    for (const auto& [Name, Value] : DS.FOptionalParams) {
        const TXMLNode P = Params.AddChild(QStringLiteral("PARAM"));
        const QString Type = OptionalType(Value);
        P.SetAttributes(QStringLiteral("name"), Name);
        P.SetAttributes(QStringLiteral("type"), Type);
        if (Type == QLatin1String("bytes"))
            P.SetAttributes(QStringLiteral("value"), QString::fromLatin1(Value.toByteArray().toBase64()));
        else if (Type == QLatin1String("float"))
            P.SetAttributes(QStringLiteral("value"), QString::number(Value.toDouble(), 'g', 17));
        else if (Type == QLatin1String("boolean"))
            P.SetAttributes(QStringLiteral("value"), Value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        else
            P.SetAttributes(QStringLiteral("value"), Value.toString());
    }
    const TXMLNode RowData = Root.AddChild(QStringLiteral("ROWDATA"));
    for (const QVariantList& Row : DS.FRows) {
        const TXMLNode R = RowData.AddChild(QStringLiteral("ROW"));
        QStringList Encoded;
        for (size_t C = 0; C < DS.FFields.size(); ++C) {
            const QVariant& V = Row[qsizetype(C)];
            // A null is expressed by leaving the attribute out, whereas an empty text still gets
            // an empty attribute. That difference is what lets ReadXml tell them apart.
            if (DataValue::IsNull(V))
                continue;
            const TField& F = *DS.FFields[C];
            QString Text;
            switch (F.Kind()) {
            case TValueKind::vkString:
            case TValueKind::vkVariant:
                Text = V.toString();
                if (Text.contains(QChar(0))) {
                    // Each UTF-16 unit takes two bytes. The letter A followed by U+0000 is the
                    // bytes 41 00 00 00 and is written as "QQAAAA==".
                    Text = QString::fromLatin1(
                        QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2).toBase64());
                    Encoded.append(Tags[qsizetype(C)]);
                }
                break;
            case TValueKind::vkInteger:
            case TValueKind::vkLargeInt: Text = QString::number(V.toLongLong()); break;
            case TValueKind::vkBoolean: Text = V.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
            // Seventeen significant digits are enough to restore any finite double exactly; 0.1 is
            // written as 0.10000000000000001.
            case TValueKind::vkFloat: Text = QString::number(V.toDouble(), 'g', 17); break;
            case TValueKind::vkDateTime: Text = DateTimeXml(V.toDouble(), F.DataType()); break;
            case TValueKind::vkBytes: Text = QString::fromLatin1(V.toByteArray().toBase64()); break;
            }
            R.SetAttributes(Tags[qsizetype(C)], Text);
        }
        if (!Encoded.isEmpty())
            R.SetAttributes(kEncodedAttr, Encoded.join(u' '));
    }
    return Doc.SaveToBytes();
}

TPacket TDataPacketIO::ReadXml(const QByteArray& Bytes)
{
    TXMLDocument Doc;
    // Parser errors are turned into the same exception as other invalid packets, so that
    // LoadFromFile, which catches EDatabaseError, can add the file name to them.
    try {
        Doc.LoadFromXML(Bytes);
    } catch (const EQvError& E) {
        BadPacket(E.Message());
    }
    const TXMLNode Root = Doc.DocumentElement();
    if (!Root || Root.NodeName() != QLatin1String("DATAPACKET"))
        BadPacket(QStringLiteral("the root element is not DATAPACKET"));
    const TXMLNode Meta = Root.ChildNodes().FindNode(QStringLiteral("METADATA"));
    // Meta may be missing, and then Fields is an empty node. The check that follows therefore
    // covers both, and Meta can be used freely after it.
    const TXMLNode Fields = Meta ? Meta.ChildNodes().FindNode(QStringLiteral("FIELDS")) : TXMLNode();
    if (!Fields)
        BadPacket(QStringLiteral("METADATA/FIELDS is missing"));
    const TXMLNode Params = Meta.ChildNodes().FindNode(QStringLiteral("PARAMS"));
    // A packet with a change log is refused as a whole, before its fields or rows are looked at.
    if (Params && Params.HasAttribute(QStringLiteral("CHANGE_LOG")))
        throw EDatabaseError(QStringLiteral("Operation not applicable: the data packet holds a change log"));

    // Shared by the count and the loop below, so both skip text, comments and other elements in
    // the same way and the limit applies to exactly the columns that get built.
    const auto IsField = [](const TXMLNode& F) {
        return F.NodeType() == ntElement && F.NodeName() == QLatin1String("FIELD");
    };
    CheckColumnCount(std::count_if(Fields.ChildNodes().begin(), Fields.ChildNodes().end(), IsField));
    TPacket P;
    QStringList Tags;
    for (const TXMLNode& F : Fields.ChildNodes()) {
        if (!IsField(F))
            continue;
        bool Ok = true;
        const QString Width = F.Attributes(QStringLiteral("WIDTH"));
        // An empty WIDTH leaves Ok true and gives size 0; only text that is present but not a
        // number is refused.
        const int Size = Width.isEmpty() ? 0 : Width.toInt(&Ok);
        if (!Ok)
            BadPacket(QStringLiteral("WIDTH \"%1\" is not a number").arg(Width));
        P.Defs.Add(F.Attributes(QStringLiteral("attrname")), TypeFromName(F.Attributes(QStringLiteral("fieldtype"))),
                   Size, F.Attributes(QStringLiteral("required")) == QLatin1String("true"));
        QString Tag = F.Attributes(QStringLiteral("tag"));
        // Tags is filled in step with P.Defs, so index C means the same column in both. Without a
        // tag the column's own name serves as the attribute name.
        Tags.append(Tag.isEmpty() ? F.Attributes(QStringLiteral("attrname")) : Tag);
    }
    if (Params) {
        for (const TXMLNode& E : Params.ChildNodes()) {
            if (E.NodeType() != ntElement || E.NodeName() != QLatin1String("PARAM"))
                continue;
            const QString Name = E.Attributes(QStringLiteral("name"));
            const QString Type = E.Attributes(QStringLiteral("type"));
            const QString Text = E.Attributes(QStringLiteral("value"));
            bool Ok = true;
            QVariant V;
            if (Type == QLatin1String("integer")) {
                V = Text.toLongLong(&Ok);
                // Retries values above the signed range: 18446744073709551615 fails as a signed
                // 64-bit number but fits the unsigned one. Negative numbers have already succeeded
                // in the first attempt.
                if (!Ok)
                    V = Text.toULongLong(&Ok);
            } else if (Type == QLatin1String("float"))
                V = Text.toDouble(&Ok);
            else if (Type == QLatin1String("boolean")) {
                Ok = Text == QLatin1String("TRUE") || Text == QLatin1String("FALSE");
                V = Text == QLatin1String("TRUE");
            } else if (Type == QLatin1String("bytes"))
                V = QByteArray::fromBase64(Text.toLatin1());
            else
                V = Text;
            if (!Ok)
                BadPacket(QStringLiteral("\"%1\" is not a value of parameter '%2'").arg(Text, Name));
            P.Params.append({Name, V});
        }
    }
    std::vector<TValueKind> Kinds;
    for (const TFieldDef& D : P.Defs.List())
        Kinds.push_back(ValueKindOf(D.DataType()));
    const TXMLNode RowData = Root.ChildNodes().FindNode(QStringLiteral("ROWDATA"));
    if (!RowData)
        return P;
    const qint64 MaxValues = kXmlValuesFloor + kXmlValuesPerByte * Bytes.size();
    qint64 Values = 0;
    for (const TXMLNode& R : RowData.ChildNodes()) {
        if (R.NodeType() != ntElement || R.NodeName() != QLatin1String("ROW"))
            continue;
        // The row is charged with all its columns, present or not, because each null also becomes
        // an entry in memory. An element as short as <ROW/> can stand for 16384 of them. The test
        // comes before the row is reserved.
        Values += qint64(Kinds.size());
        if (Values > MaxValues)
            BadPacket(QStringLiteral("its rows hold more than the %1 values a packet of %2 bytes may hold")
                          .arg(MaxValues).arg(Bytes.size()));
        const QStringList Encoded = R.Attributes(kEncodedAttr).split(u' ', Qt::SkipEmptyParts);
        QVariantList Row;
        Row.reserve(qsizetype(Kinds.size()));
        for (size_t C = 0; C < Kinds.size(); ++C) {
            const QString& Tag = Tags[qsizetype(C)];
            // Values are found by tag, so the order of the attributes does not matter and
            // attributes that match no column are ignored.
            if (!R.HasAttribute(Tag)) {
                Row.append(QVariant());
                continue;
            }
            const QString Text = R.Attributes(Tag);
            const TFieldType Type = P.Defs[int(C)].DataType();
            // Empty text has no meaning as a number, Boolean or date, so it is taken as a null
            // before the conversions below could report it as an error.
            if (Text.isEmpty() && Kinds[C] != TValueKind::vkString && Kinds[C] != TValueKind::vkVariant
                && Kinds[C] != TValueKind::vkBytes) {
                Row.append(QVariant());
                continue;
            }
            bool Ok = true;
            QVariant V;
            switch (Kinds[C]) {
            case TValueKind::vkString:
            case TValueKind::vkVariant:
                if (Encoded.contains(Tag)) {
                    const QByteArray Raw = QByteArray::fromBase64(Text.toLatin1());
                    // Two bytes make one character, hence the halved length; an odd last byte
                    // would be dropped.
                    V = QString(reinterpret_cast<const QChar*>(Raw.constData()), Raw.size() / 2);
                } else {
                    V = Text;
                }
                break;
            // For these columns the conversion itself fails outside 32 bits, so 3000000000 ends in
            // BadValue here. AdmitValue then applies the limits of the declared type.
            case TValueKind::vkInteger: V = Text.toInt(&Ok); break;
            case TValueKind::vkLargeInt: V = qlonglong(Text.toLongLong(&Ok)); break;
            case TValueKind::vkBoolean:
                Ok = Text == QLatin1String("TRUE") || Text == QLatin1String("FALSE");
                V = Text == QLatin1String("TRUE");
                break;
            case TValueKind::vkFloat: V = Text.toDouble(&Ok); break;
            case TValueKind::vkDateTime: V = DateTimeFromXml(Text, Type); break;
            case TValueKind::vkBytes: V = QByteArray::fromBase64(Text.toLatin1()); break;
            }
            if (!Ok)
                BadValue(Text, P.Defs[int(C)]);
            AdmitValue(P.Defs[int(C)], Kinds[C], V);
            Row.append(std::move(V));
        }
        P.Rows.push_back(std::move(Row));
    }
    return P;
}

// The one place where packet contents replace those of a dataset. The order matters: fields are
// built from the new definitions, the dataset is opened empty on them, and only then do rows and
// parameters move in. Packet is left without its rows and parameters.
void TDataPacketIO::Apply(TClientDataSet& DS, TPacket&& Packet)
{
    // The readers have already refused this case, but AssignData comes here without such a check.
    // Throwing before Close leaves the dataset as it was.
    if (Packet.Defs.Count() == 0)
        BadPacket(QStringLiteral("it defines no fields"));
    DS.Close();
    DS.FFieldDefs = Packet.Defs;
    DS.BuildFields();
    DS.OpenEmpty();
    DS.FRows = std::move(Packet.Rows);
    DS.FOptionalParams = std::move(Packet.Params);
    // With rows present the cursor goes to the first one and the end flag is cleared. Without
    // rows, the position that OpenEmpty set is kept.
    if (!DS.FRows.empty()) {
        DS.FCurrent = 0;
        DS.FEof = false;
    }
}

// ---------------------------------------------------------------------------------------------

QByteArray TClientDataSet::SaveToBytes(TDataPacketFormat Format)
{
    CheckBrowseMode();
    // The limit is tested on saving as well, so that a dataset with too many fields fails here and
    // not when its packet is loaded. It covers both formats.
    if (FFieldDefs.Count() > kMaxColumns)
        throw EDatabaseError(QStringLiteral("The data packet could not be written: a packet holds at most %1 fields")
                                 .arg(kMaxColumns));
    return Format == dfBinary ? TDataPacketIO::WriteBinary(*this) : TDataPacketIO::WriteXml(*this);
}

void TClientDataSet::LoadFromBytes(const QByteArray& Packet)
{
    // Leading white space or a byte-order mark before an XML packet is allowed.
    qsizetype I = 0;
    if (Packet.startsWith("\xEF\xBB\xBF"))
        I = 3;
    while (I < Packet.size() && (Packet[I] == ' ' || Packet[I] == '\t' || Packet[I] == '\r' || Packet[I] == '\n'))
        ++I;
    const bool Xml = I < Packet.size() && Packet[I] == '<';
    // The reader finishes before Apply is entered, so a packet that is refused leaves the dataset
    // unchanged. ReadXml gets the packet whole, including any prefix skipped above.
    TDataPacketIO::Apply(*this, Xml ? TDataPacketIO::ReadXml(Packet) : TDataPacketIO::ReadBinary(Packet));
}

void TClientDataSet::SaveToFile(const QString& FileName, TDataPacketFormat Format)
{
    // The bytes are complete before the file is opened, so a failure to encode never reaches the
    // disk.
    const QByteArray Bytes = SaveToBytes(Format);
    QSaveFile File(FileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit. If an earlier
    // step fails, the chain stops short of it and an existing file keeps its contents.
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
        throw EDatabaseError(QStringLiteral("Cannot write the file \"%1\": %2").arg(FileName, File.errorString()));
}

void TClientDataSet::LoadFromFile(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open the file \"%1\": %2").arg(FileName, File.errorString()));
    const QByteArray Bytes = File.readAll();
    try {
        LoadFromBytes(Bytes);
    } catch (const EDatabaseError& E) {
        // Rethrown as the same type with the path added, so callers of LoadFromFile handle one
        // kind of exception for unreadable files and invalid packets alike.
        throw EDatabaseError(QStringLiteral("%1 (file \"%2\")").arg(E.Message(), FileName));
    }
}

QString TClientDataSet::XMLData()
{
    return QString::fromUtf8(SaveToBytes(dfXMLUTF8));
}

void TClientDataSet::SetXMLData(const QString& Xml)
{
    // Goes straight to the XML reader, so binary content is never recognised here, unlike in
    // LoadFromBytes.
    TDataPacketIO::Apply(*this, TDataPacketIO::ReadXml(Xml.toUtf8()));
}

void TClientDataSet::AssignData(const TClientDataSet& Source)
{
    Source.CheckActive();
    // Assigning a dataset to itself stops here, before Apply would close it; it must still be
    // active to get this far.
    if (&Source == this)
        return;
    Source.SettleAll();
    // Copies definitions, rows and parameters directly, without encoding them. The checks of the
    // packet forms, such as the column limit and the variant types, therefore do not apply. The
    // source is not changed by the move into Apply, which takes from P.
    TPacket P;
    P.Defs = Source.FFieldDefs;
    P.Rows = Source.FRows;
    P.Params = Source.FOptionalParams;
    TDataPacketIO::Apply(*this, std::move(P));
}

// Names are compared without regard to case and the first match wins. A missing parameter gives an
// invalid QVariant, which the caller cannot tell from one stored with an invalid value.
QVariant TClientDataSet::GetOptionalParam(const QString& ParamName) const
{
    for (const auto& [Name, Value] : FOptionalParams)
        if (Name.compare(ParamName, Qt::CaseInsensitive) == 0)
            return Value;
    return QVariant();
}

void TClientDataSet::SetOptionalParam(const QString& ParamName, const QVariant& Value)
{
    for (auto& [Name, Stored] : FOptionalParams)
        if (Name.compare(ParamName, Qt::CaseInsensitive) == 0) {
            // Only the value changes; the parameter keeps its position and the spelling it was
            // first stored with. The readers append parameters without merging names, so if a
            // packet holds "Key" and "KEY", this and GetOptionalParam both use the earlier one.
            Stored = Value;
            return;
        }
    FOptionalParams.append({ParamName, Value});
}
