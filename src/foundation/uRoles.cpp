#include "uRoles.h"

#include <QStringList>

bool HasRole(const QString& roles, const QString& role)
{
    for (const QString& item : roles.split(u',')) {
        QString r = item.trimmed();
        if (r.size() >= 2 && r.startsWith(u'\'') && r.endsWith(u'\''))
            r = r.mid(1, r.size() - 2).trimmed();
        if (!r.isEmpty() && r == role)
            return true;
    }
    return false;
}
