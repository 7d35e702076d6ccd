#include "uHeadlessJob.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uAppTables.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uRoles.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The value following option name, empty when absent.
QString Option(const QStringList& args, const char* name)
{
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

QStringList Options(const QStringList& args, const char* name)
{
    QStringList out;
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String(name))
            out << args[i + 1];
    return out;
}

// The password: the first line of the file, which only its owner may read or write, or the
// first line of standard input.
QString ReadPassword(const QString& file)
{
    if (!file.isEmpty()) {
        QFile f(file);
        const QFileDevice::Permissions p = f.permissions();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        if (!f.exists())
            throw EQvError(QStringLiteral("The password file does not exist: ") + file);
        if (p & others)
            throw EQvError(QStringLiteral("The password file may be readable only by its owner: ") + file);
        if (!f.open(QIODevice::ReadOnly))
            throw EQvError(QStringLiteral("Cannot read the password file: ") + file);
        return QString::fromUtf8(f.readLine()).trimmed();
    }
    QTextStream in(stdin);
    return in.readLine().trimmed();
}

bool CheckAppUser(TDBManager& dbm, const QString& user, const QString& password)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select * from qvusers where username = :u"));
    x->AssignParam(0, user, QStringLiteral("c"));
    x->open();
    bool ok = false;
    if (!x->eof()) {
        const QString stored = Trim(x->fieldbyname(QStringLiteral("password"))->AsString());
        const QString digest = TAppTables::PasswordDigest(password);
        TXField* accesscode = x->findfield(QStringLiteral("accesscode"));
        const QString code = accesscode ? accesscode->AsString() : QString();
        if (x->findfield(QStringLiteral("pwd")) && accesscode && !code.isEmpty())
            ok = dbm.gf->EncryptPassword(digest, code) == stored;
        if (!ok)
            ok = digest == stored;
        if (!ok)
            ok = dbm.gf->EncryptStr(password) == stored;
    }
    x->close();
    return ok;
}

// Jobs run scripts that may change any row, so the runner takes only an administrator: a user
// who is active (the flags active and actflag, where the table has them, are "t" in any case,
// null or empty) and whose stored roles (the user's own group and the rows of
// qvuserlevelgroups) include "default".
bool MayRunJobs(TDBManager& dbm, const QString& user)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select * from qvusers where username = :u"));
    x->AssignParam(0, user, QStringLiteral("c"));
    x->open();
    if (x->eof())
        return false;
    for (const char* flag : {"active", "actflag"})
        if (TXField* f = x->findfield(QLatin1String(flag))) {
            const QString v = Trim(f->AsString());
            if (!v.isEmpty() && v.compare(QLatin1String("t"), Qt::CaseInsensitive) != 0)
                return false;
        }
    QStringList roles;
    if (TXField* g = x->findfield(QStringLiteral("usergroup")))
        roles << g->AsString();
    x->close();
    std::unique_ptr<TXDS> r(dbm.GetXDS(nullptr));
    r->SetSqlText(QStringLiteral("select usergroup from qvuserlevelgroups where username = :u"));
    r->AssignParam(0, user, QStringLiteral("c"));
    r->open();
    for (; !r->eof(); r->next())
        roles << r->fieldbyname(QStringLiteral("usergroup"))->AsString();
    r->close();
    return HasRole(roles.join(u','), QStringLiteral("default"));
}

void Fail(const QString& message)
{
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
}

} // namespace

bool IsHeadlessJob(const QStringList& args)
{
    return args.contains(QLatin1String("--run-job")) || args.contains(QLatin1String("--files-to-db"));
}

int RunHeadlessJob(const QStringList& args)
{
    const QString job = Option(args, "--run-job");
    const QString app = Option(args, "--app");
    const QString user = Option(args, "--user");
    const bool filesToDb = args.contains(QLatin1String("--files-to-db"));
    try {
        if (app.isEmpty())
            throw EQvError(QStringLiteral("Application name should not be empty"));
        if (user.isEmpty())
            throw EQvError(QStringLiteral("User name should not be empty"));
        if (!filesToDb && job.isEmpty() && !args.contains(QLatin1String("--queue")))
            throw EQvError(QStringLiteral("Job name should not be empty"));
        const QString password = ReadPassword(Option(args, "--password-file"));
        if (password.isEmpty())
            throw EQvError(QStringLiteral("Password should not be empty"));

        const QString folder = QDir::currentPath() + u'/';
        auto dbm = std::make_unique<TDBManager>();
        TGeneralFunctions& gf = *dbm->gf;
        QDir().mkpath(folder + QStringLiteral("Errorslog"));
        gf.DoDebug->Qvp_logfname = folder + QStringLiteral("Errorslog/qvpjoberrorlog.txt");
        gf.connectionname = app;
        gf.AppName = app;
        dbm->remoteOpen = false;
        dbm->ConnectToDatabase(app);
        if (!dbm->ErrorStr.isEmpty())
            throw EQvError(dbm->ErrorStr);
        if (!CheckAppUser(*dbm, user, password))
            throw EQvError(QStringLiteral("Invalid Username or Password"));
        if (!MayRunJobs(*dbm, user))
            throw EQvError(QStringLiteral("The user ") + user
                           + QStringLiteral(" may not run jobs: only an active user with the role default can."));
        // A service session: no user at a screen.
        gf.username = user;
        gf.IsService = true;
        gf.StartPath = folder;
        gf.marvexpath = folder;
        gf.Qvp_logstr = DateTimeToStr(Now()) + QStringLiteral(" :") + user;
        gf.userroles = QStringLiteral("default");
        TQvProvider provider(dbm.get());
        {
            TDoCoreAction engine(&provider);
            engine.isScheduled = true;
            if (filesToDb) {
                engine.FilesToDB();
            } else {
                gf.usergroup = engine.GetUserGroup(user);
                engine.ScriptDataFromTable = args.contains(QLatin1String("--queue"));
                engine.jobid = Option(args, "--jobid");
                engine.JobVal = Option(args, "--jobval");
                engine.SchJobid = Option(args, "--schjobid");
                engine.ScriptParamList = Options(args, "--param");
                engine.ExecuteScript(job);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        Fail(ErrorMessage(e));
        return 1;
    }
}
