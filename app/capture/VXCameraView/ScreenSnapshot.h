#pragma once
// Pictures of what is on the screen, for the screenshot and magnifier
// buttons and the screen-annotation board, and whether the screen may be
// recorded.
//
// Rectangles are in screen space (y up). A picture of a rectangle is inset
// by one point on every side: a 100 by 50 point rectangle gives a 98 by 48
// point image. This program's own windows are never in a picture; a picture
// below a window holds only the windows under it.
//
// The grabber is the X server's unless replaced (tests hand in a fake).
// Main thread only.

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Geometry.h"
#include "platform/capture/ScreenGrabber.h"

namespace sx::ScreenSnapshot {

// Null restores the X server's grabber, made when next needed.
void setScreenGrabber(std::shared_ptr<ScreenGrabber> grabber);
ScreenGrabber& screenGrabber();

QImage snapshotImageWithRect(const Rect& rect, uint32_t windowID = 0);
// The main screen's frame.
QImage snapshotImage();
// The main screen's frame made of the windows below that window; without
// one, snapshotImage().
QImage snapshotImageBelowWindowWithID(std::optional<uint32_t> windowID);
// Whether the display can be read.
bool canScreenRecording();

}  // namespace sx::ScreenSnapshot
