/*
 * Runs queued tasks in order on one worker thread. Callers add or drop tasks under mutex_, and the
 * worker takes one at a time and releases the lock while it runs, so tasks may queue more work.
 * One condition variable wakes the worker, the other those waiting for the queue to drain. A
 * synchronous call is an ordinary queued task whose destruction, run or dropped, releases the
 * caller.
 */
#include "platform/SerialQueue.h"

#include <QtGlobal>

#include <exception>
#include <memory>
#include <utility>

#include <pthread.h>

#include "platform/Completion.h"

namespace sx {
namespace {

void logTaskFailure(const std::string& queue, const char* what) {
    qWarning("SerialQueue %s: a task failed: %s", queue.c_str(), what);
}

}  // namespace

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A task cannot wait for the thread it runs on to end.
    if (isCurrent()) qFatal("SerialQueue %s destroyed by its own task", name_.c_str());
    thread_.join();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

size_t SerialQueue::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void SerialQueue::async(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
    }
    wake_.notify_one();
}

void SerialQueue::sync(std::function<void()> fn) {
    if (!fn) return;
    if (isCurrent()) {
        fn();
        return;
    }
    auto state = std::make_shared<detail::CompletionState>();
    // Shared because std::function needs a copyable callable.
    auto completion = std::make_shared<detail::Completion>(state);
    async([fn = std::move(fn), completion]() mutable {
        try {
            fn();
        } catch (...) {
            // Caught here, the exception reaches the waiting caller instead of the worker's log.
            std::lock_guard lock(completion->state->mutex);
            completion->state->error = std::current_exception();
        }
    });
    completion.reset();  // the task now owns it alone
    state->wait();
}

void SerialQueue::waitUntilEmpty() {
    if (isCurrent()) return;
    std::unique_lock lock(mutex_);
    // An empty deque is not enough: the last task leaves it before it runs.
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SerialQueue::cancelAll() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
        // With a task running, the worker signals when that task ends.
        if (!busy_) idle_.notify_all();
    }
    // Destroyed outside the lock: a dropped task's captures may call back in.
    dropped.clear();
}

void SerialQueue::run() {
    // Thread names are limited to 15 characters.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) break;  // stopping, and everything has run
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set under the same lock as the pop, so no waiter sees an empty queue between the two.
        busy_ = true;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            logTaskFailure(name_, e.what());
        } catch (...) {
            logTaskFailure(name_, "unknown exception");
        }
        // The captures are destroyed without the lock held, so their destructors may queue work,
        // and while busy_ is still true.
        task = nullptr;  // a sync caller is released once its task is gone
        lock.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}

}  // namespace sx
