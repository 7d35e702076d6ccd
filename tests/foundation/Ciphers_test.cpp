/*
 * Compares ciphers, password scrambles, digests and base64 decoding with answers worked out
 * another way: the openssl tool, Qt's hash class, known digests or arithmetic spelled out in the
 * test. The helpers build an expected cipher text from its parts, and Raised turns an exception
 * into a class name and message, so that tables can list failures as data. The AES functions are
 * tested on their own first and then serve as the yardstick for the session object. Those later
 * tests share a fixture with a temporary home, because the session takes its key texts from
 * installation settings.
 */
#include "uGeneralFunctions.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "MessageDigest_5.h"
#include "Streams.h"
#include "TestHome.h"
#include "uElAES.h"
#include "uInstallSettings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>

namespace {

// The factory value of the string-cipher key text, as the installation settings give it.
const QByteArray kFactoryKey = InstallSettingFactory(QStringLiteral("StringCipherKey")).toLatin1();

// The openssl command-line tool as an independent AES-128-ECB: the data is given already
// zero-filled to whole blocks, so no padding of its own is wanted.
QByteArray OpensslEcb(const QByteArray& blocks, const QByteArray& key16)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nopad"),
                                        QStringLiteral("-K"), QString::fromLatin1(key16.toHex())});
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "openssl does not start";
        return {};
    }
    p.write(blocks);
    // With enc reading its standard input up to the end, the channel has to be closed before the
    // wait; otherwise openssl would go on waiting for more data until the wait times out.
    p.closeWriteChannel();
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Fills up to the next multiple of 16 and adds no block to a text that already fits: 15 bytes
// become 16, 16 stay 16, 17 become 32, and an empty text stays empty.
QByteArray ZeroFilled(QByteArray b)
{
    if (b.size() % 16)
        b.append(16 - b.size() % 16, '\0');
    return b;
}

// The key rule stated on its own: first 16 bytes, zero-filled.
QByteArray Key16(const QByteArray& text)
{
    QByteArray k = text.left(16);
    // The cut to 16 bytes comes first, so the count added here is never negative. The 5 bytes of
    // "short" get 11 zero bytes, and a key of 16 bytes or more gets none.
    k.append(16 - k.size(), '\0');
    return k;
}

// Writes the number as four bytes, lowest first, in upper-case hexadecimal: 300 is 0x012C, so the
// bytes are 2C 01 00 00 and the text is "2C010000".
QByteArray LengthField(quint32 n)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(n >> (8 * i));
    return b.toHex().toUpper();
}

// The 256 bytes make exactly 16 cipher blocks, so this text gets no zero fill. It also contains a
// zero byte, which is why it is built by appending and not from a literal.
QByteArray AllBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Which of the engine's error classes a call raised, and its message.
template <typename F>
std::pair<QString, QString> Raised(F f)
{
    // Handlers are tried from the top, so an error that fits more than one of them is reported
    // under the first. Exceptions of other types pass through to the caller, and "none" means that
    // the call returned normally.
    try {
        f();
    } catch (const EAESError& e) {
        return {QStringLiteral("EAESError"), e.Message()};
    } catch (const EConvertError& e) {
        return {QStringLiteral("EConvertError"), e.Message()};
    } catch (const EQvError& e) {
        return {QStringLiteral("EQvError"), e.Message()};
    }
    return {QStringLiteral("none"), QString()};
}

// ---- AES string cipher -------------------------------------------------------------------------

TEST(AESStringCipher, EqualsOpensslOnTheZeroFilledTextAfterTheLengthField)
{
    struct Case {
        const char* name;
        // The sizes lie around the block limit: 15, 16 and 17 bytes take one, one and two blocks.
        // The text with zero bytes needs its explicit size of 4, since conversion from a literal
        // would stop at the first zero byte.
        QByteArray plain;
        QByteArray key;
    } cases[] = {
        {"one byte, factory key", "A", kFactoryKey},
        {"short key is zero-filled", "hello", "short"},
        {"15 bytes, 14-digit time stamp key", "abcdefghijklmno", "20240519123456"},
        {"one whole block", "0123456789ABCDEF", kFactoryKey},
        {"one byte into the second block", "0123456789ABCDEFG", kFactoryKey},
        {"every byte value, key with high bytes", AllBytes(), "\xE9\x80\xFF key text \x01\x02\x03 and more"},
        {"text ending in zero bytes keeps its own length", QByteArray("ab\0\0", 4), "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length field counts the text before the fill. "A" gives "01000000" and then the 32
        // digits of one block made of that byte and 15 zero bytes.
        const QByteArray expected =
            LengthField(quint32(c.plain.size())) + OpensslEcb(ZeroFilled(c.plain), Key16(c.key)).toHex().toUpper();
        EXPECT_EQ(AESEncryptString(c.plain, c.key), expected);
    }
}

TEST(AESStringCipher, LengthOfTheTextFollowsTheBlockCount)
{
    struct Case {
        int bytes;
        // The digits are 8 for the length field and 32 for each block begun. 17 bytes need two
        // blocks, so 8 + 64 = 72, and 300 bytes need 19, as 18 blocks hold 288.
        int digits;
        const char* lengthField;
    } cases[] = {{0, 8, "00000000"},   {1, 40, "01000000"},   {5, 40, "05000000"},  {15, 40, "0F000000"},
                 {16, 40, "10000000"}, {17, 72, "11000000"},  {32, 72, "20000000"}, {33, 104, "21000000"},
                 {300, 8 + 32 * 19, "2C010000"}, {70000, 8 + 32 * 4375, "70110100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray out = AESEncryptString(QByteArray(c.bytes, 'x'), kFactoryKey);
        EXPECT_EQ(out.size(), c.digits);
        EXPECT_EQ(out.left(8), QByteArray(c.lengthField));
        EXPECT_EQ(out, out.toUpper());
    }
    EXPECT_EQ(AESEncryptString(QByteArray(), kFactoryKey), QByteArray("00000000"));
}

TEST(AESStringCipher, OnlyTheFirstSixteenKeyBytesCount)
{
    const QByteArray plain = "the same plain text";
    const QByteArray base = AESEncryptString(plain, "0123456789ABCDEF");
    // Text after the 16th key byte has no effect, while the next check changes exactly the 16th
    // byte, F to X, and must give another result.
    EXPECT_EQ(AESEncryptString(plain, "0123456789ABCDEF and anything after"), base);
    EXPECT_NE(AESEncryptString(plain, "0123456789ABCDEX"), base);
    // A 14-digit key is filled with two zero bytes, so writing them out makes no difference. Time
    // stamps used as keys for field values have this length.
    EXPECT_EQ(AESEncryptString(plain, "20240519123456"), AESEncryptString(plain, QByteArray("20240519123456\0\0", 16)));
    EXPECT_EQ(AESEncryptString(plain, QByteArray()), AESEncryptString(plain, QByteArray(16, '\0')));
}

// The length field is not used to cut the result. "x" comes back as 16 bytes, the letter and 15
// zero bytes, so a caller that wants the bare text has to remove the fill itself.
TEST(AESStringCipher, DecipheringGivesTheBlocksWithTheirZeroFill)
{
    const QByteArray texts[] = {"x", "exactly sixteen!", "seventeen bytes..", AllBytes(), QByteArray(1000, 'q')};
    for (const QByteArray& plain : texts) {
        SCOPED_TRACE(plain.left(20).toStdString());
        const QByteArray enc = AESEncryptString(plain, kFactoryKey);
        EXPECT_EQ(AESDecryptString(enc, kFactoryKey), ZeroFilled(plain));
        EXPECT_EQ(AESDecryptString(enc.toLower(), kFactoryKey), ZeroFilled(plain));
        // A wrong key gives other bytes and not an error: the text holds nothing but the length
        // and the blocks, so there is no mark by which the key could be checked.
        EXPECT_NE(AESDecryptString(enc, "another key"), ZeroFilled(plain));
    }
}

TEST(AESStringCipher, ASingleDigitAtTheEndIsReadAlone)
{
    // Find a text whose last enciphered byte is below 0x10: dropping the leading 0 of its last
    // pair leaves the same bytes.
    for (int i = 0; i < 1000; ++i) {
        const QByteArray plain = "p" + QByteArray::number(i);
        const QByteArray enc = AESEncryptString(plain, kFactoryKey);
        // This looks at the first digit of the last pair. About one text in sixteen has a 0 there,
        // so a thousand tries are ample, and with a fixed key each run finds the same text.
        if (enc[enc.size() - 2] != '0')
            continue;
        // Turns an ending such as "A30B" into "A3B". The number of digits is then odd, and the
        // lone B has to be read as the byte 0x0B for the last block to come out whole.
        const QByteArray shortened = enc.left(enc.size() - 2) + enc.right(1);
        EXPECT_EQ(AESDecryptString(shortened, kFactoryKey), ZeroFilled(plain));
        return;
    }
    FAIL() << "no suitable text found";
}

TEST(AESStringCipher, DamagedTextsAreRefused)
{
    // The 21 bytes give 8 + 64 = 72 digits. Cutting two digits leaves 31 cipher bytes, cutting 34
    // leaves 15, and one more digit makes 33; none of these is a whole number of blocks.
    const QByteArray good = AESEncryptString("a value worth keeping", kFactoryKey); // 2 blocks
    QByteArray notHex = good;
    // Position 10 lies behind the 8 digits of the length field, so the bad digit sits in the first
    // cipher block.
    notHex[10] = 'Z';
    struct Case {
        const char* name;
        QByteArray text;
        const char* error;
        // A null message means that just the error class is compared. Texts of fewer than four
        // bytes fail as a stream read error, because the length field itself cannot be read. Four
        // bytes without a block fail on the buffer size.
        const char* message;
    } cases[] = {
        {"empty text: length field only", "00000000", "EAESError", "Invalid buffer size for decryption"},
        {"last byte cut off", good.left(good.size() - 2), "EAESError", "Invalid buffer size for decryption"},
        {"one block missing", good.left(good.size() - 32 - 2), "EAESError", "Invalid buffer size for decryption"},
        {"a digit appended", good + "7", "EAESError", "Invalid buffer size for decryption"},
        {"nothing at all", "", "EQvError", "Stream read error"},
        {"three bytes", "050000", "EQvError", "Stream read error"},
        {"not hexadecimal", notHex, "EConvertError", nullptr},
        {"blank inside", "0500 000", "EConvertError", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [error, message] = Raised([&] { AESDecryptString(c.text, kFactoryKey); });
        EXPECT_EQ(error, QLatin1String(c.error));
        if (c.message) {
            EXPECT_EQ(message, QLatin1String(c.message));
        }
    }
}

// ---- String cipher of the settings object ---------------------------------------------------------

class CipherTest : public TempHomeTest {
protected:
    // Googletest builds a new fixture object for each test, so a session and whatever it holds do
    // not carry over from one test to the next.
    TGeneralFunctions gf;
};

TEST_F(CipherTest, EncryptStrUsesTheInstallationKeyTextWrittenOnFirstUse)
{
    // This call has to come first: the checks below rely on it having written the settings file
    // with the key text.
    EXPECT_EQ(gf.EncryptStr(QStringLiteral("secret")), QString::fromLatin1(AESEncryptString("secret", kFactoryKey)));
    ASSERT_TRUE(QFile::exists(InstallSettingsPath()));
    // Masks out the group and other bits for reading and writing; the result must be 0, so that
    // the owner alone has access to the file with the key text.
    EXPECT_EQ(QFile::permissions(InstallSettingsPath()) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              0);
    EXPECT_EQ(GetInstallSetting(QStringLiteral("StringCipherKey"), QStringLiteral("unused")), QString::fromLatin1(kFactoryKey));
    EXPECT_EQ(gf.StringCipherKey(), QString::fromLatin1(kFactoryKey));
}

TEST_F(CipherTest, AChangedKeyTextTakesEffectForNewSessions)
{
    SetInstallSetting(QStringLiteral("StringCipherKey"), QStringLiteral("Installation key text 42"));
    // The session is built after the setting has changed. The fixture's gf already existed at that
    // point, so it is not used here.
    TGeneralFunctions session;
    const QString enc = session.EncryptStr(QStringLiteral("secret"));
    EXPECT_EQ(enc, QString::fromLatin1(AESEncryptString("secret", "Installation key text 42")));
    EXPECT_NE(enc, QString::fromLatin1(AESEncryptString("secret", kFactoryKey)));
    EXPECT_EQ(session.DecryptStr(enc), QStringLiteral("secret"));
}

TEST_F(CipherTest, DecryptStrGivesTheTextBackTrimmed)
{
    // DecryptStr removes the zero fill as well as white space at both ends. "plain" is enciphered
    // as 5 bytes and 11 zeros and still comes back as 5 characters. Blanks inside the text stay,
    // but leading or trailing ones do not survive the round trip.
    struct Case {
        QString plain;
        QString expected;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("  padded\t\r\n"), QStringLiteral("padded")},
        {QStringLiteral("inner  blanks stay"), QStringLiteral("inner  blanks stay")},
        {QStringLiteral("€uro – café ÿ"), QStringLiteral("€uro – café ÿ")},
        {QStringLiteral("Ωmega"), QStringLiteral("?mega")}, // no Windows-1252 byte for Ω
        {QStringLiteral("abcdefghi€"), QStringLiteral("abcdefghi€")}, // last of an odd number of words
        {QStringLiteral("abcd€"), QStringLiteral("abcd€")},
        {QString(), QString()},
        {QString(1000, QLatin1Char('z')), QString(1000, QLatin1Char('z'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain.left(20).toStdString());
        const QString enc = gf.EncryptStr(c.plain);
        EXPECT_EQ(enc, QString::fromLatin1(AESEncryptString(ToCp1252(c.plain), kFactoryKey)));
        // An empty text is enciphered to the length field alone. DecryptStr raises an error for
        // that form, as the next test shows, so it is not read back here.
        if (c.plain.isEmpty()) {
            EXPECT_EQ(enc, QStringLiteral("00000000"));
        } else {
            EXPECT_EQ(gf.DecryptStr(enc), c.expected);
        }
    }
}

TEST_F(CipherTest, DecryptStrRaisesForDamagedText)
{
    // One block gives 40 digits. Without the last two, 15 cipher bytes remain, and the error of
    // the AES layer must reach the caller of DecryptStr unchanged.
    const QString good = gf.EncryptStr(QStringLiteral("value"));
    const auto cut = Raised([&] { gf.DecryptStr(good.left(good.size() - 2)); });
    EXPECT_EQ(cut.first, QStringLiteral("EAESError"));
    EXPECT_EQ(cut.second, QStringLiteral("Invalid buffer size for decryption"));
    EXPECT_EQ(Raised([&] { gf.DecryptStr(QStringLiteral("00000000")); }).first, QStringLiteral("EAESError"));
    EXPECT_EQ(Raised([&] { gf.DecryptStr(QStringLiteral("xyz!")); }).first, QStringLiteral("EConvertError"));
}

// ---- Field values -------------------------------------------------------------------------------

QString Stamp(const QDateTime& t)
{
    // The order is seconds, minutes, hours, year, day, month, where mm means minutes and MM the
    // month. 13:45:07 on 19 May 2024 gives "07451320241905", always 14 digits for a four-digit
    // year.
    return t.toString(QStringLiteral("ssmmhhyyyyddMM"));
}

TEST_F(CipherTest, FieldValuesOfTypeCOrTAreEncipheredUnderTheirTimeStamp)
{
    for (const char* dt : {"c", "t"}) {
        SCOPED_TRACE(dt);
        // The clock may move on to the next second during the call, so the stamp is taken before
        // and after it, and a match with either one is accepted.
        const QString before = Stamp(QDateTime::currentDateTime());
        const QString enc = gf.EncryptFldValue(QStringLiteral("Café value "), QString::fromLatin1(dt));
        const QString after = Stamp(QDateTime::currentDateTime());
        const QString stamp = enc.left(14);
        EXPECT_TRUE(stamp == before || stamp == after) << stamp.toStdString();
        // The 14 digits at the front are the key for the rest, so a value can be read back without
        // a stored key. The trailing blank is enciphered with the text and lost on reading, where
        // the result is trimmed.
        EXPECT_EQ(enc.mid(14), QString::fromLatin1(AESEncryptString(ToCp1252(QStringLiteral("Café value ")), stamp.toLatin1())));
        EXPECT_EQ(gf.DecryptFldValue(enc, QString::fromLatin1(dt)), QStringLiteral("Café value"));
    }
}

TEST_F(CipherTest, FieldValuesOfOtherTypesOrEmptyPassUnchanged)
{
    // Type codes are compared exactly: "C", "T" and "ct" do not count as "c" or "t". The
    // enciphered value goes in under type "n" to show that the type decides and not the look of
    // the text.
    const QString enc = gf.EncryptFldValue(QStringLiteral("value"), QStringLiteral("c"));
    struct Case {
        QString value;
        QString dt;
    } cases[] = {
        {QStringLiteral("value"), QStringLiteral("C")},  {QStringLiteral("value"), QStringLiteral("T")},
        {QStringLiteral("value"), QStringLiteral("n")},  {QStringLiteral("value"), QStringLiteral("d")},
        {QStringLiteral("value"), QStringLiteral("")},   {QStringLiteral("value"), QStringLiteral("ct")},
        {QString(), QStringLiteral("c")},                {QString(), QStringLiteral("t")},
        {enc, QStringLiteral("n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.value + QStringLiteral(" / ") + c.dt).toStdString());
        EXPECT_EQ(gf.EncryptFldValue(c.value, c.dt), c.value);
        EXPECT_EQ(gf.DecryptFldValue(c.value, c.dt), c.value);
    }
}

TEST_F(CipherTest, FieldValuesThatDoNotDecipherReadBackAsTheyAre)
{
    // A value that cannot be deciphered is handed back as it is, where DecryptStr would raise an
    // error. This lets fields hold plain and enciphered values side by side. The value is
    // enciphered as "t" and read as "c", since both types use the same form.
    const QString enc = gf.EncryptFldValue(QStringLiteral("value"), QStringLiteral("t"));
    const QString values[] = {
        QStringLiteral("a value stored in the clear"),
        QStringLiteral("short"),
        QStringLiteral("12345678901234"),         // stamp only
        QStringLiteral("1234567890123400000000"), // no block
        enc.left(enc.size() - 2),                  // last byte cut off
        enc.left(14) + QStringLiteral("ZZ") + enc.mid(16),
    };
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        EXPECT_EQ(gf.DecryptFldValue(v, QStringLiteral("c")), v);
    }
}

TEST_F(CipherTest, EncryptPasswordReturnsTheDigestWhateverTheAccessCode)
{
    for (const char* code : {"", "1234", "anything"})
        EXPECT_EQ(gf.EncryptPassword(QStringLiteral("5f933566e6a228758725650790720349"), QString::fromLatin1(code)),
                  QStringLiteral("5f933566e6a228758725650790720349"));
}

TEST_F(CipherTest, EncryptStringHidesTheDateTimeText)
{
    const TDateTime a = EncodeDate(2024, 5, 19) + EncodeTime(13, 45, 7, 0);
    const QString text = DateTimeToStr(a);
    const QString enc = gf.EncryptString(a);
    EXPECT_EQ(enc.size(), text.size());
    EXPECT_EQ(enc, gf.EncryptString(a));
    // A TDateTime counts in days, so 1.0 / 86400 is one second. A step that small must already
    // change the result, while the same moment gives the same text twice.
    EXPECT_NE(enc, gf.EncryptString(a + 1.0 / 86400));
    for (const QChar ch : enc)
        EXPECT_FALSE(ch.isDigit() || ch == u'/' || ch == u':' || ch == u' ') << enc.toStdString();
}

// ---- Password scramble --------------------------------------------------------------------------

TEST_F(CipherTest, ScrambledPasswordsReadBack)
{
    const QString passwords[] = {QStringLiteral("a"), QStringLiteral("secret"), QStringLiteral("pässwörd€ 1"),
                                 QString(60, QLatin1Char('~')), QString()};
    for (const QString& p : passwords) {
        SCOPED_TRACE(p.toStdString());
        const QString s = gf.EncryptPwd(p);
        // The round trip is checked first; the checks after it take the text apart to fix the
        // layout itself, so that a matching change to both directions would still be noticed.
        EXPECT_EQ(gf.GetPassword(s), p);

        // count, codes, key text whose last four digits count the digits before them
        ASSERT_GE(s.size(), 8 + 4 * p.size());
        for (const QChar ch : s)
            ASSERT_TRUE(ch.isDigit()) << s.toStdString();
        // The count has four digits, as has each character code. "€" is 8364, and with the highest
        // key digit '9' (57) it makes 8421, which still fits.
        EXPECT_EQ(s.left(4).toInt(), p.size());
        const QString key = s.mid(4 + 4 * p.size());
        EXPECT_EQ(key.right(4).toInt(), key.size() - 4);
        // Characters beyond the end of the key use '0', which matters for the password of 60
        // characters. A key longer than the password is left whole, since leftJustified does not
        // cut by default.
        const QString keyDigits = key.left(key.size() - 4).leftJustified(p.size(), QLatin1Char('0'));
        // Each group is the character code plus the code of the key digit, not its value: 'a' (97)
        // under the digit '1' (49) is written as 0146.
        for (qsizetype i = 0; i < p.size(); ++i)
            EXPECT_EQ(s.mid(4 + 4 * i, 4).toInt(), p[i].unicode() + keyDigits[i].unicode());
    }
    EXPECT_EQ(gf.GetPassword(QString()), QString());
}

TEST_F(CipherTest, ScrambleKeyComesFromTheInstallationAndTravelsWithThePassword)
{
    const QString first = gf.EncryptPwd(QStringLiteral("secret"));
    SetInstallSetting(QStringLiteral("PasswordScrambleSeed"), QStringLiteral("11223344556677"));
    const QString second = gf.EncryptPwd(QStringLiteral("secret"));
    EXPECT_NE(second, first);
    // The first scramble was made under the earlier seed and must still read after the change,
    // because the key is taken from the scramble and not from the settings.
    EXPECT_EQ(gf.GetPassword(first), QStringLiteral("secret"));
    EXPECT_EQ(gf.GetPassword(second), QStringLiteral("secret"));
    // A seed that is not 14 digits is not used.
    SetInstallSetting(QStringLiteral("PasswordScrambleSeed"), QStringLiteral("not digits"));
    EXPECT_EQ(gf.EncryptPwd(QStringLiteral("secret")), first);
}

TEST_F(CipherTest, GetPasswordReadsAHandMadeScramble)
{
    // 'b' = 98 = 147 - '1', 'c' = 99 = 149 - '2'; the key text "12" is counted by "0002".
    EXPECT_EQ(gf.GetPassword(QStringLiteral("0002" "0147" "0149" "12" "0002")), QStringLiteral("bc"));
    // Here the key and the groups come separately and without their counts. The same sums apply:
    // 147 - 49 = 98 and 149 - 50 = 99.
    EXPECT_EQ(gf.Get_Password(QStringLiteral("12"), QStringLiteral("01470149")), QStringLiteral("bc"));
    // A key shorter than the password is filled with '0' (48).
    EXPECT_EQ(gf.Get_Password(QStringLiteral("1"), QStringLiteral("01470147")), QStringLiteral("b") + QChar(147 - 48));
    // A shorter last group is read as it is.
    EXPECT_EQ(gf.Get_Password(QStringLiteral("00"), QStringLiteral("0113" "113")), QStringLiteral("AA"));
}

TEST_F(CipherTest, ScramblesWithNonDigitsRaiseAConversionError)
{
    struct Case {
        const char* name;
        // The final "10001" in the whole scrambles is the key "1" followed by its count "0001", so
        // just the marked group is wrong. A sign or a blank is refused too, although some number
        // parsers would accept it.
        std::function<void()> call;
    } cases[] = {
        {"count", [&] { gf.GetPassword(QStringLiteral("00x1" "0147" "10001")); }},
        {"code group", [&] { gf.GetPassword(QStringLiteral("0001" "01-7" "10001")); }},
        {"signed group", [&] { gf.Get_Password(QStringLiteral("1"), QStringLiteral("+147")); }},
        {"blank in the count", [&] { gf.GetPassword(QStringLiteral("0 01" "0147" "10001")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised(c.call).first, QStringLiteral("EConvertError"));
    }
}

// ---- Digests and base64 -------------------------------------------------------------------------

TEST_F(CipherTest, Sha256TextOfAsciiBytes)
{
    EXPECT_EQ(gf.GetSHA256Str(""), QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(gf.GetSHA256Str("abc"), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Bytes above 0x7F are replaced by '?' before hashing, so texts that differ only in such bytes
    // share a digest. The expected value is therefore the hash of "caf? ?".
    EXPECT_EQ(gf.GetSHA256Str("caf\xE9 \x80"), QCryptographicHash::hash("caf? ?", QCryptographicHash::Sha256).toHex());
}

TEST_F(CipherTest, Encode64WritesNoPadding)
{
    // Each character becomes one byte before encoding: "é" is E9 and gives "6Q", where UTF-8 would
    // give "w6k". One or two bytes left at the end give two or three characters, without '='.
    struct Case {
        QString in;
        const char* out;
    } cases[] = {{QStringLiteral("abc"), "YWJj"},     {QStringLiteral("ab"), "YWI"},          {QStringLiteral("a"), "YQ"},
                 {QString(), ""},                     {QStringLiteral("foobar"), "Zm9vYmFy"}, {QStringLiteral("é"), "6Q"},
                 {QStringLiteral("\x01\xff"), "Af8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(gf.Encode64(c.in), QLatin1String(c.out));
    }
}

TEST_F(CipherTest, DecodeB64ToStreamWritesAtThePosition)
{
    // Writing starts at position 1 and overwrites: one byte turns "XYZ" into "XaZ" and leaves
    // position 2, and three bytes extend the stream to "Xabc". Line breaks in the base64 are
    // skipped, and empty input leaves the stream as it was.
    struct Case {
        QByteArray base64;
        QByteArray content;
        qint64 position;
    } cases[] = {
        {"YWJj", "Xabc", 4}, {"YWI=", "Xab", 3}, {"YQ==", "XaZ", 2}, {"", "XYZ", 1}, {"YW\r\nJj", "Xabc", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64.toStdString());
        TMemoryStream s(QByteArray("XYZ"));
        s.SetPosition(1);
        gf.DecodeB64ToStream(c.base64, &s);
        EXPECT_EQ(s.Bytes(), c.content);
        EXPECT_EQ(s.Position(), c.position);
    }
    EXPECT_EQ(Raised([&] { gf.DecodeB64ToStream("YWJj", nullptr); }).first, QStringLiteral("EQvError"));
}

// Red depends on the column, green on the row, and blue is a constant that red and green never
// reach. Swapped rows, columns or colour channels would therefore show in the comparison.
QImage SampleImage()
{
    QImage img(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(40 * x, 80 * y, 200));
    return img;
}

QByteArray Encoded(const QImage& img, const char* format)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    // PNG and BMP both keep these pixels exactly, which the comparison after decoding relies on; a
    // lossy format would not do here.
    EXPECT_TRUE(img.save(&b, format));
    return b.data();
}

void ExpectSamePixels(const QImage& got, const QImage& want)
{
    // A different size ends the helper at once, so that no pixel outside the decoded image is
    // read.
    ASSERT_EQ(got.size(), want.size());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            EXPECT_EQ(got.pixel(x, y), want.pixel(x, y)) << x << "," << y;
}

TEST_F(CipherTest, ImagesDecodeFromBase64)
{
    const QImage img = SampleImage();
    const std::unique_ptr<QImage> png = gf.PNGfromBase64(QString::fromLatin1(Encoded(img, "PNG").toBase64()));
    ASSERT_TRUE(png);
    ExpectSamePixels(*png, img);

    // MIME base64 comes in lines of 76 characters.
    QByteArray mime = Encoded(img, "BMP").toBase64();
    // The step is the 76 characters of a line plus the two just inserted: breaks go in at 76, 154
    // and so on.
    for (qsizetype i = 76; i < mime.size(); i += 78)
        mime.insert(i, "\r\n");
    const std::unique_ptr<QImage> bmp = gf.BitmapFromBase64(QString::fromLatin1(mime));
    ASSERT_TRUE(bmp);
    ExpectSamePixels(*bmp, img);
}

// Each routine accepts its own format alone: a good PNG is refused as a bitmap and a good BMP as a
// PNG. The message has to start with the routine's name, so that the failing call can be told from
// the text.
TEST_F(CipherTest, DataOfTheWrongKindIsNotAnImage)
{
    const QString png = QString::fromLatin1(Encoded(SampleImage(), "PNG").toBase64());
    const QString bmp = QString::fromLatin1(Encoded(SampleImage(), "BMP").toBase64());
    const QString text = QString::fromLatin1(QByteArray("not an image at all").toBase64());
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* routine;
    } cases[] = {
        {"BMP as PNG", [&] { gf.PNGfromBase64(bmp); }, "PNGfromBase64"},
        {"text as PNG", [&] { gf.PNGfromBase64(text); }, "PNGfromBase64"},
        {"nothing as PNG", [&] { gf.PNGfromBase64(QString()); }, "PNGfromBase64"},
        {"cut PNG", [&] { gf.PNGfromBase64(png.left(png.size() / 2)); }, "PNGfromBase64"},
        {"PNG as BMP", [&] { gf.BitmapFromBase64(png); }, "BitmapFromBase64"},
        {"text as BMP", [&] { gf.BitmapFromBase64(text); }, "BitmapFromBase64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [error, message] = Raised(c.call);
        EXPECT_EQ(error, QStringLiteral("EQvError"));
        EXPECT_TRUE(message.startsWith(QLatin1String(c.routine))) << message.toStdString();
    }
}

// ---- MD5 ----------------------------------------------------------------------------------------

TEST(MD5, RfcTestSuiteInUpperCase)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object is made for each text, because a digest that has been read does not start
        // over by itself.
        const std::shared_ptr<IMD5> md5 = NewMD5();
        md5->Update(QString::fromLatin1(c.text));
        EXPECT_EQ(md5->AsString(), QLatin1String(c.digest));
    }
}

TEST(MD5, PiecesAcrossBlockBoundariesGiveTheDigestOfTheWhole)
{
    QByteArray data;
    // As 131 is odd, the bytes repeat only after 256 positions. Neighbouring 64-byte blocks
    // therefore differ, and a block that is dropped or taken twice changes the digest.
    for (int i = 0; i < 1100; ++i)
        data.append(char((i * 131 + 7) & 0xFF));
    // MD5 ends the data with one marker byte and an 8-byte length. After 55 bytes these just fill
    // the 64-byte block; after 56 they need another one. 119 and 120 are the same edge one block
    // later.
    for (int size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1100}) {
        for (int piece : {1, 7, 63, 64, 1100}) {
            SCOPED_TRACE(testing::Message() << size << " bytes in pieces of " << piece);
            TMD5 md5;
            for (int at = 0; at < size; at += piece) {
                // The last piece is cut to what is left: 65 bytes in pieces of 64 are passed as 64
                // and 1. For size 0 the loop does not run, and Final works without any Update.
                const QByteArray chunk = data.mid(at, std::min(piece, size - at));
                md5.Update(chunk, quint32(chunk.size()));
            }
            EXPECT_EQ(md5.Final(), QCryptographicHash::hash(data.left(size), QCryptographicHash::Md5));
        }
    }
}

TEST(MD5, UpdateTakesLenBytesAndTextAsUtf8)
{
    const QByteArray abc = QCryptographicHash::hash("abc", QCryptographicHash::Md5);
    TMD5 a;
    // The length argument decides, not the size of the array: of "abcdef" the first three bytes
    // are hashed.
    a.Update(QByteArray("abcdef"), 3);
    EXPECT_EQ(a.Final(), abc);
    TMD5 b;
    b.Update(QByteArray("abc"), 1000); // no reading past the array
    EXPECT_EQ(b.Final(), abc);
    TMD5 c;
    c.Update(QStringLiteral("é€"));
    EXPECT_EQ(c.Final(), QCryptographicHash::hash("\xC3\xA9\xE2\x82\xAC", QCryptographicHash::Md5));
}

TEST(MD5, FinalDoesNotStartOverButInitDoes)
{
    TMD5 md5;
    md5.Update(QStringLiteral("abc"));
    const QByteArray first = md5.Final();
    // Final changes the running state, so a second call gives another value. A caller that needs
    // the digest twice has to keep the first result, and Init must come before the object is used
    // for new data.
    const QByteArray second = md5.Final();
    EXPECT_EQ(first.toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_NE(second, first);
    md5.Init();
    md5.Update(QStringLiteral("abc"));
    EXPECT_EQ(md5.Final(), first);
}

TEST(MD5, GuidTextIsTheDigestInOrderWithBracesAndDashes)
{
    const std::shared_ptr<IMD5> a = NewMD5();
    a->Update(QStringLiteral("abc"));
    const QString guid = a->AsGUID();
    // The digest bytes are written in their order, cut into 8, 4, 4, 4 and 12 digits, without the
    // byte swapping of a binary GUID. 32 digits, four dashes and two braces make 38 characters.
    EXPECT_EQ(guid, QStringLiteral("{90015098-3CD2-4FB0-D696-3F7D28E17F72}"));
    ASSERT_EQ(guid.size(), 38);
    for (int at : {9, 14, 19, 24})
        EXPECT_EQ(guid[at], u'-');
}

} // namespace
