// Bills of materials against the PostgreSQL and the MariaDB of scripts/test-servers: the queue
// run that builds and revises trees in bomtree, and the preparation of a tree as of a date. The
// component query of the settings numbers its rows from prmorderno + 1 with a correlated count,
// which both servers run.

#include "EvalServerTest.h"

#include "DateTime.h"
#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uBOM.h"

#include <QTemporaryDir>

namespace {

QString XmlText(QString s)
{
    s.replace("&", "&amp;");
    s.replace("<", "&lt;");
    s.replace(">", "&gt;");
    return s;
}

const char* kColumns = "bomid varchar(10), parentid varchar(10), childid varchar(10), orderno int, levelno int, "
                       "parentqty numeric(10,3), childqty numeric(10,3), effectivedate date, rstatus varchar(1), "
                       "hasbom int";

// The direct components of a parent in the columns of bomtree, numbered after prmorderno.
const char* kCreateBom =
    "select :prmbomid as bomid, l.parentid, l.childid, :prmorderno + (select count(*) from bomlinks k where "
    "k.parentid = l.parentid and k.childid <= l.childid) as orderno, :prmlevelno + 0 as levelno, 1 as parentqty, "
    "l.qty as childqty, l.effectivedate, l.rstatus, case when exists (select 1 from bomlinks h where h.parentid = "
    "l.childid) then 1 else 0 end as HasBOM from bomlinks l where l.parentid = :prmparentid order by orderno";
// A revision's changed links (kind "m", numbered negative) and new links (kind "n").
const char* kReviseMod = "select r.parentid, r.parentid, r.childid, 0 - r.orderno, 1, 1, r.qty, r.effectivedate, "
                         "r.rstatus, 0 from bomrev r where r.parentid = :parentid and r.kind = 'm'";
const char* kReviseCount = "select * from bomrev where parentid = :parentid and kind = 'n'";
const char* kReviseNew = "select r.parentid, r.parentid, r.childid, r.orderno, 1, 1, r.qty, r.effectivedate, "
                         "r.rstatus, 0 from bomrev r where r.parentid = :parentid and r.kind = 'n' and r.rno = :rno";

class BillOfMaterials : public EvalServerTest {
protected:
    QV_EVAL_SERVER_SETUP("qvbom")

    QTemporaryDir OwnStartPath;

    void Start(const TestServer& server, const char* prefix)
    {
        EvalServerTest::Start(server, prefix);
        // A start path of this test's own: test programs that run side by side share nothing.
        ASSERT_TRUE(OwnStartPath.isValid());
        Session->gf->StartPath = OwnStartPath.path() + u'/';
        DbAdmin->Exec("create table bomlinks (parentid varchar(10), childid varchar(10), qty numeric(10,3), "
                      "effectivedate date, rstatus varchar(1))");
        DbAdmin->Exec(QString("create table bomtree (%1)").arg(kColumns));
        DbAdmin->Exec(QString("create table bomtemp (%1)").arg(kColumns));
        DbAdmin->Exec(QString("create table bomwork (%1, connectno numeric(5))").arg(kColumns));
        DbAdmin->Exec("create table createbom (itemid varchar(10), bomaction varchar(10))");
        DbAdmin->Exec("create table applyrevisions (parentid varchar(10), bomid varchar(10))");
        DbAdmin->Exec("create table bomrev (parentid varchar(10), childid varchar(10), rno int, orderno int, "
                      "kind varchar(1), qty numeric(10,3), effectivedate date, rstatus varchar(1))");
    }

    // The settings with the given elements of xbom ("" leaves an element out).
    void Settings(bool withCreate = true)
    {
        QString x = "<root><xbom>";
        if (withCreate)
            x += "<createbom>" + XmlText(kCreateBom) + "</createbom>";
        x += "<revisemod>" + XmlText(kReviseMod) + "</revisemod><revisecount>" + XmlText(kReviseCount)
             + "</revisecount><revisenew>" + XmlText(kReviseNew) + "</revisenew></xbom></root>";
        BomSettings(x);
    }

    void Link(const char* parent, const char* child)
    {
        DbAdmin->Exec(QString("insert into bomlinks values ('%1', '%2', 1, '2026-03-01', 'n')").arg(parent, child));
    }

    void Queue(const char* item, const char* action)
    {
        DbAdmin->Exec(QString("insert into createbom values ('%1', '%2')").arg(item, action));
    }

    void Explode()
    {
        TBOM bom;
        bom.dbm = Session.get();
        bom.qvp = Store.get();
        bom.ExplodeBOM();
    }

    // The rows of a select, one text per row (first column), in its order.
    QStringList Rows(const QString& sql)
    {
        QStringList rows;
        const int n = DbAdmin->Scalar("select count(*) from (" + sql + ") c").toInt();
        for (int k = 0; k < n; ++k)
            rows << DbAdmin->Scalar(sql + QString(" limit 1 offset %1").arg(k));
        return rows;
    }

    // An item's tree: component, order number and level per row.
    QStringList Tree(const char* item)
    {
        return Rows(QString("select concat(childid, ' ', orderno, ' ', levelno) from bomtree where bomid = '%1' order by "
                            "orderno")
                        .arg(item));
    }

    QStringList Queued() { return Rows("select itemid from createbom order by itemid"); }

    // The platform evaluator on the session's definition store, in place of the base one.
    TMarvexEVAL& Platform()
    {
        if (!Store)
            Store = std::make_unique<TQvProvider>(Session.get());
        e = std::make_unique<TMarvexEVAL>(Store.get());
        return static_cast<TMarvexEVAL&>(*e);
    }
    void Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        EXPECT_EQ(e->Value, "") << expr.toStdString();
    }

    QStringList Prepared(int connectno, const char* item = "Y")
    {
        return Rows(QString("select concat(childid, ' ', orderno, ' ', levelno) from bomwork where connectno = %1 and "
                            "bomid = '%2' order by orderno")
                        .arg(connectno)
                        .arg(item));
    }

    int TablesNamed(const char* name)
    {
        return DbAdmin
            ->Scalar(QString("select count(*) from information_schema.tables where table_name = '%1'%2")
                         .arg(name, Pg ? "" : " and table_schema = database()"))
            .toInt();
    }
};

TEST_P(BillOfMaterials, ANewBillIsExplodedInPreOrder)
{
    Settings();
    // X: A (A1, A2) and B.
    Link("X", "A");
    Link("X", "B");
    Link("A", "A1");
    Link("A", "A2");
    Queue("X", "NEW");
    DbAdmin->Exec("insert into bomtree values ('X', 'X', 'Old', 1, 1, 1, 1, null, null, 0)");
    Explode();
    EXPECT_EQ(Tree("X"), QStringList({"A 1 1", "A1 2 2", "A2 3 2", "B 4 1"}));
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(Recorder.Count(), 0) << Recorder.Texts().join('|').toStdString();
    const QStringList trace = TraceLines();
    EXPECT_TRUE(trace.contains(">>Executing Explode BOM"));
    EXPECT_TRUE(trace.contains("prmparentid - A1"));
    EXPECT_TRUE(trace.contains("newno - -4"));
}

TEST_P(BillOfMaterials, LaterSiblingsOfAComponentWithoutABillAreExpanded)
{
    Settings();
    // X: A (A1), B without a bill, C (C1).
    Link("X", "A");
    Link("X", "B");
    Link("X", "C");
    Link("A", "A1");
    Link("C", "C1");
    Queue("X", "new");
    Explode();
    EXPECT_EQ(Tree("X"), QStringList({"A 1 1", "A1 2 2", "B 3 1", "C 4 1", "C1 5 2"}));
}

TEST_P(BillOfMaterials, TheEvaluatorExplodesTheQueue)
{
    Settings();
    Link("X", "A");
    Link("X", "B");
    Link("A", "A1");
    Queue("X", "new");
    Platform();
    Eval("explodebom()");
    EXPECT_EQ(Tree("X"), QStringList({"A 1 1", "A1 2 2", "B 3 1"}));
    EXPECT_TRUE(Queued().isEmpty());
    // A cyclic bill shows its message and keeps the tree and the queue row.
    Link("A1", "X");
    Queue("X", "new");
    Eval("EXPLODEBOM()");
    EXPECT_EQ(Recorder.Texts(), QStringList({"Cyclic reference encountered in BOMTree. Parent Id X"}));
    EXPECT_EQ(Tree("X"), QStringList({"A 1 1", "A1 2 2", "B 3 1"}));
    EXPECT_EQ(Queued(), QStringList({"X"}));
}

TEST_P(BillOfMaterials, ACyclicBillKeepsTheOldTreeAndTheQueueRow)
{
    Settings();
    Link("X", "A");
    Link("X", "B");
    Link("A", "A1");
    Link("A", "A2");
    Link("V", "B");
    Queue("X", "new");
    Explode();
    const QStringList before = Tree("X");
    ASSERT_EQ(before.size(), 4);

    Link("A1", "X");
    Queue("X", "new");
    Queue("V", "new");
    Explode();
    EXPECT_EQ(Recorder.Texts(), QStringList({"Cyclic reference encountered in BOMTree. Parent Id X"}));
    EXPECT_EQ(Tree("X"), before);
    // The run went on with the next item.
    EXPECT_EQ(Tree("V"), QStringList({"B 1 1"}));
    EXPECT_EQ(Queued(), QStringList({"X"}));
}

// Inside the caller's transaction an item's failure takes back only that item's work.
TEST_P(BillOfMaterials, InsideTheCallersTransactionAFailedItemIsTakenBackAlone)
{
    Settings();
    Link("X", "A");
    Link("A", "X");
    Link("V", "B");
    DbAdmin->Exec("insert into bomtree values ('X', 'X', 'Old', 1, 1, 1, 1, null, null, 0)");
    Queue("V", "new");
    Queue("X", "new");
    Session->StartTransaction(Session->Connection->ConnectionName);
    Explode();
    Session->Commit(Session->Connection->ConnectionName);
    EXPECT_EQ(Recorder.Texts(), QStringList({"Cyclic reference encountered in BOMTree. Parent Id X"}));
    EXPECT_EQ(Tree("X"), QStringList({"Old 1 1"}));
    EXPECT_EQ(Tree("V"), QStringList({"B 1 1"}));
    EXPECT_EQ(Queued(), QStringList({"X"}));
}

TEST_P(BillOfMaterials, MissingSettingsAreNamedAndLoseNothing)
{
    Settings(false);
    Link("X", "A");
    DbAdmin->Exec("insert into bomtree values ('X', 'X', 'Old', 1, 1, 1, 1, null, null, 0)");
    Queue("X", "new");
    Explode();
    EXPECT_EQ(Recorder.Texts(), QStringList({"Unable to find the createbom node in xbom Node"}));
    EXPECT_EQ(Tree("X"), QStringList({"Old 1 1"}));
    EXPECT_EQ(Queued(), QStringList({"X"}));

    // A settings row without xbom.
    Recorder.Clear();
    DbAdmin->Exec("update qvprops set props = '<root/>'");
    Queue("Z", "revise");
    Explode();
    EXPECT_EQ(Recorder.Texts(), QStringList({"Unable to find the xbom node in XML", "xbom tag is not found in xml doc"}));
    EXPECT_EQ(Queued(), QStringList({"X", "Z"}));
}

TEST_P(BillOfMaterials, ARevisionReachesTheTreesThatHoldTheItem)
{
    Settings();
    Link("X", "A");
    Link("X", "B");
    Link("A", "A1");
    Link("A", "A2");
    Link("U", "P");
    Link("U", "Q");
    Queue("A", "new");
    Queue("X", "new");
    Queue("U", "new");
    Explode();
    ASSERT_EQ(Tree("U"), QStringList({"P 1 1", "Q 2 1"}));

    // A takes A3 after A2; P, without a bill so far, takes P1.
    DbAdmin->Exec("insert into bomrev values ('A', 'A3', 1, 3, 'n', 1, '2026-03-05', 'n')");
    DbAdmin->Exec("insert into bomrev values ('P', 'P1', 1, 1, 'n', 1, '2026-03-05', 'n')");
    Queue("A", "revise");
    Queue("P", "revise");
    Explode();
    EXPECT_EQ(Recorder.Count(), 0) << Recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Tree("A"), QStringList({"A1 1 1", "A2 2 1", "A3 3 1"}));
    EXPECT_EQ(Tree("X"), QStringList({"A 1 1", "A1 2 2", "A2 3 2", "A3 4 2", "B 5 1"}));
    // The component after an occurrence without a subtree stays, behind the new rows.
    EXPECT_EQ(Tree("U"), QStringList({"P 1 1", "P1 2 2", "Q 3 1"}));
    EXPECT_TRUE(Queued().isEmpty());
}

TEST_P(BillOfMaterials, ANewBillRenumbersOnlyItsOwnRows)
{
    Settings();
    Link("X", "A");
    Link("X", "B");
    Queue("X", "new");
    // Another bill in the middle of its renumbering, as another session leaves it for a moment.
    DbAdmin->Exec("insert into bomtree values ('Z', 'Z', 'Z1', -3, 1, 1, 1, null, null, 0)");
    Explode();
    EXPECT_EQ(Tree("X"), QStringList({"A 1 1", "B 2 1"}));
    EXPECT_EQ(Tree("Z"), QStringList({"Z1 -3 1"}));
}

TEST_P(BillOfMaterials, VersionsOfALinkTakeOneNumberInARevision)
{
    Settings();
    // C's tree holds two versions of its link to C1, which share one number.
    for (const char* r : {"('C', 'C', 'C1', 1, 1, 1, 1, '2026-03-01', 'n', 0)",
                          "('C', 'C', 'C1', 1, 1, 1, 1, '2026-03-05', 'n', 0)",
                          "('C', 'C', 'C2', 2, 1, 1, 1, '2026-03-01', 'n', 0)",
                          "('R', 'R', 'R1', 1, 1, 1, 1, '2026-03-01', 'n', 0)",
                          "('R', 'R', 'R2', 2, 1, 1, 1, '2026-03-01', 'n', 0)"})
        DbAdmin->Exec(QString("insert into bomtree values ") + r);
    // R takes C after R1: C, its C1 and its C2 take three numbers, and R2 follows them.
    DbAdmin->Exec("insert into bomrev values ('R', 'C', 1, 2, 'n', 1, '2026-03-05', 'n')");
    Queue("R", "revise");
    Explode();
    EXPECT_EQ(Recorder.Count(), 0) << Recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Tree("R"), QStringList({"R1 1 1", "C 2 1", "C1 3 2", "C1 3 2", "C2 4 2", "R2 5 1"}));
}

class PrepareBillOfMaterials : public BillOfMaterials {
protected:
    void SetUp() override
    {
        BillOfMaterials::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Y as stored, with versions: B (and B1 beneath it) only from day 20, C changed on day
        // 5, E deleted on day 8 (E1 beneath it).
        const char* rows[] = {
            "('Y', 'Y', 'A', 1, 1, 1, 1, '2026-03-01', 'n', 1)",  "('Y', 'A', 'A1', 2, 2, 1, 1, '2026-03-01', 'n', 0)",
            "('Y', 'Y', 'B', 3, 1, 1, 1, '2026-03-20', 'n', 1)",  "('Y', 'B', 'B1', 4, 2, 1, 1, '2026-03-01', 'n', 0)",
            "('Y', 'Y', 'C', 5, 1, 1, 1, '2026-03-01', 'n', 0)",  "('Y', 'Y', 'C', 5, 1, 1, 2, '2026-03-05', 'n', 0)",
            "('Y', 'Y', 'E', 6, 1, 1, 1, '2026-03-01', 'n', 1)",  "('Y', 'Y', 'E', 6, 1, 1, 1, '2026-03-08', 'd', 1)",
            "('Y', 'E', 'E1', 7, 2, 1, 1, '2026-03-01', 'n', 0)", "('Y', 'Y', 'F', 8, 1, 1, 1, '2026-03-01', 'n', 0)",
            "('Z', 'Z', 'G', 1, 1, 1, 1, '2026-03-01', 'n', 0)",
        };
        for (const char* r : rows)
            DbAdmin->Exec(QString("insert into bomtree values ") + r);
        DbAdmin->Exec("create table pick (itemid varchar(10))");
        DbAdmin->Exec("insert into pick values ('Y'), ('Z')");
    }

    void Prepare(TDBManager& session, int connectno, const QString& items, TDateTime date,
                 const QString& table = "bomwork")
    {
        session.gf->SesCount = connectno;
        TBOM bom;
        bom.dbm = &session;
        bom.PrepareBOM(table, items, date);
    }
};

TEST_P(PrepareBillOfMaterials, TheTreeIsResolvedAsOfTheDate)
{
    Prepare(*Session, 5, "Y", Day(10));
    // The root at order 1, level 1; B and B1 not yet in force; the later C; E deleted with E1.
    EXPECT_EQ(Prepared(5), QStringList({"Y 1 1", "A 2 2", "A1 3 3", "C 6 2", "F 9 2"}));
    EXPECT_EQ(DbAdmin->Scalar("select childqty from bomwork where childid = 'C'"), "2");
    EXPECT_EQ(TablesNamed("btemp5"), 0);
    EXPECT_TRUE(TraceLines().contains(">>Executing Prepare BOM-"));

    // Before the later versions: the first C, E with E1.
    Prepare(*Session, 5, "Y", Day(3));
    EXPECT_EQ(Prepared(5), QStringList({"Y 1 1", "A 2 2", "A1 3 3", "C 6 2", "E 7 2", "E1 8 3", "F 9 2"}));
    EXPECT_EQ(DbAdmin->Scalar("select childqty from bomwork where childid = 'C'"), "1");
}

TEST_P(PrepareBillOfMaterials, SessionsOnOneWorkTableKeepApart)
{
    std::unique_ptr<TDBManager> other = ConnectAppSession(GetParam());
    ASSERT_TRUE(other->ErrorStr.isEmpty()) << other->ErrorStr.toStdString();
    Prepare(*Session, 5, "Y", Day(10));
    Prepare(*other, 6, "Y", Day(3));
    Prepare(*Session, 5, "Y", Day(10));
    EXPECT_EQ(Prepared(5).size(), 5);
    EXPECT_EQ(Prepared(6).size(), 7);
}

TEST_P(PrepareBillOfMaterials, ASelectListsTheItems)
{
    for (const char* items : {"SELECT itemid FROM pick order by itemid", "   select itemid from pick"}) {
        SCOPED_TRACE(items);
        DbAdmin->Exec("delete from bomwork");
        Prepare(*Session, 5, items, Day(10));
        EXPECT_EQ(Prepared(5, "Y").size(), 5);
        EXPECT_EQ(Prepared(5, "Z"), QStringList({"Z 1 1", "G 2 2"}));
    }
    // The host may rewrite the statement.
    DbAdmin->Exec("delete from bomwork");
    Session->gf->SesCount = 5;
    TBOM bom;
    bom.dbm = Session.get();
    QString seen;
    bom.OnReplaceTempTable = [&seen](const QString& s) {
        seen = s;
        return s + " where itemid = 'Z'";
    };
    bom.PrepareBOM("bomwork", "select itemid from pick", Day(10));
    EXPECT_EQ(seen, "select itemid from pick");
    EXPECT_TRUE(Prepared(5, "Y").isEmpty());
    EXPECT_EQ(Prepared(5, "Z").size(), 2);
}

TEST_P(PrepareBillOfMaterials, TheEvaluatorPreparesATreeAsOfADate)
{
    TMarvexEVAL& m = Platform();
    Session->gf->SesCount = 5;
    Eval("preparebom({bomwork}, {Y}, {10/03/2026})");
    EXPECT_EQ(Prepared(5), QStringList({"Y 1 1", "A 2 2", "A1 3 3", "C 6 2", "F 9 2"}));
    EXPECT_EQ(TablesNamed("btemp5"), 0);

    // The evaluator's event rewrites an item list given as a select.
    DbAdmin->Exec("delete from bomwork");
    QString seen;
    m.OnReplaceTempTable = [&seen](const QString& s) {
        seen = s;
        return s + " where itemid = 'Z'";
    };
    Eval("preparebom({bomwork}, {select itemid from pick}, {10/03/2026})");
    EXPECT_EQ(seen, "select itemid from pick");
    EXPECT_TRUE(Prepared(5, "Y").isEmpty());
    EXPECT_EQ(Prepared(5, "Z"), QStringList({"Z 1 1", "G 2 2"}));

    // A date that does not convert fails before any table is touched; the error is logged.
    DbAdmin->Exec("delete from bomwork");
    ClearTrace();
    Eval("preparebom({bomwork}, {Y}, {not a date})");
    EXPECT_TRUE(Prepared(5).isEmpty());
    EXPECT_TRUE(TraceLines().filter("btemp").isEmpty()) << TraceLines().join('\n').toStdString();
}

TEST_P(PrepareBillOfMaterials, AFailureDropsTheTemporaryTableAndABadNameRunsNothing)
{
    EXPECT_THROW(Prepare(*Session, 5, "Y", Day(10), "nosuchwork"), EQvError);
    EXPECT_EQ(TablesNamed("btemp5"), 0);
    ClearTrace();
    EXPECT_THROW(Prepare(*Session, 5, "Y", Day(10), "bomwork; drop table bomtree"), EQvError);
    EXPECT_TRUE(TraceLines().filter("btemp").isEmpty()) << TraceLines().join('\n').toStdString();
    EXPECT_EQ(TablesNamed("bomtree"), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, BillOfMaterials, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, PrepareBillOfMaterials, ::testing::Values("PG", "MY"));

} // namespace
