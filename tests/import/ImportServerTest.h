#pragma once
// The data import on a fresh database of the PostgreSQL or the MariaDB test server: the tables of
// the "sales" structure fixture (header, delivery, item grid, batches) and its genmap target
// "recpt", both stored in the definition store, so the import loads them as a run does.

#include "EntryServerTest.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "StructureRows.h"
#include "UserInterface.h"
#include "uImport.h"

#include <QDir>
#include <QFile>

class ImportServerTest : public EntryServerTest {
protected:
    void SetUp() override
    {
        EntryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gf->StartPath = Home() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        gf->connectionname = Session->Connection->ConnectionName;
        gf->d_sessionid = QStringLiteral("S1");
        QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
        Provider->SetStructure("tstructs", "recpt", "Receipt", StructureFixture("recpt"), false);
        // The fixture's save control (a4, TOTAL) is a number, never the "T" a save needs.
        // A header field whose submission the store refuses for a value that is no number of
        // decimals: the way a test makes a value fail.
        QFile fixture(StructureFixturePath("sales.xml"));
        fixture.open(QIODevice::ReadOnly);
        const IXMLDocument sales = LoadXMLData(QString::fromUtf8(fixture.readAll()).replace(
            "<dc2 cat=\"dc\">", "<QvpCurrencyDec cat=\"field\"><a1>QvpCurrencyDec</a1><a2>Decimals</a2>"
                                 "<a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12>"
                                 "<a15>True</a15></QvpCurrencyDec><dc2 cat=\"dc\">"));
        const TXMLNode props = sales->DocumentElement().ChildNodes().FindNode("sales");
        props.ChildNodes().Remove(props.ChildNodes().FindNode("a4"));
        Provider->SetStructure("tstructs", "sales", "Sales Order", sales, false);
        Recorder = std::make_unique<TScopedUI>(std::make_unique<TRecorderUI>());
    }
    void TearDown() override
    {
        Recorder.reset();
        EntryServerTest::TearDown();
    }

    void CreateTables() override
    {
        EntryServerTest::CreateTables();
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
        const QString n = Num(), stamp = Stamp();
        const QString common = " sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), cancelremarks "
                               "varchar(100), createdon " + stamp + " null, createdby varchar(50), modifiedon " + stamp
                               + " null, username varchar(50)";
        DbAdmin->Exec("create table salehdr (salehdrid " + n + "(16)," + common + ", custname varchar(40), region " + n
                      + "(4), ordno varchar(20), orddate " + stamp + " null, total " + n + "(12,2), deladdr "
                      + (Pg ? "text" : "longtext") + ", amount " + n + "(12,2), status varchar(10), qvpcurrencydec varchar(20))");
        DbAdmin->Exec("create table saledtl (saledtlid " + n + "(16), salehdrid " + n + "(16), saledtlrow " + n
                      + "(5), item varchar(20), qty " + n + "(10,3), rate " + n + "(10,2))");
        DbAdmin->Exec("create table salebat (salebatid " + n + "(16), salehdrid " + n + "(16), salebatrow " + n
                      + "(5), parentrecordid " + n + "(16), batch varchar(15), bqty " + n + "(10,3))");
        DbAdmin->Exec("create table rcpthdr (rcpthdrid " + n + "(16)," + common + ", rcust varchar(40), ramt " + n
                      + "(12,2))");
        DbAdmin->Exec("create table customer (name varchar(40), region " + n + "(4))");
        DbAdmin->Exec("create table stockt (stocktid " + n + "(16), item varchar(20), balqty " + n + "(12,3))");
        DbAdmin->Exec("create table saleshistory (recordid " + n + "(16), modno varchar(10), transdeleted varchar(1), "
                      "changedvalue " + QString(Pg ? "text" : "longtext") + ", blobno " + n + "(5), modifieddate "
                      + stamp + " null, username varchar(50), fieldname varchar(30), frameno " + n + "(5), parentrow "
                      + n + "(5), tablerecid " + n + "(16), idvalue " + n + "(16), oldidvalue " + n + "(16), rowno " + n
                      + "(5), newvalue varchar(40), oldvalue varchar(40), delflag varchar(1), newtrans varchar(1), "
                        "canceltrans varchar(1), cancelremarks varchar(100))");
    }

    // An import on the test session with the column map of the order lines below:
    // customer, region, date, address, amount, status, item, qty, rate.
    std::unique_ptr<TImport> NewImport(bool withMap = true)
    {
        auto imp = std::make_unique<TImport>(Provider.get());
        if (withMap)
            imp->CSFList = QStringList{"CUSTNAME=col_1", "REGION=col_2", "ORDDATE=col_3", "DELADDR=col_4",
                                       "amount=col_5",   "STATUS=col_6", "ITEM=col_7",    "QTY=col_8",
                                       "RATE=col_9"};
        imp->ReportFile = HomePath(QStringLiteral("Results.txt"));
        return imp;
    }
    static QString Line(const QString& customer, const QString& item, const QString& amount = "30",
                        const QString& region = "0")
    {
        return customer + "," + region + ",01/02/2026,Main street 1," + amount + ",Open," + item + ",1,10";
    }
    QString WriteText(const QString& name, const QStringList& lines, const QByteArray& prefix = QByteArray())
    {
        QFile f(HomePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(prefix);
        for (const QString& l : lines)
            f.write(ToCp1252(l) + "\r\n");
        return HomePath(name);
    }
    // The report's lines (CR LF split, 8-bit decoded) and its raw bytes.
    QByteArray ReportBytes(const QString& path) const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QStringList ReportLines(const QString& path) const
    {
        QString text = FromCp1252(ReportBytes(path));
        if (text.endsWith("\r\n"))
            text.chop(2);
        return text.isEmpty() ? QStringList() : text.split("\r\n");
    }
    int Rows(const QString& table, const QString& where = QString())
    {
        return Count(table, where).toInt();
    }
    TRecorderUI& UIRec() { return static_cast<TRecorderUI&>(UI()); }

    std::unique_ptr<TScopedUI> Recorder;
};
