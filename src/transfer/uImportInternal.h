#pragma once
// Small helpers shared by the import units.

#include "XmlDoc.h"

#include <QString>

namespace ImportInternal {
// The file parsed as UTF-8 XML; raises EQvError when it cannot be opened.
IXMLDocument LoadUtf8Doc(const QString& path);
// The file of folder named like name without regard to case (writer and reader spell some
// names differently); folder + "/" + name when none is there.
QString FindCaseless(const QString& folder, const QString& name);
// The DDL dialect of a database type key: a MariaDB session writes as MySQL does.
QString DdlDialect(const QString& dbtype);
// The text of the named child element; empty when there is none.
QString ChildText(const TXMLNode& node, const QString& name);
} // namespace ImportInternal
