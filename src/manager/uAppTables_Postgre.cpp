// PostgreSQL: the statement list of a new application, its date-difference function, and the
// removal of an application's role, schema and privileges.

#include "uAppTables.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QFile>

namespace {

using D = TAppTables::TDialect;

QString Dq(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

} // namespace

void TAppTables::AddPostgreTables()
{
    const D d = D::Postgre;
    CreateDateDiffFunction(DBUser);
    auto T = [this, d](const char* key) { Table(d, key); };
    auto sequence = [this, d](const char* name, const char* options) {
        Add(QStringLiteral("create sequence ") + Q(d, QLatin1String(name)) + u' ' + QLatin1String(options));
    };

    for (const char* k : {"searchdef", "tstructs", "iviews", "qvprops"})
        T(k);
    AddSeedRows(d, 2);
    T("qvusergroups");
    AddSeedRows(d, 4);
    for (const char* k : {"msgs1", "msgs2", "qvusers"})
        T(k);
    AddSeedRows(d, 6);
    for (const char* k : {"qvpages", "connectinfo", "connections", "sequence"})
        T(k);
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("sequence"))
        + QStringLiteral(" add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)"));
    for (const char* k : {"qvpcal", "prints", "printprops", "qvptree", "qvptreeviews", "qvptreeviewdetails", "formsize",
                          "PDFPROPS", "images", "lviews", "qvrelations", "dual"})
        T(k);
    AddSeedRows(d, 8);
    for (const char* k : {"qvlanguage", "qvpdflanguage", "qvuseraccess", "qvscheduler", "PDFIMAGE", "QVGRAPHSETTING",
                          "QVGRAPHCOLS", "qverrorlog", "qvcustomviews", "qvschema", "fillgriddef", "QvWorkflow",
                          "QvAttachWorkflow", "Qvtasks", "qvpagedetail", "qvuserlevelgroups"})
        T(k);
    AddSeedRows(d, 9);
    for (const char* k : {"popupsizes", "qvtempuserfields", "QVDELEGATEUSERS", "qvDelegatedTasks", "qvpselectionc",
                          "qvpselectionn", "qvpselectiond", "qvpkt", "usersequence", "qvlangsource", "QVMESSAGE",
                          "QVMESSAGE_ARCHIVE", "qvuserprofile", "qvuserprofileimage", "printprms", "structlock",
                          "sendpkts", "recvpkts", "quveralog", "qvaudit", "qvconstraints", "structchanges",
                          "qvpexchange", "inbound"})
        T(k);
    sequence("inbound_seq", "start 1 increment 1");
    T("outbound");
    sequence("outbound_seq", "start 1 increment 1");
    for (const char* k : {"qvpflds", "qvpdc", "qvpmdmaps", "qvpfillgrid", "qvpfgdtl", "qvpgenmaps", "qvpgenmapdtl"})
        T(k);
    sequence("ConnectNoSeq", "INCREMENT 1 START 1 MAXVALUE 9999 CYCLE");
    for (const char* k : {"IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWCOMPS", "IVIEWPARAMS",
                          "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL", "REDIROZOZEDUR", "DOZURILINK",
                          "QVFASTLINK", "importdatadetails", "importdataexceptions", "PUBLISHPROPS", "qvuserspwdpolicy",
                          "QvTransControl", "Qvp_versions", "Qvp_versionchanges", "Qvp_versionchangedetails",
                          "Qvp_CustomTypes", "Qvprinting", "QvpPopDc", "Qvp_AppMgr", "Qvp__AppMgrMS1", "Qvp__AppMgrSS1",
                          "QvDSignConfig", "QvDSignTrans", "QvIntelliviewDet", "QVSITES", "Qviconmenu", "Qvmyviews",
                          "Qvsms"})
        T(k);
    sequence("Qvsms_seq", "start 1 increment 1");
    T("QvQuickLinks");
    T("QvDSignMail");
    sequence("QvDSignMail_Seq", "START 1 INCREMENT 1");
    AddDSignAlterations(d);
    T("qvsql_perf");
    const QString pp = Q(d, QStringLiteral("Publishprops"));
    Add(QStringLiteral("alter table ") + pp + QStringLiteral(" add cloudflag varchar(1) default('O')"));
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add column title varchar(100),add column descr Text,add column dtldescr Text,"
                         "add column userid varchar(255)"));
    T("QVP_REPORTJOBS");
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add column appid varchar(20),add column masterdataapiurl varchar(255),"
                         "add column publishappapiurl varchar(255)"));
    for (const char* k : {"QvpTStructs", "QVPCLOUDDEVSETTINGS", "qvp_formload", "qvp_dependent", "qvp_params",
                          "qv_user_settings", "qvp_sales_data"})
        T(k);
    AddDefinitionIndexes(d);
    AddPostgreUserConfigTables();
    AddPostgreMonitorTables();
    AddPostgreWebTables();
    AddScriptProcedures();
}

bool TAppTables::CreateDateDiffFunction(const QString& schema)
{
    const QStringList lines = {
        QStringLiteral("CREATE OR REPLACE FUNCTION ") + Dq(schema)
            + QStringLiteral(".DateDiff (units VARCHAR(30), start_t TIMESTAMP, end_t TIMESTAMP) RETURNS INT AS $$"),
        QStringLiteral("DECLARE"),
        QStringLiteral("  diff_interval INTERVAL;"),
        QStringLiteral("  diff INT = 0;"),
        QStringLiteral("  years_diff INT = 0;"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  IF units IN ('yy', 'yyyy', 'year', 'mm', 'm', 'month') THEN"),
        QStringLiteral("    years_diff = DATE_PART('year', end_t) - DATE_PART('year', start_t);"),
        QStringLiteral("    IF units IN ('yy', 'yyyy', 'year') THEN"),
        QStringLiteral("      RETURN years_diff;"),
        QStringLiteral("    ELSE"),
        QStringLiteral("      RETURN years_diff * 12 + (DATE_PART('month', end_t) - DATE_PART('month', start_t));"),
        QStringLiteral("    END IF;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  diff_interval = end_t - start_t;"),
        QStringLiteral("  diff = diff + DATE_PART('day', diff_interval);"),
        QStringLiteral("  IF units IN ('wk', 'ww', 'week') THEN"),
        QStringLiteral("    diff = diff / 7;"),
        QStringLiteral("    RETURN diff;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  IF units IN ('dd', 'd', 'day') THEN"),
        QStringLiteral("    RETURN diff;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  diff = diff * 24 + DATE_PART('hour', diff_interval);"),
        QStringLiteral("  IF units IN ('hh', 'hour') THEN"),
        QStringLiteral("    RETURN diff;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  diff = diff * 60 + DATE_PART('minute', diff_interval);"),
        QStringLiteral("  IF units IN ('mi', 'n', 'minute') THEN"),
        QStringLiteral("    RETURN diff;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  diff = diff * 60 + DATE_PART('second', diff_interval);"),
        QStringLiteral("  RETURN diff;"),
        QStringLiteral("END;"),
        QStringLiteral("$$ LANGUAGE PLPGSQL;")};
    try {
        CheckDbName(schema, QStringLiteral("schema"));
        std::unique_ptr<TXDS> x = BufferedXDS();
        RunDirect(x, lines.join(QStringLiteral("\r\n")));
        CloseXDS(x);
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("CreateDateDiffFunction"), e.Message());
        throw EQvError(QStringLiteral("Error in creating DateDiff function...") + e.Message());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Removal

void TAppTables::ConnectToApplication(const QString& uname, const QString& dbuser, const IXMLDocument& adminXml)
{
    TDBManager& db = Session();
    bool listed = false;
    try {
        const IXMLDocument list = LoadXMLData(ReadAppListText(db.Connect->AppListPath()));
        listed = list->DocumentElement() && !list->DocumentElement().ChildNodes().FindNode(uname).IsNull();
    } catch (const EQvError&) {
        listed = false;
    }
    if (listed) {
        db.ConnectToDatabase(uname);
        return;
    }
    // A creation that failed has not put the application into the list yet: sign in as its role
    // on the administrator's server, with the password the creation stored.
    QString role = dbuser;
    const qsizetype p = role.indexOf(u'\\');
    if (p >= 0)
        role = role.left(p);
    QString stored;
    QFile f(PasswordFilePath(ProgramPath(), role));
    if (f.open(QIODevice::ReadOnly))
        stored = Trim(QString::fromLatin1(f.readAll()));
    IXMLDocument doc = NewXMLDocument();
    if (adminXml && adminXml->DocumentElement())
        doc->SetDocumentElement(adminXml->DocumentElement().CloneNode(true));
    else
        doc->CreateDocumentElement(QStringLiteral("connection"));
    const TXMLNode root = doc->DocumentElement();
    for (const char* name : {"dbuser", "pwd"}) {
        TXMLNode n = root.ChildNodes().FindNode(QLatin1String(name));
        if (n.IsNull())
            n = root.AddChild(QLatin1String(name));
        n.SetText(QLatin1String(name) == QLatin1String("dbuser") ? dbuser : stored);
    }
    db.conXML = doc;
    try {
        db.ConnectToDatabase(uname);
    } catch (...) {
        db.conXML.reset();
        db.Connect->conXML.reset();
        throw;
    }
    db.conXML.reset();
    db.Connect->conXML.reset();
}

void TAppTables::DropPostgreUser(const QString& dbuser, const QString& uname, bool unfinished)
{
    QString role = dbuser;
    QString database = QStringLiteral("vazedida");
    const qsizetype p = dbuser.indexOf(u'\\');
    if (p >= 0) {
        role = dbuser.left(p);
        database = dbuser.mid(p + 1);
    }
    try {
        CheckDbName(role, QStringLiteral("database user"));
        CheckDbName(database, QStringLiteral("database"));
        // An unfinished application may lack its role (then nothing of it is on the server) or
        // its database (then the role owns nothing there).
        bool databaseExists = true;
        if (unfinished) {
            if (!QueryHasRows(QStringLiteral("select rolname from pg_roles where rolname = ") + QuotedStr(role)))
                return;
            databaseExists =
                QueryHasRows(QStringLiteral("select datname from pg_database where datname = ") + QuotedStr(database));
        }
        TDBManager& db = Session();
        if (databaseExists) {
            db.Disconnect(logusrname);
            db.Connect->RemoveConnection(logusrname);
            db.gf->dbmflag = QStringLiteral("qvpmandrop");
            const IXMLDocument kept = db.conXML;
            db.conXML.reset();
            db.Connect->conXML.reset();
            ConnectToApplication(uname, dbuser, kept);
            {
                std::unique_ptr<TXDS> x = BufferedXDS();
                // Dropping what the role owns also revokes its rights on the database itself.
                RunSharedGrant(x, QStringLiteral("drop owned by ") + Dq(role));
                RunDirect(x, QStringLiteral("drop schema if exists ") + Dq(role) + QStringLiteral(" cascade"));
                CloseXDS(x);
            }
            const QString appConnection = db.Connection ? db.Connection->ConnectionName : uname;
            db.Disconnect(appConnection);
            db.Connect->RemoveConnection(appConnection);
            db.gf->dbmflag = QStringLiteral("qvpman");
            db.conXML = kept;
            db.ConnectToDatabase(logusrname);
        }
        std::unique_ptr<TXDS> x = BufferedXDS();
        RunDirect(x, QStringLiteral(" REVOKE ALL ON ALL TABLES IN SCHEMA public from ") + Dq(role));
        if (databaseExists)
            RunSharedGrant(x, QStringLiteral(" REVOKE ALL ON DATABASE ") + Dq(database) + QStringLiteral(" from ") + Dq(role));
        RunDirect(x, QStringLiteral("drop user ") + Dq(role));
        CloseXDS(x);
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("DropPostgreUser"), e.Message());
        throw EQvError(e.Message());
    }
}
