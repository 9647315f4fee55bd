#pragma once
// The screen beneath the magnifier's lens, without the lens.
//
// On X11 the only picture of the screen is the root window as the
// compositing manager drew it, lens included; the window system cannot be
// asked to leave one window out. So the source keeps a still picture of the
// screen, taken when a press begins and before the lens shows (begin), and
// serves each area from a fresh grab of that area in which the pixels of
// the frames where the lens was lately drawn are replaced by the still
// picture's. Fresh pixels outside those frames go into the still picture
// too, so that what the lens moves away from is current the next time it
// passes over it: the lens follows changes of the screen everywhere except
// under itself, where it shows the screen as it was when last uncovered.
//
// Pictures are in device pixels with the grab's device pixel ratio; areas
// and frames are in screen space (y up). Without a still picture (begin not
// called, or its grab failed) areas are served as grabbed, lens and all, and
// begin's failure is said in the log.
//
// Main thread only.

#include <QImage>

#include <functional>
#include <vector>

#include "platform/Geometry.h"

namespace sx {

class MagnifierScreenSource {
public:
    // Reads the screen in a rectangle of screen space; null on failure.
    using Grab = std::function<QImage(const Rect& screenArea)>;

    // The desktop grab of platform/windows unless given.
    MagnifierScreenSource();
    explicit MagnifierScreenSource(Grab grab);

    // Takes the still picture of `screenFrame`; false, with a warning, when
    // it could not be read.
    bool begin(const Rect& screenFrame);
    void end();
    bool hasStill() const { return !still_.isNull(); }

    // The area as the screen shows it, with `lensFrames` filled from the
    // still picture. Null when the area cannot be grabbed.
    QImage imageOfArea(const Rect& area, const std::vector<Rect>& lensFrames);

private:
    // The rectangle of screen space in the still picture's pixels.
    QRect stillPixels(const Rect& r) const;

    Grab grab_;
    QImage still_;
    Rect stillFrame_;
    double stillRatio_ = 1;
};

}  // namespace sx
