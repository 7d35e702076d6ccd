#pragma once
// The AES-128 string cipher of stored values and its text framing.
//
// Enciphered text is the hexadecimal form (two upper-case digits per byte) of:
//   4 bytes   number of plain bytes, unsigned 32-bit little-endian
//   16 * k    the plain bytes enciphered with AES-128 in ECB mode, the last block filled up with
//             zero bytes first; no block at all for an empty plain text
// so n plain bytes give 8 + 32 * ceil(n / 16) digits. Deciphering gives back every deciphered
// byte, the zero fill of the last block included: the length field is not used to cut it off,
// because stored values have always been read that way and callers trim instead.
//
// Key rule: the first 16 bytes of the key text form the key, filled up with zero bytes when the
// text is shorter; bytes after the 16th do not count.
//
// The cipher itself is OpenSSL's. Each thread keeps one cipher context, so a session may be used
// on any thread, one at a time.

#include "Errors.h"

#include <QByteArray>

// A damaged enciphered text: the data after the length field is not whole blocks.
class EAESError : public EQvError {
public:
    using EQvError::EQvError;
};

// Value and Key are 8-bit texts; the result is upper-case hexadecimal.
QByteArray AESEncryptString(const QByteArray& Value, const QByteArray& Key);

// Value is hexadecimal of either case; a single digit left at the end is read alone.
// Raises EConvertError for a pair that is not hexadecimal, EQvError "Stream read error" for
// fewer than 4 bytes and EAESError "Invalid buffer size for decryption" when the rest is not
// whole 16-byte blocks (an empty rest included).
QByteArray AESDecryptString(const QByteArray& Value, const QByteArray& Key);
