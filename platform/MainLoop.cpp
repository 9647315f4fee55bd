#include "platform/MainLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Completion.h"

namespace sx {
namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::duration toDuration(double seconds) {
    if (!(seconds > 0)) return SteadyClock::duration::zero();  // also NaN
    // A day is far beyond any sensible wait and keeps the conversion in range.
    seconds = std::min(seconds, 86400.0);
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(seconds));
}

// The application, when the caller runs on its thread.
QCoreApplication* appOnThisThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() ? app : nullptr;
}

// Qt may destroy a queued functor on the posting thread, whichever side
// drops it last; taking fn out while it runs keeps its captures' lifetime on
// the main thread.
auto onlyOnMain(std::function<void()> fn) {
    return [fn = std::move(fn)]() mutable {
        const std::function<void()> run = std::move(fn);
        run();
    };
}

void post(std::function<void()> fn, const char* what) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning("%s: no application object; the call is dropped", what);
        return;
    }
    QMetaObject::invokeMethod(app, onlyOnMain(std::move(fn)), Qt::QueuedConnection);
}

}  // namespace

bool isMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

void runOnMain(std::function<void()> fn) {
    if (!fn) return;
    if (isMainThread()) {
        fn();
        return;
    }
    post(std::move(fn), "runOnMain");
}

void runLater(std::function<void()> fn) {
    if (!fn) return;
    post(std::move(fn), "runLater");
}

void runOnMainAndWait(std::function<void()> fn) {
    if (!fn) return;
    if (isMainThread()) {
        fn();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning("runOnMainAndWait: no application object; the call is dropped");
        return;
    }
    // The queued call owns a Completion, so the worker is released when fn
    // has run and also when the event is discarded unrun (application torn
    // down): it cannot hang on a dead loop's queue.
    auto state = std::make_shared<detail::CompletionState>();
    auto completion = std::make_shared<detail::Completion>(state);
    QMetaObject::invokeMethod(
        app, [run = onlyOnMain(std::move(fn)), completion]() mutable { run(); },
        Qt::QueuedConnection);
    completion.reset();
    state->wait();
}

bool waitKeepingLoop(double seconds) {
    const auto deadline = SteadyClock::now() + toDuration(seconds);
    if (!appOnThisThread()) {
        std::this_thread::sleep_until(deadline);
        return true;
    }
    // A nested loop can end early (QCoreApplication::exit ends every loop of
    // the thread), so run another until the deadline has really passed. Once
    // the application is quitting a new loop returns -1 at once: stop there
    // rather than spin until the deadline.
    for (auto now = SteadyClock::now(); now < deadline; now = SteadyClock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>(left.count()));
        if (loop.exec() < 0) return false;
    }
    return true;
}

bool waitHandlingEvents(std::function<bool()> done, double timeoutSeconds) {
    const auto deadline = SteadyClock::now() + toDuration(timeoutSeconds);
    if (!appOnThisThread()) return waitUntil(std::move(done), timeoutSeconds);
    while (!done()) {
        if (SteadyClock::now() >= deadline) return done();
        // Handling events needs no loop, so it works while quitting too; the
        // short sleep keeps the wait from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool waitUntil(std::function<bool()> done, double timeoutSeconds, double sliceSeconds) {
    const auto deadline = SteadyClock::now() + toDuration(timeoutSeconds);
    const auto slice = std::max(toDuration(sliceSeconds), SteadyClock::duration{1});
    while (!done()) {
        const auto now = SteadyClock::now();
        if (now >= deadline) return done();
        const auto step = std::min(slice, deadline - now);
        if (!waitKeepingLoop(std::chrono::duration<double>(step).count())) return done();
    }
    return true;
}

}  // namespace sx
