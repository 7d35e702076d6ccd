// The function table of the base evaluator, its dispatcher, the text, number and date functions
// and the functions that hand over to host events.

#include "UParse.h"

#include "UParseNumbers.h"

#include "DateTime.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <cmath>

namespace {

// The ids link a name in the table to a case in DispatchBase. Their numeric values are not stored
// or compared for order, so an entry may be added anywhere, but a callable function also needs a
// line in kFunctions (or an extra insert in DispatchTable) and a case in the switch.
enum TFnId {
    // text, number and date
    fnPower, fnAbs, fnIsEmpty, fnIsEmptyValue, fnUpper, fnLower, fnDTOC, fnCMonthYear, fnCTOD, fnMakeDate,
    fnRnd, fnStuff, fnRound, fnIIF, fnAmtWord, fnCurrAmtWord, fnVal, fnStr, fnSubStr, fnAddToDate, fnDate,
    fnTime, fnDayOfDate, fnMonthOfDate, fnYearOfDate, fnMandY, fnDaysElapsed, fnTimeElapsed, fnGetLength,
    fnAddToTime, fnFormatDateTime, fnAddToMonth, fnLastDayOfMonth, fnValidEncodeDate, fnEval, fnTrim, fnRegVar,
    fnIsVarEmpty,
    // SQL, tables and jobs
    fnSqlGet, fnSqlNext, fnSqlPrior, fnSqlFirst, fnSqlLast, fnSqlRecCount, fnSqlEof, fnSqlBof, fnFindRecord,
    fnFireSql, fnGetDelimitedStr, fnExtractNum, fnTrimSpace, fnFindAndReplace, fnDoMRP, fnMod, fnVerifyTree,
    fnBuildTreeLink, fnConvertMD5, fnBulkExecute, fnConstructTable, fnPostToTable, fnSetToRedis,
    fnGetFromRedis, fnDeleteFromRedis, fnSaveSqlResult, fnSetDeps, fnDoStoredProc, fnSqlPost, fnNowString,
    fnExportSql, fnPostFromIview, fnDownloadAttachment, fnQvpCeil, fnQvpFloor, fnDays360, fnNetWorkDays,
    fnSQLRegVar,
    // ciphers, files and conversions
    fnEncryptStr, fnDecryptStr, fnCloneDir, fnCloneFile, fnCreateFile, fnRemoveFile, fnXCopyDir, fnXCopyFile,
    fnDeleteDir, fnGetCsvHeader, fnConvertExcelToCSVFile, fnConvertFile, fnCopyFileFromTableToFolder,
    fnExtractQueryParams, fnFilesToDB, fnFileEncode64, fnSignSHA1_B64,
    // host side
    fnCreateTStruct, fnDeleteStructure, fnOpenTstruct, fnOpenIview, fnSave, fnPdf, fnShowMessage, fnPrintForm,
    fnPreviewForm, fnCancelTransaction, fnDeleteTransaction, fnLoadTransaction, fnViewAttachment,
    fnImportIntoGrid, fnCSVImporting, fnPost, fnNotify, fnPostFromSqlResult, fnExcelImport, fnSetValueInScript,
    fnFieldAccess, fnPageLoad, fnPageOpen, fnDoAttach, fnFTPUploadDownload, fnReadTstructDef, fnWriteTstructDef,
    fnDeleteTStructDef, fnReadIviewDef, fnDeleteIviewDef, fnReadQvGloDef, fnQvHideControls, fnQvUnhideControls,
    fnQvEnableControls, fnQvDisableControls,
    // session
    fnClearCache,
    // answered, never registered
    fnDeleteStructureWithDC
};

// One row of the function table. RegisterFunctions reads Name and Type, DispatchTable reads Name
// and Id, so both views of a function come from the same row and cannot drift apart.
struct TFnDef {
    // Spelled as it is registered. Upper and lower case are free here because the lookup works on
    // lower-case copies.
    const char* Name;
    // Type letter passed on to RegisterFnc. The dispatcher does not look at it, so it has no
    // effect on how Result is filled.
    char Type;
    // Selects the case in DispatchBase.
    TFnId Id;
};

// The base function table, in registration order.
const TFnDef kFunctions[] = {
    {"Power", 'n', fnPower},
    {"abs", 'n', fnAbs},
    {"IsEmpty", 'c', fnIsEmpty},
    {"IsEmptyValue", 'c', fnIsEmptyValue},
    {"Upper", 'c', fnUpper},
    {"Lower", 'c', fnLower},
    {"DTOC", 'c', fnDTOC},
    {"CMonthYear", 'c', fnCMonthYear},
    {"CTOD", 'd', fnCTOD},
    {"MakeDate", 'd', fnMakeDate},
    {"Rnd", 'n', fnRnd},
    {"Stuff", 'n', fnStuff},
    {"Round", 'n', fnRound},
    {"IIF", 'v', fnIIF},
    {"AmtWord", 'c', fnAmtWord},
    {"CurrAmtWord", 'c', fnCurrAmtWord},
    {"Val", 'n', fnVal},
    {"Str", 'c', fnStr},
    {"SubStr", 'c', fnSubStr},
    {"AddToDate", 'd', fnAddToDate},
    {"Date", 'd', fnDate},
    {"Time", 's', fnTime},
    {"dayofdate", 'n', fnDayOfDate},
    {"monthofdate", 'n', fnMonthOfDate},
    {"yearofdate", 'n', fnYearOfDate},
    {"MandY", 'c', fnMandY},
    {"DaysElapsed", 'n', fnDaysElapsed},
    {"TimeElapsed", 'n', fnTimeElapsed},
    {"GetLength", 'n', fnGetLength},
    {"AddToTime", 'c', fnAddToTime},
    {"FormatDateTime", 'c', fnFormatDateTime},
    {"AddToMonth", 'd', fnAddToMonth},
    {"LastDayOfMonth", 'd', fnLastDayOfMonth},
    {"ValidEncodeDate", 'd', fnValidEncodeDate},
    {"Eval", 's', fnEval},
    {"Trim", 's', fnTrim},
    {"RegVar", 's', fnRegVar},
    {"IsVarEmpty", 's', fnIsVarEmpty},

    {"sqlget", 's', fnSqlGet},
    {"sqlnext", 's', fnSqlNext},
    {"sqlprior", 's', fnSqlPrior},
    {"sqlfirst", 's', fnSqlFirst},
    {"sqllast", 's', fnSqlLast},
    {"sqlRecCount", 's', fnSqlRecCount},
    {"sqlEof", 's', fnSqlEof},
    {"sqlbof", 's', fnSqlBof},
    {"findrecord", 's', fnFindRecord},
    {"firesql", 's', fnFireSql},
    {"getdelimitedstr", 's', fnGetDelimitedStr},
    {"extractnum", 's', fnExtractNum},
    {"trimspace", 's', fnTrimSpace},
    {"findandreplace", 's', fnFindAndReplace},
    {"domrp", 's', fnDoMRP},
    {"mod", 'n', fnMod},
    {"verifytree", 's', fnVerifyTree},
    {"buildtreelink", 's', fnBuildTreeLink},
    {"convertmd5", 's', fnConvertMD5},
    {"bulkexecute", 's', fnBulkExecute},
    {"constructtable", 's', fnConstructTable},
    {"posttotable", 's', fnPostToTable},
    {"settoredis", 's', fnSetToRedis},
    {"getfromredis", 's', fnGetFromRedis},
    {"deletefromredis", 's', fnDeleteFromRedis},
    {"savesqlresult", 's', fnSaveSqlResult},
    {"setdeps", 's', fnSetDeps},
    {"doStoredProc", 's', fnDoStoredProc},
    {"sqlpost", 's', fnSqlPost},
    {"nowstring", 's', fnNowString},
    {"exportsql", 's', fnExportSql},
    {"postfromiview", 's', fnPostFromIview},
    {"downloadattachment", 's', fnDownloadAttachment},
    {"QvpCeil", 'n', fnQvpCeil},
    {"QvpFloor", 'n', fnQvpFloor},
    {"Days360", 'n', fnDays360},
    {"NetWorkDays", 'n', fnNetWorkDays},
    {"SQLRegVar", 'n', fnSQLRegVar},

    {"encryptstr", 's', fnEncryptStr},
    {"decryptstr", 's', fnDecryptStr},
    {"clonedir", 's', fnCloneDir},
    {"clonefile", 's', fnCloneFile},
    {"createfile", 's', fnCreateFile},
    {"removefile", 's', fnRemoveFile},
    {"xcopydir", 's', fnXCopyDir},
    {"xcopyfile", 's', fnXCopyFile},
    {"deletedir", 's', fnDeleteDir},
    {"GetCsvHeader", 's', fnGetCsvHeader},
    {"ConvertExcelToCSVFile", 's', fnConvertExcelToCSVFile},
    {"ConvertFile", 's', fnConvertFile},
    {"CopyFileFromTableToFolder", 's', fnCopyFileFromTableToFolder},
    {"ExtractQueryParams", 's', fnExtractQueryParams},
    {"FilesToDB", 's', fnFilesToDB},
    {"FileEncode64", 's', fnFileEncode64},
    {"SignSHA1_B64", 's', fnSignSHA1_B64},

    {"CreateTStruct", 's', fnCreateTStruct},
    {"DeleteStructure", 's', fnDeleteStructure},
    {"OpenTstruct", 's', fnOpenTstruct},
    {"OpenIview", 's', fnOpenIview},
    {"Save", 's', fnSave},
    {"Pdf", 's', fnPdf},
    {"ShowMessage", 's', fnShowMessage},
    {"PrintForm", 's', fnPrintForm},
    {"PreviewForm", 's', fnPreviewForm},
    {"CancelTransaction", 's', fnCancelTransaction},
    {"DeleteTransaction", 's', fnDeleteTransaction},
    {"LoadTransaction", 's', fnLoadTransaction},
    {"ViewAttachment", 's', fnViewAttachment},
    {"ImportIntoGrid", 's', fnImportIntoGrid},
    {"CSVImporting", 's', fnCSVImporting},
    {"Post", 's', fnPost},
    {"Notify", 's', fnNotify},
    {"PostFromSqlResult", 's', fnPostFromSqlResult},
    {"ExcelImport", 's', fnExcelImport},
    {"SetValueInScript", 's', fnSetValueInScript},
    {"FieldAccess", 's', fnFieldAccess},
    {"PageLoad", 's', fnPageLoad},
    {"PageOpen", 's', fnPageOpen},
    {"DoAttach", 's', fnDoAttach},
    {"FTPUploadDownload", 's', fnFTPUploadDownload},
    {"ReadTstructDef", 's', fnReadTstructDef},
    {"WriteTstructDef", 's', fnWriteTstructDef},
    {"DeleteTStructDef", 's', fnDeleteTStructDef},
    {"ReadIviewDef", 's', fnReadIviewDef},
    {"DeleteIviewDef", 's', fnDeleteIviewDef},
    {"ReadQvGloDef", 's', fnReadQvGloDef},
    {"QvHideControls", 's', fnQvHideControls},
    {"QvUnhideControls", 's', fnQvUnhideControls},
    {"QvEnableControls", 's', fnQvEnableControls},
    {"QvDisableControls", 's', fnQvDisableControls},

    {"clearcache", 's', fnClearCache},
};

// Lower-case name -> function, for every name the base dispatcher answers.
const QHash<QString, TFnId>& DispatchTable()
{
    // Built once, on the first call, and shared by all evaluators afterwards. The language
    // guarantees that this initialisation runs a single time even when several threads arrive
    // together.
    static const QHash<QString, TFnId> table = [] {
        QHash<QString, TFnId> t;
        // The key must be lowered the same way DispatchBase lowers the requested name, or the
        // lookup would miss. Two rows whose names differ just in case would collide, and the later
        // one would win.
        for (const TFnDef& def : kFunctions)
            t.insert(LowerCase(QString::fromLatin1(def.Name)), def.Id);
        // Added by hand because the name is absent from kFunctions: RegisterFunctions does not
        // announce it, yet a call that reaches the dispatcher is still answered.
        t.insert(QStringLiteral("deletestructurewithdc"), fnDeleteStructureWithDC);
        return t;
    }();
    return table;
}

// Text that stands for a deliberately empty parameter. DispatchBase turns it into an empty string
// before any function sees it.
const QString kEmptyMark = QStringLiteral("~e~");

int AsInt(const QString& s)
{
    return StrToInt(s);
}

// Tries the plain number parser first and falls back to StrToFloat for whatever that parser
// declines. The fallback also decides how unusable text is reported, so a refusal by the first
// step is not yet an error.
double AsReal(const QString& s)
{
    const TFormatSettings& fs = FormatSettings();
    double value = 0;
    if (qveval::ParsePlainNumber(s, fs.DecimalSeparator, value))
        return value;
    return StrToFloat(s, fs);
}

// FloatToStr, by the evaluator's own route to the same text.
QString RealText(double value)
{
    return qveval::GeneralNumberText(value, FormatSettings());
}

double AsCur(const QString& s)
{
    return StrToCurr(s, FormatSettings());
}

double AsDate(const QString& s)
{
    return StrToDate(s, FormatSettings());
}

double AsDateTime(const QString& s)
{
    return StrToDateTime(s, FormatSettings());
}

// Looks at the first character alone: "t", "True" and "TRUE" are true, while "1", "yes" and an
// empty text are false.
bool IsTrueFlag(const QString& s)
{
    return !s.isEmpty() && (s[0] == u't' || s[0] == u'T');
}

} // namespace

// Registers the rows in table order and with their original spelling. The hash used for dispatch
// is built separately, so registering is not a precondition for DispatchBase to find a name.
void TEVAL::RegisterFunctions()
{
    for (const TFnDef& def : kFunctions)
        RegisterFnc(QString::fromLatin1(def.Name), QChar(QLatin1Char(def.Type)));
}

// Drops the found/not found answer of DispatchBase, so an unknown name leaves Result as the caller
// passed it and raises nothing here. The parameter count is not needed because the functions read
// fixed slots.
void TEVAL::CallFunction(const QString& FncName, TParamArray& Params, int ParamCount, QString& Result)
{
    Q_UNUSED(ParamCount);
    DispatchBase(FncName, Params, Result);
}

// Does not return: it always throws, with the name placed in the message, so code after a call to
// it is not reached.
void TEVAL::FunctionNotAvailable(const QString& Name) const
{
    throw EQvError(QStringLiteral("The function ") + Name + QStringLiteral(" is not available in this version"));
}

// Returns true when the name belongs to the base table, even if the function had nothing to do,
// and false with Result untouched otherwise. A caller can therefore try other functions after a
// false. Conversion errors raised outside a local try block pass through to the caller.
bool TEVAL::DispatchBase(const QString& Name, TParamArray& Params, QString& Result)
{
    // Slots count from 1. The marks are cleared in the caller's own array and before the name
    // lookup, so the change remains visible even when the result is false. Comparing the length
    // first avoids a text comparison for nearly every ordinary parameter.
    for (int slot = 1; slot <= TParamArray::Count; ++slot)
        if (Params[slot].size() == 3 && Params[slot] == kEmptyMark)
            Params[slot].clear();
    // Names that are already lower-case skip the extra string copy. Checking A to Z is enough
    // because the table names are plain ASCII.
    bool hasUpper = false;
    for (QChar c : Name)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') {
            hasUpper = true;
            break;
        }
    const QString name = hasUpper ? LowerCase(Name) : Name;
    const auto& table = DispatchTable();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return false;

    // These are references into Params, not copies. They show the cleared marks, and a case that
    // changed a slot would change the matching name as well.
    const QString& a1 = Params[1];
    const QString& a2 = Params[2];
    const QString& a3 = Params[3];
    const QString& a4 = Params[4];
    const QString& a5 = Params[5];
    const QString& a6 = Params[6];
    const QString& a7 = Params[7];

    switch (it.value()) {
    // ---- text, number and date -------------------------------------------------------------
    case fnPower: {
        // Both operands go through the currency conversion, unlike the other numeric functions,
        // which use AsReal. Separate statements fix the order: C++ leaves the order of argument
        // evaluation open, and with two bad parameters the first one should be reported. Several
        // cases below use the same pattern.
        const double x = AsCur(a1);
        const double y = AsCur(a2);
        Result = EvaluatePower(x, y);
        break;
    }
    case fnAbs:
        // Blanks around the number are removed first, so " -5 " gives 5.
        Result = RealText(std::fabs(AsReal(Trim(a1))));
        break;
    case fnIsEmpty:
        Result = IsEmpty(a1);
        break;
    case fnIsEmptyValue:
        Result = IsEmptyValue(a1, a2);
        break;
    case fnUpper:
        Result = Upper(a1);
        break;
    case fnLower:
        Result = Lower(a1);
        break;
    case fnDTOC:
        // The text is converted before DTOC is entered, so the catch inside DTOC covers formatting
        // errors but not a text that is no date. The same holds for CMonthYear and MandY.
        Result = DTOC(AsDateTime(a1));
        break;
    case fnCMonthYear:
        Result = CMonthYear(AsDateTime(a1));
        break;
    case fnCTOD:
        // A round trip from text to date to text. Since CTOD falls back to the current date,
        // unreadable input yields today's date here instead of an error.
        Result = DateToStr(CTOD(a1));
        break;
    // Parameters come as day, month, year, the reverse of ValidEncodeDate. An impossible date such
    // as 31, 2, 2024 is logged and gives an empty result. A part that is not a whole number fails
    // earlier, outside the try, and is raised.
    case fnMakeDate: {
        const int day = AsInt(a1);
        const int month = AsInt(a2);
        const int year = AsInt(a3);
        try {
            Result = DateToStr(EncodeDate(year, month, day));
        } catch (const EQvError& e) {
            LogError(QStringLiteral("CallFunction"), e.Message());
            Result.clear();
        }
        break;
    }
    case fnRnd: {
        const double frm = AsReal(a1);
        Result = RealText(Rnd(frm, AsInt(a2)));
        break;
    }
    case fnStuff:
        Result = Stuff(a1, a2, AsInt(a3));
        break;
    case fnRound: {
        const double num = AsReal(a1);
        Result = RealText(Round(num, AsInt(a2)));
        break;
    }
    case fnIIF:
        // The condition arrives as text and just the exact text "0" counts as false. An empty text
        // or "0.0" selects a2. Both branches are already finished texts at this point, so choosing
        // one does not prevent the other from having been computed.
        Result = IIF(a1 != QLatin1String("0"), a2, a3);
        break;
    case fnAmtWord:
        Result = AmtWord(AsReal(a1));
        break;
    case fnCurrAmtWord: {
        const double amount = AsReal(a1);
        // a4 is a yes/no text read by IsTrueFlag, so anything not starting with t or T means
        // false.
        Result = CurrAmtWord(amount, a2, a3, IsTrueFlag(a4), AsInt(a5));
        break;
    }
    case fnVal: {
        // An empty text counts as zero and does not reach the conversion, where it would be no
        // number.
        QString s = a1.isEmpty() ? QStringLiteral("0") : a1;
        s = gf->RemoveCommas(s);
        try {
            // A leading parenthesis marks a negative amount: "(250)" loses its first and last
            // character, becomes "250" and gives -250. The last character is dropped without a
            // look at it, so the text is expected to end with the closing parenthesis.
            if (s.startsWith(u'('))
                Result = RealText(-AsReal(s.mid(1, s.size() - 2)));
            else
                Result = RealText(AsReal(s));
        } catch (const EQvError& e) {
            LogError(QStringLiteral("CallFunction"), e.Message());
            // Unreadable text is logged and counts as zero, so an expression that uses the value
            // can go on.
            Result = QStringLiteral("0");
        }
        break;
    }
    case fnStr:
        Result = Str(AsReal(a1));
        break;
    case fnSubStr: {
        const int start = AsInt(a2);
        Result = SubStr(a1, start, AsInt(a3));
        break;
    }
    case fnAddToDate:
        // Both conversions sit inside the try, so a bad date and a bad day count end in the same
        // fallback, 1 January 1990. That result is written with the short date format held by gf.
        try {
            const double dt = AsDate(a1);
            Result = DateToStr(AddToDate(dt, AsInt(a2)));
        } catch (const EQvError& e) {
            LogError(QStringLiteral("CallFunction"), e.Message());
            Result = FormatDateTime(gf->ShortDateFormat.ShortDateFormat, EncodeDate(1990, 1, 1), gf->ShortDateFormat);
        }
        break;
    case fnDate:
        Result = DateToStr(::Date());
        break;
    case fnTime:
        Result = TimeToStr(::Time());
        break;
    // Three names share one decoding step; the id found in the table then picks the part. For 15
    // March 2024 the results are 15, 3 and 2024.
    case fnDayOfDate:
    case fnMonthOfDate:
    case fnYearOfDate: {
        int y = 0, m = 0, d = 0;
        DecodeDate(AsDateTime(a1), y, m, d);
        Result = IntToStr(it.value() == fnDayOfDate ? d : it.value() == fnMonthOfDate ? m : y);
        break;
    }
    case fnMandY:
        Result = MandY(AsDateTime(a1));
        break;
    case fnDaysElapsed:
        Result = RealText(DaysElapsed(a1, a2));
        break;
    case fnTimeElapsed:
        Result = RealText(TimeElapsed(a1, a2));
        break;
    case fnGetLength:
        Result = IntToStr(a1.size());
        break;
    case fnAddToTime:
        Result = AddToTime(a1, AsReal(a2));
        break;
    case fnFormatDateTime:
        Result = ::FormatDateTime(a1, AsDateTime(a2));
        break;
    case fnAddToMonth: {
        // The date may carry a time, but AddToMonth rebuilds it from year, month and day, so the
        // time of day is lost.
        const double dt = AsDateTime(a1);
        Result = DateTimeToStr(AddToMonth(dt, AsInt(a2)));
        break;
    }
    case fnLastDayOfMonth:
        Result = DateTimeToStr(LastDayOfMonth(AsDateTime(a1)));
        break;
    case fnValidEncodeDate: {
        const int y = AsInt(a1);
        const int m = AsInt(a2);
        const int d = AsInt(a3);
        Result = DateTimeToStr(ValidEncodeDate(y, m, d));
        break;
    }
    case fnEval:
        // Hands the expression text back unchanged and raises a flag; nothing is calculated at
        // this point.
        Result = Eval(a1);
        break;
    case fnTrim:
        Result = Trim(a1);
        break;
    case fnRegVar:
        // A missing type letter registers a character variable, as an application variable
        // without a type does.
        RegisterVar(a1, a2.isEmpty() ? QChar(u'c') : a2[0], a3);
        break;
    case fnIsVarEmpty:
        Result = IsVarEmpty(a1);
        break;

    // ---- SQL cursors, tables and jobs --------------------------------------------------------
    case fnSqlGet:
        // A connected event replaces the evaluator's own cursor function; it does not run in
        // addition to it. The other cursor cases follow the same rule. The handler fills a fresh
        // local text, so it starts from empty, and Result stays unchanged if the handler throws.
        if (OnSQLGet) {
            QString res;
            OnSQLGet(a1, a2, res);
            Result = res;
        } else {
            Result = DoSQLGet(a1, a2);
        }
        break;
    case fnSqlNext:
        // Moving a cursor produces no value, so Result keeps whatever the caller put there. The
        // same applies to prior, first and last.
        if (OnSQLNext)
            OnSQLNext(a1);
        else
            SQLNext(a1);
        break;
    case fnSqlPrior:
        if (OnSQLPrior)
            OnSQLPrior(a1);
        else
            SQLPrior(a1);
        break;
    case fnSqlFirst:
        if (OnSQLFirst)
            OnSQLFirst(a1);
        else
            SQLFirst(a1);
        break;
    case fnSqlLast:
        if (OnSQLLast)
            OnSQLLast(a1);
        else
            SQLLast(a1);
        break;
    case fnSqlRecCount:
        Result = IntToStr(OnSQLRecCount ? OnSQLRecCount(a1) : SQLRecCount(a1));
        break;
    case fnSqlEof:
        Result = OnSQLEof ? OnSQLEof(a1) : SQLEof(a1);
        break;
    case fnSqlBof:
        Result = OnSQLBof ? OnSQLBof(a1) : SQLBof(a1);
        break;
    case fnFindRecord:
        // The handler writes straight into Result here, so it sees the caller's earlier content
        // and a handler that sets nothing leaves it in place. This differs from sqlget above.
        if (OnFindRecord)
            OnFindRecord(a1, a2, a3, Result);
        else
            Result = DoFindRecord(a1, a2, a3);
        break;
    case fnFireSql:
        if (OnFireSQL)
            OnFireSQL(a1, a2);
        else
            DoFireSQL(a1, a2);
        break;
    case fnGetDelimitedStr:
        Result = GetDelimitedStr(a1, a2, a3);
        break;
    case fnSQLRegVar:
        SQLRegVar(a1, a2);
        break;
    case fnExtractNum:
        Result = ExtractNum(a1);
        break;
    case fnTrimSpace:
        // Works on a copy because a1 is a read-only reference into Params. Blanks inside the text
        // go too, so "a b c" becomes "abc"; tabs and other white space stay. Trim is the function
        // for the ends alone.
        Result = QString(a1).remove(u' ');
        break;
    case fnFindAndReplace:
        Result = StringReplace(a1, a2, a3, rfReplaceAll);
        break;
    case fnBuildTreeLink:
    case fnSignSHA1_B64:
        break;
    case fnSqlPost:
        // There is no fallback for this function: without a connected event the call is accepted
        // and Result stays as it was.
        if (OnSQLPost)
            Result = OnSQLPost(a1, a2, a3, a4, a5);
        break;
    case fnNowString:
        Result = gf->NowString();
        break;
    case fnExportSql:
        if (OnExportSQL)
            OnExportSQL(a1, a2, a3, a4, a5);
        else
            ExportSQL(a1, a2, a3, a4, a5);
        break;
    case fnPostFromIview:
        if (OnPostFromIview)
            Result = OnPostFromIview(a1, a2, a3, a4);
        break;
    case fnDownloadAttachment:
        if (OnDownLoadAttachment)
            OnDownLoadAttachment(a1, a2, a3, a4);
        break;
    case fnQvpCeil:
        Result = IntToStr(QvpCeil(AsReal(a1)));
        break;
    case fnQvpFloor:
        Result = IntToStr(QvpFloor(AsReal(a1)));
        break;
    case fnDays360: {
        // The start date is converted first, so an error names the first bad parameter, as
        // described at Power.
        const double start = AsDate(a1);
        Result = IntToStr(Days360(start, AsDate(a2), a3));
        break;
    }
    case fnNetWorkDays: {
        const double start = AsDate(a1);
        const double end = AsDate(a2);
        Result = IntToStr(NetWorkDays(start, end, AsInt(a3), a4));
        break;
    }
    case fnDoMRP:
        DoMRP(a1, a2);
        break;
    case fnMod: {
        const int a = AsInt(a1);
        Result = Mod(a, AsInt(a2));
        break;
    }
    case fnVerifyTree:
        Result = VerifyTree(a1);
        break;
    case fnConvertMD5:
        Result = ConvertMD5(a1);
        break;
    case fnBulkExecute:
        Result = CallBulkExecute(a1);
        break;
    case fnConstructTable:
        ConstructTable(a1, a2);
        break;
    case fnPostToTable:
        PostToTable(a1, a2, a3);
        break;
    case fnSetDeps:
        SetDeps(a1);
        break;
    case fnDoStoredProc:
        Result = DoStoredProc(a1, a2, a3);
        break;
    case fnConvertFile:
        ConvertFile(a1, a2, a3);
        break;

    // ---- files and folders, query results to files -------------------------------------------
    case fnSaveSqlResult:
        // The returned text is an error message, and empty means success. A message is turned into
        // an exception, so a script does not mistake it for an ordinary result.
        Result = SaveSqlResult(a1, a2, a3);
        if (!Result.isEmpty())
            throw EQvError(Result);
        break;
    case fnCreateFile:
        CreateFile(a1, a2, a3);
        break;
    case fnRemoveFile:
        RemoveFile(a1);
        break;
    case fnCloneFile:
        CloneFile(a1, a2, a3);
        break;
    case fnCloneDir:
        CloneDir(a1, a2);
        break;
    case fnXCopyFile:
        XCopyFile(a1, a2, a3);
        break;
    case fnXCopyDir:
        XCopyDir(a1, a2);
        break;
    case fnDeleteDir:
        DeleteDir(a1);
        break;
    case fnGetCsvHeader:
        Result = GetCsvHeader(a1);
        break;

    // ---- files and conversions handed to the host -------------------------------------------
    case fnConvertExcelToCSVFile:
        if (OnConvertXLToCsvFile)
            OnConvertXLToCsvFile(a1, a2, a3, a4);
        else
            ConvertExcelToCSVFile(a1, a2, a3, a4);
        break;
    case fnCopyFileFromTableToFolder:
        if (OnCopyFileFromTableToFolder)
            OnCopyFileFromTableToFolder(a1, a2);
        break;
    case fnExtractQueryParams:
        Result = ExtractQueryParams(a1);
        break;
    case fnFilesToDB:
        if (OnFilesToDB)
            OnFilesToDB(a1);
        break;

    // ---- ciphers, file encoding and Redis (UParse_Crypto.cpp) ---------------------------------
    case fnEncryptStr:
        Result = EncryptStr(a1);
        break;
    case fnDecryptStr:
        Result = DecryptStr(a1);
        break;
    case fnFileEncode64:
        Result = FileEncode64(a1);
        break;
    case fnSetToRedis:
        // The three Redis functions receive the whole parameter array instead of single slots.
        // Empty marks have already been cleared in it.
        SetToRedisFunction(Params);
        break;
    case fnGetFromRedis:
        Result = GetFromRedisFunction(Params);
        break;
    case fnDeleteFromRedis:
        DeleteFromRedisFunction(Params);
        break;

    // ---- host side ---------------------------------------------------------------------------
    case fnCreateTStruct:
        // From here on the functions exist only through their events. With no handler connected
        // the call still counts as answered and Result keeps its earlier content, with FieldAccess
        // as the exception. A host must connect its handlers before expressions use these names.
        if (OnCreateTStruct)
            Result = OnCreateTStruct(a1);
        break;
    case fnDeleteStructure:
        if (OnDeleteTStructure)
            Result = OnDeleteTStructure(a1);
        break;
    case fnDeleteStructureWithDC:
        // Reached through the extra name inserted in DispatchTable, not through a registered
        // function.
        if (OnDeleteStructureWithDC)
            Result = OnDeleteStructureWithDC(a1);
        break;
    case fnOpenTstruct:
        if (OnOpenTstruct)
            Result = OnOpenTstruct(a1, a2, a3);
        break;
    case fnOpenIview:
        if (OnOpenIview)
            Result = OnOpenIview(a1, a2, a3);
        break;
    case fnSave:
        if (OnSave)
            Result = OnSave();
        break;
    case fnPdf:
        if (OnPdf)
            Result = OnPdf(a1, a2, a3, a4, a5, a6, a7);
        break;
    case fnShowMessage:
        if (OnShowMessage)
            Result = OnShowMessage(a1);
        break;
    case fnPrintForm:
        if (OnPrintForm)
            Result = OnPrintForm(a1, a2);
        break;
    case fnPreviewForm:
        if (OnPreviewForm)
            Result = OnPreviewForm(a1, a2, a3, a4);
        break;
    case fnCancelTransaction:
        if (OnCancelTransaction)
            Result = OnCancelTransaction(a1);
        break;
    case fnDeleteTransaction:
        if (OnDeleteTransaction)
            Result = OnDeleteTransaction();
        break;
    case fnLoadTransaction:
        if (OnLoadTransaction)
            Result = OnLoadTransaction(a1, a2, a3);
        break;
    case fnViewAttachment:
        if (OnViewAttachment)
            Result = OnViewAttachment(a1);
        break;
    case fnImportIntoGrid:
        if (OnImportIntoGrid)
            Result = OnImportIntoGrid(a1, a2, a3, a4);
        break;
    case fnCSVImporting:
        if (OnCSVImporting)
            Result = OnCSVImporting(a1, a2, a3, a4, a5, a6);
        break;
    case fnPost:
        if (OnPost)
            Result = OnPost(a1, a2, a3);
        break;
    case fnNotify:
        if (OnNotify)
            Result = OnNotify(a1, a2, a3, a4, a5, a6);
        break;
    case fnPostFromSqlResult:
        if (OnPostFromSqlResult)
            Result = OnPostFromSqlResult(a1, a2, a3, a4, a5);
        break;
    case fnExcelImport:
        if (OnExcelImport)
            Result = OnExcelImport(a1, a2, a3, a4, a5);
        break;
    case fnSetValueInScript:
        if (OnSetValueInScript)
            Result = OnSetValueInScript(a1);
        break;
    case fnFieldAccess:
        if (OnFieldAccess)
            OnFieldAccess(a1, a2, a3, a4);
        // The event returns nothing, so the result is emptied explicitly, with or without a
        // handler. Otherwise an older value in Result would look like the answer.
        Result.clear();
        break;
    case fnPageLoad:
        if (OnPageLoad)
            Result = OnPageLoad(a1, a2);
        break;
    case fnPageOpen:
        if (OnPageOpen)
            Result = OnPageOpen(a1, a2);
        break;
    case fnDoAttach:
        if (OnDoAttach)
            Result = OnDoAttach(a1);
        break;
    case fnFTPUploadDownload:
        if (OnFTPUploadDownload)
            Result = OnFTPUploadDownload(a1, a2, a3, a4, a5, a6, a7);
        break;
    case fnReadTstructDef:
        if (OnReadTStructDef)
            Result = OnReadTStructDef(a1);
        break;
    case fnWriteTstructDef:
        if (OnWriteTStructDef)
            Result = OnWriteTStructDef(a1, a2);
        break;
    case fnDeleteTStructDef:
        // An expression supplies the name alone; the other two arguments are fixed here and cannot
        // be set from the parameters.
        if (OnDeleteTStructDef)
            Result = OnDeleteTStructDef(a1, false, QString());
        break;
    case fnReadIviewDef:
        if (OnReadIviewDef)
            Result = OnReadIviewDef(a1);
        break;
    case fnDeleteIviewDef:
        if (OnDeleteIviewDef)
            Result = OnDeleteIviewDef(a1, false);
        break;
    case fnReadQvGloDef:
        if (OnReadQvGloDef)
            Result = OnReadQvGloDef();
        break;
    case fnQvHideControls:
        if (OnQvHideControls)
            Result = OnQvHideControls(a1);
        break;
    case fnQvUnhideControls:
        if (OnQvUnhideControls)
            Result = OnQvUnhideControls(a1);
        break;
    case fnQvEnableControls:
        if (OnQvEnableControls)
            Result = OnQvEnableControls(a1);
        break;
    case fnQvDisableControls:
        if (OnQvDisableControls)
            Result = OnQvDisableControls(a1);
        break;

    // ---- session -------------------------------------------------------------------------------
    case fnClearCache:
        // Kept as the text that was passed, without reading it as a flag. It is stored in gf, so
        // it outlasts this call.
        gf->clearcache = a1;
        break;
    }
    // Reached by every case that does not throw, including those whose event is not connected.
    // True means the name is known, not that work was done.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text, number and date operations

QString TEVAL::Upper(const QString& Str) const
{
    return UpperCase(Str);
}

QString TEVAL::Lower(const QString& Str) const
{
    return LowerCase(Str);
}

QString TEVAL::DTOC(double PDate)
{
    try {
        return FormatDateTime(FormatSettings().ShortDateFormat, PDate);
    } catch (const EQvError& e) {
        LogError(QStringLiteral("DTOC"), e.Message());
        return QString();
    }
}

// Short month name and year, such as "Jan 2024". A formatting error is logged and gives an empty
// text, whereas CMonthYear returns a visible message.
QString TEVAL::MandY(double PDateTime)
{
    try {
        return FormatDateTime(QStringLiteral("mmm yyyy"), PDateTime);
    } catch (const EQvError& e) {
        LogError(QStringLiteral("MandY"), e.Message());
        return QString();
    }
}

// Full month name and year, such as "January 2024". On an error the text "Invalid Date" is
// returned, so callers must not take every non-empty result for a month.
QString TEVAL::CMonthYear(double Dt)
{
    try {
        return FormatDateTime(QStringLiteral("mmmm yyyy"), Dt);
    } catch (const EQvError& e) {
        LogError(QStringLiteral("CMonthYear"), e.Message());
        return QStringLiteral("Invalid Date");
    }
}

// Blanks around the text are ignored. Unreadable text is logged and replaced by today's date, so a
// caller cannot tell a failed conversion from a text that names the current day.
double TEVAL::CTOD(const QString& PDate)
{
    try {
        return StrToDate(Trim(PDate), FormatSettings());
    } catch (const EQvError& e) {
        LogError(QStringLiteral("CTOD"), e.Message());
        return ::Date();
    }
}

// Rounds to a step of RV hundredths, with half a step going up. With RV 100, 12.5 becomes 1250,
// the remainder 50 reaches the half of 50, and 1250 + 100 - 50 gives 13. For 12.25 the remainder
// 25 is below the half and the result is 12.
double TEVAL::Rnd(double Frm, int RV) const
{
    // An integer remainder by zero is undefined in C++ and may end the program, so it is turned
    // into an ordinary evaluator error first.
    if (RV == 0)
        throw EQvError(QStringLiteral("Division by zero"));
    // Digits beyond the second decimal are cut off, not rounded, before the step is applied: 1.999
    // enters as 199.
    const qint64 a = qint64(std::trunc(Frm * 100));
    const qint64 r = a % RV;
    const qint64 half = RV / 2;
    if (half <= r)
        return double(a + RV - r) / 100;
    return double(a - r) / 100;
}

// Rounds to D decimals by scaling the number to a whole one, according to the decimals its text
// shows. With 2.375 and D 2 there are three decimals, so v is 2375 and the unit 10. The remainder
// 5 reaches half a unit, v becomes 2380 and the result is 2.38.
double TEVAL::Round(double Num, int D) const
{
    if (Num == 0)
        return 0;
    const QString s = Trim(qveval::MaskNumberText(Num, FormatSettings()));
    const QString& sep = gf->LocDecimalSeparator;
    const int at = sep.isEmpty() ? 0 : Pos(sep, s);
    // Number of digits after the separator: "2.375" has size 5 and the separator at 2, so 5 - 2 -
    // 1 + 1 = 3. Without a separator the length of the whole text is used; the scale is then
    // larger than needed, which the final division takes out again.
    const int e = at > 0 ? int(s.size()) - at - int(sep.size()) + 1 : int(s.size());
    // The number shows fewer decimals than requested, so there is nothing to round and the value
    // is returned exactly as it came.
    if (e < D)
        return Num;
    // The scale factors are single-precision values, as the figures of stored amounts expect.
    const float scale = std::pow(10.0f, float(e));
    // One unit of the last kept digit, measured in the scaled number. A negative D rounds left of
    // the separator: for 1250 and D -2 the scale is 10000 and the unit 1000000, so 12500000 goes
    // up to 13000000 and gives 1300.
    const float unit = std::pow(10.0f, float(e - D));
    double v = Num * double(scale);
    // Remainder of v within one unit, worked out on doubles because v may still hold a fraction or
    // exceed the integer range.
    const double r = v - double(unit) * std::trunc(v / double(unit));
    if (r >= double(unit) / 2)
        v = v + double(unit) - r;
    else
        v = v - r;
    return v / double(scale);
}

// Inserts Str2 before position P, counted from 1, and removes nothing: "abcd", "X" and 3 give
// "abXcd".
QString TEVAL::Stuff(const QString& Str1, const QString& Str2, int P)
{
    // The check comes first so that the message texts are not put together when tracing is off.
    if (TraceOn()) {
        Trace(QStringLiteral("   Executing Stuff()"));
        Trace(QStringLiteral("   Parameters :"));
        Trace(QStringLiteral("   Param 1 - ") + Str1);
        Trace(QStringLiteral("   Param 2 - ") + Str2);
    }
    // P may be at most the length of Str1, so text can go before the last character but not after
    // it. When P is too large or Str2 is empty, the result is an empty text and not the unchanged
    // Str1.
    if (Str1.size() >= P && !Str2.isEmpty())
        return Copy(Str1, 1, P - 1) + Str2 + Copy(Str1, P);
    if (TraceOn())
        Trace(QStringLiteral("   Position is out of focus or Param 2 is empty."));
    return QString();
}

QString TEVAL::SubStr(const QString& S, int Sposn, int Num) const
{
    // The word null, in any mix of case, counts as an empty text, so its letters are not cut up as
    // if they were data. Positions count from 1: "abcdef", 2, 3 gives "bcd".
    const QString s = LowerCase(S) == QLatin1String("null") ? QString() : S;
    return Copy(s, Sposn, Num);
}

QString TEVAL::IIF(bool BoolExpression, const QString& True_Res, const QString& False_Res) const
{
    return BoolExpression ? True_Res : False_Res;
}

QString TEVAL::Str(double Num)
{
    return RealText(Num);
}

double TEVAL::AddToDate(double Dt, int count) const
{
    // A date is a count of days with the time as its fraction, so adding whole days keeps the time
    // of day, and a negative count goes back.
    return Dt + count;
}

// Moves by calendar months and keeps the day where the target month has it. 31 January 2024 plus 1
// gives February with day 31, which ValidEncodeDate brings back to 29 February.
double TEVAL::AddToMonth(double Dt, int N)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Dt, y, m, d);
    // Months are counted through from year 0 with January as 0, so a change of year needs no
    // special case. January 2024 minus 1 is 24287, which splits into year 2023 and remainder 11,
    // that is December.
    const qint64 months = qint64(y) * 12 + (m - 1) + N;
    // C++ division cuts toward zero. Subtracting 11 for a negative count makes it round down
    // instead, which keeps the remainder between 0 and 11 and the month between 1 and 12.
    y = int(months >= 0 ? months / 12 : (months - 11) / 12);
    m = int(months - qint64(y) * 12) + 1;
    return ValidEncodeDate(y, m, d);
}

// Built from year, month and the month's length, so a time of day in Dt does not survive. Any day
// in February 2024 gives the 29th.
double TEVAL::LastDayOfMonth(double Dt) const
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Dt, y, m, d);
    return EncodeDate(y, m, DaysInAMonth(y, m));
}

// Steps the day back until the date exists. It tries d, d - 1, d - 2 and d - 3, which is just
// enough to bring day 31 to 28 February.
double TEVAL::ValidEncodeDate(int y, int m, int d)
{
    for (int back = 0;; ++back) {
        try {
            return EncodeDate(y, m, d - back);
        } catch (const EQvError& e) {
            // After the fourth attempt the original error is passed on. This also ends the loop
            // for input that no earlier day can repair, such as month 13; the three failures
            // before it have been logged.
            if (back == 3)
                throw;
            LogError(QStringLiteral("ValidEncodeDate"), e.Message());
        }
    }
}

// Counts full days from D1 to D2 and is negative when D2 is earlier. A difference of 1.5 days
// gives 1 and -1.5 gives -1, because the fraction is cut toward zero. Unreadable input is logged
// and gives 0, the same value as two equal dates.
double TEVAL::DaysElapsed(const QString& D1, const QString& D2)
{
    try {
        const double first = AsDateTime(D1);
        return std::trunc(AsDateTime(D2) - first);
    } catch (const EQvError& e) {
        LogError(QStringLiteral("DaysElapsed"), e.Message());
        return 0;
    }
}

// The result is hours and minutes written as one number, not a decimal fraction of hours: 1 hour
// 30 minutes gives 1.3, not 1.5. Such values must not be added up as plain numbers. Seconds are
// dropped, and an error is logged and gives 0.
double TEVAL::TimeElapsed(const QString& T1, const QString& T2)
{
    try {
        const double first = AsDateTime(T1);
        const double d = AsDateTime(T2) - first;
        int h = 0, mi = 0, s = 0, ms = 0;
        DecodeTime(d, h, mi, s, ms);
        // DecodeTime sees just the part below one day, so whole days are added as 24 hours each. A
        // span of 1 day, 2 hours and 30 minutes gives 26 hours.
        const qint64 hours = qint64(std::trunc(d)) * 24 + h;
        // The padding zero keeps 5 minutes (.05) apart from 50 minutes (.50).
        const QString text = IntToStr(hours) + (mi >= 10 ? QStringLiteral(".") : QStringLiteral(".0")) + IntToStr(mi);
        return StrToFloat(text, FormatSettings());
    } catch (const EQvError& e) {
        LogError(QStringLiteral("TimeElapsed"), e.Message());
        return 0;
    }
}

QString TEVAL::AddToTime(const QString& Timestr, double AddTime) const
{
    Q_UNUSED(Timestr);
    Q_UNUSED(AddTime);
    return QString();
}

QString TEVAL::Eval(const QString& Expr)
{
    // Tells the evaluator that the returned text is still to be computed. The flag is set here and
    // not reset, so whoever acts on it has to clear it.
    DynamicCompute = true;
    return Expr;
}

// Fills up on the left to Width characters: "7" with width 3 and '0' gives "007". Longer text is
// returned whole, not cut, so Width is a minimum. A null pad character means a blank.
QString TEVAL::Lpad(const QString& str, int Width, QChar padChar) const
{
    if (str.size() >= Width)
        return str;
    const QChar c = padChar.isNull() ? QChar(u' ') : padChar;
    return QString(Width - str.size(), c) + str;
}

// The counterpart of Lpad with the filling on the right; longer text is likewise not shortened.
QString TEVAL::Rpad(const QString& str, int Width, QChar padChar) const
{
    if (str.size() >= Width)
        return str;
    const QChar c = padChar.isNull() ? QChar(u' ') : padChar;
    return str + QString(Width - str.size(), c);
}

// Rounds toward positive infinity, so 1.2 gives 2 and -1.2 gives -1.
qint64 TEVAL::QvpCeil(double val) const
{
    return qint64(std::ceil(val));
}

// Rounds toward negative infinity, so -1.2 gives -2, where a plain integer conversion would give
// -1.
qint64 TEVAL::QvpFloor(double val) const
{
    return qint64(std::floor(val));
}

// Counts days as if each month had 30. From 31 January to 31 March 2024 both days become 30 and
// the result is 60.
int TEVAL::Days360(double StartDate, double EndDate, const QString& Method) const
{
    int sy = 0, sm = 0, sd = 0, ey = 0, em = 0, ed = 0;
    DecodeDate(StartDate, sy, sm, sd);
    DecodeDate(EndDate, ey, em, ed);
    const QString method = LowerCase(Method);
    // Any other method text, including an empty one, selects the non-European rule.
    const bool european = method == QLatin1String("t") || method == QLatin1String("true");
    const int startDay = sd;
    if (sd == 31)
        sd = 30;
    // The European rule always shortens an end day of 31; the other one does so when the start day
    // is 30 or 31. From 15 January to 31 March this gives 75 against 76.
    if (ed == 31 && (european || startDay >= 30))
        ed = 30;
    return ((ey - sy) * 12 + (em - sm)) * 30 + (ed - sd);
}

// Counts Monday to Friday with both end dates included, so Friday to the following Monday gives 2.
// Holidays is a plain number of days to take off; the function does not check that they fall on
// weekdays. If the end lies before the start, the loop does not run and the result is minus
// Holidays.
int TEVAL::NetWorkDays(double StartDate, double EndDate, int Holidays, const QString& Method) const
{
    // The method only numbers the weekdays differently; the days that count are the same.
    Q_UNUSED(Method);
    int days = 0;
    for (double d = StartDate; d <= EndDate; d += 1.0) {
        const int dow = DayOfWeek(d); // Sunday = 1
        if (dow >= 2 && dow <= 6)
            ++days;
    }
    return days - Holidays;
}

// Returns text, not a number, because the result is written as a currency value. A failure is
// logged and returned as "0", so an expression that uses it carries on with zero.
QString TEVAL::EvaluatePower(double x, double y)
{
    try {
        // A result that no currency value holds (NaN, too large) raises the conversion's error.
        return CurrToStr(std::pow(x, y));
    } catch (const EQvError& e) {
        LogError(QStringLiteral("EvaluatePower"), e.Message());
        return QStringLiteral("0");
    }
}

// Returns the first unbroken run of digits, minus signs and decimal separators: "Qty 1250 pcs 3"
// gives "1250". The run is not checked to be a valid number, so "12-5" comes back whole, and text
// without such characters gives an empty result.
QString TEVAL::ExtractNum(const QString& s) const
{
    // Only the first character of the configured separator is compared. With none configured, the
    // null character switches the comparison off, and digits and minus signs alone are accepted.
    const QChar sep = gf->LocDecimalSeparator.isEmpty() ? QChar() : gf->LocDecimalSeparator[0];
    QString result;
    for (QChar c : s) {
        const bool part = (c >= u'0' && c <= u'9') || c == u'-' || (!sep.isNull() && c == sep);
        // Other characters are skipped until the run has begun; after that the first one ends it,
        // so later numbers in the text are not joined on.
        if (part)
            result.append(c);
        else if (!result.isEmpty())
            break;
    }
    return result;
}
