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
#include "uXDS.h"

#include <QDir>
#include <QFileInfo>

using QvProviderInternal::CheckSqlIdentifier;
using QvProviderInternal::SqlQuoted;

std::shared_ptr<TClientDataSet> TImportDiff::NewClientDataSet() { return std::make_shared<TClientDataSet>(); }

namespace {
const QString kAttachKey = QStringLiteral("pk__qvattach_wkidtransid");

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
        if (Table == "qvuseraccess") return " primary key (rname,sname,stype) ";
        if (Table == "qvusergroups") return " primary key (groupname) ";
        if (Table == "qvworkflow") return " primary key(name) ";
        if (Table == "qvattachworkflow") return " CONSTRAINT pk__qvattach_wkidtransid primary key(wkid,transid) ";
        if (Table == "qvpages" || Table == "qvprops") return " primary key (name, blobno) ";
        return {};
    }
    QString RowCondition() const {
        if (Table == "qvusers") return L("username");
        if (Table == "qvusergroups") return L("groupname");
        if (Table == "qvuserlevelgroups") return L("username") + " and " + L("usergroup");
        if (Table == "qvuseraccess" || Table == "qvworkflow" || Table == "qvattachworkflow" || Table == "qvpages" ||
            Table == "qvprops")
            return " 1=2 ";
        return {};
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
        if (kind == TDbKind::MySql) {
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
        x->SetSqlText("select conname from pg_constraint where conrelid = cast(:t as regclass) and contype = 'p'");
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
            const bool oracle = Qvpro->dbm->Connection->DbType == "oracle";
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

    void ImportTableRow(const QString& cond, const QString& transid, TXDS& cx) const {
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
        // A qvpages file replaces the pages whole: one transaction of its own when none is open.
        const bool pages = table == "qvpages";
        const bool ownTrans = pages && !Qvpro->dbm->InTransaction();
        if (ownTrans) Qvpro->dbm->StartTransaction(gf.connectionname);
        int failed = 0, dropped = 0;
        try {
            if (pages) t.DeleteTableRows(QString());
            FCDS->First();
            const bool layout = !PTransid.isEmpty();
            QString cond = layout ? "transid = " + SqlQuoted(PTransid) : t.RowCondition();
            QString key = t.RowKeyCondition().trimmed();
            bool first = true;
            while (!FCDS->Eof()) {
                if (cond.isEmpty()) {
                    // A table without a key rule takes its first row only; the rest are counted.
                    if (!first || !layout) ++dropped;
                    FCDS->Next();
                    first = false;
                    continue;
                }
                const bool savepoint = !pages && Qvpro->dbm->InTransaction();
                if (savepoint) t.RowSavepoint(true, {"savepoint qv_tabrow"});
                try {
                    if (!key.isEmpty() && !pages) {
                        const TField* b = FCDS->FindField("blobno");
                        const QString bn = b ? b->AsString().trimmed() : QString();
                        if (bn.isEmpty() || bn == "1") t.DeleteTableRows(key);
                    }
                    t.ImportTableRow(cond, PTransid, *Cxds);
                    if (savepoint) t.RowSavepoint(false, {"release savepoint qv_tabrow"});
                } catch (const std::exception& e) {
                    if (pages) throw;
                    if (savepoint)
                        t.RowSavepoint(false, {"rollback to savepoint qv_tabrow", "release savepoint qv_tabrow"});
                    ++failed;
                    TraceLine("Row failed in " + table + " :" + ::ErrorMessage(e));
                }
                FCDS->Next();
                first = false;
                if (!FCDS->Eof()) {
                    cond = layout ? QString() : t.RowCondition();
                    key = t.RowKeyCondition().trimmed();
                }
            }
            if (ownTrans) Qvpro->dbm->Commit(gf.connectionname);
        } catch (...) {
            if (ownTrans) Qvpro->dbm->RollBack(gf.connectionname);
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
