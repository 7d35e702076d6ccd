/*
 * Carries a choice of paper, source, copies and orientation to a QPrinter by way of TDevMode, a
 * record that uses Windows codes. ReadDevMode fills the record from a printer, ApplyToDevMode lays
 * the chosen values over it and ApplyDevMode writes it to the printer; SetPrinterSettings runs
 * them in that order. Bin names and codes are looked up in lists that LoadPrinterBins fills, so it
 * has to run before any lookup. The single getters and setters work on CurrentDevMode, a snapshot
 * taken anew by each call.
 */
#include "uTPrinterSettings.h"

#include "UPrintReport.h"
#include "UserInterface.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace {

// Windows bin codes of Qt's paper sources.
quint16 BinCodeOf(QPrinter::PaperSource s)
{
    switch (s) {
    // Qt's Upper is the same value as OnlyOne, so both give code 1.
    case QPrinter::OnlyOne: return 1;
    case QPrinter::Lower: return 2;
    case QPrinter::Middle: return 3;
    case QPrinter::Manual: return 4;
    case QPrinter::Envelope: return 5;
    case QPrinter::EnvelopeManual: return 6;
    case QPrinter::Auto: return 7;
    case QPrinter::Tractor: return 8;
    case QPrinter::SmallFormat: return 9;
    case QPrinter::LargeFormat: return 10;
    case QPrinter::LargeCapacity: return 11;
    case QPrinter::Cassette: return 14;
    case QPrinter::FormSource: return 15;
    // A source without a code becomes 256, which SourceOf turns into CustomSource and ApplyDevMode
    // then leaves alone. Such a printer keeps its source through a read and write back.
    default: return 256;
    }
}

QPrinter::PaperSource SourceOf(quint16 code)
{
    // The inverse of BinCodeOf; the two tables must be changed together. Codes without an entry,
    // such as 12 and 13, give CustomSource.
    switch (code) {
    case 1: return QPrinter::OnlyOne;
    case 2: return QPrinter::Lower;
    case 3: return QPrinter::Middle;
    case 4: return QPrinter::Manual;
    case 5: return QPrinter::Envelope;
    case 6: return QPrinter::EnvelopeManual;
    case 7: return QPrinter::Auto;
    case 8: return QPrinter::Tractor;
    case 9: return QPrinter::SmallFormat;
    case 10: return QPrinter::LargeFormat;
    case 11: return QPrinter::LargeCapacity;
    case 14: return QPrinter::Cassette;
    case 15: return QPrinter::FormSource;
    default: return QPrinter::CustomSource;
    }
}

}  // namespace

std::function<QStringList()> TPrinterSettings::PrinterList = [] { return QPrinterInfo::availablePrinterNames(); };

// The default ignores the printer name and offers one fixed list. Its codes have to agree with
// BinCodeOf, because the code read from a printer is looked up among them.
std::function<QList<QPair<QString, quint16>>(const QString&)> TPrinterSettings::PrinterBins = [](const QString&) {
    return QList<QPair<QString, quint16>>{
        {QStringLiteral("Upper"), 1},          {QStringLiteral("Lower"), 2},       {QStringLiteral("Middle"), 3},
        {QStringLiteral("Manual feed"), 4},    {QStringLiteral("Envelope"), 5},    {QStringLiteral("Envelope manual"), 6},
        {QStringLiteral("Auto sheet feeder"), 7}, {QStringLiteral("Tractor Feed"), 8}, {QStringLiteral("Cassette"), 14}};
};

// Empty until a dialog is plugged in; without one GetPrinterSettings reports that nothing was
// confirmed.
std::function<bool(TPrinterSettings&)> TPrinterSettings::DialogHook;

TDevMode ReadDevMode(const QPrinter& printer)
{
    TDevMode dm;
    // The bits tell later steps which fields count. All four are set here, so ApplyToDevMode may
    // change each of them.
    dm.dmFields = TDevMode::DM_ORIENTATION | TDevMode::DM_PAPERSIZE | TDevMode::DM_COPIES | TDevMode::DM_DEFAULTSOURCE;
    const QPageLayout layout = printer.pageLayout();
    dm.dmOrientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    const QPageSize ps = layout.pageSize();
    if (ps.id() == QPageSize::Custom) {
        dm.dmPaperSize = 256;
        const QSizeF mm = ps.size(QPageSize::Millimeter);
        // Custom sizes are kept in tenths of a millimetre: a width of 215.9 mm is stored as 2159.
        // For standard papers only the code is filled in.
        dm.dmPaperWidth = qint16(std::lround(mm.width() * 10));
        dm.dmPaperLength = qint16(std::lround(mm.height() * 10));
    } else {
        dm.dmPaperSize = qint16(ps.windowsId());
    }
    dm.dmCopies = qint16(printer.copyCount());
    dm.dmDefaultSource = qint16(BinCodeOf(printer.paperSource()));
    return dm;
}

void ApplyDevMode(const TDevMode& dm, QPrinter& printer)
{
    // Only fields whose bit is set reach the printer; the rest of its setup stays as it was.
    if (dm.dmFields & TDevMode::DM_PAPERSIZE) {
        if (dm.dmPaperSize == 256) {
            // A custom size needs both sides above zero. ExactMatch keeps Qt from swapping it for
            // a nearby standard size, so 2286 by 3048 stays 228.6 by 304.8 mm.
            if (dm.dmPaperWidth > 0 && dm.dmPaperLength > 0)
                printer.setPageSize(QPageSize(QSizeF(dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0),
                                              QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        } else if (dm.dmPaperSize > 0) {
            const QPageSize::PageSizeId id = QPageSize::id(dm.dmPaperSize);
            // Qt answers Custom for a code it does not know, and the page size is then left
            // unchanged.
            if (id != QPageSize::Custom)
                printer.setPageSize(QPageSize(id));
        }
    }
    if (dm.dmFields & TDevMode::DM_COPIES)
        printer.setCopyCount(std::max<int>(1, dm.dmCopies));
    if (dm.dmFields & TDevMode::DM_ORIENTATION)
        printer.setPageOrientation(dm.dmOrientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (dm.dmFields & TDevMode::DM_DEFAULTSOURCE) {
        const QPrinter::PaperSource s = SourceOf(quint16(dm.dmDefaultSource));
        if (s != QPrinter::CustomSource)
            printer.setPaperSource(s);
    }
}

TPrinterSettings::TPrinterSettings()
{
    LoadPaperSizes();
}

TPrinterSettings::~TPrinterSettings() = default;

void TPrinterSettings::LoadPaperSizes()
{
    // The order is that of the list, not of the codes: Legal is second but has code 5. The names
    // also serve as keys, since ApplyToDevMode finds the paper by comparing Size with them, so a
    // changed text no longer matches a Size saved with the old one.
    static const struct {
        int Code;
        const char* Name;
    } kPapers[] = {
        {1, "Letter, 8 1/2- by 11-inches"},
        {5, "Legal, 8 1/2- by 14-inches"},
        {9, "A4 Sheet, 210- by 297-millimeters"},
        {24, "C Sheet, 17- by 22-inches"},
        {25, "D Sheet, 22- by 34-inches"},
        {26, "E Sheet, 34- by 44-inches"},
        {2, "Letter Small, 8 1/2- by 11-inches"},
        {3, "Tabloid, 11- by 17-inches"},
        {4, "Ledger, 17- by 11-inches"},
        {6, "Statement, 5 1/2- by 8 1/2-inches"},
        {7, "Executive, 7 1/4- by 10 1/2-inches"},
        {8, "A3 sheet, 297- by 420-millimeters"},
        {10, "A4 small sheet, 210- by 297-millimeters"},
        {11, "A5 sheet, 148- by 210-millimeters"},
        {12, "B4 sheet, 250- by 354-millimeters"},
        {13, "B5 sheet, 182- by 257-millimeter paper"},
        {14, "Folio, 8 1/2- by 13-inch paper"},
        {15, "Quarto, 215- by 275-millimeter paper"},
        {16, "10- by 14-inch sheet"},
        {17, "11- by 17-inch sheet"},
        {18, "Note, 8 1/2- by 11-inches"},
        {19, "#9 Envelope, 3 7/8- by 8 7/8-inches"},
        {20, "#10 Envelope, 4 1/8- by 9 1/2-inches"},
        {21, "#11 Envelope, 4 1/2- by 10 3/8-inches"},
        {22, "#12 Envelope, 4 3/4- by 11-inches"},
        {23, "#14 Envelope, 5- by 11 1/2-inches"},
        {27, "DL Envelope, 110- by 220-millimeters"},
        {28, "C5 Envelope, 162- by 229-millimeters"},
        {29, "C3 Envelope,  324- by 458-millimeters"},
        {30, "C4 Envelope,  229- by 324-millimeters"},
        {31, "C6 Envelope,  114- by 162-millimeters"},
        {32, "C65 Envelope, 114- by 229-millimeters"},
        {33, "B4 Envelope,  250- by 353-millimeters"},
        {34, "B5 Envelope,  176- by 250-millimeters"},
        {35, "B6 Envelope,  176- by 125-millimeters"},
        {36, "Italy Envelope, 110- by 230-millimeters"},
        {37, "Monarch Envelope, 3 7/8- by 7 1/2-inches"},
        {38, "6 3/4 Envelope, 3 5/8- by 6 1/2-inches"},
        {39, "US Std Fanfold, 14 7/8- by 11-inches"},
        {40, "German Std Fanfold, 8 1/2- by 12-inches"},
        {41, "German Legal Fanfold, 8 1/2- by 13-inches"},
    };
    for (const auto& p : kPapers) {
        // Names and codes are two lists joined by index, so they have to grow together.
        SlPaperSizeValue.append(QString::number(p.Code));
        SlPaperSizeName.append(QString::fromLatin1(p.Name));
    }
    // These three have no code and must stay last. With 41 papers before them they take indexes 41
    // to 43, past the end of SlPaperSizeValue.
    SlPaperSizeName << QStringLiteral("Custom 80 Column") << QStringLiteral("Custom 132 Column") << QStringLiteral("Custom");
}

QString TPrinterSettings::CheckCustomSize(double width, double length, bool& widthBad)
{
    widthBad = false;
    // Both limits are allowed values: 11.5 passes, 11.6 does not. The width is tested first, so
    // when both are wrong only the width is reported; a bad length leaves widthBad false. An empty
    // result means the size is accepted.
    if (width < 1 || width > 11.5) {
        widthBad = true;
        return QStringLiteral("Value for width should be between 1 and 11.5");
    }
    if (length < 0.5 || length > 22)
        return QStringLiteral("Value for Length should be between 0.5 and 22");
    return QString();
}

bool TPrinterSettings::GetPrinterSettings()
{
    OkClicked = false;
    if (DialogHook)
        OkClicked = DialogHook(*this);
    return OkClicked;
}

QPrinter& TPrinterSettings::Current()
{
    return CurrentPrinter ? *CurrentPrinter : ProgramPrinter();
}

void TPrinterSettings::ApplyToDevMode(TDevMode& dm)
{
    // Stays -1 when Size matches no listed name, in any case of letters, and the paper already in
    // the record is then kept.
    int idx = -1;
    for (int i = 0; i < SlPaperSizeName.size(); ++i)
        if (SlPaperSizeName[i].compare(Size, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    if ((dm.dmFields & TDevMode::DM_PAPERSIZE) && idx >= 0) {
        const QString up = Size.toUpper();
        const quint32 flags = TDevMode::DM_PAPERSIZE | TDevMode::DM_PAPERLENGTH | TDevMode::DM_PAPERWIDTH;
        if (up == QStringLiteral("CUSTOM")) {
            dm.dmFields |= flags;
            dm.dmPaperSize = 256;
            // The custom sides are in inches, and an inch is 254 tenths of a millimetre: 8.5 by 11
            // becomes 2159 by 2794.
            dm.dmPaperWidth = qint16(std::lround(CustomPaperWidth * 254));
            dm.dmPaperLength = qint16(std::lround(CustomPaperLength * 254));
        } else if (up == QStringLiteral("CUSTOM 80 COLUMN")) {
            dm.dmFields |= flags;
            dm.dmPaperSize = 256;
            // 9 by 12 inches in tenths of a millimetre: 9 * 254 = 2286 and 12 * 254 = 3048.
            dm.dmPaperWidth = 2286;
            dm.dmPaperLength = 3048;
        } else if (up == QStringLiteral("CUSTOM 132 COLUMN")) {
            dm.dmFields |= flags;
            dm.dmPaperSize = 256;
            // 14 inches wide, 14 * 254 = 3556, with the same 12 inch length as the 80 column form.
            dm.dmPaperWidth = 3556;
            dm.dmPaperLength = 3048;
        } else if (idx < SlPaperSizeValue.size()) {
            // "A4 Sheet, 210- by 297-millimeters" is at index 2, where the code list holds 9.
            dm.dmPaperSize = qint16(SlPaperSizeValue[idx].toInt());
        }
    }
    // A source name that the loaded bins do not have falls back to 8, the tractor feed.
    if (dm.dmFields & TDevMode::DM_DEFAULTSOURCE)
        dm.dmDefaultSource = DoesBinNameExist(Source) ? qint16(GetBinCodeforBinName(Source)) : qint16(8);
    // The copies bit is set without a test, so the chosen count replaces whatever the record held.
    dm.dmFields |= TDevMode::DM_COPIES;
    dm.dmCopies = qint16(NoOfCopies);
    if (dm.dmFields & TDevMode::DM_ORIENTATION) {
        // Any other text leaves the orientation as the printer had it.
        const QString o = Orientation.toUpper();
        if (o == QStringLiteral("LANDSCAPE"))
            dm.dmOrientation = 2;
        else if (o == QStringLiteral("PORTRAIT"))
            dm.dmOrientation = 1;
    }
}

bool TPrinterSettings::SetPrinterSettings(QPrinter& Fprinter)
{
    // With no printer installed the user is told and Fprinter is left untouched.
    if (PrinterList().isEmpty()) {
        ShowMessage(QStringLiteral("There are no printers installed on your computer."));
        return false;
    }
    TDevMode dm = ReadDevMode(Fprinter);
    // The bins have to be loaded before ApplyToDevMode looks up Source; with empty lists every
    // source would become the tractor feed.
    LoadPrinterBins(Fprinter.printerName(), QString());
    ApplyToDevMode(dm);
    ApplyDevMode(dm, Fprinter);
    // The count is set again from the full int, because the record holds only 16 bits: 40000 wraps
    // to -25536 there, ApplyDevMode raises that to 1, and this line asks for 40000 after all.
    Fprinter.setCopyCount(std::max(1, NoOfCopies));
    DevName = Fprinter.printerName();
    return true;
}

bool TPrinterSettings::LockCurrent()
{
    // Each call overwrites the snapshot, so a change made by a setter lasts only until the next
    // getter or setter.
    CurrentDevMode = ReadDevMode(Current());
    return true;
}

int TPrinterSettings::GetPaperSize()
{
    if (!LockCurrent())
        return -1;
    // The result is a Windows paper code, or 256 for a custom size.
    return (CurrentDevMode.dmFields & TDevMode::DM_PAPERSIZE) ? CurrentDevMode.dmPaperSize : -1;
}

void TPrinterSettings::SetPaperSize(int code)
{
    if (!LockCurrent())
        return;
    // The device mode is changed in place; as before, it is not handed back to the printer.
    if (CurrentDevMode.dmFields & TDevMode::DM_PAPERSIZE)
        CurrentDevMode.dmPaperSize = qint16(code);
}

QString TPrinterSettings::GetPaperSource()
{
    QString result = QStringLiteral("Tractor Feed");
    if (!LockCurrent())
        return result;
    LoadPrinterBins(Current().printerName(), QString());
    // A code that is not among the loaded bins keeps the default name. With the built-in list this
    // happens for code 9, small format, which has no entry.
    if ((CurrentDevMode.dmFields & TDevMode::DM_DEFAULTSOURCE) && DoesBinCodeExist(quint16(CurrentDevMode.dmDefaultSource)))
        result = GetBinNameforBinCode(quint16(CurrentDevMode.dmDefaultSource));
    return result;
}

void TPrinterSettings::SetPaperSource(const QString& psource)
{
    if (!LockCurrent())
        return;
    LoadPrinterBins(Current().printerName(), QString());
    // The same fallback as in ApplyToDevMode: an unknown name selects 8, the tractor feed.
    if (CurrentDevMode.dmFields & TDevMode::DM_DEFAULTSOURCE)
        CurrentDevMode.dmDefaultSource = DoesBinNameExist(psource) ? qint16(GetBinCodeforBinName(psource)) : qint16(8);
}

void TPrinterSettings::LoadPrinterBins(const QString& PrinterName, const QString&)
{
    // Old entries go first, so when no bin source is set both lists end up empty instead of
    // holding another printer's bins.
    FPrinterBinNames.clear();
    FPrinterBinCodes.clear();
    if (!PrinterBins)
        return;
    for (const auto& b : PrinterBins(PrinterName)) {
        // Names are cut to 24 characters, so a longer name given to a lookup finds nothing. Each
        // name and its code share one index, on which the lookups below rely.
        FPrinterBinNames.append(b.first.left(24));
        FPrinterBinCodes.append(b.second);
    }
}

bool TPrinterSettings::DoesBinNameExist(const QString& BinName) const
{
    // The comparison is exact, unlike that of the paper names: "lower" does not find "Lower".
    return FPrinterBinNames.contains(BinName);
}

bool TPrinterSettings::DoesBinCodeExist(quint16 BinCode) const
{
    return FPrinterBinCodes.contains(BinCode);
}

QString TPrinterSettings::GetBinNameforBinCode(quint16 BinCode) const
{
    const qsizetype i = FPrinterBinCodes.indexOf(BinCode);
    // An unknown code gives an empty name.
    return i < 0 ? QString() : FPrinterBinNames.value(i);
}

quint16 TPrinterSettings::GetBinCodeforBinName(const QString& BinName) const
{
    const qsizetype i = FPrinterBinNames.indexOf(BinName);
    // An unknown name gives 0, so callers test with DoesBinNameExist first to tell it from a real
    // code. If a name occurs twice, the first one counts.
    return i < 0 ? 0 : FPrinterBinCodes.value(i);
}
