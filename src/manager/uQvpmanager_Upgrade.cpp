// "Upgrade Version": the upgrade panel, the run of the schema upgrade manager inside the
// application session's transaction, the default structures of each newer version and the
// import history.
//
// Where DDL commits (MariaDB/MySQL) the one transaction cannot hold the run: a session lock
// (TSessionLock) taken before anything changes keeps a second upgrade of the same database out
// until the run ends, and a journal table lets a run after a failed one resume. On PostgreSQL the
// run holds its transaction (TTransactionHold), so the commits of the steps and saves inside it
// become savepoints and a failure rolls all back.

#include "uQvpmanager.h"
#include "uQvpmanagerPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uDbDrivers.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMessages.h"
#include "uQvProvider.h"
#include "uSessionLock.h"
#include "uTransactionHold.h"
#include "uUpdateMgr.h"
#include "uUpgradeJournal.h"
#include "uXDS.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Runs a statement with the bound text values :p1, :p2, ... on the session.
void ExecBound(TDBManager& dbm, const QString& sql, const QStringList& values = {})
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        q->parambyname(QStringLiteral("p") + QString::number(i + 1))->SetAsString(values[i]);
    q->execsql();
}

QString FirstValue(TDBManager& dbm, const QString& sql, const QStringList& values = {})
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        q->parambyname(QStringLiteral("p") + QString::number(i + 1))->SetAsString(values[i]);
    q->open();
    const QString v = q->eof() ? QString() : q->fieldbyname(QStringLiteral("v"))->AsString();
    q->close();
    return v;
}

const char* const kLocalLanguageWarning = "The target version doesn\u2019t support your local language. The upgrade "
                                          "process may cause Data Loss. Do you want to continue. ";

} // namespace

QString TfmQvpmanger::UpgradeLockName(const QString& ProjectName)
{
    QString name = LowerCase(ProjectName);
    name.replace(u'\\', u'.');
    return QStringLiteral("qvupgrade.") + name;
}

void TfmQvpmanger::ClearStructureCache()
{
    const TGeneralFunctions& gf = *Dbm->gf;
    if (gf.AppName.isEmpty() || !IsBaseFileName(gf.AppName))
        return;
    const QDir folder(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
    for (const QFileInfo& f : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFile::remove(f.filePath());
}

void TfmQvpmanger::PrepareUpgradePanel()
{
    CreateProvider();
    TGeneralFunctions& gf = *Dbm->gf;
    if (IsBaseFileName(gf.AppName))
        QDir().mkpath(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
    QDir().mkpath(gf.StartPath + QStringLiteral("temp"));
    gf.appverno = QStringLiteral("7.4.3.0");
    ClearStructureCache();
    sxml = Qvpro->GetStructure(QStringLiteral("qvprops"), QStringLiteral("app"), QString(), QString());
    const TXMLNode root = sxml ? sxml->DocumentElement() : TXMLNode();
    if (root && root.HasAttribute(QStringLiteral("appverno")))
        gf.appverno = root.Attributes(QStringLiteral("appverno"));
    ebUappdbusername->setText(Dbm->Connection ? Dbm->Connection->ProjectName : QString());
    ebUappappname->setText(Dbm->Connection ? Dbm->Connection->ConnectionName : QString());
    ebUappCurrentver->setText(gf.appverno);
    ebUappTargetver->setText(gf.exeverno);
    const double app = gf.GetNumericVerNo(gf.appverno), exe = gf.GetNumericVerNo(gf.exeverno);
    // An application at the program's version made by an earlier build may lack the program's
    // own additions: the upgrade brings them, and leaves the version as it is.
    if (app < exe || (app == exe && !TupdateMgr::MissingAdditions(*Qvpro).isEmpty()))
        gf.dbmflag = QStringLiteral("qvpman");
    else
        btnUappUpgrade->setEnabled(false);
}

bool TfmQvpmanger::HasLocalLanguage()
{
    std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select * from qvlangsource"));
    try {
        x->open();
    } catch (const EQvError& e) {
        LogLine(QStringLiteral("uQvpmanger\\HasLocalLanguage"), e.Message());
        // Only the server's undefined-table code says the table is missing (an application older
        // than it); a table there but unreadable is told with the server's own words and code.
        // Nothing is changed either way.
        const auto* server = dynamic_cast<const ESqlError*>(&e);
        const QString code = server ? server->NativeCode() : QString();
        if (code == u"42P01" || code == u"1146")
            throw EQvError(QStringLiteral("This application cannot be upgraded: its language table qvlangsource is "
                                          "missing, so the languages it uses cannot be checked. Nothing has been "
                                          "changed."));
        throw EQvError(QStringLiteral("This application cannot be upgraded: its language table qvlangsource cannot "
                                      "be read (%1%2), so the languages it uses cannot be checked. Nothing has been "
                                      "changed.")
                           .arg(e.Message().simplified(),
                                code.isEmpty() ? QString() : QStringLiteral("; error code ") + code));
    }
    bool local = false;
    while (!x->eof() && !local) {
        local = LowerCase(Trim(x->fieldbyname(QStringLiteral("FONTCHARSET"))->AsString())) != QLatin1String("default");
        x->next();
    }
    x->close();
    return local;
}

void TfmQvpmanger::btnUappUpgradeClick()
{
    StepProgress();
    StepProgress();
    StepProgress();
    if (HasLocalLanguage()
        && MessageDlg(QString::fromUtf8(kLocalLanguageWarning), mtWarning, TMsgDlgButtons{mbYes, mbNo}, mbNo) != mrYes)
        return;
    const QString appName = Dbm->gf->AppName;
    // The session ends with the upgrade: its log file is taken now.
    const QString logFile = Dbm->gf->DoDebug->Qvp_logfname;
    NotImportedFolders.clear();
    UnreadDefaultFiles.clear();
    if (UpdateVersion()) {
        // Where statements of the steps failed, how many and where each is logged with its step.
        // A failed statement of a step leaves the version as it was: what it should have made
        // is still to be made, by the next Upgrade once the cause is mended.
        QString text;
        if (UpgradeFailedStepStatements > 0) {
            text = QStringLiteral("%1 statements of the upgrade steps failed; the application stays at version %2; fix "
                                  "the logged causes and run Upgrade again\rEach is logged with its step in %3")
                       .arg(UpgradeFailedStepStatements)
                       .arg(UpgradeKeptVersion, QDir::toNativeSeparators(logFile));
        } else {
            text = UpperCase(appName) + QStringLiteral(" application has been upgraded successfully ");
            if (UpgradeFailedStatements > 0)
                text += QStringLiteral("\r%1 statements of the upgrade steps failed; each is logged with its step in %2")
                            .arg(UpgradeFailedStatements)
                            .arg(QDir::toNativeSeparators(logFile));
        }
        ShowMessage(text);
        if (!NotImportedFolders.isEmpty())
            ShowMessage(QStringLiteral("The definitions of these default-structure folders were not imported, "
                                       "since the definition import is not available:\r")
                        + NotImportedFolders.join(u'\r'));
        if (!UnreadDefaultFiles.isEmpty())
            ShowMessage(QStringLiteral("These default structure files could not be read, so their structures were not "
                                       "imported:\r")
                        + UnreadDefaultFiles.join(u'\r'));
        if (forupgrade)
            ShowImportHistory();
    } else if (!UpgradeFailedAt.isEmpty()) {
        ShowMessage(QStringLiteral("Failed to upgrade application\rThe last definition that failed: ") + UpgradeFailedAt);
    } else {
        ShowMessage(QStringLiteral("Failed to upgrade application"));
    }
    forupgrade = false;
    ShowAppLoginPanel();
    ShowUpgradePanel();
    ClearUpgradeFields();
}

void TfmQvpmanger::btnUappCancelClick()
{
    FreeSession();
    ShowAppLoginPanel();
    ShowUpgradePanel();
    ClearUpgradeFields();
}

namespace {

// Said wherever a second upgrade of the same application is kept out: by the session lock (of
// either build) or, on PostgreSQL, by the settings row another session holds.
const QString kAnotherUpgradeRunning =
    QStringLiteral("Another upgrade of this application is running. Please try again when it has ended.");

} // namespace

bool TfmQvpmanger::UpdateVersion()
{
    ErrorStr.clear();
    bool result = false;
    SetStatus(lblUstatus, QStringLiteral("Please wait..."));
    TGeneralFunctions& gf = *Dbm->gf;
    const QString connectionName = Dbm->Connection ? Dbm->Connection->ConnectionName : QString();
    const TDbKind kind = Dbm->Connection ? Dbm->Connection->Kind() : TDbKind::Unknown;
    std::unique_ptr<TupdateMgr> um;
    std::unique_ptr<TXDS> x;
    std::unique_ptr<TTransactionHold> hold;
    // While an upgrade runs, a lost connection ends it instead of being re-established: a new
    // session would hold neither the run's transaction nor its session lock.
    auto refusal = std::make_unique<TReconnectRefusal>(Dbm->Connection, [] {
        throw EUpgradeFatal(QStringLiteral("The connection to the database was lost during the upgrade"));
    });
    std::unique_ptr<TSessionLock> sessionLock;
    try {
        UpgradeFailedStatements = 0;
        UpgradeFailedStepStatements = 0;
        UpgradeKeptVersion = gf.appverno;
        UpgradeFailedAt.clear();
        um = std::make_unique<TupdateMgr>(Qvpro.get());
        if (OnUpgradeManager)
            OnUpgradeManager(*um);
        StepProgress();
        um->pb = [this] { StepProgress(); };
        um->pbtm = [this](const QString& text) { SetStatus(lblUstatus, text); };
        if (um->CheckforPatches()) {
            x.reset(Dbm->GetXDS(nullptr));
            StepProgress();
            // On PostgreSQL the settings-row lock alone keeps a second upgrade out: it is not
            // waited for, so that the second is refused before it holds anything the first needs.
            x->SetSqlText(kind == TDbKind::MsSql
                              ? QStringLiteral("select * from qvprops") + gf.forupdate + QStringLiteral(" where name = 'app'")
                              : QStringLiteral("select * from qvprops where name = 'app' ") + gf.forupdate
                                    + (kind == TDbKind::Postgre ? QStringLiteral("nowait") : QString()));
            const bool locked = TUpgradeJournalSql::SessionLocked(kind);
            const bool journaled = !TUpgradeJournalSql::Create(kind).isEmpty();
            if (locked) {
                // The settings-row lock ends with the first commit: the session lock keeps a
                // second upgrade out until this session ends.
                // The previous build's upgrade takes the same lock by the names alone: both keys
                // are held, so that an upgrade of either build keeps the other out.
                sessionLock = std::make_unique<TSessionLock>(*Dbm);
                if (sessionLock->TakeWithEarlierKey(UpgradeLockName(Dbm->Connection->ProjectName))
                    == TSessionLock::TOutcome::Held)
                    throw EQvError(kAnotherUpgradeRunning);
            }
            if (journaled) {
                um->JournalDone = [this](const QString& item) {
                    return FirstValue(*Dbm, TUpgradeJournalSql::DoneCount(), {item}) != QLatin1String("0");
                };
                um->JournalCut = [this](const QString& item) {
                    return FirstValue(*Dbm, TUpgradeJournalSql::CutCount(), {item}) != QLatin1String("0");
                };
                um->Journal = [this, connectionName, locked](const QString& item, bool starting,
                                                             const QString& message) {
                    const QString now = DateTimeToStr(Now());
                    if (starting) {
                        ExecBound(*Dbm, TUpgradeJournalSql::ForgetItem(), {item});
                        ExecBound(*Dbm, TUpgradeJournalSql::StartItem(), {item, now});
                    } else {
                        ExecBound(*Dbm, TUpgradeJournalSql::EndItem(), {now, message, item});
                    }
                    // Where the run cannot hold one transaction, each row stands as it is written.
                    if (locked && Dbm->InTransaction())
                        Dbm->Commit(connectionName);
                };
            }
            // Where the journal is committed item by item it is made before the run's
            // transaction; on PostgreSQL it lies inside it.
            if (journaled && locked)
                ExecBound(*Dbm, TUpgradeJournalSql::Create(kind));
            if (!Dbm->InTransaction())
                Dbm->StartTransaction(connectionName);
            try {
                x->open();
            } catch (const ESqlError& e) {
                // lock_not_available: another session holds the row, an upgrade of this application.
                if (kind == TDbKind::Postgre && e.NativeCode() == u"55P03")
                    throw EQvError(kAnotherUpgradeRunning);
                throw;
            }
            if (DbFacts(kind).StatementSavepoints)
                hold = std::make_unique<TTransactionHold>(*Dbm, connectionName);
            if (journaled && !locked)
                ExecBound(*Dbm, TUpgradeJournalSql::Create(kind));
            um->RunPatches = [this](const QString& path, const QString& tag) { RunPatchFolder(path, tag); };
            um->ImportVerDefStructures = [this](const QString& path) { ImportDefaultStructuresOnUpgrade(path); };
            um->execUpdate();
            UpgradeFailedStatements = um->FailedStatements;
            forupdate = true;
            um->ExecuteStructImport();
            um->ExecutePatchFilesList();
            UpgradeFailedStepStatements = um->FailedStepStatements;
            StepProgress();
            // Where a step's statement failed, the version and the journal stay: the next
            // upgrade runs the unfinished items again and passes by those the journal has done.
            if (UpgradeFailedStepStatements == 0) {
                sxml->DocumentElement().SetAttributes(QStringLiteral("appverno"), gf.exeverno);
                Qvpro->SetStructure(QStringLiteral("qvprops"), QStringLiteral("app"), QString(), sxml, false);
                // The version is written: the next upgrade starts from it, not from this journal.
                if (journaled)
                    ExecBound(*Dbm, TUpgradeJournalSql::Clear());
            }
            StepProgress();
            if (hold) {
                hold->Commit();
                hold.reset();
            } else if (Dbm->InTransaction()) {
                Dbm->Commit(connectionName);
            }
            result = true;
        }
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
        if (um)
            UpgradeFailedAt = um->LastFailedDefinition;
        // A lost connection is told in one sentence with what stayed; the server's text is logged.
        if (IsConnectionLoss(*Dbm, e))
            ErrorStr = LostConnection(*Dbm, QStringLiteral("uQvpmanger\\UpdateVersion"), e,
                                      DbFacts(kind).StatementSavepoints
                                          ? QStringLiteral("; nothing of the upgrade was kept")
                                          : QStringLiteral("; the steps it completed are kept, and the next "
                                                           "Upgrade goes on after them"))
                           .Message();
        if (ErrorStr.isEmpty())
            ErrorStr = QStringLiteral("The upgrade failed");
    }
    forupdate = false;
    hold.reset();
    if (!ErrorStr.isEmpty()) {
        lblUstatus->clear();
        result = false;
        ShowMessage(ErrorStr);
        LogLine(QStringLiteral("uQvpmanger\\UpdateVersion"), ErrorStr);
        try {
            if (Dbm->InTransaction())
                Dbm->RollBack(connectionName);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("uQvpmanger\\UpdateVersion"), ErrorMessage(e));
        }
        ResetProgress();
        ErrorStr.clear();
    } else {
        lblUstatus->clear();
        ResetProgress();
    }
    um.reset();
    x.reset();
    sxml.reset();
    // The lock goes while the refusal still stands: a lost session has freed it already.
    sessionLock.reset();
    refusal.reset();
    FreeSession();
    return result;
}

void TfmQvpmanger::ImportDefaultStructuresOnUpgrade(const QString& StructPath)
{
    TGeneralFunctions& gf = *Dbm->gf;
    const QString key = Dbm->Connection ? LowerCase(Dbm->Connection->DbType) : QString();
    SetStatus(lblStatus, QString());
    SetStatus(lblStatus, QStringLiteral("Importing default structures...."));
    if (IsBaseFileName(gf.AppName))
        QDir().mkpath(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
    RunPatchFolder(StructPath + QStringLiteral("Patches/BeforeStructImport/") + key
                       + QStringLiteral("Scripts_Before_Struct_Import.sql"),
                   QStringLiteral("VerBSImport"));
    SetStatus(lblStatus, QStringLiteral("Importing default structures. Please wait..."));
    // The compressed files are inflated in a working copy, as for a new application: the shipped
    // folder, perhaps read-only, is only read.
    const std::unique_ptr<QTemporaryDir> work =
        DefaultStructuresWorkingCopy(gf.StartPath, StructPath, QStringLiteral("upgstructs-XXXXXX"));
    const QString dir = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(work->path()));
    TStringList files;
    gf.GetSortedFileList(files, dir + QStringLiteral("*.*"));
    const QString protectedNames = LowerCase(gf.defstrtrns);
    for (int i = files.Count() - 1; i >= 0; --i) {
        const QString entry = files[i];
        if (entry == QLatin1String(".") || entry == QLatin1String("..") || QFileInfo(dir + entry).isDir()) {
            files.Delete(i);
            continue;
        }
        if (!IsPackedFileName(entry))
            continue;
        const QString name = QFileInfo(gf.DeCompressFile(dir + entry)).fileName();
        files.Delete(i);
        if (!QFileInfo::exists(dir + name)) {
            // Its structure cannot be imported; the upgrade goes on, and the file is named to
            // the administrator after it.
            const QString shipped = QDir::toNativeSeparators(StructPath + entry);
            UnreadDefaultFiles << shipped;
            LogLine(QStringLiteral("uQvpmanger\\ImportDefaultStructuresOnUpgrade"),
                    shipped + QStringLiteral(": the compressed default structure file cannot be read; its structure is "
                                             "not imported"));
            continue;
        }
        const QString base = LowerCase(QFileInfo(name).completeBaseName());
        bool take = !protectedNames.contains(base);
        if (!take)
            take = MessageDlg(QStringLiteral("Default structure ") + name
                                  + QStringLiteral(" has been changed. Do you want to overwrite? Yes will overwrite the "
                                                   "structure"),
                              mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, mbNo)
                   == mrYes;
        if (take) {
            if (files.IndexOf(name) < 0)
                files.Add(name);
        } else if (files.IndexOf(name) >= 0) {
            files.Delete(files.IndexOf(name));
            DefStrList << name;
            forupgrade = true;
        }
    }
    // The store logs the changes of the import, and of this folder's import only.
    Qvpro->CreateLog = true;
    if (files.Count() == 0) {
        Qvpro->CreateLog = false;
        gf.DoDebug->Log(QStringLiteral("There are no structures to import."));
        SetStatus(lblStatus, QString());
        return;
    }
    gf.DoDebug->Log(QStringLiteral("Import Structures Started at : ") + DateTimeToStr(Now()));
    gf.DoDebug->Log(QStringLiteral("Import Directory : ") + StructPath);
    if (ImportVerDefStructuresHook) {
        gf.dbmflag = QStringLiteral("import");
        try {
            ImportVerDefStructuresHook(dir, files);
        } catch (...) {
            gf.dbmflag = QStringLiteral("qvpman");
            Qvpro->CreateLog = false;
            throw;
        }
        gf.dbmflag = QStringLiteral("qvpman");
        Qvpro->CreateLog = false;
        gf.DoDebug->Log(QStringLiteral("Import Structures Completed at : ") + DateTimeToStr(Now()));
        SetStatus(lblStatus, QStringLiteral("Defult structures imported successfully"));
    } else {
        // No definition import here: nothing of the folder is imported, and the administrator is told.
        Qvpro->CreateLog = false;
        NotImportedFolders << QDir::toNativeSeparators(StructPath);
        gf.DoDebug->Log(QStringLiteral("Default structures of ") + StructPath
                        + QStringLiteral(" were not imported: the definition import is not available"));
    }
    RunPatchFolder(StructPath + QStringLiteral("Patches/AfterStructImport/") + key
                       + QStringLiteral("Scripts_After_Struct_Import.sql"),
                   QStringLiteral("VerASImport"));
    SetStatus(lblStatus, QString());
}

void TfmQvpmanger::ShowImportHistory()
{
    if (DefStrList.isEmpty() || !fmMessages)
        return;
    fmMessages->setWindowTitle(QStringLiteral("Import History"));
    fmMessages->SetFontSize(10);
    QStringList lines = {QStringLiteral("Below Default Structures has not been Imported.Kindly Compare and Import the "
                                        "structures through Quvera Manager available at below path based on the "
                                        "Database"),
                         QString(), ProgramPath() + QStringLiteral("QvpDefStructs/"), QString()};
    lines += DefStrList;
    for (const QString& l : lines)
        fmMessages->msg->appendPlainText(l);
    if (ShowModalForm)
        ShowModalForm(*fmMessages);
    else
        fmMessages->exec();
    DefStrList.clear();
}
