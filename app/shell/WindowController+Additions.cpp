/*
 * Shows a message over a window's content, converts window frames between Qt's coordinates and a
 * y-up screen space, and finds a window's native number. A message is measured, laid out around
 * the centre and put into two child widgets, a plate with a text above it. Those widgets are the
 * only record of it: hiding and reading a message find them again by object name among the
 * window's direct children. The frame functions all convert against the primary screen's geometry,
 * so reading a frame and setting it use the same reference.
 */
#include "app/shell/WindowController+Additions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/Font+Pixel.h"
#include "platform/Screens.h"

namespace sx {
namespace {

constexpr double kCenterMessageFontSize = 24;
constexpr double kTallTextHeight = 56;
constexpr double kTallTextExtra = 3;
constexpr double kPlateMargin = 50;
constexpr double kTextWidthFraction = 0.7;

constexpr char kPlateName[] = "sxCenterMessagePlate";
constexpr char kTextName[] = "sxCenterMessageText";

// Text that cannot be read as a colour gives black.
QColor hexColor(const char* text) {
    return colorWithHexString(text).value_or(QColor(Qt::black));
}

// Positions round to the nearest pixel but sizes round up, so that the text's last pixels are not
// cut: a frame at y 268.5 that is 200.3 wide starts at 269 and is 201 wide.
QRect widgetRect(const Rect& r) {
    return QRect(int(std::lround(r.minX())), int(std::lround(r.minY())), int(std::ceil(r.width())),
                 int(std::ceil(r.height())));
}

class CenterMessagePlate : public QWidget {
public:
    explicit CenterMessagePlate(QWidget* parent) : QWidget(parent) {
        setObjectName(kPlateName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), kCenterMessageCornerRadius,
                             kCenterMessageCornerRadius);
        painter.fillPath(plate, hexColor(kCenterMessagePlateColor));
    }
};

// Draws with the same wrapping width that measureCenterMessage measured
// with, not its own narrower width: Qt counts a line's trailing blank when it
// decides whether a word fits, so wrapping at the measured width could break
// the lines differently. The lines it draws end within the measured width.
class CenterMessageText : public QWidget {
public:
    CenterMessageText(QWidget* parent, QString text, double wrapWidth)
        : QWidget(parent), text_(std::move(text)), wrapWidth_(wrapWidth) {
        setObjectName(kTextName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // This has to be the font measureCenterMessage uses, or the lines drawn would not fit the
        // measured frame.
        setFont(centerMessageFont());
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(hexColor(kCenterMessageTextColor));
        // A single word longer than the wrap width can measure wider than it; the larger of the
        // two widths then lets the text use the whole widget.
        painter.drawText(QRectF(0, 0, std::max(wrapWidth_, double(width())), height()),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
    }

private:
    QString text_;
    double wrapWidth_;
};

// Measuring and drawing both take their width from here, which keeps their line breaks alike. A
// content width of 801 gives 560.7, floored to 560.
double wrapWidthFor(double contentWidth) {
    return std::floor(kTextWidthFraction * contentWidth);
}

QRect primaryQtGeometry() {
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary->geometry();
    return QRect();
}

}  // namespace

// --- Centre message -----------------------------------------------------------

QFont centerMessageFont() {
    return systemFontOfSize(kCenterMessageFontSize);
}

Size measureCenterMessage(const QString& text, double contentWidth) {
    const double maxWidth = wrapWidthFor(contentWidth);
    if (maxWidth <= 0 || text.isEmpty()) return {};
    const QFontMetricsF metrics(centerMessageFont());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, maxWidth, 1e7), Qt::TextWordWrap | Qt::AlignLeft, text);
    return {bounds.width(), bounds.height()};
}

CenterMessageLayout centerMessageLayout(Size content, Size measured) {
    Size text = measured;
    // For example, a text measured at 200 by 60 in an 800 by 600 window becomes 200 by 63. Its
    // frame starts at (300, 268.5), and the 250 by 113 plate starts at (275, 243.5).
    if (text.height >= kTallTextHeight) text.height += kTallTextExtra;
    const Point centre{content.width / 2, content.height / 2};
    const Rect textFrame(centre.x - text.width / 2, centre.y - text.height / 2, text.width,
                         text.height);
    const Size plate{text.width + kPlateMargin, text.height + kPlateMargin};
    const Rect plateFrame(centre.x - plate.width / 2, centre.y - plate.height / 2, plate.width,
                          plate.height);
    return {textFrame, plateFrame};
}

void showCenterMessage(QWidget* window, const std::string& text) {
    if (!window || text.empty()) return;
    hideCenterMessage(window);
    const QString qtext = QString::fromStdString(text);
    // The layout is worked out once, from the window's size at this moment.
    const Size content{double(window->width()), double(window->height())};
    const CenterMessageLayout layout =
        centerMessageLayout(content, measureCenterMessage(qtext, content.width));

    auto* plate = new CenterMessagePlate(window);
    auto* label = new CenterMessageText(window, qtext, wrapWidthFor(content.width));
    plate->setGeometry(widgetRect(layout.plateFrame));
    label->setGeometry(widgetRect(layout.textFrame));
    // The order matters: each raise puts the widget on top of its siblings, so the text has to
    // come last or the plate would cover it.
    plate->raise();
    label->raise();
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    plate->show();
    label->show();
}

void hideCenterMessage(QWidget* window) {
    if (!window) return;
    // deleteLater would leave the old message on screen for a turn, and a
    // second show in the same turn would find it as well.
    delete centerMessageTextView(window);
    delete centerMessagePlate(window);
}

QWidget* centerMessagePlate(const QWidget* window) {
    // Searching direct children only keeps a message inside some nested widget from being taken
    // for this window's own.
    return window ? window->findChild<QWidget*>(kPlateName, Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* centerMessageTextView(const QWidget* window) {
    return window ? window->findChild<QWidget*>(kTextName, Qt::FindDirectChildrenOnly) : nullptr;
}

std::optional<std::string> centerMessageText(const QWidget* window) {
    // The cast gives null for a null pointer too, so a null window and a window without a message
    // both end in nullopt.
    const auto* text = dynamic_cast<const CenterMessageText*>(centerMessageTextView(window));
    if (!text) return std::nullopt;
    return text->text().toStdString();
}

// --- Frames -------------------------------------------------------------------

Point pointForIndex(int64_t index, const Rect& frame) {
    // With y pointing up, the indexes run counterclockwise from the bottom-left corner.
    switch (index) {
        case 0:
            return {frame.minX(), frame.minY()};
        case 1:
            return {frame.maxX(), frame.minY()};
        case 2:
            return {frame.maxX(), frame.maxY()};
        case 3:
            return {frame.minX(), frame.maxY()};
        default:
            return {};
    }
}

Point pointForIndex(const QWidget* window, int64_t index) {
    return pointForIndex(index, screenFrameOfWindow(window));
}

Rect screenFrameOfWindow(const QWidget* window) {
    if (!window) return {};
    return toScreenSpace(window->frameGeometry(), primaryQtGeometry());
}

void setScreenFrameOfWindow(QWidget* window, const Rect& frame) {
    if (!window) return;
    const QRect qt = toQtSpace(frame, primaryQtGeometry());
    // The size is the client's; the frame decorations of a framed window are
    // added around it by the window manager.
    const QRect decorations = window->frameGeometry();
    const QRect client = window->geometry();
    // What the decorations add to the client area, zero for a frameless window. With 10 extra in
    // width and 30 in height, a frame of 800 by 600 leaves a client of 790 by 570.
    const int extraWidth = decorations.width() - client.width();
    const int extraHeight = decorations.height() - client.height();
    window->resize(std::max(0, qt.width() - extraWidth), std::max(0, qt.height() - extraHeight));
    // For a top-level window, move places the corner of the frame, decorations included, so no
    // offset is added here, unlike for resize, which takes the client's size.
    window->move(qt.topLeft());
}

void setScreenOriginOfWindow(QWidget* window, Point origin) {
    if (!window) return;
    const QRect current = window->frameGeometry();
    // The present height is needed for the conversion: the origin given is the bottom-left corner,
    // while move takes the top-left one.
    const Rect frame(origin, Size{double(current.width()), double(current.height())});
    window->move(toQtSpace(frame, primaryQtGeometry()).topLeft());
}

// --- Window number --------------------------------------------------------------

std::optional<uint64_t> windowID(const QWidget* window) {
    if (!window) return std::nullopt;
    const auto onScreen = [](const QWidget* w) {
        return w && w->isWindow() && w->isVisible() && !w->isMinimized();
    };
    // A child widget may be passed as well; its top-level window stands for it.
    const QWidget* own = window->window();
    // Visibility is checked before winId is called, because winId creates a native window for a
    // widget that has none yet.
    if (onScreen(own)) return uint64_t(own->winId());
    // The meta-object names the nearest class declared with Q_OBJECT, so a subclass without that
    // macro compares under its base class's name.
    const char* className = own->metaObject()->className();
    // Only a window of the same class answers; any other window's number
    // would be a wrong answer, not a fallback.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // The order of the window handles decides which match comes first; the widget list only serves
    // to get from a handle back to its widget.
    for (QWindow* handle : QGuiApplication::topLevelWindows()) {
        if (!handle->isVisible()) continue;
        for (const QWidget* candidate : widgets) {
            if (candidate->windowHandle() != handle || !onScreen(candidate)) continue;
            if (qstrcmp(candidate->metaObject()->className(), className) == 0) {
                return uint64_t(candidate->winId());
            }
        }
    }
    return std::nullopt;
}

}  // namespace sx
