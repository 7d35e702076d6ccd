// Exploded bills of materials: the queue run that builds and revises item trees in bomtree, and
// the preparation of one item's tree as of a date in a work table of the caller.

#include "uBOM.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UParseDatasets.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Reads a column as text. A column the result lacks and a NULL both come back as an empty string,
// so callers cannot tell either from a stored empty value.
QString FieldText(const TClientDataSet& cds, const char* name)
{
    const TField* f = cds.FindField(QString::fromLatin1(name));
    return !f || f->IsNull() ? QString() : f->AsString();
}

// Converts through AsFloat and cuts off any fraction, so 3.0 gives 3. A missing column or a NULL
// gives 0, the same as a stored 0.
int FieldInt(const TClientDataSet& cds, const char* name)
{
    const TField* f = cds.FindField(QString::fromLatin1(name));
    return !f || f->IsNull() ? 0 : int(f->AsFloat());
}

// A component's HasBOM column: a flag ("T", "true", "Y") or a number other than 0.
bool HasBill(const TClientDataSet& cds)
{
    const TField* f = cds.FindField(QStringLiteral("HasBOM"));
    if (!f || f->IsNull())
        return false;
    const QString s = LowerCase(Trim(f->AsString()));
    if (s == QLatin1String("t") || s == QLatin1String("true") || s == QLatin1String("y") || s == QLatin1String("yes"))
        return true;
    // The invariant format keeps the result independent of the machine's decimal separator. "1"
    // and "0.5" count as a bill; "0" and text that is no number, such as "n", do not.
    double v = 0;
    return TryStrToFloat(s, v, TFormatSettings::Invariant()) && v != 0;
}

// Compares with ==, so ids that differ only in case or spaces are different items to the cycle
// test in NewBOM.
bool ExactlyIn(const TStringList& list, const QString& s)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == s)
            return true;
    return false;
}

// One item's rebuild and the delete of its queue rows: a transaction of their own, or inside
// the caller's transaction a savepoint, so that a failure takes back exactly this item's work.
// Where the caller already holds the statement savepoint rule (it undoes everything on a
// failure), nothing of our own is taken and a failure must be raised to that holder.
class TItemTransaction {
public:
    explicit TItemTransaction(TDBManager& dbm) : FDbm(dbm), FRecord(dbm.Connection)
    {
        FName = FRecord->ConnectionName;
        // Read before anything is started. It decides whether Commit and RollBack end a whole
        // transaction or leave the caller's one open.
        FOwn = !dbm.InTransaction();
        FPg = FRecord->Kind() == TDbKind::Postgre;
        // A positive count inside a running transaction means that a holder further out already
        // undoes everything. In that case CanUndo is false and ExplodeBOM passes the failure on.
        const bool held = !FOwn && FRecord->StatementSavepointsHeld > 0;
        FSavepoint = !FOwn && !held && FRecord->dbx;
        if (FOwn)
            dbm.StartTransaction(FName);
        else if (FSavepoint && FPg)
            FRecord->dbx->TakeSavepoint();
        else if (FSavepoint)
            FRecord->dbx->ExecuteDirect(QStringLiteral("savepoint qvbom"));
        // Every failure takes the whole item back, so no statement needs a savepoint of its own.
        ++FRecord->StatementSavepointsHeld;
        // Set last: if starting the transaction or taking the savepoint throws, the counter has
        // not been raised and there is nothing to lower or take back.
        FOpen = true;
    }
    // Covers each way out that skipped Commit. After a Commit or an explicit RollBack, FOpen is
    // false and this does nothing.
    ~TItemTransaction() { RollBack(); }
    TItemTransaction(const TItemTransaction&) = delete;
    TItemTransaction& operator=(const TItemTransaction&) = delete;

    // Whether RollBack takes the item's work back by itself.
    bool CanUndo() const { return FOwn || FSavepoint; }

    void Commit()
    {
        if (!FOpen)
            return;
        FOpen = false;
        --FRecord->StatementSavepointsHeld;
        // Inside a caller's transaction no statement is issued: the item's work simply stays part
        // of that transaction and is made permanent or dropped with it.
        if (FOwn)
            FDbm.Commit(FName);
    }

    void RollBack() noexcept
    {
        if (!FOpen)
            return;
        // Cleared first so that a second call, such as the destructor's after an explicit
        // RollBack, neither lowers the counter twice nor rolls back again.
        FOpen = false;
        --FRecord->StatementSavepointsHeld;
        // The function is noexcept and also runs from the destructor while another exception may
        // be passing, so a failed rollback is logged instead of thrown.
        try {
            if (FOwn)
                FDbm.RollBack(FName);
            else if (FSavepoint && FRecord->dbx && FPg)
                FRecord->dbx->RollbackToSavepoint();
            else if (FSavepoint && FRecord->dbx)
                FRecord->dbx->ExecuteDirect(QStringLiteral("rollback to savepoint qvbom"));
        } catch (const std::exception& e) {
            if (FDbm.gf && FDbm.gf->DoDebug)
                FDbm.gf->DoDebug->Log(FDbm.gf->Qvp_logstr + QStringLiteral("\\uBOM\\ExplodeBOM - ")
                                      + QString::fromLocal8Bit(e.what()));
        }
    }

private:
    TDBManager& FDbm;
    pConnection FRecord;
    QString FName;
    bool FOwn = false, FPg = false, FSavepoint = false, FOpen = false;
};

// A step that ended with a message (missing settings, a cyclic bill): its work is taken back.
class EBOMStop : public EQvError {
public:
    using EQvError::EQvError;
};

} // namespace

// The SQL texts of the settings element xbom.
struct TBOM::TXbom {
    bool Found = false;
    // Kept apart from the texts because an element that is present but empty is accepted, while a
    // missing one stops the item with a message.
    bool HasCreate = false, HasMod = false, HasCount = false, HasNew = false;
    QString Create, Mod, Count, New;
};

TBOM::TBOM() = default;

TBOM::~TBOM()
{
    CloseQueries();
    ords.Clear();
    rords.Clear();
    // work closes as it is freed.
}

void TBOM::Trace(const QString& s) const
{
    if (dbm && dbm->gf && dbm->gf->DoDebug && dbm->gf->DoDebug->Msg)
        dbm->gf->DoDebug->Msg(s);
}

// Creates the shared dataset for Exec on first use. It holds one command at a time, so results
// that must stay readable while statements run come from Open, which makes a dataset of its own.
TXDS& TBOM::Work()
{
    if (!dbm)
        throw EQvError(QStringLiteral("The bill of materials has no database session"));
    if (!work) {
        work = std::make_unique<TXDS>(QStringLiteral("Work"), dbm->Connection, dbm->gf);
        work->SetBuffered(true);
        work->SetCDSName(QStringLiteral("nolds_BOM_Work"));
    }
    return *work;
}

// Makes a fresh buffered dataset on the session's connection. The caller owns it, and several can
// be open at once, as the level queries of NewBOM are.
std::unique_ptr<TXDS> TBOM::Query(const QString& name)
{
    if (!dbm)
        throw EQvError(QStringLiteral("The bill of materials has no database session"));
    auto q = std::make_unique<TXDS>(name, dbm->Connection, dbm->gf);
    q->SetBuffered(true);
    q->SetCDSName(QStringLiteral("nolds_BOM_") + name);
    return q;
}

// The SQL text must be set before this runs, since the parameters are assigned by name to the
// command the dataset already holds.
void TBOM::Bind(TXDS& q, std::initializer_list<TP> params)
{
    for (const TP& p : params)
        qveval::AssignParamByName(q, QString::fromLatin1(p.name), p.value, QString::fromLatin1(p.type));
}

void TBOM::Exec(const QString& sql, std::initializer_list<TP> params)
{
    TXDS& w = Work();
    // Closed before the new text is set and again after the run, so the next Exec starts from a
    // closed dataset even if an earlier one failed halfway.
    w.close();
    w.CDS->SetCommandText(sql);
    Bind(w, params);
    w.execsql();
    w.close();
}

// Returns the result standing on its first row. The dataset lives as long as the returned pointer,
// which is why callers put it in an inner block when later statements write to the same tables.
std::unique_ptr<TXDS> TBOM::Open(const QString& name, const QString& sql, std::initializer_list<TP> params)
{
    std::unique_ptr<TXDS> q = Query(name);
    q->CDS->SetCommandText(sql);
    Bind(*q, params);
    q->open();
    q->CDS->First();
    return q;
}

void TBOM::CloseQueries()
{
    // A failure to close one query must not keep the others open, nor replace the error that
    // ExplodeBOM is handling when it calls this.
    for (std::unique_ptr<TXDS>& q : QList) {
        try {
            q->close();
        } catch (const std::exception&) {
            // Freed all the same.
        }
    }
    QList.clear();
}

TBOM::TXbom TBOM::ReadSettings()
{
    TXbom x;
    // Without a provider, a document or an xbom element, Found stays false. That is not an error
    // here: NewBOM and ReviseBOM raise it once an item needs the settings, so an empty queue runs
    // without them.
    if (!qvp)
        return x;
    const IXMLDocument doc = qvp->GetBOMXML();
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    const TXMLNode xbom = root ? root.ChildNodes().FindNode(QStringLiteral("xbom")) : TXMLNode();
    if (!xbom)
        return x;
    x.Found = true;
    auto text = [&](const char* name, bool& has) {
        const TXMLNode n = xbom.ChildNodes().FindNode(QString::fromLatin1(name));
        has = bool(n);
        return n ? n.Text() : QString();
    };
    x.Create = text("createbom", x.HasCreate);
    x.Mod = text("revisemod", x.HasMod);
    x.Count = text("revisecount", x.HasCount);
    x.New = text("revisenew", x.HasNew);
    return x;
}

// ---- ExplodeBOM -------------------------------------------------------------------------------

void TBOM::ExplodeBOM()
{
    // Read once for the whole run, so each item of the queue is built with the same SQL texts.
    const TXbom x = ReadSettings();
    Trace(QStringLiteral(">>Executing Explode BOM"));
    std::unique_ptr<TXDS> queue = Open(QStringLiteral("CreateBOM"), QStringLiteral("Select * from CreateBOM"), {});
    TClientDataSet& rows = *queue->CDS;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString item = FieldText(rows, "ItemId");
        // Only "new", in any case and with spaces around it, builds a tree from scratch. Other
        // actions, a NULL one included, go to ReviseBOM.
        const bool isNew = LowerCase(Trim(FieldText(rows, "BOMAction"))) == QLatin1String("new");
        // Declared inside the loop so that each item gets its own unit of work, and an item
        // already committed is not touched when a later one fails.
        TItemTransaction t(*dbm);
        try {
            if (isNew)
                NewBOM(item, x);
            else
                ReviseBOM(item, x);
            // Part of the same unit of work as the tree: if the item is rolled back, its queue
            // rows come back too and the item is tried again on the next run.
            Exec(QStringLiteral("delete from createbom where itemid=:id"), {{"id", item}});
            t.Commit();
        } catch (const EBOMStop& e) {
            // The item keeps its old tree and its queue row; the run goes on with the next one.
            CloseQueries();
            // Where nothing can be taken back here, the message alone would leave a half-built
            // tree in the caller's transaction, so the stop is raised again below as an ordinary
            // error.
            const bool undone = t.CanUndo();
            t.RollBack();
            ShowMessage(e.Message());
            if (!undone)
                throw EQvError(e.Message());
        } catch (...) {
            // Other errors end the run. The level queries are closed before the rollback, so none
            // is left open on the connection.
            CloseQueries();
            t.RollBack();
            throw;
        }
    }
}

// Runs the createbom text as a plain select for one parent. NewBOM then runs the same text as an
// insert with the same values, so the rows it reads here are the ones it stores.
std::unique_ptr<TXDS> TBOM::OpenComponents(const QString& S, const QString& parent, int o, const QString& I, int level)
{
    Trace(QStringLiteral("prmparentid - ") + parent);
    Trace(QStringLiteral("prmorderno - ") + IntToStr(o));
    Trace(QStringLiteral("prmbomid - ") + I);
    Trace(QStringLiteral("prmlevelno - ") + IntToStr(level));
    return Open(QStringLiteral("BOMLevel"), S,
                {{"prmparentid", parent}, {"prmorderno", IntToStr(o)}, {"prmbomid", I}, {"prmlevelno", IntToStr(level)}});
}

// Walks the bill depth first, with one open query per level in QList. Rows are stored level by
// level as they are found, while ords collects their numbers in tree order; the last step
// renumbers by it. If A has B and C, and B has D, and the rows are stored as B=1, C=2, D=3, ords
// ends as 0,1,3,2,0 and the result is B=1, D=2, C=3.
void TBOM::NewBOM(const QString& I, const TXbom& x)
{
    if (!x.Found)
        throw EBOMStop(QStringLiteral("Unable to find the xbom node in XML"));
    if (!x.HasCreate)
        throw EBOMStop(QStringLiteral("Unable to find the createbom node in xbom Node"));
    const QString& S = x.Create;
    Exec(QStringLiteral("delete from bomtree where bomid=:id"), {{"id", I}});

    ords.Clear();
    // The two zeros are end marks around the real numbers. The first makes position 1 the place of
    // the first row; the renumbering loop leaves both out.
    ords.Add(QStringLiteral("0"));
    ords.Add(QStringLiteral("0"));
    int p = 0; // the place in ords of the row the walk stands on
    int o = 0; // rows inserted so far
    parents.Clear();
    // Runs parallel to QList: entry k is the item whose components query k holds. Both must be
    // pushed and popped together, or the cycle test looks at the wrong ancestors.
    parents.Add(I);
    QString parent = I;
    CloseQueries();
    QList.push_back(OpenComponents(S, I, o, I, 1));
    for (;;) {
        // The level is the depth of the query stack: the item's direct components, read by query
        // 0, get level 1.
        const int k = int(QList.size()) - 1;
        TClientDataSet& q = *QList.back()->CDS;
        if (!q.IsEmpty()) {
            Exec(QStringLiteral("Insert into bomtree ") + S,
                 {{"prmparentid", parent}, {"prmorderno", IntToStr(o)}, {"prmbomid", I}, {"PrmLevelno", IntToStr(k + 1)}});
            // Raised only after the insert, which needs the same starting number as the select
            // that filled q.
            o += q.RecordCount();
            // Steps from the parent onto its first component. The new numbers go in from here,
            // directly behind the parent and before its next sibling: with p = 1 and ords 0,1,2,0,
            // a child numbered 3 gives 0,1,3,2,0.
            ++p;
            int at = p;
            for (q.First(); !q.Eof(); q.Next())
                ords.Insert(at++, IntToStr(FieldInt(q, "orderno")));
            q.First();
            // The walk descends into the first component whether it has a bill or not.
            parent = FieldText(q, "childid");
        } else {
            // The item just entered has no components, so its query and its parents entry go
            // before the walk moves on to a sibling.
            QList.pop_back();
            parents.Delete(parents.Count() - 1);
            // Up to the next component with a bill of its own. Every component reached counts
            // in p, those without a bill too, so that later insertion points stay right; the
            // walk goes on with their next sibling rather than leaving the level.
            bool found = false;
            while (!QList.empty() && !found) {
                TClientDataSet& up = *QList.back()->CDS;
                for (up.Next(); !up.Eof(); up.Next()) {
                    ++p;
                    if (HasBill(up)) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    QList.pop_back();
                    parents.Delete(parents.Count() - 1);
                }
            }
            if (!found)
                break;
            parent = FieldText(*QList.back()->CDS, "Childid");
        }
        // The size is taken before the push, so with one query open the new one asks for level 2.
        QList.push_back(OpenComponents(S, parent, o, I, int(QList.size()) + 1));
        // An item that is its own ancestor would make the walk descend without end. Only the
        // current path is tested, so the same part may occur in several branches.
        if (ExactlyIn(parents, parent))
            throw EBOMStop(QStringLiteral("Cyclic reference encountered in BOMTree. Parent Id ") + parent);
        parents.Add(parent);
    }

    // Pre-order numbers 1, 2, ...: first negative, so old and new numbers never collide.
    for (int i = 1; i <= ords.Count() - 2; ++i) {
        Trace(QStringLiteral("newno - ") + IntToStr(-i));
        Trace(QStringLiteral("oldno - ") + ords[i]);
        Trace(QStringLiteral("bomid - ") + I);
        Exec(QStringLiteral("update bomtree set orderno = :newno where orderno = :oldno and bomid=:bomid"),
             {{"newno", IntToStr(-i)}, {"oldno", ords[i]}, {"bomid", I}});
    }
    // Only this bill's rows: another bill's negative numbers belong to a build still under way.
    Exec(QStringLiteral("update bomtree set orderno = abs(orderno) where orderno < 0 and bomid=:bomid"), {{"bomid", I}});
    CloseQueries();
    ords.Clear();
    parents.Clear();
}

// Adds the item's changed links, hangs the stored tree of each new component under its link, and
// then hands the result to the trees that contain the item. The checks for missing tags come
// between the steps, so a stop can follow real changes; the caller takes those back.
void TBOM::ReviseBOM(const QString& I, const TXbom& x)
{
    if (!x.Found)
        throw EBOMStop(QStringLiteral("xbom tag is not found in xml doc"));
    if (!x.HasMod)
        throw EBOMStop(QStringLiteral("<revisemod> tag is not found in <xbom> node"));
    Exec(QStringLiteral("Insert into bomtree ") + x.Mod, {{"parentid", I}});
    Exec(QStringLiteral("update bomtree set orderno=abs(orderno) where orderno<0 and bomid=:itemid"), {{"itemid", I}});
    if (!x.HasCount)
        throw EBOMStop(QStringLiteral("<revisecount> tag is not found in <xbom> tag"));
    int n = 0;
    {
        std::unique_ptr<TXDS> c = Open(QStringLiteral("ReviseCount"), x.Count, {{"parentid", I}});
        // The number of rows returned is what counts, not a value in them: each row stands for one
        // link that revisenew delivers by its number rno.
        n = c->CDS->RecordCount();
    }
    if (!x.HasNew)
        throw EBOMStop(QStringLiteral("<revisenew> tag is not found in <xbom> tag"));
    // How far the links after this point have moved so far. The order number from revisenew does
    // not include the earlier insertions of this loop, so the sum is added to it.
    int shift = 0;
    for (int r = 1; r <= n; ++r) {
        Exec(QStringLiteral("delete from bomtemp"));
        Exec(QStringLiteral("insert into bomtemp ") + x.New, {{"parentid", I}, {"rno", IntToStr(r), "n"}});
        QString child;
        int t = 0;
        bool found = false;
        {
            std::unique_ptr<TXDS> temp = Open(QStringLiteral("BOMTemp"), QStringLiteral("select * from bomtemp"), {});
            TClientDataSet& cds = *temp->CDS;
            if (!cds.IsEmpty()) {
                found = true;
                t = FieldInt(cds, "orderno");
                child = FieldText(cds, "childid");
            }
        }
        // Nothing was inserted for this number, so the shift stays as it is.
        if (!found)
            continue;
        Exec(QStringLiteral("update bomtemp set orderno = orderno + :uorderno"), {{"uorderno", IntToStr(shift)}});
        Exec(QStringLiteral("insert into bomtemp select * from bomtree where bomid = :prmbomid"), {{"prmbomid", child}});
        // The link takes t + shift and its subtree the numbers behind it. With t = 3, no shift and
        // a child tree of two links, the link is 3, the subtree 4 and 5, and g is 3.
        const int g = RenumberTempRows(child, t + shift);
        // Must come before bomid is rewritten: until then the child's id is what separates the
        // copied rows from the link itself, whose level must not change.
        Exec(QStringLiteral("update bomtemp set levelno = levelno+1 where bomid = :childid"), {{"childid", child}});
        Exec(QStringLiteral("update bomtemp set bomid = :bomid where bomid = :childid"), {{"bomid", I}, {"childid", child}});
        // Makes the gap before the rows go in. In the example, the old row 3 moves to 6. Done
        // after the insert, it would move the new rows as well.
        Exec(QStringLiteral("update bomtree set orderno = orderno + :uorderno where bomid = :bomid and orderno >= :porderno"),
             {{"uorderno", IntToStr(g)}, {"bomid", I}, {"porderno", IntToStr(t + shift)}});
        Exec(QStringLiteral("insert into bomtree select * from bomtemp"));
        shift += g;
    }

    // The trees that hold the item take its new subtree, each once.
    QStringList trees;
    auto collect = [&](const QString& sql) {
        std::unique_ptr<TXDS> c = Open(QStringLiteral("ChangeBOM"), sql, {{"itemid", I}});
        TClientDataSet& cds = *c->CDS;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const QString id = FieldText(cds, "ChangeBOM");
            // A tree is listed once per row that names it, for instance when it uses the item in
            // two places, but ApplyRevision already replaces each occurrence in one call.
            if (!trees.contains(id))
                trees << id;
        }
        return !cds.IsEmpty();
    };
    // The occurrences in BOMTree are used only when ApplyRevisions has no row for the item;
    // otherwise its list alone decides which trees change.
    if (!collect(QStringLiteral("Select ParentId as ChangeBOM from ApplyRevisions where bomid = :itemid")))
        collect(QStringLiteral("Select BOMID as ChangeBOM from BOMTree where ChildId = :itemid"));
    for (const QString& tree : trees)
        ApplyRevision(tree, I);
}

// Numbers the rows of tree B in bomtemp from s + 1 in their present order and returns how many
// numbers the link at s and its subtree take. With s = 4 and rows P-C, P-C (a second version) and
// C-D, they get 5, 5 and 6, and the result is 3. An empty tree gives 1, for the link alone.
int TBOM::RenumberTempRows(const QString& B, int s)
{
    struct TRow {
        QString parent, child;
        int orderno;
    };
    // Read completely before the first update, so the changing order numbers cannot disturb the
    // sequence being read.
    std::vector<TRow> rows;
    {
        std::unique_ptr<TXDS> q = Open(QStringLiteral("Renumber"),
                                    QStringLiteral("select * from bomtemp where BOMId = :prmbomid order by orderno"),
                                    {{"prmbomid", B}})
                                   ;
        TClientDataSet& cds = *q->CDS;
        for (cds.First(); !cds.Eof(); cds.Next())
            rows.push_back({FieldText(cds, "parentid"), FieldText(cds, "childid"), FieldInt(cds, "orderno")});
    }
    int v = s + 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TRow& r = rows[i];
        Exec(QStringLiteral("update bomtemp set orderno = :prmuord where bomid = :prmbomid and parentid = :prmparentid "
                            "and childid = :prmchildid and orderno = :prmord"),
             {{"prmuord", IntToStr(v), "n"},
              {"prmbomid", B},
              {"prmparentid", r.parent},
              {"prmchildid", r.child},
              {"prmord", IntToStr(r.orderno), "n"}});
        // Versions of one link keep one number.
        const bool sameLink = i + 1 < rows.size() && rows[i + 1].parent == r.parent && rows[i + 1].child == r.child;
        if (!sameLink)
            ++v;
    }
    // The numbers taken, the new link's own included: versions that share a number take one.
    return v - s;
}

void TBOM::ApplyRevision(const QString& P, const QString& I)
{
    Exec(QStringLiteral("delete from bomtemp"));
    struct TOccurrence {
        int orderno, level;
    };
    std::vector<TOccurrence> found;
    {
        std::unique_ptr<TXDS> q = Open(QStringLiteral("Occurrences"),
                                    QStringLiteral("Select * from BOMTree where BOMId = :BOMId and ChildId = :ItemId"),
                                    {{"BOMId", P}, {"ItemId", I}})
                                   ;
        TClientDataSet& cds = *q->CDS;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const int ono = FieldInt(cds, "OrderNo");
            // Versions of one link share an order number and have one subtree between them, so
            // each number is kept once.
            if (std::none_of(found.begin(), found.end(), [ono](const TOccurrence& o) { return o.orderno == ono; }))
                found.push_back({ono, FieldInt(cds, "LevelNo")});
        }
    }
    // From the highest order number down: the shift after one replaced subtree then never moves
    // an occurrence still to be replaced.
    std::sort(found.begin(), found.end(), [](const TOccurrence& a, const TOccurrence& b) { return a.orderno > b.orderno; });
    for (const TOccurrence& L : found) {
        Exec(QStringLiteral("Insert into bomtemp select * from bomtree where BOMId = :Itemid"), {{"Itemid", I}});
        const int s = L.orderno;
        int e = 0;
        int newSpan = 0;
        {
            // The first later row at the occurrence's level or above ends its old subtree; the
            // search starts right after the occurrence, so that an occurrence without a subtree
            // keeps the sibling that follows it.
            std::unique_ptr<TXDS> q = Open(QStringLiteral("SubtreeEnd"),
                                        QStringLiteral("Select Min(OrderNo) As MaxOrd from BOMTree where BOMId = :BomId and "
                                                       "OrderNo > :StartOrder and LevelNo <= :LevelNo"),
                                        {{"BomId", P}, {"StartOrder", IntToStr(s), "n"}, {"LevelNo", IntToStr(L.level), "n"}})
                                       ;
            TClientDataSet& cds = *q->CDS;
            // Min over no rows yields NULL, which becomes 0 and then -1: the occurrence's subtree
            // runs to the end of the tree.
            e = (cds.IsEmpty() || cds.FieldCount() == 0 || cds.Fields(0)->IsNull() ? 0 : int(cds.Fields(0)->AsFloat())) - 1;
            // Stands for the end of the tree, so order numbers have to stay at or below it. The
            // shift further down then finds no rows to move.
            if (e < 0)
                e = 32000;
        }
        {
            std::unique_ptr<TXDS> q = Open(QStringLiteral("SubtreeSize"), QStringLiteral("select max(orderno) from bomtemp"), {})
                                       ;
            TClientDataSet& cds = *q->CDS;
            // I's own tree is numbered from 1, so its highest number is also the count of numbers
            // it needs. An empty tree gives 0, and the old subtree is just removed.
            newSpan = cds.IsEmpty() || cds.FieldCount() == 0 || cds.Fields(0)->IsNull() ? 0 : int(cds.Fields(0)->AsFloat());
        }
        // Begins at s + 1: the row of the occurrence itself, with its quantities and versions,
        // stays in P.
        Exec(QStringLiteral("Delete from BOMTree where BOMId = :Bomid and OrderNo >= :StartOrder and OrderNo <= :EndOrder"),
             {{"Bomid", P}, {"StartOrder", IntToStr(s + 1), "n"}, {"EndOrder", IntToStr(e), "n"}});
        // The rows after the old subtree move by the new size minus the old.
        Exec(QStringLiteral("Update BOMTree Set OrderNo = OrderNo + :RCount where BOMId = :BOMId and OrderNo > :EndOrder"),
             {{"RCount", IntToStr(newSpan - (e - s)), "n"}, {"BOMId", P}, {"EndOrder", IntToStr(e), "n"}});
        // Rebases the copy from I's numbering to P's. It follows the size query, which needs the
        // numbers as they were, and comes before the insert, which needs BOMId to be P.
        Exec(QStringLiteral("Update BOMTemp set OrderNo = :StartOrder + OrderNo, BOMId = :BOMId, LevelNo = LevelNo + "
                            ":ParentLevel"),
             {{"StartOrder", IntToStr(s), "n"}, {"BOMId", P}, {"ParentLevel", IntToStr(L.level), "n"}});
        Exec(QStringLiteral("insert into bomtree select * from bomtemp"));
        Exec(QStringLiteral("delete from bomtemp"));
    }
}

// ---- PrepareBOM -------------------------------------------------------------------------------

void TBOM::PrepareBOM(const QString& TableName, const QString& Itemid, TDateTime EffectiveDate)
{
    // The work table comes from an expression: it must be a plain (or schema-qualified) name.
    QvProviderInternal::CheckQualifiedSqlIdentifier(TableName, QStringLiteral("table"));
    // Itemid is either one item or a query whose first column lists items. The first six letters
    // decide, so an item id that begins with "select" in any case is taken for a query.
    if (LowerCase(Trim(Itemid).left(6)) != QLatin1String("select")) {
        PrepareItemBOM(TableName, Itemid, EffectiveDate);
        return;
    }
    const QString sql = OnReplaceTempTable ? OnReplaceTempTable(Itemid) : Itemid;
    // The list is complete and the query closed before the first item is prepared, since preparing
    // creates and drops tables.
    QStringList items;
    {
        std::unique_ptr<TXDS> q = Open(QStringLiteral("Items"), sql, {});
        TClientDataSet& cds = *q->CDS;
        for (cds.First(); !cds.Eof(); cds.Next())
            items << (cds.FieldCount() == 0 || cds.Fields(0)->IsNull() ? QString() : cds.Fields(0)->AsString());
    }
    for (const QString& item : items)
        PrepareItemBOM(TableName, item, EffectiveDate);
}

void TBOM::PrepareItemBOM(const QString& T, const QString& I, TDateTime D)
{
    const QString n = IntToStr(dbm ? dbm->gf->SesCount : 0);
    // The session count in the name and in connectno keeps the rows of different sessions apart in
    // the shared work table.
    const QString X = QStringLiteral("btemp") + n;
    Trace(QStringLiteral(">>Executing Prepare BOM-"));
    try {
        Exec(QStringLiteral("drop table ") + X);
    } catch (const EQvError&) {
        // There was none left from an earlier run.
    }
    // The condition is false for each row, so this copies the columns of bomtree and none of its
    // data.
    Exec(QStringLiteral("create table ") + X + QStringLiteral(" as select * from bomtree where 1=0"));
    try {
        // A root row for the item itself at order 0 and level 0, which bomtree does not hold in
        // this form. It sorts before the components, whose numbers start at 1.
        Exec(QStringLiteral("insert into ") + X
                 + QStringLiteral(" (orderno, parentid, childid, bomid, parentqty, childqty, levelno) values "
                                  "(0,:itemid,:itemid,:itemid, 1,1,0)"),
             {{"itemid", I}});
        Exec(QStringLiteral("insert into ") + X + QStringLiteral(" select * from bomtree where bomid = :itemid"),
             {{"itemid", I}});
        // Added last, because the final insert matches columns by position: the work table needs
        // the columns of bomtree in the same order, followed by connectno.
        Exec(QStringLiteral("alter table ") + X + QStringLiteral(" add connectno numeric(5)"));
        Exec(QStringLiteral("update ") + X + QStringLiteral(" set connectno=:c"), {{"c", n}});
        // Clears what an earlier call of this session left for the same item, so repeated
        // preparation does not double the rows.
        Exec(QStringLiteral("delete from ") + T + QStringLiteral(" where connectno=:cno and bomid=:id"),
             {{"cno", n}, {"id", I}});
        Exec(QStringLiteral("Insert into ") + T + QStringLiteral(" select * from ") + X);
    } catch (...) {
        // The create was DDL (committed at once on MariaDB): the table must not outlive the run.
        try {
            Exec(QStringLiteral("drop table ") + X);
        } catch (const EQvError&) {
            // The first failure is the one to report.
        }
        throw;
    }
    Exec(QStringLiteral("drop table ") + X);
    // Runs on the copied rows in the work table, so the history in bomtree stays complete for
    // other dates.
    ResolveVersions(T, I, D);
    // Last step: the root moves from order 0, level 0 to 1 and 1, and its components follow by the
    // same amount.
    Exec(QStringLiteral("update ") + T
             + QStringLiteral(" set orderno=orderno+1, levelno=levelno+1 where connectno=:cno and bomid=:id"),
         {{"cno", n}, {"id", I}});
}

// Leaves for each link the version in force on date D and removes links not yet valid or marked
// "d", with all that hangs below them. With versions of January, March and September and D in
// June, March replaces January, September is deleted, and March stays.
void TBOM::ResolveVersions(const QString& T, const QString& I, TDateTime D)
{
    const QString n = IntToStr(dbm ? dbm->gf->SesCount : 0);
    struct TRow {
        QString parent, child, status;
        int orderno = 0, level = 0;
        TDateTime date = 0;
    };
    // A snapshot taken before the deletes. The loop goes on meeting rows already deleted from the
    // table, and deleting those again has no effect.
    std::vector<TRow> rows;
    {
        std::unique_ptr<TXDS> q = 
            Open(QStringLiteral("Versions"),
                 QStringLiteral("Select * from ") + T
                     + QStringLiteral(" where bomid = :bomid and connectno = :cno order by orderno, effectivedate"),
                 {{"bomid", I}, {"cno", n}})
                ;
        TClientDataSet& cds = *q->CDS;
        const TField* date = cds.FindField(QStringLiteral("effectivedate"));
        for (cds.First(); !cds.Eof(); cds.Next()) {
            TRow r;
            r.parent = FieldText(cds, "parentid");
            r.child = FieldText(cds, "childid");
            r.status = Trim(FieldText(cds, "rstatus"));
            r.orderno = FieldInt(cds, "orderno");
            r.level = FieldInt(cds, "levelno");
            r.date = date && !date->IsNull() ? date->AsDateTime() : 0;
            rows.push_back(r);
        }
    }
    if (rows.empty())
        return;
    const QString one = QStringLiteral(" where orderno = :ono and effectivedate = :edate and bomid=:bomid and connectno=:cno");
    const QString upTo =
        QStringLiteral(" where orderno = :ono and effectivedate <= :edate and bomid=:bomid and connectno=:cno");
    const QString all = QStringLiteral(" where orderno = :ono and bomid=:bomid and connectno=:cno");
    // Matches the exact date of one row, not the dates after it. Further future versions are
    // removed as the loop reaches them.
    const QString later =
        QStringLiteral(" where orderno = :ono and bomid=:bomid and connectno=:cno and effectivedate=:edate");
    auto del = [&](const QString& cond, const TRow& r) {
        // This condition has no :edate parameter, so the date is left out of the binding.
        if (cond == all)
            Exec(QStringLiteral("delete from ") + T + cond, {{"ono", IntToStr(r.orderno), "n"}, {"bomid", I}, {"cno", n}});
        else
            Exec(QStringLiteral("delete from ") + T + cond,
                 {{"ono", IntToStr(r.orderno), "n"}, {"edate", DateTimeToStr(r.date), "d"}, {"bomid", I}, {"cno", n}});
    };
    // -1 means that no cut is active. Otherwise, rows deeper than L belong to the removed link
    // until a row at level L or above appears.
    int L = -1; // the level under which links are cut
    // The last link handled, which the loop compares with the next row. The first row has no
    // predecessor, so it gets the date and status tests here on its own.
    TRow prev = rows.front();
    if (prev.date > D) {
        del(later, prev);
        L = prev.level;
    } else if (prev.status == QLatin1String("d")) {
        del(upTo, prev);
        L = prev.level;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const TRow& R = rows[i];
        if (R.parent == prev.parent && R.child == prev.child) {
            // Another version of the same link.
            if (R.date > D) {
                del(later, R);
                // prev and L stay unchanged: a future version neither replaces the one in force
                // nor ends a cut that is under way.
                continue;
            }
            del(one, prev);
            // A valid version after a deleted one brings the link back, so the cut is lifted
            // before its subtree is reached.
            if (R.status != QLatin1String("d"))
                L = -1;
        }
        if (L >= 0) {
            if (R.level > L) {
                // Removes each version of a link below the cut, whatever its date. prev is left on
                // the cut link, so a later version of that link would still be recognised.
                del(all, R);
                continue;
            }
            // The subtree has ended. This row is a sibling or lies higher up, and is judged by its
            // own date and status below.
            L = -1;
        }
        prev = R;
        if (R.date > D) {
            del(later, R);
            L = R.level;
        } else if (R.status == QLatin1String("d")) {
            // A version marked "d" on or before D takes itself and the older versions out, and
            // from here on its subtree is cut.
            del(upTo, R);
            L = R.level;
        }
    }
}
