// The expression evaluator against muparser and against the same formula written in C++, and
// prepared evaluation against evaluating the text each time.
//
// Each case evaluates its expression 1,000,000 times with registered variables. Every value of
// the language is a text: the evaluator reads its operands' numbers from their texts and gives
// its result as a text, keeping numbers between the operators where no text is read; muparser
// and the C++ function work on doubles throughout. The ratios show what the texts cost.
//
// Figures: evaluations per second (items_per_second) for every case, then the ratios of the
// mean time per evaluation: prepared / muparser (goal: at most 3 on qty*rate+tax, at most 5 on
// the 10 terms), prepared / C++, and
// Evaluate / EvalPrepared (goal: at least 5). The goal cases keep the variables' values; the
// "new values" case sets them before every evaluation, as a host computing a column for every
// record does (for information: the values are normalised when set and read again).

#include "BenchRatio.h"

#include "Format.h"
#include "UParse.h"
#include "uGeneralFunctions.h"

#include <muParser.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kIterations = 1000000;

const char* const kSimple = "qty*rate+tax";
const char* const kMixed = "a*b + c - d/4 + e*f - abs(g) + h/2 + i*1.5 - j + (a+c)*2 - b/3";

struct TVarValue {
    const char* Name;
    double Value;
};

const TVarValue kSimpleVars[] = {{"qty", 12}, {"rate", 45.5}, {"tax", 3.25}};
const TVarValue kMixedVars[] = {{"a", 3},   {"b", 4.5},  {"c", 10}, {"d", 7},  {"e", 2.25},
                                {"f", 8},   {"g", -6.5}, {"h", 9},  {"i", 11}, {"j", 1.75}};

// One evaluator per case, with the case's variables registered as numbers.
template <std::size_t N>
std::unique_ptr<TEVAL> MakeEvaluator(TGeneralFunctions& gf, const TVarValue (&vars)[N])
{
    auto e = std::make_unique<TEVAL>(&gf);
    for (const TVarValue& v : vars)
        e->RegisterVar(QString::fromLatin1(v.Name), u'n', FloatToStr(v.Value));
    return e;
}

// The handle of expr prepared on e; below 0, with the run marked skipped, where it does not prepare.
int PrepareOrSkip(benchmark::State& state, TEVAL& e, const char* expr)
{
    const int handle = e.Prepare(QString::fromLatin1(expr));
    if (handle < 0)
        state.SkipWithError("prepare failed");
    return handle;
}

template <std::size_t N>
void RunPrepared(benchmark::State& state, const char* expr, const TVarValue (&vars)[N])
{
    FormatSettings() = TFormatSettings::Invariant();
    TGeneralFunctions gf;
    auto e = MakeEvaluator(gf, vars);
    const int handle = PrepareOrSkip(state, *e, expr);
    if (handle < 0)
        return;
    for (auto _ : state) {
        e->EvalPrepared(handle);
        benchmark::DoNotOptimize(e->Value.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(e->Value.toStdString());
}

// As RunPrepared, with the variables set before every evaluation, to one of two sets of texts.
template <std::size_t N>
void RunPreparedNewValues(benchmark::State& state, const char* expr, const TVarValue (&vars)[N])
{
    FormatSettings() = TFormatSettings::Invariant();
    TGeneralFunctions gf;
    auto e = MakeEvaluator(gf, vars);
    const int handle = PrepareOrSkip(state, *e, expr);
    if (handle < 0)
        return;
    QString texts[2][N];
    int index[N];
    for (std::size_t i = 0; i < N; ++i) {
        texts[0][i] = FloatToStr(vars[i].Value);
        texts[1][i] = FloatToStr(vars[i].Value + 1);
        index[i] = e->VarIndex(QString::fromLatin1(vars[i].Name));
    }
    int set = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < N; ++i)
            e->SetVarValue(index[i], u'n', texts[set][i]);
        set ^= 1;
        e->EvalPrepared(handle);
        benchmark::DoNotOptimize(e->Value.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(e->Value.toStdString());
}

template <std::size_t N>
void RunEvaluate(benchmark::State& state, const char* expr, const TVarValue (&vars)[N])
{
    FormatSettings() = TFormatSettings::Invariant();
    TGeneralFunctions gf;
    auto e = MakeEvaluator(gf, vars);
    const QString text = QString::fromLatin1(expr);
    for (auto _ : state) {
        e->Evaluate(text);
        benchmark::DoNotOptimize(e->Value.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(e->Value.toStdString());
}

template <std::size_t N>
void RunMuparser(benchmark::State& state, const char* expr, const TVarValue (&vars)[N])
{
    double values[N];
    mu::Parser p;
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = vars[i].Value;
        p.DefineVar(vars[i].Name, &values[i]);
    }
    p.SetExpr(expr);
    double result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(values);
        result = p.Eval();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(result));
}

double SimpleFormula(const double* v)
{
    return v[0] * v[1] + v[2];
}

double MixedFormula(const double* v)
{
    const double a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7], i = v[8],
                 j = v[9];
    return a * b + c - d / 4 + e * f - std::fabs(g) + h / 2 + i * 1.5 - j + (a + c) * 2 - b / 3;
}

template <std::size_t N>
void RunNative(benchmark::State& state, double (*formula)(const double*), const TVarValue (&vars)[N])
{
    double values[N];
    for (std::size_t i = 0; i < N; ++i)
        values[i] = vars[i].Value;
    double result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(values);
        result = formula(values);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(result));
}

void BM_Prepared_Simple(benchmark::State& s) { RunPrepared(s, kSimple, kSimpleVars); }
void BM_Evaluate_Simple(benchmark::State& s) { RunEvaluate(s, kSimple, kSimpleVars); }
void BM_PreparedNewValues_Simple(benchmark::State& s) { RunPreparedNewValues(s, kSimple, kSimpleVars); }
void BM_Muparser_Simple(benchmark::State& s) { RunMuparser(s, kSimple, kSimpleVars); }
void BM_Native_Simple(benchmark::State& s) { RunNative(s, SimpleFormula, kSimpleVars); }

void BM_Prepared_Mixed(benchmark::State& s) { RunPrepared(s, kMixed, kMixedVars); }
void BM_Evaluate_Mixed(benchmark::State& s) { RunEvaluate(s, kMixed, kMixedVars); }
void BM_Muparser_Mixed(benchmark::State& s) { RunMuparser(s, kMixed, kMixedVars); }
void BM_Native_Mixed(benchmark::State& s) { RunNative(s, MixedFormula, kMixedVars); }

} // namespace

BENCHMARK(BM_Prepared_Simple)->Iterations(kIterations);
BENCHMARK(BM_Evaluate_Simple)->Iterations(kIterations);
BENCHMARK(BM_PreparedNewValues_Simple)->Iterations(kIterations);
BENCHMARK(BM_Muparser_Simple)->Iterations(kIterations);
BENCHMARK(BM_Native_Simple)->Iterations(kIterations);
BENCHMARK(BM_Prepared_Mixed)->Iterations(kIterations);
BENCHMARK(BM_Evaluate_Mixed)->Iterations(kIterations);
BENCHMARK(BM_Muparser_Mixed)->Iterations(kIterations);
BENCHMARK(BM_Native_Mixed)->Iterations(kIterations);

int main(int argc, char** argv)
{
    return qvbench::RunWithRatios(
        argc, argv,
        {
            {"qty*rate+tax: EvalPrepared / muparser (goal <= 3)", "BM_Prepared_Simple", "BM_Muparser_Simple"},
            {"qty*rate+tax: EvalPrepared / C++", "BM_Prepared_Simple", "BM_Native_Simple"},
            {"qty*rate+tax: Evaluate / EvalPrepared (goal >= 5)", "BM_Evaluate_Simple", "BM_Prepared_Simple"},
            {"qty*rate+tax, new values every run: EvalPrepared / muparser", "BM_PreparedNewValues_Simple",
             "BM_Muparser_Simple"},
            {"10 terms: EvalPrepared / muparser (goal <= 5)", "BM_Prepared_Mixed", "BM_Muparser_Mixed"},
            {"10 terms: EvalPrepared / C++", "BM_Prepared_Mixed", "BM_Native_Mixed"},
            {"10 terms: Evaluate / EvalPrepared (goal >= 5)", "BM_Evaluate_Mixed", "BM_Prepared_Mixed"},
        });
}
