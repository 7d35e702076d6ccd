// Field and value functions: changes, setting values, sequences, value lists, dependencies,
// round-off, session settings from expressions, variables from a query, unique numbers.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"
#include "UParseDatasets.h"

#include "DateTime.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QDir>

#include <cmath>

using namespace qvmarvex;

namespace {

// A field without a type counts as a character one, as in the variable lists.
QChar TypeLetter(const QString& DataType)
{
    return DataType.isEmpty() ? QChar(u'c') : DataType[0];
}

// Pads but never cuts: 7 with width 2 gives "07", 123 with width 2 stays "123".
QString ZeroPadded(qint64 n, int width)
{
    const QString s = IntToStr(n);
    return s.size() >= width ? s : QString(width - s.size(), u'0') + s;
}

// The comparison is exact, so the caller trims and lower-cases the text first, as GetAllValues
// does.
bool IsTrueWord(const QString& s)
{
    return s == QLatin1String("true") || s == QLatin1String("t");
}

} // namespace

double TMarvexEVAL::Getinteger(double Value) const
{
    // Cuts towards zero instead of rounding down: 2.7 gives 2 and -2.7 gives -2.
    return std::trunc(Value);
}

int TMarvexEVAL::GetLength(const QString& value) const
{
    return int(value.size());
}

int TMarvexEVAL::GetMod(int Value, int Divisor) const
{
    // An integer division by zero is undefined in C++ and could end the program, so it is turned
    // into an evaluation error. The result has the sign of Value: -7 and 3 give -1.
    if (Divisor == 0)
        throw EQvError(QStringLiteral("Division by zero"));
    return Value % Divisor;
}

// Compares the old value in the store with the evaluator's current variable, not with the value in
// the record. It answers "F" whenever one side is missing: no store data, no such row, a RecordId
// of 0, or no variable of that name.
QString TMarvexEVAL::FieldChanged(const QString& FieldName, int RowNo)
{
    RecordName(FieldName);
    if (!fStoreData)
        return QStringLiteral("F");
    const int k = fStoreData->GetFieldIndex(FieldName, RowNo);
    if (k < 0)
        return QStringLiteral("F");
    const TEvalFieldRec* rec = fStoreData->FieldAt(k);
    if (rec->RecordId == 0)
        return QStringLiteral("F");
    const int v = VarIndex(FieldName);
    if (v < 0)
        return QStringLiteral("F");
    const QString current = Values()[v];
    if (rec->OldValue == current)
        return QStringLiteral("F");
    // Numbers that differ as text may still be equal: "10" and "10.0" are no change. The cheaper
    // text comparison above has already settled identical values.
    if (LowerCase(rec->DataType) == QLatin1String("n"))
        return AsReal(rec->OldValue) != AsReal(current) ? QStringLiteral("T") : QStringLiteral("F");
    return QStringLiteral("T");
}

// Writes to the structure definition or to the store data; when both flags are set the structure
// wins. The variable is registered again after the write, so later parts of an expression read the
// new value. "F" means that nothing was changed.
QString TMarvexEVAL::SetValue(const QString& FieldName, int Rowno, const QString& Value)
{
    RecordName(FieldName);
    if ((WorkOnStoreData && !fStoreData) || (WorkOnStructDef && !fStructDef) || FieldName.isEmpty() || Rowno < 1)
        return QStringLiteral("F");
    if (WorkOnStructDef) {
        TEvalFld* fld = fStructDef->GetField(FieldName);
        // A name the structure does not know changes nothing.
        if (!fld)
            return QStringLiteral("F");
        // The list holds one "row=value" line per row, in no assumed order, so the row is searched
        // by its name part. A line whose name is not a number is passed over by way of ok.
        TStringList& list = *fld->FieldValList;
        int found = -1;
        for (int i = 0; i < list.Count() && found < 0; ++i) {
            bool ok = false;
            if (list.Names(i).toInt(&ok) == Rowno && ok)
                found = i;
        }
        if (found >= 0)
            list.SetStrings(found, IntToStr(Rowno) + u'=' + Value);
        else
            fStructDef->SetFieldValue(fld, Rowno, Value, QString(), 0, 0, 0);
        RegisterVar(fld->FieldName, TypeLetter(fld->DataType), Value);
    } else if (WorkOnStoreData) {
        int k = fStoreData->GetFieldIndex(FieldName, Rowno);
        if (k < 0) {
            fStoreData->SubmitValue(FieldName, Rowno, Value, QString(), 0, 0, 0);
            // Looked up again after the submit, because the index is needed to read the data type.
            // If the row still cannot be found, no variable is registered.
            k = fStoreData->GetFieldIndex(FieldName, Rowno);
        } else {
            TEvalFieldRec* rec = fStoreData->FieldAt(k);
            rec->Value = Value;
            rec->ClientNotify = true;
        }
        if (k >= 0)
            RegisterVar(FieldName, TypeLetter(fStoreData->FieldAt(k)->DataType), Value);
    }
    if (OnSetValue)
        OnSetValue(FieldName, Rowno, Value);
    return QStringLiteral("T");
}

QString TMarvexEVAL::SetSequence(const QString& FieldName, const QString& Prefix)
{
    // The empty first argument is the difference from SetExtSequence, which passes a transaction
    // id there. Both answer "T" whether or not a handler is bound.
    if (OnSetSequnce)
        OnSetSequnce(QString(), FieldName, Prefix);
    return QStringLiteral("T");
}

QString TMarvexEVAL::SetExtSequence(const QString& sTransid, const QString& FieldName, const QString& Prefix)
{
    if (OnSetSequnce)
        OnSetSequnce(sTransid, FieldName, Prefix);
    return QStringLiteral("T");
}

QString TMarvexEVAL::SendToSign(const QString& TransId, const QString& FormName)
{
    if (OnSendToSign) {
        // Only the path is put together here, from the working folder, the session id and the name
        // part of the form; creating the file is left to the handler.
        const QString target = QDir::currentPath() + QStringLiteral("/Quvera/") + gf->SessionId + u'/' +
                               QvProviderInternal::FileNamePart(FormName);
        OnSendToSign(TransId, FormName, target);
    }
    return QStringLiteral("T");
}

QString TMarvexEVAL::EndWith()
{
    Trace(QStringLiteral("   Executing EndWith."));
    return OnEndTrans ? OnEndTrans() : QString();
}

// Joins the non-empty values of a field over its rows with commas. Values 5, 7 and 5 give "5,7,5",
// or "5,7" when UniqueVal is "true" or "t".
QString TMarvexEVAL::GetAllValues(const QString& FName, const QString& Quoted, const QString& UniqueVal)
{
    const QString name = Trim(LowerCase(FName));
    const bool quote = IsTrueWord(Trim(LowerCase(Quoted)));
    const bool unique = IsTrueWord(Trim(LowerCase(UniqueVal)));
    RecordName(name);
    if (!fStoreData)
        return QString();
    QString list;
    const int n = fStoreData->FieldCount();
    for (int i = 0; i < n; ++i) {
        const TEvalFieldRec* rec = fStoreData->FieldAt(i);
        if (rec->RowNo < 0 || rec->Value.isEmpty() || Trim(LowerCase(rec->FieldName)) != name)
            continue;
        QString value = rec->Value;
        // Quotes inside the value are doubled so that it stays one SQL literal: O'Brien becomes
        // 'O''Brien'.
        if (quote)
            value = u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
        // Both sides are wrapped in commas so that whole entries are compared: ",1," is not found
        // in ",12,". This runs after the quoting, since the list holds quoted values by then.
        if (unique && (list + u',').contains(u',' + value + u','))
            continue;
        list += u',' + value;
    }
    if (!list.isEmpty())
        list = Trim(list).mid(1);
    if (quote)
        gf->UsedQuotedStr = true;
    return list;
}

QString TMarvexEVAL::GetDependency(const QString& PFieldName)
{
    RecordName(PFieldName);
    if (!fStoreData)
        return QString();
    IEvalStructRows* sd = fStoreData->EvalStructDef();
    TEvalFld* fld = sd ? sd->GetField(PFieldName) : nullptr;
    if (!fld) {
        Trace(QStringLiteral("   Invalid Fieldname."));
        return QString();
    }
    // The expression runs on a second evaluator with the same variables and bindings: this one is
    // in the middle of the evaluation that called the function.
    {
        TMarvexEVAL scratch(qvp);
        // Assign brings over the variables; the store data and the mode flags have to follow
        // before Evaluate, or names and functions would resolve differently. The value of the
        // evaluation is not used, just the names it left in Varsused.
        scratch.Assign(this);
        scratch.SetStoreData(fStoreData);
        scratch.WorkOnStoreData = WorkOnStoreData;
        scratch.FromDev = FromDev;
        scratch.DryRun = DryRun;
        scratch.Evaluate(fld->cexp);
        for (int i = 0; i < scratch.Varsused.Count(); ++i)
            if (Varsused.IndexOf(scratch.Varsused[i]) < 0)
                Varsused.Add(scratch.Varsused[i]);
    }
    QStringList seen;
    QString result;
    for (int i = 0; i < Varsused.Count(); ++i) {
        const QString item = Trim(Varsused[i]);
        if (item.isEmpty())
            break;
        if (seen.contains(item))
            continue;
        seen << item;
        // System variables and the field itself are no dependencies. The item was already put into
        // seen, so a repeat is dropped without asking again.
        if (gf->IsSysVar(item) || SameText(item, fld->FieldName))
            continue;
        result += (result.isEmpty() ? QString() : QStringLiteral(",")) + item;
    }
    return result;
}

double TMarvexEVAL::GetRoundOff(const QString& ColumnName, const QString& RowId, int SumTill, int RoundTo)
{
    // A SumTill of 0, or one beyond the last row, means all rows: with 5 rows, 3 sums rows 1 to 3
    // and 9 sums all 5.
    int count = GetRowCount(ColumnName);
    if (SumTill > 0 && SumTill < count)
        count = SumTill;
    double total = 0;
    for (int row = 1; row <= count; ++row) {
        if (LowerCase(GetValue(RowId, row)) != QLatin1String("t"))
            continue;
        const QString v = GetValue(ColumnName, row);
        if (!v.isEmpty())
            total += AsReal(v);
    }
    // Returns the difference to add, not the rounded total: where Rnd turns 10.4 into 10, the
    // result is -0.4.
    return Rnd(total, RoundTo) - total;
}

QString TMarvexEVAL::RandomNo()
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(Now(), y, m, d, h, n, s, ms);
    // The parts have fixed widths so that numbers line up: SiteNo 7 with LenMaxSiteNo 3 starts
    // with "007". The stem changes once a second.
    const QString stem = ZeroPadded(gf->SiteNo, gf->LenMaxSiteNo) + IntToStr(y) + ZeroPadded(m, 2) +
                         ZeroPadded(d, 2) + ZeroPadded(h, 2) + ZeroPadded(n, 2) + ZeroPadded(s, 2);
    // Calls within the same second share a stem and are told apart by the counter, "0001", "0002"
    // and so on; a new stem starts again at 1.
    if (stem == lastRandomNo)
        ++nownum;
    else
        nownum = 1;
    lastRandomNo = stem;
    return stem + ZeroPadded(nownum, 4) + ZeroPadded(gf->SesCount, 4);
}

void TMarvexEVAL::FetchData(const QString& FldName)
{
    if (!fStoreData)
        return;
    IEvalStructRows* sd = fStoreData->EvalStructDef();
    TEvalFld* fld = sd ? sd->GetField(FldName) : nullptr;
    if (!fld || fld->ModeofEntry != QLatin1String("select") || fld->FromList || !fld->QSelect)
        return;
    // Closed first so that opening runs the query again, and buffering is set while the query is
    // closed.
    fld->QSelect->close();
    fld->QSelect->SetBuffered(true);
    fld->QSelect->open();
}

// Keeps two places in step: the session's settings object and the evaluator's variable of that
// name. A name that is not in the chain changes neither.
void TMarvexEVAL::SetSystemVar(const QString& Name, const QString& Value)
{
    TGeneralFunctions& g = *gf;
    const QString name = LowerCase(Name);
    auto Text = [&](QString& setting, const char* var, bool registerGiven = false) {
        setting = Value;
        RegisterVar(QString::fromLatin1(var), u'c', registerGiven ? Value : setting);
    };
    // The setting holds the converted date, while the variable keeps the text as it was given.
    auto Date = [&](TDateTime& setting, const char* var) {
        setting = AsDateTime(Value);
        RegisterVar(QString::fromLatin1(var), u'd', Value);
    };
    if (name == QLatin1String("companyname"))
        Text(g.companyname, "CompanyName", true);
    else if (name == QLatin1String("username"))
        Text(g.username, "UserName");
    else if (name == QLatin1String("usercategory"))
        Text(g.usercategory, "UserCategory");
    else if (name == QLatin1String("userdepartment"))
        Text(g.userdepartment, "UserDepartment");
    else if (name == QLatin1String("dbrep"))
        Text(g.dbrep, "DbRep");
    else if (name == QLatin1String("crrep"))
        Text(g.crrep, "CrRep");
    else if (name == QLatin1String("marvexpath"))
        Text(g.marvexpath, "MarvexPath");
    else if (name == QLatin1String("quverapath"))
        Text(g.QuveraPath, "QuveraPath");
    else if (name == QLatin1String("_maincurr"))
        Text(g._MainCurr, "_MainCurr");
    else if (name == QLatin1String("_subcurr"))
        Text(g._SubCurr, "_subCurr");
    else if (name == QLatin1String("_currdecimal")) {
        g._CurrDecimal = AsInt(Value);
        RegisterVar(QStringLiteral("_CurrDecimal"), u'n', Value);
    } else if (name == QLatin1String("finyrst"))
        Date(g.finyrst, "finyrst");
    else if (name == QLatin1String("finyred"))
        Date(g.finyred, "finyred");
    else if (name == QLatin1String("afinyrst"))
        Date(g.afinyrst, "afinyrst");
    else if (name == QLatin1String("afinyred"))
        Date(g.afinyred, "afinyred");
    else if (name == QLatin1String("basecurrencyid")) {
        g.BaseCurrencyId = AsReal(Value);
        RegisterVar(QStringLiteral("basecurrencyid"), u'n', Value);
    } else if (name == QLatin1String("_millions")) {
        g.Millions = Value == QLatin1String("t");
        RegisterVar(QStringLiteral("_millions"), u'c', UpperCase(Value));
    }
}

void TMarvexEVAL::PlatformSQLRegVar(const QString& sql)
{
    // The query of the base function, once more: rows with varname, varvalue and vartype become
    // variables (a row without a type a character one). work stays unset between calls.
    SQLRegVar(sql, QString());
    work = nullptr;
}
