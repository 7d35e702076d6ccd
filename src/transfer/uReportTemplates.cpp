/*
 * Moves a report design between the redirozozedur rows of a caption and files on disk, leaving the
 * design itself to TDozuriRun. Both directions look for the row first: reading returns without
 * output when there is none, and writing inserts one to store into. Writing does its database work
 * in a single transaction, its own unless the caller already holds one.
 */
#include "uReportTemplates.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "uDBManager.h"
#include "uDozuriRun.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

void ReadFastReportDefault(TQvProvider& store, const QString& caption, const QString& rawFile,
                           const QString& templateFile)
{
    {
        // The inner block frees this query before the report runner starts on the same store.
        std::unique_ptr<TXDS> x(store.dbm->GetXDS(nullptr));
        x->SetBuffered(true);
        TClientDataSet& cds = *x->CDS;
        cds.SetCommandText(QStringLiteral("select caption from redirozozedur where caption = :caption"));
        cds.Params().ParamByName(QStringLiteral("caption"))->SetAsString(caption);
        x->open();
        const bool found = !cds.IsEmpty();
        x->close();
        if (!found)
            return;
    }
    TDozuriRun run(&store);
    run.Reportname = caption;
    run.ReadFastReport(QStringLiteral("caption = :caption"), {{QStringLiteral("caption"), caption}}, rawFile,
                       templateFile);
}

void WriteFastReportDefault(TQvProvider& store, const QString& caption, const QString& sourceFile)
{
    // Tested before any database work, so a missing source file leaves the table untouched.
    if (!QFileInfo(sourceFile).isFile())
        throw EQvError(QStringLiteral("Cannot open file \"%1\".").arg(sourceFile));
    TDBManager& dbm = *store.dbm;
    // A free name for the compressed scratch file, which the writer makes and deletes.
    QTemporaryFile file(QvProviderInternal::TempFolder(*dbm.gf) + QStringLiteral("frx_XXXXXX.cmp"));
    if (!file.open())
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(file.fileName(), file.errorString()));
    // Only the name is needed; closing lets the writer open the file by it.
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
        // The row must exist before the write below, which stores the design in the caption's
        // blobno 1 row.
        if (!found) {
            cds.SetCommandText(QStringLiteral("insert into redirozozedur (caption, blobno) values (:caption, 1)"));
            cds.Params().ParamByName(QStringLiteral("caption"))->SetAsString(caption);
            x->execsql();
            x->close();
        }
        // One row holds the whole compressed design; the other pieces go.
        TDozuriRun run(&store);
        run.Reportname = caption;
        run.WriteFastReport(QStringLiteral("caption = :caption"), {{QStringLiteral("caption"), caption}}, sourceFile,
                            file.fileName());
        if (own)
            dbm.Commit(dbm.gf->connectionname);
    } catch (...) {
        // This also takes back a row inserted above. In a caller's transaction nothing is undone
        // here; the exception passes on and the caller decides.
        if (own)
            dbm.RollBack(dbm.gf->connectionname);
        throw;
    }
}
