#pragma once
// The two families of DDL forms the steps of older versions write: the Oracle form (varchar2,
// number, date) and the MS SQL form (varchar, numeric, datetime). Internal to src/upgrade.

#include <QString>
#include <QStringList>

#include <vector>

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

// The form of a step that names only the Oracle form and the MS SQL form: PostgreSQL takes the
// varchar form with its own date-time and long-text types, for the Oracle form would fail there
// and leave a really old application without the step's tables and columns. True for the varchar
// form (MS SQL Server, MySQL, PostgreSQL).
struct TOldForm {
    bool varchar = false;
    bool pg = false;
    explicit operator bool() const { return varchar; }
};
inline QString Text(int n, TOldForm f)
{
    return Text(n, f.varchar);
}
inline QString Num(int p, TOldForm f)
{
    return Num(p, f.varchar);
}
inline QString DateTime(TOldForm f)
{
    return f.pg ? QStringLiteral("timestamp") : DateTime(f.varchar);
}
// "alter table " + table + " add " + column + " " + type.
inline QString AddColumn(const QString& table, const QString& column, const QString& type)
{
    return QStringLiteral("alter table ") + table + QStringLiteral(" add ") + column + u' ' + type;
}

// The create statement forms of the job and definition tables.
enum class TForm { Oracle, OracleBytes, MsSql, MySql, Postgre };

// One column: name, kind ('c' text(n), 'n' num(n), 'd' date, 'l' long text, 'b' binary, or a
// written type in raw used on every form) and size.
struct TCol {
    const char* name;
    char kind;
    int size = 0;
    const char* raw = nullptr;
};

inline QString ColumnType(const TCol& c, TForm f)
{
    const QString n = QString::number(c.size);
    switch (c.kind) {
    case 'c':
        if (f == TForm::OracleBytes)
            return QStringLiteral("VARCHAR2(") + n + QStringLiteral(" BYTE)");
        return (f == TForm::Oracle ? QStringLiteral("VARCHAR2(") : QStringLiteral("VARCHAR(")) + n + u')';
    case 'n':
        return (f == TForm::Oracle || f == TForm::OracleBytes ? QStringLiteral("NUMBER(") : QStringLiteral("NUMERIC("))
               + n + u')';
    case 'd':
        switch (f) {
        case TForm::Oracle:
        case TForm::OracleBytes:
            return QStringLiteral("DATE");
        case TForm::Postgre:
            return QStringLiteral("TIMESTAMP(0)");
        case TForm::MsSql:
        case TForm::MySql:
            return QStringLiteral("DATETIME");
        }
        break;
    case 'b':
        switch (f) {
        case TForm::Oracle:
        case TForm::OracleBytes:
        case TForm::MySql:
            return QStringLiteral("BLOB");
        case TForm::MsSql:
            return QStringLiteral("VARBINARY(MAX)");
        case TForm::Postgre:
            return QStringLiteral("BYTEA");
        }
        break;
    case 'L':
        // The national long text of the definition tables.
        switch (f) {
        case TForm::Oracle:
        case TForm::OracleBytes:
            return QStringLiteral("NCLOB");
        case TForm::MsSql:
            return QStringLiteral("VARCHAR(MAX)");
        case TForm::MySql:
        case TForm::Postgre:
            return QStringLiteral("TEXT");
        }
        break;
    case 'l':
        switch (f) {
        case TForm::Oracle:
        case TForm::OracleBytes:
            return QStringLiteral("CLOB");
        case TForm::MsSql:
            return QStringLiteral("VARCHAR(MAX)");
        case TForm::MySql:
        case TForm::Postgre:
            return QStringLiteral("TEXT");
        }
        break;
    default:
        break;
    }
    return QLatin1String(c.raw);
}

inline QString CreateStatement(const char* table, const std::vector<TCol>& columns, TForm f)
{
    QStringList items;
    for (const TCol& c : columns)
        items << QLatin1String(c.name) + u' ' + ColumnType(c, f);
    return QStringLiteral("CREATE TABLE ") + QLatin1String(table) + QStringLiteral(" (") + items.join(QStringLiteral(", "))
           + u')';
}

} // namespace UpgradeForms
