#include "platform/UnixSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

#include <unistd.h>

namespace sx {
namespace {

TEST(UnixSignals, TerminationSignalsQuitTheRunningApplication) {
    quitOnTerminationSignals();
    quitOnTerminationSignals();  // a second call changes nothing

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTimer::singleShot(0, [signal] { kill(getpid(), signal); });
        // Should the signal be lost, end the loop with a code the test rejects.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << strsignal(signal);
    }
}

}  // namespace
}  // namespace sx
