/*
 * Shows the busy cover in a small rounded panel, centred in a frameless window of its own that one
 * shared controller owns. Starting shows the window and then marks the panel busy; the cancellable
 * form enlarges the panel beforehand and adds the message and button afterwards. Ending clears the
 * busy state, hides the window and, if the panel is no longer busy, restores the plain size and
 * title for the next use.
 */
#include "app/shell/BusyWindowController/BusyWindowController.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/Screens.h"

namespace sx {
namespace {

constexpr int kPanelWidth = 160;
constexpr int kPanelHeight = 120;
// Room for a two-line message and the Cancel button under the spinner.
constexpr int kCancellablePanelWidth = 320;
constexpr int kCancellablePanelHeight = 170;
constexpr double kPanelCornerRadius = 10;

// Rounded in the window's background colour; its children, the cover
// included, are clipped to the rounding.
class BusyPanel : public QWidget {
public:
    explicit BusyPanel(QWidget* parent) : QWidget(parent) { setObjectName("busyView"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), kPanelCornerRadius, kPanelCornerRadius);
        painter.fillPath(panel, palette().color(QPalette::Window));
    }
    void resizeEvent(QResizeEvent*) override {
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), kPanelCornerRadius, kPanelCornerRadius);
        // Painting a rounded shape does not bind the child widgets, but a mask does. It is fixed
        // to one size, so it is built anew at each resize.
        setMask(QRegion(panel.toFillPolygon().toPolygon()));
    }
};

// Held at file level rather than as a static inside sharedInstance, so that destroyShared can
// delete it early.
std::unique_ptr<BusyWindowController> gShared;

void destroyShared() {
    gShared.reset();
}

}  // namespace

BusyWindow::BusyWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      busyView_(new BusyPanel(this)) {
    setObjectName("BusyWindow");
    // Everything in the window outside the panel stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing it never ends the program, even when it is the last window up.
    setAttribute(Qt::WA_QuitOnClose, false);
    busyView_->resize(kPanelWidth, kPanelHeight);
}

void BusyWindow::setCancellable(bool cancellable) {
    busyView_->resize(cancellable ? QSize(kCancellablePanelWidth, kCancellablePanelHeight)
                                  : QSize(kPanelWidth, kPanelHeight));
    // A resize keeps the panel's top left corner, and the window's own resizeEvent does not run
    // for it, so it has to be centred again here.
    busyView_->move((width() - busyView_->width()) / 2, (height() - busyView_->height()) / 2);
}

void BusyWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    busyView_->move((width() - busyView_->width()) / 2, (height() - busyView_->height()) / 2);
}

BusyWindowController::BusyWindowController() : window_(std::make_unique<BusyWindow>()) {
    // The window gets the screen's visible frame, so centring the panel in the window centres it
    // on that screen.
    setScreenFrameOfWindow(window_.get(), Screens::shared().deepestScreen().visibleFrame);
}

BusyWindowController::~BusyWindowController() = default;

BusyWindowController& BusyWindowController::sharedInstance() {
    if (!gShared) {
        gShared = std::make_unique<BusyWindowController>();
        // Qt runs this while the application object is being destroyed. Left to static
        // destruction, the window would outlive the application, which widgets must not do.
        qAddPostRoutine(destroyShared);
    }
    return *gShared;
}

void BusyWindowController::startBusy() {
    BusyWindowController& shared = sharedInstance();
    shared.window_->show();
    shared.window_->raise();
    shared.window_->activateWindow();
    setBusy(shared.busyView(), true);
}

void BusyWindowController::startBusy(const std::string& message, const std::string& cancelTitle,
                                     std::function<void()> onCancel) {
    BusyWindowController& shared = sharedInstance();
    // Done before the window is shown, so that the panel comes up at its larger size instead of
    // growing in view.
    shared.window_->setCancellable(true);
    shared.window_->setWindowTitle(QString::fromStdString(message));
    // Comes before the message and the button, which are set on the panel this call marks busy.
    startBusy();
    showBusyMessage(shared.busyView(), message);
    showBusyCancel(shared.busyView(), cancelTitle, std::move(onCancel));
}

void BusyWindowController::endBusy() {
    BusyWindowController& shared = sharedInstance();
    setBusy(shared.busyView(), false);
    shared.window_->hide();
    shared.window_->close();
    // The size and title are reset after hiding, so the panel is not seen shrinking, and are kept
    // while isBusy still answers true.
    if (!isBusy(shared.busyView())) {
        shared.window_->setCancellable(false);
        shared.window_->setWindowTitle(QString());
    }
}

}  // namespace sx
