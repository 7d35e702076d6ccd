#pragma once
// TEVAL: the platform's expression evaluator.
//
// Every value of the language is a text; a one-letter type travels beside it ("n" number, "c"
// character, "d" date, "t" long text, "s" function result treated as "c", "v" untyped). An
// evaluator owns its variables (registered by name, each keeping its index for the evaluator's
// life), its function table, its prepared expressions and the host events that the program
// hosting it assigns right after creation.
//
// The class is spread over several files:
//   UParse.cpp            construction, variables, the scanner, postfix conversion and the
//                         operators, Evaluate
//   UParse_Prepare.cpp    Prepare / EvalPrepared
//   UParse_Script.cpp     line scripts (EvalExps, EvalExprSet)
//   UParse_Functions.cpp  the function table and the dispatcher, the text, number and date
//                         functions, the host-event functions
//   UParse_AmtWord.cpp    amounts in words
//   UParse_SQL.cpp        the SQL functions and the named cursors of QueryList
//   UParse_Crypto.cpp     the string cipher, file encoding, signing and Redis functions
//
// Extending: a subclass (the platform evaluator) registers further names with RegisterFnc after
// this constructor has run, so the names registered here win for a name registered twice, and
// overrides CallFunction, calling this dispatcher first (DispatchBase tells whether it answered),
// and IsVariable, to resolve further names while scanning.

#include "Errors.h"
#include "StringList.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TDBManager;
class TGeneralFunctions;
class TQvProvider;
class TXDS;
struct TAutoGenRec;
struct TFormatSettings;

// A malformed expression text (braces that do not pair up).
class EParserError : public EQvError {
public:
    using EQvError::EQvError;
};

// The argument slots a1 .. a20 of a call, numbered from 1 as the language numbers them.
class TParamArray {
public:
    static constexpr int Count = 20;
    QString& operator[](int slot) { return FSlots[std::size_t(slot - 1)]; }
    const QString& operator[](int slot) const { return FSlots[std::size_t(slot - 1)]; }
    void Clear()
    {
        for (QString& s : FSlots)
            s.clear();
    }

private:
    std::array<QString, Count> FSlots;
};

// One function entry: an entry of the function table, or a call being collected or prepared.
struct TFunctions {
    QString Fname;     // lower case
    QChar FType;       // result type letter
    TParamArray FParam;
    int FParamCount = 0;
    int FParamIndex = 1; // the next argument slot
    // What the trace must not show: the function's arguments (a plain text, a password), its
    // result (a deciphered text), and, for a call, whether it sits inside the arguments of a
    // call whose arguments are secrets (its arguments and result are then parts of those).
    bool SecretArgs = false;
    bool SecretResult = false;
    bool InSecretArgs = false;
};
using PFunctions = TFunctions*;

// One token of a prepared list, as the evaluation of that list reads it. Kept beside the texts
// of TPrep so that a run needs neither to parse the texts again nor to change them.
struct TPrepToken {
    enum TKind : unsigned char { tkLiteral, tkVariable, tkOperator, tkOther, tkCallResult };
    TKind Kind = tkOther;
    QChar Type;      // type letter of a literal or other token (a variable's comes from the variable)
    QChar Op;        // the operator character
    int Index = -1;  // variable index, or the PrepList position of the call whose result this is
    QString Text;    // literal or other token text
    // A number written in the expression, read once for the decimal separator it was read with.
    mutable QChar NumSeparator;
    mutable bool IsNumber = false;
    mutable double Num = 0;
};

// One entry of PrepList: an argument list, a call, or the final list of a prepared expression.
struct TPrep {
    int num = 0;                  // handle of the expression the entry belongs to
    int pIndex = -1;              // argument list: the slot of the call it feeds
    PFunctions FCall = nullptr;   // call entry and its argument lists: the call
    bool HasList = false;         // false for a call entry
    QStringList ExprList;         // postfix tokens
    QStringList ExprTypeList;     // one type letter per token
    QStringList OrgList;          // ExprList as prepared
    QString TypeString;           // one kind letter per token: c, v, o or u
    std::unique_ptr<TFunctions> OwnedCall; // set on the call entry, which owns the call
    std::vector<TPrepToken> Code; // the tokens as a run reads them
    // Whether the list is arithmetic on numbers only (see TEVAL::RunNumberList), as found for
    // the variables of LaneGeneration and the decimal separator LaneSeparator.
    quint64 LaneGeneration = 0;
    QChar LaneSeparator;
    bool NumberLane = false;
    // Such a list as its operations on doubles, in postfix order, the last one giving the
    // list's value. Each operand is read where it is: a variable's number, a call's result, a
    // number written in the expression, or the value of an earlier operation, kept on a stack.
    struct TLaneOperand {
        enum TKind : unsigned char { loStack, loVariable, loCallResult, loNumber };
        TKind Kind = loNumber;
        int Index = -1; // variable index, or the PrepList position of the call
        double Num = 0; // a number written in the expression
    };
    struct TLaneOp {
        enum TKind : unsigned char { lsAdd, lsSub, lsMul, lsDiv };
        TKind Kind = lsAdd;
        TLaneOperand Left, Right;
    };
    std::vector<TLaneOp> Lane;
    // The handle's only entry: a list that feeds no call (set when the expression is prepared).
    bool Alone = false;
};
using pPrep = TPrep*;

// Host events. An unassigned event makes its function do nothing, or run the evaluator's own
// operation where there is one.
using TOnSQLGet = std::function<void(const QString& SQLName, const QString& FieldName, QString& ResultStr)>;
using TOnFireSql = std::function<void(const QString& SQLName, const QString& SqlText)>;
using TOnFindRecord = std::function<void(const QString& SQLName, const QString& SearchField,
                                         const QString& SearchValue, QString& found)>;
using TOnSetProgress = std::function<void(const QString& s)>;
using TOnDOMRP = std::function<void(const QString& sdate, const QString& edate)>;
using TOnDisplayMessage = std::function<void(const QString& s, const QString& HideStatusBar)>;
using TOnSQLPost = std::function<QString(const QString& SQLText, const QString& Target, const QString& GroupField,
                                         const QString& PrimaryField, const QString& SQLName)>;
using TOnExportSQL = std::function<void(const QString& SQLText, const QString& FormatString, const QString& FileName,
                                        const QString& Delimiter, const QString& withheader)>;
using TOnPostFromIview = std::function<QString(const QString& Target, const QString& GroupField,
                                               const QString& PrimaryField, const QString& Map)>;
using TOnDownLoadAttachment = std::function<void(const QString& Transid, const QString& RecordId,
                                                 const QString& AttachmentNames, const QString& FilePath)>;
using TCreateTStruct = std::function<QString(const QString& transid)>;
using TDeleteTStructure = std::function<QString(const QString& sname)>;
using TOnDeleteStructureWithDC = std::function<QString(const QString& sname)>;
using TOnCopyFileFromTableToFolder = std::function<void(const QString& TblName, const QString& FolderName)>;
using TOnOpenTstruct = std::function<QString(const QString& pName, const QString& pShowin, const QString& pFieldValues)>;
using TOnOpenIview = std::function<QString(const QString& pName, const QString& pShowIn, const QString& pFieldValues)>;
using TOnSave = std::function<QString()>;
using TOnPdf = std::function<QString(const QString& Source, const QString& formname, const QString& pdffilename,
                                     const QString& showpdf, const QString& dsign, const QString& printpdf,
                                     const QString& savetodb)>;
using TOnShowMessage = std::function<QString(const QString& msg)>;
using TOnPrintForm = std::function<QString(const QString& Source, const QString& PrintFormName)>;
using TOnPreviewForm = std::function<QString(const QString& Source, const QString& PreviewFormName,
                                             const QString& PFormFileName, const QString& SavetoDB)>;
using TOnCancelTransaction = std::function<QString(const QString& rem)>;
using TOnDeleteTransaction = std::function<QString()>;
using TOnLoadTransaction = std::function<QString(const QString& pName, const QString& pShowin, const QString& pFieldValues)>;
using TOnViewAttachment = std::function<QString(const QString& AttachmentFormName)>;
using TOnImportIntoGrid = std::function<QString(const QString& ImpTsName, const QString& FieldValues,
                                                const QString& Separator, const QString& MapinFile)>;
using TOnCSVImporting = std::function<QString(const QString& name, const QString& primaryfield,
                                              const QString& groupfield, const QString& fieldvalues,
                                              const QString& mapinfile, const QString& separator)>;
using TOnPost = std::function<QString(const QString& name, const QString& groupcol, const QString& FieldValue)>;
using TOnCloseWindow = std::function<void()>;
using TOnClearForm = std::function<void(const QString& Transid, const QString& Params)>;
using TOnPostFromSqlResult = std::function<QString(const QString& pName, const QString& sql, const QString& fieldvalues,
                                                   const QString& groupfield, const QString& primaryfield)>;
using TOnExcelImport = std::function<QString(const QString& fieldvalues, const QString& mapinfile,
                                             const QString& groupfield, const QString& primaryfield,
                                             const QString& pname)>;
using TOnSetValueInScript = std::function<QString(const QString& FieldValues)>;
using TOnFieldAccess = std::function<void(const QString& dcvalues, const QString& fieldvalues,
                                          const QString& btnvalues, const QString& readonlytrans)>;
using TOnPageLoad = std::function<QString(const QString& pname, const QString& fieldvalues)>;
using TOnPageOpen = std::function<QString(const QString& pname, const QString& fieldvalues)>;
using TOnDoAttach = std::function<QString(const QString& AttachmentNameWithPath)>;
using TOnFTPUploadDownload = std::function<QString(const QString& ftpaddress, const QString& pusername,
                                                   const QString& ppassword, const QString& sfilepath,
                                                   const QString& tfilepath, const QString& pdojob,
                                                   const QString& pdel)>;
using TOnNotify = std::function<QString(const QString& NotifyTo, const QString& NotifyTitle, const QString& NotifyText,
                                        const QString& NotifyOptions, const QString& NotifyStatus,
                                        const QString& OnClickData)>;
using TOnExecuteStoredProc = std::function<void(const QString& name, const QString& input, const QString& output)>;
using TOnSQLNext = std::function<void(const QString& SQLName)>;
using TOnSQLRecCount = std::function<int(const QString& SQLName)>;
using TOnSQLBof = std::function<QString(const QString& SQLName)>;
using TOnSQLEof = std::function<QString(const QString& SQLName)>;
using TOnSQLFirst = std::function<void(const QString& SQLName)>;
using TOnSQLLast = std::function<void(const QString& SQLName)>;
using TOnSQLPrior = std::function<void(const QString& SQLName)>;
using TOnFilesToDB = std::function<void(const QString& sFileName)>;
using TOnConvertExcelToCsvFile = std::function<QString(const QString& eFilePath, const QString& eFileName,
                                                       const QString& tfilepath, const QString& tfilename)>;
using TOnReadTStructDef = std::function<QString(const QString& sTransid)>;
using TOnWriteTStructDef = std::function<QString(const QString& sTransid, const QString& sXML)>;
using TOnDeleteTStructDef = std::function<QString(const QString& sTransId, bool bIsAppSchema,
                                                  const QString& sDelTransTables)>;
using TOnReadIviewDef = std::function<QString(const QString& sTransid)>;
using TOnDeleteIviewDef = std::function<QString(const QString& sTransid, bool bIsAppSchema)>;
using TOnReadQvGloDef = std::function<QString()>;
using TOnDoSaveAsStructure = std::function<void(const QString& sType, const QString& OldTransId,
                                                const QString& NewTransId, const QString& NewTransCaption)>;
using TOnQvDisableControls = std::function<QString(const QString& ConrolList)>;
using TOnQvEnableControls = std::function<QString(const QString& ConrolList)>;
using TOnQvUnhideControls = std::function<QString(const QString& ConrolList)>;
using TOnQvHideControls = std::function<QString(const QString& ConrolList)>;

class TEVAL {
public:
    // gf is the session's settings object (required; borrowed). QvPro is the session's
    // definition store, kept for the functions that read definitions; it may be nullptr while
    // those are not used. An evaluator made this way has no database session: its SQL functions
    // that would run a statement raise.
    explicit TEVAL(TGeneralFunctions* gf, TQvProvider* QvPro = nullptr);
    // An evaluator on a database session (borrowed), whose settings object it uses. The SQL
    // functions run their statements on this session. Hosts normally reach the session through
    // the definition store (its dbm); this form serves hosts that hold a session without a store,
    // and the store's path is meant to sit on it: creating an evaluator over a store comes down
    // to this constructor with the store's session, because the SQL functions ask Session() only.
    explicit TEVAL(TDBManager& Session, TQvProvider* QvPro = nullptr);
    virtual ~TEVAL();
    TEVAL(const TEVAL&) = delete;
    TEVAL& operator=(const TEVAL&) = delete;

    // ---- The two overridable operations ---------------------------------------------------
    // The function dispatcher: Params holds a1 .. a20; Result is written only by functions that
    // have one. A name this dispatcher does not answer leaves Result alone and raises nothing.
    virtual void CallFunction(const QString& FncName, TParamArray& Params, int ParamCount, QString& Result);
    // The scanner's variable check for the token being closed (the current token of ExpList).
    virtual bool IsVariable(const QString& Token);

    // ---- Variables ------------------------------------------------------------------------
    // Declares a variable or updates the value of an existing one (whose type letter stays);
    // returns its index, -1 for an empty name.
    int RegisterVar(const QString& VarName, QChar VarType, const QString& Value);
    // RegisterVar for a variable registered before at Index (what RegisterVar returned): the
    // same effect without looking the name up; RegisterVar itself when Index no longer holds
    // that name. For a loop that sets one variable by name again and again.
    int RegisterVarAt(int Index, const QString& VarName, QChar VarType, const QString& Value);
    void SetVarValue(int posn, QChar VarType, const QString& value);
    // The value of a variable; "" for an unknown name. Sets LastVarType.
    QString GetVarValue(const QString& VarName);
    // GetVarValue for a variable registered before at Index: the same answer without looking
    // the name up; GetVarValue itself when Index no longer holds that name.
    QString GetVarValueAt(int Index, const QString& VarName);
    QString IsEmpty(const QString& value) const;
    QString IsEmptyValue(const QString& Value, const QString& DataType) const;
    QString IsVarEmpty(const QString& VarName);
    // Replaces all variables with copies of the source's (nothing happens without a source).
    void Assign(const TEVAL* source);
    QString GetNumber(const QString& s) const;
    void RegisterFnc(const QString& FncName, QChar FncType);

    // The variable lists, read-only: names (lower case), values, type letters and zero marks,
    // all by index.
    const QStringList& Varlist() const { return FVarlist; }
    const QStringList& Values() const { return ValueList; }
    const QString& VarTypeStr() const { return FVarTypeStr; }
    const QString& ZeroMarks() const { return ZeroValue; }
    int VarCount() const { return int(FVarlist.size()); }
    // The index of a variable, -1 when unknown (case is ignored).
    int VarIndex(const QString& VarName) const;
    // Whether the variable holds a secret, which the trace never shows: a setting the session
    // names in gf->SecretVars, or a value that came from a secret (a deciphered text, a value
    // read from Redis, or what an evaluation computed from one).
    bool VarIsSecret(int index) const { return FSecretVars.contains(index); }
    // The function table in registration order.
    const std::vector<std::unique_ptr<TFunctions>>& ValidFncList() const { return FValidFncList; }

    // ---- Evaluation -------------------------------------------------------------------------
    // Evaluates the text; the result is in Value and its type in ExpressionType. False with
    // ErrorMsg on failure, except that an error a host event left in gf.ErrorInActionExecution
    // is raised.
    bool Evaluate(const QString& Expr);
    // The reading of a number text by the numeric operators; 0 (with an error-file line) for a
    // text that is not a number.
    double Val(const QString& StrNum);
    // The tokens of Expr that are in varnames, each followed by ",".
    QString VarsUsedInExpr(const QString& Expr, const TStringList& varnames);

    // ---- Prepared expressions -----------------------------------------------------------------
    // Scans and converts once; returns the handle, -1 when the expression cannot be scanned.
    int Prepare(const QString& Expr);
    // Computes a prepared expression with the variables' current values; false for handle -1.
    bool EvalPrepared(int handle);
    bool IsFunctionUsed(const QString& s) const;
    const std::vector<std::unique_ptr<TPrep>>& PrepList() const { return FPrepList; }

    // ---- Scripts ----------------------------------------------------------------------------
    void EvalExps(TStringList* slist);
    void EvalExprSet(int startpos);
    // A loop that goes round more often than this stops its script with an error.
    int MaxLoopIterations = 1000000;

    // ---- Text, number and date operations -----------------------------------------------------
    QString Upper(const QString& Str) const;
    QString Lower(const QString& Str) const;
    QString DTOC(double PDate);
    QString MandY(double PDateTime);
    QString CMonthYear(double Dt);
    double CTOD(const QString& PDate);
    double Rnd(double Frm, int RV) const;
    double Round(double Num, int D) const;
    QString Stuff(const QString& Str1, const QString& Str2, int P);
    QString SubStr(const QString& S, int Sposn, int Num) const;
    QString IIF(bool BoolExpression, const QString& True_Res, const QString& False_Res) const;
    QString Str(double Num);
    double AddToDate(double Dt, int count) const;
    double AddToMonth(double Dt, int N);
    double LastDayOfMonth(double Dt) const;
    double ValidEncodeDate(int y, int m, int d);
    double DaysElapsed(const QString& D1, const QString& D2);
    double TimeElapsed(const QString& T1, const QString& T2);
    QString AddToTime(const QString& Timestr, double AddTime) const;
    QString Eval(const QString& Expr);
    QString Lpad(const QString& str, int Width, QChar padChar) const;
    QString Rpad(const QString& str, int Width, QChar padChar) const;
    qint64 QvpCeil(double val) const;
    qint64 QvpFloor(double val) const;
    int Days360(double StartDate, double EndDate, const QString& Method) const;
    int NetWorkDays(double StartDate, double EndDate, int Holidays, const QString& Method) const;
    QString EvaluatePower(double x, double y);
    QString ExtractNum(const QString& s) const;

    // ---- Amounts in words -----------------------------------------------------------------
    QString AmtWord(double Act_Num);
    QString CurrAmtWord(double Act_Num, const QString& CurcyName, const QString& SubCurcyName, bool MRep,
                        int DecWidth);

    // ---- SQL --------------------------------------------------------------------------------
    // Puts variable values into the statement set on Q: brace macros as text (a name, a comma
    // list of names or a number; any other value raises), colon parameters as bound values.
    void ReplaceParams(TXDS* Q);
    // Binds the colon parameters of the statement set on Q to the variables of the same names,
    // with their types; the statement itself is left as it is.
    void BindParams(TXDS* Q);
    // The ":name" parameters of an SQL text (after its brace macros), comma-separated.
    QString ExtractQueryParams(const QString& sqltext);
    // The statement with every "{name}" replaced by the value of that variable, as text; a
    // value is checked as ReplaceParams says and never searched for macros itself.
    QString ReplaceBraceMacros(const QString& sql);

    // ---- Files and folders; query results to text files (UParse_Files.cpp) -----------------
    // Paths and texts of the file functions may be ":" + a variable name. They report their
    // failures to the error file and the trace and go on, except where noted.
    void CreateFile(const QString& pFileName, const QString& pText, const QString& pAppend);
    void RemoveFile(const QString& pFileName);
    void CloneFile(const QString& pSource, const QString& pTarget, const QString& pFailIfExists);
    // Raises for a missing source folder and a target folder that cannot be made.
    void CloneDir(const QString& pSource, const QString& pTarget);
    // Raises for a target folder that cannot be made.
    void XCopyFile(const QString& pSource, const QString& pTarget, const QString& pReplace);
    void XCopyDir(const QString& pSource, const QString& pTarget);
    void DeleteDir(const QString& pFolder);
    QString GetCsvHeader(const QString& FileName);
    // "" when written, otherwise the failure's message (nothing is written then).
    QString SaveSqlResult(const QString& SQLText, const QString& FileName, const QString& Delimiter);
    // Raises what the dataset or the file raises.
    void ExportSQL(const QString& SQLText, const QString& FormatString, const QString& FileName,
                   const QString& Delimiter, const QString& WithHeader);

    // ---- Tables, bulk statements, stored procedures, tree checks, dependency lists ---------
    // (UParse_Tables.cpp)
    // The column definition of constructtable: the name and the type text of the type letter,
    // width and decimals on the database type key ("ms sql", "mysql", "postgre", "access",
    // anything else Oracle's).
    static QString ColumnDefinition(const QString& Name, const QString& TypeLetter, int Width, int Decimals,
                                    const QString& DbType);
    // "create table <table>( <definitions> )".
    static QString CreateTableStatement(const QString& Table, const QStringList& Definitions);
    // Whether "Select * from <NAME> where 1=2 " opens on Q (left open); a failure is logged.
    bool TableFound(const QString& name, TXDS* Q);
    // Creates the table from the column-list select, or adds (and, when the user agrees,
    // recreates) the columns it lacks; failures are logged and shown, never raised.
    void ConstructTable(const QString& ColumnListSql, const QString& Table);
    // Runs the statements a select returns; empty, or the first failing statement's message.
    QString BulkExecute(const QString& ListSql);
    // bulkexecute as the language calls it: a failure is raised in a service and shown
    // otherwise, and its message is the result.
    QString CallBulkExecute(const QString& ListSql);
    // Writes the variables into a row of each table, found by its search fields.
    void PostToTable(const QString& Tables, const QString& SearchFields, const QString& NoAppendStr);
    // Calls a stored procedure with the literals and variable values of Inputs; its output
    // parameters become character variables. Always "false".
    QString DoStoredProc(const QString& ProcName, const QString& Inputs, const QString& Outputs);
    // The parameter text of DoStoredProc: each literal or variable value followed by "~".
    QString StoredProcInputs(const QString& Inputs);
    // The consistency check of the account tree <prefix>tree; empty when it is sound.
    QString VerifyTree(const QString& Prefix);
    // Fills the deps column of the dirty rows of a dependency table.
    void SetDeps(const QString& Table);
    QString ConvertMD5(const QString& s) const;
    // a mod b, the sign of a; raises for b = 0.
    QString Mod(int a, int b) const;

    // ---- Numbers given after a save (UParse_AutoNumbers.cpp) --------------------------------
    // Gives arec its number (the parent's for kind "auto", else from the sequence table, whose
    // row stays locked until the caller's transaction ends) and writes it into the saved row.
    // Runs on the evaluator's session, or on the store's when the evaluator has none.
    void AutoGenPost(TAutoGenRec* arec, TQvProvider* Provider);
    // The number of a record with a dynamic prefix; makes the prefix's sequence row when missing.
    QString GetPrefixFieldValue(TAutoGenRec* arec, TQvProvider* Provider);

    // ---- State ------------------------------------------------------------------------------
    QString ErrorMsg;
    QString Value;
    int Error = 0;
    QChar ExpressionType = u'v';
    QString LastVarType;
    QString Expression;

    TOnSQLGet OnSQLGet;
    TOnFireSql OnFireSQL;
    TOnFindRecord OnFindRecord;
    TStringList* ExprSet = nullptr; // the script of EvalExprSet; not owned
    TStringList Varsused;           // every variable name met by the scanner, lower case, once
    // Dry run: evaluations only learn which variables an expression reads. A function that
    // reaches outside the evaluator (statements, files, HTTP, Redis, processes, forms and
    // definitions) is not called and gives an empty value of its type ("0" for a number); its
    // arguments are still evaluated, so the variables in them count in Varsused.
    bool DryRun = false;
    // Whether a call of the function (lower case) reaches outside the evaluator; a platform
    // evaluator adds its own functions.
    virtual bool HasSideEffects(const QString& FncName) const;
    TOnSetProgress SetProgress;

    TOnDOMRP OnDoMRP;
    TOnDisplayMessage OnDisplayMessage;
    TOnSQLPost OnSQLPost;
    TOnExportSQL OnExportSQL;
    TOnPostFromIview OnPostFromIview;
    TOnDownLoadAttachment OnDownLoadAttachment;
    TCreateTStruct OnCreateTStruct;
    TDeleteTStructure OnDeleteTStructure;
    TOnDeleteStructureWithDC OnDeleteStructureWithDC;
    TOnCopyFileFromTableToFolder OnCopyFileFromTableToFolder;
    TOnOpenTstruct OnOpenTstruct;
    TOnOpenIview OnOpenIview;
    TOnSave OnSave;
    TOnPdf OnPdf;
    TOnShowMessage OnShowMessage;
    TOnPrintForm OnPrintForm;
    TOnPreviewForm OnPreviewForm;
    TOnCancelTransaction OnCancelTransaction;
    TOnDeleteTransaction OnDeleteTransaction;
    TOnLoadTransaction OnLoadTransaction;
    TOnViewAttachment OnViewAttachment;
    TOnImportIntoGrid OnImportIntoGrid;
    TOnCSVImporting OnCSVImporting;
    TOnPost OnPost;
    TOnCloseWindow OnCloseWindow;
    TOnClearForm OnClearForm;
    TOnPostFromSqlResult OnPostFromSqlResult;
    TOnExcelImport OnExcelImport;
    TOnSetValueInScript OnSetValueInScript;
    TOnFieldAccess OnFieldAccess;
    TOnPageLoad OnPageLoad;
    TOnPageOpen OnPageOpen;
    TOnDoAttach OnDoAttach;
    TOnFTPUploadDownload OnFTPUploadDownload;
    TOnNotify OnNotify;
    TOnExecuteStoredProc OnExecuteStoredProc;
    TOnSQLNext OnSQLNext;
    TOnSQLRecCount OnSQLRecCount;
    TOnSQLBof OnSQLBof;
    TOnSQLEof OnSQLEof;
    TOnSQLFirst OnSQLFirst;
    TOnSQLLast OnSQLLast;
    TOnSQLPrior OnSQLPrior;
    TOnFilesToDB OnFilesToDB;
    TOnConvertExcelToCsvFile OnConvertXLToCsvFile;
    TOnReadTStructDef OnReadTStructDef;
    TOnWriteTStructDef OnWriteTStructDef;
    TOnDeleteTStructDef OnDeleteTStructDef;
    TOnReadIviewDef OnReadIviewDef;
    TOnDeleteIviewDef OnDeleteIviewDef;
    TOnReadQvGloDef OnReadQvGloDef;
    TOnDoSaveAsStructure OnDoSaveAsStructure;
    TOnQvDisableControls OnQvDisableControls;
    TOnQvEnableControls OnQvEnableControls;
    TOnQvUnhideControls OnQvUnhideControls;
    TOnQvHideControls OnQvHideControls;

    TQvProvider* qvp = nullptr;     // the session's definition store (borrowed; may be absent)
    // The database session of the SQL functions (borrowed); nullptr for an evaluator without one.
    TDBManager* Session() const { return FSession; }
    TGeneralFunctions* gf = nullptr; // the session's settings object (borrowed)
    bool raiseonactionerr = false;   // scripts stop at the first failing line
    QString ExpSqlFileName, FilesGeneratedByFunctions;
    bool firstCall = true;
    TStringList MemVarList, MemValList;
    QString MemTypeStr;
    // Named SQL cursors ("Expr_" + name); owned, closed and freed with the evaluator.
    QList<TXDS*> QueryList;

    // Working datasets and values of the table-posting and after-save numbering functions.
    TXDS* CopyTable = nullptr;
    TXDS* CopyPost = nullptr;
    TXDS* QLockSeq = nullptr;
    TXDS* ModTable = nullptr;
    TXDS* QSeq = nullptr;
    QList<TXDS*> CopyTables;
    TStringList CopyRecordIds;
    TStringList loops, loopcond;
    QString NoAppend;
    TAutoGenRec* autorec = nullptr;
    // Frees the datasets above (CopyTables, CopyPost, ModTable, QSeq, QLockSeq) with the
    // evaluator (UParse_Tables.cpp).
    struct TTableDatasets {
        TEVAL* Owner;
        ~TTableDatasets();
    };
    TTableDatasets FTableDatasets{this};

    // ---- Ciphers, encodings, signatures and Redis (UParse_Crypto.cpp) ------------------------
    // encryptstr and decryptstr: Text, or the value of the variable it names after a leading
    // ":", under the session's string cipher and its key text (gf->EncryptStr, DecryptStr). A
    // cipher text without blocks (its length field alone) deciphers to the empty text.
    QString EncryptStr(const QString& Text);
    QString DecryptStr(const QString& Text);
    // The whole file as one line of base64; EQvError when it cannot be read.
    QString FileEncode64(const QString& FileName) const;
    // The RSA-SHA1 signature of Msg under an unencrypted PEM private key, as base64 (TSignSHA1).
    QString SignSHA1_B64(const QString& PrivateKey, const QString& Msg) const;
    // Through the session's Redis service: an empty host or password stands for the configured
    // one. A failure is written to the error file and raised as "Error in SetToRedis." (and so
    // on) followed by its message. The delete removes exactly the key named, never a pattern.
    void SetToRedis(const QString& HostName, const QString& KeyName, const QString& KeyValue, const QString& pwd,
                    int timeout);
    void SetToRedis(const QString& KeyName, const QString& KeyValue);
    QString GetFromRedis(const QString& HostName, const QString& KeyName, const QString& pwd);
    QString GetFromRedis(const QString& KeyName);
    void DeleteFromRedis(const QString& HostName, const QString& KeyName, const QString& pwd);
    void DeleteFromRedis(const QString& KeyName);

    // ---- Workbook, CSV and text conversions (UParse_Convert.cpp) ------------------------------
    // The active sheet of the workbook eFilePath + eFileName written as CSV to tfilepath +
    // tfilename (a folder without a trailing "/" gets one; an empty folder leaves the bare name).
    // Every conversion writes its failure as its name + " Error : " + message to the error file
    // and the trace and never fails the evaluation. The binary .xls is neither read nor written.
    void ConvertExcelToCSVFile(const QString& eFilePath, const QString& eFileName, const QString& tfilepath,
                               const QString& tfilename);

private:
    // Converts or copies a1 to a2 by their extensions: xls/xlsx to csv, csv to xls/xlsx, csv to
    // txt and back; an existing a2 only when a3 is "true" or "t".
    void ConvertFile(const QString& a1, const QString& a2, const QString& a3);
    void ConvertCSVToExcelFile(const QString& Source, const QString& Target, const QString& Flag);
    // Nothing to close: no spreadsheet program is started.
    void CloseSpreadsheetApp();

protected:
    // The language's settoredis, getfromredis and deletefromredis: the full form (host first)
    // when any argument after the short form's is given, else the short form.
    void SetToRedisFunction(const TParamArray& Params);
    QString GetFromRedisFunction(const TParamArray& Params);
    void DeleteFromRedisFunction(const TParamArray& Params);
    // What the trace shows in place of a secret.
    static const QString& SecretMask();
    // The text a trace line shows for a result: once a secret came into an evaluation (a
    // deciphered text, a value read from Redis, a secret variable), no later result of it is
    // written out (each may hold the secret).
    QString TracedResult(const QString& Result) const;
    // The expression as the trace shows it: the argument lists of calls whose arguments are
    // secrets are masked.
    QString TracedExpression(const QString& Expr) const;
    // A secret came into the current evaluation: its value is remembered (a variable that
    // receives it becomes secret too) and later results are not traced.
    void NoteSecret(const QString& value);
    // Whether Index holds the variable of that name (the check of the *At forms).
    bool HoldsVarAt(int Index, const QString& VarName) const;
    // A variable was written: it is secret while it holds a secret text of the current (or the
    // last) evaluation, or always when it is a secret setting.
    void NoteVarWritten(int index, const QString& value)
    {
        if (FSecretInEvaluation || !FSecretVars.isEmpty())
            MarkVarWritten(index, value);
    }
    void MarkVarWritten(int index, const QString& value);
    // Marks the cipher, signature and Redis functions of the table (UParse_Crypto.cpp).
    void MarkSecretFunctions();
    // Runs a call through CallFunction; while it runs, trace lines of the function itself are
    // masked when its arguments may hold a secret. Afterwards its result counts as a secret when
    // the function's result is one, when it is part of secret arguments or when a secret came in
    // before it; a failure of a call with secret arguments is not traced either.
    void RunCall(TFunctions& Call, QString& Result);
    bool FSecretInEvaluation = false; // a secret came into the current evaluation
    QStringList FSecretTexts;         // the secret texts of the current evaluation
    QHash<int, bool> FSecretVars;     // index of a secret variable -> pinned (a secret setting)
    bool FSecretCarried = false;      // the next Evaluate computes a text that came from a secret
    bool FMaskCallTraces = false;     // trace lines of the running call are masked
    // Scanning: per open call, whether its arguments are secrets, and how many such are open.
    std::vector<char> FOpenCallSecret;
    int FSecretCallDepth = 0;

public:
    // The built-in statement and cursor behaviour of firesql, sqlget, findrecord and the cursor
    // functions on QueryList (UParse_SQL.cpp). A host that serves those events binds its own
    // values first and then runs these.
    void DoFireSQL(const QString& SQLName, const QString& SqlText);
    QString DoSQLGet(const QString& SQLName, const QString& FieldName);
    QString DoFindRecord(const QString& SQLName, const QString& SearchField, const QString& SearchValue);
    void SQLNext(const QString& SQLName);
    void SQLPrior(const QString& SQLName);
    void SQLFirst(const QString& SQLName);
    void SQLLast(const QString& SQLName);
    int SQLRecCount(const QString& SQLName);
    QString SQLEof(const QString& SQLName);
    QString SQLBof(const QString& SQLName);

protected:
    // One token of the expression being scanned. Operand is set for tokens that stand for a
    // value (literals, variables, numbers, names, call results): whatever their text, they never
    // act as an operator, bracket or argument separator.
    struct TToken {
        QString Text;
        QChar Type = u'v';
        bool Operand = false;
        bool Literal = false;
        int VarIndex = -1; // a variable token while preparing
    };

    // The base dispatcher; true when it answered the (lower-case) name.
    bool DispatchBase(const QString& Name, TParamArray& Params, QString& Result);
    // Writes gf.Qvp_logstr + "\uParse\" + routine + " - " + message to the session's error file.
    void LogError(const QString& Routine, const QString& Message) const;
    // Whether trace lines go anywhere: callers build a trace text only then.
    bool TraceOn() const;
    // Writes a trace line through the session's trace writer.
    void Trace(const QString& s) const;

    // The token being built while scanning.
    TToken& CurrentToken() { return ExpList[std::size_t(ExpIndex)]; }

    // The SQL functions (UParse_SQL.cpp).
    QString GetDelimitedStr(const QString& sql, const QString& FieldName, const QString& Delimiter);
    void SQLRegVar(const QString& sql, const QString& direct);
    TXDS* FindQuery(const QString& SQLName) const;
    // The session with a connection, or EQvError ("SQL functions need a database session").
    TDBManager& NeedSession() const;
    void FreeQueryList();

    // Material requirements planning (UParse_MRP.cpp): domrp plans the demands between the two
    // dates (blank: the first and the last demand date) into MRPTABLE. A failure is logged, not
    // raised, so the expression goes on.
    void DoMRP(const QString& sdate, const QString& edate);

    // A file function's failure: prefix + error to the error file (unless ToLog is false) and
    // the trace (UParse_Files.cpp).
    void ReportFileError(const QString& Prefix, const QString& Error, bool ToLog = true);

    // Functions whose work this build does not have yet (files, ciphers, Redis, tables, jobs).
    [[noreturn]] void FunctionNotAvailable(const QString& Name) const;

    // The sets of character classes.
    QString Operators;  // # $ & * + - / < = > |
    QString Delimiters; // blank ( ) ,
    QString numbers;    // - . (or ,) 0 .. 9
    // Variable values, by index. Write them through RegisterVar and SetVarValue (or assign a new
    // text): the evaluator keeps the number it last read from each text and recognises a text
    // by its storage, so a text changed in place would keep its old number.
    QStringList ValueList;
    QString ZeroValue;
    int ExpStrPos = 0;

    // Scanner and postfix working state.
    std::vector<std::unique_ptr<TFunctions>> FncList;
    QString Bracket;
    std::vector<TToken> ExpList;
    int ExpIndex = 0;
    int StrCount = 0;
    bool DynamicCompute = false;
    std::vector<TToken> FunList;
    std::vector<TToken> StkList;
    std::vector<TToken> Cpf;
    // An operand of the postfix evaluation. A number that an operator computed keeps its value
    // beside its text, so that the next operator does not read the text back; the text is made
    // only when something needs it (Val of that text gives Num exactly).
    struct TOperand {
        enum TNumKind : unsigned char { nkText, nkGeneral, nkMask };
        QString Text;
        double Num = 0;
        TNumKind NumKind = nkText; // nkGeneral: Text is FloatToStr(Num); nkMask: the mask text of Num
        bool HasText = true;
        int VarIndex = -1;         // the text is the value of this variable
        // Num is the value of the text (a number written in the expression, or a variable's
        // text whose number was read before).
        bool NumKnown = false;
        // A variable's value or a text of the list is read in place while a prepared list runs
        // (nothing can change them then); Text is unused while this is set.
        const QString* Ref = nullptr;
        const QString& Str() const { return Ref ? *Ref : Text; }
    };
    std::vector<TOperand> OperandStack;
    // The operand slots of a prepared list, reused from one run to the next.
    std::vector<TOperand> FPrepStack;
    QChar CallType = u'n'; // "n" evaluate now, "p" prepare, "e" evaluate a prepared expression
    int Prepnum = 0;

private:
    void Scan();
    void CloseToken(bool& Literal);
    void EvaluateCalls();
    void InfixToPostfix(const std::vector<TToken>& Input);
    QString EvalPostfix();
    void Operate(QChar Op, TOperand& L, TOperand& R, QChar OpType, bool Last = false);
    // (UParseOperate.h)
    inline bool KeepsNumber(bool General, double x) const;
    inline void SetArithmetic(char16_t Op, TOperand& L, double x, bool Last);
    bool OperateKnownNumbers(char16_t Op, TOperand& L, TOperand& R, bool Last);
    const QString& OperandText(TOperand& O);
    QString TakeText(TOperand& O);
    // The operand's text into Out (whose storage a number's text reuses); the operand's own
    // text may be moved away.
    void StoreText(TOperand& O, QString& Out);
    double OperandNumber(TOperand& O);
    double OperandTextNumber(TOperand& O);
    double ValText(const QString& StrNum, bool Plain);
    // (Dec: the decimal separator of the process's format settings.)
    bool NumbersPlain(QChar Dec) const;
    void StorePrepList(PFunctions Call);
    void CompilePrepared(int Handle);
    void RebindPrepared(int Handle);
    // Runs one list of a prepared expression; its value is written over Out. With Number given,
    // NumberKnown tells whether the value is a plain number and Number holds what its text
    // reads as.
    // (LaneTried: RunNumberList has already been tried on the list, and failed.)
    void RunPrepList(TPrep& Entry, std::vector<QString>& CallResults, int Handle, QString& Out,
                     double* Number = nullptr, bool* NumberKnown = nullptr, bool LaneTried = false);
    // The number an operand's text reads as, when that text is a plain number (or the text of
    // a computed number) and numbers may be kept as values.
    bool PlainValue(TOperand& O, double& Number);
    // A list made only of numeric "+", "-", "*" and "/" on number-typed or untyped variables,
    // numbers written in the expression and call results, computed on doubles; false (having
    // changed nothing) whenever an operand is not a number already read, or a step would need
    // a text, for RunPrepList to compute the list instead.
    bool IsNumberLane(TPrep& Entry)
    {
        if (Entry.LaneGeneration == FVarGeneration && Entry.LaneSeparator == FDecimalSeparator)
            return Entry.NumberLane;
        return FindNumberLane(Entry);
    }
    bool FindNumberLane(TPrep& Entry);
    bool RunNumberList(TPrep& Entry, int Handle, QString& Out, double* Number, bool* NumberKnown);
    // The number of one operand of a number list; false when it is not a number already known.
    // EvalPrepared past its number list (laneTried: that was tried on the handle, and failed).
    Q_NEVER_INLINE bool EvalPreparedLists(int handle, bool laneTried);
    inline bool LaneValue(bool General, double x, double& Value) const;
    inline bool LaneOperand(const TPrep::TLaneOperand& O, int Handle, double*& Top, double& V);
    std::vector<double> FLaneStack;
    // NumbersPlain for the thousands separator and decimal separator it was last asked for.
    inline bool NumbersPlainNow(QChar Dec);
    QString FPlainThousands;
    QChar FPlainDecimal; // (null until first asked: no separator is the null character)
    bool FPlainAnswer = true;
    bool FNumbersPlain = true; // numbers may be kept as values between operators (see NumbersPlain)
    QChar FDecimalSeparator = u'.'; // of the process's format settings, for the running evaluation
    // The process's format settings (FormatSettings(), one object for the process's life).
    TFormatSettings* FFormat = nullptr;
    PFunctions FindValidFnc(const QString& Name) const;
    QString GetParentAutoGenValue(TAutoGenRec* arec) const;
    void RegisterSystemVariables();
    void RegisterFunctions();
    QString LakhWords(const QString& s) const;
    QString MillionWords(const QString& s) const;
    void StopScript(const QString& Message);
    bool IsDelimiterChar(QChar c) const;
    bool IsOperatorChar(QChar c) const;
    bool IsNumberText(const QString& s) const;
    QString NormaliseNumber(const QString& s) const;

    TDBManager* FSession = nullptr;
    std::vector<std::unique_ptr<TFunctions>> FValidFncList;
    QHash<QString, int> FFncIndex; // lower-case name -> first entry
    QStringList FVarlist;
    QString FVarTypeStr;
    QHash<QString, int> FVarIndex; // lower-case name -> index
    // Changes whenever a variable is added or the variables are replaced, so that prepared
    // expressions look for newly known names only then.
    quint64 FVarGeneration = 1;
    std::vector<std::unique_ptr<TPrep>> FPrepList;
    std::vector<quint64> FPrepBoundGeneration; // per handle position: generation last bound
    std::vector<QString> FCallResults;
    // Call results kept as numbers (by the same positions): the value its text would read as.
    std::vector<double> FCallNumbers;
    std::vector<char> FCallNumeric;
    // The number last read from each variable's text, valid while the text is the same string.
    struct TVarNumber {
        const QChar* Data = nullptr;
        qsizetype Size = -1;
        QChar Separator;
        double Num = 0;
    };
    std::vector<TVarNumber> FVarNumbers;
    // The number of variable index's text, read once for as long as it stays the same string
    // (under the same decimal separator); false where the text is not a plain number.
    bool VarNumber(std::size_t index, const QString& text, double& number);
};
