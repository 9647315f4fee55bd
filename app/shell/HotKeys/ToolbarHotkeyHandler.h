#pragma once
// The hot-key watcher's handler over the running program: each hot key's
// command becomes presses of toolbar tags (MainToolbarCommands) and requests
// to the board in use, as a click on the bar would make them.
//
// Rules:
// - "On the main bar" is toolbar type 3; the post-it minibar is type 2.
// - Hot keys rest while the Settings window is up and while a modal dialog
//   (the hot-key editor, an alert) has the keys: the keys are that window's.
// - Delete reaches the board in use only; the watcher asks first whether a
//   board window has the keyboard and no text editor has the focus.
// - The shape and pen-size hot keys store their choice before the bar or the
//   board is told, so both read the new value.
// - Escape leaves the board (close or minimise, as screenAnnotationBoardChoice
//   says) unless the screenshot overlay is up; on the discussion board the
//   notes are shown again first. An Escape that closes a pop-up of the bar
//   (its palettes) or of a board (menus, colour menu, width slider, tooltip)
//   does only that.
//
// The toolbar window controller and the commands must outlive the handler.
// Main thread only.

#include <QPoint>

#include <cstdint>
#include <vector>

#include "app/shell/HotKeys/HotkeyWatcher.h"

class QWidget;

namespace sx {

class MainToolbarCommands;
class MainToolbarViewController;
class MainToolbarWindowController;
class MainWindowCoordinator;
class ScreenWindowController;

class ToolbarHotkeyHandler final : public HotkeyWatcherHandler {
public:
    // The coordinator is asked about the cloud board's room window; null
    // means the shared one.
    ToolbarHotkeyHandler(MainToolbarWindowController& toolbar, MainToolbarCommands& commands,
                         MainWindowCoordinator* coordinator = nullptr);

    bool isPostItMinibar() const override;
    bool hotkeysPaused() const override;
    int64_t toolState() const override;
    void clickButtonTag(uint64_t tag) override;
    void refreshBoardCursorAt(const QPoint& globalPosition) override;
    bool isOnToolbar(const QPoint& globalPosition) const override;
    void performHotkeyCommand(uint64_t id, const hotkeys::HotkeyCommand& command) override;
    void escapePressed() override;
    bool closePopups() override;
    bool isBoardWindow(const QWidget* window) const override;
    void deleteSelectedObject() override;

    // Close (screenAnnotationBoardChoice 1) or minimise the board in use.
    void exitOrMinimizeBoard();

private:
    MainToolbarViewController& bar() const;
    MainWindowCoordinator& coordinator() const;
    bool onMainBar() const;
    // A pen size or colour: the bar's button shows it and the boards hear
    // of it, with or without the button.
    void refreshChoice(uint64_t tag);
    // The five boards; the temporary whiteboard's is always there.
    std::vector<ScreenWindowController*> boards() const;

    MainToolbarWindowController& toolbar_;
    MainToolbarCommands& commands_;
    MainWindowCoordinator* coordinator_;  // not owned; null: the shared one
};

}  // namespace sx
