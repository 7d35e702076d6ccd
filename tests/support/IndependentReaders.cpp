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

const char kMailScript[] = R"(
import sys, email, email.policy
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
mode = sys.argv[1]
if mode == 'header':
    v = msg[sys.argv[2]]
    sys.stdout.write('' if v is None else str(v))
    sys.exit(0)
problems = []
for part in msg.walk():
    for d in part.defects:
        problems.append('%s: %s' % (part.get_content_type(), d.__class__.__name__))
    for name, value in part.items():
        for d in getattr(value, 'defects', ()):
            problems.append('%s: %s' % (name, d.__class__.__name__))
sys.stdout.write('\n'.join(problems))
)";

} // namespace

QString JsonProblems(const QByteArray& utf8)
{
    bool ok = false;
    const QString out = RunPython({QStringLiteral("-m"), QStringLiteral("json.tool")}, utf8, &ok);
    return ok ? QString() : (out.isEmpty() ? QStringLiteral("refused") : out);
}

QString MailProblems(const QByteArray& message)
{
    bool ok = false;
    const QString out = RunPython({QStringLiteral("-c"), QString::fromUtf8(kMailScript), QStringLiteral("check")}, message, &ok);
    return ok ? out : QStringLiteral("the reader failed: ") + out;
}

QString MailHeader(const QByteArray& message, const QString& name)
{
    return RunPython({QStringLiteral("-c"), QString::fromUtf8(kMailScript), QStringLiteral("header"), name}, message);
}

} // namespace readers
