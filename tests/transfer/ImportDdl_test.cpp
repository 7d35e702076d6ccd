// The table DDL of the import's difference handlers as text, per database type: frame tables,
// companion tables, and the recording of creating and removing steps.

#include "OfflineSessionTest.h"

#include "StringList.h"
#include "uGeneralFunctions.h"
#include "uImportStructDef.h"

#include <gtest/gtest.h>

namespace {

// Pins the text that TImportStructDef produces, so a change in a type name, a space or a column
// order shows up as a failed comparison. Handler() puts the database type and the Unicode mark
// into the shared session, then makes a handler on the same store. The frame table tests ask that
// handler for column lists, while the companion table tests call static functions that take the
// type as an argument. The last two tests give the handler a string list and CompareOnly, then
// read the steps back from the list in the order of the calls.
class ImportDdl : public OfflineSessionTest {
protected:
    // Writes both settings on each call, so the default empty mark also clears an "N" left by an
    // earlier call. They are set before the handler is made, so they hold whether it reads them in
    // its constructor or later.
    std::unique_ptr<TImportStructDef> Handler(const QString& dbtype, const QString& unicode = QString())
    {
        Conn.DbType = dbtype;
        Session->gf->MsSql_Unicode_Char = unicode;
        return std::make_unique<TImportStructDef>(Store.get(), false);
    }
};

struct TFrameCase {
    const char* DbType;
    // Goes into MsSql_Unicode_Char. Only the two "ms sql" rows differ by it: with "N" the
    // CancelRemarks column is NVARCHAR(500), with an empty mark it is Varchar(150).
    const char* Unicode;
    const char* Primary;
    // The list expected with the row-number flag on, so it contains invdtlRow. The table's own
    // name gives the key invdtlid, the parent's name gives the link column invhdrId.
    const char* DetailGrid;
};

// Golden texts, character for character; "mariadb" writes as "mysql".
const TFrameCase kFrameCases[] = {
    {"postgre", "",
     "invhdrid numeric(16) Not Null, Cancel varchar(1),Sourceid numeric(16),MapName varchar(20),UserName varchar(50), "
     "Modifiedon timestamp,CreatedBy varchar(50), CreatedOn timestamp,Wkid Varchar(15),App_level "
     "numeric(3),App_desc numeric(1),App_slevel numeric(3),CancelRemarks Varchar(150),WFRoles Varchar(250), "
     "Constraint NVQinvhdrid Primary Key(invhdrid)",
     "invdtlid Decimal(16) Not Null, invhdrId Decimal(16), invdtlRow integer,  Constraint NVQinvdtlid Primary "
     "Key(invdtlid)"},
    {"mysql", "",
     "invhdrid numeric(16) Not Null, Cancel varchar(1),Sourceid numeric(16),MapName varchar(20),UserName varchar(50), "
     "Modifiedon Datetime,CreatedBy varchar(50), CreatedOn Datetime,Wkid Varchar(15),App_level numeric(3),App_desc "
     "numeric(1),App_slevel numeric(3),CancelRemarks Varchar(150),WFRoles Varchar(250), Constraint NVQinvhdrid "
     "Primary Key(invhdrid)",
     "invdtlid Decimal(16) Not Null, invhdrId Decimal(16), invdtlRow numeric(4),  Constraint NVQinvdtlid Primary "
     "Key(invdtlid)"},
    {"mariadb", "",
     "invhdrid numeric(16) Not Null, Cancel varchar(1),Sourceid numeric(16),MapName varchar(20),UserName varchar(50), "
     "Modifiedon Datetime,CreatedBy varchar(50), CreatedOn Datetime,Wkid Varchar(15),App_level numeric(3),App_desc "
     "numeric(1),App_slevel numeric(3),CancelRemarks Varchar(150),WFRoles Varchar(250), Constraint NVQinvhdrid "
     "Primary Key(invhdrid)",
     "invdtlid Decimal(16) Not Null, invhdrId Decimal(16), invdtlRow numeric(4),  Constraint NVQinvdtlid Primary "
     "Key(invdtlid)"},
    {"oracle", "",
     "invhdrid Integer, Cancel char(1),Sourceid integer,MapName varchar2(20),UserName varchar2(50), Modifiedon "
     "Date,CreatedBy varchar2(50),CreatedOn Date,Wkid Varchar2(15),App_level number(3),App_desc "
     "number(1),App_slevel number(3),CancelRemarks Varchar2(150),WFRoles Varchar2(250), Constraint NVQinvhdrid "
     "Primary Key(invhdrid)",
     "invdtlid Integer , invhdrId Integer , invdtlRow Integer,  Constraint NVQinvdtlid Primary Key(invdtlid)"},
    {"ms sql", "N",
     "invhdrid numeric(16,0),Cancel char(1),Sourceid numeric(16,0),MapName varchar(20),UserName "
     "varchar(50),Modifiedon Datetime,CreatedBy varchar(50),CreatedOn Datetime,Wkid Varchar(15),App_level "
     "numeric(3),App_desc numeric(1),App_slevel numeric(3),CancelRemarks NVARCHAR(500),WFRoles Varchar(250), "
     "Constraint NVQinvhdrid Primary Key(invhdrid)",
     "invdtlid Numeric(16,0) Not Null, invhdrId Numeric(16,0), invdtlRow numeric(4,0),  Constraint NVQinvdtlid "
     "Primary Key(invdtlid)"},
    {"ms sql", "",
     "invhdrid numeric(16,0),Cancel char(1),Sourceid numeric(16,0),MapName varchar(20),UserName "
     "varchar(50),Modifiedon Datetime,CreatedBy varchar(50),CreatedOn Datetime,Wkid Varchar(15),App_level "
     "numeric(3),App_desc numeric(1),App_slevel numeric(3),CancelRemarks Varchar(150),WFRoles Varchar(250), "
     "Constraint NVQinvhdrid Primary Key(invhdrid)",
     "invdtlid Numeric(16,0) Not Null, invhdrId Numeric(16,0), invdtlRow numeric(4,0),  Constraint NVQinvdtlid "
     "Primary Key(invdtlid)"},
    {"access", "",
     "invhdrid Double,Cancel Text(1),Sourceid Double,MapName Text(20),UserName Text(50),Modifiedon Date,CreatedBy "
     "Text(50),CreatedOn Date,Wkid Text(15),App_level integer,App_desc integer,App_slevel integer,CancelRemarks "
     "Text(150),WFRoles Text(250), Constraint NVQinvhdrid Primary Key(invhdrid)",
     "invdtlid Double , invhdrId Double , invdtlRow integer,  Constraint NVQinvdtlid Primary Key(invdtlid)"},
};

TEST_F(ImportDdl, FrameTableColumnListsPerDatabaseType)
{
    for (const TFrameCase& c : kFrameCases) {
        // Names the failing row in the output. The mark is part of it because "ms sql" occurs
        // twice, as "ms sql/N" and "ms sql/".
        SCOPED_TRACE(std::string(c.DbType) + "/" + c.Unicode);
        auto h = Handler(QString::fromLatin1(c.DbType), QString::fromLatin1(c.Unicode));
        EXPECT_EQ(h->PrimaryTableColumns("invhdr"), QString::fromLatin1(c.Primary));
        // The flag is in capitals here and "True" in the recording test, so both spellings have to
        // switch the column on.
        EXPECT_EQ(h->DetailTableColumns("invdtl", "invhdr", "TRUE"), QString::fromLatin1(c.DetailGrid));
        // Only "true" in any case adds the row-number column.
        EXPECT_FALSE(h->DetailTableColumns("invdtl", "invhdr", "False").contains("invdtlRow"));
        EXPECT_FALSE(h->DetailTableColumns("invdtl", "invhdr", "yes").contains("invdtlRow"));
    }
}

TEST_F(ImportDdl, CompanionColumnListsPerDatabaseType)
{
    // PostgreSQL's history table carries the two columns the history writer writes.
    EXPECT_TRUE(TImportStructDef::HistoryColumns("postgre", false).endsWith(", ChangedValue Text , blobno numeric(3)"));
    // Compares two results with each other, so a change to the MySQL text needs no edit here as
    // long as both types still get the same one.
    EXPECT_EQ(TImportStructDef::HistoryColumns("mariadb", false), TImportStructDef::HistoryColumns("mysql", false));
    // The second argument selects the Unicode column types, which the frame lists take from the
    // session instead.
    EXPECT_TRUE(TImportStructDef::HistoryColumns("ms sql", true).contains("oldvalue nvarchar(250)"));
    EXPECT_TRUE(TImportStructDef::HistoryColumns("ms sql", false)
                    .endsWith("cancelremarks varchar(250), ChangedValue Varchar(MAX) , blobno numeric(3)"));
    EXPECT_TRUE(TImportStructDef::HistoryColumns("oracle", false).endsWith("ChangedValue Clob, blobno numeric(3)"));
    EXPECT_EQ(TImportStructDef::AttachColumns("postgre"),
              "recordid numeric(16,0), filename varchar(200), template bytea, blobno numeric(3), recid varchar(217)");
    EXPECT_EQ(TImportStructDef::AttachColumns("access"),
              "recordid numeric(16), filename varchar2(200), template blob, blobno numeric(3), recid varchar2(217)");
    // The comparison is exact, down to the blank after the closing bracket; the SQL Server text
    // below ends without one.
    EXPECT_EQ(TImportStructDef::TraceColumns("postgre", false),
              "transid varchar(5), time timestamp, username varchar(50),xml bytea , blobno numeric(3),sessionid "
              "varchar(30), primary key(sessionid) ");
    // With the Unicode flag on, transid, username and sessionid all become nvarchar, while the xml
    // column stays binary.
    EXPECT_EQ(TImportStructDef::TraceColumns("ms sql", true),
              "transid nvarchar(5),time date, username nvarchar(50),xml varbinary(MAX) , blobno "
              "numeric(3),sessionid nvarchar(30), primary key(sessionid)");
    EXPECT_EQ(TImportStructDef::WorkflowColumns("oracle"),
              "recordid numeric(16), comments varchar2(250),  updusername varchar2(50), app_datetime varchar2(25), "
              "app_level numeric(3),  app_desc number(1)");
    EXPECT_EQ(TImportStructDef::FieldImageColumns("postgre"),
              "recordid numeric(16,0), img bytea, blobno numeric(3), ftype varchar(4)");
    EXPECT_EQ(TImportStructDef::FrameImageColumns("ms sql"),
              "recordid numeric(16,0), img varBinary(MAX), blobno numeric(3),filename varchar(100)");
}

TEST_F(ImportDdl, CreatingStepsRecordUnderCompareOnlyRemovingUnderCreateLog)
{
    auto h = Handler("postgre");
    TStringList list;
    // The handler writes through this pointer, so the list has to stay alive for as long as steps
    // are being recorded.
    h->SQLScriptList = &list;
    h->CompareOnly = true;
    h->CreateLog = true;
    // The schema becomes a prefix of the table name, giving "sales.invdtl", but does not appear in
    // the column list. The recorded line is a verb, "=", and then the arguments separated by
    // "<<<>>>".
    h->CreateTransTable("sales", "invhdr", "invdtl", "S", "True");
    h->InsertSchemaRow("inv", "invdtl", "sales");
    // The quote in the value tests the escaping: o'brien has to be recorded as 'o''brien', or the
    // literal would end after the o.
    h->DeleteSchemaRow("inv", "invdtl", "o'brien");
    h->InsertRelation("cust", "inv", "custid", "custid", "md");
    // An assert rather than an expect, because the lines below index entries 0 to 3 and must not
    // run on a shorter list.
    ASSERT_EQ(list.Count(), 4);
    // The column text is taken from the handler itself; its exact wording is pinned by the frame
    // table test, so this line checks only the verb, the qualified name and the separator.
    EXPECT_EQ(list[0], "CreateTable=sales.invdtl<<<>>>" + h->DetailTableColumns("invdtl", "invhdr", "True"));
    EXPECT_EQ(list[1], "Query=insert into qvschema(transid,tablename,schemaname) values('inv','invdtl','sales')");
    EXPECT_EQ(list[2],
              "Query=delete from qvschema where transid = 'inv' and tablename = 'invdtl' and schemaname = 'o''brien'");
    EXPECT_EQ(list[3], "Query=insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) "
                       "values('cust','inv','custid','custid','md')");
    // Kind "p" in lower case is not the primary kind.
    h->CreateTransTable("", "invhdr", "invhdr", "p", "False");
    // The lower-case kind yields the detail column list even though table and parent have the same
    // name. An empty schema adds no prefix and no dot. Index 4 relies on the four steps recorded
    // above.
    EXPECT_EQ(list[4], "CreateTable=invhdr<<<>>>" + h->DetailTableColumns("invhdr", "invhdr", "False"));
}

TEST_F(ImportDdl, NamesFromFilesAreCheckedBeforeAnyText)
{
    auto h = Handler("postgre");
    TStringList list;
    h->SQLScriptList = &list;
    // Makes an accepted name visible: its step would be added to the list, which the final count
    // would catch.
    h->CompareOnly = true;
    EXPECT_ANY_THROW(h->CreateTransTable("", "invhdr", "x;drop table y", "S", "True"));
    // Here the table name is valid and the schema holds a blank, so the schema has to be checked
    // as well.
    EXPECT_ANY_THROW(h->CreateTransTable("a b", "invhdr", "invdtl", "S", "True"));
    // The companion table's name is built from the structure's code, so the check has to cover
    // that code too. The first argument asks for creation.
    EXPECT_ANY_THROW(h->DoCreateorDeleteAttachTable(true, "", "inv;drop table y", &list));
    // Checked once after all three calls. A step recorded before its name was refused would still
    // be in the list, so zero shows that the check comes first.
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
