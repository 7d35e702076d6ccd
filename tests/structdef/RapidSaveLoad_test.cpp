// The rapid save and load of a structure's row store against real tables of the PostgreSQL and
// the MariaDB of scripts/test-servers: the statements the save collects are run by the test in
// one transaction, as the bulk callers run them, and the load reads them back.
#include "uStructDef.h"

#include "DefinitionText.h"
#include "DbTestSupport.h"
#include "DisplaySeparators.h"
#include "StructDefServer.h"
#include "RowStoreAccess.h"

#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Frame 1 on the primary table t, frame 2 a grid on g; schema in a24 when given.
QString Shape(const QString& schema = QString())
{
    // Only oldamt lacks the a12 mark, so it is loaded and shown but is not among the columns the
    // save writes. The a24 element is left out altogether for an empty schema, and table names
    // then stay unqualified.
    return Definition(Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12>")
                          + Field("amt", "<a12>True</a12><a3>Numeric</a3>") + Field("oldamt")
                          + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12>")
                          + Field("qty", "<a12>True</a12><a3>Numeric</a3>"),
                      QStringLiteral("<a1>sinv</a1>") + (schema.isEmpty() ? QString() : "<a24>" + schema + "</a24>"));
}

// Tests that save and then load use a second structure from Make() for the load where the values
// matter, so what they check comes from the tables and not from values still held by the structure
// that saved.
class RapidSaveLoad : public StructDefServerTest {
protected:
    void SetUp() override
    {
        StartSession("qvrapid");
        // A fatal failure or a skip inside StartSession only returns from StartSession itself.
        // Without this check the lines below would go on to use a session that may not have been
        // opened.
        if (HasFatalFailure() || IsSkipped())
            return;
        gf->MaxRecid = 15;
        gf->MaxLastNo = 99999999;
        Session->Connection->SiteNo = 1;
        // The empty prefix puts the tables in the default schema.
        CreateTables(QString());
    }

    // The prefix is put straight before the table name, so it must bring its own dot, as in
    // "sales.". Table t is made without a mapname column; the test that needs one adds it.
    void CreateTables(const QString& prefix)
    {
        const QString num = Pg ? "numeric" : "decimal";
        DbAdmin->Exec("create table " + prefix + "t (tid " + num + "(16), sourceid " + num
                      + "(16), createdon timestamp null, createdby varchar(50), username varchar(50), "
                        "cancel varchar(1), cancelremarks varchar(100), docno varchar(200), amt "
                      + num + "(10,2))");
        DbAdmin->Exec("create table " + prefix + "g (gid " + num + "(16), tid " + num + "(16), grow " + num
                      + "(5), item varchar(30), qty " + num + "(10,2))");
    }

    // ProbeOptionalColumns finds out which optional columns the table has, so a test that alters t
    // must do so before it calls Make(). Each call also replaces Doc.
    std::unique_ptr<TStructDef> Make(const QString& schema = QString())
    {
        Doc = LoadXMLData(Shape(schema));
        auto s = std::make_unique<TStructDef>(Store.get(), "sinv", "Invoice", QString(), Doc);
        s->ProbeOptionalColumns();
        return s;
    }

    // Runs the collected statements in one transaction and empties the list.
    void Run(TStructDef& s)
    {
        // The list is emptied only after the commit, so a second Run on the same structure does
        // not repeat the inserts. If a statement fails, the transaction is rolled back, the list
        // stays as it was and the exception goes on to the test.
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        try {
            for (int i = 0; i < s.QueryStrList->Count(); ++i)
                Store->ExecSQL(s.QueryStrList->Strings(i), QString(), QString(), false);
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        Session->Commit(conn);
        s.QueryStrList->Clear();
    }

    // A new transaction: docno D1, amt 12.5, grid rows (a, 1) and (b, 2), saved and run.
    double SaveNew(TStructDef& s, const QStringList& items = {"a", "b"})
    {
        // Rows count from 1 while items counts from 0, hence items[r - 1]; qty is simply the row
        // number. Rows beyond items that the caller set beforehand are kept, so setting row 3
        // first and then calling this with the default items saves three grid rows.
        s.SetFieldValue("docno", 1, "D1", "", 0, 0, 0);
        s.SetFieldValue("amt", 1, "12.5", "", 0, 0, 0);
        for (int r = 1; r <= items.size(); ++r) {
            s.SetFieldValue("item", r, items[r - 1], "", 0, 0, 0);
            s.SetFieldValue("qty", r, QString::number(r), "", 0, 0, 0);
        }
        s.RapidSaveRow();
        // The id belongs to the save that has just run, so it is read after RapidSaveRow. Run then
        // puts the rows into the tables under that id.
        const double id = s.PrimaryTableId;
        Run(s);
        return id;
    }

    // Gives the row count and then the items in grow order, as in "2:a,b,". Each row is looked up
    // by its grow number from 1 to the count, so the text also checks the numbering: with rows at
    // grow 1 and 3, it would ask for 1 and 2 and never show the last one.
    QString Rows(const QString& prefix = QString())
    {
        QString out;
        const QString n = DbAdmin->Scalar("select count(*) from " + prefix + "g");
        out += n + ":";
        for (int r = 1; r <= n.toInt(); ++r)
            out += DbAdmin->Scalar("select item from " + prefix + "g where grow = " + QString::number(r)) + ",";
        return out;
    }

    // The document of the latest Make() call.
    IXMLDocument Doc;
};

TEST_P(RapidSaveLoad, NewTransactionGivesAPrimaryInsertThenOneInsertPerGridRow)
{
    auto s = Make();
    EXPECT_TRUE(s->IsCreatedOnDefined);
    s->SetFieldValue("docno", 1, "D1", "", 0, 0, 0);
    s->SetFieldValue("amt", 1, "", "", 0, 0, 0); // an empty number is 0
    s->SetFieldValue("item", 1, "a", "", 0, 0, 0);
    s->SetFieldValue("item", 2, "b", "", 0, 0, 0);
    s->RapidSaveRow();
    // One statement for the row of t and one for each of the two rows of g.
    ASSERT_EQ(s->QueryStrList->Count(), 3) << s->QueryStrList->Text().toStdString();
    // Record ids are held as doubles. RowNumText gives the text that appears in the statements, so
    // the checks below compare like with like.
    const QString tid = TStructDef::RowNumText(s->PrimaryTableId);
    EXPECT_TRUE(s->NewTrans);
    // The bookkeeping columns come first, then the saved fields in document order. oldamt is
    // missing because it is not a saved field.
    EXPECT_TRUE(s->QueryStrList->Strings(0).startsWith("insert into t (tid,createdby,createdon,username,cancel,sourceid,docno,amt) values (" + tid + ","))
        << s->QueryStrList->Strings(0).toStdString();
    for (int r = 1; r <= 2; ++r) {
        const QString& q = s->QueryStrList->Strings(r);
        EXPECT_TRUE(q.startsWith("insert into g (gid,tid,grow,item,qty) values (")) << q.toStdString();
        // The primary id is followed by the row number, matching the tid and grow columns, so each
        // grid row is tied to its parent and its place.
        EXPECT_TRUE(q.contains("," + tid + "," + QString::number(r) + ",")) << q.toStdString();
        EXPECT_TRUE(q.endsWith(",0);")) << "no qty value: 0 " << q.toStdString();
    }
    // One entry for each saved row, in the order of the statements.
    ASSERT_EQ(s->RecordIdList->Count(), 3);
    // An entry is built from padded columns: the frame number in 3 characters, the row number in
    // 5, the record id in 15, then the table name. The size check below adds these up for the
    // one-letter table t.
    EXPECT_TRUE(s->RecordIdList->Strings(0).startsWith("1  1    " + tid));
    EXPECT_TRUE(s->RecordIdList->Strings(1).startsWith("2  1    "));
    EXPECT_TRUE(s->RecordIdList->Strings(2).startsWith("2  2    "));
    EXPECT_TRUE(s->RecordIdList->Strings(2).endsWith("g"));
    EXPECT_EQ(s->RecordIdList->Strings(0).size(), 3 + 5 + 15 + 1);
    Run(*s);
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where tid = " + tid + " and amt = 0 and createdby = 'tester'"), "1");
    EXPECT_EQ(Rows(), "2:a,b,");
}

// The dataset gives a number column's text as the display writes it ("12,5"); the row store
// keeps its numbers in the invariant form whatever the display.
TEST_P(RapidSaveLoad, NumbersLoadWithTheirValueUnderADecimalComma)
{
    // The separators stay changed for the rest of the test, so both the save and the load run
    // under the decimal comma.
    TScopedDotGroupSeparator comma(*gf);
    auto s = Make();
    const double tid = SaveNew(*s);
    // The server does the comparison here, which shows that the stored number is 12.5 and that the
    // comma did not get into the statement.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where amt = 12.5"), "1");
    auto l = Make();
    l->RapidLoadTrans(tid);
    EXPECT_EQ(l->LastSavedRecordid, tid);
    EXPECT_EQ(l->GetFieldValue("amt", 1), "12.5");
    EXPECT_EQ(l->GetFieldValue("qty", 2), "2");
    EXPECT_EQ(TStructDef::RowNumText(l->GetRecordId("item", 2)), DbAdmin->Scalar("select gid from g where grow = 2"));
}

TEST_P(RapidSaveLoad, LoadEditDeleteAndSaveAgain)
{
    auto s = Make();
    // Row 3 is set before SaveNew fills rows 1 and 2, so the saved grid is a, b, c.
    s->SetFieldValue("item", 3, "c", "", 0, 0, 0);
    s->SetFieldValue("qty", 3, "3", "", 0, 0, 0);
    const double tid = SaveNew(*s);
    s->ClearList();

    auto l = Make();
    l->RapidLoadTrans(tid);
    EXPECT_EQ(l->LastSavedRecordid, tid);
    EXPECT_EQ(l->GetFieldValue("docno", 1), "D1");
    EXPECT_EQ(l->GetFieldValue("amt", 1), "12.5"); // a stored 12.50 reads in general form
    // oldamt has no column of its own in t; it takes the loaded value of its partner amt.
    EXPECT_EQ(l->GetFieldValue("oldamt", 1), "12.5");
    EXPECT_EQ(l->GetRowCount(2), 3);
    EXPECT_EQ(l->GetField("item")->FieldValList->CommaText(), "1=a,2=b,3=c");
    // The record id of b, kept to show later that b holds on to its record after moving to another
    // row.
    const double rec2 = l->GetRecordId("item", 2);
    EXPECT_GT(rec2, 0);
    EXPECT_EQ(l->GetParentDocId(2, 2), rec2);
    EXPECT_EQ(l->GetParentDocId(1, 1), tid);
    // One entry for the row of t and three for the grid.
    EXPECT_EQ(l->RecordIdList->Count(), 4);
    EXPECT_EQ(FieldNames(*l), (QStringList{"docno", "amt", "oldamt", "item", "qty"}));

    l->SetFieldValue("docno", 1, "D2", "", 0, 0, 0);
    // The grid goes from a, b, c to b, c, and the new row 3 makes it b, c, d. So b and c must
    // update their own records under new row numbers, d must be inserted and the record of a must
    // be deleted.
    l->DeleteRow(2, 1);
    l->SetFieldValue("item", 3, "d", "", 0, 0, 0);
    l->SetFieldValue("qty", 3, "4", "", 0, 0, 0);
    l->RapidSaveRow();
    // The save writes the rows that exist now; the deletes for records no longer in the grid are
    // added by this separate call, after the updates and inserts.
    l->DeleteExtraRows();
    // This refers to the structure's own list, which Run empties, so the texts have to be checked
    // before Run.
    const TStringList& q = *l->QueryStrList;
    // In order: the update of t, the updates of b and c, the insert of d and the delete of a.
    ASSERT_EQ(q.Count(), 5) << q.Text().toStdString();
    EXPECT_FALSE(l->NewTrans);
    EXPECT_TRUE(q[0].startsWith("update t set ")) << q[0].toStdString();
    // An update leaves the creator recorded by the first save alone.
    EXPECT_FALSE(q[0].contains("createdby"));
    EXPECT_TRUE(q[0].endsWith(" where tid=" + TStructDef::RowNumText(tid)));
    EXPECT_TRUE(q[1].startsWith("update g set ")) << q[1].toStdString();
    EXPECT_TRUE(q[1].endsWith(" where gid=" + TStructDef::RowNumText(rec2)));
    EXPECT_TRUE(q[3].startsWith("insert into g ")) << q[3].toStdString();
    EXPECT_TRUE(q[4].startsWith("Delete from g where gid=")) << q[4].toStdString();
    Run(*l);
    EXPECT_EQ(Rows(), "3:b,c,d,");
    // b was row 2 and is now row 1, still under the same gid.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from g where gid = " + TStructDef::RowNumText(rec2) + " and grow = 1"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select docno from t"), "D2");

    // Nothing deleted since the load: no delete statement.
    l->RapidLoadTrans(tid);
    // The reload made the stored rows the new starting point, so the earlier deletion is not
    // repeated.
    l->DeleteExtraRows();
    EXPECT_EQ(l->QueryStrList->Count(), 0);
}

TEST_P(RapidSaveLoad, AnInsertedRowLeavesEveryRecordWithItsData)
{
    auto s = Make();
    s->SetFieldValue("item", 3, "c", "", 0, 0, 0);
    const double tid = SaveNew(*s);
    // The ids are read from the table before the insertion, so the final check does not depend on
    // what the structure says about them.
    const QString gidOfB = DbAdmin->Scalar("select gid from g where item = 'b'");
    const QString gidOfC = DbAdmin->Scalar("select gid from g where item = 'c'");

    auto l = Make();
    l->RapidLoadTrans(tid);
    // The new row pushes b from row 2 to 3 and c from 3 to 4. Their record ids have to move with
    // them; if the ids stayed with the row numbers, the update would write "new" over the record
    // of b.
    l->InsertRow(2, 2);
    l->SetFieldValue("item", 2, "new", "", 0, 0, 0);
    l->SetFieldValue("qty", 2, "9", "", 0, 0, 0);
    l->RapidSaveRow();
    l->DeleteExtraRows();
    Run(*l);
    EXPECT_EQ(Rows(), "4:a,new,b,c,");
    EXPECT_EQ(DbAdmin->Scalar("select item from g where gid = " + gidOfB), "b");
    EXPECT_EQ(DbAdmin->Scalar("select item from g where gid = " + gidOfC), "c");
}

TEST_P(RapidSaveLoad, QuotesAndBackslashesRoundTrip)
{
    auto s = Make();
    // The stored text is C:\x'y. By default MariaDB reads a backslash in a string literal as an
    // escape and PostgreSQL does not, so the same value needs different statement text on each
    // server to come back unchanged.
    s->SetFieldValue("docno", 1, "C:\\x'y", "", 0, 0, 0);
    s->SetFieldValue("item", 1, "it's", "", 0, 0, 0);
    s->RapidSaveRow();
    const double tid = s->PrimaryTableId;
    Run(*s);
    auto l = Make();
    l->RapidLoadTrans(tid);
    EXPECT_EQ(l->GetFieldValue("docno", 1), "C:\\x'y");
    EXPECT_EQ(l->GetFieldValue("item", 1), "it's");
}

TEST_P(RapidSaveLoad, SchemaQualifiedStructureIsWrittenAndReadThere)
{
    // In MariaDB a schema is the same thing as a database, so the test's own database is named and
    // the tables from SetUp serve. PostgreSQL gets a separate schema with its own pair of tables.
    const QString schema = Pg ? QStringLiteral("sales") : Db;
    if (Pg) {
        DbAdmin->Exec("create schema sales");
        CreateTables("sales.");
    }
    if (Pg) { // a write to the default schema fails
        DbAdmin->Exec("drop table t");
        DbAdmin->Exec("drop table g");
    }
    auto s = Make(schema);
    // companyname already carries the dot, ready to stand before a table name.
    EXPECT_EQ(s->companyname, schema + ".");
    const double tid = SaveNew(*s);
    EXPECT_EQ(Rows(schema + "."), "2:a,b,");
    auto l = Make(schema);
    l->RapidLoadTrans(tid);
    EXPECT_EQ(l->GetFieldValue("item", 2), "b");
    EXPECT_EQ(l->GetFieldValue("docno", 1), "D1");
}

TEST_P(RapidSaveLoad, CsvModeCollectsRowsPerTable)
{
    auto s = Make();
    // Has to be set before the save: the rows then go to RapidDataList and no statements are
    // collected.
    s->bStoreDataAsCSVFile = true;
    s->SetFieldValue("docno", 1, "D1", "", 0, 0, 0);
    s->SetFieldValue("item", 1, "a", "", 0, 0, 0);
    s->SetFieldValue("item", 2, "", "", 0, 0, 0);
    s->RapidSaveRow();
    EXPECT_EQ(s->QueryStrList->Count(), 0);
    ASSERT_TRUE(s->RapidDataList);
    ASSERT_EQ(s->RapidDataList->size(), 2u);
    const TRapidDataRec& t = *(*s->RapidDataList)[0];
    const TRapidDataRec& g = *(*s->RapidDataList)[1];
    EXPECT_EQ(t.TblName, "t");
    EXPECT_EQ(t.FldVals->Count(), 1);
    EXPECT_EQ(g.TblName, "g");
    EXPECT_EQ(g.FldNames, "gid,tid,grow,item,qty");
    ASSERT_EQ(g.FldVals->Count(), 2);
    // The values follow the order of FldNames: after gid and tid come grow 2, null for the empty
    // text and 0 for the number that was never set.
    EXPECT_TRUE(g.FldVals->Strings(1).endsWith("|2|null|0")) << g.FldVals->Strings(1).toStdString();
}

TEST_P(RapidSaveLoad, LoadFailuresNameTheirStatementAndRestoreTheFieldOrder)
{
    auto s = Make();
    // The primary table has no row for the id.
    try {
        // No transaction has been saved yet, so the id finds no row in t. FAIL() is reached only
        // if the load does not throw.
        s->RapidLoadTrans(424242);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Data stored in t is improper. Cannot load transaction");
    }
    // Loading changes the order of the fields while it works, so the document order has to be put
    // back on the way out of an exception too.
    EXPECT_EQ(FieldNames(*s), (QStringList{"docno", "amt", "oldamt", "item", "qty"}));

    // A column the table does not have.
    DbAdmin->Exec("alter table g drop column qty");
    // Saves a transaction that fits the reduced table: with SaveValue off, qty stays out of the
    // insert. The row of t then loads, and the failure comes from the grid's select, which still
    // names a.qty.
    const double tid = [&] {
        auto n = Make();
        n->GetField("qty")->SaveValue = false;
        n->SetFieldValue("item", 1, "a", "", 0, 0, 0);
        n->RapidSaveRow();
        const double id = n->PrimaryTableId;
        Run(*n);
        return id;
    }();
    try {
        s->RapidLoadTrans(tid);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to load. SQL : Select a.gid, a.item, a.qty,a.grow from "))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(LogText().contains("LOG\\uStoreData\\LoadIntoDataSet - ")) << LogText().toStdString();
    EXPECT_EQ(FieldNames(*s), (QStringList{"docno", "amt", "oldamt", "item", "qty"}));
    // The loading mark must be cleared after a failure as well, or the structure would go on as if
    // the load were still running.
    EXPECT_FALSE(TRowStoreAccess::Loading(*s));
}

TEST_P(RapidSaveLoad, SourceKeyValuesAreLookedUpAndSchemaValuesChecked)
{
    DbAdmin->Exec("create table party (partyid " + QString(Pg ? "numeric" : "decimal") + "(16), pname varchar(30))");
    DbAdmin->Exec("insert into party values (5, 'Acme')");
    // docno becomes a field that shows pname from party but stores the id of the party row. The
    // setup is repeated for every structure because these settings belong to the structure, not to
    // the table.
    const auto make = [&] {
        auto s = Make();
        const pFld f = s->GetField("docno");
        f->SourceKey = true;
        f->SourceField = "pname";
        f->Sourcetable = "party";
        f->CField = "oldamt"; // a field without a table: its value names a schema
        return s;
    };
    auto s = make();
    // The 5 is the id that goes with the shown text "Acme"; the save writes the id, and the load
    // turns it back into the name.
    s->SetFieldValue("docno", 1, "Acme", "", 5, 0, 0);
    s->RapidSaveRow();
    const double tid = s->PrimaryTableId;
    EXPECT_TRUE(s->QueryStrList->Strings(0).contains(",5,")) << "the id is stored";
    Run(*s);

    auto l = make();
    l->RapidLoadTrans(tid);
    EXPECT_EQ(l->GetFieldValue("docno", 1), "Acme");
    EXPECT_EQ(l->GetIDValue("docno", 1), 5);

    // An empty stored id finds nothing and is no error.
    DbAdmin->Exec("update t set docno = null");
    l->RapidLoadTrans(tid);
    EXPECT_TRUE(l->GetFieldValue("docno", 1).isEmpty());

    // A schema value that is no identifier never reaches a statement.
    auto bad = make();
    bad->SetFieldValue("oldamt", 1, "x;drop table t--", "", 0, 0, 0);
    // GetValueFromTable works on the structure's current field, so fld has to be set first.
    bad->fld = bad->GetField("docno");
    EXPECT_THROW(bad->GetValueFromTable(1), EQvError);
    // Table t is still there with the single row saved above.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), "1");
}

TEST_P(RapidSaveLoad, GeneratedTransactionIsSavedAndLoadedBySourceAndMap)
{
    // The column must exist before Make(), which looks for it once and sets IsMapNameDefined.
    DbAdmin->Exec("alter table t add mapname varchar(30)");
    auto s = Make();
    ASSERT_TRUE(s->IsMapNameDefined);
    s->SetFieldValue("docno", 1, "sourcerecordid", "", 0, 0, 0);
    s->SetFieldValue("item", 1, "primaryrecordid", "", 0, 0, 0);
    // 77 is the source record and 88 the primary record, so the marker in docno becomes 77 and the
    // one in item becomes 88. The map name and source id are set for this save only and are
    // cleared again, as the next two checks show.
    s->RapidStoreChildTrans("m1", 77, 88);
    EXPECT_TRUE(s->MapName.isEmpty());
    EXPECT_EQ(s->SourceId, 0);
    // The markers became the numbers they stand for, in the statements and in the store.
    EXPECT_EQ(s->GetFieldValue("docno", 1), "77");
    EXPECT_EQ(s->GetFieldValue("item", 1), "88");
    // Map name, source id and then docno, whose marker has also become 77.
    EXPECT_TRUE(s->QueryStrList->Strings(0).contains(",'m1',77,77,")) << s->QueryStrList->Strings(0).toStdString();
    const double child = s->PrimaryTableId;
    Run(*s);
    // Another map's transaction of the same source is not the one asked for.
    auto other = Make();
    other->RapidStoreChildTrans("m2", 77, 88);
    Run(*other);

    auto l = Make();
    // Set before the load so that the first table is searched by source id and map name instead of
    // by its own id.
    l->ChildTrans = true;
    l->RapidLoadChildTrans("m1", 77);
    // Two transactions now share source 77, so finding this one shows that the map name takes part
    // in the search.
    EXPECT_EQ(l->LastSavedRecordid, child);
    EXPECT_EQ(l->GetFieldValue("item", 1), "88");
    EXPECT_EQ(l->ChildDoc, "F");
    EXPECT_TRUE(l->MapName.isEmpty());
    // A map that generated nothing is no error.
    l->RapidLoadChildTrans("nomap", 77);
    // The load before this one filled a grid row; a search that finds nothing must clear it and
    // reset the id, so no values of the earlier transaction remain.
    EXPECT_EQ(l->LastSavedRecordid, 0);
    EXPECT_EQ(l->GetRowCount(2), 0);
}

TEST_P(RapidSaveLoad, EncryptedValuesAreStoredCipheredAndNeverTracedInClear)
{
    gf->DoDebug->debugcomp = QStringLiteral("rapid"); // trace lines kept in memory
    auto s = Make();
    // The mark belongs to the field of this one structure, so the loading structure below needs it
    // as well to get the clear text back.
    s->GetField("docno")->EncryptValue = true;
    s->SetFieldValue("docno", 1, "secret-77", "", 0, 0, 0);
    s->RapidSaveRow();
    const double tid = s->PrimaryTableId;
    Run(*s);
    // Read directly from the table, without the structure that would decipher it.
    EXPECT_NE(DbAdmin->Scalar("select docno from t"), "secret-77");
    auto l = Make();
    l->GetField("docno")->EncryptValue = true;
    l->RapidLoadTrans(tid);
    EXPECT_EQ(l->GetFieldValue("docno", 1), "secret-77");
    const QString trace = gf->DoDebug->tracefile.Text();
    // The field is still traced by name, with a placeholder for its value, so the trace shows that
    // it was handled.
    EXPECT_TRUE(trace.contains("docno = <encrypted>")) << trace.toStdString();
    EXPECT_FALSE(trace.contains("secret-77"));
}

// Every test of the fixture runs once for each of the two values.
INSTANTIATE_TEST_SUITE_P(Servers, RapidSaveLoad, ::testing::Values("PG", "MY"));

// ---- Statement texts per database type ------------------------------------------------------

class LoadTextTest : public DefinitionTest {};

// Only the text of the select is compared, so no server is needed. The fields are numbered docno
// 0, memo 1 and item 2.
TEST_F(LoadTextTest, LoadStatementPerDatabaseType)
{
    auto s = Load(Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12>") + Field("memo", "<a12>True</a12><a3>Text</a3>")
                  + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12>"));
    // Set by hand because there is no table here to probe; it brings the cancel columns into the
    // select.
    s->IsCancelDefined = true;
    s->Recid = 12;
    // The cases differ in how a table is named (quoted upper case with "as", plain upper case,
    // lower case) and in whether the Text field memo is cast.
    struct Case {
        const char* dbType;
        const char* version;
        const char* first;
        const char* grid;
    } cases[] = {
        {"access", "", "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.memo from \"T\" as a where a.tid = 12",
         "Select a.gid, a.item,a.grow from \"G\" as a where a.tid = 12 Order by grow"},
        {"ms sql", "Above 2012",
         "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , a.docno, cast(a.memo as text) as memo from T a where a.tid = 12",
         "Select a.gid, a.item,a.grow from G a where a.tid = 12 Order by grow"},
        {"mysql", "", "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.memo from t a where a.tid = 12",
         "Select a.gid, a.item,a.grow from g a where a.tid = 12 Order by grow"},
    };
    for (const Case& c : cases) {
        Conn.DbType = c.dbType;
        Conn.MsDBverno = c.version;
        // SetGroup names the table to read and the primary table. The number given to
        // LoadQueryText is the index of that table's first field: 0 for docno in t, 2 for item in
        // g.
        TRowStoreAccess::SetGroup(*s, "t", "t");
        EXPECT_EQ(s->LoadQueryText(0), c.first) << c.dbType;
        TRowStoreAccess::SetGroup(*s, "g", "t");
        EXPECT_EQ(s->LoadQueryText(2), c.grid) << c.dbType;
    }
    // A generated transaction's first table by source id and the bound map name.
    Conn.DbType = "postgre";
    s->ChildTrans = true;
    s->PrimaryTableId = 7;
    // The loop left the group on g, so it is set back to t. With ChildTrans on, the 7 in
    // PrimaryTableId is compared with SourceId, and the map name stays a bound parameter instead
    // of becoming part of the text.
    TRowStoreAccess::SetGroup(*s, "t", "t");
    EXPECT_EQ(s->LoadQueryText(0), "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.memo from T a "
                                   "where a.SourceId = 7 and a.mapname = :mapname");
    // Names that are no identifiers are refused.
    s->flds[0]->FieldName = "docno from t; drop table t; --";
    // Field names go into the statement as they are and cannot be bound like values, so the name
    // is checked when the text is built.
    EXPECT_THROW(s->LoadQueryText(0), EQvError);
}

} // namespace
