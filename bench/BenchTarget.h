#pragma once
// A benchmark's fixture, one per server kind, made on first use and kept for the whole run, so
// the database set-up is paid once and not by each benchmark that times it.

#include "BenchServers.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace qvbench {

template <typename T>
std::unique_ptr<T>& KeptTarget(bool pg)
{
    static std::unique_ptr<T> targets[2];
    return targets[pg ? 0 : 1];
}

// The fixture for PostgreSQL or MariaDB; `made` runs once on a fixture just made. Null, with the
// benchmark skipped, when that server is not running.
template <typename T, typename Made>
T* PrepareTarget(benchmark::State& state, bool pg, Made&& made)
{
    const Server s = FindServer(pg ? "PG" : "MY");
    if (!s.Found) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return nullptr;
    }
    std::unique_ptr<T>& t = KeptTarget<T>(pg);
    if (!t) {
        t = std::make_unique<T>(s);
        made(*t);
    }
    return t.get();
}

template <typename T>
T* PrepareTarget(benchmark::State& state, bool pg)
{
    return PrepareTarget<T>(state, pg, [](T&) {});
}

// Both fixtures dropped, before the program's connections close.
template <typename T>
void DropTargets()
{
    KeptTarget<T>(true).reset();
    KeptTarget<T>(false).reset();
}

} // namespace qvbench
