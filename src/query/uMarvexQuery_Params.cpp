// Parameter values: their sources and order, the parameter file of a paged run, placeholders in
// braces, and the selection tables of multi-select parameters.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uiViewXML.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace query;


// Registers starting values, asking the GetParamValue callback first and the definition's stored
// default second. It does nothing once parameters are given or accepted, as it would overwrite
// them.
void TMarvexQuery::InitParamValues()
{
    if (ParamsGiven || ParamsAccepted)
        return;
    TGeneralFunctions& g = gf();
    for (const TXMLNode& p : XParams) {
        if (!p)
            continue;
        const QString name = ChildText(p, QStringLiteral("a0"));
        QString type = ChildText(p, QStringLiteral("a4"));
        // The default type also guarantees one character for the type.at(0) below.
        if (type.isEmpty())
            type = QStringLiteral("C");
        // System variables keep the values they have; a parameter of the same name must not
        // replace them.
        if (g.IsSysVar(name))
            continue;
        QString value = GetParamValue ? GetParamValue(name, type) : QString();
        if (value.isEmpty())
            value = GetParamValues(name);
        parser->RegisterVar(name, type.at(0), value);
    }
}

// Finds a parameter's stored default by node name, ignoring case. The result is empty when there
// is no document, no such node or no a56. As a side effect pnode and xNode are left on the root.
QString TMarvexQuery::GetParamValues(const QString& paramname)
{
    if (!xml)
        return QString();
    pnode = xml->DocumentElement();
    xNode = pnode;
    for (TXMLNode c : pnode.ChildNodes()) {
        if (c.NodeType() != ntElement)
            continue;
        if (c.Attributes(QStringLiteral("cat")).toLower() == QLatin1String("params")
            && c.NodeName().toLower() == paramname.toLower())
            return ChildText(c, QStringLiteral("a56"));
    }
    return QString();
}

// Settles the value of each parameter and registers it. The value starts as the variable's current
// one, may be replaced by the a6 expression and then by the a11 statement, and is checked by a10,
// whose text becomes the return value. Nothing is evaluated when the window branches, a parameter
// file or ForFilter end the method early.
QString TMarvexQuery::ProcessParams()
{
    QString result;
    if (displayParamWin && !XParams.empty() && !build) {
        if (EnterParams)
            EnterParams();
        return result;
    }
    // Here the parameters are still open but the window is not to be shown, so the same callback
    // runs with a flag that tells it so. The flag is raised just for that call.
    if (!displayParamWin && !ParamsGiven && !build && !ParamsAccepted && !XParams.empty()) {
        ProcessParamForHiddenWin = true;
        if (EnterParams)
            EnterParams();
        ProcessParamForHiddenWin = false;
        return result;
    }
    // On a paged run the values saved in the file take the place of the whole evaluation. If no
    // file can be used, the ordinary path below goes on.
    if (PaginationParamsGiven && LoadParamsFromFile())
        return result;
    if (ForFilter)
        return result;
    Trace(QStringLiteral("Processing Params"));
    // Registered ahead of the loop, so that the expressions of all parameters can refer to these
    // values.
    if (paramvalues) {
        for (TXMLNode c : paramvalues.ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            parser->RegisterVar(c.Attributes(QStringLiteral("param")),
                                TypeLetter(c.Attributes(QStringLiteral("datatype")).left(1).toLower()),
                                c.Attributes(QStringLiteral("value")));
        }
    }
    std::unique_ptr<TXDS> scratch;
    for (const TXMLNode& p : XParams) {
        XParam = p;
        const QString name = ChildText(p, QStringLiteral("a0"));
        QString value = ParentParser ? ParentParser->GetVarValue(name) : parser->GetVarValue(name);
        // The word "null" is how an absent value may arrive, and it is treated as an empty one.
        if (value == QLatin1String("null"))
            value.clear();
        const QString a6 = ChildText(p, QStringLiteral("a6"));
        if (!a6.trimmed().isEmpty()) {
            parser->Evaluate(a6);
            value = parser->Value;
        }
        const QString a11 = ChildText(p, QStringLiteral("a11"));
        if (!a11.trimmed().isEmpty()) {
            QString sql = a11.trimmed();
            // The dynamicfilter placeholder is not SQL and has no value at this point, so it is
            // cut out before the statement is set.
            if (sql.toLower().contains(QLatin1String("{dynamicfilter")))
                sql = RemoveDynamicFilter(sql);
            // The dataset is created at the first parameter that has a statement, then closed and
            // reused for the others.
            if (!scratch)
                scratch.reset(QvProvider->dbm->GetXDS(nullptr));
            scratch->close();
            scratch->SetBuffered(true);
            scratch->CDS->SetCommandText(sql);
            // every marker is bound to the variable of its name; the text itself is not changed
            for (int i = 0; i < scratch->CDS->Params().Count(); ++i) {
                const QString pn = scratch->CDS->Params().Items(i)->Name();
                // LastVarType describes the variable read last, so the value must be fetched
                // before the type is used.
                const QString pv = parser->GetVarValue(pn);
                scratch->AssignParam(i, pv, parser->LastVarType);
            }
            scratch->open();
            const bool hasRow = scratch->CDS->Active() && !scratch->CDS->IsEmpty();
            // The first field of the first row becomes the value when a13 is "accept". With
            // another a13, or no row, the value is emptied, even one that a6 has just computed.
            if (hasRow && ChildText(p, QStringLiteral("a13")).toLower() == QLatin1String("accept")) {
                scratch->CDS->First();
                const TField* f = scratch->CDS->Fields(0);
                value = f->IsNull() ? QString() : f->AsString();
            } else {
                value.clear();
            }
        }
        const QString a10 = ChildText(p, QStringLiteral("a10"));
        if (!a10.trimmed().isEmpty()) {
            parser->Evaluate(a10);
            const QString r = parser->Value;
            // A result of "t" in either case means the check passed and leaves the returned text
            // empty; other text is handed to the caller.
            if (r.toLower() == QLatin1String("t"))
                result.clear();
            else
                result = r;
        }
        // With a12 set, the value is also written into the document, under a node named after the
        // query master.
        if (ChildText(p, QStringLiteral("a12")).toLower() == QLatin1String("true") && xml) {
            pnode = xml->DocumentElement();
            TXMLNode m = pnode.ChildNodes().FindNode(QueryMasterName);
            // The names come from the definition, so they are tested before a node is created with
            // them; a name that XML does not allow is passed over.
            if (!m && IsValidXMLName(QueryMasterName))
                m = pnode.AddChild(QueryMasterName);
            if (m) {
                TXMLNode target;
                for (TXMLNode c : m.ChildNodes())
                    if (c.NodeType() == ntElement && c.NodeName().toLower() == name.toLower()) {
                        target = c;
                        break;
                    }
                // A child is added only if none matched without regard to case, so running this
                // again updates the same node.
                if (!target && IsValidXMLName(name))
                    target = m.AddChild(name);
                if (target)
                    target.SetText(value);
            }
        }
        QString type = ChildText(p, QStringLiteral("a4"));
        if (type.isEmpty())
            type = QStringLiteral("C");
        Trace(name + QStringLiteral("[") + type.left(1) + QStringLiteral("]=") + value);
        // Registered at the end of each turn, so the expressions and statements of later
        // parameters can use this value. The order of XParams therefore matters.
        parser->RegisterVar(name, type.at(0), value);
    }
    return result;
}

// Restores the parameters of a paged run from Params/application/user/query.xml. False means that
// a name cannot serve as a path part or that the file is missing, and ProcessParams then evaluates
// the parameters itself.
bool TMarvexQuery::LoadParamsFromFile()
{
    TGeneralFunctions& g = gf();
    if (!IsSafePathPart(g.AppName) || !IsSafePathPart(g.username) || !IsSafePathPart(fQueryName))
        return false;
    const QString file = g.StartPath + QStringLiteral("Params/") + g.AppName + QStringLiteral("/") + g.username
                         + QStringLiteral("/") + fQueryName + QStringLiteral(".xml");
    if (!QFileInfo::exists(file))
        return false;
    IXMLDocument d = NewXMLDocument();
    d->LoadFromFile(file);
    for (TXMLNode c : d->DocumentElement().ChildNodes()) {
        if (c.NodeType() != ntElement)
            continue;
        if (c.HasAttribute(QStringLiteral("seltable"))) {
            g.selectTable = c.Attributes(QStringLiteral("seltable"));
        } else if (c.HasAttribute(QStringLiteral("param"))) {
            const QString n = c.Attributes(QStringLiteral("param"));
            const QString v = c.Attributes(QStringLiteral("value"));
            const QChar t = TypeLetter(c.Attributes(QStringLiteral("datatype")).left(1).toLower());
            parser->RegisterVar(n, t, v);
            // The parent gets the values too, because ProcessParams and FillDynamicParams ask the
            // parent's variables before their own.
            if (ParentParser)
                ParentParser->RegisterVar(n, t, v);
        }
    }
    return true;
}

// Removes each dynamicfilter placeholder up to its closing brace, whatever its case: "from t
// {dynamicfilter x} order by a" keeps just "from t" and "order by a". The text shrinks on every
// pass, so the loop ends; a brace left open throws.
QString TMarvexQuery::RemoveDynamicFilter(const QString& SQLText)
{
    QString s = SQLText;
    for (;;) {
        const qsizetype p = s.toLower().indexOf(QLatin1String("{dynamicfilter"));
        if (p < 0)
            break;
        const qsizetype q = s.indexOf(u'}', p);
        if (q < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        s.remove(p, q - p + 1);
    }
    return s;
}

// Collects the selection tables of multi-select parameters for a report opened without its
// parameter window. The table name is the parameter name, the word "selection" and the session
// count, so "city" in session 3 gives "cityselection3". Tables that do not exist are left out.
void TMarvexQuery::GetMultiSelectParamTableForDrillDownIviews()
{
    TGeneralFunctions& g = gf();
    Trace(QStringLiteral("GetMultiSelectParamTableForDrillDownIviews"));
    if (!displayParamWin) {
        for (const TXMLNode& p : XParams) {
            if (ChildText(p, QStringLiteral("a13")).toLower() != QLatin1String("multi select"))
                continue;
            const QString table = ChildText(p, QStringLiteral("a0")) + QStringLiteral("selection")
                                  + QString::number(g.SesCount);
            if (!IsValidXMLName(table) || !QvProvider->TableFound(table))
                continue;
            if (!g.selectTable.isEmpty())
                g.selectTable += u',';
            g.selectTable += table;
        }
    }
    Trace(QStringLiteral("Multi Select Table Names : ") + g.selectTable);
}

// Looks in QueryList before PQueryList, so the former wins when both hold the name. The comparison
// keeps case. The dataset still belongs to its list, and null means not found.
TXDS* TMarvexQuery::FindQuery(const QString& name) const
{
    for (const auto& ds : QueryList)
        if (ds->Name() == name)
            return ds.get();
    for (const auto& ds : PQueryList)
        if (ds->Name() == name)
            return ds.get();
    return nullptr;
}

void TMarvexQuery::AssignParamValues()
{
    Trace(QStringLiteral("Assigning values to IView parameters"));
    for (const TXMLNode& n : XSQLs) {
        TXDS* ds = FindQuery(n.NodeName().trimmed());
        if (!ds || !ds->CDS)
            continue;
        // Placeholders go first because they change the statement; the parameters bound below must
        // be those of the final text.
        FillDynamicParams(ds);
        TParams& ps = ds->CDS->Params();
        for (int i = 0; i < ps.Count(); ++i) {
            const QString pn = ps.Items(i)->Name();
            const QString v = parser->GetVarValue(pn);
            const QString t = parser->LastVarType;
            Trace(pn + QStringLiteral("(") + t + QStringLiteral(")=") + v);
            ds->AssignParam(i, v, t);
        }
    }
}

// The pattern has to match the whole text. Empty text, "12.5", "orders.total t" and "city, region"
// pass; "a = 1" fails on the equals sign, "a b c" has a word too many, and "12, 13" fails because
// a list may hold names but not numbers.
bool TMarvexQuery::IsSafeMacroValue(const QString& value)
{
    // What a placeholder may put into a statement: nothing, a number, a name (qualified by one
    // other, with one alias word) or a comma list of names. Anything else could end the clause
    // and start another.
    static const QString ident = QStringLiteral("[A-Za-z_][A-Za-z0-9_]*");
    static const QString item = ident + QStringLiteral("(?:\\.") + ident + QStringLiteral(")?(?:[ \\t]+") + ident
                                + QStringLiteral(")?");
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(
        QStringLiteral("[ \\t]*(?:[0-9]+(?:\\.[0-9]+)?|") + item + QStringLiteral("(?:[ \\t]*,[ \\t]*") + item
        + QStringLiteral(")*)?[ \\t]*")));
    return allowed.match(value).hasMatch();
}

// Replaces placeholders in braces inside the statement text, where a bound parameter cannot stand,
// such as a column name. Every value has to pass IsSafeMacroValue before it goes in, and one that
// does not stops the whole fill with an error.
void TMarvexQuery::FillDynamicParams(TXDS* ds)
{
    QString text = ds->CDS->CommandText();
    if (!text.contains(u'{'))
        return;
    Trace(QStringLiteral("Filling dynamic params"));
    Trace(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = text.indexOf(u'{', from);
        if (p < 0)
            break;
        const qsizetype q = text.indexOf(u'}', p);
        if (q < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        const QString name = text.mid(p + 1, q - p - 1).trimmed().toLower();
        if (name.isEmpty())
            break;
        QString value;
        QString type;
        if (ParentParser) {
            value = ParentParser->GetVarValue(name);
            type = ParentParser->LastVarType;
            if (value.isEmpty()) {
                value = parser->GetVarValue(name);
                type = parser->LastVarType;
                // A value found only in the report's own variables is copied to the parent, so the
                // next lookup there finds it.
                if (!value.isEmpty())
                    ParentParser->RegisterVar(name, TypeLetter(type), value);
            }
        } else {
            value = parser->GetVarValue(name);
            type = parser->LastVarType;
        }
        if (!IsSafeMacroValue(value))
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        text.replace(p, q - p + 1, value);
        // the inserted value is never scanned for placeholders itself
        from = p + value.size();
        if (!build) {
            // A column may itself be named after a placeholder. It takes the inserted name without
            // its qualifier: for "orders.city" the column becomes "city". ColNames and Cols are
            // changed together, as both are searched by name.
            QString colValue = value;
            const qsizetype dot = colValue.indexOf(u'.');
            if (dot >= 0)
                colValue = colValue.mid(dot + 1);
            const int k = ColNames.indexOf(name);
            if (k >= 0)
                ColNames[k] = colValue;
            for (auto& c : Cols) {
                if (c->columnname != name)
                    continue;
                // A heading written in the definition is kept; one that is empty or merely repeats
                // the placeholder follows the new name.
                if (c->ColumnHeading.isEmpty() || c->ColumnHeading == name)
                    c->ColumnHeading = colValue;
                c->columnname = colValue;
                Trace(QStringLiteral("Param Name1 : ") + name);
                Trace(QStringLiteral("Param Type1 : ") + type);
                Trace(QStringLiteral("Param Value1 : ") + colValue);
                parser->RegisterVar(name, u'c', colValue);
            }
        }
    }
    // Set once, after all replacements, so an error on the way leaves the dataset with its former
    // statement.
    ds->CDS->SetCommandText(text);
}

// Copies the default properties of one kind of node into tnode. The document of defaults is built
// on first use and kept in dxml. An unknown kind adds nothing, while a property with an empty
// default is still added as an empty node.
void TMarvexQuery::AddDefProps(const QString& tname, const TXMLNode& tnode)
{
    if (!dxml) {
        TiViewXML t;
        dxml = t.ConstructXML();
    }
    const TXMLNode kind = dxml->DocumentElement().ChildNodes().FindNode(tname);
    if (!kind)
        return;
    for (TXMLNode c : kind.ChildNodes()) {
        if (c.NodeType() != ntElement)
            continue;
        TXMLNode n = tnode.AddChild(c.NodeName());
        const QString t = ChildText(kind, c.NodeName());
        if (!t.isEmpty())
            n.SetText(c.Text());
    }
}

void TMarvexQuery::SetChangedParamValue()
{
    // The total variables are started afresh before the query runs with the changed values;
    // otherwise they would still hold the sums of the previous run.
    InitTotalVars();
    ExecuteQuery();
}
