// Groups and totals: group breaks with their footers and headers, level, grand and running
// totals, group rows, the closing sub-totals and the sub-total file of a paged run.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <charconv>
#include <cmath>

using namespace query;

namespace {

QChar Letter(const QString& datatype)
{
    // A column without a type is handled as character data.
    return datatype.isEmpty() ? QChar(u'c') : datatype.at(0);
}

bool IsNumeric(const TColData& c)
{
    return c.datatype == QLatin1String("n");
}

double Num(const QString& s)
{
    // Blank text counts as 0; other text goes to StrToFloat, whose exception is left to the
    // caller, and the totals loops catch and log it.
    return s.trimmed().isEmpty() ? 0 : StrToFloat(s);
}

// Num of a total's text, from the cache while the text is the one it was kept for.
double CachedNum(const TNumText& c, const QString& text)
{
    return c.Holds(text) ? c.Value : Num(text);
}

void Keep(TNumText& c, const QString& text, double value)
{
    c.Text = text;
    c.Value = value;
    c.Known = true;
    c.FixedDigits = -1;
}

// FloatToStr's text of Value (15 significant digits) is read back as Value itself when the
// shortest digits that read back as Value number 15 or fewer: the text holds exactly those
// digits. Otherwise the text was rounded and is read again on the next row. Zero is written "0",
// which reads back as +0.
bool ReadsBackAsItself(double value)
{
    if (!std::isfinite(value))
        return false;
    if (value == 0)
        return true;
    char b[32];
    // 0.1 is written as 1e-01, one digit, and passes; 0.1 + 0.2 needs 17 digits and does not. The
    // scan stops at the 'e', so the digits of the exponent are not counted.
    const auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::scientific);
    int digits = 0;
    for (const char* p = b; p < r.ptr && *p != 'e'; ++p)
        digits += *p >= '0' && *p <= '9';
    return digits <= 15;
}

void KeepFloat(TNumText& c, const QString& text, double value)
{
    // The old entry is dropped first, so a value that does not survive its own text leaves no
    // number behind and is parsed from the text next time. A negative zero is kept as +0, to match
    // what "0" reads back as.
    c.Known = false;
    if (ReadsBackAsItself(value))
        Keep(c, text, value == 0 ? 0.0 : value);
}

} // namespace

// Null for a level without a list, which can happen when a sub-total is added after
// InitTotalsList; the callers test for it.
TStringList* TMarvexQuery::LevelTotals(int k) const
{
    return k >= 0 && k < int(FLevelLists.size()) ? FLevelLists[k].get() : nullptr;
}

// FLevelLists owns the lists and TotalsList only carries plain pointers to them, so TotalsList is
// cleared first and never points to a freed list. Each list has one entry per column, numeric or
// not, so that a column's index is also its index in the list.
void TMarvexQuery::InitTotalsList()
{
    TotalsList->Clear();
    FLevelLists.clear();
    for (size_t k = 0; k < XTotals.size(); ++k) {
        auto l = std::make_unique<TStringList>();
        for (const auto& c : Cols)
            l->Add(IsNumeric(*c) ? QStringLiteral("0") : QString());
        TotalsList->AddObject(QString::number(k), l.get());
        FLevelLists.push_back(std::move(l));
    }
}

// Keeps the parser's index of every total variable, so that SetTotalVar need not look names up for
// each row; -1 marks a column without one. A numeric column Amt with two levels gets TotAmt,
// GroupAmt, Tot1Amt and Tot2Amt.
void TMarvexQuery::InitTotalVars()
{
    const int levels = int(XTotals.size());
    FGrandVar.assign(Cols.size(), -1);
    FLevelVar.assign(levels, std::vector<int>(Cols.size(), -1));
    for (int j = 0; j < int(Cols.size()); ++j) {
        const auto& c = Cols[j];
        if (c->datatype != QLatin1String("n")) {
            parser->SetVarValue(c->VIndex, Letter(c->datatype), QString());
            continue;
        }
        FGrandVar[j] = parser->RegisterVar(QStringLiteral("Tot") + c->columnname, u'n', QStringLiteral("0"));
        parser->RegisterVar(QStringLiteral("Group") + c->columnname, u'n', QStringLiteral("0"));
        for (int k = 1; k <= levels; ++k)
            FLevelVar[k - 1][j] =
                parser->RegisterVar(QStringLiteral("Tot") + QString::number(k) + c->columnname, u'n', QString());
    }
}

// level 0 is the grand total, 1 .. the sub-total levels
void TMarvexQuery::SetTotalVar(int level, int col, const QString& value)
{
    // Level 2 is found at FLevelVar[1], since level 0 has its own list. A level or column that
    // came after InitTotalVars has no index and is registered by name further down.
    const std::vector<int>* idx = level == 0 ? &FGrandVar : level - 1 < int(FLevelVar.size()) ? &FLevelVar[level - 1] : nullptr;
    if (idx && col < int(idx->size()) && (*idx)[col] >= 0) {
        parser->SetVarValue((*idx)[col], u'n', value);
        return;
    }
    const QString name = level == 0 ? QStringLiteral("Tot") + Cols[col]->columnname
                                    : QStringLiteral("Tot") + QString::number(level) + Cols[col]->columnname;
    parser->RegisterVar(name, u'n', value);
}

// Compares the new row with the previous one and prints at most one group break. Levels are tried
// from the outermost, and the first changed one ends the search, because DisplayGroupBreak closes
// the deeper levels with it. With region as level 0 and city as level 1, a new region prints the
// city footer, then the region footer.
void TMarvexQuery::CheckSubTotals()
{
    bool differs = false;
    // A cheap test for the common row without a break. TotCols holds 1-based column numbers as
    // text; an item that is no number becomes 0, then -1, and is skipped.
    for (int i = 0; i < TotCols->Count(); ++i) {
        const int c = TotCols->Strings(i).toInt() - 1;
        if (c >= 0 && c < OldValues.size() && OldValues[c] != NewValues[c]) {
            differs = true;
            break;
        }
    }
    if (!differs) {
        SubTotalPrinted = false;
        FirstFlag = false;
        return;
    }
    SubTotalPrinted = false;
    for (int t = 0; t < int(XTotals.size()); ++t) {
        XTotal = XTotals[t];
        const QString a1 = ChildText(XTotal, QStringLiteral("a1"));
        const int c = GetColNo(a1);
        if (c == -1)
            throw EQvError(QStringLiteral("Invalid Column Name :  ") + a1);
        if (OldValues[c - 1] != NewValues[c - 1] && !FirstFlag) {
            // The broken level is passed by its position: a13 is a number the designer gives,
            // often "1" for every level, and as a position it would reset the wrong levels.
            DisplayGroupBreak(t);
            SubTotalPrinted = true;
            ResetSubTotalValues(t);
            DoEvalExprSet(QStringLiteral("afterprintst"), ChildText(XTotal, QStringLiteral("a13")));
            break;
        }
    }
    // Set on the first row of a run, when there is no finished group to close; every later row may
    // break.
    FirstFlag = false;
}

// Blanks the remembered values of the broken level and of those below it, and keeps the outer
// ones. With three levels and Index 1, the columns of levels 1 and 2 are reset and level 0 still
// holds its group.
void TMarvexQuery::ResetSubTotalValues(int Index)
{
    for (int t = Index; t < int(XTotals.size()); ++t) {
        const int c = GetColNo(ChildText(XTotals[t], QStringLiteral("a1")));
        if (c < 1 || c > OldValues.size())
            continue;
        const QString type = c - 1 < ColTypes.size() ? QString(ColTypes.at(c - 1)).toLower() : QString();
        OldValues[c - 1] = type == QLatin1String("n") ? QStringLiteral("0") : QString();
    }
}

// Prints the footers of the finished groups from the innermost level up to the broken one, then
// the headers of the new groups from the broken level inwards. Level is a position in XTotals, and
// Subtotalscnt is the last such position.
void TMarvexQuery::DisplayGroupBreak(int level)
{
    if (XTotals.empty())
        return;
    if (ShowAsJsonForWeb) {
        DisplayGroupBreakJSONforWeb(level);
        return;
    }
    auto setVars = [this](const QStringList& values) {
        for (int i = 0; i < int(Cols.size()) && i < values.size(); ++i)
            parser->SetVarValue(Cols[i]->VIndex, i < ColTypes.size() ? ColTypes.at(i) : QChar(u'c'), values[i]);
    };
    auto active = [](const TXMLNode& n) {
        return !(n.HasAttribute(QStringLiteral("active")) && n.Attributes(QStringLiteral("active")) == QLatin1String("F"));
    };
    // The footers belong to the group that just ended, so their expressions must see the previous
    // row's values; the new row's values are loaded only after the last footer.
    setVars(OldValues);
    for (int t = Subtotalscnt; t >= 0; --t) {
        XTotal = XTotals[t];
        if (!active(XTotal))
            continue;
        totalontop = XTotal.HasAttribute(QStringLiteral("totalontop"))
                     && XTotal.Attributes(QStringLiteral("totalontop")) == QLatin1String("True");
        CallDisplayFooter(t);
        // Entries of headrows have the form "level=...". With totals on top, the footer just
        // printed has used up the latest entry of this level, so one entry is taken off, searched
        // from the end.
        if (totalontop)
            for (int h = headrows.size() - 1; h >= 0; --h)
                if (headrows[h].section(u'=', 0, 0).toInt() == t) {
                    headrows.removeAt(h);
                    break;
                }
        if (ChildText(XTotal, QStringLiteral("a18")).toLower() == QLatin1String("true")) {
            if (fStringGrid) {
                if (ActiveRow != 0)
                    AddRows(1);
            } else if (gf().IsService && Data) {
                TXMLNode r = Data->DocumentElement().AddChild(QStringLiteral("row"));
                r.AddChild(QStringLiteral("rowno")).SetText(QString::number(xmlrow));
                // The empty row gets its type and one blank element per column only when no total
                // row count is displayed; otherwise it carries its row number alone.
                if (!gf().DisplayTotRows) {
                    r.AddChild(QStringLiteral("qvrowtype")).SetText(QStringLiteral("emptyrow"));
                    for (const auto& c : Cols)
                        r.AddChild(c->columnname);
                }
                ++xmlrow;
                ++xmlrc;
            }
        }
        if (t == level)
            break;
    }
    setVars(NewValues);
    for (int t = 0; t < int(XTotals.size()); ++t) {
        XTotal = XTotals[t];
        if (!active(XTotal))
            continue;
        totalontop = XTotal.HasAttribute(QStringLiteral("totalontop"))
                     && XTotal.Attributes(QStringLiteral("totalontop")) == QLatin1String("True");
        if (t < level)
            continue;
        // Zeroed after the footers have read the totals and before the new row is added, so a
        // group holds the sum of its own rows. Outer levels are skipped above and go on adding.
        if (TStringList* l = LevelTotals(t))
            for (int i = 0; i < l->Count() && i < int(Cols.size()); ++i)
                l->SetStrings(i, IsNumeric(*Cols[i]) ? QStringLiteral("0") : QString());
        CallDisplayHeader(t);
    }
}

// Parses a column's value once per text, so the grand total and every sub-total level share one
// conversion for a row. A changed text no longer matches the cache and is parsed again.
double TMarvexQuery::RowNum(int j)
{
    if (FRowNum.size() < std::size_t(NewValues.size()))
        FRowNum.resize(std::size_t(NewValues.size()));
    TNumText& c = FRowNum[std::size_t(j)];
    const QString& text = NewValues[j];
    if (c.Holds(text))
        return c.Value;
    const double v = Num(text);
    Keep(c, text, v);
    return v;
}

// Adds the row to every level's own sum, since each level is reset at its own breaks. With a total
// of "12.5" and a row value of 3.25 the list holds "15.75" afterwards.
void TMarvexQuery::UpdateTotals()
{
    if (int(FLevelNum.size()) <= Subtotalscnt)
        FLevelNum.resize(std::size_t(Subtotalscnt + 1));
    for (int i = 0; i <= Subtotalscnt; ++i) {
        TStringList* l = LevelTotals(i);
        if (!l)
            continue;
        std::vector<TNumText>& cache = FLevelNum[std::size_t(i)];
        if (int(cache.size()) < l->Count())
            cache.resize(std::size_t(l->Count()));
        for (int j = 0; j < int(Cols.size()) && j < l->Count(); ++j) {
            if (!IsNumeric(*Cols[j]))
                continue;
            // Per column, so a value that is no number is logged and leaves its own total
            // unchanged while the other columns still add up.
            try {
                // The sum rounded to four decimals as a currency value, written with
                // "0.######################"; that text reads back as the currency value itself
                // (both are the double nearest to it)
                const double sum = CachedNum(cache[std::size_t(j)], l->Strings(j)) + RowNum(j);
                l->SetStrings(j, CurrToStr(sum));
                Keep(cache[std::size_t(j)], l->Strings(j), RoundCurr(sum));
                // Levels count from 0 in the lists and from 1 in the variables, where 0 is the
                // grand total.
                SetTotalVar(i + 1, j, l->Strings(j));
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("UpdateTotals"), ErrorMessage(e));
            }
        }
    }
}

// Adds the row to the grand totals in one of two ways: on a deferred column only a number is
// carried, otherwise the total's text and variable are renewed for every row. Both must give the
// same result, so the carried number is rounded the way the text would be.
void TMarvexQuery::UpdateGrandTotal()
{
    if (FGrandNum.size() < Cols.size())
        FGrandNum.resize(Cols.size());
    for (int j = 0; j < int(Cols.size()); ++j) {
        const TColData& c = *Cols[j];
        // the type compared in place: no lower-cased copy per column and row
        if (c.datatype.compare(QLatin1String("n"), Qt::CaseInsensitive) != 0) {
            const QString& v = NewValues[j];
            parser->SetVarValue(c.VIndex, Letter(c.datatype), v);
            if (GroupQuery)
                parser->RegisterVar(QStringLiteral("group") + c.columnname.trimmed(), Letter(c.datatype), v);
            continue;
        }
        // Blanks become "0" in the row itself and in the remembered one, so a later comparison
        // does not take blank against "0" for a change of group.
        if (OldValues[j].trimmed().isEmpty())
            OldValues[j] = QStringLiteral("0");
        if (NewValues[j].trimmed().isEmpty())
            NewValues[j] = QStringLiteral("0");
        if (std::size_t(j) < FGrandSum.size() && FGrandSum[std::size_t(j)].Deferred) {
            TGrandSum& d = FGrandSum[std::size_t(j)];
            try {
                const double sum = d.Base + RowNum(j);
                if (std::isfinite(sum)) {
                    // what the next row would read back from the text of this sum
                    d.Last = sum;
                    d.Pending = true;
                    // Base is the sum as its text would give it and is what the next row adds to;
                    // Last is the unrounded sum, from which FlushGrandTotal writes the text.
                    // Carrying the unrounded sum on would drift away from the row-by-row totals.
                    d.Base = TotalTextValue(sum);
                    continue;
                }
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("UpdateGrandTotal"), ErrorMessage(e));
                continue;
            }
            // a sum that is no number any more goes on as text, row by row
            FlushGrandTotal(j);
            // From here on the column stays with the text way; the flush before it has put the sum
            // of the earlier rows into Grandtotals, and this row is added below.
            d.Deferred = false;
        }
        try {
            // a blank value, now "0", adds 0 as it always did
            const double sum = CachedNum(FGrandNum[std::size_t(j)], Grandtotals->Strings(j)) + RowNum(j);
            Grandtotals->SetStrings(j, TotalText(sum));
            KeepFloat(FGrandNum[std::size_t(j)], Grandtotals->Strings(j), sum);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("UpdateGrandTotal"), ErrorMessage(e));
        }
        // In a group query FillGroupData registers the Tot variables itself, column by column.
        if (!GroupQuery)
            SetTotalVar(0, j, Grandtotals->Strings(j));
    }
}

// The fast way for a whole row: numeric lists the column indexes and x holds the row's values by
// column. On false nothing has been added, so the caller can pass the same row to UpdateGrandTotal
// without counting it twice.
bool TMarvexQuery::AddToDeferredGrandTotals(const std::vector<int>& numeric, const std::vector<double>& x)
{
    // all or nothing: a row whose sum stops being a number goes the row-by-row way as a whole
    for (const int j : numeric)
        if (std::size_t(j) >= FGrandSum.size() || std::size_t(j) >= x.size() || !FGrandSum[std::size_t(j)].Deferred
            || !std::isfinite(FGrandSum[std::size_t(j)].Base + x[std::size_t(j)]))
            return false;
    // A separate loop after the check, because a column added before another one turned out unfit
    // could not be taken back.
    for (const int j : numeric) {
        TGrandSum& d = FGrandSum[std::size_t(j)];
        try {
            // as UpdateGrandTotal keeps it
            const double sum = d.Base + x[std::size_t(j)];
            d.Last = sum;
            d.Pending = true;
            d.Base = TotalTextValue(sum);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("UpdateGrandTotal"), ErrorMessage(e));
        }
    }
    return true;
}

// True when nothing can ask for a grand total before the last row, which is what permits leaving
// the texts and variables out of date meanwhile. A new feature that reads Tot variables or
// Grandtotals during the rows needs a condition here.
bool TMarvexQuery::GrandTotalsUnread() const
{
    // The page goes to its file as the rows are made and its writer reads no total before the
    // end; no expression runs on the way (columns, display, filter and style conditions,
    // expression sets, sub-total captions and lines), nothing is copied to a table.
    if (!FHtmlStream || pivot >= 0 || GroupQuery || chkgrandtotal || !XTotals.empty() || OnReportEvent || FilterExprn >= 0
        || !DynamicFilterExprn.isEmpty() || !CopyTablesAtLoad.isEmpty())
        return false;
    // A column's value expression, display expression or cell font could each bring in something
    // that reads a total.
    for (const auto& c : Cols)
        if (c->exprid >= 0 || c->displayexprn >= 0 || c->cellFont)
            return false;
    return true;
}

// Decides per run and per column whether totals are deferred. The list is sized for all columns
// even when deferral is refused, and every column then goes the text way.
void TMarvexQuery::StartGrandTotals()
{
    FGrandSum.assign(Cols.size(), TGrandSum());
    if (!GrandTotalsUnread())
        return;
    if (FGrandNum.size() < Cols.size())
        FGrandNum.resize(Cols.size());
    for (int j = 0; j < int(Cols.size()) && j < Grandtotals->Count(); ++j) {
        if (!IsNumeric(*Cols[j]))
            continue;
        TGrandSum& d = FGrandSum[std::size_t(j)];
        try {
            // Starts from the text already there, not from 0, so totals restored by LoadSubTotals
            // for a later page are continued.
            d.Base = CachedNum(FGrandNum[std::size_t(j)], Grandtotals->Strings(j));
            d.Deferred = true;
        } catch (const std::exception&) {
            // a total whose text is no number is kept row by row, with its message each row
        }
    }
}

// Writes a deferred sum to its text, cache and variable. Pending is cleared first, so a second
// call without a new row in between does nothing.
void TMarvexQuery::FlushGrandTotal(int j)
{
    TGrandSum& d = FGrandSum[std::size_t(j)];
    if (!d.Pending)
        return;
    d.Pending = false;
    Grandtotals->SetStrings(j, TotalText(d.Last));
    KeepFloat(FGrandNum[std::size_t(j)], Grandtotals->Strings(j), d.Last);
    if (!GroupQuery)
        SetTotalVar(0, j, Grandtotals->Strings(j));
}

// Must run before anything reads Grandtotals, such as StoreSubTotals or RegisterGrandTotals; until
// then the texts lack the deferred rows. With FGrandSum emptied, a row added later takes the text
// way.
void TMarvexQuery::FlushGrandTotals()
{
    for (int j = 0; j < int(FGrandSum.size()); ++j)
        FlushGrandTotal(j);
    FGrandSum.clear();
}

void TMarvexQuery::RegisterGrandTotals()
{
    for (int j = 0; j < int(Cols.size()) && j < Grandtotals->Count(); ++j)
        if (IsNumeric(*Cols[j]))
            parser->RegisterVar(QStringLiteral("Tot") + Cols[j]->columnname, u'n', Grandtotals->Strings(j));
}

// Turns a cumulative value into this row's share by taking off the previous one: with 100
// remembered and 130 read, the column becomes "30". RunningTotals holds 1-based column numbers as
// text, and the serial number column is left as it is.
void TMarvexQuery::UpdateRunningTotals()
{
    for (const QString& r : RunningTotals) {
        const int i = r.toInt() - 1;
        if (i < 0 || i >= int(Cols.size()))
            continue;
        TColData& c = *Cols[i];
        if (c.ColumnHeading.toLower() == QLatin1String("qvp_sno"))
            continue;
        try {
            NewValues[i] = FloatToStr(Num(NewValues[i]) - Num(OldValues[i]));
            parser->SetVarValue(c.VIndex, Letter(c.datatype), NewValues[i]);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("UpdateRunningTotals"), ErrorMessage(e));
        }
    }
}

// Closes the groups still open after the last row. While the footers print, the variable LastTotal
// is "t", which lets an expression tell these from the footers of an ordinary break, and the grand
// totals are registered before them.
void TMarvexQuery::PrintLastSubTotals()
{
    parser->RegisterVar(QStringLiteral("LastTotal"), u'c', QStringLiteral("t"));
    RegisterGrandTotals();
    for (const TXMLNode& t : XTotals) {
        const QString a1 = ChildText(t, QStringLiteral("a1"));
        const int c = GetColNo(a1);
        if (c == -1)
            throw EQvError(QStringLiteral("Subtotal column ") + a1 + QStringLiteral(" not Found"));
        // One differing level is enough, since all levels are then printed in one go. FirstFlag
        // still set means CheckSubTotals saw no row, so there is no group to close.
        if (OldValues[c - 1] != NewValues[c - 1] && !FirstFlag) {
            PrintAllSubTotals(0);
            break;
        }
    }
    parser->RegisterVar(QStringLiteral("LastTotal"), u'c', QStringLiteral("f"));
}

// Prints the active footers from the innermost level outwards and zeroes each level's totals after
// its own footer. Unlike a group break it prints no headers, as no group follows, and its argument
// is not used.
void TMarvexQuery::PrintAllSubTotals(int)
{
    for (int t = int(XTotals.size()) - 1; t >= 0; --t) {
        XTotal = XTotals[t];
        if (XTotal.Attributes(QStringLiteral("active")) == QLatin1String("F"))
            continue;
        totalontop = XTotal.Attributes(QStringLiteral("totalontop")) == QLatin1String("True");
        CallDisplayFooter(t);
        if (TStringList* l = LevelTotals(t))
            for (int i = 0; i < l->Count() && i < int(Cols.size()); ++i)
                l->SetStrings(i, IsNumeric(*Cols[i]) ? QStringLiteral("0") : QString());
    }
}

// ---- Group rows ----------------------------------------------------------------------------------

int TMarvexQuery::NextSerialNo(bool& flag)
{
    // One number per group: if QvpSNo is 4, the first row of the group makes it 5 and clears the
    // flag, and the group's other rows get 5 again.
    if (flag) {
        ++QvpSNo;
        flag = false;
    }
    return QvpSNo;
}

// Takes each column's current variable, so that CalculateGrpField can evaluate the next row and
// RestoreColumnVars can put this one back. The joined text in oldvaluelist is not what the restore
// reads.
void TMarvexQuery::SaveColumnVars()
{
    oldvaluelist.clear();
    FSavedVars.clear();
    for (const auto& c : Cols) {
        const QString v = parser->GetVarValue(c->columnname);
        oldvaluelist.append(c->columnname + u',' + c->datatype + u',' + v);
        FSavedVars.push_back({c->columnname, Letter(c->datatype), v});
    }
}

void TMarvexQuery::RestoreColumnVars()
{
    // name, type and value are kept apart, so a value with a comma comes back whole
    for (const TSavedVar& s : FSavedVars)
        parser->RegisterVar(s.name, s.type, s.value);
}

// Builds one output row in NewValues from all rows of a group. It reads on until the group value
// changes or the data ends: for the rows A, A, B the loop runs twice, the look-ahead finds B, and
// the next call starts there. Numeric columns are summed, others keep their first filled value.
void TMarvexQuery::FillGroupData()
{
    ResetValues(NewValues, true);
    // Copied before NextRow is called, because CalculateGrpField tests the letters of this copy
    // and not the current ones.
    OldvalidQueryStr = validquerystr;
    bool firstRow = true;
    const QString groupField = ChildText(XMaster, QStringLiteral("a7"));
    auto firstOpenSql = [this]() -> TXDS* {
        for (int i = 0; i < validquerystr.size() && i < int(QueryList.size()); ++i)
            if (validquerystr.at(i) != u'F')
                return QueryList[i].get();
        return nullptr;
    };
    // RunningGrpValue is the group being built and Groupvalue that of the row now current, so they
    // differ once the look-ahead meets a new group.
    while (Groupvalue == RunningGrpValue && !Endoffile) {
        int grpcol = -1;
        Trace(QStringLiteral("Preparing Group ") + RunningGrpValue + QStringLiteral(" Row ") + QString::number(DbRow));
        for (int j = 0; j < int(Cols.size()); ++j) {
            TColData& c = *Cols[j];
            ColData = &c;
            const QString col = c.columnname.trimmed();
            const int e = c.exprid;
            QString t;
            Trace(QStringLiteral("Preparing Col ") + col);
            DoEvalExprSet(QStringLiteral("beforeprintcol"), col.toLower());
            if (col.toLower() == groupField.toLower())
                grpcol = c.columnno;
            const bool numeric = c.datatype.toLower() == QLatin1String("n");
            QString& entry = NewValues[j];
            // A column with a query and an expression takes its value from the query and uses the
            // expression as a condition: the row counts for it only if the result is "t". An
            // expression alone is the value itself.
            if (e < 0 || !c.QuerySQLName.isEmpty()) {
                const bool open = c.QIndex >= 1 && c.QIndex <= validquerystr.size()
                                  && validquerystr.at(c.QIndex - 1) != u'F' && c.QIndex <= int(QueryList.size());
                t = open ? CdsText(QueryList[c.QIndex - 1].get(), c.columnname) : QString();
                if (!numeric) {
                    if (entry.isEmpty() || entry == QLatin1String("0")) {
                        if (e < 0) {
                            entry = t;
                        } else {
                            // The row's value must be in the variable before the condition is
                            // evaluated, since the condition may refer to its own column.
                            parser->SetVarValue(c.VIndex, Letter(c.datatype), t);
                            if (EvalExpression(e).toLower() == QLatin1String("t"))
                                entry = t;
                            else
                                t.clear();
                        }
                    }
                } else {
                    if (t.isEmpty())
                        t = QStringLiteral("0");
                    bool add = true;
                    if (e >= 0) {
                        parser->SetVarValue(c.VIndex, Letter(c.datatype), t);
                        add = EvalExpression(e).toLower() == QLatin1String("t");
                        if (!add)
                            t = QStringLiteral("0");
                    }
                    // Both sides are rounded as currency before they are added, so an entry of
                    // "10.25" and a row value of "4.5" give 14.75, and a blank entry starts from
                    // 0.
                    if (add)
                        entry = CurrToStr(RoundCurr(StrToCurr(entry.isEmpty() ? QStringLiteral("0") : entry))
                                          + RoundCurr(StrToCurr(t)));
                }
            } else {
                // Such a column stays blank for the single rows, and a numeric one adds 0 to its
                // entry.
                if (c.ComputePost) {
                    t.clear();
                } else {
                    t = EvalExpression(e);
                    if (numeric) {
                        QString f;
                        if (FixedText(t, c.decimals, f))
                            t = f;
                    }
                }
                if (!numeric) {
                    if (entry.isEmpty() || entry == QLatin1String("0"))
                        entry = t;
                } else {
                    if (t.isEmpty())
                        t = QStringLiteral("0");
                    entry = CurrToStr(RoundCurr(StrToCurr(entry.isEmpty() ? QStringLiteral("0") : entry))
                                      + RoundCurr(StrToCurr(t)));
                }
            }
            if (col.toLower() == QLatin1String("qvp_sno") || c.ColumnHeading.toLower() == QLatin1String("qvp_sno"))
                entry = QString::number(NextSerialNo(firstRow));
            // Registered inside the column loop, so an expression of a column further right
            // already sees this column's sum for the group so far.
            if (numeric && c.displaytotal) {
                try {
                    parser->RegisterVar(QStringLiteral("Tot") + col, u'n', Grandtotals->Strings(j));
                    parser->RegisterVar(QStringLiteral("Group") + col, u'n', entry);
                } catch (const std::exception& ex) {
                    LogLine(QStringLiteral("FillGroupData"), ErrorMessage(ex));
                }
            }
            // The variable gets the value of the single row, not the sum; the sum is in the entry
            // and in the Group variable.
            parser->SetVarValue(c.VIndex, Letter(c.datatype), t);
            Trace(QStringLiteral("Value = ") + t);
            if (grpcol == c.columnno)
                RunningGrpValue = t;
        }
        TXDS* q = firstOpenSql();
        if (!q)
            throw EDatabaseError(QStringLiteral("Query Not Found : ") + (Cols.empty() ? QString() : Cols.back()->QuerySQLName));
        // The group field is not among the columns, so no pass of the loop has set the running
        // value and it is read from the dataset.
        if (grpcol == -1) {
            try {
                RunningGrpValue = CdsText(q, groupField);
            } catch (const std::exception& ex) {
                LogLine(QStringLiteral("FillGroupData"), ErrorMessage(ex));
            }
        }
        // Saved before NextRow moves the datasets, while the variables still belong to the last
        // row taken into the group.
        SaveColumnVars();
        if (NextRow())
            break;
        // Looked up again because the row change can alter which datasets still count as open;
        // without one the group value becomes blank.
        q = firstOpenSql();
        try {
            if (grpcol == -1)
                Groupvalue = q ? CdsText(q, groupField) : QString();
            else
                Groupvalue = CalculateGrpField(grpcol);
            // The look-ahead has put the next row's values into the variables, and what is
            // evaluated for the finished group must see its own last row.
            RestoreColumnVars();
        } catch (const std::exception& ex) {
            LogLine(QStringLiteral("FillGroupData"), ErrorMessage(ex));
        }
    }
    // The value found by the look-ahead becomes the group of the next call.
    RunningGrpValue = Groupvalue;
}

// Evaluates the current row's columns from the left until it reaches the group column and returns
// that value; the ones before it are needed because its expression may use them. It overwrites the
// column variables, so the caller saves and restores them. An unknown column number gives blank.
QString TMarvexQuery::CalculateGrpField(int GColNo)
{
    for (int j = 0; j < int(Cols.size()); ++j) {
        TColData& c = *Cols[j];
        const bool numeric = c.datatype.toLower() == QLatin1String("n");
        QString v;
        if (c.exprid < 0) {
            const bool open = c.QIndex >= 1 && c.QIndex <= OldvalidQueryStr.size()
                              && OldvalidQueryStr.at(c.QIndex - 1) != u'F' && c.QIndex <= int(QueryList.size());
            v = open ? CdsText(QueryList[c.QIndex - 1].get(), c.columnname) : QString();
            if (numeric && v.isEmpty())
                v = QStringLiteral("0");
        } else {
            v = EvalExpression(c.exprid);
            if (numeric) {
                if (v.isEmpty())
                    v = QStringLiteral("0");
                QString f;
                if (FixedText(v, c.decimals, f))
                    v = f;
            }
        }
        if (numeric) {
            try {
                parser->RegisterVar(QStringLiteral("Tot") + c.columnname, u'n', Grandtotals->Strings(j));
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("CalculateGrpField"), ErrorMessage(e));
            }
        }
        parser->SetVarValue(c.VIndex, Letter(c.datatype), v);
        if (c.columnno == GColNo)
            return v;
    }
    return QString();
}

// TotCols must be rebuilt with every change of XTotals, as CheckSubTotals first looks at TotCols
// alone to see whether a group changed. The new level has no totals until InitTotalsList runs
// again.
void TMarvexQuery::AddtoXTotals(const TXMLNode& xnode)
{
    XTotals.push_back(xnode);
    FillTotCols();
}

void TMarvexQuery::DeleteFromXTotals(const TXMLNode& xnode)
{
    // a node that is not a definition of this view removes nothing
    for (auto it = XTotals.begin(); it != XTotals.end(); ++it)
        if (*it == xnode) {
            XTotals.erase(it);
            break;
        }
    FillTotCols();
}

// ---- The sub-total file of a paged run ------------------------------------------------------------

QString TMarvexQuery::SubTotalFilePath() const
{
    // An empty result means there is no usable name: StoreSubTotals then logs and stores nothing,
    // and LoadSubTotals returns. The view name, and outside a service the application name too,
    // become part of the path and are checked before that.
    const TGeneralFunctions& g = gf();
    if (!IsSafePathPart(fQueryName))
        return QString();
    if (g.IsService)
        return QDir::cleanPath(g.StartPath + QStringLiteral("/") + fQueryName + QStringLiteral(".lst"));
    if (!IsSafePathPart(g.AppName))
        return QString();
    // Nothing is put between StartPath and "Params/", so StartPath has to end with a separator
    // here; the service path above adds its own.
    return g.StartPath + QStringLiteral("Params/") + g.AppName + QStringLiteral("/") + fQueryName + QStringLiteral(".lst");
}

// Writes the state the next page continues from, one "name=value" per line: s0, s1 and so on for
// the levels, o for the remembered row, r for the running total columns, g for the grand totals,
// then the group value and row position. Deferred grand totals must be flushed before, as the
// texts are what is stored.
void TMarvexQuery::StoreSubTotals()
{
    const TGeneralFunctions& g = gf();
    const QString path = SubTotalFilePath();
    if (path.isEmpty()) {
        LogLine(QStringLiteral("StoreSubTotals"), QStringLiteral("the view name \"") + fQueryName
                                                      + QStringLiteral("\" cannot name a file; sub-totals not stored"));
        return;
    }
    if (g.IsService) {
        QDir().mkpath(g.StartPath);
        Trace(QStringLiteral("Storing subtotals at : ") + path);
    } else {
        QDir().mkpath(g.StartPath + QStringLiteral("Params/") + g.AppName);
    }
    Trace(QStringLiteral("Storing subtotals"));
    auto comma = [](const QStringList& items) {
        TStringList l;
        for (const QString& s : items)
            l.Add(s);
        return l.CommaText();
    };
    QStringList lines;
    for (int k = 0; k < int(FLevelLists.size()); ++k)
        lines.append(QStringLiteral("s") + QString::number(k) + QStringLiteral("=") + FLevelLists[k]->CommaText());
    lines.append(QStringLiteral("o=") + comma(OldValues));
    lines.append(QStringLiteral("r=") + comma(RunningTotals));
    lines.append(QStringLiteral("g=") + Grandtotals->CommaText());
    // Quoted as the lists quote their items, so a value with a quote or a line break reads back
    // whole and is never taken for a line of its own.
    lines.append(QStringLiteral("RunningGrpValue=\"") + QString(RunningGrpValue).replace(u'"', QStringLiteral("\"\""))
                 + u'"');
    lines.append(QStringLiteral("DbRow=") + QString::number(DbRow));
    // written beside the old file and renamed over it, so a failed write leaves the old one
    const QString tmp = path + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot create file \"") + tmp + QStringLiteral("\". ") + f.errorString());
    const QByteArray bytes = lines.join(QStringLiteral("\r\n")).append(QStringLiteral("\r\n")).toUtf8();
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.close();
        QFile::remove(tmp);
        throw EQvError(QStringLiteral("Cannot write file \"") + tmp + QStringLiteral("\""));
    }
    f.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    if (!QFile::rename(tmp, path))
        throw EQvError(QStringLiteral("Cannot rename \"") + tmp + QStringLiteral("\" to \"") + path + QStringLiteral("\""));
}

// Puts the state of StoreSubTotals back. Without a file everything stays as it is, which is the
// case of a first page. Entries are found by name, so their order in the file does not matter, and
// a missing one leaves its member unchanged, except for the level lists.
void TMarvexQuery::LoadSubTotals()
{
    const QString path = SubTotalFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + f.errorString());
    // One entry per "name=value" line; a value that holds a line break goes on over the next
    // lines of the file, which are its own while a quoted stretch is open (every value with a
    // break is written quoted, its quotes doubled), whatever they look like.
    QStringList names, values;
    bool open = false;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"))) {
        if (open) {
            values.last() += QStringLiteral("\r\n") + l;
        } else {
            const qsizetype eq = l.indexOf(u'=');
            // Lines without a '=' are dropped, such as the empty piece after the last line break.
            if (eq < 0)
                continue;
            names.append(l.left(eq));
            values.append(l.mid(eq + 1));
        }
        // An odd number of quotes opens or closes a quoted stretch, while doubled quotes come in
        // pairs and change nothing. After a line like o="x the next lines belong to the same value
        // until one with an odd count closes it.
        if (l.count(u'"') % 2 == 1)
            open = !open;
    }
    auto find = [&](const QString& name) -> int {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    auto valueOf = [&](int i) { return values[i]; };
    auto parse = [](const QString& text) {
        TStringList l;
        l.SetCommaText(text);
        QStringList out;
        for (int i = 0; i < l.Count(); ++i)
            out.append(l[i]);
        return out;
    };
    // Only levels that already have a list are filled, so InitTotalsList must have run for the
    // current XTotals. A level the file does not name ends up with an empty list.
    for (int k = 0; k < int(FLevelLists.size()); ++k) {
        const int i = find(QStringLiteral("s") + QString::number(k));
        FLevelLists[k]->Clear();
        if (i >= 0)
            FLevelLists[k]->SetCommaText(valueOf(i));
    }
    const int o = find(QStringLiteral("o"));
    if (o >= 0)
        OldValues = parse(valueOf(o));
    const int r = find(QStringLiteral("r"));
    if (r >= 0)
        RunningTotals = parse(valueOf(r));
    const int g = find(QStringLiteral("g"));
    // The cached numbers need no reset, because they are used only while their text equals the one
    // in the list.
    if (g >= 0)
        Grandtotals->SetCommaText(valueOf(g));
    const int rg = find(QStringLiteral("RunningGrpValue"));
    if (rg >= 0) {
        const QString v = valueOf(rg);
        // A file of an earlier run holds the value as it was, unquoted.
        RunningGrpValue = v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')
                              ? v.mid(1, v.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                              : v;
    }
    const int d = find(QStringLiteral("DbRow"));
    if (d >= 0 && !valueOf(d).isEmpty())
        DbRow = StrToInt(valueOf(d));
}

// Takes the view back to its fixed columns, so that a new pivot run can add its own again; -1 in
// LastDataCol means there are no columns to remove.
void TMarvexQuery::RemovePivotColumns()
{
    if (LastDataCol != -1) {
        // LastDataCol is the index of the last column that stays: with 4, columns are removed from
        // the end until five are left. The names, alignments and highlights shrink along with them
        // to keep the positions equal.
        while (int(Cols.size()) > LastDataCol + 1) {
            const TColData& c = *Cols.back();
            ColNames.removeLast();
            RegisterColumnVars(c.columnname, c.datatype, nullptr);
            if (!AlignmentList.isEmpty())
                AlignmentList.removeLast();
            if (!HiColData.isEmpty())
                HiColData.removeLast();
            // Last in the loop, because c refers to this column and its name and type are used
            // above.
            Cols.pop_back();
        }
    }
    // The two lists are created together, so testing the first one covers both; later calls only
    // empty them.
    if (!pivotvals) {
        pivotvals = std::make_unique<QStringList>();
        valcols = std::make_unique<QStringList>();
    }
    pivotvals->clear();
    valcols->clear();
    if (fStringGrid) {
        // The grid has two columns more than the view. The last of them gets width -1 and its
        // marker in each fixed row, and this is repeated because its index moves with the number
        // of columns.
        fStringGrid->SetColCount(int(Cols.size()) + 2);
        const int last = fStringGrid->ColCount() - 1;
        fStringGrid->SetColWidths(last, -1);
        for (int r = 0; r < fStringGrid->FixedRows(); ++r)
            fStringGrid->SetCells(last, r, QStringLiteral("[b][l]"));
        // Back to the last fixed row, so no data row of the earlier run counts as the active one.
        ActiveRow = fStringGrid->FixedRows() - 1;
    }
}
