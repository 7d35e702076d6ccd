// The definition rewrite on the PostgreSQL and MariaDB of scripts/test-servers: a definition whose
// rewrite raises is told three ways (log line, trace line, message) and left as it was, whatever
// it raised, and the pass goes on with the next definition and the iviews.

#include "UpgradeStepsFixture.h"

#include "Errors.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uMDMap.h"
#include "uPropsXML.h"
#include "uProvideLink.h"
#include "uStructDef.h"
#include "uStructUpgrade.h"
#include "uViewDef.h"
#include "uiViewXML.h"

#include <QFile>
#include <QMap>

#include <functional>
#include <vector>

#include <stdexcept>

namespace {

class StructUpgradeOnServer : public UpgradeStepsTest {
protected:
    void Store(const QString& table, const QString& name, const QString& cat)
    {
        App->Store->SetStructure(table, name, name.toUpper(),
                                 LoadXMLData("<" + name + " name=\"" + name + "\" caption=\"" + name.toUpper() + "\"><"
                                             + name + " cat=\"" + cat + "\"><a1>" + name + "</a1></" + name + "></"
                                             + name + ">"),
                                 false);
    }
    // The properties of the definition's own element, as stored.
    int Properties(const QString& table, const QString& name)
    {
        const IXMLDocument d = App->Store->GetStructure(table, name, QString(), QString());
        return d->DocumentElement().ChildNodes().FindNode(name).ChildNodes().Count();
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, StructUpgradeOnServer, ::testing::Values("PG", "MY"));

TEST_P(StructUpgradeOnServer, ADefinitionWhoseRewriteRaisesIsToldAndTheOthersAreStillRewritten)
{
    struct TCase {
        const char* what;
        std::function<void()> raise;
        QString message;
    };
    const TCase cases[] = {
        {"an error of the platform", [] { throw EQvError(QStringLiteral("a definition piece is missing")); },
         QStringLiteral("a definition piece is missing")},
        {"any other exception", [] { throw std::runtime_error("the definition is too large"); },
         QStringLiteral("the definition is too large")},
    };
    TGeneralFunctions& gf = *App->Dbm->gf;
    gf.DoDebug->Qvp_logfname = HomePath(QStringLiteral("upgrade.log"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(gf.DoDebug->Qvp_logfname);
        for (const QString& n : {QStringLiteral("alpha"), QStringLiteral("beta")})
            Store("tstructs", n, "tstruct");
        Store("iviews", "iva", "iview");
        const int before = Properties("tstructs", "alpha");
        QStringList traces;
        const auto previous = gf.DoDebug->Msg;
        gf.DoDebug->Msg = [&traces](const QString& s) { traces << s; };
        TRecorderUI rec;
        TScopedUI scope(rec);
        TStructUpgrade u;
        u.qvp = App->Store.get();
        // The progress step of a definition lies inside its guard: it raises for alpha.
        u.pb = [&] {
            if (!traces.isEmpty() && traces.last() == QLatin1String("Upgrading TStruct ALPHA"))
                c.raise();
        };
        EXPECT_NO_THROW(u.Execute());
        gf.DoDebug->Msg = previous;

        EXPECT_EQ(rec.Texts(), QStringList({"Error in upgrading tstruct ALPHA(alpha)."}));
        EXPECT_EQ(traces.filter("Error in upgrading").join('\n'), "Error in upgrading tstruct ALPHA(alpha).");
        QFile log(gf.DoDebug->Qvp_logfname);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromLatin1(log.readAll())
                        .contains(gf.Qvp_logstr + QStringLiteral("\\uStructUpgrade\\UpgradeTStruct - ") + c.message));
        EXPECT_EQ(Properties("tstructs", "alpha"), before) << "left as it was";
        EXPECT_GT(Properties("tstructs", "beta"), before) << "the next definition is rewritten";
        EXPECT_GT(Properties("iviews", "iva"), 1) << "and so are the iviews";
        EXPECT_TRUE(traces.contains("Structure upgradation is over")) << traces.join('\n').toStdString();
    }
}

namespace {

// The kinds of a template document, by name.
TXMLNode Kind(const IXMLDocument& templ, const char* kind)
{
    return templ->DocumentElement().ChildNodes().FindNode(QLatin1String(kind));
}

// An element of the kind named name, with every property of its template: the template's text,
// or "True" for every yes/no one when allTrue; values hold the texts the definition needs
// (names, frames, tables). The property skip is left out.
void AddFullElement(const TXMLNode& root, const QString& name, const TXMLNode& templ, const QString& cat,
                    const QMap<QString, QString>& values, bool allTrue, const QString& skip)
{
    TXMLNode e = root.AddChild(name);
    e.SetAttributes(QStringLiteral("cat"), cat);
    for (const TXMLNode& t : templ.ChildNodes()) {
        if (t.NodeType() != ntElement || t.NodeName() == skip || e.ChildNodes().FindNode(t.NodeName()))
            continue;
        QString text = t.Text();
        if (allTrue && t.Attributes(QStringLiteral("desc")) == QLatin1String(kPropBoolChoices))
            text = QStringLiteral("True");
        if (values.contains(t.NodeName()))
            text = values[t.NodeName()];
        e.AddChild(t.NodeName()).SetText(text);
    }
}

QString B(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

// One element of the definitions of a table case: its kind, name and needed texts.
struct TElement {
    const char* kind;
    const char* name;
    QMap<QString, QString> values;
};

// For every yes/no property of every element kind, among template texts and among yes ones: the
// definition rootXml with the elements, the element of that kind lacking the property, gives
// the same model before and after align (which must add the property). Answers the cases run.
int ExpectEveryMissingFlagReadsTheSame(const IXMLDocument& templ, const QString& rootXml,
                                       const std::vector<TElement>& elements,
                                       const std::function<QStringList(const IXMLDocument&)>& model,
                                       const std::function<void(const TXMLNode&)>& align)
{
    int cases = 0;
    for (const TElement& under : elements) {
        for (const TXMLNode& t : Kind(templ, under.kind).ChildNodes()) {
            if (t.NodeType() != ntElement || t.Attributes(QStringLiteral("desc")) != QLatin1String(kPropBoolChoices))
                continue;
            for (const bool allTrue : {false, true}) {
                SCOPED_TRACE(std::string(under.kind) + ' ' + t.NodeName().toStdString()
                             + (allTrue ? " among yes ones" : " among template texts"));
                ++cases;
                IXMLDocument doc = LoadXMLData(rootXml);
                for (const TElement& e : elements)
                    AddFullElement(doc->DocumentElement(), QLatin1String(e.name), Kind(templ, e.kind),
                                   QLatin1String(e.kind), e.values, allTrue,
                                   &e == &under ? t.NodeName() : QString());
                const QStringList before = model(doc);
                const IXMLDocument rewritten = LoadXMLData(doc->DocumentElement().XML());
                align(rewritten->DocumentElement());
                EXPECT_TRUE(rewritten->DocumentElement()
                                .ChildNodes()
                                .FindNode(QLatin1String(under.name))
                                .ChildNodes()
                                .FindNode(t.NodeName()))
                    << "the rewrite adds it";
                EXPECT_EQ(model(rewritten), before);
            }
        }
    }
    return cases;
}

} // namespace

// Every yes/no property of every element kind of a structure: a definition that lacks it gives
// the same values of the loaded model (form, frame, field, fill grid, the generated and the
// master-detail maps) before the upgrade's rewrite and after it.
TEST_P(StructUpgradeOnServer, EveryMissingYesNoPropertyOfAStructureReadsTheSameAfterTheRewrite)
{
    TPropsXML props;
    const IXMLDocument templ = props.ConstructXML();
    const std::vector<TElement> elements = {
        {"tstruct", "tupg", {{"a1", "tupg"}, {"a2", "Upgrade form"}, {"a16", "t"}}},
        {"dc", "dc1", {{"a1", "dc1"}, {"a2", "Head"}, {"a3", "1"}, {"a5", "tupg"}}},
        {"field", "code", {{"a1", "code"}, {"a2", "Code"}, {"a13", ""}, {"a14", ""}}},
        {"fillgrid", "fg1", {{"a1", "fg1"}, {"a4", "Pick"}, {"a6", "dc1"}, {"a10", "dc1"}}},
        {"genmap", "gm1", {{"a1", "gm1"}, {"a3", "tupg"}, {"a4", "dc1"}}},
        {"mdmap", "md1",
         {{"a1", "md1"}, {"a4", "name"}, {"a5", "code"}, {"a6", "name"}, {"a7", "code"}, {"a8", "qvprops"},
          {"a9", "Replace"}, {"a14", "0"}}},
    };
    // What the model makes of a definition.
    const auto model = [this](const IXMLDocument& doc) {
        QStringList out;
        TStructDef s(App->Store.get(), QStringLiteral("tupg"), QString(), QString(), doc);
        out << "tstruct " + B(s.attach) + B(s.HasWorkFlow) + B(s.sdraft) + B(s.ListView) + B(s.WorkFlow)
                   + B(s.Traceability) + " grids " + s.gridstring;
        for (const auto& f : s.frames)
            out << "dc " + B(f->AsGrid) + B(f->Popup) + B(f->AllowChange) + B(f->ReadOnly) + B(f->AllowEmpty)
                       + B(f->AllowAddRow) + B(f->AllowDeleteRow);
        for (const auto& f : s.flds)
            out << "field " + f->Caption + ' ' + B(f->SaveValue) + B(f->EncryptValue) + B(f->Empty)
                       + B(f->NoDuplicate) + B(f->hidden) + B(f->readonly) + B(f->Tabstop) + B(f->SetCarry)
                       + B(f->ApplyComma) + B(f->OnlyPositive) + B(f->DisplayTotal) + B(f->ClientValidation)
                       + B(f->SourceKey) + " last " + QString::number(s.LastFieldNo) + " keys " + s.PrimaryFields;
        for (const auto& g : s.fgs)
            out << "fillgrid " + B(g->FromIView) + B(g->MultiSelect) + B(g->AutoShow) + B(g->ValidateRow)
                       + B(g->ExecuteOnSave) + B(g->firmbind) + B(g->SelectAllRows);
        TProvideLink links(&s);
        for (const auto& r : links.StoreDataList)
            out << "genmap " + r->MapName + ' ' + B(r->PostOnApprove) + B(r->PostOnReject);
        TMDMap md;
        md.LoadDef(&s);
        for (const auto& d : md.defs)
            out << "mdmap " + d->Table + ' ' + B(d->Append) + B(d->Tree) + B(d->InitOnDel) + B(d->PostOnApprove)
                       + B(d->PostOnReject) + ' ' + d->target.join(u',');
        return out;
    };
    EXPECT_GT(ExpectEveryMissingFlagReadsTheSame(templ, QStringLiteral("<tupg name=\"tupg\" caption=\"Upgrade form\"/>"), elements, model,
                                                 &TStructUpgrade::AlignTStructDocument),
              60)
        << "every yes/no property of the six kinds, twice";
}

// The same for every yes/no property of every element kind of an iview, read by the iview model.
TEST_P(StructUpgradeOnServer, EveryMissingYesNoPropertyOfAnIviewReadsTheSameAfterTheRewrite)
{
    TiViewXML props;
    const IXMLDocument templ = props.ConstructXML();
    const std::vector<TElement> elements = {
        {"iview", "iupg", {{"a0", "iupg"}, {"a2", "Upgrade iview"}}},
        {"sql", "row1", {{"a1", "q1"}, {"a2", "select 1 as c1"}}},
        {"querycol", "c1", {{"a1", "q1"}, {"a2", "c1"}, {"a3", "C1"}}},
        {"column", "c2", {{"a2", "c2"}, {"a3", "C2"}}},
        {"params", "p1", {{"a0", "p1"}, {"a1", "q1"}, {"a4", "Character"}}},
        {"subtotals", "s1", {{"a1", "c1"}, {"a12", "c1"}}},
    };
    const auto model = [this](const IXMLDocument& doc) {
        QStringList out;
        TViewDef v(App->Store.get(), QStringLiteral("iupg"), QStringLiteral("Upgrade iview"), QString(), doc);
        out << "iview " + B(v.PrintPageTotal) + B(v.RowSeparator) + B(v.GrandTotal) + B(v.LineSpace)
                   + B(v.Condensed) + B(v.ShowGraph) + B(v.FitToPage) + B(v.PrintLogo) + B(v.HeadingLineSpace)
                   + B(v.ReportStyle) + B(v.PrintIndexPage) + B(v.AbsoluteCheck) + B(v.DetailsInFooter)
                   + B(v.HideFirstCol) + B(v.HideColumnLines) + B(v.DisplayParamWin);
        for (const auto& c : v.cols)
            out << "column " + c->columnname + ' ' + B(c->RunningTotal) + B(c->ComputePost) + B(c->ZeroOff)
                       + B(c->SetFactor) + B(c->norepeat) + B(c->hidden) + B(c->displaytotal) + B(c->applycomma)
                       + B(c->colseperator);
        for (const auto& p : v.params)
            out << "params " + B(p->MultiSelect) + B(p->Hidden) + B(p->SaveValue) + B(p->DynamicParam);
        for (const auto& s : v.subtotals)
            out << "subtotals " + B(s->LineSpace) + B(s->LineSeperator) + B(s->PageSkip);
        return out;
    };
    EXPECT_GT(ExpectEveryMissingFlagReadsTheSame(templ, QStringLiteral("<iupg name=\"iupg\" caption=\"Upgrade iview\"/>"), elements, model,
                                                 &TStructUpgrade::AlignIViewDocument),
              50)
        << "every yes/no property of the six kinds, twice";
}
