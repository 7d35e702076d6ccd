// The dependency graph against the test servers: the qvpflds update of the classic save, the
// web-service version row, and expressions that would reach the database.
#include "uGetDependencies.h"

#include "DefinitionText.h"
#include "StructDefServer.h"

#include "Errors.h"
#include "StringList.h"
#include "uStructDef.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A → B (expression) → C (query); z depends on nothing and nothing on it.
const QString kShape = Dc(1, "<a5>t</a5>") + Field("A", "<a3>Numeric</a3>") + Field("B", "<a13>A + 1</a13><a3>Numeric</a3>")
                       + Field("C", "<a7><a22>select x from t where y = {B}</a22></a7>") + Field("z");

class GraphServer : public StructDefServerTest {
protected:
    void SetUp() override
    {
        StartSession("qvdeps");
        if (HasFatalFailure() || IsSkipped())
            return;
        gf->AppVars = std::make_unique<TStringList>();
    }

    std::unique_ptr<TGetDependencies> Make(const QString& name, const QString& elements = kShape)
    {
        Doc = LoadXMLData(Definition(elements));
        return std::make_unique<TGetDependencies>(Store.get(), name, Doc);
    }
    QString Row(const QString& tstruct, const QString& fname, const char* column)
    {
        return DbAdmin->Scalar(QStringLiteral("select coalesce(") + column + ", '') from qvpflds where tstruct = '"
                               + QString(tstruct).replace("'", "''") + "' and fname = '" + fname + "'");
    }
    void CreateFieldRows(const QStringList& structures)
    {
        DbAdmin->Exec("create table qvpflds (tstruct varchar(5), fname varchar(50), depflds varchar(3000), "
                      "parentflds varchar(3000))");
        for (const QString& s : structures)
            for (const char* f : {"A", "B", "C", "z"})
                DbAdmin->Exec("insert into qvpflds values ('" + QString(s).replace("'", "''") + "', '" + f
                              + "', 'old', 'old')");
    }
    void VersionRow(const QString& transid, const QString& version)
    {
        DbAdmin->TryExec("create table qvpws_config (transid varchar(8), iviewname varchar(8), versionno varchar(8))");
        DbAdmin->Exec("insert into qvpws_config values ('" + QString(transid).replace("'", "''") + "', 'x', '" + version
                      + "')");
    }

    IXMLDocument Doc;
};

TEST_P(GraphServer, TableAndDocumentGetTheSameTexts)
{
    // A name with a quote reaches the condition as a bound value; another structure's rows with
    // the same field names stay as they were.
    const QString name = "S'i";
    CreateFieldRows({name, "sinv"});
    VersionRow("s'i", "10.2"); // the web-service steps stay off, so a66 is the graph's parent list

    auto xmlPath = Make(name);
    xmlPath->GetDependencies();
    EXPECT_FALSE(xmlPath->WebServiceStepsRan());
    const IXMLDocument annotated = Doc;
    const auto prop = [&annotated](const char* f, const char* code) {
        return annotated->DocumentElement().ChildNodes().FindNode(f).ChildNodes().FindNode(code).Text();
    };

    Session->StartTransaction(Conn());
    auto tablePath = Make(name);
    tablePath->StoreInTable = true;
    tablePath->GetDependencies();
    Session->Commit(Conn());
    EXPECT_EQ(tablePath->ErrStr, "");

    for (const char* f : {"A", "B", "C"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Row(name, f, "depflds"), prop(f, "a58"));
        EXPECT_EQ(Row(name, f, "parentflds"), prop(f, "a66"));
    }
    EXPECT_EQ(Row(name, "A", "depflds"), "eB,sC");
    EXPECT_EQ(Row(name, "C", "parentflds"), "B,a");
    EXPECT_EQ(tablePath->FldsList()[0]->DepOrdStr, "eB,sC");
    // Nothing to write: the row is left alone.
    EXPECT_EQ(Row(name, "z", "depflds"), "old");
    EXPECT_EQ(Row(name, "z", "parentflds"), "old");
    for (const char* f : {"A", "B", "C", "z"})
        EXPECT_EQ(Row("sinv", f, "depflds"), "old");
    // The document is not annotated on the table path.
    EXPECT_FALSE(Doc->DocumentElement().ChildNodes().FindNode("A").ChildNodes().FindNode("a58"));
}

TEST_P(GraphServer, AFailingUpdateIsReportedAndTheRunEndsNormally)
{
    // No qvpflds table.
    Session->StartTransaction(Conn());
    auto d = Make("sinv");
    d->StoreInTable = true;
    EXPECT_NO_THROW(d->GetDependencies());
    EXPECT_TRUE(d->ErrStr.startsWith("LOG\\uGetDependencies\\StoreDependentInTable - ")) << d->ErrStr.toStdString();
    EXPECT_TRUE(LogText().contains(d->ErrStr));
    // The caller's transaction is still usable.
    EXPECT_NO_THROW(Store->ExecSQL("create table after_fail (x int)", QString(), QString(), false));
    Session->RollBack(Conn());
}

TEST_P(GraphServer, ExpressionsThatWouldWriteTheDatabaseAreNotRun)
{
    DbAdmin->Exec("create table t (x int)");
    DbAdmin->Exec("insert into t values (1)");
    gf->MobileWSFlag = true;
    auto d = Make("sinv", Dc(1, "<a5>t</a5>") + Field("q") + Field("s", "<a13>firesql({delete from t}) + q</a13>")
                              + Field("u", "<a13>firesql({update t set x = 2})</a13>"));
    d->GetDependencies();
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where x = 1"), "1");
}

TEST_P(GraphServer, TheVersionRowDecidesTheWebServiceSteps)
{
    struct Case {
        const char* version; // nullptr: no row
        bool run;
    } cases[] = {{"10.2", false}, {"10.3", true}, {"11", true}, {nullptr, true}};
    DbAdmin->Exec("create table qvpws_config (transid varchar(8), iviewname varchar(8), versionno varchar(8))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "no row");
        DbAdmin->Exec("delete from qvpws_config");
        if (c.version)
            VersionRow("sinv", c.version); // the name is compared in lower case
        auto d = Make("SINV");
        d->GetDependencies();
        EXPECT_EQ(d->WebServiceStepsRan(), c.run);
        const TXMLNode props = Doc->DocumentElement().ChildNodes().Nodes(0);
        EXPECT_EQ(props.HasAttribute("wsflds"), c.run);
        EXPECT_EQ(d->StructJson, "{\"result\":{\"row\":["); // no mobile web service
    }
}

TEST_P(GraphServer, AMissingVersionTableDoesNotSpoilTheCallersTransaction)
{
    DbAdmin->Exec("create table keep (x int)");
    Session->StartTransaction(Conn());
    auto d = Make("sinv");
    d->GetDependencies();
    EXPECT_TRUE(d->WebServiceStepsRan());
    EXPECT_NO_THROW(Store->ExecSQL("insert into keep values (1)", QString(), QString(), false));
    Session->Commit(Conn());
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from keep"), "1");
}

TEST_P(GraphServer, TheMobileWebServiceReadsNoVersionRow)
{
    VersionRow("sinv", "10.2");
    gf->MobileWSFlag = true;
    auto d = Make("sinv");
    d->GetDependencies();
    EXPECT_TRUE(d->WebServiceStepsRan());
    EXPECT_TRUE(d->StructJson.endsWith("{\"wsflds\":\"false~B~~\"},")) << d->StructJson.toStdString(); // B computes on load
}

TEST_P(GraphServer, AListFieldCarriesItsValuesIntoTheJson)
{
    // The value list is made on the session (from nullcds), so this one needs a server.
    gf->MobileWSFlag = true;
    auto d = Make("sinv", Dc(1, "<a5>t</a5>")
                              + Field("status", "<a6>select</a6><a9>True</a9><a7><a25><v>Open</v><v>Closed</v></a25></a7>"));
    d->GetDependencies();
    EXPECT_TRUE(d->StructJson.contains("\"fld_name\":\"status\",\"fld_caption\":\"\",\"fld_type\":\"c\","
                                       "\"data_type\":\"s\",\"fld_decimal\":\"0\",\"fld_value\":\"Open,Closed\","
                                       "\"hidden\""))
        << d->StructJson.toStdString();
}

TEST_P(GraphServer, FrameParentListWithoutTheWebServicePass)
{
    // Frame 2's only grid field has a query with the parameters a and b and no dependents.
    VersionRow("sinv", "10.2");
    Doc = LoadXMLData(Definition(Dc(1, "<a5>t</a5>") + Field("a") + Field("b") + Dc(2, "<a5>t2</a5><a6>True</a6>")
                                 + Field("g", "<a7><a22>select x from t where p = :a and q = :b</a22></a7>")
                                 + Dc(3, "<a5>t3</a5>", " plist=\"old\"") + Field("z")));
    TStructDef s(Store.get(), "sinv", "", "", Doc);
    EXPECT_EQ(s.GetDcDeps(2), "a,b");
    EXPECT_EQ(Doc->DocumentElement().ChildNodes().FindNode("g").ChildNodes().FindNode("a66").Text(), "g,a,b");
    EXPECT_EQ(s.GetDcDeps(3), "old");
    EXPECT_EQ(s.GetDcDeps(1), "");
}

// A structure without a document has no frame that could have parents: each list is empty,
// whether the store holds a definition of that name or not.
TEST_P(GraphServer, AStructureWithoutADocumentHasNoFrameParents)
{
    VersionRow("sinv", "10.2");
    // The store answers that no such structure is stored (rather than failing on a missing table).
    DbAdmin->Exec("create table tstructs (name varchar(50), caption varchar(250), props text, blobno numeric(3))");
    for (const char* transid : {"", "sinv", "nosuch"}) {
        TStructDef s(Store.get());
        s.Transid = QString::fromLatin1(transid);
        ASSERT_FALSE(s.XML());
        EXPECT_EQ(s.GetDcDeps(1), "") << transid;
        EXPECT_EQ(s.GetDcDeps(2), "") << transid;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, GraphServer, ::testing::Values("PG", "MY"));

} // namespace
