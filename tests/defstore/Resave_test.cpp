// A save replaces a definition's rows by deleting and inserting them: the columns of the stored
// row that the writer does not write itself must survive a re-save unchanged.

#include "StoreFixture.h"

#include "DbTestSupport.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFile>
#include <QRegularExpression>

#include <iterator>
#include <optional>

namespace {

QString MarkerOf(const IXMLDocument& d)
{
    return d ? d->DocumentElement().Attributes("marker") : QString("<null>");
}

// Every row of a definition as text, nulls as "<null>", in blobno order; the update stamp (which
// a second save changes) only as null, empty or set, in its column and in the document.
QList<QStringList> DefinitionRows(TDBManager& dbm, const QString& table, const QString& name)
{
    QList<QStringList> rows = SelectRows(dbm,
                      QString("select name, caption, blobno, createdon, createdby, importedon, importedby, "
                              "updatedby, readonly, updusername, case when updatedon is null then 'null' when "
                              "updatedon = '' then 'empty' else 'set' end, props from %1 where name = :n "
                              "order by blobno")
                          .arg(table),
                      {name}, "<null>");
    for (QStringList& row : rows)
        row.last().replace(QRegularExpression("updatedon=\"[^\"]*\""), "updatedon=\"set\"");
    return rows;
}

} // namespace

// A re-save writes the row and the pieces of its text in one insert: the rows are those the
// first save's insert and piece writes left, empty and null columns alike, with one piece or
// several.
TEST_P(StoreTest, AResaveWritesTheRowsTheFirstSaveWrote)
{
    Tracing();
    for (const char* table : {"iviews", "qvprops"}) {
        for (const int fields : {3, 4000}) {
            SCOPED_TRACE(QString("%1, %2 fields").arg(table).arg(fields).toStdString());
            const QString name = QString("Rows%1").arg(fields);
            const IXMLDocument doc = Definition("rows", fields);
            store->SetStructure(table, name, "Rows", doc, false);
            const QList<QStringList> first = DefinitionRows(*dbm, table, name);
            ASSERT_EQ(first.size() > 1, fields > 3);
            Trace.clear();
            store->SetStructure(table, name, "Rows", doc, false);
            EXPECT_EQ(DefinitionRows(*dbm, table, name), first);
            EXPECT_EQ(Trace.filter(QString("update %1 ").arg(table), Qt::CaseInsensitive), QStringList());
            EXPECT_EQ(Trace.filter(QString("insert into %1 ").arg(table), Qt::CaseInsensitive).size(), 1);
            EXPECT_EQ(MarkerOf(store->GetStructure(table, name, "", "")), "rows");
        }
    }
}

TEST_P(StoreTest, AResavedPageKeepsTheColumnsTheWriterDoesNotWrite)
{
    DbAdmin->Exec("insert into qvpages (name, caption, blobno, img, visible, type, parent, ordno, levelno, "
                  "updatedby, category, pagetype, INTVIEW, webenable, shortcut, icon, websubtype, workflow, "
                  "readonly, updusername) values ('Sales', 'Sales page', 1, 's.png', 'T', 'p', 'Head', 4, 1, "
                  "'earlier', 'sales', 'web', 'T', 'Y', 'Ctrl+S', 'icons/s.svg', 'grid', 'T', 'T', 'someone')");
    // More than one piece, so the columns must reach every piece row.
    IXMLDocument doc = Definition("resaved", 1500);
    store->SetStructure("qvpages", "Sales", "Sales, renamed", doc, false);

    EXPECT_GE(RowCount("qvpages", "name = 'Sales'"), 2);
    const struct {
        const char* column;
        const char* value;
    } kept[] = {
        {"category", "sales"},     {"pagetype", "web"},    {"intview", "T"},       {"webenable", "Y"},
        {"shortcut", "Ctrl+S"},    {"icon", "icons/s.svg"}, {"websubtype", "grid"}, {"workflow", "T"},
        {"readonly", "T"},         {"updusername", "someone"},
        // The page columns the writer copies from the stored row.
        {"img", "s.png"},          {"visible", "T"},       {"type", "p"},          {"parent", "Head"},
    };
    for (const auto& k : kept)
        EXPECT_EQ(RowCount("qvpages", QString("name = 'Sales' and %1 = '%2'").arg(k.column, k.value)),
                  RowCount("qvpages", "name = 'Sales'"))
            << k.column;
    EXPECT_EQ(DbAdmin->Scalar("select ordno from qvpages where name = 'Sales' and blobno = 1").toDouble(), 4);
    EXPECT_EQ(DbAdmin->Scalar("select levelno from qvpages where name = 'Sales' and blobno = 1").toDouble(), 1);
    // What the writer writes is still its own.
    EXPECT_EQ(DbAdmin->Scalar("select caption from qvpages where name = 'Sales' and blobno = 1"), "Sales, renamed");
    EXPECT_EQ(DbAdmin->Scalar("select updatedby from qvpages where name = 'Sales' and blobno = 1"), "tester");
    EXPECT_EQ(MarkerOf(store->GetPage("Sales", "", "")), "resaved");
    EXPECT_TRUE(QFile::exists(CachePath("Sales.qvpages")));
}

TEST_P(StoreTest, AResavedPageKeepsItsNullsNull)
{
    // A page without an order number: neither the writer nor the carried values make it 0.
    DbAdmin->Exec("insert into qvpages (name, caption, blobno, type, levelno) values ('Bare', 'Bare', 1, 'p', 2)");
    store->SetStructure("qvpages", "Bare", "Bare", Definition("bare"), false);
    EXPECT_EQ(RowCount("qvpages", "name = 'Bare' and ordno is null and category is null and shortcut is null"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select levelno from qvpages where name = 'Bare'").toDouble(), 2);

    // A new page still gets none of the page columns and no cache file.
    store->SetStructure("qvpages", "Fresh", "Fresh", Definition("fresh"), false);
    EXPECT_EQ(RowCount("qvpages", "name = 'Fresh' and img is null and type is null and ordno is null and "
                                  "category is null and pagetype is null"),
              1);
    EXPECT_FALSE(QFile::exists(CachePath("Fresh.qvpages")));
}

TEST_P(StoreTest, EveryDefinitionTableKeepsItsUnwrittenColumnsOnAResave)
{
    const struct {
        const char* table;
        const char* extra; // "column = 'value'" pairs set on the stored row, joined by commas
        const char* check; // the same as a condition
    } cases[] = {
        {"tstructs", "readonly = 'T', updusername = 'someone', workflow = 'T'",
         "readonly = 'T' and updusername = 'someone' and workflow = 'T'"},
        {"iviews", "readonly = 'T', updusername = 'someone'", "readonly = 'T' and updusername = 'someone'"},
        {"qvprops", "readonly = 'T', updusername = 'someone'", "readonly = 'T' and updusername = 'someone'"},
        {"printprops", "readonly = 'T', updusername = 'someone'", "readonly = 'T' and updusername = 'someone'"},
        {"pdfprops", "readonly = 'T', updusername = 'someone', transid = 'ord'",
         "readonly = 'T' and updusername = 'someone' and transid = 'ord'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        store->SetStructure(c.table, "Kept", "Kept", Definition("first"), false);
        DbAdmin->Exec(QString("update %1 set %2 where name = 'Kept'").arg(c.table, c.extra));
        store->SetStructure(c.table, "Kept", "Kept again", Definition("second"), false);
        EXPECT_EQ(RowCount(c.table, QString("name = 'Kept' and caption = 'Kept again' and ") + c.check), 1);
        EXPECT_EQ(MarkerOf(store->GetStructure(c.table, "Kept", "", "")), "second");
    }

    // A structure document that speaks of its workflow sets it; one that does not keeps it.
    IXMLDocument off = Definition("off");
    off->DocumentElement().SetAttributes("wflow", "F");
    store->SetStructure("tstructs", "Kept", "Kept", off, false);
    EXPECT_EQ(DbAdmin->Scalar("select workflow from tstructs where name = 'Kept'"), "F");
    EXPECT_EQ(RowCount("tstructs", "name = 'Kept' and readonly = 'T'"), 1);
}

TEST_P(StoreTest, APerUserResaveKeepsTheStoredTransidAndFlags)
{
    // The writer by name and user does not write transid; the list view's key needs it.
    store->SetStructure("lviews", "Orders", "Orders", "bob", "T1", Definition("first"), false);
    DbAdmin->Exec("update lviews set readonly = 'T', updusername = 'someone' where name = 'Orders'");
    store->SetStructure("lviews", "Orders", "Orders", "bob", Definition("second"), false);
    EXPECT_EQ(RowCount("lviews", "name = 'Orders' and username = 'bob' and transid = 'T1' and readonly = 'T' and "
                                 "updusername = 'someone'"),
              1);
    QFile::remove(CachePath("Orders.lviews.bob"));
    EXPECT_EQ(MarkerOf(store->GetStructure("lviews", "Orders", "", "", "bob")), "second");

    // The writers that do write transid keep writing theirs.
    store->SetStructure("lviews", "Orders", "Orders", "bob", "T7", Definition("third"), false);
    EXPECT_EQ(RowCount("lviews", "name = 'Orders' and transid = 'T7' and readonly = 'T'"), 1);
}

// On MariaDB a save sends the values of its row condition as literals where they read the same
// in every sql_mode. Names with quotes and non-Latin text, and captions and kept values with
// backslashes besides, are stored, found again and kept as a bound save keeps them, on both
// servers: the second save finds the first one's row (its created stamp stays) and replaces it,
// and the columns it does not write survive.
TEST_P(StoreTest, QuotesBackslashesAndNonLatinTextSurviveASaveAndAResave)
{
    const QString names[] = {"Plain", "O'Brien", "q''uo'", QString::fromUtf8("Ünïcødé名")};
    const QString kept = QString::fromUtf8("k'é\\名");
    for (const char* table : {"iviews", "qvprops"}) {
        SCOPED_TRACE(table);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const QString caption = name + QString::fromUtf8(" – «cap'\\»");
            store->SetStructure(table, name, caption, Definition("first", 1500), false);
            EXPECT_EQ(store->StoredRowFound, std::optional<bool>(false));
            {
                std::unique_ptr<TXDS> u(dbm->GetXDS(nullptr));
                u->SetSqlText(QString("update %1 set createdon = 'then', updusername = :k where name = :n").arg(table));
                u->AssignParam(0, kept, "c");
                u->AssignParam(1, name, "c");
                u->execsql();
            }
            // Saved again under another case of the name: the same definition.
            store->SetStructure(table, name.toUpper(), caption, Definition("second", 1500), false);
            EXPECT_EQ(store->StoredRowFound, std::optional<bool>(true));
            const QList<QStringList> rows =
                SelectRows(*dbm, QString("select name, caption, createdon, updusername from %1 where name = :n "
                                         "order by blobno")
                                     .arg(table),
                           {name.toUpper()});
            ASSERT_GE(rows.size(), 2);
            for (const QStringList& row : rows)
                EXPECT_EQ(row, (QStringList{name.toUpper(), caption, "then", kept}));
            EXPECT_EQ(MarkerOf(store->GetStructure(table, name.toUpper(), "", "")), "second");
        }
        // Each save replaced only its own definition's rows.
        EXPECT_EQ(SelectRows(*dbm, QString("select count(distinct name) from %1").arg(table)),
                  QList<QStringList>{{QString::number(std::size(names))}});
    }
}

// A column the save takes over that reads differently as text (a float, a date) is read bound
// on MariaDB, so its value comes back exactly as stored.
TEST_P(StoreTest, ACarriedFloatOrDateColumnKeepsItsValueOnAResave)
{
    DbAdmin->Exec(IsPg() ? "alter table iviews add column weight real, add column due date"
                         : "alter table iviews add column weight float, add column due date");
    store->SetStructure("iviews", "Weighed", "Weighed", Definition("first"), false);
    DbAdmin->Exec("update iviews set weight = 0.1, due = '2026-01-02' where name = 'Weighed'");
    const QString before = DbAdmin->Scalar("select concat(weight, '/', due) from iviews where name = 'Weighed'");
    store->SetStructure("iviews", "Weighed", "Weighed", Definition("second"), false);
    EXPECT_EQ(DbAdmin->Scalar("select concat(weight, '/', due) from iviews where name = 'Weighed'"), before);
    EXPECT_EQ(MarkerOf(store->GetStructure("iviews", "Weighed", "", "")), "second");
}
