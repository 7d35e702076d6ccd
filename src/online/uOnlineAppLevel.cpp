// The application-level steps of going online: application variables and parameters (qvvar
// records), pages (qvpages rows and the page order), widgets as cards (qvp_cards in both
// databases) and custom data types (ctype records).
//
// Every step collects its statements, runs them as one designer script inside its transaction
// and then reads qvonlineconvlog: the procedure only logs a statement that fails, so a row there
// rolls the whole step back (the leading deletes included) and names the failed statements.
// Record values stay raw: the script's lines are escaped once when the script is written.
#include "uStructOnline.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDesignerScript.h"
#include "uDesignerSet.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uStructInTable.h"
#include "uXDS.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <vector>

namespace {

const QString kUnit = QStringLiteral("uStructInTable");

QString Flag(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

// A first character from a to z upper-cased, the rest as it is.
QString UpperFirst(const QString& s)
{
    if (s.isEmpty() || s.at(0) < u'a' || s.at(0) > u'z')
        return s;
    // Lower-case ASCII letters lie 32 above their capitals: 'a' (97) becomes 'A' (65), so "select"
    // gives "Select".
    return QChar(s.at(0).unicode() - 32) + s.mid(1);
}

// Text of a field, empty for null.
QString Value(const TField* f)
{
    return !f || f->IsNull() ? QString() : f->AsString();
}

// The type letter a column is submitted with: the first letter of its data type name, a text
// column as character.
QString TypeLetter(const TGeneralFunctions& gf, const TField* f)
{
    // "Numeric" gives n and "Character" gives c; without the test for "Text" a text column would
    // be submitted as t. An unnamed type also counts as character.
    const QString name = gf.GetDataType(f->DataType());
    if (name == QLatin1String("Text"))
        return QStringLiteral("c");
    return name.isEmpty() ? QStringLiteral("c") : LowerCase(name.left(1));
}

// Hands the caller an open query that it owns and closes after reading the rows. If opening
// raises, the unique_ptr frees the data set.
std::unique_ptr<TXDS> OpenQuery(TQvProvider* p, const QString& sql)
{
    std::unique_ptr<TXDS> q(p->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    q->open();
    return q;
}

// The log line of a message that may hold line breaks (a statement with a memo value).
QString OneLine(QString s)
{
    // The pair is replaced first so that a Windows line break becomes one space; handling the
    // single characters first would leave two.
    return s.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Starts a transaction on the database, committing one left open before (as a structure run does).
void Begin(TDBManager& db)
{
    // Whatever was pending is committed here, so a later rollback undoes the current step alone.
    const QString cn = db.Connection->ConnectionName;
    if (db.InTransaction())
        db.Commit(cn);
    db.StartTransaction(cn);
}

// Called from catch blocks, where a second exception would hide the error being reported, so a
// failing rollback is swallowed. Null is accepted because the failure may be that there is no
// database at all.
void RollBackQuietly(TDBManager* db)
{
    try {
        if (db && db->Connection && db->InTransaction())
            db->RollBack(db->Connection->ConnectionName);
    } catch (...) {
    }
}

// Gives the non-grid section of qvglo as caption and name in one text: caption Main and name dc1
// give "Main(dc1)".
const char* const kDcNameQuery =
    "select cast( a1.caption||'('|| a1.name || ')' as varchar(200)) as dcname from qvpdef_dc a1 where  "
    "a1.stransid= 'qvglo' and a1.asgrid='F'";
// The caption column has the form "Customer-(cust)". SaveQvgloParams looks a field up by its name
// here and stores that combined caption as the parameter's master.
const char* const kFieldListQuery =
    "select cast(e.caption||'-('||e.name||')' as varchar(100)) caption, e.NAME as  name,case when "
    "strpos(lower(sql),'where')>0 then left(sql,strpos(lower(sql),'where')-1) else sql end as modeofentry from "
    "vw_field_informations e where (e.MODEOFENTRY='Select From Form' or e.MODEOFENTRY='Select From Sql')and "
    "e.TRANSID = 'qvglo'";

const char* const kCardTypes =
    "chart|Chart||,kpi|KPI||,list|List||,menu|Menu card||,modern menu|Modern menu||,image card|Image card||,"
    "calendar|Calendar||";

// The columns every card query selects before the group lists, by the database's words for the
// id and the row number.
QString CardHead(const QString& id, const QString& orderNo)
{
    // The aliases are the column names of qvp_cards: zir_MigrateWidgetsToCards submits each value
    // under its field name, so renaming an alias changes the column written.
    return QStringLiteral("select ") + id
           + QStringLiteral(" as qvp_cardsid, 'F' as cancel, 0 as sourceid, a.created_by as username, "
                            "a.updated_on as modifiedon, a.created_by as createdby, a.created_on as createdon, "
                            "1 as app_level, 1 as app_desc, a.widget_type as cardtype, a.title as cardname, "
                            "a.sqltext as sql_editor_cardsql, a.charttype as charttype, ")
           + orderNo + QStringLiteral(" as orderno");
}

// The publications of a widget on pages that are some group's home page.
QString PublishedGroups(const QString& target)
{
    // The target argument is an SQL expression for "widget" followed by the widget's id, written
    // in the concatenation syntax of the database. The text stops after the joins so that the
    // caller can append its own where or group by.
    return QStringLiteral("from qv_widget_published p join qv_widget w on p.target = ") + target
           + QStringLiteral(" join qv_pages pg on pg.page_id = p.page_id join qvusergroups u on u.dhomepage = pg.title");
}

} // namespace

TQvProvider* TStructOnline::AppLevelProvider() const
{
    // Falls back to the signed-in application when there is no definition application, so the two
    // providers used in this file can be the same object.
    return owner.defQvp ? owner.defQvp : Qvprovider;
}

void TStructOnline::ShowAppLevelError()
{
    // An empty message stands for success; the steps clear it at their start and fill it in their
    // catch block.
    if (!ErrMsg().isEmpty())
        MessageDlg(ErrMsg(), mtError, TMsgDlgButtons(mbOK));
}

void TStructOnline::RunAppLevelScript(const QString& Item)
{
    // Must be called before the commit: a logged failure is turned into an exception here, which
    // takes the calling step to its catch block and its rollback. Without a log table name, or
    // when ReadConversionErrors returns false, it returns normally.
    TDesignerScript s(qvp, kUnit);
    s.RunDesignerScript(Item, *MainQryStrList);
    QryTableName = s.QryTableName;
    if (s.QryTableName.isEmpty())
        return;
    TStringList log;
    if (!s.ReadConversionErrors(s.QryTableName, log))
        return;
    // The log holds three lines per failed statement: a blank, the message, the statement.
    QStringList failed;
    // Six log lines give two entries, from i = 0 and i = 3, each as "message - statement". The
    // bound i + 2 leaves out an incomplete group at the end.
    for (int i = 0; i + 2 < log.Count(); i += 3)
        failed << log.Strings(i + 1) + QStringLiteral(" - ") + log.Strings(i + 2);
    throw EQvError(QStringLiteral("Statements failed in the script ") + Item + QStringLiteral(": ")
                   + failed.join(QStringLiteral("; ")));
}

// ---- Application variables and parameters -------------------------------------------------------

void TStructOnline::zir_SaveAppVars()
{
    // Variables of the application's XML and parameters of the qvglo structure go into one script
    // and one transaction. A failure is not passed on as an exception: it ends up in ErrMsg, the
    // log and the message box.
    qvp = AppLevelProvider();
    TDBManager* ddb = qvp ? qvp->dbm : nullptr;
    QString& err = ErrMsg();
    // A failure of an earlier step of the same run is not this step's to report.
    err.clear();
    // This runs ahead of the try block, so a missing database is tolerated here and raised as an
    // error further down.
    if (ddb && ddb->gf)
        ddb->gf->IsRapidPost = true;
    Trace(QStringLiteral("zir_SaveAppVars starts."));
    try {
        if (!ddb || !ddb->Connection)
            throw EQvError(QStringLiteral("The definition application is not connected"));
        MainQryStrList->Clear();
        Trace(QStringLiteral("Deleting data from qvp_vp table"));
        // Adding the deletes puts them at the head of the script; no table is touched until
        // RunAppLevelScript runs. They have to come before the inserts, or they would remove the
        // new records.
        MainQryStrList->Add(QStringLiteral("delete from qvp_vp"));
        MainQryStrList->Add(QStringLiteral("delete from coretstructhdr where stransid = 'qvglo'"));
        QString dcname;
        {
            // The inner block ends the query before the transaction starts. With no matching row
            // dcname stays empty, and that empty text is stored as dcselect in each record.
            std::unique_ptr<TXDS> q = OpenQuery(qvp, QLatin1String(kDcNameQuery));
            if (!q->CDS->IsEmpty())
                dcname = Value(q->CDS->FieldByName(QStringLiteral("dcname")));
            q->close();
        }
        const TXMLNode props = ddb->gf->GlobalProps;
        const TXMLNode appvars = props ? props.ChildNodes().FindNode(QStringLiteral("appvars")) : TXMLNode();
        PrepareDesignerStruct(QStringLiteral("qvvar"));
        Begin(*ddb);
        // Without an appvars node the step still goes on: the old records are deleted and the
        // qvglo parameters alone are stored.
        if (appvars) {
            Trace(QStringLiteral("Inserting data into qvp_vp table"));
            for (const TXMLNode& v : appvars.ChildNodes()) {
                // Skips comments and white-space text between the variable elements, which have no
                // variable name to store.
                if (v.NodeType() != ntElement)
                    continue;
                const auto set = [this](const char* f, const QString& val) { SetDesignerValue(QLatin1String(f), 1, val); };
                // The match is exact: lower-case "t" makes the entry a parameter, any other value
                // a variable.
                const bool param = v.Attributes(QStringLiteral("param")) == QLatin1String("t");
                QString script;
                // The children's texts are joined as lines of one script. It goes to vscript for a
                // variable and to the SQL field for a parameter; an entry without children sets
                // neither.
                if (v.HasChildNodes()) {
                    QStringList lines;
                    for (const TXMLNode& c : v.ChildNodes())
                        lines << c.NodeValue();
                    script = lines.join(QStringLiteral("\r\n")).trimmed();
                }
                const QString dtype = v.Attributes(QStringLiteral("dtype"));
                const QString moe = v.Attributes(QStringLiteral("moe"));
                set("vpname", v.NodeName());
                set("isparam", Flag(param));
                if (!param) {
                    if (v.HasChildNodes())
                        set("vscript", script);
                    set("postaccept", QStringLiteral("F"));
                } else {
                    if (v.HasChildNodes())
                        set("SQL_editor_psql", script);
                    const QString caption = v.Attributes(QStringLiteral("caption"));
                    // The lower-cased name serves the comparisons, while pdatatype keeps the
                    // spelling of the XML. "Numeric" gives Whole Number with width 10, "Date/Time"
                    // gives Date with width 10, and "Character" gives Simple Text with width 200.
                    const QString type = LowerCase(dtype);
                    set("pcaption", caption);
                    set("pdatatype", dtype);
                    set("modeofentry", UpperFirst(moe));
                    set("display", Flag(LowerCase(caption) != QLatin1String("false")));
                    set("readonly", QStringLiteral("F"));
                    set("postaccept", Flag(LowerCase(moe) == QLatin1String("accept")));
                    set("postselect", Flag(LowerCase(moe) == QLatin1String("select")));
                    set("customdatatype", type == QLatin1String("numeric")     ? QStringLiteral("Whole Number")
                                          : type == QLatin1String("date/time") ? QStringLiteral("Date")
                                                                               : QStringLiteral("Simple Text"));
                    set("datawidth", type == QLatin1String("character") ? QStringLiteral("200") : QStringLiteral("10"));
                }
                // Raw: the script line is escaped once when it is written.
                set("vpvalue", v.Attributes(QStringLiteral("value")));
                set("ttransid", QStringLiteral("qvglo"));
                set("dcselect", dcname);
                SaveSet1();
            }
        }
        // Has to run while the qvvar structure is prepared and before the script is run, so that
        // these parameters share the deletes, the transaction and the error check with the
        // variables above.
        SaveQvgloParams(dcname);
        RunAppLevelScript(QStringLiteral("qvprops"));
        // Reached when the script logged no failure, since RunAppLevelScript raises otherwise.
        ddb->Commit(ddb->Connection->ConnectionName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogFailure(QStringLiteral("zir_SaveAppVars"), m);
        RollBackQuietly(ddb);
        err = QStringLiteral("Error in storing application variables/parms - ") + m;
        WriteLine(OneLine(err));
    }
    // The catch block does not rethrow, so the structure is freed after success and after a caught
    // failure alike.
    FreeDesignerStruct();
    ShowAppLevelError();
    Trace(QStringLiteral("zir_SaveAppVars ends."));
}

void TStructOnline::SaveQvgloParams(const QString& dcname)
{
    {
        // The structure is looked up in the signed-in application, not in the definition database
        // the records are written to. An application without qvglo has no such parameters, and the
        // method returns without adding anything.
        TGeneralFunctions& agf = *Qvprovider->dbm->gf;
        std::unique_ptr<TXDS> q = OpenQuery(Qvprovider, QStringLiteral("Select name from tstructs where blobno = 1 and ")
                                                            + agf.SQLLower + QStringLiteral("(name) = ")
                                                            + TXDS::QuoteLiteral(QString(), QStringLiteral("qvglo")));
        const bool found = !q->CDS->IsEmpty();
        q->close();
        if (!found)
            return;
    }
    struct TListed {
        QString caption, name;
    };
    // The list is read to its end and the query closed before the field loop, which searches it
    // once per fill field.
    std::vector<TListed> listed;
    {
        std::unique_ptr<TXDS> q = OpenQuery(qvp, QLatin1String(kFieldListQuery));
        TClientDataSet& cds = *q->CDS;
        for (cds.First(); !cds.Eof(); cds.Next())
            listed.push_back({Value(cds.FieldByName(QStringLiteral("caption"))), Value(cds.FieldByName(QStringLiteral("name")))});
        q->close();
    }
    Trace(QStringLiteral("Inserting data into qvp_vp table from qvglovar"));
    // The field definitions come from the signed-in application too; from the definition database
    // the step takes just the captions in listed and the dcname passed in.
    const auto def = std::make_unique<TStructDef>(Qvprovider, QStringLiteral("qvglo"), QString(), QString());
    const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
    for (const auto& up : def->flds) {
        const TFld& f = *up;
        // A field of type "t" is stored as Character with width 200 and, unless it names a custom
        // type, as Large Text. Type "n" is stored as Numeric and "d" as Date/Time, both with width
        // 10.
        const QString type = LowerCase(f.DataType);
        const QString moe = LowerCase(f.ModeofEntry);
        set("vpname", f.FieldName);
        set("isparam", QStringLiteral("T"));
        // A field may have no SQL object at all, so the pointer is tested before its text is read;
        // blank text leaves the SQL field unset.
        const QString sql = f.SQL ? f.SQL->Text().trimmed() : QString();
        if (!sql.isEmpty())
            set("SQL_editor_psql", sql);
        set("pcaption", f.DefCaption);
        set("pdatatype", type == QLatin1String("d")   ? QStringLiteral("Date/Time")
                         : type == QLatin1String("n") ? QStringLiteral("Numeric")
                                                      : QStringLiteral("Character"));
        set("modeofentry", UpperFirst(f.ModeofEntry));
        if (f.ModeofEntry == QLatin1String("fill")) {
            // The link field is matched without regard to case and the first hit wins: "CUST"
            // finds the name "cust" and stores "Customer-(cust)". Without a match the master is
            // set to empty text.
            QString master;
            for (const TListed& l : listed)
                if (l.name.compare(f.LinkField, Qt::CaseInsensitive) == 0) {
                    master = l.caption;
                    break;
                }
            set("masterdl", master);
            set("source", f.SourceField);
        }
        set("display", Flag(!f.hidden));
        set("readonly", Flag(f.readonly));
        set("postaccept", Flag(moe == QLatin1String("accept")));
        set("postselect", Flag(moe == QLatin1String("select")));
        QString custom = f.CustType;
        // A custom type set on the field takes precedence. Otherwise it follows from the type
        // letter, and for numbers from the decimals: "n" with 0 decimals gives Whole Number, with
        // 2 decimals Decimal Number.
        if (custom.isEmpty())
            custom = type == QLatin1String("t")   ? QStringLiteral("Large Text")
                     : type == QLatin1String("n") ? (f.Dec <= 0 ? QStringLiteral("Whole Number") : QStringLiteral("Decimal Number"))
                     : type == QLatin1String("d") ? QStringLiteral("Date")
                                                  : QStringLiteral("Simple Text");
        set("customdatatype", custom);
        set("datawidth", type == QLatin1String("c") || type == QLatin1String("t") ? QStringLiteral("200") : QStringLiteral("10"));
        set("vpvalue", f.cexp);
        set("ttransid", QStringLiteral("qvglo"));
        set("dcselect", dcname);
        SaveSet1();
    }
}

// ---- Pages --------------------------------------------------------------------------------------

void TStructOnline::zir_SavePages()
{
    // An automatic conversion is not stopped by a question. In a manual run No is the default
    // button, and declining returns before anything, the previous error message included, has
    // changed.
    if (!owner.bAutoConversion
        && MessageDlg(QStringLiteral("Existing data in qvpages table will be lost. Do you want to continue?"), mtConfirmation,
                      {mbYes, mbNo}, mbNo)
               != mrYes)
        return;
    qvp = AppLevelProvider();
    TDBManager* ddb = qvp ? qvp->dbm : nullptr;
    QString& err = ErrMsg();
    err.clear();
    Trace(QStringLiteral("zir_SavePages starts."));
    std::unique_ptr<TXDS> src;
    try {
        if (!ddb || !ddb->Connection)
            throw EQvError(QStringLiteral("The definition application is not connected"));
        TGeneralFunctions& gf = *ddb->gf;
        MainQryStrList->Clear();
        src = OpenQuery(Qvprovider, QStringLiteral("select * from qvpages"));
        // Serves to build insert statements: its records are turned into text by
        // GenerateInsertQuery and are never posted from here.
        std::unique_ptr<TXDS> x(ddb->GetXDS(nullptr));
        Begin(*ddb);
        MainQryStrList->Add(QStringLiteral("delete from qvpages"));
        TClientDataSet& cds = *src->CDS;
        // The type names are asked of the application the rows were read from, as the fields
        // belong to its data set.
        const TGeneralFunctions& agf = *Qvprovider->dbm->gf;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            x->Append(QStringLiteral("qvpages"));
            // Copies whatever columns the source table has, by name, so the target table needs the
            // same columns. A null is submitted as empty text.
            for (int i = 0; i < cds.FieldCount(); ++i) {
                const TField* f = cds.Fields(i);
                x->Submit(f->FieldName(), Value(f), TypeLetter(agf, f));
            }
            MainQryStrList->Add(x->GenerateInsertQuery(QStringLiteral("qvpages")));
            x->close();
        }
        // Runs before the page order is touched: if an insert fails, the exception leaves the
        // cached file and the stored structure as they were.
        RunAppLevelScript(QStringLiteral("qvpages"));
        // A cache the store rebuilds on its next read; a rollback does not bring it back.
        const QString cached = IncludeTrailingPathDelimiter(gf.StartPath) + QStringLiteral("Structures/") + gf.AppName
                               + QStringLiteral("/pageorder.qvprops");
        if (QFile::exists(cached))
            QFile::remove(cached);
        // The stored page order is replaced by an empty root, since the old one describes the rows
        // just deleted.
        qvp->SetStructure(QStringLiteral("qvprops"), QStringLiteral("pageorder"), QStringLiteral("pageorder"),
                          LoadXMLData(QStringLiteral("<root></root>")), false);
        if (gf.AppXML) {
            const TXMLNode props = gf.AppXML->DocumentElement().ChildNodes().FindNode(QStringLiteral("props"));
            // LocalNum is taken over from the properties in use before the document is stored
            // below; otherwise the document would be written with the value it holds itself.
            if (props && gf.GlobalProps)
                props.SetAttributes(QStringLiteral("LocalNum"), gf.GlobalProps.Attributes(QStringLiteral("LocalNum")));
            qvp->SetStructure(QStringLiteral("qvprops"), QStringLiteral("app"), QString(), gf.AppXML, false);
        }
        // Comes after both structures are stored, so that an error in storing them also rolls back
        // the page rows.
        ddb->Commit(ddb->Connection->ConnectionName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogFailure(QStringLiteral("zir_SavePages"), m);
        RollBackQuietly(ddb);
        err = QStringLiteral("Error in storing pages - ") + m;
        WriteLine(OneLine(err));
    }
    // Still null when the step failed before the source query was opened.
    if (src)
        src->close();
    src.reset();
    ShowAppLevelError();
    Trace(QStringLiteral("zir_SavePages ends."));
}

// ---- Widgets to cards ---------------------------------------------------------------------------

QString TStructOnline::MigrationSeqStatement(const QString& dbType)
{
    // Empty text tells CreateMigrationSeq that there is nothing to run. The two statements differ
    // in syntax: Oracle writes START WITH and NOCYCLE, PostgreSQL accepts START and NO CYCLE. As
    // the kinds are listed without a default label, a compiler can warn when a new one is not
    // handled.
    switch (DbKindOf(dbType)) {
    case TDbKind::Oracle:
        return QStringLiteral("CREATE SEQUENCE qv_migration_seq INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 "
                              "START WITH 1 NOCYCLE");
    case TDbKind::Postgre:
        return QStringLiteral("CREATE SEQUENCE qv_migration_seq INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 "
                              "START 1 CACHE 1 NO CYCLE");
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

// Selects one row per widget, with its attributes both raw and wrapped as {"attributes":...}, the
// shape ChartJsonToProps expects. The groups decide who may see the card; a widget published on no
// group's home page gets "default".
QString TStructOnline::CardQuery(const QString& dbType)
{
    const TDbKind kind = DbKindOf(dbType);
    if (kind == TDbKind::Oracle || kind == TDbKind::Postgre) {
        // The group list is built in a subquery and attached by a left join, so unpublished
        // widgets keep their row and get the fallback. For the groups admin and sales,
        // accessstringui is "admin,sales" and accessstring is ",admin,sales,", with a comma on
        // both sides of each name.
        const bool ora = kind == TDbKind::Oracle;
        const QString groups = ora ? QStringLiteral("nvl(g.grouplist, 'default')") : QStringLiteral("coalesce(g.grouplist, 'default')");
        return CardHead(ora ? QStringLiteral("qv_migration_seq.nextval") : QStringLiteral("nextval('qv_migration_seq')"),
                        ora ? QStringLiteral("row_number() over (order by a.widget_type, a.title)")
                            : QStringLiteral("row_number() over ()"))
               + QStringLiteral(", ") + groups + QStringLiteral(" as accessstringui, ',' || ") + groups
               + QStringLiteral(" || ',' as accessstring, a.attributes as chartprops, 30 as autorefresh, "
                                "'true' as cachedata, '{\"attributes\":' || a.attributes || '}' as chartjson, "
                                "'T' as is_migrated from qv_widget a left join (select w.widget_id, ")
               + (ora ? QStringLiteral("listagg(u.groupname, ',') within group (order by u.groupname)")
                      : QStringLiteral("string_agg(u.groupname, ',')"))
               + QStringLiteral(" as grouplist ") + PublishedGroups(QStringLiteral("'widget' || w.widget_id"))
               + QStringLiteral(" group by w.widget_id) g on g.widget_id = a.widget_id");
    }
    if (kind == TDbKind::MsSql) {
        // SQL Server builds the list with for xml path: the rows run together as ",admin,sales",
        // and stuff removes the first character. With no rows the result is null, which isnull
        // turns into "default". The id is cast because + with a number would mean addition.
        const QString groups = QStringLiteral("isnull(stuff((select distinct ',' + u.groupname ")
                               + PublishedGroups(QStringLiteral("'widget' + cast(w.widget_id as varchar(20))"))
                               + QStringLiteral(" where w.widget_id = a.widget_id for xml path('')), 1, 1, ''), 'default')");
        return CardHead(QStringLiteral("NEXT value for qv_migration_seq"),
                        QStringLiteral("row_number() over (order by a.widget_type, a.title)"))
               + QStringLiteral(", a.attributes as chartprops, 30 as autorefresh, 'true' as cachedata, "
                                "'{\"attributes\":' + cast(a.attributes as nvarchar(max)) + '}' as chartjson, "
                                "'T' as is_migrated, ")
               + groups + QStringLiteral(" as accessstringui, ',' + ") + groups
               + QStringLiteral(" + ',' as accessstring from qv_widget a");
    }
    // The caller asks for the query before it starts a transaction or deletes cards, so an
    // unsupported database is refused with the old cards still in place.
    throw EQvError(QStringLiteral("Widgets cannot be converted to cards from a database of type ") + dbType);
}

// Turns a chart's JSON settings into eight values separated by bars, in a fixed order. Text that
// does not parse or has no attributes object raises EQvError.
QString TStructOnline::ChartJsonToProps(const QString& ChartJson)
{
    using json = nlohmann::ordered_json;
    json doc;
    try {
        // The bytes are kept in a named variable because parse receives bare pointers into them; a
        // temporary would be gone before the second pointer is used.
        const QByteArray text = ChartJson.toUtf8();
        doc = json::parse(text.constData(), text.constData() + text.size());
    } catch (const std::exception& e) {
        throw EQvError(QStringLiteral("The chart settings are not JSON: ") + QString::fromUtf8(e.what()));
    }
    // The order of the tests matters: indexing a JSON value that is neither an object nor null
    // with a name raises the library's own exception, and indexing an absent member would insert
    // it.
    if (!doc.is_object() || !doc.contains("attributes") || !doc["attributes"].is_object())
        throw EQvError(QStringLiteral("The chart settings are not a JSON object with an object member \"attributes\""));
    const json& a = doc["attributes"];
    // A member's text is its string or number text; another kind or an absent member gives none.
    const auto text = [&a](const char* name) {
        const auto it = a.find(name);
        if (it == a.end())
            return QString();
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        if (it->is_number())
            return QString::fromStdString(it->dump());
        return QString();
    };
    // Its text or, when that is empty, its JSON text (true gives "true"), first letter upper-cased.
    const auto flag = [&a, &text](const char* name) {
        // The JSON value true has no text by the rule above, so its dump "true" is used and
        // becomes "True"; the string "false" becomes "False". An absent member stays empty.
        QString s = text(name);
        const auto it = a.find(name);
        if (s.isEmpty() && it != a.end())
            s = QString::fromStdString(it->dump());
        return UpperFirst(s);
    };
    QString cck = text("cck");
    if (cck.isEmpty())
        cck = QStringLiteral("pallet1");
    // Empty values keep their place between the bars. With shwLgnd true, xAxisL "Month", yAxisL
    // "Total", gradClrChart "false", shwChartVal "true" and no cck or threeD, the result is
    // pallet1|True|Month|Total|False|True||False.
    return QStringList{cck, flag("shwLgnd"), text("xAxisL"), text("yAxisL"), flag("gradClrChart"), flag("shwChartVal"),
                       text("threeD"), QStringLiteral("False")}
        .join(QLatin1Char('|'));
}

void TStructOnline::CreateMigrationSeq()
{
    Trace(QStringLiteral("CreateMigrationSeq starts."));
    const QString sql = MigrationSeqStatement(Qvprovider->dbm->Connection->DbType);
    // Other databases must have the sequence already: nothing is run there.
    if (!sql.isEmpty()) {
        // The statement also fails when the sequence is already there from an earlier run, so the
        // error is logged and the migration goes on. If the sequence is really absent, the card
        // query that draws from it fails and stops the step.
        try {
            Qvprovider->ExecSQL(sql, QString(), QString(), false);
        } catch (const std::exception& e) {
            Trace(QStringLiteral("Error in Creating sequence qv_migration_seq"));
            LogFailure(QStringLiteral("CreateMigrationSeq"), ErrorMessage(e));
        }
    }
    Trace(QStringLiteral("CreateMigrationSeq ends."));
}

void TStructOnline::zir_MigrateWidgetsToCards()
{
    // Asked on every call, with No as the default button, since the cards of both databases are
    // replaced.
    if (MessageDlg(QStringLiteral("Existing data in qvp_cards table will be lost in both app and def schema. Do you want to continue?"),
                   mtConfirmation, {mbYes, mbNo}, mbNo)
        != mrYes)
        return;
    qvp = AppLevelProvider();
    TDBManager* ddb = qvp ? qvp->dbm : nullptr;
    TDBManager* adb = Qvprovider->dbm;
    // Without a definition application both copies are one database, in one transaction.
    const bool two = ddb != adb;
    Trace(QStringLiteral("zir_MigrateWidgetsToCards starts."));
    std::unique_ptr<TXDS> cards;
    try {
        if (!ddb || !ddb->Connection || !adb->Connection)
            throw EQvError(QStringLiteral("The definition application is not connected"));
        // Placed ahead of Begin because its failure is tolerated: in PostgreSQL a failed statement
        // inside a transaction makes the following ones fail until a rollback, and in Oracle
        // creating a sequence commits the open transaction.
        CreateMigrationSeq();
        const QString query = CardQuery(adb->Connection->DbType);
        Begin(*ddb);
        if (two)
            Begin(*adb);
        // The application's cards are deleted at once and its new ones posted row by row; the
        // definition's go through the script. With a single database the script's own delete
        // removes the rows just posted and its inserts bring them back, so no card appears twice.
        Qvprovider->ExecSQL(QStringLiteral("delete from qvp_cards"), QString(), QString(), false);
        MainQryStrList->Clear();
        MainQryStrList->Add(QStringLiteral("delete from qvp_cards"));
        // One result feeds both copies, which gives a card the same qvp_cardsid in both databases.
        // Running the query a second time would draw new numbers from the sequence.
        cards = OpenQuery(Qvprovider, query);
        std::unique_ptr<TXDS> x(ddb->GetXDS(nullptr)), xl(adb->GetXDS(nullptr));
        const TGeneralFunctions& agf = *adb->gf;
        TClientDataSet& cds = *cards->CDS;
        const QString table = QStringLiteral("qvp_cards");
        for (cds.First(); !cds.Eof(); cds.Next()) {
            x->Append(table);
            xl->Append(table);
            // Chart cards have their chartprops converted from the JSON in the same row; other
            // card types keep the widget's attributes as they are. A chart with null attributes
            // has no valid JSON, so the conversion raises and the whole step is rolled back.
            const bool chart = LowerCase(Value(cds.FindField(QStringLiteral("cardtype")))) == QLatin1String("chart");
            for (int i = 0; i < cds.FieldCount(); ++i) {
                const TField* f = cds.Fields(i);
                QString v = Value(f);
                if (chart && LowerCase(f->FieldName()) == QLatin1String("chartprops"))
                    v = ChartJsonToProps(Value(cds.FindField(QStringLiteral("chartjson"))));
                const QString letter = TypeLetter(agf, f);
                x->Submit(f->FieldName(), v, letter);
                xl->Submit(f->FieldName(), v, letter);
            }
            // These columns are not part of the card query and get the same fixed values in both
            // copies.
            for (TXDS* d : {x.get(), xl.get()}) {
                d->Submit(QStringLiteral("app_slevel"), QStringLiteral("1"), QStringLiteral("n"));
                d->Submit(QStringLiteral("cardtypeui"), QLatin1String(kCardTypes), QStringLiteral("c"));
                d->Submit(QStringLiteral("heightui"), QStringLiteral("0"), QStringLiteral("n"));
                d->Submit(QStringLiteral("height"), QStringLiteral("0px"), QStringLiteral("c"));
            }
            // The two data sets part here: x yields the statement text for the script, while xl
            // writes its record to the application's database.
            MainQryStrList->Add(x->GenerateInsertQuery(table));
            xl->Post();
            x->close();
            xl->close();
        }
        RunAppLevelScript(table);
        // Neither database is committed until the script has run without a logged failure, and the
        // application's commit waits for the definition's to succeed.
        ddb->Commit(ddb->Connection->ConnectionName);
        if (two)
            adb->Commit(adb->Connection->ConnectionName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogFailure(QStringLiteral("zir_MigrateWidgetsToCards"), m);
        RollBackQuietly(ddb);
        if (two)
            RollBackQuietly(adb);
        // The definition database may be the very thing that is missing, so the log text is read
        // through null checks.
        TGeneralFunctions* gf = ddb ? ddb->gf : nullptr;
        Trace(QStringLiteral("Error in zir_MigrateWidgetsToCards ") + (gf ? gf->Qvp_logstr : QString())
              + QStringLiteral("\\uStructInTable\\zir_MigrateWidgetsToCards - ") + m);
        if (cards)
            cards->close();
        // Unlike the other steps of this file, this one reports by exception and leaves ErrMsg
        // alone, so the caller has to catch it.
        throw EQvError(m);
    }
    // No null test is needed: this line is reached after a completed try block, in which the query
    // was opened.
    cards->close();
    cards.reset();
    Trace(QStringLiteral("zir_MigrateWidgetsToCards ends."));
}

// ---- Custom data types --------------------------------------------------------------------------

QString TStructOnline::QuotedTypeNames(TClientDataSet& cds)
{
    // Reads from the current row to the end, so the caller has to stand on the first row, and then
    // goes back to the start for the next pass. Names Amount and Code give two quoted literals
    // with a comma between them; no rows give empty text.
    QStringList names;
    for (; !cds.Eof(); cds.Next())
        names << TXDS::QuoteLiteral(QString(), Value(cds.FieldByName(QStringLiteral("typename"))));
    cds.First();
    return names.join(QLatin1Char(','));
}

void TStructOnline::zir_SaveCustomDataType()
{
    // Replaces in the definition database just the types that the application also has; types with
    // other names stay there, whereas the steps for variables, pages and cards empty their tables
    // first.
    qvp = AppLevelProvider();
    TDBManager* ddb = qvp ? qvp->dbm : nullptr;
    QString& err = ErrMsg();
    err.clear();
    if (ddb && ddb->gf)
        ddb->gf->IsRapidPost = true;
    Trace(QStringLiteral("zir_SaveCustomDataType starts."));
    std::unique_ptr<TXDS> src;
    try {
        if (!ddb || !ddb->Connection)
            throw EQvError(QStringLiteral("The definition application is not connected"));
        MainQryStrList->Clear();
        src = OpenQuery(Qvprovider, QStringLiteral("select * from qvp_customtypes"));
        TClientDataSet& cds = *src->CDS;
        // An empty source must not reach the delete below, because "in ()" with no names is not
        // valid SQL. In that case no transaction is started and the script runs with an empty
        // statement list.
        if (!cds.IsEmpty()) {
            cds.First();
            const QString names = QuotedTypeNames(cds);
            PrepareDesignerStruct(QStringLiteral("ctype"));
            Begin(*ddb);
            MainQryStrList->Add(QStringLiteral("delete from qvp_customdatatype where typename in (") + names
                                + QLatin1Char(')'));
            const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
            // Second pass over the same rows, possible because the query is buffered. The source
            // column deci supplies dwidth, and each copied type is marked active.
            for (cds.First(); !cds.Eof(); cds.Next()) {
                set("typename", Value(cds.FieldByName(QStringLiteral("typename"))));
                set("datatype", Value(cds.FieldByName(QStringLiteral("datatype"))));
                set("width", Value(cds.FieldByName(QStringLiteral("width"))));
                set("dwidth", Value(cds.FieldByName(QStringLiteral("deci"))));
                set("isactive", QStringLiteral("T"));
                SaveSet1();
            }
        }
        RunAppLevelScript(QStringLiteral("customdatatypes"));
        // With no custom types Begin was not called, so there may be no transaction to commit.
        if (ddb->InTransaction())
            ddb->Commit(ddb->Connection->ConnectionName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogFailure(QStringLiteral("zir_SaveCustomDataType"), m);
        RollBackQuietly(ddb);
        err = QStringLiteral("Error in storing custom datatypes - ") + m;
        WriteLine(OneLine(err));
    }
    if (src)
        src->close();
    src.reset();
    FreeDesignerStruct();
    ShowAppLevelError();
    Trace(QStringLiteral("zir_SaveCustomDataType ends."));
}
