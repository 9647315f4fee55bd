/*
 * Each request first logs its name and fields through record(), then hands its script, a default
 * success and the completion to answer(). That takes the script's front entry, or the default, and
 * calls the completion on the caller's thread or on a new thread kept in workers_. mutex_ guards
 * the log, the taking of replies and the thread list, and is not held while a completion runs, so
 * a completion may issue further requests. The destructor waits for the answers still running.
 */
#pragma once
// The cloud board's requests for tests: every request is recorded with its
// fields and answered from a script (a default success when the script for
// that request is empty), either at once or, like the request queue, from
// a worker thread. Thread-safe.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"
#include "app/foundation/Extension/Error+Scribbix.h"

namespace sx {

class FakeCloudBoardRequests final : public CloudBoardRequests {
public:
    // Values are kept as text, with flags as "1" or "0", so a test can compare any request's
    // fields in the same way.
    struct Call {
        std::string name;
        std::map<std::string, std::string> fields;
    };

    // Marks errors as coming from this fake; statusCode() recognises them by it.
    static constexpr const char* kServerDomain = "FakeCloudBoardServer";

    // A server failure with its "ErrorStatus" and the text the user sees.
    static Error serverError(int64_t status, const std::string& text) {
        return errorWithDomain(kServerDomain, status, __LINE__, text);
    }

    ~FakeCloudBoardRequests() override {
        // An answer may queue the next request's answer while we join.
        while (true) {
            // For example, if createRoom()'s answer calls enterRoom() during the join, the first
            // pass joins the first thread, the second joins the one just added, and the third
            // finds the list empty and ends the loop.
            std::vector<std::thread> running;
            {
                std::lock_guard guard(mutex_);
                // Taking the list out lets the joins run without the lock. Joining under it would
                // deadlock with an answer that makes another request, since record() and answer()
                // need the same mutex.
                running.swap(workers_);
            }
            if (running.empty()) break;
            // The last holder may be an answer's own thread, which ends
            // right after this and cannot wait for itself.
            for (std::thread& t : running) {
                // Joining the current thread would fail, and destroying a std::thread that is
                // still joinable ends the process, so this one is detached instead.
                if (t.get_id() == std::this_thread::get_id())
                    t.detach();
                else
                    t.join();
            }
        }
    }

    // Answers from a worker thread, as the request queue does.
    bool answerOnWorker = false;
    // The version request is recorded but never answered.
    bool holdVersion = false;

    // Replies are used from the front, one per request; with two entries, the third request gets
    // the default. Fill the scripts before other threads make requests, because answer() takes
    // from them under mutex_, which a test cannot lock.
    std::deque<CloudBoardResult<std::string>> versionReplies;
    std::deque<CloudBoardResult<CloudBoardCreatedRoom>> createReplies;
    std::deque<CloudBoardResult<CloudBoardLoginToken>> loginReplies;
    std::deque<CloudBoardResult<std::string>> passwordReplies;
    std::deque<CloudBoardResult<CloudBoardVerifiedRoom>> verifyReplies;
    std::deque<CloudBoardResult<CloudBoardRoomPage>> joinReplies;
    std::deque<CloudBoardResult<CloudBoardRoomPage>> enterReplies;
    std::deque<CloudBoardResult<bool>> setPasswordReplies;

    // Returns a copy, so a test can walk it while worker threads go on recording.
    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // The loop runs over calls()'s copy; taking mutex_ here as well would lock it twice on one
        // thread.
        for (const Call& c : calls()) out.push_back(c.name);
        return out;
    }

    void version(CloudBoardCompletion<std::string> completion) override {
        record({"getVersion", {}});
        // The completion is dropped, not stored, so clearing holdVersion later does not answer
        // this request.
        if (holdVersion) return;
        answer(versionReplies, CloudBoardResult<std::string>::success("2.0.0"), completion);
    }
    void createRoom(const std::string& hardWareID, const std::string& code,
                    CloudBoardCompletion<CloudBoardCreatedRoom> completion) override {
        // The keys are this fake's own labels for the arguments, and tests look them up by these
        // spellings.
        record({"Create", {{"hardWareID", hardWareID}, {"code", code}}});
        answer(
            createReplies,
            CloudBoardResult<CloudBoardCreatedRoom>::success({"room-1", "https://cb.test/room-1"}),
            completion);
    }
    void loginToken(const std::string& roomID, const std::string& hardWareID,
                    CloudBoardCompletion<CloudBoardLoginToken> completion) override {
        record({"GetLoginToken", {{"roomID", roomID}, {"hardWareID", hardWareID}}});
        answer(loginReplies, CloudBoardResult<CloudBoardLoginToken>::success({"account-1"}),
               completion);
    }
    void password(const std::string& roomID,
                  CloudBoardCompletion<std::string> completion) override {
        record({"GetPassword", {{"roomID", roomID}}});
        answer(passwordReplies, CloudBoardResult<std::string>::success("abcd1234"), completion);
    }
    void verifyRoom(const std::string& roomID,
                    CloudBoardCompletion<CloudBoardVerifiedRoom> completion) override {
        record({"Vertify", {{"roomID", roomID}}});
        answer(verifyReplies, CloudBoardResult<CloudBoardVerifiedRoom>::success({false}),
               completion);
    }
    void joinRoom(const CloudBoardJoinRoom& join,
                  CloudBoardCompletion<CloudBoardRoomPage> completion) override {
        record({"Join",
                {{"roomID", join.roomID},
                 {"password", join.password.value_or("<none>")},
                 {"hasHardware", join.hasHardware ? "1" : "0"},
                 {"accountName", join.accountName},
                 {"isVideoOn", join.isVideoOn ? "1" : "0"},
                 {"isAudioOn", join.isAudioOn ? "1" : "0"}}});
        // The default page ends in the requested room's ID, so a test can tell which room was
        // joined: for "room-1" it ends in "room=room-1".
        answer(joinReplies,
               CloudBoardResult<CloudBoardRoomPage>::success(
                   {"https://cb.test/page?room=" + join.roomID}),
               completion);
    }
    void enterRoom(const CloudBoardEnterRoom& enter,
                   CloudBoardCompletion<CloudBoardRoomPage> completion) override {
        record({"Enter",
                {{"roomID", enter.roomID},
                 {"accountID", enter.accountID},
                 {"accountName", enter.accountName},
                 {"isNeedPW", enter.isNeedPW ? "1" : "0"},
                 {"isVideoOn", enter.isVideoOn ? "1" : "0"},
                 {"isAudioOn", enter.isAudioOn ? "1" : "0"}}});
        answer(enterReplies,
               CloudBoardResult<CloudBoardRoomPage>::success(
                   {"https://cb.test/page?room=" + enter.roomID}),
               completion);
    }
    void setPassword(const std::string& roomID, const std::optional<std::string>& password,
                     bool isNeedPW, CloudBoardCompletion<bool> completion) override {
        record({"SetPassword",
                {{"roomID", roomID},
                 {"password", password.value_or("<none>")},
                 {"isNeedPW", isNeedPW ? "1" : "0"}}});
        answer(setPasswordReplies, CloudBoardResult<bool>::success(true), completion);
    }

    int64_t statusCode(const Error& error) const override {
        // An error from any other domain gives 0, whatever its own code is.
        return error.domain == kServerDomain ? error.code : 0;
    }

private:
    void record(Call call) {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }

    // The fallback is used only when the script is empty; a scripted failure is passed on like any
    // other result.
    template <class T>
    void answer(std::deque<CloudBoardResult<T>>& script, CloudBoardResult<T> fallback,
                const CloudBoardCompletion<T>& completion) {
        CloudBoardResult<T> result = std::move(fallback);
        {
            std::lock_guard guard(mutex_);
            if (!script.empty()) {
                result = std::move(script.front());
                script.pop_front();
            }
        }
        // Runs on the caller's thread before the request returns, so callers must be ready for
        // their completion to be called from inside the call.
        if (!answerOnWorker) return completion(std::move(result));
        // The thread is started and stored under one lock, so the destructor cannot miss it. If
        // the completion makes a new request straight away, its record() waits until this thread
        // is in the list.
        std::lock_guard guard(mutex_);
        // Both are captured by copy, because the thread may outlive this call's locals and the
        // caller's completion.
        workers_.emplace_back([completion, result] { completion(result); });
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::thread> workers_;
};

}  // namespace sx
