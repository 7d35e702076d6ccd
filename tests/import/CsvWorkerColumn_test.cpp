// The worker column the rapid import's load adds to every record of its file: records split as
// the server's CSV reader splits them, whatever the chunks, and each group on one worker.
#include "Errors.h"
#include "uImportPg.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <map>

using ImportInternal::TCsvWorkerColumn;

namespace {

// The file fed in chunks of size bytes (the whole at once for 0).
QByteArray Fed(const QByteArray& file, int columns, int group, int workers, qsizetype size, char sep = ',')
{
    TCsvWorkerColumn w(sep, columns, group, workers, 0);
    QByteArray out;
    if (size <= 0) {
        w.Feed(file, true, out);
        return out;
    }
    for (qsizetype i = 0; i < file.size(); i += size)
        w.Feed(file.mid(i, size), i + size >= file.size(), out);
    if (file.isEmpty())
        w.Feed(QByteArray(), true, out);
    return out;
}

TEST(CsvWorkerColumn, EveryRecordGetsItsGroupsWorkerWhateverTheChunks)
{
    struct TCase {
        const char* what;
        QByteArray file;
        int columns, group, workers;
        QByteArray expected;
        char sep = ',';
    };
    const TCase cases[] = {
        {"groups in turn, equal values on one worker", "A,1\r\nB,2\r\nA,3\r\nC,4\r\n", 2, 0, 2,
         "A,1,0\nB,2,1\nA,3,0\nC,4,0\n"},
        {"LF lines and no line end at the end", "x,A\ny,B\nz,A", 2, 1, 3, "x,A,0\ny,B,1\nz,A,0\n"},
        {"a quoted group value equals the plain one", "\"A\",1\nA,2\n\"\"\"A\",3\n", 2, 0, 4,
         "\"A\",1,0\nA,2,0\n\"\"\"A\",3,1\n"},
        {"separators, quotes and line breaks inside quotes", "\"a,b\",\"two\r\nlines \"\"q\"\"\"\n\"a,b\",x\n", 2, 0,
         2, "\"a,b\",\"two\r\nlines \"\"q\"\"\",0\n\"a,b\",x,0\n"},
        {"a quote inside a field opens a quoted stretch", "a\"b,c\"d,e\nf,g\n", 2, 1, 2, "a\"b,c\"d,e,0\nf,g,1\n"},
        {"empty values are one group", ",1\n,2\n\"\",3\n", 2, 0, 2, ",1,0\n,2,0\n\"\",3,0\n"},
        {"the definition's separator", "A;1,5\nB;2\n", 2, 0, 2, "A;1,5;0\nB;2;1\n", ';'},
        {"CR line ends", "A,1\rB,2\r", 2, 0, 2, "A,1,0\nB,2,1\n"},
        {"the end-of-data line ends the file", "A,1\n\\.\nB,2\n", 2, 0, 2, "A,1,0\n\\.\n"},
        {"an empty file", "", 2, 0, 2, ""},
    };
    for (const TCase& c : cases)
        for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7)})
            EXPECT_EQ(Fed(c.file, c.columns, c.group, c.workers, size, c.sep), c.expected)
                << c.what << ", chunks of " << size;
}

TEST(CsvWorkerColumn, ARecordWithAnotherNumberOfFieldsFailsWithItsLine)
{
    for (const QByteArray& file : {QByteArray("A,1\nB\n"), QByteArray("A,1\nB,2,3\n"), QByteArray("A,1\n\nB,2\n")}) {
        TCsvWorkerColumn w(',', 2, 0, 2, 1);
        QByteArray out;
        try {
            w.Feed(file, true, out);
            ADD_FAILURE() << file.constData() << ": no failure";
        } catch (const EQvError& e) {
            EXPECT_TRUE(e.Message().startsWith("Line 3 of the file has ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(" where 2 are mapped")) << e.Message().toStdString();
        }
    }
}

TEST(CsvWorkerColumn, NumberedRecordsCarryTheirOrderAndManyGroupsTheirTurns)
{
    // Groups of one to three records, some coming back later, over enough values to grow the
    // table of groups several times; the expected worker is the turn of the value's first record.
    QByteArray file, expected;
    std::map<QByteArray, int> turn;
    int record = 0;
    for (int i = 0; i < 9000; ++i) {
        const QByteArray group = i % 7 == 3 ? "G" + QByteArray::number(i / 2) : "G" + QByteArray::number(i);
        const QByteArray quoted = i % 5 == 0 ? "\"" + group + "\"" : group;
        const int worker = turn.try_emplace(group, int(turn.size() % 3)).first->second;
        for (int r = 0; r <= i % 3; ++r) {
            file += "x" + QByteArray::number(r) + ";" + quoted + "\r\n";
            expected += "x" + QByteArray::number(r) + ";" + quoted + ";" + QByteArray::number(worker) + ";"
                        + QByteArray::number(++record) + "\n";
        }
    }
    for (const qsizetype size : {qsizetype(0), qsizetype(5), qsizetype(4096)}) {
        TCsvWorkerColumn w(';', 2, 1, 3, 0, true);
        QByteArray out;
        if (size == 0)
            w.Feed(file, true, out);
        for (qsizetype i = 0; size > 0 && i < file.size(); i += size)
            w.Feed(file.mid(i, size), i + size >= file.size(), out);
        EXPECT_EQ(out, expected) << "chunks of " << size;
    }
}

TEST(CsvWorkerColumn, PastTheGroupsDealtInTurnAGroupsWorkerIsItsHash)
{
    // More groups than the table keeps: each group's records, also those coming back after the
    // table is full, share one worker; the first groups are dealt in turn, and the later ones
    // reach every worker.
    constexpr int kGroups = 70000, kWorkers = 3;
    QByteArray file;
    const auto add = [&](int g) { file += "v;G" + QByteArray::number(g) + "\n"; };
    for (int g = 0; g < kGroups; ++g)
        add(g);
    for (int g = 0; g < kGroups; g += 97)
        add(g);
    TCsvWorkerColumn w(';', 2, 1, kWorkers, 0);
    QByteArray out;
    for (qsizetype i = 0; i < file.size(); i += 4096)
        w.Feed(file.mid(i, 4096), i + 4096 >= file.size(), out);
    std::map<QByteArray, int> workerOf;
    std::map<int, int> lateGroups;
    int record = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(';');
        ASSERT_EQ(f.size(), 3) << line.constData();
        const int worker = f[2].toInt();
        const auto [it, first] = workerOf.try_emplace(f[1], worker);
        EXPECT_EQ(it->second, worker) << f[1].constData();
        if (first && record < 1 << 16)
            EXPECT_EQ(worker, record % kWorkers) << record;
        if (first && record >= 1 << 16)
            ++lateGroups[worker];
        ++record;
    }
    EXPECT_EQ(workerOf.size(), size_t(kGroups));
    EXPECT_EQ(lateGroups.size(), size_t(kWorkers));
}

} // namespace
