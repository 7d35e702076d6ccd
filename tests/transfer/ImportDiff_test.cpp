// The import engine on both servers: recorded change commands run against a real application,
// and a service run over a folder (dispatch, once-only storing, file deletion, run log lines).

#include "TransferTestSupport.h"

#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportStructDef.h"
#include "uNevraCloudObj.h"
#include "uQvProvider.h"
#include "uStructDef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct TServerCase {
    const char* Prefix;
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c) { return os << c.Prefix; }

const TServerCase kServers[] = {{"PG"}, {"MY"}};

class ImportDiff : public TransferTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    TTransferApp* App(const TestServer& server)
    {
        TTransferApp* app = NewApp(server, GetParam().Prefix);
        if (app) {
            QDir().mkpath(HomePath(QStringLiteral("Structures/") + app->Name));
            QDir().mkpath(HomePath(QStringLiteral("temp")));
            app->Dbm->gf->username = QStringLiteral("admin");
        }
        return app;
    }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_P(ImportDiff, RecordedCommandsRunAsTheFormatSays)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    TImportDiff engine(app->Store.get(), true);
    engine.ExecuteChangeCommand("CreateTable", "qvcmdt<<<>>>a numeric(4), b varchar(20)");
    engine.ExecuteChangeCommand("CreateField", "qvcmdt<<<>>>c<<<>>>c<<<>>>20<<<>>>0");
    // A verb in another case and a line without a verb are ignored.
    engine.ExecuteChangeCommand("createfield", "qvcmdt<<<>>>d<<<>>>c<<<>>>20<<<>>>0");
    engine.ExecuteChangeCommand("", "qvcmdt");
    // A Query keeps every "=" after the verb's.
    engine.ExecuteChangeCommand("Query", "insert into qvcmdt(a,b) values(1,'x=y')");
    EXPECT_TRUE(app->Store->FieldFound("c", "qvcmdt"));
    EXPECT_FALSE(app->Store->FieldFound("d", "qvcmdt"));
    EXPECT_EQ(RowsOf(*app->Dbm, "select b from qvcmdt"), QStringList{"x=y"});
    // A width that is no whole number stops the list before any call.
    EXPECT_THROW(engine.ExecuteChangeCommand("CreateField", "qvcmdt<<<>>>e<<<>>>n<<<>>>4x<<<>>>0"), EConvertError);
    EXPECT_THROW(engine.ExecuteChangeCommand("EditField", "qvcmdt<<<>>>c<<<>>>c"), EConvertError);
    EXPECT_FALSE(app->Store->FieldFound("e", "qvcmdt"));
    // A failing provider call is dropped.
    EXPECT_NO_THROW(engine.ExecuteChangeCommand("Query", "insert into qvnosuchtable values(1)"));
    EXPECT_NO_THROW(engine.ExecuteChangeCommand("DropTable", "qvcmdt"));
    EXPECT_FALSE(app->Store->TableFound("qvcmdt"));
}

TEST_P(ImportDiff, FrameAndCompanionTablesAreMadeAtOnceOutsideCompareRuns)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    TImportStructDef h(app->Store.get(), true);
    TStringList list;
    h.SQLScriptList = &list;
    h.CompareOnly = false;
    h.CreateLog = true;
    h.CreateTransTable("", "qvihdr", "qvihdr", "P", "False");
    h.CreateTransTable("", "qvihdr", "qvidtl", "S", "True");
    EXPECT_TRUE(app->Store->FieldFound("qvihdrid", "qvihdr"));
    EXPECT_TRUE(app->Store->FieldFound("wfroles", "qvihdr"));
    EXPECT_TRUE(app->Store->FieldFound("qvihdrid", "qvidtl"));
    EXPECT_TRUE(app->Store->FieldFound("qvidtlrow", "qvidtl"));
    h.DoCreateorDeleteHistoryTable(true, "", " qvi ", &list);
    EXPECT_TRUE(app->Store->FieldFound("changedvalue", "qvihistory"));
    EXPECT_TRUE(app->Store->FieldFound("blobno", "qvihistory"));
    // Dropping is recorded under CreateLog; the table stays.
    h.DoCreateorDeleteHistoryTable(false, "", "qvi", &list);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "Query=drop table qvihistory");
    EXPECT_TRUE(app->Store->TableFound("qvihistory"));
    // The workflow table is never dropped.
    h.DoCreateorDeleteWorkflowTable(true, "", "qvi", &list);
    h.DoCreateorDeleteWorkflowTable(false, "", "qvi", &list);
    EXPECT_TRUE(app->Store->TableFound("qviworkflow"));
    EXPECT_EQ(list.Count(), 1);
}

TEST_P(ImportDiff, MovingAStructureToAnotherSchemaLeavesTheCallersTransactionOpen)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (QString::fromLatin1(GetParam().Prefix) != "PG")
        GTEST_SKIP() << "MariaDB commits at every DDL statement";
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    ExecOn(*app->Dbm, "create table qvsrc (a numeric(4))");
    ExecOn(*app->Dbm, "create table qvmvattach (a numeric(4))");
    // A schema of the test's own: the database is every application's.
    const QString schema = UniqueTestName(QStringLiteral("qvs2"));
    ExecOn(*app->Dbm, "create schema " + schema);
    TStructDef old(app->Store.get());
    old.Transid = "qvmv";
    auto frm = std::make_unique<TFrm>();
    frm->TableName = "qvsrc";
    old.frames.push_back(std::move(frm));
    TImportStructDef h(app->Store.get(), true);
    TStringList list;
    h.SQLScriptList = &list;
    h.CompareOnly = false;
    h.CreateLog = true;
    const QString conn = app->Dbm->gf->connectionname;
    app->Dbm->StartTransaction(conn);
    h.CopySchemaTables(&old, schema);
    EXPECT_TRUE(app->Dbm->InTransaction());
    // The old attachment table's drop is recorded, not run.
    EXPECT_TRUE(list.IndexOf("Query=drop table qvmvattach") >= 0) << list.Text().toStdString();
    app->Dbm->RollBack(conn);
    EXPECT_FALSE(app->Store->TableFound(schema + ".qvsrc"));
    EXPECT_FALSE(app->Store->TableFound(schema + ".qvmvattach"));
    EXPECT_TRUE(app->Store->TableFound("qvsrc"));
}

// Moving a companion table never drops its source unless the copy ran and holds every row: at
// once, recorded under CompareOnly (the drop then follows the copy into the list, whatever
// CreateLog says) and replayed from that list. A copy that ran but is short (a row reached the
// source while it was made) keeps the source too.
TEST_P(ImportDiff, ACompanionTableIsDroppedOnlyAfterItsCopy)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const bool pg = QString::fromLatin1(GetParam().Prefix) == "PG";
    // On MariaDB a schema is a database of its own, kept apart per application.
    const QString schema = pg ? UniqueTestName(QStringLiteral("qvmvs")) : app->Name + "mvs";
    TPlainConnection admin(server, GetParam().Prefix);
    if (pg) {
        ExecOn(*app->Dbm, "create schema " + schema);
    } else {
        admin.Exec("create database " + schema);
        admin.Exec("grant all on " + schema + ".* to '" + app->Name + "'@'%'");
    }
    struct TCase {
        const char* Name;
        bool CompareOnly, CreateLog, SchemaThere;
        bool Moved;
        bool Short = false; // a row reaches the source once the copy is made
    };
    const TCase cases[] = {
        {"at once, copy fails", false, false, false, false},
        {"at once, copy fails, drop recorded", false, true, false, false},
        {"at once, copy runs", false, false, true, true},
        {"recorded copy, drop not recorded", true, false, false, false},
        {"recorded copy, replay fails", true, true, false, false},
        {"recorded copy, replay runs", true, false, true, true},
        {"at once, copied but short", false, true, true, false, true},
        {"recorded copy, replay copied but short", true, true, true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ExecOn(*app->Dbm, "create table qvmvattach (a numeric(4))");
        ExecOn(*app->Dbm, "insert into qvmvattach values (1)");
        ExecOn(*app->Dbm, "insert into qvmvattach values (2)");
        const QString target = (c.SchemaThere ? schema : QStringLiteral("qvnoschema")) + ".qvmvattach";
        TDoDebug& debug = *app->Dbm->gf->DoDebug;
        const auto traced = debug.Msg;
        bool arrived = false;
        if (c.Short)
            debug.Msg = [&](const QString& line) {
                if (!arrived && line == "select count(*) as qvrows from " + target) {
                    arrived = true;
                    ExecOn(*app->Dbm, "insert into qvmvattach values (3)");
                }
                if (traced)
                    traced(line);
            };
        TImportStructDef h(app->Store.get(), true);
        QStringList log;
        h.WriteLog = [&](const QString& line) { log << line; };
        TStringList list;
        h.SQLScriptList = &list;
        h.CompareOnly = c.CompareOnly;
        h.CreateLog = c.CreateLog;
        h.CopyAttachTable(target.left(target.indexOf('.') + 1), QString(), "qvmv");
        if (c.CompareOnly) {
            // Nothing ran: the copy and its drop wait in the list, in that order.
            EXPECT_TRUE(app->Store->TableFound("qvmvattach"));
            const int copy = list.IndexOf("Query=create table " + target + " as select * from qvmvattach");
            ASSERT_GE(copy, 0) << list.Text().toStdString();
            EXPECT_EQ(list.IndexOf("Query=drop table qvmvattach"), copy + 1) << list.Text().toStdString();
            TImportDiff engine(app->Store.get(), true);
            QStringList replayLog;
            engine.WriteLog = [&](const QString& line) { replayLog << line; };
            for (int i = 0; i < list.Count(); ++i) {
                const int eq = list[i].indexOf('=');
                engine.ExecuteChangeCommand(list[i].left(eq), list[i].mid(eq + 1));
            }
            if (!c.Moved) {
                ASSERT_EQ(replayLog.size(), 1);
                EXPECT_TRUE(replayLog[0].startsWith("qvmvattach is kept, it was not copied to " + target + " : "))
                    << replayLog[0].toStdString();
                if (c.Short) {
                    EXPECT_TRUE(replayLog[0].endsWith(target + " holds 2 rows, qvmvattach holds 3"))
                        << replayLog[0].toStdString();
                }
            }
        } else if (!c.Moved) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].startsWith("qvmv : qvmvattach is kept, it was not copied to " + target + " : "))
                << log[0].toStdString();
            if (c.Short) {
                EXPECT_TRUE(log[0].endsWith(target + " holds 2 rows, qvmvattach holds 3")) << log[0].toStdString();
            }
            EXPECT_EQ(list.IndexOf("Query=drop table qvmvattach"), -1) << list.Text().toStdString();
        } else if (c.CreateLog) {
            EXPECT_EQ(list.IndexOf("Query=drop table qvmvattach"), 0);
        }
        debug.Msg = traced;
        EXPECT_EQ(app->Store->TableFound("qvmvattach"), !c.Moved);
        if (c.Moved) {
            EXPECT_EQ(RowsOf(*app->Dbm, "select a from " + target + " order by a"), (QStringList{"1", "2"}));
            ExecOn(*app->Dbm, "drop table " + target);
        } else {
            const QStringList kept = c.Short ? QStringList{"1", "2", "3"} : QStringList{"1", "2"};
            EXPECT_EQ(RowsOf(*app->Dbm, "select a from qvmvattach order by a"), kept);
            ExecOn(*app->Dbm, "drop table qvmvattach");
            if (c.Short)
                ExecOn(*app->Dbm, "drop table " + target);
        }
    }
    if (pg)
        ExecOn(*app->Dbm, "drop schema " + schema);
    else
        admin.Exec("drop database " + schema);
}

TEST_P(ImportDiff, ServiceRunDispatchesStoresOnceAndDeletesItsFiles)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const QString dir = HomePath(QStringLiteral("imp/"));
    QDir().mkpath(dir);
    const QByteArray trn = "<tstructs><props cat=\"tstruct\"><a1>qvcust</a1><a2>Customer</a2></props></tstructs>";
    WriteFile(dir + "qvcust.trn", trn);
    WriteFile(dir + "c__qvcust.trn", trn);
    WriteFile(dir + "qvusers.tab", "not a data packet");
    WriteFile(dir + "notes.txt", "ignored");

    TImportDiff engine(app->Store.get(), true);
    TImportStructDef handlers(app->Store.get(), true);
    handlers.CreateLog = true;
    handlers.BindTo(engine);
    QStringList log;
    engine.WriteLog = [&](const QString& s) { log << s; };
    TStringList files, structs, views, pages;
    for (const char* f : {"qvcust.trn", "qvusers.tab", "notes.txt"}) files.Add(QString::fromLatin1(f));
    engine.FFilestoImport = &files;
    engine.SelectedTStruct = &structs;
    engine.SelectedIview = &views;
    engine.SelectedPage = &pages;
    engine.FImpDir = dir;
    TNevraCloudObj results;
    engine.NevraCloudObj = &results;
    engine.DoImportDiff();

    EXPECT_EQ(RowsOf(*app->Dbm, "select distinct lower(name) from tstructs where lower(name) = 'qvcust'"),
              QStringList{"qvcust"});
    EXPECT_FALSE(QFileInfo::exists(dir + "qvcust.trn"));
    EXPECT_FALSE(QFileInfo::exists(dir + "c__qvcust.trn"));
    EXPECT_TRUE(QFileInfo::exists(dir + "notes.txt"));
    EXPECT_EQ(log.count("qvcust.trn : Imported"), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains("Transid : qvcust"));
    EXPECT_EQ(log.filter("qvusers.tabImport Failed, Reason : ").size(), 1) << log.join("\n").toStdString();
    ASSERT_EQ(results.SuccessList->Count(), 1);
    EXPECT_EQ((*results.SuccessList)[0], "1. qvcust.trn");
    ASSERT_EQ(results.FailedList->Count(), 1);
    EXPECT_EQ((*results.FailedList)[0], "2. qvusers.tab");
    ASSERT_EQ(engine.GetStructDiffList().size(), 1u);
    EXPECT_EQ(engine.GetStructDiffList()[0]->Transid, "qvcust");
    EXPECT_EQ(engine.GetStructDiffList()[0]->SType, "TStruct");
}

TEST_P(ImportDiff, AnInteractiveRunStoresATwiceListedStructureOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const QString dir = HomePath(QStringLiteral("imp2/"));
    QDir().mkpath(dir);
    WriteFile(dir + "qvitem.trn",
              "<tstructs><props cat=\"tstruct\"><a1>qvitem</a1><a2>Item</a2></props></tstructs>");
    WriteFile(dir + "qvother.trn",
              "<tstructs><props cat=\"tstruct\"><a1>qvother</a1><a2>Other</a2></props></tstructs>");

    TImportDiff engine(app->Store.get(), false);
    TImportStructDef handlers(app->Store.get(), false);
    handlers.CompareOnly = false;
    handlers.CreateLog = true;
    handlers.BindTo(engine);
    engine.CompareOnly = false;
    QStringList log, status;
    engine.WriteLog = [&](const QString& s) { log << s; };
    engine.WriteStatus = [&](const QString& s) { status << s; };
    TStringList files, structs, views, pages;
    files.Add(dir + "qvitem.trn");
    files.Add(dir + "qvother.trn");
    files.Add(dir + "qvitem.trn");
    structs.Add("QVITEM");
    engine.FFilestoImport = &files;
    engine.SelectedTStruct = &structs;
    engine.SelectedIview = &views;
    engine.SelectedPage = &pages;
    engine.DoImportDiff();

    EXPECT_EQ(log.count(dir + "qvitem.trn : Imported"), 1) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("qvother").size(), 0) << log.join("\n").toStdString();
    EXPECT_EQ(status, QStringList({"Comparing TStruct - qvitem (Item)", "Importing TStruct - qvitem (Item)"}));
    EXPECT_EQ(RowsOf(*app->Dbm, "select distinct lower(name) from tstructs where lower(name) like 'qv%'"),
              QStringList{"qvitem"});
    // An interactive run leaves its files.
    EXPECT_TRUE(QFileInfo::exists(dir + "qvitem.trn"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportDiff, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<TServerCase>& i) { return std::string(i.param.Prefix); });

} // namespace

#include "uExportStructObj.h"
#include "uImportObjects.h"

namespace {

class ImportTableData : public ImportDiff {
protected:
    // A service engine with a logged run over files under dir.
    QStringList Run(TTransferApp& app, const QString& dir, const QStringList& names,
                    const QStringList& selected = {}, bool held = false, bool writers = false)
    {
        TImportDiff engine(app.Store.get(), true);
        TImportStructDef handlers(app.Store.get(), true);
        handlers.BindTo(engine);
        // The dependency and classic table writers, as the manager's runs bind them.
        if (writers)
            BindImportWriters(engine, app.Store.get(), true);
        QStringList log;
        engine.WriteLog = [&](const QString& s) { log << s; };
        TStringList files, structs, views, pages;
        for (const QString& n : names)
            files.Add(n);
        for (const QString& n : selected)
            structs.Add(n);
        engine.FFilestoImport = &files;
        engine.SelectedTStruct = &structs;
        engine.SelectedIview = &views;
        engine.SelectedPage = &pages;
        engine.FImpDir = dir;
        engine.IsQvpDefStructure = true;
        if (held)
            RunImportHeld(engine, app.Store.get());
        else
            engine.DoImportDiff();
        return log;
    }
};

TEST_P(ImportTableData, RowsComeBackByTheirKeyRule)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    FillTransferSource(*app->Dbm);
    const QString dir = HomePath(QStringLiteral("tab/"));
    QDir().mkpath(dir);
    TExportStructObj exporter(app->Store.get());
    exporter.ExportCDS("qvusers", "", dir, "");
    const QStringList before = RowsOf(*app->Dbm, "select username from qvusers order by username");
    ASSERT_FALSE(before.isEmpty());
    // A key that differs only in case is the same row: it is updated, not doubled.
    ExecOn(*app->Dbm, "update qvusers set username = upper(username)");
    const QStringList log = Run(*app, dir, {"qvusers.tab"});
    EXPECT_TRUE(log.contains("qvusers.tab : Imported")) << log.join("\n").toStdString();
    EXPECT_EQ(RowsOf(*app->Dbm, "select username from qvusers order by username"), before);

    // Without its column list the file fails by name.
    QFile::remove(dir + "qvusers.fld");
    const QStringList log2 = Run(*app, dir, {"qvusers.tab"});
    EXPECT_EQ(log2.filter("qvusers.tabImport Failed, Reason : No records found in").size(), 1)
        << log2.join("\n").toStdString();
}

TEST_P(ImportTableData, RowsAreWrittenInsideARunsTransaction)
{
    // A service run holds one transaction on PostgreSQL; each row's savepoint must outlive the
    // statement savepoints of the row's own statements.
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    FillTransferSource(*app->Dbm);
    const QString dir = HomePath(QStringLiteral("tabheld/"));
    QDir().mkpath(dir);
    TExportStructObj(app->Store.get()).ExportCDS("qvusers", "", dir, "");
    const QStringList before = RowsOf(*app->Dbm, "select username, active from qvusers order by username");
    ASSERT_GE(before.size(), 2);
    ExecOn(*app->Dbm, "update qvusers set active = 'X'");
    const QStringList log = Run(*app, dir, {"qvusers.tab"}, {}, true);
    EXPECT_TRUE(log.contains("qvusers.tab : Imported")) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("failed to import").size(), 0) << log.join("\n").toStdString();
    EXPECT_EQ(RowsOf(*app->Dbm, "select username, active from qvusers order by username"), before);
    EXPECT_FALSE(app->Dbm->InTransaction());
}

TEST_P(ImportTableData, AMissingTableIsMadeFromTheFileAndUnwrittenRowsAreCounted)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    ExecOn(*app->Dbm, "create table qvtabx (name varchar(20), n numeric(4))");
    ExecOn(*app->Dbm, "insert into qvtabx values ('a', 1)");
    ExecOn(*app->Dbm, "insert into qvtabx values ('b', 2)");
    const QString dir = HomePath(QStringLiteral("tabx/"));
    QDir().mkpath(dir);
    TExportStructObj(app->Store.get()).ExportCDS("qvtabx", "", dir, "");
    ExecOn(*app->Dbm, "drop table qvtabx");
    const QStringList log = Run(*app, dir, {"qvtabx.tab"});
    EXPECT_TRUE(app->Store->FieldFound("name", "qvtabx"));
    EXPECT_TRUE(app->Store->FieldFound("n", "qvtabx"));
    // A table without a key rule of its own takes no rows, and says so.
    EXPECT_EQ(log.filter("2 rows of " + dir + "qvtabx.tab were not imported").size(), 1)
        << log.join("\n").toStdString();
}

TEST_P(ImportTableData, PrintFormatsAndReportTemplatesAreStoredWithTheirFiles)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const QString dir = HomePath(QStringLiteral("fmt/"));
    QDir().mkpath(dir);
    WriteFile(dir + "qvabc$inv.pdo", "<printprops caption=\"Invoice\" doctype=\"D\"/>");
    // The template's name differs in case from the format's: it is found all the same.
    WriteFile(dir + "qvabc$INV.tdo", "TEMPLATE-BYTES");
    WriteFile(dir + "c__qvabc$inv.pdo", "copy");
    const QStringList log = Run(*app, dir, {"qvabc$inv.pdo"});
    EXPECT_TRUE(log.contains("Importing MS Word Print Format from : " + dir + "qvabc$inv.pdo"))
        << log.join("\n").toStdString();
    EXPECT_EQ(RowsOf(*app->Dbm, "select name, sname, printdoctype from prints where sname = 'tqvabc'"),
              QStringList{"Invoice|tqvabc|D"});
    EXPECT_FALSE(QFileInfo::exists(dir + "qvabc$inv.pdo"));
    EXPECT_FALSE(QFileInfo::exists(dir + "c__qvabc$inv.pdo"));

    // A report template imported twice keeps one link row of its caption and structure.
    for (int i = 0; i < 2; ++i) {
        WriteFile(dir + "qvabc$Sales summary$$pdf.fr3", "<report/>");
        // A report template is imported only for a selected structure, in service runs too.
        const QStringList l = Run(*app, dir, {"qvabc$Sales summary$$pdf.fr3"}, {"QVABC"});
        EXPECT_EQ(l.filter("Import Failed").size(), 0) << l.join("\n").toStdString();
    }
    EXPECT_EQ(RowsOf(*app->Dbm, "select caption, transid, output from dozurilink"),
              QStringList{"Sales summary|qvabc|pdf"});
    EXPECT_EQ(RowsOf(*app->Dbm, "select count(*) from redirozozedur where caption = 'Sales summary'"),
              QStringList{"1"});
}

TEST_P(ImportTableData, NewPagesTakeTheirPlaceUnderTheirParentAndCyclesEnd)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const QString dir = HomePath(QStringLiteral("pge/"));
    QDir().mkpath(dir);
    // Stored: A (1, top), A1 (2, under A), B (3, top).
    const char* page = "<qvpages name=\"%1\" caption=\"%1\" parent=\"%2\" ordno=\"%3\" levelno=\"0\" "
                       "ptype=\"%4\" pgtype=\"web\">%5</qvpages>";
    auto pageFile = [&](const QString& name, const QString& parent, const QString& ordno, const QString& ptype,
                        const QString& body) {
        WriteFile(dir + "pagets" + name + ".pge",
                  QString::fromLatin1(page).arg(name, parent, ordno, ptype, body).toUtf8());
        return "pagets" + name + ".pge";
    };
    const QStringList stored = {pageFile("qvA", "", "1", "h", ""), pageFile("qvA1", "qvA", "2", "h", ""),
                                pageFile("qvB", "", "3", "h", "")};
    Run(*app, dir, stored);
    ExecOn(*app->Dbm, "update qvpages set ordno = 1, levelno = 0, parent = '' where name = 'qvA'");
    ExecOn(*app->Dbm, "update qvpages set ordno = 2, levelno = 1, parent = 'qvA' where name = 'qvA1'");
    ExecOn(*app->Dbm, "update qvpages set ordno = 3, levelno = 0, parent = '' where name = 'qvB'");
    ExecOn(*app->Dbm, "delete from qvpagedetail");
    const QString n = pageFile("qvN", "qvA", "", "p",
                               "<s1 cat=\"tstruct\" transid=\"abc\"/><v1 cat=\"iview\" name=\"xyz\"/>");
    const QString orphan = pageFile("qvO", "qvnosuch", "", "h", "");
    const QStringList log = Run(*app, dir, {n, orphan});
    EXPECT_EQ(log.filter("Import Failed").size(), 0) << log.join("\n").toStdString();
    EXPECT_EQ(RowsOf(*app->Dbm, "select name, ordno, levelno, parent from qvpages where name like 'qv%' order by "
                                "ordno"),
              QStringList({"qvA|1|0|", "qvA1|2|1|qvA", "qvN|3|1|qvA", "qvB|4|0|", "qvO|5|0|"}));
    EXPECT_EQ(RowsOf(*app->Dbm, "select name, sname, stype from qvpagedetail order by stype"),
              QStringList({"qvN|xyz|i", "qvN|abc|t"}));

    // Parent links that form a cycle end the walk.
    ExecOn(*app->Dbm, "update qvpages set parent = 'qvN' where name = 'qvA'");
    ExecOn(*app->Dbm, "update qvpages set ordno = null where name = 'qvO'");
    const QString again = pageFile("qvO", "qvA", "", "h", "");
    const QStringList log2 = Run(*app, dir, {again});
    EXPECT_EQ(log2.filter("Import Failed").size(), 0) << log2.join("\n").toStdString();
    EXPECT_FALSE(RowsOf(*app->Dbm, "select ordno from qvpages where name = 'qvO'").value(0).isEmpty());
}

TEST_P(ImportTableData, AFailingRowIsSkippedAloneAmongManyAndKeysMatchInAnyCase)
{
    // Rows go in batches under one savepoint each; a batch with a failing row is written again
    // row by row, so only that row is lost. Keys are compared in lower case, against the stored
    // rows and against the file's own earlier rows.
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    ExecOn(*app->Dbm, "delete from qvusergroups");
    const int n = 700;
    for (int i = 1; i <= n; ++i)
        ExecOn(*app->Dbm, QStringLiteral("insert into qvusergroups (groupno, groupname, userroles, actflag) values "
                                         "(%1, 'g%2', 'r%1', 'T')")
                              .arg(i)
                              .arg(i, 4, 10, QLatin1Char('0')));
    ExecOn(*app->Dbm, "delete from qvuserlevelgroups");
    for (const char* row : {"'Ann', 'g1'", "'ann', 'G1'", "'bob', 'g2'", "'bad', 'g3'"})
        ExecOn(*app->Dbm, QStringLiteral("insert into qvuserlevelgroups (username, usergroup) values (") +
                              QLatin1String(row) + ")");
    const QString dir = HomePath(QStringLiteral("tabmany/"));
    QDir().mkpath(dir);
    TExportStructObj exporter(app->Store.get());
    exporter.ExportCDS("qvusergroups", "", dir, "");
    exporter.ExportCDS("qvuserlevelgroups", "", dir, "");

    ExecOn(*app->Dbm, "delete from qvusergroups");
    ExecOn(*app->Dbm, "insert into qvusergroups (groupno, groupname, userroles, actflag) values (1, 'G0001', 'old', 'F')");
    ExecOn(*app->Dbm, "alter table qvusergroups add constraint qvck_nobad check (groupname <> 'g0650')");
    ExecOn(*app->Dbm, "delete from qvuserlevelgroups");
    ExecOn(*app->Dbm, "insert into qvuserlevelgroups (username, usergroup) values ('ANN', 'g1')");
    ExecOn(*app->Dbm, "alter table qvuserlevelgroups add constraint qvck_nobadu check (username <> 'bad')");
    const QStringList log = Run(*app, dir, {"qvusergroups.tab", "qvuserlevelgroups.tab"}, {}, true);
    ExecOn(*app->Dbm, "alter table qvusergroups drop constraint qvck_nobad");
    ExecOn(*app->Dbm, "alter table qvuserlevelgroups drop constraint qvck_nobadu");

    EXPECT_EQ(log.filter("1 rows of " + dir + "qvusergroups.tab failed to import").size(), 1)
        << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("1 rows of " + dir + "qvuserlevelgroups.tab failed to import").size(), 1)
        << log.join("\n").toStdString();
    EXPECT_EQ(RowsOf(*app->Dbm, "select count(*) from qvusergroups"), QStringList{QString::number(n - 1)});
    EXPECT_EQ(RowsOf(*app->Dbm, "select count(*) from qvusergroups where groupname = 'g0650'"), QStringList{"0"});
    // The stored row of another case is updated by the file's row, not doubled.
    EXPECT_EQ(RowsOf(*app->Dbm, "select groupname, userroles, actflag from qvusergroups where lower(groupname) = "
                                "'g0001'"),
              QStringList{"g0001|r1|T"});
    EXPECT_EQ(RowsOf(*app->Dbm, "select groupname, userroles from qvusergroups where groupname in ('g0649', "
                                "'g0651', 'g0700') order by groupname"),
              QStringList({"g0649|r649", "g0651|r651", "g0700|r700"}));
    // Both file rows of one key (in two cases) land on the one stored row, the last one winning.
    EXPECT_EQ(RowsOf(*app->Dbm, "select username, usergroup from qvuserlevelgroups order by username"),
              QStringList({"ann|G1", "bob|g2"}));
    EXPECT_FALSE(app->Dbm->InTransaction());
}

TEST_P(ImportTableData, AFailingFileLeavesNoneOfItsDefinitionRows)
{
    // A structure's schema changes come first, then its definition rows as one transaction: a
    // file failing after its definition was stored (here its list view) keeps its tables but
    // none of its definition rows, and stays to be imported again, which then completes. On
    // PostgreSQL the rows are a savepoint of the run's transaction, on MariaDB a transaction.
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const QString dir = HomePath(QStringLiteral("deffail/"));
    QDir().mkpath(dir);
    const QByteArray trn =
        "<qvfl name=\"qvfl\" caption=\"Failing\"><qvfl cat=\"tstruct\"><a1>qvfl</a1><a2>Failing</a2>"
        "<a18>False</a18><a20>True</a20><a25>False</a25></qvfl>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>qvflhdr</a5><a6>False</a6><a7>True</a7>"
        "<a17>False</a17></dc1>"
        "<flno cat=\"field\"><a1>flno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>AutoGenerate</a6>"
        "<a7><a41><r1><a42>FLN</a42><a43>Failing</a43><a44>0</a44><a45>T</a45><a54>6</a54></r1></a41></a7>"
        "<a8>False</a8><a9>True</a9><a10>True</a10><a12>True</a12><a15>True</a15><a21>1</a21></flno>"
        "<flname cat=\"field\"><a1>flname</a1><a2>Name</a2><a3>Character</a3><a4>30</a4><a5>0</a5>"
        "<a6>Accept</a6><a8>False</a8><a9>True</a9><a10>False</a10><a12>True</a12><a15>True</a15><a21>1</a21>"
        "</flname></qvfl>";
    WriteFile(dir + "qvfl.trn", trn);
    WriteFile(dir + "qvfl.lvw", "<qvfl name=\"qvfl\" caption=\"Failing\"><flno cat=\"column\">");
    const QStringList log = Run(*app, dir, {"qvfl.trn"}, {}, true);
    EXPECT_EQ(log.filter("qvfl.trnImport Failed, Reason : ").size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(app->Store->TableFound("qvflhdr"));
    EXPECT_EQ(RowsOf(*app->Dbm, "select count(*) from tstructs where lower(name) = 'qvfl'"), QStringList{"0"});
    EXPECT_EQ(RowsOf(*app->Dbm, "select count(*) from lviews where lower(name) = 'qvfl'"), QStringList{"0"});
    // The auto-numbered field's sequence row is written with the field's creation, among the
    // schema changes; a repeated run keeps it as it is.
    EXPECT_EQ(RowsOf(*app->Dbm, "select prefix from sequence where lower(transtype) = 'qvfl'"), QStringList{"FLN"});
    EXPECT_TRUE(QFileInfo::exists(dir + "qvfl.trn"));
    EXPECT_FALSE(app->Dbm->InTransaction());

    WriteFile(dir + "qvfl.lvw", "<qvfl name=\"qvfl\" caption=\"Failing\"><flno cat=\"column\"><a1>flno</a1>"
                                "<a2>No</a2><a3>100</a3></flno></qvfl>");
    const QStringList again = Run(*app, dir, {"qvfl.trn"}, {}, true);
    EXPECT_TRUE(again.contains("qvfl.trn : Imported")) << again.join("\n").toStdString();
    EXPECT_NE(RowsOf(*app->Dbm, "select count(*) from tstructs where lower(name) = 'qvfl'"), QStringList{"0"});
    EXPECT_EQ(RowsOf(*app->Dbm, "select prefix from sequence where lower(transtype) = 'qvfl'"), QStringList{"FLN"});
    EXPECT_NE(RowsOf(*app->Dbm, "select count(*) from lviews where lower(name) = 'qvfl'"), QStringList{"0"});
    EXPECT_FALSE(QFileInfo::exists(dir + "qvfl.trn"));
}

// A structure of the import bench's shape: a header frame of 3 fields and a grid frame of 2,
// each on a table of its own named after the structure.
QByteArray GridStructure(const QString& t)
{
    QString out = QStringLiteral("<%1 name=\"%1\" caption=\"Grid %1\"><%1 cat=\"tstruct\"><a1>%1</a1><a2>Grid %1</a2>"
                                 "<a18>False</a18><a20>False</a20><a25>False</a25></%1>")
                      .arg(t);
    int n = 0;
    for (int frame = 1; frame <= 2; ++frame) {
        const QString table = t + (frame == 1 ? QStringLiteral("hdr") : QStringLiteral("dtl"));
        out += QStringLiteral("<dc%1 cat=\"dc\"><a1>dc%1</a1><a2>Frame %1</a2><a3>%1</a3><a4>%3</a4><a5>%2</a5>"
                              "<a6>%3</a6><a7>True</a7><a17>False</a17><a26>True</a26><a27>True</a27></dc%1>")
                   .arg(QString::number(frame), table, frame == 1 ? QStringLiteral("False") : QStringLiteral("True"));
        for (int k = 0; k < (frame == 1 ? 3 : 2); ++k, ++n) {
            const bool num = n % 2 == 1;
            out += QStringLiteral("<f%1 cat=\"field\"><a1>f%1</a1><a2>Field %1</a2><a3>%2</a3><a4>%3</a4><a5>%4</a5>"
                                  "<a6>Accept</a6><a7>True</a7><a8>False</a8><a9>True</a9><a10>False</a10>"
                                  "<a12>True</a12><a15>True</a15><a21>%5</a21></f%1>")
                       .arg(QString::number(n), num ? QStringLiteral("Numeric") : QStringLiteral("Character"),
                            num ? QStringLiteral("12") : QStringLiteral("30"), num ? QStringLiteral("2") : QStringLiteral("0"),
                            QString::number(frame));
        }
    }
    return (out + QStringLiteral("</%1>").arg(t)).toUtf8();
}

TEST_P(ImportTableData, StructuresFailingInTheMiddleOfAHeldRunLeaveTheOthersWhole)
{
    // Four structures in one held run. The second fails after its definition was stored (its
    // list view cannot be read): its tables stay, none of its definition rows do, and its file
    // waits for a later run. The third's code is longer than the classic tables hold, so its
    // classic save fails and is rolled back alone while the structure itself is imported. The
    // first and the last are whole.
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const QString dir = HomePath(QStringLiteral("midfail/"));
    QDir().mkpath(dir);
    const QStringList names = {"mf001", "mf002", "mf0003", "mf004"};
    QStringList files;
    for (const QString& n : names) {
        WriteFile(dir + n + ".trn", GridStructure(n));
        files << n + ".trn";
    }
    WriteFile(dir + "mf002.lvw", "<mf002 name=\"mf002\" caption=\"Grid\"><f0 cat=\"column\">");
    const QStringList log = Run(*app, dir, files, {}, true, true);
    const QString all = log.join("\n");
    EXPECT_FALSE(app->Dbm->InTransaction());

    // The lines of the run: three imported, one failed with the parser's message.
    EXPECT_TRUE(log.contains("mf001.trn : Imported")) << all.toStdString();
    EXPECT_TRUE(log.contains("mf0003.trn : Imported")) << all.toStdString();
    EXPECT_TRUE(log.contains("mf004.trn : Imported")) << all.toStdString();
    const QStringList failed = log.filter("Import Failed, Reason : ");
    ASSERT_EQ(failed.size(), 1) << all.toStdString();
    EXPECT_TRUE(failed[0].startsWith("mf002.trnImport Failed, Reason : ")) << failed[0].toStdString();
    EXPECT_EQ(log.filter("mf002").filter(" : Imported").size(), 0) << all.toStdString();
    const QStringList classic = log.filter("Error in - ");
    ASSERT_EQ(classic.size(), 1) << all.toStdString();
    EXPECT_TRUE(classic[0].startsWith("Error in - mf0003: ")) << classic[0].toStdString();

    // Every structure's tables were made, the failing one's too.
    for (const QString& n : names)
        for (const char* frame : {"hdr", "dtl"})
            EXPECT_TRUE(app->Store->TableFound(n + frame)) << (n + frame).toStdString();
    // The definition rows: all but the failing structure's.
    EXPECT_EQ(RowsOf(*app->Dbm, "select lower(name), count(*) from tstructs where lower(name) like 'mf%' "
                                "group by lower(name) order by 1"),
              QStringList({"mf0003|1", "mf001|1", "mf004|1"}));
    // The classic rows: the whole and the last structure's, none of the failing one's nor of
    // the one whose code the classic tables cannot hold.
    EXPECT_EQ(RowsOf(*app->Dbm, "select lower(tstruct), count(*) from qvpflds where lower(tstruct) like 'mf%' "
                                "group by lower(tstruct) order by 1"),
              QStringList({"mf001|5", "mf004|5"}));
    EXPECT_EQ(RowsOf(*app->Dbm, "select lower(tstruct), count(*) from qvpdc where lower(tstruct) like 'mf%' "
                                "group by lower(tstruct) order by 1"),
              QStringList({"mf001|2", "mf004|2"}));
    EXPECT_EQ(RowsOf(*app->Dbm, "select lower(tstruct) from qvptstructs where lower(tstruct) like 'mf%' order by 1"),
              QStringList({"mf001", "mf004"}));
    // Only the failing structure's file is left.
    EXPECT_EQ(FilesIn(dir), QStringList({"mf002.lvw", "mf002.trn"}));

    // A later run with a readable list view completes it and leaves the others as they were.
    WriteFile(dir + "mf002.lvw", "<mf002 name=\"mf002\" caption=\"Grid\"><f0 cat=\"column\"><a1>f0</a1>"
                                 "<a2>Field 0</a2><a3>100</a3></f0></mf002>");
    const QStringList again = Run(*app, dir, {"mf002.trn"}, {}, true, true);
    EXPECT_TRUE(again.contains("mf002.trn : Imported")) << again.join("\n").toStdString();
    EXPECT_EQ(RowsOf(*app->Dbm, "select lower(tstruct), count(*) from qvpflds where lower(tstruct) like 'mf%' "
                                "group by lower(tstruct) order by 1"),
              QStringList({"mf001|5", "mf002|5", "mf004|5"}));
    EXPECT_NE(RowsOf(*app->Dbm, "select count(*) from lviews where lower(name) = 'mf002'"), QStringList{"0"});
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportTableData, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<TServerCase>& i) { return std::string(i.param.Prefix); });

} // namespace
