/*
 * Both requests read their current outcome, then pass it with a Call to answer(), which logs the
 * call and queues the completion on worker_. The setters and the log share mutex_, which is
 * released before anything is queued, so a completion may read calls() or change outcomes.
 */
#pragma once
// The room window's two server requests, answered from a worker thread as
// the request queue answers them, with outcomes a test sets. Records every
// call.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardRoomRequests.h"
#include "platform/SerialQueue.h"

namespace sx::test {

class FakeRoomRequests final : public SXCloudBoardRoomRequests {
public:
    struct Call {
        std::string kind;  // "UpdateConnectID" or "Leave"
        std::string accountID;
        std::string value;  // the connection id or the room id
    };

    // Outcomes; an error fails the request with it.
    void failUpdates(std::optional<Error> error) {
        std::lock_guard lock(mutex_);
        updateError_ = std::move(error);
    }
    void failLeave(std::optional<Error> error) {
        std::lock_guard lock(mutex_);
        leaveError_ = std::move(error);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> reportedConnectionIDs() const {
        std::vector<std::string> ids;
        // calls() returns a copy made under the lock, so the loop itself holds none.
        for (const auto& call : calls())
            if (call.kind == "UpdateConnectID") ids.push_back(call.value);
        return ids;
    }
    size_t count(const std::string& kind) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& call : calls()) n += call.kind == kind;
        return n;
    }

    void updateSignalRWithAccountID(const std::string& accountID, const std::string& connectionID,
                                    Completion completion) override {
        // The outcome is fixed here, when the request is made; a later failUpdates() does not
        // alter an answer already queued.
        answer({"UpdateConnectID", accountID, connectionID}, updateError(), std::move(completion));
    }
    void leaveRoomWithID(const std::string& roomID, const std::string& accountID,
                         Completion completion) override {
        answer({"Leave", accountID, roomID}, leaveError(), std::move(completion));
    }

private:
    std::optional<Error> updateError() const {
        std::lock_guard lock(mutex_);
        return updateError_;
    }
    std::optional<Error> leaveError() const {
        std::lock_guard lock(mutex_);
        return leaveError_;
    }
    void answer(Call call, std::optional<Error> error, Completion completion) {
        {
            std::lock_guard lock(mutex_);
            // Logged before the answer is queued, so a completion already finds its own call in
            // calls().
            calls_.push_back(std::move(call));
        }
        worker_.async([error, completion = std::move(completion)] {
            // Success passes true and a null pointer. On failure the pointer refers to the
            // lambda's own copy, so a completion that needs the error later must copy it.
            completion(!error, error ? &*error : nullptr);
        });
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::optional<Error> updateError_;
    std::optional<Error> leaveError_;
    // Declared last and so destroyed first, while the mutex and the log still exist.
    SerialQueue worker_{"fake room requests"};
};

}  // namespace sx::test
