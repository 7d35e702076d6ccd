#include "uElAES.h"

#include <openssl/evp.h>

#include <cstring>
#include <limits>

namespace {

constexpr int kBlock = 16;
constexpr int kLengthField = 4;

// Fetched once: an implicit fetch on every init would cost more than enciphering a short text.
const EVP_CIPHER* Aes128Ecb()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    if (!cipher)
        throw EAESError(QStringLiteral("AES-128 is not available in the OpenSSL library"));
    return cipher;
}

// One context per thread, re-keyed by every call.
class TCipherContext {
public:
    TCipherContext() : FCtx(EVP_CIPHER_CTX_new()) {}
    ~TCipherContext() { EVP_CIPHER_CTX_free(FCtx); }
    TCipherContext(const TCipherContext&) = delete;
    TCipherContext& operator=(const TCipherContext&) = delete;

    // Runs the whole of data (a multiple of 16 bytes) through the cipher into out.
    void Run(bool encrypt, const unsigned char key[kBlock], const unsigned char* data, int size, unsigned char* out)
    {
        if (!FCtx)
            throw EAESError(QStringLiteral("Cannot create an AES cipher context"));
        int len = 0;
        int tail = 0;
        if (EVP_CipherInit_ex(FCtx, Aes128Ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(FCtx, 0) != 1 || EVP_CipherUpdate(FCtx, out, &len, data, size) != 1 ||
            EVP_CipherFinal_ex(FCtx, out + len, &tail) != 1 || len + tail != size)
            throw EAESError(QStringLiteral("AES cipher failure"));
    }

private:
    EVP_CIPHER_CTX* FCtx;
};

TCipherContext& Context()
{
    thread_local TCipherContext ctx;
    return ctx;
}

void MakeKey(const QByteArray& text, unsigned char key[kBlock])
{
    std::memset(key, 0, kBlock);
    std::memcpy(key, text.constData(), size_t(std::min<qsizetype>(text.size(), kBlock)));
}

// Digit values by character, -1 for a character that is not a hexadecimal digit.
struct THexTable {
    signed char Value[256];
    constexpr THexTable() : Value()
    {
        for (int i = 0; i < 256; ++i)
            Value[i] = -1;
        for (int i = 0; i < 10; ++i)
            Value['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            Value['A' + i] = static_cast<signed char>(10 + i);
            Value['a' + i] = static_cast<signed char>(10 + i);
        }
    }
};
constexpr THexTable kHex;

inline int HexValue(char c)
{
    return kHex.Value[static_cast<unsigned char>(c)];
}

[[noreturn]] void NotHex(const QByteArray& digits)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(digits)));
}

// Pairs of digits give one byte each; a single digit left at the end is read alone.
QByteArray HexToBytes(const QByteArray& hex)
{
    const qsizetype n = hex.size();
    QByteArray out((n + 1) / 2, Qt::Uninitialized);
    char* o = out.data();
    const char* h = hex.constData();
    qsizetype i = 0;
    for (; i + 1 < n; i += 2) {
        const int hi = HexValue(h[i]);
        const int lo = HexValue(h[i + 1]);
        if ((hi | lo) < 0)
            NotHex(hex.mid(i, 2));
        *o++ = char(hi << 4 | lo);
    }
    if (i < n) {
        const int v = HexValue(hex[i]);
        if (v < 0)
            NotHex(hex.mid(i, 1));
        *o = char(v);
    }
    return out;
}

} // namespace

QByteArray AESEncryptString(const QByteArray& Value, const QByteArray& Key)
{
    static const char kDigits[] = "0123456789ABCDEF";
    unsigned char key[kBlock];
    MakeKey(Key, key);

    const qsizetype n = Value.size();
    // OpenSSL takes an int size.
    if (n > std::numeric_limits<int>::max() - kBlock)
        throw EAESError(QStringLiteral("Text too long for the AES string cipher"));
    const qsizetype dataSize = (n + kBlock - 1) / kBlock * kBlock;
    QByteArray raw(kLengthField + dataSize, '\0');
    unsigned char* r = reinterpret_cast<unsigned char*>(raw.data());
    const quint32 len = quint32(n);
    for (int i = 0; i < kLengthField; ++i)
        r[i] = static_cast<unsigned char>(len >> (8 * i));
    if (dataSize > 0) {
        // The zero fill of the last block is already in place; encipher in place.
        std::memcpy(r + kLengthField, Value.constData(), size_t(n));
        Context().Run(true, key, r + kLengthField, int(dataSize), r + kLengthField);
    }

    QByteArray hex(raw.size() * 2, Qt::Uninitialized);
    char* h = hex.data();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        *h++ = kDigits[r[i] >> 4];
        *h++ = kDigits[r[i] & 0x0F];
    }
    return hex;
}

QByteArray AESDecryptString(const QByteArray& Value, const QByteArray& Key)
{
    const QByteArray raw = HexToBytes(Value);
    unsigned char key[kBlock];
    MakeKey(Key, key);

    if (raw.size() < kLengthField)
        throw EQvError(QStringLiteral("Stream read error"));
    // The length field is skipped, not used: see the header. An empty rest is not a block.
    const qsizetype dataSize = raw.size() - kLengthField;
    if (dataSize == 0 || dataSize % kBlock != 0)
        throw EAESError(QStringLiteral("Invalid buffer size for decryption"));
    if (dataSize > std::numeric_limits<int>::max())
        throw EAESError(QStringLiteral("Text too long for the AES string cipher"));

    QByteArray out(dataSize, Qt::Uninitialized);
    Context().Run(false, key, reinterpret_cast<const unsigned char*>(raw.constData()) + kLengthField,
                  int(dataSize), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}
