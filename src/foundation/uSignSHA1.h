#pragma once
// RSA-SHA1 signatures for the evaluator's SignSHA1_B64: a text signed with a PEM private key
// given by the caller, the signature returned as one line of base64.
//
// The key must be an unencrypted PEM private key in any form OpenSSL's PEM reader takes
// (PKCS#8 "PRIVATE KEY", traditional "RSA PRIVATE KEY", ...). No pass phrase is ever asked for:
// an encrypted key is refused with an error instead of prompting on the terminal, which would
// hang a session that serves without a user. Key and message are converted to 8-bit text
// (Windows-1252) and those bytes are what is read and signed. For an RSA key the signature is
// RSASSA-PKCS1-v1_5 over SHA-1, as long as the modulus (2048 bits: 256 bytes, 344 characters).
//
// Every failure raises EQvError with a message naming the cause; a partial or empty signature
// is never returned. The object holds no state, so one may be shared or created per call.

#include <QString>

class TSignSHA1 {
public:
    TSignSHA1();
    ~TSignSHA1();

    QString SignSHA1_B64(const QString& PrivateKey, const QString& Msg);
};
