/*
 * Checks TGeneralFunctions through its public members: start-up values, the limits derived from
 * the site number, variable and dataset lookups, the rewriting of table names in SQL, and what is
 * written to disk. The tests share one pattern: set the members a call depends on, such as
 * StartPath, AppVars or QvProps, make the call, then look at the result, at the changed members or
 * at the file left in the temporary home. State builds up inside a test, so the order of calls
 * there matters, while nothing in gf carries over to the next test. FormatSettings() is shared
 * beyond the object and has to be put back by the test that changes it.
 */
#include "uGeneralFunctions.h"

#include "ClientDataSet.h"
#include "Format.h"
#include "TestHome.h"

#include <QDate>
#include <QFile>

namespace {

class GeneralFunctionsTest : public TempHomeTest {
protected:
    // GoogleTest builds a new fixture object for each test, so gf starts from its constructor
    // defaults again, and a test may change its members without restoring them.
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
    // ASSERT ends the test here if the list is missing or has another length; the Strings calls
    // below would otherwise go through a null pointer or past the end.
    ASSERT_TRUE(gf.LDSKeys);
    ASSERT_EQ(gf.LDSKeys->Count(), 10);
    // The blanks around the operator belong to the stored value, so trimming the entries would
    // fail these two checks.
    EXPECT_EQ(gf.LDSKeys->Strings(0), QStringLiteral("ldsfrom_= >= "));
    EXPECT_EQ(gf.LDSKeys->Strings(9), QStringLiteral("ldsin_= in "));
    EXPECT_TRUE(gf.DoDebug);
}

// (Each separator is set for the case: the display's own may be either.)
TEST_F(GeneralFunctionsTest, DummyDateFollowsTheDateSeparator)
{
    const struct {
        char separator;
        const char* dummy;
    } cases[] = {{'/', "01/01/1900"}, {'.', "01.01.1900"}};
    // A full copy of the shared settings, taken before the first change so that each pass can put
    // them back.
    const TFormatSettings saved = FormatSettings();
    for (const auto& c : cases) {
        FormatSettings().DateSeparator = QLatin1Char(c.separator);
        // The fixture's own gf was built before the separator changed, so the case needs an object
        // constructed under the new setting.
        TGeneralFunctions made;
        // Restored before the check, so a failing expectation leaves no foreign separator behind.
        // It also shows that DummyDate is fixed during construction: with '.' set while the object
        // was made it stays 01.01.1900 afterwards.
        FormatSettings() = saved;
        EXPECT_EQ(made.DummyDate, QString::fromLatin1(c.dummy));
    }
}

TEST_F(GeneralFunctionsTest, RecordIdLimits)
{
    const struct {
        int site;
        int len;
        // A double because 9999999999, the limit for a one-digit site, does not fit a 32-bit int.
        double lastNo;
        // The digits of the three parts add up to this length. Site 999 takes 3, the connection
        // number 9999 takes 4 and 99999999 takes 8, which makes 15; site 9 gives 1 + 4 + 10 and
        // site 99999 gives 5 + 4 + 6. A longer site number therefore shortens the last part.
        int recid;
    } cases[] = {{999, 3, 99999999, 15}, {9, 1, 9999999999.0, 15}, {99999, 5, 999999, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        gf.MaxSiteNo = c.site;
        // The limits are worked out from MaxSiteNo in this call, so it has to follow the
        // assignment; setting MaxSiteNo alone does not refresh them.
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
    // Names match whatever their case, but as whole names: "user" is refused below although
    // "UserName" is known.
    EXPECT_TRUE(gf.IsSysVar(QStringLiteral("qvp_service")));
    EXPECT_FALSE(gf.IsSysVar(QStringLiteral("user")));
    EXPECT_FALSE(gf.IsSysVar(QString()));

    EXPECT_TRUE(gf.IsAppVar(QStringLiteral("anything"))); // before the variables are loaded
    // From here a list exists, and a name counts only if it stands before the '=' of an entry,
    // ignoring case. A null AppVars and a loaded list thus give opposite answers for "anything".
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->Add(QStringLiteral("CompanyCode=Q1"));
    EXPECT_TRUE(gf.IsAppVar(QStringLiteral("companycode")));
    EXPECT_FALSE(gf.IsAppVar(QStringLiteral("anything")));
}

TEST_F(GeneralFunctionsTest, ClearAutoGenDataKeepsModifiedRowsUnlessAsked)
{
    gf.AutoGenData = std::make_unique<TAutoGenList>();
    // The kept row sits between two that go. Removing the first moves "mod" to index 0 and the
    // last "new" to index 1, so a loop that steps on after a removal without allowing for the
    // shift would be caught.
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
    // Clearing empties the list but keeps the list object itself, which is why AutoGenData can
    // still be dereferenced.
    EXPECT_TRUE(gf.AutoGenData->empty());
}

TEST_F(GeneralFunctionsTest, GlobalVariablesUsedAreRecordedOnceAndWrittenAsJson)
{
    EXPECT_EQ(gf.GlobalVarsInExprAndSqls(), QString());
    gf.username = QStringLiteral("admin");
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->Add(QStringLiteral("Branch=He said \"hi\""));
    gf.AppVars->Add(QStringLiteral("Region=North"));
    // The names are picked out of the expression without regard to case: BRANCH is found in
    // AppVars and recorded with the spelling used there, username is a system variable whose value
    // comes from gf.username, and iif and {x} are not recorded.
    gf.GetUsedGlobalVarsInExpr(QStringLiteral("iif(BRANCH = {x}, username, 0)"));
    // The same expression again must not add second entries.
    gf.GetUsedGlobalVarsInExpr(QStringLiteral("iif(BRANCH = {x}, username, 0)"));
    // The result is a run of objects joined by commas, without enclosing brackets. A double quote
    // inside a value is written as ^^dq, so He said "hi" cannot end the JSON string early.
    EXPECT_EQ(gf.GlobalVarsInExprAndSqls(),
              QStringLiteral("{\"n\":\"Branch\",\"v\":\"He said ^^dqhi^^dq\"},{\"n\":\"username\",\"v\":\"admin\"}"));

    TClientDataSet cds;
    cds.SetCommandText(QStringLiteral("select * from t where r = :region and u = :USERNAME and z = :zone"));
    gf.GetUsedGlobalVarsInSqlParams(&cds);
    // Expressions and SQL parameters are collected in the same list. Branch and username are
    // already there, :USERNAME is the same variable in another case and :zone is not known, so
    // just region is added, at index 2.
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
    // The row is looked up by the name field, ignoring case, and its caption is returned; a name
    // without a row gives an empty string.
    EXPECT_EQ(gf.GetDefName(QStringLiteral("INV"), &cds), QStringLiteral("Invoice"));
    EXPECT_EQ(gf.GetDefName(QStringLiteral("none"), &cds), QString());
    EXPECT_TRUE(gf.UserAccess(QStringLiteral("salesord"), &cds));
    EXPECT_FALSE(gf.UserAccess(QStringLiteral("none"), &cds));

    TClientDataSet empty;
    empty.SetFieldsFrom({TFieldDef(QStringLiteral("name"), ftString, 40)});
    // Inbox is granted although the dataset has no rows, while any other name, such as x, needs a
    // row of its own.
    EXPECT_TRUE(gf.UserAccess(QStringLiteral("Inbox"), &empty));
    EXPECT_FALSE(gf.UserAccess(QStringLiteral("x"), &empty));
}

// The rewrite has to tell table names from everything else that looks like one. Aliases, column
// names, quoted text and comments keep their case, but a table's name used as a qualifier follows
// the table: in "select Orders.x from Orders" the prefix comes before the FROM that declares it,
// so the tables must be known before prefixes can be changed. Other.y in a similar row stays, as
// Other is no table of that statement.
TEST_F(GeneralFunctionsTest, TableNamesAreLoweredAfterTheKeyword)
{
    const struct {
        // Given with a blank on both sides, yet it also matches next to tabs and line breaks, as
        // the rows with "\nfrom\n" and "from\tSales" show.
        const char* keyword;
        // Some rows rest on MySQL lexical rules: "--" opens a comment only before white space, so
        // 1--1 is arithmetic and the FROM after it counts; '#' opens one too; and a backslash
        // escapes a quote, so 'a\' or code = ' is a single string.
        const char* sql;
        // Must equal the input except for letter case. Only ASCII letters change: ÄItems becomes
        // Äitems, with the Ä left as it is.
        const char* lowered;
    } cases[] = {
        {" from ", "select A.x from Orders A", "select A.x from orders A"},
        {" from ", "select Orders.x from Orders", "select orders.x from orders"},
        {" from ", "select * from (select 1 from Dual) x", "select * from (select 1 from dual) x"},
        {" from ", "select * from", "select * from"},
        {" update ", " update Sales set a = 1", " update sales set a = 1"},
        {" into ", "insert into Sales(a) values (1)", "insert into sales(a) values (1)"},
        {" from ", "select x from Sales;", "select x from sales;"},
        {" from ", "select 1 from A; select 2 from B", "select 1 from a; select 2 from b"},
        {" from ", "select * from ÄItems", "select * from Äitems"},

        // Line breaks stay where they were.
        {" from ", "select 1\r\nfrom\nSales where x=1", "select 1\r\nfrom\nsales where x=1"},
        {" from ", "select *\n  from\tSales\r\n where x = 1", "select *\n  from\tsales\r\n where x = 1"},

        // Comments are kept as written and end at the line feed.
        {" from ", "delete from Items -- note From Orders\nwhere Id = 1", "delete from items -- note From Orders\nwhere Id = 1"},
        {" from ", "delete from Items --\nwhere Id = 1", "delete from items --\nwhere Id = 1"},
        {" from ", "select * from Items # From Orders\r\nwhere id = 1", "select * from items # From Orders\r\nwhere id = 1"},
        {" from ", "select /* from Orders */ x from Items", "select /* from Orders */ x from items"},
        {" from ", "select x from /* Hint */ Items", "select x from /* Hint */ items"},
        {" from ", "select x from -- Hint\n Items", "select x from -- Hint\n items"},
        {" from ", "select x from Items /* from Orders", "select x from items /* from Orders"},
        {" from ", "select 1--1 from Items", "select 1--1 from items"},

        // Quoted values and quoted identifiers stay exactly as they were.
        {" from ", "select * from Items where name = 'from Orders' and Items.Code = 'X'",
         "select * from items where name = 'from Orders' and items.Code = 'X'"},
        {" from ", "select * from Items where name = 'it''s From Orders'",
         "select * from items where name = 'it''s From Orders'"},
        {" from ", "select * from Items where name = 'a\\' or code = 'From Orders'",
         "select * from items where name = 'a\\' or code = 'From Orders'"},
        {" from ", "select \"from Orders\" as t, \"a\"\"From B\" from Items", "select \"from Orders\" as t, \"a\"\"From B\" from items"},
        {" from ", "select * from `Items` join Lines on `Items`.id = Lines.id",
         "select * from `Items` join lines on `Items`.id = lines.id"},
        {" from ", "select * from Shop.`Items` I", "select * from shop.`Items` I"},
        {" from ", "select * from `It``ems` join Lines", "select * from `It``ems` join lines"},
        {" from ", "select 'from Orders", "select 'from Orders"},
        {" from ", "select * from Items where code = :Code", "select * from items where code = :Code"},

        // From-lists: every table is lowered, aliases and the rest of the statement are not.
        {" from ", "select A.x, B.y from Orders A, Lines B where A.id = B.id",
         "select A.x, B.y from orders A, lines B where A.id = B.id"},
        {" from ", "select * from Orders as O, Lines L, Items", "select * from orders as O, lines L, items"},
        {" from ", "select * from Orders\n,\nLines", "select * from orders\n,\nlines"},
        {" from ", "select * from (select Id from Lines) L, Orders where L.Id in (A, B)",
         "select * from (select Id from lines) L, orders where L.Id in (A, B)"},
        {" from ", "select count(*) from Orders group by A, B", "select count(*) from orders group by A, B"},
        {" from ", "select * from Orders where Id in (Select Id from Lines), X",
         "select * from orders where Id in (Select Id from lines), X"},

        // Joins.
        {" from ", "select * from Orders O inner join Lines L on O.id = L.id left outer join Items on Items.id = L.item",
         "select * from orders O inner join lines L on O.id = L.id left outer join items on items.id = L.item"},
        {" from ", "select * from (Orders O join Lines L on O.id = L.id)", "select * from (orders O join lines L on O.id = L.id)"},
        {" from ", "select * from Orders straight_join Lines", "select * from orders straight_join lines"},
        {" from ", "select * from Orders O join (select * from Lines) L on O.id = L.id",
         "select * from orders O join (select * from lines) L on O.id = L.id"},

        // FROM inside function arguments names no table.
        {" from ", "select extract(Year from O.Made), trim(Both 'x' from Name) from Orders O",
         "select extract(Year from O.Made), trim(Both 'x' from Name) from orders O"},
        {" from ", "select substring(Name from 2 for 3) from Items", "select substring(Name from 2 for 3) from items"},

        // Qualified names.
        {" from ", "select Sales.Orders.x from Sales.Orders", "select sales.orders.x from sales.orders"},
        {" from ", "select Orders.x, Other.y from Orders", "select orders.x, Other.y from orders"},

        // The other keywords; FROM and JOIN are table positions in every statement.
        {" update ", " update Sales S set S.a = (select max(b) from Lines) where S.id = 1",
         " update sales S set S.a = (select max(b) from lines) where S.id = 1"},
        {" update ", " update Sales, Lines set Sales.a = Lines.b", " update sales, lines set sales.a = lines.b"},
        {" update ", " update low_priority Sales set a = 1", " update low_priority sales set a = 1"},
        {" into ", "insert into Sales (a) select a from Lines where b = 'Into X'",
         "insert into sales (a) select a from lines where b = 'Into X'"},
        {" into ", "insert into Sales (A) values (1) on duplicate key update A = 2",
         "insert into sales (A) values (1) on duplicate key update A = 2"},
        {" into ", "insert into Sales\n(a)\nvalues ('x') -- Into Y", "insert into sales\n(a)\nvalues ('x') -- Into Y"},
        {" table ", "create table if not exists Sales (Id int, Name varchar(20))",
         "create table if not exists sales (Id int, Name varchar(20))"},
        {" table ", "drop table if exists Sales, Lines", "drop table if exists sales, lines"},
        {" table ", "alter table Sales add Code varchar(10) default 'Table X'",
         "alter table sales add Code varchar(10) default 'Table X'"},
        {" table ", "create table Sales as select * from Lines", "create table sales as select * from lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The statements are decoded as UTF-8 because of the row with Ä; Latin-1 would turn that
        // letter into two characters.
        EXPECT_EQ(gf.CallChangeTableNametoLowercase(QString::fromUtf8(c.sql), QString::fromLatin1(c.keyword)),
                  QString::fromUtf8(c.lowered));
    }
}

TEST_F(GeneralFunctionsTest, LostConnectionMessagesAreRecognisedAndWrittenToTheDayFile)
{
    // The log folder is created below StartPath, so this must be set before the first message is
    // examined.
    gf.StartPath = Home() + QLatin1Char('/');
    EXPECT_TRUE(gf.IsDBErrMessage(QStringLiteral("FATAL: Terminating connection due to administrator command")));
    EXPECT_FALSE(gf.IsDBErrMessage(QStringLiteral("duplicate key value violates unique constraint")));
    const QDate d = QDate::currentDate();
    // Month and day go in without leading zeros: 5 March 2024 gives 202435. The name built here
    // has to follow the same pattern or the file is not found.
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
    // Without loaded properties a read gives an empty string instead of failing.
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("qvpmgrtrace")), QString());
    gf.StartPath = Home() + QLatin1Char('/');
    gf.QvProps = LoadXMLData(QStringLiteral("<root getfrom=\"\" setto=\"\"><qvpmgrtrace>true</qvpmgrtrace></root>"));
    // LocalProps is the root element of the document held by QvProps, so the document is loaded
    // first and stays in place while settings are read.
    gf.LocalProps = gf.QvProps->DocumentElement();
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("qvpmgrtrace")), QStringLiteral("true"));
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("QVPMGRTRACE")), QString()); // element names are exact
    // The name is lowered when written but not when read, so a setting stored as "Slash" is found
    // as "slash".
    gf.SetRegistry(QStringLiteral("Slash"), QStringLiteral("/"));
    EXPECT_EQ(gf.GetRegistry(QStringLiteral("slash")), QStringLiteral("/"));
    // Parsing the file again shows that SetRegistry saved the change to disk and did not just
    // alter the document in memory.
    auto saved = LoadXMLDocument(HomePath(QStringLiteral("Qvprops.xml")));
    EXPECT_EQ(saved->DocumentElement().ChildNodes().FindNode(QStringLiteral("slash")).Text(), QStringLiteral("/"));

    EXPECT_EQ(gf.GetGlobalProperty(QStringLiteral("x")), QString());
}

} // namespace
