// Open tasks (structures, transactions, views, pages), form-control replies and field captions.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uRoles.h"
#include "uStoreData.h"
#include "uStructDef.h"

namespace {


QString WithoutColon(const QString& s)
{
    return s.startsWith(u':') ? s.mid(1) : s;
}


} // namespace

using namespace ActionNodes;

void TDoCoreAction::SetContainer(const TXMLNode& node)
{
    Container = LowerCase(ChildText(node, "showin"));
    if (Container == QLatin1String("popup"))
        Container = QStringLiteral("pop");
    if (LowerCase(ChildText(node, "visible")) == QLatin1String("false"))
        Container.clear();
}

QString TDoCoreAction::OpenTStruct(const TXMLNode& node, const QString& mode)
{
    Trace(QStringLiteral("open tstruct ") + node.XML());
    const auto resolved = [this](const QString& s) {
        return s.startsWith(u':') ? CoreParser->GetVarValue(s.mid(1)) : s;
    };
    QString sname = resolved(ChildText(node, "name"));
    if (sname.isEmpty())
        sname = resolved(ChildText(node, "caption"));
    if (!HasRole(gf().userroles, QStringLiteral("default"))) {
        tmpxml = qvp->CheckStructureAccess(QStringLiteral("tstructs"), sname);
        if (!tmpxml)
            throw EQvError(QStringLiteral("User does not have access to the structure..."));
    }
    QString result = mode + QLatin1Char(',') + sname + QLatin1Char(',');
    SetContainer(node);
    result += Container + QLatin1Char(',');
    const TXMLNode fieldvalues = Child(node, "fieldvalues");
    Trace(QStringLiteral("Result : ") + result);
    if (mode == QLatin1String("open")) {
        createcmdnode(QStringLiteral("opentstruct"), sname);
        cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container) + QLatin1Char('"');
        Moved_To_Other_Page = true;
        const QList<TXMLNode> entries = Entries(fieldvalues);
        if (!entries.isEmpty()) {
            QStringList names, values;
            for (const TXMLNode& e : entries) {
                names.append(WithoutColon(LowerCase(e.Attributes(QStringLiteral("n")))));
                QString v = CoreParser->GetVarValue(WithoutColon(e.Attributes(QStringLiteral("v"))));
                v.replace(QStringLiteral("\""), QStringLiteral("^^dq"));
                values.append(v);
            }
            cmdnode += QStringLiteral(",\"pname\":\"") + JsonText(names.join(QStringLiteral("###")))
                       + QStringLiteral("\",\"pvalue\":\"") + JsonText(values.join(QStringLiteral("###")))
                       + QLatin1Char('"');
        }
        cmdnode += QStringLiteral("},");
    } else {
        NeedHook(bool(LoadDataInAction));
        const QString s = LoadDataInAction(sname, fieldvalues);
        Trace(QStringLiteral("After Load Data s=") + s + QStringLiteral(" t=") + sname);
        if (s == sname)
            return result;
        const QString id = CoreParser->GetVarValue(QStringLiteral("recordid"));
        Trace(QStringLiteral("v=") + id);
        if (id.isEmpty() || id == QLatin1String("0")) {
            createmsgnode(QStringLiteral("Recordid not available to load the transaction."));
        } else {
            createcmdnode(QStringLiteral("loadtstruct"), sname);
            cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container)
                       + QStringLiteral("\",\"pname\":\"recordid\",\"pvalue\":\"") + JsonText(id)
                       + QStringLiteral("\"},");
        }
        result += QStringLiteral("recordid=") + CoreParser->GetVarValue(QStringLiteral("recordid"));
    }
    return result;
}

QString TDoCoreAction::OpenIView(const TXMLNode& node)
{
    Trace(QStringLiteral("n node") + node.XML());
    const QString iname = ChildText(node, "name");
    QString result = iname + QLatin1Char(',');
    SetContainer(node);
    result += Container + QLatin1Char(',');
    Moved_To_Other_Page = true;
    createcmdnode(QStringLiteral("openiview"), iname);
    cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container) + QLatin1Char('"');
    const TXMLNode fieldvalues = Child(node, "fieldvalues");
    if (fieldvalues) {
        QStringList names, values;
        for (const TXMLNode& e : Entries(fieldvalues)) {
            names.append(WithoutColon(e.Attributes(QStringLiteral("n"))));
            values.append(CoreParser->GetVarValue(WithoutColon(e.Attributes(QStringLiteral("v")))));
        }
        cmdnode += QStringLiteral(",\"pname\":\"") + JsonText(names.join(QStringLiteral("###")))
                   + QStringLiteral("\",\"pvalue\":\"") + JsonText(values.join(QStringLiteral("###"))) + QLatin1Char('"');
    }
    cmdnode += QStringLiteral("},");
    return result;
}

QString TDoCoreAction::OpenPage(const TXMLNode& node, const QString& mode)
{
    Trace(QStringLiteral("n node") + node.XML());
    const QString pname = ChildText(node, "name");
    if (pname.isEmpty())
        return QString();
    QString result = pname + QLatin1Char(',');
    if (!HasRole(gf().userroles, QStringLiteral("default"))) {
        if (!qvp->CheckStructureAccess(QStringLiteral("qvpages"), pname))
            throw EQvError(
                QStringLiteral("Open/Load Page action failed since user does not have access to the page..."));
    }
    const IXMLDocument page = qvp->GetStructure(QStringLiteral("qvpages"), pname, QString(), QString());
    QString structures;
    if (page && page->DocumentElement())
        for (const TXMLNode& c : page->DocumentElement().ChildNodes())
            if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == QLatin1String("tstruct"))
                structures += c.Attributes(QStringLiteral("transid")) + QLatin1Char(',');
    Trace(QStringLiteral("Structures in Page : ") + structures);
    createcmdnode(mode, pname);
    cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container) + QLatin1Char('"');
    const TXMLNode fieldvalues = Child(node, "fieldvalues");
    if (fieldvalues) {
        QStringList names, values;
        for (const TXMLNode& e : Entries(fieldvalues)) {
            names.append(WithoutColon(LowerCase(e.Attributes(QStringLiteral("n")))));
            values.append(CoreParser->GetVarValue(WithoutColon(e.Attributes(QStringLiteral("v")))));
        }
        cmdnode += QStringLiteral(",\"pname\":\"") + JsonText(names.join(u',')) + QStringLiteral("\",\"pvalue\":\"")
                   + JsonText(values.join(u',')) + QLatin1Char('"');
    }
    cmdnode += QStringLiteral("},");
    Moved_To_Other_Page = true;
    Trace(result);
    result.chop(1);
    return result;
}

void TDoCoreAction::FieldAccess(const TXMLNode& node)
{
    const TXMLNode readonly = Child(node, "readonlytrans");
    if (readonly)
        formControlNode += readonly.Text() == QLatin1String("True") ? QStringLiteral("{\"readonlytrans\":\"yes\"},")
                                                                    : QStringLiteral("{\"readonlytrans\":\"no\"},");
    for (const TXMLNode& e : Entries(Child(node, "dcvalues"))) {
        const QString n = e.Attributes(QStringLiteral("n"));
        const QString v = LowerCase(Trim(e.Attributes(QStringLiteral("v"))));
        if (v.isEmpty())
            continue;
        formControlNode += QStringLiteral("{\"dc\":\"") + JsonText(n) + QStringLiteral("\",\"dcact\":\"") + JsonText(v)
                           + QStringLiteral("\"},");
        if ((v == QLatin1String("hide") || v == QLatin1String("disable")) && !VisibleDCs.isEmpty()) {
            // The DC leaves the list with the comma before it; only a whole item matches (dc1
            // is not a part of dc10), and an item at the very start stays.
            QStringList items = VisibleDCs.split(u',');
            const qsizetype at = items.indexOf(n);
            if (at > 0) {
                items.removeAt(at);
                VisibleDCs = items.join(u',');
            }
        }
    }
    const TStructDef* sd = StoreData ? StoreData->structdef : nullptr;
    if (sd)
        for (const TXMLNode& e : Entries(Child(node, "fieldvalues"))) {
            const QString n = e.Attributes(QStringLiteral("n"));
            const QString v = LowerCase(Trim(e.Attributes(QStringLiteral("v"))));
            if (v.isEmpty())
                continue;
            const pFld fd = StoreData->structdef->GetField(n);
            if (!fd)
                continue;
            QStringList ids;
            if (fd->AsGrid) {
                int rows = StoreData->GetRowCount(fd->FrameNo);
                if (rows == 0)
                    rows = 1;
                for (int r = 1; r <= rows; ++r)
                    ids.append(n + QString::number(r).rightJustified(3, u'0') + QLatin1Char('F')
                               + QString::number(fd->FrameNo));
            } else {
                ids.append(n + QStringLiteral("000F0"));
            }
            for (const QString& id : ids)
                formControlNode += QStringLiteral("{\"fldname\":\"") + JsonText(id) + QStringLiteral("\",\"fldact\":\"")
                                   + JsonText(v) + QStringLiteral("\"},");
        }
    for (const TXMLNode& e : Entries(Child(node, "btnvalues"))) {
        const QString n = e.Attributes(QStringLiteral("n"));
        const QString v = LowerCase(Trim(e.Attributes(QStringLiteral("v"))));
        if (v.isEmpty())
            continue;
        formControlNode += QStringLiteral("{\"btnname\":\"") + JsonText(n) + QStringLiteral("\",\"btnact\":\"")
                           + JsonText(v) + QStringLiteral("\"},");
    }
}

void TDoCoreAction::SetFieldCaption(const QString& FldName, const QString& FldCaption)
{
    Trace(QStringLiteral("Setting Caption for : ") + FldName);
    if (!StoreData || !StoreData->structdef || !StoreData->structdef->GetField(FldName))
        return;
    QString caption = FldCaption;
    const QString trimmed = Trim(FldCaption);
    if (trimmed.startsWith(u':'))
        caption = CoreParser->GetVarValue(trimmed.mid(1));
    Trace(QStringLiteral("New Caption : ") + caption);
    formControlNode += QStringLiteral("{\"fldname\":\"") + JsonText(FldName) + QStringLiteral("\",\"setcaption\":\"")
                       + JsonText(caption) + QStringLiteral("\"},");
}
