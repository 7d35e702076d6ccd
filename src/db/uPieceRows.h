#pragma once

// One statement for a new row and the pieces of its large text value, for a writer that has
// just deleted every row the value's condition selects.

#include <QStringList>

class QByteArray;
class TXDS;

// Inserts the row pending on x (its Submit values, blobno among them as "1") with text as the
// value of fname, cut into pieces as TDBManager::WriteChunks cuts it, the rows after the first
// numbered 2, 3, ... and carrying columns (the table's other columns: every column but blobno,
// fname and the large ones) as they read back from row 1. The rows are those the insert of the
// pending row followed by WriteChunks(fname, table, where, text, false, true) leaves, in one
// statement instead of four. Runs only where that holds for certain and answers whether it ran;
// otherwise nothing is written and x is left as it was:
// - x can write piece rows (PostgreSQL or MariaDB/MySQL through dbExpress), has no BeforePost,
//   and on PostgreSQL no transaction is open or the one open needs no savepoint per statement;
// - every pending value is text (blobno the number 1) of a column in columns; the caller passes
//   columns only when every one of them holds text, so a value reads back as it was written;
// - the value takes at most as many rows as one insert of WriteChunks carries, and its last
//   piece is not empty.
// A column the pending row leaves out is written empty, as it reads back from row 1 of a table
// that gives it no default.
bool InsertRowWithPieces(TXDS& x, const QString& table, const QString& fname, const QByteArray& text,
                         const QStringList& columns);
