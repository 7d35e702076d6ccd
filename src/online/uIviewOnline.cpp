// The iview side of going online: the conversion driver, its record steps and the text builders.
#include "uIviewOnline.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDesignerScript.h"
#include "uDesignerScriptIview.h"
#include "uDesignerSet.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uIviewNodes.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

using iviewnodes::FlagOf;
using iviewnodes::OptText;
using iviewnodes::ReqText;
using iviewnodes::Required;
using iviewnodes::SqlText;

namespace {

const QString kUnit = QStringLiteral("uIViewTables");

// Decodes the literal as Latin-1, so the field names, codes and statements in the tables below
// have to stay within that character set.
QString L(const char* s)
{
    return QString::fromLatin1(s);
}

// The cat attribute decides which save step takes a child of the root: sql and expr, params,
// querycol and column, subtotals, or hyperlinks. A node with another value is passed over by all
// of them.
QString Cat(const TXMLNode& n)
{
    return n.Attributes(QStringLiteral("cat"));
}

// Tells presence, not content: a child that is there but empty still counts. SaveIviewTrans relies
// on this to tell "b38 is missing" from "b38 is empty".
bool Has(const TXMLNode& node, const char* code)
{
    return bool(node.ChildNodes().FindNode(L(code)));
}

// The first child element of node named name (by element name only), or null.
TXMLNode FirstNamed(const TXMLNode& node, const QString& name)
{
    for (const TXMLNode& c : node.ChildNodes())
        if (c.NodeType() == ntElement && c.NodeName() == name)
            return c;
    return TXMLNode();
}

// Anything but "true", in whatever letter case, gives No; that includes an empty text and "T".
QString YesNo(const QString& text)
{
    return LowerCase(text) == QLatin1String("true") ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString Num(int n)
{
    return QString::number(n);
}

// ci~cn@# of each child, in order: the pick-list columns of a parameter.
QString PickListCols(const TXMLNode& a16)
{
    // Two children with ci/cn of 1/code and 2/name give "1~code@#2~name@#". The separator also
    // follows the last pair, and a node without child elements gives an empty text.
    QString out;
    for (const TXMLNode& c : a16.ChildNodes())
        if (c.NodeType() == ntElement)
            out += c.Attributes(QStringLiteral("ci")) + QLatin1Char('~') + c.Attributes(QStringLiteral("cn"))
                   + QStringLiteral("@#");
    return out;
}

// text~textstyle@# of each child element of a column's a22; an a22 without child elements
// (text only) gives an empty value.
QString CellFontList(const TXMLNode& a22)
{
    QString out;
    // SaveColsTrans passes the result of its search for a22 unchecked, so a column without one
    // arrives here as a null node.
    if (!a22)
        return out;
    // A child with the text ">5" and the textstyle "bold" gives ">5~bold@#".
    for (const TXMLNode& c : a22.ChildNodes())
        if (c.NodeType() == ntElement)
            out += c.Text() + QLatin1Char('~') + c.Attributes(QStringLiteral("textstyle")) + QStringLiteral("@#");
    return out;
}

// Shared by SaveColsTrans and SaveColumnCoditionalFormat, so the column records, the conditional
// formats and the merged headings are taken from the same set of nodes.
bool IsColumn(const TXMLNode& n)
{
    const QString c = Cat(n);
    return n.NodeType() == ntElement && (c == QLatin1String("querycol") || c == QLatin1String("column"));
}

} // namespace

// The steps object receives a reference to the list that MainQryStrList holds. Members are built
// in the order of their declaration, so MainQryStrList has to stay declared ahead of steps, and
// the list must not be replaced by another object later, only cleared.
TIviewOnline::TIviewOnline(TIViewTables& Owner)
    : MainQryStrList(std::make_unique<TStringList>()), owner(Owner), set1(std::make_unique<TDesignerSet>(kUnit)),
      steps(std::make_unique<TIViewScriptSteps>(Owner, *MainQryStrList))
{
    // The deletes run inside the save's transaction (InsertIntoDWBIViewTables), so a failed
    // conversion keeps the iview's earlier designer rows.
    owner.OnDeleteFromZIRTbl = [](TIViewTables&) {};
    // The handler captures this, so the object must stay at its address for as long as the owner
    // may call it.
    owner.OnInsertIntoDWBIViewTables = [this](TIViewTables&) { InsertIntoDWBIViewTables(); };
}

// The owner outlives this object, so both handlers are taken off again; the insert handler would
// otherwise keep a pointer to a destroyed converter.
TIviewOnline::~TIviewOnline()
{
    owner.OnDeleteFromZIRTbl = nullptr;
    owner.OnInsertIntoDWBIViewTables = nullptr;
}

// ---- Tracing and the writer -------------------------------------------------------------------

void TIviewOnline::Trace(const QString& text) const
{
    // Does nothing until qvpro is set, which InsertIntoDWBIViewTables does first, and nothing when
    // any link of the chain down to the Msg handler is absent. Tracing therefore never decides
    // whether a step succeeds.
    TGeneralFunctions* gf = qvpro && qvpro->dbm ? qvpro->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(text);
}

void TIviewOnline::Log(const QString& routine, const QString& message) const
{
    TGeneralFunctions* gf = qvpro && qvpro->dbm ? qvpro->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uIViewTables\\") + routine + QStringLiteral(" - ") + message);
}

// Rows count from 1. A step with a single row per record passes 1 throughout; subtotals, hyperlink
// parameters and conditional formats number their detail rows 1, 2, 3 and so on.
void TIviewOnline::Set(const QString& field, int row, const QString& value)
{
    set1->SetValue(field, row, value, QString(), 0, 0, 0);
}

void TIviewOnline::Compute(const QString& field, int row)
{
    set1->Compute(field, row);
}

// The record goes to MainQryStrList, the list that InsertIntoDWBIViewTables hands to the designer
// script after the last step. A step that has saved has therefore not yet had its records run by
// that script.
void TIviewOnline::Save()
{
    set1->SaveData(*MainQryStrList);
}

// The common frame of the record steps: it prepares set1 for the given structure, lets work fill
// and save one or more records, and frees set1 whether or not that succeeded. A failure is
// reported under the step's name and then thrown on, so the driver skips the remaining steps and
// rolls back.
template <typename F>
void TIviewOnline::RecordStep(const char* step, const char* startText, const char* endText, const char* structure,
                              F&& work)
{
    // SaveIview passes null here and so traces its end only. The end text has no such check and
    // must be given.
    if (startText)
        Trace(L(startText));
    // Empty means success from here on.
    QString errorstr;
    try {
        set1->Prepare(qvpro, L(structure), false);
        work();
    } catch (const std::exception& e) {
        errorstr = ErrorMessage(e);
        // An exception without a text would look like success below, so it is given one that names
        // the structure.
        if (errorstr.isEmpty())
            errorstr = QStringLiteral("The record of ") + L(structure) + QStringLiteral(" could not be saved");
    }
    // Comes before the report and the throw, so the next user of set1 does not find a half-filled
    // record from this step.
    set1->Free();
    if (!errorstr.isEmpty()) {
        owner.ReportFailure(L(step), errorstr);
        throw EQvError(errorstr);
    }
    Trace(L(endText));
}

// ---- Driver -----------------------------------------------------------------------------------

void TIviewOnline::DeleteFromZIRTbl()
{
    Trace(QStringLiteral("DeleteFromZIRTbl module starts"));
    // Each entry ends with the comparison, because the quoted name is appended directly. The
    // column differs by table: INAME for several, HINAME for some detail tables, NAME, name or
    // structname for others. A new table that the steps fill needs an entry here, or converting
    // the iview again adds to its old rows.
    static const char* const kDeletes[] = {
        "delete from ZIR_IVIEWMAIN WHERE INAME =",
        "delete from ZIR_IVIEWSQL WHERE INAME =",
        "delete from ZIR_IVIEWPARAMS  WHERE INAME =",
        "delete from ZIR_IVIEWCOLS WHERE INAME =",
        "delete from ZIR_IVIEWBUTTONS WHERE INAME =",
        "delete from ZIR_IVIEWCOMPS WHERE INAME =",
        "delete from ZIR_IVIEWSUBTOTALS WHERE INAME =",
        "delete from zir_iviewsubtotalshdrs WHERE HINAME =",
        "delete from zir_iviewcformatdtl WHERE HINAME =",
        "delete from zir_iviewcformat WHERE INAME =",
        "delete from zir_iviewcolsmerge WHERE INAME =",
        "delete from ZIR_IVIEWHYPLINK WHERE INAME =",
        "delete from ZIR_IVIEWHYPPARVAL WHERE HINAME =",
        "delete from ZIR_IVIEWS WHERE NAME =",
        "delete from zir_iviewscripts WHERE INAME =",
        "delete from qvtoolbar where name = ",
        "delete from qvaction where structname = ",
    };
    // The name becomes part of the statement text, so it is turned into a quoted literal once and
    // used for all the deletes.
    const QString name = TXDS::QuoteLiteral(QString(), owner.iname);
    for (const char* d : kDeletes) {
        // The try is inside the loop: a delete that fails is handed to ReportFailure and the next
        // table is still attempted. Unlike RecordStep, nothing is thrown on from here.
        try {
            qvpro->ExecSQL(L(d) + name, QString(), QString(), false);
        } catch (const std::exception& e) {
            owner.ReportFailure(QStringLiteral("DeleteFromZIRTbl"), ErrorMessage(e));
        }
    }
}

// Runs the whole conversion of one iview as a single transaction. The outcome is left in the
// owner: an empty ConvErrList means success, otherwise its lines give the reasons. Errors derived
// from std::exception, a missing connection included, end up there and do not reach the caller as
// exceptions.
void TIviewOnline::InsertIntoDWBIViewTables()
{
    // Read on each run and not in the constructor, because ConvertIviewOnline sets ForZIR and
    // defQvp on the owner after this object has been built.
    qvpro = owner.Provider();
    Trace(QStringLiteral("InsertIntoDWBIViewTables module starts"));
    owner.ErrorMsg.clear();
    // The script, the error lines, the query table name and the header's record id belong to one
    // run. Left over from an earlier one, they would be mixed into this iview's script or its
    // result.
    MainQryStrList->Clear();
    owner.ConvErrList.clear();
    QryTableName.clear();
    IviewTblId = 0;
    TDBManager* dbm = qvpro ? qvpro->dbm : nullptr;
    const QString cn = dbm && dbm->Connection ? dbm->Connection->ConnectionName : QString();
    try {
        // Thrown inside the try so that it takes the same way as any other failure and becomes a
        // line of ConvErrList.
        if (!dbm || !dbm->Connection)
            throw EQvError(QStringLiteral("The definition application is not connected"));
        dbm->gf->IsRapidPost = true;
        // A transaction that is still open is committed first, so a rollback below takes back this
        // iview's work and not what was pending before. A caller must not count on undoing its own
        // open changes after this call.
        if (dbm->InTransaction())
            dbm->Commit(cn);
        dbm->StartTransaction(cn);
        // The old rows have to go before anything new is written, since the deletes select by name
        // alone and would remove the new rows as well.
        DeleteFromZIRTbl();
        // Has to come first among the steps. It fills the parameter strings that SaveSqlTrans
        // writes, the page flag that SaveSubTotalsTrans writes, and IviewTblId, which the action,
        // script and component steps need.
        SaveIview();
        SaveIviewTrans();
        SaveSqlTrans();
        SaveParamTrans();
        SaveColsTrans();
        SaveSubTotalsTrans();
        SaveHypeLinkTrans();
        SaveColumnCoditionalFormat();
        zir_saveActionData(owner.iname);
        zir_saveScript();
        zir_saveCompData(owner.iname);
        TDesignerScript script(qvpro, kUnit);
        // Runs only when every step above has put its records into the list, because a step that
        // fails throws past this line.
        script.RunDesignerScript(owner.iname, *MainQryStrList);
        QryTableName = script.QryTableName;
        TStringList failed;
        // An empty table name counts as a failure too, and the order of the test keeps
        // ReadConversionErrors from being called with it. In that case the list of failed lines is
        // still empty, and the last branch of this method supplies a line.
        if (QryTableName.isEmpty() || script.ReadConversionErrors(QryTableName, failed)) {
            for (int i = 0; i < failed.Count(); ++i)
                owner.ConvErrList << failed.Strings(i);
            // The text "Error" is a marker: the details are already in ConvErrList. The end of
            // this method compares against exactly this text, so both places must change together.
            throw EQvError(QStringLiteral("Error"));
        }
        dbm->Commit(cn);
        // Runs after the commit. If it throws, the failure is still reported, but the records
        // committed above stay in place.
        zir_MigrateQvToolbar(owner.iname);
    } catch (const std::exception& e) {
        // A rollback that fails is swallowed, so the message of the original error is the one that
        // reaches the owner.
        try {
            if (dbm && dbm->InTransaction())
                dbm->RollBack(cn);
        } catch (...) {
        }
        owner.ErrorMsg = ErrorMessage(e);
        // An empty ErrorMsg would pass for success below, so a silent exception is given the
        // marker text.
        if (owner.ErrorMsg.isEmpty())
            owner.ErrorMsg = QStringLiteral("Error");
    }
    set1->Free();
    // For an iview inv, the message "no table" gives the line "Error in - inv: no table". The
    // marker "Error" with two script lines adds nothing, and the marker with no lines gives "Error
    // in - inv: Error". A failed run therefore never leaves ConvErrList empty.
    if (!owner.ErrorMsg.isEmpty() && owner.ErrorMsg != QLatin1String("Error"))
        owner.ConvErrList << QStringLiteral("Error in - ") + owner.iname + QStringLiteral(": ") + owner.ErrorMsg;
    else if (owner.ErrorMsg == QLatin1String("Error") && owner.ConvErrList.isEmpty())
        // A script that held nothing names the iview, so the status row is not left without a reason.
        owner.ConvErrList << QStringLiteral("Error in - ") + owner.iname + QStringLiteral(": Error");
}

// ---- Text builders ----------------------------------------------------------------------------

QString TIviewOnline::GetSqlEditorText() const
{
    // Stops at the first sql node. An iview with two queries shows the first one in its header
    // record, while SaveSqlTrans writes a record for both.
    for (const TXMLNode& n : owner.enode.ChildNodes())
        if (n.NodeType() == ntElement && Cat(n) == QLatin1String("sql")) {
            const TXMLNode a2 = n.ChildNodes().FindNode(QStringLiteral("a2"));
            // A query without a2 gives an empty text here; it is SaveSqlTrans that treats the
            // missing node as an error.
            return a2 ? SqlText(a2) : QString();
        }
    return QString();
}

// Builds three comma-separated views of the parameters in one pass, in document order. With p1 of
// type Character and value A, and p2 of type Numeric and no value, they are "p1,p2",
// "p1=Character,p2=Numeric" and "p1~Character~A,p2~Numeric~".
void TIviewOnline::SetParamStrings()
{
    ParamStr.clear();
    ParamStrWithType.clear();
    Def_Table_paramsmain.clear();
    for (const TXMLNode& n : owner.enode.ChildNodes()) {
        if (n.NodeType() != ntElement || Cat(n) != QLatin1String("params"))
            continue;
        const QString a0 = ReqText(n, QStringLiteral("a0")), a4 = ReqText(n, QStringLiteral("a4")),
                      a56 = ReqText(n, QStringLiteral("a56"));
        ParamStr += QLatin1Char(',') + a0;
        ParamStrWithType += QLatin1Char(',') + a0 + QLatin1Char('=') + a4;
        Def_Table_paramsmain += QLatin1Char(',') + a0 + QLatin1Char('~') + a4 + QLatin1Char('~') + a56;
    }
    // Each entry was added with a comma in front, so the first character goes. On an empty string,
    // from an iview without parameters, remove does nothing.
    for (QString* s : {&ParamStr, &ParamStrWithType, &Def_Table_paramsmain})
        s->remove(0, 1);
}

// Key is the kind letter followed by the name, such as "iinv" for the iview inv. The results stay
// in sMenuPos, sMenuList and sPageCreate, which later steps read, so a call with another key
// changes what those steps write.
void TIviewOnline::SetMenuDetails(const QString& Key)
{
    // No list at all and a list without this key are treated alike: default position, no menu, and
    // N as the page flag.
    if (!ItemHeaderList || ItemHeaderList->IndexOfName(Key) < 0) {
        sMenuPos = QStringLiteral("Default");
        sMenuList.clear();
        sPageCreate = QStringLiteral("N");
        return;
    }
    // The value is split at "~~" and its first part is not used. "x~~Reports~~A" gives the menu
    // list "Reports" and the position "Add Under". A part that is absent reads as empty, because
    // value() does not fail on an index past the end.
    const QStringList parts = ItemHeaderList->Values(Key).split(QStringLiteral("~~"));
    sMenuList = parts.value(1);
    const QString pos = parts.value(2);
    // A blank menu list wins over the position letter: "x~~~~I" gives Default, as there is no menu
    // to insert before.
    if (sMenuList.trimmed().isEmpty())
        sMenuPos = QStringLiteral("Default");
    else if (pos == QLatin1String("A"))
        sMenuPos = QStringLiteral("Add Under");
    else if (pos == QLatin1String("I"))
        sMenuPos = QStringLiteral("Insert Before");
    else
        sMenuPos = QStringLiteral("Default");
    // Depends only on the entry being there; an entry with a blank menu list still gives T.
    sPageCreate = QStringLiteral("T");
}

// SName is a kind letter followed by the name. "tsales" looks up sales in tstructs and, with the
// caption Sales Order, returns "Sales Order(sales)". When no row is found the result is empty,
// without the name in brackets.
QString TIviewOnline::GetHyperLinkCaption(const QString& SName)
{
    // An empty SName gives a null character here, which falls through to qvpages with an empty
    // name to look for. Any letter other than t and i goes to that table as well.
    const QChar kind = SName.isEmpty() ? QChar() : SName.at(0);
    const QString table = kind == u't' ? QStringLiteral("tstructs") : kind == u'i' ? QStringLiteral("iviews")
                                                                                  : QStringLiteral("qvpages");
    const QString target = SName.mid(1);
    // The caption is looked up in the source application, where the link's target is stored, and
    // not through qvpro, the provider the records are written with.
    std::unique_ptr<TXDS> q(owner.SourceProvider()->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(QStringLiteral("select caption from ") + table + QStringLiteral(" where name = :n"));
    q->CDS->Params()[0].SetAsString(target);
    q->open();
    const bool found = !q->CDS->IsEmpty();
    // Taken before close, since the data set's fields are not to be read after it.
    const QString caption = found ? q->CDS->Fields(0)->AsString() : QString();
    q->close();
    return found ? caption + QLatin1Char('(') + target + QLatin1Char(')') : QString();
}

// ---- Header and attributes --------------------------------------------------------------------

void TIviewOnline::SaveIview()
{
    RecordStep("SaveIview", nullptr, "SaveIview module ends", "ad_i", [this] {
        const QString& iname = owner.iname;
        const QString icaption = owner.Caption();
        Set(QStringLiteral("name"), 1, iname);
        // Computed after the name has been set and before the caption.
        for (const char* f : {"replacechar", "fcharcheck", "validchk"})
            Compute(L(f));
        Set(QStringLiteral("CAPTION"), 1, icaption);
        Set(QStringLiteral("stype"), 1, QStringLiteral("SQL"));
        Set(QStringLiteral("type"), 1, QStringLiteral("reportsql"));
        Set(QStringLiteral("task"), 1, QStringLiteral("Task1"));
        Set(QStringLiteral("cat"), 1, QStringLiteral("sql"));
        Set(QStringLiteral("sname"), 1, QStringLiteral("row1"));
        Set(QStringLiteral("sql_editor_iviewsql"), 1, GetSqlEditorText());
        // Must precede the two parameter fields below, which copy its results, and it also
        // prepares the text that SaveSqlTrans writes later.
        SetParamStrings();
        Set(QStringLiteral("paramscal"), 1, ParamStr);
        Set(QStringLiteral("Def_Table_params"), 1, ParamStrWithType);
        // Computed for the second time in this record, now that the query text and the parameter
        // fields are filled.
        Compute(QStringLiteral("validchk"));
        // The menu fields and the page flag below come from this call, so it has to stay ahead of
        // them.
        SetMenuDetails(QStringLiteral("i") + iname);
        Set(QStringLiteral("menuposition"), 1, sMenuPos);
        Set(QStringLiteral("menulist"), 1, sMenuList);
        Set(QStringLiteral("captitle"), 1, icaption + QLatin1Char('(') + iname + QLatin1Char(')'));
        Set(QStringLiteral("pagecreate"), 1, sPageCreate);
        Compute(QStringLiteral("isacoretrans"));
        Save();
        // Has to be read after Save and still inside the step, because RecordStep frees set1 as
        // soon as this function returns.
        IviewTblId = set1->Def->LastSavedRecordid;
    });
}

void TIviewOnline::SaveIviewTrans()
{
    RecordStep("SaveIviewTrans", "SaveIviewTrans module starts", "SaveIviewTrans module ends", "ad_ia", [this] {
        // Looks the property node up by its element name and not by cat, unlike the nodes of the
        // other steps. Without it there is nothing to fill the record from, so the step fails.
        const TXMLNode P = FirstNamed(owner.enode, QStringLiteral("iview"));
        if (!P)
            throw EQvError(QStringLiteral("The property node iview of \"") + owner.iname + QStringLiteral("\" is missing"));
        // Read before any value is set: a missing one fails the record untouched.
        for (const char* c : {"b9", "b10", "b11", "b15", "b16", "a11", "a57", "a3"})
            Required(P, L(c));
        const auto text = [&P](const char* code) { return ReqText(P, L(code)); };
        const auto flag = [&text](const char* code) { return FlagOf(text(code)); };
        const auto set = [this](const char* field, const QString& v) { Set(L(field), 1, v); };
        const auto plain = [&](const char* field, const char* code) { set(field, text(code)); };
        const auto flagged = [&](const char* field, const char* code) { set(field, flag(code)); };
        // Leaves the field unset when the document lacks the code, whereas plain and flagged read
        // it through ReqText. It suits settings that a stored document may not have.
        const auto ifPresent = [&](const char* field, const char* code, bool asFlag) {
            if (Has(P, code))
                set(field, asFlag ? flag(code) : text(code));
        };
        set("iname", owner.iname);
        set("stype", QStringLiteral("iview"));
        set("CAPTION", owner.Caption());
        plain("HEADER1", "b9");
        plain("HEADER2", "b10");
        plain("HEADER3", "b11");
        ifPresent("HEADER_ALIGN", "b36", false);
        flagged("GRAND_TOTAL", "a11");
        flagged("DISPLAY_PARAMS", "a57");
        flagged("HIDE_FIRSTCOL", "a63");
        flagged("HIDE_COLUMN_LINES", "a64");
        flagged("ROW_SEPERATOR", "a10");
        ifPresent("SH_GRAPH", "a65", true);
        ifPresent("FITTOPAGE", "a66", true);
        set("DETAILS_IN_FOOTER", Has(P, "b35") ? flag("b35") : QStringLiteral("F"));
        // Three cases: without b38 the field is not set at all, an empty b38 gives Classic, and
        // any other text is stored as it is.
        if (Has(P, "b38")) {
            const QString v = text("b38");
            set("ViewType", v.isEmpty() ? QStringLiteral("Classic") : v);
        }
        ifPresent("Caching_Type", "b39", false);
        plain("GROUP_FIELD", "a7");
        plain("CAPTION_COLUMN", "a12");
        plain("LOAD_TSTRUCT", "a3");
        // An attribute of the property node itself and not one of its children. Blank or missing,
        // it becomes 1.
        const QString parrange = P.Attributes(QStringLiteral("parrange")).trimmed();
        set("parrange", parrange.isEmpty() ? QStringLiteral("1") : parrange);
        plain("ROW_HEIGHT", "a50");
        plain("OPEN_FORM", "a51");
        plain("FOOTER1", "b15");
        plain("FOOTER2", "b16");
        ifPresent("FOOTER_ALIGN", "b37", false);
        set("pTable", Required(P, QStringLiteral("a3")).Attributes(QStringLiteral("ptable")));
        // In this table and those below it, the first text is the field to fill and the second the
        // child that holds its value.
        static const char* const kPlain1[][2] = {
            {"DBLCLICK", "a55"}, {"FIXED_ROWS", "a60"}, {"FACTOR", "a32"}, {"HEAD_ROWFONT", "a47"},
            {"HEAD_ROWCOLOR", "a46"}, {"CLICK", "a54"}, {"BEFORE_FILL", "a53"}, {"EXTRACT_DATA", "a52"}};
        for (const auto& p : kPlain1)
            plain(p[0], p[1]);
        // The print settings came to the template later, with an empty default: a document saved
        // before them (the platform's own inbox among them) reads that default.
        static const char* const kPrint[][2] = {
            {"NO_OF_COPIES", "b22"}, {"ORIENTATION", "b23"}, {"SOURCE_KEY", "b21"}, {"PAPER_SIZE", "b18"}};
        for (const auto& p : kPrint)
            set(p[0], OptText(P, L(p[1])));
        static const char* const kPlain1b[][2] = {
            {"EVEN_COLOR", "a49"}, {"ODD_COLOR", "a48"}, {"HEADING3_FONT", "a45"}, {"HEADING2_FONT", "a44"},
            {"HEADING1_FONT", "a43"}, {"HEADING_COLOR", "a42"}};
        for (const auto& p : kPlain1b)
            plain(p[0], p[1]);
        flagged("ABSOLUTE_CHECK", "a41");
        flagged("HIDDEN", "a21");
        flagged("PRINT_INDEXPAGE", "a40");
        flagged("REPORT_STYLE", "a39");
        plain("PRINTER_NAME", "a38");
        plain("TRANSID", "a37");
        plain("NEXT_QUERYNAME", "a36");
        flagged("HEADING_LINE_SPACE", "a34");
        flagged("PRINT_LOGO", "a33");
        static const char* const kPlain2[][2] = {{"FILTER_EXPRESSION", "a31"}, {"RECORDID_COLUMN", "a35"},
                                                 {"REPORT_FOOTER3", "b17"},    {"PAGE_FOOTER3", "b14"},
                                                 {"PAGE_FOOTER2", "b13"},      {"PAGE_FOOTER1", "b12"}};
        for (const auto& p : kPlain2)
            plain(p[0], p[1]);
        flagged("CONDENSED", "a19");
        flagged("LINE_SPACE", "a18");
        static const char* const kPlain3[][2] = {{"TOTAL_SEPERATOR", "a16"}, {"OPTION_TYPE", "a15"},
                                                 {"PRINTER_SETTINGS", "a14"}, {"FOLDER", "a13"},
                                                 {"FONT", "a9"},              {"LINES_PER_PAGE", "a8"},
                                                 {"EXPRESSION_SET", "a6"}};
        for (const auto& p : kPlain3)
            plain(p[0], p[1]);
        flagged("PRINTPAGE_TOTAL", "a5");
        plain("TRAILING_PAGE", "a4");
        plain("DOS_GRAPHIC_MODE", "a17");
        ifPresent("Page_Size", "a51", false);
        Save();
    });
}

// ---- Queries and parameters -------------------------------------------------------------------

void TIviewOnline::SaveSqlTrans()
{
    RecordStep("SaveSqlTrans", "SaveSqlTrans module starts", "SaveSqlTrans module ends", "ad_iq", [this] {
        // Numbers sql and expr nodes together: sql, expr, sql become ordno 1, 2 and 3.
        int n = 0;
        for (const TXMLNode& node : owner.enode.ChildNodes()) {
            const QString cat = Cat(node);
            if (node.NodeType() != ntElement || (cat != QLatin1String("sql") && cat != QLatin1String("expr")))
                continue;
            ++n;
            // Insists on a2, so a query without its text fails the whole conversion.
            const TXMLNode a2 = Required(node, QStringLiteral("a2"));
            const QString sql = SqlText(a2).trimmed();
            const QString a4 = ReqText(node, QStringLiteral("a4")), a1 = ReqText(node, QStringLiteral("a1")),
                          a3 = ReqText(node, QStringLiteral("a3"));
            const auto set = [this](const char* field, const QString& v) { Set(L(field), 1, v); };
            set("INAME", owner.iname);
            set("stype", QStringLiteral("iview"));
            set("caption", owner.Caption());
            set("sql_editor_iviewsqlmain", sql);
            set("SCRIPTTEXT", sql);
            set("Def_Table_paramsmain", Def_Table_paramsmain);
            set("TYPE", a4);
            set("TASK", a1);
            set("BLOBNO", QStringLiteral("1"));
            set("RELATION_FIELD", a3);
            set("CAT", cat);
            set("SNAME", node.NodeName());
            // Comes after Def_Table_paramsmain has been set from the string that SaveIview built.
            Compute(QStringLiteral("iviewparams"));
            set("ORDNO", Num(n));
            Compute(QStringLiteral("captitle"));
            // Uses the same key as SaveIview, so the query records carry the same menu position,
            // menu list and page flag as the header record.
            SetMenuDetails(QStringLiteral("i") + owner.iname);
            set("ppagecreate", sPageCreate);
            Compute(QStringLiteral("isacoretrans"));
            set("menuposition", sMenuPos);
            set("menulist", sMenuList);
            // Inside the loop: each query becomes a record of its own, always filled in row 1.
            Save();
        }
    });
}

void TIviewOnline::SaveParamTrans()
{
    RecordStep("SaveParamTrans", "SaveParamTrans module starts", "SaveParamTrans module ends", "ad_ip", [this] {
        int n = 0;
        for (const TXMLNode& node : owner.enode.ChildNodes()) {
            if (node.NodeType() != ntElement || Cat(node) != QLatin1String("params"))
                continue;
            // The position among the parameters, which goes to ordno. The document's own ord
            // attribute is kept apart from it and goes to PORD.
            ++n;
            const QString ord = node.Attributes(QStringLiteral("ord"));
            const auto text = [&node](const char* code) { return ReqText(node, L(code)); };
            // Checks these nodes before the first value of this parameter is set, so one that is
            // missing does not leave a partly filled record.
            for (const char* c : {"a0", "a2", "a4", "a6", "a10", "a21", "a11", "a5", "a56", "a13"})
                Required(node, L(c));
            const auto set = [this](const char* field, const QString& v) { Set(L(field), 1, v); };
            // The type text a4 also decides DTYPE below: Character gives C, Date/Time gives D, and
            // any other text, an empty one included, gives N.
            const QString a0 = text("a0"), a4 = text("a4");
            set("transname", QStringLiteral("ad_ip"));
            set("INAME", owner.iname);
            set("stype", QStringLiteral("iview"));
            set("ppagecreate", QStringLiteral("T"));
            set("PNAME", a0);
            // Computed directly after PNAME and before the caption and the type are set.
            for (const char* f : {"replacechar", "fcharcheck", "validchk"})
                Compute(L(f));
            set("PCAPTION", text("a2"));
            set("datatype", a4);
            set("DTYPE", a4 == QLatin1String("Character")   ? QStringLiteral("C")
                         : a4 == QLatin1String("Date/Time") ? QStringLiteral("D")
                                                            : QStringLiteral("N"));
            set("DECIMALS", text("a5"));
            set("HIDDEN", FlagOf(text("a21")));
            set("PVALUE", text("a56"));
            set("MOE", text("a13"));
            set("clrcache", Has(node, "a68") ? FlagOf(text("a68")) : QStringLiteral("F"));
            set("EXP", text("a6"));
            set("SUGGESTIVE", FlagOf(Required(node, QStringLiteral("a6")).Attributes(QStringLiteral("sugg"))));
            set("VAL_EXP", text("a10"));
            // The same text is written to two fields, SQL_editor_paramsql and SCRIPTTEXT; a change
            // to one has to be made to the other.
            const QString paramSql = iviewnodes::LinesText(Required(node, QStringLiteral("a11")));
            set("SQL_editor_paramsql", paramSql);
            set("SCRIPTTEXT", paramSql);
            set("grpfld", owner.iname + a0);
            set("ordno", Num(n));
            const TXMLNode a16 = node.ChildNodes().FindNode(QStringLiteral("a16"));
            set("Picklist_cols", a16 ? PickListCols(a16) : QString());
            // The pixel width falls back to 325. A width of 200 fills both fields with 200; an
            // empty a67 gives an empty PARAM_WIDTH and 325; without a67, PARAM_WIDTH is not set
            // and pixelwidth is 325.
            if (Has(node, "a67")) {
                const QString w = text("a67");
                set("PARAM_WIDTH", w);
                set("pixelwidth", w.isEmpty() ? QStringLiteral("325") : w);
            } else {
                set("pixelwidth", QStringLiteral("325"));
            }
            set("PORD", ord);
            // The dependencies sit one level deeper, in child s of a15. Either of the two may be
            // absent, which gives an empty value.
            const TXMLNode a15 = node.ChildNodes().FindNode(QStringLiteral("a15"));
            set("DEPS", a15 ? OptText(a15, QStringLiteral("s")) : QString());
            set("SAVE_VALUE", FlagOf(text("a12")));
            set("DYNAMIC_PARAM", FlagOf(text("a14")));
            set("MULTISELECT", FlagOf(text("a9")));
            set("BLOBNO", QStringLiteral("1"));
            // A name made of blanks counts as no query for isqueryparam, although QUERY_NAME keeps
            // the text untrimmed.
            const QString a1 = text("a1");
            set("QUERY_NAME", a1);
            set("isqueryparam", a1.trimmed().isEmpty() ? QStringLiteral("F") : QStringLiteral("T"));
            Save();
        }
    });
}

// ---- Columns ----------------------------------------------------------------------------------

void TIviewOnline::SaveColsTrans()
{
    RecordStep("SaveColsTrans", "SaveColsTrans module starts", "SaveColsTrans module ends", "ad_ic", [this] {
        int n = 0;
        for (const TXMLNode& node : owner.enode.ChildNodes()) {
            if (!IsColumn(node))
                continue;
            // Query columns and computed columns share one count, so ordno and ordercal follow
            // their order in the document.
            ++n;
            const bool query = Cat(node) == QLatin1String("querycol");
            const auto text = [&node](const char* code) { return ReqText(node, L(code)); };
            const auto set = [this](const char* field, const QString& v) { Set(L(field), 1, v); };
            const auto flagged = [&](const char* field, const char* code) { set(field, FlagOf(text(code))); };
            const QString a2 = text("a2"), a3 = text("a3"), a5 = text("a5"), a4 = text("a4"), a6 = text("a6");
            const QString a7 = FlagOf(text("a7")), a8 = FlagOf(text("a8")), a21 = FlagOf(text("a21"));
            set("transname", QStringLiteral("ad_ic"));
            set("ppagecreate", QStringLiteral("T"));
            set("INAME", owner.iname);
            set("stype", QStringLiteral("iview"));
            set("ICAPTION", owner.Caption());
            // These are computed before the column's own name is set, the three checks further
            // down after it. Keep each computation at its place among the assignments when adding
            // fields.
            for (const char* f : {"colnum", "valcal", "proprecval", "sqlrecval", "paracount"})
                Compute(L(f));
            set("F_NAME", a2);
            // Follows F_NAME directly; the two checks below wait for the caption as well.
            Compute(QStringLiteral("replacechar"));
            set("F_CAPTION", a3);
            Compute(QStringLiteral("fcharcheck"));
            Compute(QStringLiteral("validchk"));
            set("DECIMALS", a5);
            set("DTYPE", a4);
            // Comes right after DTYPE has been set.
            Compute(QStringLiteral("datatype"));
            set("EXPRESSION", a6);
            set("COLUMN_WIDTH", text("a17"));
            set("ALIGNMENT", text("a14"));
            set("RUNNING_TOTAL", a7);
            set("DISPLAY_TOTAL", a8);
            flagged("APPLY_COMMA", "a10");
            flagged("NO_REPEAT", "a13");
            flagged("ZERO_OFF", "a16");
            set("HIDDEN", a21);
            set("defaultcolor", QStringLiteral("T"));
            set("DBLCLICK", text("a55"));
            // The window colour is stored as an empty value, whatever the letter case of its name;
            // other colours are kept as written.
            const QString color = text("a12");
            set("COLOR", LowerCase(color) == QLatin1String("clwindow") ? QString() : color);
            // Only this exact text is taken as the default font and stored as empty. The same font
            // in size 9, or with other letter case, is kept in full.
            const QString font = text("a9");
            set("FONT", font == QLatin1String("[Arial,8,clBlack,,False,False,False,False]") ? QString() : font);
            set("grpfld", owner.iname + a2);
            set("Colcat", Cat(node));
            // A column of cat "column" has no query to name, so a1 is read for query columns only.
            if (query)
                set("QUERY_NAME", text("a1"));
            set("isquerycol", query ? QStringLiteral("T") : QStringLiteral("F"));
            set("ordercal", Num(n));
            set("ordno", Num(n));
            set("SET_CELLFONT", CellFontList(node.ChildNodes().FindNode(QStringLiteral("a22"))));
            flagged("COMPUTE_POST", "a19");
            set("DISP_EXPR", text("a18"));
            set("GROUP_HEADING", text("a62"));
            set("GROUP_NO", text("a61"));
            set("SEARCH_NAME", text("a59"));
            set("TABLE_NAME", text("a58"));
            set("CLICK", text("a54"));
            set("BEFORE_FILL", text("a53"));
            flagged("SET_FACTOR", "a11");
            flagged("COL_SEPERATOR", "a15");
            Save();
        }
    });
}

// ---- Subtotals and hyperlinks -----------------------------------------------------------------

void TIviewOnline::SaveSubTotalsTrans()
{
    // Unlike the query, parameter and column steps, this one writes a single record for the iview,
    // with a row for each subtotal.
    RecordStep("SaveSubTotalsTrans", "SaveSubTotalsTrans module starts", "SaveSubTotalsTrans module ends", "ad_is", [this] {
        int k = 0;
        for (const TXMLNode& node : owner.enode.ChildNodes()) {
            if (node.NodeType() != ntElement || Cat(node) != QLatin1String("subtotals"))
                continue;
            ++k;
            // The header fields are set once, with the first subtotal, so an iview without
            // subtotals leaves the record untouched.
            if (k == 1) {
                Set(QStringLiteral("HINAME"), 1, owner.iname);
                Set(QStringLiteral("stype"), 1, QStringLiteral("iview"));
                Set(QStringLiteral("ppagecreate"), 1, sPageCreate);
            }
            const TXMLNode a4 = Required(node, QStringLiteral("a4")), a5 = Required(node, QStringLiteral("a5"));
            const QString a1 = ReqText(node, QStringLiteral("a1")), a12 = ReqText(node, QStringLiteral("a12")),
                          a13 = ReqText(node, QStringLiteral("a13"));
            // Writes to row k, where the set helpers of the other steps write to row 1.
            const auto set = [this, k](const char* field, const QString& v) { Set(L(field), k, v); };
            set("INAME", owner.iname);
            set("st_col", QStringLiteral("Yes"));
            set("KEY_COLUMN", a1);
            set("HEADER", a4.Text());
            set("HEADER_COLOR", a4.Attributes(QStringLiteral("fcolor")));
            set("FOOTER", a5.Text());
            set("FOOTER_COLOR", a5.Attributes(QStringLiteral("fcolor")));
            set("CAPTION", LowerCase(a12));
            set("SUBTOTAL_ORDER", a13);
            set("ordno", Num(k));
            // Both settings may be absent, which reads as No and F. Each is written twice, as Yes
            // or No for the ui field and as a flag for the field beside it, and the two must
            // agree.
            const bool a18 = Has(node, "a18"), a7 = Has(node, "a7");
            set("line_spaceui", a18 ? YesNo(OptText(node, QStringLiteral("a18"))) : QStringLiteral("No"));
            set("LINE_SPACE", a18 ? FlagOf(OptText(node, QStringLiteral("a18"))) : QStringLiteral("F"));
            set("pageskipui", a7 ? YesNo(OptText(node, QStringLiteral("a7"))) : QStringLiteral("No"));
            set("PAGESKIP", a7 ? FlagOf(OptText(node, QStringLiteral("a7"))) : QStringLiteral("F"));
            const QString top = node.Attributes(QStringLiteral("totalontop"));
            set("total_ontopui", YesNo(top));
            set("Total_Ontop", FlagOf(top));
        }
        // After the loop, so all rows go out together, and not at all when there are none.
        if (k >= 1)
            Save();
    });
}

void TIviewOnline::SaveHypeLinkTrans()
{
    RecordStep("SaveHypeLinkTrans", "SaveHypeLinkTrans module starts", "SaveHypeLinkTrans module ends", "ad_ih", [this] {
        for (const TXMLNode& container : owner.enode.ChildNodes()) {
            if (container.NodeType() != ntElement || Cat(container) != QLatin1String("hyperlinks"))
                continue;
            // Starts again in each hyperlinks node, so ordno is the link's place within its own
            // container.
            int k = 0;
            for (const TXMLNode& H : container.ChildNodes()) {
                if (H.NodeType() != ntElement)
                    continue;
                ++k;
                const QString sname = H.Attributes(QStringLiteral("sname"));
                // An sname that starts with a colon, such as ":target", marks the link as dynamic:
                // no caption is looked up, the sname itself is stored as structname, and the
                // parameter names go to another field.
                const bool dynamic = sname.startsWith(QLatin1Char(':'));
                const auto set = [this](const char* field, const QString& v) { Set(L(field), 1, v); };
                const QString hypname = H.NodeName();
                set("INAME", owner.iname);
                set("HYPSOURCE", H.Attributes(QStringLiteral("source")));
                set("HYPNAME", hypname);
                set("SNAME", sname);
                // The first letter gives the type, so "tsales" is a tstruct. A dynamic link starts
                // with a colon and gets an empty type, as does an empty sname.
                const QChar first = sname.isEmpty() ? QChar() : sname.at(0);
                set("TYPE", first == u't'   ? QStringLiteral("tstruct")
                            : first == u'i' ? QStringLiteral("iview")
                            : first == u'p' ? QStringLiteral("page")
                                            : QString());
                set("structname", sname.trimmed().startsWith(QLatin1Char(':')) ? sname : GetHyperLinkCaption(sname));
                set("popup", FlagOf(H.Attributes(QStringLiteral("pop"))));
                set("HYPREFRESH", FlagOf(H.Attributes(QStringLiteral("refresh"))));
                // Flagged once and used twice, so LOADNAME and the Load or Open text cannot
                // disagree.
                const QString load = FlagOf(H.Attributes(QStringLiteral("load")));
                set("LOADNAME", load);
                set("openload", load == QLatin1String("T") ? QStringLiteral("Load") : QStringLiteral("Open"));
                set("dupchk", owner.iname + hypname);
                set("ordno", Num(k));
                set("isdynamichl", dynamic ? QStringLiteral("T") : QStringLiteral("F"));
                // The link's parameters are the detail rows of its record, numbered from 1 for
                // each link.
                int m = 0;
                for (const TXMLNode& P : H.ChildNodes()) {
                    if (P.NodeType() != ntElement)
                        continue;
                    ++m;
                    const QString v = P.Attributes(QStringLiteral("v"));
                    Set(QStringLiteral("HINAME"), m, owner.iname);
                    Set(QStringLiteral("HHYPNAME"), m, hypname);
                    Set(dynamic ? QStringLiteral("pfield_dhl") : QStringLiteral("PFIELD"), m, P.Attributes(QStringLiteral("n")));
                    Set(QStringLiteral("PVALUE"), m, v);
                    // Puts a colon in front unless there is one: "cust" and ":cust" both give
                    // ":cust", and an empty value gives ":" alone. PVALUE keeps the text as the
                    // document has it.
                    Set(QStringLiteral("parvalue"), m, v.startsWith(QLatin1Char(':')) ? v : QLatin1Char(':') + v);
                }
                // One record for each link, also for a link without parameters.
                Save();
            }
        }
    });
}

// ---- Conditional formats and merged columns ---------------------------------------------------

void TIviewOnline::SaveColumnCoditionalFormat()
{
    // Goes through the columns once for two jobs, the conditional formats and the merged headings.
    // It follows the pattern of RecordStep by hand: prepare, free in either case, report, throw
    // on.
    Trace(QStringLiteral("SaveColumnCoditionalFormat module starts"));
    QString message;
    try {
        set1->Prepare(qvpro, QStringLiteral("ad_if"), false);
        for (const TXMLNode& node : owner.enode.ChildNodes()) {
            if (!IsColumn(node))
                continue;
            const TXMLNode a22 = node.ChildNodes().FindNode(QStringLiteral("a22"));
            int j = 0;
            if (a22)
                for (const TXMLNode& c : a22.ChildNodes()) {
                    if (c.NodeType() != ntElement)
                        continue;
                    // The header fields are set with the first format element, so an a22 that
                    // holds only text starts no record.
                    if (j == 0) {
                        Set(QStringLiteral("INAME"), 1, owner.iname);
                        Set(QStringLiteral("NAME"), 1, node.NodeName());
                    }
                    ++j;
                    Set(QStringLiteral("HINAME"), j, owner.iname);
                    Set(QStringLiteral("cnd"), j, c.Text());
                    Set(QStringLiteral("font"), j, c.Attributes(QStringLiteral("textstyle")));
                }
            // j counts the formats of this column alone; without any, no record is saved.
            if (j > 0)
                Save();
            // Outside the test on formats, because a column can belong to a merged heading without
            // having a conditional format.
            SaveColMergeData(node);
        }
    } catch (const std::exception& e) {
        message = ErrorMessage(e);
    }
    set1->Free();
    if (!message.isEmpty()) {
        owner.ReportFailure(QStringLiteral("SaveColumnCoditionalFormat"), message);
        throw EQvError(message);
    }
    Trace(QStringLiteral("SaveColumnCoditionalFormat module ends"));
}

// Stores the group number and heading of a column that shares a merged heading. The row is posted
// at once through a data set of its own, not added to MainQryStrList, while the transaction of
// InsertIntoDWBIViewTables is open.
void TIviewOnline::SaveColMergeData(const TXMLNode& Column)
{
    const TXMLNode a61 = Column.ChildNodes().FindNode(QStringLiteral("a61"));
    const TXMLNode a62 = Column.ChildNodes().FindNode(QStringLiteral("a62"));
    // Both the number and the heading must be there and non-empty; a column with only one of them
    // is left out without an error.
    if (!a61 || !a62)
        return;
    const QString group = a61.Text(), heading = a62.Text();
    if (group.isEmpty() || heading.isEmpty())
        return;
    Trace(QStringLiteral("SaveColMergeData module starts"));
    try {
        std::unique_ptr<TXDS> x(qvpro->dbm->GetXDS(nullptr));
        const QString c = QStringLiteral("c");
        x->Append(QStringLiteral("zir_iviewcolsmerge"));
        x->Submit(QStringLiteral("INAME"), owner.iname, c);
        x->Submit(QStringLiteral("ColName"), Column.NodeName(), c);
        x->Submit(QStringLiteral("GroupId"), group, c);
        x->Submit(QStringLiteral("GroupName"), heading, c);
        x->Post();
        x->close();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        // Logged here with this routine's name, then thrown on: SaveColumnCoditionalFormat catches
        // it, frees set1 and reports it under its own name.
        Log(QStringLiteral("SaveColMergeData"), m);
        Trace(QStringLiteral("Error in SaveColMergeData") + m);
        throw EQvError(m);
    }
    Trace(QStringLiteral("SaveColMergeData module ends"));
}

// ---- Actions, scripts and toolbar buttons -----------------------------------------------------
// One piece of code with the structure owner's twins: the iview owner's steps collect into this
// iview's script under its header record.

TIViewScriptSteps& TIviewOnline::Steps()
{
    // The steps object keeps its own copy of the id, and the id is known only after SaveIview. It
    // is therefore copied before every call; calling through steps directly would use an old
    // value.
    steps->IviewTblId = IviewTblId;
    return *steps;
}

void TIviewOnline::CreateQvActionTable() { Steps().CreateQvActionTable(); }
void TIviewOnline::zir_saveActionData(const QString& Name) { Steps().zir_saveActionData(Name); }
void TIviewOnline::zir_saveScript() { Steps().zir_saveScript(); }
void TIviewOnline::zir_saveCompData(const QString& Name) { Steps().zir_saveCompData(Name); }
void TIviewOnline::zir_MigrateQvToolbar(const QString& Name) { Steps().zir_MigrateQvToolbar(Name); }

// Converts one iview of App into records of Def. The result is empty on success; otherwise it
// holds the error lines joined with line breaks. A failed read of the structure is returned in the
// same form and not thrown.
QString ConvertIviewOnline(TQvProvider* App, TQvProvider* Def, const TStringList* ItemHeaderList, const QString& Name)
{
    // Declared before online, so it is destroyed after it; the destructor of online still reaches
    // into conv to take its handlers off.
    TIViewTables conv(App);
    TIviewOnline online(conv);
    // The pointer is kept and read during the conversion, so the list has to live until this
    // function returns. Null is allowed and gives the default menu position.
    online.ItemHeaderList = ItemHeaderList;
    conv.ForZIR = true;
    conv.defQvp = Def;
    // Declared outside the try so that the document stays in scope while the conversion walks its
    // nodes.
    IXMLDocument xml;
    try {
        xml = App->GetStructure(QStringLiteral("iviews"), Name, QString(), QString());
    } catch (const std::exception& e) {
        return QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + ErrorMessage(e);
    }
    // A document without a root element is treated like one that was not found.
    if (!xml || !xml->DocumentElement())
        return QStringLiteral("Error in - ") + Name + QStringLiteral(": The iview is not stored");
    // The save steps walk the direct children of this node. It, the handlers, ForZIR and defQvp
    // must all be in place before the next call.
    conv.enode = xml->DocumentElement();
    conv.InsertIntoIViewTables();
    return conv.ConvErrList.join(QStringLiteral("\r\n"));
}
