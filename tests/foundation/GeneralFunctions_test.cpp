#include "uGeneralFunctions.h"

#include "ClientDataSet.h"
#include "Format.h"
#include "TestHome.h"

#include <QDate>
#include <QFile>

namespace {

class GeneralFunctionsTest : public TempHomeTest {
protected:
    TGeneralFunctions gf;
};

TEST_F(GeneralFunctionsTest, NewObjectHasItsDefaults)
{
    EXPECT_EQ(gf.datemode, QStringLiteral("8909mode"));
    EXPECT_EQ(gf.defstrtrns, QStringLiteral("qvrol,qvusr,qvroles,qvusers,PageIvqvusers"));
    EXPECT_TRUE(gf.ReConnectDB);
    EXPECT_TRUE(gf.DisplayTotRows);
    EXPECT_EQ(gf.defaultdbtimeout, 30);
    EXPECT_EQ(gf.MaxSiteNo, 999);
    EXPECT_EQ(gf.LocDecimalSeparator, QStringLiteral("."));
    EXPECT_EQ(gf.LocThousandSeparator, QStringLiteral(","));
    EXPECT_EQ(gf.PickListMode, plmAnywhere);
    EXPECT_FALSE(gf.AppVars);
    EXPECT_FALSE(gf.AutoGenData);
    ASSERT_TRUE(gf.LDSKeys);
    ASSERT_EQ(gf.LDSKeys->Count(), 10);
    EXPECT_EQ(gf.LDSKeys->Strings(0), QStringLiteral("ldsfrom_= >= "));
    EXPECT_EQ(gf.LDSKeys->Strings(9), QStringLiteral("ldsin_= in "));
    EXPECT_TRUE(gf.DoDebug);
}

TEST_F(GeneralFunctionsTest, DummyDateFollowsTheDateSeparator)
{
    EXPECT_EQ(gf.DummyDate, QStringLiteral("01/01/1900"));
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DateSeparator = QLatin1Char('.');
    TGeneralFunctions dotted;
    FormatSettings() = saved;
    EXPECT_EQ(dotted.DummyDate, QStringLiteral("01.01.1900"));
}

TEST_F(GeneralFunctionsTest, RecordIdLimits)
{
    const struct {
        int site;
        int len;
        double lastNo;
        int recid;
    } cases[] = {{999, 3, 99999999, 15}, {9, 1, 9999999999.0, 15}, {99999, 5, 999999, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        gf.MaxSiteNo = c.site;
        gf.SetConnectVariables();
        EXPECT_EQ(gf.LenMaxSiteNo, c.len);
        EXPECT_EQ(gf.MaxConnectNo, 9999);
        EXPECT_EQ(gf.MaxLastNo, c.lastNo);
        EXPECT_EQ(gf.MaxRecid, c.recid);
    }
}

TEST_F(GeneralFunctionsTest, SystemAndApplicationVariables)
{
    EXPECT_TRUE(gf.IsSysVar(QStringLiteral("UserName")));
    EXPECT_TRUE(gf.IsSysVar(QStringLiteral("QVP_LANGUAGE")));
    EXPECT_TRUE(gf.IsSysVar(QStringLiteral("qvp_service")));
    EXPECT_FALSE(gf.IsSysVar(QStringLiteral("user")));
    EXPECT_FALSE(gf.IsSysVar(QString()));

    EXPECT_TRUE(gf.IsAppVar(QStringLiteral("anything"))); // before the variables are loaded
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->Add(QStringLiteral("CompanyCode=Q1"));
    EXPECT_TRUE(gf.IsAppVar(QStringLiteral("companycode")));
    EXPECT_FALSE(gf.IsAppVar(QStringLiteral("anything")));
}

TEST_F(GeneralFunctionsTest, ClearAutoGenDataKeepsModifiedRowsUnlessAsked)
{
    gf.AutoGenData = std::make_unique<TAutoGenList>();
    for (const char* kind : {"new", "mod", "new"}) {
        auto r = std::make_unique<TAutoGenRec>();
        r->RType = QString::fromLatin1(kind);
        r->ParentList = std::make_unique<TStringList>();
        gf.AutoGenData->push_back(std::move(r));
    }
    gf.ClearAutoGenData(false);
    ASSERT_EQ(gf.AutoGenData->size(), 1u);
    EXPECT_EQ((*gf.AutoGenData)[0]->RType, QStringLiteral("mod"));
    gf.ClearAutoGenData(true);
    EXPECT_TRUE(gf.AutoGenData->empty());
}

TEST_F(GeneralFunctionsTest, GlobalVariablesUsedAreRecordedOnceAndWrittenAsJson)
{
    EXPECT_EQ(gf.GlobalVarsInExprAndSqls(), QString());
    gf.username = QStringLiteral("admin");
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->Add(QStringLiteral("Branch=He said \"hi\""));
    gf.AppVars->Add(QStringLiteral("Region=North"));
    gf.GetUsedGlobalVarsInExpr(QStringLiteral("iif(BRANCH = {x}, username, 0)"));
    gf.GetUsedGlobalVarsInExpr(QStringLiteral("iif(BRANCH = {x}, username, 0)"));
    EXPECT_EQ(gf.GlobalVarsInExprAndSqls(),
              QStringLiteral("{\"n\":\"Branch\",\"v\":\"He said ^^dqhi^^dq\"},{\"n\":\"username\",\"v\":\"admin\"}"));

    TClientDataSet cds;
    cds.SetCommandText(QStringLiteral("select * from t where r = :region and u = :USERNAME and z = :zone"));
    gf.GetUsedGlobalVarsInSqlParams(&cds);
    EXPECT_EQ(gf.GlobalVarsInSqlParams->Count(), 3);
    EXPECT_EQ(gf.GlobalVarsInSqlParams->Strings(2), QStringLiteral("region=North"));

    gf.MobileWSFlag = true;
    gf.GetUsedGlobalVarsInExpr(QStringLiteral("region"));
    EXPECT_EQ(gf.GlobalVarsInSqlParams->Count(), 3);
}

TEST_F(GeneralFunctionsTest, LookupsInCallerDatasets)
{
    TClientDataSet cds;
    cds.SetFieldsFrom({TFieldDef(QStringLiteral("caption"), ftString, 40), TFieldDef(QStringLiteral("name"), ftString, 40)});
    cds.AppendRow({QStringLiteral("Sales Order"), QStringLiteral("SalesOrd")});
    cds.AppendRow({QStringLiteral("Invoice"), QStringLiteral("inv")});
    EXPECT_EQ(gf.GetDefName(QStringLiteral("INV"), &cds), QStringLiteral("Invoice"));
    EXPECT_EQ(gf.GetDefName(QStringLiteral("none"), &cds), QString());
    EXPECT_TRUE(gf.UserAccess(QStringLiteral("salesord"), &cds));
    EXPECT_FALSE(gf.UserAccess(QStringLiteral("none"), &cds));

    TClientDataSet empty;
    empty.SetFieldsFrom({TFieldDef(QStringLiteral("name"), ftString, 40)});
    EXPECT_TRUE(gf.UserAccess(QStringLiteral("Inbox"), &empty));
    EXPECT_FALSE(gf.UserAccess(QStringLiteral("x"), &empty));
}

TEST_F(GeneralFunctionsTest, TableNamesAreLoweredAfterTheKeyword)
{
    const struct {
        const char* sql;
        const char* keyword;
        const char* lowered;
    } cases[] = {
        {"select A.x from Orders A", " from ", "select A.x from orders A"},
        {"select Orders.x from Orders", " from ", "select orders.x from orders"},
        {"select * from (select 1 from Dual) x", " from ", "select * from (select 1 from dual) x"},
        {"select * from", " from ", "select * from"},
        {"select 1\r\nfrom\nSales where x=1", " from ", "select 1  from sales where x=1"},
        {" update Sales set a = 1", " update ", " update sales set a = 1"},
        {"insert into Sales(a) values (1)", " into ", "insert into sales(a) values (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(gf.CallChangeTableNametoLowercase(QString::fromLatin1(c.sql), QString::fromLatin1(c.keyword)),
                  QString::fromLatin1(c.lowered));
    }
}

TEST_F(GeneralFunctionsTest, LostConnectionMessagesAreRecognisedAndWrittenToTheDayFile)
{
    gf.StartPath = Home() + QLatin1Char('/');
    EXPECT_TRUE(gf.IsDBErrMessage(QStringLiteral("FATAL: Terminating connection due to administrator command")));
    EXPECT_FALSE(gf.IsDBErrMessage(QStringLiteral("duplicate key value violates unique constraint")));
    const QDate d = QDate::currentDate();
    QFile f(HomePath(QStringLiteral("RapidImportLog/QvpRapidImport_RapidImportError_%1%2%3.log")
                         .arg(d.year())
                         .arg(d.month())
                         .arg(d.day())));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // The file keeps only the latest message of the day.
    EXPECT_TRUE(content.contains("duplicate key value"));
    EXPECT_FALSE(content.contains("Terminating"));
}

TEST_F(GeneralFunctionsTest, LocalSettingsAreReadAndWritten)
{
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("qvpmgrtrace")), QString());
    gf.StartPath = Home() + QLatin1Char('/');
    gf.QvProps = LoadXMLData(QStringLiteral("<root getfrom=\"\" setto=\"\"><qvpmgrtrace>true</qvpmgrtrace></root>"));
    gf.LocalProps = gf.QvProps->DocumentElement();
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("qvpmgrtrace")), QStringLiteral("true"));
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("QVPMGRTRACE")), QString()); // element names are exact
    gf.SetRegistry(QStringLiteral("Slash"), QStringLiteral("/"));
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("slash")), QStringLiteral("/"));
    auto saved = LoadXMLDocument(HomePath(QStringLiteral("Qvprops.xml")));
    EXPECT_EQ(saved->DocumentElement().ChildNodes().FindNode(QStringLiteral("slash")).Text(), QStringLiteral("/"));

    EXPECT_EQ(gf.GetGlobalProperty(QStringLiteral("x")), QString());
}

} // namespace
