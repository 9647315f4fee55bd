#pragma once
// Stacking by level for the program's own windows.
//
// X11 knows no window levels: a window manager offers "above" and "normal"
// at most, and without one the window raised last is on top. So the program
// keeps the order itself:
// - A window given a level above 0 stays above the program's other windows,
//   and, where a window manager runs, above other programs' normal windows
//   too (without one, another program's window raised later covers it).
// - Whenever a window of the program is shown (popups and tooltips aside),
//   or restackWindowLevels() is called, every visible window with a level is
//   raised again, lowest level first. The highest level ends on top; windows
//   of one level keep the order in which they were last shown, the latest in
//   front.
// - A window forgets its level when it is destroyed; nothing else is needed.
//
// Give the level before the window is first shown: keeping a window above
// normal ones is a window flag, and setting it on a shown window shows it
// again.
//
// Main thread only.

class QWidget;

namespace sx {

void setWindowLevel(QWidget* window, int level);
// 0 for a window never given a level.
int windowLevel(const QWidget* window);
// Raises the visible windows with a level in level order.
void restackWindowLevels();

}  // namespace sx
