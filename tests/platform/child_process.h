#pragma once

// Runs some of a test in a forked child process: for cross-process behaviour (locks, other
// writers) and for permission checks, which need a user other than root.

#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace velmora::testing {

// Exit status of a child that could not give up root (the test is then skipped).
inline constexpr int kCouldNotDropPrivileges = 77;
inline constexpr uid_t kUnprivilegedId = 65534; // nobody

// Forks, runs `body` in the child and returns its exit status (-1 when it died from a signal).
// The child never returns into the test framework.
inline int runInChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::alarm(60); // a child that hangs fails the test instead of blocking it
        int code = 125;
        try {
            code = body();
        } catch (...) {
            code = 126;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Like runInChild, but the child first becomes the unprivileged user.
inline int runAsUnprivileged(const std::function<int()>& body)
{
    return runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0
            || ::geteuid() == 0)
            return kCouldNotDropPrivileges;
        return body();
    });
}

} // namespace velmora::testing

#define VELMORA_SKIP_IF_NOT_DROPPED(status)                                                                            \
    do {                                                                                                               \
        if ((status) == ::velmora::testing::kCouldNotDropPrivileges)                                                   \
            GTEST_SKIP() << "cannot switch to an unprivileged user for a permission check (not running as root?)";     \
    } while (0)
