// Operations whose units are not built yet: each raises until its unit replaces it here.
// Delete a stub when its operation moves into its own file.

#include "uQvProvider.h"

#include "Errors.h"
#include "StringList.h"
#include "XmlDoc.h"

#include <QImage>

namespace {
// Marked noreturn so that the stubs declared to return bool, QString or IXMLDocument can end in
// this call without a return statement. Every path through it must therefore throw: if it came
// back, behaviour would be undefined. Inside InOwnTransaction the exception takes the catch
// branch, which rolls back a transaction opened there and rethrows.
[[noreturn]] void NotAvailable(const char* operation)
{
    // The operation name replaces %1, so NotAvailable("DropTable") raises "TQvProvider::DropTable
    // is not available yet". QLatin1String reads the bytes as Latin-1, which suits C++
    // identifiers; text in another encoding would come out garbled.
    throw EQvError(QStringLiteral("TQvProvider::%1 is not available yet").arg(QLatin1String(operation)));
}
} // namespace

// The parameters stay unnamed because nothing reads them, which avoids unused-parameter warnings.
// Their types must still match the class declaration exactly, and the program may hold just one
// definition of each such member.
void TQvProvider::CreateTable(const QString&, const QString&)
{
    // The name is a plain literal that the compiler cannot compare with the member around it, so a
    // rename has to change both by hand.
    NotAvailable("CreateTable");
}

QString TQvProvider::GetJoinStr(const QString&, const QString&, int, int, bool)
{
    NotAvailable("GetJoinStr");
}

// The bool result gives no hint of the raise: a caller that tests for false still needs a handler
// for EQvError.
bool TQvProvider::CreateField(const QString&, const QString&, const QString&, int, int)
{
    NotAvailable("CreateField");
}

QString TQvProvider::EditField(const QString&, const QString&, const QString&, int, int)
{
    NotAvailable("EditField");
}

void TQvProvider::Deletefields(const QString&, const QString&)
{
    NotAvailable("Deletefields");
}

void TQvProvider::DropTable(const QString&)
{
    NotAvailable("DropTable");
}

// Raises instead of answering false, since false would read as "no such table" and could send a
// caller on to create one.
bool TQvProvider::TableFound(const QString&)
{
    NotAvailable("TableFound");
}

// As with TableFound, neither answer would be true here, so the caller gets an exception and no
// verdict.
bool TQvProvider::FieldFound(const QString&, const QString&)
{
    NotAvailable("FieldFound");
}

void TQvProvider::AddConstraint(const QString&, const QString&)
{
    NotAvailable("AddConstraint");
}

void TQvProvider::DropConstraint(const QString&, const QString&)
{
    NotAvailable("DropConstraint");
}

QByteArray TQvProvider::GetConstraintName(const QByteArray&)
{
    NotAvailable("GetConstraintName");
}

// ---- Images, files and definition lookups --------------------------------------------------
void TQvProvider::GetImage(const QString&, QImage&)
{
    NotAvailable("GetImage");
}

// Shares its operation name with the QImage overload, so both raise the same text; a call stack,
// not the message, tells them apart.
void TQvProvider::GetImage(const QString&, IImageControl&)
{
    NotAvailable("GetImage");
}

QString TQvProvider::DownloadImage(const QString&)
{
    NotAvailable("DownloadImage");
}

// Differs from the next overload only in the last parameter: a numeric argument selects this one,
// a string the other.
void TQvProvider::SaveImage(const QString&, const QString&, const QString&, double)
{
    NotAvailable("SaveImage");
}

void TQvProvider::SaveImage(const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("SaveImage");
}

void TQvProvider::CopyFiles(const QString&, const QString&)
{
    NotAvailable("CopyFiles");
}

QString TQvProvider::FindPrintSourceFormat(const QString&, const QString&, bool)
{
    NotAvailable("FindPrintSourceFormat");
}

QString TQvProvider::GetFastReportFileExt(const QString&, const QString&)
{
    NotAvailable("GetFastReportFileExt");
}

QString TQvProvider::ExtractFilenameWithoutExtension(const QString&)
{
    NotAvailable("ExtractFilenameWithoutExtension");
}

// An IXMLDocument can be null, as the test in SetPrintTemplate shows. Raising keeps a caller from
// taking a null document for a lookup that found nothing.
IXMLDocument TQvProvider::GetTStructComp(const QString&, const QString&)
{
    NotAvailable("GetTStructComp");
}

IXMLDocument TQvProvider::GetAllPages(const QString&)
{
    NotAvailable("GetAllPages");
}

// ---- Print templates, attachments and images -----------------------------------------------
// The readers fetch the template of every print format they read; until templates are built
// there is nothing to fetch, and the answer is always empty.
QString TQvProvider::GetPrintTemplate(const QString&, const QString&, const QString&)
{
    // Returns normally where its neighbours raise, so reading a print format can go on. The string
    // is not the channel for the template: GetPrintTemplate in uQvProvider_Templates.cpp also
    // returns an empty string on every path and leaves the template as a file in the docs folder.
    return QString();
}

void TQvProvider::SetPrintTemplate(const QString&, const QString&, const QString&, const IXMLDocument&)
{
    NotAvailable("SetPrintTemplate");
}

void TQvProvider::DeletePrintForm(const QString&, const QString&)
{
    NotAvailable("DeletePrintForm");
}

void TQvProvider::SetAttachments(const QString&, const QString&, const QString&)
{
    NotAvailable("SetAttachments");
}

QString TQvProvider::ViewAttachment(const QString&, const QString&, const QString&)
{
    NotAvailable("ViewAttachment");
}

// The picture control is a non-const reference, so a caller must pass an existing object, never
// null or a temporary. The record id comes third here, not last.
void TQvProvider::SaveImage(const QString&, const QString&, double, IImageControl&)
{
    NotAvailable("SaveImage");
}

void TQvProvider::LoadImage(const QString&, double, IImageControl&)
{
    NotAvailable("LoadImage");
}

void TQvProvider::SavePDFImages(const QString&, const QString&, const QString&)
{
    NotAvailable("SavePDFImages");
}

// The list pointer is not dereferenced, so a null list raises the same exception as a filled one.
QString TQvProvider::CreatePDF(const QString&, const QString&, const QString&, const QString&, double, const TStringList*)
{
    NotAvailable("CreatePDF");
}

// Raises rather than returning a default: true would let a transaction pass unchecked, and false
// would reject it without a reason.
bool TQvProvider::ValidateTransCheck()
{
    NotAvailable("ValidateTransCheck");
}

// ---- Tree views, page order, roles and workflow lists --------------------------------------
IXMLDocument TQvProvider::GetTreeViews(const QString&)
{
    NotAvailable("GetTreeViews");
}

void TQvProvider::SaveTreeViews(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("SaveTreeViews");
}

// All the parameters have the same type, so the compiler accepts swapped arguments; check the
// order against the declaration at each call.
void TQvProvider::SetTreeTable(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("SetTreeTable");
}

// The four leading numbers are doubles, which hold whole numbers exactly up to 2^53; larger ids
// could be rounded to a neighbour.
void TQvProvider::MoveNode(double, double, double, double, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("MoveNode");
}

void TQvProvider::SortNode(const QString&, const QString&, double, double, const QString&, const QString&)
{
    NotAvailable("SortNode");
}

IXMLDocument TQvProvider::GetPageOrderXMLForPageDesign()
{
    NotAvailable("GetPageOrderXMLForPageDesign");
}

void TQvProvider::SetRoles(const QString&, const QString&, const QString&)
{
    NotAvailable("SetRoles");
}

IXMLDocument TQvProvider::GetBOMXML()
{
    NotAvailable("GetBOMXML");
}

IXMLDocument TQvProvider::B4SaveCheckExisting(const QString&, const QString&)
{
    NotAvailable("B4SaveCheckExisting");
}

IXMLDocument TQvProvider::GetAllWorkFlowTStructs()
{
    NotAvailable("GetAllWorkFlowTStructs");
}

// The const reference does not make the XML read-only: SetPrintTemplate sets an attribute through
// a const TXMLNode. A body that changes the node may change the caller's document.
void TQvProvider::SetMailVars(const TXMLNode&)
{
    NotAvailable("SetMailVars");
}

// ---- Remote request builders ---------------------------------------------------------------
IXMLDocument TQvProvider::RemoteGetAllStructures(const QString&)
{
    NotAvailable("RemoteGetAllStructures");
}

IXMLDocument TQvProvider::RemoteGetAllStructDTime()
{
    NotAvailable("RemoteGetAllStructDTime");
}

IXMLDocument TQvProvider::RemoteGetPrintForms(const QString&)
{
    NotAvailable("RemoteGetPrintForms");
}

IXMLDocument TQvProvider::RemoteGetAllImages()
{
    NotAvailable("RemoteGetAllImages");
}

IXMLDocument TQvProvider::RemoteGetAllWorkFlowTStructs()
{
    NotAvailable("RemoteGetAllWorkFlowTStructs");
}

IXMLDocument TQvProvider::RemoteB4SaveCheckExisting(const QString&, const QString&)
{
    NotAvailable("RemoteB4SaveCheckExisting");
}

IXMLDocument TQvProvider::RemoteGetPDFs(const QString&)
{
    NotAvailable("RemoteGetPDFs");
}

QString TQvProvider::RemoteSetStructure(const QString&, const QString&, const QString&, const QString&, const IXMLDocument&)
{
    NotAvailable("RemoteSetStructure");
}

// The spelling is part of the member's name and is repeated in the message, so a search for the
// raised text has to use it as it stands.
void TQvProvider::RemoteDeleteStrucutre(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteDeleteStrucutre");
}

void TQvProvider::RemoteSetImage(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetImage");
}

// SaveImage forwards its arguments here unchanged under RemoteLogin and discards the returned
// string, so an exception is the way a failure reaches its caller.
QString TQvProvider::RemoteSaveImage(const QString&, const QString&, double, IImageControl&)
{
    NotAvailable("RemoteSaveImage");
}

// LoadImage passes a column, a table and a condition such as "recordid=42", and takes the result
// as a file name. A blank result means there is no picture; any other must pass CheckedBaseName as
// a plain name.
QString TQvProvider::RemoteReadBlob(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteReadBlob");
}

QString TQvProvider::RemoteDownloadImage(const QString&)
{
    NotAvailable("RemoteDownloadImage");
}

IXMLDocument TQvProvider::RemoteGetTStructComp(const QString&, const QString&)
{
    NotAvailable("RemoteGetTStructComp");
}

IXMLDocument TQvProvider::RemoteExecSQL(const QString&, const QString&, const QString&, bool)
{
    NotAvailable("RemoteExecSQL");
}

IXMLDocument TQvProvider::RemoteGetOneRecord(const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteGetOneRecord");
}

IXMLDocument TQvProvider::RemoteGetParam(const QString&)
{
    NotAvailable("RemoteGetParam");
}

void TQvProvider::RemoteCreateTable(const QString&, const QString&)
{
    NotAvailable("RemoteCreateTable");
}

void TQvProvider::RemoteCreateField(const QString&, const QString&, const QString&, int, int)
{
    NotAvailable("RemoteCreateField");
}

QString TQvProvider::RemoteEditField(const QString&, const QString&, const QString&, int, int)
{
    NotAvailable("RemoteEditField");
}

void TQvProvider::RemoteDeletefields(const QString&, const QString&)
{
    NotAvailable("RemoteDeletefields");
}

void TQvProvider::RemoteDropTable(const QString&)
{
    NotAvailable("RemoteDropTable");
}

void TQvProvider::RemoteAddConstraint(const QString&, const QString&)
{
    NotAvailable("RemoteAddConstraint");
}

void TQvProvider::RemoteDropConstraint(const QString&, const QString&)
{
    NotAvailable("RemoteDropConstraint");
}

// GetPrintTemplate calls this under RemoteLogin, after finding no local copy in the docs folder.
// With no return value, an exception is the one direct sign of failure.
void TQvProvider::RemoteGetPrintTemplate(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteGetPrintTemplate");
}

// Called when readlocal is set and structURL is not blank. GetPrintTemplate then looks for the
// file again and falls back to the prints table, but an exception from here skips that fallback.
void TQvProvider::RemoteFetchPrintTemplate(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteFetchPrintTemplate");
}

// SetPrintTemplate calls SetStructure for the printprops document before this, outside
// InOwnTransaction. The last argument is the full path of the template file, not its bare name.
void TQvProvider::RemoteSetPrintTemplate(const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetPrintTemplate");
}

// Receives the file name as the caller gave it, path included; SetAttachments checks the base name
// but does not pass it on.
void TQvProvider::RemoteSetAttachments(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetAttachments");
}

// ViewAttachment returns this result as its own, and its local branch returns a file path, so
// callers expect a path here too.
QString TQvProvider::RemoteViewAttachment(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteViewAttachment");
}

// CreatePDF hands over its arguments unchanged, including a null list, and returns the string as
// it comes.
QString TQvProvider::RemoteCreatePDF(const QString&, const QString&, const QString&, const QString&, double, const TStringList*)
{
    NotAvailable("RemoteCreatePDF");
}

// The third argument is the string UploadFile returned, not the caller's local path.
void TQvProvider::RemoteSavePDFImages(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSavePDFImages");
}

void TQvProvider::RemoteSaveTreeViews(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSaveTreeViews");
}

void TQvProvider::RemoteSetTreeTable(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetTreeTable");
}

void TQvProvider::RemoteMoveNode(double, double, double, double, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteMoveNode");
}

void TQvProvider::RemoteSortNode(const QString&, const QString&, double, double, const QString&, const QString&)
{
    NotAvailable("RemoteSortNode");
}

void TQvProvider::RemoteSetRoles(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetRoles");
}

QString TQvProvider::RemoteReadMemo(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteReadMemo");
}

QString TQvProvider::RemoteServerDateTime()
{
    NotAvailable("RemoteServerDateTime");
}

QString TQvProvider::RemoteLoadData(const QString&, const QString&)
{
    NotAvailable("RemoteLoadData");
}

QString TQvProvider::RemoteSaveData(const TXMLNode&)
{
    NotAvailable("RemoteSaveData");
}

QString TQvProvider::RemoteDeleteData(const QString&, const QString&, const QString&, const TXMLNode&, bool)
{
    NotAvailable("RemoteDeleteData");
}

void TQvProvider::RemoteSetUserGroups(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetUserGroups");
}

void TQvProvider::RemoteSetUsers(const TXMLNode&)
{
    NotAvailable("RemoteSetUsers");
}

QString TQvProvider::RemoteCsvImport(const QString&, const TXMLNode&)
{
    NotAvailable("RemoteCsvImport");
}

QString TQvProvider::RemoteExcelImport(const QString&, const TXMLNode&)
{
    NotAvailable("RemoteExcelImport");
}

QString TQvProvider::RemoteDbfImport(const QString&, const TXMLNode&)
{
    NotAvailable("RemoteDbfImport");
}

QString TQvProvider::RemoteUserDefinedTask(const TXMLNode&)
{
    NotAvailable("RemoteUserDefinedTask");
}

QString TQvProvider::RemotePostIview(const TXMLNode&)
{
    NotAvailable("RemotePostIview");
}

// C++ names are case-sensitive, so this all-lowercase spelling has to match the declaration and
// every call.
void TQvProvider::remoteupdateversion()
{
    NotAvailable("remoteupdateversion");
}

void TQvProvider::RemoteUpdatePageOrder(const TXMLNode&)
{
    NotAvailable("RemoteUpdatePageOrder");
}

void TQvProvider::RemoteSaveSequence(const TXMLNode&, const QString&, const QString&)
{
    NotAvailable("RemoteSaveSequence");
}

void TQvProvider::RemoteSetPrefix(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSetPrefix");
}

void TQvProvider::RemoteSaveWorkflow(const QString&, const QString&, const IXMLDocument&)
{
    NotAvailable("RemoteSaveWorkflow");
}

void TQvProvider::RemoteSaveAttachInfo(const QString&, const QString&, const QString&)
{
    NotAvailable("RemoteSaveAttachInfo");
}

QString TQvProvider::remoteSetlanguage(const QString&)
{
    NotAvailable("remoteSetlanguage");
}

QString TQvProvider::SaveRoles(const QString&)
{
    NotAvailable("SaveRoles");
}

// Raises like the other stubs, so even a call meant only for tracing ends the operation around it
// unless the exception is caught.
void TQvProvider::DebugMessage(const QString&)
{
    NotAvailable("DebugMessage");
}

// SavePDFImages passes "temp" and a local path, then gives the result to RemoteSavePDFImages. An
// exception leaves before either that call or the removal of the local file.
QString TQvProvider::UploadFile(const QString&, const QString&)
{
    NotAvailable("UploadFile");
}

// An empty QByteArray would look like an empty file, so the stub raises instead.
QByteArray TQvProvider::LoadBytesFromFile(const QString&)
{
    NotAvailable("LoadBytesFromFile");
}

// LoadImage passes the server name first, with backslashes as separators, and the local target
// second. It then renames the target to add the picture's extension, so the file must be complete
// on return.
void TQvProvider::DownLoadFile(const QString&, const QString&)
{
    NotAvailable("DownLoadFile");
}

// Raises before touching the path, so an existing file of that name keeps its contents.
void TQvProvider::SaveBytesToFile(const QByteArray&, const QString&)
{
    NotAvailable("SaveBytesToFile");
}

QString TQvProvider::DownLoad(const QString&, const QString&)
{
    NotAvailable("DownLoad");
}

IXMLDocument TQvProvider::GetPDFs(const QString&)
{
    NotAvailable("GetPDFs");
}
