// Actions bound to the structure's events, the SQL post, fill tasks and the approval bar.
#include "uDbCall.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uEntryServices.h"
#include "uFillStruct.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"

void TDbCall::LoadEventList()
{
    EventList.clear();
    ActNode = TXMLNode();
    const IXMLDocument x = structdef->XML();
    if (!x)
        return;
    const TXMLNode root = x->DocumentElement();
    if (!root)
        return;
    ActNode = root.ChildNodes().FindNode(QStringLiteral("actions"));
    if (!ActNode)
        return;
    for (const TXMLNode& n : ActNode.ChildNodes())
        if (n.NodeType() == ntElement && !n.Attributes(QStringLiteral("apply")).isEmpty())
            EventList.push_back({n.Attributes(QStringLiteral("apply")), n.Attributes(QStringLiteral("applyon")), n.NodeName()});
}

namespace {

// JSON string content: quotes, backslashes and control characters escaped.
QString JsonEscaped(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool Matches(const TEventRec& e, const QString& Event, const QString& Element)
{
    return SameText(e.Event, Event) && (Element.isEmpty() || SameText(e.Element, Element));
}

} // namespace

void TDbCall::createcmdnode(const QString& cmd, const QString& val)
{
    // The list stays open: its reader closes it.
    cmdnode += QStringLiteral("{\"cmd\":\"") + JsonEscaped(cmd) + QStringLiteral("\",\"cmdval\":\"") + JsonEscaped(val)
               + QLatin1Char('"');
}

QString TDbCall::ExecuteEventAction(const QString& Event, const QString& Element)
{
    if (!ActNode)
        return QString();
    for (const TEventRec& e : EventList) {
        if (!Matches(e, Event, Element))
            continue;
        const TXMLNode action = ActNode.ChildNodes().FindNode(e.Action);
        if (!action || !action.HasChildNodes())
            continue;
        const TXMLNode step = action.ChildNodes().First();
        if (!step.HasChildNodes())
            break;
        const QString task = LowerCase(step.Attributes(QStringLiteral("task")));
        if (step.Attributes(QStringLiteral("op")) != QLatin1String("5")
            || (task != QLatin1String("user defined task") && task != QLatin1String("scripts")))
            continue;
        TXMLNode n = step.ChildNodes().First();
        if (!n.HasChildNodes())
            break;
        BreakOnError = action.Attributes(QStringLiteral("breakonerror")) == QLatin1String("yes");
        n = n.ChildNodes().First();
        TStringList lines;
        for (const TXMLNode& l : n.ChildNodes())
            if (l.NodeType() == ntElement)
                lines.Add(l.Text());
        Parser->OnSQLPost = [this](const QString& s, const QString& t, const QString& g, const QString& p,
                                   const QString& name) { return SQLPost(s, t, g, p, name); };
        Parser->OnFill = [this](const QString& x) { DoFill(x); };
        Parser->ExprSet = &lines;
        Parser->EvalExprSet(0);
        Parser->ExprSet = nullptr;
        if (!Parser->ExpSqlFileName.isEmpty() || !Parser->FilesGeneratedByFunctions.isEmpty()) {
            QString files = Parser->ExpSqlFileName.isEmpty()
                                ? Parser->FilesGeneratedByFunctions
                                : Parser->ExpSqlFileName + QLatin1Char(',') + Parser->FilesGeneratedByFunctions;
            files.chop(1);
            createcmdnode(QStringLiteral("openfile"), files);
            cmdnode += QStringLiteral("},");
        }
    }
    return QString();
}

QString TDbCall::ExecuteAction(const QString& Event, const QString& Element)
{
    std::unique_ptr<IDoCoreAction> own;
    IDoCoreAction* engine = act;
    if (!engine) {
        if (!DoCoreActionFactory())
            return QString(); // no action engine in this program: nothing runs
        own = DoCoreActionFactory()(qvprovider);
        engine = own.get();
        if (!engine)
            return QString();
    }
    engine->SetParser(Parser.get());
    engine->stype = QStringLiteral("tstructs");
    engine->sName = fTransid;
    engine->StoreData = StoreData.get();
    engine->RecId = FloatToStr(LastSavedId);
    Trace(QStringLiteral("Execute action from dbcall"));
    QString result;
    try {
        if (ActNode)
            for (const TEventRec& e : EventList) {
                if (!Matches(e, Event, Element))
                    continue;
                const TXMLNode action = ActNode.ChildNodes().FindNode(e.Action);
                if (!action)
                    continue;
                engine->root = action;
                result = engine->Execute();
                if (result.startsWith(QLatin1String("@error*"))) {
                    ErrorStr = result.mid(7);
                    Trace(QStringLiteral("Result from action after save : ") + ErrorStr);
                } else {
                    Trace(QStringLiteral("Result from action after save : ") + result);
                }
            }
    } catch (...) {
        // The evaluator never stays lent, also when an action fails.
        engine->ReSetParser();
        throw;
    }
    engine->ReSetParser();
    return result;
}

QString TDbCall::SQLPost(const QString& SQLText, const QString& Target, const QString& GroupField,
                         const QString& PrimaryField, const QString& SQLName)
{
    if (Trim(SQLText).isEmpty())
        return QString();
    TGeneralFunctions* gf = Dbm->gf;
    std::unique_ptr<IImport> imp;
    try {
        if (!ImportFactory() || !(imp = ImportFactory()(qvprovider)))
            throw EQvError(QStringLiteral("The data import is not available"));
        imp->CSFList.clear();
        imp->AsUserDefinedTask = true;
        imp->MainValidate = Validate;
        imp->PrimaryId = Validate->StoreData() ? Validate->StoreData()->LastSavedRecordId : 0;
        imp->SQLName = SQLName;
        imp->actSqlpost = true;
        imp->breakonerror = BreakOnError;
        imp->isScheduled = IsScheduled;
        imp->ReadFromSqlResult(SQLText, Target, GroupField, PrimaryField, 0);
        return QString();
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        LogLine(QStringLiteral("SQLPost"), message);
        if (imp)
            imp->CloseTempXDS();
        const QString result = QStringLiteral("@error*") + message + QStringLiteral(" in ") + Target
                               + QStringLiteral(" tstruct. Please verify this definition to rectify the issue...");
        gf->ErrorInActionExecution = QStringLiteral("Result of SQLPost = ") + result;
        return result;
    }
}

void TDbCall::DoFill(const QString& xmlstring)
{
    try {
        const IXMLDocument x = LoadXMLData(xmlstring);
        TFillStruct fill;
        fill.qvp = qvprovider;
        fill.validate = Validate;
        fill.StoreData = StoreData.get();
        fill.NewTrans = StoreData->NewTrans;
        fill.ActionNode = x->DocumentElement();
        fill.Fill();
    } catch (const std::exception& e) {
        throw EQvError(QString::fromUtf8(e.what()));
    }
}

void TDbCall::SetEventValidate(TValidate* RecValidate)
{
    Validate = RecValidate;
}

void TDbCall::ResetEventValidate()
{
    Validate = MainValidate.get();
}

QString TDbCall::ButtonText(const QStringList& actions)
{
    QString text;
    for (const QString& a : actions) {
        const QString l = LowerCase(a);
        if (l == QLatin1String("approve"))
            text += QStringLiteral("a~");
        else if (l == QLatin1String("reject"))
            text += QStringLiteral("r~");
        else if (l == QLatin1String("return"))
            text += QStringLiteral("t~");
        else if (l == QLatin1String("review"))
            text += QStringLiteral("v~");
    }
    return text;
}

void TDbCall::BuildApprovalNode()
{
    if (!ApprovalNode) {
        // The element belongs to the structure's document but is not put into its tree.
        const IXMLDocument x = structdef->XML();
        if (!x)
            return;
        ApprovalNode = x->CreateNode(QStringLiteral("approval"));
    }
    Trace(QStringLiteral("Before Constructing WActList"));
    Trace(QStringLiteral("Value:") + IntToStr(WorkFlow->WActList.size()));
    for (const QString& a : WorkFlow->WActList)
        Trace(QStringLiteral("ApprovalNode : ") + a);
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    ApprovalNode.SetAttributes(QStringLiteral("btn"), ButtonText(WorkFlow->WActList));
    ApprovalNode.SetAttributes(QStringLiteral("status"), WorkFlow->StrStatus);
    ApprovalNode.SetAttributes(QStringLiteral("appstatus"), WorkFlow->AppStatus);
    ApprovalNode.SetAttributes(QStringLiteral("lno"), IntToStr(WorkFlow->Wapplevel));
    ApprovalNode.SetAttributes(QStringLiteral("elno"), IntToStr(WorkFlow->EnblAppLevel));
    ApprovalNode.SetAttributes(QStringLiteral("allowedit"), flag(WorkFlow->AllowEdit));
    ApprovalNode.SetAttributes(QStringLiteral("allowcancel"), flag(WorkFlow->AllowCancel));
    ApprovalNode.SetAttributes(QStringLiteral("readonlyform"), flag(ReadOnlyForm(WorkFlow->AppStatus, WorkFlow->AllowEdit,
                                                                                  WorkFlow->EnabledTrans)));
}

bool TDbCall::ReadOnlyForm(const QString& AppStatus, bool AllowEdit, bool EnabledTrans)
{
    if (LowerCase(AppStatus) == QLatin1String("approved") && !AllowEdit)
        return true;
    return !EnabledTrans;
}

bool TDbCall::EnableApprovalBar(double ModifyRecordId)
{
    const bool ok = WorkFlow->EnableToolbar(fTransid, FloatToStr(ModifyRecordId), structdef->PrimaryTable);
    Trace(QStringLiteral("Assigning approval bar"));
    if (!ok)
        return false;
    Trace(QStringLiteral("Assigned approval bar"));
    BuildApprovalNode();
    Trace(QStringLiteral("ApprovalNode : ") + ApprovalNode.XML());
    return true;
}

void TDbCall::RegWFFields()
{
    if (!structdef->GetField(QStringLiteral("Qvp_WorkFlowFields")))
        return;
    const QString list = StoreData->GetFieldValue(QStringLiteral("Qvp_WorkFlowFields"), 1);
    for (const QString& item : list.split(QLatin1Char(','))) {
        if (item.isEmpty())
            break;
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : Trim(item.left(eq));
        const QString source = eq < 0 ? Trim(item) : Trim(item.mid(eq + 1));
        const pFld fd = source.isEmpty() ? nullptr : structdef->GetField(source);
        if (name.isEmpty() || !fd)
            continue;
        const QString type = LowerCase(fd->DataType);
        Parser->RegisterVar(name, type.isEmpty() ? QLatin1Char('c') : type.at(0), StoreData->GetFieldValue(source, 1));
    }
}

void TDbCall::DoWorkflowAction()
{
    const QString status = WorkFlow->AppStatus;
    Trace(QStringLiteral("Workflow status : ") + status);
    // The poster and the map exist once a save began; a status change outside a save makes them.
    if (status == QLatin1String("Approved") || status == QLatin1String("Rejected")) {
        CreateMapObjects();
        ProvideLink->WorkFlow = MDMap->WorkFlow =
            status == QLatin1String("Approved") ? QStringLiteral("approve") : QStringLiteral("reject");
    }
    QString event;
    if (status == QLatin1String("Approved"))
        event = QStringLiteral("On Approve");
    else if (status == QLatin1String("Created") || status == QLatin1String("Modified"))
        event = QStringLiteral("On Create");
    else if (status == QLatin1String("Approve"))
        event = QStringLiteral("On Every Approve");
    else if (status == QLatin1String("Rejected"))
        event = QStringLiteral("On Reject");
    else if (status == QLatin1String("Return"))
        event = QStringLiteral("On Return");
    if (!event.isEmpty())
        ExecuteEventAction(event, QString());
}
