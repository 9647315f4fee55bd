#include "platform/UnixSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace sx {
namespace {

// Written by the handler, so plain ints set up before it is installed.
int gPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // Non-blocking: when the pipe is full, a quit is pending anyway.
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

void drainPipe() {
    char buffer[64];
    while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

void quitOnTerminationSignals() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("quitOnTerminationSignals: call it on the main thread of a running application");
        return;
    }
    // One watcher per application object; it goes away with the application.
    static QPointer<QSocketNotifier> watcher;
    if (watcher) return;

    if (gPipe[0] < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            qWarning("quitOnTerminationSignals: no pipe: %s", std::strerror(errno));
            return;
        }
        gPipe[0] = fds[0];
        gPipe[1] = fds[1];
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    }

    watcher = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, app);
    QObject::connect(watcher.data(), &QSocketNotifier::activated, app, [] {
        drainPipe();
        QCoreApplication::quit();
    });
}

}  // namespace sx
