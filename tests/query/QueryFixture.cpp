/*
 * Gives each query test a new database, a session connected to it and the XML text of the
 * definitions it opens. SetUp builds from the outside in: server connection, database and tables,
 * home files, then the session and the store that uses it; TearDown releases them in the reverse
 * order. NewQuery parses a definition, makes a query on the shared store and binds a recorder to
 * it. The recorder's callbacks turn writer calls into lines of the test's log. The element
 * builders return plain text, which Definition joins under one root in the order given.
 */
#include "QueryFixture.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QDir>

// Keeps the order of the calls. The prefix is plain text, so "footer 1" also takes the lines of
// level 10, while "footer 1 " with its blank takes level 1 alone.
QStringList TWriterLog::Only(const QString& prefix) const
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(prefix))
            out.append(l);
    return out;
}

// The callbacks keep the addresses of q and log, so both must outlive every writer call. Handing
// on the unique_ptr that owns the query is fine, because the query itself does not move.
void BindRecorder(TMarvexQuery& q, TWriterLog& log)
{
    TMarvexQuery::TFamily& f = q.Families[int(TMarvexQuery::TFamilyKind::XML)];
    TMarvexQuery* p = &q;
    // The object attached to entry t of TotalsList is itself a string list, holding the totals of
    // that level. They are joined with a bar, so t must be an existing level.
    auto level = [p](int t) {
        auto* l = static_cast<TStringList*>(p->TotalsList->Objects(t));
        QStringList v;
        for (int i = 0; i < l->Count(); ++i)
            v.append(l->Strings(i));
        return v.join(u'|');
    };
    f.CreateColumns = [&log] { log.lines << QStringLiteral("columns"); };
    f.PrintFirstHeading = [&log] { log.lines << QStringLiteral("first"); };
    f.CopyNewValues = [&log, p] { log.lines << QStringLiteral("row ") + p->NewValues.join(u'|'); };
    f.DisplayHeader = [&log, p](int t) { log.lines << QStringLiteral("header %1 ").arg(t) + p->NewValues.join(u'|'); };
    f.DisplayFooter = [&log, level](int t) { log.lines << QStringLiteral("footer %1 ").arg(t) + level(t); };
    f.DisplayGrandTotal = [&log, p] {
        QStringList v;
        for (int i = 0; i < p->Grandtotals->Count(); ++i)
            v.append(p->Grandtotals->Strings(i));
        log.lines << QStringLiteral("grand ") + v.join(u'|');
    };
    // Logs the last column, so the query must have appended the new column to Cols before it calls
    // this writer.
    f.AddCol = [&log, p] { log.lines << QStringLiteral("addcol ") + p->Cols.back()->columnname; };
}

void QueryTest::SetUp()
{
    DbHomeTest::SetUp();
    QV_REQUIRE_SERVER(server, GetParam());
    Server = server;
    Admin = std::make_unique<TAdminConnection>(Server, GetParam());
    Db = UniqueTestName("qvq");
    // The database is created over a connection that names none; DbAdmin is then opened on the new
    // one for the tables.
    Admin->Exec("create database " + Db);
    DbAdmin = std::make_unique<TAdminConnection>(Server, GetParam(), Db);
    CreateConnectionNumbers(*DbAdmin, GetParam());
    for (const QString& sql : DefinitionTableStatements(IsPg()))
        DbAdmin->Exec(sql);
    // The last letter of the name decides the column type: qvpselectionn gets numeric(15),
    // qvpselectionc gets varchar(50).
    for (const char* t : {"qvpselectionc", "qvpselectionn"})
        DbAdmin->Exec(QStringLiteral("create table %1 (selection %2)")
                          .arg(QString::fromLatin1(t), QString::fromLatin1(t).endsWith(u'n') ? "numeric(15)" : "varchar(50)"));
    // The password file and the application entry must be in place before ConnectToDatabase is
    // called with the name app.
    WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
    WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
    QDir().mkpath(HomePath("Structures/app"));
    dbm = NewSession();
    dbm->SetDefaultValues = false;
    ASSERT_TRUE(dbm->ConnectToDatabase("app"));
    TGeneralFunctions& gf = *dbm->gf;
    gf.StartPath = Home() + "/";
    gf.QuveraPath = Home() + "/";
    gf.AppName = "app";
    gf.connectionname = "app";
    gf.username = "tester";
    gf.userroles = "default";
    gf.Qvp_logstr = ">>t :tester";
    gf.SesCount = 7;
    gf.pagination_pageno = 1;
    Globals = LoadXMLData(QStringLiteral("<root><globalprops/></root>"));
    // The session is given a node inside Globals, which is why the document is a member and not a
    // local.
    gf.GlobalProps = Globals->DocumentElement().ChildNodes().FindNode("globalprops");
    gf.AppXML = LoadXMLData(QStringLiteral("<root><props/></root>"));
    store = std::make_unique<TQvProvider>(dbm.get());
}

// The store works on dbm and so goes first. Both connections to the test database are closed
// before it is dropped, since PostgreSQL refuses to drop a database in use. Admin is null when
// SetUp stopped early, and then there is nothing to drop.
void QueryTest::TearDown()
{
    store.reset();
    dbm.reset();
    DbAdmin.reset();
    if (Admin)
        DropTestDatabase(*Admin, GetParam(), Db);
    Admin.reset();
    DbHomeTest::TearDown();
}

void QueryTest::Exec(const QString& sql)
{
    DbAdmin->Exec(sql);
}

// Reads through the session under test, while Exec writes through the admin connection. No row
// gives an empty string, the same as an empty value.
QString QueryTest::Value(const QString& sql, const QStringList& values)
{
    const QList<QStringList> rows = SelectRows(*dbm, sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

bool QueryTest::TableExists(const QString& table)
{
    return store->TableFound(table);
}

std::unique_ptr<TMarvexQuery> QueryTest::NewQuery(const QString& definition)
{
    auto q = std::make_unique<TMarvexQuery>(store.get());
    q->dbm = dbm.get();
    BindRecorder(*q, Log);
    // Without a definition xml is left alone, and Open has to find the view in the store by its
    // name.
    if (!definition.isEmpty())
        q->xml = LoadXMLData(definition);
    q->ParamsGiven = true;
    q->FromLoadIview = true;
    return q;
}

void QueryTest::Tracing()
{
    dbm->gf->DoDebug->SetActive(true);
    dbm->gf->DoDebug->Msg = [this](const QString& s) { Trace << s; };
}

// Ids count from 1 in the order of the rows. For region and city a null string becomes SQL null
// while an empty one stays an empty text; an empty amount is null either way.
void QueryTest::CreateSales(const QList<QStringList>& rows)
{
    Exec("create table sales (id numeric(10), region varchar(20), city varchar(20), amount numeric(12,2))");
    int id = 0;
    for (const QStringList& r : rows) {
        ++id;
        Exec(QStringLiteral("insert into sales values (%1, %2, %3, %4)")
                 .arg(id)
                 .arg(r[0].isNull() ? "null" : "'" + r[0] + "'", r[1].isNull() ? "null" : "'" + r[1] + "'",
                      r[2].isEmpty() ? "null" : r[2]));
    }
}

QString Esc(const QString& s)
{
    return s.toHtmlEscaped();
}

QString IviewEl(const QString& extra)
{
    return QStringLiteral("<iv cat=\"iview\"><a0>iv1</a0><a2>View one</a2>") + extra + QStringLiteral("</iv>");
}

// The SQL text is escaped but extra is not, so extra can carry further elements.
QString SqlEl(const QString& name, const QString& text, const QString& type, const QString& extra)
{
    return QStringLiteral("<%1 cat=\"sql\"><a1>%1</a1><a2>%2</a2><a4>%3</a4>%4</%1>").arg(name, Esc(text), type, extra);
}

// The name serves as tag, a2 and a3, so it must be valid as an element name. ColEl("amount",
// "Numeric", 2) gives a1 s1, a4 Numeric, a5 2 and a17 80.
QString ColEl(const QString& name, const QString& type, int decimals, const QString& extra, const QString& sql,
              const QString& cat)
{
    return QStringLiteral("<%1 cat=\"%6\"><a1>%2</a1><a2>%1</a2><a3>%1</a3><a4>%3</a4><a5>%4</a5><a17>80</a17>%5</%1>")
        .arg(name, sql, type, QString::number(decimals), extra, cat);
}

QString SubtotalEl(const QString& node, const QString& column, const QString& order)
{
    return QStringLiteral("<%1 cat=\"subtotals\"><a1>%2</a1><a13>%3</a13></%1>").arg(node, column, order);
}

QString ParamEl(const QString& name, const QString& type, const QString& extra)
{
    return QStringLiteral("<%1 cat=\"params\"><a0>%1</a0><a4>%2</a4>%3</%1>").arg(name, type, extra);
}

QString Definition(const QStringList& elements)
{
    return QStringLiteral("<root>") + elements.join(QString()) + QStringLiteral("</root>");
}
