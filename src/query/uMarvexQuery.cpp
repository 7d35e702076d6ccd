/*
 * Sets up and tears down the report engine and routes its output. The constructor creates the
 * total lists and the evaluator, links them by raw pointers and callbacks, fills the table of
 * family writers and binds one family. Report code then calls the Call* members, which fire the
 * report events where a step has one and pass control to the bound family's writer. The run-mode
 * flags must be set before SetStringGrid is called, because the family is chosen there and not per
 * call.
 */
#include "uMarvexQuery.h"

#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uValueStock.h"
#include "uXDS.h"

// A null provider, or one without a database manager, is tolerated here, but gf() and the logging
// helpers that use it need the whole chain from provider to general functions.
TMarvexQuery::TMarvexQuery(TQvProvider* QvPro)
    : QvProvider(QvPro)
{
    dbm = QvPro ? QvPro->dbm : nullptr;
    Grandtotals = std::make_unique<TStringList>();
    TotalsList = std::make_unique<TStringList>();
    TotCols = std::make_unique<TStringList>();
    // The evaluator gets plain pointers to the lists and callbacks that capture this, so neither
    // list object may be replaced while the evaluator lives.
    parser = std::make_unique<TMarvexEVAL>(QvPro);
    // The evaluator reads the engine's totals and asks the engine for its result cells, to hide
    // a column, to switch a sub-total and for ledger lines. Cell lookup by key stays the caller's.
    parser->GrandTotals = Grandtotals.get();
    parser->TotalsList = TotalsList.get();
    parser->OnGetLedgerDetails = [this](const QString& Refno, double RefDt, const QString& ChequeNo, double ChqDt,
                                        const QString& BnkName, const QString& t1narr, double trans1id,
                                        const QString& Mname, QString& ResultStr) {
        GetLedgerDetails(Refno, RefDt, ChequeNo, ChqDt, BnkName, t1narr, trans1id, Mname, ResultStr);
    };
    parser->OnGetRCell = [this](const QString& ColName, int RowNo) { return GetRCell(ColName, RowNo); };
    parser->OnHidecolumn = [this](const QString& columnname) { HideColumn(columnname); };
    parser->onActivateTotal = [this](const QString& ordno, const QString& active) { ActivateTotal(ordno, active); };
    FillFamilies();
    // All ShowAs flags are still false here, so a null grid binds the XML family. A virtual call
    // inside a constructor runs this class's version, not a subclass override.
    SetStringGrid(nullptr);
    Data = LoadXMLData(QStringLiteral("<data/>"));
    // The list belongs to the general functions reached through the provider, so creating another
    // engine on the same provider empties it for both.
    if (QvPro && QvPro->dbm && QvPro->dbm->gf)
        QvPro->dbm->gf->selectTable.clear();
}

TMarvexQuery::~TMarvexQuery()
{
    // Datasets are closed and released before the selection tables are dropped, so none in these
    // two lists is still open on them. Null entries are skipped.
    for (auto& ds : QueryList)
        if (ds)
            ds->close();
    for (auto& ds : PQueryList)
        if (ds)
            ds->close();
    QueryList.clear();
    PQueryList.clear();
    // Both flags are overwritten before the drop, whatever the run left in them.
    DelSelTables = true;
    displayParamWin = true;
    try {
        DropTempSelTables();
    } catch (...) {
        // a destructor never raises; DropTempSelTables logs its own failures
    }
    // The evaluator is declared before the total lists, so automatic destruction would free the
    // lists first. Unlinking and resetting it here ends its life while everything it points to
    // still exists.
    if (parser) {
        parser->GrandTotals = nullptr;
        parser->TotalsList = nullptr;
        parser->OnGetLedgerDetails = nullptr;
        parser->OnGetRCell = nullptr;
        parser->OnHidecolumn = nullptr;
        parser->onActivateTotal = nullptr;
        parser->StringGrid = nullptr;
    }
    parser.reset();
}

TGeneralFunctions& TMarvexQuery::gf() const
{
    return *QvProvider->dbm->gf;
}

void TMarvexQuery::Trace(const QString& s) const
{
    TGeneralFunctions& g = gf();
    if (g.DoDebug && g.DoDebug->Msg)
        g.DoDebug->Msg(s);
}

bool TMarvexQuery::Tracing() const
{
    const TGeneralFunctions& g = gf();
    return g.DoDebug && g.DoDebug->Tracing();
}

void TMarvexQuery::LogLine(const QString& routine, const QString& message) const
{
    TGeneralFunctions& g = gf();
    const TGeneralFunctions& lg = dbm && dbm->gf ? *dbm->gf : g;
    if (g.DoDebug)
        g.DoDebug->Log(lg.Qvp_logstr + QStringLiteral("\\uMarvexQuery\\") + routine + QStringLiteral(" - ")
                       + message);
}

void TMarvexQuery::SetStringGrid(TStringGridData* Value)
{
    // Passing the bound grid again changes nothing, even if a ShowAs flag has changed since. Null
    // is never skipped, so it always binds anew.
    if (Value && Value == fStringGrid)
        return;
    fStringGrid = Value;
    TFamilyKind kind;
    // The flags outrank the grid, HTML first, then JSON, then web JSON. With ShowAsJson set and a
    // grid given, the grid is stored but the JSON family is bound.
    if (ShowAsHtml)
        kind = TFamilyKind::HTML;
    else if (ShowAsJson)
        kind = TFamilyKind::JSON;
    else if (ShowAsJsonForWeb)
        kind = TFamilyKind::JSONforWeb;
    else if (Value)
        kind = TFamilyKind::Grid;
    else
        kind = TFamilyKind::XML;
    FBoundFamily = kind;
    // The writers are called through wrappers, so a family filled in after binding (a later
    // layer, a test's recorder) is used as it stands when the call happens.
    // The report events every family's row, footer and grand-total writers announce are fired
    // here, once for all families.
    TFamily* f = &Families[int(kind)];
    // The column events fire for the whole row before its writer runs. Without a handler the loop
    // is skipped, which saves lowering each column name on every row.
    CallCopyNewValues = [this, f] {
        if (OnReportEvent)
            for (const auto& c : Cols)
                DoEvalExprSet(QStringLiteral("beforedisplaycol"), c->columnname.toLower());
        if (f->CopyNewValues)
            f->CopyNewValues();
    };
    CallDisplayHeader = [f](int n) {
        if (f->DisplayHeader)
            f->DisplayHeader(n);
    };
    CallPrintFirstHeading = [f] {
        if (f->PrintFirstHeading)
            f->PrintFirstHeading();
    };
    // The event fires even when the family has no grand-total writer.
    CallDisplayGrandTotal = [this, f] {
        DoEvalExprSet(QStringLiteral("beforeprintgt"), QString());
        if (f->DisplayGrandTotal)
            f->DisplayGrandTotal();
    };
    CallAddCol = [f] {
        if (f->AddCol)
            f->AddCol();
    };
    CallCreateColumns = [f] {
        if (f->CreateColumns)
            f->CreateColumns();
    };
    // Levels count from 0 but event names from 1, so n = 0 fires "beforeprintst 1".
    CallDisplayFooter = [this, f](int n) {
        DoEvalExprSet(QStringLiteral("beforeprintst ") + QString::number(n + 1), QString());
        if (f->DisplayFooter)
            f->DisplayFooter(n);
    };
    CallDispAdvLine = [f](const TXMLNode& n) {
        if (f->DispAdvLine)
            f->DispAdvLine(n);
    };
    if (kind == TFamilyKind::Grid) {
        parser->StringGrid = Value;
        // This copies the callback, so an EnterParams assigned later takes effect only at the next
        // grid binding.
        CallEnterParams = EnterParams;
    }
}

void TMarvexQuery::DoEvalExprSet(const QString& EventName, const QString& CompName)
{
    // Expression sets are loaded but not evaluated; the event points stay for a host.
    if (OnReportEvent)
        OnReportEvent(EventName, CompName);
}

// Slots are indexed by the enum's value, so a new TFamilyKind also needs a larger Families array
// and its own block here.
void TMarvexQuery::FillFamilies()
{
    TFamily& grid = Families[int(TFamilyKind::Grid)];
    // The lambdas call through this when a row is written, so subclass overrides of the virtual
    // grid steps are reached although the table is filled during construction.
    grid.CopyNewValues = [this] { CopyNewValuesToGrid(); };
    grid.PrintFirstHeading = [this] { PrintFirstHeading(); };
    grid.DisplayGrandTotal = [this] { DisplayGrandTotal(); };
    grid.AddCol = [this] { AddCol(); };
    grid.CreateColumns = [this] { CreateColumns(); };
    grid.DisplayHeader = [this](int n) { DisplayHeader(n); };
    grid.DisplayFooter = [this](int n) { DisplayFooter(n); };
    grid.DispAdvLine = [this](const TXMLNode& n) { DispAdvLine(n); };

    TFamily& x = Families[int(TFamilyKind::XML)];
    x.CopyNewValues = [this] { CopyNewValuesToXML(); };
    x.PrintFirstHeading = [this] { PrintFirstHeadingXML(); };
    x.DisplayGrandTotal = [this] { DisplayGrandTotalXML(); };
    x.AddCol = [this] { AddColXML(); };
    x.CreateColumns = [this] { CreateColumnsXML(); };
    x.DisplayHeader = [this](int n) { DisplayHeaderXML(n); };
    x.DisplayFooter = [this](int n) { DisplayFooterXML(n); };
    x.DispAdvLine = [this](const TXMLNode& n) { DispAdvLineXML(n); };

    TFamily& h = Families[int(TFamilyKind::HTML)];
    h.CopyNewValues = [this] { CopyNewValuesToHTML(); };
    h.PrintFirstHeading = [this] { PrintFirstHeadingHTML(); };
    h.DisplayGrandTotal = [this] { DisplayGrandTotalHTML(); };
    h.AddCol = [this] { AddColHTML(); };
    h.CreateColumns = [this] { CreateColumnsHTML(); };
    h.DisplayHeader = [this](int n) { DisplayHeaderHTML(n); };
    h.DisplayFooter = [this](int n) { DisplayFooterHTML(n); };
    h.DispAdvLine = [this](const TXMLNode& n) { DispAdvLineHTML(n); };

    // The JSON family writes its rows and grand total itself; headings, footers and advance
    // lines go to the XML document.
    TFamily& j = Families[int(TFamilyKind::JSON)];
    j.CopyNewValues = [this] { CopyNewValuesToJSON(); };
    j.PrintFirstHeading = [this] { PrintFirstHeadingXML(); };
    j.DisplayGrandTotal = [this] { DisplayGrandTotalJSON(); };
    j.AddCol = [this] { AddColJSON(); };
    j.CreateColumns = [this] { CreateColumnsJSON(); };
    j.DisplayHeader = [this](int n) { DisplayHeaderXML(n); };
    j.DisplayFooter = [this](int n) { DisplayFooterXML(n); };
    j.DispAdvLine = [this](const TXMLNode& n) { DispAdvLineXML(n); };

    TFamily& w = Families[int(TFamilyKind::JSONforWeb)];
    w.CopyNewValues = [this] { CopyNewValuesToJSONforWeb(); };
    w.PrintFirstHeading = [this] { PrintFirstHeadingJSONforWeb(); };
    w.DisplayGrandTotal = [this] { DisplayGrandTotalJSONforWeb(); };
    w.AddCol = [this] { AddColJSONforWeb(); };
    w.CreateColumns = [this] { CreateColumnsJSONforWeb(); };
    w.DisplayHeader = [this](int n) { DisplayHeaderJSONforWeb(n); };
    w.DisplayFooter = [this](int n) { DisplayFooterJSONforWeb(n); };
    w.DispAdvLine = [this](const TXMLNode& n) { DispAdvLineJSONforWeb(n); };
}
