#pragma once
// Notifications: a name, an object and a user-info table, delivered to
// observers on the main thread.
//
// - A post on the main thread reaches every matching observer, in the order
//   they registered, before post returns. A post from another thread is
//   delivered on a later turn of the main loop.
// - An observer with an empty name sees every notification; one with a
//   sender sees only notifications posted with that sender.
// - Removing an observer (its token destroyed or reset) means its block is
//   never started again, also when it is removed during a delivery by itself
//   or another block. Removal on another thread waits for a call of the block
//   that is running on the main thread to finish, so whatever the block uses
//   may be destroyed right after; do not hold a lock the block takes while
//   removing it.
// - An observer added during a delivery does not get that notification.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sx {

struct Notification {
    std::string name;
    std::any object;
    std::map<std::string, std::any> userInfo;
    const void* sender = nullptr;
};

namespace detail {
struct ObserverRegistry;
}

// Keeps an observer registered; destroying or resetting it unregisters. It
// may outlive its centre, and then does nothing.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken();

    void reset();
    bool isActive() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<detail::ObserverRegistry> registry, uint64_t id);

    std::weak_ptr<detail::ObserverRegistry> registry_;
    uint64_t id_ = 0;
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The centre the program shares; it lives as long as the process.
    static NotificationCenter& defaultCenter();

    // Registers block; thread-safe. The observer stays while the token lives.
    [[nodiscard]] ObserverToken addObserver(std::string name, Block block,
                                            const void* sender = nullptr);

    void post(std::string name, std::any object = {}, std::map<std::string, std::any> userInfo = {},
              const void* sender = nullptr);
    void post(Notification notification);

private:
    std::shared_ptr<detail::ObserverRegistry> registry_;
};

}  // namespace sx
