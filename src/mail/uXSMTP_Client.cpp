// The mail-client path: the node read by the same rules, the attachments made by the same steps,
// and the mail item filled and sent through the desktop mail client. No desktop client offers
// automation on this platform, so nothing assigns MailClientFactory and the path takes its
// "client cannot be started" branch; a factory (tests) gets the fields and files as the client
// would.

#include "uXSMTP.h"

#include "Errors.h"
#include "UParse.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

namespace {

QString LinesText(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines)
        t += l + QStringLiteral("\r\n");
    return t;
}

} // namespace

bool TXSMTP::GetClientMessageData()
{
    Trace(QStringLiteral("GetClientMessageData function starts"));
    const TXMLNode to = xn ? xn.ChildNodes().FindNode(QStringLiteral("mailto")) : TXMLNode();
    if (!to || to.Text().trimmed().isEmpty()) {
        rStr = QStringLiteral("To address can't be empty");
        Trace(rStr);
        return false;
    }
    ReadNode(true);
    const bool tstruct = StructType == QLatin1String("tstruct");
    int row = tstruct ? 0 : CurRowno;
    Trace(QStringLiteral("AddClientAttachments function starts"));
    if (HasReferences()) {
        SubmitAttachments(row);
        Trace(QStringLiteral("AddClientAttachments function ends"));
        AssignClientData(row);
    } else {
        if (!tstruct && !attach.isEmpty()) {
            const QString first = attach.split(u';').value(0).trimmed();
            if (!FindInAttachmentList(first) && first.startsWith(u'*'))
                row = 1;
        }
        SubmitAttachments(row);
        Trace(QStringLiteral("AddClientAttachments function ends"));
    }
    const bool sent = SendMailByClient();
    Trace(QStringLiteral("GetClientMessageData function ends"));
    return sent;
}

void TXSMTP::AssignClientData(int row)
{
    Q_UNUSED(row);
    Trace(QStringLiteral("AssignClientData function starts"));
    if (mailto.startsWith(u':')) {
        mailto = ReplaceFieldRefs(mailto).trimmed();
        if (mailto.isEmpty()) {
            Trace(QStringLiteral("AssignClientData function starts"));
            return;
        }
    }
    if (cc.startsWith(u':'))
        cc = ReplaceFieldRefs(cc);
    if (bcc.startsWith(u':'))
        bcc = ReplaceFieldRefs(bcc);
    if (subject.contains(u':'))
        subject = ReplaceFieldRefs(subject);
    sbody.clear();
    // The workflow's body goes out as HTML: its values are put in as text.
    sbody = JoinPieces(BodyPieces(LinesText(sl)), fromworkflow);
    Trace(QStringLiteral("AssignClientData function starts"));
}

bool TXSMTP::SendMailByClient()
{
    Trace(QStringLiteral("Sending mail through outlook"));
    std::unique_ptr<IMailClient> client = MailClientFactory() ? MailClientFactory()() : nullptr;
    TGeneralFunctions* g = gf();
    if (!client) {
        if (g && g->DoDebug)
            g->DoDebug->Log(g->Qvp_logstr
                            + QStringLiteral("\\uXSMTP\\SendMailByClient - Sending through a desktop mail client is "
                                             "not available on this platform"));
        if (!g || !g->IsService)
            ShowMessage(QStringLiteral("MS Outlook not installed..."));
        return false;
    }
    AppWasRunning = true;
    client->To = mailto;
    client->Subject = subject;
    if (fromworkflow) {
        QString t = sbody;
        if (!t.contains(QStringLiteral("<html>")))
            t.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
        client->HTMLBody = LinesText(mlstlst) + t + LinesText(mlenlst);
    } else {
        client->Body = sbody;
    }
    client->CC = cc;
    client->BCC = bcc;
    Client = client.get();
    DoAttachments();
    Client = nullptr;
    client->Send();
    DeleteTempFiles();
    FileList.clear();
    sl.clear();
    return true;
}
