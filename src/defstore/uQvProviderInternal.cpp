/*
 * Helpers shared by the provider code: they check names, build SQL conditions with the values to
 * bind, locate and list cache files, and read service replies. The name checks throw EQvError, and
 * the statement builders of QvProviderDdl rely on that to stop before any text is made. Where a
 * function returns SQL with markers, its values travel separately and must be bound to the same
 * statement. The functions keep no data between calls beyond one compiled pattern; settings come
 * from the TGeneralFunctions passed in.
 */
#include "uQvProviderInternal.h"
#include "PrivateFile.h"
#include "uRoles.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <algorithm>

namespace QvProviderInternal {

bool IsSqlIdentifier(const QString& name)
{
    // anchoredPattern makes the whole name match; without it "a;b" would pass on its first letter.
    // One leading character plus up to 127 more allows 1 to 128 characters, so an empty name is
    // refused. Being static, the pattern is compiled once.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,127}")));
    return pattern.match(name).hasMatch();
}

bool IsQualifiedSqlIdentifier(const QString& name)
{
    // Splits at the first dot only, so "a.b.c" leaves "b.c" on the right and is refused, as are
    // ".emp" and "hr." with their empty half. Each half may have the full 128 characters.
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return IsSqlIdentifier(name);
    return IsSqlIdentifier(name.left(dot)) && IsSqlIdentifier(name.mid(dot + 1));
}

void CheckSqlIdentifier(const QString& name, const QString& what)
{
    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls a name containing "%2" would itself be treated as a place to fill.
    if (!IsSqlIdentifier(name))
        throw EQvError(QStringLiteral("Invalid %1 name \"%2\": only letters, digits and _ are allowed, "
                                      "starting with a letter or _")
                           .arg(what, name));
}

void CheckQualifiedSqlIdentifier(const QString& name, const QString& what)
{
    if (!IsQualifiedSqlIdentifier(name))
        throw EQvError(QStringLiteral("Invalid %1 name \"%2\": only letters, digits and _ are allowed, "
                                      "starting with a letter or _")
                           .arg(what, name));
}

QString SqlQuoted(const QString& value)
{
    return QuotedStr(value);
}

QString NameCondition(const TGeneralFunctions& gf, const QString& name)
{
    return gf.SQLLower + QStringLiteral("(name)=") + QuotedStr(name).toLower();
}

// Goes with BoundName, which supplies the value for :name. Using one without the other leaves the
// marker unbound.
QString BoundNameCondition(const TGeneralFunctions& gf)
{
    return gf.SQLLower + QStringLiteral("(name)=:name");
}

// Lowered here because the condition lowers the column; a value in mixed case would never match.
TWhereParams BoundName(const QString& name)
{
    return {{QStringLiteral("name"), name.toLower()}};
}

// Returns the name unchanged so that a path can be built around the call. Both separators are
// refused on every platform, and the zero character because C file functions end the path there.
// Only the exact names "." and ".." are refused: "a..b" passes.
QString CheckedBaseName(const QString& name, const QString& what)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')
        || name.contains(u':') || name.contains(QChar(0)))
        throw EQvError(QStringLiteral("Invalid %1 \"%2\": a plain file name is required").arg(what, name));
    return name;
}

QString CacheFolder(const TGeneralFunctions& gf)
{
    return IncludeTrailingPathDelimiter(gf.StartPath) + QStringLiteral("Structures/") + gf.AppName + u'/';
}

void KeepCacheFolderPrivate(const TGeneralFunctions& gf, bool create)
{
    const QString structures = IncludeTrailingPathDelimiter(gf.StartPath) + QStringLiteral("Structures");
    // The outer folder comes first, so that when creating, the application's folder already has
    // its parent.
    for (const QString& folder : {structures, CacheFolder(gf)}) {
        if (create)
            MakePrivateFolder(folder);
        else
            NarrowToOwner(folder);
    }
}

void KeepCacheFolderPrivate(const QString& file)
{
    const QFileInfo folder(QFileInfo(file).absolutePath());
    NarrowToOwner(folder.absoluteFilePath());
    // The parent is narrowed only when it is named exactly Structures, so a file kept elsewhere
    // leaves its parent folder's rights alone. For /srv/Structures/app/x.cds both app and
    // Structures are narrowed.
    if (folder.absolutePath() != folder.absoluteFilePath() && QFileInfo(folder.absolutePath()).fileName() == u"Structures")
        NarrowToOwner(folder.absolutePath());
}

// Returns bare file names, not paths. The Unix branch lists them in directory order and QDir sorts
// by name, so callers cannot count on an order. A folder that cannot be opened gives an empty
// list.
QStringList FieldListCaches(const QString& folder, const QString& name)
{
    const QString pattern = name + QStringLiteral("_*.cds");
    QStringList out;
#ifdef Q_OS_UNIX
    // A name with pattern characters of its own is matched by the pattern, as before.
    const bool plain = !name.contains(u'*') && !name.contains(u'?') && !name.contains(u'[');
    if (plain) {
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            return out;
        const QString prefix = name + u'_';
        // Kept as encoded bytes so that stat gets the entry's name exactly as readdir gave it,
        // even if it does not survive decoding and encoding again.
        const QByteArray path = QFile::encodeName(folder);
        while (const dirent* e = ::readdir(dir)) {
            const QString entry = QFile::decodeName(e->d_name);
            // The star may stand for nothing, so the shortest hit for emp is "emp_.cds": 4
            // characters of prefix and 4 of suffix.
            if (entry.size() < prefix.size() + 4 || !entry.startsWith(prefix, Qt::CaseInsensitive)
                || !entry.endsWith(QLatin1String(".cds"), Qt::CaseInsensitive))
                continue;
            // A plain file, or a link to one (a broken link or a folder is no file).
            bool file = e->d_type == DT_REG;
            // Some file systems report no type, and a link says nothing about its target; stat
            // follows the link and settles both. Other entries are spared that extra call.
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st {};
                file = ::stat((path + '/' + e->d_name).constData(), &st) == 0 && S_ISREG(st.st_mode);
            }
            if (file)
                out << entry;
        }
        ::closedir(dir);
        return out;
    }
#endif
    QDir dir(folder);
    dir.setNameFilters({pattern});
    // Hidden keeps names with a leading dot in the result, as the readdir branch does.
    dir.setFilter(QDir::Files | QDir::Hidden);
    return dir.entryList();
}

QString TempFolder(const TGeneralFunctions& gf)
{
    return CreatedFolder(gf.StartPath, QStringLiteral("temp"));
}

QString RecordIdText(double recid)
{
    return FloatToStr(recid, TFormatSettings::Invariant());
}

QString FileNamePart(const QString& path)
{
    // With no separator both searches give -1, so the cut is at 0 and the whole text returns; a
    // path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString TraceFlag(const TGeneralFunctions& gf)
{
    return gf.DoDebug->Active() ? QStringLiteral("true") : QStringLiteral("false");
}

void RaiseServiceError(const QString& reply, QString& msg)
{
    // Only a reply that begins with the tag counts as an error; a blank before it lets the reply
    // through as ordinary content.
    if (!reply.startsWith(QStringLiteral("<error>")))
        return;
    const QString rest = reply.mid(7);
    const qsizetype lt = rest.indexOf(u'<');
    // The 7 characters of the tag are already cut off, so "<error>No access</error>" gives "No
    // access". Without a following '<' the message is empty, but the exception is still raised.
    // msg is set before the throw, so a caller that catches it can read the text there too.
    msg = lt < 0 ? QString() : rest.left(lt);
    throw EQvError(msg);
}

// Errors are sorted out first, so they never reach the XML parser. A blank reply becomes an empty
// root element, which spares callers a separate case.
IXMLDocument ServiceReplyDocument(const QString& reply, QString& msg)
{
    RaiseServiceError(reply, msg);
    return Trim(reply).isEmpty() ? LoadXMLData(QStringLiteral("<root/>")) : LoadXMLData(reply);
}

// The query still belongs to ds, so the pointer must not be deleted or outlive it. It is null when
// neither member is set.
TXQuery* QueryOf(TXDS& ds)
{
    return ds.Dbx ? ds.Dbx.get() : ds.Ado.get();
}

} // namespace QvProviderInternal

namespace QvProviderInternal {

bool SeesEverything(const TGeneralFunctions& gf)
{
    return HasRole(gf.userroles, QStringLiteral("default"));
}

// Items x and y with prefix p give ":p0, :p1" and are appended to bound in that order. Numbering
// restarts at 0 on each call, so two lists in one statement need different prefixes. No items give
// an empty text.
QString ValueMarkers(const QString& prefix, const QStringList& items, QStringList& bound)
{
    QStringList markers;
    for (const QString& v : items) {
        markers << u':' + prefix + QString::number(markers.size());
        bound << v;
    }
    return markers.join(QStringLiteral(", "));
}

// Reads a list of quoted SQL literals and rewrites it as markers: 'hr','o''neil' gives ":qvrole0,
// :qvrole1" with hr and o'neil as values. Text that does not parse, or an empty list, gives NULL,
// which matches no row inside an in list. Values are appended only at the very end, so a NULL
// result leaves them untouched.
QString RoleMarkers(const TGeneralFunctions& gf, QStringList& values)
{
    const QString& list = gf.inuserroles;
    QStringList roles;
    qsizetype i = 0;
    const auto blanks = [&] {
        while (i < list.size() && list.at(i).isSpace())
            ++i;
    };
    for (;;) {
        blanks();
        if (i >= list.size())
            break;
        if (list.at(i) != u'\'')
            return QStringLiteral("NULL");
        QString role;
        bool closed = false;
        for (++i; i < list.size(); ++i) {
            if (list.at(i) != u'\'') {
                role += list.at(i);
            } else if (i + 1 < list.size() && list.at(i + 1) == u'\'') {
                // Two quotes in a row stand for one quote within the role, so the second is
                // skipped and the literal goes on.
                role += u'\'';
                ++i;
            } else {
                closed = true;
                ++i;
                break;
            }
        }
        if (!closed)
            return QStringLiteral("NULL");
        roles << role;
        blanks();
        if (i < list.size() && list.at(i) != u',')
            return QStringLiteral("NULL");
        // Steps over the comma. After the last role it moves past the end, which is why the loop
        // tests with >= and not for equality.
        ++i;
    }
    if (roles.isEmpty())
        return QStringLiteral("NULL");
    return ValueMarkers(QStringLiteral("qvrole"), roles, values);
}

} // namespace QvProviderInternal

namespace QvProviderInternal {

QString CreatedFolder(const QString& root, const QString& name)
{
    const QString folder = IncludeTrailingPathDelimiter(root) + name + u'/';
    QDir().mkpath(folder);
    return folder;
}

bool IsFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Reads from the current row to the end and then closes the dataset, so the caller must open it
// first and cannot use its rows afterwards. Each name becomes an element name and so has to be
// valid as one.
void AppendNameCaptionRows(TXDS& ds, const TXMLNode& root)
{
    while (!ds.eof()) {
        const QString name = ds.fieldbyname(QStringLiteral("name"))->AsString();
        root.AddChild(name).SetText(ds.fieldbyname(QStringLiteral("caption"))->AsString());
        ds.next();
    }
    ds.close();
}

// Lists the spellings of probe, itself first, with letters of the k, a and omega families swapped
// for their signs and back. Each such letter doubles the list: "ka" gives 4 entries, so a limit of
// 3 yields an empty list. Empty therefore means too many spellings, not none, and callers must
// tell the two apart.
QStringList NameKeyVariants(const QString& probe, int limit)
{
    constexpr char16_t kelvin = 0x212A, ohm = 0x2126, angstrom = 0x212B, omega = 0x03C9;
    // The letter a character may compare equal to for this purpose: its first decomposed
    // character, case-folded (so every accented a, every accented omega); the signs themselves.
    const auto family = [&](QChar c) -> char16_t {
        if (c == QChar(kelvin))
            return u'k';
        if (c == QChar(ohm))
            return omega;
        if (c == QChar(angstrom))
            return u'a';
        const QString base = QString(c).normalized(QString::NormalizationForm_D);
        const char16_t f = base.isEmpty() ? c.unicode() : base.at(0).toCaseFolded().unicode();
        return f == u'k' || f == u'a' || f == omega ? f : 0;
    };
    QStringList out{probe};
    for (int i = 0; i < probe.size(); ++i) {
        const char16_t f = family(probe.at(i));
        if (!f)
            continue;
        // A letter of the family also tries the sign; a sign tries the plain letter, which
        // stands for every letter of the family.
        const QChar sign = QChar(f == u'k' ? kelvin : f == u'a' ? angstrom : ohm);
        const QChar alt = probe.at(i) == sign ? QChar(f) : sign;
        // The count is taken before appending, so the loop covers only the spellings from earlier
        // positions and ends.
        const qsizetype n = out.size();
        for (qsizetype j = 0; j < n; ++j) {
            QString w = out.at(j);
            w[i] = alt;
            out << w;
        }
        if (out.size() > limit)
            return QStringList();
    }
    return out;
}

// Compares whole names, ignoring case, so a _bin or _unicode_ci collation gives false. Both utf8
// and utf8mb3 are listed because MySQL uses the two names for the same character set.
bool NameKeyCollation(const QString& collation)
{
    const QString c = collation.toLower();
    return c == u"utf8mb3_general_ci" || c == u"utf8_general_ci" || c == u"utf8mb4_general_ci";
}

} // namespace QvProviderInternal
