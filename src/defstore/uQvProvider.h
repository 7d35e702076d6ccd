#pragma once
// The definition store of one database session. Every definition of an application (structures,
// iviews, list views, pages, print and PDF formats, settings documents, tree views, images) is
// an XML document kept in a table of the application's own schema, one table per kind, in rows
// numbered by blobno; structures are stored packed. The store reads, lists, writes and deletes
// them, keeps a packed copy of each one it touches under StartPath + "Structures/<AppName>/", runs
// SQL for its callers and returns rows as XML, and changes tables and columns in the dialect of
// the connected database.
//
// Rules every operation follows:
// - Definition rows are found by name without regard to case, by readers and writers alike, so a
//   save replaces a definition whose stored name differs only in case.
// - Table and column names that reach SQL text are checked against a strict identifier pattern;
//   values go in as bound parameters or checked literals.
// - A reader that finds nothing returns a null document (test with `if (!doc)`) or the document
//   "<root/>" where that is the defined answer; never a document that fails on use.
// - Writers run inside the caller's open transaction, or open and end their own.
// - Messages to the user go through the ui seam (UI()), so the store runs headless.
// - In the remote mode (gf->RemoteLogin) most operations hand their arguments to a request
//   builder instead; no transport exists and the flag is never set in this system.
//
// One store serves one call at a time: its datasets and working fields are shared by its
// operations. A thread that needs a store creates its own session and store.

#include "Errors.h"
#include "XmlDoc.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class TDBManager;
class TGeneralFunctions;
class TStringList;
class TStringStream;
class TXDS;
class QImage;

// The failure of a reader asked for a structure or iview that is not stored: "<sname> [<name>] is
// not available...". Its own class, so a caller to whom a missing definition is an answer (the
// structure model gives an empty structure) tells it from a failure to read.
class EDefinitionNotAvailable : public EQvError {
public:
    using EQvError::EQvError;
};

// Receives the SQL text of each changing statement the store's statement dataset runs.
using TUpdateChanges = std::function<void(const QString& SqlText)>;
// Receives one log line of a failing schema change while CreateLog is set.
using TOnWriteLog = std::function<void(const QString& s)>;

// What the store needs of an image control (a form's picture box): its picture is saved to and
// loaded from a file. The forms implement it; the engine never includes QtWidgets.
class IImageControl {
public:
    virtual ~IImageControl() = default;
    virtual void LoadPictureFromFile(const QString& path) = 0;
    virtual void SavePictureToFile(const QString& path) = 0;
};

class TQvProvider {
public:
    explicit TQvProvider(TDBManager* pdbm);
    virtual ~TQvProvider();
    TQvProvider(const TQvProvider&) = delete;
    TQvProvider& operator=(const TQvProvider&) = delete;

    // ==== Reading definitions ===================================================================
    // The definition `name` of table `sname` (lower case, compared exactly). A missing tstructs
    // or iviews definition raises "<sname> [<name>] is not available..."; other tables answer
    // "<root/>". An empty name shows "Name not found..." and returns a null document.
    IXMLDocument GetStructure(const QString& sname, const QString& name, const QString& caption,
                              const QString& purpose);
    // A list view of one user, falling back to the shared one of the user "all".
    IXMLDocument GetStructure(const QString& sname, const QString& name, const QString& caption,
                              const QString& purpose, const QString& uname);
    // A list view of one user and one structure, falling back to any "all" row of that name.
    IXMLDocument GetStructure(const QString& sname, const QString& name, const QString& caption,
                              const QString& purpose, const QString& uname, const QString& transid);
    // By bound parameter, without the cache; a missing definition gives "<root/>".
    IXMLDocument GetStructureForScript(const QString& sname, const QString& name, const QString& caption,
                                       const QString& purpose);

    // ==== Definition lists ======================================================================
    IXMLDocument GetAllStructures(const QString& sname);
    IXMLDocument GetPrintForms(const QString& sname);
    IXMLDocument GetAllImages();
    IXMLDocument GetAllStructDTime();

    // ==== Writing definitions ===================================================================
    // Overload 1, the main writer. Raises with the database's message when the rows cannot be
    // written (the own transaction rolled back).
    void SetStructure(const QString& sname, const QString& name, const QString& caption, const IXMLDocument& xml,
                      bool UpdSrcDate);
    // Overload 2: one definition per name and user.
    void SetStructure(const QString& sname, const QString& name, const QString& caption, const QString& uname,
                      const IXMLDocument& xml, bool UpdSrcDate);
    // Overload 3: one definition per name, user and transid; purpose is not used.
    void SetStructure(const QString& sname, const QString& name, const QString& caption, const QString& uname,
                      const QString& transid, const QString& purpose, const IXMLDocument& xml);
    // Overload 4: one definition per name and user, with its transid stored in the row.
    void SetStructure(const QString& sname, const QString& name, const QString& caption, const QString& uname,
                      const QString& transid, const IXMLDocument& xml, bool UpdSrcDate);

    // ==== Pages, images and deleting definitions ================================================
    IXMLDocument GetPage(const QString& name, const QString& caption, const QString& purpose);
    void SetImage(const QString& sname, const QString& name);
    // Deletes a definition by name (or by caption when name is empty) and its cache file.
    void DeleteStrucutre(const QString& sname, const QString& name, const QString& caption);
    void DeleteStructure(const QString& tName, const QString& cvName);
    // Has no effect.
    void SetStructReadonly(const QString& sname, const QString& name, const QString& readonly);

    // ==== SQL results as XML ====================================================================
    IXMLDocument ExecSQL(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                         bool WithData);
    IXMLDocument GetOneRecord(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                              const QString& UniqueVal);
    IXMLDocument GetParam(const QString& SQLText);

    // ==== Structure locks and session utilities =================================================
    // True when the structure is already locked (the lock was not taken).
    bool StructLocked(const QString& SName);
    void UnLockStruct(const QString& SName);
    void UnLockAllStructs(const QString& cno);
    void KillInactiveSession();
    void SetUpdateChanges(bool bVal);
    // Placeholders kept for their callers: they do nothing and answer False, "" or no document.
    bool CheckExistanceInTransControl(double recid, const QString& transid);
    bool CheckExistanceInTransControl(const QString& recid, const QString& transid);
    void DeleteTransControl();
    void DeleteTransControl(double recid, const QString& transid);
    void DeleteTransControl(const QString& recid, const QString& transid);
    void InsertIntoTransControl(const QString& transid, double recid);
    void InsertIntoTransCheck();
    void DeleteFromTransCheck();
    IXMLDocument GetUsers();
    IXMLDocument GetUserGroups();
    IXMLDocument GetFolders(const QString& usergroup);
    IXMLDocument GetOptions(const QString& usergroup);
    IXMLDocument CheckStructureAccess(const QString& sname, const QString& name);
    QString ViewAttachments(const QString& sessionid, const QString& sname, const QString& recordid,
                            const QString& filename);
    bool SaveImage(const QString& sname, const QString& imgName, double recid);

    // ---- Table and column DDL ------------------------------------------------------------------
    // True when the statement ran; false when it failed (reported) or in the remote mode, where
    // the service's answer is not known here.
    bool CreateTable(const QString& TableName, const QString& FName);
    QString GetJoinStr(const QString& Fname, const QString& DType, int Width, int Dec, bool ToModify);
    bool CreateField(const QString& TableName, const QString& FName, const QString& DType, int FWidth, int FDec);
    QString EditField(const QString& TableName, const QString& FName, const QString& DType, int FWidth, int FDec);
    void Deletefields(const QString& TableName, const QString& FieldName);
    void DropTable(const QString& TableName);
    bool TableFound(const QString& Tablename);
    bool FieldFound(const QString& FldName, const QString& TblName);
    // On PostgreSQL outside the remote mode: whether Tablename (or its column FldName) is there,
    // as TableFound and FieldFound answer it, from one catalogue lookup that needs no savepoint,
    // since it does not fail for a missing table as a probe of the table does. Elsewhere, and
    // for the names the catalogue cannot answer for as a select would, std::nullopt.
    std::optional<bool> CatalogueTableFound(const QString& Tablename);
    std::optional<bool> CatalogueFieldFound(const QString& FldName, const QString& TblName);
    // The same lookup for the columns a "select * from Tablename" reads, in the catalogue's
    // order; none for a missing table or a failed read, as a failed probe has none.
    std::optional<QStringList> CatalogueColumns(const QString& Tablename);
    // Whether CatalogueColumns answers for Tablename on this session (it does not ask).
    bool CatalogueAnswersColumns(const QString& Tablename) const;
    // CatalogueTableFound for several names in one lookup: the names found, as given; std::nullopt
    // unless the catalogue answers for every one of them.
    std::optional<QStringList> CatalogueTablesFound(const QStringList& Tablenames);
    void AddConstraint(const QString& TableName, const QString& Constraints);
    void DropConstraint(const QString& TableName, const QString& Constraints);
    QByteArray GetConstraintName(const QByteArray& Tablenm);

    // ---- Images, files and definition lookups --------------------------------------------------
    void GetImage(const QString& ImgName, QImage& Img);
    void GetImage(const QString& ImgName, IImageControl& Img);
    QString DownloadImage(const QString& ImgName);
    void SaveImage(const QString& foldername, const QString& filename, const QString& tblname, double recid);
    void SaveImage(const QString& sFolderName, const QString& sFileName, const QString& tFolderName,
                   const QString& tFileName);
    void CopyFiles(const QString& sFolder, const QString& tFolder);
    QString FindPrintSourceFormat(const QString& strans, const QString& formname, bool OnlyPDF);
    QString GetFastReportFileExt(const QString& stransid, const QString& Rname);
    QString ExtractFilenameWithoutExtension(const QString& FRfileName);
    IXMLDocument GetTStructComp(const QString& name, const QString& cname);
    IXMLDocument GetAllPages(const QString& sname);

    // ---- Print templates, attachments and images -----------------------------------------------
    QString GetPrintTemplate(const QString& sname, const QString& pname, const QString& fname);
    void SetPrintTemplate(const QString& name, const QString& sname, const QString& printdoctype,
                          const IXMLDocument& PropsXML);
    void DeletePrintForm(const QString& sname, const QString& name);
    void SetAttachments(const QString& sname, const QString& recordid, const QString& filename);
    QString ViewAttachment(const QString& sname, const QString& recordid, const QString& filename);
    void SaveImage(const QString& sname, const QString& ftype, double recid, IImageControl& Img);
    void LoadImage(const QString& sname, double recid, IImageControl& Img);
    void SavePDFImages(const QString& imgname, const QString& pdfname, const QString& filename);
    QString CreatePDF(const QString& transid, const QString& formname, const QString& filename,
                      const QString& temppth, double recid, const TStringList* RecidList);
    bool ValidateTransCheck();

    // ---- Tree views, page order, roles and workflow lists --------------------------------------
    IXMLDocument GetTreeViews(const QString& TreeName);
    void SaveTreeViews(const QString& name, const QString& viewname, const QString& treename, const QString& appon,
                       const QString& showasbutton, const QString& imgname);
    void SetTreeTable(const QString& Tablename, const QString& name, const QString& transid,
                      const QString& transdesc, const QString& treeorder, const QString& treelevel,
                      const QString& transidname, const QString& parent, const QString& gori,
                      const QString& ptable, const QString& pfield, const QString& recordid);
    void MoveNode(double Treeid, double Parent, double NewParent, double Recordid, const QString& Name,
                  const QString& gori, const QString& transid, const QString& ptable, const QString& pfield,
                  const QString& treename);
    void SortNode(const QString& nm1, const QString& nm2, double Treeid, double parent, const QString& pname,
                  const QString& treename);
    IXMLDocument GetPageOrderXMLForPageDesign();
    void SetRoles(const QString& sname, const QString& filename, const QString& rolename);
    IXMLDocument GetBOMXML();
    IXMLDocument B4SaveCheckExisting(const QString& tname, const QString& sname);
    IXMLDocument GetAllWorkFlowTStructs();
    void SetMailVars(const TXMLNode& n);

    // ---- Remote request builders ---------------------------------------------------------------
    // Builders that mirror a store or schema operation.
    IXMLDocument RemoteGetAllStructures(const QString& sname);
    IXMLDocument RemoteGetAllStructDTime();
    IXMLDocument RemoteGetPrintForms(const QString& sname);
    IXMLDocument RemoteGetAllImages();
    IXMLDocument RemoteGetAllWorkFlowTStructs();
    IXMLDocument RemoteB4SaveCheckExisting(const QString& tname, const QString& sname);
    IXMLDocument RemoteGetPDFs(const QString& stransid);
    QString RemoteSetStructure(const QString& sname, const QString& name, const QString& caption,
                               const QString& uname, const IXMLDocument& xml);
    void RemoteDeleteStrucutre(const QString& sname, const QString& name, const QString& caption);
    void RemoteSetImage(const QString& sname, const QString& name, const QString& filename);
    QString RemoteSaveImage(const QString& sname, const QString& ftype, double recid, IImageControl& Img);
    QString RemoteReadBlob(const QString& fname, const QString& table, const QString& where);
    QString RemoteDownloadImage(const QString& ImgName);
    IXMLDocument RemoteGetTStructComp(const QString& name, const QString& cname);
    IXMLDocument RemoteExecSQL(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                               bool WithData);
    IXMLDocument RemoteGetOneRecord(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                                    const QString& UniqueVal);
    IXMLDocument RemoteGetParam(const QString& SQLText);
    void RemoteCreateTable(const QString& TableName, const QString& FName);
    void RemoteCreateField(const QString& TableName, const QString& FName, const QString& DType, int FWidth,
                           int FDec);
    QString RemoteEditField(const QString& TableName, const QString& FName, const QString& DType, int FWidth,
                            int FDec);
    void RemoteDeletefields(const QString& TableName, const QString& FieldName);
    void RemoteDropTable(const QString& TableName);
    void RemoteAddConstraint(const QString& TableName, const QString& Constraints);
    void RemoteDropConstraint(const QString& TableName, const QString& Constraints);
    // Builders that mirror print, attachment, tree and role operations.
    void RemoteGetPrintTemplate(const QString& sname, const QString& pname, const QString& fname);
    void RemoteFetchPrintTemplate(const QString& sname, const QString& pname, const QString& fname);
    void RemoteSetPrintTemplate(const QString& name, const QString& sname, const QString& printdoctype,
                                const QString& filename);
    void RemoteSetAttachments(const QString& sname, const QString& recordid, const QString& filename);
    QString RemoteViewAttachment(const QString& sname, const QString& recordid, const QString& filename);
    QString RemoteCreatePDF(const QString& transid, const QString& formname, const QString& filename,
                            const QString& temppth, double recid, const TStringList* RecidList);
    void RemoteSavePDFImages(const QString& imgname, const QString& pdfname, const QString& filename);
    void RemoteSaveTreeViews(const QString& name, const QString& viewname, const QString& treename,
                             const QString& appon, const QString& showasbutton, const QString& imgname);
    void RemoteSetTreeTable(const QString& Tablename, const QString& name, const QString& transid,
                            const QString& transdesc, const QString& treeorder, const QString& treelevel,
                            const QString& transidname, const QString& parent, const QString& gori,
                            const QString& ptable, const QString& pfield, const QString& recordid);
    void RemoteMoveNode(double Treeid, double Parent, double NewParent, double Recordid, const QString& Name,
                        const QString& gori, const QString& transid, const QString& ptable, const QString& pfield,
                        const QString& treename);
    void RemoteSortNode(const QString& nm1, const QString& nm2, double Treeid, double parent, const QString& pname,
                        const QString& treename);
    void RemoteSetRoles(const QString& sname, const QString& filename, const QString& rolename);
    // Published builders without a local counterpart in this store.
    QString RemoteReadMemo(const QString& fname, const QString& table, const QString& where);
    QString RemoteServerDateTime();
    QString RemoteLoadData(const QString& transid, const QString& recid);
    QString RemoteSaveData(const TXMLNode& rdata);
    QString RemoteDeleteData(const QString& transid, const QString& recid, const QString& action,
                             const TXMLNode& dnode, bool detail);
    void RemoteSetUserGroups(const QString& grpno, const QString& grpName, const QString& roles);
    void RemoteSetUsers(const TXMLNode& n);
    QString RemoteCsvImport(const QString& filename, const TXMLNode& n);
    QString RemoteExcelImport(const QString& filename, const TXMLNode& n);
    QString RemoteDbfImport(const QString& filename, const TXMLNode& n);
    QString RemoteUserDefinedTask(const TXMLNode& n);
    QString RemotePostIview(const TXMLNode& n);
    void remoteupdateversion();
    void RemoteUpdatePageOrder(const TXMLNode& n);
    void RemoteSaveSequence(const TXMLNode& n, const QString& transid, const QString& fldname);
    void RemoteSetPrefix(const QString& transid, const QString& fldname, const QString& prefix);
    void RemoteSaveWorkflow(const QString& name, const QString& caption, const IXMLDocument& WXML);
    void RemoteSaveAttachInfo(const QString& strExp1, const QString& wkid, const QString& transid);
    QString remoteSetlanguage(const QString& XML);
    QString SaveRoles(const QString& XML);
    // Helpers of the builders.
    void DebugMessage(const QString& s);
    QString UploadFile(const QString& sname, const QString& filename);
    QByteArray LoadBytesFromFile(const QString& path);
    void DownLoadFile(const QString& filename, const QString& tempfile);
    void SaveBytesToFile(const QByteArray& bytes, const QString& path);
    QString DownLoad(const QString& filename, const QString& tempfile);
    IXMLDocument GetPDFs(const QString& stransid);
    // The exchange with the platform's web service, the one open point of the remote mode: given
    // the builder (its method name) and the request text, the reply text. Nothing in this system
    // sets it (no transport exists): a builder then examines its reply slot as it stands.
    std::function<QString(const QString& builder, const QString& request)> RemoteExchange;

    // The part a lookup by lower(name) on table adds so that the table's key (name, blobno) can
    // narrow the rows: " and name in (:nk0,...)", its values in keys (see NameKeyVariants).
    // Empty, and keys empty, except on a MariaDB/MySQL session whose table compares its name
    // column in a collation NameKeyCollation admits (read once per table and session). The
    // lookup's own condition stays and decides which rows it finds.
    QString NameKeyPart(const QString& table, const QString& probe, QStringList& keys);


    // ==== Public fields =========================================================================
    TDBManager* dbm = nullptr; // the session; not owned
    QString GetStructName, GetStructCaption;
    QString GetPageName, GetPageCaption, GetPageImg, GetPageVisible, PageType, PageOrdNo, PageLevelNo, PageParent;
    QString GetImgExtn;
    TUpdateChanges UpdateChanges;
    bool bImportPrintDoc = false;
    bool CreateLog = false;
    TOnWriteLog WriteLog;
    bool bForRapidPost = false;
    // True when the last definition read came from the local cache.
    bool readlocal = false;
    // Whether the last definition save found a stored row of its definition (by the lower-cased
    // name, or by the caption for a save without one) before it wrote; unset when the save
    // returned before looking (the remote mode, a refused name).
    std::optional<bool> StoredRowFound;
    // Comma list of the image files a save stored (after a leading ","); the saver deletes them.
    QString savedimages;
    // The dataset ExecSQL runs its statements on (a caller may mark failures it expects there).
    TXDS* StatementDataset() const { return q.get(); }

private:
    // NameKeyPart's answer per table (lower case): whether its name column's collation admits it.
    std::map<QString, bool> FNameKeyTables;

    // ==== Private steps of the readers, writers and page order ==================================
    IXMLDocument RemoteGetStructure(const QString& sname, const QString& name, const QString& caption,
                                    const QString& purpose, const QString& uname);
    IXMLDocument GetPageOrderXML();
    // The page tree of GetPageOrderXML and of GetPageOrderXMLForPageDesign (forDesigner): the
    // readers' tree leaves out the pages of the web page type, takes the categories of
    // gf.pageaccess up to the first empty item and leaves the page-name list in s; the
    // designer's lists every page type under every category item.
    IXMLDocument PageTree(bool forDesigner);
    // Whether a row of table matches where (bound with FPendingValues); loads its audit columns
    // into CreatedOn, CreatedBy, ImportedOn and ImportedBy.
    bool GetRowStamps(const QString& table, const QString& where);
    // GetRowStamps and then the server's time as a database date text (ServerNow) into now; where
    // the session's time query allows, both come from one statement.
    bool ReadRowStampsAndNow(const QString& table, const QString& where, QString& now);
    TGeneralFunctions& G() const;
    // Reading.
    static IXMLDocument NewDocument(const QString& text);
    static bool HasChildElements(const IXMLDocument& doc);
    // The path of a file in the cache folder; refuses names holding separators.
    QString CacheFile(const QString& fileName) const;
    // Saves the document indented to xmlPath, packs it into packedPath, drops xmlPath.
    static void SaveCachePair(const IXMLDocument& doc, const QString& xmlPath, const QString& packedPath);
    // The bytes of the document as saved to a file, indented.
    static QByteArray IndentedBytes(const IXMLDocument& doc);
    // The second half of SaveCachePair: the packed bytes written to packedPath, xmlPath dropped.
    static void WriteCachePair(const QByteArray& packed, const QString& xmlPath, const QString& packedPath);
    // Writes the file whole or not at all.
    static void WritePacked(const QByteArray& packed, const QString& path);
    // The document a packed cache file holds, or none when it does not unpack into one.
    static IXMLDocument LoadCachePair(const QString& packedPath, const QString& xmlPath);
    static const std::pair<const char*, QString TQvProvider::*> kPageFields[8];
    void FillPageFieldsFromRoot(const TXMLNode& root, const QString& name);
    void ClearPageFields();
    void FillFieldsFromRow(const QString& sname, const IXMLDocument& result);
    // The halves of FillFieldsFromRow: the fields taken from x's current row, and then set as
    // root attributes of result.
    void TakeFieldsFromRow(const QString& sname);
    void SetRowAttributes(const QString& sname, const IXMLDocument& result);
    void FetchTemplateOf(const QString& sname, const IXMLDocument& result);
    // Opens on x the rows of a definition by lower-cased name (and user, and transid). With
    // pieces (where PiecesFoldable) props comes along, the rows in blobno order, so that
    // ReadOpenPieces takes the definition without a second select.
    bool OpenDefinitionRows(const QString& sname, const QString& name, const QString& uname,
                            const QString* transid, bool pieces = false);
    bool PiecesFoldable(const QString& sname) const;
    bool MsAbove2012() const;
    static const QString& DefinitionColumns(const QString& sname);
    // On the rows OpenDefinitionRows opened with pieces: the first row's fields taken as
    // TakeFieldsFromRow does, then the props pieces of every row appended to stm, as the stream
    // reader of the database manager appends them.
    void ReadOpenPieces(const QString& sname, TStringStream& stm);
    IXMLDocument ReadUserDefinition(const QString& sname, const QString& name, const QString& caption,
                                    const QString& purpose, const QString& uname, const QString* transid);
    IXMLDocument FolderSourceRead(const QString& sname, const QString& name, const QString& caption,
                                  const QString& uname);
    // The start of every reader: readlocal cleared; false, and the user told, when name is empty.
    bool BeginRead(const QString& sname, const QString& name, const QString& caption);
    // The end of a read that found its definition: its print template fetched, the auxiliary
    // document and the working node let go; answers result.
    IXMLDocument FinishRead(const QString& sname, const IXMLDocument& result);
    // A reader in the remote mode: the service's document with the name and caption fields set.
    IXMLDocument RemoteReadDefinition(const QString& sname, const QString& name, const QString& caption,
                                      const QString& purpose, const QString& uname);
    // The definition the cache file tfile holds (sfile its plain twin), its fields set and its
    // print template fetched; none when the file does not unpack into a document.
    IXMLDocument ReadCachedDefinition(const QString& sname, const QString& name);
    // Builds the structure service's GetStructure request in xml and answers its reply, cut after
    // "~" (the part before it goes to msg).
    QString StructureServiceReply(const QString& sname, const QString& name, const QString& caption,
                                  const QString& uname);
    // Writing.
    enum class TWriterKind { Main, User, UserTransid, UserWithTransid };
    void WriteDefinition(TWriterKind kind, const QString& sname, QString name, QString caption,
                         const QString& uname, const QString& transid, const IXMLDocument& xml, bool UpdSrcDate);
    QString ServerNow();
    void DeleteDerivedFiles(const QString& name);
    // Opens the writer's own transaction when none is open; true when it did.
    bool BeginOwnTransaction();
    // SQL results: binds value n of the comma list to parameter n-1 until the first empty one.
    void BindPositional(TXDS& ds, const QString& ParamValues, const QString& ParamTypes);
    // Puts SQLText on q with its values bound and makes result the empty root document (xnode its
    // root); a statement that is no select runs here, and then the answer is complete (true).
    bool RanAsStatement(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                        IXMLDocument& result);
    // Lists: adds to result each entry of the structure service's list of sname that it lacks,
    // when the structures come from a service of their own.
    void MergeServiceList(const IXMLDocument& result, const QString& sname, const QString& traceLine);
    // Pages.
    static QString PageGroup(const QString& type, const QString& levelno);
    // Attachments: where ViewAttachment writes the file of that name.
    QString AttachmentPath(const QString& filename);

    // ==== Private fields ========================================================================
    std::unique_ptr<TXDS> x;      // selects of definition rows and lists, inserts of rows
    std::unique_ptr<TXDS> q;      // statements and the secondary selects of the writers
    std::unique_ptr<TXDS> forcds; // buffered: the stored audit columns, image rows
    // The folder (temp/attach-XXXXXX, owner only) of the attachments this store hands out; made
    // on first use, removed with the store.
    std::unique_ptr<QTemporaryDir> FAttachFolder;
    IXMLDocument axml;            // auxiliary document
    IXMLDocument xml;             // working document
    TXMLNode xnode;               // working node
    QString xmlstg;               // text of the last service request
    QString s;                    // scratch text: reply slot, temporary file path, SQL
    QString tfile, sfile;         // packed cache file of the current read or write, its XML twin
    QString msg;                  // message cut from a service reply
    QString servertime;           // database date text of the last save
    QString CreatedOn, CreatedBy, ImportedOn, ImportedBy;
    QStringList FPendingValues; // bound values of the row condition GetRowStamps reads with

    // ==== Private steps of the DDL, file, template, tree and remote units =======================
    // A failing schema change: to WriteLog while CreateLog is set, else a message box.
    void ReportSchemaFailure(const QString& text);
    // Closes q and executes sql on it.
    void RunOnQ(const QString& sql);
    // RunOnQ for the schema changes whose failure the caller does not hear of.
    void RunOnQIgnoringFailure(const QString& sql);
    // The catalogue lookups' common step: sql counts with the table (and column) bound as "t"
    // (and "c"); std::nullopt where no catalogue lookup is made.
    std::optional<bool> CatalogueCount(const QString& sql, const QString& table, const QString& column);
    // Whether the catalogue answers for table (and column, unless null) on this session.
    bool CatalogueServes(const QString& table, const QString& column) const;
    // Runs work inside the caller's open transaction, or in one of its own that it commits, and
    // rolls back on failure.
    void InOwnTransaction(const std::function<void()>& work);
    // Replaces the prints rows of a print format by one holding the template file.
    void WritePrintRows(const QString& name, const QString& sname, const QString& printdoctype, const QString& file);
    // Lists: appends to result's root, from the structure service's reply to a request for kind,
    // each child it does not have yet (only with a structure service apart from the data one).
    void MergeFromStructureServer(const IXMLDocument& result, const QString& kind, const QString& traceLine);
    // Remote builders: the request document with the standard root attributes (and a builder's
    // own before and after trace), the exchange, and the examination of the reply.
    using TRemoteValues = std::initializer_list<std::pair<QString, QString>>;
    TXMLNode BeginRequest(IXMLDocument& doc, TRemoteValues before = {}, TRemoteValues after = {},
                          const QString& sessionAttribute = QStringLiteral("sessionid"));
    QString& CallService(const QString& builder, const QString& traceLine, const IXMLDocument& doc, QString& slot,
                         QString& requestText, bool emptySlot, bool traceRequest);
    // Request in axml, reply in s, an error reply raised; releases axml.
    QString PlainCall(const QString& builder, const QString& traceLine, bool emptySlot = false);
    // RemoteReadBlob and RemoteReadMemo: the column, table and condition sent, the reply in s
    // returned as it comes (an error reply included); releases axml.
    QString ReadCall(const QString& builder, const QString& fname, const QString& table, const QString& where);
    void TraceReply(const QString& reply);
    // True for an error reply: deletes "<error>" from reply and sets message.
    bool CutErrorReply(QString& reply, QString& message);
    void RaiseOnErrorReply(QString& reply);
    void BoxOnErrorReply(QString& reply, QString& message);
    static void SplitTracePart(QString& reply, QString& tracePart);
    void MergeNewChildren(const IXMLDocument& result, const IXMLDocument& reply);
    IXMLDocument ListReply(const QString& builder, const QString& traceLine);
    void MergeList(const IXMLDocument& result, const QString& builder, const QString& traceLine,
                   TRemoteValues children);
    QString RemoteImport(const QString& builder, const QString& traceLine, const QString& missing,
                         const QString& filename, const TXMLNode& n);
    void LoadForRemote(const QString& text);
};
