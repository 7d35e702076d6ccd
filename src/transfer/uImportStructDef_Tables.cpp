// Frame tables, the sharing tests and the qvschema, qvrelations rows of the difference handlers.
// Names reach SQL text only after CheckQualifiedSqlIdentifier; values run at once are bound, and
// a recorded "Query=" command quotes them with the one quoting routine of the store.
#include "uImportStructDef.h"

#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uImportInternal.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <initializer_list>
#include <utility>

using QvProviderInternal::CheckQualifiedSqlIdentifier;
using QvProviderInternal::SqlQuoted;

namespace {
using TBound = std::initializer_list<std::pair<const char*, QString>>;


// Runs a statement with bound text values.
void RunBound(TDBManager* dbm, const QString& sql, TBound values) {
    // A dataset made for this one statement and freed on return, so no parameter or open result of
    // the shared CX or TX is disturbed.
    std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
    x->SetSqlText(sql);
    // Each name is the placeholder without its colon, so "ms" fills :ms; a name that differs from
    // the one in the SQL text leaves that placeholder unfilled.
    for (const auto& [name, value] : values) x->parambyname(QString::fromLatin1(name))->SetAsString(value);
    x->execsql();
}
} // namespace

// Answers from TXColumns, in any letter case, when the dataset asked about is the handler's own TX
// and TXFromCatalogue is set; the dataset itself is then not touched. Otherwise the open dataset
// is searched, and a null or closed one counts as lacking the column.
bool TImportStructDef::FieldMissing(TXDS* PTX, const QString& Column, const QString&, const QString&) const {
    if (PTX && PTX == TX.get() && TXFromCatalogue) return !TXColumns.contains(Column, Qt::CaseInsensitive);
    try {
        return !PTX || !PTX->Active() || PTX->findfield(Column) == nullptr;
    } catch (...) {
        // A lookup that raises is read as a missing column, so callers get an answer and no
        // exception.
        return true;
    }
}

// Builds the column list of a "P" table: the key, the standard columns of the database kind and
// the primary key constraint. Only the key column and the constraint carry the table name: on "ms
// sql", table "ord" gives "ordid numeric(16,0),Cancel char(1),..., Constraint NVQordid Primary
// Key(ordid)".
QString TImportStructDef::PrimaryTableColumns(const QString& Table) const {
    const TDbKind db = DbKindOf(DbType);
    QString key, std;
    if (db == TDbKind::Access) {
        key = "id Double";
        // In each branch this text starts with a comma, to follow the key column, and ends with
        // one, to lead into the constraint. Dropping either breaks the statement.
        std = ",Cancel Text(1),Sourceid Double,MapName Text(20),UserName Text(50),Modifiedon Date,CreatedBy Text(50),"
              "CreatedOn Date,Wkid Text(15),App_level integer,App_desc integer,App_slevel integer,CancelRemarks "
              "Text(150),WFRoles Text(250),";
    } else if (db == TDbKind::MsSql) {
        key = "id numeric(16,0)";
        std = ",Cancel char(1),Sourceid numeric(16,0),MapName varchar(20),UserName varchar(50),Modifiedon Datetime,"
              "CreatedBy varchar(50),CreatedOn Datetime,Wkid Varchar(15),App_level numeric(3),App_desc numeric(1),"
              "App_slevel numeric(3),";
        // The one column whose type depends on a setting: with "N" it becomes a national character
        // column, and a longer one.
        std += Qvpro->dbm->gf->MsSql_Unicode_Char == "N" ? "CancelRemarks NVARCHAR(500)" : "CancelRemarks Varchar(150)";
        std += ",WFRoles Varchar(250),";
    } else if (DbMySqlFamily(db)) {
        key = "id numeric(16) Not Null";
        std = ", Cancel varchar(1),Sourceid numeric(16),MapName varchar(20),UserName varchar(50), Modifiedon Datetime,"
              "CreatedBy varchar(50), CreatedOn Datetime,Wkid Varchar(15),App_level numeric(3),App_desc numeric(1),"
              "App_slevel numeric(3),CancelRemarks Varchar(150),WFRoles Varchar(250),";
    } else if (db == TDbKind::Postgre) {
        key = "id numeric(16) Not Null";
        std = ", Cancel varchar(1),Sourceid numeric(16),MapName varchar(20),UserName varchar(50), Modifiedon timestamp,"
              "CreatedBy varchar(50), CreatedOn timestamp,Wkid Varchar(15),App_level numeric(3),App_desc numeric(1),"
              "App_slevel numeric(3),CancelRemarks Varchar(150),WFRoles Varchar(250),";
    } else {
        key = "id Integer";
        std = ", Cancel char(1),Sourceid integer,MapName varchar2(20),UserName varchar2(50), Modifiedon Date,"
              "CreatedBy varchar2(50),CreatedOn Date,Wkid Varchar2(15),App_level number(3),App_desc number(1),"
              "App_slevel number(3),CancelRemarks Varchar2(150),WFRoles Varchar2(250),";
    }
    return Table + key + std + " Constraint " + "NVQ" + Table + "id" + " Primary Key(" + Table + "id" + ")";
}

// Builds the column list of a table that hangs below PrimaryTable: its own key, the parent's key
// column and, for a grid, a row number. On "ms sql", table "itm" under "ord" as a grid gives
// "itmid Numeric(16,0) Not Null, ordId Numeric(16,0), itmRow numeric(4,0),  Constraint NVQitmid
// Primary Key(itmid)".
QString TImportStructDef::DetailTableColumns(const QString& Table, const QString& PrimaryTable,
                                             const QString& AsGrid) const {
    const TDbKind db = DbKindOf(DbType);
    QString key, ref, row;
    if (db == TDbKind::Access) {
        key = "id Double , ", ref = "Id Double , ", row = "Row integer, ";
    } else if (db == TDbKind::MsSql) {
        key = "id Numeric(16,0) Not Null, ", ref = "Id Numeric(16,0), ", row = "Row numeric(4,0), ";
    } else if (DbMySqlFamily(db)) {
        key = "id Decimal(16) Not Null, ", ref = "Id Decimal(16), ", row = "Row numeric(4), ";
    } else if (db == TDbKind::Postgre) {
        key = "id Decimal(16) Not Null, ", ref = "Id Decimal(16), ", row = "Row integer, ";
    } else {
        key = "id Integer , ", ref = "Id Integer , ", row = "Row Integer, ";
    }
    // Any letter case of "true" counts as a grid; for any other text the row column is left out.
    // The parent key part already ends with a comma, so the list stays well formed either way.
    const QString rowPart = AsGrid.toLower() == "true" ? Table + row : QString();
    return Table + key + PrimaryTable + ref + rowPart + " Constraint " + "NVQ" + Table + "id" + " Primary Key(" + Table +
           "id" + ")";
}

namespace {
// The column names of a column list of a create statement: the first word of each item at the
// outer level, without the table's constraint items.
QStringList ColumnNamesOf(const QString& cols) {
    QStringList names;
    int depth = 0;
    qsizetype start = 0;
    // Takes the text from start up to end as one item; the caller must move start past the comma
    // afterwards, as the lambda only reads it.
    auto item = [&](qsizetype end) {
        const QString text = cols.mid(start, end - start).trimmed();
        qsizetype n = 0;
        while (n < text.size() && !text[n].isSpace() && text[n] != u'(') ++n;
        const QString word = text.left(n);
        // An item that opens with one of these words is a table constraint, not a column. For
        // "ordid numeric(16,0),Cancel char(1), Constraint NVQordid Primary Key(ordid)" the result
        // is ordid and Cancel.
        static const char* const notColumns[] = {"constraint", "primary", "unique", "foreign", "check", "key", "index"};
        for (const char* w : notColumns)
            if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return;
        if (!word.isEmpty()) names << word;
    };
    // The depth keeps commas inside parentheses from splitting an item: the one in numeric(16,0)
    // is met at depth 1 and passed over.
    for (qsizetype i = 0; i < cols.size(); ++i) {
        if (cols[i] == u'(') ++depth;
        else if (cols[i] == u')') --depth;
        else if (cols[i] == u',' && depth == 0) {
            item(i);
            start = i + 1;
        }
    }
    // The last item has no comma behind it and is taken here.
    item(cols.size());
    return names;
}
} // namespace

// Checks the names, builds the column list for the kind and then records or runs the creation.
// Returns true only when the table was really created in this call; a creation that is merely
// recorded returns false, because made is set inside the run step alone.
bool TImportStructDef::CreateTransTable(const QString& Schema, const QString& PrimaryTable, const QString& Table,
                                        const QString& Kind, const QString& AsGrid) {
    CheckQualifiedSqlIdentifier(Table, "table");
    CheckQualifiedSqlIdentifier(PrimaryTable, "table");
    if (!Schema.isEmpty()) CheckQualifiedSqlIdentifier(Schema, "schema");
    // The member tname keeps the schema-qualified name for the handler, while the column list is
    // built from the bare table name: schema "hr" and table "ord" give table hr.ord with the key
    // column ordid.
    tname = Schema.isEmpty() ? Table : Schema + "." + Table;
    const QString cols = Kind == "P" ? PrimaryTableColumns(Table) : DetailTableColumns(Table, PrimaryTable, AsGrid);
    // A local copy, so that the recorded text, the run step and the MadeTables key all use one
    // name even if tname changes meanwhile.
    const QString t = tname;
    bool made = false;
    RecordOrRun(CompareOnly, "CreateTable=" + t + "<<<>>>" + cols, [&] { made = Qvpro->CreateTable(t, cols); });
    // The table holds exactly the columns of its statement: the catalogue need not be asked.
    if (made && KeepMadeTables && Qvpro->CatalogueAnswersColumns(t)) MadeTables[t.toLower()] = ColumnNamesOf(cols);
    return made;
}

// Carries the same row in two forms: a complete statement with quoted values for the recorded
// command, and a bound one for the immediate run. A change to the columns must be made in both.
bool TImportStructDef::InsertRelation(const QString& MStruct, const QString& DStruct, const QString& MField,
                                      const QString& DField, const QString& RType) {
    const QString text = "insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) values(" + SqlQuoted(MStruct) +
                         "," + SqlQuoted(DStruct) + "," + SqlQuoted(MField) + "," + SqlQuoted(DField) + "," +
                         SqlQuoted(RType) + ")";
    return RecordOrRun(CompareOnly, "Query=" + text, [&] {
        RunBound(Qvpro->dbm,
                 "insert into qvrelations(mstruct,dstruct,mfield,dfield,rtype) values(:ms,:ds,:mf,:df,:rt)",
                 {{"ms", MStruct}, {"ds", DStruct}, {"mf", MField}, {"df", DField}, {"rt", RType}});
    });
}

// Removes only the "md" relations of this master field; rows of other relation types stay. Unlike
// InsertRelation, which goes by CompareOnly, the deletes here pass CreateLog as the recording
// flag.
bool TImportStructDef::DeleteMDRelations(const QString& MField, const QString& MStruct) {
    const QString text = "delete from qvrelations where mstruct =" + SqlQuoted(MStruct) + " and mfield =" +
                         SqlQuoted(MField) + " and rtype = 'md'";
    return RecordOrRun(CreateLog, "Query=" + text, [&] {
        RunBound(Qvpro->dbm, "delete from qvrelations where mstruct = :ms and mfield = :mf and rtype = 'md'",
                 {{"ms", MStruct}, {"mf", MField}});
    });
}

// True when no other structure that has a DC on this table also has a field of this name. The join
// runs through the structure and not through the DC, so a field in another DC of such a structure
// counts as sharing too.
bool TImportStructDef::ColumnNotShared(const QString& Column, const QString& Table, const QString& Transid) {
    const QString L = Qvpro->dbm->gf->SQLLower;
    // CX is shared by the sharing tests, so a result left open by an earlier use is closed before
    // the new text is set.
    CX->close();
    CX->SetSqlText("select dc.tstruct as structname, dc.tablename, fld.fname from qvpflds fld, qvpdc dc where " + L +
                   "(fld.tstruct)=" + L + "(dc.tstruct) and " + L + "(dc.tstruct)<>:t and " + L +
                   "(dc.tablename)=:tb and " + L + "(fld.fname)=:c");
    // The values are lowered here and the columns by the database's own function, which makes the
    // comparison independent of letter case on both sides.
    CX->parambyname("t")->SetAsString(Transid.toLower());
    CX->parambyname("tb")->SetAsString(Table.toLower());
    CX->parambyname("c")->SetAsString(Column.toLower());
    CX->open();
    // Read before the close, since the answer depends on the open result.
    const bool none = CX->eof();
    CX->close();
    return none;
}

// True when no DC of another structure names this table; the structure's own DCs are excluded by
// Transid, so several of them on one table do not count as sharing.
bool TImportStructDef::TableNotShared(const QString& Table, const QString& Transid) {
    const QString L = Qvpro->dbm->gf->SQLLower;
    CX->close();
    CX->SetSqlText("select tablename, tstruct from qvpdc where " + L + "(tablename)=:tb and " + L + "(tstruct)<>:t");
    CX->parambyname("tb")->SetAsString(Table.toLower());
    CX->parambyname("t")->SetAsString(Transid.toLower());
    CX->open();
    const bool none = CX->eof();
    CX->close();
    return none;
}

// Notes in qvschema which schema a structure's table lies in; CopySchemaTables writes one such row
// per frame.
void TImportStructDef::InsertSchemaRow(const QString& Transid, const QString& TableName, const QString& SchemaName) {
    const QString text = "insert into qvschema(transid,tablename,schemaname) values(" + SqlQuoted(Transid) + "," +
                         SqlQuoted(TableName) + "," + SqlQuoted(SchemaName) + ")";
    RecordOrRun(CompareOnly, "Query=" + text, [&] {
        RunBound(Qvpro->dbm, "insert into qvschema(transid,tablename,schemaname) values(:t,:tb,:s)",
                 {{"t", Transid}, {"tb", TableName}, {"s", SchemaName}});
    });
}

void TImportStructDef::DeleteSchemaRows(const QString& Transid) {
    RecordOrRun(CreateLog, "Query=delete from qvschema where transid = " + SqlQuoted(Transid),
                [&] { RunBound(Qvpro->dbm, "delete from qvschema where transid = :t", {{"t", Transid}}); });
}

// Removes one table's row, and only if all three values match exactly; DeleteSchemaRows clears the
// whole structure.
void TImportStructDef::DeleteSchemaRow(const QString& Transid, const QString& TableName, const QString& SchemaName) {
    const QString text = "delete from qvschema where transid = " + SqlQuoted(Transid) + " and tablename = " +
                         SqlQuoted(TableName) + " and " + "schemaname = " + SqlQuoted(SchemaName);
    RecordOrRun(CreateLog, "Query=" + text, [&] {
        RunBound(Qvpro->dbm, "delete from qvschema where transid = :t and tablename = :tb and schemaname = :s",
                 {{"t", Transid}, {"tb", TableName}, {"s", SchemaName}});
    });
}

namespace {
// The copy statement of one table into another.
QString CopyStatement(TDbKind kind, const QString& target, const QString& source) {
    // Both forms create the target themselves, so it must not exist beforehand; MoveTable drops an
    // existing one for that reason.
    if (kind == TDbKind::MsSql || kind == TDbKind::Access) return "select * into " + target + " from " + source;
    return "create table " + target + " as select * from " + source;
}
// The dot belongs to the prefix: "hr" gives "hr." and an empty schema gives nothing, so callers
// can put the table name straight behind it.
QString PrefixOf(const QString& schema) { return schema.isEmpty() ? QString() : schema + "."; }
} // namespace

// Copies the tables of OldStruct into NewSchema and rewrites its qvschema rows. Frame tables are
// copied and their sources stay, whereas the attach, history, trace and image tables go through
// MoveTable, which also drops the source.
void TImportStructDef::CopySchemaTables(TStructDef* OldStruct, const QString& NewSchema) {
    if (!OldStruct) return;
    if (!NewSchema.isEmpty()) CheckQualifiedSqlIdentifier(NewSchema, "schema");
    if (!OldStruct->SchemaName.isEmpty()) CheckQualifiedSqlIdentifier(OldStruct->SchemaName, "schema");
    const QString newPrefix = PrefixOf(NewSchema);
    const QString oldPrefix = PrefixOf(OldStruct->SchemaName);
    const QString transid = OldStruct->Transid;
    TDBManager* dbm = Qvpro->dbm;
    TGeneralFunctions& gf = *dbm->gf;
    // The old rows go first, as the loop adds a new one for each frame; deleting later would
    // remove those as well.
    DeleteSchemaRows(transid);
    for (const auto& frm : OldStruct->frames) {
        CheckQualifiedSqlIdentifier(frm->TableName, "table");
        s = CopyStatement(DbKindOf(DbType), newPrefix + frm->TableName, oldPrefix + frm->TableName);
        const QString stmt = s;
        // Each copy is committed on its own, but a transaction the caller holds is left to it.
        const bool own = !gf.RemoteLogin && !dbm->InTransaction();
        if (own) dbm->StartTransaction(gf.connectionname);
        RecordOrRun(CompareOnly, "Query=" + stmt, [&] { Qvpro->ExecSQL(stmt, QString(), QString(), false); });
        // The state is asked again because the transaction may have ended while the statement ran;
        // there is then nothing to commit.
        if (own && dbm->InTransaction()) dbm->Commit(gf.connectionname);
        InsertSchemaRow(transid, frm->TableName, NewSchema);
    }
    CopyAttachTable(newPrefix, oldPrefix, transid);
    CopyHistoryTable(newPrefix, oldPrefix, transid);
    CopyTraceTable(newPrefix, oldPrefix, transid);
    CopyImageTables(newPrefix, oldPrefix, OldStruct);
}

namespace {
// The source is dropped only after a copy that ran and holds as many rows as the source; a copy
// that is recorded takes its drop into the same list, behind it, so that the replay (which makes
// the same check) never drops a table whose copy did not run. A failed copy keeps the source and
// its message goes to the import log.
void MoveTable(TImportStructDef& d, const QString& transid, const QString& target, const QString& source) {
    CheckQualifiedSqlIdentifier(target, "table");
    CheckQualifiedSqlIdentifier(source, "table");
    if (d.Qvpro->TableFound(target))
        d.RecordOrRun(d.CreateLog, "DropTable=" + target, [&] { d.Qvpro->DropTable(target); });
    if (!d.Qvpro->TableFound(source)) return;
    d.s = CopyStatement(DbKindOf(d.DbType), target, source);
    const QString copy = d.s;
    const QString drop = "drop table " + source;
    // In a comparison neither statement runs: both are recorded with an empty run step, in the
    // order in which the replay needs them.
    if (d.CompareOnly) {
        d.RecordOrRun(true, "Query=" + copy, [] {});
        d.s = drop;
        d.RecordOrRun(true, "Query=" + drop, [] {});
        return;
    }
    // An empty text means success; anything else is the reason the copy was refused, and the
    // return below then leaves the source in place.
    const QString failure = ImportInternal::CopyTable(*d.Qvpro, copy, target, source);
    if (!failure.isEmpty()) {
        if (d.WriteLog)
            d.WriteLog(transid + " : " + source + " is kept, it was not copied to " + target + " : " + failure);
        return;
    }
    d.s = drop;
    d.RecordOrRun(d.CreateLog, "Query=" + drop, [&] { d.Qvpro->ExecSQL(drop, QString(), QString(), false); });
}
} // namespace

// With Transid "ord", an empty old prefix and the new prefix "hr.", this moves ordattach to
// hr.ordattach. The history and trace tables follow the same pattern with their own suffix.
void TImportStructDef::CopyAttachTable(const QString& NewPrefix, const QString& OldPrefix, const QString& Transid) {
    MoveTable(*this, Transid, NewPrefix + Transid + "attach", OldPrefix + Transid + "attach");
}

void TImportStructDef::CopyHistoryTable(const QString& NewPrefix, const QString& OldPrefix, const QString& Transid) {
    MoveTable(*this, Transid, NewPrefix + Transid + "history", OldPrefix + Transid + "history");
}

void TImportStructDef::CopyTraceTable(const QString& NewPrefix, const QString& OldPrefix, const QString& Transid) {
    MoveTable(*this, Transid, NewPrefix + Transid + "trace", OldPrefix + Transid + "trace");
}

// Each field of data type "i" has a table of its own, named after the structure and the lowered
// field name: "ord" and "Photo" give "ordphoto". Other fields are passed over.
void TImportStructDef::CopyImageTables(const QString& NewPrefix, const QString& OldPrefix, TStructDef* OldStruct) {
    if (!OldStruct) return;
    for (const auto& fld : OldStruct->flds) {
        if (fld->DataType != "i") continue;
        const QString name = OldStruct->Transid + fld->FieldName.toLower();
        MoveTable(*this, OldStruct->Transid, NewPrefix + name, OldPrefix + name);
    }
}
