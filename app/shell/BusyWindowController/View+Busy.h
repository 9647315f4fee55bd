#pragma once
// A counted busy cover that can be put on any view: the first setBusy(true)
// lays the cover over everything in the view, each further one only counts,
// and the cover comes off when as many setBusy(false) calls have followed.
// Widgets belong to the main thread, so these are called there only.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace sx {

class BusyView;

// true raises the view's busy count (the cover goes on at the first); false
// lowers it (the cover comes off when it reaches 0) and does nothing on a
// view that is not busy.
void setBusy(QWidget* view, bool busy);

// True while the count is above 0.
bool isBusy(const QWidget* view);

// The text of the cover's label; it is empty until set. Nothing while the
// view is not busy.
void showBusyMessage(QWidget* view, const std::string& text);

// A Cancel button on the cover, titled `title`, that calls `onCancel`; for a
// wait the user may end. Nothing while the view is not busy; the button
// goes with the cover.
void showBusyCancel(QWidget* view, const std::string& title, std::function<void()> onCancel);

// The view's busy count and its cover (null while not busy).
uint64_t busyCount(const QWidget* view);
BusyView* busyView(const QWidget* view);

}  // namespace sx
