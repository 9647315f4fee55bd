#include "app/foundation/Extension/Timer+Additions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sx {
namespace {

int toMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // also NaN
    // Qt takes an int; a day is more than any timer of the program needs.
    return int(std::lround(std::min(seconds, 86400.0) * 1000.0));
}

}  // namespace

BlockTimer::BlockTimer(Private, double seconds, bool repeats, Block block)
    : seconds_(seconds), repeats_(repeats), block_(std::move(block)) {
    timer_.setSingleShot(!repeats);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(toMilliseconds(seconds));
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

void BlockTimer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    timer_.stop();
    // Let go last: the block may be the one running now, and the loop's hold
    // may be the last reference to this timer.
    Block released = std::exchange(block_, nullptr);
    std::shared_ptr<BlockTimer> hold = std::exchange(scheduled_, nullptr);
}

void BlockTimer::fire() {
    if (!valid_) return;
    // Keeps this object alive even when the block drops the last reference.
    std::shared_ptr<BlockTimer> self = shared_from_this();
    Block block = block_;
    if (block) block(*this);
    if (!repeats_) invalidate();
}

std::shared_ptr<BlockTimer> vx_scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                              BlockTimer::Block block) {
    auto timer =
        std::make_shared<BlockTimer>(BlockTimer::Private{}, seconds, repeats, std::move(block));
    timer->scheduled_ = timer;
    timer->timer_.start();
    return timer;
}

}  // namespace sx
