// The handlers of a new structure and of frame differences: frame tables with their keys and
// row-number columns, qvschema rows, the layout of a structure being built, and the companion
// tables of a new structure.
#include "uImportStructDef.h"

#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportStructDef_Layout.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QScopeGuard>

namespace {

const QString Sep = QStringLiteral("<<<>>>");

void Trace(TQvProvider* q, const QString& line)
{
    q->dbm->gf->DoDebug->Msg(line);
}

} // namespace

QString TImportStructDef::DoCreateTStruct(TStructDef* sdef, TStringList* PSQLScriptList)
{
    const bool isService = Qvpro->dbm->gf->IsService;
    const bool create = servicename == QLatin1String("CreateStruct");
    const bool frameOnly = !isService && (!create || AddedFrameNode);
    const bool withLayout = !frameOnly && create;
    SQLScriptList = PSQLScriptList;
    // Every way takes the schema and transid from the structure: the frames, fields and companion
    // tables all belong to it.
    const QString schema = sdef->SchemaName;
    const QString transid = sdef->Transid;
    const QString primary = sdef->PrimaryTable;
    CheckName(schema, QStringLiteral("schema"), false);
    CheckName(transid, QStringLiteral("transid"), false);
    CheckName(primary, QStringLiteral("table"), false);
    MadeTables.clear();
    KeepMadeTables = !CompareOnly;
    // However a step ends, what the lookups and the create statements answered holds for this
    // structure's steps alone: no later call on this object may answer from it.
    const auto forget = qScopeGuard([this] {
        KeepMadeTables = false;
        MadeTables.clear();
        FramesFound.reset();
        CompanionsFound.reset();
    });
    if (frameOnly || withLayout) {
        Trace(Qvpro, QStringLiteral("Create TStruct ") + transid);
        // Whether each frame's table is there, from one lookup; no frame drops a table, and one
        // a frame makes joins the answers.
        QStringList tables;
        for (const auto& frm : sdef->frames)
            tables << (schema.isEmpty() ? frm->TableName : schema + QLatin1Char('.') + frm->TableName);
        FramesFound = Qvpro->CatalogueTablesFound(tables);
        if (FramesFound)
            for (QString& t : *FramesFound)
                t = t.toLower();
        // The frames' tables are made whatever the layout; the layout decides only the Frame elements.
        for (const auto& frm : sdef->frames)
            DoCreateDC(frm.get(), schema, primary, transid, PSQLScriptList);
        FramesFound.reset();
        if (withLayout)
            WriteFrameLayout(inode, sdef->frames, layout);
    }
    // Made at once, the columns of each table go in one statement where the server allows it.
    GatherColumns = !CompareOnly;
    try {
        for (const auto& fld : sdef->flds)
            DoCreateField(fld.get(), schema, transid, SQLScriptList);
    } catch (...) {
        GatherColumns = false;
        FlushColumns();
        throw;
    }
    GatherColumns = false;
    FlushColumns();
    KeepMadeTables = false;
    MadeTables.clear();
    // The companion steps each ask whether their table is there: one lookup answers them all.
    // Each step changes its own table alone, so the answers hold until the last has run.
    QStringList companions;
    for (const char* suffix : {"attach", "history", "workflow", "trace"})
        companions << CompanionTable(schema, transid, QLatin1String(suffix));
    CompanionsFound = Qvpro->CatalogueTablesFound(companions);
    DoCreateorDeleteAttachTable(sdef->attach, schema, transid, SQLScriptList);
    DoCreateorDeleteHistoryTable(sdef->track, schema, transid, SQLScriptList);
    DoCreateorDeleteWorkflowTable(sdef->WorkFlow, schema, transid, SQLScriptList);
    DoCreateorDeleteTraceabilityTable(sdef->Traceability, schema, transid, SQLScriptList);
    return {};
}

QString TImportStructDef::DoCreateDC(TFrm* frm, const QString& schemaname, const QString& primarytable,
                                     const QString& transid, TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("Create DC dc") + QString::number(frm->FrameNo) + QStringLiteral("in transid ") + transid);
    CheckName(schemaname, QStringLiteral("schema"), false);
    CheckName(frm->TableName, QStringLiteral("table"), false);
    CheckName(primarytable, QStringLiteral("table"), false);
    const bool primaryFrame = LowerCase(frm->TableName) == LowerCase(primarytable);
    const QString kind = primaryFrame ? QStringLiteral("P") : QStringLiteral("S");
    const QString grid = frm->AsGrid ? QStringLiteral("True") : QStringLiteral("False");
    if (!schemaname.isEmpty()) {
        tname = schemaname + QLatin1Char('.') + frm->TableName;
        InsertSchemaRow(transid, frm->TableName, schemaname);
    } else {
        tname = frm->TableName;
    }
    const bool found = FramesFound ? FramesFound->contains(tname.toLower()) : Qvpro->TableFound(tname);
    const bool made = !found && CreateTransTable(schemaname, primarytable, frm->TableName, kind, grid);
    if (made && FramesFound)
        FramesFound->append(tname.toLower());
    if (found)
        OpenTX(tname);
    if (primaryFrame)
        return {};
    const QString row = frm->TableName + QStringLiteral("row");
    const QString createRow = QStringLiteral("CreateField=") + tname + Sep + row + QStringLiteral("<<<>>>n<<<>>>4<<<>>>0");
    try {
        if (frm->AsGrid && found) {
            if (FieldMissing(TX.get(), row, tname, transid))
                RecordOrRun(CompareOnly, createRow, [&] { Qvpro->CreateField(tname, row, QStringLiteral("n"), 4, 0); });
        } else if (frm->AsGrid) {
            if (CompareOnly)
                SQLScriptList->Add(createRow);
            else if (!made && !Qvpro->FieldFound(row, tname)) // a grid's table is made with the column
                Qvpro->CreateField(tname, row, QStringLiteral("n"), 4, 0);
        } else if (found) {
            RecordOrRun(CreateLog, QStringLiteral("DeleteFields=") + tname + Sep + row,
                        [&] { Qvpro->Deletefields(tname, row); });
        }
    } catch (const std::exception&) {
        // The row-number column is a convenience of the grid: its failure does not stop the comparison.
    }
    // A table another frame made may have changed its row-number column: the catalogue answers.
    if (found)
        MadeTables.erase(tname.toLower());
    return {};
}

QString TImportStructDef::DoDeleteDC(TFrm* frm, const QString& schemaname, const QString& primarytable,
                                     const QString& transid, TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("Delete DC dc") + QString::number(frm->FrameNo) + QStringLiteral("from transid ")
                     + transid);
    CheckName(schemaname, QStringLiteral("schema"), false);
    CheckName(frm->TableName, QStringLiteral("table"), false);
    const bool primaryFrame = LowerCase(frm->TableName) == LowerCase(primarytable);
    if (!schemaname.isEmpty()) {
        tname = schemaname + QLatin1Char('.') + frm->TableName;
        DeleteSchemaRow(transid, frm->TableName, schemaname);
    } else {
        tname = frm->TableName;
    }
    // The sharing test is not guarded: a failing query ends the comparison of the file.
    if (TableNotShared(frm->TableName, transid) && Qvpro->TableFound(tname))
        RecordOrRun(CreateLog, QStringLiteral("DropTable=") + tname, [&] { Qvpro->DropTable(tname); });
    if (!primaryFrame && frm->AsGrid) {
        const QString row = frm->TableName + QStringLiteral("row");
        RecordOrRun(CreateLog, QStringLiteral("DeleteFields=") + tname + Sep + row,
                    [&] { Qvpro->Deletefields(tname, row); });
    }
    return {};
}

QString TImportStructDef::DoAsGridChange(TFrm* frm, const QString& schemaname, const QString& primarytable,
                                         const QString& transid, TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("AsGrid Change for DC dc") + QString::number(frm->FrameNo));
    CheckName(schemaname, QStringLiteral("schema"), false);
    CheckName(frm->TableName, QStringLiteral("table"), false);
    tname = schemaname.isEmpty() ? frm->TableName : schemaname + QLatin1Char('.') + frm->TableName;
    OpenTX(tname);
    if (frm->TableName == primarytable)
        return {};
    const QString row = frm->TableName + QStringLiteral("row");
    try {
        if (frm->AsGrid) {
            if (FieldMissing(TX.get(), row, tname, transid))
                RecordOrRun(CompareOnly,
                            QStringLiteral("CreateField=") + tname + Sep + row + QStringLiteral("<<<>>>n<<<>>>4<<<>>>0"),
                            [&] { Qvpro->CreateField(tname, row, QStringLiteral("n"), 4, 0); });
        } else {
            RecordOrRun(CreateLog, QStringLiteral("DeleteFields=") + tname + Sep + row,
                        [&] { Qvpro->Deletefields(tname, row); });
        }
    } catch (const std::exception&) {
    }
    return {};
}
