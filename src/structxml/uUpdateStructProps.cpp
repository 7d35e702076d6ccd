// The structure property updater.

#include "uUpdateStructProps.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportStructDef.h"
#include "uQvProvider.h"
#include "uStructXMLInternal.h"
#include "uXDS.h"

#include <QFile>

using namespace structxml;

namespace {

// The row filter of one structure's pending rows. The stored type may be written in either case
// ("T" and "t" both name a tstruct); it is compared in lower case.
const char* const kPending = " where lower(stype) = :stype and sname = :sname and (status is null or status = '')";

} // namespace

// Two datasets are kept so that the list of structures and the pending rows of one structure are
// read separately.
TUpdateStructProps::TUpdateStructProps(TQvProvider* Qvp) : Qvpro(Qvp)
{
    gxds = NewBufferedXDS(Qvpro);
    sxds = NewBufferedXDS(Qvpro);
}

TUpdateStructProps::~TUpdateStructProps()
{
    gxds->close();
    sxds->close();
    if (f1)
        f1->close();
}

void TUpdateStructProps::Trace(const QString& s) const { WriteTraceLine(s); }

// Both the progress object and its callback may be absent, and the run then goes on without
// reporting steps.
void TUpdateStructProps::StepIt() const
{
    if (pb && pb->Step)
        pb->Step();
}

// Builds a fresh pair of importers, bound to each other, for one run. The importers get bare
// pointers to the selection lists, which this object owns, so the lists must not be replaced while
// an import is using them.
void TUpdateStructProps::CreateImportObjects()
{
    Trace(QStringLiteral("CreateImportObjects Method Starts"));
    FImportDiff = std::make_unique<TImportDiff>(Qvpro, false);
    FImportStructDef = std::make_unique<TImportStructDef>(Qvpro, false);
    FImportStructDef->BindTo(*FImportDiff);
    SelectedTStruct = std::make_unique<TStringList>();
    SelectedIview = std::make_unique<TStringList>();
    FImportDiff->SelectedTStruct = SelectedTStruct.get();
    FImportDiff->SelectedIview = SelectedIview.get();
    FImportDiff->servicename = QStringLiteral("UpdateStruct");
    FImportStructDef->servicename = QStringLiteral("UpdateStruct");
    FImportDiff->CompareOnly = false;
    FImportDiff->CreateLog = false;
    FImportStructDef->CompareOnly = false;
    FImportStructDef->CreateLog = false;
    // The lambda looks the file up at each call instead of holding it, so text arriving while no
    // file is open is dropped. Flushing after each entry keeps the report current on disk even if
    // a later import fails.
    FImportDiff->WriteLog = [this](const QString& s) {
        if (f1 && f1->isOpen()) {
            f1->write((s + QStringLiteral("\r\n")).toUtf8());
            f1->flush();
        }
    };
    FImportStructDef->WriteLog = FImportDiff->WriteLog;
    Trace(QStringLiteral("CreateImportObjects Method Ends"));
}

// Runs the whole update: open the report, create the importers, list the structures with pending
// rows, then handle them one by one. A report file that cannot be created throws to the caller.
// Failures inside the later block are logged and end the run without being passed on. A full run
// over three structures makes six steps: two before, three during and one after.
void TUpdateStructProps::UpdateProperties()
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    if (pb && pb->Reset)
        pb->Reset();
    f1 = std::make_unique<QFile>(gf.StartPath + QStringLiteral("import.txt"));
    if (!f1->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot create file ") + f1->fileName());
    StepIt();
    CreateImportObjects();
    StepIt();
    Trace(QStringLiteral("UpdateProperties Method Starts"));
    try {
        // Grouping gives one entry per structure however many of its rows are pending. Should "T"
        // and "t" rows of one name come back as two entries, the first pass handles both, because
        // the row filter compares in lower case, and the second finds nothing pending.
        TClientDataSet& cds = OpenRows(*gxds,
                                       QStringLiteral("select sname,stype from qvstructprops where ((status is null) or "
                                                      "(status = '')) group by stype,sname"),
                                       {});
        // The names are copied out so the dataset can be closed before the updates start changing
        // the same table.
        QList<QPair<QString, QString>> structures;
        for (; !cds.Eof(); cds.Next())
            structures << qMakePair(Col(cds, "stype").toLower(), Col(cds, "sname"));
        gxds->close();
        for (const auto& [type, name] : structures) {
            if (type == u"t")
                UpdateStructure(type, name);
            else
                UpdateIview(type, name);
            StepIt();
        }
    } catch (const std::exception& e) {
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uUpdateStructProps\\UpdateProperties - ") + ErrorMessage(e));
        Trace(QStringLiteral("\\uUpdateStructProps\\UpdateProperties - ") + ErrorMessage(e));
    }
    Trace(QStringLiteral("UpdateProperties Method Ends"));
    StepIt();
}

// Returns copies, so sxds is closed again before the caller writes statuses to these rows. The
// type must be passed in lower case, since the filter lowers only the stored side.
QList<TUpdateStructProps::TPending> TUpdateStructProps::PendingRows(const QString& type, const QString& name)
{
    TClientDataSet& cds = OpenRows(
        *sxds, QStringLiteral("select fldname,datawidth,decimals from qvstructprops") + QLatin1String(kPending),
        {type, name});
    QList<TPending> rows;
    for (; !cds.Eof(); cds.Next())
        rows << TPending{Col(cds, "fldname"), Col(cds, "datawidth"), Col(cds, "decimals")};
    sxds->close();
    return rows;
}

// The filter on pending rows is part of the update itself, so a row already marked "Completed" or
// "Error" is never overwritten. Callers depend on this when they mark single rows first and the
// whole structure afterwards. An empty message means success.
void TUpdateStructProps::SetStatus(const QString& type, const QString& name, const std::optional<QString>& field,
                                   const QString& message)
{
    const QString status = message.isEmpty() ? QStringLiteral("Completed") : QStringLiteral("Error");
    const QString cut = message.left(500);
    // A bound empty text is NULL on MariaDB; an empty message is written as ''.
    QString sql = QStringLiteral("update qvstructprops set status = :status, ErrMsg=")
                  + (cut.isEmpty() ? QStringLiteral("''") : QStringLiteral(":errmsg")) + QLatin1String(kPending);
    // Values are bound by position and must follow the placeholders in the text. A failed field
    // "qty" of a tstruct binds "Error", the message, "t", the structure's name and "qty"; on
    // success the message is missing from both the text and the values.
    QStringList values{status};
    if (!cut.isEmpty())
        values << cut;
    values << type << name;
    if (field && field->isEmpty()) {
        sql += QStringLiteral(" and (fldname is null or fldname = '')");
    } else if (field) {
        sql += QStringLiteral(" and fldname=:fldname");
        values << *field;
    }
    RunStatement(Qvpro, sql, values);
}

// Imports the changed definition and turns an exception into a returned text, so the caller can
// store it with the row. A type other than "t" is imported as "ivw".
QString TUpdateStructProps::SaveStruct(const QString& name, const IXMLDocument& doc, const QString& type)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    // The importer is reused for every structure, so its lists are emptied first to keep names
    // from an earlier import out of this one.
    for (TStringList* l : {SelectedTStruct.get(), SelectedIview.get(), FImportDiff->ComparedTStructs.get(),
                           FImportDiff->ComparedIViews.get(), FImportDiff->ImportedTStructs.get(),
                           FImportDiff->ImportedIViews.get()})
        if (l)
            l->Clear();
    QString error;
    try {
        FImportDiff->ImportStructure(name, doc, type == u"t" ? QStringLiteral("trn") : QStringLiteral("ivw"));
    } catch (const std::exception& e) {
        error = ErrorMessage(e);
    }
    if (!error.isEmpty()) {
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uUpdateStructProps\\SaveStruct - ") + error);
        Trace(QStringLiteral("\\uUpdateStructProps\\SaveStruct - ") + error);
    }
    return error;
}

// Handles each pending row as a complete cycle of load, change, import and mark. An import error
// or a missing field affects that row alone, and the loop goes on.
void TUpdateStructProps::UpdateStructure(const QString& type, const QString& name)
{
    Trace(QStringLiteral("UpdateStructure Method Starts"));
    try {
        for (const TPending& row : PendingRows(type, name)) {
            // The definition is requested again for each row, after the previous row's import,
            // instead of reusing the document already changed.
            const IXMLDocument doc = Qvpro->GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
            const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
            if (!root || !root.HasChildNodes())
                throw EQvError(QStringLiteral("Structure ") + name + QStringLiteral(" is not found."));
            QString message;
            if (const TXMLNode f = root.ChildNodes().FindNode(row.fldname)) {
                if (const TXMLNode a4 = f.ChildNodes().FindNode(QStringLiteral("a4")))
                    a4.SetText(row.datawidth);
                if (const TXMLNode a5 = f.ChildNodes().FindNode(QStringLiteral("a5")))
                    a5.SetText(row.decimals);
                message = SaveStruct(name, doc, type);
            } else {
                message = QStringLiteral("FieldName ") + row.fldname + QStringLiteral(" not found.");
            }
            SetStatus(type, name, row.fldname, message);
        }
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        // Marks whatever is still pending, leaving finished rows alone: if "qty" is completed and
        // the load for "rate" then fails, only "rate" becomes "Error". An empty text is not
        // written, because SetStatus would record it as "Completed".
        if (!message.isEmpty())
            SetStatus(type, name, std::nullopt, message);
    }
    Trace(QStringLiteral("UpdateStructure Method Ends"));
}

// Unlike UpdateStructure, this puts the decimals of all rows into one document and imports it
// once, so the found columns share one result. The pending width is not applied to an iview.
void TUpdateStructProps::UpdateIview(const QString& type, const QString& name)
{
    Trace(QStringLiteral("UpdateStructure Method Starts"));
    QString message;
    try {
        const QList<TPending> rows = PendingRows(type, name);
        if (!rows.isEmpty()) {
            const IXMLDocument doc = Qvpro->GetStructure(QStringLiteral("iviews"), name, QString(), QString());
            const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
            if (!root || !root.HasChildNodes())
                throw EQvError(QStringLiteral("Structure ") + name + QStringLiteral(" is not found."));
            for (const TPending& row : rows) {
                const TXMLNode c = root.ChildNodes().FindNode(row.fldname);
                if (!c) {
                    // A missing column is marked at once with its own message, which takes the row
                    // out of the pending set before the final update.
                    SetStatus(type, name, row.fldname,
                              QStringLiteral("ColumnName ") + row.fldname + QStringLiteral(" not found."));
                    continue;
                }
                if (const TXMLNode a5 = c.ChildNodes().FindNode(QStringLiteral("a5")))
                    a5.SetText(row.decimals);
            }
            message = SaveStruct(name, doc, type);
        }
    } catch (const std::exception& e) {
        message = ErrorMessage(e);
    }
    // Gives the import's result to the rows still pending. With "amt" found and "tax" missing,
    // "tax" keeps its own error and only "amt" is marked here.
    SetStatus(type, name, std::nullopt, message);
    Trace(QStringLiteral("UpdateStructure Method Ends"));
}
