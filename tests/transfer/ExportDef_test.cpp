// The export form on the PostgreSQL and MariaDB of scripts/test-servers: every kind of transfer
// file of a structure, an iview and a page, the rules of the compressed copies, the object
// list with its date filter, kinds and sorting, the refusals before anything is written, and
// names from the data that would leave the folder.

#include "ExportTestSupport.h"

#include "CheckListControls.h"
#include "ClientDataSet.h"
#include "Errors.h"
#include "XmlDoc.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uExportDef.h"
#include "uExportStructObj.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uReportTemplates.h"
#include "uXDS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The parameter of the tests that need a server. Prefix picks the server's settings and also ends
// up in the test names.
struct TServerCase {
    const char* Prefix;
};

// Lets GoogleTest print the parameter as PG or MY instead of its raw bytes. It has to stand in the
// namespace of the type to be found.
std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.Prefix;
}

// Each TEST_P below runs once for every entry, so the same expectations have to hold on both
// servers unless a test branches on the prefix.
const TServerCase kServers[] = {{"PG"}, {"MY"}};

// Takes the list by value, so the caller's list keeps its order. Used where only the set of names
// matters.
QStringList Sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// Reads the first four bytes of a compressed payload, lowest byte first, as the length of the
// original. Bytes 10 02 00 00 in hex give 16 + 2 * 256 = 528.
quint32 LeadingSize(const QByteArray& payload)
{
    if (payload.size() < 4)
        return 0;
    // Read as unsigned bytes, because a plain char may be signed, and a byte such as 0x90 would
    // then fill the upper bits of the result.
    const auto* b = reinterpret_cast<const uchar*>(payload.constData());
    // Each byte is widened before its shift. As an int, a high byte of 0x80 or more moved by 24
    // would run into the sign bit.
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// Adds the server parameter to the export fixture, together with the path of a successful export
// that most tests share. Tests that expect a refusal click through the form themselves.
class ExportDef : public ExportDefTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    // Exports the ticked objects into folder/Export; the form's messages must stay empty.
    void ExportInto(TfmExportDef& f, const QString& folder, const QStringList& names, bool compressed)
    {
        // The form refuses a folder that does not exist, so it is made first. The Export folder
        // inside it is left to the form.
        QDir().mkpath(folder);
        // Comes before the ticking, so that the list holds objects of any date and not just those
        // within the date filter.
        f.rbShowAll->click();
        f.edDirName->setText(folder);
        f.cbCompressed->setChecked(compressed);
        for (const QString& n : names)
            Tick(f.listStructures, n);
        // Messages from opening the form or from an earlier export must not count against this
        // one.
        Rec.Clear();
        f.sbExport->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        // Checked along with the messages, since an export stopped halfway does not reach this
        // status.
        EXPECT_EQ(f.Status(), "Export Successfully Completed");
    }
};

// Names start with the structure, and a $ sets off the print format. The formats give .prt with
// .trt, .pdo with .tdo, or .pdd alone. The report template adds its caption and, after $$, its
// output kind.
const QStringList kStructureFiles = {"sord.trn",
                                     "sord.lvw",
                                     "sord$inv1.prt",
                                     "sord$inv1.trt",
                                     "sord$dlv1.pdo",
                                     "sord$dlv1.tdo",
                                     "sord$pdf1.pdd",
                                     "sord$Invoice Report$$pdf.fr3",
                                     "pagetssord.pge"};
// Kept apart from the other files because these are written the same way with compression on or
// off. Each table gives a pair: .tab for its rows and .fld for its columns.
const QStringList kLayoutFiles = {"QV_LAYOUTDESIGN_SAVED_sord.tab", "QV_LAYOUTDESIGN_SAVED_sord.fld",
                                  "QV_LAYOUTDESIGN_sord.tab", "QV_LAYOUTDESIGN_sord.fld"};

// The name a compressed copy gets: sord.trn becomes c__sord.trn.
QStringList Copies(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        out << QStringLiteral("c__") + f;
    return out;
}

// Exports the same structure four times with one form: plain, compressed, as another user and
// without print documents. The plain files serve as the reference for the compressed ones, so the
// data must not change between the first two runs.
TEST_P(ExportDef, AStructureIsWrittenWithEveryCompanion)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    // A format of no known kind is passed over instead of taking another's file names.
    ExecOn(*app->Dbm, QStringLiteral("insert into prints (name, caption, sname, printdoctype, blobno) values ('odd1', "
                                     "'odd1', 'tsord', 'z', 1)"));
    auto f = Form(*app);
    const QString plain = HomePath(QStringLiteral("plain"));
    ExportInto(*f, plain, {QStringLiteral("sord")}, false);
    const QString D = plain + QStringLiteral("/Export/");
    // Compares the whole set, so a file too many fails as well, such as one for the odd1 format
    // added above. Fatal, because the checks that follow open these files.
    ASSERT_EQ(Sorted(FilesIn(D)), Sorted(kStructureFiles + kLayoutFiles));

    // The type of the database exported from, which the XML files below have to carry on their
    // root element.
    const QString dbtype = app->Dbm->Connection->DbType;
    {
        IXMLDocument trn = LoadXMLData(QString::fromUtf8(ReadFile(D + QStringLiteral("sord.trn"))));
        EXPECT_EQ(trn->DocumentElement().Attributes(QStringLiteral("dbtype")), dbtype);
        EXPECT_EQ(trn->DocumentElement().ChildNodes().Count(), 1);
        IXMLDocument lvw = LoadXMLData(QString::fromUtf8(ReadFile(D + QStringLiteral("sord.lvw"))));
        EXPECT_EQ(lvw->DocumentElement().Attributes(QStringLiteral("dbtype")), dbtype);
        IXMLDocument pge = LoadXMLData(QString::fromUtf8(ReadFile(D + QStringLiteral("pagetssord.pge"))));
        const TXMLNode root = pge->DocumentElement();
        EXPECT_EQ(root.Attributes(QStringLiteral("parent")), "home");
        EXPECT_EQ(root.Attributes(QStringLiteral("ptype")), "p");
        EXPECT_EQ(root.Attributes(QStringLiteral("pgtype")), "web");
        EXPECT_EQ(root.Attributes(QStringLiteral("dbtype")), dbtype);
        IXMLDocument prt = LoadXMLData(QString::fromUtf8(ReadFile(D + QStringLiteral("sord$inv1.prt"))));
        EXPECT_EQ(prt->DocumentElement().Attributes(QStringLiteral("doctype")), "r");
        EXPECT_EQ(prt->DocumentElement().Attributes(QStringLiteral("dbtype")), dbtype);
    }
    // Byte for byte the template of the seeded data, without any conversion on the way.
    EXPECT_EQ(ReadFile(D + QStringLiteral("sord$inv1.trt")), PrintTemplate());
    // The d format has no template value: an empty template file.
    EXPECT_EQ(ReadFile(D + QStringLiteral("sord$dlv1.tdo")), QByteArray());
    EXPECT_EQ(ReadFile(D + QStringLiteral("sord$Invoice Report$$pdf.fr3")), ReportTemplate());
    // Nothing is left of the template's way there.
    EXPECT_FALSE(QFile::exists(D + QStringLiteral("Invoice Report.fr3")));
    EXPECT_TRUE(FilesIn(HomePath(QStringLiteral("temp/frxtemp"))).isEmpty());
    {
        TClientDataSet tab;
        // Loaded back through a data set, which proves that the file is readable and not merely
        // present.
        tab.LoadFromFile(D + QStringLiteral("QV_LAYOUTDESIGN_SAVED_sord.tab"));
        EXPECT_EQ(tab.RecordCount(), 2);
        EXPECT_EQ(tab.FieldCount(), 3);
        TClientDataSet fld;
        fld.LoadFromFile(D + QStringLiteral("QV_LAYOUTDESIGN_SAVED_sord.fld"));
        QStringList names;
        for (fld.First(); !fld.Eof(); fld.Next())
            names << fld.FieldByName(QStringLiteral("Name"))->AsString().toLower();
        // The .fld file has one row per column, sorted by column name, and matches the field count
        // of 3 above. Names are lowered first, so the case in which a server reports them does not
        // matter.
        EXPECT_EQ(names, QStringList({"layout", "no", "transid"}));
        // FindField gives null for an absent field, which makes it fit for testing that the two
        // width columns are there.
        EXPECT_NE(fld.FindField(QStringLiteral("Cwidth")), nullptr);
        EXPECT_NE(fld.FindField(QStringLiteral("Nwidth")), nullptr);
        // A table without rows still gives its file, so the pair is complete and loads as an empty
        // set.
        TClientDataSet empty;
        empty.LoadFromFile(D + QStringLiteral("QV_LAYOUTDESIGN_sord.tab"));
        EXPECT_EQ(empty.RecordCount(), 0);
    }

    // Compressed into an empty folder: only the copies, and the layout pairs as they are.
    const QString packed = HomePath(QStringLiteral("packed"));
    ExportInto(*f, packed, {QStringLiteral("sord")}, true);
    const QString P = packed + QStringLiteral("/Export/");
    // No plain file may remain beside its copy when the folder was empty before.
    ASSERT_EQ(Sorted(FilesIn(P)), Sorted(Copies(kStructureFiles) + kLayoutFiles));
    // Two checks for each copy: the length stored in front and the content after unpacking. They
    // hold for the empty template sord$dlv1.tdo too, where the length is 0.
    for (const QString& file : kStructureFiles) {
        const QByteArray copy = ReadFile(P + QStringLiteral("c__") + file);
        const QByteArray original = ReadFile(D + file);
        EXPECT_EQ(LeadingSize(copy), quint32(original.size())) << file.toStdString();
        EXPECT_EQ(TCompress::Decompress(copy), original) << file.toStdString();
    }

    // Another user than admin gets no list view.
    app->Dbm->gf->username = QStringLiteral("clerk");
    // The form was opened as admin, and only the user name has changed since. So the user is
    // looked at during the export, not when the form is made.
    const QString other = HomePath(QStringLiteral("other"));
    ExportInto(*f, other, {QStringLiteral("sord")}, false);
    EXPECT_FALSE(FilesIn(other + QStringLiteral("/Export")).contains("sord.lvw"));
    EXPECT_TRUE(FilesIn(other + QStringLiteral("/Export")).contains("sord.trn"));

    // Without print documents: no print, PDF or report files.
    app->Dbm->gf->username = QStringLiteral("admin");
    f->chkWOPrint->setChecked(true);
    // Back as admin, so the list view is expected again, and only the print, PDF and report files
    // may be absent.
    const QString bare = HomePath(QStringLiteral("bare"));
    ExportInto(*f, bare, {QStringLiteral("sord")}, false);
    EXPECT_EQ(Sorted(FilesIn(bare + QStringLiteral("/Export"))),
              Sorted(QStringList({"sord.trn", "sord.lvw", "pagetssord.pge"}) + kLayoutFiles));
}

// A compressed export leaves a plain file behind only where one stood before, and a plain export
// makes no copies at all.
TEST_P(ExportDef, TheCopyRules)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    auto f = Form(*app);
    // In the second case the folder holds ivsales.ivw but no page file, so afterwards the view is
    // there in both forms and the page only as a copy.
    struct Case {
        const char* name;
        bool compressed;
        bool plainThere;
        QStringList files;
    } cases[] = {
        {"empty folder, compressed", true, false, {"c__ivsales.ivw", "c__pageivivsales.pge"}},
        {"plain file there, compressed", true, true, {"c__ivsales.ivw", "c__pageivivsales.pge", "ivsales.ivw"}},
        {"empty folder, plain", false, false, {"ivsales.ivw", "pageivivsales.pge"}},
        {"plain file there, plain", false, true, {"ivsales.ivw", "pageivivsales.pge"}},
    };
    for (const Case& c : cases) {
        const QString folder = HomePath(QLatin1String(c.name));
        // The content "old" is a marker that the export has to overwrite.
        if (c.plainThere)
            WriteHomeFile(QLatin1String(c.name) + QStringLiteral("/Export/ivsales.ivw"), "old");
        ExportInto(*f, folder, {QStringLiteral("ivsales")}, c.compressed);
        EXPECT_EQ(Sorted(FilesIn(folder + QStringLiteral("/Export"))), Sorted(c.files)) << c.name;
        // The old file is not just kept but written anew, so plain file and copy hold the same
        // state of the object.
        if (c.plainThere) {
            const QByteArray now = ReadFile(folder + QStringLiteral("/Export/ivsales.ivw"));
            EXPECT_TRUE(now.contains("ivsales")) << c.name;
        }
    }
}

// If the packed copy cannot be written, the plain file must survive, because it is then the only
// result of the export.
TEST_P(ExportDef, AFailedCopyKeepsThePlainFileAndStopsTheRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    auto f = Form(*app);
    const QString folder = HomePath(QStringLiteral("out"));
    // A folder where the copy has to go: the copy cannot be written.
    QDir().mkpath(folder + QStringLiteral("/Export/c__ivsales.ivw"));
    // These steps are not left to ExportInto, as that helper expects no message and a completed
    // status.
    f->rbShowAll->click();
    f->edDirName->setText(folder);
    Tick(f->listStructures, QStringLiteral("ivsales"));
    Rec.Clear();
    f->sbExport->click();
    // One message and no second one, as a run that went on would have more to report.
    ASSERT_EQ(Rec.Texts().size(), 1);
    EXPECT_TRUE(Rec.Texts()[0].startsWith("Cannot compress file")) << Rec.Texts()[0].toStdString();
    EXPECT_NE(f->Status(), "Export Successfully Completed");
    // Compression was on and no plain file was there before, so it would normally be gone by now.
    // Here it stays, with its full content.
    EXPECT_TRUE(ReadFile(folder + QStringLiteral("/Export/ivsales.ivw")).contains("ivsales"));
    // The run stopped there: the page was not written.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Export/c__pageivivsales.pge")));
    // The button has to come back after a failure too, or the form would have to be reopened for
    // another try.
    EXPECT_TRUE(f->sbExport->isEnabled());
}

// Exports twice into the same folder with a changed template in between, so the second run has to
// overwrite a file that already has the target's name.
TEST_P(ExportDef, AReportTemplateReplacesTheOneOfAnEarlierExport)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    auto f = Form(*app);
    // Report files are written only when the export includes print documents.
    f->chkWOPrint->setChecked(false);
    const QString folder = HomePath(QStringLiteral("out"));
    const QString file = folder + QStringLiteral("/Export/sord$Invoice Report$$pdf.fr3");
    ExportInto(*f, folder, {QStringLiteral("sord")}, false);
    ASSERT_EQ(ReadFile(file), ReportTemplate());
    const QString changed = WriteHomeFile(QStringLiteral("changed.fr3"), "<TfrxReport Version=\"7\"/>");
    // Replaces the stored template under the same caption, so the file name of the second export
    // is the same as before.
    WriteFastReportDefault(*app->Store, QStringLiteral("Invoice Report"), changed);
    ExportInto(*f, folder, {QStringLiteral("sord")}, false);
    EXPECT_EQ(ReadFile(file), QByteArray("<TfrxReport Version=\"7\"/>"));
    // The template passes through a file named after its caption alone, and that one must not
    // remain beside the final file.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Export/Invoice Report.fr3")));
}

// Checks the two template functions without the form, first as a round trip and then on rows put
// into the table by hand.
TEST_P(ExportDef, ReportTemplatesAreReadAndWrittenAsStored)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = NewApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    TQvProvider& store = *app->Store;
    // Reading fills two files: raw receives the value as stored and plain the usable template.
    const QString raw = HomePath(QStringLiteral("r.RFDB"));
    const QString plain = HomePath(QStringLiteral("r.fr3"));
    // Written: one compressed row; the pieces of an earlier value go.
    ExecOn(*app->Dbm, QStringLiteral("insert into redirozozedur (caption, blobno) values ('Rep', 1), ('Rep', 2), ('Rep', 3)"));
    const QString source = WriteHomeFile(QStringLiteral("src.fr3"), "<TfrxReport><x/></TfrxReport>");
    WriteFastReportDefault(store, QStringLiteral("Rep"), source);
    // Three rows existed for this caption. Had pieces 2 and 3 stayed, reading would join them to
    // the new value.
    EXPECT_EQ(RowsOf(*app->Dbm, QStringLiteral("select blobno from redirozozedur where caption = 'Rep'")),
              QStringList({"1"}));
    ReadFastReportDefault(store, QStringLiteral("Rep"), raw, plain);
    EXPECT_EQ(ReadFile(plain), QByteArray("<TfrxReport><x/></TfrxReport>"));
    // Shows that the value was stored compressed, since the raw file has to be unpacked to give
    // the source text.
    EXPECT_EQ(TCompress::Decompress(ReadFile(raw)), QByteArray("<TfrxReport><x/></TfrxReport>"));

    // A value that is no compressed payload is taken as it is; several pieces are joined.
    ExecOn(*app->Dbm, QStringLiteral("insert into dozurilink (transid, caption, output) values ('t', 'Raw', 'pdf')"));
    // The pieces are uncompressed text. In the second case neither piece is a whole document, and
    // only joining them in the order of blobno gives one.
    struct Case {
        const char* caption;
        QStringList pieces;
        QByteArray expected;
    } cases[] = {{"Plain", {"<TfrxReport/>"}, "<TfrxReport/>"},
                 {"Pieces", {"<TfrxReport>", "<y/></TfrxReport>"}, "<TfrxReport><y/></TfrxReport>"},
                 {"Missing", {}, "<missing>"}};
    for (const Case& c : cases) {
        // blobno counts from 1, so the first piece gets 1 and the second 2.
        for (int i = 0; i < c.pieces.size(); ++i)
            ExecOn(*app->Dbm, QStringLiteral("insert into redirozozedur (caption, design, blobno) values ('%1', '%2', %3)")
                                  .arg(QLatin1String(c.caption), c.pieces[i], QString::number(i + 1)));
        // Otherwise the file of the case before could pass for the result of this one, above all
        // for the caption that has no rows.
        QFile::remove(plain);
        ReadFastReportDefault(store, QLatin1String(c.caption), raw, plain);
        EXPECT_EQ(ReadFile(plain), c.expected) << c.caption;
    }
}

// A caption from the database becomes part of a file name. With "../x" the file would land one
// folder up, so the run has to stop before any file is written.
TEST_P(ExportDef, NamesFromTheDataThatWouldLeaveTheFolderStopTheRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    ExecOn(*app->Dbm, QStringLiteral("insert into dozurilink (transid, caption, output) values ('sord', '../x', 'pdf')"));
    auto f = Form(*app);
    const QString folder = HomePath(QStringLiteral("out"));
    // The folder has to exist, or the form would refuse the path before it looked at any name.
    QDir().mkpath(folder);
    f->rbShowAll->click();
    f->edDirName->setText(folder);
    Tick(f->listStructures, QStringLiteral("sord"));
    Rec.Clear();
    f->sbExport->click();
    // The one message quotes the offending value and says which kind of name it is, so the user
    // can find the row.
    ASSERT_EQ(Rec.Texts().size(), 1);
    EXPECT_TRUE(Rec.Texts()[0].contains("\"../x\"")) << Rec.Texts()[0].toStdString();
    EXPECT_TRUE(Rec.Texts()[0].contains("report template")) << Rec.Texts()[0].toStdString();
    // Not even sord.trn is there, although nothing is wrong with the structure's own name. The
    // names are checked before the first file is written.
    EXPECT_EQ(FilesIn(folder), QStringList());
    // The Export folder has been made by this time, which is all that the stopped run leaves here.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Export"}));
    // The places the name could lead to, from the temporary folders or from the export folder. For
    // example, temp/frxtemp/../x.RFDB is the same file as temp/x.RFDB.
    for (const char* outside : {"x.fr3", "x.RFDB", "temp/x.RFDB", "temp/frxtemp/../x.RFDB", "out/x.fr3"})
        EXPECT_FALSE(QFile::exists(HomePath(QLatin1String(outside)))) << outside;
}

// The rule for names taken from the data: separators, control characters and two dots in a row are
// refused, while $ and blanks inside are allowed.
TEST(ExportDefNames, PartsTakenFromTheData)
{
    // required decides about an empty name only: it passes when optional and fails when needed.
    // Blanks alone do not count as a name. "a..b" fails as well, though it would not leave the
    // folder, because any double dot is refused.
    struct Case {
        const char* part;
        bool required;
        bool ok;
    } cases[] = {{"sord", true, true},      {"Invoice $ Report", true, true}, {"a$$b", true, true},
                 {"", true, false},           {"", false, true},                {"   ", true, false},
                 {"../x", true, false},       {"..", true, false},              {"a..b", true, false},
                 {"a/b", true, false},        {"a\\b", true, false},            {"a\tb", true, false},
                 {"a\nb", true, false},       {"a\rb", true, false},            {"a\x7f", true, false}};
    for (const Case& c : cases) {
        bool ok = true;
        try {
            TfmExportDef::CheckNamePart(QString::fromLatin1(c.part), QStringLiteral("structure"), c.required);
        } catch (const EQvError& e) {
            ok = false;
            // The message starts with the kind of name handed in as the second argument, followed
            // by the value in quotes.
            EXPECT_TRUE(e.Message().startsWith("The structure \"")) << e.Message().toStdString();
        }
        EXPECT_EQ(ok, c.ok) << c.part;
    }
    // Has its own check because the table holds C strings, which end at the first zero character:
    // "a\0b" would arrive as "a" and pass.
    bool nul = true;
    try {
        TfmExportDef::CheckNamePart(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("page"), true);
    } catch (const EQvError&) {
        nul = false;
    }
    EXPECT_FALSE(nul);
}

// Compares the texts alone, so database types without a test server are covered too.
TEST(ExportStructObjText, TheColumnQueryPerDatabaseType)
{
    // The part shared by the types that read information_schema. They differ in how the current
    // schema is named, and Oracle reads its own catalogue view instead.
    const QString common = QStringLiteral(
        "select distinct(COLUMN_NAME) as name,data_type as type ,CHARACTER_MAXIMUM_LENGTH as Cwidth, NUMERIC_PRECISION "
        "as Nwidth from information_schema.columns WHERE ");
    // The name must be in the case in which the server keeps it. It is lowered for postgre, whose
    // query lowers the column as well, and for mysql and mariadb if their tables are in lower
    // case. Otherwise it is in capitals. An unsupported type gives an empty query.
    struct Case {
        const char* dbtype;
        bool lowerTables;
        QString query;
        const char* name;
    } cases[] = {
        {"oracle", false,
         QStringLiteral("select distinct(column_name) as Name,data_type as type, data_length as Cwidth,data_precision as "
                        "Nwidth from user_tab_columns  where table_name = :tname order by column_name "),
         "QV_LAYOUTDESIGN"},
        {"ms sql", false, common + QStringLiteral("TABLE_SCHEMA=schema_name() and TABLE_NAME=:tname order by COLUMN_NAME "),
         "QV_LAYOUTDESIGN"},
        {"mysql", false, common + QStringLiteral("TABLE_SCHEMA=database() and TABLE_NAME=:tname order by COLUMN_NAME "),
         "QV_LAYOUTDESIGN"},
        {"mysql", true, common + QStringLiteral("TABLE_SCHEMA=database() and TABLE_NAME=:tname order by COLUMN_NAME "),
         "qv_layoutdesign"},
        {"mariadb", true, common + QStringLiteral("TABLE_SCHEMA=database() and TABLE_NAME=:tname order by COLUMN_NAME "),
         "qv_layoutdesign"},
        {"postgre", false,
         common + QStringLiteral("TABLE_SCHEMA=current_schema() and lower(TABLE_NAME)=:tname order by COLUMN_NAME "),
         "qv_layoutdesign"},
        {"access", false, QString(), "QV_LAYOUTDESIGN"},
    };
    // The table name goes in with mixed case, so both the upper and the lower result prove a
    // conversion.
    for (const Case& c : cases) {
        EXPECT_EQ(TExportStructObj::ColumnQuery(QLatin1String(c.dbtype), QStringLiteral("lower")), c.query) << c.dbtype;
        EXPECT_EQ(TExportStructObj::ColumnQueryName(QLatin1String(c.dbtype), c.lowerTables, QStringLiteral("QV_LayoutDesign")),
                  QLatin1String(c.name))
            << c.dbtype;
    }
}

// Turns the digits that the form keeps for its list into the order-by clause.
TEST(ExportDefOrder, ClausesOfTheObjectAndSiteLists)
{
    // The last digit picks the leading column, and digits 5 to 8 give the direction of fields 2,
    // 1, 4 and 5, where 1 is ascending. In 011110112 the 2 puts field 1 first and the 0 in sixth
    // place makes it descending, hence "1 desc,2 asc,4 asc,5 asc". A last digit beyond the columns
    // gives no clause.
    struct Case {
        const char* code;
        const char* clause;
    } objects[] = {{"011111111", " order by 2 asc,1 asc,4 asc,5 asc"},
                   {"011110112", " order by 1 desc,2 asc,4 asc,5 asc"},
                   {"011100003", " order by 4 desc,2 desc,1 desc,5 desc"},
                   {"111111104", " order by 5 desc,2 asc,1 asc,4 asc"},
                   {"0111x1111", "1 asc,4 asc,5 asc"},
                   {"011111115", ""}},
      sites[] = {{"111", "order by 1 asc, 2 asc"}, {"011", "order by 1 desc, 2 asc"}, {"102", "order by 2 desc, 1 asc"},
                 {"002", "order by 2 desc, 1 desc"}, {"113", ""}};
    for (const Case& c : objects)
        EXPECT_EQ(TfmExportDef::StructureOrderBy(QLatin1String(c.code)), QLatin1String(c.clause)) << c.code;
    // The site code has three digits: two directions and the leading column. So 102 sorts by
    // column 2 descending and then by column 1 ascending.
    for (const Case& c : sites)
        EXPECT_EQ(TfmExportDef::SiteOrderBy(QLatin1String(c.code)), QLatin1String(c.clause)) << c.code;
}

// Follows one form through a long session. Each step builds on the state left by the one before,
// so steps cannot be moved or dropped without changing the codes and lists expected later.
TEST_P(ExportDef, TheObjectListFiltersSortsAndRefuses)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    // A structure last changed long ago, in the date form of the server's type.
    IXMLDocument old = LoadXMLData(QStringLiteral("<root><sold cat=\"tstruct\"><a1>sold</a1></sold></root>"));
    // The object is stored first and its date set back afterwards by a direct update.
    app->Store->SetStructure(QStringLiteral("tstructs"), QStringLiteral("sold"), QStringLiteral("Old One"), old, false);
    // The right side is a std::string so that the texts are compared. Two char pointers would be
    // compared by address.
    const bool pg = GetParam().Prefix == std::string("PG");
    // Both forms mean 1 February 2001: day first on PostgreSQL, year first on the other server.
    ExecOn(*app->Dbm, QStringLiteral("update tstructs set updatedon = '%1' where name = 'sold'")
                          .arg(pg ? QStringLiteral("01/02/2001 10:11:12") : QStringLiteral("2001-02-01 10:11:12")));
    auto f = Form(*app);
    ASSERT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->windowTitle(), "Export Structure Changes");
    // The first digit is 0 while the date filter is on, the next three are the kinds shown, four
    // more the sort directions, and the last the leading column.
    EXPECT_EQ(f->StructureCode(), "011111111");
    EXPECT_TRUE(f->rbShowSpecified->isChecked());
    EXPECT_EQ(f->edDirName->text(), QDir(Home()).absolutePath());
    // The drive box lists the mounted volumes' roots, the one of the folder chosen.
    EXPECT_GE(f->DriveBox->findText(QStringLiteral("/")), 0);
    EXPECT_TRUE(QDir(Home()).absolutePath().startsWith(f->DriveBox->Drive()));
    // Changed today: the structure, the iview and the page; menu pages never show.
    EXPECT_EQ(Column(f->listStructures, 1), QStringList({"TStruct", "IView", "Page"}));
    // sold is missing because of its date in 2001. The rows are grouped by kind in the order
    // structure, view, page.
    EXPECT_EQ(Column(f->listStructures, 2), QStringList({"sord", "ivsales", "Main"}));
    EXPECT_EQ(Column(f->listStructures, 3), QStringList({"Sales Order", "Sales View", "Main Page"}));

    // Changes only the first digit of the code, from 0 to 1, and brings sold into the list. The
    // date field is of no use now and is switched off.
    f->rbShowAll->click();
    EXPECT_EQ(f->StructureCode(), "111111111");
    EXPECT_FALSE(f->ExportFromDTPicker->isEnabled());
    EXPECT_EQ(Column(f->listStructures, 2), QStringList({"sold", "sord", "ivsales", "Main"}));

    // Transid sorts by name; again, the other way; Caption then keeps its own direction.
    f->listStructuresColumnClick(2);
    EXPECT_EQ(f->StructureCode(), "111111112");
    // The order of Main among the lower-case names depends on the server's collation, so only the
    // set of names is compared here. The order itself is kept for the next check.
    const QStringList byName = Column(f->listStructures, 2);
    EXPECT_EQ(Sorted(byName), Sorted(QStringList({"sold", "sord", "ivsales", "Main"})));
    f->listStructuresColumnClick(2);
    // A second click on the same column turns its direction: the sixth digit goes from 1 to 0. The
    // first click only made the column the leading one.
    EXPECT_EQ(f->StructureCode(), "111110112");
    QStringList reversed = byName;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(Column(f->listStructures, 2), reversed);
    f->listStructuresColumnClick(3);
    // Only the last digit changes. The 0 for Transid stays, so each column remembers its own
    // direction while another one leads.
    EXPECT_EQ(f->StructureCode(), "111110113");
    EXPECT_EQ(Column(f->listStructures, 3).first(), "Main Page");
    f->listStructuresColumnClick(1);
    EXPECT_EQ(Column(f->listStructures, 1), QStringList({"TStruct", "TStruct", "IView", "Page"}));

    // The all-rows box.
    f->chkListStructures->click();
    // Row 3 is the last of four, so the box has reached the whole list.
    EXPECT_EQ(f->listStructures->topLevelItem(3)->checkState(0), Qt::Checked);
    Tick(f->listStructures, QStringLiteral("Main"), 2, false);
    // The box follows the rows: one row unticked clears it without touching the others, and
    // ticking that row again sets it.
    EXPECT_FALSE(f->chkListStructures->isChecked());
    EXPECT_EQ(f->listStructures->topLevelItem(0)->checkState(0), Qt::Checked);
    Tick(f->listStructures, QStringLiteral("Main"), 2, true);
    EXPECT_TRUE(f->chkListStructures->isChecked());

    // Refusals before anything is written.
    const QString folder = HomePath(QStringLiteral("out"));
    // The refusals are tried in the order in which the form checks: no path, a path that does not
    // exist, nothing ticked, an empty list. Each step puts right what the one before complained
    // about.
    f->edDirName->clear();
    Rec.Clear();
    f->sbExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Specify a path to export."}));
    f->edDirName->setText(folder);
    Rec.Clear();
    f->sbExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({QStringLiteral("System cannot find the path specified\r\r") + folder}));
    // The refused export must not make the missing folder itself.
    EXPECT_FALSE(QFile::exists(folder));
    // The box was on, so this click takes the tick off every row and prepares the next refusal.
    f->chkListStructures->click();
    EXPECT_EQ(f->listStructures->topLevelItem(0)->checkState(0), Qt::Unchecked);
    // With the folder in place, the export gets past the path check and on to the selection.
    QDir().mkpath(folder);
    Rec.Clear();
    f->sbExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Select atleast one structure to export."}));
    EXPECT_EQ(f->Status(), "No structure is selected to export");
    for (QCheckBox* box : {f->chkShowTstructs, f->chkShowIviews, f->chkShowPages})
        box->click();
    // The leading 1 is the choice to show all dates, and the three zeros are the kinds just
    // switched off.
    EXPECT_EQ(f->StructureCode().left(4), "1000");
    EXPECT_FALSE(f->chkWOPrint->isEnabled());
    EXPECT_EQ(f->listStructures->topLevelItemCount(), 0);
    Rec.Clear();
    f->sbExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"There are no structures to export."}));
    EXPECT_EQ(f->Status(), "No structures to export");
    EXPECT_EQ(FilesIn(folder), QStringList());
    // None of the refused clicks above may have made the Export folder.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Export")));
    // One kind switched on again is enough to fill the list anew, without any other step.
    f->chkShowIviews->click();
    EXPECT_EQ(Column(f->listStructures, 2), QStringList({"ivsales"}));

    // Back to the date filter: an invalid stored date is reported with the invalid-date text.
    f->chkShowTstructs->click();
    f->chkShowPages->click();
    // The column holds text, so it takes a value that is no date. It does harm only once the date
    // filter has to convert it.
    ExecOn(*app->Dbm, QStringLiteral("update iviews set updatedon = 'not a date' where name = 'ivsales'"));
    Rec.Clear();
    f->rbShowSpecified->click();
    // Expectations are fixed for PostgreSQL alone. There the failed conversion has to give exactly
    // one message, in either of the two accepted forms.
    if (pg) {
        ASSERT_EQ(Rec.Texts().size(), 1);
        EXPECT_TRUE(Rec.Texts()[0].startsWith("Updatedon column contains invalid date. Please update with proper date "
                                              "and try with date option.\r Error : ")
                    || Rec.Texts()[0].startsWith("Error: "))
            << Rec.Texts()[0].toStdString();
    }
}

// The call for a single object works without ticking rows or pressing the export button.
TEST_P(ExportDef, ApmExportDefWritesOneObjectIntoAGivenFolder)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = SeededApp(server, GetParam().Prefix);
    ASSERT_TRUE(app);
    auto f = Form(*app);
    const QString folder = HomePath(QStringLiteral("one"));
    QDir().mkpath(folder);
    // The call is given no choice about compression, so the box is cleared here to get a plain
    // file.
    f->cbCompressed->setChecked(false);
    f->ApmExportDef(QStringLiteral("Page"), QStringLiteral("Main"), QStringLiteral("Main Page"), folder + u'/');
    // The file lies directly in the folder given, not in an Export folder below it, and takes the
    // plain name of the object.
    EXPECT_EQ(FilesIn(folder), QStringList({"Main.pge"}));
    // The form opens with the date filter on, code 011111111. The leading 1 shows that the call
    // has switched the list to all dates.
    EXPECT_EQ(f->StructureCode(), "111111111");
    EXPECT_EQ(f->listStructures->topLevelItemCount(), 3);
}

// Names each run after its prefix, such as PG, instead of a bare index. GoogleTest accepts only
// letters, digits and underscores here, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Servers, ExportDef, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<TServerCase>& i) { return std::string(i.param.Prefix); });

} // namespace
