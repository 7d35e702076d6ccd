// Lowering the table names of a statement for a MySQL or MariaDB server whose table names are
// case-sensitive (lower_case_table_names=0), where the platform's tables are made in lower case.
//
// The statement is read token by token as the server's lexer reads it: blanks and line breaks,
// "-- " and "#" comments up to the line feed, /* */ comments, '...' and "..." texts with doubled
// quotes (the sessions run with NO_BACKSLASH_ESCAPES, so a backslash is a plain character),
// `...` identifiers, words and punctuation. Only unquoted words in table positions change: the
// name after FROM and JOIN and after each comma of a from-list, the name after the keyword the
// caller gives (UPDATE, INTO or TABLE), and a qualifier elsewhere in the statement that names one
// of those tables ("Orders.x" beside "from Orders"). Texts, quoted identifiers, comments,
// aliases and line breaks stay exactly as they were; a statement with nothing to lower comes
// back as the same string.

#include "uGeneralFunctions.h"

#include <QStringView>
#include <QVarLengthArray>

#include <initializer_list>

namespace {

bool IsBlank(char16_t c)
{
    return c <= u' ';
}

bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
           || c == u'$' || c >= 0x80;
}

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool HasAsciiUpper(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            return true;
    return false;
}

bool SameIgnoringAsciiCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    return true;
}

// The word equals the lower-case ASCII keyword, without regard to case.
bool WordIs(QStringView word, const char* keyword)
{
    qsizetype i = 0;
    for (; keyword[i]; ++i)
        if (i >= word.size() || AsciiLower(word[i].unicode()) != char16_t(keyword[i]))
            return false;
    return i == word.size();
}

bool WordIsOneOf(QStringView word, std::initializer_list<const char*> keywords)
{
    for (const char* k : keywords)
        if (WordIs(word, k))
            return true;
    return false;
}

// Words that cannot be the alias of a table reference: they end a list of table references.
bool EndsTableList(QStringView w)
{
    return WordIsOneOf(w, {"where",  "group",  "order",     "having", "limit",     "union",     "join",
                           "inner",  "left",   "right",     "outer",  "cross",     "natural",   "straight_join",
                           "on",     "using",  "set",       "values", "value",     "select",    "for",
                           "lock",   "window", "into",      "procedure", "partition", "use",    "force",
                           "ignore", "returning", "except", "intersect", "minus",  "like",      "with",
                           "offset", "fetch",  "from",      "when",   "then",      "else",      "end",
                           "and",    "or",     "not",       "is",     "in",        "default",   "character",
                           "charset", "collate", "engine",  "add",    "drop",      "modify",    "change",
                           "rename", "alter",  "to",        "table",  "if",        "exists"});
}

// Functions whose arguments use FROM without naming a table ("extract(year from o.Made)").
bool TakesFromInArguments(QStringView w)
{
    return WordIsOneOf(w, {"extract", "trim", "substring", "substr", "overlay"});
}

struct TSpan {
    qsizetype at;
    qsizetype len;
};

// Where a list of table references stands at one depth of parentheses.
enum class TList : unsigned char { None, ExpectTable, AfterTable, AfterAlias };

struct TLevel {
    TList List = TList::None;
    bool FunctionArgs = false; // the arguments of a function that takes FROM
};

// Which words the next table position lets stand before its name.
enum class TPosition : unsigned char { Plain, Table, Update };

class TTableNameLowering {
public:
    // keyword: the word after which a table name stands besides FROM and JOIN.
    TTableNameLowering(const QString& sql, QStringView keyword)
        : S(sql), P(reinterpret_cast<const char16_t*>(sql.utf16())), N(sql.size()),
          Keyword(WordIs(keyword, "from") || WordIs(keyword, "join") ? QStringView() : keyword)
    {
        States.append(TLevel());
    }

    QString Run();

private:
    qsizetype QuotedEnd(qsizetype i, char16_t quote) const;
    qsizetype LineEnd(qsizetype i) const;
    qsizetype NameEnd(qsizetype i) const;
    void Name(qsizetype at, qsizetype end);
    void Punctuation(char16_t c);
    void Expect(TPosition kind)
    {
        States[Depth].List = TList::ExpectTable;
        Kind = kind;
    }

    const QString& S;
    const char16_t* P;
    const qsizetype N;
    const QStringView Keyword;
    QVarLengthArray<TLevel, 8> States;
    qsizetype Depth = 0;
    TPosition Kind = TPosition::Plain;
    QStringView PreviousWord; // the last token, when it was a word
    QVarLengthArray<TSpan, 8> Tables;      // unquoted parts of table names
    QVarLengthArray<TSpan, 16> Qualifiers; // unquoted parts before a dot, outside table positions
};

// The end of a quoted text or identifier that opens at i; a doubled quote stays inside. An
// unclosed one runs to the end of the statement.
qsizetype TTableNameLowering::QuotedEnd(qsizetype i, char16_t quote) const
{
    for (++i; i < N; ++i)
        if (P[i] == quote) {
            if (i + 1 < N && P[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    return N;
}

// A line comment ends before its line feed (the line feed stays a blank of the statement).
qsizetype TTableNameLowering::LineEnd(qsizetype i) const
{
    while (i < N && P[i] != u'\n')
        ++i;
    return i;
}

// A name: words and `...` parts joined by dots without blanks ("db.Orders", "o.`Name`").
qsizetype TTableNameLowering::NameEnd(qsizetype i) const
{
    for (;;) {
        if (P[i] == u'`') {
            i = QuotedEnd(i, u'`');
        } else {
            while (i < N && IsWordChar(P[i]))
                ++i;
        }
        if (i + 1 < N && P[i] == u'.' && (P[i + 1] == u'`' || IsWordChar(P[i + 1])))
            ++i;
        else
            return i;
    }
}

void TTableNameLowering::Name(qsizetype at, qsizetype end)
{
    // The parts of the name, each an unquoted word or a quoted identifier.
    QVarLengthArray<TSpan, 4> parts;
    QVarLengthArray<bool, 4> quoted;
    for (qsizetype i = at; i < end;) {
        const qsizetype from = i;
        if (P[i] == u'`') {
            i = QuotedEnd(i, u'`');
            quoted.append(true);
        } else {
            while (i < end && IsWordChar(P[i]))
                ++i;
            quoted.append(false);
        }
        parts.append({from, i - from});
        if (i < end && P[i] == u'.')
            ++i;
    }
    const QStringView last = QStringView(S).mid(parts.back().at, parts.back().len);
    const bool word = parts.size() == 1 && !quoted[0];
    TList& state = States[Depth].List;

    if (state == TList::ExpectTable) {
        if (word) {
            if (Kind == TPosition::Table && WordIsOneOf(last, {"if", "not", "exists"}))
                return;
            if (Kind == TPosition::Update && WordIsOneOf(last, {"low_priority", "ignore"}))
                return;
            if (WordIsOneOf(last, {"select", "with", "values"})) {
                // A sub-query where a table could stand ("from (select ...").
                state = TList::None;
                PreviousWord = last;
                return;
            }
        }
        for (qsizetype k = 0; k < parts.size(); ++k)
            if (!quoted[k])
                Tables.append(parts[k]);
        state = TList::AfterTable;
        PreviousWord = last;
        return;
    }

    if (parts.size() > 1) {
        // A qualified name outside a table position: its leading parts may name a table.
        for (qsizetype k = 0; k + 1 < parts.size(); ++k)
            if (!quoted[k])
                Qualifiers.append(parts[k]);
        state = TList::None;
        PreviousWord = last;
        return;
    }

    if (word && (WordIsOneOf(last, {"join", "straight_join"})
                 || (WordIs(last, "from") && !States[Depth].FunctionArgs))) {
        Expect(TPosition::Plain);
    } else if (word && !Keyword.isEmpty() && SameIgnoringAsciiCase(last, Keyword)) {
        if (WordIs(last, "table"))
            Expect(TPosition::Table);
        else if (!WordIs(last, "update"))
            Expect(TPosition::Plain);
        else if (!WordIs(PreviousWord, "for") && !WordIs(PreviousWord, "key"))
            Expect(TPosition::Update); // FOR UPDATE and ON DUPLICATE KEY UPDATE name no table
    } else if (state == TList::AfterTable) {
        if (word && WordIs(last, "as"))
            ; // the alias follows
        else if (!word || !EndsTableList(last))
            state = TList::AfterAlias;
        else
            state = TList::None;
    } else {
        state = TList::None;
    }
    PreviousWord = last;
}

void TTableNameLowering::Punctuation(char16_t c)
{
    const QStringView before = PreviousWord;
    PreviousWord = QStringView();
    TList& state = States[Depth].List;
    switch (c) {
    case u'(': {
        // A derived table or a bracketed join where a table could stand: its alias follows the
        // closing parenthesis, and inside, a table can come first.
        TLevel inner;
        if (state == TList::ExpectTable) {
            state = TList::AfterTable;
            inner.List = TList::ExpectTable;
            Kind = TPosition::Plain;
        } else {
            state = TList::None;
            inner.FunctionArgs = !before.isNull() && TakesFromInArguments(before);
        }
        ++Depth;
        States.append(inner);
        return;
    }
    case u')':
        if (Depth > 0) {
            --Depth;
            States.resize(Depth + 1);
        } else {
            state = TList::None;
        }
        return;
    case u',':
        if (state == TList::AfterTable || state == TList::AfterAlias)
            Expect(TPosition::Plain);
        return;
    case u';':
        Depth = 0;
        States.resize(1);
        States[0] = TLevel();
        return;
    default:
        state = TList::None;
        return;
    }
}

QString TTableNameLowering::Run()
{
    qsizetype i = 0;
    while (i < N) {
        const char16_t c = P[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == u'#') {
            i = LineEnd(i);
        } else if (c == u'-' && i + 1 < N && P[i + 1] == u'-' && (i + 2 >= N || IsBlank(P[i + 2]))) {
            i = LineEnd(i);
        } else if (c == u'/' && i + 1 < N && P[i + 1] == u'*') {
            const qsizetype close = S.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? N : close + 2;
        } else if (c == u'\'' || c == u'"') {
            // A text value: no table stands here.
            i = QuotedEnd(i, c);
            States[Depth].List = TList::None;
            PreviousWord = QStringView();
        } else if (c == u'`' || IsWordChar(c)) {
            const qsizetype end = NameEnd(i);
            Name(i, end);
            i = end;
        } else {
            Punctuation(c);
            ++i;
        }
    }

    // Spans to lower: table names with capitals, and qualifiers with capitals that name a table.
    QVarLengthArray<TSpan, 16> lower;
    for (const TSpan& t : Tables)
        if (HasAsciiUpper(QStringView(S).mid(t.at, t.len)))
            lower.append(t);
    for (const TSpan& q : Qualifiers) {
        const QStringView qv = QStringView(S).mid(q.at, q.len);
        if (!HasAsciiUpper(qv))
            continue;
        for (const TSpan& t : Tables)
            if (SameIgnoringAsciiCase(qv, QStringView(S).mid(t.at, t.len))) {
                lower.append(q);
                break;
            }
    }
    if (lower.isEmpty())
        return S;
    QString result = S;
    QChar* out = result.data();
    for (const TSpan& l : lower)
        for (qsizetype k = l.at; k < l.at + l.len; ++k)
            out[k] = QChar(AsciiLower(out[k].unicode()));
    return result;
}

} // namespace

QString TGeneralFunctions::CallChangeTableNametoLowercase(const QString& ORG_SQL, const QString& Sub_Str) const
{
    return TTableNameLowering(ORG_SQL, QStringView(Sub_Str).trimmed()).Run();
}
