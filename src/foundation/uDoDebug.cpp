#include "uDoDebug.h"

#include "Cp1252.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "ProgramFolder.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kDefaultFile = QStringLiteral("tracemsg.txt");

// The default binding while inactive; a named type so Tracing can recognise it.
struct TCollector {
    TDoDebug* Owner;
    void operator()(const QString& s) const { Owner->CollectMsg(s); }
};
} // namespace

int AppendTraceText(const QString& path, const QString& s)
{
    QByteArray line;
    line.reserve(s.size() + 4);
    if (s.startsWith(QLatin1String(">>")))
        line.append("\r\n", 2);
    line.append(ToCp1252(s));
    line.append("\r\n", 2);

    // Plain system calls: this runs for every log line, and a buffered file object would only
    // add a copy and an allocation per call. Trace and log lines tell what a session did (names,
    // statements), so the files are created owner-only and a symlink at their place is not
    // written through.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno ? errno : EIO;
    int rc = WriteAllBytes(fd, line);
    if (::close(fd) != 0 && rc == 0)
        rc = errno ? errno : EIO;
    return rc;
}

TDoDebug::TDoDebug()
{
    SetActive(false);
    debugcomp.clear();
    isservice = false;
    Qvp_logfname.clear();
    bWriteFlag = true;
    IsRapidPost = false;
}

TDoDebug::~TDoDebug()
{
    tracefile.Clear();
}

void TDoDebug::SetActive(bool value)
{
    fActive = value;
    if (filename.isEmpty())
        filename = kDefaultFile;
    if (!isservice && value && QFile::exists(filename))
        QFile::remove(filename);
    if (value) {
        Msg = [this](const QString& s) { WriteMsg(s); };
        if (!isservice)
            WriteMsg(exedetails);
    } else {
        Msg = TCollector{this};
    }
}

bool TDoDebug::Tracing() const
{
    if (!Msg)
        return false;
    if (Msg.target<TCollector>())
        return !isservice && !debugcomp.isEmpty();
    return true;
}

void TDoDebug::WriteMsg(const QString& s)
{
    if (!bWriteFlag)
        return;
    // The connection-number table is never traced.
    if (s.contains(QLatin1String("connectinfo"), Qt::CaseInsensitive))
        return;
    const int rc = AppendTraceText(filename, s);
    if (rc != 0) {
        Log(QStringLiteral("Trace message ") + s);
        Log(QStringLiteral("WriteMsg failed with error ") + QString::number(rc));
    }
}

void TDoDebug::CollectMsg(const QString& s)
{
    if (!isservice && !debugcomp.isEmpty())
        tracefile.Add(s);
}

void TDoDebug::Log(const QString& s)
{
    if (OnLog)
        OnLog(s);
    if (isservice && !IsRapidPost)
        return;
    if (Qvp_logfname.isEmpty())
        Qvp_logfname = kDefaultFile;
    const int rc = AppendTraceText(Qvp_logfname, s);
    if (rc != 0) {
        // One note about the failure, written the same way; a failing note is dropped.
        AppendTraceText(Qvp_logfname, QStringLiteral("Log message ") + s);
        AppendTraceText(Qvp_logfname, QStringLiteral("Log failed with error ") + QString::number(rc));
    }
}

void WriteTraceLine(const QString& s)
{
    static const QString folder = [] {
        const QString f = ProgramFolder();
        QDir::setCurrent(f);
        return f;
    }();
    if (!QFile::exists(folder + QStringLiteral("/traceequaltotrue.txt")))
        return;
    const QString file =
        folder + QStringLiteral("/dLog") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
        QStringLiteral(".txt");
    const int rc = AppendTraceText(file, s);
    if (rc != 0)
        throw EQvError(QStringLiteral("Cannot write %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(rc))));
}
