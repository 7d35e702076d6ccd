/*
 * Computes an MD5 digest from data that arrives in pieces. Update collects bytes in a 64-byte
 * buffer and has Transform fold each filled block into the four state words; Final pads the stream
 * and writes those words out as the digest. The bit count serves both as the length appended at
 * the end and, through its low bits, as the fill position of the buffer. AsString and AsGUID each
 * run Final themselves, so take one result per digest and call Init before the next.
 */
#include "MessageDigest_5.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// 0x80 and zeros: the padding that Final appends. Shared and only read.
const unsigned char kPadding[64] = {0x80};

// The 64 additive constants: the integer part of 2^32 * |sin(i + 1)|, exact in double precision.
const std::array<quint32, 64>& SineTable()
{
    // Built once, on the first call; the language makes that initialisation of a local static
    // thread-safe.
    static const std::array<quint32, 64> table = [] {
        std::array<quint32, 64> t{};
        for (int i = 0; i < 64; ++i)
            t[size_t(i)] = quint32(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return t;
    }();
    return table;
}

// Shift amounts per round, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie in 1 to 31, since shifting a 32-bit value by 32 is undefined; the amounts in kShift
// run from 4 to 23.
inline quint32 RotateLeft(quint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

TMD5::TMD5()
{
    Init();
}

void TMD5::Init()
{
    FContextState[0] = 0x67452301;
    FContextState[1] = 0xefcdab89;
    FContextState[2] = 0x98badcfe;
    FContextState[3] = 0x10325476;
    FContextCount[0] = FContextCount[1] = 0;
    std::memset(FContextBuffer, 0, sizeof FContextBuffer);
}

void TMD5::Update(const unsigned char* Input, quint32 Len)
{
    // Bits to bytes, modulo the block size: after 70 bytes the count is 560 and index is 6.
    quint32 index = (FContextCount[0] >> 3) & 0x3F;
    // The bit count is 64 bits kept in two words; the addition carries into the high word.
    const quint32 lowBits = Len << 3;
    FContextCount[0] += lowBits;
    if (FContextCount[0] < lowBits)
        ++FContextCount[1];
    // The three top bits that Len << 3 pushed out.
    FContextCount[1] += Len >> 29;

    const quint32 partLen = 64 - index;
    quint32 i = 0;
    if (Len >= partLen) {
        std::memcpy(FContextBuffer + index, Input, partLen);
        Transform(FContextBuffer, 0);
        // Whole blocks are hashed straight from Input. With index 6 and Len 130, the first 58
        // bytes fill the buffer, one block is taken at 58, and the 8 bytes from 122 are kept.
        for (i = partLen; i + 63 < Len; i += 64)
            Transform(Input, i);
        index = 0;
    }
    std::memcpy(FContextBuffer + index, Input + i, Len - i);
}

void TMD5::Update(const QByteArray& Input, quint32 Len)
{
    const quint32 n = quint32(std::min<qsizetype>(Input.size(), qsizetype(Len)));
    Update(reinterpret_cast<const unsigned char*>(Input.constData()), n);
}

void TMD5::Update(const QString& Input)
{
    if (Input.isEmpty())
        return;
    const QByteArray utf8 = Input.toUtf8();
    Update(reinterpret_cast<const unsigned char*>(utf8.constData()), quint32(utf8.size()));
}

QByteArray TMD5::Final()
{
    unsigned char bits[8];
    // Saved before padding, because Update counts the padding bytes too.
    Encode(bits, FContextCount, 8);
    const quint32 index = (FContextCount[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, leaving 8 bytes for the length, and adds at least one byte: index 55
    // gives 1, index 56 gives 64, the full size of kPadding.
    const quint32 padLen = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, padLen);
    Update(bits, 8);
    QByteArray digest(16, Qt::Uninitialized);
    Encode(reinterpret_cast<unsigned char*>(digest.data()), FContextState, 16);
    return digest;
}

QString TMD5::AsString()
{
    return Hex(Final());
}

QString TMD5::AsGUID()
{
    const QByteArray d = Final();
    return QLatin1Char('{') + Hex(d.mid(0, 4)) + QLatin1Char('-') + Hex(d.mid(4, 2)) + QLatin1Char('-') +
           Hex(d.mid(6, 2)) + QLatin1Char('-') + Hex(d.mid(8, 2)) + QLatin1Char('-') + Hex(d.mid(10, 6)) +
           QLatin1Char('}');
}

void TMD5::Transform(const unsigned char* Block, quint32 Offset)
{
    const std::array<quint32, 64>& t = SineTable();
    quint32 x[16];
    Decode(x, Block, Offset, 64);
    quint32 a = FContextState[0], b = FContextState[1], c = FContextState[2], d = FContextState[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        quint32 f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (1 + 5 * i) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            // k selects the message word: this round starts 5, 8, 11, 14, 1.
            k = (5 + 3 * i) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        const quint32 next = b + RotateLeft(a + f + x[k] + t[size_t(i)], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    FContextState[0] += a;
    FContextState[1] += b;
    FContextState[2] += c;
    FContextState[3] += d;
}

void TMD5::Encode(unsigned char* Output, const quint32* Input, quint32 Len)
{
    // Len counts bytes and must be a multiple of 4. Shifting keeps the result independent of the
    // host's byte order.
    for (quint32 i = 0, j = 0; j < Len; ++i, j += 4) {
        Output[j] = static_cast<unsigned char>(Input[i]);
        Output[j + 1] = static_cast<unsigned char>(Input[i] >> 8);
        Output[j + 2] = static_cast<unsigned char>(Input[i] >> 16);
        Output[j + 3] = static_cast<unsigned char>(Input[i] >> 24);
    }
}

void TMD5::Decode(quint32* Output, const unsigned char* Input, quint32 Offset, quint32 Len)
{
    const unsigned char* p = Input + Offset;
    for (quint32 i = 0, j = 0; j < Len; ++i, j += 4)
        Output[i] = quint32(p[j]) | quint32(p[j + 1]) << 8 | quint32(p[j + 2]) << 16 | quint32(p[j + 3]) << 24;
}

std::shared_ptr<IMD5> NewMD5()
{
    return std::make_shared<TMD5>();
}
