// The transfer of responsibilities, roles and users between applications made with TAppTables on
// the PostgreSQL and MariaDB of scripts/test-servers: the export form writes the transfer files,
// the import wizard and its engine apply them; rows, files, statuses and messages as the user
// sees them.

#include "TransferTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportRRU.h"
#include "uImportRRUDef.h"
#include "uMessages.h"
#include "uQvProvider.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Finds the row by the exact text of column 1, upper and lower case included, and sets the box in
// column 0 of the first match. A name that is not listed fails the test but does not stop it, so
// later failures of the same test may only follow from this one.
void Tick(QTreeWidget* list, const QString& name, bool on = true)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == name) {
            list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            return;
        }
    ADD_FAILURE() << "no item " << name.toStdString();
}

// The names come in the order the list shows them, so a comparison with the result checks the
// sorting as well as the content.
QStringList Items(QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(1);
    return out;
}

// Text mode turns "\r\n" into "\n", and the empty piece after the last line end is removed:
// "a\r\nb\r\n" gives {"a", "b"}. A file that cannot be opened gives "<missing>", so it is not
// mistaken for an empty file in a comparison.
QStringList Lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Messages shown to the user are collected in Rec, and dialogs the import form would show modally
// are noted in Reports, so no test waits for a click. Rec is not emptied by itself between steps:
// a test calls Rec.Clear() just before the press whose messages it wants to compare.
class TransferRRU : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        Scope = std::make_unique<TScopedUI>(Rec);
        Messages = std::make_unique<TfmMessages>();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the message form goes while the recording
        // interface is still in place, and both go before the base class.
        Messages.reset();
        Scope.reset();
        TransferTest::TearDown();
    }

    // The export form on the application, shown.
    std::unique_ptr<TfmExportRRU> ExportForm(TTransferApp& app)
    {
        auto f = std::make_unique<TfmExportRRU>();
        // The form gets a plain pointer to the store, which stays with the application, so the
        // form has to go first. The lists are filled when this method returns; rows a test wants
        // to see in them must be in the tables before the call.
        f->Qvpro = app.Store.get();
        f->ProgressWaitMs = 0;
        f->show();
        return f;
    }
    std::unique_ptr<TfmImportRRU> ImportForm(TTransferApp& app)
    {
        auto f = std::make_unique<TfmImportRRU>();
        f->Qvpro = app.Store.get();
        f->ProgressWaitMs = 0;
        // Notes a dialog as "title|text|point size" instead of opening it, which would block the
        // test. A dialog that is no TfmMessages leaves the last two parts empty: "title||". The
        // function holds this fixture, so a form must not outlive the test.
        f->ShowModalForm = [this](QDialog& d) {
            auto* m = dynamic_cast<TfmMessages*>(&d);
            Reports << d.windowTitle() + u'|' + (m ? m->msg->toPlainText() : QString()) + u'|'
                           + (m ? QString::number(m->msg->font().pointSize()) : QString());
        };
        f->show();
        return f;
    }
    // Exports the ticked users of the source into folder/Export.
    void ExportUsers(TTransferApp& app, const QString& folder, const QStringList& users, bool compressed)
    {
        // The folder is made first because the form refuses one that does not exist. The form
        // makes the Export folder inside it by itself. With compressed set, the files there carry
        // the prefix "c__", as in "c__Anna.usr".
        QDir().mkpath(folder);
        auto f = ExportForm(app);
        f->edFolderName->setText(folder);
        f->chkCompress->setChecked(compressed);
        for (const QString& u : users)
            Tick(f->lvUsers, u);
        // Emptied right before the press, so the check below sees the messages of this export
        // alone.
        Rec.Clear();
        f->btnExport->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        EXPECT_EQ(f->Status(), "Export Successfully Completed");
    }
    // An application on the server with the source's rows, its user Anna exported into out/Export
    // (compressed or plain); dir is that folder. Null when the application could not be made.
    TTransferApp* AppWithAnnaExported(const TestServer& server, bool compressed, QString& dir)
    {
        TTransferApp* app = NewApp(server, "PG");
        if (!app)
            return nullptr;
        // The rows are in the tables before the export form opens, as its lists are filled on
        // opening. dir is set on success only; callers check the returned pointer before they use
        // it.
        FillSource(*app);
        const QString out = HomePath(QStringLiteral("out"));
        ExportUsers(*app, out, {QStringLiteral("Anna")}, compressed);
        dir = out + QStringLiteral("/Export");
        return app;
    }
    // Imports the listed users of folder into the application through the wizard.
    void ImportUsers(TTransferApp& app, const QString& folder, const QStringList& users)
    {
        // The two ASSERT checks end this helper only, not the test that called it, so a failure
        // here may be followed by more from the caller's own checks. The names must be spelled as
        // the wizard lists them, since Tick compares them exactly.
        auto f = ImportForm(app);
        f->edPath->setText(folder);
        Rec.Clear();
        f->btnNext->click();
        ASSERT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        ASSERT_TRUE(f->btnImport->isEnabled());
        for (const QString& u : users)
            Tick(f->lvUsers, u);
        f->btnImport->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        EXPECT_EQ(f->Status(), "Import Successfully Completed");
    }
    void DeleteObjects(TTransferApp& app)
    {
        // Removes Anna, her role rows, both roles and both responsibilities, so that a following
        // import has to bring them back. Without this, rows from before could pass for imported
        // ones. The names are compared in lower case because the objects mix cases, such as
        // "Clerk" and "auditor".
        Exec(app, QStringLiteral("delete from qvuseraccess where lower(rname) in ('sales', 'stock')"));
        Exec(app, QStringLiteral("delete from qvusergroups where lower(groupname) in ('clerk', 'auditor')"));
        Exec(app, QStringLiteral("delete from qvusers where lower(username) = 'anna'"));
        Exec(app, QStringLiteral("delete from qvuserlevelgroups where lower(username) = 'anna'"));
    }

    // Declared before Scope, which is built on it: members are destroyed in reverse order, so the
    // recorder is still there when Scope goes.
    TRecorderUI Rec;
    std::unique_ptr<TScopedUI> Scope;
    std::unique_ptr<TfmMessages> Messages;
    QStringList Reports;
};

TEST_F(TransferRRU, AUserWithItsRolesAndResponsibilitiesTravelsBetweenServers)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(my, "MY");
    TTransferApp* source = NewApp(pg, "PG");
    TTransferApp* pgTarget = NewApp(pg, "PG");
    TTransferApp* myTarget = NewApp(my, "MY");
    ASSERT_TRUE(source && pgTarget && myTarget);
    FillSource(*source);
    const QStringList expected = ObjectRows(*source);
    // 5 rows of the two responsibilities, 2 roles, 1 user and 2 role rows of that user. Checked
    // first, because an empty source would make each later comparison with expected succeed
    // without proving anything.
    ASSERT_EQ(expected.size(), 5 + 2 + 1 + 2);
    // The role periods keep their times of day, whatever the process writes dates as.
    const QStringList periods = {"auditor|2024-06-07 10:11:12|2027-02-03 04:05:06",
                                 "Clerk|2024-05-06 07:08:09|2026-01-02 03:04:05"};
    ASSERT_EQ(TransferRolePeriods(*source->Dbm), periods);

    const QString out = HomePath(QStringLiteral("out"));
    // Only the user is ticked, yet six files come out: her own row (.usr), her role rows (.uwr),
    // her two roles (.rol) and the two responsibilities these name (.rsp).
    ExportUsers(*source, out, {QStringLiteral("Anna")}, true);
    EXPECT_EQ(FilesIn(out + QStringLiteral("/Export")),
              QStringList({"c__Anna.usr", "c__Anna.uwr", "c__Clerk.rol", "c__Sales.rsp", "c__auditor.rol", "c__stock.rsp"}));

    // The same files go into a PostgreSQL and a MariaDB target, and both are compared with the
    // rows read from the source at the start.
    for (TTransferApp* target : {pgTarget, myTarget}) {
        SCOPED_TRACE(target->Kind.toStdString());
        ImportUsers(*target, out + QStringLiteral("/Export"), {QStringLiteral("Anna")});
        EXPECT_EQ(ObjectRows(*target), expected);
        EXPECT_EQ(TransferRolePeriods(*target->Dbm), periods);
        // Two lines after the second target as well, so each import begins its journal anew
        // instead of adding to the last one. The name is written in small letters although the
        // list shows "Anna".
        const QStringList journal = Lines(HomePath(QStringLiteral("importrru.txt")));
        ASSERT_EQ(journal.size(), 2) << journal.join(" | ").toStdString();
        EXPECT_EQ(journal[0], "Importing User with Associated Responsibilities & Roles - anna");
        EXPECT_TRUE(journal[1].startsWith("Import Completed at : ")) << journal[1].toStdString();
    }

    // And back from MariaDB to PostgreSQL, as plain files this time.
    DeleteObjects(*pgTarget);
    const QString back = HomePath(QStringLiteral("back"));
    ExportUsers(*myTarget, back, {QStringLiteral("Anna")}, false);
    EXPECT_EQ(FilesIn(back + QStringLiteral("/Export")),
              QStringList({"Anna.usr", "Anna.uwr", "Clerk.rol", "Sales.rsp", "auditor.rol", "stock.rsp"}));
    // The user's files hold its password hash: owner-only, in a folder the export made owner-only.
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & 0x7077; }; // owner, group, others
    // In Qt's permission bits the owner is 0x7000, the current user 0x0700, the group 0x0070 and
    // others 0x0007. The mask 0x7077 leaves out the current user's bits, which depend on who runs
    // the test. An owner-only file then gives 0x6000, and an owner-only folder, with the right to
    // enter it, 0x7000.
    constexpr auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString& folder : {out, back}) {
        EXPECT_EQ(mode(folder + "/Export"), rw | QFileDevice::ExeOwner);
        for (const QString& name : FilesIn(folder + "/Export")) {
            // Only the two kinds of user files are held to this mode; the role and responsibility
            // files are left out of the check.
            if (name.endsWith(".usr") || name.endsWith(".uwr")) {
                EXPECT_EQ(mode(folder + "/Export/" + name), rw) << name.toStdString();
            }
        }
    }
    ImportUsers(*pgTarget, back + QStringLiteral("/Export"), {QStringLiteral("Anna")});
    // Compared with the rows of the first source, not with those of the MariaDB target, so a loss
    // on either of the two ways would show.
    EXPECT_EQ(ObjectRows(*pgTarget), expected);
    EXPECT_EQ(TransferRolePeriods(*pgTarget->Dbm), periods);
}

// After an export through a header box the lists come back unticked, and so does the box.
TEST_F(TransferRRU, TheHeaderBoxIsClearedAfterAnExport)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* source = NewApp(pg, "PG");
    ASSERT_TRUE(source);
    FillSource(*source);
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    auto f = ExportForm(*source);
    f->edFolderName->setText(out);
    f->chkAllUsers->click();
    // Makes sure that the header box did tick rows; otherwise the zero expected after the export
    // would hold from the start.
    ASSERT_GT(TickedRows(f->lvUsers), 0);
    Rec.Clear();
    f->btnExport->click();
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->Status(), "Export Successfully Completed");
    EXPECT_FALSE(f->chkAllUsers->isChecked());
    EXPECT_EQ(TickedRows(f->lvUsers), 0);
    // The list still has its rows, so the zero ticks above do not come from an emptied list.
    EXPECT_GT(f->lvUsers->topLevelItemCount(), 0);
}

// After an import through a header box the rows keep their ticks, so a second press takes the
// same selection, and the box keeps saying that every row is ticked: one click on it unticks them.
TEST_F(TransferRRU, AfterAnImportTheHeaderBoxStillTellsEveryRowIsTicked)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* source = NewApp(pg, "PG");
    ASSERT_TRUE(source);
    FillSource(*source);
    const QString out = HomePath(QStringLiteral("out"));
    ExportUsers(*source, out, {QStringLiteral("Anna")}, false);
    // The application imports its own export, so its objects have to be deleted before each press
    // for the import to have something to bring back.
    auto f = ImportForm(*source);
    f->edPath->setText(out + QStringLiteral("/Export"));
    Rec.Clear();
    f->btnNext->click();
    ASSERT_TRUE(f->btnImport->isEnabled()) << Rec.Texts().join(" | ").toStdString();
    f->chkAllRoles->click();
    const int roles = f->lvRoles->topLevelItemCount();
    ASSERT_EQ(roles, 2);
    // The second round presses the button without ticking anything again, so it works only if the
    // ticks of the first round are still there.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        DeleteObjects(*source);
        f->btnImport->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        EXPECT_EQ(f->Status(), "Import Successfully Completed");
        EXPECT_EQ(TickedRows(f->lvRoles), roles);
        EXPECT_TRUE(f->chkAllRoles->isChecked());
        // One line for each role and the closing line with the time: 2 + 1 = 3 in both rounds, as
        // the journal does not grow from run to run.
        EXPECT_EQ(Lines(HomePath(QStringLiteral("importrru.txt"))).size(), roles + 1);
    }
    EXPECT_EQ(Rows(*source, QStringLiteral("select groupname from qvusergroups where lower(groupname) in ('clerk', "
                                           "'auditor') order by lower(groupname)")),
              QStringList({"auditor", "Clerk"}));
    // The one click has to untick. Had the import cleared the box while the rows kept their ticks,
    // this click would check the box and tick the rows instead.
    f->chkAllRoles->click();
    EXPECT_EQ(TickedRows(f->lvRoles), 0);
    EXPECT_FALSE(f->chkAllRoles->isChecked());
}

TEST_F(TransferRRU, AResponsibilityIsReplacedWholeOrNotAtAll)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* source = NewApp(pg, "PG");
    TTransferApp* target = NewApp(pg, "PG");
    ASSERT_TRUE(source && target);
    FillSource(*source);
    // The target holds the responsibility as "SALES", the file is Sales.rsp and the list below
    // says "sales". The import has to see one object in all three, or the old rows would stay
    // beside the new ones.
    Exec(*target, QStringLiteral("insert into qvuseraccess (rname, sname, stype, props, blobno) values "
                                 "('SALES', 'sinv', 't', '<old/>', 1), ('SALES', 'extra', 't', '<old/>', 1)"));
    const QString out = HomePath(QStringLiteral("out"));
    {
        QDir().mkpath(out);
        auto f = ExportForm(*source);
        f->edFolderName->setText(out);
        f->chkCompress->setChecked(false);
        Tick(f->lvResponsibilities, QStringLiteral("Sales"));
        f->btnExport->click();
        ASSERT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"Sales.rsp"}));
    }
    const QString sales = QStringLiteral("select rname, sname, stype, props, blobno from qvuseraccess where "
                                         "lower(rname) = 'sales' order by sname, blobno");
    // The engine takes a pointer to this list and reads it again in the second run below, so the
    // list is declared before the engine and outlives it.
    TStringList names;
    names.Add(QStringLiteral("sales"));
    // With false as the second argument the list holds object names, "sales"; the service mode,
    // with true, takes file names such as "Clerk.rol". The selections that are not set take no
    // part in the run.
    TImportRRUDef engine(target->Store.get(), false);
    engine.FImpDir = out + QStringLiteral("/Export");
    engine.SelectedResponsibility = &names;
    QStringList log;
    engine.WriteLog = [&log](const QString& s) { log << s; };
    engine.DoImportRRU();
    // The engine writes one line for the object. The line "Import Completed at" seen in the
    // journal of the wizard's runs is not among what the engine logs by itself.
    EXPECT_EQ(log, QStringList({"Importing Responsibility - sales"}));
    EXPECT_EQ(Rows(*target, sales), Rows(*source, sales));

    // A packet whose last row cannot be written: the target's Sales stays as it was.
    const QStringList before = Rows(*target, sales);
    TClientDataSet cds;
    cds.LoadFromFile(out + QStringLiteral("/Export/Sales.rsp"));
    // The value that does not fit is put in the last row, so the rows before it are good ones. If
    // the target is unchanged afterwards, neither the removal of the old rows nor the writing of
    // the good ones was kept.
    cds.Last();
    cds.Edit();
    cds.FieldByName(QStringLiteral("sname"))->SetAsString(QString(40, u'z'));
    cds.Post();
    cds.SaveToFile(out + QStringLiteral("/Export/Sales.rsp"));
    EXPECT_THROW(engine.DoImportRRU(), EQvError);
    EXPECT_EQ(Rows(*target, sales), before);
}

// Files from an application whose tables have columns this one's lack (a newer version): the
// object is refused, with the file, the table and the columns named, before anything of it is
// written, also when the file is that of a responsibility a role or a user brings along.
TEST_F(TransferRRU, AFailedImportIsWrittenToTheJournalAndTheErrorLog)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(my, "MY");
    TTransferApp* source = NewApp(pg, "PG");
    TTransferApp* myTarget = NewApp(my, "MY");
    ASSERT_TRUE(source && myTarget);
    // The column is added to the source before the export, so Clerk.rol carries it while the
    // MariaDB target has no such column.
    Exec(*source, QStringLiteral("alter table qvusergroups add rolelevel varchar(10)"));
    FillSource(*source);
    const QString out = HomePath(QStringLiteral("out"));
    ExportUsers(*source, out, {QStringLiteral("Anna")}, false);

    // The error log is sent to a file of this test, so that its text can be read back below.
    TDoDebug& debug = *myTarget->Store->dbm->gf->DoDebug;
    debug.Qvp_logfname = HomePath(QStringLiteral("rruerrors.txt"));
    auto f = ImportForm(*myTarget);
    // The folder the export was given: its Export folder is read.
    f->edPath->setText(out);
    Rec.Clear();
    f->btnNext->click();
    ASSERT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->Status(), "Import Folder " + out + "/Export (the Export folder of the chosen folder)");
    Tick(f->lvUsers, QStringLiteral("Anna"));
    f->btnImport->click();
    // One text is expected in three places: in the single message shown, as the last line of the
    // journal, and in the error log behind the name of the place it came from.
    const QString reason = QStringLiteral("Import Aborted due to error - The file ") + out
                           + QStringLiteral("/Export/Clerk.rol cannot be imported: the table qvusergroups has no column rolelevel");
    ASSERT_EQ(Rec.Texts().size(), 1) << Rec.Texts().join(" | ").toStdString();
    EXPECT_TRUE(Rec.Texts().first().contains(reason)) << Rec.Texts().first().toStdString();
    const QStringList journal = Lines(HomePath(QStringLiteral("importrru.txt")));
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(journal.last(), reason);
    EXPECT_TRUE(Lines(debug.Qvp_logfname).join(u'\n').contains(QStringLiteral("\\uImportRRU\\Import - ") + reason));
    // Anna's own file would fit this target. That she is not there shows that the role's file was
    // checked before her row was written.
    EXPECT_EQ(Rows(*myTarget, QStringLiteral("select username from qvusers where lower(username) = 'anna'")),
              QStringList());
}

TEST_F(TransferRRU, APathThatIsNoFolderIsReportedOnce)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* app = NewApp(pg, "PG");
    ASSERT_TRUE(app);
    // This folder exists but has no Export folder in it, which gives another message than a path
    // that does not exist.
    QDir().mkpath(HomePath(QStringLiteral("empty")));
    struct Case {
        QString Path;
        QStringList Messages;
    };
    for (const Case& c : {Case{HomePath(QStringLiteral("nosuch")), {QStringLiteral("Invalid Path")}},
                          Case{HomePath(QStringLiteral("empty")), {QStringLiteral("Export Folder Not Found")}}}) {
        SCOPED_TRACE(c.Path.toStdString());
        auto f = ImportForm(*app);
        f->edPath->setText(c.Path);
        Rec.Clear();
        f->btnNext->click();
        // The whole list is compared, so a second message for the same press would fail the test
        // too.
        EXPECT_EQ(Rec.Texts(), c.Messages);
        EXPECT_FALSE(f->btnImport->isEnabled());
    }
}

TEST_F(TransferRRU, AColumnTheTargetLacksRefusesTheWholeObject)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(my, "MY");
    TTransferApp* source = NewApp(pg, "PG");
    TTransferApp* pgTarget = NewApp(pg, "PG");
    TTransferApp* myTarget = NewApp(my, "MY");
    ASSERT_TRUE(source && pgTarget && myTarget);
    // One column more on the role table and two on the access table, so both wordings of the
    // message come up: "no column rolelevel" and "no columns rtag, rnote".
    Exec(*source, QStringLiteral("alter table qvusergroups add rolelevel varchar(10)"));
    Exec(*source, QStringLiteral("alter table qvuseraccess add rtag varchar(10)"));
    Exec(*source, QStringLiteral("alter table qvuseraccess add rnote varchar(10)"));
    FillSource(*source);
    // Set after the rows are there and before the export, so the files carry a value in the added
    // column that can be looked for at the end.
    Exec(*source, QStringLiteral("update qvusergroups set rolelevel = 'desk'"));
    const QString out = HomePath(QStringLiteral("out"));
    ExportUsers(*source, out, {QStringLiteral("Anna")}, false);
    const QString dir = out + QStringLiteral("/Export");

    // An empty Message stands for an import that must succeed. Alter, when there is one, changes
    // the target for good, so a case also depends on the ones before it.
    struct Case {
        char Kind; // 'u' user, 'r' role, 's' responsibility
        const char* Name;
        bool Along; // roles with their responsibilities, users with their roles
        const char* Alter; // run on the target first
        const char* Message;
    };
    // The order matters. At first anna with her roles is stopped at Clerk.rol. The fifth case
    // gives the target the column rolelevel, and from then on the role file fits, so the sixth
    // case, the same as the first, gets as far as Sales.rsp and is refused there.
    const Case Cases[] = {
        {'u', "anna", true, nullptr, "Clerk.rol cannot be imported: the table qvusergroups has no column rolelevel"},
        {'u', "anna", false, nullptr, ""},
        {'r', "clerk", true, nullptr, "Clerk.rol cannot be imported: the table qvusergroups has no column rolelevel"},
        {'s', "sales", false, nullptr, "Sales.rsp cannot be imported: the table qvuseraccess has no columns rtag, rnote"},
        // The role's own file fits now; its responsibilities belong to it.
        {'r', "clerk", true, "alter table qvusergroups add rolelevel varchar(10)",
         "Sales.rsp cannot be imported: the table qvuseraccess has no columns rtag, rnote"},
        {'u', "anna", true, nullptr, "Sales.rsp cannot be imported: the table qvuseraccess has no columns rtag, rnote"},
    };
    for (TTransferApp* target : {pgTarget, myTarget}) {
        SCOPED_TRACE(target->Kind.toStdString());
        // A row of the target's own under the name Sales: a refused import has to leave it as it
        // is, which the comparison with before shows.
        Exec(*target, QStringLiteral("insert into qvuseraccess (rname, sname, stype, props, blobno) values "
                                     "('Sales', 'old', 't', '<old/>', 1)"));
        for (const Case& c : Cases) {
            SCOPED_TRACE(std::string(1, c.Kind) + " " + c.Name + (c.Along ? " along" : ""));
            if (c.Alter)
                Exec(*target, QLatin1String(c.Alter));
            const QStringList before = ObjectRows(*target);
            // The choice below yields the list itself, not a copy, so the name lands in one of
            // these three and the other two stay empty. All three are given to the engine, which
            // must take an empty list as nothing selected.
            TStringList responsibilities, roles, users;
            (c.Kind == 'u' ? users : c.Kind == 'r' ? roles : responsibilities).Add(QLatin1String(c.Name));
            TImportRRUDef engine(target->Store.get(), false);
            engine.FImpDir = dir;
            engine.SelectedResponsibility = &responsibilities;
            engine.SelectedRole = &roles;
            engine.SelectedUser = &users;
            // One value for both switches; which of them matters depends on the kind of the case.
            // For 's' neither does, and its Along is false.
            engine.FImportRolesWithAResp = engine.FImportUsersWithARespRole = c.Along;
            if (!*c.Message) {
                // Anna's own files fit: she and her role rows are written, her roles are not.
                engine.DoImportRRU();
                EXPECT_EQ(Rows(*target, QStringLiteral("select username from qvusers where lower(username) = 'anna'")),
                          QStringList({"Anna"}));
                EXPECT_EQ(Rows(*target, QStringLiteral("select groupname from qvusergroups where lower(groupname) = 'clerk'")),
                          QStringList());
                // Anna is taken out again, so the cases that follow start from a target without
                // her.
                Exec(*target, QStringLiteral("delete from qvusers where lower(username) = 'anna'"));
                Exec(*target, QStringLiteral("delete from qvuserlevelgroups where lower(username) = 'anna'"));
                continue;
            }
            // The exception is caught by hand because its text is compared as a whole, with the
            // folder and the file name in it.
            try {
                engine.DoImportRRU();
                ADD_FAILURE() << "imported";
            } catch (const EQvError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("The file ") + dir + u'/' + QLatin1String(c.Message));
            }
            EXPECT_EQ(ObjectRows(*target), before);
        }
        // Once the tables have the columns, the object travels with them.
        Exec(*target, QStringLiteral("alter table qvuseraccess add rtag varchar(10)"));
        // With rolelevel added by the fifth case and these two, the target has all the columns of
        // the source, and the same files that were refused above go in.
        Exec(*target, QStringLiteral("alter table qvuseraccess add rnote varchar(10)"));
        ImportUsers(*target, dir, {QStringLiteral("Anna")});
        EXPECT_EQ(ObjectRows(*target), ObjectRows(*source));
        // Reads the added column by itself: "desk" was written on the source only, so it can have
        // come to the target only through the role files.
        EXPECT_EQ(Rows(*target, QStringLiteral("select groupname, rolelevel from qvusergroups where lower(groupname) in "
                                                  "('clerk', 'auditor') order by lower(groupname)")),
                  QStringList({"auditor|desk", "Clerk|desk"}));
    }
}

TEST_F(TransferRRU, TheServiceModeTakesFileNamesReportsNothingAndDeletesTheFiles)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* source = NewApp(pg, "PG");
    TTransferApp* target = NewApp(pg, "PG");
    ASSERT_TRUE(source && target);
    FillSource(*source);
    const QString out = HomePath(QStringLiteral("out"));
    {
        QDir().mkpath(out);
        // Only the role is ticked, but its responsibilities are exported with it, so the folder
        // holds Clerk.rol, Sales.rsp and stock.rsp.
        auto f = ExportForm(*source);
        f->edFolderName->setText(out);
        f->chkCompress->setChecked(false);
        Tick(f->lvRoles, QStringLiteral("Clerk"));
        f->btnExport->click();
    }
    const QString dir = out + QStringLiteral("/Export/");
    TCompress c;
    // Puts the compressed copy beside the plain file. Both belong to the role, and both have to be
    // gone after the run.
    ASSERT_TRUE(c.CompressFile(dir + QStringLiteral("Clerk.rol"), dir + QStringLiteral("c__Clerk.rol")));
    TStringList roles;
    roles.Add(QStringLiteral("Clerk.rol"));
    // true is the service mode. The list above then names files, and the line in the log still
    // gives the object's name, "Clerk".
    TImportRRUDef engine(target->Store.get(), true);
    // The folder ends in a slash here and has none in the other tests; the engine is expected to
    // take both.
    engine.FImpDir = dir;
    engine.SelectedRole = &roles;
    // All four callbacks are set and three of them write to shown. It stays empty, so status,
    // progress and reports are silent in this mode while the log is still written.
    QStringList log, shown;
    engine.WriteLog = [&log](const QString& s) { log << s; };
    engine.WriteStatus = [&shown](const QString& s) { shown << s; };
    engine.StepIt = [&shown] { shown << QStringLiteral("step"); };
    engine.ShowReport = [&shown](const QString& caption, const QString&) { shown << caption; };
    engine.DoImportRRU();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_EQ(log, QStringList({"Importing Role with Associated Responsibilities - Clerk"}));
    const QString clerk = QStringLiteral("select groupno, groupname, userroles, actflag from qvusergroups where "
                                         "groupname = 'Clerk'");
    EXPECT_EQ(Rows(*target, clerk), Rows(*source, clerk));
    // The 5 rows are the two responsibilities the role brought along, the same five that an export
    // of Anna carries.
    EXPECT_EQ(Rows(*target, QStringLiteral("select count(*) from qvuseraccess where rname in ('Sales', 'stock')")),
              QStringList({"5"}));
    // The role's files go; the responsibilities it brought along are not in the list and stay.
    EXPECT_EQ(FilesIn(dir), QStringList({"Sales.rsp", "stock.rsp"}));
}

TEST_F(TransferRRU, LongTextColumnsAreCheckedAsXmlAndWrittenOverTheirPieces)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* target = NewApp(pg, "PG");
    ASSERT_TRUE(target);
    const QString dir = HomePath(QStringLiteral("Export"));
    QDir().mkpath(dir);
    // A packet of memo columns, as a server that reports long texts as memos writes it: the value
    // of one entry over two rows.
    auto write = [&](const QString& first, const QString& second) {
        // The packet is built by hand with a memo column, and its two rows share name, entry and
        // type; only blobno, 1 and 2, tells the pieces apart.
        TClientDataSet cds;
        cds.FieldDefs().Add(QStringLiteral("rname"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("sname"), ftString, 15);
        cds.FieldDefs().Add(QStringLiteral("stype"), ftString, 1);
        cds.FieldDefs().Add(QStringLiteral("props"), ftMemo);
        cds.FieldDefs().Add(QStringLiteral("blobno"), ftInteger);
        cds.CreateDataSet();
        cds.AppendRecord({QStringLiteral("Memo"), QStringLiteral("sinv"), QStringLiteral("t"), first, 1});
        cds.AppendRecord({QStringLiteral("Memo"), QStringLiteral("sinv"), QStringLiteral("t"), second, 2});
        cds.SaveToFile(dir + QStringLiteral("/Memo.rsp"));
    };
    // 6 + 31000 + 7 = 31013 characters. Cut after 20, the first piece is "<root>" with 14 letters
    // and the second holds the rest, so neither is an XML document alone: the check has to be made
    // on the joined value.
    const QString doc = QStringLiteral("<root>") + QString(31000, u'a') + QStringLiteral("</root>");
    write(doc.left(20), doc.mid(20));
    TStringList names;
    names.Add(QStringLiteral("memo"));
    TImportRRUDef engine(target->Store.get(), false);
    engine.FImpDir = dir;
    engine.SelectedResponsibility = &names;
    engine.DoImportRRU();
    const QStringList rows = Rows(*target, QStringLiteral("select blobno, length(props) from qvuseraccess where "
                                                          "rname = 'Memo' order by blobno"));
    // Cut again at the store's own piece size.
    EXPECT_EQ(rows, QStringList({"1|30000", QStringLiteral("2|%1").arg(doc.size() - 30000)}));
    // Joined in the order of blobno, the pieces give the text back character by character, which
    // the lengths alone would not show.
    EXPECT_EQ(Rows(*target, QStringLiteral("select props from qvuseraccess where rname = 'Memo' order by blobno")).join(QString()),
              doc);

    // A value that is no XML document fails the responsibility, which keeps its rows.
    write(QStringLiteral("<root>"), QStringLiteral("<open>"));
    // The joined value is "<root><open>", with neither element closed. The two rows counted
    // afterwards are those of the first import.
    EXPECT_THROW(engine.DoImportRRU(), EQvError);
    EXPECT_EQ(Rows(*target, QStringLiteral("select count(*) from qvuseraccess where rname = 'Memo'")), QStringList({"2"}));
}

TEST_F(TransferRRU, RolesAloneReportResponsibilitiesTheApplicationLacks)
{
    QV_REQUIRE_SERVER(my, "MY");
    TTransferApp* source = NewApp(my, "MY");
    TTransferApp* target = NewApp(my, "MY");
    ASSERT_TRUE(source && target);
    FillSource(*source);
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    {
        // Bob's user row goes after the list was filled: his role rows are still exported.
        Exec(*source, QStringLiteral("insert into qvusers (username, usergroup) values ('Bob', 'Clerk')"));
        // Bob has to be in qvusers when the form opens and gone before the export, so the row is
        // added before this line and deleted after it.
        auto f = ExportForm(*source);
        Exec(*source, QStringLiteral("delete from qvusers where username = 'Bob'"));
        f->edFolderName->setText(out);
        f->chkCompress->setChecked(false);
        f->pcRRU->setCurrentIndex(1);
        // The click turns the box off: it starts on, as the role exported in the service mode test
        // brings its responsibilities without any click. The same holds for chkExpARespRole on the
        // users' page.
        f->chkExpAResp->click();
        Tick(f->lvRoles, QStringLiteral("auditor"));
        f->pcRRU->setCurrentIndex(2);
        f->chkExpARespRole->click();
        Tick(f->lvUsers, QStringLiteral("Bob"));
        f->btnExport->click();
        // Bob has role rows only: a .uwr without a .usr.
        EXPECT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"Bob.uwr", "auditor.rol"}));
    }
    auto f = ImportForm(*target);
    f->edPath->setText(out + QStringLiteral("/Export"));
    f->btnNext->click();
    // Of the two files only the role is offered. Bob.uwr without a Bob.usr lists no user, since
    // there is no user row to import.
    EXPECT_EQ(Items(f->lvRoles), QStringList({"auditor"}));
    EXPECT_TRUE(Items(f->lvUsers).isEmpty());
    // Turned off, so the role is imported alone and the wizard has to report which of its
    // responsibilities the application does not have.
    f->chkImpAResp->click();
    Tick(f->lvRoles, QStringLiteral("auditor"));
    Rec.Clear();
    f->btnImport->click();
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(Lines(HomePath(QStringLiteral("impwithoutroles.txt"))),
              QStringList({"Resposibility ghost is not found for the role auditor"}));
    // The report is shown once, through the function set in ImportForm, with the same line as in
    // the file and a font of 10 points.
    EXPECT_EQ(Reports, QStringList({"Import Roles Without Responsibility|Resposibility ghost is not found for the role "
                                    "auditor|10"}));
    // The report does not hold the role back: it is written with the name "ghost" still in its
    // list.
    EXPECT_EQ(Rows(*target, QStringLiteral("select groupno, groupname, userroles from qvusergroups where groupname = 'auditor'")),
              QStringList({"12|auditor|ghost"}));
    // A second run makes and shows its own report.
    f->btnImport->click();
    EXPECT_EQ(Reports.size(), 2);
}

// A user with role rows only is listed beside the users of qvusers (once, whatever the case of
// its role rows' name) and can be ticked and exported: its .uwr without a .usr.
TEST_F(TransferRRU, AUserWithRoleRowsOnlyIsListedAndExported)
{
    for (const char* kind : {"PG", "MY"}) {
        SCOPED_TRACE(kind);
        QV_REQUIRE_SERVER(server, kind);
        TTransferApp* app = NewApp(server, kind);
        ASSERT_TRUE(app);
        FillSource(*app);
        // Role rows for "anna" stand beside the user "Anna". The list has to join the two and show
        // the spelling of qvusers; Bob has role rows and no user row.
        Exec(*app, QStringLiteral("insert into qvuserlevelgroups (username, usergroup) values ('anna', 'auditor')"));
        const QString out = HomePath(QStringLiteral("users") + QString::fromLatin1(kind));
        QDir().mkpath(out);
        // The application's own admin is a user of qvusers; each server sorts by its collation.
        QStringList users = QString::fromLatin1(kind) == "PG" ? QStringList({"Anna", "Bob", "admin"})
                                                              : QStringList({"admin", "Anna", "Bob"});
        auto f = ExportForm(*app);
        EXPECT_EQ(Items(f->lvUsers), users);
        // The list starts in rising order of the names, so the first click on that column turns it
        // round, and the expected list is reversed in the same way.
        f->lvUsers->header()->sectionClicked(1);
        std::reverse(users.begin(), users.end());
        EXPECT_EQ(Items(f->lvUsers), users);
        f->edFolderName->setText(out);
        f->chkCompress->setChecked(false);
        f->pcRRU->setCurrentIndex(2);
        // Turned off, so Bob's roles do not come along and his role rows are the only file.
        f->chkExpARespRole->click();
        Tick(f->lvUsers, QStringLiteral("Bob"));
        Rec.Clear();
        f->btnExport->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        EXPECT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"Bob.uwr"}));
    }
}

TEST_F(TransferRRU, TheFormsRefuseWhatCannotBeDoneWithTheirTexts)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* app = NewApp(pg, "PG");
    ASSERT_TRUE(app);
    // All four tables are emptied so that the three lists of the form are empty. Once they are
    // filled again below, the list of users is Anna and Bob without the application's admin, who
    // was deleted here.
    Exec(*app, QStringLiteral("delete from qvuseraccess"));
    Exec(*app, QStringLiteral("delete from qvusergroups"));
    Exec(*app, QStringLiteral("delete from qvusers"));
    // Role rows alone list their user too.
    Exec(*app, QStringLiteral("delete from qvuserlevelgroups"));
    {
        auto f = ExportForm(*app);
        Rec.Clear();
        // With nothing to export the press gives an error message and a status, and the button
        // stays usable.
        f->btnExport->click();
        EXPECT_EQ(Rec.Texts(), QStringList({"There are no responsibilities, roles or users to export."}));
        EXPECT_EQ(Rec.Last().type, mtError);
        EXPECT_EQ(f->Status(), "No responsibilities, roles or users to export");
        EXPECT_TRUE(f->btnExport->isEnabled());
    }
    FillSource(*app);
    auto f = ExportForm(*app);
    EXPECT_EQ(f->windowTitle(), "Export Responsibilites, Roles & Users");
    EXPECT_EQ(f->edFolderName->text(), QDir(Home()).absolutePath());
    EXPECT_EQ(Items(f->lvResponsibilities), QStringList({"Sales", "stock"}));
    EXPECT_EQ(Items(f->lvUsers), QStringList({"Anna", "Bob"}));
    Rec.Clear();
    // Three presses, each stopped by the next check in turn: nothing ticked, then no path, then a
    // path that does not exist. Rec is not emptied in between, so the list below shows the
    // messages in that order, and the first refusal wins when several would apply.
    f->btnExport->click();
    EXPECT_EQ(f->Status(), "No responsibility, role or user is selected to export");
    Tick(f->lvRoles, QStringLiteral("Clerk"));
    f->edFolderName->setText(QString());
    f->btnExport->click();
    f->edFolderName->setText(HomePath(QStringLiteral("nowhere")));
    f->btnExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Select atleast one responsibility, role or user to export.", "Specify a path to export.",
                                        "System cannot find the path specified\r\r" + HomePath(QStringLiteral("nowhere"))}));
    // No FTP settings: the site page is not entered.
    Rec.Clear();
    // Without the ftp entry the change to page 1 is answered with the message, and the form goes
    // back to page 0.
    SetLocalProps(*app, {});
    f->pcExport->setCurrentIndex(1);
    // The message names the entry, its form and the file it goes in.
    EXPECT_EQ(Rec.Texts(), QStringList({"FTP server details are not found in Qvprops: add the entry "
                                        "<ftp>host[:port],user,password</ftp> to "
                                        + HomePath(QStringLiteral("Qvprops.xml"))}));
    EXPECT_EQ(f->pcExport->currentIndex(), 0);

    // The wizard.
    QDir().mkpath(HomePath(QStringLiteral("ExporttoSites")));
    // Two folders for the wizard: ExporttoSites has no Export folder inside, while "only" has one
    // whose files are chosen below.
    QDir().mkpath(HomePath(QStringLiteral("only/Export")));
    // This source file serves as any file with content. Its ending .txt is none of the four kinds,
    // so the wizard has nothing to list.
    QFile::copy(QStringLiteral(QV_TEST_SOURCE_DIR "/TransferRRU_test.cpp"), HomePath(QStringLiteral("only/Export/notes.txt")));
    auto w = ImportForm(*app);
    EXPECT_EQ(w->windowTitle(), "Import Responsibilites, Roles & Users");
    EXPECT_FALSE(w->btnBack->isEnabled());
    EXPECT_FALSE(w->btnImport->isEnabled());
    Rec.Clear();
    w->edPath->setText(HomePath(QStringLiteral("ExporttoSites")));
    w->btnNext->click();
    w->edPath->setText(HomePath(QStringLiteral("missing")));
    w->btnNext->click();
    // A missing folder is said once: "Invalid Path" alone.
    EXPECT_EQ(Rec.Texts(), QStringList({"Export Folder Not Found", "Invalid Path"}));
    // A folder with none of the four kinds stays in step 1.
    w->edPath->setText(HomePath(QStringLiteral("only/Export")));
    w->btnNext->click();
    EXPECT_EQ(w->Status(), "Import Folder " + HomePath(QStringLiteral("only/Export")));
    EXPECT_TRUE(w->btnNext->isEnabled());
    // Only role rows of users: step 2 with three empty lists, and the import refused.
    QFile::copy(QStringLiteral(QV_TEST_SOURCE_DIR "/TransferRRU_test.cpp"), HomePath(QStringLiteral("only/Export/bob.uwr")));
    // The copy named bob.uwr is program text and no packet, yet step 2 is reached: at this point
    // the ending of the name counts and the content is not checked.
    w->btnNext->click();
    EXPECT_TRUE(w->btnImport->isEnabled());
    Rec.Clear();
    // The import button is enabled with three empty lists, so the refusal has to come from the
    // press itself.
    w->btnImport->click();
    EXPECT_EQ(Rec.Texts(),
              QStringList({"Import Aborted due to error - There are no responsibilities, roles or users to import."}));
}

TEST_F(TransferRRU, BadTransferFilesAreRefusedAndTouchNothing)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* app = NewApp(pg, "PG");
    ASSERT_TRUE(app);
    FillSource(*app);
    const QString dir = HomePath(QStringLiteral("Export"));
    QDir().mkpath(dir);
    // The list of users is read before and after each bad file; an unchanged list shows that
    // nothing of the file was written.
    const QString users = QStringLiteral("select username from qvusers order by 1");
    const QStringList usersBefore = Rows(*app, users);
    TStringList names;
    // One engine serves all the cases below. The selections are pointers, so changing the list, or
    // setting a pointer to null, changes what the next run takes.
    TImportRRUDef engine(app->Store.get(), false);
    engine.FImpDir = dir;

    // A column whose name would change the statement.
    {
        TClientDataSet cds;
        // The first column is a good one, so the refusal can come only from the second name, and
        // the message has to quote that name.
        cds.FieldDefs().Add(QStringLiteral("username"), ftString, 30);
        cds.FieldDefs().Add(QStringLiteral("x; drop table qvusers"), ftString, 10);
        cds.CreateDataSet();
        cds.AppendRecord({QStringLiteral("eve"), QStringLiteral("v")});
        cds.SaveToFile(dir + QStringLiteral("/eve.usr"));
    }
    names.Clear();
    names.Add(QStringLiteral("eve"));
    engine.SelectedUser = &names;
    try {
        engine.DoImportRRU();
        ADD_FAILURE() << "the column was taken";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith("Invalid column name \"x; drop table qvusers\"")) << e.Message().toStdString();
    }
    EXPECT_EQ(Rows(*app, users), usersBefore);

    // A truncated packet.
    {
        QFile f(dir + QStringLiteral("/eve.usr"));
        // Opened ReadWrite because the content is read first to find its length, and WriteOnly
        // alone would empty the file. The engine's list still says "eve", so the next run reads
        // the same file, now cut to half.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        f.resize(bytes.size() / 2);
    }
    EXPECT_THROW(engine.DoImportRRU(), EQvError);
    EXPECT_EQ(Rows(*app, users), usersBefore);

    // A role whose responsibilities name a path: nothing outside the folder is read.
    {
        QDir().mkpath(HomePath(QStringLiteral("x")));
        // A complete packet, one folder above the import folder. With dir as the start, "../x" and
        // the ending .rsp lead exactly to it, so it would be found and could be read if the name
        // were taken as a path.
        TClientDataSet outside;
        outside.FieldDefs().Add(QStringLiteral("rname"), ftString, 20);
        outside.FieldDefs().Add(QStringLiteral("sname"), ftString, 15);
        outside.FieldDefs().Add(QStringLiteral("stype"), ftString, 1);
        outside.CreateDataSet();
        outside.AppendRecord({QStringLiteral("x"), QStringLiteral("s"), QStringLiteral("t")});
        outside.SaveToFile(HomePath(QStringLiteral("x.rsp")));
        TClientDataSet role;
        role.FieldDefs().Add(QStringLiteral("groupname"), ftString, 30);
        role.FieldDefs().Add(QStringLiteral("userroles"), ftString, 250);
        role.CreateDataSet();
        // The role's list of responsibilities holds the path; the role file itself is well formed
        // and lies inside the folder.
        role.AppendRecord({QStringLiteral("sneaky"), QStringLiteral("../x")});
        role.SaveToFile(dir + QStringLiteral("/sneaky.rol"));
    }
    TStringList roles;
    roles.Add(QStringLiteral("sneaky"));
    // Set to null so that the user file from above takes no part and the exception comes from the
    // role.
    engine.SelectedUser = nullptr;
    engine.SelectedRole = &roles;
    EXPECT_THROW(engine.DoImportRRU(), EQvError);
    EXPECT_TRUE(Rows(*app, QStringLiteral("select rname from qvuseraccess where rname = 'x'")).isEmpty());
    // A listed name that is a path is refused the same way.
    roles.Clear();
    // Now the path stands in the list of responsibilities itself instead of coming in through a
    // role.
    roles.Add(QStringLiteral("../x"));
    engine.SelectedRole = nullptr;
    engine.SelectedResponsibility = &roles;
    EXPECT_THROW(engine.DoImportRRU(), EQvError);
    EXPECT_TRUE(Rows(*app, QStringLiteral("select rname from qvuseraccess where rname = 'x'")).isEmpty());
}

// A compressed copy whose prefix came back in capitals is still the copy: it is unpacked (a user's
// file owner-only) and its object listed under its own name, never as an object named "C__...".
TEST_F(TransferRRU, ACompressedCopyIsKnownByItsPrefixInAnyCase)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(my, "MY");
    TTransferApp* source = NewApp(pg, "PG");
    TTransferApp* myTarget = NewApp(my, "MY");
    ASSERT_TRUE(source && myTarget);
    FillSource(*source);
    const QStringList expected = ObjectRows(*source);
    const QString out = HomePath(QStringLiteral("out"));
    ExportUsers(*source, out, {QStringLiteral("Anna")}, true);
    const QString dir = out + QStringLiteral("/Export/");
    // Four of the six copies are renamed: mid(3) cuts off "c__", so "c__Anna.usr" becomes
    // "C__Anna.usr". c__auditor.rol and c__stock.rsp keep their small prefix, so both spellings
    // lie in one folder.
    for (const QString name : {"c__Anna.usr", "c__Anna.uwr", "c__Sales.rsp", "c__Clerk.rol"})
        ASSERT_TRUE(QFile::rename(dir + name, dir + QStringLiteral("C__") + name.mid(3))) << name.toStdString();
    // The source is the first target of the loop, so its objects are removed; expected was read
    // before that.
    DeleteObjects(*source);
    for (TTransferApp* target : {source, myTarget}) {
        SCOPED_TRACE(target->Kind.toStdString());
        auto w = ImportForm(*target);
        w->edPath->setText(dir);
        Rec.Clear();
        w->btnNext->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        // Each object is listed once under its own name. A prefix that was not recognised would
        // show up here as an extra "C__..." entry or as an object that is not listed.
        EXPECT_EQ(Items(w->lvResponsibilities), QStringList({"Sales", "stock"}));
        EXPECT_EQ(Items(w->lvRoles), QStringList({"Clerk", "auditor"}));
        EXPECT_EQ(Items(w->lvUsers), QStringList({"Anna"}));
        Tick(w->lvUsers, QStringLiteral("Anna"));
        w->btnImport->click();
        EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
        EXPECT_EQ(w->Status(), "Import Successfully Completed");
        EXPECT_EQ(ObjectRows(*target), expected);
    }
    // The unpacked file is read back after the imports: it holds the password hash, so it has to
    // be as closed to others as the one an export writes. The mask leaves out the bits of the
    // current user.
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("Anna.usr")).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Return in the folder field ends the typing there: the export runs from its button only.
TEST_F(TransferRRU, ReturnInTheFolderFieldDoesNotExport)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* app = NewApp(pg, "PG");
    ASSERT_TRUE(app);
    FillSource(*app);
    const QString out = HomePath(QStringLiteral("returned"));
    QDir().mkpath(out);
    auto f = ExportForm(*app);
    // A role is ticked and the folder exists, so an export started by the key would go through and
    // make the Export folder. Nothing but the handling of the key can prevent it.
    Tick(f->lvRoles, QStringLiteral("Clerk"));
    f->edFolderName->setText(out);
    f->edFolderName->setFocus();
    Rec.Clear();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Enter of the number pad carries its own key code and modifier, so both keys are sent.
        // sendEvent delivers at once, and a key press the field does not accept goes on to its
        // parent, where a dialog would press its default button.
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(f->edFolderName, &press);
    }
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Export")));
    EXPECT_TRUE(f->isVisible());
    // The same form exports when its button is pressed, so the checks above did not hold merely
    // because the export was impossible.
    f->btnExport->click();
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_FALSE(FilesIn(out + QStringLiteral("/Export")).isEmpty());
}

TEST_F(TransferRRU, ACompressedCopyThatDoesNotUnpackIsNamedAndNotListed)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QString dir;
    TTransferApp* app = AppWithAnnaExported(pg, true, dir);
    ASSERT_TRUE(app);
    // A plain stock.rsp beside a damaged compressed copy, and a plain and compressed Sales.
    TCompress c;
    // The plain stock.rsp is unpacked from the good copy before that copy is overwritten below;
    // the other way round there would be nothing left to unpack.
    ASSERT_TRUE(c.DecompressFile(dir + QStringLiteral("/c__stock.rsp"), dir + QStringLiteral("/stock.rsp")));
    {
        QFile f(dir + QStringLiteral("/c__stock.rsp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a payload");
    }
    ASSERT_TRUE(c.DecompressFile(dir + QStringLiteral("/c__Sales.rsp"), dir + QStringLiteral("/Sales.rsp")));
    auto w = ImportForm(*app);
    w->edPath->setText(dir);
    w->btnNext->click();
    // stock is left out although a good plain stock.rsp lies there: when the copy cannot be
    // unpacked, the plain file is not offered in its place. Sales, there in both forms, is listed
    // once.
    EXPECT_EQ(Items(w->lvResponsibilities), QStringList({"Sales"}));
    EXPECT_EQ(Items(w->lvRoles), QStringList({"Clerk", "auditor"}));
    EXPECT_EQ(Items(w->lvUsers), QStringList({"Anna"}));
    // The wizard still goes to step 2 with the rest, and the status names the file that was left
    // out.
    EXPECT_EQ(w->Status(), "Import Folder " + dir + " - not unpacked: c__stock.rsp");
    // Back to step 1 and the lists are built again.
    w->btnBack->click();
    EXPECT_TRUE(w->btnNext->isEnabled());
    EXPECT_FALSE(w->btnImport->isEnabled());
    EXPECT_EQ(w->Status(), "");
}

// The select-all box of each list follows its rows, and Back then Next reads the lists afresh:
// every row unticked, and so every header box, whose next click ticks the rows.
TEST_F(TransferRRU, HeaderBoxesFollowTheRowsAndBackThenNextClearsThem)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QString dir;
    TTransferApp* app = AppWithAnnaExported(pg, false, dir);
    ASSERT_TRUE(app);
    auto w = ImportForm(*app);
    w->edPath->setText(dir);
    w->btnNext->click();
    ASSERT_EQ(Items(w->lvRoles), QStringList({"Clerk", "auditor"}));
    w->chkAllRoles->click();
    EXPECT_EQ(w->lvRoles->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(w->lvRoles->topLevelItem(1)->checkState(0), Qt::Checked);
    // Unticking one row clears the header box, and that change of the box must not reach the other
    // row, which stays ticked. Ticking the row again makes all rows ticked and checks the box.
    Tick(w->lvRoles, QStringLiteral("Clerk"), false);
    EXPECT_FALSE(w->chkAllRoles->isChecked());
    EXPECT_EQ(w->lvRoles->topLevelItem(1)->checkState(0), Qt::Checked);
    Tick(w->lvRoles, QStringLiteral("Clerk"), true);
    EXPECT_TRUE(w->chkAllRoles->isChecked());
    // Ticks are left in the users' list as well as in the roles' before going back, so the zeros
    // below show that Next cleared them.
    w->chkAllUsers->click();
    w->btnBack->click();
    w->btnNext->click();
    for (const auto& [list, box] : {std::pair{w->lvResponsibilities, w->chkAllResponsibilities},
                                    std::pair{w->lvRoles, w->chkAllRoles}, std::pair{w->lvUsers, w->chkAllUsers}}) {
        EXPECT_EQ(TickedRows(list), 0) << list->objectName().toStdString();
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    }
    // After Back and Next the box is clear, so this click ticks both rows. A box that had kept its
    // check would untick them.
    w->chkAllRoles->click();
    EXPECT_EQ(TickedRows(w->lvRoles), 2);
}

// An import with nothing ticked, or from a folder that is not there, is refused and imports
// nothing; the right folder then goes on.
TEST_F(TransferRRU, AnImportWithNothingTickedOrFromAMissingFolderIsRefused)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QString dir;
    TTransferApp* app = AppWithAnnaExported(pg, false, dir);
    ASSERT_TRUE(app);
    auto w = ImportForm(*app);
    w->edPath->setText(dir);
    w->btnNext->click();
    ASSERT_EQ(Items(w->lvUsers), QStringList({"Anna"}));
    // Nothing ticked while the lists have items.
    Rec.Clear();
    // The refusal is shown once and also written to the journal, where it is the only line, as no
    // object was begun.
    w->btnImport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Import Aborted due to error - Select atleast one responsibility, role or user to import."}));
    EXPECT_EQ(Lines(HomePath(QStringLiteral("importrru.txt"))),
              QStringList({"Import Aborted due to error - Select atleast one responsibility, role or user to import."}));
    // A path that does not exist is reported once and lists nothing; the right one goes on.
    w->btnBack->click();
    // The path ends in "Export", like a good one, but does not exist. The answer is "Invalid Path"
    // alone, and the lists of the earlier step must not leave the import button enabled.
    w->edPath->setText(HomePath(QStringLiteral("missing/Export")));
    Rec.Clear();
    w->btnNext->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Invalid Path"}));
    EXPECT_FALSE(w->btnImport->isEnabled());
    w->edPath->setText(dir);
    w->btnNext->click();
    ASSERT_TRUE(w->btnImport->isEnabled());
    // Anna's row is deleted so that finding it at the end proves the import, after a refusal and a
    // wrong path in the same wizard.
    Exec(*app, QStringLiteral("delete from qvusers where username = 'Anna'"));
    Tick(w->lvUsers, QStringLiteral("Anna"));
    w->btnImport->click();
    EXPECT_EQ(w->Status(), "Import Successfully Completed");
    EXPECT_EQ(Rows(*app, QStringLiteral("select username from qvusers where username = 'Anna'")), QStringList({"Anna"}));
}

} // namespace

namespace {

// The folder of the FTP account, as the server of scripts/test-servers keeps it.
QString FtpRoot()
{
    // The tests look at what the server stored straight on the disk, so they need the folder
    // itself and not only the address.
    return qEnvironmentVariable("QV_TEST_FTP_ROOT");
}

QString FtpSetting(const TestServer& ftp)
{
    // Builds "host:port,user,password", the form that the message about the entry in Qvprops asks
    // for.
    return ftp.Host + u':' + QString::number(ftp.Port) + u',' + ftp.User + u',' + ftp.Password;
}

} // namespace

TEST_F(TransferRRU, ExportToSitesStoresTheCompressedCopiesPerSite)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    TTransferApp* app = NewApp(pg, "PG");
    ASSERT_TRUE(app);
    FillSource(*app);
    // The number makes the names on the server: site 71 has the folder site71 and the ping file
    // 71.txt. 100 is there for the three digits and for the sorting.
    Exec(*app, QStringLiteral("insert into qvsites (sitename, siteno) values ('North', 71), ('South', 72), ('Far', 100), "
                              "('Blocked', 73)"));
    const QString structs = FtpRoot() + QStringLiteral("/quvera/structs/");
    const QString pings = FtpRoot() + QStringLiteral("/quvera/pings/");
    for (const char* site : {"site71", "site72", "site73", "site100"})
        QDir(structs + QLatin1String(site)).removeRecursively();
    // An earlier run that broke off may have left site73 as a file, which the removal of folders
    // above does not take away.
    QFile::remove(structs + QStringLiteral("site73"));
    for (const char* ping : {"71.txt", "72.txt", "73.txt", "100.txt"})
        QFile::remove(pings + QLatin1String(ping));
    SetLocalProps(*app, {{QStringLiteral("ftp"), FtpSetting(ftp)}, {QStringLiteral("slash"), QStringLiteral("/")}});
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString local = out + QStringLiteral("/ExporttoSites");
    // What goes to the sites is compressed, though this test does not set the compress box.
    const QStringList sent = {"c__Anna.usr", "c__Anna.uwr", "c__Clerk.rol", "c__Sales.rsp", "c__auditor.rol", "c__stock.rsp"};

    auto f = ExportForm(*app);
    f->edFolderName->setText(out);
    Rec.Clear();
    f->pcExport->setCurrentIndex(1);
    ASSERT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(Items(f->lvSites), QStringList({"Blocked", "Far", "North", "South"}));
    EXPECT_EQ(f->SiteCode(), "111");
    // The site number column sorts first, then descending.
    f->SiteHeaderClick(2);
    EXPECT_EQ(f->SiteCode(), "112");
    EXPECT_EQ(Items(f->lvSites), QStringList({"North", "South", "Blocked", "Far"}));
    f->SiteHeaderClick(2);
    EXPECT_EQ(f->SiteCode(), "102");
    EXPECT_EQ(Items(f->lvSites), QStringList({"Far", "Blocked", "South", "North"}));

    // Nothing ticked.
    Tick(f->lvUsers, QStringLiteral("Anna"));
    // A user is ticked but no site, so the press is refused with a message of its own for sites.
    f->btnExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Select atleast one site to export to."}));
    EXPECT_EQ(f->Status(), "No site is selected to export to");

    // Two sites: each gets the copies and a ping file, and the copies leave ExporttoSites.
    Rec.Clear();
    Tick(f->lvSites, QStringLiteral("North"));
    Tick(f->lvSites, QStringLiteral("South"));
    Tick(f->lvUsers, QStringLiteral("Anna"));
    f->btnExport->click();
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->Status(), "Export to Sites Successfully Completed");
    EXPECT_EQ(FilesIn(structs + QStringLiteral("site71")), sent);
    EXPECT_EQ(FilesIn(structs + QStringLiteral("site72")), sent);
    EXPECT_TRUE(QFile::exists(pings + QStringLiteral("71.txt")));
    EXPECT_TRUE(QFile::exists(pings + QStringLiteral("72.txt")));
    // With two sites the local copies are gone after the sending; with a single site, further
    // below, they stay.
    EXPECT_TRUE(FilesIn(local).isEmpty()) << FilesIn(local).join(" ").toStdString();
    // The working directory stays where it was; no ping file is left in it.
    EXPECT_EQ(QDir::currentPath(), QDir(Home()).absolutePath());
    EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("ping.txt"))));
    // What reached the site unpacks to the packet of the source's rows.
    {
        TCompress c;
        // Reads the file back from the server's folder: it has to unpack and hold Anna, which its
        // name in the folder does not prove.
        ASSERT_TRUE(c.DecompressFile(structs + QStringLiteral("site71/c__Anna.usr"), HomePath(QStringLiteral("Anna.usr"))));
        TClientDataSet cds;
        cds.LoadFromFile(HomePath(QStringLiteral("Anna.usr")));
        EXPECT_EQ(cds.FieldByName(QStringLiteral("username"))->AsString(), "Anna");
    }

    // One site keeps the copies; a site number above 99 names a folder of three digits. (The
    // site list keeps its marks over an export.)
    Tick(f->lvSites, QStringLiteral("North"), false);
    Tick(f->lvSites, QStringLiteral("South"), false);
    Tick(f->lvSites, QStringLiteral("Far"));
    Tick(f->lvUsers, QStringLiteral("Anna"));
    f->btnExport->click();
    EXPECT_EQ(f->Status(), "Export to Sites Successfully Completed");
    EXPECT_EQ(FilesIn(structs + QStringLiteral("site100")), sent);
    EXPECT_TRUE(QFile::exists(pings + QStringLiteral("100.txt")));
    EXPECT_EQ(FilesIn(local), sent);

    // A site the server refuses to store for (a file stands where its folder would be) is named;
    // the other site is served.
    {
        // A plain file with the folder's name makes it impossible to create the folder for this
        // site.
        QFile block(structs + QStringLiteral("site73"));
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    }
    // The files of the first export are removed, so those found afterwards were sent by this run.
    QDir(structs + QStringLiteral("site71")).removeRecursively();
    Rec.Clear();
    Tick(f->lvSites, QStringLiteral("Far"), false);
    Tick(f->lvSites, QStringLiteral("North"));
    Tick(f->lvSites, QStringLiteral("Blocked"));
    Tick(f->lvUsers, QStringLiteral("Anna"));
    f->btnExport->click();
    // One message for the whole export: it names the site that failed and leaves out the one that
    // was served.
    ASSERT_EQ(Rec.Texts().size(), 1);
    EXPECT_TRUE(Rec.Texts()[0].startsWith("Export to Sites completed with errors: site73: ")) << Rec.Texts()[0].toStdString();
    EXPECT_FALSE(Rec.Texts()[0].contains("site71"));
    EXPECT_EQ(FilesIn(structs + QStringLiteral("site71")), sent);

    // A server that is not there: the site is named, and no secret shows.
    SetLocalProps(*app, {{QStringLiteral("ftp"), ftp.Host + QStringLiteral(":1,") + ftp.User + u',' + ftp.Password},
                         {QStringLiteral("slash"), QStringLiteral("/")}});
    // The form is already on the sites page, so the page is entered again by hand to make it take
    // up the changed settings.
    f->EnterSitesPage();
    Rec.Clear();
    Tick(f->lvSites, QStringLiteral("South"));
    Tick(f->lvUsers, QStringLiteral("Anna"));
    f->btnExport->click();
    ASSERT_EQ(Rec.Texts().size(), 1);
    EXPECT_TRUE(Rec.Texts()[0].startsWith("Export to Sites completed with errors: site72: ")) << Rec.Texts()[0].toStdString();
    // The error of a failed connection must not carry the setting along: the password may stand
    // neither in the message nor in the log.
    EXPECT_FALSE(Rec.Texts()[0].contains(ftp.Password));
    EXPECT_FALSE(LogText().contains(ftp.Password));

    // The server's folder outlasts the test's own home, so the blocking file and the site folders
    // are removed here.
    QFile::remove(structs + QStringLiteral("site73"));
    for (const char* site : {"site71", "site72", "site100"})
        QDir(structs + QLatin1String(site)).removeRecursively();
}

// A responsibility file of an application from before the access table's key took blobno, whose
// rows have none: each entry comes in as its first piece, under the key of today.
TEST_F(TransferRRU, AResponsibilityWithoutPieceNumbersComesInAsFirstPieces)
{
    for (const char* kind : {"PG", "MY"}) {
        SCOPED_TRACE(kind);
        QV_REQUIRE_SERVER(server, kind);
        TTransferApp* source = NewApp(server, kind);
        TTransferApp* target = NewApp(server, kind);
        ASSERT_TRUE(source && target);
        const bool pg = QLatin1String(kind) == QLatin1String("PG");
        // Puts the source back to the older layout. The key goes first, because a column of a
        // primary key cannot hold nulls; dropping it leaves the column "not null", which takes the
        // second statement. PostgreSQL drops the key by its name, MariaDB by its kind.
        Exec(*source, pg ? QStringLiteral("alter table qvuseraccess drop constraint qvuseraccess_pkey")
                         : QStringLiteral("alter table qvuseraccess drop primary key"));
        Exec(*source, pg ? QStringLiteral("alter table qvuseraccess alter column blobno drop not null")
                         : QStringLiteral("alter table qvuseraccess modify blobno numeric(3) null"));
        // blobno is left out, so both rows are stored without a piece number and go into the file
        // that way.
        Exec(*source, QStringLiteral("insert into qvuseraccess (rname, sname, stype, props) values "
                                     "('Sales', 'sinv', 't', '<root><view/></root>'), ('Sales', 'pg1', 'p', '<root/>')"));
        // A folder for each server kind, so the second round does not find the files of the first.
        const QString out = HomePath(QStringLiteral("out") + QLatin1String(kind));
        QDir().mkpath(out);
        {
            auto f = ExportForm(*source);
            f->edFolderName->setText(out);
            f->chkCompress->setChecked(false);
            Tick(f->lvResponsibilities, QStringLiteral("Sales"));
            f->btnExport->click();
            ASSERT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"Sales.rsp"}));
        }
        TStringList names;
        names.Add(QStringLiteral("sales"));
        // The target keeps today's key, which takes no row without a blobno, so the import has to
        // supply the number.
        TImportRRUDef engine(target->Store.get(), false);
        engine.FImpDir = out + QStringLiteral("/Export");
        engine.SelectedResponsibility = &names;
        engine.DoImportRRU();
        // Two different entries, so each gets 1: the pieces are counted for each entry and not
        // over the whole file.
        EXPECT_EQ(Rows(*target, QStringLiteral("select rname, sname, stype, props, blobno from qvuseraccess order by sname")),
                  QStringList({"Sales|pg1|p|<root/>|1", "Sales|sinv|t|<root><view/></root>|1"}));
    }
}
