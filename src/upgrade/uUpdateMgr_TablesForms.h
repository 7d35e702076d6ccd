#pragma once
// The column forms the table steps write their DDL in. A template names each column type in a
// neutral token that is turned into the Oracle form or the varchar form of Microsoft SQL Server
// and MySQL:
//   {tN}   varchar2(N)     | varchar(N)
//   {nP}   number(P)       | numeric(P)      ({nP,S} likewise)
//   {l}    Nclob           | text
//   {d}    date            | datetime
// Anything else is copied unchanged.

#include <QString>

namespace UpgradeForms {

enum class TForm { Oracle, Varchar };

QString Ddl(const QString& tmpl, TForm form);

// A server's message without the names it quotes ('x', "x", `x`, [x]): what is left tells the
// failure's kind. A table named like qvfastlink or connections must not make "relation ... already
// exists" read as a lost connection.
QString WithoutQuotedNames(const QString& message);

} // namespace UpgradeForms
