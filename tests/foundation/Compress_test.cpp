/*
 * Tests a packed form made of a 4-byte size, lowest byte first, and a zlib stream, as handled by
 * the memory, stream and file calls of TCompress. TCompress::Compress supplies the good payloads,
 * and many tests then change single bytes of them to get damaged ones. Failures are reported in
 * two ways: Decompress throws EQvError, while the file forms return false and leave a text in
 * LastError. The two also differ on a size field that is too small, which Decompress accepts and
 * the file forms refuse.
 */
#include "uCompress.h"

#include "Errors.h"
#include "Streams.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A file that cannot be opened and an empty file both give an empty array, so tests that need the
// difference also ask QFile::exists.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Element i carries the name f and i, and the caption number 7 * i: element 2 is f2 with Caption
// 14. The text packs well, yet its elements differ, so lost or repeated parts show.
QByteArray SampleXml(int elements)
{
    QByteArray out = "<root>";
    for (int i = 0; i < elements; ++i)
        out += "<field cat=\"field\" name=\"f" + QByteArray::number(i) + "\"><a1>Caption " +
               QByteArray::number(i * 7) + "</a1><a2>c</a2></field>";
    return out + "</root>";
}

class CompressTest : public TempHomeTest {};

TEST_F(CompressTest, PayloadStartsWithLittleEndianSizeAndZlibHeader)
{
    const QByteArray p = TCompress::Compress("abc");
    ASSERT_GE(p.size(), 6);
    // The first four bytes are the size 3, lowest byte first; 78 9c is the zlib header for the
    // default compression level.
    EXPECT_EQ(p.left(6), QByteArray::fromHex("03000000789c"));
    EXPECT_EQ(TCompress::Decompress(p), QByteArray("abc"));
}

TEST_F(CompressTest, EmptyDataRoundTrips)
{
    const QByteArray p = TCompress::Compress(QByteArray());
    EXPECT_EQ(p.left(4), QByteArray(4, '\0'));
    // Empty data still gets a complete zlib stream after its size of 0, so a payload of just four
    // bytes is not what Compress writes for it.
    EXPECT_GT(p.size(), 4);
    EXPECT_TRUE(TCompress::Decompress(p).isEmpty());
}

TEST_F(CompressTest, DamagedPayloadsAreRefusedWithAClearMessage)
{
    const QByteArray good = TCompress::Compress(SampleXml(200));
    QByteArray corrupt = good;
    // The exclusive or with a value other than zero is certain to change the byte, whatever it
    // was.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5A);
    QByteArray hugeSize = good;
    // The field starts with its lowest byte, so index 3 is the highest one, and the claimed size
    // is at least 0x7F000000 bytes. It has to be refused as damaged.
    hugeSize[3] = char(0x7F); // claims about 2 GB
    struct Case {
        const char* name;
        QByteArray payload;
        const char* message;
    } cases[] = {
        {"no size field", QByteArray("\x01\x00", 2), "damaged"},
        {"truncated stream", good.left(good.size() / 2), "truncated"},
        {"corrupt byte", corrupt, "damaged"},
        {"size beyond what the data can hold", hugeSize, "damaged"},
        {"not zlib at all", QByteArray("\x03\x00\x00\x00gzip?", 9), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TCompress::Decompress(c.payload);
            // This is reached only if the call returned without an exception, which counts as a
            // failure for each of these payloads.
            ADD_FAILURE() << "no error";
        } catch (const EQvError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
    }
}

TEST_F(CompressTest, OutputBeyondTheSizeFieldIsIgnored)
{
    QByteArray p = TCompress::Compress("abcdef");
    // The size field goes from 6 to 3 while the stream still holds six bytes; Decompress returns
    // the first three without an error.
    p[0] = 3;
    EXPECT_EQ(TCompress::Decompress(p), QByteArray("abc"));
}

TEST_F(CompressTest, StringStreamsDecodeAsAsked)
{
    const QString text = QStringLiteral("caf\u00e9 \u20ac");
    TStringStream src(text, TStreamEncoding::UTF8);
    TCompress c;
    auto packed = c.CompressStream(src);
    EXPECT_EQ(packed->Position(), packed->Size());

    // The packed stream is returned standing at its end, and unpacking starts at the current
    // position, so it has to be set back first.
    packed->SetPosition(0);
    EXPECT_EQ(c.DecompressStream(*packed, true)->DataString(), text);
    // Read as 8-bit text, each UTF-8 sequence becomes several characters.
    const QString ansi = c.DecompressStream(*packed, false)->DataString();
    EXPECT_NE(ansi, text);
    // In UTF-8 "é" takes two bytes and "€" three, so the 6 characters are 9 bytes and read as 9
    // characters.
    EXPECT_GT(ansi.size(), text.size());

    TStringStream ansiSrc(text, TStreamEncoding::Ansi);
    auto packed1252 = c.CompressStream(ansiSrc);
    packed1252->SetPosition(0);
    EXPECT_EQ(c.DecompressStream1252(*packed1252)->DataString(), text);
}

TEST_F(CompressTest, StreamIsReadFromItsPosition)
{
    TStringStream s(TStreamEncoding::UTF8);
    s.Write(QByteArray("junk"));
    s.Write(TCompress::Compress("payload"));
    // Position 4 is just behind "junk". The size field is expected there and not at the start of
    // the stream.
    s.SetPosition(4);
    TCompress c;
    EXPECT_EQ(c.DecompressStream(s, true)->DataString(), QStringLiteral("payload"));
}

TEST_F(CompressTest, FilesRoundTripAndMatchTheMemoryForm)
{
    const QByteArray data = SampleXml(5000);
    const QString in = WriteHomeFile(QStringLiteral("def.xml"), data);
    const QString packed = HomePath(QStringLiteral("c__def.xml"));
    const QString out = HomePath(QStringLiteral("out/def.xml"));
    // The target folder is made before the call, so the test does not depend on DecompressFile
    // creating it.
    QDir().mkpath(HomePath(QStringLiteral("out")));
    TCompress c;
    ASSERT_TRUE(c.CompressFile(in, packed)) << c.LastError().toStdString();
    EXPECT_EQ(ReadFile(packed), TCompress::Compress(data));
    ASSERT_TRUE(c.DecompressFile(packed, out)) << c.LastError().toStdString();
    EXPECT_EQ(ReadFile(out), data);
}

// The memory outputs of the file forms hold exactly what the files would: the same bytes, the
// same answer and the same message, for inputs that work and for inputs that fail.
TEST_F(CompressTest, MemoryOutputsOfTheFileFormsAreWhatTheFilesWouldHold)
{
    // The payloads with a changed size field cover inputs on which the file forms and Decompress
    // differ; here the file form with a target file is compared with the one that fills an array.
    const QByteArray big = SampleXml(6000); // more than one read of the file forms
    QByteArray shortSize = TCompress::Compress("abcdef");
    shortSize[0] = 3;
    QByteArray noSize = TCompress::Compress(big);
    noSize[0] = noSize[1] = noSize[2] = noSize[3] = 0;
    const QByteArray packedBig = TCompress::Compress(big);
    struct Case {
        const char* name;
        bool exists;
        QByteArray content;
    } compressCases[] = {
        {"empty file", true, QByteArray()},
        {"small file", true, "abc"},
        {"large file", true, big},
        {"missing file", false, QByteArray()},
    },
      inflateCases[] = {
          {"large payload", true, packedBig},
          {"empty payload", true, TCompress::Compress(QByteArray())},
          {"size field shorter than the stream", true, shortSize},
          {"size field of 0", true, noSize},
          {"truncated stream", true, packedBig.left(packedBig.size() / 2)},
          {"no size field", true, QByteArray("\x01\x00", 2)},
          {"plain design", true, "<TfrxReport><x/></TfrxReport>"},
          {"missing file", false, QByteArray()},
      };
    // Runs the same input through both outputs and compares answer, message and bytes. In the case
    // of the plain design, the first four characters "<Tfr" stand where the size field is read and
    // give a number of about 1.9 billion.
    auto check = [&](const Case& c, bool inflate) {
        SCOPED_TRACE(c.name);
        const QString in = HomePath(QStringLiteral("in.bin"));
        const QString out = HomePath(QStringLiteral("out.bin"));
        // Both files go first, so that neither the input nor the output of the case before can
        // pass for one of this case.
        QFile::remove(in);
        QFile::remove(out);
        if (c.exists)
            WriteHomeFile(QStringLiteral("in.bin"), c.content);
        TCompress file, memory;
        const bool fileOk = inflate ? file.DecompressFile(in, out) : file.CompressFile(in, out);
        // The array starts with other content to show that a failed call empties it and does not
        // leave the old bytes behind.
        QByteArray bytes = "left over";
        const bool memoryOk = inflate ? memory.DecompressFile(in, bytes) : memory.CompressFile(in, bytes);
        EXPECT_EQ(memoryOk, fileOk);
        EXPECT_EQ(memory.LastError(), file.LastError());
        EXPECT_EQ(bytes, fileOk ? ReadFile(out) : QByteArray());
    };
    for (const Case& c : compressCases)
        check(c, false);
    for (const Case& c : inflateCases)
        check(c, true);
}

TEST_F(CompressTest, MissingInputCreatesNothing)
{
    TCompress c;
    EXPECT_FALSE(c.CompressFile(HomePath(QStringLiteral("none.xml")), HomePath(QStringLiteral("c__none.xml"))));
    EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("c__none.xml"))));
    EXPECT_FALSE(c.LastError().isEmpty());
}

TEST_F(CompressTest, DamagedFileLeavesNoPartialOutputAndKeepsAnOldOne)
{
    const QByteArray payload = TCompress::Compress(SampleXml(3000));
    const QString truncated = WriteHomeFile(QStringLiteral("c__t.xml"), payload.left(payload.size() / 3));
    TCompress c;
    const QString fresh = HomePath(QStringLiteral("t.xml"));
    EXPECT_FALSE(c.DecompressFile(truncated, fresh));
    // A stream cut to a third fails partway through unpacking. The target must therefore not be
    // touched before the whole stream has proved good, or the old file below would lose its
    // content.
    EXPECT_TRUE(c.LastError().contains(QLatin1String("truncated"))) << c.LastError().toStdString();
    EXPECT_FALSE(QFile::exists(fresh));

    const QString existing = WriteHomeFile(QStringLiteral("old.xml"), "previous content");
    EXPECT_FALSE(c.DecompressFile(truncated, existing));
    EXPECT_EQ(ReadFile(existing), QByteArray("previous content"));
}

// A copy whose size field is beyond the limit or disagrees with its stream is refused by both file
// forms, with nothing written: no target appears, an earlier one keeps its bytes and no temporary
// file is left beside it. Copies that agree still unpack, up to the limit itself.
TEST_F(CompressTest, CopiesBeyondTheLimitOrDisagreeingWithTheirSizeAreRefusedWithNothingWritten)
{
    // Takes the payload by value, so the good copy stays unchanged for the other cases. A size of
    // 1000 is 0x03E8 and is written as E8 03 00 00.
    const auto withSize = [](QByteArray payload, quint32 size) {
        for (int i = 0; i < 4; ++i)
            payload[i] = char((size >> (8 * i)) & 0xFF);
        return payload;
    };
    const QByteArray data = SampleXml(3000); // more than one read of the file forms
    const QByteArray good = TCompress::Compress(data);
    const quint32 n = quint32(data.size());
    constexpr quint64 limit = 64 * 1024;
    const QByteArray atLimit(qsizetype(limit), 'x');
    // Zeros pack about a thousand to one: a stream of 4 MiB is a few kilobytes.
    const QByteArray zeros = TCompress::Compress(QByteArray(4 * 1024 * 1024, '\0'));
    struct Case {
        const char* name;
        QByteArray payload;
        // The limit is compared with the size field: 65536 passes a limit of 64 * 1024, and 65537
        // does not. The large stream of zeros claims only 1000 bytes and gets past that
        // comparison, so the amount that really comes out has to be watched as well. The stream
        // without its last four bytes has all its data but lacks the zlib checksum.
        quint64 maxBytes;
        const char* error; // nullptr: unpacks to expected
        QByteArray expected;
    } cases[] = {
        {"a good copy", good, TCompress::MaxUnpackedFileBytes, nullptr, data},
        {"empty data", TCompress::Compress(QByteArray()), limit, nullptr, QByteArray()},
        {"exactly the limit", TCompress::Compress(atLimit), limit, nullptr, atLimit},
        {"one byte beyond the limit", TCompress::Compress(atLimit + 'y'), limit,
         "would unpack to 65537 bytes, more than the 65536 bytes a compressed file may hold", {}},
        {"a size field beyond the default limit", withSize(good, 300u * 1024 * 1024), TCompress::MaxUnpackedFileBytes,
         "would unpack to 314572800 bytes, more than the 268435456 bytes", {}},
        {"a size field larger than the stream", withSize(good, n + 1), TCompress::MaxUnpackedFileBytes,
         "truncated", {}},
        {"a size field smaller than the stream", withSize(good, n - 1), TCompress::MaxUnpackedFileBytes,
         "holds more data than its size field", {}},
        {"a size field of 0 before data", withSize(good, 0), TCompress::MaxUnpackedFileBytes,
         "holds more data than its size field of 0 bytes", {}},
        {"a small size field before a large stream", withSize(zeros, 1000), limit,
         "holds more data than its size field of 1000 bytes", {}},
        {"a stream without its trailer", good.left(good.size() - 4), TCompress::MaxUnpackedFileBytes,
         "stops before its end", {}},
    };
    const QString dir = HomePath(QStringLiteral("copies"));
    QDir().mkpath(dir);
    const QString in = dir + QStringLiteral("/c__def.xml");
    const QString target = dir + QStringLiteral("/def.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each payload is unpacked twice, without and with a target already there, because a
        // refusal must neither create a file nor harm an existing one.
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(existed ? "over an earlier file" : "without an earlier file");
            QFile::remove(target);
            WriteHomeFile(QStringLiteral("copies/c__def.xml"), c.payload);
            if (existed)
                WriteHomeFile(QStringLiteral("copies/def.xml"), "previous content");
            TCompress file;
            const bool ok = file.DecompressFile(in, target, c.maxBytes);
            if (!c.error) {
                EXPECT_TRUE(ok) << file.LastError().toStdString();
                EXPECT_EQ(ReadFile(target), c.expected);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_TRUE(file.LastError().contains(QLatin1String(c.error))) << file.LastError().toStdString();
                EXPECT_EQ(QFile::exists(target), existed);
                if (existed) {
                    EXPECT_EQ(ReadFile(target), QByteArray("previous content"));
                }
            }
            // The folder listing includes hidden files, so a temporary file left under a dotted
            // name would show too. The names are sorted, which puts "c__def.xml" before "def.xml"
            // as in the list built here.
            QStringList expectedFiles{QStringLiteral("c__def.xml")};
            if (existed || !c.error)
                expectedFiles << QStringLiteral("def.xml");
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);

            TCompress memory;
            QByteArray bytes = "left over";
            // The array form gets the same limit and must give the same answer and message, with
            // an empty array after a refusal.
            EXPECT_EQ(memory.DecompressFile(in, bytes, c.maxBytes), ok);
            EXPECT_EQ(memory.LastError(), file.LastError());
            EXPECT_EQ(bytes, c.error ? QByteArray() : c.expected);
        }
    }
}

// The format is plain zlib after the size field: another zlib implementation reads ours and
// we read its output.
TEST_F(CompressTest, InteroperatesWithPythonZlib)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QByteArray data = SampleXml(2000);
    const QString packed = HomePath(QStringLiteral("ours.bin"));
    const QString plain = WriteHomeFile(QStringLiteral("plain.xml"), data);
    TCompress c;
    ASSERT_TRUE(c.CompressFile(plain, packed));

    QProcess p;
    // The script unpacks our file, checks the length against the size field and packs the text
    // again at level 9. A failed assert ends python with an exit code other than 0, which the
    // check below catches.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys,zlib,struct\n"
                                    "d=open(sys.argv[1],'rb').read()\n"
                                    "n=struct.unpack('<I',d[:4])[0]\n"
                                    "u=zlib.decompress(d[4:])\n"
                                    "assert len(u)==n\n"
                                    "open(sys.argv[2],'wb').write(u)\n"
                                    "src=open(sys.argv[2],'rb').read()\n"
                                    "open(sys.argv[3],'wb').write(struct.pack('<I',len(src))+zlib.compress(src,9))\n"),
                     packed, HomePath(QStringLiteral("py.xml")), HomePath(QStringLiteral("py.bin"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(HomePath(QStringLiteral("py.xml"))), data);
    // Level 9 gives a stream with another zlib header than our own, so unpacking must not depend
    // on the level we write.
    ASSERT_TRUE(c.DecompressFile(HomePath(QStringLiteral("py.bin")), HomePath(QStringLiteral("back.xml"))));
    EXPECT_EQ(ReadFile(HomePath(QStringLiteral("back.xml"))), data);
}

} // namespace

// The one rule of every folder reader that unpacks copies: the name without its folder begins
// with "c__" in any case.
TEST(PackedFileName, ThePrefixOfTheNameInAnyCaseMarksACopy)
{
    // Both slash and backslash end a folder, on any platform: "c__data\orders.xml" is not a copy,
    // since its name is "orders.xml". The prefix needs both underscores and must stand at the very
    // start, and the bare prefix "C__" is enough.
    const struct {
        const char* name;
        bool packed;
    } cases[] = {
        {"c__T.trn", true},          {"C__T.trn", true},           {"C__", true},
        {"/data/c__orders.xml", true}, {"D:\\exp\\C__Anna.usr", true}, {"/c__data/orders.xml", false},
        {"c__data\\orders.xml", false}, {"xc__T.trn", false},        {"c_T.trn", false},
        {"T.trn", false},            {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPackedFileName(QString::fromLatin1(c.name)), c.packed);
    }
}
