/*
 * Turns a connection name into a registered record that holds its database type, password and
 * driver object. The description comes from the application list on disk, or from conXML when the
 * session has set it; FillRecord copies its child elements into a new record, which AddConnection
 * or RemoteConnect appends to Connections. That list owns the records, while Connection and the
 * pointers handed out merely refer to them and end when a record leaves the list. QvpLocalDB,
 * dbtimeout and the two callbacks must be set before a name is first added, because a registered
 * record is not filled again.
 */
#include "uConnect.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDbDrivers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>

// Both are defined here because the header only forward-declares the driver classes, and a
// unique_ptr needs the complete type to delete its object.
TConnection::TConnection() = default;
TConnection::~TConnection() = default;

QString ReadAppListText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    return DecodeText(f.readAll(), TTextEncoding::Detect);
}

IXMLDocument LoadAppListFile(const QString& path)
{
    const QString text = ReadAppListText(path);
    try {
        return LoadXMLData(text);
    } catch (const EQvError& e) {
        throw EQvError(QStringLiteral("The application list file ") + path + QStringLiteral(" is damaged: ")
                       + e.Message());
    }
}

void AskApplicationToEnd()
{
    // The quit is queued because a direct call does nothing while the event loop is not yet
    // running, and the registry may be built before that.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

TPConnect::TPConnect()
{
    const QString path = AppListPath();
    if (QFile::exists(path)) {
        try {
            xml = LoadAppListFile(path);
        } catch (const EQvError& e) {
            // The constructor still finishes, with xml null, so the object exists until the queued
            // quit takes effect. The damaged file is not overwritten with an empty list.
            xml.reset();
            ShowMessage(e.Message());
            AskApplicationToEnd();
        }
        return;
    }
    const QByteArray empty("<connections></connections>");
    QFile f(path);
    // Comparing the count with the 27 bytes of the empty list catches a short write as well as a
    // failed one (-1).
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(empty) != empty.size())
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    f.close();
    xml = LoadXMLData(QString::fromLatin1(empty));
}

TPConnect::~TPConnect() = default;

QString TPConnect::AppListPath() const
{
    return QDir::current().filePath(QVAPPS);
}

TXMLNode TPConnect::DescriptionNode(const QString& ConnectionName)
{
    // A handed-over document describes one connection: its root is the description, and the name
    // is not looked up. Otherwise the file is parsed again on each call, so an edit counts from
    // the next connect.
    if (conXML) {
        xml = conXML;
        return xml->DocumentElement();
    }
    xml = LoadAppListFile(AppListPath());
    const TXMLNode root = xml->DocumentElement();
    if (root.IsNull())
        return TXMLNode();
    // A name the file does not hold reads as an element without children.
    return root.ChildNodes().FindNode(ConnectionName);
}

namespace {

QString ChildValue(const TXMLNode& node, const char* name)
{
    if (node.IsNull())
        return QString();
    const TXMLNode child = node.ChildNodes().FindNode(QLatin1String(name));
    if (child.IsNull() || child.NodeType() != ntElement)
        return QString();
    return child.Text();
}

} // namespace

void TPConnect::FillRecord(TConnection& c, const TXMLNode& node, const QString& ConnectionName, bool remote)
{
    c.ConnectionName = ConnectionName;
    c.ProjectName = ChildValue(node, "dbuser");
    c.DbType = LowerCase(ChildValue(node, "db"));
    if (!remote && c.DbType == QLatin1String("postgresql"))
        c.DbType = DbKindKey(TDbKind::Postgre);
    // Copied after the alias is replaced, so a local "postgresql" is kept as the key of
    // TDbKind::Postgre here too.
    c.DescribedDbType = c.DbType;
    c.MsDBverno = Trim(ChildValue(node, "version"));
    c.DbName = LowerCase(ChildValue(node, "dbcon"));
    const QString driver = LowerCase(ChildValue(node, "driver"));
    c.Driver = QvpLocalDB ? QString() : driver;
    c.DBDriver = driver;
    c.PWord = ChildValue(node, "pwd");
    c.ConnectNo = -1;
    if (remote)
        c.URL = ChildValue(node, "remoteurl");
}

void TPConnect::AddConnection(const QString& ConnectionName)
{
    // Read before the registry is touched: a damaged file raises here and leaves the records and
    // Connection as they were.
    const TXMLNode node = DescriptionNode(ConnectionName);
    int index = -1;
    Connection = GetConnectionRecord(ConnectionName, index);
    if (Connection) {
        // A registered name is never re-read except for its password.
        Connection->PWord = ChildValue(node, "pwd");
        return;
    }
    auto rec = std::make_unique<TConnection>();
    FillRecord(*rec, node, ConnectionName, false);
    rec->ServerDateTime = ServerDateTime;
    rec->ReConnectToDatabase = ReConnectToDatabase;
    if (rec->Driver == QLatin1String("dbx")) {
        rec->dbx = std::make_unique<TDbxConnection>();
    } else if (rec->Driver == QLatin1String("ado")) {
        rec->ado = std::make_unique<TAdoConnection>();
        if (dbtimeout != 0) {
            rec->ado->ConnectionTimeout = dbtimeout;
            rec->ado->CommandTimeout = dbtimeout;
            rec->dbtimeout = dbtimeout;
        } else {
            rec->dbtimeout = 0;
        }
    } else {
        ErrorStr = QStringLiteral("Improper Driver");
    }
    // The raw pointer is taken before the move empties rec. It stays valid when the vector grows,
    // since only the unique_ptr objects move, not the records.
    Connection = rec.get();
    Connections.push_back(std::move(rec));
}

void TPConnect::RemoteConnect(const QString& ConnectionName)
{
    const TXMLNode node = DescriptionNode(ConnectionName);
    int index = -1;
    Connection = GetConnectionRecord(ConnectionName, index);
    // Unlike AddConnection, a known name keeps its old password too.
    if (Connection)
        return;
    auto rec = std::make_unique<TConnection>();
    FillRecord(*rec, node, ConnectionName, true);
    Connection = rec.get();
    Connections.push_back(std::move(rec));
}

pConnection TPConnect::GetConnectionRecord(const QString& ConnectionName, int& Index)
{
    // Only the argument is trimmed: " sales " finds a record stored as "sales", but none stored
    // with outer blanks. Case matters.
    const QString name = Trim(ConnectionName);
    for (size_t i = 0; i < Connections.size(); ++i)
        if (Connections[i]->ConnectionName == name) {
            Index = int(i);
            return Connections[i].get();
        }
    Index = -1;
    return nullptr;
}

pConnection TPConnect::GetConnectionRecord(const QString& ConnectionName)
{
    int index = -1;
    return GetConnectionRecord(ConnectionName, index);
}

void TPConnect::RemoveConnection(const QString& ConnectionName)
{
    int index = -1;
    if (GetConnectionRecord(ConnectionName, index))
        Connections.erase(Connections.begin() + index);
    Connection = nullptr;
}
