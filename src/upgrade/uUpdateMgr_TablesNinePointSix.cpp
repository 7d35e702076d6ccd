// Tables and columns of 9.6 that the tool itself never reads: digital signatures with their mail
// and SMS columns, the intelliview flag of menu pages with the intelliview report table, and the
// menu-icon, saved-view, SMS-queue and quick-link tables. Microsoft SQL Server qualifies by the
// project name and looks before it creates; the others create unconditionally.

#include "uUpdateMgr.h"

#include "TextUtils.h"

#include "uUpdateMgr_TablesForms.h"

using UpgradeForms::Ddl;
using UpgradeForms::TForm;

namespace {

struct TTypes {
    QString type;
    bool ms = false, my = false, ora = false;
    explicit TTypes(const QString& t) : type(t), ms(DbKindOf(t) == TDbKind::MsSql), my(DbMySqlFamily(DbKindOf(t))), ora(DbKindOf(t) == TDbKind::Oracle) {}
    bool Named() const { return ms || my || ora; }
    TForm Form() const { return ora ? TForm::Oracle : TForm::Varchar; }
    // Long text per type.
    QString Long() const { return ms ? QStringLiteral("varchar(MAX)") : my ? QStringLiteral("TEXT") : QStringLiteral("NCLOB"); }
};

} // namespace

void TupdateMgr::addstructurefordigitalsignature()
{
    const TTypes t(StoredDbType());
    if (!t.Named())
        return;
    const QString q = t.ms ? ProjectQualifier() : QString();
    const std::pair<const char*, const char*> tables[] = {
        {"QvDSignConfig", "QvDSignConfig(STRANSID {t5},DOCTYPE {t30},PRINTDOCNAME {t50},DOCNAMEFIELD {t50},"
                          "USERNAME {t30},ROLENAME {t50},ORDNO {n5})"},
        {"QvDSignTrans", "QvDSignTrans(STRANSID {t5},DOCTYPE {t30},DOCDATE {d},DOCUMENTNAME {t50},USERNAME {t30},"
                         "ORDNO {n5},STATUS {n1},SIGNEDON {d})"},
    };
    QStringList list;
    for (const auto& [name, body] : tables)
        if (!t.ms || !TableFound(QLatin1String(name)))
            list << Ddl(QStringLiteral("CREATE TABLE ") + q + QLatin1String(body), t.Form());
    RunStatements(list, TReport::Failure);
}

void TupdateMgr::alterqvpagestableforintelliview()
{
    const TTypes t(StoredDbType());
    if (!t.Named())
        return;
    const QString q = t.ms ? ProjectQualifier() : QString();
    QStringList list;
    list << QStringLiteral("ALTER TABLE ") + q + (t.ora ? QStringLiteral("QVPAGES ADD INTVIEW VARCHAR2(1)")
                                                        : QStringLiteral("QVPAGES ADD INTVIEW VARCHAR(1)"));
    if (!t.ms || !TableFound(QStringLiteral("QvIntelliviewDet")))
        list << Ddl(QStringLiteral("CREATE TABLE ") + q
                        + QStringLiteral("QvIntelliviewDet(REPID {t50} PRIMARY KEY,IVNAME {t15},QV_USER {t30},"
                                         "USERNAME {t200},PASSWORD {t200},COMPANYNAME {t200},REPORTNAME {t200},"
                                         "FILTERNAME {t200},FILTERVALUES ")
                        + t.Long() + QStringLiteral(",REPORTTYPE {t1})"),
                    t.Form());
    RunStatements(list, TReport::Failure);
}

void TupdateMgr::addtablesfordotnetchanges()
{
    const TTypes t(StoredDbType());
    if (!t.Named())
        return;
    const QString q = ProjectQualifier();
    const QString autoId = t.my   ? QStringLiteral("int(16) unique NOT NULL auto_increment")
                           : t.ms ? QStringLiteral("numeric(16) IDENTITY(1,1) unique NOT NULL")
                                  : QStringLiteral("NUMBER(16) unique NOT NULL");
    const QString quickId = t.my ? QStringLiteral("NUMERIC") : t.ms ? QStringLiteral("INT") : QStringLiteral("NUMBER");
    struct TTable {
        QString name, create;
    };
    const TTable tables[] = {
        {QStringLiteral("Qviconmenu"),
         Ddl(QStringLiteral("create table ") + q
                 + QStringLiteral("Qviconmenu(parentPageName {t50} NOT NULL PRIMARY KEY,iconName {t50} NULL)"),
             t.Form())},
        {QStringLiteral("Qvmyviews"),
         Ddl(QStringLiteral("create table ") + q
                 + QStringLiteral("Qvmyviews(viewname {t50} NOT NULL,iname {t10} NOT NULL,username {t50} NOT NULL,"
                                  "params ")
                 + t.Long() + QStringLiteral(" NULL,filtercond ") + t.Long()
                 + QStringLiteral(" NULL,sortcond {t50} NULL,hiddencols ") + t.Long() + QStringLiteral(" NULL)"),
             t.Form())},
        {QStringLiteral("Qvsms"),
         Ddl(QStringLiteral("create table ") + q + QStringLiteral("Qvsms(recordid ") + autoId
                 + QStringLiteral(",mobileno {t10} NULL,msg {t250} NULL,status {n1} NOT NULL,senton {d} NULL,"
                                  "remarks {t1000} NULL)"),
             t.Form())},
        {QStringLiteral("QvQuickLinks"),
         QStringLiteral("create table ") + q + QStringLiteral("QvQuickLinks(QvQuickLinksID ") + quickId
             + QStringLiteral(",Name Varchar(100),LinkName Varchar(100),LinkURL Varchar(100),IconURL Varchar(100),"
                              "LinkType Varchar(100))")},
    };
    QStringList list;
    for (const TTable& table : tables) {
        if (t.ms && TableFound(table.name))
            continue;
        list << table.create;
        if (t.ora && table.name == u"Qvsms")
            list << QStringLiteral("create sequence ") + q + QStringLiteral("Qvsms_seq start with 1 increment by 1 nomaxvalue");
    }
    RunStatements(list, TReport::Failure);
}

void TupdateMgr::alterstructurefordigitalsignature()
{
    const TTypes t(StoredDbType());
    QStringList list;
    if (t.Named()) {
        const QString q = t.ms ? ProjectQualifier() : QString();
        const QString key = t.ms ? QStringLiteral("NUMERIC(16) IDENTITY(1,1) UNIQUE")
                            : t.my ? QStringLiteral("int(16) UNIQUE NOT NULL AUTO_INCREMENT")
                                   : QStringLiteral("NUMBER(16) NOT NULL UNIQUE");
        if (!t.ms || !TableFound(QStringLiteral("QvDSignMail")))
            list << Ddl(QStringLiteral("CREATE TABLE ") + q + QStringLiteral("QvDSignMail(QVPMAILID ") + key
                            + QStringLiteral(",FILENAME {t50},SUBJECT {t500},MAILCONTENT {t4000},SMSCONTENT {t300})"),
                        t.Form());
        if (t.ora)
            list << QStringLiteral("CREATE SEQUENCE QvDSignMail_Seq START WITH 1 INCREMENT BY 1 NOMAXVALUE");
        const QString mailId = t.my ? QStringLiteral("INT(16)") : t.ms ? QStringLiteral("NUMERIC(16)") : QStringLiteral("NUMBER(16)");
        const QString c = t.ora ? QStringLiteral("VARCHAR2") : QStringLiteral("VARCHAR");
        const QString n1 = t.ora ? QStringLiteral("NUMBER(1)") : QStringLiteral("NUMERIC(1)");
        const QString dflt = t.my ? QString() : QStringLiteral(" DEFAULT(0)");
        const QStringList common = {QStringLiteral("QVPMAILID ") + mailId, QStringLiteral("MAILID ") + c + QStringLiteral("(30)"),
                                    QStringLiteral("MOBILENO ") + c + QStringLiteral("(10)"),
                                    QStringLiteral("SENDMAIL ") + c + QStringLiteral("(1)"),
                                    QStringLiteral("SENDSMS ") + c + QStringLiteral("(1)")};
        for (const QString& col : common)
            list << QStringLiteral("ALTER TABLE ") + q + QStringLiteral("QvDSignConfig ADD ") + col;
        for (const QString& col : common + QStringList{QStringLiteral("MAILSTATUS ") + n1 + dflt,
                                                       QStringLiteral("SMSSTATUS ") + n1 + dflt})
            list << QStringLiteral("ALTER TABLE ") + q + QStringLiteral("QvDSignTrans ADD ") + col;
    }
    // The two keys go to every type. The referenced table is named in lower case, as it was made:
    // MariaDB with case-sensitive names finds no "QvDSignMail" (errno 150) and the keys fail.
    // The tables too are named in lower case there, and a key there already is not added again.
    const QString q = ProjectQualifier();
    const TDbKind kind = DbKindOf(StoredDbType());
    const QString probe =
        kind == TDbKind::Oracle
            ? QStringLiteral("select count(*) from user_constraints where lower(constraint_name) = :p1")
            : QStringLiteral("select count(*) from information_schema.table_constraints where lower(constraint_name) "
                             "= :p1 and constraint_schema = ")
                  + (kind == TDbKind::Postgre ? QStringLiteral("current_schema()")
                     : DbMySqlFamily(kind)    ? QStringLiteral("database()")
                                              : QStringLiteral("schema_name()"));
    for (const char* table : {"QvDSignConfig", "QvDSignTrans"}) {
        const QString name = QStringLiteral("FK_") + QLatin1String(table) + QStringLiteral("_QVPMAILID");
        bool there = false;
        try {
            const QList<QStringList> rows = ReadRows(probe, {LowerCase(name)});
            there = !rows.isEmpty() && rows.first().value(0).toDouble() > 0;
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
        }
        if (there)
            continue;
        const QString t = DbMySqlFamily(kind) ? LowerCase(QLatin1String(table)) : QString::fromLatin1(table);
        list << QStringLiteral("ALTER TABLE ") + q + t + QStringLiteral(" ADD CONSTRAINT ") + name
                    + QStringLiteral(" FOREIGN KEY (QVPMAILID) REFERENCES ") + q + QStringLiteral("qvdsignmail(QVPMAILID)");
    }
    RunStatements(list, TReport::Failure);
}
