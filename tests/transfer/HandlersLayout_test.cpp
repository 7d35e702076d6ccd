// The layout a new structure gets from its frames, and the foreign-key clause of a source-key
// field per database type.
#include "XmlDoc.h"
#include "uImportStructDef_Layout.h"
#include "uStructDef.h"

#include <gtest/gtest.h>

namespace {

// Pop-ups take a FrameNo too: "fpf" gives frames 1, 2 and 3 with the second marked, which is why
// the page expected after the pop-up is dc3 and not dc2.
TFrmList Frames(const QString& kinds) // one letter per frame: f ordinary, p pop-up
{
    TFrmList out;
    for (int i = 0; i < kinds.size(); ++i) {
        auto f = std::make_unique<TFrm>();
        f->FrameNo = i + 1;
        f->Popup = kinds[i] == QLatin1Char('p');
        out.push_back(std::move(f));
    }
    return out;
}

// The result is the root element's text, so element order, attributes and spacing must all match
// exactly.
QString Layout(const QString& kinds, const QString& layout)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<layout/>"));
    WriteFrameLayout(doc->DocumentElement(), Frames(kinds), layout);
    return doc->DocumentElement().XML();
}

// Builds the expected element. The tops used below step by 259: 89, 348 and 607 for n = 1, 2 and
// 3. "dc2,dc3" becomes two dc elements, and an unpaged frame has no paged element at all.
QString Frame(int n, int top, const QString& pages, bool paged = false)
{
    QString p;
    for (const QString& dc : pages.split(',', Qt::SkipEmptyParts))
        p += "<dc>" + dc + "</dc>";
    return "<Frame" + QString::number(n) + " align=\"top\" pop=\"no\" tlhw=\"" + QString::number(top)
           + ",0,254,1103\" hp=\"33\"><pages>" + p + "</pages>" + (paged ? "<paged>True</paged>" : "") + "</Frame"
           + QString::number(n) + ">";
}

TEST(FrameLayout, TheFourLayouts)
{
    // Under "header tabbed footer" the first and last visible frames stand alone and those between
    // share a paged one: four frames give dc1, then dc2 with dc3, then dc4. Two frames leave no
    // middle, so nothing is paged.
    struct Case {
        const char* kinds;
        const char* layout;
        QString expected;
    } cases[] = {
        {"ffff", "header tabbed footer",
         Frame(1, 89, "dc1") + Frame(2, 348, "dc2,dc3", true) + Frame(4, 607, "dc4")},
        {"fff", "Tabbed", Frame(1, 89, "dc1,dc2,dc3", true)},
        {"fff", "default", Frame(1, 89, "dc1") + Frame(2, 348, "dc2") + Frame(3, 607, "dc3")},
        {"ff", "header tabbed footer", Frame(1, 89, "dc1") + Frame(2, 348, "dc2")},
        {"f", "header tabbed", Frame(1, 89, "dc1", true)},
        {"fff", "header tabbed", Frame(1, 89, "dc1") + Frame(2, 348, "dc2,dc3", true)},
        // A pop-up frame gets no element and no page, and does not advance the numbering.
        {"fpf", "default", Frame(1, 89, "dc1") + Frame(2, 348, "dc3")},
        // Pop-ups in front: the first visible frame opens the layout.
        {"pff", "tabbed", Frame(1, 89, "dc2,dc3", true)},
        {"pff", "header tabbed footer", Frame(1, 89, "dc2") + Frame(2, 348, "dc3")},
        {"fff", "", ""},
        {"fff", "grid", ""},
    };
    // An empty or unknown layout name adds no element, and the bare root is then written as a
    // self-closed tag.
    for (const Case& k : cases)
        EXPECT_EQ(Layout(k.kinds, k.layout), k.expected.isEmpty() ? "<layout/>" : "<layout>" + k.expected + "</layout>")
            << k.kinds << " " << k.layout;
}

TEST(SourceKeyConstraint, GoldenClausesPerDatabase)
{
    // The name joins the second and third arguments, custid and abc. Field and table are bracketed
    // for ms sql and access, the referenced column is not, and the trailing space belongs to the
    // clause.
    EXPECT_EQ(SourceKeyConstraint("ms sql", "custid", "abc", "customer"),
              "FK_custid_abc FOREIGN KEY([custid]) REFERENCES [customer] ( customerid ) ");
    EXPECT_EQ(SourceKeyConstraint("access", "custid", "abc", "customer"),
              "FK_custid_abc FOREIGN KEY([custid]) REFERENCES [customer] ( customerid ) ");
    EXPECT_EQ(SourceKeyConstraint("postgre", "custid", "abc", "customer"),
              "FK_custid_abc FOREIGN KEY(custid) REFERENCES customer ( customerid ) ");
    // The schema stays in the table reference but is left out of the key column: customerid, not
    // sales.customerid.
    EXPECT_EQ(SourceKeyConstraint("postgre", "custid", "abc", "sales.customer"),
              "FK_custid_abc FOREIGN KEY(custid) REFERENCES sales.customer ( customerid ) ");
    EXPECT_EQ(SourceKeyConstraint("mariadb", "custid", "abc", "customer"),
              "FK_custid_abc FOREIGN KEY(custid) REFERENCES customer ( customerid ) ");
}

} // namespace
