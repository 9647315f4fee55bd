#pragma once
// Hands frames from a capture thread to the main thread, latest frame wins.
//
// The capture thread offers each frame and goes on at once: offering never
// waits for the main thread, takes no lock and does not grow a queue. The
// hand-off holds at most one frame; a frame offered while an earlier one has
// not been taken yet replaces it, and replaced() counts such frames, so that
// a main thread that falls behind shows up as a growing count instead of a
// stalled camera or a growing memory.
//
// Delivery runs on the main thread, one frame per offer that found the
// hand-off empty. Once close() has run (the destructor closes), nothing is
// delivered any more, even for a frame offered earlier; a frame still waiting
// is dropped. close() and the destructor run on the main thread; offer() on
// any one thread at a time.

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace sx {

class FrameHandOff {
public:
    explicit FrameHandOff(std::function<void(const QImage& frame)> deliver);
    ~FrameHandOff();
    FrameHandOff(const FrameHandOff&) = delete;
    FrameHandOff& operator=(const FrameHandOff&) = delete;

    // Any thread. True when the frame replaced one not yet taken.
    bool offer(QImage frame);
    // Drops a frame not yet taken (it counts neither as replaced nor as
    // delivered). Main thread.
    void drop();
    // Ends delivery for good. Main thread.
    void close();

    uint64_t offered() const;
    uint64_t replaced() const;
    uint64_t delivered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace sx
