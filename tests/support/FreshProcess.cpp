/*
 * Runs the current gtest test again, alone, in a child process of the same binary, and collects
 * its exit state and output. The marker variable tells the child what it is: the test body must
 * check inFreshProcess() first, since runInFreshProcess() does not and would spawn children
 * without end.
 */
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>

namespace sx::test {

bool FreshRun::passed() const {
    // The exit code is not enough: a filter that matches no test, or a skipped test, also exits
    // with 0.
    return finished && normalExit && exitCode == 0 &&
           output.find("[  PASSED  ] 1 test") != std::string::npos;
}

bool FreshRun::skipped() const {
    return output.find("[  SKIPPED ] 1 test") != std::string::npos;
}

bool inFreshProcess(const char* marker) {
    return std::getenv(marker) != nullptr;
}

FreshRun runInFreshProcess(const char* marker, QProcessEnvironment environment,
                           int timeoutSeconds) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    environment.insert(QString::fromUtf8(marker), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    FreshRun run;
    run.finished = child.waitForFinished(timeoutSeconds * 1000);
    if (!run.finished) {
        child.kill();
        // Waits for the killed child to end before its state and output are read; finished stays
        // false, so passed() fails.
        child.waitForFinished(5000);
    }
    run.normalExit = child.exitStatus() == QProcess::NormalExit;
    run.exitCode = child.exitCode();
    run.output = QString::fromUtf8(child.readAll()).toStdString();
    return run;
}

}  // namespace sx::test
