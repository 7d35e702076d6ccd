/*
 * Prepares a database, a signed-in session and a provider for each test, and supplies the steps
 * the tests are built from. A test normally calls MakeDef, MakeStore, Fill and Save in that order,
 * then loads the record into another store. The stores work through Session, while DbAdmin creates
 * the tables and reads them back, so results are checked without the store's own code. The
 * definition is handed to a store by address, so it is declared first and outlives the stores made
 * from it.
 */
#pragma once
// A transaction store on a fresh database of the PostgreSQL or the MariaDB test server: a header
// table t, a grid table g and a sub-form table s (a sub-form of the grid), the history table, the
// sequence table and an item master, with a structure "sinv" over them. The test holds the
// database transaction around the store's work, as the data-entry engine does.

#include "DbTestSupport.h"
#include "DefinitionText.h"
#include "DisplaySeparators.h"

#include "Errors.h"
#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The frames of the test structure; extra elements (mdmap nodes) and properties may be added.
inline QString StoreElements(const QString& extra = QString())
{
    // Each frame is followed by its own fields, so the order of the pieces matters. The extra
    // elements come last, which lets a test add a frame 4 without disturbing frames 1 to 3. The
    // fields note and oldqty have no column in the test tables.
    return Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12><a2>Doc No</a2>")
           + Field("amt", "<a12>True</a12><a3>Numeric</a3><a5>2</a5><a2>Amount</a2>")
           + Field("pwd", "<a12>True</a12><a50>*</a50><a2>Secret</a2>") + Field("ctl", "<a12>True</a12>")
           + Field("note") + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12><a2>Item</a2>")
           + Field("qty", "<a12>True</a12><a3>Numeric</a3><a5>2</a5><a2>Qty</a2>") + Field("oldqty")
           + Dc(3, "<a5>s</a5><a6>True</a6>") + Field("bno", "<a12>True</a12>")
           + Field("bqty", "<a12>True</a12><a3>Numeric</a3>") + extra;
}

class StoreServerTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        // Must be set before CreateTables, which picks its column types by it.
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvstore");
        CreateConnectionNumbers(*DbAdmin, GetParam());
        CreateTables();
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        // The password file and the application entry have to exist before OpenSession, which
        // connects by the name "app" given here.
        WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
        Session = OpenSession();
        gf = Session->gf;
        Provider = std::make_unique<TQvProvider>(Session.get());
    }
    void TearDown() override
    {
        // Released in the reverse order of creation: the provider was built on the session's
        // pointer, and the session goes before the base class cleans up.
        Provider.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    std::unique_ptr<TDBManager> OpenSession()
    {
        auto s = NewSession();
        s->SetDefaultValues = false;
        s->ConnectToDatabase("app");
        // An EXPECT and not an ASSERT, because the fatal form needs a function returning void. The
        // log text is added to show why a connection failed.
        EXPECT_GE(s->Connection->ConnectNo, 0) << LogText().toStdString();
        TGeneralFunctions* g = s->gf;
        // The display's marks, as the window's sign-in takes them (the settings load is left out).
        g->QvpGetLocaleInfo();
        g->Qvp_logstr = QStringLiteral("LOG");
        g->username = QStringLiteral("tester");
        g->MaxRecid = 15;
        g->MaxLastNo = 99999999;
        g->lowercase_tablenames = !Pg;
        // This makes site 1 the own site, which the site exchange leaves out when it queues
        // packets: the list "1, 3,3" queues one for site 3 only.
        s->Connection->SiteNo = 1;
        return s;
    }

    QString Num() const { return Pg ? QStringLiteral("numeric") : QStringLiteral("decimal"); }
    // PostgreSQL has no datetime type, so the name has to differ between the servers.
    QString Stamp() const { return Pg ? QStringLiteral("timestamp") : QStringLiteral("datetime"); }

    // Virtual, so that a derived fixture can set up other tables; SetUp calls it once DbAdmin and
    // Pg are ready. No table has a key, so a record inserted twice shows up in Count instead of
    // being refused.
    virtual void CreateTables()
    {
        const QString n = Num();
        DbAdmin->Exec("create table t (tid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel "
                      "varchar(1), cancelremarks varchar(100), createdon " + Stamp() + " null, createdby varchar(50), "
                      "modifiedon " + Stamp() + " null, username varchar(50), docno varchar(30), amt " + n
                      + "(10,2), pwd varchar(30), ctl varchar(5))");
        DbAdmin->Exec("create table g (gid " + n + "(16), tid " + n + "(16), grow " + n
                      + "(5), item varchar(30), qty " + n + "(10,2))");
        DbAdmin->Exec("create table s (sid " + n + "(16), tid " + n + "(16), srow " + n + "(5), parentrecordid " + n
                      + "(16), bno varchar(20), bqty " + n + "(10,2))");
        DbAdmin->Exec("create table sinvhistory (recordid " + n + "(16), modno varchar(10), transdeleted varchar(1), "
                      "changedvalue " + QString(Pg ? "text" : "longtext") + ", blobno " + n + "(5), modifieddate "
                      + Stamp() + " null, username varchar(50), fieldname varchar(30), frameno " + n
                      + "(5), parentrow " + n + "(5), tablerecid " + n + "(16), idvalue " + n + "(16), oldidvalue " + n
                      + "(16), rowno " + n + "(5), newvalue varchar(40), oldvalue varchar(40), delflag varchar(1), "
                        "newtrans varchar(1), canceltrans varchar(1), cancelremarks varchar(100))");
        // Left empty here; a test that wants automatic numbers inserts its own row.
        DbAdmin->Exec("create table sequence (sequenceid " + n + "(18), prefix varchar(30), transtype varchar(5), "
                      "fieldname varchar(20), activesequence char(1), description varchar(50), lastno " + n
                      + "(15), prefixfield varchar(30), noofdigits " + n + "(2,0))");
        DbAdmin->Exec("create table qvschema (transid varchar(20), schemaname varchar(30))");
        DbAdmin->Exec("create table itemmaster (itemmasterid " + n + "(16), itemcode varchar(30), stock " + n
                      + "(12,2), hi " + n + "(12,2))");
    }

    // The structure over the test tables, with the given extra elements and properties.
    std::unique_ptr<TStructDef> MakeDef(const QString& extra = QString(), const QString& props = QString())
    {
        // The member keeps only the document of the latest call, so a test that calls MakeDef
        // again replaces it.
        Doc = LoadXMLData(Definition(StoreElements(extra), QStringLiteral("<a1>sinv</a1>") + props));
        auto d = std::make_unique<TStructDef>(Provider.get(), "sinv", "Invoice", QString(), Doc);
        d->tables = QStringLiteral("t,g,s");
        return d;
    }
    std::unique_ptr<TStoreData> MakeStore(TStructDef& d)
    {
        auto s = std::make_unique<TStoreData>(&d, QStringLiteral("sinv"));
        s->SetPrimaryTableName(QStringLiteral("t"));
        // The two lists run in parallel: the entry here and the one at the same position in
        // SubFramesParent together say that frame 3 is a sub-form of frame 2.
        s->SubFrames->Add(QStringLiteral("3"));
        s->SubFramesParent->Add(QStringLiteral("2"));
        s->UserName = QStringLiteral("tester");
        return s;
    }

    // Header D1 / 12.5, grid rows (a, 1), (b, 2) ..., and for each grid row one sub-form row.
    void Fill(TStoreData& s, const QStringList& items = {"a", "b"}, bool subForm = true)
    {
        s.SubmitValue("docno", 1, "D1", "", 0, 0, 0);
        s.SubmitValue("amt", 1, DisplayDecimal("12.5"), "", 0, 0, 0); // typed as the display writes it
        s.SubmitValue("pwd", 1, "hush", "", 0, 0, 0);
        // Row numbers start at 1 and the list at 0, hence r - 1. For {"a", "b"}, row 2 gets item
        // b, qty 2 and a sub-form row b2 whose parent is grid row 2. An empty list leaves just the
        // header.
        for (int r = 1; r <= items.size(); ++r) {
            s.SubmitValue("item", r, items[r - 1], "", 0, 0, 0);
            s.SubmitValue("qty", r, QString::number(r), "", 0, 0, 0);
            if (subForm) {
                s.SubmitValue("bno", r, "b" + QString::number(r), "", 0, 0, 0);
                s.SubmitValue("bqty", r, "1", "", 0, 0, 0);
                s.SetParentRowNo("bno", r, r);
                s.SetParentRowNo("bqty", r, r);
            }
        }
    }

    // StoreTrans (and the maps' DoUpdate when given) in one transaction, then EndSave.
    double Save(TStoreData& s, TMDMap* map = nullptr, const std::function<void()>& after = {})
    {
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        try {
            // The maps run after the store and before the commit, so a failure in either one, or
            // in the extra step, undoes them all. The exception is passed on, and EndSave is then
            // not reached.
            s.StoreTrans();
            if (map)
                map->DoUpdate();
            if (after)
                after();
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        // Read before EndSave, so the result does not depend on what that call resets.
        const double id = s.LastSavedRecordId;
        Session->Commit(conn);
        s.EndSave();
        return id;
    }

    QString Count(const QString& table, const QString& where = QString())
    {
        // The count comes back as text, which is why tests compare it with "3" and not 3.
        return DbAdmin->Scalar("select count(*) from " + table + (where.isEmpty() ? QString() : " where " + where));
    }
    static QString Id(double v) { return TStructDef::RowNumText(v); }

    bool Pg = false;
    TGeneralFunctions* gf = nullptr;
    std::unique_ptr<TDBManager> Session;
    // Declared after Session, so that even without TearDown it would be destroyed first.
    std::unique_ptr<TQvProvider> Provider;
    IXMLDocument Doc;
};
