#include "platform/ModifierWatcher.h"

#include <QGuiApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QWindow>
#include <QtGlobal>

#include <utility>
#include <vector>

#include "platform/MainLoop.h"

namespace sx {
namespace detail {

struct ModifierSubscriber {
    uint64_t id = 0;
    std::function<void(Qt::KeyboardModifiers)> onChange;
    bool removed = false;
};

struct ModifierSubscribers {
    std::vector<std::shared_ptr<ModifierSubscriber>> list;  // subscription order
    uint64_t nextId = 1;

    void remove(uint64_t id) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                list.erase(it);
                return;
            }
        }
    }
};

}  // namespace detail

namespace {

// Keypad and group-switch flags ride on ordinary key events; they are not
// keys the user holds down.
constexpr Qt::KeyboardModifiers kWatched =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

Qt::KeyboardModifier modifierOfKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Control:
            return Qt::ControlModifier;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return Qt::AltModifier;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return Qt::MetaModifier;
        default:
            return Qt::NoModifier;
    }
}

}  // namespace

// --- Subscription ---------------------------------------------------------------

ModifierSubscription::ModifierSubscription(std::weak_ptr<detail::ModifierSubscribers> subscribers,
                                           uint64_t id)
    : subscribers_(std::move(subscribers)), id_(id) {}

ModifierSubscription::ModifierSubscription(ModifierSubscription&& other) noexcept
    : subscribers_(std::move(other.subscribers_)), id_(std::exchange(other.id_, 0)) {}

ModifierSubscription& ModifierSubscription::operator=(ModifierSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        subscribers_ = std::move(other.subscribers_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ModifierSubscription::~ModifierSubscription() {
    reset();
}

void ModifierSubscription::reset() {
    if (id_ == 0) return;
    Q_ASSERT(isMainThread());
    if (auto subscribers = subscribers_.lock()) subscribers->remove(id_);
    subscribers_.reset();
    id_ = 0;
}

// --- Watcher --------------------------------------------------------------------

ModifierWatcher& ModifierWatcher::shared() {
    static ModifierWatcher instance;
    return instance;
}

ModifierWatcher::ModifierWatcher() : subscribers_(std::make_shared<detail::ModifierSubscribers>()) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        qWarning("ModifierWatcher: no QGuiApplication; keyboard modifiers will not be seen");
        return;
    }
    Q_ASSERT(isMainThread());
    modifiers_ = QGuiApplication::queryKeyboardModifiers() & kWatched;
    app->installEventFilter(this);
    // Keys pressed or released while another program had the keyboard never
    // reached us; the system knows what is held now.
    connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window) update(QGuiApplication::queryKeyboardModifiers());
    });
}

ModifierWatcher::~ModifierWatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

ModifierSubscription ModifierWatcher::subscribe(
    std::function<void(Qt::KeyboardModifiers)> onChange) {
    Q_ASSERT(isMainThread());
    auto subscriber = std::make_shared<detail::ModifierSubscriber>();
    subscriber->id = subscribers_->nextId++;
    subscriber->onChange = std::move(onChange);
    subscribers_->list.push_back(subscriber);
    return ModifierSubscription(subscribers_, subscriber->id);
}

bool ModifierWatcher::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut query comes before the key press it stands for, and Qt
    // builds the one it makes for a sent press from the press's modifiers
    // with the pressed modifier key flipped; the press itself is the word.
    if (!event->isInputEvent() || event->type() == QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // The modifiers as the event carries them: QKeyEvent::modifiers() would
    // flip a modifier key's own flag.
    Qt::KeyboardModifiers now = static_cast<QInputEvent*>(event)->QInputEvent::modifiers();
    // A modifier key's own event may or may not count the key, depending on
    // the window system; the key itself says what changed.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const Qt::KeyboardModifier own = modifierOfKey(key->key()); own != Qt::NoModifier)
            now.setFlag(own, event->type() == QEvent::KeyPress);
    }
    update(now);
    return QObject::eventFilter(watched, event);
}

void ModifierWatcher::update(Qt::KeyboardModifiers now) {
    now &= kWatched;
    if (now == modifiers_) return;
    modifiers_ = now;
    const uint64_t change = ++changes_;
    // A copy: subscribers may come and go during the calls.
    const auto targets = subscribers_->list;
    for (const auto& subscriber : targets) {
        if (subscriber->removed) continue;
        subscriber->onChange(now);
        // A nested loop in that call saw a newer change and told everyone.
        if (changes_ != change) return;
    }
}

}  // namespace sx
