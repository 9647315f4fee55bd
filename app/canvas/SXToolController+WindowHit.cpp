/*
 * Decides whether a screen point lies on one of the program's own ordinary windows. The caller's
 * point goes through hitAppWindowByPoint, which takes a fresh list from onScreenWindows and hands
 * it to hitAppWindowInList; that function holds the rule alone and needs no live widgets. Nothing
 * is kept between calls.
 */
#include "app/canvas/SXToolController+WindowHit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

// Compared whole and case-sensitively with the class name after its namespace is cut, so renaming
// one of these classes means changing its entry here.
constexpr std::array<std::string_view, 3> kPassedOverClasses = {"ScreenWindow", "VXSnapshotWindow",
                                                                "SXRectangleWindow"};

// Cuts after the last "::", so "sx::ScreenWindow" gives "ScreenWindow" and "QWidget" stays whole.
std::string withoutNamespace(const char* name) {
    const std::string_view n(name);
    const size_t colon = n.rfind("::");
    return std::string(colon == std::string_view::npos ? n : n.substr(colon + 2));
}

}  // namespace

bool SXToolControllerWindowHit::hitAppWindowInList(const std::vector<OnScreenWindow>& windows,
                                                   Point screenPoint,
                                                   const QWidget* currentWindow) {
    for (const OnScreenWindow& w : windows) {
        const bool passedOver = w.ownerName == "Dock" || w.windowName == "Cursor" ||
                                (currentWindow && w.window == currentWindow) ||
                                std::find(kPassedOverClasses.begin(), kPassedOverClasses.end(),
                                          w.className) != kPassedOverClasses.end();
        // A passed-over window does not end the search: a later window holding the same point can
        // still answer true.
        if (passedOver) continue;
        if (w.ownProcess && w.frame.contains(screenPoint)) return true;
    }
    return false;
}

std::vector<OnScreenWindow> SXToolControllerWindowHit::onScreenWindows() {
    std::vector<OnScreenWindow> list;
    // Widgets exist only under a QApplication; with no application object, or a plain
    // QCoreApplication, the list is empty and no point hits.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return list;
    const std::string owner = QCoreApplication::applicationName().toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        list.push_back({owner, true, withoutNamespace(w->metaObject()->className()),
                        w->windowTitle().toStdString(), windowFrameInScreenSpace(w), w});
    }
    return list;
}

bool SXToolControllerWindowHit::hitAppWindowByPoint(Point screenPoint,
                                                    const QWidget* currentWindow) {
    return hitAppWindowInList(onScreenWindows(), screenPoint, currentWindow);
}

}  // namespace sx
