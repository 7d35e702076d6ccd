// The workflow at run time on both test servers, each against the statements of one of its own
// runs replayed by the server's client in the same run (psql -f, mariadb < file):
// - 1,000 UpdatePrimaryTable steps of new records on the two-level workflow (the columns, the
//   history rows and the first level's tasks of each record), one transaction;
// - 1,000 EnableToolbar calls of an approver holding a pending task of each record.
// The statements are the ones the server logged for the session (PostgreSQL: log_statement of
// the session, read from QV_TEST_PG_LOG; MariaDB: the general log as a table).

#include "BenchRatio.h"
#include "BenchServers.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkFlowRuntime.h"
#include "uWorkflow.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRecords = 1000;

QString DataFile(const QString& name)
{
    QFile f(QStringLiteral(QV_WORKFLOW_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

QList<QStringList> DataRows(const QString& name)
{
    QList<QStringList> rows;
    for (const QString& line : DataFile(name).split(u'\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            rows << line.split(u'|');
    return rows;
}

QString Lit(const QString& s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString Nul(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("null") : Lit(s);
}

QString Day(int offset)
{
    return u'\'' + QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00'");
}

// Where a literal stands in a logged statement for its parameter $n.
QString WithParameters(QString sql, const QString& detail)
{
    static const QRegularExpression item(QStringLiteral("\\$(\\d+) = (NULL|'(?:[^']|'')*')"));
    std::vector<std::pair<int, QString>> values;
    for (auto m = item.globalMatch(detail); m.hasNext();) {
        const auto one = m.next();
        values.emplace_back(one.captured(1).toInt(), one.captured(2));
    }
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, v] : values)
        sql.replace(QStringLiteral("$") + QString::number(n), v);
    return sql;
}

// The statements PostgreSQL logged for backend pid from byte offset of its log on, in order.
QStringList PgLoggedStatements(qint64 offset, const QString& pid)
{
    QFile f(qEnvironmentVariable("QV_TEST_PG_LOG"));
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        throw std::runtime_error("cannot read the server log (QV_TEST_PG_LOG)");
    static const QRegularExpression head(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+ \\w+ \\[(\\d+)\\] (\\w+):  (.*)$"));
    struct Entry {
        QString Pid, Level, Text;
    };
    std::vector<Entry> entries;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const auto m = head.match(line);
        if (m.hasMatch())
            entries.push_back({m.captured(1), m.captured(2), m.captured(3)});
        else if (!entries.empty())
            entries.back().Text += u'\n' + line;
    }
    QStringList out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.Pid != pid || e.Level != QLatin1String("LOG"))
            continue;
        QString sql;
        if (e.Text.startsWith(QLatin1String("statement: "))) {
            sql = e.Text.mid(11);
        } else if (e.Text.startsWith(QLatin1String("execute "))) {
            sql = e.Text.mid(e.Text.indexOf(QLatin1String(": ")) + 2);
            if (i + 1 < entries.size() && entries[i + 1].Pid == pid && entries[i + 1].Level == QLatin1String("DETAIL"))
                sql = WithParameters(sql, entries[i + 1].Text);
        } else {
            continue;
        }
        // The run's own transaction and the logging switch are the script's frame, not its body.
        const QString l = sql.trimmed().toLower();
        if (l == QLatin1String("begin") || l == QLatin1String("commit") || l.startsWith(QLatin1String("set log_statement")))
            continue;
        out << sql;
    }
    return out;
}

struct TBench {
    qvbench::Server Server;
    bool Pg = false, Ready = false;
    QString Conn, Db, Sales, Error;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    std::unique_ptr<TMarvexEVAL> Parser;
    QString SaveScript, ToolbarScript;
    int SaveStatements = 0, ToolbarStatements = 0;

    void Exec(const QString& sql) { qvbench::Exec(Conn, sql); }
    QString Num() const { return Pg ? QStringLiteral("numeric") : QStringLiteral("decimal"); }

    std::unique_ptr<TWorkflowRuntime> Runtime(const QString& user, const QString& groups)
    {
        Session->gf->username = user;
        Session->gf->usergroup = groups;
        auto r = std::make_unique<TWorkflowRuntime>(Provider.get());
        r->Parser = Parser.get();
        r->SetTransid(QStringLiteral("po"));
        r->Schema = Sales + u'.';
        r->FUsername = user;
        r->FUsergroup = groups;
        return r;
    }

    // The records as new ones again: no workflow columns set, no history, no tasks.
    void Reset()
    {
        Exec("delete from qvtasks");
        Exec("delete from " + Sales + ".poworkflow");
        Exec("update " + Sales + ".po set wkid = '', app_level = 0, app_desc = 0, app_slevel = 0, wfroles = null");
    }

    void SessionExec(const QString& sql)
    {
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetSqlText(sql);
        x->execsql();
    }
    QString SessionScalar(const QString& sql)
    {
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetSqlText(sql);
        x->open();
        const QString v = x->fieldbyname(QStringLiteral("v"))->AsString();
        x->close();
        return v;
    }

    void SaveAll()
    {
        auto r = Runtime(QStringLiteral("clerk"), QStringLiteral("clerk"));
        const QString cn = Session->Connection->ConnectionName;
        Session->StartTransaction(cn);
        for (int id = 1; id <= kRecords; ++id)
            r->UpdatePrimaryTable(QStringLiteral("po"), QStringLiteral("po"), QString::number(id));
        Session->Commit(cn);
    }

    void ToolbarAll()
    {
        auto r = Runtime(QStringLiteral("m1"), QStringLiteral("mgr,clerk"));
        for (int id = 1; id <= kRecords; ++id)
            r->EnableToolbar(QStringLiteral("po"), QString::number(id), QStringLiteral("po"));
    }

    // The statements the server logged for this session while work ran, as a script file.
    QString Logged(const QString& name, const std::function<void()>& work, int& count)
    {
        QStringList statements;
        if (Pg) {
            const QString pid = SessionScalar(QStringLiteral("select pg_backend_pid() as v"));
            SessionExec(QStringLiteral("set log_statement = 'all'"));
            const qint64 offset = QFileInfo(qEnvironmentVariable("QV_TEST_PG_LOG")).size();
            work();
            SessionExec(QStringLiteral("set log_statement = 'none'"));
            statements = PgLoggedStatements(offset, pid);
        } else {
            const QString id = SessionScalar(QStringLiteral("select connection_id() as v"));
            Exec(QStringLiteral("truncate table mysql.general_log"));
            Exec(QStringLiteral("set global log_output = 'TABLE'"));
            Exec(QStringLiteral("set global general_log = 'ON'"));
            work();
            Exec(QStringLiteral("set global general_log = 'OFF'"));
            QSqlQuery q(QSqlDatabase::database(Conn));
            q.exec(QStringLiteral("select command_type, convert(argument using utf8mb4) from mysql.general_log "
                                  "where thread_id = ") + id);
            while (q.next()) {
                const QString kind = q.value(0).toString(), sql = q.value(1).toString();
                if (kind != QLatin1String("Query") && kind != QLatin1String("Execute"))
                    continue;
                const QString l = sql.trimmed().toLower();
                if (l == QLatin1String("begin") || l == QLatin1String("commit")
                    || l.startsWith(QLatin1String("start transaction")) || l.startsWith(QLatin1String("set autocommit")))
                    continue;
                statements << sql;
            }
        }
        if (statements.size() < 50)
            throw std::runtime_error("the server logged too few statements of the run");
        count = int(statements.size());
        const QString file = Dir->path() + u'/' + name + (Pg ? QStringLiteral("_pg.sql") : QStringLiteral("_my.sql"));
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(Pg ? "begin;\n" : "start transaction;\n");
        for (const QString& s : statements)
            f.write((s + (s.trimmed().endsWith(u';') ? QStringLiteral("\n") : QStringLiteral(";\n"))).toUtf8());
        f.write("commit;\n");
        return file;
    }

    void Replay(const QString& file) { qvbench::RunClientScript(Server, Db, file); }

    void Prepare()
    {
        Db = QStringLiteral("qvbenchwfrt");
        Conn = Pg ? QStringLiteral("benchwfrt_pg") : QStringLiteral("benchwfrt_my");
        qvbench::OpenFreshDatabase(Server, Conn, Db);
        const QString n = Num(), ts = Pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
        const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
                              "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25)";
        Exec("create table tstructs (name varchar(15), caption varchar(50), props " + QString(Pg ? "bytea" : "longblob")
             + ", blobno " + n + "(3), " + audit + ", workflow varchar(1), primary key (name, blobno))");
        Exec("create table qvworkflow (name varchar(10), caption varchar(25), rname varchar(15), props text, blobno " + n
             + "(3), wno " + n + "(4), appemail varchar(1), mailcontent text, chkms varchar(1), url varchar(200), "
               "mailsub varchar(200), attach varchar(75), auth varchar(1), primary key (name))");
        Exec("create table qvattachworkflow (wkid varchar(15), transid varchar(5), wf_condition text, condtext text, blobno "
             + n + "(3), updatedon varchar(25), readonly varchar(1), updusername varchar(25), wf_edit varchar(1), "
                   "wf_cancel varchar(1), subtype varchar(50), wf_reapproval varchar(1), primary key (wkid,transid))");
        Exec("create table qvusers (username varchar(30), email varchar(50), reportingto varchar(30), actflag varchar(1), "
             "region varchar(20), roletype varchar(20), fullname varchar(50), primary key (username))");
        Exec("create table qvusergroups (groupname varchar(30), active varchar(1))");
        Exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30), startdate " + ts + ", enddate "
             + ts + ")");
        Exec("create table qvtasks (fromwhom varchar(30), towhom varchar(30), sname varchar(10), recordid " + n
             + "(16), status " + n + "(2), upddatetime varchar(30), message text, dueby " + ts
             + ", reportingto varchar(30), dueact " + n + "(1), app_level " + n + "(3))");
        Exec("create table qvdelegateusers (fromuser varchar(30), touser varchar(30), fromdate " + ts + ", todate " + ts
             + ")");
        Exec("create table qvworkflowmail (sname varchar(5), recordid " + n + "(16), updusername varchar(50), app_datetime "
             + ts + ", app_level " + n + "(3), status " + n + "(2), errmsg varchar(1000))");
        Exec("create table qvtempuserfields (fldname varchar(50))");
        Exec("create table qvdelegatedtasks (fromuser varchar(30), sname varchar(10), recordid " + n
             + "(16), delegated varchar(1), del_user varchar(30), finalapprove varchar(1), uroles varchar(250))");
        for (const QStringList& u : DataRows(QStringLiteral("users.txt")))
            Exec("insert into qvusers values (" + Lit(u[0]) + "," + Lit(u[1]) + "," + Nul(u[2]) + "," + Nul(u[3]) + ","
                 + Lit(u[4]) + "," + Nul(u[5]) + "," + Lit(u[0].toUpper() + " Name") + ")");
        for (const QStringList& r : DataRows(QStringLiteral("roles.txt")))
            Exec("insert into qvuserlevelgroups values (" + Lit(r[0]) + "," + Lit(r[1]) + ","
                 + (r[2].isEmpty() ? QStringLiteral("null") : Day(r[2].toInt())) + ","
                 + (r[3].isEmpty() ? QStringLiteral("null") : Day(r[3].toInt())) + ")");
        for (const QStringList& d : DataRows(QStringLiteral("delegations.txt")))
            Exec("insert into qvdelegateusers values (" + Lit(d[0]) + "," + Lit(d[1]) + "," + Day(d[2].toInt()) + ","
                 + (d[3].isEmpty() ? QStringLiteral("null") : Day(d[3].toInt())) + ")");
        for (const char* g : {"clerk", "mgr", "fin", "audit"})
            Exec(QStringLiteral("insert into qvusergroups values ('%1','T')").arg(QLatin1String(g)));
        Sales = Pg ? QStringLiteral("sales") : Db + QStringLiteral("_sales");
        if (Pg) {
            Exec("create schema " + Sales);
        } else {
            Exec("drop database if exists " + Sales);
            Exec("create database " + Sales);
        }
        Exec("create table " + Sales + ".po (poid " + n + "(16), docno varchar(20), region varchar(20))");
        qvbench::CreateConnectionNumbers(Conn, Pg);

        Dir = std::make_unique<QTemporaryDir>();
        qvbench::UseProgramFolder(Dir->path());
        qvbench::WriteSignIn(Dir->path(), Server, Db, Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), QString());
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = Dir->path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        TGeneralFunctions& gf = *Session->gf;
        gf.lowercase_tablenames = !Pg;
        gf.AppVars = std::make_unique<TStringList>();
        gf.connectionname = Session->Connection->ConnectionName;
        gf.StartPath = Dir->path() + u'/';
        gf.AppName = QStringLiteral("app");
        QDir().mkpath(gf.StartPath + QStringLiteral("Structures/app"));
        Provider = std::make_unique<TQvProvider>(Session.get());
        const QString xml = "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales
                            + "</a24></po><dc1 cat=\"dc\"><a3>1</a3><a5>po</a5></dc1><docno cat=\"field\"><a1>docno</a1>"
                              "<a3>Character</a3><a4>20</a4><a5>0</a5></docno></po>";
        Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("po"), QStringLiteral("Purchase Order"),
                               LoadXMLData(xml), false);
        TWorkflow w(Provider.get());
        w.SaveWorkflow(QStringLiteral("WK1"), QStringLiteral("PO approval"),
                       LoadXMLData(DataFile(QStringLiteral("props_two_level.xml"))), QString(), QString(), QString(), false,
                       QString(), true, QString(), QString());
        w.SaveAttach(QStringLiteral("WK1"), QStringLiteral("po"), QString(), QString(), QStringLiteral("t"),
                     QStringLiteral("T"), QStringLiteral("y"));
        w.createWorkTables(Sales + u'.', QStringLiteral("poWorkflow"), QStringLiteral("po"));
        Exec("alter table " + Sales + ".po add app_slevel " + n + "(3)");
        Exec("alter table " + Sales + ".po add wfroles varchar(250)");
        for (int start = 1; start <= kRecords; start += 500) {
            QString rows;
            for (int id = start; id < start + 500 && id <= kRecords; ++id)
                rows += (rows.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("(%1, 'P%1', 'north', '', 0, 0, 0)").arg(id);
            Exec("insert into " + Sales + ".po (poid, docno, region, wkid, app_level, app_desc, app_slevel) values " + rows);
        }
        Parser = std::make_unique<TMarvexEVAL>(Provider.get());

        // One logged run of each, its statements as the reference's script; the saves are then
        // undone for the replay and the timed runs.
        SaveScript = Logged(QStringLiteral("save"), [this] { SaveAll(); }, SaveStatements);
        ToolbarScript = Logged(QStringLiteral("toolbar"), [this] { ToolbarAll(); }, ToolbarStatements);
        Ready = true;
    }
};

std::map<bool, TBench> gBench;

TBench& Bench(bool pg)
{
    TBench& b = gBench[pg];
    if (b.Ready || !b.Error.isEmpty() || b.Server.Found)
        return b;
    b.Pg = pg;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found) {
        b.Error = QStringLiteral("server not available");
        return b;
    }
    if (pg && qEnvironmentVariableIsEmpty("QV_TEST_PG_LOG")) {
        b.Error = QStringLiteral("the PostgreSQL log is not known (QV_TEST_PG_LOG)");
        return b;
    }
    try {
        b.Prepare();
    } catch (const std::exception& e) {
        b.Error = QString::fromUtf8(e.what());
    }
    return b;
}

void BM_UpdatePrimaryTable(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        state.ResumeTiming();
        b.SaveAll();
    }
}

void BM_UpdatePrimaryTable_Replay(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        state.ResumeTiming();
        b.Replay(b.SaveScript);
    }
}

void BM_EnableToolbar(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    // Outside the timed loop: the records with their pending tasks, as one run of saves leaves them.
    b.Reset();
    b.SaveAll();
    for (auto _ : state)
        b.ToolbarAll();
}

void BM_EnableToolbar_Replay(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state)
        b.Replay(b.ToolbarScript);
}

} // namespace

BENCHMARK_CAPTURE(BM_UpdatePrimaryTable, PG, true)->Name("BM_UpdatePrimaryTable_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable_Replay, PG, true)->Name("BM_UpdatePrimaryTable_Replay_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar, PG, true)->Name("BM_EnableToolbar_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar_Replay, PG, true)->Name("BM_EnableToolbar_Replay_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable, MY, false)->Name("BM_UpdatePrimaryTable_MY")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable_Replay, MY, false)->Name("BM_UpdatePrimaryTable_Replay_MY")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar, MY, false)->Name("BM_EnableToolbar_MY")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar_Replay, MY, false)->Name("BM_EnableToolbar_Replay_MY")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qvbench::ReportMissingServers("bench_workflow_runtime");
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"1,000 UpdatePrimaryTable of new records / their statements by psql -f (PostgreSQL, at most 2)",
          "BM_UpdatePrimaryTable_PG", "BM_UpdatePrimaryTable_Replay_PG"},
         {"1,000 EnableToolbar of an approver / their statements by psql -f (PostgreSQL, at most 1.5)",
          "BM_EnableToolbar_PG", "BM_EnableToolbar_Replay_PG"},
         {"1,000 UpdatePrimaryTable of new records / their statements by mariadb < file (MariaDB, at most 2)",
          "BM_UpdatePrimaryTable_MY", "BM_UpdatePrimaryTable_Replay_MY"},
         {"1,000 EnableToolbar of an approver / their statements by mariadb < file (MariaDB, at most 1.5)",
          "BM_EnableToolbar_MY", "BM_EnableToolbar_Replay_MY"}});
    for (auto& [pg, b] : gBench) {
        if (b.Ready)
            std::printf("%s: %d statements in the saves' script, %d in the toolbar's\n", pg ? "PG" : "MY",
                        b.SaveStatements, b.ToolbarStatements);
        b.Parser.reset();
        b.Provider.reset();
        b.Session.reset();
        if (b.Server.Found && !b.Conn.isEmpty()) {
            if (!b.Pg)
                qvbench::Exec(b.Conn, "drop database if exists " + b.Sales);
            qvbench::DropFreshDatabase(b.Server, b.Conn, b.Db);
        }
    }
    return rc;
}
