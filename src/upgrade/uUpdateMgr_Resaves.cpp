// The steps that change stored definitions instead of tables: the rewrite to the current
// templates, the PDF and print-form flags of structures, the dependency rows, and the alignment
// of iview columns. While StatementSink is set they record what they would do and touch no store.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructUpgrade.h"
#include "uStoreDependencies.h"

void TupdateMgr::UpgradeTStruct()
{
    if (structureUpgraded)
        return;
    Trace(QStringLiteral("Executing upgradeTstruct"));
    try {
        if (StatementSink) {
            StatementSink(QStringLiteral("TStructUpgrade.Execute"));
        } else {
            RunStatements(DefinitionStampStatements(QStringLiteral("tstructs"))
                              + DefinitionStampStatements(QStringLiteral("iviews")),
                          TReport::Full);
            TStructUpgrade u;
            u.qvp = qvp;
            if (pb)
                u.pb = pb;
            u.Execute();
        }
        structureUpgraded = true;
        RecordResult(QStringLiteral("structureUpgraded"));
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        structureUpgraded = false; // a later row tries again
    }
}

void TupdateMgr::UpdatePdfFlagToTStructsXml()
{
    Trace(QStringLiteral("Updating pdf Attributes for TStructs"));
    Trace(QStringLiteral("Reading pdfprops table"));
    try {
        for (const QStringList& row : ReadRows(QStringLiteral("select distinct transid from pdfprops where blobno = 1"))) {
            StepPb();
            const QString transid = row.value(0);
            if (StatementSink) {
                StatementSink(QStringLiteral("tstructs ") + transid + QStringLiteral(" pdf=yes"));
            } else {
                IXMLDocument doc = qvp->GetStructure(QStringLiteral("tstructs"), transid, QString(), QString());
                // A form without its structure's name (an empty or null transid) reads nothing: a
                // failure like any other, which ends the step.
                if (!doc)
                    throw EQvError(QStringLiteral("tstructs [") + transid + QStringLiteral("] is not available..."));
                const TXMLNode root = doc->DocumentElement();
                root.SetAttributes(QStringLiteral("pdf"), QStringLiteral("yes"));
                const QString name = root.Attributes(QStringLiteral("name"));
                const QString caption = root.Attributes(QStringLiteral("caption"));
                qvp->SetStructure(QStringLiteral("tstructs"), name, caption, doc, false);
                Trace(QStringLiteral("PDF attributes is set for TStruct ") + caption + QStringLiteral(" - ") + name);
            }
            StepPb();
        }
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(QStringLiteral("error encounterd while executing ") + e.Message());
    }
}

bool TupdateMgr::StoreDependenciesOf(TStoreDependencies& deps, const QString& name)
{
    // A failed write counts as a step's statement: the item stays to do, and the structure
    // keeps its stored document until its rows are written.
    try {
        deps.DeleteRelationData(name);
        deps.StoreDependencies();
    } catch (const EQvError& e) {
        deps.ClearValues();
        if (IsFatal(e))
            throw;
        LogFailedStepStatement(QStringLiteral("dependencies of tstruct ") + name, e.Message());
        return false;
    }
    deps.ClearValues();
    // A row the table refuses for its values (a name longer than its column) is left out, and
    // counted; a new application is made without it too.
    for (const QString& row : deps.RefusedRows)
        LogFailedStatement(QStringLiteral("dependency row of tstruct ") + name, row);
    return true;
}

void TupdateMgr::UpdateDependenciesStep()
{
    if (StatementSink) {
        StatementSink(QStringLiteral("TStoreDependencies.StoreDependencies of every tstruct"));
        return;
    }
    // Rebuilt as Create Application, the import and the re-save write them: every field of the
    // structure is known to an expression, whatever its place (an invoice total summing the line
    // amounts below it), and the fill grid, pop grid, label and map kinds are written too, so
    // that the stored dependents equal a new application's.
    const IXMLDocument list = qvp->GetAllStructures(QStringLiteral("tstructs"));
    const TXMLNode root = list ? list->DocumentElement() : TXMLNode();
    if (!root)
        return;
    TStoreDependencies deps(qvp, false);
    for (const TXMLNode& entry : root.ChildNodes()) {
        if (entry.NodeType() != ntElement)
            continue;
        const QString name = entry.NodeName();
        try {
            const IXMLDocument doc = qvp->GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
            if (!doc || !doc->DocumentElement())
                throw EQvError(QStringLiteral("The structure ") + name + QStringLiteral(" has no definition"));
            deps.SXML = doc;
            deps.transid = name;
            if (!StoreDependenciesOf(deps, name))
                continue;
            qvp->SetStructure(QStringLiteral("tstructs"), name,
                              doc->DocumentElement().Attributes(QStringLiteral("caption")), doc, false);
        } catch (const EQvError& e) {
            deps.ClearValues();
            if (IsFatal(e))
                throw;
            LogFailedStatement(QStringLiteral("dependencies of tstruct ") + name, e.Message());
        }
    }
}

void TupdateMgr::AlignmentCorrection()
{
    Trace(QStringLiteral("Executing AlignmentCorrection"));
    if (StatementSink) {
        StatementSink(QStringLiteral("iviews: a14 Left for non-numeric columns"));
        return;
    }
    const IXMLDocument list = qvp->GetAllStructures(QStringLiteral("iviews"));
    for (const TXMLNode& entry : list->DocumentElement().ChildNodes()) {
        if (entry.NodeType() != ntElement)
            continue;
        const QString name = entry.NodeName();
        IXMLDocument doc = qvp->GetStructure(QStringLiteral("iviews"), name, QString(), QString());
        for (const TXMLNode& c : doc->DocumentElement().ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            const QString cat = c.Attributes(QStringLiteral("cat"));
            if (cat != QLatin1String("querycol") && cat != QLatin1String("column"))
                continue;
            const TXMLNode a4 = c.ChildNodes().FindNode(QStringLiteral("a4"));
            const QString type = a4.IsNull() ? QString() : a4.Text();
            if (type != QLatin1String("n") && LowerCase(type) != QLatin1String("numeric")) {
                TXMLNode a14 = c.ChildNodes().FindNode(QStringLiteral("a14"));
                if (a14.IsNull())
                    a14 = c.AddChild(QStringLiteral("a14"));
                a14.SetNodeValue(QStringLiteral("Left"));
            }
        }
        qvp->SetStructure(QStringLiteral("iviews"), name, entry.Text(), doc, false);
    }
}

void TupdateMgr::UpdatePrintForm()
{
    Trace(QStringLiteral("Executing UpdatePrintForm"));
    if (StatementSink) {
        StatementSink(QStringLiteral("tstructs: pform from prints"));
        return;
    }
    const QString lower = qvp->dbm->gf->SQLLower;
    const IXMLDocument list = qvp->GetAllStructures(QStringLiteral("tstructs"));
    for (const TXMLNode& entry : list->DocumentElement().ChildNodes()) {
        if (entry.NodeType() != ntElement)
            continue;
        const QString name = entry.NodeName();
        IXMLDocument doc = qvp->GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
        const bool printed = !ReadRows(QStringLiteral("select distinct caption,name,printdoctype from prints where ")
                                           + lower + QStringLiteral("(sname) = :s"),
                                       {QStringLiteral("t") + LowerCase(Trim(name))})
                                  .isEmpty();
        doc->DocumentElement().SetAttributes(QStringLiteral("pform"), printed ? QStringLiteral("yes")
                                                                              : QStringLiteral("no"));
        qvp->SetStructure(QStringLiteral("tstructs"), name, entry.Text(), doc, false);
    }
}
