#pragma once
// One HTTP(S) request through libcurl, synchronous. The client verifies the peer's certificate
// and host name (against CAFile when set, else the system's store), follows redirects and fails
// a reply whose status is 400 or more with EHttpError holding the reply's status line
// ("HTTP/1.1 404 Not Found"); transport failures (connection, TLS, time-out) raise EHttpError
// with libcurl's message.

#include "Errors.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class EHttpError : public EQvError {
public:
    using EQvError::EQvError;
};

// One part of a multipart/form-data body: a field with its content, or a file read from Path.
struct THttpFormPart {
    QString Name;
    QByteArray Content;  // a field's content
    QString Path;        // a file part's file
    QString ContentType; // with its parameters ("application/json; charset=utf-8")
    bool IsFile = false;
};

struct THttpRequest {
    QString Method = QStringLiteral("GET"); // GET, POST, PUT, PATCH, DELETE, ...
    QString Url;
    // Header lines as sent: name, value.
    QList<QPair<QString, QString>> Headers;
    QByteArray Body;
    bool HasBody = false;
    QList<THttpFormPart> Parts; // a multipart body when not empty
    // Basic authorisation sent with the first request.
    bool BasicAuth = false;
    QString UserName, Password;
    QString UserAgent;
    int ConnectTimeoutMs = 0; // 0: the library's default (300 s)
    // The longest time the transfer may move less than a byte a second once connected (the
    // wait for the reply included); 0: THttpClient::DefaultStallSeconds.
    int ReadTimeoutMs = 0;
    int MaxRedirects = 15;
    bool Tls12Only = true; // TLS 1.2 and nothing else
    QString CAFile;        // certificates the peer is verified against; empty: the system's
    // The reply's body goes to this file instead of Body when set (the file is created).
    QString OutputFile;
    // false: a reply with status 400 or more is returned like any other (a SOAP fault comes with
    // status 500 and its answer is in the body).
    bool RaiseForStatus = true;

    // The value of the header of that name (case ignored); empty when none.
    QString Header(const QString& name) const;
    bool HasHeader(const QString& name) const;
    void SetHeader(const QString& name, const QString& value);
};

struct THttpResponse {
    int Status = 0;
    QString StatusLine; // of the last reply (after redirects), without the line end
    QByteArray Body;
    QString ContentType; // the media type, lower-cased, without parameters
    QString Charset;     // the charset parameter, lower-cased; empty when none
};

class THttpClient {
public:
    // The stall bound of a request that sets none of its own, in seconds: generous, for a
    // server that works long over its answer, yet no endless wait.
    static inline int DefaultStallSeconds = 300;
    THttpResponse Perform(const THttpRequest& Request);
};

// The text with every character that may not stand in a URL's query percent-encoded (as UTF-8);
// "&" and "=" stay, so name=value pairs keep their shape.
QString EncodeQuery(const QString& Text);
// application/x-www-form-urlencoded of one name or value.
QString EncodeFormComponent(const QString& Text);
// The reply body as text in the charset the reply declares (UTF-8 and Latin-1 known; anything
// else, and none, as Windows-1252).
QString DecodeBody(const QByteArray& Body, const QString& Charset);
