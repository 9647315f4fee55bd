/*
 * Turns Qt mouse events on a screen-wide window into lens calls on the view model. ContentView
 * receives the events, flips their coordinates so that y grows upward, and calls the controller,
 * which forwards press, drag and release and decides when the window lets input through. Window
 * paints the background and keeps ContentView at its own full size.
 */
#include "app/canvas/MagnifierWindowController/MagnifierWindowController.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/canvas/SXToolController+Cursor.h"
#include "app/canvas/SXToolController+WindowHit.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

// Clear to the eye, yet painted, so that the window takes the clicks on it.
const QColor kClearBackground(0, 0, 0, 3);

// Measures from the bottom-left corner of the primary screen with y upward: on a 1920 by 1080
// primary screen at (0, 0), the global position (100, 80) becomes (100, 1000). Without a primary
// screen the empty rectangle leaves x alone and negates y.
Point screenPointOf(const QMouseEvent& event) {
    QRect primary;
    if (QScreen* screen = QGuiApplication::primaryScreen()) primary = screen->geometry();
    const QPointF global = event.globalPosition();
    return {global.x() - primary.x(), primary.y() + primary.height() - global.y()};
}

}  // namespace

// Remembers whether a left press began here, so that drags and releases are reported just for a
// press the controller was told of. It holds a plain reference, so the controller must outlive it.
class MagnifierWindowController::ContentView final : public QWidget {
public:
    ContentView(MagnifierWindowController& owner, QWidget* parent)
        : QWidget(parent), owner_(owner) {
        // Without tracking, Qt sends moves only while a button is held, and hovering could not
        // switch the window to letting input through.
        setMouseTracking(true);
    }

protected:
    Point viewPoint(const QMouseEvent& event) const {
        return {event.position().x(), height() - event.position().y()};
    }
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        owner_.mouseEntered();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        event->accept();
        pressed_ = true;
        owner_.mouseDown(viewPoint(*event));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        // Both tests are needed: a button pressed elsewhere leaves pressed_ false, and a release
        // that never arrived leaves it true with no button held.
        if (pressed_ && event->buttons().testFlag(Qt::LeftButton)) {
            owner_.mouseDragged(viewPoint(*event));
        } else {
            owner_.mouseMoved(screenPointOf(*event));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        event->accept();
        pressed_ = false;
        owner_.mouseUp(viewPoint(*event), screenPointOf(*event));
    }

private:
    MagnifierWindowController& owner_;
    bool pressed_ = false;
};

class MagnifierWindowController::Window final : public QWidget {
public:
    explicit Window(MagnifierWindowController& owner) : content_(new ContentView(owner, this)) {
        setObjectName("MagnifierWindow");
        makeOverlayWindow(this);
    }
    QWidget* content() const { return content_; }
    // Painted beneath everything when no compositing manager can show the
    // desktop through the window.
    void setFrozenDesktop(const QImage& picture) {
        frozenDesktop_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // Source mode replaces pixels, alpha included, so repeated paints of the faint black do
        // not add up to a visible tint.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (frozenDesktop_.isNull()) {
            painter.fillRect(event->rect(), kClearBackground);
        } else {
            painter.drawImage(rect(), frozenDesktop_);
        }
    }
    // The lens measures its flip against the window's height but its position against the content
    // view's, so the two must stay the same size.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        content_->setGeometry(rect());
    }

private:
    ContentView* content_;  // child widget
    QImage frozenDesktop_;
};

MagnifierWindowController::MagnifierWindowController()
    : MagnifierWindowController(std::make_shared<MagnifierScreenSource>()) {}

// Members are built in declared order, so the window exists before the view model; that works
// because the window's constructor merely stores the reference to the controller.
MagnifierWindowController::MagnifierWindowController(std::shared_ptr<MagnifierScreenSource> source)
    : window_(std::make_unique<Window>(*this)),
      viewModel_(std::make_unique<MagnifierWindowViewModel>(std::move(source))) {
    setWindowFrameInScreenSpace(window_.get(), Screens::shared().deepestScreen().visibleFrame);
}

MagnifierWindowController::~MagnifierWindowController() {
    viewModel_.reset();
    window_.reset();
}

QWidget* MagnifierWindowController::window() const {
    return window_.get();
}

QWidget* MagnifierWindowController::contentView() const {
    return window_->content();
}

void MagnifierWindowController::makeKeyAndOrderFront() {
    const Rect frame = Screens::shared().deepestScreen().visibleFrame;
    // An already visible window keeps its picture, since a new grab would contain the window
    // itself. A picture is taken just on xcb without a compositing manager; otherwise the null
    // image selects the clear fill in paintEvent.
    if (!window_->isVisible()) {
        // Taken before the window covers the desktop.
        window_->setFrozenDesktop(hasCompositingManager() ||
                                          QGuiApplication::platformName() != QLatin1String("xcb")
                                      ? QImage()
                                      : grabDesktop(frame));
    }
    setWindowFrameInScreenSpace(window_.get(), frame);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The lens is detached and its still picture released before hiding, so the next opening starts
// without a leftover lens.
void MagnifierWindowController::close() {
    viewModel_->hideMagnifierViewFrameWithPoint({});
    window_->hide();
}

bool MagnifierWindowController::isVisible() const {
    return window_->isVisible();
}

void MagnifierWindowController::setIgnoresMouseEvents(bool ignores) {
    setTransparentForInput(window_.get(), ignores);
}

bool MagnifierWindowController::ignoresMouseEvents() const {
    return isTransparentForInput(window_.get());
}

// Takes the mouse back on entry; a later move without a button decides again whether input should
// pass through.
void MagnifierWindowController::mouseEntered() {
    setCustomCursorImageByPreference(contentView());
    setIgnoresMouseEvents(false);
}

void MagnifierWindowController::mouseDown(Point point) {
    viewModel_->showMagnifierViewWithPoint(point, contentView());
}

void MagnifierWindowController::mouseDragged(Point point) {
    viewModel_->updateMagnifierViewWithPoint(point, contentView());
}

// The release doubles as a plain move, so the pass-through choice is made at once. It is not made
// during a drag, which lets the lens cross the program's other windows without losing the mouse.
void MagnifierWindowController::mouseUp(Point point, Point screenPoint) {
    viewModel_->hideMagnifierViewFrameWithPoint(point);
    mouseMoved(screenPoint);
}

void MagnifierWindowController::mouseMoved(Point screenPoint) {
    setIgnoresMouseEvents(
        SXToolControllerWindowHit::hitAppWindowByPoint(screenPoint, window_.get()));
}

}  // namespace sx
