#pragma once
// One mail over SMTP through libcurl, synchronous: the message is built here (RFC 5322 and MIME:
// a UTF-8 text body, or multipart/mixed with a text/html part and base64 attachments) and handed
// to libcurl with its envelope.
//
// Safety: the host, user name and password are options of the transfer, never parts of a URL
// text; the password is sent only over TLS (on a plain connection credentials make STARTTLS
// required, and a server without it fails the send before any AUTH); peers are verified against
// CAFile (the system's store when empty). libcurl's debug hook is used to read the server's
// replies only, never what the client sends.
//
// Attachments are read from their files while the message is sent, a piece at a time, so a
// large file costs no more memory than a small one; each file is opened once, before the
// connection, and its type, size and bytes come from that open file.
//
// Failures raise ESmtpError, which also says what the failure means (TSmtpFailure): a command of
// the mail's own that the server rejected carries the server's reply text, and when the reply
// has an enhanced status code, CR LF and that code; a refused login "SMTP authentication failed"
// and the reply; a message larger than the SIZE the server announces in its EHLO reply (RFC 1870)
// is not sent ("The mail is N bytes, larger than the M bytes the SMTP server takes; its largest
// file is <name> (K bytes)"); a server that cannot be reached, falls silent, stops taking the
// mail, drops the connection or refuses the session names itself, the command and the reply (or
// libcurl's words); TLS failures libcurl's own message.
//
// Every wait has the bound TimeoutSeconds: the connection, each reply (the one after the end of
// DATA too), and a transfer that moves less than a byte a second for that long.

#include "Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What a failed send means for the mail and for the server's other mails.
enum class TSmtpFailure {
    // The mail cannot go as it is: a 5xx reply to its MAIL FROM, RCPT TO or DATA (or to the end
    // of its data), or what the message holds itself (its size, an address, a file).
    Mail,
    // The server put this mail off: a 4xx reply (other than 421) to its MAIL FROM, RCPT TO or
    // DATA. It may go later; the server takes other mails.
    Deferred,
    // The server takes no mail now, whatever the mail: it cannot be reached, gives no answer in
    // time, stops taking the data, drops the connection, answers 421, or refuses the greeting,
    // EHLO, STARTTLS or AUTH.
    Server,
};

class ESmtpError : public EQvError {
public:
    using EQvError::EQvError;
    ESmtpError(const QString& message, TSmtpFailure failure, const QString& command, bool duringData)
        : EQvError(message), Failure(failure), Command(command), DuringData(duringData)
    {
    }
    TSmtpFailure Failure = TSmtpFailure::Mail;
    // What the failing reply (or the silence) answered: "the greeting", "EHLO", "HELO",
    // "STARTTLS", "AUTH", "MAIL FROM", "RCPT TO", "DATA", "the end of DATA"; empty when nothing
    // reached the server.
    QString Command;
    // The server had taken DATA (its 354): the failure came while the mail's own data went out or
    // while its reply was awaited.
    bool DuringData = false;
};

enum class TSmtpSecurity { Plain, StartTls, ImplicitTls };

struct TSmtpAttachment {
    QString Path; // the file to read
    QString Name; // the file name the mail shows; the base name of Path when empty
};

struct TSmtpMessage {
    QString From;            // the envelope sender and the From header
    QStringList To, Cc, Bcc; // entries "a@b" or "Name <a@b>"; Bcc goes into no header
    QString Subject;         // sent as SubjectText gives it
    QString TextBody;        // the text/plain body (UTF-8) when HtmlBody is empty
    QString HtmlBody;        // when set: multipart/mixed with one text/html part
    QList<TSmtpAttachment> Attachments;

    // The message as sent, whole in memory (Send streams it instead). Raises ESmtpError when an
    // address or an attachment name holds CR or LF, an address (the part a server delivers to)
    // holds another control character, or an attachment cannot be read. Every header line is
    // folded at white space to at most 78 octets where it can be, and never past 998 (RFC 5322).
    QByteArray Build() const;
};

class TSmtpClient {
public:
    QString Host;
    int Port = 25;
    TSmtpSecurity Security = TSmtpSecurity::Plain;
    // Sign in with UserName and Password; without it no AUTH is sent.
    bool Authenticate = false;
    QString UserName, Password;
    QString CAFile;
    // The longest wait for the connection, for any reply, and the longest time a transfer may
    // move less than a byte a second.
    int TimeoutSeconds = 60;
    // Each reply line of the server, as it arrives.
    std::function<void(const QString& line)> OnReply;

    // Sends the message to To, Cc and Bcc. Raises ESmtpError on failure.
    void Send(const TSmtpMessage& message);

    // "a, b; c" -> a, b, c (trimmed, empty entries dropped); a comma or semicolon inside a
    // quoted string, a comment or angle brackets separates nothing (RFC 5322).
    static QStringList SplitAddresses(const QString& list);
    // The address of an entry: the text between < and > outside quoted strings and comments,
    // else the trimmed entry without its comments.
    static QString AddressOf(const QString& entry);
    // A header text as RFC 2047 encoded words (UTF-8, base64, a lone surrogate as U+FFFD) when it
    // holds anything but printable ASCII; the text itself otherwise, but for a run without white
    // space too long for a header line (over 900 octets), which is written as encoded words (cut
    // between any two characters; a reader joins them again). Encoded words stand on lines of
    // their own of at most 78 octets.
    static QByteArray EncodeHeaderText(const QString& text);
    // The subject as the mail sends it: each TAB, line break (CR LF, CR or LF) one blank, the other
    // C0 control characters and DEL left out (leftOut gets how many), every other blank as written.
    static QString SubjectText(const QString& subject, qsizetype* leftOut = nullptr);
    // The error text of a rejecting reply line: "550 5.1.1 User unknown" -> "User unknown\r\n5.1.1",
    // "550 User unknown" -> "User unknown".
    static QString ReplyErrorText(const QString& reply);
};
