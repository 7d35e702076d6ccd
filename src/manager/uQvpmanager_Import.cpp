// "Import Structures", the import objects every definition import of the window uses, and the
// default structures of a new application.
#include "uQvpmanager.h"
#include "uQvpmanagerPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDef.h"
#include "uImportDiff.h"
#include "uImportObjects.h"
#include "uImportStructDef.h"
#include "uNevraCloudObj.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uUpdateMgr.h"
#include "uXDS.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

namespace {

// The settings document "app" of the session's application: its attribute "unicode" decides the
// prefix of quoted texts.
void ApplyUnicodeSetting(TDBManager& dbm)
{
    // The text is collected row by row: blobno gives the order of the pieces, and an XML document
    // cut in the middle of a tag can be parsed only once all of them are joined.
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select props from qvprops where name = :n order by blobno"));
    x->parambyname(QStringLiteral("n"))->SetAsString(QStringLiteral("app"));
    x->open();
    QString props;
    while (!x->eof()) {
        props += x->fieldbyname(QStringLiteral("props"))->AsString();
        x->next();
    }
    x->close();
    // Without stored settings the session keeps the prefix it already has.
    if (props.isEmpty())
        return;
    const IXMLDocument doc = LoadXMLData(props);
    const TXMLNode root = doc->DocumentElement();
    // A document without the attribute also leaves the prefix alone. With it, "yes" in any letter
    // case sets N, and any other value clears the prefix.
    if (root && root.HasAttribute(QStringLiteral("unicode")))
        dbm.gf->MsSql_Unicode_Char =
            LowerCase(root.Attributes(QStringLiteral("unicode"))) == QLatin1String("yes") ? QStringLiteral("N") : QString();
}

// A copy of a file with its modification date, writable by its owner.
void CopyFile(const QFileInfo& fi, const QString& target)
{
    // QFile::copy does not overwrite, so a target that already exists ends in this error too.
    if (!QFile::copy(fi.filePath(), target))
        throw EQvError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(fi.filePath(), target));
    QFile copy(target);
    // The copy takes over the permissions of its source. One made from a read-only file could not
    // be opened for writing below, and its date could not be set.
    copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner);
    // The date is set through an open handle, as setFileTime requires. If the file cannot be
    // opened, the copy stays with its new date and no error is raised.
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(fi.lastModified(), QFileDevice::FileModificationTime);
        copy.close();
    }
}

// Copies the entries of from into to (an existing empty folder): files with their dates, folders
// as empty folders of the same name, so the listing of the copy is that of the original.
void CopyFolderEntries(const QString& from, const QString& to)
{
    const QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = to + fi.fileName();
        // Folders are not descended into: "Patches" arrives empty, and the patch scripts are run
        // from the original folder by ImportDefaultStructures.
        if (fi.isDir()) {
            if (!QDir().mkpath(target))
                throw EQvError(QStringLiteral("Cannot create the folder \"%1\"").arg(target));
            continue;
        }
        CopyFile(fi, target);
    }
}

} // namespace

// The caller owns the result and must hold it for as long as the copy is used: destroying a
// QTemporaryDir deletes the folder with its contents. A stem ending in XXXXXX has those letters
// replaced to make the name unique.
std::unique_ptr<QTemporaryDir> DefaultStructuresWorkingCopy(const QString& startPath, const QString& folder,
                                                           const QString& stem)
{
    // QTemporaryDir creates only the last folder of its path, so the parent has to exist first. A
    // failure here shows up in the isValid test.
    QDir().mkpath(startPath + QStringLiteral("temp"));
    auto work = std::make_unique<QTemporaryDir>(startPath + QStringLiteral("temp/") + stem);
    if (!work->isValid())
        throw EQvError(QStringLiteral("Cannot create a working folder under \"%1\"").arg(startPath + QStringLiteral("temp")));
    // The target needs its trailing separator because CopyFolderEntries appends file names to it
    // directly.
    CopyFolderEntries(folder, IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(work->path())));
    return work;
}

void TfmQvpmanger::DoWriteLog(const QString& s)
{
    // The import objects hold this method as a callback. Without a session, a debug object or a
    // message handler the text is simply dropped.
    if (Dbm && Dbm->gf && Dbm->gf->DoDebug && Dbm->gf->DoDebug->Msg)
        Dbm->gf->DoDebug->Msg(s);
}

void TfmQvpmanger::DoShowStatus(const QString& s)
{
    SetStatus(lblStatus, s);
}

// Needs an open session with Qvpro set. It builds only the objects and their links to each other:
// the caller still has to give the engine its folder, lists and callbacks before a run.
void TfmQvpmanger::CreateImportObjects()
{
    // The objects of an earlier run go first: the engine points at its lists.
    FImportDiff.reset();
    FImportStructDef.reset();
    FFilestoImport = std::make_unique<TStringList>();
    SelectedTStruct = std::make_unique<TStringList>();
    SelectedIview = std::make_unique<TStringList>();
    SelectedPage = std::make_unique<TStringList>();
    Qvpro->WriteLog = [this](const QString& s) { DoWriteLog(s); };
    FImportDiff = std::make_unique<TImportDiff>(Qvpro.get(), true);
    FImportStructDef = std::make_unique<TImportStructDef>(Qvpro.get(), true);
    FImportStructDef->BindTo(*FImportDiff);
    BindImportWriters(*FImportDiff, Qvpro.get(), true);
}

void TfmQvpmanger::MakeLocalFolders(const TGeneralFunctions& gf)
{
    // The name becomes part of a path, so it goes through CheckedBaseName before any folder is
    // made.
    const QString app = QvProviderInternal::CheckedBaseName(gf.AppName, QStringLiteral("application name"));
    // mkpath also succeeds for a folder that already exists, so this can run at every sign-in.
    for (const QString& folder : {QStringLiteral("Structures"), QStringLiteral("Structures/") + app, QStringLiteral("temp")})
        if (!QDir().mkpath(gf.StartPath + folder))
            throw EQvError(QStringLiteral("Cannot create the folder \"%1\"").arg(gf.StartPath + folder));
}

// Serves two callers. With IsQvpDefStructure set it stops after the preparation and leaves the
// session open, because ImportDefaultStructures goes on to use it for the patches and the import.
// Otherwise it shows the import form and ends the session afterwards.
void TfmQvpmanger::ShowImportStructures()
{
    CreateProvider();
    TGeneralFunctions& gf = *Dbm->gf;
    gf.dbmflag = QStringLiteral("qvpman");
    gf.username = ebAppusername->text();
    MakeLocalFolders(gf);
    ApplyUnicodeSetting(*Dbm);
    if (IsQvpDefStructure)
        return;
    gf.dbmflag = QStringLiteral("import");
    {
        // The form and its callbacks hold the bare provider pointer, so this block destroys the
        // form before FreeSession is called.
        auto form = std::make_unique<TfmImportDef>(this);
        StepProgress();
        TQvProvider* store = Qvpro.get();
        form->qvpro = store;
        form->LoadAppVars = [this](TQvProvider* p) { DoLoadAppVars(p); };
        form->OnImportObjects = [store](TImportDiff& engine, TImportStructDef&) {
            BindImportWriters(engine, store, false);
        };
        form->DeleteLocalStructs = [store, bar = form->pb] {
            TupdateMgr um(store);
            um.pb = [bar] { StepProgressBar(bar); };
            um.DeleteLocalStructs();
        };
        Qvpro->CreateLog = true;
        try {
            // When ShowModalForm is set it takes the place of the form's own exec.
            if (ShowModalForm)
                ShowModalForm(*form);
            else
                form->exec();
        } catch (...) {
            Qvpro->CreateLog = false;
            throw;
        }
        Qvpro->CreateLog = false;
    }
    FreeSession();
    ShowAppLoginPanel();
}

// FFilestoImport outlives the call: ImportDefaultStructures reads its count to decide whether the
// after-import patches run. It also drops the import objects and shows the names gathered in
// FailedDefaultFiles.
void TfmQvpmanger::RunDefaultStructuresImport(const QString& folder)
{
    TGeneralFunctions& gf = *Dbm->gf;
    FailedDefaultFiles.clear();
    CreateImportObjects();
    // The run works in a copy: the import deletes what it has imported and the compressed files
    // are inflated beside themselves, and the shipped folder (perhaps read-only) stays as it is.
    const std::unique_ptr<QTemporaryDir> work =
        DefaultStructuresWorkingCopy(gf.StartPath, folder, QStringLiteral("defstructs-XXXXXX"));
    const QString dir = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(work->path()));
    FImportDiff->FImpDir = dir;
    gf.GetSortedFileList(*FFilestoImport, dir + QStringLiteral("*.*"));
    TStringList& files = *FFilestoImport;
    // Going backwards, a deletion moves only entries already handled. With three entries and the
    // middle one packed, deleting index 1 moves the last one there, and the loop goes on to index
    // 0 without skipping any.
    for (int i = files.Count() - 1; i >= 0; --i) {
        const QString entry = files[i];
        if (entry == QLatin1String(".") || entry == QLatin1String("..")) {
            files.Delete(i);
            continue;
        }
        if (!IsPackedFileName(entry))
            continue;
        // The list holds names relative to the working folder, so only the file name of the
        // inflated file is kept.
        const QString inflated = QFileInfo(gf.DeCompressFile(dir + entry)).fileName();
        files.Delete(i);
        // The missing result is the sign of a failed decompression. That file is reported and the
        // others are still imported.
        if (!QFileInfo::exists(dir + inflated)) {
            FailedDefaultFiles << entry;
            gf.DoDebug->Log(entry + QStringLiteral("Import Failed, Reason : the compressed file cannot be read"));
            continue;
        }
        bool listed = false;
        // The plain file may have been in the folder beside its packed form. Comparing without
        // regard to case keeps it from being imported twice, for example as "Main.xml" and
        // "main.xml".
        for (int k = 0; k < files.Count() && !listed; ++k)
            listed = files[k].compare(inflated, Qt::CaseInsensitive) == 0;
        if (!listed)
            files.Add(inflated);
    }
    // The engine gets bare pointers and the window keeps ownership, so the lists must live as long
    // as the engine uses them.
    FImportDiff->FFilestoImport = FFilestoImport.get();
    FImportDiff->SelectedTStruct = SelectedTStruct.get();
    FImportDiff->SelectedIview = SelectedIview.get();
    FImportDiff->SelectedPage = SelectedPage.get();
    // A file's failure is logged always, not only in the trace.
    FImportDiff->WriteLog = [this](const QString& s) {
        DoWriteLog(s);
        // The match is on the exact text, spaces included. A message worded differently reaches
        // only the trace.
        if (s.contains(QLatin1String("Import Failed, Reason : ")) && Dbm && Dbm->gf->DoDebug)
            Dbm->gf->DoDebug->Log(s);
    };
    FImportDiff->ShowStatus = [this](const QString& s) { DoShowStatus(s); };
    FImportStructDef->CreateLog = true;
    FImportStructDef->WriteLog = [this](const QString& s) { DoWriteLog(s); };
    Qvpro->CreateLog = true;
    if (files.Count() == 0) {
        gf.DoDebug->Log(QStringLiteral("There are no structures to import."));
        return;
    }
    gf.DoDebug->Log(QStringLiteral("Import Structures Started at : ") + DateTimeToStr(Now()));
    gf.DoDebug->Log(QStringLiteral("Import Directory : ") + folder);
    // The files that fail are kept, logged always and named to the user.
    TNevraCloudObj results;
    // The engine outlives this local object, so the pointer is taken back on both the normal and
    // the failing path.
    FImportDiff->NevraCloudObj = &results;
    FImportDiff->IsQvpDefStructure = true;
    // The flag is empty only during the run. Both ways out set it to "qvpman" again, the value
    // ShowImportStructures gave it.
    gf.dbmflag.clear();
    try {
        RunImportHeld(*FImportDiff, Qvpro.get());
    } catch (...) {
        FImportDiff->NevraCloudObj = nullptr;
        FImportDiff->IsQvpDefStructure = false;
        gf.dbmflag = QStringLiteral("qvpman");
        Qvpro->CreateLog = false;
        throw;
    }
    FImportDiff->NevraCloudObj = nullptr;
    FImportDiff->IsQvpDefStructure = false;
    gf.dbmflag = QStringLiteral("qvpman");
    Qvpro->CreateLog = false;
    for (int i = 0; i < results.FailedList->Count(); ++i) {
        // "N. name": the file's name after its position.
        const QString line = (*results.FailedList)[i];
        // For "3. sales.xml" the separator is at index 1 and the name starts at index 3. Only the
        // first ". " counts, so a later one stays in the name, and a line without any is taken
        // whole.
        const int dot = line.indexOf(QStringLiteral(". "));
        const QString name = dot < 0 ? line : line.mid(dot + 2);
        gf.DoDebug->Log(QStringLiteral("Default structure file not imported: ") + name);
        FailedDefaultFiles << name;
    }
    gf.DoDebug->Log(QStringLiteral("Import Structures Completed at : ") + DateTimeToStr(Now()));
    SetStatus(lblStatus, QStringLiteral("Defult structures imported successfully"));
}

// Needs an open session. StructPath must end with a separator, as names are appended to it, and
// FilesToImport must hold plain file names, because each copy is stored under its bare name but
// listed as given. The caller's list is only read.
void TfmQvpmanger::ImportVerDefStructures(const QString& StructPath, TStringList& FilesToImport)
{
    TGeneralFunctions& gf = *Dbm->gf;
    CreateImportObjects();
    // As for a new application, the run works in a copy of the listed files.
    QDir().mkpath(gf.StartPath + QStringLiteral("temp"));
    // As a local object the working folder is removed on every way out, exceptions included.
    QTemporaryDir work(gf.StartPath + QStringLiteral("temp/verstructs-XXXXXX"));
    if (!work.isValid())
        throw EQvError(QStringLiteral("Cannot create a working folder under \"%1\"").arg(gf.StartPath + QStringLiteral("temp")));
    const QString dir = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(work.path()));
    for (int i = 0; i < FilesToImport.Count(); ++i) {
        const QFileInfo fi(StructPath + FilesToImport[i]);
        // Names that are missing or denote a folder are passed over silently, so the engine's list
        // holds only files that were really copied.
        if (!fi.isFile())
            continue;
        CopyFile(fi, dir + fi.fileName());
        FFilestoImport->Add(FilesToImport[i]);
    }
    FImportDiff->FImpDir = dir;
    FImportDiff->FFilestoImport = FFilestoImport.get();
    FImportDiff->SelectedTStruct = SelectedTStruct.get();
    FImportDiff->SelectedIview = SelectedIview.get();
    FImportDiff->SelectedPage = SelectedPage.get();
    FImportDiff->WriteLog = [this](const QString& s) { DoWriteLog(s); };
    FImportDiff->ShowStatus = [this](const QString& s) { DoShowStatus(s); };
    FImportStructDef->CreateLog = true;
    FImportStructDef->WriteLog = [this](const QString& s) { DoWriteLog(s); };
    FImportDiff->IsQvpDefStructure = true;
    RunImportHeld(*FImportDiff, Qvpro.get());
    // The engine goes first, in the same order as in CreateImportObjects, and before the working
    // folder it points to is deleted.
    FImportDiff.reset();
    FImportStructDef.reset();
}
