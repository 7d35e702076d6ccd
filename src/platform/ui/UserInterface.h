#pragma once
// The one seam through which engine code talks to the user: message boxes, confirmations,
// prompts, progress and a one-line status text. Engine code calls UI() (or the free functions
// below) and never includes QtWidgets. The window installs a Qt implementation, a session that
// serves without a user keeps the default TServiceUI, which raises instead of waiting for an
// answer nobody will give, and tests install a TRecorderUI.
//
// The vocabulary (TMsgDlgType, TMsgDlgBtn, TModalResult and their values) is the VCL's, so code
// ported from it reads the same and compares results against the same constants.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                  mbYesToAll, mbHelp, mbClose };

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// A set of dialog buttons, one bit per TMsgDlgBtn, with the operations of a Pascal set:
// `{mbYes, mbNo}`, `a + b` (union), `a - b` (difference), `a * b` (intersection), Contains (in).
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() noexcept = default;
    // A single button converts, so `MessageDlg(text, mtError, mbOK)` reads as it did.
    constexpr TMsgDlgButtons(TMsgDlgBtn button) noexcept : FBits(Bit(button)) {}
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) noexcept
    {
        for (TMsgDlgBtn b : buttons)
            FBits |= Bit(b);
    }

    constexpr bool Contains(TMsgDlgBtn button) const noexcept { return (FBits & Bit(button)) != 0; }
    constexpr bool IsEmpty() const noexcept { return FBits == 0; }
    constexpr int Count() const noexcept
    {
        int n = 0;
        for (std::uint32_t bits = FBits; bits != 0; bits &= bits - 1)
            ++n;
        return n;
    }
    constexpr std::uint32_t Bits() const noexcept { return FBits; }

    constexpr TMsgDlgButtons& Include(TMsgDlgBtn button) noexcept
    {
        FBits |= Bit(button);
        return *this;
    }
    constexpr TMsgDlgButtons& Exclude(TMsgDlgBtn button) noexcept
    {
        FBits &= ~Bit(button);
        return *this;
    }

    // The buttons in declaration order (mbYes first), the order VCL lays them out.
    QList<TMsgDlgBtn> Buttons() const;

    constexpr TMsgDlgButtons& operator+=(TMsgDlgButtons other) noexcept
    {
        FBits |= other.FBits;
        return *this;
    }
    constexpr TMsgDlgButtons& operator-=(TMsgDlgButtons other) noexcept
    {
        FBits &= ~other.FBits;
        return *this;
    }
    constexpr TMsgDlgButtons& operator*=(TMsgDlgButtons other) noexcept
    {
        FBits &= other.FBits;
        return *this;
    }
    friend constexpr TMsgDlgButtons operator+(TMsgDlgButtons a, TMsgDlgButtons b) noexcept { return a += b; }
    friend constexpr TMsgDlgButtons operator-(TMsgDlgButtons a, TMsgDlgButtons b) noexcept { return a -= b; }
    friend constexpr TMsgDlgButtons operator*(TMsgDlgButtons a, TMsgDlgButtons b) noexcept { return a *= b; }
    friend constexpr bool operator==(TMsgDlgButtons a, TMsgDlgButtons b) noexcept = default;

private:
    static constexpr std::uint32_t Bit(TMsgDlgBtn button) noexcept
    {
        return std::uint32_t(1) << static_cast<unsigned>(button);
    }

    std::uint32_t FBits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
inline constexpr TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

// The modal result a button closes its dialog with (mbOK -> mrOk, mbHelp -> mrHelp, ...).
TModalResult ModalResultOf(TMsgDlgBtn button);

// The button set a dialog really shows: an empty set shows OK alone, so no dialog is left
// without a way to close it.
TMsgDlgButtons EffectiveButtons(TMsgDlgButtons buttons);

// The button that answers Enter. The requested one when it is in the set; otherwise VCL's own
// choice: OK, else Yes, else Retry, else the first button shown.
TMsgDlgBtn EffectiveDefaultButton(TMsgDlgButtons buttons, TMsgDlgBtn requested);
// The same choice for a dialog asked without a default button.
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons);

// The button that answers Escape and closing the window, as VCL picks it: Cancel, else No,
// else OK. Returns false when the set has none of them; such a dialog ignores Escape and must be
// answered with one of its buttons.
bool CancelButtonOf(TMsgDlgButtons buttons, TMsgDlgBtn& button);

// Names for diagnostics ("Yes", "Cancel", "NoToAll", ...).
QString MsgDlgBtnName(TMsgDlgBtn button);
QString ModalResultName(TModalResult result);

class TUserInterface {
public:
    TUserInterface() = default;
    TUserInterface(const TUserInterface&) = delete;
    TUserInterface& operator=(const TUserInterface&) = delete;
    virtual ~TUserInterface();

    // A plain message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;

    // A question: the answer is the modal result of the button pressed. An implementation takes
    // `defaultButton` through EffectiveDefaultButton, so a default outside the set is harmless.
    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                    TMsgDlgBtn defaultButton) = 0;

    // A one-line prompt: `value` is shown and, when the user accepts, replaced by what was typed.
    // False when cancelled; `value` is then unchanged.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // The same with masked input, for passwords.
    virtual bool InputPassword(const QString& caption, const QString& prompt, QString& value) = 0;
    // A file chosen in an open (Save false) or a save dialog: true with its full name in
    // `fileName` when the user confirms; false when cancelled, `fileName` then unchanged.
    virtual bool FileDialog(bool save, QString& fileName) = 0;
    // InputQuery that gives the typed text, or `defaultValue` when cancelled.
    QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);

    // A long run: a caption and a range 0..max (max <= 0: no known end), then positions, then the
    // end. Starting again while a run is shown replaces it.
    virtual void ProgressStart(const QString& caption, int max) = 0;
    virtual void ProgressPosition(int position) = 0;
    virtual void ProgressEnd() = 0;

    // The one-line status shown while a command runs; an empty text clears it.
    virtual void ShowStatus(const QString& text) = 0;

    // Lets windows repaint and take input during a long run; a no-op where there are none.
    virtual void ProcessMessages() = 0;
};

// The implementation in use. Until one is installed this is a process-wide TServiceUI, so code
// that reaches a question without a window fails with the question's text instead of crashing
// or waiting.
TUserInterface& UI();

// Installs `ui` (nullptr: back to the default TServiceUI) and hands back the previously installed
// one (nullptr when the default, or one borrowed by a TScopedUI, was in use). Meant for the
// program's start, from the main thread.
std::unique_ptr<TUserInterface> SetUI(std::unique_ptr<TUserInterface> ui);

// Installs an implementation for the lifetime of the guard and then puts back exactly what was
// installed before. Guards nest; they and SetUI are undone in reverse order of use.
class TScopedUI {
public:
    explicit TScopedUI(std::unique_ptr<TUserInterface> ui);
    // Borrows `ui`, which must outlive the guard: `TRecorderUI rec; TScopedUI scope(rec);`.
    explicit TScopedUI(TUserInterface& ui);
    ~TScopedUI();
    TScopedUI(const TScopedUI&) = delete;
    TScopedUI& operator=(const TScopedUI&) = delete;

    TUserInterface& Get() const { return *FCurrent; }

private:
    std::unique_ptr<TUserInterface> FPreviousOwned;
    TUserInterface* FPrevious = nullptr;
    TUserInterface* FCurrent = nullptr;
};

// What engine code calls; each forwards to UI().
void ShowMessage(const QString& text);
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        TMsgDlgBtn defaultButton);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
bool InputPassword(const QString& caption, const QString& prompt, QString& value);
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
bool FileDialog(bool save, QString& fileName);
void ShowStatus(const QString& text);
void ProcessMessages();

// A session that serves without a user: every message, question and prompt raises EQvError with
// its text (the prompt, or the caption when the prompt is empty), so the command fails loudly and
// its caller logs the text. Progress, status and ProcessMessages do nothing.
class TServiceUI : public TUserInterface {
public:
    void ShowMessage(const QString& text) override;
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool InputPassword(const QString& caption, const QString& prompt, QString& value) override;
    bool FileDialog(bool save, QString& fileName) override;
    void ProgressStart(const QString& caption, int max) override;
    void ProgressPosition(int position) override;
    void ProgressEnd() override;
    void ShowStatus(const QString& text) override;
    void ProcessMessages() override;
};

enum TUIRecordKind {
    ukMessage,          // ShowMessage
    ukQuestion,         // MessageDlg
    ukInput,            // InputQuery, InputBox
    ukPassword,         // InputPassword
    ukFileDialog,       // FileDialog (caption "Open" or "Save")
    ukStatus,           // ShowStatus
    ukProgressStart,
    ukProgressPosition,
    ukProgressEnd
};

// One thing the recorder was shown.
struct TUIRecord {
    TUIRecordKind kind = ukMessage;
    QString text;                  // message, question, prompt or status text
    QString caption;               // caption of a prompt or of a progress run
    TMsgDlgType type = mtCustom;   // a question's type; mtCustom for a message
    TMsgDlgButtons buttons;        // the buttons shown (EffectiveButtons); {mbOK} for a message
    TMsgDlgBtn defaultButton = mbOK; // the effective default button
    QString value;                 // the value an input prompt started with; never kept for a password
    int position = 0;              // progress position
    int max = 0;                   // progress range of the run the record belongs to
    TModalResult answer = mrNone;  // what was answered: the button's result, mrOk / mrCancel for a
                                   // prompt, mrOk for a message, mrNone when the recorder raised
};

// For tests: keeps everything shown, in order, and answers from a scripted queue.
//
// Questions and prompts take the next scripted entry, first in first out. An entry that does not
// fit the dialog raises EQvError, because a test whose script no longer matches the dialogs the
// code shows should fail, not pass on a misread answer:
//   - a question takes a QueueAnswer whose result is one of its buttons;
//   - a prompt takes QueueInput (accept with that text), QueueCancel, or QueueAnswer(mrOk) (accept
//     the value as shown) / QueueAnswer(mrCancel).
// With the queue empty a question answers its default button and a prompt is cancelled, which is
// what a user pressing Enter, or closing the prompt, would get. With Strict set an empty queue
// raises EQvError("no scripted answer for: " + text) instead. The dialog is recorded either way,
// before anything is raised.
class TRecorderUI : public TUserInterface {
public:
    explicit TRecorderUI(bool strict = false) : FStrict(strict) {}

    void ShowMessage(const QString& text) override;
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool InputPassword(const QString& caption, const QString& prompt, QString& value) override;
    // Takes a QueueInput (the chosen name) or QueueCancel, as a prompt does.
    bool FileDialog(bool save, QString& fileName) override;
    void ProgressStart(const QString& caption, int max) override;
    void ProgressPosition(int position) override;
    void ProgressEnd() override;
    void ShowStatus(const QString& text) override;
    void ProcessMessages() override {}

    // The script.
    void QueueAnswer(TModalResult answer);
    void QueueInput(const QString& value);
    void QueueCancel();
    int PendingAnswers() const { return int(FQueue.size()); }
    void ClearAnswers() { FQueue.clear(); }

    bool Strict() const { return FStrict; }
    void SetStrict(bool strict) { FStrict = strict; }

    // The records.
    const QList<TUIRecord>& Messages() const { return FRecords; }
    // The latest record; raises EQvError when nothing was recorded.
    const TUIRecord& Last() const;
    int Count() const { return int(FRecords.size()); }
    int Count(TUIRecordKind kind) const;
    // The texts of all records except progress ones, in order: what the user was shown or asked.
    QStringList Texts() const;
    QStringList Texts(TUIRecordKind kind) const;
    // Forgets the records; the script stays.
    void Clear() { FRecords.clear(); }

private:
    enum TEntryKind { ekAnswer, ekInput, ekCancel };
    struct TEntry {
        TEntryKind kind;
        TModalResult answer;
        QString value;
    };

    bool Prompt(TUIRecordKind kind, const QString& caption, const QString& prompt, QString& value);

    bool FStrict;
    std::deque<TEntry> FQueue;
    QList<TUIRecord> FRecords;
    int FProgressMax = 0;
};
