// The action interpreter against the evaluator alone: one action of 10,000 expression-set
// condition steps and 1,000 "new" steps run by Execute, against the same 10,000 expressions
// evaluated in a plain loop. Ratio: Execute / Evaluate (goal: at most 1.5). The session is
// described but never opened: nothing reaches a server.

#include "BenchRatio.h"

#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uQvProvider.h"

#include <memory>

namespace {

constexpr int kConditions = 10000;
constexpr int kNewSteps = 1000;

struct TSession {
    TSession()
    {
        Conn.ConnectionName = QStringLiteral("app");
        Conn.DbType = QStringLiteral("postgre");
        Conn.Driver = QStringLiteral("dbx");
        Dbm = std::make_unique<TDBManager>();
        Dbm->Connection = &Conn;
        Store = std::make_unique<TQvProvider>(Dbm.get());
    }
    TConnection Conn;
    std::unique_ptr<TDBManager> Dbm;
    std::unique_ptr<TQvProvider> Store;
};

QString ActionText()
{
    QString xml = QStringLiteral("<act localnum=\"1\">");
    for (int i = 0; i < kConditions; ++i) {
        xml += QStringLiteral("<c op=\"0\" exprset=\"qty-qty > 3\"/>");
        if (i % (kConditions / kNewSteps) == 0)
            xml += QStringLiteral("<n op=\"5\" task=\"new\"/>");
    }
    return xml + QStringLiteral("</act>");
}

void Interpreter(benchmark::State& state)
{
    TSession s;
    TDoCoreAction engine(s.Store.get());
    engine.CoreParser->RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("5"));
    const IXMLDocument doc = LoadXMLData(ActionText());
    engine.root = doc->DocumentElement();
    engine.Execute();
    for (auto _ : state) {
        engine.ResetReplies();
        benchmark::DoNotOptimize(engine.Execute());
    }
}

void EvaluateLoop(benchmark::State& state)
{
    TSession s;
    TMarvexEVAL e(s.Store.get());
    e.RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("5"));
    const QString expr = QStringLiteral("qty > 3");
    for (int i = 0; i < kConditions; ++i)
        e.Evaluate(expr);
    for (auto _ : state)
        for (int i = 0; i < kConditions; ++i) {
            e.Evaluate(expr);
            benchmark::DoNotOptimize(e.Value);
        }
}

BENCHMARK(Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(EvaluateLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::RunWithRatios(argc, argv, {{"Execute / Evaluate", "Interpreter", "EvaluateLoop"}});
}
