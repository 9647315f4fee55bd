#pragma once
// Windows that lie over the desktop: the boards and their small companion
// windows. An overlay is frameless, stays above normal windows, casts no
// shadow and can become the active window, so that it takes the keyboard.
// Its pixels are transparent wherever its content paints nothing; on X11
// that needs a compositing manager, and without one they show black (said
// once, as a warning, when the first overlay is made).
//
// Click-through is switched at run time without hiding or re-creating the
// window: the window system is told to let pointer input pass to whatever
// lies beneath, and told again when the window takes it back.
//
// Frames are in screen space (origin at the bottom-left corner of the
// primary screen, y up; see platform/Screens.h) and include any frame the
// window system draws around the window.
//
// Failures are reported, not hidden: a grab that cannot be made gives a
// null image and a warning saying why, and a click-through switch that
// cannot reach the window system says so.
//
// Main thread only.

#include <QCursor>
#include <QImage>

#include "platform/Geometry.h"

class QWidget;

namespace sx {

// Makes `window` (a top-level widget) an overlay. Call it before the window
// is first shown: an overlay needs a window-system surface with an alpha
// channel, so a window already created is re-created, and a visible one is
// shown again afterwards.
void makeOverlayWindow(QWidget* window);

// Lets pointer input pass through the window to what lies beneath (true) or
// has the window take it again (false). Works on a window not yet shown, and
// on a shown one without hiding or re-creating it. On X11 the window takes
// input over its whole area again whatever size it has later.
void setTransparentForInput(QWidget* window, bool transparent);
bool isTransparentForInput(const QWidget* window);

// True on X11 while a compositing manager runs for the default screen (the
// selection _NET_WM_CM_S<screen number> has an owner); false on every other
// window system.
bool hasCompositingManager();

// What the screen shows in the rectangle (screen space), drawn windows and
// desktop together, in device pixels with the device pixel ratio set. On
// X11 it is read from the root window, as the compositing manager drew it,
// and whatever of the rectangle lies beyond the screen is black. Null, with a
// warning saying why, when nothing can be grabbed.
QImage grabDesktop(const Rect& screenRect);

// The window's frame in screen space, and back. Setting the frame of a
// window whose window system draws decorations sizes the content so that
// content and decorations together fill the frame.
void setWindowFrameInScreenSpace(QWidget* window, const Rect& frame);
Rect windowFrameInScreenSpace(const QWidget* window);

// A cursor showing the image at its point size, with the hot spot given in
// the image's points from its top-left corner. A null image gives the arrow
// cursor and a warning.
QCursor cursorFromImage(const QImage& image, Point hotSpotTopLeft);

}  // namespace sx
