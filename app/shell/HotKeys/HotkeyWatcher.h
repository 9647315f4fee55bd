#pragma once
// The application's hot-key watcher: an event filter on the application that
// keeps the keys held down while the program is active and, after every key
// or modifier change, matches them against the stored tool hot keys and then
// the board hot keys. Every event is passed on; the watcher never swallows
// one, so typing into a text field still types while a hot key fires.
//
// Held keys are two sets: values (characters and key codes, from
// HotkeyKeys' translator) and flags (modifier glyphs, rebuilt from the
// event's modifiers at every modifier key). They survive removal of the
// filter; a key released while the program was inactive is forgotten at the
// next deactivation, so a held set never outlives the keys behind it.
//
// Besides matching:
// - Escape asks the handler to leave the board, unless a pop-up of ours is
//   open: a pop-up menu takes it and closes; a tooltip is closed, and so is
//   any pop-up the handler closes (a palette, a board's own controls). One
//   Escape never both closes a pop-up and leaves the board. Return does
//   nothing.
// - The middle mouse button switches pen and eraser: in the eraser it presses
//   the pen (tag 4); in any tool but the cursor it presses the eraser (tag 5).
// - Delete or Backspace with no command run removes the board's selected
//   object, but only while a board window has the keyboard and no text
//   editor (a board's text rectangle, a line or text edit, a password field)
//   has the focus: typing must never delete an object.
// - While the handler reports the post-it minibar, or that the keys belong
//   to a modal window (the Settings window, the hot-key editor, an alert),
//   nothing happens at all: a combination being recorded must not also run.
// - A key the translator does not know is logged once per key.
//
// Main thread only.

#include <QObject>
#include <QPointer>

#include <cstdint>

#include "app/shell/HotKeys/HotkeyCommands.h"
#include "app/shell/HotKeys/HotkeyKeys.h"

class QKeyEvent;
class QWidget;

namespace sx {

// What the watcher asks and tells the program. Defaults answer "no" and do
// nothing.
class HotkeyWatcherHandler {
public:
    virtual ~HotkeyWatcherHandler() = default;

    // Toolbar type 2: the post-it minibar, where hot keys rest.
    virtual bool isPostItMinibar() const { return false; }
    // A modal window has the keys; hot keys rest as on the minibar.
    virtual bool hotkeysPaused() const { return false; }
    // The current tool state (2 cursor, 5 eraser, ...).
    virtual int64_t toolState() const { return 0; }
    // A toolbar button press (MainToolbarCommands::onClickButtonTag).
    virtual void clickButtonTag(uint64_t /*tag*/) {}
    // After a pen/eraser switch by the middle button, at a point outside the
    // toolbar: the board's cursor follows the new tool.
    virtual void refreshBoardCursorAt(const QPoint& /*globalPosition*/) {}
    // Whether the point lies on the toolbar itself.
    virtual bool isOnToolbar(const QPoint& /*globalPosition*/) const { return false; }
    // A matched hot key's command (HotkeyCommands).
    virtual void performHotkeyCommand(uint64_t /*id*/, const hotkeys::HotkeyCommand& /*command*/) {}
    // Escape: leave or minimise the board as the design asks.
    virtual void escapePressed() {}
    // Escape, first: closes the program's own pop-ups that are open and
    // answers whether there was one, in which case the key was theirs.
    virtual bool closePopups() { return false; }
    // Whether the window is one of the boards.
    virtual bool isBoardWindow(const QWidget* /*window*/) const { return false; }
    virtual void deleteSelectedObject() {}
};

// Whether the focused widget takes typed text, so that Delete edits the text
// and never the board.
bool isTextInput(const QWidget* focus);

class HotkeyWatcher : public QObject {
    Q_OBJECT
public:
    // Watches the application's events for the handler, which must outlive
    // the watcher. Installed at once; `lookup` gives the stored lists.
    HotkeyWatcher(HotkeyWatcherHandler& handler, hotkeys::HotkeyLookup lookup,
                  QObject* parent = nullptr);
    ~HotkeyWatcher() override;

    // The keys held now: values followed by flags.
    hotkeys::HeldKeys heldKeys() const;

    // Match the held keys and run what they ask (the toolbar's
    // checkIfClickHotkey).
    void checkIfClickHotkey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyDown(const QKeyEvent& event);
    void keyUp(const QKeyEvent& event, bool match);
    void otherMouseButton(const QPoint& globalPosition);
    // Whether a pop-up takes this Escape (and closes).
    bool popupTakesEscape();
    bool deleteAllowed() const;
    bool resting() const;

    HotkeyWatcherHandler& handler_;
    hotkeys::HotkeyLookup lookup_;
    hotkeys::HeldKeys values_;
    hotkeys::HeldKeys flags_;
    hotkeys::UnknownKeyLog unknownKeys_;
};

}  // namespace sx
