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
// The values come back bit for bit.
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
// empty text or byte string (and a null for the other kinds).

#include "ClientDataSet.h"

#include "DataValue.h"
#include "Errors.h"
#include "XmlDoc.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <array>

namespace {

constexpr char kMagic[] = "QVDP";
constexpr quint8 kBinaryVersion = 1;
const QString kEncodedAttr = QStringLiteral("qvencoded");

const std::array<const char*, ftSingle + 1> kTypeNames = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc",
    "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary",
    "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT", "ftArray", "ftReference",
    "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant", "ftInterface", "ftIDispatch", "ftGuid",
    "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo", "ftOraTimeStamp",
    "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection",
    "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};

[[noreturn]] void BadPacket(const QString& Why)
{
    throw EDatabaseError(QStringLiteral("Invalid data packet: %1").arg(Why));
}

TFieldType TypeFromName(const QString& Name)
{
    for (size_t I = 0; I < kTypeNames.size(); ++I)
        if (Name == QLatin1String(kTypeNames[I]))
            return TFieldType(I);
    BadPacket(QStringLiteral("unknown field type \"%1\"").arg(Name));
}

TFieldType TypeFromNumber(qint32 Number)
{
    if (Number < 0 || Number > qint32(ftSingle))
        BadPacket(QStringLiteral("unknown field type %1").arg(Number));
    return TFieldType(Number);
}

// What a load builds before it replaces the dataset's contents.
struct TPacket {
    TFieldDefs Defs;
    QList<std::pair<QString, QVariant>> Params;
    std::vector<QVariantList> Rows;
};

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

double DateTimeFromXml(const QString& Text, TFieldType Type)
{
    auto Bad = [&]() -> double { BadPacket(QStringLiteral("\"%1\" is not a date-time").arg(Text)); };
    auto Number = [&](qsizetype From, qsizetype Count) {
        bool Ok = false;
        const int V = Text.mid(From, Count).toInt(&Ok);
        if (!Ok)
            Bad();
        return V;
    };
    TDateTime Date = 0, Time = 0;
    qsizetype TimeAt = -1;
    if (Type == ftTime) {
        TimeAt = 0;
    } else {
        if (Text.size() < 10 || Text[4] != u'-' || Text[7] != u'-')
            Bad();
        if (!TryEncodeDate(Number(0, 4), Number(5, 2), Number(8, 2), Date))
            Bad();
        if (Text.size() > 10) {
            if (Text[10] != u'T')
                Bad();
            TimeAt = 11;
        }
    }
    if (TimeAt >= 0) {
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

QStringList TDataPacketIO::Tags(const TFieldDefs& Defs)
{
    QStringList Result;
    QSet<QString> Used{kEncodedAttr};
    for (int I = 0; I < Defs.Count(); ++I) {
        QString Tag = Defs[I].Name();
        if (!IsValidXMLName(Tag) || Used.contains(Tag)) {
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
    QByteArray Bytes(kMagic, 4);
    Bytes.append(char(kBinaryVersion));
    {
        QDataStream Out(&Bytes, QIODevice::WriteOnly | QIODevice::Append);
        Out.setVersion(QDataStream::Qt_6_0);
        const TFieldDefs& Defs = DS.FFieldDefs;
        Out << quint32(Defs.Count());
        for (const TFieldDef& D : Defs.List())
            Out << D.Name() << qint32(D.DataType()) << qint32(D.Size()) << D.Required();
        Out << quint32(DS.FOptionalParams.size());
        for (const auto& [Name, Value] : DS.FOptionalParams)
            Out << Name << Value;
        Out << quint64(DS.FRows.size());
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
    if (Bytes.size() < 5 || !Bytes.startsWith(kMagic))
        BadPacket(QStringLiteral("not a data packet"));
    if (quint8(Bytes[4]) != kBinaryVersion)
        BadPacket(QStringLiteral("format version %1 is not supported").arg(quint8(Bytes[4])));
    QDataStream In(Bytes.sliced(5));
    In.setVersion(QDataStream::Qt_6_0);
    auto Check = [&] {
        if (In.status() != QDataStream::Ok)
            BadPacket(QStringLiteral("the packet is truncated or damaged"));
    };
    TPacket P;
    quint32 Count = 0;
    In >> Count;
    Check();
    for (quint32 I = 0; I < Count; ++I) {
        QString Name;
        qint32 Type = 0, Size = 0;
        bool Required = false;
        In >> Name >> Type >> Size >> Required;
        Check();
        P.Defs.Add(Name, TypeFromNumber(Type), Size, Required);
    }
    In >> Count;
    Check();
    for (quint32 I = 0; I < Count; ++I) {
        QString Name;
        QVariant Value;
        In >> Name >> Value;
        Check();
        P.Params.append({Name, Value});
    }
    quint64 Rows = 0;
    In >> Rows;
    Check();
    std::vector<TValueKind> Kinds;
    for (const TFieldDef& D : P.Defs.List())
        Kinds.push_back(ValueKindOf(D.DataType()));
    // Each row takes at least one byte per column, so a damaged count cannot reserve wildly.
    if (!Kinds.empty() && Rows > quint64(Bytes.size()) / Kinds.size())
        BadPacket(QStringLiteral("the packet is truncated or damaged"));
    P.Rows.reserve(size_t(Rows));
    for (quint64 R = 0; R < Rows; ++R) {
        QVariantList Row;
        Row.reserve(qsizetype(Kinds.size()));
        for (TValueKind K : Kinds) {
            quint8 Present = 0;
            In >> Present;
            if (Present == 0) {
                Row.append(QVariant());
                continue;
            }
            switch (K) {
            case TValueKind::vkString: { QString V; In >> V; Row.append(V); break; }
            case TValueKind::vkInteger: { qint32 V = 0; In >> V; Row.append(int(V)); break; }
            case TValueKind::vkLargeInt: { qint64 V = 0; In >> V; Row.append(qlonglong(V)); break; }
            case TValueKind::vkBoolean: { bool V = false; In >> V; Row.append(V); break; }
            case TValueKind::vkFloat:
            case TValueKind::vkDateTime: { double V = 0; In >> V; Row.append(V); break; }
            case TValueKind::vkBytes: { QByteArray V; In >> V; Row.append(V); break; }
            case TValueKind::vkVariant: { QVariant V; In >> V; Row.append(V); break; }
            }
        }
        Check();
        P.Rows.push_back(std::move(Row));
    }
    if (!In.atEnd())
        BadPacket(QStringLiteral("unexpected data after the rows"));
    return P;
}

QByteArray TDataPacketIO::WriteXml(const TClientDataSet& DS)
{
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
            if (DataValue::IsNull(V))
                continue;
            const TField& F = *DS.FFields[C];
            QString Text;
            switch (F.Kind()) {
            case TValueKind::vkString:
            case TValueKind::vkVariant:
                Text = V.toString();
                if (Text.contains(QChar(0))) {
                    Text = QString::fromLatin1(
                        QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2).toBase64());
                    Encoded.append(Tags[qsizetype(C)]);
                }
                break;
            case TValueKind::vkInteger:
            case TValueKind::vkLargeInt: Text = QString::number(V.toLongLong()); break;
            case TValueKind::vkBoolean: Text = V.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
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
    try {
        Doc.LoadFromXML(Bytes);
    } catch (const EQvError& E) {
        BadPacket(E.Message());
    }
    const TXMLNode Root = Doc.DocumentElement();
    if (!Root || Root.NodeName() != QLatin1String("DATAPACKET"))
        BadPacket(QStringLiteral("the root element is not DATAPACKET"));
    const TXMLNode Meta = Root.ChildNodes().FindNode(QStringLiteral("METADATA"));
    const TXMLNode Fields = Meta ? Meta.ChildNodes().FindNode(QStringLiteral("FIELDS")) : TXMLNode();
    if (!Fields)
        BadPacket(QStringLiteral("METADATA/FIELDS is missing"));
    const TXMLNode Params = Meta.ChildNodes().FindNode(QStringLiteral("PARAMS"));
    if (Params && Params.HasAttribute(QStringLiteral("CHANGE_LOG")))
        throw EDatabaseError(QStringLiteral("Operation not applicable: the data packet holds a change log"));

    TPacket P;
    QStringList Tags;
    for (const TXMLNode& F : Fields.ChildNodes()) {
        if (F.NodeType() != ntElement || F.NodeName() != QLatin1String("FIELD"))
            continue;
        bool Ok = true;
        const QString Width = F.Attributes(QStringLiteral("WIDTH"));
        const int Size = Width.isEmpty() ? 0 : Width.toInt(&Ok);
        if (!Ok)
            BadPacket(QStringLiteral("WIDTH \"%1\" is not a number").arg(Width));
        P.Defs.Add(F.Attributes(QStringLiteral("attrname")), TypeFromName(F.Attributes(QStringLiteral("fieldtype"))),
                   Size, F.Attributes(QStringLiteral("required")) == QLatin1String("true"));
        QString Tag = F.Attributes(QStringLiteral("tag"));
        Tags.append(Tag.isEmpty() ? F.Attributes(QStringLiteral("attrname")) : Tag);
    }
    if (Params) {
        for (const TXMLNode& E : Params.ChildNodes()) {
            if (E.NodeType() != ntElement || E.NodeName() != QLatin1String("PARAM"))
                continue;
            const QString Type = E.Attributes(QStringLiteral("type"));
            const QString Text = E.Attributes(QStringLiteral("value"));
            QVariant V;
            if (Type == QLatin1String("integer"))
                V = Text.toLongLong();
            else if (Type == QLatin1String("float"))
                V = Text.toDouble();
            else if (Type == QLatin1String("boolean"))
                V = Text == QLatin1String("TRUE");
            else if (Type == QLatin1String("bytes"))
                V = QByteArray::fromBase64(Text.toLatin1());
            else
                V = Text;
            P.Params.append({E.Attributes(QStringLiteral("name")), V});
        }
    }
    std::vector<TValueKind> Kinds;
    for (const TFieldDef& D : P.Defs.List())
        Kinds.push_back(ValueKindOf(D.DataType()));
    const TXMLNode RowData = Root.ChildNodes().FindNode(QStringLiteral("ROWDATA"));
    if (!RowData)
        return P;
    for (const TXMLNode& R : RowData.ChildNodes()) {
        if (R.NodeType() != ntElement || R.NodeName() != QLatin1String("ROW"))
            continue;
        const QStringList Encoded = R.Attributes(kEncodedAttr).split(u' ', Qt::SkipEmptyParts);
        QVariantList Row;
        Row.reserve(qsizetype(Kinds.size()));
        for (size_t C = 0; C < Kinds.size(); ++C) {
            const QString& Tag = Tags[qsizetype(C)];
            if (!R.HasAttribute(Tag)) {
                Row.append(QVariant());
                continue;
            }
            const QString Text = R.Attributes(Tag);
            const TFieldType Type = P.Defs[int(C)].DataType();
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
                    V = QString(reinterpret_cast<const QChar*>(Raw.constData()), Raw.size() / 2);
                } else {
                    V = Text;
                }
                break;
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
                BadPacket(QStringLiteral("\"%1\" is not a value of field '%2'").arg(Text, P.Defs[int(C)].Name()));
            Row.append(std::move(V));
        }
        P.Rows.push_back(std::move(Row));
    }
    return P;
}

void TDataPacketIO::Apply(TClientDataSet& DS, TPacket&& Packet)
{
    if (Packet.Defs.Count() == 0)
        BadPacket(QStringLiteral("it defines no fields"));
    DS.Close();
    DS.FFieldDefs = Packet.Defs;
    DS.BuildFields();
    DS.OpenEmpty();
    DS.FRows = std::move(Packet.Rows);
    DS.FOptionalParams = std::move(Packet.Params);
    if (!DS.FRows.empty()) {
        DS.FCurrent = 0;
        DS.FEof = false;
    }
}

// ---------------------------------------------------------------------------------------------

QByteArray TClientDataSet::SaveToBytes(TDataPacketFormat Format)
{
    CheckBrowseMode();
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
    TDataPacketIO::Apply(*this, Xml ? TDataPacketIO::ReadXml(Packet) : TDataPacketIO::ReadBinary(Packet));
}

void TClientDataSet::SaveToFile(const QString& FileName, TDataPacketFormat Format)
{
    const QByteArray Bytes = SaveToBytes(Format);
    QSaveFile File(FileName);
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
        throw EDatabaseError(QStringLiteral("%1 (file \"%2\")").arg(E.Message(), FileName));
    }
}

QString TClientDataSet::XMLData()
{
    return QString::fromUtf8(SaveToBytes(dfXMLUTF8));
}

void TClientDataSet::SetXMLData(const QString& Xml)
{
    TDataPacketIO::Apply(*this, TDataPacketIO::ReadXml(Xml.toUtf8()));
}

void TClientDataSet::AssignData(const TClientDataSet& Source)
{
    Source.CheckActive();
    if (&Source == this)
        return;
    TPacket P;
    P.Defs = Source.FFieldDefs;
    P.Rows = Source.FRows;
    P.Params = Source.FOptionalParams;
    TDataPacketIO::Apply(*this, std::move(P));
}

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
            Stored = Value;
            return;
        }
    FOptionalParams.append({ParamName, Value});
}
