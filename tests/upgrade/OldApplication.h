#pragma once
// A really old application, made from a new one: every table and column that a step of a version
// after the oldest one handled creates or adds is taken away, and the definitions and pictures are
// put back into the old text layouts the conversions read. The steps' tests upgrade it through
// the whole catalogue; the window's tests show what Upgrade Version does with it.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// What each step of a later version creates ("table") or adds ("table.column"), by step.
std::vector<std::pair<QString, QStringList>> OldApplicationObjects();
// The statements that make a new application of the server (PostgreSQL when pg, else MariaDB)
// that old: the columns dropped first, then the tables, then the old layouts. Each may fail (an
// object another drop took already); run them three times for the tables others name in their
// foreign keys.
QStringList OldApplicationStatements(bool pg);
