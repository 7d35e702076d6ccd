// The iview owner's script records, toolbar buttons and actions, run from the iview store's
// designer slots against the PostgreSQL definition application.
#include "OnlineFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "uDesignerKit.h"
#include "uDesignerScript.h"
#include "uDesignerScriptIview.h"
#include "uIViewTables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The numbers 1 and 12 show that the whole number behind a name is taken, not just its last digit.
// btn1 has an empty caption, so its title must come from the hint; btn12 has a parent, which must
// not reach the statement; lbl1 must be passed over. The l lines include a backslash that has to
// arrive unchanged.
const char* const kIview = R"(<invl name="invl" caption="Invoices">
  <scripts cat="actions">
    <script1 cap="First" apply="onload"><a><b><c><l>x = 1</l><l>y\z</l></c></b></a></script1>
    <script12 cap="Twelve" apply="onsave"/>
  </scripts>
  <comps>
    <btn1 cat="btn" caption="" hint="Print it" action="act1" script="TRUE" position="Footer"/>
    <btn12 cat="btn" caption="Mail" action="act2" parent="f__2"/>
    <lbl1 cat="lbl" caption="not a button"/>
  </comps>
  <actions><act1 type="x"><step>one</step></act1></actions>
</invl>)";

// A test passes Run() a step that fills Statements with SQL, lets RunStatements() execute the list
// on the definition database, then reads the tables back. Statements is a member and is not
// cleared between two runs in one test.
class IviewSteps : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // A skip or fatal failure in the base SetUp() leaves only that function, so it is asked
        // for again here before the definition database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The iview owner's script structure comes with the iview side of the kit; a small one
        // of the same fields stands in for it here.
        TDesignerKit::TStructure s{"ad_sc", "Iview script", {{"zir_iviewscripts", "Iview script", false, {}}}};
        for (const char* f : {"structname", "iname", "event", "stype", "name", "caption", "dupchk", "exp_editor_script"})
            s.Frames[0].Fields.push_back({QLatin1String(f), false, {}});
        s.Frames[0].Fields.push_back({"zir_iviewsid", true, {}});
        // The third member is an expression over the record's other fields. The prefix "script"
        // has six characters, so substr from the seventh gives "1" for script1 and "12" for
        // script12.
        s.Frames[0].Fields.push_back({"ctflg", false, "substr(name, 7, 4)"});
        s.Frames[0].Fields.push_back({"sorderno", true, "10"});
        for (const QString& sql : TDesignerKit::TableStatements(s))
            DefAdmin->Exec(sql);
        DefStore->SetStructure("tstructs", "ad_sc", "Iview script", TDesignerKit::StructureXml(s), false);
    }
    // Runs the steps on the iview from the store's designer slot; answers what the step raised.
    QString Run(const QString& xml, const std::function<void(TIViewScriptSteps&)>& step)
    {
        IXMLDocument doc = LoadXMLData(xml);
        TIViewTables t(SrcStore.get());
        t.enode = doc->DocumentElement();
        t.ForZIR = true;
        t.defQvp = DefStore.get();
        QString raised;
        // Deleting does nothing here, so Statements holds only what the step under test adds.
        t.OnDeleteFromZIRTbl = [](TIViewTables&) {};
        // The callback runs while InsertIntoIViewTables() is working, on an owner that is already
        // set up. Capturing locals by reference is sound because t lives and ends inside Run().
        t.OnInsertIntoDWBIViewTables = [&](TIViewTables& owner) {
            TIViewScriptSteps steps(owner, Statements);
            // An arbitrary id that the script test finds again as zir_iviewsid.
            steps.IviewTblId = 42;
            // The exception is caught inside the callback, so the text comes straight from the
            // step and not from any handling in the converter around it. An empty result means
            // that nothing was raised.
            try {
                step(steps);
            } catch (const std::exception& e) {
                raised = ErrorMessage(e);
            }
        };
        t.InsertIntoIViewTables();
        return raised;
    }
    void RunStatements()
    {
        TDesignerScript s(DefStore.get(), "uIViewTables");
        s.RunDesignerScript("invl", Statements);
        TStringList errs;
        // Failures of single statements are read back from the error records, since a return from
        // RunDesignerScript() does not prove that they succeeded.
        EXPECT_FALSE(s.ReadConversionErrors(s.QryTableName, errs)) << errs.Text().toStdString();
    }
    TStringList Statements;
};

// The duplicate check is the iview name followed by the script name: invl and script1 give
// invlscript1. Script lines are joined with CR LF and none after the last; script12 has no lines
// and gets NULL, not an empty text.
TEST_P(IviewSteps, ScriptsBecomeRecordsWithTheirDuplicateCheck)
{
    ASSERT_EQ(Run(kIview, [](TIViewScriptSteps& s) { s.zir_saveScript(); }), "");
    RunStatements();
    EXPECT_EQ(DefSelect("select name, iname, zir_iviewsid, event, stype, ctflg, caption, dupchk, exp_editor_script "
                        "from zir_iviewscripts order by name"),
              (QList<QStringList>{{"script1", "invl", "42", "onload", "iview", "1", "First", "invlscript1", "x = 1\r\ny\\z"},
                                  {"script12", "invl", "42", "onsave", "iview", "12", "Twelve", "invlscript12", "<null>"}}));
}

TEST_P(IviewSteps, ButtonsTakeTheIviewColumnOrderAndActionsTheirElementName)
{
    ASSERT_EQ(Run(kIview,
                  [](TIViewScriptSteps& s) {
                      s.zir_saveActionData("invl");
                      s.zir_saveCompData("invl");
                  }),
              "");
    // One action and two buttons; the label adds no statement.
    ASSERT_EQ(Statements.Count(), 3) << Statements.Text().toStdString();
    // The order follows the calls above, actions before buttons. The column lists differ because a
    // button names only the columns it fills: btn1 has scripts and footer, btn12 has action and
    // neither of those.
    EXPECT_TRUE(Statements.Strings(0).startsWith("insert into qvaction (actionname,structname,structtype,actnode)"))
        << Statements.Strings(0).toStdString();
    EXPECT_TRUE(Statements.Strings(1).startsWith(
        "insert into qvtoolbar (name,stype,title,key,folder,scripts,task,haschildren,position,footer,ordno,visible)"))
        << Statements.Strings(1).toStdString();
    // No parent columns for an iview's button.
    EXPECT_TRUE(Statements.Strings(2).startsWith(
        "insert into qvtoolbar (name,stype,title,key,folder,action,task,haschildren,position,ordno,visible)"))
        << Statements.Strings(2).toStdString();
    RunStatements();
    // With script="TRUE" the action name goes to scripts and action stays NULL; btn12 without it
    // is the reverse.
    EXPECT_EQ(DefSelect("select key, stype, title, scripts, action, position, footer, ordno from qvtoolbar order by ordno"),
              (QList<QStringList>{{"btn1", "iview", "Print it", "act1", "<null>", "Footer", "true", "1"},
                                  {"btn12", "iview", "Mail", "<null>", "act2", "<null>", "<null>", "12"}}));
    EXPECT_EQ(DefSelect("select actionname, structname, structtype, actnode from qvaction"),
              (QList<QStringList>{{"act1", "invl", "x", "<act1 type=\"x\"><step>one</step></act1>"}}));
}

TEST_P(IviewSteps, FailuresRaise)
{
    // A button whose name holds no number.
    const QString xml = QString::fromUtf8(kIview).replace("<btn12 ", "<btnX ");
    // The order number is what follows "btn" in the name, so btnX leaves X to be converted.
    EXPECT_EQ(Run(xml, [](TIViewScriptSteps& s) { s.zir_saveCompData("invl"); }), "'X' is not a valid integer value");
    // The function now raises on being called, with the name it was given in the message, so the
    // test sees both that the database error reaches the caller and that invl was passed.
    DefAdmin->Exec("create or replace function pr_go_online_qvpdef_toolbar(pname varchar, pstype varchar) returns void "
                   "language plpgsql as $$ begin raise exception 'toolbar refused for %', pname; end; $$");
    const QString err = Run(kIview, [](TIViewScriptSteps& s) { s.zir_MigrateQvToolbar("invl"); });
    EXPECT_TRUE(err.contains("toolbar refused for invl")) << err.toStdString();
}

// The group is written Scripts with a capital and its script has no attributes, and there are no
// comps or actions nodes at all. The three steps must pass over this without raising.
TEST_P(IviewSteps, AnIviewWithoutCompsOrActionsWritesNothing)
{
    ASSERT_EQ(Run("<e name=\"e\" caption=\"E\"><Scripts cat=\"actions\"><script1/></Scripts></e>",
                  [](TIViewScriptSteps& s) {
                      s.zir_saveScript();
                      s.zir_saveActionData("e");
                      s.zir_saveCompData("e");
                  }),
              "");
    EXPECT_EQ(Statements.Count(), 0) << Statements.Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, IviewSteps, ::testing::Values("PG", "MY"));

} // namespace
