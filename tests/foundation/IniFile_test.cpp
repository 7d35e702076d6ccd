/*
 * Checks TIniFile against real files in a temporary home: how sections, keys and values are read,
 * and which bytes a write leaves behind. Tests put down exact content with Write, work on it
 * through one or more TIniFile objects, and compare the raw file through Bytes, so a changed line
 * end, blank or encoding shows up. Writes are expected on disk as soon as the call returns,
 * without a call to UpdateFile. Reads fall back to the caller's default, while refused names and
 * failed writes raise EQvError.
 */
#include "uIniFile.h"

#include "Errors.h"
#include "StringList.h"
#include "TestHome.h"

#include <QFile>

namespace {

class IniFileTest : public TempHomeTest {
protected:
    // The same file name is used each time, so a second call within a test replaces the earlier
    // content.
    QString Write(const QByteArray& content) { return WriteHomeFile(QStringLiteral("test.ini"), content); }
    QByteArray Bytes(const QString& path) const
    {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from one that is empty; both would
        // otherwise compare as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// A UTF-16 little-endian file with its BOM.
QByteArray Utf16(const char16_t* text)
{
    const QString s = QString::fromUtf16(text);
    // The length is passed explicitly, two bytes per unit, because ASCII letters in UTF-16 contain
    // zero bytes that would end a C string. The units are copied in the machine's own byte order,
    // which fits the FF FE mark on a little-endian machine.
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Shared by the read test and the list test, so a line added here can change the expectations of
// both. The repeated [MAIN], the second dup and the line without '=' are there on purpose.
const QByteArray kSample = "; leading comment\r\n"
                           "[Main]\r\n"
                           "Name = Quvera  \r\n"
                           "Quoted=\"a b\" ; not a comment\r\n"
                           "empty=\r\n"
                           "  Indented=yes\r\n"
                           "dup=first\r\n"
                           "dup=second\r\n"
                           "noequals line\r\n"
                           ";commented=1\r\n"
                           "[other]\r\n"
                           "x=1\r\n"
                           "[MAIN]\r\n"
                           "late=2\r\n"
                           "Name=shadowed\r\n"
                           "[ spaced ]\r\n"
                           "k = v\r\n"
                           "[empty section]\r\n";

TEST_F(IniFileTest, ReadsFollowTheWindowsRules)
{
    const TIniFile ini(Write(kSample));
    const struct {
        const char* section;
        const char* ident;
        // "<default>" stands for a key that was not found. This keeps it apart from "empty", which
        // is present and yields an empty string.
        const char* expected;
    } cases[] = {
        {"Main", "Name", "Quvera"},
        {"MAIN", "NAME", "Quvera"},              // names ignore case
        {"main", "  name ", "Quvera"},           // and blanks around them
        {"main", "quoted", "\"a b\" ; not a comment"}, // values are raw
        {"main", "empty", ""},                   // present but empty: not the default
        {"main", "indented", "yes"},
        {"main", "dup", "first"},                // the first key of a name
        {"main", "late", "<default>"},           // only the first section of a name is read
        {"main", "noequals line", "<default>"},
        {"main", "commented", "<default>"},
        {"main", ";commented", "<default>"},
        {"spaced", "k", "v"},
        {"other", "x", "1"},
        {"other", "name", "<default>"},          // keys belong to their section
        {"missing", "x", "<default>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.ident);
        EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.ident),
                                 QStringLiteral("<default>")),
                  QString::fromLatin1(c.expected));
    }
    // A file that does not exist reads like an empty one: no error, just the default.
    EXPECT_EQ(TIniFile(HomePath(QStringLiteral("none.ini"))).ReadString(QStringLiteral("a"), QStringLiteral("b"),
                                                                        QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(IniFileTest, IntegersAndBooleans)
{
    const TIniFile ini(Write("[n]\r\ndec=12\r\nneg=-7\r\nhex=0x1F\r\ndollar=$10\r\nblank= 5\r\ntext=abc\r\n"
                             "empty=\r\ntrue=true\r\none=1\r\nzero=0\r\ntwo=2\r\n"));
    const struct {
        const char* ident;
        // Hexadecimal is accepted as 0x1F (31) and as $10 (16), and blanks before the digits are
        // skipped. Text that is no number gives the default.
        int integer;     // with default 99
        // Booleans are read as numbers: 0 is false and any other number true, so -7 and 2 count as
        // true. The word "true" is no number and gives the default, which is why its two boolean
        // columns differ.
        bool boolFalse;  // ReadBool with default false
        bool boolTrue;   // ReadBool with default true
    } cases[] = {
        {"dec", 12, true, true},     {"neg", -7, true, true},      {"hex", 31, true, true},
        {"dollar", 16, true, true},  {"blank", 5, true, true},     {"text", 99, false, true},
        {"empty", 99, false, true},  {"true", 99, false, true},    {"one", 1, true, true},
        {"zero", 0, false, false},   {"two", 2, true, true},       {"missing", 99, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ident);
        const QString ident = QString::fromLatin1(c.ident);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), ident, 99), c.integer);
        EXPECT_EQ(ini.ReadBool(QStringLiteral("n"), ident, false), c.boolFalse);
        EXPECT_EQ(ini.ReadBool(QStringLiteral("n"), ident, true), c.boolTrue);
    }
}

TEST_F(IniFileTest, WritesChangeOnlyWhatTheyTouch)
{
    const QString path = Write("; settings\n[thinclient]\nURL = http://old\n; keep me\n\n[other]\nx=1\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("THINCLIENT"), QStringLiteral("url"), QStringLiteral("http://new"));
    ini.WriteInteger(QStringLiteral("thinclient"), QStringLiteral("interval"), 300);
    ini.WriteBool(QStringLiteral("new"), QStringLiteral("flag"), true);
    ini.WriteBool(QStringLiteral("new"), QStringLiteral("off"), false);
    EXPECT_EQ(Bytes(path), QByteArray("; settings\n[thinclient]\nURL =http://new\n; keep me\ninterval=300\n\n"
                                      "[other]\nx=1\n[new]\nflag=1\noff=0\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("thinclient"), QStringLiteral("url"), QString()),
              QStringLiteral("http://new"));
}

TEST_F(IniFileTest, NewFileIsWindows1252WithCrLf)
{
    const QString path = HomePath(QStringLiteral("new.ini"));
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("caf\u00e9"));
    // The é takes the single byte E9; in UTF-8 it would be C3 A9.
    EXPECT_EQ(Bytes(path), QByteArray("[s]\r\nk=caf\xe9\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("caf\u00e9"));
}

TEST_F(IniFileTest, EncodingOfTheFileIsKept)
{
    const struct {
        const char* name;
        QByteArray before;
        // The added line must use the encoding and the line ends already in the file, and a BOM
        // must neither vanish nor be doubled.
        QByteArray after; // once k2=x is written
    } cases[] = {
        {"utf-8 with BOM", "\xEF\xBB\xBF[s]\r\nk=\xC3\xBC\r\n", "\xEF\xBB\xBF[s]\r\nk=\xC3\xBC\r\nk2=x\r\n"},
        {"utf-8", "[s]\nk=\xC3\xBC\n", "[s]\nk=\xC3\xBC\nk2=x\n"},
        {"windows-1252", "[s]\r\nk=\xFC\r\n", "[s]\r\nk=\xFC\r\nk2=x\r\n"},
        {"utf-16", Utf16(u"[s]\r\nk=\u00fc\r\n"), Utf16(u"[s]\r\nk=\u00fc\r\nk2=x\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.before);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("\u00fc"));
        ini.WriteString(QStringLiteral("s"), QStringLiteral("k2"), QStringLiteral("x"));
        EXPECT_EQ(Bytes(path), c.after);
    }
}

TEST_F(IniFileTest, ListsOfSectionsAndKeys)
{
    const TIniFile ini(Write(kSample));
    TStringList list;
    // A leftover entry, to show that the list is emptied before it is filled.
    list.Add(QStringLiteral("stale"));
    ini.ReadSections(list);
    // [MAIN] is not listed again after [Main], and a section without keys still appears. The
    // quotes come from CommaText, which quotes an entry containing a blank.
    EXPECT_EQ(list.CommaText(), QStringLiteral("Main,other,spaced,\"empty section\""));
    ini.ReadSection(QStringLiteral("main"), list);
    // The second dup, the commented key and the line without '=' are left out.
    EXPECT_EQ(list.CommaText(), QStringLiteral("Name,Quoted,empty,Indented,dup"));
    ini.ReadSectionValues(QStringLiteral("other"), list);
    EXPECT_EQ(list.CommaText(), QStringLiteral("x=1"));
    ini.ReadSection(QStringLiteral("missing"), list);
    // An unknown section also clears the list, so the x=1 of the previous call does not remain.
    EXPECT_EQ(list.Count(), 0);

    EXPECT_TRUE(ini.SectionExists(QStringLiteral("OTHER")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("empty section"))); // no keys
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("missing")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("main"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("main"), QStringLiteral("late")));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeyLeaveNothingOfTheName)
{
    const QString path = Write("[a]\r\nk=1\r\n; about b\r\n[b]\r\nk=2\r\nk=3\r\nj=4\r\n[A]\r\nk=5\r\n");
    TIniFile ini(path);
    // Both k lines of [b] go. If just the first were removed, the next read would find k=3, and
    // the key would seem to have survived its deletion.
    ini.DeleteKey(QStringLiteral("B"), QStringLiteral("K"));
    EXPECT_EQ(Bytes(path), QByteArray("[a]\r\nk=1\r\n; about b\r\n[b]\r\nj=4\r\n[A]\r\nk=5\r\n"));
    ini.EraseSection(QStringLiteral("a"));
    // [A] goes together with [a], for the same reason. The comment "; about b" goes too: it stands
    // before the [b] header and so belongs to the body of [a].
    EXPECT_EQ(Bytes(path), QByteArray("[b]\r\nj=4\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("gone")), QStringLiteral("gone"));

    // Nothing to remove: the file is not rewritten, a missing file not created.
    ini.EraseSection(QStringLiteral("zzz"));
    ini.DeleteKey(QStringLiteral("b"), QStringLiteral("zzz"));
    EXPECT_EQ(Bytes(path), QByteArray("[b]\r\nj=4\r\n"));
    TIniFile none(HomePath(QStringLiteral("none.ini")));
    none.EraseSection(QStringLiteral("b"));
    none.DeleteKey(QStringLiteral("b"), QStringLiteral("j"));
    // With no change pending, even an explicit update must not create the file.
    none.UpdateFile();
    EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("none.ini"))));
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = "[s]\r\nk=v\r\n";
    const QString path = Write(before);
    TIniFile ini(path);
    // Each row would read back as something else if written as given. A key a=b would be split at
    // the first '=', ;k would become a comment, [k a header, and the value "x\r\n[t]" would open a
    // new section t.
    const struct {
        const char* section;
        const char* ident;
        const char* value;
    } cases[] = {
        {"a]b", "k", "v"}, {"a\nb", "k", "v"},  {"s", "", "v"},     {"s", "  ", "v"},      {"s", "a=b", "v"},
        {"s", ";k", "v"},  {"s", "[k", "v"},    {"s", "a\r\nb", "v"}, {"s", "k", "x\r\n[t]"}, {"s", "k", "x\ny=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.ident + "/" + c.value);
        EXPECT_THROW(ini.WriteString(QString::fromLatin1(c.section), QString::fromLatin1(c.ident),
                                     QString::fromLatin1(c.value)),
                     EQvError);
        // Checked after each refusal, since the same object goes on to the next row: the error has
        // to come before the file is touched.
        EXPECT_EQ(Bytes(path), before);
    }
}

TEST_F(IniFileTest, FailedWriteRaises)
{
    const QString path = HomePath(QStringLiteral("no/such/folder/x.ini"));
    // Building the object on an unreachable path raises nothing; the error comes from the write,
    // which is why this stands outside the try.
    TIniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
        // Reached if the write returned normally; the test would otherwise pass without having
        // seen an error.
        FAIL() << "no error raised";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + path);
    }
}

TEST_F(IniFileTest, ObjectsOnOneFileSeeEachOthersChanges)
{
    const QString path = Write("[s]\r\nk=1\r\n");
    const TIniFile reader(path);
    // This first read matters: it gives the reader the chance to hold on to the old content, which
    // the last check then shows it does not return.
    EXPECT_EQ(reader.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("1"));
    TIniFile writer(path);
    writer.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("2"));
    // The reader is neither reopened nor told of the change, and the writer did not call
    // UpdateFile.
    EXPECT_EQ(reader.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("2"));
}

} // namespace
