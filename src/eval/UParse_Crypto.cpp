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

const QString kSecretMask = QStringLiteral("********");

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
    // No blocks follow the length field: nothing to decipher. (The session's cipher refuses such
    // a text, but it is what the empty plain text enciphers to, and it must read back.)
    if (IsLengthFieldOnly(cipher))
        return QString();
    return gf->DecryptStr(cipher);
}

// ---------------------------------------------------------------------------------------------
// Secrets and the trace

const QString& TEVAL::SecretMask()
{
    return kSecretMask;
}

void TEVAL::MarkSecretFunctions()
{
    // The plain text of a cipher, a signing key, a Redis password and value: the arguments of
    // these never reach the trace. Deciphered texts and values read from Redis are secrets too.
    for (const char* name :
         {"encryptstr", "decryptstr", "signsha1_b64", "settoredis", "getfromredis", "deletefromredis"})
        if (PFunctions f = FindValidFnc(QLatin1String(name)))
            f->SecretArgs = true;
    for (const char* name : {"decryptstr", "getfromredis"})
        if (PFunctions f = FindValidFnc(QLatin1String(name)))
            f->SecretResult = true;
}

void TEVAL::NoteSecret(const QString& value)
{
    FSecretInEvaluation = true;
    if (!value.isEmpty() && !FSecretTexts.contains(value))
        FSecretTexts.append(value);
}

void TEVAL::MarkVarWritten(int index, const QString& value)
{
    const auto it = FSecretVars.find(index);
    if (it != FSecretVars.end() && it.value())
        return; // a secret setting stays one
    // The result of the evaluation (a script's assignment, a host storing it) or a text that came
    // from a secret in it (a function that registers a variable).
    const bool secret = FSecretInEvaluation && !value.isEmpty() && (value == Value || FSecretTexts.contains(value));
    if (secret)
        FSecretVars.insert(index, false);
    else if (it != FSecretVars.end())
        FSecretVars.erase(it);
}

void TEVAL::RunCall(TFunctions& Call, QString& Result)
{
    const bool secretArgs = Call.SecretArgs || Call.InSecretArgs;
    const bool saved = FMaskCallTraces;
    FMaskCallTraces = secretArgs || FSecretInEvaluation;
    if (DryRun && HasSideEffects(Call.Fname)) {
        Result = Call.FType == u'n' ? QStringLiteral("0") : QString();
        FMaskCallTraces = saved;
        return;
    }
    try {
        CallFunction(Call.Fname, Call.FParam, Call.FParamCount, Result);
    } catch (...) {
        FMaskCallTraces = saved;
        // Its message may quote an argument.
        if (secretArgs)
            FSecretInEvaluation = true;
        throw;
    }
    FMaskCallTraces = saved;
    if (Call.SecretResult || Call.InSecretArgs || FSecretInEvaluation)
        NoteSecret(Result);
}

QString TEVAL::TracedResult(const QString& Result) const
{
    return FSecretInEvaluation && !Result.isEmpty() ? kSecretMask : Result;
}

QString TEVAL::TracedExpression(const QString& Expr) const
{
    const qsizetype n = Expr.size();
    // The end of the literal that opens at i (its braces nest), or n.
    auto LiteralEnd = [&](qsizetype i) {
        int depth = 0;
        for (; i < n; ++i) {
            if (Expr[i] == u'{')
                ++depth;
            else if (Expr[i] == u'}' && --depth == 0)
                return i + 1;
        }
        return n;
    };
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Expr[i];
        if (c == u'{') {
            i = LiteralEnd(i);
            continue;
        }
        if (c == u'}' || IsDelimiterChar(c) || IsOperatorChar(c)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && Expr[i] != u'{' && Expr[i] != u'}' && !IsDelimiterChar(Expr[i]) && !IsOperatorChar(Expr[i]))
            ++i;
        const PFunctions f = FindValidFnc(Expr.mid(start, i - start));
        if (!f || !f->SecretArgs)
            continue;
        qsizetype open = i;
        while (open < n && Expr[open] == u' ')
            ++open;
        // The argument list runs to the matching bracket; without one, the rest is masked.
        qsizetype close = n;
        if (open < n && Expr[open] == u'(') {
            int depth = 0;
            for (qsizetype k = open; k < n; ++k) {
                if (Expr[k] == u'{') {
                    k = LiteralEnd(k) - 1;
                } else if (Expr[k] == u'(') {
                    ++depth;
                } else if (Expr[k] == u')' && --depth == 0) {
                    close = k;
                    break;
                }
            }
            ++open;
        }
        out += QStringView(Expr).mid(copied, open - copied);
        out += kSecretMask;
        copied = i = close;
    }
    if (copied == 0)
        return Expr;
    out += QStringView(Expr).mid(copied);
    return out;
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
