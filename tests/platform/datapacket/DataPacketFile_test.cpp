#include "TestData.h"

#include "DateTime.h"
#include "Errors.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <functional>

namespace {

class DataPacketFile : public DataPacketTest {
protected:
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    QTemporaryDir Dir;
};

// One column of every stored kind, and rows that probe what a file format tends to lose.
void FillAllKinds(TClientDataSet& DS)
{
    DS.FieldDefs().Add("s", ftString, 40);
    DS.FieldDefs().Add("w", ftWideMemo);
    DS.FieldDefs().Add("i", ftInteger, 0, true);
    DS.FieldDefs().Add("l", ftLargeint);
    DS.FieldDefs().Add("b", ftBoolean);
    DS.FieldDefs().Add("f", ftFloat);
    DS.FieldDefs().Add("d", ftDate);
    DS.FieldDefs().Add("t", ftTime);
    DS.FieldDefs().Add("dt", ftDateTime);
    DS.FieldDefs().Add("blob", ftBlob);
    DS.CreateDataSet();
    QByteArray AllBytes;
    for (int I = 0; I < 256; ++I)
        AllBytes.append(char(I));
    const QString Awkward = QStringLiteral("  a'b\"c<d>&e\tf\r\ng\\h  \u00e9\u20ac\U0001F600 ");
    DS.AppendRow({Awkward, QString(reinterpret_cast<const QChar*>(u"x\0y"), 3), 2147483647, qlonglong(-9007199254740993LL), true, 0.1,
                  EncodeDate(2024, 2, 29), EncodeTime(23, 59, 59, 999),
                  ComposeDateTime(EncodeDate(1850, 6, 1), EncodeTime(6, 30, 0, 5)), AllBytes});
    // Empty texts are not nulls; the other kinds are null.
    DS.AppendRow({QString(""), QString(""), 0, QVariant(), false, -1.5e300, QVariant(), QVariant(), QVariant(),
                  QByteArray()});
    DS.AppendRow({QVariant(), QVariant(), -7, qlonglong(0), QVariant(), QVariant(), EncodeDate(1, 1, 1),
                  EncodeTime(0, 0, 0, 0), EncodeDate(9999, 12, 31), QVariant()});
    DS.SetOptionalParam("ldsrequestxml", QStringLiteral("<r a=\"1\"/>"));
    DS.SetOptionalParam("count", 42);
}

void ExpectSameData(const TClientDataSet& A, const TClientDataSet& B, const char* Form)
{
    ASSERT_EQ(A.FieldDefs().List(), B.FieldDefs().List()) << Form;
    ASSERT_EQ(A.RecordCount(), B.RecordCount()) << Form;
    for (int R = 0; R < A.RecordCount(); ++R)
        for (int C = 0; C < A.FieldCount(); ++C)
            EXPECT_EQ(A.RowData(R)[C], B.RowData(R)[C])
                << Form << " row " << R << " column " << A.Fields(C)->FieldName().toStdString();
}

} // namespace

TEST_F(DataPacketFile, BothFormsRoundTripEveryKind)
{
    for (TDataPacketFormat Format : {dfBinary, dfXML}) {
        const char* Form = Format == dfBinary ? "binary" : "xml";
        TClientDataSet Source;
        FillAllKinds(Source);
        const QString File = Path(QStringLiteral("all.lds"));
        Source.SaveToFile(File, Format);

        TClientDataSet Loaded;
        Loaded.LoadFromFile(File);
        EXPECT_TRUE(Loaded.Active());
        EXPECT_EQ(Loaded.RecNo(), 1) << Form;
        ExpectSameData(Source, Loaded, Form);
        EXPECT_EQ(Loaded.GetOptionalParam("LDSRequestXml").toString(), "<r a=\"1\"/>") << Form;
        EXPECT_EQ(Loaded.GetOptionalParam("count").toInt(), 42) << Form;
        EXPECT_FALSE(Loaded.GetOptionalParam("absent").isValid());
        // Saved again, the packet is the same bytes.
        EXPECT_EQ(Loaded.SaveToBytes(Format), Source.SaveToBytes(Format)) << Form;
    }
}

TEST_F(DataPacketFile, XmlFormIsAReadableDocument)
{
    TClientDataSet DS;
    DS.FieldDefs().Add("id", ftInteger);
    DS.FieldDefs().Add("count(*)", ftFloat);
    DS.FieldDefs().Add("qvencoded", ftString, 5);
    DS.FieldDefs().Add("when", ftDateTime);
    DS.CreateDataSet();
    DS.AppendRow({1, 2.5, QString("a"), ComposeDateTime(EncodeDate(2026, 12, 17), EncodeTime(1, 2, 3, 4))});
    DS.AppendRow({2});
    const QString Xml = DS.XMLData();
    EXPECT_TRUE(Xml.contains(QStringLiteral("<DATAPACKET Version=\"2.0\">"))) << Xml.toStdString();
    EXPECT_TRUE(Xml.contains(QStringLiteral(
        "<FIELD attrname=\"count(*)\" tag=\"f2\" fieldtype=\"ftFloat\" WIDTH=\"0\" required=\"false\"/>")))
        << Xml.toStdString();
    // A column named like the reserved attribute gets a tag of its own.
    EXPECT_TRUE(Xml.contains(QStringLiteral("attrname=\"qvencoded\" tag=\"f3\""))) << Xml.toStdString();
    EXPECT_TRUE(Xml.contains(QStringLiteral("<ROW id=\"1\" f2=\"2.5\" f3=\"a\" when=\"2026-12-17T01:02:03.004\"/>")))
        << Xml.toStdString();
    EXPECT_TRUE(Xml.contains(QStringLiteral("<ROW id=\"2\"/>"))) << Xml.toStdString();

    TClientDataSet Back;
    Back.SetXMLData(Xml);
    ExpectSameData(DS, Back, "xml");
    EXPECT_EQ(Back.Fields(1)->FieldName(), "count(*)");
}

TEST_F(DataPacketFile, EveryFieldTypeKeepsItsTypeAndSize)
{
    for (TDataPacketFormat Format : {dfBinary, dfXML}) {
        TClientDataSet DS;
        for (int T = ftUnknown; T <= ftSingle; ++T)
            DS.FieldDefs().Add(QStringLiteral("c%1").arg(T), TFieldType(T), T, T % 2 == 0);
        DS.CreateDataSet();
        TClientDataSet Back;
        Back.LoadFromBytes(DS.SaveToBytes(Format));
        EXPECT_EQ(Back.FieldDefs().List(), DS.FieldDefs().List());
        EXPECT_EQ(Back.RecordCount(), 0);
        EXPECT_TRUE(Back.Active());
    }
}

TEST_F(DataPacketFile, APendingEditIsSavedAndAClosedDatasetRaises)
{
    TClientDataSet DS;
    FillIds(DS, {1});
    DS.Edit();
    DS.FieldByName("name")->SetAsString("edited");
    TClientDataSet Back;
    Back.LoadFromBytes(DS.SaveToBytes());
    EXPECT_EQ(Back.FieldByName("name")->AsString(), "edited");
    DS.Close();
    EXPECT_THROW_MSG(DS.SaveToBytes(), EDatabaseError, "Cannot perform this operation on a closed dataset");
}

TEST_F(DataPacketFile, ABadFileRaisesAndLeavesTheDatasetAsItWas)
{
    TClientDataSet Good;
    FillIds(Good, {1, 2, 3});
    const QByteArray Binary = Good.SaveToBytes(dfBinary);
    const QByteArray Xml = Good.SaveToBytes(dfXML);
    struct Case {
        const char* What;
        QByteArray Bytes;
        const char* Message;
    } Cases[] = {
        {"empty", QByteArray(), "Invalid data packet: not a data packet"},
        {"text", QByteArray("hello world"), "Invalid data packet: not a data packet"},
        {"truncated", Binary.left(Binary.size() - 3), "Invalid data packet: the packet is truncated or damaged"},
        {"trailing", Binary + "x", "Invalid data packet: unexpected data after the rows"},
        {"other root", QByteArray("<root/>"), "Invalid data packet: the root element is not DATAPACKET"},
        {"bad value", QByteArray(Xml).replace("id=\"2\"", "id=\"two\""),
         "Invalid data packet: \"two\" is not a value of field 'id'"},
        {"bad type", QByteArray(Xml).replace("ftInteger", "ftNumber"), "Invalid data packet: unknown field type \"ftNumber\""},
    };
    for (const Case& C : Cases) {
        TClientDataSet DS;
        FillIds(DS, {7});
        const QString File = Path(QStringLiteral("bad.lds"));
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(C.Bytes);
        F.close();
        EXPECT_THROW_MSG(DS.LoadFromFile(File), EDatabaseError,
                         QString::fromLatin1(C.Message) + QStringLiteral(" (file \"%1\")").arg(File));
        EXPECT_EQ(Ids(DS), std::vector<int>{7}) << C.What;
    }
    TClientDataSet DS;
    EXPECT_THROW(DS.LoadFromFile(Path(QStringLiteral("missing.lds"))), EDatabaseError);
}

TEST_F(DataPacketFile, APacketWithAChangeLogIsNotApplicable)
{
    TClientDataSet DS;
    FillIds(DS, {1});
    const QByteArray Xml = DS.SaveToBytes(dfXML).replace("<PARAMS/>", "<PARAMS CHANGE_LOG=\"1 0 4\"/>");
    ASSERT_TRUE(Xml.contains("CHANGE_LOG"));
    try {
        DS.LoadFromBytes(Xml);
        ADD_FAILURE() << "loaded";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().startsWith("Operation not applicable")) << E.Message().toStdString();
    }
}

TEST_F(DataPacketFile, AFailedSaveKeepsTheFileThatWasThere)
{
    TClientDataSet DS;
    FillIds(DS, {1});
    const QString File = Path(QStringLiteral("kept.lds"));
    DS.SaveToFile(File);
    const QString Blocked = Path(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(Blocked + QStringLiteral("/x.lds")));
    // The target is a folder: nothing can be written there.
    EXPECT_THROW(DS.SaveToFile(Blocked + QStringLiteral("/x.lds")), EDatabaseError);
    TClientDataSet Back;
    Back.LoadFromFile(File);
    EXPECT_EQ(Ids(Back), std::vector<int>{1});
}

TEST_F(DataPacketFile, AssignDataCopiesColumnsRowsAndParameters)
{
    TClientDataSet Source;
    FillIds(Source, {4, 5});
    Source.SetOptionalParam("p", QStringLiteral("v"));
    TClientDataSet Target;
    Target.SetCommandText("select :a");
    Target.AssignData(Source);
    EXPECT_EQ(Ids(Target), (std::vector<int>{4, 5}));
    EXPECT_EQ(Target.GetOptionalParam("p").toString(), "v");
    EXPECT_EQ(Target.Params().Count(), 1) << "the command text and its parameters stay";
    TClientDataSet Closed;
    EXPECT_THROW(Target.AssignData(Closed), EDatabaseError);
}

// ---------------------------------------------------------------------------------------------
// Packets from outside: counts, nesting and values that do not fit are refused

namespace {

// The binary form with a body the test writes item by item.
QByteArray BinaryPacket(const std::function<void(QDataStream&)>& Body)
{
    QByteArray Bytes("QVDP\x01", 5);
    QDataStream Out(&Bytes, QIODevice::WriteOnly | QIODevice::Append);
    Out.setVersion(QDataStream::Qt_6_0);
    Body(Out);
    return Bytes;
}

void Column(QDataStream& Out, const QString& Name, TFieldType Type)
{
    Out << Name << qint32(Type) << qint32(0) << false;
}

// One column, no parameters and one row holding Value, written as Write writes it.
QByteArray OneValue(TFieldType Type, const std::function<void(QDataStream&)>& Write)
{
    return BinaryPacket([&](QDataStream& Out) {
        Out << quint32(1);
        Column(Out, QStringLiteral("c"), Type);
        Out << quint32(0) << quint64(1) << quint8(1);
        Write(Out);
    });
}

// A variant that is a list holding a list ... Levels deep around the integer 7, as QDataStream
// writes it.
void NestedLists(QDataStream& Out, int Levels)
{
    for (int I = 0; I < Levels; ++I)
        Out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
    Out << quint32(QMetaType::Int) << qint8(0) << qint32(7);
}

QVariant NestedValue(int Levels)
{
    QVariant V = 7;
    for (int I = 0; I < Levels; ++I)
        V = QVariantList{V};
    return V;
}

QByteArray XmlPacket(const QString& Fields, const QString& Params, const QString& Rows)
{
    return QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>%1</FIELDS><PARAMS>%2</PARAMS></METADATA>"
                          "<ROWDATA>%3</ROWDATA></DATAPACKET>")
        .arg(Fields, Params, Rows)
        .toUtf8();
}

} // namespace

TEST_F(DataPacketFile, HostilePacketsAreRefusedAndLeaveTheDatasetAsItWas)
{
    const auto NoParamsOneColumn = [](QDataStream& Out, TFieldType Type) {
        Out << quint32(1);
        Column(Out, QStringLiteral("c"), Type);
        Out << quint32(0);
    };
    const QByteArray NoColumns = BinaryPacket([](QDataStream& Out) {
        Out << quint32(0) << quint32(0) << ~quint64(0);
    });
    ASSERT_EQ(NoColumns.size(), 21);
    const QByteArray DeepParam = BinaryPacket([](QDataStream& Out) {
        Out << quint32(1);
        Column(Out, QStringLiteral("c"), ftInteger);
        Out << quint32(1) << QStringLiteral("p");
        NestedLists(Out, 300000);
        Out << quint64(0);
    });
    ASSERT_GT(DeepParam.size(), 2'700'000);
    QString ManyFields;
    for (int I = 0; I < 1000; ++I)
        ManyFields += QStringLiteral("<FIELD attrname=\"c%1\" fieldtype=\"ftInteger\"/>").arg(I);
    QString EmptyRows;
    for (int I = 0; I < 2000; ++I)
        EmptyRows += QStringLiteral("<ROW/>");
    const QByteArray WideXml = XmlPacket(ManyFields, QString(), EmptyRows);

    struct Case {
        const char* What;
        QByteArray Bytes;
        QString Message;
    } Cases[] = {
        {"no columns and 2^64-1 rows", NoColumns, "it defines no fields"},
        {"a column count beyond the bytes", BinaryPacket([](QDataStream& Out) { Out << ~quint32(0); }),
         "it declares 4294967295 fields, more than its remaining 0 bytes can hold"},
        {"more columns than a packet holds", BinaryPacket([](QDataStream& Out) {
             Out << quint32(16385);
             for (int I = 0; I < 16385; ++I)
                 Column(Out, QStringLiteral("c%1").arg(I), ftInteger);
             Out << quint32(0) << quint64(0);
         }),
         "it defines 16385 fields, more than the 16384 a packet may hold"},
        {"a row count beyond the bytes", BinaryPacket([&](QDataStream& Out) {
             NoParamsOneColumn(Out, ftInteger);
             Out << quint64(1000);
             Out.writeRawData("\0\0\0\0\0\0\0\0\0\0", 10);
         }),
         "it declares 1000 rows, more than its remaining 10 bytes can hold"},
        {"a parameter count beyond the bytes", BinaryPacket([](QDataStream& Out) {
             Out << quint32(1);
             Column(Out, QStringLiteral("c"), ftInteger);
             Out << ~quint32(0);
         }),
         "it declares 4294967295 parameters, more than its remaining 0 bytes can hold"},
        {"a parameter nested 300000 deep", DeepParam, "it holds values nested deeper than 8 levels"},
        {"a variant nested 9 deep", OneValue(ftVariant, [](QDataStream& Out) { NestedLists(Out, 9); }),
         "it holds values nested deeper than 8 levels"},
        {"a text list count beyond the bytes", OneValue(ftVariant, [](QDataStream& Out) {
             Out << quint32(QMetaType::QStringList) << qint8(0) << ~quint32(0);
         }),
         "it declares 4294967295 texts, more than its remaining 0 bytes can hold"},
        {"a 4 GB text in a few bytes", OneValue(ftString, [](QDataStream& Out) { Out << quint32(0xFFFFFFFE); }),
         "the packet is truncated or damaged"},
        {"a value of a type packets do not hold", OneValue(ftVariant, [](QDataStream& Out) {
             Out << QVariant(QUrl(QStringLiteral("http://x/")));
         }),
         "it holds a value of type QUrl"},
        {"a smallint out of its range", OneValue(ftSmallint, [](QDataStream& Out) { Out << qint32(100000); }),
         "\"100000\" is not a value of field 'c'"},
        {"a negative longword", OneValue(ftLongWord, [](QDataStream& Out) { Out << qint64(-1); }),
         "\"-1\" is not a value of field 'c'"},
        {"a date that is not a number", OneValue(ftDate, [](QDataStream& Out) { Out << std::nan(""); }),
         "\"nan\" is not a value of field 'c'"},
        {"a date after the year 9999", OneValue(ftDateTime, [](QDataStream& Out) { Out << 2958466.0; }),
         "\"2958466\" is not a value of field 'c'"},
        {"xml without fields", XmlPacket(QString(), QString(), QStringLiteral("<ROW/>")), "it defines no fields"},
        {"xml smallint out of its range",
         XmlPacket(QStringLiteral("<FIELD attrname=\"s\" fieldtype=\"ftSmallint\"/>"), QString(),
                   QStringLiteral("<ROW s=\"40000\"/>")),
         "\"40000\" is not a value of field 's'"},
        {"xml integer parameter that is no number",
         XmlPacket(QStringLiteral("<FIELD attrname=\"s\" fieldtype=\"ftString\"/>"),
                   QStringLiteral("<PARAM name=\"n\" type=\"integer\" value=\"many\"/>"), QString()),
         "\"many\" is not a value of parameter 'n'"},
        {"xml rows of empty elements under many fields", WideXml,
         QStringLiteral("its rows hold more than the %1 values a packet of %2 bytes may hold")
             .arg(1048576 + 8 * WideXml.size())
             .arg(WideXml.size())},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TClientDataSet DS;
        FillIds(DS, {7});
        EXPECT_THROW_MSG(DS.LoadFromBytes(C.Bytes), EDatabaseError, QStringLiteral("Invalid data packet: ") + C.Message);
        EXPECT_EQ(Ids(DS), std::vector<int>{7}) << C.What;
    }
}

TEST_F(DataPacketFile, VariantValuesComeBackAsTheyWereAndOthersAreNotWritten)
{
    const QVariantList Values = {
        true, 7, 7u, qlonglong(-1099511627776LL), qulonglong(1) << 63, 0.1, 1.5f, QChar(u'\u00e9'), QStringLiteral("t"),
        QByteArray("\0b", 2), QDate(2026, 2, 28), QTime(1, 2, 3, 4),
        QDateTime(QDate(2026, 2, 28), QTime(1, 2), Qt::OffsetFromUTC, 3600),
        QUuid::fromString(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}")),
        QStringList{QStringLiteral("a"), QString()},
        QVariantMap{{QStringLiteral("k"), QVariantList{1, QStringLiteral("x")}}}, NestedValue(8)};
    TClientDataSet Source;
    Source.FieldDefs().Add("v", ftVariant);
    Source.CreateDataSet();
    for (const QVariant& V : Values)
        Source.AppendRow({V});
    Source.SetOptionalParam("typed null", QVariant(QMetaType::fromType<int>()));
    Source.SetOptionalParam("list", QVariantList{1, 2});
    const QByteArray Bytes = Source.SaveToBytes(dfBinary);

    TClientDataSet Loaded;
    Loaded.LoadFromBytes(Bytes);
    ASSERT_EQ(Loaded.RecordCount(), Values.size());
    for (int R = 0; R < Loaded.RecordCount(); ++R) {
        EXPECT_EQ(Loaded.RowData(R)[0], Values[R]) << "row " << R;
        EXPECT_EQ(Loaded.RowData(R)[0].metaType(), Values[R].metaType()) << "row " << R;
    }
    const QVariant Null = Loaded.GetOptionalParam("typed null");
    EXPECT_TRUE(Null.isNull());
    EXPECT_EQ(Null.metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(Loaded.SaveToBytes(dfBinary), Bytes);

    struct Case {
        QVariant Value;
        const char* Message;
    } Cases[] = {
        {QUrl(QStringLiteral("http://x/")), "the field 'v' holds a value of type QUrl"},
        {NestedValue(9), "the field 'v' holds values nested deeper than 8 levels"},
    };
    for (const Case& C : Cases) {
        TClientDataSet DS;
        DS.FieldDefs().Add("v", ftVariant);
        DS.CreateDataSet();
        DS.AppendRow({C.Value});
        EXPECT_THROW_MSG(DS.SaveToBytes(dfBinary), EDatabaseError,
                         QStringLiteral("The data packet could not be written: ") + QLatin1String(C.Message));
        EXPECT_FALSE(DS.SaveToBytes(dfXML).isEmpty()) << "the XML form holds the value's text";
    }
}

TEST_F(DataPacketFile, ValuesAreReadAsTheirFieldsStoreThem)
{
    // A date column keeps whole days and a time column the time of day, whatever the packet says.
    const QByteArray DateAndTime = BinaryPacket([](QDataStream& Out) {
        Out << quint32(2);
        Column(Out, QStringLiteral("d"), ftDate);
        Column(Out, QStringLiteral("t"), ftTime);
        Out << quint32(0) << quint64(1) << quint8(1) << 46373.75 << quint8(1) << 46373.25;
    });
    TClientDataSet DS;
    DS.LoadFromBytes(DateAndTime);
    EXPECT_EQ(DS.RowData(0)[0], QVariant(46373.0));
    EXPECT_EQ(DS.RowData(0)[1], QVariant(0.25));

    // Integer columns take their whole range in both forms.
    DS.Close();
    DS.FieldDefs().Clear();
    DS.FieldDefs().Add("s", ftSmallint);
    DS.FieldDefs().Add("w", ftLongWord);
    DS.CreateDataSet();
    DS.AppendRow({-32768, qlonglong(4294967295LL)});
    for (TDataPacketFormat Format : {dfBinary, dfXML}) {
        TClientDataSet Back;
        Back.LoadFromBytes(DS.SaveToBytes(Format));
        EXPECT_EQ(Back.RowData(0), DS.RowData(0));
    }
}
