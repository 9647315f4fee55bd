#include "platform/capture/FrameHandOff.h"

#include <utility>

#include "platform/MainLoop.h"

namespace sx {

// Shared with the queued delivery calls, which may run after the hand-off
// itself has gone.
struct FrameHandOff::State {
    std::function<void(const QImage&)> deliver;
    // The frame not yet taken. An exchange on one pointer is all the capture
    // thread ever does here, so that it cannot be held up by the main thread.
    std::atomic<QImage*> slot{nullptr};
    std::atomic<bool> open{true};
    std::atomic<uint64_t> offered{0};
    std::atomic<uint64_t> replaced{0};
    std::atomic<uint64_t> delivered{0};

    std::unique_ptr<QImage> take() { return std::unique_ptr<QImage>(slot.exchange(nullptr)); }

    ~State() { take(); }
};

FrameHandOff::FrameHandOff(std::function<void(const QImage& frame)> deliver)
    : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
}

FrameHandOff::~FrameHandOff() {
    close();
}

bool FrameHandOff::offer(QImage frame) {
    State& s = *state_;
    s.offered.fetch_add(1, std::memory_order_relaxed);
    if (!s.open.load()) return false;
    auto fresh = std::make_unique<QImage>(std::move(frame));
    const std::unique_ptr<QImage> earlier(s.slot.exchange(fresh.release()));
    if (earlier) {
        // A delivery is already queued for the slot; it will take this frame.
        s.replaced.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    runLater([state = state_] {
        const std::unique_ptr<QImage> frame = state->take();
        if (!frame || !state->open.load()) return;
        state->delivered.fetch_add(1, std::memory_order_relaxed);
        if (state->deliver) state->deliver(*frame);
    });
    return false;
}

void FrameHandOff::drop() {
    state_->take();
}

void FrameHandOff::close() {
    state_->open.store(false);
    state_->take();
}

uint64_t FrameHandOff::offered() const {
    return state_->offered.load();
}

uint64_t FrameHandOff::replaced() const {
    return state_->replaced.load();
}

uint64_t FrameHandOff::delivered() const {
    return state_->delivered.load();
}

}  // namespace sx
