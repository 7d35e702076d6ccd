// A lock over every test process of the machine at once: the tests of one ctest run and those of
// runs side by side (a ctest resource lock holds only within its own run). It is an flock on a
// file of a fixed name in /tmp, held while the object lives and freed by the kernel when the
// process ends, however it ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class TMachineLock {
public:
    // Waits for the lock of that name ("redis-6379": /tmp/qv-test-redis-6379.lock) at most
    // waitSeconds; a lock not granted by then fails the test, naming the lock file.
    explicit TMachineLock(const std::string& name, int waitSeconds = 300)
        : FPath("/tmp/qv-test-" + name + ".lock")
    {
        // /tmp is written by every account: a link or anything but a plain file at the name is
        // refused, never followed.
        FFd = ::open(FPath.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st {};
        if (FFd < 0 || ::fstat(FFd, &st) != 0) {
            ADD_FAILURE() << "the machine-wide test lock " << FPath << " cannot be opened: " << std::strerror(errno);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            ADD_FAILURE() << "the machine-wide test lock " << FPath << " is not a plain file";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
        for (;;) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
                FHeld = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ADD_FAILURE() << "the machine-wide test lock " << FPath << " cannot be taken: " << std::strerror(errno);
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the wait for the machine-wide test lock " << FPath << " did not end within "
                              << waitSeconds << " s: another test process holds it";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TMachineLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TMachineLock(const TMachineLock&) = delete;
    TMachineLock& operator=(const TMachineLock&) = delete;

    bool Held() const { return FHeld; }

private:
    std::string FPath;
    int FFd = -1;
    bool FHeld = false;
};
