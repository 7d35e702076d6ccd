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
#include "PropCatalogue.h"
#include "uPropsXML.h"
#include "uStoreDependencies.h"
#include "uStructInTable.h"

#include <QDir>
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

// Written by the dependency writer from the rest of a structure, and so no text of its own: a
// field's dependents (a58) and the parameter attributes of its SQL.
bool IsDerived(const QString& attribute)
{
    for (const char* a : {"param", "pcount", "firesql", "plist"})
        if (attribute == QLatin1String(a))
            return true;
    return false;
}

// With derivedAside (a structure), what the dependency writer adds is left out, and so is an
// element left with nothing: it writes an empty a7 and a26 into every field, where a file has
// none.
void AppendForm(const TXMLNode& n, bool root, QString& out, bool derivedAside = false)
{
    switch (n.NodeType()) {
    case ntElement: {
        if (derivedAside && n.NodeName() == u"a58")
            break;
        QStringList attributes;
        for (int i = 0; i < n.AttributeCount(); ++i) {
            const QString name = n.AttributeName(i);
            // The store and the import write their stamps on the root.
            if (root && name != u"name" && name != u"caption")
                continue;
            if (derivedAside && IsDerived(name))
                continue;
            attributes << name + u'=' + n.AttributeValue(i);
        }
        attributes.sort();
        QString content;
        const TXMLNodeList children = n.ChildNodes();
        if (derivedAside && !root) {
            // A structure element's properties are read by name, in any order; the rewrite
            // inserts a missing one at a place that depends on what the element had.
            QStringList parts;
            for (int i = 0; i < children.Count(); ++i) {
                QString part;
                AppendForm(children.Nodes(i), false, part, true);
                parts << part;
            }
            parts.sort();
            content = parts.join(QString());
        } else {
            for (int i = 0; i < children.Count(); ++i)
                AppendForm(children.Nodes(i), false, content, derivedAside);
        }
        if (derivedAside && !root && attributes.isEmpty() && content.isEmpty())
            break;
        out += u'<' + n.NodeName();
        for (const QString& a : attributes)
            out += u' ' + a;
        out += u'>' + content + QStringLiteral("</") + n.NodeName() + u'>';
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

namespace {

// ---- What the rewrite of an earlier build left in the shipped structures ----------------------
// That rewrite gave every yes/no property an element lacked "False" ("True" for a DC's AddDcRows
// and DeleteDcRows), where today's gives a field's TabStop and an mdmap's Extended the empty text
// every reader takes as a missing one: its fields lost their tab stops. In a shipped structure
// that differs from the shipped file only there, those properties are unambiguously the
// rewrite's, not a designer's, and get today's text; any other structure is left as it is.

QString EarlierFlagReading(const QString& kind, const QString& code)
{
    if (kind == u"dc" && (code == u"a26" || code == u"a27"))
        return QStringLiteral("True");
    return QStringLiteral("False");
}

// The shipped structure files of the server's folder, by the structure's name (the file's, as
// the import names it).
QList<std::pair<QString, QString>> ShippedFiles(const QString& folder, const QString& extension)
{
    QList<std::pair<QString, QString>> out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name)) {
        QString name = LowerCase(f.completeBaseName());
        if (name.startsWith(QLatin1String("c__")))
            name = name.mid(3);
        out.append({name, f.filePath()});
    }
    return out;
}

struct TFlagRepair {
    QString Element, Code, Text; // the element's property and today's text of it
};

// Where a stored shipped structure stands against its file; for an Earlier one, what to set.
TShipped LookStructure(TQvProvider& qvp, const QString& name, const QString& file, std::vector<TFlagRepair>* repairs)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return TShipped::Absent;
    const IXMLDocument shipped = LoadXMLData(QString::fromUtf8(f.readAll()));
    if (!shipped || !shipped->DocumentElement())
        return TShipped::Absent; // a compressed file is not read here
    std::unique_ptr<TXDS> q(qvp.dbm->GetXDS(nullptr));
    q->SetSqlText(QStringLiteral("select name from tstructs where lower(name) = :n"));
    q->parambyname(QStringLiteral("n"))->SetAsString(name);
    q->open();
    const bool stored = !q->eof();
    q->close();
    if (!stored)
        return TShipped::Absent;
    const IXMLDocument doc = qvp.GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
    if (!doc || !doc->DocumentElement())
        return TShipped::Absent;
    const auto form = [](const TXMLNode& root) {
        const IXMLDocument copy = LoadXMLData(root.XML());
        TStructUpgrade::AlignTStructDocument(copy->DocumentElement());
        QString out;
        AppendForm(copy->DocumentElement(), true, out, true);
        return out;
    };
    const QString storedForm = form(doc->DocumentElement());
    // Today's rewrite of the shipped file, and the earlier build's.
    const IXMLDocument today = LoadXMLData(shipped->DocumentElement().XML());
    TStructUpgrade::AlignTStructDocument(today->DocumentElement());
    QString todayForm;
    AppendForm(today->DocumentElement(), true, todayForm, true);
    if (storedForm == todayForm)
        return TShipped::Current;
    TPropsXML props;
    const IXMLDocument templates = props.ConstructXML();
    const TXMLNodeList kinds = templates->DocumentElement().ChildNodes();
    std::vector<TFlagRepair> found;
    const TXMLNodeList original = shipped->DocumentElement().ChildNodes();
    for (const TXMLNode& e : today->DocumentElement().ChildNodes()) {
        if (e.NodeType() != ntElement)
            continue;
        const QString kind = LowerCase(e.Attributes(QStringLiteral("cat")));
        const TXMLNode t = kinds.FindNode(kind);
        const TXMLNode before = original.FindNode(e.NodeName());
        if (!t || !before)
            continue;
        for (const TXMLNode& p : e.ChildNodes()) {
            if (p.NodeType() != ntElement || before.ChildNodes().FindNode(p.NodeName()))
                continue;
            const TXMLNode pt = t.ChildNodes().FindNode(p.NodeName());
            if (!pt || pt.Attributes(QStringLiteral("desc")) != QLatin1String(kPropBoolChoices))
                continue;
            const QString earlier = EarlierFlagReading(kind, p.NodeName());
            if (p.Text() == earlier)
                continue;
            found.push_back({e.NodeName(), p.NodeName(), p.Text()});
            p.SetText(earlier);
        }
    }
    QString earlierForm;
    AppendForm(today->DocumentElement(), true, earlierForm, true);
    if (found.empty() || storedForm != earlierForm)
        return TShipped::Changed;
    if (repairs)
        *repairs = std::move(found);
    return TShipped::Earlier;
}

// The dependents each field of a structure lists (the kinds of its a58 with their names, sorted),
// one line per field.
QString DependentsForm(const TXMLNode& root)
{
    QStringList lines;
    for (const TXMLNode& e : root.ChildNodes()) {
        if (e.NodeType() != ntElement || e.Attributes(QStringLiteral("cat")) != u"field")
            continue;
        QStringList kinds;
        if (const TXMLNode a58 = e.ChildNodes().FindNode(QStringLiteral("a58")))
            for (const TXMLNode& k : a58.ChildNodes()) {
                if (k.NodeType() != ntElement)
                    continue;
                QStringList names = k.Text().split(u',', Qt::SkipEmptyParts);
                for (QString& n : names)
                    n = n.trimmed();
                names.sort();
                if (!names.isEmpty())
                    kinds << k.NodeName() + u'=' + names.join(u',');
            }
        kinds.sort();
        lines << LowerCase(e.NodeName()) + u':' + kinds.join(u';');
    }
    return lines.join(u'\n');
}

// Whether the dependents the stored shipped structure lists differ from those the dependency
// writer derives from it today (an earlier build left out some): nothing is written.
bool StaleDependents(TQvProvider& qvp, const QString& name)
{
    const IXMLDocument doc = qvp.GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
    if (!doc || !doc->DocumentElement())
        return false;
    const IXMLDocument derived = LoadXMLData(doc->DocumentElement().XML());
    TStoreDependencies deps(&qvp, false);
    deps.WritesRows = false;
    deps.SXML = derived;
    deps.transid = name;
    deps.StoreDependencies();
    deps.ClearValues();
    return DependentsForm(derived->DocumentElement()) != DependentsForm(doc->DocumentElement());
}

// The shipped pages whose page type is null (an earlier build's page type step bound an empty
// text, which MariaDB stores as null); a new application stores ''. None while qvpages lacks the
// column: the step that adds it failed, and it is counted there.
QStringList UntypedShippedPages(TQvProvider& qvp, const QString& folder)
{
    QStringList out;
    const QList<std::pair<QString, QString>> files = ShippedFiles(folder, QStringLiteral("pge"));
    if (files.isEmpty() || !qvp.FieldFound(QStringLiteral("pagetype"), QStringLiteral("qvpages")))
        return out;
    for (const auto& [name, file] : files) {
        std::unique_ptr<TXDS> q(qvp.dbm->GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("select name from qvpages where lower(name) = :n and pagetype is null"));
        q->parambyname(QStringLiteral("n"))->SetAsString(name);
        q->open();
        if (!q->eof())
            out << name;
        q->close();
    }
    return out;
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
    for (const auto& [name, file] : ShippedFiles(folder, QStringLiteral("trn"))) {
        const TShipped state = LookStructure(qvp, name, file, nullptr);
        if (state == TShipped::Earlier)
            out << QStringLiteral("shipped tstruct ") + name + QStringLiteral(" without its tab stops");
        else if (state == TShipped::Current && StaleDependents(qvp, name))
            out << QStringLiteral("shipped tstruct ") + name + QStringLiteral(" with dependents of an earlier build");
    }
    for (const QString& page : UntypedShippedPages(qvp, folder))
        out << QStringLiteral("shipped page ") + page + QStringLiteral(" without its page type");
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
    for (const auto& [name, file] : ShippedFiles(folder, QStringLiteral("trn"))) {
        FCurrentStep = QStringLiteral("shipped ") + name;
        try {
            std::vector<TFlagRepair> repairs;
            const TShipped state = LookStructure(*qvp, name, file, &repairs);
            // The dependents alone are rebuilt as the repair rebuilds them.
            if (state == TShipped::Current && StaleDependents(*qvp, name))
                Trace(QStringLiteral("Writing the dependents of the shipped tstruct ") + name + QStringLiteral(" anew"));
            else if (state != TShipped::Earlier)
                continue;
            else
                Trace(QStringLiteral("Giving the shipped tstruct ") + name + QStringLiteral(" the yes/no properties of this version"));
            const IXMLDocument doc = qvp->GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
            const TXMLNode root = doc->DocumentElement();
            for (const TFlagRepair& r : repairs)
                if (const TXMLNode e = root.ChildNodes().FindNode(r.Element))
                    if (const TXMLNode p = e.ChildNodes().FindNode(r.Code))
                        p.SetText(r.Text);
            // Stored, its dependents written, and its rows of the structure tables written again,
            // as the import stores a file.
            TStoreDependencies deps(qvp, false);
            deps.SXML = doc;
            deps.transid = name;
            if (!StoreDependenciesOf(deps, name))
                continue;
            qvp->SetStructure(QStringLiteral("tstructs"), name, root.Attributes(QStringLiteral("caption")), doc, false);
            TstructInTable writer(qvp);
            writer.Structwise(name);
            if (!writer.ErrMsg.isEmpty())
                LogFailedStatement(QStringLiteral("re-save of structure ") + name, writer.ErrMsg);
        } catch (const EQvError& e) {
            FCurrentStep.clear();
            if (IsFatal(e))
                throw;
            LogFailedStatement(QStringLiteral("repairing the shipped tstruct ") + name, e.Message());
        }
    }
    // Its statements count as a step's do: a refused one leaves the item and the version.
    FCurrentStep = QStringLiteral("shipped pages");
    try {
        for (const QString& page : UntypedShippedPages(*qvp, folder)) {
            FCurrentStep = QStringLiteral("shipped page ") + page;
            // The empty text as a literal: a bound empty one arrives on MariaDB as null.
            RunBound(QStringLiteral("update qvpages set pagetype = '' where lower(name) = :p1 and pagetype is null"),
                     {{page}}, TReport::Full);
        }
    } catch (const EQvError& e) {
        if (IsFatal(e)) {
            FCurrentStep.clear();
            throw;
        }
        LogFailedStepStatement(QStringLiteral("finding the shipped pages without their page type"), e.Message());
    }
    FCurrentStep.clear();
    End(item, QString());
}
