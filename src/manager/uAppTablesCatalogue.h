#pragma once
// The platform's tables, written once with generic column types and rendered per database type.
// Internal to uAppTables.
//
// A column list is the text between the parentheses of "create table", items separated by
// commas at the top level. An item whose first word is "primary", "constraint", "unique" or
// "foreign" is a table constraint and stays as written. Every other item is a column: its name,
// then its type and modifiers. The leading type word maps per database type:
//
//   generic      MySQL/MariaDB   MS SQL          Oracle        PostgreSQL
//   varchar(n)   varchar(n)      varchar(n)      varchar2(n)   varchar(n)
//   numeric...   numeric...      numeric...      number...     numeric...
//   datetime     datetime        datetime        date          timestamp
//   text         Text            varchar(max)    nclob         text
//   blob         blob            varbinary(max)  blob          bytea
//   %ts          datetime        datetime        timestamp     timestamp   (audit stamps of the
//                                                                           structure tables)
//   %dt0         datetime        datetime        date          TIMESTAMP(0)
//   %mstext      Text            text            nclob         text        (MS SQL's own text type)
//   %id          INT(10) AUTO_INCREMENT PRIMARY KEY / INT IDENTITY(1,1) PRIMARY KEY /
//                NUMBER(10,0) primary key / serial PRIMARY KEY
//   %intn        INT(10)         INT             NUMBER(10,0)  numeric(10)
//   %ordby       INT(10)         INT             NUMBER        numeric(10)
//   %now         TIMESTAMP DEFAULT CURRENT_TIMESTAMP / datetime DEFAULT CURRENT_TIMESTAMP /
//                date DEFAULT sysdate / TIMESTAMP DEFAULT CURRENT_TIMESTAMP
//   !anything    written as it stands (after the "!")
//
// Any other type word is written unchanged. "{q:Name}" anywhere in the text becomes the
// qualified name of the object Name for the database type.

#include "uAppTables.h"

#include <QString>

#include <functional>

struct TTableDef {
    const char* Key;
    const char* Name;
    const char* Columns;
    // A different column list for one database type (still mapped as above), or none.
    const char* MySql = nullptr;
    const char* MsSql = nullptr;
    const char* Oracle = nullptr;
    const char* Postgre = nullptr;

    constexpr TTableDef My(const char* c) const { TTableDef t = *this; t.MySql = c; return t; }
    constexpr TTableDef Ms(const char* c) const { TTableDef t = *this; t.MsSql = c; return t; }
    constexpr TTableDef Ora(const char* c) const { TTableDef t = *this; t.Oracle = c; return t; }
    constexpr TTableDef Pg(const char* c) const { TTableDef t = *this; t.Postgre = c; return t; }
};

// The entry of a key; raises EQvError for a key the catalogue does not hold.
const TTableDef& CatalogueTable(const char* key);

// The column list of the entry for the database type, mapped.
QString CatalogueColumns(const TTableDef& def, TAppTables::TDialect d,
                         const std::function<QString(const QString&)>& qualify);

// Maps a generic column list (see above).
QString MapColumnList(const QString& columns, TAppTables::TDialect d,
                      const std::function<QString(const QString&)>& qualify);
