// The workflow mail: recipients, the parameters document, the HTML around the body with one
// button per action, the action links and the outcome row of QvWorkflowMail.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

using namespace WorkflowSql;

namespace {

// Thrown when chkmsoutlook is "t". SendMailWorkflow puts "Error : " before it, stores it in the
// outcome row and throws it on to the caller.
const QString kDesktopClientText =
    QStringLiteral("Sending through a desktop mail client is not available on this platform");

// The lines of a text as a string list holds them: a final line break adds no empty line.
QStringList TextLines(const QString& text)
{
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty())
        return {};
    QString t = text;
    // The pair has to go first: replacing the single carriage return first would turn one CRLF
    // into two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // "a\r\nb\r\n" splits into a, b and an empty piece; dropping that piece leaves two lines.
    if (t.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

// The reverse of TextLines: each line gets a CRLF, the last one too, which TextLines drops again.
QString LinesText(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines)
        t += l + QStringLiteral("\r\n");
    return t;
}

// The system generator fills 32 bytes as eight 32-bit words; in hex they make a key of 64
// characters.
QString RandomKey()
{
    QByteArray b(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return QString::fromLatin1(b.toHex());
}

// Signing and checking both read the key here, so a link passes only while the setting returns the
// key it was signed with. Changing the setting ends every link already sent.
QByteArray LinkKey()
{
    return GetInstallSetting(QStringLiteral("WorkflowLinkKey"), RandomKey()).toUtf8();
}

// Signs the encoded parameters together with the expiry, so neither can be changed on its own. The
// result is lower-case hex, 64 characters for SHA-256.
QString Hmac(const QString& enc, qint64 expiry)
{
    const QByteArray key = LinkKey();
    // The bar keeps the two parts apart. Without it, "ab1" with expiry 23 and "ab" with expiry 123
    // would give the same message, as the default alphabet contains digits.
    const QByteArray msg = enc.toLatin1() + '|' + QByteArray::number(expiry);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(msg.constData()),
              size_t(msg.size()), out, &len))
        throw EQvError(QStringLiteral("The action link could not be signed"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(len)).toHex());
}

} // namespace

// ---- Action links ---------------------------------------------------------------------------

QString TWorkflowRuntime::LinkAlphabet()
{
    const QString a = GetInstallSetting(
        QStringLiteral("WorkflowLinkAlphabet"),
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    // Six bits select one character, so exactly 64 are needed, and a repeated one could not be
    // decoded again. A character is distinct if its first position is its own: in "ABCA" the last
    // A is found at 0, not 3, and fails.
    bool distinct = a.size() == 64;
    for (int i = 0; distinct && i < a.size(); ++i)
        distinct = a.indexOf(a[i]) == i;
    if (!distinct)
        throw EQvError(QStringLiteral("The setting WorkflowLinkAlphabet must hold 64 distinct characters"));
    return a;
}

// Packs the Windows-1252 bytes of the text into groups of six bits, high bits first, and writes
// one alphabet character per group, without padding. With the default alphabet "A" (65) first
// gives 65 >> 2 = 16, Q; the two bits left are 01, moved up to 16, Q again, so the result is "QQ".
QString TWorkflowRuntime::EncodeLinkParams(const QString& text)
{
    const QString table = LinkAlphabet();
    QString out;
    quint32 a = 0;
    int n = 0;
    for (const QChar c : text) {
        const int code = UnicodeToCp1252(c.unicode());
        if (code < 0)
            throw EQvError(QStringLiteral("The action link cannot carry the character \"") + c
                           + QStringLiteral("\" (it has no Windows-1252 byte)"));
        n += 8;
        // a holds only the n bits not yet written. At most 4 are left over from the last byte, so
        // it never grows past 12 bits and cannot overflow.
        a = a * 256 + quint32(code);
        while (n > 5) {
            n -= 6;
            out += table[int(a >> n)];
            // Clears the bits just written; left in place, they would push the next index past the
            // end of the table.
            a &= (1u << n) - 1;
        }
    }
    // The last 2 or 4 bits are filled up with zeros on the right to make a full group.
    if (n > 0)
        out += table[int(a << (6 - n))];
    return out;
}

// The signature covers enc and the expiry only, so anything else added to the address is unsigned.
QString TWorkflowRuntime::LinkSignature(const QString& enc, qint64 expiry)
{
    return QStringLiteral("&exp=") + QString::number(expiry) + QStringLiteral("&sig=") + Hmac(enc, expiry);
}

// A link is still good in the second of its expiry and refused from the next one on. The signature
// is computed again from enc and expiry and must match in full, including its lower-case hex.
bool TWorkflowRuntime::CheckLinkSignature(const QString& enc, qint64 expiry, const QString& sig, qint64 now)
{
    if (now > expiry)
        return false;
    const QByteArray want = Hmac(enc, expiry).toLatin1(), got = sig.toLatin1();
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where the first difference lies.
    return want.size() == got.size() && CRYPTO_memcmp(want.constData(), got.constData(), size_t(want.size())) == 0;
}

// ---- Actions of a level ---------------------------------------------------------------------

void TWorkflowRuntime::GetActList(int sAppLevel)
{
    WActList.clear();
    // The definition is loaded on first need and then reused; it can still be null afterwards,
    // which the next lines allow for.
    if (!wfXML)
        LoadWorkflowProps(Wwkid);
    TXMLNode root = wfXML ? wfXML->DocumentElement() : TXMLNode();
    if (!root)
        return;
    // The level node looked for is one above the given level: for sAppLevel 2 it is Level3.
    TXMLNode level = root.ChildNodes().FindNode(QStringLiteral("Level") + IntToStr(sAppLevel + 1));
    // With roles known, the search falls back to the current level when the next one is missing or
    // its role attribute does not pass ContainsAllRoles, so Level3 gives way to Level2. At
    // sAppLevel 0 an unsuitable Level1 is kept. Without roles there is no fallback, and a missing
    // level leaves the list empty.
    if (!WRoles.isEmpty()) {
        if (level) {
            if (!ContainsAllRoles(WRoles, level.Attributes(QStringLiteral("role"))) && sAppLevel > 0)
                level = root.ChildNodes().FindNode(QStringLiteral("Level") + IntToStr(sAppLevel));
        } else {
            level = root.ChildNodes().FindNode(QStringLiteral("Level") + IntToStr(sAppLevel));
        }
    }
    if (!level)
        return;
    TXMLNode actions = level.ChildNodes().FindNode(QStringLiteral("actions"));
    if (!actions)
        return;
    // Only a lower-case y switches an action on. The order here is also the order of the buttons,
    // since PrepareMailHtml walks WActList.
    for (const char* a : {"approve", "reject", "review", "return"})
        if (actions.Attributes(QLatin1String(a)) == QLatin1String("y"))
            WActList << QLatin1String(a);
}

// ---- Sending --------------------------------------------------------------------------------

void TWorkflowRuntime::SendMailWorkflow()
{
    // A finished record is reported to its creator and that user's delegates. Clearing the actions
    // means PrepareMailHtml adds no buttons, as nothing is left to decide.
    const QString status0 = LowerCase(AppStatus);
    if (status0 == QLatin1String("rejected") || status0 == QLatin1String("approved")) {
        SetFinalMailRecipients();
        WActList.clear();
    }
    // Without recipients no mail is sent and no outcome row is written. The check also keeps
    // LoadUserMailIds from building an empty in list.
    if (maillist.isEmpty())
        return;
    Trace(QStringLiteral("SendMailWorkflow starts "));
    LoadUserMailIds();
    QString err;
    std::unique_ptr<IXSMTP> smtp = XSMTPFactory() ? XSMTPFactory()() : nullptr;
    if (!smtp) {
        err = QStringLiteral("Error : The mail is not available");
        SaveWorkFlowMailStatus(Wtransid, Wrecordid, gf()->username, err);
        throw EQvError(err);
    }
    smtp->Qvpro = Qvpro;
    smtp->Parser = Parser;
    smtp->fromworkflow = true;
    mstlist.clear();
    menlist.clear();
    smtp->OnPrintPDF = OnPrintPDF;
    smtp->OnPrintDocForm = OnPrintDocForm;
    smtp->OnPrintPDFaws = OnPrintPDFaws;
    smtp->FormatNumber = FormatNumber;
    smtp->RecId = Wrecordid;

    IXMLDocument doc = LoadXMLData(QStringLiteral("<param></param>"));
    TXMLNode p = doc->DocumentElement();
    p.SetAttributes(QStringLiteral("task"), QStringLiteral("email"));
    p.AddChild(QStringLiteral("cc")).SetText(mailcc);
    p.AddChild(QStringLiteral("bcc")).SetText(mailbcc);
    p.AddChild(QStringLiteral("subject")).SetText(Mmailsub);
    p.AddChild(QStringLiteral("attach")).SetText(mattach);
    p.AddChild(QStringLiteral("edattach")).SetText(mattach);
    // The status is made of what users typed (comments, names): the mail sender puts it in at
    // the placeholder as a value, so it is never taken as the body's own text or references.
    mcontlist = TextLines(getmailcont);
    smtp->WorkflowStatus = GetStatus(Wtransid, Wrecordid);
    // The placeholder is looked for without regard to case. A body that lacks it gets it as the
    // first line, followed by an empty one, so the status still appears in the mail.
    if (!LowerCase(LinesText(mcontlist)).contains(QStringLiteral(":qvp_workflowstatus"))) {
        mcontlist.insert(0, QStringLiteral(":qvp_workflowstatus"));
        mcontlist.insert(1, QString());
    }
    // The body travels as one IO element per line.
    TXMLNode body = p.AddChild(QStringLiteral("body"));
    for (const QString& line : mcontlist)
        body.AddChild(QStringLiteral("IO")).SetText(line);
    // Any value other than t or f leaves the msoutlook element out.
    const QString ms = LowerCase(chkmsoutlook);
    if (ms == QLatin1String("t"))
        p.AddChild(QStringLiteral("msoutlook")).SetText(QStringLiteral("true"));
    else if (ms == QLatin1String("f"))
        p.AddChild(QStringLiteral("msoutlook")).SetText(QStringLiteral("false"));
    Trace(QStringLiteral("Calling SetMailVars"));
    SetMailVars();
    Trace(QStringLiteral("SetMailVars completed"));
    try {
        Trace(QStringLiteral("Calling SendMail"));
        smtp->StructType = QStringLiteral("tstruct");
        smtp->StructName = Wtransid;
        TXMLNode mailto;
        // All recipients share one parameters document, but the HTML is made anew for each,
        // because the links carry the user name. The first failure ends the loop: mails already
        // sent stay sent and later recipients get none.
        for (const QString& name : maillist) {
            PrepareMailHtml(Wrecordid, name);
            smtp->mlstlst = mstlist;
            smtp->mlenlst = menlist;
            QString address;
            // LoadUserMailIds stores entries as name=address. The split is at the first equals
            // sign, the name is compared without regard to case, and the first match wins.
            for (const QString& line : muserlist) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
                    address = line.mid(eq + 1);
                    break;
                }
            }
            // The element is created once and its text replaced on later rounds; adding one each
            // time would leave the earlier recipients' addresses in the document.
            if (!mailto)
                mailto = p.AddChild(QStringLiteral("mailto"));
            mailto.SetText(address);
            // The desktop-client road has no client here: nothing can be sent that way.
            if (ms == QLatin1String("t"))
                throw EQvError(kDesktopClientText);
            smtp->SendMail(p);
        }
        Trace(QStringLiteral("Mail sent"));
    } catch (const EQvError& e) {
        err = QStringLiteral("Error : ") + e.Message();
    } catch (const std::exception& e) {
        err = QStringLiteral("Error : ") + QString::fromLocal8Bit(e.what());
    }
    smtp.reset();
    // The outcome is saved before the error is thrown on, so a failed run leaves its row too. An
    // empty err records success.
    SaveWorkFlowMailStatus(Wtransid, Wrecordid, gf()->username, err);
    if (!err.isEmpty())
        throw EQvError(err);
}

void TWorkflowRuntime::LoadUserMailIds()
{
    getfrommail.clear();
    // One marker is made per recipient and the names are bound, so the list must not be empty.
    OpenBuffered(*Work2, QString(),
                 QStringLiteral("select email,username from qvusers where username in ( ")
                     + ListMarkers(QStringLiteral("m"), maillist.size()) + QStringLiteral(" )"),
                 ListValues(maillist));
    for (First(*Work2); !Eof(*Work2); Next(*Work2))
        muserlist << Str(*Work2, QStringLiteral("username")) + QLatin1Char('=') + Str(*Work2, QStringLiteral("email"));
    Work2->close();
}

void TWorkflowRuntime::SetMailVars()
{
    TGeneralFunctions* g = gf();
    if (g->mailprops) {
        // A missing element gives an empty text, which replaces whatever the setting held before.
        const auto child = [&](const char* n) {
            TXMLNode c = g->mailprops.ChildNodes().FindNode(QLatin1String(n));
            return c ? c.Text() : QString();
        };
        g->MailHost = child("host");
        g->MailPort = child("port");
        g->MailUserId = child("userid");
        // The account's password serves the server login only; it is never traced.
        g->MailPassword = child("password");
    }
    Trace(QStringLiteral("Reading mail parameters"));
    // The sender is FUsername, or the user held by gf() when that is empty. No matching row leaves
    // MailFrom empty.
    OpenBuffered(*Work2, QString(), QStringLiteral("select email from qvusers where username = :u"),
                 {FUsername.isEmpty() ? g->username : FUsername}, QStringLiteral("c"));
    g->MailFrom = RecordCount(*Work2) > 0 ? Str(*Work2, QStringLiteral("email")) : QString();
    Work2->close();
    Trace(QStringLiteral("Mail from ") + g->MailFrom);
}

void TWorkflowRuntime::SetFinalMailRecipients()
{
    GetCreatedUsers(Wtransid, Wrecordid, maillist);
    // first() below needs at least one entry.
    if (maillist.isEmpty())
        return;
    DelegatedUsers = getdelegationusers(maillist.first(), QStringLiteral("FromUser"));
    // Only the first creator's delegates are added. If the list holds u1 and the delegates are
    // "u2,,u1", the result is u1, u2: empty parts are skipped and names already present are not
    // repeated.
    for (const QString& u : DelegatedUsers.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!maillist.contains(u))
            maillist << u;
}

void TWorkflowRuntime::PrepareMailHtml(const QString& recordid, const QString& username)
{
    Trace(QStringLiteral("Prepaing HTML Document"));
    // Both lists are refilled for each recipient; without clearing, the next mail would still hold
    // the links made for the previous user. mstlist holds the HTML that opens the mail, menlist
    // the HTML that ends it, with the buttons.
    mstlist.clear();
    menlist.clear();
    if (gf()->schemaname.isEmpty())
        gf()->schemaname = applname;
    mstlist << QStringLiteral("<html>") << QStringLiteral("<head>") << QStringLiteral("<style>")
            << QStringLiteral("#a { display : none;width:0; height:0; overflow:hidden; float:none; visibility:hidden; border:none }")
            << QStringLiteral("</style>") << QStringLiteral("<div id='a' style=\"display: none;\">") << QStringLiteral("</div>")
            << QStringLiteral("</head>") << QStringLiteral("<body>");
    menlist << QStringLiteral("<br/>") << QStringLiteral("</body>")
            << QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">") << QStringLiteral("<tr>");
    static const QString cellHead = QStringLiteral("<td align=\"center\" width=\"100\" height=\"28\" bgcolor=\"");
    static const QString cellTail = QStringLiteral(
        "\" style=\"-webkit-border-radius: 5px; -moz-border-radius: 5px; border-radius: 5px; color: #ffffff; display: block;\">");
    static const QString spanStyled = QStringLiteral(
        "<span style=\"color: #FFFFFF\" font-size: 15px;font-weight: normal;font-family: -webkit-body;>");
    struct Button {
        const char* word;
        const char* colour;
        QString caption;
        bool spacer;
    };
    // Each caption ends with the closing tag of the link opened before it in the loop. The spacer
    // flag adds a narrow empty cell after a button; return, the last of the four, has none.
    const Button buttons[] = {
        {"approve", "#339933", QStringLiteral("<span >Approve</span></a>"), true},
        {"reject", "#e74c3c", spanStyled + QStringLiteral("Reject</span></a>"), true},
        {"review", "#00558E", spanStyled + QStringLiteral("Review</span></a>"), true},
        {"return", "#616161", spanStyled + QStringLiteral("Return</span></a>"), false},
    };
    for (const QString& action : WActList) {
        const QString w = LowerCase(action);
        for (const Button& b : buttons) {
            if (w != QLatin1String(b.word))
                continue;
            // Nine values are joined by position without names, so their order and number must
            // stay as any reader of the link expects. For a WLevel of "Level12" the sixth value is
            // "12", the two characters after the first five.
            const QString params = QStringList{gf()->connectionname, Wtransid, recordid, Wwkid, IntToStr(Wapplevel),
                                               Trim(WLevel.mid(5, 2)), w, chkauth, username}
                                       .join(QLatin1Char(','));
            const QString enc = EncodeLinkParams(params);
            // The expiry is counted in seconds from now. geturl is a member and keeps the link of
            // the last button after the loop.
            geturl = fromurl + QStringLiteral("?enc=") + enc
                     + LinkSignature(enc, QDateTime::currentSecsSinceEpoch() + kLinkLifetime);
            menlist << cellHead + QLatin1String(b.colour) + cellTail;
            menlist << QStringLiteral("<a href=\"") + geturl
                           + QStringLiteral("\" style=\"font-size:16px;text-decoration: none;width:100%; display:inline-block; "
                                            "color: #FFFFFF;padding: 3px;\">");
            menlist << b.caption;
            if (b.spacer)
                menlist << QStringLiteral("<td  width=\"10\" height=\"28\">") << QStringLiteral("</td>");
        }
    }
    menlist << QStringLiteral("</tr>") << QStringLiteral("</table>") << QStringLiteral("</html>");
    Trace(QStringLiteral("Html for button "));
    // Whoever holds a link can act with it for days: the trace shows the links without their
    // signatures, as it shows the settings without their passwords.
    static const QRegularExpression signature(QStringLiteral("([?&]sig=)[^&\"\\s]*"));
    // The pattern stops at the next ampersand, quote or blank, so &sig=ab12" is traced as
    // &sig=********". The replacement works on the joined copy; menlist keeps the real signatures.
    Trace(LinesText(menlist).replace(signature, QStringLiteral("\\1********")));
}

void TWorkflowRuntime::SaveWorkFlowMailStatus(const QString& sTransid, const QString& sRecid, const QString& usrname,
                                              const QString& MailEMsg)
{
    // The id is pasted into the row condition as text further down, so it is first turned into a
    // number and back.
    const QString id = FloatToStr(StrToFloat(sRecid));
    QString level = VarValue(QStringLiteral("WF_AppLevel"));
    if (Trim(level).isEmpty())
        level = QStringLiteral("0");
    // Values left from an earlier edit are dropped before the new ones are submitted.
    wmxds->ClearEdit();
    wmxds->Submit(QStringLiteral("SName"), sTransid, QStringLiteral("c"));
    wmxds->Submit(QStringLiteral("Recordid"), id, QStringLiteral("n"));
    wmxds->Submit(QStringLiteral("UpdUserName"), usrname, QStringLiteral("c"));
    // The time comes from the database server, not from the machine this runs on.
    wmxds->Submit(QStringLiteral("App_dateTime"), DateTimeToStr(Qvpro->dbm->GetServerDateTime()), QStringLiteral("d"));
    wmxds->Submit(QStringLiteral("App_level"), level, QStringLiteral("n"));
    // 0 stands for a mail sent without error, 1 for a failure described in ErrMsg.
    wmxds->Submit(QStringLiteral("Status"), Trim(MailEMsg).isEmpty() ? QStringLiteral("0") : QStringLiteral("1"),
                  QStringLiteral("n"));
    // The column holds 1000 characters; a longer message is cut rather than losing the row.
    wmxds->Submit(QStringLiteral("ErrMsg"), MailEMsg.left(1000), QStringLiteral("c"));
    // The condition names the transaction and the record but not the level, so App_level is not
    // part of what identifies the row.
    wmxds->AddOrEdit(QStringLiteral("QvWorkflowMail"), QStringLiteral("sname = :sname and recordid=") + id,
                     {{QStringLiteral("sname"), sTransid}});
    wmxds->close();
}
