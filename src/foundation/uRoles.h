#pragma once
// The signed-in user's role list (gf.userroles) read as a comma list.

#include <QString>

// Whether role is one whole item of the comma list roles (blanks and single quotes around an item
// ignored): "nodefault" does not hold "default".
bool HasRole(const QString& roles, const QString& role);
