#pragma once
// The designer kit: the designer structures a definition application needs to take structures
// as designer records (ad__t, ad__d, NF_AG, ad_md, ad_ge, ad_fg, ad_s), their tables, and the plain
// tables, trigger and routines beside them. Install adds only what is missing: a designer
// structure or table the definition application already has is never replaced.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <vector>

class TQvProvider;

class TDesignerKit {
public:
    struct TField {
        QString Name;
        bool Number = false;
        QString Expression; // computed by this expression when not empty
    };
    struct TFrame {
        QString Table, Caption;
        bool Grid = false;
        std::vector<TField> Fields;
    };
    struct TStructure {
        QString Name, Caption;
        std::vector<TFrame> Frames;
    };
    struct TObject {
        QString Kind, Name, Sql; // kind: "table", "function" or "trigger"
    };

    static const std::vector<TStructure>& Structures();
    static const TStructure* Find(const QString& name);
    // The structure definition document of a designer structure.
    static IXMLDocument StructureXml(const TStructure& s);
    // "create table if not exists" of every table of the structure.
    static QStringList TableStatements(const TStructure& s);
    static const std::vector<TObject>& Objects();

    // Adds what the definition application (PostgreSQL) lacks, in one transaction of its own;
    // answers what was added ("table x", "structure ad__t" ...). Raises on failure, adding nothing.
    static QStringList Install(TQvProvider* qvp);
};
