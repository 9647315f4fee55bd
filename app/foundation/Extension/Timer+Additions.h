#pragma once
// A block timer on the calling thread's Qt loop (in the program: the main
// thread). Like a scheduled system timer it keeps itself alive while it is
// scheduled: the holder may keep a std::shared_ptr or std::weak_ptr, or
// nothing at all for a one-shot timer. A one-shot timer ends after firing; a
// repeating one fires until invalidate() and keeps its block until then.
//
// A BlockTimer belongs to the thread that made it: invalidate it and drop the
// last reference there.

#include <QTimer>

#include <functional>
#include <memory>

namespace sx {

class BlockTimer : public std::enable_shared_from_this<BlockTimer> {
    struct Private {};

public:
    using Block = std::function<void(BlockTimer&)>;

    BlockTimer(Private, double seconds, bool repeats, Block block);
    BlockTimer(const BlockTimer&) = delete;
    BlockTimer& operator=(const BlockTimer&) = delete;

    // Stops the timer for good and lets go of its block.
    void invalidate();
    bool isValid() const { return valid_; }
    double timeInterval() const { return seconds_; }
    bool repeats() const { return repeats_; }

private:
    friend std::shared_ptr<BlockTimer> vx_scheduledTimerWithTimeInterval(double, bool, Block);
    void fire();

    double seconds_;
    bool repeats_;
    bool valid_ = true;
    Block block_;
    QTimer timer_;
    std::shared_ptr<BlockTimer> scheduled_;  // the loop's hold while scheduled
};

// Schedules `block` to run after `seconds` (and every `seconds` after that
// when `repeats`), with the timer as its argument.
std::shared_ptr<BlockTimer> vx_scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                              BlockTimer::Block block);

}  // namespace sx
