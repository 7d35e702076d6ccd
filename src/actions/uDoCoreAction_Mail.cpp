// Talking to people: mail through the mail component, internal messages written into the
// per-group message tables, the text of a message box, and a variable as an SQL literal.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uSmtpClient.h"
#include "uStoreData.h"
#include "uXDS.h"

using namespace ActionNodes;

// One slot for the whole program, created empty on the first call and returned by reference, so
// assigning to the result installs the maker of mail components. SendMail asks it for a fresh
// component for each mail and fails while the slot is empty.
TDoCoreAction::TMailFactory& TDoCoreAction::MailFactory()
{
    static TMailFactory factory;
    return factory;
}

// ---------------------------------------------------------------------------------------------
// SendMail

QString TDoCoreAction::SendMail(const TXMLNode& n)
{
    // The outcome is reported twice: errmsg and mstatus (1 sent, 2 failed) stay on the object, and
    // a failure is also thrown. A caller that catches the exception can still read both fields.
    QString result;
    Trace(QStringLiteral("Sending mail"));
    Trace(QStringLiteral("Params : ") + (n ? n.XML() : QString()));
    errmsg.clear();
    std::unique_ptr<IActionSMTP> smtp;
    // The print handlers given to smtp keep a plain pointer to this object, so it has to live
    // until smtp->SendMail has returned; that is why it is held here and not inside withHub.
    std::unique_ptr<IPrintDocs> hub;
    // An empty factory and a factory that returns nothing end in the same error, so code after
    // newMail() can use the component without a null test.
    const auto newMail = [this]() {
        if (!MailFactory())
            throw EQvError(QStringLiteral("The mail is not available"));
        std::unique_ptr<IActionSMTP> m = MailFactory()(qvp);
        if (!m)
            throw EQvError(QStringLiteral("The mail is not available"));
        return m;
    };
    try {
        // Must come before MailFrom is read and the account is checked: both look at the mail
        // settings as they stand after this call.
        qvp->SetMailVars(n);
        TGeneralFunctions& g = gf();
        if (g.MailFrom.isEmpty() && stype == QLatin1String("iviews")) {
            // An iview mail takes its sender from the variable email; the host fills the
            // component's grid properties first when it can.
            if (MailFactory()) {
                // Made early only because AssignIviewProps needs a component to fill. It is kept
                // for the send, so what was filled in is not lost to a second component.
                smtp = newMail();
                if (AssignIviewProps) {
                    // The parser handed back replaces CoreParser for the rest of this object's
                    // work, not just for this mail. The variable email is then read from that
                    // parser.
                    if (TMarvexEVAL* p = AssignIviewProps(*smtp))
                        CoreParser = p;
                    // Kept in the member because the iview branch further down assigns the member
                    // back to the component.
                    AssTStruct = smtp->AssTStruct;
                }
            }
            // Written into the shared settings, where CheckMailAccount looks for it. If the
            // variable is empty too, that check ends the mail by naming the missing sender.
            g.MailFrom = CoreParser->GetVarValue(QStringLiteral("email"));
        }
        CheckMailAccount(g);
        // Created after the account check, so an incomplete account is normally reported before an
        // unavailable component. An iview mail may already have its component from the sender
        // step.
        if (!smtp)
            smtp = newMail();
        // Returns null when there is no factory or it makes nothing. The mail is then still sent,
        // only without print handlers.
        const auto withHub = [&]() {
            if (PrintDocsFactory())
                hub = PrintDocsFactory()(qvp);
            if (hub)
                hub->Qvp = qvp;
            return hub.get();
        };
        // The handlers copy the pointer h, not a reference to a local, so they stay valid after
        // this lambda returns. Form printing is wired for tstructs only; the PDF and FastReport
        // handlers are wired for iviews and listviews as well.
        const auto hubProviders = [&](IPrintDocs* h, bool printForms) {
            if (!h)
                return;
            if (printForms)
                smtp->OnPrintDocForm = [h](bool mode, const QString& type, const QString& form, const QString& file) {
                    h->PrintDocForm(mode, type, form, file);
                };
            smtp->OnPrintPDFaws = [h](double id, const QString& form, const QString& file) {
                return h->PDFPrint(id, form, file);
            };
            smtp->OnFastReportPrint = [h](double id, const QString& form, const QString& file, const QString& spath) {
                return h->FastReportPrint(id, form, file, spath);
            };
        };
        if (stype == QLatin1String("tstructs")) {
            if (IPrintDocs* h = withHub()) {
                h->storedata = StoreData;
                h->parser = CoreParser;
                h->Transid = sName;
                h->ForQvScript = ForQvScript;
            }
            smtp->StructName = sName;
            smtp->StructType = QStringLiteral("tstruct");
            smtp->Qvpro = qvp;
            smtp->RecId = RecId;
            smtp->Parser = CoreParser;
            hubProviders(hub.get(), true);
            smtp->CurRowno = 0;
        } else if (stype == QLatin1String("iviews") || stype == QLatin1String("listviews")) {
            const bool iview = stype == QLatin1String("iviews");
            IPrintDocs* h = withHub();
            if (h) {
                if (StoreData)
                    h->storedata = StoreData;
                else
                    h->CallFromIview = true;
            }
            // Skipped when the component already has a parser, as it may after the sender step. It
            // has to run before the lines below, which hand CoreParser to the hub and the
            // component.
            if (iview && AssignIviewProps && !smtp->Parser)
                if (TMarvexEVAL* p = AssignIviewProps(*smtp))
                    CoreParser = p;
            if (h) {
                h->parser = CoreParser;
                h->Transid = iview ? QString() : transid;
                h->ForQvScript = ForQvScript;
            }
            smtp->StructName = sName;
            smtp->StructType = QStringLiteral("iview");
            smtp->AssTStruct = AssTStruct;
            smtp->Qvpro = qvp;
            smtp->RecId = RecId;
            smtp->Parser = CoreParser;
            hubProviders(h, false);
            smtp->CurRowno = 0;
        }
        // The record's own images and uploads: for a record, and for an iview with a store.
        if (stype == QLatin1String("tstructs") || (stype == QLatin1String("iviews") && StoreData)) {
            smtp->OnGetImagesForAttachment = [this](const QString& a, const QString& r) {
                return GetImagesForAttachment(a, r);
            };
            smtp->OnGetUploadedFilesForAttachment = [this](const QString& a) { return GetUploadedFilesForAttachment(a); };
        }
        // With no structure type there is no structure name and no print hub: the component gets
        // only the provider, the record and the parser.
        if (stype.isEmpty()) {
            smtp->Qvpro = qvp;
            smtp->RecId = RecId;
            smtp->Parser = CoreParser;
            smtp->CurRowno = 0;
        }
        // Everything the component may call back or read has to be set by now; the handlers are
        // used, if at all, while this call runs.
        result = smtp->SendMail(n);
        Trace(QStringLiteral("Mail sent"));
        Trace(QString());
        mstatus = 1;
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        errmsg = message;
        mstatus = 2;
        Trace(QStringLiteral("Error while sending mail :") + message);
        Trace(QString());
        // The SMTP client's failure goes on as it is: it also says whether the server or the
        // mail failed, which decides whether a queued mail waits or fails.
        if (dynamic_cast<const ESmtpError*>(&e))
            throw;
        throw EQvError(message);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// SendMessage

namespace {

// Empty text is refused, and only the plain digits 0 to 9 pass, not the digits of other scripts
// that QChar::isDigit would accept. SendMessage relies on this when it puts a group number into a
// table name.
bool AllDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The element children of a node, or of nothing.
QList<TXMLNode> ElementChildren(const TXMLNode& n)
{
    return Entries(n);
}

} // namespace

void TDoCoreAction::SendMessageRow(const QString& table, const QString& msgtime, const QString& msg,
                                   const QString& to, const QString& sname, const QString& recordid)
{
    // The row is inserted without a number, then found again by msgtime to be given one, so both
    // statements must bind the same msgtime text. The table name cannot be bound and is joined
    // into the SQL; SendMessage builds it from "msgs" and digits.
    TDBManager& dbm = *qvp->dbm;
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    // recordid is a numeric column: a message without a record stores null there.
    q->SetSqlText(QStringLiteral("insert into ") + table
                  + QStringLiteral(" (msgtime,msg,msgfrom,msgto,sname,recordid) values (:msgtime,:msg,:msgfrom,:msgto,"
                                   ":sname,")
                  + (recordid.isEmpty() ? QStringLiteral("null)") : QStringLiteral(":recordid)")));
    q->AssignParam(0, msgtime, QStringLiteral("c"));
    q->AssignParam(1, msg, QStringLiteral("c"));
    q->AssignParam(2, gf().username, QStringLiteral("c"));
    q->AssignParam(3, to, QStringLiteral("c"));
    q->AssignParam(4, sname, QStringLiteral("c"));
    // The same test decides whether the statement has a sixth placeholder; binding and SQL text
    // must change together.
    if (!recordid.isEmpty())
        q->AssignParam(5, recordid, QStringLiteral("n"));
    q->execsql();
    q->close();
    // The highest number is read first: MariaDB refuses a subquery on the table being updated.
    // A table without numbered rows counts from 0.
    std::unique_ptr<TXDS> m(dbm.GetXDS(nullptr));
    m->SetBuffered(true);
    m->CDS->SetCommandText(QStringLiteral("select max(msgno) from ") + table);
    m->open();
    // max() over a table without numbers gives one row holding null, read here as empty text, so 0
    // stays and the message becomes number 1. With a highest number of 41 it becomes 42.
    double highest = 0;
    if (m->CDS->RecordCount() > 0) {
        m->CDS->First();
        const QString v = Trim(m->CDS->Fields(0)->AsString());
        if (!v.isEmpty())
            highest = StrToFloatDef(v, 0);
    }
    m->close();
    q->SetSqlText(QStringLiteral("update ") + table + QStringLiteral(" set msgno = :msgno where msgtime = :msgtime"));
    q->AssignParam(0, FloatToStr(highest + 1), QStringLiteral("n"));
    q->AssignParam(1, msgtime, QStringLiteral("c"));
    q->execsql();
    q->close();
}

QString TDoCoreAction::SendMessage(const TXMLNode& node)
{
    // A failure is not thrown to the caller: its text is returned in place of "Done". It also ends
    // the loops, so the recipients not yet reached get no row.
    QString result;
    Error_msg.clear();
    Trace(QStringLiteral("Executing Send Service"));
    const QString withdata = ChildText(node, "withdata");
    Trace(QStringLiteral("With Data ") + withdata);
    QString sname, recordid;
    // The comparison is exact: "true" or "TRUE" sends the message without a record, leaving sname
    // empty and recordid null in the row.
    if (withdata == QLatin1String("True")) {
        if (stype == QLatin1String("tstructs")) {
            sname = QStringLiteral("t") + transid;
            if (StoreData) {
                recordid = FloatToStr(StoreData->LastSavedRecordId);
            } else {
                recordid = RecId;
                Trace(QStringLiteral("Record ID ") + recordid);
            }
        } else if (stype == QLatin1String("iviews")) {
            sname = QStringLiteral("t") + transid;
            recordid = RecId;
        }
    }
    Trace(QStringLiteral("Record ID ") + recordid);
    try {
        TDBManager& dbm = *qvp->dbm;
        // Read once, so every row of this send carries the same time.
        const QString msgtime = gf().ConvertToDBDateTime(dbm.Connection->DbType, dbm.GetServerDateTime());
        Trace(QStringLiteral("System Date ") + msgtime);
        const QString groups = ChildText(node, "groups");
        Trace(QStringLiteral("Group ") + groups);
        const QString users = ChildText(node, "users");
        Trace(QStringLiteral("Users ") + users);

        QString message;
        const TXMLNode msg = Child(node, "msg");
        const QList<TXMLNode> parts = ElementChildren(msg);
        if (parts.isEmpty()) {
            // Without element children the node's own text is the message, taken as written: no
            // variable is looked up in it.
            message = msg && (msg.IsTextElement() || !msg.HasChildNodes()) ? msg.Text() : QString();
        } else {
            // Each child of each part adds a space and its text, so parts "Order" and "ready" give
            // " Order ready", with a leading space. An element that has children but is not a text
            // element adds the space alone.
            for (const TXMLNode& e : parts)
                for (const TXMLNode& c : e.ChildNodes()) {
                    QString text = c.NodeType() == ntElement ? (c.IsTextElement() || !c.HasChildNodes() ? c.Text()
                                                                                                      : QString())
                                                             : c.NodeValue();
                    // Only text with a colon somewhere in it goes through GetParamValue; other
                    // words are used as they stand.
                    if (text.contains(u':'))
                        text = GetParamValue(text);
                    message += QLatin1Char(' ') + text;
                }
        }
        Trace(QStringLiteral("Message : ") + message);

        std::unique_ptr<TXDS> ds(dbm.GetXDS(nullptr));
        ds->SetBuffered(true);
        // One data set serves all the lookups, so it is closed before each new statement. The
        // table comes from the first row found and is used for every name returned: group number
        // 12 gives msgs12. If no user matches, the name is just "msgs", and unless such a table
        // exists the whole send stops.
        const auto recipients = [&](const QString& sql, const QString& value) {
            ds->close();
            ds->CDS->SetCommandText(sql);
            ds->AssignParam(0, value, QStringLiteral("c"));
            ds->open();
            QString groupno;
            if (ds->CDS->RecordCount() > 0) {
                ds->CDS->First();
                groupno = Trim(ds->CDS->FieldByName(QStringLiteral("groupno"))->AsString());
            }
            // Only a group number makes the table's name: anything else names no table.
            const QString table = QStringLiteral("msgs") + (AllDigits(groupno) ? groupno : QString());
            if (!qvp->TableFound(table))
                throw EQvError(QStringLiteral("Message table not found.... cannot send message..."));
            QStringList to;
            for (ds->CDS->First(); !ds->CDS->Eof(); ds->CDS->Next())
                to << ds->CDS->FieldByName(QStringLiteral("username"))->AsString();
            ds->close();
            return std::make_pair(table, to);
        };
        // Names are used exactly as they stand between the commas, spaces included. An empty list
        // splits into one empty name, which is skipped here.
        for (const QString& g : groups.split(u',')) {
            if (g.isEmpty())
                continue;
            const auto [table, to] =
                recipients(QStringLiteral("select username,groupno from qvusers where usergroup = :gname"), g);
            for (const QString& u : to)
                SendMessageRow(table, msgtime, message, u, sname, recordid);
        }
        // Taken by value because a name such as ":owner" is replaced by the value of that
        // parameter, looked up without its colon.
        for (QString u : users.split(u',')) {
            if (u.isEmpty())
                continue;
            if (u.startsWith(u':'))
                u = GetParamValue(u.mid(1));
            const auto [table, to] =
                recipients(QStringLiteral("select username,groupno  from qvusers where username = :uname"), u);
            if (!to.isEmpty())
                SendMessageRow(table, msgtime, message, to.first(), sname, recordid);
        }
        result = QStringLiteral("Done");
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("SendMessage"), message);
        result = message;
        Error_msg.clear();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// showUserMessage, GetPValue

QString TDoCoreAction::showUserMessage(const TXMLNode& node)
{
    Error_msg.clear();
    QString message;
    try {
        const QString type = ChildText(node, "mtype");
        // The lines are read from the first child node, whatever its name, so that node has to
        // come before mtype.
        const TXMLNode lines = node && node.HasChildNodes() ? node.ChildNodes().First() : TXMLNode();
        const int count = lines ? lines.ChildNodes().Count() : 0;
        for (int i = 0; i < count; ++i) {
            // Lines are found by name, l0, l1 and so on, not by position, so their order in the
            // node does not matter. A missing number adds only a space.
            const TXMLNode l = lines.ChildNodes().FindNode(QStringLiteral("l") + QString::number(i));
            const QString line = l && (l.IsTextElement() || !l.HasChildNodes()) ? l.Text() : QString();
            // Each ":name" is replaced once, left to right; what a variable puts in is not read
            // again, so a value holding ":" stays as it is.
            message += ReplaceMessageRefs(*CoreParser, line) + QLatin1Char(' ');
        }
        // The type goes in front, split off by a backquote: type "info" and the line "Saved" give
        // "info`Saved " with the space added after each line. An error text is returned without
        // this prefix.
        if (!type.isEmpty())
            message = type + QLatin1Char('`') + message;
    } catch (const std::exception& e) {
        const QString text = ErrorMessage(e);
        Log(QStringLiteral("showUserMessage"), text);
        return text;
    }
    return message;
}

QString TDoCoreAction::GetPValue(const QString& pName)
{
    // LastVarType is read right after this call because it belongs to the latest lookup; another
    // lookup in between could change it.
    const QString value = CoreParser->GetVarValue(pName);
    const QString type = LowerCase(CoreParser->LastVarType);
    if (type == QLatin1String("c")) {
        QString v = value;
        // Doubling the quotes keeps the value inside its literal: O'Brien becomes 'O''Brien'.
        v.replace(QStringLiteral("'"), QStringLiteral("''"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    }
    if (type == QLatin1String("d")) {
        const TDateTime dt = StrToDateTime(value);
        const QString text = gf().ConvertToDBDateTime(qvp->dbm->Connection->DbType, dt);
        // DbDateString is a pattern for the date literal; the converted date takes the place of
        // ":value" in a local copy, so the shared pattern stays intact.
        QString literal = gf().DbDateString;
        literal.replace(QStringLiteral(":value"), text);
        return literal;
    }
    // Without a type the result is an empty SQL string, so the statement still has an operand at
    // this place.
    if (type.isEmpty())
        return QStringLiteral("''");
    // A number variable holds the display's text; in the statement it stands in the server's form.
    return type == QLatin1String("n") ? gf().ServerNumberText(value) : value;
}
