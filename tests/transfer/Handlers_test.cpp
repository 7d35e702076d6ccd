// The field, structure and frame handlers on both servers: a new structure made at once, the same
// structure in a compare run (only recorded commands, and the frame image table made at once), an
// import run adding a column at once and recording its drop, a refused retype under
// "UpdateStruct", and a field whose name is no identifier refused before any statement.
#include "DefinitionText.h"

#include "DbTestSupport.h"
#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "Spreadsheet.h"
#include "uImportDiff.h"
#include "uImportDiff_Compare.h"
#include "uImportObjects.h"
#include "uImportStructDef.h"
#include "uQvProvider.h"
#include "uStructDef.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class HandlersTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }
    void SetUp() override
    {
        DbOnServerTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvh29");
        CreateConnectionNumbers(*DbAdmin, GetParam());
        for (const QString& sql : DefinitionTableStatements(IsPg()))
            DbAdmin->Exec(sql);
        for (const char* sql : {"create table qvpdc (tstruct varchar(50), tablename varchar(50))",
                                "create table qvpflds (tstruct varchar(50), fname varchar(50))",
                                "create table qvrelations (mstruct varchar(50), dstruct varchar(50), "
                                "mfield varchar(50), dfield varchar(50), rtype varchar(5))",
                                "create table qvschema (transid varchar(50), tablename varchar(50), "
                                "schemaname varchar(50))",
                                "create table sequence (sequenceid numeric(16), prefix varchar(20), "
                                "transtype varchar(50), fieldname varchar(50), activesequence varchar(1), "
                                "description varchar(100), prefixfield varchar(50), lastno numeric(16), "
                                "noofdigits numeric(3))"})
            DbAdmin->Exec(sql);
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
        QDir().mkpath(HomePath("Structures/app"));
        dbm = NewSession();
        dbm->SetDefaultValues = false;
        ASSERT_TRUE(dbm->ConnectToDatabase("app"));
        TGeneralFunctions& gf = *dbm->gf;
        gf.StartPath = Home() + "/";
        gf.AppName = "app";
        gf.connectionname = "app";
        gf.username = "tester";
        store = std::make_unique<TQvProvider>(dbm.get());
        store->CreateLog = true;
        store->WriteLog = [this](const QString& s) { StoreLog << s; };
        handlers = std::make_unique<TImportStructDef>(store.get(), false);
        handlers->WriteLog = [this](const QString& s) { StoreLog << s; };
    }
    void TearDown() override
    {
        handlers.reset();
        Struct.reset();
        store.reset();
        dbm.reset();
        DbOnServerTest::TearDown();
    }
    // The invoice: header invhdr, grid invdtl with a numeric quantity.
    TStructDef* Invoice(const QString& moreDetail = QString())
    {
        Doc = LoadXMLData(Definition(Dc(1, "<a5>invhdr</a5>") + Field("docno", "<a12>True</a12>")
                                         + Dc(2, "<a5>invdtl</a5><a6>True</a6>")
                                         + Field("qty", "<a12>True</a12><a3>Numeric</a3><a4>10</a4><a5>2</a5>")
                                         + moreDetail,
                                     "<a1>inv</a1>"));
        Struct = std::make_unique<TStructDef>(store.get(), "inv", "", "", Doc);
        return Struct.get();
    }
    QStringList Columns(const QString& table)
    {
        const QString schema = IsPg() ? "current_schema()" : "database()";
        QStringList out;
        const QString list = DbAdmin->Scalar("select " + QString(IsPg() ? "string_agg(lower(column_name), ',' order by "
                                                                            "lower(column_name))"
                                                                          : "group_concat(lower(column_name) order by "
                                                                            "lower(column_name))")
                                             + " from information_schema.columns where lower(table_name) = '" + table
                                             + "' and table_schema = " + schema);
        return list.isEmpty() ? QStringList() : list.split(',');
    }

    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQvProvider> store;
    std::unique_ptr<TImportStructDef> handlers;
    std::unique_ptr<TStructDef> Struct;
    IXMLDocument Doc;
    QStringList StoreLog;
    TStringList Script;
};

TEST_P(HandlersTest, NewStructureMadeAtOnce)
{
    handlers->CompareOnly = false;
    handlers->CreateLog = false;
    EXPECT_EQ(handlers->DoCreateTStruct(Invoice(), &Script), "");
    EXPECT_EQ(Script.Count(), 0) << Script.Text().toStdString();
    EXPECT_TRUE(Columns("invhdr").contains("invhdrid"));
    EXPECT_TRUE(Columns("invhdr").contains("docno"));
    const QStringList dtl = Columns("invdtl");
    for (const char* c : {"invdtlid", "invhdrid", "invdtlrow", "qty"})
        EXPECT_TRUE(dtl.contains(c)) << c << " of " << dtl.join(',').toStdString();
    EXPECT_EQ(dtl.count("invdtlrow"), 1);
}

TEST_P(HandlersTest, CompareRunRecordsAndChangesNothing)
{
    handlers->CompareOnly = true;
    handlers->CreateLog = true;
    // The grid's image field needs the frame image table, which is made at once in every mode.
    handlers->DoCreateTStruct(Invoice(Field("dc2_image", "<a12>True</a12>")), &Script);
    const QStringList lines = Script.Text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QString hdr = lines.filter(QRegularExpression("^CreateTable=invhdr<<<>>>")).value(0);
    EXPECT_TRUE(hdr.startsWith("CreateTable=invhdr<<<>>>invhdrid numeric(16) Not Null, Cancel varchar(1)")) << hdr.toStdString();
    EXPECT_TRUE(hdr.endsWith("Constraint NVQinvhdrid Primary Key(invhdrid)")) << hdr.toStdString();
    EXPECT_TRUE(lines.contains("CreateField=invdtl<<<>>>invdtlrow<<<>>>n<<<>>>4<<<>>>0"));
    EXPECT_TRUE(lines.contains("CreateField=invdtl<<<>>>qty<<<>>>n<<<>>>10<<<>>>2"));
    EXPECT_EQ(Columns("invhdr"), QStringList());
    EXPECT_EQ(Columns("invdtl"), QStringList());
    EXPECT_TRUE(Columns("invdc2_image").contains("recordid"));
    EXPECT_TRUE(lines.contains("CreateField=invdtl<<<>>>dc2_image<<<>>>c<<<>>>10<<<>>>0"));
}

TEST_P(HandlersTest, ImportRunAddsAtOnceAndRecordsDrops)
{
    DbAdmin->Exec("create table invdtl (invdtlid numeric(16), qty numeric(10,2))");
    handlers->CompareOnly = false;
    handlers->CreateLog = true;
    TStructDef* s = Invoice(Field("rate", "<a12>True</a12><a3>Numeric</a3><a4>12</a4><a5>2</a5>"));
    handlers->DoCreateField(s->GetField("rate"), "", "inv", &Script);
    EXPECT_TRUE(Columns("invdtl").contains("rate"));
    handlers->DoDeleteField(s->GetField("qty"), "", "inv", &Script);
    EXPECT_TRUE(Columns("invdtl").contains("qty"));
    EXPECT_TRUE(Script.Text().contains("Query=alter table invdtl drop column qty")) << Script.Text().toStdString();
}

TEST_P(HandlersTest, RetypeUnderUpdateStruct)
{
    DbAdmin->Exec("create table invdtl (invdtlid numeric(16), qty numeric(10,2))");
    handlers->CompareOnly = false;
    handlers->servicename = "UpdateStruct";
    TStructDef* s = Invoice();
    TFld* qty = s->GetField("qty");
    qty->Width = 14;
    EXPECT_EQ(handlers->DoFieldBasicPropertiesChange(qty, "", "inv", &Script), "");
    // A retype the server refuses (text into a missing table) comes back as the structure's error.
    qty->Tablename = "nosuchtable";
    EXPECT_FALSE(handlers->DoFieldBasicPropertiesChange(qty, "", "inv", &Script).isEmpty());
}

TEST_P(HandlersTest, NameThatIsNoIdentifierRefusedBeforeAnyStatement)
{
    DbAdmin->Exec("create table y (yid numeric(16))");
    handlers->CompareOnly = false;
    TStructDef* s = Invoice(Field("bad", "<a12>True</a12>"));
    TFld* bad = s->GetField("bad");
    bad->FieldName = "x;drop table y";
    EXPECT_THROW(handlers->DoCreateField(bad, "", "inv", &Script), EQvError);
    handlers->CompareOnly = true;
    EXPECT_THROW(handlers->DoCreateField(bad, "", "inv", &Script), EQvError);
    EXPECT_EQ(Script.Count(), 0);
    EXPECT_EQ(Columns("y"), QStringList{"yid"});
}

// A frame that fails part way through a new structure leaves nothing of what the structure's
// create statements and lookups answered: a later step of the same object asks the server again.
TEST_P(HandlersTest, AFrameThatFailsLeavesNoAnswersOfItsStructureBehind)
{
    handlers->CompareOnly = false;
    handlers->CreateLog = false;
    TStructDef* s = Invoice();
    s->frames.back()->TableName = "x;drop table invhdr";
    EXPECT_THROW(handlers->DoCreateTStruct(s, &Script), EQvError);
    EXPECT_TRUE(Columns("invhdr").contains("invhdrid"));
    EXPECT_FALSE(handlers->KeepMadeTables);
    EXPECT_TRUE(handlers->MadeTables.empty());
    EXPECT_FALSE(handlers->FramesFound);
    EXPECT_FALSE(handlers->CompanionsFound);
}

// A new structure's columns made at once go per table in one statement; a column the server
// refuses (a numeric width above both servers' limits) is left out alone, reported as a single
// column's failure is, and the others are made; a source-key constraint finds its column made.
TEST_P(HandlersTest, ColumnsOfATableAreMadeTogetherAndARefusedOneAlone)
{
    DbAdmin->Exec("create table cust (custid numeric(16) not null, primary key (custid))");
    handlers->CompareOnly = false;
    handlers->CreateLog = false;
    Doc = LoadXMLData(Definition(
        Dc(1, "<a5>invhdr</a5>") + Field("docno", "<a12>True</a12><a4>20</a4>")
            + Field("amount", "<a12>True</a12><a3>Numeric</a3><a4>1001</a4><a5>0</a5>")
            + Field("note", "<a12>True</a12><a4>30</a4>")
            + Field("custno", "<a12>True</a12><a6>Select</a6><a17>True</a17>"
                              "<a7><a26 table=\"cust\" cap=\"cust\">custid</a26></a7>")
            + Field("remark", "<a12>True</a12><a4>40</a4>") + Dc(2, "<a5>invdtl</a5><a6>True</a6>")
            + Field("qty", "<a12>True</a12><a3>Numeric</a3><a4>10</a4><a5>2</a5>")
            + Field("rate", "<a12>True</a12><a3>Numeric</a3><a4>12</a4><a5>2</a5>"),
        "<a1>inv</a1>"));
    Struct = std::make_unique<TStructDef>(store.get(), "inv", "", "", Doc);
    ASSERT_TRUE(Struct->GetField("custno")->SourceKey);
    EXPECT_EQ(handlers->DoCreateTStruct(Struct.get(), &Script), "");
    const QStringList hdr = Columns("invhdr");
    for (const char* c : {"docno", "note", "custno", "remark"})
        EXPECT_TRUE(hdr.contains(c)) << c << " of " << hdr.join(',').toStdString();
    EXPECT_FALSE(hdr.contains("amount"));
    const QStringList dtl = Columns("invdtl");
    for (const char* c : {"qty", "rate", "invdtlrow"})
        EXPECT_TRUE(dtl.contains(c)) << c << " of " << dtl.join(',').toStdString();
    const QString log = StoreLog.join('\n');
    EXPECT_TRUE(log.contains("\ramount  NUMERIC(1001,0)")) << log.toStdString();
    EXPECT_EQ(StoreLog.filter("NUMERIC(").size(), 1) << log.toStdString();
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from information_schema.table_constraints where "
                              "lower(constraint_name) = 'fk_custno_inv' and constraint_type = 'FOREIGN KEY'"),
              "1");
}

// A new structure made at once: a field named as a standard column is not added again, two grid
// frames on one table give it one row-number column and the fields of both, and each companion
// table is made, dropped or kept as the server holds it before the run.
TEST_P(HandlersTest, NewStructureTablesAndCompanionsFollowWhatTheServerHolds)
{
    DbAdmin->Exec("create table invhistory (recordid numeric(16))");
    DbAdmin->Exec("create table invworkflow (recordid numeric(16))");
    handlers->CompareOnly = false;
    handlers->CreateLog = false;
    Doc = LoadXMLData(Definition(Dc(1, "<a5>invhdr</a5>") + Field("docno", "<a12>True</a12>")
                                     + Field("cancel", "<a12>True</a12><a4>1</a4>")
                                     + Dc(2, "<a5>invdtl</a5><a6>True</a6>")
                                     + Field("qty", "<a12>True</a12><a3>Numeric</a3><a4>10</a4><a5>2</a5>")
                                     + Dc(3, "<a5>invdtl</a5><a6>True</a6>")
                                     + Field("rate", "<a12>True</a12><a3>Numeric</a3><a4>12</a4><a5>2</a5>"),
                                 "<a1>inv</a1>"));
    Struct = std::make_unique<TStructDef>(store.get(), "inv", "", "", Doc);
    Struct->attach = true;
    Struct->track = false;
    Struct->WorkFlow = false;
    Struct->Traceability = true;
    EXPECT_EQ(handlers->DoCreateTStruct(Struct.get(), &Script), "");
    EXPECT_EQ(StoreLog, QStringList()) << "no column is added twice";
    const QStringList hdr = Columns("invhdr");
    EXPECT_EQ(hdr.count("cancel"), 1) << hdr.join(',').toStdString();
    EXPECT_TRUE(hdr.contains("docno")) << hdr.join(',').toStdString();
    const QStringList dtl = Columns("invdtl");
    EXPECT_EQ(dtl.count("invdtlrow"), 1) << dtl.join(',').toStdString();
    for (const char* c : {"invdtlid", "invhdrid", "qty", "rate"})
        EXPECT_TRUE(dtl.contains(c)) << c << " of " << dtl.join(',').toStdString();
    const struct {
        const char* Table;
        bool There;
    } companions[] = {{"invattach", true}, {"invhistory", false}, {"invworkflow", true}, {"invtrace", true}};
    for (const auto& c : companions)
        EXPECT_EQ(!Columns(c.Table).isEmpty(), c.There) << c.Table;
}

// The sequence rows of a stored structure: made for an auto-numbered field; without one nothing
// is read or written, and a trace that is read still hears of a missing sequence table.
TEST_P(HandlersTest, SequenceRowsComeForAutoNumberedFieldsAndTheTraceHearsTheRest)
{
    const QString numbered = Field("docno", "<a12>True</a12><a6>AutoGenerate</a6><a7><a41><r1><a42>INV</a42>"
                                            "<a43>Invoices</a43><a44>0</a44><a45>T</a45><a54>6</a54></r1></a41></a7>");
    const QString plain = Field("docno", "<a12>True</a12>");
    TGeneralFunctions& gf = *dbm->gf;
    const struct {
        const char* Why;
        QString Fields;
        bool TableThere, Traced;
        const char* Rows;
        const char* TraceHas; // the start of one line of the trace, when traced
    } cases[] = {
        {"an auto-numbered field", numbered, true, false, "INV", ""},
        {"no auto-numbered field", plain, true, false, "", ""},
        {"no auto-numbered field, traced", plain, true, true, "", "Create SeqInfo for transid inv"},
        {"no sequence table, traced", plain, false, true, "",
         "Set Sequence in inv <error> "},
        {"no sequence table, an auto-numbered field", numbered, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        if (c.TableThere)
            DbAdmin->Exec("delete from sequence");
        else
            DbAdmin->Exec("drop table if exists sequence");
        gf.DoDebug->isservice = false;
        gf.DoDebug->debugcomp = c.Traced ? "import" : "";
        gf.DoDebug->tracefile.Clear();
        const IXMLDocument doc = LoadXMLData(Definition(Dc(1, "<a5>invhdr</a5>") + c.Fields, "<a1>inv</a1>"));
        handlers->DoCreateSeqInfo("inv", "", doc);
        if (c.TableThere) {
            EXPECT_EQ(DbAdmin->Scalar("select count(*) from sequence"), *c.Rows ? "1" : "0");
            if (*c.Rows) {
                EXPECT_EQ(DbAdmin->Scalar("select prefix from sequence"), QLatin1String(c.Rows));
            }
        }
        const QStringList trace = gf.DoDebug->tracefile.Text().split("\r\n", Qt::SkipEmptyParts);
        if (c.Traced) {
            EXPECT_EQ(trace.filter(QRegularExpression("^" + QRegularExpression::escape(QLatin1String(c.TraceHas))))
                          .size(),
                      1)
                << trace.join('|').toStdString();
            EXPECT_EQ(trace.filter("<error>").size(), c.TableThere ? 0 : 1) << trace.join('|').toStdString();
        } else {
            EXPECT_TRUE(trace.isEmpty()) << trace.join('|').toStdString();
        }
    }
    gf.DoDebug->debugcomp.clear();
}

INSTANTIATE_TEST_SUITE_P(Servers, HandlersTest, ::testing::Values("PG", "MY"));

} // namespace

namespace {

// The engine's comparison of structures handed over in memory, and its report: a new structure,
// a stored one whose version does not load, and one whose imported version does not load.
TEST_P(HandlersTest, EngineRecordsAndReportsItsComparisons)
{
    DbAdmin->Exec("insert into tstructs (name, blobno) values ('old', 1)");
    TImportDiff engine(store.get(), false);
    engine.CompareOnly = true;
    engine.servicename = "CreateStruct"; // the documents are handed over, not read from files
    TStringList selected, views;
    for (const char* n : {"inv", "old", "bad"})
        selected.Add(n);
    engine.SelectedTStruct = &selected;
    engine.SelectedIview = &views;
    QStringList log, status;
    engine.WriteLog = [&](const QString& s) { log << s; };
    engine.WriteStatus = [&](const QString& s) { status << s; };
    int created = 0;
    engine.OnCreateTStruct = [&](TStructDef*, TStringList*) {
        ++created;
        return QString();
    };
    engine.LoadVersionHook = [](TQvProvider* s, const QString& transid, const IXMLDocument& doc) {
        if (transid == "old" || transid == "bad")
            throw EQvError("cannot load " + transid);
        return LoadStructVersion(s, transid, doc);
    };
    for (const char* name : {"inv", "old", "bad"}) {
        const IXMLDocument doc = LoadXMLData(Definition(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12>"),
                                                        QString("<a1>%1</a1><a2>Cap</a2>").arg(name)));
        engine.ImportStructure(name, doc, "trn");
    }
    // Only the new structure that loaded fires its event; the failures keep their messages.
    EXPECT_EQ(created, 1);
    const TStructDiffList& diffs = engine.GetStructDiffList();
    ASSERT_EQ(diffs.size(), 3u);
    EXPECT_EQ(diffs[0]->CreatedDetailList.size(), 1u);
    EXPECT_EQ(diffs[1]->ErrorMsg, "cannot load old");
    EXPECT_EQ(diffs[2]->ErrorMsg, "cannot load bad");
    for (size_t i = 1; i < 3; ++i)
        EXPECT_TRUE(diffs[i]->CreatedDetailList.empty() && diffs[i]->UnModifiedDetailList.empty());

    const QString file = HomePath("comparestructures.xlsx");
    status.clear();
    ASSERT_TRUE(engine.WriteDiffinExcelFile(file));
    EXPECT_EQ(status, (QStringList{"Preparing the Comparison Report", "Comparison Report completed"}));
    const TSheetRows rows = ReadXlsxActiveSheet(file);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1], (QStringList{"inv", "inv", "TStruct", "New"}));
    EXPECT_EQ(rows[2], (QStringList{"old", "old", "TStruct", "Failed due to exception - cannot load old"}));

    // Records of structures that are not selected are left out of an interactive report.
    selected.Clear();
    selected.Add("bad");
    ASSERT_TRUE(engine.WriteDiffinExcelFile(file));
    EXPECT_EQ(ReadXlsxActiveSheet(file).size(), 2);

    // A report that cannot be written says so and leaves the former file as it was.
    status.clear();
    log.clear();
    EXPECT_FALSE(engine.WriteDiffinExcelFile(HomePath("missing/comparestructures.xlsx")));
    ASSERT_EQ(status.size(), 2);
    EXPECT_TRUE(status[1].startsWith("Comparison Report failed - ")) << status[1].toStdString();
    EXPECT_TRUE(log.contains(status[1]));
    EXPECT_EQ(ReadXlsxActiveSheet(file).size(), 2);
}

} // namespace

namespace {

// The versions of a compared structure as the window's import objects load them: the stored one
// from the database past its cache file, the imported one from its document, each through a
// data-entry object's structure and maps.
TEST_P(HandlersTest, EngineComparesTheStoredAndTheImportedVersionLoadedFromTheDatabase)
{
    const auto invoice = [](const QString& qty, const QString& more) {
        return LoadXMLData(Definition(Dc(1, "<a5>invhdr</a5>") + Field("docno", "<a12>True</a12>")
                                          + Field("qty", "<a12>True</a12><a3>Numeric</a3>" + qty + "<a5>2</a5>") + more,
                                      "<a1>inv</a1><a2>Invoice</a2>"));
    };
    store->SetStructure("tstructs", "inv", "Invoice", invoice("<a4>10</a4>", QString()), true);
    // The stored version's table, as its import made it.
    DbAdmin->Exec("create table invhdr (invhdrid numeric(16), cancel varchar(1), docno varchar(10), qty numeric(10,2))");
    // A cache file that still holds an older version is not what the comparison reads.
    WriteHomeFile("Structures/app/inv.tstructs", "<stale/>");

    TImportDiff engine(store.get(), false);
    handlers->CompareOnly = true;
    handlers->CreateLog = true;
    handlers->BindTo(engine);
    BindImportWriters(engine, store.get(), false);
    engine.CompareOnly = true;
    engine.servicename = "CreateStruct";
    TStringList selected, views;
    selected.Add("inv");
    engine.SelectedTStruct = &selected;
    engine.SelectedIview = &views;
    engine.ImportStructure("inv", invoice("<a4>12</a4>", Field("rate", "<a12>True</a12>")), "trn");

    const TStructDiffList& diffs = engine.GetStructDiffList();
    ASSERT_EQ(diffs.size(), 1u);
    const TStructDiff& d = *diffs[0];
    EXPECT_EQ(d.ErrorMsg, "") << d.ErrorMsg.toStdString();
    QStringList modified, created;
    for (const auto& m : d.ModifiedDetailList)
        modified << m->SName + "|" + m->SProperty + "|" + m->OldValue + "|" + m->NewValue;
    for (const auto& c : d.CreatedDetailList)
        created << c->SType + "|" + c->SName;
    EXPECT_EQ(modified, QStringList({"qty|Width|10|12"}));
    EXPECT_EQ(created, QStringList({"InputField|rate"}));
    EXPECT_FALSE(d.UnModifiedDetailList.empty());
    // The compare run records the new column and changes nothing.
    EXPECT_TRUE(d.LogSQLScript->Text().contains("CreateField=invhdr<<<>>>rate<<<>>>c<<<>>>10<<<>>>0"))
        << d.LogSQLScript->Text().toStdString();
    EXPECT_FALSE(Columns("invhdr").contains("rate"));
}

} // namespace


namespace {

// A service run that is no import of default structures records what it published: the version,
// the imported structure, and each difference, a value of 200 characters in its column and one
// of 201 in the large one; a comparison that failed gets the status "Failed" with its message.
TEST_P(HandlersTest, AServiceRunRecordsTheVersionHistory)
{
    const QString a200(200, QLatin1Char('a')), b200(200, QLatin1Char('b')), c201(201, QLatin1Char('c'));
    const auto invoice = [](const QString& docnoCaption, const QString& qtyCaption) {
        return Definition(Dc(1, "<a5>invhdr</a5>") + Field("docno", "<a2>" + docnoCaption + "</a2><a9>True</a9><a12>True</a12>")
                              + Field("qty", "<a2>" + qtyCaption + "</a2><a9>True</a9><a12>True</a12>"),
                          "<a1>inv</a1><a2>Invoice</a2>");
    };
    store->SetStructure("tstructs", "inv", "Invoice", LoadXMLData(invoice(b200, a200)), true);
    DbAdmin->Exec("insert into tstructs (name, blobno) values ('bad', 1)");
    DbAdmin->Exec("create table invhdr (invhdrid numeric(16), cancel varchar(1), docno varchar(10), qty varchar(10))");
    const QString folder = Home() + "/svc/";
    QDir().mkpath(folder);
    WriteHomeFile("svc/inv.trn", invoice(c201, a200).toUtf8());
    WriteHomeFile("svc/bad.trn", Definition(Dc(1, "<a5>badtab</a5>"), "<a1>bad</a1><a2>Bad</a2>").toUtf8());

    TImportDiff engine(store.get(), true);
    handlers = std::make_unique<TImportStructDef>(store.get(), true);
    handlers->BindTo(engine);
    engine.LoadVersionHook = [](TQvProvider* s, const QString& transid, const IXMLDocument& doc) {
        if (transid == "bad")
            throw EQvError("cannot load bad");
        return LoadStructVersion(s, transid, doc);
    };
    TStringList files, none1, none2, none3;
    files.Add("inv.trn");
    files.Add("bad.trn");
    engine.FFilestoImport = &files;
    engine.SelectedTStruct = &none1;
    engine.SelectedIview = &none2;
    engine.SelectedPage = &none3;
    engine.FImpDir = folder;
    engine.Verno = "11.0.1";
    engine.domain = "shop";
    engine.Publishedby = "tester";
    engine.publishedfrom = "lab";
    engine.comments = "first release";
    engine.DoImportDiff();

    const auto rows = [&](const QString& sql) {
        QStringList out;
        for (const QStringList& r : SelectRows(*dbm, sql))
            out << r.join('|');
        return out;
    };
    EXPECT_EQ(rows("select verno, domainname, publishedby, publishedfrom, comments from qvp_versions"),
              QStringList({"11.0.1|shop|tester|lab|first release"}));
    EXPECT_EQ(rows("select verno, stype, name, caption from qvp_versionchanges"),
              QStringList({"11.0.1|tstruct|inv|Invoice"}));
    // The same qty caption of 200 characters stays in oldvalue; docno's 201 go to the large columns.
    EXPECT_EQ(rows("select status, oldvalue, oldvalueclob from qvp_versionchangedetails where name = 'qty' and "
                   "property = 'Caption'"),
              QStringList({"Same|" + a200 + "|"}));
    EXPECT_EQ(rows("select status, oldvalue, newvalue, oldvalueclob, newvalueclob from qvp_versionchangedetails "
                   "where name = 'docno' and property = 'Caption'"),
              QStringList({"Modified|||" + b200 + "|" + c201}));
    EXPECT_EQ(rows("select name, stype, status, oldvalueclob from qvp_versionchangedetails where transid = 'bad'"),
              QStringList({"bad|TStruct|Failed|cannot load bad"}));
    // The run's lists are cleared for the next one.
    EXPECT_EQ(engine.ImportedTStructs->Count(), 0);
    EXPECT_EQ(engine.ComparedTStructs->Count(), 0);
}

} // namespace

namespace {

// A structure whose version fails to load is never stored by its engine: not by the run that
// compared it, nor by a later run that finds the comparison made (a compare run and then an
// import, or an import clicked twice), while the structure beside it is stored.
TEST_P(HandlersTest, AStructureThatFailedToLoadStaysUnstoredInALaterRun)
{
    WriteHomeFile("in/bad.trn", Definition(Dc(1, "<a5>badtab</a5>"), "<a1>bad</a1><a2>Bad</a2>").toUtf8());
    WriteHomeFile("in/ok.trn",
                  Definition(Dc(1, "<a5>oktab</a5>") + Field("a", "<a12>True</a12>"), "<a1>ok</a1><a2>Ok</a2>").toUtf8());
    const auto rows = [&](const QString& sql) {
        QStringList out;
        for (const QStringList& r : SelectRows(*dbm, sql))
            out << r.join('|');
        return out;
    };
    for (const bool compareFirst : {true, false}) {
        SCOPED_TRACE(compareFirst ? "compare, then import" : "import, then import again");
        DbAdmin->Exec("delete from tstructs");
        TImportDiff engine(store.get(), false);
        engine.LoadVersionHook = [](TQvProvider* s, const QString& transid, const IXMLDocument& doc) {
            if (transid == "bad")
                throw EQvError("cannot load bad");
            return LoadStructVersion(s, transid, doc);
        };
        TStringList files, selected, views, pages;
        files.Add(HomePath("in/bad.trn"));
        files.Add(HomePath("in/ok.trn"));
        selected.Add("bad");
        selected.Add("ok");
        engine.FFilestoImport = &files;
        engine.SelectedTStruct = &selected;
        engine.SelectedIview = &views;
        engine.SelectedPage = &pages;
        QStringList log;
        engine.WriteLog = [&](const QString& s) { log << s; };
        const QString failed =
            HomePath("in/bad.trn") + "Import Failed, Reason : Structure bad was not imported: cannot load bad";
        for (const bool compareOnly : {compareFirst, false}) {
            log.clear();
            engine.CompareOnly = compareOnly;
            engine.DoImportDiff();
            EXPECT_TRUE(log.contains(failed)) << log.join('\n').toStdString();
            EXPECT_FALSE(log.contains(HomePath("in/bad.trn") + " : Imported")) << log.join('\n').toStdString();
        }
        EXPECT_EQ(rows("select distinct name from tstructs order by name"), QStringList({"ok"}));
        EXPECT_EQ(engine.ImportedTStructs->IndexOf("bad"), -1);
    }
}

} // namespace
