// Bulk printing: one template filled for many records by one object, printed record by record or
// gathered into one document.

#include "uMSWord.h"
#include "uMSWordPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UParseDatasets.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QRegularExpression>

using namespace qvdocx;

namespace uMSWord {

namespace {

QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

// Whether two texts are the same characters in the same place (shared, or the same literal or
// empty text): assigning one to the other would change nothing.
inline bool SameChars(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.data_ptr().data() == b.data_ptr().data();
}

} // namespace

bool TMSWord::StartBulkPrint(const QString& DocName, bool PrintMode)
{
    PrintJobException.clear();
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\StartBulkprint Starts"));
    gf().DoDebug->Msg(QStringLiteral("DocName =") + DocName);
    gf().DoDebug->Msg(QStringLiteral("Linking to MS Word"));
    ToPrinter = PrintMode;
    ClearObjects = [this] { EndBulkPrint(); };
    bool ok = false;
    try {
        Doc = DocName;
        ShowProgress(QStringLiteral("Loading MS Word"));
        W->bulk.reset();
        W->bulkDirty = false;
        W->recordForm = {};
        W->held = true;
        const QString name = ExtractFileName(DocName);
        if (!SaveFile.isEmpty())
            PrvFile = Filename = SaveFile;
        else
            PrvFile = gf().StartPath + QStringLiteral("Prv") + QString::number(gf().SesCount) + name;
        AutoQuit = true;
        OpenTemplate(DocName);
        ShowPrintDialog = LowerCase(VarValue(QStringLiteral("showprintdialog"))) == QLatin1String("t");
        ReadFillSettings();
        GridTables = u',' + GridTables + u',';
        FileSaved = false;
        W->doc = std::make_unique<TDocxDocument>(*W->tmpl);
        TableCount = int(Tables(W->doc->Body()).size());
        MaketableList();
        W->doc.reset();
        ok = true;
    } catch (const std::exception& e) {
        gf().DoDebug->Msg(QString());
        Fail(QStringLiteral("StartBulkPrint - "), MessageOf(e), false);
        gf().DoDebug->Msg(QString());
        if (ClearObjects)
            ClearObjects();
        ClearFields();
    }
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\StartBulkprint Ends"));
    return ok;
}

void TMSWord::FillFromParser()
{
    gf().DoDebug->Msg(QStringLiteral("Filling from parser"));
    // By index, as GetVarValue would find each: a record takes every variable.
    const QStringList& names = parser->Varlist();
    const QStringList& values = parser->Values();
    const QString& types = parser->VarTypeStr();
    TState::TParserFill& made = W->parserFill;
    const bool empty = fieldlist.empty();
    // The same list of variables, most likely, shares its data with the one kept.
    if (empty && made.made && !made.lent && (made.names.isSharedWith(names) || made.names == names) &&
        (made.types.isSharedWith(types) || made.types == types)) {
        // The list as the same variables made it before: its records in order, its index, and
        // each variable's value set as AddToList sets it (the last of a name wins). The records
        // the last list of these variables gave back are taken as they are, every part set again.
        if (made.parked.size() == made.recs.size()) {
            fieldlist = std::move(made.parked);
            made.parked.clear();
        } else {
            fieldlist.reserve(made.recs.size());
            for (std::size_t k = 0; k < made.recs.size(); ++k)
                fieldlist.push_back(TakeRecord());
        }
        fieldlistA.reserve(made.recs.size());
        for (std::size_t k = 0; k < made.recs.size(); ++k) {
            const TFieldRec& proto = made.recs[k];
            TFieldRec& rec = *fieldlist[k];
            if (!SameChars(rec.FieldName, proto.FieldName))
                rec.FieldName = proto.FieldName;
            rec.RowNo = proto.RowNo;
            if (!SameChars(rec.DataType, proto.DataType))
                rec.DataType = proto.DataType;
            rec.Decimals = proto.Decimals;
            fieldlistA.push_back(&rec);
        }
        FIndex = std::move(made.index);
        FRows = std::move(made.rows);
        fnames = std::move(made.fnames);
        made.lent = true;
        made.lentNames = fnames.size();
        TGeneralFunctions* g = dbm ? dbm->gf : nullptr;
        if (g && (made.session != g || made.separator != g->LocThousandSeparator)) {
            made.lastValue.assign(std::size_t(names.size()), QString());
            made.lastPlain.assign(std::size_t(names.size()), QString());
            made.session = g;
            made.separator = g->LocThousandSeparator;
        }
        // The record of the last variable is the current one after, as AddToList leaves it.
        TFieldRec* rec = FRec;
        const QString* value = values.constData();
        const qsizetype count = names.size();
        for (qsizetype i = 0; i < count; ++i, ++value) {
            const std::size_t v = std::size_t(i);
            rec = fieldlist[std::size_t(made.recordOf[v])].get();
            if (!made.numeric[v] || value->isEmpty() || !g) {
                // Most variables keep their text from record to record: the record holds it already.
                if (!SameChars(rec->Value, *value))
                    rec->Value = *value;
                continue;
            }
            QString& last = made.lastValue[v];
            if (!SameChars(*value, last) && *value != last) {
                last = *value;
                made.lastPlain[v] = g->RemoveCommas(*value);
            }
            if (!SameChars(rec->Value, made.lastPlain[v]))
                rec->Value = made.lastPlain[v];
        }
        FRec = rec;
    } else {
        QString typeText[128];
        for (int i = 0; i < names.size(); ++i) {
            const QChar t = types.at(i);
            QString one;
            if (t.unicode() < 128) {
                if (typeText[t.unicode()].isEmpty())
                    typeText[t.unicode()] = QString(t);
                one = typeText[t.unicode()];
            } else {
                one = QString(t);
            }
            AddToList(names.at(i), 1, one, values.at(i), 0);
        }
        made.made = false;
        if (empty) {
            made.names = names;
            made.types = types;
            made.recs.clear();
            made.recs.reserve(fieldlist.size());
            for (const auto& r : fieldlist)
                made.recs.push_back({r->FieldName, r->RowNo, r->DataType, QString(), r->Decimals});
            made.recordOf.clear();
            made.recordOf.reserve(std::size_t(names.size()));
            made.numeric.clear();
            for (const QString& n : names) {
                made.recordOf.push_back(FindField(LowerCase(Trim(n)), 1));
                made.numeric.push_back(made.recordOf.back() >= 0 &&
                                       fieldlist[std::size_t(made.recordOf.back())]->DataType == QLatin1String("n"));
            }
            made.session = nullptr;
            made.index = FIndex;
            made.rows = FRows;
            made.fnames = fnames;
            made.made = true;
        }
    }
    if (!names.isEmpty())
        parser->LastVarType = QString(types.at(names.size() - 1));
    gf().DoDebug->Msg(QStringLiteral("Filling from parser over"));
}

bool TMSWord::DoBulkPrint()
{
    PrintJobException.clear();
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\DoBulkprint Starts"));
    ShowProgress(QStringLiteral("Filling values"));
    bool ok = false;
    try {
        if (!W->held || !W->tmpl)
            throw EQvError(QStringLiteral("The document ") + Doc + QStringLiteral(" is not open for bulk printing"));
        if (SD)
            FillFromStoreData();
        else if (parser)
            FillFromParser();
        LoadPrintSQLs();
        // A record after the first that goes into the gathered document is written by the
        // record form when the template has one.
        const bool byForm = FileSaved && !ToPrinter && !AutoGrow;
        if (byForm && !W->recordForm.tried)
            MakeRecordForm();
        if (byForm && W->recordForm.made)
            W->clip = W->tmplContent; // as a record's start from the template leaves it
        else
            StartDocumentFromTemplate(true);
        flist.clear();
        totcols.clear();
        PageNo = 1;
        AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QStringLiteral("1"), 0);
        TableStart = -1;
        ActiveTableStart = -1;
        if (byForm && W->recordForm.made) {
            qsizetype given = 0;
            const int filled = FillRecordByForm(given);
            if (filled == 0)
                return false;
            if (filled > 0) {
                W->bulk->AppendBreakParagraphLater("page");
                W->bulk->AppendFormLater(W->recordForm.form, W->recordForm.values);
            } else {
                // A value the form cannot hold: the record is filled as a tree, the values read
                // so far taken as they are.
                StartDocumentFromTemplate(true);
                if (!ReplaceFieldsWith(W->recordForm.values, given))
                    return false;
                W->bulk->AppendBreakParagraphLater("page");
                W->bulk->AppendContentLater(*W->doc);
                W->doc.reset();
            }
            W->bulkDirty = true;
        } else {
            if (!(AutoGrow ? ReplaceFieldsAG() : ReplaceFields()))
                return false;
            if (ToPrinter) {
                PrintDocument();
                W->doc.reset();
            } else if (FileSaved) {
                // The record goes on a new page of the gathered document, which is written when
                // it is next read: before a preview and at the end.
                W->bulk->AppendBreakParagraphLater("page");
                W->bulk->AppendContentLater(*W->doc);
                W->bulkDirty = true;
                W->doc.reset();
            } else {
                W->bulkTarget = IsService() && !SaveFile.isEmpty() ? SaveFile : PrvFile;
                W->bulk = std::move(W->doc);
                // The file is written again before it is read (a preview or the end), compressed
                // then.
                W->bulk->SaveAs(W->bulkTarget, false);
                W->bulkDirty = true;
                FileSaved = true;
            }
        }
        ClearFields();
        ShowProgress(QStringLiteral("Done"));
        ok = true;
    } catch (const std::exception& e) {
        Fail(QStringLiteral("DoBulkPrint - "), MessageOf(e), false);
        if (ClearObjects)
            ClearObjects();
        ClearFields();
    }
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\DoBulkprint Ends"));
    return ok;
}

void TMSWord::MakeRecordForm()
{
    // The fill of a record as ReplaceFields makes it, each value a marker of its slot.
    TState::TRecordForm& f = W->recordForm;
    f.tried = true;
    f.made = false;
    f.names.clear();
    StartDocumentFromTemplate(true);
    pugi::xml_node body = W->doc->Body();
    TPos sel;
    bool fits = true;
    while (fits) {
        TMatch m;
        if (!FindPlaceholder(body, sel, m))
            break;
        W->found = m;
        const QString name = LowerCase(Trim(m.Text.mid(1)));
        if (IsGridField(name) || f.names.size() == TContentForm::kMaxSlots) {
            fits = false;
            break;
        }
        const int end =
            ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, TContentForm::Marker(int(f.names.size())));
        f.names << name;
        sel = {m.Start.Para, end};
    }
    f.made = fits && f.form.Make(*W->doc, int(f.names.size()));
    f.values.assign(std::size_t(f.names.size()), QString());
    W->doc.reset();
    W->found = {};
    W->sel = {};
}

int TMSWord::FillRecordByForm(qsizetype& given)
{
    // What ReplaceFields does for a template whose placeholders are no grid fields, without the
    // tree: the same values read in the same order, traced and failing alike.
    PrintJobException.clear();
    TState::TRecordForm& f = W->recordForm;
    W->found = {};
    W->sel = {};
    try {
        gf().DoDebug->Msg(QStringLiteral(">>Replacing fields"));
        for (qsizetype k = 0; k < f.names.size(); ++k) {
            const QString& name = f.names[k];
            InTable = false;
            QString& value = f.values[std::size_t(k)];
            value = GetFieldValue(name);
            if (gf().DoDebug->Tracing())
                gf().DoDebug->Msg(name + QStringLiteral(" = ") + value);
            if (!TContentForm::Fits(value)) {
                given = k + 1;
                return -1;
            }
        }
        return 1;
    } catch (const std::exception& e) {
        FailReplaceFields(e);
    }
    return 0;
}

void TMSWord::FlushBulk()
{
    if (W->bulk && W->bulkDirty) {
        W->bulk->SaveAs(W->bulkTarget);
        W->bulkDirty = false;
    }
}

bool TMSWord::PreviewBulkPrintDoc()
{
    PrintJobException.clear();
    HideProgress();
    try {
        if (!ForMail && Filename.isEmpty() && !IsService()) {
            if (W->bulk) {
                W->bulk->ProtectForms();
                W->bulkDirty = true;
            }
            FlushBulk();
            OpenPreview(PrvFile);
            AutoQuit = false;
        }
        return true;
    } catch (const std::exception& e) {
        Fail(QStringLiteral("PreviewBulkPrintDoc- "), MessageOf(e), false);
        if (ClearObjects)
            ClearObjects();
        ClearFields();
    }
    return false;
}

void TMSWord::EndBulkPrint()
{
    Errstr.clear();
    W->clip.reset();
    try {
        FlushBulk();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("EndBulkPrint"), MessageOf(e));
    }
    W->bulk.reset();
    QuitWord();
    HideProgress();
}

void TMSWord::LoadExprSet(const QString&, const QString& DocName)
{
    qveval::TCallDataset q(dbm->GetXDS(nullptr), QStringLiteral("MSWord_LoadExprSet"));
    q->CDS->SetCommandText(QStringLiteral("Select * from PRINTSEXPR where name = :t"));
    q->AssignParam(0, DocName, QStringLiteral("c"));
    q->open();
    TClientDataSet& cds = *q->CDS;
    if (cds.Eof())
        return;
    const TField* f = cds.FindField(QStringLiteral("props"));
    const QString props = f ? f->AsString() : QString();
    const QStringList lines = props.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    ExprSetList = lines;
    if (!lines.isEmpty() && lines.last().isEmpty() && props.endsWith(u'\n'))
        ExprSetList.removeLast();
    const QString header = QStringLiteral("{beforeprintdoc ") + DocName + u'}';
    for (const QString& l : ExprSetList)
        if (l.compare(header, Qt::CaseInsensitive) == 0)
            return;
    bool in = false;
    for (const QString& line : lines) {
        QString l = Trim(line);
        if (l.startsWith(u'{')) {
            l = LowerCase(l);
            in = l == header;
        }
        if (in)
            ExprSetList << l;
    }
}

} // namespace uMSWord
