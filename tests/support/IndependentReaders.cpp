#include "IndependentReaders.h"

#include <QProcess>
#include <QStringList>

namespace readers {

namespace {

// Runs python3 with the script, the input on its standard input; "" or the script's output.
QString RunPython(const QStringList& args, const QByteArray& input, bool* ran = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    if (!p.waitForStarted(30000))
        return QStringLiteral("python3 could not be started");
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return QStringLiteral("the reader did not finish");
    if (ran)
        *ran = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

QString JsonProblems(const QByteArray& utf8)
{
    bool ok = false;
    const QString out = RunPython({QStringLiteral("-m"), QStringLiteral("json.tool")}, utf8, &ok);
    return ok ? QString() : (out.isEmpty() ? QStringLiteral("refused") : out);
}

} // namespace readers
