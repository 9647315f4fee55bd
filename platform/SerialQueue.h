#pragma once
// A serial work queue: one named worker thread running a FIFO of tasks, one at
// a time, in the order they were queued. Results go back with runOnMain.
//
// The destructor runs what is still queued (tasks queued meanwhile by those
// tasks included), then joins the thread. A task that throws is reported as a
// warning from async work and rethrown to the caller of sync.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sx {

class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }

    // True when called from this queue's worker thread.
    bool isCurrent() const;

    // Tasks queued and not yet started.
    size_t pending() const;

    // Queues fn and returns at once.
    void async(std::function<void()> fn);

    // Runs fn on the queue after the work queued before it and waits for it.
    // From the queue's own thread fn runs inline. When cancelAll drops fn
    // before it started, sync returns without it having run.
    void sync(std::function<void()> fn);

    // Waits until nothing is queued or running. From the queue's own thread
    // it returns at once: the caller is itself the running task.
    void waitUntilEmpty();

    // Drops the queued tasks; a task already running finishes.
    void cancelAll();

private:
    void run();

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // work queued or stopping
    std::condition_variable idle_;  // queue drained and nothing running
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace sx
