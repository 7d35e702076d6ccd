// The evaluator's ciphers, file encoding, signing and Redis functions. The work itself belongs to
// the session: its string cipher and key text, its Redis service (uGeneralFunctions) and the
// signer (uSignSHA1); this file decides what the functions hand over and what they return.

#include "UParse.h"

#include "Errors.h"
#include "Format.h"
#include "uGeneralFunctions.h"
#include "uSignSHA1.h"

#include <QFile>

namespace {

const QString kNotTraced = QStringLiteral("(not traced: may hold a deciphered text)");

// A cipher text of the length field alone: 4 bytes as 8 hexadecimal digits.
bool IsLengthFieldOnly(const QString& s)
{
    if (s.size() != 8)
        return false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// The session's delete takes a glob pattern; a key from an expression must name one key, so its
// pattern characters are escaped (a key such as "cart*" would otherwise remove every cart).
QString LiteralKeyPattern(const QString& key)
{
    QString out;
    out.reserve(key.size() + 4);
    for (const QChar c : key) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// String cipher

QString TEVAL::EncryptStr(const QString& Text)
{
    const QString plain = Text.startsWith(u':') ? GetVarValue(Text.mid(1)) : Text;
    return gf->EncryptStr(plain);
}

QString TEVAL::DecryptStr(const QString& Text)
{
    const QString cipher = Text.startsWith(u':') ? GetVarValue(Text.mid(1)) : Text;
    FDecipheredInEvaluation = true;
    // No blocks follow the length field: nothing to decipher. (The session's cipher refuses such
    // a text, but it is what the empty plain text enciphers to, and it must read back.)
    if (IsLengthFieldOnly(cipher))
        return QString();
    return gf->DecryptStr(cipher);
}

QString TEVAL::TracedResult(const QString& Result) const
{
    return FDecipheredInEvaluation && !Result.isEmpty() ? kNotTraced : Result;
}

// ---------------------------------------------------------------------------------------------
// Files and signatures

QString TEVAL::FileEncode64(const QString& FileName) const
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EQvError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, f.errorString()));
    return QString::fromLatin1(bytes.toBase64());
}

QString TEVAL::SignSHA1_B64(const QString& PrivateKey, const QString& Msg) const
{
    TSignSHA1 signer;
    return signer.SignSHA1_B64(PrivateKey, Msg);
}

// ---------------------------------------------------------------------------------------------
// Redis

void TEVAL::SetToRedis(const QString& HostName, const QString& KeyName, const QString& KeyValue, const QString& pwd,
                       int timeout)
{
    try {
        gf->SetValuesToRedis(KeyName, KeyValue, HostName, pwd, timeout);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        LogError(QStringLiteral("SetToRedis"), message);
        throw EQvError(QStringLiteral("Error in SetToRedis.") + message);
    }
}

void TEVAL::SetToRedis(const QString& KeyName, const QString& KeyValue)
{
    SetToRedis(QString(), KeyName, KeyValue, QString(), 0);
}

QString TEVAL::GetFromRedis(const QString& HostName, const QString& KeyName, const QString& pwd)
{
    try {
        return gf->GetValuesFromRedis(KeyName, HostName, pwd);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        LogError(QStringLiteral("GetFromRedis"), message);
        throw EQvError(QStringLiteral("Error in GetFromRedis.") + message);
    }
}

QString TEVAL::GetFromRedis(const QString& KeyName)
{
    return GetFromRedis(QString(), KeyName, QString());
}

void TEVAL::DeleteFromRedis(const QString& HostName, const QString& KeyName, const QString& pwd)
{
    try {
        gf->DeleteKeyFromRedis(LiteralKeyPattern(KeyName), HostName, pwd);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        LogError(QStringLiteral("DeleteFromRedis"), message);
        throw EQvError(QStringLiteral("Error in DeleteFromRedis.") + message);
    }
}

void TEVAL::DeleteFromRedis(const QString& KeyName)
{
    DeleteFromRedis(QString(), KeyName, QString());
}

// The form is told by the arguments after the short form's. Looking at the value slot alone
// would take a full call whose value is empty (an empty variable) for the short form, and store
// the host name as a key on the configured server.
void TEVAL::SetToRedisFunction(const TParamArray& Params)
{
    if (!Params[3].isEmpty() || !Params[4].isEmpty() || !Params[5].isEmpty())
        SetToRedis(Params[1], Params[2], Params[3], Params[4], StrToInt(Params[5]));
    else
        SetToRedis(Params[1], Params[2]);
}

QString TEVAL::GetFromRedisFunction(const TParamArray& Params)
{
    if (!Params[2].isEmpty() || !Params[3].isEmpty())
        return GetFromRedis(Params[1], Params[2], Params[3]);
    return GetFromRedis(Params[1]);
}

void TEVAL::DeleteFromRedisFunction(const TParamArray& Params)
{
    if (!Params[2].isEmpty() || !Params[3].isEmpty())
        DeleteFromRedis(Params[1], Params[2], Params[3]);
    else
        DeleteFromRedis(Params[1]);
}
