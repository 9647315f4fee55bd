#pragma once
// Runs the current test again in a fresh copy of this program, for what a
// test process can do only once (a library that settles on its session bus,
// handlers installed for the first time) or must not do to itself (give
// root up, get stuck on purpose). The copy runs with `marker` set in its
// environment, which is how the test knows which side it is on:
//
//     if (!test::inFreshProcess(kMarker)) {
//         auto run = test::runInFreshProcess(kMarker);
//         EXPECT_TRUE(run.passed()) << run.output;
//         return;
//     }
//     ... the body, in the copy ...

#include <QProcessEnvironment>

#include <string>

namespace sx::test {

struct FreshRun {
    bool finished = false;  // false: it outlived the time-out and was killed
    bool normalExit = false;
    int exitCode = -1;
    std::string output;  // standard output and error together

    bool passed() const;   // the one test ran and passed
    bool skipped() const;  // the one test skipped itself
};

bool inFreshProcess(const char* marker);

// Runs the current test in a copy with `environment` and the marker; waits
// at most timeoutSeconds.
FreshRun runInFreshProcess(
    const char* marker, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
    int timeoutSeconds = 60);

}  // namespace sx::test
