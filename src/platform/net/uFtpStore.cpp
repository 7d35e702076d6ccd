#include "uFtpStore.h"

#include "Errors.h"

#include <QFile>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStringList>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host name, an IPv4 address or a bracketed IPv6 address: nothing that could end the host part
// of the URL early or carry credentials.
bool IsHostText(const QString& host)
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])$"));
    return re.match(host).hasMatch();
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* f = static_cast<QFile*>(user);
    const qint64 n = f->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

struct TFtpStore::TImpl {
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {0};
    QByteArray user, password;

    ~TImpl()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

TFtpStore::TFtpStore() : d(std::make_unique<TImpl>())
{
    GlobalInit();
}

TFtpStore::~TFtpStore() = default;

void TFtpStore::SplitHostPort(const QString& text, QString& host, int& port, int defaultPort)
{
    host = text.trimmed();
    port = defaultPort;
    const int colon = host.lastIndexOf(u':');
    // "h:port"; a bracketed IPv6 address keeps its colons.
    if (colon > 0 && host.indexOf(u']') < colon) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            port = p;
            host = host.left(colon);
        }
    }
}

QString TFtpStore::MissingDetailsMessage(const QString& settingsFile)
{
    return QStringLiteral("FTP server details are not found in Qvprops: add the entry "
                          "<ftp>host[:port],user,password</ftp> to ")
           + settingsFile;
}

QString TFtpStore::FailureText(int code, const QString& detail, long response)
{
    const auto rc = CURLcode(code);
    QString text = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail;
    switch (rc) {
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        text = QStringLiteral("Can't open data connection: ") + text;
        break;
    case CURLE_GOT_NOTHING:
        text = QStringLiteral("Connection Closed Gracefully: ") + text;
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (text.contains(QStringLiteral("reset"), Qt::CaseInsensitive))
            text = QStringLiteral("Connection reset by peer: ") + text;
        else
            // The server ended the connection: an orderly close on its side.
            text = QStringLiteral("Connection Closed Gracefully: ") + text;
        break;
    default:
        break;
    }
    if (response == 425)
        text = QStringLiteral("Can't open data connection: ") + text;
    return text;
}

namespace {

QString FailureOf(CURL* c, CURLcode rc, const char* error)
{
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    return TFtpStore::FailureText(int(rc), QString::fromUtf8(error), response);
}

} // namespace

void TFtpStore::Connect()
{
    Disconnect();
    if (!IsHostText(Host))
        throw EQvError(QStringLiteral("Invalid FTP host name"));
    CURL* c = curl_easy_init();
    if (!c)
        throw EQvError(QStringLiteral("The FTP client could not be created"));
    d->curl = c;
    d->user = Username.toUtf8();
    d->password = Password.toUtf8();
    d->error[0] = 0;
    const QByteArray url = QByteArrayLiteral("ftp://") + Host.toUtf8() + '/';
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PORT, long(Port));
    curl_easy_setopt(c, CURLOPT_USERNAME, d->user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, d->password.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->error);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(TimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(TimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(TimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // Passive: no PORT address is offered (libcurl's default is passive, EPSV then PASV).
    curl_easy_setopt(c, CURLOPT_FTPPORT, static_cast<char*>(nullptr));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, Passive ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, CreateFolders ? long(CURLFTP_CREATE_DIR_RETRY) : 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    // The sign-in: the start folder without a listing.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const QString text = FailureOf(c, rc, d->error);
        curl_easy_cleanup(c);
        d->curl = nullptr;
        throw EQvError(text);
    }
    FConnected = true;
}

namespace {

void CheckRemoteName(const QString& name)
{
    for (const QChar ch : name)
        if (ch == u'\r' || ch == u'\n' || ch == QChar(0))
            throw EQvError(QStringLiteral("Invalid remote file name: it holds a line break or NUL"));
}

size_t WriteToFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* f = static_cast<QSaveFile*>(user);
    const qint64 n = f->write(buffer, qint64(size * count));
    return n < 0 ? 0 : size_t(n);
}

} // namespace

QByteArray TFtpStore::UrlOf(const QString& remotePath) const
{
    // Every folder and the file name are escaped, so no name can reach another folder or a
    // command of its own.
    QByteArray path;
    const QStringList parts = remotePath.split(u'/');
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray part = parts[i].toUtf8();
        char* escaped = curl_easy_escape(d->curl, part.constData(), int(part.size()));
        if (i > 0)
            path += '/';
        path += escaped;
        curl_free(escaped);
    }
    return QByteArrayLiteral("ftp://") + Host.toUtf8() + '/' + path;
}

void TFtpStore::Store(const QString& localPath, const QString& remotePath)
{
    if (!d->curl || !FConnected)
        throw EQvError(QStringLiteral("Not connected to the FTP server"));
    CheckRemoteName(remotePath);
    QFile f(localPath);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"%1\". %2").arg(localPath, f.errorString()));
    const QByteArray url = UrlOf(remotePath);
    CURL* c = d->curl;
    d->error[0] = 0;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, CreateFolders ? long(CURLFTP_CREATE_DIR_RETRY) : 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_APPEND, 0L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFromFile);
    curl_easy_setopt(c, CURLOPT_READDATA, &f);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    if (rc != CURLE_OK)
        throw EQvError(FailureOf(c, rc, d->error));
}

void TFtpStore::Retrieve(const QString& remotePath, const QString& localPath)
{
    if (!d->curl || !FConnected)
        throw EQvError(QStringLiteral("Not connected to the FTP server"));
    CheckRemoteName(remotePath);
    QSaveFile f(localPath);
    if (!f.open(QIODevice::WriteOnly))
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(localPath, f.errorString()));
    const QByteArray url = UrlOf(remotePath);
    CURL* c = d->curl;
    d->error[0] = 0;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &f);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (rc != CURLE_OK)
        throw EQvError(FailureOf(c, rc, d->error));
    if (!f.commit())
        throw EQvError(QStringLiteral("Cannot write file \"%1\". %2").arg(localPath, f.errorString()));
}

void TFtpStore::Commands(const QStringList& commands)
{
    if (!d->curl || !FConnected)
        throw EQvError(QStringLiteral("Not connected to the FTP server"));
    // Every command is checked before the list is built, and the list is owned while it lives,
    // so a refused name leaves nothing behind.
    for (const QString& command : commands)
        CheckRemoteName(command);
    struct TListFree {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };
    std::unique_ptr<curl_slist, TListFree> list;
    const auto append = [&list](const QByteArray& text) {
        curl_slist* longer = curl_slist_append(list.get(), text.constData());
        if (!longer)
            throw EQvError(QStringLiteral("Out of memory for the FTP commands"));
        (void)list.release();
        list.reset(longer);
    };
    // Commands go before libcurl's own folder changes: they start from the sign-in folder,
    // wherever an earlier transfer of the connection left it.
    char* entry = nullptr;
    if (curl_easy_getinfo(d->curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
        append(QByteArrayLiteral("CWD ") + entry);
    for (const QString& command : commands)
        append(command.toUtf8());
    CURL* c = d->curl;
    d->error[0] = 0;
    const QByteArray url = QByteArrayLiteral("ftp://") + Host.toUtf8() + '/';
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_QUOTE, list.get());
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    list.reset();
    if (rc != CURLE_OK)
        throw EQvError(FailureOf(c, rc, d->error));
}

void TFtpStore::Delete(const QString& remotePath)
{
    Commands({QStringLiteral("DELE ") + remotePath});
}

void TFtpStore::MakeDir(const QString& folder, const QString& name)
{
    QStringList commands;
    if (!folder.isEmpty())
        commands.append(QStringLiteral("CWD ") + folder);
    commands.append(QStringLiteral("MKD ") + name);
    Commands(commands);
}

void TFtpStore::Disconnect()
{
    FConnected = false;
    if (d->curl) {
        // Cleaning up sends QUIT on the cached connection.
        curl_easy_cleanup(d->curl);
        d->curl = nullptr;
    }
}
