// Print to file, the script function qvprint: a structure record through its report templates,
// every row of an iview's report SQL the same way, or an iview's result as a file; then the
// upload of the produced files and the call's row in the print log.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uValidate.h"
#include "uXDS.h"

using namespace PrintDocsInternal;

namespace {

// RegisterPrintVars copies these from the hub's parser into ScriptVars, and RegisterScriptVars
// hands them on to the parser a print works with.
const char* const kPrintVars[] = {"Qvp_PrintUploadType", "Qvp_PrintToURL", "Qvp_PrintURLAuthentication",
                                  "Qvp_PrintURLFilePath"};

} // namespace

// Keeps the arguments in members, where the print methods read them, and returns the produced file
// names as comma text. An exception from the printing or the upload is held until the status row
// and the log are written, then raised again as EQvError with a prefix, so a caller gets either
// the list or an exception.
QString TPrintDocs::QvPrint(const QString& Source, const QString& StructureName, const QString& ParamString,
                            const QString& PrintForms, const QString& FileServerName, const QString& File_Type,
                            const QString& DirectPrint, const QString& OutputFilePathAndName)
{
    Trace(QStringLiteral("Executing QvPrint..."));
    QString result;
    b_Failed = false;
    FromQvPrint = true;
    checkForQvPrintTables();
    FileNames = std::make_unique<QStringList>();
    sxds.reset(dbm().GetXDS(nullptr));
    sxds->SetBuffered(true);
    dxds.reset(dbm().GetXDS(nullptr));
    QvPrintSource = Source;
    QvPrintStructureName = StructureName;
    QvPrintParamString = ParamString;
    QvPrintForms = PrintForms;
    QvPrintFileServerName = FileServerName;
    QvPrintFileType = File_Type.isEmpty() ? QStringLiteral("Html") : File_Type;
    QvPrintDirectPrint = DirectPrint;
    QvPrintOutputFilePathAndName = OutputFilePathAndName;
    const QString direct = DirectPrint.toLower();
    // "t" and "true" count in any case; other values, the empty one included, mean no direct
    // print.
    IsDirectPrint = direct == QLatin1String("t") || direct == QLatin1String("true");
    NowStringId = gf().NowString();
    StorePrintDetails();
    QString failure;
    bool failed = false;
    try {
        // Has to run before GetPrintDetails, because LoadAndValidate later points parser at the
        // record's own parser and these variables would no longer be found there.
        RegisterPrintVars();
        if (!FileServerName.isEmpty()) {
            // FromDef makes the print methods below also register the server's variables in the
            // parser they use.
            FromDef = true;
            OpenServerDataCDS(FileServerName);
        }
        GetPrintDetails();
        // Reached only when GetPrintDetails did not throw. One failed row of an iview's report SQL
        // is therefore enough to skip the upload, even if other rows produced files.
        if (!QvPrintFileServerName.isEmpty())
            UploadPrintFiles();
    } catch (const std::exception& e) {
        failure = MessageOf(e);
        failed = true;
    }
    FromQvPrint = false;
    // Runs for both outcomes; an empty text stands for success.
    UpdatePrintStatus(failed ? failure : QString());
    if (!failed)
        result = CommaText(*FileNames);
    FileNames.reset();
    if (failed) {
        LogLine(QStringLiteral("QvPrint"), failure);
        Trace(QStringLiteral("Error in QvPrint-") + failure);
        throw EQvError(QStringLiteral("Error in QvPrint-") + failure);
    }
    Trace(QStringLiteral("QvPrint ends."));
    return result;
}

// Chooses the print by an exact, case-sensitive source name. An unknown source, or an iview source
// without a structure name, prints nothing and raises no error.
void TPrintDocs::GetPrintDetails()
{
    Trace(QStringLiteral("Getting Print details."));
    if (QvPrintSource == QLatin1String("tstruct"))
        PrintFormData();
    else if (QvPrintSource == QLatin1String("iview") && !QvPrintStructureName.isEmpty())
        PrintIview(QvPrintStructureName);
    else if (QvPrintSource == QLatin1String("iview rows") && !QvPrintStructureName.isEmpty())
        PrintFromSql(QvPrintStructureName);
    Trace(QStringLiteral("GetPrintDetails ends."));
}

// Splits the wanted output path and fills in what is missing. "out/inv.pdf" gives "out/" and
// "inv.pdf"; "inv.pdf" alone goes to PrintJobs/ under StartPath; "out/" gets a name made of the
// form and the current time. A blank path takes both defaults.
void TPrintDocs::SplitOutput(const QString& file, const QString& form, QString& folder, QString& name)
{
    folder.clear();
    name.clear();
    if (!Trim(file).isEmpty()) {
        const QString p = CheckedFolderPath(file, QStringLiteral("output file"));
        folder = FolderOf(p);
        name = NameOf(p);
    }
    if (folder.isEmpty())
        folder = gf().StartPath + QStringLiteral("PrintJobs/");
    // The form name comes from data, so the built name is held to a base name as well.
    if (name.isEmpty())
        name = BaseNameOf(form + u'_' + gf().NowString(), QStringLiteral("output file name"));
}

// Prints one record, whose id is the whole parameter string. CurLine is set at the start and
// SuccLine after the print, so a failure leaves this record uncounted as a success.
void TPrintDocs::PrintFormData()
{
    CurLine = 1;
    v_Transid = QvPrintStructureName;
    Transid = v_Transid;
    try {
        Dbobj = GetDbObj(v_Transid);
        if (FromDef)
            RegisterServerVars(Dbobj->parser.get());
        v_Recordid = StrToFloat(QvPrintParamString);
        LoadAndValidate(v_Recordid);
        RegisterScriptVars(Dbobj->parser.get());
        v_FormName = QvPrintForms;
        v_FileName = QvPrintOutputFilePathAndName;
        QString folder, name;
        SplitOutput(v_FileName, v_FormName, folder, name);
        UpdatePrintDetails();
        FastReportPrint(v_Recordid, v_FormName, name, folder);
        SuccLine = 1;
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        LogLine(QStringLiteral("PrintFormData"), m);
        // Stored here as well as raised: QvPrint records the outcome of the call, this the failure
        // of the record.
        StoreExceptionDetails(m);
        throw EQvError(m);
    }
}

// Loads the record into Dbobj and makes it the hub's current one. Dbobj must already belong to the
// record's structure.
void TPrintDocs::LoadAndValidate(double recid)
{
    Trace(QStringLiteral("Loading and validating data for tstruct = ") + Dbobj->sd->TransType()
          + QStringLiteral(", recordid ") + FloatToStr(recid));
    Dbobj->sd->LoadTrans(recid);
    Dbobj->parser->RegisterVar(QStringLiteral("ChildDoc"), u'c', Dbobj->sd->ChildDoc);
    Dbobj->parser->RegisterVar(QStringLiteral("recordid"), u'n', FloatToStr(recid));
    // Clears Loading on every way out; without the guard an exception from FillAndValidate would
    // leave the validator in its loading state.
    struct TLoading {
        TValidate& v;
        explicit TLoading(TValidate& x) : v(x) { v.Loading = true; }
        ~TLoading() { v.Loading = false; }
    } loading(*Dbobj->val);
    Dbobj->val->FillAndValidate(false);
    // Borrowed pointers, still owned by Dbobj. They are switched after the fill, so a failed load
    // leaves the previous parser and store in place.
    parser = Dbobj->parser.get();
    storedata = Dbobj->sd.get();
}

// Prints each row of the report SQL and goes on after a failed one, then raises the last failure.
// With three rows of which the second fails, CurLine ends at 3, SuccLine at 2, and the second
// row's message is thrown.
void TPrintDocs::PrintFromSql(const QString& iviewName)
{
    Trace(QStringLiteral("Printing from sql"));
    const QString sql = GetIviewSQL(iviewName);
    if (Trim(sql).isEmpty())
        throw EQvError(QStringLiteral("Invalid iview name ") + iviewName);
    // Done before the statement is prepared and before the first row replaces the hub's parser
    // with that of its record.
    RegisterPrintParams();
    TBoundValues bound;
    const QString statement = ReplaceBraceParams(sql, bound);
    sxds->close();
    sxds->SetBuffered(true);
    Trace(QStringLiteral("Assigning params"));
    BindStatement(*sxds, statement, bound);
    sxds->open();
    // An empty result is an error, so the caller does not take it for a finished print.
    if (sxds->CDS->IsEmpty())
        throw EQvError(QStringLiteral("No data found in sql resultset"));
    SuccLine = 0;
    CurLine = 0;
    QString last;
    bool anyFailed = false;
    for (sxds->CDS->First(); !sxds->CDS->Eof(); sxds->CDS->Next()) {
        ++CurLine;
        try {
            PrintSqlRow(*sxds);
            ++SuccLine;
        } catch (const std::exception& e) {
            last = MessageOf(e);
            anyFailed = true;
            StoreExceptionDetails(last);
        }
    }
    if (anyFailed) {
        LogLine(QStringLiteral("PrintFromSql"), last);
        throw EQvError(last);
    }
}

// Reads what to print from the row, then follows the same steps as PrintFormData. A column the SQL
// lacks reads as an empty text.
void TPrintDocs::PrintSqlRow(TXDS& row)
{
    const auto col = [&row](const char* n) { return ColText(row, QLatin1String(n)); };
    v_Transid = Trim(col("Transid"));
    // A blank or non-numeric id becomes 0 instead of raising a conversion error.
    v_Recordid = StrToFloatDef(Trim(col("recordid")), 0);
    v_FormName = col("PrintForms");
    v_FileName = col("SaveTo");
    Transid = v_Transid;
    Dbobj = GetDbObj(v_Transid);
    if (FromDef)
        RegisterServerVars(Dbobj->parser.get());
    LoadAndValidate(v_Recordid);
    RegisterScriptVars(Dbobj->parser.get());
    QString name;
    SplitOutput(v_FileName, v_FormName, v_FilePath, name);
    UpdatePrintDetails();
    FastReportPrint(v_Recordid, v_FormName, name, v_FilePath);
}

// Works with the hub's current parser, as no record is loaded; the two register methods of this
// unit accept a null one.
void TPrintDocs::PrintIview(const QString& iviewName)
{
    CurLine = 1;
    try {
        if (FromDef)
            RegisterServerVars(parser);
        RegisterPrintParams();
        RegisterScriptVars(parser);
        v_iviewName = iviewName;
        v_FileName = QvPrintOutputFilePathAndName;
        // Holds the file type here, not the name of a form.
        v_FormName = QvPrintFileType;
        UpdatePrintDetails();
        PrintIviewToFile(iviewName, parser, v_FileName);
        SuccLine = 1;
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        LogLine(QStringLiteral("PrintIview"), m);
        StoreExceptionDetails(m);
        throw EQvError(m);
    }
}

// Takes the first report SQL element of the iview. A missing structure or element gives an empty
// text, which PrintFromSql reports as an invalid iview name.
QString TPrintDocs::GetIviewSQL(const QString& iviewName)
{
    Trace(QStringLiteral("Getting sql from iview ") + iviewName);
    QString result;
    const IXMLDocument doc = Qvp->GetStructure(QStringLiteral("iviews"), iviewName, QString(), QString());
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    if (root)
        for (const TXMLNode& n : root.ChildNodes())
            if (IsReportSql(n)) {
                result = SqlTextOf(n);
                break;
            }
    Trace(QStringLiteral("GetIviewSQL ends"));
    return result;
}

// Reads pieces "name(type)=value" separated by "~". "cust(C)=A1~qty(n)=5" registers cust as type c
// with A1 and qty as type n with 5. Without a type c is used, without "=" the value is empty.
void TPrintDocs::RegisterPrintParams()
{
    if (QvPrintParamString.isEmpty() || !parser)
        return;
    for (const QString& piece : QvPrintParamString.split(u'~')) {
        // An empty piece ends the list: "a=1~~b=2" registers a alone.
        if (piece.isEmpty())
            break;
        const qsizetype eq = piece.indexOf(u'=');
        QString name = eq < 0 ? piece : piece.left(eq);
        QString value;
        if (eq >= 0) {
            value = piece.mid(eq + 1);
            // The value ends at a second "=": "f=x=y" registers f with "x".
            const qsizetype next = value.indexOf(u'=');
            if (next >= 0)
                value = value.left(next);
        }
        QChar type = u'c';
        const qsizetype open = name.indexOf(u'(');
        if (open >= 0) {
            if (open + 1 < name.size())
                type = name.at(open + 1).toLower();
            name = name.left(open);
        }
        parser->RegisterVar(name, type, value);
    }
}

void TPrintDocs::RegisterScriptVars(TMarvexEVAL* ev)
{
    if (!ev)
        return;
    for (int i = 0; i < ScriptVars.Count(); ++i)
        ev->RegisterVar(ScriptVars.Names(i), u'c', ScriptVars.ValueFromIndex(i));
}

void TPrintDocs::RegisterPrintVars()
{
    Trace(QStringLiteral("Registering print data from variables."));
    if (!parser)
        return;
    for (const char* v : kPrintVars) {
        const QString name = QLatin1String(v);
        if (parser->VarIndex(name) >= 0)
            ScriptVars.Add(name + u'=' + parser->GetVarValue(name));
    }
}

// Binds the data set's own statement again with no extra values. A buffered set keeps that
// statement in its client data set, so it is fetched from there.
void TPrintDocs::AssignSqlParams(TXDS& ds)
{
    Trace(QStringLiteral("Assigning params"));
    BindStatement(ds, ds.buffered() ? ds.CDS->CommandText() : ds.SqlText(), {});
}
