#pragma once
// The pictures of one rectangle of an X display, for the screen recorder:
// grabbed through shared memory (XShm), and only when the X server says the
// rectangle changed (XDamage), so that a still screen costs a few requests a
// frame. The cursor (XFixes) and a ring at each button press (XInput 2 raw
// events, which arrive whatever window has the pointer grabbed) are drawn
// over the grab when asked for.
//
// The rectangle comes in screen space and is clipped to the root window; its
// sides are made even (the last column or row goes) for the encoder.
//
// One thread at a time: the grabber owns its X connection.

#include "platform/Error.h"
#include "platform/Geometry.h"

#include <QImage>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace sx {

class RecordingFrameGrabber {
public:
    struct Options {
        std::string displayName;  // empty: $DISPLAY
        Rect crop;                // zero width or height: the primary screen
        bool cursor = true;
        bool clicks = false;
    };

    // None, with the reason in `error`, when the display, its extensions or
    // the rectangle do not allow grabbing.
    static std::unique_ptr<RecordingFrameGrabber> open(const Options& options, Error* error);
    ~RecordingFrameGrabber();
    RecordingFrameGrabber(const RecordingFrameGrabber&) = delete;
    RecordingFrameGrabber& operator=(const RecordingFrameGrabber&) = delete;

    int width() const;
    int height() const;

    // Brings the picture up to date; true when it differs from the last
    // call's (always on the first call). False with `error` set when the
    // display was lost.
    bool update(std::chrono::steady_clock::time_point now, Error* error);
    // 32-bit BGRX, valid until the next update().
    const QImage& picture() const;

    // How many grabs the X server was asked for: what damage tracking saves.
    long grabCount() const;

private:
    struct State;
    explicit RecordingFrameGrabber(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

}  // namespace sx
