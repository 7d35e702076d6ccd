// Template files, documents, programs and file dialogs of the platform evaluator, offline.

#include "MarvexTestSupport.h"

#include "Cp1252.h"

#include <QDir>
#include <zip.h>

namespace {

// Runs the evaluator's file functions on real files in the test's home folder, while programs,
// documents and dialogs are caught by callbacks and a recorder. SetUp describes one plain field
// and two grid fields, Sale fills them with rows and attaches the store, and Write sends a
// template through a function and returns the output as lines. Tests that skip Sale have no store,
// so their placeholders are filled from variables.
class MarvexFiles : public MarvexTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The structure is attached to Data here, but the
        // evaluator sees neither until Sale calls SetStoreData.
        MarvexTest::SetUp();
        AddField(QStringLiteral("custname"), QStringLiteral("c"), false);
        AddField(QStringLiteral("item"), QStringLiteral("c"), true);
        AddField(QStringLiteral("qty"), QStringLiteral("n"), true);
        Data.Struct = Struct.get();
    }
    // Takes 0 to 3 rows, as there are three item names. With 0 only the customer name is stored
    // and the grid stays empty.
    void Sale(int rows)
    {
        e->SetStoreData(&Data);
        Data.Add(QStringLiteral("custname"), 1, QStringLiteral("Rao"));
        const char* items[] = {"pen", "ink", "cap"};
        for (int r = 1; r <= rows; ++r) {
            Data.Add(QStringLiteral("item"), r, QString::fromLatin1(items[r - 1]));
            Data.Add(QStringLiteral("qty"), r, QString::number(r), QStringLiteral("n"));
        }
    }
    QStringList Write(const QByteArray& tmpl, const char* function = "filewrite")
    {
        const QString in = WriteHomeFile(QStringLiteral("in.txt"), tmpl);
        const QString out = HomePath(QStringLiteral("out.txt"));
        // An output left by an earlier call would hide a run that wrote nothing, so it is removed
        // first and a missing file is reported as "<no file>".
        QFile::remove(out);
        Eval(QStringLiteral("%1({%2}, {%3}, {})").arg(QString::fromLatin1(function), in, out));
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no file>")};
        // Splitting at CR LF leaves an empty last element when the output ends with a line break,
        // hence the trailing "" in the expected lists.
        return FromCp1252(f.readAll()).split(QStringLiteral("\r\n"));
    }
};

TEST_F(MarvexFiles, GridLinesRepeatOncePerRow)
{
    Sale(3);
    EXPECT_EQ(Write("Customer {custname}\r\n{item} x {qty}\r\nEnd\r\n"),
              (QStringList{"Customer Rao", "pen x 1", "ink x 2", "cap x 3", "End", ""}));
}

TEST_F(MarvexFiles, ANonGridValueBeforeAGridOneStandsOnAllButTheLastLine)
{
    Sale(3);
    EXPECT_EQ(Write("{custname}:{item}\r\n"), (QStringList{"Rao:pen", "Rao:ink", ":cap", ""}));
}

TEST_F(MarvexFiles, ANameTwiceReadsItsSecondRowAndAFrameWithoutRowsGivesOneLine)
{
    Sale(0);
    // The second {custname} asks for row 2, which does not exist, and is left empty. The grid line
    // is still written once without rows, and an unknown name is replaced by nothing.
    EXPECT_EQ(Write("{custname} {custname}\r\n[{item}] {nosuch}.\r\n"), (QStringList{"Rao ", "[] .", ""}));
}

TEST_F(MarvexFiles, WithoutAStoreVariablesFillThePlaceholders)
{
    e->RegisterVar(QStringLiteral("who"), u'c', QStringLiteral("Zo\u00eb"));
    // The value itself holds a placeholder, which is expanded in turn: {inner} becomes {who}! and
    // then Zoë!.
    e->RegisterVar(QStringLiteral("inner"), u'c', QStringLiteral("{who}!"));
    // The template is read as Windows-1252 without a byte-order mark, and so is the output written.
    EXPECT_EQ(Write("Hi {who} {none}|{inner}\r\n\xe9\r\n"), (QStringList{"Hi Zo\u00eb |Zo\u00eb!", "\u00e9", ""}));
    EXPECT_EQ(Write("\xEF\xBB\xBF\xC3\xA9{who}\r\n"), (QStringList{"\u00e9Zo\u00eb", ""})) << "a UTF-8 template";
}

TEST_F(MarvexFiles, AValueHoldingItsOwnPlaceholderStopsWithAClearError)
{
    // Replacing {x} brings back {x}, so expansion would go on without end. The limit on
    // placeholders stops it before any output file appears.
    e->RegisterVar(QStringLiteral("x"), u'c', QStringLiteral("{x}"));
    EXPECT_EQ(Write("a {x} b\r\n"), QStringList{"<no file>"});
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_TRUE(LogLines().last().contains("fills more than 10000 placeholders")) << LogLines().last().toStdString();
}

TEST_F(MarvexFiles, WriteToFileInAServiceWritesTheNamePartUnderTheProgramFolder)
{
    Sale(2);
    e->gf->IsService = true;
    e->gf->StartPath = Home() + u'/';
    WriteHomeFile(QStringLiteral("in.txt"), "{item}|{item}\r\n");
    // The format file's name part is read from the current directory.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(Home());
    Eval(QStringLiteral("writetofile({/elsewhere/in.txt}, {/elsewhere/out.txt}, {})"));
    QDir::setCurrent(saved);
    QFile f(HomePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second {item} on the line reads row 2, giving pen and ink side by side, where filewrite
    // would repeat a grid line for each row.
    EXPECT_EQ(f.readAll(), "pen|ink\r\n") << "no line repeats";
    EXPECT_EQ(e->FilesGeneratedByFunctions, "out.txt,");
    EXPECT_FALSE(QFile::exists("/elsewhere/out.txt"));
}

TEST_F(MarvexFiles, GetSourceImage)
{
    EXPECT_EQ(Eval("getsourceimage({sale}, {photo}, 1001)"), "salephoto,1001");
    // The variable's presence changes the result by a backslash between the two names; its value
    // /img does not appear in it.
    e->RegisterVar(QStringLiteral("QvpImagePath"), u'c', QStringLiteral("/img"));
    EXPECT_EQ(Eval("getsourceimage({sale}, {photo}, 1001)"), "sale\\photo,1001");
}

TEST_F(MarvexFiles, XRunStartsProgramsWithoutAShellAndOpensDocuments)
{
    QStringList calls;
    e->StartProgram = [&](const QString& p, const QStringList& args) {
        // Joining with a bar shows where one argument ends. The quoted "a b" stays whole, and the
        // semicolon and rm arrive as plain arguments instead of starting a second command.
        calls << p + u'[' + args.join(u'|') + u']';
        return true;
    };
    e->OpenDocument = [&](const QString& f) {
        calls << QStringLiteral("open ") + f;
        return f != QLatin1String("missing.pdf");
    };
    // Text without a percent sign is opened as a document; with one, the part before it is the
    // program and the rest its arguments. Empty text does nothing.
    Eval("xrun({report.pdf})");
    Eval("xrun({ viewer % -p 2 \"a b\"; rm x})");
    Eval("xrun({})");
    EXPECT_EQ(calls, (QStringList{"open report.pdf", "viewer[-p|2|a b;|rm|x]"}));
    Eval("xrun({missing.pdf})");
    EXPECT_EQ(Recorder.Texts(ukMessage), QStringList{"Cannot open missing.pdf"});
    EXPECT_EQ(LogLines().last(), "LOG\\uMarvexEval\\XRun - Cannot open missing.pdf");

    // In a service nothing is started: the command goes into SessionId behind a tilde, and the
    // number of calls stays at the three made before.
    e->gf->IsService = true;
    Eval("xrun({viewer % x})");
    EXPECT_EQ(e->gf->SessionId, "~viewer % x");
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(MarvexFiles, CreateWordDocWritesAnEmptyDocumentOnceAndOpensIt)
{
    QStringList opened;
    e->OpenDocument = [&](const QString& f) {
        opened << f;
        return true;
    };
    const QString doc = HomePath(QStringLiteral("letter.docx"));
    Eval(QStringLiteral("createworddoc({%1})").arg(doc));
    int error = 0;
    // A docx file is a zip archive, so it is opened as one to look for its main part and its
    // content type list.
    zip_t* z = zip_open(QFile::encodeName(doc).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    EXPECT_GE(zip_name_locate(z, "word/document.xml", 0), 0);
    EXPECT_GE(zip_name_locate(z, "[Content_Types].xml", 0), 0);
    zip_close(z);
    // Different content under the same name shows whether the second call writes again; it must
    // leave "mine" alone and still open the file.
    WriteHomeFile(QStringLiteral("letter.docx"), "mine");
    Eval(QStringLiteral("createworddoc({%1})").arg(doc));
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine") << "an existing document is only opened";
    EXPECT_EQ(opened, (QStringList{doc, doc}));
}

TEST_F(MarvexFiles, FileDialogsAnswerTheChosenName)
{
    Recorder.QueueInput(QStringLiteral("/data/in.csv"));
    EXPECT_EQ(Eval("opendialog()"), "/data/in.csv");
    // A cancelled dialog is not an error but gives an empty name.
    Recorder.QueueCancel();
    EXPECT_EQ(Eval("savedialog()"), "");
    EXPECT_EQ(Recorder.Count(ukFileDialog), 2);
    EXPECT_EQ(Recorder.Messages().last().caption, "Save");
}

TEST_F(MarvexFiles, CopyFileReplacesTheTargetAndFailsSilently)
{
    const QString a = WriteHomeFile(QStringLiteral("a.txt"), "new");
    // The target exists beforehand, so the copy has to replace it rather than stop at the existing
    // file.
    const QString b = WriteHomeFile(QStringLiteral("b.txt"), "old");
    Eval(QStringLiteral("copyfile({%1}, {%2})").arg(a, b));
    QFile f(b);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
    EXPECT_EQ(Eval(QStringLiteral("copyfile({%1}, {%2})").arg(HomePath("none.txt"), b)), "");
}

} // namespace
