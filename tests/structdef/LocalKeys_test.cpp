// The local-dataset key, prefix and digit fields a structure names, and the probe of its primary
// table for the optional standard columns, on real tables of the PostgreSQL and the MariaDB of
// scripts/test-servers.
#include "uStructDef.h"

#include "OfflineSessionTest.h"

#include "DbTestSupport.h"

#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Member order matters, because the tests fill rows by position: {"docno", false, false,
// "AutoGenerate"} sets the mode and leaves the custom type empty. The defaults describe a visible
// field in accept mode without a key mark, so {"party"} alone is a plain field.
struct FieldRow {
    const char* name;
    bool hidden = false;
    bool noDuplicate = false;
    const char* modeOfEntry = "accept";
    const char* custType = "";
};

// Appends to whatever the structure already holds, so a second call extends the list. Row order
// becomes field order, which decides the answer wherever the first match wins.
void AddFields(TStructDef& s, const std::vector<FieldRow>& rows)
{
    for (const FieldRow& row : rows) {
        auto f = std::make_unique<TFld>();
        f->FieldName = QLatin1String(row.name);
        f->hidden = row.hidden;
        f->NoDuplicate = row.noDuplicate;
        f->ModeofEntry = QLatin1String(row.modeOfEntry);
        f->CustType = QLatin1String(row.custType);
        s.flds.push_back(std::move(f));
    }
}

// The lookups read only the records and the settings object: a session whose connection is
// described but never opened serves them.
class LocalKeysTest : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        s = std::make_unique<TStructDef>(Store.get());
        s->Transid = QStringLiteral("sinv");
    }
    void TearDown() override
    {
        // The structure was built on the raw Store pointer, so it goes before the base class tears
        // its session down.
        s.reset();
        OfflineSessionTest::TearDown();
    }

    std::unique_ptr<TStructDef> s;
};

TEST_F(LocalKeysTest, UniqueFieldIsTheFirstVisibleNoDuplicateFieldEvenAfterAnAutoNumber)
{
    // "hid" carries the no-duplicate mark but is hidden, and "docno" is only auto-numbered, so
    // both are passed over. "invno" is the first visible field with the mark, and "later" is never
    // reached.
    AddFields(*s, {{"hid", true, true},
                   {"docno", false, false, "AutoGenerate"},
                   {"party"},
                   {"invno", false, true},
                   {"later", false, true}});
    EXPECT_EQ(s->LDSGetUniqueField(s->Transid), "invno");
    // A result found among the fields is the caller's to keep.
    EXPECT_TRUE(s->LDSUniqueFld.isEmpty());
}

TEST_F(LocalKeysTest, CustomTypeLdsAutoGenCountsHiddenOrNot)
{
    // "serial" is hidden and still wins, unlike a hidden no-duplicate field. It also stands before
    // "invno"; with the two the other way round, as in the configuration test below, "invno" is
    // the answer, so position decides between the two kinds of key.
    AddFields(*s, {{"party"}, {"serial", true, false, "accept", "LDSAutoGen"}, {"invno", false, true}});
    EXPECT_EQ(s->LDSGetUniqueField(s->Transid), "serial");
}

TEST_F(LocalKeysTest, WithoutAKeyTheFirstVisibleAutoNumberedThenVisibleFieldIsKept)
{
    struct Case {
        std::vector<FieldRow> fields;
        const char* expected;
    };
    // In the first case "hid" is hidden and "party" is not auto-numbered, so "docno" wins whatever
    // the case of its mode. In the second no field is auto-numbered and the first visible one
    // serves. With all fields hidden, or none at all, the name is empty.
    const Case cases[] = {
        {{{"hid", true, false, "autogenerate"}, {"party"}, {"docno", false, false, "AUTOGENERATE"}, {"docno2", false, false, "autogenerate"}},
         "docno"},
        {{{"hid", true}, {"party"}, {"amount"}}, "party"},
        {{{"a", true}, {"b", true}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // A new structure for each case: the fallback answer is stored in LDSUniqueFld, and a
        // shared structure would return the first case's name for the later ones.
        TStructDef t(Store.get());
        AddFields(t, c.fields);
        EXPECT_EQ(t.LDSGetUniqueField(QStringLiteral("sinv")), c.expected);
        EXPECT_EQ(t.LDSUniqueFld, c.expected);
    }

    // Kept: a field added afterwards does not change the answer.
    AddFields(*s, {{"party"}});
    EXPECT_EQ(s->LDSGetUniqueField(s->Transid), "party");
    // "invno" would be the key on a fresh scan, so getting "party" again shows that the stored
    // name is used.
    AddFields(*s, {{"invno", false, true}});
    EXPECT_EQ(s->LDSGetUniqueField(s->Transid), "party");
}

TEST_F(LocalKeysTest, ConfigurationLineWinsOverTheFieldsAndOtherStructuresFallBack)
{
    AddFields(*s, {{"invno", false, true}, {"serial", false, false, "accept", "ldsautogen"}});
    Session->gf->LDSUniqueStructFieldList = std::make_unique<TStringList>();
    // Each line is structure=field. The line for another structure comes first, so the lookup has
    // to match the name rather than take the first entry.
    Session->gf->LDSUniqueStructFieldList->Add(QStringLiteral("sord=orderno"));
    Session->gf->LDSUniqueStructFieldList->Add(QStringLiteral("sinv=party"));
    EXPECT_EQ(s->LDSGetUniqueField(QStringLiteral("sinv")), "party");
    // The configured name is not stored, which leaves the next call free to answer for a different
    // structure.
    EXPECT_TRUE(s->LDSUniqueFld.isEmpty());
    // "spur" has no line, so the fields decide: "invno" stands before the custom-typed "serial".
    EXPECT_EQ(s->LDSGetUniqueField(QStringLiteral("spur")), "invno");

    // A name already set wins over the configuration.
    s->LDSUniqueFld = QStringLiteral("given");
    EXPECT_EQ(s->LDSGetUniqueField(QStringLiteral("sinv")), "given");
}

TEST_F(LocalKeysTest, PrefixAndDigitFieldsByCustomTypeOrTheirSetNames)
{
    // "pfx" is hidden and precedes "pfx2", so the expected prefix field shows both that hidden
    // fields count and that the first match wins.
    AddFields(*s, {{"party"},
                   {"pfx", true, false, "accept", "LdsPrefix"},
                   {"pfx2", false, false, "accept", "ldsprefix"},
                   {"digits", false, false, "accept", "ldsautogendigits"}});
    EXPECT_EQ(s->LDSGetField(s->Transid, QStringLiteral("ldsprefix")), "pfx");
    EXPECT_EQ(s->LDSGetField(QString(), QStringLiteral("LDSAUTOGENDIGITS")), "digits");
    EXPECT_EQ(s->LDSGetField(s->Transid, QStringLiteral("nosuchtype")), "");

    // Names set on the structure take precedence over the custom types still present in the
    // fields.
    s->LDSPrefixFld = QStringLiteral("setpfx");
    s->LDSAutoGenDigitFld = QStringLiteral("setdigits");
    EXPECT_EQ(s->LDSGetField(s->Transid, QStringLiteral("LdsPrefix")), "setpfx");
    EXPECT_EQ(s->LDSGetField(s->Transid, QStringLiteral("ldsautogendigits")), "setdigits");
}

// ---- The probe of the primary table ---------------------------------------------------------

class ProbeColumns : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvlkeys");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Struct_Keys_Pw_3"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session->ErrorStr.isEmpty()) << Session->ErrorStr.toStdString();
        Session->gf->Qvp_logstr = QStringLiteral("LOG");
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    void TearDown() override
    {
        // The provider holds a raw pointer to the session, so it is released first.
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    // Runs the probe on a structure that has only its table and schema set. An exception from the
    // probe passes through to the test, and the unique_ptr frees the structure.
    std::unique_ptr<TStructDef> Probed(const QString& table, const QString& schema = QString())
    {
        auto s = std::make_unique<TStructDef>(Store.get());
        s->PrimaryTable = table;
        s->SchemaName = schema;
        s->ProbeOptionalColumns();
        return s;
    }

    // Packs the flags into one string, one digit each in the order listed below, so a failed
    // comparison shows which flag differs. Created-on, site number and map name alone give
    // "10010010".
    static QString Flags(const TStructDef& s)
    {
        QString out;
        for (bool b : {s.IsCreatedOnDefined, s.IsModifiedOnDefined, s.IsUserNameDefined, s.IsSiteNoDefined,
                       s.IsCancelDefined, s.IsTransIdDefined, s.IsMapNameDefined, s.IsAppDescDefined})
            out += b ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }

    bool Pg = false;
    // Declared before Store, so even without TearDown the session outlives the provider that
    // points to it.
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
};

TEST_P(ProbeColumns, FlagsFollowTheColumnsWhateverTheirCase)
{
    // PostgreSQL folds the unquoted MODIFIEDON to lower case while MariaDB keeps it as written, so
    // the flag must not depend on the case of the reported name.
    DbAdmin->Exec("create table sinv (sinvid numeric(16), createdon date, MODIFIEDON date, username varchar(50), "
                  "siteno numeric(5), cancel varchar(1), transid varchar(5), mapname varchar(20), "
                  "app_desc numeric(1), amount numeric(10,2))");
    // Only this table gets rows; the other two stay empty, and their flags must still follow from
    // the columns alone.
    DbAdmin->Exec("insert into sinv (sinvid, amount) values (0, 5), (7, 9)");
    DbAdmin->Exec("create table sord (sordid numeric(16), createdon date, siteno numeric(5), mapname varchar(20))");
    DbAdmin->Exec("create table bare (bareid numeric(16), amount numeric(10,2))");

    auto full = Probed(QStringLiteral("sinv"));
    EXPECT_EQ(Flags(*full), "11111111");
    EXPECT_TRUE(full->companyname.isEmpty());
    EXPECT_EQ(Flags(*Probed(QStringLiteral("sord"))), "10010010");
    EXPECT_EQ(Flags(*Probed(QStringLiteral("bare"))), "00000000");
}

TEST_P(ProbeColumns, TableWithoutItsIdColumnIsProbedByTheSecondQuery)
{
    // The key is docid, not the sretid that the table name would suggest.
    DbAdmin->Exec("create table sret (docid numeric(16), createdon date, cancel varchar(1))");
    DbAdmin->Exec("insert into sret values (1, null, 'F')");
    auto s = Probed(QStringLiteral("sret"));
    EXPECT_EQ(Flags(*s), "10001000");
    // The failing first query was logged by the dataset; the probe goes on.
    EXPECT_TRUE(LogText().contains(QStringLiteral("\\uXDS\\open - "))) << LogText().toStdString();
}

TEST_P(ProbeColumns, FirstQueryFailingInsideATransactionLeavesItUsable)
{
    DbAdmin->Exec("create table sret (docid numeric(16), siteno numeric(5))");
    DbAdmin->Exec("create table kept (a numeric(5))");
    // In PostgreSQL a failed statement blocks the rest of its transaction until a rollback, so
    // without recovery inside the probe the insert below would fail.
    Session->StartTransaction(Session->Connection->ConnectionName);
    ASSERT_TRUE(Session->InTransaction());
    EXPECT_EQ(Flags(*Probed(QStringLiteral("sret"))), "00010000");
    Store->ExecSQL(QStringLiteral("insert into kept values (1)"), QString(), QString(), false);
    Session->Commit(Session->Connection->ConnectionName);
    // Counted over the admin connection, which sees the row only if the session's commit took
    // effect.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from kept"), "1");
}

TEST_P(ProbeColumns, SchemaNameQualifiesTheTable)
{
    // The PostgreSQL schema, or the MariaDB database, the table lives in.
    const QString schema = Pg ? QStringLiteral("sales") : Db;
    // On MariaDB the schema is the test database itself, which already exists.
    if (Pg)
        DbAdmin->Exec("create schema sales");
    DbAdmin->Exec("create table " + schema + ".sinv (sinvid numeric(16), username varchar(50))");
    auto s = Probed(QStringLiteral("sinv"), schema);
    // The qualifier is kept with its trailing dot, ready to stand before a table name.
    EXPECT_EQ(s->companyname, schema + ".");
    EXPECT_EQ(Flags(*s), "00100000");
    if (Pg) { // Not on the search path: the bare name is not found.
        EXPECT_THROW(Probed(QStringLiteral("sinv")), std::exception);
    }
}

TEST_P(ProbeColumns, MissingTableOrNamesThatAreNoIdentifiersRaise)
{
    EXPECT_THROW(Probed(QStringLiteral("nosuchtable")), std::exception);
    DbAdmin->Exec("create table sinv (sinvid numeric(16), username varchar(50))");
    // A table name with extra SQL, a schema name with extra SQL, and an empty table name. These
    // must raise EQvError itself, whereas for the missing table any standard exception will do.
    for (const auto& [table, schema] : std::initializer_list<std::pair<QString, QString>>{
             {QStringLiteral("sinv where 1=1; drop table sinv; --"), QString()},
             {QStringLiteral("sinv"), QStringLiteral("x; drop table sinv; --")},
             {QString(), QString()}}) {
        EXPECT_THROW(Probed(table, schema), EQvError) << table.toStdString() << " / " << schema.toStdString();
    }
    // The count also proves that the table still exists: had a drop been carried out, this query
    // would fail.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sinv"), "0");
}

// The parameter picks the server, and SetUp compares it with "PG" to set the Pg flag.
INSTANTIATE_TEST_SUITE_P(Servers, ProbeColumns, ::testing::Values("PG", "MY"));

} // namespace
