// Import tasks: delimited files, spreadsheets and SQL results posted as transactions through the
// data import, picked view rows posted, and files copied into a grid of the form on screen.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Spreadsheet.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {



// The file-name part of a path: the text after its last "/" or "\".
QString FileNamePart(const QString& path)
{
    // With neither separator present both searches give -1, so the text from 0 on, the whole path,
    // is returned. "up\a.csv" gives "a.csv". A path ending in a separator gives an empty name,
    // which PrepareImport refuses.
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(at + 1);
}

} // namespace

using namespace ActionNodes;

// Does not return null: a missing factory, or one that gives nothing, is thrown as an error, so
// callers use the result without a check. The caller owns the import.
std::unique_ptr<IDataImport> TDoCoreAction::NewImport()
{
    std::unique_ptr<IDataImport> imp;
    if (DataImportFactory)
        imp = DataImportFactory(qvp);
    if (!imp)
        throw EQvError(QStringLiteral("The data import is not available"));
    // Filled only when empty, so a report file chosen by the factory is kept at this point.
    // PrepareImport and the SQL imports may still replace it.
    if (imp->ReportFile.isEmpty())
        imp->ReportFile = ResultsFile();
    return imp;
}

// Finds the input file for the file-based imports and sets folder and fname, which the callers
// join again. The folder is always StartPath: a directory inside the "__file" variable is dropped
// and only its last part is used. imp may be null, as in CopyCSVToDC.
void TDoCoreAction::PrepareImport(const TXMLNode& node, bool reportFile, QString& folder, QString& fname,
                                  IDataImport* imp)
{
    (void)node;
    folder = gf().StartPath;
    // TextFileMap and ExcelImport append to this list, so it must start empty or older mappings
    // would be mixed in.
    if (imp)
        imp->CSFList.clear();
    const QString file = CoreParser->GetVarValue(QStringLiteral("__file"));
    Trace(QStringLiteral("file name : ") + file);
    if (file.isEmpty())
        throw EQvError(QStringLiteral("File not found"));
    // Replaces the report file NewImport has set with one beside the input file.
    if (reportFile && imp)
        imp->ReportFile = folder + QStringLiteral("Results.txt");
    fname = FileNamePart(file);
    Trace(QStringLiteral("file path : ") + folder);
    Trace(QStringLiteral("file name : ") + fname);
    // Folder and name are joined without a separator, so StartPath has to end with one. A folder
    // of that name does not count as a file.
    if (fname.isEmpty() || !QFileInfo(folder + fname).isFile())
        throw EQvError(QStringLiteral("File not found"));
}

// Builds the column map from the first non-empty line of the file. With "," the line "id,name"
// gives "id=col_1" and "name=col_2". The separator must not be empty: it would match at 0 and
// remove nothing, so the loop would not end; TextFileMap puts in a comma for that case. A file
// that cannot be opened adds nothing to the map.
void TDoCoreAction::HeaderMap(const QString& path, const QString& separator, QStringList& map) const
{
    QFile f(path);
    QString line;
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        while (!in.atEnd()) {
            line = in.readLine();
            if (!line.isEmpty())
                break;
        }
    }
    // Columns are counted from 1 here, while the map ExcelImport builds from a header counts from
    // 0.
    int c = 1;
    while (!line.isEmpty()) {
        const qsizetype at = line.indexOf(separator);
        // No separator left means this is the last column, so the rest of the line is its name and
        // the loop stops after adding it.
        QString column = at < 0 ? QString() : line.left(at);
        if (column.isEmpty())
            column = line;
        map.append(column + QStringLiteral("=col_") + QString::number(c));
        ++c;
        if (at < 0)
            break;
        // Removes the column just read together with its separator. After "id," nothing is left,
        // so a trailing separator adds no further column.
        line.remove(0, at + separator.size());
    }
}

// Chooses between two sources for the map, the file's own first line or the task's "fieldvalues"
// entries, and appends to map without clearing it. The header becomes "hline" only in the first
// case and is empty in the second.
void TDoCoreAction::TextFileMap(const TXMLNode& node, const QString& path, QString& separator, QString& header,
                                QStringList& map) const
{
    separator = ChildText(node, "seperator");
    if (separator.isEmpty())
        separator = QStringLiteral(",");
    header.clear();
    if (LowerCase(ChildText(node, "mapinfile")) == QLatin1String("true")) {
        HeaderMap(path, separator, map);
        header = QStringLiteral("hline");
    } else {
        // An entry with v "code" and n "3" becomes "code=col_3", the same form HeaderMap produces.
        for (const TXMLNode& e : Entries(Child(node, "fieldvalues")))
            map.append(e.Attributes(QStringLiteral("v")) + QStringLiteral("=col_") + e.Attributes(QStringLiteral("n")));
    }
}

// Gives back the name as the folder lists it or throws. The comparison respects case, so on a file
// system that ignores case a name can pass the test in PrepareImport and still be refused here.
QString TDoCoreAction::FindImportFile(const QString& folder, const QString& fname) const
{
    // Compared by exact name, not given as a name filter: "[", "*" and "?" are pattern characters
    // there, and an upload named "sales[1].csv" would not find itself.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& e : entries)
        if (e == fname)
            return e;
    throw EQvError(QStringLiteral("Specified File not found"));
}

// Always leaves by throwing, so CSVImport reaches its success text only when no error occurred.
// The import comes in by reference to let it be destroyed here, before the results file is opened.
void TDoCoreAction::FailCSVImport(const std::exception& e, std::unique_ptr<IDataImport>& imp)
{
    Error_msg = ErrorMessage(e);
    // A copy is needed because Error_msg is cleared before the throw.
    const QString message = Error_msg;
    Log(QStringLiteral("CSVImport"), message);
    imp.reset();
    OpenResultsFile();
    Error_msg.clear();
    throw EQvError(message);
}

// A null node gives an empty string, which differs from the success text; failures are thrown.
// PrepareImport has to run before TextFileMap, since it supplies the file name and empties the
// list the map goes into.
QString TDoCoreAction::CSVImport(const TXMLNode& node)
{
    if (!node)
        return QString();
    Error_msg.clear();
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        QString folder, fname;
        PrepareImport(node, true, folder, fname, imp.get());
        QString separator, header;
        TextFileMap(node, folder + fname, separator, header, imp->CSFList);
        const QString group = ChildText(node, "groupfield");
        const QString primary = ChildText(node, "primaryfield");
        QString tname = ChildText(node, "name");
        // A task without a name posts to the current structure, sName.
        if (tname.isEmpty())
            tname = sName;
        Trace(QStringLiteral("tname : ") + tname);
        imp->seperator = separator;
        imp->ReadFromCSV(folder + FindImportFile(folder, fname), tname, group, primary, header);
        OpenResultsFile();
    } catch (const std::exception& e) {
        FailCSVImport(e, imp);
    }
    return QStringLiteral("File imported successfully");
}

// Returns the sheet names, and so also shows whether the workbook can be opened. The true cause
// goes to the log only; the caller gets one general message, even for a wrong extension. The
// extension test ignores case.
QStringList TDoCoreAction::ConnectToExcel(const QString& FileName)
{
    Error_msg.clear();
    try {
        if (!LowerCase(FileName).endsWith(QLatin1String(".xlsx")))
            throw EQvError(QStringLiteral("Only workbooks in the Open XML form (.xlsx) can be read"));
        return XlsxSheetNames(FileName);
    } catch (const std::exception& e) {
        Log(QStringLiteral("ConnectToExcel"), ErrorMessage(e));
        Error_msg.clear();
        throw EQvError(QStringLiteral("Unable to connect to Excel, make sure given file is an valid Excel file"));
    }
}

// Turns one sheet into a data set with text fields only. The first row names the fields and the
// rows after it become records. The caller owns the result.
std::unique_ptr<TClientDataSet> TDoCoreAction::ReadExcelSheet(const QString& FileName, int index)
{
    const TSheetRows rows = ReadXlsxSheet(FileName, index);
    auto cds = std::make_unique<TClientDataSet>();
    const QStringList header = rows.isEmpty() ? QStringList() : rows.first();
    // The widest row sets the number of fields, so cells beyond the end of the header are not
    // lost.
    int width = int(header.size());
    for (const QStringList& r : rows)
        width = std::max(width, int(r.size()));
    for (int c = 0; c < width; ++c) {
        // An empty or repeated heading is replaced by its position, because fields are told apart
        // by name. The headings "Id", "" and "Id" give the fields "Id", "F2" and "F3".
        QString n = Trim(header.value(c));
        if (n.isEmpty() || cds->FieldDefs().IndexOf(n) >= 0)
            n = QStringLiteral("F") + QString::number(c + 1);
        cds->FieldDefs().Add(n, ftWideString);
    }
    cds->CreateDataSet();
    // Starts at 1 because row 0 held the headings. A row shorter than the sheet is filled up with
    // empty strings, since value(c) gives one beyond the end.
    for (int r = 1; r < rows.size(); ++r) {
        QVariantList values;
        for (int c = 0; c < width; ++c)
            values.append(rows[r].value(c));
        cds->AppendRecord(values);
    }
    // Hands the data set over at its first record, not where appending left it.
    cds->First();
    return cds;
}

QString TDoCoreAction::ExcelImport(const TXMLNode& node)
{
    if (!node)
        return QString();
    Error_msg.clear();
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        QString folder, fname;
        PrepareImport(node, true, folder, fname, imp.get());
        // Three states matter: "true" takes the map from the headings, "false" demands entries,
        // and a missing or other value uses whatever entries there are.
        const TXMLNode mapinfile = Child(node, "mapinfile");
        const QString mapping = mapinfile ? LowerCase(mapinfile.Text()) : QString();
        const QList<TXMLNode> entries = Entries(Child(node, "fieldvalues"));
        if (mapping == QLatin1String("false") && entries.isEmpty())
            throw EQvError(QStringLiteral("Field mapping not defined.cannot import data..."));
        const QStringList sheets = ConnectToExcel(folder + fname);
        if (!sheets.isEmpty()) {
            std::unique_ptr<TClientDataSet> sheet;
            try {
                sheet = ReadExcelSheet(folder + fname, 0);
            } catch (const std::exception& e) {
                // The cause is logged here because the exception below carries only a general
                // text, which the outer handler then logs and passes on.
                Log(QStringLiteral("ExcelImport"), ErrorMessage(e));
                throw EQvError(QStringLiteral("Unable to read data from Excel"));
            }
            QString header;
            if (mapping == QLatin1String("true")) {
                imp->MapInFile = true;
                // Counted from 0, so the headings "Id" and "Name" give "Id=col_0" and
                // "Name=col_1". HeaderMap starts at 1, so the two loops cannot simply be swapped.
                for (int i = 0; i < sheet->FieldCount(); ++i)
                    imp->CSFList.append(sheet->Fields(i)->FieldName() + QStringLiteral("=col_") + QString::number(i));
                header = QStringLiteral("hline");
            } else {
                // An entry's position picks the sheet column, and an entry with an empty v is
                // skipped but still takes up its place. The values "code", "" and "qty" over the
                // fields A, B and C give "code=A" and "qty=C".
                for (int i = 0; i < entries.size(); ++i) {
                    const QString v = entries[i].Attributes(QStringLiteral("v"));
                    if (v.isEmpty())
                        continue;
                    // Checked after the skip, so surplus entries with an empty v do no harm; a
                    // named entry without a column stops the import.
                    if (i >= sheet->FieldCount())
                        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(i));
                    imp->CSFList.append(v + QLatin1Char('=') + sheet->Fields(i)->FieldName());
                }
            }
            const QString group = ChildText(node, "groupfield");
            const QString primary = ChildText(node, "primaryfield");
            const QString tname = ChildText(node, "name");
            // The data set goes in by reference, so sheet has to stay alive until this call
            // returns.
            imp->ReadFromExcel(folder + FindImportFile(folder, fname), tname, group, primary, header, *sheet);
        }
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        const QString message = Error_msg;
        Log(QStringLiteral("ExcelImport"), message);
        imp.reset();
        Trace(QStringLiteral("Destoryed imp"));
        OpenResultsFile();
        Error_msg.clear();
        Trace(QStringLiteral("raising exception as ") + message);
        throw EQvError(message);
    }
    return QStringLiteral("File imported successfully");
}

// The structure definition and the validator an SQL import posts with; a validator made here
// is the engine's (keep) or the call's (freed by the caller through made).
void TDoCoreAction::ImportValidator(IDataImport& imp, const QString& tname, bool keep, std::unique_ptr<TValidate>& made)
{
    // A definition that is already set is reused, and tname matters only when a new one has to be
    // made. OwnSDef owns the new one, while SDef merely points to it.
    if (!SDef) {
        OwnSDef = std::make_unique<TStructDef>(qvp, tname, QString(), QString());
        SDef = OwnSDef.get();
    }
    if (!MainValidate) {
        // MainValidate is a plain pointer to the new validator. With keep, ownership moves to
        // OwnValidate and the address stays valid. Without it, the caller must reset MainValidate
        // before freeing made, as SQLPost does.
        made = std::make_unique<TValidate>(qvp);
        made->sdef = SDef;
        MainValidate = made.get();
        imp.MainValidate = MainValidate;
        imp.PrimaryId = 0;
        if (keep)
            OwnValidate = std::move(made);
    } else {
        // An existing validator keeps its own definition; only a missing one is filled in.
        if (!MainValidate->sdef)
            MainValidate->sdef = SDef;
        imp.MainValidate = MainValidate;
        // Passes on the id of the record the existing validator saved last, or 0 when it has no
        // store data.
        imp.PrimaryId = MainValidate->StoreData() ? MainValidate->StoreData()->LastSavedRecordId : 0;
    }
}

// Posts the rows of an SQL statement. The old results file is removed first, even when the node is
// null, so a report from an earlier run is not left behind. Failures are thrown, unlike in
// SQLPost.
QString TDoCoreAction::SQLResultImport(const TXMLNode& node)
{
    Error_msg.clear();
    if (QFile::exists(ResultsFile()))
        QFile::remove(ResultsFile());
    if (!node)
        return QString();
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        imp->remoteUse = isScheduled;
        imp->isScheduled = isScheduled;
        imp->actSqlpost = true;
        QString sql;
        // The statement may be spread over several child nodes, so the parts are joined in order:
        // an element gives its Text, other nodes their NodeValue.
        if (const TXMLNode st = Child(node, "sqltext"))
            for (const TXMLNode& c : st.ChildNodes())
                sql += c.NodeType() == ntElement ? c.Text() : c.NodeValue();
        QString tname = ChildText(node, "name");
        // There is no input file here, so PrepareImport is not used and the list is cleared in
        // this place.
        imp->CSFList.clear();
        imp->AsUserDefinedTask = true;
        imp->DOSQLMapFields = false;
        imp->ReportFile = ResultsFile();
        std::unique_ptr<TValidate> made;
        // With keep set to true, a validator made here passes to OwnValidate and stays available
        // after this task; made is empty afterwards.
        ImportValidator(*imp, tname, true, made);
        for (const TXMLNode& e : Entries(Child(node, "fieldvalues")))
            imp->CSFList.append(e.Attributes(QStringLiteral("v")) + QLatin1Char('=') + e.Attributes(QStringLiteral("n")));
        imp->schActName = schActName;
        imp->ReadFromSqlResult(sql, tname, ChildText(node, "groupfield"), ChildText(node, "primaryfield"), 0);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("SQLResultImport"), message);
        // NewImport itself may have thrown, leaving imp null. Otherwise CloseTempXDS must come
        // before the reset, while the object still exists.
        if (imp)
            imp->CloseTempXDS();
        imp.reset();
        Error_msg.clear();
        throw EQvError(message);
    }
    return QStringLiteral("SQL Result imported successfully");
}

// Reports failure through its result, not by throwing: an error "bad field" for the target "inv"
// returns "@error*bad field in inv". An empty string means success, and also that the SQL text was
// blank and nothing was run.
QString TDoCoreAction::SQLPost(const QString& SQLText, const QString& Target, const QString& GroupField,
                               const QString& PrimaryField, const QString& SQLName)
{
    Error_msg.clear();
    if (Trim(SQLText).isEmpty())
        return QString();
    std::unique_ptr<IDataImport> imp;
    // Declared outside the try because the import holds a pointer to this validator, which must
    // therefore last until the import has been closed and destroyed below.
    std::unique_ptr<TValidate> made;
    QString failure;
    try {
        imp = NewImport();
        imp->CSFList.clear();
        imp->AsUserDefinedTask = true;
        imp->ReportFile = ResultsFile();
        ImportValidator(*imp, Target, false, made);
        imp->SQLName = SQLName;
        imp->IsCSVDataUpload = isCSVDataUpload;
        imp->TempTableName = tempdatatablename;
        imp->actSqlpost = true;
        imp->isScheduled = isScheduled;
        // Either flag is enough to ask for a stop at the first error: the action's own or the
        // parser's.
        imp->breakonerror = breakonerror || CoreParser->raiseonactionerr;
        imp->ReadFromSqlResult(SQLText, Target, GroupField, PrimaryField, 0);
    } catch (const std::exception& e) {
        failure = ErrorMessage(e);
    }
    // The cleanup stands after the try, so it runs after success and failure alike.
    if (imp)
        imp->CloseTempXDS();
    imp.reset();
    if (made) {
        // Cleared before made is freed, so MainValidate does not point to a dead object. The
        // comparison leaves alone a validator that was set by someone else.
        if (MainValidate == made.get())
            MainValidate = nullptr;
        made.reset();
    }
    if (!failure.isEmpty()) {
        Log(QStringLiteral("SQLPost"), failure);
        Trace(QStringLiteral("Error in sql post - ") + failure);
        Error_msg.clear();
        return QStringLiteral("@error*") + failure + QStringLiteral(" in ") + Target;
    }
    OpenResultsFile();
    return QString();
}

// Posts picked view rows that the import fetches through two callbacks into this action. Failure
// comes back in the same "@error*" form as in SQLPost, and an empty string means success.
QString TDoCoreAction::PostFromIview(const QString& Target, const QString& GroupField, const QString& PrimaryField,
                                     const QString& Map)
{
    Error_msg.clear();
    if (QFile::exists(ResultsFile()))
        QFile::remove(ResultsFile());
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        imp->CSFList.clear();
        // Both callbacks hold a plain this pointer. The import is destroyed before this method
        // returns, so they do not outlive the action.
        imp->GetColNames = [this]() { return GetIviewColNames(); };
        imp->GetIViewRow = [this](int row, QStringList& cols, QStringList& vals) { GetIviewRowValues(row, cols, vals); };
        imp->ReadFromIviewRows(Target, GroupField, PrimaryField, Map);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("PostFromIview"), message);
        imp.reset();
        Error_msg.clear();
        return QStringLiteral("@error*") + message + QStringLiteral(" in ") + Target;
    }
    imp.reset();
    OpenResultsFile();
    return QString();
}

// Reads the file and the column map as CSVImport does, but makes no import object: the map is a
// local list and the rows go through the CopyCSVToDCInAction hook. A null node gives an empty
// string.
QString TDoCoreAction::CopyCSVToDC(const TXMLNode& node)
{
    if (!node)
        return QString();
    Error_msg.clear();
    QStringList map;
    try {
        QString folder, fname;
        PrepareImport(node, false, folder, fname, nullptr);
        QString separator, header;
        TextFileMap(node, folder + fname, separator, header, map);
        const QString tname = ChildText(node, "name");
        Trace(QStringLiteral("tname : ") + tname);
        const QString entry = FindImportFile(folder, fname);
        // NeedHook is told whether the hook is set, and this has to come before the hook is
        // called.
        NeedHook(bool(CopyCSVToDCInAction));
        CopyCSVToDCInAction(folder + entry, tname, header, separator, map);
    } catch (const std::exception& e) {
        // A failed copy is an error of the step, not a success.
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("CopyCSVToDC"), message);
        Error_msg.clear();
        // The prefix is added only when the message does not already start with it, so an error
        // that arrives marked is not marked twice.
        throw EQvError(message.startsWith(QLatin1String("@error*")) ? message : QStringLiteral("@error*") + message);
    }
    return QStringLiteral("File imported to dc successfully");
}
