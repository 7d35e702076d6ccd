#pragma once
// The statements a rapid-import worker's share makes, grouped by saved transaction, kept until
// the post phase runs them. A share of millions of rows makes gigabytes of statement text, so
// past a small buffer they wait in a file of the work folder (removed with the spool) instead
// of memory; the post phase reads them back in order, and goes back to an earlier transaction
// only when one fails.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QTemporaryFile;

namespace ImportInternal {

class TStatementSpool {
public:
    // folder: where the file is made once the buffer is full; empty keeps everything in memory.
    explicit TStatementSpool(QString folder = QString(), qsizetype bufferBytes = 1 << 20);
    ~TStatementSpool();
    TStatementSpool(const TStatementSpool&) = delete;
    TStatementSpool& operator=(const TStatementSpool&) = delete;

    // A statement of the transaction being saved.
    void Add(const QString& statement);
    // Ends the transaction of the statements added since the last end, with what its
    // failed-records row names should the server refuse one of them (its key, record id and first
    // row of the temporary table); without such statements nothing is ended.
    void EndGroup(const QString& key, double recId, double tmpTblRowNo);
    bool HasOpenStatements() const { return OpenCount > 0; }

    int Groups() const { return GroupCount; }
    qint64 Statements() const { return StatementCount; }
    bool IsEmpty() const { return GroupCount == 0; }
    void Clear();

    struct TGroup {
        QString Key;
        double RecId = 0, TmpTblRowNo = 0;
        // The statements as added, in UTF-8.
        std::vector<QByteArray> Statements;
    };
    // Reads transaction g (0 .. Groups() - 1). Reading the one after the last read is
    // sequential; any other finds its place from the nearest mark before it. Raises EQvError
    // when the file cannot be read.
    void Read(int g, TGroup& out);

private:
    void Spill();
    // The bytes [at, at + n) of the whole stream.
    const char* Bytes(qint64 at, qint64 n);
    qint64 SkipGroup(qint64 at);

    QString Folder;
    qsizetype BufferBytes;
    std::unique_ptr<QTemporaryFile> File;
    qint64 FileBytes = 0;  // the stream's bytes in the file; the rest are in Tail
    QByteArray Tail;       // the stream's bytes after the file's
    QByteArray Open;       // the statements of the transaction being saved, each with its length
    int OpenCount = 0;
    int GroupCount = 0;
    qint64 StatementCount = 0;
    // The stream's offset of every kMark-th transaction.
    std::vector<qint64> Marks;
    // Reading: the next transaction and its offset, and a window of the file.
    int NextGroup = -1;
    qint64 NextAt = 0;
    QByteArray Window;
    qint64 WindowAt = 0;
};

} // namespace ImportInternal
