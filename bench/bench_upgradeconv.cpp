// Two conversion steps of an upgrade against hand-written references in the same run:
// - the history conversion of 200,000 per-field rows over 2,000 records of a tracked structure
//   against a single pass over the same rows making the same writes (copy, drop, create, one
//   row and one changed-value text per record, drop of the copy);
// - the image clean-up over 50,000 picture references in 500 stored pages against the same
//   references counted in memory and written by one set-based update.
// Prints the ratios per server; the servers of scripts/test-servers must be running.

#include "BenchAppSession.h"
#include "BenchRatio.h"
#include "BenchServers.h"
#include "BenchTarget.h"

#include "Streams.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace {

using qvbench::Server;

// The labels in main spell out the products of these sizes, 2,000 x 100 history rows and 500 x 100
// picture references, so a changed size needs its label changed too.
constexpr int kRecords = 2000;
constexpr int kRowsPerRecord = 100;
constexpr int kPages = 500;
constexpr int kReferencesPerPage = 100;
constexpr int kPictures = 1000;

// Built on the first call, which main makes after the application object exists, and removed with
// its contents at program exit. The sign-in files and the log of each target share this one
// folder.
QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// One fresh database on one server with two ways into it: a bare Qt connection that sets up and
// reads tables, and an application session with its store, through which the measured steps run.
// The constructor throws when a page or picture can't be stored.
class Target {
public:
    explicit Target(const Server& s) : FServer(s)
    {
        // Set first, because the column types below and the session depend on it.
        Pg = s.Pg();
        // The process id keeps two runs at the same time from sharing a database. The connection
        // name carries the server kind instead, since Qt connection names are unique within a
        // process and the targets of both servers can be open together.
        FDb = QStringLiteral("qvbenchconv_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchconv_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        qvbench::CreateConnectionNumbers(FBare, Pg);
        const QString blob = Pg ? QStringLiteral("bytea") : QStringLiteral("blob");
        const QString text = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
        Exec(QStringLiteral("create table tstructs (name varchar(15), caption varchar(50), props %1, blobno numeric(3), "
                            "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy "
                            "varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
                            "updusername varchar(25), workflow varchar(1), primary key (name, blobno))")
                 .arg(blob));
        // The three tables share one layout, but only qvpages gets rows below, so the 50,000
        // references come from it alone.
        for (const char* t : {"qvpages", "iviews", "qvptree"})
            Exec(QStringLiteral("create table %1 (name varchar(15), caption varchar(50), props %2, blobno numeric(3), "
                                "updatedon varchar(25), img varchar(50), visible char(1), type char(1), parent "
                                "varchar(15), ordno numeric(3), levelno numeric(3), primary key (name, blobno))")
                     .arg(QLatin1String(t), text));
        Exec(QStringLiteral("create table images (name varchar(50), img %1, blobno numeric(3), updatedon varchar(50), "
                            "imgcount numeric(3), primary key (name, blobno))")
                 .arg(blob));
        // Opened only after the tables exist, on the same database as the bare connection.
        Session = qvbench::OpenAppSession(Home().path(), s, FDb, Pg);
        Session->gf->DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("bench.log"));
        Store = std::make_unique<TQvProvider>(Session.get());
        // Defines the structure hst with one field, custname, and track="t". Its name ties it to
        // the hsthistory table that OldHistory fills.
        Store->SetStructure(QStringLiteral("tstructs"), QStringLiteral("hst"), QStringLiteral("hst"),
                            LoadXMLData(QStringLiteral(
                                "<hst name=\"hst\" caption=\"hst\"><hst cat=\"tstruct\"><a1>hst</a1><a2>hst</a2>"
                                "<a6 track=\"t\" ausers=\"t\" aflds=\"t\"/></hst><dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2>"
                                "<a3>1</a3><a5>hsthdr</a5><a6>False</a6></dc1><custname cat=\"field\"><a1>custname</a1>"
                                "<a2>C</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6></custname></hst>")),
                            false);
        // The pages, each naming a hundred of the pictures.
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        // One transaction spans the pages and the pictures, so 1,700 inserts don't each pay for a
        // commit. An exception leaves before the commit and keeps none of them.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into qvpages (name, caption, props, blobno) values (?, ?, ?, 1)"));
        for (int p = 0; p < kPages; ++p) {
            QString xml = QStringLiteral("<root>");
            // Each page starts seven pictures after the one before and wraps at 1,000: page 3
            // names pic21 to pic120, page 150 starts at 1050 % 1000, which is pic50. The hundred
            // names within a page are distinct, while neighbouring pages share 93 of them, so the
            // counts have to be summed across pages.
            for (int r = 0; r < kReferencesPerPage; ++r)
                xml += QStringLiteral("<i%1 cat=\"img\" file=\"pic%2.png\"/>").arg(r).arg((p * 7 + r) % kPictures);
            xml += QStringLiteral("</root>");
            q.addBindValue(QStringLiteral("pg%1").arg(p));
            q.addBindValue(QStringLiteral("pg%1").arg(p));
            q.addBindValue(xml);
            if (!q.exec())
                throw std::runtime_error("cannot store a page");
        }
        q.prepare(QStringLiteral("insert into images (name, blobno) values (?, 1)"));
        // The last 200 pictures, pic1000 to pic1199, are named by no page and cover the case of a
        // count of zero.
        for (int i = 0; i < kPictures + 200; ++i) {
            q.addBindValue(QStringLiteral("pic%1.png").arg(i));
            if (!q.exec())
                throw std::runtime_error("cannot store a picture");
        }
        db.commit();
    }
    ~Target()
    {
        // The store works on a raw pointer to the session, so it goes first. The session has to be
        // closed before the drop, since PostgreSQL by default refuses to drop a database that
        // others are connected to.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }
    // Runs on the bare connection, outside the application session.
    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // The history table of the tracked structure in its per-field layout.
    void OldHistory()
    {
        // Both tables may be left from an earlier iteration: hsthistory in its converted layout,
        // and the copy if a conversion stopped halfway. Creating either again would fail without
        // these drops.
        Exec(QStringLiteral("drop table if exists hsthistory"));
        Exec(QStringLiteral("drop table if exists temp__hsthistory"));
        Exec(QStringLiteral("create table hsthistory (recordid numeric(15), username varchar(50), modifieddate "
                            "varchar(30), fieldname varchar(50), rowno numeric(5), delflag varchar(1), oldvalue "
                            "varchar(250), newvalue varchar(250), transdeleted varchar(1))"));
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        db.transaction();
        QSqlQuery q(db);
        // Multi-row inserts of a hundred rows: one record each.
        for (int r = 1; r <= kRecords; ++r) {
            QStringList values;
            // The remainders spread a record's rows over 3 users and 5 dates, giving 15 pairs with
            // 6 or 7 rows each. Row i = 7 becomes user u1, day 12, field custname, row number 7,
            // old value 7 and new value 7. Half of the rows name a field, other, that the
            // structure doesn't define.
            for (int i = 0; i < kRowsPerRecord; ++i)
                values << QStringLiteral("(%1,'u%2','2026-01-%3 10:00','%4',%5,'f','old value %5','new value %5','f')")
                              .arg(r)
                              .arg(i % 3)
                              .arg(10 + i % 5)
                              .arg(i % 2 ? QStringLiteral("custname") : QStringLiteral("other"))
                              .arg(i);
            if (!q.exec(QStringLiteral("insert into hsthistory values ") + values.join(u',')))
                throw std::runtime_error("cannot store history rows");
        }
        db.commit();
    }

    // Runs one catalogue row through the driver, as an upgrade from just below it does.
    void RunStep(const QString& verno, const QString& step)
    {
        TGeneralFunctions& gf = *Session->gf;
        gf.appverno = QStringLiteral("7.4.3.0");
        gf.fileverno = QStringLiteral("7.4.3.0");
        gf.exeverno = QStringLiteral("7.99.99.99");
        TupdateMgr m(Store.get());
        // Emptied so that the row added next is the only one for execUpdate to work through;
        // otherwise other upgrade steps would be timed as well.
        m.vd->tv.clear();
        m.vd->AddRec(verno, step, QString());
        m.execUpdate();
    }

    // The hand-written single pass: the same statements and writes as the step, without the
    // structure load and the resume checks.
    void HistoryByHand()
    {
        const QString t = QStringLiteral("hsthistory"), c = QStringLiteral("temp__hsthistory");
        // The order matters: the rows are saved in the copy before the table is dropped and
        // created again under its old name with the new layout.
        Store->ExecSQL(QStringLiteral("create table ") + c + QStringLiteral(" as select * from ") + t, {}, {}, false);
        Store->ExecSQL(QStringLiteral("Drop table ") + t, {}, {}, false);
        Store->ExecSQL(QStringLiteral("create table ") + t
                           + QStringLiteral(" (recordid numeric(15),modno numeric(3),transdeleted varchar(1),"
                                            "changedvalue text,blobno numeric(3))"),
                       {}, {}, false);
        // Reads on the bare connection while flush writes through the store's session, so the open
        // result and the inserts don't share a connection. The copy must be committed by then, or
        // this connection can't see it.
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        // Qt then needn't keep rows already passed, which matters with 200,000 of them.
        q.setForwardOnly(true);
        // The loop detects a new record only by a change of recordid, so a record's rows have to
        // arrive together. Within a record, the order by user and date keeps the rows of one
        // header next to each other.
        if (!q.exec(QStringLiteral("select recordid, username, modifieddate, fieldname, rowno, delflag, oldvalue, "
                                   "newvalue, transdeleted from ")
                    + c + QStringLiteral(" order by recordid,username asc, modifieddate desc")))
            throw std::runtime_error("cannot read the copy");
        QString id, user, date, deleted, text;
        int headers = 0;
        // Writes the record gathered so far. It has to run before the variables are reset for the
        // next record, and once more after the loop.
        auto flush = [&] {
            // An empty id means that no record has been read yet, as at the first row or with an
            // empty table.
            if (id.isEmpty())
                return;
            // The row is inserted first because WriteChunks then fills changedvalue in the row it
            // finds by recordid. The number is one more than the count of headers: 15 headers in
            // this data give modno 16.
            Store->ExecSQL(QStringLiteral("insert into ") + t + QStringLiteral(" (modno,transdeleted,recordid,blobno) "
                                                                               "values (")
                               + QString::number(headers + 1) + QStringLiteral(",'") + deleted + QStringLiteral("',")
                               + id + QStringLiteral(",1)"),
                           {}, {}, false);
            Session->WriteChunks(QStringLiteral("changedvalue"), t, QStringLiteral("recordid=") + id, text.toUtf8(),
                                 false, true);
        };
        const QString crlf = QStringLiteral("\r\n");
        while (q.next()) {
            const QString rid = q.value(0).toString();
            if (rid != id) {
                flush();
                id = rid;
                user.clear();
                date.clear();
                deleted.clear();
                text.clear();
                headers = 0;
            }
            // Once a row of the record says t, later rows can't change it: f, t, f ends as t.
            // Without a t, the last row's value stays.
            if (deleted != QLatin1String("t"))
                deleted = q.value(8).toString();
            const QString u = q.value(1).toString(), d = q.value(2).toString();
            // A new header starts only when the user or the date differs from the row before, so
            // the 100 rows of a record here yield 15 headers rather than 100. The date is empty
            // just after a reset, where the change of user opens the first header.
            if (u != user || (!date.isEmpty() && date != d)) {
                text += QStringLiteral("<d>") + crlf + d + u',' + u + crlf;
                user = u;
                date = d;
                ++headers;
            }
            // Gives three blocks per row, separated by line breaks: field, row number and delete
            // flag under <f>, the old value under <o>, the new one under <n>. The row built from i
            // = 7 starts with custname,7,f.
            text += QStringLiteral("<f>") + crlf + q.value(3).toString() + u',' + q.value(4).toString() + u','
                    + q.value(5).toString() + crlf + QStringLiteral("<o>") + crlf + q.value(6).toString() + crlf
                    + QStringLiteral("<n>") + crlf + q.value(7).toString() + crlf;
        }
        // No further row follows the last record to trigger its write.
        flush();
        Store->ExecSQL(QStringLiteral("Drop table ") + c, {}, {}, false);
    }

    // The references read through the store as the step reads them, counted in memory and
    // written by one update from a table of the counts.
    void CountByHand()
    {
        QHash<QString, int> counts;
        // Lists the pages on the bare connection while the memos are read through the session. The
        // condition on blobno gives one entry for each stored page.
        QSqlQuery names(QSqlDatabase::database(FBare, false));
        if (!names.exec(QStringLiteral("select name from qvpages where blobno=1")))
            throw std::runtime_error("cannot list the pages");
        while (names.next()) {
            // The page memo read as the step reads it.
            TStringStream stm(TStreamEncoding::UTF8);
            Session->ReadMemo(QStringLiteral("props"), QStringLiteral("qvpages"), QStringLiteral("name = :pname"),
                              names.value(0).toString(), QStringLiteral("c"), stm);
            const IXMLDocument d = LoadXMLData(stm.Bytes());
            // Looks at the direct children of the root only, which suffices because the pages are
            // stored flat. A missing key starts at zero, and a picture named twice on a page would
            // count twice.
            for (const TXMLNode& c : d->DocumentElement().ChildNodes())
                if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == QLatin1String("img"))
                    ++counts[c.Attributes(QStringLiteral("file"))];
        }
        // The table stays behind after each iteration, so the next one has to drop it first.
        Exec(QStringLiteral("drop table if exists imgrefs"));
        Exec(QStringLiteral("create table imgrefs (name varchar(50), n numeric(6))"));
        QStringList values;
        // The names go into the statement unescaped, which holds for names such as pic21.png that
        // contain no quote.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            values << QStringLiteral("('%1',%2)").arg(it.key()).arg(it.value());
        // A single insert carries the counts, so at least one reference must have been found for
        // the statement to be valid.
        Exec(QStringLiteral("insert into imgrefs values ") + values.join(u','));
        // Touches each row of images and sets the count rather than adding to it, so a repeat
        // gives the same result. The subquery yields null for the 200 pictures without a
        // reference, which coalesce turns into 0.
        Exec(QStringLiteral("update images set imgcount = coalesce((select n from imgrefs where imgrefs.name = "
                            "images.name), 0)"));
    }

    bool Pg = false;
    // Declared before Store so that it's destroyed after it, also when the constructor throws and
    // the destructor body doesn't run.
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    // Held by value, because the destructor still needs it to drop the database.
    Server FServer;
    QString FDb, FBare;
};

Target* Prepare(benchmark::State& state, bool pg)
{
    return qvbench::PrepareTarget<Target>(state, pg);
}

// Runs body once per iteration and reports only its own time. With history set, the 200,000 rows
// are loaded again before the timer starts, since a conversion uses up its input. A null target
// ends the benchmark before the loop.
template <typename F>
void Timed(benchmark::State& state, bool pg, bool history, F&& body)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    for (auto _ : state) {
        if (history)
            t->OldHistory();
        QElapsedTimer timer;
        timer.start();
        body(*t);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_History(benchmark::State& s, bool pg)
{
    // Both history benchmarks go through Timed with the same flag, so they start from identical
    // tables.
    Timed(s, pg, true, [](Target& t) { t.RunStep(QStringLiteral("7.7.6.7"), QStringLiteral("updatehistorytable")); });
}
void BM_HistoryByHand(benchmark::State& s, bool pg)
{
    Timed(s, pg, true, [](Target& t) { t.HistoryByHand(); });
}
void BM_ImgTable(benchmark::State& s, bool pg)
{
    Timed(s, pg, false, [](Target& t) { t.RunStep(QStringLiteral("7.4.3.6"), QStringLiteral("updateimgtable")); });
}
void BM_ImgCountByHand(benchmark::State& s, bool pg)
{
    Timed(s, pg, false, [](Target& t) { t.CountByHand(); });
}

// The server is fixed in the function name because main pairs the results by these names; a
// renamed function needs its entry in main changed too.
void BM_History_PG(benchmark::State& s) { BM_History(s, true); }
void BM_HistoryByHand_PG(benchmark::State& s) { BM_HistoryByHand(s, true); }
void BM_History_MariaDB(benchmark::State& s) { BM_History(s, false); }
void BM_HistoryByHand_MariaDB(benchmark::State& s) { BM_HistoryByHand(s, false); }
void BM_ImgTable_PG(benchmark::State& s) { BM_ImgTable(s, true); }
void BM_ImgCountByHand_PG(benchmark::State& s) { BM_ImgCountByHand(s, true); }
void BM_ImgTable_MariaDB(benchmark::State& s) { BM_ImgTable(s, false); }
void BM_ImgCountByHand_MariaDB(benchmark::State& s) { BM_ImgCountByHand(s, false); }

// Manual time makes the library use the value from SetIterationTime, which leaves the reload out.
// The iteration count is fixed and small, as the library would otherwise repeat the costly untimed
// load as often as it saw fit.
BENCHMARK(BM_History_PG)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryByHand_PG)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History_MariaDB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryByHand_MariaDB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgTable_PG)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgCountByHand_PG)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgTable_MariaDB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgCountByHand_MariaDB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Has to come before the benchmarks run, since the targets they create open their sessions
    // from this folder.
    qvbench::UseProgramFolder(Home().path());
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"History conversion of 200,000 rows over 2,000 records / single pass by hand, PostgreSQL", "BM_History_PG",
          "BM_HistoryByHand_PG"},
         {"History conversion of 200,000 rows over 2,000 records / single pass by hand, MariaDB", "BM_History_MariaDB",
          "BM_HistoryByHand_MariaDB"},
         {"updateimgtable over 50,000 references / one set-based update, PostgreSQL", "BM_ImgTable_PG",
          "BM_ImgCountByHand_PG"},
         {"updateimgtable over 50,000 references / one set-based update, MariaDB", "BM_ImgTable_MariaDB",
          "BM_ImgCountByHand_MariaDB"}});
    // Closes the connections and drops the databases while the application object still exists;
    // leaving this to static destruction would come after it is gone.
    qvbench::DropTargets<Target>();
    return rc;
}
