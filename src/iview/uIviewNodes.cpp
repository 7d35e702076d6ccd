/*
 * Reads and changes the property nodes of an iview definition, and answers whether an iview is
 * stored. The property helpers differ in how they take a missing node: Required and ReqText throw,
 * OptText does not, and Child adds it. StoreDependencies builds on them: it collects the parameter
 * nodes, parses their SQL for parameter names and records in each parameter so named which others
 * use it. No state is kept between calls; nodes passed in are changed in place.
 */
#include "uIviewNodes.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <memory>
#include <vector>

namespace iviewnodes {

TXMLNode Required(const TXMLNode& node, const QString& code)
{
    const TXMLNode e = node.ChildNodes().FindNode(code);
    if (!e)
        throw EQvError(QStringLiteral("The property %1 of \"%2\" is missing").arg(code, node.NodeName()));
    return e;
}

// An empty property passes; only an absent one throws.
QString ReqText(const TXMLNode& node, const QString& code)
{
    return Required(node, code).Text();
}

QString OptText(const TXMLNode& node, const QString& code)
{
    return node.ChildNodes().FindNode(code).Text();
}

// "TRUE" and "True" give T; an empty text, "1" and "yes" give F.
QString FlagOf(const QString& text)
{
    return LowerCase(text) == u"true" ? QStringLiteral("T") : QStringLiteral("F");
}

namespace {

// Each line gets a CRLF, the last one too: "select 1" and "from t" become "select 1\r\nfrom
// t\r\n".
QString JoinLines(const TXMLNode& e)
{
    QString text;
    for (const TXMLNode& line : e.ChildNodes())
        text += line.Text() + QStringLiteral("\r\n");
    return text;
}

} // namespace

// Takes the text as split into lines only when a child named l0 exists, whereas LinesText joins as
// soon as there is any element child.
QString SqlText(const TXMLNode& a2)
{
    if (a2.HasChildNodes() && a2.ChildNodes().FindNode(QStringLiteral("l0")))
        return JoinLines(a2);
    return a2.Text();
}

QString LinesText(const TXMLNode& e)
{
    for (const TXMLNode& c : e.ChildNodes())
        if (c.NodeType() == ntElement)
            return JoinLines(e);
    return e.Text();
}

TXMLNode Child(const TXMLNode& node, const QString& name)
{
    const TXMLNode e = node.ChildNodes().FindNode(name);
    return e ? e : node.AddChild(name);
}

void SetProp(const TXMLNode& node, const QString& code, const QString& value)
{
    Child(node, code).SetText(value);
}

// Appends without looking for an existing child, so a node that already has these properties would
// get them twice. Only names and texts are copied, and an unknown section adds nothing.
void AddDefProps(const TXMLNode& tmpl, const QString& section, const TXMLNode& node)
{
    const TXMLNode s = tmpl.ChildNodes().FindNode(section);
    if (!s)
        return;
    for (const TXMLNode& p : s.ChildNodes()) {
        if (p.NodeType() != ntElement)
            continue;
        const TXMLNode e = node.AddChild(p.NodeName());
        const QString text = p.Text();
        if (!text.isEmpty())
            e.SetText(text);
    }
}

QStringList SqlParamNames(const QString& sql, std::optional<TDbKind> kind)
{
    TParams params;
    params.ParseSQL(sql, true, kind);
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params[i].Name();
    return names;
}

std::vector<TXMLNode> ParamNodes(const TXMLNode& root)
{
    // One walk that reads each child's category as its bytes: a view has hundreds of column
    // nodes and a few parameters.
    std::vector<TXMLNode> params;
    for (const TXMLNode& x : root.ChildNodes())
        if (x.AttributeUtf8("cat") == QByteArrayView("params"))
            params.push_back(x);
    return params;
}

// The loop does not stop at a match, so of two names that differ only in case the last one wins.
// Without a match the returned node is null.
TXMLNode FindParamNode(const std::vector<TXMLNode>& params, const QString& name)
{
    const QString l = LowerCase(name);
    TXMLNode found;
    for (const TXMLNode& p : params)
        if (LowerCase(p.NodeName()) == l)
            found = p;
    return found;
}

// If the SQL in p_to's a11 uses :p_from, the s node under p_from's a15 becomes "p_to" and p_to's
// a11 gets pcount 1. Names that match no parameter node are neither recorded nor counted.
void StoreDependencies(const TXMLNode& root)
{
    // Nothing below adds or removes a child of root or changes a category.
    const std::vector<TXMLNode> params = ParamNodes(root);
    // A pass of its own, because the loop below writes into the a15 of other parameters: clearing
    // there would drop entries already recorded.
    for (const TXMLNode& x : params)
        Child(x, QStringLiteral("a15")).ChildNodes().Clear();
    for (const TXMLNode& x : params) {
        const TXMLNode a11 = Child(x, QStringLiteral("a11"));
        const QString sql = LinesText(a11);
        if (Trim(sql).isEmpty())
            continue;
        const QStringList names = SqlParamNames(sql);
        if (names.isEmpty())
            continue;
        QString seen;
        int k = 0;
        for (const QString& p : names) {
            const TXMLNode node = FindParamNode(params, p);
            if (!node)
                continue;
            const TXMLNode s = Child(Child(node, QStringLiteral("a15")), QStringLiteral("s"));
            QString deps = Trim(s.Text());
            // The commas around both sides make only whole names match: p1 is not found in "p10,".
            if (!(u',' + seen + u',').contains(u',' + p + u',')) {
                seen += p + u',';
                ++k;
            }
            if (!(u',' + deps + u',').contains(u',' + x.NodeName() + u','))
                deps = deps.isEmpty() ? x.NodeName() : deps + u',' + x.NodeName();
            s.SetText(deps);
        }
        a11.SetAttributes(QStringLiteral("pcount"), QString::number(k));
    }
}

// Both sides of the comparison go through the SQL lower-case function, so the case of the name
// does not matter. A failing query is not caught here and reaches the caller.
bool IviewStored(TQvProvider* qvp, const QString& name)
{
    std::unique_ptr<TXDS> ds(qvp->dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    // A plain name goes into the statement as a literal (as the rebuild's readers send theirs),
    // one round trip instead of a prepare and an execute on MariaDB.
    if (ds->Dbx)
        ds->Dbx->PlainLiterals = true;
    const QString& L = qvp->dbm->gf->SQLLower;
    ds->CDS->SetCommandText(QStringLiteral("select name from iviews where ") + L + QStringLiteral("(name) = ") + L
                            + QStringLiteral("(:name)"));
    ds->CDS->Params().ParamByName(QStringLiteral("name"))->SetAsString(name);
    ds->open();
    const bool found = !ds->CDS->IsEmpty();
    ds->close();
    return found;
}

} // namespace iviewnodes
