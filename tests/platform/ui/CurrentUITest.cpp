/*
 * Tests how messages and questions reach a user interface when the caller knows nothing about
 * windows. The free functions go to the object UI() returns, which is the service implementation
 * until SetUI or a TScopedUI installs another. The service one turns a message, question or prompt
 * into an EQvError carrying its text and keeps quiet about progress and status. The installed
 * object is state shared by the tests, so a test that replaces it has to put the default back
 * before it ends.
 */
#include "UserInterface.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A call that raises nothing is recorded as a failure and gives a null string instead of ending
// the test, so the remaining cases in a table still run. Exceptions of other types pass through.
QString RaisedMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EQvError& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no EQvError raised";
    return QString();
}

// A recorder that says when it is destroyed, to see who owns it.
class TProbeUI : public TRecorderUI {
public:
    // Clears the caller's flag here and sets it in the destructor. The flag is held by reference,
    // so it must be declared before whatever owns the probe.
    explicit TProbeUI(bool& destroyed) : FDestroyed(destroyed) { FDestroyed = false; }
    ~TProbeUI() override { FDestroyed = true; }

private:
    bool& FDestroyed;
};

// Goes by the dynamic type, not the address, so it holds for any TServiceUI object that a scope or
// SetUI puts in place.
bool IsDefault(TUserInterface& ui)
{
    return dynamic_cast<TServiceUI*>(&ui) != nullptr;
}

} // namespace

TEST(ServiceUI, EveryQuestionRaisesWithItsText)
{
    const struct {
        const char* name;
        std::function<void(TServiceUI&)> call;
        QString message;
    } cases[] = {
        {"message", [](TServiceUI& ui) { ui.ShowMessage(QStringLiteral("Unable to connect in GateClose.")); },
         QStringLiteral("Unable to connect in GateClose.")},
        {"question",
         [](TServiceUI& ui) {
             ui.MessageDlg(QStringLiteral("Do you want to remove the application"), mtConfirmation,
                           mbYesNo, mbNo);
         },
         QStringLiteral("Do you want to remove the application")},
        {"prompt",
         [](TServiceUI& ui) {
             QString v;
             ui.InputQuery(QStringLiteral("Rename"), QStringLiteral("New name"), v);
         },
         QStringLiteral("New name")},
        {"prompt without a prompt text",
         [](TServiceUI& ui) {
             // With a null prompt the caption takes its place, so the error still says what was
             // asked: "Rename" here, where the case above gives "New name".
             QString v;
             ui.InputQuery(QStringLiteral("Rename"), QString(), v);
         },
         QStringLiteral("Rename")},
        {"password",
         [](TServiceUI& ui) {
             QString v;
             ui.InputPassword(QStringLiteral("Sign in"), QStringLiteral("Password"), v);
         },
         QStringLiteral("Password")},
        {"input box",
         [](TServiceUI& ui) { ui.InputBox(QStringLiteral("c"), QStringLiteral("Folder"), QStringLiteral("x")); },
         QStringLiteral("Folder")},
        {"message with markup and line breaks",
         [](TServiceUI& ui) { ui.ShowMessage(QStringLiteral("a < b\nline 2")); },
         QStringLiteral("a < b\nline 2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TServiceUI ui;
        EXPECT_EQ(RaisedMessage([&] { c.call(ui); }), c.message);
    }
}

TEST(ServiceUI, ProgressAndStatusAreSilent)
{
    TServiceUI ui;
    // Engine code can report progress without checking first whether anyone is watching.
    EXPECT_NO_THROW({
        ui.ProgressStart(QStringLiteral("Exporting"), 10);
        ui.ProgressPosition(5);
        ui.ProgressEnd();
        ui.ShowStatus(QStringLiteral("Please wait..."));
        ui.ProcessMessages();
    });
}

TEST(CurrentUI, DefaultsToTheServiceImplementation)
{
    // Relies on earlier tests having restored the default; the checks below mean nothing with a
    // recorder still installed.
    ASSERT_TRUE(IsDefault(UI()));
    EXPECT_EQ(&UI(), &UI());
    // Engine code reaching a message without a window fails with the message, it does not crash.
    EXPECT_EQ(RaisedMessage([] { ShowMessage(QStringLiteral("no window")); }), QStringLiteral("no window"));
    EXPECT_EQ(RaisedMessage([] { MessageDlg(QStringLiteral("sure?"), mtConfirmation, mbYesNo); }),
              QStringLiteral("sure?"));
    EXPECT_NO_THROW(ShowStatus(QStringLiteral("quiet")));
}

TEST(CurrentUI, FreeFunctionsForwardToTheInstalledOne)
{
    // Declared before the scope because locals are destroyed in reverse order: the previous
    // implementation is back before the recorder goes away.
    TRecorderUI rec;
    TScopedUI scope(rec);
    ASSERT_EQ(&UI(), &rec);
    EXPECT_EQ(&scope.Get(), &rec);

    ShowMessage(QStringLiteral("m"));
    // One answer is queued, and q1 takes it. q2 and q3 find the queue empty and get their default
    // button.
    rec.QueueAnswer(mrCancel);
    EXPECT_EQ(MessageDlg(QStringLiteral("q1"), mtConfirmation, mbYesNoCancel), mrCancel);
    // Without a default button the VCL choice applies: Yes before No.
    EXPECT_EQ(MessageDlg(QStringLiteral("q2"), mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("q3"), mtConfirmation, mbYesNo, mbNo), mrNo);

    rec.QueueInput(QStringLiteral("typed"));
    rec.QueueInput(QStringLiteral("pw"));
    rec.QueueInput(QStringLiteral("boxed"));
    QString v;
    EXPECT_TRUE(InputQuery(QStringLiteral("c"), QStringLiteral("p"), v));
    EXPECT_EQ(v, QStringLiteral("typed"));
    EXPECT_TRUE(InputPassword(QStringLiteral("c"), QStringLiteral("pwd"), v));
    EXPECT_EQ(v, QStringLiteral("pw"));
    EXPECT_EQ(InputBox(QStringLiteral("c"), QStringLiteral("box"), QStringLiteral("d")), QStringLiteral("boxed"));
    ShowStatus(QStringLiteral("s"));
    ProcessMessages();

    // Prompts are listed by their prompt text, not by the caption "c", and ProcessMessages adds no
    // text.
    EXPECT_EQ(rec.Texts(), (QStringList{QStringLiteral("m"), QStringLiteral("q1"), QStringLiteral("q2"),
                                        QStringLiteral("q3"), QStringLiteral("p"), QStringLiteral("pwd"),
                                        QStringLiteral("box"), QStringLiteral("s")}));
    // Index 2 is q2, after m and q1. The caller named no default, so this is the button chosen for
    // it.
    EXPECT_EQ(rec.Messages()[2].defaultButton, mbYes);
}

TEST(CurrentUI, ScopesNestAndRestore)
{
    bool outerGone = false;
    bool innerGone = false;
    {
        // Passing a unique_ptr makes the scope the owner, so the probe dies with it. The middle
        // scope below gets a reference and leaves its recorder alone.
        TScopedUI outer(std::make_unique<TProbeUI>(outerGone));
        TUserInterface* outerUI = &UI();
        EXPECT_EQ(outerUI, &outer.Get());
        EXPECT_FALSE(IsDefault(*outerUI));
        {
            TRecorderUI borrowed;
            TScopedUI middle(borrowed);
            EXPECT_EQ(&UI(), &borrowed);
            {
                TScopedUI inner(std::make_unique<TProbeUI>(innerGone));
                EXPECT_NE(&UI(), &borrowed);
                EXPECT_NE(&UI(), outerUI);
            }
            // The inner scope both destroyed its own probe and put the borrowed recorder back, not
            // the outermost one.
            EXPECT_TRUE(innerGone);
            EXPECT_EQ(&UI(), &borrowed);
        }
        // The outer one survived being shadowed.
        EXPECT_FALSE(outerGone);
        EXPECT_EQ(&UI(), outerUI);
    }
    EXPECT_TRUE(outerGone);
    EXPECT_TRUE(IsDefault(UI()));
}

TEST(CurrentUI, ScopeWithNothingInstallsTheDefault)
{
    TRecorderUI rec;
    TScopedUI outer(rec);
    {
        // An empty pointer installs a default instead of leaving UI() with nothing to return, so
        // the outer recorder is shadowed until this scope ends.
        TScopedUI none(std::unique_ptr<TUserInterface>{});
        EXPECT_TRUE(IsDefault(UI()));
        EXPECT_TRUE(IsDefault(none.Get()));
    }
    EXPECT_EQ(&UI(), &rec);
}

TEST(CurrentUI, SetUIHandsBackThePreviousOne)
{
    bool firstGone = false;
    bool secondGone = false;

    // The null result means no replacement was installed; the built-in default is not handed out.
    EXPECT_EQ(SetUI(std::make_unique<TProbeUI>(firstGone)), nullptr);
    TUserInterface* first = &UI();
    EXPECT_FALSE(IsDefault(*first));

    // The replaced object now belongs to the caller, so the first probe lives until previous is
    // reset.
    std::unique_ptr<TUserInterface> previous = SetUI(std::make_unique<TProbeUI>(secondGone));
    EXPECT_EQ(previous.get(), first);
    EXPECT_FALSE(firstGone);
    previous.reset();
    EXPECT_TRUE(firstGone);

    {
        // A scope over an installed implementation keeps it alive and puts it back.
        TRecorderUI rec;
        TScopedUI scope(rec);
        EXPECT_EQ(&UI(), &rec);
    }
    EXPECT_FALSE(secondGone);

    // Null brings the default back, which also cleans up for later tests. The second probe moves
    // into previous and is still alive until the reset.
    previous = SetUI(nullptr);
    EXPECT_TRUE(IsDefault(UI()));
    EXPECT_FALSE(secondGone);
    previous.reset();
    EXPECT_TRUE(secondGone);
}
