// The mail sender over the SMTP sink of scripts/test-servers, on a session that reaches no
// database: the node, references, the body, the listeners and their logins, certificates,
// blind copies, rejecting replies, unsafe values, plain-file and iview attachments, the
// mail-client path.

#include "CallDeadline.h"
#include "OfflineSessionTest.h"
#include "SmtpSink.h"

#include "Errors.h"
#include "UParse.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uSmtpClient.h"
#include "uXSMTP.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

QString Sha(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

class SmtpTest : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        QV_REQUIRE_SMTP(sink);
        Sink = sink;
        gf = Session->gf;
        gf->StartPath = HomePath(QStringLiteral("x")).chopped(1);
        gf->MailHost = Sink.Host;
        gf->MailPort = QString::number(Sink.Port);
        gf->MailFrom = QStringLiteral("sender@example.test");
        gf->QvProps = LoadXMLData("<root><httpcafile>" + Sink.Ca + "</httpcafile></root>");
        gf->LocalProps = gf->QvProps->DocumentElement();
        gf->DoDebug->Msg = [this](const QString& s) { TraceLines << s; };
        Parser = std::make_unique<TEVAL>(gf, Store.get());
        // The sink's TLS listeners are on free ports: the rule that picks TLS by port knows them.
        const int st = Sink.StartTlsPort, ss = Sink.SmtpsPort;
        TXSMTP::PortSecurity() = [st, ss](int port) {
            if (port == ss)
                return TSmtpSecurity::ImplicitTls;
            if (port == st)
                return TSmtpSecurity::StartTls;
            return TSmtpSecurity::Plain;
        };
        Smtp = std::make_unique<TXSMTP>();
        Smtp->Qvpro = Store.get();
        Smtp->Parser = Parser.get();
        Smtp->StructType = QStringLiteral("iview");
        Smtp->StructName = QStringLiteral("sales");
    }
    void TearDown() override
    {
        Smtp.reset();
        Parser.reset();
        TXSMTP::PortSecurity() = [](int port) {
            return port == 465 ? TSmtpSecurity::ImplicitTls : port == 587 ? TSmtpSecurity::StartTls : TSmtpSecurity::Plain;
        };
        TXSMTP::MailClientFactory() = nullptr;
        if (gf && gf->DoDebug)
            gf->DoDebug->Msg = nullptr;
        OfflineSessionTest::TearDown();
    }

    // A node with the given children (name, text); body lines as IO children.
    IXMLDocument Node(const QList<QPair<QString, QString>>& children, const QStringList& body = {})
    {
        IXMLDocument d = LoadXMLData(QStringLiteral("<root></root>"));
        TXMLNode r = d->DocumentElement();
        for (const auto& c : children)
            r.AddChild(c.first).SetText(c.second);
        if (!body.isEmpty()) {
            TXMLNode b = r.AddChild(QStringLiteral("body"));
            for (const QString& l : body)
                b.AddChild(QStringLiteral("IO")).SetText(l);
        }
        return d;
    }
    QString Send(const IXMLDocument& d) { return Smtp->SendMail(d->DocumentElement()); }
    QString SendError(const IXMLDocument& d)
    {
        try {
            Send(d);
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    }
    QString WriteFile(const QString& rel, const QByteArray& bytes) { return WriteHomeFile(rel, bytes); }

    SmtpSink Sink;
    TGeneralFunctions* gf = nullptr;
    std::unique_ptr<TEVAL> Parser;
    std::unique_ptr<TXSMTP> Smtp;
    QStringList TraceLines;
};

TEST_F(SmtpTest, ReferencesSubjectAndUtf8Body)
{
    const QString to = UniqueAddress();
    Parser->RegisterVar("docno", 'c', "A-17");
    Parser->RegisterVar("who", 'c', to);
    const QString r = Send(Node({{"mailto", ":who"}, {"cc", ""}, {"subject", "Order :docno"}, {"msoutlook", "yes"}},
                                {"Zürich :docno", "Time 10:30"}));
    EXPECT_EQ(r, "");
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Header("Subject"), "Order A-17");
    EXPECT_EQ(QString(m[0].Text()).replace("\r\n", "\n"), "Zürich A-17\nTime 10:30\n");
    EXPECT_EQ(m[0].Envelope["mailfrom"].toString(), "sender@example.test");
    EXPECT_TRUE(m[0].Envelope["auth_user"].isNull());
    EXPECT_FALSE(m[0].Envelope["tls"].toBool());
    EXPECT_FALSE(m[0].Header("Date").isEmpty());
    EXPECT_FALSE(m[0].Header("Message-ID").isEmpty());
}

// A value holding half a surrogate pair reaches the body as U+FFFD, the replacement character
// every other file the program writes has for it (Qt's own conversion would write "?").
TEST_F(SmtpTest, ALoneSurrogateOfAValueIsTheReplacementCharacterInTheBody)
{
    const QString to = UniqueAddress();
    Parser->RegisterVar("who", 'c', to);
    Parser->RegisterVar("half", 'c', QString("a") + QChar(0xD800) + "b" + QChar(0xDC01));
    EXPECT_EQ(Send(Node({{"mailto", ":who"}, {"cc", ""}, {"subject", "Note"}, {"msoutlook", "yes"}}, {"Got :half"})), "");
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    const QString fffd(QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(QString(m[0].Text()).replace("\r\n", "\n"), "Got a" + fffd + "b" + fffd + "\n");
    EXPECT_TRUE(m[0].Defects().isEmpty()) << m[0].Defects().join(" | ").toStdString();
}

TEST_F(SmtpTest, PlainMailWithoutReferences)
{
    const QString to = UniqueAddress();
    Smtp->StructType = QStringLiteral("tstruct");
    // Qvp_FromMailId wins over the session's sender; a subject's line breaks become blanks.
    Parser->RegisterVar("Qvp_FromMailId", 'c', " wf@example.test ");
    EXPECT_EQ(Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "Zürich\r\nweekly"}, {"msoutlook", "false"}},
                        {""})),
              "");
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Header("Subject"), "Zürich weekly");
    EXPECT_EQ(m[0].Envelope["mailfrom"].toString(), "wf@example.test");
    EXPECT_TRUE(m[0].Parts().isEmpty());
}

struct AuthCase {
    const char* name;
    int listener; // 0 plain, 1 STARTTLS, 2 implicit TLS
    const char* password; // "*" the sink's
    const char* transparent;
    const char* ca;       // "sink", "other"
    const char* error;    // expected message part; "" none
    const char* authUser; // "" none
    bool tls;
};

class SmtpAuth : public SmtpTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(SmtpAuth, Listener)
{
    const AuthCase& c = GetParam();
    const int ports[] = {Sink.Port, Sink.StartTlsPort, Sink.SmtpsPort};
    gf->MailPort = QString::number(ports[c.listener]);
    gf->MailUserId = Sink.User;
    gf->MailPassword = QLatin1String(c.password) == QLatin1String("*") ? Sink.Password : QString::fromLatin1(c.password);
    if (QLatin1String(c.ca) == QLatin1String("other"))
        gf->QvProps->DocumentElement().ChildNodes().FindNode("httpcafile").SetText(Sink.OtherCa);
    Parser->RegisterVar("transparent_mailauth", 'c', c.transparent);
    const QString to = UniqueAddress();
    const QString err = SendError(Node({{"mailto", to}, {"cc", ""}, {"subject", "auth"}, {"msoutlook", ""}}, {"x"}));
    const QList<SinkMail> m = MailsTo(Sink, to);
    if (*c.error) {
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.error))) << err.toStdString();
        EXPECT_TRUE(m.isEmpty());
    } else {
        ASSERT_EQ(err, "");
        ASSERT_EQ(m.size(), 1);
        if (*c.authUser)
            EXPECT_EQ(m[0].Envelope["auth_user"].toString(), c.authUser);
        else
            EXPECT_TRUE(m[0].Envelope["auth_user"].isNull());
        EXPECT_EQ(m[0].Envelope["tls"].toBool(), c.tls);
    }
    // The password reaches no trace line and no message.
    if (!gf->MailPassword.isEmpty()) {
        EXPECT_FALSE(err.contains(gf->MailPassword));
        for (const QString& l : TraceLines)
            EXPECT_FALSE(l.contains(gf->MailPassword)) << l.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpAuth,
    ::testing::Values(
        AuthCase{"PlainNoLogin", 0, "", "", "sink", "", "", false},
        AuthCase{"PlainLoginNeedsTls", 0, "*", "", "sink", "offers no STARTTLS: the login is not sent", "", false},
        AuthCase{"PlainTransparent", 0, "*", "True", "sink", "", "", false},
        AuthCase{"StartTlsLogin", 1, "*", "", "sink", "", "qvmail", true},
        AuthCase{"ImplicitTlsLogin", 2, "*", "", "sink", "", "qvmail", true},
        AuthCase{"StartTlsTransparent", 1, "*", "True", "sink", "", "", true},
        AuthCase{"StartTlsEmptyPassword", 1, "", "", "sink", "", "", true},
        AuthCase{"StartTlsWrongPassword", 1, "wrong", "", "sink", "SMTP authentication failed", "", true},
        AuthCase{"ImplicitTlsWrongPassword", 2, "wrong", "", "sink", "SMTP authentication failed", "", true},
        AuthCase{"UntrustedCertificate", 1, "*", "", "other", "certificate", "", true},
        AuthCase{"UntrustedCertificateImplicit", 2, "", "", "other", "certificate", "", true}),
    [](const ::testing::TestParamInfo<AuthCase>& i) { return std::string(i.param.name); });

TEST_F(SmtpTest, BlindCopyOnlyInTheEnvelopeAndOnlyForItsNode)
{
    const QString to = UniqueAddress(), to2 = UniqueAddress(), hidden = UniqueAddress("bcc");
    Smtp->StructType = QStringLiteral("tstruct");
    Send(Node({{"mailto", to}, {"cc", ""}, {"bcc", hidden}, {"subject", "one"}, {"msoutlook", ""}}, {"a"}));
    // The next node has no bcc child: the earlier blind copy must not go with it.
    Send(Node({{"mailto", to2}, {"cc", ""}, {"subject", "two"}, {"msoutlook", ""}}, {"b"}));
    const QList<SinkMail> first = MailsTo(Sink, to);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].Rcpts().contains(hidden, Qt::CaseInsensitive));
    EXPECT_EQ(first[0].Header("Bcc"), "");
    EXPECT_FALSE(first[0].Raw.contains(hidden, Qt::CaseInsensitive));
    const QList<SinkMail> second = MailsTo(Sink, to2);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].Rcpts(), QStringList{to2});
    EXPECT_EQ(MailsTo(Sink, hidden).size(), 1);
}

TEST_F(SmtpTest, ListsSplitAtCommaAndSemicolon)
{
    const QString a = UniqueAddress(), b = UniqueAddress(), c = UniqueAddress("cc");
    Smtp->StructType = QStringLiteral("tstruct");
    Send(Node({{"mailto", a + "; Bee <" + b + ">"}, {"cc", c}, {"subject", "s"}, {"msoutlook", ""}}, {"x"}));
    const QList<SinkMail> m = MailsTo(Sink, a);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Rcpts().size(), 3);
    EXPECT_TRUE(m[0].Header("To").contains("Bee <" + b + ">"));
    EXPECT_EQ(m[0].Header("Cc"), c);
}

// Address lists are read as RFC 5322 reads them: a comma or semicolon in a quoted name or a
// comment separates nothing, and a name beyond ASCII is sent as encoded words outside quotes.
TEST_F(SmtpTest, QuotedNamesAndCommentsKeepTheirCommasAndNamesBeyondAsciiAreEncoded)
{
    const QString a = UniqueAddress(), b = UniqueAddress(), c = UniqueAddress(), d = UniqueAddress(), e = UniqueAddress();
    struct Case {
        QString entry;
        QString name; // the display name a reader sees
        QString address;
    };
    const QList<Case> cases = {
        {QString::fromUtf8("\"Müller, Jürgen\" <") + a + ">", QString::fromUtf8("Müller, Jürgen"), a},
        {"\"Smith; John \\\"JJ\\\"\" <" + b + ">", "Smith; John \"JJ\"", b},
        {QString::fromUtf8("Zoë Ødegård <") + c + ">", QString::fromUtf8("Zoë Ødegård"), c},
        {d + " (Desk, second floor)", "", d},
        {"\"a <b>, c\" <" + e + ">", "a <b>, c", e},
    };
    QStringList entries;
    for (const Case& k : cases)
        entries << k.entry;
    Smtp->StructType = QStringLiteral("tstruct");
    Send(Node({{"mailto", entries.join(", ")}, {"cc", ""}, {"subject", "names"}, {"msoutlook", ""}}, {"x"}));
    const QList<SinkMail> m = MailsTo(Sink, a);
    ASSERT_EQ(m.size(), 1);
    QStringList rcpts = m[0].Rcpts();
    for (QString& r : rcpts)
        r = r.toLower();
    QStringList want;
    for (const Case& k : cases)
        want << k.address.toLower();
    EXPECT_EQ(rcpts, want);
    EXPECT_EQ(m[0].Defects(), QStringList());
    const auto to = m[0].Addresses("To");
    ASSERT_EQ(to.size(), cases.size()) << m[0].Header("To").toStdString();
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(to[i].first, cases[i].name) << i;
        EXPECT_EQ(to[i].second, cases[i].address) << i;
    }
    // No 8-bit byte in the headers, and no encoded word inside quotes.
    const QByteArray raw = m[0].Raw.toUtf8();
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    for (const char ch : head)
        EXPECT_GE(static_cast<signed char>(ch), 0) << head.constData();
    EXPECT_FALSE(head.contains("\"=?")) << head.constData();
    // The same lists, read without a server.
    EXPECT_EQ(TSmtpClient::SplitAddresses(entries.join("; ")), entries);
    EXPECT_EQ(TSmtpClient::AddressOf(cases[0].entry), a);
    EXPECT_EQ(TSmtpClient::AddressOf(cases[3].entry), d);
}

// A display name (or a comment naming a bare address) taken from a record keeps no control
// character: a reader's parser finds no defect and shows the name without them.
TEST_F(SmtpTest, ControlCharactersLeaveDisplayNames)
{
    const QString a = UniqueAddress(), b = UniqueAddress(), c = UniqueAddress(), d = UniqueAddress();
    const QString ctl = QStringLiteral("\x01\x1b\x7f") + QChar(0x85) + QChar(0x9b);
    const QStringList entries = {
        "\"Ann" + ctl + " Lee\" <" + a + ">",
        "Bob" + ctl + "By <" + b + ">",
        QString::fromUtf8("Zoë ") + ctl + QString::fromUtf8(" Ødegård <") + c + ">",
        d + " (Desk" + ctl + " two)",
    };
    Parser->RegisterVar("addr", 'c', entries.join(", "));
    Smtp->StructType = QStringLiteral("tstruct");
    Send(Node({{"mailto", ":addr"}, {"cc", ""}, {"subject", "names"}, {"msoutlook", ""}}, {"x"}));
    const QList<SinkMail> m = MailsTo(Sink, a);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Defects(), QStringList());
    const auto to = m[0].Addresses("To");
    ASSERT_EQ(to.size(), 4) << m[0].Header("To").toStdString();
    EXPECT_EQ(to[0], qMakePair(QStringLiteral("Ann Lee"), a));
    // U+0085 is a line end: it folds to a blank as line ends do.
    EXPECT_EQ(to[1], qMakePair(QStringLiteral("Bob By"), b));
    EXPECT_EQ(to[2], qMakePair(QString::fromUtf8("Zoë Ødegård"), c));
    EXPECT_EQ(to[3].second, d);
    EXPECT_TRUE(m[0].Raw.contains(d + " (Desk two)")) << m[0].Raw.toStdString();
    EXPECT_EQ(m[0].Rcpts().size(), 4);
}

// Each attachment's part names the type its bytes are and, for a text, the charset they are in.
TEST(SmtpParts, AnAttachmentTellsItsTrueTypeAndCharset)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* contentType;
    };
    const QList<Case> cases = {
        {"page.htm", QByteArray("\xFF\xFE<\0p\0>\0", 8), "text/html; charset=UTF-16"},
        {"page.html", "\xEF\xBB\xBF<p>\xC3\xBC</p>", "text/html; charset=UTF-8"},
        {"cp.htm", "<p>S\xFC\x64 \x80</p>", "text/html; charset=windows-1252"},
        {"u8.txt", "S\xC3\xBC\x64", "text/plain; charset=UTF-8"},
        {"plain.csv", "a;b", "text/csv; charset=us-ascii"},
        {"grid.doc", QByteArray("PK\x03\x04....word/document.xml"),
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"old.doc", "\xD0\xCF\x11\xE0", "application/msword"},
        {"r.pdf", "%PDF-1.4", "application/pdf"},
        // The bytes are read in pieces of 64 KiB: a character, a wrong byte or the package's part
        // name across or after the first piece's end tells the same.
        {"across.txt", QByteArray(65535, 'a') + "\xC3\xBC" + QByteArray(10, 'b'), "text/plain; charset=UTF-8"},
        {"late.txt", QByteArray(70000, 'a') + "\xE9", "text/plain; charset=windows-1252"},
        {"cut.txt", QByteArray(65535, 'a') + "\xC3", "text/plain; charset=windows-1252"},
        {"late.doc", QByteArray("PK\x03\x04") + QByteArray(65536 - 12, '.') + "word/document.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    };
    TSmtpMessage msg;
    msg.From = "from@example.test";
    msg.To = {"to@example.test"};
    msg.TextBody = "x";
    for (const Case& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        msg.Attachments.append({f.fileName(), QString()});
    }
    // Read unfolded: a long type puts its name on a continuation line.
    const QByteArray built = msg.Build().replace("\r\n ", " ");
    for (const Case& c : cases)
        EXPECT_TRUE(built.contains("Content-Type: " + QByteArray(c.contentType) + "; name=\"" + c.name + "\""))
            << c.name;
}

// An attachment is read and encoded a piece at a time: a reader decodes the very bytes of files
// of every length around the pieces' size, and the whole message is as long as said beforehand.
TEST_F(SmtpTest, AttachmentsReadInPiecesArriveWhole)
{
    QTemporaryDir dir;
    QList<TSmtpAttachment> files;
    QStringList shas;
    for (const int size : {0, 1, 56, 57, 58, 57 * 1024 - 1, 57 * 1024, 57 * 1024 + 1, 65536, 300001}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) % 251);
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        files.append({path, QString()});
        shas << Sha(bytes);
    }
    TSmtpMessage msg;
    msg.From = "from@example.test";
    msg.To = {UniqueAddress()};
    msg.TextBody = "pieces";
    msg.Attachments = files;
    TSmtpClient c;
    c.Host = Sink.Host;
    c.Port = Sink.Port;
    c.Send(msg);
    const QList<SinkMail> m = MailsTo(Sink, msg.To[0]);
    ASSERT_EQ(m.size(), 1);
    ASSERT_EQ(m[0].Parts().size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(m[0].Parts()[i].toObject()["sha256"].toString(), shas[i]) << QFileInfo(files[i].Path).fileName().toStdString();
    EXPECT_TRUE(m[0].Defects().isEmpty()) << m[0].Defects().join(" | ").toStdString();
}

// A mail larger than the SIZE the server announces in its EHLO reply is not sent: the client
// stops before MAIL FROM, and the message names the sizes and the largest file.
TEST_F(SmtpTest, AMailPastTheServersSizeIsRefusedBeforeItIsSent)
{
    ASSERT_GT(Sink.Size, 0) << "the sink announces its SIZE (QV_TEST_SMTP_SIZE)";
    QTemporaryDir dir;
    const QString big = dir.filePath("big.bin"), small = dir.filePath("small.txt");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(Sink.Size)); // a sparse file: no disk
        QFile g(small);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("small");
    }
    TSmtpMessage msg;
    msg.From = "from@example.test";
    msg.To = {UniqueAddress()};
    msg.TextBody = "too large";
    msg.Attachments = {{small, QString()}, {big, QStringLiteral("Year 2026.bin")}};
    QStringList replies;
    TSmtpClient c;
    c.Host = Sink.Host;
    c.Port = Sink.Port;
    c.OnReply = [&replies](const QString& line) { replies << line; };
    try {
        c.Send(msg);
        ADD_FAILURE() << "sent";
    } catch (const ESmtpError& e) {
        static const QRegularExpression text(QStringLiteral(
            "^The mail is ([0-9,]+) bytes, larger than the ([0-9,]+) bytes the SMTP server takes; its largest file is "
            "Year 2026\\.bin \\(([0-9,]+) bytes\\)$"));
        const QRegularExpressionMatch t = text.match(e.Message());
        ASSERT_TRUE(t.hasMatch()) << e.Message().toStdString();
        const auto number = [](QString n) { return n.remove(u',').toLongLong(); };
        EXPECT_GT(number(t.captured(1)), Sink.Size * 4 / 3);
        EXPECT_EQ(number(t.captured(2)), Sink.Size);
        EXPECT_EQ(number(t.captured(3)), Sink.Size);
    }
    EXPECT_TRUE(MailsTo(Sink, msg.To[0]).isEmpty());
    // The server saw EHLO and nothing after it: no MAIL FROM was answered.
    EXPECT_TRUE(std::any_of(replies.begin(), replies.end(), [](const QString& r) { return r.contains("SIZE"); }))
        << replies.join(" | ").toStdString();
    EXPECT_FALSE(std::any_of(replies.begin(), replies.end(), [](const QString& r) { return r.startsWith("250 2.1.0"); }))
        << replies.join(" | ").toStdString();
    // The same mail without the large file goes out.
    msg.Attachments = {{small, QString()}};
    c.Send(msg);
    EXPECT_EQ(MailsTo(Sink, msg.To[0]).size(), 1);
}

// Half a surrogate pair in the subject, a display name or an address is written as U+FFFD, the
// replacement character, as in the body (Qt's conversion wrote "?"); a pair stays one character,
// and a high half followed by another character does not take that character with it.
TEST_F(SmtpTest, ALoneSurrogateInTheHeadersIsTheReplacementCharacter)
{
    const QString fffd(QChar(QChar::ReplacementCharacter));
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    const QString to = UniqueAddress();
    const QString odd = "odd" + high + "x@example.test";
    Parser->RegisterVar("subj", 'c', QString::fromUtf8("Zürich ") + high + "b " + low + " " + high + low + " end" + high);
    Parser->RegisterVar("who", 'c', QString::fromUtf8("Jürgen ") + high + "K <" + to + ">, " + odd);
    Smtp->StructType = QStringLiteral("tstruct");
    EXPECT_EQ(Send(Node({{"mailto", ":who"}, {"cc", ""}, {"subject", ":subj"}, {"msoutlook", ""}}, {"x"})), "");
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Header("Subject"), QString::fromUtf8("Zürich ") + fffd + "b " + fffd + " " + QString::fromUtf8("\U0001F600")
                                          + " end" + fffd);
    const auto names = m[0].Addresses("To");
    ASSERT_GE(names.size(), 1) << m[0].Header("To").toStdString();
    EXPECT_EQ(names[0], qMakePair(QString::fromUtf8("Jürgen ") + fffd + "K", to));
    // The address goes into the header and the envelope as the same UTF-8, U+FFFD for the half.
    const QString replaced = "odd" + fffd + "x@example.test";
    EXPECT_TRUE(m[0].Raw.contains(replaced)) << m[0].Raw.toStdString();
    EXPECT_FALSE(m[0].Raw.contains("odd?x")) << m[0].Raw.toStdString();
    EXPECT_TRUE(m[0].Rcpts().contains(replaced)) << m[0].Rcpts().join(" ").toStdString();
}

TEST_F(SmtpTest, RejectedRecipients)
{
    Smtp->StructType = QStringLiteral("tstruct");
    EXPECT_EQ(SendError(Node({{"mailto", "reject-x@example.test"}, {"cc", ""}, {"subject", "s"}, {"msoutlook", ""}})),
              "User unknown\r\n5.1.1");
    EXPECT_EQ(SendError(Node({{"mailto", "reject-nocode-x@example.test"}, {"cc", ""}, {"subject", "s"}, {"msoutlook", ""}})),
              "User unknown");
    EXPECT_EQ(TSmtpClient::ReplyErrorText("550 5.7.1 Relaying denied"), "Relaying denied\r\n5.7.1");
}

// What a failed send means, as the client tells it: the mail's own command refused for good or
// put off, or a server that takes no mail now (whatever the mail). Each failure names the command
// its reply (or the silence) answered, and whether the server had taken DATA. The sink's faults
// of one mail come from the recipient, those of the whole server from a sink of the test's own.
TEST_F(SmtpTest, AFailedSendSaysWhatItMeansForTheMailAndTheServer)
{
    QTemporaryDir dir;
    TOwnSmtpSink own(Sink, dir.path());
    ASSERT_TRUE(own.Running());
    const int nobody = TOwnSmtpSink::FreePort();
    using F = TSmtpFailure;
    struct TCase {
        const char* name;
        QJsonObject faults; // of the own sink; empty: the shared sink
        const char* to;     // the recipient's local part (made unique)
        int port;           // 0: the sink's plain listener; 1 its STARTTLS one, 2 its TLS one; -1 nothing there
        TSmtpFailure failure;
        const char* command;
        bool duringData;
        const char* said; // a part of the message
        qint64 bodyBytes = 10;
    };
    const QString in = QStringLiteral("The SMTP server 127.0.0.1:%1");
    const QList<TCase> cases{
        {"refused connection", {}, "to", -1, F::Server, "", false, "cannot be reached: "},
        {"never greets", {{"greeting", "stall"}}, "to", 0, F::Server, "the greeting", false,
         "stopped answering before its greeting for 5 s: "},
        {"greeting 421", {{"greeting", "421 4.3.2 Service not available"}}, "to", 0, F::Server, "the greeting", false,
         "answered the greeting with \"421 4.3.2 Service not available\""},
        {"greeting 554", {{"greeting", "554 5.3.2 No service here"}}, "to", 0, F::Server, "the greeting", false,
         "answered the greeting with \"554 5.3.2 No service here\""},
        // A refused EHLO makes the client try HELO.
        {"EHLO and HELO 451", {{"EHLO", "451 4.3.0 Busy"}, {"HELO", "451 4.3.0 Busy"}}, "to", 0, F::Server, "HELO",
         false, "answered HELO with \"451 4.3.0 Busy\""},
        {"STARTTLS 454", {{"STARTTLS", "454 4.7.0 TLS not available"}}, "to", 1, F::Server, "STARTTLS", false,
         "answered STARTTLS with \"454 4.7.0 TLS not available\""},
        {"AUTH 454", {{"AUTH", "454 4.7.0 Try again later"}}, "to", 2, F::Server, "AUTH", false,
         "SMTP authentication failed: "},
        {"MAIL 421", {{"MAIL", "421 4.3.2 Shutting down"}}, "to", 0, F::Server, "MAIL FROM", false,
         "answered MAIL FROM with \"421 4.3.2 Shutting down\""},
        {"dropped at MAIL", {{"MAIL", "drop"}}, "to", 0, F::Server, "MAIL FROM", false,
         "closed the connection after MAIL FROM: "},
        {"MAIL 451", {{"MAIL", "451 4.3.0 Busy"}}, "to", 0, F::Deferred, "MAIL FROM", false, "Busy\r\n4.3.0"},
        {"MAIL 550", {{"MAIL", "550 5.7.1 Not you"}}, "to", 0, F::Mail, "MAIL FROM", false, "Not you\r\n5.7.1"},
        {"RCPT 451", {}, "defer-to", 0, F::Deferred, "RCPT TO", false, "Try again later\r\n4.7.1"},
        {"RCPT 550", {}, "reject-to", 0, F::Mail, "RCPT TO", false, "User unknown\r\n5.1.1"},
        {"RCPT 421", {{"RCPT", "421 4.3.2 Shutting down"}}, "to", 0, F::Server, "RCPT TO", false,
         "answered RCPT TO with \"421 4.3.2 Shutting down\""},
        {"DATA 451", {{"DATA", "451 4.3.0 Busy"}}, "to", 0, F::Deferred, "DATA", false, "Busy\r\n4.3.0"},
        {"end of DATA 451", {}, "data-defer-to", 0, F::Deferred, "the end of DATA", true, "Try again later\r\n4.3.0"},
        {"end of DATA 554", {}, "data-reject-to", 0, F::Mail, "the end of DATA", true,
         "Message content rejected\r\n5.6.0"},
        {"end of DATA 421", {{"end", "421 4.3.2 Shutting down"}}, "to", 0, F::Server, "the end of DATA", true,
         "answered the end of DATA with \"421 4.3.2 Shutting down\""},
        {"dropped after 354", {}, "data-drop-to", 0, F::Server, "the end of DATA", true,
         "closed the connection during DATA: "},
        // The data sent, the reply to its end never comes.
        {"silent after the data", {}, "data-stall-to", 0, F::Server, "the end of DATA", true,
         "stopped answering during DATA for 5 s: "},
        // More data than the sockets hold, and the server reads none of it.
        {"stops reading the data", {}, "data-stall-to", 0, F::Server, "the end of DATA", true,
         "stopped taking the mail's data for 5 s: Operation too slow", 48 << 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SmtpSink& sink = c.faults.isEmpty() ? Sink : own.Sink;
        own.SetFaults(c.faults);
        TSmtpClient client;
        client.Host = sink.Host;
        client.Port = c.port < 0 ? nobody : c.port == 1 ? sink.StartTlsPort : c.port == 2 ? sink.SmtpsPort : sink.Port;
        client.Security = c.port == 1 ? TSmtpSecurity::StartTls : c.port == 2 ? TSmtpSecurity::ImplicitTls
                                                                              : TSmtpSecurity::Plain;
        client.CAFile = Sink.Ca;
        // Far above what any reply of the sink takes, also under load.
        client.TimeoutSeconds = 5;
        if (c.port == 2) {
            client.Authenticate = true;
            client.UserName = Sink.User;
            client.Password = Sink.Password;
        }
        TSmtpMessage msg;
        msg.From = "from@example.test";
        msg.To = {UniqueAddress(QLatin1String(c.to))};
        msg.TextBody = QString(int(c.bodyBytes), u'a');
        try {
            // Each case meets at most one silence, which the bound ends; some seconds after it,
            // as the transfer's speed is taken over its last seconds (10 to 12 s on 5 s).
            EndsWithin(std::chrono::seconds(client.TimeoutSeconds), std::chrono::seconds(40),
                       std::string("the send of the case \"") + c.name + "\"", [&] { client.Send(msg); });
            ADD_FAILURE() << "sent";
        } catch (const ESmtpError& e) {
            EXPECT_EQ(int(e.Failure), int(c.failure)) << e.Message().toStdString();
            EXPECT_EQ(e.Command, QLatin1String(c.command)) << e.Message().toStdString();
            EXPECT_EQ(e.DuringData, c.duringData) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.said))) << e.Message().toStdString();
            if (c.failure == F::Server && QLatin1String(c.command) != QLatin1String("STARTTLS")
                && QLatin1String(c.command) != QLatin1String("AUTH")) {
                EXPECT_TRUE(e.Message().startsWith(in.arg(client.Port))) << e.Message().toStdString();
            }
            EXPECT_FALSE(e.Message().contains(Sink.Password));
        }
        EXPECT_TRUE(MailsTo(sink, msg.To[0]).isEmpty());
    }
    // Without faults the own sink takes the mail.
    own.SetFaults({});
    TSmtpClient client;
    client.Host = own.Sink.Host;
    client.Port = own.Sink.Port;
    TSmtpMessage msg;
    msg.From = "from@example.test";
    msg.To = {UniqueAddress()};
    msg.TextBody = "fine";
    client.Send(msg);
    EXPECT_EQ(MailsTo(own.Sink, msg.To[0]).size(), 1);
}

TEST_F(SmtpTest, EmptyRecipientAndLineBreaksInAddresses)
{
    EXPECT_EQ(SendError(Node({{"mailto", "  "}, {"cc", ""}, {"subject", "s"}, {"msoutlook", ""}})),
              "To address can't be empty");
    const QString to = UniqueAddress(), evil = UniqueAddress("evil");
    Parser->RegisterVar("addr", 'c', to + "\r\nRCPT TO:<" + evil + ">");
    const QString err = SendError(Node({{"mailto", ":addr"}, {"cc", ""}, {"subject", "s"}, {"msoutlook", ""}}));
    EXPECT_TRUE(err.contains("line break")) << err.toStdString();
    EXPECT_TRUE(MailsTo(Sink, to).isEmpty());
    EXPECT_TRUE(MailsTo(Sink, evil).isEmpty());

    // Any other control character in an address is refused the same way, before any recipient
    // is sent, with the field it stood in; in a display name it only goes (PrintableName).
    struct Case {
        const char* Field;
        QChar Control;
        const char* Code;
    };
    for (const Case& c : {Case{"mailto", QChar(0x1B), "U+001B"}, Case{"cc", QChar(0x01), "U+0001"},
                          Case{"bcc", QChar(0x7F), "U+007F"}, Case{"mailto", QChar(0x9B), "U+009B"}}) {
        SCOPED_TRACE(c.Code);
        const QString good = UniqueAddress(), bad = "odd" + QString(c.Control) + UniqueAddress();
        Parser->RegisterVar("good", 'c', good);
        Parser->RegisterVar("bad", 'c', "Some One <" + bad + ">");
        QList<QPair<QString, QString>> node = {{"mailto", ":good"}, {"cc", ""}, {"bcc", ""}, {"subject", "s"}, {"msoutlook", ""}};
        for (auto& [name, value] : node)
            if (name == QLatin1String(c.Field))
                value = name == "mailto" ? ":good, :bad" : ":bad";
        const QString field = QString(c.Field) == "mailto" ? "To" : QString(c.Field) == "cc" ? "Cc" : "Bcc";
        EXPECT_EQ(SendError(Node(node)), "A recipient in the field " + field + " holds a control character (" + c.Code
                                             + "): Some One <odd" + bad.mid(4) + ">");
        EXPECT_TRUE(MailsTo(Sink, good).isEmpty());
    }
    // U+0000, which a value from MariaDB can hold, in a recipient or the sender.
    TSmtpMessage msg;
    msg.From = "from@example.test";
    msg.To = {QString("n") + QChar(0) + "ul@example.test"};
    msg.TextBody = "x";
    try {
        msg.Build();
        ADD_FAILURE() << "built";
    } catch (const ESmtpError& e) {
        EXPECT_EQ(e.Message(), "A recipient in the field To holds a control character (U+0000): nul@example.test");
    }
    msg.To = {"to@example.test"};
    msg.From = QString("fr") + QChar(0) + "om@example.test";
    try {
        msg.Build();
        ADD_FAILURE() << "built";
    } catch (const ESmtpError& e) {
        EXPECT_EQ(e.Message(), "The sender address holds a control character (U+0000)");
    }
}

// An address the envelope would carry as more than one bare address (a blank, or a "<" or ">"
// outside a quoted local part, as a value from a table may hold) is refused before the client
// connects, naming its field: written into RCPT TO or MAIL FROM it would add ESMTP parameters
// or a second recipient. A display name with blanks and a quoted local part with a blank stay.
TEST_F(SmtpTest, AnAddressThatIsNotOneMailAddressIsRefusedBeforeAnythingIsSent)
{
    struct TCase {
        const char* field; // To, Cc, Bcc or From
        QString entry;
    };
    const QString tag = UniqueAddress("evil").section(u'@', 0, 0);
    const QList<TCase> cases{
        {"To", tag + "a@example.test> NOTIFY=SUCCESS"},
        {"Cc", tag + "b@example.test " + tag + "c@example.test"},
        {"Bcc", "Some One <" + tag + "d@example.test NOTIFY=NEVER>"},
        {"To", tag + "f@example.test>"},
        {"From", tag + "g@example.test> RET=FULL ENVID=evil"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        const QString good = UniqueAddress();
        TSmtpMessage msg;
        msg.From = QLatin1String(c.field) == QLatin1String("From") ? c.entry : QStringLiteral("from@example.test");
        msg.To = {good};
        if (QLatin1String(c.field) == QLatin1String("To"))
            msg.To << c.entry;
        else if (QLatin1String(c.field) == QLatin1String("Cc"))
            msg.Cc = {c.entry};
        else if (QLatin1String(c.field) == QLatin1String("Bcc"))
            msg.Bcc = {c.entry};
        msg.TextBody = "x";
        TSmtpClient client;
        client.Host = Sink.Host;
        client.Port = Sink.Port;
        client.TimeoutSeconds = 30;
        try {
            client.Send(msg);
            ADD_FAILURE() << "sent";
        } catch (const ESmtpError& e) {
            const QString expected = QLatin1String(c.field) == QLatin1String("From")
                                         ? QStringLiteral("The sender address is not one mail address")
                                         : QStringLiteral("A recipient in the field %1 is not one mail address").arg(c.field);
            EXPECT_TRUE(e.Message().startsWith(expected)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(c.entry.trimmed())) << e.Message().toStdString();
            EXPECT_EQ(int(e.Failure), int(TSmtpFailure::Mail)) << e.Message().toStdString();
        }
        EXPECT_TRUE(MailsTo(Sink, good).isEmpty());
    }
    // Blanks where an address may hold them: a display name, a quoted local part, around the
    // angle brackets.
    const QString a = UniqueAddress(), b = UniqueAddress();
    TSmtpMessage msg;
    msg.From = QStringLiteral("The Sender <from@example.test>");
    msg.To = {"John Doe <" + a + ">", "  <" + b + ">  "};
    msg.Cc = {"\"quoted " + tag + "\"@example.test"};
    msg.TextBody = "x";
    TSmtpClient client;
    client.Host = Sink.Host;
    client.Port = Sink.Port;
    client.TimeoutSeconds = 30;
    client.Send(msg);
    const QList<SinkMail> got = MailsTo(Sink, a);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].Envelope["mailfrom"].toString(), "from@example.test");
    EXPECT_TRUE(got[0].Rcpts().contains(b, Qt::CaseInsensitive)) << got[0].Rcpts().join(u' ').toStdString();
    EXPECT_TRUE(got[0].Rcpts().contains("\"quoted " + tag + "\"@example.test")) << got[0].Rcpts().join(u' ').toStdString();
}

// The reply to the end of the data is awaited for the bound, as every other reply is, from the
// moment the data's last byte went; it used to take twice the bound.
TEST_F(SmtpTest, TheReplyToTheEndOfTheDataIsAwaitedForItsBound)
{
    TSmtpClient client;
    client.Host = Sink.Host;
    client.Port = Sink.Port;
    client.TimeoutSeconds = 6;
    TSmtpMessage msg;
    msg.From = "from@example.test";
    msg.To = {UniqueAddress(QStringLiteral("data-stall-to"))};
    msg.TextBody = "x";
    QElapsedTimer timer;
    timer.start();
    try {
        client.Send(msg);
        ADD_FAILURE() << "sent";
    } catch (const ESmtpError& e) {
        EXPECT_TRUE(e.Message().contains("stopped answering during DATA for 6 s: ")) << e.Message().toStdString();
        EXPECT_EQ(e.Command, QLatin1String("the end of DATA"));
        EXPECT_TRUE(e.DuringData);
    }
    // The bound and the watch's tick of about a second, with room for a busy machine; twice the
    // bound is what the fault took.
    EXPECT_LT(timer.elapsed(), 9500);
    EXPECT_GE(timer.elapsed(), 6000);
}

// The header lines of a kept mail, as they stand in its file (folds kept).
QStringList HeaderLines(const SinkMail& m)
{
    QStringList lines;
    for (QString line : m.Raw.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        lines << line;
    }
    return lines;
}

// Long subjects, with and without blanks, beyond ASCII and with control characters, and a To of
// 200 addresses: Python's email reads each mail without a defect, the subject as sent (its
// control characters left out, a tab or line break one blank, other blanks as written), every
// header line within 998 octets and, where white space allows, within 78.
TEST_F(SmtpTest, LongHeadersAreFoldedAndTheSubjectLosesItsControlCharacters)
{
    struct Case {
        const char* Name;
        QString Subject, Read;
        bool Within78;
    };
    QString words, mixed;
    for (int i = 0; words.size() < 40000; ++i)
        words += "word" + QString::number(i) + (i % 7 == 0 ? "   " : " ");
    words = words.trimmed();
    mixed = "abc  " + QString(2000, u'y') + "  def " + QString(2000, u'z') + " " + QString(1200, u'q') + " end";
    QString umlauts;
    while (umlauts.size() < 40000)
        umlauts += QString::fromUtf8("Zürich  ");
    umlauts = umlauts.trimmed();
    const QString controls = QStringLiteral("a\x01" "b\tc\r\nd\x7f  e") + QChar(0) + "f\x1b" + QString(100, u'g') + "\nh";
    const std::vector<Case> cases = {
        {"words", words, words, true},
        {"one run", QString(40000, u'x'), QString(40000, u'x'), true},
        {"runs and blanks", mixed, mixed, false},
        {"beyond ASCII", umlauts, umlauts, true},
        {"controls", controls, "ab c d  ef" + QString(100, u'g') + " h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TraceLines.clear();
        const QString to = UniqueAddress();
        Parser->RegisterVar("who", 'c', to);
        Parser->RegisterVar("subj", 'c', c.Subject);
        EXPECT_EQ(Send(Node({{"mailto", ":who"}, {"cc", ""}, {"subject", ":subj"}, {"msoutlook", ""}}, {"x"})), "");
        const QList<SinkMail> m = MailsTo(Sink, to);
        ASSERT_EQ(m.size(), 1);
        EXPECT_EQ(m[0].Defects(), QStringList());
        EXPECT_EQ(m[0].Header("Subject"), c.Read);
        for (const QString& line : HeaderLines(m[0])) {
            EXPECT_LE(line.toUtf8().size(), 998) << line.left(80).toStdString();
            if (c.Within78)
                EXPECT_LE(line.toUtf8().size(), 78) << line.toStdString();
        }
        EXPECT_EQ(TraceLines.contains("The subject: 4 characters (control characters, which a header cannot hold) were "
                                      "left out"),
                  c.Subject == controls)
            << TraceLines.join("\n").toStdString();
    }

    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QString("Customer number %1 of the list <%2>").arg(i).arg(UniqueAddress("many"));
    Parser->RegisterVar("many", 'c', many.join(", "));
    EXPECT_EQ(Send(Node({{"mailto", ":many"}, {"cc", ""}, {"subject", "To all"}, {"msoutlook", ""}}, {"x"})), "");
    const QString first = TSmtpClient::AddressOf(many[0]);
    const QList<SinkMail> m = MailsTo(Sink, first);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Defects(), QStringList());
    const auto read = m[0].Addresses("To");
    ASSERT_EQ(read.size(), 200);
    EXPECT_EQ(read[199], qMakePair(QStringLiteral("Customer number 199 of the list"), TSmtpClient::AddressOf(many[199])));
    EXPECT_EQ(m[0].Rcpts().size(), 200);
    for (const QString& line : HeaderLines(m[0]))
        EXPECT_LE(line.toUtf8().size(), 78) << line.toStdString();

    // A display name of plain ASCII with a run too long for one line, beside words that need
    // quoting, goes as encoded words, as a subject does: read back whole, every line within 998.
    const QString longName = "Smith, \"J\" " + QString(1200, u'n') + " end";
    const QString named = UniqueAddress();
    Parser->RegisterVar("named", 'c', "\"Smith, \\\"J\\\" " + QString(1200, u'n') + " end\" <" + named + ">");
    EXPECT_EQ(Send(Node({{"mailto", ":named"}, {"cc", ""}, {"subject", "Named"}, {"msoutlook", ""}}, {"x"})), "");
    const QList<SinkMail> n = MailsTo(Sink, named);
    ASSERT_EQ(n.size(), 1);
    EXPECT_EQ(n[0].Defects(), QStringList());
    ASSERT_EQ(n[0].Addresses("To").size(), 1);
    // (Python's reader puts a blank between two encoded words of a display name, which other
    // readers drop, so the run is compared by its letters.)
    const QString name = n[0].Addresses("To")[0].first;
    EXPECT_TRUE(name.startsWith("Smith, \"J\" n") && name.endsWith("n end")) << name.left(40).toStdString();
    EXPECT_EQ(name.count(u'n'), longName.count(u'n'));
    EXPECT_EQ(n[0].Addresses("To")[0].second, named);
    for (const QString& line : HeaderLines(n[0]))
        EXPECT_LE(line.toUtf8().size(), 998) << line.left(80).toStdString();
}

TEST_F(SmtpTest, SelfReferencingValueEnds)
{
    const QString to = UniqueAddress();
    Parser->RegisterVar("x", 'c', ":x");
    EXPECT_EQ(Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "loop"}, {"msoutlook", ""}}, {"value :x"})), "");
    ASSERT_EQ(MailsTo(Sink, to).size(), 1);
}

// Each reference is replaced once, from the text as written: what a value brings in is never
// read for references again. A name is the run of letters, digits and "_" after the colon; an
// unknown name and a colon with no name stay as written. The first body line is the subject
// too, which follows the same rule.
struct RefCase {
    const char* name;
    const char* body;     // lines separated by \n
    const char* expected; // the text as sent, lines separated by \n
};

class SmtpRefs : public SmtpTest, public ::testing::WithParamInterface<RefCase> {};

TEST_P(SmtpRefs, ReplacedOnce)
{
    const RefCase& c = GetParam();
    Smtp->StructType = QStringLiteral("tstruct");
    Parser->RegisterVar("docno", 'c', "A-17");
    Parser->RegisterVar("apitoken", 'c', "s3cr3t");
    Parser->RegisterVar("note", 'c', "see :apitoken");
    Parser->RegisterVar("link", 'c', "https://x.example/a?b=1");
    Parser->RegisterVar("self", 'c', ":self");
    Parser->RegisterVar("mark", 'c', "#IviewAsHtml :docno");
    const QStringList lines = QString::fromUtf8(c.body).split(u'\n');
    const QStringList want = QString::fromUtf8(c.expected).split(u'\n');
    const QString to = UniqueAddress();
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", lines[0]}, {"msoutlook", ""}}, lines));
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Header("Subject"), want[0]);
    EXPECT_EQ(QString(m[0].Text()).replace("\r\n", "\n"), want.join(u'\n') + u'\n');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpRefs,
    ::testing::Values(
        RefCase{"KnownNameAfterABlank", "Order :docno", "Order A-17"},
        RefCase{"KnownNameRightAfterText", "No.:docno", "No.A-17"},
        // The name ends at the comma.
        RefCase{"TextRightAfterTheName", "Ref :docno, thanks", "Ref A-17, thanks"},
        RefCase{"ValueHoldingAReferenceStaysLiteral", "Note :note", "Note see :apitoken"},
        RefCase{"DirectReferenceToTheSecret", "Key :apitoken", "Key s3cr3t"},
        RefCase{"ValueKeepsItsColons", "Go to :link now", "Go to https://x.example/a?b=1 now"},
        RefCase{"SelfReferenceStaysLiteral", "loop :self", "loop :self"},
        RefCase{"ValueCannotPlaceTheMarker", "Mark :mark", "Mark #IviewAsHtml :docno"},
        // Written text: a colon before "//" starts no name and stays.
        RefCase{"WrittenUrlKeepsItsColon", "See https://x.example", "See https://x.example"},
        RefCase{"UnknownNameStaysAsWritten", "Time 10:30 :nosuch here", "Time 10:30 :nosuch here"},
        // After an unknown name the text is read on: its own colon may start a name.
        RefCase{"WrittenTextAfterAnUnknownNameIsReadOn", "a:b:docno", "a:bA-17"},
        RefCase{"SeveralReferencesInOneBody", "Order :docno for :docno\n:note\nend: :link\nno refs",
                "Order A-17 for A-17\nsee :apitoken\nend: https://x.example/a?b=1\nno refs"}),
    [](const ::testing::TestParamInfo<RefCase>& i) { return std::string(i.param.name); });

TEST_F(SmtpTest, IviewPlainFileCompressedAndCleanedUp)
{
    const QString to = UniqueAddress();
    const QByteArray data = QByteArray(3000, 'r') + "end";
    const QString pdf = WriteFile("out/report.pdf", data);
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "zip"}, {"msoutlook", ""}, {"attach", pdf},
               {"ChkCompress", "TRUE"}},
              {"x"}));
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"report.zip"});
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(HomePath("out/report.zip")));
    // The archive is made in the send's own folder: a report.zip the user keeps beside the file
    // is neither overwritten nor deleted, and what goes out holds the file.
    const QString to2 = UniqueAddress();
    const QString kept = WriteFile("out/report.zip", "the user's own archive");
    Send(Node({{"mailto", to2}, {"cc", ""}, {"subject", "zip"}, {"msoutlook", ""}, {"attach", pdf},
               {"ChkCompress", "TRUE"}},
              {"x"}));
    const QList<SinkMail> m2 = MailsTo(Sink, to2);
    ASSERT_EQ(m2.size(), 1);
    EXPECT_EQ(m2[0].PartNames(), QStringList{"report.zip"});
    EXPECT_NE(m2[0].Parts()[0].toObject()["sha256"].toString(), Sha("the user's own archive"));
    EXPECT_GT(m2[0].Parts()[0].toObject()["size"].toInt(), 0);
    QFile k(kept);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), "the user's own archive");
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A folder named in an archived iview mail goes out as the archive of checked copies of its files:
// a link in it to the program's settings fails the send, and the folder itself is left as it was.
TEST_F(SmtpTest, IviewFolderArchivedFromCheckedCopies)
{
    WriteFile("docs/a.txt", "a");
    WriteFile("docs/b.txt", "b");
    const QString to = UniqueAddress();
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "zip"}, {"msoutlook", ""}, {"attach", HomePath("docs")},
               {"ChkCompress", "TRUE"}},
              {"x"}));
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"docs.zip"});
    EXPECT_GT(m[0].Parts()[0].toObject()["size"].toInt(), 0);
    WriteFile("qvinstall.ini", "[db]\npassword=secret");
    ASSERT_TRUE(QFile::link(HomePath("qvinstall.ini"), HomePath("docs/c.txt")));
    const QString to2 = UniqueAddress();
    EXPECT_EQ(SendError(Node({{"mailto", to2}, {"cc", ""}, {"subject", "zip"}, {"msoutlook", ""},
                              {"attach", HomePath("docs")}, {"ChkCompress", "TRUE"}},
                             {"x"})),
              "The file " + HomePath("docs/c.txt") + " is one of the program's private files and is not attached");
    EXPECT_TRUE(MailsTo(Sink, to2).isEmpty());
    EXPECT_EQ(QDir(HomePath("docs")).entryList(QDir::Files, QDir::Name), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(SmtpTest, MissingFileFailsTheSend)
{
    Smtp->StructType = QStringLiteral("iview");
    const QString to = UniqueAddress();
    const QString err = SendError(
        Node({{"mailto", to}, {"cc", ""}, {"subject", "s"}, {"msoutlook", ""}, {"attach", HomePath("nothere.pdf")}}));
    EXPECT_TRUE(err.contains("nothere.pdf")) << err.toStdString();
    EXPECT_TRUE(MailsTo(Sink, to).isEmpty());
}

// The iview's HTML (rendered by the query engine, no grid) as the body and as an attachment.
class SmtpIview : public SmtpTest {
protected:
    void SetUp() override
    {
        SmtpTest::SetUp();
        if (IsSkipped())
            return;
        Query = std::make_unique<TMarvexQuery>(Store.get());
        Query->ShowAsHtml = true;
        Query->SetStringGrid(nullptr);
        Smtp->iview = Query.get();
    }
    void TearDown() override
    {
        if (Smtp)
            Smtp->iview = nullptr;
        Query.reset();
        SmtpTest::TearDown();
    }
    std::unique_ptr<TMarvexQuery> Query;
};

TEST_F(SmtpIview, HtmlBetweenTheWords)
{
    const QString to = UniqueAddress();
    Query->HTML = QStringList{"<table><tr><td>42</td></tr></table>"};
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "view"}, {"msoutlook", ""}}, {"Before :IviewAsHtml after"}));
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Message["content_type"].toString(), "multipart/mixed");
    EXPECT_EQ(QString(m[0].Html()).remove(u'\r'), "Before <table><tr><td>42</td></tr></table> after<br>");
    EXPECT_TRUE(m[0].Parts().isEmpty());
    EXPECT_FALSE(QFile::exists(HomePath("sales.htm")));
}

TEST_F(SmtpIview, ValuesAroundTheHtmlAreTextAndCannotMoveIt)
{
    const QString to = UniqueAddress();
    Query->HTML = QStringList{"<table><tr><td>42</td></tr></table>"};
    // The value comes before the written marker and holds a marker of its own.
    Parser->RegisterVar("who", 'c', "<b onclick=\"x()\">O'Neil & Co</b> :IviewAsHtml");
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "view"}, {"msoutlook", ""}}, {"For :who :IviewAsHtml after"}));
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(QString(m[0].Html()).remove(u'\r'), "For &lt;b onclick=&quot;x()&quot;&gt;O&#39;Neil &amp; Co&lt;/b&gt; "
                                                   ":IviewAsHtml <table><tr><td>42</td></tr></table> after<br>");
}

TEST_F(SmtpIview, HtmlAttachmentZippedAboveTheThreshold)
{
    for (const qint64 size : {qint64(525000), qint64(525001)}) {
        SCOPED_TRACE(size);
        const QString to = UniqueAddress();
        const QString html = "<p>" + QString(int(size - 7), u'x') + "</p>";
        Query->HTML = QStringList{html};
        Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "big"}, {"msoutlook", ""}, {"attach", "iview as html"}}));
        const QList<SinkMail> m = MailsTo(Sink, to);
        ASSERT_EQ(m.size(), 1);
        ASSERT_EQ(m[0].Parts().size(), 1);
        const QJsonObject p = m[0].Parts()[0].toObject();
        if (size == 525000) {
            EXPECT_EQ(p["name"].toString(), "sales.htm");
            EXPECT_EQ(p["type"].toString(), "text/html");
            EXPECT_EQ(p["charset"].toString(), "us-ascii");
            EXPECT_EQ(p["size"].toInt(), 525000);
            EXPECT_EQ(p["sha256"].toString(), Sha(html.toUtf8()));
        } else {
            EXPECT_EQ(p["name"].toString(), "sales.zip");
        }
        EXPECT_FALSE(QFile::exists(HomePath("sales.htm")));
        EXPECT_FALSE(QFile::exists(HomePath("sales.zip")));
    }
}

// The query's own page attached as a file names the charset of its bytes, UTF-8, in its head.
TEST_F(SmtpIview, AnHtmlAttachmentNamesItsCharset)
{
    const QString to = UniqueAddress();
    Query->HTML = QStringList{QString::fromUtf8("<html><head><title>S\u00fcd</title></head>"), QString::fromUtf8("<body>5 \u20ac</body></html>")};
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "page"}, {"msoutlook", ""}, {"attach", "iview as html"}}));
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    ASSERT_EQ(m[0].Parts().size(), 1);
    const QJsonObject p = m[0].Parts()[0].toObject();
    EXPECT_EQ(p["type"].toString(), "text/html");
    EXPECT_EQ(p["charset"].toString(), "utf-8");
    EXPECT_EQ(p["sha256"].toString(),
              Sha(QString::fromUtf8("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                    "<title>S\u00fcd</title></head>\r\n<body>5 \u20ac</body></html>")
                      .toUtf8()));
    EXPECT_EQ(m[0].Defects(), QStringList());
}

// A page whose values held U+0000 (MariaDB stores it) is written without it, as the page
// writers write it, as an attachment and as the body, with one trace line a page.
TEST_F(SmtpIview, TheIviewsHtmlLeavesOutNul)
{
    const QChar nul(0);
    Query->HTML = QStringList{"<html><body><table><tr><td>4" + QString(nul) + "2</td></tr>",
                              "<tr><td>" + QString(nul) + "x" + nul + "</td></tr></table></body></html>"};
    const QString page = TMarvexQuery::WithCharsetMeta(
        "<html><body><table><tr><td>42</td></tr>\r\n<tr><td>x</td></tr></table></body></html>", "utf-8");
    const QString to = UniqueAddress();
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "page"}, {"msoutlook", ""}, {"attach", "iview as html"}}));
    QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    ASSERT_EQ(m[0].Parts().size(), 1);
    EXPECT_EQ(m[0].Parts()[0].toObject()["sha256"].toString(), Sha(page.toUtf8()));
    EXPECT_EQ(m[0].Defects(), QStringList());
    EXPECT_EQ(TraceLines.filter("U+0000").size(), 1) << TraceLines.join("\n").toStdString();
    EXPECT_EQ(TraceLines.filter("3 characters U+0000 of its values were left out").size(), 1)
        << TraceLines.join("\n").toStdString();

    const QString body = UniqueAddress();
    Send(Node({{"mailto", body}, {"cc", ""}, {"subject", "view"}, {"msoutlook", ""}}, {"Before :IviewAsHtml after"}));
    m = MailsTo(Sink, body);
    ASSERT_EQ(m.size(), 1);
    EXPECT_FALSE(m[0].Html().contains(nul));
    EXPECT_TRUE(m[0].Html().contains("<td>42</td>")) << m[0].Html().toStdString();
}

// ---- The mail-client path -------------------------------------------------------------------

struct RecordedClient : IMailClient {
    explicit RecordedClient(QList<RecordedClient>* out) : Out(out) {}
    void Send() override { Out->push_back(*this); }
    QList<RecordedClient>* Out;
};

TEST_F(SmtpTest, MailClientUnavailable)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    const QString r = Send(Node({{"mailto", "a@example.test"}, {"cc", ""}, {"subject", "s"}, {"msoutlook", "True"}}));
    EXPECT_EQ(r, "");
    EXPECT_EQ(rec.Texts(), QStringList{"MS Outlook not installed..."});
}

TEST_F(SmtpTest, MailClientGetsFieldsAndFiles)
{
    QList<RecordedClient> sent;
    TXMLNode dummy;
    TXSMTP::MailClientFactory() = [&sent] { return std::make_unique<RecordedClient>(&sent); };
    const QString pdf = WriteFile("out/a.pdf", "pdf");
    Parser->RegisterVar("docno", 'c', "A-17");
    const QString r = Send(Node({{"mailto", "a@example.test"}, {"cc", "c@example.test"}, {"bcc", "b@example.test"},
                                 {"subject", "Order :docno"}, {"msoutlook", "TRUE"}, {"attach", pdf}},
                                {"Hello :docno"}));
    EXPECT_EQ(r, "The mail has been sent");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].To, "a@example.test");
    EXPECT_EQ(sent[0].CC, "c@example.test");
    EXPECT_EQ(sent[0].BCC, "b@example.test");
    EXPECT_EQ(sent[0].Subject, "Order A-17");
    EXPECT_EQ(sent[0].Body, "Hello A-17\r\n");
    ASSERT_EQ(sent[0].Attachments.size(), 1);
    // The client is handed a copy in the send's own folder, as every plain file is sent.
    EXPECT_TRUE(sent[0].Attachments[0].Source.startsWith(HomePath("temp/mail"))) << sent[0].Attachments[0].Source.toStdString();
    EXPECT_EQ(QFileInfo(sent[0].Attachments[0].Source).fileName(), "a.pdf");
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(sent[0].Attachments[0].Type, 1);
    EXPECT_EQ(sent[0].Attachments[0].Position, QString("Hello :docno\r\n").size() + 1);
    EXPECT_EQ(sent[0].Attachments[0].DisplayName, "Test");
    Q_UNUSED(dummy);
}

TEST_F(SmtpTest, MailClientTakesValuesOnceAndAsHtmlText)
{
    QList<RecordedClient> sent;
    TXSMTP::MailClientFactory() = [&sent] { return std::make_unique<RecordedClient>(&sent); };
    Smtp->StructType = QStringLiteral("tstruct");
    Parser->RegisterVar("apitoken", 'c', "s3cr3t");
    Parser->RegisterVar("note", 'c', "<a href=\"http://evil.example/\">see</a> :apitoken & 'co'");
    const auto node = [this] {
        return Node({{"mailto", "a@example.test"}, {"cc", ""}, {"subject", "Re :note"}, {"msoutlook", "true"}},
                    {"Note :note"});
    };
    Send(node());
    Smtp->fromworkflow = true;
    Smtp->mlstlst = QStringList{"<html><body>"};
    Smtp->mlenlst = QStringList{"<a href=\"http://approve.example/wf?enc=x&sig=y\">Approve</a></body></html>"};
    Send(node());
    ASSERT_EQ(sent.size(), 2);
    // A plain body and the subject take the value as it is, once.
    EXPECT_EQ(sent[0].Body, "Note <a href=\"http://evil.example/\">see</a> :apitoken & 'co'\r\n");
    EXPECT_EQ(sent[0].Subject, "Re <a href=\"http://evil.example/\">see</a> :apitoken & 'co'");
    // An HTML body takes it as text; the wrappers stay as they are.
    EXPECT_EQ(sent[1].HTMLBody, "<html><body>\r\nNote &lt;a href=&quot;http://evil.example/&quot;&gt;see&lt;/a&gt; "
                                ":apitoken &amp; &#39;co&#39;\r<br><a href=\"http://approve.example/wf?enc=x&sig=y\">"
                                "Approve</a></body></html>\r\n");
    EXPECT_EQ(sent[1].Subject, sent[0].Subject);
}

} // namespace

// The iview's grid as a PDF attachment, written by the writer the program's entry assigns.
TEST_F(SmtpIview, PdfAttachmentThroughTheAssignedWriter)
{
    TStringGridData grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetRowHeights(0, 30);
    grid.SetCells(1, 0, "Name");
    Query->ShowAsHtml = false;
    Smtp->sg = &grid;
    QList<TIviewPdfRequest> seen;
    TXSMTP::IviewPdfWriter() = [&seen](const TIviewPdfRequest& r) {
        seen << r;
        QFile f(r.FileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 test");
    };
    const QString to = UniqueAddress();
    Send(Node({{"mailto", to}, {"cc", ""}, {"subject", "pdf"}, {"msoutlook", ""}, {"attach", "iview as pdf"}}));
    TXSMTP::IviewPdfWriter() = nullptr;
    Smtp->sg = nullptr;
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].Grid, &grid);
    EXPECT_EQ(seen[0].RowHeight, 24);
    EXPECT_TRUE(seen[0].FileName.endsWith("sales.pdf")) << seen[0].FileName.toStdString();
    const QList<SinkMail> m = MailsTo(Sink, to);
    ASSERT_EQ(m.size(), 1);
    ASSERT_EQ(m[0].Parts().size(), 1);
    EXPECT_EQ(m[0].Parts()[0].toObject()["name"].toString(), "sales.pdf");
}
