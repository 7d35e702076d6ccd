/*
 * Checks the SHA-1 signatures of TSignSHA1 against the openssl command-line tool, which has to be
 * found through the search path. Suite setup has the tool write the key files into one temporary
 * directory; the tests read them as PEM text and hand them to SignSHA1_B64. The Base64 result goes
 * back to the tool for verification, or is compared with a signature the tool made itself. Both
 * routes pass the message through ToCp1252 first and overwrite the same msg.bin, so these helpers
 * cannot run in parallel.
 */
#include "uSignSHA1.h"

#include "Cp1252.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Keys are made with the openssl tool once for the suite, and signatures are checked by it.
class SigningTest : public ::testing::Test {
protected:
    // key.pem has to come first, because the public, traditional and encrypted files are derived
    // from it; ecpub.pem depends on ec.pem in the same way. A failed tool call is recorded but
    // does not stop the remaining steps.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir();
        ASSERT_TRUE(Dir->isValid());
        Tool({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", Path("key.pem")});
        Tool({"pkey", "-in", Path("key.pem"), "-pubout", "-out", Path("pub.pem")});
        Tool({"pkey", "-in", Path("key.pem"), "-traditional", "-out", Path("trad.pem")});
        Tool({"pkey", "-in", Path("key.pem"), "-aes256", "-passout", "pass:secret", "-out", Path("enc.pem")});
        Tool({"rsa", "-in", Path("key.pem"), "-aes256", "-passout", "pass:secret", "-traditional", "-out",
              Path("enctrad.pem")});
        Tool({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", Path("ec.pem")});
        Tool({"pkey", "-in", Path("ec.pem"), "-pubout", "-out", Path("ecpub.pem")});
        Tool({"genpkey", "-algorithm", "ED25519", "-out", Path("ed.pem")});
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory and the keys in it.
        delete Dir;
        Dir = nullptr;
    }

    static QString Path(const char* name) { return Dir->filePath(QString::fromLatin1(name)); }

    // A file that does not open records a failure and gives an empty text, so the test goes on.
    // Latin-1 is enough because PEM is ASCII.
    static QString Read(const char* name)
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromLatin1(f.readAll());
    }

    // The ASSERT leaves only this helper, not the calling test. The file is closed when f goes out
    // of scope, so its bytes are on disk before the tool is started.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Runs the openssl tool; returns its standard output, and its exit code through ok.
    static QByteArray Tool(const QStringList& args, bool* ok = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        // Ends the tool's standard input, so a prompt for input meets end of file instead of
        // waiting for the timeout.
        p.closeWriteChannel();
        const bool finished = p.waitForFinished(60000);
        const bool success = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        // A caller that passes ok judges the failure itself; without it a failed run counts as a
        // test failure.
        if (ok)
            *ok = success;
        else
            EXPECT_TRUE(success) << args.join(u' ').toStdString() << ": " << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    // True when the openssl tool accepts the signature of the message's 8-bit bytes.
    static bool Verifies(const QString& msg, const QString& signature, const char* publicKey)
    {
        Write(Path("msg.bin"), ToCp1252(msg));
        Write(Path("sig.bin"), QByteArray::fromBase64(signature.toLatin1()));
        bool ok = false;
        const QByteArray out = Tool({"dgst", "-sha1", "-verify", Path(publicKey), "-signature", Path("sig.bin"),
                                     Path("msg.bin")},
                                    &ok);
        return ok && out.contains("Verified OK");
    }

    // The tool's own RSA-SHA1 signature of the message's 8-bit bytes.
    static QString ToolSignature(const QString& msg)
    {
        Write(Path("msg.bin"), ToCp1252(msg));
        return QString::fromLatin1(Tool({"dgst", "-sha1", "-sign", Path("key.pem"), Path("msg.bin")}).toBase64());
    }

    static QTemporaryDir* Dir;
    // The framework builds a new fixture, and so a new signer, for each test, while the keys
    // behind Dir are shared by the suite.
    TSignSHA1 signer;
};

QTemporaryDir* SigningTest::Dir = nullptr;

TEST_F(SigningTest, SignaturesVerifyAndEqualTheToolsOwn)
{
    const QString messages[] = {QString(), QStringLiteral("hello"), QStringLiteral("€ 5,00 – café"),
                                QStringLiteral("line 1\r\nline 2\n"), QString(10000, QLatin1Char('m'))};
    const QString key = Read("key.pem");
    for (const QString& msg : messages) {
        SCOPED_TRACE(msg.left(20).toStdString());
        const QString sig = signer.SignSHA1_B64(key, msg);
        // A 2048-bit key gives 256 signature bytes, and Base64 turns them into 4 * 86 = 344
        // characters.
        EXPECT_EQ(sig.size(), 344);
        EXPECT_FALSE(sig.contains(u'\r') || sig.contains(u'\n'));
        EXPECT_TRUE(Verifies(msg, sig, "pub.pem"));
        // RSA signatures with PKCS#1 v1.5 padding hold no random part, so equal key and message
        // must give equal text.
        EXPECT_EQ(sig, ToolSignature(msg));
        EXPECT_EQ(signer.SignSHA1_B64(key, msg), sig);
    }
}

TEST_F(SigningTest, KeyFormsAndLineEndsSignAlike)
{
    const QString lf = Read("key.pem");
    const QString trad = Read("trad.pem");
    // Makes sure that the tool really wrote the other PEM form; otherwise the traditional cases
    // would repeat the first key.
    ASSERT_TRUE(trad.contains(QLatin1String("BEGIN RSA PRIVATE KEY")));
    QString crlf = lf;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QString cr = lf;
    cr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QString tradCr = trad;
    tradCr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QString expected = signer.SignSHA1_B64(lf, QStringLiteral("message"));
    struct Case {
        const char* name;
        QString key;
    } cases[] = {{"CR LF", crlf}, {"CR only", cr}, {"traditional RSA form", trad}, {"traditional, CR only", tradCr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signer.SignSHA1_B64(c.key, QStringLiteral("message")), expected);
    }
}

TEST_F(SigningTest, AnEcKeySignsWithEcdsa)
{
    const QString sig = signer.SignSHA1_B64(Read("ec.pem"), QStringLiteral("message"));
    EXPECT_FALSE(sig.isEmpty());
    // ECDSA normally uses a fresh random value per signature, so the result is verified rather
    // than compared with a fixed text.
    EXPECT_TRUE(Verifies(QStringLiteral("message"), sig, "ecpub.pem"));
}

TEST_F(SigningTest, UnusableKeysRaiseAClearError)
{
    const QString key = Read("key.pem");
    // The damaged case overwrites characters 100 to 139, which lie inside the second Base64 line:
    // header and line structure stay intact and only the decoded key is wrong. It works on a copy,
    // as key is needed again at the end.
    struct Case {
        const char* name;
        QString key;
        const char* says;
    } cases[] = {
        {"encrypted PKCS#8 key", Read("enc.pem"), "encrypted"},
        {"encrypted traditional key", Read("enctrad.pem"), "encrypted"},
        {"not a key", QStringLiteral("this is not a key"), "not a readable PEM private key"},
        {"empty text", QString(), "not a readable PEM private key"},
        {"public key", Read("pub.pem"), "not a readable PEM private key"},
        {"cut in half", key.left(key.size() / 2), "not a readable PEM private key"},
        {"damaged body", QString(key).replace(100, 40, QString(40, QLatin1Char('A'))), "damaged"},
        {"key type without SHA-1 signing", Read("ed.pem"), "cannot sign with SHA-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QString sig = signer.SignSHA1_B64(c.key, QStringLiteral("message"));
            // Reaching this line means that an unusable key was accepted.
            ADD_FAILURE() << "signed: " << sig.toStdString();
        } catch (const EQvError& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("SignSHA1_B64: "))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.says))) << e.Message().toStdString();
        }
    }
    // A failure leaves nothing behind that spoils the next signature.
    EXPECT_TRUE(Verifies(QStringLiteral("after"), signer.SignSHA1_B64(key, QStringLiteral("after")), "pub.pem"));
}

} // namespace
