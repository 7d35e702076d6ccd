// TAppTables: the application list, the password file, database users and schemas per database
// type, and the runner of the statement list. The lists themselves are built in
// uAppTables_Lists.cpp, uAppTables_Groups.cpp and uAppTables_Postgre.cpp.

#include "uAppTables.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "MessageDigest_5.h"
#include "PrivateFile.h"
#include "ProgramFolder.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uServerRoutines.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uPgNative.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace {

const QString kDefaultPgDatabase = QStringLiteral("vazedida");

// How often a shared grant is tried, and the pause before a next try: a random share of a span
// that grows with each try, so sessions that collided once spread out instead of meeting again.
constexpr int kSharedGrantTries = 8;
constexpr int kSharedGrantPauseMs = 40;

// The server's refusal to change a catalogue row that another session changed meanwhile (an
// internal error by its code, told apart by its text).
bool ConcurrentCatalogueUpdate(const EQvError& e)
{
    const auto* sql = dynamic_cast<const ESqlError*>(&e);
    return sql && sql->NativeCode() == QLatin1String("XX000")
           && sql->Message().contains(QLatin1String("tuple concurrently updated"));
}

// The user part and the database part of a combined name user\database; without a backslash
// the database is defaultDb (the whole name when defaultDb is empty).
void SplitCombined(const QString& name, const QString& defaultDb, QString& user, QString& database)
{
    const qsizetype p = name.indexOf(u'\\');
    if (p < 0) {
        user = name;
        database = defaultDb.isEmpty() ? name : defaultDb;
        return;
    }
    user = name.left(p);
    database = name.mid(p + 1);
}

QString Dq(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

QString Bq(const QString& name)
{
    return u'`' + QString(name).replace(u'`', QLatin1String("``")) + u'`';
}

QString Br(const QString& name)
{
    return u'[' + QString(name).replace(u']', QLatin1String("]]")) + u']';
}

// While it lives, trace lines pass with every secret replaced by asterisks.
class TTraceRedaction {
public:
    TTraceRedaction(TGeneralFunctions* gf, const QStringList& secrets)
    {
        if (!gf || !gf->DoDebug)
            return;
        FDebug = gf->DoDebug.get();
        FSaved = FDebug->Msg;
        TOnDebug saved = FSaved;
        QStringList list;
        for (const QString& s : secrets)
            if (!s.isEmpty())
                list << s;
        // The longest first, so a literal is replaced before the bare password inside it.
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        FDebug->Msg = [saved, list](const QString& line) {
            if (!saved)
                return;
            QString t = line;
            for (const QString& s : list)
                t.replace(s, QStringLiteral("********"));
            saved(t);
        };
    }
    ~TTraceRedaction()
    {
        if (FDebug)
            FDebug->Msg = FSaved;
    }
    TTraceRedaction(const TTraceRedaction&) = delete;
    TTraceRedaction& operator=(const TTraceRedaction&) = delete;

private:
    TDoDebug* FDebug = nullptr;
    TOnDebug FSaved;
};

void SetChildText(const TXMLNode& root, const char* name, const QString& value)
{
    TXMLNode n = root.ChildNodes().FindNode(QLatin1String(name));
    if (n.IsNull())
        n = root.AddChild(QLatin1String(name));
    n.SetText(value);
}

QString XmlEscaped(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&':
            r += QLatin1String("&amp;");
            break;
        case '<':
            r += QLatin1String("&lt;");
            break;
        case '>':
            r += QLatin1String("&gt;");
            break;
        case '"':
            r += QLatin1String("&quot;");
            break;
        case '\'':
            r += QLatin1String("&apos;");
            break;
        default:
            r += c;
        }
    }
    return r;
}

} // namespace

QString UserPart(const QString& name)
{
    const qsizetype p = name.indexOf(u'\\');
    return p < 0 ? name : name.left(p);
}

// ---------------------------------------------------------------------------------------------
// Creation and the small helpers

TAppTables::TAppTables()
    : TableList(std::make_unique<TStringList>()),
      MsSQLUnicodeSupport(QStringLiteral("no")),
      tl(std::make_unique<TStringList>())
{
}

TAppTables::~TAppTables() = default;

QString TAppTables::DefaultAdminPassword()
{
    return GetInstallSetting(QStringLiteral("DefaultAdminPassword"));
}

QString TAppTables::PasswordDigest(const QString& password)
{
    std::shared_ptr<IMD5> d = NewMD5();
    d->Update(password);
    return LowerCase(d->AsString());
}

bool TAppTables::IsValidDbName(const QString& name)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,62}")));
    return pattern.match(name).hasMatch();
}

void TAppTables::CheckDbName(const QString& name, const QString& kind)
{
    if (IsValidDbName(name))
        return;
    throw EQvError(QStringLiteral("Invalid %1 name \"%2\": a name begins with a letter or _ and holds only "
                                  "letters, digits and _ (at most 63 characters)")
                       .arg(kind, name));
}

void TAppTables::CheckPassword(const QString& password, TDialect dialect)
{
    // A longer one would overflow the length field of the password file: nobody could sign in
    // with what it holds, nor remove the application.
    if (password.size() > kMaxPasswordLength)
        throw EQvError(QStringLiteral("The password is longer than the password file can store (at most %1 "
                                      "characters)")
                           .arg(kMaxPasswordLength));
    for (const QChar c : password) {
        if (c.unicode() < 32 || c.unicode() == 127)
            throw EQvError(QStringLiteral("The password holds a control character, which cannot be used"));
        // The password file keeps code + key digit (at most '9') in four decimal digits.
        if (c.unicode() + '9' > 9999)
            throw EQvError(QStringLiteral("The password holds a character that the password file cannot store"));
        if (dialect == TDialect::Oracle && c == u'"')
            throw EQvError(QStringLiteral("An Oracle password cannot hold a double quotation mark"));
    }
}

QString TAppTables::MySqlNativeHash(const QString& password)
{
    const QByteArray once = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1);
    return u'*' + QString::fromLatin1(QCryptographicHash::hash(once, QCryptographicHash::Sha1).toHex().toUpper());
}

TAppTables::TDialect TAppTables::DialectOf(const QString& dbTypeKey)
{
    switch (DbKindOf(dbTypeKey)) {
    case TDbKind::MsSql:
        return TDialect::MsSql;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return TDialect::MySql;
    case TDbKind::Postgre:
        return TDialect::Postgre;
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return TDialect::Oracle;
}

QString TAppTables::AppSettingsXml(const QString& appverno, const QString& caption, const QString& image,
                                   const QString& unicode)
{
    QString s = QStringLiteral("<root updatedon=\"\" name=\"\" caption=\"\" appverno=\"") + XmlEscaped(appverno)
                + u'"';
    if (!unicode.isNull())
        s += QStringLiteral(" unicode=\"") + XmlEscaped(unicode) + u'"';
    s += QStringLiteral("><props LocalNum=\"1\">"
                        "<app color=\"$00EBF5F4\" font=\"Tahoma,8\"/>"
                        "<head font=\"Tahoma,12,tfff\" color=\"$00DDE8E7\"/>"
                        "<gridhead color=\"$00FFE8E8\" font=\"\"/>"
                        "<gridrow oddrowcolor=\"$00FEFCFA\" evenrowcolor=\"$00FEF3ED\"></gridrow>"
                        "<imgsfolder>images\\</imgsfolder>"
                        "<container color=\"$00E8F1F0\"/>"
                        "<name>")
         + XmlEscaped(caption) + QStringLiteral("</name><img>") + XmlEscaped(image)
         + QStringLiteral("</img>"
                          "<envvar><currency>INR</currency></envvar>"
                          "<currencies><INR></INR></currencies>"
                          "</props></root>");
    return s;
}

TDBManager* TAppTables::Db() const
{
    return qvpro ? qvpro->dbm : dbm;
}

TDBManager& TAppTables::Session() const
{
    if (!Db())
        throw EQvError(QStringLiteral("No database session is set for the application tables"));
    return *Db();
}

std::unique_ptr<TXDS> TAppTables::BufferedXDS() const
{
    if (StatementSink)
        return nullptr;
    std::unique_ptr<TXDS> x(Session().GetXDS(nullptr));
    x->SetBuffered(true);
    return x;
}

void TAppTables::RunDirect(std::unique_ptr<TXDS>& x, const QString& sql) const
{
    if (StatementSink) {
        StatementSink(sql);
        return;
    }
    x->CDS->SetCommandText(sql);
    x->execsql();
}

void TAppTables::RunSecret(std::unique_ptr<TXDS>& x, const QString& sql, const QStringList& secrets) const
{
    TTraceRedaction redaction(Db() ? Db()->gf : nullptr, secrets);
    RunDirect(x, sql);
    // The client dataset keeps its command text: clear it so no later trace shows it.
    if (x)
        x->CDS->SetCommandText(QString());
}

void TAppTables::CloseXDS(std::unique_ptr<TXDS>& x) const
{
    if (x)
        x->close();
}

void TAppTables::RunSharedGrant(std::unique_ptr<TXDS>& x, const QString& sql) const
{
    if (!x) {
        RunDirect(x, sql);
        return;
    }
    for (int attempt = 1;; ++attempt) {
        // Outside a transaction the refused statement was all that ran; inside one it can run
        // again only when it ran under its own savepoint, which the failure rolled back.
        const bool canRepeat = attempt < kSharedGrantTries
                               && (!Session().InTransaction() || (x->Connection && x->Connection->StatementSavepointsHeld == 0));
        // A refusal that is tried again is no failure of the run and goes to no log.
        x->FailureExpected = [canRepeat](const EQvError& e) { return canRepeat && ConcurrentCatalogueUpdate(e); };
        try {
            RunDirect(x, sql);
            x->FailureExpected = nullptr;
            return;
        } catch (const EQvError& e) {
            x->FailureExpected = nullptr;
            if (!canRepeat || !ConcurrentCatalogueUpdate(e))
                throw;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(1 + QRandomGenerator::global()->bounded(kSharedGrantPauseMs * attempt)));
    }
}

bool TAppTables::QueryHasRows(const QString& sql) const
{
    if (StatementSink) {
        StatementSink(sql);
        return SinkRows ? SinkRows(sql) : false;
    }
    std::unique_ptr<TXDS> x = BufferedXDS();
    x->CDS->SetCommandText(sql);
    x->open();
    const bool found = !x->CDS->IsEmpty();
    x->close();
    return found;
}

void TAppTables::LogFailure(const QString& routine, const QString& message) const
{
    if (Db() && Db()->gf && Db()->gf->DoDebug)
        Db()->gf->DoDebug->Log(Db()->gf->Qvp_logstr + QStringLiteral("\\uAppTables\\") + routine
                              + QStringLiteral(" - ") + message);
}

QString TAppTables::ProgramPath() const
{
    QString folder;
    if (Db() && Db()->gf) {
        folder = Db()->gf->StartPath;
        if (folder.isEmpty())
            folder = Db()->gf->exepath;
    }
    if (folder.isEmpty())
        folder = ProgramFolder();
    return IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(folder));
}

QString TAppTables::SessionDbType() const
{
    if (Db() && Db()->Connection)
        return Db()->Connection->DbType;
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The application list

TXMLNode TAppTables::LoadAppXML()
{
    const QString path = ProgramPath() + QStringLiteral("qvapps.xml");
    if (Db() && Db()->gf && Db()->gf->DoDebug && Db()->gf->DoDebug->Msg)
        Db()->gf->DoDebug->Msg(QStringLiteral("qvapps.xml location: ") + path);
    xml = LoadAppListFile(path);
    enode = xml->DocumentElement();
    return enode;
}

bool TAppTables::ValidateCreateAppEntry()
{
    if (enode.IsNull())
        LoadAppXML();
    const QString name = LowerCase(appName);
    for (const TXMLNode& child : enode.ChildNodes())
        if (child.NodeType() == ntElement && LowerCase(child.NodeName()) == name)
            throw EQvError(QStringLiteral("Application Name already exists"));
    return true;
}

void TAppTables::SaveAppList() const
{
    // With a byte order mark, so the connection registry reads the names as UTF-8.
    WritePrivateFile(ProgramPath() + QStringLiteral("qvapps.xml"), QByteArray("\xEF\xBB\xBF") + xml->SaveToBytes());
}

void TAppTables::AddAppNode()
{
    AddAppElement(false);
}

void TAppTables::AddUnfinishedAppNode()
{
    AddAppElement(true);
}

bool TAppTables::IsUnfinished(const TXMLNode& app)
{
    return !app.IsNull() && app.Attributes(QStringLiteral("unfinished")) == QLatin1String("yes");
}

void TAppTables::AddAppElement(bool unfinished)
{
    const qsizetype p = appName.indexOf(u'\\');
    if (p >= 0)
        appName = appName.left(p);
    if (!IsValidXMLName(appName))
        throw EQvError(QStringLiteral("Invalid application name \"%1\"").arg(appName));
    const QString gfStruct = Db() && Db()->gf ? Db()->gf->structURL : QString();
    const QString gfData = Db() && Db()->gf ? Db()->gf->dataURL : QString();
    if (enode.IsNull())
        LoadAppXML();
    const TXMLNode app = enode.AddChild(appName);
    if (unfinished)
        app.SetAttributes(QStringLiteral("unfinished"), QStringLiteral("yes"));
    app.AddChild(QStringLiteral("type")).SetText(QStringLiteral("db"));
    app.AddChild(QStringLiteral("db")).SetText(dbName);
    app.AddChild(QStringLiteral("version")).SetText(MsDbverno);
    app.AddChild(QStringLiteral("driver")).SetText(dbDriver);
    app.AddChild(QStringLiteral("dbcon")).SetText(dbService);
    app.AddChild(QStringLiteral("dbuser")).SetText(dbUserName);
    app.AddChild(QStringLiteral("structurl")).SetText(gfStruct);
    app.AddChild(QStringLiteral("dataurl")).SetText(gfData);
    app.AddChild(QStringLiteral("pwd"));
    SaveAppList();
}

// ---------------------------------------------------------------------------------------------
// The password file

void TAppTables::SavePasswordFile(const QString& password)
{
    const QString line = Session().gf->EncryptPwd(password);
    QString user, database;
    SplitCombined(dbUserName, QString(), user, database);
    // The name becomes a file name beside the program.
    CheckDbName(user, QStringLiteral("database user"));
    if (dbUserName.contains(u'\\'))
        DBUser = user;
    WritePrivateFile(PasswordFilePath(ProgramPath(), user), (line + QStringLiteral("\r\n")).toLatin1());
}

// ---------------------------------------------------------------------------------------------
// Database users

bool TAppTables::ValidateUser(const QString& Uname, const QString& DispStr)
{
    // Every query that finds the name taken; the first that returns a row refuses it. Names the
    // server reserves are refused first: the platform writes them unquoted in places, where the
    // server would refuse them after the application was half made.
    QStringList queries;
    if (dbDriver == QLatin1String("ado")) {
        CheckDbName(Uname, QStringLiteral("database user"));
        CheckNotReserved(Uname, TDialect::MsSql, DispStr);
        queries << QStringLiteral("select * from sys.databases where name =") + QuotedStr(UpperCase(Uname));
        // The login of the same name: one that exists belongs to someone else.
        queries << QStringLiteral("select name from sys.server_principals where name = ") + QuotedStr(Uname);
    } else if (dbDriver == QLatin1String("dbx")) {
        const TDbKind kind = DbKindOf(dbName);
        if (kind == TDbKind::Oracle) {
            CheckDbName(Uname, QStringLiteral("database user"));
            CheckNotReserved(Uname, TDialect::Oracle, DispStr);
            // ALL_USERS, not USER_USERS: the latter only ever holds the signed-in user itself.
            queries << QStringLiteral("select username from ALL_USERS where username = ") + QuotedStr(UpperCase(Uname));
        } else if (kind == TDbKind::MySql || kind == TDbKind::MariaDb) {
            QString user, database;
            SplitCombined(Uname, QString(), user, database);
            CheckDbName(user, QStringLiteral("database user"));
            CheckDbName(database, QStringLiteral("database"));
            CheckNotReserved(user, TDialect::MySql, DispStr);
            if (database != user)
                CheckNotReserved(database, TDialect::MySql, DispStr);
            // The database of a combined name is the one that must be free, and so is the user:
            // an account of that name (root, or any other, on any host) belongs to someone else.
            queries << QStringLiteral("SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA where upper(SCHEMA_NAME) = ")
                           + QuotedStr(UpperCase(database));
            queries << QStringLiteral("select user from mysql.user where user = ") + QuotedStr(user);
        } else if (kind == TDbKind::Postgre) {
            QString role, database;
            SplitCombined(Uname, kDefaultPgDatabase, role, database);
            CheckDbName(role, QStringLiteral("database user"));
            CheckDbName(database, QStringLiteral("database"));
            CheckNotReserved(role, TDialect::Postgre, DispStr);
            CheckNotReserved(database, TDialect::Postgre, DispStr);
            DBFound = QueryHasRows(QStringLiteral("SELECT  datname FROM pg_database where lower(datname)=")
                                   + QuotedStr(LowerCase(database)));
            // pg_roles, not pg_user: a role without LOGIN (a group) is not in pg_user, and the
            // clean-up of a creation that met it would drop a role that was there before.
            queries << QStringLiteral("SELECT rolname FROM pg_roles where lower(rolname) = ") + QuotedStr(LowerCase(role));
        }
    } else {
        return false;
    }
    for (const QString& query : queries)
        if (QueryHasRows(query))
            throw EQvError(DispStr + QStringLiteral(" name ") + Uname + QStringLiteral(" already exists"));
    return true;
}

void TAppTables::CheckNotReserved(const QString& name, TDialect d, const QString& DispStr) const
{
    bool reserved = false;
    if (d == TDialect::Postgre) {
        // R: reserved; T: reserved, can be a function or type name. Neither stands unquoted
        // where a name is expected (a search path, a role).
        reserved = QueryHasRows(QStringLiteral("select word from pg_get_keywords() where word = ")
                                + QuotedStr(LowerCase(name)) + QStringLiteral(" and catcode in ('R', 'T')"));
    } else if (d == TDialect::Oracle) {
        reserved = QueryHasRows(QStringLiteral("select keyword from V$RESERVED_WORDS where keyword = ")
                                + QuotedStr(UpperCase(name)) + QStringLiteral(" and reserved = 'Y'"));
    } else {
        // No keyword catalogue that tells reserved words apart: the server parses the name
        // unquoted as a table alias (the name follows the strict pattern, so only a reserved word
        // makes this statement fail).
        try {
            QueryHasRows(QStringLiteral("select 1 as c from (select 1 as c) as ") + name);
        } catch (const EQvError&) {
            reserved = true;
        }
    }
    if (reserved)
        throw EQvError(DispStr + QStringLiteral(" name ") + name
                       + QStringLiteral(" is a reserved word of the database server"));
}

bool TAppTables::CreateDBUser(const QString& uname, const QString& pwd)
{
    const bool ado = dbDriver == QLatin1String("ado");
    const TDbKind kind = DbKindOf(dbName);
    const bool mysql = !ado && (kind == TDbKind::MySql || kind == TDbKind::MariaDb);
    const bool postgre = !ado && kind == TDbKind::Postgre;
    const TDialect dialect = ado ? TDialect::MsSql : mysql ? TDialect::MySql : postgre ? TDialect::Postgre : TDialect::Oracle;
    std::unique_ptr<TXDS> x;
    QString mysqlDatabase;
    try {
        // The password file is named after dbUserName: a name that cannot be a file name is
        // refused before anything is created.
        CheckDbName(UserPart(dbUserName), QStringLiteral("database user"));
        if (dialect == TDialect::MySql) {
            QString user, database;
            SplitCombined(uname, QString(), user, database);
            CheckDbName(user, QStringLiteral("database user"));
            CheckDbName(database, QStringLiteral("database"));
            CheckPassword(pwd, dialect);
            const auto [statement, secret] = MySqlPasswordStatement(user, pwd, true);
            x = BufferedXDS();
            RunSecret(x, statement, {secret, pwd});
            // Every right on its own database, none on the server's others and no right to grant:
            // the application owns its database and nothing beside it.
            RunDirect(x, QStringLiteral("grant all on ") + Bq(database) + QStringLiteral(".* to ") + Bq(user));
            // Three bytes a character: with the four of utf8mb4 the widest platform tables
            // (qvpflds, qvapijobdetails) pass the server's 65535-byte row limit and are refused.
            RunDirect(x, QStringLiteral("create database ") + Bq(database) + QStringLiteral(" CHARACTER SET utf8mb3"));
            // This session only: the server's settings are not the application's to change. The
            // stored function that needs log_bin_trust_function_creators asks for it itself.
            RunDirect(x, QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
            mysqlDatabase = database;
        } else if (dialect == TDialect::Postgre) {
            QString role, database;
            SplitCombined(uname, kDefaultPgDatabase, role, database);
            CheckDbName(role, QStringLiteral("database user"));
            CheckDbName(database, QStringLiteral("database"));
            CheckPassword(pwd, dialect);
            // The verifier, not the password: a failing statement is written to the server's log
            // with its text.
            const QString secret = QuotedStr(PgPasswordVerifier(role, pwd));
            x = BufferedXDS();
            RunSecret(x, QStringLiteral("create user ") + Dq(role) + QStringLiteral(" with password ") + secret,
                      {secret, pwd});
            // Written at once: should a later step fail, the removal signs in as the role with it
            // to drop what the role made.
            SavePasswordFile(pwd);
            // Signing in is all the role needs beyond owning its schema: with CREATEROLE it could
            // grant itself the server's predefined roles (running programs on the server among
            // them), and nothing of the platform creates databases.
            RunDirect(x, QStringLiteral("alter user ") + Dq(role)
                              + QStringLiteral(" with \tLOGIN INHERIT NOREPLICATION CONNECTION LIMIT -1"));
            if (!DBFound)
                RunDirect(x, QStringLiteral("create database ") + Dq(database)
                                  + QStringLiteral(" encoding='UTF8' connection limit=-1"));
            // The search path names the role quoted, as it was created: a role with capitals keeps
            // its schema.
            RunDirect(x, QStringLiteral("ALTER ROLE ") + Dq(role) + QStringLiteral(" IN DATABASE ") + Dq(database)
                              + QStringLiteral(" SET search_path TO ") + Dq(role));
            RunSharedGrant(x, QStringLiteral("GRANT ALL ON DATABASE ") + Dq(database) + QStringLiteral(" TO ") + Dq(role));
            RunDirect(x, QStringLiteral("SET SEARCH_PATH TO ") + Dq(role));
            CloseXDS(x);
            x.reset();

            // Reconnect the session as the new role in its database. The role's description is a
            // copy: the administrator's stays as it was, for a later removal that must sign in as
            // the administrator again.
            TDBManager& db = Session();
            db.Disconnect(logusrname);
            const IXMLDocument adminXml = db.conXML;
            IXMLDocument roleXml = NewXMLDocument();
            if (adminXml && adminXml->DocumentElement()) {
                roleXml->SetDocumentElement(adminXml->DocumentElement().CloneNode(true));
            } else {
                const TXMLNode root = roleXml->CreateDocumentElement(QStringLiteral("connection"));
                SetChildText(root, "type", QStringLiteral("db"));
                SetChildText(root, "db", db.Connection ? db.Connection->DbType : dbName);
                SetChildText(root, "version", QString());
                SetChildText(root, "driver", db.Connection ? db.Connection->Driver : dbDriver);
                SetChildText(root, "dbcon", db.Connection ? db.Connection->DbName : dbService);
            }
            const TXMLNode root = roleXml->DocumentElement();
            SetChildText(root, "dbuser", uname);
            SetChildText(root, "pwd", pwd);
            db.conXML = roleXml;
            try {
                TTraceRedaction redaction(db.gf, {pwd});
                db.ConnectToDatabase(role);
            } catch (...) {
                db.conXML = adminXml;
                db.Connect->conXML = adminXml;
                throw;
            }
            db.conXML = adminXml;
            db.Connect->conXML = adminXml;
            x = BufferedXDS();
            RunDirect(x, QStringLiteral("create schema ") + Dq(role) + QStringLiteral(" AUTHORIZATION ") + Dq(role));
            RunDirect(x, QStringLiteral("grant all privileges on schema ") + Dq(role) + QStringLiteral(" to ") + Dq(role));
            RunDirect(x, QStringLiteral("grant all privileges on all tables in schema ") + Dq(role)
                              + QStringLiteral(" to ") + Dq(role));
            pusername = database;
        } else if (dialect == TDialect::MsSql) {
            CheckDbName(uname, QStringLiteral("database user"));
            CheckPassword(pwd, dialect);
            CreateMsSqlDatabase(uname);
            const QString n = Br(uname);
            x = BufferedXDS();
            CreateMsSqlLogin(x, uname, pwd);
            RunDirect(x, QStringLiteral("use ") + n);
            RunDirect(x, QStringLiteral("CREATE USER ") + n + QStringLiteral(" FOR LOGIN ") + n
                              + QStringLiteral(" WITH DEFAULT_SCHEMA=") + n);
            RunDirect(x, QStringLiteral("CREATE SCHEMA ") + n + QStringLiteral(" AUTHORIZATION ") + n);
            AddMsSqlDatabaseRoles(x, uname);
        } else {
            CheckDbName(uname, QStringLiteral("database user"));
            CheckPassword(pwd, dialect);
            const QString secret = Dq(pwd);
            x = BufferedXDS();
            if (OraVerNo > 11)
                RunDirect(x, QStringLiteral("alter session set \"_ORACLE_SCRIPT\"=true"));
            RunSecret(x, QStringLiteral("create user ") + uname + QStringLiteral(" identified by ") + secret,
                      {secret, pwd});
            // What owning and changing its own schema takes, in place of the administrator's role.
            RunDirect(x, QStringLiteral("grant create session, create table, create view, create sequence, "
                                        "create procedure, create trigger, create type, create synonym to ")
                             + uname);
            // Room for its rows in its default tablespace (the tables are made by the session of
            // the administrator, but their rows count against the owner).
            const QString tablespace =
                Trim(QueryValue(QStringLiteral("select default_tablespace from dba_users where username = ")
                                + QuotedStr(UpperCase(uname))));
            if (tablespace.isEmpty())
                throw EQvError(QStringLiteral("The default tablespace of the user ") + uname
                               + QStringLiteral(" was not found"));
            CheckDbName(tablespace, QStringLiteral("tablespace"));
            RunDirect(x, QStringLiteral("alter user ") + uname + QStringLiteral(" quota unlimited on ") + tablespace);
        }
        if (x) {
            CloseXDS(x);
            x.reset();
        }
        SavePasswordFile(pwd);
        // The tables of a MySQL/MariaDB application live in its database: with a combined name
        // user\database that is the database part, not the user part SavePasswordFile left.
        if (dialect == TDialect::MySql)
            DBUser = mysqlDatabase;
    } catch (const std::exception& e) {
        QString message = ErrorMessage(e);
        LogFailure(QStringLiteral("CreateDBUser"), message);
        x.reset();
        if (MswinAuth && LowerCase(Copy(Trim(message), 1, 33)) == QLatin1String("create database permission denied"))
            message = QStringLiteral("Current windows user does not have admin privilege. Alternately you may try "
                                     "with DB login credentials, if you have. Otherwise please contact your "
                                     "administrator.");
        throw EQvError(message);
    }
    return true;
}

bool TAppTables::ChangeDBUserassword(const QString& uname, const QString& pwd)
{
    std::unique_ptr<TXDS> x;
    try {
        CheckDbName(UserPart(dbUserName), QStringLiteral("database user"));
        if (dbDriver == QLatin1String("ado")) {
            CheckDbName(uname, QStringLiteral("database user"));
            CheckPassword(pwd, TDialect::MsSql);
            const QString secret = QuotedStr(pwd);
            x = BufferedXDS();
            RunSecret(x, QStringLiteral("ALTER LOGIN ") + Br(uname) + QStringLiteral(" WITH PASSWORD=N") + secret,
                      {secret, pwd});
        } else if (DbKindOf(dbName) == TDbKind::MySql || DbKindOf(dbName) == TDbKind::MariaDb) {
            QString user, database;
            SplitCombined(uname, QString(), user, database);
            CheckDbName(user, QStringLiteral("database user"));
            CheckPassword(pwd, TDialect::MySql);
            const auto [statement, secret] = MySqlPasswordStatement(user, pwd, false);
            x = BufferedXDS();
            RunSecret(x, statement, {secret, pwd});
        } else if (DbKindOf(dbName) == TDbKind::Postgre) {
            QString role, database;
            SplitCombined(uname, kDefaultPgDatabase, role, database);
            CheckDbName(role, QStringLiteral("database user"));
            CheckPassword(pwd, TDialect::Postgre);
            const QString secret = QuotedStr(PgPasswordVerifier(role, pwd));
            x = BufferedXDS();
            RunSecret(x, QStringLiteral("alter role ") + Dq(role) + QStringLiteral(" with password ") + secret,
                      {secret, pwd});
        } else {
            CheckDbName(uname, QStringLiteral("database user"));
            CheckPassword(pwd, TDialect::Oracle);
            const QString secret = Dq(pwd);
            x = BufferedXDS();
            if (OraVerNo > 11)
                RunDirect(x, QStringLiteral("alter session set \"_ORACLE_SCRIPT\"=true"));
            RunSecret(x, QStringLiteral("alter user ") + uname + QStringLiteral(" identified by ") + secret,
                      {secret, pwd});
        }
        CloseXDS(x);
        x.reset();
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("ChangeDBUserassword"), e.Message());
        throw EQvError(e.Message());
    }
    SavePasswordFile(pwd);
    return true;
}

QString TAppTables::QueryValue(const QString& sql) const
{
    if (StatementSink) {
        StatementSink(sql);
        return SinkValue ? SinkValue(sql) : QString();
    }
    std::unique_ptr<TXDS> x = BufferedXDS();
    x->CDS->SetCommandText(sql);
    x->open();
    QString value;
    if (!x->CDS->IsEmpty())
        value = x->CDS->Fields(0)->AsString();
    x->close();
    return value;
}

QString TAppTables::PgPasswordVerifier(const QString& role, const QString& pwd) const
{
    TDBManager& db = Session();
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected())
        throw EQvError(QStringLiteral("The PostgreSQL connection is not open"));
    PGconn* conn = PgNativeConnection(db);
    if (!conn)
        throw EQvError(QStringLiteral("The PostgreSQL connection gives no native handle"));
    const QByteArray password = pwd.toUtf8();
    const QByteArray user = role.toUtf8();
    // As psql's \password does: the algorithm is the server's password_encryption.
    char* verifier = PQencryptPasswordConn(conn, password.constData(), user.constData(), nullptr);
    if (!verifier)
        throw EQvError(QStringLiteral("The password could not be prepared for the server: ")
                       + Trim(QString::fromUtf8(PQerrorMessage(conn))));
    const QString result = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return result;
}

std::pair<QString, QString> TAppTables::MySqlPasswordStatement(const QString& user, const QString& pwd, bool create) const
{
    const QString version = QueryValue(QStringLiteral("select version()"));
    if (DbKindOfMySqlVersion(version) == TDbKind::MariaDb) {
        const QString hash = QuotedStr(MySqlNativeHash(pwd));
        // SET PASSWORD, unlike ALTER USER, lets a user without the CREATE USER right change its
        // own password (Change App. Password signs in as the application's user).
        return {create ? QStringLiteral("create user ") + Bq(user) + QStringLiteral(" identified by password ") + hash
                       : QStringLiteral("SET PASSWORD FOR ") + Bq(user) + QStringLiteral(" = ") + hash,
                hash};
    }
    const QString literal = QuotedStr(pwd);
    return {(create ? QStringLiteral("create user ") : QStringLiteral("alter user ")) + Bq(user)
                + QStringLiteral(" identified by ") + literal,
            literal};
}

void TAppTables::TrustFunctionCreatorsWhenNeeded()
{
    if (FTrustChecked)
        return;
    FTrustChecked = true;
    if (Trim(QueryValue(QStringLiteral("select @@global.log_bin"))) != QLatin1String("1")
        || Trim(QueryValue(QStringLiteral("select @@global.log_bin_trust_function_creators"))) != QLatin1String("0"))
        return;
    std::unique_ptr<TXDS> x = BufferedXDS();
    RunDirect(x, QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 1"));
    CloseXDS(x);
    const QString line = QStringLiteral("The server writes a binary log: log_bin_trust_function_creators was set "
                                        "to 1, so that the application's functions can be created");
    if (LblStatus)
        LblStatus->SetCaption(line);
    if (Db() && Db()->gf && Db()->gf->DoDebug)
        Db()->gf->DoDebug->Log(Db()->gf->Qvp_logstr + QStringLiteral("\\uAppTables\\CreateTables - ") + line);
}

void TAppTables::CreateMsSqlLogin(std::unique_ptr<TXDS>& x, const QString& uname, const QString& pwd) const
{
    // No server role: securityadmin and serveradmin would let the application's login manage
    // every login of the server, grant itself more and stop the server.
    const QString n = Br(uname);
    const QString secret = QuotedStr(pwd);
    RunSecret(x, QStringLiteral("create login ") + n + QStringLiteral(" with password = ") + secret
                     + QStringLiteral(",default_database= ") + n + QStringLiteral(", check_policy = off"),
              {secret, pwd});
}

void TAppTables::AddMsSqlDatabaseRoles(std::unique_ptr<TXDS>& x, const QString& uname) const
{
    // db_owner holds what db_accessadmin and db_securityadmin would add, inside this database.
    RunDirect(x, QStringLiteral("EXEC sp_addrolemember") + QuotedStr(QStringLiteral("db_owner")) + u','
                     + QuotedStr(uname));
}

bool TAppTables::CreateDbConnection(const QString& uname)
{
    std::unique_ptr<TXDS> x;
    try {
        CheckDbName(uname, QStringLiteral("database"));
        if (!QueryHasRows(QStringLiteral("select * from sys.databases where name =") + QuotedStr(uname)))
            throw EQvError(QStringLiteral("DB User ") + uname + QStringLiteral(" not exists in given MS SQL Server"));
        const bool loginFound = QueryHasRows(QStringLiteral("SELECT name FROM sys.server_principals WHERE TYPE IN "
                                                            "('S')and name not like '%##%' and name = ")
                                             + QuotedStr(uname));
        const QString n = Br(uname);
        x = BufferedXDS();
        if (!loginFound) {
            // The login gets the password the database layer signs in with when it has no other.
            const QString pwd = DefaultDbPassword();
            CheckPassword(pwd, TDialect::MsSql);
            CreateMsSqlLogin(x, uname, pwd);
        }
        RunDirect(x, QStringLiteral("use ") + n);
        QString schema = Trim(QueryValue(QStringLiteral("select User_Name(uid) as schemaname from sysObjects where "
                                                        "xtype = 'U' and Object_Name(id) = ")
                                         + QuotedStr(QStringLiteral("tstructs"))));
        if (schema.isEmpty())
            schema = QStringLiteral("dbo");
        CheckDbName(schema, QStringLiteral("schema"));
        try {
            RunDirect(x, QStringLiteral("CREATE USER ") + n + QStringLiteral(" FOR LOGIN ") + n);
            RunDirect(x, QStringLiteral("ALTER USER ") + n + QStringLiteral(" WITH DEFAULT_SCHEMA=") + Br(schema));
            AddMsSqlDatabaseRoles(x, uname);
        } catch (const EQvError&) {
            // The database already holds the user: map it to the login and keep its roles.
            RunDirect(x, QStringLiteral("ALTER USER ") + n + QStringLiteral(" WITH LOGIN = ") + n);
        }
        CloseXDS(x);
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("CreateDbConnection"), e.Message());
        x.reset();
        throw EQvError(e.Message());
    }
    return true;
}

bool TAppTables::DropUser(const QString& dbuser, const QString& uname)
{
    const TDbKind kind = DbKindOf(dbName);
    if (!xml)
        LoadAppXML();
    // A list element marked unfinished: its creation stopped half-way and the clean-up could not
    // finish it, so any part of it may be missing.
    const bool unfinished = DropUnfinished || (!enode.IsNull() && IsUnfinished(enode.ChildNodes().FindNode(uname)));
    try {
        if (kind == TDbKind::Oracle) {
            CheckDbName(dbuser, QStringLiteral("database user"));
            const bool exists = !unfinished
                                || QueryHasRows(QStringLiteral("select username from ALL_USERS where username = ")
                                                + QuotedStr(UpperCase(dbuser)));
            if (exists) {
                std::unique_ptr<TXDS> x = BufferedXDS();
                if (OraVerNo > 11)
                    RunDirect(x, QStringLiteral("alter session set \"_ORACLE_SCRIPT\"=true"));
                RunDirect(x, QStringLiteral("drop user ") + dbuser + QStringLiteral(" cascade"));
                CloseXDS(x);
            }
        } else if (kind == TDbKind::MsSql) {
            CheckDbName(dbuser, QStringLiteral("database user"));
            std::unique_ptr<TXDS> x = BufferedXDS();
            // The creation left the session in the new database, which cannot be dropped while
            // it is in use.
            RunDirect(x, QStringLiteral("use master"));
            if (!unfinished
                || QueryHasRows(QStringLiteral("select name from sys.server_principals where name = ") + QuotedStr(dbuser)))
                RunDirect(x, QStringLiteral("drop login ") + Br(dbuser));
            if (!unfinished || QueryHasRows(QStringLiteral("select name from sys.databases where name = ") + QuotedStr(dbuser)))
                RunDirect(x, QStringLiteral("drop database ") + Br(dbuser));
            CloseXDS(x);
        } else if (kind == TDbKind::MySql || kind == TDbKind::MariaDb) {
            QString user, database;
            SplitCombined(dbuser, QString(), user, database);
            CheckDbName(user, QStringLiteral("database user"));
            CheckDbName(database, QStringLiteral("database"));
            const QString ifExists = unfinished ? QStringLiteral("if exists ") : QString();
            std::unique_ptr<TXDS> x = BufferedXDS();
            RunDirect(x, QStringLiteral("drop user ") + ifExists + Bq(user));
            RunDirect(x, QStringLiteral("drop database ") + ifExists + Bq(database));
            CloseXDS(x);
        } else if (kind == TDbKind::Postgre) {
            DropPostgreUser(dbuser, uname, unfinished);
        }
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("DropUser"), e.Message());
        throw EQvError(e.Message());
    }
    if (!enode.IsNull()) {
        enode.ChildNodes().Delete(uname);
        SaveAppList();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Microsoft SQL Server database and the MySQL/MariaDB connection-number sequence

void TAppTables::CreateMsSqlDatabase(const QString& name)
{
    const QString dataFile = QStringLiteral("c:\\quvera\\data\\") + name + QStringLiteral(".mdf");
    const QString logFile = QStringLiteral("c:\\quvera\\data\\") + name + QStringLiteral("_log.ldf");
#ifdef Q_OS_WIN
    QDir().mkpath(QStringLiteral("c:/quvera/data"));
#endif
    const QString n = Br(name);
    std::unique_ptr<TXDS> x = BufferedXDS();
    try {
        RunDirect(x, QStringLiteral("CREATE DATABASE ") + n + QStringLiteral(" ON  PRIMARY( NAME = ") + QuotedStr(name)
                          + QStringLiteral(", FILENAME =") + QuotedStr(dataFile)
                          + QStringLiteral(",  MAXSIZE = UNLIMITED, FILEGROWTH = 1024KB ) LOG ON( NAME = ")
                          + QuotedStr(name + QStringLiteral("_log")) + QStringLiteral(", FILENAME =")
                          + QuotedStr(logFile) + QStringLiteral(" ,  MAXSIZE = 2048GB , FILEGROWTH = 10%)"));
    } catch (const EQvError& e) {
        if (e.Message().contains(dataFile, Qt::CaseInsensitive)) {
            const QString question = QStringLiteral("Creation of Database advised to do at Server System to avoid "
                                                    "Network and I/O issues. Do you want to continue the process "
                                                    "from this System? ");
            if (MessageDlg(question, mtWarning, mbYesNo, mbNo) != mrYes)
                throw EQvError(QStringLiteral(
                    "Creation of Database advised to do at Server System to avoid Network and I/O issues."));
            TDBManager& db = Session();
            x.reset();
            if (db.Connection && db.Connection->ado)
                db.Connection->ado->Close();
            db.ConnectToDatabase(db.Connection ? db.Connection->ConnectionName : logusrname);
            x = BufferedXDS();
            RunDirect(x, QStringLiteral("CREATE DATABASE ") + n);
        }
    }
    static const char* const kOptions[] = {
        " SET ANSI_NULL_DEFAULT OFF", " SET ANSI_NULLS OFF", " SET ANSI_PADDING OFF", " SET ANSI_WARNINGS OFF",
        " SET ARITHABORT OFF", " SET AUTO_CLOSE OFF", " SET AUTO_CREATE_STATISTICS ON", " SET AUTO_SHRINK OFF",
        " SET AUTO_UPDATE_STATISTICS ON", " SET CURSOR_CLOSE_ON_COMMIT OFF", " SET CURSOR_DEFAULT  GLOBAL",
        " SET CONCAT_NULL_YIELDS_NULL OFF", " SET NUMERIC_ROUNDABORT OFF", " SET QUOTED_IDENTIFIER OFF",
        " SET RECURSIVE_TRIGGERS OFF", " SET  ENABLE_BROKER", " SET AUTO_UPDATE_STATISTICS_ASYNC OFF",
        " SET DATE_CORRELATION_OPTIMIZATION OFF", " SET TRUSTWORTHY OFF", " SET ALLOW_SNAPSHOT_ISOLATION OFF",
        " SET PARAMETERIZATION SIMPLE", " SET  READ_WRITE", " SET RECOVERY SIMPLE", " SET  MULTI_USER",
        " SET PAGE_VERIFY CHECKSUM", " SET DB_CHAINING OFF"};
    for (const char* option : kOptions)
        RunDirect(x, QStringLiteral("ALTER DATABASE ") + n + QLatin1String(option));
    CloseXDS(x);
}

bool TAppTables::CreateMySqlSequence(const QString& schema)
{
    try {
        std::unique_ptr<TXDS> x = BufferedXDS();
        TDBManager& db = Session();
        const bool native = DbKindOf(db.gf->dbase) == TDbKind::MariaDb && db.MariadbVersionAtLeast(10, 3);
        const QStringList statements = ServerRoutines::MySqlSequenceStatements(Bq(schema), native);
        for (int i = 0; i < statements.size(); ++i) {
            // The function (the last statement of the emulation) changes data and is not declared
            // deterministic.
            if (!native && i == statements.size() - 1)
                TrustFunctionCreatorsWhenNeeded();
            RunDirect(x, statements[i]);
        }
        CloseXDS(x);
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("CreateMySqlSequence"), e.Message());
        throw EQvError(QStringLiteral("Error in creating nextval function...") + e.Message());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Running the statement list

bool TAppTables::CreateTables()
{
    return InListTransaction([this] {
        PrepareTableList();
        return RunStatements();
    });
}

bool TAppTables::RunTableList()
{
    return InListTransaction([this] { return RunStatements(); });
}

// On PostgreSQL the whole list is one transaction: a creation that stops (a failing statement,
// a connection lost, the user's Abort) leaves no table behind. The other servers commit each
// DDL statement by itself.
bool TAppTables::InListTransaction(const std::function<bool()>& work)
{
    TDBManager& db = Session();
    if (StatementSink || DbKindOf(dbName) != TDbKind::Postgre || !db.Connection || db.InTransaction())
        return work();
    const QString name = db.Connection->ConnectionName;
    db.StartTransaction(name);
    try {
        bool result = false;
        {
            // Without an error list the first failure rolls everything back, so no statement
            // needs a savepoint of its own; with one, each keeps its own and the run goes on.
            std::optional<TSavepointRuleHold> hold;
            if (!memStatus)
                hold.emplace(db.Connection);
            result = work();
        }
        db.Commit(name);
        return result;
    } catch (...) {
        try {
            db.RollBack(name);
        } catch (const EQvError&) {
            // The connection is gone, and with it the transaction.
        }
        throw;
    }
}

// Runs the list statement by statement. Routines go straight to the
// connection: an Oracle "create"/"declare" holding "procedure", any "grant", a PostgreSQL
// "create"/"declare" holding "procedure" or "function" on the dbExpress connection, an MS SQL
// one holding "procedure" on the ADO connection; every other statement through the dataset. The
// first failure ends the run with "Error in creation of table <name> index <i>" (i from 0),
// unless an error list is attached, which collects it and lets the run go on. Outside
// PostgreSQL's transaction nothing is undone: the caller drops the new user when the run fails.
bool TAppTables::RunStatements()
{
    std::unique_ptr<TXDS> x(Session().GetXDS(nullptr));
    if (memStatus)
        memStatus->Clear();
    const TDbKind kind = DbKindOf(dbName);
    for (int i = 0; i < tl->Count(); ++i) {
        const QString S = tl->Strings(i);
        // The name shown: the text between the first "." and the first "(".
        const int dot = Pos(QStringLiteral("."), S);
        const QString name = Copy(S, dot + 1, Pos(QStringLiteral("("), S) - dot - 1);
        try {
            // The label repaints (and lets the window take input) as often as it sees fit.
            if (LblStatus)
                LblStatus->SetCaption(QStringLiteral("Creating table ") + name);
            const QString t = LowerCase(Trim(S));
            const bool create = t.startsWith(QLatin1String("create ")) || t.startsWith(QLatin1String("declare "));
            const bool grant = t.startsWith(QLatin1String("grant "));
            const bool procedure = t.contains(QLatin1String("procedure"));
            const bool function = t.contains(QLatin1String("function"));
            if ((kind == TDbKind::Oracle && create && procedure) || grant
                || (kind == TDbKind::Postgre && create && (procedure || function))) {
                if (!x->Connection || !x->Connection->dbx)
                    throw EDatabaseError(QStringLiteral("The connection has no direct statement path"));
                TDbxConnection& dbx = *x->Connection->dbx;
                // Inside a transaction whose failures are tolerated, as the dataset's statements do.
                const bool savepoint = DbFacts(kind).StatementSavepoints && dbx.InTransaction()
                                       && x->Connection->StatementSavepointsHeld == 0;
                if (savepoint)
                    dbx.TakeSavepoint();
                try {
                    dbx.ExecuteDirect(S);
                } catch (const EQvError&) {
                    if (savepoint && dbx.InTransaction()) {
                        try {
                            dbx.RollbackToSavepoint();
                        } catch (const EQvError&) {
                            // The connection is gone; the statement's failure is what counts.
                        }
                    }
                    throw;
                }
            } else if (kind == TDbKind::MsSql && create && procedure) {
                if (!x->Connection || !x->Connection->ado)
                    throw EDatabaseError(QStringLiteral("The connection has no direct statement path"));
                x->Connection->ado->ExecuteDirect(S);
            } else {
                x->SetSqlText(S);
                x->execsql();
            }
            if (Progressbar)
                Progressbar->StepIt();
            CloseXDS(x);
        } catch (const EQvError& e) {
            LogFailure(QStringLiteral("CreateTables"), e.Message());
            if (memStatus) {
                memStatus->Add(QStringLiteral("Error in creation of table ") + name);
                memStatus->Add(e.Message());
                continue;
            }
            x.reset();
            throw EQvError(QStringLiteral("Error in creation of table ") + name + QStringLiteral(" index ")
                           + QString::number(i));
        }
    }
    CloseXDS(x);
    return true;
}
