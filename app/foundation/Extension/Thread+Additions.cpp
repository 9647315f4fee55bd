/*
 * Waiting and cooperative cancelling for threads. The condition waits poll: they test, wait a
 * millisecond through waitKeepingLoop, and test again.
 */
#include "app/foundation/Extension/Thread+Additions.h"

#include <chrono>

#include "platform/MainLoop.h"

namespace sx {
namespace {
constexpr auto kCancelPause = std::chrono::milliseconds(10);
constexpr double kWaitSlice = 0.001;
}  // namespace

void waitWithTimeInterval(double seconds) {
    waitKeepingLoop(seconds);
}

bool checkCancel(const std::stop_token& token) {
    std::this_thread::sleep_for(kCancelPause);
    return token.stop_requested();
}

// Only requests a stop and pauses briefly; the thread is not joined here and may still be running
// afterwards.
void terminate(std::jthread& thread) {
    if (!thread.joinable()) return;
    thread.request_stop();
    std::this_thread::sleep_for(kCancelPause);
}

void waitBlock(const std::function<bool()>& condition) {
    if (!condition) return;
    while (!condition()) {
        // A false result ends the wait early, so returning does not prove the condition holds.
        if (!waitKeepingLoop(kWaitSlice)) return;
    }
}

void waitBlockOnMainThread(const std::function<bool()>& condition) {
    if (isMainThread()) {
        waitBlock(condition);
        return;
    }
    runOnMainAndWait([&condition] { waitBlock(condition); });
}

}  // namespace sx
