/*
 * Builds the rows of a comparison report and writes them to a coloured sheet. Two builders fill a
 * TCompareRow, one for a failed record and one for a single detail; the writer then puts its seven
 * texts into columns A to G and picks the fill from Kind alone, not from the Status text. Styles
 * and column formats are registered before the first cell is written, and closing the writer is
 * the last step.
 */
#include "uCompareWorkbook.h"

#include "Errors.h"
#include "Spreadsheet.h"

namespace {

// The report's colours as the sheet stores them (0xRRGGBB).
constexpr quint32 Black = 0x000000;
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Red = 0xFF0000;
constexpr quint32 Green = 0x008000;
constexpr quint32 Yellow = 0xFFFF00;

// Failed has no text here: a detail row built with that kind gets an empty status, while
// FailedCompareRow composes its own.
QString StatusText(TCompareRowKind kind)
{
    switch (kind) {
    case TCompareRowKind::New:
        return QStringLiteral("New");
    case TCompareRowKind::Deleted:
        return QStringLiteral("Deleted");
    case TCompareRowKind::Same:
        return QStringLiteral("Same");
    case TCompareRowKind::Modified:
        return QStringLiteral("Modified");
    case TCompareRowKind::Failed:
        break;
    }
    return QString();
}

TSheetStyle Style(double size, bool bold, quint32 fill)
{
    TSheetStyle s;
    s.FontName = QStringLiteral("Calibri");
    s.FontSize = size;
    s.Bold = bold;
    s.FontColor = Black;
    s.HasFill = true;
    s.FillColor = fill;
    return s;
}

} // namespace

TCompareRow FailedCompareRow(const QString& Transid, const QString& ErrorMsg)
{
    TCompareRow r;
    r.Kind = TCompareRowKind::Failed;
    r.Transid = Transid;
    r.Name = Transid;
    r.Type = QStringLiteral("TStruct");
    r.Status = QStringLiteral("Failed due to exception - ") + ErrorMsg;
    return r;
}

TCompareRow DetailCompareRow(TCompareRowKind Kind, const QString& Transid, const QString& SName, const QString& SType,
                             const QString& SProperty, const QString& OldValue, const QString& NewValue)
{
    TCompareRow r;
    r.Kind = Kind;
    r.Transid = Transid;
    r.Name = SName;
    r.Type = SType;
    r.Status = StatusText(Kind);
    r.Property = SProperty;
    r.OldValue = OldValue;
    r.NewValue = NewValue;
    return r;
}

void WriteCompareWorkbook(const QString& fileName, const std::vector<TCompareRow>& rows,
                          const std::function<void(const QString&)>& trace)
{
    if (fileName.isEmpty())
        throw EQvError(QStringLiteral("File Name empty"));
    // The writer is created only after the name check, so an empty name never reaches it.
    TStyledSheetWriter w(fileName, QStringLiteral("Sheet1"), trace);
    const int plain = w.AddStyle(Style(8, false, White));
    const int heading = w.AddStyle(Style(9, true, White));
    const int red = w.AddStyle(Style(8, false, Red));
    const int green = w.AddStyle(Style(8, false, Green));
    const int yellow = w.AddStyle(Style(8, false, Yellow));
    static const double widths[7] = {15, 20, 15, 15, 20, 40, 40};
    for (int c = 0; c < 7; ++c)
        w.SetColumn(c, widths[c], plain);
    static const char* const headings[7] = {"Transid", "Name", "Type", "Status", "Property", "Old Value", "New Value"};
    for (int c = 0; c < 7; ++c)
        w.WriteText(0, c, QLatin1String(headings[c]), heading);

    // Row 0 holds the headings, so the first element lands in sheet row 1. With no elements the
    // sheet has headings only.
    int row = 1;
    for (const TCompareRow& r : rows) {
        // The coloured kinds fill A to D (Modified: A to G); the other cells keep the column's format.
        int fill = plain;
        int filled = 0;
        switch (r.Kind) {
        case TCompareRowKind::Failed:
        case TCompareRowKind::Deleted:
            fill = red;
            filled = 4;
            break;
        case TCompareRowKind::New:
            fill = green;
            filled = 4;
            break;
        case TCompareRowKind::Modified:
            fill = yellow;
            filled = 7;
            break;
        case TCompareRowKind::Same:
            break;
        }
        // The order must match headings and widths above, as all three are read by the same column
        // index.
        const QString* cells[7] = {&r.Transid, &r.Name, &r.Type, &r.Status, &r.Property, &r.OldValue, &r.NewValue};
        for (int c = 0; c < 7; ++c) {
            // A coloured cell is written even when its text is empty, so the band has no gaps: a
            // Modified row without an old value still gets a yellow cell in F. An uncoloured cell
            // is written only if it has text.
            if (c < filled)
                w.WriteText(row, c, *cells[c], fill);
            else if (!cells[c]->isEmpty())
                w.WriteText(row, c, *cells[c], plain);
        }
        ++row;
    }
    w.Close();
}
