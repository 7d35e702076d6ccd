#pragma once
// A small FTP client in passive mode over libcurl: sign in to a server, store local files under
// remote paths (below the account's start folder; missing folders are made when CreateFolders
// is set, else the store fails), sign out.
//
// The host, port, user name and password are options of the transfer, never parts of a URL
// text that could be traced or logged; libcurl's own tracing stays off. Failures raise EQvError
// with a message that names what failed; the words of a refused data connection ("can't open
// data connection"), a connection the peer reset ("connection reset by peer") and a server that
// closed the control connection ("connection closed gracefully") are part of the message in those
// cases, so callers can tell them apart.

#include <QString>

#include <memory>

class TFtpStore {
public:
    TFtpStore();
    ~TFtpStore();
    TFtpStore(const TFtpStore&) = delete;
    TFtpStore& operator=(const TFtpStore&) = delete;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    bool Passive = true;
    // Seconds for the connect, for a server reply and for a stalled transfer.
    int TimeoutSeconds = 30;
    // Whether Store makes the remote folders that are missing.
    bool CreateFolders = true;

    // Signs in; raises when the server cannot be reached or refuses the login.
    void Connect();
    // Stores the local file under the remote path (relative to the start folder, "/" between
    // folders), replacing a file there. Every part is percent-encoded; a part holding CR, LF or
    // NUL (which would end the command) is refused before anything is sent. Raises on failure.
    void Store(const QString& localPath, const QString& remotePath);
    // Fetches the remote file (relative to the start folder) into the local file, replacing it
    // only when the whole file arrived. Raises on failure.
    void Retrieve(const QString& remotePath, const QString& localPath);
    // Deletes the remote file. Raises on failure.
    void Delete(const QString& remotePath);
    // Makes the folder name inside the remote folder (the start folder when empty). Raises on
    // failure, also when the folder exists.
    void MakeDir(const QString& folder, const QString& name);
    // Signs out and closes the connection; nothing when not connected.
    void Disconnect();
    bool Connected() const { return FConnected; }

    // "host" or "host:port" as settings write it: the host part and the port (Port when none).
    static void SplitHostPort(const QString& text, QString& host, int& port, int defaultPort = 21);
    // The message for local settings (the file settingsFile) without FTP details: the entry they
    // go in and its form.
    static QString MissingDetailsMessage(const QString& settingsFile);
    // The message of a failed libcurl call (its CURLcode, the error buffer's text and the last
    // FTP reply code), with the words callers look for where they apply.
    static QString FailureText(int code, const QString& detail, long response);

private:
    // The URL of a remote path: every part percent-encoded.
    QByteArray UrlOf(const QString& remotePath) const;
    // Runs FTP commands (no transfer) on the connection.
    void Commands(const QStringList& commands);

    struct TImpl;
    std::unique_ptr<TImpl> d;
    bool FConnected = false;
};
