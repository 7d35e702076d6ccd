// The settings object's string cipher against a bare OpenSSL EVP loop doing the same job on the
// same 1 KB texts: zero-filled AES-128-ECB blocks behind the 4-byte length field, written as
// upper-case hexadecimal, and back. The reference keeps one cipher context for the run and
// fetches the cipher once, and converts with Qt's Latin-1 routines: the least any caller could do.

#include "BenchRatio.h"
#include "uGeneralFunctions.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstring>

namespace {

const QString& Plain()
{
    static const QString text = [] {
        QString s;
        for (int i = 0; s.size() < 1024; ++i)
            s += QStringLiteral("Field value %1 of the stored row; ").arg(i);
        return s.left(1024);
    }();
    return text;
}

TGeneralFunctions& Gf()
{
    static TGeneralFunctions gf;
    return gf;
}

const QString& Enciphered()
{
    static const QString enc = Gf().EncryptStr(Plain());
    return enc;
}

const QByteArray& KeyText()
{
    static const QByteArray key = Gf().StringCipherKey().toLatin1();
    return key;
}

// Fetched once, as the cipher unit does: the reference pays no implicit fetch per call either.
const EVP_CIPHER* Aes()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    return cipher;
}

struct EvpContext {
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~EvpContext() { EVP_CIPHER_CTX_free(Ctx); }
};

void BM_EncryptStr(benchmark::State& state)
{
    TGeneralFunctions& gf = Gf();
    for (auto _ : state)
        benchmark::DoNotOptimize(gf.EncryptStr(Plain()));
}

void BM_EvpEncrypt(benchmark::State& state)
{
    static const char digits[] = "0123456789ABCDEF";
    EvpContext c;
    unsigned char key[16] = {};
    std::memcpy(key, KeyText().constData(), size_t(std::min<qsizetype>(16, KeyText().size())));
    for (auto _ : state) {
        const QByteArray in = Plain().toLatin1();
        const int n = int(in.size());
        const int padded = (n + 15) / 16 * 16;
        QByteArray raw(4 + padded, '\0');
        auto* r = reinterpret_cast<unsigned char*>(raw.data());
        r[0] = static_cast<unsigned char>(n);
        r[1] = static_cast<unsigned char>(n >> 8);
        r[2] = static_cast<unsigned char>(n >> 16);
        r[3] = static_cast<unsigned char>(n >> 24);
        std::memcpy(r + 4, in.constData(), size_t(n));
        int len = 0, tail = 0;
        EVP_EncryptInit_ex(c.Ctx, Aes(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(c.Ctx, 0);
        EVP_EncryptUpdate(c.Ctx, r + 4, &len, r + 4, padded);
        EVP_EncryptFinal_ex(c.Ctx, r + 4 + len, &tail);
        QByteArray hex(raw.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            hex[2 * i] = digits[r[i] >> 4];
            hex[2 * i + 1] = digits[r[i] & 15];
        }
        benchmark::DoNotOptimize(QString::fromLatin1(hex));
    }
}

void BM_DecryptStr(benchmark::State& state)
{
    TGeneralFunctions& gf = Gf();
    for (auto _ : state)
        benchmark::DoNotOptimize(gf.DecryptStr(Enciphered()));
}

void BM_EvpDecrypt(benchmark::State& state)
{
    EvpContext c;
    unsigned char key[16] = {};
    std::memcpy(key, KeyText().constData(), size_t(std::min<qsizetype>(16, KeyText().size())));
    for (auto _ : state) {
        const QByteArray raw = QByteArray::fromHex(Enciphered().toLatin1());
        const int size = int(raw.size()) - 4;
        QByteArray out(size, Qt::Uninitialized);
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        int len = 0, tail = 0;
        EVP_DecryptInit_ex(c.Ctx, Aes(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(c.Ctx, 0);
        EVP_DecryptUpdate(c.Ctx, o, &len, reinterpret_cast<const unsigned char*>(raw.constData()) + 4, size);
        EVP_DecryptFinal_ex(c.Ctx, o + len, &tail);
        benchmark::DoNotOptimize(QString::fromLatin1(out).trimmed());
    }
}

} // namespace

BENCHMARK(BM_EncryptStr);
BENCHMARK(BM_EvpEncrypt);
BENCHMARK(BM_DecryptStr);
BENCHMARK(BM_EvpDecrypt);

int main(int argc, char** argv)
{
    // The session's key text comes from the installation settings; keep them out of the
    // benchmark's own folder.
    QTemporaryDir home;
    qputenv("QVPMANAGER_HOME", home.path().toLocal8Bit());
    Enciphered();
    KeyText();
    return qvbench::RunWithRatios(argc, argv,
                                  {{"EncryptStr/EVP ratio", "BM_EncryptStr", "BM_EvpEncrypt"},
                                   {"DecryptStr/EVP ratio", "BM_DecryptStr", "BM_EvpDecrypt"}});
}
