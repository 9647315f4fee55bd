#include "app/shell/BusyWindowController/View+Busy.h"

#include <QEvent>
#include <QPointer>

#include "app/shell/BusyWindowController/BusyView.h"

namespace sx {
namespace {

constexpr char kStateName[] = "sxBusyState";

// What the view keeps while it has ever been busy: the count and the cover,
// which it keeps pinned to the view's edges.
class BusyState : public QObject {
public:
    explicit BusyState(QWidget* view) : QObject(view), view_(view) {
        setObjectName(kStateName);
        view->installEventFilter(this);
    }

    uint64_t count = 0;
    QPointer<BusyView> cover;

    void removeCover() {
        if (!cover) return;
        // Hidden at once, so that the covered controls take clicks again
        // right away; deleted later, as this may run inside one of its events.
        cover->hide();
        cover->deleteLater();
        cover = nullptr;
    }

    void putCover() {
        removeCover();
        cover = new BusyView(view_);
        pinCover();
        cover->raise();
        cover->show();
    }

    void pinCover() {
        if (!cover) return;
        cover->setGeometry(view_->rect());
        cover->layoutContents();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Resize) pinCover();
        return false;
    }

private:
    QWidget* view_;
};

BusyState* findState(const QWidget* view) {
    if (!view) return nullptr;
    return dynamic_cast<BusyState*>(
        view->findChild<QObject*>(kStateName, Qt::FindDirectChildrenOnly));
}

BusyState* stateFor(QWidget* view) {
    if (BusyState* state = findState(view)) return state;
    return new BusyState(view);  // owned by the view
}

}  // namespace

void setBusy(QWidget* view, bool busy) {
    if (!view) return;
    if (busy) {
        BusyState* state = stateFor(view);
        if (state->count > 0) {
            ++state->count;
            return;
        }
        state->putCover();
        if (state->cover) state->count = 1;
        return;
    }
    BusyState* state = findState(view);
    if (!state || state->count == 0) return;
    if (--state->count == 0) state->removeCover();
}

bool isBusy(const QWidget* view) {
    return busyCount(view) > 0;
}

uint64_t busyCount(const QWidget* view) {
    const BusyState* state = findState(view);
    return state ? state->count : 0;
}

BusyView* busyView(const QWidget* view) {
    const BusyState* state = findState(view);
    return state && state->count > 0 ? state->cover.data() : nullptr;
}

void showBusyMessage(QWidget* view, const std::string& text) {
    if (BusyView* cover = busyView(view)) {
        cover->messageLabel()->setText(QString::fromStdString(text));
        cover->layoutContents();
    }
}

void showBusyCancel(QWidget* view, const std::string& title, std::function<void()> onCancel) {
    if (BusyView* cover = busyView(view)) {
        cover->setCancelAction(QString::fromStdString(title), std::move(onCancel));
        cover->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace sx
