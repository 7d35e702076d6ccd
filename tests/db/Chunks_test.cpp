// Large values over blobno rows against the PostgreSQL and MariaDB of scripts/test-servers: what
// is written comes back byte for byte, pieces of at most 30000 bytes, blanks and multibyte
// characters at the piece boundaries included.

#include "DbTestSupport.h"

#include "Errors.h"
#include "Streams.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

class ChunksTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvlob");
        DbAdmin->Exec(IsPg() ? "create table docs (name varchar(20), created date, blobno integer, data bytea, memo text)"
                             : "create table docs (name varchar(20), created date, blobno integer, data longblob, "
                               "memo longtext) character set utf8mb4");
        WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server),
                            IsPg() ? Server.User + "\\" + Db : Server.User + "\\" + Db, "dbx", Server.Password, ""}}});
        Dbm = NewSession();
        Dbm->gf->dbmflag = "qvpmandef";
        Dbm->gf->StartPath = Home() + u'/';
        Dbm->SetDefaultValues = false;
        // The session takes no number: the table of numbers is not what these tests are about.
        Dbm->remoteOpen = false;
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        // Raises when the login fails; without a number to take its result is False.
        Dbm->ConnectToDatabase("app");
    }

    void TearDown() override
    {
        Dbm.reset();
        DbOnServerTest::TearDown();
    }

    void InsertFirstRow(const QString& name)
    {
        DbAdmin->Exec("insert into docs (name, created, blobno) values ('" + name + "', '2024-05-17', 1)");
    }

    QString Where(const QString& name) const { return "name = '" + name + "'"; }

    // size bytes of UTF-8 text: words and blanks, with a blank just before and a three-byte
    // character across every multiple of 30000, and two- and four-byte characters between.
    static QByteArray TextOf(int size)
    {
        static const QByteArray words[] = {"lorem ", "ipsum ", "d\xC3\xA9j\xC3\xA0 ", "\xF0\x9F\x98\x80 ", "x"};
        QByteArray out;
        out.reserve(size);
        int w = 0;
        while (out.size() < size) {
            const int next = int((out.size() / 30000 + 1) * 30000);
            if (out.size() == next - 2 && size - out.size() >= 4) {
                out += " \xE2\x82\xAC"; // blank, then the euro sign over the boundary
                continue;
            }
            const QByteArray& word = words[w++ % 5];
            if (out.size() + word.size() > size || (out.size() < next - 2 && out.size() + word.size() > next - 2))
                out += 'z';
            else
                out += word;
        }
        return out;
    }

    QString WriteSource(const QByteArray& bytes)
    {
        WriteHomeFile("source.bin", bytes);
        return HomePath("source.bin");
    }

    QByteArray ReadBack(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    QString Scalar(const QString& sql) { return DbAdmin->Scalar(sql); }

    std::unique_ptr<TDBManager> Dbm;
};

INSTANTIATE_TEST_SUITE_P(Servers, ChunksTest, ::testing::Values("PG", "MY"));

const struct SizeCase {
    const char* name;
    int size;
    int rows; // of a blob value: one per 30000 bytes, plus the last, shorter piece
} kSizes[] = {
    {"empty", 0, 1},
    {"one byte short of a piece", 29999, 1},
    {"exactly one piece", 30000, 2},
    {"two pieces and a byte", 60001, 3},
    {"five megabytes", 5 * 1024 * 1024, 5 * 1024 * 1024 / 30000 + 1},
};

TEST_P(ChunksTest, BlobsComeBackByteForByte)
{
    InsertFirstRow("a");
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        const QByteArray value = TextOf(c.size);
        Dbm->WriteBlob("data", "docs", Where("a"), WriteSource(value));
        EXPECT_EQ(Scalar("select count(*) from docs where name = 'a'"), QString::number(c.rows));
        // Every row carries the first row's columns and its own number.
        EXPECT_EQ(Scalar("select count(*) from docs where name = 'a' and created = '2024-05-17'"),
                  QString::number(c.rows));
        EXPECT_EQ(Scalar("select max(blobno) from docs where name = 'a'"), QString::number(c.rows));
        EXPECT_EQ(Scalar("select max(length(data)) from docs where name = 'a'"), QString::number(std::min(c.size, 30000)));
        Dbm->ReadBlob("data", "docs", Where("a"), HomePath("back.bin"));
        const QByteArray back = ReadBack(HomePath("back.bin"));
        EXPECT_EQ(back.size(), value.size());
        EXPECT_TRUE(back == value);
        EXPECT_FALSE(QFile::exists(HomePath("back.bin.tmp")));
    }
    // No piece file is left behind.
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files).isEmpty());
}

// Names that hold quotes, backslashes (MariaDB reads a backslash in a literal as an escape
// unless told otherwise) and text that looks like SQL: the bound reader finds exactly the rows of
// the name it is given, and nothing for a name no row has.
TEST_P(ChunksTest, ABoundConditionReadsExactlyTheRowsOfItsValue)
{
    const QStringList names{"O'Brien", "back\\slash", "it\\'s", "x' or '1'='1", "';delete from docs--"};
    InsertFirstRow("plain");
    Dbm->WriteBlob("data", "docs", Where("plain"), WriteSource("plain bytes"));
    for (const QString& n : names) {
        std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
        x->SetSqlText("insert into docs (name, created, blobno) values (:n, '2024-05-17', 1)");
        x->AssignParam(0, n, "c");
        x->execsql();
        Dbm->WriteBlob("data", "docs", "name = " + TXDS::QuoteLiteral(QString(), n), WriteSource(("bytes of " + n).toUtf8()));
    }
    ASSERT_EQ(Scalar("select count(*) from docs"), QString::number(names.size() + 1));
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        // The attachment reads compare the lower-cased name.
        Dbm->ReadBlob("data", "docs", "lower(name) = :n and blobno = 1", {{"n", n.toLower()}}, HomePath("back.bin"));
        EXPECT_EQ(ReadBack(HomePath("back.bin")), ("bytes of " + n).toUtf8());
    }
    for (const QString& other : {QString("x' or 1=1 or name = 'plain"), QString("plain' --"), QString("o\\'brien")}) {
        Dbm->ReadBlob("data", "docs", "lower(name) = :n", {{"n", other}}, HomePath("none.bin"));
        EXPECT_EQ(ReadBack(HomePath("none.bin")), QByteArray()) << other.toStdString();
    }
    EXPECT_EQ(Scalar("select count(*) from docs"), QString::number(names.size() + 1));
    // Every marker needs its value.
    EXPECT_THROW(Dbm->ReadBlob("data", "docs", "name = :n and blobno = :b", {{"n", "plain"}}, HomePath("x.bin")),
                 EDatabaseError);
}

// Every writer that takes a bound condition, on the rows of names that hold quotes, a backslash
// (MariaDB reads one in a literal as an escape unless told otherwise), text that looks like SQL
// and a semicolon: each value lands in the rows of its own name alone and reads back whole, the
// rows of the other names keep theirs, and a marker without a value is refused before anything
// is written.
TEST_P(ChunksTest, EachBoundWriterWritesExactlyTheRowsOfItsValue)
{
    using Write = std::function<void(const QString& where, const TWhereParams& params, const QByteArray& value)>;
    const struct WriterCase {
        const char* name;
        bool memo;      // the text column, else the bytes column
        bool chunked;   // cut into pieces of 30000 bytes over blobno rows, else one row
        Write write;
    } writers[] = {
        {"WriteMemo file", true, true,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) { Dbm->WriteMemo("memo", "docs", w, p, WriteSource(v)); }},
        {"WriteMemo file, not appended", true, true,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             Dbm->WriteMemo("memo", "docs", w, p, WriteSource(v), false);
         }},
        {"WriteBlob file", false, true,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) { Dbm->WriteBlob("data", "docs", w, p, WriteSource(v)); }},
        {"WriteBlob file, not appended", false, true,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             Dbm->WriteBlob("data", "docs", w, p, WriteSource(v), QString("f"));
         }},
        {"WriteBlob whole", false, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             Dbm->WriteBlob("data", "docs", w, p, WriteSource(v), true);
         }},
        {"WriteBlobBytes", false, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) { Dbm->WriteBlobBytes("data", "docs", w, p, v); }},
        {"WriteChunks text", true, true,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) { Dbm->WriteChunks("memo", "docs", w, p, v, false, false); }},
        {"WriteChunks bytes", false, true,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) { Dbm->WriteChunks("data", "docs", w, p, v, true, false); }},
        {"WriteMemo stream", true, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             TStringStream stm(TStreamEncoding::UTF8);
             stm.SetBytes(v);
             Dbm->WriteMemo("memo", "docs", w, p, stm, false);
         }},
        {"dataset WriteMemo", true, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
             x->WriteMemo("memo", "docs", w, p, WriteSource(v));
         }},
        {"dataset WriteBlob", false, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
             x->WriteBlob("data", "docs", w, p, WriteSource(v));
         }},
        {"dataset WriteBlobBytes", false, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
             x->WriteBlobBytes("data", "docs", w, p, v);
         }},
        {"dataset WriteStream text", true, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
             TStringStream stm(TStreamEncoding::UTF8);
             stm.SetBytes(v);
             x->WriteStream("memo", "docs", w, p, stm, false);
         }},
        {"dataset WriteStream bytes", false, false,
         [&](const QString& w, const TWhereParams& p, const QByteArray& v) {
             std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
             TStringStream stm(TStreamEncoding::UTF8);
             stm.SetBytes(v);
             x->WriteStream("data", "docs", w, p, stm, true);
         }},
    };
    const QStringList names{"plain", "O'Brien", "back\\slash", "x' or '1'='1", "semi;colon; --"};
    for (const WriterCase& c : writers) {
        SCOPED_TRACE(c.name);
        DbAdmin->Exec("delete from docs");
        for (const QString& n : names) {
            std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
            x->SetSqlText("insert into docs (name, created, blobno) values (:n, '2024-05-17', 1)");
            x->AssignParam(0, n, "c");
            x->execsql();
        }
        // Two pieces and part of a third where the writer cuts, so the further rows are made too.
        auto valueOf = [&](const QString& n) {
            // Ends in no blank: the dataset's memo writer trims.
            return (n + ": ").toUtf8() + TextOf(c.chunked ? 65000 : 2000) + '.';
        };
        // The one-row writers are given the first row; the chunked ones the name's rows.
        const QString where = c.chunked ? "name = :n" : "name = :n and blobno = 1";
        for (const QString& n : names)
            c.write(where, {{"n", n}}, valueOf(n));
        const int rowsEach = c.chunked ? 3 : 1;
        EXPECT_EQ(Scalar("select count(*) from docs"), QString::number(names.size() * rowsEach));
        auto readBack = [&](const QString& n) {
            if (!c.memo) {
                Dbm->ReadBlob("data", "docs", "name = :n", {{"n", n}}, HomePath("back.bin"));
                return ReadBack(HomePath("back.bin"));
            }
            TStringStream stm(TStreamEncoding::UTF8);
            Dbm->ReadMemo("memo", "docs", "name = :n", TWhereParams{{"n", n}}, stm);
            return stm.Bytes();
        };
        for (const QString& n : names) {
            SCOPED_TRACE(n.toStdString());
            std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
            x->SetSqlText("select count(*) as n from docs where name = :n");
            x->AssignParam(0, n, "c");
            x->open();
            EXPECT_EQ(x->fieldbyname("n")->AsString(), QString::number(rowsEach));
            x->close();
            EXPECT_TRUE(readBack(n) == valueOf(n));
        }
        // A marker without a value: refused, and the value stays.
        EXPECT_THROW(c.write("name = :n and blobno = :b", {{"n", "plain"}}, "other"), EDatabaseError);
        EXPECT_THROW(c.write(where, {}, "other"), EDatabaseError);
        EXPECT_TRUE(readBack("plain") == valueOf("plain"));
        EXPECT_EQ(Scalar("select count(*) from docs"), QString::number(names.size() * rowsEach));
    }
}

TEST_P(ChunksTest, AWriteThatFailsMidwayKeepsTheOldValue)
{
    InsertFirstRow("a");
    const QByteArray old = TextOf(40000);
    Dbm->WriteBlob("data", "docs", Where("a"), WriteSource(old));
    // The third piece cannot be stored.
    DbAdmin->Exec("alter table docs add constraint docs_two_pieces check (blobno < 3)");
    EXPECT_THROW(Dbm->WriteBlob("data", "docs", Where("a"), WriteSource(TextOf(70000))), EQvError);
    EXPECT_FALSE(Dbm->InTransaction());
    EXPECT_EQ(Scalar("select count(*) from docs where name = 'a'"), "2");
    Dbm->ReadBlob("data", "docs", Where("a"), HomePath("back.bin"));
    EXPECT_TRUE(ReadBack(HomePath("back.bin")) == old);
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files).isEmpty()) << "no piece file is left behind";

    // Inside the caller's transaction the write is the caller's to commit or roll back.
    Dbm->StartTransaction(Dbm->Connection->ConnectionName);
    Dbm->WriteBlob("data", "docs", Where("a"), WriteSource(TextOf(10)));
    EXPECT_TRUE(Dbm->InTransaction());
    Dbm->RollBack(Dbm->Connection->ConnectionName);
    Dbm->ReadBlob("data", "docs", Where("a"), HomePath("back.bin"));
    EXPECT_TRUE(ReadBack(HomePath("back.bin")) == old);
}

// The whole-value writer's three statements stand or fall together: a value that cannot be
// stored leaves the pieces and their numbers as they were.
TEST_P(ChunksTest, AWholeValueThatCannotBeStoredKeepsTheOldPieces)
{
    InsertFirstRow("w");
    const QByteArray old = TextOf(40000);
    Dbm->WriteBlob("data", "docs", Where("w"), WriteSource(old));
    ASSERT_EQ(Scalar("select count(*) from docs where name = 'w'"), "2");
    for (bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory);
        // No such column: the value's own statement fails after the other two have run.
        if (fromMemory)
            EXPECT_THROW(Dbm->WriteBlobBytes("nodata", "docs", Where("w"), TextOf(10)), EQvError);
        else
            EXPECT_THROW(Dbm->WriteBlob("nodata", "docs", Where("w"), WriteSource(TextOf(10)), true), EQvError);
        EXPECT_FALSE(Dbm->InTransaction());
        EXPECT_EQ(Scalar("select count(*) from docs where name = 'w'"), "2");
        EXPECT_EQ(Scalar("select max(blobno) from docs where name = 'w'"), "2");
        Dbm->ReadBlob("data", "docs", Where("w"), HomePath("back.bin"));
        EXPECT_TRUE(ReadBack(HomePath("back.bin")) == old);
    }
    // Inside the caller's transaction the write is the caller's to commit or roll back.
    Dbm->StartTransaction(Dbm->Connection->ConnectionName);
    Dbm->WriteBlobBytes("data", "docs", Where("w"), TextOf(10));
    EXPECT_TRUE(Dbm->InTransaction());
    Dbm->RollBack(Dbm->Connection->ConnectionName);
    EXPECT_EQ(Scalar("select count(*) from docs where name = 'w'"), "2");
    // And on its own it commits.
    Dbm->WriteBlobBytes("data", "docs", Where("w"), TextOf(10));
    EXPECT_FALSE(Dbm->InTransaction());
    EXPECT_EQ(Scalar("select count(*) from docs where name = 'w'"), "1");
}

TEST_P(ChunksTest, MemosComeBackUnchangedThroughTheFileAndTheStreamReaders)
{
    InsertFirstRow("m");
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        const QByteArray value = TextOf(c.size);
        Dbm->WriteMemo("memo", "docs", Where("m"), WriteSource(value));
        // No piece is longer than 30000 bytes, and each is whole text.
        const QString longest = Scalar(IsPg() ? "select coalesce(max(octet_length(memo)), 0) from docs where name = 'm'"
                                              : "select coalesce(max(length(memo)), 0) from docs where name = 'm'");
        EXPECT_LE(longest.toInt(), 30000);
        Dbm->ReadMemo("memo", "docs", Where("m"), HomePath("back.txt"));
        const QByteArray back = ReadBack(HomePath("back.txt"));
        EXPECT_EQ(back.size(), value.size());
        EXPECT_TRUE(back == value);
        TStringStream stm(TStreamEncoding::UTF8);
        stm.WriteString("old content");
        Dbm->ReadMemo("memo", "docs", Where("m"), stm);
        EXPECT_TRUE(stm.Bytes() == value);
    }
}

TEST_P(ChunksTest, PiecesAreCutAtACharacterBoundary)
{
    // A three-byte character over the first boundary: the memo piece stops before it.
    QByteArray value(29998, 'a');
    value += "\xE2\x82\xAC" "tail ";
    Dbm->gf->StartPath = Home() + u'/';
    WriteSource(value);
    const int textual = Dbm->SplitFile(HomePath("source.bin"), 30000, true);
    ASSERT_EQ(textual, 2);
    EXPECT_EQ(QFileInfo(Dbm->blobfiles->Strings(0)).size(), 29998);
    EXPECT_EQ(QFileInfo(Dbm->blobfiles->Strings(1)).size(), value.size() - 29998);
    const int binary = Dbm->SplitFile(HomePath("source.bin"), 30000, false);
    ASSERT_EQ(binary, 2);
    EXPECT_EQ(QFileInfo(Dbm->blobfiles->Strings(0)).size(), 30000);
    // Piece files have names of their own, in the temp folder of the program.
    EXPECT_NE(Dbm->blobfiles->Strings(0), Dbm->blobfiles->Strings(1));
    EXPECT_TRUE(Dbm->blobfiles->Strings(0).startsWith(HomePath("temp/qvp")));
}

TEST_P(ChunksTest, AHugeBlobIsStoredWholeInTheFirstRow)
{
    InsertFirstRow("h");
    DbAdmin->Exec("insert into docs (name, blobno) values ('h', 2)");
    const QByteArray value = TextOf(70000);
    Dbm->WriteBlob("data", "docs", Where("h"), WriteSource(value), true);
    EXPECT_EQ(Scalar("select count(*) from docs where name = 'h'"), "1");
    // The same value from memory makes the same row, from rows of a value in pieces too.
    for (const char* first : {"1", "null"}) {
        SCOPED_TRACE(first);
        InsertFirstRow("m");
        DbAdmin->Exec(QStringLiteral("update docs set blobno = %1 where name = 'm'").arg(QLatin1String(first)));
        DbAdmin->Exec("insert into docs (name, blobno) values ('m', 8), ('m', 9)");
        Dbm->WriteBlobBytes("data", "docs", Where("m") + QStringLiteral(" and (blobno is null or blobno<9)"), value);
        EXPECT_EQ(Scalar("select count(*) from docs where name = 'm'"), "2");
        EXPECT_EQ(Scalar("select count(*) from docs where name = 'm' and blobno = 1 and created = '2024-05-17'"), "1");
        EXPECT_EQ(Scalar("select count(*) from docs where name = 'm' and blobno = 9 and data is null"), "1");
        Dbm->ReadBlob("data", "docs", Where("m") + QStringLiteral(" and blobno=1"), HomePath("memory.bin"), true);
        EXPECT_TRUE(ReadBack(HomePath("memory.bin")) == value);
        DbAdmin->Exec("delete from docs where name = 'm'");
    }
    Dbm->ReadBlob("data", "docs", Where("h"), HomePath("whole.bin"), true);
    EXPECT_TRUE(ReadBack(HomePath("whole.bin")) == value);
    // The piece reader takes the first 30000 bytes of each row.
    Dbm->ReadBlob("data", "docs", Where("h"), HomePath("cut.bin"));
    EXPECT_TRUE(ReadBack(HomePath("cut.bin")) == value.left(30000));
    // No matching row: the whole reader leaves no file.
    Dbm->ReadBlob("data", "docs", Where("none"), HomePath("none.bin"), true);
    EXPECT_FALSE(QFile::exists(HomePath("none.bin")));
}


// The rows of a value as "blobno:bytes:null" in blobno order, with the copied columns of each row.
class PieceRowsTest : public ChunksTest {
protected:
    void SetUp() override
    {
        ChunksTest::SetUp();
        if (IsSkipped())
            return;
        DbAdmin->Exec(IsPg() ? "create table pieces (name varchar(20), note varchar(20), tag varchar(10), created date, "
                               "blobno integer, data bytea, memo text)"
                             : "create table pieces (name varchar(20), note varchar(20), tag varchar(10), created date, "
                               "blobno integer, data longblob, memo longtext) character set utf8mb4");
        DbAdmin->Exec("insert into pieces (name, note, tag, created, blobno) values ('r', null, 'x:y''z', '2024-05-17', 1)");
    }

    QString Rows(const QString& column)
    {
        const QString item = IsPg() ? "blobno || ':' || coalesce(octet_length(" + column + ")::text, '-') || ':' || "
                                          "coalesce(note, '(null)') || ':' || tag || ':' || to_char(created, 'YYYY-MM-DD')"
                                    : "concat(blobno, ':', coalesce(octet_length(" + column + "), '-'), ':', "
                                      "coalesce(note, '(null)'), ':', tag, ':', created)";
        return Scalar(IsPg() ? "select string_agg(" + item + ", ' ' order by blobno) from pieces where name = 'r'"
                             : "select group_concat(" + item + " order by blobno separator ' ') from pieces "
                               "where name = 'r'");
    }

    // The lengths of the pieces of text: at most 30000 bytes, never ending inside a character.
    static QList<int> TextPieces(const QByteArray& value)
    {
        QList<int> out;
        qsizetype at = 0;
        for (;;) {
            qsizetype n = std::min<qsizetype>(30000, value.size() - at);
            if (value.size() - at > 30000)
                while ((static_cast<unsigned char>(value[at + n]) & 0xC0) == 0x80)
                    --n;
            out << int(n);
            at += n;
            if (at == value.size() && n < 30000)
                return out;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, PieceRowsTest, ::testing::Values("PG", "MY"));

TEST_P(PieceRowsTest, EachSizeGivesItsRowsAndCopiesTheFirstRow)
{
    // Piece lengths by blobno ("-" a null piece). An empty piece is an empty value on PostgreSQL
    // and null on MariaDB; a value of several pieces rewrites the first row's columns from their
    // text, which turns its null note into an empty one on PostgreSQL; later rows have a null note.
    const struct {
        int size;
        const char* blob;
        const char* memo; // cut before the euro sign over each boundary
    } cases[] = {
        {0, "0", "0"},
        {29999, "29999", "29999"},
        {30000, "30000 0", "30000 0"},
        {30001, "30000 1", "30000 1"},
        {60001, "30000 30000 1", "29999 30000 2"},
    };
    auto expected = [&](const QString& lengths) {
        const QStringList l = lengths.split(' ');
        QStringList rows;
        for (int i = 0; i < l.size(); ++i) {
            const QString n = !IsPg() && l[i] == "0" ? "-" : l[i];
            const QString note = IsPg() && i == 0 && l.size() > 1 ? "" : "(null)";
            rows << QString::number(i + 1) + ':' + n + ':' + note + ":x:y'z:2024-05-17";
        }
        return rows.join(' ');
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray value = TextOf(c.size);
        Dbm->WriteBlob("data", "pieces", Where("r"), WriteSource(value));
        EXPECT_EQ(Rows("data"), expected(c.blob));
        Dbm->ReadBlob("data", "pieces", Where("r"), HomePath("back.bin"));
        EXPECT_TRUE(ReadBack(HomePath("back.bin")) == value);

        Dbm->WriteMemo("memo", "pieces", Where("r"), WriteSource(value));
        EXPECT_EQ(Rows("memo"), expected(c.memo));
        QStringList lengths;
        for (const int n : TextPieces(value))
            lengths << QString::number(n);
        EXPECT_EQ(lengths.join(' '), QString::fromLatin1(c.memo));
        Dbm->ReadMemo("memo", "pieces", Where("r"), HomePath("back.txt"));
        EXPECT_TRUE(ReadBack(HomePath("back.txt")) == value);
        TStringStream stm(TStreamEncoding::UTF8);
        Dbm->ReadMemo("memo", "pieces", Where("r"), stm);
        EXPECT_TRUE(stm.Bytes() == value);
    }
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files).isEmpty());
}

TEST_P(PieceRowsTest, AFailedWriteInTheCallersTransactionKeepsTheOldValueAndTheTransaction)
{
    const QByteArray old = TextOf(40000);
    Dbm->WriteBlob("data", "pieces", Where("r"), WriteSource(old));
    DbAdmin->Exec("alter table pieces add constraint pieces_two check (blobno < 3)");
    Dbm->StartTransaction(Dbm->Connection->ConnectionName);
    try {
        Dbm->WriteBlob("data", "pieces", Where("r"), WriteSource(TextOf(70000)));
        ADD_FAILURE() << "the third piece cannot be stored";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains("pieces_two")) << e.Message().toStdString();
    }
    // PostgreSQL's writes log their failure, as the dataset's inserts do.
    EXPECT_EQ(LogText().count("\\uXDS\\ainsert - "), IsPg() ? 1 : 0);
    ASSERT_TRUE(Dbm->InTransaction());
    // The caller goes on in its transaction after the failure it tolerated.
    std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
    x->SetSqlText("update pieces set tag = 'after' where name = 'r'");
    x->execsql();
    x.reset();
    Dbm->Commit(Dbm->Connection->ConnectionName);
    EXPECT_EQ(Scalar("select count(*) from pieces where name = 'r' and tag = 'after'"), "2");
    Dbm->ReadBlob("data", "pieces", Where("r"), HomePath("back.bin"));
    EXPECT_TRUE(ReadBack(HomePath("back.bin")) == old);
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files).isEmpty());
}

TEST_P(PieceRowsTest, AnAppendKeepsTheStoredRowsAboveItsOwn)
{
    Dbm->WriteMemo("memo", "pieces", Where("r"), WriteSource(QByteArray(70000, 'a')));
    Dbm->WriteMemo("memo", "pieces", Where("r"), WriteSource(QByteArray(30001, 'b')), true);
    TStringStream stm(TStreamEncoding::UTF8);
    Dbm->ReadMemo("memo", "pieces", Where("r"), stm);
    EXPECT_TRUE(stm.Bytes() == QByteArray(30000, 'b') + QByteArray(1, 'b') + QByteArray(10000, 'a'));
    Dbm->WriteBlob("data", "pieces", Where("r"), WriteSource(QByteArray(10, 'c')), "T");
    Dbm->ReadBlob("data", "pieces", Where("r"), HomePath("back.bin"));
    EXPECT_EQ(ReadBack(HomePath("back.bin")).left(10), QByteArray(10, 'c'));
}


TEST_P(PieceRowsTest, ConditionsOfSeveralRowsOrNoneGoRowByRowAsTheyAlwaysDid)
{
    // What the piece-by-piece writes give, kept as they are: over several rows every row takes
    // the first row's columns and each piece, and with no row the pieces' rows are inserted
    // bare (the condition then never finds them).
    DbAdmin->Exec("insert into pieces (name, note, tag, created, blobno) values ('s', 'n', 't', '2024-05-18', 1)");
    auto all = [&] {
        const QString item = IsPg() ? "coalesce(name, '(null)') || ':' || blobno || ':' || "
                                      "coalesce(octet_length(data)::text, '-') || ':' || coalesce(note, '(null)')"
                                    : "concat(coalesce(name, '(null)'), ':', blobno, ':', "
                                      "coalesce(octet_length(data), '-'), ':', coalesce(note, '(null)'))";
        return Scalar(IsPg() ? "select string_agg(" + item + ", ' ' order by name, blobno) from pieces"
                             : "select group_concat(" + item + " order by name, blobno separator ' ') from pieces");
    };
    const QString first = IsPg() ? "" : "(null)";
    const QString two = "r:1:30000:" + first + " r:1:30000:" + first + " r:2:30000:(null) r:3:5000:(null)";
    const QString bare = "(null):1:-:(null) (null):2:-:(null) (null):3:-:(null)";
    Dbm->WriteBlob("data", "pieces", "name in ('r', 's')", WriteSource(TextOf(65000)));
    EXPECT_EQ(all(), two);
    Dbm->WriteBlob("data", "pieces", "name = 'none'", WriteSource(TextOf(65000)));
    EXPECT_EQ(all(), IsPg() ? two + ' ' + bare : bare + ' ' + two);
    Dbm->WriteBlob("data", "pieces", "name in ('r', 's')", WriteSource(TextOf(100)));
    const QString shortTwo = "r:1:100:" + first + " r:1:100:" + first;
    EXPECT_EQ(all(), IsPg() ? shortTwo + ' ' + bare : bare + ' ' + shortTwo);
}

} // namespace
