#pragma once
// Helpers every unit of the definition store shares: how identifiers are admitted into SQL text,
// how values are quoted where the database layer takes a condition as text, how definition rows
// are matched by name, and where the store's local files live. Both halves of TQvProvider use
// these, so a name is checked and matched the same way everywhere.

#include "Errors.h"
#include "XmlDoc.h"
#include "uXDS.h"

#include <QString>

#include <exception>

class TGeneralFunctions;
class TXDS;
class TXQuery;

namespace QvProviderInternal {

// A table, column, constraint or schema name: a letter or "_" first, then letters, digits and
// "_", at most 128 characters.
bool IsSqlIdentifier(const QString& name);
// A schema-qualified name: one identifier, or two joined by ".".
bool IsQualifiedSqlIdentifier(const QString& name);
// Raises EQvError "Invalid <what> name \"<name>\": ..." unless IsSqlIdentifier / IsQualified...
void CheckSqlIdentifier(const QString& name, const QString& what);
void CheckQualifiedSqlIdentifier(const QString& name, const QString& what);

// The value as an SQL text literal: single quotes around it, inner quotes doubled. Safe on every
// session of this system (PostgreSQL has standard strings, MariaDB/MySQL sessions run with
// NO_BACKSLASH_ESCAPES). Used only where the database layer takes the condition as text.
QString SqlQuoted(const QString& value);
// The name condition readers and writers share: gf.SQLLower + "(name)=" + the lower-cased,
// quoted name. Matching by it lets a save replace a row whose name differs only in case.
QString NameCondition(const TGeneralFunctions& gf, const QString& name);
// The same with the name bound: "<lower>(name)=:name" and the lower-cased name as its value.
QString BoundNameCondition(const TGeneralFunctions& gf);
TWhereParams BoundName(const QString& name);

// The names a key lookup "name in (...)" must try so that it finds every row a condition
// lower(name) = probe (or lower(name) = lower(probe)) finds, where the column compares in a
// collation of MariaDB's general_ci family: there a character and its lower case compare equal,
// except the Kelvin, Ohm and Angstrom signs, whose lower case is k, omega and a-ring. So at each
// place where the probe holds a letter that could compare equal to k, omega or a (or holds one
// of the signs) the sign and the plain letter are tried as well. The list may hold more than the
// rows need (the lower(name) condition stays beside it and decides); it is empty when it would
// be longer than limit, and the lookup then goes without the key.
QStringList NameKeyVariants(const QString& probe, int limit = 32);
// True for the collations NameKeyVariants is right for (a name column's, as information_schema
// gives it).
bool NameKeyCollation(const QString& collation);

// The file name part of a name built from data: raises EQvError when it is empty, holds a path
// separator ("/" or "\"), a drive colon or is "." / "..".
QString CheckedBaseName(const QString& name, const QString& what);

// StartPath + "Structures/" + AppName + "/": the local definition cache.
QString CacheFolder(const TGeneralFunctions& gf);
// The cache holds the settings row (with the mail password) beside the definitions, so its
// folders (Structures/ and Structures/<app>/) are the owner's only: created 0700 when create
// is set, and narrowed to 0700 when found wider.
void KeepCacheFolderPrivate(const TGeneralFunctions& gf, bool create);
// The same for the folders of a cache file: its folder, and that folder's parent when it is the
// Structures folder.
void KeepCacheFolderPrivate(const QString& file);
// The files of folder (plain files and links to them, hidden ones too) whose names match
// "<name>_*.cds" ignoring case: the select-list caches of a structure's fields. The folder
// holds a cache of every definition, so the names are compared as read from the folder
// rather than each entry made into a file record and matched by a pattern.
QStringList FieldListCaches(const QString& folder, const QString& name);
// StartPath + "temp/": temporary files of the store (created when missing).
QString TempFolder(const TGeneralFunctions& gf);


// A record id as SQL text and in values: its shortest decimal form, no fraction for whole numbers,
// "." as separator whatever the session's format.
QString RecordIdText(double recid);
// The file-name part of a path as definitions and callers give it, after the last "/" or "\".
QString FileNamePart(const QString& path);
// "true" or "false": whether the session traces, as the requests to the structure service say.
QString TraceFlag(const TGeneralFunctions& gf);
// The structure service's error reply ("<error>text<...>"): raises EQvError with the text up to
// the next tag, which is also left in msg. Any other reply passes.
void RaiseServiceError(const QString& reply, QString& msg);
// The document of a structure service's reply: its error reply raised (RaiseServiceError), an
// empty reply an empty root.
IXMLDocument ServiceReplyDocument(const QString& reply, QString& msg);

// The query behind a dataset of a database connection ("dbx", else "ado"); none for a dataset
// without one.
TXQuery* QueryOf(TXDS& ds);

} // namespace QvProviderInternal

namespace QvProviderInternal {

// Whether the user sees every page and structure: "default" anywhere in gf.userroles.
bool SeesEverything(const TGeneralFunctions& gf);
// The user's roles for an IN list as markers (":qvrole0, :qvrole1, ..."), the roles' values
// appended to values in the markers' order, for a statement that binds them. gf.inuserroles
// holds quoted literals ('a','b', as SqlQuoted writes them); a list that does not read so, like
// an empty one, gives "NULL" and no values, so it matches no row instead of failing on "in ()".
QString RoleMarkers(const TGeneralFunctions& gf, QStringList& values);
// Markers for values (":<prefix>0, :<prefix>1, ..."), the values appended to bound in order.
QString ValueMarkers(const QString& prefix, const QStringList& items, QStringList& bound);

} // namespace QvProviderInternal

namespace QvProviderInternal {

// root + name + "/", a separator put after root when it has none; the folder is created when
// missing. The store's folders under StartPath (temp, docs, images) are made so.
QString CreatedFolder(const QString& root, const QString& name);
// Whether path names an existing file, not a folder.
bool IsFile(const QString& path);
// Each row of the open dataset as a child of root named by its name column, holding its
// caption; the dataset is closed afterwards.
void AppendNameCaptionRows(TXDS& ds, const TXMLNode& root);

} // namespace QvProviderInternal
