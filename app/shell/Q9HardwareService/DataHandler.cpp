/*
 * Turns raw board reports into pointer events, or into note points while a note is being written.
 * A decoded report goes to the pen or the key path; the pen path compares the new status with the
 * last one to tell press, drag, release and hover apart, and send() picks the receiver. Status,
 * position and click count carry over from one report to the next, so reports must come in the
 * order the board sent them.
 */
#include "app/shell/Q9HardwareService/DataHandler.h"

#include "platform/NotificationCenter.h"
#include "platform/Screens.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

constexpr std::chrono::duration<double> kDoubleClickInterval{0.25};
constexpr double kUnmoved = 0.0001;

// Gives 0 when no barrel button is held, so a change of the result means a button went up or down;
// the tip makes no difference to it.
int barrel(Q9PenStatus s) {
    switch (s) {
        case Q9PenStatus::Barrel1:
        case Q9PenStatus::Barrel1TipDown:
            return 1;
        case Q9PenStatus::Barrel2:
        case Q9PenStatus::Barrel2TipDown:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

DataHandler::DataHandler(Collaborators collaborators) : c_(std::move(collaborators)) {
    Q_ASSERT(c_.events && c_.clock);
}

Point DataHandler::mapToFrame(const Rect& frame, uint16_t x, uint16_t y) {
    // For a frame at (0, 0) of 1920 by 1080, board point (0, 0) gives (0, 1080), the top left, and
    // the board's largest x and y give (1920, 0).
    const double fx = std::min<double>(x, kQ9MaxX) / kQ9MaxX;
    const double fy = std::min<double>(y, kQ9MaxY) / kQ9MaxY;
    return {frame.minX() + frame.width() * fx, frame.maxY() - frame.height() * fy};
}

Rect DataHandler::deepestScreenFrame() {
    // An empty info, and so the zero rectangle, when there is no screen.
    return Screens::shared().deepestScreen().frame;
}

void DataHandler::handleTabletData(std::span<const uint8_t> bytes) {
    const auto report = Q9BoardReport::decode(bytes);
    // A refused report leaves the pen state as it was, so the next good one is compared with the
    // last good one.
    if (!report) return;
    if (const auto* pen = std::get_if<Q9PenReport>(&report->content))
        handlePenData(*pen);
    else
        handleKeyboardData(std::get<Q9KeyReport>(report->content));
}

void DataHandler::handleKeyboardData(const Q9KeyReport& report) {
    NotificationCenter::defaultCenter().post(kQ9KeyNotification, {},
                                             {{"currIndex", std::any(report.mask)}});
}

void DataHandler::logBarrelChange(Q9PenStatus from, Q9PenStatus to) const {
    const int before = barrel(from);
    const int now = barrel(to);
    if (before == now) return;
    if (before) qDebug("pen btn_%d up.", before);
    if (now) qDebug(q9TipDown(to) ? "pen btn_%d down & pen down." : "pen btn_%d down.", now);
}

void DataHandler::handlePenData(const Q9PenReport& report) {
    const bool writing = c_.noteWriting && c_.noteWriting();
    const Point p =
        writing ? Point{double(report.x), double(report.y)}
                : mapToFrame(c_.mappingFrame ? c_.mappingFrame() : Rect{}, report.x, report.y);
    const Point p0 = lastPosition_;
    const int pressure = report.pressure;
    const bool wasDown = q9TipDown(last_);
    const bool isDown = q9TipDown(report.status);

    logBarrelChange(last_, report.status);
    if (wasDown && !isDown) {
        send(Q9EventType::LeftMouseUp, p, p0, pressure, clickCount_);
    } else if (!wasDown && isDown) {
        const auto now = c_.clock->now();
        ++clickCount_;
        // The gap runs from the previous press, not from the first of the series: presses at 0,
        // 0.2, 0.4 and 0.7 s count 1, 2, 3 and then 1 again. A gap of exactly 0.25 s starts over.
        if (!lastPress_ || now - *lastPress_ >= kDoubleClickInterval) clickCount_ = 1;
        lastPress_ = now;
        ++eventNumber_;
        send(Q9EventType::LeftMouseDown, p, p0, pressure, clickCount_);
    } else if (wasDown && isDown) {
        if (std::abs(p.x - p0.x) >= kUnmoved || std::abs(p.y - p0.y) >= kUnmoved)
            send(Q9EventType::LeftMouseDragged, p, p0, pressure, clickCount_);
    }
    // Hovering moves the pointer so that it waits where the pen will land.
    if (!isDown && q9InRange(report.status) && q9InRange(last_) && p != p0)
        send(Q9EventType::MouseMoved, p, p0, pressure, 1);

    // Stored last, because the steps above need the previous report. A pen coming into range posts
    // no move at first; its point is just kept here for the next comparison.
    last_ = report.status;
    lastPosition_ = p;
}

void DataHandler::send(Q9EventType type, Point p, Point p0, int pressure, int64_t clickState) {
    if (c_.noteWriting && c_.noteWriting()) {
        auto& center = NotificationCenter::defaultCenter();
        switch (type) {
            case Q9EventType::LeftMouseDown:
                if (c_.noteWriter) c_.noteWriter->addMouseDownPoint(p, pressure);
                center.post(kQ9PenActionNotification, {}, {{"mouseEvent", std::any(uint32_t{1})}});
                break;
            case Q9EventType::LeftMouseDragged:
                if (c_.noteWriter) c_.noteWriter->addMouseMovePoint(p, pressure);
                break;
            case Q9EventType::LeftMouseUp:
                if (c_.noteWriter) c_.noteWriter->addMouseUpPoint(p, pressure);
                center.post(kQ9PenActionNotification, {}, {{"mouseEvent", std::any(uint32_t{2})}});
                break;
            case Q9EventType::MouseMoved:
                break;
        }
        return;
    }
    auto event = OSXEvents::sendMousePointerEvent(type, 0, p, p0, pressure, clickState);
    // A press and its release share one number, as it grows at presses alone: the first pair
    // carries 16385.
    if (type == Q9EventType::LeftMouseDown || type == Q9EventType::LeftMouseUp)
        event.mouseEventNumber = eventNumber_;
    c_.events->post(event);
}

}  // namespace sx
