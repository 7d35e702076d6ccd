// The main window without a server: its look, the panel model of the command panel, the key
// filters, the checks of the database sign-in, Windows authentication, the local settings file
// and the Oracle hint link.

#include "WindowTestSupport.h"

#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QStyle>
#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>

namespace {

// Reads the entries in list order, so comparing the result with a QStringList checks their number
// and order as well as their words. An empty box gives an empty list.
QStringList Items(QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// The full type list in display order. "Connect to restored DB(MS SQL)" narrows cbDbtype to one
// entry, and comparing with this list afterwards shows that the other four came back in their
// places.
const QStringList kAllTypes = {"Oracle", "MS SQL", "MySQL", "MariaDB", "Postgre"};

} // namespace

TEST_F(MainWindowTest, OpensOnTheDatabaseSignInWithTheCreatePanel)
{
    EXPECT_EQ(Window->windowTitle(), "Quvera Manager");
    EXPECT_EQ(Window->objectName(), "fmQvpmanger");
    EXPECT_EQ(Window->size(), QSize(822, 424));
    // Equal minimum and maximum sizes mean that the window cannot be resized by the user.
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    EXPECT_TRUE(Window->font().bold());
    EXPECT_EQ(Window->font().pixelSize(), 12);
    EXPECT_EQ(Window->ActionName(), "createapp");
    // The name is streamed into the message because all passes of the loop report the same source
    // line; without it a failure would not tell which widget is wrong.
    for (const char* shown : {"pnlDBlogin", "pnlLogin", "pnlCreateapp", "chkWinAuth"})
        EXPECT_TRUE(Shown(shown)) << shown;
    for (const char* hidden : {"pnlApplogin", "pnlModifyapp", "pnlRemoveapp", "PnlHyperLink", "chkUnicode",
                               "lblUCodeWarning", "Label37", "ebCrappdbusernm", "Label6", "pnlOnLineConversion"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    // The create panel is on view before there is a connection, so its two buttons have to be
    // disabled while Connect is enabled.
    EXPECT_FALSE(Button("btnCrappCreate")->isEnabled());
    EXPECT_FALSE(Button("btnCrappCancel")->isEnabled());
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_EQ(Items(Combo("cbDbtype")), kAllTypes);
    EXPECT_EQ(Items(Combo("cbdbverno")), QStringList({"2008", "2012", "Above 2012"}));
    EXPECT_EQ(Button("btnLogin")->text(), "Connect");
    EXPECT_EQ(Find<QCheckBox>("chkWinAuth")->text(), "Windows Authentication");
    EXPECT_EQ(Label("lblOrclSite")->text(), "Oracle site");
    EXPECT_EQ(Label("lblUCodeWarning")->text(), "[Enabling Unicode will increase the DB size]");
    EXPECT_NE(Window->findChild<QLabel*>("Label11"), nullptr);
    EXPECT_EQ(Label("Label11")->text(),
              "[This will displayed as the title for the app in the title bar in all forms in this app]");
    EXPECT_EQ(Label("Label34")->text(), "[This DB Schema will be upgraded to Target Versiion No]");
    // The session exists from the start, with its log in Errorslog.
    ASSERT_NE(Window->Session(), nullptr);
    // Goes through the session to gf and its DoDebug, which is why the null check before it is an
    // assertion that ends the test and not a mere expectation.
    EXPECT_EQ(Window->Session()->gf->DoDebug->Qvp_logfname, HomePath("Errorslog/qvpmgrerrorlog.txt"));
    EXPECT_TRUE(QFileInfo(HomePath("Errorslog")).isDir());
}

TEST_F(MainWindowTest, MaskedEditsShowStars)
{
    for (const char* name : {"ebPass", "ebCrappdbpwd", "ebNewpwd", "ebConfmpwd", "ebAppPwd"}) {
        QLineEdit* e = Edit(name);
        EXPECT_EQ(e->echoMode(), QLineEdit::Password) << name;
        // Password mode hides the text, but the style decides which character stands in for it, so
        // both are checked. The edit itself is passed to styleHint() so that a style made for this
        // one widget can take part in the answer.
        EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), '*') << name;
    }
}

TEST_F(MainWindowTest, CommandPanelHasTwoCategoriesOfThirteenItems)
{
    auto* tree = Find<QTreeWidget>("CategoryButton");
    // The counts here and below are asserted because topLevelItem() and child() return null past
    // the end, and the following lines use their results unchecked.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Quvera DataBase");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Quvera Application");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // The second category starts folded; its children can still be read through the tree's items.
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded());
    const QStringList database = {"Create Application", "Remove Application", "Change App. Password",
                                  "Connect to restored DB(MS SQL)"};
    const QStringList application = {"Upgrade Version", "Export Structures", "Import Structures",
                                     "Resave components", "Export Resp, Roles, Users", "Import Resp, Roles, Users",
                                     "Create Structure XML", "Update Structure Properties", "Go Online"};
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 4);
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 9);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tree->topLevelItem(0)->child(i)->text(0), database[i]);
        EXPECT_TRUE(tree->topLevelItem(0)->child(i)->flags() & Qt::ItemIsEnabled);
    }
    // The application commands are listed; those whose work is not built yet wait for it.
    const QStringList available = {"Upgrade Version", "Export Structures", "Import Structures", "Resave components",
                                   "Export Resp, Roles, Users", "Import Resp, Roles, Users",
                                   "Create Structure XML", "Update Structure Properties", "Go Online"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(tree->topLevelItem(1)->child(i)->text(0), application[i]);
        // The flag test is turned into a bool so that it can be compared with contains(). This
        // works in both directions: an enabled command outside the list fails just as a disabled
        // one inside it does.
        EXPECT_EQ(bool(tree->topLevelItem(1)->child(i)->flags() & Qt::ItemIsEnabled), available.contains(application[i]))
            << application[i].toStdString();
    }
    // Every command is enabled now; one disabled here shows that a click on a disabled command
    // leaves the current one.
    QTreeWidgetItem* online = CommandItem("Go Online");
    // Clears the enabled bit alone and keeps the item's other flags, so that setting the same bit
    // again afterwards gives back the item as it was for the Upgrade Version part.
    online->setFlags(online->flags() & ~Qt::ItemIsEnabled);
    Command("Go Online");
    EXPECT_EQ(Window->ActionName(), "createapp");
    // The highlight in the tree has to stay with the action name; otherwise the tree would point
    // to one command while the window carried out another.
    EXPECT_EQ(tree->currentItem()->text(0), "Create Application");
    online->setFlags(online->flags() | Qt::ItemIsEnabled);

    // Upgrade Version shows its panel below the application sign-in, its buttons waiting for it.
    Command("Upgrade Version");
    EXPECT_EQ(Window->ActionName(), "upgradeapp");
    EXPECT_TRUE(Shown("pnlUpgradeapp"));
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled());
    EXPECT_FALSE(Button("btnUappCancel")->isEnabled());
}

// The commands run one after another in the same window, so the steps also check what the previous
// one leaves behind: the earlier panel is hidden, and the type list narrowed for the restored
// database is whole again after Remove Application.
TEST_F(MainWindowTest, EachDatabaseCommandShowsItsPanel)
{
    Command("Change App. Password");
    EXPECT_EQ(Window->ActionName(), "modifyapp");
    EXPECT_TRUE(Shown("pnlModifyapp"));
    EXPECT_FALSE(Shown("pnlCreateapp"));
    EXPECT_EQ(Label("Label21")->text(), "Enter the password  characters");
    EXPECT_EQ(Label("Label15")->text(), "New password");
    EXPECT_TRUE(Shown("Label17"));
    EXPECT_TRUE(Shown("ebConfmpwd"));
    EXPECT_EQ(Button("btnMappApply")->text(), "Apply");
    EXPECT_EQ(Button("btnMappApply")->width(), 60);
    EXPECT_FALSE(Button("btnMappApply")->isEnabled());

    // This command reuses the fields of Change App. Password for another purpose. Label15 and
    // ebNewpwd now ask for a user name, so the text must be readable (echo mode Normal) and the
    // confirmation label and edit have no use and are hidden.
    Command("Connect to restored DB(MS SQL)");
    EXPECT_EQ(Window->ActionName(), "createcon");
    EXPECT_EQ(Items(Combo("cbDbtype")), QStringList({"MS SQL"}));
    EXPECT_EQ(Label("Label21")->text(), "Restored DB User information (MS SQL)");
    EXPECT_EQ(Label("Label15")->text(), "DB User Name");
    EXPECT_FALSE(Shown("Label17"));
    EXPECT_FALSE(Shown("ebConfmpwd"));
    EXPECT_EQ(Edit("ebNewpwd")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Button("btnMappApply")->text(), "Create Connection");
    // 100 pixels, or wider where the caption needs it.
    EXPECT_GE(Button("btnMappApply")->width(), 100);

    Command("Remove Application");
    EXPECT_EQ(Window->ActionName(), "removeapp");
    EXPECT_TRUE(Shown("pnlRemoveapp"));
    EXPECT_FALSE(Shown("pnlModifyapp"));
    EXPECT_FALSE(Button("btnRmvapp")->isEnabled());
    EXPECT_TRUE(Edit("ebRmvDbusername")->isReadOnly());
    // The previous command left only MS SQL in the list, so this checks that leaving it refills
    // the box.
    EXPECT_EQ(Items(Combo("cbDbtype")), kAllTypes);

    Command("Create Application");
    EXPECT_TRUE(Shown("pnlCreateapp"));
    EXPECT_FALSE(Shown("pnlRemoveapp"));
    EXPECT_EQ(Items(Combo("cbDbtype")), kAllTypes);
}

TEST_F(MainWindowTest, ClickingTheSelectedCommandKeepsTheEntries)
{
    Edit("ebHost")->setText("somehost");
    Edit("ebCrappname")->setText("sales");
    // Create Application is the current command from the start, so this click selects nothing new
    // and must not reset the form.
    Command("Create Application");
    EXPECT_EQ(Edit("ebHost")->text(), "somehost");
    EXPECT_EQ(Edit("ebCrappname")->text(), "sales");
    Command("Remove Application");
    // A real change of command does clear the sign-in fields. Together with the checks before it,
    // this shows that the reset depends on the command changing and not on the click.
    EXPECT_EQ(Edit("ebHost")->text(), "");
}

TEST_F(MainWindowTest, KeyFiltersSwallowWhatTheFieldDoesNotTake)
{
    struct Case {
        const char* Edit;
        const char* Type; // database type chosen first, or ""
        QString Keys;
        QString Kept;
    };
    // A doubled backslash in these literals is one typed character. Example: on MySQL ebCrappname
    // gets a, b, Z, 9, underscore, backslash and hyphen, and keeps all but the capital Z and the
    // hyphen. ebHost appears twice because its filter depends on the type: the dot is dropped for
    // Oracle and kept for Postgre.
    const Case cases[] = {
        {"ebUsernm", "", "aZ9_\\-.;", "aZ9_\\"},
        {"ebHost", "Oracle", "aZ9_\\-.:;", "aZ9_\\-:"},
        {"ebHost", "Postgre", "aZ9_\\-.:;", "aZ9_\\-.:"},
        {"ebCrappname", "MySQL", "abZ9_\\-", "ab9_\\"},
        {"ebCrapptitle", "", "Ab 9#$(),-.;!", "Ab 9#$(),-."},
        {"ebAppusername", "", "aZ9_\\-", "aZ9_\\"},
    };
    for (const Case& c : cases) {
        // An empty Type leaves the choice of the row before in place, so the order of the rows
        // matters: ebCrapptitle and ebAppusername are typed into while MySQL is still selected.
        if (*c.Type)
            Choose("cbDbtype", QLatin1String(c.Type));
        QLineEdit* e = Edit(c.Edit);
        // ebHost is used by two rows, and without clearing it the second result would begin with
        // the text of the first.
        e->clear();
        for (QChar ch : c.Keys)
            Type(e, ch);
        EXPECT_EQ(e->text(), c.Kept) << c.Edit << " " << c.Type;
    }
    // On PostgreSQL the database part after a backslash may hold capitals; the user part not.
    Choose("cbDbtype", "Postgre");
    QLineEdit* name = Edit("ebCrappname");
    name->clear();
    // Traced key by key: a is kept, B is dropped as a capital in the user part, the backslash is
    // kept and opens the database part, C and d are kept there, and a second backslash is dropped.
    // That leaves a, backslash, C, d.
    for (QChar ch : QString("aB\\Cd\\"))
        Type(name, ch);
    EXPECT_EQ(name->text(), "a\\Cd");
    // Backspace passes every filter; the lists take no typing at all.
    Type(name, QChar(8));
    EXPECT_EQ(name->text(), "a\\C");
    // A QComboBox that is not editable normally jumps to an entry beginning with the typed letter.
    // Postgre is selected and three other entries begin with M, so an unchanged index shows that
    // the key was swallowed.
    const int index = Combo("cbDbtype")->currentIndex();
    Type(Combo("cbDbtype"), 'M');
    EXPECT_EQ(Combo("cbDbtype")->currentIndex(), index);
    // The hidden user field mirrors the name.
    EXPECT_EQ(Edit("ebCrappdbusernm")->text(), "a\\C");
}

TEST_F(MainWindowTest, AHostWithItsPortCanBeTyped)
{
    // What the user types, key by key: the address with its port stays whole; Oracle's filter
    // leaves the dots to a paste.
    struct Case {
        const char* Type;
        const char* Kept;
    };
    // The same fourteen keys are typed for every type. For Oracle the three dots are dropped while
    // the colon stays, which joins the digits of the address into 127001 and leaves the port
    // readable.
    for (const Case& c : {Case{"Postgre", "127.0.0.1:5432"}, Case{"MariaDB", "127.0.0.1:5432"},
                          Case{"MySQL", "127.0.0.1:5432"}, Case{"MS SQL", "127.0.0.1:5432"},
                          Case{"Oracle", "127001:5432"}}) {
        Choose("cbDbtype", QLatin1String(c.Type));
        QLineEdit* host = Edit("ebHost");
        host->clear();
        for (QChar ch : QStringLiteral("127.0.0.1:5432"))
            Type(host, ch);
        EXPECT_EQ(host->text(), c.Kept) << c.Type;
    }
}

TEST_F(MainWindowTest, DatabaseSignInChecksInOrder)
{
    struct Case {
        const char* Type;
        const char* Host;
        const char* User;
        const char* Password;
        const char* Version;
        const char* Message;
    };
    // Each row fails at one check, and the rows follow the order of the sign-in fields. Blanks
    // count as empty for host, user and password. In the last row the host has a backslash and a
    // comma and still gets as far as the version check, so both characters are allowed in an MS
    // SQL host, while the semicolon of the row before is refused.
    const Case cases[] = {
        {"", "h", "u", "p", "", "DB Type cannot be left empty"},
        {"Postgre", "  ", "u", "p", "", "Host cannot be left empty"},
        {"Postgre", "h", " ", "p", "", "DB Username cannot be left empty"},
        {"Postgre", "h", "u", " ", "", "DB Password cannot be left empty"},
        {"Postgre", "h", "a-b", "p", "", "Invalid User name"},
        {"Oracle", "h;x", "u", "p", "", "Invalid Host string"},
        {"MS SQL", "h;x", "u", "p", "2012", "Invalid Host string"},
        {"MS SQL", "srv\\inst,1433", "u", "p", "", "DB version cannot be left empty"},
    };
    for (const Case& c : cases) {
        // The result is compared with a list of exactly one message, so texts of the row before
        // must be gone. Resetting the panel likewise gives each row the same starting point.
        Rec.Clear();
        Window->ResetDBLoginPanel();
        SignIn(QLatin1String(c.Type), QLatin1String(c.Host), QLatin1String(c.User), QLatin1String(c.Password),
               QLatin1String(c.Version));
        // Comparing the whole list also shows that the sign-in stops at the first failed check; a
        // second message would make the lists differ.
        EXPECT_EQ(Texts(), QStringList({QLatin1String(c.Message)})) << c.Message;
        // After a refusal the user must be able to correct the entry and try again.
        EXPECT_TRUE(Button("btnLogin")->isEnabled());
    }
    // Nothing connected, nothing written.
    EXPECT_FALSE(QFileInfo::exists(HomePath("Qvprops.xml")));
}

TEST_F(MainWindowTest, DatabaseVersionAndItsHintFollowTheType)
{
    // MS SQL has to be chosen first: the version list is enabled for it, and the hint in Label37
    // follows the version picked from that list.
    Choose("cbDbtype", "MS SQL");
    EXPECT_TRUE(Combo("cbdbverno")->isEnabled());
    EXPECT_TRUE(Shown("Label37"));
    EXPECT_TRUE(Find<QCheckBox>("chkWinAuth")->isEnabled());
    const std::pair<const char*, const char*> hints[] = {
        {"2008", "SQL Server Native Client 10.0 needs to be installed in this system"},
        {"2012", "SQL Server Native Client 11.0 needs to be installed in this system"},
        {"Above 2012", "ODBC Driver for SQL Server needs to bo installed in this system"}};
    for (const auto& [version, hint] : hints) {
        Choose("cbdbverno", version);
        EXPECT_EQ(Label("Label37")->text(), hint);
    }
    // The loop leaves "Above 2012" selected. Changing to a type without versions must clear that
    // choice as well as disable the list, or a version would stay on view that does not belong to
    // the type.
    Choose("cbDbtype", "Postgre");
    EXPECT_FALSE(Combo("cbdbverno")->isEnabled());
    EXPECT_EQ(Combo("cbdbverno")->currentText(), "");
    EXPECT_FALSE(Shown("Label37"));
    EXPECT_FALSE(Find<QCheckBox>("chkWinAuth")->isEnabled());
}

TEST_F(MainWindowTest, WindowsAuthenticationTakesTheDomainUserAndGivesBackWhatWasTyped)
{
    // The account name is built from these two variables, CORP and jane giving the two joined by a
    // backslash. They are set before the box is clicked so that the expected text does not depend
    // on the machine, and removed at the end so that later tests do not see them.
    qputenv("USERDOMAIN", "CORP");
    qputenv("USERNAME", "jane");
    Choose("cbDbtype", "MS SQL");
    Edit("ebUsernm")->setText("sa");
    Edit("ebPass")->setText("Secret1");
    auto* box = Find<QCheckBox>("chkWinAuth");
    // click() emits clicked() as a user's click does, while setChecked() would emit only
    // toggled().
    box->click();
    EXPECT_TRUE(Window->WinAuth());
    EXPECT_EQ(Edit("ebUsernm")->text(), "CORP\\jane");
    EXPECT_EQ(Edit("ebPass")->text(), "");
    EXPECT_FALSE(Edit("ebUsernm")->isEnabled());
    // With it on the user and password checks are skipped: the version check is next.
    Edit("ebHost")->setText("srv");
    Button("btnLogin")->click();
    EXPECT_EQ(LastText(), "DB version cannot be left empty");
    // Ticking the box replaced the user and emptied the password, so the window has to keep the
    // typed pair meanwhile: sa and Secret1 must come back when the box is cleared, and the field
    // must accept input again.
    box->click();
    EXPECT_FALSE(Window->WinAuth());
    EXPECT_EQ(Edit("ebUsernm")->text(), "sa");
    EXPECT_EQ(Edit("ebPass")->text(), "Secret1");
    EXPECT_TRUE(Edit("ebUsernm")->isEnabled());
    qunsetenv("USERDOMAIN");
    qunsetenv("USERNAME");
}

TEST_F(MainWindowTest, DefaultLocalSettingsFileIsWrittenOnce)
{
    // The test's folder holds no settings file yet, so this call has to write the default one
    // before it can be read below.
    Window->LoadLocalProps();
    QFile f(HomePath("Qvprops.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content is compared byte for byte: no XML declaration, no line breaks, and the empty
    // crlocation written as an opening and a closing tag. A change in how the XML is written out
    // fails here even if the settings mean the same.
    EXPECT_EQ(f.readAll(), QByteArray("<Qvprops getfrom=\"\" setto=\"\"><lastlogin>valmirek</lastlogin>"
                                      "<oradatestring>dd/mm/yyyy hh24:mi:ss</oradatestring><crlocation></crlocation>"
                                      "<lastusername>marvex</lastusername><login>local</login>"
                                      "<ipaddress>127.0.0.1</ipaddress></Qvprops>"));
    TGeneralFunctions& gf = *Window->Session()->gf;
    // The default file has no qvpmgrtrace element, so the trace stays off. In the same way, a
    // setting that is not in the file reads as an empty string.
    EXPECT_FALSE(gf.DoDebug->Active());
    EXPECT_EQ(gf.GetRegistry("oradatestring"), "dd/mm/yyyy hh24:mi:ss");
    EXPECT_EQ(gf.GetRegistry("missing"), "");
    // The file will hold the FTP password of the sites export: its owner's only, also when a
    // setting is written back.
    const auto ownerOnly = QFileDevice::ReadUser | QFileDevice::WriteUser;
    // Qt reports the owner's rights in the Owner bits and the current user's in the User bits. The
    // mask drops the Owner bits and keeps User, Group and Other, so the result must be exactly
    // read and write for the user; a single group or other bit makes the comparison fail.
    EXPECT_EQ(QFile::permissions(HomePath("Qvprops.xml")) & 0x0FFF, ownerOnly);
    // SetRegistry is given its surroundings by hand: the folder with its closing slash, and the
    // root element of the loaded settings as the place for the new entry.
    gf.StartPath = Home() + u'/';
    gf.LocalProps = gf.QvProps->DocumentElement();
    gf.SetRegistry("slash", "/");
    // Checked a second time because writing a file anew can give it default permissions, even
    // where the first writing restricted them.
    EXPECT_EQ(QFile::permissions(HomePath("Qvprops.xml")) & 0x0FFF, ownerOnly);
    EXPECT_TRUE(ReadHomeFile("Qvprops.xml").contains("<slash>/</slash>"));
}

TEST_F(MainWindowTest, LocalSettingsSwitchTraceAndStructureFolders)
{
    struct Case {
        const char* Text;
        bool Trace;
        const char* GetFrom;
    };
    // The word true counts in any of the letter cases tried here, while yes and 1 do not switch
    // the trace on. A missing getfrom attribute gives an empty structGetFrom. The last row has no
    // XML at all and must load with the trace off.
    const Case cases[] = {
        {"<Qvprops getfrom=\"folder\"><qvpmgrtrace>TRUE</qvpmgrtrace></Qvprops>", true, "folder"},
        {"<Qvprops><qvpmgrtrace>True</qvpmgrtrace></Qvprops>", true, ""},
        {"<Qvprops><qvpmgrtrace>yes</qvpmgrtrace></Qvprops>", false, ""},
        {"<Qvprops><qvpmgrtrace>1</qvpmgrtrace></Qvprops>", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The trace state and structGetFrom are reached through the session, so every row gets a
        // new one. With a single session, "folder" from the first row could still be there when
        // the second expects an empty string.
        Window->FreeSession();
        Window->InitDBManager();
        // The file has to be in place before LoadLocalProps(), which reads it.
        WriteHomeFile("Qvprops.xml", c.Text);
        Window->LoadLocalProps();
        // The reference is taken inside the loop because FreeSession() at the top of the next pass
        // ends the session it was reached through.
        TGeneralFunctions& gf = *Window->Session()->gf;
        EXPECT_EQ(gf.DoDebug->Active(), c.Trace) << c.Text;
        EXPECT_EQ(gf.structGetFrom, QLatin1String(c.GetFrom)) << c.Text;
    }
}

TEST_F(MainWindowTest, ADamagedLocalSettingsFileStopsTheSignInWithAClearMessage)
{
    // The qvpmgrtrace element is not closed before its parent ends, so the text is not well-formed
    // XML.
    WriteHomeFile("Qvprops.xml", "<Qvprops><qvpmgrtrace>true</Qvprops>");
    // The entries pass the sign-in checks, and connecting to this port would fail with a message
    // of its own. As the last text is about the file, the sign-in stopped there and did not go on
    // to connect.
    SignIn("Postgre", "127.0.0.1:1", "someone", "pw");
    ASSERT_EQ(Rec.Count(ukQuestion), 1);
    EXPECT_TRUE(LastText().startsWith("The local settings file " + HomePath("Qvprops.xml") + " is damaged: "))
        << LastText().toStdString();
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
}

TEST_F(MainWindowTest, OracleSiteLinkOpensTheConfiguredOrTheDefaultPage)
{
    Window->LoadLocalProps();
    Window->findChild<QLabel*>("lblOrclSite")->setVisible(true);
    // The link acts on the release of the left button, so no press has to be sent first.
    // sendEvent() delivers the event at once and does not take ownership, which allows one event
    // on the stack to be used for both clicks.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Label("lblOrclSite"), &press);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened.last(), TfmQvpmanger::DefaultOracleSite());
    WriteHomeFile("Qvprops.xml", "<Qvprops><oraclesite>example.org/charsets</oraclesite></Qvprops>");
    // The settings must be loaded again for the new file to count; the second click then opens the
    // configured page in place of the default one. That address is given without a scheme, and the
    // window puts http in front of it.
    Window->LoadLocalProps();
    QApplication::sendEvent(Label("lblOrclSite"), &press);
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_EQ(Opened.last(), "http://example.org/charsets");
}

TEST_F(MainWindowTest, AFailedConnectFreesTheSessionAndKeepsTheEntries)
{
    SignIn("Postgre", "127.0.0.1:1", "someone", "pw");
    ASSERT_EQ(Rec.Count(ukMessage), 1);
    // A session exists when the window opens, but after a failed connect the pointer is null. Code
    // that goes through Session() cannot rely on it between a failure and the next sign-in.
    EXPECT_EQ(Window->Session(), nullptr);
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_TRUE(Edit("ebHost")->isEnabled());
    // Unlike a change of command, a failed connect leaves the entries in place, so the user can
    // correct one field and press Connect again.
    EXPECT_EQ(Edit("ebUsernm")->text(), "someone");
    EXPECT_FALSE(Button("btnCrappCreate")->isEnabled());
    // The failure is logged, without the password.
    const QString log = ReadHomeFile("Errorslog/qvpmgrerrorlog.txt");
    // The log entry begins with the unit and the method that failed, which tells the maintainer
    // where to look.
    EXPECT_TRUE(log.contains("uQvpmanger\\ConnecttoDB :")) << log.toStdString();
    // The default settings file was written by the sign-in.
    EXPECT_TRUE(QFileInfo::exists(HomePath("Qvprops.xml")));
}

// These checks are static functions, so the test needs no window and uses no fixture.
TEST(MainWindowChecks, ReservedNamesAndAllowedCharacters)
{
    // Besides the device names, a name that begins with a digit is refused, as 1abc and 0 show.
    for (const char* reserved : {"con", "prn", "aux", "nul", "com1", "com9", "lpt3", "1abc", "0"})
        EXPECT_TRUE(TfmQvpmanger::IsReservedName(QLatin1String(reserved))) << reserved;
    // The limits of the rule: com10 has one digit too many, lpt0 is below the range, and comx has
    // no digit. The comparison is by exact case, so prn is reserved while PRN is not. An empty
    // name is not reserved either.
    for (const char* free : {"com10", "lpt0", "PRN", "acc1", "", "comx"})
        EXPECT_FALSE(TfmQvpmanger::IsReservedName(QLatin1String(free))) << free;
    // Blanks at the ends are ignored and capitals match small letters, so the A passes although
    // only a is listed. Empty text passes too, since it holds no character outside the set; a
    // field that must be filled needs a separate check.
    EXPECT_TRUE(TfmQvpmanger::HasOnlyAllowedChars("  Ab_1 ", "ab_1"));
    EXPECT_TRUE(TfmQvpmanger::HasOnlyAllowedChars("", "a"));
    EXPECT_FALSE(TfmQvpmanger::HasOnlyAllowedChars("a,b", "ab"));
}

TEST_F(MainWindowTest, AMicrosoftSqlServerThatDoesNotAnswerIsNamedByItsHostAndPort)
{
    // Nothing listens on these ports; the driver's own words stay in the error log.
    struct Case {
        const char *Host, *Where;
    };
    // The three rows cover the ways to give a port: none, which is reported as 1433, then after a
    // comma and after a colon. The message writes both forms with a colon.
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1:1433"}, Case{"127.0.0.1,1", "127.0.0.1:1"},
                          Case{"127.0.0.1:1", "127.0.0.1:1"}}) {
        SCOPED_TRACE(c.Host);
        // The log is removed before each row so that the checks below read this row's entry; an
        // entry left by an earlier row would satisfy them even if nothing had been logged now.
        QFile::remove(HomePath("Errorslog/qvpmgrerrorlog.txt"));
        Rec.Clear();
        Command("Connect to restored DB(MS SQL)");
        SignIn("MS SQL", QLatin1String(c.Host), "sa", "Not_the_pw1", "Above 2012");
        EXPECT_EQ(Texts(), QStringList({QStringLiteral("The server could not be reached at ") + QLatin1String(c.Where)
                                        + QStringLiteral(". Check the host and port, and that the server is running "
                                                         "and accepts TCP/IP connections; the driver's message is in "
                                                         "Errorslog/qvpmgrerrorlog.txt.")}));
        EXPECT_EQ(Window->Session(), nullptr);
        EXPECT_TRUE(Button("btnLogin")->isEnabled());
        EXPECT_FALSE(Button("btnMappApply")->isEnabled());
        const QString log = ReadHomeFile("Errorslog/qvpmgrerrorlog.txt");
        // The driver's name in brackets shows that its own text reached the log, while the user
        // saw the plain message with host and port.
        EXPECT_TRUE(log.contains("uQvpmanger\\ConnecttoDB :[FreeTDS]")) << log.toStdString();
        // A distinctive password is used for the sign-in so that finding it in the log could not
        // be chance.
        EXPECT_FALSE(log.contains("Not_the_pw1"));
    }
    // Another server's failure is shown in its driver's words.
    Rec.Clear();
    Command("Create Application");
    // The address is as unreachable as the ones above, so the different wording comes from the
    // database type and not from the kind of failure.
    SignIn("Postgre", "127.0.0.1:1", "someone", "pw");
    ASSERT_EQ(Rec.Count(ukMessage), 1);
    EXPECT_FALSE(LastText().startsWith("The server could not be reached")) << LastText().toStdString();
}
