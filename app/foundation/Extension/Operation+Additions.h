#pragma once
// The request operations' own cancel flag: set by whoever cancels, read by
// the operation's thread before and after each request. It tells the
// operation's code to stop; it is not the operation's own cancel state.

#include <atomic>

namespace sx {

class OperationCancelFlag {
public:
    void setInternalCancel(bool cancel) { flag_.store(cancel, std::memory_order_release); }
    // False until set.
    bool internalCancel() const { return flag_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag_{false};
};

}  // namespace sx
