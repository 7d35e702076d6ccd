// The data-exchange tables (exchange definitions, received files, records to send) and the status
// columns of the site packet tables.

#include "uUpdateMgr.h"

#include "Errors.h"

// Creates and extends qvpexchange, inbound and outbound, and adds status columns to sendpkts and
// recvpkts. On Oracle the tables start in an earlier shape and the later methods add the archive
// folders and sap_integration_status and rename inout, so creation has to come first. The MySQL
// creation already has the final columns, which is why those alterations list only SQL Server and
// Oracle. Errors are traced or left to RunStatements, except in altertableforsendrecvpkts, which
// collects them and throws at its end.
void TupdateMgr::createtablesforqdxinoracle()
{
    const bool oracle = Kind() == TDbKind::Oracle;
    // Each table with its sequence: when the table cannot be made, its sequence is not made.
    auto pair = [&](const QString& trace, const QString& table, const QStringList& statements) {
        // The trace comes before the test, so the log names the table even when it already exists
        // or the database is not Oracle.
        Trace(trace);
        if (TableFound(table) || !oracle)
            return;
        // The try encloses the whole loop, so the first failure ends this table's list, while the
        // next call of pair still runs.
        try {
            for (const QString& s : statements)
                ExecStatement(s);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(e.Message());
        }
    };
    pair(QStringLiteral("Creating qvpexchange table"), QStringLiteral("qvpexchange"),
         {QStringLiteral("create table qvpexchange (transid varchar2(5),idfield varchar2(30),inout varchar2(1),ftp "
                         "varchar2(200),formatfile NCLOB,extension varchar2(5),outfolder varchar2(200),infolder "
                         "varchar2(200),succfolder varchar2(200),failfolder varchar2(200),ordno number(3),cond "
                         "varchar2(200))")});
    // The Oracle id column does not number itself, so whoever inserts a row must supply inboundid,
    // for which inbound_seq is made. The MySQL table uses auto_increment instead and needs no
    // sequence.
    pair(QStringLiteral("Creating inbound table"), QStringLiteral("inbound"),
         {QStringLiteral("create table inbound (inboundid number unique not null,filename varchar2(100),recdon "
                         "varchar2(30),transid varchar2(5),instatus varchar2(250))"),
          QStringLiteral("create sequence inbound_seq start with 1 increment by 1 nomaxvalue")});
    pair(QStringLiteral("Creating outbound table"), QStringLiteral("outbound"),
         {QStringLiteral("create table outbound (outboundid number unique not null,transid varchar2(5) not null,"
                         "recordid number(17) not null,oaction varchar2(1),username varchar2(50) not null,"
                         "modifiedon varchar2(30),senton varchar2(30))"),
          QStringLiteral("create sequence outbound_seq start with 1 increment by 1 nomaxvalue")});
}

// The two folders are separate statements, so the refusal of one does not take the other column
// with it inside a single alteration.
void TupdateMgr::alterqvpexchangetable()
{
    Trace(QStringLiteral("Altering qvpexchange table"));
    if (!TableFound(QStringLiteral("qvpexchange")))
        return;
    RunStatements(StatementsFor({{"ms sql",
                                  {"alter table qvpexchange add archsuccfolder varchar(200)",
                                   "alter table qvpexchange add archfailfolder varchar(200)"}},
                                 {"oracle",
                                  {"alter table qvpexchange add archsuccfolder varchar2(200)",
                                   "alter table qvpexchange add archfailfolder varchar2(200)"}}}),
                  TReport::Full);
}

void TupdateMgr::alteroutboundtable()
{
    Trace(QStringLiteral("Altering outbound table"));
    if (!TableFound(QStringLiteral("outbound")))
        return;
    RunStatements(StatementsFor({{"ms sql", {"alter table outbound add sap_integration_status varchar(30)"}},
                                 {"oracle", {"alter table outbound add sap_integration_status varchar2(30)"}}}),
                  TReport::Full);
}

// No table is looked up first: on MySQL the three create statements are always sent, and the
// server refuses one whose table exists. Each has its own RunStatements call and so its own
// report.
void TupdateMgr::createtablesforqdxinmysql()
{
    if (!DbMySqlFamily(Kind()))
        return;
    Trace(QStringLiteral("Creating qvpexchange table"));
    RunStatements({QStringLiteral("create table qvpexchange (transid varchar(5),idfield varchar(30),qdxinout "
                                  "varchar(1),ftp varchar(200),formatfile text,extension varchar(5),outfolder "
                                  "varchar(200),infolder varchar(200),succfolder varchar(200),failfolder "
                                  "varchar(200),archsuccfolder varchar(200),archfailfolder varchar(200),ordno "
                                  "numeric(3),cond varchar(200))")},
                  TReport::Full);
    Trace(QStringLiteral("Creating inbound table"));
    // MySQL demands a key on an auto_increment column, and unique provides it. The 18 is a display
    // width and does not widen the range: a signed int still ends at 2147483647.
    RunStatements({QStringLiteral("create table inbound (inboundid int(18) unique not null auto_increment,filename "
                                  "varchar(100),recdon varchar(30),transid varchar(5),instatus varchar(250))")},
                  TReport::Full);
    Trace(QStringLiteral("Creating outbound table"));
    RunStatements({QStringLiteral("create table outbound (outboundid int(18) unique not null auto_increment,transid "
                                  "varchar(5) not null,recordid numeric(17) not null,oaction varchar(1),username "
                                  "varchar(50) not null,modifiedon varchar(30),senton varchar(30),"
                                  "sap_integration_status varchar(30))")},
                  TReport::Full);
}

// Renaming keeps the stored values, which dropping and adding the column would lose. In sp_rename
// the old name carries its table but the new one must not, or the prefix would become part of the
// column's name.
void TupdateMgr::inouttoqdxinout()
{
    Trace(QStringLiteral("Altering qvpexchange table"));
    if (!TableFound(QStringLiteral("qvpexchange")))
        return;
    RunStatements(StatementsFor({{"ms sql", {"EXEC sp_rename 'qvpexchange.inout','qdxinout','COLUMN'"}},
                                 {"oracle", {"alter table qvpexchange rename column inout to qdxinout"}}}),
                  TReport::Full);
}

// Every missing column is attempted even if an earlier one was refused, and the refusals are
// reported together in one exception. Only a fatal error ends the method at once.
void TupdateMgr::altertableforsendrecvpkts()
{
    const bool oracle = DbKindOfStored(StoredDbType()) == TDbKind::Oracle;
    const bool mssql = DbKindOfStored(StoredDbType()) == TDbKind::MsSql;
    QString errors;
    // Each refusal is appended as label, message and end mark. If the first sendpkts addition and
    // the recvpkts one fail, the text holds the sendpkts message, a carriage return and then the
    // recvpkts message, whose call passes an empty end. A fatal error leaves through the throw,
    // and the text gathered so far goes with it unreported.
    auto run = [&](const QString& sql, const QString& label, const QString& end = QStringLiteral("\r")) {
        try {
            ExecStatement(sql);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            errors += label + e.Message() + end;
        }
    };
    const QString send = QStringLiteral("Error in alteration of table sendpkts. ");
    if (!FieldFound(QStringLiteral("status"), QStringLiteral("sendpkts")))
        run(oracle ? QStringLiteral("alter table sendpkts add (status varchar2(7))")
                   : QStringLiteral("alter table sendpkts add status varchar(7)"),
            send);
    // The two columns are asked for in one call and added in one statement, so they arrive
    // together.
    if (!FieldFound(QStringLiteral("msenton,mstatus"), QStringLiteral("sendpkts"))) {
        if (oracle || mssql) {
            run(oracle ? QStringLiteral("alter table sendpkts add (msenton varchar2(30),mstatus varchar2(7))")
                       : QStringLiteral("alter table sendpkts add msenton varchar(30),mstatus varchar(7)"),
                send);
        } else {
            // The comma list of one add is Microsoft SQL Server's alone; elsewhere one add per column.
            run(QStringLiteral("alter table sendpkts add msenton varchar(30), add mstatus varchar(7)"), send);
        }
    }
    // This mstatus is 1000 characters wide, against 7 for the column of the same name in sendpkts,
    // so the two definitions must not be merged.
    if (!FieldFound(QStringLiteral("mstatus"), QStringLiteral("recvpkts")))
        run(oracle ? QStringLiteral("alter table recvpkts add (mstatus varchar2(1000))")
                   : QStringLiteral("alter table recvpkts add mstatus varchar(1000)"),
            QStringLiteral("Error in alteration of table recvpkts. "), QString());
    // Throwing only here lets all the additions be tried first and still tells the caller that the
    // step failed. Columns already added are found by the probes on the next run and skipped.
    if (!errors.isEmpty())
        throw EQvError(errors);
}
