// The table-data import of the engine: the rows of a system table (or a structure's layout
// data) from a data-packet file (.tab) with its column list (.fld). The table is made or widened
// to the file's columns, then every row is updated or inserted by the table's key rule.
//
// A failing row is counted and skipped: it runs under a savepoint when the session has a
// transaction open, so the rows before it stay. A qvpages file empties the table first and is
// written whole or not at all.
#include "uImportDiff.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportInternal.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uTransactionHold.h"
#include "uXDS.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using QvProviderInternal::CheckSqlIdentifier;
using QvProviderInternal::SqlQuoted;

std::shared_ptr<TClientDataSet> TImportDiff::NewClientDataSet() { return std::make_shared<TClientDataSet>(); }

namespace {
const QString kAttachKey = QStringLiteral("pk__qvattach_wkidtransid");
const QString kBatchSavepoint = QStringLiteral("qv_tabrows");
const QString kRowSavepoint = QStringLiteral("qv_tabrow");

QString TypeLetter(const QString& cls) {
    const QString c = cls.toLower();
    if (c == "character") return "c";
    if (c == "numeric") return "n";
    if (c == "date") return "d";
    if (c == "text") return "t";
    if (c == "image") return "i";
    return {};
}

} // namespace

namespace {
// The working state of one table-data file.
struct TTableImport {
    TImportDiff* Engine;
    TQvProvider* Qvpro;
    TClientDataSet& F;
    TClientDataSet& W;
    QString Table;

    TGeneralFunctions& Gf() const { return *Qvpro->dbm->gf; }
    QString L(const QString& col) const {
        return Gf().SQLLower + "(" + col + ") = " + SqlQuoted(F.FieldByName(col)->AsString()).toLower();
    }
    QString Letter(int i) const { return TypeLetter(Gf().GetDataType(F.Fields(i)->DataType())); }

    QString PrimaryKeyClause() const {
        if (Table == "qvusers") return " primary key (username) ";
        if (Table == "qvuseraccess") return " primary key (rname,sname,stype,blobno) ";
        if (Table == "qvusergroups") return " primary key (groupname) ";
        if (Table == "qvworkflow") return " primary key(name) ";
        if (Table == "qvattachworkflow") return " CONSTRAINT pk__qvattach_wkidtransid primary key(wkid,transid) ";
        if (Table == "qvpages" || Table == "qvprops") return " primary key (name, blobno) ";
        return {};
    }
    // The columns of a table whose rows are updated by key (the key compared in lower case).
    QStringList KeyColumns() const {
        if (Table == "qvusers") return {"username"};
        if (Table == "qvusergroups") return {"groupname"};
        if (Table == "qvuserlevelgroups") return {"username", "usergroup"};
        return {};
    }
    // Tables whose rows are always inserted (their old rows are deleted by RowKeyCondition).
    bool InsertsOnly() const {
        return Table == "qvuseraccess" || Table == "qvworkflow" || Table == "qvattachworkflow" || Table == "qvpages" ||
               Table == "qvprops";
    }
    QString RowCondition() const {
        QStringList parts;
        for (const QString& c : KeyColumns()) parts << L(c);
        if (!parts.isEmpty()) return parts.join(" and ");
        if (InsertsOnly()) return " 1=2 ";
        return {};
    }
    // The current row's key as RowCondition compares it: the file's values in lower case.
    QString RowKey() const {
        QStringList parts;
        for (const QString& c : KeyColumns()) parts << F.FieldByName(c)->AsString().toLower();
        return parts.join(QChar(0x1f));
    }
    // The keys of the table's rows as the key rule sees them, read once for the whole file
    // instead of a search per row (which no index serves, lower case being compared).
    QSet<QString> ReadKeys() const {
        QSet<QString> keys;
        const QStringList cols = KeyColumns();
        if (cols.isEmpty()) return keys;
        QStringList sel, notNull;
        for (int i = 0; i < cols.size(); ++i) {
            sel << Gf().SQLLower + "(" + cols[i] + ") as k" + QString::number(i);
            notNull << cols[i] + " is not null";
        }
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText("select " + sel.join(", ") + " from " + Table + " where " + notNull.join(" and "));
        x->open();
        while (!x->eof()) {
            QStringList parts;
            for (int i = 0; i < cols.size(); ++i) parts << x->fieldbyname("k" + QString::number(i))->AsString();
            keys.insert(parts.join(QChar(0x1f)));
            x->next();
        }
        x->close();
        return keys;
    }
    QString RowKeyCondition() const {
        if (Table == "qvuseraccess") return L("rname") + " and " + L("sname") + " and " + L("stype");
        if (Table == "qvworkflow" || Table == "qvpages" || Table == "qvprops") return L("name");
        if (Table == "qvattachworkflow") return L("wkid") + " and " + L("transid");
        return {};
    }
    QString ColumnWidth(const QString& name, const QString& letter) const {
        if (letter != "c" && letter != "n") return "0";
        const TField* n = W.FindField("name");
        if (!n) return "0";
        W.First();
        while (!W.Eof()) {
            if (W.FieldByName("name")->AsString().trimmed().toLower() == name.toLower())
                return W.FieldByName(letter == "c" ? "cwidth" : "nwidth")->AsString();
            W.Next();
        }
        return "0";
    }
    int Width(const QString& name, const QString& letter) const {
        if (letter == "t" || letter == "d") return 1;
        return ColumnWidth(name, letter).trimmed().toInt();
    }
    void Exec(const QString& sql) const {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText(sql);
        x->execsql();
    }
    // The savepoint around one row. Taken as a held savepoint of the connection, so the
    // statement savepoints of the row's own statements are taken after it and released within
    // it: released from before it, they would end it too.
    void RowSavepoint(bool take, const QStringList& statements) const {
        TDbxConnection* c = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->dbx.get() : nullptr;
        if (!c) {
            for (const QString& s : statements) Exec(s);
        } else if (take) {
            c->TakeHeldSavepoint(statements);
        } else {
            c->EndHeldSavepoint(statements);
        }
    }
    // A savepoint of the rows by name, in the statements of the session's server kind (MS SQL
    // saves and rolls back a transaction; Oracle and MS SQL release none).
    QString DbType() const { return Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString(); }
    void TakeSavepoint(const QString& name) const {
        RowSavepoint(true, TTransactionHold::TakeStatements(DbType(), name));
    }
    void ReleaseSavepoint(const QString& name) const {
        RowSavepoint(false, TTransactionHold::ReleaseStatements(DbType(), name));
    }
    void RollBackToSavepoint(const QString& name) const {
        RowSavepoint(false, TTransactionHold::RollBackStatements(DbType(), name));
    }
    void DeleteTableRows(const QString& cond) const {
        Exec(" delete from " + Table + (cond.isEmpty() ? QString() : " where " + cond));
    }
    void CreateTableFromData() const {
        QStringList cols;
        for (int i = 0; i < F.FieldCount(); ++i) {
            const QString name = F.Fields(i)->FieldName().toLower();
            const QString letter = Letter(i);
            const int width = Width(name, letter);
            if (name.isEmpty() || letter.isEmpty() || width <= 0) continue;
            CheckSqlIdentifier(name, "column");
            cols << Qvpro->GetJoinStr(name, letter, width, 0, false);
        }
        if (cols.isEmpty()) return;
        QString list = cols.join(",");
        if (!PrimaryKeyClause().isEmpty()) list += "," + PrimaryKeyClause();
        Qvpro->CreateTable(Table, list);
    }
    void CreateMissingFields(TXDS& probe) const {
        QStringList failed;
        for (int i = 0; i < F.FieldCount(); ++i) {
            const QString name = F.Fields(i)->FieldName();
            if (probe.findfield(name)) continue;
            try {
                CheckSqlIdentifier(name, "column");
                const QString letter = Letter(i);
                const int width = Width(name, letter);
                if (width < 1) throw EQvError("Datawidth " + SqlQuoted(QString::number(width)) + " is not valid");
                Qvpro->CreateField(Table, name, letter, width, 0);
            } catch (const std::exception& e) {
                failed << name;
                Engine_Trace("Failed to create field " + name + " :" + ErrorMessage(e));
            }
        }
        if (!failed.isEmpty())
            throw EQvError("No records imported due to the following fields were not Created in " + Table + "\n" +
                           "Fields : " + failed.join(","));
    }
    void Engine_Trace(const QString& s) const {
        if (Gf().DoDebug && Gf().DoDebug->Msg) Gf().DoDebug->Msg(s);
    }

    // The name of the attachment-workflow table's primary key; on MariaDB/MySQL (where it is
    // always PRIMARY) the new key's name when it covers exactly wkid, transid.
    QString PrimaryKeyName() const {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        const TDbKind kind = Qvpro->dbm->Connection->Kind();
        if (kind == TDbKind::MySql || kind == TDbKind::MariaDb) {
            x->SetSqlText("select lower(column_name) as c from information_schema.key_column_usage where "
                          "table_schema = database() and lower(table_name) = :t and constraint_name = 'PRIMARY' "
                          "order by ordinal_position");
            x->parambyname("t")->SetAsString(Table);
            x->open();
            QStringList cols;
            while (!x->eof()) {
                cols << x->fieldbyname("c")->AsString();
                x->next();
            }
            if (cols.isEmpty()) return {};
            return cols == QStringList{"wkid", "transid"} ? kAttachKey : QStringLiteral("PRIMARY");
        }
        // The application's own table, not one of that name elsewhere on the search path.
        x->SetSqlText("select k.conname from pg_catalog.pg_constraint k join pg_catalog.pg_class c on c.oid = "
                      "k.conrelid join pg_catalog.pg_namespace s on s.oid = c.relnamespace where c.relname = lower(:t) "
                      "and s.nspname = current_schema() and k.contype = 'p'");
        x->parambyname("t")->SetAsString(Table);
        x->open();
        return x->eof() ? QString() : x->fieldbyname("conname")->AsString();
    }

    bool UpgradeAttachWorkflowKey() const {
        if (Table != "qvattachworkflow") return false;
        Engine_Trace("Upgrade Constraint for " + Table);
        try {
            std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
            x->SetSqlText("Select wkid from " + Table + " where wkid is not null");
            x->open();
            int count = 0;
            while (!x->eof()) {
                ++count;
                x->next();
            }
            x->close();
            const QString cname = PrimaryKeyName();
            Engine_Trace("Constraint name :" + cname);
            const bool oracle = Qvpro->dbm->Connection->Kind() == TDbKind::Oracle;
            if (count < 1 && !oracle) {
                if (cname.toLower() == kAttachKey) return false;
                Qvpro->DropTable(Table);
                throw EQvError("table not found");
            }
            if (cname.toLower() == kAttachKey) return true;
            Exec("Delete from " + Table + " where wkid is null");
            if (!cname.isEmpty()) Qvpro->DropConstraint(Table, cname);
            Qvpro->AddConstraint(Table, " pk__qvattach_wkidtransid Primary key(wkid,transid) ");
            return true;
        } catch (const std::exception&) {
            CreateTableFromData();
            return true;
        }
    }

    // How a row is written: found by its condition first, or (its existence known) inserted or
    // updated at once.
    enum class TWrite { AddOrEdit, Insert, Update };
    void ImportTableRow(const QString& cond, const QString& transid, TXDS& cx, TWrite how = TWrite::AddOrEdit) const {
        try {
            cx.close();
            QList<QPair<QString, QString>> texts;
            const bool hasBlobno = F.FindField("blobno") != nullptr;
            for (int i = 0; i < F.FieldCount(); ++i) {
                const QString col = F.Fields(i)->FieldName();
                if (!transid.isEmpty() && col.toLower() == "design_id") continue;
                CheckSqlIdentifier(col, "column");
                const QString letter = Letter(i);
                QString value = F.Fields(i)->AsString();
                if (letter == "t") {
                    texts << qMakePair(col, value);
                    continue;
                }
                if (col.toLower() == "blobno" && value.isEmpty()) value = "1";
                cx.Submit(col, value, letter);
            }
            if (how == TWrite::Insert)
                cx.insert(Table);
            else if (how == TWrite::Update)
                cx.update(Table, cond);
            else
                cx.AddOrEdit(Table, cond);
            for (const auto& [col, value] : texts) {
                if (value.isEmpty()) continue;
                QString where = transid.isEmpty() ? RowKeyCondition() : cond;
                if (transid.isEmpty() && where.trimmed().isEmpty()) where = cond;
                if (transid.isEmpty() && hasBlobno) {
                    const QString b = F.FieldByName("blobno")->AsString().trimmed();
                    where += " and blobno = " + SqlQuoted(b.isEmpty() ? QStringLiteral("1") : b);
                }
                Qvpro->dbm->WriteCLOB(col, Table, where, value);
            }
        } catch (const std::exception& e) {
            cx.close();
            throw EQvError(ErrorMessage(e));
        }
    }
};

// The rows of a keyed or insert-only table. Rows go in batches: each batch under one savepoint,
// written without a search per row (the table's keys are read once) and without savepoints of
// their own. A batch with a failing row is rolled back and written again row by row, each row
// found by its condition under its own savepoint, so a failing row is skipped alone and counted.
struct TTableRows {
    static constexpr int kBatch = 500;
    const TTableImport& T;
    TClientDataSet& F;
    TXDS& Cx;
    bool Pages;
    bool Batches;
    QSet<QString> Keys;
    // A layout file's structure: its one row is found by transid.
    QString Transid;

    QString Condition() const { return Transid.isEmpty() ? T.RowCondition() : "transid = " + SqlQuoted(Transid); }

    // Deletes the rows the current file row replaces, for tables that take their rows whole.
    void DeleteReplaced() const {
        const QString key = T.RowKeyCondition().trimmed();
        if (key.isEmpty() || Pages) return;
        const TField* b = F.FindField("blobno");
        const QString bn = b ? b->AsString().trimmed() : QString();
        if (bn.isEmpty() || bn == "1") T.DeleteTableRows(key);
    }

    bool WriteBatch(int from, int to) {
        if (!Batches) return false;
        const bool keyed = !T.KeyColumns().isEmpty();
        QStringList added;
        T.TakeSavepoint(kBatchSavepoint);
        try {
            // The batch's savepoint undoes all of it: its statements take none of their own.
            TSavepointRuleHold rule(T.Qvpro->dbm->Connection);
            for (int r = from; r <= to; ++r) {
                F.SetRecNo(r);
                DeleteReplaced();
                const QString key = keyed ? T.RowKey() : QString();
                const bool exists = keyed && Keys.contains(key);
                T.ImportTableRow(T.RowCondition(), QString(), Cx,
                                 exists ? TTableImport::TWrite::Update : TTableImport::TWrite::Insert);
                if (keyed && !exists) {
                    Keys.insert(key);
                    added << key;
                }
            }
        } catch (const std::exception& e) {
            if (Pages) throw;
            T.RollBackToSavepoint(kBatchSavepoint);
            for (const QString& k : added) Keys.remove(k);
            T.Engine_Trace("Rows " + QString::number(from) + " to " + QString::number(to) + " of " + T.Table +
                           " written one by one :" + ::ErrorMessage(e));
            return false;
        }
        T.ReleaseSavepoint(kBatchSavepoint);
        return true;
    }

    // The rows one by one; the number that failed.
    int WriteOneByOne(int from, int to) {
        int failed = 0;
        const bool keyed = Transid.isEmpty() && !T.KeyColumns().isEmpty();
        for (int r = from; r <= to; ++r) {
            F.SetRecNo(r);
            const bool savepoint = !Pages && T.Qvpro->dbm->InTransaction();
            if (savepoint) T.TakeSavepoint(kRowSavepoint);
            try {
                if (Transid.isEmpty()) DeleteReplaced();
                T.ImportTableRow(Condition(), Transid, Cx);
                if (savepoint) T.ReleaseSavepoint(kRowSavepoint);
                if (keyed) Keys.insert(T.RowKey());
            } catch (const std::exception& e) {
                if (Pages) throw;
                if (savepoint) T.RollBackToSavepoint(kRowSavepoint);
                ++failed;
                T.Engine_Trace("Row failed in " + T.Table + " :" + ::ErrorMessage(e));
            }
        }
        return failed;
    }
};
} // namespace

void TImportDiff::ImportTableData(const QString& path, const QString& PTransid) {
    const QFileInfo info(path);
    const QString base = info.fileName().section('.', 0, 0);
    QString table = base.toLower();
    const QString fld = ImportInternal::FindCaseless(info.path(), table + ".fld");
    if (!PTransid.isEmpty()) {
        const int at = table.indexOf("_" + PTransid.toLower());
        table = at < 0 ? QString() : table.left(at);
    }
    if (table.isEmpty()) return;
    TTableImport t{this, Qvpro, *FCDS, *WCDS, table};
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    try {
        CheckSqlIdentifier(table, "table");
        FCDS->Close();
        if (QFileInfo::exists(path)) FCDS->LoadFromFile(path);
        WCDS->Close();
        if (QFileInfo::exists(fld)) WCDS->LoadFromFile(fld);
        if (!FCDS->Active() || FCDS->RecordCount() == 0) throw EQvError("No records found in " + path);
        if (!WCDS->Active() || WCDS->RecordCount() == 0) throw EQvError("No records found in " + fld);
        const bool upgraded = t.UpgradeAttachWorkflowKey();
        if (!upgraded) {
            std::unique_ptr<TXDS> probe(Qvpro->dbm->GetXDS(nullptr));
            bool missing = false;
            try {
                probe->SetSqlText("Select * from " + table + " where 1=2 ");
                probe->open();
            } catch (...) {
                missing = true;
            }
            if (missing) {
                t.CreateTableFromData();
            } else {
                t.CreateMissingFields(*probe);
                probe->close();
            }
        }
        // The rows go in one transaction after the table's schema changes (where DDL commits,
        // nothing else holds them together): one of their own when none is open, a savepoint of
        // a held one. A qvpages file, which empties the table first, is written whole or not at
        // all; any other row fails alone.
        const bool pages = table == "qvpages";
        TDBManager& dbm = *Qvpro->dbm;
        const TDbKind kind = dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown;
        const bool savepoints = kind == TDbKind::Postgre || kind == TDbKind::MySql || kind == TDbKind::MariaDb;
        const bool held = dbm.Connection && dbm.Connection->TransactionHolds > 0;
        const bool ownTrans = savepoints ? !dbm.InTransaction() || held : pages && !dbm.InTransaction();
        if (ownTrans) dbm.StartTransaction(gf.connectionname);
        int failed = 0, dropped = 0;
        try {
            if (pages) t.DeleteTableRows(QString());
            const bool layout = !PTransid.isEmpty();
            const int total = FCDS->RecordCount();
            if (layout) {
                // A layout file takes its first row only; the rest are counted.
                TTableRows rows{t, *FCDS, *Cxds, false, false, {}, PTransid};
                failed = rows.WriteOneByOne(1, 1);
                dropped = total - 1;
            } else if (t.RowCondition().isEmpty()) {
                // A table without a key rule takes no rows.
                dropped = total;
            } else {
                TTableRows rows{t, *FCDS, *Cxds, pages, savepoints && dbm.InTransaction(), t.ReadKeys()};
                for (int from = 1; from <= total; from += TTableRows::kBatch) {
                    const int to = std::min(total, from + TTableRows::kBatch - 1);
                    if (!rows.WriteBatch(from, to)) failed += rows.WriteOneByOne(from, to);
                }
            }
            if (ownTrans) dbm.Commit(gf.connectionname);
        } catch (...) {
            if (ownTrans) {
                try {
                    dbm.RollBack(gf.connectionname);
                } catch (...) {
                    // The connection is gone: what the rows did is gone with it.
                }
            }
            throw;
        }
        const QString stars(35, '*');
        TraceLine(stars);
        TraceLine("Tablename :" + table);
        TraceLine("Total no.records :" + QString::number(FCDS->RecordCount()));
        TraceLine("No.records failed to import :" + QString::number(failed));
        TraceLine(stars);
        if (dropped > 0)
            WriteLogLine(QString::number(dropped) + " rows of " + path + " were not imported: " + table +
                         " takes one row per file");
        if (failed > 0) WriteLogLine(QString::number(failed) + " rows of " + path + " failed to import");
        x1->close();
        FCDS->Close();
        WCDS->Close();
    } catch (const std::exception& e) {
        x1->close();
        FCDS->Close();
        WCDS->Close();
        TraceLine(::ErrorMessage(e));
        throw EQvError(::ErrorMessage(e));
    }
}
