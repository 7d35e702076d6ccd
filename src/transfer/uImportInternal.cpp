#include "uImportInternal.h"

#include "Errors.h"
#include "uQvProvider.h"

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace ImportInternal {

IXMLDocument LoadUtf8Doc(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw EQvError("Cannot open file " + path);
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromUtf8(f.readAll());
    return doc;
}

QString FindCaseless(const QString& folder, const QString& name) {
    const QString plain = folder + "/" + name;
    if (QFileInfo::exists(plain)) return plain;
    for (const QString& e : QDir(folder).entryList(QDir::Files))
        if (e.compare(name, Qt::CaseInsensitive) == 0) return folder + "/" + e;
    return plain;
}

QString ChildText(const TXMLNode& node, const QString& name) {
    const TXMLNode c = node ? node.ChildNodes().FindNode(name) : TXMLNode();
    return c ? c.Text() : QString();
}

std::optional<std::pair<QString, QString>> CopiedTables(const QString& stmt) {
    static const QRegularExpression createAs(
        QStringLiteral(R"(^\s*create\s+table\s+(\S+)\s+as\s+select\s+\*\s+from\s+(\S+)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selectInto(
        QStringLiteral(R"(^\s*select\s+\*\s+into\s+(\S+)\s+from\s+(\S+)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression* re : {&createAs, &selectInto}) {
        const QRegularExpressionMatch m = re->match(stmt);
        if (m.hasMatch()) return std::make_pair(m.captured(1), m.captured(2));
    }
    return std::nullopt;
}

namespace {
// The row count of a table, asked through the provider so that a remote session counts too.
QString RowCount(TQvProvider& p, const QString& table) {
    const IXMLDocument doc = p.ExecSQL("select count(*) as qvrows from " + table, QString(), QString(), true);
    const TXMLNode data = doc->DocumentElement().ChildNodes().FindNode(QStringLiteral("data"));
    const TXMLNode row = data ? data.ChildNodes().FindNode(QStringLiteral("row")) : TXMLNode();
    return ChildText(row, QStringLiteral("qvrows")).trimmed();
}
} // namespace

QString CopyTable(TQvProvider& p, const QString& stmt, const QString& target, const QString& source) {
    try {
        p.ExecSQL(stmt, QString(), QString(), false);
        const QString copied = RowCount(p, target);
        const QString held = RowCount(p, source);
        if (copied.isEmpty() || copied != held)
            return target + " holds " + (copied.isEmpty() ? QStringLiteral("no count") : copied) + " rows, " +
                   source + " holds " + held;
        return QString();
    } catch (const std::exception& e) {
        const QString msg = ::ErrorMessage(e);
        return msg.isEmpty() ? QStringLiteral("the copy failed") : msg;
    }
}

} // namespace ImportInternal
