/*
 * Computes the value of an infix expression given as text. Evaluate scans the text into tokens,
 * replaces function calls by their results from right to left, turns what remains into postfix
 * order and runs that over an operand stack. With CallType "p" the same path stores prepared lists
 * instead of computing. Variables live in parallel lists that share one index, found through a map
 * of lower-case names. The token, call and stack lists are members that each step refills, so the
 * steps depend on their order. Failures end in ErrorMsg and a false result, apart from action
 * errors, which are thrown.
 */
#include "UParse.h"

#include "UParseNumbers.h"
#include "UParseOperate.h"

#include "DateTime.h"
#include "Format.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <cmath>
#include <utility>

namespace {

// Control characters mark the start and end of a call among the tokens, so that they cannot be
// mistaken for the plain brackets "(" and ")".
const QChar kCallStart(1);
const QChar kCallEnd(2);
// Stands in for a blank variable value while the tokens are worked on. Operate turns it back into
// an empty text, and Evaluate clears it when it is the whole result.
const QString kEmptyMark = QStringLiteral("~e~");
// Put before a literal of one character such as {+}, so that its text does not read as an operator
// or bracket. InfixToPostfix takes it off again.
const QString kOcPrefix = QStringLiteral("_oc_");

// Dynamic evaluation (the function Eval) computes a result as a new expression; an expression
// that keeps handing itself back would never end.
constexpr int kMaxDynamicRounds = 1000;

// Everything up to code 32 counts as blank, so tabs and line ends do too, and so does an empty
// text.
bool IsBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 32)
            return false;
    return true;
}

// "null" in any case, blanks around it ignored.
bool IsNullWord(const QString& s)
{
    // Most texts are settled here without a scan: too short, or starting with a visible character
    // other than n. A leading blank has to pass, since " null " counts.
    if (s.size() < 4 || (s.front().unicode() > 32 && s.front() != u'n' && s.front() != u'N'))
        return false;
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    if (e - b != 4)
        return false;
    static const char16_t word[] = u"null";
    for (int i = 0; i < 4; ++i) {
        char16_t c = s[b + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != word[i])
            return false;
    }
    return true;
}

// Priorities of the postfix conversion: the incoming one and the one while on the stack.
int IncomingPriority(const QString& Text, bool Operand)
{
    // The operand flag matters: a literal "+" is an operand and gets 11, not the priority of the
    // operator. Comparisons have 10, above the arithmetic signs, so "a+b>c" is read as a+(b>c).
    if (!Operand && Text.size() == 1) {
        switch (Text[0].unicode()) {
        case u')': return 0;
        case u'|': return 1;
        case u'&': return 3;
        case u'+': case u'-': return 5;
        case u'*': case u'/': return 7;
        case u'>': case u'=': case u'<': case u'#': case u'$': return 10;
        case u'(': return 13;
        default: break;
        }
    }
    return 11;
}

int InStackPriority(const QString& Text, bool Operand)
{
    // For + - * / & and | this value is one above the incoming one, so equal operators leave the
    // stack first and "a-b-c" is (a-b)-c. Comparisons have 9 against 10 and group from the right.
    // "(" drops to 0, so that nothing but ")" gets past it.
    if (!Operand && Text.size() == 1) {
        switch (Text[0].unicode()) {
        case u')': return 12;
        case u'|': return 2;
        case u'&': return 4;
        case u'+': case u'-': return 6;
        case u'*': case u'/': return 8;
        case u'>': case u'=': case u'<': case u'#': case u'$': return 9;
        case u'(': return 0;
        default: break;
        }
    }
    return 12;
}

// One shared text handed out by reference, so a comparison does not have to build a new string for
// its result.
const QString& TrueText()
{
    static const QString s = QStringLiteral("1");
    return s;
}

const QString& FalseText()
{
    static const QString s = QStringLiteral("0");
    return s;
}

const QString& Bool(bool b)
{
    return b ? TrueText() : FalseText();
}

// The empty marker "~e~"; the first character settles most texts without a comparison.
bool IsEmptyMark(const QString& s)
{
    return s.size() == 3 && s.front() == u'~' && s == kEmptyMark;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TEVAL::TEVAL(TGeneralFunctions* AGf, TQvProvider* QvPro) : qvp(QvPro), gf(AGf)
{
    // Checked before anything else, because the number set, the variables and the settings below
    // are all read through gf.
    if (!gf)
        throw EQvError(QStringLiteral("The evaluator needs the session's settings object"));
    FFormat = &FormatSettings();
    Operators = QStringLiteral("#$&*+-/<=>|");
    Delimiters = QStringLiteral(" (),");
    // The characters a number may consist of follow the session's decimal separator; anything
    // other than "." selects the comma. NormaliseNumber, GetNumber and IsNumberText depend on this
    // set, so it has to exist before the first variable is registered.
    numbers = gf->LocDecimalSeparator == QLatin1String(".") ? QStringLiteral("-.0123456789")
                                                             : QStringLiteral("-,0123456789");
    FValidFncList.reserve(500);
    ExpList.reserve(300);
    Cpf.reserve(100);
    StkList.reserve(100);
    OperandStack.reserve(100);
    FunList.reserve(20);
    FPrepList.reserve(500);
    FVarlist.reserve(500);
    ValueList.reserve(500);

    // Has to come before the GetVarValue calls below: the application variables are registered
    // last in there and may replace defaults such as qvp_datemode.
    RegisterSystemVariables();
    RegisterFunctions();
    MarkSecretFunctions();

    CallType = u'n';
    ExprSet = nullptr;
    raiseonactionerr = false;
    firstCall = true;

    // Building an evaluator also writes to the shared settings object. The multilingual flag is
    // only switched on here, never off, unlike the other two settings.
    gf->qvpdataexchange = LowerCase(GetVarValue(QStringLiteral("qvp_dataexchange"))) == QLatin1String("yes");
    if (LowerCase(GetVarValue(QStringLiteral("qvp_multilanguage"))) == QLatin1String("yes"))
        gf->multilingual = true;
    gf->datemode = GetVarValue(QStringLiteral("qvp_datemode")) == QLatin1String("1") ? QStringLiteral("8907mode")
                                                                                    : QStringLiteral("8909mode");
}

TEVAL::TEVAL(TDBManager& Session, TQvProvider* QvPro) : TEVAL(Session.gf, QvPro)
{
    // Set after the delegated constructor has finished, so the registrations in there run without
    // this session. The pointer is not owned.
    FSession = &Session;
}

TEVAL::~TEVAL()
{
    FncList.clear();
    FPrepList.clear();
    FreeQueryList();
}

// Takes a snapshot: a setting changed in gf later does not reach its variable until that is
// registered again, as SetSystemVar does.
void TEVAL::RegisterSystemVariables()
{
    const TGeneralFunctions& g = *gf;
    auto Flag = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
    RegisterVar(QStringLiteral("ApprovalNo"), u'n', QStringLiteral("0"));
    RegisterVar(QStringLiteral("Recordid"), u'n', QStringLiteral("0"));
    RegisterVar(QStringLiteral("ApprovalStatus"), u'c', QString());
    RegisterVar(QStringLiteral("CompanyName"), u'c', g.companyname);
    RegisterVar(QStringLiteral("UserName"), u'c', g.username);
    RegisterVar(QStringLiteral("UserGroup"), u'c', g.usergroup);
    RegisterVar(QStringLiteral("UserGroupNo"), u'c', g.usergroupno);
    RegisterVar(QStringLiteral("GroupNo"), u'c', g.usergroupno);
    RegisterVar(QStringLiteral("UserRoles"), u'c', g.userroles);
    RegisterVar(QStringLiteral("UserCategory"), u'c', g.usercategory);
    RegisterVar(QStringLiteral("UserDepartment"), u'c', g.userdepartment);
    RegisterVar(QStringLiteral("DbRep"), u'c', g.dbrep);
    RegisterVar(QStringLiteral("CrRep"), u'c', g.crrep);
    RegisterVar(QStringLiteral("MarvexPath"), u'c', g.marvexpath);
    RegisterVar(QStringLiteral("QuveraPath"), u'c', g.QuveraPath);
    RegisterVar(QStringLiteral("ConnectionName"), u'c', g.connectionname);
    RegisterVar(QStringLiteral("_MainCurr"), u'c', g._MainCurr);
    RegisterVar(QStringLiteral("_SubCurr"), u'c', g._SubCurr);
    RegisterVar(QStringLiteral("_currdecimal"), u'n', IntToStr(g._CurrDecimal));
    RegisterVar(QStringLiteral("finyrst"), u'd', DateTimeToStr(g.finyrst));
    RegisterVar(QStringLiteral("finyred"), u'd', DateTimeToStr(g.finyred));
    RegisterVar(QStringLiteral("afinyrst"), u'd', DateTimeToStr(g.afinyrst));
    RegisterVar(QStringLiteral("afinyred"), u'd', DateTimeToStr(g.afinyred));
    RegisterVar(QStringLiteral("basecurrencyid"), u'n', FloatToStr(g.BaseCurrencyId));
    RegisterVar(QStringLiteral("_millions"), u'c', Flag(g.Millions));
    RegisterVar(QStringLiteral("_ConnectNo"), u'c', g.RemoteLogin ? g.SessionId : IntToStr(g.SesCount));
    RegisterVar(QStringLiteral("SiteNo"), u'n', IntToStr(g.SiteNo));
    RegisterVar(QStringLiteral("qvp_timezone"), u'n', QStringLiteral("0"));
    RegisterVar(QStringLiteral("qvp_language"), u'c', g.Applanguage);
    RegisterVar(QStringLiteral("qvp_datemode"), u'n', QStringLiteral("0"));
    RegisterVar(QStringLiteral("qvp_service"), u'c', Flag(g.IsService));
    RegisterVar(QStringLiteral("qvp_md5pwd"), u'c', g.pwd_AES ? QStringLiteral("F") : QStringLiteral("T"));

    if (g.AppVars) {
        const TStringList& vars = *g.AppVars;
        for (int i = 0; i < vars.Count(); ++i) {
            // The type list may be shorter than the variables; the rest count as character ones. A
            // name already registered above gets the new value but keeps its first type.
            const QChar type = i < g.AppVarTypes.size() ? g.AppVarTypes[i] : QChar(u'c');
            RegisterVar(vars.Names(i), type, vars.ValueFromIndex(i));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Variables

QString TEVAL::NormaliseNumber(const QString& s) const
{
    // A text that is already normal (only characters of the numeric set, no thousands
    // separator) is kept as it is, without building a copy.
    const QString& thousands = gf->LocThousandSeparator;
    bool normal = true;
    for (qsizetype i = 0; normal && i < s.size(); ++i) {
        // digits are in every numeric set; only the other characters are looked up
        const char16_t c = s.at(i).unicode();
        normal = (c >= u'0' && c <= u'9') || numbers.contains(QChar(c));
    }
    // With "," as thousands separator "1234.50" is returned as it is, while "1,234.50" takes the
    // longer way. A unit is lost there as well: "12 Kg" becomes "12".
    if (normal && (thousands.isEmpty() || !s.contains(thousands)))
        return s;
    return GetNumber(gf->RemoveCommas(s));
}

// Adds a variable or overwrites the value of a known one, and returns its index, or -1 for an
// empty name. Names are kept in lower case, so "SiteNo" and "siteno" are the same variable.
int TEVAL::RegisterVar(const QString& VarName, QChar VarType, const QString& Value)
{
    // Turns an upper-case type letter into the lower-case one by its code: "N" is 78, and 78 + 32
    // is 110, "n". Lower-case letters start at 97 and are left alone.
    if (VarType.unicode() <= 96)
        VarType = QChar(VarType.unicode() + 32);
    // Remembers whether a number was really given. An empty number is stored as "0" with the mark
    // "F", which lets IsVarEmpty tell it from a "0" that was entered.
    QChar zero = u'T';
    QString value = Value;
    if (VarType == u'n' && value.isEmpty()) {
        value = QStringLiteral("0");
        zero = u'F';
    }
    if (VarName.isEmpty())
        return -1;
    if (VarType == u'n')
        value = NormaliseNumber(value);
    const QString name = LowerCase(VarName);
    const auto it = FVarIndex.constFind(name);
    if (it == FVarIndex.constEnd()) {
        // All parallel lists grow in the same step and the index goes into the map with them; a
        // list left out would shift every later variable against its type or value.
        const int index = int(FVarlist.size());
        FVarlist.append(name);
        FVarTypeStr.append(VarType);
        ValueList.append(value);
        ZeroValue.append(zero);
        FVarIndex.insert(name, index);
        FVarNumbers.emplace_back();
        ++FVarGeneration;
        // A setting the session marks secret stays secret whatever it is given.
        if (!gf->SecretVars.isEmpty() && gf->SecretVars.contains(name, Qt::CaseInsensitive))
            FSecretVars.insert(index, true);
        NoteVarWritten(index, Value); // (the text given, before any normalising)
        return index;
    }
    // The type letter of a known variable stays as first registered; VarType just decides how this
    // value is treated. The generation is not raised, since no index has changed.
    const int index = it.value();
    ValueList[index] = value;
    ZeroValue[index] = zero;
    // Drops the number read from the former text. It is kept by the address of the string data, so
    // it must not outlive that text.
    FVarNumbers[std::size_t(index)] = TVarNumber();
    NoteVarWritten(index, Value); // (the text given, before any normalising)
    return index;
}

// Lets a caller use a remembered index without a map lookup: it is confirmed by comparing names,
// with no string being built. An index out of range or one that now belongs to another name gives
// false.
bool TEVAL::HoldsVarAt(int Index, const QString& VarName) const
{
    if (Index < 0 || Index >= FVarlist.size() || VarName.isEmpty())
        return false;
    // the stored name is the given one in ASCII lower case (as LowerCase makes it)
    const QString& stored = FVarlist.at(Index);
    if (stored.size() != VarName.size())
        return false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        char16_t c = VarName.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != stored.at(i).unicode())
            return false;
    }
    return true;
}

// The quick way for a caller that remembers an index. When the index no longer fits, the normal
// registration runs and may return a different one, so the returned index is the one to keep.
int TEVAL::RegisterVarAt(int Index, const QString& VarName, QChar VarType, const QString& Value)
{
    if (!HoldsVarAt(Index, VarName))
        return RegisterVar(VarName, VarType, Value);
    // what RegisterVar does for a known name
    if (VarType.unicode() <= 96)
        VarType = QChar(VarType.unicode() + 32);
    QChar zero = u'T';
    QString value = Value;
    if (VarType == u'n' && value.isEmpty()) {
        value = QStringLiteral("0");
        zero = u'F';
    }
    if (VarType == u'n')
        value = NormaliseNumber(value);
    ValueList[Index] = value;
    ZeroValue[Index] = zero;
    FVarNumbers[std::size_t(Index)] = TVarNumber();
    NoteVarWritten(Index, Value);
    return Index;
}

void TEVAL::SetVarValue(int posn, QChar VarType, const QString& value)
{
    // A negative position is what VarIndex gives for an unknown name and is ignored; one past the
    // end is an error.
    if (posn < 0)
        return;
    if (posn >= ValueList.size())
        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(posn));
    if (VarType.unicode() <= 96)
        VarType = QChar(VarType.unicode() + 32);
    FVarNumbers[std::size_t(posn)] = TVarNumber();
    if (VarType != u'n') {
        ValueList[posn] = value;
    } else if (value.isEmpty()) {
        ZeroValue[posn] = u'F';
        ValueList[posn] = QStringLiteral("0");
    } else {
        ValueList[posn] = NormaliseNumber(value);
    }
    NoteVarWritten(posn, value);
}

int TEVAL::VarIndex(const QString& VarName) const
{
    return FVarIndex.value(LowerCase(VarName), -1);
}

// A stale index costs just the normal lookup. Both ways leave the type letter in LastVarType.
QString TEVAL::GetVarValueAt(int Index, const QString& VarName)
{
    if (!HoldsVarAt(Index, VarName))
        return GetVarValue(VarName);
    LastVarType.resize(1);
    LastVarType[0] = FVarTypeStr[Index];
    return ValueList.at(Index);
}

QString TEVAL::GetVarValue(const QString& VarName)
{
    const int index = VarIndex(VarName);
    if (index < 0) {
        // The empty LastVarType is what tells an unknown name from a variable with a blank value,
        // as both return an empty text.
        LastVarType.clear();
        return QString();
    }
    // the one letter written in place: a lookup per condition step need not allocate
    LastVarType.resize(1);
    LastVarType[0] = FVarTypeStr[index];
    return ValueList.at(index);
}

QString TEVAL::IsEmpty(const QString& value) const
{
    const QString t = Trim(value);
    return !t.isEmpty() && LowerCase(t) != QLatin1String("null") ? QStringLiteral("F") : QStringLiteral("T");
}

QString TEVAL::IsEmptyValue(const QString& Value, const QString& DataType) const
{
    const QString type = LowerCase(DataType);
    const QString value = Trim(Value);
    if (value.isEmpty() || LowerCase(value) == QLatin1String("null"))
        return QStringLiteral("T");
    if (type == QLatin1String("d")) {
        // An unfilled date field holds just its separators: with "/" the trimmed text is "/  /",
        // which counts as empty.
        const QString sep(gf->ShortDateFormat.DateSeparator);
        if (value == sep + QStringLiteral("  ") + sep)
            return QStringLiteral("T");
    }
    return QStringLiteral("F");
}

QString TEVAL::IsVarEmpty(const QString& VarName)
{
    const int index = VarIndex(VarName);
    if (index < 0)
        return QStringLiteral("T");
    const QString& value = ValueList.at(index);
    const QChar type = FVarTypeStr[index];
    // A zero is empty only if it came from an empty text: registering "" as a number gives "T"
    // here, registering "0" gives "F". An unknown variable was answered as empty above.
    if (type == u'n' && !value.isEmpty() && StrToFloat(value) == 0 && ZeroValue[index] == u'F')
        return QStringLiteral("T");
    return IsEmptyValue(value, QString(type));
}

// Copies the variables with their types and secret marks, but no functions or prepared lists. The
// generation is raised because the indexes now belong to the source's list.
void TEVAL::Assign(const TEVAL* source)
{
    if (!source)
        return;
    FVarlist = source->FVarlist;
    ValueList = source->ValueList;
    FVarTypeStr = source->FVarTypeStr;
    ZeroValue = source->ZeroValue;
    FVarIndex = source->FVarIndex;
    FSecretVars = source->FSecretVars;
    // Sized to the new list and left blank, since the kept numbers belong to the former texts.
    FVarNumbers.assign(std::size_t(FVarlist.size()), TVarNumber());
    ++FVarGeneration;
}

QString TEVAL::GetNumber(const QString& s) const
{
    QString result;
    result.reserve(s.size());
    for (QChar c : s)
        if (numbers.contains(c))
            result.append(c);
    return result;
}

void TEVAL::RegisterFnc(const QString& FncName, QChar FncType)
{
    auto entry = std::make_unique<TFunctions>();
    entry->Fname = LowerCase(FncName);
    entry->FType = FncType;
    // A name registered twice stays with its first entry in the index. The later entry is still
    // added to the list, but FindValidFnc does not return it.
    if (!FFncIndex.contains(entry->Fname))
        FFncIndex.insert(entry->Fname, int(FValidFncList.size()));
    FValidFncList.push_back(std::move(entry));
}

// The list keeps the ownership. The entries are held by pointer, so a result stays valid when the
// list grows.
PFunctions TEVAL::FindValidFnc(const QString& Name) const
{
    const auto it = FFncIndex.constFind(LowerCase(Name));
    return it == FFncIndex.constEnd() ? nullptr : FValidFncList[std::size_t(it.value())].get();
}

// The first record whose transaction and field match the parent gives the value. An empty text
// means no record, no data or no match.
QString TEVAL::GetParentAutoGenValue(TAutoGenRec* arec) const
{
    if (!arec || !gf->AutoGenData)
        return QString();
    for (const auto& rec : *gf->AutoGenData)
        if (rec->Transid == arec->ParentTransid && rec->FieldName == arec->ParentFldName)
            return rec->Value;
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Log and trace

void TEVAL::LogError(const QString& Routine, const QString& Message) const
{
    gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uParse\\") + Routine + QStringLiteral(" - ") + Message);
}

// Callers ask this before they put a trace text together, so that an evaluation without tracing
// does not pay for the strings.
bool TEVAL::TraceOn() const
{
    const TDoDebug& d = *gf->DoDebug;
    return d.Active() || (!d.isservice && !d.debugcomp.isEmpty());
}

void TEVAL::Trace(const QString& s) const
{
    // While call traces are masked the whole text is replaced, whatever the caller passed.
    if (gf->DoDebug->Msg)
        gf->DoDebug->Msg(FMaskCallTraces ? QStringLiteral("   ") + SecretMask() : s);
}

// ---------------------------------------------------------------------------------------------
// Scanner

bool TEVAL::IsDelimiterChar(QChar c) const
{
    return c == u' ' || c == u'(' || c == u')' || c == u',';
}

bool TEVAL::IsOperatorChar(QChar c) const
{
    switch (c.unicode()) {
    case u'#': case u'$': case u'&': case u'*': case u'+': case u'-': case u'/': case u'<': case u'=':
    case u'>': case u'|':
        return true;
    default:
        return false;
    }
}

bool TEVAL::IsNumberText(const QString& s) const
{
    // Tests the characters and not the form: "1.2.3" passes, and so does an empty text. CloseToken
    // has left before this point when its token is empty.
    for (QChar c : s)
        if (!numbers.contains(c))
            return false;
    return true;
}

// More than a test: on success it rewrites the current token as an operand, sets ExpressionType
// and notes the name in Varsused, once per name. On false the token is untouched.
bool TEVAL::IsVariable(const QString& Token)
{
    const QString name = LowerCase(Token);
    const auto it = FVarIndex.constFind(name);
    if (it == FVarIndex.constEnd())
        return false;
    const int index = it.value();
    if (Varsused.IndexOf(name) < 0)
        Varsused.Add(name);
    TToken& tok = CurrentToken();
    const QChar type = FVarTypeStr[index];
    tok.Type = type;
    tok.Operand = true;
    ExpressionType = type;
    if (CallType == u'p') {
        // A prepared expression stores the place of the variable, such as "_v_12", instead of its
        // value, so that a later run can read the value of that moment.
        tok.Text = QStringLiteral("_v_") + QString::number(index);
        tok.VarIndex = index;
    } else {
        const QString& value = ValueList.at(index);
        // Without the mark a blank value would leave an operand with no visible text.
        tok.Text = IsBlank(value) ? kEmptyMark : value;
        const bool secret = !FSecretVars.isEmpty() && FSecretVars.contains(index);
        if (secret)
            NoteSecret(value);
        if (TraceOn())
            Trace(QStringLiteral("   ") + Token + QStringLiteral(" = ")
                  + (secret || FSecretCallDepth > 0 ? SecretMask() : value));
    }
    return true;
}

// Decides what a finished token is, in this order: literal, variable, function, number. A variable
// therefore hides a function of the same name, and a literal is never looked up.
void TEVAL::CloseToken(bool& Literal)
{
    TToken& tok = CurrentToken();
    if (Literal) {
        tok.Type = u'c';
        tok.Operand = true;
        tok.Literal = true;
        Literal = false;
        return;
    }
    tok.Type = u'n';
    if (tok.Text.isEmpty())
        return;
    // Copied, because IsVariable overwrites the text of this very token.
    const QString name = tok.Text;
    if (IsVariable(name))
        return;
    if (PFunctions f = FindValidFnc(name)) {
        // Each call gets its own record, filled from the registered function, since the same
        // function may stand several times in one expression. Parameters count from 1.
        auto call = std::make_unique<TFunctions>();
        call->Fname = f->Fname;
        call->FType = f->FType;
        call->FParamCount = 0;
        call->FParamIndex = 1;
        call->SecretArgs = f->SecretArgs;
        call->SecretResult = f->SecretResult;
        call->InSecretArgs = FSecretCallDepth > 0;
        FncList.push_back(std::move(call));
        // The "F" tells Scan that the next "(" opens this call and is not a plain bracket.
        Bracket.append(u'F');
        FOpenCallSecret.push_back(f->SecretArgs);
        FSecretCallDepth += f->SecretArgs;
        TToken& t = CurrentToken();
        t.Text = QString(kCallStart);
        t.Type = u'v';
        t.Operand = false;
        return;
    }
    // An unknown name ends a direct evaluation here. With CallType "p" it passes as an operand.
    if (CallType != u'p' && name != QString(kCallStart) && name != QString(kCallEnd) && !IsNumberText(name))
        throw EQvError(name + QStringLiteral(" is not defined"));
    CurrentToken().Operand = true;
}

void TEVAL::Scan()
{
    Bracket.clear();
    FOpenCallSecret.clear();
    FSecretCallDepth = 0;
    FncList.clear();
    ExpList.clear();
    ExpList.push_back(TToken());
    ExpIndex = 0;
    Error = 0;
    StrCount = 0;
    ExpressionType = u'v';

    bool literal = false;    // the token being built holds a literal
    bool braceSeen = false;  // a literal or a stray "}" came earlier in this expression
    const int len = int(Expression.size());
    // Positions count from 1. The loop runs one step past the end, where a made-up blank closes
    // the last token; without it "a+b" would lose its b.
    ExpStrPos = 1;
    while (ExpStrPos <= len + 1) {
        const QChar c = ExpStrPos <= len ? Expression.at(ExpStrPos - 1) : QChar(u' ');
        if (c == u'{') {
            // The literal runs to the matching brace; inner braces nest and belong to its text.
            QString& text = CurrentToken().Text;
            int depth = 1;
            int p = ExpStrPos + 1;
            for (; p <= len; ++p) {
                const QChar d = Expression.at(p - 1);
                if (d == u'{') {
                    ++depth;
                } else if (d == u'}') {
                    if (--depth == 0)
                        break;
                }
                text.append(d);
            }
            if (depth != 0)
                throw EParserError(QStringLiteral("{ and } does not match in the expression"));
            literal = true;
            braceSeen = true;
            CurrentToken().Type = u'c';
            ExpressionType = u'c';
            if (CallType == u'p')
                text.prepend(QStringLiteral("_c_"));
            else if (text.size() == 1 && (IsOperatorChar(text[0]) || text[0] == u'(' || text[0] == u')'))
                text.prepend(kOcPrefix);
            ExpStrPos = p + 1; // past the closing brace, which the literal consumed
            continue;
        }
        if (c == u'}') {
            if (braceSeen)
                throw EParserError(QStringLiteral("{ and } does not match in the expression"));
            braceSeen = true;
            ++ExpStrPos;
            continue;
        }
        if (IsDelimiterChar(c) || IsOperatorChar(c)) {
            // Kept to find out whether closing the token moved the position. If so, this character
            // has been consumed already and is not turned into a token.
            const int at = ExpStrPos;
            CloseToken(literal);
            if (ExpStrPos == at) {
                if (c == u'(') {
                    // For "f((a))" the bracket text grows from "F" to "F(" and "F((". The first
                    // "(" makes no token, since the call marker stands for it; the second becomes
                    // a plain bracket.
                    if (!Bracket.endsWith(u'F')) {
                        TToken t;
                        t.Text = QStringLiteral("(");
                        ExpList.push_back(t);
                    }
                    Bracket.append(u'(');
                } else if (c == u')') {
                    if (!Bracket.isEmpty())
                        Bracket.chop(1);
                    TToken t;
                    // With its "(" removed, an "F" at the end shows that this bracket closes a
                    // call. In "f((a))" the first ")" leaves "F(" and is plain, the second leaves
                    // "F" and ends the call.
                    if (Bracket.endsWith(u'F')) {
                        Bracket.chop(1);
                        if (!FOpenCallSecret.empty()) {
                            // Takes back exactly what CloseToken added for this call, so that
                            // nested calls with secret arguments unwind in order.
                            FSecretCallDepth -= FOpenCallSecret.back();
                            FOpenCallSecret.pop_back();
                        }
                        t.Text = QString(kCallEnd);
                    } else {
                        t.Text = QStringLiteral(")");
                    }
                    ExpList.push_back(t);
                } else if (c != u' ') {
                    TToken t;
                    t.Text = QString(c);
                    ExpList.push_back(t);
                }
                ++ExpStrPos;
            }
            // A variable check of a subclass that moved the position has consumed the text up to
            // there; the scan goes on from it with a new token.
            ExpList.push_back(TToken());
            ExpIndex = int(ExpList.size()) - 1;
            continue;
        }
        CurrentToken().Text.append(c);
        ++ExpStrPos;
    }
}

// ---------------------------------------------------------------------------------------------
// Function calls

void TEVAL::EvaluateCalls()
{
    // Runs from right to left, so that in "f(a,g(b))" g is replaced by its result before f
    // collects its arguments. Scan added the calls from left to right, so the last one in FncList
    // belongs to the marker met first here.
    for (int i = int(ExpList.size()) - 1; i >= 0; --i) {
        TToken& tok = ExpList[std::size_t(i)];
        if (tok.Operand)
            continue;
        if (tok.Text.isEmpty()) {
            // Removing a token shifts just those to its right, which are done already, so i stays
            // valid.
            ExpList.erase(ExpList.begin() + i);
            continue;
        }
        if (tok.Text.size() != 1 || tok.Text[0] != kCallStart)
            continue;
        if (FncList.empty())
            throw EQvError(QStringLiteral("List index out of bounds (-1)"));
        PFunctions call = FncList.back().get();

        auto ComputeArgument = [&]() {
            // Checked before the write, because the parameters are a fixed array.
            if (call->FParamIndex > TParamArray::Count)
                throw EQvError(call->Fname + QStringLiteral(" takes at most 20 arguments"));
            InfixToPostfix(FunList);
            if (CallType == u'p') {
                StorePrepList(call);
            } else {
                call->FParam[call->FParamIndex] = EvalPostfix();
            }
            ++call->FParamIndex;
            FunList.clear();
        };

        FunList.clear();
        int j = i + 1;
        for (;; ++j) {
            if (j >= int(ExpList.size()))
                throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(j));
            const TToken& t = ExpList[std::size_t(j)];
            if (!t.Operand && t.Text.size() == 1 && t.Text[0] == kCallEnd) {
                // The last argument has no comma after it and is computed at the end marker. "f()"
                // therefore gets one argument, an empty text.
                ComputeArgument();
                break;
            }
            if (!t.Operand && t.Text == QLatin1String(","))
                ComputeArgument();
            else if (t.Operand || !t.Text.isEmpty())
                FunList.push_back(t);
        }
        // The arguments and the end marker go; the start marker stays and becomes the operand that
        // holds the result, so an outer call sees a single value.
        ExpList.erase(ExpList.begin() + i + 1, ExpList.begin() + j + 1);

        TToken& marker = ExpList[std::size_t(i)];
        marker.Type = call->FType;
        marker.Operand = true;
        if (CallType == u'p') {
            auto entry = std::make_unique<TPrep>();
            entry->num = Prepnum;
            entry->pIndex = -1;
            entry->HasList = false;
            // The prepared entry takes over the call, so the pointer in FCall stays valid after
            // FncList is shortened.
            entry->OwnedCall = std::move(FncList.back());
            entry->FCall = entry->OwnedCall.get();
            FncList.pop_back();
            // The number is the position the entry gets in the next statement, so the name has to
            // be built before the push.
            marker.Text = QStringLiteral("_xcall") + QString::number(FPrepList.size());
            FPrepList.push_back(std::move(entry));
        } else {
            const QString name = call->Fname;
            if (TraceOn())
                Trace(QStringLiteral("   Calling function ") + name);
            QString result;
            RunCall(*call, result);
            if (TraceOn())
                Trace(QStringLiteral("   Result of ") + name + QStringLiteral(" = ") + TracedResult(result));
            ExpressionType = call->FType;
            // For these two functions a result that is not empty is an error text; a service
            // session stops on it instead of using it as a value.
            if ((name == QLatin1String("bulkexecute") || name == QLatin1String("savesqlresult")) && !result.isEmpty()
                && gf->IsService)
                throw EQvError(result);
            ExpList[std::size_t(i)].Text = result;
            FncList.pop_back();
        }
        // An action reports its failure through this text. The check after each call keeps the
        // remaining calls from running.
        if (!gf->ErrorInActionExecution.isEmpty())
            throw EQvError(gf->ErrorInActionExecution);
    }
}

// ---------------------------------------------------------------------------------------------
// Postfix conversion and evaluation

void TEVAL::InfixToPostfix(const std::vector<TToken>& Input)
{
    // The input is treated as if it stood in brackets: an opening one lies on the stack first and
    // a closing one is read at the end, which empties the stack. "a+b*c" comes out as a b c * +.
    Cpf.clear();
    StkList.clear();
    TToken open;
    open.Text = QStringLiteral("(");
    StkList.push_back(open);
    TToken close;
    close.Text = QStringLiteral(")");

    const std::size_t n = Input.size();
    for (std::size_t k = 0; k <= n; ++k) {
        const TToken& tok = k < n ? Input[k] : close;
        // The stack runs empty before the end when there is a ")" too many. A service session
        // raises the error; otherwise a message is shown and the conversion stops with what it has
        // so far.
        if (StkList.empty()) {
            if (gf->IsService)
                throw EQvError(QStringLiteral("Invalid Expression"));
            ShowMessage(QStringLiteral("Invalid Expression"));
            break;
        }
        const int incoming = IncomingPriority(tok.Text, tok.Operand);
        // Everything that binds more strongly than the incoming token moves to the output first.
        // In "a*b+c" the "+" comes with 5, finds "*" with 8 and sends it out before it is pushed.
        while (!StkList.empty() && incoming < InStackPriority(StkList.back().Text, StkList.back().Operand)) {
            Cpf.push_back(std::move(StkList.back()));
            StkList.pop_back();
            QString& text = Cpf.back().Text;
            if (text.contains(kOcPrefix))
                text.remove(kOcPrefix);
        }
        // Equal priorities occur for one pair alone, ")" meeting "(", both 0. The two cancel out,
        // so brackets never reach the postfix list.
        if (!StkList.empty() && incoming == InStackPriority(StkList.back().Text, StkList.back().Operand))
            StkList.pop_back();
        else
            StkList.push_back(tok);
    }
}

QString TEVAL::EvalPostfix()
{
    OperandStack.clear();
    // The type of an operation is that of the operand pushed last, and it stays until another
    // typed operand comes. With {a}+5 the 5 makes the addition numeric. "s" means that no type has
    // been seen.
    QChar opType = u's';
    const TToken* last = Cpf.empty() ? nullptr : &Cpf.back();
    for (const TToken& tok : Cpf) {
        if (!tok.Operand && tok.Text.size() == 1 && IsOperatorChar(tok.Text[0])) {
            TOperand right;
            // With a single operand on the stack that one is the left side, and the right side
            // stays blank.
            if (OperandStack.size() > 1) {
                right = std::move(OperandStack.back());
                OperandStack.pop_back();
            }
            if (OperandStack.empty())
                throw EQvError(QStringLiteral("List index out of bounds (-1)"));
            Operate(tok.Text[0], OperandStack.back(), right, opType, &tok == last);
        } else {
            OperandStack.emplace_back();
            OperandStack.back().Text = tok.Text;
            if (tok.Type != u'v')
                opType = tok.Type;
        }
    }
    // Anything but exactly one operand left over gives an empty result, which covers an empty
    // expression too.
    return OperandStack.size() == 1 ? TakeText(OperandStack.front()) : QString();
}

// A number text may be kept as its value only when reading it back cannot be disturbed by the
// session's thousands separator (which Val removes first).
bool TEVAL::NumbersPlain(QChar Dec) const
{
    // With "," as thousands separator and "." as Dec the answer is true. A separator made of a
    // digit, a sign, an exponent letter or Dec itself gives false, since removing it would alter
    // the number. An empty separator cannot disturb anything.
    const QString& t = gf->LocThousandSeparator;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u'-' || u == u'+' || u == u'E' || u == u'e' || c == Dec)
            return false;
    }
    return true;
}

// The text of a computed number is made when it is first asked for and then kept, so a chain of
// numeric operations can do without it.
const QString& TEVAL::OperandText(TOperand& O)
{
    if (!O.HasText) {
        const TFormatSettings& fs = *FFormat;
        // Written over the slot's own text, whose storage stays from one use to the next.
        if (O.NumKind == TOperand::nkMask)
            qveval::MaskNumberText(O.Num, fs, O.Text);
        else
            qveval::GeneralNumberText(O.Num, fs, O.Text);
        O.HasText = true;
    }
    return O.Str();
}

// Moves the text out, so the operand must not be read afterwards. A referenced text belongs to
// someone else and is copied instead.
QString TEVAL::TakeText(TOperand& O)
{
    OperandText(O);
    return O.Ref ? *O.Ref : std::move(O.Text);
}

void TEVAL::StoreText(TOperand& O, QString& Out)
{
    if (!O.HasText) {
        // A number is written straight over Out: its storage is reused.
        const TFormatSettings& fs = *FFormat;
        if (O.NumKind == TOperand::nkMask)
            qveval::MaskNumberText(O.Num, fs, Out);
        else
            qveval::GeneralNumberText(O.Num, fs, Out);
        return;
    }
    if (O.Ref)
        Out = *O.Ref;
    else
        Out.swap(O.Text);
}

// The operand as a numeric operator reads it: a blank or "null" operand is 0.
inline double TEVAL::OperandNumber(TOperand& O)
{
    // Most operands of a prepared expression carry their number: keep that test out of a call.
    if (O.NumKind != TOperand::nkText || O.NumKnown)
        return O.Num;
    return OperandTextNumber(O);
}

double TEVAL::OperandTextNumber(TOperand& O)
{
    // Reads a text operand as a number. The number is remembered for operands that come from a
    // variable, and only while the thousands separator cannot get in the way.
    const QString& t = O.Str();
    const bool cached = O.VarIndex >= 0 && FNumbersPlain;
    // A variable's text is read once for as long as it stays the same string. Only a plain
    // number text is kept, which is neither blank nor "null", so the kept number comes first.
    TVarNumber* known = cached ? &FVarNumbers[std::size_t(O.VarIndex)] : nullptr;
    const QChar sep = FDecimalSeparator;
    // Address, length and separator must all agree. The separator is part of it because the same
    // text reads differently under another one.
    if (known && known->Data == t.constData() && known->Size == t.size() && known->Separator == sep)
        return known->Num;
    // Looking at both ends first saves the full blank test for ordinary numbers: a blank text has
    // to start and end with a blank.
    if (t.isEmpty() || ((t.front().unicode() <= 32 || t.back().unicode() <= 32) && IsBlank(t)) || IsNullWord(t))
        return 0;
    if (known) {
        double value = 0;
        if (qveval::ParsePlainNumber(t, sep, value)) {
            known->Data = t.constData();
            known->Size = t.size();
            known->Separator = sep;
            known->Num = value;
            return value;
        }
    }
    return ValText(t, FNumbersPlain);
}

// Computes L Op R with the operation type and leaves the result in L. Last tells that this is
// the final operation of its list, whose result is needed as text anyway.
void TEVAL::Operate(QChar Op, TOperand& L, TOperand& R, QChar OpType, bool Last)
{
    ExpressionType = OpType;
    // Where no operand brought a type along, the rules for characters apply.
    const QChar type = OpType == u's' ? QChar(u'c') : OpType;
    if (L.NumKind == TOperand::nkText && IsEmptyMark(L.Str())) {
        L.Ref = nullptr;
        L.Text.clear();
    }
    if (R.NumKind == TOperand::nkText && IsEmptyMark(R.Str())) {
        R.Ref = nullptr;
        R.Text.clear();
    }
    const char16_t op = Op.unicode();
    // Makes L a plain text result. The number state and the variable index have to be reset with
    // it, or the next operation would read the number L held before.
    auto SetText = [&](const QString& text) {
        L.Ref = nullptr;
        L.Text = text;
        L.NumKind = TOperand::nkText;
        L.HasText = true;
        L.VarIndex = -1;
        L.NumKnown = false;
    };

    if (type == u'n') {
        // "1" is the only true value; a number kept as a value reads as "1" exactly when it is 1.
        auto IsTrue = [](const TOperand& o) {
            return o.NumKind != TOperand::nkText ? o.Num == 1 : o.Str() == TrueText();
        };
        switch (op) {
        case u'+':
        case u'-': {
            // Both numbers are read before L is overwritten, since L is an operand and the place
            // of the result at once.
            const double a = OperandNumber(L);
            const double b = OperandNumber(R);
            SetArithmetic(op, L, op == u'+' ? a + b : a - b, Last);
            return;
        }
        case u'*': {
            const double a = OperandNumber(L);
            SetArithmetic(op, L, a * OperandNumber(R), Last);
            return;
        }
        case u'/': {
            // The zero test reads the right operand as a plain number text (a text that is not
            // one fails the evaluation).
            double divisor = 0;
            if (R.NumKind != TOperand::nkText || R.NumKnown) {
                // A computed number, or a number written in the expression (read as below).
                divisor = R.Num;
            } else {
                const QString& r = IsBlank(R.Str()) || IsNullWord(R.Str()) ? FalseText() : R.Str();
                if (!qveval::ParsePlainNumber(r, FDecimalSeparator, divisor))
                    divisor = StrToFloat(r, FormatSettings());
            }
            // Dividing by zero gives "0" and the evaluation goes on; a blank or "null" divisor
            // counts as 0 and ends here too.
            if (divisor == 0) {
                SetText(FalseText());
                return;
            }
            const double a = OperandNumber(L);
            SetArithmetic(op, L, a / OperandNumber(R), Last);
            return;
        }
        case u'>':
        case u'<':
        case u'=':
        case u'#': {
            const double a = OperandNumber(L);
            const double b = OperandNumber(R);
            const bool result = op == u'>' ? a > b : op == u'<' ? a < b : op == u'=' ? a == b : a != b;
            SetText(Bool(result));
            return;
        }
        case u'&':
            // A number other than 1 is not true: with 2 on the left, "&" gives "0". The
            // comparisons above write "1" or "0", so their results fit in here.
            SetText(Bool(IsTrue(L) && IsTrue(R)));
            return;
        case u'|':
            SetText(Bool(IsTrue(L) || IsTrue(R)));
            return;
        default:
            // "$" has no meaning for numbers.
            SetText(QString());
            return;
        }
    }

    // Copies, because SetText overwrites the text of L, and the cases below change both texts
    // before they compare.
    QString l = OperandText(L);
    QString r = OperandText(R);
    switch (type.unicode()) {
    case u'c': {
        // "null" becomes an empty text before the operator is applied, so a null value equals an
        // empty one and adds nothing to a concatenation.
        if (IsNullWord(l))
            l.clear();
        if (IsNullWord(r))
            r.clear();
        switch (op) {
        case u'+': SetText(l + r); return;
        case u'>': SetText(Bool(CompareStr(l, r) > 0)); return;
        case u'<': SetText(Bool(CompareStr(l, r) < 0)); return;
        case u'=': SetText(Bool(l == r)); return;
        case u'#': SetText(Bool(l != r)); return;
        case u'$': SetText(Bool(Pos(l, r) > 0)); return;
        case u'&': SetText(Bool(l == TrueText() && r == TrueText())); return;
        case u'|': SetText(Bool(l == TrueText() || r == TrueText())); return;
        default: SetText(QString()); return;
        }
    }
    case u'd': {
        const QString sep(gf->ShortDateFormat.DateSeparator);
        const QString mask = sep + QStringLiteral("  ") + sep;
        // A missing date is replaced by the session's dummy date, so that the conversions below
        // have something to read and two missing dates are equal.
        auto Fill = [&](QString& s) {
            if (IsBlank(s) || IsNullWord(s) || Trim(s) == mask)
                s = gf->DummyDate;
        };
        Fill(l);
        Fill(r);
        const TFormatSettings& fs = FormatSettings();
        switch (op) {
        case u'+': SetText(qveval::GeneralNumberText(StrToDateTime(l, fs) + StrToDateTime(r, fs), fs)); return;
        case u'-': SetText(qveval::GeneralNumberText(StrToDateTime(l, fs) - StrToDateTime(r, fs), fs)); return;
        case u'>': SetText(Bool(StrToDateTime(l, fs) > StrToDateTime(r, fs))); return;
        case u'<': SetText(Bool(StrToDateTime(l, fs) < StrToDateTime(r, fs))); return;
        // "=" and "#" compare the texts, whereas ">" and "<" compare the converted dates.
        case u'=': SetText(Bool(l == r)); return;
        case u'#': SetText(Bool(l != r)); return;
        case u'&': SetText(Bool(l == TrueText() && r == TrueText())); return;
        case u'|': SetText(Bool(l == TrueText() || r == TrueText())); return;
        default: SetText(QString()); return;
        }
    }
    case u't': {
        if (IsNullWord(l))
            l.clear();
        if (IsNullWord(r))
            r.clear();
        switch (op) {
        case u'+': SetText(l + r); return;
        case u'=': SetText(Bool(l == r)); return;
        case u'#': SetText(Bool(l != r)); return;
        case u'$': SetText(Bool(Pos(l, r) > 0)); return;
        case u'|': SetText(Bool(l == TrueText() || r == TrueText())); return;
        default: SetText(QString()); return;
        }
    }
    default:
        // Types without operator rules (images and the like) give no value.
        SetText(QString());
        return;
    }
}

double TEVAL::Val(const QString& StrNum)
{
    return ValText(StrNum, NumbersPlain(FFormat->DecimalSeparator));
}

// Val; Plain tells that the thousands separator cannot occur in a plain number text.
double TEVAL::ValText(const QString& StrNum, bool Plain)
{
    const TFormatSettings& fs = FormatSettings();
    double value = 0;
    // Plain number texts leave here, without the copies made below.
    if (Plain && qveval::ParsePlainNumber(StrNum, fs.DecimalSeparator, value))
        return value;

    QString s = gf->RemoveCommas(StrNum);
    // Drops the first and the last character of a bracketed text: "(250)" is read as 250.
    if (s.startsWith(u'('))
        s = s.mid(1, s.size() - 2);
    // Units after the number ("12 Kg") are cut off; blanks in front are not a unit.
    s = TrimLeft(s);
    const qsizetype blank = s.indexOf(u' ');
    if (blank >= 0)
        s.truncate(blank);
    s = Trim(s);
    if (s.isEmpty())
        return 0;
    if (TryStrToFloat(s, value, fs))
        return value;
    // A text that is no number is logged and counts as 0; the evaluation is not stopped.
    LogError(QStringLiteral("Val"), QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Evaluate

bool TEVAL::Evaluate(const QString& Expr)
{
    // A text computed from a secret (the dynamic part of a prepared run) is not traced at all.
    const bool carried = std::exchange(FSecretCarried, false);
    if (TraceOn())
        Trace(QStringLiteral("   Evaluating ") + (carried ? SecretMask() : TracedExpression(Expr)));
    // Clears what the last evaluation left behind. ErrorMsg is not among it, so the return value
    // is what tells whether this run failed.
    gf->ErrorInActionExecution.clear();
    DynamicCompute = false;
    FSecretInEvaluation = carried;
    // With carried set, the text comes from the run before, and the secrets noted there are still
    // needed to mask its traces.
    if (!carried)
        FSecretTexts.clear();
    Value.clear();
    // Taken once per evaluation, so that the operand readers need not work it out for each
    // operand.
    FDecimalSeparator = FFormat->DecimalSeparator;
    FNumbersPlain = NumbersPlain(FDecimalSeparator);

    auto Fail = [&](const QString& message) {
        ErrorMsg = message;
        if (TraceOn())
            Trace(QStringLiteral("   Error while evaluating - ") + (FSecretInEvaluation ? SecretMask() : ErrorMsg));
        FncList.clear();
        Value.clear();
        // An action error is thrown on to the caller of Evaluate; other failures end as a false
        // result. This runs inside the catch blocks, so the exception leaves the method.
        if (!gf->ErrorInActionExecution.isEmpty())
            throw EQvError(gf->ErrorInActionExecution);
        return false;
    };

    try {
        QString text = Expr;
        // One round is the normal case. When a function has set DynamicCompute, the value becomes
        // the next expression: a result of "1+2" in the first round gives 3 in the second.
        for (int round = 0;; ++round) {
            Expression = Trim(text);
            Scan();
            EvaluateCalls();
            InfixToPostfix(ExpList);
            if (CallType == u'p') {
                StorePrepList(nullptr);
                Value.clear();
            } else {
                Value = EvalPostfix();
                if (Value == kEmptyMark)
                    Value.clear();
            }
            if (!(DynamicCompute && CallType == u'n'))
                break;
            // Reset before the next round, which would otherwise be followed by another one
            // whatever it computed.
            DynamicCompute = false;
            if (round >= kMaxDynamicRounds)
                throw EQvError(QStringLiteral("The expression keeps evaluating itself: ") + Trim(Expr));
            text = Value;
        }
        FncList.clear();
        if (TraceOn())
            Trace(QStringLiteral("   Result = ") + TracedResult(Value));
        // The throw lands in the catch below and so passes through Fail, which clears the value
        // before it throws again.
        if (!gf->ErrorInActionExecution.isEmpty())
            throw EQvError(gf->ErrorInActionExecution);
        return true;
    } catch (const EQvError& e) {
        return Fail(e.Message());
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Names used in an expression

QString TEVAL::VarsUsedInExpr(const QString& Expr, const TStringList& varnames)
{
    // Lists the names from varnames that occur outside literals, each followed by a comma:
    // "a+{b}+a" gives "a,a,". Repeats are kept, and no variable is read or changed.
    QString result;
    QString token;
    int depth = 0;          // literal nesting
    bool afterLiteral = false;
    const QString expr = Trim(Expr);
    const int len = int(expr.size());
    auto Close = [&]() {
        if (!afterLiteral && !token.isEmpty() && varnames.IndexOf(token) >= 0)
            result += token + QLatin1Char(',');
        token.clear();
        afterLiteral = false;
    };
    // One step past the end a blank is supplied, which closes the last name.
    for (int i = 0; i <= len; ++i) {
        const QChar c = i < len ? expr.at(i) : QChar(u' ');
        if (depth > 0) {
            // Inside a literal the character classes are empty: everything belongs to it.
            if (c == u'{')
                ++depth;
            else if (c == u'}' && --depth == 0) {
                // The text collected so far is that of the literal. The flag makes Close discard
                // it, so a literal that spells a variable's name is not listed.
                afterLiteral = true;
                continue;
            }
            token.append(c);
            continue;
        }
        if (c == u'{') {
            ++depth;
            continue;
        }
        if (c == u'}')
            throw EParserError(QStringLiteral("Invalid expression"));
        if (IsDelimiterChar(c) || IsOperatorChar(c)) {
            Close();
            continue;
        }
        token.append(c);
    }
    return result;
}
