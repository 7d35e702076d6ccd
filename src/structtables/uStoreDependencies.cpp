// The relation rows of one structure and the dependency annotations of its document.

#include "uStoreDependencies.h"
#include "uStructInTablePrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

using namespace structtables;

namespace {

// Rebuilds the qvrelations rows of one structure and the dependency lists kept in its document.
// StoreDependencies indexes the root's children and walks them twice: first to make the fields
// known to the expression parser and empty their lists, then to find what fields, grids, maps and
// labels depend on. A dependency becomes a queued row, an entry in the a58 of the element depended
// on, or both; the rows are sent in groups. The caller sets SXML and transid and runs
// DeleteRelationData beforehand, because nothing here checks for rows already stored.
constexpr int kExpressionLimit = 2000;
// Both limits apply to a field's position among the root's children. A field at position 1500 can
// be used in an expression but is refused as an SQL parameter.
constexpr int kParameterLimit = 1000;
constexpr int kColonSearch = 20000;
// Rows per insert statement: few round trips, far below every server's limit of markers.
constexpr int kRowsPerStatement = 200;

QString Cat(const TXMLNode& n)
{
    return n.Attributes(QStringLiteral("cat"));
}

// The child element of that name, appended empty when missing.
TXMLNode Ensure(const TXMLNode& parent, const QString& name)
{
    const TXMLNode found = parent.ChildNodes().FindNode(name);
    return found ? found : parent.AddChild(name);
}

TXMLNode Find(const TXMLNode& parent, const QString& name)
{
    return parent ? parent.ChildNodes().FindNode(name) : TXMLNode();
}

// Whether the server refused a row's values, a name longer than its column (PostgreSQL's
// string_data_right_truncation, MariaDB's and MySQL's ER_DATA_TOO_LONG); any other failure is
// the write's.
bool RefusesItsValues(const std::exception& e)
{
    const auto* server = dynamic_cast<const ESqlError*>(&e);
    return server && (server->NativeCode() == u"22001" || server->NativeCode() == u"1406");
}

// The text of an SQL property: one line per child node.
QString SqlText(const TXMLNode& node)
{
    TStringList lines;
    ChildLines(node, lines);
    return lines.Text();
}

} // namespace

TStoreDependencies::TStoreDependencies(TQvProvider* PQvpro, bool PFromService)
    : ExpParser(std::make_unique<TMarvexEVAL>(PQvpro)), DepFldList(std::make_unique<TStringList>()), Qvpro(PQvpro),
      FromService(PFromService), pplist(std::make_unique<TStringList>()), dlist(std::make_unique<TStringList>())
{
    ExpParser->FromDev = true;
    // Expressions are evaluated only to learn the variables they read.
    ExpParser->DryRun = true;
}

TStoreDependencies::~TStoreDependencies() = default;

void TStoreDependencies::ClearValues()
{
    pplist->Clear();
    dlist->Clear();
}

void TStoreDependencies::LogFailure(const QString& routine, const QString& message) const
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uStoreDependencies\\") + routine + QStringLiteral(" - ")
                    + message);
}

// The deletes mirror what the steps write: expression, parameter, fill link and label rows have
// the structure on both sides, "md" rows have it as the dependent and "gm" rows as the source. An
// "md" row in which another structure names this one as its master is therefore kept. The first
// statement takes the name twice, once per marker.
void TStoreDependencies::DeleteRelationData(const QString& name)
{
    const struct {
        const char* sql;
        const char* routine;
        bool master, detail;
    } statements[] = {
        {"delete from qvrelations where mstruct = :mstruct and dstruct = :dstruct and (rtype = 'ex' or rtype = "
         "'vx' or rtype = 'sp' or rtype = 'fl' or rtype = 'lb')",
         "DeleteRelationData", true, true},
        {"delete from qvrelations where dstruct = :dstruct and rtype = 'md' ", "DeleteDetailRelations", false, true},
        {"delete from qvrelations where mstruct = :mstruct and rtype = 'gm'", "DeleteRelationData", true, false},
    };
    std::unique_ptr<TXDS> ds(Qvpro->dbm->GetXDS(nullptr));
    // A failure is the caller's: the rows it would write anew are not known to be gone.
    for (const auto& s : statements) {
        ds->close();
        ds->SetSqlText(QLatin1String(s.sql));
        int n = 0;
        if (s.master)
            ds->AssignParam(n++, name, QStringLiteral("c"));
        if (s.detail)
            ds->AssignParam(n++, name, QStringLiteral("c"));
        ds->execsql();
    }
    ds->close();
}

// Queues the row and sends the queue once it reaches 200 rows, so a database error can surface
// here, in the middle of a step. The rest waits for the FlushRows at the end of StoreDependencies.
void TStoreDependencies::Insert(const QString& mstruct, const QString& dstruct, const QString& mfield,
                                const QString& dfield, const QString& rtype)
{
    FPending.push_back({mstruct, dstruct, mfield, dfield, rtype});
    if (int(FPending.size()) >= kRowsPerStatement)
        FlushRows();
}

// Writes count rows of FPending, from first on, in one statement. Answers false when the server
// refuses a value; any other error is raised. Marker numbers run on through the group: a row of
// ord, inv, party, an empty text and gm becomes (:p0,:p1,:p2,'',:p3), and the next row starts at
// :p4.
bool TStoreDependencies::InsertRows(size_t first, size_t count)
{
    // An empty value is the empty text on every server (a bound empty text is null on some).
    QStringList tuples, bound;
    for (size_t r = first; r < first + count; ++r) {
        QStringList placed;
        for (const QString& v : FPending[r]) {
            placed << (v.isEmpty() ? QStringLiteral("''") : QStringLiteral(":p") + QString::number(bound.size()));
            if (!v.isEmpty())
                bound << v;
        }
        tuples << QLatin1Char('(') + placed.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    try {
        FRows->close();
        FRows->SetSqlText(QStringLiteral("insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) values")
                          + tuples.join(QLatin1Char(',')));
        for (int i = 0; i < bound.size(); ++i)
            FRows->AssignParam(i, bound[i], QStringLiteral("c"));
        FRows->execsql();
        return true;
    } catch (const std::exception& e) {
        if (!RefusesItsValues(e))
            throw;
        if (count == 1) {
            const std::array<QString, 5>& row = FPending[first];
            const QString refused = row[0] + u'.' + row[2] + QStringLiteral(" -> ") + row[1] + u'.' + row[3]
                                    + QStringLiteral(" (") + row[4] + QStringLiteral("): ") + ErrorMessage(e);
            RefusedRows << refused;
            LogFailure(QStringLiteral("InsertRows"), refused);
        }
        return false;
    }
}

void TStoreDependencies::FlushRows()
{
    // The rows go in groups, one statement each; a group whose values the table refuses goes again
    // row by row, so only the refused rows (a name longer than its column) are left out, each
    // named in RefusedRows. Any other failure is raised: none of the group is written.
    struct TClear {
        // Empties the queue on every way out, also when InsertRows raises. Otherwise the FlushRows
        // in the catch of StoreDependencies would send the failed group again.
        std::vector<std::array<QString, 5>>& Rows;
        ~TClear() { Rows.clear(); }
    } clear{FPending};
    // With WritesRows off the rows are dropped, yet the document still receives its annotations.
    if (!WritesRows)
        return;
    // With one refused row among 200, the group fails as a whole, then 200 single inserts follow
    // and 199 rows are stored.
    if (!FPending.empty() && !InsertRows(0, FPending.size()))
        for (size_t r = 0; r < FPending.size(); ++r)
            InsertRows(r, 1);
}

TXMLNode TStoreDependencies::FindElement(const QString& name) const
{
    return FElements.value(LowerCase(name));
}

// Decides whether a name may count as a dependency. A field is judged by its position alone, even
// if it shares its name with a variable; any other name must be a system or application variable.
// A name containing "dynamicfilter" passes before either test.
bool TStoreDependencies::IsAccepted(const QString& name, int limit) const
{
    const QString lower = LowerCase(name);
    if (lower.contains(QLatin1String("dynamicfilter")))
        return true;
    const auto it = FFieldPositions.constFind(lower);
    if (it != FFieldPositions.constEnd())
        return it.value() < limit;
    const TGeneralFunctions& gf = *Qvpro->dbm->gf;
    return gf.IsSysVar(name) || gf.IsAppVar(name);
}

// Appends entry to a comma-separated list below the element's a58, creating the nodes as needed.
// "qty,rate" plus "total" becomes "qty,rate,total"; adding "rate" again changes nothing, and
// "RATE" counts as a repeat only with ignoreCase.
void TStoreDependencies::AddEntry(const TXMLNode& element, const QString& kind, const QString& entry, bool ignoreCase)
{
    const TXMLNode list = Ensure(Ensure(element, QStringLiteral("a58")), kind);
    QString text = Trim(list.Text());
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& item : items)
        if (ignoreCase ? SameText(item, entry) : item == entry)
            return;
    text = text.isEmpty() ? entry : text + QLatin1Char(',') + entry;
    list.SetText(text);
}

// The maps, the queue and RefusedRows start afresh, so one object can serve structure after
// structure. The annotations are made in SXML itself; storing that document is left to the caller.
void TStoreDependencies::StoreDependencies()
{
    enode = SXML->DocumentElement();
    dlist->Clear();
    pplist->Clear();
    FElements.clear();
    FFieldPositions.clear();
    int position = 0;
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (c.NodeType() == ntElement) {
            const QString lower = LowerCase(c.NodeName());
            if (!FElements.contains(lower))
                FElements.insert(lower, c);
            if (Cat(c) == u"field" && !FFieldPositions.contains(lower))
                FFieldPositions.insert(lower, position);
        }
        // Counts every child, whatever its node type, so a position is an index among all children
        // and not among the fields.
        ++position;
    }
    FRows.reset(Qvpro->dbm->GetXDS(nullptr));
    FSqlDs.reset(Qvpro->dbm->GetXDS(nullptr));
    struct TRelease {
        TStoreDependencies& s;
        ~TRelease()
        {
            // This destructor also runs while an exception is unwinding, where a second one
            // leaving it would end the program; a failing close is therefore swallowed.
            try {
                s.FSqlDs->close();
                s.FRows->close();
            } catch (...) {
            }
            s.FSqlDs.reset();
            s.FRows.reset();
        }
    } release{*this};
    FPending.clear();
    RefusedRows.clear();
    try {
        RunSteps();
    } catch (...) {
        // The rows found before the failure stay inserted.
        FlushRows();
        throw;
    }
    FlushRows();
}

// The first pass has to finish before the second begins. A field may depend on one further down,
// so the variables must be registered before an expression is evaluated. Clearing a field's lists
// only on reaching it would also erase what earlier fields had entered there.
void TStoreDependencies::RunSteps()
{
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (c.NodeType() != ntElement || Cat(c) != u"field")
            continue;
        RegisterField(c);
        const TXMLNode a58 = Ensure(c, QStringLiteral("a58"));
        // Backwards, because each deletion moves the later children down by one.
        for (int i = a58.ChildNodes().Count() - 1; i >= 0; --i)
            if (a58.ChildNodes().Nodes(i).NodeType() == ntElement)
                a58.ChildNodes().Delete(i);
    }
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (c.NodeType() != ntElement)
            continue;
        const QString cat = Cat(c);
        if (cat == u"fillgrid")
            FillGridStep(c);
        else if (cat == u"genmap")
            GenMapStep(c);
        else if (cat == u"dc")
            PopGridStep(c);
        else if (cat == u"comps")
            LabelComponentStep(c);
        else if (cat == u"field")
            FieldSteps(c);
    }
}

// Takes the variable's type from the first letter of a3, ignoring case, and gives it a fixed
// value. Other letters and a missing a3 register nothing, though IsAccepted still knows the field
// by its position.
void TStoreDependencies::RegisterField(const TXMLNode& field)
{
    const TXMLNode type = Find(field, QStringLiteral("a3"));
    if (!type)
        return;
    const QString letter = type.Text().left(1).toUpper();
    if (letter == u"C")
        ExpParser->RegisterVar(field.NodeName(), u'c', QStringLiteral("1"));
    else if (letter == u"N")
        ExpParser->RegisterVar(field.NodeName(), u'n', QStringLiteral("197509"));
    else if (letter == u"D")
        ExpParser->RegisterVar(field.NodeName(), u'd', QStringLiteral("01/01/2002"));
}

// Links the names in a caption's curly braces to the label that shows them, reading names until
// the first empty one. A row is queued even when the structure has no element of that name; only
// the annotation needs one.
void TStoreDependencies::CaptionLabels(const QString& caption, const QString& dependent)
{
    if (!caption.contains(QLatin1Char('{')) || !caption.contains(QLatin1Char('}')))
        return;
    const TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString names = gf.getValueBetweenCurlyBraces(caption);
    for (int n = 1;; ++n) {
        const QString name = gf.GetNthString(names, n);
        if (name.isEmpty())
            break;
        if (const TXMLNode e = FindElement(name))
            AddEntry(e, QStringLiteral("lbl"), dependent, false);
        Insert(transid, transid, name, dependent, QStringLiteral("lb"));
    }
}

void TStoreDependencies::FieldSteps(const TXMLNode& field)
{
    const QString F = field.NodeName();

    // Caption labels.
    if (const TXMLNode caption = Find(field, QStringLiteral("a2")))
        CaptionLabels(caption.Text(), QStringLiteral("lbl") + F);

    // Master data source.
    const TXMLNode details = Ensure(field, QStringLiteral("a7"));
    const TXMLNode source = Ensure(details, QStringLiteral("a26"));
    const QString T = source.Text(), C = source.Attributes(QStringLiteral("cap"));
    const QString MT = source.Attributes(QStringLiteral("mastertstruct")),
                  MF = source.Attributes(QStringLiteral("masterfield"));
    // The a26 text with its cap attribute takes precedence over mastertstruct and masterfield. For
    // field party of ord, the text custname and the cap cust give the row cust.custname ->
    // ord.party; if neither pair is complete there is no row.
    if (!T.isEmpty() && !C.isEmpty())
        Insert(C, transid, T, F, QStringLiteral("md"));
    else if (!MT.isEmpty() && !MF.isEmpty())
        Insert(MT, transid, MF, F, QStringLiteral("md"));

    // Select SQL.
    const TXMLNode select = Ensure(details, QStringLiteral("a22"));
    // Set before the SQL is looked at, so a text without parameters does not keep the values of an
    // earlier run.
    select.SetAttributes(QStringLiteral("param"), QStringLiteral("n"));
    select.SetAttributes(QStringLiteral("pcount"), QStringLiteral("0"));
    const QString sql = SqlText(select);
    if (!Trim(sql).isEmpty()) {
        if (!select.HasAttribute(QStringLiteral("firesql")))
            select.SetAttributes(QStringLiteral("firesql"), QStringLiteral("True"));
        CollectParams(sql, *FSqlDs);
        if (DepFldList->Count() > 0) {
            select.SetAttributes(QStringLiteral("param"), QStringLiteral("y"));
            select.SetAttributes(QStringLiteral("firesql"), QStringLiteral("False"));
            QStringList handled;
            int count = 0;
            for (int i = 0; i < DepFldList->Count(); ++i) {
                const QString name = DepFldList->Strings(i);
                if (handled.contains(name))
                    continue;
                handled << name;
                // Only names that are elements of the structure get a row and are counted. For
                // custid, custid again and a system variable without an element, param is "y" and
                // pcount is 1.
                if (const TXMLNode e = FindElement(name)) {
                    Insert(transid, transid, name, F, QStringLiteral("sp"));
                    ++count;
                    AddEntry(e, QStringLiteral("s"), F, false);
                }
            }
            select.SetAttributes(QStringLiteral("pcount"), QString::number(count));
        }
    }

    // Expressions.
    Expressions(field, QStringLiteral("a13"), QStringLiteral("ex"), true);
    Expressions(field, QStringLiteral("a14"), QStringLiteral("vx"), false);

    // Fill link.
    const TXMLNode link = Find(details, QStringLiteral("a27"));
    if (link && !Trim(link.Text()).isEmpty()) {
        Insert(transid, transid, link.Text(), F, QStringLiteral("fl"));
        if (const TXMLNode e = FindElement(link.Text()))
            AddEntry(e, QStringLiteral("f"), F, true);
    }

    // Auto-generated field: its prefix fields.
    if (Find(field, QStringLiteral("a6")).Text() == u"AutoGenerate") {
        // Prefix fields are noted in the "ag" list only; no relation row is written for them.
        const TXMLNode entries = Ensure(details, QStringLiteral("a41"));
        for (const TXMLNode& entry : entries.ChildNodes()) {
            if (entry.NodeType() != ntElement)
                continue;
            const QString prefix = Trim(Find(entry, QStringLiteral("a53")).Text());
            if (prefix.isEmpty())
                continue;
            if (const TXMLNode e = FindElement(prefix))
                AddEntry(e, QStringLiteral("ag"), F, false);
        }
    }
}

// Evaluates the expression for the sake of Varsused, the names it read, and links them to the
// field. If the expression of total reads qty, rate and total, the rows are qty -> total and rate
// -> total; the field itself is left out, as are system variables. An application variable gets a
// row even if no element carries its name.
void TStoreDependencies::Expressions(const TXMLNode& field, const QString& code, const QString& rtype, bool annotate)
{
    const QString text = Find(field, code).Text();
    if (Trim(text).isEmpty())
        return;
    const QString F = field.NodeName();
    ExpParser->Varsused.Clear();
    ExpParser->Evaluate(text);
    const TGeneralFunctions& gf = *Qvpro->dbm->gf;
    QStringList handled;
    for (int i = 0; i < ExpParser->Varsused.Count(); ++i) {
        const QString name = Trim(ExpParser->Varsused.Strings(i));
        if (name.isEmpty())
            break;
        if (handled.contains(name))
            continue;
        handled << name;
        if (gf.IsSysVar(name) || SameText(name, F) || !IsAccepted(name, kExpressionLimit))
            continue;
        Insert(transid, transid, name, F, rtype);
        if (annotate)
            if (const TXMLNode e = FindElement(name))
                AddEntry(e, QStringLiteral("e"), F, true);
    }
}

// Fills DepFldList with the parameter names of an SQL text in three searches: {name}, (:name) and
// what the dataset layer finds. A name may be listed more than once, so the callers skip repeats.
// An unclosed group or a name IsAccepted refuses raises, which ends the walk over the structure;
// names from the dataset layer are not tested.
void TStoreDependencies::CollectParams(const QString& text, TXDS& ds)
{
    DepFldList->Clear();
    QString w = text;
    // Brace parameters. The scan resumes after the value put in place of a group, so a value that
    // holds a brace is never read as a parameter of its own.
    for (qsizetype from = 0;;) {
        const qsizetype open = w.indexOf(QLatin1Char('{'), from);
        if (open < 0)
            break;
        const qsizetype close = w.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        QString name = Trim(w.mid(open + 1, close - open - 1));
        if (name.endsWith(QLatin1Char('*')))
            name.chop(1);
        if (!IsAccepted(name, kParameterLimit))
            throw EDatabaseError(QStringLiteral("Invalid FieldName ") + name);
        DepFldList->Add(name);
        const QString value = ExpParser->GetVarValue(name);
        // If {custid} stands at 20 and its value is one character long, the eight characters from
        // 20 on are replaced and the search goes on at 21.
        w.replace(open, close - open + 1, value);
        from = open + value.size();
    }
    // Colon parameters, the same way.
    for (qsizetype from = 0;;) {
        // Finds only a colon right after a bracket, as in "in (:ids)"; one as in "= :id" is left
        // to the dataset layer. The name is all the text up to the next ")", so a group holds one
        // name.
        const qsizetype open = w.indexOf(QLatin1String("(:"), from);
        if (open < 0)
            break;
        const qsizetype close = w.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0 || close - open > kColonSearch)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        const QString name = w.mid(open + 2, close - open - 2);
        if (!IsAccepted(name, kParameterLimit))
            throw EDatabaseError(QStringLiteral("Invalid FieldName ") + name);
        DepFldList->Add(name);
        const QString value = QLatin1Char('(') + ExpParser->GetVarValue(name) + QLatin1Char(')');
        w.replace(open, close - open + 1, value);
        from = open + value.size();
    }
    // Parameters the dataset layer finds in the unchanged text.
    ds.close();
    ds.SetBuffered(true);
    // Setting the text and reading Params is enough; the dataset is not opened here, so the query
    // does not run.
    ds.CDS->SetCommandText(text);
    const TParams& params = ds.CDS->Params();
    for (int i = 0; i < params.Count(); ++i)
        DepFldList->Add(params[i].Name());
}

// Records the parameters of a fill grid's SQL in its param, pcount and plist attributes; no
// relation row is written. Unlike in FieldSteps, each distinct name counts, element or not:
// {custid} twice and {site} once give pcount 2 and plist "custid,site".
void TStoreDependencies::FillGridStep(const TXMLNode& element)
{
    const TXMLNode sqlNode = Ensure(element, QStringLiteral("a5"));
    DepFldList->Clear();
    const QString TD = Ensure(element, QStringLiteral("a6")).Text();
    const bool firm = Ensure(element, QStringLiteral("a14")).Text() == u"True";
    sqlNode.SetAttributes(QStringLiteral("param"), QStringLiteral("n"));
    sqlNode.SetAttributes(QStringLiteral("pcount"), QStringLiteral("0"));
    sqlNode.SetAttributes(QStringLiteral("plist"), QString());
    const QString sql = SqlText(sqlNode);
    if (Trim(sql).isEmpty())
        return;
    std::unique_ptr<TXDS> ds(Qvpro->dbm->GetXDS(nullptr));
    CollectParams(sql, *ds);
    ds->close();
    if (DepFldList->Count() == 0)
        return;
    sqlNode.SetAttributes(QStringLiteral("param"), QStringLiteral("y"));
    QStringList names;
    for (int i = 0; i < DepFldList->Count(); ++i) {
        const QString name = DepFldList->Strings(i);
        if (names.contains(name))
            continue;
        names << name;
        if (firm)
            if (const TXMLNode e = FindElement(name))
                AddEntry(e, QStringLiteral("fg"), TD, false);
    }
    sqlNode.SetAttributes(QStringLiteral("pcount"), QString::number(names.size()));
    sqlNode.SetAttributes(QStringLiteral("plist"), names.join(QLatin1Char(',')));
}

// Enters the element's a3 text in the "sf" list of each element that the SQL in a24 takes as a
// parameter. CollectParams is not used, so a name that matches no element is passed over instead
// of raising.
void TStoreDependencies::PopGridStep(const TXMLNode& element)
{
    const TXMLNode popup = Find(element, QStringLiteral("a9"));
    const TXMLNode autoFill = Find(popup, QStringLiteral("a24"));
    if (!popup || !autoFill)
        return;
    const QString FN = Find(element, QStringLiteral("a3")).Text();
    const QString sql = SqlText(autoFill);
    if (Trim(sql).isEmpty())
        return;
    std::unique_ptr<TXDS> ds(Qvpro->dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    ds->CDS->SetCommandText(sql);
    QStringList names;
    const TParams& params = ds->CDS->Params();
    for (int i = 0; i < params.Count(); ++i) {
        const QString name = params[i].Name();
        if (names.contains(name))
            continue;
        names << name;
        if (const TXMLNode e = FindElement(name))
            AddEntry(e, QStringLiteral("sf"), FN, false);
    }
}

void TStoreDependencies::GenMapStep(const TXMLNode& element)
{
    const QString TT = Find(element, QStringLiteral("a3")).Text();
    if (TT.isEmpty())
        return;
    const TXMLNode map = Ensure(element, QStringLiteral("a8"));
    QString lastGroup;
    bool groupIsSource = false;
    for (const TXMLNode& line : map.ChildNodes()) {
        if (line.NodeType() != ntElement || line.Attributes(QStringLiteral("type")) != u"field")
            continue;
        const QString G = line.Attributes(QStringLiteral("group"));
        const QString S = line.Text();
        Insert(transid, TT, S, line.NodeName(), QStringLiteral("gm"));
        if (SameText(G, S))
            groupIsSource = true;
        lastGroup = G;
    }
    // The group of the last field line gets a row of its own with an empty dfield, unless some
    // line has its own group as its source. A group party that no line maps adds ord.party for the
    // target inv.
    if (!lastGroup.isEmpty() && !groupIsSource)
        Insert(transid, TT, lastGroup, QString(), QStringLiteral("gm"));
}

// Treats label components as FieldSteps treats field captions, but the dependent is the
// component's node name, not "lbl" plus a field name.
void TStoreDependencies::LabelComponentStep(const TXMLNode& element)
{
    for (const TXMLNode& c : element.ChildNodes()) {
        if (c.NodeType() != ntElement || !LowerCase(c.NodeName()).startsWith(QLatin1String("x__l"))
            || c.Attributes(QStringLiteral("t")) != u"lbl")
            continue;
        CaptionLabels(c.Attributes(QStringLiteral("c")), c.NodeName());
    }
}
