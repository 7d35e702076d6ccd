// Definition lists, the page order, pages, images and deleting definitions.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QFile>

using namespace QvProviderInternal;

namespace {

const QString kRoot = QStringLiteral("<root></root>");
const QString kNoRoles = QStringLiteral("User Roles not defined for this user");

QString KindLetter(const QString& sname)
{
    if (sname == u"tstructs")
        return QStringLiteral("t");
    if (sname == u"iviews")
        return QStringLiteral("i");
    if (sname == u"lviews")
        return QStringLiteral("l");
    return QStringLiteral("p");
}

} // namespace

// ---- Merging the structure service's lists -------------------------------------------------------

// The structure service's reply to a list request: request built in xml, traced, the reply
// slot examined (no transport exists, so the slot holds what the last operation left there).
static IXMLDocument ServiceList(TGeneralFunctions& gf, IXMLDocument& xml, QString& xmlstg, QString& s,
                                QString& msg, const std::function<void(const TXMLNode&)>& children,
                                const QString& traceLine, const std::function<void(const QString&)>& debug)
{
    xml = LoadXMLData(kRoot);
    const TXMLNode root = xml->DocumentElement();
    root.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
    root.SetAttributes(QStringLiteral("trace"), TraceFlag(gf));
    children(root);
    xmlstg = xml->XML();
    gf.DoDebug->Msg(traceLine);
    if (gf.DoDebug->Active())
        debug(s);
    return ServiceReplyDocument(s, msg);
}

static bool MergeWanted(const TGeneralFunctions& gf)
{
    return gf.structURL != gf.dataURL && !Trim(gf.structURL).isEmpty();
}

// Appends to result's root each child of reply's root whose name it does not have yet.
static void MergeByName(const IXMLDocument& result, const IXMLDocument& reply)
{
    const TXMLNode target = result->DocumentElement();
    const TXMLNode source = reply->DocumentElement();
    if (source.IsNull())
        return;
    for (const TXMLNode& c : source.ChildNodes()) {
        if (c.NodeType() != ntElement)
            continue;
        if (target.ChildNodes().FindNode(c.NodeName()).IsNull())
            target.AddChild(c.NodeName()).SetText(c.NodeValue());
    }
}

void TQvProvider::MergeServiceList(const IXMLDocument& result, const QString& sname, const QString& traceLine)
{
    TGeneralFunctions& gf = G();
    if (!MergeWanted(gf))
        return;
    const IXMLDocument reply = ServiceList(
        gf, xml, xmlstg, s, msg, [&](const TXMLNode& r) { r.AddChild(QStringLiteral("sname")).SetText(sname); },
        traceLine, [this](const QString& t) { DebugMessage(t); });
    MergeByName(result, reply);
    xml.reset();
}

// ---- Lists -----------------------------------------------------------------------------------------

IXMLDocument TQvProvider::GetAllStructures(const QString& sname)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteGetAllStructures(sname);
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    const QString L = KindLetter(sname);
    xml.reset();
    IXMLDocument result = NewDocument(kRoot);
    const QString O = QStringLiteral(" order by ") + gf.SQLLower + QStringLiteral("(caption)");
    QStringList roles;
    const QString G = QStringLiteral("(select sname from qvuseraccess where stype = :stype and rname in (")
                      + RoleMarkers(gf, roles) + QStringLiteral("))");
    bool bindKind = false;
    QString sql;
    if (SeesEverything(gf)) {
        sql = QStringLiteral("select name,caption from ") + sname + QStringLiteral(" where blobno=1") + O;
    } else if (sname.toLower() == u"prints") {
        const QString part = dbm->Connection->Kind() == TDbKind::MsSql ? QStringLiteral("substring(sname,2,6)")
                                                                      : QStringLiteral("substr(sname,2,6)");
        sql = QStringLiteral("select name,caption from ") + sname + QStringLiteral(" where blobno=1 and ") + part
              + QStringLiteral(" in ") + G + O;
        bindKind = true;
    } else if (sname == u"qvptree") {
        sql = QStringLiteral("select name,caption from ") + sname + QStringLiteral(" where blobno=1 ") + O;
    } else {
        sql = QStringLiteral("select name,caption from ") + sname + QStringLiteral(" where blobno=1 and name in ") + G
              + O;
        bindKind = true;
    }
    x->close();
    x->SetSqlText(sql);
    if (bindKind) {
        x->AssignParam(0, L, QStringLiteral("c"));
        for (int i = 0; i < roles.size(); ++i)
            x->AssignParam(i + 1, roles[i], QStringLiteral("c"));
    }
    x->open();
    AppendNameCaptionRows(*x, result->DocumentElement());
    MergeServiceList(result, sname, QStringLiteral(">>Calling GetallStructures webservice"));
    return result;
}

IXMLDocument TQvProvider::GetPrintForms(const QString& sname)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteGetPrintForms(sname);
    xml.reset();
    IXMLDocument result = NewDocument(kRoot);
    const QString lname = sname.toLower();
    x->close();
    x->SetSqlText(QStringLiteral("select distinct caption,name,printdoctype from prints where ") + gf.SQLLower
                  + QStringLiteral("(sname) = :sname and blobno=1 order by caption"));
    x->AssignParam(0, lname, QStringLiteral("c"));
    x->open();
    AppendNameCaptionRows(*x, result->DocumentElement());
    MergeServiceList(result, lname, QStringLiteral(">>Calling GetAllPrintForms webservice"));
    return result;
}

IXMLDocument TQvProvider::GetAllImages()
{
    if (G().RemoteLogin)
        return RemoteGetAllImages();
    x->close();
    x->SetSqlText(QStringLiteral("select name from images where blobno = 1 order by name"));
    x->open();
    IXMLDocument result = NewDocument(kRoot);
    const TXMLNode root = result->DocumentElement();
    while (!x->eof()) {
        root.AddChild(x->fieldbyname(QStringLiteral("name"))->AsString());
        x->next();
    }
    x->close();
    return result;
}

IXMLDocument TQvProvider::GetAllStructDTime()
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteGetAllStructDTime();
    IXMLDocument result = NewDocument(kRoot);
    const QString dateTemplate = gf.DbDateString;
    const QString U = gf.FindAndReplace(dateTemplate, QStringLiteral("':value'"), QStringLiteral("updatedon"));
    const QString T = gf.FindAndReplace(dateTemplate, QStringLiteral("':value'"), SqlQuoted(gf.lastlogintime));
    const bool msSql = dbm->Connection->Kind() == TDbKind::MsSql;
    for (const char* table : {"qvprops", "qvpages", "tstructs", "iviews", "lviews", "pdfprops", "printprops", "images"}) {
        const QString N = QLatin1String(table);
        xml = NewDocument(QStringLiteral("<") + N + QStringLiteral("/>"));
        const QString F = N == u"qvprops" ? QString() : QStringLiteral("(updatedon not like '%M%') and ");
        // A later time stamp than the last sign-in; compared as times, which every dialect
        // other than Microsoft SQL Server's datediff can do directly.
        const QString later = msSql ? QStringLiteral("datediff(minute,") + T + QStringLiteral(" , ") + U
                                          + QStringLiteral(") > 0")
                                    : u'(' + U + QStringLiteral(" > ") + T + u')';
        x->close();
        x->SetSqlText(QStringLiteral("select name,updatedon from ") + N + QStringLiteral(" where (blobno=1) and ") + F
                      + later + QStringLiteral(" order by name"));
        x->open();
        const TXMLNode section = xml->DocumentElement();
        while (!x->eof()) {
            s = x->fieldbyname(QStringLiteral("name"))->AsString();
            section.AddChild(s).SetText(x->fieldbyname(QStringLiteral("updatedon"))->AsString());
            x->next();
        }
        x->close();
        result->DocumentElement().ChildNodes().Add(section.CloneNode(true));
        xml.reset();
    }
    if (MergeWanted(gf)) {
        const IXMLDocument reply =
            ServiceList(gf, xml, xmlstg, s, msg, [](const TXMLNode&) {},
                        QStringLiteral(">>Calling GetAllStruct DateTime webservice"),
                        [this](const QString& t) { DebugMessage(t); });
        const TXMLNode replyRoot = reply->DocumentElement();
        for (const TXMLNode& E : result->DocumentElement().ChildNodes()) {
            if (E.NodeType() != ntElement || replyRoot.IsNull())
                continue;
            s = E.NodeName();
            const TXMLNode F = replyRoot.ChildNodes().FindNode(s);
            if (F.IsNull())
                continue;
            QList<TXMLNode> entries;
            for (const TXMLNode& C : E.ChildNodes())
                entries << C;
            for (const TXMLNode& C : entries) {
                const TXMLNode match = F.ChildNodes().FindNode(C.NodeName());
                if (!match.IsNull())
                    E.ChildNodes().Add(match);
            }
        }
        xml.reset();
    }
    return result;
}

// ---- Pages and the page order --------------------------------------------------------------------

IXMLDocument TQvProvider::GetPage(const QString& name, const QString& caption, const QString& purpose)
{
    if (!G().RemoteLogin)
        return GetStructure(QStringLiteral("qvpages"), name, caption, purpose);
    ClearPageFields();
    IXMLDocument result = RemoteGetStructure(QStringLiteral("qvpages"), name, caption, purpose, QString());
    if (result && !result->DocumentElement().IsNull()) {
        const TXMLNode root = result->DocumentElement();
        FillPageFieldsFromRoot(root, root.Attributes(QStringLiteral("name")));
    }
    return result;
}

QString TQvProvider::PageGroup(const QString& type, const QString& levelno)
{
    if (type != u"h")
        return QStringLiteral("false");
    if (levelno == u"0")
        return QStringLiteral("true");
    if (levelno == u"1")
        return QStringLiteral("pop");
    return QStringLiteral("subpop");
}

IXMLDocument TQvProvider::GetPageOrderXML()
{
    return PageTree(false);
}

IXMLDocument TQvProvider::PageTree(bool forDesigner)
{
    TGeneralFunctions& gf = G();
    // The allowed categories: the comma-separated items of pageaccess (the whole text without a
    // comma), lower-cased; the readers' list ends at the first empty item.
    QStringList categories;
    if (!gf.pageaccess.isEmpty())
        for (const QString& c : gf.pageaccess.split(u','))
            categories << c.toLower();
    if (const qsizetype empty = categories.indexOf(QString()); !forDesigner && empty >= 0)
        categories.resize(empty);
    IXMLDocument result = NewDocument(kRoot);
    const TXMLNode root = result->DocumentElement();
    root.SetAttributes(QStringLiteral("updatedon"), servertime);

    const QString columns =
        QStringLiteral("select name,caption,type,visible,img,parent,levelno,category from qvpages where blobno=1")
        + (forDesigner ? QString() : QStringLiteral(" and (pagetype <> 'web' or pagetype is null)"));
    const QString order = QStringLiteral(" order by ordno ,levelno ");
    QString sql = columns + order;
    QStringList pageNames;
    if (!SeesEverything(gf)) {
        x->close();
        QStringList roles;
        x->SetSqlText(columns + QStringLiteral(" and name in (select sname from qvuseraccess where rname in (")
                      + RoleMarkers(gf, roles) + QStringLiteral(") and stype = 'p' )") + order);
        for (int i = 0; i < roles.size(); ++i)
            x->AssignParam(i, roles[i], QStringLiteral("c"));
        x->open();
        if (x->eof()) {
            x->close();
            throw EQvError(kNoRoles);
        }
        // A page the user may open brings its direct parent along.
        QStringList names, quotedNames;
        while (!x->eof()) {
            for (const char* column : {"name", "parent"}) {
                const QString name = x->fieldbyname(QLatin1String(column))->AsString();
                if (!names.contains(name)) {
                    names << name;
                    quotedNames << SqlQuoted(name);
                }
            }
            x->next();
        }
        x->close();
        // The readers leave the page-name list, quoted, in their scratch text; the statement
        // binds the names.
        if (!forDesigner)
            s = quotedNames.join(u',');
        if (names.isEmpty())
            throw EQvError(kNoRoles);
        sql = columns + QStringLiteral(" and name in ( ") + ValueMarkers(QStringLiteral("qvpage"), names, pageNames)
              + QStringLiteral(" )") + order;
    }
    x->close();
    x->SetSqlText(sql);
    for (int i = 0; i < pageNames.size(); ++i)
        x->AssignParam(i, pageNames[i], QStringLiteral("c"));
    x->open();
    while (!x->eof()) {
        const QString category = x->fieldbyname(QStringLiteral("category"))->AsString().toLower();
        if (category.isEmpty() || gf.pageaccess.isEmpty() || categories.contains(category)) {
            const TXMLNode page = root.AddChild(x->fieldbyname(QStringLiteral("name"))->AsString());
            const QString type = x->fieldbyname(QStringLiteral("type"))->AsString();
            const QString levelno = x->fieldbyname(QStringLiteral("levelno"))->AsString();
            page.SetAttributes(QStringLiteral("group"), PageGroup(type, levelno));
            for (const char* column : {"img", "visible", "parent"})
                page.SetAttributes(QLatin1String(column), x->fieldbyname(QLatin1String(column))->AsString());
            page.SetText(x->fieldbyname(QStringLiteral("caption"))->AsString());
        }
        x->next();
    }
    x->close();
    return result;
}

// ---- Images and deleting ------------------------------------------------------------------------

void TQvProvider::SetImage(const QString& sname, const QString& name)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        s = UploadFile(QStringLiteral("temp"), name);
        RemoteSetImage(sname, name, s);
        return;
    }
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    CheckedBaseName(name, QStringLiteral("image name"));
    const QString now = ServerNow();
    const QString condition = QStringLiteral("name=:name");
    const TWhereParams values{{QStringLiteral("name"), name}};
    bool own = false;
    try {
        own = BeginOwnTransaction();
        q->close();
        q->SetSqlText(QStringLiteral("delete from ") + sname + QStringLiteral(" where name=:name"));
        q->AssignParam(0, name, QStringLiteral("c"));
        q->execsql();
        x->close();
        x->ClearEdit();
        x->Submit(QStringLiteral("name"), name, QStringLiteral("c"));
        x->Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
        x->Submit(QStringLiteral("updatedon"), now, QStringLiteral("c"));
        x->Submit(QStringLiteral("imgcount"), QStringLiteral("0"), QStringLiteral("n"));
        x->AddOrEdit(sname, condition, values);
        x->Post();
        s = IncludeTrailingPathDelimiter(gf.StartPath) + QStringLiteral("images/") + name;
        if (!QFile::exists(s))
            throw EQvError(QStringLiteral("Image file not found: ") + s);
        dbm->WriteBlob(QStringLiteral("img"), sname, condition, values, s);
        if (own)
            dbm->Commit(gf.connectionname);
    } catch (const std::exception& e) {
        if (own)
            dbm->RollBack(gf.connectionname);
        // The image stays as it was; the caller is not told, the log is.
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uQvprovider\\SetImage - ") + ErrorMessage(e));
    }
}

void TQvProvider::DeleteStrucutre(const QString& sname, const QString& name, const QString& caption)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        RemoteDeleteStrucutre(sname, name, caption);
        sfile = CacheFile(name + u'.' + sname);
        if (QFile::exists(sfile))
            QFile::remove(sfile);
        return;
    }
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    axml.reset();
    QString target = name;
    if (target.isEmpty()) {
        // The caption goes in as one bound value, commas and all.
        x->close();
        x->SetSqlText(QStringLiteral("select name from ") + sname + QStringLiteral(" where  caption = :caption"));
        x->AssignParam(0, caption, QStringLiteral("c"));
        x->open();
        if (!x->eof())
            target = x->fieldbyname(QStringLiteral("name"))->AsString();
        x->close();
    }
    if (Trim(target).isEmpty())
        return;
    sfile = CacheFile(target + u'.' + sname);
    x->DeleteRecord(sname, BoundNameCondition(gf), BoundName(target));
    if (QFile::exists(sfile))
        QFile::remove(sfile);
}

void TQvProvider::DeleteStructure(const QString& tName, const QString& cvName)
{
    CheckSqlIdentifier(tName, QStringLiteral("table"));
    const QString file = CacheFile(cvName + QStringLiteral(".xml"));
    x->DeleteRecord(tName, BoundNameCondition(G()), BoundName(cvName));
    if (QFile::exists(file))
        QFile::remove(file);
}

// Has no effect, as the store's interface has it: no row, field or file changes.
void TQvProvider::SetStructReadonly(const QString&, const QString&, const QString&) {}
