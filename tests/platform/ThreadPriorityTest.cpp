#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace sx {
namespace {

// The real-time policy stays with the thread that asked for it: a program
// that thread starts runs at normal priority.
TEST(ThreadPriority, ProcessesStartedByARealtimeThreadRunAtNormalPriority) {
    int childPolicy = -1;
    bool granted = false;
    std::string why;
    // A thread of its own, so that the test's main thread keeps its policy.
    std::thread([&] {
        granted = setCurrentThreadRealtime(10, &why);
        if (!granted) return;
        EXPECT_EQ(::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_RR);
        const pid_t child = ::fork();
        if (child == 0) _exit(::sched_getscheduler(0) == SCHED_OTHER ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        childPolicy = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }).join();
    if (!granted) GTEST_SKIP() << "real-time scheduling refused here: " << why;
    EXPECT_EQ(childPolicy, 0) << "the child inherited the real-time policy";
}

}  // namespace
}  // namespace sx
