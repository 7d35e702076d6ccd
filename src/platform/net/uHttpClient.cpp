#include "uHttpClient.h"

#include "Cp1252.h"

#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

void GlobalInit()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

struct TTransfer {
    QByteArray* Body = nullptr;
    QFile* File = nullptr;
    QString StatusLine;
    bool WriteFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    if (t->File) {
        if (t->File->write(data, qint64(n)) != qint64(n)) {
            t->WriteFailed = true;
            return 0;
        }
    } else {
        t->Body->append(data, qsizetype(n));
    }
    return n;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/"))
        t->StatusLine = QString::fromLatin1(line);
    return n;
}

struct TCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct TMimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

QByteArray Utf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

QString THttpRequest::Header(const QString& name) const
{
    for (const auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QString();
}

bool THttpRequest::HasHeader(const QString& name) const
{
    for (const auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void THttpRequest::SetHeader(const QString& name, const QString& value)
{
    for (auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    Headers.append({name, value});
}

namespace {

// A line break in a name or value would start a header of its own, a NUL cut it short.
bool Breaks(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

// An HTTP token: letters, digits and !#$%&'*+-.^_`|~, at least one.
bool IsToken(const QString& s)
{
    static const QLatin1String marks("!#$%&'*+-.^_`|~");
    if (s.isEmpty())
        return false;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || marks.contains(ch)))
            return false;
    }
    return true;
}

} // namespace

THttpResponse THttpClient::Perform(const THttpRequest& Request)
{
    // The method goes into the request line and the user agent into a header as they stand, and
    // a NUL would end the URL early: a request that would go out as something else is refused
    // before anything is opened or sent.
    if (!IsToken(Request.Method))
        throw EHttpError(QStringLiteral("The HTTP method \"") + QString(Request.Method).replace(QChar(0), u' ').simplified()
                         + QStringLiteral("\" is not a token and is not sent"));
    if (Breaks(Request.UserAgent))
        throw EHttpError(QStringLiteral("The HTTP header \"User-Agent\" holds a line break or NUL character and is not sent"));
    if (Request.Url.contains(QChar(0)))
        throw EHttpError(QStringLiteral("The URL holds a NUL character and is not sent"));
    GlobalInit();
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl)
        throw EHttpError(QStringLiteral("The HTTP client cannot start"));
    CURL* c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {0};
    THttpResponse response;
    TTransfer transfer;
    transfer.Body = &response.Body;
    std::unique_ptr<QFile> file;
    if (!Request.OutputFile.isEmpty()) {
        file = std::make_unique<QFile>(Request.OutputFile);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EHttpError(QStringLiteral("Cannot create ") + Request.OutputFile);
        transfer.File = file.get();
    }

    const QByteArray url = Utf8(Request.Url);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, Request.MaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(Request.MaxRedirects));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (Request.Tls12Only)
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    const QByteArray caFile = QFile::encodeName(Request.CAFile);
    if (!Request.CAFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (Request.ConnectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(Request.ConnectTimeoutMs));
    // Less than one byte a second for that long counts as a stalled transfer, the wait for the
    // reply included; without a bound of its own a request has the default one, never an
    // endless wait.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     Request.ReadTimeoutMs > 0 ? long((Request.ReadTimeoutMs + 999) / 1000) : long(std::max(1, DefaultStallSeconds)));
    const QByteArray agent = Utf8(Request.UserAgent);
    if (!Request.UserAgent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    const QByteArray user = Utf8(Request.UserName), password = Utf8(Request.Password);
    if (Request.BasicAuth) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    std::unique_ptr<curl_slist, TSlistFree> headers;
    // A header that would break its line is refused rather than sent as something else.
    for (const auto& h : Request.Headers)
        if (Breaks(h.first) || Breaks(h.second))
            throw EHttpError(QStringLiteral("The HTTP header \"") + QString(h.first).replace(QChar(0), u' ').simplified()
                             + QStringLiteral("\" holds a line break or NUL character and is not sent"));
    for (const auto& h : Request.Headers) {
        const QByteArray line = Utf8(h.first) + ": " + Utf8(h.second);
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    }
    // libcurl adds "Expect: 100-continue" to larger bodies; plain servers do not answer it.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const QByteArray method = Request.Method.toUpper().toLatin1();
    std::unique_ptr<curl_mime, TMimeFree> mime;
    QList<QByteArray> keep; // texts libcurl reads while it sends
    if (!Request.Parts.isEmpty()) {
        mime.reset(curl_mime_init(c));
        for (const THttpFormPart& p : Request.Parts) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            keep << Utf8(p.Name) << Utf8(p.ContentType);
            curl_mime_name(part, keep[keep.size() - 2].constData());
            if (p.IsFile) {
                keep << QFile::encodeName(p.Path);
                if (curl_mime_filedata(part, keep.last().constData()) != CURLE_OK)
                    throw EHttpError(QStringLiteral("Cannot read ") + p.Path);
            } else {
                curl_mime_data(part, p.Content.constData(), size_t(p.Content.size()));
            }
            if (!p.ContentType.isEmpty())
                curl_mime_type(part, keep[keep.size() - (p.IsFile ? 2 : 1)].constData());
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, Request.Body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Request.Body.size()));
    }
    if (method != "GET" && method != "POST")
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    const CURLcode rc = curl_easy_perform(c);
    if (file)
        file->close();
    if (rc != CURLE_OK) {
        const QString message = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        throw EHttpError(message);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.Status = int(status);
    response.StatusLine = transfer.StatusLine;
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type) {
        const QString full = QString::fromLatin1(type);
        const QStringList parts = full.split(u';');
        response.ContentType = parts.first().trimmed().toLower();
        for (int i = 1; i < parts.size(); ++i) {
            const QString p = parts[i].trimmed();
            if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
                response.Charset = p.mid(8).remove(u'"').trimmed().toLower();
        }
    }
    if (status >= 400 && Request.RaiseForStatus)
        throw EHttpError(response.StatusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(status) : response.StatusLine);
    return response;
}

QString EncodeQuery(const QString& Text)
{
    static const QByteArray keep = QByteArrayLiteral("-._~!$'()*+,;=:@/?&%");
    const QByteArray bytes = Text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || keep.contains(ch))
            out += QChar(u);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

QString EncodeFormComponent(const QString& Text)
{
    const QByteArray bytes = Text.toUtf8();
    QString out;
    for (char ch : bytes) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '*')
            out += QChar(u);
        else if (u == ' ')
            out += u'+';
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

QString DecodeBody(const QByteArray& Body, const QString& Charset)
{
    if (Charset == QLatin1String("utf-8") || Charset == QLatin1String("utf8"))
        return QString::fromUtf8(Body);
    if (Charset == QLatin1String("iso-8859-1") || Charset == QLatin1String("latin1"))
        return QString::fromLatin1(Body);
    return FromCp1252(Body);
}
