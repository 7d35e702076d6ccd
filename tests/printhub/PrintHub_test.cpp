// The print hub's lifecycle, names and settings list, and the print forms of a record (text and
// word processor) on both servers.

#include "PrintHubTest.h"

#include "UPrintReport.h"
#include "uDbKind.h"
#include "uStoreData.h"
#include "uTPrinterSettings.h"

#include <QFileInfo>
#include <QPrinter>

// ---- Without a server ------------------------------------------------------------------------

TEST(PrintHub, AnUnusedHubIsFreedAndCreateDBCallNeedsATransaction)
{
    { TPrintDocs unused; }
    TPrintDocs h;
    // These are the values of a hub nobody has configured: it asks for the print dialog and does
    // not count itself as called from an iview.
    EXPECT_TRUE(h.ShowPrintDialogForPrint);
    EXPECT_FALSE(h.CallFromIview);
    try {
        h.CreateDBCall();
        FAIL() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Transaction is not attached."));
    }
    // The refusal must leave the hub as it was. Neither the flag nor storedata may suggest that a
    // data-entry object exists after CreateDBCall has thrown.
    EXPECT_FALSE(h.bCreateDBCall);
    EXPECT_EQ(h.storedata, nullptr);
}

TEST(PrintHub, RemoveFileExtAndCommaText)
{
    // The name is cut at the first dot, not the last, so "a.b.pdf" gives "a" and not "a.b". A name
    // without a dot comes back whole, and an empty one stays empty.
    const QList<QPair<QString, QString>> cases = {
        {"a.b.pdf", "a"}, {"invoice", "invoice"}, {"inv.pdf", "inv"}, {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TPrintDocs::RemoveFileExt(in), out) << in.toStdString();
    // An item is quoted when it holds a blank, a comma or a quote, and a quote inside it is
    // doubled: q"t is written as "q""t". The plain a.pdf stays bare.
    EXPECT_EQ(TPrintDocs::CommaText({"a.pdf", "b c.pdf", "x,y", "q\"t"}), "a.pdf,\"b c.pdf\",\"x,y\",\"q\"\"t\"");
    EXPECT_EQ(TPrintDocs::CommaText({}), "");
}

TEST(PrintHub, SettingsListTable)
{
    TPrintDocs h;
    // The last item has no terminating comma: it is not read.
    h.ApplySettings(" AutoSize=true,autogrow=true ,ShowPrintDialog=TRUE,customPaperheight=11.5,gridtables=1;3(2 1 10 4),"
                    "PaperSize=A4,noofcopies=2,pageheadtable=Head,defaultdecimals=3,unknown=x,leftmargin=1.5",
                    false);
    // Setting names match whatever their case, and the blank before the first name does not count.
    // The item named unknown is passed over without stopping the items after it.
    EXPECT_TRUE(h.AutoSize);
    EXPECT_FALSE(h.AutoGrow) << "a value with a trailing blank is not true";
    EXPECT_TRUE(h.ShowPrintDialog) << "values are compared lower-cased";
    EXPECT_EQ(h.CustomPaperHeight, "11.5");
    // A comma ends an item, so a list inside a value is written with semicolons and turned back on
    // reading: "1;3(2 1 10 4)" becomes "1,3(2 1 10 4)".
    EXPECT_EQ(h.GridTables, "1,3(2 1 10 4)");
    // Text values are stored lower-cased as well, not just compared that way, so A4 is kept as
    // "a4" and Head as "head".
    EXPECT_EQ(h.PaperSize, "a4");
    EXPECT_EQ(h.NoOfCopy, "2");
    EXPECT_EQ(h.PageHeadTable, "head");
    EXPECT_EQ(h.DefaultDecimals, "3");
    EXPECT_EQ(h.LeftMargin, "") << "no comma after the last item";
    // The same setting that was dropped above is taken once a comma ends it.
    h.ApplySettings("leftmargin=1.5,", false);
    EXPECT_EQ(h.LeftMargin, "1.5");
    // The queue applies only the switches, grid tables and decimals.
    TPrintDocs q;
    // The second argument selects the queue's reduced set: the switch in this list is taken while
    // the paper size beside it is left empty.
    q.ApplySettings("papersize=a3,autosize=true,", true);
    EXPECT_TRUE(q.AutoSize);
    EXPECT_EQ(q.PaperSize, "");
}

TEST(PrintHub, LogTableStatementsPerDatabase)
{
    // The whole statement is compared, blanks included, so a changed column, length or type name
    // shows up here. Between these two databases just the text type differs, varchar2 against
    // varchar.
    EXPECT_EQ(TPrintDocs::PrintExceptionTableSql(TDbKind::Oracle),
              "Create table QvPrintExceptionDetails(Id varchar2(100), Transid varchar2(5),Recordid numeric(15),IviewName "
              "varchar2(10), FormNames varchar2(200),FileName varchar2(500),Lineno numeric(5), ErrorMsg varchar2(1000))");
    EXPECT_EQ(TPrintDocs::PrintExceptionTableSql(TDbKind::MsSql),
              "Create table QvPrintExceptionDetails(Id varchar(100), Transid varchar(5),Recordid numeric(15),IviewName "
              "varchar(10), FormNames varchar(200),FileName varchar(500),Lineno numeric(5), ErrorMsg varchar(1000))");
    // Only the start and the end are pinned down for this longer statement. The checks after it
    // look at the type of calledon, which differs by database: date, datetime or timestamp.
    const QString oracle = TPrintDocs::PrintDetailsTableSql(TDbKind::Oracle);
    EXPECT_TRUE(oracle.startsWith("CREATE TABLE qvprintdetails(id varchar2(100), sessionid varchar2(30), username "
                                  "varchar2(50),calledon date, context varchar2(50),act_script_name varchar2(25),"));
    EXPECT_TRUE(oracle.endsWith("DirectPrint varchar2(1),  totallines numeric(5),succlines numeric(5), status varchar2(500))"));
    const QString ms = TPrintDocs::PrintDetailsTableSql(TDbKind::MsSql);
    EXPECT_TRUE(ms.contains("calledon datetime,") && !ms.contains("varchar2"));
    EXPECT_EQ(TPrintDocs::PrintDetailsTableSql(TDbKind::MariaDb), TPrintDocs::PrintDetailsTableSql(TDbKind::MySql));
    EXPECT_TRUE(TPrintDocs::PrintDetailsTableSql(TDbKind::Postgre).contains("calledon timestamp,"));
    // A database kind without a statement of its own gives an empty text and no error, so a caller
    // has to test for empty before executing it.
    EXPECT_EQ(TPrintDocs::PrintDetailsTableSql(TDbKind::Access), "");
}

// ---- On the servers ---------------------------------------------------------------------------

class PrintHubServer : public PrintHubTest {};

TEST_P(PrintHubServer, StructureCacheByExactNameAndStoreReload)
{
    auto h = Hub();
    // The first request for a name makes its entry, and a repeated request returns the same
    // pointer.
    uPrintDocs::TDbObj* a = h->GetDbObj("sinv");
    EXPECT_EQ(h->GetDbObj("sinv"), a);
    EXPECT_NE(h->GetDbObj("SINV"), a) << "names differ in case: two entries";
    EXPECT_EQ(h->DbObjs.size(), 2u);
    EXPECT_EQ(a->parser->VarIndex("docno") >= 0, true) << "the fields are the cache's variables";
    // The pointer a belongs to the cache emptied here, so it is not used past this line.
    h->FreeDbObjs();
    EXPECT_TRUE(h->DbObjs.empty());

    // Without an own data-entry object the reload only traces.
    TStoreData* before = h->storedata;
    h->SetStoreData(5);
    EXPECT_TRUE(Traced("dbcall is not assigned"));
    EXPECT_TRUE(Traced("Unable to load record to storedata for 5"));
    EXPECT_EQ(h->storedata, before);

    // Both records are saved before the hub gets its data-entry object, so the two reloads below
    // read finished records.
    const double id1 = SaveRecord("D1"), id2 = SaveRecord("D2");
    // From here on the hub has a data-entry object of its own, and SetStoreData loads records
    // where it merely traced before.
    h->CreateDBCall();
    TStoreData* sd = h->storedata;
    h->SetStoreData(id1);
    EXPECT_EQ(h->storedata, sd) << "the same store object";
    EXPECT_EQ(sd->GetFieldValue("docno", 1), "D1");
    // sd is kept from before the first load and still shows the new record, so a reload refills
    // the store object and pointers to it stay usable.
    h->SetStoreData(id2);
    EXPECT_EQ(sd->GetFieldValue("docno", 1), "D2");
}

// A text template at path (its folder made); false when it cannot be written.
static bool WriteTextTemplate(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile t(path);
    // A short write counts as a failure too. The file is closed when t goes out of scope, before
    // the caller prints from it.
    return t.open(QIODevice::WriteOnly) && t.write(text) == text.size();
}

TEST_P(PrintHubServer, TextFormWritesTheRecordsValues)
{
    const double id = SaveRecord("INV-9", "40");
    StoreForm("txt1", "D", "inv.txt", "autosize=false,");
    // The ph block is printed for the record, with the padded names in braces replaced by its
    // values. The table block is repeated for each row of dc2, so the record's rows a and b must
    // both appear.
    ASSERT_TRUE(WriteTextTemplate(HomePath("Docs/inv.txt"), "<ph>\r\nInvoice {docno     } Amount {amt     }\r\n</ph>\r\n"
                                                           "<table name=items source=dc2>\r\nItem {item     }\r\n</table>\r\n"));
    auto h = Hub();
    h->PrintDocument(id, "txt1", HomePath("out.txt"), false);
    // The text is read from dpfile.txt and not from the out.txt handed to PrintDocument. A service
    // run names the file after the form instead, as the test below shows.
    const QString text = QString::fromLatin1(ReadAll(HomePath("dpfile.txt")));
    EXPECT_TRUE(text.contains("Invoice INV-9")) << text.toStdString();
    EXPECT_TRUE(text.contains("Item a")) << text.toStdString();
    EXPECT_TRUE(text.contains("Item b")) << text.toStdString();
}

// A form and a file named by ":" and a variable are resolved before the text print takes them:
// as a service the form's name makes the file the text is written to.
TEST_P(PrintHubServer, ATextFormNamedByAVariableIsPrintedUnderTheResolvedName)
{
    const double id = SaveRecord("INV-7", "30");
    StoreForm("txt1", "D", "inv.txt", "autosize=false,");
    ASSERT_TRUE(WriteTextTemplate(HomePath("Docs/inv.txt"), "<ph>\r\nInvoice {docno     }\r\n</ph>\r\n"));
    // The parser holds what the names stand for, so both variables must be registered before
    // PrintDocument is given ":formvar" and ":filevar".
    Parser->RegisterVar("formvar", u'c', "txt1");
    Parser->RegisterVar("filevar", u'c', "named.txt");
    // The destructor clears the service flag even when the print throws, so the flag does not stay
    // set for the code that runs after the test.
    struct TService {
        TGeneralFunctions* g;
        ~TService() { g->IsService = false; }
    } service{gf};
    gf->IsService = true;
    auto h = Hub();
    h->PrintDocument(id, ":formvar", ":filevar", false);
    // A file of this name would mean that the form's name was used before its variable was looked
    // up.
    EXPECT_FALSE(QFile::exists(HomePath(":formvar.txt")));
    const QString text = QString::fromLatin1(ReadAll(HomePath("txt1.txt")));
    EXPECT_TRUE(text.contains("Invoice INV-7")) << text.toStdString();
}

// A form's paper settings go to the printer the print uses (the program's printer), not to one
// made and dropped on the way.
TEST_P(PrintHubServer, PrintSettingsAreAppliedToTheProgramsPrinter)
{
    // PDF output needs no physical printer, so the copy count can be checked on a machine without
    // one.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(HomePath("settings.pdf"));
    SetProgramPrinter(&printer);
    const auto savedList = TPrinterSettings::PrinterList;
    // The list is replaced by a fixed one so that the result does not depend on the printers
    // installed where the test runs.
    TPrinterSettings::PrinterList = [] { return QStringList({"PDF"}); };
    // Declared after printer, the guard is destroyed before it, so the program's printer is
    // withdrawn while the local object is still alive. The saved printer list goes back at the
    // same moment.
    struct TRestore {
        std::function<QStringList()> list;
        ~TRestore()
        {
            SetProgramPrinter(nullptr);
            TPrinterSettings::PrinterList = list;
        }
    } restore{savedList};
    auto h = Hub();
    // The number of copies arrives as text: blanks around it are ignored and something that is no
    // number means 1. Since "3" comes first, the 1 expected for "x" must really be set; a count
    // left alone would still be 3.
    for (const auto& [copies, expected] : std::vector<std::pair<QString, int>>{{"3", 3}, {"x", 1}, {" 2 ", 2}}) {
        h->NoOfCopy = copies;
        h->PaperOrientation = "Landscape";
        TPrinterSettings ps;
        h->LoadPrintSettings(ps);
        EXPECT_EQ(printer.copyCount(), expected) << copies.toStdString();
    }
}

TEST_P(PrintHubServer, WordFormFillsItsTemplateAndTheGateRefuses)
{
    const double id = SaveRecord("W-1");
    // The form is stored with a full Windows path, of which just the file name wf.docx is used
    // under Docs/. The word ~docno in the template is the place for the record's value.
    StoreForm("wf", "M", "C:\\forms\\wf.docx", "autosize=false,", QString(), Docx(docxfix::P("Doc ~docno")));
    {
        // Each print gets a hub of its own that is gone before the checks, so the files and the
        // log are read after the hub has finished.
        auto h = Hub();
        h->PrintDocument(id, "wf", HomePath("filled.docx"), false);
    }
    EXPECT_TRUE(QFile::exists(HomePath("Docs/wf.docx"))) << "the template went to Docs/ under its file name";
    EXPECT_EQ(docxfix::BodyText(HomePath("filled.docx")), "Doc W-1");

    // A gate value other than "t" is the reason of the refusal; PrintDocForm only logs it.
    Parser->RegisterVar("doprint", u'c', "Not approved");
    {
        auto h = Hub();
        h->PrintDocument(id, "wf", HomePath("refused.docx"), false);
    }
    // The refusal must leave no output file behind, and PrintDocument returns without an
    // exception, so the log is where the reason can be found.
    EXPECT_FALSE(QFile::exists(HomePath("refused.docx")));
    EXPECT_TRUE(LogText().contains("LOG\\uPrintDocs\\PrintDocForm( overload with 4 params ) - Not approved"));

    // A missing form is logged the same way; another doctype prints nothing.
    {
        auto h = Hub();
        h->PrintDocument(id, "nosuch", HomePath("x.docx"), false);
        StoreForm("other", "Q", "o.txt", "");
        h->PrintDocument(id, "other", HomePath("o.docx"), false);
    }
    EXPECT_TRUE(LogText().contains("PrintDocForm( overload with 4 params ) - Print Document Not Found."));
    EXPECT_FALSE(QFile::exists(HomePath("o.docx")));
}

TEST_P(PrintHubServer, PrintDocumentChecksItsArguments)
{
    auto h = Hub();
    // Returns the text of the error, or an empty string when PrintDocument does not throw. An
    // empty result therefore means that the arguments were accepted, not that something was
    // printed.
    const auto message = [&](double id, const QString& form, const QString& file) {
        try {
            h->PrintDocument(id, form, file, false);
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(1, "", "f"), "Form/File Name not defined for printing the document");
    EXPECT_EQ(message(1, "f", ""), "Form/File Name not defined for printing the document");
    // An id of 0 counts as no record. It is given with a form and a file, because a missing name
    // is reported with the other message.
    EXPECT_EQ(message(0, "f", "g"), "Recordid not defind for printing the document");
    // A caller with a loaded record prints it whatever the id.
    h->CallFromIview = false;
    // The form nosuch does not exist, but that is logged and not thrown, so the empty result shows
    // that the zero id was let through.
    EXPECT_EQ(message(0, "nosuch", "g"), "");
}

TEST_P(PrintHubServer, SelectedRecordsToOneFileGiveOneDocument)
{
    const double id1 = SaveRecord("R-1"), id2 = SaveRecord("R-2");
    StoreForm("wb", "M", "wb.docx", "autosize=false,", QString(), Docx(docxfix::P("No ~docno")));
    gf->IsService = true;
    {
        auto h = Hub();
        h->FromRemoteDoAction = true;
        // The ids travel as text in RecidList. PrintDocForm takes the records from there, as it
        // has no parameter for an id.
        h->RecidList = {Id(id1), Id(id2)};
        h->PrintDocForm(false, QString(), "wb", HomePath("both.docx"));
        // The list is replaced, not added to, so the second document must hold R-1 alone.
        h->RecidList = {Id(id1)};
        h->PrintDocForm(false, QString(), "wb", HomePath("one.docx"));
        // Three records were printed in two calls, and the list counts 2: one entry for each
        // document, not for each record.
        EXPECT_EQ(h->BulkPrintList.size(), 2u);
    }
    gf->IsService = false;
    // The two texts stand in the order of RecidList with an empty paragraph between them, which
    // BodyText shows as two line breaks.
    EXPECT_EQ(docxfix::BodyText(HomePath("both.docx")), "No R-1\n\nNo R-2");
    EXPECT_EQ(docxfix::BodyText(HomePath("one.docx")), "No R-1");
}

INSTANTIATE_TEST_SUITE_P(Servers, PrintHubServer, ::testing::Values("PG", "MY"));

// ---- Through the action engine ----------------------------------------------------------------

#include "uDoCoreAction.h"
#include "uPrintDocsInstall.h"

// Adds nothing to the fixture. A type of its own lets these tests be instantiated separately from
// those of PrintHubServer.
class PrintHubEngine : public PrintHubTest {};

TEST_P(PrintHubEngine, ThePreviewTaskPrintsThroughTheInstalledHub)
{
    const double id = SaveRecord("E-1");
    StoreForm("ef.docx", "M", "ef.docx", "autosize=false,", QString(), Docx(docxfix::P("Engine ~docno")));
    StoreReport("erep", DocnoDesign("Engine report"));
    // The factory is reached through the class and not through an engine, so the installed hub
    // would outlast this test. The copy taken here is put back once the engine is gone.
    auto saved = TDoCoreAction::PrintDocsFactory();
    InstallPrintDocs();
    {
        TDoCoreAction engine(Provider.get());
        engine.sName = engine.transid = "sinv";
        engine.stype = "iviews";
        engine.RecId = Id(id);
        engine.PreviewForm(QStringLiteral("ef.docx"));
        EXPECT_EQ(docxfix::BodyText(HomePath("ef.docx")), "Engine E-1");
        // A report template through the PDF task of a script.
        engine.DoPdf("fastreport", "erep.pdf", "epdf.pdf", "f", "f", "f", "f");
    }
    TDoCoreAction::PrintDocsFactory() = saved;
    EXPECT_TRUE(QFile::exists(HomePath("Printdocs/epdf.pdf"))) << "a bare name goes to Printdocs/";
}

// The report job of the action engine: a record row prints its report template as HTML through
// the installed hub, the file lands where the row says and the row ends done (1); a row naming a
// template that does not exist ends failed (2) with the hub's message.
TEST_P(PrintHubEngine, ReportJobRowsPrintTheirTemplateAsHtmlAndEndDone)
{
    const double id = SaveRecord("H-7");
    StoreReport("hrep", DocnoDesign("Html report"));
    // The job table is created by the test itself. Num() and Stamp() supply the type names of the
    // server in use, so one statement serves both.
    DbAdmin->Exec("create table qvp_reportjobs (jobid " + Num() + "(10), iviewname varchar(8), transid varchar(5), "
                  "recordid " + Num() + "(16), status " + Num() + "(1), errormessage varchar(1000), senton "
                  + Stamp() + " null, filepath varchar(100), tablename varchar(30), printform varchar(30), "
                  "printfilename varchar(30), schjobid varchar(50))");
    // Both rows start with status 0 and differ in the template they name: hrep was stored above,
    // nosuch was not.
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status, transid, recordid, filepath, printfilename, printform) "
                  "values (1, 0, 'sinv', " + Id(id) + ", 'Printdocs', 'h7', 'hrep'), (2, 0, 'sinv', " + Id(id)
                  + ", 'Printdocs', 'h8', 'nosuch')");
    auto saved = TDoCoreAction::PrintDocsFactory();
    InstallPrintDocs();
    {
        TDoCoreAction engine(Provider.get());
        engine.Qvp_ReportJob_Table = "qvp_reportjobs";
        // One call works through both rows, and the failure of one must not touch the status or
        // the message of the other.
        engine.LoadHtmlReport();
    }
    TDoCoreAction::PrintDocsFactory() = saved;
    EXPECT_EQ(Scalar("select status from qvp_reportjobs where jobid = 1"), "1")
        << Scalar("select errormessage from qvp_reportjobs where jobid = 1").toStdString();
    EXPECT_EQ(Scalar("select coalesce(errormessage, '') from qvp_reportjobs where jobid = 1"), "");
    EXPECT_EQ(Scalar("select status from qvp_reportjobs where jobid = 2"), "2");
    EXPECT_NE(Scalar("select coalesce(errormessage, '') from qvp_reportjobs where jobid = 2"), "");
    // The row gives h7 without an extension, so the file is searched by its beginning. Exactly one
    // match is required before it is opened.
    const QStringList made = QDir(HomePath("Printdocs")).entryList({"h7*"}, QDir::Files);
    ASSERT_EQ(made.size(), 1) << made.join(',').toStdString();
    QFile f(HomePath("Printdocs/" + made[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains("Html report")) << made[0].toStdString();
    EXPECT_TRUE(html.contains("H-7"));
    // A failed row must not leave a partly written file in the folder.
    EXPECT_TRUE(QDir(HomePath("Printdocs")).entryList({"h8*"}, QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, PrintHubEngine, ::testing::Values("PG", "MY"));
