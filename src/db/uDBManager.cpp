// The session: creation and release, ConnectToDatabase with its dialect strings, the remote path,
// Disconnect and the MariaDB version.

#include "uDBManager.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>

TDBManager::TDBManager()
{
    conXML.reset();
    Connect = std::make_unique<TPConnect>();
    // The callbacks capture this session, and AddConnection copies them into each new record, so
    // they must be set before the first connect and must not outlive the session.
    Connect->ServerDateTime = [this] { return GetServerDateTime(); };
    Connect->ReConnectToDatabase = [this] { return ReConnectToDatabase(); };
    blobfiles = std::make_unique<TStringList>();
    remoteOpen = true;
    FOwnedGf = std::make_unique<TGeneralFunctions>();
    // gf is the pointer used throughout the session, while FOwnedGf only holds ownership. SetMygf
    // can point gf at a caller's object, which this class then does not delete.
    gf = FOwnedGf.get();
    owngf = true;
    dbpwd.clear();
    MsWinAuth = false;
    SetDefaultValues = true;
    GetServerDT = true;
    ForRapidImport = false;
    webAppCon.clear();
    LoginUser.clear();
}

TDBManager::~TDBManager()
{
    // Connection numbers are given back first, while the driver objects still exist. The datasets
    // follow, then the connections they work on, and the settings object last, because Disconnect
    // and Trace still use gf.
    if (Connect)
        for (const auto& c : Connect->Connections)
            CloseConnection(c.get());
    // An exception must not leave the destructor, so a failing close is only traced. The reset
    // stands outside the try block and frees the dataset either way.
    auto release = [this](std::unique_ptr<TXDS>& ds, const char* what) {
        try {
            if (ds)
                ds->close();
        } catch (const std::exception& e) {
            Trace(QLatin1String(what) + QStringLiteral(" free error : ") + QString::fromUtf8(e.what()));
        }
        ds.reset();
    };
    release(cinfo, "cinfo");
    release(wtemp, "wtemp");
    release(wdt, "wdt");
    release(cilock, "cilock");
    release(wcinfo, "wcinfo");
    if (Connect) {
        while (Connect->Count() > 0) {
            // A copy, not a reference: RemoveConnection deletes the record that the name comes
            // from, and the name is still in use during that call.
            const QString name = Connect->Connections.front()->ConnectionName;
            const int before = Connect->Count();
            Disconnect(name);
            // The count taken before shows whether this removed anything. A name stored with outer
            // blanks is not found, because the look-up trims its argument; without the erase below
            // the loop would never end.
            Connect->RemoveConnection(name);
            // A record whose name no look-up finds any more goes all the same.
            if (Connect->Count() == before)
                Connect->Connections.erase(Connect->Connections.begin());
        }
        Connect.reset();
    }
    if (blobfiles) {
        blobfiles->Clear();
        blobfiles.reset();
    }
    // The session's own settings object; one a caller handed in (owngf off) is the caller's.
    FOwnedGf.reset();
}

void TDBManager::Trace(const QString& s) const
{
    // Tracing is optional: without a settings object, a debug object or a Msg handler the text is
    // dropped, so callers need no check of their own.
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

void TDBManager::LogLine(const QString& routine, const QString& message) const
{
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uDBManager\\") + routine + QStringLiteral(" - ")
                         + message);
}

void TDBManager::AddTime(qint64 ms)
{
    // Adds to a running total in milliseconds that ConnectToDatabase sets back to zero. Unlike
    // Trace, this needs gf to be set.
    gf->dbtimetaken += int(ms);
}

// ---------------------------------------------------------------------------------------------
// Dialect strings

namespace {

QString Blanks(int n)
{
    return QString(n, u' ');
}

} // namespace

QString TDBManager::SetDialect(const QString& DbType, bool remote)
{
    // Access and SQL Server get the table name in double quotes, the other types get it bare.
    const QString q1 = QStringLiteral("\"currency\"");
    switch (DbKindOf(DbType)) {
    case TDbKind::Access:
        gf->currencytable = q1;
        gf->SQLLower = QStringLiteral("lcase");
        gf->forupdate = QStringLiteral(" for update ");
        gf->SqlNull = QStringLiteral("nvl");
        gf->dbdateformat = QStringLiteral("dd/mm/yyyy");
        gf->DbDateString = QStringLiteral("format(':value', 'dd/mm/yyyy hh:nn:ss')");
        return QStringLiteral("Select now() as sdt from dual");
    case TDbKind::MsSql:
        gf->currencytable = q1;
        gf->SQLLower = QStringLiteral("lower");
        // SQL Server takes its row lock as a table hint, so this text belongs directly after the
        // table name, whereas " for update " ends a statement.
        gf->forupdate = QStringLiteral(" with(holdlock,rowlock) ");
        gf->SqlNull = QStringLiteral("isnull");
        gf->nullcds = QStringLiteral("select lval from dual with(nolock)");
        gf->dbdateformat = QStringLiteral("mm/dd/yyyy");
        gf->DbDateString = QStringLiteral("CONVERT(VARCHAR(23), ':value', 101)");
        return QStringLiteral("SELECT GETDATE()as [sdt]");
    case TDbKind::Oracle: {
        gf->currencytable = QStringLiteral("currency");
        gf->SQLLower = QStringLiteral("lower");
        gf->forupdate = QStringLiteral(" for update ");
        gf->SqlNull = QStringLiteral("nvl");
        gf->nullcds = QStringLiteral("select lpad(' ', 250, ' ') LVAL from dual");
        gf->dbdateformat = QStringLiteral("dd-mmm-yyyy");
        const QString entry = gf->GetRegistry(QStringLiteral("oradatestring"));
        // The registry entry replaces the default mask: an entry dd-mon-yyyy gives
        // to_date(':value','dd-mon-yyyy'). The text :value is a placeholder inside the quotes, to
        // be replaced by the date text.
        gf->DbDateString = entry.isEmpty() ? QStringLiteral("to_date(':value','dd/mm/yyyy hh24:mi:ss')")
                                           : QStringLiteral("to_date(':value',") + QuotedStr(entry) + u')';
        return QStringLiteral("Select sysdate as sdt from dual");
    }
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        gf->currencytable = QStringLiteral("currency");
        gf->SQLLower = QStringLiteral("lower");
        gf->forupdate = QStringLiteral(" for update ");
        // The remote table has its own spelling for some strings, so the same type can give nvl
        // there and ifnull on a direct connection.
        gf->SqlNull = remote ? QStringLiteral("nvl") : QStringLiteral("ifnull");
        // The literal's length matters, not its text: remotely 44 blanks and "ListVal" make 51
        // characters, directly it is 101 blanks.
        gf->nullcds = remote ? QStringLiteral("select '") + Blanks(44) + QStringLiteral("ListVal' LVal from dual")
                             : QStringLiteral("select '") + Blanks(101) + QStringLiteral("' as lval from dual");
        gf->dbdateformat = QStringLiteral("YYYY-MM-DD");
        gf->DbDateString = QStringLiteral("date_format(':value', '%Y-%m-%d %T')");
        return QStringLiteral("Select sysdate() as sdt ");
    case TDbKind::Postgre:
        gf->currencytable = QStringLiteral("currency");
        gf->SQLLower = QStringLiteral("lower");
        gf->forupdate = QStringLiteral(" for update ");
        gf->SqlNull = QStringLiteral("coalesce");
        // The same blanks as for MySQL, but the cast declares the column as varchar(250) whatever
        // the literal's length.
        gf->nullcds = remote ? QStringLiteral("select '") + Blanks(44)
                                   + QStringLiteral("ListVal'::varchar(250) LVal from dual")
                             : QStringLiteral("select '") + Blanks(101) + QStringLiteral("'::varchar(250) as lval");
        gf->dbdateformat = QStringLiteral("dd/mm/yyyy");
        gf->DbDateString = remote ? QStringLiteral("format(':value', 'dd/mm/yyyy hh:nn:ss')")
                                  : QStringLiteral("to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')");
        return QStringLiteral("Select now() as sdt ");
    case TDbKind::Unknown:
        break;
    }
    // An unknown type leaves gf untouched, and the empty result tells ConnectToDatabase that there
    // is no time query to set.
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Connecting

bool TDBManager::ConnectToDatabase(const QString& ConnectionName)
{
    Trace(QStringLiteral("ConnectToDatabase starts"));
    gf->dbtimetaken = 0;
    // Cleared at the start because the steps below report failure through this text, and any text
    // left in it is raised near the end.
    ErrorStr.clear();
    bool result = false;
    if (ConnectionName.isEmpty())
        return result;
    gf->Db_Conn_Lost = false;
    if (gf->exepath.isEmpty())
        gf->exepath = QDir::currentPath();
    const QString name = Trim(ConnectionName);
    // These modes need no driver object and no login here, so the connect routines, the sign-in
    // state and the connection number are all skipped.
    if (gf->RemoteLogin || gf->QvpLocalDB) {
        RemotePath(name);
        return true;
    }
    // From here on the registry reads descriptions from this document instead of the application
    // list.
    if (conXML)
        Connect->conXML = conXML;
    Connect->AddConnection(name);
    Connection = Connect->Connection;
    // A registered MariaDB record reads "mysql" since its last connect; connecting again must
    // not take it for MySQL (the MySQL routine, and the emulated number source that MariaDB
    // rejects), so every connect starts from the described type.
    Connection->DbType = Connection->DescribedDbType;
    // A sign-in settles its password anew; until it succeeds the connection has none to present.
    Connection->SignedIn = false;
    Connection->SignedInPassword.clear();
    // Taken after DbType is restored, so a MariaDB connection reads "mariadb" here on every
    // connect, not the "mysql" its last connect left.
    gf->dbase = Connection->DbType;
    gf->schemaname = Connection->ProjectName;
    // The old dataset is freed before its successor is built; a plain assignment would keep both
    // alive for a moment. The new one is bound to the record just made current.
    wdt.reset();
    wdt = std::make_unique<TXDS>(QStringLiteral("wdt"), Connection, gf);
    wdt->SetBuffered(true);

    // Called before the connect routine, while DbType still has its described value. The returned
    // query is kept aside, because wdt may run another statement first.
    const QString timeQuery = SetDialect(Connection->DbType, false);
    switch (Connection->Kind()) {
    case TDbKind::Access:
        AccessConnect();
        break;
    case TDbKind::MsSql:
        MsSqlConnect();
        break;
    case TDbKind::Oracle:
        OracleConnect();
        break;
    case TDbKind::MySql:
        MySqlConnect();
        // Runs only after the connect routine, since it queries the server through wdt.
        SetLowerCaseTableNameValue();
        break;
    case TDbKind::MariaDb:
        MariaDbConnect();
        SetLowerCaseTableNameValue();
        break;
    case TDbKind::Postgre:
        PostGreConnect();
        break;
    case TDbKind::Unknown:
        // Nothing could serve it: no dialect, no connect routine, no server clock.
        ErrorStr = QStringLiteral("Improper Database Type");
        break;
    }
    // Set only now because SetLowerCaseTableNameValue leaves its own statement in wdt;
    // GetServerDateTime below would otherwise find that one.
    if (!timeQuery.isEmpty())
        wdt->CDS->SetCommandText(timeQuery);
    // The server took this password: every reconnect of the connection presents it again.
    Connection->SignedIn = ErrorStr.isEmpty();
    // Settled before the next steps, so a failure to read the time or to take a connection number
    // does not undo the sign-in: the password remains available for a reconnect.
    Connection->SignedInPassword = Connection->SignedIn ? LoginPassword : QString();

    if (ErrorStr.isEmpty() && GetServerDT)
        ServerDateTime = GetServerDateTime();
    // ErrorStr is tested again because reading the time may have set it. With remoteOpen off no
    // number is taken, and the result stays false although the connection works.
    if (ErrorStr.isEmpty() && remoteOpen)
        result = OpenConnection();
    // The one place where collected errors become an exception. The record stays registered, and
    // the settings are not loaded.
    if (!ErrorStr.isEmpty())
        throw EDatabaseError(ErrorStr);
    if (SetDefaultValues)
        SetDefaults();
    Trace(QStringLiteral("ConnectToDatabase ends"));
    return result;
}

void TDBManager::RemotePath(const QString& name)
{
    // Must come before RemoteConnect: FillRecord reads this flag to leave Driver empty in local
    // mode.
    Connect->QvpLocalDB = gf->QvpLocalDB;
    if (conXML)
        Connect->conXML = conXML;
    Connect->RemoteConnect(name);
    Connection = Connect->Connection;
    // A name registered earlier keeps the address read the first time, because RemoteConnect does
    // not fill it again.
    gf->URL = Connection->URL;
    wdt.reset();
    wdt = std::make_unique<TXDS>(QStringLiteral("nolds_Login_ServerDateTime"), Connection, gf);
    wdt->SetBuffered(true);
    // In local mode the description decides the dialect. Otherwise gf->remotedbType is used as it
    // stands, so it must be set before connecting.
    if (gf->QvpLocalDB)
        gf->remotedbType = Connection->DbType;
    const QString timeQuery = SetDialect(gf->remotedbType, true);
    wdt->CDS->SetCommandText(timeQuery);
    // The time and the settings are read here whatever GetServerDT and SetDefaultValues say; those
    // switches apply to direct connections only.
    ServerDateTime = GetServerDateTime();
    SetDefaults();
}

void TDBManager::SetLowerCaseTableNameValue()
{
    try {
        wdt->CDS->SetCommandText(QStringLiteral("select @@global.lower_case_table_names as lowercasetablename"));
        wdt->open();
        // Mind the sense of the flag: it becomes true for the server value 0, where table names
        // are stored as given and compared with case, and false for 1 or 2.
        gf->lowercase_tablenames = wdt->CDS->FieldByName(QStringLiteral("lowercasetablename"))->AsString()
                                   == QLatin1String("0");
        wdt->close();
    } catch (const EQvError& e) {
        // A failed query does not stop the connect: it is logged, and the flag keeps its previous
        // value.
        LogLine(QStringLiteral("SetLowerCaseTableNameValue"), e.Message());
    }
}

void TDBManager::Disconnect(const QString& ConnectionName)
{
    try {
        const QString name = Trim(ConnectionName);
        // The named record becomes the current connection, even if another one was current, and an
        // unknown name leaves none. The record itself stays registered without its driver object
        // until RemoveConnection.
        Connection = Connect->GetConnectionRecord(name);
        if (!Connection)
            return;
        Trace(QStringLiteral("Disconnecting from db ") + name);
        // Driver is empty in local mode, so neither this block nor the ado one applies there.
        if (Connection->Driver == QLatin1String("dbx") && Connection->dbx) {
            TDbxConnection& d = *Connection->dbx;
            if (d.Connected()) {
                Trace(QStringLiteral("Disconnecting..."));
                d.Close();
                Trace(QStringLiteral("Disconnected..."));
            } else {
                Trace(QStringLiteral("Not connected..."));
            }
            if (Connection->Kind() == TDbKind::Oracle || Connection->Kind() == TDbKind::Postgre) {
                d.Params.Clear();
                d.Name.clear();
                Trace(QStringLiteral("Dbx name = ") + d.Name);
                d.ConnectionName.clear();
                Trace(QStringLiteral("ConnectionName  = ") + d.ConnectionName);
                d.DriverName.clear();
                Trace(QStringLiteral("DriverName  = ") + d.DriverName);
                d.GetDriverFunc.clear();
                Trace(QStringLiteral("GetDriverFunc  = ") + d.GetDriverFunc);
                d.LibraryName.clear();
                Trace(QStringLiteral("LibraryName  = ") + d.LibraryName);
                d.VendorLib.clear();
                Trace(QStringLiteral("VendorLib  = ") + d.VendorLib);
            }
            // Also ends the reference d, so nothing may use it afterwards. If Close raises, this
            // line is skipped and the object is freed with its record.
            Connection->dbx.reset();
        }
        if (Connection->Driver == QLatin1String("ado") && Connection->ado) {
            Trace(QStringLiteral("Disconnecting..."));
            Connection->ado->Close();
            Connection->ado.reset();
            Trace(QStringLiteral("Disconnected..."));
        }
        Trace(QStringLiteral("Successfully disconnected from db ") + name);
    } catch (const std::exception& e) {
        // Failures are traced and not passed on, which the destructor relies on when it
        // disconnects each record in turn.
        Trace(QStringLiteral("Disconnect error : ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// MariaDB version

void TDBManager::GetMariadbVersionParts(int& Major, int& Minor)
{
    TXDS q(QStringLiteral("versqry"), Connection, gf);
    // Keeps the text before the first hyphen: in "10.6.12-MariaDB" the hyphen is at position 8, so
    // 7 characters remain, "10.6.12". Without a hyphen the length is -1 and the result is empty.
    q.SetSqlText(QStringLiteral(" select substring(version(),1,locate('-',version())-1) as vers "));
    q.open();
    const QString text = q.fieldbyname(QStringLiteral("vers"))->AsString();
    q.close();
    const qsizetype point = text.indexOf(u'.');
    // Text without a point, the empty one included, counts as version 1.0, so a test for 10.x or
    // later answers no.
    if (point < 0) {
        Major = 1;
        Minor = 0;
        return;
    }
    // For "10.6.12" the point is at 2, rest is "6.12" and its own point is at 1, which gives 10
    // and 6. With no second point all of rest is the minor number.
    const QString rest = text.mid(point + 1, 20);
    const qsizetype next = rest.indexOf(u'.');
    Major = StrToInt(text.left(point));
    Minor = StrToInt(next < 0 ? rest : rest.left(next));
}

double TDBManager::GetMariadbVersion()
{
    int major = 0, minor = 0;
    GetMariadbVersionParts(major, minor);
    // major.minor with a point, whatever the regional decimal separator.
    return QStringLiteral("%1.%2").arg(major).arg(minor).toDouble();
}

bool TDBManager::MariadbVersionAtLeast(int Major, int Minor)
{
    int major = 0, minor = 0;
    GetMariadbVersionParts(major, minor);
    // Compares the parts as whole numbers: 10.11 meets 10.3 because 11 >= 3, and 11.0 meets 10.6
    // by its major number alone. Each call queries the server again.
    return major > Major || (major == Major && minor >= Minor);
}
