/*
 * Keeps one list of windows with their levels and raises the visible ones in sorted order.
 * setWindowLevel first brings the stays-on-top flag in line with the level, then records the
 * level. The first record hooks an event filter onto the application, and from then on the Show
 * event of an ordinary top-level window restacks the list. A running count of shows settles the
 * order within a level.
 */
#include "platform/windows/WindowLevels.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sx {
namespace {

struct Entry {
    QPointer<QWidget> window;
    int level = 0;
    uint64_t shown = 0;  // when it was last shown, in shows counted
};

class LevelRegistry final : public QObject {
public:
    static LevelRegistry& shared() {
        static LevelRegistry registry;
        return registry;
    }

    Entry* find(const QWidget* window) {
        for (auto& e : entries_)
            if (e.window == window) return &e;
        return nullptr;
    }

    void set(QWidget* window, int level) {
        forgetGone();
        if (Entry* e = find(window)) {
            e->level = level;
        } else {
            // A new entry counts as just shown, so it goes in front of its level; changing a level
            // keeps the old count. Neither restacks by itself.
            entries_.push_back({window, level, ++shows_});
        }
        // Any window of ours coming up may cover a levelled one; popups
        // are left alone, they go as soon as they are used.
        if (!watching_ && qApp) {
            qApp->installEventFilter(this);
            watching_ = true;
        }
    }

    void restack() {
        // Destroyed windows leave null pointers, which the loop below would dereference.
        forgetGone();
        std::vector<Entry*> visible;
        for (auto& e : entries_)
            if (e.window->isVisible()) visible.push_back(&e);
        // Sorted back to front, since the window raised last ends on top: level 2 shown 5th, level
        // 1 shown 9th and level 2 shown 3rd are raised as 9, 3, 5.
        std::stable_sort(visible.begin(), visible.end(), [](const Entry* a, const Entry* b) {
            return a->level != b->level ? a->level < b->level : a->shown < b->shown;
        });
        for (Entry* e : visible) e->window->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
        // Counted before restacking, so that the window lands in front of its level.
        if (Entry* e = find(window)) e->shown = ++shows_;
        restack();
        return false;
    }

private:
    void forgetGone() {
        std::erase_if(entries_, [](const Entry& e) { return e.window.isNull(); });
    }

    std::vector<Entry> entries_;
    uint64_t shows_ = 0;
    bool watching_ = false;
};

}  // namespace

void setWindowLevel(QWidget* window, int level) {
    if (!window) return;
    const bool above = level > 0;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above) {
        const bool wasVisible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
        if (wasVisible) window->show();
    }
    LevelRegistry::shared().set(window, level);
}

int windowLevel(const QWidget* window) {
    const Entry* e = LevelRegistry::shared().find(window);
    return e ? e->level : 0;
}

void restackWindowLevels() {
    LevelRegistry::shared().restack();
}

}  // namespace sx
