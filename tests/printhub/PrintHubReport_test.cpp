// Report-template prints, PDF forms and print to file with its log tables on both servers.

#include "PrintHubTest.h"

#include "uStoreData.h"

#include <QProcess>

namespace {

// Prints saved "sinv" records through the print hub and checks the files made, the messages raised
// and the rows logged. SetUp stores two report templates, "rep" and "rep2", whose titles differ,
// so the text of a PDF tells which form ran. Each test saves what records it needs and takes its
// hubs from Hub(). Those hubs share one Parser and the global gf, so a script variable or start
// folder set through one is seen by the next hub in the same test.
class PrintReports : public PrintHubTest {
protected:
    void SetUp() override
    {
        PrintHubTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it is asked for here before
        // the templates are stored in the database.
        if (IsSkipped())
            return;
        StoreReport("rep", DocnoDesign("First"));
        StoreReport("rep2", DocnoDesign("Second"));
    }
    // If pdftotext cannot be started the result is empty, so a check for expected text fails
    // rather than passes.
    QString Pdftotext(const QString& file)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", file, "-"});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Only EQvError is turned into text. Any other exception type passes through and fails the
    // test.
    QString Raised(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    }
    QList<QStringList> Rows(const QString& sql) { return SelectRows(*Session, sql, {}, "<null>"); }
};

} // namespace

TEST_P(PrintReports, FastReportPrintNamesAndFolders)
{
    const double id = SaveRecord("F-1");
    auto h = Hub();
    EXPECT_EQ(Raised([&] { h->FastReportPrint(id, "rep.pdf", "", QString()); }),
              "Form/File Name not defined to create PDF file");
    EXPECT_FALSE(QDir(HomePath("Printdocs")).exists()) << "nothing made before the check";
    EXPECT_EQ(Raised([&] { h->FastReportPrint(0, "rep.pdf", "x.pdf", QString()); }),
              "Recordid not defined to create print document.");

    // Outside a service session a bare file name goes to Printdocs/.
    EXPECT_EQ(h->FastReportPrint(id, "rep.pdf", "one.pdf", QString()), "one.pdf");
    // The template's text is No [q1."docno"], so "No F-1" shows that the query's docno parameter
    // was filled from the saved record.
    EXPECT_TRUE(Pdftotext(HomePath("Printdocs/one.pdf")).contains("No F-1"));
    EXPECT_FALSE(h->MultiPrintDocs);

    // A list runs each form into the folder under its own name.
    h->RecidList = {Id(id)};
    // With more than one form the given name many.pdf is not used. The forms come in separated by
    // commas and the files go out joined by "|".
    EXPECT_EQ(h->FastReportPrint(id, "rep.pdf,rep2.pdf", "many.pdf", QString()), "rep.pdf|rep2.pdf");
    EXPECT_TRUE(h->MultiPrintDocs);
    EXPECT_TRUE(Pdftotext(HomePath("Printdocs/rep2.pdf")).contains("Second"));

}

TEST_P(PrintReports, FailingSecondFormAndServiceFolders)
{
    const double id = SaveRecord("F-2");
    auto h = Hub();
    const QString start = gf->StartPath;
    QDir().mkpath(HomePath("elsewhere"));
    // The list is worked through form by form, so the missing second form raises only after
    // rep.pdf is on disk. A caller that catches this error has to expect part of the output.
    const QString m = Raised([&] { h->FastReportPrint(id, "rep.pdf,nosuch.pdf", "l.pdf", HomePath("elsewhere")); });
    EXPECT_FALSE(m.isEmpty());
    EXPECT_TRUE(QFile::exists(HomePath("elsewhere/Printdocs/rep.pdf")))
        << "the first document was written, in the Printdocs folder of the given start folder";
    // The start folder is global and was switched for this call only. It has to come back on the
    // error path too, or later prints would land under elsewhere/.
    EXPECT_EQ(gf->StartPath, start) << "the start folder is restored";
    EXPECT_TRUE(Traced("Exception on Creating FastReport."));
    EXPECT_EQ(Raised([&] { h->FastReportPrint(id, "nosuch.pdf", "n.pdf", QString()); }), "Printform Not Found.");

    // In a service session x.pdf with out.pdf and no folder ends in PDF/ under the start folder.
    gf->IsService = true;
    auto s = Hub();
    EXPECT_EQ(s->FastReportPrint(id, "rep.pdf", "out.pdf", QString()), "out.pdf");
    // The flag sits in gf rather than in the hub, so it is put back as soon as the service print
    // is done.
    gf->IsService = false;
    EXPECT_TRUE(QFile::exists(HomePath("PDF/out.pdf")));
}

TEST_P(PrintReports, ReportLookupFallsBackToTheTemplateTable)
{
    auto h = Hub();
    // The lookup drops the extension and ignores case: "REP.pdf" finds the caption "rep".
    EXPECT_EQ(h->GetPrintSourceFormat("REP.pdf"), "dozuri") << "quverareports is missing: the templates table";
    EXPECT_EQ(h->GetPrintSourceFormat("nosuch"), "");
    // The same hub is asked before and after this table is made, so its existence must not be
    // remembered from an earlier call. The table is still empty at the next check: its existence,
    // not a matching row, turns off the fallback.
    DbAdmin->Exec("create table quverareports (caption varchar(50))");
    EXPECT_EQ(h->GetPrintSourceFormat("rep"), "") << "with the older table, it answers";
    DbAdmin->Exec("insert into quverareports values ('Rep')");
    EXPECT_EQ(h->GetPrintSourceFormat("rep"), "dozuri");
}

TEST_P(PrintReports, PdfPrintNamingAndReportFallback)
{
    const double id = SaveRecord("P-1");
    auto h = Hub();
    EXPECT_EQ(Raised([&] { h->PDFPrint(id, "", "f"); }), "Form/File Name not defined to create PDF file");
    EXPECT_EQ(Raised([&] { h->PDFPrint(0, "rep", "f"); }), "Recordid not defind to create PDF file");
    EXPECT_EQ(Raised([&] { h->PDFPrint(id, "nosuch", "f"); }), "PDF Doc Not Found.");
    // A report template: the produced files joined by "|".
    h->RecidList = {Id(id)};
    EXPECT_EQ(h->PDFPrint(id, "rep.pdf,rep2.pdf", "x"), "rep.pdf|rep2.pdf");
    // Report output of PDFPrint goes to PDF/, whereas FastReportPrint outside a service session
    // writes to Printdocs/.
    EXPECT_TRUE(QFile::exists(HomePath("PDF/rep2.pdf")));

    // A PDF form: the output name rules, once the form renderer is in the build.
    DbAdmin->Exec("insert into pdfprops (name, caption, blobno, props, transid) values ('pf', 'pf', 1, "
                  "'<root name=\"pf\"><reportheader height=\"0\"></reportheader><reportfooter height=\"0\">"
                  "</reportfooter><page><pageheader height=\"0\"></pageheader><controls height=\"500\"><p1>"
                  "<c name=\"t1\" type=\"textbox\" top=\"0\" left=\"0\" width=\"50\" height=\"10\" "
                  "constant=\"x\" bold=\"false\" italic=\"false\"/></p1></controls><pagefooter height=\"0\">"
                  "</pagefooter></page><sqls></sqls></root>', 'sinv')");
    // Raised() is not enough here because there are three outcomes: printed, skipped when the
    // build has no renderer, and failed for any other message. GTEST_SKIP returns from the
    // function it stands in, so it must be in the test body.
    try {
        h->PDFPrint(id, "pf", "bare");
    } catch (const EQvError& e) {
        if (e.Message().contains("not available in this build"))
            GTEST_SKIP() << e.Message().toStdString();
        FAIL() << e.Message().toStdString();
    }
    // The name was given as "bare", so the extension is added by the print.
    EXPECT_TRUE(QFile::exists(HomePath("PDF/bare.pdf")));
}

TEST_P(PrintReports, QueueRecordRowThroughItsReportAndFirstFailureKept)
{
    const double id = SaveRecord("Q-9");
    DbAdmin->Exec("insert into qvprintjobs values ('REPJOB', 'repiv', 'rep.pdf')");
    // The first row names a structure that does not exist, the second a good record.
    StoreIview("repiv", "select transid, recordid, filename, filepath, 'f' as source from qvprinting where jobid = 'r1' "
                        "order by filename");
    // Only r0 is waiting in the queue. The r1 rows are already 'done' and serve as data for repiv,
    // whose order by filename puts the failing a.pdf before the good b.pdf.
    DbAdmin->Exec("insert into qvprinting (jobid, jobname, transid, recordid, filename, status) values ('r0', 'REPJOB', "
                  "null, null, null, 'inqueue'), ('r1', null, 'nosuch', 1, 'a.pdf', 'done'), ('r1', null, 'sinv', "
                  + Id(id) + ", 'b.pdf', 'done')");
    QStringList told;
    {
        auto h = Hub();
        // Hub() sets this to true for its usual caller; the queue run is tested with it off.
        h->CallFromIview = false;
        h->OnAddExportJobsException = [&](const QString& r, const QString&) { told << r; };
        h->BulkPrint(QString());
    }
    EXPECT_TRUE(QFile::exists(HomePath("Printdocs/b.pdf"))) << "the good record after the failure is printed";
    EXPECT_TRUE(Scalar("select status from qvprinting where jobid = 'r0'").startsWith("Error-"))
        << "the first failure stays the job's status";
    // The handler is called once, for the failing row; the good row adds nothing.
    EXPECT_EQ(told, QStringList{"1"});
}

TEST_P(PrintReports, QvPrintOfARecordAndItsLogRow)
{
    const double id = SaveRecord("V-1");
    Parser->RegisterVar("Qvp_PrintURLAuthentication", u'c', "u,secret");
    Parser->RegisterVar("Qvp_PrintUploadType", u'c', "ftp");
    auto h = Hub();
    h->ActionName = "an action name longer than twenty-five";
    const QString r = h->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "", "", "TRUE", "");
    EXPECT_TRUE(h->IsDirectPrint);
    // The default name is the forms, "_" and the call's time stamp, in the folder PrintJobs.
    EXPECT_TRUE(r.startsWith(HomePath("PrintJobs/rep.pdf_"))) << r.toStdString();
    // One occurrence of the home folder means that the path is not prefixed twice and that a
    // single file is listed.
    EXPECT_EQ(r.count(HomePath("")), 1) << r.toStdString();
    // Everything after the underscore is 23 characters wide, so a change to the time stamp's
    // format or to the ending shows up here.
    EXPECT_EQ(r.size(), HomePath("PrintJobs/rep.pdf_").size() + 23) << r.toStdString();
    const auto rows = Rows("select totallines, succlines, status, fileserverauth, directprint, act_script_name, "
                           "printfiletype, uploadtype from qvprintdetails");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toDouble(), 1);
    EXPECT_EQ(rows[0][1].toDouble(), 1);
    EXPECT_EQ(rows[0][2], "Success");
    EXPECT_EQ(rows[0][3], "u") << "the password part never reaches the table";
    EXPECT_EQ(rows[0][4], "T");
    // The action name is cut to its first 25 characters.
    EXPECT_EQ(rows[0][5], "an action name longer tha");
    EXPECT_EQ(rows[0][6], "Html");
    EXPECT_EQ(rows[0][7], "ftp");
    EXPECT_FALSE(LogText().contains("secret"));
    EXPECT_FALSE(Traces.join("\n").contains("secret"));

    // "TSTRUCT" is no source: nothing printed, a success logged; "yes" is no direct print.
    auto u = Hub();
    EXPECT_EQ(u->QvPrint("TSTRUCT", "sinv", Id(id), "rep.pdf", "", "", "yes", ""), "");
    EXPECT_FALSE(u->IsDirectPrint);
    // One row comes from the first hub and one from this call. The source word is case-sensitive,
    // as "tstruct" printed above, while the direct print flag was accepted as "TRUE".
    EXPECT_EQ(Scalar("select count(*) from qvprintdetails where status = 'Success'"), "2");
    EXPECT_EQ(Scalar("select count(*) from qvprintexceptiondetails"), "0");
}

TEST_P(PrintReports, QvPrintOfIviewRowsWithAFailingRow)
{
    const double a = SaveRecord("R-1"), b = SaveRecord("R-2");
    StoreIview("rowsiv", "select transid, recordid, printforms, saveto from rowsrc where k <= {lim} order by k");
    DbAdmin->Exec("create table rowsrc (k " + Num() + "(3), transid varchar(10), recordid " + Num()
                  + "(16), printforms varchar(30), saveto varchar(200))");
    const QString out = HomePath("rows/");
    DbAdmin->Exec("insert into rowsrc values (1, 'sinv', " + Id(a) + ", 'rep.pdf', '" + out + "r1.pdf'), (2, 'sinv', "
                  + Id(b) + ", 'rep.pdf', '" + out + "r2.pdf'), (3, 'sinv', " + Id(a) + ", 'nosuch.pdf', '" + out
                  + "r3.pdf'), (4, 'sinv', " + Id(b) + ", 'rep2.pdf', '" + out + "r4.pdf')");
    auto h = Hub();
    // Parameters are separated by "~" and may carry a type in brackets: lim gets the value 5 with
    // type n, b gets x. With lim at 5 the query returns all four rows.
    const QString m = Raised([&] { h->QvPrint("iview rows", "rowsiv", "lim(n)=5~b=x", "", "", "", "", ""); });
    EXPECT_EQ(m, "Error in QvPrint-Printform Not Found.");
    EXPECT_EQ(Parser->GetVarValue("lim"), "5");
    // LastVarType belongs to the latest lookup, so it is read before b is fetched.
    EXPECT_EQ(Parser->LastVarType, "n");
    EXPECT_EQ(Parser->GetVarValue("b"), "x");
    // Row 3 fails but row 4 is still printed, so the error is raised only after the last row.
    for (const char* f : {"r1.pdf", "r2.pdf", "r4.pdf"})
        EXPECT_TRUE(QFile::exists(out + f)) << f;
    const auto rows = Rows("select totallines, succlines, status from qvprintdetails");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toDouble(), 4);
    EXPECT_EQ(rows[0][1].toDouble(), 3);
    // The tables hold the bare message; the "Error in QvPrint-" prefix is only on the raised one.
    EXPECT_EQ(rows[0][2], "Printform Not Found.");
    const auto ex = Rows("select lineno, errormsg, transid from qvprintexceptiondetails");
    ASSERT_EQ(ex.size(), 1);
    // Lines are counted from 1, so the third row is logged as 3.
    EXPECT_EQ(ex[0][0].toDouble(), 3);
    EXPECT_EQ(ex[0][1], "Printform Not Found.");

    // An iview name wider than its column keeps its exception row.
    auto w = Hub();
    EXPECT_FALSE(Raised([&] { w->QvPrint("iview", "twelve_chars", "", "", "", "", "", ""); }).isEmpty());
    // The 12 characters of the name are cut to 10, giving "twelve_cha".
    EXPECT_EQ(Scalar("select count(*) from qvprintexceptiondetails where iviewname = 'twelve_cha'"), "1");
}

INSTANTIATE_TEST_SUITE_P(Servers, PrintReports, ::testing::Values("PG", "MY"));
