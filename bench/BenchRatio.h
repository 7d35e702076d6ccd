#pragma once
// Benchmarks report a figure as a ratio against a reference measured in the same run. Each
// benchmark registered here is run by Google Benchmark as usual; afterwards every pair
// (measured, reference) is printed as "<label>: <ratio>" from the mean real time per iteration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qvbench {

struct RatioPair {
    std::string Label;
    std::string Measured;
    std::string Reference;
    // The reference's share: a growth ratio divides by the factor of the sizes, so it prints
    // the cost per item at the larger size over that at the smaller one.
    double ReferenceScale = 1;
};

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                Times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

// --help prints the usage and then ends the program from inside the library, while a bench's
// fixtures (connections, databases made for the run) are still held: the usage is printed here
// and the run returns instead, so the caller frees its fixtures as after a run.
struct HelpShown {};
inline void PrintHelpAndReturn()
{
    benchmark::PrintDefaultHelp();
    throw HelpShown{};
}

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs)
{
    try {
        benchmark::Initialize(&argc, argv, &PrintHelpAndReturn);
    } catch (const HelpShown&) {
        return 0;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const RatioPair& p : pairs) {
        auto m = reporter.Times.find(p.Measured);
        auto r = reporter.Times.find(p.Reference);
        if (m != reporter.Times.end() && r != reporter.Times.end() && r->second > 0)
            std::printf("%s: %.2f\n", p.Label.c_str(), m->second / (r->second * p.ReferenceScale));
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace qvbench
