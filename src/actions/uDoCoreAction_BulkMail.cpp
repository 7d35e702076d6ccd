// The bulk mail job (qvp_mailjobs) and the HTML report job (the host's report job table), with
// the per-structure object sets they share.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uSmtpClient.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>


namespace {

} // namespace

QString ActionJobs::Col(TXDS& x, const char* name)
{
    if (x.buffered()) {
        TField* f = x.CDS->FindField(QLatin1String(name));
        return f ? f->AsString() : QString();
    }
    TXField* f = x.findfield(QLatin1String(name));
    return f ? f->AsString() : QString();
}

bool ActionJobs::HasCol(TXDS& x, const char* name)
{
    return x.buffered() ? x.CDS->FindField(QLatin1String(name)) != nullptr
                        : x.findfield(QLatin1String(name)) != nullptr;
}

void ActionJobs::OpenBuffered(TXDS& x, const QString& sql, const QList<QPair<QString, QString>>& values)
{
    x.close();
    x.SetBuffered(true);
    x.CDS->SetCommandText(sql);
    for (int i = 0; i < values.size(); ++i)
        x.AssignParam(i, values[i].first, values[i].second);
    x.open();
    x.CDS->First();
}

void ActionJobs::ExecBound(TDBManager& dbm, const QString& sql, const QList<QPair<QString, QString>>& values)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        x->AssignParam(i, values[i].first, values[i].second);
    x->execsql();
}

void ActionJobs::NeedQueueTable(TQvProvider& qvp, const QString& job, const QString& table)
{
    if (!qvp.TableFound(table))
        throw EQvError(QStringLiteral("The job %1 reads its queue from the table %2, which this application does "
                                      "not have and this program does not create: README.md describes it under "
                                      "\"Tables the built-in jobs read\".")
                           .arg(job, table));
}

QString ActionJobs::FitColumn(TDBManager& dbm, const QString& Table, const QString& Column, const QString& Text,
                              int MadeWidth)
{
    if (Text.size() <= 1 || !dbm.Connection)
        return Text;
    return FitWidth(Text, ColumnWidth(dbm, Table, Column, MadeWidth));
}

int ActionJobs::ColumnWidth(TDBManager& dbm, const QString& Table, const QString& Column, int MadeWidth)
{
    if (!dbm.Connection)
        return MadeWidth;
    QString sql;
    switch (dbm.Connection->Kind()) {
    case TDbKind::Postgre:
        sql = QStringLiteral("select character_maximum_length as w from information_schema.columns where "
                             "table_schema = current_schema() and lower(table_name) = lower(:t) and "
                             "lower(column_name) = lower(:c)");
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        sql = QStringLiteral("select character_maximum_length as w from information_schema.columns where "
                             "table_schema = database() and lower(table_name) = lower(:t) and "
                             "lower(column_name) = lower(:c)");
        break;
    case TDbKind::MsSql:
        sql = QStringLiteral("select character_maximum_length as w from information_schema.columns where "
                             "table_schema = schema_name() and lower(table_name) = lower(:t) and "
                             "lower(column_name) = lower(:c)");
        break;
    case TDbKind::Oracle:
        sql = QStringLiteral("select char_length as w from user_tab_columns where table_name = upper(:t) and "
                             "column_name = upper(:c)");
        break;
    default:
        break;
    }
    int width = MadeWidth;
    if (!sql.isEmpty()) {
        try {
            std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
            OpenBuffered(*x, sql, {{Table, QStringLiteral("c")}, {Column, QStringLiteral("c")}});
            if (!x->CDS->Eof()) {
                // No width (NULL; -1 for the long types of MS SQL): the column takes any text.
                const int reported = StrToIntDef(Trim(Col(*x, "w")), 0);
                width = reported > 0 ? reported : 0;
            }
        } catch (const std::exception&) {
            // The catalogue could not be read: the width the table is made with stands.
        }
    }
    return width;
}

using namespace ActionJobs;

namespace {

// The database server's clock in a status statement; empty for a type without one.
QString ServerNow(TDbKind kind)
{
    return QLatin1String(DbFacts(kind).NowFunction);
}

bool PlainIdentifier(const QString& s)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return ok.match(s).hasMatch();
}

// A row's transaction undone after its own failure: that failure is the one the row reports.
void RollBackQuietly(TDBManager& dbm, const QString& conn)
{
    try {
        dbm.RollBack(conn);
    } catch (const std::exception&) {
    }
}

// The error column holds width characters; a longer text would fail the update itself.
QString Cut(const QString& s, int width)
{
    return s.left(width);
}

// A bulk mail's SMTP server that takes no mail now: the run stops, and the mails wait.
class EMailServerDown : public EQvError {
public:
    using EQvError::EQvError;
};

// The column the bulk mail's selection adds: 1 for a row whose jobdate lies further back than
// the lifetime by the server's clock, 0 otherwise (and where the server's clock is not known).
QString ExpiredColumn(TDbKind kind, double days)
{
    const QString s = QString::number(qint64(std::min(days * 86400.0, 2147483647.0)));
    QString cutoff;
    switch (kind) {
    case TDbKind::Postgre:
        // jobdate is a timestamp without zone, written as the session's local time.
        cutoff = QStringLiteral("localtimestamp - interval '") + s + QStringLiteral(" seconds'");
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        cutoff = QStringLiteral("now() - interval ") + s + QStringLiteral(" second");
        break;
    case TDbKind::Oracle:
        cutoff = QStringLiteral("sysdate - ") + s + QStringLiteral("/86400");
        break;
    case TDbKind::MsSql:
        cutoff = QStringLiteral("dateadd(second, -") + s + QStringLiteral(", getdate())");
        break;
    case TDbKind::Access:
    case TDbKind::Unknown:
        return QStringLiteral("0");
    }
    return QStringLiteral("case when q.jobdate < ") + cutoff + QStringLiteral(" then 1 else 0 end");
}

QString Days(double days)
{
    return QString::number(days, 'g', 6) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

// A failure that came once the server had taken DATA may have come after the server took the
// mail (a connection dropped before the reply to the end of the data): the failed row says so,
// so that nobody queues the mail again without looking whether it arrived.
// (Before the reply, which may be long: the row keeps the start of the text.)
QString MayHaveBeenTaken(const QString& when)
{
    return QStringLiteral(", and the server may have taken it") + (when.isEmpty() ? QString() : u' ' + when)
           + QStringLiteral(" (look whether it arrived before queuing it again)");
}

// The error text of a mail that waited longer than the queue lifetime.
QString LifetimeEnded(double days, const QString& reply, bool maybeTaken = false)
{
    return QStringLiteral("The mail was not sent within the queue lifetime of ") + Days(days)
           + QStringLiteral(" from its jobdate (the setting MailQueueLifetimeDays)")
           + (maybeTaken ? MayHaveBeenTaken(QString()) : QString()) + QStringLiteral(": ") + reply;
}

// The evaluator kept aside while a bulk run points CoreParser at its object sets.
struct TParserAside {
    TMarvexEVAL*& slot;
    TMarvexEVAL* kept;
    explicit TParserAside(TMarvexEVAL*& s) : slot(s), kept(s) {}
    ~TParserAside() { slot = kept; }
};

} // namespace

QString TDoCoreAction::SendMailNode(const TXMLNode& n)
{
    if (!MailSender())
        return SendMail(n);
    errmsg.clear();
    try {
        const QString r = MailSender()(*this, n);
        mstatus = 1;
        return r;
    } catch (const std::exception& e) {
        errmsg = ErrorMessage(e);
        mstatus = 2;
        throw;
    }
}

ActionJobs::TDbObj* TDoCoreAction::GetDbObj(const QString& nm)
{
    for (const auto& o : DbObjs)
        if (o->name == nm)
            return o.get();
    auto o = TDbObj::Open(qvp, nm);
    o->PrepareFields();
    DbObjs.push_back(std::move(o));
    return DbObjs.back().get();
}

void TDoCoreAction::FreeDbObjs()
{
    Dbobj = nullptr;
    if (StoreData)
        for (const auto& o : DbObjs)
            if (StoreData == o->sd.get())
                StoreData = nullptr;
    DbObjs.clear();
}

void TDoCoreAction::LoadJobRecord(TXDS& row)
{
    stype = QStringLiteral("tstructs");
    sName = Trim(Col(row, "transid"));
    RecId = Trim(Col(row, "recordid"));
    Dbobj = GetDbObj(sName);
    const double id = StrToFloatDef(RecId, 0);
    Dbobj->sd->LoadTrans(id);
    Dbobj->parser->RegisterVar(QStringLiteral("ChildDoc"), u'c', Dbobj->sd->ChildDoc);
    Dbobj->parser->RegisterVar(QStringLiteral("recordid"), u'n', RecId);
    Dbobj->val->FillAndValidate(false);
    CoreParser = Dbobj->parser.get();
    StoreData = Dbobj->sd.get();
}

void TDoCoreAction::ForgetJobRecord(TXDS& row)
{
    // The store and record id an earlier row loaded would otherwise go out with this mail: its
    // print forms, images, uploads and record id.
    StoreData = nullptr;
    RecId = HasCol(row, "recordid") ? Trim(Col(row, "recordid")) : QString();
}

QString TDoCoreAction::GetUserMailAccount(const QString& uname)
{
    if (!qvp->FieldFound(QStringLiteral("EmailPassword"), QStringLiteral("Qvusers")))
        qvp->CreateField(QStringLiteral("Qvusers"), QStringLiteral("EmailPassword"), QStringLiteral("C"), 30, 0);
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select Email,EmailPassword from Qvusers where username = :u"));
    x->AssignParam(0, uname, QStringLiteral("c"));
    x->open();
    if (x->eof())
        return QString();
    const QString email = Col(*x, "email");
    const QString pwd = Col(*x, "emailpassword");
    TGeneralFunctions& g = gf();
    g.MailFrom = email;
    // The password goes only into the session's mail account, never into a trace or a log.
    if (!g.MailFrom.isEmpty() && !pwd.isEmpty()) {
        g.MailUserId = g.MailFrom;
        g.MailPassword = pwd;
    }
    return Trim(email);
}

void TDoCoreAction::UpdateMailJobStatus()
{
    TDBManager& dbm = *qvp->dbm;
    const QString now = ServerNow(dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown);
    if (now.isEmpty())
        return;
    const bool withSch = qvp->FieldFound(QStringLiteral("SchJobid"), QStringLiteral("QVP_MAILJOBS"));
    QString sql = QStringLiteral("update QVP_MAILJOBS set status = ") + QString::number(mstatus)
                  + QStringLiteral(", ERRORMESSAGE = :err, senton = ") + now + u' ';
    // The row keeps the one line the job runner prints, cut to the column.
    QList<QPair<QString, QString>> values{{Cut(JobSentence(errmsg), 500), QStringLiteral("c")}};
    if (withSch) {
        sql += QStringLiteral(", SchJobid = :sch");
        values.append({SchJobid, QStringLiteral("c")});
    }
    sql += QStringLiteral(" where  jobid = :jobid");
    values.append({jobid, QStringLiteral("n")});
    ExecBound(dbm, sql, values);
}

void TDoCoreAction::PrepareMailNode(TXDS& row)
{
    Error_msg.clear();
    IXMLDocument doc = LoadXMLData(QStringLiteral("<root></root>"));
    TXMLNode mailnode = doc->DocumentElement();
    mailfrom.clear();
    if (HasCol(row, "mailfrom"))
        mailfrom = Trim(GetUserMailAccount(Col(row, "mailfrom")));
    if (Trim(mailfrom).isEmpty())
        mailfrom = Trim(GetUserMailAccount(gf().username));
    const auto add = [&mailnode](const char* n, const QString& v) { mailnode.AddChild(QLatin1String(n)).SetText(v); };
    add("mailfrom", mailfrom);
    add("mailto", Col(row, "mailto"));
    add("cc", Col(row, "mailcc"));
    add("subject", Col(row, "subject"));
    add("body", Col(row, "body"));
    add("attach", Col(row, "attachments"));
    add("msoutlook", QString());
    add("edattach", Col(row, "attachments"));
    if (HasCol(row, "attachrenamelist"))
        add("attachrenamelist", Col(row, "attachrenamelist"));
    if (HasCol(row, "mailbcc"))
        add("bcc", Col(row, "mailbcc"));
    jobid = Col(row, "jobid");
    TSmtpFailure failure = TSmtpFailure::Mail;
    bool duringData = false;
    try {
        SendMailNode(mailnode);
    } catch (const ESmtpError& e) {
        Error_msg = ErrorMessage(e);
        failure = e.Failure;
        duringData = e.DuringData;
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
    }
    // What stops the run: the server takes no mail now, so the mails after this one would
    // meet the same.
    QString down;
    if (!Error_msg.isEmpty()) {
        Log(QStringLiteral("PrepareMailNode"), Error_msg);
        errmsg = Error_msg;
        mstatus = 2;
        if (failure != TSmtpFailure::Mail) {
            // A mail that was tried before and left waiting (its reply and the attempt's time
            // are on the row) and that again makes the server fail during its own data is the
            // cause, not the server: it no longer holds back the queue.
            const bool triedBefore = !Trim(Col(row, "errormessage")).isEmpty() && !Trim(Col(row, "senton")).isEmpty();
            if (failure == TSmtpFailure::Server && duringData && triedBefore) {
                errmsg = QStringLiteral("The mail made the SMTP server fail during its DATA a second time, so it is "
                                        "not tried again")
                         + MayHaveBeenTaken(QStringLiteral("in either try")) + QStringLiteral(": ") + Error_msg;
            } else {
                if (failure == TSmtpFailure::Server)
                    down = Error_msg;
                if (Trim(Col(row, "qvexpired")) == QLatin1String("1"))
                    errmsg = LifetimeEnded(MailQueueLifetimeDays, Error_msg, duringData);
                else
                    mstatus = 0;
            }
        }
        if (mstatus == 0)
            MailsLeftWaiting << Col(row, "mailto").simplified() + QStringLiteral(": ") + JobSentence(Error_msg);
        Error_msg.clear();
    }
    UpdateMailJobStatus();
    sName.clear();
    stype.clear();
    if (!ForQvService)
        errmsg.clear();
    if (!down.isEmpty())
        throw EMailServerDown(down);
}

void TDoCoreAction::BulkEmail()
{
    Error_msg.clear();
    MailsLeftWaiting.clear();
    // The settings are read before any row: a wrong one stops the run, and no mail fails for it.
    MailQueueLifetimeDays = InstallSettingNumber(QStringLiteral("MailQueueLifetimeDays"));
    InstallSettingNumber(QStringLiteral("SmtpTimeoutSeconds"));
    TParserAside aside(CoreParser);
    TMarvexEVAL* kept = aside.kept;
    FreeDbObjs();
    TDBManager& dbm = *qvp->dbm;
    std::unique_ptr<TXDS> cxds(dbm.GetXDS(nullptr));
    const bool one = ForQvService && !ForQvScript;
    struct TEnd {
        TDoCoreAction& e;
        ~TEnd() { e.FreeDbObjs(); }
    } end{*this};
    const QString select = QStringLiteral("select q.*, ")
                           + ExpiredColumn(dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown,
                                           MailQueueLifetimeDays)
                           + QStringLiteral(" as qvexpired from qvp_mailjobs q where q.status = 0");
    if (one)
        OpenBuffered(*cxds, select + QStringLiteral(" and q.jobid = :jobid order by q.jobdate"),
                     {{jobid, QStringLiteral("n")}});
    else
        OpenBuffered(*cxds, select + QStringLiteral(" order by q.jobdate"));
    int rows = 0;
    QString down;
    bool downWaits = false; // the mail that met the failure waits (not past its lifetime)
    while (!cxds->CDS->Eof()) {
        ++rows;
        try {
            jobid = Col(*cxds, "jobid");
            if (!Trim(Col(*cxds, "transid")).isEmpty()) {
                CoreParser = nullptr;
                LoadJobRecord(*cxds);
                PrepareMailNode(*cxds);
            } else if (!Trim(Col(*cxds, "iviewname")).isEmpty()) {
                ForgetJobRecord(*cxds);
                stype = QStringLiteral("iviews");
                sName = Col(*cxds, "iviewname");
                CoreParser = kept;
                NeedScriptHook(bool(LoadIview), "LoadIview");
                LoadIview(sName, CoreParser, cxds.get(), false);
                PrepareMailNode(*cxds);
            } else {
                ForgetJobRecord(*cxds);
                stype.clear();
                sName.clear();
                CoreParser = kept;
                PrepareMailNode(*cxds);
            }
        } catch (const EMailServerDown& e) {
            down = e.Message();
            downWaits = mstatus == 0;
        } catch (const std::exception& e) {
            Error_msg = ErrorMessage(e);
        }
        if (!Error_msg.isEmpty()) {
            mstatus = 2;
            errmsg = Error_msg;
            UpdateMailJobStatus();
            if (ForQvService && OnAddExportJobsException)
                OnAddExportJobsException(RecId, errmsg);
            Error_msg.clear();
        }
        cxds->CDS->Next();
        if (!down.isEmpty())
            break;
    }
    if (down.isEmpty()) {
        cxds.reset();
        if (!MailsLeftWaiting.isEmpty())
            LeftToOtherRuns << QStringLiteral("%1 of %2 mails wait for the next run: ")
                                   .arg(MailsLeftWaiting.size())
                                   .arg(rows)
                               + MailsLeftWaiting.first();
        return;
    }
    // The rest of the queue waits for the next run, untouched, except the mails that have
    // waited longer than the queue lifetime: they would be left waiting past it.
    int waiting = 0;
    // The mail the outage met counts too when it was past the lifetime itself.
    int expired = downWaits ? 0 : 1;
    for (; !cxds->CDS->Eof(); cxds->CDS->Next()) {
        if (Trim(Col(*cxds, "qvexpired")) != QLatin1String("1")) {
            ++waiting;
            continue;
        }
        jobid = Col(*cxds, "jobid");
        mstatus = 2;
        errmsg = LifetimeEnded(MailQueueLifetimeDays, down);
        UpdateMailJobStatus();
        ++expired;
    }
    errmsg.clear();
    cxds.reset();
    QString rest;
    if (downWaits)
        rest = waiting == 0 ? QStringLiteral("; the mail waits for the next run")
                            : QStringLiteral("; the mail and the %1 after it wait for the next run").arg(waiting);
    else if (waiting > 0)
        rest = waiting == 1 ? QStringLiteral("; the mail after it waits for the next run")
                            : QStringLiteral("; the %1 mails after it wait for the next run").arg(waiting);
    if (expired > 0)
        rest += (expired == 1 ? QStringLiteral("; 1 mail failed, as it had waited longer than the queue lifetime of ")
                              : QStringLiteral("; %1 mails failed, as they had waited longer than the queue lifetime "
                                               "of ")
                                    .arg(expired))
                + Days(MailQueueLifetimeDays)
                + (expired == 1 ? QStringLiteral(" from its jobdate") : QStringLiteral(" from their jobdate"))
                + QStringLiteral(" (the setting MailQueueLifetimeDays)");
    throw EQvError(down + rest);
}

void TDoCoreAction::PrepareHtmlTable(const QString& table)
{
    if (table.isEmpty() || !PlainIdentifier(table))
        return;
    TDBManager& dbm = *qvp->dbm;
    const QString columns = QvProviderDdl::HtmlCodeTableColumns(dbm.Connection ? dbm.Connection->DbType : QString());
    if (!columns.isEmpty() && !qvp->TableFound(table))
        qvp->CreateTable(table, columns);
}

void TDoCoreAction::UpdateReportJobStatus()
{
    TDBManager& dbm = *qvp->dbm;
    const QString now = ServerNow(dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown);
    if (!now.isEmpty())
        ExecBound(dbm,
                  QStringLiteral("update ") + Qvp_ReportJob_Table + QStringLiteral(" set status = ")
                      + QString::number(mstatus) + QStringLiteral(", ERRORMESSAGE = :err, senton = ") + now
                      + QStringLiteral(", SchJobid = :sch where  jobid = :jobid"),
                  {{Cut(JobSentence(errmsg), 1000), QStringLiteral("c")}, {SchJobid, QStringLiteral("c")},
                   {jobid, QStringLiteral("n")}});
    if (ForQvService && stype == QLatin1String("tstructs") && !errmsg.isEmpty() && OnAddExportJobsException)
        OnAddExportJobsException(RecId, errmsg);
}

void TDoCoreAction::LoadHtmlReport()
{
    // The job table's name becomes statement text: only a plain identifier is taken.
    if (!PlainIdentifier(Qvp_ReportJob_Table))
        throw EQvError(QStringLiteral("Invalid report job table name: ") + Qvp_ReportJob_Table);
    QString rowError;
    TParserAside aside(CoreParser);
    TMarvexEVAL* kept = aside.kept;
    CoreParser = nullptr;
    FreeDbObjs();
    struct TEnd {
        TDoCoreAction& e;
        ~TEnd() { e.FreeDbObjs(); }
    } end{*this};
    TDBManager& dbm = *qvp->dbm;
    std::unique_ptr<TXDS> cxds(dbm.GetXDS(nullptr));
    const bool one = ForQvService && !ForQvScript;
    if (one)
        OpenBuffered(*cxds, QStringLiteral("select * from ") + Qvp_ReportJob_Table
                                + QStringLiteral(" where status = 0 and jobid = :jobid order by jobid"),
                     {{jobid, QStringLiteral("n")}});
    else
        OpenBuffered(*cxds, QStringLiteral("select * from ") + Qvp_ReportJob_Table
                                + QStringLiteral(" where status = 0 order by jobid"));
    const QString conn = gf().connectionname;
    while (!cxds->CDS->Eof()) {
        // A row's page and its status are one transaction: a page whose status cannot be written
        // is not kept, so a row that fails in every run does not store one more copy each time.
        // The page's table is made before it (a table made inside a MariaDB transaction ends it).
        bool own = false;
        try {
            jobid = Col(*cxds, "jobid");
            PrepareHtmlTable(Trim(Col(*cxds, "tablename")));
            own = !dbm.InTransaction();
            if (own)
                dbm.StartTransaction(conn);
            // Each row starts from its own record, as a mail row does: what an earlier row
            // loaded (its evaluator, store and record id) does not reach this one.
            if (!Trim(Col(*cxds, "iviewname")).isEmpty()) {
                ForgetJobRecord(*cxds);
                stype = QStringLiteral("iviews");
                sName = Col(*cxds, "iviewname");
                CoreParser = kept;
                NeedScriptHook(bool(LoadIview), "LoadIview");
                LoadIview(sName, CoreParser, cxds.get(), true);
            } else if (!Trim(Col(*cxds, "transid")).isEmpty()) {
                CoreParser = nullptr;
                StoreData = nullptr;
                sName = Col(*cxds, "transid");
                LoadJobRecord(*cxds);
                PrintFastReportAsHTML(*cxds, sName);
            } else {
                ForgetJobRecord(*cxds);
                stype.clear();
                sName.clear();
                CoreParser = kept;
            }
            mstatus = 1;
            errmsg.clear();
            UpdateReportJobStatus();
            if (own)
                dbm.Commit(conn);
            own = false;
        } catch (const std::exception& e) {
            rowError = ErrorMessage(e);
        }
        if (own)
            RollBackQuietly(dbm, conn);
        if (!rowError.isEmpty()) {
            // The failure is written on its own; a status update that fails again ends the run.
            mstatus = 2;
            errmsg = rowError;
            UpdateReportJobStatus();
            rowError.clear();
        }
        cxds->CDS->Next();
    }
    cxds.reset();
}

void TDoCoreAction::PrintFastReportAsHTML(TXDS& row, const QString& nm)
{
    if (stype != QLatin1String("tstructs"))
        return;
    QString kept;
    {
        std::unique_ptr<IPrintDocs> hub;
        try {
            const QString form = Col(row, "printform");
            QString path = Trim(Col(row, "filepath"));
            QString file = Trim(Col(row, "printfilename"));
            const QString table = Trim(Col(row, "tablename"));
            jobid = Trim(Col(row, "jobid"));
            RecId = Col(row, "recordid");
            if (file.isEmpty())
                file = form;
            // The folder must lie inside the program's folder, the file be a plain name.
            if (!path.isEmpty()) {
                const QString base = QDir::cleanPath(QFileInfo(gf().StartPath).absoluteFilePath());
                const QString abs = QDir::cleanPath(QFileInfo(QDir(gf().StartPath), path).absoluteFilePath());
                if (abs != base && !abs.startsWith(base + u'/'))
                    throw EQvError(QStringLiteral("The report folder is outside the program's folder: ") + path);
                path = abs + u'/';
            }
            if (file.contains(u'/') || file.contains(u'\\') || file == QLatin1String("..") || file == QLatin1String("."))
                throw EQvError(QStringLiteral("The report file name is not a plain file name: ") + file);
            if (!table.isEmpty() && !PlainIdentifier(table))
                throw EQvError(QStringLiteral("Invalid report table name: ") + table);
            // The row's names are checked before the printing is asked for anything.
            hub = NewPrintHub();
            hub->storedata = StoreData;
            hub->parser = CoreParser;
            hub->Transid = nm;
            hub->SaveFastRepAsHtml = true;
            const QString out = hub->FastReportPrint(StrToFloatDef(Trim(Col(row, "recordid")), 0), form, path + file,
                                                     QString());
            if (!table.isEmpty()) {
                if (path.isEmpty())
                    path = gf().StartPath + QStringLiteral("Printdocs/");
                SaveFastReportHtmlInToDB(table, path + ExtractFileName(out));
            }
        } catch (const std::exception& e) {
            kept = ErrorMessage(e);
            Log(QStringLiteral("PrintFastReportAsHTML"), kept);
            Trace(QStringLiteral("Printing FastReport as HTML. Error : ") + kept);
        }
    }
    // A report that failed fails its row in every run, not only in a service run: a row marked
    // done with nothing stored would hide the failure.
    if (!kept.isEmpty())
        throw EQvError(kept);
}

void TDoCoreAction::SaveFastReportHtmlInToDB(const QString& table, const QString& file)
{
    if (!QFileInfo::exists(file))
        throw EQvError(QStringLiteral("Fastreport (") + file + QStringLiteral(") file does not exist."));
    TDBManager& dbm = *qvp->dbm;
    const QString type = dbm.Connection ? dbm.Connection->DbType : QString();
    const QString columns = QvProviderDdl::HtmlCodeTableColumns(type);
    try {
        if (!qvp->TableFound(table) && !columns.isEmpty())
            qvp->CreateTable(table, columns);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("SaveFastReportHtmlInToDB"), m);
        Trace(QStringLiteral("Firing SQL ") + columns + QStringLiteral(". Error : ") + m);
        return;
    }
    try {
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->Append(table);
        x->Submit(QStringLiteral("JobId"), jobid, QStringLiteral("c"));
        x->Submit(QStringLiteral("IviewName"), sName, QStringLiteral("c"));
        x->Submit(QStringLiteral("BlobNo"), QStringLiteral("1"), QStringLiteral("n"));
        x->Post();
        x.reset();
        QFile f(file);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        f.close();
        if (!bytes.isEmpty()) {
            double id = 0;
            if (!TryStrToFloat(Trim(jobid), id))
                throw EQvError(QStringLiteral("The job id is not a number: ") + jobid);
            TStringStream stm(QString::fromUtf8(bytes), TStreamEncoding::UTF8);
            dbm.WriteMemo(QStringLiteral("htmlcode"), table, QStringLiteral("JobId = ") + QString::number(id, 'f', 0),
                          stm, false);
        }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("SaveFastReportHtmlInToDB"), m);
        Trace(QStringLiteral("Updating SaveFastReportHtmlInToDB. Error : ") + m);
    }
    QFile::remove(file);
}

void TDoCoreAction::DeleteProcessedRecord()
{
    if (!PlainIdentifier(Qvp_ReportJob_Table))
        throw EQvError(QStringLiteral("Invalid report job table name: ") + Qvp_ReportJob_Table);
    ExecBound(*qvp->dbm, QStringLiteral("DELETE FROM ") + Qvp_ReportJob_Table, {});
}
