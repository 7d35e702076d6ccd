// Script tasks: the evaluator's event handlers, plain expression sets and scripts split into
// sections over the rows picked in a view, and the row access the data import reads.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uGeneralFunctions.h"

TDoCoreAction::TMailSender& TDoCoreAction::MailSender()
{
    static TMailSender f;
    return f;
}

std::vector<TDoCoreAction::THandlerInstaller>& TDoCoreAction::HandlerInstallers()
{
    static std::vector<THandlerInstaller> list{&InstallScriptTaskHandlers, &InstallPushHandler};
    return list;
}

void TDoCoreAction::RestoreEvents()
{
    if (!LentEvents)
        return;
    TMarvexEVAL& p = *LentEvents->Parser;
#define QV_RESTORE_FIELD(e) p.e = std::move(LentEvents->e);
    QV_ACTION_EVENTS(QV_RESTORE_FIELD)
#undef QV_RESTORE_FIELD
    p.raiseonactionerr = LentEvents->RaiseOnActionErr;
    LentEvents.reset();
}

void TDoCoreAction::InstallHandlers()
{
    TMarvexEVAL& p = *CoreParser;
    // A lent evaluator keeps what it had, to get it back when it is returned.
    if (tempParser && (!LentEvents || LentEvents->Parser != &p)) {
        RestoreEvents();
        LentEvents = std::make_unique<TEventSnapshot>();
        LentEvents->Parser = &p;
        LentEvents->RaiseOnActionErr = p.raiseonactionerr;
#define QV_SAVE_FIELD(e) LentEvents->e = p.e;
        QV_ACTION_EVENTS(QV_SAVE_FIELD)
#undef QV_SAVE_FIELD
    }
    p.OnSQLPost = [this](const QString& s, const QString& t, const QString& g, const QString& pf, const QString& n) {
        return SQLPost(s, t, g, pf, n);
    };
    p.OnSetCaption = [this](const QString& f, const QString& c) { SetFieldCaption(f, c); };
    p.OnPostFromIview = [this](const QString& t, const QString& g, const QString& pf, const QString& m) {
        return PostFromIview(t, g, pf, m);
    };
    p.OnDownLoadAttachment = [this](const QString& t, const QString& r, const QString& names, const QString& f) {
        DownLoadAttachment(t, r, names, f);
    };
    p.OnSendToSign = OnUpdateDigiSign;
    p.OnSaveJSONData = [this](const QString& j) { return SaveJSONData(j); };
    p.OnGetJsonValue = [this](const QString& j, const QString& c1, const QString& c2, const QString& c3,
                              const QString& c4, const QString& c5) { return GetJsonValue(j, c1, c2, c3, c4, c5); };
    p.OnCreateIview = [this](const QString& n, const QString& c, const QString& sql, const QString& prm) {
        return CreateIview(n, c, sql, prm);
    };
    p.OnSaveIview = [this](const QString& n, const QString& pg) { return SaveIview(n, pg); };
    p.OnDeleteIview = [this](const QString& n) { return DeleteIview(n); };
    p.OnQvPrint = [this](const QString& s, const QString& sn, const QString& prm, const QString& forms,
                         const QString& server, const QString& type, const QString& direct, const QString& out) {
        return QvPrint(s, sn, prm, forms, server, type, direct, out);
    };
    p.OnQvImport = [this](const QString& d, const QString& f, const QString& u) { QvImport(d, f, u); };
    p.OnQvExecuteAPI = [this](const QString& d) { return QvExecuteAPI(d); };
    p.OnLoadAndSave = LoadAndSave;
    for (const THandlerInstaller& install : HandlerInstallers())
        install(*this, p);
    // A job run has no window to open, show or print a form in: those functions end it, also
    // on the evaluator a form the run loaded lends (its events come back with it).
    if (gf().IsService)
        RefuseWhatNeedsAWindow(p);
}

void TDoCoreAction::EvalUserDefinedTask(const TXMLNode& n)
{
    if (!n.HasChildNodes())
        return;
    const TXMLNode script = n.ChildNodes().First();
    InstallHandlers();
    Trace(QStringLiteral("Assigning expression set to parser"));
    QStringList lines;
    for (const TXMLNode& l : script.ChildNodes())
        lines.append(l.Text());
    bool sections = false;
    if (SelectedRowList && stype == QLatin1String("iviews"))
        for (const QString& l : lines) {
            const QString low = LowerCase(l);
            if (low == QLatin1String("@start") || low == QLatin1String("@row") || low == QLatin1String("@end"))
                sections = true;
        }
    if (sections) {
        Trace(QStringLiteral("Expression: ") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        EvalRowExprSet(lines);
        return;
    }
    Trace(QStringLiteral("Expression : ") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    TStringList set;
    for (const QString& l : lines)
        set.Add(l);
    CoreParser->raiseonactionerr = breakonerror;
    RunExprSet(set);
}

void TDoCoreAction::RunExprSet(TStringList& set)
{
    // The set lives only while it runs.
    CoreParser->ExprSet = &set;
    try {
        CoreParser->EvalExprSet(0);
    } catch (...) {
        CoreParser->ExprSet = nullptr;
        throw;
    }
    CoreParser->ExprSet = nullptr;
}

void TDoCoreAction::EvalRowExprSet(const QStringList& lines)
{
    TStringList start, rows, end;
    TStringList* current = nullptr;
    for (const QString& l : lines) {
        const QString marker = LowerCase(Trim(l));
        if (marker == QLatin1String("@start"))
            current = &start;
        else if (marker == QLatin1String("@row"))
            current = &rows;
        else if (marker == QLatin1String("@end"))
            current = &end;
        else if (current)
            current->Add(l);
    }
    const auto run = [this](TStringList& set) { RunExprSet(set); };
    if (start.Count() > 0)
        run(start);
    if (rows.Count() > 0)
        for (const QStringList& r : SelectedRowList->Rows) {
            RegisterIviewRowVars(StrToInt(r.value(0)));
            run(rows);
        }
    if (end.Count() > 0)
        run(end);
}

namespace {

// The element children of a node, in order.
QList<TXMLNode> Elements(const TXMLNode& n)
{
    QList<TXMLNode> list;
    if (!n)
        return list;
    for (const TXMLNode& c : n.ChildNodes())
        if (c.NodeType() == ntElement)
            list.append(c);
    return list;
}

} // namespace

void TDoCoreAction::RegisterIviewRowVars(int row)
{
    if (!rnode || !rnode.HasChildNodes() || !enode)
        return;
    const QList<TXMLNode> rows = Elements(rnode);
    if (row < 1 || row > rows.size())
        return;
    for (const TXMLNode& c : Elements(rows[row - 1])) {
        const QString type = GetIviewColType(c.NodeName());
        if (!type.isEmpty())
            CoreParser->RegisterVar(c.NodeName(), type.at(0), c.Text());
    }
}

QString TDoCoreAction::GetIviewColType(const QString& colName)
{
    QString type;
    for (const TXMLNode& c : Elements(enode))
        if (SameText(c.NodeName(), colName)) {
            const TXMLNode a4 = c.ChildNodes().FindNode(QStringLiteral("a4"));
            type = a4 ? LowerCase(a4.Text()) : QString();
        }
    return type;
}

QString TDoCoreAction::GetIviewColNames()
{
    const QList<TXMLNode> rows = Elements(rnode);
    if (rows.isEmpty())
        return QString();
    QString list;
    for (const TXMLNode& c : Elements(rows.first())) {
        const QString n = c.NodeName();
        if (n == QLatin1String("rowno") || n == QLatin1String("qvrowtype"))
            continue;
        list += n + QLatin1Char(',');
    }
    return list;
}

void TDoCoreAction::GetIviewRowValues(int row, QStringList& collist, QStringList& vallist)
{
    const QList<TXMLNode> rows = Elements(rnode);
    if (row < 1 || row > rows.size())
        return;
    for (const TXMLNode& c : Elements(rows[row - 1])) {
        collist.append(c.NodeName());
        vallist.append(c.Text());
    }
}
