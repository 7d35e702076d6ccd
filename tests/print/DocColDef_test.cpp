// The column definitions of a document table (DOCCOLDEF) on the PostgreSQL and the MariaDB of
// scripts/test-servers: the group column, the print instruction and the no-repeat columns.

#include "DbTestSupport.h"

#include "UDocObject.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

namespace {

// Runs against each server named at the end, PG and MY. SetUp creates a database, writes the login
// and opens an application session, on which the provider under test works; the test fills the
// definition table through the administrator's connection and reads it through the document.
class DocColDef : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    DocColDef() : Scope(Recorder) {}
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvdoccol");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Doc_Col_Pw_7"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session && Session->ErrorStr.isEmpty());
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    void TearDown() override
    {
        // The provider was built on the raw session pointer, so it goes before the session.
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }
    // Declared before Scope, which is constructed with it; members are built in this order.
    TRecorderUI Recorder;
    TScopedUI Scope;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
};

TEST_P(DocColDef, GroupInstructionAndNoRepeatColumns)
{
    DbAdmin->Exec("create table doccoldef (doctableid numeric(10), columnname varchar(40), collatetype varchar(30))");
    // The instructions vary in case and surrounding blanks, and table 8 must not affect table 7.
    DbAdmin->Exec("insert into doccoldef values (7, 'Region', 'group'), (7, 'PrintInstruction', 'onlytext'), "
                  "(7, 'Item', ' norepeat '), (7, 'Qty', 'sum'), (8, 'Other', 'NOREPEAT')");
    Tprintdocument doc;
    doc.qvpro = Store.get();
    // Must be gone after loading.
    doc.SlRepeatFields << "stale";
    doc.SetDocTableId(7);
    EXPECT_EQ(doc.DocTableId(), 7);
    EXPECT_EQ(doc.GroupFieldName, "Region");
    EXPECT_EQ(doc.PrintInstruction, "onlytext");
    // The column name is stored in lower case, unlike GroupFieldName.
    EXPECT_EQ(doc.SlRepeatFields, QStringList({"item"}));
    // Table 9 has no definitions, so earlier values must be cleared.
    doc.SetDocTableId(9);
    EXPECT_TRUE(doc.SlRepeatFields.isEmpty());
    EXPECT_TRUE(doc.GroupFieldName.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, DocColDef, ::testing::Values("PG", "MY"));

}  // namespace
