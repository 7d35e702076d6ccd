// The table steps' statements per database type key and probe answer, against the golden lists
// of tests/upgrade/golden (QV_UPDATE_GOLDEN=1 rewrites them): each step run through the
// dispatcher on a session that reaches no server, its statements and trace lines recorded.

#include "OfflineSessionTest.h"

#include "Errors.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Golden(const QString& name, const QString& actual)
{
    const QString path = QStringLiteral(QV_UPGRADE_TABLES_GOLDEN "/") + name;
    if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(actual.toUtf8());
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<golden file %1 is missing>").arg(path);
    return QString::fromUtf8(f.readAll());
}

// A session's type: the connection's stored DbType, and the remote type when signed in remotely.
struct TKeyCase {
    const char* label;
    const char* stored;
    const char* remote;
};
const TKeyCase kKeys[] = {{"oracle", "oracle", nullptr},
                          {"ms sql", "ms sql", nullptr},
                          {"mysql", "mysql", nullptr},
                          {"postgre", "postgre", nullptr},
                          {"remote mariadb", "mysql", "MariaDB"}};

// What the probes answer: nothing exists, the tables exist without the columns, everything exists.
struct TProbeCase {
    const char* label;
    bool tables;
    bool fields;
};
const TProbeCase kProbes[] = {{"nothing exists", false, false},
                              {"tables without columns", true, false},
                              {"everything exists", true, true}};

const char* const kSteps[] = {
    // structure definition tables
    "createstructtables", "updatestructtables", "alterqvpfldstable", "alterhistorytable", "alterstructtables", "createqvpcustomtypes",
    "createandaltertablesformassupdate",
    // logs, audit, sessions and sequences
    "createtableforpromotion", "alterquveralogtable", "createalterquveralogtable", "createalterqvaudittable",
    "createsequence", "alterquveralogtablefordbtime", "createimportdetailstables", "createqvtranscontroltable",
    "createtableforsqlperfomance",
    // data exchange and site packets
    "createtablesforqdxinoracle", "alterqvpexchangetable", "alteroutboundtable", "createtablesforqdxinmysql",
    "inouttoqdxinout", "altertableforsendrecvpkts",
    // user, task and workflow columns
    "alterattachworkflowtbl", "createdueactinqvtasks", "addcolfinalapproveindeltasks", "alterqvusers",
    "addleftfields",
    // reports, printing, publishing, language and drafts
    "createalterqvlanguagetable", "createqvfastreportstables", "alterqvfastlink", "createpublishpropstable",
    "createqvp_versions", "alterqvlanguage", "createqvprintingtable", "createtableforreportjobs", "createqvpdraft",
    // custom views conversion
    "alterqvcustomviewstable",
    // iview definition tables
    "addfieldsiniviewsubtotals", "addfieldsiniviewsql", "addfieldsiniviewparams", "addfieldsiniviewbuttons",
    "addfieldsiniviewmain", "createtableiviewhyperlink", "createtableiviewhypparamvalues", "addfieldsiniviewcolumns",
    // new tables of 9.6
    "addstructurefordigitalsignature", "alterqvpagestableforintelliview", "addtablesfordotnetchanges",
    "alterstructurefordigitalsignature",
    // columns of the exchange, audit, scheduler, publishing, user and workflow tables
    "alterqvpexchangetableforprefix", "addmacidinqvaudittable", "addfieldsinqvscheduler",
    "addfieldsinpublishpropstableforcloud", "addfieldsinpublishpropstable", "adddebugfldinqvuserstable",
    "addfieldsinqvworkflowtable", "addpublishdbversion", "addingfieldsinqvworkflowtable",
    // structure property columns and tables of 9.8
    "addfieldsfortstructprops", "createtstructtables", "updatestructtablesforquvera98", "addqvpclouddevsettingstable",
    // iview table columns and the iview rewrite
    "alteriviewrelatedtables", "updateiviewtables",
    // mail, import, print and API job tables
    "addquverajobstables", "alterquverajobstables", "adddefinitionindexes",
    // mobile and web logs, passwords and workflow keys
    "alterconstraintsinqvattachworkflowtable", "alterconnectionandlogtable", "addfieldsforworkflowmail",
    "addquveramobiletablechanges", "addqvpweblogstable", "addwsconfigtable", "createqvptstconfig",
    "alterqvusersforaes",
    // home page, search and menu tables
    "createnoderelatedtables", "createtablesforsearchmode", "addshortcutintoqvpages", "createappsearchtable",
    // server routines
    "addstructureforperfiviewchanges", "createmysqlsequence", "addqvimportdefaultscripts",
};

class UpdateMgrTableSteps : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        gf = Session->gf;
        gf->StartPath = Home() + u'/';
        gf->fileverno = "7.4.3.0";
        gf->exeverno = "11.0.0.0";
        gf->appverno = "10.0.0.0";
        Conn.ProjectName = "salesapp";
        Session->LoginUser = "salesapp";
        gf->DoDebug->Msg = [this](const QString& s) {
            if (Recording)
                Lines << QStringLiteral("trace: ") + s;
        };
    }

    // The lines of one step's run: its statements and its trace lines, in order.
    QStringList Run(const QString& step, const TKeyCase& k, const TProbeCase& p)
    {
        Conn.DbType = QLatin1String(k.stored);
        gf->RemoteLogin = k.remote != nullptr;
        gf->remotedbType = k.remote ? QLatin1String(k.remote) : QString();
        TupdateMgr m(Store.get());
        m.vd->tv.clear();
        m.vd->AddRec("11.0.0.0", step, "");
        m.StatementSink = [this](const QString& sql) { Lines << QStringLiteral("sql: ") + sql; };
        m.SinkTableFound = [&p](const QString&) { return p.tables; };
        m.SinkFieldFound = [&p](const QString&, const QString&) { return p.fields; };
        m.StepHook = [this](const QString&, bool starting) { Recording = starting; };
        Lines.clear();
        m.execUpdate();
        Recording = false;
        if (!m.UnbuiltSteps.isEmpty())
            Lines << QStringLiteral("unbuilt: ") + m.UnbuiltSteps.join(u',');
        return Lines;
    }

    TGeneralFunctions* gf = nullptr;
    QStringList Lines;
    bool Recording = false;
};

} // namespace

TEST_F(UpdateMgrTableSteps, EveryStepSendsItsGoldenStatementsPerKeyAndProbeAnswer)
{
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        QString text;
        for (const TKeyCase& k : kKeys)
            for (const TProbeCase& p : kProbes) {
                text += QStringLiteral("[%1, %2]\n").arg(QLatin1String(k.label), QLatin1String(p.label));
                const QStringList lines = Run(QLatin1String(step), k, p);
                for (const QString& l : lines)
                    text += l + u'\n';
            }
        EXPECT_EQ(text.toStdString(), Golden(QLatin1String(step) + QStringLiteral(".txt"), text).toStdString());
    }
}

TEST_F(UpdateMgrTableSteps, TheReSavesRunOnlyAfterTheStepThatMadeTheirTablesInTheSameRun)
{
    struct Case {
        QStringList steps;
        int resaves;
    };
    const Case cases[] = {
        {{"updatestructtables"}, 0},
        {{"createstructtables", "updatestructtables"}, 1},
        {{"updatestructtablesforquvera98"}, 0},
        {{"addfieldsfortstructprops", "updatestructtablesforquvera98"}, 1},
        // The column step sets its flag whatever its statements did, also where it names none.
        {{"addfieldsfortstructprops", "createtstructtables", "alterconstraintsinqvattachworkflowtable",
          "updatestructtablesforquvera98", "addqvpclouddevsettingstable"},
         1},
    };
    for (const TKeyCase& k : kKeys)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.steps.join(',').toStdString() + " " + k.label);
            Conn.DbType = QLatin1String(k.stored);
            gf->RemoteLogin = k.remote != nullptr;
            gf->remotedbType = k.remote ? QLatin1String(k.remote) : QString();
            TupdateMgr m(Store.get());
            m.vd->tv.clear();
            for (const QString& s : c.steps)
                m.vd->AddRec("11.0.0.0", s, "");
            QStringList sent;
            m.StatementSink = [&](const QString& sql) { sent << sql; };
            m.execUpdate();
            EXPECT_EQ(sent.count("<re-save every structure into the structure tables>"), c.resaves);
        }
}

TEST_F(UpdateMgrTableSteps, AServerMessageNamingATableLikeALinkOrConnectionIsNoLostConnection)
{
    struct Case {
        const char* message;
        bool fatal;
    };
    const Case cases[] = {
        {"ERROR:  column \"ordno\" of relation \"iviewhyplink\" already exists\n(42701)", false},
        {"Table 'qvmconnections' already exists", false},
        {"Duplicate column name `link`", false},
        {"server closed the connection unexpectedly", true},
        {"Lost connection to server at 'reading initial communication packet'", true},
        {"current transaction is aborted, commands ignored until end of block", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpgradeFailureIsFatal(*gf, EQvError(QLatin1String(c.message))), c.fatal) << c.message;
}
