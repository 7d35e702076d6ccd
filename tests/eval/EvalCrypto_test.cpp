// The evaluator's string cipher, file encoding, signing and Redis functions. The Redis cases run
// against the test server of scripts/test-servers.

#include "EvalTestSupport.h"

#include "Cp1252.h"
#include "Errors.h"
#include "RawRedis.h"
#include "TestServers.h"
#include "uElAES.h"
#include "uInstallSettings.h"
#include "uSignSHA1.h"

#include <QDir>
#include <QFile>
#include <QProcess>


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The factory value of the string-cipher key text, as the installation settings give it.
const QByteArray kFactoryKey = InstallSettingFactory(QStringLiteral("StringCipherKey")).toLatin1();

// An evaluator whose program folder (where the installation settings live) is the fixture's
// temporary folder.
class CryptoTest : public EvalTest {
protected:
    // The base class is complete before this body runs, so Dir already exists. Redirecting the
    // variable here, ahead of SetUp and the test body, means a setting changed by a test lands in
    // the temporary folder.
    CryptoTest()
    {
        // The presence of the variable is kept apart from its value because qgetenv returns an
        // empty array both for an unset variable and for one set to nothing. The destructor needs
        // to tell the two apart.
        FHadHome = qEnvironmentVariableIsSet("QVPMANAGER_HOME");
        FSavedHome = qgetenv("QVPMANAGER_HOME");
        qputenv("QVPMANAGER_HOME", QFile::encodeName(Dir.path()));
    }
    // The environment belongs to the whole process, so it is put back for the tests that follow. A
    // variable that was unset before is unset again rather than left empty.
    ~CryptoTest() override
    {
        if (FHadHome)
            qputenv("QVPMANAGER_HOME", FSavedHome);
        else
            qunsetenv("QVPMANAGER_HOME");
    }

    // The evaluation's error message; the test fails when the evaluation succeeds.
    QString Failure(const QString& expr)
    {
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. After an unexpected success the caller still gets whatever
        // ErrorMsg holds.
        EXPECT_FALSE(e->Evaluate(expr)) << expr.toStdString() << " gave " << e->Value.toStdString();
        return e->ErrorMsg;
    }

    // Creates or overwrites a file in the temporary folder and returns its full path. The QFile
    // closes when the function returns, so the bytes are written out by the time the caller hands
    // the path to the evaluator.
    QString WriteFile(const char* name, const QByteArray& bytes) const
    {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

private:
    bool FHadHome = false;
    QByteArray FSavedHome;
};

// ---------------------------------------------------------------------------------------------
// encryptstr and decryptstr

TEST_F(CryptoTest, EncipheredTextsReadBackAndHaveTheCipherLength)
{
    // The cipher text is hexadecimal: a four-byte length gives 8 digits and each 16-byte block
    // gives 32. A text of exactly 16 bytes needs one block, 8 + 32 = 40, with no extra padding
    // block; 17 bytes need two, 8 + 64 = 72. The empty text has the length field alone.
    const struct {
        QString plain;
        int digits; // 8 for the length field, 32 per block
    } cases[] = {
        {QString(), 8},
        {QStringLiteral("a"), 40},
        {QStringLiteral("exactly 16 bytes"), 40},
        {QStringLiteral("seventeen bytes!!"), 72},
        {QStringLiteral("Café, déjà vu – 20 €"), 72}, // 8-bit text in the system's code page
        {QStringLiteral("{braces} and, commas"), 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        // The text goes in through a variable, so the braces and the comma of the last case never
        // become part of the expression that is parsed.
        Chr("plain", c.plain);
        const QString cipher = Eval(QStringLiteral("encryptstr({:plain})"));
        EXPECT_EQ(cipher.size(), c.digits);
        // This comparison pins the code page. The accented case has 20 characters, which are 20
        // bytes in CP1252 and 27 in UTF-8; both fill two blocks, so the digit count alone would
        // not tell them apart.
        EXPECT_EQ(cipher, QString::fromLatin1(AESEncryptString(ToCp1252(c.plain), kFactoryKey)));
        Chr("cipher", cipher);
        EXPECT_EQ(Eval(QStringLiteral("decryptstr({:cipher})")), c.plain);
        // A cipher text written into the expression reads back the same way.
        EXPECT_EQ(Eval(QStringLiteral("decryptstr({") + cipher + QStringLiteral("})")), c.plain);
    }
    EXPECT_EQ(Eval(QStringLiteral("encryptstr({})")), QStringLiteral("00000000"));
    EXPECT_EQ(Eval(QStringLiteral("decryptstr({00000000})")), QString());
    // None of the round trips, the empty ones included, may leave an entry in the log.
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(CryptoTest, AColonNamesTheVariableWhoseValueIsUsed)
{
    Chr("pwd", QStringLiteral("s3cret"));
    EXPECT_EQ(Eval(QStringLiteral("encryptstr({:pwd})")), QString::fromLatin1(AESEncryptString("s3cret", kFactoryKey)));
    // Without the colon the braces hold a plain literal, so the three letters pwd are enciphered
    // and not the value of the variable.
    EXPECT_EQ(Eval(QStringLiteral("encryptstr({pwd})")), QString::fromLatin1(AESEncryptString("pwd", kFactoryKey)));
    // An unknown name has the empty value.
    EXPECT_EQ(Eval(QStringLiteral("encryptstr({:nosuch})")), QStringLiteral("00000000"));
    // Leading and trailing blanks and control characters go with the zero fill.
    Chr("padded", QStringLiteral("  two words \t"));
    // The padded text has 13 bytes (2 blanks, 9 letters and blank, a blank and a tab), so three
    // zero bytes fill the block. Deciphering trims both ends, which means a text with outer blanks
    // does not come back unchanged.
    Chr("cipher", Eval(QStringLiteral("encryptstr({:padded})")));
    EXPECT_EQ(Eval(QStringLiteral("decryptstr({:cipher})")), QStringLiteral("two words"));
}

TEST_F(CryptoTest, TheKeyTextIsTheInstallationsSetting)
{
    // The setting is changed before the first evaluation of this test. Enciphering and deciphering
    // both have to pick it up, otherwise the final round trip would not give the text back.
    SetInstallSetting(QStringLiteral("StringCipherKey"), QStringLiteral("Installation key 42"));
    const QString cipher = Eval(QStringLiteral("encryptstr({value})"));
    EXPECT_EQ(cipher, QString::fromLatin1(AESEncryptString("value", "Installation key 42")));
    // Shows that the key text really influences the result; if both keys gave the same cipher
    // text, the equality above would prove nothing about the setting.
    EXPECT_NE(cipher, QString::fromLatin1(AESEncryptString("value", kFactoryKey)));
    EXPECT_EQ(Eval(QStringLiteral("decryptstr({") + cipher + QStringLiteral("})")), QStringLiteral("value"));
}

TEST_F(CryptoTest, DamagedCipherTextsFailTheEvaluation)
{
    // The text has 21 bytes, so the cipher text has two blocks and 72 digits.
    const QString good = QString::fromLatin1(AESEncryptString("a value worth keeping", kFactoryKey));
    // Each row breaks a different stage. Two bytes are too few for the four-byte length field.
    // Cutting two digits leaves 31 bytes of data, and the third row has a single byte after its
    // length field; neither is a multiple of 16. In the last row the first digit pair is not
    // hexadecimal.
    const struct {
        QString cipher;
        const char* message;
    } cases[] = {
        {QStringLiteral("0000"), "Stream read error"},
        {good.left(good.size() - 2), "Invalid buffer size for decryption"},
        {QStringLiteral("0100000041"), "Invalid buffer size for decryption"},
        {QStringLiteral("zz") + good.mid(2), "'zz' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipher.toStdString());
        Chr("cipher", c.cipher);
        const QString message = Failure(QStringLiteral("decryptstr({:cipher})"));
        // Only a part of the message is compared, so text around the cause does not matter.
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
}

TEST_F(CryptoTest, DecipheredTextsStayOutOfTheTrace)
{
    const QString secret = QStringLiteral("PlainSecretText");
    Chr("cipher", QString::fromLatin1(AESEncryptString(secret.toLatin1(), kFactoryKey)));
    // Registering the variable comes first and the trace is emptied afterwards, so the lines
    // examined below stem from the three evaluations only.
    ClearTrace();
    EXPECT_EQ(Eval(QStringLiteral("decryptstr({:cipher})")), secret);
    EXPECT_EQ(Eval(QStringLiteral("upper(decryptstr({:cipher}))")), secret.toUpper());
    // Prepared expressions are run through calls of their own, so masking is checked for them
    // separately. A negative handle stands for a failed preparation and must not reach
    // EvalPrepared.
    const int h = e->Prepare(QStringLiteral("decryptstr({:cipher})"));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(e->EvalPrepared(h));
    EXPECT_EQ(e->Value, secret);
    const QStringList trace = TraceLines();
    EXPECT_TRUE(trace.contains(QStringLiteral("   Result of decryptstr = ********")))
        << trace.join(u'\n').toStdString();
    // The search ignores case because the second evaluation turns the secret into capitals, and
    // that form gives it away just as well.
    for (const QString& line : trace)
        EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();

    // Other results are traced as ever.
    ClearTrace();
    // The counterpart to the masking checks: a trace that masked everything would pass those, but
    // fail here.
    Eval(QStringLiteral("upper({visible})"));
    EXPECT_TRUE(TraceLines().contains(QStringLiteral("   Result = VISIBLE")));
}

// The trace lines of evaluations of each kind: the secret never shows, the line that stands in
// its place does.
TEST_F(CryptoTest, TheTraceShowsNoArgumentOfACipherCallAndNothingComputedFromASecret)
{
    const QString secret = QStringLiteral("QuietSecret");
    Chr("plain", secret);
    Chr("cipher", QString::fromLatin1(AESEncryptString(secret.toLatin1(), kFactoryKey)));
    // This deciphers to an expression, not to a plain value. Passed to eval it runs as
    // upper({hidden words}), so both its source text and its result HIDDEN WORDS have to stay out
    // of the trace.
    Chr("code", QString::fromLatin1(AESEncryptString("upper({hidden words})", kFactoryKey)));
    Chr("public", QStringLiteral("plain to see"));
    // The second row checks where the masked part ends: the nested braces belong to the argument,
    // while the lower(public) in front and the literal with a comma behind stay readable. Some
    // rows come in a direct and a prepared form because the line expected can differ between the
    // two.
    const struct {
        const char* expr;
        bool prepared;
        const char* shown; // a trace line the evaluation writes
    } cases[] = {
        {"encryptstr({QuietSecret})", false, "   Evaluating encryptstr(********)"},
        {"lower(public) + encryptstr( {Quiet{Secret}} ) + {, after}", false,
         "   Evaluating lower(public) + encryptstr(********) + {, after}"},
        {"encryptstr(plain)", false, "   plain = ********"},
        {"encryptstr(plain)", true, "   plain = ********"},
        {"encryptstr(upper(plain))", false, "   Result of upper = ********"},
        {"encryptstr(upper(plain))", true, "   Result of upper = ********"},
        {"signsha1_b64({QuietSecret}, {message})", false, "   Evaluating signsha1_b64(********)"},
        {"decryptstr(cipher) + {!}", false, "   Result = ********"},
        {"decryptstr(cipher) + {!}", true, "   Result of decryptstr = ********"},
        // A function's own trace lines, once a secret is among its arguments.
        {"stuff(decryptstr(cipher), {XY}, 2)", false, "   ********"},
        {"stuff(decryptstr(cipher), {XY}, 2)", true, "   ********"},
        // A failure inside the arguments may quote them.
        {"encryptstr(stuff(plain, {XY}, {QuietSecret}))", false, "   Error while evaluating - ********"},
        // A text deciphered and then evaluated is not shown either.
        {"eval(decryptstr(code))", true, "   Evaluating ********"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expr) + (c.prepared ? " (prepared)" : ""));
        ClearTrace();
        const QString expr = QString::fromLatin1(c.expr);
        if (c.prepared) {
            const int h = e->Prepare(expr);
            ASSERT_GE(h, 0);
            // The outcome is ignored here and in the direct branch, since one row is meant to
            // fail: stuff gets a text where it needs a number. What counts is the trace, whether
            // or not a value came out.
            e->EvalPrepared(h);
        } else {
            e->Evaluate(expr);
        }
        const QStringList trace = TraceLines();
        EXPECT_TRUE(trace.contains(QString::fromLatin1(c.shown))) << trace.join(u'\n').toStdString();
        // Capitals are searched for because several rows apply upper to the secret. The last two
        // entries cover the deciphered expression, before and after it is evaluated.
        for (const QString& line : trace)
            for (const QString& hidden : {secret, secret.toUpper(), QStringLiteral("HIDDEN WORDS"), QStringLiteral("hidden")})
                EXPECT_FALSE(line.contains(hidden)) << line.toStdString();
    }
    // The cipher text itself, from a plain text that is no secret of the session, is traced.
    ClearTrace();
    const QString cipher = Eval(QStringLiteral("encryptstr(public)"));
    EXPECT_TRUE(TraceLines().contains(QStringLiteral("   Result of encryptstr = ") + cipher));
    // Masking concerns the trace alone: the evaluation itself still delivers the real text.
    EXPECT_EQ(Eval(QStringLiteral("eval(decryptstr(code))")), QStringLiteral("HIDDEN WORDS"));
}

TEST_F(CryptoTest, AVariableThatReceivedASecretIsNotTracedUntilItHoldsAnotherValue)
{
    const QString secret = QStringLiteral("QuietSecret");
    Chr("cipher", QString::fromLatin1(AESEncryptString(secret.toLatin1(), kFactoryKey)));
    // The secret travels in three ways: by direct assignment, through a function and a
    // concatenation, and through regvar. The line for got has to come first because the next two
    // read it; the one for fine uses only a literal.
    TStringList script;
    for (const char* line : {"got := decryptstr(cipher)", "shout := upper(got) + {!}", "regvar({copied}, {c}, got)",
                             "fine := upper({public})"})
        script.Add(QString::fromLatin1(line));
    e->EvalExps(&script);
    EXPECT_EQ(e->GetVarValue(QStringLiteral("shout")), QStringLiteral("QUIETSECRET!"));
    const struct {
        const char* name;
        // The variable cipher is expected to be unmarked although decryptstr reads it: being the
        // source of a secret does not make the enciphered text one.
        bool secret;
    } vars[] = {{"got", true}, {"shout", true}, {"copied", true}, {"fine", false}, {"cipher", false}};
    for (const auto& v : vars) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(e->VarIsSecret(e->VarIndex(QString::fromLatin1(v.name))), v.secret);
        ClearTrace();
        // Reads the variable through a function, so two lines can be checked: the one giving the
        // variable's value and the final result.
        Eval(QStringLiteral("lower(%1)").arg(QString::fromLatin1(v.name)));
        const QString line = QStringLiteral("   %1 = ").arg(QString::fromLatin1(v.name));
        const QString shown = v.secret ? QStringLiteral("********") : e->GetVarValue(QString::fromLatin1(v.name));
        EXPECT_TRUE(TraceLines().contains(line + shown)) << TraceLines().join(u'\n').toStdString();
        // Compared with the flag instead of merely expected, so a masked result is demanded for
        // the secrets and refused for the others.
        EXPECT_EQ(TraceLines().contains(QStringLiteral("   Result = ********")), v.secret);
    }
    // The host stores a deciphered result: that variable is a secret too; an unrelated one is not.
    ASSERT_TRUE(e->Evaluate(QStringLiteral("decryptstr(cipher)")));
    // e->Value still holds the result of the evaluation just above, so no other evaluation may
    // come between the two. Chr returns the index that VarIsSecret takes.
    const int stored = Chr("stored", e->Value);
    const int other = Chr("other", QStringLiteral("something else"));
    EXPECT_TRUE(e->VarIsSecret(stored));
    EXPECT_FALSE(e->VarIsSecret(other));
    // Given another value, a variable is traced again.
    Chr("got", QStringLiteral("now public"));
    EXPECT_FALSE(e->VarIsSecret(e->VarIndex(QStringLiteral("got"))));
    ClearTrace();
    Eval(QStringLiteral("got"));
    EXPECT_TRUE(TraceLines().contains(QStringLiteral("   got = now public")));
    // A copy of the variables keeps their marks.
    TEVAL copy(gf.get());
    // The mark examined is that of shout, which got its value by computation and has not been
    // changed since the script ran.
    copy.Assign(e.get());
    EXPECT_TRUE(copy.VarIsSecret(copy.VarIndex(QStringLiteral("shout"))));
}

TEST_F(CryptoTest, SettingsTheSessionMarksSecretAreNeverTraced)
{
    // Both lists are filled before Recreate, and the variables are looked up only after it. The
    // name is written in three different casings, in the setting, in the secret list and in the
    // lookup, and has to match each time.
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add(QStringLiteral("SmtpPassword=Quiet-Setting-1"));
    gf->AppVars->Add(QStringLiteral("smtphost=mail.example"));
    gf->SecretVars = QStringList{QStringLiteral("smtppassword")};
    Recreate();
    // The index is kept and used again after the variable gets a new value, so the second
    // registration must reuse the same entry and not add another.
    const int pw = e->VarIndex(QStringLiteral("SMTPPASSWORD"));
    ASSERT_GE(pw, 0);
    EXPECT_TRUE(e->VarIsSecret(pw));
    EXPECT_FALSE(e->VarIsSecret(e->VarIndex(QStringLiteral("smtphost"))));
    // It stays a secret whatever it is given later.
    e->RegisterVar(QStringLiteral("smtppassword"), u'c', QStringLiteral("Quiet-Setting-2"));
    EXPECT_TRUE(e->VarIsSecret(pw));
    ClearTrace();
    // A colon alone in braces names no variable; it is the literal colon seen between host and
    // password in the result.
    EXPECT_EQ(Eval(QStringLiteral("smtphost + {:} + smtppassword")), QStringLiteral("mail.example:Quiet-Setting-2"));
    const QStringList trace = TraceLines();
    EXPECT_TRUE(trace.contains(QStringLiteral("   smtphost = mail.example")));
    EXPECT_TRUE(trace.contains(QStringLiteral("   smtppassword = ********")));
    // The common beginning of both values is searched for, so the first password, replaced by now,
    // is covered too.
    for (const QString& line : trace)
        EXPECT_FALSE(line.contains(QLatin1String("Quiet-Setting"))) << line.toStdString();
}

// ---------------------------------------------------------------------------------------------
// FileEncode64 and SignSHA1_B64

TEST_F(CryptoTest, FileEncode64GivesTheWholeFileAsOneLine)
{
    // Every byte value occurs once, zero and those above 127 included, so reading the file as text
    // or stopping at a zero byte would show.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The sizes cover an empty file and the Base64 endings: one byte gives two padding signs, two
    // bytes give one. The last file has 512 bytes, which become 171 groups of four, 684
    // characters, in one line.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.bin", QByteArray()},
        {"one.txt", QByteArrayLiteral("a")},
        {"two.txt", QByteArrayLiteral("ab")},
        {"all.bin", all + all}, // long enough for a line-breaking encoder to break it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(c.name, c.bytes);
        const QString value = Eval(QStringLiteral("fileencode64({") + path + QStringLiteral("})"));
        EXPECT_EQ(value, QString::fromLatin1(c.bytes.toBase64()));
        EXPECT_FALSE(value.contains(u'\n'));
        // The evaluator's public method has to agree with the function of the language.
        EXPECT_EQ(e->FileEncode64(path), value);
    }
    // A fixed expected text, so that this check does not depend on Qt's own encoder. The file is
    // the one written by the loop above.
    EXPECT_EQ(Eval(QStringLiteral("fileencode64({") + Dir.filePath(QStringLiteral("one.txt")) + QStringLiteral("})")),
              QStringLiteral("YQ=="));
}

TEST_F(CryptoTest, FileEncode64OfAFileThatCannotBeReadFails)
{
    const QString missing = Dir.filePath(QStringLiteral("no such file.bin"));
    // Only the start of the message, with the quoted path, is fixed; a reason may follow it.
    const QString message = Failure(QStringLiteral("fileencode64({") + missing + QStringLiteral("})"));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open file \"") + missing + QStringLiteral("\".")))
        << message.toStdString();
    // A folder is no file.
    EXPECT_TRUE(Failure(QStringLiteral("fileencode64({") + Dir.path() + QStringLiteral("})"))
                    .startsWith(QStringLiteral("Cannot")));
}

TEST_F(CryptoTest, SignSHA1IsAnOperationOfTheEvaluatorNotOfTheLanguage)
{
    const QString keyPath = Dir.filePath(QStringLiteral("key.pem"));
    // The key pair is made anew for each run with the openssl program, which must be on the search
    // path.
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                        QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"),
                                        QStringLiteral("-out"), keyPath});
    // Waits up to 60 seconds. The exit code is looked at only once the process has finished, as it
    // means nothing before.
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    QFile keyFile(keyPath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QString key = QString::fromLatin1(keyFile.readAll());

    const QString msg = QStringLiteral("amount=100&ref=Ä1");
    const QString signature = e->SignSHA1_B64(key, msg);
    // A 2048-bit key gives a signature of 256 bytes; in Base64 that is 86 groups of four, 344
    // characters.
    EXPECT_EQ(signature.size(), 344);
    // RSA PKCS#1 v1.5 signatures are deterministic: the session's signer gives the same text.
    EXPECT_EQ(signature, TSignSHA1().SignSHA1_B64(key, msg));
    // An unusable key raises an exception instead of giving an empty signature that a caller could
    // take for a result.
    EXPECT_THROW(e->SignSHA1_B64(QStringLiteral("not a key"), msg), EQvError);

    // The function of that name does nothing: a key text written into an expression would
    // reach the trace.
    EXPECT_EQ(Eval(QStringLiteral("signsha1_b64({k}, {m})")), QString());
}

// ---------------------------------------------------------------------------------------------
// Redis


// A loopback port that nothing listens on: bound, then released.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zero fill leaves the port at 0, which asks the system to choose a free one; getsockname
    // then reports which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Passed in as the size of the buffer and overwritten with the size of the address returned.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port is kept in network byte order and has to be converted before it is used as a
    // number.
    return ntohs(a.sin_port);
}

// The session is configured for the test server; keys carry a prefix of the test's own.
class RedisEvalTest : public CryptoTest {
protected:
    void SetUp() override
    {
        // The macro provides the variable server. If it leaves SetUp early, Raw stays null, and
        // TearDown relies on that.
        QV_REQUIRE_SERVER(server, "REDIS");
        Server = server;
        Raw = std::make_unique<RawRedis>(Server);
        gf->RedisHost = Server.Host;
        gf->RedisPort = Server.Port;
        gf->RedisPwd = Server.Password;
        // A name of its own for each test keeps its keys apart from other data on the server and
        // from tests running at the same time.
        Prefix = UniqueTestName(QStringLiteral("qvevalredis")) + u':';
        // The full forms take server and port as one text, host:port, whereas the configuration
        // holds them separately.
        Host = QStringLiteral("%1:%2").arg(Server.Host).arg(Server.Port);
        Chr("host", Host);
        Chr("pw", Server.Password);
        Chr("nothing", QString());
    }
    void TearDown() override
    {
        // Without a connection nothing was stored, and there is nothing to send the deletions
        // through.
        if (!Raw)
            return;
        for (const QByteArray& k : AllKeys())
            Raw->Text({"DEL", k});
    }
    QList<QByteArray> AllKeys()
    {
        // TearDown deletes exactly these keys, so a test that stores under a new name has to add
        // it here or the key remains on the server.
        QList<QByteArray> out;
        for (const char* name : {"a", "b", "ttl", "empty", "k*", "k1", "k2", "gone", "x"})
            out << K(name);
        // The host text itself would be the key if a full form were mistaken for the short one,
        // whose first argument is the key. It is cleaned up in case that happens.
        out << Host.toUtf8();
        return out;
    }
    // The prefixed key as bytes for the raw connection; Key gives the same as text for the
    // evaluator, so both sides address one entry.
    QByteArray K(const char* name) const { return Prefix.toUtf8() + name; }
    QString Key(const char* name) const { return QString::fromUtf8(K(name)); }
    // An expression text with the key's name as a literal.
    QString Lit(const char* name) const { return QStringLiteral("{") + Key(name) + QStringLiteral("}"); }

    TestServer Server;
    std::unique_ptr<RawRedis> Raw;
    QString Prefix, Host;
};

TEST_F(RedisEvalTest, TheShortFormsUseTheConfiguredServer)
{
    Eval(QStringLiteral("settoredis(") + Lit("a") + QStringLiteral(", {first value})"));
    // Results are checked through the raw connection, so an error shared by the evaluator's own
    // reading and writing cannot hide.
    EXPECT_EQ(Raw->Text({"GET", K("a")}), QByteArray("first value"));
    // Redis answers -1 for a key that exists without an expiry.
    EXPECT_EQ(Raw->Text({"TTL", K("a")}), QByteArray("-1")); // no expiry
    EXPECT_EQ(Eval(QStringLiteral("getfromredis(") + Lit("a") + QStringLiteral(")")), QStringLiteral("first value"));
    // Storing has no result of its own, and neither has deleting below. The second value replaces
    // the first.
    EXPECT_EQ(Eval(QStringLiteral("settoredis(") + Lit("a") + QStringLiteral(", {second})")), QString());
    EXPECT_EQ(Raw->Text({"GET", K("a")}), QByteArray("second"));
    EXPECT_EQ(Eval(QStringLiteral("deletefromredis(") + Lit("a") + QStringLiteral(")")), QString());
    EXPECT_EQ(Raw->Text({"EXISTS", K("a")}), QByteArray("0"));
    // A key that does not exist reads empty, without an error.
    EXPECT_EQ(Eval(QStringLiteral("getfromredis(") + Lit("a") + QStringLiteral(")")), QString());
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(u'\n').toStdString();
}

TEST_F(RedisEvalTest, TheFullFormsNameServerPasswordAndExpiry)
{
    // The configured server is out of the way: the host and password of the call must be used.
    gf->RedisHost = QStringLiteral("127.0.0.1");
    // Any fallback to the configured server would fail to connect, so a call that succeeds must
    // have used its own arguments.
    gf->RedisPort = ClosedPort();
    gf->RedisPwd.clear();

    Eval(QStringLiteral("settoredis(host, ") + Lit("ttl") + QStringLiteral(", {kept a minute}, pw, {60})"));
    EXPECT_EQ(Raw->Text({"GET", K("ttl")}), QByteArray("kept a minute"));
    // The remaining seconds count down from 60, so a range is checked and not an exact number.
    const int ttl = Raw->Text({"TTL", K("ttl")}).toInt();
    EXPECT_GT(ttl, 0);
    EXPECT_LE(ttl, 60);
    // An expiry of 0 means that the key is kept without limit.
    Eval(QStringLiteral("settoredis(host, ") + Lit("b") + QStringLiteral(", {forever}, pw, {0})"));
    EXPECT_EQ(Raw->Text({"TTL", K("b")}), QByteArray("-1"));

    EXPECT_EQ(Eval(QStringLiteral("getfromredis(host, ") + Lit("ttl") + QStringLiteral(", pw)")),
              QStringLiteral("kept a minute"));
    Eval(QStringLiteral("deletefromredis(host, ") + Lit("ttl") + QStringLiteral(", pw)"));
    EXPECT_EQ(Raw->Text({"EXISTS", K("ttl")}), QByteArray("0"));
    // The key b was not named in the deletion and must survive it.
    EXPECT_EQ(Raw->Text({"EXISTS", K("b")}), QByteArray("1"));

    // The public operations behind them.
    e->SetToRedis(Host, Key("x"), QStringLiteral("direct"), Server.Password, 0);
    EXPECT_EQ(e->GetFromRedis(Host, Key("x"), Server.Password), QStringLiteral("direct"));
    e->DeleteFromRedis(Host, Key("x"), Server.Password);
    EXPECT_EQ(Raw->Text({"EXISTS", K("x")}), QByteArray("0"));
}

TEST_F(RedisEvalTest, AFullFormWithAnEmptyValueStoresItUnderItsKey)
{
    // An old value is put there first, so a call that stored nothing would be noticed.
    Raw->Text({"SET", K("empty"), "old"});
    // The value is an empty variable: still the full form, not the host stored as a key.
    Eval(QStringLiteral("settoredis(host, ") + Lit("empty") + QStringLiteral(", nothing, pw, {0})"));
    EXPECT_EQ(Raw->Text({"GET", K("empty")}), QByteArray());
    EXPECT_EQ(Raw->Text({"EXISTS", Host.toUtf8()}), QByteArray("0"));
    // An empty answer to GET could also come from a missing key; EXISTS settles that the key is
    // there and holds an empty value.
    EXPECT_EQ(Raw->Text({"EXISTS", K("empty")}), QByteArray("1"));
}

TEST_F(RedisEvalTest, DeletingRemovesTheKeyNamedAndNoOther)
{
    // In Redis patterns * and ? are wildcards. A deletion that treated the name as a pattern would
    // take k1 and k2 along with k*.
    for (const char* k : {"k*", "k1", "k2"})
        Raw->Text({"SET", K(k), "v"});
    Eval(QStringLiteral("deletefromredis(") + Lit("k*") + QStringLiteral(")"));
    EXPECT_EQ(Raw->Text({"EXISTS", K("k*")}), QByteArray("0"));
    EXPECT_EQ(Raw->Text({"EXISTS", K("k1")}), QByteArray("1"));
    EXPECT_EQ(Raw->Text({"EXISTS", K("k2")}), QByteArray("1"));
    // No key has this literal name, so nothing may go; read as a pattern it would match k1.
    Eval(QStringLiteral("deletefromredis(") + Lit("k?") + QStringLiteral(")"));
    EXPECT_EQ(Raw->Text({"EXISTS", K("k1")}), QByteArray("1"));
    // Deleting a key that is not there is no error.
    Eval(QStringLiteral("deletefromredis(") + Lit("gone") + QStringLiteral(")"));
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(RedisEvalTest, ServerFailuresAreLoggedAndRaisedWithTheFunctionsName)
{
    // The address is written as a literal in braces, so it can stand directly in the expressions
    // below as their host argument.
    const QString closed = QStringLiteral("{127.0.0.1:%1}").arg(ClosedPort());
    const struct {
        QString expr;
        const char* prefix;
        const char* routine;
    } cases[] = {
        {QStringLiteral("settoredis(") + closed + QStringLiteral(", ") + Lit("a") + QStringLiteral(", {v}, pw, {0})"),
         "Error in SetToRedis.", "SetToRedis"},
        {QStringLiteral("getfromredis(") + closed + QStringLiteral(", ") + Lit("a") + QStringLiteral(", pw)"),
         "Error in GetFromRedis.", "GetFromRedis"},
        {QStringLiteral("deletefromredis(") + closed + QStringLiteral(", ") + Lit("a") + QStringLiteral(", pw)"),
         "Error in DeleteFromRedis.", "DeleteFromRedis"},
        // A rejected password: the server's own message follows.
        {QStringLiteral("getfromredis(host, ") + Lit("a") + QStringLiteral(", {wrong password})"),
         "Error in GetFromRedis.", "GetFromRedis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr.toStdString());
        // Emptied for each row, since exactly one log line is expected from each failure.
        ClearLog();
        const QString message = Failure(c.expr);
        ASSERT_TRUE(message.startsWith(QLatin1String(c.prefix))) << message.toStdString();
        // What follows the prefix is the cause. The log has to give the same cause after the name
        // of the routine.
        const QString cause = message.mid(int(strlen(c.prefix)));
        EXPECT_FALSE(cause.isEmpty());
        const QStringList log = LogLines();
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_EQ(log[0], QStringLiteral("LOG\\uParse\\") + QLatin1String(c.routine) + QStringLiteral(" - ") + cause);
        EXPECT_FALSE(log[0].contains(QLatin1String("wrong password")));
    }
}

// Ciphers and Redis together, with the trace going to its file as a traced session has it.
TEST_F(RedisEvalTest, TheTraceFileHoldsNoneOfTheSecretValues)
{
    // An empty password would also be found in any text, so the search at the end could not
    // succeed.
    ASSERT_FALSE(Server.Password.isEmpty()) << "the test server's password is one of the secrets";
    const QString plain = QStringLiteral("PlainNobodyMaySee");
    const QString value = QStringLiteral("ValueNobodyMaySee");
    const QString literal = QStringLiteral("LiteralNobodyMaySee");
    Chr("plain", plain);
    Chr("cipher", QString::fromLatin1(AESEncryptString(plain.toLatin1(), kFactoryKey)));
    Chr("value", value);
    Chr("k1", Key("a"));
    Chr("k2", Key("b"));
    const QString traceFile = Dir.filePath(QStringLiteral("trace.txt"));
    // The file name is set before tracing is switched on.
    gf->DoDebug->filename = traceFile;
    gf->DoDebug->SetActive(true);

    // The order matters: got is deciphered before it is stored in capitals under k2, and k1 is
    // read back before the last line deletes it. The password appears both as a variable and as a
    // literal, and again is read by the short form from the configured server.
    TStringList script;
    for (const QString& line :
         {QStringLiteral("got := decryptstr(cipher)"), QStringLiteral("sealed := encryptstr({:plain})"),
          QStringLiteral("also := encryptstr({") + literal + QStringLiteral("})"),
          QStringLiteral("settoredis(host, k1, value, pw, {0})"),
          QStringLiteral("settoredis(host, k2, upper(got), {") + Server.Password + QStringLiteral("}, {0})"),
          QStringLiteral("fromredis := getfromredis(host, k1, pw)"), QStringLiteral("shouted := upper(fromredis)"),
          QStringLiteral("again := getfromredis(k2)"), QStringLiteral("deletefromredis(host, k1, pw)")})
        script.Add(line);
    e->EvalExps(&script);
    // Later evaluations read the variables that received secrets, prepared and not.
    Eval(QStringLiteral("got + fromredis"));
    // The same kind of reading in prepared form. The key k1 held the value and k2 the capitals of
    // got, so the result joins both in capitals.
    const int h = e->Prepare(QStringLiteral("shouted + {/} + again"));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(e->EvalPrepared(h));
    EXPECT_EQ(e->Value, value.toUpper() + QStringLiteral("/") + plain.toUpper());
    // Tracing ends before the file is examined.
    gf->DoDebug->SetActive(false);

    // The functions did their work.
    EXPECT_EQ(e->GetVarValue(QStringLiteral("got")), plain);
    EXPECT_EQ(e->GetVarValue(QStringLiteral("fromredis")), value);
    // Only k1 was deleted by the script, so b is still there and a is not.
    EXPECT_EQ(Raw->Text({"GET", K("b")}), plain.toUpper().toUtf8());
    EXPECT_EQ(Raw->Text({"EXISTS", K("a")}), QByteArray("0"));
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(u'\n').toStdString();

    QFile f(traceFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString trace = QString::fromLatin1(f.readAll());
    // The mask picks the read and write rights of group and others, and an empty set must remain:
    // only the owner can get at the file. The owner's own rights are not looked at.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                 | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The trace still tells what ran.
    EXPECT_TRUE(trace.contains(QLatin1String("   Evaluating settoredis(********)"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QLatin1String("   Calling function getfromredis")));
    // The short form, the literal, the stored value and the password are all searched for without
    // regard to case, in the whole file at once.
    for (const QString& secret : {plain, plain.toUpper(), value, value.toUpper(), literal, Server.Password})
        EXPECT_FALSE(trace.contains(secret, Qt::CaseInsensitive)) << secret.toStdString() << "\n" << trace.toStdString();
}

TEST_F(RedisEvalTest, AnExpiryThatIsNoIntegerFailsBeforeAnythingIsSent)
{
    const QString message = Failure(QStringLiteral("settoredis(host, ") + Lit("a") + QStringLiteral(", {v}, pw, {soon})"));
    // The message is compared in full: it lacks the Error in SetToRedis prefix, because the
    // conversion of the expiry fails before the Redis operation begins. For the same reason
    // nothing is logged and the key is not created.
    EXPECT_EQ(message, QStringLiteral("'soon' is not a valid integer value"));
    EXPECT_EQ(Raw->Text({"EXISTS", K("a")}), QByteArray("0"));
    EXPECT_TRUE(LogLines().isEmpty());
}

} // namespace
