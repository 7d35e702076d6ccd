/*
 * Reads and edits INI settings directly on the file, keeping no cached copy between calls. Load
 * turns the bytes into lines and notes the encoding and line break, the Find helpers locate
 * headers and keys in those lines, and a writer edits the lines and passes them to Save, which
 * rewrites the whole file. Working on lines instead of a parsed map lets comments, blank lines and
 * unrelated entries survive a write. Names are compared without regard to case or outer blanks.
 * Reads use the first section of a given name, while erasing and deleting go through its repeats
 * too.
 */
#include "uIniFile.h"

#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// The file as lines, with what is needed to write it back the way it was.
struct TIniText {
    QStringList Lines;
    // This encoding and the line break below are what a file gets when WriteString creates it.
    TTextEncoding Encoding = TTextEncoding::Ansi;
    QString LineBreak = QStringLiteral("\r\n");
};

bool HasNonAscii(const QByteArray& bytes)
{
    // Plain char may be signed, which makes a byte such as 0xE9 negative; without the cast it
    // would never reach 0x80.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

TTextEncoding DetectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TTextEncoding::UTF8;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return TTextEncoding::Detect; // DecodeText reads both byte orders; written back as LE
    if (!HasNonAscii(bytes))
        return TTextEncoding::Ansi;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoded text is thrown away; decoding runs because hasError reports only on bytes
    // already fed in. A lone 0xE9 followed by a plain letter is invalid UTF-8, so such a file
    // counts as Ansi.
    const QString probe = utf8(bytes);
    Q_UNUSED(probe);
    return utf8.hasError() ? TTextEncoding::Ansi : TTextEncoding::UTF8NoBOM;
}

// Reads the file. A missing file is empty. An existing file that cannot be read is empty for a
// reader; a writer must not replace what it could not read, so it raises. For a private file a
// link to nothing is no file: its writer replaces the link.
TIniText Load(const QString& fileName, bool forWrite, bool isPrivate)
{
    TIniText ini;
    QFile f(fileName);
    if (isPrivate ? !QFileInfo::exists(fileName) : !f.exists())
        return ini;
    if (!f.open(QIODevice::ReadOnly)) {
        if (forWrite)
            throw EQvError(QStringLiteral("Unable to write to ") + fileName);
        return ini;
    }
    const QByteArray bytes = f.readAll();
    TTextEncoding used = DetectEncoding(bytes);
    // DecodeText may replace the guess through the last argument, so the encoding to write back is
    // taken after this call.
    const QString text = DecodeText(bytes, used, &used);
    ini.Encoding = used == TTextEncoding::Detect ? TTextEncoding::Ansi : used;

    // The first line break decides for the whole file: one that starts with CRLF and mixes in LF
    // is written back with CRLF throughout. The lf > 0 test keeps a file that begins with LF from
    // being indexed at -1.
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        ini.LineBreak = (lf > 0 && text.at(lf - 1) == QLatin1Char('\r')) ? QStringLiteral("\r\n")
                                                                        : QStringLiteral("\n");
    TStringList lines;
    lines.SetText(text);
    ini.Lines = ToQStringList(lines);
    return ini;
}

void Save(const QString& fileName, const TIniText& ini, bool isPrivate)
{
    QString text;
    // Each line gets a break, the last one included, whether or not the file ended with one.
    for (const QString& line : ini.Lines)
        text += line + ini.LineBreak;
    const QByteArray bytes = EncodeText(text, ini.Encoding);
    if (isPrivate) {
        try {
            WritePrivateFile(fileName, bytes);
        } catch (const EQvError&) {
            throw EQvError(QStringLiteral("Unable to write to ") + fileName);
        }
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or a short write leaves the old settings whole.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EQvError(QStringLiteral("Unable to write to ") + fileName);
}

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(Trim(a), Trim(b), Qt::CaseInsensitive) == 0;
}

// "[name]" (blanks allowed around and inside the brackets; text after ']' is ignored).
bool SectionOf(const QString& line, QString& name)
{
    const QString t = Trim(line);
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // An unclosed "[abc" is no header, and KeyOf refuses it as well, so lookups pass over it.
    if (close < 0)
        return false;
    name = Trim(t.mid(1, close - 1));
    return true;
}

// "name=value": eq receives the index of the '=' in the line.
bool KeyOf(const QString& line, QString& name, QString& value, qsizetype* eq = nullptr)
{
    const QString t = TrimLeft(line);
    if (t.isEmpty() || t.at(0) == QLatin1Char(';') || t.at(0) == QLatin1Char('['))
        return false;
    // The first '=' splits the line: "path=a=b" gives the name "path" and the value "a=b". The
    // index is taken in the untrimmed line because WriteString cuts that same line at it.
    const qsizetype at = line.indexOf(QLatin1Char('='));
    if (at < 0)
        return false;
    name = Trim(line.left(at));
    if (name.isEmpty())
        return false;
    value = Trim(line.mid(at + 1));
    if (eq)
        *eq = at;
    return true;
}

// The index of the first header of section at or after from, -1 when none.
int FindSection(const QStringList& lines, const QString& section, int from = 0)
{
    QString name;
    for (int i = from; i < lines.size(); ++i)
        if (SectionOf(lines.at(i), name) && SameName(name, section))
            return i;
    return -1;
}

// One past the last line of the section whose header is at header.
int SectionEnd(const QStringList& lines, int header)
{
    // Any header ends the section, even one that repeats its name.
    QString name;
    for (int i = header + 1; i < lines.size(); ++i)
        if (SectionOf(lines.at(i), name))
            return i;
    return int(lines.size());
}

// The first matching key wins. KeyOf sets eq for each key line passed on the way, so eq means
// something only when the result is not -1; value is set on a match alone.
int FindKey(const QStringList& lines, int header, const QString& ident, QString* value = nullptr,
            qsizetype* eq = nullptr)
{
    const int end = SectionEnd(lines, header);
    QString name, v;
    for (int i = header + 1; i < end; ++i)
        if (KeyOf(lines.at(i), name, v, eq) && SameName(name, ident)) {
            if (value)
                *value = v;
            return i;
        }
    return -1;
}

bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

// A ']' would close the header early: "a]b" written as "[a]b]" would read back as "a".
void CheckSection(const QString& section)
{
    if (HasLineBreak(section) || section.contains(QLatin1Char(']')))
        throw EQvError(QStringLiteral("Invalid INI section name \"%1\"").arg(section));
}

// The name must be one that KeyOf can read back. With "a=b" as the name and 1 as the value, the
// line "a=b=1" would come back as key "a" with value "b=1".
void CheckIdent(const QString& ident)
{
    const QString t = Trim(ident);
    if (t.isEmpty() || HasLineBreak(ident) || t.contains(QLatin1Char('=')) || t.startsWith(QLatin1Char(';')) ||
        t.startsWith(QLatin1Char('[')))
        throw EQvError(QStringLiteral("Invalid INI key name \"%1\"").arg(ident));
}

} // namespace

TIniFile::TIniFile(const QString& FileName, bool Private) : FFileName(FileName), FPrivate(Private) {}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    const TIniText ini = Load(FFileName, false, FPrivate);
    const int header = FindSection(ini.Lines, Section);
    if (header < 0)
        return Default;
    QString value;
    // A key that is present with nothing after '=' returns the empty text, not Default.
    return FindKey(ini.Lines, header, Ident, &value) < 0 ? Default : value;
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    // The arguments are checked before the file is touched, so a refused write changes nothing.
    CheckSection(Section);
    CheckIdent(Ident);
    if (HasLineBreak(Value))
        throw EQvError(QStringLiteral("Invalid INI value for the key \"%1\": a value is one line").arg(Ident));

    TIniText ini = Load(FFileName, true, FPrivate);
    const int header = FindSection(ini.Lines, Section);
    if (header < 0) {
        ini.Lines << QLatin1Char('[') + Trim(Section) + QLatin1Char(']') << Trim(Ident) + QLatin1Char('=') + Value;
    } else {
        qsizetype eq = -1;
        const int at = FindKey(ini.Lines, header, Ident, nullptr, &eq);
        // Everything up to and including '=' is kept, so "Name = old" becomes "Name =new".
        if (at >= 0) {
            // The key keeps its spelling and its place.
            ini.Lines[at] = ini.Lines.at(at).left(eq + 1) + Value;
        } else {
            // The new key goes below the last non-blank line, leaving blank lines before the next
            // header in place. With the header at 0, "a=1" at 1, a blank at 2 and the next header
            // at 3, it is inserted at 2.
            const int end = SectionEnd(ini.Lines, header);
            int insertAt = header + 1;
            for (int i = header + 1; i < end; ++i)
                if (!Trim(ini.Lines.at(i)).isEmpty())
                    insertAt = i + 1;
            ini.Lines.insert(insertAt, Trim(Ident) + QLatin1Char('=') + Value);
        }
    }
    Save(FFileName, ini, FPrivate);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    return StrToIntDef(ReadString(Section, Ident, QString()), Default);
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    // Any non-zero number is true. A word such as "true" is not a number and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSections(TStringList& Strings) const
{
    Strings.Clear();
    const TIniText ini = Load(FFileName, false, FPrivate);
    QStringList seen;
    QString name;
    for (const QString& line : ini.Lines)
        if (SectionOf(line, name) && !seen.contains(name, Qt::CaseInsensitive)) {
            // A repeated name is listed once, in its first spelling.
            seen << name;
            Strings.Add(name);
        }
}

void TIniFile::ReadSection(const QString& Section, TStringList& Strings) const
{
    Strings.Clear();
    const TIniText ini = Load(FFileName, false, FPrivate);
    const int header = FindSection(ini.Lines, Section);
    if (header < 0)
        return;
    const int end = SectionEnd(ini.Lines, header);
    QStringList seen;
    QString name, value;
    for (int i = header + 1; i < end; ++i)
        if (KeyOf(ini.Lines.at(i), name, value) && !seen.contains(name, Qt::CaseInsensitive)) {
            seen << name;
            Strings.Add(name);
        }
}

void TIniFile::ReadSectionValues(const QString& Section, TStringList& Strings) const
{
    Strings.Clear();
    const TIniText ini = Load(FFileName, false, FPrivate);
    const int header = FindSection(ini.Lines, Section);
    if (header < 0)
        return;
    const int end = SectionEnd(ini.Lines, header);
    QStringList seen;
    QString name, value;
    for (int i = header + 1; i < end; ++i)
        if (KeyOf(ini.Lines.at(i), name, value) && !seen.contains(name, Qt::CaseInsensitive)) {
            seen << name;
            // The pair is rebuilt from the trimmed parts, so "a = 1" is listed as "a=1". For a
            // repeated key the first value is kept, matching ReadString.
            Strings.Add(name + QLatin1Char('=') + value);
        }
}

// A section with a header but no keys counts as not existing.
bool TIniFile::SectionExists(const QString& Section) const
{
    TStringList keys;
    ReadSection(Section, keys);
    return keys.Count() > 0;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    const TIniText ini = Load(FFileName, false, FPrivate);
    const int header = FindSection(ini.Lines, Section);
    return header >= 0 && FindKey(ini.Lines, header, Ident) >= 0;
}

void TIniFile::EraseSection(const QString& Section)
{
    if (!QFileInfo::exists(FFileName))
        return;
    TIniText ini = Load(FFileName, true, FPrivate);
    bool changed = false;
    // The search resumes at header itself, since after the removal the line that followed the
    // section has moved to that index.
    for (int header = FindSection(ini.Lines, Section); header >= 0; header = FindSection(ini.Lines, Section, header)) {
        const int end = SectionEnd(ini.Lines, header);
        // Comments and blank lines up to the next header go with the section.
        ini.Lines.remove(header, end - header);
        changed = true;
    }
    if (changed)
        Save(FFileName, ini, FPrivate);
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    if (!QFileInfo::exists(FFileName))
        return;
    TIniText ini = Load(FFileName, true, FPrivate);
    bool changed = false;
    for (int header = FindSection(ini.Lines, Section); header >= 0;
         header = FindSection(ini.Lines, Section, header + 1)) {
        // Repeats are removed as well; otherwise a second "a=" line would take effect once the
        // first was gone. Keys lie below the header, so its index stays valid, and the header
        // remains even when no key is left.
        for (int at = FindKey(ini.Lines, header, Ident); at >= 0; at = FindKey(ini.Lines, header, Ident)) {
            ini.Lines.removeAt(at);
            changed = true;
        }
    }
    if (changed)
        Save(FFileName, ini, FPrivate);
}

// Intentionally does nothing: every write above goes to the file at once, so nothing is pending.
void TIniFile::UpdateFile() {}
