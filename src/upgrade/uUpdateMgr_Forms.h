#pragma once
// The two families of DDL forms the steps of older versions write: the Oracle form (varchar2,
// number, date) and the MS SQL form (varchar, numeric, datetime). Internal to src/upgrade.

#include <QString>

namespace UpgradeForms {

// varchar(n) in the MS SQL form, varchar2(n) in the Oracle form.
inline QString Text(int n, bool ms)
{
    return (ms ? QStringLiteral("varchar(") : QStringLiteral("varchar2(")) + QString::number(n) + u')';
}
// numeric(p) in the MS SQL form, number(p) in the Oracle form.
inline QString Num(int p, bool ms)
{
    return (ms ? QStringLiteral("numeric(") : QStringLiteral("number(")) + QString::number(p) + u')';
}
inline QString DateTime(bool ms)
{
    return ms ? QStringLiteral("datetime") : QStringLiteral("date");
}
// "alter table " + table + " add " + column + " " + type.
inline QString AddColumn(const QString& table, const QString& column, const QString& type)
{
    return QStringLiteral("alter table ") + table + QStringLiteral(" add ") + column + u' ' + type;
}

} // namespace UpgradeForms
