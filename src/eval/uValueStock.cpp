// Stock valuation over STOCKVALUE: weighted average and first in, first out, the closing stock
// with its receipt, issue and opening totals, the age of the stock, and the availability check.

#include "uValueStock.h"

#include "uDbKind.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UParse.h"
#include "UParseDatasets.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uDbDrivers.h"
#include "uXDS.h"

#include <cmath>

namespace {

// Refusals are this text with a date appended, while a passed check is "T". CheckStock tells the
// two apart by comparing with "T" alone, so the wording can change but must never become "T".
const QString kNotEnough = QStringLiteral("Not enough stock on ");

// A null reads as 0 (AsFloat's own rule).
double Num(const TField* f)
{
    // A column the result does not have comes as a null pointer and reads as 0 too. The aggregate
    // query of WLoad relies on this: it goes through the same field binding as the movement rows
    // but has few of their columns.
    return f ? f->AsFloat() : 0.0;
}

QString NumText(double v)
{
    return FloatToStr(v);
}

QString DateText(TDateTime d)
{
    return DateTimeToStr(d);
}

// Numbers travel as text with type letter "n", dates with "d". Binding is by name because the
// statements differ in which filters they contain, so a position would shift from one to the next.
void SetN(TXDS& q, const char* name, double v)
{
    qveval::AssignParamByName(q, QString::fromLatin1(name), NumText(v), QStringLiteral("n"));
}

void SetD(TXDS& q, const char* name, TDateTime v)
{
    qveval::AssignParamByName(q, QString::fromLatin1(name), DateText(v), QStringLiteral("d"));
}

} // namespace

// One movement row as the loops read it.
struct TValueStock::TMove {
    double Id = 0, Item = 0, Qty = 0, Value = 0, Source = 0;
    TDateTime Date = 0;
    // A row that is neither p nor m counts as an issue in the weighted walks, which ask IsP, and
    // as a receipt in the first in, first out walks, which ask IsM.
    QString PM; // plusorminus as stored
    bool IsP() const { return LowerCase(PM) == QLatin1String("p"); }
    bool IsM() const { return LowerCase(PM) == QLatin1String("m"); }
};

// The columns of an open movement dataset, looked up once per opening: a report's walk reads
// one row per call and must not search the column list each time.
struct TValueStock::TMoveFields {
    // The dataset the pointers below were taken from. MoveAt compares it with the dataset it is
    // asked to read and takes no row when they differ.
    TClientDataSet* Cds = nullptr;
    TField *Id = nullptr, *Item = nullptr, *Date = nullptr, *PM = nullptr, *Qty = nullptr, *Value = nullptr,
           *Source = nullptr;
    // Has to run after each open and before the first MoveAt, since the field pointers belong to
    // one opening of the dataset. Columns not found stay null and read as 0 or as an empty text.
    void Bind(TClientDataSet& cds)
    {
        Cds = &cds;
        Id = cds.FindField(QStringLiteral("stockvalueid"));
        Item = cds.FindField(QStringLiteral("itemid"));
        Date = cds.FindField(QStringLiteral("docdate"));
        PM = cds.FindField(QStringLiteral("plusorminus"));
        Qty = cds.FindField(QStringLiteral("qty"));
        Value = cds.FindField(QStringLiteral("stockvalue"));
        Source = cds.FindField(QStringLiteral("sourceid"));
    }
};

TValueStock::TValueStock() : FMoves(std::make_unique<TMoveFields>()), FPlus(std::make_unique<TMoveFields>()) {}

// The destructor belongs in this file: TMoveFields is complete only here, and freeing FMoves and
// FPlus needs the complete type.
TValueStock::~TValueStock()
{
    SRange.Clear();
    ERange.Clear();
    RValue.Clear();
    // The datasets close as they are freed.
}

void TValueStock::SetQueryMode(bool Value)
{
    fQueryMode = Value;
    // The two modes load different rows, with and without a date limit. Forgetting the last item
    // makes the next GetStockValue load again instead of going on from a cursor opened in the
    // other mode.
    OldItemId = 0;
    ParentDocId = 0;
}

// ---- Datasets ---------------------------------------------------------------------------------

TXDS& TValueStock::NeedWork()
{
    if (!dbm)
        throw EQvError(QStringLiteral("The stock valuation has no database session"));
    // One dataset serves the probe, the balance and the walk over later movements in turn. Each
    // user therefore closes it before setting its own statement, and must be done with its rows
    // and fields before calling another.
    if (!work) {
        work.reset(dbm->GetXDS(nullptr));
        work->SetBuffered(true);
        work->SetCDSName(QStringLiteral("nolds_ValueStock_Work"));
    }
    return *work;
}

TXDS& TValueStock::NeedStockValue()
{
    if (!dbm)
        throw EQvError(QStringLiteral("The stock valuation has no database session"));
    if (!StockValue) {
        StockValue = std::make_unique<TXDS>(QStringLiteral("StockValue") + NumText(dbm->gf->Gen_id(QString(), 1)),
                                            dbm->Connection, dbm->gf);
        StockValue->SetBuffered(true);
        StockValue->SetCDSName(QStringLiteral("nolds_ValueStock_StockValue"));
    }
    return *StockValue;
}

TXDS& TValueStock::NeedStockPlus()
{
    // No session check is needed here: FLoad gets to this point after Probe and NeedStockValue,
    // which throw without a session.
    if (!stockplus) {
        stockplus = std::make_unique<TXDS>(QStringLiteral("Stockplus"), dbm->Connection, dbm->gf);
        stockplus->SetBuffered(true);
        stockplus->SetCDSName(QStringLiteral("nolds_ValueStock_Stockplus"));
    }
    return *stockplus;
}

// Whether the table has a cancel column: cancelled movements are then left out everywhere.
void TValueStock::Probe()
{
    TXDS& w = NeedWork();
    w.close();
    // Just the column list matters here, so the condition is meant to bring few rows or none. Both
    // load methods and CheckStock probe first, because the statements they build append CancelStr.
    w.CDS->SetCommandText(QStringLiteral("Select * from stockvalue where stockvalueid = 0"));
    w.open();
    // A movement without a cancel value is not cancelled: the comparison alone would drop it.
    CancelStr = w.CDS->FindField(QStringLiteral("cancel")) ? QStringLiteral(" and (CANCEL is null or CANCEL <> 'T') ") : QString();
    // The movement queries select the same columns: when every one reads the same as text
    // (MariaDB and MySQL), their values go as literals, one round trip instead of a prepare and an
    // execute, and the rows are read from the server's text.
    FPlainMoves = w.AllColumnsFromText();
    w.close();
}

void TValueStock::PlainMoves(TXDS& q) const
{
    // The flag stays on the dataset until it is set again, so every load that shares the dataset
    // has to set it one way or the other.
    if (q.Dbx)
        q.Dbx->PlainLiterals = FPlainMoves;
}

QString TValueStock::AggregateRateSql()
{
    // An item without receipts has rate 0: every divisor goes through nullif and the rate through
    // coalesce, so no server divides by zero (PostgreSQL would raise, MariaDB give null).
    return QStringLiteral(
        "select coalesce(case when sum(stock_qty)>0 and sum(stock_value)/nullif(sum(stock_qty),0)>0  then "
        "sum(stock_value)/nullif(sum(stock_qty),0) else sum(case when lower(plusorminus)='p'  then stock_value else "
        "0 end)/nullif(sum(case when lower(plusorminus)='p'  then stock_qty else 0 end),0) end, 0) as rate, "
        "sum(stock_value) as stockvalue , sum(stock_qty) as stockqty from stockvalue ");
}

void TValueStock::BindFilters(TXDS& q, const TFilter& f, TDateTime date)
{
    // All six values are offered whatever the statement contains: a filter of 0 has left its
    // condition out, and in query mode there is no :d.
    SetN(q, "i", f.Item);
    SetD(q, "d", date);
    SetN(q, "l", f.Loc);
    SetN(q, "c", f.Comp);
    SetN(q, "br", f.Branch);
    SetN(q, "bt", f.Batch);
}

void TValueStock::WLoad(const TFilter& f, TDateTime date)
{
    // Depending on getcostrate_w_rebuild the result is either the movement rows for the running
    // calculation or one row of aggregates that FirstNumber reads. Callers must test the same flag
    // before they walk the rows.
    Probe();
    TXDS& q = NeedStockValue();
    q.close();
    QString sql;
    if (getcostrate_w_rebuild) {
        sql = fQueryMode ? QStringLiteral("Select * from stockvalue where itemid = :i ")
                         : QStringLiteral("Select * from stockvalue where itemid = :i and DOCDATE <= :d ");
    } else {
        // A query of the application's own replaces the aggregate. The where clause is appended to
        // it, so it has to end before its where, and it has to name its columns rate and stockqty,
        // since those are read from the result by name.
        const QString custom = Trim(w_costquery);
        sql = custom.isEmpty() ? AggregateRateSql() : custom;
        sql += fQueryMode ? QStringLiteral(" where itemid = :i ") : QStringLiteral(" where itemid = :i and DOCDATE <= :d ");
    }
    // A filter of 0 or less means no restriction, so location 0 takes the movements of all
    // locations together.
    if (f.Loc > 0)
        sql += QStringLiteral(" and Locid=:l ");
    if (f.Comp > 0)
        sql += QStringLiteral(" and Compid=:c ");
    if (f.Branch > 0)
        sql += QStringLiteral(" and Branchid=:br");
    if (f.Batch > 0)
        sql += QStringLiteral(" and batchid=:bt");
    sql += CancelStr;
    // The running rate depends on the sequence: an issue is priced by the receipts before it. The
    // aggregate has no use for an order.
    if (getcostrate_w_rebuild)
        sql += QStringLiteral(" order by DOCDATE, DOCTIME");
    q.CDS->SetCommandText(sql);
    BindFilters(q, f, date);
    // Probe judged the table's own columns, which is what the movement query selects. The
    // aggregate computes other columns, and the flag may still be set from an earlier movement
    // load on this dataset, so it is cleared.
    if (getcostrate_w_rebuild)
        PlainMoves(q);
    else if (q.Dbx)
        q.Dbx->PlainLiterals = false;
    q.open();
    FMoves->Bind(*q.CDS);
    q.CDS->First();
}

void TValueStock::FLoad(const TFilter& f, TDateTime date)
{
    // Opens two datasets over the same filters: all movements, and the receipts alone. The walk
    // runs over the first, while the cursor of the second stands on the receipt that issues are
    // being taken from.
    Probe();
    QString moves, plus;
    const QString lower = dbm->gf->SQLLower;
    if (fQueryMode) {
        moves = QStringLiteral("Select * from STOCKVALUE where itemid= :i ");
        plus = QStringLiteral("Select * from STOCKVALUE where itemid= :i and ") + lower
               + QStringLiteral("(plusorminus) = 'p' ");
    } else {
        // Outside query mode the location is part of the base condition, so location 0 here
        // selects the rows whose locid is 0. In WLoad location 0 drops the condition.
        moves = QStringLiteral("Select * from STOCKVALUE where ITEMID = :i and DOCDATE <= :d and LOCID=:l");
        plus = QStringLiteral("Select * from STOCKVALUE where itemid= :i and docdate <= :d and ") + lower
               + QStringLiteral("(plusorminus) = 'p' and locid=:l");
    }
    QString tail;
    if (f.Loc > 0)
        tail += QStringLiteral(" and Locid=:l ");
    if (f.Comp > 0)
        tail += QStringLiteral(" and Compid=:c ");
    if (f.Branch > 0)
        tail += QStringLiteral(" and Branchid=:br ");
    if (f.Batch > 0)
        tail += QStringLiteral(" and batchid=:bt ");
    // Both statements get the same tail. The layers must come up in the order in which the walk
    // meets the receipts, or the first receipt of the walk would not be the one under the receipts
    // cursor.
    tail += CancelStr + QStringLiteral(" order by DOCDATE, DOCTIME");

    TXDS& m = NeedStockValue();
    m.close();
    m.CDS->SetCommandText(moves + tail);
    BindFilters(m, f, date);
    PlainMoves(m);
    m.open();
    FMoves->Bind(*m.CDS);
    m.CDS->First();

    TXDS& p = NeedStockPlus();
    p.close();
    p.CDS->SetCommandText(plus + tail);
    BindFilters(p, f, date);
    PlainMoves(p);
    p.open();
    FPlus->Bind(*p.CDS);
    p.CDS->First();
}

void TValueStock::ReadMove(TMoveFields& fields, TMove& m, bool whole) const
{
    // Every member is assigned, so one TMove can be used for row after row without carrying
    // anything over.
    m.Id = Num(fields.Id);
    m.Item = Num(fields.Item);
    m.Qty = Num(fields.Qty);
    m.Value = Num(fields.Value);
    m.Source = whole ? Num(fields.Source) : 0;
    // A null date reads as 0 and a null text as "" (the field's own rules).
    m.Date = whole && fields.Date ? fields.Date->AsDateTime() : 0;
    m.PM = fields.PM ? fields.PM->AsString() : QString();
}

// The row under the cursor when it is a movement of the item dated on or before upTo.
bool TValueStock::MoveAt(TXDS& q, TMoveFields& fields, double item, TDateTime upTo, TMove& m)
{
    if (!MoveAt(q, fields, item, m))
        return false;
    m.Source = Num(fields.Source);
    m.Date = fields.Date ? fields.Date->AsDateTime() : 0;
    // In query mode the statement has no date limit and this test is what ends the opening walk.
    // The rows are in date order, so the first one past upTo ends it, and the cursor stays on that
    // row for the step that follows.
    return m.Date <= upTo;
}

// The row under the cursor when it is a movement of the item, whatever its date: the date and
// the source are not read (m.Date and m.Source are 0), since none of the steps that take one row
// looks at them, and a report's walk takes every row this way.
bool TValueStock::MoveAt(TXDS& q, TMoveFields& fields, double item, TMove& m)
{
    TClientDataSet* cds = q.CDS.get();
    // The cases without a row: no dataset, fields bound to another dataset, a closed one, or the
    // cursor past the last row. The loops need no checks of their own.
    if (!cds || fields.Cds != cds || !cds->Active() || cds->Eof())
        return false;
    ReadMove(fields, m, false);
    // Compared even though the query selects by item, because the open dataset may still be that
    // of an earlier call for another item.
    return m.Item == item;
}

double TValueStock::FirstNumber(TXDS& q, const QString& column)
{
    // No row, a missing column and a null all give 0, so an item without movements gets rate 0 or
    // stock 0 instead of an error.
    TClientDataSet& cds = *q.CDS;
    cds.First();
    if (cds.Eof())
        return 0;
    return Num(cds.FindField(column));
}

// ---- Running totals ---------------------------------------------------------------------------

void TValueStock::ZeroTotals()
{
    // FIFOStartId and ReadValues are left alone: they belong to the first in, first out walks,
    // which reset them on their own.
    TotalQty = TotalValue = IssueRate = 0;
    Rec_StockQty = Rec_StockValue = Iss_StockQty = Iss_StockValue = Op_StockQty = Op_StockValue = 0;
}

void TValueStock::WReceipt(const TMove& m, bool signedRate)
{
    // Example: 10 in stock for 100 and a receipt of 5 for 80 make 15 for 180, rate 12. If the
    // quantity comes to exactly 0 the last rate is kept, which avoids the division and leaves a
    // price for the next issue.
    TotalQty += m.Qty;
    TotalValue += m.Value;
    // The two forms differ once more has been issued than received. At -5 for -50, a receipt of 3
    // for 60 makes -2 for 10: the signed rate is -5, the other one 5.
    if (TotalQty != 0)
        IssueRate = signedRate ? TotalValue / TotalQty : std::fabs(TotalValue) / std::fabs(TotalQty);
}

void TValueStock::WIssue(double q)
{
    // An issue leaves the rate as it is: 6 out of 15 for 180 at rate 12 leave 9 for 108. The
    // quantity may go below 0, and later receipts then build on the negative totals.
    TotalQty -= q;
    TotalValue -= q * IssueRate;
}

void TValueStock::OpenLayer(const TMove& m)
{
    // A FIFOStartId other than 0 means that a layer has been opened. From here on TotalQty,
    // TotalValue and IssueRate describe what is left of the layer in use, not the whole stock.
    FIFOStartId = m.Id;
    TotalQty += m.Qty;
    TotalValue += m.Value;
    if (TotalQty != 0)
        IssueRate = std::fabs(TotalValue) / std::fabs(TotalQty);
}

// The rest of an issue taken from the receipts after the open layer.
void TValueStock::NextLayers(double item, double q, TDateTime date, bool withOpening)
{
    // Before the first receipt there is nothing to take from. Returning before the cursor moves
    // keeps it on the first receipt, which OpenLayer will open later.
    if (FIFOStartId == 0)
        return;
    TXDS& p = *stockplus;
    // The caller has already taken the rest of the layer in use and set TotalQty to 0, so the
    // search starts one receipt further on.
    p.CDS->Next();
    TMove r;
    // Example: q 8 against receipts of 5 for 50 and 10 for 150. The first is used up and leaves q
    // 3; the second takes it at rate 15 and keeps 7 for 105. With withOpening the opening totals
    // fall by 8 and by 50 + 45 = 95.
    while (MoveAt(p, *FPlus, item, date, r)) {
        TotalQty += r.Qty;
        TotalValue += r.Value;
        if (TotalQty != 0)
            IssueRate = std::fabs(TotalValue) / std::fabs(TotalQty);
        if (q <= TotalQty) {
            TotalQty -= q;
            TotalValue -= q * IssueRate;
            if (withOpening) {
                Op_StockQty -= q;
                Op_StockValue -= q * IssueRate;
            }
            return;
        }
        // The order matters: value, opening totals and q are all reduced by what this layer held,
        // so TotalQty may be set to 0 only after them.
        TotalValue -= TotalQty * IssueRate;
        if (withOpening) {
            Op_StockValue -= TotalQty * IssueRate;
            Op_StockQty -= TotalQty;
        }
        q -= TotalQty;
        TotalQty = 0;
        p.CDS->Next();
    }
    // What the receipts cannot cover is dropped. The cursor now stands on a receipt not read yet
    // (a later one, or none): the next issue reads it as it reaches it instead of passing it by
    // as a used-up layer.
    ReadValues = true;
}

double TValueStock::IssueCost(double item, double q, TDateTime date)
{
    // With no layer opened there is no rate either, so the issue costs 0.
    if (FIFOStartId == 0)
        return 0;
    // Example: 4 are left at rate 10, the next receipt is 10 for 150, and 6 are issued. The cost
    // is 4 * 10 + 2 * 15 = 70, and the second layer keeps 8 for 120.
    double cost = 0;
    TXDS& p = *stockplus;
    TMove r;
    while (MoveAt(p, *FPlus, item, date, r)) {
        // ReadValues says that the receipt under the cursor is not in the totals yet. When it is
        // false they hold what earlier issues left of that receipt, and reading it again would
        // bring the used part back.
        if (ReadValues) {
            TotalQty = r.Qty;
            TotalValue = r.Value;
            // A receipt without a quantity cannot give a rate, so the previous one stays.
            if (r.Qty != 0)
                IssueRate = std::fabs(r.Value) / std::fabs(r.Qty);
        }
        // An issue that takes exactly the rest ends here as well, with the cursor on a layer of 0.
        // The next issue passes over that layer at no cost and reads the one after it.
        if (q <= TotalQty) {
            TotalQty -= q;
            TotalValue -= q * IssueRate;
            cost += q * IssueRate;
            ReadValues = false;
            q = 0;
            break;
        }
        cost += TotalQty * IssueRate;
        TotalValue -= TotalQty * IssueRate;
        q -= TotalQty;
        TotalQty = 0;
        p.CDS->Next();
        ReadValues = true;
    }
    // What no receipt covers is priced at the last rate and does not touch the totals: 2 units too
    // many at rate 15 add 30.
    if (q > 0)
        cost += q * IssueRate;
    return cost;
}

bool TValueStock::Filter(const QString& VMethod, double ItemId, const QString& pLocid, double pCompid,
                         double pBranchid, double pBatchid, TFilter& f) const
{
    const QString method = LowerCase(VMethod);
    // Any other method letter leaves f as it was and makes the three public calculations return 0.
    if (method != QLatin1String("w") && method != QLatin1String("f"))
        return false;
    // Without a session the location counts as 0. The session is needed to convert the text, so it
    // has to be set before the call.
    f = TFilter{ItemId, dbm ? dbm->gf->strtofloatz(pLocid) : 0, pCompid, pBranchid, pBatchid, method == QLatin1String("w")};
    return true;
}

// ---- GetStockValue ----------------------------------------------------------------------------

double TValueStock::GetStockValue(double ItemId, TDateTime DocDate, double IssueQty, const QString& VMethod,
                                  const QString& pLocid, double pCompid, double pBranchid, double pBatchid)
{
    // Built for a report that calls once per movement: the first call for an item loads the rows
    // and walks the opening, and each further call takes the next row. Only item and location are
    // compared, so the calls must follow the order of the rows, and a change of date or another
    // filter alone does not reload.
    TFilter f;
    if (!Filter(VMethod, ItemId, pLocid, pCompid, pBranchid, pBatchid, f))
        return 0;
    const double result = f.Weighted ? StockValueW(f, DocDate, IssueQty)
                                                       : StockValueF(f, DocDate, IssueQty);
    // Stored after the calculation, which compares against the previous call's item and location
    // to decide whether to load.
    OldItemId = ItemId;
    OldLocid = f.Loc;
    return result;
}

double TValueStock::StockValueW(const TFilter& f, TDateTime DocDate, double IssueQty)
{
    if (!getcostrate_w_rebuild) {
        // The price is that of the day before the document: dates count in days, so minus 1 leaves
        // out the movements of DocDate itself where the statement has a date limit.
        WLoad(f, DocDate - 1);
        return FirstNumber(*StockValue, QStringLiteral("rate")) * IssueQty;
    }
    TMove m;
    if (f.Item != OldItemId || f.Loc != OldLocid) {
        const TDateTime upTo = DocDate - 1;
        WLoad(f, upTo);
        ZeroTotals();
        TClientDataSet& cds = *StockValue->CDS;
        while (MoveAt(*StockValue, *FMoves, f.Item, upTo, m)) {
            if (m.IsP())
                WReceipt(m, true);
            else
                WIssue(ParentDocId > 0 && m.Source == ParentDocId ? IssueQty : m.Qty);
            // Recorded after each row, so when the walk ends these hold the opening balance. The
            // step below changes the running totals but not these.
            Op_StockQty = TotalQty;
            Op_StockValue = TotalValue;
            cds.Next();
            // The document's own movements and those after them are left out.
            if (ParentDocId > 0 && !cds.Eof() && Num(FMoves->Source) == ParentDocId)
                break;
        }
    }
    // The answer for an issue, and also when no row is left: 4 units at rate 10 give 40. A receipt
    // replaces it below with its own stored value.
    double result = IssueRate * IssueQty;
    if (MoveAt(*StockValue, *FMoves, f.Item, m)) {
        if (m.IsP()) {
            WReceipt(m, true);
            result = m.Value;
        } else {
            // The totals fall by the stored quantity while the result prices IssueQty, so the two
            // may differ for one row.
            WIssue(m.Qty);
        }
        // The step that makes the next call see the next movement. Without it every call of a
        // report would book the same row again.
        StockValue->CDS->Next();
    }
    return result;
}

double TValueStock::StockValueF(const TFilter& f, TDateTime DocDate, double IssueQty)
{
    TMove m;
    if (f.Item != OldItemId || f.Loc != OldLocid) {
        const TDateTime upTo = DocDate - 1;
        TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
        ReadValues = false;
        FLoad(f, upTo);
        TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
        Op_StockQty = Op_StockValue = 0;
        TClientDataSet& cds = *StockValue->CDS;
        // Tested without the date, so in query mode an item whose first movement is a receipt on
        // or after DocDate has its layer open before the steps begin. The walk does not add that
        // receipt a second time, since FIFOStartId is set by then.
        if (MoveAt(*StockValue, *FMoves, f.Item, m) && LowerCase(m.PM) == QLatin1String("p"))
            OpenLayer(m);
        while (MoveAt(*StockValue, *FMoves, f.Item, upTo, m)) {
            if (!m.IsM()) {
                if (FIFOStartId == 0)
                    OpenLayer(m);
                // A receipt after the first goes into the opening totals alone. Its quantity waits
                // in the receipts dataset until the layers before it are used up.
                Op_StockQty += m.Qty;
                Op_StockValue += m.Value;
            } else if (m.Qty <= TotalQty) {
                TotalQty -= m.Qty;
                TotalValue -= m.Qty * IssueRate;
                Op_StockQty -= m.Qty;
                Op_StockValue -= m.Qty * IssueRate;
            } else {
                // Example: 10 are left at rate 10 and 12 are issued. The layer's 10 for 100 leave
                // the totals and the opening totals, and the other 2 are taken from the following
                // receipts by NextLayers.
                IQty = m.Qty - TotalQty;
                TotalValue -= TotalQty * IssueRate;
                Op_StockValue -= TotalQty * IssueRate;
                Op_StockQty -= TotalQty;
                TotalQty = 0;
                NextLayers(f.Item, IQty, upTo, true);
            }
            cds.Next();
        }
    }
    // With no row under the cursor the answer stays 0, whereas the weighted method still prices
    // IssueQty at the current rate.
    double result = 0;
    if (MoveAt(*StockValue, *FMoves, f.Item, m)) {
        if (m.IsP()) {
            // The item's first receipt after issues only (no layer open yet) opens the first
            // layer, as it does in the walk; the receipts cursor stands on it.
            if (FIFOStartId == 0)
                OpenLayer(m);
            result = m.Value;
        } else {
            // Prices IssueQty, not the quantity stored in the row, and may use receipts up to and
            // including DocDate, a day more than the opening walk.
            result = IssueCost(f.Item, IssueQty, DocDate);
        }
        StockValue->CDS->Next();
    }
    return result;
}

// ---- GetCostRate ------------------------------------------------------------------------------

double TValueStock::GetCostRate(double ItemId, TDateTime DocDate, double IssueQty, const QString& VMethod,
                                const QString& pLocid, double pCompid, double pBranchid, double pBatchid)
{
    TFilter f;
    if (!Filter(VMethod, ItemId, pLocid, pCompid, pBranchid, pBatchid, f))
        return 0;
    double value = 0;
    TMove m;
    if (f.Weighted) {
        // Unlike GetStockValue this loads on every call and counts the movements of DocDate
        // itself, so its result does not depend on where an earlier call left the cursor.
        WLoad(f, DocDate);
        if (!getcostrate_w_rebuild) {
            OldItemId = ItemId;
            // The aggregate row already holds the rate, so IssueQty plays no part on this path,
            // not even when it is 0.
            return FirstNumber(*StockValue, QStringLiteral("rate"));
        }
        ZeroTotals();
        TClientDataSet& cds = *StockValue->CDS;
        while (MoveAt(*StockValue, *FMoves, f.Item, DocDate, m)) {
            if (m.IsP())
                WReceipt(m, false);
            else
                WIssue(ParentDocId > 0 && m.Source == ParentDocId ? IssueQty : m.Qty);
            cds.Next();
            if (ParentDocId > 0 && !cds.Eof() && Num(FMoves->Source) == ParentDocId)
                break;
        }
        value = IssueQty * IssueRate;
    } else {
        // A layer read left over from an earlier call would otherwise be read again in full,
        // whatever the issues of this call's walk took from it.
        ReadValues = false;
        TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
        FLoad(f, DocDate);
        TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
        TClientDataSet& cds = *StockValue->CDS;
        if (MoveAt(*StockValue, *FMoves, f.Item, m) && LowerCase(m.PM) == QLatin1String("p"))
            OpenLayer(m);
        while (MoveAt(*StockValue, *FMoves, f.Item, DocDate, m)) {
            if (!m.IsM()) {
                if (FIFOStartId == 0)
                    OpenLayer(m);
            } else if (m.Qty <= TotalQty) {
                TotalQty -= m.Qty;
                TotalValue -= m.Qty * IssueRate;
            } else {
                IQty = m.Qty - TotalQty;
                TotalValue -= TotalQty * IssueRate;
                TotalQty = 0;
                NextLayers(f.Item, IQty, DocDate, false);
            }
            cds.Next();
            if (ParentDocId > 0 && !cds.Eof() && Num(FMoves->Source) == ParentDocId)
                break;
        }
        // The walk has already taken the earlier issues off the layers, so this prices the
        // requested quantity from what is left, over several layers if need be.
        value = IssueCost(f.Item, IssueQty, DocDate);
    }
    OldItemId = ItemId;
    // The average over the layers used: 6 units that cost 70 give about 11.67. For the weighted
    // method the division just undoes the multiplication above. A quantity of 0 gives rate 0
    // instead of a division by 0.
    return IssueQty == 0 ? 0 : value / IssueQty;
}

// ---- GetClosingStock --------------------------------------------------------------------------

double TValueStock::GetClosingStock(double ItemId, TDateTime DocDate, const QString& VMethod,
                                    const QString& pLocid, double pCompid, double pBranchid, double pBatchid)
{
    TFilter f;
    if (!Filter(VMethod, ItemId, pLocid, pCompid, pBranchid, pBatchid, f))
        return 0;
    TMove m;
    // Runs after a row has been added to the totals, so the last row before DocDate leaves the
    // opening balance behind and the rows of DocDate no longer change it. Example: 10 received and
    // 4 issued earlier, then 5 received on the day, give opening 6, receipts 15 and issues 4.
    auto opening = [&] {
        if (m.Date < DocDate) {
            Op_StockQty = Rec_StockQty - Iss_StockQty;
            Op_StockValue = Rec_StockValue - Iss_StockValue;
        }
    };
    double result = 0;
    if (f.Weighted) {
        WLoad(f, DocDate);
        if (!getcostrate_w_rebuild) {
            OldItemId = ItemId;
            // The aggregate row supplies just the quantity here, without a walk over the
            // movements.
            return FirstNumber(*StockValue, QStringLiteral("stockqty"));
        }
        ZeroTotals();
        TClientDataSet& cds = *StockValue->CDS;
        while (MoveAt(*StockValue, *FMoves, f.Item, DocDate, m)) {
            if (m.IsP()) {
                WReceipt(m, false);
                Rec_StockQty += m.Qty;
                Rec_StockValue += m.Value;
            } else {
                Iss_StockQty += m.Qty;
                Iss_StockValue += m.Qty * IssueRate;
                WIssue(m.Qty);
            }
            opening();
            cds.Next();
        }
        result = TotalQty;
    } else {
        TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
        FLoad(f, DocDate);
        TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
        Rec_StockQty = Rec_StockValue = Iss_StockQty = Iss_StockValue = Op_StockQty = Op_StockValue = 0;
        TClientDataSet& cds = *StockValue->CDS;
        while (MoveAt(*StockValue, *FMoves, f.Item, DocDate, m)) {
            if (!m.IsM()) {
                if (FIFOStartId == 0)
                    OpenLayer(m);
                Rec_StockQty += m.Qty;
                Rec_StockValue += m.Value;
            } else {
                Iss_StockQty += m.Qty;
                if (m.Qty <= TotalQty) {
                    TotalQty -= m.Qty;
                    TotalValue -= m.Qty * IssueRate;
                    Iss_StockValue += m.Qty * IssueRate;
                } else {
                    // The totals hold the rest of the layer under the cursor, so IssueCost must go
                    // on from them. With the flag still set it would read that receipt again in
                    // full.
                    ReadValues = false;
                    // Gets the whole issue, because IssueCost takes the rest of the open layer
                    // itself. The walks that use NextLayers take that rest first and hand over the
                    // remainder.
                    Iss_StockValue += IssueCost(f.Item, m.Qty, DocDate);
                }
            }
            opening();
            cds.Next();
        }
        result = TotalQty;
    }
    OldItemId = ItemId;
    return result;
}

// ---- GetStockAge ------------------------------------------------------------------------------

QString TValueStock::GetStockAge(double ItemId, TDateTime DocDate, const QString& PeriodStr, const QString& pLocid)
{
    SRange.Clear();
    ERange.Clear();
    RValue.Clear();
    const QStringList ranges = PeriodStr.split(QLatin1Char(','));
    for (const QString& range : ranges) {
        // The first empty part ends the list, so a trailing comma adds no range. "0-30,31-60"
        // gives the starts 0 and 31 and the ends 30 and 60.
        if (range.isEmpty())
            break;
        const qsizetype dash = range.indexOf(QLatin1Char('-'));
        SRange.Add(Trim(dash < 0 ? range : range.left(dash)));
        ERange.Add(Trim(dash < 0 ? QString() : range.mid(dash + 1)));
        // The three lists run in parallel: the quantity for range i is collected in RValue at the
        // same index.
        RValue.Add(QStringLiteral("0"));
    }
    // Called for what it leaves behind: the receipt and issue totals, and the receipts cursor on
    // the oldest layer that still has stock. Both are read right below, before the cursor is
    // moved.
    GetClosingStock(ItemId, DocDate, QStringLiteral("f"), pLocid, 0, 0, 0);

    TClientDataSet& plus = *stockplus->CDS;
    TMove r;
    FIFOStartId = !plus.Eof() && !plus.IsEmpty() ? Num(FPlus->Id) : 0;
    // Replaces the rest of one layer with the stock of all layers together, which the loop then
    // hands out.
    TotalQty = Rec_StockQty - Iss_StockQty;
    if (plus.IsEmpty())
        return QString();
    plus.Last();
    // Goes from the newest receipt back, since the oldest goods have left first. Example: three
    // receipts of 10 and 14 issued leave 16. The newest takes 10, the middle one, where the cursor
    // stood, gets the remaining 6, and the loop ends at 0.
    for (;;) {
        ReadMove(*FPlus, r);
        if (r.Item != ItemId)
            break;
        const double age = DocDate - r.Date;
        // In query mode the receipts after DocDate are loaded as well. Their age is negative, and
        // they take no part.
        if (age >= 0) {
            double q = r.Id == FIFOStartId ? TotalQty : r.Qty;
            TotalQty -= q;
            if (TotalQty < 0) {
                TotalQty = 0;
                q = 0;
            }
            for (int i = 0; i < SRange.Count(); ++i) {
                // Both ends belong to the range and the first range that fits takes the quantity.
                // An end that is empty or not a number counts as 0.
                if (StrToIntDef(SRange[i], 0) <= age && age <= StrToIntDef(ERange[i], 0)) {
                    RValue.SetStrings(i, NumText(StrToFloatDef(RValue[i], 0) + q));
                    break;
                }
            }
            if (TotalQty == 0)
                break;
        }
        // Records count from 1, so the oldest receipt has been handled and there is nothing before
        // it to step back to.
        if (plus.RecNo() <= 1)
            break;
        plus.Prior();
    }
    // The result is in SRange, ERange and RValue. The returned text is empty on every path.
    return QString();
}

// ---- CheckStock -------------------------------------------------------------------------------

QString TValueStock::CheckBalanceSql(const QString& dbase, bool withLocation)
{
    QString sum;
    switch (DbKindOf(dbase)) {
    case TDbKind::Oracle:
        sum = QStringLiteral("Select sum(decode(plusorminus,'p',qty,-qty))");
        break;
    case TDbKind::Access:
        sum = QStringLiteral("Select sum(iif(plusorminus='p',qty,-qty))");
        break;
    case TDbKind::Postgre:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::MsSql:
    case TDbKind::Unknown:
        // Neither decode nor iif exists on PostgreSQL, MariaDB/MySQL or SQL Server.
        sum = QStringLiteral("Select sum(case when plusorminus='p' then qty else -qty end)");
        break;
    }
    // The parameters are later assigned by position, so item, date and location have to stay in
    // this order here and in CheckLaterSql.
    QString sql = sum + QStringLiteral(" from stockvalue where itemid=:i and docdate <= :d");
    if (withLocation)
        sql += QStringLiteral(" and locid=:l");
    return sql;
}

QString TValueStock::CheckLaterSql(bool withLocation)
{
    // Strictly after the date: the movements of the date itself are already in the sum of
    // CheckBalanceSql and would otherwise count twice.
    return withLocation ? QStringLiteral("select * from stockvalue where itemid = :i and docdate > :d and locid=:l ")
                        : QStringLiteral("select * from stockvalue where itemid = :i and docdate > :d ");
}

double TValueStock::Round(double v) const
{
    // Without rounding, tiny remainders of binary fractions would refuse good entries: 0.3 - 0.1 -
    // 0.2 comes out slightly below 0 in a double. The number of decimals must be set before the
    // first check, as CheckStock does.
    return dbm->gf->PRound(v, csdec);
}

double TValueStock::Balance(double item, double loc, TDateTime date)
{
    TXDS& w = NeedWork();
    w.close();
    w.CDS->SetCommandText(CheckBalanceSql(dbm->gf->dbase, loc != 0) + CancelStr);
    w.AssignParam(0, NumText(item), QStringLiteral("n"));
    w.AssignParam(1, DateText(date), QStringLiteral("d"));
    if (loc != 0)
        w.AssignParam(2, NumText(loc), QStringLiteral("n"));
    w.open();
    TClientDataSet& cds = *w.CDS;
    cds.First();
    // A sum over no rows is null and reads as 0, so an item without movements has balance 0.
    const double balance = cds.Eof() || cds.FieldCount() == 0 ? 0 : Num(cds.Fields(0));
    // Closed before returning, because the callers open the later movements on this same dataset.
    w.close();
    return balance;
}

// Opens the movements after the date on the work dataset.
static void OpenLater(TXDS& w, const QString& cancel, double item, double loc, TDateTime date)
{
    w.close();
    w.CDS->SetCommandText(TValueStock::CheckLaterSql(loc != 0) + cancel + QStringLiteral(" order by  DOCDATE, DOCTIME"));
    w.AssignParam(0, FloatToStr(item), QStringLiteral("n"));
    w.AssignParam(1, DateTimeToStr(date), QStringLiteral("d"));
    if (loc != 0)
        w.AssignParam(2, FloatToStr(loc), QStringLiteral("n"));
    // Left open on purpose: the caller walks the rows and closes the dataset when done.
    w.open();
    w.CDS->First();
}

QString TValueStock::CheckAtDate(double item, double loc, TDateTime date, const QString& porm, double qty)
{
    // The quantity may be a difference or negative. Example: an issue raised from 5 to 8 comes in
    // as 3, since the stored 5 are already part of the balance; with 2 in stock that makes -1 and
    // is refused.
    double balance = Balance(item, loc, date);
    balance = Round(porm == QLatin1String("p") ? balance + qty : balance - qty);
    if (balance < 0)
        return kNotEnough + DateText(date);
    TXDS& w = NeedWork();
    OpenLater(w, CancelStr, item, loc, date);
    TClientDataSet& cds = *w.CDS;
    TField* pm = cds.FindField(QStringLiteral("plusorminus"));
    TField* q = cds.FindField(QStringLiteral("qty"));
    TField* d = cds.FindField(QStringLiteral("docdate"));
    QString result = QStringLiteral("T");
    // Stock on the day is not enough: later issues may count on it. With 10 in stock a new issue
    // of 6 leaves 4, and an existing later issue of 5 then brings -1, so the entry is refused with
    // that later date.
    for (; !cds.Eof(); cds.Next()) {
        const bool receipt = pm && pm->AsString() == QLatin1String("p");
        balance = Round(receipt ? balance + Num(q) : balance - Num(q));
        if (balance < 0) {
            result = kNotEnough + DateText(d ? d->AsDateTime() : 0);
            break;
        }
    }
    w.close();
    return result;
}

QString TValueStock::CheckMovedDate(double item, double loc, TDateTime newDate, TDateTime oldDate,
                                    const QString& porm, double qty, double oldQty)
{
    const bool receiptLine = porm == QLatin1String("p");
    const double added = receiptLine ? qty : -qty;        // the new movement at newDate
    const double removed = receiptLine ? -oldQty : oldQty; // taking the old one away at oldDate
    TDateTime early, late;
    double e, l;
    // A moved line is two changes, put in date order as e and l. An issue of 5 moved to an earlier
    // day takes 5 away there and gives 5 back at the old date; in between the stock is 5 lower,
    // which the walk has to check.
    if (newDate < oldDate) {
        early = newDate;
        e = added;
        late = oldDate;
        l = removed;
    } else {
        early = oldDate;
        e = removed;
        late = newDate;
        l = added;
    }
    // If the old date is the earlier one, the stored movement is in this balance and e takes it
    // out. Otherwise the stored row turns up in the walk below, where l offsets it.
    double balance = Round(e + Balance(item, loc, early));
    if (balance < 0)
        return kNotEnough + DateText(early);
    TXDS& w = NeedWork();
    OpenLater(w, CancelStr, item, loc, early);
    TClientDataSet& cds = *w.CDS;
    TField* pm = cds.FindField(QStringLiteral("plusorminus"));
    TField* q = cds.FindField(QStringLiteral("qty"));
    TField* d = cds.FindField(QStringLiteral("docdate"));
    bool pending = true;
    QString result = QStringLiteral("T");
    for (; !cds.Eof(); cds.Next()) {
        const TDateTime rowDate = d ? d->AsDateTime() : 0;
        const QString rowPM = pm ? pm->AsString() : QString();
        // The second change is applied once, just before the first row that it must precede. For a
        // receipt line that is the first row of the later date, whatever its kind.
        if (pending) {
            bool now = false;
            if (receiptLine)
                now = rowDate >= late;
            else if (porm == QLatin1String("m"))
                // Receipts of the later date count before the moved issue.
                now = (rowPM == QLatin1String("m") && rowDate == late) || rowDate > late;
            if (now) {
                balance = Round(balance + l);
                pending = false;
            }
        }
        // Tested after the row itself has been counted, so the second change and the row it
        // precedes are judged together.
        balance = Round(rowPM == QLatin1String("p") ? balance + Num(q) : balance - Num(q));
        if (balance < 0) {
            result = kNotEnough + DateText(rowDate);
            break;
        }
    }
    w.close();
    // No row came late enough to trigger the second change, so it is applied to the final balance.
    // With 3 left after the last row, an issue of 5 moved beyond it gives -2 and is refused with
    // the later date.
    if (result == QLatin1String("T") && pending && Round(balance + l) < 0)
        return kNotEnough + DateText(late);
    return result;
}

QString TValueStock::CheckStock(const QString& pitemid, const QString& poldid, const QString& docdate,
                                const QString& olddate, const QString& porm, const QString& pqty,
                                const QString& poldqty, const QString& dec, const QString& plocid,
                                const QString& poldlocid)
{
    if (!dbm)
        throw EQvError(QStringLiteral("The stock valuation has no database session"));
    Probe();
    const double item = StrToFloat(Trim(pitemid));
    const double oldItem = StrToFloat(Trim(poldid));
    const double qty = StrToFloat(Trim(pqty));
    const double oldQty = StrToFloat(Trim(poldqty));
    const double loc = dbm->gf->strtofloatz(plocid);
    const double oldLoc = dbm->gf->strtofloatz(poldlocid);
    // Set before the first check, since the rounding there depends on it.
    csdec = Trim(dec).isEmpty() ? 2 : StrToInt(Trim(dec));
    const TDateTime date = StrToDateTime(Trim(docdate));

    // An old item or location of 0 counts as unchanged. A new location of 0 does too, because the
    // check then covers all locations together.
    if ((oldItem == 0 || oldItem == item) && (oldLoc == 0 || loc == 0 || oldLoc == loc)) {
        // On an unchanged date the stored line is already in the balance, so the difference
        // between new and old quantity is enough. The dates are compared as texts.
        if (Trim(olddate).isEmpty() || olddate == docdate)
            return CheckAtDate(item, loc, date, porm, qty - oldQty);
        return CheckMovedDate(item, loc, date, StrToDateTime(Trim(olddate)), porm, qty, oldQty);
    }
    // The line moved to another item or location: its old movement goes first.
    const TDateTime old = Trim(olddate).isEmpty() ? date : StrToDateTime(Trim(olddate));
    // The negative quantity undoes the old movement: removing a receipt lowers the old item's
    // stock and can be refused, removing an issue raises it. The new item or location is checked
    // after that, with the full quantity.
    const QString result = CheckAtDate(oldItem, oldLoc, old, porm, -oldQty);
    if (result != QLatin1String("T"))
        return result;
    return CheckAtDate(item, loc, date, porm, qty);
}

// ---- The evaluator's side ---------------------------------------------------------------------

namespace {

double Real(const QString& s)
{
    return StrToFloat(Trim(s), FormatSettings());
}

TDateTime When(const QString& s)
{
    return StrToDateTime(Trim(s), FormatSettings());
}

// The valuation's settings from the evaluator's variables.
void TakeSettings(TValueStock& vs, const TStockCallSide& side)
{
    // An undefined variable reads empty, which keeps the rebuild on.
    const QString rebuild = LowerCase(side.VarValue ? side.VarValue(QStringLiteral("m_getcostrate_w_rebuild")) : QString());
    // Just "f" and "false", in any case, switch to the aggregate query.
    vs.getcostrate_w_rebuild = rebuild != QLatin1String("f") && rebuild != QLatin1String("false");
    vs.w_costquery = side.VarValue ? side.VarValue(QStringLiteral("m_w_costquery")) : QString();
    // The session must be in place before the calculation starts, which converts the location and
    // opens its datasets through it.
    vs.dbm = side.Session;
}

int FrameOrRow(const TStockCallSide& side, const QString& name)
{
    // An undefined variable or one that is not a number means the first frame or row. A fraction
    // is cut off, so 2.7 becomes 2.
    if (!side.VarExists || !side.VarExists(name))
        return 1;
    return int(StrToFloatDef(Trim(side.VarValue(name)), 1));
}

void Register(const TStockCallSide& side, const char* name, double value)
{
    if (side.SetNumberVar)
        side.SetNumberVar(QString::fromLatin1(name), FloatToStr(value));
}

// a6 .. a8 (or a5 .. a7): company, branch and batch, all 0 when the first is empty.
void Filters(const TParamArray& a, int first, double& comp, double& branch, double& batch)
{
    comp = branch = batch = 0;
    if (a[first].isEmpty())
        return;
    comp = Real(a[first]);
    branch = Real(a[first + 1]);
    batch = Real(a[first + 2]);
}

} // namespace

QString StockGetCostRate(TValueStock* vs, const TStockCallSide& side, const TParamArray& a)
{
    // Without a store the cost rate is answered in query mode alone; elsewhere it is 0, like a
    // missing valuation object.
    if (!vs || (!side.HasStore && !vs->QueryMode()))
        return FloatToStr(0);
    TakeSettings(*vs, side);
    // Cleared first because the object outlives the call, and a document left over from an earlier
    // one would cut the walk short. It stays 0 when recordid is "0", and no movements are then
    // left out.
    vs->ParentDocId = 0;
    if (side.HasStore && side.GetParentDocId && side.VarValue && side.VarValue(QStringLiteral("recordid")) != QLatin1String("0"))
        vs->ParentDocId = side.GetParentDocId(FrameOrRow(side, QStringLiteral("ActiveFrame")),
                                              FrameOrRow(side, QStringLiteral("ActiveRow")));
    double comp, branch, batch;
    Filters(a, 6, comp, branch, batch);
    const double r = vs->GetCostRate(Real(a[1]), When(a[2]), Real(a[3]), a[4], a[5], comp, branch, batch);
    return FloatToStr(r);
}

QString StockGetStockValue(TValueStock* vs, const TStockCallSide& side, const TParamArray& a)
{
    if (!vs)
        return FloatToStr(0);
    TakeSettings(*vs, side);
    vs->ParentDocId = 0;
    double comp, branch, batch;
    Filters(a, 6, comp, branch, batch);
    const double r = vs->GetStockValue(Real(a[1]), When(a[2]), Real(a[3]), a[4], a[5], comp, branch, batch);
    // Published after the calculation, which is what fills them, so that expressions evaluated
    // later can read the opening balance as variables.
    Register(side, "Op_StockQty", vs->Op_StockQty);
    Register(side, "Op_StockValue", vs->Op_StockValue);
    return FloatToStr(r);
}

QString StockGetClosingStock(TValueStock* vs, const TStockCallSide& side, const TParamArray& a)
{
    if (!vs)
        return FloatToStr(0);
    TakeSettings(*vs, side);
    vs->ParentDocId = 0;
    double comp, branch, batch;
    // One position earlier than in the other two functions, because a closing stock takes no issue
    // quantity.
    Filters(a, 5, comp, branch, batch);
    const double r = vs->GetClosingStock(Real(a[1]), When(a[2]), a[3], a[4], comp, branch, batch);
    Register(side, "Op_StockQty", vs->Op_StockQty);
    Register(side, "Op_StockValue", vs->Op_StockValue);
    Register(side, "Rec_StockQty", vs->Rec_StockQty);
    Register(side, "Rec_StockValue", vs->Rec_StockValue);
    Register(side, "Iss_StockQty", vs->Iss_StockQty);
    Register(side, "Iss_StockValue", vs->Iss_StockValue);
    return FloatToStr(r);
}

QString StockCheckStock(TValueStock* vs, const TStockCallSide& side, const TParamArray& a)
{
    if (!vs)
        return QString();
    // The availability check uses neither the rebuild setting nor the custom cost query, so the
    // session is all it needs.
    vs->dbm = side.Session;
    // With onsave at "l" the answer is "T" without any look at the stock.
    if (side.VarValue && side.VarValue(QStringLiteral("onsave")) == QLatin1String("l"))
        return QStringLiteral("T");
    return vs->CheckStock(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
}
