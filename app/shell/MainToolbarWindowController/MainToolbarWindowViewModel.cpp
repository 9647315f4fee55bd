/*
 * Works out toolbar frames by plain arithmetic, with y growing upwards, so minY is the bottom edge
 * and maxY the top. The four edge tests feed snappedOrigin, whose result originAfterRelease can
 * then override in x. receiveWindowDidMovedNotification applies the snap to the registered window
 * and records where it was put, so a window has to be registered first.
 */
#include "app/shell/MainToolbarWindowController/MainToolbarWindowViewModel.h"

#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

Rect MainToolbarWindowViewModel::defaultFrame(Size window, const Rect& screen, uint64_t q9Flag) {
    // With q9Flag 0 the window's own height is ignored, though its width still counts: on a screen
    // from y 0 to 1000 the bar starts at 500 - 321 = 179.
    const double height = q9Flag == 0 ? kDefaultHeight : window.height;
    return Rect(screen.maxX() - window.width, screen.midY() - height / 2, window.width, height);
}

bool MainToolbarWindowViewModel::isMoveToScreenLeft(const Rect& frame, const Rect& screen) {
    return frame.minX() <= screen.minX() + kSideTuck;
}

bool MainToolbarWindowViewModel::isMoveToScreenRight(const Rect& frame, const Rect& screen) {
    return frame.maxX() >= screen.maxX() - kSideTuck;
}

bool MainToolbarWindowViewModel::isMoveToScreenTop(const Rect& frame, const Rect& screen) {
    return frame.maxY() >= screen.maxY() - kTopAndBottomTuck;
}

bool MainToolbarWindowViewModel::isMoveToScreenDown(const Rect& frame, const Rect& screen) {
    return frame.minY() <= screen.minY() + kTopAndBottomTuck;
}

Point MainToolbarWindowViewModel::snappedOrigin(const Rect& frame, const Rect& screen) {
    Point origin{frame.minX(), frame.minY()};
    // Left is tested before right, so a frame that meets both tests goes left. With the screen at
    // x 0, a bar at 5 passes (5 <= 7) and lands at -7, which passes again, so a second snap leaves
    // it there.
    if (isMoveToScreenLeft(frame, screen)) {
        origin.x = screen.minX() - kSideTuck;
    } else if (isMoveToScreenRight(frame, screen)) {
        // With maxX 1440 and a width of 60, x becomes 1387 and the right edge 1447.
        origin.x = screen.maxX() + kSideTuck - frame.width();
    }
    if (isMoveToScreenTop(frame, screen)) {
        origin.y = screen.maxY() - kTopAndBottomTuck - frame.height();
    } else if (isMoveToScreenDown(frame, screen)) {
        origin.y = screen.minY() - kTopAndBottomTuck;
    }
    return origin;
}

Point MainToolbarWindowViewModel::originAfterRelease(Point snapped, double width, Point release,
                                                     const Rect& screen) {
    // The comparisons are strict, so a release exactly on an edge keeps the tucked position.
    if (release.x < screen.minX()) return {screen.minX(), snapped.y};
    if (release.x > screen.maxX()) return {screen.maxX() - width, snapped.y};
    return snapped;
}

MainToolbarWindowViewModel::ResolutionChange MainToolbarWindowViewModel::resolutionChange(
    const Rect& lastSeen, const Rect& now) {
    ResolutionChange change;
    change.storeFrame = lastSeen.origin != now.origin || lastSeen.size != now.size;
    change.tellUser = lastSeen.width() != now.width();
    return change;
}

MainToolbarWindowViewModel::~MainToolbarWindowViewModel() {
    unRegisterWindowDidMovedNotification();
}

void MainToolbarWindowViewModel::registerWindowDidMovedNotificationWithSuperWindow(
    QWidget* window) {
    unRegisterWindowDidMovedNotification();
    superWindow_ = window;
    lastSuperWindowPoint_ = window ? windowFrameInScreenSpace(window).origin : Point();
}

void MainToolbarWindowViewModel::unRegisterWindowDidMovedNotification() {
    superWindow_ = nullptr;
}

void MainToolbarWindowViewModel::receiveWindowDidMovedNotification() {
    // The QPointer turns null when the widget is destroyed, so a late call does nothing.
    QWidget* window = superWindow_.data();
    if (!window) return;
    const Rect frame = windowFrameInScreenSpace(window);
    const Point origin = snappedOrigin(frame, Screens::shared().deepestScreen().frame);
    setWindowFrameInScreenSpace(window, Rect(origin, frame.size));
    lastSuperWindowPoint_ = origin;
}

}  // namespace sx
