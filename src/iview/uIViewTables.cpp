/*
 * Copies an iview definition from its XML nodes into rows of the relational iview tables. A store
 * takes iname and icaption from enode, gets fresh datasets from Prepare, deletes the iview's old
 * rows and then runs the writers in WriteAll's order. The writers share cxds, while Sxds serves
 * the value rows nested inside the hyperlink loop; they find their rows by iname and, where an
 * iview can have several, a key taken from the node. UpdateIViewTables repeats this for the stored
 * iviews and sorts the failures by iview. ErrorMsg carries the outcome to the caller.
 */
#include "uIViewTables.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIviewNodes.h"
#include "uIviewRows.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace iviewnodes;
using namespace iviewrows;

namespace {

// Type codes handed to Submit with each value: ordinals and sizes go as kN, names, texts and T/F
// flags as kC.
const QString kC = QStringLiteral("c");
const QString kN = QStringLiteral("n");

// How many numbered error-file names follow iviewtbl.txt before the object gives up the file.
constexpr int kErrorFileNames = 9;

TWhereParams Key(const QString& iname)
{
    return {{QStringLiteral("iname"), iname}};
}

// The name must be the placeholder used in the where text that goes with it: Key("sales", "fname",
// "qty") fills :iname and :fname in "INAME = :iname and F_NAME = :fname".
TWhereParams Key(const QString& iname, const QString& name, const QString& value)
{
    return {{QStringLiteral("iname"), iname}, {name, value}};
}

QString Attr(const TXMLNode& node, const char* name)
{
    return node.Attributes(QString::fromLatin1(name));
}

QString Code(const char* code)
{
    return QString::fromLatin1(code);
}

} // namespace

TIViewTables::TIViewTables(TQvProvider* qvp) : Qvprovider(qvp)
{
    OpenErrorFile();
}

// The datasets are null until the first Prepare, and ErrorFile is null when none of its names
// could be opened, hence the checks.
TIViewTables::~TIViewTables()
{
    for (auto* x : {&cxds, &ixds, &Sxds, &qxds})
        if (*x)
            (*x)->close();
    if (ErrorFile)
        ErrorFile->close();
}

void TIViewTables::OpenErrorFile()
{
    // Ten tries at most: n = 0 gives iviewtbl.txt, n = 3 gives iviewtbl3.txt. When all of them
    // fail ErrorFile stays null and Report works without the file.
    for (int n = 0; n <= kErrorFileNames; ++n) {
        const QString name = n == 0 ? QStringLiteral("iviewtbl.txt") : QStringLiteral("iviewtbl%1.txt").arg(n);
        auto f = std::make_unique<QFile>(QDir::current().filePath(name));
        // Owner-only, as every trace of the program.
        const QString error = OpenOwnerOnly(*f);
        if (error.isEmpty()) {
            ErrorFile = std::move(f);
            return;
        }
        // The first failure's text stays the object's report; later names are tried silently.
        if (ErrorMsg.isEmpty())
            ErrorMsg = error + QStringLiteral(": ") + name;
        errorstr.clear();
    }
}

// Can run before the first Prepare, while qvpro is still null; the log is then reached through the
// provider given at construction. ErrorMsg is left alone: a writer whose failure must count for
// the store sets it itself or goes through ReportRow.
void TIViewTables::Report(const QString& writer, const QString& message)
{
    if (qvpro || Qvprovider) {
        TGeneralFunctions& gf = *(qvpro ? qvpro : Qvprovider)->dbm->gf;
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uIViewTables\\") + writer + QStringLiteral(" - ") + message);
        gf.DoDebug->Msg(message);
    }
    if (ErrorFile) {
        ErrorFile->write(ToCp1252(message) + "\r\n");
        // Flushed per message, so that a line does not wait in the buffer until the object is
        // destroyed.
        ErrorFile->flush();
    }
}

// Only raises FServerRefused. A failure that is not an ESqlError leaves the flag as it was, and
// UpdateIViewTables lowers it before each iview.
QString TIViewTables::Failure(const std::exception& e)
{
    if (dynamic_cast<const ESqlError*>(&e))
        FServerRefused = true;
    return ErrorMessage(e);
}

// Keeps the first message: if a column and later a parameter fail, both are logged but ErrorMsg
// holds the column's text. A main row failure, set before these writers run, is kept the same way.
void TIViewTables::ReportRow(const QString& writer, const QString& message)
{
    Report(writer, message);
    if (ErrorMsg.isEmpty())
        ErrorMsg = message;
}

// Must run before the writers, which use cxds and Sxds without a null check. The old datasets are
// dropped rather than reused because defQvp may have changed since the last store, and they came
// from the earlier provider.
void TIViewTables::Prepare()
{
    qvpro = defQvp ? defQvp : Qvprovider;
    for (auto* x : {&cxds, &ixds, &Sxds, &qxds})
        if (*x) {
            (*x)->close();
            x->reset();
        }
    TDBManager* dbm = qvpro->dbm;
    cxds.reset(dbm->GetXDS(nullptr));
    Sxds.reset(dbm->GetXDS(nullptr));
    qxds.reset(dbm->GetXDS(nullptr));
    qxds->SetBuffered(true);
    // Taken from the construction provider even when defQvp redirects the rows; UpdateIViewTables
    // reads its list of iviews through it.
    ixds.reset(Qvprovider->dbm->GetXDS(nullptr));
    ixds->SetBuffered(true);
}

// enode must be set, as its name attribute becomes the key of the rows deleted and written.
// ErrorMsg is emptied first, so that a text left by OpenErrorFile or an earlier store does not
// count as this store's failure. Prepare comes before the ForZIR branch, so the designer hooks
// find Provider() already set.
void TIViewTables::InsertIntoIViewTables()
{
    iname = Attr(enode, "name");
    icaption = Attr(enode, "caption");
    ErrorMsg.clear();
    Prepare();
    if (ForZIR) {
        // Both hooks are checked before the first is called, so the delete hook does not run when
        // there is no insert hook to follow it.
        if (!OnDeleteFromZIRTbl || !OnInsertIntoDWBIViewTables) {
            ErrorMsg = QStringLiteral("The designer save is not available");
            ConvErrList << ErrorMsg;
            return;
        }
        OnDeleteFromZIRTbl(*this);
        OnInsertIntoDWBIViewTables(*this);
        return;
    }
    DeleteRecordsInIviewTables();
    WriteAll();
}

// The main row goes first because its writer overwrites ErrorMsg on failure, while the later ones
// fill it only when it is empty. Placed later, a main row failure would replace the message of a
// row that failed before it.
void TIViewTables::WriteAll()
{
    InsertIntoIViewMainTable();
    InsertIntoIViewColsTable();
    InsertIntoIviewSubTotalsTable();
    InsertIntoIviewButtonsTable();
    InsertIntoIviewParamsTable();
    InsertIntoIviewSqlTable();
    InsertIntoIviewHyperlinksTable();
}

void TIViewTables::UpdateIViewTables()
{
    Prepare();
    TClientDataSet& list = *ixds->CDS;
    list.SetCommandText(QStringLiteral("select distinct name from iviews"));
    ixds->open();
    if (list.IsEmpty())
        return;
    QStringList names;
    // The names are copied and the dataset closed before the loop, so the query on iviews is not
    // left open while definitions are loaded and rows written.
    for (list.First(); !list.Eof(); list.Next())
        names << list.FieldByName(QStringLiteral("name"))->AsString();
    ixds->close();
    FailedIViews.clear();
    RefusedIViews.clear();
    for (const QString& name : names) {
        // ErrorMsg keeps the last failure of the run; this iview's own is told apart.
        const QString earlier = ErrorMsg;
        // If A fails with "x", B succeeds and C fails with "y", B starts from an empty text and
        // gets "x" back at the end, while C leaves "y". FailedIViews then lists A and C.
        ErrorMsg.clear();
        FServerRefused = false;
        try {
            // Held in a member, so the document stays alive while enode points into it.
            axml = qvpro->GetStructure(QStringLiteral("iviews"), name, QString(), QString());
            if (!axml || !axml->DocumentElement())
                throw EQvError(QStringLiteral("iviews [") + name + QStringLiteral("] is not available..."));
            enode = axml->DocumentElement();
            iname = Attr(enode, "name");
            icaption = Attr(enode, "caption");
            // Reached only with a loaded definition: an iview whose XML is not available has
            // thrown above and keeps its old rows.
            DeleteRecordsInIviewTables();
            if (pnlBtm)
                pnlBtm(QStringLiteral("Storing Values to ") + iname + QStringLiteral("(IView) tables"));
            WriteAll();
        } catch (const std::exception& e) {
            errorstr = Failure(e);
        }
        // errorstr comes from the catch above or from InsertIntoIViewMainTable, which clears it on
        // entry. An iview that raised nothing has passed through there, so no text of the previous
        // iview is left. Failures of the other writers arrive in ErrorMsg alone.
        if (!errorstr.isEmpty()) {
            Report(QStringLiteral("UpdateIViewTables"), errorstr);
            ErrorMsg = errorstr;
        }
        if (!ErrorMsg.isEmpty()) {
            FailedIViews << Trim(name) + QStringLiteral(": ") + ErrorMsg;
            if (FServerRefused)
                RefusedIViews << Trim(name);
        } else
            ErrorMsg = earlier;
    }
}

// Stores the iview's single IVIEWMAIN row, found by iname alone. The values come from the "iview"
// child of enode; without that child Required throws and the row fails. On failure errorstr stays
// set for UpdateIViewTables to see.
void TIViewTables::InsertIntoIViewMainTable()
{
    errorstr.clear();
    try {
        const TXMLNode iv = Required(enode, QStringLiteral("iview"));
        TXDS& x = *cxds;
        x.close();
        x.ClearEdit();
        SubmitMainRow(x, iv, iname, icaption, false);
        x.AddOrEdit(QStringLiteral("IVIEWMAIN"), QStringLiteral("INAME = :iname"), Key(iname));
        x.close();
    } catch (const std::exception& e) {
        errorstr = Failure(e);
    }
    if (!errorstr.isEmpty()) {
        Report(QStringLiteral("InsertIntoIViewMainTable"), errorstr);
        ErrorMsg = errorstr;
    }
}

namespace {

// A column name the servers compare as its lower case (letters, digits and "_" only): another
// name that a find could match is then the same in lower case.
bool PlainName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Qt's isLetterOrNumber also accepts letters and digits of other scripts, so the character
    // must be below 128 as well: "Qty_1" passes, "net total" and "größe" do not.
    for (const QChar c : name)
        if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber())))
            return false;
    return true;
}

} // namespace

void TIViewTables::InsertIntoIViewColsTable()
{
    // Right after the iview's column rows were deleted, a column can only be stored already if
    // this write gave it before: a new name is inserted without looking for it first.
    bool cleared = FColsCleared && FColsClearedFor == iname;
    // Used up by this call: a second write without a new delete must look each column up, since
    // its rows may be there already.
    FColsCleared = false;
    QSet<QString> written;
    int ordno = 0;
    for (const TXMLNode& col : enode.ChildNodes()) {
        const QString cat = Attr(col, "cat");
        if (cat != u"querycol" && cat != u"column")
            continue;
        try {
            // Counted before the row is tried, so a failing column leaves a gap: when the second
            // of three fails, the others are numbered 1 and 3.
            ++ordno;
            TXDS& x = *cxds;
            x.ClearEdit();
            SubmitColumnRow(x, col, iname, icaption, ordno, false);
            const QString name = ReqText(col, QStringLiteral("a2"));
            const QString key = name.toLower();
            const bool plain = PlainName(name);
            // With the columns qty, price and QTY after a delete, the first two are inserted
            // directly; the third finds its key "qty" in written and goes through AddOrEdit. A
            // name such as "net total" goes through AddOrEdit too and ends the direct inserts for
            // the columns after it.
            if (cleared && plain && !written.contains(key))
                x.insert(QStringLiteral("IVIEWCOLS"));
            else
                x.AddOrEdit(QStringLiteral("IVIEWCOLS"), QStringLiteral("INAME = :iname and F_NAME = :fname"),
                            Key(iname, QStringLiteral("fname"), name));
            // Also a name that fails to store: whether a row of it is there is unknown. After
            // any other name (which the server may compare to a plain one by its own rules,
            // trailing blanks or accents) every later name is looked for.
            written.insert(key);
            cleared = cleared && plain;
            x.close();
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIViewColsTable"), Failure(e));
        }
    }
}

// The properties read with ReqText and Required must exist but may be empty; a missing one fails
// this subtotal only. Rows are keyed by iname and the text of a1, so two subtotals on one key
// column address the same row.
void TIViewTables::InsertIntoIviewSubTotalsTable()
{
    int ordno = 0;
    for (const TXMLNode& st : enode.ChildNodes()) {
        if (Attr(st, "cat") != u"subtotals")
            continue;
        try {
            ++ordno;
            const QString key = ReqText(st, QStringLiteral("a1"));
            const TXMLNode a4 = Required(st, QStringLiteral("a4"));
            const TXMLNode a5 = Required(st, QStringLiteral("a5"));
            const QString caption = ReqText(st, QStringLiteral("a12"));
            const QString order = ReqText(st, QStringLiteral("a13"));
            TXDS& x = *cxds;
            x.ClearEdit();
            const auto S = [&](const char* c, const QString& v, const QString& t) { x.Submit(Code(c), v, t); };
            S("INAME", iname, kC);
            S("KEY_COLUMN", key, kC);
            S("HEADER", a4.Text(), kC);
            S("HEADER_COLOR", Attr(a4, "fcolor"), kC);
            S("FOOTER", a5.Text(), kC);
            S("FOOTER_COLOR", Attr(a5, "fcolor"), kC);
            S("CAPTION", caption, kC);
            S("SUBTOTAL_ORDER", order, kC);
            S("ordno", QString::number(ordno), kN);
            S("LINE_SPACE", FlagOf(ReqText(st, QStringLiteral("a18"))), kC);
            S("PAGESKIP", FlagOf(ReqText(st, QStringLiteral("a7"))), kC);
            // Read from an attribute instead of a property child, so leaving it out is no failure:
            // whatever is not "true" gives F.
            S("Total_Ontop", FlagOf(Attr(st, "totalontop")), kC);
            x.AddOrEdit(QStringLiteral("IVIEWSUBTOTALS"), QStringLiteral("INAME = :iname and KEY_COLUMN = :kcol"),
                        Key(iname, QStringLiteral("kcol"), key));
            x.close();
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIviewSubTotalsTable"), Failure(e));
        }
    }
}

// Without a comps node neither the toolbar row nor a button row is written. Buttons are keyed by
// their node name, and the number passed to SubmitButtonRow counts element children only, so other
// nodes between them leave no gap.
void TIViewTables::InsertIntoIviewButtonsTable()
{
    const TXMLNode comps = enode.ChildNodes().FindNode(QStringLiteral("comps"));
    if (!comps)
        return;
    InsertIntoIviewCompsTable(comps);
    int i = 0;
    for (const TXMLNode& b : comps.ChildNodes()) {
        if (b.NodeType() != ntElement)
            continue;
        try {
            const QString name = b.NodeName();
            TXDS& x = *cxds;
            x.ClearEdit();
            SubmitButtonRow(x, b, iname, ++i);
            x.AddOrEdit(QStringLiteral("IVIEWBUTTONS"), QStringLiteral("INAME = :iname and BUTTON_NAME = :bname"),
                        Key(iname, QStringLiteral("bname"), name));
            x.close();
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIviewButtonsTable"), Failure(e));
        }
    }
}

// One row per iview, keyed by iname alone and filled from the attributes of comps itself. Its
// failure is caught here, so the buttons are still written.
void TIViewTables::InsertIntoIviewCompsTable(const TXMLNode& comps)
{
    try {
        TXDS& x = *cxds;
        x.ClearEdit();
        x.Submit(QStringLiteral("INAME"), iname, kC);
        x.Submit(QStringLiteral("LocalNum"), Attr(comps, "LocalNum"), kN);
        x.Submit(QStringLiteral("ABTN"), Attr(comps, "btn"), kN);
        x.Submit(QStringLiteral("VUPD"), Attr(comps, "vupd"), kC);
        x.Submit(QStringLiteral("pnl_height"), Attr(comps, "pnlheight"), kN);
        x.AddOrEdit(QStringLiteral("IVIEWCOMPS"), QStringLiteral("INAME = :iname"), Key(iname));
        x.close();
    } catch (const std::exception& e) {
        ReportRow(QStringLiteral("InsertIntoIviewCompsTable"), Failure(e));
    }
}

void TIViewTables::InsertIntoIviewParamsTable()
{
    int ordno = 0;
    for (const TXMLNode& p : enode.ChildNodes()) {
        if (Attr(p, "cat") != u"params")
            continue;
        try {
            ++ordno;
            TXDS& x = *cxds;
            x.ClearEdit();
            SubmitParamRow(x, p, iname, QString::number(ordno), false);
            // The row is looked up by this name, so a parameter without a0 fails before anything
            // of it is stored.
            const QString name = ReqText(p, QStringLiteral("a0"));
            x.AddOrEdit(QStringLiteral("IVIEWPARAMS"), QStringLiteral("INAME = :iname and PNAME = :pname"),
                        Key(iname, QStringLiteral("pname"), name));
            x.close();
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIviewParamsTable"), Failure(e));
        }
    }
}

void TIViewTables::InsertIntoIviewSqlTable()
{
    int ordno = 0;
    for (const TXMLNode& q : enode.ChildNodes()) {
        const QString cat = Attr(q, "cat");
        if (cat != u"sql" && cat != u"expr")
            continue;
        try {
            // The two categories share one counter: sql, expr, sql are numbered 1, 2, 3.
            ++ordno;
            const QString sname = q.NodeName();
            // The properties are read before the first Submit, so a node that lacks one fails
            // before any of its values is submitted.
            const QString text = SqlText(Required(q, QStringLiteral("a2")));
            const QString type = ReqText(q, QStringLiteral("a4"));
            const QString task = ReqText(q, QStringLiteral("a1"));
            const QString relation = ReqText(q, QStringLiteral("a3"));
            TXDS& x = *cxds;
            x.ClearEdit();
            x.close();
            const auto S = [&](const char* c, const QString& v, const QString& t) { x.Submit(Code(c), v, t); };
            S("INAME", iname, kC);
            S("SNAME", sname, kC);
            S("ORDNO", QString::number(ordno), kN);
            S("SCRIPTTEXT", text, kC);
            S("CAT", cat, kC);
            S("TYPE", type, kC);
            S("TASK", task, kC);
            S("BLOBNO", QStringLiteral("1"), kN);
            S("RELATION_FIELD", relation, kC);
            // The node name is stored in SNAME but is not part of the key: two nodes with equal a1
            // and a4 address the same row.
            x.AddOrEdit(QStringLiteral("IVIEWSQL"), QStringLiteral("INAME = :iname and TASK = :task and TYPE = :stype"),
                        {{QStringLiteral("iname"), iname}, {QStringLiteral("task"), task}, {QStringLiteral("stype"), type}});
            x.close();
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIviewSqlTable"), Failure(e));
        }
    }
}

// Works on two levels: the hyperlinks nodes, and within each its links, numbered from 1 again for
// every node. The try spans a whole hyperlinks node, so a link that throws ends the links of that
// node, and the loop goes on with the next one.
void TIViewTables::InsertIntoIviewHyperlinksTable()
{
    for (const TXMLNode& h : enode.ChildNodes()) {
        if (Attr(h, "cat") != u"hyperlinks")
            continue;
        try {
            cxds->close();
            int k = 0;
            for (const TXMLNode& link : h.ChildNodes()) {
                if (link.NodeType() != ntElement)
                    continue;
                const QString name = link.NodeName();
                TXDS& x = *cxds;
                x.ClearEdit();
                const auto S = [&](const char* c, const QString& v, const QString& t) { x.Submit(Code(c), v, t); };
                S("INAME", iname, kC);
                S("HYPNAME", name, kC);
                S("SNAME", Attr(link, "sname"), kC);
                S("HYPSOURCE", Attr(link, "source"), kC);
                S("POPUP", FlagOf(Attr(link, "pop")), kC);
                S("HYPREFRESH", FlagOf(Attr(link, "refresh")), kC);
                S("LOADNAME", FlagOf(Attr(link, "load")), kC);
                S("ordno", QString::number(++k), kN);
                x.AddOrEdit(QStringLiteral("IVIEWHYPLINK"), QStringLiteral("INAME = :iname and HYPNAME = :hname"),
                            Key(iname, QStringLiteral("hname"), name));
                x.close();
                // Runs after the link's own row is stored, so a link whose row failed gets no
                // value rows. It works on Sxds and leaves cxds to this loop.
                InsertIntoIviewHypParValTable(iname, name, link);
            }
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIviewHyperlinksTable"), Failure(e));
        }
    }
}

// Each element child gives one row: its n attribute is the field and part of the key, its v
// attribute the value; the child's node name is not stored. Row failures are caught one by one and
// so do not end the caller's loop over the links.
void TIViewTables::InsertIntoIviewHypParValTable(const QString& ivname, const QString& hypname, const TXMLNode& link)
{
    Sxds->close();
    for (const TXMLNode& v : link.ChildNodes()) {
        if (v.NodeType() != ntElement)
            continue;
        try {
            const QString field = Attr(v, "n");
            TXDS& x = *Sxds;
            x.ClearEdit();
            x.Submit(QStringLiteral("INAME"), ivname, kC);
            x.Submit(QStringLiteral("HYPNAME"), hypname, kC);
            x.Submit(QStringLiteral("FIELD"), field, kC);
            x.Submit(QStringLiteral("PARVALUE"), Attr(v, "v"), kC);
            x.AddOrEdit(QStringLiteral("IVIEWHYPPARVAL"),
                        QStringLiteral("INAME = :iname and HYPNAME = :hname and FIELD = :field"),
                        {{QStringLiteral("iname"), ivname}, {QStringLiteral("hname"), hypname},
                         {QStringLiteral("field"), field}});
            x.close();
        } catch (const std::exception& e) {
            ReportRow(QStringLiteral("InsertIntoIviewHypParValTable"), Failure(e));
        }
    }
}

// Works without Prepare, as it takes a dataset of its own and picks the provider when none is set
// yet; iname must be set. A failed delete is reported but changes neither ErrorMsg nor
// FServerRefused, and the remaining tables are still tried.
void TIViewTables::DeleteRecordsInIviewTables()
{
    if (!qvpro)
        qvpro = defQvp ? defQvp : Qvprovider;
    // IVIEWCOMPS is cleared too: a row left behind would hand an old toolbar to a later rebuild
    // of an iview stored again without one.
    static const char* const kTables[] = {"IVIEWMAIN", "IVIEWCOLS", "IVIEWBUTTONS", "IVIEWSUBTOTALS",
                                          "IVIEWPARAMS", "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL",
                                          "IVIEWCOMPS"};
    std::unique_ptr<TXDS> x(qvpro->dbm->GetXDS(nullptr));
    FColsCleared = false;
    for (const char* table : kTables) {
        try {
            x->DeleteRecord(QString::fromLatin1(table), QStringLiteral("INAME = :iname"), Key(iname));
            // Noted only once the delete has gone through. If it throws, old column rows may
            // remain, and InsertIntoIViewColsTable then looks each name up instead of inserting it
            // blindly.
            if (qstrcmp(table, "IVIEWCOLS") == 0) {
                FColsCleared = true;
                FColsClearedFor = iname;
            }
        } catch (const std::exception& e) {
            Report(QStringLiteral("DeleteRecordsInIviewTables"), ErrorMessage(e));
        }
    }
}
