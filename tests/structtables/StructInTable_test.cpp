// The classic structure save on the PostgreSQL and the MariaDB of scripts/test-servers: the rows
// of the fixtures column by column, the two transactions, failures and the save log.
#include "StructTablesFixture.h"

#include "Cp1252.h"
#include "Errors.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreDependencies.h"
#include "uStructInTable.h"
#include "uTransactionHold.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// A small structure: frame 1 on table smallt, fields f1..f3; extra is added after f3.
QString Small(const QString& name, const QString& f3Caption = QStringLiteral("Third"),
              const QString& extra = QString())
{
    auto field = [](const QString& n, const QString& caption) {
        return QLatin1Char('<') + n + QStringLiteral(" cat=\"field\"><a1>") + n + QStringLiteral("</a1><a2>") + caption
               + QStringLiteral("</a2><a3>Character</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></") + n
               + QLatin1Char('>');
    };
    // One header, one frame and five fields: a good save of this text gives 1 + 1 + 5 = 7 classic
    // rows, the count the tests below rely on. The captions and extra go in as raw XML.
    return QStringLiteral("<sm name=\"") + name + QStringLiteral("\" caption=\"Small\"><sm cat=\"tstruct\"><a1>") + name
           + QStringLiteral("</a1><a2>Small</a2></sm><dc1 cat=\"dc\"><a1>dc1</a1><a2>Main</a2><a3>1</a3><a5>smallt</a5>"
                            "<a6>False</a6></dc1>")
           + field("f1", "First") + field("f2", "Second") + field("f3", f3Caption) + field("f4", "Fourth")
           + field("f5", "Fifth") + extra + QStringLiteral("</sm>");
}

QStringList SaveLogLines()
{
    QFile f(TstructInTable::SaveLogPath());
    // The marker keeps a log that cannot be opened apart from an empty one, which gives an empty
    // list.
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no save log>")};
    const QByteArray bytes = f.readAll();
    // Each log line ends with CR LF, so "a\r\nb\r\n" splits into a, b and an empty string, which
    // is dropped. An empty file splits into one empty string and ends as no lines.
    QStringList lines = FromCp1252(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class StructInTable : public StructTablesTest {
protected:
    // The save and the relation rows as the re-save form makes them.
    void SaveWithRelations(TstructInTable& w, const QString& name)
    {
        w.Structwise(name);
        // Structwise reports a failure in ErrMsg. The assert ends only this helper, so the
        // relation rows are then not made, but the calling test goes on.
        ASSERT_EQ(w.ErrMsg, QString());
        TStoreDependencies deps(Store.get(), false);
        deps.SXML = w.sxml;
        deps.transid = name;
        // StoreDependencies only adds rows, so those of an earlier save are deleted first or they
        // would be there twice.
        deps.DeleteRelationData(name);
        deps.StoreDependencies();
        deps.ClearValues();
    }
    // A row of the caller's own in the session's transaction, told apart by its mstruct.
    void Mark(const char* name)
    {
        // The dataset comes from the session, so the row belongs to whatever transaction the
        // session has open and shares its fate. The name is put into the SQL text unquoted, so it
        // must hold no quote.
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) values('%1','zz','a','b','ex')")
                          .arg(QLatin1String(name)));
        q->execsql();
    }
    QString Cell(const QString& sql, const QStringList& values)
    {
        const auto rows = Select(sql, values);
        // "<no row>" differs from the "<null>" that a null cell gives, so a missing row cannot
        // pass for an empty column.
        return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first().first();
    }
};

TEST_P(StructInTable, FixturesGiveTheirExpectedRows)
{
    StoreFixture("recpt", "recpt");
    StoreFixture("sales", "sales");
    StoreFixture("obrn", "o'brn");
    TstructInTable w(Store.get());
    // One object saves all three in turn, and the rows are compared only afterwards, so a save
    // that disturbed the rows of an earlier one would show. The name o'brn carries a quote through
    // every statement.
    for (const char* name : {"recpt", "sales", "o'brn"})
        SaveWithRelations(w, QLatin1String(name));
    ExpectRows("recpt.rows.txt", "recpt");
    ExpectRows("sales.rows.txt", "sales");
    ExpectRows("obrn.rows.txt", "o'brn");
}

TEST_P(StructInTable, ColumnsFollowTheModel)
{
    StoreFixture("sales", "sales");
    TstructInTable w(Store.get());
    w.Structwise("sales");
    ASSERT_EQ(w.ErrMsg, QString());
    // A column name cannot be a bound value, so it is filled in as %1, while structure and field
    // are bound.
    const QString fld = QStringLiteral("select %1 from qvpflds where tstruct = :t and fname = :f");
    // Values are compared as exact text. Flags are "T" or "F" in some columns and "t" in others,
    // and a text of several lines is stored with CR LF after each line, the last one included.
    // "<null>" means the cell is null, not empty.
    const struct {
        const char *column, *field, *value;
    } cases[] = {
        {"datawidth", "DELADDR", "99999"},          // a text field, whatever its width
        {"datawidth", "CUSTNAME", "40"},
        {"ListValues", "STATUS", "Open|Closed|Held"},
        {"ListValues", "CUSTNAME", "<null>"},
        {"AutoGenDet", "ORDNO", "SO|ORDDATE|1|5|0|T~#@~SR||100|||"},
        {"AutoGenDet", "CUSTNAME", "<null>"},
        {"PWordChar", "ORDDATE", "*"},
        {"PWordChar", "REGION", "<null>"},
        {"AllowDuplicate", "CUSTNAME", "F"},
        {"AllowDuplicate", "amount", "T"},
        {"caption", "CUSTNAME", "Customer*"},
        {"dcname", "amount", "dc2"},
        {"fldsql", "CUSTNAME", "select name from customer\r\nwhere region = {REGION}\r\n"},
        {"fldsql", "REGION", "<null>"},
        {"purpose", "CUSTNAME", "Who buys\r\n"},
        {"purpose", "REGION", "<null>"},
        {"runtimefld", "ORDNO", "t"},
        {"displaytotal", "TOTAL", "t"},
        {"tlhw", "REGION", "10,20,30,40"},
        {"SCol", "CUSTNAME", "1"},
        {"SrcTrans", "CUSTNAME", "cust"},
        {"LinkField", "DELADDR", "ORDNO"},
        {"expression", "TOTAL", "REGION + amount"},
        {"valexpr", "amount", "amount >= TOTAL"},
        // The dependency graph fills the dependents of a field used by a query, an expression
        // and a fill grid, its own frame's later fields first.
        {"DepFlds", "REGION", "eTOTAL,gdc3,sCUSTNAME"},
        {"DepFlds", "QTY", "<null>"},
        {"ParentFlds", "DELADDR", "ORDNO,ORDDATE"},
    };
    // REGION's DepFlds holds the dependents that its e, fg and s annotations name, each behind a
    // letter: e for TOTAL, g for dc3, s for CUSTNAME. DELADDR's ParentFlds goes further than its
    // link field ORDNO: ORDNO's automatic number is built on ORDDATE, so ORDDATE is listed too.
    for (const auto& c : cases)
        EXPECT_EQ(Cell(fld.arg(QLatin1String(c.column)), {"sales", QLatin1String(c.field)}), QLatin1String(c.value))
            << c.column << " of " << c.field;

    // updatedon stays null when a single structure is saved with Structwise; saveallstruct is the
    // call that fills it.
    const auto header = Select("select allflds, allusers, trackflds, trackusers, trackchanges, attach, listview, "
                               "traceability, searchcond, savectrlfld, purpose, updatedon from qvptstructs "
                               "where tstruct = :t",
                               {"sales"});
    // header[0] is read next, so a missing row must end the test here.
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0], (QStringList{"T", "F", "CUSTNAME,TOTAL", "admin,clerk", "T", "T", "T", "T", "TOTAL > 0",
                                      "TOTAL", "Sales orders of the shop\r\n", "<null>"}));
    // A purpose of blanks and lines keeps them; the popup row's flags are lower case.
    EXPECT_EQ(Cell("select purpose from qvpdc where tstruct = :t and dname = :d", {"sales", "dc3"}),
              "Order lines\r\n  one per item\r\n");
    EXPECT_EQ(Cell("select popup from qvpdc where tstruct = :t and dname = :d", {"sales", "dc4"}), "T");
    EXPECT_EQ(Select("select autoshow, firmbind, addrow, autofill, keycols, delimiter from qvppopdc where tstruct = :t",
                     {"sales"}),
              (QList<QStringList>{{"t", "t", "t", "select batch, bqty from batches\r\nwhere item = :ITEM\r\n", "BATCH", ";"}}));
    // The query is stored with its parameters as written, {REGION} and :ORDDATE included; nothing
    // is put in for them.
    EXPECT_EQ(Select("select tardc, srcdc, addrows, gfld, fgsql from qvpfillgrid where tstruct = :t", {"sales"}),
              (QList<QStringList>{{"3", "1", "3", "ITEM",
                                   "select item, qty, rate from stock\r\nwhere region = {REGION} and grp in "
                                   "(:CUSTNAME) and :ORDDATE is not null\r\n"}}));
    // Only some map lines carry a caption: each line takes the one keyed by its source column.
    EXPECT_EQ(Select("select tarfld, srcfld, caption from qvpfgdtl where tstruct = :t order by tarfld", {"sales"}),
              (QList<QStringList>{{"ITEM", "item", "Item"}, {"QTY", "qty", "Quantity"}, {"RATE", "rate=unit", "<null>"}}));
    // RAMT and RCUST come from field lines and share the group REGION. The const line RSRC has a
    // detail row here, though it gives no relation row. The order by is needed because a server
    // promises no row order without it.
    EXPECT_EQ(Select("select tarfld, srcfld, trow, srow, control, dgroup, dtype, ord, id from qvpgenmapdtl "
                     "where tstruct = :t order by tarfld",
                     {"sales"}),
              (QList<QStringList>{{"RAMT", "TOTAL", "1", "1", "x", "REGION", "field", "2", "F"},
                                  {"RCUST", "CUSTNAME", "0", "0", "<null>", "REGION", "field", "<null>", "F"},
                                  {"RSRC", "sourcerecordid", "0", "0", "<null>", "<null>", "const", "<null>", "T"}}));
    // A gen map's purpose keeps its blanks.
    EXPECT_EQ(Select("select purpose, onpost, active, onreject from qvpgenmaps where tstruct = :t", {"sales"}),
              (QList<QStringList>{{"Post receipts  \r\n", "recalc()\r\n", "T", "T"}}));
    EXPECT_EQ(Select("select extended, mdappend, initondel, onapprove, masdec, maptext, purpose from qvpmdmaps "
                     "where tstruct = :t",
                     {"sales"}),
              (QList<QStringList>{{"F", "T", "F", "T", "2", "balqty=QTY\r\nitem=ITEM\r\n", "Stock from orders\r\n"}}));
}

TEST_P(StructInTable, SaveLogLinesOfARunAreInTheProgramFolder)
{
    StoreText("small", Small("small"));
    TstructInTable w(Store.get());
    w.Structwise("small");
    ASSERT_EQ(w.ErrMsg, QString());
    EXPECT_EQ(TstructInTable::SaveLogPath(), HomePath("dataupd.txt"));
    // The order is fixed: the run, the header, the fields in document order and then the frame.
    // The leading blanks are part of the lines.
    EXPECT_EQ(SaveLogLines(), (QStringList{"Updating tstruct small", " Updating TStruct :small", " Updating Field :f1",
                                           " Updating Field :f2", " Updating Field :f3", " Updating Field :f4",
                                           " Updating Field :f5", "  Updating DC: dc1"}));
    // A new object starts a new log.
    TstructInTable again(Store.get());
    EXPECT_EQ(SaveLogLines(), QStringList());
}

TEST_P(StructInTable, FailingFieldLeavesNoRowsUntilAGoodRun)
{
    StoreText("small", Small("small"));
    TstructInTable w(Store.get());
    w.Structwise("small");
    ASSERT_EQ(w.ErrMsg, QString());
    // This good save comes first so that the failing one below has rows to lose.
    ASSERT_EQ(ClassicRowCount("small"), 7);

    // Only f3 gets the caption that the table refuses, so f1 and f2 are good rows before it and f4
    // and f5 are never reached.
    StoreText("small", Small("small", QString(101, QLatin1Char('c'))));
    w.Structwise("small");
    EXPECT_TRUE(w.ErrMsg.startsWith("Error in - small: save fields - ")) << w.ErrMsg.toStdString();
    // The 7 rows of the good save are gone as well. The old rows are deleted in a transaction of
    // their own, which is already committed when the field step fails, so only the new rows are
    // rolled back.
    EXPECT_EQ(ClassicRowCount("small"), 0);
    QStringList log = SaveLogLines();
    // The object is the same, so the log holds both runs. Cutting at the last "Updating tstruct
    // small" leaves the failing one.
    log = log.mid(log.lastIndexOf("Updating tstruct small"));
    ASSERT_GE(log.size(), 3);
    // The log ends with two error lines: the first names the field, the last repeats ErrMsg, which
    // names the structure and the step.
    EXPECT_TRUE(log[log.size() - 2].startsWith("Error in - f3: ")) << log[log.size() - 2].toStdString();
    EXPECT_EQ(log.last(), w.ErrMsg);
    EXPECT_FALSE(log.contains(" Updating Field :f4"));
    // The failure is logged twice, by the step where it happened and again by Structwise.
    EXPECT_TRUE(LogText().contains("LOG\\uStructInTable\\saveflds - "));
    EXPECT_TRUE(LogText().contains("LOG\\uStructInTable\\Structwise - "));
    EXPECT_FALSE(Session->InTransaction());

    StoreText("small", Small("small"));
    w.Structwise("small");
    // The same object can be used again after a failure: a good run leaves ErrMsg empty.
    EXPECT_EQ(w.ErrMsg, QString());
    EXPECT_EQ(ClassicRowCount("small"), 7);
}

// A save replaces the structure's rows in every classic table and leaves those of another
// structure; when one of its deletes fails, the save fails and the rows it found stay.
TEST_P(StructInTable, ASaveReplacesItsOwnRowsOnlyAndAFailingDeleteKeepsThem)
{
    StoreText("small", Small("small"));
    StoreText("other", Small("other"));
    TstructInTable w(Store.get());
    w.Structwise("small");
    w.Structwise("other");
    // The second save of small must give 7 rows, not 14, and leave the 7 of other alone.
    w.Structwise("small");
    ASSERT_EQ(w.ErrMsg, QString());
    EXPECT_EQ(ClassicRowCount("small"), 7);
    EXPECT_EQ(ClassicRowCount("other"), 7);

    // small has no fill grid and so no rows in this table. The save still fails, because the
    // delete goes to every classic table whether or not the structure uses it.
    DbAdmin->Exec("drop table qvpfgdtl");
    w.Structwise("small");
    EXPECT_TRUE(w.ErrMsg.startsWith("Error in - small: ")) << w.ErrMsg.toStdString();
    EXPECT_FALSE(Session->InTransaction());
    // The five fields f1 to f5 are still there: deletes that had already succeeded were rolled
    // back with the failing one. In a failed insert, by contrast, the old rows are lost.
    EXPECT_EQ(Count(QStringLiteral("select tstruct from qvpflds where tstruct = :t"), {QStringLiteral("small")}), 5);
    EXPECT_EQ(Count(QStringLiteral("select tstruct from qvpflds where tstruct = :t"), {QStringLiteral("other")}), 5);
}

// The field rows may go to the server together: whichever field fails, the log names it and
// ends there, as when each row is written on its own, and no row of the save is kept.
TEST_P(StructInTable, FailingFieldIsNamedWhereverItStands)
{
    const QString tooLong(101, QLatin1Char('c'));
    // The two ends of the list: with f1 four rows still follow the failing one, with f5 four good
    // rows go before it.
    for (int failing : {1, 5}) {
        SCOPED_TRACE(failing);
        QString fields;
        for (int k = 1; k <= 5; ++k) {
            const QString n = QStringLiteral("f%1").arg(k);
            fields += QLatin1Char('<') + n + QStringLiteral(" cat=\"field\"><a1>") + n + QStringLiteral("</a1><a2>")
                      + (k == failing ? tooLong : n) + QStringLiteral("</a2><a3>Character</a3><a4>10</a4><a5>0</a5>"
                                                                      "<a6>Accept</a6><a12>True</a12></")
                      + n + QLatin1Char('>');
        }
        StoreText("five", QStringLiteral("<sm name=\"five\" caption=\"Five\"><sm cat=\"tstruct\"><a1>five</a1>"
                                         "<a2>Five</a2></sm><dc1 cat=\"dc\"><a1>dc1</a1><a2>Main</a2><a3>1</a3>"
                                         "<a5>fivet</a5><a6>False</a6></dc1>")
                              + fields + QStringLiteral("</sm>"));
        // A new object for each case empties the log, so the lines read below belong to this case
        // alone.
        TstructInTable w(Store.get());
        w.Structwise("five");
        EXPECT_TRUE(w.ErrMsg.startsWith("Error in - five: save fields - ")) << w.ErrMsg.toStdString();
        EXPECT_EQ(ClassicRowCount("five"), 0);
        const QStringList log = SaveLogLines();
        ASSERT_GE(log.size(), 3);
        const QString name = QStringLiteral("f%1").arg(failing);
        // The last three lines are the field being updated, its error and the message of the whole
        // save. For f1 this means that f2 is never announced, even if its row was already waiting
        // to be sent.
        EXPECT_EQ(log[log.size() - 3], QStringLiteral(" Updating Field :") + name);
        EXPECT_TRUE(log[log.size() - 2].startsWith(QStringLiteral("Error in - ") + name + QStringLiteral(": ")))
            << log[log.size() - 2].toStdString();
        EXPECT_EQ(log.count(QStringLiteral(" Updating Field :f%1").arg(failing + 1)), 0);
        EXPECT_FALSE(Session->InTransaction());
    }
}

TEST_P(StructInTable, CallersTransactionIsCommittedFirst)
{
    StoreText("small", Small("small"));
    Session->StartTransaction("app");
    std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
    q->SetSqlText("insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) values('zz','zz','a','b','ex')");
    q->execsql();
    // The dataset is released before the save ends the transaction it was used in.
    q.reset();
    TstructInTable w(Store.get());
    w.Structwise("nosuch"); // fails after the commit
    EXPECT_TRUE(w.ErrMsg.startsWith("Error in - nosuch: ")) << w.ErrMsg.toStdString();
    EXPECT_FALSE(Session->InTransaction());
    // The row outlives a save that failed, so it was committed before the save's own work began.
    // Had it shared the save's transaction, the rollback would have taken it.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvrelations where mstruct = 'zz'"), "1");
    // A name the store lacks writes no header row.
    EXPECT_EQ(ClassicRowCount("nosuch"), 0);
}

TEST_P(StructInTable, FailingPopGridRowLeavesTheRunGoing)
{
    // The 60-character a18 is what the pop-up table refuses; the frame dc2 itself is good.
    const QString pop = QStringLiteral("<dc2 cat=\"dc\"><a1>dc2</a1><a2>Pop</a2><a3>2</a3><a5>popt</a5><a6>True</a6>"
                                       "<a9 pop=\"t\"><a18>")
                        + QString(60, QLatin1Char('h')) + QStringLiteral("</a18><a19>dc1</a19><a20>f1</a20></a9></dc2>");
    StoreText("small", Small("small", "Third", pop));
    TstructInTable w(Store.get());
    w.Structwise("small");
    // A refused pop-up row is logged but not reported in ErrMsg, so the caller sees a good save.
    // Both frame rows, dc1 and dc2, are kept.
    EXPECT_EQ(w.ErrMsg, QString());
    EXPECT_EQ(Count("select tstruct from qvppopdc where tstruct = :t", {"small"}), 0);
    EXPECT_EQ(Count("select tstruct from qvpdc where tstruct = :t", {"small"}), 2);
    const QStringList log = SaveLogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith("Error in - small: "); }));
    EXPECT_TRUE(LogText().contains("LOG\\uStructInTable\\SavePopDc - "));
}

// Inside a held transaction (an import run), a failing step takes back only the save's own rows
// and a failing pop-up row only itself: the holder's transaction stays usable and commits.
TEST_P(StructInTable, FailuresInsideAHeldTransactionEndOnlyTheSave)
{
    const QString pop = QStringLiteral("<dc2 cat=\"dc\"><a1>dc2</a1><a2>Pop</a2><a3>2</a3><a5>popt</a5><a6>True</a6>"
                                       "<a9 pop=\"t\"><a18>")
                        + QString(60, QLatin1Char('h')) + QStringLiteral("</a18><a19>dc1</a19><a20>f1</a20></a9></dc2>");
    StoreText("bad", Small("bad", QString(101, QLatin1Char('c'))));
    StoreText("pop", Small("pop", "Third", pop));
    // The transaction has to be open before the hold takes it over, and both use the name "app".
    Session->StartTransaction("app");
    {
        TTransactionHold hold(*Session, "app");
        // The marks m1, m2 and m3 stand before, between and after the two saves. All three must be
        // there after the commit: a full rollback would lose the earlier ones, and a transaction
        // left in error would refuse the later ones.
        Mark("m1");
        TstructInTable w(Store.get());
        w.Structwise("bad");
        EXPECT_TRUE(w.ErrMsg.startsWith("Error in - bad: save fields - ")) << w.ErrMsg.toStdString();
        Mark("m2");
        w.Structwise("pop");
        EXPECT_EQ(w.ErrMsg, QString());
        Mark("m3");
        // Inside a hold the saves do not commit the outer transaction; this call does.
        hold.Commit();
    }
    EXPECT_FALSE(Session->InTransaction());
    // Mark gives each row the dstruct zz, so one count covers all three.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvrelations where dstruct = 'zz'"), "3");
    EXPECT_EQ(ClassicRowCount("bad"), 0);
    EXPECT_EQ(Count("select tstruct from qvppopdc where tstruct = :t", {"pop"}), 0);
    EXPECT_EQ(Count("select tstruct from qvpdc where tstruct = :t", {"pop"}), 2);
}

// A caller's own step inside a held run (a file of an import, say) saves a structure and then
// fails: rolling back its step undoes the save with the rest of the step, and the run's earlier
// work commits. The save must not end the caller's step on its way in.
TEST_P(StructInTable, ASaveInsideAHeldCallersStepIsUndoneWithThatStep)
{
    StoreText("small", Small("small"));
    Session->StartTransaction("app");
    {
        TTransactionHold hold(*Session, "app");
        Mark("m1");
        // Inside the hold a further StartTransaction opens a step within the running transaction,
        // and the RollBack below ends that step only.
        Session->StartTransaction("app"); // the caller's step
        Mark("m2");
        TstructInTable w(Store.get());
        w.Structwise("small");
        EXPECT_EQ(w.ErrMsg, QString());
        // The save must really have written rows, or finding none at the end would prove nothing.
        EXPECT_GT(ClassicRowCount("small"), 0);
        Session->RollBack("app"); // the step fails after the save
        EXPECT_TRUE(Session->InTransaction());
        // The hold can still commit, since rolling back the step left the outer transaction open.
        EXPECT_NO_THROW(hold.Commit());
    }
    EXPECT_FALSE(Session->InTransaction());
    // m1 was written before the step and is committed. m2 and the rows of small were written
    // inside it and are gone, which would fail if the save had committed on its way in, as it does
    // without a hold.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvrelations where mstruct = 'm1'"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvrelations where mstruct = 'm2'"), "0");
    EXPECT_EQ(ClassicRowCount("small"), 0);
}

TEST_P(StructInTable, GenMapWithoutNameFailsItsStep)
{
    // The map has a caption and a target but no a1, which is where its name would be.
    StoreText("small", Small("small", "Third", "<gm1 cat=\"genmap\"><a2>No name</a2><a3>recpt</a3></gm1>"));
    TstructInTable w(Store.get());
    w.Structwise("small");
    // With no name to show, the message uses the element's own name, gm1. It is built from the
    // structure, the step and the cause. Unlike a pop-up row, a bad gen map fails the whole save,
    // so the good header, frame and field rows go too.
    EXPECT_EQ(w.ErrMsg, "Error in - small: save genmaps - The gen map gm1 has no name");
    EXPECT_EQ(ClassicRowCount("small"), 0);
}

TEST_P(StructInTable, SaveAllStructures)
{
    TstructInTable w(Store.get());
    // With no structure stored there is nothing to save, and that counts as success.
    EXPECT_EQ(w.saveallstruct(), "Data generated successfully");
    EXPECT_EQ(SaveLogLines(), QStringList());

    StoreText("good", Small("good"));
    // The bad one stands between the others in the order stored and first by name, so in either
    // order a good one comes after it and shows that the run goes on.
    StoreText("bad", Small("bad", QString(101, QLatin1Char('c'))));
    StoreText("fine", Small("fine"));
    EXPECT_EQ(w.saveallstruct(), "Error in data generation. Please refer 'dataupd.txt' file.");
    EXPECT_EQ(ClassicRowCount("good"), 7);
    EXPECT_EQ(ClassicRowCount("fine"), 7);
    EXPECT_EQ(ClassicRowCount("bad"), 0);
    // The header row takes the structure's modification time.
    EXPECT_EQ(Cell("select updatedon from qvptstructs where tstruct = :t", {"good"}),
              Cell("select updatedon from tstructs where name = :t", {"good"}));
}

TEST_P(StructInTable, ForZIRHandsTheRunToGoingOnline)
{
    StoreText("small", Small("small"));
    TstructInTable w(Store.get());
    // With ForZIR set but no handler given, the run fails before any row or log line is written.
    w.ForZIR = true;
    w.Structwise("small");
    EXPECT_EQ(w.ErrMsg, "Error in - small: The designer save is not available");
    EXPECT_EQ(ClassicRowCount("small"), 0);
    EXPECT_EQ(SaveLogLines(), QStringList());

    QStringList handed;
    // The handler takes the place of the classic save: it receives the structure's name, and
    // Structwise writes no rows of its own.
    w.zir_SaveStructure = [&](const QString& name) { handed << name; };
    w.ErrMsg.clear();
    w.Structwise("small");
    EXPECT_EQ(handed, QStringList{"small"});
    // The handler gets only a name, so the store is reached through Provider, which returns the
    // one given at construction.
    EXPECT_EQ(w.Provider(), Store.get());
    EXPECT_EQ(ClassicRowCount("small"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, StructInTable, ::testing::Values("PG", "MY"));

} // namespace
