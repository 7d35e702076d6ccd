#pragma once
// Small helpers the structure XML units share: bound statements on a session dataset, column
// reads, and the designer's flag texts.

#include <QString>
#include <QStringList>

#include <memory>

class TClientDataSet;
class TGeneralFunctions;
class TQvProvider;
class TXDS;

namespace structxml {

// A new buffered dataset of the store's session.
std::unique_ptr<TXDS> NewBufferedXDS(TQvProvider* qvp);
// Opens sql on the buffered ds with the values bound in order (all text); the rows are at the first.
TClientDataSet& OpenRows(TXDS& ds, const QString& sql, const QStringList& values);
// Runs a statement with the values bound in order on a new dataset of the store's session: opened
// on a remote login, executed otherwise.
void RunStatement(TQvProvider* qvp, const QString& sql, const QStringList& values);
// The column's text, "" when the rows have no such column.
QString Col(TClientDataSet& cds, const char* column);
bool HasCol(TClientDataSet& cds, const char* column);
// "True" when the text in lower case is "true", else "False".
QString Flag(const QString& v);
// The first 199 characters of a failure text.
QString Cut199(const QString& s);

} // namespace structxml
