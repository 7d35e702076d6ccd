#pragma once
// The PDF engine and the report runner on a fresh database of each test server: the transaction
// store's fixture (structure "sinv") plus a table of rows for data sources and reports and the
// report-template tables.

#include "StoreServerTest.h"

#include "uDozuriRun.h"
#include "uFrxReport.h"
#include "uPDFPrint.h"

#include <QProcess>
#include <QTemporaryDir>

class PdfServerTest : public StoreServerTest {
protected:
    void CreateTables() override
    {
        StoreServerTest::CreateTables();
        const QString dbl = Pg ? QStringLiteral("double precision") : QStringLiteral("double");
        DbAdmin->Exec("create table items (id " + Num() + "(10), code varchar(20), name varchar(200), amt " + dbl
                      + ", memo " + QString(Pg ? "text" : "longtext") + ", ts " + Stamp() + " null)");
        DbAdmin->Exec("create table redirozozedur (caption varchar(50), design " + Blob() + ", blobno " + Num() + "(3))");
        DbAdmin->Exec("create table dozurilink (transid varchar(15), caption varchar(50), output varchar(50), "
                      "efont varchar(1))");
    }
    QString Blob() const { return Pg ? QStringLiteral("bytea") : QStringLiteral("longblob"); }

    void SetUp() override
    {
        StoreServerTest::SetUp();
        if (!Session)
            return;
        // The session's own connection, as a sign-in names it.
        gf->connectionname = Session->Connection->ConnectionName;
        Def = MakeDef(Field("pdf_password") + Field("ts"));
        Store = MakeStore(*Def);
        Store->structdef = Def.get();
    }
    void TearDown() override
    {
        Store.reset();
        Def.reset();
        StoreServerTest::TearDown();
    }

    void Item(int id, const QString& code, const QString& name, const QString& amt = "null",
              const QString& memo = QString())
    {
        DbAdmin->Exec(QStringLiteral("insert into items (id, code, name, amt, memo) values (%1, '%2', '%3', %4, %5)")
                          .arg(id)
                          .arg(QString(code).replace("'", "''"), QString(name).replace("'", "''"), amt,
                               memo.isNull() ? QStringLiteral("null") : memo));
    }

    // A file of the program folder, written whole.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        WriteHomeFile(name, bytes);
        return HomePath(name);
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Output of a command-line tool (pdftotext, pdfinfo), or "" when it failed.
    static QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Store;
};
