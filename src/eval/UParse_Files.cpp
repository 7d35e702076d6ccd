// The file and folder functions of the evaluator (createfile, removefile, clonefile, clonedir,
// xcopyfile, xcopydir, deletedir, GetCsvHeader) and the two that write query results to text
// files (savesqlresult, and exportsql when the host does not take it over).
//
// Opening the files that an expression names is what these functions are for, so their paths
// are not confined. What they guard is the data already there: a file that is written anew, or
// copied over, is written beside its place first and put in place only when complete, so a
// failure on the way leaves the former file whole. Text goes out as Windows-1252 with CR LF
// line breaks, as the program writes its other plain-text files.

#include "UParse.h"
#include "UParseFileOps.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextForFiles.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The longest file path (folder and name) the copy and move functions accept.
constexpr int kMaxPathLength = 255;

fs::path FsPath(const QString& s)
{
    return fs::path(QFile::encodeName(s).toStdString());
}

// A failure of the file system, with the system's message for its code.
[[noreturn]] void RaiseOSError(const std::error_code& ec)
{
    throw EQvError(QString::fromLocal8Bit(ec.message()));
}

[[noreturn]] void RaiseOSError(std::errc code)
{
    RaiseOSError(std::make_error_code(code));
}

// An argument that begins with ":" names the variable whose value stands for it.
QString FileArgument(TEVAL& e, const QString& a)
{
    return a.startsWith(u':') ? e.GetVarValue(a.mid(1)) : a;
}

// A target that is empty, given so or through a variable that is empty or unknown, names no
// place: joined to a file name it would be the root folder, so it is refused.
void RequireTarget(const QString& value, const QString& argument, const QString& what)
{
    if (!value.isEmpty())
        return;
    if (argument.startsWith(u':'))
        throw EQvError(what + QStringLiteral(" is not given: the variable ") + argument.mid(1)
                       + QStringLiteral(" is empty or unknown."));
    throw EQvError(what + QStringLiteral(" is not given."));
}

bool IsTrueWord(const QString& s)
{
    return SameText(s, QStringLiteral("true"));
}

bool EntryExists(const QString& path)
{
    std::error_code ec;
    return !path.isEmpty() && fs::exists(fs::symlink_status(FsPath(path), ec));
}

bool IsFolder(const QString& path)
{
    std::error_code ec;
    return !path.isEmpty() && fs::is_directory(FsPath(path), ec);
}

bool IsPlainFile(const QString& path)
{
    return EntryExists(path) && !IsFolder(path);
}

// Creates the folder with all its parents when missing.
void ForceFolder(const QString& folder)
{
    if (folder.isEmpty() || IsFolder(folder))
        return;
    std::error_code ec;
    fs::create_directories(FsPath(folder), ec);
    if (ec)
        RaiseOSError(ec);
}

// Replaces the file's content with bytes, through a temporary that takes the file's place only
// once it is complete.
void WriteReplacing(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EQvError(f.errorString());
    if (f.write(bytes) != bytes.size()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        throw EQvError(reason);
    }
    if (!f.commit())
        throw EQvError(f.errorString());
}

void AppendTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EQvError(f.errorString());
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EQvError(f.errorString());
}

// The first line of a text file, without its line break: UTF-8 or UTF-16 after a byte order
// mark, else Windows-1252. The file is read in pieces of 1024 bytes until the line is complete,
// and each piece is decoded and searched once, so a long line costs its length and no more.
QString FirstLine(QFile& f)
{
    QByteArray head; // the first bytes, until they tell the encoding
    std::optional<QStringDecoder> unicode;
    bool ansi = false;
    QString text;
    for (;;) {
        QByteArray piece = f.read(1024);
        if (piece.isEmpty() && f.error() != QFileDevice::NoError)
            throw EQvError(f.errorString());
        const bool last = piece.isEmpty() || f.atEnd();
        if (!unicode && !ansi) {
            head += piece;
            if (head.size() < 3 && !last)
                continue;
            // A mark after the first one is a character of the text.
            const auto flags = QStringDecoder::Flag::ConvertInitialBom;
            qsizetype mark = 0;
            if (head.startsWith("\xEF\xBB\xBF")) {
                unicode.emplace(QStringDecoder::Utf8, flags);
                mark = 3;
            } else if (head.startsWith("\xFF\xFE")) {
                unicode.emplace(QStringDecoder::Utf16LE, flags);
                mark = 2;
            } else if (head.startsWith("\xFE\xFF")) {
                unicode.emplace(QStringDecoder::Utf16BE, flags);
                mark = 2;
            } else {
                ansi = true;
            }
            piece = head.sliced(mark);
            head.clear();
        }
        const qsizetype from = text.size();
        text += ansi ? FromCp1252(piece) : QString(unicode->decode(piece));
        for (qsizetype i = from; i < text.size(); ++i)
            if (text[i] == u'\r' || text[i] == u'\n')
                return text.left(i);
        if (last)
            return text;
    }
}

} // namespace

// Shared with the conversions (UParseFileOps.h).
void CopyThrough(const QString& source, const QString& target, bool failIfExists)
{
    const fs::path s = FsPath(source);
    const fs::path t = FsPath(target);
    std::error_code ec;
    if (EntryExists(target)) {
        if (failIfExists)
            RaiseOSError(std::errc::file_exists);
        if (fs::equivalent(s, t, ec))
            return;
    }
    const QString folder = ExtractFileDir(target);
    QTemporaryFile partial((folder.isEmpty() ? QStringLiteral(".") : folder) + QStringLiteral("/.qvcopy-XXXXXX"));
    if (!partial.open())
        throw EQvError(partial.errorString());
    partial.close();
    const fs::path p = FsPath(partial.fileName());
    fs::copy_file(s, p, fs::copy_options::overwrite_existing, ec);
    if (ec)
        RaiseOSError(ec);
    fs::rename(p, t, ec);
    if (ec)
        RaiseOSError(ec);
    partial.setAutoRemove(false);
}

namespace {

// Moves source to target: one rename, or across file systems a copy through a temporary and
// then the removal of the source. Without replace an existing target is left as it is and the
// result is the "already exists" code.
std::error_code MoveEntry(const QString& source, const QString& target, bool replace)
{
    if (!replace && EntryExists(target))
        return std::make_error_code(std::errc::file_exists);
    std::error_code ec;
    fs::rename(FsPath(source), FsPath(target), ec);
    if (ec == std::errc::cross_device_link && IsPlainFile(source)) {
        try {
            CopyThrough(source, target, !replace);
        } catch (const EQvError&) {
            return ec;
        }
        ec.clear();
        fs::remove(FsPath(source), ec);
    }
    return ec;
}

QString FieldText(const TField* f)
{
    return f->IsNull() ? QString() : f->AsString();
}

// The Windows-1252 bytes of a text for a file other programs read: U+0000 (many readers end a
// text there) and the five characters whose bytes the code page leaves undefined (iconv and
// Python refuse the file) are left out; leftOut gets how many.
QByteArray BytesForReaders(const QString& text, qsizetype& leftOut)
{
    return ToCp1252(WithoutCp1252UndefinedSlots(WithoutNul(text, &leftOut), &leftOut));
}

// The trace line of the characters BytesForReaders left out of a file.
QString LeftOutLine(const char* function, qsizetype n, const QString& path)
{
    return QLatin1String(function) + QStringLiteral(": ")
           + CharactersLeftOut(n, QStringLiteral("(U+0000, or U+0081, U+008D, U+008F, U+0090 or U+009D, which "
                                                 "Windows-1252 leaves undefined)"))
           + QStringLiteral(" of ") + path;
}

// A field of savesqlresult's line as RFC 4180 quotes it, between double quotes with its own
// doubled, when it holds the delimiter or a line break or begins with a double quote: a CSV
// reader then keeps it one field. Every other field stays as it is (a quote inside one is read
// right by CSV and by readers that split at the delimiter alike).
QString DelimitedField(const QString& field, const QString& delimiter)
{
    if (!(field.contains(delimiter) || field.contains(u'\n') || field.contains(u'\r') || field.startsWith(u'"')))
        return field;
    return u'"' + QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// A line built of values each followed by the delimiter: the last character goes. An empty
// delimiter leaves nothing to take away, and cutting would eat into the last value.
void EndLine(QString& line, const QString& delimiter)
{
    if (!delimiter.isEmpty())
        line.chop(1);
}

// A one-call buffered dataset on the session, closed and freed however the call ends.
std::unique_ptr<TXDS> CallDataset(TDBManager& dbm, const QString& CDSName, const QString& sql)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetBuffered(true);
    q->SetCDSName(CDSName);
    q->CDS->SetCommandText(sql);
    return q;
}

void CloseQuietly(TXDS& q)
{
    try {
        q.close();
    } catch (const std::exception&) {
        // A dataset that cannot close is freed all the same.
    }
}

// One column of an export: which letter formats it, the width and decimals, the date pattern.
struct TExportColumn {
    int Field = -1;
    QChar Kind;
    int Width = 0;
    int Decimals = -1;
    QString Pattern;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Reporting

void TEVAL::ReportFileError(const QString& Prefix, const QString& Error, bool ToLog)
{
    if (ToLog)
        gf->DoDebug->Log(Prefix + Error);
    Trace(Prefix + Error);
}

// ---------------------------------------------------------------------------------------------
// createfile, removefile

void TEVAL::CreateFile(const QString& pFileName, const QString& pText, const QString& pAppend)
{
    QString error;
    try {
        QString fileName = FileArgument(*this, pFileName);
        const QString text = FileArgument(*this, pText);
        const QString append = FileArgument(*this, pAppend);
        RequireTarget(fileName, pFileName, QStringLiteral("File name"));
        if (ExtractFilePath(fileName).isEmpty())
            fileName = gf->StartPath + fileName;
        ForceFolder(ExtractFileDir(fileName));
        const bool exists = EntryExists(fileName);
        if (exists && gf->IsFileInUse(fileName))
            throw EQvError(fileName + QStringLiteral(" File is being accessed by some other process."));
        qsizetype leftOut = 0;
        const QByteArray line = BytesForReaders(text + QStringLiteral("\r\n"), leftOut);
        if (leftOut > 0 && TraceOn())
            Trace(LeftOutLine("createfile", leftOut, fileName));
        if (exists && IsTrueWord(append))
            AppendTo(fileName, line);
        else
            WriteReplacing(fileName, line);
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("Error in CreateFile : "), error);
}

void TEVAL::RemoveFile(const QString& pFileName)
{
    const QString prefix = QStringLiteral("Error in RemoveFile : ");
    const QString fileName = FileArgument(*this, pFileName);
    if (!IsPlainFile(fileName))
        return;
    std::error_code ec;
    fs::remove(FsPath(fileName), ec);
    if (!ec)
        return;
    QString error = QString::fromLocal8Bit(ec.message());
    gf->DoDebug->Log(prefix + error);
    // Refused for want of rights: the read-only delete gives the file its write right back and
    // tries again, reporting a failure of its own.
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        gf->DeleteReadOnlyFile(fileName);
        error.clear();
    }
    if (!error.isEmpty())
        ReportFileError(prefix, error, false);
}

// ---------------------------------------------------------------------------------------------
// clonefile, clonedir

void TEVAL::CloneFile(const QString& pSource, const QString& pTarget, const QString& pFailIfExists)
{
    QString error;
    try {
        const QString source = FileArgument(*this, pSource);
        const QString target = FileArgument(*this, pTarget);
        const bool failIfExists = IsTrueWord(FileArgument(*this, pFailIfExists));
        if (!IsPlainFile(source))
            throw EQvError(QStringLiteral("Source file :") + source + QStringLiteral(" deos not exits"));
        RequireTarget(target, pTarget, QStringLiteral("Target file"));
        ForceFolder(ExtractFileDir(target));
        if (target.size() > kMaxPathLength)
            throw EQvError(QStringLiteral("The file name (filepath+filename) is larger than is supported by the file "
                                          "system.It should have lesss than 255 characters."));
        CopyThrough(source, target, failIfExists);
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("Error in CloneFile : "), error);
}

void TEVAL::CloneDir(const QString& pSource, const QString& pTarget)
{
    const QString source = ExcludeTrailingPathDelimiter(FileArgument(*this, pSource));
    const QString target = ExcludeTrailingPathDelimiter(FileArgument(*this, pTarget));
    // These two end the evaluation.
    if (!IsFolder(source))
        throw EQvError(QStringLiteral("Source directory does not found."));
    RequireTarget(target, pTarget, QStringLiteral("Target directory"));
    ForceFolder(target);

    // The top level only, plain files of any attribute, in name order. Each file takes its place
    // only once copied whole, so a failure leaves no half-copied file and touches none of the
    // target's other files; the files copied before it stay.
    QString error;
    try {
        const QStringList files = QDir(source).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& name : files) {
            const QString from = IncludeTrailingPathDelimiter(source) + name;
            const QString to = IncludeTrailingPathDelimiter(target) + name;
            try {
                CopyThrough(from, to, false);
            } catch (const EQvError& err) {
                throw EQvError(QStringLiteral("Cannot copy ") + from + QStringLiteral(" to ") + to
                               + QStringLiteral(" : ") + err.Message());
            }
        }
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("Error in CloneDir : "), error);
}

// ---------------------------------------------------------------------------------------------
// xcopyfile, xcopydir

void TEVAL::XCopyFile(const QString& pSource, const QString& pTarget, const QString& pReplace)
{
    const QString source = FileArgument(*this, pSource);
    const QString target = FileArgument(*this, pTarget);
    const QString replace = FileArgument(*this, pReplace);
    // A target folder that cannot be made ends the evaluation.
    ForceFolder(ExtractFileDir(target));

    QString error;
    try {
        if (!IsPlainFile(source))
            throw EQvError(QStringLiteral("Source file (") + source + QStringLiteral(") does not exists."));
        RequireTarget(target, pTarget, QStringLiteral("Target file"));
        const std::error_code ec = MoveEntry(source, target, !SameText(replace, QStringLiteral("false")));
        // A target that was there and is kept is what the flag asked for.
        if (ec && ec != std::errc::file_exists)
            RaiseOSError(ec);
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("Error in XCopy : "), error);
}

void TEVAL::XCopyDir(const QString& pSource, const QString& pTarget)
{
    const QString prefix = QStringLiteral("XCopyDir Error : ");
    QString source = FileArgument(*this, pSource);
    QString target = FileArgument(*this, pTarget);
    const auto reportEntry = [&](const QString& name, const QString& error) {
        Trace(source + name + QStringLiteral(" file is not Moved to ") + target + name);
        ReportFileError(prefix, error);
    };
    try {
        if (source.isEmpty() || !IsFolder(source))
            throw EQvError(QStringLiteral("SourceDir (") + source + QStringLiteral(") does not exist."));
        if (target.isEmpty())
            throw EQvError(QStringLiteral("TargetDir (") + target + QStringLiteral(") does not exist."));
        ForceFolder(target);
    } catch (const std::exception& ex) {
        reportEntry(QString(), ErrorMessage(ex));
        return;
    }
    source = IncludeTrailingPathDelimiter(source);
    target = IncludeTrailingPathDelimiter(target);

    QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        try {
            if ((target + name).size() > kMaxPathLength)
                throw EQvError(QStringLiteral("The file name (filepath+filename) is larger than is supported by the "
                                              "file system.It should have less than 255 characters."));
            const std::error_code ec = MoveEntry(source + name, target + name, true);
            if (ec)
                RaiseOSError(ec);
        } catch (const std::exception& ex) {
            reportEntry(name, ErrorMessage(ex));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// deletedir, GetCsvHeader

void TEVAL::DeleteDir(const QString& pFolder)
{
    // An empty name would be the current folder, which a missing one never is.
    const QString folder = ExcludeTrailingPathDelimiter(FileArgument(*this, pFolder));
    if (folder.isEmpty() || !IsFolder(folder))
        return;
    if (!gf->IsDirectoryEmpty(folder))
        gf->DeleteFilesFromFolder(folder);
    if (!IsFolder(folder))
        return;
    std::error_code ec;
    fs::remove(FsPath(folder), ec);
    if (ec)
        ReportFileError(QStringLiteral("DeleteDir Error : "), QString::fromLocal8Bit(ec.message()));
}

QString TEVAL::GetCsvHeader(const QString& FileName)
{
    QString error;
    try {
        QFile f(FileName);
        if (IsFolder(FileName))
            RaiseOSError(std::errc::is_a_directory);
        if (!f.open(QIODevice::ReadOnly))
            throw EQvError(f.errorString());
        return FirstLine(f);
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    ReportFileError(QStringLiteral("GetCsvHeader Error : "), error);
    return QString();
}

// ---------------------------------------------------------------------------------------------
// savesqlresult, exportsql

QString TEVAL::SaveSqlResult(const QString& SQLText, const QString& FileName, const QString& Delimiter)
{
    QString delimiter = Delimiter;
    if (Trim(delimiter).isEmpty())
        delimiter = QStringLiteral(",");
    else if (delimiter.startsWith(u'\''))
        delimiter = delimiter.mid(1, 1); // a blank or a tab given between quotes
    if (TraceOn())
        Trace(QStringLiteral("   >>Executing SaveSqlResult"));
    try {
        std::unique_ptr<TXDS> q = CallDataset(NeedSession(), QStringLiteral("nolds_Parse_SaveSqlResult"), SQLText);
        BindParams(q.get()); // colon parameters only: the select's text is run as given
        if (TraceOn())
            Trace(QStringLiteral("   Executing query ") + SQLText);
        q->open();
        TClientDataSet& cds = *q->CDS;
        if (cds.IsEmpty()) {
            CloseQuietly(*q);
            throw EQvError(QStringLiteral("No data to export..."));
        }
        // A blank delimiter makes a file split at blanks, which no quote would keep together.
        const bool quoted = !delimiter.isEmpty() && delimiter != QLatin1String(" ");
        QString text;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            QString line;
            for (int i = 0; i < cds.FieldCount(); ++i)
                line += (quoted ? DelimitedField(FieldText(cds.Fields(i)), delimiter) : FieldText(cds.Fields(i))) + delimiter;
            EndLine(line, delimiter);
            text += line + QStringLiteral("\r\n");
        }
        CloseQuietly(*q);

        QString path = FileName;
        if (gf->IsService) {
            path = QDir::currentPath() + QStringLiteral("/Quvera/") + gf->SessionId + u'/' + ExtractFileName(FileName);
            gf->SessionId = QStringLiteral("~") + path;
        }
        qsizetype leftOut = 0;
        const QByteArray bytes = BytesForReaders(text, leftOut);
        if (leftOut > 0 && TraceOn())
            Trace(LeftOutLine("savesqlresult", leftOut, path));
        WriteReplacing(path, bytes);
    } catch (const std::exception& ex) {
        const QString message = ErrorMessage(ex);
        LogError(QStringLiteral("SaveSqlResult"), message);
        if (TraceOn())
            Trace(QStringLiteral("   ") + message);
        return message;
    }
    return QString();
}

void TEVAL::ExportSQL(const QString& SQLText, const QString& FormatString, const QString& FileName,
                      const QString& Delimiter, const QString& WithHeader)
{
    std::unique_ptr<TXDS> q = CallDataset(NeedSession(), QStringLiteral("nolds_Parse_ExportSQL"), Trim(SQLText));
    ReplaceParams(q.get());
    q->open();
    TClientDataSet& cds = *q->CDS;
    if (cds.IsEmpty()) {
        CloseQuietly(*q);
        return;
    }

    QString fileName = FileName;
    if (fileName.startsWith(u':')) {
        fileName = GetVarValue(fileName.mid(1));
        firstCall = true;
    }
    QString path;
    const QString folder = ExtractFileDir(fileName);
    if (!ExtractFilePath(fileName).isEmpty()) {
        if (!IsFolder(folder))
            QDir().mkdir(folder); // one level; a failure shows when the file is opened
        path = fileName;
    } else if (gf->IsService) {
        path = gf->StartPath + fileName;
    } else {
        const QString dataFiles = gf->StartPath + QStringLiteral("DataFiles");
        if (!IsFolder(dataFiles))
            QDir().mkdir(dataFiles);
        path = dataFiles + u'/' + fileName;
    }
    ExpSqlFileName = ExtractFileName(fileName);

    const QString delimiter = Delimiter.contains(u',') ? QStringLiteral(",") : Delimiter;

    // name~format items; the last "~" of an item separates the two.
    QHash<QString, QString> formats;
    for (const QString& item : LowerCase(FormatString).split(u',')) {
        const qsizetype tilde = item.lastIndexOf(u'~');
        const QString name = tilde < 0 ? item : item.left(tilde);
        if (!formats.contains(name))
            formats.insert(name, tilde < 0 ? QString() : item.mid(tilde + 1));
    }
    std::vector<TExportColumn> columns;
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const auto it = formats.constFind(LowerCase(cds.Fields(i)->FieldName()));
        if (it == formats.constEnd())
            continue;
        TExportColumn c;
        c.Field = i;
        const QString& fmt = it.value();
        c.Kind = fmt.isEmpty() ? QChar() : fmt[0];
        if (c.Kind == u'n' || c.Kind == u'c') {
            const QString size = fmt.mid(1);
            const qsizetype dot = size.indexOf(u'.');
            c.Width = StrToIntDef(dot < 0 ? size : size.left(dot), 0);
            if (c.Kind == u'n' && dot >= 0)
                c.Decimals = StrToIntDef(size.mid(dot + 1), 0);
        } else if (c.Kind == u'd') {
            c.Pattern = fmt.mid(1);
        }
        columns.push_back(c);
    }

    QString text;
    if (SameText(WithHeader, QStringLiteral("t")) || SameText(WithHeader, QStringLiteral("true"))) {
        QStringList names;
        for (const TExportColumn& c : columns)
            names << cds.Fields(c.Field)->FieldName();
        text += names.join(delimiter) + QStringLiteral("\r\n");
    }
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QString line;
        for (const TExportColumn& c : columns) {
            QString value = Trim(FieldText(cds.Fields(c.Field)));
            if (c.Kind == u'n') {
                if (value.isEmpty())
                    value = QString(std::max(c.Width, 0), u' ');
                else
                    value = Lpad(c.Decimals >= 0 ? gf->FormatValue(value, c.Decimals) : value, c.Width, u' ');
            } else if (c.Kind == u'c') {
                value = Rpad(value.isEmpty() ? QStringLiteral(" ") : value, c.Width, u' ');
            } else if (c.Kind == u'd') {
                // A date column may carry its time: what the pattern does not show is dropped.
                value = value.isEmpty() ? QString(c.Pattern.size(), u' ')
                                        : FormatDateTime(c.Pattern, StrToDateTime(value));
            }
            line += value + delimiter;
        }
        EndLine(line, delimiter);
        text += line + QStringLiteral("\r\n");
    }
    CloseQuietly(*q);

    qsizetype leftOut = 0;
    const QByteArray bytes = BytesForReaders(text, leftOut);
    if (leftOut > 0 && TraceOn())
        Trace(LeftOutLine("exportsql", leftOut, path));
    if (firstCall) {
        WriteReplacing(path, bytes);
        firstCall = false;
    } else {
        AppendTo(path, bytes);
    }
}
