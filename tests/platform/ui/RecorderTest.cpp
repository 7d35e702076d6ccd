/*
 * Tests the recorder that takes the place of a user interface in tests. A call adds a TUIRecord
 * first; a question or prompt then takes the next entry from a single queue of scripted answers.
 * With the queue empty, a question gets its default button and a prompt is cancelled, unless the
 * recorder is strict, when an EQvError is raised. Because recording comes first, a call that
 * raised can still be examined through Last(). Records and scripted answers are cleared
 * separately.
 */
#include "UserInterface.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `call` expecting EQvError and gives its message.
QString RaisedMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EQvError& e) {
        return e.Message();
    }
    // The test goes on after this, and the null string also fails the caller's comparison, which
    // shows the expected text.
    ADD_FAILURE() << "no EQvError raised";
    return QString();
}

} // namespace

TEST(RecorderUI, KeepsEverythingShownInOrder)
{
    TRecorderUI rec;
    // Questions and prompts share one queue, so the script follows the order of the calls: mrNo
    // for the question, then the two texts. The status, progress and message calls before the
    // question take nothing from it.
    rec.QueueAnswer(mrNo);
    rec.QueueInput(QStringLiteral("typed"));
    rec.QueueInput(QStringLiteral("secret"));

    rec.ShowStatus(QStringLiteral("Please wait..."));
    rec.ProgressStart(QStringLiteral("Creating tables"), 3);
    rec.ProgressPosition(1);
    rec.ProgressPosition(3);
    rec.ProgressEnd();
    rec.ShowMessage(QStringLiteral("Application created"));
    EXPECT_EQ(rec.MessageDlg(QStringLiteral("Do you want to remove the application"), mtConfirmation,
                             mbYesNo, mbNo),
              mrNo);
    QString name = QStringLiteral("start");
    EXPECT_TRUE(rec.InputQuery(QStringLiteral("Rename"), QStringLiteral("New name"), name));
    EXPECT_EQ(name, QStringLiteral("typed"));
    // Preset on purpose, so that the check for an empty recorded value covers the preset as well
    // as the typed password.
    QString pwd = QStringLiteral("old secret");
    EXPECT_TRUE(rec.InputPassword(QStringLiteral("Sign in"), QStringLiteral("Password"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("secret"));

    const QList<TUIRecord>& m = rec.Messages();
    // One status, one start, two positions, one end, one message, one question and two prompts
    // make 9. The assertions also guard the indexing below.
    ASSERT_EQ(rec.Count(), 9);
    ASSERT_EQ(m.size(), 9);

    EXPECT_EQ(m[0].kind, ukStatus);
    EXPECT_EQ(m[0].text, QStringLiteral("Please wait..."));

    EXPECT_EQ(m[1].kind, ukProgressStart);
    EXPECT_EQ(m[1].caption, QStringLiteral("Creating tables"));
    EXPECT_EQ(m[1].max, 3);
    EXPECT_EQ(m[2].kind, ukProgressPosition);
    EXPECT_EQ(m[2].position, 1);
    // The position call passes only 1; the maximum of 3 is copied from the start of the run.
    EXPECT_EQ(m[2].max, 3);
    EXPECT_EQ(m[3].position, 3);
    EXPECT_EQ(m[4].kind, ukProgressEnd);

    EXPECT_EQ(m[5].kind, ukMessage);
    EXPECT_EQ(m[5].text, QStringLiteral("Application created"));
    // A message is recorded like a box with a single OK button that was pressed, although nothing
    // was scripted for it.
    EXPECT_EQ(m[5].buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(m[5].answer, mrOk);

    EXPECT_EQ(m[6].kind, ukQuestion);
    EXPECT_EQ(m[6].text, QStringLiteral("Do you want to remove the application"));
    EXPECT_EQ(m[6].type, mtConfirmation);
    EXPECT_EQ(m[6].buttons, mbYesNo);
    EXPECT_EQ(m[6].defaultButton, mbNo);
    EXPECT_EQ(m[6].answer, mrNo);

    EXPECT_EQ(m[7].kind, ukInput);
    EXPECT_EQ(m[7].caption, QStringLiteral("Rename"));
    EXPECT_EQ(m[7].text, QStringLiteral("New name"));
    // The value is what the prompt offered, "start", not the scripted "typed" that went back to
    // the caller.
    EXPECT_EQ(m[7].value, QStringLiteral("start"));
    EXPECT_EQ(m[7].answer, mrOk);

    EXPECT_EQ(m[8].kind, ukPassword);
    EXPECT_EQ(m[8].text, QStringLiteral("Password"));
    // A password, typed or preset, is not kept.
    EXPECT_TRUE(m[8].value.isEmpty());
    EXPECT_EQ(&rec.Last(), &m[8]);

    // Nine records give five texts, because the progress calls are left out, even the caption
    // "Creating tables".
    EXPECT_EQ(rec.Texts(), (QStringList{QStringLiteral("Please wait..."),
                                        QStringLiteral("Application created"),
                                        QStringLiteral("Do you want to remove the application"),
                                        QStringLiteral("New name"), QStringLiteral("Password")}));
    EXPECT_EQ(rec.Texts(ukQuestion), QStringList{QStringLiteral("Do you want to remove the application")});
    EXPECT_EQ(rec.Count(ukProgressPosition), 2);
    EXPECT_EQ(rec.Count(ukMessage), 1);
}

TEST(RecorderUI, ScriptedAnswersAreTakenFirstInFirstOut)
{
    TRecorderUI rec;
    // The six entries go, in this order, to the first question, p1, the second question, p2, p3
    // and p4. A call added or removed below shifts every later answer.
    rec.QueueAnswer(mrRetry);
    rec.QueueCancel();
    rec.QueueAnswer(mrAbort);
    rec.QueueInput(QString()); // an accepted empty text is not a cancel
    rec.QueueAnswer(mrOk);     // a prompt accepted as shown
    // For a prompt, mrCancel works like QueueCancel. Both ways are covered, p1 with one and p4
    // with the other.
    rec.QueueAnswer(mrCancel);
    EXPECT_EQ(rec.PendingAnswers(), 6);

    const TMsgDlgButtons abortRetry{mbAbort, mbRetry};
    EXPECT_EQ(rec.MessageDlg(QStringLiteral("lost"), mtError, abortRetry, mbRetry), mrRetry);
    QString v = QStringLiteral("keep");
    EXPECT_FALSE(rec.InputQuery(QString(), QStringLiteral("p1"), v));
    EXPECT_EQ(v, QStringLiteral("keep"));
    // The cancel is recorded as mrCancel, while a call that raised for lack of an answer keeps
    // mrNone.
    EXPECT_EQ(rec.Last().answer, mrCancel);
    EXPECT_EQ(rec.MessageDlg(QStringLiteral("lost"), mtError, abortRetry, mbRetry), mrAbort);
    EXPECT_TRUE(rec.InputQuery(QString(), QStringLiteral("p2"), v));
    EXPECT_EQ(v, QString());
    v = QStringLiteral("as shown");
    EXPECT_TRUE(rec.InputPassword(QString(), QStringLiteral("p3"), v));
    EXPECT_EQ(v, QStringLiteral("as shown"));
    // p4 is cancelled, so InputBox returns its default. The record has the kind ukInput, the same
    // as for InputQuery.
    EXPECT_EQ(rec.InputBox(QString(), QStringLiteral("p4"), QStringLiteral("fallback")),
              QStringLiteral("fallback"));
    EXPECT_EQ(rec.Last().kind, ukInput);
    EXPECT_EQ(rec.Last().value, QStringLiteral("fallback"));
    EXPECT_EQ(rec.PendingAnswers(), 0);
}

TEST(RecorderUI, EmptyQueueAnswersTheDefaultButtonAndCancelsPrompts)
{
    // Requesting mbOK from a Yes/No question gives mrYes and records mbYes. An empty set of
    // buttons is treated as OK alone, so mbNo there becomes mbOK and the answer mrOk.
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn requested;
        TModalResult answer;
        TMsgDlgBtn recordedDefault;
    } cases[] = {
        {mbYesNo, mbNo, mrNo, mbNo},
        {mbYesNoCancel, mbCancel, mrCancel, mbCancel},
        {TMsgDlgButtons{mbAbort, mbRetry}, mbRetry, mrRetry, mbRetry},
        {mbYesNo, mbOK, mrYes, mbYes}, // a default outside the set falls back as VCL does
        {TMsgDlgButtons{}, mbNo, mrOk, mbOK},
    };
    TRecorderUI rec;
    for (const auto& c : cases) {
        SCOPED_TRACE(ModalResultName(c.answer).toStdString());
        EXPECT_EQ(rec.MessageDlg(QStringLiteral("q"), mtWarning, c.buttons, c.requested), c.answer);
        EXPECT_EQ(rec.Last().defaultButton, c.recordedDefault);
        EXPECT_EQ(rec.Last().answer, c.answer);
    }
    // Belongs to the last row of the table: the empty set was recorded as the OK button actually
    // offered.
    EXPECT_EQ(rec.Last().buttons, TMsgDlgButtons(mbOK));

    QString v = QStringLiteral("unchanged");
    // The prompt returns false and leaves v alone, so code under test takes its cancel path unless
    // a test scripts an input.
    EXPECT_FALSE(rec.InputQuery(QStringLiteral("c"), QStringLiteral("p"), v));
    EXPECT_FALSE(rec.InputPassword(QStringLiteral("c"), QStringLiteral("p"), v));
    EXPECT_EQ(v, QStringLiteral("unchanged"));
    EXPECT_EQ(rec.InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    EXPECT_EQ(rec.Last().answer, mrCancel);
}

TEST(RecorderUI, StrictRaisesWhenNoAnswerIsScripted)
{
    // Strict makes a forgotten answer fail with the text of the question, where the default button
    // would let the test carry on unnoticed.
    TRecorderUI rec(true);
    EXPECT_TRUE(rec.Strict());

    EXPECT_EQ(RaisedMessage([&] { rec.MessageDlg(QStringLiteral("Overwrite the file?"), mtConfirmation,
                                                 mbYesNo, mbNo); }),
              QStringLiteral("no scripted answer for: Overwrite the file?"));
    // The question was recorded before raising, without an answer.
    EXPECT_EQ(rec.Last().kind, ukQuestion);
    EXPECT_EQ(rec.Last().answer, mrNone);

    QString v = QStringLiteral("v");
    EXPECT_EQ(RaisedMessage([&] { rec.InputQuery(QStringLiteral("c"), QStringLiteral("Folder"), v); }),
              QStringLiteral("no scripted answer for: Folder"));
    EXPECT_EQ(RaisedMessage([&] { rec.InputPassword(QStringLiteral("c"), QStringLiteral("Password"), v); }),
              QStringLiteral("no scripted answer for: Password"));
    // None of the raising prompts wrote to v, yet all three calls were recorded.
    EXPECT_EQ(v, QStringLiteral("v"));
    EXPECT_EQ(rec.Count(), 3);

    // Messages and scripted questions go through as usual.
    rec.ShowMessage(QStringLiteral("done"));
    rec.QueueAnswer(mrYes);
    EXPECT_EQ(rec.MessageDlg(QStringLiteral("again?"), mtConfirmation, mbYesNo, mbNo), mrYes);

    // Can be switched off on a recorder in use: the same question now gets its default, mrNo, from
    // the empty queue.
    rec.SetStrict(false);
    EXPECT_EQ(rec.MessageDlg(QStringLiteral("again?"), mtConfirmation, mbYesNo, mbNo), mrNo);
}

TEST(RecorderUI, ScriptThatDoesNotFitTheDialogRaises)
{
    // An entry must suit the kind of dialog that takes it. QueueCancel is meant for prompts, so a
    // question refuses it even when Cancel is among its buttons, and that button needs
    // QueueAnswer(mrCancel) instead.
    const struct {
        const char* name;
        std::function<void(TRecorderUI&)> script;
        std::function<void(TRecorderUI&)> dialog;
        QString message;
    } cases[] = {
        {"answer that is not a button",
         [](TRecorderUI& r) { r.QueueAnswer(mrCancel); },
         [](TRecorderUI& r) { r.MessageDlg(QStringLiteral("Continue?"), mtWarning, mbYesNo, mbNo); },
         QStringLiteral("scripted answer Cancel is not a button of: Continue?")},
        {"input for a question",
         [](TRecorderUI& r) { r.QueueInput(QStringLiteral("x")); },
         [](TRecorderUI& r) { r.MessageDlg(QStringLiteral("Continue?"), mtWarning, mbYesNo, mbNo); },
         QStringLiteral("scripted input given where a question was asked: Continue?")},
        {"cancel for a question",
         [](TRecorderUI& r) { r.QueueCancel(); },
         [](TRecorderUI& r) { r.MessageDlg(QStringLiteral("Continue?"), mtWarning, mbYesNoCancel, mbNo); },
         QStringLiteral("scripted input given where a question was asked: Continue?")},
        {"question answer for a prompt",
         [](TRecorderUI& r) { r.QueueAnswer(mrYes); },
         [](TRecorderUI& r) {
             QString v;
             r.InputQuery(QStringLiteral("c"), QStringLiteral("Name"), v);
         },
         QStringLiteral("scripted answer Yes does not answer the prompt: Name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that the counts below start from zero.
        TRecorderUI rec;
        c.script(rec);
        EXPECT_EQ(RaisedMessage([&] { c.dialog(rec); }), c.message);
        // The unsuitable entry is used up although the call raised, so it does not come back for
        // the next dialog.
        EXPECT_EQ(rec.PendingAnswers(), 0);
        EXPECT_EQ(rec.Count(), 1);
        EXPECT_EQ(rec.Last().answer, mrNone);
    }
}

TEST(RecorderUI, ClearForgetsRecordsButKeepsTheScript)
{
    TRecorderUI rec;
    // With no records there is nothing to refer to, so Last() raises instead of returning a
    // reference.
    EXPECT_EQ(RaisedMessage([&] { rec.Last(); }), QStringLiteral("nothing was shown"));

    rec.ShowMessage(QStringLiteral("one"));
    rec.QueueAnswer(mrYes);
    // Lets a test drop the records made during its preparation without losing answers queued for
    // the part it checks.
    rec.Clear();
    EXPECT_EQ(rec.Count(), 0);
    EXPECT_TRUE(rec.Texts().isEmpty());
    EXPECT_EQ(rec.PendingAnswers(), 1);
    EXPECT_EQ(rec.MessageDlg(QStringLiteral("two"), mtConfirmation, mbYesNo, mbNo), mrYes);
    EXPECT_EQ(rec.Texts(), QStringList{QStringLiteral("two")});

    rec.QueueAnswer(mrYes);
    // The counterpart of Clear: it empties the queue, so a later question would get its default
    // again.
    rec.ClearAnswers();
    EXPECT_EQ(rec.PendingAnswers(), 0);
}

TEST(RecorderUI, ProgressPositionsCarryTheRunTheyBelongTo)
{
    TRecorderUI rec;
    rec.ProgressPosition(7); // outside a run: recorded, with no range
    rec.ProgressStart(QStringLiteral("first"), 10);
    rec.ProgressPosition(5);
    // Starts a new run although the first was never ended. The position after it has a maximum of
    // 0, not the 10 of the first run.
    rec.ProgressStart(QStringLiteral("second"), 0); // restarted, no known end
    rec.ProgressPosition(2);
    rec.ProgressEnd();

    // Indexes follow the calls: 0 is the stray position, 1 and 3 are the starts, 2 and 4 their
    // positions, and 5 is the end.
    const QList<TUIRecord>& m = rec.Messages();
    ASSERT_EQ(m.size(), 6);
    EXPECT_EQ(m[0].max, 0);
    EXPECT_EQ(m[0].position, 7);
    EXPECT_EQ(m[2].max, 10);
    EXPECT_EQ(m[3].caption, QStringLiteral("second"));
    EXPECT_EQ(m[4].max, 0);
    EXPECT_EQ(m[4].position, 2);
    EXPECT_EQ(m[5].kind, ukProgressEnd);
    EXPECT_TRUE(rec.Texts().isEmpty());
}
