/*
 * Creates throwaway applications on a PostgreSQL or MariaDB test server, signs a session in to
 * each, fills them with known rows and reads those rows back as text for comparison. NewApp builds
 * the platform tables through an administrator's session, then opens the application's own session
 * and a store on top of it. The fixture's helpers forward to free functions that need just a
 * TDBManager, so a session not held in Apps can be filled and read the same way. Apps owns every
 * application made, and TearDown closes each session before dropping what it left on the server.
 */
#include "TransferTestSupport.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Format.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uConnect.h"
#include "uDbKind.h"

#include <QDateTime>
#include <QDir>
#include <QTreeWidget>

namespace {

const QString kAppPassword = QStringLiteral("Rru_pw1");

bool Pg(const TTransferApp& app)
{
    return app.Kind == QLatin1String("PG");
}

} // namespace

// The store was built on the raw Dbm pointer, so it goes first; the session must outlive it. The
// destructor is defined here because the header only forward-declares both classes, and unique_ptr
// needs the complete types to delete them.
TTransferApp::~TTransferApp()
{
    Store.reset();
    Dbm.reset();
}

void TransferTest::TearDown()
{
    for (auto& app : Apps) {
        // Name, server and kind are copied out because reset() destroys the application, while the
        // drop needs them afterwards. The session has to be gone by then, since the drop removes
        // the very user it is signed in as.
        const QString user = app->Name;
        const TestServer server = app->Server;
        const bool pg = Pg(*app);
        app.reset();
        DropApplicationUser(server, pg ? "PG" : "MY", user);
    }
    Apps.clear();
    AppTablesTest::TearDown();
}

// Any kind other than "PG" takes the MariaDB path. One unique name serves as application name,
// database user and, on PostgreSQL, schema.
TTransferApp* TransferTest::NewApp(const TestServer& server, const char* kind)
{
    auto app = std::make_unique<TTransferApp>();
    app->Kind = QLatin1String(kind);
    app->Server = server;
    app->Name = UniqueTestName(QStringLiteral("qvrru"));
    const bool pg = Pg(*app);
    const QString type = pg ? QStringLiteral("postgre") : QStringLiteral("mariadb");
    TTransferApp* result = app.get();
    // Handed to Apps before anything is made on the server, so that TearDown also cleans up after
    // a creation that fails halfway. The raw pointer stays valid because the vector moves the
    // unique_ptr, not the object.
    Apps.push_back(std::move(app));
    try {
        if (pg) {
            TPlainConnection admin(server, "PG");
            // The applications on PostgreSQL share this one database, so it may exist already; the
            // outcome of the statement is not looked at.
            admin.TryExec(QStringLiteral("create database vazedida"));
        }
        auto admin = AdminSession(server, type);
        auto a = NewAppTables(*admin, type, result->Name, result->Name, HostPort(server));
        a->ValidateUser(result->Name, QStringLiteral("User"));
        a->CreateDBUser(result->Name, kAppPassword);
        if (!a->CreateTables()) {
            ADD_FAILURE() << "tables not created";
            return nullptr;
        }
        a->AddAppNode();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "creating the application failed: " << e.what();
        return nullptr;
    }
    // Signed in as the window signs in to an application: through qvapps.xml and the password file.
    result->Dbm = std::make_unique<TDBManager>();
    // The log, paths, version and names are set on the session's own settings object before
    // ConnectToDatabase is called.
    TGeneralFunctions& gf = *result->Dbm->gf;
    gf.DoDebug->Qvp_logfname = Home() + QStringLiteral("/session.log");
    gf.exepath = Home();
    gf.StartPath = Home() + u'/';
    gf.Qvp_logstr = QStringLiteral("T :tester");
    gf.exeverno = QStringLiteral("11.0.0.0");
    gf.connectionname = result->Name;
    gf.AppName = result->Name;
    result->Dbm->ConnectToDatabase(result->Name);
    // A refused sign-in is read from ErrorStr, as this call is outside the try block above. The
    // store is made only once the session is known to be good.
    if (!result->Dbm->ErrorStr.isEmpty()) {
        ADD_FAILURE() << "sign-in failed: " << result->Dbm->ErrorStr.toStdString();
        return nullptr;
    }
    gf.dbmflag = QStringLiteral("qvpman");
    result->Store = std::make_unique<TQvProvider>(result->Dbm.get());
    return result;
}

// Best effort: an exception ends the cleanup quietly, so a server that cannot be reached does not
// fail a test that has already finished.
void DropApplicationUser(const TestServer& server, const char* kind, const QString& user)
{
    try {
        TPlainConnection admin(server, kind);
        if (QLatin1String(kind) == QLatin1String("PG")) {
            // DROP OWNED and DROP SCHEMA act on the connected database only, hence a second
            // connection into it. They come before the role is dropped, because PostgreSQL refuses
            // to drop a role that still owns objects.
            TPlainConnection inDb(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
            if (inDb.Ok()) {
                inDb.TryExec(QStringLiteral("drop owned by \"%1\"").arg(user));
                inDb.TryExec(QStringLiteral("drop schema if exists \"%1\" cascade").arg(user));
            }
            admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(user));
        } else {
            admin.TryExec(QStringLiteral("drop user if exists `%1`").arg(user));
            admin.TryExec(QStringLiteral("drop database if exists `%1`").arg(user));
        }
    } catch (const std::exception&) {
    }
}

void TransferTest::Exec(TTransferApp& app, const QString& sql)
{
    ExecOn(*app.Dbm, sql);
}

QStringList TransferTest::Rows(TTransferApp& app, const QString& sql)
{
    return RowsOf(*app.Dbm, sql);
}

void TransferTest::FillSource(TTransferApp& app)
{
    FillTransferSource(*app.Dbm);
}

QStringList TransferTest::ObjectRows(TTransferApp& app)
{
    return TransferObjectRows(*app.Dbm);
}

void ExecOn(TDBManager& dbm, const QString& sql)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(sql);
    x->execsql();
}

// A row of 'A' and null gives "A|<null>", so a null stays distinct from an empty string. A "|"
// inside a value is not escaped.
QStringList RowsOf(TDBManager& dbm, const QString& sql)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    x->open();
    QStringList rows;
    TClientDataSet& cds = *x->CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList values;
        for (int i = 0; i < cds.FieldCount(); ++i) {
            TField* f = cds.Fields(i);
            values << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        }
        rows << values.join(u'|');
    }
    x->close();
    return rows;
}

QString StampAsListed(TDBManager& dbm, const QString& table, const QString& name)
{
    // Quotes in the name are doubled for the SQL literal; the table name goes in as given. Both
    // are passed in one arg() call, so a "%1" inside the name is not replaced in turn.
    const QString quoted = QString(name).replace(u'\'', QStringLiteral("''"));
    const QStringList rows =
        RowsOf(dbm, QStringLiteral("select updatedon from %1 where name = '%2'").arg(table, quoted));
    // Exactly one row must match, so a definition stored over several pieces under one name is
    // reported as a failure.
    if (rows.size() != 1) {
        ADD_FAILURE() << table.toStdString() << " " << name.toStdString() << ": " << rows.size() << " rows";
        return QString();
    }
    const bool yearFirst = DbMySqlFamily(dbm.Connection->Kind());
    const QString form = yearFirst ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("dd/MM/yyyy HH:mm:ss");
    // Both forms are 19 characters long, so the cut drops fractions of a second: "2025-03-12
    // 10:11:12.000" is read as "2025-03-12 10:11:12". A null arrives as "<null>", does not parse
    // and ends in the failure below.
    const QDateTime stored = QDateTime::fromString(rows[0].trimmed().left(19), form);
    if (!stored.isValid()) {
        ADD_FAILURE() << table.toStdString() << " " << name.toStdString() << ": stamp " << rows[0].toStdString();
        return QString();
    }
    return DateTimeToStr(QDateTimeToDateTime(stored), dbm.gf->ShortDateFormat);
}

void FillTransferSource(TDBManager& app)
{
    // The document is cut in the middle of the entry's text, so neither piece is well-formed XML
    // alone; only joining them in blobno order gives it back.
    const QString part1 = QStringLiteral("<root><entry a=\"1\">") + QString(40, u'x');
    const QString part2 = QStringLiteral("</entry></root>");
    // Only this table is emptied first; the other inserts add to what their tables hold.
    ExecOn(app, QStringLiteral("delete from qvuseraccess"));
    ExecOn(app, QStringLiteral("insert into qvuseraccess (rname, sname, stype, props, blobno, updatedon, actflag) values "
                             "('Sales', 'sinv', 't', '<root><view/></root>', 1, '12/03/2025 10:11:12', 'T'), "
                             "('Sales', 'ivstock', 'i', '%1', 1, '12/03/2025', 'F'), "
                             "('Sales', 'ivstock', 'i', '%2', 2, '12/03/2025', 'F'), "
                             "('Sales', 'pgmain', 'p', '<root/>', 1, '01/01/2024', 'T'), "
                             "('stock', 'sitem', 't', '<root><edit/></root>', 1, '02/02/2024', 'T')")
                  .arg(part1, part2));
    ExecOn(app, QStringLiteral("insert into qvusergroups (groupno, groupname, userroles, actflag) values "
                             "(11, 'Clerk', 'Sales,stock', 'T'), (12, 'auditor', 'ghost', 'F')"));
    ExecOn(app, QStringLiteral("insert into qvusers (username, password, usergroup, groupno, build, manage, tools, email, "
                             "pageaccess, active, reportingto, isfirsttime, workflow, webskin, send, actflag, logintry, "
                             "pwdexpdays, importstruct, language_access, language, exportstruct, quveramanager, pwd, "
                             "accesscode, appparams, appmanager, repostgenmap, debug, carddetails) values "
                             "('Anna', 'd41d8cd98f00b204e9800998ecf8427e', 'Clerk', 11, 'T', 'F', 'T', 'anna@example.org', "
                             "'home,sales', 'T', 'Boss', 'F', 'T', 'blue', 'F', 'T', 3, 90, 'T', 'F', 'English', 'F', "
                             "'F', 'T', 'AC1', 'T', 'F', 'T', 'F', '<card no=\"7\"/>')"));
    // Each start and end has its own time of day, none at midnight, so a lost time or a swapped
    // pair shows up in a comparison.
    ExecOn(app, QStringLiteral("insert into qvuserlevelgroups (username, usergroup, startdate, enddate) values "
                             "('Anna', 'Clerk', '2024-05-06 07:08:09', '2026-01-02 03:04:05'), "
                             "('Anna', 'auditor', '2024-06-07 10:11:12', '2027-02-03 04:05:06'), "
                             "('Bob', 'Clerk', '2024-07-08 09:10:11', '2028-03-04 05:06:07')"));
}

// Names are matched and sorted in lower case, so the order does not hang on the server's
// collation, and blobno last keeps the pieces in sequence. Freshly filled, and with no other rows
// of these names, it gives ten strings: five entries, two roles, one user and Anna's two role
// rows. Bob's row is not read.
QStringList TransferObjectRows(TDBManager& app)
{
    QStringList rows;
    rows << RowsOf(app, QStringLiteral("select rname, sname, stype, props, blobno, updatedon, actflag from qvuseraccess "
                                     "where lower(rname) in ('sales', 'stock') order by lower(rname), sname, stype, blobno"));
    rows << RowsOf(app, QStringLiteral("select groupno, groupname, userroles, actflag from qvusergroups where "
                                     "lower(groupname) in ('clerk', 'auditor') order by lower(groupname)"));
    rows << RowsOf(app, QStringLiteral("select username, password, usergroup, groupno, build, manage, tools, email, "
                                     "pageaccess, active, reportingto, isfirsttime, workflow, webskin, send, actflag, "
                                     "logintry, pwdexpdays, importstruct, language_access, language, exportstruct, "
                                     "quveramanager, pwd, accesscode, appparams, appmanager, repostgenmap, debug, "
                                     "carddetails from qvusers where lower(username) = 'anna'"));
    rows << RowsOf(app, QStringLiteral("select username, usergroup, startdate, enddate from qvuserlevelgroups where "
                                     "lower(username) = 'anna' order by lower(usergroup)"));
    return rows;
}

QStringList TransferRolePeriods(TDBManager& app)
{
    const bool pg = app.Connection && app.Connection->DbType == QLatin1String("postgre");
    // The server formats the dates itself, so both kinds return the same text, such as
    // "Clerk|2024-05-06 07:08:09|2026-01-02 03:04:05". arg() replaces only a % followed by a
    // digit, which leaves %Y or %H for date_format.
    const auto text = [pg](const char* column) {
        return pg ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(QLatin1String(column))
                  : QStringLiteral("date_format(%1, '%Y-%m-%d %H:%i:%s')").arg(QLatin1String(column));
    };
    return RowsOf(app, QStringLiteral("select usergroup, %1, %2 from qvuserlevelgroups where lower(username) = 'anna' "
                                      "order by lower(usergroup)")
                           .arg(text("startdate"), text("enddate")));
}

void TransferTest::SetLocalProps(TTransferApp& app, const QList<QPair<QString, QString>>& values)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<Qvprops/>"));
    for (const auto& v : values)
        doc->DocumentElement().AddChild(v.first).SetText(v.second);
    // Replaces all earlier settings. LocalProps is the root element of the document in QvProps, so
    // the two are set together.
    app.Dbm->gf->QvProps = doc;
    app.Dbm->gf->LocalProps = doc->DocumentElement();
}

// Hidden files count, subfolders do not, and a folder that does not exist gives an empty list.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Looks at the first column of top-level rows; child rows and partly checked boxes are not
// counted.
int TickedRows(const QTreeWidget* list)
{
    int n = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        n += list->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    return n;
}
