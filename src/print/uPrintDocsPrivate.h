#pragma once
// What the units of the print hub share beyond its header.

#include <QString>

class TXMLNode;
class TXDS;
namespace uPrintDocs {
}

#include <exception>

namespace PrintDocsInternal {

QString MessageOf(const std::exception& e);
// A path taken from a field, a variable or a queue column: it may name a folder, but a control
// character or a ".." part is refused. Backslashes become "/".
QString CheckedFolderPath(const QString& path, const QString& what);
// A name built from data: a base name only (no folder, not "." or "..").
QString BaseNameOf(const QString& name, const QString& what);
// The folder part (with its "/") and the name part of a path written with "/" or "\".
QString FolderOf(const QString& path);
QString NameOf(const QString& path);
// The folder with one "/" at its end; an empty folder stays empty.
QString WithSlash(const QString& folder);
// Whether a variable's value is a secret (its name holds pwd, password or authentication).
bool HasSecretName(const QString& name);
// The value as a trace line may show it.
QString TraceValue(const QString& name, const QString& value);

// The text of an iview's SQL element (its a2 lines joined, or a2's text), and whether the
// element is a report SQL (cat "sql", a4 "reportsql" in any case).
QString SqlTextOf(const TXMLNode& sqlNode);
bool IsReportSql(const TXMLNode& n);
// The current row's value of a column ("" and found false when the result has no such column);
// a buffered data set is read from its client data set.
QString ColText(TXDS& q, const QString& name, bool* found = nullptr);

} // namespace PrintDocsInternal

using namespace uPrintDocs;
