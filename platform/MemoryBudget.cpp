/*
 * Counts bytes against a fixed capacity under a mutex, while a Share tallies what it took itself,
 * so that its release gives back exactly that much.
 */
#include "platform/MemoryBudget.h"

#include <QtGlobal>

#include <utility>

namespace sx {

size_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

// held_ never exceeds capacity_, so the subtraction cannot wrap either: with 70 of 100 held, 30
// more fit and 31 are refused.
bool MemoryBudget::tryTake(size_t bytes) {
    std::lock_guard lock(mutex_);
    // Written so that no sum can wrap, whatever a caller asks for.
    if (bytes > capacity_ - held_) return false;
    held_ += bytes;
    return true;
}

void MemoryBudget::give(size_t bytes) {
    std::lock_guard lock(mutex_);
    Q_ASSERT(bytes <= held_);
    held_ -= bytes <= held_ ? bytes : held_;
}

MemoryBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Share& MemoryBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        // What this share held goes back first; once bytes_ is overwritten, nothing would return
        // it.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

bool MemoryBudget::Share::take(size_t bytes) {
    if (budget_ && !budget_->tryTake(bytes)) return false;
    bytes_ += bytes;
    return true;
}

void MemoryBudget::Share::release() {
    if (budget_ && bytes_ > 0) budget_->give(bytes_);
    bytes_ = 0;
}

}  // namespace sx
