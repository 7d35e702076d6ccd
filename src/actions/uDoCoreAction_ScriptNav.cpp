// Script functions that move the client: open a structure, a view or a page, load a transaction;
// the save, cancel and delete functions handed to the host; the message box text. They write
// command objects into the command reply and messages into the message reply; every inserted
// name and value is JSON-escaped once, so a record value cannot add members or commands.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uRoles.h"
#include "uTextRefs.h"

namespace {

QString WithoutColon(const QString& s)
{
    return s.startsWith(u':') ? s.mid(1) : s;
}

QString ShowIn(const QString& s)
{
    return s == QLatin1String("popup") ? QStringLiteral("pop") : s;
}

} // namespace

namespace ActionNodes {

QStringList ScriptItems(const QString& text)
{
    TStringList l;
    l.SetDelimiter(u'|');
    l.SetQuoteChar(u'"');
    l.SetStrictDelimiter(false);
    l.SetDelimitedText(text);
    return ToQStringList(l);
}

void SplitItem(const QString& item, QString& name, QString& value)
{
    const qsizetype at = item.indexOf(u'=');
    if (at < 0) {
        name.clear();
        value.clear();
        return;
    }
    name = item.left(at);
    value = item.mid(at + 1);
}

} // namespace ActionNodes

using namespace ActionNodes;

void TDoCoreAction::NeedScriptHook(bool set, const char* function)
{
    if (!set)
        throw EQvError(QStringLiteral("@error*No host handler for ") + QLatin1String(function));
}

void TDoCoreAction::StructureAccess(const QString& name)
{
    // "default" is one whole item of the role list: a role "nodefault" is tested like any other.
    if (HasRole(gf().userroles, QStringLiteral("default")))
        return;
    tmpxml = qvp->CheckStructureAccess(QStringLiteral("tstructs"), name);
    if (!tmpxml)
        throw EQvError(QStringLiteral("User does not have access to the structure..."));
}

QString TDoCoreAction::DoOpenTstruct(const QString& pName, const QString& pShowin, const QString& pFieldValues)
{
    Trace(QStringLiteral("open tstruct : ") + pName);
    QString sname = pName;
    if (sname.startsWith(u':'))
        sname = CoreParser->GetVarValue(sname.mid(1));
    StructureAccess(sname);
    QString result = act + QLatin1Char(',') + sname + QLatin1Char(',');
    Container = ShowIn(pShowin);
    result += Container + QLatin1Char(',');
    Trace(QStringLiteral("Result : ") + result);
    createcmdnode(QStringLiteral("opentstruct"), sname);
    cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container) + QLatin1Char('"');
    Moved_To_Other_Page = true;
    if (!pFieldValues.isEmpty()) {
        QStringList names, values;
        for (const QString& item : ScriptItems(pFieldValues)) {
            QString n, v;
            SplitItem(item, n, v);
            names.append(WithoutColon(n));
            QString value = CoreParser->GetVarValue(WithoutColon(v));
            value.replace(QStringLiteral("\""), QStringLiteral("^^dq"));
            values.append(value);
        }
        cmdnode += QStringLiteral(",\"pname\":\"") + JsonText(names.join(QStringLiteral("###")))
                   + QStringLiteral("\",\"pvalue\":\"") + JsonText(values.join(QStringLiteral("###")))
                   + QLatin1Char('"');
    }
    cmdnode += QStringLiteral("},");
    return result;
}

QString TDoCoreAction::DoOpenIview(const QString& pName, const QString& pShowIn, const QString& pFieldValues)
{
    Trace(QStringLiteral("Open Iview : ") + pName);
    QString result = pName + QLatin1Char(',');
    Trace(result);
    Container = ShowIn(pShowIn);
    result += Container + QLatin1Char(',');
    Trace(result);
    Moved_To_Other_Page = true;
    createcmdnode(QStringLiteral("openiview"), pName);
    cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container) + QLatin1Char('"');
    QStringList names, values;
    if (!pFieldValues.isEmpty())
        for (const QString& item : ScriptItems(pFieldValues)) {
            QString n, v;
            SplitItem(item, n, v);
            names.append(WithoutColon(n));
            values.append(CoreParser->GetVarValue(WithoutColon(v)));
        }
    cmdnode += QStringLiteral(",\"pname\":\"") + JsonText(names.join(QStringLiteral("###")))
               + QStringLiteral("\",\"pvalue\":\"") + JsonText(values.join(QStringLiteral("###")))
               + QStringLiteral("\"},");
    return QStringLiteral("openiview,") + result;
}

QString TDoCoreAction::DoLoadTransaction(const QString& pName, const QString& pShowin, const QString& pFieldValues)
{
    Trace(QStringLiteral("Load Transaction : ") + pName);
    QString sname = pName;
    if (sname.startsWith(u':'))
        sname = CoreParser->GetVarValue(sname.mid(1));
    StructureAccess(sname);
    Container = ShowIn(pShowin);
    QString result = act + QLatin1Char(',') + sname + QLatin1Char(',') + Container + QLatin1Char(',');
    Trace(QStringLiteral("Result : ") + result);
    NeedScriptHook(bool(LoadDataInScript), "loadtransaction");
    const QString s = LoadDataInScript(pName, pFieldValues);
    Trace(QStringLiteral("After Load Data s=") + s + QStringLiteral(" t=") + sname);
    if (s == sname)
        return result;
    const QString v = CoreParser->GetVarValue(QStringLiteral("recordid"));
    Trace(QStringLiteral("v=") + v);
    if (v.isEmpty() || v == QLatin1String("0")) {
        createmsgnode(QStringLiteral("Recordid not available to load the transaction."));
    } else {
        createcmdnode(QStringLiteral("loadtstruct"), sname);
        cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container)
                   + QStringLiteral("\",\"pname\":\"recordid\",\"pvalue\":\"") + JsonText(v) + QStringLiteral("\"},");
    }
    return result + QStringLiteral("recordid=") + v;
}

QString TDoCoreAction::DoPageLoad(const QString& pname, const QString& fieldvalues)
{
    act = QStringLiteral("loadpage");
    return QStringLiteral("pageload,") + DoPageCommand(pname, fieldvalues);
}

QString TDoCoreAction::DoPageOpen(const QString& pname, const QString& fieldvalues)
{
    act = QStringLiteral("openpage");
    return QStringLiteral("pageopen,") + DoPageCommand(pname, fieldvalues);
}

QString TDoCoreAction::DoPageCommand(const QString& pname, const QString& fieldvalues)
{
    Trace(QStringLiteral("Page Name : ") + pname);
    if (pname.isEmpty())
        return QString();
    if (!HasRole(gf().userroles, QStringLiteral("default"))
        && !qvp->CheckStructureAccess(QStringLiteral("qvpages"), pname))
        throw EQvError(QStringLiteral("Open/Load Page action failed since user does not have access to the page..."));
    const IXMLDocument page = qvp->GetStructureForScript(QStringLiteral("qvpages"), pname, QString(), QString());
    QString structures;
    if (page && page->DocumentElement())
        for (const TXMLNode& c : page->DocumentElement().ChildNodes())
            if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == QLatin1String("tstruct"))
                structures += c.Attributes(QStringLiteral("transid")) + QLatin1Char(',');
    Trace(QStringLiteral("Structures in Page : ") + structures);
    createcmdnode(act, pname);
    cmdnode += QStringLiteral(",\"showin\":\"") + JsonText(Container) + QLatin1Char('"');
    if (!fieldvalues.isEmpty()) {
        QStringList names, values;
        for (const QString& item : ScriptItems(fieldvalues)) {
            QString n, v;
            SplitItem(item, n, v);
            names.append(WithoutColon(LowerCase(n)));
            values.append(CoreParser->GetVarValue(WithoutColon(v)));
        }
        cmdnode += QStringLiteral(",\"pname\":\"") + JsonText(names.join(u',')) + QStringLiteral("\",\"pvalue\":\"")
                   + JsonText(values.join(u',')) + QLatin1Char('"');
    }
    cmdnode += QStringLiteral("},");
    Moved_To_Other_Page = true;
    Trace(pname + QLatin1Char(','));
    return pname;
}

QString TDoCoreAction::DoSave()
{
    NeedScriptHook(bool(SaveFromAction), "save");
    SaveFromAction();
    return QString();
}

QString TDoCoreAction::DoCancelTransaction(const QString& rem)
{
    NeedScriptHook(bool(CancelDataForScript), "canceltransaction");
    CancelDataForScript(rem);
    return QString();
}

QString TDoCoreAction::DoDeleteTransaction()
{
    NeedScriptHook(bool(DeleteDataInAction), "deletetransaction");
    DeleteDataInAction();
    return QString();
}

QString ReplaceMessageRefs(TMarvexEVAL& parser, const QString& text)
{
    return JoinRefPieces(RefPieces(text, [&parser](const QString& name, QString& value) {
        value = parser.GetVarValue(name);
        return !parser.LastVarType.isEmpty();
    }));
}

QString TDoCoreAction::showUserMessage(const QString& msg)
{
    Error_msg.clear();
    QString text;
    try {
        if (!msg.contains(u':')) {
            text = msg;
        } else {
            text = ReplaceMessageRefs(*CoreParser, msg) + QLatin1Char(' ');
        }
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("showUserMessage"), message);
        Error_msg.clear();
        return message;
    }
    createmsgnode(text);
    return text;
}
