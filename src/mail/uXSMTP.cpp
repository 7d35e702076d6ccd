// The mail message node, its references, the message and the SMTP send.

#include "uXSMTP.h"

#include "Errors.h"
#include "TextForFiles.h"
#include "UMarvexEVAL.h"
#include "UParse.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// The lines as a string list's text: each line followed by CR LF.
QString LinesText(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines) {
        t += l;
        t += QStringLiteral("\r\n");
    }
    return t;
}

QString ChildText(const TXMLNode& n, const char* name)
{
    if (!n)
        return QString();
    const TXMLNode c = n.ChildNodes().FindNode(QString::fromLatin1(name));
    return c ? c.Text() : QString();
}

bool HasChild(const TXMLNode& n, const char* name)
{
    return n && bool(n.ChildNodes().FindNode(QString::fromLatin1(name)));
}

// A value put into an HTML body is text: &, <, > and both quotes are written as references, so
// it can open no markup and end no attribute.
QString HtmlText(const QString& s)
{
    return s.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

// Where the workflow's status goes, found in any case.
const QString kStatusMarker = QStringLiteral(":qvp_workflowstatus");

} // namespace

TPortSecurity& TXSMTP::PortSecurity()
{
    static TPortSecurity f = [](int port) {
        if (port == 465)
            return TSmtpSecurity::ImplicitTls;
        if (port == 587)
            return TSmtpSecurity::StartTls;
        return TSmtpSecurity::Plain;
    };
    return f;
}

TMailClientFactory& TXSMTP::MailClientFactory()
{
    static TMailClientFactory f;
    return f;
}

TIviewPdfWriter& TXSMTP::IviewPdfWriter()
{
    static TIviewPdfWriter w;
    return w;
}

TXSMTP::TXSMTP() = default;

TXSMTP::~TXSMTP()
{
    try {
        DeleteTempFiles();
    } catch (...) {
    }
}

TGeneralFunctions* TXSMTP::gf() const
{
    return Qvpro && Qvpro->dbm ? Qvpro->dbm->gf : nullptr;
}

void TXSMTP::Trace(const QString& s) const
{
    TGeneralFunctions* g = gf();
    if (g && g->DoDebug && g->DoDebug->Msg)
        g->DoDebug->Msg(s);
}

QString TXSMTP::Var(const QString& name) const
{
    return Parser ? Parser->GetVarValue(name) : QString();
}

QString TXSMTP::SendMail(const TXMLNode& xmls)
{
    FileList.clear();
    sl.clear();
    DirectFiles.clear();
    rStr.clear();
    QString result;
    if (iview)
        LoadIviewProps();
    TGeneralFunctions* g = gf();
    PathName = g ? g->StartPath : QString();
    if (!PathName.trimmed().endsWith(u'/'))
        PathName += u'/';
    if (Parser)
        QvpAttPath = Var(QStringLiteral("QvpAttachmentPath"));
    xn = xmls;
    Compress = ChildText(xn, "ChkCompress").toLower() == QLatin1String("true");
    attachrenamelist = ChildText(xn, "attachrenamelist");
    if (ChildText(xn, "msoutlook").toLower() != QLatin1String("true")) {
        Trace(QStringLiteral("Sending mail through SMTP"));
        IsEmailClient = false;
        QuveraMailClent();
        Trace(result);
    } else {
        Trace(QStringLiteral("Sending mail through Outlook"));
        IsEmailClient = true;
        if (GetClientMessageData())
            result = QStringLiteral("The mail has been sent");
        else
            Trace(result);
    }
    return result;
}

void TXSMTP::QuveraMailClent()
{
    Trace(QStringLiteral("QuveraMailClent function starts"));
    Msg = TSmtpMessage();
    const QString err = GetMessageData();
    if (!err.isEmpty())
        throw EQvError(err);
    Trace(QStringLiteral("QuveraMailClent function ends"));
}

// Reads mailto, cc, bcc, subject, the body lines and the attach text. The blind copy is read
// afresh for every node: a node without a bcc child has none (a kept one would reach the next
// recipient of the workflow).
void TXSMTP::ReadNode(bool client)
{
    sl.clear();
    if (HasChild(xn, "body")) {
        const TXMLNodeList lines = xn.ChildNodes().FindNode(QStringLiteral("body")).ChildNodes();
        for (int i = 0; i < lines.Count(); ++i)
            sl << lines[i].Text();
    }
    body = WithStatus(LinesText(sl));
    if (client)
        sbody = body;
    mailto = ChildText(xn, "mailto").trimmed();
    cc = ChildText(xn, "cc").trimmed();
    bcc = ChildText(xn, "bcc").trimmed();
    subject = ChildText(xn, "subject").trimmed();
    if (HasChild(xn, "edAttach"))
        attach = ChildText(xn, "edAttach").trimmed();
    else if (HasChild(xn, "attach"))
        attach = ChildText(xn, "attach");
    else
        attach.clear();
    if (Parser && !attach.trimmed().isEmpty())
        LoadAttachmentList(CurRowno);
}

bool TXSMTP::HasReferences() const
{
    return mailto.startsWith(u':') || cc.startsWith(u':') || bcc.startsWith(u':') || subject.contains(u':')
        || attach.contains(u':') || body.contains(u':');
}

QString TXSMTP::GetMessageData()
{
    Trace(QStringLiteral("GetMessageData function starts"));
    if (ChildText(xn, "mailto").trimmed().isEmpty()) {
        const QString err = QStringLiteral("To address can't be empty");
        Trace(err);
        return err;
    }
    ReadNode(false);
    const bool refs = HasReferences();
    if (StructType == QLatin1String("iview") && body.toLower().contains(QStringLiteral(":iviewashtml"))) {
        IviewAsHtmlAsBodyContent = true;
        attach += attach.isEmpty() ? QStringLiteral("IVIEW AS HTML") : QStringLiteral(";IVIEW AS HTML");
    }
    const bool tstruct = StructType == QLatin1String("tstruct");
    if (!refs) {
        int row = tstruct ? 0 : CurRowno;
        if (!tstruct && !attach.isEmpty()) {
            const QString first = attach.split(u';').value(0).trimmed();
            if (!FindInAttachmentList(first) && first.startsWith(u'*'))
                row = 1;
        }
        SubmitAttachments(row);
        AssignMessage();
        ConnectSMTP();
    } else {
        const int row = tstruct ? 0 : CurRowno;
        SubmitAttachments(row);
        AssignData(row);
    }
    Trace(QStringLiteral("GetMessageData function ends"));
    return QString();
}

void TXSMTP::AssignMessage()
{
    Trace(QStringLiteral("Assigning data to MailMessage"));
    TGeneralFunctions* g = gf();
    Msg.From = g ? g->MailFrom : QString();
    Msg.To = TSmtpClient::SplitAddresses(mailto);
    Msg.Cc = TSmtpClient::SplitAddresses(cc);
    Msg.Bcc = TSmtpClient::SplitAddresses(bcc);
    Msg.Subject = subject;
    Msg.TextBody = body;
    Msg.HtmlBody.clear();
}

// The references of the text as written, each looked up once (the rule is RefPieces'): the
// record's and the session's variables, for an iview those of the form that runs it too, a number
// in its field's format; ":qvpfile_" items name attachments.
std::vector<TRefPiece> TXSMTP::RefPieces(const QString& text)
{
    return ::RefPieces(
        text,
        [this](const QString& name, QString& value) {
            QString type;
            if (Parser) {
                value = Parser->GetVarValue(name);
                type = Parser->LastVarType;
            }
            if (value.isEmpty() && StructType == QLatin1String("iview") && iview && iview->ParentParser) {
                value = iview->ParentParser->GetVarValue(name);
                type = iview->ParentParser->LastVarType;
            }
            if (type.isEmpty())
                return false;
            if (type == QLatin1String("n") && FormatNumber)
                value = FormatNumber(name, value);
            return true;
        },
        true);
}

QString TXSMTP::JoinPieces(const std::vector<TRefPiece>& pieces, bool html)
{
    QString s;
    for (const TRefPiece& p : pieces)
        s += p.Value && html ? HtmlText(p.Text) : p.Text;
    return s;
}

QString TXSMTP::ReplaceFieldRefs(const QString& text, bool html)
{
    return JoinPieces(RefPieces(text), html);
}

qsizetype TXSMTP::StatusAt(const QString& text) const
{
    return fromworkflow ? text.indexOf(kStatusMarker, 0, Qt::CaseInsensitive) : -1;
}

QString TXSMTP::WithStatus(const QString& text) const
{
    const qsizetype at = StatusAt(text);
    return at < 0 ? text : text.left(at) + WorkflowStatus + text.mid(at + kStatusMarker.size());
}

// The status is made of what users typed (approvers' comments, their names): it is a value like
// a record's, so a comment can neither add markup nor name a variable.
std::vector<TRefPiece> TXSMTP::BodyPieces(const QString& text)
{
    const qsizetype at = StatusAt(text);
    if (at < 0)
        return RefPieces(text);
    std::vector<TRefPiece> out = RefPieces(text.left(at));
    out.push_back({WorkflowStatus, true});
    for (TRefPiece& p : RefPieces(text.mid(at + kStatusMarker.size())))
        out.push_back(std::move(p));
    return out;
}

// The body's references, replaced once. The marker :iviewashtml is no reference: it is set aside
// before the replacement and put back in the written text only, so a value can neither lose its
// colons nor place the marker. at gets the first marker's place in the result (-1: none).
QString TXSMTP::ReplaceBody(const QString& text, bool html, qsizetype& at)
{
    static const QRegularExpression marker(QStringLiteral(":iviewashtml"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hashed(QStringLiteral("#iviewashtml"), QRegularExpression::CaseInsensitiveOption);
    QString written = text;
    written.replace(marker, QStringLiteral("#iviewashtml"));
    QString s;
    at = -1;
    for (TRefPiece& p : BodyPieces(written)) {
        if (p.Value) {
            s += html ? HtmlText(p.Text) : p.Text;
            continue;
        }
        p.Text.replace(hashed, QStringLiteral(":iviewashtml"));
        const qsizetype i = at < 0 ? p.Text.indexOf(QStringLiteral(":iviewashtml")) : -1;
        if (i >= 0)
            at = s.size() + i;
        s += p.Text;
    }
    return s;
}

void TXSMTP::AssignData(int row)
{
    Q_UNUSED(row);
    Trace(QStringLiteral("AssignData function starts"));
    TGeneralFunctions* g = gf();
    Msg.From = g ? g->MailFrom : QString();
    const QString to = mailto.startsWith(u':') ? ReplaceFieldRefs(mailto).trimmed() : mailto;
    Trace(QStringLiteral("Recipients address ") + to);
    Msg.To = TSmtpClient::SplitAddresses(to);
    const QString c = cc.startsWith(u':') ? ReplaceFieldRefs(cc) : cc;
    Trace(QStringLiteral("CC address ") + c);
    Msg.Cc = TSmtpClient::SplitAddresses(c);
    const QString b = bcc.startsWith(u':') ? ReplaceFieldRefs(bcc) : bcc;
    Trace(QStringLiteral("BCC address ") + b);
    Msg.Bcc = TSmtpClient::SplitAddresses(b);
    Trace(QStringLiteral("Setting subject"));
    Msg.Subject = subject.contains(u':') ? ReplaceFieldRefs(subject) : subject;
    sbody.clear();
    Trace(QStringLiteral("Setting Mailbody"));
    // Values go into an HTML body as text; the wrappers (and the workflow's signed action links
    // in mlenlst) are put around it as they are.
    qsizetype at = -1;
    sbody = ReplaceBody(LinesText(sl), fromworkflow || IviewAsHtmlAsBodyContent, at);
    Msg.HtmlBody.clear();
    Msg.TextBody.clear();
    if (fromworkflow) {
        QString t = sbody;
        if (!t.contains(QStringLiteral("<html>")))
            t.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
        Msg.HtmlBody = LinesText(mlstlst) + t + LinesText(mlenlst);
    } else if (IviewAsHtmlAsBodyContent) {
        QString before = at < 0 ? sbody : sbody.left(at);
        QString after = at < 0 ? QString() : sbody.mid(at + 12);
        before.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
        after.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
        QString html;
        QFile f(IviewHTMLFile);
        if (!IviewHTMLFile.isEmpty() && f.open(QIODevice::ReadOnly)) {
            // The grid's page is UTF-16 with a byte-order mark; the query's own page UTF-8.
            const QByteArray b = f.readAll();
            html = b.startsWith("\xFF\xFE") ? QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2),
                                                                 (b.size() - 2) / 2)
                                             : QString::fromUtf8(b);
        }
        Msg.HtmlBody = before + html + after;
    } else {
        Msg.TextBody = sbody;
    }
    Trace(QStringLiteral("Connecting SMTP"));
    ConnectSMTP();
    Trace(QStringLiteral("AssignData function ends"));
}

void TXSMTP::ConnectSMTP()
{
    Trace(QStringLiteral("ConnectSMTP function starts"));
    TGeneralFunctions* g = gf();
    if (!g)
        throw EQvError(QStringLiteral("The mail sender has no session"));
    const QString auth = Var(QStringLiteral("transparent_mailauth")).toLower();
    Trace(QStringLiteral("transparent_mailauth:") + auth);
    QString sender = Var(QStringLiteral("Qvp_FromMailId")).trimmed();
    if (sender.isEmpty())
        sender = g->MailFrom;
    Msg.From = sender;
    DoAttachments();
    for (const QString& f : DirectFiles)
        Msg.Attachments.push_back({f, QString()});

    TSmtpClient smtp;
    smtp.Host = g->MailHost;
    bool ok = false;
    smtp.Port = g->MailPort.trimmed().isEmpty() ? 25 : g->MailPort.trimmed().toInt(&ok);
    if (!g->MailPort.trimmed().isEmpty() && !ok)
        throw EQvError(QStringLiteral("'") + g->MailPort + QStringLiteral("' is not a valid integer value"));
    smtp.Security = PortSecurity()(smtp.Port);
    smtp.CAFile = g->GetRegistry(QStringLiteral("httpcafile"));
    smtp.TimeoutSeconds = int(std::ceil(InstallSettingNumber(QStringLiteral("SmtpTimeoutSeconds"))));
    Trace(QStringLiteral("Connecting to SMTP"));
    Trace(QStringLiteral("Host=") + smtp.Host + QStringLiteral(" port=") + QString::number(smtp.Port)
          + QStringLiteral(" user="));
    if (!g->MailUserId.isEmpty() && !g->MailPassword.isEmpty() && auth != QLatin1String("true")) {
        smtp.Authenticate = true;
        smtp.UserName = g->MailUserId;
        smtp.Password = g->MailPassword;
    }
    // The subject's control characters would be defects of the header for a reader.
    qsizetype controls = 0;
    Msg.Subject = TSmtpClient::SubjectText(Msg.Subject, &controls);
    if (controls > 0)
        Trace(QStringLiteral("The subject: ")
              + CharactersLeftOut(controls, QStringLiteral("(control characters, which a header cannot hold)")));
    Trace(QStringLiteral("  About to send mail"));
    smtp.Send(Msg);
    DeleteTempFiles();
    FileList.clear();
    Trace(QStringLiteral("  After send mail"));
    Trace(QStringLiteral("ConnectSMTP function ends"));
}
