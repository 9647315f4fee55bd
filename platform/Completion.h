#pragma once
// A caller waiting for work it handed to another thread. The work owns a
// Completion; the waiter is released when that runs out of scope, whether
// the work ran or was dropped unrun, so a waiter is never left hanging.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace sx::detail {

struct CompletionState {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::exception_ptr error;  // what the work threw, if it did

    // Blocks until the work's Completion is gone; rethrows its error.
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return finished; });
        if (error) std::rethrow_exception(error);
    }
};

struct Completion {
    std::shared_ptr<CompletionState> state;
    explicit Completion(std::shared_ptr<CompletionState> s) : state(std::move(s)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() {
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
        }
        state->cv.notify_all();
    }
};

}  // namespace sx::detail
