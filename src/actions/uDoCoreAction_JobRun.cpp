// The evaluator of a job run: a function whose work a window does would do nothing there and let
// the run report success, so it ends the run instead, naming the function.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uGeneralFunctions.h"

#include <functional>
#include <type_traits>

namespace {

using TRefusal = std::function<void(const QString& function)>;

// The event set to the refusal, whatever its parameters and its value.
template <class R, class... A>
void Refuse(std::function<R(A...)>& event, const char* field, const TRefusal& refuse)
{
    // The function the script calls is the event's name without its "On".
    const QString function = QLatin1String(field + 2);
    event = [refuse, function](A...) -> R {
        refuse(function);
        if constexpr (!std::is_void_v<R>)
            return R();
    };
}

} // namespace

void TDoCoreAction::RefuseWhatAJobRunLacks()
{
    if (!CoreParser)
        return;
    TMarvexEVAL& p = *CoreParser;
    TGeneralFunctions* session = &gf();
    // Set as the action's own error, which the evaluator passes on whatever breakonerror says:
    // no statement after it runs.
    const auto unavailable = [session](const QString& text) {
        session->ErrorInActionExecution = text;
        throw EQvError(text);
    };
    const TRefusal refuse = [unavailable](const QString& function) {
        unavailable(function + QStringLiteral(" is not available in a job run"));
    };
#define QV_REFUSE_EVENT(e) Refuse(p.e, #e, refuse);
    QV_ACTION_EVENTS(QV_REFUSE_EVENT)
#undef QV_REFUSE_EVENT
    p.OnFilesToDB = [unavailable](const QString&) {
        unavailable(QStringLiteral("FilesToDB is not available in a job run: use --files-to-db"));
    };
    Refuse(p.OnCopyFileFromTableToFolder, "OnCopyFileFromTableToFolder", refuse);
    // A message and a caption have no one to show them to: the trace keeps them.
    p.OnShowMessage = [this, &p](const QString& msg) {
        Trace(QStringLiteral("ShowMessage: ") + ReplaceMessageRefs(p, msg));
        return QString();
    };
    p.OnSetCaption = [this](const QString& field, const QString& caption) {
        Trace(QStringLiteral("SetCaption ") + field + QStringLiteral(": ") + caption);
    };
}
