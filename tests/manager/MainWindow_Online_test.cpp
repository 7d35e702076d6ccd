// "Go Online" driven from the main window: a PostgreSQL definition application and a source
// application (PostgreSQL or MariaDB), both made by Create Application, the sign-in to the
// source, the going-online panel proposing name + "qvdef", the second session, and the window
// converting the source's structures into designer records at its first opening.

#include "OnlineWindowTest.h"
#include "WindowTestSupport.h"

#include "IviewDocs.h"

#include "StructureRows.h"
#include "TransferTestSupport.h"

#include "uAppTables.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"
#include "uQvProvider.h"
#include "ClientDataSet.h"
#include "uXDS.h"
#include "XmlDoc.h"

#include <QDir>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// A structure with a gen map into recpt, a fill grid and a script.
const char* const kOrder = R"(<ordr name="ordr" caption="Order">
  <ordr cat="tstruct"><a1>ordr</a1><a2>Order</a2></ordr>
  <dc1 cat="dc"><a1>dc1</a1><a2>Order</a2><a3>1</a3><a5>ordrhdr</a5><a6>False</a6></dc1>
  <cust cat="field"><a1>cust</a1><a2>Customer</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></cust>
  <dc2 cat="dc"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>ordrdtl</a5><a6>True</a6></dc2>
  <qty cat="field"><a1>qty</a1><a2>Quantity</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></qty>
  <gmap1 cat="genmap"><a1>gmap1</a1><a2>Receipt</a2><a3>recpt</a3><a4>dc1</a4><a6>True</a6>
    <a8><RCUST type="field">cust</RCUST></a8></gmap1>
  <fillgrid1 cat="fillgrid"><a4>Pick</a4><a5><l>select qty from stock</l></a5><a6>dc2</a6><a7><qty>qty</qty></a7></fillgrid1>
  <scripts cat="actions"><script1 cap="Check" apply="onsave"><a><b><c><l>x = 1</l></c></b></a></script1></scripts>
</ordr>)";

// The class only hands "onl" to OnlineWindowTest. GetParam() supplies the server of the source
// application alone; each test makes its definition applications on "PG", whatever the parameter
// is.
class WindowOnline : public OnlineWindowTest {
protected:
    WindowOnline() : OnlineWindowTest("onl") {}
};

// What concerns the open window is checked inside the ShowModalForm hook, because both sessions
// are gone once the convert click returns. The status texts are copied out so that they can be
// compared afterwards.
TEST_P(WindowOnline, StructuresGoOnlineIntoTheProposedDefinitionApplication)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)pg;
    (void)server;
    // The panel proposes exactly this name, so the application must be made under it; with another
    // name the edit, the combo and the convert button checked below would not match.
    const QString def = Source() + QStringLiteral("qvdef");
    MakeApp("PG", "Postgre", def);
    MakeApp(GetParam().Prefix, GetParam().Type, Source());
    SignInTo(Source());
    bool shown = false;
    QStringList statuses;
    // The hook runs inside the click on btnOnLineConvert. An ASSERT in it leaves only the lambda,
    // not the test, so the checks after the click still run and must cope with lists that stayed
    // empty.
    Window->ShowModalForm = [&](QDialog& d) {
        shown = true;
        auto* f = dynamic_cast<TfmGoOnLineSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Save Structures");
        ASSERT_EQ(f->Qvpro, Window->Store());
        ASSERT_NE(f->defQvpro, nullptr);
        EXPECT_EQ(f->defQvpro->dbm->gf->connectionname, def);
        EXPECT_GE(f->defQvpro->dbm->Connection->ConnectNo, 0);
        // The folder of the scripts, an application variable of the definition application.
        f->defQvpro->dbm->gf->QvpDbDirPath = HomePath("scripts/");
        QDir().mkpath(HomePath("scripts"));
        TQvProvider& store = *f->Qvpro;
        // Name and caption come from each document's root, so the fixture "obrn" is stored as
        // o'brn. Its apostrophe puts the quoting of names to the test along the whole path into
        // the definition tables.
        for (const char* x : {"recpt", "obrn"}) {
            IXMLDocument doc = StructureFixture(QLatin1String(x));
            store.SetStructure("tstructs", doc->DocumentElement().Attributes("name"),
                               doc->DocumentElement().Attributes("caption"), doc, false);
        }
        store.SetStructure("tstructs", "ordr", "Order", LoadXMLData(QString::fromUtf8(kOrder)), false);
        f->ProgressWaitMs = 0;
        // Showing the window starts the conversion at once, so the scripts folder, the stored
        // structures and the progress wait must all be set before this line.
        f->show();
        // Return in the search field saves nothing: no button is the form's default.
        for (QPushButton* b : f->findChildren<QPushButton*>())
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
        EXPECT_TRUE(f->AutoConversion());
        // Column 2 holds the structure's name and column 6 its status, giving entries such as
        // "ordr=Saved". The window lists them by name, not in the order recpt, o'brn, ordr in
        // which they were stored.
        for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i)
            statuses << f->listStructures->topLevelItem(i)->text(2) + "=" + f->listStructures->topLevelItem(i)->text(6);
        // The dataset belongs to q and is destroyed when the hook returns, while the definition
        // session it was taken from is still open.
        std::unique_ptr<TXDS> q(f->defQvpro->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        // Returns the first field of each row as text, or an empty list when there are no rows.
        // Closing at the end lets the same dataset take the next query.
        const auto column = [&q](const QString& sql) {
            q->CDS->SetCommandText(sql);
            q->open();
            QStringList out;
            for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next())
                out << q->CDS->Fields(0)->AsString();
            q->close();
            return out;
        };
        // o'brn comes first whether the collation weighs the apostrophe or skips it, since b sorts
        // before r in either case.
        EXPECT_EQ(column("select ntransid from qvpdef_tstruct order by 1"), (QStringList{"o'brn", "ordr", "recpt"}));
        // In kOrder the map's a1 is gmap1 and its a3 is recpt, hence "ordr:gmap1>recpt". Comparing
        // the whole list also proves that the two fixtures added no map of their own.
        EXPECT_EQ(column("select stransid || ':' || name || '>' || targettrasid from qvpdef_genmap"),
                  QStringList{"ordr:gmap1>recpt"});
        // The tag inside a8 becomes the target field and its text the source field: RCUST holding
        // cust gives "RCUST=cust".
        EXPECT_EQ(column("select targetfield || '=' || fsource from qvpdef_genmapdtl"), QStringList{"RCUST=cust"});
        EXPECT_EQ(column("select stransid || ':' || caption || ':' || sql_editor_sql from qvpdef_fillgrid"),
                  QStringList{"ordr:Pick:select qty from stock"});
        // The script is named after its tag, script1, not after its cap "Check", and the text of
        // its inner l element becomes the stored script.
        EXPECT_EQ(column("select stransid || ':' || name || ':' || exp_editor_script from qvpdef_script"),
                  QStringList{"ordr:script1:x = 1"});
        // A field's details are its type with its width and decimals, no sum of them.
        EXPECT_EQ(column("select name || '=' || fdetails from coretstructhdr where stransid = 'recpt' order by 1"),
                  (QStringList{"RAMT=Numeric(12,2)", "RCUST=Character(40,0)"}));
    };
    // The log may already hold entries from earlier work, so its length is noted first and only
    // the text beyond it is examined after the conversion.
    const qsizetype logBefore = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).size();
    // Empty before the click, so the name found in the edit later can only have come from opening
    // the panel.
    EXPECT_EQ(Edit("edConvertApp")->text(), "");
    Button("btnCntappsubmit")->click();
    // The panel proposes the definition application and shows its details.
    EXPECT_TRUE(Shown("pnlOnLineConversion"));
    EXPECT_EQ(Edit("edConvertApp")->text(), def);
    EXPECT_EQ(Combo("cbConvertApp")->currentText(), def);
    EXPECT_FALSE(Edit("edConvertSchema")->text().isEmpty());
    EXPECT_TRUE(Button("btnOnLineConvert")->isEnabled());
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    Button("btnOnLineConvert")->click();
    // The hook captures locals by reference and must not outlive them in the window.
    Window->ShowModalForm = nullptr;
    EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
    EXPECT_EQ(statuses, (QStringList{"o'brn=Saved", "ordr=Saved", "recpt=Saved"}));
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    // No designer value was taken for a number it is not.
    const QString written = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).mid(logBefore);
    EXPECT_FALSE(written.contains(QStringLiteral("\\uParse\\Val"))) << written.toStdString();
    // Closing the conversion ends both sessions and brings back the login panel, so another
    // conversion has to begin with a new sign-in.
    EXPECT_EQ(Window->Store(), nullptr);
    EXPECT_EQ(Window->DefSession(), nullptr);
    EXPECT_TRUE(Shown("pnlApplogin"));
}

TEST_P(WindowOnline, IviewsAndSelectFieldsGoOnlineWithTheirMenuPlaces)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)pg;
    (void)server;
    const QString def = Source() + QStringLiteral("qvdef");
    MakeApp("PG", "Postgre", def);
    MakeApp(GetParam().Prefix, GetParam().Type, Source());
    SignInTo(Source());
    QStringList statuses;
    QString menu, selects, columns;
    Window->ShowModalForm = [&](QDialog& d) {
        auto* f = dynamic_cast<TfmGoOnLineSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        f->defQvpro->dbm->gf->QvpDbDirPath = HomePath("scripts/");
        QDir().mkpath(HomePath("scripts"));
        TQvProvider& store = *f->Qvpro;
        IXMLDocument iv = FullIview("emps");
        store.SetStructure("iviews", "emps", "Employees", iv, false);
        // The field size has a6 "select" and the values S and M in a25, which are expected as the
        // list "S,M". Its type, width and decimals, Character, 10 and 0, give "Character(10,0)".
        const IXMLDocument picks = LoadXMLData(QStringLiteral(
            "<picks name=\"picks\" caption=\"Picks\"><picks cat=\"tstruct\"><a1>picks</a1><a2>Picks</a2><a6>False</a6></picks>"
            "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>picks</a5><a6>False</a6></dc1>"
            "<size cat=\"field\"><a1>size</a1><a2>Size</a2><a3>Character</a3><a4>10</a4><a5>0</a5><a6>select</a6>"
            "<a12>True</a12><a7><a25><v>S</v><v>M</v></a25></a7></size></picks>"));
        store.SetStructure("tstructs", "picks", "Picks", picks, false);
        // Existing pages are removed so that the menu consists of the two rows inserted next: the
        // head Reports at level 0, then the page of emps at level 1, placed below it by ordno.
        store.ExecSQL("delete from qvpages", QString(), QString(), false);
        store.ExecSQL("insert into qvpages (name, caption, blobno, type, levelno, pagetype, ordno) values "
                      "('reports', 'Reports', 1, 'h', 0, null, 1), ('PageIvemps', 'Employees', 1, 'i', 1, 'iemps', 2)",
                      QString(), QString(), false);
        f->ProgressWaitMs = 0;
        f->show();
        for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i)
            statuses << f->listStructures->topLevelItem(i)->text(2) + "=" + f->listStructures->topLevelItem(i)->text(6);
        std::unique_ptr<TXDS> q(f->defQvpro->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        // Reads only the first row and gives an empty string when there is none, so a record that
        // was not written shows up as a failed comparison after the click.
        const auto scalar = [&q](const QString& sql) {
            q->CDS->SetCommandText(sql);
            q->open();
            const QString v = q->CDS->IsEmpty() ? QString() : q->CDS->Fields(0)->AsString();
            q->close();
            return v;
        };
        menu = scalar("select menuposition || '|' || menulist from zir_iviews where name = 'emps'");
        columns = scalar("select string_agg(f_name, ',' order by ordno) from zir_iviewcols where iname = 'emps'");
        selects = scalar("select name || '|' || def_list || '|' || fdetails from qvpdef_selectfield where stransid = 'picks'");
    };
    Button("btnCntappsubmit")->click();
    Button("btnOnLineConvert")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_TRUE(statuses.contains("emps=Saved")) << statuses.join(",").toStdString();
    EXPECT_TRUE(statuses.contains("picks=Saved")) << statuses.join(",").toStdString();
    // The C++ literal's four backslashes are two in the stored value. The place is named by the
    // head page's caption, Reports, not by its name, reports.
    EXPECT_EQ(menu, "Add Under|\\\\Reports");
    EXPECT_EQ(columns, "empno,ename");
    EXPECT_EQ(selects, "size|S,M|Character(10,0)");
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
}

TEST_P(WindowOnline, ASecondDefinitionApplicationOfTheServerGoesOnlineAsCleanlyAsTheFirst)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)pg;
    (void)server;
    // Two definition applications in one database: the designer's objects of the first (its
    // tables, functions and the toolbar trigger) are in the catalogue when the second is filled.
    const QString first = Source() + QStringLiteral("qvdef");
    const QString second = Source() + QStringLiteral("2def");
    MakeApp("PG", "Postgre", first);
    MakeApp("PG", "Postgre", second);
    MakeApp(GetParam().Prefix, GetParam().Type, Source());
    // The source is signed in to anew on each pass, because the previous conversion closed its
    // session.
    for (const QString& def : {first, second}) {
        SCOPED_TRACE(def.toStdString());
        SignInTo(Source());
        QStringList statuses, triggers, undated;
        Window->ShowModalForm = [&](QDialog& d) {
            auto* f = dynamic_cast<TfmGoOnLineSaveTstruct*>(&d);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(f->defQvpro->dbm->gf->connectionname, def);
            f->defQvpro->dbm->gf->QvpDbDirPath = HomePath("scripts/");
            QDir().mkpath(HomePath("scripts"));
            // The structure is stored once, in the source application; the second pass finds it
            // there and must convert it again into the other definition application.
            if (def == first)
                f->Qvpro->SetStructure("tstructs", "ordr", "Order", LoadXMLData(QString::fromUtf8(kOrder)), false);
            f->ProgressWaitMs = 0;
            f->show();
            for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i)
                statuses << f->listStructures->topLevelItem(i)->text(2) + "="
                                + f->listStructures->topLevelItem(i)->text(6);
            std::unique_ptr<TXDS> q(f->defQvpro->dbm->GetXDS(nullptr));
            q->SetBuffered(true);
            q->CDS->SetCommandText("select structname from QvOnLineStatus where updatedon is null or convertedon is "
                                   "null order by 1");
            q->open();
            for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next())
                undated << q->CDS->Fields(0)->AsString();
            q->close();
            // pg_trigger covers the whole database, so the query is narrowed to the current
            // schema. Without that, the second pass would also list the first application's
            // trigger.
            q->CDS->SetCommandText("select n.nspname || '.' || c.relname from pg_trigger t join pg_class c on c.oid = "
                                   "t.tgrelid join pg_namespace n on n.oid = c.relnamespace where t.tgname = "
                                   "'insert_toolbar' and n.nspname = current_schema()");
            q->open();
            for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next())
                triggers << q->CDS->Fields(0)->AsString();
            q->close();
        };
        Button("btnCntappsubmit")->click();
        Edit("edConvertApp")->setText(def);
        // setText() does not emit editingFinished, so the signal is sent by hand to make the combo
        // follow the typed name. The next line stops the test if it did not, before anything is
        // converted into the wrong application.
        emit Edit("edConvertApp")->editingFinished();
        ASSERT_EQ(Combo("cbConvertApp")->currentText(), def);
        Rec.Clear();
        Button("btnOnLineConvert")->click();
        Window->ShowModalForm = nullptr;
        // An empty list would let the loop below pass without checking anything, so it ends the
        // test here.
        ASSERT_FALSE(statuses.isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_TRUE(statuses.contains("ordr=Saved")) << statuses.join(",").toStdString();
        for (const QString& st : statuses)
            EXPECT_TRUE(st.endsWith("=Saved")) << st.toStdString();
        EXPECT_EQ(triggers, QStringList{def + ".qvpdef_tstruct"});
        // Each status row keeps both its times, whatever the locale writes dates as.
        EXPECT_TRUE(undated.isEmpty()) << undated.join(",").toStdString();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    }
}

TEST_P(WindowOnline, OnlyPostgreSqlApplicationsAreOfferedAndAFailedConnectIsShown)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)server;
    // A MariaDB application named as the proposal is not offered.
    const QString other = Source() + QStringLiteral("def");
    MakeApp("PG", "Postgre", other);
    MakeApp(GetParam().Prefix, GetParam().Type, Source());
    if (!Pg())
        MakeApp("MY", "MariaDB", Source() + QStringLiteral("qvdef"));
    SignInTo(Source());
    Button("btnCntappsubmit")->click();
    // An application that exists under the proposed name but on MariaDB gives the same message as
    // one that does not exist at all.
    EXPECT_EQ(Texts(), QStringList{"Application name " + Source() + "qvdef not found in qvapp.xml"});
    QStringList offered;
    for (int i = 0; i < Combo("cbConvertApp")->count(); ++i)
        offered << Combo("cbConvertApp")->itemText(i);
    EXPECT_TRUE(offered.contains(other)) << offered.join(",").toStdString();
    EXPECT_FALSE(offered.contains(Source() + "qvdef")) << offered.join(",").toStdString();
    EXPECT_FALSE(Button("btnOnLineConvert")->isEnabled());
    // The name typed in any case finds the application once the edit is left.
    Edit("edConvertApp")->setText(other.toUpper());
    emit Edit("edConvertApp")->editingFinished();
    EXPECT_EQ(Combo("cbConvertApp")->currentText(), other);
    EXPECT_TRUE(Button("btnOnLineConvert")->isEnabled());
    // Its login gone, the connection fails and says why; the window does not open.
    DropApplicationUser(pg, "PG", other);
    bool shown = false;
    Window->ShowModalForm = [&](QDialog&) { shown = true; };
    // Drops the "not found" message from opening the panel, which would otherwise make the count
    // below two.
    Rec.Clear();
    Button("btnOnLineConvert")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_FALSE(shown);
    // This must stop the test on a wrong count, since front() on an empty list is undefined. The
    // wording of the message is left open; it only has to say something.
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    EXPECT_FALSE(Texts().front().isEmpty());
    // A failed connect leaves no definition session behind, and the panel stays open so that
    // another application can be chosen.
    EXPECT_EQ(Window->DefSession(), nullptr);
    EXPECT_TRUE(Shown("pnlOnLineConversion"));
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowOnline, ::testing::ValuesIn(kWindowServers));

} // namespace
