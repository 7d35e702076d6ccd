#pragma once
// Small helpers shared by the import units.

#include "XmlDoc.h"

#include <QString>

#include <optional>
#include <utility>

class TQvProvider;

namespace ImportInternal {
// The file parsed as UTF-8 XML; raises EQvError when it cannot be opened.
IXMLDocument LoadUtf8Doc(const QString& path);
// The file of folder named like name without regard to case (writer and reader spell some
// names differently); folder + "/" + name when none is there.
QString FindCaseless(const QString& folder, const QString& name);
// The text of the named child element; empty when there is none.
QString ChildText(const TXMLNode& node, const QString& name);
// The target and the source of a table copy statement ("create table T as select * from S" or
// "select * into T from S"); nothing for any other text.
std::optional<std::pair<QString, QString>> CopiedTables(const QString& stmt);
// Runs a table copy statement and checks that target and source hold as many rows. Empty when
// the copy can be trusted; otherwise the server's message, or the two row counts, so the caller
// keeps the source instead of dropping it.
QString CopyTable(TQvProvider& p, const QString& stmt, const QString& target, const QString& source);
} // namespace ImportInternal
