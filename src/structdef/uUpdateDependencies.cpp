// TUDependencies: the relation rebuild over all structures.
#include "uUpdateDependencies.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDefProps.h"
#include "uXDS.h"

#include <exception>

namespace {

const QString kTstructs = QStringLiteral("tstructs");
const QString kCat = QStringLiteral("cat");

// Looks a child element up by name, appending it empty when it is missing.
TXMLNode Child(const TXMLNode& parent, const QString& name)
{
    // Looking an element up this way can change the document, and what is added is saved with the
    // structure. ChildText is the one to use for reading without adding.
    const TXMLNode found = parent.ChildNodes().FindNode(name);
    return found ? found : parent.AddChild(name);
}

QString ChildText(const TXMLNode& parent, const QString& name)
{
    // A null parent is accepted, so FillLinkStep can pass on the result of a search without
    // testing it.
    const TXMLNode n = parent ? parent.ChildNodes().FindNode(name) : TXMLNode();
    if (!n)
        return QString();
    try {
        return n.Text();
    } catch (const std::exception&) {
        return QString(); // an element holding elements has no text of its own
    }
}

// The text of an SQL element: its child nodes, one line each.
QString SqlLines(const TXMLNode& node)
{
    TStringList lines;
    StructDefProps::AddChildValues(node, lines);
    return lines.Text();
}

// A bound value is never a null text: a null would not match "= :x".
QString Bound(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

TUDependencies::TUDependencies() = default;

// Defined here, where TMarvexEVAL is a complete type, as destroying the parser held by ExpParser
// requires.
TUDependencies::~TUDependencies() = default;

void TUDependencies::UpdateDependencies()
{
    if (!Qvprovider)
        return;
    TGeneralFunctions* gf = Qvprovider->dbm->gf;
    // The set of cleared names is valid for one run; names left from an earlier run would keep
    // their old rows from being deleted.
    FCleared.clear();
    const IXMLDocument list = Qvprovider->GetAllStructures(kTstructs);
    const TXMLNode root = list ? list->DocumentElement() : TXMLNode();
    if (!root)
        return;
    for (const TXMLNode& entry : root.ChildNodes()) {
        if (entry.NodeType() != ntElement)
            continue;
        const QString N = entry.NodeName();
        // Each structure gets its own parser, so variables registered for one are unknown to the
        // next.
        ExpParser = std::make_unique<TMarvexEVAL>(Qvprovider);
        // Expressions are evaluated only to learn their variables.
        ExpParser->FromDev = true;
        ExpParser->DryRun = true;
        try {
            // A structure that fails is logged and the loop goes on with the next one, so one bad
            // definition does not stop the rebuild of the rest.
            RebuildStructure(N);
        } catch (const std::exception& e) {
            if (gf->DoDebug) {
                gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uUpdateDependencies\\UpdateDependencies - ")
                                 + ErrorMessage(e));
                if (gf->DoDebug->Msg)
                    gf->DoDebug->Msg(QStringLiteral("error in ") + N);
            }
        }
        ExpParser.reset();
    }
}

void TUDependencies::RebuildStructure(const QString& N)
{
    const IXMLDocument doc = Qvprovider->GetStructure(kTstructs, N, QString(), QString());
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    // Raised for the caller's handler and before anything is deleted, so a structure that cannot
    // be read keeps its relation rows.
    if (!root)
        throw EQvError(QStringLiteral("The structure ") + N + QStringLiteral(" has no definition"));
    const QString R = root.Attributes(QStringLiteral("name"));

    // The rows of the last run: sp stand under the listed name, ex, vx and fl under the
    // document's name, so both are cleared (the document's name once per run, as several
    // structures may write under it).
    DeleteRelationData(N, true);
    // Recorded so that a later structure whose document carries this name does not delete the rows
    // again.
    FCleared.insert(N);
    if (R != N && !FCleared.contains(R)) {
        // The sp rows are left out here: they belong to the structure listed under that name,
        // which clears them itself.
        DeleteRelationData(R, false);
        FCleared.insert(R);
    }

    FElements.clear();
    FFieldPositions.clear();
    {
        // The first pass indexes the elements by lower-case name before any step looks one up.
        // Positions count elements alone, not text or comments, exactly as the second loop does,
        // because ExpressionRows compares positions from both.
        int i = 0;
        for (const TXMLNode& c : root.ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            const QString key = LowerCase(c.NodeName());
            FElements.insert(key, c);
            // A name that occurs twice keeps its first position.
            if (c.Attributes(kCat) == QLatin1String("field") && !FFieldPositions.contains(key))
                FFieldPositions.insert(key, i);
            ++i;
        }
    }

    // One dataset serves the select SQL of all fields in turn; it is closed on the normal path and
    // on the error path.
    std::unique_ptr<TXDS> ds(Qvprovider->dbm->GetXDS(nullptr));
    try {
        int i = 0;
        for (const TXMLNode& c : root.ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            const QString cat = c.Attributes(kCat);
            if (cat == QLatin1String("field")) {
                // Registration comes before the expressions are evaluated, so a field's expression
                // can use the field itself and those before it; later fields are not registered
                // yet.
                RegisterField(c);
                Child(c, QStringLiteral("a58")).ChildNodes().Clear();
                SelectSqlStep(c, N, *ds);
                ExpressionStep(c, i, R);
                FillLinkStep(c, R);
            } else if (cat == QLatin1String("fillgrid")) {
                FillGridStep(c);
            }
            // Counted for elements that are no fields too, to stay in step with the positions
            // taken in the first pass.
            ++i;
        }
        // The steps change the document in memory and it is saved once at the end. An exception in
        // a step skips this save.
        Qvprovider->SetStructure(kTstructs, N, root.Attributes(QStringLiteral("caption")), doc, false);
    } catch (...) {
        // A failure while closing is swallowed so that the first error is the one that reaches the
        // log.
        try {
            ds->close();
        } catch (...) {
        }
        throw;
    }
    ds->close();
}

// Errors are logged and not passed on, so the rebuild continues after a failed deletion. Rows that
// link two different structures, or have another rtype, are not matched.
void TUDependencies::DeleteRelationData(const QString& name, bool withSp)
{
    TGeneralFunctions* gf = Qvprovider->dbm->gf;
    try {
        std::unique_ptr<TXDS> ds(Qvprovider->dbm->GetXDS(nullptr));
        ds->SetSqlText(QStringLiteral("delete from qvrelations where mstruct = :m and dstruct = :d and (rtype = 'ex' or "
                                      "rtype = 'vx' or ")
                       + (withSp ? QStringLiteral("rtype = 'sp' or ") : QString()) + QStringLiteral("rtype = 'fl')"));
        // Parameters are bound by position: 0 is :m and 1 is :d, both the same name, as the rows
        // concerned link a structure to itself.
        ds->AssignParam(0, Bound(name), QStringLiteral("c"));
        ds->AssignParam(1, Bound(name), QStringLiteral("c"));
        ds->execsql();
    } catch (const std::exception& e) {
        if (gf->DoDebug)
            gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uUpdateDependencies\\DeleteRelationData - ")
                             + ErrorMessage(e));
    }
}

// Writes one row through a dataset of its own. A failed insert is logged and not raised, so the
// callers still go on to note the dependency in the document.
void TUDependencies::CreateRelation(const QString& mstruct, const QString& dstruct, const QString& mfield,
                                    const QString& dfield, const QString& rtype)
{
    TGeneralFunctions* gf = Qvprovider->dbm->gf;
    try {
        std::unique_ptr<TXDS> ds(Qvprovider->dbm->GetXDS(nullptr));
        ds->SetSqlText(QStringLiteral("insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) "
                                      "values(:mstruct,:dstruct,:mfield,:dfield,:rtype)"));
        // The order must match that of the parameters in the SQL, since they are bound by index.
        const QString values[] = {mstruct, dstruct, mfield, dfield, rtype};
        for (int i = 0; i < 5; ++i)
            ds->AssignParam(i, Bound(values[i]), QStringLiteral("c"));
        ds->execsql();
    } catch (const std::exception& e) {
        if (gf->DoDebug)
            gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uUpdateDependencies\\CreateRelation - ")
                             + ErrorMessage(e));
    }
}

void TUDependencies::RegisterField(const TXMLNode& field)
{
    const TXMLNode a3 = field.ChildNodes().FindNode(QStringLiteral("a3"));
    if (!a3)
        return;
    // The first letter of the type decides, in upper or lower case. The parser gets a sample value
    // of that type, as an expression is evaluated here without real data. Fields with other types
    // are not registered.
    const QString type = ChildText(field, QStringLiteral("a3")).left(1).toUpper();
    if (type == QLatin1String("C"))
        ExpParser->RegisterVar(field.NodeName(), u'C', QStringLiteral("1"));
    else if (type == QLatin1String("N"))
        ExpParser->RegisterVar(field.NodeName(), u'N', QStringLiteral("197509"));
    else if (type == QLatin1String("D"))
        ExpParser->RegisterVar(field.NodeName(), u'D', QStringLiteral("01/01/2002"));
}

TXMLNode TUDependencies::FindElement(const QString& name) const
{
    // The index has lower-case keys, so the name is folded the same way. An unknown name gives a
    // null node, which callers test.
    return FElements.value(LowerCase(name));
}

void TUDependencies::AddToKind(const TXMLNode& element, const QString& kind, const QString& entry, bool once)
{
    const TXMLNode a58 = Child(element, QStringLiteral("a58"));
    const TXMLNode list = Child(a58, kind);
    QString text = Trim(ChildText(a58, kind));
    // Whole items are compared, so "qty" is not taken as present because "qty2" is. Callers that
    // already pass an entry once per expression skip this check.
    if (once) {
        const QStringList items = text.split(QLatin1Char(','));
        if (items.contains(entry))
            return;
    }
    // The list is plain text with commas: "a,b" and the entry "c" give "a,b,c".
    text = text.isEmpty() ? entry : text + QLatin1Char(',') + entry;
    list.ChildNodes().Clear();
    list.SetText(text);
}

void TUDependencies::SelectSqlStep(const TXMLNode& field, const QString& N, TXDS& ds)
{
    const QString F = field.NodeName();
    const TXMLNode a22 = Child(Child(field, QStringLiteral("a7")), QStringLiteral("a22"));
    // Reset before the SQL is examined, so a field whose SQL has gone or has lost its parameters
    // does not keep the marks of the last run.
    a22.SetAttributes(QStringLiteral("param"), QStringLiteral("n"));
    a22.SetAttributes(QStringLiteral("pcount"), QStringLiteral("0"));
    const QString sql = SqlLines(a22);
    if (Trim(sql).isEmpty())
        return;
    // True is a default for SQL without the attribute; a value already there is kept unless
    // parameters are found, in which case it becomes False below.
    if (!a22.HasAttribute(QStringLiteral("firesql")))
        a22.SetAttributes(QStringLiteral("firesql"), QStringLiteral("True"));
    ds.close();
    ds.SetBuffered(true);
    // The SQL is set but not opened in this step; what is wanted is the list of its parameters.
    ds.CDS->SetCommandText(sql);
    const TParams& params = ds.CDS->Params();
    if (params.Count() < 1)
        return;
    a22.SetAttributes(QStringLiteral("param"), QStringLiteral("y"));
    a22.SetAttributes(QStringLiteral("firesql"), QStringLiteral("False"));
    QStringList seen;
    int count = 0;
    for (int i = 0; i < params.Count(); ++i) {
        const QString P = params.Items(i)->Name();
        const TXMLNode e = FindElement(P);
        if (!e)
            continue;
        // A parameter used several times gives one relation and counts once, and one that names no
        // element is not counted. SQL with :a, :b, :a and an unmatched :x ends with pcount 2.
        if (!seen.contains(P)) {
            seen << P;
            // Written under the listed name, which is where RebuildStructure clears the sp rows.
            CreateRelation(N, N, P, F, QStringLiteral("sp"));
            ++count;
        }
        AddToKind(e, QStringLiteral("s"), F, true);
    }
    a22.SetAttributes(QStringLiteral("pcount"), QString::number(count));
}

void TUDependencies::ExpressionStep(const TXMLNode& field, int position, const QString& R)
{
    const QString F = field.NodeName();
    // The a13 expression gives ex rows and is also noted in the elements it uses; the a14
    // expression gives vx rows alone.
    ExpressionRows(ChildText(field, QStringLiteral("a13")), F, position, R, QStringLiteral("ex"), true);
    ExpressionRows(ChildText(field, QStringLiteral("a14")), F, position, R, QStringLiteral("vx"), false);
}

void TUDependencies::ExpressionRows(const QString& expression, const QString& F, int position, const QString& R,
                                    const QString& rtype, bool annotate)
{
    if (Trim(expression).isEmpty())
        return;
    const TGeneralFunctions* gf = Qvprovider->dbm->gf;
    // Emptied before each evaluation, so variables of the expression handled before are not
    // counted for this one.
    ExpParser->Varsused.Clear();
    ExpParser->Evaluate(expression);
    const QString used = ExpParser->Varsused.CommaText();
    QStringList handled;
    // Items are numbered from 1, and the first empty one ends the list.
    for (int n = 1;; ++n) {
        const QString V = Trim(gf->GetNthString(used, n));
        if (V.isEmpty())
            break;
        if (handled.contains(V))
            continue;
        handled << V;
        if (gf->IsSysVar(V) || SameText(V, F))
            continue;
        // Only a field standing before this one counts.
        const int at = FFieldPositions.value(LowerCase(V), -1);
        // A name that is no field gives -1 and drops out here. For a field at position 4,
        // positions 0 to 3 are accepted.
        if (at < 0 || at >= position)
            continue;
        CreateRelation(R, R, V, F, rtype);
        // The handled list already lets a variable through once per expression, so AddToKind need
        // not look for duplicates.
        if (annotate)
            if (const TXMLNode e = FindElement(V))
                AddToKind(e, QStringLiteral("e"), F, false);
    }
}

void TUDependencies::FillLinkStep(const TXMLNode& field, const QString& R)
{
    const QString link = ChildText(field.ChildNodes().FindNode(QStringLiteral("a7")), QStringLiteral("a27"));
    if (Trim(link).isEmpty())
        return;
    const QString F = field.NodeName();
    // The relation is written with the link text as it stands, even when no element has that name;
    // the note in the document needs the element.
    CreateRelation(R, R, link, F, QStringLiteral("fl"));
    if (const TXMLNode e = FindElement(link))
        AddToKind(e, QStringLiteral("f"), F, false);
}

void TUDependencies::FillGridStep(const TXMLNode& fillgrid)
{
    const TXMLNode a5 = Child(fillgrid, QStringLiteral("a5"));
    // All three marks are reset first, so SQL without parameters leaves an empty plist and a count
    // of 0.
    a5.SetAttributes(QStringLiteral("param"), QStringLiteral("n"));
    a5.SetAttributes(QStringLiteral("pcount"), QStringLiteral("0"));
    a5.SetAttributes(QStringLiteral("plist"), QString());
    const QString sql = SqlLines(a5);
    if (Trim(sql).isEmpty())
        return;
    std::unique_ptr<TXDS> ds(Qvprovider->dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    ds->CDS->SetCommandText(sql);
    const TParams& params = ds->CDS->Params();
    if (params.Count() < 1)
        return;
    a5.SetAttributes(QStringLiteral("param"), QStringLiteral("y"));
    QStringList names;
    // Each distinct name is kept in order of first use, whether or not an element has that name,
    // unlike in SelectSqlStep. For :a, :b, :a the result is pcount 2 and plist "a,b". No relation
    // rows are written for a fill grid.
    for (int i = 0; i < params.Count(); ++i)
        if (!names.contains(params.Items(i)->Name()))
            names << params.Items(i)->Name();
    a5.SetAttributes(QStringLiteral("pcount"), QString::number(names.size()));
    a5.SetAttributes(QStringLiteral("plist"), names.join(QLatin1Char(',')));
}
