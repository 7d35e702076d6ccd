#include "uSignSHA1.h"

#include "Cp1252.h"
#include "Errors.h"

#include <QStringList>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Called by the PEM reader only for an encrypted key: no pass phrase is supplied, and the
// default callback would prompt on the terminal.
int RefusePassphrase(char*, int, int, void* asked)
{
    *static_cast<bool*>(asked) = true;
    return -1;
}

// The messages OpenSSL queued for this thread, oldest first; the queue is left empty.
QString OpenSslErrors()
{
    QStringList texts;
    char buf[256];
    while (const unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, buf, sizeof buf);
        texts << QString::fromLatin1(buf);
    }
    return texts.isEmpty() ? QStringLiteral("no further detail") : texts.join(QStringLiteral("; "));
}

[[noreturn]] void Fail(const QString& what)
{
    throw EQvError(QStringLiteral("SignSHA1_B64: ") + what + QStringLiteral(" (") + OpenSslErrors() +
                   QLatin1Char(')'));
}

} // namespace

TSignSHA1::TSignSHA1() = default;
TSignSHA1::~TSignSHA1() = default;

QString TSignSHA1::SignSHA1_B64(const QString& PrivateKey, const QString& Msg)
{
    ERR_clear_error();

    // Keys pasted from old Mac-style texts carry CR alone; the PEM reader needs line ends it
    // knows. LF and CR LF pass unchanged.
    QString keyText = PrivateKey;
    if (!keyText.contains(QLatin1String("\r\n")) && keyText.contains(QLatin1Char('\r')))
        keyText.replace(QLatin1Char('\r'), QLatin1String("\r\n"));
    const QByteArray keyBytes = ToCp1252(keyText);

    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(keyBytes.constData(), int(keyBytes.size())));
    if (!bio)
        Fail(QStringLiteral("cannot open a memory buffer for the key"));
    bool passphraseAsked = false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, RefusePassphrase, &passphraseAsked));
    if (!key) {
        if (passphraseAsked)
            Fail(QStringLiteral("the private key is encrypted; only an unencrypted PEM private key can be used"));
        Fail(QStringLiteral("the key text is not a readable PEM private key"));
    }

    const QByteArray msg = ToCp1252(Msg);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx)
        Fail(QStringLiteral("cannot create a digest context"));
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1)
        Fail(QStringLiteral("the key cannot sign with SHA-1"));
    if (EVP_DigestUpdate(ctx.get(), msg.constData(), size_t(msg.size())) != 1)
        Fail(QStringLiteral("hashing the message failed"));
    size_t sigLen = 0;
    if (EVP_DigestSignFinal(ctx.get(), nullptr, &sigLen) != 1 || sigLen == 0)
        Fail(QStringLiteral("the signature length cannot be determined"));
    std::vector<unsigned char> sig(sigLen);
    if (EVP_DigestSignFinal(ctx.get(), sig.data(), &sigLen) != 1 || sigLen == 0)
        Fail(QStringLiteral("signing failed"));

    // OpenSSL loads a key without checking that its parts belong together, and a damaged one
    // still signs. Checking the signature with the key's public half catches it, so a signature
    // that nothing could verify is never handed out.
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> check(EVP_MD_CTX_new());
    if (!check || EVP_DigestVerifyInit(check.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1 ||
        EVP_DigestVerify(check.get(), sig.data(), sigLen, reinterpret_cast<const unsigned char*>(msg.constData()),
                         size_t(msg.size())) != 1)
        Fail(QStringLiteral("the signature does not verify with the key; the key is damaged"));

    // Qt's encoder writes one line, so there is no line break to remove.
    const QByteArray b64 = QByteArray(reinterpret_cast<const char*>(sig.data()), qsizetype(sigLen)).toBase64();
    return QString::fromLatin1(b64);
}
