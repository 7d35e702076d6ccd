#pragma once
// TValueStock: valuation of stock from the movement table STOCKVALUE (one row per movement:
// receipts "p", issues "m"), by weighted average ("w") or first in, first out ("f"); the stock
// availability check of a data-entry line lives here too.
//
// Two modes. In transaction mode (the default) a form asks for the cost of one issue line and
// the movements before the document date are read. In query mode a report walks the movements
// of an item in date order and calls GetStockValue once per row: the item's movements are read
// once and every call consumes one row, keeping the running totals between calls.
//
// The state kept between calls (OldItemId, OldLocid, the cursors of the datasets, the totals,
// FIFOStartId and ReadValues) lets consecutive GetStockValue calls for one item and location
// continue where the previous one stopped; another item or location, InitStock or a change of
// QueryMode starts again from the movements.
//
// The evaluator's side of each call (what it reads of its variables and its transaction store,
// what it registers afterwards) is written once below as the TStockCallSide functions, so the
// dispatcher rows stay one line each.

#include "DateTime.h"
#include "StringList.h"

#include <QString>

#include <functional>
#include <memory>

class TDBManager;
class TParamArray;
class TXDS;
class TClientDataSet;
class TField;

class TValueStock {
public:
    TValueStock();
    virtual ~TValueStock();
    TValueStock(const TValueStock&) = delete;
    TValueStock& operator=(const TValueStock&) = delete;

    // The next valuation reads the movements again.
    void InitStock() { OldItemId = 0; }
    bool QueryMode() const { return fQueryMode; }
    void SetQueryMode(bool Value);

    // The value of the movement: the cost of issuing IssueQty, or in query mode the value of the
    // receipt under the cursor.
    double GetStockValue(double ItemId, TDateTime DocDate, double IssueQty, const QString& VMethod,
                         const QString& pLocid, double pCompid, double pBranchid, double pBatchid);
    // The cost per unit of issuing IssueQty on DocDate.
    double GetCostRate(double ItemId, TDateTime DocDate, double IssueQty, const QString& VMethod,
                       const QString& pLocid, double pCompid, double pBranchid, double pBatchid);
    // The closing quantity on DocDate; fills the receipt, issue and opening totals.
    double GetClosingStock(double ItemId, TDateTime DocDate, const QString& VMethod, const QString& pLocid,
                           double pCompid, double pBranchid, double pBatchid);
    // Fills SRange, ERange and RValue with the quantity on hand per age range of PeriodStr
    // ("0-30,31-60"); returns an empty text.
    QString GetStockAge(double ItemId, TDateTime DocDate, const QString& PeriodStr, const QString& pLocid);
    // "T" when saving the line keeps the stock of its item at or above 0 on every date, else
    // "Not enough stock on " and the first date on which it goes below.
    QString CheckStock(const QString& pitemid, const QString& poldid, const QString& docdate,
                       const QString& olddate, const QString& porm, const QString& pqty, const QString& poldqty,
                       const QString& dec, const QString& plocid, const QString& poldlocid);

    // The balance statement of the stock check for a database type key (decode on Oracle, iif on
    // Access, a case expression elsewhere), with or without the location condition.
    static QString CheckBalanceSql(const QString& dbase, bool withLocation);
    // The movements after the date, in order, with or without the location condition.
    static QString CheckLaterSql(bool withLocation);
    // The aggregate rate statement used with getcostrate_w_rebuild off and no w_costquery.
    static QString AggregateRateSql();

    // Fields in the order of the design.
    bool fQueryMode = false;
    bool ReadValues = false;
    double OldItemId = 0;
    double OldLocid = 0;
    std::unique_ptr<TXDS> StockValue;
    std::unique_ptr<TXDS> stockplus;
    std::unique_ptr<TXDS> work;
    double FIFOStartId = 0;
    QString CancelStr;
    int csdec = 2;
    TDBManager* dbm = nullptr; // set by the evaluator before each call (borrowed)
    double ParentDocId = 0;
    double TotalValue = 0, TotalQty = 0;
    double IQty = 0;
    double IssueRate = 0;
    double Rec_StockQty = 0, Rec_StockValue = 0;
    double Iss_StockQty = 0, Iss_StockValue = 0;
    double Op_StockQty = 0, Op_StockValue = 0;
    TStringList SRange, ERange, RValue;
    bool getcostrate_w_rebuild = true;
    QString w_costquery;

private:
    struct TMove;
    struct TMoveFields;
    // The filters of one call.
    struct TFilter {
        double Item = 0, Loc = 0, Comp = 0, Branch = 0, Batch = 0;
        bool Weighted = false; // "w"; otherwise "f"
    };

    // The filters and the method of a call; false for a method other than "w" and "f".
    bool Filter(const QString& VMethod, double ItemId, const QString& pLocid, double pCompid, double pBranchid,
                double pBatchid, TFilter& f) const;

    TXDS& NeedWork();
    TXDS& NeedStockValue();
    TXDS& NeedStockPlus();
    void Probe();
    void PlainMoves(TXDS& q) const;
    void WLoad(const TFilter& f, TDateTime date);
    void FLoad(const TFilter& f, TDateTime date);
    void BindFilters(TXDS& q, const TFilter& f, TDateTime date);

    bool MoveAt(TXDS& q, TMoveFields& fields, double item, TDateTime upTo, TMove& m);
    bool MoveAt(TXDS& q, TMoveFields& fields, double item, TMove& m);
    void ReadMove(TMoveFields& fields, TMove& m, bool whole = true) const;

    void ZeroTotals();
    void WReceipt(const TMove& m, bool signedRate);
    void WIssue(double q);
    void OpenLayer(const TMove& m);
    void NextLayers(double item, double q, TDateTime date, bool withOpening);
    double IssueCost(double item, double q, TDateTime date);
    double FirstNumber(TXDS& q, const QString& column);

    double StockValueW(const TFilter& f, TDateTime DocDate, double IssueQty);
    double StockValueF(const TFilter& f, TDateTime DocDate, double IssueQty);

    double Balance(double item, double loc, TDateTime date);
    QString CheckAtDate(double item, double loc, TDateTime date, const QString& porm, double qty);
    QString CheckMovedDate(double item, double loc, TDateTime newDate, TDateTime oldDate, const QString& porm,
                           double qty, double oldQty);
    double Round(double v) const;

    std::unique_ptr<TMoveFields> FMoves, FPlus;
    bool FPlainMoves = false; // see Probe
};

// What the stock functions take from the evaluator that calls them: its variables, its
// transaction store and its session. The platform evaluator fills one per call.
struct TStockCallSide {
    TDBManager* Session = nullptr;
    // The value of a variable, "" for an unknown one; whether it exists.
    std::function<QString(const QString& Name)> VarValue;
    std::function<bool(const QString& Name)> VarExists;
    // Registers (or updates) a number variable with its value in the general form.
    std::function<void(const QString& Name, const QString& Value)> SetNumberVar;
    // The evaluator is bound to a transaction store, and the store's record id of the frame
    // table row that holds a row of a frame.
    bool HasStore = false;
    std::function<double(int FrameNo, int RowNo)> GetParentDocId;
};

// The evaluator's side of getcostrate, getstockvalue, getclosingstock and checkstock: the
// arguments a1.. converted, the valuation's settings taken from the variables, the method
// called, and the totals registered afterwards. vs may be nullptr (the result is then 0). The
// results are texts in the general number form.
QString StockGetCostRate(TValueStock* vs, const TStockCallSide& side, const TParamArray& a);
QString StockGetStockValue(TValueStock* vs, const TStockCallSide& side, const TParamArray& a);
QString StockGetClosingStock(TValueStock* vs, const TStockCallSide& side, const TParamArray& a);
QString StockCheckStock(TValueStock* vs, const TStockCallSide& side, const TParamArray& a);
