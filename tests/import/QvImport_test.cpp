// The rapid import on both servers: a job over a header-and-grid structure with a genmap and a
// master-detail map, its workers on their own sessions, the rapid post's edge cases, and the
// refusal on MariaDB.
#include "ImportServerTest.h"
#include "RapidImportJob.h"

#include "Errors.h"
#include "Spreadsheet.h"
#include "UMarvexEVAL.h"
#include "uDbCall.h"
#include "uDoCoreAction.h"
#include "uImport.h"
#include "uImportPg.h"
#include "uInstallSettings.h"
#include "uQvImport.h"
#include "uStatementSpool.h"
#include "uStructDef.h"
#include "uProvideLink.h"
#include "uValidate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <set>

namespace {

// Header docno, amt, note (text); grid item, qty (below 100), rem. The master-detail map adds
// qty to itemmaster.stock of the item; the genmap writes docno and amt into tgt's table tt.
// headerExtra adds fields to the header.
QString RapidElements(const QString& headerExtra = QString())
{
    // The maps stand after the last field, m1 before gm1, and two tests depend on that order: they
    // cut this text at "<m1 cat=" to get an invoice without either map. Fields put in by
    // headerExtra fall between docno and amt, inside the first Dc, so they belong to the header.
    // The text is XML, which is why the limit on qty is written with &lt;.
    return Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12><a2>Doc No</a2><a6>accept</a6>") + headerExtra
           + Field("amt", "<a12>True</a12><a3>Numeric</a3><a5>2</a5><a2>Amount</a2><a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("note", "<a12>True</a12><a3>Text</a3><a2>Note</a2><a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12><a2>Item</a2><a6>accept</a6>")
           + Field("qty", "<a12>True</a12><a3>Numeric</a3><a5>2</a5><a2>Qty</a2><a15>True</a15><a6>accept</a6>"
                          "<a14>qty &lt; 100</a14>")
           + Field("rem", "<a12>True</a12><a2>Remark</a2><a9>True</a9><a15>True</a15><a6>accept</a6>")
           + "<m1 cat=\"mdmap\"><a1>m1</a1><a3>item</a3><a4>stock</a4><a5>qty</a5><a6>itemcode</a6><a7>item</a7>"
             "<a8>itemmaster</a8><a9>Add</a9><a16>False</a16></m1>"
             "<gm1 cat=\"genmap\"><a1>gm1</a1><a3>tgt</a3><a4>dc1</a4><a6>True</a6><a8><docref "
             "type=\"field\">docno</docref><total type=\"field\">amt</total><kind>GEN</kind></a8></gm1>";
}

// The genmap in RapidElements names tgt as its target and fills docref, total and kind, so these
// three names have to agree with the ones there and with the columns of tt. The repost test turns
// this text into a second structure by replacing every "tgt" and by inserting a map before the
// last closing tag, so the letters tgt may stand here for nothing but the structure's name.
QString TargetElements()
{
    return "<tgt name=\"tgt\"><tgt cat=\"tstruct\"><a1>tgt</a1></tgt>" + Dc(1, "<a5>tt</a5>")
           + Field("docref", "<a12>True</a12>") + Field("total", "<a12>True</a12><a3>Numeric</a3>")
           + Field("kind", "<a12>True</a12>") + "</tgt>";
}

// A CSV field as a spreadsheet writes it.
QString Csv(const QString& v)
{
    // Quotes are doubled inside a quoted field, so say "hi" becomes "say ""hi""" in the file. A
    // text without comma, semicolon, quote or line feed goes out bare, and an empty text becomes
    // an empty field without quotes. The semicolon counts although the files built with this
    // function are separated by commas.
    if (v.contains(',') || v.contains('"') || v.contains('\n') || v.contains(';'))
        return '"' + QString(v).replace("\"", "\"\"") + '"';
    return v;
}

// The fixture offers two ways in. RunJob takes a file through the whole job: load into a temporary
// table, workers, post, and the move of the file. RapidPost calls a single worker's post on a
// table the test has filled itself. Both are judged by what lands in t, g, tt and itemmaster and
// by the job's own tables. The parameter picks the server, and Pg tells the tests which one they
// are on.
class QvImport : public ImportServerTest {
protected:
    void SetUp() override
    {
        ImportServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp leaves that function alone, not this one.
        // Without the check the lines below would go on with a provider and a session that may not
        // have been set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The session takes the display's marks, as an application's sign-in does: the rapid post
        // runs on a signed-in session (the window's) or a job run's, never on one whose marks
        // disagree with the process-wide format settings.
        gf->QvpGetLocaleInfo();
        // The workers sign in as services: with the stored password form of the application list.
        WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx",
                            ScramblePassword(Server.Password), ""}}});
        // The workers' action engines post through the data import.
        rapidjob::InstallWorkers();
        // The files are written just before each job: taken at once, as a feed renamed in.
        SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("0"));
        // Both structures are needed for an invoice to post: sinv carries the genmap, and that map
        // names tgt as the structure it writes to.
        Provider->SetStructure("tstructs", "sinv", "Invoice", LoadXMLData(Definition(RapidElements())), false);
        Provider->SetStructure("tstructs", "tgt", "Target", LoadXMLData(TargetElements()), false);
        // Eval holds the job's settings as variables, so it has to exist before Keys is called. It
        // is made anew for each test, which means that a key changed by one test does not reach
        // the next.
        Eval = std::make_unique<TMarvexEVAL>(Provider.get());
        // QFile::open makes no folders, so in must exist before WriteFile is used. The work folder
        // is the one named by QvpDbDirPath, where the tests on stored CSV data look for the run's
        // files.
        QDir().mkpath(HomePath("in"));
        QDir().mkpath(HomePath("work"));
        // These are the settings of a plain job: six columns in file order, one header line,
        // groups by docno, four workers, and failed groups left out. A test changes single keys
        // with another call of Keys and relies on the rest staying as they are here.
        Keys({{"QvImpTransid", "sinv"},
              {"QvImpMapFields", "docno,amt,note,item,qty,rem"},
              {"QvImpGroupField", "docno"},
              {"QvImpThreadCount", "4"},
              {"QvImpHeaderRows", "1"},
              {"QvImpStdColumnWidth", "0"},
              {"QvImpProcessMode", "only valid data"},
              {"QvpDbDirPath", HomePath("work")}});
    }
    // The hooks and switches set back here are reached through functions that return references,
    // so their values outlast a test. RapidShareStreamed and RapidRowsSentAsProcessed are not
    // among them: a test that changes one of those puts it back right after the run, before the
    // first ASSERT that could leave the test.
    void TearDown() override
    {
        TQvImport::LoadConnections() = 0;
        TImpThread::BeforePostHook() = nullptr;
        RapidPostHook() = nullptr;
        RapidStatementsPipelined() = true;
        // Eval was built on the raw pointer of Provider, so it goes before the base class takes
        // its own things down.
        Eval.reset();
        ImportServerTest::TearDown();
    }
    void CreateTables() override
    {
        ImportServerTest::CreateTables();
        const QString n = Num();
        // The base class has made t and g, and the import adds a long text to the header and a
        // remark to the grid. The note has to hold 5000 characters.
        DbAdmin->Exec(QString("alter table t add note ") + (Pg ? "text" : "longtext"));
        // The width of 60 is part of a test: a remark of 70 characters passes the structure's
        // validation and is then refused by the server.
        DbAdmin->Exec("alter table g add rem varchar(60)");
        DbAdmin->Exec("create table tt (ttid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel "
                      "varchar(1), cancelremarks varchar(100), username varchar(50), modifiedon " + Stamp()
                      + " null, docref varchar(30), total " + n + "(10,2), kind varchar(10))");
        for (const QString& sql : rapidjob::WorkerTableStatements(Pg))
            DbAdmin->Exec(sql);
    }
    void Keys(const QList<QPair<QString, QString>>& keys) { rapidjob::SetKeys(*Eval, keys); }
    // Runs a job; the failure text, empty when it ran to its end.
    QString RunJob(const QString& file, const QString& def = QString())
    {
        const rapidjob::TJobRun run = rapidjob::RunJob(Provider.get(), Eval.get(), file, def);
        LastJob = run.JobId;
        // LastJob is set for a failed job too, but LastTemp keeps the name from the last job that
        // ran to its end. After a failure LastTemp therefore says nothing about the job just run,
        // and the tests count the leftover tables with TempTables instead. An empty failure text
        // does not mean success either: a job whose workers failed also runs to its end, and
        // JobStatus tells the difference.
        if (run.Failure.isEmpty())
            LastTemp = run.TempTable;
        return run.Failure;
    }
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        // The file is closed, and its bytes written out, when f goes out of scope at the return,
        // so the path handed back names a complete file. Truncate lets a test write the same name
        // again in a loop.
        QFile f(HomePath("in/" + name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return HomePath("in/" + name);
    }
    // This and the two functions below look at the job in LastJob. RunJob fills it; a test that
    // drives TQvImport itself has to copy the job's id there first.
    QString JobStatus() { return DbAdmin->Scalar("select status from qvimpjobs where jobid = '" + LastJob + "'"); }
    QString UploadRow(const QString& col)
    {
        return DbAdmin->Scalar("select " + col + " from QvImpDataUploadJobs where jobid = '" + LastJob + "'");
    }
    QStringList Pings()
    {
        // The rows are joined as "0|completed" and ordered by worker, so one comparison with a
        // list checks the number of workers, their numbers and their outcomes. A worker that wrote
        // no ping shows as a missing entry.
        QStringList out;
        for (const QStringList& r : SelectRows(*Session, "select threadno, status from qvimpappping where jobid = '"
                                                             + LastJob + "' order by threadno"))
            out << r.join('|');
        return out;
    }
    bool TableExists(const QString& name)
    {
        // Both sides are put in lower case because PostgreSQL folds an unquoted name to lower case
        // while information_schema on MariaDB may keep the case it was created with.
        return DbAdmin->Scalar(QString("select count(*) from information_schema.tables where lower(table_name) = '")
                               + name.toLower() + "'")
               != "0";
    }
    int TempTables()
    {
        // This counts the temporary tables of sinv for any job, so it works after a failed load,
        // when no table name is known, and it also sees a table left by an earlier run of the same
        // test.
        return DbAdmin->Scalar("select count(*) from information_schema.tables where lower(table_name) like 'sinvtes2%'").toInt();
    }
    void AddItems(int count)
    {
        // generate_series is a PostgreSQL function, so the callers check Pg first. The stock
        // starts at 0, which makes the final stock of an item exactly the sum of the quantities
        // posted to it. The codes run I1, I2 and so on without padding, as the files write them.
        DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) select g, 'I' || g, 0, 0 from "
                      "generate_series(1, " + QString::number(count) + ") g");
    }

    // Worker 0's rapid post of the rows sql selects, grouped by docno, as job jobId; the failure
    // text, empty when it ran to its end. With a primary field a transaction found by its key is
    // updated, otherwise every group is a new one.
    QString RapidPost(TImport& imp, const QString& jobId, int mode, const QString& sql, const QString& transid,
                      const QString& primary = QString())
    {
        // The validator lives on this function's stack and imp holds a bare pointer to it, so the
        // pointer is cleared before the return, also after a failure. The caller goes on to read
        // the counters of imp when v is already gone.
        TValidate v(Provider.get());
        imp.MainValidate = &v;
        imp.AsUserDefinedTask = true;
        imp.ForQvImportFunc = true;
        imp.ActJobId = jobId;
        imp.ImpProcessMode = mode;
        imp.OnlyAppend = primary.isEmpty();
        QString failure;
        try {
            // The "0" is the worker's number. The tables the tests build for this call give
            // ThreadOrder the default '0', so all of their rows belong to this worker's share.
            imp.RapidSQLPost_C(sql, transid, "docno", primary, "0", "", "");
        } catch (const EQvError& e) {
            failure = e.Message();
        }
        imp.MainValidate = nullptr;
        return failure;
    }

    std::unique_ptr<TMarvexEVAL> Eval;
    QString LastJob, LastTemp;
};

// Each document has ten rows with quantities 1 to 10, so a complete group sums to 55 and the whole
// stock to 55000. A group posted twice, lost or split between two workers would break one of these
// sums or the count of rows.
TEST_P(QvImport, FourWorkersPostTenThousandRowsInAThousandGroupsExactlyOnce)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10000);
    // The two characters after the backslash-x are the hex code of a single quote, and what
    // follows is a statement that drops t. The value has to arrive as plain text on its whole way
    // through the load and the script of statements. That is why the test later compares the note
    // letter by letter and also asks whether t still exists.
    const QString inject = "\\x27); drop table t; --";
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    for (int d = 1; d <= 1000; ++d) {
        // Padding to four digits gives D0001 to D1000, so the names sort as their numbers do, and
        // substr(docno, 2)::int in the query below gets the number back to compute the items the
        // group must hold.
        const QString doc = QString("D%1").arg(d, 4, 10, QChar('0'));
        QString note;
        // The first documents show each kind of note once: D0001 is empty, D0002 has quotes and a
        // pipe, D0003 a line break and a tab, D0004 accents, D0005 backslashes and D0006 the
        // statement text. These are the documents read back one by one at the end.
        switch (d % 6) {
        case 0: note = inject; break;
        case 1: note = QString(); break;
        case 2: note = "say \"hi\" | there"; break;
        case 3: note = "two\nlines, and a tab\there"; break;
        case 4: note = QString::fromUtf8("caf\u00e9 \u00e0 la cr\u00e8me"); break;
        default: note = "back\\slash\\n"; break;
        }
        // D0007 would have an empty note by its remainder (7 % 6 is 1). It gets 5000 characters
        // instead, to carry one long value through the same path.
        if (d == 7)
            note = QString(5000, 'x');
        for (int r = 1; r <= 10; ++r) {
            // Every row has an item of its own: document 2, row 5 gives (2 - 1) * 10 + 5 = 15, so
            // I15 is the row whose remark has a pipe and quotes. Since no item repeats, the stock
            // of each one comes from a single row.
            const int item = (d - 1) * 10 + r;
            const QString rem = r == 3 ? QString() : r == 5 ? QString("a|b \"c\"") : QString("r%1").arg(r);
            // The file is written in Windows-1252 without a mark, so the accents are single bytes
            // that do not form UTF-8. The line feed inside a quoted note is part of the value,
            // while the records end with a carriage return and a line feed.
            file += ToCp1252(doc + "," + QString::number(d) + ".50," + Csv(note) + ",I" + QString::number(item) + ","
                             + QString::number(r) + "," + Csv(rem))
                    + "\r\n";
        }
    }
    const QString path = WriteFile("orders.csv", file);
    // An empty text says that the job reached its end. Whether its workers saved everything is
    // checked by the status and the remarks that follow.
    ASSERT_EQ(RunJob(path), "");
    EXPECT_EQ(JobStatus(), "Success") << DbAdmin->Scalar("select min(status) from QvImpFailedRecords").toStdString();
    EXPECT_EQ(UploadRow("status"), "Success");
    EXPECT_EQ(UploadRow("remarks"), "Total Records:1000, Inserted:1000, Updated:0, Failed:0");
    EXPECT_EQ(Pings(), (QStringList{"0|completed", "1|completed", "2|completed", "3|completed"}));
    // After a success the source is moved into the folder Success beside it and the temporary
    // table is dropped, so a later run finds neither the file nor the table.
    EXPECT_TRUE(QFile::exists(HomePath("in/Success/orders.csv")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(TableExists(LastTemp)) << LastTemp.toStdString();
    EXPECT_EQ(Rows("t"), 1000);
    EXPECT_EQ(Rows("g"), 10000);
    EXPECT_EQ(Rows("tt"), 1000);
    EXPECT_TRUE(TableExists("t"));
    // Every group exactly once with its ten rows, in file order.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from (select t.docno, count(*) c, sum(g.qty) q, "
                              "string_agg(g.item, ',' order by g.grow) i from t join g on g.tid = t.tid group by "
                              "t.docno) s where c = 10 and q = 55 and i = 'I' || ((substr(docno, 2)::int - 1) * 10 + 1) "
                              "|| ',I' || ((substr(docno, 2)::int - 1) * 10 + 2) || ',I' || ((substr(docno, 2)::int - "
                              "1) * 10 + 3) || ',I' || ((substr(docno, 2)::int - 1) * 10 + 4) || ',I' || "
                              "((substr(docno, 2)::int - 1) * 10 + 5) || ',I' || ((substr(docno, 2)::int - 1) * 10 + 6) "
                              "|| ',I' || ((substr(docno, 2)::int - 1) * 10 + 7) || ',I' || ((substr(docno, 2)::int - "
                              "1) * 10 + 8) || ',I' || ((substr(docno, 2)::int - 1) * 10 + 9) || ',I' || "
                              "((substr(docno, 2)::int - 1) * 10 + 10)"),
              "1000");
    EXPECT_EQ(DbAdmin->Scalar("select note from t where docno = 'D0006'"), inject);
    EXPECT_EQ(DbAdmin->Scalar("select coalesce(note, '') from t where docno = 'D0001'"), "");
    EXPECT_EQ(DbAdmin->Scalar("select note from t where docno = 'D0002'"), "say \"hi\" | there");
    EXPECT_EQ(DbAdmin->Scalar("select note from t where docno = 'D0003'"), "two\nlines, and a tab\there");
    EXPECT_EQ(DbAdmin->Scalar("select note from t where docno = 'D0004'"),
              QString::fromUtf8("caf\u00e9 \u00e0 la cr\u00e8me"));
    EXPECT_EQ(DbAdmin->Scalar("select note from t where docno = 'D0005'"), "back\\slash\\n");
    EXPECT_EQ(DbAdmin->Scalar("select length(note) from t where docno = 'D0007'"), "5000");
    EXPECT_EQ(DbAdmin->Scalar("select rem from g where item = 'I15'"), "a|b \"c\"");
    // Row 3 of each document has an empty remark, which makes 1000 in all. The check accepts null
    // as well as an empty text.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from g where rem is null or rem = ''"), "1000");
    EXPECT_EQ(DbAdmin->Scalar("select sum(stock) from itemmaster"), "55000");
    EXPECT_EQ(DbAdmin->Scalar("select total from tt where docref = 'D0010'"), "10.5");
}

// The comparison is between two ways for a worker to read its share of the temporary table. The
// file is made hard for a reading that streams: the rows of one group lie far apart, and they
// disagree about the header's values.
TEST_P(QvImport, AShareReadAsItStreamsSavesWhatTheBufferedReadingSaves)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(600);
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    const QStringList notes{"", "say \"hi\" | there", "two\nlines, and a tab\there", QString::fromUtf8("caf\u00e9 cr\u00e8me"),
                            "back\\slash\\n", "\\x27); drop table t; --", QString(4500, 'x')};
    // Groups of one to three rows, a group's rows apart in the file as well.
    for (int d = 1; d <= 200; ++d)
        for (int r = 1; r <= 1 + d % 3; ++r) {
            // Row 2 of a step goes to the group counted from the other end. In step 1 it is a row
            // of D200, with amt 1.25, whereas D200's own first row comes in step 200 with 13.25,
            // since 200 % 17 is 13. The header of D200 can take one of the two, and both readings
            // have to settle on the same.
            const int doc = r == 2 ? 201 - d : d;
            const QString rem = r == 3 ? QString() : QString("r%1 \"q\" | %2").arg(r).arg(d);
            file += ToCp1252("D" + QString::number(doc) + "," + QString::number(d % 17) + ".25,"
                             + Csv(notes[d % notes.size()]) + ",I" + QString::number((d - 1) * 3 + r) + ","
                             + QString::number(r) + "," + Csv(rem))
                    + "\r\n";
        }
    // Each table becomes one ordered text, so two runs are equal when the lists are. Record ids
    // are left out because a new run draws new ones. concat_ws skips null arguments, so nulls in
    // note and rem are written as <null>; otherwise a null and an empty text could not be told
    // apart reliably.
    const auto saved = [this] {
        return QStringList{
            DbAdmin->Scalar("select string_agg(concat_ws('~', docno, amt, coalesce(note, '<null>')), '|' order by "
                            "docno) from t"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', t.docno, g.item, g.qty, coalesce(g.rem, '<null>'), "
                            "g.grow), '|' order by t.docno, g.grow) from g join t on g.tid = t.tid"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', docref, total, kind), '|' order by docref) from tt"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', itemcode, stock), '|' order by itemcode) from itemmaster"),
            UploadRow("remarks")};
    };
    for (const char* csv : {"F", "T"}) {
        // The application variable is replaced for the whole process, so the workers of the run
        // see it too. AppVarTypes carries the type of the one variable in the list and is set
        // together with it.
        gf->AppVars = std::make_unique<TStringList>();
        gf->AppVars->Add(QString("Qvp_StoreRapidDataAsCSVFile=") + csv);
        gf->AppVarTypes = "c";
        QList<QStringList> outcomes;
        for (const bool streamed : {true, false}) {
            // The second run has to start from the same state as the first. The stock is set back
            // as well, because the map adds to it and the sums of two runs would otherwise pile
            // up.
            DbAdmin->Exec("delete from t");
            DbAdmin->Exec("delete from g");
            DbAdmin->Exec("delete from tt");
            DbAdmin->Exec("update itemmaster set stock = 0");
            RapidShareStreamed() = streamed;
            const QString failure = RunJob(WriteFile("s.csv", file));
            // The switch goes back before the ASSERT below, which leaves the test when it fails;
            // TearDown does not restore this one.
            RapidShareStreamed() = true;
            ASSERT_EQ(failure, "") << csv << streamed;
            EXPECT_EQ(JobStatus(), "Success") << csv << streamed;
            EXPECT_EQ(Pings(), (QStringList{"0|completed", "1|completed", "2|completed", "3|completed"}));
            outcomes << saved();
        }
        EXPECT_EQ(Rows("t"), 200) << csv;
        // A step has 1 + d % 3 rows. Among 1 to 200 there are 66 steps with one row, 67 with two
        // and 67 with three, which gives 66 + 134 + 201 = 401.
        EXPECT_EQ(Rows("g"), 401) << csv;
        EXPECT_EQ(outcomes[0], outcomes[1]) << csv;
    }
}

// A file of count records, long enough for several blocks of the load: groups of three records,
// quoted separators, quotes and line breaks, and 8-bit text (UTF-8 after its mark when utf8). The
// records of bad carry the byte badByte, which the server cannot read; an open quote at the end
// when unterminated.
QByteArray LargeFile(int count, bool utf8, const QList<int>& bad = {}, char badByte = 0, bool unterminated = false)
{
    // The mark and the header are two literals on purpose. The d of docno is a hex digit, so in a
    // single literal it would be taken into the escape of the byte before it.
    QByteArray file = utf8 ? "\xEF\xBB\xBF" "docno,amt,note,item,qty,rem\r\n" : "docno,amt,note,item,qty,rem\r\n";
    const QByteArray cafe = utf8 ? "caf\xC3\xA9" : "caf\xE9";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Three records in a row share a document: records 4, 5 and 6 all give (i + 2) / 3 = 2, so
        // D2. Amount, note and item repeat the record's number, which lets a query check each row
        // against its own number without a second copy of the file.
        file += "D" + QByteArray::number((i + 2) / 3) + "," + n + ".5,\"n, \"\"" + n + "\"\"\",I" + n + ",1,";
        // Every third record has a line break inside quotes, so three records fill four lines. A
        // bad byte is put only into records whose number is not a multiple of three; a multiple
        // listed in bad would get none.
        file += i % 3 == 0 ? "\"two\r\nlines " + cafe + "\"" : cafe + (bad.contains(i) ? QByteArray(1, badByte) : "");
        file += "\r\n";
    }
    // The quote opened in the third field is not closed again, so the rest of the file belongs to
    // that field. The reader ends with a record of three fields: D0, 1 and the open text.
    if (unterminated)
        file += "D0,1,\"open,I0,1,x\r\n";
    return file;
}

// The temporary table's name in a text, as "T".
QString NoTempName(QString s)
{
    return s.replace(QRegularExpression("sinvtes[0-9]+"), "T");
}

// One connection loads the file as a single stream, four load it in pieces. A piece has to begin
// at a true start of a record, although the file is full of quoted line breaks that look like one,
// and the rows must still get the numbers and the workers they would have in one stream.
TEST_P(QvImport, AFileLoadedInPiecesFillsTheTableAsOneStreamDoes)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    // The workers are stopped before their post: the table of the load stays to be read.
    TImpThread::BeforePostHook() = [](int) { throw std::runtime_error("stopped after the load"); };
    for (const bool utf8 : {false, true}) {
        const QByteArray file = LargeFile(60000, utf8);
        QStringList digests;
        for (const int connections : {1, 4}) {
            TQvImport::LoadConnections() = connections;
            // The workers raise, but the load before them went well, so the job runs to its end
            // with an empty failure text and its status tells the error. The temporary table stays
            // after such an end, and the checks below read it.
            ASSERT_EQ(RunJob(WriteFile("big.csv", file)), "") << connections;
            EXPECT_EQ(JobStatus(), "Error") << connections;
            const QString temp = DbAdmin->Scalar("select table_name from information_schema.tables where "
                                                 "table_name like 'sinvtes2%'");
            // The name goes straight into the queries that follow, so without one there is nothing
            // sensible to ask. For the rows, record 4 may serve as an example: it is in D2, so its
            // worker is (2 - 1) % 4 = 1, its amount is 4.5 and its item I4.
            ASSERT_FALSE(temp.isEmpty());
            // Every record once, numbered in file order, its group's worker in turn, its values
            // as the file has them.
            EXPECT_EQ(DbAdmin->Scalar("select count(*) from " + temp
                                      + " where item = 'I' || qvp_impsno and threadorder::int = "
                                        "(substr(docno, 2)::int - 1) % 4 and qvdataimpstatus = 'To be uploaded' and "
                                        "amt = qvp_impsno || '.5' and note = 'n, \"' || qvp_impsno || '\"'"),
                      "60000")
                << connections << " " << utf8;
            // "café" whichever way the file encodes it.
            EXPECT_EQ(DbAdmin->Scalar("select count(*) from " + temp
                                      + " where rem = 'caf' || chr(233) or rem = E'two\\r\\nlines caf' || chr(233)"),
                      "60000")
                << connections << " " << utf8;
            // With 60000 rows in the table, 60000 different numbers and 60000 as the highest leave
            // no room for a gap or a repeated number.
            EXPECT_EQ(DbAdmin->Scalar("select count(distinct qvp_impsno) || ' ' || max(qvp_impsno) from " + temp),
                      "60000 60000");
            // The digest covers every loaded column in the order of the row numbers, so equal
            // digests mean that the table of the pieces equals the table of the single stream,
            // also in details the two counts above do not look at.
            digests << DbAdmin->Scalar("select md5(string_agg(concat_ws('|', qvp_impsno, threadorder, docno, amt, "
                                       "note, item, qty, rem, qvdataimpstatus), '~' order by qvp_impsno)) from "
                                       + temp);
            // The next round looks the table up by the beginning of its name and must find its
            // own, so this one goes. The source lies in the folder Fail because the job ended with
            // an error.
            DbAdmin->Exec("drop table " + temp);
            QFile::remove(HomePath("in/Fail/big.csv"));
        }
        EXPECT_EQ(digests[0], digests[1]) << utf8;
    }
}

// The failure with libpq's own word before the COPY context ("KONTEXT" under de_DE) in English.
QString ContextInEnglish(QString failure)
{
    // The pattern takes any word between a line break and a colon, with an optional space before
    // the colon, as long as the COPY context follows. The English word matches too and is replaced
    // by itself. The table must already be called T, so NoTempName has to run first.
    static const QRegularExpression word(QStringLiteral("\n[^\n:]+ ?: +COPY T, line "));
    return failure.replace(word, QStringLiteral("\nCONTEXT:  COPY T, line "));
}

// Loaded in four pieces, a file with a fault must give the very text one stream gives. The line
// number in it has to count from the start of the whole load, not from the start of the piece that
// met the fault.
TEST_P(QvImport, ALoadInPiecesFailsWithTheMessageOfOneStream)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    const QString head = "Error-Error in creating temporary table :";
    const QString context = "\nCONTEXT:  COPY T, line ";
    const QString win = "ERROR:  character with byte sequence 0x81 in encoding \"WIN1252\" has no equivalent in "
                        "encoding \"UTF8\"" + context;
    // The server's numbers start at the first record, without the header: record n stands on line
    // n + (n - 1) / 3, because each earlier third record has one line more. Record 40000 gives
    // 40000 + 13333 = 53333 and record 30001 gives 40001. The import's own message on the open
    // quote counts records and includes the header: 1 + 60000 + 1 = 60002.
    struct TCase {
        const char* what;
        QByteArray file;
        QString message;
    };
    // Lines as the server counts them: a record's quoted line break is one more.
    const std::vector<TCase> cases{
        {"a byte the code page lacks", LargeFile(60000, false, {40000}, '\x81'), head + win + "53333"},
        {"a byte UTF-8 cannot start", LargeFile(60000, true, {40000}, '\xFF'),
         head + "ERROR:  invalid byte sequence for encoding \"UTF8\": 0xff" + context + "53333"},
        {"the earlier of two", LargeFile(60000, false, {59998, 30001, 50000}, '\x81'), head + win + "40001"},
        {"in the first block", LargeFile(60000, false, {2}, '\x81'), head + win + "2"},
        {"an open quote at the end", LargeFile(60000, false, {}, 0, true),
         head + "Line 60002 of the file has 3 fields where 6 are mapped"},
    };
    // Where several records carry the bad byte, the expected line is that of record 30001, the
    // first in the file, although 59998 stands first in the list and other pieces can meet their
    // own bad byte at any moment.
    for (const TCase& c : cases)
        for (const int connections : {1, 4}) {
            TQvImport::LoadConnections() = connections;
            const QString failure = RunJob(WriteFile("bad.csv", c.file));
            EXPECT_EQ(ContextInEnglish(NoTempName(failure)), c.message) << c.what << ", " << connections;
            // The status column takes the first 250 characters of the failure, so the longer
            // messages are compared by their beginning.
            EXPECT_EQ(JobStatus(), failure.left(250)) << c.what;
            EXPECT_EQ(TempTables(), 0) << c.what << ", " << connections << ": a failed load drops its table";
            EXPECT_TRUE(QFile::exists(HomePath("in/Fail/bad.csv"))) << c.what;
            QFile::remove(HomePath("in/Fail/bad.csv"));
        }
}

TEST_P(QvImport, MariaDbRefusesTheJobAtItsStart)
{
    if (Pg)
        GTEST_SKIP() << "the refusal is MariaDB's";
    const QString path = WriteFile("orders.csv", "docno,amt,note,item,qty,rem\r\nD1,1,,I1,1,\r\n");
    const QString failure = RunJob(path);
    EXPECT_TRUE(failure.contains("The rapid import is not available on MariaDB:")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("PostgreSQL and Oracle")) << failure.toStdString();
    EXPECT_EQ(JobStatus(), failure);
    // The refusal comes before anything is created: no temporary table, no row in t, and the
    // source is left where it was. This differs from a failed load on PostgreSQL, which moves the
    // source into Fail.
    EXPECT_EQ(TempTables(), 0);
    EXPECT_EQ(Rows("t"), 0);
    EXPECT_TRUE(QFile::exists(path)) << "nothing was loaded, the file stays for another run";
}

TEST_P(QvImport, CountsAndKeysThatWouldPostNothingAreRefusedBeforeTheLoad)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    struct TCase {
        const char* key;
        const char* value;
        const char* message;
    };
    // The two counts, 0 and 22, lie just outside the allowed range on either side. The other two
    // cases are an empty group field and a number of header lines that is no number.
    for (const TCase c : {TCase{"QvImpThreadCount", "0", "The thread count 0 is outside 1 to 21"},
                          TCase{"QvImpThreadCount", "22", "The thread count 22 is outside 1 to 21"},
                          TCase{"QvImpGroupField", "", "names no group field"},
                          TCase{"QvImpHeaderRows", "x", "is not a valid integer"}}) {
        // Only the key of this case is changed; the other settings still have the values of the
        // fixture, so the message can come from this key alone.
        Keys({{c.key, c.value}});
        const QString path = WriteFile("orders.csv", "docno,amt,note,item,qty,rem\r\nD1,1,,I1,1,\r\n");
        const QString failure = RunJob(path);
        EXPECT_TRUE(failure.startsWith("Error-")) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.message)) << failure.toStdString();
        EXPECT_EQ(JobStatus(), failure);
        EXPECT_EQ(TempTables(), 0) << c.key;
        EXPECT_TRUE(QFile::exists(HomePath("in/Fail/orders.csv")));
        // All three keys go back to their good values, whichever was changed. Without this the
        // next case would still carry the wrong value of this one and could be refused for it.
        Eval->RegisterVar("QvImpThreadCount", 'c', "4");
        Eval->RegisterVar("QvImpGroupField", 'c', "docno");
        Eval->RegisterVar("QvImpHeaderRows", 'c', "1");
        QFile::remove(HomePath("in/Fail/orders.csv"));
    }
}

TEST_P(QvImport, ALineWithAnotherNumberOfFieldsFailsTheLoadWithItsNumber)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    const QString path = WriteFile("short.csv", "docno,amt,note,item,qty,rem\r\nD1,1,,I1,1,\r\nD2,1,,I2\r\n");
    const QString failure = RunJob(path);
    EXPECT_TRUE(failure.startsWith("Error-")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("Line 3 of the file has 4 fields where 6 are mapped")) << failure.toStdString();
    EXPECT_EQ(JobStatus(), failure);
    EXPECT_EQ(TempTables(), 0) << "the table of a failed load, given to no worker, is dropped";
    EXPECT_EQ(Rows("t"), 0);
    EXPECT_TRUE(QFile::exists(HomePath("in/Fail/short.csv")));
}

TEST_P(QvImport, TheFileIsReadAsTheDefinitionSays)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    // Each case gives two documents of one row with the same note. The note is the column that
    // shows whether the separator, the quotes and the encoding were read rightly, and the expected
    // text is what t must hold twice.
    struct TCase {
        const char* what;
        QByteArray bytes;
        const char* sep;
        const char* header;
        QString note;
    };
    // These letters have no place in Windows-1252, so the note comes out right only if the file
    // with the mark is really read as UTF-8.
    const QString cyr = QString::fromUtf8("\u0436\u0443\u043a");
    // Two of the files have a header of just "h". A skipped header line is thus not held to the
    // six mapped fields. In the 8-bit file the byte E9 is followed by a comma and cannot be UTF-8,
    // so without a mark the file is taken as Windows-1252.
    for (const TCase& c :
         {TCase{"no header line", "D1,1,plain,I1,1,x\r\nD2,1,plain,I2,1,x\r\n", ",", "0", "plain"},
          TCase{"semicolons", "docno;amt;note;item;qty;rem\r\nD1;1;\"a;b,c\";I1;1;x\r\nD2;1;\"a;b,c\";I2;1;x\r\n",
                ";", "1", "a;b,c"},
          TCase{"8-bit text", "h\r\nD1,1,caf\xe9,I1,1,x\r\nD2,1,caf\xe9,I2,1,x\r\n", ",", "1",
                QString::fromUtf8("caf\u00e9")},
          TCase{"UTF-8 with its mark", "\xEF\xBB\xBFh\r\nD1,1," + cyr.toUtf8() + ",I1,1,x\r\nD2,1," + cyr.toUtf8()
                                           + ",I2,1,x\r\n",
                ",", "1", cyr}}) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        // All three keys are written for every case, so none inherits the separator or the header
        // count of the case before.
        Keys({{"QvImpFieldSeperator", c.sep}, {"QvImpHeaderRows", c.header}, {"QvImpThreadCount", "2"}});
        ASSERT_EQ(RunJob(WriteFile("f.csv", c.bytes)), "") << c.what;
        EXPECT_EQ(JobStatus(), "Success") << c.what;
        EXPECT_EQ(Rows("t"), 2) << c.what;
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where note = '" + QString(c.note).replace("'", "''") + "'"),
                  "2")
            << c.what;
    }
}

// No Oracle server is needed, so this test runs with either parameter. The loader is an outside
// program and its exit status is all the import has to go by, together with the log it leaves.
TEST_P(QvImport, TheOracleLoadersFailureFailsTheLoad)
{
    // A stand-in loader on the path: it writes its log and exits with the code it is given.
    const QString bin = HomePath("bin");
    QDir().mkpath(bin);
    const QString loader = bin + "/sqlldr";
    {
        // The inner block closes the script before it is started. Until then its bytes may still
        // sit in the buffer, and a system may refuse to run a file that is open for writing.
        QFile f(loader);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script looks through its arguments for the one that starts with log= and cuts that
        // prefix off to get the log's path. It then writes three lines, among them the code from
        // the environment, and exits with that code, so the test can tell that the message quotes
        // the log of this very run.
        f.write("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in log=*) log=${a#log=};; esac; done\n"
                "printf 'SQL*Loader run\\nline %s\\nRows rejected: 1\\n' \"$QV_LOADER_CODE\" > \"$log\"\n"
                "exit \"$QV_LOADER_CODE\"\n");
    }
    QFile::setPermissions(loader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    // SQL*Loader ends with 0 for success, 2 for a warning such as rejected rows, and 1 or 3 for
    // errors. A warning is therefore no failure, though it is not zero.
    struct TCase {
        const char* code;
        bool fails;
    } cases[] = {{"0", false}, {"2", false}, {"1", true}, {"3", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code);
        qputenv("QV_LOADER_CODE", c.code);
        TQvImport job(Provider.get());
        QString failure;
        try {
            job.OracleLoad("f");
        } catch (const EQvError& e) {
            failure = e.Message();
        }
        if (c.fails) {
            EXPECT_TRUE(failure.startsWith(QString("The Oracle loader failed (exit status ") + c.code + ")"))
                << failure.toStdString();
            EXPECT_TRUE(failure.contains("line " + QString(c.code) + "\nRows rejected: 1")) << failure.toStdString();
        } else {
            EXPECT_EQ(failure, "") << "a warning leaves the rejected rows to the loader's log";
        }
        // The rapid post's own load of its CSV file on Oracle ends the same way (the session is
        // taken for Oracle's only for the call: the stand-in loader needs no server).
        TImport post(Provider.get());
        const QString kept = Session->Connection->DbType;
        Session->Connection->DbType = QStringLiteral("oracle");
        failure.clear();
        try {
            post.LoadDataFromCSVFile("t", "docno", "f", Home() + u'/');
        } catch (const EQvError& e) {
            failure = e.Message();
        }
        // The type of the connection goes back at once, before the checks, since the session is
        // really one of PostgreSQL or MariaDB and later statements depend on its type.
        Session->Connection->DbType = kept;
        if (c.fails) {
            EXPECT_TRUE(failure.startsWith(QString("The Oracle loader failed (exit status ") + c.code + ")"))
                << failure.toStdString();
            EXPECT_TRUE(failure.contains("line " + QString(c.code) + "\nRows rejected: 1")) << failure.toStdString();
        } else {
            EXPECT_EQ(failure, "");
        }
    }
    qputenv("PATH", path);
    qunsetenv("QV_LOADER_CODE");
}

TEST_P(QvImport, QuotedFieldNamesOfTheFirstLineAreReadAsTheirText)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    Keys({{"QvImpMapInFile", "T"}, {"QvImpHeaderRows", "1"}});
    // The test drives the import object itself instead of going through RunJob, so it has to
    // supply the evaluator with the settings and the name of the action, and to copy the job's id
    // into LastJob for the status check.
    TQvImport job(Provider.get());
    job.Mainparser = Eval.get();
    job.ActionName = "act";
    // Names quoted as a spreadsheet program writes them.
    ASSERT_NO_THROW(job.QvImport(QString(), WriteFile("named.csv", "\"docno\",\"amt\",note,\"item\",qty,\"rem\"\r\n"
                                                                   "D1,1,plain,I1,1,x\r\nD2,1,plain,I2,1,x\r\n"),
                                 "tester"));
    LastJob = job.JobId();
    EXPECT_EQ(JobStatus(), "Success");
    EXPECT_EQ(Rows("t"), 2);
}

// A file without a byte-order mark is read as UTF-8 only when all of it is: the names of its
// first line are read as its rows are, whatever the first line alone would say.
TEST_P(QvImport, NonAsciiFieldNamesOfAnUnmarkedFileAreReadAsTheWholeFileIs)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    Keys({{"QvImpMapInFile", "T"}, {"QvImpHeaderRows", "1"}});
    // Neither reading of this name exists in the structure, whose field is note, so both files
    // fail. The failure text quotes the name and so shows how the first line was decoded.
    const QByteArray names = "docno,amt,n\xC3\xB6te,item,qty,rem\r\n"; // "nöte" in UTF-8
    struct TCase {
        const char* what;
        QByteArray rows;
        QString name;
    };
    // The two bytes C3 B6 are one letter in UTF-8 but two characters in Windows-1252, so the
    // second case must report a name that is one character longer. The row in the second file has
    // the byte E9 before a comma, which no UTF-8 text can contain.
    for (const TCase& c : {TCase{"all UTF-8", "D1,1,gr\xC3\xBC\xC3\x9F,I1,1,x\r\n", QString::fromUtf8("n\xC3\xB6te")},
                           // A later row that is no UTF-8 makes the whole file Windows-1252.
                           TCase{"a Windows-1252 row", "D1,1,caf\xE9,I1,1,x\r\n", QString::fromUtf8("n\xC3\x83\xC2\xB6te")}}) {
        const QString failure = RunJob(WriteFile("names.csv", names + c.rows));
        EXPECT_TRUE(failure.contains("Field " + c.name + " not found.")) << c.what << ": " << failure.toStdString();
    }
}

// When the names are taken from the file, at least one line is passed over, even with a header
// count of 0. Counts of 0 and 1 both skip one line, and a count of 2 also skips the remark below
// the names.
TEST_P(QvImport, FieldNamesReadFromTheFirstLineAreNeverARow)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    struct TCase {
        const char* header;
        QByteArray bytes;
        int skip; // the lines before the first row, on either loader
    };
    const QByteArray names = "docno,amt,note,item,qty,rem\r\n";
    const QByteArray rows = "D1,1,plain,I1,1,x\r\nD2,1,plain,I2,1,x\r\n";
    for (const TCase& c : {TCase{"0", names + rows, 1}, TCase{"1", names + rows, 1},
                           TCase{"2", names + "made by the shop\r\n" + rows, 2}}) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        Keys({{"QvImpMapInFile", "T"}, {"QvImpHeaderRows", c.header}, {"QvImpThreadCount", "2"}});
        TQvImport job(Provider.get());
        job.Mainparser = Eval.get();
        job.ActionName = "act";
        ASSERT_NO_THROW(job.QvImport(QString(), WriteFile("named.csv", c.bytes), "tester")) << c.header;
        LastJob = job.JobId();
        EXPECT_EQ(JobStatus(), "Success") << c.header;
        EXPECT_EQ(UploadRow("remarks"), "Total Records:2, Inserted:2, Updated:0, Failed:0") << c.header;
        EXPECT_EQ(Rows("t"), 2) << c.header;
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where docno = 'docno'"), "0") << c.header;
        // The control file for Oracle's loader must skip the same number of lines as the load on
        // PostgreSQL. Its first line can be checked here without an Oracle server.
        EXPECT_EQ(job.OracleControlLines("f").value(0), "OPTIONS (SKIP=" + QString::number(c.skip) + ")") << c.header;
    }
    // A fault is reported at its line of the whole file, the line of the names counted.
    Keys({{"QvImpMapInFile", "T"}, {"QvImpHeaderRows", "0"}});
    const QString failure = RunJob(WriteFile("short.csv", names + "D1,1,,I1,1,\r\nD2,1,,I2\r\n"));
    EXPECT_TRUE(failure.contains("Line 3 of the file has 4 fields where 6 are mapped")) << failure.toStdString();
}

// The source is looked up by the name it was given, but in the folder for its outcome it has its
// ending in small letters: Orders.CSV becomes Orders.csv, with the rest of the name unchanged.
TEST_P(QvImport, ASourceNamedInCapitalsIsReadAndMovedByItsOwnName)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    const QByteArray good = "docno,amt,note,item,qty,rem\r\nD1,1,plain,I1,1,x\r\nD2,1,plain,I2,1,x\r\n";
    // The workbook is written once because one case uses it. The import turns it into a CSV file
    // first, so after the run both Book.xlsx and Book.csv are expected in the folder Success.
    WriteXlsx(HomePath("in/Book.XLSX"), {{"docno", "amt", "note", "item", "qty", "rem"},
                                         {"D1", "1", "plain", "I1", "1", "x"},
                                         {"D2", "1", "plain", "I2", "1", "x"}});
    struct TCase {
        QString source;
        QByteArray bytes; // empty: the workbook above
        const char* status;
        QStringList moved; // into in/ + the outcome's folder
    };
    for (const TCase& c : {TCase{"Orders.CSV", good, "Success", {"Success/Orders.csv"}},
                           TCase{"Short.Csv", "docno,amt,note,item,qty,rem\r\nD1,1,,I1\r\n", "Error-",
                                 {"Fail/Short.csv"}},
                           TCase{"Book.XLSX", QByteArray(), "Success", {"Success/Book.xlsx", "Success/Book.csv"}}}) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        const QString path = c.bytes.isEmpty() ? HomePath("in/" + c.source) : WriteFile(c.source, c.bytes);
        const QString failure = RunJob(path);
        // The beginning of the status is compared, because a failed load writes "Error-" followed
        // by its message, while a success is the bare word.
        EXPECT_TRUE(JobStatus().startsWith(c.status)) << c.source.toStdString() << ": " << failure.toStdString();
        if (failure.isEmpty()) {
            EXPECT_EQ(Rows("t"), 2) << c.source.toStdString();
        }
        EXPECT_FALSE(QFile::exists(path)) << c.source.toStdString() << " stays for the next run to import again";
        for (const QString& m : c.moved)
            EXPECT_TRUE(QFile::exists(HomePath("in/" + m))) << m.toStdString();
    }
}

TEST_P(QvImport, ADefinitionRowWithALongNameRunsTheJob)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    // The table holds the settings as columns, one row for each definition. The row here asks for
    // the names from the first line of the file and for two workers, so its list of mapped fields
    // can be empty.
    DbAdmin->Exec("create table QvImpDef (QvImpDefName varchar(100), QvImpTransid varchar(10), QvImpTextQualifier "
                  "varchar(1), QvImpMapInFile varchar(1), QvImpHeaderRows numeric(10), QvImpPrimayField varchar(50), "
                  "QvImpGroupField varchar(50), QvImpFieldSeperator varchar(1), QvImpMapFields varchar(2000), "
                  "QvImpThreadCount numeric(2), QvImpProcName varchar(100), QvImpBindToTStruct varchar(1), "
                  "QvImpStdColumnWidth numeric(5), QvImpIgnoreFldException varchar(1), QvImpOnlyAppend varchar(1), "
                  "QvImpProcessMode varchar(30))");
    DbAdmin->Exec("insert into QvImpDef values ('Sixteen_Chars_Nm', 'sinv', 'f', 't', 1, '', 'docno', ',', '', 2, '', "
                  "'t', 0, 'f', 't', 'only valid data')");
    // A fresh evaluator drops the keys set by the fixture. The job must take its settings from the
    // definition row, and if it did not read the row it would have no structure to post to. The
    // work folder is the one key given by hand.
    Eval = std::make_unique<TMarvexEVAL>(Provider.get());
    Keys({{"QvpDbDirPath", HomePath("work")}});
    const QString path = WriteFile("d.csv", "docno,amt,item,qty\r\nD1,1,I1,1\r\nD1,1,I2,2\r\nD2,3,I3,3\r\n");
    // The definition is stored with capitals and asked for in small letters, so the lookup must
    // not depend on case. The file has no note and no rem, and its three rows form two documents.
    ASSERT_EQ(RunJob(path, "sixteen_chars_nm"), "");
    EXPECT_EQ(JobStatus(), "Success");
    // The name has 16 characters and the job's row keeps the first 15, so the last letter is
    // missing. The check shows that the longer name is cut and does not make the insert fail.
    EXPECT_EQ(UploadRow("actname"), "sixteen_chars_n");
    EXPECT_EQ(UploadRow("remarks"), "Total Records:2, Inserted:2, Updated:0, Failed:0");
    EXPECT_FALSE(UploadRow("endtime").isEmpty());
    EXPECT_EQ(Rows("g"), 3);
}

// The runner of a post's statements on its own: groups in one transaction, a failing group undone
// alone while the others stay, a marked statement run without its marker, a session left usable.
TEST_P(QvImport, StatementGroupsRunAsOneTransactionWhereAFailingGroupIsUndoneAlone)
{
    if (!Pg)
        GTEST_SKIP() << "the statements are run pipelined on PostgreSQL";
    DbAdmin->Exec("create table sg (a int primary key, b text)");
    const QStringList statements{"insert into sg values (1, 'a')", "insert into sg values (2, 'b')",
                                 "#insert into sg values (3, 'marked')",
                                 "insert into sg values (4, 'x')", "insert into sg values (1, 'again')",
                                 "update sg set b = 'c' where a = 2", "insert into sg values (5, 'y')",
                                 "insert into sg values (5, 'z')", "insert into sg values (6, 'w')"};
    struct TCase {
        // The ends are counts from the start of the list, each one past the last statement of its
        // group. {2, 3, 5, 6, 8, 9} makes six groups: statements 0 and 1, then 2, then 3 and 4,
        // then 5, then 6 and 7, then 8.
        std::vector<int> ends;
        QString rows;
        QStringList failing;
    };
    // In the first case key 1 is inserted again by statement 4, so the row 4x of the same group is
    // undone with it; 5y goes the same way because of 5z. With nine groups 4x and 5y stay. As one
    // group the list stops at statement 4, so the second bad statement is not reported.
    const std::vector<TCase> cases{
        {{2, 3, 5, 6, 8, 9}, "1a,2c,3marked,6w", {statements[4], statements[7]}},
        // Every statement a group of its own: only the failing ones are left out.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "1a,2c,3marked,4x,5y,6w", {statements[4], statements[7]}},
        // One group: it fails whole.
        {{9}, "", {statements[4]}},
    };
    for (const TCase& c : cases) {
        DbAdmin->Exec("delete from sg");
        std::vector<std::pair<QString, QString>> failed;
        ASSERT_TRUE(ImportInternal::PgRunStatementGroups(*Session, statements, c.ends, failed));
        QStringList failing;
        for (const auto& f : failed) {
            failing << f.first;
            EXPECT_TRUE(f.second.contains("duplicate key")) << f.second.toStdString();
        }
        EXPECT_EQ(failing, c.failing);
        EXPECT_EQ(DbAdmin->Scalar("select coalesce(string_agg(a || b, ',' order by a), '') from sg"), c.rows);
        // The session is out of its pipeline and transaction.
        EXPECT_EQ(SelectRows(*Session, "select count(*) from sg").value(0).value(0),
                  QString::number(c.rows.isEmpty() ? 0 : c.rows.count(',') + 1));
    }
    // Consecutive inserts into the same columns, sent as one insert of their rows where nothing
    // fails: texts holding the values marker, quotes and a semicolon; other columns or another
    // statement between them end a run. A failing row anywhere leaves only its group out.
    const QStringList inserts{"insert into sg (a, b) values (1, 'x) values (y')",
                              "insert into sg (a, b) values (2, 'it''s; here');",
                              "insert into sg (b, a) values ('swapped', 3)",
                              "insert into sg (a, b) values (4, null)",
                              "update sg set b = coalesce(b, '') || '!' where a = 4",
                              "insert into sg (a, b) values (5, 'back\\slash')",
                              "insert into sg (a, b) values (6, 'six')"};
    // Row 4 starts as null and the update in its group makes it "!", so the text 4! also shows
    // that the update ran after the insert before it. Had the two been swapped, the update would
    // have found no row.
    const QString all = "1x) values (y,2it's; here,3swapped,4!,5back\\slash,6six";
    // The groups are statements 0 and 1, then 2, then 3 and 4, then 5 and 6. Statement 1 failing
    // takes rows 1 and 2 away, statement 5 failing takes 5 and 6. In the second case the statement
    // collides with a row saved by an earlier group.
    for (const int failing : {-1, 1, 5}) {
        DbAdmin->Exec("delete from sg");
        QStringList st = inserts;
        if (failing >= 0)
            st[failing] = "insert into sg (a, b) values (1, 'duplicate')";
        std::vector<std::pair<QString, QString>> failed;
        ASSERT_TRUE(ImportInternal::PgRunStatementGroups(*Session, st, {2, 3, 5, 7}, failed));
        EXPECT_EQ(failed.size(), failing < 0 ? 0u : 1u) << failing;
        QString rows = all;
        if (failing == 1)
            rows = "3swapped,4!,5back\\slash,6six";
        if (failing == 5)
            rows = "1x) values (y,2it's; here,3swapped,4!";
        EXPECT_EQ(DbAdmin->Scalar("select coalesce(string_agg(a || coalesce(b, ''), ',' order by a), '') from sg"),
                  rows)
            << failing;
    }
    // Inside a transaction of the session's own nothing is sent.
    Session->StartTransaction(Session->Connection->ConnectionName);
    // The call answers false here, in contrast to the runs above, where it answers true even
    // though groups failed. False means that the statements were not run at all, so the caller
    // still has them to run.
    std::vector<std::pair<QString, QString>> failed;
    EXPECT_FALSE(ImportInternal::PgRunStatementGroups(*Session, {"insert into sg values (9, 'n')"}, {1}, failed));
    Session->RollBack(Session->Connection->ConnectionName);
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sg where a = 9"), "0");
}

// A worker's statements kept in a file past the spool's buffer run as those kept in memory: the
// failing transactions (early, past the first syncs, the last) are found again in the file, read
// back out of order, and the rest is saved; nothing is left in the folder.
TEST_P(QvImport, StatementsSpilledToAFileRunAsThoseKeptInMemory)
{
    if (!Pg)
        GTEST_SKIP() << "the statements are run pipelined on PostgreSQL";
    DbAdmin->Exec("create table sg (a int primary key, b text)");
    constexpr int kGroups = 3000;
    // Group 0 holds the single row with key 0, so a group fails by inserting that key again.
    // Because of group 0 the number g is also the group's index in the spool.
    const std::set<int> failing{3, 1500, kGroups};
    const QString folder = HomePath("spool");
    QDir().mkpath(folder);
    // The first buffer is a gigabyte and keeps everything in memory. The second is 64 bytes, less
    // than two of these statements, so the spool has to go to its file almost at once. The
    // expectations are the same for both.
    for (const qsizetype buffer : {qsizetype(1) << 30, qsizetype(64)}) {
        DbAdmin->Exec("delete from sg");
        auto spool = std::make_unique<ImportInternal::TStatementSpool>(folder, buffer);
        spool->Add(QStringLiteral("insert into sg values (0, 'first')"));
        spool->EndGroup(QString(), 0, 0);
        for (int g = 1; g <= kGroups; ++g) {
            // Two rows a transaction; a failing one repeats the first transaction's key. The
            // second statement of each carries a marker of two bytes.
            spool->Add(QStringLiteral("insert into sg values (%1, 'g%2')").arg(failing.count(g) ? 0 : 2 * g + 1).arg(g));
            // The marker and the letter in the name are one character each in a QString but two
            // bytes each in UTF-8. A spool that mixed up lengths in characters and in bytes would
            // read the statements after this one from the wrong place.
            spool->Add(QStringLiteral("§insert into sg values (%1, 'Müller')").arg(2 * g + 2));
            spool->EndGroup(QStringLiteral("key%1").arg(g), g + 0.5, 10.0 * g);
        }
        // Nothing added: no transaction.
        spool->EndGroup(QStringLiteral("none"), 0, 0);
        // There are 3000 groups from the loop and the first one. The last EndGroup had no
        // statement before it and adds none.
        EXPECT_EQ(spool->Groups(), kGroups + 1);
        // The file has no name in the folder (an unnamed temporary file where the system has them).
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << buffer;
        std::vector<std::pair<QString, QString>> failed;
        std::vector<int> groups;
        ASSERT_TRUE(ImportInternal::PgRunStatementGroups(*Session, *spool, failed, &groups));
        EXPECT_EQ(groups, std::vector<int>({3, 1500, kGroups})) << buffer;
        ASSERT_EQ(failed.size(), 3u);
        EXPECT_EQ(failed[1].first, "insert into sg values (0, 'g1500')");
        EXPECT_TRUE(failed[1].second.contains("duplicate key")) << failed[1].second.toStdString();
        // Three of the 3000 groups are lost with both of their rows, so 1 + 2 * 2997 = 5995 rows
        // remain.
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from sg"), QString::number(1 + 2 * (kGroups - 3))) << buffer;
        EXPECT_EQ(DbAdmin->Scalar("select b from sg where a = 0"), "first");
        EXPECT_EQ(DbAdmin->Scalar("select b from sg where a = 5998"), "Müller");
        // These are the keys of the second statements of groups 3, 1500 and 3000, by 2 * g + 2.
        // Those statements had no fault of their own and must be gone with the first statement of
        // their group.
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from sg where a in (8, 3002, 6002)"), "0");
        // What a failed-records row names, read back out of order.
        ImportInternal::TStatementSpool::TGroup row;
        // The entry of group 1500 comes back with the record id 1500 + 0.5 and the row number 10 *
        // 1500. Group 2 is read after it, so reading has to work backwards through the file too.
        spool->Read(1500, row);
        EXPECT_EQ(row.Key, "key1500");
        EXPECT_EQ(row.RecId, 1500.5);
        EXPECT_EQ(row.TmpTblRowNo, 15000.0);
        spool->Read(2, row);
        EXPECT_EQ(row.Key, "key2");
        spool.reset();
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
}

// A transaction of several statements (header, grid rows, genmap target, master updates) whose
// statement the server refuses is undone whole, and only it: also two failing transactions next
// to each other, the 64th and 65th (where the statements are synced when each transaction sends
// eight commands, and in any case within one unanswered stretch), and one far after. The rest of
// the share is saved.
TEST_P(QvImport, AStatementTheServerRefusesUndoesItsWholeTransactionAndOnlyIt)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    // The 150 documents have two rows each and use the items I1 to I300, one item for each row.
    // D064 has I127 and I128, D065 has I129 and I130, and D130 has I259 and I260.
    AddItems(300);
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    for (int d = 1; d <= 150; ++d)
        for (int r = 0; r < 2; ++r)
            file += QString("D%1,1,n,I%2,1,x\r\n").arg(d, 3, 10, QChar('0')).arg(2 * d - 1 + r).toLatin1();
    // D064's second row, D065's first row and D130's second row.
    DbAdmin->Exec("alter table g add constraint gq check (item not in ('I128', 'I129', 'I260'))");
    // One worker takes all the documents in order, so the two failing ones really come one
    // directly after the other in its list of statements.
    Keys({{"QvImpThreadCount", "1"}});
    ASSERT_EQ(RunJob(WriteFile("r.csv", file)), "");
    EXPECT_EQ(JobStatus(), "Error");
    EXPECT_TRUE(UploadRow("remarks").contains("3 of the run's statements failed; the first: "))
        << UploadRow("remarks").toStdString();
    EXPECT_TRUE(UploadRow("remarks").contains("gq")) << UploadRow("remarks").toStdString();
    EXPECT_EQ(Pings(), QStringList{"0|stopped"});
    // The documents on either side of the failing ones are looked at by name, because a group cut
    // at the wrong place would take a neighbour with it or leave a part of the failed one behind.
    EXPECT_EQ(DbAdmin->Scalar("select string_agg(docno, ',' order by docno) from t where docno in ('D063', "
                              "'D064', 'D065', 'D066', 'D129', 'D130', 'D131')"),
              "D063,D066,D129,D131");
    EXPECT_EQ(Rows("t"), 147);
    EXPECT_EQ(Rows("g"), 294);
    EXPECT_EQ(Rows("tt"), 147);
    // The stock is still 0 for both items of the three failed documents, also for I127, I130 and
    // I259, whose grid rows the table would have taken. The updates of the masters were therefore
    // undone with the rest of their transaction.
    EXPECT_EQ(DbAdmin->Scalar("select string_agg(itemcode, ',' order by itemmasterid) from itemmaster where "
                              "stock = 0"),
              "I127,I128,I129,I130,I259,I260");
}

// The statements sent pipelined save what the statement table and the script procedure save.
TEST_P(QvImport, PipelinedStatementsSaveWhatTheScriptProcedureSaves)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    AddItems(600);
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    const QStringList notes{"", "say \"hi\" | there", "two\nlines, and a tab\there", QString::fromUtf8("caf\u00e9"),
                            "back\\slash\\n", "\\x27); drop table t; --", QString(4500, 'x')};
    // The rows of a document follow one another here and its header values agree. What differs
    // between the two runs is how the finished statements reach the server, not how the rows are
    // read.
    for (int d = 1; d <= 200; ++d)
        for (int r = 1; r <= 1 + d % 3; ++r)
            file += ToCp1252("D" + QString::number(d) + "," + QString::number(d % 17) + ".25,"
                             + Csv(notes[d % notes.size()]) + ",I" + QString::number((d - 1) * 3 + r) + ","
                             + QString::number(r) + ",r" + QString::number(r))
                    + "\r\n";
    QList<QStringList> outcomes;
    for (const bool pipelined : {true, false}) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        DbAdmin->Exec("delete from tt");
        DbAdmin->Exec("update itemmaster set stock = 0");
        // The ASSERT on the next line may leave the test with the switch off. TearDown turns it on
        // again, so no reset is needed here.
        RapidStatementsPipelined() = pipelined;
        ASSERT_EQ(RunJob(WriteFile("p.csv", file)), "") << pipelined;
        EXPECT_EQ(JobStatus(), "Success") << pipelined;
        outcomes << QStringList{
            DbAdmin->Scalar("select string_agg(concat_ws('~', docno, amt, coalesce(note, '<null>')), '|' order by "
                            "docno) from t"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', t.docno, g.item, g.qty, g.rem, g.grow), '|' order by "
                            "t.docno, g.grow) from g join t on g.tid = t.tid"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', docref, total, kind), '|' order by docref) from tt"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', itemcode, stock), '|' order by itemcode) from itemmaster"),
            UploadRow("remarks")};
    }
    EXPECT_EQ(Rows("t"), 200);
    EXPECT_EQ(outcomes[0], outcomes[1]);
}

TEST_P(QvImport, AFailingWorkerOrStatementFailsTheJobAndTheOthersFinish)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(40);
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    // There are 40 documents of one row each and four workers, so each worker has ten of them.
    // Worker 1 gets D2, D6 and so on up to D38, while D5 falls to worker 0.
    for (int d = 1; d <= 40; ++d)
        file += "D" + QByteArray::number(d) + ",1,n,I" + QByteArray::number(d) + ",1,x\r\n";
    struct TCase {
        const char* what;
        std::function<void()> arm;
        const char* ping1;
        const char* error;
        // The worker's session was lost: it writes no ping of its own (that would take a new
        // session, which would not hold the run's lock), and the run drops its table.
        bool sessionLost = false;
    };
    const std::vector<TCase> cases{
        {"a worker raising",
         [] {
             TImpThread::BeforePostHook() = [](int n) {
                 if (n == 1)
                     throw std::runtime_error("worker one broke");
             };
         },
         nullptr, "worker one broke"},
        {"a failing insert",
         [this] {
             // The table refuses one group's insert, which the validation cannot know.
             DbAdmin->Exec("alter table t add constraint tq check (docno <> 'D5')");
         },
         "stopped", "of the run's statements failed"},
        {"a connection killed mid-post",
         [] {
             // Between the statement table's creation and the streaming of its rows.
             RapidPostHook() = [](TImport& imp, const QString& stage) {
                 // The hook runs in each worker, so it acts for worker 1 alone and at one stage
                 // alone. There the worker ends its own server process, and its next use of the
                 // connection finds it dead.
                 if (imp.Start_ThreadID != "1" || stage != "copy")
                     return;
                 try {
                     imp.provider()->ExecSQL("select pg_terminate_backend(pg_backend_pid())", "", "", false);
                 } catch (const std::exception&) {
                     // The statement ends with its own connection.
                 }
             };
         },
         nullptr, "The connection of worker 1 of the run of job ", true},
    };
    for (const TCase& c : cases) {
        // The constraint is there only after the second case, so its removal is merely tried. Left
        // in place, it would make D5 fail in the third case as well and confuse the number of
        // completed workers.
        DbAdmin->TryExec("alter table t drop constraint tq");
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        c.arm();
        const QString path = WriteFile("w.csv", file);
        // A broken worker does not end the job: the others finish, the job runs to its end, and
        // the error is found in the status and the remarks. Hence the empty failure text in all
        // three cases.
        ASSERT_EQ(RunJob(path), "") << c.what;
        TImpThread::BeforePostHook() = nullptr;
        RapidPostHook() = nullptr;
        EXPECT_EQ(JobStatus(), "Error") << c.what;
        EXPECT_EQ(UploadRow("status"), "Failed") << c.what;
        EXPECT_TRUE(UploadRow("remarks").contains(c.error)) << c.what << ": " << UploadRow("remarks").toStdString();
        const QStringList pings = Pings();
        EXPECT_EQ(pings.filter("|completed").size(), 3) << c.what << ": " << pings.join(' ').toStdString();
        if (c.ping1) {
            EXPECT_EQ(pings.filter(c.ping1).size(), 1)
                << c.what << ": " << pings.join(' ').toStdString() << " " << UploadRow("remarks").toStdString();
        }
        if (c.sessionLost)
            EXPECT_EQ(pings.filter(QRegularExpression("^1\\|")).size(), 0) << pings.join(' ').toStdString();
        EXPECT_TRUE(QFile::exists(HomePath("in/Fail/w.csv"))) << c.what;
        EXPECT_EQ(TableExists(LastTemp), !c.sessionLost) << c.what << ": the table stays after an error, but not "
                                                                     "after a lost session";
        EXPECT_LT(Rows("t"), 40) << c.what;
        // A lost share costs ten documents and leaves 30, and the refused D5 leaves 39. The lower
        // bound of 25 therefore proves that the other workers saved their shares, and the upper
        // one that something is missing.
        EXPECT_GE(Rows("t"), 25) << c.what;
    }
}

// The job runner runs a script job that starts a rapid import, on an application made in the
// window: its qvapps.xml entry has an empty pwd and its password lies in the password file beside
// the program, which only the runner's own sign-in reads. Its exit status tells how the import
// ended.
TEST_P(QvImport, TheProgramRunsARapidImportOnAnApplicationMadeInTheWindow)
{
    WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
    WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
    // The user table holds the MD5 digest of the password in hex, while the program is given the
    // password itself on its standard input.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("s3cret", QCryptographicHash::Md5).toHex());
    DbAdmin->Exec("create table qvusers (username varchar(50), password varchar(100), email varchar(100))");
    DbAdmin->Exec("insert into qvusers values ('tester', '" + digest + "', '')");
    // (MariaDB keeps the workers' upper-case table apart from the name the runner reads.)
    if (!Pg)
        DbAdmin->Exec("create table qvuserlevelgroups (username varchar(50), usergroup varchar(50))");
    DbAdmin->Exec(QString("insert into ") + (Pg ? "QVUSERLEVELGROUPS" : "qvuserlevelgroups")
                  + " values ('tester', 'default')");
    DbAdmin->Exec(QString("create table qvpdef_jobs (jobid varchar(20), jname varchar(30), isactive varchar(1), "
                          "exp_editor_jobscript ") + (Pg ? "text" : "longtext")
                  + ", jobschedule varchar(20), weekday varchar(10), jday varchar(5), jhrs varchar(5), jminutes "
                    "varchar(5), ampm varchar(2), noofhrs varchar(5), noofmins varchar(5), jobstartfrom varchar(20))");
    // The script sets the same keys as the fixture, since the program is a process of its own and
    // knows nothing of Eval. The first argument of QvImport is empty because no stored definition
    // is used. The script goes into a quoted SQL text below as it is, so it must not contain a
    // single quote.
    const QString script = "QvImpTransid := {sinv}\nQvImpMapFields := {docno,amt,note,item,qty,rem}\n"
                           "QvImpGroupField := {docno}\nQvImpThreadCount := {2}\nQvImpHeaderRows := {1}\n"
                           "QvImpStdColumnWidth := {0}\nQvImpProcessMode := {only valid data}\nQvpDbDirPath := {"
                           + HomePath("work") + "}\nr := QvImport({}, {" + HomePath("in/orders.csv") + "}, {tester})";
    DbAdmin->Exec("insert into qvpdef_jobs (jobid, jname, isactive, exp_editor_jobscript) values ('J1', 'load', 't', '"
                  + script + "')");
    // The program is started in the home folder, where the application list and the password file
    // lie. Closing the write channel ends its input after the password line. It has two minutes to
    // finish, and its error output comes back trimmed, so a quiet run gives an empty text.
    const auto run = [&] {
        QProcess p;
        p.setWorkingDirectory(Home());
        p.start(QStringLiteral(QV_MANAGER_EXE), {"--run-job", "load", "--app", "app", "--user", "tester"});
        p.write("s3cret\n");
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    };
    const auto latest = [&](const char* column) {
        // The newest job comes first and Scalar takes the first row, so this tells about the
        // import the program has just run. Its id is made inside the program and not known to the
        // test.
        return DbAdmin->Scalar(QString("select ") + column + " from qvimpjobs order by jobdate desc, jobid desc");
    };
    // On MariaDB the refusal itself must reach the exit status and the error output. The branch
    // ends here, before AddItems, whose SQL is PostgreSQL's.
    if (!Pg) {
        WriteFile("orders.csv", "docno,amt,note,item,qty,rem\r\nD1,1,,I1,1,\r\n");
        const auto r = run();
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.startsWith("The job load failed: the rapid import ")) << r.second.toStdString();
        EXPECT_TRUE(r.second.contains("The rapid import is not available on MariaDB:")) << r.second.toStdString();
        return;
    }
    AddItems(6);
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    for (int d = 1; d <= 6; ++d)
        file += "D" + QByteArray::number(d) + ",1,n,I" + QByteArray::number(d) + ",1,x\r\n";
    WriteFile("orders.csv", file);
    auto r = run();
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(r.second, "");
    EXPECT_EQ(latest("status"), "Success");
    EXPECT_EQ(Rows("t"), 6);
    EXPECT_TRUE(QFile::exists(HomePath("in/Success/orders.csv")));
    // Rows the table refuses end the import "Error"; the run exits with 1 and names the job and
    // the import.
    DbAdmin->Exec("delete from t");
    DbAdmin->Exec("delete from g");
    DbAdmin->Exec("alter table t add constraint tq check (docno <> 'D5')");
    WriteFile("orders.csv", file);
    r = run();
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job load failed: the rapid import " + latest("jobid")
                                    + " ended with the status \"Error\": "))
        << r.second.toStdString();
    EXPECT_FALSE(r.second.contains('\n'));
    // Its table stays: the failed-records rows point into it.
    EXPECT_EQ(TempTables(), 1);
    // A line the load cannot read fails the import at its load; that table is dropped.
    WriteFile("orders.csv", "docno,amt,note,item,qty,rem\r\nD1,1,,I1,1,\r\nD2,1,,I2\r\n");
    // The third run fails at its load and drops its own table, so the count below is still 1: that
    // is the table of the second run, whose failed records point into it.
    r = run();
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job load failed: the rapid import " + latest("jobid")
                                    + " ended with the status \"Error-"))
        << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("Line 3 of the file has 4 fields where 6 are mapped")) << r.second.toStdString();
    EXPECT_EQ(TempTables(), 1);
}

// A transaction whose statement the server refuses (a value too long for its column, which the
// structure does not know) is listed in the failed records with its first row of the temporary
// table, as a transaction the validation refuses is.
TEST_P(QvImport, ATransactionTheServerRefusesIsListedWithItsRow)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    // The remark of D7 has 70 characters for a column of 60. Its transaction fails when its grid
    // row is inserted, after the validation has let it through, and the header of D7 must not
    // remain either.
    for (int d = 1; d <= 10; ++d)
        file += "D" + QByteArray::number(d) + ",1,n,I" + QByteArray::number(d) + ",1,"
                + (d == 7 ? QByteArray(70, 'x') : QByteArray("ok")) + "\r\n";
    Keys({{"QvImpThreadCount", "2"}});
    ASSERT_EQ(RunJob(WriteFile("long.csv", file)), "");
    EXPECT_EQ(JobStatus(), "Error");
    EXPECT_EQ(Rows("t"), 9);
    EXPECT_EQ(Rows("t", "docno = 'D7'"), 0);
    ASSERT_EQ(Rows("qvimpfailedrecords", "jobid = '" + LastJob + "'"), 1);
    ASSERT_FALSE(LastTemp.isEmpty());
    // D7 is the seventh record of the file, and the failed record must name that row's number in
    // the temporary table. Both sides are cast to text because the two columns need not print a
    // number in the same way.
    EXPECT_EQ(DbAdmin->Scalar("select cast(tmptblrowno as varchar(10)) from qvimpfailedrecords where jobid = '"
                              + LastJob + "'"),
              DbAdmin->Scalar("select cast(qvp_impsno as varchar(10)) from " + LastTemp + " where docno = 'D7'"));
    const QString status = DbAdmin->Scalar("select status from qvimpfailedrecords where jobid = '" + LastJob + "'");
    EXPECT_TRUE(status.contains("value too long")) << status.toStdString();
}

TEST_P(QvImport, StoredAsCsvTheRowDataLoadsWholeInOneTransaction)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(40);
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add("Qvp_StoreRapidDataAsCSVFile=T");
    gf->AppVarTypes = "c";
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    // These remarks are the ones a CSV load could confuse: a pipe, quotes, a line break, an
    // accent, and the word null, which has to stay a text and not become a null.
    const QStringList rems{"a|b", "say \"hi\"", "null", "two\nlines", QString::fromUtf8("\u00e9t\u00e9"), ""};
    for (int d = 1; d <= 20; ++d)
        for (int r = 1; r <= 2; ++r)
            file += ToCp1252("D" + QString::number(d) + ",2,n,I" + QString::number((d - 1) * 2 + r) + "," + QString::number(r)
                             + "," + Csv(rems[(d + r) % rems.size()]))
                    + "\r\n";
    Keys({{"QvImpThreadCount", "2"}});
    ASSERT_EQ(RunJob(WriteFile("c.csv", file)), "");
    EXPECT_EQ(JobStatus(), "Success");
    EXPECT_EQ(Rows("t"), 20);
    EXPECT_EQ(Rows("g"), 40);
    for (const QString& rem : rems) {
        if (rem.isEmpty())
            continue;
        EXPECT_GT(DbAdmin->Scalar("select count(*) from g where rem = '" + QString(rem).replace("'", "''") + "'").toInt(),
                  0)
            << rem.toStdString();
    }
    // Each of the 20 documents adds 1 + 2 to the stock, which makes 60. The master updates thus
    // happen once each, although the rows of t and g take the way through the load.
    EXPECT_EQ(DbAdmin->Scalar("select sum(stock) from itemmaster"), "60");
}

TEST_P(QvImport, RowDataSentAsItIsMadeLeavesNoFileOfItsOwn)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(10);
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add("Qvp_StoreRapidDataAsCSVFile=T");
    gf->AppVarTypes = "c";
    const QByteArray file = "docno,amt,note,item,qty,rem\r\nD1,2,n,I1,1,x\r\nD1,2,n,I2,2,y\r\nD2,2,n,I3,1,z\r\n";
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent);
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        // The workers' folder of the fixture.
        QDir(HomePath("work")).removeRecursively();
        RapidRowsSentAsProcessed() = sent;
        const QString failure = RunJob(WriteFile("c.csv", file));
        RapidRowsSentAsProcessed() = true;
        ASSERT_EQ(failure, "");
        EXPECT_EQ(Rows("t"), 2);
        EXPECT_EQ(Rows("g"), 3);
        const QStringList files = QDir(HomePath("work")).entryList({"*.csv"}, QDir::Files);
        // The grid rows go through a file either way; the rows of t only when they were not sent.
        EXPECT_EQ(files.filter(QRegularExpression("^t_")).isEmpty(), sent) << files.join(' ').toStdString();
        EXPECT_FALSE(files.filter(QRegularExpression("^g_t_")).isEmpty()) << files.join(' ').toStdString();
    }
}

// Groups D1 to D6 of two rows each; D6's second item is a key the master-detail map refuses
// (longer than a master row's key may be), so D6 fails after its save has made its rows. (It is
// the last: the map keeps a refused key and refuses every later transaction with it.)
QByteArray MapFailingFile()
{
    // D1 to D5 use the items I1 to I10 and are in order. D6 has I11 and then a key of 5100
    // characters. The pipe in the note is there for the row data files, which must not take it for
    // a separator.
    QByteArray file = "docno,amt,note,item,qty,rem\r\n";
    for (int d = 1; d <= 6; ++d)
        for (int r = 1; r <= 2; ++r)
            file += "D" + QByteArray::number(d) + "," + QByteArray::number(d) + ".5,\"n|" + QByteArray::number(d)
                    + "\",I" + (d == 6 && r == 2 ? QByteArray(5100, 'x') : QByteArray::number(2 * d - 2 + r)) + ","
                    + QByteArray::number(r) + ",r" + QByteArray::number(r) + "\r\n";
    return file;
}

// The row data stored as CSV files (sent as the share is processed or loaded from its file after
// it) saves what the statements save: a transaction whose map fails after its save leaves none of
// its rows in the loaded tables, the others load, and the files of the loaded run are the ones
// loaded. MariaDB refuses the job either way, before any row or file.
TEST_P(QvImport, RowDataStoredAsCsvSavesWhatTheStatementsSave)
{
    if (Pg)
        AddItems(20);
    const auto saved = [this] {
        // Besides the four tables the list has the keys of the failed records and the status and
        // remarks of the job, so the ways of storing must also agree on what they report about D6.
        return QStringList{
            DbAdmin->Scalar("select string_agg(concat_ws('~', docno, amt, note), '|' order by docno) from t"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', t.docno, g.item, g.qty, g.rem, g.grow), '|' order by "
                            "t.docno, g.grow) from g join t on g.tid = t.tid"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', docref, total, kind), '|' order by docref) from tt"),
            DbAdmin->Scalar("select string_agg(concat_ws('~', itemcode, stock), '|' order by itemcode) from itemmaster"),
            DbAdmin->Scalar("select string_agg(primaryfield, '|' order by primaryfield) from qvimpfailedrecords "
                            "where jobid = '" + LastJob + "'"),
            UploadRow("status"), UploadRow("remarks")};
    };
    struct TCase {
        const char* csv;
        bool sent;
    };
    QList<QStringList> outcomes;
    // The first case stores no CSV and is the measure for the other two: CSV rows sent during the
    // share, and CSV rows loaded from their file afterwards.
    for (const TCase c : {TCase{"F", true}, TCase{"T", true}, TCase{"T", false}}) {
        SCOPED_TRACE(std::string(c.csv) + (c.sent ? " sent" : " from its file"));
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        DbAdmin->Exec("delete from tt");
        DbAdmin->Exec("update itemmaster set stock = 0");
        QDir(HomePath("work")).removeRecursively();
        QDir().mkpath(HomePath("work"));
        gf->AppVars = std::make_unique<TStringList>();
        gf->AppVars->Add(QString("Qvp_StoreRapidDataAsCSVFile=") + c.csv);
        gf->AppVarTypes = "c";
        Keys({{"QvImpThreadCount", "1"}});
        RapidRowsSentAsProcessed() = c.sent;
        // When the share is done its rows are in the run's files, none held in the list.
        int held = -1;
        RapidPostHook() = [&](TImport& imp, const QString& stage) {
            if (stage != "post")
                return;
            held = 0;
            for (const auto& rec : *imp.dbCall()->structdef->RapidDataList)
                held += rec->FldVals->Count();
        };
        const QString failure = RunJob(WriteFile("m.csv", MapFailingFile()));
        // The hook refers to the variable held of this round, so it is taken away before the round
        // ends.
        RapidPostHook() = nullptr;
        RapidRowsSentAsProcessed() = true;
        if (Pg)
            EXPECT_EQ(held, 0);
        const QStringList files = QDir(HomePath("work")).entryList(QDir::Files);
        if (!Pg) {
            EXPECT_TRUE(failure.contains("The rapid import is not available on MariaDB:")) << failure.toStdString();
            EXPECT_EQ(Rows("t"), 0);
            EXPECT_EQ(Rows("g"), 0);
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
            continue;
        }
        ASSERT_EQ(failure, "");
        EXPECT_EQ(DbAdmin->Scalar("select string_agg(docno, ',' order by docno) from t"), "D1,D2,D3,D4,D5");
        EXPECT_EQ(Rows("g"), 10);
        // The refused key has 5100 characters, so a row of D6 that slipped into g would show up by
        // its length. D6 had made its rows before the map failed, and they have to be taken out of
        // the data to be loaded.
        EXPECT_EQ(Rows("g", "length(item) > 30"), 0);
        EXPECT_EQ(Rows("tt"), 5);
        EXPECT_EQ(Rows("qvimpfailedrecords", "jobid = '" + LastJob + "'"), 1);
        // The loaded files keep their loading names, and no other file of the run is left.
        EXPECT_EQ(files.filter(QRegularExpression("^qvrows_")), QStringList());
        if (*c.csv == 'T') {
            EXPECT_EQ(files.filter(QRegularExpression("^t_sinv\\d+\\.csv$")).isEmpty(), c.sent)
                << files.join(' ').toStdString();
            EXPECT_EQ(files.filter(QRegularExpression("^g_t_sinv\\d+\\.csv$")).size(), 1) << files.join(' ').toStdString();
        }
        outcomes << saved();
    }
    // On MariaDB each round left the loop early and there is nothing to compare.
    if (Pg) {
        ASSERT_EQ(outcomes.size(), 3);
        EXPECT_EQ(outcomes[1], outcomes[0]);
        EXPECT_EQ(outcomes[2], outcomes[0]);
    }
}

// A run that stops (at a group the validation refuses, or at one whose map fails) loads none of
// its rows and leaves no row data file, though the groups before the stop were written to theirs.
TEST_P(QvImport, AStoppedRunStoringAsCsvLeavesNoFile)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    AddItems(20);
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add("Qvp_StoreRapidDataAsCSVFile=T");
    gf->AppVarTypes = "c";
    QByteArray refused = "docno,amt,note,item,qty,rem\r\n";
    // The quantity 150 of D4 breaks the rule that qty is below 100. With one worker D1 to D3 have
    // already been processed and written when the run stops there; in the other file it is D1 to
    // D5.
    for (int d = 1; d <= 6; ++d)
        refused += "D" + QByteArray::number(d) + ",1,n,I" + QByteArray::number(d) + "," + (d == 4 ? "150" : "1")
                   + ",x\r\n";
    struct TCase {
        const char* what;
        QByteArray file;
    };
    for (const TCase& c : {TCase{"a group the validation refuses", refused}, TCase{"a group whose map fails", MapFailingFile()}}) {
        for (const bool sent : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (sent ? " sent" : " from its file"));
            DbAdmin->Exec("delete from t");
            DbAdmin->Exec("delete from g");
            QDir(HomePath("work")).removeRecursively();
            QDir().mkpath(HomePath("work"));
            Keys({{"QvImpThreadCount", "1"}, {"QvImpProcessMode", "stop on error"}});
            RapidRowsSentAsProcessed() = sent;
            const QString failure = RunJob(WriteFile("s.csv", c.file));
            RapidRowsSentAsProcessed() = true;
            Keys({{"QvImpProcessMode", "only valid data"}});
            EXPECT_EQ(failure, "");
            // The stop is the mode doing its work, so the job still runs to its end with an empty
            // failure text, and the worker's ping tells that it stopped.
            EXPECT_EQ(Pings(), QStringList{"0|stopped"});
            EXPECT_EQ(Rows("t"), 0);
            EXPECT_EQ(Rows("g"), 0);
            const QStringList files = QDir(HomePath("work")).entryList(QDir::Files);
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
        }
    }
}

TEST_P(QvImport, TheRapidPostGroupsValidatesAndStopsAsItsModeSays)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    AddItems(10);
    // No job runs in this test, so the tables for the pings and the failed records have to be
    // there before the first post writes to them.
    TQvImport(Provider.get()).checkForUploadQveJobsTables();
    struct TRow {
        const char* doc;
        const char* amt;
        const char* item;
        const char* qty;
    };
    struct TCase {
        const char* what;
        std::vector<TRow> rows;
        int mode; // pmOnlyValidData, pmStopOnError, pmProcessWithError
        bool extraColumn, ignore;
        const char* failure;
        // A group that fails under "process with error" is counted three times, as inserted, as
        // failed and as inserted with an error. A stop counts the group it stopped at and none
        // after it, which is why the third case has a total of 1 for two groups.
        int total, inserted, failed, withError, saved;
        const char* ping;
    };
    const std::vector<TCase> cases{
        {"rows of a group apart in the file are one transaction",
         {{"A", "1", "I1", "1"}, {"B", "2", "I2", "2"}, {"A", "3", "I3", "3"}}, pmOnlyValidData, false, false, "", 2, 2,
         0, 0, 2, "completed"},
        {"frame-1 values of later rows are ignored", {{"A", "5", "I1", "1"}, {"A", "7", "I2", "2"}}, pmOnlyValidData,
         false, false, "", 1, 1, 0, 0, 1, "completed"},
        {"stop on error executes nothing", {{"A", "1", "I1", "150"}, {"B", "2", "I2", "2"}}, pmStopOnError, false,
         false, "", 1, 0, 1, 0, 0, "stopped"},
        {"only valid data leaves the failed one out", {{"A", "1", "I1", "150"}, {"B", "2", "I2", "2"}}, pmOnlyValidData,
         false, false, "", 2, 1, 1, 0, 1, "completed"},
        {"with errors it is saved and counted", {{"A", "1", "I1", "150"}}, pmProcessWithError, false, false, "", 1, 1,
         1, 1, 1, "completed"},
        {"a column the structure lacks", {{"A", "1", "I1", "1"}}, pmOnlyValidData, true, false,
         "xyz not found in structure", 0, 0, 0, 0, 0, "stopped"},
        {"a column ignored when asked", {{"A", "1", "I1", "1"}}, pmOnlyValidData, true, true, "", 1, 1, 0, 0, 1,
         "completed"},
        {"an empty selection", {}, pmOnlyValidData, false, false, "", 0, 0, 0, 0, 0, "completed"},
    };
    int job = 0;
    for (const TCase& c : cases) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        DbAdmin->TryExec("drop table rp");
        // The table takes the place of the job's temporary table: text columns, the row number
        // qvp_impsno, and ThreadOrder, which puts the rows into the share of worker 0. It is made
        // anew for every case so that the row numbers start at 1 again.
        DbAdmin->Exec("create table rp (docno varchar, amt varchar, note text, item varchar, qty varchar, rem varchar, "
                      "xyz varchar, ThreadOrder varchar default '0', qvp_impsno serial)");
        for (const TRow& r : c.rows)
            DbAdmin->Exec(QString("insert into rp (docno, amt, note, item, qty, rem) values ('%1', '%2', '', '%3', "
                                  "'%4', '')")
                              .arg(r.doc, r.amt, r.item, r.qty));
        // The counters belong to this object, so each case gets a new one and starts at zero.
        TImport imp(Provider.get());
        imp.IgnoreFldException = c.ignore;
        const QString failure = RapidPost(imp, "J" + QString::number(++job), c.mode,
                                          QString("select qvp_impsno,docno,amt,note,item,qty,rem")
                                              + (c.extraColumn ? ",xyz" : "") + " from rp",
                                          "sinv");
        EXPECT_EQ(failure, c.failure) << c.what;
        EXPECT_EQ(imp.TotCnt, c.total) << c.what;
        EXPECT_EQ(imp.InsCnt, c.inserted) << c.what;
        EXPECT_EQ(imp.FailedCount, c.failed) << c.what;
        EXPECT_EQ(imp.InsCntWithErr, c.withError) << c.what;
        EXPECT_EQ(Rows("t"), c.saved) << c.what;
        EXPECT_EQ(DbAdmin->Scalar("select status from qvimpappping where jobid = '" + imp.ActJobId + "'"), c.ping)
            << c.what;
        EXPECT_EQ(Rows("QvImpFailedRecords", "jobid = '" + imp.ActJobId + "'"), c.failed) << c.what;
        if (c.failed > 0) {
            // Saved with its errors, the row names its record; otherwise it was not saved.
            const QString recid =
                DbAdmin->Scalar("select recordid from QvImpFailedRecords where jobid = '" + imp.ActJobId + "'");
            // The two sides must agree in both directions: a record id of 0 in every mode that
            // leaves the group out, and a real id when it was saved with its errors.
            EXPECT_EQ(recid == "0", c.mode != pmProcessWithError) << c.what << ": " << recid.toStdString();
        }
    }
    // The last case selects nothing, so g has to be empty after it. J3 and J8 are the third and
    // the eighth case, the stop and the empty selection.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from g"), "0");
    EXPECT_EQ(DbAdmin->Scalar("select remarks from qvimpappping where jobid = 'J3'"), "Validation Error");
    EXPECT_TRUE(DbAdmin->Scalar("select remarks from qvimpappping where jobid = 'J8'")
                    .startsWith("Total Records:0, Inserted:0, Updated:0, Failed:0 Obj creation ="));
}

// The row data sent while the share is processed (the default on PostgreSQL) against the store
// after the share: the same rows, counts, failure texts and pings, whatever fails on the way (a
// group the validation refuses, a stop at it, a row the table itself refuses in the load).
TEST_P(QvImport, RowDataSentAsTheShareIsProcessedSavesWhatTheStoreAfterItSaves)
{
    if (!Pg)
        GTEST_SKIP() << "the row data is loaded by COPY on PostgreSQL";
    AddItems(20);
    TQvImport(Provider.get()).checkForUploadQveJobsTables();
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add("Qvp_StoreRapidDataAsCSVFile=T");
    gf->AppVarTypes = "c";
    struct TCase {
        const char* what;
        int mode; // pmOnlyValidData, pmStopOnError, pmProcessWithError
        const char* refused; // a docno the table refuses, or ""
        int saved;
        bool fails;
    };
    // There are five groups, A to E, and B has the refused quantity of 150. Leaving B out saves
    // four, saving it with its error five. Where the table refuses the row of C, the load fails as
    // a whole, so not even A is saved.
    const std::vector<TCase> cases{
        {"a refused group in the middle is left out", pmOnlyValidData, "", 4, false},
        {"a refused group is saved with its error", pmProcessWithError, "", 5, false},
        {"a stop at the refused group saves nothing", pmStopOnError, "", 0, false},
        {"a row the table refuses fails the load", pmOnlyValidData, "C", 0, true},
    };
    // Groups of one or two rows; group B's second row has a quantity the validation refuses.
    const char* const rows[][4] = {{"A", "1", "I1", "1"},  {"B", "2", "I2", "2"},  {"B", "3", "I3", "150"},
                                   {"C", "4", "I4", "4"},  {"C", "5", "I5", "5"},  {"D", "6", "I6", "6"},
                                   {"E", "7", "I7", "7"}};
    int job = 0;
    for (const TCase& c : cases) {
        QList<QStringList> outcomes;
        for (const bool sent : {true, false}) {
            DbAdmin->TryExec("alter table t drop constraint tr");
            DbAdmin->Exec("delete from t");
            DbAdmin->Exec("delete from g");
            if (*c.refused)
                DbAdmin->Exec(QString("alter table t add constraint tr check (docno <> '%1')").arg(c.refused));
            DbAdmin->TryExec("drop table rp");
            DbAdmin->Exec("create table rp (docno varchar, amt varchar, note text, item varchar, qty varchar, rem "
                          "varchar, ThreadOrder varchar default '0', qvp_impsno serial)");
            for (const auto& r : rows)
                DbAdmin->Exec(QString("insert into rp (docno, amt, note, item, qty, rem) values ('%1', '%2', 'n|\"q\"', "
                                      "'%3', '%4', '')")
                                  .arg(r[0], r[1], r[2], r[3]));
            TImport imp(Provider.get());
            RapidRowsSentAsProcessed() = sent;
            const QString jobId = "S" + QString::number(++job);
            const QString failure =
                RapidPost(imp, jobId, c.mode, "select qvp_impsno,docno,amt,note,item,qty,rem from rp", "sinv");
            RapidRowsSentAsProcessed() = true;
            // Each run takes new record ids, which the server's message quotes.
            const QRegularExpression ids("\\d{10,}");
            const QString remarks =
                DbAdmin->Scalar("select remarks from qvimpappping where jobid = '" + jobId + "'").replace(ids, "<id>");
            // The remarks are compared up to " Obj creation". Where that part is missing, indexOf
            // gives -1 and left(-1) keeps the whole text, so the remarks of a failed run are
            // compared in full.
            outcomes << QStringList{
                QString(failure).replace(ids, "<id>"),
                QString("%1 %2 %3 %4 %5").arg(imp.TotCnt).arg(imp.InsCnt).arg(imp.FailedCount).arg(imp.InsCntWithErr)
                    .arg(imp.UpdCnt),
                DbAdmin->Scalar("select status from qvimpappping where jobid = '" + jobId + "'"),
                remarks.left(remarks.indexOf(" Obj creation")),
                DbAdmin->Scalar("select string_agg(concat_ws('~', docno, amt, note), '|' order by docno) from t"),
                DbAdmin->Scalar("select string_agg(concat_ws('~', t.docno, g.item, g.qty, g.grow), '|' order by "
                                "t.docno, g.grow) from g join t on g.tid = t.tid"),
                QString::number(Rows("QvImpFailedRecords", "jobid = '" + jobId + "'"))};
            EXPECT_EQ(Rows("t"), c.saved) << c.what << " sent " << sent;
            EXPECT_EQ(!failure.isEmpty(), c.fails) << c.what << " sent " << sent << ": " << failure.toStdString();
        }
        EXPECT_EQ(outcomes[0], outcomes[1]) << c.what;
    }
    DbAdmin->TryExec("alter table t drop constraint tr");
}

TEST_P(QvImport, AFailedAutoNumberIsAnErrorOfItsTransaction)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    AddItems(10);
    TQvImport(Provider.get()).checkForUploadQveJobsTables();
    // The header's ctl is numbered from the sequence table and may not be empty.
    Provider->SetStructure("tstructs", "sina", "Numbered",
                           LoadXMLData(Definition(RapidElements(Field("ctl", "<a12>True</a12><a2>Control</a2>"
                                                                             "<a6>autogenerate</a6>")),
                                                  "<a1>sina</a1>")),
                           false);
    struct TCase {
        const char* what;
        bool sequence;
        int mode; // pmOnlyValidData, pmStopOnError, pmProcessWithError
        int total, inserted, failed, saved;
        const char* ping;
    };
    // The sequence starts at 7, and its two documents draw 8 and 9, so lastno must end at 9 and
    // the numbers must differ. Without a row in the sequence table no number can be drawn, and the
    // mode decides what becomes of the document.
    const std::vector<TCase> cases{
        {"a number drawn saves the transaction", true, pmOnlyValidData, 2, 2, 0, 2, "completed"},
        {"no number leaves the transaction out", false, pmOnlyValidData, 2, 0, 2, 0, "completed"},
        {"no number stops the post", false, pmStopOnError, 1, 0, 1, 0, "stopped"},
        {"no number is saved with its error when asked", false, pmProcessWithError, 2, 2, 2, 2, "completed"},
    };
    int job = 0;
    for (const TCase& c : cases) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        DbAdmin->Exec("delete from sequence");
        if (c.sequence)
            DbAdmin->Exec("insert into sequence (sequenceid, prefix, transtype, fieldname, activesequence, lastno, "
                          "noofdigits) values (1, 'N', 'sina', 'ctl', 'T', 7, 3)");
        DbAdmin->TryExec("drop table rp");
        DbAdmin->Exec("create table rp (docno varchar, amt varchar, item varchar, qty varchar, ThreadOrder varchar "
                      "default '0', qvp_impsno serial)");
        // Document A has two rows and B one, so g holds three rows whenever both are saved.
        DbAdmin->Exec("insert into rp (docno, amt, item, qty) values ('A', '1', 'I1', '1'), ('A', '1', 'I2', '2'), "
                      "('B', '2', 'I3', '3')");
        TImport imp(Provider.get());
        const QString failure =
            RapidPost(imp, "N" + QString::number(++job), c.mode, "select qvp_impsno,docno,amt,item,qty from rp", "sina");
        EXPECT_EQ(failure, "") << c.what;
        EXPECT_EQ(imp.TotCnt, c.total) << c.what;
        EXPECT_EQ(imp.InsCnt, c.inserted) << c.what;
        EXPECT_EQ(imp.FailedCount, c.failed) << c.what;
        EXPECT_EQ(Rows("t"), c.saved) << c.what;
        EXPECT_EQ(Rows("g"), c.saved == 0 ? 0 : c.total == 2 ? 3 : 2) << c.what;
        EXPECT_EQ(DbAdmin->Scalar("select status from qvimpappping where jobid = '" + imp.ActJobId + "'"), c.ping)
            << c.what;
        EXPECT_EQ(Rows("QvImpFailedRecords", "jobid = '" + imp.ActJobId + "'"), c.failed) << c.what;
        if (c.failed > 0) {
            const QString status =
                DbAdmin->Scalar("select min(status) from QvImpFailedRecords where jobid = '" + imp.ActJobId + "'");
            // The failed record names the field whose number was missing, so the reason can be
            // read there and not only the fact that the document failed.
            EXPECT_TRUE(status.contains("(Error in ctl:")) << c.what << ": " << status.toStdString();
        }
        if (c.sequence) {
            EXPECT_EQ(DbAdmin->Scalar("select count(distinct ctl) from t where ctl like 'N%'"), QString::number(c.saved))
                << c.what << ": " << DbAdmin->Scalar("select string_agg(ctl, ',') from t").toStdString();
            EXPECT_EQ(DbAdmin->Scalar("select lastno from sequence"), "9") << c.what;
        }
    }
}

// A post that finds the transaction by its key updates it: the grid keeps the rows posted again,
// with the record ids they had, and the stored rows beyond the last one posted are deleted.
TEST_P(QvImport, AnUpdatingPostDeletesTheStoredGridRowsItNoLongerBrings)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    TQvImport(Provider.get()).checkForUploadQveJobsTables();
    // The invoice without its maps: the grid rows alone are under test.
    QString elements = RapidElements();
    // The cut at the first map removes the genmap too, since it stands after m1.
    elements.truncate(elements.indexOf("<m1 cat="));
    Provider->SetStructure("tstructs", "sinu", "Updated", LoadXMLData(Definition(elements, "<a1>sinu</a1>")), false);
    struct TCase {
        const char* what;
        int stored, posted;
    };
    const std::vector<TCase> cases{
        {"fewer rows delete the rest", 5, 3},
        {"one row keeps only the first", 4, 1},
        {"as many rows change nothing in number", 3, 3},
        {"more rows add the new ones", 2, 4},
    };
    // The first call passes no key and inserts; the second passes docno and finds the stored
    // invoice. They use different bases for the quantity, so row 1 has 11 after the first post and
    // 21 after the second, and an old row that was not updated would show.
    const auto post = [&](int rows, int qtyBase, const QString& primary, const QString& jobId) {
        DbAdmin->TryExec("drop table rp");
        DbAdmin->Exec("create table rp (docno varchar, amt varchar, note text, item varchar, qty varchar, rem varchar, "
                      "ThreadOrder varchar default '0', qvp_impsno serial)");
        for (int r = 1; r <= rows; ++r)
            DbAdmin->Exec(QString("insert into rp (docno, amt, note, item, qty, rem) values ('A', '1', '', 'I%1', "
                                  "'%2', '')")
                              .arg(r)
                              .arg(qtyBase + r));
        TImport imp(Provider.get());
        return RapidPost(imp, jobId, pmOnlyValidData, "select qvp_impsno,docno,amt,note,item,qty,rem from rp", "sinu",
                         primary);
    };
    int job = 0;
    for (const TCase& c : cases) {
        DbAdmin->Exec("delete from t");
        DbAdmin->Exec("delete from g");
        ASSERT_EQ(post(c.stored, 10, "", "U" + QString::number(++job)), "") << c.what;
        ASSERT_EQ(Rows("g"), c.stored) << c.what;
        // This and the later query look at the same rows from two sides: here the stored rows up
        // to the number posted, there the rows now in g up to the number stored. With 5 stored and
        // 3 posted both give the first three ids, with 2 and 4 both give the first two.
        const QString before = DbAdmin->Scalar("select string_agg(cast(cast(gid as bigint) as varchar), ',' order by "
                                               "grow) from g where grow <= " + QString::number(c.posted));
        ASSERT_EQ(post(c.posted, 20, "docno", "U" + QString::number(++job)), "") << c.what;
        EXPECT_EQ(Rows("t"), 1) << c.what;
        QStringList want;
        for (int r = 1; r <= c.posted; ++r)
            want << QString("%1|I%1|%2").arg(r).arg(20 + r);
        EXPECT_EQ(DbAdmin->Scalar("select string_agg(cast(cast(grow as int) as varchar) || '|' || item || '|' || "
                                  "cast(cast(qty as int) as varchar), ',' order by grow) from g"),
                  want.join(','))
            << c.what;
        // The rows posted again are the stored records, updated in place.
        EXPECT_EQ(DbAdmin->Scalar("select string_agg(cast(cast(gid as bigint) as varchar), ',' order by grow) from g "
                                  "where grow <= " + QString::number(c.stored)),
                  before)
            << c.what;
    }
}

TEST_P(QvImport, AnUpdatingPostUpdatesWhatItsGenmapPosted)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    AddItems(10);
    TQvImport(Provider.get()).checkForUploadQveJobsTables();
    // The casts to int in the checks below drop the decimals, so 5.00 reads as 5 whatever scale
    // the column has.
    const auto post = [&](const char* amt, const QString& primary, const QString& jobId) {
        DbAdmin->TryExec("drop table rp");
        DbAdmin->Exec("create table rp (docno varchar, amt varchar, note text, item varchar, qty varchar, rem varchar, "
                      "ThreadOrder varchar default '0', qvp_impsno serial)");
        DbAdmin->Exec(QString("insert into rp (docno, amt, note, item, qty, rem) values ('A', '%1', '', 'I1', '2', '')")
                          .arg(amt));
        TImport imp(Provider.get());
        return RapidPost(imp, jobId, pmOnlyValidData, "select qvp_impsno,docno,amt,note,item,qty,rem from rp", "sinv",
                         primary);
    };
    // A new invoice posts its target; the update of the invoice updates that target in place.
    ASSERT_EQ(post("5", "", "G1"), "");
    ASSERT_EQ(DbAdmin->Scalar("select cast(cast(total as int) as varchar) from tt"), "5");
    EXPECT_EQ(post("7", "docno", "G2"), "");
    EXPECT_EQ(Rows("t"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select cast(cast(amt as int) as varchar) from t"), "7");
    EXPECT_EQ(Rows("tt"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select cast(cast(total as int) as varchar) from tt"), "7");
    // The item was posted with the quantity 2 both times, and the stock stays at 2. An update must
    // take account of what the first post added and not add the quantity again.
    EXPECT_EQ(DbAdmin->Scalar("select cast(cast(stock as int) as varchar) from itemmaster where itemcode = 'I1'"), "2");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvimpfailedrecords"), "0");
}

TEST_P(QvImport, ARepostAppliesWhatItsTargetsPostToTheirMasters)
{
    if (!Pg)
        GTEST_SKIP() << "the rapid post executes its statements on PostgreSQL";
    TQvImport(Provider.get()).checkForUploadQveJobsTables();
    // An invoice without maps of its own whose genmap target adds its total to the stock of the
    // item GEN.
    QString elements = RapidElements();
    elements.truncate(elements.indexOf("<m1 cat="));
    elements += "<gm1 cat=\"genmap\"><a1>gm1</a1><a3>tgm</a3><a4>dc1</a4><a6>True</a6><a8><docref "
                "type=\"field\">docno</docref><total type=\"field\">amt</total><kind>GEN</kind></a8></gm1>";
    Provider->SetStructure("tstructs", "sinr", "Reposted", LoadXMLData(Definition(elements, "<a1>sinr</a1>")), false);
    // The copy is renamed throughout, so its closing tag is found as </tgm>. The inner element has
    // such a tag as well, which is why the map goes in before the last one. The map reads kind,
    // which the genmap fills with GEN, and so always reaches the master of that name.
    QString target = TargetElements().replace("tgt", "tgm");
    target.insert(target.lastIndexOf("</tgm>"),
                  "<m2 cat=\"mdmap\"><a1>m2</a1><a3>kind</a3><a4>stock</a4><a5>total</a5><a6>itemcode</a6>"
                  "<a7>kind</a7><a8>itemmaster</a8><a9>Add</a9><a16>False</a16></m2>");
    Provider->SetStructure("tstructs", "tgm", "Target", LoadXMLData(target), false);
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'GEN', 0, 0)");
    DbAdmin->Exec("create table rp (docno varchar, amt varchar, note text, item varchar, qty varchar, rem varchar, "
                  "ThreadOrder varchar default '0', qvp_impsno serial)");
    DbAdmin->Exec("insert into rp (docno, amt, note, item, qty, rem) values ('A', '5', '', 'I1', '2', '')");
    {
        // The import object is gone before the repost begins, so the repost works from what is
        // stored in the database.
        TImport imp(Provider.get());
        ASSERT_EQ(RapidPost(imp, "R1", pmOnlyValidData, "select qvp_impsno,docno,amt,note,item,qty,rem from rp", "sinr"),
                  "");
    }
    ASSERT_EQ(DbAdmin->Scalar("select cast(cast(stock as int) as varchar) from itemmaster where itemcode = 'GEN'"), "5");
    // The invoice's amount changes behind the job's back; the repost brings its target along,
    // and the target's master with it.
    DbAdmin->Exec("update t set amt = 9");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid numeric(16), genmapname varchar(100), "
                  "status numeric(2), errormsg varchar(500))");
    // The request names the structure and the record id and leaves the status null. The engine is
    // expected to set it to 1; concat skips the null error text, so the check for "1" also says
    // that there was no error.
    DbAdmin->Exec("insert into repostgenmap select 'sinr', tid, '', null, null from t");
    TDoCoreAction engine(Provider.get());
    engine.RepostGenmap();
    EXPECT_EQ(DbAdmin->Scalar("select concat(status, errormsg) from repostgenmap"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select cast(cast(total as int) as varchar) from tt"), "9");
    // The stock moves from 5 to 9, not to 14: the repost has to apply the change of 4 in the
    // target's total and not the new total on top of the old one.
    EXPECT_EQ(DbAdmin->Scalar("select cast(cast(stock as int) as varchar) from itemmaster where itemcode = 'GEN'"), "9");
    EXPECT_FALSE(Session->InTransaction());
}

// Each test is run once for PostgreSQL and once for MariaDB. Most skip themselves on MariaDB,
// where the rapid import is refused; those that stay check that refusal or need no working import
// there.
INSTANTIATE_TEST_SUITE_P(Servers, QvImport, ::testing::Values("PG", "MY"));

} // namespace
