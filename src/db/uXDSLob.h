#pragma once
// The large-column helpers that the dataset's backends share (uXDS_Params.cpp).

#include <QByteArray>
#include <QString>

namespace xdslob {

// "UPDATE <table> SET <fname> = :MemoParam WHERE <where>".
QString LobStatement(const QString& table, const QString& fname, const QString& where);
// The file's bytes; EQvError when it cannot be read.
QByteArray ReadFileBytes(const QString& filename);
// Creates or replaces the file; EQvError when it cannot be written.
void WriteFileBytes(const QString& filename, const QByteArray& bytes);

} // namespace xdslob
