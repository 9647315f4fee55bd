#pragma once
// The writing board's report decoder and pen state machine.
//
// Rules:
// - The left button follows the tip alone: it is pressed when the tip
//   touches (status 0x81, 0x83, 0x85) and released, before anything else
//   happens, whenever the tip leaves the board, whatever the barrel buttons
//   do and however the pen leaves (lifted, out of range). So no stroke is
//   ever joined to the next one and the button is never left held.
// - A press lands where the pen is: the down carries the report's own
//   point. Unmoved drags post nothing.
// - Presses less than 0.25 s apart count up (double, triple click); the
//   count travels in the drags that follow the press.
// - Board units map onto the mapping frame in screen space (y up; the
//   board's y runs down from its top edge). Values past the board's extent
//   are held at its edge so that the pen never leaves the frame.
// - In note writing nothing is posted: the points go, in board units with
//   raw pressures, to the note writer, and the pen action is announced.
// - Key reports are published as "btnIndex" with "currIndex" = the mask.
// - Main thread only; every collaborator is handed in.

#include "app/shell/Q9HardwareService/OSXEvents.h"
#include "app/shell/Q9HardwareService/Q9BoardReport.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace sx {

// Receives the pen in note writing; do-nothing defaults.
class Q9NoteWriter {
public:
    virtual ~Q9NoteWriter() = default;
    virtual void addMouseDownPoint(Point /*boardPoint*/, int /*pressure*/) {}
    virtual void addMouseMovePoint(Point /*boardPoint*/, int /*pressure*/) {}
    virtual void addMouseUpPoint(Point /*boardPoint*/, int /*pressure*/) {}
};

inline constexpr const char* kQ9PenActionNotification = "SX_NotificationKey_Q9PenAction";
inline constexpr const char* kQ9KeyNotification = "btnIndex";

class DataHandler {
public:
    struct Collaborators {
        OSXEvents* events = nullptr;   // not owned; required
        const Clock* clock = nullptr;  // not owned; required
        // Where the board maps: the deepest screen or the ink editor's
        // writing area, in screen space.
        std::function<Rect()> mappingFrame;
        // True while the user writes a note (tool state 9).
        std::function<bool()> noteWriting;
        Q9NoteWriter* noteWriter = nullptr;  // not owned; may be null
    };

    explicit DataHandler(Collaborators collaborators);

    // A raw report; refused reports are logged by the decoder.
    void handleTabletData(std::span<const uint8_t> bytes);
    void handlePenData(const Q9PenReport& report);
    void handleKeyboardData(const Q9KeyReport& report);

    // Board units onto a frame in screen space.
    static Point mapToFrame(const Rect& frame, uint16_t x, uint16_t y);
    // The deepest screen's frame (the zero rectangle without a screen).
    static Rect deepestScreenFrame();

    uint8_t lastPenDataType() const { return static_cast<uint8_t>(last_); }
    Point lastPenDataPositon() const { return lastPosition_; }
    int64_t clickCount() const { return clickCount_; }
    int64_t mouseEventNumber() const { return eventNumber_; }

private:
    void send(Q9EventType type, Point p, Point p0, int pressure, int64_t clickState);
    void logBarrelChange(Q9PenStatus from, Q9PenStatus to) const;

    Collaborators c_;
    Q9PenStatus last_ = Q9PenStatus::OutOfRange;
    Point lastPosition_;
    int64_t clickCount_ = 0;
    int64_t eventNumber_ = 16384;
    std::optional<std::chrono::steady_clock::time_point> lastPress_;
};

}  // namespace sx
