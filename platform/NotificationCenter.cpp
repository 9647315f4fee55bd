/*
 * Posts are matched against a shared registry of observers, whose blocks then run one after
 * another. The registry's mutex guards the list and the id counter and is released before a block
 * runs; each observer's own lock covers the call of its block. Tokens and queued posts refer to
 * the registry weakly, so neither keeps it alive once the centre is gone.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainLoop.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace sx {
namespace detail {

struct Observer {
    uint64_t id = 0;
    std::string name;
    // Only compared, never dereferenced, so it may dangle.
    const void* sender = nullptr;
    NotificationCenter::Block block;
    std::atomic<bool> removed{false};
    // Held while the block runs. Recursive because a block may post again
    // (reaching itself) or remove itself on the same thread.
    std::recursive_mutex calling;

    bool matches(const Notification& n) const {
        // Both tests must pass: name "a" with a null sender takes "a" from anyone, but never "b".
        return (name.empty() || name == n.name) && (!sender || sender == n.sender);
    }
};

struct ObserverRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;  // registration order
    // Starts at 1 because a token holding id 0 counts as inactive.
    uint64_t nextId = 1;

    void remove(uint64_t id) {
        // Outlives the locked scope, so a block's captures are destroyed with the mutex free; a
        // token among them would lock it again.
        std::shared_ptr<Observer> gone;
        {
            std::lock_guard lock(mutex);
            for (auto it = observers.begin(); it != observers.end(); ++it) {
                if ((*it)->id == id) {
                    gone = std::move(*it);
                    observers.erase(it);
                    break;
                }
            }
        }
        if (!gone) return;
        // Set before waiting: a delivery that gets the observer's lock afterwards sees the flag
        // and skips the block.
        gone->removed.store(true);
        // Wait out a call running on another thread; on the calling thread
        // itself the recursive lock passes straight through.
        std::lock_guard wait(gone->calling);
    }

    void deliver(const Notification& n) {
        // A snapshot, so blocks can add or remove observers without upsetting the loop, and an
        // observer stays alive during its own call.
        std::vector<std::shared_ptr<Observer>> targets;
        {
            std::lock_guard lock(mutex);
            for (const auto& o : observers)
                if (o->matches(n)) targets.push_back(o);
        }
        for (const auto& o : targets) {
            std::lock_guard call(o->calling);
            // Tested under the lock and per observer, since an earlier block in this loop may have
            // removed this one.
            if (o->removed.load()) continue;
            o->block(n);
        }
    }
};

}  // namespace detail

ObserverToken::ObserverToken(std::weak_ptr<detail::ObserverRegistry> registry, uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ObserverToken::~ObserverToken() {
    reset();
}

void ObserverToken::reset() {
    // Both members are cleared before the removal, so a repeated reset does nothing.
    const uint64_t id = std::exchange(id_, 0);
    auto registry = std::exchange(registry_, {}).lock();
    if (registry && id) registry->remove(id);
}

NotificationCenter::NotificationCenter()
    : registry_(std::make_shared<detail::ObserverRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Block block, const void* sender) {
    auto observer = std::make_shared<detail::Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->block = std::move(block);
    // Calling an empty block would throw, so none is registered and the token is inactive.
    if (!observer->block) return {};
    std::lock_guard lock(registry_->mutex);
    observer->id = registry_->nextId++;
    registry_->observers.push_back(observer);
    return ObserverToken(registry_, observer->id);
}

void NotificationCenter::post(std::string name, std::any object,
                              std::map<std::string, std::any> userInfo, const void* sender) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo), sender});
}

void NotificationCenter::post(Notification notification) {
    if (isMainThread()) {
        registry_->deliver(notification);
        return;
    }
    // The centre may be gone by the time the main loop gets to it.
    auto shared = std::make_shared<const Notification>(std::move(notification));
    std::weak_ptr<detail::ObserverRegistry> weak = registry_;
    // Matching waits until delivery, so an observer registered in the meantime is reached too.
    runLater([weak, shared] {
        if (auto registry = weak.lock()) registry->deliver(*shared);
    });
}

}  // namespace sx
