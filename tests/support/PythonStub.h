#pragma once
// A loopback server of the tests written in Python, running for one test: the script prints its
// port on its first line and serves until it is killed.

#include <QProcess>
#include <QString>
#include <QStringList>

class TPythonStub {
public:
    explicit TPythonStub(const QString& script, const QStringList& args = {})
    {
        FProcess.start(QStringLiteral("python3"), QStringList{script} + args);
        if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(10000))
            Port = FProcess.readLine().trimmed().toInt();
    }
    ~TPythonStub()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    TPythonStub(const TPythonStub&) = delete;
    TPythonStub& operator=(const TPythonStub&) = delete;

    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(path); }
    int Port = 0;

private:
    QProcess FProcess;
};
