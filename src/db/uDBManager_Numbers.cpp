// Connection numbers and record ids of the session. A session that writes application data takes
// a connection number when it connects; the number and its counter make every record id of the
// session one that no other session can produce.

#include "uDBManager.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <algorithm>
#include <cmath>

namespace {

// The administration tool's own sessions take no number.
bool TakesNoNumber(const QString& dbmflag)
{
    return dbmflag == QLatin1String("qvpman") || dbmflag == QLatin1String("qvpmandrop");
}

// Connection numbers and counters are held as doubles but go into SQL and ids as plain digits, so
// no exponent or decimal point may appear. 57.0 gives "57". The sign test sends minus zero, which
// v >= 0 lets through, to the fixed form along with fractions and negatives.
QString WholeNumber(double v)
{
    // A whole number below 10^15 is its digits; the fixed form is asked only for the rest.
    if (v >= 0 && !std::signbit(v) && v < 1e15 && v == std::floor(v))
        return QString::number(qint64(v));
    return QString::number(v, 'f', 0);
}

// The value of a record id's digits. At most 15 of them, so the sum is exact and the same double
// the general number reading gives; anything else takes that reading.
double IdValue(const QString& id)
{
    // The length test comes first so that the sum below cannot overflow: 15 digits reach
    // 999999999999999 at most, well inside a qint64. An empty id reads as 0.
    if (id.isEmpty() || id.size() > 15)
        return id.toDouble();
    qint64 v = 0;
    for (const QChar c : id) {
        const char16_t d = c.unicode();
        if (d < u'0' || d > u'9')
            return id.toDouble();
        // "407" runs 4, 40, 407.
        v = v * 10 + (d - u'0');
    }
    return double(v);
}

// The first column of the first row of an open dataset.
QString FirstColumn(TXDS& q)
{
    // The dataset's query sits in either Dbx or Ado. The column is looked up by the name the
    // server reports, so the statements in FetchConnectNo need no agreed alias.
    const TXQuery* query = q.Dbx ? q.Dbx.get() : q.Ado.get();
    if (!query || query->FieldCount() == 0)
        throw EDatabaseError(QStringLiteral("No column returned"));
    return q.fieldbyname(query->Column(0).Name)->AsString();
}

} // namespace

bool TDBManager::OpenConnection()
{
    // Success here leaves LastNo and ConnectNo as they were and creates no datasets, so nothing on
    // this path prepares a later SaveToConnectInfo.
    if (TakesNoNumber(gf->dbmflag))
        return true;
    switch (Connection->Kind()) {
    case TDbKind::Oracle:
        return OracleOpenConnection();
    case TDbKind::MsSql:
        return MsSqlOpenConnection();
    case TDbKind::MySql:
        return MySqlOpenConnection();
    case TDbKind::Postgre:
        return PostGreOpenConnection();
    // These kinds draw no number from a sequence; they share out the rows of connectinfo
    // themselves, behind the gate table.
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return AccessOpenConnection();
}

bool TDBManager::OracleOpenConnection()
{
    Trace(QStringLiteral("OracleOpenConnection starts"));
    // The insert tail follows directly after the number in SourceOpenConnection, so it must supply
    // the remaining values and the closing bracket: number 57 gives "values (57,0,sysdate)". Here
    // both limits come from the settings object.
    const bool r = SourceOpenConnection(QStringLiteral("OracleOpenConnection"),
                                        QStringLiteral("SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno"),
                                        QStringLiteral(",0,sysdate)"), gf->MaxLastNo, gf->MaxConnectNo);
    Trace(QStringLiteral("OracleOpenConnection ends"));
    return r;
}

bool TDBManager::PostGreOpenConnection()
{
    // The cast in this statement and the text parameter bound for PostgreSQL in
    // SourceOpenConnection belong together; changing one without the other makes the comparison
    // mix types.
    return SourceOpenConnection(
        QStringLiteral("PostGreOpenConnection"),
        QStringLiteral("SELECT lastnumber FROM CONNECTINFO WHERE CAST(CONNECTNO AS VARCHAR) = :cno"),
        QStringLiteral(",0,now())"), 999999999, 9999);
}

bool TDBManager::MsSqlOpenConnection()
{
    return SourceOpenConnection(QStringLiteral("MsSqlOpenConnection"),
                                QStringLiteral("SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno"),
                                QStringLiteral(",0,getdate())"), gf->MaxLastNo, gf->MaxConnectNo);
}

bool TDBManager::MySqlOpenConnection()
{
    return SourceOpenConnection(QStringLiteral("MySqlOpenConnection"),
                                QStringLiteral("SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno"),
                                QStringLiteral(",0,sysdate())"), 999999999, 9999);
}

// Draws numbers until one has a counter with room left. Each number's row in connectinfo is looked
// up, or inserted when missing, and the first counter below the limit is taken over into
// Connection. Failures are logged under the caller's routine name and come back as false with
// ErrorStr set.
bool TDBManager::SourceOpenConnection(const QString& routine, const QString& selectRow, const QString& insertTail,
                                      double counterLimit, double attemptCap)
{
    bool result = false;
    bool exhausted = false;
    try {
        wcinfo = std::make_unique<TXDS>(QStringLiteral("q1"), Connection, gf);
        // This dataset outlives the call: SaveToConnectInfo and CloseConnection write through it,
        // and both take a null wtemp to mean that the session holds no number.
        wtemp = std::make_unique<TXDS>(QStringLiteral("q2"), Connection, gf);
        cinfo = std::make_unique<TXDS>(QStringLiteral("q3"), Connection, gf);
        const bool pg = Connection->Kind() == TDbKind::Postgre;
        for (double attempt = 1;; attempt += 1) {
            int n = -1;
            switch (Connection->Kind()) {
            case TDbKind::Oracle:
                n = GetOraConnectNo();
                break;
            case TDbKind::MsSql:
                n = GetMsSqlConnectNo();
                break;
            case TDbKind::Postgre:
                n = GetPgaConnectNo();
                break;
            case TDbKind::MySql:
            case TDbKind::MariaDb:
            case TDbKind::Access:
            case TDbKind::Unknown:
                n = GetMySqlConnectNo();
                break;
            }
            // FetchConnectNo has already logged the reason for a -1. Leaving with exhausted still
            // false selects the general error text below.
            if (n == -1)
                break;

            cinfo->close();
            cinfo->SetSqlText(selectRow);
            // PostgreSQL compares the number as text (the statement casts the column).
            if (pg)
                cinfo->parambyname(QStringLiteral("cno"))->SetAsString(QString::number(n));
            else
                cinfo->parambyname(QStringLiteral("cno"))->SetAsInteger(n);
            cinfo->open();
            double counter = 0;
            // No row means the number is new, so one is inserted with counter 0, the same value
            // the local counter already has.
            if (cinfo->eof()) {
                wcinfo->SetSqlText(QStringLiteral("insert into connectinfo (connectno, lastnumber, lastupdated ) values (")
                                   + QString::number(n) + insertTail);
                wcinfo->execsql();
            } else {
                // For a number that was handed out before, counting goes on from the stored value.
                // Starting at 0 again would repeat the ids made under it.
                counter = cinfo->fieldbyname(QStringLiteral("lastnumber"))->AsFloat();
            }
            cinfo->close();

            // GetPgaConnectNo has set the path to the login's schema and public alone. It is
            // widened here for the session's later statements: login "app" with schema "sales"
            // searches app, sales, public in that order, and the database name stands in when no
            // schema is set.
            if (pg) {
                QString path = QStringLiteral("SET SEARCH_PATH TO ") + PgIdentifier(LoginUser);
                if (!pg_SchemaName.isEmpty())
                    path += u',' + PgIdentifier(pg_SchemaName);
                else if (!pg_DbName.isEmpty())
                    path += u',' + PgIdentifier(pg_DbName);
                wtemp->SetSqlText(path + QStringLiteral(",public"));
                wtemp->execsql();
            }

            // The stored counter is the next one to use, and the limit itself is refused: with
            // 999999999, a counter of 999999998 is still accepted.
            if (counter < counterLimit) {
                Connection->LastNo = counter;
                Connection->ConnectNo = n;
                gf->SesCount = n;
                result = true;
                break;
            }
            // The test follows a full try, so a cap of 9999 gives up when the 10000th number also
            // turns out to be used up.
            if (attempt > attemptCap) {
                exhausted = true;
                break;
            }
        }
    } catch (const EQvError& e) {
        LogLine(routine, e.Message());
    } catch (const std::exception& e) {
        LogLine(routine, QString::fromUtf8(e.what()));
    }
    if (!result)
        ErrorStr = exhausted ? QStringLiteral("All connections are exhausted.")
                             : QStringLiteral("Error in getting connection.");
    try {
        if (cinfo)
            cinfo->close();
    } catch (const std::exception&) {
        // The allocation's outcome stands; a failed close changes nothing in it.
    }
    // wtemp and cinfo stay for the counter writes; the insert dataset has no further use.
    wcinfo.reset();
    return result;
}

// Runs one statement and reads its single value as an int. Every exception caught here is logged
// and turned into -1, which the caller treats as failure, so a sequence must not hand out -1
// itself.
int TDBManager::FetchConnectNo(const QString& routine, const QString& statement, const QString& before)
{
    try {
        TXDS q(QStringLiteral("q4"), Connection, gf);
        // The preparing statement goes through the same dataset and connection, because a search
        // path holds just for the session that set it.
        if (!before.isEmpty()) {
            q.SetSqlText(before);
            q.execsql();
        }
        q.SetSqlText(statement);
        q.open();
        if (q.eof())
            throw EDatabaseError(QStringLiteral("No number returned"));
        bool ok = false;
        const int n = Trim(FirstColumn(q)).toInt(&ok);
        q.close();
        // Text that is no number, or one beyond the range of int, ends in the same handlers as an
        // empty result and is logged once.
        if (!ok)
            throw EDatabaseError(QStringLiteral("No number returned"));
        return n;
    } catch (const EQvError& e) {
        LogLine(routine, e.Message());
    } catch (const std::exception& e) {
        LogLine(routine, QString::fromUtf8(e.what()));
    }
    return -1;
}

int TDBManager::GetOraConnectNo()
{
    return FetchConnectNo(QStringLiteral("GetOraConnectNo"), QStringLiteral("select ConnectNoSeq.NextVal from Dual"));
}

int TDBManager::GetPgaConnectNo()
{
    // The sequence is named without a schema, so the path must be set first or the name may not
    // resolve to the login's own sequence.
    return FetchConnectNo(QStringLiteral("GetPgaConnectNo"), QStringLiteral(" Select nextval('connectnoseq') "),
                          QStringLiteral("SET SEARCH_PATH TO ") + PgIdentifier(LoginUser) + QStringLiteral(",public"));
}

// With nocount on, the row counts of the batch's statements do not come ahead of the select, whose
// single value FetchConnectNo reads.
int TDBManager::GetMsSqlConnectNo()
{
    // The procedure's output parameter is read back in the same batch.
    return FetchConnectNo(QStringLiteral("GetMsSqlConnectNo"),
                          QStringLiteral("set nocount on; declare @cno integer; set @cno = 0; "
                                         "exec GetNextVal @cno output; select @cno as cno"));
}

int TDBManager::GetMySqlConnectNo()
{
    // MariaDB has built-in sequences from 10.3 on, and there nextval takes the sequence's bare
    // name. Otherwise nextval has to be a function stored in the database, which gets the name as
    // a string. The kind is read from gf->dbase, not from the connection.
    const bool native = DbKindOf(gf->dbase) == TDbKind::MariaDb && MariadbVersionAtLeast(10, 3);
    return FetchConnectNo(QStringLiteral("GetMySqlConnectNo"),
                          native ? QStringLiteral(" Select nextval(connectno) ")
                                 : QStringLiteral(" Select nextval('connectno') "));
}

QString TDBManager::ServerTimeLiteral(TDateTime t) const
{
    // DbDateString is a pattern; its ":value" marker is replaced by the converted time, and the
    // result is pasted into the SQL text rather than bound.
    return gf->FindAndReplace(gf->DbDateString, QStringLiteral(":value"),
                              gf->ConvertToDBDateTime(Connection->DbType, t));
}

// Takes over a connectinfo row that is free or long idle, or adds one numbered after the highest.
// The gate table keeps two sessions from choosing the same row, and the transaction keeps a
// half-done choice from staying behind.
bool TDBManager::AccessOpenConnection()
{
    wcinfo = std::make_unique<TXDS>(QStringLiteral("q1"), Connection, gf);
    wtemp = std::make_unique<TXDS>(QStringLiteral("q2"), Connection, gf);
    cinfo = std::make_unique<TXDS>(QStringLiteral("q3"), Connection, gf);
    cinfo->SetBuffered(true);
    cilock = std::make_unique<TXDS>(QStringLiteral("q4"), Connection, gf);

    cilock->SetSqlText(QStringLiteral("select max(connectno) as cno from connectinfo"));
    cilock->open();
    const double m = cilock->eof() ? 0 : cilock->fieldbyname(QStringLiteral("cno"))->AsFloat();
    cilock->close();

    // Nothing has been changed in connectinfo yet, so a gate that cannot be had needs no rollback
    // and no GateOpen.
    if (!Gateclose()) {
        ErrorStr = QStringLiteral("Failed in Gateclose");
        cilock.reset();
        wcinfo.reset();
        return false;
    }
    // Every return after the gate has been taken runs this, since the gate table would otherwise
    // keep other sessions out. A failed drop is logged and does not alter the result.
    auto release = [this] {
        try {
            GateOpen();
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("OpenConnection"), e.Message());
        }
        cilock.reset();
        wcinfo.reset();
    };
    // Tells the handler whether there is a transaction to roll back; an error while preparing the
    // query or starting the transaction comes before that.
    bool inTransaction = false;
    try {
        // A row is free when its session signed off, which sets active to 'F', or when it has not
        // been written for over a day. The second case recovers numbers of sessions that ended
        // without CloseConnection.
        cilock->SetSqlText(
            QStringLiteral("select * from connectinfo where (active = :act) OR (now()-LASTUPDATED > 1)"));
        cilock->parambyname(QStringLiteral("act"))->SetAsString(QStringLiteral("F"));
        StartTransaction(Connection->ConnectionName);
        inTransaction = true;
        cilock->open();
        const QString T = ServerTimeLiteral(GetServerDateTime());
        if (cilock->eof()) {
            // The highest number itself may be used: with MaxConnectNo 9999, a maximum of 9998
            // still yields 9999, while 9999 is refused.
            if (m + 1 > gf->MaxConnectNo) {
                RollBack(Connection->ConnectionName);
                release();
                ErrorStr = QStringLiteral("Connections exhausted");
                return false;
            }
            wcinfo->SetSqlText(QStringLiteral("insert into connectinfo (connectno, lastnumber, lastupdated, active) values (")
                               + WholeNumber(m + 1) + QStringLiteral(",0,") + T + QStringLiteral(",'T')"));
            wcinfo->execsql();
            Connection->LastNo = 0;
            Connection->ConnectNo = int(m + 1);
        } else {
            double counter = cilock->fieldbyname(QStringLiteral("lastnumber"))->AsFloat();
            if (counter > gf->MaxLastNo)
                counter = 0;
            // Number and counter are read before the close, after which the dataset's row is gone.
            const int no = cilock->fieldbyname(QStringLiteral("connectno"))->AsInteger();
            cilock->close();
            wcinfo->SetSqlText(QStringLiteral("update connectinfo set lastupdated=") + T + QStringLiteral(", lastnumber=")
                               + WholeNumber(counter) + QStringLiteral(", active='T' where connectno = ")
                               + QString::number(no));
            wcinfo->execsql();
            Connection->LastNo = counter;
            Connection->ConnectNo = no;
        }
        // The commit must come before the gate opens. In the other order the next session could
        // search connectinfo while this row still looks free.
        Commit(Connection->ConnectionName);
        release();
        gf->SesCount = Connection->ConnectNo;
        return true;
    } catch (const EQvError& e) {
        LogLine(QStringLiteral("OpenConnection"), e.Message());
        if (inTransaction) {
            try {
                RollBack(Connection->ConnectionName);
            } catch (const EQvError&) {
                // The failure reported is the first one.
            }
        }
        release();
        ErrorStr = e.Message();
        return false;
    }
}

// Creating a table works as a lock across sessions: the database lets one creator succeed and
// refuses the name to the others until the table is dropped. Up to 100 tries follow each other
// without a wait, each failure being logged. After true, the caller owes a GateOpen.
bool TDBManager::Gateclose()
{
    for (int i = 0; i < 100; ++i) {
        try {
            wtemp->SetSqlText(QStringLiteral("create table connecttemp (connecttempid integer)"));
            wtemp->execsql();
            return true;
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("GateClose"), e.Message());
        }
    }
    ShowMessage(QStringLiteral("Unable to connect in GateClose."));
    return false;
}

// A failed drop shows as an exception from execsql, which the release step of AccessOpenConnection
// catches.
bool TDBManager::GateOpen()
{
    wtemp->SetSqlText(QString());
    wtemp->SetSqlText(QStringLiteral("drop table connecttemp"));
    wtemp->execsql();
    return false;
}

void TDBManager::CloseConnection(pConnection)
{
    // Can be called on a session that never got as far as a number: each of these conditions means
    // there is no row to give back.
    if (!gf || TakesNoNumber(gf->dbmflag) || !wtemp || !Connection || Connection->DbType.isEmpty())
        return;
    switch (Connection->Kind()) {
    // The rows of these kinds are inserted without an active mark, and their numbers come from a
    // sequence, so there is nothing to release.
    case TDbKind::Oracle:
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::Postgre:
        return;
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    try {
        // With 'F' the row can be taken by the next AccessOpenConnection at once instead of after
        // a day.
        wtemp->SetSqlText(QStringLiteral("update connectinfo set active = 'F' where connectno = ")
                          + QString::number(Connection->ConnectNo));
        wtemp->execsql();
    } catch (const EQvError& e) {
        LogLine(QStringLiteral("CloseConnection"), e.Message());
    }
}

// Stores c's counter in its connectinfo row and renews the row's time. The SQL dialect follows the
// manager's own Connection, while the number and counter come from c. Oracle, SQL Server and
// PostgreSQL get one try, with errors passed to the caller; the rest are retried.
void TDBManager::SaveToConnectInfo(pConnection c)
{
    if (!wtemp)
        throw EDatabaseError(QStringLiteral("This session holds no connection number."));
    const TDbKind kind = Connection->Kind();
    if (kind == TDbKind::Oracle || kind == TDbKind::MsSql) {
        wtemp->SetSqlText(kind == TDbKind::Oracle
                              ? QStringLiteral("update connectinfo set lastnumber=:lc,lastupdated=sysdate where connectno = :cn")
                              : QStringLiteral("update connectinfo set lastnumber=:lc,lastupdated=getdate() where connectno = :cn"));
        wtemp->parambyname(QStringLiteral("lc"))->SetAsFloat(c->LastNo);
        wtemp->parambyname(QStringLiteral("cn"))->SetAsInteger(c->ConnectNo);
        wtemp->execsql();
        return;
    }
    if (kind == TDbKind::Postgre) {
        // The counter is written as digits in the statement, and the number is compared as text,
        // as in PostGreOpenConnection.
        wtemp->SetSqlText(QStringLiteral("update connectinfo set lastnumber= ") + WholeNumber(c->LastNo)
                          + QStringLiteral(",lastupdated=now() WHERE CAST(CONNECTNO AS VARCHAR) = :cn"));
        wtemp->parambyname(QStringLiteral("cn"))->SetAsString(QString::number(c->ConnectNo));
        wtemp->execsql();
        return;
    }
    const bool mysql = kind == TDbKind::MySql;
    constexpr int kAttempts = 99;
    // A failed write is logged and tried again from the start, with the server time read afresh
    // where it is used. The 99th failure is passed on to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            if (mysql) {
                wtemp->SetSqlText(
                    QStringLiteral("update connectinfo set lastnumber=:lc,lastupdated=sysdate() where connectno = :cn"));
            } else {
                const TDateTime server = GetServerDateTime();
                Trace(QStringLiteral("Actual Server Date time : ") + FormatDateTime(QStringLiteral("c"), server));
                const QString T = ServerTimeLiteral(server);
                Trace(QStringLiteral("Server Date time : ")
                      + FormatDateTime(gf->ShortDateFormat.ShortDateFormat, server, gf->ShortDateFormat));
                cinfo->close();
                cinfo->SetSqlText(QStringLiteral("select lastupdated from connectinfo where connectno = ")
                                  + QString::number(c->ConnectNo));
                cinfo->open();
                const TDateTime stored = cinfo->fieldbyname(QStringLiteral("lastupdated"))->AsDateTime();
                Trace(QStringLiteral("Actual Last updated time : ") + FormatDateTime(QStringLiteral("c"), stored));
                Trace(QStringLiteral("Last updated time : ")
                      + FormatDateTime(gf->ShortDateFormat.ShortDateFormat, stored, gf->ShortDateFormat));
                cinfo->close();
                // The whole part of a TDateTime counts days, so calendar days are compared: stored
                // 45000.9 against server 45001.1 differs by 1 and passes, against 45002.0 by 2 and
                // is refused. After such a gap AccessOpenConnection may have given the row to
                // another session, whose counter this write would overwrite.
                if (std::floor(double(server)) - std::floor(double(stored)) > 1)
                    throw EDatabaseError(QStringLiteral("Invalid connection"));
                wtemp->SetSqlText(QStringLiteral("update connectinfo set lastupdated=") + T
                                  + QStringLiteral(",lastnumber=:lc where connectno = :cn"));
            }
            wtemp->parambyname(QStringLiteral("lc"))->SetAsFloat(c->LastNo);
            wtemp->parambyname(QStringLiteral("cn"))->SetAsInteger(c->ConnectNo);
            wtemp->execsql();
            return;
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("SaveToConnectInfo"), e.Message());
            if (attempt >= kAttempts)
                throw;
        }
    }
}

namespace {

// The number of digits of a whole number from 0 below 10^15, -1 for anything else.
int WholeDigits(double v)
{
    // The test is written as a negation so that NaN, which fails every comparison, gives -1 too.
    if (!(v >= 0 && !std::signbit(v) && v < 1e15 && v == std::floor(v)))
        return -1;
    qint64 n = qint64(v);
    int d = 1;
    // 407 passes through 40 to 4 and counts 3 digits; 0 skips the loop and counts 1.
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

qint64 PowerOfTen(int n)
{
    // Zero or less gives 1. A qint64 holds powers up to 10^18, and IdFromParts asks for 10^15 at
    // most.
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The record id Gen_id's text gives, made from the numbers themselves: the text is all digits
// here, at most 15 of them, so its value is the sum of its parts. False where the text could hold
// anything else (a negative site, a counter that is no whole number) or would be refused.
bool IdFromParts(const TGeneralFunctions& gf, const TConnection& c, double& id)
{
    // The limits are used for their widths: MaxConnectNo 9999 gives W = 4 and MaxLastNo 999999999
    // gives V = 9.
    const int W = WholeDigits(gf.MaxConnectNo), V = WholeDigits(gf.MaxLastNo);
    const int siteDigits = WholeDigits(double(c.SiteNo)), connDigits = WholeDigits(double(c.ConnectNo));
    const int lastDigits = WholeDigits(c.LastNo);
    // A connection number wider than W is left to the text route in Gen_id, which raises the range
    // error with the id in it.
    if (W < 0 || V < 0 || siteDigits < 0 || connDigits < 0 || lastDigits < 0 || connDigits > W)
        return false;
    // The site, the connection number padded to W and, in the old form, its last digit, then
    // the counter (padded to its width in the fixed forms).
    const bool oldForm = !gf.NewGen && gf.MaxSiteNo == 999;
    const int digits = siteDigits + W + (oldForm ? 1 : 0);
    int lastWidth = lastDigits;
    if (!gf.NewGen) {
        const int width = oldForm ? V - 1 : V;
        // A width of 0 occurs in the old form when V is 1. It means no fixed place, so the counter
        // is not refused here, just as Gen_id checks it only for a positive width.
        if (width > 0 && lastDigits > width)
            return false;
        // With a positive width the counter fits by now and the width wins; the maximum matters
        // for width 0, where the counter takes its own length.
        lastWidth = std::max(width, lastDigits);
    }
    if (digits + lastWidth > 15)
        return false;
    // Multiplying by the power of ten leaves W places for the connection number, zeros included:
    // site 1, number 57 and W = 4 give 10057. The site is widened first so the product is not
    // formed in int.
    qint64 head = qint64(c.SiteNo) * PowerOfTen(W) + c.ConnectNo;
    if (oldForm) {
        const int d = c.ConnectNo % 10;
        head = head * 10 + (d == 0 ? 1 : d);
    }
    // Continuing in the old form with V = 9, the head is 100577 and the counter gets 8 places, so
    // counter 123 gives 10057700000123, the same digits the padded text would have.
    id = double(head * PowerOfTen(lastWidth) + qint64(c.LastNo));
    return true;
}

} // namespace

// Builds an id from site, connection number and the current counter, then moves the counter on and
// stores it, at once or when the hold ends. The counter is raised before the write, so an id whose
// write fails is skipped in this session and not issued twice. A local database gets 0 and uses up
// no number.
double TDBManager::Gen_id(pConnection c)
{
    if (gf->QvpLocalDB)
        return 0;
    if (!c || c->ConnectNo < 0)
        throw EDatabaseError(QStringLiteral("This session holds no connection number."));
    // Every saved row takes an id: it is made from the numbers, the text only where it is needed.
    double fast = 0;
    if (IdFromParts(*gf, *c, fast)) {
        c->LastNo += 1;
        // Under a hold the write is put off and just one connection is remembered. When ids are
        // asked for another one, the earlier connection's counter is written first, or it would be
        // lost.
        if (IdWritesHeld > 0) {
            if (FHeldIdConnection && FHeldIdConnection != c)
                WriteHeldIdCounter();
            FHeldIdConnection = c;
            return fast;
        }
        SaveToConnectInfo(c);
        return fast;
    }
    // From here the id is put together as text with the same layout as in IdFromParts; a change to
    // the layout must be made in both or the two routes yield different ids.
    const int W = int(WholeNumber(gf->MaxConnectNo).size());
    const int V = int(WholeNumber(gf->MaxLastNo).size());
    const QString site = QString::number(c->SiteNo);
    const QString conn = QString::number(c->ConnectNo);
    const QString last = WholeNumber(c->LastNo);
    QString id;
    int lastWidth = 0;
    if (gf->NewGen) {
        // The counter is not padded in this form: site 1, number 57, W = 4 and counter 123 give
        // 10057123.
        id = site + gf->LeftPad(conn, W, u'0') + last;
    } else if (gf->MaxSiteNo == 999) {
        QChar d = conn.back();
        if (d == u'0')
            d = u'1';
        // The extra digit takes one place from the counter, so the id keeps the length it has in
        // the padded form below: 1 + 8 instead of 9 for V = 9.
        lastWidth = V - 1;
        id = site + gf->LeftPad(conn, W, u'0') + d + gf->LeftPad(last, lastWidth, u'0');
    } else {
        lastWidth = V;
        id = site + gf->LeftPad(conn, W, u'0') + gf->LeftPad(last, lastWidth, u'0');
    }
    // A part wider than its place would run into the next one, and a double holds 15 digits
    // exactly: either way the id could equal one another session produces.
    if (conn.size() > W || (lastWidth > 0 && last.size() > lastWidth) || id.size() > 15)
        throw EDatabaseError(QStringLiteral("Record id out of range: ") + id);
    const double result = IdValue(id);
    c->LastNo += 1;
    if (IdWritesHeld > 0) {
        if (FHeldIdConnection && FHeldIdConnection != c)
            WriteHeldIdCounter();
        FHeldIdConnection = c;
        return result;
    }
    SaveToConnectInfo(c);
    return result;
}

// One write covers all ids made since the last one, because the row holds just the latest counter.
// The pointer is cleared before saving, so a write that throws is not repeated by a later call.
void TDBManager::WriteHeldIdCounter()
{
    pConnection c = FHeldIdConnection;
    FHeldIdConnection = nullptr;
    if (c)
        SaveToConnectInfo(c);
}

TIdWritesHold::~TIdWritesHold()
{
    // Finish has already ended this hold.
    if (!FDbm)
        return;
    // Holds can be nested; an inner one merely lowers the count, and the outermost writes the
    // counter.
    if (--FDbm->IdWritesHeld > 0)
        return;
    try {
        FDbm->WriteHeldIdCounter();
    } catch (const EQvError&) {
        // Left on a failure, which is what the caller sees; it rolls the transaction back.
    }
}

void TIdWritesHold::Finish()
{
    TDBManager* dbm = FDbm;
    // Cleared before the write, so the destructor does nothing more even if the write throws.
    // Here, unlike in the destructor, that exception reaches the caller, who can still fail the
    // transaction.
    FDbm = nullptr;
    if (dbm && --dbm->IdWritesHeld == 0)
        dbm->WriteHeldIdCounter();
}
