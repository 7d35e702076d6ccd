// The comparison workbook read back: the cell texts through the spreadsheet layer, the column
// widths, fonts and fills from the package's parts.
#include "TestHome.h"

#include "Errors.h"
#include "Spreadsheet.h"
#include "uCompareWorkbook.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zip.h>

namespace {

// One part of the package as text; empty when absent.
QString Part(const QString& file, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return QString::fromUtf8(out);
}

const QStringList kHeading{"Transid", "Name", "Type", "Status", "Property", "Old Value", "New Value"};

class CompareWorkbookTest : public TempHomeTest {
protected:
    QString File() const { return HomePath("comparestructures.xlsx"); }
    // The style index (s attribute) of a cell, -1 when the cell has none.
    int StyleOf(const QString& cell) const
    {
        const QString sheet = Part(File(), "xl/worksheets/sheet1.xml");
        const QRegularExpression re("<c r=\"" + cell + "\"(?: s=\"(\\d+)\")?");
        const auto m = re.match(sheet);
        return m.hasMatch() ? (m.captured(1).isEmpty() ? 0 : m.captured(1).toInt()) : -1;
    }
    // The fill colour (ARGB text) of a cell's style.
    QString FillOf(const QString& cell) const
    {
        const QString styles = Part(File(), "xl/styles.xml");
        const int s = StyleOf(cell);
        const QRegularExpression xf("<xf numFmtId=\"\\d+\" fontId=\"(\\d+)\" fillId=\"(\\d+)\"");
        QList<int> fills;
        for (auto it = xf.globalMatch(styles.mid(styles.indexOf("<cellXfs"))); it.hasNext();)
            fills << it.next().captured(2).toInt();
        if (s < 0 || s >= fills.size())
            return {};
        const QString fillsPart = styles.mid(styles.indexOf("<fills"), styles.indexOf("</fills>") - styles.indexOf("<fills"));
        const QStringList each = fillsPart.split("<fill>").mid(1);
        if (fills[s] >= each.size())
            return {};
        const auto m = QRegularExpression("fgColor rgb=\"([0-9A-F]+)\"").match(each[fills[s]]);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("none");
    }
};

TEST_F(CompareWorkbookTest, HeaderOnlyForNoRecords)
{
    WriteCompareWorkbook(File(), {});
    EXPECT_EQ(ReadXlsxActiveSheet(File()), TSheetRows{kHeading});
    EXPECT_TRUE(Part(File(), "xl/workbook.xml").contains("name=\"Sheet1\""));
    // The column widths 15, 20, 15, 15, 20, 40, 40 (the file adds the program's cell padding).
    const QString sheet = Part(File(), "xl/worksheets/sheet1.xml");
    QStringList widths;
    for (auto it = QRegularExpression("<col min=\"\\d+\" max=\"\\d+\" width=\"(\\d+)\\.").globalMatch(sheet);
         it.hasNext();)
        widths << it.next().captured(1);
    EXPECT_EQ(widths, (QStringList{"15", "20", "15", "15", "20", "40", "40"}));
    // Calibri 8 for the columns, 9 bold for the heading.
    const QString styles = Part(File(), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("<sz val=\"8\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/>"));
    EXPECT_TRUE(styles.contains("<b/><sz val=\"9\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/>"))
        << styles.toStdString();
    EXPECT_EQ(FillOf("A1"), "FFFFFFFF");
}

TEST_F(CompareWorkbookTest, RowsInOrderWithTheirColours)
{
    std::vector<TCompareRow> rows{
        FailedCompareRow("emp", "no such table"),
        DetailCompareRow(TCompareRowKind::New, "sinv", "rate", "InputField"),
        DetailCompareRow(TCompareRowKind::Deleted, "sinv", "dc3", "DC"),
        DetailCompareRow(TCompareRowKind::Same, "sinv", "qty", "InputField", "Width", "10"),
        DetailCompareRow(TCompareRowKind::Modified, "sinv", "qty", "InputField", "Caption", "Qty", "Quantity"),
    };
    WriteCompareWorkbook(File(), rows);
    const TSheetRows read = ReadXlsxActiveSheet(File());
    EXPECT_EQ(read, (TSheetRows{kHeading,
                                {"emp", "emp", "TStruct", "Failed due to exception - no such table"},
                                {"sinv", "rate", "InputField", "New"},
                                {"sinv", "dc3", "DC", "Deleted"},
                                {"sinv", "qty", "InputField", "Same", "Width", "10"},
                                {"sinv", "qty", "InputField", "Modified", "Caption", "Qty", "Quantity"}}));
    // Red, green, red in A to D; none for Same; yellow in A to G.
    struct Expect {
        const char* cell;
        const char* fill;
    } fills[] = {{"A2", "FFFF0000"}, {"D2", "FFFF0000"}, {"A3", "FF008000"}, {"D3", "FF008000"},
                 {"A4", "FFFF0000"}, {"A5", "FFFFFFFF"}, {"F5", "FFFFFFFF"}, {"A6", "FFFFFF00"},
                 {"G6", "FFFFFF00"}};
    for (const Expect& e : fills)
        EXPECT_EQ(FillOf(e.cell), e.fill) << e.cell;
    // The empty cells of a coloured row carry the fill; the rest of the row is left to the column.
    EXPECT_GE(StyleOf("D3"), 0);
    EXPECT_EQ(StyleOf("E3"), -1);
    EXPECT_EQ(StyleOf("G5"), -1);
    // Numbers stay texts.
    EXPECT_TRUE(Part(File(), "xl/worksheets/sheet1.xml").contains(QRegularExpression("<c r=\"F5\"[^>]*t=\"(s|inlineStr)\"")));
}

TEST_F(CompareWorkbookTest, ExistingFileReplacedAndFailuresLeaveNothing)
{
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older report");
    }
    WriteCompareWorkbook(File(), {DetailCompareRow(TCompareRowKind::New, "a", "a", "TStruct")});
    EXPECT_EQ(ReadXlsxActiveSheet(File()).size(), 2);

    // A folder that does not exist, and an empty name.
    EXPECT_THROW(WriteCompareWorkbook(HomePath("missing/comparestructures.xlsx"), {}), EQvError);
    try {
        WriteCompareWorkbook(QString(), {});
        ADD_FAILURE() << "an empty name was accepted";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "File Name empty");
    }
    // A text longer than a cell holds is cut where the cell ends (32,767 characters, however many
    // bytes each takes), not refused.
    WriteCompareWorkbook(File(), {DetailCompareRow(TCompareRowKind::Same, "a", "a", "IView", "SqlText",
                                                   QString(40000, QChar(0x20AC)))});
    EXPECT_EQ(ReadXlsxActiveSheet(File())[1][5], QString(32767, QChar(0x20AC)));
    // Nothing is left beside the target.
    EXPECT_EQ(QDir(HomePath("")).entryList(QStringList{".qvsheet-*"}, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
