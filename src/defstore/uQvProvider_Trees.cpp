// Tree views and tree nodes, the page tree of the page designer, role rows, the
// bill-of-materials settings, and the lists of definitions that exist before a save and of the
// structures under approval workflow.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Streams.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QFile>

using namespace QvProviderInternal;

namespace {

// Lists start from this empty document and append to its root, so a query without rows still
// answers a well-formed document whose root has no children, not a null one.
const QString kRoot = QStringLiteral("<root></root>");

// Builds a condition with the value written in as a quoted literal, for the AddOrEdit calls here
// that pass no bound values. Both sides are lowered, the column by the database and the value
// here, so a stored "Main" is found by "MAIN". The column goes in unquoted and must therefore be a
// fixed name from the code.
QString LowerFilter(const TGeneralFunctions& gf, const QString& column, const QString& value)
{
    return gf.SQLLower + u'(' + column + QStringLiteral(")=") + SqlQuoted(value.toLower());
}

} // namespace

// ---- Tree views and tree nodes -------------------------------------------------------------------

IXMLDocument TQvProvider::GetTreeViews(const QString& TreeName)
{
    TGeneralFunctions& gf = G();
    IXMLDocument result = LoadXMLData(kRoot);
    const TXMLNode root = result->DocumentElement();
    // A dataset of its own: forcds stays unbuffered for the audit reads of the writers.
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    ds->CDS->SetCommandText(QStringLiteral("select viewname viewname from qvptreeviews where ") + gf.SQLLower
                            + QStringLiteral("(treename) = :treename order by 1"));
    // The statement lowers the column, so the value has to be lowered as well; a mixed-case tree
    // name would otherwise match no row.
    ds->CDS->Params().ParamByName(QStringLiteral("treename"))->SetAsString(TreeName.toLower());
    ds->open();
    int n = 0;
    while (!ds->CDS->Eof()) {
        // The elements are numbered in the order of the view names: two views become row1 and
        // row2, with the name as their text. A tree without views leaves the root empty.
        root.AddChild(QStringLiteral("row") + QString::number(++n))
            .SetText(ds->CDS->FieldByName(QStringLiteral("viewname"))->AsString());
        ds->CDS->Next();
    }
    ds->close();
    return result;
}

void TQvProvider::SaveTreeViews(const QString& name, const QString& viewname, const QString& treename,
                                const QString& appon, const QString& showasbutton, const QString& imgname)
{
    // A remote login hands the whole save to the service and returns before the local dataset x is
    // touched.
    if (G().RemoteLogin) {
        RemoteSaveTreeViews(name, viewname, treename, appon, showasbutton, imgname);
        return;
    }
    // x is a member that other methods use too, so it is closed and its edit values are cleared
    // before this row's values are submitted.
    x->close();
    x->ClearEdit();
    x->Submit(QStringLiteral("vname"), name, QStringLiteral("c"));
    x->Submit(QStringLiteral("viewname"), viewname, QStringLiteral("c"));
    x->Submit(QStringLiteral("treename"), treename, QStringLiteral("c"));
    x->Submit(QStringLiteral("applyon"), appon, QStringLiteral("c"));
    x->Submit(QStringLiteral("type"), showasbutton, QStringLiteral("c"));
    x->Submit(QStringLiteral("img"), imgname, QStringLiteral("c"));
    // The row is identified by vname alone, without regard to case: saving "Sales" where "sales"
    // is stored addresses that same row. The view and tree names are plain values and take no part
    // in the match.
    x->AddOrEdit(QStringLiteral("qvptreeviews"), LowerFilter(G(), QStringLiteral("vname"), name));
}

void TQvProvider::SetTreeTable(const QString& Tablename, const QString& name, const QString& transid,
                               const QString& transdesc, const QString& treeorder, const QString& treelevel,
                               const QString& transidname, const QString& parent, const QString& gori,
                               const QString& ptable, const QString& pfield, const QString& recordid)
{
    if (G().RemoteLogin) {
        RemoteSetTreeTable(Tablename, name, transid, transdesc, treeorder, treelevel, transidname, parent, gori,
                           ptable, pfield, recordid);
        return;
    }
    // A table name cannot be bound as a value can, so it is checked before it reaches a statement.
    // The remote branch has returned by now and does not pass this check.
    CheckSqlIdentifier(Tablename, QStringLiteral("table"));
    // Pairs each column with the address of its parameter, which avoids copying the strings; the
    // addresses hold for the length of this call. Order and level arrive as text and are submitted
    // with the same type letter as the rest.
    const std::pair<const char*, const QString*> columns[] = {
        {"name", &name},     {"transid", &transid},         {"transdesc", &transdesc}, {"treeorder", &treeorder},
        {"treelevel", &treelevel}, {"transidname", &transidname}, {"parent", &parent},   {"gori", &gori},
        {"ptable", &ptable}, {"pfield", &pfield},           {"recordid", &recordid}};
    x->close();
    x->ClearEdit();
    for (const auto& [column, value] : columns)
        x->Submit(QLatin1String(column), *value, QStringLiteral("c"));
    x->AddOrEdit(Tablename, LowerFilter(G(), QStringLiteral("name"), name));
}

void TQvProvider::MoveNode(double Treeid, double Parent, double NewParent, double Recordid, const QString& Name,
                           const QString& gori, const QString& transid, const QString& ptable, const QString& pfield,
                           const QString& treename)
{
    if (G().RemoteLogin)
        RemoteMoveNode(Treeid, Parent, NewParent, Recordid, Name, gori, transid, ptable, pfield, treename);
}

void TQvProvider::SortNode(const QString& nm1, const QString& nm2, double Treeid, double parent, const QString& pname,
                           const QString& treename)
{
    if (G().RemoteLogin)
        RemoteSortNode(nm1, nm2, Treeid, parent, pname, treename);
}

// ---- The page tree of the page designer ----------------------------------------------------------

IXMLDocument TQvProvider::GetPageOrderXMLForPageDesign()
{
    return PageTree(true);
}

// ---- Roles and settings --------------------------------------------------------------------------

void TQvProvider::SetRoles(const QString& sname, const QString& filename, const QString& rolename)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        RemoteSetRoles(sname, filename, rolename);
        return;
    }
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    // Checked before the transaction starts, so a wrong path leaves the role's row as it was. An
    // empty file name is allowed: the row is then stamped, but no access text is written.
    if (!filename.isEmpty() && !IsFile(filename))
        throw EQvError(QStringLiteral("Role access file not found: ") + filename);
    // One condition serves both writes below: narrowed to blobno=1 for the row itself, and as it
    // stands for the access text, which can span several pieces. Unlike the tree filters it
    // compares the role name exactly as given.
    const QString where = QStringLiteral("rolename =:rolename");
    const TWhereParams values{{QStringLiteral("rolename"), rolename}};
    const QString now = ServerNow();
    InOwnTransaction([&] {
        // A dataset of its own leaves the shared x and its pending values alone.
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->ClearEdit();
        ds->Submit(QStringLiteral("rolename"), rolename, QStringLiteral("c"));
        ds->Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
        ds->Submit(QStringLiteral("updatedon"), now, QStringLiteral("c"));
        // Only the first piece takes the values (see SaveImage): a longer former access text
        // must not turn into duplicate first pieces.
        ds->AddOrEdit(sname, where + QStringLiteral(" and blobno=1"), values);
        if (!filename.isEmpty())
            dbm->WriteMemo(QStringLiteral("roleaccess"), sname, where, values, filename);
    });
}

IXMLDocument TQvProvider::GetBOMXML()
{
    TGeneralFunctions& gf = G();
    // This query only settles whether the row exists; the settings text itself is read separately
    // below. x is closed before that, on both outcomes.
    x->close();
    x->SetSqlText(QStringLiteral("select * from qvprops where ") + gf.SQLLower + QStringLiteral("(name)=:name"));
    x->AssignParam(0, QStringLiteral("bom"), QStringLiteral("c"));
    x->open();
    const bool found = !x->eof();
    x->close();
    if (!found)
        return LoadXMLData(kRoot);
    // Read in memory: a file of the program folder would be shared by every session run from it.
    TStringStream stm(TStreamEncoding::UTF8);
    dbm->ReadMemo(QStringLiteral("props"), QStringLiteral("qvprops"), NameCondition(gf, QStringLiteral("bom")), stm);
    const QByteArray text = stm.Bytes();
    // A row without settings (props empty or null) has no document to parse: it answers as a
    // missing row does.
    if (text.trimmed().isEmpty())
        return LoadXMLData(kRoot);
    return LoadXMLData(text);
}

// Has no effect, as the store's interface has it.
void TQvProvider::SetMailVars(const TXMLNode& /*n*/) {}

// ---- Lists before a save and of workflow structures ----------------------------------------------

void TQvProvider::MergeFromStructureServer(const IXMLDocument& result, const QString& kind, const QString& traceLine)
{
    // Adds the definitions of a separate structure server to a list already filled from the local
    // database. The members xml and s carry the exchange: xml holds first the request and then the
    // parsed reply.
    TGeneralFunctions& gf = G();
    // Without a structure address, or with one equal to the data address, there is no second
    // source to ask, and result stays as the caller filled it.
    if (gf.structURL == gf.dataURL || Trim(gf.structURL).isEmpty())
        return;
    xml = LoadXMLData(kRoot);
    xnode = xml->DocumentElement();
    xnode.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
    xnode.SetAttributes(QStringLiteral("trace"), gf.DoDebug->Active() ? QStringLiteral("true") : QStringLiteral("false"));
    xnode.AddChild(QStringLiteral("sname")).SetText(kind);
    // The reply comes through the remote exchange, as for every request of the store; without
    // one it is what the slot s holds.
    CallService(QStringLiteral("MergeFromStructureServer"), traceLine, xml, s, xmlstg, false, false);
    if (gf.DoDebug->Active())
        DebugMessage(s);
    // Has to come before the parsing, or an error reply would be treated as a list of definitions.
    RaiseOnErrorReply(s);
    // A blank reply means nothing to add. It is caught here because blank text cannot be parsed as
    // a document.
    if (Trim(s).isEmpty()) {
        xml.reset();
        return;
    }
    xml = LoadXMLData(s);
    MergeNewChildren(result, xml);
    xml.reset();
}

IXMLDocument TQvProvider::B4SaveCheckExisting(const QString& tname, const QString& sname)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteB4SaveCheckExisting(tname, sname);
    CheckSqlIdentifier(tname, QStringLiteral("table"));
    // Drops whatever document the member still holds, since the merge below can return before it
    // sets xml anew.
    xml.reset();
    IXMLDocument result = LoadXMLData(kRoot);
    x->close();
    // A definition may be stored in several rows, one for each piece of its text. With blobno=1 a
    // definition of three pieces is listed once.
    x->SetSqlText(QStringLiteral("select name,caption from ") + tname + QStringLiteral(" where blobno=1 and ")
                  + gf.SQLLower + QStringLiteral("(name) = :name order by ") + gf.SQLLower
                  + QStringLiteral("(caption)"));
    x->AssignParam(0, sname.toLower(), QStringLiteral("c"));
    x->open();
    AppendNameCaptionRows(*x, result->DocumentElement());
    // The local rows go in first, so the merge can compare the server's definitions with them.
    MergeFromStructureServer(result, sname, QStringLiteral(">>Calling GetallStructures webservice"));
    return result;
}

IXMLDocument TQvProvider::GetAllWorkFlowTStructs()
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteGetAllWorkFlowTStructs();
    xml.reset();
    IXMLDocument result = LoadXMLData(kRoot);
    const QString& L = gf.SQLLower;
    x->close();
    // Filled by RoleMarkers while the restricted statement is built. It stays empty for a user who
    // sees everything, and the binding loop then does nothing.
    QStringList roles;
    // Both statements list first pieces with the workflow flag set, ordered by caption without
    // regard to case. The second also requires an access row of type 't' for one of the user's
    // roles.
    if (SeesEverything(gf))
        x->SetSqlText(QStringLiteral("select name,caption,workflow from tstructs where blobno=1 and ") + L
                      + QStringLiteral("(workflow) = 't' order by ") + L + QStringLiteral("(caption)"));
    else
        x->SetSqlText(QStringLiteral("select name,caption from tstructs where blobno=1 and ") + L
                      + QStringLiteral("(workflow)='t' and name in (SELECT SNAME FROM qvuseraccess WHERE STYPE = "
                                       "'t' AND RNAME IN (")
                      + RoleMarkers(gf, roles) + QStringLiteral(")) order by ") + L + QStringLiteral("(caption)"));
    // Roles are bound by position, in the order of their markers: two roles fill parameters 0 and
    // 1. This has to follow SetSqlText, which brings the markers in.
    for (int i = 0; i < roles.size(); ++i)
        x->AssignParam(i, roles[i], QStringLiteral("c"));
    x->open();
    AppendNameCaptionRows(*x, result->DocumentElement());
    MergeFromStructureServer(result, QStringLiteral("tstructs"),
                             QStringLiteral(">>Calling GetallWorkFlowTStructs webservice"));
    return result;
}
