// The handlers of field differences and of a changed schema name: columns added, retyped and
// dropped, source-key constraints, image tables, sequence rows and relation rows. Creating steps
// are recorded under CompareOnly, removing ones under CreateLog; otherwise they act at once and
// a failure is dropped. Every name that reaches statement text is checked first.
#include "uImportStructDef.h"

#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportStructDef_Layout.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

using QvProviderInternal::CheckQualifiedSqlIdentifier;
using QvProviderInternal::CheckSqlIdentifier;

namespace {

// Parts the values of a recorded line, as in "CreateField=orders<<<>>>qty<<<>>>n<<<>>>10<<<>>>2".
// CreateKeyColumn spells the same mark inside its literal, so the two have to change together.
const QString Sep = QStringLiteral("<<<>>>");

void Trace(TQvProvider* q, const QString& line)
{
    q->dbm->gf->DoDebug->Msg(line);
}

} // namespace

// An empty name passes, because a structure without a schema is normal; a caller that cannot do
// without the name has to test for that itself. Table names go through the qualified check,
// columns and constraints through the plain one.
void TImportStructDef::CheckName(const QString& name, const QString& what, bool qualified) const
{
    if (name.isEmpty())
        return;
    if (qualified)
        CheckQualifiedSqlIdentifier(name, what);
    else
        CheckSqlIdentifier(name, what);
}

// Fills the members that the later steps read instead of parameters, so it has to run before
// ProbeTable, CreateKeyColumn or AddSourceKeyConstraint. With schema "fin", table "Orders", field
// "Qty", type "Numeric" and source table "fin.items" it leaves tname "fin.Orders", fname "qty",
// dtype "n" and stable "items".
void TImportStructDef::SetFieldNames(TFld* fd, const QString& schemaname)
{
    CheckName(schemaname, QStringLiteral("schema"), false);
    CheckName(fd->Tablename, QStringLiteral("table"), true);
    tname = schemaname.isEmpty() ? fd->Tablename : schemaname + QLatin1Char('.') + fd->Tablename;
    fname = LowerCase(fd->FieldName);
    dtype = LowerCase(fd->DataType.left(1));
    // Cuts at the first dot only: "items" stays whole, and "a.b.c" would leave "b.c".
    const int dot = fd->Sourcetable.indexOf(QLatin1Char('.'));
    stable = dot < 0 ? fd->Sourcetable : fd->Sourcetable.mid(dot + 1);
}

// Fields of one table usually follow each other, so nothing is reopened while tname equals OTName.
// FieldMissing is later given TX, which is why the handlers call this before they ask about a
// column.
void TImportStructDef::ProbeTable()
{
    if (tname == OTName)
        return;
    if (tname.isEmpty())
        OTName.clear();
    else
        OpenTX(tname);
}

// Works on tname, fname and stable as SetFieldNames left them for this same field. A field that
// may be empty gets no constraint, since its rows need not point at a source row.
void TImportStructDef::AddSourceKeyConstraint(TFld* fd, const QString& transid)
{
    if (!fd->CField.isEmpty()) {
        // The source table loses its schema part; a key chosen through a company field gets no constraint.
        fd->Sourcetable = stable;
        return;
    }
    if (fd->Empty)
        return;
    CheckName(fd->Sourcetable, QStringLiteral("source table"), true);
    CheckName(QStringLiteral("FK_") + fname + QLatin1Char('_') + transid, QStringLiteral("constraint"), false);
    // The constraint needs its column.
    FlushColumns();
    s = SourceKeyConstraint(DbType, fname, transid, fd->Sourcetable);
    // The list and the server get the same text s; the table name travels beside it, because s
    // begins at the constraint's name.
    RecordOrRun(CompareOnly, QStringLiteral("AddConstraint=") + tname + Sep + s, [&] {
        Trace(Qvpro, QStringLiteral("Adding Constraint ") + s + QStringLiteral("in table ") + tname);
        Qvpro->AddConstraint(tname, s);
    });
}

// A key column has a fixed shape, numeric with width 16 and no decimals, whatever width the field
// itself declares.
void TImportStructDef::CreateKeyColumn()
{
    RecordOrRun(CompareOnly, QStringLiteral("CreateField=") + tname + Sep + fname + QStringLiteral("<<<>>>n<<<>>>16<<<>>>0"),
                [&] { AddColumnAtOnce(tname, fname, QStringLiteral("n"), 16, 0); });
}

// While GatherColumns is on, a column is only queued, so a step that needs it in the table has to
// call FlushColumns first. Otherwise it is created here and now.
void TImportStructDef::AddColumnAtOnce(const QString& table, const QString& column, const QString& type, int width,
                                       int dec)
{
    if (!GatherColumns) {
        // What was remembered about the table no longer holds once it gains a column. The keys of
        // MadeTables are in lower case, hence the conversion.
        MadeTables.erase(table.toLower());
        Qvpro->CreateField(table, column, type, width, dec);
        return;
    }
    // The queue belongs to one table at a time. With a and b waiting for "orders", a column c for
    // "lines" first sends a and b, then starts a new queue.
    if (!PendingColumns.empty() && table != PendingTable)
        FlushColumns();
    PendingTable = table;
    PendingColumns.push_back({column, type, width, dec});
}

void TImportStructDef::FlushColumns()
{
    if (PendingColumns.empty())
        return;
    // The queue is emptied before any statement runs, so a failure on the way cannot leave columns
    // behind to be added a second time by the next flush.
    const std::vector<TPendingColumn> columns = std::move(PendingColumns);
    PendingColumns.clear();
    MadeTables.erase(PendingTable.toLower());
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    QvProviderDdl::TDialect d;
    d.dbType = DbType;
    d.unicodeMarker = gf.MsSql_Unicode_Char;
    d.lowerCaseTables = gf.lowercase_tablenames;
    // A single column gains nothing from the joint statement, and a remote login or a dialect
    // without support for it takes the loop below.
    if (columns.size() > 1 && !gf.RemoteLogin && QvProviderDdl::AddsSeveralColumns(d)) {
        try {
            QStringList clauses;
            for (const TPendingColumn& c : columns)
                clauses << Qvpro->GetJoinStr(c.Name, c.Type, c.Width, c.Dec, false);
            std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
            x->SetSqlText(QvProviderDdl::AddColumnsSql(d, PendingTable, clauses));
            x->execsql();
            // Reached only when the joint statement succeeded; falling through to the loop would
            // add the same columns again.
            return;
        } catch (const std::exception&) {
            // The statement added nothing: each column is tried alone below.
        }
    }
    for (const TPendingColumn& c : columns) {
        // A failure is reported by the store and dropped, as at once.
        try {
            // Each column has its own try, so if the second of three is refused, the first and
            // third are still added.
            Qvpro->CreateField(PendingTable, c.Name, c.Type, c.Width, c.Dec);
        } catch (...) {
        }
    }
}

// Adds what a saved field needs in the database: an image table for type "i", otherwise a column
// with its constraint, sequence rows and relation as the field asks. Columns and image tables
// already there are left alone, so the handler can run again on an existing field.
QString TImportStructDef::DoCreateField(TFld* fd, const QString& schemaname, const QString& transid,
                                        TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("Create Field ") + fd->FieldName + QStringLiteral("in transid ") + transid);
    SetFieldNames(fd, schemaname);
    ProbeTable();
    // A field that is not saved has no column, so the work ends here, after the shared names and
    // TX have been set for its table.
    if (!fd->SaveValue)
        return {};
    CheckName(fname, QStringLiteral("field"), false);
    CheckName(transid, QStringLiteral("transid"), false);

    if (dtype == QLatin1String("i")) {
        // An image field gets a table in place of a column: transid "ord" and field "pic" give
        // "ordpic", or "fin.ordpic" under schema "fin". The delete handler builds the name in the
        // same way and has to stay in step.
        imgtblname = schemaname.isEmpty() ? transid + fname : schemaname + QLatin1Char('.') + transid + fname;
        CheckName(imgtblname, QStringLiteral("image table"), true);
        if (!Qvpro->TableFound(imgtblname))
            CreateImageTable(imgtblname);
        return {};
    }
    if (LowerCase(fd->ModeofEntry) == QLatin1String("autogenerate")) {
        // The ids are loaded before the rows are synchronised from SequenceNode, and unused
        // sequences go last. A new field has no former schema, so the same one is passed twice.
        LoadSequenceIds(fd, schemaname, transid);
        SyncSequenceRows(fd->SequenceNode, schemaname, transid, fd->FieldName);
        DeleteUnusedSequences(schemaname, schemaname);
    }
    // Matches a frame's own image field, such as "dc2_image" for frame 2. Unlike the fields of
    // type "i" it goes on to get a column as well, but not if its image table could not be made.
    if (fname == QStringLiteral("dc") + QString::number(fd->FrameNo) + QStringLiteral("_image")) {
        imgtblname = transid + fname;
        CheckName(imgtblname, QStringLiteral("image table"), true);
        if (!Qvpro->TableFound(imgtblname) && !CreateDCimageTable(imgtblname))
            return {};
    }
    if (fd->SourceKey) {
        // The constraint is added only together with a new column; a column that already exists
        // gets neither step.
        if (FieldMissing(TX.get(), fname, tname, transid)) {
            CreateKeyColumn();
            AddSourceKeyConstraint(fd, transid);
        }
    } else if (FieldMissing(TX.get(), fname, tname, transid)) {
        RecordOrRun(CompareOnly,
                    QStringLiteral("CreateField=") + tname + Sep + fname + Sep + dtype + Sep + QString::number(fd->Width)
                        + Sep + QString::number(fd->Dec),
                    [&] { AddColumnAtOnce(tname, fname, dtype, fd->Width, fd->Dec); });
    }
    // Stands outside the column tests, so the relation is also written for a column that was there
    // before.
    if (!fd->SourceField.isEmpty() && !fd->SourceTransid.isEmpty())
        InsertRelation(fd->SourceTransid, transid, fd->SourceField, fname, QStringLiteral("md"));
    return {};
}

// Undoes DoCreateField in reverse: sequence rows, then the constraint, then the column or image
// table, and the relation rows at the end. Removing steps look at CreateLog, not CompareOnly, to
// decide between recording and running.
QString TImportStructDef::DoDeleteField(TFld* fd, const QString& schemaname, const QString& transid,
                                        TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("Delete Field ") + fd->FieldName + QStringLiteral("from transid ") + transid);
    if (!fd->SaveValue)
        return {};
    SetFieldNames(fd, schemaname);
    CheckName(fname, QStringLiteral("field"), false);
    CheckName(transid, QStringLiteral("transid"), false);
    if (dtype != QLatin1String("i")) {
        if (LowerCase(fd->ModeofEntry) == QLatin1String("autogenerate"))
            DeleteSequenceRows(fd->FieldName, schemaname, transid);
        if (fd->SourceKey) {
            // Has to match the name that SourceKeyConstraint gives: field "item" in transid "ord"
            // makes "FK_item_ord". The constraint goes first, because many servers refuse to drop
            // a column that a foreign key still uses.
            cname = QStringLiteral("FK_") + fname + QLatin1Char('_') + transid;
            CheckName(cname, QStringLiteral("constraint"), false);
            s = QStringLiteral("alter table ") + tname + QStringLiteral(" drop constraint ") + cname;
            RecordOrRun(CreateLog, QStringLiteral("Query=") + s, [&] { Qvpro->ExecSQL(s, {}, {}, false); });
        }
        // The column goes only if the sharing test, which is given this transid, allows it; a
        // column in shared use would take other data with it.
        if (ColumnNotShared(fname, fd->Tablename, transid)) {
            s = QStringLiteral("alter table ") + tname + QStringLiteral(" drop column ") + fname;
            RecordOrRun(CreateLog, QStringLiteral("Query=") + s, [&] { Qvpro->ExecSQL(s, {}, {}, false); });
        }
    } else {
        imgtblname = schemaname.isEmpty() ? transid + fname : schemaname + QLatin1Char('.') + transid + fname;
        CheckName(imgtblname, QStringLiteral("image table"), true);
        if (TableNotShared(fd->Tablename, transid)) {
            s = QStringLiteral("drop table ") + imgtblname;
            RecordOrRun(CreateLog, QStringLiteral("Query=") + s, [&] { Qvpro->ExecSQL(s, {}, {}, false); });
        }
    }
    DeleteMDRelations(fd->FieldName, transid);
    if (fd->ModeofEntry == QLatin1String("AutoGenerate"))
        DeleteSequenceRows(fd->FieldName, schemaname, transid);
    return {};
}

QString TImportStructDef::DoSaveValueChange(TFld* fd, const QString& schemaname, const QString& transid,
                                            TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("Save Value Change for Field ") + fd->FieldName + QStringLiteral("in transid ") + transid);
    // A field that stops being saved keeps its column and its data: the delete handler sees the
    // imported field, whose SaveValue is off, and changes nothing.
    if (fd->SaveValue)
        return DoCreateField(fd, schemaname, transid, PSQLScriptList);
    return DoDeleteField(fd, schemaname, transid, PSQLScriptList);
}

// Alone among the handlers here in passing a database refusal back as its result; the others
// return an empty string. The name checks stand before the try, so a failure there is not turned
// into such a text.
QString TImportStructDef::DoFieldBasicPropertiesChange(TFld* fd, const QString& schemaname, const QString& transid,
                                                       TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    if (!fd->SaveValue)
        return {};
    Trace(Qvpro, QStringLiteral("Basid Field Properties Change for Field ") + fd->FieldName
                     + QStringLiteral("in transid ") + transid);
    SetFieldNames(fd, schemaname);
    CheckName(fname, QStringLiteral("field"), false);
    if (CompareOnly) {
        // Written straight to the list, because the result of EditField is needed below and
        // RecordOrRun drops failures.
        SQLScriptList->Add(QStringLiteral("EditField=") + tname + Sep + fname + Sep + dtype + Sep
                           + QString::number(fd->Width) + Sep + QString::number(fd->Dec));
        return {};
    }
    // Under "UpdateStruct" a refusal is the structure's error; success is no error at all.
    const bool update = servicename == QLatin1String("UpdateStruct");
    try {
        const QString r = Qvpro->EditField(tname, fname, dtype, fd->Width, fd->Dec);
        // Success is recognised by this exact wording, so a change to the message in EditField
        // would turn each good edit into an error under "UpdateStruct".
        if (update && r != QLatin1String("field edited successfully"))
            return r;
    } catch (const std::exception& e) {
        if (update)
            return QString::fromStdString(e.what());
    }
    return {};
}

// Switching the key on makes sure of the column and adds the constraint; switching it off rebuilds
// the column with the field's own type, width and decimals and removes the relation rows.
QString TImportStructDef::DoSourceKeyChange(TFld* fd, const QString& schemaname, const QString& transid,
                                            TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("Source Key Change for Field ") + fd->FieldName + QStringLiteral("in transid ") + transid);
    // The field's own type letter, whichever handler ran before.
    SetFieldNames(fd, schemaname);
    ProbeTable();
    if (!fd->SaveValue)
        return {};
    CheckName(fname, QStringLiteral("field"), false);
    CheckName(transid, QStringLiteral("transid"), false);
    if (fd->SourceKey) {
        if (ColumnNotShared(fname, fd->Tablename, transid) && FieldMissing(TX.get(), fname, tname, transid))
            CreateKeyColumn();
        // Unlike in DoCreateField, this runs for an existing column too, since the column may be
        // old and only the key new.
        AddSourceKeyConstraint(fd, transid);
    } else {
        if (ColumnNotShared(fname, fd->Tablename, transid)) {
            s = QStringLiteral("alter table ") + tname + QStringLiteral(" drop column ") + fname;
            RecordOrRun(CreateLog, QStringLiteral("Query=") + s, [&] { Qvpro->ExecSQL(s, {}, {}, false); });
        }
        s = QStringLiteral("alter table ") + tname + QStringLiteral(" add ")
            + Qvpro->GetJoinStr(fname, dtype, fd->Width, fd->Dec, false);
        RecordOrRun(CompareOnly, QStringLiteral("Query=") + s, [&] { Qvpro->ExecSQL(s, {}, {}, false); });
        DeleteMDRelations(fd->FieldName, transid);
    }
    // Numeric fields hold 0 rather than null after the change. The update has no where clause and
    // so covers the whole table, whichever branch ran before.
    if (dtype == QLatin1String("n")) {
        s = QStringLiteral("update ") + tname + QStringLiteral(" set ") + fname + QStringLiteral("=0");
        RecordOrRun(CompareOnly, QStringLiteral("Query=") + s, [&] { Qvpro->ExecSQL(s, {}, {}, false); });
    }
    return {};
}

QString TImportStructDef::DoModeOfEntryChange(TFld* nfd, TFld* ofd, const QString& nschemaname,
                                              const QString& oschemaname, const QString& ntransid,
                                              const QString& otransid, TStringList* PSQLScriptList)
{
    SQLScriptList = PSQLScriptList;
    Trace(Qvpro, QStringLiteral("ModeOfEntry Change for Field ") + nfd->FieldName + QStringLiteral("in transid ")
                     + ntransid);
    // Letter case does not count, so "AutoGenerate" and "autogenerate" are the same mode.
    const bool wasAuto = LowerCase(ofd->ModeofEntry) == QLatin1String("autogenerate");
    const bool isAuto = LowerCase(nfd->ModeofEntry) == QLatin1String("autogenerate");
    if (!wasAuto && isAuto) {
        CheckName(nschemaname, QStringLiteral("schema"), false);
        LoadSequenceIds(nfd, nschemaname, ntransid);
        SyncSequenceRows(nfd->SequenceNode, nschemaname, ntransid, nfd->FieldName);
        DeleteUnusedSequences(nschemaname, oschemaname);
    } else if (wasAuto) {
        CheckName(oschemaname, QStringLiteral("schema"), false);
        // The rows were stored under the old field name, schema and transid, so those are used to
        // find them.
        DeleteSequenceRows(ofd->FieldName, oschemaname, otransid);
    }
    return {};
}

QString TImportStructDef::DoSchemaNameChange(TStructDef* nstruct, TStructDef* ostruct, TStringList*)
{
    // The engine made this structure's list current before any handler ran.
    Trace(Qvpro, QStringLiteral("SchemaName Change for Tstruct ") + nstruct->Transid);
    CheckName(nstruct->SchemaName, QStringLiteral("schema"), false);
    CheckName(ostruct->SchemaName, QStringLiteral("schema"), false);
    // Either schema may be empty, which CheckName lets through; the old structure supplies the
    // tables and the new one only the target schema.
    CopySchemaTables(ostruct, nstruct->SchemaName);
    return {};
}

// These two handlers intentionally do nothing: the comparison never fires their events (a renamed
// field is a deleted and a created one, a field's new table goes through the same two events).
QString TImportStructDef::DoFieldNameChange(TFld*, TFld*)
{
    return {};
}

QString TImportStructDef::DoTableNameChange(TFld*, const QString&, const QString&, TStringList*)
{
    return {};
}
