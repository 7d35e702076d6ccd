#pragma once
// MD5 (RFC 1321) as an object that keeps its running state, so a digest can be built from
// several pieces.
//
// Final does not start over: it pads and appends the bit count to the running state and returns
// the digest, leaving the object in that padded state. Hashing something new needs Init first;
// a second Final on the same object gives another value (the digest of the padded stream). The
// transform is written out here rather than borrowed from a library because no library digest
// lets Final go on from the padded state.
//
// AsString gives upper-case digits; callers that store or compare digests lower-case them.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class IMD5 {
public:
    virtual ~IMD5() = default;
    virtual void Init() = 0;
    // Adds the first Len bytes of Input (all of it when Len is larger).
    virtual void Update(const QByteArray& Input, quint32 Len) = 0;
    // Adds the UTF-8 bytes of the text; an empty text adds nothing.
    virtual void Update(const QString& Input) = 0;
    // The 16 digest bytes.
    virtual QByteArray Final() = 0;
    // Final as 32 upper-case hexadecimal digits.
    virtual QString AsString() = 0;
    // Final as "{8-4-4-4-12}" upper-case digits, bytes in digest order (not reordered as GUID
    // texts usually are).
    virtual QString AsGUID() = 0;
};

class TMD5 : public IMD5 {
public:
    TMD5();
    void Init() override;
    void Update(const QByteArray& Input, quint32 Len) override;
    void Update(const QString& Input) override;
    QByteArray Final() override;
    QString AsString() override;
    QString AsGUID() override;

private:
    void Update(const unsigned char* Input, quint32 Len);
    // The block transform over the 64 bytes of Block starting at Offset.
    void Transform(const unsigned char* Block, quint32 Offset);
    // Words to little-endian bytes and back.
    static void Encode(unsigned char* Output, const quint32* Input, quint32 Len);
    static void Decode(quint32* Output, const unsigned char* Input, quint32 Offset, quint32 Len);

    quint32 FContextState[4];
    quint32 FContextCount[2]; // bits hashed, low word first
    unsigned char FContextBuffer[64];
};

// A new digest object, already initialised.
std::shared_ptr<IMD5> NewMD5();
