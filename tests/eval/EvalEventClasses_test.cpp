// Every event the evaluators declare is in exactly one class of what a run without a window does
// with it (served, the evaluator's own code, display only, refused): the classes are read from
// the evaluator's list, the events from the evaluators' own declarations, so an event added
// later without a class fails here.

#include "UMarvexEVAL.h"
#include "UMarvexEVALEvents.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The event members a header declares: fields whose type is one of its std::function aliases.
QStringList DeclaredEvents(const char* header)
{
    QFile f(QStringLiteral(QV_TEST_SOURCE_DIR "/../../src/eval/") + QLatin1String(header));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << header;
    const QString text = QString::fromUtf8(f.readAll());
    QSet<QString> types;
    static const QRegularExpression alias(QStringLiteral("using\\s+(\\w+)\\s*=\\s*std::function<"));
    for (auto it = alias.globalMatch(text); it.hasNext();)
        types.insert(it.next().captured(1));
    QStringList events;
    static const QRegularExpression member(QStringLiteral("^\\s*(\\w+)\\s+(\\w+)\\s*;"),
                                           QRegularExpression::MultilineOption);
    for (auto it = member.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (types.contains(m.captured(1)))
            events << m.captured(2);
    }
    return events;
}

TEST(EvalEventClasses, EveryEventOfTheEvaluatorsIsInExactlyOneClass)
{
    QMap<QString, QStringList> classOf;
#define QV_CLASS_OF(cls)                                                                                               \
    [&](const char* e) { classOf[QLatin1String(e)] << QStringLiteral(cls); }
    const auto served = QV_CLASS_OF("served");
    const auto own = QV_CLASS_OF("own code");
    const auto display = QV_CLASS_OF("display");
    const auto refused = QV_CLASS_OF("refused");
#undef QV_CLASS_OF
#define QV_NOTE(e, f) served(#e);
    QV_EVAL_EVENTS_SERVED(QV_NOTE)
#undef QV_NOTE
#define QV_NOTE(e, f) own(#e);
    QV_EVAL_EVENTS_OWN(QV_NOTE)
#undef QV_NOTE
#define QV_NOTE(e, f) display(#e);
    QV_EVAL_EVENTS_DISPLAY(QV_NOTE)
#undef QV_NOTE
#define QV_NOTE(e, f) refused(#e);
    QV_EVAL_EVENTS_REFUSED(QV_NOTE)
#undef QV_NOTE
    // Each entry names a field of the platform evaluator (a misspelt one does not compile).
#define QV_FIELD(e, f) (void)&TMarvexEVAL::e;
    QV_EVAL_EVENTS_SERVED(QV_FIELD)
    QV_EVAL_EVENTS_OWN(QV_FIELD)
    QV_EVAL_EVENTS_DISPLAY(QV_FIELD)
    QV_EVAL_EVENTS_REFUSED(QV_FIELD)
#undef QV_FIELD

    const QStringList declared = DeclaredEvents("UParse.h") + DeclaredEvents("UMarvexEVAL.h");
    // The reading finds the events of both evaluators (the first and last of each).
    for (const char* e : {"OnSQLGet", "OnQvHideControls", "OpenDocument", "OnQvExecuteAPI"})
        EXPECT_TRUE(declared.contains(QLatin1String(e))) << e;
    for (const QString& e : declared) {
        EXPECT_TRUE(classOf.contains(e)) << e.toStdString() << " is in no class of UMarvexEVALEvents.h";
        EXPECT_LE(classOf.value(e).size(), 1) << e.toStdString() << " is in " << classOf.value(e).join(", ").toStdString();
    }
    for (auto it = classOf.cbegin(); it != classOf.cend(); ++it)
        EXPECT_TRUE(declared.contains(it.key())) << it.key().toStdString() << " is not declared as an event";
}

} // namespace
