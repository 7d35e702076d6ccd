// Text print formats and Word fills against the work they cannot avoid, side by side in one run:
// - a 10,000-row text table through PrepareDoc against a hand-written loop writing the same lines;
// - 500 records into one auto-grow table, and 500 bulk records, against the same document XML
//   text written and zipped once.

#include "BenchOfflineStore.h"
#include "BenchRatio.h"

#include "Cp1252.h"
#include "DocxDocument.h"
#include "Format.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uDosObject.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QSaveFile>

#include <zip.h>

namespace {

// The labels in main quote the 500 records, so they have to follow a change here.
constexpr int kTextRows = 10000;
constexpr int kRecords = 500;

// The inner text goes ahead of the default tags. For amount, the element therefore holds an a3 of
// Numeric followed by the default a3 of Character.
QString FieldXml(const QString& name, const QString& inner = QString())
{
    return "<" + name + " cat=\"field\"><a1>" + name + "</a1>" + inner + "<a3>Character</a3><a4>10</a4><a5>0</a5></" +
           name + ">";
}

// Data shared by both text benchmarks: a structure with a header part and a grid part, filled with
// 10,000 rows. Since both read the same stored values, their times differ by the formatting and
// not by the input.
struct TextFixture {
    TextFixture()
    {
        // Process-wide settings, fixed so that the output doesn't follow the locale of the
        // machine.
        FormatSettings() = TFormatSettings::Invariant();
        const QString xml = "<sinv name=\"sinv\"><sinv cat=\"tstruct\"><a1>sinv</a1></sinv>"
                            "<dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>" + FieldXml("docno") +
                            "<dc2 cat=\"dc\"><a3>2</a3><a5>g</a5><a6>True</a6></dc2>" +
                            FieldXml("item", "<a12>True</a12>") +
                            FieldXml("amount", "<a12>True</a12><a3>Numeric</a3>") + "</sinv>";
        Doc = LoadXMLData(xml);
        S.Session->gf->MobileWSFlag = true;
        // QTemporaryDir gives its path without a closing slash, so one is added here.
        S.Session->gf->StartPath = S.Home.path() + "/";
        Def = std::make_unique<TStructDef>(S.Store.get(), "sinv", "Invoice", QString(), Doc);
        // The two tables match the a5 entries of dc1 and dc2; t, the header's, becomes the primary
        // table below.
        Def->tables = "t,g";
        Sd = std::make_unique<TStoreData>(Def.get(), "sinv");
        Sd->SetPrimaryTableName("t");
        // Rows count from 1. The amounts repeat every 97 rows with one or two digits before the
        // point: row 1 gives 1.5, row 97 gives 0.5 and row 100 gives 3.5.
        for (int r = 1; r <= kTextRows; ++r) {
            Sd->SubmitValue("item", r, "item" + QString::number(r), "", 0, 0, 0);
            Sd->SubmitValue("amount", r, QString::number(r % 97) + ".5", "", 0, 0, 0);
        }
    }
    // The later members point into the earlier ones, so this order also makes them go away first.
    qvbench::TOfflineStore S;
    IXMLDocument Doc;
    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Sd;
};

// Built on the first call. The benchmarks call it ahead of their loops, which keeps the filling of
// 10,000 rows out of the measured time.
TextFixture& Text()
{
    static TextFixture f;
    return f;
}

void BM_TextPrepareDoc(benchmark::State& state)
{
    TextFixture& f = Text();
    for (auto _ : state) {
        // A new object for each iteration, so no lines of the previous run are carried over.
        TDosObject d;
        d.dbm = f.S.Session.get();
        d.StoreData = f.Sd.get();
        d.AutoGrow = true;
        // Each placeholder is as wide as its column, braces included: 14 characters for item and
        // 10 for amount. The hand-written loop pads to the same widths.
        d.FormatLines = {"<ph>", "Head", "</ph>", "<table name=t source=dc2>", "{item        } {amount  }",
                         "</table>", "<pf>", "Foot", "</pf>"};
        d.PrepareDoc();
        benchmark::DoNotOptimize(d.PrintString.size());
    }
}

void BM_TextHandLoop(benchmark::State& state)
{
    TextFixture& f = Text();
    for (auto _ : state) {
        QStringList lines{"Head"};
        // The count starts at 1 for the Head line already written. It reaches 58 after 57 rows, so
        // 10,000 rows fill 175 pages and leave 25 rows for page 176.
        int page = 1, onPage = 1;
        for (int r = 1; r <= kTextRows; ++r) {
            lines << f.Sd->GetFieldValue("item", r).leftJustified(14) + " " +
                         f.Sd->GetFieldValue("amount", r).rightJustified(10);
            if (++onPage == 58) {
                lines << "Foot" << "" << "Page No " + QString::number(page++) + "/x" << QString(QChar(12)) << "Head";
                onPage = 1;
            }
        }
        // Closes the last page, which the loop leaves open.
        lines << "Foot" << "" << "Page No " + QString::number(page) << QString(QChar(12)) << "";
        // QSaveFile writes to a temporary file, and only the commit puts it in place as hand.txt.
        QSaveFile out(f.S.Home.path() + "/hand.txt");
        out.open(QIODevice::WriteOnly);
        out.write(uDosObject::TextFileBytes(lines));
        out.commit();
        benchmark::DoNotOptimize(lines.size());
    }
}

// --- Word ----------------------------------------------------------------------------------------

QString Package(const QString& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>";
}
// The width of 2000 twentieths of a point matches the grid columns declared with the tables. The
// text isn't escaped, so callers must pass none of the characters that XML reserves.
QString Cell(const QString& t)
{
    return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + t + "</w:t></w:r></w:p></w:tc>";
}
QString Row(const QString& a, const QString& b) { return "<w:tr>" + Cell(a) + Cell(b) + "</w:tr>"; }

// Writes two templates once for the Word benchmarks: a table with a heading row and one row of ~
// marks, and a letter with two marks. The shared parser holds the values for those marks in the
// bulk run.
struct WordFixture {
    WordFixture()
    {
        FormatSettings() = TFormatSettings::Invariant();
        TGeneralFunctions& gf = *S.Session->gf;
        gf.StartPath = S.Home.path() + "/";
        gf.CurrencySeparator = ".";
        gf.LocThousandSeparator = ",";
        gf.IsService = true;
        Parser = std::make_unique<TMarvexEVAL>(S.Store.get());
        qvdocx::TDocxDocument d;
        d.NewEmpty();
        // The UTF-8 bytes are a temporary that lives until the end of this statement, long enough
        // for the parse.
        d.Xml().load_string(Package("<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>" +
                                    Row("Item", "Amt") + Row("~item", "~amt") + "</w:tbl>")
                                .toUtf8()
                                .constData());
        Grid = S.Home.path() + "/grid.docx";
        d.SaveAs(Grid);
        // The same document object is loaded again, which is possible because the grid has already
        // been saved to its own file.
        d.Xml().load_string(Package("<w:p><w:r><w:t>Dear ~custname</w:t></w:r></w:p><w:p><w:r><w:t>Amount "
                                    "~amount</w:t></w:r></w:p>")
                                .toUtf8()
                                .constData());
        Letter = S.Home.path() + "/letter.docx";
        d.SaveAs(Letter);
    }
    // The same document text built and zipped once.
    void Reference(const QString& body, const QString& file)
    {
        // Covers the work a fill can't avoid: parse the finished XML once and zip it once.
        qvdocx::TDocxDocument d;
        d.NewEmpty();
        d.Xml().load_string(Package(body).toUtf8().constData());
        d.SaveAs(file);
    }
    // Declared first because the parser is built on its store and must be destroyed before it.
    qvbench::TOfflineStore S;
    std::unique_ptr<TMarvexEVAL> Parser;
    QString Grid, Letter;
};

WordFixture& Word()
{
    static WordFixture f;
    return f;
}

void BM_WordAutoGrow(benchmark::State& state)
{
    WordFixture& f = Word();
    for (auto _ : state) {
        TMSWord w;
        w.dbm = f.S.Session.get();
        w.parser = f.Parser.get();
        w.AutoGrow = true;
        w.GridTables = "1";
        w.SaveFile = f.S.Home.path() + "/grid-out.docx";
        for (int i = 1; i <= kRecords; ++i) {
            // The names are those of the template's marks without the ~, and i is the row number.
            // The 500 records make 1,000 entries, which FillDoc then turns into table rows.
            w.AddToList("item", i, "c", "item" + QString::number(i), 0);
            w.AddToList("amt", i, "n", QString::number(i), 0);
        }
        w.FillDoc(f.Grid, false);
    }
}

void BM_WordAutoGrowReference(benchmark::State& state)
{
    WordFixture& f = Word();
    for (auto _ : state) {
        // Starts with the template's grid and heading, so the result holds the same rows as the
        // filled table: one heading and 500 records.
        QString body = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>" +
                       Row("Item", "Amt");
        for (int i = 1; i <= kRecords; ++i)
            body += Row("item" + QString::number(i), QString::number(i));
        f.Reference(body + "</w:tbl>", f.S.Home.path() + "/grid-ref.docx");
    }
}

void BM_WordBulk(benchmark::State& state)
{
    WordFixture& f = Word();
    for (auto _ : state) {
        TMSWord w;
        w.dbm = f.S.Session.get();
        w.parser = f.Parser.get();
        w.SaveFile = f.S.Home.path() + "/bulk-out.docx";
        // The template is opened once for the whole run. Each record then sets its variables
        // before DoBulkPrint, and EndBulkPrint comes after the last.
        w.StartBulkPrint(f.Letter, false);
        for (int i = 1; i <= kRecords; ++i) {
            // The names stay the same for each record, so a value has to be used by DoBulkPrint
            // before the next round replaces it.
            f.Parser->RegisterVar("custname", u'c', "name" + QString::number(i));
            f.Parser->RegisterVar("amount", u'n', QString::number(i));
            w.DoBulkPrint();
        }
        w.EndBulkPrint();
    }
}

void BM_WordBulkReference(benchmark::State& state)
{
    WordFixture& f = Word();
    for (auto _ : state) {
        QString body;
        for (int i = 1; i <= kRecords; ++i) {
            // A page break goes between records and not before the first: 499 breaks for 500
            // letters.
            if (i > 1)
                body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
            body += "<w:p><w:r><w:t>Dear name" + QString::number(i) + "</w:t></w:r></w:p><w:p><w:r><w:t>Amount " +
                    QString::number(i) + "</w:t></w:r></w:p>";
        }
        f.Reference(body, f.S.Home.path() + "/bulk-ref.docx");
    }
}

// These run on the library's own clock, so building and destroying the objects inside the loops
// counts as well.
BENCHMARK(BM_TextPrepareDoc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordAutoGrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordAutoGrowReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordBulkReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Each entry gives a label, the measured benchmark and its reference. The names must equal the
    // registered function names.
    return qvbench::RunWithRatios(argc, argv,
                                  {{"text table, PrepareDoc / hand loop (goal <= 3)", "BM_TextPrepareDoc", "BM_TextHandLoop"},
                                   {"auto-grow 500 records / XML zipped once (goal <= 2)", "BM_WordAutoGrow",
                                    "BM_WordAutoGrowReference"},
                                   {"bulk 500 records / XML zipped once (goal <= 2)", "BM_WordBulk",
                                    "BM_WordBulkReference"}});
}
