// The local-dataset backend: query keys and their files, the parameter document, the refresh
// rules, the service exchange (through a test transport) and the prepared writes.

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "StringList.h"
#include "TestHome.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace {

// Runs local-dataset queries and writes against temporary folders, with a lambda standing in for
// the service. An open goes through Q, which either reads a numbered file or calls the lambda;
// Calls tells the two apart. The name lists and folder paths live in gf and are shared by every
// dataset built on it. Fail and Networked let a test break the exchange or the network.
class LocalDataSets : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        const QString base = HomePath(QStringLiteral("LDS")) + u'/';
        // The folders are made before any query runs; the paths below keep a trailing slash
        // because file names are appended directly.
        for (const char* f : {"Download", "ATSDownload", "Request", "Local"})
            ASSERT_TRUE(QDir().mkpath(base + QLatin1String(f)));
        gf.LDSDownloadPath = base + QStringLiteral("Download/");
        gf.ATSDownloadPath = base + QStringLiteral("ATSDownload/");
        gf.ATSRequestFilePath = base + QStringLiteral("Request/");
        gf.LocalDataSet = base + QStringLiteral("Local/LocalDataSets.LDS");
        gf.LocalDataSetDTime = base + QStringLiteral("Local/LocalDataSetsDTime.LDS");
        gf.DoDebug->Qvp_logfname = HomePath(QStringLiteral("session.log"));
        gf.QvpLocalDB = true;
        // The service is in this process: the machine's interfaces have no say.
        gf.NetworkState = [this] { return Networked; };
        c.DbType = QStringLiteral("mariadb");
        // The test transport: rows "city" / "n" for the :city parameter, counted.
        c.LDSService = [this](TXDS& ds) {
            // Counted before Fail is asked, so a refused attempt counts as a call too.
            ++Calls;
            // Fail gives the message to throw; an empty text lets the exchange go through, which
            // allows a failure that stops after some attempts.
            if (Fail) {
                const QString m = Fail();
                if (!m.isEmpty())
                    throw EQvError(m);
            }
            // Noted only for exchanges that were not refused, so after a failure these still
            // describe the last successful one.
            LastSql = ds.CDS->CommandText();
            LastParams = ds.pnode.XML();
            // A write returns no rows, and CDS stays as it was.
            if (!ds.CDS->CommandText().startsWith(QLatin1String("select")))
                return;
            // CDS may still hold the layout of an earlier answer, so it is closed and cleared
            // before the two columns are defined.
            ds.CDS->Close();
            ds.CDS->FieldDefs().Clear();
            ds.CDS->FieldDefs().Add(QStringLiteral("city"), ftString, 30);
            ds.CDS->FieldDefs().Add(QStringLiteral("n"), ftInteger);
            ds.CDS->CreateDataSet();
            const TParam* p = ds.CDS->Params().FindParam(QStringLiteral("city"));
            // The column n holds the call number, so a row tells which exchange produced it:
            // "Oslo/1" still showing after a later call must have come from a file.
            ds.CDS->AppendRow({p ? p->AsString() : QStringLiteral("all"), Calls});
        };
        Q = std::make_unique<TXDS>(QStringLiteral("q"), &c, &gf);
    }

    // Opens the query of one city under the key "cities".
    void OpenCity(const QString& city, const QString& key = QStringLiteral("cities"))
    {
        // The order matters: close drops the key, so the key is set after it, and the parameter
        // can be found only once the statement naming it is set.
        Q->close();
        Q->SetCDSName(key);
        Q->SetSqlText(QStringLiteral("select * from cities where city = :city"));
        Q->parambyname(QStringLiteral("city"))->SetAsString(city);
        Q->open();
    }
    QString Names() const { return gf.localDataSetNames->CommaText(); }
    QString Row() { return Q->fieldbyname("city")->AsString() + u'/' + Q->fieldbyname("n")->AsString(); }
    // The number is the place of the key in localDataSetNames, counted from 0. The request file
    // has the same name in its own folder.
    QString Local(int i) const { return gf.LDSDownloadPath + QStringLiteral("LDS_%1.LDS").arg(i); }
    QString Request(int i) const { return gf.ATSRequestFilePath + QStringLiteral("LDS_%1.LDS").arg(i); }
    QString Log() const
    {
        QFile f(gf.DoDebug->Qvp_logfname);
        // A log not yet written reads as empty text.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // A fatal failure in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    TGeneralFunctions gf;
    TConnection c;
    // Declared after gf and c, whose addresses it is given, so it is destroyed before them.
    std::unique_ptr<TXDS> Q;
    int Calls = 0;
    bool Networked = true;
    std::function<QString()> Fail;
    QString LastSql, LastParams;
};

} // namespace

TEST_F(LocalDataSets, AQueryIsServedFromItsFileUntilItsParametersChange)
{
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Row(), "Oslo/1");
    EXPECT_EQ(LastParams, "<params><p0 type=\"c\">Oslo</p0></params>");
    // The key is the name, a tilde and the parameter value.
    EXPECT_EQ(Names(), "cities~Oslo");
    // The parallel list holds the same key followed by $$ and more text, so only its start is
    // compared.
    EXPECT_TRUE(gf.LocalDataSetNamesWithDTime->Strings(0).startsWith("cities~Oslo$$"));
    EXPECT_TRUE(QFileInfo(Local(0)).size() > 0);
    TStringList saved;
    // The list is also on disk after the first fetch, not just in memory.
    saved.LoadFromFile(gf.LocalDataSet);
    EXPECT_EQ(saved.CommaText(), "cities~Oslo");

    // The same key and parameters: the local file answers, the service is not asked.
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Row(), "Oslo/1");

    // Another value is another key with a file of its own.
    OpenCity("Bergen");
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Row(), "Bergen/2");
    // Keys are appended, so Oslo keeps file 0 and Bergen gets file 1.
    EXPECT_EQ(Names(), "cities~Oslo,cities~Bergen");
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Row(), "Oslo/1");

    // A second session over the same folders and lists finds the files too.
    TXDS other(QStringLiteral("other"), &c, &gf);
    // The file is found by this key and the value, not by the dataset's own name, which differs
    // from that of Q.
    other.SetCDSName("cities");
    other.SetSqlText(QStringLiteral("select * from cities where city = :city"));
    other.parambyname("city")->SetAsString("Bergen");
    other.open();
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(other.fieldbyname("n")->AsString(), "2");
}

TEST_F(LocalDataSets, KeysJoinTheParameterTexts)
{
    // A tilde goes before a value only when the text joined so far is not empty. With "a", "", "b"
    // the text grows a, a~, a~~b, giving k~a~~b. A leading empty value leaves no trace, so "", "a"
    // gives the same key as "a" alone. Two empty values join to nothing and leave k~, while no
    // parameters at all give the bare k.
    struct Case {
        QStringList values;
        const char* key;
    } cases[] = {
        {{}, "k"},
        {{"a"}, "k~a"},
        {{"", "a"}, "k~a"},
        {{"a", "", "b"}, "k~a~~b"},
        {{"", ""}, "k~"},
    };
    for (const Case& cs : cases) {
        // A new dataset for each case, so no parameter is left from the one before.
        TXDS q(QStringLiteral("q"), &c, &gf);
        QString sql = QStringLiteral("select 1");
        // Adds one parameter per value: two values give "select 1, :v0, :v1".
        for (int i = 0; i < cs.values.size(); ++i)
            sql += QStringLiteral(", :v%1").arg(i);
        q.SetSqlText(sql);
        for (int i = 0; i < cs.values.size(); ++i)
            q.parambyname(QStringLiteral("v%1").arg(i))->SetAsString(cs.values[i]);
        q.SetCDSName("k");
        EXPECT_EQ(q.LocalDataSetKey(), cs.key) << cs.values.join(',').toStdString();
    }
}

TEST_F(LocalDataSets, TheParameterDocumentTypesAndClosesOnChange)
{
    Q->SetSqlText("select * from t where a = :a and d = :d and n = :n");
    // The types are set before the values because they decide how a text is read and which letter
    // the document gets: c, d or n.
    Q->CDS->Params().ParamByName("d")->SetDataType(ftDateTime);
    Q->CDS->Params().ParamByName("n")->SetDataType(ftInteger);
    Q->parambyname("a")->SetAsString("x");
    // A text that is no date falls back to 1 January 1900, and the empty number below becomes 0.
    Q->parambyname("d")->SetAsString("not a date");
    Q->parambyname("n")->SetAsString("");
    EXPECT_EQ(Q->pnode.XML(), "<params><p0 type=\"c\">x</p0><p1 type=\"d\">" + DateTimeToStr(EncodeDate(1900, 1, 1))
                                  + "</p1><p2 type=\"n\">0</p2></params>");
    EXPECT_TRUE(Log().contains("\\uXDS\\RAssignParam - ")) << "the bad date is logged";

    // A changed value closes CDS so that the next open loads the rows for it; the same does not.
    Q->CDS->FieldDefs().Add("x", ftInteger);
    // Makes CDS active without an open, so that the closing can be watched on its own.
    Q->CDS->CreateDataSet();
    Q->parambyname("a")->SetAsString("x");
    // The empty text was stored as 0, so this is no change and CDS stays open.
    Q->parambyname("n")->SetAsString("0");
    EXPECT_TRUE(Q->CDS->Active());
    Q->parambyname("n")->SetAsString("5");
    EXPECT_FALSE(Q->CDS->Active());
    // Opened again by hand, so that the next check shows the text parameter closing it too.
    Q->CDS->Open();
    Q->parambyname("a")->SetAsString("y");
    EXPECT_FALSE(Q->CDS->Active());

    // AssignParam keeps the same document.
    TXDS q(QStringLiteral("q2"), &c, &gf);
    q.SetSqlText("select * from t where a = :a");
    // With a comma as the separator "12,5" is read as 12.5; the document then holds that number as
    // FloatToStr writes it.
    gf.LocDecimalSeparator = ",";
    q.AssignParam(0, "12,5", "n");
    EXPECT_EQ(q.pnode.XML(), "<params><p0 type=\"n\">" + FloatToStr(12.5) + "</p0></params>");
}

TEST_F(LocalDataSets, ExcludedQueriesAreNeverStored)
{
    // The NoLds in the key keeps the query out of the store, so the second, identical open asks
    // the service again.
    OpenCity("Oslo", "report_NoLds");
    OpenCity("Oslo", "report_NoLds");
    EXPECT_EQ(Calls, 2);
    // After close the key is gone: the client dataset's own name "CDS__q" is used.
    Q->close();
    EXPECT_TRUE(Q->CDSName.isEmpty());
    Q->SetSqlText(QStringLiteral("select * from cities where city = :city"));
    Q->open();
    EXPECT_EQ(Calls, 3);
    // The switch does the same for an ordinary key.
    gf.EnableNoLds = true;
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 4);
    // After four opens no key is listed and no file is written.
    EXPECT_EQ(gf.localDataSetNames->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(Local(0)));
}

TEST_F(LocalDataSets, MissingEmptyOrMismatchedFilesAreFetchedAgainInTheirPlace)
{
    OpenCity("Oslo");
    // A second key follows Oslo, so a repair that appended or moved a key would show in the list.
    OpenCity("Bergen");
    ASSERT_EQ(Calls, 2);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        // A text the log must hold once the damaged file has been met.
        const char* logged;
    } cases[] = {
        {"empty file", [&] { Write(Local(0), ""); }, "LDS FileName [FileNot Found Block] "},
        {"missing file", [&] { QFile::remove(Local(0)); }, "LDS FileName [FileNot Found Block] "},
        {"request not XML", [&] { Write(Request(0), "garbage"); }, "Error CompareLDSRequest (LDSFile : "},
        {"other statement", [&] { Write(Request(0), "<request><sql>select 2</sql><params/></request>"); },
         "Mismatch LDS found"},
        {"damaged packet", [&] { Write(Local(0), "QVDP\x01garbage"); }, "ropen : Error while loading LDSFile : "},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        // Taken per case, since Calls keeps growing through the loop.
        const int before = Calls;
        cs.spoil();
        OpenCity("Oslo");
        EXPECT_EQ(Calls, before + 1);
        // The row must come from the new exchange: in the first case Calls goes from 2 to 3 and
        // the row reads Oslo/3.
        EXPECT_EQ(Row(), QStringLiteral("Oslo/%1").arg(Calls));
        EXPECT_TRUE(Log().contains(QLatin1String(cs.logged)));
        EXPECT_EQ(Names(), "cities~Oslo,cities~Bergen") << "the key keeps its number";
        EXPECT_EQ(gf.LocalDataSetNamesWithDTime->Count(), 2);
        OpenCity("Oslo");
        EXPECT_EQ(Calls, before + 1) << "repaired: served locally again";
    }
}

TEST_F(LocalDataSets, ADeliveredFileReplacesTheLocalOne)
{
    OpenCity("Oslo");
    TClientDataSet fresh;
    fresh.FieldDefs().Add("city", ftString, 30);
    fresh.FieldDefs().Add("n", ftInteger);
    fresh.CreateDataSet();
    // The transport would have numbered the row 1 or 2, so 99 can only come from the delivered
    // file.
    fresh.AppendRow({QStringLiteral("Oslo"), 99});
    fresh.SaveToFile(gf.ATSDownloadPath + "LDS_0.LDS");
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Row(), "Oslo/99");
    // The delivered file is used up by the open, so it cannot replace a later local one.
    EXPECT_FALSE(QFileInfo::exists(gf.ATSDownloadPath + "LDS_0.LDS"));
}

TEST_F(LocalDataSets, APacketWithAChangeLogIsRepairedOnce)
{
    OpenCity("Oslo");
    TClientDataSet cds;
    cds.LoadFromFile(Local(0));
    cds.Edit();
    cds.FieldByName("n")->SetAsInteger(7);
    cds.Post();
    // Builds a packet whose data is already changed, n from 1 to 7, and which also carries a
    // change log. The attribute gets in only by replacing the empty PARAMS element.
    const QByteArray xml = cds.SaveToBytes(dfXML).replace("<PARAMS/>", "<PARAMS CHANGE_LOG=\"1 0 8\"/>");
    Write(Local(0), xml);
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Row(), "Oslo/7");
    QFile f(Local(0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file itself was rewritten without the log, so a later open has nothing left to repair.
    EXPECT_FALSE(f.readAll().contains("CHANGE_LOG"));
}

TEST_F(LocalDataSets, ServiceFailures)
{
    // Listed conditions are retried up to three times.
    int failures = 2;
    // The counter gives a message at 2 and at 1 and an empty text at 0, so the third call
    // succeeds.
    Fail = [&] { return failures-- > 0 ? QStringLiteral("Invalid class typecast") : QString(); };
    OpenCity("Oslo");
    EXPECT_EQ(Calls, 3);
    // The retry count is back at zero after a success, so the next open has its full number of
    // attempts.
    EXPECT_EQ(Q->GetDataRetries, 0);
    Fail = [] { return QStringLiteral("Access violation at address 0"); };
    Calls = 0;
    EXPECT_THROW(OpenCity("Bergen"), EQvError);
    // The first attempt and three retries, after which the error reaches the caller.
    EXPECT_EQ(Calls, 4);

    // Any other error fails the open with its message.
    Fail = [] { return QStringLiteral("relation \"cities\" does not exist"); };
    try {
        OpenCity("Paris");
        ADD_FAILURE() << "opened";
    } catch (const EQvError& e) {
        // The caller gets the service's message unchanged; the log adds its own prefix.
        EXPECT_EQ(e.Message(), "relation \"cities\" does not exist");
    }
    EXPECT_TRUE(Log().contains("Error in ropen relation"));

    // A network condition is told once and the open returns.
    TRecorderUI rec;
    TScopedUI scope(rec);
    // Arms the offline message. The first open shows it and clears the flag, so the second one is
    // silent.
    gf.bShow_OFFLINE_Msg = true;
    Fail = [] { return QStringLiteral("The operation timed out"); };
    EXPECT_NO_THROW(OpenCity("Rome"));
    EXPECT_NO_THROW(OpenCity("Rome"));
    EXPECT_EQ(rec.Count(ukQuestion), 1);
    EXPECT_FALSE(gf.bShow_OFFLINE_Msg);
}

TEST_F(LocalDataSets, WritesArePreparedAndSentOnlyInDirectSaveMode)
{
    // Post builds the statement and the parameter document, but with direct saving off nothing is
    // sent.
    Q->Append("t");
    Q->Submit("id", "1", "n");
    Q->Submit("name", "O'Brien", "c");
    Q->Post();
    EXPECT_EQ(Calls, 0);
    EXPECT_EQ(Q->CDS->CommandText(), "insert into t (id,name) values (:id,:name)");
    EXPECT_EQ(Q->pnode.XML(), "<params><p0 type=\"n\">1</p0><p1 type=\"c\">O'Brien</p1></params>");

    gf.IsLDSDirectSave = true;
    // The where value is given by name and bound along with the submitted ones.
    Q->Edit("t", "id = :id", {{"id", "1"}});
    Q->Submit("name", "x", "c");
    Q->Post();
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(LastSql, "update t set name=:name where id = :id");
    EXPECT_EQ(Q->CDS->Params().ParamByName("id")->AsString(), "1");
    // The set value comes first and the where value after it, each numbered by its place.
    EXPECT_EQ(LastParams, "<params><p0 type=\"c\">x</p0><p1 type=\"c\">1</p1></params>")
        << "the where value travels with the others";

    Q->DeleteRecord("t", "id = 1");
    EXPECT_EQ(LastSql, "delete from t where id = 1");
    gf.IsLDSDirectSave = false;

    // The find always asks the service; the answer is what CDS then holds.
    EXPECT_TRUE(Q->FindRecord("cities", "city = 'Oslo'"));
    EXPECT_EQ(LastSql, "select * from cities where city = 'Oslo'");
    Q->CDS->Close();
    // With no service to ask, the find answers false instead of throwing.
    c.LDSService = nullptr;
    EXPECT_FALSE(Q->FindRecord("cities", "city = 'Oslo'"));

    // PostgreSQL: the literal lists.
    c.DbType = "postgre";
    Q->Append("t");
    Q->Submit("name", "O'Brien", "c");
    Q->Post();
    // Here the value stands in the statement itself, so its quote is doubled.
    EXPECT_EQ(Q->CDS->CommandText(), "insert into t (name) values ('O''Brien')");
}

// In direct-save mode nothing goes to the service while the machine has no network: the write
// fails with the message, and the service is not called.
TEST_F(LocalDataSets, WithoutANetworkADirectSaveIsRefusedWithTheMessage)
{
    gf.IsLDSDirectSave = true;
    // The NetworkState function set in SetUp reads this flag each time it is asked.
    Networked = false;
    Q->Edit("t", "id = :id", {{"id", "1"}});
    Q->Submit("name", "x", "c");
    try {
        Q->Post();
        ADD_FAILURE() << "posted";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Network connection failed. Please check your network connection.");
    }
    EXPECT_EQ(Calls, 0);
    Networked = true;
    // The edit is entered again from the start. The single call at the end shows that the refused
    // write was not kept and sent later.
    Q->Edit("t", "id = :id", {{"id", "1"}});
    Q->Submit("name", "x", "c");
    Q->Post();
    EXPECT_EQ(Calls, 1);
}

TEST_F(LocalDataSets, LargeColumnsTravelInTheParameterDocument)
{
    gf.IsLDSDirectSave = true;
    const QString file = HomePath("blob.bin");
    // The length is given because the first byte is zero, where a plain C string would end.
    Write(file, QByteArray("\x00\x01\xff", 3));
    Q->WriteBlob("data", "docs", "name = 'a'", file);
    EXPECT_EQ(LastSql, "UPDATE docs SET data = :MemoParam WHERE name = 'a'");
    // The bytes 00 01 ff are AAH/ in base64, under the type letter b; text columns use t.
    EXPECT_EQ(LastParams, "<params><p0 type=\"b\">AAH/</p0></params>");
    // The mark for a large column must not stay set for the next statement.
    EXPECT_FALSE(Q->bIsLOBField);

    // The spaces at both ends must survive; they are part of the encoded text below.
    TStringStream text(QStringLiteral("  text  "), TStreamEncoding::UTF8);
    Q->WriteStream("note", "docs", "name = 'a'", text, false);
    EXPECT_EQ(LastParams, "<params><p0 type=\"t\">ICB0ZXh0ICA=</p0></params>") << "base64 of the text";

    // Reads take the current row of CDS.
    Q->CDS->Close();
    Q->CDS->FieldDefs().Clear();
    Q->CDS->FieldDefs().Add("data", ftBlob);
    Q->CDS->FieldDefs().Add("note", ftMemo);
    Q->CDS->CreateDataSet();
    // This row stands in for a fetched answer; the reads below need only CDS to be on it.
    Q->CDS->AppendRow({QByteArray("\x00\x02", 2), QStringLiteral(" piece ")});
    Q->ReadBlob("data", HomePath("back.bin"));
    QFile back(HomePath("back.bin"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("\x00\x02", 2));
    TStringStream s;
    Q->ReadStream("note", "qvprops", s);
    EXPECT_EQ(s.DataString(), " piece ") << "pieces are not trimmed";
}

TEST_F(LocalDataSets, AFailedLoadIsNotReportedAsEnded)
{
    OpenCity("Oslo");
    // The first open fetched from the service, so only this second one loads the file and logs the
    // load.
    OpenCity("Oslo");
    ASSERT_EQ(Calls, 1);
    EXPECT_TRUE(Log().contains("Calling CDSLoadFromFile ends")) << "a load from the file is reported begun and ended";
    Write(Local(0), "QVDP\x01garbage");
    // The log already holds an "ends" line from the good load, so only what the next open adds is
    // looked at.
    const qsizetype before = Log().size();
    OpenCity("Oslo");
    const QString tail = Log().mid(before);
    EXPECT_TRUE(tail.contains("Calling CDSLoadFromFile -  ")) << tail.toStdString();
    EXPECT_TRUE(tail.contains("ropen : Error while loading LDSFile : "));
    EXPECT_FALSE(tail.contains("Calling CDSLoadFromFile ends")) << "the load did not end";
    // The failed load fell back to the service.
    EXPECT_EQ(Calls, 2);
}
