// Numbers of the kind given after a transaction's rows are written: a prefix and the running
// number of the field's row in the sequence table, or the pending number of a parent field.
//
// The sequence row is locked (the database's row lock, or SQL Server's lock hint) before lastno
// is read, and the lock lasts until the caller's transaction ends, so two sessions numbering the
// same field never give the same number. Names (schema, tables, fields) pass the identifier check
// before they reach SQL text; the values of the conditions are bound.

#include "UParse.h"
#include "UParseDatasets.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <cmath>
#include <memory>

using qveval::SetStatement;

namespace {

TDBManager& SessionFor(TDBManager* own, TQvProvider* Provider)
{
    TDBManager* dbm = own ? own : Provider ? Provider->dbm : nullptr;
    if (!dbm || !dbm->Connection)
        throw EQvError(QStringLiteral("Auto-generated numbers need a database session"));
    return *dbm;
}

// A schema prefix is empty or a name followed by ".".
void CheckSchema(const QString& schema)
{
    if (schema.isEmpty())
        return;
    if (!schema.endsWith(u'.'))
        throw EQvError(QStringLiteral("Invalid schema prefix \"%1\": a name followed by \".\" is required").arg(schema));
    QvProviderInternal::CheckSqlIdentifier(schema.left(schema.size() - 1), QStringLiteral("schema"));
}

QString Padded(const QString& prefix, const QString& number, int digits)
{
    const int zeros = digits - int(number.size());
    return prefix + (zeros > 0 ? QString(zeros, u'0') : QString()) + number;
}

// A number column's value as whole-number text ("" for null).
QString WholeNumber(const TField* f)
{
    if (!f || f->IsNull() || Trim(f->AsString()).isEmpty())
        return QString();
    return IntToStr(qint64(std::llround(f->AsFloat())));
}

// One dataset of the evaluator's kept ones, made on first use.
TXDS& Kept(TXDS*& slot, TDBManager& dbm, const QString& name)
{
    if (!slot) {
        slot = dbm.GetXDS(nullptr);
        slot->SetBuffered(true);
        slot->SetCDSName(name);
    }
    return *slot;
}

// Opens the statement on the dataset with its ":name" markers bound, in order, to values.
void OpenBound(TXDS& q, const QString& sql, const QStringList& values)
{
    q.close();
    SetStatement(q, sql);
    for (int i = 0; i < values.size(); ++i)
        q.AssignParam(i, values[i], QStringLiteral("c"));
    q.open();
}

// Runs a statement with its markers bound. Not buffered: the backend's execution lowers the
// table names where the server's names are case-sensitive.
void RunBound(TDBManager& dbm, const QString& sql, const QStringList& values)
{
    const std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        q->AssignParam(i, values[i], QStringLiteral("c"));
    if (dbm.gf->RemoteLogin)
        q->open();
    else
        q->execsql();
    q->close();
}

} // namespace

void TEVAL::AutoGenPost(TAutoGenRec* arec, TQvProvider* Provider)
{
    if (!arec)
        return;
    TDBManager& dbm = SessionFor(FSession, Provider);
    const TGeneralFunctions& g = *dbm.gf;
    autorec = arec;
    CheckSchema(arec->Schema);
    QvProviderInternal::CheckSqlIdentifier(arec->TableName, QStringLiteral("table"));
    QvProviderInternal::CheckSqlIdentifier(arec->FieldName, QStringLiteral("field"));

    TXDS& mod = Kept(ModTable, dbm, QStringLiteral("nolds_Parse_ModTable"));
    mod.Edit(arec->Schema + arec->TableName,
             arec->TableName + QStringLiteral("id=") + QvProviderInternal::RecordIdText(arec->RecordId));

    QString number;
    if (arec->RType == QLatin1String("auto")) {
        number = GetParentAutoGenValue(arec);
    } else {
        const TDbKind kind = dbm.Connection->Kind();
        const bool mssql = kind == TDbKind::MsSql;
        const bool access = kind == TDbKind::Access;
        const QString& L = g.SQLLower;
        QString third;
        QStringList keys{LowerCase(arec->Transid), LowerCase(arec->FieldName)};
        if (arec->Active) {
            third = QStringLiteral("ACTIVESEQUENCE = 'T'");
        } else {
            third = L + QStringLiteral("(prefix) = :prefix");
            keys << LowerCase(arec->Prefix);
        }
        const QString table = UpperCase(arec->Schema) + QStringLiteral("SEQUENCE");
        const QString select = QStringLiteral("Select * FROM ") + table + (mssql ? QStringLiteral(" ") + g.forupdate : QString())
                               + QStringLiteral(" WHERE ") + L + QStringLiteral("(TRANSTYPE)=:transtype and ") + L
                               + QStringLiteral("(FIELDNAME)=:fieldname and ") + third;
        const QString condition = L + QStringLiteral("(TRANSTYPE) = :transtype and ") + L
                                  + QStringLiteral("(FIELDNAME) = :fieldname ") + QStringLiteral(" and ") + third;
        // Read under the lock: lastno is never read before the row is locked.
        TXDS& seq = access ? Kept(QSeq, dbm, QStringLiteral("nolds_Parse_QSeq"))
                           : Kept(QLockSeq, dbm, QStringLiteral("nolds_Parse_QLockSeq"));
        OpenBound(seq, access || mssql ? select : select + g.forupdate, keys);
        TClientDataSet& cds = *seq.CDS;
        if (cds.RecordCount() > 0) {
            if (!arec->PrefixField.isEmpty()) {
                seq.close();
                number = GetPrefixFieldValue(arec, Provider);
            } else {
                const QString lastno = WholeNumber(cds.FindField(QStringLiteral("lastno")));
                const QString digits = WholeNumber(cds.FindField(QStringLiteral("noofdigits")));
                const qint64 last = lastno.isEmpty() ? 0 : StrToInt64(lastno);
                number = Padded(arec->Prefix, lastno, digits.isEmpty() ? 0 : StrToInt(digits));
                RunBound(dbm,
                         QStringLiteral("update ") + arec->Schema + QStringLiteral("sequence set lastno = ")
                             + IntToStr(last + 1) + QStringLiteral(" where ") + condition,
                         keys);
            }
        }
        seq.close();
    }

    arec->Value = number;
    mod.Submit(arec->FieldName, number, QStringLiteral("c"));
    mod.Post();
}

QString TEVAL::GetPrefixFieldValue(TAutoGenRec* arec, TQvProvider* Provider)
{
    TDBManager& dbm = SessionFor(FSession, Provider);
    const TGeneralFunctions& g = *dbm.gf;
    CheckSchema(arec->Schema);
    const QString P = arec->Prefix;
    if (P.isEmpty())
        return QString();
    const TDbKind kind = dbm.Connection->Kind();
    const bool access = kind == TDbKind::Access;
    const bool mssql = kind == TDbKind::MsSql;
    const QString& L = g.SQLLower;
    const QStringList keys{LowerCase(arec->Transid), LowerCase(arec->FieldName), LowerCase(P)};
    const QString table = UpperCase(arec->Schema) + QStringLiteral("SEQUENCE");
    const QString where = L + QStringLiteral("(TRANSTYPE)=:transtype and ") + L + QStringLiteral("(FIELDNAME)=:fieldname and ")
                          + L + QStringLiteral("(prefix)=:prefix");
    const QString select = QStringLiteral("Select * FROM ") + table + QStringLiteral(" WHERE ") + where;
    const QString condition = L + QStringLiteral("(TRANSTYPE) = :transtype and ") + L
                              + QStringLiteral("(FIELDNAME) = :fieldname and ") + L + QStringLiteral("(prefix)=:prefix");

    const QStringList items = arec->PrefixField.split(u',');
    const QString startText = items.size() > 1 ? Trim(items[1]) : QString();
    const QString digitsText = items.size() > 2 ? Trim(items[2]) : QString();
    const qint64 start = startText.isEmpty() ? 1 : StrToInt64(startText);
    const int newDigits = digitsText.isEmpty() ? 0 : StrToInt(digitsText);

    bool exists = false;
    {
        qveval::TCallDataset q(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_PrefixSeq"));
        OpenBound(*q, select, keys);
        exists = q->CDS->RecordCount() > 0;
    }
    bool insertTried = false;
    if (!exists) {
        insertTried = true;
        try {
            RunBound(dbm,
                     QStringLiteral("insert into ") + table
                         + QStringLiteral("(sequenceid, prefix,transtype,fieldname,activesequence,description,prefixfield,"
                                          "lastno,noofdigits) values(")
                         + QvProviderInternal::RecordIdText(dbm.Gen_id(dbm.Connection))
                         + QStringLiteral(",:prefix,:transtype,:fieldname,'F',:description,'',") + IntToStr(start + 1)
                         + QStringLiteral(",") + IntToStr(newDigits) + QStringLiteral(")"),
                     {P, arec->Transid, arec->FieldName, QStringLiteral("~dynamic prefix")});
            return Padded(P, IntToStr(start), newDigits);
        } catch (const EQvError& e) {
            // Another session made the row at the same moment (a duplicate key, which PostgreSQL
            // calls unique and MariaDB duplicate): number from that row.
            if (!e.Message().contains(QLatin1String("unique"), Qt::CaseInsensitive)
                && !e.Message().contains(QLatin1String("duplicate"), Qt::CaseInsensitive)) {
                LogError(QStringLiteral("GetPrefixFieldValue"), e.Message());
                throw EQvError(e.Message());
            }
        }
    }

    TXDS& lock = Kept(QLockSeq, dbm, QStringLiteral("nolds_Parse_QLockSeq"));
    if (access) {
        OpenBound(lock, select, keys);
    } else {
        const QString locked = mssql ? QStringLiteral("Select * FROM ") + table + QStringLiteral(" ") + g.forupdate
                                           + QStringLiteral(" WHERE ") + where
                                     : select + g.forupdate;
        OpenBound(lock, locked, keys);
    }
    TClientDataSet& cds = *lock.CDS;
    if (cds.RecordCount() == 0) {
        lock.close();
        return QString();
    }
    const QString lastno = WholeNumber(cds.FindField(QStringLiteral("lastno")));
    const QString stored = WholeNumber(cds.FindField(QStringLiteral("noofdigits")));
    const int digits = !stored.isEmpty() ? StrToInt(stored) : insertTried ? newDigits : 0;
    const qint64 last = lastno.isEmpty() ? 0 : StrToInt64(lastno);
    const QString number = Padded(P, lastno, digits);
    RunBound(dbm,
             QStringLiteral("update ") + arec->Schema + QStringLiteral("sequence set lastno = ") + IntToStr(last + 1)
                 + QStringLiteral(" where ") + condition,
             keys);
    lock.close();
    return number;
}
