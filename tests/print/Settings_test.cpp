// Printer settings on the device-mode record and a PDF printer, the settings dialog and the text
// preview window offscreen.

#include "PrintFixture.h"
#include "DisplaySeparators.h"

#include "Cp1252.h"
#include "PrintPreview.h"
#include "UDosPrint.h"
#include "UPrintTags.h"
#include "uTPrinterSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Follows printer settings from their text form into a device-mode record and onto a QPrinter,
// then through the settings dialog, and ends with the paged text preview. The fixture replaces the
// static list of printers by the single name "PDF", so results do not depend on the machine's
// printers. Applied loads the bins and writes the settings into a record, which the tests compare
// field by field. Messages to the user land in the recorder of the base fixture and are checked in
// order.
class Settings : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        SavedList = TPrinterSettings::PrinterList;
        TPrinterSettings::PrinterList = [] { return QStringList({"PDF"}); };
    }
    void TearDown() override
    {
        // The list is shared by the whole process, so it is put back even when a test has replaced
        // it again.
        TPrinterSettings::PrinterList = SavedList;
        PrintTest::TearDown();
    }
    // The record is passed by value, so a case starts from a full default one and leaves nothing
    // behind for the next.
    TDevMode Applied(TPrinterSettings& ps, TDevMode dm = FullMode())
    {
        ps.LoadPrinterBins("PDF", QString());
        ps.ApplyToDevMode(dm);
        return dm;
    }
    static TDevMode FullMode()
    {
        TDevMode dm;
        // The field flags state which members of the record count as set. Paper 9 is the A4 entry
        // of the paper list, and orientation 1 is what remains when the settings name none.
        dm.dmFields = TDevMode::DM_PAPERSIZE | TDevMode::DM_ORIENTATION | TDevMode::DM_DEFAULTSOURCE;
        dm.dmPaperSize = 9;
        dm.dmOrientation = 1;
        return dm;
    }
    std::function<QStringList()> SavedList;
};

TEST_F(Settings, PaperListKeepsItsNamesAndCodes)
{
    TPrinterSettings ps;
    // Names and codes run in parallel from the start, as index 2 shows for A4. Three names have no
    // code in the second list, with "Custom" as the last, so an index into the names may lie past
    // the codes.
    EXPECT_EQ(ps.SlPaperSizeName.size(), ps.SlPaperSizeValue.size() + 3);
    EXPECT_EQ(ps.SlPaperSizeName[2], "A4 Sheet, 210- by 297-millimeters");
    EXPECT_EQ(ps.SlPaperSizeValue[2], "9");
    // The double blank after the comma belongs to the name; contains compares whole strings.
    EXPECT_TRUE(ps.SlPaperSizeName.contains("C3 Envelope,  324- by 458-millimeters"));
    EXPECT_EQ(ps.SlPaperSizeName.last(), "Custom");
}

TEST_F(Settings, DeviceModeFromTheSettings)
{
    // Custom sizes are entered in inches and stored in tenths of a millimetre: 8.5 * 254 = 2159
    // and 11 * 254 = 2794. The column formats ignore the entered 3 by 3 and use 14 by 12 and 9 by
    // 12 inches. A listed paper matches in any case and sets no dimensions; an unknown one leaves
    // the record's 9.
    const struct {
        QString size;
        double w, l;
        int code, width, length;
    } cases[] = {
        {"custom", 8.5, 11, 256, 2159, 2794},
        {"Custom 132 Column", 3, 3, 256, 3556, 3048},
        {"Custom 80 Column", 0, 0, 256, 2286, 3048},
        {"letter, 8 1/2- by 11-inches", 0, 0, 1, 0, 0},
        {"No such paper", 0, 0, 9, 0, 0},
    };
    for (const auto& c : cases) {
        TPrinterSettings ps;
        ps.Size = c.size;
        ps.CustomPaperWidth = c.w;
        ps.CustomPaperLength = c.l;
        const TDevMode dm = Applied(ps);
        EXPECT_EQ(dm.dmPaperSize, c.code) << c.size.toStdString();
        EXPECT_EQ(dm.dmPaperWidth, c.width) << c.size.toStdString();
        EXPECT_EQ(dm.dmPaperLength, c.length) << c.size.toStdString();
    }
    TPrinterSettings ps;
    ps.Source = "No bin";
    ps.Orientation = "landscape";
    ps.NoOfCopies = 3;
    TDevMode dm = Applied(ps);
    // A source name that matches no bin gives 8 instead of an error.
    EXPECT_EQ(dm.dmDefaultSource, 8);
    EXPECT_EQ(dm.dmOrientation, 2);
    EXPECT_EQ(dm.dmCopies, 3);
    // An empty orientation leaves the one already in the record.
    ps.Orientation.clear();
    ps.Source = "Manual feed";
    dm = Applied(ps);
    EXPECT_EQ(dm.dmOrientation, 1);
    EXPECT_EQ(dm.dmDefaultSource, 4);
}

TEST_F(Settings, AppliedToAPdfPrinter)
{
    TPrinterSettings ps;
    ps.Size = "Custom";
    ps.CustomPaperWidth = 8.5;
    ps.CustomPaperLength = 11;
    ps.Orientation = "Landscape";
    ps.NoOfCopies = 2;
    ASSERT_TRUE(ps.SetPrinterSettings(*Printer));
    EXPECT_EQ(Printer->pageLayout().orientation(), QPageLayout::Landscape);
    const QSizeF mm = Printer->pageLayout().pageSize().size(QPageSize::Millimeter);
    // The page size is kept upright whatever the orientation, so landscape does not swap the
    // sides: 8.5 * 25.4 = 215.9 and 11 * 25.4 = 279.4.
    EXPECT_NEAR(mm.width(), 215.9, 0.2);
    EXPECT_NEAR(mm.height(), 279.4, 0.2);
    EXPECT_EQ(Printer->copyCount(), 2);
    ps.Size = "A3 sheet, 297- by 420-millimeters";
    ps.SetPrinterSettings(*Printer);
    EXPECT_EQ(Printer->pageLayout().pageSize().id(), QPageSize::A3);

    // Without printers the call reports failure and tells the user; TearDown restores the real
    // list.
    TPrinterSettings::PrinterList = [] { return QStringList(); };
    EXPECT_FALSE(ps.SetPrinterSettings(*Printer));
    EXPECT_EQ(Recorder.Texts(), QStringList({"There are no printers installed on your computer."}));
}

TEST_F(Settings, BinsAndThePaperSourceOfTheCurrentPrinter)
{
    TPrinterSettings ps;
    ps.CurrentPrinter = Printer.get();
    Printer->setPaperSource(QPrinter::Manual);
    EXPECT_EQ(ps.GetPaperSource(), "Manual feed");
    // The fixture looks after the printer list but not the bins, so this test saves and restores
    // them itself. The checks in between are EXPECTs, which do not leave the test before the
    // restore.
    const auto saved = TPrinterSettings::PrinterBins;
    TPrinterSettings::PrinterBins = [](const QString&) { return QList<QPair<QString, quint16>>{{"Upper", 1}}; };
    // Manual feed is not among the replaced bins, so the answer falls back to the tractor feed.
    EXPECT_EQ(ps.GetPaperSource(), "Tractor Feed");
    EXPECT_TRUE(ps.DoesBinNameExist("Upper"));
    // Bin names are compared with their case, unlike the paper names.
    EXPECT_FALSE(ps.DoesBinNameExist("upper"));
    EXPECT_EQ(ps.GetBinCodeforBinName("Upper"), 1);
    TPrinterSettings::PrinterBins = saved;
    Printer->setPageSize(QPageSize(QPageSize::A4));
    EXPECT_EQ(ps.GetPaperSize(), 9);
}

TEST_F(Settings, DialogValuesAndLimits)
{
    TPrinterSettings ps;
    ps.Size = "custom";
    ps.CustomPaperWidth = 8;
    ps.CustomPaperLength = 10;
    ps.Orientation = "LANDSCAPE";
    ps.Source = "manual feed";
    // The caller owns the dialog. It writes its results back into the settings, so they are
    // declared first and outlive it.
    std::unique_ptr<QWidget> dlg(CreatePrinterSettingsDialog(ps));
    auto* size = dlg->findChild<QComboBox*>("SizeCmbBox");
    auto* width = dlg->findChild<QLineEdit*>("edtPaperWidth");
    auto* length = dlg->findChild<QLineEdit*>("edtPaperLength");
    auto* ok = dlg->findChild<QPushButton*>("btnOk");
    ASSERT_TRUE(size && width && length && ok);
    EXPECT_EQ(size->currentText(), "Custom");
    EXPECT_EQ(width->text(), "8");
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(dlg->findChild<QRadioButton*>("LandScapeRB")->isChecked());
    // The lower-case source is matched to the list's entry and shown in the list's spelling.
    EXPECT_EQ(dlg->findChild<QComboBox*>("SourceCmbBox")->currentText(), "Manual feed");
    EXPECT_EQ(dlg->findChild<QLineEdit*>("edtNoOfCopies")->text(), "1");

    // Width just above its upper limit, length just below its lower one, and an empty width are
    // refused. The last case sits exactly on 11.5 and 0.5 and passes, so the limits are inclusive.
    const struct {
        const char *w, *l;
        bool ok;
    } cases[] = {{"11.6", "5", false}, {"5", "0.4", false}, {"", "5", false}, {"11.5", "0.5", true}};
    for (const auto& c : cases) {
        Recorder.Clear();
        // Typed as the display writes a decimal.
        width->setText(DisplayDecimal(c.w));
        length->setText(DisplayDecimal(c.l));
        ok->click();
        EXPECT_EQ(ps.OkClicked, c.ok) << c.w << " " << c.l;
    }
    // The accepted case has been written back, with the orientation now in the dialog's own
    // spelling.
    EXPECT_DOUBLE_EQ(ps.CustomPaperWidth, 11.5);
    EXPECT_EQ(ps.Orientation, "Landscape");
    EXPECT_EQ(ps.NoOfCopies, 1);

    size->setCurrentText("Custom 80 Column");
    // The column formats have fixed sizes, so the fields open for typing only under "Custom".
    EXPECT_FALSE(width->isEnabled());
    Recorder.Clear();
    std::unique_ptr<QWidget> dlg2(CreatePrinterSettingsDialog(ps));
    dlg2->findChild<QComboBox*>("SizeCmbBox")->setCurrentText("Custom");
    dlg2->findChild<QLineEdit*>("edtPaperWidth")->setText("12");
    dlg2->findChild<QPushButton*>("btnOk")->click();
    dlg2->findChild<QLineEdit*>("edtPaperWidth")->setText("5");
    dlg2->findChild<QLineEdit*>("edtPaperLength")->setText("23");
    dlg2->findChild<QPushButton*>("btnOk")->click();
    // The first click fails on the width of 12. With that corrected to 5, the second fails on the
    // length of 23, so each click gives one message.
    EXPECT_EQ(Recorder.Texts(), QStringList({"Value for width should be between 1 and 11.5",
                                             "Value for Length should be between 0.5 and 22"}));
}

TEST_F(Settings, TextPreviewPagesCodesAndGlyphs)
{
    // Builds byte strings from numbers, so control codes and values above 127 stay readable.
    auto B = [](std::initializer_list<int> bytes) {
        QByteArray b;
        for (int v : bytes)
            b += char(v);
        return b;
    };
    QByteArray dos;
    dos += B({27, 69}) + "Total" + B({27, 70}) + "\r\n" + B({27, 52}) + "it\r\n" + "\f\r\n";
    dos += B({218, 196, 191}) + "\r\n" + "\f\r\n";
    dos += "three\r\n" + QByteArray("\f\r\n");
    WriteHomeFile("DPFile.txt", dos);
    TDosPrint p(Session.get());
    TDosPreviewForm form(p);
    EXPECT_EQ(p.DosPgIndex, QStringList({"1", "3", "5", "7"}));
    EXPECT_EQ(form.CmbPgNo->count(), 3);
    // The codes 27 69 and 27 70 around "Total" disappear, while 27 52 stays in the text. Two
    // blanks are put before each line.
    EXPECT_EQ(form.PageText(), "  Total\n  " + FromCp1252(B({27, 52})) + "it");
    form.NextPageClick();
    // The bytes 218, 196 and 191 become box-drawing glyphs here, not the letters and signs that
    // Windows-1252 has at those places.
    EXPECT_EQ(form.PageText(), QString::fromUtf8("  ┌─┐"));
    form.LastPageClick();
    EXPECT_EQ(form.PreviewIdx(), 2);
    EXPECT_EQ(form.PageText(), "  three");
    form.NextPageClick();
    form.FirstPageClick();
    form.PrevPageClick();
    EXPECT_EQ(Recorder.Texts(), QStringList({"This is the Last Page !!!", "This is the First Page !!!"}));
    TDosPreviewForm again(p);
    // A second form on the same print object still finds three pages, so opening it again does not
    // add to the page index.
    EXPECT_EQ(again.CmbPgNo->count(), 3);
}

}  // namespace
