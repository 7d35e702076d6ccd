// A deadline of a test's own for a call that must end by its own bound: the call runs on a
// thread of its own and the test waits for it at most the bound plus a margin. A call that has
// not ended by then fails the test with a message naming the wait, and the test process ends
// there: the call's thread cannot be stopped, and it still uses the test's objects, so neither
// returning nor leaving through the test's destructors is safe. Without the deadline such a test
// would fail only at ctest's time-out, saying nothing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <source_location>
#include <string>
#include <thread>
#include <type_traits>

// Runs call() and returns what it returns (or throws what it throws), once it has ended within
// bound + margin; `wait` names it in the failure ("the request to the silent server"), which is
// reported at the caller's line.
template <class F>
std::invoke_result_t<F&> EndsWithin(std::chrono::seconds bound, std::chrono::seconds margin, const std::string& wait,
                                    F&& call, const std::source_location at = std::source_location::current())
{
    using R = std::invoke_result_t<F&>;
    std::packaged_task<R()> task([&call]() -> R { return std::invoke(call); });
    std::future<R> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(bound + margin) == std::future_status::timeout) {
        ADD_FAILURE_AT(at.file_name(), int(at.line()))
            << wait << " did not end within its bound of " << bound.count() << " s plus a margin of "
            << margin.count() << " s; the test process ends here, the call still running";
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    return done.get();
}
