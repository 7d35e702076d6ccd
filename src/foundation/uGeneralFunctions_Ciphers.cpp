// Ciphers, digests and encodings of the settings object. The AES string cipher is uElAES; the
// key texts are settings of the installation (uInstallSettings), never constants of the code.

#include "uGeneralFunctions.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "TextUtils.h"
#include "uElAES.h"
#include "uInstallSettings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace {

// The two installation settings; an installation changes them in its file.
const QString kStringCipherKeySetting = QStringLiteral("StringCipherKey");
const QString kScrambleSeedSetting = QStringLiteral("PasswordScrambleSeed");

// Windows-1252 conversions with a shortcut: for ASCII text, Qt's vectorised Latin-1 conversion
// gives the same bytes. ASCII is recognised by OR-ing the text eight bytes at a time.
bool IsAscii(const void* data, qsizetype bytes, quint64 highBits)
{
    const auto* p = static_cast<const unsigned char*>(data);
    quint64 acc = 0;
    qsizetype i = 0;
    for (; i + 8 <= bytes; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        acc |= w;
    }
    quint64 tail = 0;
    std::memcpy(&tail, p + i, size_t(bytes - i));
    return ((acc | tail) & highBits) == 0;
}

QByteArray ToAnsi(const QString& s)
{
    if (IsAscii(s.constData(), s.size() * 2, 0xFF80FF80FF80FF80ull))
        return s.toLatin1();
    return ToCp1252(s);
}

QString FromAnsi(const QByteArray& b)
{
    if (IsAscii(b.constData(), b.size(), 0x8080808080808080ull))
        return QString::fromLatin1(b);
    return FromCp1252(b);
}

bool IsDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A group of decimal digits; anything else is a conversion error, as StrToInt would raise,
// but without StrToInt's tolerance of signs, blanks and hexadecimal prefixes.
int DigitsToInt(const QString& s)
{
    if (!IsDigits(s))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return s.toInt();
}

QString Pad4(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// The key text of EncryptPwd: digits derived from the 14-digit seed by arithmetic on its groups
// of two and four digits, followed by their count as four digits.
QString ScrambleKeyText()
{
    QString seed = Trim(GetInstallSetting(kScrambleSeedSetting));
    if (seed.size() != 14 || !IsDigits(seed))
        seed = InstallSettingFactory(kScrambleSeedSetting); // a damaged setting must not stop passwords being scrambled
    const qint64 a = seed.mid(0, 2).toLongLong();
    const qint64 b = seed.mid(2, 4).toLongLong();
    const qint64 c = seed.mid(6, 4).toLongLong();
    const qint64 d = seed.mid(10, 4).toLongLong();
    const QString digits = QString::number(a * b + c) + QString::number((c * d + a) % 99991) +
                           QString::number((b + d) * (a + 7));
    return digits + Pad4(int(digits.size()));
}

std::unique_ptr<QImage> ImageFromBytes(const QByteArray& bytes, const char* format, const char* routine)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    auto image = std::make_unique<QImage>();
    if (!reader.read(image.get()))
        throw EQvError(QString::fromLatin1(routine) + QStringLiteral(": ") + reader.errorString());
    return image;
}

} // namespace

QString TGeneralFunctions::StringCipherKey() const
{
    if (!FStringCipherKeyRead) {
        FStringCipherKey = GetInstallSetting(kStringCipherKeySetting);
        FStringCipherKeyBytes = ToAnsi(FStringCipherKey);
        FStringCipherKeyRead = true;
    }
    return FStringCipherKey;
}

const QByteArray& TGeneralFunctions::StringCipherKeyBytes() const
{
    StringCipherKey();
    return FStringCipherKeyBytes;
}

QString TGeneralFunctions::EncryptStr(const QString& Value) const
{
    return QString::fromLatin1(AESEncryptString(ToAnsi(Value), StringCipherKeyBytes()));
}

QString TGeneralFunctions::DecryptStr(const QString& Value) const
{
    return Trim(FromAnsi(AESDecryptString(ToAnsi(Value), StringCipherKeyBytes())));
}

QString TGeneralFunctions::EncryptFldValue(const QString& Value, const QString& dt) const
{
    if (Value.isEmpty() || (dt != QLatin1String("c") && dt != QLatin1String("t")))
        return Value;
    // seconds, minutes, hour 00-23, year, day, month
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("ssmmhhyyyyddMM"));
    return stamp + QString::fromLatin1(AESEncryptString(ToAnsi(Value), stamp.toLatin1()));
}

QString TGeneralFunctions::DecryptFldValue(const QString& Value, const QString& dt) const
{
    if (Value.isEmpty() || (dt != QLatin1String("c") && dt != QLatin1String("t")))
        return Value;
    try {
        return Trim(FromAnsi(AESDecryptString(ToAnsi(Value.mid(14)), ToAnsi(Value.left(14)))));
    } catch (const EQvError&) {
        // Values stored before enciphering was switched on read back as they are.
        return Value;
    }
}

QString TGeneralFunctions::EncryptPassword(const QString& Org_Md5_pwd, const QString& Access_code) const
{
    Q_UNUSED(Access_code);
    return Org_Md5_pwd;
}

QString TGeneralFunctions::EncryptString(TDateTime datetime) const
{
    QString s = DateTimeToStr(datetime);
    for (QChar& ch : s) {
        // Shift every code by 17: digits become A..J, ':' becomes K. Three of the shifted
        // separators are then replaced by letters so the text has no punctuation left.
        QChar c(char16_t(ch.unicode() + 17));
        if (c == u'@') // '/'
            c = u'X';
        else if (c == u'1') // ' '
            c = u'Y';
        else if (c == u'?') // '.'
            c = u'Z';
        ch = c;
    }
    return s;
}

QString TGeneralFunctions::EncryptPwd(const QString& pwd) const
{
    const QString keyText = ScrambleKeyText();
    QString key = keyText.left(keyText.size() - 4);
    if (key.size() < pwd.size())
        key += QString(pwd.size() - key.size(), QLatin1Char('0'));
    QString result = Pad4(int(pwd.size()));
    result.reserve(4 + 4 * pwd.size() + keyText.size());
    for (qsizetype i = 0; i < pwd.size(); ++i)
        result += Pad4(int(pwd[i].unicode()) + int(key[i].unicode()));
    return result + keyText;
}

QString TGeneralFunctions::GetPassword(const QString& PwdStr) const
{
    if (PwdStr.isEmpty())
        return QString();
    const int count = DigitsToInt(PwdStr.left(4));
    QString rest = PwdStr.mid(4);
    const QString codes = rest.left(qsizetype(4) * count);
    rest = rest.mid(codes.size());
    const QString keyText = rest.left(std::max<qsizetype>(0, rest.size() - 4));
    return Get_Password(keyText, codes);
}

QString TGeneralFunctions::Get_Password(const QString& dtid, const QString& mid) const
{
    QList<int> codes;
    for (qsizetype i = 0; i < mid.size(); i += 4)
        codes << DigitsToInt(mid.mid(i, 4));
    QString key = dtid;
    if (key.size() < codes.size())
        key += QString(codes.size() - key.size(), QLatin1Char('0'));
    QString result;
    result.reserve(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i)
        result += QChar(char16_t(codes[i] - int(key[i].unicode())));
    return result;
}

QByteArray TGeneralFunctions::GetSHA256Str(const QByteArray& str) const
{
    QByteArray ascii = str;
    for (char& c : ascii)
        if (static_cast<unsigned char>(c) > 127)
            c = '?';
    return QCryptographicHash::hash(ascii, QCryptographicHash::Sha256).toHex();
}

QString TGeneralFunctions::Encode64(const QString& S) const
{
    return QString::fromLatin1(S.toLatin1().toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

void TGeneralFunctions::DecodeB64ToStream(const QByteArray& base64, TMemoryStream* stream) const
{
    if (!stream)
        throw EQvError(QStringLiteral("DecodeB64ToStream: no stream to write to"));
    const QByteArray bytes = QByteArray::fromBase64(base64);
    if (!bytes.isEmpty())
        stream->Write(bytes);
}

std::unique_ptr<QImage> TGeneralFunctions::PNGfromBase64(const QString& base64) const
{
    return ImageFromBytes(QByteArray::fromBase64(base64.toLatin1()), "png", "PNGfromBase64");
}

std::unique_ptr<QImage> TGeneralFunctions::BitmapFromBase64(const QString& base64) const
{
    // MIME base64: line breaks and other characters outside the alphabet are skipped.
    return ImageFromBytes(QByteArray::fromBase64(base64.toLatin1()), "bmp", "BitmapFromBase64");
}
