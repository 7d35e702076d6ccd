// Companion tables (attachment, history, traceability, workflow, image tables), detail relation
// rows and sequence rows of the difference handlers.
#include "uImportStructDef.h"

#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportInternal.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "UserInterface.h"
#include "uXDS.h"

using QvProviderInternal::CheckQualifiedSqlIdentifier;
using QvProviderInternal::SqlQuoted;

namespace {
TDbKind Dialect(const QString& dbtype) { return DbKindOf(dbtype); }
// An empty schema gives an empty prefix, so the name stays unqualified and the connection's own
// schema rules decide where it lands; "s1" gives "s1.".
QString Prefix(const QString& schema) { return schema.isEmpty() ? QString() : schema + "."; }
using ImportInternal::ChildText;
} // namespace

// Only the transid is trimmed and no letter case is changed: schema "s1", transid " inv " and
// suffix "attach" give "s1.invattach", and an empty schema gives "invattach".
QString TImportStructDef::CompanionTable(const QString& schema, const QString& transid, const QString& suffix) {
    return Prefix(schema) + transid.trimmed() + suffix;
}

// The column lists are plain text because the same string goes either into a recorded CreateTable
// command or straight to Qvpro->CreateTable, so both ways make the same table. The last return is
// the fallback: a DbType that matches none of the tests above it gets the varchar2 list.
QString TImportStructDef::AttachColumns(const QString& dbtype) {
    const TDbKind db = Dialect(dbtype);
    if (db == TDbKind::MsSql)
        return "recordid numeric(16,0), filename varchar(200), template varbinary(max), blobno numeric(3), recid "
               "varchar(217)";
    if (DbMySqlFamily(db))
        return "recordid numeric(16,0), filename varchar(200), template blob, blobno numeric(3), recid varchar(217)";
    if (db == TDbKind::Postgre)
        return "recordid numeric(16,0), filename varchar(200), template bytea, blobno numeric(3), recid varchar(217)";
    return "recordid numeric(16), filename varchar2(200), template blob, blobno numeric(3), recid varchar2(217)";
}

// Each dialect's list has the same twenty columns in the same order; only the types differ, so a
// column added to one list belongs in the others too. The unicode flag counts on SQL Server alone
// and is ignored elsewhere.
QString TImportStructDef::HistoryColumns(const QString& dbtype, bool unicode) {
    const TDbKind db = Dialect(dbtype);
    // The unicode form widens only oldvalue, newvalue, cancelremarks and ChangedValue to nvarchar;
    // username, fieldname and the flag columns stay varchar.
    if (db == TDbKind::MsSql && unicode)
        return "recordid numeric(16), modifieddate datetime,username varchar(30), fieldname varchar(30),oldvalue "
               "nvarchar(250),newvalue nvarchar(250),  rowno numeric(38), delflag varchar(1), modno "
               "numeric(10),frameno numeric(10), parentrow numeric(10), tablerecid numeric(16),  idvalue numeric(16), "
               "oldidvalue numeric(16), transdeleted varchar(5),newtrans varchar(5),canceltrans "
               "varchar(1),cancelremarks nvarchar(250),ChangedValue nVarchar(MAX) , blobno numeric(3) ";
    if (db == TDbKind::MsSql)
        return QStringLiteral("recordid numeric(16), modifieddate datetime,username varchar(30), fieldname "
                              "varchar(30), oldvalue varchar(250), newvalue varchar(250),rowno numeric(38), delflag "
                              "varchar(1), modno numeric(10), frameno numeric(10), parentrow numeric(10), tablerecid "
                              "numeric(16),  idvalue numeric(16), oldidvalue numeric(16), transdeleted "
                              "varchar(5),newtrans varchar(5),canceltrans varchar(1),cancelremarks varchar(250)") +
               "," + " ChangedValue Varchar(MAX) , blobno numeric(3)";
    // This list and the PostgreSQL one below differ only in modifieddate, which is date here and
    // timestamp there.
    if (DbMySqlFamily(db))
        return "recordid numeric(16), modifieddate date,username varchar(30), fieldname varchar(30), oldvalue "
               "varchar(250),  newvalue varchar(250),rowno numeric(38), delflag varchar(1), modno numeric(10), frameno "
               "numeric(10), parentrow numeric(10), tablerecid numeric(16), idvalue numeric(16), oldidvalue "
               "numeric(16), transdeleted varchar(5),newtrans varchar(5),canceltrans varchar(1),cancelremarks "
               "varchar(250), ChangedValue Text , blobno numeric(3)";
    // PostgreSQL's list carries ChangedValue and blobno as well: the history writer writes both.
    if (db == TDbKind::Postgre)
        return "recordid numeric(16), modifieddate timestamp,  username varchar(30), fieldname varchar(30), oldvalue "
               "varchar(250),  newvalue varchar(250),rowno numeric(38), delflag varchar(1), modno numeric(10), frameno "
               "numeric(10), parentrow numeric(10), tablerecid numeric(16), idvalue numeric(16), oldidvalue "
               "numeric(16), transdeleted varchar(5),newtrans varchar(5),canceltrans varchar(1),cancelremarks "
               "varchar(250), ChangedValue Text , blobno numeric(3)";
    return "recordid numeric(16), modifieddate date,username varchar2(30), fieldname varchar2(30), oldvalue "
           "varchar2(250),  newvalue varchar2(250),rowno numeric(38), delflag varchar2(1), modno numeric(10),  frameno "
           "numeric(10), parentrow numeric(10), tablerecid numeric(16),  idvalue numeric(16), oldidvalue numeric(16), "
           "transdeleted varchar2(5),newtrans varchar2(5),canceltrans varchar2(1),cancelremarks varchar2(250), "
           "ChangedValue Clob, blobno numeric(3)";
}

// The primary key on sessionid allows one row per session in each trace table, so a second insert
// with the same sessionid is refused by the server. As with the history table, unicode matters on
// SQL Server only, where it also turns transid, username and sessionid into nvarchar.
QString TImportStructDef::TraceColumns(const QString& dbtype, bool unicode) {
    const TDbKind db = Dialect(dbtype);
    if (db == TDbKind::MsSql && unicode)
        return "transid nvarchar(5),time date, username nvarchar(50),xml varbinary(MAX) , blobno numeric(3),sessionid "
               "nvarchar(30), primary key(sessionid)";
    if (db == TDbKind::MsSql)
        return "transid varchar(5),time date, username varchar(50),xml varbinary(MAX) , blobno numeric(3),sessionid "
               "varchar(30), primary key(sessionid)";
    if (DbMySqlFamily(db))
        return "transid varchar(5), time date, username varchar(50),xml blob , blobno numeric(3),sessionid "
               "varchar(30), primary key(sessionid) ";
    if (db == TDbKind::Postgre)
        return "transid varchar(5), time timestamp, username varchar(50),xml bytea , blobno numeric(3),sessionid "
               "varchar(30), primary key(sessionid) ";
    return "transid varchar2(5), time date,username varchar2(50),xml blob, blobno numeric(3),sessionid "
           "varchar2(30),primary key(sessionid)";
}

// SQL Server, the MySQL family and PostgreSQL can share one list because it holds only numeric and
// varchar columns, with no binary, large text or date type that would need a dialect's own name.
QString TImportStructDef::WorkflowColumns(const QString& dbtype) {
    const TDbKind db = Dialect(dbtype);
    if (db == TDbKind::MsSql || DbMySqlFamily(db) || db == TDbKind::Postgre)
        return "recordid numeric(16), comments varchar(250),  updusername varchar(50), app_datetime varchar(25), "
               "app_level numeric(3),  app_desc numeric(1)";
    return "recordid numeric(16), comments varchar2(250),  updusername varchar2(50), app_datetime varchar2(25), "
           "app_level numeric(3),  app_desc number(1)";
}

// Beyond the binary type the lists differ in ftype: PostgreSQL's takes four characters, the others
// three, so a four-character value fits only there.
QString TImportStructDef::FieldImageColumns(const QString& dbtype) {
    const TDbKind db = Dialect(dbtype);
    if (db == TDbKind::MsSql) return "recordid numeric(16,0), img varBinary(MAX), blobno numeric(3), ftype varchar(3)";
    if (DbMySqlFamily(db)) return "recordid numeric(16,0), img blob, blobno numeric(3), ftype varchar(3)";
    if (db == TDbKind::Postgre) return "recordid numeric(16,0), img bytea, blobno numeric(3), ftype varchar(4)";
    return "recordid numeric(16), img blob, blobno numeric(3), ftype varchar2(3)";
}

// The same shape as the field image table, but each row carries a filename of up to 100 characters
// where the field table has ftype.
QString TImportStructDef::FrameImageColumns(const QString& dbtype) {
    const TDbKind db = Dialect(dbtype);
    if (db == TDbKind::MsSql) return "recordid numeric(16,0), img varBinary(MAX), blobno numeric(3),filename varchar(100)";
    if (DbMySqlFamily(db)) return "recordid numeric(16,0), img blob, blobno numeric(3), filename varchar(100)";
    if (db == TDbKind::Postgre) return "recordid numeric(16,0), img bytea, blobno numeric(3), filename varchar(100)";
    return "recordid numeric(16), img blob, blobno numeric(3),filename varchar2(100)";
}

namespace {
// The companion table of a structure: created when the flag is on and it is missing, dropped
// when the flag is off and it exists (unless it is never dropped).
void Companion(TImportStructDef& d, bool flag, const QString& schemaname, const QString& transid,
               const QString& suffix, const QString& columns, bool dropWhenOff) {
    // The names go unquoted into the DDL text, where they cannot be bound as parameters, so they
    // are checked before any statement is built. The second check covers the transid as well,
    // since it is part of the table name. Both stand outside RecordOrRun, so an exception from
    // them reaches the caller instead of being dropped.
    if (!schemaname.isEmpty()) CheckQualifiedSqlIdentifier(schemaname, "schema");
    const QString table = TImportStructDef::CompanionTable(schemaname, transid, suffix);
    CheckQualifiedSqlIdentifier(table, "table");
    // A set CompanionsFound is the whole answer, even when the list is empty: then no companion
    // exists and the server is not asked. Only an unset one leads to a TableFound lookup. As a
    // lambda the lookup runs only in a branch that needs it.
    const auto found = [&] {
        return d.CompanionsFound ? d.CompanionsFound->contains(table) : d.Qvpro->TableFound(table);
    };
    // A table that already exists is left as it is; its columns are not compared with the list or
    // altered. For a missing "s1.invattach" the recorded line is "CreateTable=s1.invattach<<<>>>"
    // followed by the column list, and whatever reads the command has to split it at "<<<>>>".
    if (flag) {
        if (!found())
            d.RecordOrRun(d.CompareOnly, "CreateTable=" + table + "<<<>>>" + columns,
                          [&] { d.Qvpro->CreateTable(table, columns); });
    } else if (dropWhenOff && found()) {
        // The drop takes the table's rows with it. It is gated by CreateLog and the create above
        // by CompareOnly, so with CompareOnly set and CreateLog clear a create is only recorded
        // while a drop runs at once.
        d.s = "drop table " + table;
        // The action captures this local copy, so it does not depend on a shared member that other
        // steps may overwrite.
        const QString stmt = d.s;
        d.RecordOrRun(d.CreateLog, "Query=" + stmt, [&] { d.Qvpro->ExecSQL(stmt, QString(), QString(), false); });
    }
}
} // namespace

bool TImportStructDef::DoCreateorDeleteAttachTable(bool Attach, const QString& schemaname, const QString& transid,
                                                   TStringList* PSQLScriptList) {
    // RecordOrRun appends to the member and not to the parameter, so the list has to be set before
    // Companion is called; the other handlers here begin the same way. The pointer stays set after
    // the call.
    SQLScriptList = PSQLScriptList;
    Companion(*this, Attach, schemaname, transid, "attach", AttachColumns(DbType), true);
    // The result is true even when the create or drop failed, because Companion discards what
    // RecordOrRun returns. A caller cannot tell from it whether the table was made.
    return true;
}

bool TImportStructDef::DoCreateorDeleteHistoryTable(bool Track, const QString& schemaname, const QString& transid,
                                                    TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    // The unicode choice is read from the global settings at each call, so a table follows the
    // setting in force when it is made; tables made earlier keep their types.
    Companion(*this, Track, schemaname, transid, "history",
              HistoryColumns(DbType, Qvpro->dbm->gf->MsSql_Unicode_Char == "N"), true);
    return true;
}

bool TImportStructDef::DoCreateorDeleteTraceabilityTable(bool Track, const QString& schemaname, const QString& transid,
                                                         TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    Companion(*this, Track, schemaname, transid, "trace",
              TraceColumns(DbType, Qvpro->dbm->gf->MsSql_Unicode_Char == "N"), true);
    return true;
}

// Unlike the other three companions, a workflow table is not dropped when its flag goes off. With
// WFlow false only the name checks run: no lookup is made and nothing is recorded.
bool TImportStructDef::DoCreateorDeleteWorkflowTable(bool WFlow, const QString& schemaname, const QString& transid,
                                                     TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    Companion(*this, WFlow, schemaname, transid, "workflow", WorkflowColumns(DbType), false);
    return true;
}

// Removes only the 'md' relations in which strans is the detail side; other relation types, and
// rows where it is the master, stay. The result is false only when the delete was run at once and
// raised.
bool TImportStructDef::DoDeleteDetailRelations(const QString& strans, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    // The statement exists in two forms: this one with quoted values, because a recorded command
    // is bare text without parameters, and the bound one below for running at once. A change to
    // the condition has to be made in both.
    const QString text = "delete from qvrelations where dstruct =" + SqlQuoted(strans) + " and rtype = 'md'";
    return RecordOrRun(CreateLog, "Query=" + text, [&] {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText("delete from qvrelations where dstruct = :d and rtype = 'md'");
        x->parambyname("d")->SetAsString(strans);
        x->execsql();
    });
}

// No lookup for an existing table is made here, in contrast to Companion. The name check comes
// before RecordOrRun, so its exception goes to the caller, while a failing create that is run at
// once only gives false.
bool TImportStructDef::CreateImageTable(const QString& Table) {
    CheckQualifiedSqlIdentifier(Table, "table");
    const QString cols = FieldImageColumns(DbType);
    return RecordOrRun(CompareOnly, "CreateTable=" + Table + "<<<>>>" + cols, [&] { Qvpro->CreateTable(Table, cols); });
}

// Does not go through RecordOrRun: the table is made at once whatever CompareOnly says, and a
// failure is reported instead of silently dropped. The name check is inside the try, so its
// exception also ends as a report and false.
bool TImportStructDef::CreateDCimageTable(const QString& Table) {
    try {
        CheckQualifiedSqlIdentifier(Table, "table");
        Qvpro->CreateTable(Table, FrameImageColumns(DbType));
        return true;
    } catch (const std::exception& e) {
        TGeneralFunctions& gf = *Qvpro->dbm->gf;
        const QString msg = ErrorMessage(e);
        if (gf.DoDebug) gf.DoDebug->Log(gf.Qvp_logstr + "\\uImportStructDef\\CreateDCimageTable - " + msg);
        // Under CreateLog the message goes to the WriteLog callback, if one is set, so no dialog
        // interrupts the run; otherwise the user is shown it.
        if (CreateLog) {
            if (WriteLog) WriteLog(msg);
        } else {
            ShowMessage(msg);
        }
        return false;
    }
}

// An empty FieldName leaves out the field condition, so all sequence rows of the transid are
// removed; a caller that means one field must pass its name.
void TImportStructDef::DeleteSequenceRows(const QString& FieldName, const QString& Schema, const QString& Transid) {
    if (!Schema.isEmpty()) CheckQualifiedSqlIdentifier(Schema, "schema");
    const QString L = Qvpro->dbm->gf->SQLLower;
    const QString table = Prefix(Schema) + "sequence";
    // Both sides are lowered, so rows match in any letter case. With Schema "s1", Transid "Inv",
    // FieldName "No" and "lower" as SQLLower, the recorded text ends as: delete from s1.sequence
    // where lower(transtype) = 'inv' and lower(fieldname) = 'no'. The bound form is built beside
    // it and must keep the same conditions.
    QString text = "delete from " + table + " where " + L + "(transtype) = " + SqlQuoted(Transid.toLower());
    QString bound = "delete from " + table + " where " + L + "(transtype) = :t";
    if (!FieldName.isEmpty()) {
        text += " and " + L + "(fieldname) = " + SqlQuoted(FieldName.toLower());
        bound += " and " + L + "(fieldname) = :f";
    }
    RecordOrRun(CreateLog, "Query=" + text, [&] {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText(bound);
        x->parambyname("t")->SetAsString(Transid.toLower());
        // The :f parameter is in the statement only when the field condition was added above, so
        // it is bound under the same test.
        if (!FieldName.isEmpty()) x->parambyname("f")->SetAsString(FieldName.toLower());
        x->execsql();
    });
}

namespace {
// A44 and a54 reach SQL text unquoted: only a whole number passes.
QString WholeNumberText(const QString& value, const QString& what) {
    // The parsed number is written out again, so the caller gets only digits and perhaps a minus
    // sign: " 007 " gives "7". An empty text, "12a" or a value beyond 64 bits sets ok to false and
    // raises.
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok);
    if (!ok) throw EConvertError("'" + value + "' is not a valid integer value for " + what);
    return QString::number(n);
}
} // namespace

void TImportStructDef::LoadSequenceIds(TFld*, const QString&, const QString&) {
    // Existing sequence rows are kept as they stand; nothing reads the id lists.
    SeqIdList->Clear();
}

// Adds the rows that are missing and leaves existing ones untouched, so a sequence already in use
// keeps its lastno. A row counts as existing when transtype and fieldname match in any letter case
// and the prefix matches as the server compares it.
void TImportStructDef::SyncSequenceRows(const TXMLNode& SequenceNode, const QString& Schema, const QString& Transid,
                                        const QString& FieldName) {
    if (!SequenceNode) return;
    if (!Schema.isEmpty()) CheckQualifiedSqlIdentifier(Schema, "schema");
    const QString L = Qvpro->dbm->gf->SQLLower;
    const QString table = Prefix(Schema) + "sequence";
    // Unbuffered: the statement and its parameters are the backend query's (a buffered dataset
    // opens its client dataset's own command text, which this never sets).
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    for (const TXMLNode& c : SequenceNode.ChildNodes()) {
        if (c.NodeType() != ntElement) continue;
        const QString a42 = ChildText(c, "a42");
        // The dataset is still open from the previous element, so it is closed before its
        // statement is replaced.
        x->close();
        x->SetSqlText("select sequenceid, lastno from " + table + " where " + L + "(transtype) = :t and " + L +
                      "(fieldname) = :f and prefix = :p");
        x->parambyname("t")->SetAsString(Transid.toLower());
        x->parambyname("f")->SetAsString(FieldName.toLower());
        x->parambyname("p")->SetAsString(a42);
        x->open();
        if (!x->eof()) continue;
        // a44 must hold a whole number, whereas a missing or blank a54 counts as 0. A bad number
        // raises outside RecordOrRun, so it ends the loop and reaches the caller, with the
        // elements before it already handled.
        const QString a44 = WholeNumberText(ChildText(c, "a44"), "a44");
        const TXMLNode n54 = c.ChildNodes().FindNode("a54");
        const QString a54 = n54 && !n54.Text().trimmed().isEmpty() ? WholeNumberText(n54.Text(), "a54") : "0";
        const bool has53 = bool(c.ChildNodes().FindNode("a53"));
        const QString a53 = has53 ? ChildText(c, "a53") : QString();
        // Only the first letter is kept, in upper case: "true" gives "T", "False" gives "F", and
        // an empty a45 stays empty.
        const QString active = ChildText(c, "a45").left(1).toUpper();
        // The id is drawn before the choice between recording and running, because the recorded
        // statement carries it as well. A comparison that only records therefore still uses up
        // ids.
        const QString id = QString::number(qlonglong(Qvpro->dbm->gf->Gen_id(table, 1)));
        const QString head = "insert into " + table + "(sequenceid, prefix,transtype,fieldname,activesequence," +
                             "description,prefixfield,lastno,noofdigits) values(";
        // The values must follow the column order in head. For a42 "INV", a45 "true", a44 "100"
        // and no a54, the text holds 'INV' as the prefix, 'T' as the active flag, and ends in
        // ",100,0)".
        const QString text = head + id + "," + SqlQuoted(a42) + "," + SqlQuoted(Transid) + "," + SqlQuoted(FieldName) +
                             "," + SqlQuoted(active) + "," + SqlQuoted(ChildText(c, "a43")) + "," + SqlQuoted(a53) +
                             "," + a44 + "," + a54 + ")";
        RecordOrRun(CompareOnly, "Query=" + text, [&] {
            std::unique_ptr<TXDS> w(Qvpro->dbm->GetXDS(nullptr));
            // The id, a44 and a54 are placed directly in the text since they are known to be
            // numbers by now; the free texts are bound.
            w->SetSqlText(head + id + ",:p,:t,:f,:a,:d,:pf," + a44 + "," + a54 + ")");
            w->parambyname("p")->SetAsString(a42);
            w->parambyname("t")->SetAsString(Transid);
            w->parambyname("f")->SetAsString(FieldName);
            w->parambyname("a")->SetAsString(active);
            w->parambyname("d")->SetAsString(ChildText(c, "a43"));
            w->parambyname("pf")->SetAsString(a53);
            w->execsql();
        });
    }
    x->close();
}

void TImportStructDef::DeleteUnusedSequences(const QString& Schema, const QString& OtherSchema) {
    // tempseqid is never filled, so no sequence row is removed here.
    if (Schema != OtherSchema) return;
    tempseqid->Clear();
}

// Makes the missing sequence rows of an imported structure directly, without RecordOrRun, so
// CompareOnly and CreateLog have no effect here. Once the sequence table is being read, an
// exception ends the step with a trace line and does not reach the caller.
void TImportStructDef::DoCreateSeqInfo(const QString& transid, const QString& schemaname, const IXMLDocument& txml) {
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    auto trace = [&](const QString& line) {
        if (gf.DoDebug) gf.DoDebug->Msg(line);
    };
    trace("Create SeqInfo for transid " + transid);
    // Rows are made only for auto-numbered fields; without one, the reads below end in trace
    // lines alone, so they are spared where nobody reads the trace.
    const TXMLNode doc = txml ? txml->DocumentElement() : TXMLNode();
    // A first pass over the document, without database work, looks for a field whose a6 reads
    // "autogenerate" in any letter case.
    bool numbered = false;
    if (doc)
        for (const TXMLNode& fld : doc.ChildNodes())
            if (fld.NodeType() == ntElement && fld.Attributes("cat") == "field") {
                const TXMLNode a6 = fld.ChildNodes().FindNode("a6");
                if (a6 && a6.Text().toLower() == "autogenerate") numbered = true;
            }
    if (!numbered && !(gf.DoDebug && gf.DoDebug->Tracing())) return;
    std::unique_ptr<TXDS> seqtab(Qvpro->dbm->GetXDS(nullptr));
    try {
        // schemaname arrives with its trailing "." (or empty).
        const QString schema = schemaname.endsWith('.') ? schemaname.chopped(1) : schemaname;
        if (!schema.isEmpty()) CheckQualifiedSqlIdentifier(schema, "schema");
        // schemaname is used as it came, since its dot is already there: "s1." gives
        // "s1.sequence". A schema passed without the dot would give "s1sequence".
        const QString table = schemaname + "sequence";
        // A missing sequence table ends the step as its failing read would, without the read.
        const std::optional<bool> found = Qvpro->CatalogueTableFound(table);
        // An unset result means the catalogue gave no answer, so the read below goes ahead and
        // decides. The exception thrown here is caught at the end of this method and becomes a
        // trace line.
        if (found && !*found) throw EQvError("The table " + table + " is missing");
        seqtab->SetSqlText("select * from " + table + "  where " + gf.SQLLower + "(transtype)=:t");
        seqtab->parambyname("t")->SetAsString(transid.toLower());
        seqtab->open();
        // The prefixes are gathered for the whole transid, not per field, and in lower case. A
        // prefix that one field already has is therefore skipped for another field of the same
        // transid, unlike in SyncSequenceRows, which looks per field.
        QStringList existing;
        while (!seqtab->eof()) {
            existing << seqtab->fieldbyname("prefix")->AsString().toLower();
            seqtab->next();
        }
        const TXMLNode root = txml ? txml->DocumentElement() : TXMLNode();
        if (root) {
            for (const TXMLNode& fld : root.ChildNodes()) {
                if (fld.NodeType() != ntElement || fld.Attributes("cat") != "field") continue;
                const TXMLNode a6 = fld.ChildNodes().FindNode("a6");
                if (!a6 || a6.Text().toLower() != "autogenerate") continue;
                const TXMLNode a7 = fld.ChildNodes().FindNode("a7");
                const TXMLNode a41 = a7 ? a7.ChildNodes().FindNode("a41") : TXMLNode();
                // An auto-numbered field without a41 ends the whole step, so the fields after it
                // get no rows either; the inserts already made for earlier fields are not undone
                // here.
                if (!a41) throw EQvError("a41 is missing in field " + fld.NodeName());
                for (const TXMLNode& c : a41.ChildNodes()) {
                    if (c.NodeType() != ntElement) continue;
                    const QString a42 = ChildText(c, "a42");
                    if (existing.contains(a42.toLower())) {
                        trace("Set Sequence in " + transid + " <<Sequence [ Name=" + a42 + " ] Already Exist...!>>");
                        continue;
                    }
                    const QString a54 = ChildText(c, "a54").trimmed().isEmpty() ? QStringLiteral("0")
                                                                                 : WholeNumberText(ChildText(c, "a54"), "a54");
                    // Everything but "false" counts as active, an empty a45 included, whereas
                    // SyncSequenceRows keeps the first letter of whatever it finds.
                    const QString active = ChildText(c, "a45").toLower() == "false" ? "F" : "T";
                    const QString number = gf.GetNumber();
                    std::unique_ptr<TXDS> w(Qvpro->dbm->GetXDS(nullptr));
                    // A new row starts with lastno 1; a44 is not read here. a54 stands in the text
                    // itself because it is either "0" or has passed WholeNumberText.
                    w->SetSqlText("insert into " + table +
                                  "(sequenceid,prefix,transtype,fieldname,activesequence,description,lastno,prefixfield,"
                                  "noofdigits) values(:n,:p,:t,:f,:a,:d,1,:pf," + a54 + ")");
                    w->parambyname("n")->SetAsString(number);
                    w->parambyname("p")->SetAsString(a42);
                    w->parambyname("t")->SetAsString(transid);
                    w->parambyname("f")->SetAsString(fld.NodeName());
                    w->parambyname("a")->SetAsString(active);
                    w->parambyname("d")->SetAsString(ChildText(c, "a43"));
                    w->parambyname("pf")->SetAsString(ChildText(c, "a53"));
                    w->execsql();
                    trace("Set Sequence in " + transid + " Seq_Name : " + a42 + " <OK>");
                }
            }
        }
    } catch (const std::exception& e) {
        // A failed insert also ends here, which leaves the remaining sequences unmade. Without a
        // debug object even this line is lost, so a caller cannot notice the failure.
        trace("Set Sequence in " + transid + " <error> " + ErrorMessage(e));
    }
}
