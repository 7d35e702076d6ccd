#pragma once
// Pieces of the structure and field handlers that need no session: the frame layout a new
// structure gets, and the foreign-key clause of a source-key field.

#include "uStructDef.h" // TFrmList

#include <QString>

class TXMLNode;

// Writes one Frame element per visible frame group into inode, for the layouts "default",
// "tabbed", "header tabbed" and "header tabbed footer" (case ignored); any other layout writes
// nothing. Pop-up frames get no element and no page. Pop-up frames before the first visible frame
// are passed over, so the first visible frame opens the layout as the first frame would.
void WriteFrameLayout(const TXMLNode& inode, const TFrmList& frames, const QString& layout);

// "FK_" + fname + "_" + transid + " FOREIGN KEY(...) REFERENCES ... ( " + table + "id ) ", the
// names in square brackets on "access" and "ms sql"; the referenced column is named after the
// source table without its schema. The trailing blank is part of the clause.
QString SourceKeyConstraint(const QString& DbType, const QString& fname, const QString& transid,
                            const QString& Sourcetable);
