// Input validation helpers of the settings object: the pattern check of a data-entry field
// (keyword validators or a file-name mask), e-mail and character-set checks, the name check,
// the reserved-word test and the platform's default column names.
//
// The data-entry engine calls CheckMatch for every field with a pattern and builds its own
// message from MatchErrorStr, so a failed keyword check must leave its message there while a
// failed mask must leave it empty: that is how the caller tells the two apart.

#include "uGeneralFunctions.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"

#include <QRegularExpression>
#include <QRegularExpressionMatch>

#include <utility>
#include <vector>

namespace {

const QString kIdentifierSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kEmailPartSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-_.");
const QString kAllowedSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_-~!@#$%^&*()+=");
const QString kNonDigitSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz_-~!@#$%^&*()+=");
const QString kDigitSet = QStringLiteral("0123456789");

const QString kDefaultFldNames = QStringLiteral(
    ";cancel;sourceid;mapname;username;modifiedon;createdby;createdon;wkid;app_level;app_desc;app_slevel;"
    "cancelremarks;wfroles;");

// Reserved SQL words and the functions of the expression language. "ORDER BY" stays a phrase:
// loading splits it at the blank into ORDER and BY.
const QString kKeyWords = QStringLiteral(
    "ADD,ALTER,AND,ANY,AS,ASC,AUDIT,BETWEEN,BY,CHAR,CHECK,CLUSTER,COLUMN,COMMENT,COMPRESS,CONNECT,"
    "CREATE,CURRENT,DATE,DECIMAL,DEFAULT,DELETE,DESC,DISTINCT,DROP,ELSE,EXCLUSIVE,EXISTS,FILE,FLOAT,FOR,"
    "FROM,GRANT,GROUP,HAVING,IDENTIFIED,IMMEDIATE,IN,INCREMENT,INDEX,INITIAL,INSERT,INTEGER,INTERSECT,"
    "INTO,IS,LEVEL,LIKE,LOCK,LONG,MAXEXTENTS,MINUS,MODE,MODIFY,NOAUDIT,NOCOMPRESS,NOT,NOWAIT,NULL,NUMBER,"
    "OF,OFFLINE,OPTION,OR,ORDER BY,PCTFREE,PRIOR,PRIVILEGES,PUBLIC,RAW,RENAME,RESOURCE,REVOKE,ROW,ROWID,"
    "ROWLABEL,ROWNUM,ROWS,SELECT,SESSION,SET,SHARE,SIZE,SMALLINT,START,SUCCESSFUL,SYNONYM,SYSDATE,TABLE,"
    "THEN,TO,TRIGGER,UID,UNION,UNIQUE,USER,VALIDATE,VALUES,VARCHAR,VARCHAR2,VIEW,WHENEVER,WHERE,WITH,"
    "UPDATE,FIELD,TAB,DATABASE,VALUE,JOINT,PASSWORD,NO,"
    "FieldChanged,GetRCell,Upper,Lower,DTOC,CTOD,RND,ROUND,STUFF,IIF,AmtWord,Val,STR,SUBSTR,Convert,"
    "RevConvert,Encode,Decode,HashChar,MandY,DaysElapsed,TimeElapsed,AddToTime,AddToDate,AddToMonth,"
    "IsEmptyValue,LastDayOfMonth,ValidEncodeDate,Eval,IsEmpty,Abs,MakeDate,FormatDateTime,Time,DayofDate,"
    "MonthofDate,YearofDate,Gen_id,Total,Sum,GetMax,GetValue,GetId,GetRow,GetRowCount,GetCostRate,"
    "GetAdjustedAmount,SumTill,GetCell,GETINTEGER,Power,CreatedBy,CreatedOn,QvpCeil,QvpFloor,Days360,data");

bool AllIn(const QString& s, const QString& set)
{
    for (const QChar c : s) {
        if (!set.contains(c))
            return false;
    }
    return true;
}

bool AnyIn(const QString& s, const QString& set)
{
    for (const QChar c : s) {
        if (set.contains(c))
            return true;
    }
    return false;
}

// One try of a validator pattern over the whole value. "(*ANY)" makes every line ending count,
// so "$" also matches in front of one final CR, LF, CR LF or Unicode line separator. Without
// the Unicode-properties option \d stays the ASCII digits. A match of length zero does not
// count; with these anchored patterns the greedy first match is empty only when no longer one
// exists, so rejecting it gives what a not-empty match would.
bool MatchesPattern(const QString& pattern, const QString& value)
{
    const QRegularExpression re(QStringLiteral("(*ANY)") + pattern);
    if (!re.isValid())
        return false;
    const QRegularExpressionMatch m = re.match(value);
    return m.hasMatch() && m.capturedLength(0) > 0;
}

// ---- File-name masks -----------------------------------------------------------------------

char16_t FoldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

struct TMaskItem {
    enum Kind { Literal, AnyChar, AnyRun, Set } kind = Literal;
    char16_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char16_t, char16_t>> ranges; // folded, inclusive
};

[[noreturn]] void InvalidMask(const QString& mask, qsizetype pos1)
{
    throw EQvError(QStringLiteral("'%1' is an invalid mask at (%2)").arg(mask).arg(pos1));
}

// Reads the whole mask first, so a malformed one fails whatever the value is.
std::vector<TMaskItem> CompileMask(const QString& mask)
{
    std::vector<TMaskItem> items;
    const qsizetype n = mask.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = mask.at(i).unicode();
        TMaskItem item;
        if (c == u'*') {
            if (!items.empty() && items.back().kind == TMaskItem::AnyRun)
                continue;
            item.kind = TMaskItem::AnyRun;
        } else if (c == u'?') {
            item.kind = TMaskItem::AnyChar;
        } else if (c == u'[') {
            item.kind = TMaskItem::Set;
            qsizetype j = i + 1;
            if (j < n && mask.at(j) == u'!') {
                item.negate = true;
                ++j;
            }
            bool haveLast = false;
            char16_t last = 0;
            for (; j < n && mask.at(j) != u']'; ++j) {
                const char16_t sc = FoldAscii(mask.at(j).unicode());
                if (sc == u'-') {
                    // A range needs a character on both sides.
                    if (!haveLast || j + 1 >= n || mask.at(j + 1) == u']')
                        InvalidMask(mask, j + 1);
                    ++j;
                    const char16_t hi = FoldAscii(mask.at(j).unicode());
                    item.ranges.back() = {last, hi};
                    haveLast = false;
                } else {
                    last = sc;
                    haveLast = true;
                    item.ranges.push_back({sc, sc});
                }
            }
            if (j >= n)
                InvalidMask(mask, n + 1); // the set is never closed
            if (item.ranges.empty())
                InvalidMask(mask, j + 1); // "[]" or "[!]" admits nothing
            i = j;
        } else {
            item.ch = FoldAscii(c);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool MatchesOne(const TMaskItem& item, char16_t c)
{
    switch (item.kind) {
    case TMaskItem::AnyChar:
        return true;
    case TMaskItem::Literal:
        return item.ch == c;
    case TMaskItem::Set: {
        bool in = false;
        for (const auto& r : item.ranges) {
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        }
        return in != item.negate;
    }
    case TMaskItem::AnyRun:
        break;
    }
    return false;
}

// Whole-value match; each "*" retries one character further on a mismatch, which is enough
// because every other item takes exactly one character.
bool MatchesMask(const QString& value, const QString& mask)
{
    const std::vector<TMaskItem> items = CompileMask(mask);
    const qsizetype m = qsizetype(items.size());
    const qsizetype n = value.size();
    qsizetype ti = 0, vi = 0, starTi = -1, starVi = 0;
    while (vi < n) {
        const char16_t c = FoldAscii(value.at(vi).unicode());
        if (ti < m && items[ti].kind == TMaskItem::AnyRun) {
            starTi = ti++;
            starVi = vi;
        } else if (ti < m && MatchesOne(items[ti], c)) {
            ++ti;
            ++vi;
        } else if (starTi >= 0) {
            ti = starTi + 1;
            vi = ++starVi;
        } else {
            return false;
        }
    }
    while (ti < m && items[ti].kind == TMaskItem::AnyRun)
        ++ti;
    return ti == m;
}

} // namespace

// ---- CheckMatch and its validators -----------------------------------------------------------

bool TGeneralFunctions::CheckMatch(const QString& matchstring, const QString& value)
{
    MatchErrorStr.clear();

    using Validator = bool (TGeneralFunctions::*)(const QString&) const;
    static const struct {
        const char16_t* Keyword;
        Validator Check;
        const char16_t* Message;
    } kValidators[] = {
        {u"isemail", &TGeneralFunctions::IsEmailPattern, u"Invalid email address"},
        {u"isalpha", &TGeneralFunctions::IsAlphaPattern, u"Only characters are allowed"},
        {u"isnumeric", &TGeneralFunctions::IsNumericPattern, u"Only numbers are allowed"},
        {u"isalphanumeric", &TGeneralFunctions::IsAlphaNumericPattern, u"Only alphanumeric characters are allowed"},
        {u"isphone", &TGeneralFunctions::IsPhonePattern, u"Please enter a valid PhoneNumber"},
        {u"initcaps", &TGeneralFunctions::IsInitCapsPattern, u"First character of each word should be in Caps"},
        {u"caps", &TGeneralFunctions::IsCapsPattern, u"Only Uppercase characters are allowed"},
        {u"small", &TGeneralFunctions::IsSmallPattern, u"Only Lowercase characters are allowed"},
    };

    const QString key = LowerCase(matchstring);
    for (const auto& v : kValidators) {
        if (key == QStringView(v.Keyword)) {
            if ((this->*v.Check)(value))
                return true;
            MatchErrorStr = QString::fromUtf16(v.Message);
            return false;
        }
    }
    return MatchesMask(value, matchstring);
}

bool TGeneralFunctions::IsEmailPattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral(R"(^[a-zA-Z0-9._-]+@[a-zA-Z0-9._-]+\.[a-zA-Z]{2,4}$)"), value);
}

bool TGeneralFunctions::IsAlphaPattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral("^[a-zA-Z ]+$"), value);
}

bool TGeneralFunctions::IsNumericPattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral("^[0-9]+$"), value);
}

bool TGeneralFunctions::IsAlphaNumericPattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral("^[a-zA-Z0-9]*$"), value);
}

bool TGeneralFunctions::IsPhonePattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral(R"(^(\(?\d{3}\)?)?[- ]?(\d{3})[- ]?(\d{4})$)"), value);
}

bool TGeneralFunctions::IsInitCapsPattern(const QString& value) const
{
    // The text in front of every blank is a word, even an empty one, so a leading blank or two
    // blanks in a row fail; what follows the last blank is a word only when it is not empty.
    qsizetype start = 0;
    for (;;) {
        const qsizetype blank = value.indexOf(u' ', start);
        if (blank < 0)
            break;
        if (!StartsWithCapital(value.mid(start, blank - start)))
            return false;
        start = blank + 1;
    }
    const QString rest = value.mid(start);
    return rest.isEmpty() || StartsWithCapital(rest);
}

bool TGeneralFunctions::IsCapsPattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral("^[A-Z ]+$"), value);
}

bool TGeneralFunctions::IsSmallPattern(const QString& value) const
{
    return MatchesPattern(QStringLiteral("^[a-z ]+$"), value);
}

bool TGeneralFunctions::StartsWithCapital(const QString& value) const
{
    return MatchesPattern(QStringLiteral(R"(^\p{Lu})"), value);
}

// ---- Character-set checks ----------------------------------------------------------------------

bool TGeneralFunctions::IsValidEmailid(const QString& Mailid) const
{
    const int p = Pos(QStringLiteral("@"), Mailid);
    if (p == 0)
        return false;
    if (Pos(QStringLiteral(".."), Mailid) > 0)
        return false;
    const QString local = Copy(Mailid, 1, p - 1);
    const QString domain = Copy(Mailid, p + 1);
    const int len = int(domain.size());
    if (len < 4 || Pos(QStringLiteral("."), domain) == 0)
        return false;
    if (domain.at(0) == u'.' || domain.at(len - 1) == u'.' || domain.at(len - 2) == u'.')
        return false;
    // A second "@" lands in the domain and fails here, as does a blank inside either part.
    return AllIn(Trim(LowerCase(local)), kEmailPartSet) && AllIn(Trim(LowerCase(domain)), kEmailPartSet);
}

bool TGeneralFunctions::IsAlphaNumeric(const QString& s) const
{
    return AllIn(Trim(s), kIdentifierSet);
}

bool TGeneralFunctions::IsAlphaNumeric(const QString& s, const QString& schar) const
{
    return AllIn(Trim(LowerCase(s)), schar);
}

bool TGeneralFunctions::AlphaNumericCheck(const QString& s) const
{
    const QString t = Trim(LowerCase(s));
    return !t.isEmpty() && AllIn(t, kAllowedSet) && AnyIn(t, kNonDigitSet) && AnyIn(t, kDigitSet);
}

// ---- Names ---------------------------------------------------------------------------------------

QString TGeneralFunctions::isValidName(const QString& nm) const
{
    // Dots pass as letters, so qualified names such as "my.field" are accepted.
    QString name = nm;
    name.replace(u'.', u'n');
    if (name.contains(u' '))
        return QStringLiteral("Space not allowed.");
    if (!IsAlphaNumeric(name))
        return QStringLiteral("Special characters not allowed.");
    if (!name.isEmpty() && name.at(0) >= u'0' && name.at(0) <= u'9')
        return QStringLiteral("Should not begin with number.");
    return QString();
}

QString TGeneralFunctions::isValidName(const QString& nm, qint32 allowed) const
{
    const QString complaint = isValidName(nm);
    if (!complaint.isEmpty())
        return complaint;
    if (nm.size() > allowed)
        return QStringLiteral("Should not allow more than ") + QString::number(allowed) + QStringLiteral(" characters");
    return QString();
}

bool TGeneralFunctions::IsDefaultFldName(const QString& S) const
{
    return Pos(QStringLiteral(";") + LowerCase(S) + QStringLiteral(";"), kDefaultFldNames) > 0;
}

bool TGeneralFunctions::IsKeyword(const QString& fname)
{
    if (!srlKeyWords) {
        auto list = std::make_unique<TStringList>();
        list->SetCaseSensitive(false);
        list->SetDelimiter(u',');
        list->SetDelimitedText(UpperCase(kKeyWords));
        srlKeyWords = std::move(list);
    }
    return srlKeyWords->IndexOf(UpperCase(fname)) >= 0;
}
