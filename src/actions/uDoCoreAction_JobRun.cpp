// The evaluator of a job run: a function whose work a window does would do nothing there and let
// the run report success, so it ends the run instead, naming the function. Which event is which
// is the evaluator's own list (UMarvexEVALEvents.h).
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "UMarvexEVALEvents.h"
#include "uGeneralFunctions.h"

#include <functional>
#include <type_traits>

namespace {

QString ArgText(const QString& s)
{
    return s;
}

QString ArgText(int v)
{
    return QString::number(v);
}

QString ArgText(double v)
{
    return QString::number(v);
}

// A parameter of another kind (a flag, a document) is not written out.
template <class T>
QString ArgText(const T&)
{
    return QString();
}

using TSay = std::function<void(const QString& function, const QStringList& args)>;

// The event set to say, whatever its parameters and its value (the empty value of its type).
template <class R, class... A>
void SetTo(std::function<R(A...)>& event, const char* function, const TSay& say)
{
    const QString name = QLatin1String(function);
    event = [say, name](A... args) -> R {
        QStringList texts;
        (texts.append(ArgText(args)), ...);
        say(name, texts);
        if constexpr (!std::is_void_v<R>)
            return R();
    };
}

} // namespace

void TDoCoreAction::EndJobRun(const QString& text)
{
    // Set as the action's own error, which the evaluator passes on whatever breakonerror says:
    // no statement after it runs.
    gf().ErrorInActionExecution = text;
    throw EQvError(text);
}

void TDoCoreAction::RefuseInAJobRun(const QString& function)
{
    EndJobRun(function + QStringLiteral(" is not available in a job run"));
}

void TDoCoreAction::RefuseWhatAJobRunLacks()
{
    if (!CoreParser)
        return;
    TMarvexEVAL& p = *CoreParser;
    const TSay refuse = [this](const QString& function, const QStringList&) { RefuseInAJobRun(function); };
    // What only a window shows has no one to show it to: the trace keeps it.
    const TSay trace = [this](const QString& function, const QStringList& args) {
        if (!args.join(QString()).isEmpty())
            Trace(function + QStringLiteral(": ") + args.join(QStringLiteral(", ")));
    };
#define QV_REFUSE_EVENT(e, f) SetTo(p.e, f, refuse);
    QV_EVAL_EVENTS_REFUSED(QV_REFUSE_EVENT)
#undef QV_REFUSE_EVENT
#define QV_TRACE_EVENT(e, f) SetTo(p.e, f, trace);
    QV_EVAL_EVENTS_DISPLAY(QV_TRACE_EVENT)
#undef QV_TRACE_EVENT
    p.OnFilesToDB = [this](const QString&) {
        EndJobRun(QStringLiteral("FilesToDB is not available in a job run: use --files-to-db"));
    };
    p.OnShowMessage = [this, &p](const QString& msg) {
        Trace(QStringLiteral("ShowMessage: ") + ReplaceMessageRefs(p, msg));
        return QString();
    };
    p.OnSetCaption = [this](const QString& field, const QString& caption) {
        Trace(QStringLiteral("SetCaption ") + field + QStringLiteral(": ") + caption);
    };
    // What a job run serves itself (the structure loader is its host's).
    InstallScriptJobHandlers();
}

void TDoCoreAction::RefuseWhatNeedsAWindow(TMarvexEVAL& p)
{
    const TSay refuse = [this](const QString& function, const QStringList&) { RefuseInAJobRun(function); };
#define QV_REFUSE_EVENT(e, f) SetTo(p.e, f, refuse);
    QV_EVAL_EVENTS_WINDOW(QV_REFUSE_EVENT)
#undef QV_REFUSE_EVENT
}
