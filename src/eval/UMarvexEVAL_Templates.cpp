// Template files: "{name}" placeholders filled from the transaction (filewrite repeats the lines
// of grid fields once per row), or from the rows of a query (bulkfilewrite).

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"
#include "UParseDatasets.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QDir>
#include <QFileInfo>

using namespace qvmarvex;

namespace {

// The first "{" and the first "}" of the line, when they form a placeholder.
bool FindPlaceholder(const QString& line, qsizetype& open, qsizetype& close)
{
    // The first "}" of the line decides: "a{b}c" gives open 1 and close 3, while "x}y{z}" gives
    // open 3 and close 1, so that whole line is kept, "{z}" included. Without a "{" open is -1 and
    // the test fails too.
    open = line.indexOf(u'{');
    close = line.indexOf(u'}');
    // A "}" before the first "{" is no placeholder: the line is kept as it stands.
    return open >= 0 && close > open;
}

// Case is ignored. FillTemplateLine takes this count as the row number, so a name has to be added
// to the list before it is counted.
int Occurrences(const TStringList& list, const QString& name)
{
    int n = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (SameText(list[i], name))
            ++n;
    return n;
}

// The file name of a service session's output: its name part under the program's folder.
QString ServiceTarget(const TGeneralFunctions& gf, const QString& name)
{
    // The folder is made first, because saving a file does not create it. StartPath and the name
    // are joined without a separator, so StartPath has to end with one.
    QDir().mkpath(gf.StartPath);
    return gf.StartPath + QvProviderInternal::CheckedBaseName(QvProviderInternal::FileNamePart(name),
                                                              QStringLiteral("target file"));
}

} // namespace

// UsedNames and ExpandedFrames are the memory of one output file: the caller passes the same two
// objects for all its lines, and they start out empty. Lines may be null only while RepeatGrids is
// false, since the repeat branch inserts through it.
QString TMarvexEVAL::FillTemplateLine(const QString& Line, TStringList& UsedNames, TStringList* Lines,
                                      int LineIndex, QString& ExpandedFrames, bool RepeatGrids)
{
    QString line = Line;
    IEvalStructRows* sd = fStoreData ? fStoreData->EvalStructDef() : nullptr;
    qsizetype open = 0, close = 0;
    int replacements = 0;
    while (FindPlaceholder(line, open, close)) {
        // A value that holds a placeholder is filled in turn; one that holds its own would never
        // end.
        if (++replacements > MaxReplacementsPerLine)
            throw EQvError(QStringLiteral("The template line \"") + Line +
                           QStringLiteral("\" fills more than %1 placeholders: a value holds its own placeholder")
                               .arg(MaxReplacementsPerLine));
        const QString name = line.mid(open + 1, close - open - 1);
        QString value;
        if (!fStoreData) {
            value = GetVarValue(name);
        } else if (TEvalFld* fld = sd ? sd->GetField(name) : nullptr) {
            // Added before the count is taken, so the first use of a field reads row 1 and its
            // third use, on whichever line it stands, reads row 3.
            UsedNames.Add(name);
            const int row = Occurrences(UsedNames, name);
            if (RepeatGrids && fld->AsGrid) {
                // The commas on both sides keep frame numbers apart: ",1," is not found in ",12,",
                // which a bare "1" would be.
                const QString mark = u',' + IntToStr(fld->FrameNo) + u',';
                if (!ExpandedFrames.contains(mark)) {
                    const int rows = fStoreData->GetRowCount(fld->FrameNo);
                    if (rows > 1) {
                        // A grid of 3 rows puts 2 copies in front of the template line, so the
                        // caller meets three lines where there was one. The frame is then marked;
                        // without the mark each copy would be multiplied again.
                        for (int c = 0; c < rows - 1; ++c)
                            Lines->Insert(LineIndex, line);
                        ExpandedFrames += mark;
                    }
                }
            }
            value = fStoreData->GetFieldValue(name, row);
        }
        line = line.left(open) + value + line.mid(close + 1);
    }
    return line;
}

void TMarvexEVAL::DoFileWrite(const QString& Formatfile, const QString& TargetFile, const QString& Instructions)
{
    Q_UNUSED(Instructions);
    TStringList tmpl;
    tmpl.LoadFromFile(Formatfile);
    TStringList out, used;
    QString expanded;
    for (int i = 0; i < tmpl.Count(); ++i) {
        // Taken as a copy, since filling the line may insert into tmpl at this very index. The
        // loop reads Count() anew on each pass, which is how the inserted lines get their turn.
        const QString line = tmpl[i];
        out.Add(FillTemplateLine(line, used, &tmpl, i, expanded, true));
    }
    out.SaveToFile(TargetFile);
}

void TMarvexEVAL::WriteToFile(const QString& Formatfile, const QString& TargetFile)
{
    QString format = Formatfile;
    if (gf->IsService) {
        format = QvProviderInternal::FileNamePart(format);
        Trace(QStringLiteral("Format File Name : ") + format);
    }
    TStringList tmpl;
    tmpl.LoadFromFile(format);
    TStringList out, used;
    QString expanded;
    // Lines are not repeated here, hence the null list. A field that stands on several lines still
    // moves on one row with each use, because used is kept across the loop.
    for (int i = 0; i < tmpl.Count(); ++i)
        out.Add(FillTemplateLine(tmpl[i], used, nullptr, i, expanded, false));
    QString target = TargetFile;
    if (gf->IsService) {
        // The name is checked before it is put on the list of generated files. Each entry ends
        // with a comma, so two files read "a.txt,b.txt,".
        const QString name = QvProviderInternal::CheckedBaseName(QvProviderInternal::FileNamePart(target),
                                                                 QStringLiteral("target file"));
        FilesGeneratedByFunctions += name + u',';
        target = ServiceTarget(*gf, name);
        Trace(QStringLiteral("Target File Name : ") + target);
    }
    out.SaveToFile(target);
}

// The outcome is left in BulkFileOutput: the name of the last saved file, "error" with the message
// after a failure, or empty when nothing was saved. An EQvError does not leave this method.
void TMarvexEVAL::BulkFileWrite(const QString& Formatfile, const QString& TargetFile, const QString& Sql)
{
    BulkFileOutput.clear();
    try {
        QString target = TargetFile;
        if (gf->IsService && !target.isEmpty())
            target = ServiceTarget(*gf, target);
        if (Formatfile.isEmpty()) {
            Trace(QStringLiteral("source file not found"));
            return;
        }
        const QFileInfo info(Formatfile);
        // The output takes over the extension of the format file: with "inv.csv" the target "out"
        // is saved as "out.csv". Save falls back to ".txt" when there is none.
        const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        TStringList tmpl;
        tmpl.LoadFromFile(Formatfile);
        Trace(QStringLiteral("Reading parameters from the source file"));

        TDBManager* dbm = Session();
        if (!dbm || !dbm->Connection)
            throw EQvError(QStringLiteral("bulkfilewrite needs a database session"));
        qveval::TCallDataset q(new TXDS(QStringLiteral("x"), dbm->Connection, gf), QStringLiteral("MarvexEval_BulkFileWrite"));
        qveval::SetStatement(*q, Sql);
        IEvalStructRows* sd = fStoreData ? fStoreData->EvalStructDef() : nullptr;
        const QStringList params = qveval::ParamNamesOf(*q);
        for (int i = 0; i < params.size(); ++i) {
            const QString& name = params[i];
            // A field of the transaction wins over a variable of the same name, and its value
            // comes from row 1.
            if (TEvalFld* fld = sd ? sd->GetField(name) : nullptr) {
                q->AssignParam(i, fStoreData->GetFieldValue(name, 1), fld->DataType.isEmpty() ? QStringLiteral("c") : fld->DataType.left(1));
            } else {
                // Read into a local first: GetVarValue also sets LastVarType, which the next line
                // uses. Inside one argument list the order of the two would not be fixed.
                const QString value = GetVarValue(name);
                q->AssignParam(i, value, LastVarType.isEmpty() ? QStringLiteral("c") : LastVarType);
            }
        }
        q->open();
        Trace(QStringLiteral("Executing Sql:"));
        Trace(Sql);

        TClientDataSet& cds = *q->CDS;
        auto FillRow = [&](TStringList& out) {
            for (int i = 0; i < tmpl.Count(); ++i) {
                QString line = tmpl[i];
                qsizetype open = 0, close = 0;
                if (FindPlaceholder(line, open, close)) {
                    const QString column = line.mid(open + 1, close - open - 1);
                    const TField* f = cds.FindField(column);
                    if (!f)
                        throw EQvError(QStringLiteral("Field '") + column + QStringLiteral("' not found"));
                    line = line.left(open) + CellText(f) + line.mid(close + 1);
                }
                out.Add(line);
            }
        };
        auto Save = [&](const TStringList& out, const QString& name) {
            const QString saved = name + (ext.isEmpty() ? QStringLiteral(".txt") : ext);
            out.SaveToFile(saved);
            Trace(QStringLiteral("File saved in :") + saved);
            BulkFileOutput = saved;
        };
        if (!target.isEmpty()) {
            TStringList out;
            // One file takes the rows one after another: 4 template lines and 3 rows give 12
            // lines. A query without rows still saves an empty file.
            for (cds.First(); !cds.Eof(); cds.Next())
                FillRow(out);
            Save(out, target);
        } else {
            Trace(QStringLiteral("Writing file for each Row in Sql"));
            const TField* fname = cds.FindField(QStringLiteral("filename"));
            for (cds.First(); !cds.Eof(); cds.Next()) {
                TStringList out;
                FillRow(out);
                QString name = fname ? CellText(fname) : QString();
                // A row without a name is passed over and the loop goes on, so the other rows
                // still get their files.
                if (name.isEmpty()) {
                    Trace(QStringLiteral("Target Filename not found :"));
                    continue;
                }
                if (gf->IsService)
                    name = ServiceTarget(*gf, name);
                Save(out, name);
            }
        }
    } catch (const EQvError& e) {
        BulkFileOutput = QStringLiteral("error") + e.Message();
        LogFailure(QStringLiteral("BulkFileWrite"), e.Message());
        Trace(QStringLiteral("Exception on file write :") + e.Message());
    }
}
