// "Go Online" driven from the main window for the application-level conversions: with the
// applications made by Create Application, the window opened by the main window converts the
// source's pages at its first opening, then, ticked, the variables and parameters (the settings
// of the definition application and the source's qvglo), the pages again and the custom data
// types.

#include "OnlineWindowTest.h"
#include "WindowTestSupport.h"

#include "StructureRows.h"
#include "TransferTestSupport.h"

#include "UserInterface.h"
#include "uAppTables.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"
#include "uQvProvider.h"
#include "ClientDataSet.h"
#include "uXDS.h"
#include "XmlDoc.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>

namespace {

const char* const kGlobals = R"(<qvglo name="qvglo" caption="Globals">
  <qvglo cat="tstruct"><a1>qvglo</a1><a2>Globals</a2></qvglo>
  <dc1 cat="dc"><a1>dc1</a1><a2>Globals</a2><a3>1</a3><a5>qvglo</a5><a6>False</a6></dc1>
  <rate cat="field"><a1>rate</a1><a2>Rate</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>Accept</a6><a12>True</a12></rate>
</qvglo>)";

class WindowOnlineAppLevel : public OnlineWindowTest {
protected:
    WindowOnlineAppLevel() : OnlineWindowTest("ona") {}
};

TEST_P(WindowOnlineAppLevel, PagesVariablesAndCustomTypesGoOnline)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)pg;
    (void)server;
    const QString def = Source() + QStringLiteral("qvdef");
    MakeApp("PG", "Postgre", def);
    MakeApp(GetParam().Prefix, GetParam().Type, Source());
    SignInTo(Source());
    QStringList firstPages, pages, vars, types, asked;
    QString status;
    Window->ShowModalForm = [&](QDialog& d) {
        auto* f = dynamic_cast<TfmGoOnLineSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        f->defQvpro->dbm->gf->QvpDbDirPath = HomePath("scripts/");
        QDir().mkpath(HomePath("scripts"));
        TQvProvider& store = *f->Qvpro;
        store.SetStructure("tstructs", "qvglo", "Globals", LoadXMLData(QString::fromUtf8(kGlobals)), false);
        store.ExecSQL("delete from qvpages", QString(), QString(), false);
        store.ExecSQL("insert into qvpages (name, caption, props, blobno, type, levelno, ordno) values "
                      "('PageHome', 'Home', '<a>\r\n</a>', 1, 'h', 0, 1)",
                      QString(), QString(), false);
        store.ExecSQL("delete from qvp_customtypes", QString(), QString(), false);
        store.ExecSQL("insert into qvp_customtypes (typename, datatype, width, deci) values ('money', 'Numeric', 14, 2)",
                      QString(), QString(), false);
        TGeneralFunctions& dgf = *f->defQvpro->dbm->gf;
        dgf.PropsCopies = LoadXMLData(QStringLiteral("<copies><props><appvars><city param=\"t\" dtype=\"Character\" "
                                                     "value=\"Pune\"/></appvars></props></copies>"));
        dgf.GlobalProps = dgf.PropsCopies->DocumentElement().ChildNodes().Nodes(0);
        f->ProgressWaitMs = 0;
        std::unique_ptr<TXDS> q(f->defQvpro->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        const auto column = [&q](const QString& sql) {
            q->CDS->SetCommandText(sql);
            q->open();
            QStringList out;
            for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next())
                out << q->CDS->Fields(0)->AsString();
            q->close();
            return out;
        };
        // The first opening converts the pages, unasked, then every structure.
        f->show();
        EXPECT_TRUE(f->AutoConversion());
        firstPages = column("select name || '|' || props from qvpages order by name");
        // Then the three ticked steps in one run.
        f->chkVariables->setChecked(true);
        f->chkPages->setChecked(true);
        f->chkCustomDatatype->setChecked(true);
        store.ExecSQL("insert into qvpages (name, caption, blobno, ordno) values ('PageRep', 'Reports', 1, 2)", QString(),
                      QString(), false);
        Rec.Clear();
        f->sbsave->click();
        asked = Rec.Texts();
        status = f->StatusText();
        pages = column("select name from qvpages order by name");
        vars = column("select vpname || '=' || coalesce(vpvalue, '') || '|' || isparam || '|' || customdatatype "
                      "from qvp_vp order by qvp_vpid");
        types = column("select typename || '|' || datatype || '|' || width::int || '|' || dwidth::int || '|' || isactive "
                       "from qvp_customdatatype");
    };
    Button("btnCntappsubmit")->click();
    Button("btnOnLineConvert")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_EQ(firstPages, QStringList{"PageHome|<a>\r\n</a>"});
    // A window that converted automatically at its opening asks nothing for the pages later
    // either; no step showed an error.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(" | ").toStdString();
    EXPECT_EQ(status, "Saving Structure Completed");
    EXPECT_EQ(pages, (QStringList{"PageHome", "PageRep"}));
    EXPECT_EQ(vars, (QStringList{"city=Pune|T|Simple Text", "rate=|T|Decimal Number"}));
    EXPECT_EQ(types, QStringList{"money|Numeric|14|2|T"});
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowOnlineAppLevel, ::testing::ValuesIn(kWindowServers));

} // namespace
