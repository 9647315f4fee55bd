#pragma once
// Runs a piece of a test in a forked child, for what must not happen in the
// test process itself: dying half-way, dropping privileges, lowering limits.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace sx::test {

struct ChildResult {
    int exitCode = -1;   // -1 when the child did not exit normally
    std::string report;  // what the child's body returned
};

// Runs `body` in a child and gives back its exit code and the text it
// returned (by convention empty for success, else what went wrong). The
// child leaves with _exit, so no destructors or leak checks of the parent's
// state run in it.
inline ChildResult runInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, "pipe failed"};
    pid_t pid = ::fork();
    if (pid < 0) return {-1, "fork failed"};
    if (pid == 0) {
        ::close(fds[0]);
        std::string report = body();
        size_t done = 0;
        while (done < report.size()) {
            ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.report.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    result.exitCode = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// In a child: gives up root, so that file permissions apply. False when the
// process is root and cannot drop to an unprivileged user.
inline bool dropRootIfAny() {
    if (::geteuid() != 0) return true;
    const uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
           ::geteuid() == nobody;
}

}  // namespace sx::test
