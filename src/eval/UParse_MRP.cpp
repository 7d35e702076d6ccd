// domrp: the material requirements planning run.
//
// Each demand of the date range is exploded over its bill of materials into MRPTABLE, one row
// per tree row, with the required date, the plan date set back by the lead time and the gross
// quantity. The rows are then netted per item in date order against stock on hand, scheduled
// receipts, safety stock and lot size; a component's requirement then follows its parent's
// planned quantity, and the planned, available and net quantities are written back.
//
// The four look-up statements come from the "mrp" element of the bill-of-materials settings;
// a missing child takes the built-in text. Values reach every statement as bound parameters; the
// tables are the platform's own, named here.

#include "UParse.h"
#include "UParseDatasets.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One MRPTABLE row while it is netted.
struct TMRec {
    int Recid = 0; // the row's mrptableid
    double ItemId = 0;
    double FinalQty = 0;
    double Safe = 0;      // safety stock
    double LSize = 0;     // lot size
    double AvlQty = 0;    // available before the row
    double DemandQty = 0; // requirement of the row
    // The scheduled receipts that fell due with this row (after the item's previous date up to
    // its own), so that a re-netting of an earlier row still counts them.
    double Receipts = 0;
};
using pMRec = TMRec*;

const QString kImproperTree = QStringLiteral("Improper bom tree");
const QString kNoMrpTag = QStringLiteral("<mrp> tag is not found");

// The built-in statements. Oracle's are the platform's own texts; the other servers know neither
// nvl nor decode, so they get the same statements in standard SQL.
QString DefaultLoadBOMSQL()
{
    return QStringLiteral("Select * from BOMTree where BOMId = :BOMID order by mtreeid");
}

QString DefaultSchRecSQL(const QString& dbtype)
{
    if (DbKindOfStored(dbtype) == TDbKind::Oracle)
        return QStringLiteral("Select Nvl(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and "
                              "RecDate <= :e");
    return QStringLiteral("Select Coalesce(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and "
                          "RecDate <= :e");
}

QString DefaultStockSQL(const QString& dbtype)
{
    if (DbKindOfStored(dbtype) == TDbKind::Oracle)
        return QStringLiteral("Select nvl(sum(decode(plusorminus, 'p', qty, 0-qty)), 0) sumqty from stockvalue where "
                              "sitemid = :i");
    return QStringLiteral("Select coalesce(sum(case when plusorminus = 'p' then qty else 0-qty end), 0) sumqty from "
                          "stockvalue where sitemid = :i");
}

QString DefaultStockParamSQL()
{
    return QStringLiteral("Select SafetyStock, LotSize from itemmaster where itemmasterid = :i");
}

// The smallest whole multiple of the lot size that is not below the quantity; a lot size of 0
// leaves it.
double RoundToLot(double qty, double lot)
{
    if (lot == 0)
        return qty;
    const double n = qty / lot;
    double whole = std::trunc(n);
    if (n != whole)
        whole += 1;
    return whole * lot;
}

QString Num(double v)
{
    return FloatToStr(v);
}

double FieldNumber(const TField* f)
{
    return !f || f->IsNull() ? 0.0 : f->AsFloat();
}

// Closes the dataset when the scope ends, however it ends.
class TCloser {
public:
    explicit TCloser(TXDS& q) : FQ(q) {}
    ~TCloser()
    {
        try {
            FQ.close();
        } catch (const std::exception&) {
            // A dataset that cannot close is left to its owner.
        }
    }
    TCloser(const TCloser&) = delete;
    TCloser& operator=(const TCloser&) = delete;

private:
    TXDS& FQ;
};

class TMRPRun {
public:
    using TTrace = std::function<void(const QString&)>;

    TMRPRun(TDBManager& Adbm, TQvProvider* Aqvp, TTrace ATrace) : dbm(&Adbm), qvp(Aqvp), gf(Adbm.gf), Trace(ATrace)
    {
        Demand = NewDataset(QStringLiteral("Demand"), QStringLiteral("nolds_MRP_Demand"));
        MRP = NewDataset(QStringLiteral("MRP"), QStringLiteral("nolds_MRP_Table"));
        BOM = NewDataset(QStringLiteral("BOM"), QStringLiteral("nolds_MRP_BOM"));
        BOMMast = NewDataset(QStringLiteral("BOMMast"), QStringLiteral("nolds_MRP_BOMMast"));
        Work = NewDataset(QStringLiteral("Work"), QStringLiteral("nolds_MRP_Work"));
        SchRec = NewDataset(QStringLiteral("SchRec"), QStringLiteral("nolds_MRP_SchRec"));
    }
    TMRPRun(const TMRPRun&) = delete;
    TMRPRun& operator=(const TMRPRun&) = delete;

    void RunMRP()
    {
        LoadSQLTexts();
        OpenDemands();
        Explode();
        FirstNetting();
        Propagate();
        WriteBack();
    }

    TDateTime StartDate = 0;
    TDateTime EndDate = 0;

private:
    std::unique_ptr<TXDS> NewDataset(const QString& name, const QString& cdsName)
    {
        auto q = std::make_unique<TXDS>(name, dbm->Connection, gf);
        q->SetBuffered(true);
        q->SetCDSName(cdsName);
        return q;
    }

    QString DbType() const { return LowerCase(dbm->Connection->DbType); }

    // The database's literal form of a date, as the trace shows it.
    QString DbDate(TDateTime d) const
    {
        return StringReplace(gf->DbDateString, QStringLiteral(":value"), gf->ConvertToDBDateTime(DbType(), d),
                             rfReplaceAll);
    }

    // An empty text means the settings had no "mrp" element (the user was told then).
    static void SetStatement(TXDS& q, const QString& sql)
    {
        if (Trim(sql).isEmpty())
            throw EQvError(kNoMrpTag);
        q.close();
        q.CDS->SetCommandText(sql);
    }

    // The value of the first column of the open dataset's first row; 0 without a row.
    static double FirstValue(TXDS& q, int column = 0)
    {
        TClientDataSet& cds = *q.CDS;
        cds.First();
        if (cds.Eof() || cds.FieldCount() <= column)
            return 0;
        return FieldNumber(cds.Fields(column));
    }

    // Step 1: the statements from the bill-of-materials settings.
    void LoadSQLTexts()
    {
        const QString dbtype = DbType();
        if (!qvp) {
            // Without a definition store there are no settings: the built-in texts serve.
            LoadBOMSQL = DefaultLoadBOMSQL();
            SchRecSQL = DefaultSchRecSQL(dbtype);
            StockSQL = DefaultStockSQL(dbtype);
            StockParamSQL = DefaultStockParamSQL();
            return;
        }
        const IXMLDocument doc = qvp->GetBOMXML();
        const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
        const TXMLNode mrp = root ? root.ChildNodes().FindNode(QStringLiteral("mrp")) : TXMLNode();
        if (!mrp) {
            MessageDlg(kNoMrpTag, mtError, {mbOK});
            return;
        }
        auto text = [&](const char* element, const QString& builtIn) {
            const TXMLNode n = mrp.ChildNodes().FindNode(QString::fromLatin1(element));
            return n ? n.Text() : builtIn;
        };
        LoadBOMSQL = text("getbom", DefaultLoadBOMSQL());
        SchRecSQL = text("getschrec", DefaultSchRecSQL(dbtype));
        StockSQL = text("getstock", DefaultStockSQL(dbtype));
        StockParamSQL = text("getstockparams", DefaultStockParamSQL());
    }

    // Step 2: the demands of the range.
    void OpenDemands()
    {
        Trace(QStringLiteral("st - ") + DbDate(StartDate));
        Trace(QStringLiteral("ed - ") + DbDate(EndDate));
        SetStatement(*Demand,
                     QStringLiteral("Select * from Demand where DemandDate between :st and :ed and demandqty > 0"));
        Demand->AssignParam(0, DateTimeToStr(StartDate), QStringLiteral("d"));
        Demand->AssignParam(1, DateTimeToStr(EndDate), QStringLiteral("d"));
        Demand->open();
    }

    // The bill of materials of the current demand.
    QString DemandBOMId(TClientDataSet& demand)
    {
        if (const TField* f = demand.FindField(QStringLiteral("bomid")))
            return f->IsNull() ? QString() : Trim(f->AsString());
        const double item = FieldNumber(demand.FieldByName(QStringLiteral("itemid")));
        Trace(QStringLiteral("i - ") + Num(item));
        SetStatement(*BOMMast, QStringLiteral("Select Bomid from BOMMaster where itemid = :i"));
        BOMMast->AssignParam(0, Num(item), QStringLiteral("n"));
        BOMMast->open();
        TCloser closer(*BOMMast);
        TClientDataSet& cds = *BOMMast->CDS;
        cds.First();
        if (cds.Eof() || cds.FieldCount() == 0 || cds.Fields(0)->IsNull())
            return QString();
        return Trim(cds.Fields(0)->AsString());
    }

    // Sets level entry index of a per-level list, which reaches at least index - 1.
    template <typename T>
    static void SetLevel(QList<T>& list, qsizetype index, const T& value)
    {
        if (index < list.size())
            list[index] = value;
        else
            list.append(value);
    }

    [[noreturn]] static void ImproperTree()
    {
        ShowMessage(kImproperTree);
        throw EQvError(kImproperTree);
    }

    // Step 3: one MRPTABLE row per tree row of every demand.
    void Explode()
    {
        Trace(QStringLiteral(">>Firing Sql - Delete from MRPTABLE"));
        SetStatement(*Work, QStringLiteral("Delete from MRPTABLE"));
        Work->execsql();
        Work->close();
        MRPTableId = 1;

        TClientDataSet& demand = *Demand->CDS;
        for (demand.First(); !demand.Eof(); demand.Next()) {
            const double demandQty = FieldNumber(demand.FieldByName(QStringLiteral("demandqty")));
            if (demandQty == 0)
                continue;
            const TDateTime demandDate = demand.FieldByName(QStringLiteral("demanddate"))->AsDateTime();
            BOMId = DemandBOMId(demand);

            SetStatement(*BOM, LoadBOMSQL);
            Trace(QStringLiteral("bomid - ") + BOMId);
            const int bomParam = qveval::ParamIndex(*BOM, QStringLiteral("bomid"));
            if (bomParam < 0)
                throw EQvError(QStringLiteral("The bill-of-materials statement has no parameter :bomid"));
            BOM->AssignParam(bomParam, BOMId, QStringLiteral("c"));
            if (BOM->CDS->Params().Count() > 1) {
                Trace(QStringLiteral("connectno - ") + IntToStr(gf->SesCount));
                const int connParam = qveval::ParamIndex(*BOM, QStringLiteral("connectno"));
                if (connParam < 0)
                    throw EQvError(QStringLiteral("The bill-of-materials statement has no parameter :connectno"));
                BOM->AssignParam(connParam, IntToStr(gf->SesCount), QStringLiteral("n"));
            }
            BOM->open();
            TCloser closer(*BOM);
            TClientDataSet& tree = *BOM->CDS;
            bool first = true;
            for (tree.First(); !tree.Eof(); tree.Next()) {
                PostTreeRow(tree, first, demandDate, demandQty);
                first = false;
            }
        }
    }

    void PostTreeRow(TClientDataSet& tree, bool first, TDateTime demandDate, double demandQty)
    {
        const double item = FieldNumber(tree.FieldByName(QStringLiteral("itemid")));
        const double bomQty = FieldNumber(tree.FieldByName(QStringLiteral("bomqty")));
        const TField* treeIdField = tree.FieldByName(QStringLiteral("bomtreeid"));
        const double leadTime = FieldNumber(tree.FieldByName(QStringLiteral("leadtime")));
        const int level = int(FieldNumber(tree.FieldByName(QStringLiteral("mlevel"))));
        Trace(QStringLiteral(">>Posting To MRP Table"));
        Trace(Num(item));
        Trace(QStringLiteral("BOM Qty") + Num(bomQty));

        TDateTime reqDate, planDate;
        double qty;
        if (first) {
            reqDate = demandDate;
            planDate = reqDate - leadTime;
            qty = demandQty;
            SetLevel(ReqDateList, 0, planDate);
            SetLevel(QtyList, 0, qty);
        } else {
            // Every row follows its parent: a row of level L needs an entry at level L - 1.
            if (level < 2 || level - 2 >= QtyList.size())
                ImproperTree();
            reqDate = ReqDateList[level - 2];
            planDate = reqDate - leadTime;
            qty = QtyList[level - 2] * bomQty;
            SetLevel(ReqDateList, level - 1, planDate);
            SetLevel(QtyList, level - 1, qty);
        }
        Trace(QStringLiteral("Reqdate - ") + DateToStr(reqDate));
        Trace(QStringLiteral("Plandate - ") + DateToStr(planDate));
        Trace(QStringLiteral("DemanQty - ") + Num(qty));
        Trace(QStringLiteral("Mlevel - ") + IntToStr(level));

        Work->Append(QStringLiteral("MRPTABLE"));
        Work->Submit(QStringLiteral("mrptableid"), IntToStr(MRPTableId), QStringLiteral("n"));
        Work->Submit(QStringLiteral("itemid"), Num(item), QStringLiteral("n"));
        Work->Submit(QStringLiteral("bomqty"), Num(bomQty), QStringLiteral("n"));
        Work->Submit(QStringLiteral("finalqty"), QStringLiteral("0"), QStringLiteral("n"));
        Work->Submit(QStringLiteral("bomtreeid"), treeIdField->IsNull() ? QString() : Num(treeIdField->AsFloat()),
                     QStringLiteral("n"));
        Work->Submit(QStringLiteral("reqdate"), DateTimeToStr(reqDate), QStringLiteral("d"));
        Work->Submit(QStringLiteral("plandate"), DateTimeToStr(planDate), QStringLiteral("d"));
        Work->Submit(QStringLiteral("demandqty"), Num(qty), QStringLiteral("n"));
        Work->Submit(QStringLiteral("mlevel"), IntToStr(level), QStringLiteral("n"));
        Work->Post();
        ++MRPTableId;
    }

    // Binds the item id to the parameter named itemid, else to the first parameter.
    static void BindItem(TXDS& q, double item)
    {
        int i = qveval::ParamIndex(q, QStringLiteral("itemid"));
        if (i < 0 && q.CDS->Params().Count() > 0)
            i = 0;
        if (i >= 0)
            q.AssignParam(i, Num(item), QStringLiteral("n"));
    }

    double StockOnHand(double item)
    {
        SetStatement(*Work, StockSQL);
        BindItem(*Work, item);
        Work->open();
        TCloser closer(*Work);
        return FirstValue(*Work);
    }

    void StockParams(double item, double& safe, double& lot)
    {
        SetStatement(*Work, StockParamSQL);
        BindItem(*Work, item);
        Work->open();
        TCloser closer(*Work);
        safe = FirstValue(*Work, 0);
        lot = FirstValue(*Work, 1);
    }

    // The receipts after s up to and including e.
    double Receipts(double item, TDateTime s, TDateTime e)
    {
        Trace(QStringLiteral("itemid - ") + Num(item));
        Trace(QStringLiteral("s - ") + DbDate(s));
        Trace(QStringLiteral("e - ") + DbDate(e));
        SetStatement(*SchRec, SchRecSQL);
        const int count = SchRec->CDS->Params().Count();
        if (count > 0)
            SchRec->AssignParam(0, Num(item), QStringLiteral("c"));
        if (count > 1)
            SchRec->AssignParam(1, DateTimeToStr(s), QStringLiteral("d"));
        if (count > 2)
            SchRec->AssignParam(2, DateTimeToStr(e), QStringLiteral("d"));
        SchRec->open();
        TCloser closer(*SchRec);
        return FirstValue(*SchRec);
    }

    // Step 4: every item's rows netted in date order.
    void FirstNetting()
    {
        Records.clear();
        IList.clear();
        BList.clear();
        // mrptableid orders rows of one item and date, so that a run's plan does not depend
        // on how the server orders equal keys.
        SetStatement(*MRP, QStringLiteral("Select * from MRPTABLE order by ITEMID, REQDATE, MRPTABLEID"));
        MRP->open();
        TCloser closer(*MRP);
        TClientDataSet& rows = *MRP->CDS;
        double prevItem = 0, available = 0, safe = 0, lot = 0;
        TDateTime prevDate = 0;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const double item = FieldNumber(rows.FieldByName(QStringLiteral("itemid")));
            const TDateTime reqDate = rows.FieldByName(QStringLiteral("reqdate"))->AsDateTime();
            if (item != prevItem) {
                prevDate = EncodeDate(1900, 1, 1);
                Trace(QStringLiteral("itemid - ") + Num(item));
                available = StockOnHand(item);
                StockParams(item, safe, lot);
                prevItem = item;
            }
            double received = 0;
            if (reqDate != prevDate) {
                received = Receipts(item, prevDate, reqDate);
                available += received;
            }
            auto rec = std::make_unique<TMRec>();
            rec->Recid = int(FieldNumber(rows.FieldByName(QStringLiteral("mrptableid"))));
            rec->ItemId = item;
            rec->Safe = safe;
            rec->LSize = lot;
            rec->AvlQty = available;
            rec->DemandQty = FieldNumber(rows.FieldByName(QStringLiteral("demandqty")));
            rec->Receipts = received;

            double net = rec->DemandQty - available;
            if (net > 0) {
                available = 0;
            } else {
                net = 0;
                available -= rec->DemandQty;
            }
            const double order = RoundToLot(net, lot);
            available = available + order - net;
            rec->FinalQty = net;

            IList.push_back(rec.get());
            BList.push_back(rec.get());
            Records.push_back(std::move(rec));
            prevDate = reqDate;
        }
        std::sort(BList.begin(), BList.end(), [](pMRec a, pMRec b) { return a->Recid < b->Recid; });
        Position.clear();
        for (std::size_t i = 0; i < IList.size(); ++i)
            Position.insert(IList[i], i);
    }

    // The row's record and the later records of its item, re-planned from requirement r.
    void Renet(pMRec rec, double r)
    {
        std::size_t i = Position.value(rec);
        double a = rec->AvlQty;
        for (bool first = true; i < IList.size() && IList[i]->ItemId == rec->ItemId; ++i, first = false) {
            pMRec m = IList[i];
            if (!first) {
                // The receipts due by this row arrive whatever the earlier rows planned.
                a += m->Receipts;
                r = m->DemandQty;
            }
            m->AvlQty = a;
            const double net = std::max(0.0, r + m->Safe - a);
            m->FinalQty = RoundToLot(net, m->LSize);
            a = a + m->FinalQty - r;
            m->DemandQty = r;
        }
    }

    // Step 5: a component's requirement follows its parent's planned quantity.
    void Propagate()
    {
        SetStatement(*MRP, QStringLiteral("Select * from MRPTABLE order by MRPTABLEID"));
        MRP->open();
        TCloser closer(*MRP);
        TClientDataSet& rows = *MRP->CDS;
        QList<double> levelQty;
        std::size_t i = 0;
        for (rows.First(); !rows.Eof(); rows.Next(), ++i) {
            if (i >= BList.size() || BList[i]->Recid != int(FieldNumber(rows.FieldByName(QStringLiteral("mrptableid")))))
                throw EQvError(QStringLiteral("MRPTABLE changed while the plan was made"));
            pMRec rec = BList[i];
            const int level = int(FieldNumber(rows.FieldByName(QStringLiteral("mlevel"))));
            qsizetype entry;
            if (level < 2) {
                Renet(rec, FieldNumber(rows.FieldByName(QStringLiteral("demandqty"))));
                levelQty.clear();
                entry = 0;
            } else {
                if (level - 2 >= levelQty.size())
                    ImproperTree();
                Renet(rec, levelQty[level - 2] * FieldNumber(rows.FieldByName(QStringLiteral("bomqty"))));
                entry = level - 1;
            }
            SetLevel(levelQty, entry, rec->FinalQty);
        }
    }

    // Step 6: the planned, available and net quantities of every row.
    void WriteBack()
    {
        for (pMRec rec : BList) {
            Work->close();
            Work->Edit(QStringLiteral("MRPTABLE"), QStringLiteral("mrptableid=:id"),
                       TWhereParams{{QStringLiteral("id"), IntToStr(rec->Recid)}});
            Work->Submit(QStringLiteral("finalqty"), Num(rec->FinalQty), QStringLiteral("n"));
            Work->Submit(QStringLiteral("avlqty"), Num(rec->AvlQty), QStringLiteral("n"));
            Work->Submit(QStringLiteral("actualqty"), Num(rec->DemandQty), QStringLiteral("n"));
            Work->Post();
        }
    }

    TDBManager* dbm;
    TQvProvider* qvp;
    TGeneralFunctions* gf;
    TTrace Trace;

    std::unique_ptr<TXDS> Demand, MRP, BOM, BOMMast, Work, SchRec;
    QString BOMId;
    QString LoadBOMSQL, StockSQL, SchRecSQL, StockParamSQL;
    int MRPTableId = 1;
    QList<TDateTime> ReqDateList; // per tree level: the plan date of the last row seen
    QList<double> QtyList;        // per tree level: the quantity of the last row seen
    std::vector<std::unique_ptr<TMRec>> Records;
    std::vector<pMRec> IList; // item and date order
    std::vector<pMRec> BList; // mrptableid order
    QHash<pMRec, std::size_t> Position; // a record's place in IList
};

} // namespace

void TEVAL::DoMRP(const QString& sdate, const QString& edate)
{
    try {
        TDBManager& dbm = NeedSession();
        TDateTime fdate = 0, tdate = 0;
        {
            TXDS aa(QStringLiteral("aa"), dbm.Connection, gf);
            aa.SetBuffered(true);
            aa.SetCDSName(QStringLiteral("nolds_Parse_DoMRP"));
            aa.CDS->SetCommandText(QStringLiteral("select min(demanddate) fdate,max(demanddate) tdate from demand"));
            aa.open();
            TCloser closer(aa);
            TClientDataSet& cds = *aa.CDS;
            cds.First();
            if (!cds.Eof()) {
                if (!cds.Fields(0)->IsNull())
                    fdate = cds.Fields(0)->AsDateTime();
                if (!cds.Fields(1)->IsNull())
                    tdate = cds.Fields(1)->AsDateTime();
            }
        }
        const bool trace = TraceOn();
        TMRPRun run(dbm, qvp, [this, trace](const QString& s) {
            if (trace)
                Trace(s);
        });
        run.StartDate = Trim(sdate).isEmpty() ? fdate : StrToDateTime(Trim(sdate));
        run.EndDate = Trim(edate).isEmpty() ? tdate : StrToDateTime(Trim(edate));
        run.RunMRP();
    } catch (const EQvError& e) {
        LogError(QStringLiteral("DoMRP"), e.Message());
    } catch (const std::exception& e) {
        LogError(QStringLiteral("DoMRP"), QString::fromLocal8Bit(e.what()));
    }
}
