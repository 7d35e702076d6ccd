/*
 * Keeps one process-wide current user interface and routes the free dialog functions to it, so
 * callers hold no interface object of their own. Button sets are normalised first (empty becomes
 * OK), and the default or cancel button is then picked by a fixed preference. SetUI and TScopedUI
 * swap the two globals behind UI(); each guard stores only the state it found, so they have to be
 * unwound in reverse order. TServiceUI turns messages and prompts into EQvError. TRecorderUI
 * records a dialog first and then answers from one queue shared by questions and prompts, so the
 * script's order must match the order of the dialogs.
 */
#include "UserInterface.h"

#include "Errors.h"

#include <utility>

// ---------------------------------------------------------------------------------------------
// Buttons and results

QList<TMsgDlgBtn> TMsgDlgButtons::Buttons() const
{
    // The loop counts through the enumerators, so it relies on consecutive values from mbYes to
    // mbClose; a button declared after mbClose would be left out unless the bound moves too. An
    // empty set gives an empty list.
    QList<TMsgDlgBtn> list;
    for (int b = mbYes; b <= mbClose; ++b)
        if (Contains(TMsgDlgBtn(b)))
            list.append(TMsgDlgBtn(b));
    return list;
}

TModalResult ModalResultOf(TMsgDlgBtn button)
{
    // The two enums are numbered differently, so a cast would not do: mbOK is 2, and 2 as a
    // TModalResult is mrCancel.
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    }
    // Reached only by a value that is none of the named buttons.
    return mrNone;
}

TMsgDlgButtons EffectiveButtons(TMsgDlgButtons buttons)
{
    return buttons.IsEmpty() ? TMsgDlgButtons(mbOK) : buttons;
}

TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons)
{
    // Normalising first guarantees at least one button, which first() below needs: it must not be
    // called on an empty list.
    buttons = EffectiveButtons(buttons);
    // This is a preference order, not the enum's: mbAbortRetryIgnore gives mbRetry although
    // mbAbort is shown first. mbAbortIgnore holds none of the three and falls through to its first
    // button, mbAbort.
    for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
        if (buttons.Contains(b))
            return b;
    return buttons.Buttons().first();
}

TMsgDlgBtn EffectiveDefaultButton(TMsgDlgButtons buttons, TMsgDlgBtn requested)
{
    // The test uses the effective set, so mbOK requested with an empty set is kept, while mbYes
    // requested with mbOKCancel falls back to mbOK.
    return EffectiveButtons(buttons).Contains(requested) ? requested : DefaultButtonOf(buttons);
}

bool CancelButtonOf(TMsgDlgButtons buttons, TMsgDlgBtn& button)
{
    buttons = EffectiveButtons(buttons);
    // mbYesNo gives mbNo. mbAbortRetryIgnore matches nothing and leaves `button` as the caller
    // passed it, so the return value has to be checked before `button` is used.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (buttons.Contains(b)) {
            button = b;
            return true;
        }
    return false;
}

QString MsgDlgBtnName(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("Yes");
    case mbNo: return QStringLiteral("No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("Abort");
    case mbRetry: return QStringLiteral("Retry");
    case mbIgnore: return QStringLiteral("Ignore");
    case mbAll: return QStringLiteral("All");
    case mbNoToAll: return QStringLiteral("NoToAll");
    case mbYesToAll: return QStringLiteral("YesToAll");
    case mbHelp: return QStringLiteral("Help");
    case mbClose: return QStringLiteral("Close");
    }
    return QString::number(int(button));
}

QString ModalResultName(TModalResult result)
{
    switch (result) {
    case mrNone: return QStringLiteral("None");
    case mrOk: return QStringLiteral("Ok");
    case mrCancel: return QStringLiteral("Cancel");
    case mrAbort: return QStringLiteral("Abort");
    case mrRetry: return QStringLiteral("Retry");
    case mrIgnore: return QStringLiteral("Ignore");
    case mrYes: return QStringLiteral("Yes");
    case mrNo: return QStringLiteral("No");
    case mrClose: return QStringLiteral("Close");
    case mrHelp: return QStringLiteral("Help");
    case mrAll: return QStringLiteral("All");
    case mrNoToAll: return QStringLiteral("NoToAll");
    case mrYesToAll: return QStringLiteral("YesToAll");
    }
    // Values without a name, such as 10 or 11, which the enum skips, appear as their number.
    return QString::number(int(result));
}

// ---------------------------------------------------------------------------------------------
// The seam and the current implementation

TUserInterface::~TUserInterface() = default;

QString TUserInterface::InputBox(const QString& caption, const QString& prompt,
                                 const QString& defaultValue)
{
    // InputQuery works on a copy, so the caller's default stays intact. An exception from
    // InputQuery passes through; only a plain cancel gives the default.
    QString value = defaultValue;
    return InputQuery(caption, prompt, value) ? value : defaultValue;
}

namespace {

// gCurrent is what UI() returns (nullptr: the default); gOwned keeps it alive when it was
// handed over by SetUI or an owning TScopedUI, and is empty when a scope merely borrows it.
std::unique_ptr<TUserInterface> gOwned;
TUserInterface* gCurrent = nullptr;

TUserInterface& DefaultUI()
{
    // Built on the first call and kept until the program exits, so UI() can hand out a reference
    // even when nothing was ever installed.
    static TServiceUI service;
    return service;
}

} // namespace

TUserInterface& UI()
{
    return gCurrent ? *gCurrent : DefaultUI();
}

std::unique_ptr<TUserInterface> SetUI(std::unique_ptr<TUserInterface> ui)
{
    // The old owner is moved out before gOwned is assigned; otherwise the assignment would destroy
    // the implementation that is to be handed back.
    std::unique_ptr<TUserInterface> previous = std::move(gOwned);
    gOwned = std::move(ui);
    // A null `ui` makes gCurrent null as well, which UI() reads as the default.
    gCurrent = gOwned.get();
    return previous;
}

// The initialisers save both globals before the body overwrites them. Both are needed: when the
// outer scope merely borrowed its interface, FPreviousOwned is empty and only FPrevious still
// points to it.
TScopedUI::TScopedUI(std::unique_ptr<TUserInterface> ui)
    : FPreviousOwned(std::move(gOwned)), FPrevious(gCurrent)
{
    gOwned = std::move(ui);
    gCurrent = gOwned.get();
    // Goes through UI() rather than gCurrent, so a null `ui` makes Get() return the default
    // service instead of dereferencing null.
    FCurrent = &UI();
}

TScopedUI::TScopedUI(TUserInterface& ui) : FPreviousOwned(std::move(gOwned)), FPrevious(gCurrent)
{
    // gOwned was emptied by the initialiser and stays empty, so nothing here will delete the
    // borrowed object.
    gCurrent = &ui;
    FCurrent = &ui;
}

TScopedUI::~TScopedUI()
{
    // Assigning gOwned destroys the implementation this guard owned, if any, and gives ownership
    // back to the outer scope. gCurrent is restored from its own saved pointer because a borrowed
    // or default interface cannot be derived from gOwned.
    gOwned = std::move(FPreviousOwned);
    gCurrent = FPrevious;
}

void ShowMessage(const QString& text)
{
    UI().ShowMessage(text);
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return UI().MessageDlg(text, type, buttons, DefaultButtonOf(buttons));
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        TMsgDlgBtn defaultButton)
{
    return UI().MessageDlg(text, type, buttons, defaultButton);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return UI().InputQuery(caption, prompt, value);
}

bool InputPassword(const QString& caption, const QString& prompt, QString& value)
{
    return UI().InputPassword(caption, prompt, value);
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    return UI().InputBox(caption, prompt, defaultValue);
}

bool FileDialog(bool save, QString& fileName)
{
    return UI().FileDialog(save, fileName);
}

void ShowStatus(const QString& text)
{
    UI().ShowStatus(text);
}

void ProcessMessages()
{
    UI().ProcessMessages();
}

// ---------------------------------------------------------------------------------------------
// TServiceUI

namespace {

// Being noreturn lets the bool overrides below end with this call and have no return statement.
[[noreturn]] void RaisePrompt(const QString& caption, const QString& prompt)
{
    throw EQvError(prompt.isEmpty() ? caption : prompt);
}

} // namespace

void TServiceUI::ShowMessage(const QString& text)
{
    throw EQvError(text);
}

TModalResult TServiceUI::MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn)
{
    throw EQvError(text);
}

bool TServiceUI::InputQuery(const QString& caption, const QString& prompt, QString&)
{
    RaisePrompt(caption, prompt);
}

bool TServiceUI::InputPassword(const QString& caption, const QString& prompt, QString&)
{
    RaisePrompt(caption, prompt);
}

bool TServiceUI::FileDialog(bool save, QString&)
{
    // With an empty prompt, RaisePrompt uses the caption, so the error text is "Save" or "Open".
    RaisePrompt(save ? QStringLiteral("Save") : QStringLiteral("Open"), QString());
}

void TServiceUI::ProgressStart(const QString&, int) {}
void TServiceUI::ProgressPosition(int) {}
void TServiceUI::ProgressEnd() {}
void TServiceUI::ShowStatus(const QString&) {}
void TServiceUI::ProcessMessages() {}

// ---------------------------------------------------------------------------------------------
// TRecorderUI

void TRecorderUI::ShowMessage(const QString& text)
{
    // A message takes nothing from the script: it is answered mrOk even in strict mode, and queued
    // entries stay for the next question or prompt.
    TUIRecord r;
    r.kind = ukMessage;
    r.text = text;
    r.type = mtCustom;
    r.buttons = mbOK;
    r.defaultButton = mbOK;
    r.answer = mrOk;
    FRecords.append(r);
}

TModalResult TRecorderUI::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                     TMsgDlgBtn defaultButton)
{
    TUIRecord r;
    r.kind = ukQuestion;
    r.text = text;
    r.type = type;
    r.buttons = EffectiveButtons(buttons);
    r.defaultButton = EffectiveDefaultButton(buttons, defaultButton);
    // Appended before the script is looked at, so a dialog that raises below is still on record,
    // with its answer left at mrNone.
    FRecords.append(r);

    // The answer for an empty queue in non-strict mode; a scripted entry replaces it.
    TModalResult answer = ModalResultOf(r.defaultButton);
    if (!FQueue.empty()) {
        TEntry e = FQueue.front();
        // The entry is consumed before it is checked, so one that does not fit is gone from the
        // queue after the exception.
        FQueue.pop_front();
        if (e.kind != ekAnswer)
            throw EQvError(QStringLiteral("scripted input given where a question was asked: ") + text);
        // Compares modal results, not buttons, because the script holds results. For mbYesNo, mrNo
        // is accepted and mrCancel raises, even though Escape would be answered by mbNo there.
        bool isButton = false;
        for (TMsgDlgBtn b : r.buttons.Buttons())
            isButton = isButton || ModalResultOf(b) == e.answer;
        if (!isButton)
            throw EQvError(QStringLiteral("scripted answer %1 is not a button of: %2")
                               .arg(ModalResultName(e.answer), text));
        answer = e.answer;
    } else if (FStrict) {
        throw EQvError(QStringLiteral("no scripted answer for: ") + text);
    }
    // Updates the stored record, since `r` was copied into the list before the answer was known.
    FRecords.last().answer = answer;
    return answer;
}

// Shared by text, password and file prompts. It records the prompt, takes at most one script
// entry, and writes `value` only on acceptance, so a cancel or an exception leaves the caller's
// text as it was.
bool TRecorderUI::Prompt(TUIRecordKind kind, const QString& caption, const QString& prompt,
                         QString& value)
{
    TUIRecord r;
    r.kind = kind;
    r.text = prompt;
    r.caption = caption;
    r.buttons = mbOKCancel;
    r.defaultButton = mbOK;
    // A password's starting value is left out of the record, so it cannot show up in what a test
    // prints or compares.
    if (kind != ukPassword)
        r.value = value;
    FRecords.append(r);

    bool accepted = false;
    // Starts as the shown value, so a scripted mrOk accepts it unchanged; only an ekInput entry
    // replaces it.
    QString typed = value;
    if (!FQueue.empty()) {
        TEntry e = FQueue.front();
        FQueue.pop_front();
        switch (e.kind) {
        case ekInput:
            accepted = true;
            typed = e.value;
            break;
        case ekCancel:
            break;
        case ekAnswer:
            // Only OK and Cancel close a prompt, so for example a queued mrYes raises here instead
            // of counting as acceptance.
            if (e.answer != mrOk && e.answer != mrCancel)
                throw EQvError(QStringLiteral("scripted answer %1 does not answer the prompt: %2")
                                   .arg(ModalResultName(e.answer), prompt));
            accepted = e.answer == mrOk;
            break;
        }
    } else if (FStrict) {
        throw EQvError(QStringLiteral("no scripted answer for: ") + prompt);
    }
    FRecords.last().answer = accepted ? mrOk : mrCancel;
    if (accepted)
        value = typed;
    return accepted;
}

bool TRecorderUI::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return Prompt(ukInput, caption, prompt, value);
}

bool TRecorderUI::InputPassword(const QString& caption, const QString& prompt, QString& value)
{
    return Prompt(ukPassword, caption, prompt, value);
}

bool TRecorderUI::FileDialog(bool save, QString& fileName)
{
    // The prompt is empty, so the record is told apart by its caption; `fileName` is recorded as
    // the starting value.
    return Prompt(ukFileDialog, save ? QStringLiteral("Save") : QStringLiteral("Open"), QString(), fileName);
}

void TRecorderUI::ProgressStart(const QString& caption, int max)
{
    // Remembered because later calls bring no range: after a start with max 100,
    // ProgressPosition(40) records position 40 with max 100.
    FProgressMax = max;
    TUIRecord r;
    r.kind = ukProgressStart;
    r.caption = caption;
    r.max = max;
    FRecords.append(r);
}

void TRecorderUI::ProgressPosition(int position)
{
    TUIRecord r;
    r.kind = ukProgressPosition;
    r.position = position;
    r.max = FProgressMax;
    FRecords.append(r);
}

void TRecorderUI::ProgressEnd()
{
    TUIRecord r;
    r.kind = ukProgressEnd;
    r.max = FProgressMax;
    FRecords.append(r);
    // Reset after the record is stored, so the end record still carries the run's range while a
    // position reported outside a run gets 0.
    FProgressMax = 0;
}

void TRecorderUI::ShowStatus(const QString& text)
{
    TUIRecord r;
    r.kind = ukStatus;
    r.text = text;
    FRecords.append(r);
}

void TRecorderUI::QueueAnswer(TModalResult answer)
{
    FQueue.push_back({ekAnswer, answer, QString()});
}

void TRecorderUI::QueueInput(const QString& value)
{
    // mrOk merely fills the field; for an ekInput entry Prompt uses the text and does not read the
    // answer.
    FQueue.push_back({ekInput, mrOk, value});
}

void TRecorderUI::QueueCancel()
{
    FQueue.push_back({ekCancel, mrCancel, QString()});
}

const TUIRecord& TRecorderUI::Last() const
{
    if (FRecords.isEmpty())
        throw EQvError(QStringLiteral("nothing was shown"));
    return FRecords.last();
}

int TRecorderUI::Count(TUIRecordKind kind) const
{
    int n = 0;
    for (const TUIRecord& r : FRecords)
        n += r.kind == kind ? 1 : 0;
    return n;
}

QStringList TRecorderUI::Texts() const
{
    // Keeps one text per remaining record, including empty ones, so positions in the result follow
    // the order in which things were shown.
    QStringList texts;
    for (const TUIRecord& r : FRecords)
        if (r.kind != ukProgressStart && r.kind != ukProgressPosition && r.kind != ukProgressEnd)
            texts.append(r.text);
    return texts;
}

QStringList TRecorderUI::Texts(TUIRecordKind kind) const
{
    QStringList texts;
    for (const TUIRecord& r : FRecords)
        if (r.kind == kind)
            texts.append(r.text);
    return texts;
}
