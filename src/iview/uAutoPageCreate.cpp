/*
 * Builds the page document for one tstruct or iview in pxml and stores it with its order, type,
 * access and detail rows. SavePage drives both public ways of creating a page: it adds a container
 * and an item node, removes the earlier page of that name, stores the new one and then corrects
 * single columns with updates. Node names come from LocalNum, a counter in the application's
 * global properties that rises with each page. Qvp, name, caption and stype must be set before a
 * page is saved. GrantToUserRoles stands apart from the class, so other code can grant access with
 * it too.
 */
#include "uAutoPageCreate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A folder name that names one folder of the cache and nothing else.
bool IsBaseName(const QString& s)
{
    // The name becomes one part of a path whose file SavePage deletes, so a separator, "." or ".."
    // is refused.
    return !s.isEmpty() && s != u"." && s != u".." && !s.contains(u'/') && !s.contains(u'\\');
}

} // namespace

TAutoPageCreate::TAutoPageCreate()
{
    // pxml becomes the page, while tmpxml stays an empty root that SavePage stores as the page
    // order. inode is the root of pxml, so nodes added through it land in the page.
    pxml = LoadXMLData(QStringLiteral("<root></root>"));
    tmpxml = LoadXMLData(QStringLiteral("<root></root>"));
    inode = pxml->DocumentElement();
}

TAutoPageCreate::~TAutoPageCreate() = default;

void TAutoPageCreate::Run(TXDS& x, const QString& sql, const QStringList& values, const QString& types)
{
    x.close();
    x.SetSqlText(sql);
    // Types go by position: "nccc" binds the first value as a number and the next three as text.
    // Values past the end of types are bound as text, so an empty types means text throughout.
    for (int i = 0; i < values.size(); ++i)
        x.AssignParam(i, values[i], i < types.size() ? types.mid(i, 1) : QStringLiteral("c"));
    if (Qvp->dbm->gf->RemoteLogin)
        x.open();
    else
        x.execsql();
    x.close();
}

void TAutoPageCreate::SavePageXML()
{
    SavePage(true);
}

void TAutoPageCreate::CreateDefaultPageForFormStore()
{
    SavePage(false);
}

void TAutoPageCreate::SavePage(bool withAccess)
{
    TDBManager* dbm = Qvp->dbm;
    TGeneralFunctions& gf = *dbm->gf;
    // When the caller already has a transaction, nothing is committed or rolled back here; the
    // exception alone tells the caller to do so.
    const bool own = !dbm->InTransaction();
    if (own)
        dbm->StartTransaction(gf.connectionname);
    try {
        q.reset(dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(QStringLiteral("select max(ordno) + 1 from qvpages"));
        q->open();
        QString ordno;
        if (!q->CDS->IsEmpty() && q->CDS->FieldCount() > 0) {
            q->CDS->First();
            ordno = q->CDS->Fields(0)->AsString();
        }
        q->close();
        // On an empty table the maximum is null and reads as an empty text, so the first page gets
        // number 1.
        if (ordno.isEmpty())
            ordno = QStringLiteral("1");
        q->CDS->SetCommandText(QStringLiteral("select * from qvpages where caption = :caption"));
        q->CDS->Params().ParamByName(QStringLiteral("caption"))->SetAsString(caption);
        q->open();
        const bool captionTaken = !q->CDS->IsEmpty();
        q->close();
        QString pageName, letter;
        // With access rows, a stype other than "tstruct" is handled as an iview; without them it
        // has to be "iview" for nodes to be added.
        if (stype == u"tstruct") {
            AddTstructPageNodes();
            pageName = QStringLiteral("PageTs") + name;
            letter = QStringLiteral("t");
        } else if (withAccess || stype == u"iview") {
            AddIviewPageNodes();
            pageName = QStringLiteral("PageIv") + name;
            letter = QStringLiteral("i");
        }
        // A caption already in use gets the new order number: "Sales" with ordno 12 is stored as
        // "Sales_12".
        const QString pageCaption = captionTaken ? caption + u'_' + ordno : caption;
        // SavetoUserAccess and RemoveUserAccess work on pname, so it is set before either runs.
        pname = pageName;
        const TXMLNode root = pxml->DocumentElement();
        // Both branches delete the qvpages row of this name, so they must come before SetStructure
        // stores the new one.
        if (withAccess) {
            SavetoUserAccess();
        } else {
            // Without the access rows the earlier page of that name is still removed.
            RemoveUserAccess();
        }
        root.SetAttributes(QStringLiteral("visible"), QStringLiteral("T"));
        root.SetAttributes(QStringLiteral("type"), QStringLiteral("p"));
        root.SetAttributes(QStringLiteral("defpage"), QStringLiteral("T"));
        const bool parent = withAccess && !ParentName.isEmpty();
        if (parent)
            root.SetAttributes(QStringLiteral("parent"), ParentName);
        Qvp->SetStructure(QStringLiteral("qvpages"), pageName, pageCaption, pxml, false);
        UpdatePageType();
        std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
        // A page under a parent gets its parent column written but no ordno; a page without one
        // gets the order number found above.
        if (parent)
            Run(*x, QStringLiteral("update qvpages set visible = :v, type = :t, parent = :p where name = :n"),
                {QStringLiteral("T"), QStringLiteral("p"), ParentName, pageName});
        else
            Run(*x, QStringLiteral("update qvpages set ordno = :o, visible = :v, type = :t where name = :n"),
                {ordno, QStringLiteral("T"), QStringLiteral("p"), pageName}, QStringLiteral("nccc"));
        if (IsBaseName(gf.AppName)) {
            const QString cache = gf.StartPath + QStringLiteral("Structures/") + gf.AppName + QStringLiteral("/pageorder.qvprops");
            if (QFileInfo::exists(cache))
                QFile::remove(cache);
        }
        Qvp->SetStructure(QStringLiteral("qvprops"), QStringLiteral("pageorder"), QStringLiteral("pageorder"), tmpxml,
                          false);
        // AddPageNodes has raised LocalNum in the global properties in memory. Copying it to the
        // application's document and storing that lets a later load continue from the same number.
        if (withAccess && gf.AppXML && gf.AppXML->DocumentElement()) {
            const TXMLNode root2 = gf.AppXML->DocumentElement();
            TXMLNode props = root2.ChildNodes().FindNode(QStringLiteral("props"));
            if (!props)
                props = root2.AddChild(QStringLiteral("props"));
            props.SetAttributes(QStringLiteral("LocalNum"), gf.GlobalProps.Attributes(QStringLiteral("LocalNum")));
            Qvp->SetStructure(QStringLiteral("qvprops"), QStringLiteral("app"), QString(), gf.AppXML, false);
        }
        q.reset();
        // One detail row per page: an earlier row of the page is replaced, not joined by another.
        Run(*x, QStringLiteral("delete from qvpagedetail where name = :n"), {pageName});
        Run(*x, QStringLiteral("insert into qvpagedetail(name,sname,stype) values (:n,:s,:t)"),
            {pageName, name, letter});
    } catch (...) {
        // The look-up dataset is let go before the transaction is rolled back.
        q.reset();
        if (own) {
            try {
                dbm->RollBack(gf.connectionname);
            } catch (const EQvError&) {
                // The failure that ended the page is what the caller sees.
            }
        }
        // The first exception is passed on even when the rollback failed as well.
        throw;
    }
    if (own)
        dbm->Commit(gf.connectionname);
}

void TAutoPageCreate::AddTstructPageNodes()
{
    AddPageNodes(QStringLiteral("tstruct__"), QStringLiteral("tstruct"), QStringLiteral("transid"));
}

void TAutoPageCreate::AddIviewPageNodes()
{
    AddPageNodes(QStringLiteral("view__"), QStringLiteral("iview"), QStringLiteral("name"));
}

// Adds two nodes that refer to each other: for iview "sales" and a LocalNum of 4, Container5 gets
// st "view__sales", and node view__sales gets parent "Container5". UpdatePageType later reads the
// kind and name back from st, so the prefix must keep its "__".
void TAutoPageCreate::AddPageNodes(const QString& prefix, const QString& cat, const QString& nameAttr)
{
    const int n = GetNextLocalNum();
    const QString cname = QStringLiteral("Container") + QString::number(n);
    TXMLNode c = inode.ChildNodes().FindNode(cname);
    if (!c) {
        c = inode.AddChild(cname);
        c.SetAttributes(QStringLiteral("paged"), QStringLiteral("False"));
        c.SetAttributes(QStringLiteral("align"), QStringLiteral("Client"));
        // Set only when a container is really added, not when one of that name was found.
        Qvp->dbm->gf->IcompChanged = true;
    }
    c.SetAttributes(QStringLiteral("cat"), QStringLiteral("cntr"));
    c.SetAttributes(QStringLiteral("parent"), QStringLiteral("ClientPanel"));
    c.SetAttributes(QStringLiteral("defpage"), QStringLiteral("T"));
    c.SetAttributes(QStringLiteral("tlhw"), QStringLiteral("0,0,0,0"));
    c.SetAttributes(QStringLiteral("st"), prefix + name);
    xnode = inode.ChildNodes().FindNode(prefix + name);
    if (!xnode)
        xnode = inode.AddChild(prefix + name);
    xnode.SetAttributes(QStringLiteral("cat"), cat);
    xnode.SetAttributes(nameAttr, name);
    xnode.SetAttributes(QStringLiteral("parent"), cname);
    xnode.SetAttributes(QStringLiteral("align"), QStringLiteral("Client"));
}

// Raises the counter in memory and returns the new value: a stored "7" becomes "8" and 8 is
// returned. A missing attribute counts as 0, so the first container is Container1.
int TAutoPageCreate::GetNextLocalNum()
{
    const TXMLNode g = Qvp->dbm->gf->GlobalProps;
    if (!g)
        throw EQvError(QStringLiteral("The global properties of the application are not loaded"));
    if (!g.HasAttribute(QStringLiteral("LocalNum")))
        g.SetAttributes(QStringLiteral("LocalNum"), QStringLiteral("0"));
    const int n = StrToInt(g.Attributes(QStringLiteral("LocalNum"))) + 1;
    g.SetAttributes(QStringLiteral("LocalNum"), QString::number(n));
    return n;
}

// Derives pagetype from the container nodes. One container with st "tstruct__emp" gives "temp";
// "view__sales" gives "isales", or "nsales" when InteractiveFlag is set. Two or more containers
// give "stem" whatever they hold, and none leaves the type empty.
void TAutoPageCreate::UpdatePageType()
{
    enode = pxml->DocumentElement();
    QString pagetype, prefix;
    int containers = 0;
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (LowerCase(c.Attributes(QStringLiteral("cat"))) != u"cntr")
            continue;
        const QString st = c.Attributes(QStringLiteral("st"));
        // The first "__" splits the text, so a name that itself holds "__" stays whole:
        // "view__a__b" gives prefix "view" and name "a__b".
        const int at = st.indexOf(QStringLiteral("__"));
        pagetype = Trim(at < 0 ? QString() : st.mid(at + 2));
        prefix = at < 0 ? st : st.left(at);
        ++containers;
    }
    if (containers >= 2)
        pagetype = QStringLiteral("stem");
    else if (prefix == u"tstruct")
        pagetype = u't' + pagetype;
    else if (prefix == u"view")
        pagetype = (InteractiveFlag ? u'n' : u'i') + pagetype;
    else if (prefix == u"tree")
        pagetype = u'r' + pagetype;
    std::unique_ptr<TXDS> x(Qvp->dbm->GetXDS(nullptr));
    // The row is found by the name attribute of the document's root, not by pname.
    Run(*x, QStringLiteral("update qvpages set pagetype = :p where name = :n"),
        {pagetype, enode.Attributes(QStringLiteral("name"))});
}

void TAutoPageCreate::SavetoUserAccess()
{
    // Removing first keeps a repeated save from adding a second row per role. It also deletes the
    // page's qvpages row, so this belongs before the page is stored.
    RemoveUserAccess();
    GrantToUserRoles(Qvp, pname, QStringLiteral("p"), QStringLiteral("\\uAutoPageCreate"));
}

void GrantToUserRoles(TQvProvider* qvp, const QString& sname, const QString& stype, const QString& unit)
{
    TGeneralFunctions& gf = *qvp->dbm->gf;
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    const QString sql = QStringLiteral("insert into qvuseraccess(rname,sname,stype,blobno) values (:r,:s,:t,:b)");
    // Roles are counted from 1, and the first empty one ends the loop.
    for (int n = 1;; ++n) {
        const QString role = gf.GetNthString(gf.userroles, n);
        if (role.isEmpty())
            break;
        if (role == u"default")
            continue;
        // The try is inside the loop, so an exception ends one role's insert and not the loop;
        // callers are not told of it other than through the log.
        try {
            x->close();
            x->SetSqlText(sql);
            x->AssignParam(0, role, QStringLiteral("c"));
            x->AssignParam(1, sname, QStringLiteral("c"));
            x->AssignParam(2, stype, QStringLiteral("c"));
            x->AssignParam(3, QStringLiteral("1"), QStringLiteral("n"));
            if (gf.RemoteLogin)
                x->open();
            else
                x->execsql();
            x->close();
            gf.DoDebug->Msg(QStringLiteral("Firing SQL ") + sql + QStringLiteral(" <OK>"));
        } catch (const std::exception& e) {
            gf.DoDebug->Log(gf.Qvp_logstr + unit + QStringLiteral("\\SavetoUserAccess - ") + ErrorMessage(e));
            gf.DoDebug->Msg(QStringLiteral("Firing SQL ") + sql + QStringLiteral(" <error> ") + ErrorMessage(e));
        }
    }
}

void CreateIviewPage(TQvProvider* qvp, const QString& name, const QString& caption)
{
    // ParentName stays empty here, so the page gets an order number and no parent.
    TAutoPageCreate page;
    page.Qvp = qvp;
    page.dtopint = qvp->dbm->gf->dtopint;
    page.stype = QStringLiteral("iview");
    page.name = name;
    page.caption = caption;
    page.SavePageXML();
}

void TAutoPageCreate::RemoveUserAccess()
{
    TGeneralFunctions& gf = *Qvp->dbm->gf;
    std::unique_ptr<TXDS> x(Qvp->dbm->GetXDS(nullptr));
    // sql is reused for both statements so that the trace in the handler names the one that
    // failed. When the first delete fails the second is not tried, and SavePage carries on because
    // nothing is rethrown.
    QString sql = QStringLiteral("delete from qvuseraccess where stype = 'p' and sname = :s");
    try {
        Run(*x, sql, {pname});
        sql = QStringLiteral("delete from qvpages where name = :n");
        Run(*x, sql, {pname});
    } catch (const std::exception& e) {
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uAutoPageCreate\\RemoveUserAccess - ") + ErrorMessage(e));
        gf.DoDebug->Msg(QStringLiteral("Firing SQL ") + sql + QStringLiteral(" <error> ") + ErrorMessage(e));
    }
}
