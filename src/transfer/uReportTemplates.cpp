#include "uReportTemplates.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

void WriteWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}

// The plain template of a single stored value: its inflated payload, or the value itself when
// it is none (a template stored uncompressed).
QByteArray Plain(const QByteArray& value)
{
    if (value.size() < 4)
        return value;
    try {
        return TCompress::Decompress(value);
    } catch (const EQvError&) {
        return value;
    }
}

} // namespace

void ReadFastReportDefault(TQvProvider& store, const QString& caption, const QString& rawFile,
                           const QString& templateFile)
{
    std::unique_ptr<TXDS> x(store.dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    TClientDataSet& cds = *x->CDS;
    cds.SetCommandText(QStringLiteral("select design from redirozozedur where caption = :caption order by blobno"));
    cds.Params().ParamByName(QStringLiteral("caption"))->SetAsString(caption);
    x->open();
    QByteArray raw;
    int pieces = 0;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        raw += cds.Fields(0)->AsBytes();
        ++pieces;
    }
    x->close();
    if (pieces == 0)
        return;
    WriteWhole(rawFile, raw);
    WriteWhole(templateFile, pieces > 1 ? raw : Plain(raw));
}

void WriteFastReportDefault(TQvProvider& store, const QString& caption, const QString& sourceFile)
{
    QFile f(sourceFile);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"%1\". %2").arg(sourceFile, f.errorString()));
    const QByteArray packed = TCompress::Compress(f.readAll());
    f.close();
    TDBManager& dbm = *store.dbm;
    QTemporaryFile file(QvProviderInternal::TempFolder(*dbm.gf) + QStringLiteral("frx_XXXXXX.cmp"));
    if (!file.open() || file.write(packed) != packed.size() || !file.flush())
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(file.fileName(), file.errorString()));
    file.close();
    const bool own = !dbm.InTransaction();
    if (own)
        dbm.StartTransaction(dbm.gf->connectionname);
    try {
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->SetBuffered(true);
        TClientDataSet& cds = *x->CDS;
        cds.SetCommandText(QStringLiteral("select caption from redirozozedur where caption = :caption and blobno = 1"));
        cds.Params().ParamByName(QStringLiteral("caption"))->SetAsString(caption);
        x->open();
        const bool found = !cds.IsEmpty();
        x->close();
        if (!found) {
            cds.SetCommandText(QStringLiteral("insert into redirozozedur (caption, blobno) values (:caption, 1)"));
            cds.Params().ParamByName(QStringLiteral("caption"))->SetAsString(caption);
            x->execsql();
            x->close();
        }
        // One row holds the whole compressed design; the other pieces go.
        dbm.WriteBlob(QStringLiteral("design"), QStringLiteral("redirozozedur"),
                      QStringLiteral("caption = ") + QvProviderInternal::SqlQuoted(caption), file.fileName(), true);
        if (own)
            dbm.Commit(dbm.gf->connectionname);
    } catch (...) {
        if (own)
            dbm.RollBack(dbm.gf->connectionname);
        throw;
    }
}
