// The shipped definitions a mend of ours changed after they were shipped: an application made
// before the mend keeps the earlier text, which no catalogue row or default-structure folder
// brings again (nor the inbox step, which runs once). Each mend is kept as the pieces of text it
// changed, newest first, so that the earlier shipped texts are the current shipped file with the
// mends undone one by one. A stored
// definition that is still exactly one of them (compared as the import stores a file: the root's
// name and caption, every element, attribute and text, blanks between elements and the stamps
// the store writes on the root aside) is replaced by the current shipped file; one that differs
// is the administrator's and stays, with a line in the log.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uStructUpgrade.h"

#include <QFile>

#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// One mend: each piece of the current text and what the text held before.
using TMend = std::initializer_list<std::pair<const char*, const char*>>;

struct TShippedDefinition {
    const char* File;  // in each database folder of QvpDefStructs; none for a built-in one
    const char* Table; // where the store keeps it
    const char* Name;
    std::initializer_list<TMend> Mends; // newest first
    // The current text of a definition the upgrade carries in memory instead of a file.
    QString (*Builtin)() = nullptr;
};

const TShippedDefinition kShippedDefinitions[] = {
    {"invlist.ivw", "iviews", "invlist",
     {// The Customer column shows the customer's code, not the record id the invoice keeps.
      {{"<l0>select h.invno, h.invdate, c.custcode, c.custname, h.invtotal</l0>",
        "<l0>select h.invno, h.invdate, h.custcode, c.custname, h.invtotal</l0>"}},
      // The customer is joined by its record id, which the invoice keeps in custcode.
      {{"<l1>from invhdr h join customer c on c.customerid = h.custcode</l1>",
        "<l1>from invhdr h join customer c on c.custcode = h.custcode</l1>"}}}},
    {nullptr, "iviews", "inbox",
     {// The parameter carries its order, without which the iview tables get no row of it.
      {{"<usergroupno cat=\"params\" ord=\"1\">", "<usergroupno cat=\"params\">"}}},
     &TupdateMgr::InboxViewText},
};

// The earlier texts of one definition, newest first, made from its current text.
QStringList EarlierTexts(const TShippedDefinition& d, QString text)
{
    QStringList out;
    for (const TMend& mend : d.Mends) {
        for (const auto& [now, before] : mend)
            text.replace(QString::fromUtf8(now), QString::fromUtf8(before));
        out << text;
    }
    return out;
}

void AppendForm(const TXMLNode& n, bool root, QString& out)
{
    switch (n.NodeType()) {
    case ntElement: {
        out += u'<' + n.NodeName();
        QStringList attributes;
        for (int i = 0; i < n.AttributeCount(); ++i) {
            const QString name = n.AttributeName(i);
            // The store and the import write their stamps on the root.
            if (root && name != u"name" && name != u"caption")
                continue;
            attributes << name + u'=' + n.AttributeValue(i);
        }
        attributes.sort();
        for (const QString& a : attributes)
            out += u' ' + a;
        out += u'>';
        const TXMLNodeList children = n.ChildNodes();
        for (int i = 0; i < children.Count(); ++i)
            AppendForm(children.Nodes(i), false, out);
        out += QStringLiteral("</") + n.NodeName() + u'>';
        break;
    }
    case ntText:
    case ntCData: {
        const QString text = n.NodeValue();
        if (!text.trimmed().isEmpty())
            out += text;
        break;
    }
    default:
        break;
    }
}

} // namespace

QString TupdateMgr::ShippedForm(const IXMLDocument& doc, bool iview)
{
    if (!doc || !doc->DocumentElement())
        return QString();
    // A copy: the rewrite to the current templates would give an earlier text the properties a
    // later version added, as it gives them to the stored one.
    const IXMLDocument copy = LoadXMLData(doc->DocumentElement().XML());
    if (iview)
        TStructUpgrade::AlignIViewDocument(copy->DocumentElement());
    QString out;
    AppendForm(copy->DocumentElement(), true, out);
    return out;
}

QStringList TupdateMgr::EarlierShippedTexts(const QString& file, const QString& current)
{
    for (const TShippedDefinition& d : kShippedDefinitions)
        if (d.File && file.compare(QLatin1String(d.File), Qt::CaseInsensitive) == 0)
            return EarlierTexts(d, current);
    return {};
}

namespace {

enum class TShipped { Absent, Current, Earlier, Changed };

// Where the stored definition stands against the shipped file (read into shipped).
TShipped Look(TQvProvider& qvp, const QString& folder, const TShippedDefinition& d, IXMLDocument& shipped)
{
    QString current;
    if (d.Builtin) {
        current = d.Builtin();
    } else {
        QFile f(folder + QLatin1String(d.File));
        if (folder.isEmpty() || !f.open(QIODevice::ReadOnly))
            return TShipped::Absent; // nothing shipped for this server
        current = QString::fromUtf8(f.readAll());
    }
    const QString table = QLatin1String(d.Table), name = QLatin1String(d.Name);
    // The table and name are the list's own, never outside input.
    std::unique_ptr<TXDS> q(qvp.dbm->GetXDS(nullptr));
    q->SetSqlText(QStringLiteral("select name from ") + table + QStringLiteral(" where lower(name) = :n"));
    q->parambyname(QStringLiteral("n"))->SetAsString(name);
    q->open();
    const bool stored = !q->eof();
    q->close();
    if (!stored)
        return TShipped::Absent;
    const bool iview = table == u"iviews";
    const QString storedForm =
        TupdateMgr::ShippedForm(qvp.GetStructure(table, name, QString(), QString()), iview);
    shipped = LoadXMLData(current);
    if (storedForm == TupdateMgr::ShippedForm(shipped, iview))
        return TShipped::Current;
    for (const QString& text : EarlierTexts(d, current))
        if (storedForm == TupdateMgr::ShippedForm(LoadXMLData(text), iview))
            return TShipped::Earlier;
    return TShipped::Changed;
}

} // namespace

QStringList TupdateMgr::ShippedDefinitionsToReplace(TQvProvider& qvp)
{
    const QString folder = ShippedFolderOf(qvp);
    QStringList out;
    for (const TShippedDefinition& d : kShippedDefinitions) {
        IXMLDocument shipped;
        if (Look(qvp, folder, d, shipped) == TShipped::Earlier)
            out << QStringLiteral("shipped ") + LowerCase(QLatin1String(d.Table)).chopped(1) + u' '
                       + QLatin1String(d.Name);
    }
    return out;
}

void TupdateMgr::ConformShippedDefinitions()
{
    if (StatementSink)
        return;
    const QString folder = ShippedFolderOf(*qvp);
    const QString item = QStringLiteral("shipped definitions");
    if (Skipped(item))
        return;
    Begin(item);
    TGeneralFunctions& gf = *qvp->dbm->gf;
    for (const TShippedDefinition& d : kShippedDefinitions) {
        const QString table = QLatin1String(d.Table), name = QLatin1String(d.Name);
        const QString kind = LowerCase(table).chopped(1);
        FCurrentStep = QStringLiteral("shipped ") + name;
        try {
            IXMLDocument shipped;
            const TShipped state = Look(*qvp, folder, d, shipped);
            if (state == TShipped::Changed)
                gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("Upgrade: the shipped ") + kind + u' ' + name
                                + QStringLiteral(" was changed in this application, so the shipped definition of "
                                                 "this version does not replace it"));
            if (state != TShipped::Earlier)
                continue;
            Trace(QStringLiteral("Replacing the shipped ") + kind + u' ' + name + QStringLiteral(" of an earlier build"));
            const TXMLNode root = shipped->DocumentElement();
            // A built-in document gets the properties of the current version, as its step gives them.
            if (d.Builtin && table == u"iviews")
                TStructUpgrade::AlignIViewDocument(root);
            qvp->SetStructure(table, name, root.Attributes(QStringLiteral("caption")), shipped, false);
            if (table == u"iviews") {
                TIViewTables writer(qvp);
                writer.enode = root;
                writer.InsertIntoIViewTables();
                if (!writer.ErrorMsg.isEmpty())
                    LogFailedStatement(QStringLiteral("save of iview ") + name, writer.ErrorMsg);
            }
        } catch (const EQvError& e) {
            FCurrentStep.clear();
            if (IsFatal(e))
                throw;
            LogFailedStatement(QStringLiteral("replacing the shipped ") + kind + u' ' + name, e.Message());
        }
    }
    FCurrentStep.clear();
    End(item, QString());
}
