// The bulk print queue on both servers: record rows and job rows, their statuses and end times,
// the bulk SQL's values bound, the worker number and the job id refused or matched as values,
// and the first failure of a job kept.

#include "PrintHubTest.h"

namespace {

// Queues print work as rows of qvprinting, runs BulkPrint over them and reads the outcome back
// from the row's status and end time, the written .docx and the log. A row with a null jobid
// prints the one record its transid and recordid name. A row with a jobid goes through qvprintjobs
// to a stored iview, whose SQL, filled from paramsnamevalue, selects the records to print. The
// queue rows, jobs and iviews must be stored before BulkPrint is called, since it works from the
// tables.
class PrintQueue : public PrintHubTest {
protected:
    void SetUp() override
    {
        PrintHubTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so without this check
        // the form would still be stored for a skipped server.
        if (IsSkipped())
            return;
        // The form's single paragraph holds ~docno, so the printed text tells which record was
        // used: Q-1 gives "Q Q-1".
        StoreForm("wq.docx", "M", "wq.docx", "autosize=false,", QString(), Docx(docxfix::P("Q ~docno")));
    }
    // The caller gives nine SQL values, jobid to paramsnamevalue, already quoted or null; the
    // tenth column, source, is fixed to 'a'.
    void Row(const QString& values)
    {
        // A record row's own row is its record: "a" prints it through the word processor.
        DbAdmin->Exec("insert into qvprinting (jobid, jobname, transid, recordid, filename, printfilename, status, threadno, "
                      "paramsnamevalue, source) values (" + values + ", 'a')");
    }
    QString Status(const QString& where) { return Scalar("select status from qvprinting where " + where); }
    // Counts rows instead of reading the time, so "1" means a matching row has ended and "0" that
    // its end time is null or no row matches.
    QString Ended(const QString& where)
    {
        return Scalar("select count(*) from qvprinting where enddatetime is not null and " + where);
    }
    std::unique_ptr<TPrintDocs> QueueHub()
    {
        auto h = Hub();
        h->CallFromIview = false;
        h->storedata = nullptr;
        return h;
    }
};

} // namespace

TEST_P(PrintQueue, RecordRowsGetTheirStatusAndEndTime)
{
    const double id1 = SaveRecord("Q-1"), id2 = SaveRecord("Q-2");
    // The two rows differ in status, capitals and worker number, yet the run for worker "0" takes
    // both.
    Row("null, null, 'sinv', " + Id(id1) + ", 'f1', 'wq.docx', 'InQueue', 1, null");
    Row("null, null, 'sinv', " + Id(id2) + ", 'f2', 'nosuchform', 'inprogress', 2, null");
    QStringList failed;
    {
        auto h = QueueHub();
        h->OnAddExportJobsException = [&](const QString& r, const QString& m) { failed << r + "|" + m; };
        // The result is true although f2 fails: a failed row is told by ErrMsg, the callback and
        // its status, not by the return value.
        EXPECT_TRUE(h->BulkPrint("0"));
        EXPECT_EQ(h->ErrMsg, "Error-Print Document Not Found");
        EXPECT_EQ(h->parser, Parser.get()) << "the caller's evaluator is given back";
        EXPECT_EQ(h->storedata, nullptr);
        EXPECT_TRUE(h->DbObjs.empty());
    }
    EXPECT_EQ(Status("filename = 'f1'"), "Completed");
    EXPECT_EQ(Ended("filename = 'f1'"), "1");
    EXPECT_EQ(Status("filename = 'f2'"), "Error-Print Document Not Found") << "Error- and 24 characters";
    EXPECT_EQ(failed, QStringList{Id(id2) + "|Error-Print Document Not Found"});
    // The job's document: the job id (the filename column) before the form's extension.
    EXPECT_EQ(docxfix::BodyText(HomePath("PrintJobs/f1.docx")), "Q Q-1");
}

TEST_P(PrintQueue, WorkerNumberIsAValueOrRefused)
{
    const double id = SaveRecord("Q-3");
    Row("null, null, 'sinv', " + Id(id) + ", 'f3', 'wq.docx', 'inqueue', 3, null");
    Row("null, null, 'sinv', " + Id(id) + ", 'f4', 'wq.docx', 'inqueue', 4, null");
    try {
        // The text begins with a valid number, so reading only the leading digits would accept it;
        // the whole string has to be an integer.
        QueueHub()->BulkPrint("3; drop table qvprinting");
        FAIL() << "no error";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains("is not an integer")) << e.Message().toStdString();
    }
    // Both rows still being there shows that the table survived the refused call.
    EXPECT_EQ(Scalar("select count(*) from qvprinting"), "2");
    QueueHub()->BulkPrint("3");
    EXPECT_EQ(Status("filename = 'f3'"), "Completed");
    EXPECT_EQ(Status("filename = 'f4'"), "inqueue");
}

TEST_P(PrintQueue, ServiceRunMatchesItsJobIdAsAValue)
{
    StoreIview("jobiv", "select docno, 'a' as source from t where docno = '{dn}'");
    DbAdmin->Exec("insert into qvprintjobs values ('J1', 'jobiv', 'wq.docx')");
    SaveRecord("Q-5");
    Row("'7', 'J1', null, null, null, null, 'inqueue', null, 'dn=Q-5'");
    {
        auto h = QueueHub();
        h->ForQvService = true;
        h->CallFromIview = true;
        // Joined into the SQL as text, the quote would end the literal and the "or" would hold for
        // the queued row. Compared as one value it equals no jobid, so row 7 keeps its status.
        h->ExJobId = "x' or '1'='1";
        h->BulkPrint(QString());
    }
    EXPECT_EQ(Status("jobid = '7'"), "inqueue") << "the job id matches nothing";
    {
        auto h = QueueHub();
        h->ForQvService = true;
        h->ExJobId = "7";
        h->BulkPrint(QString());
        EXPECT_EQ(h->ErrMsg, "");
    }
    EXPECT_EQ(Status("jobid = '7'"), "Completed");
    EXPECT_EQ(docxfix::BodyText(HomePath("PrintJobs/7.docx")), "Q Q-5");
}

TEST_P(PrintQueue, JobRowsStatusesAndBulkSqlRules)
{
    DbAdmin->Exec("insert into qvprintjobs values ('OK', 'okiv', 'wq.docx'), ('NONE', 'noneiv', 'wq.docx'), "
                  "('BAD', 'badiv', 'wq.docx'), ('LIST', 'listiv', 'wq.docx'), ('INJ', 'injiv', 'wq.docx')");
    SaveRecord("L-1");
    SaveRecord("L-2");
    StoreIview("okiv", "  SELECT docno, 'a' as source from t where docno = '{dn}'");
    StoreIview("noneiv", "select docno, 'a' as source from t where docno in (:ids)");
    StoreIview("badiv", "update t set docno = 'x'");
    StoreIview("listiv", "select docno, 'a' as source from t where docno in (:ids) order by docno");
    // {n} stands without quotes here, so j5's value would turn the condition into amt > 0 or 1=1;
    // it is refused instead.
    StoreIview("injiv", "select docno, 'a' as source from t where amt > {n}");
    Row("'j1', 'OK', null, null, null, null, 'inqueue', null, 'dn=L-1'");
    Row("'j2', 'NONE', null, null, null, null, 'inqueue', null, 'ids='");
    Row("'j3', 'BAD', null, null, null, null, 'inqueue', null, null");
    // The doubled quotes store ids='L-1','L-2', which makes the condition docno in ('L-1','L-2').
    Row("'j4', 'LIST', null, null, null, null, 'inqueue', null, 'ids=''L-1'',''L-2'''");
    Row("'j5', 'INJ', null, null, null, null, 'inqueue', null, 'n=0 or 1=1'");
    Row("'j6', 'MISSING', null, null, null, null, 'inqueue', null, null");
    {
        auto h = QueueHub();
        h->BulkPrint(QString());
    }
    EXPECT_EQ(Status("jobid = 'j1'"), "Completed") << "blanks and capitals before select";
    EXPECT_EQ(Status("jobid = 'j2'"), "Error-No Records Found") << "an empty list is (' ')";
    EXPECT_EQ(Status("jobid = 'j3'"), "Error-Invalid select statement");
    EXPECT_EQ(Status("jobid = 'j4'"), "Completed");
    EXPECT_TRUE(Status("jobid = 'j5'").startsWith("Error-The value of {n} is")) << Status("jobid = 'j5'").toStdString();
    // The update of badiv was refused before it ran, not merely reported: no docno became 'x'.
    EXPECT_EQ(Scalar("select count(*) from t where docno = 'x'"), "0");
    EXPECT_EQ(Status("jobid = 'j6'"), "inqueue") << "a missing job keeps its status";
    EXPECT_EQ(Ended("jobid = 'j6'"), "0");
    // Both records of one job land in one document, in the order the iview's SQL returns them.
    EXPECT_EQ(docxfix::BodyText(HomePath("PrintJobs/j4.docx")), "Q L-1\n\nQ L-2");
}

// Rows whose statements ran but printed nothing (no row's source chose a way to print) are not
// "Completed": the status says "Nothing Printed", the log the whole reason; a job that printed
// one of its rows is done.
TEST_P(PrintQueue, RowsThatPrintedNothingFail)
{
    DbAdmin->Exec("insert into qvprintjobs values ('NOSRC', 'nosrciv', 'wq.docx'), ('SOME', 'someiv', 'wq.docx')");
    // This id is kept for the record row r1 and its log line. With N-2 it makes the 2 rows that
    // the log counts for nosrciv.
    const double id = SaveRecord("N-1");
    SaveRecord("N-2");
    StoreIview("nosrciv", "select docno from t order by docno");
    // N-1 gets the source 'x', which prints nothing, and N-2 gets 'a', so k2.docx holds N-2 alone.
    StoreIview("someiv", "select docno, case when docno = 'N-2' then 'a' else 'x' end as source from t order by docno");
    Row("'k1', 'NOSRC', null, null, null, null, 'inqueue', null, null");
    Row("'k2', 'SOME', null, null, null, null, 'inqueue', null, null");
    // A record row whose own row names no way to print.
    DbAdmin->Exec("insert into qvprinting (jobid, transid, recordid, filename, printfilename, status, source) values "
                  "(null, 'sinv', " + Id(id) + ", 'r1', 'wq.docx', 'inqueue', null)");
    {
        auto h = QueueHub();
        h->BulkPrint(QString());
    }
    EXPECT_EQ(Status("jobid = 'k1'"), "Error-Nothing Printed");
    EXPECT_EQ(Ended("jobid = 'k1'"), "1");
    EXPECT_EQ(Status("jobid = 'k2'"), "Completed");
    EXPECT_EQ(docxfix::BodyText(HomePath("PrintJobs/k2.docx")), "Q N-2");
    EXPECT_EQ(Status("filename = 'r1'"), "Error-Nothing Printed");
    const QString log = LogText();
    EXPECT_TRUE(log.contains("\\uPrintDocs\\BulkPrint - Nothing Printed: none of the 2 rows the report SQL of the "
                             "iview nosrciv returned has the source \"a\" (a print form) or \"f\" (a report "
                             "template) in its column source"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Nothing Printed: the queue row of sinv " + Id(id) + " has no source")) << log.toStdString();
}

// The TEST_P cases run only through this line, once for each of the two servers.
INSTANTIATE_TEST_SUITE_P(Servers, PrintQueue, ::testing::Values("PG", "MY"));
