// The definition import engine in a service run, as a new application's default structures run:
// 10,000 qvusers rows of a data packet (.tab with its .fld) imported by table data against the
// same delete and inserts in one transaction run by psql -f and mariadb < file; and 100 generated
// structures imported on PostgreSQL against storing the same documents by SetStructure plus
// their tables (as the import made them: columns, keys, constraints and indexes read from the
// catalogue) created by psql -f; the same at 1,000 structures, and how the cost per structure
// grows from 100 to 1,000, on PostgreSQL and on MariaDB.
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*;
// psql and mariadb must be on the path.

#include "BenchAppSession.h"
#include "BenchRatio.h"
#include "BenchServers.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uAppTables.h"
#include "uAppTablesCatalogue.h"
#include "uDefinitionIndexes.h"
#include "uDBManager.h"
#include "uExportStructObj.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportObjects.h"
#include "uImportStructDef.h"
#include "uNevraCloudObj.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// The seeding, the script and the row check all follow this constant, but the titles in main spell
// the figure 10000 out, so a new value needs new titles too.
constexpr int kUsers = 10000;
// The default size of a StructuresTarget. The large targets use kStructures * kGrowth = 1000, and
// the titles in main carry both figures as plain text.
constexpr int kStructures = 100;
// The application ten times as big, for the growth of the cost per structure.
constexpr int kGrowth = 10;

// Builds the statement for row i, used both to seed the table that is exported and to write the
// reference script, so both sides store the same rows. The first arg fills each %1 with i padded
// to five digits, the second fills %2: i = 42 gives user00042, pw00042 and groupno 0, since 42 % 7
// is 0.
QString UserInsert(int i)
{
    return QStringLiteral("insert into qvusers (username, password, usergroup, groupno, build, manage, tools, email, "
                          "pageaccess, active, isfirsttime) values ('user%1', 'pw%1', 'default', %2, 'T', 'F', 'F', "
                          "'user%1@example.com', 'all', 'T', 'F')")
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(i % 7);
}

// A copy of the files of from in a fresh folder to: a service run deletes what it imported.
void CopyFiles(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so a file left from an earlier run would stay in place of
    // the fresh one. Clearing the folder first makes its content exactly that of from.
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& f : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + f, to + u'/' + f);
}

// Runs a service import over every file of dir under the transaction hold, as Create
// Application's default structures run it; raises when a file failed.
void ServiceImport(TQvProvider* store, const QString& dir)
{
    // Wires an engine from scratch on each call, so no lists or results carry over from one import
    // to the next. The handlers and writers must be bound before RunImportHeld starts the run.
    TImportDiff engine(store, true);
    TImportStructDef handlers(store, true);
    handlers.BindTo(engine);
    BindImportWriters(engine, store, true);
    handlers.CreateLog = true;
    TStringList files, structs, views, pages;
    // Sorted by name, so the files are handed over in the same order on each run.
    QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString& n : names)
        files.Add(n);
    // The engine gets the addresses of these local lists, which therefore have to live until
    // RunImportHeld has returned.
    engine.FFilestoImport = &files;
    engine.SelectedTStruct = &structs;
    engine.SelectedIview = &views;
    engine.SelectedPage = &pages;
    engine.FImpDir = dir + u'/';
    engine.IsQvpDefStructure = true;
    TNevraCloudObj results;
    engine.NevraCloudObj = &results;
    QString failure;
    // Keeps the first log line that carries the failure text and ignores later ones. It only
    // supplies the reason; whether the import failed is decided by FailedList below.
    engine.WriteLog = [&failure](const QString& s) {
        if (failure.isEmpty() && s.contains(QLatin1String("Import Failed, Reason : ")))
            failure = s;
    };
    store->CreateLog = true;
    // The flag is empty only for the length of the import. Afterwards it is set to the literal
    // that the targets give a new session, not to a saved value, so a caller with another flag
    // would find it changed.
    store->dbm->gf->dbmflag.clear();
    RunImportHeld(engine, store);
    store->dbm->gf->dbmflag = QStringLiteral("qvpman");
    store->CreateLog = false;
    // Reports the first failed name together with the first logged reason. During set-up main
    // catches this, prints it and ends with 1.
    if (results.FailedList->Count() > 0)
        throw std::runtime_error(("import failed: " + (*results.FailedList)[0] + ": " + failure).toStdString());
}

// ---- Table data ----------------------------------------------------------------------------------

class UsersTarget {
public:
    // Seeds qvusers by plain SQL, exports it as the packet, proves one import of that packet, then
    // writes the reference script. The steps depend on each other in this order: the export needs
    // the seeded rows, and Empty needs the packet.
    UsersTarget(const Server& s, const QString& home) : FServer(s)
    {
        Pg = s.Pg();
        // The process id keeps the databases of two simultaneous runs apart.
        FDb = QStringLiteral("qvbenchimpu_%1").arg(QCoreApplication::applicationPid());
        // The name of a plain Qt connection to the same database, used for set-up, emptying and
        // counting beside the application session. The server kind keeps the PostgreSQL and
        // MariaDB targets from sharing one connection name.
        FBare = QStringLiteral("benchimpu_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        qvbench::CreateConnectionNumbers(FBare, Pg);
        // The columns come from the application's own catalogue in the dialect of the server. The
        // function passed along returns its argument unchanged.
        const TTableDef& def = CatalogueTable("qvusers");
        qvbench::Exec(FBare, QStringLiteral("create table qvusers (")
                                 + CatalogueColumns(def, Pg ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql,
                                                    [](const QString& x) { return x; })
                                 + QStringLiteral(")"));
        // One transaction around the seeding, since committing 10,000 inserts one by one would
        // make the set-up much slower.
        qvbench::Exec(FBare, Pg ? QStringLiteral("begin") : QStringLiteral("start transaction"));
        for (int i = 1; i <= kUsers; ++i)
            qvbench::Exec(FBare, UserInsert(i));
        qvbench::Exec(FBare, QStringLiteral("commit"));

        FHome = home + QStringLiteral("/users_") + s.Kind;
        QDir().mkpath(FHome);
        Session = qvbench::OpenAppSession(home, s, FDb, Pg);
        QDir().mkpath(home + QStringLiteral("/temp"));
        Session->gf->username = QStringLiteral("admin");
        Session->gf->dbmflag = QStringLiteral("qvpman");
        Store = std::make_unique<TQvProvider>(Session.get());
        FPacket = FHome + QStringLiteral("/packet");
        QDir().mkpath(FPacket);
        // Writes the seeded rows out as the data packet. FPacket stays untouched from here on, as
        // each run works on a copy of it.
        TExportStructObj(Store.get()).ExportCDS(QStringLiteral("qvusers"), QString(), FPacket + u'/', QString());

        // The import must write every row, or the figure says nothing.
        Empty();
        Import();
        // Counted on the bare connection, not through the Store that did the writing. The count
        // must match exactly, so missing rows and doubled rows both fail, and the condition on
        // active also shows that a column value came through.
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        if (!q.exec(QStringLiteral("select count(*) from qvusers where active = 'T'")) || !q.next()
            || q.value(0).toInt() != kUsers)
            throw std::runtime_error("the table-data import did not write the rows");

        // The script starts with its own delete, so it can be repeated on a filled table without
        // any preparation. That is why the reference benchmarks have no paused section, and why
        // the delete is part of their time.
        FScript = FHome + QStringLiteral("/users.sql");
        QFile f(FScript);
        f.open(QIODevice::WriteOnly);
        f.write(Pg ? "begin;\n" : "start transaction;\n");
        f.write("delete from qvusers;\n");
        for (int i = 1; i <= kUsers; ++i)
            f.write((UserInsert(i) + QStringLiteral(";\n")).toUtf8());
        f.write("commit;\n");
    }

    ~UsersTarget()
    {
        // The provider was built on the session's raw pointer, so it goes first. The session must
        // be gone before the drop, because PostgreSQL refuses to drop a database that still has
        // connections.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    // Each import inserts the rows, as the reference does: the table is emptied before it.
    void Empty()
    {
        // Has to run before each Import: it empties the table and also lays out the files the
        // import will use up.
        qvbench::Exec(FBare, QStringLiteral("delete from qvusers"));
        // A PostgreSQL delete leaves the dead row versions in the table, and without the vacuum
        // they would pile up from run to run and slow the later ones. VACUUM cannot run inside a
        // transaction block, so FBare must have none open here.
        if (Pg)
            qvbench::Exec(FBare, QStringLiteral("vacuum qvusers"));
        CopyFiles(FPacket, FHome + QStringLiteral("/run"));
    }
    // Works on the copy in the run folder, never on FPacket.
    void Import() { ServiceImport(Store.get(), FHome + QStringLiteral("/run")); }
    void Reference() { qvbench::RunClientScript(FServer, FDb, FScript); }

    bool Pg = false;
    // Declared before Store, so that member destruction, which runs in reverse, would also release
    // the provider ahead of the session.
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    Server FServer;
    QString FHome, FDb, FBare, FPacket, FScript;
};

// ---- Structures ----------------------------------------------------------------------------------

// The application tables a structure import reads or writes (the catalogue's keys).
const char* const kAppTables[] = {
    "searchdef", "tstructs", "iviews", "qvprops", "prints", "printprops", "qvptree", "qvptreeviews",
    "qvptreeviewdetails", "formsize", "PDFPROPS", "images", "qvlanguage", "qvpdflanguage", "qvscheduler", "PDFIMAGE",
    "QVGRAPHSETTING", "QVGRAPHCOLS", "qvcustomviews", "fillgriddef", "QvWorkflow", "QvAttachWorkflow", "qvpagedetail",
    "popupsizes", "qvlangsource", "printprms", "REDIROZOZEDUR", "DOZURILINK", "Qviconmenu", "Qvmyviews",
    "qvrelations", "qvpselectionc", "qvpselectionn", "qvpselectiond", "qvpflds", "qvpdc", "qvpmdmaps", "qvpfillgrid",
    "qvpfgdtl", "qvpgenmaps", "qvpgenmapdtl", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWCOMPS", "IVIEWPARAMS",
    "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL", "Qvp_CustomTypes", "QvpPopDc", "Qvp_AppMgr", "QvpTStructs",
    "qvp_formload", "qvp_dependent", "qvp_params", "QVCTX1", "QVSTRUCTPROPS", "Qvp_TransCheck", "qvusergroups",
    "connections", "qvuseraccess", "Qvtasks", "qvuserlevelgroups", "qvtempuserfields", "qvuserprofile", "structlock",
    "qvaudit", "qvuserspwdpolicy", "QvTransControl", "qv_user_settings", "qverrorlog", "qvpkt", "usersequence",
    "quveralog", "qvconstraints", "structchanges", "PUBLISHPROPS", "Qvp_versions", "Qvp_versionchanges",
    "Qvp_versionchangedetails", "QVSITES", "lviews", "qvpages",
};

// The name of the i-th of count structures: five characters at every size, as the structure
// tables hold them (a longer code fails its row of QvpTStructs, and the save's classic rows with it).
QString StructureName(int i, int count)
{
    // The name does not depend on the size of the set: 1 gives b0001 and 1000 gives b1000. Four
    // digits hold up to 9999; beyond that the name would grow to six characters.
    Q_UNUSED(count);
    return QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A small transaction structure: a header frame of 8 fields and a grid frame of 6, each on a
// table of its own named after the structure.
QString StructureDocument(int i, int count)
{
    // For i = 7 the structure is b0007, with the tables b0007hdr and b0007dtl. WriteTableScript
    // later finds the tables by this pattern of b and four digits.
    const QString t = StructureName(i, count);
    QString out = QStringLiteral("<%1 name=\"%1\" caption=\"Bench %2\"><%1 cat=\"tstruct\"><a1>%1</a1><a2>Bench %2</a2>"
                                 "<a4/><a5/><a6 track=\"f\"/><a9/><a17/><a18>False</a18><a19/><a20>False</a20><a24/>"
                                 "<a25>False</a25><a26>False</a26><a27>False</a27></%1>")
                      .arg(t, QString::number(i));
    // Runs on across both frames, so field names are unique within the structure: f0 to f7 in the
    // first frame, f8 to f13 in the second.
    int n = 0;
    for (int frame = 1; frame <= 2; ++frame) {
        const QString table = t + (frame == 1 ? QStringLiteral("hdr") : QStringLiteral("dtl"));
        // %3 fills both a4 and a6, so the two always agree: False for the header frame, True for
        // the grid frame.
        out += QStringLiteral("<dc%1 cat=\"dc\"><a1>dc%1</a1><a2>Frame %1</a2><a3>%1</a3><a4>%3</a4><a5>%2</a5><a6>%3</a6>"
                              "<a7>True</a7><a9/><a14/><a15/><a16/><a17>False</a17><a26>True</a26><a27>True</a27></dc%1>")
                   .arg(QString::number(frame), table, frame == 1 ? QStringLiteral("False") : QStringLiteral("True"));
        const int fields = frame == 1 ? 8 : 6;
        for (int k = 0; k < fields; ++k, ++n) {
            const QString name = QStringLiteral("f%1").arg(n);
            // Every third field is numeric, namely f0, f3, f6, f9 and f12. So f3 is Numeric with
            // 12 and 2 in a4 and a5, while f4 is Character with 30 and 0.
            const bool num = n % 3 == 0;
            out += QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a2>Field %2</a2><a3>%3</a3><a4>%4</a4><a5>%5</a5>"
                                  "<a6>Accept</a6><a7>True</a7><a8>False</a8><a9>True</a9><a10>False</a10>"
                                  "<a11>False</a11><a12>True</a12><a13/><a14/><a15>True</a15><a16>False</a16>"
                                  "<a17>False</a17><a18/><a19>False</a19><a20>100</a20><a21>%6</a21><a23>False</a23>"
                                  "<a24>False</a24><a31 ctype=\"\" font=\",,,\" color=\"\" tlhw=\"10,20,120,22\" "
                                  "lbltlhw=\"10,5,100,18\"/><a48/><a49/><a50/><a51/><a52>False</a52><a55>False</a55>"
                                  "<a58/><a64/><a65/><a67/><a69/><a70/></%1>")
                       .arg(name, QString::number(n), num ? QStringLiteral("Numeric") : QStringLiteral("Character"),
                            num ? QStringLiteral("12") : QStringLiteral("30"),
                            num ? QStringLiteral("2") : QStringLiteral("0"), QString::number(frame));
        }
    }
    return out + QStringLiteral("</%1>").arg(t);
}

// The files and documents are made once, in the constructor, while the database is thrown away and
// rebuilt by Fresh. Import and Reference each expect a database straight from Fresh, as both
// create the same structures.
class StructuresTarget {
public:
    StructuresTarget(const Server& s, const QString& home, int count = kStructures)
        : FServer(s), FProgram(home), FCount(count), FPg(s.Pg())
    {
        // The count is part of the database, connection and folder names because main keeps the
        // small and the large target of one server alive at the same time.
        FDb = QStringLiteral("qvbenchimps%1_%2").arg(count).arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchimps_bare%1_").arg(count) + s.Kind;
        FHome = home + QStringLiteral("/structs%1_").arg(count) + s.Kind;
        FFiles = FHome + QStringLiteral("/files");
        QDir().mkpath(FFiles);
        // Structures are numbered from 1 but Documents from 0, so structure i is Documents[i - 1].
        // The file and the list entry hold the same text, which gives the import and the reference
        // equal input.
        for (int i = 1; i <= count; ++i) {
            Documents << StructureDocument(i, count);
            QFile f(FFiles + u'/' + StructureName(i, count) + QStringLiteral(".trn"));
            f.open(QIODevice::WriteOnly);
            f.write(Documents.last().toUtf8());
        }
        // One validation import, whose tables give the reference its DDL (PostgreSQL's; on
        // MariaDB only the growth of the import is measured).
        Fresh();
        // Must come before WriteTableScript, which reads the tables this import creates. A failing
        // import also shows up here, before anything is measured.
        Import();
        if (FPg)
            WriteTableScript();
    }

    ~StructuresTarget() { Close(); }

    // A new database with the application's catalogue tables and a session on it.
    void Fresh()
    {
        // The database name is the same on each call, so the previous one has to be dropped first.
        // On the first call nothing is open and Close returns at once.
        Close();
        qvbench::OpenFreshDatabase(FServer, FBare, FDb);
        // As Create Application makes a MariaDB application.
        if (!FPg)
            qvbench::Exec(FBare, QStringLiteral("alter database ") + FDb + QStringLiteral(" character set utf8mb3"));
        // The tables are created after the character set is altered, since a MariaDB table takes
        // the database default at the moment it is created.
        const TAppTables::TDialect dialect = FPg ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql;
        qvbench::CreateConnectionNumbers(FBare, FPg);
        qvbench::Exec(FBare, QStringLiteral("create table qvusers (")
                                 + CatalogueColumns(CatalogueTable("qvusers"), dialect,
                                                    [](const QString& x) { return x; })
                                 + QStringLiteral(")"));
        for (const char* key : kAppTables) {
            const TTableDef& def = CatalogueTable(key);
            // Some catalogue keys are in mixed or upper case. PostgreSQL folds unquoted names to
            // lower case by itself, but MariaDB can treat table names as case-sensitive, depending
            // on the platform, so lowering them here gives the same names on both.
            const QString name = QString::fromLatin1(def.Name).toLower();
            QSqlQuery q(QSqlDatabase::database(FBare, false));
            q.exec(QStringLiteral("create table ") + name + QStringLiteral(" (")
                   + CatalogueColumns(def, dialect, [](const QString& x) { return x; })
                   + QStringLiteral(")"));
        }
        // The lookup indexes a new application is made with.
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
            qvbench::Exec(FBare, QStringLiteral("create index %1 on %2 (tstruct)")
                                     .arg(QLatin1String(i.Name), QString::fromLatin1(i.Table).toLower()));
        // PostgreSQL only, because these index an expression, lower(name), which MariaDB does not
        // accept in create index.
        if (FPg)
            for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
                qvbench::Exec(FBare, QStringLiteral("create index %1 on %2 (lower(name))")
                                         .arg(QLatin1String(i.Name), QString::fromLatin1(i.Table).toLower()));
        // The old session went away with the old database, so each Fresh opens a new one, after
        // the tables and indexes are in place.
        Session = qvbench::OpenAppSession(FProgram, FServer, FDb, FPg);
        QDir().mkpath(FProgram + QStringLiteral("/temp"));
        Session->gf->username = QStringLiteral("admin");
        Session->gf->dbmflag = QStringLiteral("qvpman");
        Store = std::make_unique<TQvProvider>(Session.get());
        // Set last, once the session and provider exist. Close takes it as the sign that there is
        // something to release.
        FOpen = true;
    }

    void Close()
    {
        // Makes a repeated call harmless: Fresh and the destructor both call Close without knowing
        // whether a database is open.
        if (!FOpen)
            return;
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
        FOpen = false;
    }

    // The service run deletes the files it imported, so FFiles is kept as the master. Import calls
    // this itself, which puts the copying inside the measured time, unlike for UsersTarget, where
    // Empty copies while the timer is paused.
    void Prepare() { CopyFiles(FFiles, FHome + QStringLiteral("/run")); }
    void Import()
    {
        Prepare();
        ServiceImport(Store.get(), FHome + QStringLiteral("/run"));
        // Distinct, so a structure stored in several rows counts once. The result equals FCount
        // only if the database held no other names starting with b, which Fresh provides. This
        // query is measured with the import as well.
        int stored = Count(QStringLiteral("select count(distinct name) from tstructs where name like 'b%'"));
        if (stored != FCount)
            throw std::runtime_error("the structure import did not store every structure");
    }

    // The reference: the same documents stored, and their tables made by psql -f.
    void Reference()
    {
        // Usable only on a PostgreSQL target, as FScript is written only when FPg is set. The i +
        // 1 leads from the list index back to the structure number, so Documents[0] is stored as
        // b0001 with the caption Bench 1. Parsing each document is part of the measured work.
        for (int i = 0; i < Documents.size(); ++i)
            Store->SetStructure(QStringLiteral("tstructs"), StructureName(i + 1, FCount),
                                QStringLiteral("Bench %1").arg(i + 1), LoadXMLData(Documents[i]), false);
        // The script holds plain create table statements, so it needs a database where neither
        // Import nor Reference has run yet.
        qvbench::RunClientScript(FServer, FDb, FScript);
    }

    // Filled by WriteTableScript, so it stays 0 on a MariaDB target.
    int Tables = 0;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    int Count(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        if (!q.exec(sql) || !q.next())
            throw std::runtime_error(sql.toStdString());
        return q.value(0).toInt();
    }

    // The tables the import made for the structures, as the catalogue holds them: each column with
    // its type, not-null and default, the table's key, unique and check constraints in its create
    // statement, then its foreign keys and the indexes no constraint owns.
    void WriteTableScript()
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        // Limits all three queries to ordinary tables of the current schema whose names begin with
        // b and four digits. The pattern is not anchored at its end, so b0007hdr and b0007dtl both
        // match, while the application's own tables do not.
        const QString made = QStringLiteral(
            " where c.relnamespace = current_schema()::text::regnamespace and c.relkind = 'r' and c.relname ~ '^b[0-9]{4}'");
        // All reads share the query q, so each result has to be walked to its end before the next
        // read replaces it.
        auto read = [&](const QString& sql) {
            if (!q.exec(sql))
                throw std::runtime_error("the created tables cannot be read");
        };
        // Collects the clauses of each table under its quoted name. The columns are read first and
        // the constraints second, so within a create statement the columns come first; the map
        // sorts the tables, which keeps the script in a stable order.
        std::map<QString, QStringList> parts;
        // Positive attnum leaves out the system columns, and attisdropped the columns removed
        // earlier, which PostgreSQL keeps in the catalogue. The left join keeps columns without a
        // default; they come back with a null in the last place.
        read(QStringLiteral("select quote_ident(c.relname), quote_ident(a.attname), pg_catalog.format_type(a.atttypid, a.atttypmod), "
                            "a.attnotnull, pg_catalog.pg_get_expr(d.adbin, d.adrelid) from pg_catalog.pg_class c "
                            "join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not "
                            "a.attisdropped left join pg_catalog.pg_attrdef d on d.adrelid = c.oid and d.adnum = "
                            "a.attnum")
             + made + QStringLiteral(" order by c.relname, a.attnum"));
        while (q.next()) {
            // Builds name, type, default and not null in that order, so an integer column x with
            // default 0 that forbids nulls becomes: x integer default 0 not null.
            QString col = q.value(1).toString() + u' ' + q.value(2).toString();
            if (!q.value(4).isNull())
                col += QStringLiteral(" default ") + q.value(4).toString();
            if (q.value(3).toBool())
                col += QStringLiteral(" not null");
            parts[q.value(0).toString()] << col;
        }
        // Statements that must wait until all tables exist. The tables are created in name order,
        // so b0001dtl comes before b0001hdr, and a foreign key from the first to the second,
        // written inline, would name a table not yet there.
        QStringList after;
        read(QStringLiteral("select quote_ident(c.relname), quote_ident(k.conname), k.contype, pg_catalog.pg_get_constraintdef(k.oid) from "
                            "pg_catalog.pg_class c join pg_catalog.pg_constraint k on k.conrelid = c.oid")
             + made + QStringLiteral(" order by c.relname, k.conname"));
        while (q.next()) {
            const QString clause = QStringLiteral("constraint ") + q.value(1).toString() + u' ' + q.value(3).toString();
            // The contype f marks a foreign key, which goes to the end of the script. Primary key,
            // unique and check constraints concern their own table only and stay in its create
            // statement.
            if (q.value(2).toString() == QLatin1String("f"))
                after << QStringLiteral("alter table ") + q.value(0).toString() + QStringLiteral(" add ") + clause;
            else
                parts[q.value(0).toString()] << clause;
        }
        // An index that backs a constraint is left out, because PostgreSQL creates it along with
        // the constraint and a second create index of the same name would fail.
        read(QStringLiteral("select pg_catalog.pg_get_indexdef(i.indexrelid) from pg_catalog.pg_class c join "
                            "pg_catalog.pg_index i on i.indrelid = c.oid")
             + made
             + QStringLiteral(" and not exists (select 1 from pg_catalog.pg_constraint k where k.conindid = "
                              "i.indexrelid and k.conrelid = c.oid) order by c.relname, i.indexrelid"));
        while (q.next())
            after << q.value(0).toString();
        // The whole script is one transaction, so the reference pays for a single commit however
        // many tables it makes.
        QString script = QStringLiteral("begin;\n");
        for (const auto& [table, clauses] : parts) {
            script += QStringLiteral("create table ") + table + QStringLiteral(" (") + clauses.join(QStringLiteral(", "))
                      + QStringLiteral(");\n");
            // Only added to, never reset, which is right as long as the constructor is the only
            // caller and calls once.
            ++Tables;
        }
        for (const QString& statement : after)
            script += statement + QStringLiteral(";\n");
        script += QStringLiteral("commit;\n");
        FScript = FHome + QStringLiteral("/tables.sql");
        QFile f(FScript);
        f.open(QIODevice::WriteOnly);
        f.write(script.toUtf8());
    }

    Server FServer;
    QString FProgram, FHome, FDb, FBare, FFiles, FScript;
    QStringList Documents;
    int FCount = kStructures;
    bool FPg = true;
    bool FOpen = false;
};

// The benchmark functions take nothing but the state, so they reach their targets through these
// globals. They stay null until main fills them, after the application object and the program
// folder are ready.
std::unique_ptr<UsersTarget> gPgUsers, gMyUsers;
std::unique_ptr<StructuresTarget> gStructs, gLargeStructs, gMyStructs, gMyLargeStructs;

// Empty runs with the timer stopped, so neither the delete, the vacuum nor the copying of the
// packet counts as import time.
void BM_PgUsersImport(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gPgUsers->Empty();
        state.ResumeTiming();
        gPgUsers->Import();
    }
}

void BM_PgUsersPsql(benchmark::State& state)
{
    for (auto _ : state)
        gPgUsers->Reference();
}

void BM_MyUsersImport(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gMyUsers->Empty();
        state.ResumeTiming();
        gMyUsers->Import();
    }
}

void BM_MyUsersClient(benchmark::State& state)
{
    for (auto _ : state)
        gMyUsers->Reference();
}

// Each iteration gets a new database, built while the timer is paused. Otherwise the second run
// would meet the structures and tables of the first.
void BM_PgStructsImport(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gStructs->Fresh();
        state.ResumeTiming();
        gStructs->Import();
    }
}

// The same fresh start as the import has. It is also required here, as the script's create table
// would fail on tables left by an earlier run.
void BM_PgStructsSetStructure(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gStructs->Fresh();
        state.ResumeTiming();
        gStructs->Reference();
    }
}

void BM_PgStructsImportLarge(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gLargeStructs->Fresh();
        state.ResumeTiming();
        gLargeStructs->Import();
    }
}

// The shared body of the two MariaDB benchmarks, which differ only in the target. It makes the
// same split between paused and measured work as the PostgreSQL ones.
void ImportFresh(benchmark::State& state, StructuresTarget& t)
{
    for (auto _ : state) {
        state.PauseTiming();
        t.Fresh();
        state.ResumeTiming();
        t.Import();
    }
}

void BM_MyStructsImport(benchmark::State& state)
{
    ImportFresh(state, *gMyStructs);
}

void BM_MyStructsImportLarge(benchmark::State& state)
{
    ImportFresh(state, *gMyLargeStructs);
}

void BM_PgStructsSetStructureLarge(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gLargeStructs->Fresh();
        state.ResumeTiming();
        gLargeStructs->Reference();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The import's handlers live beside widget code; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering shows each result as it is finished, even when the output goes to a pipe or
    // file. It is set before the first output because setvbuf must come before any other operation
    // on the stream.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Qt reads QT_QPA_PLATFORM while constructing the application, so the variable has to be set
    // before this line.
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Comes before the targets are built, since their constructors already open sessions under
    // this folder.
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    // Without both servers the program reports that and ends with 0, so a machine lacking them
    // does not count as a failure.
    if (!pg.Found || !my.Found) {
        qvbench::ReportMissingServers("bench_import");
        return 0;
    }
    try {
        // Each constructor runs a complete import as its own check, so a good part of the running
        // time passes here, before the first benchmark starts.
        gPgUsers = std::make_unique<UsersTarget>(pg, home.path());
        gMyUsers = std::make_unique<UsersTarget>(my, home.path());
        gStructs = std::make_unique<StructuresTarget>(pg, home.path());
        gLargeStructs = std::make_unique<StructuresTarget>(pg, home.path(), kStructures * kGrowth);
        gMyStructs = std::make_unique<StructuresTarget>(my, home.path());
        gMyLargeStructs = std::make_unique<StructuresTarget>(my, home.path(), kStructures * kGrowth);
    } catch (const std::exception& e) {
        std::printf("bench_import: set-up failed: %s\n", e.what());
        return 1;
    }
    std::printf("structure tables made by the import: %d\n", gStructs->Tables);
    // The names are what the ratios below refer to, so the two lists must be changed together.
    // Each reference stands before the import it is compared with.
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_PgUsersPsql", BM_PgUsersPsql},         {"BM_PgUsersImport", BM_PgUsersImport},
        {"BM_MyUsersClient", BM_MyUsersClient},     {"BM_MyUsersImport", BM_MyUsersImport},
        {"BM_PgStructsSetStructure", BM_PgStructsSetStructure}, {"BM_PgStructsImport", BM_PgStructsImport},
    };
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(2);
    // One iteration only at the large size, as each one needs a new database and handles 1000
    // structures.
    benchmark::RegisterBenchmark("BM_PgStructsSetStructureLarge", BM_PgStructsSetStructureLarge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_PgStructsImportLarge", BM_PgStructsImportLarge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_MyStructsImport", BM_MyStructsImport)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_MyStructsImportLarge", BM_MyStructsImportLarge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    // The last two entries also pass kGrowth, because the large run handles ten times as many
    // structures. If 100 structures took 2 s and 1000 took 22 s, the times would stand at 11 to 1,
    // which is 1.1 per structure.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL table data of 10000 qvusers rows / psql -f (at most 2.5)", "BM_PgUsersImport", "BM_PgUsersPsql"},
         {"MariaDB table data of 10000 qvusers rows / mariadb < file (at most 2.5)", "BM_MyUsersImport",
          "BM_MyUsersClient"},
         {"PostgreSQL service import of 100 structures / SetStructure and psql -f (at most 3)", "BM_PgStructsImport",
          "BM_PgStructsSetStructure"},
         {"PostgreSQL service import of 1000 structures / SetStructure and psql -f", "BM_PgStructsImportLarge",
          "BM_PgStructsSetStructureLarge"},
         {"growth per structure, 1000 / 100 structures: PostgreSQL service import (at most 1.2)",
          "BM_PgStructsImportLarge", "BM_PgStructsImport", double(kGrowth)},
         {"growth per structure, 1000 / 100 structures: MariaDB service import (at most 1.2)",
          "BM_MyStructsImportLarge", "BM_MyStructsImport", double(kGrowth)}});
    // The globals would otherwise outlive app and home, which are locals of main. Resetting them
    // here closes the sessions and drops the databases while both still exist.
    gMyLargeStructs.reset();
    gMyStructs.reset();
    gLargeStructs.reset();
    gStructs.reset();
    gMyUsers.reset();
    gPgUsers.reset();
    return rc;
}
