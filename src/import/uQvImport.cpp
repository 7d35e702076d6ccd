// The rapid import job: the definition keys, the job row, the loading step, the workers, the
// outcome with its status words and file moves.
#include "uQvImport.h"
#include "uImportPrivate.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "RealFolder.h"
#include "Spreadsheet.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uLostConnection.h"
#include "uPgNative.h"
#include "uPrivateFiles.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

std::mutex& ImportLock()
{
    static std::mutex lock;
    return lock;
}

namespace {

// The fifteen keys of a definition with the type their column is registered with.
struct TKey {
    const char* name;
    char type;
};
constexpr TKey kKeys[] = {
    {"QvImpTransid", 'c'},         {"QvImpTextQualifier", 'c'},      {"QvImpMapInFile", 'c'},
    {"QvImpHeaderRows", 'n'},      {"QvImpPrimayField", 'c'},        {"QvImpGroupField", 'c'},
    {"QvImpFieldSeperator", 'c'},  {"QvImpMapFields", 'c'},          {"QvImpThreadCount", 'n'},
    {"QvImpProcName", 'c'},        {"QvImpBindToTStruct", 'c'},      {"QvImpStdColumnWidth", 'n'},
    {"QvImpIgnoreFldException", 'c'}, {"QvImpOnlyAppend", 'c'},     {"QvImpProcessMode", 'c'},
};

bool IsT(const QString& v)
{
    return LowerCase(Trim(v)) == QLatin1String("t");
}

bool IsF(const QString& v)
{
    return LowerCase(Trim(v)) == QLatin1String("f");
}

// The workbook read by readPath (its open descriptor), its messages naming it as shownAs.
TSheetRows ReadBook(const QString& readPath, const QString& shownAs)
{
    try {
        return ReadXlsxActiveSheet(readPath);
    } catch (const std::exception& e) {
        throw EQvError(ErrorMessage(e).replace(readPath, shownAs));
    }
}

// "\" and "/" both separate folders in a name the caller gives.
QString Slashed(const QString& s)
{
    QString r = s;
    r.replace(u'\\', u'/');
    return r;
}

// The working folder beside Success/ and Fail/ (the one files-to-db claims into) into which each
// run claims its file, in a folder of its own named by its job id.
constexpr const char* kWorkFolder = kClaimFolder;

// Whether the folder holds an entry of the name (of any kind, a link not followed).
bool EntryThere(int folder, const QString& name)
{
    struct stat st {};
    return ::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           || (errno != ENOENT && errno != ENOTDIR);
}

bool EntryThere(const QString& path)
{
    return EntryThere(AT_FDCWD, path);
}

QString NotThere(const QString& file)
{
    return file + QStringLiteral(" is not there (another run may have loaded and moved it)");
}

} // namespace

TQvImport::TQvImport(TQvProvider* Qvp) : qvprovider(Qvp)
{
    sxds.reset(dbm().GetXDS(nullptr));
}

TQvImport::~TQvImport()
{
    for (auto* x : {mxds.get(), sxds.get()})
        if (x) {
            try {
                x->close();
            } catch (const std::exception&) {
                // A dataset that never opened: nothing to release but the object.
            }
        }
}

TGeneralFunctions& TQvImport::gf() const
{
    return *qvprovider->dbm->gf;
}

TDBManager& TQvImport::dbm() const
{
    return *qvprovider->dbm;
}

QString TQvImport::DbType() const
{
    return qvprovider->dbm->Connection ? LowerCase(qvprovider->dbm->Connection->DbType) : QString();
}

TDbKind TQvImport::Kind() const
{
    return qvprovider->dbm->Connection ? qvprovider->dbm->Connection->Kind() : TDbKind::Unknown;
}

void TQvImport::Trace(const QString& s) const
{
    if (gf().DoDebug && gf().DoDebug->Msg)
        gf().DoDebug->Msg(s);
}

void TQvImport::LogText(const QString& s) const
{
    if (gf().DoDebug)
        gf().DoDebug->Log(s);
}

QString TQvImport::DbNow(bool msSql) const
{
    const TDbKind kind = Kind();
    if (kind == TDbKind::Oracle || kind == TDbKind::Postgre || (msSql && kind == TDbKind::MsSql))
        return QLatin1String(DbFacts(kind).NowFunction);
    return QString();
}

int TQvImport::Totals(int which) const
{
    const int v[] = {InsCnt, UpdCnt, InsCntWithErr, UpdCntWithErr, TotCnt, FailedCount};
    return which >= 0 && which < 6 ? v[which] : 0;
}

QString TQvImport::VarValue(const QString& name) const
{
    return Mainparser ? Mainparser->GetVarValue(name) : QString();
}

int TQvImport::IntKey(const QString& name) const
{
    bool ok = false;
    const int v = Trim(VarValue(name)).toInt(&ok);
    if (!ok)
        throw EQvError(QStringLiteral("'") + VarValue(name) + QStringLiteral("' is not a valid integer value for ")
                       + name);
    return v;
}

QString TQvImport::NewJobId()
{
    // A scheduled job's id alone would repeat: every run of one job carries the same, and two
    // runs started together (or with none given) would share one job row and temporary table.
    // The session's own stamp follows it; only the id's plain characters are kept, as the id
    // names the workers' log files.
    const QString own = gf().NowString();
    if (!ForQvScript)
        return own;
    QString lead;
    for (QChar c : Trim(SchJobid))
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || c == u'-')
            lead += c;
    constexpr int kJobIdWidth = 100; // jobid of the job tables
    lead = lead.left(kJobIdWidth - 1 - int(own.size()));
    return lead.isEmpty() ? own : lead + u'_' + own;
}

QString TQvImport::ActName() const
{
    // The column holds 15 characters; the name is cut the same way wherever it is written or
    // compared, so a longer name still finds its row.
    return DefName.left(15);
}

// ---------------------------------------------------------------------------------------------
// The job

void TQvImport::QvImport(const QString& QvImpDefName, const QString& SourceFilePathAndName,
                         const QString& QvImpUserName)
{
    try {
        if (!Mainparser)
            throw EQvError(QStringLiteral("The rapid import has no evaluator"));
        // A file that is not there (most often one that another run has claimed, loaded and
        // moved meanwhile) is no work, unless a run may have left it claimed: the run ends
        // before any job row or table.
        const QString source = Slashed(SourceFilePathAndName);
        const QString folder = source.contains(u'/') ? source.left(source.lastIndexOf(u'/') + 1) : QStringLiteral("./");
        if (!EntryThere(source) && !EntryThere(folder + QLatin1String(kWorkFolder))) {
            LeftForLater = NotThere(SourceFilePathAndName);
            Trace(LeftForLater);
            return;
        }
        Trace(QStringLiteral("Executing QvImport..."));
        checkForUploadQveJobsTables();
        ImpJobId = NewJobId();
        ImpUsername = QvImpUserName;
        ImpFileName = SourceFilePathAndName;
        CollectScriptVars();
        if (!QvImpDefName.isEmpty()) {
            FromDef = true;
            DefName = QvImpDefName;
            OpenImpDataCDS();
            RegisterDefinitionVars();
        }
        RegisterScriptVars();
        if (OpenImportFolders()) {
            StoreImpdetailsInJobTable();
            DoRapidImport();
        }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        RunLock.reset();
        RunLockKept.reset();
        if (!ImpJobId.isEmpty() && m.startsWith(QStringLiteral("The run of job ") + ImpJobId + QStringLiteral(" lost its lock (")))
            LostLock = m;
        throw EQvError(m);
    }
    RunLock.reset();
    RunLockKept.reset();
}

bool TQvImport::OpenImportFolders()
{
    const QString file = Slashed(ImpFileName);
    const qsizetype slash = file.lastIndexOf(u'/');
    ImportFilePath = slash < 0 ? QStringLiteral("./") : file.left(slash + 1);
    ImpSuccPath = ImportFilePath + QStringLiteral("Success/");
    ImpFailPath = ImportFilePath + QStringLiteral("Fail/");
    WorkFolderPath = ImportFilePath + QLatin1String(kWorkFolder) + u'/';
    ImportFile = file.mid(slash + 1);
    const qsizetype dot = ImportFile.lastIndexOf(u'.');
    // The lower-case extension decides the kind of file and names the moved file; the source
    // and the workbook are found by the name as written (file names are case-sensitive here).
    ImpFileExtnAsWritten = dot < 0 ? QString() : ImportFile.mid(dot);
    ImpFileExtn = LowerCase(ImpFileExtnAsWritten);
    ImpFileNameWOExtn = dot < 0 ? ImportFile : ImportFile.left(dot);
    // Whoever may write the folder may plant links, files or folders of their own at these
    // names: the file is moved only between real folders, Success/, Fail/ and the working
    // folder the program's own.
    QString why;
    FolderFd = TOwnedFd(OpenFolder(ImportFilePath, why));
    if (FolderFd.Get() < 0)
        throw EQvError(QStringLiteral("The folder ") + ImportFilePath + QStringLiteral(" of the import file cannot be opened: ")
                       + why);
    // A job run as root in another account's import folder would leave root's Success/, Fail/
    // and claim folders there, which every later run of that account fails on: refused before
    // anything is made or taken.
    if (gf().IsService) {
        struct stat own {};
        if (::fstat(FolderFd.Get(), &own) == 0)
            if (const QString refused = RootInAnotherAccountsFolder(QDir::cleanPath(ImportFilePath), own.st_uid);
                !refused.isEmpty())
                throw EQvError(refused);
    }
    if (!FolderWritable(FolderFd.Get()))
        throw EQvError(QStringLiteral("The folder ") + ImportFilePath
                       + QStringLiteral(" of the import file cannot be written by this program's user: the file could "
                                        "not be claimed or moved into Success/ or Fail/, and every run would load it "
                                        "again"));
    // Only the types with a loader claim their file: on the others the job ends at its start.
    const bool claims = Kind() == TDbKind::Postgre || Kind() == TDbKind::Oracle;
    const bool sourceThere = EntryThere(FolderFd.Get(), ImportFile);
    if (claims && !sourceThere && !EntryThere(FolderFd.Get(), QLatin1String(kWorkFolder))) {
        LeftForLater = NotThere(ImpFileName);
        Trace(LeftForLater);
        return false;
    }
    // The file first: a refused one leaves no folder made beside it.
    if (sourceThere || !claims)
        TakeSourceFile(FolderFd.Get(), ImportFilePath, ImportFile);
    for (auto [fd, path, name] : {std::tuple{&SuccessFd, ImpSuccPath, QStringLiteral("Success")},
                                  std::tuple{&FailFd, ImpFailPath, QStringLiteral("Fail")}}) {
        *fd = TOwnedFd(OpenOwnSubfolder(FolderFd.Get(), name, why));
        if (fd->Get() < 0)
            throw EQvError(QStringLiteral("The folder ") + path + QStringLiteral(" cannot take the import file after its load (")
                           + why + QStringLiteral("): nothing is loaded"));
    }
    if (!claims)
        return true;
    WorkFd = TOwnedFd(OpenOwnSubfolder(FolderFd.Get(), QLatin1String(kWorkFolder), why));
    if (WorkFd.Get() < 0)
        throw EQvError(QStringLiteral("The folder ") + WorkFolderPath
                       + QStringLiteral(" cannot hold the files the rapid import claims (") + why
                       + QStringLiteral("): nothing is loaded"));
    // The job id names the claim folder: only its plain characters ever reach it.
    if (ImpJobId.isEmpty() || ImpJobId.contains(u'/') || ImpJobId.startsWith(u'.'))
        throw EQvError(QStringLiteral("The job id ") + ImpJobId + QStringLiteral(" cannot name a claim folder"));
    ClaimPath = WorkFolderPath + ImpJobId + u'/';
    // Held before anything is claimed, to the run's end: a claimed file is taken over only by a
    // run that gets this lock, that is once this run is gone. Every session of the run holds it
    // shared (its workers too) and a take-over takes it exclusively, so the run stays known alive
    // while any of its sessions lives. A session made again would not hold it: while it is held,
    // a lost session ends the run.
    if (Kind() == TDbKind::Postgre) {
        RunLockKept = std::make_unique<TReconnectRefusal>(dbm().Connection, [this] {
            throw ELostConnection(LostLockText(QStringLiteral("the connection to the database was lost")));
        });
        RunLock = std::make_unique<TSessionLock>(dbm());
        if (RunLock->TakeShared(RunLockSubject(ImpJobId)) != TSessionLock::TOutcome::Taken)
            throw EQvError(QStringLiteral("The run lock of job ") + ImpJobId + QStringLiteral(" is held by another session"));
    }
    if (EndDeadRuns())
        return true;
    if (!sourceThere || SourceFd.Get() < 0) {
        LeftForLater = NotThere(ImpFileName);
        Trace(LeftForLater);
        return false;
    }
    // A file still being written is left under its name: claimed, it would be split, as a
    // writer that appends by name would write on into a new file of the old name.
    const int settle = FileSettleSeconds();
    struct stat st {};
    if (settle > 0 && ::fstat(SourceFd.Get(), &st) == 0) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long long age = (now.tv_sec - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec);
        if (age < settle * 1000000000LL) {
            LeftForLater = LeftUnsettledLine(ImpFileName, st.st_mtim);
            Trace(LeftForLater);
            return false;
        }
    }
    if (!ClaimSourceFile()) {
        LeftForLater = NotThere(ImpFileName);
        Trace(LeftForLater);
        return false;
    }
    return true;
}

void TQvImport::OpenClaimFolder()
{
    if (ClaimFd.Get() >= 0)
        return;
    QString why;
    ClaimFd = TOwnedFd(OpenOwnSubfolder(WorkFd.Get(), ImpJobId, why));
    if (ClaimFd.Get() < 0)
        throw EQvError(QStringLiteral("The folder ") + ClaimPath
                       + QStringLiteral(" cannot hold the file this run claims (") + why + QStringLiteral("): nothing is loaded"));
}

bool TQvImport::ClaimSourceFile()
{
    OpenClaimFolder();
    const QByteArray name = QFile::encodeName(ImportFile);
    if (::renameat(FolderFd.Get(), name.constData(), ClaimFd.Get(), name.constData()) != 0) {
        const int error = errno;
        RemoveClaimFolder(ImpJobId);
        if (error == ENOENT)
            return false;
        throw EQvError(ImpFileName + QStringLiteral(" cannot be claimed (moved into ") + ClaimPath
                       + QStringLiteral("): ") + QString::fromLocal8Bit(std::strerror(error))
                       + QStringLiteral("; it is not loaded"));
    }
    // The name may have been given to another entry between the check and the claim: what was
    // claimed is checked again, and an entry that is no file for the load is put out of the way.
    struct stat opened {}, claimed {};
    if (::fstat(SourceFd.Get(), &opened) != 0 || ::fstatat(ClaimFd.Get(), name.constData(), &claimed, AT_SYMLINK_NOFOLLOW) != 0
        || opened.st_dev != claimed.st_dev || opened.st_ino != claimed.st_ino) {
        SourceFd = TOwnedFd();
        try {
            TakeSourceFile(ClaimFd.Get(), ClaimPath, ImportFile);
        } catch (const std::exception&) {
            MoveEntry(ClaimFd.Get(), ImportFile, FailFd.Get(), ImportFile);
            RemoveClaimFolder(ImpJobId);
            throw;
        }
    }
    ClaimedFd = TOwnedFd(::fcntl(SourceFd.Get(), F_DUPFD_CLOEXEC, 0));
    ClaimedMark = MarkOf(ClaimedFd.Get());
    Trace(ImportFilePath + ImportFile + QStringLiteral(" is claimed into ") + ClaimPath);
    return true;
}

TQvImport::TFileMark TQvImport::MarkOf(int fd)
{
    TFileMark m;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return m;
    m.size = st.st_size;
    m.mtimeSec = st.st_mtim.tv_sec;
    m.mtimeNsec = st.st_mtim.tv_nsec;
    m.ctimeSec = st.st_ctim.tv_sec;
    m.ctimeNsec = st.st_ctim.tv_nsec;
    return m;
}

bool TQvImport::ClaimedFileChanged() const
{
    return ClaimedFd.Get() >= 0 && !(MarkOf(ClaimedFd.Get()) == ClaimedMark);
}

const QString& TQvImport::WorkPath() const
{
    return ClaimFd.Get() >= 0 ? ClaimPath : ImportFilePath;
}

int TQvImport::WorkFolder() const
{
    return ClaimFd.Get() >= 0 ? ClaimFd.Get() : FolderFd.Get();
}

int TQvImport::FileSettleSeconds()
{
    const QString text = Trim(GetInstallSetting(QStringLiteral("FileSettleSeconds")));
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0)
        throw EQvError(QStringLiteral("The setting FileSettleSeconds of ") + InstallSettingsPath()
                       + QStringLiteral(" [install] is not a whole number of seconds: ") + text);
    return seconds;
}

void TQvImport::TakeSourceFile(int folderFd, const QString& shownAs, const QString& name)
{
    QString why;
    TOwnedFd fd(OpenPlainFileAt(folderFd, name, why));
    if (fd.Get() < 0)
        throw EQvError(shownAs + name + QStringLiteral(" cannot be loaded: ") + why);
    const QString resolved = DescriptorPath(fd.Get());
    if (resolved.isEmpty() || IsPrivateOpenFile(fd.Get(), resolved, SessionPrivateFiles(gf())))
        throw EQvError(shownAs + name + QStringLiteral(" is one of the program's private files: it is not loaded"));
    SourceFd = std::move(fd);
}

QString TQvImport::ReadPath() const
{
    return SourceFd.Get() < 0 ? ImportFile : QStringLiteral("/proc/self/fd/") + QString::number(SourceFd.Get());
}

QString TQvImport::RunLockSubject(const QString& jobid)
{
    return QStringLiteral("qvimport/") + jobid;
}

QString TQvImport::LostLockText(const QString& why) const
{
    return QStringLiteral("The run of job ") + ImpJobId + QStringLiteral(" lost its lock (") + why
           + QStringLiteral("): it writes nothing more, and leaves ") + ImportFilePath + ImpFileNameWOExtn
           + ImpFileExtnAsWritten + QStringLiteral(" claimed in ") + ClaimPath
           + QStringLiteral(" and its rows as they are, for the next run of the job on the file")
           + (PostingBegun ? QStringLiteral(": its workers had begun posting, so some of its rows may be in the database, "
                                            "and that run moves it into ")
                                 + ImpFailPath + QStringLiteral(" without loading it again")
                           : QStringLiteral(": nothing of it was posted, and that run loads it"));
}

void TQvImport::CheckRunLock()
{
    if (!RunLock || !RunLock->Taken())
        return;
    // A lost session raises here (it is not made again while the lock is held).
    std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
    x->close();
    x->SetSqlText(QStringLiteral("select status from qvimpjobs where jobid = :j"));
    x->AssignParam(0, ImpJobId, QStringLiteral("c"));
    x->open();
    const QString status = x->eof() ? QString() : Trim(x->fieldbyname(QStringLiteral("status"))->AsString());
    x->close();
    if (status != QLatin1String("inprogress"))
        throw EQvError(LostLockText(QStringLiteral("a later run took it for dead and marked its rows \"") + status
                                    + u'"'));
}

bool TQvImport::RegisterWorkerSocket(int thread, int fd)
{
    std::lock_guard<std::mutex> hold(ImportLock());
    if (thread < 0)
        return false;
    if (WorkerSockets.size() <= size_t(thread))
        WorkerSockets.resize(size_t(thread) + 1, -1);
    WorkerSockets[size_t(thread)] = fd;
    return fd < 0 || !WorkersStopped;
}

void TQvImport::StopWorkers()
{
    std::lock_guard<std::mutex> hold(ImportLock());
    WorkersStopped = true;
    // A worker takes its socket off the list before it closes it: no other file is shut down.
    for (int fd : WorkerSockets)
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
}

void TQvImport::RemoveClaimFolder(const QString& id) const
{
    if (WorkFd.Get() >= 0)
        ::unlinkat(WorkFd.Get(), QFile::encodeName(id).constData(), AT_REMOVEDIR); // kept when not empty
}

QString TQvImport::MoveClaimed(int from, const QString& fromPath, int to, const QString& toPath)
{
    QStringList failed;
    // The file is found by its name as written and lands under its lower-case extension,
    // replacing a file of that name; the move is made between the open folders, so a link
    // planted at a name is moved (or replaced) itself and nothing outside them changes.
    auto move = [&](const QString& source, const QString& name) {
        const QString reason = MoveEntry(from, source, to, name);
        if (reason.isEmpty())
            return;
        Trace(QStringLiteral("Error in Moving file ") + name + QStringLiteral(" from ") + fromPath
              + QStringLiteral(" to ") + toPath + QStringLiteral(". Error code ") + reason);
        failed << QStringLiteral("the file ") + source + QStringLiteral(" cannot be moved from ") + fromPath
                      + QStringLiteral(" into ") + toPath + QStringLiteral(": ") + reason;
    };
    move(ImpFileNameWOExtn + ImpFileExtnAsWritten, ImpFileNameWOExtn + ImpFileExtn);
    if (ImpFileExtn == QLatin1String(".xls") || ImpFileExtn == QLatin1String(".xlsx"))
        move(ImpFileNameWOExtn + QStringLiteral(".csv"), ImpFileNameWOExtn + QStringLiteral(".csv"));
    if (failed.isEmpty())
        return QString();
    QString text = failed.join(QStringLiteral("; "));
    text[0] = text[0].toUpper();
    return text;
}

bool TQvImport::EndDeadRuns()
{
    // A run that died (killed, the machine down) left its rows "inprogress" and its table for
    // good, and maybe its file claimed. Such a run of this job on this file is known gone when its
    // session lock is free; a live run, of any program folder or machine, still holds its own.
    if (Kind() != TDbKind::Postgre || !qvprovider->TableFound(QStringLiteral("qvimpjobs")))
        return false;
    const QString name = ImpFileNameWOExtn + ImpFileExtnAsWritten;
    QStringList ids;
    {
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        x->SetSqlText(QStringLiteral("select jobid from qvimpjobs where status = 'inprogress' and filename = :f "
                                     "and lower(coalesce(qvimpdefname, '')) = :d"));
        x->AssignParam(0, ImpFileName, QStringLiteral("c"));
        x->AssignParam(1, LowerCase(DefName), QStringLiteral("c"));
        x->open();
        for (; !x->eof(); x->next())
            ids << x->fieldbyname(QStringLiteral("jobid"))->AsString();
        x->close();
    }
    // The claims of this file: the runs' folders in the working folder that hold its name. A run
    // may have died between its claim and its job row, so the folders are looked at, not the rows.
    QStringList claims, empty;
    {
        // The name of a run's claim folder: its job id (a scheduled job's id, "_", the stamp).
        static const QRegularExpression runFolder(QStringLiteral("^([A-Za-z0-9_-]*_)?[0-9]{20,}$"));
        QDir work(WorkFolderPath);
        for (const QString& id : work.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                                QDir::Name)) {
            if (id == ImpJobId)
                continue;
            TOwnedFd sub(::openat(WorkFd.Get(), QFile::encodeName(id).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Get() < 0)
                continue;
            if (EntryThere(sub.Get(), name))
                claims << id;
            else if (runFolder.match(id).hasMatch()
                     && QDir(WorkFolderPath + id)
                            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                empty << id;
        }
    }
    // A run killed between making its claim folder and moving its file in left the folder
    // empty, and no job row: once its lock is free it is removed (a live run holds its own).
    for (const QString& id : std::as_const(empty)) {
        TSessionLock dead(dbm());
        try {
            if (dead.Take(RunLockSubject(id)) != TSessionLock::TOutcome::Taken)
                continue;
        } catch (const std::exception& e) {
            Trace(QStringLiteral("Error in the run lock of job ") + id + QStringLiteral(" : ") + ErrorMessage(e));
            continue;
        }
        RemoveClaimFolder(id);
    }
    const auto rowOf = [&](const QString& table, const QString& columns, const QString& id) {
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        x->SetSqlText(QStringLiteral("select ") + columns + QStringLiteral(" from ") + table
                      + QStringLiteral(" where jobid = :j"));
        x->AssignParam(0, id, QStringLiteral("c"));
        x->open();
        QStringList row;
        if (!x->eof())
            for (const QString& c : columns.split(u','))
                row << Trim(x->fieldbyname(c)->AsString());
        x->close();
        return row;
    };
    for (const QString& id : std::as_const(claims))
        if (!ids.contains(id)) {
            // A claim of another definition's job on a file of this name is that job's.
            const QStringList job = rowOf(QStringLiteral("qvimpjobs"), QStringLiteral("qvimpdefname"), id);
            if (job.isEmpty() || LowerCase(job[0]) == LowerCase(DefName))
                ids << id;
        }
    std::sort(ids.begin(), ids.end());
    bool took = false;
    // A claimed file whose run's lock is held by a session that is no live run of the
    // application (another account of the server, which can read the key from the server's
    // lock list, or a server process that no longer answers) would stay claimed for good while
    // every run ended as if there were no work.
    QString keptFromUs;
    for (const QString& id : std::as_const(ids)) {
        TSessionLock dead(dbm());
        try {
            if (dead.Take(RunLockSubject(id)) != TSessionLock::TOutcome::Taken) {
                if (keptFromUs.isEmpty() && claims.contains(id)) {
                    const QString refused = dead.Refusal(QStringLiteral("the run of job ") + id);
                    if (!refused.isEmpty())
                        keptFromUs = ImportFilePath + name + QStringLiteral(", which the run of job ") + id
                                     + QStringLiteral(" claimed into ") + WorkFolderPath + id
                                     + QStringLiteral("/, cannot be taken over and is not loaded: ") + refused;
                }
                continue;
            }
        } catch (const std::exception& e) {
            // Not known dead: its rows and file stay for a later run.
            Trace(QStringLiteral("Error in the run lock of job ") + id + QStringLiteral(" : ") + ErrorMessage(e));
            continue;
        }
        if (!claims.contains(id)) {
            EndDeadRun(id);
            continue;
        }
        const QString deadPath = WorkFolderPath + id + u'/';
        TOwnedFd deadFd(::openat(WorkFd.Get(), QFile::encodeName(id).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (deadFd.Get() < 0)
            continue; // another run dealt with it meanwhile
        // How far the run had come: no upload row or no start time, it posted nothing; a start
        // time with the row still "inprogress", its workers were posting (each commits in its own
        // session); a row that ended, it had loaded the file and could not move it on.
        const QStringList upload = qvprovider->TableFound(QStringLiteral("qvimpdatauploadjobs"))
                                       ? rowOf(QStringLiteral("qvimpdatauploadjobs"), QStringLiteral("starttime,status"), id)
                                       : QStringList();
        const bool started = !upload.isEmpty() && !upload[0].isEmpty();
        if (!started) {
            if (took)
                continue; // one file a run: the next run takes this one
            EndDeadRun(id);
            OpenClaimFolder();
            const QByteArray n = QFile::encodeName(name);
            if (::renameat(deadFd.Get(), n.constData(), ClaimFd.Get(), n.constData()) != 0) {
                if (errno != ENOENT)
                    throw EQvError(deadPath + name + QStringLiteral(", which the run of job ") + id
                                   + QStringLiteral(" claimed and left, cannot be claimed (moved into ") + ClaimPath
                                   + QStringLiteral("): ") + QString::fromLocal8Bit(std::strerror(errno))
                                   + QStringLiteral("; it is not loaded"));
                continue;
            }
            // A workbook's CSV is written again from the workbook.
            if (ImpFileExtn == QLatin1String(".xls") || ImpFileExtn == QLatin1String(".xlsx"))
                ::unlinkat(deadFd.Get(), QFile::encodeName(ImpFileNameWOExtn + QStringLiteral(".csv")).constData(), 0);
            RemoveClaimFolder(id);
            Trace(deadPath + name + QStringLiteral(", which the run of job ") + id
                  + QStringLiteral(" claimed and left unposted, is taken over into ") + ClaimPath);
            SourceFd = TOwnedFd();
            TakeSourceFile(ClaimFd.Get(), ClaimPath, name);
            ClaimedFd = TOwnedFd(::fcntl(SourceFd.Get(), F_DUPFD_CLOEXEC, 0));
            ClaimedMark = MarkOf(ClaimedFd.Get());
            took = true;
            continue;
        }
        if (upload[1] == QLatin1String("inprogress")) {
            // Some of its rows may be committed: loading the file again could post them twice.
            EndDeadRun(id);
            const QString unmoved = MoveClaimed(deadFd.Get(), deadPath, FailFd.Get(), ImpFailPath);
            RemoveClaimFolder(id);
            throw EQvError(ImportFilePath + name + QStringLiteral(" was being posted by the run of job ") + id
                           + QStringLiteral(", which ended before it finished: some of its rows may be in the "
                                            "database, so it is not loaded again")
                           + (unmoved.isEmpty() ? QStringLiteral(" and is moved into ") + ImpFailPath
                                                : QStringLiteral(". ") + unmoved));
        }
        // Loaded, not moved on: moved now into the folder its outcome named, and its job row
        // takes the status that outcome gave.
        const bool success = upload[1] == QLatin1String("Success");
        const QString unmoved = MoveClaimed(deadFd.Get(), deadPath, success ? SuccessFd.Get() : FailFd.Get(),
                                            success ? ImpSuccPath : ImpFailPath);
        if (!unmoved.isEmpty())
            throw EQvError(ImportFilePath + name + QStringLiteral(" was loaded by the run of job ") + id
                           + QStringLiteral(" and is not loaded again, but it is not moved on: ") + unmoved);
        RemoveClaimFolder(id);
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        x->SetSqlText(QStringLiteral("update qvimpjobs set status = :s where jobid = :j"));
        x->AssignParam(0, success ? QStringLiteral("Success") : QStringLiteral("Error"), QStringLiteral("c"));
        x->AssignParam(1, id, QStringLiteral("c"));
        x->execsql();
        Trace(ImportFilePath + name + QStringLiteral(", loaded by the run of job ") + id
              + QStringLiteral(", is moved on into ") + (success ? ImpSuccPath : ImpFailPath));
    }
    // A file taken over from another dead run is loaded first; the next run names this one.
    if (!keptFromUs.isEmpty()) {
        if (!took)
            throw EQvError(keptFromUs);
        Trace(keptFromUs);
    }
    return took;
}

void TQvImport::EndDeadRun(const QString& id)
{
    const QString ended = QStringLiteral("the run ended before it finished");
    Trace(QStringLiteral("The run of job ") + id + QStringLiteral(" ended before it finished: its rows are marked failed"));
    std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
    x->close();
    x->SetSqlText(QStringLiteral("update qvimpjobs set status = :s where jobid = :j and status = 'inprogress'"));
    x->AssignParam(0, QStringLiteral("Error-") + ended, QStringLiteral("c"));
    x->AssignParam(1, id, QStringLiteral("c"));
    x->execsql();
    if (qvprovider->TableFound(QStringLiteral("qvimpdatauploadjobs"))) {
        QStringList tables;
        x->close();
        x->SetSqlText(QStringLiteral("select temptablename, ttransid from qvimpdatauploadjobs where jobid = :j "
                                     "and status = 'inprogress'"));
        x->AssignParam(0, id, QStringLiteral("c"));
        x->open();
        for (; !x->eof(); x->next()) {
            // Only a name this program gives its tables: the structure, the user, the stamp.
            const QString table = LowerCase(Trim(x->fieldbyname(QStringLiteral("temptablename"))->AsString()));
            const QString trans = LowerCase(Trim(x->fieldbyname(QStringLiteral("ttransid"))->AsString()));
            const QRegularExpression own(QStringLiteral("^(p_)?") + QRegularExpression::escape(trans)
                                         + QStringLiteral("[a-z0-9_]*[0-9]{21,}$"));
            if (!trans.isEmpty() && own.match(table).hasMatch())
                tables << table;
        }
        x->close();
        // A run killed while its file loaded has no upload row yet: its table names its job.
        x->SetSqlText(QStringLiteral("select c.relname as t from pg_class c join pg_namespace n on n.oid = "
                                     "c.relnamespace where n.nspname = current_schema() and c.relkind = 'r' and "
                                     "obj_description(c.oid, 'pg_class') = :d"));
        x->AssignParam(0, RunLockSubject(id), QStringLiteral("c"));
        x->open();
        for (; !x->eof(); x->next()) {
            static const QRegularExpression own(QStringLiteral("^(p_)?[a-z0-9_]*[0-9]{21,}$"));
            const QString table = LowerCase(Trim(x->fieldbyname(QStringLiteral("t"))->AsString()));
            if (own.match(table).hasMatch() && !tables.contains(table))
                tables << table;
        }
        x->close();
        x->SetSqlText(QStringLiteral("Update QvImpDataUploadJobs set status = 'Failed', remarks = :r, updatedon = now() "
                                     "where jobid = :j and status = 'inprogress'"));
        x->AssignParam(0, ended, QStringLiteral("c"));
        x->AssignParam(1, id, QStringLiteral("c"));
        x->execsql();
        for (const QString& t : std::as_const(tables))
            DropTableWithItsPair(t);
    }
}

void TQvImport::CollectScriptVars()
{
    Trace(QStringLiteral("Registering Import data from variables."));
    for (const TKey& k : kKeys) {
        const QString name = QLatin1String(k.name);
        if (Mainparser->VarIndex(name) >= 0)
            ScriptVars << name + u'=' + Mainparser->GetVarValue(name);
    }
}

void TQvImport::OpenImpDataCDS()
{
    Trace(QStringLiteral("Fetching import data from table..."));
    mxds.reset(dbm().GetXDS(nullptr));
    mxds->close();
    mxds->SetBuffered(true);
    // The name is bound: a quote in it cannot change the statement.
    mxds->CDS->SetCommandText(
        QStringLiteral("select QvImpTransid,QvImpTextQualifier,QvImpMapInFile,QvImpHeaderRows,QvImpPrimayField,"
                       "QvImpGroupField,QvImpFieldSeperator,QvImpMapFields,QvImpThreadCount,QvImpProcName,"
                       "QvImpBindToTStruct,QvImpStdColumnWidth,QvImpIgnoreFldException,QvImpOnlyAppend,"
                       "QvImpProcessMode from QvImpDef where ")
        + (gf().SQLLower.isEmpty() ? QStringLiteral("lower") : gf().SQLLower) + QStringLiteral("(QvImpDefName)=:n"));
    mxds->AssignParam(0, LowerCase(DefName), QStringLiteral("c"));
    mxds->open();
    if (mxds->CDS->IsEmpty())
        throw EQvError(QStringLiteral("Specified QvImpDefName ") + DefName + QStringLiteral(" is not found"));
    Trace(QStringLiteral("OpenImpDataCDS ends."));
}

void TQvImport::RegisterDefinitionVars()
{
    Trace(QStringLiteral("Registering import data from table..."));
    TClientDataSet& cds = *mxds->CDS;
    for (const TKey& k : kKeys) {
        const QString name = QLatin1String(k.name);
        TField* f = cds.FindField(name);
        QString v = f ? f->AsString() : QString();
        if (name == QLatin1String("QvImpFieldSeperator"))
            v = v.left(1);
        Mainparser->RegisterVar(name, QChar(QLatin1Char(k.type)), v);
    }
}

void TQvImport::RegisterScriptVars()
{
    Trace(QStringLiteral("Registering import data from ScriptVars..."));
    for (const QString& line : std::as_const(ScriptVars)) {
        const qsizetype eq = line.indexOf(u'=');
        Mainparser->RegisterVar(line.left(eq), u'c', line.mid(eq + 1));
    }
}

void TQvImport::StoreImpdetailsInJobTable()
{
    Trace(QStringLiteral("Storing importdef details in table."));
    try {
        sxds->close();
        sxds->Append(QStringLiteral("qvimpjobs"));
        sxds->Submit(QStringLiteral("Jobid"), ImpJobId, QStringLiteral("c"));
        sxds->Submit(QStringLiteral("Sessionid"), ForQvScript ? gf().d_sessionid : gf().SessionId, QStringLiteral("c"));
        sxds->Submit(QStringLiteral("Username"), ImpUsername, QStringLiteral("c"));
        sxds->Submit(QStringLiteral("JobDate"), DateTimeToStr(dbm().GetServerDateTime()), QStringLiteral("d"));
        sxds->Submit(QStringLiteral("qvimpdefname"), DefName, QStringLiteral("c"));
        sxds->Submit(QStringLiteral("Act_Script_Name"), ForQvScript ? ScriptName : ActionName, QStringLiteral("c"));
        for (const TKey& k : kKeys) {
            const QString name = QLatin1String(k.name);
            QString v = VarValue(name);
            // A key that is no integer fails the loading step with its message; the row takes 0.
            bool isInt = false;
            Trim(v).toInt(&isInt);
            if (k.type == 'n' && !isInt)
                v = QStringLiteral("0");
            sxds->Submit(LowerCase(name), v, k.type == 'n' ? QStringLiteral("n") : QStringLiteral("c"));
        }
        sxds->Submit(QStringLiteral("DBDIRPATH"), VarValue(QStringLiteral("QvpDbDirPath")), QStringLiteral("c"));
        sxds->Submit(QStringLiteral("FILENAME"), ImpFileName, QStringLiteral("c"));
        bool isInt = false;
        const int threads = Trim(VarValue(QStringLiteral("QvImpThreadCount"))).toInt(&isInt);
        sxds->Submit(QStringLiteral("THREADCOUNT"), QString::number(isInt ? threads : 0), QStringLiteral("n"));
        sxds->Submit(QStringLiteral("STATUS"), QStringLiteral("inprogress"), QStringLiteral("c"));
        sxds->Post();
        sxds->close();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        try {
            sxds->ClearEdit();
            sxds->close();
        } catch (const std::exception&) {
            // The failure being reported is the row's.
        }
        Trace(QStringLiteral("Error in storing importdef details: ") + m);
        LogText(gf().Qvp_logstr + QStringLiteral("\\uQvImport\\StoreImpdetailsInJobTable - ") + m);
        throw EQvError(m);
    }
}

void TQvImport::StoreImpdetailsInVariables()
{
    Trace(QStringLiteral("Storing importdef details in variables."));
    Transid = VarValue(QStringLiteral("QvImpTransid"));
    // The folders and the file's name parts: OpenImportFolders, before the job row.
    RapidImportPath = Slashed(VarValue(QStringLiteral("QvpDbDirPath")));
    if (!RapidImportPath.endsWith(u'/'))
        RapidImportPath += u'/';
    RapidImportPath_mount = VarValue(QStringLiteral("QvpRpdImpPath_Mount"));
    Mainparser->RegisterVar(QStringLiteral("QvRapidImportPath"), u'c', RapidImportPath);
    PrimaryFld = Trim(VarValue(QStringLiteral("QvImpPrimayField")));
    GroupFld = Trim(VarValue(QStringLiteral("QvImpGroupField")));
    MapFields = VarValue(QStringLiteral("QvImpMapFields"));
    FldSeperator = VarValue(QStringLiteral("QvImpFieldSeperator"));
    if (FldSeperator.isEmpty())
        FldSeperator = QStringLiteral(",");
    TextQulifier = IsT(VarValue(QStringLiteral("QvImpTextQualifier")));
    MapInFile = IsT(VarValue(QStringLiteral("QvImpMapInFile")));
    HeaderRows = IntKey(QStringLiteral("QvImpHeaderRows"));
    ThreadCount = IntKey(QStringLiteral("QvImpThreadCount"));
    ProcName = Trim(VarValue(QStringLiteral("QvImpProcName")));
    BindToTstruct = !IsF(VarValue(QStringLiteral("QvImpBindToTStruct")));
    IgnoreFldException = IsT(VarValue(QStringLiteral("QvImpIgnoreFldException")));
    StdColWidth = IntKey(QStringLiteral("QvImpStdColumnWidth"));
    if (StdColWidth == 0)
        StdColWidth = 500;
    OnlyAppend = !IsF(VarValue(QStringLiteral("QvImpOnlyAppend")));
    const QString mode = LowerCase(Trim(VarValue(QStringLiteral("QvImpProcessMode"))));
    ImpProcessMode = mode == QLatin1String("only valid data") ? 0 : mode == QLatin1String("stop on error") ? 1 : 2;
    // Counts the job cannot run with, and a job whose rows no worker would take, are refused
    // before anything is loaded: they would end "Success" with nothing posted.
    if (ThreadCount < 1 || ThreadCount > kMaxThreads)
        throw EQvError(QStringLiteral("The thread count %1 is outside 1 to %2").arg(ThreadCount).arg(kMaxThreads));
    if (GroupFld.isEmpty())
        throw EQvError(QStringLiteral("The import definition names no group field: no row would be posted"));
    if (ImpFileExtn == QLatin1String(".xls") || ImpFileExtn == QLatin1String(".xlsx")) {
        ImportFile = ImpFileNameWOExtn + QStringLiteral(".csv");
        const QString book = ImpFileNameWOExtn + ImpFileExtnAsWritten;
        // The CSV is written beside the claimed workbook, and moves on with it.
        if (OnConvertXLToCsvFile)
            OnConvertXLToCsvFile(WorkPath(), book, WorkPath(), ImportFile);
        else
            // The spreadsheet layer raises for a workbook it cannot read, so the load fails with
            // its message instead of loading a file that was never written. The workbook is
            // read through the descriptor that was checked.
            WriteCsv(WorkPath() + ImportFile, ReadBook(ReadPath(), ImportFilePath + book), TCsvEncoding::Ansi);
        // Without a claim the CSV lies in the folder others write: what the load reads is
        // checked again.
        SourceFd = TOwnedFd();
        TakeSourceFile(WorkFolder(), WorkPath(), ImportFile);
    }
    ImportFile = WorkPath() + ImportFile;
}

QString TQvImport::ImportDataIntoTempTable()
{
    Trace(QStringLiteral("Importing data"));
    try {
        StoreImpdetailsInVariables();
        UpdateBackgroundAction();
        Trace(QStringLiteral("Imported data into temporary table successfully for jobid ") + ImpJobId);
        return QString();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(QStringLiteral("Error in importing data into temporary table for jobid ") + ImpJobId + u'-' + m);
        return QStringLiteral("Error-") + m;
    }
}

void TQvImport::DoRapidImport()
{
    errorstr.clear();
    gf().IsUtil = true;
    const QString stamp = QStringLiteral("%1\\%2\\%3")
                              .arg(FormatDateTime(QStringLiteral("ddddd tt"), Now()), gf().AppName, gf().username);
    try {
        const QString type = DbType();
        const TDbKind kind = Kind();
        if (kind != TDbKind::Postgre && kind != TDbKind::Oracle) {
            // No loader, status update or post phase exists for these types: the job ends here,
            // before anything is loaded, and its row says why.
            // A MariaDB session reads "mysql" once connected; the application's described type
            // tells the two apart.
            const pConnection c = qvprovider->dbm->Connection;
            const bool maria = (c && DbKindOf(c->DescribedDbType) == TDbKind::MariaDb)
                               || LowerCase(gf().dbase) == QLatin1String("mariadb");
            const QString name = DbMySqlFamily(kind) ? (maria ? QStringLiteral("MariaDB") : QStringLiteral("MySQL"))
                                                     : QStringLiteral("the database type ") + type;
            const QString text = QStringLiteral("Error-The rapid import is not available on ") + name
                                 + QStringLiteral(": it loads files only on PostgreSQL and Oracle");
            Transid = VarValue(QStringLiteral("QvImpTransid"));
            SetJobRowStatus(ImpJobId, text.left(250));
            throw EQvError(text.left(250));
        }
        QString text = ImportDataIntoTempTable();
        if (!text.isEmpty()) {
            CheckRunLock();
            // Nothing was loaded: a file that stays claimed is loaded by the next run, once.
            QString unmoved = MoveImportFile(QStringLiteral("f"));
            if (!unmoved.isEmpty())
                unmoved += QStringLiteral(" (it stays claimed there, and the next run loads it)");
            text = text.left(250);
            UpdateQvImpJobsStatus(ImpJobId, text);
            DropUnpostedTable();
            throw EQvError(unmoved.isEmpty() ? text : text + QStringLiteral(". ") + unmoved);
        }
        // What was loaded must be the file as it was claimed: one rewritten in place meanwhile is
        // left claimed, unposted, for a later run to load once it has settled.
        if (ClaimedFileChanged()) {
            CheckRunLock();
            LeftForLater = ImpFileName + QStringLiteral(" is left for a later run: it changed while it was read");
            Trace(LeftForLater);
            DropUnpostedTable();
            UpdateQvImpJobsStatus(ImpJobId, (QStringLiteral("Error-The file changed while it was read: it is left claimed in ")
                                             + ClaimPath + QStringLiteral(" for a later run"))
                                                .left(250));
            UpdateQVEJobsStatus(ImpJobId, QStringLiteral("Failed"), QStringLiteral("it changed while it was read"));
            gf().IsUtil = false;
            return;
        }
        UpdateQvDataLoadJobTaskTime(ImpJobId, Transid, ActName(), QStringLiteral("starttime"));
        InsCnt = UpdCnt = InsCntWithErr = UpdCntWithErr = TotCnt = FailedCount = 0;
        QString workerError;
        RunWorkers(workerError);
        // A run that lost its lock moves no file and writes no status.
        CheckRunLock();
        // Rows the load dealt need no count (a scan of the whole table): each took one of the
        // workers, and every worker ran.
        if (workerError.isEmpty() && !LoadDealtEveryRow) {
            const int left = UnassignedRows();
            if (left > 0)
                workerError = QStringLiteral("%1 rows of the temporary table were assigned to no worker").arg(left);
        }
        // The workers have committed their rows: a file that cannot be moved now stays claimed,
        // the job row and the run name the move, and later runs move it on without loading it.
        QString unmoved;
        const auto loaded = [&] {
            return QStringLiteral("The rows are loaded, but ") + unmoved.left(1).toLower() + unmoved.mid(1)
                   + QStringLiteral(" (it stays claimed there: every later run names it, and moves it on once it can "
                                    "without loading it again)");
        };
        const auto status = [&](const QString& word) {
            UpdateQvImpJobsStatus(ImpJobId, unmoved.isEmpty() ? word : (QStringLiteral("Error-") + loaded()).left(250));
        };
        if (!workerError.isEmpty()) {
            unmoved = MoveImportFile(QStringLiteral("f"));
            status(QStringLiteral("Error"));
            // The run's line names the file, where it went and what the other workers may have
            // committed meanwhile.
            UpdateQVEJobsStatus(ImpJobId, QStringLiteral("Failed"),
                                unmoved.isEmpty() ? workerError + QStringLiteral("; the file ") + ImportFilePath
                                                        + ImpFileNameWOExtn + ImpFileExtnAsWritten + QStringLiteral(" of job ")
                                                        + ImpJobId + QStringLiteral(" is moved into ") + ImpFailPath
                                                        + QStringLiteral(": some of its rows may be in the database, so it "
                                                                         "is not loaded again")
                                                  : workerError);
            // A worker whose session was lost (the server restarted, or ended it) leaves no
            // failed-records rows of its own to point into the table: the table goes, as it does
            // after a success, instead of staying behind once per restart.
            if (WorkerSessionLost && !TempTableName.isEmpty())
                DropTableWithItsPair(TempTableName);
        } else {
            const QString summary = GetSummaryText();
            if (FailedCount > 0) {
                unmoved = MoveImportFile(QStringLiteral("f"));
                status(QStringLiteral("Error"));
                UpdateQVEJobsStatus(ImpJobId, QStringLiteral("Failed"), summary);
            } else {
                unmoved = MoveImportFile(QStringLiteral("s"));
                status(QStringLiteral("Success"));
                UpdateQVEJobsStatus(ImpJobId, QStringLiteral("Success"), summary);
                DropTempTable();
            }
        }
        UpdateQvDataLoadJobTaskTime(ImpJobId, Transid, ActName(), QStringLiteral("endtime"));
        if (!unmoved.isEmpty())
            throw EQvError(loaded());
    } catch (const std::exception& e) {
        errorstr = ErrorMessage(e);
        LogText(stamp + QStringLiteral("\\uMain\\DoScheduledAction -") + errorstr);
    }
    gf().IsUtil = false;
    if (!Trim(errorstr).isEmpty()) {
        Trace(QString());
        Trace(stamp + QStringLiteral("\\uMain\\DoScheduledAction - ") + errorstr);
        Trace(QString());
        throw EQvError(errorstr);
    }
    Trace(QStringLiteral("DoRapidImport ends."));
}

void TQvImport::RunWorkers(QString& workerError)
{
    const QString conn = dbm().Connection->ConnectionName;
    std::vector<std::unique_ptr<TImpThread>> workers;
    PostingBegun = true;
    // Each worker is started before the next one is made.
    for (int n = 0; n < ThreadCount && n < kMaxThreads; ++n) {
        auto w = std::make_unique<TImpThread>(*this, conn, n, gf().LocalProps);
        w->UsrName = gf().username;
        w->Resume();
        workers.push_back(std::move(w));
    }
    // While they post, the run's own session idles: it is looked at every few seconds, so a run
    // that lost it (the server ended it, or a later run took the run for dead) stops its workers
    // at once rather than posting on without its lock.
    QString lost;
    const bool watch = RunLock && RunLock->Taken();
    auto checked = std::chrono::steady_clock::now();
    for (;;) {
        if (std::all_of(workers.begin(), workers.end(), [](const auto& w) { return w->Finished(); }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!watch || !lost.isEmpty() || std::chrono::steady_clock::now() - checked < std::chrono::seconds(2))
            continue;
        checked = std::chrono::steady_clock::now();
        try {
            // The job's session and trace are the workers' to read meanwhile (their sign-in, their
            // lines): the look is made under the job's one lock.
            std::lock_guard<std::mutex> hold(ImportLock());
            CheckRunLock();
        } catch (const std::exception& e) {
            lost = ErrorMessage(e);
        }
        if (!lost.isEmpty())
            StopWorkers();
    }
    for (auto& w : workers) {
        w->WaitFor();
        if (!w->ErrorText.isEmpty() && workerError.isEmpty())
            workerError = w->ErrorText;
        WorkerSessionLost = WorkerSessionLost || w->SessionLost;
        w.reset();
    }
    if (!lost.isEmpty())
        throw EQvError(lost);
}

int TQvImport::UnassignedRows()
{
    if (TempTableName.isEmpty())
        return 0;
    std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
    x->close();
    x->SetBuffered(true);
    ImportInternal::CheckName(TempTableName, QStringLiteral("temporary table"));
    QStringList orders;
    for (int n = 0; n < ThreadCount; ++n)
        orders << QuotedStr(QString::number(n));
    x->CDS->SetCommandText(QStringLiteral("select count(*) as n from ") + TempTableName
                           + QStringLiteral(" where ThreadOrder is null or ThreadOrder not in (") + orders.join(u',')
                           + u')');
    try {
        x->open();
    } catch (const std::exception& e) {
        // A table reshaped by the definition's procedure may lack the column: nothing to check.
        Trace(QStringLiteral("Error in counting unassigned rows : ") + ErrorMessage(e));
        return 0;
    }
    const int n = x->CDS->IsEmpty() ? 0 : int(x->CDS->Fields(0)->AsFloat());
    x->close();
    return n;
}

QString TQvImport::MoveImportFile(const QString& outcome)
{
    const bool success = outcome == QLatin1String("s");
    const int to = success ? SuccessFd.Get() : FailFd.Get();
    if (WorkFolder() < 0 || to < 0)
        return QString(); // the job ended before its folders were opened: nothing of it to move
    const QString failed = MoveClaimed(WorkFolder(), WorkPath(), to, success ? ImpSuccPath : ImpFailPath);
    if (failed.isEmpty()) {
        RemoveClaimFolder(ImpJobId);
        return QString();
    }
    return failed;
}

void TQvImport::UpdateQvImpJobsStatus(const QString& jobid, const QString& status)
{
    const TDbKind kind = Kind();
    if (kind == TDbKind::Oracle || kind == TDbKind::Postgre)
        SetJobRowStatus(jobid, status);
}

void TQvImport::SetJobRowStatus(const QString& jobid, const QString& status)
{
    // The run's last status is written only over its own "inprogress": a row a later run marked
    // ended keeps that mark, and the run, which has then lost its lock, ends saying so.
    const bool locked = RunLock && RunLock->Taken();
    bool marked = false;
    try {
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        if (locked) {
            x->SetSqlText(QStringLiteral("with u as (update qvimpjobs set status = :s where jobid = :j and qvimptransid "
                                         "= :t and status = 'inprogress' returning 1) select count(*) as n from u"));
        } else {
            x->SetSqlText(QStringLiteral("Update qvimpjobs set status =:s where jobid = :j and qvimptransid = :t and "
                                         "status = 'inprogress'"));
        }
        x->AssignParam(0, status, QStringLiteral("c"));
        x->AssignParam(1, jobid, QStringLiteral("c"));
        x->AssignParam(2, Transid, QStringLiteral("c"));
        if (locked) {
            x->open();
            marked = !x->eof() && Trim(x->fieldbyname(QStringLiteral("n"))->AsString()) == QLatin1String("0");
            x->close();
        } else {
            x->execsql();
        }
    } catch (const ELostConnection& e) {
        if (locked)
            throw;
        Trace(QStringLiteral(" Error while updating UpdateQvImpJobsStatus : ") + ErrorMessage(e));
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error while updating UpdateQvImpJobsStatus : ") + ErrorMessage(e));
    }
    if (marked)
        throw EQvError(LostLockText(QStringLiteral("a later run took it for dead and marked its rows")));
}

void TQvImport::UpdateQvDataLoadJobTaskTime(const QString& jobid, const QString& transid, const QString& actname,
                                            const QString& column)
{
    const QString now = DbNow(true);
    if (now.isEmpty())
        return;
    // Only the two time columns are ever asked for.
    if (column != QLatin1String("starttime") && column != QLatin1String("endtime"))
        return;
    try {
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        // A job without a definition name wrote its row's actname empty, which the server may
        // keep as null: the row is found either way.
        x->SetSqlText(QStringLiteral("update QvImpDataUploadJobs set ") + column + QStringLiteral(" = ") + now
                      + (actname.isEmpty() ? QStringLiteral(" where (actname is null or actname = '') and")
                                           : QStringLiteral(" where  actname = :a and"))
                      + QStringLiteral(" jobid = :j and Ttransid = :t"));
        int n = 0;
        if (!actname.isEmpty())
            x->AssignParam(n++, actname, QStringLiteral("c"));
        x->AssignParam(n++, jobid, QStringLiteral("c"));
        x->AssignParam(n, transid, QStringLiteral("c"));
        x->execsql();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error in UpdateQvDataLoadJobTaskTime : ") + ErrorMessage(e));
        // The start time tells a later run that this one's workers may have posted: without it
        // a run that died while posting would have its file loaded again.
        if (column == QLatin1String("starttime"))
            throw;
    }
}

QString TQvImport::GetSummaryText() const
{
    if (ImpProcessMode == 1 && FailedCount > 0)
        return QStringLiteral("Error in record no:") + QString::number(TotCnt);
    QString s = QStringLiteral("Total Records:") + QString::number(TotCnt) + QStringLiteral(", Inserted:")
                + QString::number(InsCnt) + QStringLiteral(", Updated:") + QString::number(UpdCnt);
    if (ImpProcessMode == 2)
        return s + QStringLiteral(", Inserted with error:") + QString::number(InsCntWithErr)
               + QStringLiteral(", Updated with error:") + QString::number(UpdCntWithErr);
    return s + QStringLiteral(", Failed:") + QString::number(FailedCount);
}

QString TQvImport::GetOracleVersion()
{
    try {
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        x->SetBuffered(true);
        x->CDS->SetCommandText(
            QStringLiteral("SELECT version FROM PRODUCT_COMPONENT_VERSION  WHERE product LIKE 'Oracle Database%' "));
        x->open();
        const QString v = x->CDS->IsEmpty() ? QString() : x->CDS->FieldByName(QStringLiteral("version"))->AsString();
        x->close();
        return v;
    } catch (const std::exception& e) {
        const QString m = QStringLiteral(" Error in GetOracleVersion function. ") + ErrorMessage(e);
        Trace(m);
        LogText(m);
        return QString();
    }
}

// ---------------------------------------------------------------------------------------------
// The action engine's qvimport

void InstallRapidImport()
{
    TDoCoreAction::QvImportRunner() = [](TDoCoreAction& engine, const QString& def, const QString& file,
                                         const QString& user) {
        TQvImport job(engine.qvp);
        job.Mainparser = engine.CoreParser;
        job.SchJobid = engine.SchJobid;
        job.ActionName = engine.name;
        job.ScriptName = engine.Job_ScriptName;
        job.ForQvScript = engine.ForQvScript;
        try {
            job.QvImport(def, file, user);
        } catch (...) {
            if (!job.JobId().isEmpty())
                engine.ImportJobIds << job.JobId();
            if (!job.LostLock.isEmpty())
                engine.ImportsThatLostTheirLock << job.LostLock;
            throw;
        }
        // A job that left its file for a later run is no failure of this one.
        if (!job.LeftForLater.isEmpty())
            engine.LeftToOtherRuns << job.LeftForLater;
        else if (!job.JobId().isEmpty())
            engine.ImportJobIds << job.JobId();
    };
}
