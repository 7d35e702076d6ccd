// The structure storage step: tstructs.props turned from plain text into a binary column, which
// the definition store fills compressed, and every structure written back into it. The copy
// tmp_tstructs holds the definitions while the column is replaced, so a failed copy stops the
// step before anything is dropped, and a run cut off after the drop resumes from the copy.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QSet>

QStringList TupdateMgr::DefinitionStampStatements(const QString& table)
{
    // The definition store writes every definition with its row's stamps, which the definition
    // tables get only at 8.9.0.6 (alterstructtables): without them an application older than that
    // could not save a single definition back. They come before such a re-save, in the form that
    // step gives them; its own statement for the table then meets them as on any application
    // that has them already.
    QStringList list;
    if (!TableFound(table))
        return list;
    const bool oracle = DbKindOfStored(DbKey()) == TDbKind::Oracle;
    for (const char* c : {"createdon", "createdby", "importedon", "importedby", "updatedby"})
        if (!FieldFound(QLatin1String(c), table))
            list << QStringLiteral("alter table ") + table + QStringLiteral(" add ") + QLatin1String(c)
                        + (oracle ? QStringLiteral(" varchar2(25)") : QStringLiteral(" varchar(25)"));
    return list;
}

void TupdateMgr::ConvertStructStorage()
{
    if (storageconverted || !TableFound(QStringLiteral("tstructs")))
        return;
    const bool binary = ColumnIsBinary(QStringLiteral("tstructs"), QStringLiteral("props"));
    const bool copy = TableFound(QStringLiteral("tmp_tstructs"));
    const TDbKind kind = DbKindOfStored(DbKey());
    const QString blob = kind == TDbKind::Postgre ? QStringLiteral("bytea")
                         : kind == TDbKind::MsSql ? QStringLiteral("varbinary(max)")
                                                  : QStringLiteral("blob");
    const QString copyStatement = kind == TDbKind::MsSql
                                      ? QStringLiteral("select * into tmp_tstructs from tstructs")
                                      : QStringLiteral("create table tmp_tstructs as select * from tstructs");
    const QString add = QStringLiteral("alter table tstructs add props ") + blob;
    QStringList list;
    bool fromCopy = !binary;
    // The structures a run before left without a definition in the binary column.
    QSet<QString> unconverted;
    if (!binary) {
        if (copy && !FieldFound(QStringLiteral("props"), QStringLiteral("tstructs"))) {
            // Cut off after the drop: the copy is the only one left and is kept.
            list << add;
        } else {
            if (copy)
                list << QStringLiteral("drop table tmp_tstructs");
            list << copyStatement << QStringLiteral("alter table tstructs drop column props") << add;
        }
    } else if (copy) {
        // A run before was cut off after the column came back, or a structure failed its re-save:
        // only the structures it left empty are written, from the copy. The others are in place
        // and may have been upgraded since; the old copy would undo that.
        for (const QStringList& r : ReadRows(QStringLiteral("select distinct name from tstructs where props is null")))
            unconverted.insert(LowerCase(r.value(0)));
    }
    list << DefinitionStampStatements(QStringLiteral("tstructs"));

    TDBManager& dbm = *qvp->dbm;
    const QString connection = dbm.Connection ? dbm.Connection->ConnectionName : QString();
    // Under a transaction hold the statement's own transaction is a savepoint, so a failed
    // statement undoes only itself.
    const bool held = dbm.Connection && dbm.Connection->TransactionHolds > 0;
    for (const QString& s : list) {
        StepPb();
        try {
            if (!StatementSink && (held || !dbm.InTransaction()))
                dbm.StartTransaction(connection);
            ExecStatement(s);
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <OK>"));
            if (!StatementSink && dbm.InTransaction())
                dbm.Commit(connection);
        } catch (const EQvError& e) {
            if (!StatementSink && dbm.InTransaction())
                dbm.RollBack(connection);
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <error> ") + e.Message());
            // Without a complete copy the drop that follows would lose every definition.
            if (s == copyStatement)
                return;
        }
    }

    const bool resuming = !unconverted.isEmpty();
    const QString source = fromCopy || resuming ? QStringLiteral("tmp_tstructs") : QStringLiteral("tstructs");
    QList<std::pair<QString, QString>> structures;
    try {
        if (StatementSink) {
            for (const QStringList& r : ReadRows(QStringLiteral("structures tstructs")))
                structures.append({r.value(0), r.value(1)});
        } else {
            // Every structure, whatever the session's roles give access to.
            TGeneralFunctions& gf = *qvp->dbm->gf;
            const QString roles = gf.userroles;
            gf.userroles = QStringLiteral("default");
            IXMLDocument all;
            try {
                all = qvp->GetAllStructures(QStringLiteral("tstructs"));
            } catch (...) {
                gf.userroles = roles;
                throw;
            }
            gf.userroles = roles;
            for (const TXMLNode& c : all->DocumentElement().ChildNodes())
                if (c.NodeType() == ntElement)
                    structures.append({c.NodeName(), c.Text()});
        }
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        return;
    } catch (const std::exception& e) {
        // Whatever else the listing raises leaves the structures as they are, as its own errors do.
        Trace(QStringLiteral("Listing the structures failed: ") + ErrorMessage(e));
        return;
    }
    bool saved = true;
    const auto failed = [&](const QString& name, const QString& caption) {
        const QString text = QStringLiteral("Error in upgrading tstruct ") + caption + u'(' + name + QStringLiteral(").");
        LastFailedDefinition = QStringLiteral("tstruct ") + caption + u'(' + name + u')';
        Trace(text);
        ShowMessage(text);
        saved = false;
    };
    for (const auto& [name, caption] : structures) {
        if (resuming && !unconverted.contains(LowerCase(name)))
            continue;
        try {
            if (StatementSink) {
                Trace(QStringLiteral("Upgrading TStruct ") + caption);
                StepPb();
                StatementSink(QStringLiteral("tstructs ") + name + QStringLiteral(" <- ") + source);
                continue;
            }
            const IXMLDocument doc = qvp->GetStructure(source, name, caption, QString());
            Trace(QStringLiteral("Upgrading TStruct ") + caption);
            StepPb();
            qvp->SetStructure(QStringLiteral("tstructs"), name, caption, doc, false);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            failed(name, caption);
        } catch (const std::exception& e) {
            // Whatever else one structure raises is its own failure too: the loop goes on.
            Trace(ErrorMessage(e));
            failed(name, caption);
        }
    }
    storageconverted = saved;
    if (saved)
        RecordResult(QStringLiteral("storageconverted"));
}
