// The upgrade driver over a session that reaches no server: the catalogue walk from a stored
// version to the dispatched step names, the dispatcher's name rules, the step frame's key and
// report forms, and the shipped material an upgrade needs.

#include "OfflineSessionTest.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace {

class UpdateMgr : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        gf = Session->gf;
        gf->StartPath = Home() + u'/';
        gf->fileverno = "7.4.3.0";
        gf->exeverno = "11.0.0.0";
        gf->appverno = "10.2.0.0";
        gf->DoDebug->Msg = [this](const QString& s) { Traces << s; };
        Session->LoginUser = "app";
        Conn.ProjectName = "app";
    }

    std::unique_ptr<TupdateMgr> NewManager()
    {
        auto m = std::make_unique<TupdateMgr>(Store.get());
        m->pb = [this] { ++Steps; };
        m->pbtm = [this](const QString& s) { Status << s; };
        // Built steps send their statements nowhere: nothing here reaches a server.
        m->StatementSink = [](const QString&) {};
        return m;
    }

    // The names of the steps a run from the stored version dispatched, and the manager's
    // updateavailable. The definition rewrite is replaced: this session reaches no server.
    QStringList Dispatched(const QString& stored, bool* available = nullptr)
    {
        gf->appverno = stored;
        auto m = NewManager();
        if (available)
            *available = m->updateavailable;
        QStringList ran;
        m->SetStep("upgradetstruct", [] {});
        m->StepHook = [&ran](const QString& step, bool starting) {
            if (starting)
                ran << step;
        };
        m->execUpdate();
        return ran;
    }

    TGeneralFunctions* gf = nullptr;
    QStringList Traces, Status;
    int Steps = 0;
};

const QStringList kLast9 = {"createandalterservicetables", "createqvexportandscripttables", "createqvimporttables",
                            "addqvimportdefaultscripts",   "updateiviewtables",             "updateqvusersforrepostgenmap",
                            "addquverajobstables",         "alterquverajobstables",         "adddefinitionindexes"};

} // namespace

TEST_F(UpdateMgr, TheCatalogueHoldsItsRowsInVersionOrderAndEveryNameReachesAStep)
{
    TUpdateMgrVerDetails vd(Store.get());
    vd.addRecord();
    ASSERT_EQ(vd.tv.size(), 172u);
    QSet<QString> versions;
    double previous = 0;
    const QStringList names = TupdateMgr::StepNames();
    EXPECT_EQ(names.size(), 150);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 150) << "no name twice";
    for (const auto& row : vd.tv) {
        versions << row->verno;
        const double n = gf->GetNumericVerNo(row->verno);
        EXPECT_GE(n, previous) << row->verno.toStdString();
        previous = n;
        EXPECT_TRUE(row->sql.isEmpty());
        const bool exact = row->progname == "UpdatePorderOneTime" || row->progname == "updateimgtable";
        EXPECT_TRUE(names.contains(exact ? row->progname : row->progname.toLower())) << row->progname.toStdString();
    }
    EXPECT_EQ(versions.size(), 80);
    EXPECT_EQ(vd.tv.front()->verno, "3.2");
    EXPECT_EQ(vd.tv.back()->progname, "adddefinitionindexes");
    int rewrites = 0;
    for (const auto& row : vd.tv)
        rewrites += row->progname == "upgradetstruct";
    EXPECT_EQ(rewrites, 18);

    TStringList patches, folders;
    TUpdateMgrVerDetails::addpatchrecord(patches);
    TUpdateMgrVerDetails::addImpStructRecord(folders);
    EXPECT_EQ(patches.CommaText(), "10.1,10.2,10.3");
    EXPECT_EQ(folders.CommaText(), "10.3,10.4,10.5,10.8,11.0");
}

TEST_F(UpdateMgr, TheStoredVersionDecidesWhichStepsRun)
{
    struct Case {
        const char* stored;
        bool available;
        int count;
        QStringList first;
    };
    const Case cases[] = {
        {"11.0.0.0", false, 0, {}},
        {"12.1.0.0", false, 0, {}},
        {"8.2.100.0", false, 0, {}},
        {"10.9.0.0", true, 9, kLast9},
        {"9.3.0.0", true, 64, {"createqvtranscontroltable", "createqvp_versions", "alterqvlanguage"}},
        // Below 8.0 the storage conversion runs first, then every row from the floor on.
        {"7.2", true, 163, {"convertstructstorage", "UpdatePorderOneTime", "updateimgtable", "update7444"}},
        {"8.0.0.0", true, 109, {"convertstructstorage", "updateqvattachworkflow", "createqvmessagetable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Traces.clear();
        Steps = 0;
        bool available = false;
        const QStringList ran = Dispatched(c.stored, &available);
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(ran.size(), c.count) << ran.join(',').toStdString();
        EXPECT_EQ(ran.mid(0, c.first.size()), c.first);
        if (c.count > 0) {
            EXPECT_EQ(ran.mid(ran.size() - 2), QStringList({"alterquverajobstables", "adddefinitionindexes"}));
        } else {
            EXPECT_EQ(Steps, 1);
        }
        const QStringList versionLines = {"Quvera  Version No = 7.4.3.0",
                                          QStringLiteral("Project Version No     = ") + c.stored};
        EXPECT_EQ(Traces.mid(0, 4),
                  QStringList({"<< Intializing Updation Script to Update >>",
                               "<< Intializing Updation Script to Update >>"})
                      + versionLines);
        EXPECT_TRUE(Traces.indexOf(versionLines[0], 4) > 0) << "execUpdate writes them again";
    }
}

TEST_F(UpdateMgr, RowsOfTheStoredVersionRunAgainAndReportTheirStoredNames)
{
    Dispatched("10.9.0.0");
    EXPECT_EQ(Status.first(), "Executing createandalterservicetables");
    EXPECT_EQ(Traces.count(">> Updating version 10.9.0.0"), 6);
    EXPECT_EQ(Traces.count(">> Updating version 11.0.0.0"), 3);
    EXPECT_EQ(Steps, 1 + 9);

    Status.clear();
    Dispatched("8.9.0.0");
    EXPECT_TRUE(Status.contains("Executing CreateSequence"));
    EXPECT_TRUE(Status.contains("Executing AlterStructTables"));
}

TEST_F(UpdateMgr, AStoredTextThatIsNoVersionIsRefusedBeforeAnythingRuns)
{
    gf->appverno = "abc";
    try {
        auto m = NewManager();
        ADD_FAILURE() << "accepted";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Invalid version number \"abc\"");
    }
}

TEST_F(UpdateMgr, TheDispatcherComparesLowerCasedNamesExceptTwoAndAbsorbsAFailingStep)
{
    gf->appverno = "10.9.0.0";
    auto m = NewManager();
    m->vd->tv.clear();
    for (const char* name : {"CreateSequence", "updateporderonetime", "UpdatePorderOneTime", "UpdateImgTable",
                             "updateimgtable", "nosuchstep", "createqvpdraft", "AddQvImportDefaultScripts"})
        m->vd->AddRec("11.0.0.0", name, "");
    QStringList ran;
    m->SetStep("createsequence", [&] {
        ran << "createsequence";
        throw EQvError("relation \"qvsequence\" already exists");
    });
    m->StepHook = [&](const QString& step, bool starting) { ran << (starting ? "+" : "-") + step; };
    m->execUpdate();
    EXPECT_EQ(ran, QStringList({"+createsequence", "createsequence", "+UpdatePorderOneTime", "-UpdatePorderOneTime",
                                "+updateimgtable", "-updateimgtable", "+createqvpdraft", "-createqvpdraft",
                                "+addqvimportdefaultscripts", "-addqvimportdefaultscripts"}));
    // A step without a routine of its own records its name; a built one does not.
    for (const QString& name : m->UnbuiltSteps)
        EXPECT_TRUE(ran.contains("+" + name)) << name.toStdString();
    EXPECT_FALSE(m->UnbuiltSteps.contains("createqvpdraft"));
    EXPECT_THROW(m->SetStep("nosuchstep", [] {}), EQvError);
}

TEST_F(UpdateMgr, AFatalFailureEndsTheRunThroughEveryGuard)
{
    struct Case {
        const char* label;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"fatal", [] { throw EUpgradeFatal("stopped by the hook"); }},
        {"lost connection", [] { throw EQvError("server closed the connection unexpectedly"); }},
        {"aborted", [] { throw EQvError("current transaction is aborted, commands ignored until end of block"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gf->appverno = "10.8.0.0";
        auto m = NewManager();
        QStringList started;
        m->StepHook = [&](const QString& step, bool starting) {
            if (starting)
                started << step;
            if (starting && step == "updateiviewtables")
                c.raise();
        };
        EXPECT_THROW(m->execUpdate(), EQvError);
        EXPECT_EQ(started.last(), "updateiviewtables") << "nothing ran after the failure";
    }
}

TEST_F(UpdateMgr, TheStepFrameChoosesByKeyAndReportsInFourForms)
{
    auto m = NewManager();
    const TupdateMgr::TKeyedStatements statements = {
        {"oracle", {"create table a (x varchar2(10))"}},
        {"mysql", {"create table a (x varchar(10))"}},
        {"postgre", {"create table a (x varchar(10))", "bad statement"}},
    };
    EXPECT_EQ(m->DbKey(), "postgre");
    EXPECT_EQ(m->StatementsFor(statements).size(), 2);
    Conn.DbType = "MS SQL";
    EXPECT_EQ(m->DbKey(), "ms sql");
    EXPECT_TRUE(m->StatementsFor(statements).isEmpty());
    EXPECT_EQ(m->StatementsFor(statements, "oracle").first(), "create table a (x varchar2(10))");
    gf->RemoteLogin = true;
    gf->remotedbType = "MariaDB";
    EXPECT_EQ(m->DbKey(), "mariadb") << "a remote key stays as text";
    EXPECT_EQ(m->StatementsFor(statements, "mysql").first(), "create table a (x varchar(10))");
    gf->RemoteLogin = false;
    Conn.DbType = "postgre";

    QStringList sent;
    m->StatementSink = [&](const QString& sql) {
        sent << sql;
        if (sql == "bad statement")
            throw EQvError("syntax error");
    };
    struct Case {
        TupdateMgr::TReport form;
        QStringList lines;
    };
    const Case cases[] = {
        {TupdateMgr::TReport::Full,
         {"Firing SQL create table a (x varchar(10)) <OK>", "Firing SQL bad statement <error> syntax error"}},
        {TupdateMgr::TReport::Failure, {"Firing SQL bad statement <error> syntax error"}},
        {TupdateMgr::TReport::Message, {"syntax error"}},
        {TupdateMgr::TReport::MessageAndSql, {"syntax error", "sql:bad statement"}},
    };
    for (const Case& c : cases) {
        Traces.clear();
        sent.clear();
        m->RunStatements(m->StatementsFor(statements), c.form);
        EXPECT_EQ(Traces, c.lines);
        EXPECT_EQ(sent.size(), 2) << "the next statement runs after a failure";
    }
    m->SinkTableFound = [](const QString& t) { return t == "qvprops"; };
    EXPECT_TRUE(m->TableFound("qvprops"));
    EXPECT_FALSE(m->TableFound("qvdrafts"));
    EXPECT_FALSE(m->FieldFound("x", "qvprops")) << "unanswered probes find nothing";
}

TEST_F(UpdateMgr, CheckforPatchesListsTheDueMaterialPerKeyAndVersion)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    struct Key {
        const char* type;
        const char* folder;
    };
    const Key keys[] = {
        {"oracle", "Oracle"}, {"ms sql", "MS SQL"}, {"mysql", "MySQL"}, {"mariadb", "MySQL"}, {"postgre", "Postgre"}};
    struct Version {
        const char* stored;
        QStringList folders, scripts;
    };
    const Version versions[] = {
        {"10.2.0.0", {"10.3", "10.4", "10.5", "10.8", "11.0"}, {"10.3"}},
        {"10.3.0.0", {"10.4", "10.5", "10.8", "11.0"}, {}},
        {"10.0.0.0", {"10.3", "10.4", "10.5", "10.8", "11.0"}, {"10.1", "10.2", "10.3"}},
    };
    for (const Key& k : keys) {
        for (const Version& v : versions) {
            SCOPED_TRACE(std::string(k.type) + " " + v.stored);
            QDir(Home() + "/QvpDefStructs").removeRecursively();
            Conn.DbType = k.type;
            gf->appverno = v.stored;
            const QString base = Home() + "/QvpDefStructs/" + k.folder + "/";
            const QString scripts = base + "Patches/ScriptsForUpgrade/";
            QStringList missing;
            for (const QString& f : v.folders)
                missing << QString(k.type) + "_ImpStruct_" + f + "/";
            for (const QString& s : v.scripts)
                missing << QString(k.type) + "_UpgradeScripts_" + s + ".sql";

            // Nothing there but the shipped Patches folder: every item is named in one message,
            // and the scripts folder is made.
            QDir().mkpath(base + "Patches");
            rec.Clear();
            auto m = NewManager();
            EXPECT_FALSE(m->CheckforPatches());
            ASSERT_EQ(rec.Count(), 1);
            EXPECT_EQ(rec.Messages()[0].text, "Following files are missing under " + scripts + "\r\r"
                                                  + missing.join('\r') + "\r\rPlease place the files to continue the process.");
            EXPECT_TRUE(QDir(scripts).exists());

            // All there: the lists hold them in version order, the tags count from 0.
            for (const QString& f : v.folders)
                QDir().mkpath(base + k.type + "_ImpStruct_" + f);
            for (const QString& s : v.scripts)
                WriteHomeFile(QString("QvpDefStructs/") + k.folder + "/Patches/ScriptsForUpgrade/" + k.type
                                  + "_UpgradeScripts_" + s + ".sql",
                              "<<\nselect 1\n>>\n");
            rec.Clear();
            auto n = NewManager();
            EXPECT_TRUE(n->CheckforPatches());
            EXPECT_EQ(rec.Count(), 0);
            QStringList imported, patched;
            n->ImportVerDefStructures = [&](const QString& p) { imported << p; };
            n->RunPatches = [&](const QString& p, const QString& tag) { patched << tag + "=" + p; };
            n->ExecuteStructImport();
            n->ExecutePatchFilesList();
            QStringList wantFolders, wantScripts;
            for (const QString& f : v.folders)
                wantFolders << base + k.type + "_ImpStruct_" + f + "/";
            for (int i = 0; i < v.scripts.size(); ++i)
                wantScripts << QString("US_%1=").arg(i) + scripts + k.type + "_UpgradeScripts_" + v.scripts[i] + ".sql";
            EXPECT_EQ(imported, wantFolders);
            EXPECT_EQ(patched, wantScripts);
        }
    }

    // At the tool's version nothing is needed, shown or made.
    QDir(Home() + "/QvpDefStructs").removeRecursively();
    gf->appverno = "11.0.0.0";
    rec.Clear();
    auto m = NewManager();
    EXPECT_TRUE(m->CheckforPatches());
    EXPECT_EQ(rec.Count(), 0);
    EXPECT_EQ(m->ImpStructFolders.Count() + m->PatchFiles.Count(), 0);
    EXPECT_FALSE(QDir(Home() + "/QvpDefStructs").exists());
}

TEST_F(UpdateMgr, DeleteLocalStructsEmptiesTheCacheFolderOnly)
{
    auto m = NewManager();
    gf->AppName = "sales";
    EXPECT_NO_THROW(m->DeleteLocalStructs()) << "no folder";
    WriteHomeFile("Structures/sales/a.res", "x");
    WriteHomeFile("Structures/sales/.hidden", "x");
    WriteHomeFile("Structures/sales/sub/b.res", "x");
    WriteHomeFile("Structures/other/c.res", "x");
    m->DeleteLocalStructs();
    EXPECT_EQ(QDir(HomePath("Structures/sales")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"sub"}));
    EXPECT_TRUE(QFile::exists(HomePath("Structures/sales/sub/b.res")));
    EXPECT_TRUE(QFile::exists(HomePath("Structures/other/c.res")));
    gf->AppName = "";
    m->DeleteLocalStructs();
    EXPECT_TRUE(QFile::exists(HomePath("Structures/other/c.res"))) << "an empty name deletes nothing";
}

TEST_F(UpdateMgr, AFailedStorageConversionEndsTheRunAndAFailedRowIsNotTraced)
{
    // The conversion before the rows runs outside the dispatcher's guard: any failure ends it.
    gf->appverno = "7.2";
    auto m = NewManager();
    QStringList started;
    m->SetStep("convertstructstorage", [] { throw EQvError("storage table is locked"); });
    m->StepHook = [&](const QString& step, bool starting) {
        if (starting)
            started << step;
    };
    try {
        m->execUpdate();
        ADD_FAILURE() << "no failure";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "storage table is locked");
    }
    EXPECT_EQ(started, QStringList({"convertstructstorage"}));

    // The same failure in a catalogue row is swallowed without a word, and the next row runs.
    gf->appverno = "10.9.0.0";
    auto r = NewManager();
    r->SetStep("createqvexportandscripttables", [] { throw EQvError("storage table is locked"); });
    started.clear();
    r->StepHook = [&](const QString& step, bool starting) {
        if (starting)
            started << step;
    };
    Traces.clear();
    r->execUpdate();
    EXPECT_EQ(started, kLast9);
    for (const QString& line : Traces)
        EXPECT_FALSE(line.contains("storage table is locked")) << line.toStdString();
}

// The backup of the PDF formats is named from the display's date and time: whatever marks a
// locale writes between the fields, the name stays an identifier every server takes.
TEST(PdfBackupName, IsAnIdentifierUnderEveryDisplay)
{
    const TDateTime when = EncodeDate(2026, 12, 14) + EncodeTime(21, 53, 7, 0);
    const TFormatSettings before = FormatSettings();
    struct Case {
        QLocale locale;
        QString name;
    };
    const std::vector<Case> cases = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "pdfprops1412_215307"},
        {QLocale(QLocale::German, QLocale::Germany), "pdfprops1412_215307"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "pdfprops2026_215307"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "pdfprops1214_95307PM"},
    };
    for (const Case& c : cases) {
        FormatSettings() = TFormatSettings::FromLocale(c.locale);
        EXPECT_EQ(TupdateMgr::PdfBackupName(when), c.name) << c.locale.name().toStdString();
    }
    static const QRegularExpression identifier(QStringLiteral("^pdfprops[0-9A-Za-z]{1,4}_[0-9A-Za-z]+$"));
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        FormatSettings() = TFormatSettings::FromLocale(locale);
        const QString name = TupdateMgr::PdfBackupName(when);
        EXPECT_TRUE(identifier.match(name).hasMatch()) << locale.name().toStdString() << ": " << name.toStdString();
    }
    FormatSettings() = before;
}
