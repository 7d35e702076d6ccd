// LibreOffice headless opens each kind of document the program writes and converts it to PDF;
// pdftotext reads the PDF back. A document LibreOffice refuses gives no PDF. Run with
// QV_OFFICE_SMOKE=1 ctest -L office (libreoffice-writer-nogui, libreoffice-calc-nogui,
// poppler-utils).

#include "Cp1252.h"
#include "DocxDocument.h"
#include "DocxFixture.h"
#include "Spreadsheet.h"
#include "TestHome.h"
#include "uMarvexQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

class OfficeSmoke : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        if (qgetenv("QV_OFFICE_SMOKE").isEmpty())
            GTEST_SKIP() << "set QV_OFFICE_SMOKE=1 to run the LibreOffice smoke tests (ctest -L office)";
        if (QStandardPaths::findExecutable("soffice").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            FAIL() << "soffice (libreoffice-writer-nogui, libreoffice-calc-nogui) and pdftotext (poppler-utils) are needed";
    }

    // The text of the PDF LibreOffice makes of the file; "" when it made none.
    QString ConvertedText(const QString& file)
    {
        const QString out = HomePath("pdf");
        QDir().mkpath(out);
        QProcess office;
        office.start(QStringLiteral("soffice"),
                     {"-env:UserInstallation=file://" + HomePath("lo-profile"), QStringLiteral("--headless"),
                      QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                      QStringLiteral("--outdir"), out, file});
        EXPECT_TRUE(office.waitForFinished(180000)) << "soffice did not finish";
        const QString pdf = out + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
        if (!QFileInfo::exists(pdf)) {
            ADD_FAILURE() << "LibreOffice made no PDF of " << file.toStdString() << ": "
                          << office.readAllStandardError().toStdString() << office.readAllStandardOutput().toStdString();
            return QString();
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(60000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }
};

// A Word document filled with texts pasted from elsewhere: a manual line break (VT), a tab and
// control characters XML cannot hold.
TEST_F(OfficeSmoke, AWordDocumentWithPastedControlCharacters)
{
    const QString in = HomePath("template.docx"), out = HomePath("filled.docx");
    docxfix::WriteDocx(in, docxfix::P("~memo") + docxfix::Tbl({docxfix::Tr({docxfix::Tc("~city")})}));
    qvdocx::TDocxDocument d;
    d.Load(in);
    const std::vector<QString> values = {QString("Line one") + QChar(0x0B) + "Line two\tcol" + QChar(0x01) + QChar(0x1F),
                                         QString::fromUtf8("Süd € 5")};
    qvdocx::TMatch m;
    qvdocx::TPos from;
    for (const QString& v : values) {
        ASSERT_TRUE(qvdocx::FindPlaceholder(d.Body(), from, m));
        from = {m.Start.Para, qvdocx::ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, v)};
    }
    d.SetPrimaryFooter(QString("Page") + QChar(0x0B) + "footer");
    d.SaveAs(out);
    EXPECT_EQ(docxfix::XmlPartsProblems(out), "");
    const QString text = ConvertedText(out);
    for (const char* want : {"Line one", "Line two", "col", "Süd € 5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << " in " << text.toStdString();
}

// A workbook of the spreadsheet layer, texts beyond ASCII and numbers.
TEST_F(OfficeSmoke, AWorkbook)
{
    const QString out = HomePath("sheet.xlsx");
    WriteXlsx(out, {{"Region", "Amount"}, {QString::fromUtf8("Süd"), "12.5"}, {QString::fromUtf8("Nord €"), "-3"}}, "Sales");
    const QString text = ConvertedText(out);
    for (const char* want : {"Region", "Süd", "12.5", "Nord €"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << " in " << text.toStdString();
}

// A workbook LibreOffice opens although a text is longer than a cell holds, a text holds the
// escape form literally and the sheet name held control characters and a pair across its limit:
// converted to CSV it shows the cut text, the literal as it is and the row after.
TEST_F(OfficeSmoke, AWorkbookWithALongTextAnEscapeFormAndAnOddSheetName)
{
    const QString out = HomePath("long.xlsx");
    WriteXlsx(out, {{"lit _x000B_ eral", QString(40000, u'y')}, {"after"}},
              QString("Sales") + QChar(0x01) + QChar(0x0B) + QString(25, u'n') + QString::fromUtf8("😀"));
    const QString dir = HomePath("csv");
    QDir().mkpath(dir);
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {"-env:UserInstallation=file://" + HomePath("lo-profile"), QStringLiteral("--headless"),
                  QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir, out});
    ASSERT_TRUE(office.waitForFinished(180000)) << "soffice did not finish";
    QFile csv(dir + QStringLiteral("/long.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "LibreOffice made no CSV: " << office.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains("lit _x000B_ eral")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QString(32767, u'y')));
    EXPECT_FALSE(text.contains(QString(32768, u'y')));
    EXPECT_TRUE(text.contains("after"));
}

// A workbook whose values held U+0000, U+FFFE and U+FFFF, in cells and in the sheet name, as both
// writers write it: every part is XML that xmllint reads, and LibreOffice opens the file and keeps
// every cell of the sheet, those after the odd ones too.
TEST_F(OfficeSmoke, AWorkbookWhoseValuesHeldCharactersNoWorkbookHolds)
{
    const QChar nul(0), fffe(0xFFFE), ffff(0xFFFF);
    const QStringList row = {"first", QString("x") + fffe + "y", QString("p") + ffff + "q", QString("m") + nul + "n", "last"};
    const QString name = QString("Odd") + ffff + "name";
    const QString plain = HomePath("odd.xlsx"), styled = HomePath("oddstyled.xlsx");
    WriteXlsx(plain, {row, {"below"}}, name);
    {
        TStyledSheetWriter w(styled, name);
        for (int c = 0; c < row.size(); ++c)
            w.WriteText(0, c, row[c], -1);
        w.WriteText(1, 0, "below", -1);
        w.Close();
    }
    for (const QString& out : {plain, styled}) {
        EXPECT_EQ(docxfix::XmlPartsProblems(out), "") << out.toStdString();
        const QString text = ConvertedText(out);
        for (const char* want : {"first", "xy", "pq", "mn", "last", "below"})
            EXPECT_TRUE(text.contains(QLatin1String(want))) << want << " in " << text.toStdString();
    }
}

// An HTML page in Windows-1252 as the report pages are written to a file, naming its charset:
// read as that charset, "Süd" and "€" come out as they are.
TEST_F(OfficeSmoke, AnHtmlPageInWindows1252)
{
    const QString out = HomePath("page.html");
    const QString page = TMarvexQuery::WithCharsetMeta(
        QString::fromUtf8("<html><head> <title>Sales</title></head><body><table><tr><td>Süd</td><td>€ 5</td></tr>"
                          "</table></body></html>"),
        QStringLiteral("windows-1252"));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1252(page));
    f.close();
    const QString text = ConvertedText(out);
    for (const char* want : {"Süd", "€ 5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << " in " << text.toStdString();
}

} // namespace
