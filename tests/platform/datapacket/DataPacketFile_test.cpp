#include "TestData.h"

#include "DateTime.h"
#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
