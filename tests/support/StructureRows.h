#pragma once
// The structure fixtures of tests/data/structures and the rows a structure has in the classic
// definition tables and qvrelations, as text to compare with the expected rows kept beside them.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

class TDBManager;

// The tables a classic structure save writes, in the order of their delete statements.
extern const char* const kClassicStructTables[9];

// A file of tests/data/structures.
QString StructureFixturePath(const QString& file);
// A fixture document (file name without ".xml").
IXMLDocument StructureFixture(const QString& file);

// The rows of one table for the structure as sorted lines "column=value|..." (column names
// lower-cased, null as "<null>", line breaks as \r\n, the dependency columns of qvpflds left
// out); for qvrelations the rows naming the structure as master or detail.
QStringList StructureTableRows(TDBManager& dbm, const QString& table, const QString& name);
// Every classic table's rows and then qvrelations', each under a line "[table]".
QString StructureRows(TDBManager& dbm, const QString& name);
// The expected rows file of tests/data/structures as lines; QV_UPDATE_GOLDEN=1 rewrites it from
// actual first.
QStringList ExpectedStructureRows(const QString& file, const QString& actual);
