// The platform evaluator's functions that read and write an application's database, against the
// PostgreSQL and the MariaDB of scripts/test-servers: variables from a query, bulk template
// output, images, re-saving, the mass update of field properties, and the HTTP calls with their
// job rows against a loopback server this test starts.

#include "MarvexServerTest.h"
#include "TestStore.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

TEST_P(MarvexServer, SqlRegVarRegistersTheRowsAsVariables)
{
    DbAdmin->Exec("create table qvvars (varname varchar(20), varvalue varchar(20), vartype varchar(1))");
    DbAdmin->Exec("insert into qvvars values ('city', 'Pune', 'c'), ('lim', '5', 'n'), ('bare', 'x', '')");
    Eval("sqlregvar({select varname, varvalue, vartype from qvvars order by varname})");
    EXPECT_EQ(Var("city"), "Pune");
    EXPECT_EQ(Var("lim"), "5");
    EXPECT_EQ(e->VarTypeStr()[e->VarIndex(QStringLiteral("lim"))], u'n');
    // The row 'bare' has an empty vartype, and its variable is registered as character.
    EXPECT_EQ(e->VarTypeStr()[e->VarIndex(QStringLiteral("bare"))], u'c');
    EXPECT_EQ(M->work, nullptr);
}

TEST_P(MarvexServer, BulkFileWriteOneFileOrOneFilePerRow)
{
    DbAdmin->Exec("create table qvitems (code varchar(5), name varchar(20), filename varchar(20))");
    DbAdmin->Exec("insert into qvitems values ('A1', 'Apple', 'f1'), ('B2', 'Banana', ''), ('C3', 'Cherry', 'f3')");
    WriteHomeFile(QStringLiteral("tpl"), "{code}={name}\r\nend\r\n");
    WriteHomeFile(QStringLiteral("tpl.csv"), "{name}\r\n");
    // Bound to :skip in the first query, which leaves the rows A1 and C3 for out.txt.
    Chr("skip", "B2");

    const QString sql = QStringLiteral("select code, name, filename from qvitems where code <> :skip order by code");
    Eval(QStringLiteral("bulkfilewrite({tpl}, {out}, {%1})").arg(sql));
    EXPECT_EQ(M->BulkFileOutput, "out.txt") << "a template without extension writes .txt";
    EXPECT_EQ(FileBytes(HomePath("out.txt")), "A1={name}\r\nend\r\nC3={name}\r\nend\r\n") << "only the first placeholder";

    // With an empty target name the row's filename column names the file and the template's
    // extension is added: f1 with tpl.csv gives f1.csv. B2 has an empty filename, so it gets a
    // trace line in place of a file, and BulkFileOutput ends as the last file written.
    Eval(QStringLiteral("bulkfilewrite({tpl.csv}, {}, {select code, name, filename from qvitems order by code})"));
    EXPECT_EQ(FileBytes(HomePath("f1.csv")), "Apple\r\n");
    EXPECT_EQ(FileBytes(HomePath("f3.csv")), "Cherry\r\n");
    EXPECT_EQ(M->BulkFileOutput, "f3.csv");
    EXPECT_TRUE(TraceLines().contains("Target Filename not found :"));

    WriteHomeFile(QStringLiteral("bad"), "{nosuch}\r\n");
    // The query returns no column nosuch. Evaluate still succeeds, so the failure has to be read
    // from BulkFileOutput and the log.
    Eval(QStringLiteral("bulkfilewrite({bad}, {x}, {select code from qvitems})"));
    EXPECT_TRUE(M->BulkFileOutput.startsWith("error")) << M->BulkFileOutput.toStdString();
    EXPECT_TRUE(LogText().contains("\\uMarvexEval\\BulkFileWrite - "));
}

TEST_P(MarvexServer, SaveImageJoinsThePiecesOfTheImage)
{
    DbAdmin->Exec("create table salephoto (recordid numeric(16), ftype varchar(10), img " + Blob() +
                  ", blobno numeric(3))");
    // The image is split over two rows that share recordid 1001, with blobno giving their order.
    // The hexadecimal literals are the same bytes as the text: 0x41 0x42 is AB and 0x43 0x44 is
    // CD, so both servers must yield ABCD.
    DbAdmin->Exec(Pg ? "insert into salephoto values (1001, 'jpg', 'AB', 1), (1001, 'jpg', 'CD', 2)"
                     : "insert into salephoto values (1001, 'jpg', X'4142', 1), (1001, 'jpg', X'4344', 2)");
    // The first two arguments together name the table salephoto, and the extension comes from
    // ftype: img/copy becomes img/copy.jpg.
    Eval(QStringLiteral("saveimage({sale}, {photo}, 1001, {%1})").arg(HomePath("img/copy")));
    EXPECT_EQ(FileBytes(HomePath("img/copy.jpg")), "ABCD");
    Eval(QStringLiteral("saveimage({sale}, {photo}, 5, {%1})").arg(HomePath("img/none")));
    EXPECT_FALSE(QFileInfo::exists(HomePath("img/none.jpg")));
    // A first argument that is not a plain name is reported in the log, while Evaluate itself
    // still returns true.
    Eval(QStringLiteral("saveimage({sale;drop}, {photo}, 1001, {%1})").arg(HomePath("img/x")));
    EXPECT_TRUE(LogText().contains("\\uMarvexEval\\SaveImage - ")) << LogText().toStdString();
}

TEST_P(MarvexServer, SqlReSaveLoadsAndSavesEachListedTransaction)
{
    DbAdmin->Exec("create table qvresave (transid varchar(5), recordid numeric(16))");
    DbAdmin->Exec("insert into qvresave values ('sale', 1), ('sale', 2), ('inv', 3)");
    QStringList calls;
    // Plays the host that re-saves a transaction. An empty return means success; other text is the
    // error, which ends up indented in the trace along with the line naming the transaction.
    M->OnLoadAndSave = [&](const QString& t, const QString& r, const QString& p) {
        calls << t + u' ' + r + u' ' + p;
        return r == QLatin1String("2") ? QStringLiteral("locked") : QString();
    };
    Chr("kind", "sale");
    // :kind takes the value of the variable, so the inv row is left out and the callback sees sale
    // 1 and then sale 2.
    Eval("sqlresave({select transid, recordid from qvresave where transid = :kind order by recordid})");
    EXPECT_EQ(calls, (QStringList{"sale 1 f", "sale 2 f"}));
    EXPECT_TRUE(TraceLines().contains("    Error is resaving. Transid=sale recordid=2"));
    EXPECT_TRUE(TraceLines().contains("    locked"));
    Eval("sqlresave({select transid from qvresave})");
    EXPECT_EQ(calls.size(), 2) << "without the column recordid nothing is re-saved";
}

// Runs each test of the fixture once per value; GetParam() hands PG or MY to SetUp, which picks
// the server from it.
INSTANTIATE_TEST_SUITE_P(Servers, MarvexServer, ::testing::Values("PG", "MY"));

} // namespace

namespace {

// The change-management console's tables and two stored structures.
class MarvexMassUpdate : public MarvexServer {
protected:
    void SetUp() override
    {
        MarvexServer::SetUp();
        // A skip or fatal failure in the base SetUp only ends that function, so it has to be
        // checked before DbAdmin, Store and M are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
                              "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), "
                              "readonly varchar(1), updusername varchar(25)";
        // The store keeps a cache of what it writes in the application's folder.
        Session->gf->AppName = QStringLiteral("app");
        QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
        // The key spans name and blobno, so one structure may take up several rows.
        DbAdmin->Exec("create table tstructs (name varchar(15), caption varchar(50), props " + Blob() +
                      ", blobno numeric(3), " + audit + ", workflow varchar(1), primary key (name, blobno))");
        DbAdmin->Exec(QStringLiteral("create table qvpflds (tstruct varchar(15), fname varchar(30), caption varchar(100), "
                                     "expression varchar(300), valexpr varchar(300), srcfld varchar(30), "
                                     "hidden varchar(1), readonly varchar(1), fldsql %1)")
                          .arg(Pg ? "text" : "longtext"));
        DbAdmin->Exec("create table qvp_appmgr (tstruct varchar(15), fname varchar(30))");
        // AMT is in capitals while the field is named amt, and sale has no field nosuch. The tests
        // expect the run to match the first regardless of case and to pass over the second without
        // reporting an error.
        DbAdmin->Exec("insert into qvp_appmgr values ('sale', 'AMT'), ('sale', 'nosuch'), ('inv', 'amt')");
        DbAdmin->Exec("insert into qvpflds values ('sale', 'amt', 'Amt total', 'amt * 2', '', '', 'F', 'F', 'select amt'), "
                      "('inv', 'amt', 'AMT due', '', '', '', 'F', 'F', '')");
        // The XML and the qvpflds row above describe the same field twice, and a run must change
        // both: a2 is caption, a13 expression, a22 the SQL lines, a8 hidden and a10 readonly, with
        // False and True in the XML against F and T in the table.
        Define("sale", "<root><amt><a2>Amt total</a2><a13>amt * 2</a13><a7><a22><l>select amt</l></a22></a7>"
                       "<a8>False</a8><a10>False</a10></amt><qty><a2>Qty</a2></qty></root>");
        Define("inv", "<root><amt><a2>AMT due</a2><a8>False</a8><a10>False</a10></amt></root>");
        M->SetStoreData(&Console);
        // Records the structure's name before answering, so Stored also lists failed attempts. The
        // non-empty answer makes inv fail in a run that calls this, while sale succeeds.
        M->OnCallStoreDependency = [this](const IXMLDocument&, const QString& t) {
            Stored << t;
            return t == QLatin1String("inv") ? QStringLiteral("dependency failed") : QString();
        };
    }
    void Define(const char* name, const char* xml)
    {
        Store->SetStructure(QStringLiteral("tstructs"), QString::fromLatin1(name), QString::fromLatin1(name),
                            LoadXMLData(QString::fromLatin1(xml)), false);
    }
    void Inputs(const QString& what, const QString& search, const QString& replace, const char* readonly,
                const char* visible)
    {
        Console.Entries.clear();
        Console.Add(QStringLiteral("changewhat"), 1, what);
        Console.Add(QStringLiteral("searchstr"), 1, search);
        Console.Add(QStringLiteral("replacestr"), 1, replace);
        Console.Add(QStringLiteral("readonly"), 1, QString::fromLatin1(readonly));
        Console.Add(QStringLiteral("visible"), 1, QString::fromLatin1(visible));
    }
    TXMLNode Field(const char* tstruct, const char* field)
    {
        // Reads the definition back through the store, so a test sees what was saved. The document
        // is kept in Doc, where a test can look at its root afterwards; the next call replaces it.
        Doc = Store->GetStructure(QStringLiteral("tstructs"), QString::fromLatin1(tstruct), QString(), QString());
        return Doc->DocumentElement().ChildNodes().FindNode(QString::fromLatin1(field));
    }
    QString Row(const char* tstruct, const char* column)
    {
        return DbAdmin->Scalar(QStringLiteral("select %1 from qvpflds where tstruct = '%2' and fname = 'amt'")
                                   .arg(QLatin1String(column), QLatin1String(tstruct)));
    }

    TTestStore Console;
    QStringList Stored;
    IXMLDocument Doc;
};

TEST_P(MarvexMassUpdate, ReplacesInAnyCaseAndRollsBackAStructureThatFails)
{
    // Amt is swapped inside the caption, so Amt total becomes Amount total; yes sets the read-only
    // flag, and n/a leaves the hidden flag as it was.
    Inputs(QStringLiteral("Caption"), QStringLiteral("Amt"), QStringLiteral("Amount"), "yes", "n/a");
    bool shown = false;
    M->OnShowReport = [&] { shown = true; };
    Eval("domassupdate()");
    EXPECT_TRUE(shown);
    // The structures are handled in name order although sale was listed first, and the failure of
    // inv does not keep sale from being updated.
    EXPECT_EQ(Stored, (QStringList{"inv", "sale"}));
    EXPECT_EQ(FileBytes(HomePath("Results.txt")),
              "Change Management Console Update Summary\r\n************************************\r\n"
              "Updating Tstruct : inv\r\nError : dependency failed\r\n\r\n"
              "Updating Tstruct : sale\r\nTstruct : sale has been updated successfully.\r\n\r\n");
    const TXMLNode amt = Field("sale", "amt");
    EXPECT_EQ(amt.ChildNodes().FindNode("a2").Text(), "Amount total");
    EXPECT_EQ(amt.ChildNodes().FindNode("a10").Text(), "True");
    EXPECT_EQ(amt.ChildNodes().FindNode("a8").Text(), "False") << "visible n/a";
    // Doc is still the document of sale here; its root carries mupd once a mass update has changed
    // it.
    EXPECT_EQ(Doc->DocumentElement().Attributes("mupd"), "y");
    EXPECT_EQ(Row("sale", "caption"), "Amount total");
    EXPECT_EQ(Row("sale", "readonly"), "T");
    EXPECT_EQ(Row("sale", "hidden"), "F");
    // The failing structure's field row is rolled back with it, and its definition kept.
    EXPECT_EQ(Row("inv", "caption"), "AMT due");
    EXPECT_EQ(Row("inv", "readonly"), "F");
    EXPECT_EQ(Field("inv", "amt").ChildNodes().FindNode("a2").Text(), "AMT due");
}

TEST_P(MarvexMassUpdate, AFieldSqlIsWrittenInPiecesOfAHundred)
{
    const QString sql = QString(250, u'x');
    // An empty search string replaces the whole text, so nothing of select amt remains. The input
    // asks about visibility but the stored flag is hidden, so no turns into True.
    Inputs(QStringLiteral("sql"), QString(), sql, "n/a", "no");
    Eval("domassupdate()");
    const TXMLNode a22 = Field("sale", "amt").ChildNodes().FindNode("a7").ChildNodes().FindNode("a22");
    // 250 characters split into pieces of 100, 100 and 50. The count is asserted because the lines
    // after it index the nodes.
    ASSERT_EQ(a22.ChildNodes().Count(), 3);
    EXPECT_EQ(a22.ChildNodes()[0].NodeName(), "l");
    EXPECT_EQ(a22.ChildNodes()[0].Text().size(), 100);
    EXPECT_EQ(a22.ChildNodes()[1].Text().size(), 100);
    EXPECT_EQ(a22.ChildNodes()[2].Text().size(), 50);
    EXPECT_EQ(Field("sale", "amt").ChildNodes().FindNode("a8").Text(), "True") << "visible no hides it";
    EXPECT_EQ(Row("sale", "fldsql"), sql);
    EXPECT_EQ(Row("sale", "hidden"), "T");
    EXPECT_EQ(Row("sale", "caption"), "Amt total");
}

TEST_P(MarvexMassUpdate, WithoutAHostToStoreThemNothingIsKept)
{
    // With no callback a structure cannot be confirmed as stored, so its changes are not kept. The
    // report then has the heading line of each structure with neither an error nor a success line
    // below it.
    M->OnCallStoreDependency = nullptr;
    Inputs(QStringLiteral("caption"), QString(), QStringLiteral("Net value"), "n/a", "n/a");
    Eval("domassupdate()");
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_EQ(Row("sale", "caption"), "Amt total");
    EXPECT_EQ(Field("sale", "amt").ChildNodes().FindNode("a2").Text(), "Amt total");
    EXPECT_EQ(FileBytes(HomePath("Results.txt")),
              "Change Management Console Update Summary\r\n************************************\r\n"
              "Updating Tstruct : inv\r\nUpdating Tstruct : sale\r\n");
}

TEST_P(MarvexMassUpdate, ARowNamingNoStructureRaisesAndKeepsNothing)
{
    Inputs(QStringLiteral("caption"), QString(), QStringLiteral("Net value"), "n/a", "n/a");
    // A script that stops at its first failing line sees the error itself.
    e->raiseonactionerr = true;
    // An empty name sorts before the others on both servers: nothing has been stored yet.
    DbAdmin->Exec("insert into qvp_appmgr values ('', 'amt')");
    try {
        e->Evaluate(QStringLiteral("domassupdate()"));
        ADD_FAILURE() << "the run went on";
    } catch (const EQvError& x) {
        EXPECT_EQ(x.Message(), "The definition of the structure '' cannot be read");
    }
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_EQ(Row("sale", "caption"), "Amt total");
    EXPECT_TRUE(Stored.isEmpty());
    // A NULL name reads as an empty one; without the script's setting the error is logged.
    e->raiseonactionerr = false;
    Session->gf->ErrorInActionExecution.clear();
    // With the NULL row alone in the table the result does not depend on where a server sorts
    // NULL: PostgreSQL puts it last by default, MariaDB first.
    DbAdmin->Exec("delete from qvp_appmgr");
    DbAdmin->Exec("insert into qvp_appmgr values (null, 'amt')");
    bool shown = false;
    M->OnShowReport = [&] { shown = true; };
    // Eval expects Evaluate to return true, so the aborted run shows itself by the missing report
    // and the empty Stored list.
    Eval("domassupdate()");
    EXPECT_FALSE(shown) << "the run stopped before its report";
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_TRUE(Stored.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, MarvexMassUpdate, ::testing::Values("PG", "MY"));

} // namespace

namespace {

// A second application on the same server ("app2") with the tables of the structure sale.
class MarvexAppDB : public MarvexServer {
protected:
    void SetUp() override
    {
        MarvexServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Db2 = UniqueTestName("qvmx2");
        Admin->Exec("create database " + Db2);
        Target = std::make_unique<TAdminConnection>(Server, GetParam(), Db2);
        if (Pg) {
            WriteApps({{"app", {"postgre", HostPort(Server), Server.User + "\\" + Db, "dbx", Server.Password, ""}},
                       {"app2", {"postgre", HostPort(Server), Server.User + "\\" + Db2, "dbx", "", ""}}});
            WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        } else {
            // The second database was created by the admin connection, so the application's user
            // needs rights on it before a call can write there.
            Admin->Exec(QStringLiteral("grant all on %1.* to '%2'@'%'").arg(Db2, User));
            WriteApps({{"app", {"mariadb", HostPort(Server), User + "\\" + Db, "dbx", "", ""}},
                       {"app2", {"mariadb", HostPort(Server), User + "\\" + Db2, "dbx", "", ""}}});
        }
        for (TAdminConnection* c : {DbAdmin.get(), Target.get()}) {
            c->Exec("create table sale (saleid numeric(16), custname varchar(20))");
            c->Exec("create table saledet (saledetid numeric(16), saleid numeric(16), item varchar(20))");
        }
        DbAdmin->Exec("insert into sale values (1001, 'Rao')");
        DbAdmin->Exec("insert into saledet values (1, 1001, 'pen'), (2, 1001, 'ink')");
        // 1001 exists on both sides with different contents, so a copy has to replace it, detail
        // row 9 included; 5 exists in the target alone and must survive.
        Target->Exec("insert into sale values (1001, 'Old'), (5, 'Keep')");
        Target->Exec("insert into saledet values (9, 1001, 'gone')");
        // Supplies the structure without reading a definition. Frames 1 and 3 both name the table
        // sale, so the copy and the delete meet one table twice.
        M->StructDefLoader = [](TQvProvider* qvp, const QString& transid) -> std::unique_ptr<IEvalStructRows> {
            auto sd = std::make_unique<TStructDef>(qvp);
            sd->Transid = transid;
            sd->PrimaryTable = QStringLiteral("sale");
            for (const char* table : {"sale", "saledet", "sale"}) {
                auto frm = std::make_unique<TFrm>();
                frm->FrameNo = int(sd->frames.size()) + 1;
                frm->TableName = QString::fromLatin1(table);
                sd->frames.push_back(std::move(frm));
            }
            return sd;
        };
    }
    void DropMore(TAdminConnection& admin) override
    {
        // The test's own connection goes first, since PostgreSQL refuses to drop a database that
        // is still in use.
        Target.reset();
        DropTestDatabase(admin, GetParam(), Db2);
    }
    QString Rows(const char* sql) { return Target->Scalar(QString::fromLatin1(sql)); }

    QString Db2;
    std::unique_ptr<TAdminConnection> Target;
};

TEST_P(MarvexAppDB, SaveReplacesTheTransactionAndDeleteRemovesIt)
{
    Eval("savedatatoappdb({app2}, {sale}, 1001)");
    EXPECT_EQ(Rows("select custname from sale where saleid = 1001"), "Rao");
    EXPECT_EQ(Rows("select count(*) from saledet where saleid = 1001"), "2");
    EXPECT_EQ(Rows("select count(*) from saledet where saledetid = 9"), "0");
    EXPECT_EQ(Rows("select custname from sale where saleid = 5"), "Keep");
    EXPECT_TRUE(TraceLines().contains("SaveDataToAppDB method ends."));

    Eval("deletedatafromappdb({app2}, {sale}, 1001)");
    EXPECT_EQ(Rows("select count(*) from sale where saleid = 1001"), "0");
    EXPECT_EQ(Rows("select count(*) from saledet"), "0");
    EXPECT_EQ(Rows("select count(*) from sale"), "1");
}

TEST_P(MarvexAppDB, AFailureRollsTheTargetBack)
{
    // The second detail row breaks a rule of the target: the deletes and the first rows are undone.
    Target->Exec("alter table saledet add constraint noink check (item <> 'ink')");
    // Called on M directly, not through Evaluate, so that the exception reaches the test.
    EXPECT_THROW(M->SaveDataToAppDB(QStringLiteral("app2"), QStringLiteral("sale"), 1001), EQvError);
    EXPECT_EQ(Rows("select custname from sale where saleid = 1001"), "Old");
    EXPECT_EQ(Rows("select item from saledet where saledetid = 9"), "gone");
    EXPECT_TRUE(LogText().contains("\\uMarvexEval\\SaveDataToAppDB - "));

    // A record id of 0 is turned down with trace lines and no exception.
    M->SaveDataToAppDB(QStringLiteral("app2"), QStringLiteral("sale"), 0);
    EXPECT_TRUE(TraceLines().contains("Invalid param values."));
    EXPECT_TRUE(TraceLines().contains("Recid=0"));
    // Without a loader the tables of the structure are unknown, so the delete throws and row 1001
    // stays in the target.
    M->StructDefLoader = nullptr;
    EXPECT_THROW(M->DeleteDataFromAppDB(QStringLiteral("app2"), QStringLiteral("sale"), 1001), EQvError);
    EXPECT_EQ(Rows("select count(*) from sale where saleid = 1001"), "1");
}

TEST_P(MarvexAppDB, ADryRunChangesNoTableAndNoFileButCountsTheVariables)
{
    const QString out = HomePath(QStringLiteral("dry.txt"));
    Chr("app", QStringLiteral("app2"));
    Chr("form", QStringLiteral("sale"));
    Chr("path", out);
    Chr("line", QStringLiteral("text"));
    // The source file really exists, so a missing source cannot be the reason that copyfile writes
    // nothing.
    Chr("src", WriteHomeFile(QStringLiteral("src.txt"), "x"));
    e->RegisterVar(QStringLiteral("rec"), u'n', QStringLiteral("1001"));
    e->DryRun = true;
    struct Case {
        const char* expr;
        const char* value;
        const char* vars;
    } cases[] = {
        {"savedatatoappdb(app, form, rec)", "", "app,form,rec"},
        {"deletedatafromappdb(app, form, rec)", "", "app,form,rec"},
        {"sqlregvar({select saleid from sale})", "0", ""},
        {"writetofile(path, line)", "", "path,line"},
        {"copyfile(src, path)", "", "src,path"},
        // The platform's own reading functions still answer.
        {"pad(line, 6, {*})", "text**", "line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        // Emptied so that a case is compared with the names it collected itself.
        e->Varsused.Clear();
        EXPECT_TRUE(e->Evaluate(QString::fromLatin1(c.expr))) << e->ErrorMsg.toStdString();
        // The pad case shows that a dry run still computes: text is filled up to six characters
        // with two stars. The calls that would write return an empty value, and sqlregvar returns
        // 0.
        EXPECT_EQ(e->Value, QString::fromLatin1(c.value));
        EXPECT_EQ(e->Varsused.CommaText(), QString::fromLatin1(c.vars));
    }
    EXPECT_EQ(Rows("select custname from sale where saleid = 1001"), "Old");
    EXPECT_EQ(Rows("select item from saledet where saledetid = 9"), "gone");
    EXPECT_FALSE(QFile::exists(out));

    // Off again: the call reaches the other application.
    e->DryRun = false;
    // The same expression that left row 1001 alone above now deletes it, so the dry run was what
    // held it back.
    Eval("deletedatafromappdb(app, form, rec)");
    EXPECT_EQ(Rows("select count(*) from sale where saleid = 1001"), "0");
}

INSTANTIATE_TEST_SUITE_P(Servers, MarvexAppDB, ::testing::Values("PG", "MY"));

} // namespace
