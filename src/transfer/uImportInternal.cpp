#include "uImportInternal.h"

#include "Errors.h"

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

QString DdlDialect(const QString& dbtype) { return dbtype == "mariadb" ? QStringLiteral("mysql") : dbtype; }

QString ChildText(const TXMLNode& node, const QString& name) {
    const TXMLNode c = node ? node.ChildNodes().FindNode(name) : TXMLNode();
    return c ? c.Text() : QString();
}

} // namespace ImportInternal
