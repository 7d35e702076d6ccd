#pragma once
// The statements a PostgreSQL backend ran, read back from the test server's log
// (QV_TEST_PG_LOG, statement logging on), with the values of bound parameters put in place.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qvbench {

// Where a literal stands in a logged statement for its parameter $n.
inline QString WithParameters(QString sql, const QString& detail)
{
    static const QRegularExpression item(QStringLiteral("\\$(\\d+) = (NULL|'(?:[^']|'')*')"));
    std::vector<std::pair<int, QString>> values;
    for (auto m = item.globalMatch(detail); m.hasNext();) {
        const auto one = m.next();
        values.emplace_back(one.captured(1).toInt(), one.captured(2));
    }
    // Highest first, so that $1 does not take the front of $10.
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, v] : values)
        sql.replace(QStringLiteral("$") + QString::number(n), v);
    return sql;
}

// The statements the server logged for backend pid from byte offset of its log on, in order.
inline QStringList PgLoggedStatements(qint64 offset, const QString& pid)
{
    QFile f(qEnvironmentVariable("QV_TEST_PG_LOG"));
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        throw std::runtime_error("cannot read the server log (QV_TEST_PG_LOG)");
    static const QRegularExpression head(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+ \\w+ \\[(\\d+)\\] (\\w+):  (.*)$"));
    struct Entry {
        QString Pid, Level, Text;
    };
    std::vector<Entry> entries;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const auto m = head.match(line);
        if (m.hasMatch())
            entries.push_back({m.captured(1), m.captured(2), m.captured(3)});
        else if (!entries.empty())
            entries.back().Text += u'\n' + line;
    }
    QStringList out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.Pid != pid || e.Level != QLatin1String("LOG"))
            continue;
        if (e.Text.startsWith(QLatin1String("statement: "))) {
            out << e.Text.mid(11);
        } else if (e.Text.startsWith(QLatin1String("execute "))) {
            QString sql = e.Text.mid(e.Text.indexOf(QLatin1String(": ")) + 2);
            if (i + 1 < entries.size() && entries[i + 1].Pid == pid && entries[i + 1].Level == QLatin1String("DETAIL"))
                sql = WithParameters(sql, entries[i + 1].Text);
            out << sql;
        }
    }
    return out;
}

} // namespace qvbench
