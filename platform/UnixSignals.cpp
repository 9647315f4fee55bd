#include "platform/UnixSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace sx {
namespace {

// Written by the handler, so plain ints set up before it is installed.
int gWakePipe[2] = {-1, -1};      // read by the main thread's socket notifier
int gWatchdogPipe[2] = {-1, -1};  // read by the watchdog thread, when there is one
std::atomic<bool> gRequested{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

std::mutex gInstallMutex;
bool gInstalled = false;

void writeByte(int fd, char byte) {
    // Non-blocking: when the pipe is full, a wake-up is pending anyway.
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
}

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    int none = 0;
    gSignal.compare_exchange_strong(none, signal);
    gRequested.store(true);
    writeByte(gWakePipe[1], static_cast<char>(signal));
    writeByte(gWatchdogPipe[1], static_cast<char>(signal));
    errno = saved;
}

void drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Waits for the first signal, then gives the program its deadline to finish.
void watchdog(int fd, std::chrono::milliseconds deadline) {
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(deadline);
    char line[160];
    const int n = std::snprintf(line, sizeof line,
                                "termination: still running %lld ms after signal %d; ending the "
                                "process without its remaining quit steps\n",
                                static_cast<long long>(deadline.count()), gSignal.load());
    if (n > 0) {
        [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, line, static_cast<size_t>(n));
    }
    ::_exit(kTerminationOverdueStatus);
}

bool makePipe(int fds[2], bool blockingRead) {
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("termination: no pipe: %s", std::strerror(errno));
        return false;
    }
    if (blockingRead) ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
    return true;
}

}  // namespace

void installTerminationHandlers(std::chrono::milliseconds deadline) {
    std::lock_guard lock(gInstallMutex);
    if (gInstalled) return;
    if (!makePipe(gWakePipe, false)) return;
    if (deadline.count() > 0 && makePipe(gWatchdogPipe, true)) {
        std::thread(watchdog, gWatchdogPipe[0], deadline).detach();
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            qWarning("termination: cannot take over signal %d: %s", signal, std::strerror(errno));
        }
    }
    gInstalled = true;
}

void quitOnTerminationSignals() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("quitOnTerminationSignals: call it on the main thread of a running application");
        return;
    }
    installTerminationHandlers();
    // One watcher per application object; it goes away with the application.
    static QPointer<QSocketNotifier> watcher;
    if (watcher || gWakePipe[0] < 0) return;
    watcher = new QSocketNotifier(gWakePipe[0], QSocketNotifier::Read, app);
    QObject::connect(watcher.data(), &QSocketNotifier::activated, app, [] {
        drain(gWakePipe[0]);
        // Ends the main loop and every nested one (a modal window, a wait);
        // loops started later return at once until exec() runs again.
        QCoreApplication::exit(0);
    });
}

bool terminationRequested() {
    return gRequested.load();
}

int terminationSignal() {
    return gSignal.load();
}

int runMainLoop() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning("runMainLoop: there is no application object");
        return 1;
    }
    // exec() forgets an exit() made before it started; ask again from inside.
    if (terminationRequested()) {
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return QCoreApplication::exec();
}

}  // namespace sx
