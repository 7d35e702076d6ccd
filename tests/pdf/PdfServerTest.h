#pragma once
// The PDF engine and the report runner on a fresh database of each test server: the transaction
// store's fixture (structure "sinv") plus a table of rows for data sources and reports and the
// report-template tables.

#include "StoreServerTest.h"

#include "uDozuriRun.h"
#include "uFrxReport.h"
#include "uPDFPrint.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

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

    // Page 1 of a PDF as pdftoppm renders it at that resolution, in grey; null when it failed.
    QImage RenderPage(const QString& pdf, int dpi, const QString& prefix)
    {
        const QString stem = HomePath(prefix);
        Run("pdftoppm", {"-r", QString::number(dpi), "-png", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
        return QImage(stem + ".png").convertToFormat(QImage::Format_Grayscale8);
    }
    // A rendered page against the golden image tests/pdf/golden/name (QV_UPDATE_GOLDEN=1 writes
    // it from this run): the same size, a mean grey difference below meanLimit (0 to 255) and at
    // most a share of badShare pixels off by more than 64 (a moved line or glyph, not shading).
    static void ExpectLikeGolden(const QImage& got, const QString& name, double meanLimit, double badShare)
    {
        ASSERT_FALSE(got.isNull());
        const QString path = QStringLiteral(QV_PDF_TEST_DIR) + "/golden/" + name;
        if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
            ASSERT_TRUE(got.save(path)) << path.toStdString();
        }
        const QImage golden = QImage(path).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(golden.isNull()) << "missing " << path.toStdString() << " (QV_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ(got.size(), golden.size());
        double sum = 0;
        qint64 bad = 0;
        for (int y = 0; y < got.height(); ++y) {
            const uchar* a = got.constScanLine(y);
            const uchar* b = golden.constScanLine(y);
            for (int x = 0; x < got.width(); ++x) {
                const int d = std::abs(int(a[x]) - int(b[x]));
                sum += d;
                bad += d > 64;
            }
        }
        const double pixels = double(got.width()) * got.height();
        EXPECT_LT(sum / pixels, meanLimit) << name.toStdString();
        EXPECT_LE(bad / pixels, badShare) << bad << " pixels differ in " << name.toStdString();
    }

    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Store;
};
