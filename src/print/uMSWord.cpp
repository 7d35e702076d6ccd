// The field list of a Word print, the template fill of fixed pages and the end of a fill.

#include "uMSWord.h"
#include "uMSWordPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using namespace qvdocx;

namespace uMSWord {

namespace {

// EQvError carries its text as a QString, which is taken as it is; the text of other exceptions is
// read as UTF-8.
QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

// With a comma at both ends, a whole entry can be searched for as ",3,", so that 3 is not found
// inside 13. An empty list becomes ",,".
QString Wrapped(const QString& s) { return u',' + s + u','; }

// Whether `list` holds "," + name + ",", without building that text (a field's value asks this of
// NoCommas every time).
bool HoldsWrapped(const QString& list, const QString& name)
{
    if (list.size() < name.size() + 2)
        return false;
    // The search starts at 1 because a comma must stand before the name. In ",qty,amt," the name
    // "amt" is found at 5, with commas at 4 and 8. A hit inside a longer name fails the comma test
    // and the search goes on.
    for (qsizetype i = list.indexOf(name, 1); i > 0; i = list.indexOf(name, i + 1))
        if (list[i - 1] == u',' && i + name.size() < list.size() && list[i + name.size()] == u',')
            return true;
    return false;
}

// A plain whole number of at most 15 digits without a leading zero: the text FloatToStr gives its
// value back, so FormatNumber of it needs no conversion either way.
bool IsPlainWholeNumber(const QString& s)
{
    const qsizetype from = s.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = s.size() - from;
    // "0" and "-12" pass; "", "-", "-0" and "007" do not, as their text would change on the way
    // through a number.
    if (digits < 1 || digits > 15 || (s[from] == u'0' && (digits > 1 || from == 1)))
        return false;
    for (qsizetype i = from; i < s.size(); ++i)
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    return true;
}

} // namespace

// The path is empty when soffice is not found; both users test for that and report MissingMessage.
QString TOfficeRun::Program() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

QString TOfficeRun::MissingMessage()
{
    return QStringLiteral("This needs soffice (install the Debian package libreoffice-writer-nogui)");
}

TMSWord::TMSWord() : PrintSQLS(std::make_unique<TXMLDocument>()), W(std::make_unique<TState>())
{
    PrintSQLS->LoadFromXML(QStringLiteral("<root></root>"));
}

// The release can take about five seconds if print runs are still going, because QuitWord waits
// for them.
TMSWord::~TMSWord()
{
    try {
        QuitWord();
    } catch (const std::exception&) {
        // Releasing never fails a destructor.
    }
}

// Throws without a session, so code that may run without one, such as LogLine, AddToList and Fail,
// tests dbm and dbm->gf before it gets here.
TGeneralFunctions& TMSWord::gf() const
{
    if (!dbm || !dbm->gf)
        throw EQvError(QStringLiteral("The Word print has no database session"));
    return *dbm->gf;
}

// Without a session the answer is false, so messages are then shown as in an interactive run.
bool TMSWord::IsService() const { return dbm && dbm->gf && dbm->gf->IsService; }

bool TMSWord::WordHeld() const { return W->held; }

QString TMSWord::VarValue(const QString& name) { return parser ? parser->GetVarValue(name) : QString(); }

void TMSWord::LogLine(const QString& routine, const QString& message)
{
    if (dbm && dbm->gf && dbm->gf->DoDebug)
        dbm->gf->DoDebug->Log(dbm->gf->Qvp_logstr + QStringLiteral("\\uMSWord\\") + routine + QStringLiteral(" - ") +
                              message);
}

// --- field list -------------------------------------------------------------------------------

void TMSWord::ClearFields()
{
    // The records are kept last to first, so that the next list takes them back in the same
    // order: a record then mostly holds the name and type it is given already.
    TState::TParserFill& made = W->parserFill;
    if (made.lent) {
        // The lent index, rows and names go back as they were lent: the records added after
        // the evaluator's (print SQLs, the page number) are taken out of them again.
        for (std::size_t i = made.recs.size(); i < fieldlist.size(); ++i) {
            const TFieldRec& r = *fieldlist[i];
            // Index, row counts and names must all lose the added records, or the next user of the
            // lent tables would find positions past the end of its records.
            FIndex.remove({r.FieldName, r.RowNo});
            auto rows = FRows.find(r.FieldName);
            if (rows != FRows.end() && --rows.value() == 0)
                FRows.erase(rows);
        }
        // New names are appended at the end, so cutting the list to its lent length drops exactly
        // the ones added since.
        fnames.resize(made.lentNames);
        made.index = std::move(FIndex);
        made.rows = std::move(FRows);
        made.fnames = std::move(fnames);
        made.lent = false;
        // The evaluator's records are parked for the next list of the same variables; the others
        // join the spare records.
        if (fieldlist.size() >= made.recs.size()) {
            for (std::size_t i = fieldlist.size(); i > made.recs.size() && FSpare.size() < 4096; --i)
                FSpare.push_back(std::move(fieldlist[i - 1]));
            // Added records that no longer fitted among the spare ones are freed by this cut; only
            // the evaluator's are parked.
            fieldlist.resize(made.recs.size());
            made.parked = std::move(fieldlist);
            fieldlist.clear();
        }
        // A moved-from container has no promised content, so each is emptied before it is used
        // again.
        FIndex.clear();
        FRows.clear();
        fnames.clear();
    }
    // At most 4096 records are kept for reuse; the clear below frees the rest. fieldlistA holds
    // plain pointers to the same records, so it is emptied together with fieldlist.
    for (auto r = fieldlist.rbegin(); r != fieldlist.rend() && FSpare.size() < 4096; ++r)
        FSpare.push_back(std::move(*r));
    fieldlist.clear();
    fieldlistA.clear();
    fnames.clear();
    // The next list is as long again, most likely: its indexes are made at that size at once.
    const qsizetype fields = FIndex.size(), names = FRows.size();
    FIndex.clear();
    FRows.clear();
    if (fields > 0) {
        FIndex.reserve(fields);
        FRows.reserve(names);
    }
    FRec = nullptr;
}

// The index is keyed by name and row as they are (a pair shares the name's text): a bulk record
// adds every evaluator variable, so a key built as a new string per lookup was most of its cost.
int TMSWord::FindField(const QString& name, int row) const { return FIndex.value({name, row}, -1); }

// A name and row already present only get a new value; their first type and decimals stay. NewPage
// relies on this to change "pageno" row 1. FRec is left on the record that was added or changed.
void TMSWord::AddToList(const QString& FieldName, int RowNo, const QString& DataType, const QString& Value,
                        int Decimals)
{
    const QString name = LowerCase(Trim(FieldName));
    const int i = FindField(name, RowNo);
    if (i < 0) {
        std::unique_ptr<TFieldRec> rec = TakeRecord();
        // A spare record still holds its former content, so these members and the value further
        // down are all written again.
        rec->FieldName = name;
        rec->RowNo = RowNo;
        rec->DataType = LowerCase(DataType);
        rec->Decimals = Decimals;
        auto rows = FRows.find(name);
        // A name enters fnames with its first row only, which keeps the list free of duplicates
        // for AllRowsPrinted.
        if (rows == FRows.end()) {
            fnames << name;
            FRows.insert(name, 1);
        } else {
            ++rows.value();
        }
        // The size before the push is the position the record is about to get. The plain pointers
        // below are likewise taken before the record is moved away.
        FIndex.insert({name, RowNo}, int(fieldlist.size()));
        FRec = rec.get();
        fieldlistA.push_back(rec.get());
        fieldlist.push_back(std::move(rec));
    } else {
        FRec = fieldlist[std::size_t(i)].get();
    }
    FRec->Value = Value;
    // The type kept in the record decides here, not the argument, which may differ for a record
    // that existed before.
    if (FRec->DataType == QLatin1String("n") && !Value.isEmpty() && dbm && dbm->gf)
        FRec->Value = dbm->gf->RemoveCommas(Value);
}

// The record may come back with old content, which the caller has to overwrite.
std::unique_ptr<TFieldRec> TMSWord::TakeRecord()
{
    if (FSpare.empty())
        return std::make_unique<TFieldRec>();
    std::unique_ptr<TFieldRec> rec = std::move(FSpare.back());
    FSpare.pop_back();
    return rec;
}

// Counts the records of a name, not its highest row number; an unknown name gives 0.
int TMSWord::GetRowCount(const QString& name) const { return FRows.value(name); }

// A count from an older generation reads as 0. Raising FUseGeneration therefore resets all counts
// at once, without a walk through FUsed.
int TMSWord::UsesOf(const QString& name) const
{
    const auto it = FUsed.constFind(name);
    return it != FUsed.cend() && it->Generation == FUseGeneration ? it->Count : 0;
}

void TMSWord::CountUse(const QString& name, int by) const
{
    TUse& use = FUsed[name];
    if (use.Generation != FUseGeneration) {
        use.Generation = FUseGeneration;
        use.Count = 0;
    }
    use.Count += by;
}

// flist has one entry for each use, and FUsed keeps the counts made from it. When the lengths
// differ, flist was changed directly, as Init does by clearing it, and the counts are rebuilt.
// Only the length is compared, so a direct edit must change it to be noticed.
int TMSWord::GetUsedCount(const QString& name) const
{
    if (flist.size() != FUsedTotal) {
        ++FUseGeneration;
        for (const QString& n : flist)
            CountUse(n, 1);
        FUsedTotal = flist.size();
    }
    return UsesOf(name);
}

void TMSWord::NoteUse(const QString& name)
{
    // The counts are brought up to date before the new entry goes in; afterwards the entry, its
    // count and the total move together, so no rebuild is needed next time.
    if (flist.size() != FUsedTotal)
        GetUsedCount(name);
    flist << name;
    CountUse(name, 1);
    ++FUsedTotal;
}

void TMSWord::UndoUse(const QString& name)
{
    // The latest use of the name is taken back, so the next read of it in a table gets the same
    // row again. A name with no use is left alone.
    const qsizetype i = flist.lastIndexOf(name);
    if (i < 0)
        return;
    GetUsedCount(name);
    flist.removeAt(i);
    CountUse(name, -1);
    --FUsedTotal;
}

// Digits are cut, not rounded. With 2 decimals 2.456 gives 2.45, 2.5 gives 2.50 and 7 gives 7.00.
// With 0 decimals the text stays as FloatToStr wrote it, fraction included, while a negative count
// drops the fraction.
QString TMSWord::FormatNumber(double x, int decimals)
{
    QString s = FloatToStr(x);
    if (decimals == 0 || s.isEmpty())
        return s;
    // FloatToStr writes the display's decimal mark, and so does the padding below.
    const QChar mark = FormatSettings().DecimalSeparator;
    const qsizetype dot = s.indexOf(mark);
    if (dot >= 0) {
        if (decimals < 0)
            return s.left(dot);
        QString frac = s.mid(dot + 1).left(decimals);
        while (frac.size() < decimals)
            frac += u'0';
        return s.left(dot + 1) + frac;
    }
    if (decimals > 0)
        return s + mark + QString(decimals, u'0');
    return s;
}

// Besides the value, this leaves the type and decimals in FieldDataType and FieldDecimal. A name
// and row not in the list give an empty value of type "c", which is how table cells turn blank
// once the records have run out.
QString TMSWord::GetRowValue(const QString& name, int row)
{
    FieldDataType = QStringLiteral("c");
    FieldDecimal = 0;
    QString value;
    const int i = FindField(name, row);
    if (i >= 0) {
        const TFieldRec& r = *fieldlist[std::size_t(i)];
        FieldDataType = r.DataType;
        FieldDecimal = r.Decimals;
        value = r.Value;
    }
    if (FieldDataType == QLatin1String("n") && !value.isEmpty()) {
        // A plain whole number only needs its zeros appended: "1200" with 2 decimals becomes
        // "1200" plus the decimal mark and "00". Anything else is converted and formatted.
        if (!IsPlainWholeNumber(value))
            value = FormatNumber(StrToFloat(value), FieldDecimal);
        else if (FieldDecimal > 0)
            value = value + FormatSettings().DecimalSeparator + QString(FieldDecimal, u'0');
        if (!HoldsWrapped(NoCommas, name) && gf().CurrencySeparator == QLatin1String("."))
            value = gf().InsertSeparator(value);
    }
    return value;
}

// Adds up the rows numbered up to the limit: 10, 20 and 30 in rows 1 to 3 with a limit of 2 give
// 30. A sum of zero is returned as empty text, so nothing is printed for it. A value that is not a
// number is logged and left out.
QString TMSWord::GetTotal(const QString& name, int rows)
{
    double sum = 0;
    int decimals = 0;
    for (const auto& r : fieldlist) {
        if (r->FieldName != name)
            continue;
        // Taken before the row test, so the first record past the limit still has a say in the
        // number of decimals.
        decimals = std::max(decimals, r->Decimals);
        // Ending the loop here relies on the rows of a name standing in rising order in fieldlist.
        if (r->RowNo > rows)
            break;
        if (r->Value.isEmpty())
            continue;
        double v = 0;
        if (TryStrToFloat(r->Value, v))
            sum += v;
        else
            LogLine(QStringLiteral("GetTotal"), u'\'' + r->Value + QStringLiteral("' is not a valid floating point value"));
    }
    if (sum == 0)
        return QString();
    QString s = FormatNumber(sum, decimals);
    if (!HoldsWrapped(NoCommas, name))
        s = gf().InsertCommas(s);
    return s;
}

// The name must be in lower case. "#name" gives a total, a name outside the field list is asked of
// the parser, and a listed name gives the value of its next row and counts as used.
QString TMSWord::GetFieldValue(const QString& fieldName)
{
    QString name = fieldName;
    if (name.isEmpty())
        return QString();
    if (name.startsWith(u'#')) {
        name = name.mid(1);
        FieldDataType = QStringLiteral("n");
        // The limit is the number of uses so far: after three rows of qty have been printed,
        // "#qty" adds up rows 1 to 3. Reading a total is not itself counted as a use.
        return GetTotal(name, GetUsedCount(name));
    }
    if (!FRows.contains(name)) {
        GetUsedCount(name);
        return VarValue(name);
    }
    // The use is counted where it is read (NoteUse, with one look-up of the name).
    if (flist.size() != FUsedTotal)
        GetUsedCount(name);
    TUse& use = FUsed[name];
    if (use.Generation != FUseGeneration) {
        use.Generation = FUseGeneration;
        use.Count = 0;
    }
    // Inside a table each read moves on a row, so two earlier uses lead to row 3. Outside one the
    // result is row 1 however often the field is read. The use is counted in both cases.
    const int n = InTable ? use.Count + 1 : std::min(use.Count + 1, 1);
    flist << name;
    ++use.Count;
    ++FUsedTotal;
    return GetRowValue(name, n);
}

// --- progress and release -------------------------------------------------------------------------

void TMSWord::ShowProgress(const QString& s)
{
    if (pnlProgress)
        pnlProgress(s);
}

void TMSWord::HideProgress()
{
    if (pnlProgress)
        pnlProgress(QString());
}

// FillDoc installs this as ClearObjects. The field list is not touched, so callers empty it
// separately with ClearFields.
void TMSWord::ClearObjs()
{
    Errstr.clear();
    W->clip.reset(); // the clipboard is the object's own: emptying it cannot fail
    QuitWord();
    HideProgress();
}

void TMSWord::QuitWord()
{
    // After a preview has been opened, EndPrint turns AutoQuit off, and this whole wait is
    // skipped.
    if (W->held && AutoQuit) {
        // Print runs handed to soffice are waited for a while, then the user is asked.
        for (int wait = 0; wait < 10; ++wait) {
            bool busy = false;
            for (auto& p : W->printing)
                busy = busy || p->state() != QProcess::NotRunning;
            if (!busy)
                break;
            ShowProgress(QStringLiteral("Printing..."));
            // One round waits up to 500 ms for the first run still going and then looks at all of
            // them again. Ten rounds limit the wait to about five seconds for all runs together.
            for (auto& p : W->printing)
                if (p->state() != QProcess::NotRunning) {
                    p->waitForFinished(500);
                    break;
                }
            // Asked once, in the last round, and never in a service, where nobody could answer.
            if (wait == 9 && !IsService())
                ShowMessage(QStringLiteral("Press OK after the document has been printed."));
        }
        // The waits are over: a print still running goes on by itself (a hung one must not hold
        // the program). Its process is never killed, and its file stays until the last one ends.
        std::shared_ptr<QTemporaryDir> files(W->temp.release());
        for (auto& p : W->printing)
            if (p->state() != QProcess::NotRunning) {
                // Destroying a QProcess kills its program, so a run still going is released from
                // the list before the list is cleared, and deletes itself when it ends.
                QProcess* run = p.release();
                QObject::connect(run, &QProcess::finished, run, [run, files] { run->deleteLater(); });
            }
        W->printing.clear();
    }
    // These go in every case, even when the wait was skipped. The table and the search position
    // refer to nodes of the document and must not outlive it.
    W->held = false;
    W->doc.reset();
    W->tmpl.reset();
    W->tmplContent.reset();
    W->mytable = {};
    W->sel = {};
}

void TMSWord::Fail(const QString& routine, const QString& message, bool logWithPrefix)
{
    // The message is kept even when blank. A blank one stops here, with nothing shown or logged,
    // and the callers then skip their clean-up too.
    PrintJobException = message;
    if (Trim(message).isEmpty())
        return;
    if (!IsService())
        ShowMessage(message);
    QString line;
    if (dbm && dbm->gf) {
        line = DateTimeToStr(Now()) + u'\\' + gf().AppName + u'\\' + gf().username + QStringLiteral("\\uMSWord\\") +
               routine + message;
        if (gf().DoDebug) {
            gf().DoDebug->Msg(line);
            // Routine names arrive as "Init- ", and LogLine adds its own dash, so the last two
            // characters are cut off to leave "Init".
            if (logWithPrefix)
                LogLine(routine.chopped(routine.endsWith(QLatin1String("- ")) ? 2 : 0).trimmed(), message);
            else
                gf().DoDebug->Log(line);
        }
    }
}

// --- documents ------------------------------------------------------------------------------------

void TMSWord::OpenTemplate(const QString& DocName)
{
    if (!QFileInfo::exists(DocName))
        throw EQvError(QStringLiteral("Cannot open the document ") + DocName + QStringLiteral(": it does not exist"));
    QString file = DocName;
    if (!TDocxDocument::IsDocx(DocName)) {
        // A template in another format is converted once into Office Open XML.
        const QString office = TOfficeRun::Program();
        if (office.isEmpty())
            throw EQvError(QStringLiteral("The template ") + DocName +
                           QStringLiteral(" is not an Office Open XML document. ") + TOfficeRun::MissingMessage());
        // The folder is shared by conversions and print runs, so it is made only once and kept.
        if (!W->temp)
            W->temp = std::make_unique<QTemporaryDir>();
        QProcess p;
        // With its own profile folder this run does not hand its work to a soffice the user
        // already has open, which would end the process before the file is there.
        p.start(office, {QStringLiteral("--headless"),
                         QStringLiteral("-env:UserInstallation=file://") + W->temp->path() + QStringLiteral("/profile"),
                         QStringLiteral("--convert-to"), QStringLiteral("docx"), QStringLiteral("--outdir"),
                         W->temp->path(), DocName});
        p.waitForFinished(120000);
        // The converted file is named after the whole base name: "offer.v2.doc" becomes
        // "offer.v2.docx". Its content decides on success, which also covers a conversion that
        // failed or took longer than the two minutes.
        file = W->temp->path() + u'/' + QFileInfo(DocName).completeBaseName() + QStringLiteral(".docx");
        if (!TDocxDocument::IsDocx(file))
            throw EQvError(QStringLiteral("Cannot convert the template ") + DocName);
    }
    W->tmpl = std::make_unique<TDocxDocument>();
    // Content copied from the previous template must go, or StartDocumentFromTemplate would use it
    // for this one.
    W->tmplContent.reset();
    W->tmpl->Load(file);
}

// The clip stays after the template is dropped, because NewPage pastes it for each further page.
// With keepTemplate the loaded template and its content remain for another document.
void TMSWord::StartDocumentFromTemplate(bool keepTemplate)
{
    // The template's content is copied, the template closed, and a new document gets it.
    if (!W->tmplContent)
        W->tmplContent = W->tmpl->CopyContent();
    W->clip = W->tmplContent;
    W->doc = std::make_unique<TDocxDocument>(*W->tmpl);
    // The copy holds that content already, in that order, unless something follows the section
    // properties (which the paste puts before them).
    pugi::xml_node body = W->doc->Body();
    pugi::xml_node sect = W->doc->SectPr();
    if (sect && sect.next_sibling()) {
        for (pugi::xml_node c = body.first_child(); c;) {
            // The next sibling is read first, since a removed node can no longer lead to it.
            pugi::xml_node next = c.next_sibling();
            if (c != sect)
                body.remove_child(c);
            c = next;
        }
        W->doc->PasteAtEnd(*W->clip);
    }
    if (!keepTemplate) {
        W->tmpl.reset();
        W->tmplContent.reset();
    }
    W->sel = {};
}

void TMSWord::PrintDocument()
{
    const QString office = TOfficeRun::Program();
    if (office.isEmpty())
        throw EQvError(QStringLiteral("Cannot print the document. ") + TOfficeRun::MissingMessage());
    QString printer;
    // An empty printer name, as when no dialog was shown, stands for the default printer.
    if (ShowPrintDialog && PrintDialog && !IsService())
        if (!PrintDialog(printer))
            return; // the user cancelled the print dialog
    if (!W->temp)
        W->temp = std::make_unique<QTemporaryDir>();
    // The number follows the runs held, so with two of them the file is print3.docx and a file
    // still being read is not overwritten.
    const QString file = W->temp->path() + QStringLiteral("/print") + QString::number(W->printing.size() + 1) +
                         QStringLiteral(".docx");
    W->doc->SaveAs(file);
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("-env:UserInstallation=file://") + W->temp->path() + QStringLiteral("/profile")};
    // The option -p prints on the default printer; --pt expects the printer name ahead of the
    // file.
    if (printer.isEmpty())
        args << QStringLiteral("-p") << file;
    else
        args << QStringLiteral("--pt") << printer << file;
    auto p = std::make_unique<QProcess>();
    p->start(office, args);
    // Only the start is waited for. The process is kept in the printing list, where QuitWord waits
    // for its end.
    if (!p->waitForStarted(10000))
        throw EQvError(QStringLiteral("Cannot start ") + office);
    FPrintRuns << args;
    W->printing.push_back(std::move(p));
}

void TMSWord::OpenPreview(const QString& file)
{
    if (parser && parser->OpenDocument)
        parser->OpenDocument(file);
}

// Rows and columns count from 1 in the current table; a position without a cell is an error that
// ends the fill.
void TMSWord::SetCell(int row, int col, const QString& text)
{
    pugi::xml_node c = Cell(W->mytable, row, col);
    if (!c)
        throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
    SetCellText(c, text);
}

QString TMSWord::CellTextAt(int row, int col) const
{
    pugi::xml_node c = Cell(W->mytable, row, col);
    if (!c)
        throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
    return CellText(c);
}

// The settings come from parser variables and are empty without a parser. An empty NoCommas is
// left unwrapped, so no name is found in it. CapCol is -1 when no caption column is set, which
// FillGrid tests before writing a caption.
void TMSWord::ReadFillSettings()
{
    NoCommas = VarValue(QStringLiteral("nocommas"));
    if (!NoCommas.isEmpty())
        NoCommas = Wrapped(NoCommas);
    PrintBD = LowerCase(VarValue(QStringLiteral("PrintBDTotal"))) == QLatin1String("t");
    BDCaption = VarValue(QStringLiteral("bdcaption"));
    CFCaption = VarValue(QStringLiteral("cfcaption"));
    const QString cap = Trim(VarValue(QStringLiteral("TotalCaptionColumn")));
    CapCol = cap.isEmpty() ? -1 : StrToInt(cap);
}

// --- the template fill ------------------------------------------------------------------------------

void TMSWord::FillDoc(const QString& DocName, bool PrintMode)
{
    Filename.clear();
    ClearObjects = [this] { ClearObjs(); };
    if (dbm && dbm->gf && dbm->gf->DoDebug)
        gf().DoDebug->Msg(QStringLiteral("Linking to MS Word"));
    ShowProgress(QStringLiteral("Loading MS Word"));
    // What an earlier job still holds is released before the new one starts.
    QuitWord();
    W->held = true;
    Doc = DocName;
    const QString name = ExtractFileName(DocName);
    // A given SaveFile is the target in both cases, but only outside mail is it also put in
    // Filename, which later keeps EndPrint from opening a preview. Without one, session count 3
    // and "offer.docx" give "Prv3offer.docx" in the start folder.
    if (ForMail)
        PrvFile = SaveFile.isEmpty() ? gf().StartPath + name : SaveFile;
    else if (!SaveFile.isEmpty())
        PrvFile = Filename = SaveFile;
    else
        PrvFile = gf().StartPath + QStringLiteral("Prv") + QString::number(gf().SesCount) + name;
    // Each stage reports its own failure and cleans up before it returns false, so there is
    // nothing left to do here.
    if (!Init(DocName))
        return;
    ShowProgress(QStringLiteral("Filling values"));
    gf().DoDebug->Msg(QStringLiteral("Filling values"));
    if (!(AutoGrow ? ReplaceFieldsAG() : ReplaceFields()))
        return;
    if (!EndPrint(PrintMode))
        return;
    ShowProgress(QStringLiteral("Done"));
    if (ClearObjects)
        ClearObjects();
    ClearFields();
}

bool TMSWord::Init(const QString& DocName)
{
    bool ok = false;
    PrintJobException.clear();
    ShowProgress(QStringLiteral("Initializing."));
    try {
        gf().DoDebug->Msg(QStringLiteral("Initializing"));
        // Store data goes before the grid when both are set.
        if (SD)
            FillFromStoreData();
        else
            FillFromGrid();
        W->held = true;
        AutoQuit = true;
        OpenTemplate(DocName);
        StartDocumentFromTemplate();
        ReadFillSettings();
        // Must come before MaketableList, which looks for table numbers between commas. An unset
        // list becomes ",,", the value IsGridField uses to answer early.
        GridTables = Wrapped(GridTables);
        StartGridTablesNewPage = Wrapped(StartGridTablesNewPage);
        W->sel = {};
        TableCount = int(Tables(W->doc->Body()).size());
        MaketableList();
        if (AutoGrow)
            DeleteEmptyRows();
        // No use is left from an earlier run, so each field starts again at its first row.
        flist.clear();
        totcols.clear();
        PageNo = 1;
        // The page number is an ordinary field with one row, so a "pageno" placeholder is filled
        // like any other and its single row never calls for another page.
        AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QStringLiteral("1"), 0);
        TableStart = -1;
        ActiveTableStart = -1;
        TableNumber = 1;
        CanCreateGridInNewPage = false;
        W->gridPages = 0;
        ok = true;
    } catch (const std::exception& e) {
        Fail(QStringLiteral("Init- "), MessageOf(e), true);
        if (!Trim(MessageOf(e)).isEmpty() && ClearObjects)
            ClearObjects();
    }
    if (dbm && dbm->gf && dbm->gf->DoDebug)
        gf().DoDebug->Msg(QStringLiteral("Initializing over"));
    return ok;
}

void TMSWord::MaketableList()
{
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\MaketableList Starts"));
    TIndex = -1;
    STIndex = -1;
    for (std::size_t i = 0; i < TableList.size(); ++i)
        if (TableList[i]->Doc == Doc) {
            STIndex = int(i);
            break;
        }
    const auto tables = Tables(W->doc->Body());
    // Tables are described only the first time a document is seen; later runs find its entries in
    // TableList by the Doc test above. They are added in one go, so table i of the document sits
    // at STIndex + i - 1.
    if (STIndex < 0 && TableCount > 0) {
        ShowProgress(QStringLiteral("Preparing for first time use"));
        STIndex = int(TableList.size());
        for (int i = 1; i <= TableCount; ++i) {
            pugi::xml_node tbl = tables[std::size_t(i - 1)];
            auto t = std::make_unique<TPrintTable>();
            t->Doc = Doc;
            t->TableNo = i;
            t->RowCount = int(Rows(tbl).size());
            const QString key = u',' + QString::number(i) + u',';
            t->Grid = GridTables.contains(key);
            t->StartGridInNewPage = StartGridTablesNewPage.contains(key);
            t->ERow = t->RowCount;
            t->ECol = ColumnCount(tbl);
            if (!t->Grid)
                ReadPartialGrid(*t, i);
            t->OERow = t->ERow;
            if (t->Grid) {
                const auto rows = Rows(tbl);
                // Only a Fixed table has its rows measured and shortened in FillGrid. One with
                // fewer than two rows counts as Fixed.
                t->Fixed = rows.size() < 2 || RowHeightRule(rows[1]) != 2;
                for (int k = t->SRow; k <= t->ERow; ++k) {
                    // The flag is read at the start of a row, so the names come from the first row
                    // that has placeholders and from no later one. A cell with just "~" adds an
                    // empty name, which holds the column's place and which FillGrid skips.
                    const bool collect = t->Cols.isEmpty();
                    for (int c = t->SCol; c <= t->ECol; ++c) {
                        pugi::xml_node cell = Cell(tbl, k, c);
                        const QString text = Trim(cell ? CellText(cell) : QString());
                        if (!text.startsWith(u'~'))
                            continue;
                        const QString name = LowerCase(Trim(text.mid(1)));
                        if (collect)
                            t->Cols << name;
                        // When several rows hold totals, the last one is taken.
                        if (name.startsWith(u'#'))
                            t->TotalRow = k;
                    }
                }
            }
            // FillGrid lowers ERow and TotalRow when it deletes rows; the kept copies let each
            // page start from the template's own numbers.
            t->OTotalRow = t->TotalRow;
            t->OTextRows = t->TextRows;
            TableList.push_back(std::move(t));
        }
    }
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\MaketableList Ends"));
}

void TMSWord::ReadPartialGrid(TPrintTable& t, int i)
{
    // For table 2, ",2(3 1 9 5)," gives rows 3 to 9 and columns 1 to 5. The comma in the search
    // text keeps table 12 from being taken for table 2.
    const qsizetype p = GridTables.indexOf(u',' + QString::number(i) + u'(');
    if (p < 0)
        return;
    const qsizetype open = GridTables.indexOf(u'(', p);
    const QString rest = GridTables.mid(open + 1, 500);
    const qsizetype close = rest.indexOf(u')');
    const QStringList items = rest.left(close < 0 ? rest.size() : close).split(u' ');
    t.Grid = true;
    t.Partial = true;
    auto item = [&](int n) { return StrToInt(n < items.size() ? items[n] : QString()); };
    t.SRow = item(0);
    t.SCol = item(1);
    t.ERow = item(2);
    t.ECol = item(3);
    t.StartGridInNewPage = StartGridTablesNewPage.contains(u',' + QString::number(i) + u',');
}

// A true result also sets PrintTable, which FillGrid and its helpers work on. The name alone picks
// the table: the first one of this document whose Cols hold it wins, provided the placeholder
// found stands inside some table.
bool TMSWord::IsGridField(const QString& name)
{
    // The cheap tests first: a fill without grid tables asks this of every field.
    if (GridTables == QLatin1String(",,") || STIndex < 0 || !TableOf(W->found.Start.Para))
        return false;
    for (std::size_t i = std::size_t(STIndex); i < TableList.size(); ++i) {
        if (TableList[i]->Doc != Doc)
            continue;
        if (TableList[i]->Cols.contains(name)) {
            PrintTable = TableList[i].get();
            return true;
        }
    }
    return false;
}

bool TMSWord::ReplaceFields() { return ReplaceFieldsWith({}, 0); }

// A fill of the placeholders that failed: logged, and what the job holds dropped unless the
// failure says nothing.
void TMSWord::FailReplaceFields(const std::exception& e)
{
    Fail(QStringLiteral("ReplaceFields- "), MessageOf(e), true);
    if (!Trim(MessageOf(e)).isEmpty()) {
        if (ClearObjects)
            ClearObjects();
        ClearFields();
    }
}

// Walks forward from W->sel and returns true once no placeholder is left. The first `given`
// placeholders outside grids take the passed values in order, without a look-up and without
// counting a use; later ones go through GetFieldValue.
bool TMSWord::ReplaceFieldsWith(const std::vector<QString>& values, qsizetype given)
{
    PrintJobException.clear();
    try {
        if (given == 0)
            gf().DoDebug->Msg(QStringLiteral(">>Replacing fields"));
        qsizetype taken = 0;
        pugi::xml_node body = W->doc->Body();
        while (true) {
            TMatch m;
            if (!FindPlaceholder(body, W->sel, m))
                return true;
            W->found = m;
            W->sel = m.Start;
            const QString name = LowerCase(Trim(m.Text.mid(1)));
            // The first placeholder of a grid fills the whole table. If records remain, FillGrid
            // appends another page at the end of the body, and this same loop reaches its
            // placeholders later; that is how a long list spreads over pages.
            if (IsGridField(name)) {
                W->mytable = TableOf(m.Start.Para);
                InTable = true;
                pugi::xml_node para = m.Start.Para;
                FillGrid(name);
                // The search goes on after the cell the grid started in.
                W->sel = {para, int(ParagraphText(para).size())};
            } else {
                InTable = false;
                QString value;
                if (taken < given) {
                    value = values[std::size_t(taken++)];
                } else {
                    value = GetFieldValue(name);
                    if (gf().DoDebug->Tracing())
                        gf().DoDebug->Msg(name + QStringLiteral(" = ") + value);
                }
                const int end = ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, value);
                // The search goes on behind the inserted text, so a "~" inside a value is not
                // taken for a placeholder.
                W->sel = {m.Start.Para, end};
            }
        }
    } catch (const std::exception& e) {
        FailReplaceFields(e);
    }
    return false;
}

namespace {
const QString& At(const QStringList& list, int i)
{
    // Throws an error that ReplaceFieldsWith catches and reports, where a plain index out of range
    // would be undefined.
    if (i < 0 || i >= list.size())
        throw EQvError(QStringLiteral("List index out of bounds (") + QString::number(i) + u')');
    return list[i];
}
} // namespace

// Fills one page's copy of the table from the first row to ERow and appends a page if records are
// left. The name is not needed, as IsGridField has already set PrintTable.
void TMSWord::FillGrid(const QString&)
{
    TPrintTable& t = *PrintTable;
    int k = t.SRow;
    t.ERow = t.OERow;
    t.TextRows = t.OTextRows;
    t.TotalRow = t.OTotalRow;
    bool first = true, stop = false;
    // Whether a data row has been written on this page yet: the first one always stays, however
    // tall it grows, so every page takes at least one record and the fill comes to an end.
    bool firstData = true;
    const TPageSetup page = PageSetupOf(W->doc->SectPr());
    auto rowLines = [&](int row) {
        const auto rows = Rows(W->mytable);
        if (row < 1 || row > int(rows.size()))
            throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
        return RowLines(rows[std::size_t(row - 1)], page);
    };
    // Measured before anything is written, this is the height in lines that filled rows are
    // compared with.
    int lines0 = t.Fixed ? rowLines(k) : 1;
    // ERow is read anew in each round because DeleteWrappedRows lowers it.
    while (k <= t.ERow) {
        if (!t.TextRows.contains(u',' + QString::number(k) + u',')) {
            // From page 2 on, the first row that is not a text row shows the previous page's
            // totals, with the caption written over column CapCol. It uses up a row but no record.
            if (first && PrintBD && PageNo > 1) {
                for (int c = t.SCol; c <= t.ECol; ++c)
                    SetCell(k, c, At(totcols, c - t.SCol));
                first = false;
                if (CapCol >= 0 && !BDCaption.isEmpty())
                    SetCell(k, CapCol, BDCaption);
            } else if (k == t.TotalRow) {
                // Every column gets an entry, empty where there is no placeholder, so that
                // position c - SCol fits when the next page brings the totals forward. The totals
                // cover all records used so far, not just this page's.
                totcols.clear();
                for (int c = t.SCol; c <= t.ECol; ++c) {
                    totcols << QString();
                    const QString text = Trim(CellTextAt(k, c));
                    if (text.startsWith(u'~')) {
                        const QString name = LowerCase(Trim(text.mid(1)));
                        const QString value = GetFieldValue(name);
                        if (gf().DoDebug->Tracing())
                            gf().DoDebug->Msg(QStringLiteral("Row = ") + QString::number(k) + u' ' + name +
                                              QStringLiteral(" = ") + value);
                        SetCell(k, c, value);
                        totcols[c - t.SCol] = value;
                    }
                }
            } else if (stop) {
                // The remaining rows may still hold placeholders, which the search would otherwise
                // find and fill.
                for (int c = t.SCol; c <= t.ECol; ++c)
                    SetCell(k, c, QString());
            } else {
                // The names come from Cols, not from the cells, so rows below the first need no
                // placeholders of their own. Reads past the last record give blanks but still
                // count as uses.
                for (int c = t.SCol; c <= t.ECol; ++c) {
                    const QString& name = At(t.Cols, c - t.SCol);
                    if (name.isEmpty())
                        continue;
                    const QString value = GetFieldValue(name);
                    if (gf().DoDebug->Tracing())
                        gf().DoDebug->Msg(QStringLiteral("Row = ") + QString::number(k) + u' ' + name +
                                          QStringLiteral(" = ") + value);
                    SetCell(k, c, value);
                }
                first = false;
                if (t.Fixed) {
                    const int lines = rowLines(k);
                    if (lines > lines0) {
                        // If rows were 1 line high and this one is now 3, two rows beneath it have
                        // to make room.
                        stop = DeleteWrappedRows(k, lines - lines0, firstData);
                        // Together with the step at the loop's end this visits the same row again,
                        // now with stop set, and blanks the record that was taken back.
                        if (stop)
                            --k;
                    }
                }
                firstData = false;
            }
        }
        ++k;
    }
    if (AllRowsPrinted())
        return;
    pugi::xml_node body = W->doc->Body();
    TMatch foot;
    // More pages follow, so the footer block is removed from this one before NewPage pastes a
    // fresh copy that has its own. It thus remains on the last page only.
    if (FindFooterBlock(body, foot)) {
        TIndex = STIndex + TableCount;
        DeleteBlock(body, foot);
    }
    NewPage();
}

// Deletes as many rows below as the record takes extra lines, to keep the table's height. A true
// result means the record did not fit and its uses were undone, so the next page prints it.
bool TMSWord::DeleteWrappedRows(int row, int count, bool firstOnPage)
{
    TPrintTable& t = *PrintTable;
    // With TotalRow and ERow at 10 and the record in row 8, one extra line is covered by row 9,
    // but two would reach the total row and are refused.
    if (row + count > t.ERow || (t.TotalRow > 0 && row + count >= t.TotalRow)) {
        if (!firstOnPage) {
            UndoRowFields();
            return true;
        }
        // The first record of a page would be just as tall on the next one: it keeps its whole
        // value here, takes what room the table has below it and may run past the table's end.
        count = t.ERow - row;
        if (t.TotalRow > 0)
            count = std::min(count, t.TotalRow - 1 - row);
    }
    for (int i = 0; i < count; ++i) {
        const auto rows = Rows(W->mytable);
        // The list counts from 0 and rows from 1, so this index is the row just below the record.
        // The rows are fetched again in each round because one has just gone.
        if (row < int(rows.size()))
            W->mytable.remove_child(rows[std::size_t(row)]);
        // Without a total row the number drops below zero, which the tests for a value above 0
        // still read as none.
        --t.TotalRow;
        --t.ERow;
    }
    return false;
}

// FillGrid read one value per column, so one use per column is taken back. Empty names and parser
// variables have no use on record, and UndoUse passes over them.
void TMSWord::UndoRowFields()
{
    for (const QString& name : PrintTable->Cols)
        UndoUse(name);
}

bool TMSWord::AllRowsPrinted()
{
    for (const QString& name : fnames) {
        // A field with 25 rows and 20 uses needs another page; blank rows may push its uses to 30,
        // hence the "less than". A field that was never used does not count, as the template may
        // not show it.
        const int used = GetUsedCount(name);
        if (used > 0 && used < GetRowCount(name))
            return false;
    }
    return true;
}

void TMSWord::NewPage()
{
    W->doc->AppendBreakParagraph("page");
    if (W->clip)
        W->doc->PasteAtEnd(*W->clip);
    // The pasted placeholders have not been reached yet, so they will show the new number, while
    // those already replaced keep theirs.
    ++PageNo;
    AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QString::number(PageNo), 0);
}

bool TMSWord::EndPrint(bool PrintMode)
{
    PrintJobException.clear();
    try {
        HideProgress();
        if (PrintMode) {
            PrintDocument();
        } else {
            const QString target = IsService() && !SaveFile.isEmpty() ? SaveFile : PrvFile;
            if (PreviewReadOnly)
                W->doc->ProtectForms();
            W->doc->SaveAs(target);
            // The saved document is released before the preview opens the file.
            W->doc.reset();
            // A preview is for interactive runs without a given file name. AutoQuit is then turned
            // off, so the release that follows does not wait for print runs.
            if (!ForMail && Filename.isEmpty() && !IsService()) {
                OpenPreview(PrvFile);
                AutoQuit = false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        Fail(QStringLiteral("EndPrint- "), MessageOf(e), false);
        if (!Trim(MessageOf(e)).isEmpty()) {
            if (ClearObjects)
                ClearObjects();
            ClearFields();
        }
    }
    return false;
}

void TMSWord::FillFromStoreData()
{
    gf().DoDebug->Msg(QStringLiteral("Filling from storedata"));
    // -1 stands for no default; any setting of 0 or more applies to every numeric field in place
    // of its own decimals.
    const int defaults = Trim(DefaultDecimals).isEmpty() ? -1 : StrToInt(Trim(DefaultDecimals));
    for (const auto& f : SD->FieldList) {
        const QString type = LowerCase(f->DataType);
        int decimals = 0;
        QString value = f->Value;
        if (type == QLatin1String("n")) {
            decimals = defaults >= 0 ? defaults : GetDecimals(LowerCase(Trim(f->FieldName)));
            value = gf().RemoveCommas(value);
        }
        AddToList(f->FieldName, f->RowNo, type, value, decimals);
    }
    gf().DoDebug->Msg(QStringLiteral("Filling from storedata over"));
}

// The first record of the name decides, so the structure definition is asked only for a field's
// first row. A field known to neither has 0 decimals.
int TMSWord::GetDecimals(const QString& name)
{
    for (const auto& r : fieldlist)
        if (r->FieldName == name)
            return r->Decimals;
    if (SD && SD->structdef)
        if (const pFld fld = SD->structdef->GetField(name))
            return fld->Dec;
    return 0;
}

void TMSWord::FillFromGrid()
{
    if (!SG)
        return;
    const int tag = SG->ColCount() - 1;
    int last = 0;
    // Rows up to the last one tagged "[v]" are taken, including untagged ones between: tags in
    // rows 1 and 4 of 6 load rows 1 to 4. Row 0 is left out, and without a tag nothing is loaded.
    for (int r = 1; r < SG->RowCount(); ++r)
        if (SG->Cells(tag, r).contains(QLatin1String("[v]"), Qt::CaseInsensitive))
            last = r;
    int counter = 0;
    for (int r = 1; r <= last; ++r) {
        ++counter;
        // With VarCol set, each grid row describes a single field: one column holds its name and
        // another its value. Grid columns are one higher than positions in ColNames, which starts
        // at grid column 1.
        if (!VarCol.isEmpty()) {
            const int nameCol = int(ColNames.indexOf(VarCol)) + 1;
            const int valueCol = int(ColNames.indexOf(ValueCol)) + 1;
            const QString type = nameCol - 1 < DataTypes.size() && nameCol >= 1 ? DataTypes.mid(nameCol - 1, 1) : QString();
            AddToList(SG->Cells(nameCol, r), counter, type, SG->Cells(valueCol, r), 0);
            continue;
        }
        for (int c = 1; c <= ColNames.size(); ++c) {
            if (SG->ColWidths(c) == -1)
                continue;
            // DataTypes holds one letter per column, in the order of ColNames.
            const QString type = LowerCase(DataTypes.mid(c - 1, 1));
            QString value = SG->Cells(c, r);
            if (type == QLatin1String("n"))
                value = gf().RemoveCommas(value);
            AddToList(ColNames[c - 1], counter, type, value, 0);
        }
    }
}

} // namespace uMSWord
