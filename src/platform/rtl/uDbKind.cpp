/*
 * Maps database kinds to their texts and to the facts in which their SQL differs. Two tables carry
 * it: kKinds is searched, by key or by kind, while kFacts is built once by FactsOf and indexed
 * directly by the enum value. Unknown has no text but does have a facts row, so a key that matches
 * nothing still leads to usable defaults.
 */
#include "uDbKind.h"

#include "TextUtils.h"

namespace {

struct TKindText {
    TDbKind Kind;
    const char* Key;
    const char* Caption;
};

// Keys must be lower case, since DbKindOf lowers its input before comparing.
constexpr TKindText kKinds[] = {
    {TDbKind::Oracle, "oracle", "Oracle"},   {TDbKind::MsSql, "ms sql", "MS SQL"},
    {TDbKind::MySql, "mysql", "MySQL"},      {TDbKind::MariaDb, "mariadb", "MariaDB"},
    {TDbKind::Postgre, "postgre", "Postgre"}, {TDbKind::Access, "access", "Access"},
};

const TKindText* TextOf(TDbKind kind)
{
    for (const TKindText& k : kKinds)
        if (k.Kind == kind)
            return &k;
    return nullptr;
}

TDbFacts FactsOf(TDbKind kind)
{
    // Starts from the defaults of TDbFacts, and each case sets what differs; Unknown keeps them
    // all.
    TDbFacts f;
    switch (kind) {
    case TDbKind::Oracle:
        f.DdlCommitsImplicitly = true;
        f.LockFunction = "DBMS_LOCK";
        f.NowFunction = "sysdate";
        break;
    case TDbKind::MsSql:
        f.QuoteOpen = u'[';
        f.QuoteClose = u']';
        f.LockFunction = "sp_getapplock";
        f.NowFunction = "getdate()";
        f.RowLockAt = TDbRowLockAt::BeforeWhere;
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        f.DdlCommitsImplicitly = true;
        f.QuoteOpen = f.QuoteClose = u'`';
        f.LockFunction = "GET_LOCK";
        f.NowFunction = "now()";
        f.HashComments = f.DashCommentNeedsBlank = f.ExecutableComments = true;
        break;
    case TDbKind::Postgre:
        f.StatementSavepoints = true;
        f.NowFunction = "now()";
        f.DollarQuotes = f.NestedComments = f.EscapeStrings = true;
        break;
    case TDbKind::Access:
        f.QuoteOpen = u'[';
        f.QuoteClose = u']';
        f.RowLockAt = TDbRowLockAt::None;
        break;
    case TDbKind::Unknown:
        break;
    }
    return f;
}

// The order must follow the values of TDbKind, because DbFacts uses the kind as the index; a new
// kind needs its row at the matching place.
const TDbFacts kFacts[] = {
    FactsOf(TDbKind::Oracle),  FactsOf(TDbKind::MsSql),   FactsOf(TDbKind::MySql), FactsOf(TDbKind::MariaDb),
    FactsOf(TDbKind::Postgre), FactsOf(TDbKind::Access), FactsOf(TDbKind::Unknown),
};

} // namespace

TDbKind DbKindOf(const QString& key)
{
    // " MS SQL " becomes "ms sql" and is found as MsSql.
    const QString k = LowerCase(Trim(key));
    for (const TKindText& t : kKinds)
        if (k == QLatin1String(t.Key))
            return t.Kind;
    return TDbKind::Unknown;
}

// Takes the key exactly as it stands: "oracle" is found, "Oracle" gives Unknown.
TDbKind DbKindOfStored(const QString& key)
{
    for (const TKindText& t : kKinds)
        if (key == QLatin1String(t.Key))
            return t.Kind;
    return TDbKind::Unknown;
}

TDbKind DbKindOfMySqlVersion(const QString& version)
{
    // Any text without "mariadb" in it, even an empty one, counts as MySql. The key must not be
    // empty, as every text contains an empty one.
    return version.contains(DbKindKey(TDbKind::MariaDb), Qt::CaseInsensitive) ? TDbKind::MariaDb : TDbKind::MySql;
}

QString DbKindKey(TDbKind kind)
{
    const TKindText* t = TextOf(kind);
    return t ? QLatin1String(t->Key) : QString();
}

QString DbKindCaption(TDbKind kind)
{
    const TKindText* t = TextOf(kind);
    return t ? QLatin1String(t->Caption) : QString();
}

const TDbFacts& DbFacts(TDbKind kind)
{
    return kFacts[int(kind)];
}

QString DbQuoted(TDbKind kind, const QString& identifier)
{
    const TDbFacts& f = DbFacts(kind);
    return QChar(f.QuoteOpen) + identifier + QChar(f.QuoteClose);
}
