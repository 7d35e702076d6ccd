// The table functions of the evaluator (constructtable, bulkexecute, posttotable), stored
// procedure calls, the account tree check, dependency lists of named expressions, and the small
// helpers mod and convertmd5.
//
// Table and column names that come from expressions or from the rows of a query go into SQL text
// only after the identifier check of the definition store; values are always bound.

#include "UParse.h"
#include "UParseDatasets.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "MessageDigest_5.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QHash>

#include <climits>
#include <memory>
#include <vector>

using qveval::ParamNamesOf;
using qveval::SetStatement;
using qveval::TCallDataset;

namespace {

// The field pointer must not be null; a null value in the field reads as empty text.
QString FieldText(const TField* f)
{
    return f->IsNull() ? QString() : f->AsString();
}

// The type letter of an existing column, as constructtable compares it with a requested one.
QChar ColumnLetter(TFieldType t)
{
    // Two answers mean no usable letter: 'u' for the listed special types and a null QChar for a
    // type not listed. SameColumnType handles the null one separately.
    switch (t) {
    case ftString: case ftFixedChar: case ftWideString:
        return u'c';
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftFloat: case ftCurrency:
    case ftBCD: case ftFMTBcd: case ftBytes: case ftVarBytes:
        return u'n';
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return u'd';
    case ftMemo: case ftFmtMemo: case ftOraClob:
        return u't';
    case ftBlob: case ftGraphic: case ftOraBlob:
        return u'i';
    case ftBoolean:
        return u'b';
    case ftUnknown: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT: case ftArray:
    case ftReference: case ftDataSet: case ftVariant: case ftInterface: case ftIDispatch: case ftGuid:
        return u'u';
    default:
        return QChar();
    }
}

// Whether an existing column of the given field type already has the requested type letter.
// The database layer reads every text column (a long one too) as a wide string, so a requested
// long text matches a character column: asking to drop and recreate it would only lose its data.
bool SameColumnType(TFieldType existing, QChar requested)
{
    const QChar letter = ColumnLetter(existing);
    // A requested letter can be null too, when the type in the column list is blank. Without this
    // test two null letters would compare as the same type.
    if (letter.isNull())
        return false;
    if (letter == requested)
        return true;
    return requested == u't' && existing == ftWideString;
}

// The items of a comma list, each trimmed, up to the first empty one.
QStringList ListItems(const QString& list)
{
    // "a, b,,c" gives a and b: the empty piece ends the list and c is not read. An empty text
    // gives no items.
    QStringList items;
    for (const QString& piece : list.split(u',')) {
        const QString item = Trim(piece);
        if (item.isEmpty())
            break;
        items << item;
    }
    return items;
}

// Runs a statement that changes something: opened on a remote session, executed otherwise.
void RunStatement(TXDS& Q, const TGeneralFunctions& gf)
{
    if (gf.RemoteLogin)
        Q.open();
    else
        Q.execsql();
}

} // namespace

// Frees the datasets that the evaluator holds through raw pointers. CopyTable only points at one
// of the entries of CopyTables, so it is reset and not deleted. The null pointers matter to
// PostToTable, which creates CopyPost only when it is null.
TEVAL::TTableDatasets::~TTableDatasets()
{
    for (TXDS* q : Owner->CopyTables)
        delete q;
    Owner->CopyTables.clear();
    delete Owner->CopyPost;
    delete Owner->ModTable;
    delete Owner->QSeq;
    delete Owner->QLockSeq;
    Owner->CopyPost = Owner->ModTable = Owner->QSeq = Owner->QLockSeq = nullptr;
    Owner->CopyTable = nullptr;
}

// ---------------------------------------------------------------------------------------------
// constructtable

QString TEVAL::ColumnDefinition(const QString& Name, const QString& TypeLetter, int Width, int Decimals,
                                const QString& DbType)
{
    // Name goes into the result as it is, so the caller checks it first, as ConstructTable does.
    // Database kinds not tested for by name share the last branch of each choice, with Varchar2,
    // CLOB, NUMERIC, DATE and BLOB. A letter that matches no branch gives the name without a type.
    const QString letter = LowerCase(TypeLetter);
    const QString w = IntToStr(Width);
    const TDbKind kind = DbKindOfStored(DbType);
    const bool access = kind == TDbKind::Access;
    const bool mssql = kind == TDbKind::MsSql;
    const bool mysql = kind == TDbKind::MySql;
    const bool postgre = kind == TDbKind::Postgre;
    QString type;
    // Character columns narrower than 255 get a sized type: width 50 on Postgre gives "
    // Varchar(50)". From 255 on they fall through to the long text types that "t" uses.
    if (letter == QLatin1String("c") && Width < 255) {
        if (access)
            type = QStringLiteral(" Text(") + w + QStringLiteral(")");
        else if (mssql || mysql || postgre)
            type = QStringLiteral(" Varchar(") + w + QStringLiteral(")");
        else
            type = QStringLiteral(" Varchar2(") + w + QStringLiteral(")");
    } else if (letter == QLatin1String("c") || letter == QLatin1String("t")) {
        if (access)
            type = QStringLiteral(" Memo ");
        else if (mssql)
            type = QStringLiteral(" varchar(max) ");
        else if (mysql || postgre)
            type = QStringLiteral(" Text ");
        else
            type = QStringLiteral(" CLOB ");
    } else if (letter == QLatin1String("n")) {
        // Width counts the digits before the decimal point, so width 10 with 2 decimals becomes
        // NUMERIC(12,2). On Access, width 5 without decimals is still an INTEGER, while width 6 or
        // a non-zero number of decimals makes it a DOUBLE.
        if (access)
            type = Width > 5 || Decimals != 0 ? QStringLiteral("  DOUBLE") : QStringLiteral("  INTEGER");
        else
            type = QStringLiteral("  NUMERIC(") + IntToStr(Width + Decimals) + QStringLiteral(",") + IntToStr(Decimals)
                   + QStringLiteral(")");
    } else if (letter == QLatin1String("d")) {
        type = mssql || mysql ? QStringLiteral("  DATETIME") : QStringLiteral("  DATE");
    } else if (letter == QLatin1String("i")) {
        if (access)
            type = QStringLiteral(" Memo ");
        else if (mssql)
            type = QStringLiteral(" varbinary(max) ");
        else if (mysql)
            type = QStringLiteral(" Blob ");
        else if (postgre)
            type = QStringLiteral(" BYTEA ");
        else
            type = QStringLiteral(" BLOB ");
    }
    return Name + type;
}

QString TEVAL::CreateTableStatement(const QString& Table, const QStringList& Definitions)
{
    // Each definition is added with a comma before it, and the first comma is then removed: a and
    // b give ", a, b" and then " a, b". Table and the definitions enter the text unchecked here;
    // ConstructTable has checked the names beforehand.
    QString defs;
    for (const QString& d : Definitions)
        defs += QStringLiteral(", ") + d;
    defs.remove(0, 1);
    return QStringLiteral("create table ") + Table + QStringLiteral("( ") + defs + QStringLiteral(" )");
}

// On success Q is left open on purpose: the condition 1=2 selects no rows, but the result still
// has the table's columns, which ConstructTable reads from it. An EQvError, whether from the name
// check or from the query, is logged and answered with false.
bool TEVAL::TableFound(const QString& name, TXDS* Q)
{
    try {
        Q->SetBuffered(true);
        Q->SetCDSName(QStringLiteral("Parse_TableFound"));
        QvProviderInternal::CheckQualifiedSqlIdentifier(name, QStringLiteral("table"));
        SetStatement(*Q, QStringLiteral("Select * from ") + UpperCase(name) + QStringLiteral(" where 1=2 "));
        Q->open();
        return true;
    } catch (const EQvError& e) {
        LogError(QStringLiteral("TableFound"), e.Message());
        return false;
    }
}

void TEVAL::ConstructTable(const QString& ColumnListSql, const QString& Table)
{
    struct TColumn {
        QString Name;
        QChar Letter;
        int Width = 0;
        int Decimals = 0;
    };
    try {
        TDBManager& dbm = NeedSession();
        // On a remote session the database type comes from gf, not from the connection. It decides
        // the type names that ColumnDefinition writes.
        const QString dbType = gf->RemoteLogin ? gf->remotedbType : dbm.Connection->DbType;
        QvProviderInternal::CheckQualifiedSqlIdentifier(Table, QStringLiteral("table"));

        // The whole list is read and its names checked before the first statement changes the
        // database, so a bad name in the last row leaves the table as it was. The block also ends
        // the list's dataset before those statements run.
        std::vector<TColumn> columns;
        {
            TCallDataset list(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_ConstructTable"));
            SetStatement(*list, ColumnListSql);
            list->open();
            TClientDataSet& cds = *list->CDS;
            // The columns are taken by position, 0 to 3, so the query may name them freely;
            // further columns are ignored.
            if (cds.FieldCount() < 4)
                throw EQvError(QStringLiteral("The column list needs the columns name, type, width and decimals"));
            for (cds.First(); !cds.Eof(); cds.Next()) {
                TColumn c;
                c.Name = Trim(FieldText(cds.Fields(0)));
                QvProviderInternal::CheckSqlIdentifier(c.Name, QStringLiteral("column"));
                const QString letter = LowerCase(Trim(FieldText(cds.Fields(1))));
                // Only the first letter of the type counts, so "Char" and "c" ask for the same
                // thing.
                c.Letter = letter.isEmpty() ? QChar() : letter[0];
                const QString w = Trim(FieldText(cds.Fields(2)));
                const QString d = Trim(FieldText(cds.Fields(3)));
                c.Width = w.isEmpty() ? 0 : StrToInt(w);
                c.Decimals = d.isEmpty() ? 0 : StrToInt(d);
                columns.push_back(c);
            }
        }
        if (columns.empty())
            return;

        auto definition = [&](const TColumn& c) {
            return ColumnDefinition(c.Name, QString(c.Letter), c.Width, c.Decimals, dbType);
        };
        TCallDataset run(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_ConstructTable"));
        // One dataset serves all the statements in turn. It is closed after each, so the next
        // statement text is set on a closed dataset.
        auto execute = [&](const QString& sql) {
            SetStatement(*run, sql);
            RunStatement(*run, *gf);
            run->close();
        };

        TCallDataset found(dbm.GetXDS(nullptr), QStringLiteral("Parse_TableFound"));
        if (TableFound(Table, &*found)) {
            // The columns as they were before this call.
            QHash<QString, TFieldType> existing;
            // The types are copied out because the dataset is closed before the table is altered.
            // The keys are lower case, so a requested "Amount" finds an existing AMOUNT instead of
            // being added a second time.
            const TClientDataSet& cds = *found->CDS;
            for (int i = 0; i < cds.FieldCount(); ++i)
                existing.insert(LowerCase(cds.Fields(i)->FieldName()), cds.Fields(i)->DataType());
            found->close();
            for (const TColumn& c : columns) {
                const auto it = existing.constFind(LowerCase(c.Name));
                const QString add = QStringLiteral("alter table ") + Table + QStringLiteral(" add ") + definition(c);
                if (it == existing.constEnd()) {
                    execute(add);
                    continue;
                }
                // Only the type letter is compared. A character column of width 20 that is now
                // requested with width 50 stays as it is.
                if (SameColumnType(it.value(), c.Letter))
                    continue;
                const QString question = QStringLiteral("FieldType of ") + c.Name + QStringLiteral(" is changed ")
                                         + QLatin1Char('\r') + QStringLiteral("Delete and Recreate the field ") + c.Name
                                         + QStringLiteral("?");
                // Any answer but yes keeps the old column, and the loop goes on with the next one.
                if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) != mrYes)
                    continue;
                // The drop has to come first because the new column has the same name. The
                // column's values are lost with it; nothing here copies them over.
                execute(QStringLiteral("alter table ") + Table + QStringLiteral(" drop column ") + c.Name);
                execute(add);
            }
            return;
        }
        QStringList definitions;
        for (const TColumn& c : columns)
            definitions << definition(c);
        execute(CreateTableStatement(Table, definitions));
    } catch (const EQvError& e) {
        // The error ends here and does not reach the calling expression. Statements that ran
        // before it are not undone by this method. A service only logs, as it has no user to show
        // a message to.
        LogError(QStringLiteral("ConstructTable"), e.Message());
        if (!gf->IsService)
            ShowMessage(e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// bulkexecute

QString TEVAL::BulkExecute(const QString& ListSql)
{
    // ListSql yields the statements to run: the first column is the statement, the second its
    // parameter type letters, the third a caption. Empty text means success; a caught error comes
    // back as its message, and CallBulkExecute decides whether to show or throw it.
    if (TraceOn())
        Trace(QStringLiteral("   >>Executing BulkExecute"));
    TDBManager& dbm = NeedSession();
    TCallDataset list(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_BulkExecute"));
    try {
        SetStatement(*list, ListSql);
        const QStringList names = ParamNamesOf(*list);
        for (int i = 0; i < names.size(); ++i) {
            // GetVarValue must come before LastVarType is read, since the type belongs to the
            // variable looked up last. Parameters are bound by their position in names.
            const QString value = GetVarValue(names[i]);
            list->AssignParam(i, value, LastVarType);
        }
        if (TraceOn()) {
            Trace(QStringLiteral("   Executing query ") + ListSql);
            if (!gf->RemoteLogin)
                Trace(QStringLiteral("   Executing query in server : ") + ListSql);
        }
        list->open();
    } catch (const EQvError& e) {
        LogError(QStringLiteral("BulkExecute"), e.Message());
        if (TraceOn())
            Trace(QStringLiteral("   ") + e.Message());
        return e.Message();
    }

    TClientDataSet& cds = *list->CDS;
    const int columns = cds.FieldCount();
    // A list without rows is a success with nothing to do, not an error.
    if (columns == 0 || cds.RecordCount() == 0)
        return QString();
    TCallDataset run(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_BulkExecute"));
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString statement = FieldText(cds.Fields(0));
        if (Trim(statement).isEmpty())
            continue;
        // The caption is used only when the list has exactly three columns.
        const QString caption = columns == 3 ? FieldText(cds.Fields(2)) : QString();
        try {
            if (OnDisplayMessage)
                OnDisplayMessage(QStringLiteral("Executing ") + statement, QStringLiteral("f"));
            if (TraceOn())
                Trace(QStringLiteral("   Executing ") + statement);
            if (columns == 3 && OnDisplayMessage)
                OnDisplayMessage(caption, QStringLiteral("f"));
            // The dataset still holds the previous row's statement, so it is closed before the new
            // text is set.
            run->close();
            SetStatement(*run, statement);
            const QStringList names = ParamNamesOf(*run);
            const QString letters = columns > 1 ? FieldText(cds.Fields(1)) : QString();
            for (int i = 0; i < names.size(); ++i) {
                const QString value = GetVarValue(names[i]);
                if (columns == 1) {
                    run->AssignParam(i, value, QStringLiteral("c"));
                } else {
                    // Letter i belongs to parameter i, and missing letters count as "c": "nd" with
                    // three parameters binds them as n, d and c. With a one-column list every
                    // parameter is bound as "c".
                    const QString letter = i < letters.size() ? LowerCase(letters.mid(i, 1)) : QStringLiteral("c");
                    run->AssignParam(i, value, letter);
                }
                if (TraceOn())
                    Trace(QStringLiteral("   ") + names[i] + QLatin1Char('=') + value);
            }
            RunStatement(*run, *gf);
        } catch (const EQvError& e) {
            // The first failing statement ends the run: later rows are not executed, and the
            // earlier ones are not undone here.
            LogError(QStringLiteral("BulkExecute"), e.Message());
            if (OnDisplayMessage) {
                if (columns == 3)
                    OnDisplayMessage(caption, QStringLiteral("f"));
            } else if (TraceOn()) {
                Trace(QStringLiteral("   Result Error ") + e.Message());
            }
            return e.Message();
        }
    }
    return QString();
}

// A service has nobody to read a message, so the error is thrown to the caller. Otherwise it is
// shown and also returned as the result.
QString TEVAL::CallBulkExecute(const QString& ListSql)
{
    const QString message = BulkExecute(ListSql);
    if (message.isEmpty())
        return message;
    if (gf->IsService)
        throw EQvError(message);
    ShowMessage(message);
    return message;
}

// ---------------------------------------------------------------------------------------------
// posttotable

void TEVAL::PostToTable(const QString& Tables, const QString& SearchFields, const QString& NoAppendStr)
{
    if (TraceOn()) {
        Trace(QStringLiteral("   PosttoTable Table Name : ") + Tables);
        Trace(QStringLiteral("   PosttoTable SearchFields : ") + SearchFields);
        Trace(QStringLiteral("   PosttoTable NoAppendStr : ") + NoAppendStr);
    }
    TDBManager& dbm = NeedSession();
    const QString tableList = LowerCase(Trim(Tables));
    // The variable is named after the whole list. For the single table orders it is orders_id,
    // which the preparing loop reads back below. For "a,b" it is "a,b_id", so the search fields of
    // a and b come from the variables a_id and b_id instead.
    RegisterVar(tableList + QStringLiteral("_id"), u'c', SearchFields);
    const QStringList tables = ListItems(tableList);

    // Preparing: a table's select and search fields are fixed by the first call that names it.
    // CopyTables and CopyRecordIds are filled together, so a table's search fields stand at its
    // position in CopyTables.
    for (const QString& t : tables) {
        QvProviderInternal::CheckSqlIdentifier(t, QStringLiteral("table"));
        bool known = false;
        // A dataset carries its table's name, which was lower-cased with the list, so a plain
        // comparison finds it.
        for (TXDS* q : CopyTables)
            if (q->Name() == t)
                known = true;
        if (known)
            continue;
        const QStringList fields = ListItems(GetVarValue(t + QStringLiteral("_id")));
        // The search fields code and branch give "CODE = :v1 AND BRANCH = :v2". The numbers start
        // at 1, and the loop further down builds the same names v1, v2 for the update's condition.
        // Without search fields there is nothing to bind, and the condition compares the table's
        // ID column with 0.
        QString where;
        for (int m = 0; m < fields.size(); ++m) {
            QvProviderInternal::CheckSqlIdentifier(fields[m], QStringLiteral("search field"));
            if (m > 0)
                where += QStringLiteral(" AND ");
            where += UpperCase(fields[m]) + QStringLiteral(" = :v") + IntToStr(m + 1);
        }
        if (fields.isEmpty())
            where = t + QStringLiteral("ID = 0");
        // The unique_ptr owns the dataset until it is in the list, so an exception while the
        // statement is set does not leak it. After release, TTableDatasets deletes it.
        auto q = std::make_unique<TXDS>(t, dbm.Connection, gf);
        q->SetBuffered(true);
        q->SetCDSName(QStringLiteral("nolds_Parse_PostToTable_") + t);
        SetStatement(*q, QStringLiteral("SELECT * FROM ") + UpperCase(t) + QStringLiteral(" WHERE ") + where);
        CopyTables.append(q.release());
        CopyRecordIds.Add(fields.join(u','));
    }

    NoAppend = NoAppendStr;
    // Created once and reused by later calls; TTableDatasets deletes it.
    if (!CopyPost) {
        CopyPost = dbm.GetXDS(nullptr);
    }

    for (int n = 0; n < tables.size(); ++n) {
        const QString& t = tables[n];
        int at = -1;
        for (int i = 0; i < CopyTables.size(); ++i)
            if (CopyTables[i]->Name() == t)
                at = i;
        // at is a valid index here, because the preparing loop has either found or added a dataset
        // for every name in tables.
        TXDS& q = *CopyTables[at];
        CopyTable = &q;
        const QStringList fields = ListItems(CopyRecordIds[at]);
        const QString statement = qveval::StatementOf(q);
        // 7 is the length of " WHERE " with both blanks: "SELECT * FROM ORDERS WHERE CODE = :v1"
        // leaves "CODE = :v1". The update therefore finds its record by the same condition as the
        // select.
        const QString condition = statement.mid(statement.indexOf(QStringLiteral(" WHERE ")) + 7);

        // The search values are bound, in the select and in the update's condition alike.
        TWhereParams values;
        q.close();
        for (int m = 0; m < fields.size(); ++m) {
            const QString value = GetVarValue(fields[m]);
            // Each search field's value is the current value of the variable with the same name.
            // It is bound as "c" whatever the variable's type.
            q.AssignParam(m, value, QStringLiteral("c"));
            values.append({QStringLiteral("v") + IntToStr(m + 1), value});
        }
        q.open();
        // A match makes this an update of that record; no match makes it an append, unless
        // NoAppend forbids it.
        const bool found = q.CDS->RecordCount() > 0;
        if (found) {
            CopyPost->Edit(t, condition, values);
        } else {
            // The letters go by table position: "FT" for the tables a,b lets a be appended and
            // passes over b when its record is not found. Only a capital T counts, and tables
            // beyond the end of the text may be appended.
            if (n < NoAppend.size() && NoAppend[n] == u'T')
                continue;
            CopyPost->Append(t);
            if (TraceOn())
                Trace(QStringLiteral("   Append Table : ") + t);
            // A new record gets a generated number in its id column, named after the table:
            // ordersid for orders. An edited record gets no new id at this point.
            CopyPost->Submit(t + QStringLiteral("id"), QvProviderInternal::RecordIdText(dbm.Gen_id(dbm.Connection)),
                             QStringLiteral("n"));
        }
        const TClientDataSet& cds = *q.CDS;
        // The select's fields tell which columns the table has, even when it found no row. Only a
        // column that shares its name with a variable is submitted; the rest are left out of the
        // update or insert.
        for (int i = 0; i < cds.FieldCount(); ++i) {
            const QString column = LowerCase(cds.Fields(i)->FieldName());
            const int v = VarIndex(column);
            if (v < 0)
                continue;
            // ValueList and VarTypeStr are read at the same index, so v must come from the lookup
            // just made.
            const QString value = ValueList[v];
            const QChar type = VarTypeStr()[v];
            if (type == u'n')
                CopyPost->Submit(column, gf->RemoveCommas(value), QStringLiteral("n"));
            else if (type == u'd')
                CopyPost->Submit(column, value, QStringLiteral("d"));
            else
                CopyPost->Submit(column, value, QStringLiteral("c"));
        }
        CopyPost->Post();
    }
}

// ---------------------------------------------------------------------------------------------
// dostoredproc

QString TEVAL::StoredProcInputs(const QString& Inputs)
{
    // Builds the parameter text with "~" after each value: with x holding 5, the input 'a,b',x
    // becomes "a,b~5~". A comma inside quotes is part of the literal. An empty place between two
    // commas still adds its "~", which keeps the later values in position.
    QString s = Inputs;
    QString text;
    while (!s.isEmpty()) {
        if (s.startsWith(u','))
            s.remove(0, 1);
        // A quote opens a literal only when it stands directly at the start of an item. If the
        // closing quote is missing, the rest of the input is the literal.
        if (s.startsWith(u'\'')) {
            s.remove(0, 1);
            const qsizetype close = s.indexOf(u'\'');
            if (close < 0) {
                text += s;
                s.clear();
            } else {
                text += s.left(close);
                s.remove(0, close + 1);
            }
        } else {
            const qsizetype comma = s.indexOf(u',');
            const QString name = comma < 0 ? s : s.left(comma);
            // The comma itself stays in s, and the next turn removes it. That is how an item that
            // follows is told from the end of the input.
            s.remove(0, comma < 0 ? s.size() : comma);
            const QString variable = Trim(name);
            if (!variable.isEmpty())
                text += GetVarValue(variable);
        }
        text += QLatin1Char('~');
    }
    return Trim(text);
}

QString TEVAL::DoStoredProc(const QString& ProcName, const QString& Inputs, const QString& Outputs)
{
    if (TraceOn()) {
        Trace(QStringLiteral("   Starting doStoreProc"));
        Trace(QStringLiteral("   Proc Name : ") + ProcName);
    }
    try {
        TDBManager& dbm = NeedSession();
        const QString params = StoredProcInputs(Inputs);
        TXDS sp(QStringLiteral("sp"), dbm.Connection, gf);
        const QString returned = sp.StoredProcExec(ProcName, params, Outputs);
        QList<QPair<QString, QString>> outputs;
        // The outputs come back as "name=value" items separated by "~", and the first empty item
        // ends them. Each is split at its first "=", so "msg=a=b" gives msg the value "a=b"; an
        // item without "=" gives an empty value.
        for (const QString& item : returned.split(u'~')) {
            if (item.isEmpty())
                break;
            const qsizetype eq = item.indexOf(u'=');
            outputs.append({eq < 0 ? item : item.left(eq), eq < 0 ? QString() : item.mid(eq + 1)});
        }
        for (const auto& o : outputs)
            RegisterVar(o.first, u'c', o.second);
    } catch (const EQvError& e) {
        // A failed call is logged and traced but not thrown, so the script goes on after it.
        LogError(QStringLiteral("doStoredProc"), e.Message());
        if (TraceOn())
            Trace(QStringLiteral("   Error Message : ") + e.Message());
    }
    return QStringLiteral("false");
}

// ---------------------------------------------------------------------------------------------
// verifytree

QString TEVAL::VerifyTree(const QString& Prefix)
{
    // Runs the checks in order and returns the message of the first one that fails, or empty text
    // when all hold.
    if (TraceOn())
        Trace(QStringLiteral("   >> Executing verifytree"));
    TDBManager& dbm = NeedSession();
    const QString t = Prefix + QStringLiteral("tree");
    QvProviderInternal::CheckQualifiedSqlIdentifier(t, QStringLiteral("tree table"));
    TCallDataset q(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_VerifyTree"));
    // Returns the first column of the first row as a number. The same dataset serves every count,
    // so it is closed before each new statement.
    auto count = [&](const QString& sql) {
        q->close();
        SetStatement(*q, sql);
        q->open();
        const TField* f = q->CDS->FieldCount() > 0 && q->CDS->RecordCount() > 0 ? q->CDS->Fields(0) : nullptr;
        // An empty tree sums to null: no levels.
        return !f || f->IsNull() ? 0.0 : f->AsFloat();
    };
    struct TCheck {
        const char* Left;
        QString Right;
        const char* Message;
    };
    // The fields that are set choose the kind of check. With Left and Right the two counts must
    // agree, with Right alone its count must be 0, and with neither the levels are compared with
    // the link table. In the joins a record that stands twice in the tree counts twice, so
    // duplicates show up as well as missing records.
    const TCheck checks[] = {
        {"select count(*) MCount from master",
         QStringLiteral("select count(*) TMCount from master m,") + t + QStringLiteral(" t where m.masterid=t.recordid"),
         "mismatch in account count"},
        {"select count(*) GCount from acgpmaster",
         QStringLiteral("select count(*) TGCount from acgpmaster a,") + t
             + QStringLiteral(" t where a.acgpmasterid=t.recordid"),
         "mismatch in group count"},
        {nullptr, QStringLiteral("select count(*) cnt from ") + t + QStringLiteral(" where transid is null"),
         "transid is improper in tree"},
        {nullptr, QString(), "Treelink is not proper"},
    };
    for (const TCheck& c : checks) {
        double left = 0;
        double right = 0;
        if (c.Left) {
            left = count(QString::fromLatin1(c.Left));
            right = count(c.Right);
        } else if (!c.Right.isEmpty()) {
            right = count(c.Right);
        } else {
            // A tree row at level n calls for n-1 link rows: three rows at levels 1, 2 and 3 need
            // 0+1+2 = 3 rows in the link table.
            left = count(QStringLiteral("select sum(treelevel-1) cnt from ") + t);
            right = count(QStringLiteral("select count(*) cnt from ") + t + QStringLiteral("link"));
        }
        if (left != right)
            return QString::fromLatin1(c.Message);
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// setdeps

void TEVAL::SetDeps(const QString& Table)
{
    // Fills deps of the dirty rows: for each name, the names whose expressions use it, directly or
    // through other expressions. The uses are found by evaluating the expressions and reading
    // Varsused.
    TDBManager& dbm = NeedSession();
    QvProviderInternal::CheckQualifiedSqlIdentifier(Table, QStringLiteral("table"));
    struct TRow {
        QString Name, Expr;
    };
    // The rows are copied out so that the reading dataset is gone before the same table is
    // updated.
    std::vector<TRow> rows;
    {
        TCallDataset q(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_SetDeps"));
        SetStatement(*q, QStringLiteral("select varname,expr,deps,dirty from ") + Table + QStringLiteral(" where ")
                             + gf->SQLLower + QStringLiteral("(dirty) = 't'"));
        q->open();
        TClientDataSet& cds = *q->CDS;
        const TField* name = cds.FindField(QStringLiteral("varname"));
        const TField* expr = cds.FindField(QStringLiteral("expr"));
        for (cds.First(); !cds.Eof(); cds.Next())
            rows.push_back({FieldText(name), FieldText(expr)});
    }
    if (rows.empty())
        return;

    // The expressions are evaluated on an evaluator of their own, with a copy of this one's
    // variables: this one may be in the middle of the evaluation that called setdeps, and the
    // table's names are registered as 0 there without changing this evaluator's values.
    std::unique_ptr<TEVAL> scratch = FSession ? std::make_unique<TEVAL>(*FSession, qvp) : std::make_unique<TEVAL>(gf, qvp);
    // Must come before the names are registered below, or the copied variables could replace their
    // zeros.
    scratch->Assign(this);

    QHash<QString, QString> deps;  // lower-case name -> ",dependent,dependent,"
    QHash<QString, QString> exprs; // lower-case name -> its expression
    QStringList order;             // the table's names, once each, in row order
    for (const TRow& r : rows) {
        // Gives each name a numeric value, so that an expression can use a name whose own
        // expression has not been evaluated.
        scratch->RegisterVar(r.Name, u'n', QStringLiteral("0"));
        const QString key = LowerCase(r.Name);
        if (!deps.contains(key)) {
            deps.insert(key, QStringLiteral(","));
            order << r.Name;
        }
        // When a name stands in several rows, its first non-empty expression is the one that
        // counts.
        if (!r.Expr.isEmpty() && !exprs.contains(key))
            exprs.insert(key, r.Expr);
    }
    // Follows what v needs, step by step. For a = b+1 and b = c*2, the row a enters itself under b
    // and then, through b's expression, under c; the row b enters itself under c. The result is
    // "a" for b, "a,b" for c and nothing for a.
    for (const TRow& r : rows) {
        if (r.Expr.isEmpty())
            continue;
        const QString v = r.Name;
        QStringList work{LowerCase(v)};
        // work grows inside the loop, so its size is read anew on each turn. A name is added only
        // once, which also ends the walk when expressions refer to each other in a circle.
        for (int k = 0; k < work.size(); ++k) {
            const auto e = exprs.constFind(work[k]);
            if (e == exprs.constEnd())
                continue;
            // Cleared before each evaluation, or the names used by the previous expression would
            // be credited to this one.
            scratch->Varsused.Clear();
            // This error leaves SetDeps before the first update, so all rows keep their dirty mark
            // and their old deps.
            if (!scratch->Evaluate(e.value()))
                throw EQvError(scratch->ErrorMsg);
            for (int i = 0; i < scratch->Varsused.Count(); ++i) {
                const QString u = LowerCase(scratch->Varsused[i]);
                // Also creates an entry for a variable that is not a name of the table. Such an
                // entry is never written, since the updates go by order.
                QString& list = deps[u];
                if (list.isEmpty())
                    list = QStringLiteral(",");
                // The commas around the name make it match whole entries only: ",rate," is not
                // found in ",taxrate,".
                if (!LowerCase(list).contains(QLatin1Char(',') + LowerCase(v) + QLatin1Char(',')))
                    list += v + QLatin1Char(',');
                if (!work.contains(u))
                    work << u;
            }
        }
    }

    try {
        TCallDataset upd(dbm.GetXDS(nullptr), QStringLiteral("nolds_Parse_SetDeps"));
        for (const QString& name : order) {
            QString list = deps.value(LowerCase(name));
            // Takes off the outer commas that served the search: ",a,b," becomes "a,b", and a name
            // without dependents, still ",", becomes empty.
            if (list.startsWith(u','))
                list.remove(0, 1);
            if (list.endsWith(u','))
                list.chop(1);
            upd->close();
            // The list and the mark are written together. The condition on dirty keeps rows of the
            // same name that were not marked from being changed.
            SetStatement(*upd, QStringLiteral("update ") + Table + QStringLiteral(" set deps = :deps, dirty = 'f' where varname = :varname and ")
                                   + gf->SQLLower + QStringLiteral("(dirty)= 't'"));
            upd->AssignParam(0, list, QStringLiteral("c"));
            upd->AssignParam(1, name, QStringLiteral("c"));
            RunStatement(*upd, *gf);
        }
    } catch (const EQvError& e) {
        // The first failing update ends the loop without an exception. The names not yet reached
        // stay marked, so a later call takes them up again.
        LogError(QStringLiteral("SetDeps"), e.Message());
        if (TraceOn())
            Trace(QStringLiteral("   ") + e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// Small helpers

QString TEVAL::ConvertMD5(const QString& s) const
{
    // The digest text is lower-cased, so its letters have one case whatever AsString returns.
    const std::shared_ptr<IMD5> md5 = NewMD5();
    md5->Update(s);
    return LowerCase(md5->AsString());
}

QString TEVAL::Mod(int a, int b) const
{
    // Tested first because a % 0 is undefined in C++. The result takes the sign of a: -7 mod 3
    // gives "-1".
    if (b == 0)
        throw EQvError(QStringLiteral("Division by zero"));
    if (b == -1)
        return QStringLiteral("0"); // INT_MIN mod -1 would overflow
    return IntToStr(a % b);
}
