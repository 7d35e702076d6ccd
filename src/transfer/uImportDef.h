#pragma once
// The wizard "Import Structures": on its first page the administrator picks an export folder; on
// the second it lists the structures, iviews and pages found there, and compares the ticked ones
// with the application's definitions (the comparison workbook) or imports them. Every run writes
// "import.txt" in the program's folder. The wizard drives one import engine with one difference
// handler object; Back makes new ones, so nothing compared before is remembered.
//
// A run goes as one transaction under the transaction hold (RunImportHeld): the handlers' and
// writers' own transactions become savepoints, and a failure that ends the run rolls it back.

#include "XmlDoc.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// The Export folder that an export made under folder: "Export" as Export writes it, else a
// folder of that name in another case; "" when there is none. The import wizards take the
// folder given to an export as meaning that Export folder.
QString ExportFolderIn(const QString& folder);

class QCheckBox;
class QFile;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;
class TCheckList;
class TDirectoryListBox;
class TDriveComboBox;
class TImportDiff;
class TImportStructDef;
class TQvProvider;
class TStringList;

class TfmImportDef : public QDialog {
public:
    explicit TfmImportDef(QWidget* parent = nullptr);
    ~TfmImportDef() override;

    // The definition store of the session; set before the form is shown.
    TQvProvider* qvpro = nullptr;
    // Loads the application variables into the store's session as the form opens.
    std::function<void(TQvProvider*)> LoadAppVars;
    // Called with each engine and handler object as they are made (the host binds the store's
    // writers there).
    std::function<void(TImportDiff&, TImportStructDef&)> OnImportObjects;
    // Clears the application's local definition cache after an import with the comparison;
    // unset, the files of StartPath + "Structures/" + AppName are deleted.
    std::function<void()> DeleteLocalStructs;
    // Opens the comparison workbook; unset, the desktop's handler of the file.
    std::function<void(const QString&)> OpenWorkbook;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void FormDestroy();
    void DriveBoxChange();
    void DirListBoxChange();
    void sbNextClick();
    void sbBackClick();
    void sbCompareClick();
    void sbOKClick();
    void chkTStructClick();
    void chkIviewClick();
    void chkPageClick();
    void chkIncludecompareClick();

    QString StructureCode() const { return FStructureCode; }
    TImportDiff* Engine() const { return FImportDiff.get(); }
    const TStringList* FilesToImport() const { return FFilestoImport.get(); }
    // The workbook's name in the program's folder.
    static QString WorkbookName() { return QStringLiteral("comparestructures.xlsx"); }

    // ---- Controls -----------------------------------------------------------------------------
    QGroupBox* gbdir = nullptr;
    QLineEdit* edDirName = nullptr;
    TDirectoryListBox* DirListBox = nullptr;
    TDriveComboBox* DriveBox = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QTreeWidget* listStructures = nullptr;
    QCheckBox* chkListStructures = nullptr;
    QWidget* pnlCheckBox = nullptr;
    QCheckBox* chkTStruct = nullptr;
    QCheckBox* chkIview = nullptr;
    QCheckBox* chkPage = nullptr;
    QCheckBox* chkIncludecompare = nullptr;
    QCheckBox* chkIncludeTstruct = nullptr;
    QPushButton* sbBack = nullptr;
    QPushButton* sbNext = nullptr;
    QPushButton* sbCompare = nullptr;
    QPushButton* sbOK = nullptr;
    QPushButton* sbClose = nullptr;
    QLabel* StatusBar = nullptr;
    QProgressBar* pb = nullptr;

protected:
    void showEvent(class QShowEvent* e) override;

private:
    void BuildForm();
    bool RunImport();
    void WriteImportLog(const QString& line);
    void LoadStructureList(const QString& code);
    void CollectSelection();
    // Shows each checked row's outcome; returns how many of the rows the run went through
    // (first) failed (second).
    std::pair<int, int> ShowRunStatus();
    void SetStatusText(const QString& text);
    void StepProgress();
    void CompleteProgress();
    static bool IsCompressedName(const QString& name);
    // The unpacked file's path, or empty when the file could not be unpacked (it is then named
    // in FUnpackFailed).
    QString DecompressImportFile(const QString& path);
    // Tells the user which packed files were left out of the run because they could not be
    // unpacked (the run's log has the reasons).
    void NameUnpackFailures();
    void FillFileList(const QString& folder);
    void FlipCode(int position);
    void ListPendingCommands();
    void DeleteWorkbook();
    void RemoveLocalStructs();

    std::unique_ptr<TCheckList> FList;
    std::unique_ptr<TStringList> FFilestoImport, FileContent, SelectedTStruct, SelectedIview, SelectedPage;
    std::unique_ptr<TImportDiff> FImportDiff;
    std::unique_ptr<TImportStructDef> FImportStructDef;
    bool FCompareOnly = true;
    bool IncludeCompare = true;
    bool FShown = false;
    // Whether the last run wrote its workbook (it is opened only then).
    bool FWorkbookWritten = false;
    QString FStructureCode = QStringLiteral("111");
    QString FFolder;
    std::unique_ptr<QFile> FLog;
    // The packed files of the listed folder that could not be unpacked, each with its reason.
    QStringList FUnpackFailed, FUnpackErrors;
};
