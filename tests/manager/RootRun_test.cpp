// A run started by hand as root in a runner folder that another account owns: it is refused at its
// start, naming the owner, and leaves nothing behind that the account's own runs would then fail
// on. The built qvpmanager is started as cron starts it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOther = 65534;

// Every entry below a folder, as paths relative to it.
QStringList Entries(const QString& folder)
{
    QStringList out;
    QDir d(folder);
    for (const QFileInfo& i : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        out << i.fileName();
        if (i.isDir() && !i.isSymLink())
            for (const QString& e : Entries(i.filePath()))
                out << i.fileName() + u'/' + e;
    }
    out.sort();
    return out;
}

void GiveToOther(const QString& path)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOther, kOther), 0) << path.toStdString();
}

TEST(RootRun, InAFolderOfAnotherAccountIsRefusedBeforeAnythingIsMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a run as root is refused in another account's folder";
    const struct {
        const char* name;
        QStringList args;
        bool otherOwnsProgramFolder; // else the drop folder is the other account's
    } cases[] = {
        {"a job in another account's program folder", {"--run-job", "bulkemail"}, true},
        {"files-to-db in another account's program folder", {"--files-to-db"}, true},
        {"files-to-db whose drop folder is another account's", {"--files-to-db"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString program = tmp.path() + QStringLiteral("/runner");
        const QString drop = program + QStringLiteral("/Qvp_FilesToDB");
        ASSERT_TRUE(QDir().mkpath(drop));
        QFile apps(program + QStringLiteral("/qvapps.xml"));
        ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
        // A listed application whose server is not there: a run let past its start would make its
        // error log's folder before it failed to connect.
        apps.write("<apps><rootrun><type>db</type><db>postgre</db><dbcon>127.0.0.1:1/rootrun</dbcon></rootrun></apps>\n");
        apps.close();
        QFile pw(program + QStringLiteral("/pw"));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write("Some_pw1\n");
        pw.close();
        ASSERT_EQ(::chmod(QFile::encodeName(pw.fileName()).constData(), 0600), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
        if (c.otherOwnsProgramFolder) {
            for (const QString& p : {program, drop, program + QStringLiteral("/qvapps.xml"), program + QStringLiteral("/pw")})
                GiveToOther(p);
        } else {
            GiveToOther(drop);
        }
        const QString owned = c.otherOwnsProgramFolder ? program : drop;
        const QStringList before = Entries(program);

        QProcess p;
        p.setWorkingDirectory(program);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QVPMANAGER_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QV_MANAGER_EXE),
                c.args + QStringList{"--app", "rootrun", "--user", "someone", "--password-file", program + "/pw"});
        ASSERT_TRUE(p.waitForFinished(120000)) << "the run did not end";
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("This run is root's, but ") + owned + QStringLiteral(" belongs to nobody: run it as nobody "
                                                                                   "(a run as root would leave folders that account cannot use); nothing was made")))
            << err.toStdString();
        EXPECT_EQ(Entries(program), before) << "the run made something";
    }
    // In a folder of root's own the run goes on past its start (to the server that is not there).
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    ASSERT_TRUE(QDir().mkpath(own.path() + QStringLiteral("/Qvp_FilesToDB")));
    QFile apps(own.path() + QStringLiteral("/qvapps.xml"));
    ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
    apps.write("<apps><rootrun><type>db</type><db>postgre</db><dbcon>127.0.0.1:1/rootrun</dbcon></rootrun></apps>\n");
    apps.close();
    QProcess p;
    p.setWorkingDirectory(own.path());
    p.start(QStringLiteral(QV_MANAGER_EXE), {"--files-to-db", "--app", "rootrun", "--user", "someone"});
    p.write("Some_pw1\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000)) << "the run did not end";
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("This run is root's"))) << err.toStdString();
    EXPECT_TRUE(QFileInfo(own.path() + QStringLiteral("/Errorslog")).isDir()) << err.toStdString();
}

} // namespace
