#pragma once
// Operations on any window controller's window: a centre message drawn into
// the window, the corners of a frame, and the window's own number.
//
// The centre message is a plate and a text above the window's other content,
// transparent to the mouse; each window has at most one.

#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace sx {

// Where the plate and the text of a centre message go in a content view of
// the given size, for a text that measured `measured` (see
// measureCenterMessage): the text frame keeps the measured size, except that
// a height of 56 or more gets 3 added; both are centred, and the plate is 50
// wider and higher than the text.
struct CenterMessageLayout {
    Rect textFrame;
    Rect plateFrame;
};
CenterMessageLayout centerMessageLayout(Size content, Size measured);

// The font and colours of a centre message.
QFont centerMessageFont();
inline constexpr const char* kCenterMessageTextColor = "#49C9AB";
inline constexpr const char* kCenterMessagePlateColor = "#272727";
inline constexpr double kCenterMessageCornerRadius = 20;

// The size the text needs, wrapped at words, within the floor of 0.7 times
// the content width and any height.
Size measureCenterMessage(const QString& text, double contentWidth);

// Replaces any centre message of the window with the text; an empty text
// does nothing (an earlier message stays).
void showCenterMessage(QWidget* window, const std::string& text);
// Removes the window's centre message, if any.
void hideCenterMessage(QWidget* window);
// The text of the window's centre message; none while none is shown.
std::optional<std::string> centerMessageText(const QWidget* window);
// The plate and text widgets (null while no message is shown).
QWidget* centerMessagePlate(const QWidget* window);
QWidget* centerMessageTextView(const QWidget* window);

// A corner of the frame: 0 (min x, min y), 1 (max x, min y), 2 (max x, max y),
// 3 (min x, max y); any other index gives the zero point. The opposite corner
// of index i is (i + 2) % 4.
Point pointForIndex(int64_t index, const Rect& frame);
// The same for the window's frame in screen space (y up).
Point pointForIndex(const QWidget* window, int64_t index);

// The window's frame in screen space, and back.
Rect screenFrameOfWindow(const QWidget* window);
void setScreenFrameOfWindow(QWidget* window, const Rect& frame);
// Moves the window so that its frame's origin (bottom-left, screen space)
// is at the point.
void setScreenOriginOfWindow(QWidget* window, Point origin);

// The window-system number of the process's first on-screen window whose
// class is the class of `window` (the window itself first when it is on
// screen); none when no on-screen window of that class exists.
std::optional<uint64_t> windowID(const QWidget* window);

}  // namespace sx
