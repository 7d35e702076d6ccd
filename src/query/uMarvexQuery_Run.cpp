// The run: ExecuteQuery, the report initialisation, ShowReport, ShowMore, hidden columns.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

using namespace query;

namespace {

bool IsXmlDbType(const TDBManager* dbm)
{
    if (!dbm || !dbm->Connection)
        return false;
    const TDbKind k = dbm->Connection->Kind();
    return k == TDbKind::MsSql || k == TDbKind::Oracle;
}

} // namespace

bool TMarvexQuery::ExecuteQuery()
{
    TGeneralFunctions& g = gf();
    FStart.start();
    Cancelled = false;
    headrows.clear();
    if (HiddenRows)
        HiddenRows->Clear();
    RecordNo = 0;
    org_pagesize = g.pagination_pagesize;
    // The page size of this run. The paging flag is set by the report initialisation, so the
    // rule is applied again once that has run: otherwise a session's first iview would fetch
    // every row and only later ones would be paged.
    auto applyPageSize = [&] {
        if (pagesize != -1 && g.IViewSQLPagination)
            g.pagination_pagesize = pagesize;
        else if (pivot >= 0 && !g.IsService && !g.MobileWSFlag)
            g.pagination_pagesize = 0;
    };
    applyPageSize();
    auto prepare = [&] {
        FillColNames();
        SetHlinkColumns();
        SetPivotProps();
        InitReport();
        applyPageSize();
        PrepareSQLs();
        InitParamValues();
    };
    if (g.IsService) {
        prepare();
        if (!ParamsGiven)
            ProcessParams();
    } else {
        const QString pg = parser->GetVarValue(QStringLiteral("qvp_sqlpagination")).trimmed();
        if (pg == QLatin1String("false") || pg == QLatin1String("f"))
            g.pagination_pagesize = 0;
        if (!ParamsGiven || FromLoadIview) {
            prepare();
            if (pg == QLatin1String("false") || pg == QLatin1String("f"))
                g.pagination_pagesize = 0;
            if (!FromLoadIview)
                ProcessParams();
        }
        GetMultiSelectParamTableForDrillDownIviews();
    }
    if (!build)
        ProcessDisplayColumns();
    AssignParamValues();
    ApplyPrimarySQL();
    if (Cancelled) {
        Cancelled = false;
        g.pagination_pagesize = org_pagesize;
        g.pagination_totalrows = 0;
        return false;
    }
    DoEvalExprSet(QStringLiteral("beforestartreport"), QString());
    for (const char* v : {"DBRow", "Op_StockQty", "Op_StockValue", "Rec_StockQty", "Rec_StockValue", "Iss_StockQty",
                          "Iss_StockValue"})
        parser->RegisterVar(QString::fromLatin1(v), u'n', QStringLiteral("0"));
    if (OnRefreshHeading && !build)
        OnRefreshHeading();
    CallCreateColumns();
    if (!build) {
        if (g.IsService && bPerfData && purpose != QLatin1String("list") && IsXmlDbType(QvProvider->dbm))
            ShowReportAsXML();
        else
            ShowReport();
    }
    Trace(QStringLiteral("Total Time elapsed = ") + QString::number(FStart.elapsed()));
    return true;
}

void TMarvexQuery::InitReport()
{
    TGeneralFunctions& g = gf();
    Trace(QStringLiteral("Initializing Report"));
    OldValues.clear();
    NewValues.clear();
    Grandtotals->Clear();
    if (!DirectView)
        ClearStringGrid();
    if (fStringGrid)
        ActiveRow = fStringGrid->FixedRows() - 1;
    FontColNo = NextQueryColNo = PageSkipColNo = TransidColNo = -1;
    TotalPrinted = false;
    FirstFlag = true;
    RunningGrpValue.clear();
    if (pivot < 0 && !g.IsService)
        g.IViewSQLPagination = true;
    const QString a32 = ChildText(XMaster, QStringLiteral("a32"));
    Factor = a32.isEmpty() ? 0 : WholeNumber(a32);
    if (Factor == 0)
        Factor = 1;
    parser->RegisterVar(QStringLiteral("factor"), u'n', QString::number(Factor));
    for (auto& l : FLevelLists)
        l->Clear();
    RunningTotals.clear();
    for (auto& ds : QueryList)
        ds->close();
    QueryList.clear();
    FColField.clear();
    AlignmentList.clear();
    FontColNo = GetColNo(QStringLiteral("FontColumn"));
    NextQueryColNo = GetColNo(QStringLiteral("NextQuery"));
    PageSkipColNo = GetColNo(QStringLiteral("PageSkip"));
    TransidColNo = GetColNo(QStringLiteral("Transid"));
    TotPivotRows = 0;
    // Also with DirectView, where the grid is not cleared: the headings keep the session's colour.
    TColor fixed = 0;
    if (fStringGrid && !g.IsService && IdentToColor(g.GridHead.trimmed(), fixed))
        fStringGrid->FixedColor = fixed;
    QvpSNo = 0;
}

void TMarvexQuery::InitReportForMore()
{
    TGeneralFunctions& g = gf();
    Trace(QStringLiteral("Initializing Report to show more records"));
    OldValues.clear();
    NewValues.clear();
    Grandtotals->Clear();
    for (auto& l : FLevelLists)
        l->Clear();
    RunningTotals.clear();
    for (auto& ds : QueryList)
        ds->close();
    QueryList.clear();
    FColField.clear();
    if (pagesize != -1 && g.IViewSQLPagination)
        g.pagination_pagesize = pagesize;
}

void TMarvexQuery::ShowReport()
{
    const QString proceed = parser->GetVarValue(QStringLiteral("ProceedStatus"));
    if (!proceed.isEmpty() && proceed.toLower() != QLatin1String("t"))
        throw EQvError(proceed);
    Errorstr.clear();
    try {
        RunSQLs();
    } catch (const std::exception& e) {
        Errorstr = ErrorMessage(e);
        if (Errorstr.isEmpty())
            Errorstr = QStringLiteral("Unknown failure");
    }
    if (!Errorstr.isEmpty()) {
        Trace(QStringLiteral("Exception on Show Iview :") + Errorstr);
        TGeneralFunctions& g = gf();
        const QString prefix = dbm && dbm->gf ? dbm->gf->Qvp_logstr : g.Qvp_logstr;
        if (g.DoDebug)
            g.DoDebug->Log(prefix + QStringLiteral("\\uMarvexQuery\\ShowReport :") + Errorstr);
        throw EQvError(Errorstr);
    }
    DoEvalExprSet(QStringLiteral("beforeprintreport"), QString());
    if (fStringGrid)
        ClearStringGrid();
    Trace(QStringLiteral("Copying result to grid"));
    QElapsedTimer t;
    t.start();
    TotPivotRows = 0;
    CopyToGrid();
    Trace(QStringLiteral("Time elapsed = ") + QString::number(t.elapsed()));
}

void TMarvexQuery::ShowMore()
{
    InitReportForMore();
    PrepareSQLs();
    InitParamValues();
    ProcessParams();
    AssignParamValues();
    RunSQLs();
    CopyToGrid();
    if (fStringGrid) {
        fStringGrid->Row = ActiveRow;
        fStringGrid->Col = FirstVisibleColNo;
    }
}

void TMarvexQuery::ProcessDisplayColumns()
{
    Trace(QStringLiteral("ProcessDisplayColumns starts..."));
    const QString v = parser->GetVarValue(QStringLiteral("qvhiddencolumn"));
    if (!v.isEmpty()) {
        Trace(QStringLiteral("qvhiddencolumn : ") + v);
        const QStringList names = v.split(u',');
        for (auto& c : Cols)
            for (const QString& n : names)
                if (c->columnname.compare(n, Qt::CaseInsensitive) == 0)
                    c->hidden = true;
    }
    Trace(QStringLiteral("ProcessDisplayColumns ends."));
}

void TMarvexQuery::ClearStringGrid()
{
    if (!fStringGrid)
        return;
    for (int r = rfixedrow; r < fStringGrid->RowCount(); ++r)
        for (int c = 0; c < fStringGrid->ColCount(); ++c)
            fStringGrid->SetCells(c, r, QString());
    if (DirectPrint)
        fStringGrid->SetRowCount(fStringGrid->FixedRows() + 1);
    TColor fixed = 0;
    const QString name = gf().IsService ? ChildText(XMaster, QStringLiteral("a46")) : gf().GridHead;
    if (!name.trimmed().isEmpty() && IdentToColor(name.trimmed(), fixed))
        fStringGrid->FixedColor = fixed;
    colchar = QStringLiteral("o");
}
