// The definition rewrite to the current property templates.

#include "uStructUpgrade.h"

#include "Errors.h"
#include "PropCatalogue.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uPropsXML.h"
#include "uQvProvider.h"
#include "uUpdateMgr.h"
#include "uiViewXML.h"

#include <vector>

namespace {

// Keeps gf.userroles and puts it back when the run ends, however it ends.
class TRolesGuard {
public:
    explicit TRolesGuard(TGeneralFunctions& gf) : FGf(gf), FKept(gf.userroles)
    {
        gf.userroles = QStringLiteral("default");
    }
    ~TRolesGuard() { FGf.userroles = FKept; }
    TRolesGuard(const TRolesGuard&) = delete;
    TRolesGuard& operator=(const TRolesGuard&) = delete;

private:
    TGeneralFunctions& FGf;
    QString FKept;
};

bool ExcludedFromTStructPass(const QString& cat)
{
    static const char* const kExcluded[] = {"iframes", "comps",   "actions", "hyperlinks",
                                            "formcontrol", "gformat", "dtasks", "ptasks"};
    for (const char* c : kExcluded)
        if (cat == QLatin1String(c))
            return true;
    return false;
}

bool TakenByIViewPass(const TXMLNode& child)
{
    if (!child.HasAttribute(QStringLiteral("cat")))
        return false;
    const QString cat = child.Attributes(QStringLiteral("cat"));
    for (const char* c : {"iview", "sql", "querycol", "column", "params", "subtotals"})
        if (cat == QLatin1String(c))
            return true;
    return false;
}

} // namespace

TStructUpgrade::~TStructUpgrade() = default;

namespace {

// The text a yes/no property is added with when an element lacks it: one that every reader takes
// as it takes a missing one, so that the rewrite changes nothing a form or a view does.
//  - The template's text when it is empty (a field's TabStop): an empty one is read as a missing
//    one, and a value made from other properties would fix what they decide now.
//  - The structure's readers take only "True" as yes, and the views' readers any letter case of
//    "true": "False" for the others, whatever the template's default (a view's column would start
//    showing totals, thousands separators and column separators, a parameter saving its value).
//  - A DC's AddDcRows and DeleteDcRows read an empty one as yes: "True".
//  - An mdmap's Extended: the map poster takes anything but "False" as an extended map, the
//    structure tables only "True": the empty text, which both read as they read a missing one.
QString MissingFlagReading(const QString& kind, const QString& code, const QString& templateText)
{
    if (templateText.isEmpty())
        return templateText;
    if (kind == QLatin1String("dc") && (code == QLatin1String("a26") || code == QLatin1String("a27")))
        return QStringLiteral("True");
    if (kind == QLatin1String("mdmap") && code == QLatin1String("a16"))
        return QString();
    return QStringLiteral("False");
}

} // namespace

void TStructUpgrade::Align(const TXMLNode& E, const TXMLNode& T, bool tstructA20, bool keepFlagReadings)
{
    const TXMLNodeList children = E.ChildNodes();
    const TXMLNodeList templ = T.ChildNodes();
    std::vector<int> unknown;
    for (int i = 0; i < children.Count(); ++i) {
        const TXMLNode c = children.Nodes(i);
        if (c.NodeType() == ntElement && !templ.FindNode(c.NodeName()))
            unknown.push_back(i);
    }
    for (auto it = unknown.rbegin(); it != unknown.rend(); ++it)
        children.Delete(*it);
    int k = 0;
    for (int j = 0; j < templ.Count(); ++j) {
        const TXMLNode t = templ.Nodes(j);
        if (t.NodeType() != ntElement)
            continue;
        const QString name = t.NodeName();
        if (!E.ChildNodes().FindNode(name)) {
            QString value = tstructA20 && name == QLatin1String("a20") ? QStringLiteral("False") : t.Text();
            // A yes/no property the element lacks is added as it was read without it, whatever
            // the template's default: the upgrade does not change what the element does.
            if (keepFlagReadings && t.Attributes(QStringLiteral("desc")) == QLatin1String(kPropBoolChoices))
                value = MissingFlagReading(T.NodeName(), name, t.Text());
            const int count = E.ChildNodes().Count();
            TXMLNode added = E.AddChild(name, k < count ? k : -1);
            added.SetText(value);
        }
        ++k;
    }
}

TXMLNode TStructUpgrade::TemplateFor(const TXMLNode& child, bool iview) const
{
    const QString cat = LowerCase(child.Attributes(QStringLiteral("cat")));
    const std::pair<const char*, TXMLNode> tstructNodes[] = {{"tstruct", tsnode}, {"dc", dcnode},
                                                             {"field", fldnode},  {"fillgrid", fgnode},
                                                             {"genmap", gennode}, {"mdmap", mdnode}};
    const std::pair<const char*, TXMLNode> iviewNodes[] = {{"iview", ivnode},       {"sql", sqlnode},
                                                           {"querycol", qcolnode},  {"column", colnode},
                                                           {"params", paramnode},   {"subtotals", stnode}};
    for (const auto& [name, node] : iview ? iviewNodes : tstructNodes)
        if (cat == QLatin1String(name))
            return node;
    return TXMLNode();
}

void TStructUpgrade::Pass(const QString& table, bool iview)
{
    TGeneralFunctions& gf = *qvp->dbm->gf;
    const IXMLDocument list = qvp->GetAllStructures(table);
    const TXMLNode listRoot = list ? list->DocumentElement() : TXMLNode();
    if (!listRoot)
        return;
    const TXMLNodeList entries = listRoot.ChildNodes();
    for (int i = 0; i < entries.Count(); ++i) {
        const TXMLNode entry = entries.Nodes(i);
        if (entry.NodeType() != ntElement)
            continue;
        const QString name = entry.NodeName();
        QString caption;
        try {
            caption = entry.Text();
            xml = qvp->GetStructure(table, name, QString(), QString());
            enode = xml->DocumentElement();
            const QString before = enode.XML();
            gf.DoDebug->Msg((iview ? QStringLiteral("Upgrading IView ") : QStringLiteral("Upgrading TStruct ")) + caption);
            if (pb)
                pb();
            AlignChildren(enode, iview);
            if (enode.XML() == before)
                continue;
            const bool mssql = qvp->dbm->Connection && qvp->dbm->Connection->Kind() == TDbKind::MsSql;
            if (mssql && (iview || !qvp->dbm->InTransaction()))
                qvp->dbm->StartTransaction(gf.connectionname);
            qvp->SetStructure(table, name, caption, xml, false);
            if (mssql && (iview || qvp->dbm->InTransaction()))
                qvp->dbm->Commit(gf.connectionname);
        } catch (const EQvError& e) {
            if (UpgradeFailureIsFatal(*qvp->dbm, e))
                throw;
            ReportFailure(name, caption, e.Message(), iview);
        } catch (const std::exception& e) {
            // Whatever else one definition raises is its own failure too: the pass goes on.
            ReportFailure(name, caption, ErrorMessage(e), iview);
        }
    }
}

void TStructUpgrade::AlignChildren(const TXMLNode& root, bool iview) const
{
    const TXMLNodeList children = root.ChildNodes();
    for (int c = 0; c < children.Count(); ++c) {
        const TXMLNode child = children.Nodes(c);
        if (child.NodeType() != ntElement)
            continue;
        if (iview ? !TakenByIViewPass(child) : ExcludedFromTStructPass(child.Attributes(QStringLiteral("cat"))))
            continue;
        const TXMLNode t = TemplateFor(child, iview);
        if (!t)
            continue;
        const bool tstructKind = !iview && LowerCase(child.Attributes(QStringLiteral("cat"))) == QLatin1String("tstruct");
        Align(child, t, tstructKind, true);
    }
}

void TStructUpgrade::LoadIViewTemplates()
{
    {
        TiViewXML v;
        pxml = v.ConstructXML();
    }
    xenode = pxml->DocumentElement();
    const TXMLNodeList ikinds = xenode.ChildNodes();
    ivnode = ikinds.FindNode(QStringLiteral("iview"));
    sqlnode = ikinds.FindNode(QStringLiteral("sql"));
    qcolnode = ikinds.FindNode(QStringLiteral("querycol"));
    colnode = ikinds.FindNode(QStringLiteral("column"));
    paramnode = ikinds.FindNode(QStringLiteral("params"));
    stnode = ikinds.FindNode(QStringLiteral("subtotals"));
}

void TStructUpgrade::AlignIViewDocument(const TXMLNode& root)
{
    TStructUpgrade u;
    u.LoadIViewTemplates();
    u.AlignChildren(root, true);
}

void TStructUpgrade::AlignTStructDocument(const TXMLNode& root)
{
    TStructUpgrade u;
    u.LoadTStructTemplates();
    u.AlignChildren(root, false);
}

void TStructUpgrade::LoadTStructTemplates()
{
    {
        TPropsXML p;
        pxml = p.ConstructXML();
    }
    xenode = pxml->DocumentElement();
    const TXMLNodeList kinds = xenode.ChildNodes();
    tsnode = kinds.FindNode(QStringLiteral("tstruct"));
    dcnode = kinds.FindNode(QStringLiteral("dc"));
    fldnode = kinds.FindNode(QStringLiteral("field"));
    fgnode = kinds.FindNode(QStringLiteral("fillgrid"));
    gennode = kinds.FindNode(QStringLiteral("genmap"));
    mdnode = kinds.FindNode(QStringLiteral("mdmap"));
}

void TStructUpgrade::ReportFailure(const QString& name, const QString& caption, const QString& message, bool iview)
{
    TGeneralFunctions& gf = *qvp->dbm->gf;
    gf.DoDebug->Log(gf.Qvp_logstr
                    + (iview ? QStringLiteral("\\uStructUpgrade\\UpgradeIView - ")
                             : QStringLiteral("\\uStructUpgrade\\UpgradeTStruct - "))
                    + message);
    const QString text = (iview ? QStringLiteral("Error in upgrading iview ") : QStringLiteral("Error in upgrading tstruct "))
                         + caption + u'(' + name + QStringLiteral(").");
    gf.DoDebug->Msg(text);
    ShowMessage(text);
}

void TStructUpgrade::UpgradeTStruct()
{
    Pass(QStringLiteral("tstructs"), false);
}

void TStructUpgrade::UpgradeIView()
{
    Pass(QStringLiteral("iviews"), true);
}

void TStructUpgrade::Execute()
{
    TGeneralFunctions& gf = *qvp->dbm->gf;
    TRolesGuard roles(gf);
    LoadTStructTemplates();
    UpgradeTStruct();
    LoadIViewTemplates();
    UpgradeIView();
    gf.DoDebug->Msg(QStringLiteral("Structure upgradation is over"));
}
