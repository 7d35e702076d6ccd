// The row pipeline: walks the result rows of the report SQLs, computes every column of an output
// row, applies hidden rows and filters, keeps the totals and hands each accepted row to the bound
// family.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uValueStock.h"
#include "uXDS.h"

using namespace query;

namespace {

// A column without a datatype counts as text, so callers can take a letter from any column.
QChar Letter(const QString& datatype)
{
    return datatype.isEmpty() ? QChar(u'c') : datatype.at(0);
}

// The number a number column's fixed text is made from, taken from the stored value when the
// value's text reads back as that very number: a float whose text holds all its digits (the
// caller checks that its shortest digits number 15 or fewer: needShortest), an integer of at
// most 53 bits (its digits are exact in a double), a null (an empty text counts as 0). Other
// values (texts, dates, unsigned or wider integers) are read as text.
bool StoredNumber(const TField& f, const QVariant& v, double& x, bool& needShortest)
{
    needShortest = false;
    if (!v.isValid() || v.isNull()) {
        x = 0;
        return true;
    }
    const int id = v.metaType().id();
    // The value is read straight from the variant's storage, so the variant's type must be known
    // to match the cast. The field kind has to agree as well, because it decides how the value's
    // text is made.
    if (id == QMetaType::Double && f.Kind() == TValueKind::vkFloat) {
        x = *static_cast<const double*>(v.constData());
        needShortest = true;
        return true;
    }
    qint64 n = 0;
    if (id == QMetaType::Int && f.Kind() == TValueKind::vkInteger)
        n = *static_cast<const int*>(v.constData());
    else if (id == QMetaType::LongLong && f.Kind() == TValueKind::vkLargeInt)
        n = *static_cast<const qlonglong*>(v.constData());
    else
        return false;
    // 9007199254740992 is the last point up to which every integer has its own double. Larger ones
    // go back to the text path, where no digit is lost in a conversion.
    constexpr qint64 kExact = qint64(1) << 53;
    if (n > kExact || n < -kExact)
        return false;
    x = double(n);
    return true;
}

} // namespace

// Looks the field up by name once per column and remembers it under the column's index, counted
// from 0. The pointer is good only while the dataset keeps its fields and the column its name.
const TField* TMarvexQuery::ColumnField(TXDS* ds, int col)
{
    if (FColField.size() <= std::size_t(col))
        FColField.resize(std::size_t(col) + 1, nullptr);
    const TField*& f = FColField[std::size_t(col)];
    if (!f)
        f = ds->CDS->FieldByName(Cols[std::size_t(col)]->columnname);
    return f;
}

// A forward dataset hands out its current values by field index, whereas a buffered one is read
// through its current record. Callers get text in both cases, and a null field of a buffered
// record gives an empty one.
QString TMarvexQuery::CdsText(TXDS* ds, const QString& field) const
{
    const TField* f = ds->CDS->FieldByName(field);
    if (ds->Forward())
        return f->StoredText(ds->ForwardValue(f->Index()));
    return f->IsNull() ? QString() : f->AsString();
}

bool TMarvexQuery::CdsEof(TXDS* ds) const
{
    // A buffered dataset that is not open counts as ended, so the loops stop instead of reading
    // from it.
    if (ds->Forward())
        return ds->ForwardEof();
    return !ds->CDS->Active() || ds->CDS->Eof();
}

void TMarvexQuery::NextRecord(TXDS* ds)
{
    if (ds->Forward())
        ds->ForwardNext();
    else
        ds->CDS->Next();
}

// One entry is appended per column, in the order of Cols, so an index is valid in both. Number
// columns start at "0" because their text is later read as a number.
void TMarvexQuery::AddEmptyValues(QStringList& list) const
{
    for (const auto& c : Cols)
        list.append(c->datatype == QLatin1String("n") ? QStringLiteral("0") : QString());
}

// Clears the values in place and keeps the length. The loop ends at the shorter of list and
// columns, so a list that has not been filled yet does no harm.
void TMarvexQuery::ResetValues(QStringList& list, bool ZeroNumeric) const
{
    for (int i = 0; i < list.size() && i < int(Cols.size()); ++i)
        list[i] = ZeroNumeric && Cols[i]->datatype == QLatin1String("n") ? QStringLiteral("0") : QString();
}

void TMarvexQuery::CopyNewToOld()
{
    for (int i = 0; i < NewValues.size() && i < OldValues.size(); ++i)
        OldValues[i] = NewValues[i];
}

// ActiveRow advances even without a grid, since the other outputs count their rows by it. The
// DBRow variable is refreshed here so that expressions evaluated for the new row see the current
// record number.
void TMarvexQuery::AddRows(int n)
{
    if (!DirectView && fStringGrid)
        fStringGrid->SetRowCount(fStringGrid->RowCount() + n);
    ActiveRow += n;
    FDbRowVar = parser->RegisterVarAt(FDbRowVar, QStringLiteral("DBRow"), u'n', QString::number(DbRow));
}

// Brings the values, totals and row position to their starting state and must run before the first
// row is evaluated. The empty values are added from Cols, so the columns have to be loaded by
// then.
void TMarvexQuery::StartCopy()
{
    parser->valuestock->InitStock();
    NoAppend = parser->GetVarValue(QStringLiteral("noappend")).toUpper();
    CopyTablesAtLoad = parser->GetVarValue(QStringLiteral("CopyTableName")).toUpper();
    WkidFound = HasWkidColumn();
    PrepareCopyTables(CopyTablesAtLoad);
    Groupvalue.clear();
    // This is the index of the last sub-total, not a count: -1 stands for none, and loops over the
    // levels run up to and including it.
    Subtotalscnt = int(XTotals.size()) - 1;
    OldValues.clear();
    NewValues.clear();
    AddEmptyValues(OldValues);
    AddEmptyValues(NewValues);
    // With chkgrandtotal set, grand totals already worked out are kept, provided there is one for
    // each column. A list of another length would no longer line up and is built anew.
    if (!chkgrandtotal || Grandtotals->Count() != int(Cols.size())) {
        Grandtotals->Clear();
        for (const auto& c : Cols)
            Grandtotals->Add(c->datatype == QLatin1String("n") ? QStringLiteral("0") : QString());
    }
    InitTotalVars();
    filterreccount = 0;
    GroupQuery = !ChildText(XMaster, QStringLiteral("a7")).trimmed().isEmpty();
    InitTotalsList();
    TGeneralFunctions& g = gf();
    // A later page of a report paged in SQL takes up the sub-totals that EndCopy stored at the end
    // of a page, instead of starting at record 1.
    if (purpose.isEmpty() && pivot < 0 && g.pagination_pageno > 1 && g.IViewSQLPagination)
        LoadSubTotals();
    else
        DbRow = 1;
    Endoffile = false;
    // validquerystr holds one letter per query, T where the query has a record for the current
    // row. Without relation fields the first query alone supplies the rows, and a single T is
    // enough.
    if (!RelationFields.isEmpty() && !RelationFields.first().isEmpty())
        MatchRelationRows();
    else
        validquerystr = QStringLiteral("T");
    Endoffile = !validquerystr.contains(u'T');
    FDbRowVar = parser->RegisterVarAt(FDbRowVar, QStringLiteral("DBRow"), u'n', QString::number(DbRow));
    parser->RegisterVar(QStringLiteral("Op_StockQty"), u'n', QStringLiteral("0"));
    parser->RegisterVar(QStringLiteral("Op_StockValue"), u'n', QStringLiteral("0"));
}

// Runs the whole report in one go; a limit of -1 means no limit on the rows. With DirectPrint just
// the preparation is done and no row is read here.
void TMarvexQuery::CopyToGrid()
{
    if (QueryList.empty())
        return;
    StartCopy();
    if (DirectPrint)
        return;
    RowLoop(-1, true);
    EndCopy(true);
}

void TMarvexQuery::RowLoop(int limit, bool perfStop)
{
    // An HTML page and a service caller's grid need the whole result (a stop would leave the
    // page without its end and the grid without its grand total).
    const bool mayStop = perfStop && !ShowAsHtml && !ForQvService;
    // The grand totals opened here must be flushed on every way out, so an error in a row is
    // caught, the totals are written back and the error goes on to the caller.
    StartGrandTotals();
    try {
        Rows(limit, mayStop);
    } catch (...) {
        FlushGrandTotals();
        throw;
    }
    FlushGrandTotals();
}

// Takes one record per turn: evaluate it, close groups, open an output row, hand over the values,
// add to the totals, then move on. For group queries NextRow is not called here, as FillGroupData
// has the reading in hand.
void TMarvexQuery::Rows(int limit, bool mayStop)
{
    TGeneralFunctions& g = gf();
    int counter = 0;
    // The fast path skips the stop and limit tests below with its continue, so it may be used only
    // when neither can apply.
    const bool fast = limit < 0 && !mayStop && FastHtmlRows();
    while (!Endoffile) {
        if (fast && FastHtmlRow())
            continue;
        if (Tracing())
            Trace(QStringLiteral("Row ") + QString::number(DbRow));
        // filterreccount counts accepted rows, so a performance view stops after 100 rows shown,
        // however many were filtered out on the way.
        if (mayStop && g.PerfIview && pagesize == 0 && filterreccount >= 100)
            break;
        // Tested before the record is evaluated, so the record on which the loop stops is still
        // unread and the next call begins with it.
        if (limit >= 0 && counter >= limit)
            break;
        EvaluateRow();
        if (ValidRowFlag) {
            if (limit >= 0)
                ++counter;
            if (FirstFlag)
                CallPrintFirstHeading();
            // Sub-totals are checked before the new row is opened, so that closing lines stand
            // above it. A pivot report has done this inside FillPivotRow already.
            if (pivot < 0) {
                CheckSubTotals();
                if (!chkgrandtotal)
                    UpdateGrandTotal();
            }
            // Pivot records with the same keys share one output row, so a row is added only when
            // the keys change. The last test covers a first record whose keys happen to equal the
            // empty starting values: the row counter is then still on the last heading row.
            if (pivot < 0 || pivotchanged || ActiveRow == rfixedrow - 1)
                AddRows(1);
            VActiveRow = ActiveRow;
            if (!RunningTotals.isEmpty() && SubTotalPrinted)
                UpdateRunningTotals();
            CallCopyNewValues();
            if (pivot < 0)
                UpdateTotals();
            // This must stay behind the steps above. OldValues is the previous accepted row up to
            // here, and from here it is the base for the next running total and pivot key
            // comparison.
            CopyNewToOld();
            if (!GroupQuery)
                NextRow();
        } else if (!GroupQuery) {
            // A rejected row is passed without copying its values, so the next comparison still
            // refers to the last accepted row.
            NextRow();
        }
    }
}

// True when nothing follows the current page: page 3 of 50 rows out of 120 reaches 150 and is the
// last, while page 2 reaches just 100. Pivot reports, reports not paged in SQL and a page size
// below 1 count as one page. The product is made in 64 bits so it cannot overflow an int.
bool TMarvexQuery::OnLastPage() const
{
    const TGeneralFunctions& g = gf();
    return pivot >= 0 || !g.IViewSQLPagination
           || qint64(g.pagination_pageno) * g.pagination_pagesize >= g.pagination_totalrows || g.pagination_pagesize < 1;
}

// Finishes a stretch of rows. While records remain, it returns early and leaves sub-totals, grand
// total and headings to the call that reaches the end. The flag full tells a complete run from a
// continued one, which gets just the XML headings.
void TMarvexQuery::EndCopy(bool full)
{
    TGeneralFunctions& g = gf();
    if (full && (g.MobileWSFlag || ShowAsJsonForWeb))
        JsonRoot()->Add(QStringLiteral("row"), JsonRows());
    ResetValues(NewValues, true);
    if (!Endoffile)
        return;
    PrintLastSubTotals();
    if (ShowAsHtml)
        MoveHtmlBlock();
    // The grand total belongs under the last page, and not under a report that has no rows.
    if (OnLastPage() && ChildText(XMaster, QStringLiteral("a11")).toLower() == QLatin1String("true") && ActiveRow > 0) {
        AddRows(1);
        CallDisplayGrandTotal();
    }
    // The caller's remembered position for this level: "row,column".
    if (fStringGrid && !LevelList.isEmpty() && Level <= LevelList.size() - 1) {
        // The position is a convenience for the user, so text that cannot be read, or a failing
        // grid, is logged and the finished report stays.
        try {
            const QString pos = LevelList.at(Level);
            const int row = WholeNumber(g.GetNthString(pos, 1, u','));
            const int col = WholeNumber(g.GetNthString(pos, 2, u','));
            fStringGrid->Row = row;
            fStringGrid->Col = col;
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("CopyToGrid"), ErrorMessage(e));
        }
    }
    UpdatePageSkip();
    // A grid or an HTML page has its own headings; other outputs get them here as XML or JSON,
    // chosen from the mobile, smart view and web flags.
    if (!fStringGrid && !ShowAsHtml) {
        if (!full)
            SmartView ? SetHeadRowXMLSmartView() : SetHeadRowXML();
        else if (g.MobileWSFlag)
            SetHeadRowJSON();
        else if (!SmartView)
            SetHeadRowXML();
        else if (!ShowAsJsonForWeb)
            SetHeadRowXMLSmartView();
        else if (firsttime == QLatin1String("yes") && structxml.isEmpty())
            CreatePivotGroupHeadingJSONforWeb();
    }
    // Saved at the end of the page so that StartCopy can pick the sub-totals up when the next page
    // is asked for.
    if (purpose.isEmpty() && pivot < 0 && g.IViewSQLPagination) {
        StoreSubTotals();
        if (full && fStringGrid) {
            fStringGrid->Row = rfixedrow;
            fStringGrid->Col = FirstVisibleColNo;
        }
    }
    if (ShowAsHtml)
        FinishHtmlPage();
}

// Continues a report that stopped early, by up to 100 accepted rows per call. Once the end is
// reached it reads nothing more and puts the original page size back, where -1 means that none was
// saved.
void TMarvexQuery::CopyToGridCont()
{
    Trace(QStringLiteral("Copying result to grid in CopyToGridCont"));
    if (Endoffile) {
        if (org_pagesize != -1)
            gf().pagination_pagesize = org_pagesize;
        return;
    }
    QElapsedTimer t;
    t.start();
    RowLoop(100, false);
    EndCopy(false);
    Trace(QStringLiteral("Time elapsed = ") + QString::number(t.elapsed()));
}

// Delivers one accepted row per call and passes over rejected ones. The call after the last row
// finds nothing left and writes the closing sub-totals and grand total instead, so the caller has
// to go on once past the last row, and no further.
void TMarvexQuery::CopytoReport()
{
    // Set back on every call, so each row lands on the first line below the headings: with one
    // fixed row ActiveRow goes from 0 to 1.
    if (fStringGrid)
        ActiveRow = fStringGrid->FixedRows() - 1;
    while (!Endoffile) {
        EvaluateRow();
        if (!ValidRowFlag) {
            if (!GroupQuery)
                NextRow();
            continue;
        }
        if (FirstFlag)
            CallPrintFirstHeading();
        CheckSubTotals();
        AddRows(1);
        VActiveRow = ActiveRow;
        if (!RunningTotals.isEmpty() && SubTotalPrinted)
            UpdateRunningTotals();
        UpdateTotals();
        CopyNewToOld();
        if (!GroupQuery)
            NextRow();
        return;
    }
    ResetValues(NewValues, true);
    PrintLastSubTotals();
    if (ChildText(XMaster, QStringLiteral("a11")).toLower() == QLatin1String("true")) {
        AddRows(1);
        CallDisplayGrandTotal();
    }
}

// Fills NewValues from the current record and then decides whether the row is shown. Just one of
// the three tests applies: a list of hidden rows comes before the dynamic filter, and that before
// the prepared filter.
void TMarvexQuery::EvaluateRow()
{
    if (GroupQuery)
        FillGroupData();
    else if (pivot <= -1)
        FillColumnValues();
    else
        FillPivotRow();
    ValidRowFlag = true;
    // Rejected records are counted too, so the numbers in HiddenRows refer to positions in the
    // whole result.
    ++RecordNo;
    if (HiddenRows && HiddenRows->Count() > 0) {
        ValidRowFlag = HiddenRows->IndexOf(QString::number(RecordNo)) < 0;
    } else if (!DynamicFilterExprn.isEmpty()) {
        // Without MatchCase the column variables hold lower-case text, so the expression must be
        // lower-cased to compare with them.
        if (!MatchCase)
            DynamicFilterExprn = DynamicFilterExprn.toLower();
        parser->Evaluate(DynamicFilterExprn);
        ValidRowFlag = parser->Value.toLower() == QLatin1String("t");
    } else if (FilterExprn >= 0) {
        Trace(QStringLiteral("Evaluating filter expression"));
        parser->EvalPrepared(FilterExprn);
        // The prepared filter rejects on "F" alone, so an empty result keeps the row. The dynamic
        // filter above is stricter and needs a "t".
        ValidRowFlag = parser->Value.toUpper() != QLatin1String("F");
    }
    if (ValidRowFlag)
        ++filterreccount;
}

// Works through the columns from left to right, so an expression can use the columns before it
// with their values for this row.
void TMarvexQuery::FillColumnValues()
{
    DoEvalExprSet(QStringLiteral("beforeprintrow"), QString());
    const bool tracing = Tracing();
    if (tracing)
        Trace(QStringLiteral("Evaluating column values"));
    for (int i = 1; i <= int(Cols.size()); ++i) {
        ColData = Cols[i - 1].get();
        QString v = ColumnValue(i);
        NewValues[i - 1] = v;
        // ColumnValue has just given the variable this very value
        if (!MatchCase) {
            // Just the variable gets the lower-case text, for the filter to compare with;
            // NewValues keeps the text as it is to be shown.
            v = v.toLower();
            parser->SetVarValue(Cols[i - 1]->VIndex, Letter(Cols[i - 1]->datatype), v);
        }
        if (tracing)
            Trace(Cols[i - 1]->columnname + QStringLiteral(" = ") + v);
    }
}

// Both a missing expression, given as a negative handle, and one that fails to evaluate give an
// empty text.
QString TMarvexQuery::EvalExpression(int Handle)
{
    if (Handle < 0)
        return QString();
    if (!parser->EvalPrepared(Handle))
        return QString();
    return parser->Value;
}

// Computes one column, numbered from 1. The raw value comes from the query's field or from the
// expression, or stays empty for a column computed later. It is then put into its fixed number or
// date form, added to the running total, tested by the condition and stored in the column's
// variable.
QString TMarvexQuery::ColumnValue(int Index)
{
    TColData* c = Cols[Index - 1].get();
    ColData = c;
    if (OnReportEvent)
        DoEvalExprSet(QStringLiteral("beforeprintcol"), c->columnname.toLower());
    const bool tracing = Tracing();
    QString v;
    bool rewrite = false;
    // Set when v is the fixed form of a number that it reads back as exactly (TNumText).
    double exact = 0;
    bool isExact = false;
    if (c->exprid < 0 || !c->QuerySQLName.isEmpty()) {
        // The checks keep the field from being read when its query has no record for this row,
        // marked F, or does not exist. The value then stays empty.
        if (c->QIndex >= 1 && c->QIndex <= validquerystr.size() && validquerystr.at(c->QIndex - 1) != u'F'
            && c->QIndex <= int(QueryList.size())) {
            TXDS* ds = QueryList[c->QIndex - 1].get();
            const TField& f = *ColumnField(ds, Index - 1);
            QVariant held;
            // The pointer avoids copying the stored value. For a forward dataset held owns the
            // value, so it has to live as long as stored is in use.
            const QVariant* at = &f.StoredValue();
            if (ds->Forward()) {
                held = ds->ForwardValue(f.Index());
                at = &held;
            }
            const QVariant& stored = *at;
            double x = 0;
            bool needShortest = false, fromNumber = false;
            TFixedFacts facts;
            if (c->datatype.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0 && StoredNumber(f, stored, x, needShortest)) {
                // the fixed form the value's text would be given, made from the value at once
                v = FixedFormOf(x, c->decimals, facts);
                // The number can be used directly only if its text would read back the same. A
                // float with too many digits fails this and goes through its text below, which
                // rewrite then puts into fixed form.
                fromNumber = facts.Shortest || !needShortest;
                if (std::isfinite(x) && std::fabs(x) >= 1e15) {
                    // 16 integer digits or more: the digits in full, not the exponent form (nor
                    // the 15 digits of the value's own text)
                    v = NumberFixed(x, c->decimals);
                    fromNumber = true;
                    facts.Exact = false;
                }
            }
            if (fromNumber) {
                isExact = facts.Exact;
                // A negative zero is turned into a plain one, so the recorded number carries no
                // sign.
                exact = x == 0 ? 0.0 : x;
            } else {
                v = f.StoredText(stored);
                rewrite = true;
            }
        }
    } else if (c->ComputePost) {
        v.clear();
    } else {
        if (tracing)
            Trace(c->columnname + QStringLiteral(" - evaluating expression"));
        v = EvalExpression(c->exprid);
        rewrite = true;
    }
    // Text that cannot be read as a number is left as it is.
    if (rewrite && c->datatype.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0) {
        QString fixed;
        if (FixedText(v, c->decimals, fixed))
            v = fixed;
    }
    if (c->datatype == QLatin1String("d") && !v.trimmed().isEmpty()) {
        // The parse is a mere test, since a value that reads as a date keeps its text. Otherwise
        // the conversion for the connected database type is tried.
        TDateTime dt;
        if (!TryStrToDateTime(v, dt)) {
            LogLine(QStringLiteral("ColumnValue"), QStringLiteral("'") + v + QStringLiteral("' is not a valid date and time"));
            const QString type = QvProvider->dbm->Connection ? QvProvider->dbm->Connection->DbType : QString();
            try {
                v = gf().ToShortDateFormat(type, v);
            } catch (const std::exception& e) {
                // no date in any order: the text stays as the database gave it
                LogLine(QStringLiteral("ColumnValue"), ErrorMessage(e));
            }
        }
    }
    // Adds to the value of the last accepted row: 10 followed by 5 shows 15. Because the sum
    // starts from OldValues, computing the column twice for one record gives the same result, as
    // happens with pivot keys.
    if (c->RunningTotal) {
        try {
            const double a = v.trimmed().isEmpty() ? 0 : StrToFloat(v);
            const QString old = Index - 1 < OldValues.size() ? OldValues[Index - 1] : QString();
            const double b = old.trimmed().isEmpty() ? 0 : StrToFloat(old);
            v = NumberFixed(a + b, c->decimals);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("ColumnValue"), ErrorMessage(e));
        }
    }
    // A column with both a field and an expression uses the expression as a condition. The
    // variable is set first so that the condition can test the column's own value; "f" blanks it,
    // or makes a number 0.
    if (c->exprid >= 0 && !c->QuerySQLName.isEmpty()) {
        parser->SetVarValue(c->VIndex, Letter(c->datatype), v);
        if (EvalExpression(c->exprid).toLower() == QLatin1String("f"))
            v = c->datatype == QLatin1String("n") ? QStringLiteral("0") : QString();
    }
    parser->SetVarValue(c->VIndex, Letter(c->datatype), v);
    if (tracing)
        Trace(c->columnname + QStringLiteral(" = ") + v);
    // The number was taken before running total and condition were applied, so columns that have
    // either are excluded, as their text may no longer match it.
    if (isExact && !c->RunningTotal && c->exprid < 0) {
        // the totals and the writers take the number of this text without reading it again
        if (FRowNum.size() < std::size_t(Index))
            FRowNum.resize(std::size_t(Index));
        TNumText& r = FRowNum[std::size_t(Index - 1)];
        r.Text = v;
        r.Value = exact;
        r.Known = true;
        r.FixedDigits = c->decimals;
    }
    return v;
}

// Moves to the next record and returns true at the end. With related queries, those marked T have
// been used in this row and advance; the others wait with their record until its key comes up.
// Queries that have ended are set to F before matching, because MatchRelationRows does not touch
// them.
bool TMarvexQuery::NextRow()
{
    if (!RelationFields.isEmpty() && !RelationFields.first().isEmpty()) {
        for (int i = 0; i < int(QueryList.size()) && i < validquerystr.size(); ++i)
            if (validquerystr.at(i) == u'T')
                NextRecord(QueryList[i].get());
        for (int i = 0; i < int(QueryList.size()) && i < validquerystr.size(); ++i)
            if (CdsEof(QueryList[i].get()))
                validquerystr[i] = u'F';
        MatchRelationRows();
        Endoffile = !validquerystr.contains(u'T');
    } else {
        TXDS* ds = QueryList.front().get();
        if (ds->CDS->Active())
            NextRecord(ds);
        Endoffile = CdsEof(ds);
    }
    ++DbRow;
    FDbRowVar = parser->RegisterVarAt(FDbRowVar, QStringLiteral("DBRow"), u'n', QString::number(DbRow));
    return Endoffile;
}

// Finds the smallest relation key among the current records and marks the queries that have it, as
// in a merge. It therefore needs every query sorted upwards by its relation field. For the keys
// "b", "a", "a" the second query replaces the first as the smallest and the third equals it, which
// gives "FTT".
void TMarvexQuery::MatchRelationRows()
{
    const int n = int(QueryList.size());
    if (validquerystr.size() < n)
        validquerystr = validquerystr.leftJustified(n, u'F');
    // A query without a relation field of its own uses the first one. Unless AbsCheck is set, keys
    // are lower-cased, and the sort order of the queries has to agree with that.
    auto rel = [&](int i) {
        const QString f = i < RelationFields.size() ? RelationFields[i] : RelationFields.first();
        const QString v = CdsText(QueryList[i].get(), f.isEmpty() ? RelationFields.first() : f);
        return AbsCheck ? v : v.toLower();
    };
    // marker says that no key has been found yet. It stays true until the first query that still
    // has a record, whose key is then taken without comparing.
    bool marker = CdsEof(QueryList[0].get());
    QString key = marker ? QString() : rel(0);
    validquerystr[0] = marker ? u'F' : u'T';
    for (int i = 1; i < n; ++i) {
        if (CdsEof(QueryList[i].get()))
            continue;
        const QString v = rel(i);
        const int cmp = marker ? -1 : QString::compare(v, key, Qt::CaseSensitive);
        if (cmp < 0) {
            for (int j = 0; j < i; ++j)
                validquerystr[j] = u'F';
            key = v;
            validquerystr[i] = u'T';
        } else if (cmp > 0) {
            validquerystr[i] = u'F';
        } else {
            validquerystr[i] = u'T';
        }
        marker = false;
    }
}

// Marks the last column of every a8-th row below the headings with "[skip]". With a8 at 3 and one
// fixed row, the loop is at row 4 when the count reaches 3 and marks row 3. The mark needs a
// following row, so a full group at the very end, or right before the grand total, gets none.
void TMarvexQuery::UpdatePageSkip()
{
    if (!fStringGrid)
        return;
    const int last = fStringGrid->ColCount() - 1;
    const int fixed = fStringGrid->FixedRows();
    for (int i = fixed + 1; i <= fStringGrid->RowCount() - 1; ++i) {
        try {
            if (fStringGrid->Cells(last, i).contains(QLatin1String("[GT]")))
                break;
            const int r = i - fixed;
            const QString a8 = ChildText(XMaster, QStringLiteral("a8"));
            const int n = a8.isEmpty() ? 0 : StrToInt(a8);
            if (n > 0 && r % n == 0)
                fStringGrid->SetCells(last, i - 1, fStringGrid->Cells(last, i - 1) + QStringLiteral("[skip]"));
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("UpdatePageSkip"), ErrorMessage(e));
        }
    }
}

// ---- Pivot rows ----------------------------------------------------------------------------------

void TMarvexQuery::FillPivotRow()
{
    pivotchanged = false;
    // A record without a pivot value belongs to no column block. It is left out before anything is
    // changed, and pivotchanged stays false.
    const QString p = ColumnValue(pivot + 1);
    if (p.isEmpty())
        return;
    FillPivotKeys();
    if (FirstFlag)
        CallPrintFirstHeading();
    // The finished group has to be closed before this record's figures enter the totals below.
    if (pivotchanged)
        CheckSubTotals();
    AddPivotKeyTotals();
    NewValues[pivot] = p;
    // A new pivot value gets its own block of columns. Its start is noted before the columns are
    // added, when Cols.size() is still the next free index. With key, pivot, qty and amount as
    // columns, the first value starts at 4 and the second at 6.
    int k = pivotvals->indexOf(p);
    if (k < 0) {
        pivotvals->append(p);
        valcols->append(QString::number(Cols.size()));
        AddPivotColumns(p);
        k = int(pivotvals->size()) - 1;
    }
    // A new output row starts its data columns empty, while the keys and the pivot value already
    // belong to this record.
    if (pivotchanged)
        for (int i = pivot + 1; i < NewValues.size(); ++i)
            NewValues[i].clear();
    int g = (*valcols)[k].toInt();
    // Every data value goes to two places: column a sums it over all pivot values of the row, and
    // column g sums it for this pivot value alone. Text is not summed, so the latest one stays.
    for (int a = pivot + 1; a <= LastDataCol; ++a) {
        const QString t = ColumnValue(a + 1);
        TColData* ca = Cols[a].get();
        if (ca->datatype != QLatin1String("n")) {
            NewValues[a] = t;
        } else {
            const double cur = NewValues[a].isEmpty() ? 0 : StrToFloat(NewValues[a]);
            const double add = t.isEmpty() ? 0 : StrToFloat(t);
            NewValues[a] = FloatToStr(cur + add);
            AddPivotTotals(ca, a, t);
        }
        TColData* cg = Cols[g].get();
        if (cg->datatype != QLatin1String("n")) {
            NewValues[g] = t;
        } else {
            if (NewValues[g].isEmpty())
                NewValues[g] = QStringLiteral("0");
            const QString tt = t.isEmpty() ? QStringLiteral("0") : t;
            NewValues[g] = FloatToStr(StrToFloat(tt) + StrToFloat(NewValues[g]));
            AddPivotTotals(cg, g, t);
        }
        ++g;
    }
}

// A difference in a single key is enough to begin a new output row. The comparison is with the
// last accepted row.
void TMarvexQuery::FillPivotKeys()
{
    for (int i = 0; i < pivot; ++i) {
        NewValues[i] = ColumnValue(i + 1);
        if (NewValues[i] != OldValues[i])
            pivotchanged = true;
    }
}

void TMarvexQuery::AddPivotKeyTotals()
{
    for (int i = 0; i < pivot; ++i) {
        const QString v = ColumnValue(i + 1);
        // Records that share a row repeat its keys, so a numeric key is added once per output row
        // and not once per record.
        if (pivotchanged)
            AddPivotTotals(Cols[i].get(), i, v);
    }
}

// Copies each data column of the definition for a new pivot value. All lists that run parallel to
// Cols grow by one entry per copy; a list left out would put every later index out of step.
void TMarvexQuery::AddPivotColumns(const QString& p)
{
    for (int t = pivot + 1; t <= LastDataCol; ++t) {
        auto copy = std::make_unique<TColData>(*Cols[t]);
        const int n = int(Cols.size());
        const QString N = n < 10 ? QString::number(n) : QStringLiteral("0") + QString::number(n);
        copy->columnname = QStringLiteral("p_v_") + N + QStringLiteral("_") + Cols[t]->columnname;
        copy->columnno = n + 1;
        copy->pvcolno = t;
        copy->hidden = false;
        // The copy is filled by FillPivotRow and must not be read from a query itself.
        copy->QuerySQLName.clear();
        ColNames.append(copy->columnname.toLower());
        // With a single data column the pivot value is the column heading, and a caret splits it:
        // "East^Jan" becomes "Jan" under the group "East", with a new group number whenever the
        // group differs from the column before. With more data columns the whole value heads the
        // group and the columns keep their own headings.
        if (LastDataCol - pivot < 2) {
            const qsizetype caret = p.indexOf(u'^');
            if (caret < 0) {
                copy->groupno = 0;
                copy->ColumnHeading = p;
            } else {
                copy->groupheading = p.left(caret);
                copy->ColumnHeading = p.mid(caret + 1);
                const TColData* prev = Cols.back().get();
                copy->groupno = prev->groupheading != copy->groupheading ? prev->groupno + 1 : prev->groupno;
            }
        } else {
            copy->groupno = int(pivotvals->size());
            copy->groupheading = p;
        }
        RegisterColumnVars(copy->columnname, copy->datatype, &copy->VIndex);
        AlignmentList.append(Cols[t]->alignment);
        HiColData.append(QString());
        const QString empty = copy->datatype == QLatin1String("n") ? QStringLiteral("0") : QString();
        OldValues.append(empty);
        NewValues.append(empty);
        Grandtotals->Add(empty);
        for (auto& l : FLevelLists)
            l->Add(QStringLiteral("0"));
        ColTypes.append(copy->datatype.toUpper());
        Cols.push_back(std::move(copy));
        CallAddCol();
    }
}

// Adds one value to the grand total and to every sub-total level of a column. Columns that are not
// numeric or show no total are skipped, and so are empty values.
void TMarvexQuery::AddPivotTotals(TColData* c, int idx, const QString& t)
{
    if (c->datatype != QLatin1String("n") || !c->displaytotal || t.isEmpty())
        return;
    if (Grandtotals->Strings(idx).isEmpty())
        Grandtotals->SetStrings(idx, QStringLiteral("0"));
    QString tf;
    // The value is brought to the column's decimals before it is added, so the total agrees with
    // the figures shown: with two decimals, 1.234 twice adds up to 2.46 and not 2.47.
    if (!FixedText(t, c->decimals, tf))
        return;
    QString sum;
    FixedText(FloatToStr(StrToFloat(Grandtotals->Strings(idx)) + StrToFloat(tf)), c->decimals, sum);
    Grandtotals->SetStrings(idx, sum);
    if (!GroupQuery)
        parser->RegisterVar(QStringLiteral("Tot") + c->columnname, u'n', sum);
    // The sums are also published as variables, with the level counted from 1 in the name: for a
    // column "qty" the first level is "Tot1qty".
    for (int k = 0; k <= Subtotalscnt && k < int(FLevelLists.size()); ++k) {
        TStringList* l = FLevelLists[k].get();
        const QString cur = l->Strings(idx);
        const QString v = FloatToStr((cur.isEmpty() ? 0 : StrToFloat(cur)) + StrToFloat(tf));
        l->SetStrings(idx, v);
        parser->RegisterVar(QStringLiteral("Tot") + QString::number(k + 1) + c->columnname, u'n', v);
    }
}

// ---- Copy tables ---------------------------------------------------------------------------------

TXDS* TMarvexQuery::GetCopyTable(const QString& Name)
{
    // A table is created once per name and reused. CopyTables owns it through a pointer of its
    // own, so the address returned stays valid when the list grows.
    for (auto& ds : CopyTables)
        if (ds->Name() == Name)
            return ds.get();
    CopyTables.push_back(std::make_unique<TXDS>(Name, QvProvider->dbm->Connection, &gf()));
    return CopyTables.back().get();
}

// Builds the select statement for each table in the comma list and stores it without opening the
// table. An empty entry ends the list, and CopyTable is left on the last table prepared.
void TMarvexQuery::PrepareCopyTables(const QString& Names)
{
    for (const QString& raw : Names.split(u',')) {
        const QString T = raw.trimmed();
        if (T.isEmpty())
            break;
        // the name goes into statement text, so it must be a plain table name
        QvProviderInternal::CheckSqlIdentifier(T, QStringLiteral("copy table"));
        const QString ids = parser->GetVarValue(T + QStringLiteral("_ID"));
        CopyTable = GetCopyTable(T);
        CopyTable->SetBuffered(true);
        if (!CopyTable->CDS->CommandText().isEmpty())
            return;
        CopyRecordIds.append(ids);
        QString sql = QStringLiteral("SELECT * FROM ") + T.toUpper();
        // The variable named after the table plus "_ID" lists the key columns. Without it the ID
        // column is compared with 0; with "item,site" the condition becomes ITEM = :v1 AND SITE =
        // :v2, whose values are not set here.
        if (ids.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + T + QStringLiteral("ID = 0");
        } else {
            sql += QStringLiteral(" WHERE ");
            int k = 0;
            for (const QString& rc : ids.split(u',')) {
                const QString C = rc.trimmed();
                if (C.isEmpty())
                    break;
                ++k;
                // A key column must exist in the report and be a plain identifier, as its name is
                // written into the statement while its value is left to a parameter.
                if (GetColNo(C) == -1 || !QvProviderInternal::IsSqlIdentifier(C))
                    throw EDatabaseError(C + QStringLiteral(" defined in CopyRecordId is improper"));
                if (k > 1)
                    sql += QStringLiteral(" AND ");
                sql += C.toUpper() + QStringLiteral(" = :v") + QString::number(k);
            }
        }
        CopyTable->CDS->SetCommandText(sql);
    }
}
