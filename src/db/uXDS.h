#pragma once
// The one dataset of the engine. Every statement reaches the database through a TXDS created on a
// connection record: set SqlText, open, walk with first / eof / next reading columns through
// fieldbyname, close; or set SqlText and execsql.
//
// Backends. The constructor binds every operation slot once to the routine of the connection's
// driver: "ado" routines (prefix a) on an ADO query, "dbx" routines (prefix d) on a dbExpress
// query - both our TXQuery over QtSql -, and for any other driver the client dataset CDS,
// served by the local-dataset backend (prefix r) when the session works on local datasets or by
// remote login. Buffered mode (SetBuffered(true)) rebinds open, close, execsql, the parameter
// assignment and insert/update to client-dataset routines (prefix c): the caller puts the
// statement and its parameters into CDS (command text, Params()), opens, and reads every row
// from CDS. eof, first, next, fieldbyname and SqlText keep addressing the backend query.
//
// Around every database call: the elapsed milliseconds go to gf->dbtimetaken; on PostgreSQL a
// statement inside a transaction runs under "savepoint a" and is followed by "rollback to a" when
// it fails; a failure that is a lost connection (lost-connection words in the message, and the
// driver reports the connection broken) is re-established through Connection->ReConnectToDatabase
// and the statement repeated, at most kMaxStatementRetries times; every other failure is logged
// and raised as EDatabaseError with the server's message.
//
// One field object and one parameter object per dataset: every lookup fills and returns the same
// object, so read the value before the next lookup.

#include "DateTime.h"
#include "FieldTypes.h"
#include "XmlDoc.h"
#include "uConnect.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TClientDataSet;
class TParams;
class TGeneralFunctions;
class TStringList;
class TStringStream;
class TXDS;
class TXQuery;
class ESqlError;
class EQvError;
class QSqlDatabase;
class TSqlConnection;

using TXSetValue = std::function<void(const QString& Name, const QString& Value)>;
// Values for the ":name" markers of a where condition: name and value as text.
using TWhereParams = QList<QPair<QString, QString>>;

// What the field and the parameter object share: a name, a value as text and typed access.
// Reads convert with the process-wide format settings; an empty value reads as "", 0 and the
// dummy date (gf->DummyDate).
class TXValue {
public:
    QString name;
    QString value;
    TXSetValue XSetValue;
    TFieldType DataType = ftUnknown;

    int AsInteger() const;
    void SetAsInteger(int v);
    double AsFloat() const;
    void SetAsFloat(double v);
    QString AsString() const { return value; }
    void SetAsString(const QString& v);
    TDateTime AsDateTime() const;
    TDateTime AsDate() const;
    void SetAsDate(TDateTime v);

protected:
    friend class TXDS;
    void Pass();
    TDateTime DummyDate() const;
    TGeneralFunctions* gf = nullptr;
    pConnection Connection = nullptr;
};

class TXField : public TXValue {
public:
    int DataSize = 0;
    // The database's text form of the date-time (gf->ConvertToDBDateTime).
    void SetAsDateTime(TDateTime v);
    // True exactly for "t" in any case.
    bool AsBoolean() const;
    // Stores "t" or "f" in the object only; nothing reaches the backend.
    void SetAsBoolean(bool v);
};

class TXParam : public TXValue {
public:
    // A parameter's text goes to the server: numbers with a point and dates day first with "/",
    // never in the display's separators.
    double AsFloat() const;
    void SetAsFloat(double v);
    TDateTime AsDate() const;
    void SetAsDate(TDateTime v);
    // gf->DbDateString with every ":value" replaced by the database's text of the date-time.
    void SetAsDateTime(TDateTime v);
};

class TXDS {
public:
    // Statement repeats after successful reconnects, per call of open or execsql.
    static constexpr int kMaxStatementRetries = 3;

    // Raises "Database connection not established. ..." when c is none (the name is set first).
    TXDS(const QString& SName, pConnection c, TGeneralFunctions* gfun);
    ~TXDS();
    TXDS(const TXDS&) = delete;
    TXDS& operator=(const TXDS&) = delete;

    const QString& Name() const { return FName; }

    // ---- Forward reading of a buffered dataset ----------------------------------------------
    // With SetForward(true), an open on the dbx driver runs the statement as a buffered open does
    // and gives CDS the columns of the result, but no rows: a caller that walks the rows once
    // reads them one at a time from the backend query instead, each value in the stored form
    // the buffered fill would give it. CDS stays open and empty. The other drivers, and a result
    // whose size the driver does not tell, are buffered as usual; Forward() tells what the last
    // open did. The flag holds for every open until it is set off.
    void SetForward(bool Value) { FWantForward = Value; }
    bool Forward() const { return FForward; }
    // The rows of the result, and whether the reading has passed the last.
    int ForwardRecordCount() const { return FForwardRows; }
    // The current row's place, from 0 (negative past the end or when not reading forward).
    int ForwardAt() const;
    bool ForwardEof() const;
    void ForwardNext();
    // Field Index of the current row in its stored form (an invalid QVariant for a null).
    QVariant ForwardValue(int Index) const;
    // What the field's AsString would give for that value, without the stored form between
    // where the driver's value is a text the field keeps as it is.
    QString ForwardText(int Index) const;
    // What the driver's own bytes of a field are, where a reader may take them instead of
    // ForwardValue: Text, UTF-8 whose decoding is the stored text; Number, the decimal digits
    // (a sign, digits, a point and digits) of the number that is the stored value, for a
    // decimal or integer column; None, neither (or no such bytes at all).
    enum class TForwardRaw { None, Text, Number };
    TForwardRaw ForwardRawKind(int Index) const;
    // Those bytes for the current row (Data nullptr for a null); false when there are none.
    bool ForwardRaw(int Index, const char*& Data, int& Size) const;
    // Whether the last buffered open on MariaDB or MySQL read every column from the server's
    // text itself (numbers, decimals, dates and texts): the columns of such a result read the
    // same whichever protocol sent them, so a statement of the same columns may send its values
    // as literals (TXQuery::PlainLiterals).
    bool AllColumnsFromText() const { return FAllFromText; }

    // ---- Properties -------------------------------------------------------------------------
    // For a probe whose failure is its answer (does this table or column exist?): open raises
    // as ever, but writes no line to the error log.
    bool FailureIsAnswer = false;
    bool buffered() const { return fcds; }
    // On: creates CDS once and binds the client-dataset routines. Off: the flag only; the
    // bindings stay.
    void SetBuffered(bool Value);
    // The statement lines of the backend query (the caller may change them in place); none on
    // the local-dataset backend.
    TStringList* SQL() { return (this->*Need(xgetsql, "SQL"))(); }
    void SetSQL(const TStringList& s) { (this->*Need(xsetsql, "SQL"))(s); }
    QString SqlText() { return (this->*Need(xgetsqltext, "SqlText"))(); }
    void SetSqlText(const QString& s) { (this->*Need(xsetsqltext, "SqlText"))(s); }
    bool Active() { return (this->*Need(XGetActive, "Active"))(); }
    void SetActive(bool f) { (this->*Need(XSetActive, "Active"))(f); }
    const QString& InsertedFields() const { return InsFields; }
    const QString& InsertedValues() const { return InsValues; }

    // ---- Core operations --------------------------------------------------------------------
    void open();
    // One open in forward reading (SetForward above) for a reader that takes each row once
    // straight from the backend query (its Eof, Next and Value); returns that query, which close
    // closes. Where the rows were buffered after all (another backend, a size the driver does not
    // tell), they are in CDS as after open, and nullptr is returned.
    TXQuery* openforward();
    void close();
    void execsql();
    bool eof() { return (this->*Need(xeof, "eof"))(); }
    bool isempty() { return (this->*Need(xisempty, "isempty"))(); }
    void first() { (this->*Need(xfirst, "first"))(); }
    void next() { (this->*Need(xnext, "next"))(); }
    TXField* fieldbyname(const QString& s);
    // The field object filled as by fieldbyname, or nullptr (leaving the object untouched).
    TXField* findfield(const QString& s) { return (this->*Need(XFindField, "findfield"))(s); }
    TXParam* parambyname(const QString& s);
    void SetCDSName(const QString& Name) { CDSName = Name; }
    QString Quote(const QString& TableName) { return (this->*Need(XQuote, "Quote"))(TableName); }

    // ---- Record editing, parameters, large columns and stored procedures --------------------
    // (uXDS_Edit.cpp, uXDS_Write.cpp, uXDS_Params.cpp)
    // Records or replaces one pending column value. Type letters in any case: "d" date-time (a
    // value in the process-wide format, stored as the database's date text), "n" number (a value
    // that is not a number raises EConvertError), anything else text.
    void Submit(const QString& FieldName, const QString& FieldValue, const QString& DataType);
    void Append(const QString& table);
    void Edit(const QString& table, const QString& where);
    void Post();
    void AddOrEdit(const QString& table, const QString& where);
    void insert(const QString& table);
    void update(const QString& table, const QString& where);
    bool FindRecord(const QString& table, const QString& where);
    void DeleteRecord(const QString& table, const QString& where);
    // The same with the where condition's ":name" markers bound to values instead of written
    // into its text. Every marker needs a value ("No value for the parameter ':x' of the where
    // condition" otherwise); the values are bound as text. Edit keeps the values for Post.
    bool FindRecord(const QString& table, const QString& where, const TWhereParams& params);
    void DeleteRecord(const QString& table, const QString& where, const TWhereParams& params);
    void Edit(const QString& table, const QString& where, const TWhereParams& params);
    void AddOrEdit(const QString& table, const QString& where, const TWhereParams& params);
    void update(const QString& table, const QString& where, const TWhereParams& params);
    // Binds the where values of the running statement to its last markers (the where condition
    // ends every statement that has one); nothing when the statement has no bound where.
    void BindWhere(TParams& statementParams) const;
    // The value of a where condition's marker in params (names compared without regard to
    // case); "No value for the parameter ':x' of the where condition" when it has none.
    static const QString& WhereValue(const TWhereParams& params, const QString& name);
    // Refuses a where condition one of whose ":name" markers has no value in params (as
    // WhereValue), before anything is run.
    static void CheckWhereValues(const QString& where, const TWhereParams& params,
                                 std::optional<TDbKind> kind = std::nullopt);
    // The server kind whose reading of a statement text finds the markers the statement's
    // parameters stand for (none where a remote or local session's server reads the text).
    std::optional<TDbKind> MarkerKind() const;
    void ClearEdit();
    QString GenerateInsertQuery(const QString& TableName);
    QString GenerateInsertQuery_csv(const QString& TableName);
    QString GetTable() const { return Updatetable; }
    TStringList* GetParamNames();
    void AssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType);
    QString GetFieldType(const QString& fname);
    void ClearParams();
    void ReadMemo(const QString& fname, const QString& filename) { (this->*Need(XReadMemo, "ReadMemo"))(fname, filename); }
    void ReadBlob(const QString& fname, const QString& filename) { (this->*Need(XReadBlob, "ReadBlob"))(fname, filename); }
    void ReadStream(const QString& fname, const QString& sname, TStringStream& stm)
    {
        (this->*Need(XReadStream, "ReadStream"))(fname, sname, stm);
    }
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename)
    {
        (this->*Need(XWriteMemo, "WriteMemo"))(fname, table, where, filename);
    }
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename)
    {
        (this->*Need(XWriteBlob, "WriteBlob"))(fname, table, where, filename);
    }
    // WriteBlob of a file holding bytes, from memory: the same statement and value.
    void WriteBlobBytes(const QString& fname, const QString& table, const QString& where, const QByteArray& bytes);
    void WriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                     bool isblob)
    {
        (this->*Need(XWriteStream, "WriteStream"))(fname, table, where, stm, isblob);
    }
    // The large-column writers with the where condition's ":name" markers bound to values (as
    // text) instead of written into its text: the same statement, value and rows. Every marker
    // needs a value (as CheckWhereValues).
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename);
    void WriteBlobBytes(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                        const QByteArray& bytes);
    void WriteStream(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                     TStringStream& stm, bool isblob);
    QString StoredProcExec(const QString& spName, const QString& invars, const QString& outvars)
    {
        return (this->*Need(XStoredProcExec, "StoredProcExec"))(spName, invars, outvars);
    }
    // The statement with the date parameter name wrapped in the database's date template, as
    // the date mode asks; only whole parameter names are replaced (:d1 leaves :d10 alone).
    QString WrapDateParam(const QString& statement, const QString& name);
    // The three forms of the pending values: literals quoted by QuoteLiteral (normalizeNumbers
    // writes numbers with "."), the plain form of remote login, and ":column" markers with their
    // values in prmList / pTypes.
    void GenerateLiteralLists(bool normalizeNumbers = true);
    void GeneratePlainLists();
    void GenerateParamLists();
    // Binds the values of the parameter form by position through AssignParam.
    void BindParamList();
    // The one quoting of text literals of the write path: prefix, the text in single quotes
    // with inner quotes doubled.
    static QString QuoteLiteral(const QString& prefix, const QString& value);
    // Values of the parameter form, one per bound marker (prmFields holds the same values joined,
    // for readers of that text; binding uses this list, so no value can end it early).
    QStringList prmList;
    void pinsert(const QString& table);
    void pupdate(const QString& table, const QString& where);

    // Rows of a chunked value, each written with its piece in the same statement (dbExpress on
    // PostgreSQL and MariaDB/MySQL; CanWritePieceRows says whether this dataset has them). The
    // pending values are written as the dataset's own update and insert write them.
    bool CanWritePieceRows() const;
    // "update <table> set <pending values>, <fname> = :MemoParam where <where>".
    void UpdateRowWithLob(const QString& table, const QString& where, const QString& fname, const QVariant& value,
                          TFieldType type);
    // One insert of a row per value: the pending values, numberField = first, first + 1, ...
    // and fname = the value.
    void InsertRowsWithLobs(const QString& table, const QString& numberField, int first, const QString& fname,
                            const QList<QVariant>& values, TFieldType type);
    // The large column of the current row of the dbExpress query as bytes (what dReadBlob saves).
    QByteArray dLobBytes(const QString& fname) const;

    // ---- Operation slots, bound once by the constructor (and by SetBuffered) ----------------
    TXField* (TXDS::*XFieldByName)(const QString& s) = nullptr;
    TXParam* (TXDS::*XParamByName)(const QString& s) = nullptr;
    void (TXDS::*xsetsql)(const TStringList& s) = nullptr;
    TStringList* (TXDS::*xgetsql)() = nullptr;
    void (TXDS::*xsetsqltext)(const QString& s) = nullptr;
    QString (TXDS::*xgetsqltext)() = nullptr;
    void (TXDS::*XOpen)() = nullptr;
    void (TXDS::*XClose)() = nullptr;
    void (TXDS::*xexecsql)() = nullptr;
    bool (TXDS::*xeof)() = nullptr;
    bool (TXDS::*xisempty)() = nullptr;
    void (TXDS::*xfirst)() = nullptr;
    void (TXDS::*xnext)() = nullptr;
    TXField* (TXDS::*XFindField)(const QString& s) = nullptr;
    void (TXDS::*XInsert)(const QString& table) = nullptr;
    void (TXDS::*XUpdate)(const QString& table, const QString& where) = nullptr;
    bool (TXDS::*XFindRecord)(const QString& table, const QString& where) = nullptr;
    void (TXDS::*XDelete)(const QString& table, const QString& where) = nullptr;
    bool (TXDS::*XGetActive)() = nullptr;
    void (TXDS::*XSetActive)(bool f) = nullptr;
    void (TXDS::*XAssignParam)(int ParamNo, const QString& ParamValue, const QString& ParamType) = nullptr;
    QString (TXDS::*XStoredProcExec)(const QString& spname, const QString& invars, const QString& outvars) = nullptr;
    QString (TXDS::*XQuote)(const QString& tablename) = nullptr;
    void (TXDS::*XReadMemo)(const QString& fname, const QString& filename) = nullptr;
    void (TXDS::*XWriteMemo)(const QString& fname, const QString& table, const QString& where,
                             const QString& filename) = nullptr;
    void (TXDS::*XReadBlob)(const QString& fname, const QString& filename) = nullptr;
    void (TXDS::*XWriteBlob)(const QString& fname, const QString& table, const QString& where,
                             const QString& filename) = nullptr;
    void (TXDS::*XReadStream)(const QString& fname, const QString& sname, TStringStream& stm) = nullptr;
    void (TXDS::*XWriteStream)(const QString& fname, const QString& table, const QString& where,
                               TStringStream& stm, bool isblob) = nullptr;

    // ---- State ------------------------------------------------------------------------------
    // Pending record edit, filled by the write path.
    QString InsFields, FTypes, InsValues, UpdFields, Updatetable, prmFields, prmValues, pTypes,
        updatecondition, Commands;
    std::unique_ptr<TStringList> Flds, Vals, ParamNames;
    // Where each pending column stands in Flds, by its case-folded name, once a row has more than
    // kFldIndexFrom columns (Submit and ClearEdit keep it; a count that differs from Flds's makes it
    // be built again). Smaller rows are searched in place.
    QHash<QString, int> FFldIndex;
    static constexpr int kFldIndexFrom = 32;
    int FldIndexOf(const QString& name);
    // The columns of the last row cleared, in their order, and how many of the pending columns
    // are those very names so far. A bulk write submits the same columns row after row: a name
    // that continues the pattern is known to be new (the pattern holds no two names alike).
    QStringList FRowPattern;
    int FRowMatched = 0;
    // The CSV column list made for FRowPattern, empty until made.
    QString FRowPatternCsvFields;
    IXMLDocument pdoc; // parameter document of the local-dataset backend
    TXMLNode pnode;
    // The document pnode lives in: pdoc is renewed when an edit is cleared while pnode stays,
    // and a node handle does not keep its document alive.
    IXMLDocument pnodeDoc;
    int prmNo = 0;
    // The last date text Submit converted and its database form, with what the conversion read:
    // a bulk save submits the same moment for many rows.
    QString LastDateText, LastDateDb, LastDateKey;
    TGeneralFunctions* gf = nullptr; // not owned
    QString qvp_dateparams;
    QString LDS_RequestXML;
    bool bIsLOBField = false;
    int GetDataRetries = 0;
    pConnection Connection = nullptr; // not owned
    std::unique_ptr<TXQuery> Dbx;     // driver "dbx"
    std::unique_ptr<TXQuery> Ado;     // driver "ado"
    std::unique_ptr<TClientDataSet> CDS; // buffered mode and the local-dataset backend
    int Tag = 0;
    bool Editing = false, Inserting = false;
    std::function<void(TXDS* Sender)> BeforePost;
    // Called after every successful execsql with the executed statement text.
    std::function<void(const QString& SqlText)> UpdateChanges;
    // Asked when execsql fails: a failure the caller expects and tells of itself (an object that
    // is there already) is not written to the error log; it is raised as any other.
    std::function<bool(const EQvError& e)> FailureExpected;
    QString CDSName;
    // Where values of the pending Edit; the where condition and values of the statement being run.
    TWhereParams EditWhereParams;
    struct TWhereBinding {
        QString where;
        TWhereParams values;
    } WhereBinding;
    // Sets the where condition and values of the running statement for the duration of one call.
    class TWhereScope {
    public:
        TWhereScope(TWhereBinding& slot, const QString& where, const TWhereParams& values)
            : FSlot(slot), FSaved(std::move(slot))
        {
            FSlot = {where, values};
        }
        ~TWhereScope() { FSlot = std::move(FSaved); }
        TWhereScope(const TWhereScope&) = delete;
        TWhereScope& operator=(const TWhereScope&) = delete;

    private:
        TWhereBinding& FSlot;
        TWhereBinding FSaved;
    };

    // ---- Backend routines -------------------------------------------------------------------
    // ADO query.
    TXField* aFieldByName(const QString& s);
    TXField* aFindField(const QString& s);
    TXParam* aParamByName(const QString& s);
    void aSetSql(const TStringList& s);
    TStringList* aGetSql();
    void aSetSqlText(const QString& s);
    QString aGetSqlText();
    void aOpen();
    void aClose();
    void aExecSQL();
    bool aEof();
    bool aIsEmpty();
    void aFirst();
    void aNext();
    bool aGetActive();
    void aSetActive(bool f);
    QString AQuote(const QString& tablename);
    void ApplySqlTimeout();

    // dbExpress query.
    TXField* dFieldByName(const QString& s);
    TXField* dFindField(const QString& s);
    TXParam* dParamByName(const QString& s);
    void dSetSql(const TStringList& s);
    TStringList* dGetSql();
    void dSetSqlText(const QString& s);
    QString dGetSqlText();
    void dOpen();
    void dClose();
    void dExecSQL();
    bool dEof();
    bool dIsEmpty();
    void dFirst();
    void dNext();
    bool dGetActive();
    void dSetActive(bool f);
    QString DQuote(const QString& tablename);

    // Client dataset (buffered mode).
    void cOpen();
    void cClose();
    void cexecsql();
    void AssignCdsParamsToAdoParams();
    void AssignCdsParamsToDbxParams();

    // Client dataset of the local-dataset backend.
    TXField* rFieldByName(const QString& s);
    TXField* rFindField(const QString& s);
    TXParam* rParamByName(const QString& s);
    void rSetSql(const TStringList& s);
    TStringList* rGetSql();
    void rSetSqlText(const QString& s);
    QString rGetSqlText();
    void rclose();
    bool rEof();
    bool rIsEmpty();
    void rFirst();
    void rNext();
    bool rGetActive();
    void rSetActive(bool f);

    // Routines of the write path, the parameter binding, large columns, stored procedures and
    // the local-dataset service (uXDS_Write.cpp, uXDS_Params.cpp, uXDS_Local.cpp).
    void ainsert(const QString& table);
    void aupdate(const QString& table, const QString& where);
    bool afind(const QString& table, const QString& where);
    void adelete(const QString& table, const QString& where);
    void dinsert(const QString& table);
    void dupdate(const QString& table, const QString& where);
    bool dfind(const QString& table, const QString& where);
    void ddelete(const QString& table, const QString& where);
    void cinsert(const QString& table);
    void cupdate(const QString& table, const QString& where);
    void AAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType);
    void DAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType);
    void CAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType);
    void RAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType);
    QString AStoredProcExec(const QString& spname, const QString& invars, const QString& outvars);
    // One output parameter of a SQL Server procedure as the catalogue describes it.
    struct TProcParam {
        QString type;
        int maxLength = 0, precision = 0, scale = 0;
    };
    // The batch that runs a SQL Server procedure with inputs markers :qvin1... and the outputs
    // in declared variables, selected at the end.
    static QString MsSqlProcedureBatch(const QString& name, int inputs, const QList<TProcParam>& outputs);
    QString DStoredProcExec(const QString& spname, const QString& invars, const QString& outvars);
    void aReadMemo(const QString& fname, const QString& filename);
    void aWriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void aReadBlob(const QString& fname, const QString& filename);
    void aWriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void aReadStream(const QString& fname, const QString& sname, TStringStream& stm);
    void aWriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                      bool isblob);
    void dReadMemo(const QString& fname, const QString& filename);
    void dWriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void dReadBlob(const QString& fname, const QString& filename);
    void dWriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void dReadStream(const QString& fname, const QString& sname, TStringStream& stm);
    void dWriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                      bool isblob);
    void ropen();
    void rexec();
    void rinsert(const QString& table);
    void rupdate(const QString& table, const QString& where);
    bool rfind(const QString& table, const QString& where);
    void rdelete(const QString& table, const QString& where);
    void rReadMemo(const QString& fname, const QString& filename);
    void rWriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void rReadBlob(const QString& fname, const QString& filename);
    void rWriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void rReadStream(const QString& fname, const QString& sname, TStringStream& stm);
    void rWriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                      bool isblob);
    // The local-dataset backend's pieces (uXDS_Local.cpp).
    // The parameter object's value on this backend: sets the CDS parameter and mirrors it into
    // the parameter document as element p<index> with its type letter.
    void rSetParam(const QString& Name, const QString& Value);
    void AssignCdsParamsToParamsNode();
    // CDSName, then "~" and the parameter texts (leading empty ones leave no separator).
    QString LocalDataSetKey() const;
    QString LocalFileName(int i) const;
    QString RequestFileName(int i) const;
    // LDS_RequestXML, or when empty a request document of the statement and the parameters.
    QString LocalRequestText() const;
    bool CompareLDSRequest(const QString& file);
    void LoadLocalFile(const QString& file);
    void GetDataFromServer();
        // Removes one inactive Oracle server session of the connection's user; errors are dropped.
    void KillInactiveSession();

private:
    // The slot, or EDatabaseError when the backend binds no routine for the operation.
    template <typename Slot>
    Slot Need(Slot slot, const char* operation) const
    {
        if (!slot)
            NotBound(operation);
        return slot;
    }
    [[noreturn]] void NotBound(const char* operation) const;
    QSqlDatabase Db() const;
    TSqlConnection* ConnObject() const;
    // Runs a write of the parameter form on the connection, which keeps its prepared statement
    // for the next write of the same text.
    void ExecWrite(TXQuery& q) const;
    QString ProbeSql() const;
    bool ConnInTransaction() const;
    // Calls the reconnect callback: True repeats. Raises when the record has none and when the
    // connection was lost inside a transaction (the server has rolled it back, so repeating the
    // statement would write outside the caller's transaction).
    bool Reconnect(const QString& message, bool wasInTransaction);
    void ErrorFileLine(const QString& s) const;
    void SaveLocalLists() const;
    void StoreLocalFile(int i);
    void FinishLocalWrite();
    void BindLocalWhere();
    void RunPieceStatement(const char* marker);
    void rWriteLob(const QString& fname, const QString& table, const QString& where, TFieldType type,
                   const QVariant& value);
    [[noreturn]] void Fail(const QString& message) const;
    void Trace(const QString& s) const;
    void LogError(const QString& marker, const QString& message) const;
    void DateChangeTest();
    bool IsPostgre() const;
    bool PgInTransaction() const;
    // A failure is a lost connection: the connection's state or the error's code says so, or
    // lost-connection words in the message (not PostgreSQL's missing relation) and the connection
    // no longer answers.
    bool IsLostConnection(const ESqlError& e) const;
    bool IsLostConnection(const QString& message) const;
    // Runs work on the query under the PostgreSQL savepoint rule.
    void UnderSavepoint(const std::function<void()>& work);
    QString LowerTablesForExec(const QString& statement) const;
    TXQuery& BackendQuery() const;
    void FillField(const TXQuery& q, int index);
    // Gives CDS the columns of q's result; decimal tells which arrive as exact decimal text.
    void SetCdsColumns(const TXQuery& q, std::vector<char>& decimal);
    void FillCDS(TXQuery& q);
    void BindLocal();
    void BindBuffered();

    QString FName;
    bool fcds = false;
    bool FWantForward = false, FForward = false;
    int FForwardRows = 0;
    std::vector<char> FForwardDecimal;
    bool FAllFromText = false;
    std::unique_ptr<TXField> xfield;
    std::unique_ptr<TXParam> XParam;
};

// The lost-connection words of the engine, and the two texts MariaDB reports a dropped
// connection with ("server has gone away", "lost connection").
bool HasLostConnectionWords(const QString& message);

// A server's message without libpq's echo of the failed statement: the line right after the
// message's first line that shows the statement's line ("LINE 1: ..." in libpq's own language)
// and the line under it that marks the place with "^". Told by its place, not by its words.
QString WithoutStatementEcho(const QString& message);
