#pragma once
// The keyboard modifiers (Shift, Control, Alt, Meta) as the program last saw
// them, and word to whoever wants to know when they change.
//
// What is seen: every input event that reaches the application (keys, the
// pointer, the wheel, tablets, touch) carries the modifiers held at the
// time, and a press or release of a modifier key itself counts at once,
// whatever the event says. When one of the program's windows becomes the
// active window the system is asked, since keys pressed or released while
// another program had the keyboard were never seen.
//
// Delivery: subscribers are called on the main thread, in the order they
// subscribed, only when the modifiers differ from the last value delivered.
// A subscriber may unsubscribe (itself or others) or subscribe during a call;
// one that left is not called again, one that joined waits for the next
// change. When a call runs a nested event loop and the modifiers change
// meanwhile, the newer value reaches everyone and the older one is not
// delivered to the rest afterwards.
//
// The watcher needs the application object: made without one it warns and
// never sees a change. Main thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace sx {

namespace detail {
struct ModifierSubscribers;
}

// Keeps a subscription alive; destroying or resetting it unsubscribes. It may
// outlive the watcher, and then does nothing.
class ModifierSubscription {
public:
    ModifierSubscription() = default;
    ModifierSubscription(ModifierSubscription&& other) noexcept;
    ModifierSubscription& operator=(ModifierSubscription&& other) noexcept;
    ModifierSubscription(const ModifierSubscription&) = delete;
    ModifierSubscription& operator=(const ModifierSubscription&) = delete;
    ~ModifierSubscription();

    void reset();
    bool isActive() const { return id_ != 0; }

private:
    friend class ModifierWatcher;
    ModifierSubscription(std::weak_ptr<detail::ModifierSubscribers> subscribers, uint64_t id);

    std::weak_ptr<detail::ModifierSubscribers> subscribers_;
    uint64_t id_ = 0;
};

class ModifierWatcher : public QObject {
    Q_OBJECT
public:
    // The watcher the program shares, made on first use. Tests may make
    // watchers of their own.
    static ModifierWatcher& shared();

    ModifierWatcher();
    ~ModifierWatcher() override;

    Qt::KeyboardModifiers modifiers() const { return modifiers_; }

    [[nodiscard]] ModifierSubscription subscribe(
        std::function<void(Qt::KeyboardModifiers)> onChange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(Qt::KeyboardModifiers now);

    std::shared_ptr<detail::ModifierSubscribers> subscribers_;
    Qt::KeyboardModifiers modifiers_;
    uint64_t changes_ = 0;
};

}  // namespace sx
