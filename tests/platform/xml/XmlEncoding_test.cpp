// Files and their encodings: what is read, and that saving writes the declared encoding back.

#include "XmlTestSupport.h"

#include "Cp1252.h"
#include "IndependentReaders.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// Each test writes raw bytes into a temporary folder, loads them through the document classes,
// saves, and compares the saved file byte for byte. Checking bytes as well as text matters,
// because a wrong encoding can still give a document that looks right in memory. The same folder
// serves input and output, so a test gives its files different names unless it means to overwrite
// one. Where a file must also suit other programs, xmllint, and in some tests Python's
// ElementTree, read it as well.
class XmlFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Writes the bytes unchanged and gives back the full path. The QFile closes when it goes out
    // of scope on return, so the content is on disk before the caller loads it. A failed open is
    // reported but does not stop the test.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Opened without the Text flag, so CR LF and byte order marks come back as they are on disk. A
    // file that cannot be opened is reported with its path and reads as empty.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    // Removed with its content when the fixture goes. GoogleTest makes a new fixture for each
    // test, so file names need to differ only within one test.
    QTemporaryDir FDir;
};

// The byte order is fixed to little-endian whatever the machine, with FF FE in front: "<" gives FF
// FE 3C 00. Expected UTF-16 files are built with it, independently of the XML classes.
QByteArray Utf16LeWithBom(const QString& text)
{
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

// Every byte 0x80..0xFF, the part of Windows-1252 that differs from ASCII.
QByteArray HighBytes()
{
    QByteArray b;
    // The counter is an int because an 8-bit one could never exceed 0xFF and the loop would not
    // end. It gives 128 bytes, none of them ASCII, so none can be taken for markup when they are
    // placed inside an element.
    for (int c = 0x80; c <= 0xFF; ++c)
        b += char(c);
    return b;
}

// One character for each situation: the euro sign has a byte in Windows-1252 but not in
// ISO-8859-1, e-acute has one in both, the Japanese pair in neither, and the last lies beyond
// U+FFFF, so it takes a surrogate pair in UTF-16 and four bytes in UTF-8.
const QString kSample = QStringLiteral("\u20ac caf\u00e9 \u65e5\u672c \U0001F600");

} // namespace

TEST_F(XmlFiles, ReadAndWrittenBackInTheirEncoding)
{
    // The sample stands in the attribute and in the element text, so both ways of reading and
    // writing a value are covered.
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"" + kSample.toUtf8() + "\">"
                            + kSample.toUtf8() + "</r>";
    const QString utf16Text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"" + kSample + "\">" + kSample + "</r>";
    const QByteArray cp = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\">" + HighBytes() + "</r>";
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\">\xa4\xff</r>";
    // One file and what must come of it: the first three expectations are checked after loading,
    // Saved after writing the document out again.
    struct Case {
        const char* Name;
        QByteArray Bytes;
        QString Attribute;
        QString Text;
        QString Encoding;
        QByteArray Saved; // what SaveToFile writes back
    };
    // Where Saved is the same variable as Bytes, the file must survive unchanged. The cp1252 row
    // edits a copy of its input, turning each of the five undefined bytes into a decimal reference
    // (0x81 is 129). The last row declares nothing: it is read as UTF-8, reports an empty encoding
    // and is saved as UTF-8 without gaining a declaration.
    const Case cases[] = {
        {"utf8", utf8, kSample, kSample, "UTF-8", utf8},
        // The byte order mark is read; a UTF-8 file is written without one.
        {"utf8-bom", "\xEF\xBB\xBF" + utf8, kSample, kSample, "UTF-8", utf8},
        {"utf16", Utf16LeWithBom(utf16Text), kSample, kSample, "UTF-16", Utf16LeWithBom(utf16Text)},
        // The five bytes Windows-1252 leaves undefined read as the C1 controls of their value, and
        // those are written back as references, as every other character without a byte is.
        {"cp1252", cp, QStringLiteral("\u20ac"), FromCp1252(HighBytes()), "windows-1252",
         QByteArray(cp).replace("\x81", "&#129;").replace("\x8d", "&#141;").replace("\x8f", "&#143;")
             .replace("\x90", "&#144;").replace("\x9d", "&#157;")},
        {"latin1", latin1, QStringLiteral("\u00e9"), QStringLiteral("\u00a4\u00ff"), "ISO-8859-1", latin1},
        {"no-declaration", "<r a=\"\xc3\xa9\">x</r>", QStringLiteral("\u00e9"), "x", "", "<r a=\"\xc3\xa9\">x</r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString in = Write(QString::fromLatin1(c.Name) + ".xml", c.Bytes);
        TXMLDocument doc;
        doc.LoadFromFile(in);
        TXMLNode r = doc.DocumentElement();
        EXPECT_EQ(r.Attributes("a"), c.Attribute);
        EXPECT_EQ(r.Text(), c.Text);
        EXPECT_EQ(doc.Encoding(), c.Encoding);

        const QString out = Path(QString::fromLatin1(c.Name) + ".out.xml");
        // Saved under a second name, so the input file still holds c.Bytes when it is named again
        // below.
        doc.SaveToFile(out);
        EXPECT_EQ(Read(out), c.Saved);

        // The same bytes given directly load the same way, also as the content of the file.
        TXMLDocument fromBytes;
        // The QByteArray overload applies the declared encoding, unlike a load from a QString,
        // which is already decoded.
        fromBytes.LoadFromXML(c.Bytes);
        EXPECT_EQ(fromBytes.XML(), doc.XML());
        TXMLDocument held;
        // This overload takes the content from the caller along with the file's name. It must give
        // the same tree and the same Encoding() as reading the file.
        held.LoadFromFile(in, c.Bytes);
        EXPECT_EQ(held.XML(), doc.XML());
        EXPECT_EQ(held.Encoding(), doc.Encoding());
    }
}

TEST_F(XmlFiles, EuroSignRoundTripsInWindows1252)
{
    const QString in = Write("euro.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 5</r>");
    IXMLDocument doc = LoadXMLDocument(in);
    EXPECT_EQ(doc->DocumentElement().Text(), QStringLiteral("\u20ac 5"));
    // Both non-ASCII characters have a byte in Windows-1252: U+20AC is 0x80 and U+0152 is 0x8C. No
    // reference may therefore appear in the saved file, though neither byte equals its code point.
    doc->DocumentElement().SetText(QStringLiteral("\u20ac 6 \u0152"));
    const QString out = Path("euro.out.xml");
    doc->SaveToFile(out);
    EXPECT_EQ(Read(out), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 6 \x8c</r>"));
}

TEST_F(XmlFiles, CharactersOutsideTheEncodingBecomeReferences)
{
    struct Case {
        const char* Encoding;
        QByteArray Saved;
    };
    // References are decimal code points: U+65E5 is 26085, U+20AC is 8364 and U+1F600 is 128512.
    // The last is one reference for the whole character, not one for each surrogate. Only the
    // Windows-1252 row keeps the euro as a byte, 0x80, and the UTF-8 row needs no reference at
    // all.
    const Case cases[] = {
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"&#26085;\x80\">&#26085;\x80&#128512;</r>"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"&#26085;&#8364;\">&#26085;&#8364;&#128512;</r>"},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r a=\"&#26085;&#8364;\">&#26085;&#8364;&#128512;</r>"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xe6\x97\xa5\xe2\x82\xac\">\xe6\x97\xa5\xe2\x82\xac\xf0\x9f\x98\x80</r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Encoding);
        IXMLDocument doc = NewXMLDocument();
        // The document starts without a source text, so the declaration expected in the saved file
        // comes from this call.
        doc->SetEncoding(QString::fromLatin1(c.Encoding));
        TXMLNode r = doc->AddChild("r");
        r.SetAttributes("a", QStringLiteral("\u65e5\u20ac"));
        r.SetText(QStringLiteral("\u65e5\u20ac\U0001F600"));
        const QString out = Path(QStringLiteral("refs-%1.xml").arg(c.Encoding));
        doc->SaveToFile(out);
        EXPECT_EQ(Read(out), c.Saved);
        // Reading the file back shows that references and bytes are two spellings of the same
        // characters: in all four encodings the original text returns.
        IXMLDocument back = LoadXMLDocument(out);
        EXPECT_EQ(back->DocumentElement().Text(), QStringLiteral("\u65e5\u20ac\U0001F600"));
        EXPECT_EQ(back->DocumentElement().Attributes("a"), QStringLiteral("\u65e5\u20ac"));
    }
}

// A document holding every character below U+0020 is saved in each encoding as a file xmllint
// reads, and reads back with TAB, LF and CR kept and the other control characters left out.
TEST_F(XmlFiles, ControlCharactersGiveAFileOtherProgramsReadAndTabsAndLineBreaksRoundTrip)
{
    QString all;
    // Starts at 1, so U+0000 is not part of the value; U+0001 to U+001F make 31 characters.
    for (char16_t c = 1; c < 0x20; ++c)
        all += QChar(c);
    // U+FFFF is added because XML 1.0 forbids it as it does most control characters. The letters
    // a, b and c mark the borders, so a loss of ordinary text next to a dropped character would
    // show.
    const QString value = "a" + all + "b" + QChar(0xFFFF) + u'c';
    // Follows the order of the code points: TAB (9), LF (10) and CR (13) remain between a and b,
    // and nothing remains between b and c.
    const QString kept = QStringLiteral("a\t\n\rbc");
    for (const char* encoding : {"UTF-8", "windows-1252", "ISO-8859-1", "US-ASCII"}) {
        SCOPED_TRACE(encoding);
        IXMLDocument doc = NewXMLDocument();
        doc->SetEncoding(QString::fromLatin1(encoding));
        TXMLNode r = doc->AddChild("r");
        // The same value goes in as attribute, text and CDATA, as XML has different rules for
        // each: a CDATA section, for one, cannot hold character references.
        r.SetAttributes("a", value);
        r.AddChild("t").SetText(value);
        r.AddChild("c").AppendCData(value);
        const QString out = Path(QStringLiteral("ctl-%1.xml").arg(encoding));
        doc->SaveToFile(out);
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out});
        // False when the program cannot be started as well as after 30 seconds, so a machine
        // without xmllint fails here with the package name instead of at the exit code.
        ASSERT_TRUE(lint.waitForFinished(30000)) << "xmllint (libxml2-utils) is needed";
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
        IXMLDocument back = LoadXMLDocument(out);
        // A conforming reader turns a literal TAB or line break in an attribute into a blank, and
        // a literal CR in text into LF. The comparison therefore holds only if the save writes
        // these characters in a form that survives reading.
        EXPECT_EQ(back->DocumentElement().Attributes("a"), kept);
        EXPECT_EQ(back->DocumentElement().ChildNodes()["t"].Text(), kept);
        EXPECT_EQ(back->DocumentElement().ChildNodes()["c"].Text(), kept);
    }
}

TEST_F(XmlFiles, TextKeepsItsDeclarationForSaving)
{
    // A text is already Unicode: the declared encoding is not applied on load, only on save.
    IXMLDocument doc = LoadXMLData(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\u20ac\u00e9</r>"));
    // Were the declaration applied to the text on load, these two characters would not come
    // through as they were given.
    EXPECT_EQ(doc->DocumentElement().Text(), QStringLiteral("\u20ac\u00e9"));
    // Here the declaration takes effect: U+20AC becomes the byte 0x80 and U+00E9 the byte 0xE9.
    EXPECT_EQ(doc->SaveToBytes(), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80\xe9</r>"));
}

TEST_F(XmlFiles, IndentedFileWhenAutoIndentIsOn)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a>x</a></r>"));
    doc->SetNodeAutoIndent(true);
    const QString out = Path("indented.xml");
    doc->SaveToFile(out);
    // The indented layout uses CR LF and two blanks per level, keeps an element holding only text
    // on one line, and ends with a line break. The line breaks and blanks are in UTF-16 like the
    // rest.
    EXPECT_EQ(Read(out), Utf16LeWithBom("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<r>\r\n  <a>x</a>\r\n</r>\r\n"));
    doc->SetNodeAutoIndent(false);
    // The compact file is shorter than the indented one, so anything left over from the first save
    // would show in the comparison.
    doc->SaveToFile(out); // replaces the file
    EXPECT_EQ(Read(out), Utf16LeWithBom("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a>x</a></r>"));
}

TEST_F(XmlFiles, IndentedBytesWithoutSwitchingTheIndent)
{
    // The bytes SaveToBytes gives with the indent on, in the declared encoding; the switch stays.
    for (const char* encoding : {"UTF-16", "windows-1252", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        IXMLDocument doc = LoadXMLData(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><r><a>\u20ac</a><b/></r>")
                                           .arg(QLatin1String(encoding)));
        // Called while the switch is still off, so the indent must come from the call itself.
        const QByteArray indented = doc->SaveIndentedToBytes();
        EXPECT_FALSE(doc->NodeAutoIndent());
        const QByteArray compact = doc->SaveToBytes();
        doc->SetNodeAutoIndent(true);
        EXPECT_EQ(indented, doc->SaveToBytes());
        // Guards the comparison above, which would also hold if neither call indented anything.
        EXPECT_NE(indented, compact);
        // With the switch already on the call gives the same bytes, and the check below shows that
        // it leaves the switch on.
        EXPECT_EQ(doc->SaveIndentedToBytes(), indented);
        EXPECT_TRUE(doc->NodeAutoIndent());
    }
}

TEST_F(XmlFiles, FailuresRaise)
{
    TXMLDocument doc;
    // Gives the document content first, so the IsEmpty checks below show that a failed load drops
    // the old tree instead of keeping it.
    doc.LoadFromXML(QStringLiteral("<old/>"));

    const QString missing = Path("missing.xml");
    EXPECT_TRUE(ErrorOf([&] { doc.LoadFromFile(missing); }).contains(missing));
    EXPECT_TRUE(doc.IsEmpty());

    const QString broken = Write("broken.xml", "<?xml version=\"1.0\"?>\n<r>\n<a></b>\n</r>");
    const QString message = ErrorOf([&] { doc.LoadFromFile(broken); });
    EXPECT_TRUE(message.contains(broken)) << message.toStdString();
    EXPECT_TRUE(message.contains("line 3")) << message.toStdString();
    EXPECT_TRUE(message.contains("Start-end tags mismatch")) << message.toStdString();
    EXPECT_TRUE(doc.IsEmpty());

    const QString odd = Write("odd.xml", "<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><r/>");
    // Compared whole: this message names the encoding as the file spells it and, unlike the parse
    // error above, carries no path.
    EXPECT_EQ(ErrorOf([&] { doc.LoadFromFile(odd); }), "Unsupported encoding \"EBCDIC-X\"");
    EXPECT_TRUE(doc.IsEmpty());

    // The file's content held by the caller fails as the file does.
    for (const QString& file : {broken, odd}) {
        SCOPED_TRACE(file.toStdString());
        TXMLDocument held;
        held.LoadFromXML(QStringLiteral("<old/>"));
        // The messages must be equal, path included for the broken file, although the second load
        // gets the content from the caller. The held document also starts with a tree, so its
        // emptying is checked as well.
        EXPECT_EQ(ErrorOf([&] { held.LoadFromFile(file, Read(file)); }), ErrorOf([&] { doc.LoadFromFile(file); }));
        EXPECT_TRUE(held.IsEmpty());
    }

    // Loading from a text accepts an encoding name that LoadFromFile rejects, because the text
    // needs no decoding. That gives a document whose declared encoding can be tried on the save.
    IXMLDocument unsaveable = LoadXMLData(QStringLiteral("<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><r/>"));
    const QString target = Path("never.xml");
    EXPECT_FALSE(ErrorOf([&] { unsaveable->SaveToFile(target); }).isEmpty());
    // Nothing may be left on disk under the target name, not even an empty file.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(ErrorOf([&] { doc.SaveToFile(Path("no/such/folder/x.xml")); }).isEmpty());
}

TEST_F(XmlFiles, Utf8TextGivesTheDocumentOfItsDecodedText)
{
    // Read as bytes or first decoded into a QString: the same document, or the same failure.
    const QByteArray cases[] = {
        "<r a=\"" + kSample.toUtf8() + "\">" + kSample.toUtf8() + "</r>",
        "\xEF\xBB\xBF<r>marked</r>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xC3\xA9</r>",
        "<r a=\"\xFF\">bad \xC3( and \xED\xA0\x80 cut \xF0\x9F\x98</r>",
        "\xEF\xBB\xBF<r>\xFE</r>",
        "<r>\n<a>\xC3\xA9</b>\n</r>",
        "<r>\xFF\n<a></b></r>",
        "<r/><s/>",
        "",
    };
    for (const QByteArray& text : cases) {
        // Printed through PrintTo of the test support, which shows other bytes than printable
        // ASCII as \xNN, so an invalid sequence stays readable in a failure.
        SCOPED_TRACE(testing::PrintToString(text));
        TXMLDocument bytes, decoded;
        // Decodes as UTF-8 whatever the declaration says: in the windows-1252 case the bytes C3 A9
        // are one e-acute, not two characters.
        const QString viaBytes = ErrorOf([&] { bytes.LoadFromUtf8(text); });
        const QString viaText = ErrorOf([&] { decoded.LoadFromXML(QString::fromUtf8(text)); });
        // Equal messages include the reported line, so the byte route must count lines as the text
        // route does, also after invalid bytes. When both succeed, both sides are "<no error>".
        EXPECT_EQ(viaBytes, viaText);
        EXPECT_EQ(bytes.SaveToBytes(), decoded.SaveToBytes());
        EXPECT_EQ(bytes.IsEmpty(), decoded.IsEmpty());
    }
    // The text the caller passes stays as it was.
    const QByteArray source = "<r>x</r>";
    const QByteArray before = source;
    // The view does not own its bytes, so source has to outlive the call. The returned document is
    // a temporary that lives to the end of this statement, long enough for Text() to be read.
    EXPECT_EQ(LoadXMLUtf8(QByteArrayView(source))->DocumentElement().Text(), "x");
    EXPECT_EQ(source, before);
}

namespace {

// What xmllint and Python's ElementTree say of a file: "" when both read it.
QString ReadersProblems(const QString& file)
{
    QString problems;
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    // A program that is missing or hangs counts as a problem too, so the result is not empty when
    // the check could not be made.
    if (!lint.waitForFinished(30000))
        return QStringLiteral("xmllint (libxml2-utils) is needed");
    if (lint.exitCode() != 0)
        problems += "xmllint: " + QString::fromUtf8(lint.readAllStandardError());
    QProcess et;
    // The file name is passed as an argument and read from sys.argv, so it needs no quoting inside
    // the script. A parse error ends Python with a traceback on standard error and a non-zero exit
    // code.
    et.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                         QStringLiteral("import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])"), file});
    if (!et.waitForFinished(30000))
        return problems + QStringLiteral("python3 is needed");
    if (et.exitCode() != 0)
        problems += "ElementTree: " + QString::fromUtf8(et.readAllStandardError());
    return problems;
}

} // namespace

// A document read from bytes holding invalid UTF-8 is saved as what it was read as: U+FFFD for
// each bad sequence, in a file the other programs read.
TEST_F(XmlFiles, InvalidUtf8IsSavedAsTheReplacementCharactersItWasReadAs)
{
    // Four kinds of invalid input: a byte that never occurs in UTF-8, a lead byte followed by "(",
    // an encoded surrogate, and a four-byte sequence cut after its third byte.
    const QByteArray bad = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xFF x\">bad \xC3( and \xED\xA0\x80 cut "
                           "\xF0\x9F\x98</r>";
    // The expected text comes from Qt's own decoder, so the test follows Qt in how many
    // replacement characters a bad sequence gives.
    const QString text = QString::fromUtf8(QByteArray("bad \xC3( and \xED\xA0\x80 cut \xF0\x9F\x98"));
    // Without this check the comparisons could pass on a text in which nothing had been replaced.
    ASSERT_TRUE(text.contains(QChar(QChar::ReplacementCharacter)));
    const QString in = Write("bad.xml", bad);
    // File, bytes and UTF-8 text are separate ways in, and all three must give the same text and
    // the same saved file.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TXMLDocument doc;
        if (way == 0)
            doc.LoadFromFile(in);
        else if (way == 1)
            doc.LoadFromXML(bad);
        else
            doc.LoadFromUtf8(bad);
        EXPECT_EQ(doc.DocumentElement().Text(), text);
        const QString out = Path("bad.out.xml");
        doc.SaveToFile(out);
        const QByteArray saved = Read(out);
        EXPECT_TRUE(QByteArrayView(saved).isValidUtf8()) << saved.toStdString();
        EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"" + QString::fromUtf8("\xFF x").toUtf8()
                             + "\">" + text.toUtf8() + "</r>");
        EXPECT_EQ(ReadersProblems(out), "");
        // Saved in Windows-1252 the replacement character is a reference.
        doc.SetEncoding(QStringLiteral("windows-1252"));
        doc.SaveToFile(out);
        // U+FFFD is 65533. The "(" after the broken lead byte stays, so only the invalid byte was
        // replaced.
        EXPECT_TRUE(Read(out).contains("bad &#65533;(")) << Read(out).toStdString();
        EXPECT_EQ(ReadersProblems(out), "");
    }
}

// The characters Windows-1252 has no byte for, the five C1 controls on its undefined bytes
// among them, are references in a saved file; reading them back gives the same characters.
TEST_F(XmlFiles, Windows1252FilesHoldNoUndefinedByte)
{
    QString all;
    // These are the characters U+0080 to U+009F, not Windows-1252 bytes. U+0080 has no byte there,
    // since byte 0x80 means the euro sign, so writing it as that byte would read back as another
    // character.
    for (char16_t c = 0x80; c <= 0x9F; ++c)
        all += QChar(c);
    // The euro and U+0152 do have bytes, 0x80 and 0x8C, and stand beside the controls with the
    // same numbers; mixing up the two groups would show when the file is read back.
    all += QStringLiteral("\u20ac\u0152 \u65e5");
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>"));
    doc.DocumentElement().SetText(all);
    doc.DocumentElement().SetAttributes(QStringLiteral("a"), all);
    const QString out = Path("c1.xml");
    doc.SaveToFile(out);
    const QByteArray saved = Read(out);
    for (const char* undefined : {"\x81", "\x8d", "\x8f", "\x90", "\x9d"})
        EXPECT_FALSE(saved.contains(undefined)) << saved.toStdString();
    // Twice each: once in the text and once in the attribute.
    for (const char* ref : {"&#129;", "&#141;", "&#143;", "&#144;", "&#157;", "&#26085;"})
        EXPECT_EQ(saved.count(ref), 2) << ref;
    EXPECT_EQ(ReadersProblems(out), "");
    IXMLDocument back = LoadXMLDocument(out);
    EXPECT_EQ(back->DocumentElement().Text(), all);
    EXPECT_EQ(back->DocumentElement().Attributes("a"), all);
}

// A lone surrogate set into a document is written as U+FFFD, not as "?".
TEST_F(XmlFiles, ALoneSurrogateIsWrittenAsTheReplacementCharacter)
{
    TXMLDocument doc;
    doc.LoadFromXML(QStringLiteral("<r/>"));
    // The high surrogate is followed by "b" and the low one ends the string, so neither is half of
    // a valid pair.
    const QString value = QString("a") + QChar(0xD800) + "b" + QChar(0xDC00);
    doc.DocumentElement().SetText(value);
    doc.DocumentElement().SetAttributes(QStringLiteral("a"), value);
    const QByteArray saved = doc.SaveToBytes();
    // EF BF BD is U+FFFD in UTF-8, the form used as the document declares no encoding. The literal
    // is split before "b" because a hex escape would take that letter as another digit.
    EXPECT_EQ(saved, "<r a=\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\">a\xEF\xBF\xBD" "b\xEF\xBF\xBD</r>");
}
