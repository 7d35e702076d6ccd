// The report-template runner on both servers: template storage in its three forms, the link rows,
// produced documents, query parameters, local datasets, the run with its outputs and names, and the
// text-printer batch files.

#include "PdfServerTest.h"

#include "DisplaySeparators.h"
#include "IndependentReaders.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "DocxDocument.h"
#include "Spreadsheet.h"
#include "UMarvexEVAL.h"
#include "uCompress.h"
#include "uDoDebug.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace {

// Takes report templates from storage to finished output on a PostgreSQL and a MariaDB database.
// Query and Param fill a design's data page, Memo its bands, and Design joins them into one XML
// text. StoreTemplate writes such a design to redirozozedur and adds the dozurilink row with its
// output format; a TDozuriRun from Runner then reads it, binds the record's values, prepares the
// pages and writes into the out folder. The runners share the fixture's Provider and Store, so a
// value submitted to Store changes what the next run prints. SetUp leaves three items and docno
// "B2", so ItemsDesign prints B2 and C3 unless a test changes docno.
QString Memo(const QString& name, int left, int top, const QString& text, const QString& extra = QString())
{
    // The text is escaped because expressions such as [q1."code"] hold quotes that would end the
    // attribute. The last two values go in through one arg call, so a percent sign with a digit
    // inside extra is not taken for the place of the text. The text in extra is raw attributes and
    // must be well formed.
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"180\" Height=\"18\" Font.Name=\"Arial\" "
                          "Font.Size=\"10\" %4 Text=\"%5\"/>")
        .arg(name)
        .arg(left)
        .arg(top)
        .arg(extra, text.toHtmlEscaped());
}

// A design: the data page holds the queries, the report page the bands.
QString Design(const QString& queries, const QString& bands, const QString& script = QStringLiteral("begin&#13;&#10;&#13;&#10;end."))
{
    // The default script is an empty begin and end with its line breaks written as character
    // references, since an XML parser turns raw line breaks in an attribute into spaces. The
    // script is not escaped here, so a caller must pass text that is already valid in an
    // attribute.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6.0\" ScriptText.Text=\"" + script
           + "\"><TfrxDataPage Name=\"Data\">" + queries
           + "</TfrxDataPage><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" Orientation=\"poPortrait\" "
             "LeftMargin=\"10\" TopMargin=\"10\" RightMargin=\"10\" BottomMargin=\"10\">"
           + bands + "</TfrxReportPage></TfrxReport>\n";
}

QString Query(const QString& name, const QString& sql, const QString& params = QString(), const QString& kind = "TfrxDBXQuery")
{
    // Name and UserName are the same, so bands and expressions can refer to the query by one name.
    // The SQL is escaped for its quotes and comparison signs; params must be finished item
    // elements, as Param makes them.
    return "<" + kind + " Name=\"" + name + "\" UserName=\"" + name + "\" SQL.Text=\"" + sql.toHtmlEscaped() + "\"><Parameters>"
           + params + "</Parameters></" + kind + ">";
}

QString Param(const QString& name, const QString& type)
{
    // The name stands without the colon that marks it in the SQL. The expression is left empty, so
    // the value has to come from the data of the same name: docno from the record, or code from
    // the master row in the detail-band test.
    return "<item Name=\"" + name + "\" DataType=\"" + type + "\" Expression=\"\"/>";
}

// Items of code >= the record's docno, with a title and a footer.
QString ItemsDesign()
{
    // With docno "B2" this prints "Item list", "B2 Name: Gadget", "C3 Name: Thing" and "End of
    // list". The memos m1 and m2 have the same Top, which puts them on one text line. Several
    // tests expect these exact texts, so a change here must be carried over to them.
    return Design(Query("q1", "select code, name from items where code >= :docno order by code", Param("docno", "ftString")),
                  "<TfrxReportTitle Name=\"ReportTitle1\" Top=\"0\" Height=\"40\">"
                      + Memo("Title", 0, 0, "Item list", "Font.Style=\"1\"") + "</TfrxReportTitle>"
                      "<TfrxMasterData Name=\"MasterData1\" Top=\"60\" Height=\"20\" DataSet=\"q1\" DataSetName=\"q1\">"
                      + Memo("m1", 0, 0, "[q1.\"code\"]") + Memo("m2", 200, 0, "Name: [q1.\"name\"]")
                      + "</TfrxMasterData><TfrxPageFooter Name=\"PageFooter1\" Top=\"300\" Height=\"20\">"
                      + Memo("f1", 0, 0, "End of list") + "</TfrxPageFooter>");
}

} // namespace

// Runners get a plain pointer to the fixture's Store and the Provider, so they must not outlive
// the test that made them.
class DozuriRunTest : public PdfServerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the session. When it leaves none, the
        // return below keeps the inserts and the submit from running without a database.
        PdfServerTest::SetUp();
        if (!Session)
            return;
        Item(1, "A1", "Widget");
        Item(2, "B2", "Gadget");
        Item(3, "C3", "Thing");
        // This value is bound to :docno in ItemsDesign, so item A1 falls out of the default
        // report.
        Store->SubmitValue("docno", 1, "B2", "", 0, 0, 0);
    }
    QString Quote(const QString& s) { return "'" + QString(s).replace("'", "''") + "'"; }
    // PostgreSQL needs bytes for a bytea column, and convert_to makes them from the text. MariaDB
    // takes the quoted text directly.
    QString BlobOf(const QString& text) { return Pg ? "convert_to(" + Quote(text) + ", 'UTF8')" : Quote(text); }

    std::unique_ptr<TDozuriRun> Runner(const QString& caption = QStringLiteral("rep"))
    {
        auto r = std::make_unique<TDozuriRun>(Provider.get());
        // Structname has to equal the transid StoreTemplate writes, or the link row is not found.
        // The outfile stays empty, so a run falls back to the caption for its file name. The
        // folder ends with a slash, like the paths Out builds.
        r->storedata = Store.get();
        r->Structname = "sinv";
        r->Reportname = caption;
        r->fastpath = HomePath("out/");
        return r;
    }
    // Stores a design under caption (compressed, as the import does) with its link row.
    void StoreTemplate(const QString& caption, const QString& design, const QString& output = QStringLiteral("pdf"))
    {
        // The row goes in without a design, and WriteFastReport then fills it in through the
        // caption condition. The link row comes last; its output is what a run uses when the
        // caller sets no format.
        DbAdmin->Exec("insert into redirozozedur (caption, blobno) values (" + Quote(caption) + ", 1)");
        const QString src = WriteFile(caption + ".src.fr3", design.toUtf8());
        Runner(caption)->WriteFastReport("caption = " + Quote(caption), src, HomePath(caption + ".cmp"));
        DbAdmin->Exec("insert into dozurilink (transid, caption, output, efont) values ('sinv', " + Quote(caption) + ", "
                      + Quote(output) + ", 't')");
    }
    QString Pdftotext(const QString& file, const QStringList& extra = {})
    {
        // The -layout option keeps texts of one row on one line, and the final "-" sends the
        // result to standard output. Options such as a password go before the file name.
        return Run("pdftotext", extra + QStringList{"-layout", file, "-"});
    }
    QString Out(const QString& name) { return HomePath("out/" + name); }
    // The path of the run's output in that format, asked for as that file.
    QString Output(const QString& format, const QString& file)
    {
        auto r = Runner();
        r->Output_Format = format;
        r->outfile = file;
        r->PrintQvreport();
        // The name is read back after the run because the run may change it: "x.txt" asked for as
        // xlsx ends up as "x.txt.xlsx".
        return Out(r->outfile);
    }
};

// ---- Storage --------------------------------------------------------------------------------

TEST_P(DozuriRunTest, TheThreeStoredFormsReadBackAndAreRewrittenCompressed)
{
    const QString design = ItemsDesign();
    // Split: three uncompressed pieces.
    const int third = int(design.size()) / 3;
    // The pieces are numbered from 1 in blobno, which gives their order when they are joined. The
    // division can drop up to two characters, so the last piece takes everything that is left.
    for (int i = 0; i < 3; ++i)
        DbAdmin->Exec("insert into redirozozedur (caption, design, blobno) values ('split', "
                      + BlobOf(design.mid(i * third, i == 2 ? -1 : third)) + ", " + QString::number(i + 1) + ")");
    // Whole and uncompressed.
    DbAdmin->Exec("insert into redirozozedur (caption, design, blobno) values ('plain', " + BlobOf(design) + ", 1)");
    StoreTemplate("packed", design);
    auto r = Runner();
    for (const char* caption : {"split", "plain", "packed"}) {
        const QString t = HomePath(QString::fromLatin1(caption) + ".fr3");
        // The second argument is a scratch file for the stored bytes, the third receives the
        // readable design. All three storage forms must give the same bytes there.
        r->ReadFastReport("caption = '" + QString::fromLatin1(caption) + "'", HomePath("scratch.RFDB"), t);
        EXPECT_EQ(ReadAll(t), design.toUtf8()) << caption;
        // The bound form reads the same rows, the name bound instead of written into the text.
        QFile::remove(t);
        r->ReadFastReport("caption = :caption", {{"caption", QString::fromLatin1(caption)}}, HomePath("scratch.RFDB"), t);
        EXPECT_EQ(ReadAll(t), design.toUtf8()) << caption << " bound";
    }
    // Written back: one compressed row with blobno 1.
    r->WriteFastReport("caption = 'split'", HomePath("split.fr3"), HomePath("split.cmp"));
    // Three rows have become one. A write that left the old pieces behind would make a later read
    // join them to the new design.
    EXPECT_EQ(Count("redirozozedur", "caption = 'split'"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select blobno from redirozozedur where caption = 'split'").toDouble(), 1);
    EXPECT_FALSE(QFileInfo::exists(HomePath("split.cmp")));
    r->ReadFastReport("caption = 'split'", HomePath("scratch.RFDB"), HomePath("again.fr3"));
    EXPECT_EQ(ReadAll(HomePath("again.fr3")), design.toUtf8());
    // The scratch file still holds the bytes as they were stored. Decompressing them proves that
    // the row is really compressed, which the readable result alone would not show.
    EXPECT_EQ(TCompress::Decompress(ReadAll(HomePath("scratch.RFDB"))), design.toUtf8());
    // A template that is not there leaves a failure to the caller, not a file.
    EXPECT_THROW(r->WriteFastReport("caption = 'x'", HomePath("missing.fr3"), HomePath("m.cmp")), EQvError);
}

// A design stored whole and uncompressed is read into the file the caller names even when that
// file already holds another design from an earlier read: the earlier one is never taken for it.
TEST_P(DozuriRunTest, APlainDesignReplacesAnEarlierFileOfTheSameName)
{
    const QString design = ItemsDesign();
    DbAdmin->Exec("insert into redirozozedur (caption, design, blobno) values ('plain', " + BlobOf(design) + ", 1)");
    QString earlier = design;
    earlier.replace("Item list", "Old list");
    // Guards the test itself: if the replacement found nothing, the old file would equal the new
    // design and the final check would pass without a read.
    ASSERT_NE(earlier, design);
    const QString t = WriteFile("plain.fr3", earlier.toUtf8());
    auto r = Runner();
    r->ReadFastReport("caption = 'plain'", HomePath("scratch.RFDB"), t);
    EXPECT_EQ(ReadAll(t), design.toUtf8());
}

TEST_P(DozuriRunTest, TheLinkRowGivesTheOutputFormat)
{
    // A link table made before OUTPUT and EFONT existed.
    DbAdmin->Exec("drop table dozurilink");
    DbAdmin->Exec("create table dozurilink (transid varchar(15), caption varchar(50))");
    DbAdmin->Exec("insert into dozurilink (transid, caption) values ('sinv', 'rep')");
    auto r = Runner();
    // The first read finds a table without the two columns. It leaves the format empty and a
    // message in Errorstr, and adds the columns, so the inserts below can name them.
    r->GetOutputFormat();
    EXPECT_EQ(r->Output_Format, "");
    EXPECT_EQ(r->Errorstr.isEmpty(), false);
    EXPECT_TRUE(Provider->FieldFound("output", "dozurilink"));
    EXPECT_TRUE(Provider->FieldFound("efont", "dozurilink"));
    // Rows differing in case: the last one read wins; both match.
    DbAdmin->Exec("delete from dozurilink");
    DbAdmin->Exec("insert into dozurilink (transid, caption, output, efont) values ('SINV', 'Rep', 'html', 'f')");
    DbAdmin->Exec("insert into dozurilink (transid, caption, output, efont) values ('sinv', 'rep', 'xlsx', 't')");
    r->Reportname = "REP";
    r->GetOutputFormat();
    // Two rows match and no order is promised between them, so either format is accepted. When it
    // is xlsx, the font flag must come from the same row; "t" beside "html" would tell nothing, so
    // that case is passed over.
    EXPECT_TRUE(r->Output_Format == "xlsx" || r->Output_Format == "html");
    EXPECT_EQ(r->Output_Format == "xlsx" ? r->Embeddedfont : QString("t"), "t");
    // Without a structure nothing is read.
    r->Structname.clear();
    // The earlier values must be cleared and not kept, or a runner used again would print in the
    // format of the structure before.
    r->GetOutputFormat();
    EXPECT_EQ(r->Output_Format, "");
    EXPECT_EQ(r->Embeddedfont, "");
}

TEST_P(DozuriRunTest, FileServerImagesColumnIsAddedOnFirstUse)
{
    auto r = Runner();
    // The first call answers false and adds the column as it goes. The insert below names that
    // column, so it works only after this call.
    EXPECT_FALSE(r->IsReportHasFileServerImage());
    EXPECT_TRUE(Provider->FieldFound("hasserverimage", "dozurilink"));
    DbAdmin->Exec("insert into dozurilink (transid, caption, hasserverimage) values ('sinv', 'rep', 'True')");
    EXPECT_TRUE(r->IsReportHasFileServerImage());
}

TEST_P(DozuriRunTest, ProducedDocumentsAreStoredOncePerRecordAndName)
{
    auto r = Runner();
    try {
        // The failure names the file without its folder, and it is raised before any row is
        // stored, as the count of 1 further down confirms.
        r->SaveFastReportInToDB("sinv", "12", "pdf", HomePath("out"), "nofile.pdf");
        FAIL();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Fastreport (nofile.pdf) file does not exist.");
    }
    // The buffer is 307200 bytes long and starts with a zero byte, so content cut at the first
    // zero, or stored as text, would show up as a wrong length.
    QByteArray big(300 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7 + i / 251) & 0xff);
    WriteFile("out/doc.pdf", big);
    r->SaveFastReportInToDB("sinv", "12", "pdf", HomePath("out/"), "doc.pdf");
    // The same structure, record and file name a second time must leave the one row and not add
    // another.
    r->SaveFastReportInToDB("sinv", "12", "pdf", HomePath("out/"), "doc.pdf");
    EXPECT_EQ(Count("qvfastdocs"), "1");
    // Both functions count bytes for a binary column, so the result can be compared with the
    // buffer's size.
    EXPECT_EQ(DbAdmin->Scalar(QString("select %1(frreport) from qvfastdocs").arg(Pg ? "octet_length" : "length")),
              QString::number(big.size()));
    EXPECT_EQ(DbAdmin->Scalar("select createdby from qvfastdocs"), "tester");
    EXPECT_FALSE(LogText().contains("SaveFastReportInToDB")) << LogText().toStdString();
}

// ---- Parameters -----------------------------------------------------------------------------

TEST_P(DozuriRunTest, PlaceholdersTakeTheRecordsValues)
{
    auto r = Runner();
    // The fields cover the kinds the cases need: amt is a single number, item and qty have two
    // grid rows each, and note holds a quote that must be doubled.
    Store->SubmitValue("amt", 1, DisplayNumber("1,234.5"), "", 0, 0, 0); // typed as the display writes it
    Store->SubmitValue("item", 1, "A", "", 0, 0, 0);
    Store->SubmitValue("item", 2, "B", "", 0, 0, 0);
    Store->SubmitValue("qty", 1, "5", "", 0, 0, 0);
    Store->SubmitValue("qty", 2, "7", "", 0, 0, 0);
    Store->SubmitValue("note", 1, "O'Brien", "", 0, 0, 0);
    // A star takes all rows of a grid field: numbers stand bare, as in (5,7), and texts get their
    // own quotes. A value between quotes has its own quotes doubled. One brace without its end
    // leaves the whole statement as it was, even the complete {docno} before it, and an unknown
    // name stays in place.
    struct Case {
        const char* sql;
        const char* result;
    } cases[] = {
        {"x = {amt}", "x = 1234.5"},
        {"x in ({qty*})", "x in (5,7)"},
        {"x in ({ item* })", "x in ('A','B')"},
        {"x = '{note}'", "x = 'O''Brien'"},
        {"x = {ctl}", "x = "},   // empty, outside quotes: refused below
        {"x = '{docno}' and { y", "x = '{docno}' and { y"},
        {"x = {nosuchfield}", "x = {nosuchfield}"},
    };
    for (const Case& c : cases) {
        if (QString(c.sql) == "x = {ctl}")
            continue;
        EXPECT_EQ(r->ReplaceFieldsInSQL(c.sql), QString(c.result)) << c.sql;
    }
    // A text value without quotes around its placeholder is refused, whether it is empty as here
    // or filled as note is below. Written bare, it would become part of the statement itself.
    EXPECT_THROW(r->ReplaceFieldsInSQL("x = {ctl}"), EQvError);
    EXPECT_THROW(r->ReplaceFieldsInSQL("x = {note}"), EQvError);
    Store->SubmitValue("amt", 1, "", "", 0, 0, 0);
    // An empty number becomes 0, which keeps the comparison complete.
    EXPECT_EQ(r->ReplaceFieldsInSQL("x = {amt}"), "x = 0");
    // A grid without rows.
    auto s = MakeStore(*Def);
    r->storedata = s.get();
    // A grid field without rows still gives one value of its kind, 0 or an empty text, so a list
    // in brackets stays valid SQL.
    EXPECT_EQ(r->ReplaceFieldsInSQL("{qty*} {item*}"), "0 ''");
}

// A number the user typed with the display's marks stands in the statement in the server's form.
TEST_P(DozuriRunTest, NumberPlaceholdersAreInTheServersFormUnderADecimalComma)
{
    // The separators change for as long as this object lives, so it has to exist before the values
    // are submitted and the placeholders replaced.
    TScopedDotGroupSeparator comma(*gf);
    auto r = Runner();
    Store->SubmitValue("amt", 1, "1.234,5", "", 0, 0, 0);
    Store->SubmitValue("item", 1, "A", "", 0, 0, 0);
    Store->SubmitValue("item", 2, "B", "", 0, 0, 0);
    Store->SubmitValue("qty", 1, "0,25", "", 0, 0, 0);
    Store->SubmitValue("qty", 2, "7", "", 0, 0, 0);
    EXPECT_EQ(r->ReplaceFieldsInSQL("x = {amt}"), "x = 1234.5");
    // A decimal comma left in place would split one value into two list items: "0,25" and "7"
    // would read as 0, 25 and 7.
    EXPECT_EQ(r->ReplaceFieldsInSQL("x in ({qty*})"), "x in (0.25,7)");
}

TEST_P(DozuriRunTest, DateTimeParametersAreBoundAsDateTimes)
{
    DbAdmin->Exec("update items set ts = '2024-12-31 10:00:00' where code = 'B2'");
    Store->SubmitValue("ts", 1, DisplayDate("31/12/2024 10:00:00"), "", 0, 0, 0);
    StoreTemplate("dt", Design(Query("q1", "select count(*) as n from items where ts = :ts", Param("ts", "ftDateTime")),
                               "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Height=\"20\" DataSetName=\"q1\">"
                                   + Memo("m1", 0, 0, "count [q1.\"n\"]") + "</TfrxMasterData>"),
                  "html");
    auto r = Runner("dt");
    r->outfile = "dt.html";
    r->PrintQvreport();
    ASSERT_EQ(r->frxReport->Components(TfrxKind::DBXQuery).size(), 1u);
    const TfrxParam& p = r->frxReport->Components(TfrxKind::DBXQuery)[0]->Params[0];
    // The value is held as a date number and not as text, so the comparison does not depend on how
    // the display writes dates. The count of 1 below shows that it still meets the stored time
    // exactly.
    EXPECT_EQ(p.Value.typeId(), QMetaType::Double);
    EXPECT_TRUE(QString::fromUtf8(ReadAll(Out("dt.html"))).contains(">count 1<"));
}

TEST_P(DozuriRunTest, LocalModeReplacesQueriesByDatasets)
{
    StoreTemplate("rep", ItemsDesign());
    auto r = Runner();
    r->ReadFastReport(gf->SQLLower + "(caption) = 'rep'", HomePath("s.RFDB"), HomePath("rep.fr3"));
    // The parameters must have their values before the local-data step, because that step removes
    // the queries that carry them.
    r->SetParamValues();
    // The local-data step as a local session runs it; its datasets read this database here.
    for (const auto& c : r->frxReport->AllObjects())
        r->FrxObjects.push_back(c.get());
    r->ExecuteQueryAndAssignDataSet();
    EXPECT_TRUE(r->frxReport->Components(TfrxKind::DBXQuery).empty());
    const auto sets = r->frxReport->Components(TfrxKind::DBDataset);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->Name, "q1");
    // The band pointed at the query, which is gone. It must now point at the dataset of the same
    // name, or it would have no rows to print.
    EXPECT_EQ(r->frxReport->FindObject("MasterData1")->DataSet, sets[0]);
    ASSERT_TRUE(r->frxReport->PrepareReport(true)) << r->frxReport->Errors.join("").toStdString();
    EXPECT_EQ(r->frxReport->PreparedPages.TextLines(0),
              QStringList({"Item list", "B2 Name: Gadget", "C3 Name: Thing", "End of list"}));
}

// ---- The run --------------------------------------------------------------------------------

TEST_P(DozuriRunTest, OutputNamesFollowTheFormatAndTheRequestedFile)
{
    StoreTemplate("rep", ItemsDesign());
    // Shows how the name is settled. The format's ending replaces ".txt" for pdf but is added
    // behind it for xlsx; "x.doc" keeps its name for pdf; an empty name takes the caption; csv
    // changes nothing and writes no file. The stored link row says pdf, so a format set by the
    // caller wins over it.
    struct Case {
        const char* outfile;
        const char* format;
        const char* result;
    } cases[] = {{"x.txt", "pdf", "x.pdf"},   {"x.txt", "xlsx", "x.txt.xlsx"}, {"x.doc", "pdf", "x.doc"},
                 {"x.pdf", "msword", "x.doc"}, {"", "html", "rep.html"},        {"y", "html", "y.html"},
                 {"z.pdf", "csv", "z.pdf"}};
    for (const Case& c : cases) {
        auto r = Runner();
        r->outfile = c.outfile;
        r->Output_Format = c.format;
        r->PrintQvreport();
        EXPECT_EQ(r->outfile, QString(c.result)) << c.outfile << " " << c.format;
        EXPECT_EQ(QFileInfo::exists(Out(c.result)), QString(c.format) != "csv") << c.result;
        // The working copy of the template must be gone after a run, also when no output was
        // written.
        EXPECT_FALSE(QFileInfo::exists(Out("frxtemp/rep.fr3")));
    }
    // An empty format after the link row: PDF.
    DbAdmin->Exec("update dozurilink set output = ''");
    auto r = Runner();
    r->PrintQvreport();
    EXPECT_EQ(r->outfile, "rep.pdf");
    EXPECT_EQ(Run("pdfinfo", {Out("rep.pdf")}).contains("Pages:"), true);
}

TEST_P(DozuriRunTest, RecordIdPrefixAndPreparedReportNames)
{
    StoreTemplate("rep", ItemsDesign());
    TMarvexEVAL parser(Provider.get());
    // The variable with the value "T" switches the record id on as a prefix, so id 12 turns
    // "rep.pdf" into "12-rep.pdf".
    parser.RegisterVar("qvp_fastreportwithrecid", u'c', "T");
    Store->LastSavedRecordId = 12;
    auto r = Runner();
    r->parser = &parser;
    r->PrintQvreport();
    EXPECT_EQ(r->outfile, "12-rep.pdf");
    EXPECT_TRUE(QFileInfo::exists(Out("12-rep.pdf")));

    // Without a saved record the id drops out of the name, which leaves the user and the report:
    // "admin_inv.fp3". The run also takes the ending off outfile.
    Store->LastSavedRecordId = 0;
    gf->username = "admin";
    gf->FrPrintPath = HomePath("fp3/");
    auto f = Runner();
    f->exportfp3 = true;
    f->outfile = "inv.pdf";
    f->PrintQvreport();
    EXPECT_TRUE(QFileInfo::exists(HomePath("fp3/admin_inv.fp3")));
    EXPECT_EQ(f->outfile, "inv");
    // Loading the file into new pages and comparing the texts shows that the saved form can be
    // read again, not just that a file exists.
    TfrxPreparedPages back;
    back.LoadFromFile(HomePath("fp3/admin_inv.fp3"));
    EXPECT_EQ(back.TextLines(0), f->frxReport->PreparedPages.TextLines(0));
    gf->ClientIP = "10.1.2.3";
    Store->LastSavedRecordId = 9;
    // The name is set again because the run before left "inv" in it. With a client address and a
    // record id, both now join the file name, in the order address, user, id, report.
    f->outfile = "inv.pdf";
    f->PrintQvreport();
    EXPECT_TRUE(QFileInfo::exists(HomePath("fp3/10.1.2.3-admin_9_inv.fp3")));
}

TEST_P(DozuriRunTest, ARecordListMakesOneDocument)
{
    StoreTemplate("rep", ItemsDesign());
    TStringList recs;
    // The repeated 5 is there on purpose: a record that follows itself is printed again but not
    // loaded again.
    for (const char* id : {"5", "5", "7"})
        recs.Add(id);
    QList<double> loads;
    auto r = Runner();
    r->Reclist = &recs;
    // Stands in for loading a record. Id 5 sets docno to "A1", which prints three items; id 7 sets
    // "C3", which prints one.
    r->SetRecid = [&](double id) {
        loads << id;
        Store->SubmitValue("docno", 1, id == 5 ? "A1" : "C3", "", 0, 0, 0);
    };
    r->outfile = "all.pdf";
    r->PrintQvreport();
    EXPECT_EQ(loads, QList<double>({5, 7}));
    // The list 5, 5, 7 gives three one-page reports. A1 appears in the first two, so twice; C3
    // appears in all of them, so three times.
    EXPECT_TRUE(Run("pdfinfo", {Out("all.pdf")}).contains(QRegularExpression("Pages:\\s+3\\n")));
    const QString text = Pdftotext(Out("all.pdf"));
    EXPECT_EQ(text.count("A1"), 2);
    EXPECT_EQ(text.count("C3"), 3);
    // Blank entries are refused.
    recs.Add(" ");
    EXPECT_THROW(r->PrintQvreport(), EQvError);
}

TEST_P(DozuriRunTest, TemplatesOfOneRunMustShareTheirFormat)
{
    StoreTemplate("one", ItemsDesign(), "pdf");
    StoreTemplate("two", ItemsDesign(), "html");
    TStringList recs, forms;
    // Records and templates are matched by position: record 1 takes "One" and record 2 takes
    // "two". The stored caption is "one", so case does not count.
    recs.Add("1");
    recs.Add("2");
    forms.Add("One");
    forms.Add("two");
    auto r = Runner();
    r->Reclist = &recs;
    r->F_PrintFormList = &forms;
    try {
        r->PrintQvreport();
        FAIL();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), " The Selected Print Documents should have similar output format. ");
    }
    // The second template was never prepared.
    EXPECT_EQ(r->frxReport->PreparedPages.Count(), 1);
    EXPECT_TRUE(LogText().contains("\\uDoZuriRun\\PrintQvreport - "));
}

TEST_P(DozuriRunTest, ProtectedPdfNeedsTheRecordsPassword)
{
    StoreTemplate("rep", ItemsDesign());
    // The spaces around the password are taken off before use, which is why "secret" opens the
    // file below.
    Store->SubmitValue("pdf_password", 1, " secret ", "", 0, 0, 0);
    auto r = Runner();
    r->outfile = "locked.pdf";
    r->PrintQvreport();
    int code = 0;
    // Without the password pdfinfo must fail. The next call gives it as the user password and
    // finds the file encrypted.
    Run("pdfinfo", {Out("locked.pdf")}, &code);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(Run("pdfinfo", {"-upw", "secret", Out("locked.pdf")}).contains(QRegularExpression("Encrypted:\\s+yes")));
    EXPECT_TRUE(Pdftotext(Out("locked.pdf"), {"-upw", "secret"}).contains("Gadget"));
    EXPECT_FALSE(ReadAll(Out("locked.pdf")).contains("Gadget"));
}

TEST_P(DozuriRunTest, UnsupportedKindsAndScriptsAreRefused)
{
    // The three designs each hold one thing the runner does not support: a barcode object, a
    // script with a statement in it, and an expression that is not a dataset field.
    StoreTemplate("bars", Design("", "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Height=\"20\">"
                                     "<TfrxBarCodeView Name=\"b1\"/></TfrxMasterData>"));
    StoreTemplate("script", Design("", "", "begin ShowMessage('x'); end."));
    StoreTemplate("expr", Design("", "<TfrxReportTitle Name=\"t\" Height=\"20\">" + Memo("m", 0, 0, "[Date]")
                                         + "</TfrxReportTitle>"));
    const struct {
        const char* caption;
        const char* part;
    } cases[] = {{"bars", "TfrxBarCodeView"}, {"script", "script"}, {"expr", "[Date]"}};
    for (const auto& c : cases) {
        auto r = Runner(c.caption);
        try {
            r->PrintQvreport();
            ADD_FAILURE() << c.caption;
        } catch (const EQvError& e) {
            // The message has to name both the offending part and the template in quotes, so a
            // user can find the design to change.
            EXPECT_TRUE(e.Message().contains(c.part)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString("\"") + c.caption + "\"")) << e.Message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(Out(QString(c.caption) + ".pdf")));
    }
}

TEST_P(DozuriRunTest, ACancelledPrintIsLoggedAndEndsNormally)
{
    StoreTemplate("rep", ItemsDesign());
    auto r = Runner();
    // This sends the report to a printer instead of a file. The hook takes the place of the print
    // dialog, and its false means the user cancelled.
    r->DoFastPrint = true;
    int asked = 0;
    r->PrintDialog = [&](QPrinter&) {
        ++asked;
        return false;
    };
    r->PrintQvreport();
    EXPECT_EQ(asked, 1);
    // Cancelling is a normal end with a log line and no exception. No record was saved in this
    // test, so nothing stands after DocId.
    EXPECT_TRUE(LogText().contains(": PRINT cancelled. DocId  Reportname rep. username tester")) << LogText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out("rep.pdf")));
}

TEST_P(DozuriRunTest, TextPrintBatchFiles)
{
    auto r = Runner();
    const QString start = gf->StartPath;
    // Without PrinterDetails.txt the batch prints to the local printer. The number passed in
    // becomes part of the text file's name, here DPfile7.txt.
    EXPECT_EQ(r->CreatePrintBatch(7), "Handle.bat");
    EXPECT_EQ(ReadAll(start + "Handle.bat"), "cd %1\r\ntype DPfile7.txt >prn\r\n");
    // The file needs two lines, the server and the share. One line alone is refused, and so is a
    // blank first line further down; no network batch may be left behind.
    WriteFile("PrinterDetails.txt", "srv1\r\n");
    try {
        r->CreatePrintBatch(8);
        ADD_FAILURE();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Printer information not found in the file ''PrinterDetails.txt'");
    }
    EXPECT_FALSE(QFileInfo::exists(start + "HandleNetworkPrint.bat"));
    WriteFile("PrinterDetails.txt", " \r\nshare\r\n");
    EXPECT_THROW(r->CreatePrintBatch(8), EQvError);
    WriteFile("PrinterDetails.txt", "srv1\r\nlaser\r\n");
    EXPECT_EQ(r->CreatePrintBatch(8), "HandleNetworkPrint.bat");
    // Two lines: a later text print rewrites the second one for its own job.
    EXPECT_EQ(ReadAll(start + "HandleNetworkPrint.bat"), "cd %1\r\nprint /d:\\\\srv1\\laser " + start.toUtf8() + "DPfile8.txt\r\n");

    // A dot-matrix run writes the text file and hands the batch over.
    StoreTemplate("rep", ItemsDesign(), "dos");
    // With the printer file gone, the run goes back to the local Handle.bat.
    QFile::remove(start + "PrinterDetails.txt");
    auto d = Runner();
    d->DoFastPrint = true;
    QString batch;
    // The hook receives the folder and the batch name in place of starting the job, so nothing is
    // printed here.
    d->RunPrintBatch = [&](const QString& folder, const QString& b) {
        EXPECT_EQ(folder, start);
        batch = b;
    };
    d->PrintQvreport();
    EXPECT_EQ(batch, "Handle.bat");
    // A dot-matrix run leaves no document to hand on, so the name is emptied.
    EXPECT_EQ(d->outfile, "");
    QStringList lines = QString::fromLatin1(ReadAll(start + "Handle.bat")).split("\r\n");
    // The batch's second line has the form "type DPfile7.txt >prn", so its second word is the name
    // of this job's text file.
    const QString job = lines.value(1).section(' ', 1, 1);
    const QByteArray text = ReadAll(start + job);
    EXPECT_TRUE(text.contains("Item list"));
    EXPECT_TRUE(text.contains("Gadget"));
    EXPECT_FALSE(text.contains('\f'));

    // Without a hook the job goes to lp, raw, as the text print hands it; an lp that cannot be
    // started fails the print instead of counting as printed.
    const QByteArray savedPath = qgetenv("PATH");
    // PATH belongs to the whole process. The destructor puts it back even when an ASSERT leaves
    // the test early, so later tests find their programs.
    struct TRestorePath {
        QByteArray path;
        ~TRestorePath() { qputenv("PATH", path); }
    } restore{savedPath};
    const QString bin = start + "fakebin";
    QDir().mkpath(bin);
    {
        QFile lp(bin + "/lp");
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        lp.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(start + "lp.args").toUtf8());
        lp.close();
        lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (bin + ":" + QString::fromLocal8Bit(savedPath)).toLocal8Bit());
    auto direct = Runner();
    direct->DoFastPrint = true;
    direct->PrintQvreport();
    QElapsedTimer waited;
    waited.start();
    // The run may return before lp has finished, so the test polls for up to 60 seconds and then
    // lets the comparison below decide.
    while (!QFileInfo::exists(start + "lp.args") && waited.elapsed() < 60000)
        QThread::msleep(20);
    // The batch is read again because this run wrote its own job name into it.
    lines = QString::fromLatin1(ReadAll(start + "Handle.bat")).split("\r\n");
    EXPECT_EQ(QString::fromLatin1(ReadAll(start + "lp.args")).trimmed(), "-o raw -- " + lines.value(1).section(' ', 1, 1));
    qputenv("PATH", bin.toLocal8Bit());
    QFile::remove(bin + "/lp");
    auto missing = Runner();
    missing->DoFastPrint = true;
    try {
        missing->PrintQvreport();
        ADD_FAILURE() << "a print without lp counted as printed";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains("Cannot start lp")) << e.Message().toStdString();
    }
}

// A report's field of a number kind is a number cell of its workbook under any display: with
// the display's own marks, and under an application's "." grouping, whose decimal comma the
// report's texts then carry ("2,25", "1234,5"); a field whose text is the exponent form, and a
// whole number, too. A text that holds a number beside other words stays text. openpyxl reads
// the cells, LibreOffice sums them.
TEST_P(DozuriRunTest, AReportsNumberFieldsAreNumberCellsOfItsWorkbookUnderAnyDisplay)
{
    const QString missing = readers::MissingReader("openpyxl");
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // The constants give the same numbers in each row: decimals, a whole number and one small
    // enough to be written with an exponent. The last memo puts a word before the price, which
    // must keep the cell a text.
    StoreTemplate("nums", Design(Query("q1", "select code, 2.25 as price, 1234.5 as total, 7 as qty, 0.0000001 as tiny "
                                             "from items where code >= :docno order by code",
                                       Param("docno", "ftString")),
                                 "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Height=\"20\" DataSet=\"q1\" DataSetName=\"q1\">"
                                     + Memo("m1", 0, 0, "[q1.\"code\"]") + Memo("m2", 100, 0, "[q1.\"price\"]")
                                     + Memo("m3", 200, 0, "[q1.\"total\"]") + Memo("m4", 300, 0, "[q1.\"qty\"]")
                                     + Memo("m5", 400, 0, "[q1.\"tiny\"]") + Memo("m6", 500, 0, "at [q1.\"price\"]")
                                     + "</TfrxMasterData>"));
    for (const bool dotGroups : {false, true}) {
        SCOPED_TRACE(dotGroups);
        // The optional holds the changed separators for one pass of the loop and restores them at
        // its end. The first pass runs under the display's own marks.
        std::optional<TScopedDotGroupSeparator> scope;
        if (dotGroups)
            scope.emplace(*gf);
        auto r = Runner("nums");
        r->Output_Format = "xlsx";
        r->outfile = dotGroups ? "dot.xlsx" : "plain.xlsx";
        r->PrintQvreport();
        const QString out = Out(r->outfile);
        bool ok = false;
        const QString read = readers::OpenpyxlCells(out, &ok);
        ASSERT_TRUE(ok) << read.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(read.toUtf8()).array();
        // Items B2 and C3 give two rows, and each must have six cells, one for each memo.
        ASSERT_GE(rows.size(), 2) << read.toStdString();
        for (const QJsonValue& row : rows) {
            const QJsonArray cells = row.toArray();
            ASSERT_EQ(cells.size(), 6) << read.toStdString();
            // The reader gives a cell as a pair of kind and value, with "n" for a number and "s"
            // for a text. Checking the kind matters, because a text "2.25" would convert to the
            // same value.
            EXPECT_EQ(cells[1].toArray()[0], "n") << read.toStdString();
            EXPECT_EQ(cells[1].toArray()[1].toDouble(), 2.25) << read.toStdString();
            EXPECT_EQ(cells[2].toArray()[1].toDouble(), 1234.5) << read.toStdString();
            EXPECT_EQ(cells[3].toArray()[1].toDouble(), 7) << read.toStdString();
            EXPECT_EQ(cells[4].toArray()[0], "n") << read.toStdString();
            EXPECT_DOUBLE_EQ(cells[4].toArray()[1].toDouble(), 1e-7) << read.toStdString();
            EXPECT_EQ(cells[5].toArray()[0], "s") << read.toStdString();
        }
        bool summed = false;
        const QString work = HomePath(dotGroups ? "sum-dot" : "sum-plain");
        QDir().mkpath(work);
        // Two rows of 1234.5 add up to 2469. A sum passes over text cells, so a number stored as
        // text would make it smaller.
        const QString sum = readers::LibreOfficeSum(out, "C1:C20", work, &summed);
        // Where LibreOffice gives no sum, the check is passed over, unless QV_OFFICE_SMOKE is set;
        // then it counts as a failure.
        if (summed)
            EXPECT_EQ(sum, "2469");
        else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
            ADD_FAILURE() << sum.toStdString();
    }
}

TEST_P(DozuriRunTest, OutputsCarryTheTextsInReadingOrder)
{
    StoreTemplate("rep", ItemsDesign());
    const QStringList expected({"Item list", "B2 Name: Gadget", "C3 Name: Thing", "End of list"});
    const auto run = [&](const QString& format, const QString& file) { return Output(format, file); };
    const QString pdf = Pdftotext(run("pdf", "o.pdf"));
    QStringList got;
    for (const QString& l : pdf.split('\n'))
        if (!l.trimmed().isEmpty())
            got << l.simplified();
    EXPECT_EQ(got, expected);
    QString html = QString::fromUtf8(ReadAll(run("html", "o.html")));
    html.remove(QRegularExpression("<img[^>]*>"));
    QStringList htmlTexts;
    // The page gives each memo its own div, so code and name come out as two texts here, where the
    // PDF shows them on one line.
    auto it = QRegularExpression(">([^<>]+)</div>").globalMatch(html);
    while (it.hasNext())
        htmlTexts << it.next().captured(1);
    EXPECT_EQ(htmlTexts, QStringList({"Item list", "B2", "Name: Gadget", "C3", "Name: Thing", "End of list"}));
    const TSheetRows rows = ReadXlsxActiveSheet(run("xlsx", "o.xlsx"));
    ASSERT_GE(rows.size(), 4);
    // Row 0 is the title, so the first item stands in row 1, with one cell for each memo.
    EXPECT_EQ(rows[1], QStringList({"B2", "Name: Gadget"}));
    const QByteArray rtf = ReadAll(run("msword", "o.doc"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_LT(rtf.indexOf("Item list"), rtf.indexOf("Gadget"));
    EXPECT_TRUE(rtf.contains("{\\b Item list}"));
    // DOCX by the word-document layer: a paragraph per row, the row's texts separated by tabs.
    qvdocx::TDocxDocument docx;
    docx.Load(run("docx", "o.docx"));
    QStringList paragraphs;
    bool titleBold = false;
    for (pugi::xml_node p = docx.Body().child("w:p"); p; p = p.next_sibling("w:p")) {
        QString text;
        for (pugi::xml_node r = p.child("w:r"); r; r = r.next_sibling("w:r")) {
            if (r.child("w:tab"))
                text += u'\t';
            text += QString::fromUtf8(r.child("w:t").text().get());
            // The title's formatting is read from the run that completes its text; the design set
            // Font.Style to 1 for it, which must arrive as bold.
            if (text == "Item list")
                titleBold = bool(r.child("w:rPr").child("w:b"));
        }
        paragraphs << text;
    }
    EXPECT_EQ(paragraphs, QStringList({"Item list", "B2\tName: Gadget", "C3\tName: Thing", "End of list"}));
    EXPECT_TRUE(titleBold);
    // Word measures pages in twentieths of a point: 210 mm / 25.4 * 1440 is about 11906, the width
    // given in the design.
    EXPECT_EQ(docx.SectPr().child("w:pgSz").attribute("w:w").as_int(), 11906);
}

// A text holding control characters (and U+0000 on MariaDB, which stores it): the HTML page
// leaves out U+0000 and the other control characters XML cannot hold (the tab stays); the RTF
// ".doc" leaves U+0000 out too and writes the other control characters as the bytes they stand
// for (\'hh), so it holds no raw control byte. html5lib reads the page and LibreOffice the
// document, with the text around them.
TEST_P(DozuriRunTest, HtmlAndRtfOutputsHoldNoRawNul)
{
    // Both values read "Gadget", a tab and "x" once the control characters are gone. The character
    // codes are 1, 27 and 9, and MariaDB gets a 0 as well.
    DbAdmin->Exec(Pg ? "update items set name = 'Gad' || chr(1) || 'g' || chr(27) || 'et' || chr(9) || 'x' where code = 'B2'"
                     : "update items set name = concat('Ga', char(0), 'd', char(1), 'g', char(27), 'et', char(9), 'x') "
                       "where code = 'B2'");
    StoreTemplate("rep", ItemsDesign());
    const auto run = [&](const QString& format, const QString& file) { return Output(format, file); };
    QStringList Traces;
    // The hook writes into a local list, so it is taken off again right after the HTML run, before
    // the list goes out of scope.
    gf->DoDebug->Msg = [&](const QString& s) { Traces << s; };
    const QByteArray html = ReadAll(run("html", "c.html"));
    // Only MariaDB's run brings a U+0000 to the writer: PostgreSQL's text cannot hold one (chr(0)
    // is refused), and a bytea reaches the report escaped; so the count of left-out characters
    // differs by server.
    gf->DoDebug->Msg = nullptr;
    for (const char b : html)
        EXPECT_TRUE(uchar(b) >= 0x20 || b == '\t' || b == '\r' || b == '\n') << "byte " << int(b);
    EXPECT_TRUE(html.contains("Name: Gadget\tx")) << html.toStdString();
    // PostgreSQL's value loses the characters 1 and 27, which makes 2; MariaDB's loses the 0 too,
    // which makes 3. The tab is kept and not counted.
    EXPECT_TRUE(Traces.contains(QStringLiteral("The page c.html: %1 characters (control characters, U+FFFE or U+FFFF) of its "
                                               "texts were left out")
                                    .arg(Pg ? 2 : 3)))
        << Traces.join("\n").toStdString();
    const QString missingHtml = readers::MissingReader("html5lib");
    if (missingHtml.isEmpty()) {
        bool ok = false;
        const QString text = readers::Html5libBodyText(html, "utf-8", &ok);
        ASSERT_TRUE(ok) << text.toStdString();
        EXPECT_TRUE(text.contains("Name: Gadget\tx")) << text.toStdString();
    } else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty()) {
        ADD_FAILURE() << missingHtml.toStdString();
    }

    const QString doc = run("msword", "c.doc");
    const QByteArray rtf = ReadAll(doc);
    for (const char b : rtf)
        EXPECT_TRUE(uchar(b) >= 0x20 || b == '\r' || b == '\n') << "byte " << int(b);
    // Character 1 becomes \'01, character 27 becomes \'1b because 27 is 1b in hexadecimal, and the
    // tab becomes the control word \tab. The U+0000 leaves nothing, so both servers give the same
    // text.
    EXPECT_TRUE(rtf.contains("Name: Gad\\'01g\\'1bet\\tab x")) << rtf.toStdString();
    // Without LibreOffice the test ends here with the checks above passed; QV_OFFICE_SMOKE turns
    // its absence into a failure.
    if (QStandardPaths::findExecutable("soffice").isEmpty()) {
        if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
            ADD_FAILURE() << "soffice (libreoffice-writer-nogui) is needed";
        return;
    }
    const QString dir = HomePath("txt");
    QDir().mkpath(dir);
    QProcess office;
    // A profile folder of its own keeps this conversion apart from a LibreOffice that is already
    // running, which would otherwise hold the profile.
    office.start("soffice", {"-env:UserInstallation=file://" + HomePath("lo-profile"), "--headless", "--norestore",
                             "--convert-to", "txt:Text", "--outdir", dir, doc});
    ASSERT_TRUE(office.waitForFinished(180000)) << "soffice did not finish";
    const QString text = QString::fromUtf8(ReadAll(dir + "/c.txt"));
    EXPECT_TRUE(text.contains("Item list")) << office.readAllStandardError().toStdString();
    EXPECT_TRUE(text.contains("Name: Gadget\tx")) << text.toStdString();
    EXPECT_TRUE(text.contains("Name: Thing")) << text.toStdString();
}

// A dot-matrix run's text file is Windows-1252 for an 8-bit printer: the five C1 controls of the
// bytes the code page leaves undefined are left out of a text, so iconv and Python read the file,
// and the other characters of the code page stay.
TEST_P(DozuriRunTest, ADotMatrixFileLeavesOutTheBytesTheCodePageLeavesUndefined)
{
    DbAdmin->Exec(QString("update items set name = 'Gad") + QChar(0x81) + QChar(0x8D) + QChar(0x8F) + QChar(0x90)
                  + QChar(0x9D) + QString::fromUtf8("get é€' where code = 'B2'"));
    StoreTemplate("rep", ItemsDesign(), "dos");
    auto d = Runner();
    d->DoFastPrint = true;
    // The empty hook stops the job from being sent, while the text file and Handle.bat are still
    // written for the test to read.
    d->RunPrintBatch = [](const QString&, const QString&) {};
    d->PrintQvreport();
    const QString job = QString::fromLatin1(ReadAll(gf->StartPath + "Handle.bat")).split("\r\n").value(1).section(' ', 1, 1);
    const QByteArray text = ReadAll(gf->StartPath + job);
    // The five undefined characters are gone from the middle of "Gadget", while é and the euro
    // sign arrive as their code page bytes E9 and 80.
    EXPECT_TRUE(text.contains("Name: Gadget \xE9\x80")) << text.toStdString();
    EXPECT_EQ(readers::Cp1252Problems(text), "");
}

// Local-data mode without queries: each frame's data-packet file of the day's archive folder is
// a dataset, and a band bound to it prints only the rows of the record (LDSUniqueFld).
TEST_P(DozuriRunTest, LocalDataSetsComeFromTheDaysPacketFiles)
{
    gf->LDSArchivePath = HomePath("archive") + u'/';
    const QString folder = gf->LDSArchivePath + gf->GetDayOf(Now()) + u'/';
    QDir().mkpath(folder);
    // Rows are compared with the record by this field. The record's docno is "B2", so x1 and x3
    // are printed and x2, which belongs to A1, is left out.
    Def->LDSUniqueFld = "docno";
    {
        TClientDataSet t;
        t.FieldDefs().Add("docno", ftString, 20);
        t.FieldDefs().Add("code", ftString, 20);
        t.CreateDataSet();
        for (const auto& [docno, code] : {std::pair{"B2", "x1"}, {"A1", "x2"}, {"B2", "x3"}})
            t.AppendRecord({QString(docno), QString(code)});
        // The file name is the structure and the frame joined by an underscore. The frame part "t"
        // becomes the dataset's name, and the band in the design must ask for that same name.
        t.SaveToFile(folder + "sinv_t.LDS");
    }
    const QString design = Design(QString(), "<TfrxMasterData Name=\"t\" Top=\"0\" Height=\"20\" DataSet=\"t\" "
                                             "DataSetName=\"t\">" + Memo("m1", 0, 0, "Code [t.\"code\"]")
                                             + "</TfrxMasterData>");
    StoreTemplate("lds", design);
    auto r = Runner("lds");
    r->ReadFastReport(gf->SQLLower + "(caption) = 'lds'", HomePath("s.RFDB"), HomePath("lds.fr3"));
    for (const auto& c : r->frxReport->AllObjects())
        r->FrxObjects.push_back(c.get());
    r->ExecuteQueryAndAssignDataSet();
    const auto sets = r->frxReport->Components(TfrxKind::DBDataset);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->Name, "t");
    ASSERT_TRUE(r->frxReport->PrepareReport(true)) << r->frxReport->Errors.join("").toStdString();
    EXPECT_EQ(r->frxReport->PreparedPages.TextLines(0), QStringList({"Code x1", "Code x3"}));
    // No file for the day: no dataset.
    QFile::remove(folder + "sinv_t.LDS");
    // A new runner is used because the first one's report already holds the dataset of the file
    // just removed.
    auto r2 = Runner("lds");
    r2->ReadFastReport(gf->SQLLower + "(caption) = 'lds'", HomePath("s2.RFDB"), HomePath("lds2.fr3"));
    r2->ExecuteQueryAndAssignDataSet();
    EXPECT_TRUE(r2->frxReport->Components(TfrxKind::DBDataset).empty());
}

TEST_P(DozuriRunTest, DetailBandsRunPerMasterRow)
{
    DbAdmin->Exec("create table itemlines (code varchar(20), line varchar(20))");
    DbAdmin->Exec("insert into itemlines values ('B2', 'b-one'), ('B2', 'b-two'), ('C3', 'c-one')");
    // The parameter of q2 has the name of q1's column, so the detail query must run again for each
    // master row: B2 brings b-one and b-two, C3 brings c-one.
    StoreTemplate("md", Design(Query("q1", "select code from items where code >= :docno order by code", Param("docno", "ftString"))
                                   + Query("q2", "select line from itemlines where code = :code order by line", Param("code", "ftString")),
                               "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Height=\"20\" DataSetName=\"q1\">"
                                   + Memo("m", 0, 0, "[q1.\"code\"]")
                                   + "</TfrxMasterData><TfrxDetailData Name=\"DetailData1\" Top=\"40\" Height=\"20\" "
                                     "DataSetName=\"q2\">"
                                   + Memo("d", 40, 0, "[q2.\"line\"]") + "</TfrxDetailData>"),
                  "pdf");
    auto r = Runner("md");
    r->PrintQvreport();
    EXPECT_EQ(r->frxReport->PreparedPages.TextLines(0), QStringList({"B2", "b-one", "b-two", "C3", "c-one"}));
}

TEST_P(DozuriRunTest, APageLooksAsItsGoldenImage)
{
    StoreTemplate("rep", ItemsDesign());
    auto r = Runner();
    r->outfile = "g.pdf";
    r->PrintQvreport();
    // Comparing the drawn page finds shifts in position, size or font that the text checks cannot
    // see. The image depends on ItemsDesign and on the items of SetUp, so a change to either needs
    // a new golden image.
    ExpectLikeGolden(RenderPage(Out("g.pdf"), 40, "page"), "items_page1.png", 2.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Servers, DozuriRunTest, ::testing::Values("PG", "MY"));
