/*
 * Checks printer and file names, builds the argument list for lp and runs it as a child process.
 * PrintLocal picks the destination from a setting and either calls RunLp or copies the bytes to a
 * path itself; PrintNetwork goes through RunLp with a host and queue. Failures leave as EQvError,
 * so a normal return means that lp ended with code 0 or the bytes were written.
 */
#include "UDirectPrint.h"

#include "Errors.h"
#include "uGeneralFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace DirectPrint {

bool IsValidPrinterName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    for (QChar c : name)
        if (c.isSpace() || c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

bool IsValidBaseName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'-') || name == u'.' || name == QStringLiteral(".."))
        return false;
    // The test for ".." also refuses a harmless name such as "a..b".
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    for (QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

QString FileUnderStartPath(TGeneralFunctions* gf, const QString& name)
{
    if (!IsValidBaseName(name))
        throw EQvError(QStringLiteral("Invalid file name '%1': a name without a folder is expected").arg(name));
    // The two parts are joined as they are, so StartPath must end with its own separator; without
    // gf the bare name is returned.
    return (gf ? gf->StartPath : QString()) + name;
}

QStringList LpArguments(const QString& host, const QString& queue, const QString& file)
{
    QStringList a;
    if (!host.isEmpty())
        a << QStringLiteral("-h") << host;
    if (!queue.isEmpty())
        a << QStringLiteral("-d") << queue;
    // "--" ends the options, so a file name starting with "-" is still read as a file. Host "srv",
    // queue "q1" and "a.txt" give: -h srv -d q1 -o raw -- a.txt.
    a << QStringLiteral("-o") << QStringLiteral("raw") << QStringLiteral("--") << file;
    return a;
}

void RunLp(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProgram(QStringLiteral("lp"));
    p.setArguments(args);
    // Merging the channels lets lp's error text arrive in readAll below, where it becomes the
    // message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted(10000))
        throw EQvError(QStringLiteral("The print command lp could not be started"));
    if (!p.waitForFinished(timeoutMs)) {
        // An lp that hangs has printed nothing anyone can count on: it is stopped, and the print
        // fails (a process still running reads as a normal exit with code 0).
        p.kill();
        p.waitForFinished(5000);
        throw EQvError(QStringLiteral("Printing failed: lp did not finish within %1 seconds").arg(timeoutMs / 1000.0));
    }
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw EQvError(QStringLiteral("Printing failed: ") + (out.isEmpty() ? QStringLiteral("lp reported an error") : out));
}

void PrintLocal(TGeneralFunctions* gf, const QString& file)
{
    const QString dest = gf ? gf->GetRegistry(QStringLiteral("dosprinter")).trimmed() : QString();
    if (dest.isEmpty()) {
        RunLp(LpArguments(QString(), QString(), file));
        return;
    }
    if (QDir::isAbsolutePath(dest)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw EQvError(QStringLiteral("Unable to read ") + file);
        // The source is opened before the destination is truncated, so a source that cannot be
        // opened leaves the destination as it was.
        const QByteArray bytes = in.readAll();
        QFile out(dest);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            throw EQvError(QStringLiteral("Unable to write to ") + dest);
        return;
    }
    if (!IsValidPrinterName(dest))
        throw EQvError(QStringLiteral("Invalid printer name '%1' in the setting dosprinter").arg(dest));
    RunLp(LpArguments(QString(), dest, file));
}

void PrintNetwork(const QString& host, const QString& queue, const QString& file)
{
    if (!IsValidPrinterName(host))
        throw EQvError(QStringLiteral("Invalid printer host '%1'").arg(host));
    if (!IsValidPrinterName(queue))
        throw EQvError(QStringLiteral("Invalid printer name '%1'").arg(queue));
    RunLp(LpArguments(host, queue, file));
}

}  // namespace DirectPrint
