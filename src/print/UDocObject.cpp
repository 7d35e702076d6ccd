/*
 * Fills a print template with field records and turns the result into printable lines. AddToList
 * collects the records; PrepareDoc then wraps, groups and thins them and runs passes over the
 * template, in which ExpandTables lays out the table rows and Replaceinline swaps one placeholder
 * after another for its value. Lines without a placeholder leave from the top of RichEdit through
 * EmitLine into lstTemp and to PR when there is one. The row counters in FieldNames, TableRowList
 * and TableNoList outlive a pass and so decide when the document ends. PrintToPrinter draws the
 * finished lines from MainRichEdit.
 */
#include "UDocObject.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextForFiles.h"
#include "UDosPrintDoc.h"
#include "UPrintReport.h"
#include "UPrintTags.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <typeinfo>

namespace {

// IsDirectiveName compares these as prefixes of the lower-cased name, so entries must be lower
// case, and a data field whose name begins with one of them is treated as a directive and gets no
// value.
const char* const kDirectives[] = {"tablestart", "newpage",   "pageno",     "phstart",  "phend",
                                   "pfstart",    "pfend",     "rfstart",    "rfend",    "thstart",
                                   "boxstart",   "boxend",    "hlinestart", "hlineend", "vlinestart",
                                   "vlineend",   "linesperpage", "nopageskip", "zerotear", "thend"};

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A number text without thousands separators as a double; empty counts as 0.
double Amount(TGeneralFunctions* gf, const QString& text)
{
    const QString t = gf->RemoveCommas(text).trimmed();
    if (t.isEmpty())
        return 0;
    return StrToCurr(t);
}

// A file name that stays inside the program folder: no separators, no "." or "..".
QString CheckedBaseName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n == u'.' || n == QStringLiteral("..") || n.contains(u'/') || n.contains(u'\\')
        || n.contains(QChar(0)))
        throw EQvError(QStringLiteral("Invalid file name '%1': a name without a folder is expected").arg(name));
    return n;
}

// (line, column) of text in rich text, searched without regard to case from (line, col).
bool FindText(const TRichText& t, const QString& what, int fromLine, int fromCol, int& line, int& col)
{
    // fromCol counts for the first line searched; later lines are searched from their start. When
    // nothing is found, line and col keep their old values.
    for (int l = std::max(0, fromLine); l < t.LineCount(); ++l) {
        const qsizetype c = t.Lines[l].Text.indexOf(what, l == fromLine ? fromCol : 0, Qt::CaseInsensitive);
        if (c >= 0) {
            line = l;
            col = int(c);
            return true;
        }
    }
    return false;
}

}  // namespace

// The rest of the code here reaches the three texts through these pointers, which start out at the
// object's own buffers.
Tprintdocument::Tprintdocument()
{
    RichEdit = &FOwnRich;
    TmpRichEdit = &FOwnTmp;
    MainRichEdit = &FOwnMain;
}

Tprintdocument::~Tprintdocument()
{
    ClearFieldList();
}

// The provider's session comes first, then the document's own, then the printer's. The result may
// be null: Trace accepts that, while gf() raises.
TDBManager* Tprintdocument::Session() const
{
    if (qvpro && qvpro->dbm)
        return qvpro->dbm;
    if (dbm)
        return dbm;
    return PR ? PR->dbm : nullptr;
}

TGeneralFunctions* Tprintdocument::gf() const
{
    TDBManager* s = Session();
    if (!s || !s->gf)
        throw EQvError(QStringLiteral("The print document has no session"));
    return s->gf;
}

void Tprintdocument::Trace(const QString& s) const
{
    TDBManager* ses = Session();
    if (ses && ses->gf && ses->gf->DoDebug && ses->gf->DoDebug->Msg)
        ses->gf->DoDebug->Msg(s);
}

// ---- Field list ------------------------------------------------------------------------------

void Tprintdocument::AddToList(int FrameNo, const QString& Fname_, const QString& Ftype, int Width, int Decimals,
                               const QString& value_, int rowno, bool asgrid)
{
    // Row number and name without regard to case identify a record. The frame is not part of the
    // key, so adding the same name and row for another frame overwrites the record and moves it to
    // that frame.
    Tfieldrec* rec = nullptr;
    const QString lower = Fname_.toLower();
    for (const auto& r : Fieldlist)
        if (r->rowno == rowno && r->Fieldname.toLower() == lower) {
            rec = r.get();
            break;
        }
    QString v = value_;
    // Type letter "n" means a number: it is stored already formatted, with thousands separators
    // and padded to Width, so later arithmetic has to strip the commas first (see Amount). An
    // empty value stays empty and does not become 0.
    if (Ftype.left(1).toLower() == u'n' && !v.isEmpty()) {
        TGeneralFunctions* g = gf();
        const double amount = StrToCurr(g->RemoveCommas(v).trimmed());
        v = FormatCurr(g->MakeFormatString(Width, Decimals), amount);
        v = g->LeftPad(g->InsertCommas(v), Width, u' ');
    }
    if (!rec) {
        Fieldlist.push_back(std::make_unique<Tfieldrec>());
        rec = Fieldlist.back().get();
    }
    rec->FrameNo = FrameNo;
    rec->Fieldname = Fname_;
    rec->Fieldtype = Ftype;
    rec->Width = Width;
    rec->Decimals = Decimals;
    rec->rowno = rowno;
    // This is a first setting: MarkTableFields clears it for a field that turns out to stand in a
    // table's row line.
    rec->singular = !asgrid;
    rec->value = v;
    bCollated = false;
}

void Tprintdocument::ClearFieldList()
{
    Fieldlist.clear();
}

void Tprintdocument::SaveList()
{
    TDBManager* s = Session();
    if (!s || !s->gf || !s->gf->DoDebug || !s->gf->DoDebug->Active())
        return;
    Trace(QStringLiteral("Print Data"));
    for (const auto& r : Fieldlist)
        Trace(r->Fieldname + QStringLiteral("[Frame=") + QString::number(r->FrameNo) + QStringLiteral(",Row=")
              + QString::number(r->rowno) + QStringLiteral("] = ") + r->value);
}

void Tprintdocument::SetDocTableId(int id)
{
    fDocTableId = id;
    LoadColumnDefinitions();
}

void Tprintdocument::LoadColumnDefinitions()
{
    TDBManager* s = Session();
    if (!s)
        throw EQvError(QStringLiteral("The print document has no session"));
    // The query object is made once and kept; a later table id closes it and opens it again with
    // the new parameter.
    if (!QryDocColDef) {
        QryDocColDef.reset(s->GetXDS(nullptr));
        QryDocColDef->SetBuffered(true);
    }
    TXDS& q = *QryDocColDef;
    q.close();
    // The id is numeric: compared as a number, bound as one (no to_char).
    q.CDS->SetCommandText(QStringLiteral("SELECT * FROM DOCCOLDEF WHERE DOCTABLEID = :pDOCTABLEID"));
    q.AssignParam(0, QString::number(fDocTableId), QStringLiteral("n"));
    q.open();
    // What an earlier table id left must go first: a definition without a GROUP row has to end
    // with an empty GroupFieldName, which is what keeps GroupRows from merging.
    SlRepeatFields.clear();
    GroupFieldName.clear();
    PrintInstruction.clear();
    TClientDataSet& cds = *q.CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString col = cds.FieldByName(QStringLiteral("COLUMNNAME"))->AsString();
        const QString collate = cds.FieldByName(QStringLiteral("COLLATETYPE"))->AsString();
        if (SameName(collate, QStringLiteral("GROUP")))
            GroupFieldName = col;
        // For this column name COLLATETYPE holds the instruction itself, such as the "onlytext"
        // that Replaceinline looks for.
        if (SameName(col, QStringLiteral("PRINTINSTRUCTION")))
            PrintInstruction = collate;
        if (collate.trimmed().toUpper() == QStringLiteral("NOREPEAT"))
            SlRepeatFields.append(col.toLower());
    }
    q.close();
}

bool Tprintdocument::IsDirectiveName(const QString& name) const
{
    const QString l = name.toLower();
    for (const char* d : kDirectives)
        if (l.startsWith(QLatin1String(d)))
            return true;
    return false;
}

// Takes the first match in list order whatever its frame. Rows dropped by RemoveRow have negative
// numbers and so are not found under a positive row.
Tfieldrec* Tprintdocument::FindRec(const QString& name, int row) const
{
    for (const auto& r : Fieldlist)
        if (r->rowno == row && SameName(r->Fieldname, name))
            return r.get();
    return nullptr;
}

Tfieldrec* Tprintdocument::FindRecFrame(int frame, const QString& name, int row) const
{
    for (const auto& r : Fieldlist)
        if (r->FrameNo == frame && r->rowno == row && SameName(r->Fieldname, name))
            return r.get();
    return nullptr;
}

// The index holds until the list is next sorted, extended or packed.
int Tprintdocument::IndexOfField(const QString& name, int row) const
{
    for (size_t i = 0; i < Fieldlist.size(); ++i)
        if (Fieldlist[i]->rowno == row && SameName(Fieldlist[i]->Fieldname, name))
            return int(i);
    return -1;
}

// The last record with a positive row decides. A name without such a record counts as a table
// field.
bool Tprintdocument::IsSingularField(const QString& name) const
{
    bool singular = false;
    for (const auto& r : Fieldlist)
        if (r->rowno > 0 && SameName(r->Fieldname, name))
            singular = r->singular;
    return singular;
}

// Gives the highest row number, not the number of records, and at least 1. Records with rows 1 and
// 4 give 4.
int Tprintdocument::GetRowCount(const QString& name) const
{
    if (IsSingularField(name))
        return 1;
    int rows = 1;
    for (const auto& r : Fieldlist)
        if (SameName(r->Fieldname, name))
            rows = std::max(rows, r->rowno);
    return rows;
}

// Reading a table field also moves its counter on, so two calls give two rows: the first returns
// row 1 and stores "2", the second returns row 2 and stores "3". The value and its type letter
// also stay in value and DataType for Replacevalue.
QString Tprintdocument::GetFieldvalue(const QString& name)
{
    value.clear();
    if (IsDirectiveName(name))
        return QString();
    const bool singular = IsSingularField(name);
    if (SingleTablePrint && !singular && TableNo != PrintingTableNo)
        return QString();
    bool any = false;
    for (const auto& r : Fieldlist)
        if (SameName(r->Fieldname, name)) {
            any = true;
            break;
        }
    // An unknown name leaves before it gets a counter, so it plays no part in IsAllRowsPrinted.
    if (!any)
        return QString();
    TableData = true;
    const int idx = int(FieldNames.indexOf(name.toLower()));
    const int row = idx >= 0 ? TableRowList[idx].toInt() : 1;
    // Past the last row no record is found: the value stays empty, which blanks the spare lines of
    // a table, and the counter still moves on.
    Tfieldrec* rec = FindRec(name, row);
    QString type;
    if (rec) {
        type = rec->Fieldtype;
        DataType = type.left(1).toLower();
        if (DataType == u'c' && rec->value.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0)
            value.clear();
        else
            value = rec->value;
    }
    // FieldNames, TableRowList and TableNoList are parallel by index, so an entry must be added to
    // the three together. A singular field keeps row 1 and table 0.
    if (idx < 0) {
        FieldNames.append(name.toLower());
        if (singular) {
            TableRowList.append(QStringLiteral("1"));
            TableNoList.append(QStringLiteral("0"));
        } else {
            TableRowList.append(QStringLiteral("2"));
            TableNoList.append(QString::number(TableNo));
        }
    } else if (!singular) {
        TableRowList[idx] = QString::number(row + 1);
    }
    // A capital "T" as second type letter marks a column with totals. It switches on the flag of
    // the current table, without which GetTotalValue returns nothing.
    if (PrintStatus == QStringLiteral("PrintTable") && type.size() > 1 && type[1] == u'T' && TableNo >= 1) {
        while (PrintTotal.size() < TableNo)
            PrintTotal += u'F';
        PrintTotal[TableNo - 1] = u'T';
    }
    // A small "t" as third type letter names the column that takes the caption of the total row.
    if (type.size() > 2 && type[2] == u't')
        TotalCaptionColumn = name;
    return value;
}

// ---- Preparation -----------------------------------------------------------------------------

void Tprintdocument::SortFrameRowName()
{
    // The list holds pointers to the records, so sorting moves the pointers and a Tfieldrec* taken
    // before stays valid. Names are compared with case here, unlike in the searches.
    std::stable_sort(Fieldlist.begin(), Fieldlist.end(), [](const auto& a, const auto& b) {
        if (a->FrameNo != b->FrameNo)
            return a->FrameNo < b->FrameNo;
        if (a->rowno != b->rowno)
            return a->rowno < b->rowno;
        return a->Fieldname < b->Fieldname;
    });
}

// Brings the rows of one field next to each other, as SuppressRepeats needs.
void Tprintdocument::SortFrameNameRow()
{
    std::stable_sort(Fieldlist.begin(), Fieldlist.end(), [](const auto& a, const auto& b) {
        if (a->FrameNo != b->FrameNo)
            return a->FrameNo < b->FrameNo;
        if (a->Fieldname != b->Fieldname)
            return a->Fieldname < b->Fieldname;
        return a->rowno < b->rowno;
    });
}

// Looks back from width for a blank or comma and cuts behind it, so the caller can go on at
// first.size(). "red, blue green" at width 8 gives "red, " (5 characters). With no such place, or
// with one only at the first character, the text is cut hard at width.
QString Tprintdocument::CutAtWordEnd(const QString& text, int width)
{
    for (int p = std::min<int>(width, int(text.size())); p >= 1; --p) {
        const QChar c = text[p - 1];
        if (c == u' ' || c == u',') {
            if (p == 1)
                break;
            return text.left(p);
        }
    }
    return text.left(width);
}

// Inserts a row for the rest of a long value. Splitting row 2 of 3 makes the old row 3 row 4; the
// new row 3 has a copy of each record in row 2, blank except for the field that was split.
void Tprintdocument::SplitIntoNewRow(int frame, int row, const QString& name, int width)
{
    Tfieldrec* rec = FindRecFrame(frame, name, row);
    if (!rec)
        return;
    const QString full = rec->value.trimmed();
    const QString first = CutAtWordEnd(full, width);
    const QString rest = full.mid(first.size());
    rec->value = first;
    // The later rows must move before the copies join the list, or the copies at row + 1 would be
    // moved too.
    for (const auto& r : Fieldlist)
        if (r->FrameNo == frame && r->rowno > row)
            ++r->rowno;
    // The copies wait here because adding to Fieldlist while looping over it would invalidate the
    // loop.
    std::vector<std::unique_ptr<Tfieldrec>> added;
    for (const auto& r : Fieldlist)
        if (r->FrameNo == frame && r->rowno == row) {
            auto c = std::make_unique<Tfieldrec>(*r);
            c->rowno = row + 1;
            c->value = SameName(r->Fieldname, name) ? rest : QString();
            added.push_back(std::move(c));
        }
    for (auto& a : added)
        Fieldlist.push_back(std::move(a));
    // WrapLongTexts walks the list by index during this call. Sorting puts the new row behind the
    // current record, so the walk still reaches the rest and can split it again.
    SortFrameRowName();
}

// For a second long field in a row that was already split: its rest goes into the blank copy at
// row + 1, so both texts run on side by side and no further row is needed.
void Tprintdocument::SplitIntoNextRow(const QString& name, int row, int width)
{
    Tfieldrec* rec = FindRec(name, row);
    Tfieldrec* next = FindRec(name, row + 1);
    if (!rec)
        return;
    const QString full = rec->value.trimmed();
    const QString first = CutAtWordEnd(full, width);
    rec->value = first;
    if (next)
        next->value = full.mid(first.size());
}

void Tprintdocument::WrapLongTexts()
{
    SortFrameRowName();
    const TRichText& t = *TmpRichEdit;
    int line = 0, col = 0, from = 0;
    while (FindText(t, QStringLiteral("{TABLESTART"), from, 0, line, col)) {
        from = line + 1;
        if (line + 1 >= t.LineCount())
            break;
        const QString rowLine = t.Lines[line + 1].Text;
        QList<QPair<int, int>> splitRows;  // (frame, row) already split in this line
        // The size is read anew on each turn because splits add records. A text of 25 characters
        // without blanks at width 10 thus ends up as 10, 10 and 5 characters in three rows.
        for (size_t i = 0; i < Fieldlist.size(); ++i) {
            Tfieldrec* r = Fieldlist[i].get();
            if (r->Fieldtype.left(1).toLower() != u'c')
                continue;
            const qsizetype at = rowLine.indexOf(u'{' + r->Fieldname, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            const qsizetype close = rowLine.indexOf(u'}', at);
            if (close < 0)
                continue;
            // The braces count as columns of the field, as in Replacevalue: "{Descr   }" is 10
            // wide.
            const int width = int(close - at + 1);
            // Wrapped as printed: the value's control characters are blanks on the page (a
            // blank may end a line there, and trims as one), so they are blanked first, and what
            // the text print leaves out is left out first too.
            r->value = PrintedValue(r->value);
            if (r->value.trimmed().size() <= width)
                continue;
            const QPair<int, int> key(r->FrameNo, r->rowno);
            if (splitRows.contains(key)) {
                SplitIntoNextRow(r->Fieldname, r->rowno, width);
            } else {
                splitRows.append(key);
                SplitIntoNewRow(r->FrameNo, r->rowno, r->Fieldname, width);
            }
        }
    }
}

// Adds the amounts of row j to row i, leaving j as it is. The rows are paired by position, not by
// name, so both need the same fields in the same order; GroupRows sorts the list beforehand for
// this.
void Tprintdocument::AddRowValues(int frame, int i, int j)
{
    std::vector<Tfieldrec*> rowI, rowJ;
    for (const auto& r : Fieldlist) {
        if (r->FrameNo != frame)
            continue;
        if (r->rowno == i)
            rowI.push_back(r.get());
        else if (r->rowno == j)
            rowJ.push_back(r.get());
    }
    TGeneralFunctions* g = gf();
    auto inList = [](const QStringList& l, const QString& n) {
        for (const QString& s : l)
            if (SameName(s.trimmed(), n))
                return true;
        return false;
    };
    for (size_t k = 0; k < rowJ.size() && k < rowI.size(); ++k) {
        Tfieldrec* src = rowJ[k];
        Tfieldrec* dst = rowI[k];
        if (!inList(sumlist, src->Fieldname) && !inList(Avglist, src->Fieldname))
            continue;
        double sum = Amount(g, dst->value) + Amount(g, src->value);
        // A sum of zero is shown as an empty field.
        if (sum == 0) {
            dst->value.clear();
            continue;
        }
        if (dst->Decimals == 0)
            sum = std::round(sum);
        dst->value = g->InsertCommas(g->FormatValue(FloatToStr(sum), dst->Decimals));
    }
}

// Takes row j out by making its number negative, which hides it from searches by row until
// PackFieldList erases it, and closes the gap by moving later rows up.
void Tprintdocument::RemoveRow(int frame, int j)
{
    for (const auto& r : Fieldlist) {
        if (r->FrameNo != frame)
            continue;
        if (r->rowno == j) {
            r->rowno = -j;
        } else if (r->rowno > j) {
            --r->rowno;
            // Fields named "s." and so on hold a number that runs with the rows, so it drops along
            // with them: row 4 with value 4 becomes row 3 with value 3. Text that is no number
            // stays.
            if (r->Fieldname.trimmed().toLower().startsWith(QStringLiteral("s.")) && !r->value.trimmed().isEmpty()) {
                double v = 0;
                if (TryStrToFloat(r->value.trimmed(), v))
                    r->value = FloatToStr(v - 1);
            }
        }
    }
}

// Merges rows with the same group value into the first of them, whether or not they are
// neighbours. With A, B, A row 3 is added to row 1 and removed, which leaves two rows.
void Tprintdocument::GroupRows()
{
    if (GroupFieldName.isEmpty())
        return;
    // Without a record in the grouped frame no merge can make progress: do not start.
    bool frameHasRecords = false;
    for (const auto& r : Fieldlist)
        if (r->FrameNo == groupframeno && r->rowno > 0) {
            frameHasRecords = true;
            break;
        }
    if (!frameHasRecords) {
        Trace(QStringLiteral("GroupRows: frame %1 holds no records, rows are not grouped").arg(groupframeno));
        return;
    }
    SortFrameRowName();
    // A group field still marked singular gives 1 here, so nothing is merged.
    int rows = GetRowCount(GroupFieldName);
    for (int i = 1; i <= rows; ++i) {
        int j = i + 1;
        while (j <= rows) {
            Tfieldrec* a = FindRec(GroupFieldName, i);
            Tfieldrec* b = FindRec(GroupFieldName, j);
            if (a && b && a->value.toUpper() == b->value.toUpper()) {
                AddRowValues(groupframeno, i, j);
                // j stays where it is after a removal, because the next row has moved into its
                // place.
                RemoveRow(groupframeno, j);
                const int before = rows;
                rows = GetRowCount(GroupFieldName);
                if (rows >= before)  // the group column is not in the grouped frame
                    break;
            } else {
                ++j;
            }
        }
    }
}

// Must run after GroupRows and before SuppressRepeats, which does not look at the sign of the row
// number and would compare against rows already removed.
void Tprintdocument::PackFieldList()
{
    Fieldlist.erase(std::remove_if(Fieldlist.begin(), Fieldlist.end(), [](const auto& r) { return r->rowno < 0; }),
                    Fieldlist.end());
}

void Tprintdocument::SuppressRepeats()
{
    if (SlRepeatFields.isEmpty())
        return;
    SortFrameNameRow();
    Tfieldrec* prev = nullptr;
    for (const auto& r : Fieldlist) {
        if (SlRepeatFields.contains(r->Fieldname.toLower()) && prev && prev->Fieldname == r->Fieldname
            && prev->value == r->value) {
            // prev stays on the last record that kept its value. If it moved to the blanked one,
            // the third of three equal values would differ from it and be printed again.
            r->value.clear();
            continue;
        }
        prev = r.get();
    }
}

// ---- Template ----------------------------------------------------------------------------------

void Tprintdocument::ExtractCommands()
{
    // Moves the lines from {commandstart} to {commandend}, markers included, out of the template
    // into commands. Without an end marker a message is shown, the template stays as it is and
    // commands is empty.
    commands.clear();
    TRichText& t = *TmpRichEdit;
    int sl = 0, sc = 0, el = 0, ec = 0;
    if (!FindText(t, QStringLiteral("{commandstart}"), 0, 0, sl, sc))
        return;
    if (!FindText(t, QStringLiteral("{commandend}"), sl, sc, el, ec)) {
        ShowMessage(QStringLiteral("{commandend} not found."));
        return;
    }
    commands.append(t.Lines[sl].Text.mid(sc));
    for (int l = sl + 1; l <= el; ++l)
        commands.append(t.Lines[l].Text);
    // Text in front of the start marker stays in the template, so the first line is shortened
    // instead of removed when the marker stands further in.
    if (sc == 0) {
        t.Lines.remove(sl, el - sl + 1);
    } else {
        t.Lines[sl].Remove(sc, t.Lines[sl].Text.size() - sc);
        t.Lines.remove(sl + 1, el - sl);
    }
}

// Moves a block with its markers to the end of RichEdit as plain text, without the template's
// formats. False means that the block is absent or has no end marker, and nothing was moved.
bool Tprintdocument::MoveBlock(const QString& block)
{
    TRichText& t = *TmpRichEdit;
    int sl = 0, sc = 0, el = 0, ec = 0;
    if (!FindText(t, u'{' + block + QStringLiteral("Start"), 0, 0, sl, sc))
        return false;
    if (!FindText(t, u'{' + block + QStringLiteral("End}"), sl, sc, el, ec)) {
        ShowMessage(u'{' + block + QStringLiteral("End} not found."));
        return false;
    }
    RichEdit->AddPlainLine(t.Lines[sl].Text.mid(sc));
    for (int l = sl + 1; l <= el; ++l)
        RichEdit->AddPlainLine(t.Lines[l].Text);
    if (sc == 0) {
        t.Lines.remove(sl, el - sl + 1);
    } else {
        t.Lines[sl].Remove(sc, t.Lines[sl].Text.size() - sc);
        t.Lines.remove(sl + 1, el - sl);
    }
    return true;
}

// What is moved here makes RichEdit non-blank, so LoadPageText leaves the first pass to these
// blocks and the page body starts with the second pass.
void Tprintdocument::MoveBlocks()
{
    TRichText& t = *TmpRichEdit;
    int l = 0, c = 0;
    if (FindText(t, QStringLiteral("{linesperpage"), 0, 0, l, c)) {
        RichEdit->Lines.append(t.Lines[l]);
        t.Lines.remove(l);
    }
    MoveBlock(QStringLiteral("PH"));
    MoveBlock(QStringLiteral("PF"));
    MoveBlock(QStringLiteral("RF"));
}

// On a first pass with moved blocks nothing is loaded, and the flag tells PrepareDoc to skip its
// test for the end: no table row has been looked at yet.
void Tprintdocument::LoadPageText(bool firstPass)
{
    if (firstPass && !RichEdit->IsBlank()) {
        SkipIsAllRowsPrinted = true;
        return;
    }
    SkipIsAllRowsPrinted = false;
    for (const TRichLine& l : TmpRichEdit->Lines)
        RichEdit->AddPlainLine(l.Text);
    if (RichEdit->LineCount() > TmpRichEdit->LineCount())
        RichEdit->Lines.removeLast();
}

// Whatever AddToList was told, a field named in a table's row line is a table field and has to
// advance row by row. A final "-" belongs to the placeholder, not to the name.
void Tprintdocument::MarkTableFields(const QString& rowTemplate)
{
    qsizetype at = 0;
    while ((at = rowTemplate.indexOf(u'{', at)) >= 0) {
        const qsizetype close = rowTemplate.indexOf(u'}', at);
        if (close < 0)
            break;
        QString name = rowTemplate.mid(at + 1, close - at - 1).trimmed();
        if (name.endsWith(u'-'))
            name.chop(1);
        for (const auto& r : Fieldlist)
            if (SameName(r->Fieldname, name))
                r->singular = false;
        at = close + 1;
    }
}

// The line after {TABLESTART is the model for the table's rows. With AutoGrow it is repeated once
// per record of its first field; otherwise it overwrites the lines down to {tableend}, so the
// template fixes the rows per page: a model line and four lines below it make five rows.
void Tprintdocument::ExpandTables()
{
    TRichText& t = *RichEdit;
    const TCharFormat def = t.DefaultFormat;
    int from = 0, line = 0, col = 0;
    while (FindText(t, QStringLiteral("{TABLESTART"), from, 0, line, col)) {
        const int rowIdx = line + 1;
        if (rowIdx >= t.LineCount())
            break;
        TRichLine& row = t.Lines[rowIdx];
        if (PrintType != u'D')
            row.Insert(0, QStringLiteral("</TRStart>"), row.FormatAt(0, def));
        row.Insert(row.Text.size(), QStringLiteral("{TR-End}"), row.FormatAt(row.Text.size() - 1, def));
        // A copy, because the inserts and removals below change the line list that row refers to.
        const TRichLine clip = row;
        clipstring = clip.Text + u'\n';
        if (AutoGrow) {
            QString key;
            const qsizetype o = clip.Text.indexOf(u'{');
            if (o >= 0) {
                const qsizetype c = clip.Text.indexOf(u'}', o);
                key = clip.Text.mid(o + 1, c < 0 ? -1 : c - o - 1).trimmed().toUpper();
                if (key.endsWith(u'-'))
                    key.chop(1);
            }
            int el = 0, ec = 0;
            if (!FindText(t, QStringLiteral("{TableEnd}"), rowIdx, int(clip.Text.size()), el, ec)) {
                from = rowIdx + 1;
                MarkTableFields(clip.Text);
                continue;
            }
            // Delete from the row line's start up to the marker.
            TRichLine tail = t.Lines[el];
            tail.Remove(0, ec);
            t.Lines.remove(rowIdx, el - rowIdx + 1);
            int insertAt = rowIdx;
            for (const auto& r : Fieldlist)
                if (r->Fieldname.trimmed().toUpper() == key)
                    t.Lines.insert(insertAt++, clip);
            TRichLine endLine;
            endLine.Insert(0, QStringLiteral("{TableEnd}"), tail.FormatAt(0, def));
            // Behind {TableEnd} stands one more copy of the model. Replaceinline sets a total
            // status at that marker, so the same fields print totals here instead of row values.
            endLine.Append(clip);
            t.Lines.insert(insertAt++, endLine);
            t.Lines.insert(insertAt++, TRichLine(QStringLiteral("</TableEnd>"), def));
            from = insertAt;
        } else {
            int k = rowIdx + 1;
            bool found = false;
            for (int s = k; s < t.LineCount(); ++s) {
                // "{TABLEEND}" is ten characters long, and a line counts as the end only when the
                // marker stands at its start.
                QString ten = t.Lines[s].Text.left(10);
                ten.replace(u'\t', u' ');
                if (ten.toUpper().trimmed() == QStringLiteral("{TABLEEND}")) {
                    found = true;
                    break;
                }
            }
            if (found) {
                while (k < t.LineCount()) {
                    QString ten = t.Lines[k].Text.left(10);
                    ten.replace(u'\t', u' ');
                    if (ten.toUpper().trimmed() != QStringLiteral("{TABLEEND}")) {
                        t.Lines[k] = clip;
                        ++k;
                        continue;
                    }
                    TRichLine& endLine = t.Lines[k];
                    endLine.Replace(0, 10, QStringLiteral("{tableend}"), endLine.FormatAt(0, def));
                    endLine.Append(clip);
                    t.Lines.insert(k + 1, TRichLine(QStringLiteral("</TableEnd>"), def));
                    k += 2;
                    break;
                }
            }
            from = k;
        }
        MarkTableFields(clip.Text);
    }
}

// ---- Passes ------------------------------------------------------------------------------------

QString Tprintdocument::GetField()
{
    // Sends off finished lines from the top until the first line holds a placeholder, then returns
    // its name. The caller must have Replacevalue consume that placeholder before the next call,
    // or the same name comes back. An empty text gives an empty name, which ends the pass.
    TRichText& t = *RichEdit;
    while (!t.IsEmpty()) {
        const QString& first = t.Lines[0].Text;
        const qsizetype open = first.indexOf(u'{');
        if (open >= 0) {
            StartPos = int(open);
            qsizetype close = first.indexOf(u'}', open);
            if (close < 0)
                close = first.size();
            const QString name = first.mid(open + 1, close - open - 1).trimmed();
            // Anything written behind "tablestart" is dropped here, so that Replaceinline can
            // compare the name as a whole.
            if (name.startsWith(QStringLiteral("tablestart"), Qt::CaseInsensitive))
                return QStringLiteral("TableStart");
            return name;
        }
        if (PrintingTable && AutoSize && first.trimmed().toUpper() != QStringLiteral("</TABLESTART>"))
            t.Lines.removeFirst();
        else
            EmitLine();
    }
    return QString();
}

bool Tprintdocument::InPrintedTables(int table) const
{
    // The list looks like "1,2,". Splitting it keeps table 1 from being found within "11,".
    return PrintedTables.split(u',', Qt::SkipEmptyParts).contains(QString::number(table));
}

QString Tprintdocument::TotalCaption(const QString& kind) const
{
    if (kind == u'G')
        return QStringLiteral("TOTAL");
    if (kind == u'C')
        return QStringLiteral("TOTAL C/F");
    return QStringLiteral("TOTAL B/D");
}

// Returns the caption or the sum for one field of a total row, or nothing when the table has no
// column with totals.
QString Tprintdocument::GetTotalValue(const QString& name, const QString& kind)
{
    if (TableNo < 1 || PrintTotal.size() < TableNo || PrintTotal[TableNo - 1] != u'T')
        return QString();
    if (SingleTablePrint && TableNo != PrintingTableNo)
        return QString();
    // When no column was marked for the caption, the first field of the total row takes it;
    // clearing the flag keeps the following fields for their sums.
    if (SameName(name, TotalCaptionColumn) || (FirstTableField && TotalCaptionColumn.isEmpty())) {
        FirstTableField = false;
        return TotalCaption(kind);
    }
    const int idx = int(FieldNames.indexOf(name.toLower()));
    if (idx < 0)
        return QString();
    // The counter is the next row to print, so the sum runs from row 1 to the row before it, over
    // earlier pages too. With counter 11 it covers rows 1 to 10, and the brought-down total
    // repeats the carried-forward one because no row was read in between.
    const int counter = TableRowList[idx].toInt();
    TGeneralFunctions* g = gf();
    double sum = 0;
    int width = 0, decimals = 0;
    for (const auto& r : Fieldlist) {
        if (!SameName(r->Fieldname, name) || r->rowno >= counter || r->rowno < 1)
            continue;
        if (r->Fieldtype.left(1).toLower() != u'n')
            break;
        if (r->Fieldtype.size() < 2 || r->Fieldtype[1] != u'T')
            continue;
        if (r->value.trimmed().isEmpty())
            continue;
        sum += Amount(g, r->value);
        width = r->Width;
        decimals = r->Decimals;
    }
    DataType = QStringLiteral("n");
    if (sum == 0)
        return QString();
    const QString s = g->InsertCommas(FormatCurr(g->MakeFormatString(width, decimals), sum));
    return g->LeftPad(s, width, u' ');
}

// Table 0 asks about all tables. A table from which no field has been read yet counts as not
// printed.
bool Tprintdocument::IsAllRowsPrinted(int table) const
{
    if (table != 0 && !TableNoList.contains(QString::number(table)))
        return false;
    for (int i = 0; i < FieldNames.size(); ++i) {
        const QString& n = FieldNames[i];
        if (IsSingularField(n))
            continue;
        if (table != 0 && TableNoList[i] != QString::number(table))
            continue;
        // The counter is one ahead of the last row read: with 12 rows, 11 means that two are left
        // and 13 that the field is done.
        if (TableRowList[i].toInt() - 1 < GetRowCount(n))
            return false;
    }
    return true;
}

// Walks the placeholders in order, with PrintStatus saying where a value comes from. A table start
// leads to PrintTable, or to PrintBDTotal for one row; a table end leads to PrintGTotal or
// PrintCFTotal; {TR-End} closes that one total row. The loop needs the markers in the order that
// ExpandTables and EmitLine write them.
void Tprintdocument::Replaceinline(int)
{
    FirstTableField = false;
    TotalCaptionColumn.clear();
    TableStartPos = -1;
    for (;;) {
        Fname = GetField();
        DataType = QStringLiteral("c");
        bool fit = true;
        // A final "-" in the placeholder asks for the bare value: trimmed, neither padded nor cut
        // to the width.
        if (Fname.endsWith(u'-')) {
            Fname.chop(1);
            fit = false;
        }
        if (Fname.isEmpty())
            break;
        const QString lname = Fname.toLower();
        QString style;
        value.clear();
        if (lname == QStringLiteral("tablestart")) {
            PrintingTable = true;
            TableStartPos = StartPos;
            // A start inserted by EmitLine continues the same table, so it must not count as a new
            // one.
            if (!SendingTotalLines)
                ++TableNo;
            Replacevalue(Fname, QString(), QString(), fit);
            // On later pages an unfinished table opens with its brought-down total, which takes up
            // the first row line.
            if (FirstPage || InPrintedTables(TableNo))
                PrintStatus = SendingTotalLines ? QStringLiteral("PrintBDTotal") : QStringLiteral("PrintTable");
            else
                PrintStatus = QStringLiteral("PrintBDTotal");
            FirstTableField = true;
            TotalCaptionColumn.clear();
            while (PrintTotal.size() < TableNo)
                PrintTotal += u'F';
            continue;
        }
        if (lname == QStringLiteral("tableend")) {
            PrintingTable = false;
            if (!InPrintedTables(TableNo)) {
                // The row counters decide between the grand total and a carried-forward one. A
                // finished table is noted in PrintedTables, so on further pages its lines stay
                // blank instead of reading on.
                if (IsAllRowsPrinted(TableNo)) {
                    PrintStatus = QStringLiteral("PrintGTotal");
                    PrintedTables += QString::number(TableNo) + u',';
                    ++PrintingTableNo;
                } else {
                    PrintStatus = QStringLiteral("PrintCFTotal");
                }
            }
            Replacevalue(Fname, QString(), QString(), fit);
            continue;
        }
        if (lname == QStringLiteral("tr-end")) {
            Replacevalue(Fname, QString(), QString(), fit);
            if (PrintStatus == QStringLiteral("PrintGTotal"))
                PrintStatus = QStringLiteral("PrintedGTotal");
            else if (PrintStatus == QStringLiteral("PrintCFTotal"))
                PrintStatus = QStringLiteral("PrintedCFTotal");
            else if (PrintStatus == QStringLiteral("PrintBDTotal")) {
                // The brought-down row is complete: rows are read again, and EmitLine may insert
                // the next pair of total rows.
                PrintStatus = QStringLiteral("PrintTable");
                FirstTableField = true;
                SendingTotalLines = false;
            }
            continue;
        }
        if (PrintStatus == QStringLiteral("PrintGTotal")) {
            value = GetTotalValue(Fname, QStringLiteral("G"));
            style = QStringLiteral("b");
        } else if (PrintStatus == QStringLiteral("PrintCFTotal")) {
            value = GetTotalValue(Fname, QStringLiteral("C"));
            style = QStringLiteral("b");
        } else if (PrintStatus == QStringLiteral("PrintBDTotal")) {
            value = GetTotalValue(Fname, QStringLiteral("B"));
            style = QStringLiteral("b");
        } else if (PrintStatus == QStringLiteral("PrintTable") && InPrintedTables(TableNo)) {
            value.clear();
        } else if (PrintStatus == QStringLiteral("PrintedCFTotal")
                   && PrintInstruction.compare(QStringLiteral("onlytext"), Qt::CaseInsensitive) == 0) {
            value.clear();
        } else {
            value = GetFieldvalue(Fname);
        }
        Trace(Fname + QStringLiteral("[1] = ") + value);
        Replacevalue(Fname, value, style, fit);
    }
}

// WrapLongTexts and Replacevalue both use this, so the length measured for wrapping is the length
// that gets printed.
QString Tprintdocument::PrintedValue(const QString& value) const
{
    const QString v = BlankControlCharacters(value);
    return PrintType == u'D' ? WithoutCp1252UndefinedSlots(v) : v;
}

void Tprintdocument::Replacevalue(const QString& FName, const QString& val, const QString& printstyle,
                                  bool AdjustToWidth)
{
    // Works on the first "{" in the text, which is the placeholder GetField has just returned;
    // FName only selects the treatment.
    TRichText& t = *RichEdit;
    int li = -1;
    qsizetype open = -1;
    for (int l = 0; l < t.LineCount(); ++l) {
        open = t.Lines[l].Text.indexOf(u'{');
        if (open >= 0) {
            li = l;
            break;
        }
    }
    if (li < 0)
        return;
    TRichLine& line = t.Lines[li];
    qsizetype close = line.Text.indexOf(u'}', open);
    if (close < 0)
        close = line.Text.size() - 1;
    const int W = int(close - open + 1);
    const QString lname = FName.toLower();
    if (IsDirectiveName(FName) || lname == QStringLiteral("tablestart")) {
        // This start was inserted for the brought-down row only. It goes without a tag, since the
        // table is already open.
        if (lname == QStringLiteral("tablestart") && SendingTotalLines) {
            line.Remove(open, W);
            return;
        }
        const TCharFormat f = line.FormatAt(open, t.DefaultFormat);
        // "{pageno}" becomes "</pageno>". The closing brace is replaced first because the longer
        // "</" would shift its position, and the angle form keeps GetField from finding the
        // directive again.
        line.Replace(close, 1, QStringLiteral(">"), line.FormatAt(close, f));
        line.Replace(open, 1, QStringLiteral("</"), f);
        return;
    }
    if (lname == QStringLiteral("tr-end")) {
        if (PrintType == u'D')
            line.Remove(open, W);
        else
            line.Replace(open, W, QStringLiteral("</TREnd>"), line.FormatAt(open, t.DefaultFormat));
        return;
    }
    if (lname == QStringLiteral("tableend")) {
        line.Remove(open, W);
        return;
    }
    TCharFormat f = line.FormatAt(open, t.DefaultFormat);
    if (printstyle == u'b')
        f.Style |= TGeneralFunctions::TFont::fsBold;
    // A value's control characters would reach the printer among its own codes (a form feed
    // ejects a page, an ESC changes its mode, a line feed ends a line without its CR): each
    // becomes one blank, so the field keeps its width. TAB stays.
    QString v = PrintedValue(val);
    // A caption too wide for its column is shortened to a fixed form before the general cut below
    // can clip it.
    if (v.trimmed().size() > W) {
        const QString tv = v.trimmed();
        if (PrintStatus == QStringLiteral("PrintCFTotal") && tv == QStringLiteral("TOTAL C/F"))
            v = QStringLiteral("C/F");
        else if (PrintStatus == QStringLiteral("PrintBDTotal") && tv == QStringLiteral("TOTAL B/D"))
            v = QStringLiteral("B/D");
        else if (PrintStatus == QStringLiteral("PrintGTotal") && tv == QStringLiteral("TOTAL"))
            v = QStringLiteral("TOT");
    }
    if (AdjustToWidth) {
        TGeneralFunctions* g = gf();
        if (DataType == u'n') {
            v = v.trimmed();
            // A number that does not fit becomes asterisks, because a cut number would read as
            // another amount: "12345" in width 4 prints "****". Text is simply cut on the right.
            v = v.size() > W ? QString(W, u'*') : g->LeftPad(v, W, u' ');
        } else {
            v = v.size() > W ? v.left(W) : g->Pad(v, W, u' ');
        }
    } else {
        v = v.trimmed();
    }
    line.Replace(open, W, v, f);
}

void Tprintdocument::EmitLine()
{
    TRichText& t = *RichEdit;
    if (t.IsEmpty())
        return;
    const QString out = LineToPrintText(t.Lines[0]);
    t.Lines.removeFirst();
    lstTemp.append(out);
    if (PR)
        PR->PrintString(out);
    // A grow table that reached the page bottom: a carried-forward row, a new table start
    // and a brought-down row go in before the next data row.
    if (PR && PR->SendTotal && !SendingTotalLines && AutoGrow && !t.IsEmpty()) {
        const TRichLine next = t.Lines[0];
        // A line with {tr-end} but no {tableend} is a data row still to be filled, the one place
        // where the extra rows belong.
        if (next.Text.contains(QStringLiteral("{tr-end}"), Qt::CaseInsensitive)
            && !next.Text.contains(QStringLiteral("{tableend}"), Qt::CaseInsensitive)) {
            TRichLine a, b;
            a.Insert(0, QStringLiteral("{TableEnd}"), next.FormatAt(0, t.DefaultFormat));
            a.Append(next);
            b.Insert(0, QStringLiteral("{TableStart}"), next.FormatAt(0, t.DefaultFormat));
            b.Append(next);
            t.Lines.insert(0, b);
            // Inserted last, so the carried-forward row comes out before the new table start. The
            // flag set next prevents another pair until Replaceinline has finished the
            // brought-down row.
            t.Lines.insert(0, a);
            SendingTotalLines = true;
        }
    }
}

// For type D the text goes out as it is. Otherwise formats and tags become "{/...}" marks, which
// appear only in the returned text and not in RichEdit, where GetField would take them for
// placeholders.
QString Tprintdocument::LineToPrintText(const TRichLine& line)
{
    if (PrintType == u'D')
        return line.Text;
    if (line.Text.isEmpty())
        return QStringLiteral("{/NewLine}");
    QString out;
    const QString& s = line.Text;
    // Writes a mark only where a style changes. The state lives in members that are not reset per
    // line, so a bold stretch may run over several lines between one start and one end.
    auto style = [&](bool has, QString& oldS, QString& newS, const QString& name, bool& open, const char* startTag,
                     const char* endTag) {
        newS = has ? name : QStringLiteral("Normal");
        if (has && oldS != name) {
            if (!open) {
                out += QLatin1String(startTag);
                open = true;
            } else {
                out += QLatin1String(endTag);
                open = false;
            }
        } else if (!has && open) {
            out += QLatin1String(endTag);
            open = false;
        }
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        fnt = line.FormatAt(i, RichEdit->DefaultFormat);
        // Rfnt is the font last announced to the reader of the text. PrepareDoc presets it, so
        // text in that same font needs no mark.
        if (fnt.Name != Rfnt.Name || fnt.Color != Rfnt.Color || fnt.Size != Rfnt.Size) {
            out += QStringLiteral("{/FontEnd}{/FontStart FontName = ") + fnt.Name + QStringLiteral("; FontSize = ")
                   + QString::number(fnt.Size) + QStringLiteral("; FontColor = ") + ColorToString(fnt.Color)
                   + u'}';
            Rfnt = fnt;
        }
        style(fnt.Style & TGeneralFunctions::TFont::fsUnderline, OldUnderLine, NewUnderLine,
              QStringLiteral("UnderLine"), UnderLineStart, "{/UnderLineStart}", "{/UnderLineEnd}");
        style(fnt.Style & TGeneralFunctions::TFont::fsBold, OldBold, NewBold, QStringLiteral("Bold"), BoldStart,
              "{/BoldStart}", "{/BoldEnd}");
        style(fnt.Style & TGeneralFunctions::TFont::fsItalic, OldItalic, NewItalic, QStringLiteral("Italic"),
              ItalicStart, "{/ItalicStart}", "{/ItalicEnd}");
        const QChar c = s[i];
        if (c == u'<') {
            if (i + 1 < s.size() && s[i + 1] == u'/') {
                qsizetype close = s.indexOf(u'>', i);
                if (close < 0)
                    close = s.size() - 1;
                const QString inner = s.mid(i + 2, close - i - 2);
                // Tags left by Replacevalue are translated here: "</pageno>" becomes "{/PAGENO}",
                // and i jumps to the closing ">" so that the name is not printed as text.
                out += QStringLiteral("{/") + inner.toUpper() + u'}';
                i = close;
            } else {
                out += u'<';
            }
            continue;
        }
        if (c == u'|')
            out += QStringLiteral("{/TCol} ");
        else if (c == u'\t')
            out += QStringLiteral("  ");
        else
            out += c;
        OldUnderLine = NewUnderLine;
        OldBold = NewBold;
        OldItalic = NewItalic;
    }
    return out;
}

void Tprintdocument::SaveTextFile()
{
    TGeneralFunctions* g = gf();
    QString path;
    // A service names the file after the form; otherwise one fixed name is used and the file of
    // the previous run is overwritten.
    if (g->IsService)
        path = g->StartPath + CheckedBaseName(FormName) + QStringLiteral(".txt");
    else
        path = g->StartPath + QStringLiteral("dpfile.txt");
    if (!PrintTags::WriteLines(path, lstTemp))
        throw EQvError(QStringLiteral("Unable to write to ") + path);
}

void Tprintdocument::PrepareDoc()
{
    // Comes first, so that the command lines are out of the template before it is measured and
    // copied, and so that they are at hand for "<reportstart>".
    ExtractCommands();
    auto* doc = dynamic_cast<TDosPrintDoc*>(PR);
    if (doc) {
        // The printer object gets the address, not a copy, so commands must live as long as it is
        // used there.
        doc->Commands = &commands;
        doc->ProcessCommand(QStringLiteral("<reportstart>"));
    }
    SkipIsAllRowsPrinted = false;
    PrintingTable = false;
    fnt = TCharFormat();
    Rfnt = TCharFormat();
    Rfnt.Name = QStringLiteral("Tahoma");
    Rfnt.Size = 8;
    BoldStart = ItalicStart = UnderLineStart = false;
    OldBold = NewBold = OldItalic = NewItalic = OldUnderLine = NewUnderLine = QStringLiteral("Normal");
    PrintStatus = QStringLiteral("Normal");
    FirstPage = true;
    TableNo = 0;
    PrintingTableNo = 1;
    SendingTotalLines = false;

    WrapLongTexts();
    GroupRows();
    PackFieldList();
    SuppressRepeats();

    // The counters start afresh for the whole document and not for each pass, because they carry
    // the position in the data from page to page.
    TableRow = 1;
    TableRowList.clear();
    FieldNames.clear();
    TableNoList.clear();
    PrintedTables.clear();
    PrintTotal.clear();

    RichEdit->Clear();
    MoveBlocks();
    Trace(QStringLiteral("Replacing print fields"));
    bool first = true;
    // A pass that prints no further row cannot finish the document; stop rather than loop.
    QString lastCounters;
    // Each turn fills the template once. With AutoGrow off, ten row lines and 25 records, the
    // first pass prints rows 1 to 10, the second a brought-down row and rows 11 to 19, and the
    // third the rest followed by blank lines.
    for (;;) {
        LoadPageText(first);
        ExpandTables();
        Replaceinline(1);
        if (!SkipIsAllRowsPrinted) {
            if (IsAllRowsPrinted(0))
                break;
            FirstPage = false;
            const QString counters = TableRowList.join(u',') + u'|' + PrintedTables;
            if (counters == lastCounters) {
                Trace(QStringLiteral("PrepareDoc: a pass printed no further row, the document ends"));
                break;
            }
            lastCounters = counters;
        }
        PrintStatus = QStringLiteral("Normal");
        // Tables are numbered from the top of the template, which the next pass reads again;
        // PrintingTableNo is kept, as it tells which table is still being printed.
        TableNo = 0;
        RichEdit->Clear();
        first = false;
    }
    while (!RichEdit->IsEmpty())
        EmitLine();

    // The exact class is asked for: a class derived from TPrintReport gets the other spelling, and
    // so does a run without a printer.
    const bool exactPage = PR && typeid(*PR) == typeid(TPrintReport);
    const QString eof = exactPage ? QStringLiteral("{/ENDOFFILE}") : QStringLiteral("</ENDOFFILE>");
    lstTemp.append(eof);
    if (PR)
        PR->PrintString(eof);
    if (doc)
        doc->ProcessCommand(QStringLiteral("<reportend>"));
    MainRichEdit->Clear();
    for (const QString& l : lstTemp)
        MainRichEdit->AddPlainLine(l);
    if (!Print && DosPrint)
        SaveTextFile();
}

// ---- Barcodes and direct printing --------------------------------------------------------------

void Tprintdocument::SaveBarCodeFile()
{
    // The marker loses its braces so that the passes do not take it for a field; PrintToPrinter
    // recognises the spaced-out word and draws the picture there. This has to happen before
    // PrepareDoc copies the template.
    TRichText& t = *TmpRichEdit;
    int l = 0, c = 0;
    if (FindText(t, QStringLiteral("{BarCode}"), 0, 0, l, c)) {
        t.Lines[l].Replace(c, 9, QStringLiteral("B a r C o d e"), t.Lines[l].FormatAt(c, t.DefaultFormat));
        HasBarCode = true;
    }
    BarCodeFileCreated = false;
    if (!HasBarCode || BarCodeFormat.isEmpty())
        return;
    // Blocks: ({tablestart} index, {tableend} index).
    struct TBlock {
        int first = -1, last = -1;
        QStringList lines;
        int rows = 0;
    };
    QList<TBlock> blocks;
    for (int i = 0; i < BarCodeFormat.size(); ++i) {
        if (!BarCodeFormat[i].contains(QStringLiteral("{tablestart}"), Qt::CaseInsensitive))
            continue;
        TBlock b;
        b.first = i;
        int k = i + 1;
        for (; k < BarCodeFormat.size(); ++k) {
            if (BarCodeFormat[k].contains(QStringLiteral("{tableend}"), Qt::CaseInsensitive))
                break;
            b.lines.append(BarCodeFormat[k]);
        }
        // Without an end marker k stands behind the last line, and the whole remainder belongs to
        // the block.
        b.last = k;
        blocks.append(b);
        i = k;
    }
    GridList.clear();
    for (TBlock& b : blocks) {
        if (!b.lines.isEmpty()) {
            const QString& f = b.lines.first();
            const qsizetype o = f.indexOf(u'{');
            const qsizetype cl = f.indexOf(u'}');
            const QString name = (o >= 0 && cl > o) ? f.mid(o + 1, cl - o - 1).toLower() : QString();
            // The first placeholder of the block's first line sets the number of repeats. If it
            // has no records, rows stays 0 and the block disappears.
            for (const auto& r : Fieldlist)
                if (r->Fieldname.toLower() == name)
                    b.rows = std::max(b.rows, r->rowno);
        }
        GridList.append(b.lines);
    }
    QStringList expanded;
    int pos = 0;
    for (const TBlock& b : blocks) {
        for (int i = pos; i < b.first; ++i)
            expanded.append(BarCodeFormat[i]);
        // The block's lines are repeated as a group and the marker lines are left out: two lines
        // with three rows give six.
        for (int r = 0; r < b.rows; ++r)
            expanded += b.lines;
        pos = b.last + 1;
    }
    for (int i = pos; i < BarCodeFormat.size(); ++i)
        expanded.append(BarCodeFormat[i]);
    QMap<QString, int> seen;
    BarCodeData.clear();
    TGeneralFunctions* g = gf();
    for (const QString& line : expanded) {
        const qsizetype o = line.indexOf(u'{');
        const qsizetype cl = line.indexOf(u'}');
        if (o < 0 || cl < o) {
            BarCodeData.append(line.left(1000));
            continue;
        }
        const QString name = line.mid(o + 1, cl - o - 1);
        // The nth line naming a field takes its row n, so the repeated lines of a block walk
        // through the rows without further bookkeeping.
        const int row = ++seen[name.toLower()];
        QString v;
        if (Tfieldrec* r = FindRec(name, row)) {
            v = r->Fieldtype.left(1).toLower() == u'n' ? g->RemoveCommas(r->value) : r->value;
        }
        BarCodeData.append(line.left(o) + v.trimmed() + line.mid(cl + 1).left(1000));
    }
    if (!BarCodeDataSaveFile.isEmpty()) {
        BarCodeFileCreated = PrintTags::WriteLines(BarCodeDataSaveFile + Fname, BarCodeData);
    }
}

// Draws MainRichEdit line by line and removes what it has drawn, so the text is empty afterwards
// and a second print needs it filled again. Positions are pixels at the printer's resolution.
void Tprintdocument::PrintToPrinter()
{
    QPrinter& printer = ProgramPrinter();
    QPainter p;
    if (!p.begin(&printer))
        throw EQvError(QStringLiteral("The printer could not start the print job"));
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    int y = 100;
    TRichText& t = *MainRichEdit;
    auto qfont = [&](const TCharFormat& f, bool italic) {
        QFont q(f.Name);
        q.setPointSize(std::max(1, f.Size));
        q.setBold(f.Style & TGeneralFunctions::TFont::fsBold);
        q.setItalic(italic && (f.Style & TGeneralFunctions::TFont::fsItalic));
        q.setUnderline(f.Style & TGeneralFunctions::TFont::fsUnderline);
        q.setStrikeOut(f.Style & TGeneralFunctions::TFont::fsStrikeOut);
        return q;
    };
    while (!t.IsEmpty()) {
        TRichLine line = t.Lines[0];
        if (line.Text.trimmed().isEmpty()) {
            t.Lines.removeFirst();
            QFont plain(QStringLiteral("Arial"));
            plain.setPointSize(10);
            // A blank line has no character to measure, so a fixed font gives its height. The page
            // end is checked at the next line that draws something.
            y += QFontMetrics(plain, &printer).boundingRect(u'g').height();
            continue;
        }
        if (line.Text.contains(QStringLiteral("b a r c o d e"), Qt::CaseInsensitive)) {
            TGeneralFunctions* g = gf();
            QImage img = ImgBc;
            if (!img.isNull()) {
                const QString bmp = g->StartPath + QStringLiteral("BarCode.Bmp");
                img.save(bmp, "BMP");
                // The picture that is drawn is the one read back from the file, and the file stays
                // in StartPath.
                img.load(bmp);
                const int w = int(std::lround(img.width() * 3.78));
                const int h = int(std::lround(img.height() * 3.78));
                // Checked before drawing, so the picture moves to a new page as a whole. An image
                // 100 pixels wide is drawn 378 wide.
                if (y + h > pageHeight) {
                    printer.newPage();
                    y = 100;
                }
                p.drawImage(QRect(400, y, w, h), img);
                // The position moves by the drawn height, so the next lines stay below it.
                y += h;
            }
            t.Lines.removeFirst();
            continue;
        }
        // The tallest font among the visible characters sets the height of the line, which must be
        // known before the first one is drawn.
        int lineHeight = 0;
        for (qsizetype i = 0; i < line.Text.size(); ++i) {
            if (line.Text[i] == u' ')
                continue;
            lineHeight = std::max(lineHeight, QFontMetrics(qfont(line.FormatAt(i, t.DefaultFormat), true), &printer).height());
        }
        if (y + lineHeight > pageHeight) {
            printer.newPage();
            y = 100;
        }
        int x = 200;
        // A control character of the text would be drawn as a box.
        const QString rest = BlankControlCharacters(line.Text);
        qsizetype i = 0;
        // Ends at the last visible character. Blanked control characters keep their places, so i
        // points to the same character in rest and in line's formats.
        while (!rest.mid(i).trimmed().isEmpty()) {
            const TCharFormat f = line.FormatAt(i, t.DefaultFormat);
            const QFont q = qfont(f, true);
            const QFontMetrics fm(q, &printer);
            p.setFont(q);
            p.setPen(TColorToQColor(f.Color));
            p.drawText(x, y + lineHeight - fm.height() + fm.ascent(), QString(rest[i]));
            // The step to the next character is measured with the upright font, so italics do not
            // change the spacing.
            x += QFontMetrics(qfont(f, false), &printer).horizontalAdvance(rest[i]);
            ++i;
        }
        t.Lines.removeFirst();
        y += lineHeight;
    }
    p.end();
}
