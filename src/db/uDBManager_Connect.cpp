// The connect routine of each database type, their login handlers, the password rule and the
// reconnect after a lost connection.

#include "uDBManager.h"

#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uReplyDeadline.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>

namespace {

// The part before the first backslash; a text without one stays as it is.
QString BeforeBackslash(const QString& s)
{
    // A leading backslash gives an empty text, and only the first backslash counts:
    // "app\sales\stock" gives "app".
    const qsizetype p = s.indexOf(u'\\');
    return p < 0 ? s : s.left(p);
}

// A file that cannot be opened comes back as an empty text, just like an empty file, so callers
// that must tell a missing file apart test for it beforehand, as SettlePassword does.
QString ReadTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return Trim(DecodeText(f.readAll(), TTextEncoding::Detect));
}

// The driver libraries are named by full path in the program's own folder, so the choice of
// library does not depend on the system's search path.
QString LibraryPath(const TGeneralFunctions* gf, const char* file)
{
    return QDir(gf->exepath).filePath(QLatin1String(file));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Passwords

QString PasswordFilePath(const QString& folder, const QString& name)
{
    // The name is checked before it becomes part of a path; a refused name ends in an exception
    // here, not in a path the caller would have to test.
    if (!IsBaseFileName(name))
        throw EQvError(QStringLiteral("\"%1\" cannot name a password file").arg(name));
    return QDir(folder).filePath(name + QStringLiteral(".pwd"));
}

QString TDBManager::PasswordFile(const QString& name) const
{
    return PasswordFilePath(gf->exepath, name);
}

// Turns the coded digits back into text. The digits in mid are read in groups of four, each group
// one number, and the character code of dtid at the same position is subtracted from it. With dtid
// "AB" and mid "01700180" the codes are 170 and 180, less 65 and 66, which leaves 105 and 114:
// "ir".
QString TDBManager::Get_Password(const QString& dtid, const QString& mid) const
{
    QList<int> codes;
    for (qsizetype i = 0; i < mid.size(); i += 4)
        codes.append(StrToInt(mid.mid(i, 4)));
    QString key = dtid;
    // A key shorter than the text is filled up with the character '0' (code 48), so that key[i]
    // exists for each code below. Characters of a longer key beyond the last code are not used.
    while (key.size() < codes.size())
        key += u'0';
    QString out;
    out.reserve(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i)
        out += QChar(char16_t(codes[i] - key[i].unicode()));
    return out;
}

// Takes the stored form apart: a count in four digits, that many groups of four digits, the key,
// and four closing characters that are left out. "000201700180ABwxyz" gives the count 2, the codes
// "01700180" and the key "AB", which Get_Password turns into "ir". An empty text decodes to an
// empty password.
QString TDBManager::DecodeStoredPassword(const QString& stored) const
{
    if (stored.isEmpty())
        return QString();
    const int count = StrToInt(stored.left(4));
    const QString codes = stored.mid(4, qsizetype(count) * 4);
    const QString rest = stored.mid(4 + qsizetype(count) * 4);
    // The lower bound matters because QString::left returns the whole text for a negative length:
    // a rest of three characters would then serve as the key in full. With it the key is empty and
    // Get_Password fills it with '0'.
    const QString key = rest.left(qMax<qsizetype>(0, rest.size() - 4));
    return Get_Password(key, codes);
}

// Works out the password of the coming sign-in and leaves it in LoginPassword, from where the
// login handlers and MsSqlConnectionString take it. fileUser names the password file for a run
// that is not a service; fileFirst lets that file win even when the connection comes from an XML.
void TDBManager::SettlePassword(const QString& fileUser, bool fileFirst)
{
    // A reconnect repeats the password that signed in before, so a password file changed or
    // removed since then has no effect on it.
    if (FReconnecting && Connection->SignedIn) {
        LoginPassword = Connection->SignedInPassword;
        return;
    }
    const QString pword = Connection->PWord;
    // With this flag PWord is the password itself and is not decoded; neither a password file nor
    // the default password is consulted.
    if (gf->dbmflag == QLatin1String("qvpman")) {
        LoginPassword = pword;
        return;
    }
    // A password file that does not hold the program's stored form (the password as typed,
    // say) is named, and nothing of what it holds goes into the message.
    const auto decodeFile = [this](const QString& stored, const QString& file) {
        try {
            return DecodeStoredPassword(stored);
        } catch (const EQvError&) {
            // Without a file name the stored text came from PWord, so the message about a password
            // file would mislead and the decoder's own error goes on unchanged.
            if (file.isEmpty())
                throw;
            throw EDatabaseError(QStringLiteral("The password file %1 is not in the form the program stores "
                                                "passwords in, so its password cannot be read; write it anew "
                                                "with the program")
                                     .arg(file));
        }
    };
    // A service has one source: the password file when ConnectRestDll is set, otherwise PWord.
    // Here PWord needs no numeral test before it is decoded. A missing or empty file, like an
    // empty PWord, leads to the default password.
    if (gf->IsService) {
        QString stored, from;
        if (gf->ConnectRestDll) {
            const QString file = PasswordFile(LoginUser);
            if (QFile::exists(file)) {
                stored = ReadTrimmed(file);
                from = file;
            }
        } else {
            stored = pword;
        }
        // dbpwd keeps the stored form, still encoded; only LoginPassword receives the decoded
        // text.
        dbpwd = stored;
        LoginPassword = stored.isEmpty() ? DefaultDbPassword() : decodeFile(stored, from);
        return;
    }
    // The default stands until a better source replaces it. It therefore remains when there is no
    // password file and PWord is empty or not a numeral.
    LoginPassword = DefaultDbPassword();
    QString stored, from;
    // The stored form starts with digits that DecodeStoredPassword must read as numbers, so a
    // PWord that fails the numeral test is passed over here, not decoded.
    const bool numericPword = !pword.isEmpty() && gf->Isnumeral(pword);
    // (Not consulted for a connection XML: a name it could not hold must not stop that sign-in.)
    const QString file = conXML && !fileFirst ? QString() : PasswordFile(fileUser);
    // With fileFirst the order is file, then PWord, whether or not a connection XML is in use.
    // Without it a connection XML uses PWord alone, and other connections again try the file
    // before PWord.
    if (fileFirst) {
        if (QFile::exists(file)) {
            // Clearing the default makes the existing file decisive: if it turns out empty,
            // nothing is decoded below and the sign-in goes out with an empty password, not with
            // the default one.
            LoginPassword.clear();
            stored = ReadTrimmed(file);
            from = file;
        } else if (numericPword) {
            stored = pword;
        }
    } else if (conXML) {
        if (numericPword)
            stored = pword;
    } else if (QFile::exists(file)) {
        LoginPassword.clear();
        stored = ReadTrimmed(file);
        from = file;
    } else if (numericPword) {
        stored = pword;
    }
    if (!stored.isEmpty())
        LoginPassword = decodeFile(stored, from);
}

// ---------------------------------------------------------------------------------------------
// dbExpress routines

TDbxConnection& TDBManager::PrepareDbx(const QString& connectionName, const QString& driverName,
                                       const QString& driverFunc, const QString& library,
                                       const QString& vendorLib, bool clearParams)
{
    // The pointer is not tested here, so CheckNames must have passed first. The caller still has
    // to set OnLogin before opening, since this routine fills in only the driver settings and the
    // name.
    TDbxConnection& d = *Connection->dbx;
    if (clearParams)
        d.Params.Clear();
    d.Name = Connection->ConnectionName;
    d.ConnectionName = connectionName;
    d.DriverName = driverName;
    d.GetDriverFunc = driverFunc;
    d.LibraryName = library;
    d.VendorLib = vendorLib;
    // No prompt appears because the OnLogin handler supplies the user and password when the
    // connection opens.
    d.LoginPrompt = false;
    return d;
}

// Reports through ErrorStr and does not throw; each caller turns a text into an exception. It does
// not clear an earlier text either, so ErrorStr must be empty before a connect routine starts, or
// that old text stops the attempt.
void TDBManager::CheckNames()
{
    if (!Connection->dbx) {
        ErrorStr = QStringLiteral("Improper Driver");
        return;
    }
    if (Connection->ProjectName.isEmpty())
        ErrorStr = QStringLiteral("Improper Project Name");
    else if (Connection->DbName.isEmpty())
        ErrorStr = QStringLiteral("Improper Database Name");
}

// Unlike the other connect routines, this one does not pass an EQvError on: it ends normally and
// leaves the reason in ErrorStr. A caller must look at ErrorStr to know whether the connection
// stands, as ReConnectToDatabase does.
void TDBManager::OracleConnect()
{
    Trace(QStringLiteral("OracleConnect starts..."));
    try {
        CheckNames();
        if (!ErrorStr.isEmpty())
            throw EDatabaseError(ErrorStr);
        LoginUser = Connection->ProjectName;
        LoginDatabase = Connection->DbName;
        SettlePassword(LoginUser, false);
        Connection->DbPwd = LoginPassword;
        TDbxConnection& d = *Connection->dbx;
        d.Name = Connection->ConnectionName;
        Trace(QStringLiteral("Dbx name = ") + d.Name);
        d.ConnectionName = QStringLiteral("oracle");
        Trace(QStringLiteral("ConnectionName  = ") + d.ConnectionName);
        d.DriverName = QStringLiteral("oracle");
        Trace(QStringLiteral("DriverName  = ") + d.DriverName);
        d.GetDriverFunc = QStringLiteral("getSQLDriverORACLE");
        Trace(QStringLiteral("GetDriverFunc  = ") + d.GetDriverFunc);
        d.LibraryName = LibraryPath(gf, "dbxora.dll");
        Trace(QStringLiteral("LibraryName  = ") + d.LibraryName);
        d.VendorLib = LibraryPath(gf, "OCI.dll");
        Trace(QStringLiteral("VendorLib  = ") + d.VendorLib);
        d.Params.Clear();
        d.LoginPrompt = false;
        // The handler reads LoginUser, LoginDatabase and LoginPassword when it runs, not when it
        // is set, so all three must be settled before Open. It also holds this manager's pointer,
        // so the manager must outlive any opening of the connection.
        d.OnLogin = [this](TDbxConnection* db, TStringList& p) { OracleLogin(db, p); };
        QElapsedTimer t;
        t.start();
        try {
            d.Open();
        } catch (const ESqlError& e) {
            AddTime(t.elapsed());
            Trace(QStringLiteral("Error in Oracle connection  : ") + e.Message());
            LogLine(QStringLiteral("OracleConnect"), e.Message());
            ErrorCode = e.NativeCode();
            ErrorStr = Trim(e.Message());
            // The tests below need the driver's own text, while the user gets a plainer one where
            // the cause is recognised: a text containing "ORA-01017" becomes "Invalid
            // username/password". An unrecognised error keeps the trimmed driver text. The outer
            // handler then puts the result in ErrorStr, while ErrorCode keeps the native code.
            QString failure = ErrorStr;
            if (ErrorCode == QLatin1String("-1") && ErrorStr == QLatin1String("DBX Error:  Error Code:  -1"))
                failure = QStringLiteral("OCI.dll not compatible with your oracle client");
            else if (ErrorCode == QLatin1String("22"))
                failure = QStringLiteral("OCI.dll library may be missing from the system path");
            else if (ErrorStr.contains(QLatin1String("ORA-12154")))
                failure = QStringLiteral("Invalid Host String");
            else if (ErrorStr.contains(QLatin1String("ORA-01017")))
                failure = QStringLiteral("Invalid username/password");
            throw EDatabaseError(failure);
        }
        // Only a successful opening updates dbconnectiontime; a failed one is counted through
        // AddTime alone.
        gf->dbconnectiontime = int(t.elapsed());
        AddTime(gf->dbconnectiontime);
    } catch (const EQvError& e) {
        ErrorStr = e.Message();
        LogLine(QStringLiteral("OracleConnect"), ErrorStr);
        Trace(QStringLiteral("Error in OracleConnect. Error: ") + ErrorStr);
    }
    Trace(QStringLiteral("OracleConnect ends"));
}

// Failures leave this routine as exceptions, both those of the name check and those of the driver.
void TDBManager::MySqlConnect()
{
    CheckNames();
    if (!ErrorStr.isEmpty())
        throw EDatabaseError(ErrorStr);
    LoginUser = Connection->ProjectName;
    LoginDatabase = Connection->DbName;
    // ProjectName may read "app\sales", with the database after the backslash. The password file
    // goes by "app" alone, while LoginUser stays whole because MySqlLogin still has to split it.
    SettlePassword(BeforeBackslash(LoginUser), false);
    Connection->ConnectionName = BeforeBackslash(Connection->ConnectionName);
    TDbxConnection& d = PrepareDbx(QStringLiteral("Devart MySQL"), QStringLiteral("DevartMySQL"),
                                   QStringLiteral("getSQLDriverMySQL"), LibraryPath(gf, "dbexpmda40.dll"),
                                   LibraryPath(gf, "libmysql.dll"), true);
    d.OnLogin = [this](TDbxConnection* db, TStringList& p) { MySqlLogin(db, p); };
    QElapsedTimer t;
    t.start();
    try {
        d.Open();
    } catch (...) {
        // The time of a failed attempt is counted too, and the exception goes on with its type and
        // text unchanged.
        AddTime(t.elapsed());
        throw;
    }
    AddTime(t.elapsed());
}

// Connects through the same driver and libraries as MySqlConnect, but lets the password file win
// over a connection XML and keeps the connection's existing Params.
void TDBManager::MariaDbConnect()
{
    CheckNames();
    if (!ErrorStr.isEmpty())
        throw EDatabaseError(ErrorStr);
    LoginUser = Connection->ProjectName;
    LoginDatabase = Connection->DbName;
    SettlePassword(BeforeBackslash(LoginUser), true);
    Connection->ConnectionName = BeforeBackslash(Connection->ConnectionName);
    // A reply bound the program cannot take is named as it is, not as a connection the server
    // refused (the connection's own failures all get the one text below).
    ReadDbReplyBound();
    QElapsedTimer t;
    t.start();
    try {
        TDbxConnection& d = PrepareDbx(QStringLiteral("Devart MySQL"), QStringLiteral("DevartMySQL"),
                                       QStringLiteral("getSQLDriverMySQL"), LibraryPath(gf, "dbexpmda40.dll"),
                                       LibraryPath(gf, "libmysql.dll"), false);
        d.OnLogin = [this](TDbxConnection* db, TStringList& p) { MariaDbLogin(db, p); };
        d.Open();
    } catch (const EQvError& e) {
        AddTime(t.elapsed());
        // The server's reason stays in the log; the user gets the one text, and is told when the
        // server refused the sign-in itself (error 1045), as the other servers' own texts tell.
        LogLine(QStringLiteral("MariaDbConnect"), e.Message());
        // MariaDbLogin may already have cut LoginUser down to the user name; taking the part
        // before the backslash gives the same name either way.
        if (e.Message().contains(QLatin1String("Access denied for user"), Qt::CaseInsensitive))
            throw EDatabaseError(QStringLiteral("The MariaDB server refused the sign-in of user %1: the password is "
                                                "wrong, or the user may not sign in from this host.")
                                     .arg(BeforeBackslash(LoginUser)));
        throw EDatabaseError(QStringLiteral(
            "Not able to connect specified MariaDB. Please check the connection properties and try again..."));
    }
    AddTime(t.elapsed());
    // Changed only after a successful opening. From then on the record counts as MySQL, so a later
    // reconnect runs MySqlConnect, not this routine.
    Connection->DbType = DbKindKey(TDbKind::MySql);
}

void TDBManager::PostGreConnect()
{
    CheckNames();
    if (!ErrorStr.isEmpty()) {
        Trace(QStringLiteral("Error in PostGreConnect. Error: ") + ErrorStr);
        throw EDatabaseError(ErrorStr);
    }
    LoginUser = Connection->ProjectName;
    LoginDatabase = Connection->DbName;
    SettlePassword(BeforeBackslash(LoginUser), false);
    Connection->ConnectionName = BeforeBackslash(Connection->ConnectionName);
    // One library serves as both the driver and the vendor library here, whereas MySQL and Oracle
    // name two.
    const QString lib = LibraryPath(gf, "dbexppgsql40.dll");
    TDbxConnection& d = PrepareDbx(QStringLiteral("Devart PostgreSQL"), QStringLiteral("DevartPostgreSQL"),
                                   QStringLiteral("getSQLDriverPostgreSQL"), lib, lib, true);
    d.Params.Clear();
    d.OnLogin = [this](TDbxConnection* db, TStringList& p) { PostGreLogin(db, p); };
    // A session still open is ended first, so that the opening below signs in with the values just
    // settled.
    if (d.Connected())
        d.Close();
    QElapsedTimer t;
    t.start();
    try {
        d.Open();
    } catch (const EQvError& e) {
        AddTime(t.elapsed());
        // The error log keeps the server's reason, as it does for MariaDB: the box alone goes
        // with the window. libpq's text names the user and server, never the password.
        LogLine(QStringLiteral("PostGreConnect"), e.Message());
        Trace(QStringLiteral("Error in PostGreConnect. Error: ") + e.Message());
        throw;
    }
    AddTime(t.elapsed());
}

// Oracle gets the database name as it stands, with no separate host. The password is the one value
// left out of the trace, and it should stay out.
void TDBManager::OracleLogin(TDbxConnection*, TStringList& LoginParams)
{
    LoginParams.SetValues(QStringLiteral("Database"), LoginDatabase);
    Trace(QStringLiteral("Database  = ") + LoginParams.Values(QStringLiteral("Database")));
    LoginParams.SetValues(QStringLiteral("User_Name"), LoginUser);
    Trace(QStringLiteral("User_Name  = ") + LoginParams.Values(QStringLiteral("User_Name")));
    LoginParams.SetValues(QStringLiteral("Password"), LoginPassword);
}

namespace {

// The user and the database of a MySQL or MariaDB login: "user\db", or the user alone (then
// also the database); the administration tool's server login signs in without a database.
void MySqlUserAndDatabase(bool serverLogin, QString& loginUser, QString& user, QString& database)
{
    // Here the name is taken whole, even if it contains a backslash, and the empty database makes
    // this a sign-in to the server alone.
    if (serverLogin) {
        user = loginUser;
        database.clear();
        return;
    }
    // "app\sales" gives the user "app" and the database "sales". loginUser is the caller's own
    // member and is cut to "app" as well, so a second call on it would yield the database "app".
    // The connect routines therefore set LoginUser from ProjectName anew before each opening.
    const qsizetype p = loginUser.indexOf(u'\\');
    if (p >= 0) {
        database = loginUser.mid(p + 1);
        loginUser = loginUser.left(p);
        user = loginUser;
    } else {
        user = loginUser;
        database = loginUser;
    }
}

} // namespace

void TDBManager::MySqlLogin(TDbxConnection*, TStringList& LoginParams)
{
    LoginParams.SetValues(QStringLiteral("unicode"), QStringLiteral("True"));
    QString user, database;
    MySqlUserAndDatabase(gf->dbmflag == QLatin1String("qvpman"), LoginUser, user, database);
    LoginParams.SetValues(QStringLiteral("User_Name"), user);
    LoginParams.SetValues(QStringLiteral("Password"), LoginPassword);
    LoginParams.SetValues(QStringLiteral("Database"), database);
    // For MySQL the record's DbName holds the server, so it goes out as the host; the database
    // comes from the user text split above.
    LoginParams.SetValues(QStringLiteral("HostName"), LoginDatabase);
}

void TDBManager::MariaDbLogin(TDbxConnection*, TStringList& LoginParams)
{
    QString user, database;
    MySqlUserAndDatabase(gf->dbmflag == QLatin1String("qvpman"), LoginUser, user, database);
    LoginParams.SetValues(QStringLiteral("unicode"), QStringLiteral("True"));
    LoginParams.SetValues(QStringLiteral("HostName"), LoginDatabase);
    LoginParams.SetValues(QStringLiteral("User_Name"), user);
    LoginParams.SetValues(QStringLiteral("Database"), database);
    LoginParams.SetValues(QStringLiteral("Password"), LoginPassword);
}

// Splits "user\database\schema" into LoginUser, pg_DbName and pg_SchemaName: "app\sales\stock"
// gives "app", "sales" and "stock", and "app\sales" leaves the schema empty. LoginUser is
// shortened in place, so PostGreConnect must set it from ProjectName before each opening.
void TDBManager::PostGreLogin(TDbxConnection*, TStringList& LoginParams)
{
    // This first value lasts only for a plain "postgres", which signs in to the database of the
    // same name; the branches below replace it for other names.
    pg_DbName = LoginUser;
    pg_SchemaName.clear();
    const qsizetype p = LoginUser.indexOf(u'\\');
    if (p >= 0) {
        const QString rest = LoginUser.mid(p + 1);
        LoginUser = LoginUser.left(p);
        pg_DbName = rest;
        const qsizetype q = rest.indexOf(u'\\');
        if (q >= 0) {
            pg_SchemaName = rest.mid(q + 1);
            pg_DbName = rest.left(q);
        }
    } else if (LoginUser != QLatin1String("postgres")) {
        pg_DbName = QStringLiteral("vazedida");
    }
    LoginParams.SetValues(QStringLiteral("User_Name"), LoginUser);
    LoginParams.SetValues(QStringLiteral("Password"), LoginPassword);
    LoginParams.SetValues(QStringLiteral("SchemaName"), LoginUser);
    LoginParams.SetValues(QStringLiteral("Database"), pg_DbName);
    LoginParams.SetValues(QStringLiteral("HostName"), LoginDatabase);
    if (gf->dbmflag == QLatin1String("qvpman") || gf->dbmflag == QLatin1String("qvpmandef"))
        LoginParams.SetValues(QStringLiteral("UnpreparedExecute"), QStringLiteral("True"));
}

// ---------------------------------------------------------------------------------------------
// ADO routines

void TDBManager::AccessConnect()
{
    // Only the project name and the ADO object are required. The data source name is fixed and no
    // user or password is passed, so neither SettlePassword nor a login handler takes part.
    if (Connection->ProjectName.isEmpty()) {
        ErrorStr = QStringLiteral("Improper Project Name");
        throw EDatabaseError(ErrorStr);
    }
    if (!Connection->ado) {
        ErrorStr = QStringLiteral("Improper Driver");
        throw EDatabaseError(ErrorStr);
    }
    TAdoConnection& a = *Connection->ado;
    a.Name = Connection->ConnectionName;
    a.ConnectionString = QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Data Source=MarvexAccessDSN");
    // The ODBC data source of that name must exist on the machine.
    a.OdbcDriver.clear();
    a.LoginPrompt = false;
    QElapsedTimer t;
    t.start();
    try {
        a.Open();
    } catch (...) {
        AddTime(t.elapsed());
        throw;
    }
    AddTime(t.elapsed());
}

// Builds one of three forms: a Windows login without user or password, a server login on the
// master database, or a login whose database bears the user's own name. LoginDatabase is the
// server throughout. Values that come from outside go through QuoteConnectionValue, and a new one
// should too, so that a semicolon in it cannot start another setting.
QString TDBManager::MsSqlConnectionString(const QString& provider, bool windowsLogin, bool serverLogin) const
{
    const QString head = QStringLiteral("Provider=") + provider + QStringLiteral(";Persist Security Info=False;");
    if (windowsLogin) {
        // This version goes through the ODBC provider, so the server is named as a DSN inside the
        // quoted Extended Properties; the closing quote after DATABASE=master belongs to that
        // value.
        if (Connection && Connection->MsDBverno == QLatin1String("Above 2012"))
            return head + QStringLiteral("Extended Properties=\"DSN=") + QuoteConnectionValue(LoginDatabase)
                   + QStringLiteral(";Trusted_Connection=Yes;APP=Enterprise;WSID=")
                   + QuoteConnectionValue(QSysInfo::machineHostName()) + QStringLiteral(";DATABASE=master;\"");
        return head + QStringLiteral("Initial Catalog=master;Data Source=") + QuoteConnectionValue(LoginDatabase)
               + QStringLiteral("; Integrated Security=SSPI;");
    }
    const QString login = QStringLiteral("User ID=") + QuoteConnectionValue(LoginUser) + QStringLiteral(";pwd=")
                          + QuoteConnectionValue(LoginPassword);
    if (serverLogin)
        return head + login + QStringLiteral(";Initial Catalog=master;Data Source=")
               + QuoteConnectionValue(LoginDatabase);
    // LoginUser fills two places: user "app" on server "db1" asks for User ID app, Initial Catalog
    // app and Data Source db1.
    return head + login + QStringLiteral(";Initial Catalog=") + QuoteConnectionValue(LoginUser)
           + QStringLiteral(";Data Source=") + QuoteConnectionValue(LoginDatabase);
}

void TDBManager::MsSqlConnect()
{
    Trace(QStringLiteral("MsSqlConnect Starts.. "));
    QString provider;
    QElapsedTimer t;
    t.start();
    try {
        LoginUser = Connection->ProjectName;
        LoginDatabase = Connection->DbName;
        // A first value for the cases that skip SettlePassword below, Windows login and server
        // login. For an ordinary database login SettlePassword replaces it.
        LoginPassword = FReconnecting && Connection->SignedIn ? Connection->SignedInPassword : Connection->PWord;
        // The version text selects the provider; a text that matches neither comparison, including
        // an empty one, gets the last provider.
        if (Connection->MsDBverno == QLatin1String("Above 2012"))
            provider = QStringLiteral("MSDASQL.1");
        else if (Connection->MsDBverno == QLatin1String("2012"))
            provider = QStringLiteral("SQLNCLI11");
        else
            provider = QStringLiteral("SQLNCLI10.1");
        if (Connection->ProjectName.isEmpty()) {
            ErrorStr = QStringLiteral("Improper Project Name");
            Trace(QStringLiteral("MsSqlConnect error : ") + ErrorStr);
            throw EDatabaseError(ErrorStr);
        }
        if (!Connection->ado) {
            ErrorStr = QStringLiteral("Improper Driver");
            throw EDatabaseError(ErrorStr);
        }
        Connection->dbtimeout = 30;
        TAdoConnection& a = *Connection->ado;
        // Closed before the string and driver change, since the new settings are meant for the
        // next opening, not for a session still running.
        a.Close();
        if (!MsWinAuth)
            a.Name = Connection->ConnectionName;
        const bool serverLogin = gf->dbmflag == QLatin1String("qvpman");
        // LoginPassword must be final before the next statement, because the connection string
        // takes the password in directly and no login handler supplies it later.
        if (!MsWinAuth && !serverLogin)
            SettlePassword(LoginUser, false);
        a.ConnectionString = MsSqlConnectionString(provider, MsWinAuth, serverLogin);
        a.OdbcDriver = GetInstallSetting(QStringLiteral("MsSqlOdbcDriver"), QStringLiteral("FreeTDS"));
        a.LoginPrompt = false;
        a.Open();
        AddTime(t.elapsed());
    } catch (const EQvError& e) {
        AddTime(t.elapsed());
        QString text = e.Message();
        Trace(QStringLiteral("Error in Ms Sql connection  : ") + text);
        const QString lower = LowerCase(text);
        if (MsWinAuth) {
            // The number 21 is the length of "login failed for user", so the comparison covers
            // just the start of the message and ignores the user name that follows. Other failures
            // of a Windows login keep their own text.
            if (LowerCase(Trim(text)).left(21) == QLatin1String("login failed for user"))
                text = QStringLiteral(
                    "Current windows user does not have admin privilege. Alternately you may try with DB login "
                    "credentials, if you have. Otherwise please contact your administrator.");
        } else if (lower.contains(QLatin1String("provider")) || lower.contains(QLatin1String("can't open lib"))
                   || lower.contains(QLatin1String("data source name not found"))) {
            // A missing client library: the provider on Windows, the ODBC driver here.
            if (Connection->MsDBverno == QLatin1String("2008"))
                text += QStringLiteral(" - SQL Server Native Client 10.0 needs to be installed in this system");
            else if (Connection->MsDBverno == QLatin1String("2012"))
                text += QStringLiteral(" - SQL Server Native Client 11.0 needs to be installed in this system");
            else
                text += QStringLiteral(" - ODBC Driver for SQL Server needs to bo installed in this system");
        }
        Trace(QStringLiteral("Error in Ms Sql connection  : ") + text);
        throw EDatabaseError(text);
    }
}

// ---------------------------------------------------------------------------------------------
// Reconnect

void TDBManager::ReconnectAttempt()
{
    // Sets FReconnecting for this attempt and clears it in the destructor, so it is reset even
    // when a connect routine throws. While it is set, SettlePassword and MsSqlConnect use the
    // password of the earlier sign-in; left set, it would make an ordinary connect do so too.
    struct TReconnecting {
        bool& flag;
        explicit TReconnecting(bool& f) : flag(f) { flag = true; }
        ~TReconnecting() { flag = false; }
    } reconnecting(FReconnecting);
    const TDbKind kind = Connection->Kind();
    if (kind == TDbKind::Access) {
        AccessConnect();
    } else if (kind == TDbKind::MsSql) {
        if (Connection->ado)
            Connection->ado->Close();
        MsSqlConnect();
    } else {
        if (Connection->dbx)
            Connection->dbx->Close();
        // The last branch takes whatever kind is left. That is PostgreSQL alone, because
        // ReConnectToDatabase rejects the MariaDB and unknown kinds before it calls this.
        if (kind == TDbKind::Oracle)
            OracleConnect();
        else if (kind == TDbKind::MySql)
            MySqlConnect();
        else
            PostGreConnect();
    }
}

// Returns true once a connection stands, and false when reconnecting is refused or the user has
// given up. It throws when there is no connection object, when the type has no routine, or when a
// service has used up its attempts.
bool TDBManager::ReConnectToDatabase()
{
    if (!Connection)
        throw EDatabaseError(QStringLiteral("Database connection not established"));
    // A new session would hold neither the transaction nor the session lock the work stands on.
    if (Connection->RefuseReconnect) {
        Connection->RefuseReconnect();
        return false;
    }
    // The user gave up before: the application is ending, nothing is retried.
    if (gf->Db_Conn_Lost)
        return false;
    bool routine = false;
    switch (Connection->Kind()) {
    case TDbKind::Access:
    case TDbKind::MsSql:
    case TDbKind::Oracle:
    case TDbKind::MySql:
    case TDbKind::Postgre:
        routine = true;
        break;
    case TDbKind::MariaDb: // a connected MariaDB record reads "mysql"
    case TDbKind::Unknown:
        break;
    }
    // Checked before the loop, because repeating an attempt cannot help a type that has no connect
    // routine.
    if (!routine)
        throw EDatabaseError(QStringLiteral("The connection cannot be re-established: no connect routine for the "
                                            "database type \"%1\"")
                                 .arg(Connection->DbType));
    QString lastError;
    // The first attempt runs at once, without a pause or question. The loop has no limit of its
    // own: a service stops at its bound, while a user may retry until choosing Abort.
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) {
            if (gf->IsService) {
                // Nobody to ask: a bounded number of attempts, then the failure.
                if (attempt > kServiceReconnectAttempts)
                    throw EDatabaseError(lastError);
                if (ServiceReconnectPauseMs > 0)
                    QThread::msleep(ulong(ServiceReconnectPauseMs));
            } else {
                const TModalResult answer =
                    MessageDlg(QStringLiteral("DataBase Connection lost due to Network problem."), mtConfirmation,
                               TMsgDlgButtons{mbAbort, mbRetry}, mbRetry);
                // Only Abort ends the loop; any other answer leads to another attempt.
                if (answer == mrAbort) {
                    ShowMessage(QStringLiteral("Please contact Network Administrator."));
                    // Set before the application is asked to end, so that database work still
                    // running meanwhile gets false from this method at once and no second dialog.
                    gf->Db_Conn_Lost = true;
                    gf->AppTerminate = true;
                    AskApplicationToEnd();
                    return false;
                }
            }
        }
        try {
            // Needed for each attempt: CheckNames does not clear an old text, and OracleConnect
            // reports failure only through ErrorStr, so a leftover would make a good connection
            // look failed.
            ErrorStr.clear();
            ReconnectAttempt();
            if (ErrorStr.isEmpty())
                return true;
            lastError = ErrorStr;
        } catch (const EQvError& e) {
            // The other routines report by exception; both ways end in lastError, which is logged
            // for each failed attempt and is what a service finally throws.
            lastError = e.Message();
        }
        LogLine(QStringLiteral("ReConnectToDatabase"), lastError);
    }
}
