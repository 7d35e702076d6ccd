// The iview owner's script, toolbar and action steps of going online.
#include "uDesignerScriptIview.h"

#include "Errors.h"
#include "StringList.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDesignerScript.h"
#include "uDesignerSet.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

namespace {

// The first child element of the iview's root with that element name.
TXMLNode FirstNamed(const TXMLNode& root, const QString& name)
{
    // A null root gives the same null node as a root without a match. Callers test the result in
    // their if, so a missing section adds no statements and is no error.
    if (root)
        for (const TXMLNode& n : root.ChildNodes())
            if (n.NodeType() == ntElement && n.NodeName() == name)
                return n;
    return TXMLNode();
}

} // namespace

// The designer set starts closed; zir_saveScript opens it. Owner and Script are kept as
// references, so both must outlive this object.
TIViewScriptSteps::TIViewScriptSteps(TIViewTables& Owner, TStringList& Script)
    : owner(Owner), script(Script), set1(std::make_unique<TDesignerSet>(QStringLiteral("uIViewTables")))
{
}

// Defined here, where TDesignerSet is a complete type; the header only forward-declares it, and
// the unique_ptr could not delete it there.
TIViewScriptSteps::~TIViewScriptSteps() = default;

void TIViewScriptSteps::Trace(const QString& line) const
{
    TQvProvider* qvp = owner.Provider();
    // Each link of the chain is tested, so without a provider, manager or debug object the line is
    // dropped and the conversion goes on.
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(line);
}

void TIViewScriptSteps::Log(const QString& routine, const QString& message) const
{
    TQvProvider* qvp = owner.Provider();
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uIViewTables\\") + routine + QStringLiteral(" - ") + message);
}

void TIViewScriptSteps::zir_saveScript()
{
    Trace(QStringLiteral("saveScripts module starts"));
    // Opened without maps, so SaveData takes its plain branch, where a failing save is logged and
    // raised again.
    set1->Prepare(owner.Provider(), QStringLiteral("ad_sc"), false);
    QString last;
    // last is both the walk's output and, by reference, an input of this callback: the record's
    // name and dupchk are read from it while the walk is still running.
    const QString err = ForEachScript(owner.Provider(), owner.enode, [&](const TXMLNode& s) {
        const auto set = [this](const char* f, const QString& v) { set1->SetValue(QLatin1String(f), 1, v, QString(), 0, 0, 0); };
        set("structname", QStringLiteral("ad_sc"));
        set("iname", owner.iname);
        set("zir_iviewsid", TStructDef::RowNumText(IviewTblId));
        set("event", s.Attributes(QStringLiteral("apply")));
        set("stype", QStringLiteral("iview"));
        set("name", last);
        // Computed after the owner, event, type and name values are in the row and in the
        // evaluator, but before caption, dupchk and the script text. Moving these calls changes
        // what the expressions of the two fields can see.
        set1->Compute(QStringLiteral("ctflg"));
        set1->Compute(QStringLiteral("sorderno"));
        set("caption", s.Attributes(QStringLiteral("cap")));
        set("dupchk", owner.iname + last);
        set("exp_editor_script", DesignerScriptText(s));
        // Only appends the record's SQL to the iview's script and empties the row store, so the
        // next script element starts a new record in row 1.
        set1->SaveData(script);
    }, last);
    // Closed before the error test, so a failure reported by the walk does not leave the set open.
    set1->Free();
    // The walk hands back failures as text and carries on with later root children, so statements
    // of other scripts may already be collected when this raises.
    if (!err.isEmpty()) {
        Log(QStringLiteral("zir_saveScript"), err);
        Trace(QStringLiteral("Error in zir_saveScript: ") + err);
        throw EQvError(err);
    }
}

void TIViewScriptSteps::zir_saveCompData(const QString& Name)
{
    Trace(QStringLiteral("zir_saveCompData starts."));
    TQvProvider* qvp = owner.Provider();
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    const QString c = QStringLiteral("c");
    try {
        if (const TXMLNode comps = FirstNamed(owner.enode, QStringLiteral("comps"))) {
            Trace(QStringLiteral("Updating Structure XML comps data to QvToolbar table."));
            for (const TXMLNode& b : comps.ChildNodes()) {
                // Only elements whose cat is exactly "btn" become toolbar rows; the comparison is
                // case-sensitive.
                if (b.NodeType() != ntElement || b.Attributes(QStringLiteral("cat")) != QLatin1String("btn"))
                    continue;
                SubmitButtonHead(*x, b, Name, QStringLiteral("iview"), QStringLiteral("scripts"));
                x->Submit(QStringLiteral("haschildren"), QStringLiteral("F"), c);
                const QString position = b.Attributes(QStringLiteral("position"));
                x->Submit(QStringLiteral("position"), position, c);
                // The position is stored as written but compared ignoring case: "Footer" is stored
                // as "Footer" and also sets footer to "true".
                if (position.toLower() == QLatin1String("footer"))
                    x->Submit(QStringLiteral("footer"), QStringLiteral("true"), c);
                SubmitButtonTail(*x, b);
                script.Add(x->GenerateInsertQuery(QStringLiteral("qvtoolbar")));
                x->close();
            }
        }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(QStringLiteral("Error in zir_saveCompData ") + m);
        Log(QStringLiteral("zir_saveCompData"), m);
        Trace(QStringLiteral("Error in zir_saveCompData: ") + m);
        throw EQvError(m);
    }
    Trace(QStringLiteral("zir_saveCompData ends."));
}

void TIViewScriptSteps::zir_saveActionData(const QString& Name)
{
    Trace(QStringLiteral("zir_saveActionData starts."));
    TQvProvider* qvp = owner.Provider();
    try {
        // The table is created right away, while the inserts below are only collected. It has to
        // come first, because they need the table when the script runs.
        CreateQvActionTable();
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        const QString c = QStringLiteral("c");
        if (const TXMLNode actions = FirstNamed(owner.enode, QStringLiteral("actions")))
            for (const TXMLNode& a : actions.ChildNodes()) {
                if (a.NodeType() != ntElement)
                    continue;
                x->Append(QStringLiteral("qvaction"));
                x->Submit(QStringLiteral("actionname"), a.NodeName(), c);
                x->Submit(QStringLiteral("structname"), Name, c);
                x->Submit(QStringLiteral("structtype"), a.Attributes(QStringLiteral("type")), c);
                // The action's whole element is stored as XML text, so actnode holds its children
                // and attributes too.
                x->Submit(QStringLiteral("actnode"), a.XML(), c);
                script.Add(x->GenerateInsertQuery(QStringLiteral("qvaction")));
                x->close();
            }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("zir_saveActionData"), m);
        // The log receives the bare message; the trace and the raised error also carry the iview's
        // name, for example "Error in - sales: ...".
        const QString text = QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + m;
        Trace(QStringLiteral("Error in zir_saveActionData ") + text);
        throw EQvError(text);
    }
    Trace(QStringLiteral("zir_saveActionData ends."));
}

// The leading :: selects the free function. Without it the name would resolve to this member,
// which takes no argument.
void TIViewScriptSteps::CreateQvActionTable()
{
    ::CreateQvActionTable(owner.Provider());
}

void TIViewScriptSteps::zir_MigrateQvToolbar(const QString& Name)
{
    MigrateQvToolbar(owner.Provider(), Name, QStringLiteral("iview"));
}
