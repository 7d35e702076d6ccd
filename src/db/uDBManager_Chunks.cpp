// Large values stored over several rows of one table: the rows share the columns that identify
// the value and are numbered by blobno from 1, each holding a piece of at most kPieceSize bytes.
// Files are copied in blocks through a fixed buffer, never loaded whole.

#include "uDBManager.h"
#include "uPieceRows.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "StringList.h"
#include "Streams.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryFile>

namespace {

// The values of a bound condition as a dataset name keeps them apart: "_" and the values.
QString BoundValuesText(const TWhereParams& params)
{
    QString out;
    for (const auto& p : params)
        out += u'_' + p.second;
    return out;
}

// Binds, as text, the markers of the where condition, which are the only markers of the
// statement, by their names.
void BindWhereValues(TXDS& x, const QString& where, const TWhereParams& params)
{
    TParams markers;
    markers.ParseSQL(where, true, x.MarkerKind());
    for (int i = 0; i < markers.Count(); ++i)
        x.AssignParam(i, TXDS::WhereValue(params, markers[i].Name()), QStringLiteral("c"));
}

// Runs a statement of x whose only markers are the where condition's, bound when params says.
void ExecWhere(TXDS& x, const QString& sql, const QString& where, const TWhereParams* params)
{
    x.SetSqlText(sql);
    if (params)
        BindWhereValues(x, where, *params);
    x.execsql();
}

// Runs a call of x whose statement ends with the where condition w, its markers bound when params
// says.
template <class Call>
void WithWhere(TXDS& x, const QString& w, const TWhereParams* params, Call&& call)
{
    if (!params) {
        call();
        return;
    }
    TXDS::TWhereScope scope(x.WhereBinding, w, *params);
    call();
}

// Runs work inside a transaction of its own when own says so: committed after it, rolled back
// when it raises. A rollback that fails goes to log; the work's failure is the one raised.
template <class Work, class Log>
void InOwnTransaction(TDBManager& d, bool own, const QString& connection, Work&& work, Log&& log)
{
    if (own)
        d.StartTransaction(connection);
    try {
        work();
    } catch (...) {
        if (own) {
            try {
                d.RollBack(connection);
            } catch (const EQvError& e) {
                log(e.Message());
            }
        }
        throw;
    }
    if (own)
        d.Commit(connection);
}

constexpr qint64 kBlock = 5000;

[[noreturn]] void FileFailure(const QFile& f, const QString& what)
{
    throw EQvError(QStringLiteral("Cannot %1 file %2: %3").arg(what, f.fileName(), f.errorString()));
}

// A value's source that cannot be read: its file, or the memory it is held in.
[[noreturn]] void ReadFailure(const QIODevice& source)
{
    if (const auto* f = qobject_cast<const QFile*>(&source))
        FileFailure(*f, QStringLiteral("read"));
    throw EQvError(QStringLiteral("Cannot read the value: %1").arg(source.errorString()));
}

void OpenOrFail(QFile& f, QIODevice::OpenMode mode)
{
    if (!f.open(mode))
        FileFailure(f, (mode & QIODevice::WriteOnly) ? QStringLiteral("write") : QStringLiteral("read"));
}

void WriteOrFail(QFile& f, const char* data, qint64 n)
{
    if (n > 0 && f.write(data, n) != n)
        FileFailure(f, QStringLiteral("write"));
}

// Copies up to count bytes from source to target in blocks; returns the bytes copied.
qint64 CopyBytes(QFile& source, QFile& target, qint64 count)
{
    char buffer[kBlock];
    qint64 copied = 0;
    while (copied < count) {
        const qint64 n = source.read(buffer, std::min(kBlock, count - copied));
        if (n < 0)
            FileFailure(source, QStringLiteral("read"));
        if (n == 0)
            break;
        WriteOrFail(target, buffer, n);
        copied += n;
    }
    return copied;
}

// The length of the piece that starts at the source's position: size bytes, or fewer so that the
// piece does not end inside a UTF-8 character (a continuation byte follows the cut).
qint64 TextPieceLength(QIODevice& source, qint64 size)
{
    const qint64 start = source.pos();
    const qint64 left = source.size() - start;
    if (left <= size)
        return left;
    qint64 cut = size;
    char c = 0;
    // A character takes at most four bytes: three steps back reach its first byte.
    for (int i = 0; i < 3; ++i) {
        if (!source.seek(start + cut) || !source.getChar(&c))
            break;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            break;
        --cut;
    }
    source.seek(start);
    return cut;
}

// Pieces inserted by one statement: few enough that a statement stays far below the smallest
// packet limit of the servers (1 MB), many enough that a long value costs few round trips.
constexpr int kPiecesPerInsert = 16;

bool IsLobType(TFieldType t)
{
    return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftWideMemo || t == ftOraBlob
           || t == ftOraClob;
}

// The first row's columns other than the large ones, blobno and the value's own column (which
// its piece replaces), pending on x as the copies that the further rows of the value carry.
void SubmitFirstRow(TXDS& x, TXDS& y, const QString& fname)
{
    const QString own = LowerCase(fname);
    for (int i = 0; i < y.CDS->FieldCount(); ++i) {
        TField* f = y.CDS->Fields(i);
        const TFieldType t = f->DataType();
        if (IsLobType(t))
            continue;
        const QString name = LowerCase(f->FieldName());
        if (name == QLatin1String("blobno") || name == own)
            continue;
        const bool date = t == ftDate || t == ftDateTime || t == ftTimeStamp;
        x.Submit(f->FieldName(), f->AsString(), date ? QStringLiteral("d") : QStringLiteral("c"));
    }
}

// Reads the next piece of the source: kPieceSize bytes, or for text fewer so that the piece
// ends at a character boundary. Returns whether more pieces follow: a full last piece is
// followed by an empty one, as the piece files are. An empty piece is a null array, as a piece
// file read back gives it (the servers store it as their empty or null value accordingly).
bool NextPiece(QIODevice& source, bool textual, QByteArray& piece)
{
    const qint64 length = textual ? TextPieceLength(source, TDBManager::kPieceSize) : TDBManager::kPieceSize;
    piece = source.read(length);
    if (piece.size() < length && !source.atEnd())
        ReadFailure(source);
    if (piece.isEmpty())
        piece = QByteArray();
    return !(source.atEnd() && piece.size() < TDBManager::kPieceSize);
}

QVariant PieceValue(const QByteArray& piece, bool blob)
{
    // What the dataset's stream writer binds for the piece: the bytes, or the UTF-8 text.
    return blob ? QVariant(piece) : QVariant(QString::fromUtf8(piece));
}

// The table name in lower case compares as the settings table.
bool IsSettingsTable(const QString& table)
{
    return LowerCase(table) == QLatin1String("qvprops");
}

} // namespace

QString TDBManager::PieceFileName()
{
    // The piece files of concurrent sessions that share the program folder must not collide:
    // the system gives each a unique name.
    const QString dir = gf->IsService ? gf->StartPath : gf->StartPath + QStringLiteral("temp/");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    QTemporaryFile f((dir.isEmpty() ? QDir::tempPath() + u'/' : dir) + QStringLiteral("qvpXXXXXX"));
    f.setAutoRemove(false);
    if (!f.open())
        throw EQvError(QStringLiteral("Cannot create a piece file in ") + dir + QStringLiteral(": ")
                       + f.errorString());
    return f.fileName();
}

int TDBManager::SplitFile(const QString& FileName, int PieceSize, bool textual)
{
    if (!blobfiles)
        blobfiles = std::make_unique<TStringList>();
    blobfiles->Clear();
    QFile source(FileName);
    OpenOrFail(source, QIODevice::ReadOnly);
    int count = 0;
    for (;;) {
        const qint64 length = textual ? TextPieceLength(source, PieceSize) : PieceSize;
        const QString name = PieceFileName();
        blobfiles->Add(name);
        ++count;
        QFile target(name);
        OpenOrFail(target, QIODevice::WriteOnly | QIODevice::Truncate);
        const qint64 copied = CopyBytes(source, target, length);
        target.close();
        // A full last piece is followed by an empty one, so the rows of a value always end with
        // a piece shorter than kPieceSize.
        if (source.atEnd() && copied < PieceSize)
            break;
    }
    return count;
}

void TDBManager::WriteChunked(const QString& fname, const QString& table, const QString& where,
                              const QString& filename, bool blob, bool append, const QString& removeText,
                              const TWhereParams* params)
{
    if (params)
        TXDS::CheckWhereValues(where, *params);
    if (Connection && Connection->dbx) {
        std::unique_ptr<TXDS> x(GetXDS(nullptr));
        if (x->CanWritePieceRows()) {
            QFile source(filename);
            OpenOrFail(source, QIODevice::ReadOnly);
            WriteChunkedRows(*x, source, fname, table, where, blob, append, removeText, true, params);
            return;
        }
    }
    const int pieces = SplitFile(filename, kPieceSize, !blob);
    // The old pieces go and the new ones come in one transaction (unless the caller has one
    // open): a write that fails midway would otherwise leave a value that is neither the old nor
    // the new one. Piece files not yet written are removed either way.
    const bool own = !gf->QvpLocalDB && Connection && !InTransaction();
    const QString connection = Connection ? Connection->ConnectionName : QString();
    InOwnTransaction(
        *this, own, connection,
        [&] {
            try {
                WritePieces(fname, table, where, blob, append, removeText, pieces, params);
            } catch (...) {
                for (int k = 0; k < blobfiles->Count(); ++k)
                    QFile::remove(blobfiles->Strings(k));
                throw;
            }
        },
        [this](const QString& m) { LogLine(QStringLiteral("WriteChunked"), m); });
}

// The pieces go from the source straight into their rows, each with its row in one statement,
// the rows after the first several to an insert. All statements run under one savepoint (or the
// write's own transaction) instead of one each: a failure anywhere rolls the whole write back,
// inside the caller's transaction too, and the caller's transaction goes on. Where the caller
// holds the savepoint rule itself, it undoes the write with the rest of its work when this
// raises, so no savepoint of the write's own is taken.
void TDBManager::WriteChunkedRows(TXDS& x, QIODevice& source, const QString& fname, const QString& table,
                                  const QString& where, bool blob, bool append, const QString& removeText,
                                  bool deleteRest, const TWhereParams* params)
{
    // The record outlives a reconnect; its driver object may not, so that is looked up at use.
    const pConnection record = Connection;
    const bool savepointRule = DbFacts(record->Kind()).StatementSavepoints;
    const bool own = !InTransaction();
    const bool held = !own && record->StatementSavepointsHeld > 0;
    const QString connection = record->ConnectionName;
    // Held, the holder's savepoint or transaction covers the write.
    if (own)
        StartTransaction(connection);
    else if (!held && savepointRule)
        record->dbx->TakeSavepoint();
    else if (!held)
        record->dbx->ExecuteDirect(QStringLiteral("savepoint qvpieces"));
    ++record->StatementSavepointsHeld;
    try {
        WritePieceRows(x, source, fname, table, where, blob, append, removeText, deleteRest, params);
    } catch (...) {
        --record->StatementSavepointsHeld;
        try {
            // A connection that is gone has taken the transaction with it.
            if (own)
                RollBack(connection);
            else if (!held && record->dbx && savepointRule)
                record->dbx->RollbackToSavepoint();
            else if (!held && record->dbx)
                record->dbx->ExecuteDirect(QStringLiteral("rollback to savepoint qvpieces"));
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("WriteChunked"), e.Message());
        }
        throw;
    }
    --record->StatementSavepointsHeld;
    if (own)
        Commit(connection);
}

void TDBManager::WritePieceRows(TXDS& x, QIODevice& source, const QString& fname, const QString& table,
                                const QString& where, bool blob, bool append, const QString& removeText,
                                bool deleteRest, const TWhereParams* params)
{
    const TFieldType type = blob ? ftBlob : ftMemo;
    QByteArray piece;
    bool more = NextPiece(source, !blob, piece);
    auto renumber = [&] {
        ExecWhere(x, QStringLiteral("update ") + table + QStringLiteral(" set blobno=1 where ") + where, where, params);
    };
    if (!append && deleteRest)
        ExecWhere(x, QStringLiteral("delete from ") + table + QStringLiteral(" where ") + where + removeText, where,
                  params);
    // Through the dataset's stream writer, as the per-piece writes go.
    auto writePiece = [&](const QString& w) {
        TStringStream text(TStreamEncoding::UTF8);
        text.SetBytes(piece);
        WithWhere(x, w, params, [&] { x.WriteStream(fname, table, w, text, blob); });
    };
    if (!more) {
        if (!append)
            renumber();
        writePiece(where + QStringLiteral(" and blobno=1"));
        x.close();
        return;
    }
    // The rows left are read before they are numbered 1: the number is no column they copy.
    std::unique_ptr<TXDS> y(GetXDS(nullptr));
    y->SetBuffered(true);
    y->CDS->SetCommandText(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where);
    WithWhere(*y, where, params, [&] { y->BindWhere(y->CDS->Params()); });
    y->open();
    const bool oneRow = !append && y->CDS->RecordCount() == 1;
    if (!append && !oneRow)
        renumber();
    if (!oneRow) {
        // An append meets rows that may be there or not, and a condition of several rows (or
        // none) has each piece written over all of them: row by row.
        for (int k = 1;; ++k) {
            SubmitFirstRow(x, *y, fname);
            x.Submit(QStringLiteral("blobno"), QString::number(k), QStringLiteral("n"));
            const QString w = where + QStringLiteral(" and blobno=") + QString::number(k);
            if (k > 1 && !append)
                x.insert(table);
            else if (params)
                x.AddOrEdit(table, w, *params);
            else
                x.AddOrEdit(table, w);
            writePiece(w);
            if (!more)
                break;
            more = NextPiece(source, !blob, piece);
        }
    } else {
        // The one row of the condition becomes row 1 and takes its columns again from their
        // text and the first piece, all in one update; the rows after it are new.
        SubmitFirstRow(x, *y, fname);
        x.Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
        WithWhere(x, where, params, [&] { x.UpdateRowWithLob(table, where, fname, PieceValue(piece, blob), type); });
        int next = 2;
        QList<QVariant> batch;
        while (more) {
            more = NextPiece(source, !blob, piece);
            batch << PieceValue(piece, blob);
            if (batch.size() == kPiecesPerInsert || !more) {
                SubmitFirstRow(x, *y, fname);
                x.InsertRowsWithLobs(table, QStringLiteral("blobno"), next, fname, batch, type);
                next += int(batch.size());
                batch.clear();
            }
        }
    }
    y->close();
    x.close();
}

void TDBManager::WritePieces(const QString& fname, const QString& table, const QString& where, bool blob,
                             bool append, const QString& removeText, int pieces, const TWhereParams* params)
{
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    if (!append) {
        ExecWhere(*x, QStringLiteral("delete from ") + table + QStringLiteral(" where ") + where + removeText, where,
                  params);
        ExecWhere(*x, QStringLiteral("update ") + table + QStringLiteral(" set blobno=1 where ") + where, where,
                  params);
    }
    std::unique_ptr<TXDS> y(GetXDS(nullptr));
    y->SetBuffered(true);
    y->CDS->SetCommandText(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where);
    WithWhere(*y, where, params, [&] { y->BindWhere(y->CDS->Params()); });
    y->open();
    auto writePiece = [&](const QString& w, const QString& piece) {
        if (blob && params) {
            x->WriteBlob(fname, table, w, *params, piece);
        } else if (blob) {
            x->WriteBlob(fname, table, w, piece);
        } else {
            // A piece goes in as it is: the dataset's memo writer trims, and a blank at a piece
            // boundary belongs to the value.
            TStringStream text(TStreamEncoding::UTF8);
            if (!text.LoadFromFile(piece))
                throw EQvError(QStringLiteral("Cannot read file ") + piece);
            WithWhere(*x, w, params, [&] { x->WriteStream(fname, table, w, text, false); });
        }
        QFile::remove(piece);
    };
    if (pieces == 1) {
        writePiece(where + QStringLiteral(" and blobno=1"), blobfiles->Strings(0));
    } else {
        for (int k = 1; k <= pieces; ++k) {
            for (int i = 0; i < y->CDS->FieldCount(); ++i) {
                TField* f = y->CDS->Fields(i);
                const TFieldType t = f->DataType();
                if (t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftWideMemo
                    || t == ftOraBlob || t == ftOraClob)
                    continue;
                if (LowerCase(f->FieldName()) == QLatin1String("blobno"))
                    continue;
                const bool date = t == ftDate || t == ftDateTime || t == ftTimeStamp;
                x->Submit(f->FieldName(), f->AsString(), date ? QStringLiteral("d") : QStringLiteral("c"));
            }
            x->Submit(QStringLiteral("blobno"), QString::number(k), QStringLiteral("n"));
            const QString w = where + QStringLiteral(" and blobno=") + QString::number(k);
            // Rows after the first were deleted above, so a new piece is inserted without looking
            // for it first; appended values may meet rows that are already there.
            if (k > 1 && !append)
                x->insert(table);
            else if (params)
                x->AddOrEdit(table, w, *params);
            else
                x->AddOrEdit(table, w);
            writePiece(w, blobfiles->Strings(k - 1));
        }
    }
    y->close();
    x->close();
}

void TDBManager::WriteChunks(const QString& fname, const QString& table, const QString& where,
                             const QByteArray& bytes, bool blob, bool onlyFirstRow)
{
    WriteChunksWhere(fname, table, where, nullptr, bytes, blob, onlyFirstRow);
}

void TDBManager::WriteChunks(const QString& fname, const QString& table, const QString& where,
                             const TWhereParams& params, const QByteArray& bytes, bool blob, bool onlyFirstRow)
{
    WriteChunksWhere(fname, table, where, &params, bytes, blob, onlyFirstRow);
}

void TDBManager::WriteChunksWhere(const QString& fname, const QString& table, const QString& where,
                                  const TWhereParams* params, const QByteArray& bytes, bool blob, bool onlyFirstRow)
{
    if (params)
        TXDS::CheckWhereValues(where, *params);
    const QString removeText = QStringLiteral(" and blobno>1");
    if (Connection && Connection->dbx) {
        std::unique_ptr<TXDS> x(GetXDS(nullptr));
        if (x->CanWritePieceRows()) {
            QBuffer source;
            source.setData(bytes);
            source.open(QIODevice::ReadOnly);
            WriteChunkedRows(*x, source, fname, table, where, blob, false, removeText, !onlyFirstRow, params);
            return;
        }
    }
    // The other connections write piece files, cut from a file of the bytes.
    const QString file = PieceFileName();
    try {
        QFile f(file);
        OpenOrFail(f, QIODevice::WriteOnly | QIODevice::Truncate);
        WriteOrFail(f, bytes.constData(), bytes.size());
        if (!f.flush())
            FileFailure(f, QStringLiteral("write"));
        f.close();
        WriteChunked(fname, table, where, file, blob, false, removeText, params);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
    QFile::remove(file);
}

bool InsertRowWithPieces(TXDS& x, const QString& table, const QString& fname, const QByteArray& text,
                         const QStringList& columns)
{
    const pConnection record = x.Connection;
    if (!x.CanWritePieceRows() || x.BeforePost || !record->dbx)
        return false;
    const bool pg = record->Kind() == TDbKind::Postgre;
    // A statement that fails inside a PostgreSQL transaction needs a savepoint unless the
    // transaction's holder rolls everything back.
    if (pg && record->dbx->InTransaction() && record->StatementSavepointsHeld == 0)
        return false;
    QStringList pieces;
    {
        QBuffer source;
        source.setData(text);
        source.open(QIODevice::ReadOnly);
        QByteArray piece;
        for (bool more = true; more;) {
            more = NextPiece(source, true, piece);
            if (piece.isEmpty() || pieces.size() == kPiecesPerInsert)
                return false;
            pieces << QString::fromUtf8(piece);
        }
    }
    // The pending values by column; blobno is written by this routine.
    QHash<QString, QString> pending;
    for (int i = 0; i < x.Flds->Count(); ++i) {
        const QString column = LowerCase((*x.Flds)[i]);
        const QChar type = i < x.FTypes.size() ? x.FTypes[i] : QLatin1Char('c');
        if (column == QLatin1String("blobno")) {
            if (type != QLatin1Char('n') || Trim((*x.Vals)[i]) != QLatin1String("1"))
                return false;
            continue;
        }
        if (type != QLatin1Char('c') || !columns.contains(column, Qt::CaseInsensitive))
            return false;
        pending.insert(column, (*x.Vals)[i]);
    }
    const QString prefix = x.gf ? x.gf->MsSql_Unicode_Char : QString();
    const auto literal = [&](const QString& v, const QString& empty) {
        return v.isEmpty() ? empty : TXDS::QuoteLiteral(prefix, v);
    };
    const QString null = QStringLiteral("null");
    // One piece: the pending row as inserted, the piece written into it. More: row 1 rewritten
    // with every column as read back (empty text as '' on PostgreSQL, as its literal update
    // writes it; null on MariaDB/MySQL, as its bound update does), the further rows copying the
    // values read back before that rewrite.
    QStringList names;
    QString first, rest;
    if (pieces.size() == 1) {
        for (int i = 0; i < x.Flds->Count(); ++i) {
            const QString column = LowerCase((*x.Flds)[i]);
            if (column == QLatin1String("blobno"))
                continue;
            names << (*x.Flds)[i];
            first += literal((*x.Vals)[i], null) + QLatin1Char(',');
        }
    } else {
        const QString emptyFirst = pg ? prefix + QStringLiteral("''") : null;
        for (const QString& c : columns) {
            const QString v = pending.value(LowerCase(c));
            names << c;
            first += literal(v, emptyFirst) + QLatin1Char(',');
            rest += literal(v, null) + QLatin1Char(',');
        }
    }
    const QString t = x.gf && x.gf->lowercase_tablenames ? LowerCase(table) : table;
    QString sql = QStringLiteral("insert into ") + t + QStringLiteral(" (") + names.join(QLatin1Char(','))
                  + (names.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("blobno,") + fname
                  + QStringLiteral(") values ");
    // The statement is written once, in place: the pieces are most of it (a definition of a few
    // hundred KB), so each is copied into it once, its quotes doubled on the way, instead of
    // being copied again by each temporary of a concatenation.
    qsizetype size = sql.size();
    for (int i = 0; i < pieces.size(); ++i)
        size += (i == 0 ? first : rest).size() + prefix.size() + pieces[i].size() + 16;
    sql.reserve(size);
    const QChar quote = QLatin1Char('\'');
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        sql += QLatin1Char('(');
        sql += i == 0 ? first : rest;
        sql += QString::number(i + 1);
        sql += QLatin1Char(',');
        // TXDS::QuoteLiteral's text.
        sql += prefix;
        AppendQuotedStr(sql, pieces[i], quote);
        sql += QLatin1Char(')');
    }
    if (x.gf && x.gf->DoDebug && x.gf->DoDebug->Msg)
        x.gf->DoDebug->Msg(sql);
    QElapsedTimer clock;
    clock.start();
    x.Dbx->Close();
    x.Dbx->SetText(sql);
    x.Dbx->ExecSQL(record->dbx->Database());
    if (x.gf)
        x.gf->dbtimetaken += int(clock.elapsed());
    x.ClearEdit();
    return true;
}

void TDBManager::WriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    WriteChunked(fname, table, where, filename, false, false, QStringLiteral(" and blobno>1"));
}

void TDBManager::WriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename,
                           bool Append)
{
    WriteChunked(fname, table, where, filename, false, Append, QStringLiteral(" and blobno>1 "));
}

void TDBManager::WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    WriteChunked(fname, table, where, filename, true, false, QStringLiteral(" and blobno>1"));
}

void TDBManager::WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename,
                           const QString& Append)
{
    WriteChunked(fname, table, where, filename, true, LowerCase(Append) == QLatin1String("t"),
                 QStringLiteral(" and blobno>1"));
}

void TDBManager::WriteMemo(const QString& fname, const QString& table, const QString& where,
                           const TWhereParams& params, const QString& filename)
{
    WriteChunked(fname, table, where, filename, false, false, QStringLiteral(" and blobno>1"), &params);
}

void TDBManager::WriteMemo(const QString& fname, const QString& table, const QString& where,
                           const TWhereParams& params, const QString& filename, bool Append)
{
    WriteChunked(fname, table, where, filename, false, Append, QStringLiteral(" and blobno>1 "), &params);
}

void TDBManager::WriteBlob(const QString& fname, const QString& table, const QString& where,
                           const TWhereParams& params, const QString& filename)
{
    WriteChunked(fname, table, where, filename, true, false, QStringLiteral(" and blobno>1"), &params);
}

void TDBManager::WriteBlob(const QString& fname, const QString& table, const QString& where,
                           const TWhereParams& params, const QString& filename, const QString& Append)
{
    WriteChunked(fname, table, where, filename, true, LowerCase(Append) == QLatin1String("t"),
                 QStringLiteral(" and blobno>1"), &params);
}

// The whole value goes into the row of blobno 1: the further pieces go, the rows left are
// numbered 1 and the value is written into them. The three statements are one transaction
// (unless the caller has one open), as a chunked write's are: a write that fails midway keeps
// the old value, and the server commits once instead of after each statement.
void TDBManager::WriteWholeBlob(const QString& fname, const QString& table, const QString& where,
                                const QString* file, const QByteArray* bytes, const TWhereParams* params)
{
    if (params)
        TXDS::CheckWhereValues(where, *params);
    const pConnection record = Connection;
    const bool own = !gf->QvpLocalDB && record && !InTransaction();
    const QString connection = record ? record->ConnectionName : QString();
    InOwnTransaction(
        *this, own, connection,
        [&] {
            // The transaction covers the statements: none needs a savepoint of its own.
            const TSavepointRuleHold hold(own ? record : nullptr);
            std::unique_ptr<TXDS> x(GetXDS(nullptr));
            ExecWhere(*x,
                      QStringLiteral("delete from ") + table + QStringLiteral(" where ") + where
                          + QStringLiteral(" and blobno>1"),
                      where, params);
            ExecWhere(*x, QStringLiteral("update ") + table + QStringLiteral(" set blobno=1 where ") + where, where,
                      params);
            const QString first = where + QStringLiteral(" and blobno=1");
            if (file && params)
                x->WriteBlob(fname, table, first, *params, *file);
            else if (file)
                x->WriteBlob(fname, table, first, *file);
            else if (params)
                x->WriteBlobBytes(fname, table, first, *params, *bytes);
            else
                x->WriteBlobBytes(fname, table, first, *bytes);
            x->close();
        },
        [this](const QString& m) { LogLine(QStringLiteral("WriteBlob"), m); });
}

void TDBManager::WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename,
                           bool)
{
    WriteWholeBlob(fname, table, where, &filename, nullptr);
}

void TDBManager::WriteBlobBytes(const QString& fname, const QString& table, const QString& where,
                                const QByteArray& bytes)
{
    WriteWholeBlob(fname, table, where, nullptr, &bytes);
}

void TDBManager::WriteBlob(const QString& fname, const QString& table, const QString& where,
                           const TWhereParams& params, const QString& filename, bool)
{
    WriteWholeBlob(fname, table, where, &filename, nullptr, &params);
}

void TDBManager::WriteBlobBytes(const QString& fname, const QString& table, const QString& where,
                                const TWhereParams& params, const QByteArray& bytes)
{
    WriteWholeBlob(fname, table, where, nullptr, &bytes, &params);
}

void TDBManager::ReadChunked(const QString& fname, const QString& table, const QString& where,
                             const QString& filename, bool blob, const TWhereParams* params)
{
    QFile target(filename);
    OpenOrFail(target, QIODevice::WriteOnly | QIODevice::Truncate);
    const QString temp = filename + QStringLiteral(".tmp");
    const QString column = (!blob && Connection->MsDBverno == QLatin1String("Above 2012"))
                               ? QStringLiteral("cast(") + fname + QStringLiteral(" as text) as ") + fname
                               : fname;
    auto body = [&] {
        std::unique_ptr<TXDS> x(GetXDS(nullptr));
        x->SetCDSName((gf->IsGetStruct ? QStringLiteral("nolds_") : QString())
                      + (blob ? QStringLiteral("DBM_ReadBlob_") : QStringLiteral("DBM_ReadMemo_")) + table
                      + u'_' + fname + u'_' + where + (params ? BoundValuesText(*params) : QString()));
        x->SetSqlText(QStringLiteral("select ") + column + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                      + where + QStringLiteral(" order by blobno"));
        if (params)
            BindWhereValues(*x, where, *params);
        x->open();
        while (!x->eof()) {
            if (blob && x->CanWritePieceRows()) {
                // The bytes of the row as the dataset's reader saves them, without the file.
                const QByteArray bytes = x->dLobBytes(fname);
                WriteOrFail(target, bytes.constData(), std::min<qint64>(bytes.size(), kPieceSize));
            } else if (blob) {
                x->ReadBlob(fname, temp);
                QFile source(temp);
                OpenOrFail(source, QIODevice::ReadOnly);
                CopyBytes(source, target, kPieceSize);
                source.close();
            } else {
                // Through the stream reader, which returns the text as stored (the dataset's
                // memo reader trims it).
                TStringStream text(TStreamEncoding::UTF8);
                x->ReadStream(fname, table, text);
                WriteOrFail(target, text.Bytes().constData(), std::min<qint64>(text.Size(), kPieceSize));
            }
            x->next();
        }
        target.close();
        if (QFile::exists(temp))
            QFile::remove(temp);
        x->close();
    };
    if (blob) {
        body();
        return;
    }
    try {
        body();
    } catch (const EQvError& e) {
        LogLine(QStringLiteral("ReadMemo"), e.Message());
        target.close();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("ReadMemo"), QString::fromUtf8(e.what()));
        target.close();
    }
}

void TDBManager::ReadMemo(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    ReadChunked(fname, table, where, filename, false);
}

void TDBManager::ReadBlob(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    ReadChunked(fname, table, where, filename, true);
}

void TDBManager::ReadBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                          const QString& filename)
{
    ReadChunked(fname, table, where, filename, true, &params);
}

void TDBManager::ReadBlob(const QString& fname, const QString& table, const QString& where, const QString& filename,
                          bool HugeBlob)
{
    ReadBlob(fname, table, where, TWhereParams(), filename, HugeBlob);
}

void TDBManager::ReadBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                          const QString& filename, bool)
{
    if (QFile::exists(filename))
        QFile::remove(filename);
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->SetCDSName((gf->IsGetStruct ? QStringLiteral("nolds_") : QString()) + QStringLiteral("DBM_ReadBlob_") + table
                  + u'_' + fname + u'_' + where + (params.isEmpty() ? QString() : BoundValuesText(params)));
    x->SetSqlText(QStringLiteral("select ") + fname + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                  + where + QStringLiteral(" order by blobno"));
    if (!params.isEmpty())
        BindWhereValues(*x, where, params);
    x->open();
    while (!x->eof()) {
        x->ReadBlob(fname, filename);
        x->next();
    }
    x->close();
}

void TDBManager::ReadMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                          const QString& filename)
{
    ReadChunked(fname, table, where, filename, false, &params);
}

void TDBManager::ReadMemo(const QString& fname, const QString& table, const QString& where, TStringStream& stm)
{
    ReadMemoStream(fname, table, where, nullptr, stm);
}

void TDBManager::ReadMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                          TStringStream& stm)
{
    ReadMemoStream(fname, table, where, &params, stm);
}

void TDBManager::ReadMemoStream(const QString& fname, const QString& table, const QString& where,
                                const TWhereParams* params, TStringStream& stm)
{
    if (ForRapidImport || IsSettingsTable(table)) {
        stm.SetPosition(0);
    } else {
        stm = TStringStream(TStreamEncoding::UTF8);
    }
    const QString column = Connection->MsDBverno == QLatin1String("Above 2012")
                               ? QStringLiteral("cast(") + fname + QStringLiteral(" as text) as ") + fname
                               : fname;
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->SetCDSName((gf->IsGetStruct ? QStringLiteral("nolds_") : QString()) + QStringLiteral("DBManager_ReadMemo_")
                  + column + u'_' + table + u'_' + where + (params ? BoundValuesText(*params) : QString()));
    x->SetSqlText(QStringLiteral("select ") + column + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                  + where + QStringLiteral(" order by blobno"));
    if (params)
        BindWhereValues(*x, where, *params);
    x->open();
    while (!x->eof()) {
        TStringStream piece(TStreamEncoding::UTF8);
        x->ReadStream(fname, table, piece);
        if (piece.Size() > 0)
            stm.Write(piece.Bytes());
        x->next();
    }
    x->close();
}

void TDBManager::ReadMemo(const QString& fname, const QString& table, const QString& where, const QString& prmval,
                          const QString& prmtype, TStringStream& stm)
{
    stm = TStringStream(TStreamEncoding::UTF8);
    const QString column = (Connection->MsDBverno == QLatin1String("Above 2012")
                            && LowerCase(table) != QLatin1String("tstructs"))
                               ? QStringLiteral("cast(") + fname + QStringLiteral(" as text) as ") + fname
                               : fname;
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->SetCDSName((gf->IsGetStruct ? QStringLiteral("nolds_") : QString()) + QStringLiteral("DBM_ReadMemo_") + table
                  + u'_' + fname);
    const QString sql = QStringLiteral("select ") + column + QStringLiteral(" from ") + table
                        + QStringLiteral(" where ") + where + QStringLiteral(" order by blobno");
    x->SetSqlText(sql);
    TStringList* names = x->GetParamNames();
    Trace(QStringLiteral("Sql : ") + sql);
    Trace(QStringLiteral("Paramval : ") + prmval);
    Trace(QStringLiteral("ParamTYpe : ") + prmtype);
    Trace(QStringLiteral("Param List : ") + (names ? names->CommaText() : QString()));
    if (!prmval.contains(u',')) {
        x->AssignParam(0, prmval, prmtype.left(1));
    } else {
        for (int i = 1;; ++i) {
            const QString v = gf->GetNthString(prmval, i);
            if (v.isEmpty())
                break;
            x->AssignParam(i - 1, v, prmtype.mid(i - 1, 1));
        }
    }
    x->open();
    while (!x->eof()) {
        TStringStream piece(TStreamEncoding::UTF8);
        x->ReadStream(fname, table, piece);
        if (piece.Size() > 0)
            stm.Write(piece.Bytes());
        x->next();
    }
    x->close();
}

void TDBManager::WriteMemo(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                           bool isblob)
{
    WriteMemoStream(fname, table, where, nullptr, stm, isblob);
}

void TDBManager::WriteMemo(const QString& fname, const QString& table, const QString& where,
                           const TWhereParams& params, TStringStream& stm, bool isblob)
{
    WriteMemoStream(fname, table, where, &params, stm, isblob);
}

void TDBManager::WriteMemoStream(const QString& fname, const QString& table, const QString& where,
                                 const TWhereParams* params, TStringStream& stm, bool isblob)
{
    if (params)
        TXDS::CheckWhereValues(where, *params);
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select ") + fname + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                  + where + QStringLiteral(" order by blobno"));
    if (params)
        BindWhereValues(*x, where, *params);
    x->open();
    const bool any = !x->eof();
    x->close();
    if (any && params)
        x->WriteStream(fname, table, where, *params, stm, isblob);
    else if (any)
        x->WriteStream(fname, table, where, stm, isblob);
}

void TDBManager::WriteCLOB(const QString& Fieldnm, const QString& Tablenm, const QString& Whr, const QString& FieldVal)
{
    try {
        std::unique_ptr<TXDS> x(GetXDS(nullptr));
        x->close();
        TStringStream stm(FieldVal, TStreamEncoding::Ansi);
        if (stm.Size() > 0)
            x->WriteStream(Fieldnm, Tablenm, Whr, stm, false);
    } catch (const EQvError& e) {
        throw EQvError(e.Message());
    }
}

void TDBManager::WriteCLOB(const QString& Fieldnm, const QString& Tablenm, const QString& Whr,
                           const TWhereParams& params, const QString& FieldVal)
{
    try {
        std::unique_ptr<TXDS> x(GetXDS(nullptr));
        x->close();
        TStringStream stm(FieldVal, TStreamEncoding::Ansi);
        if (stm.Size() > 0)
            x->WriteStream(Fieldnm, Tablenm, Whr, params, stm, false);
    } catch (const EQvError& e) {
        throw EQvError(e.Message());
    }
}
