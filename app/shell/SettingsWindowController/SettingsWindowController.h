#pragma once
// The Settings window: five tabs (general, hot keys, post-it notes,
// advanced, about), Done and Cancel, run modally by the coordinator.
//
// Rules:
// - Main thread only. Each opening makes a new controller and view model,
//   so every opening starts from the stored preferences.
// - Done writes the controls through the view model; Cancel and the close
//   button both give everything back, the hot keys included, then end the
//   modal run. A failed write has been reported by the preference store.
// - A hot-key row's edit goes to the editor the opener hands in; the editor
//   stores at once and the table re-reads the keys when it reports back.
// - The three developer dialogs open on a triple click on the logo, the
//   version text and the version statement; refused input is shown in an
//   alert.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "app/shell/SettingsWindowController/SettingsWindowViewModel.h"

class QTabWidget;
class QTableWidget;

namespace sx {

class SettingsWindowController : public CoordinatedWindow {
public:
    // Opens the hot-key editor for a hot key; the completion hears an edit.
    using HotkeyEditorOpener = std::function<void(int64_t, std::function<void()>)>;

    SettingsWindowController(HotkeyEditorOpener openHotkeyEditor, ModalRunner& runner);
    ~SettingsWindowController() override;

    void showWindow() override;
    void makeKeyAndOrderFront() override { showWindow(); }
    void center() override;
    void orderOut() override;
    void close() override { orderOut(); }
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    void onClickDone();
    void onClickCancel();
    void editHotkeyAtRow(int row);
    void resetToDefaultHotkey();

    QDialog& dialog() { return *dialog_; }
    QTabWidget& tabs() { return *tabs_; }
    QTableWidget& hotkeyTable() { return *table_; }
    SettingsWindowViewModel& viewModel() { return model_; }

private:
    class Dialog;
    void build();
    void reloadHotkeys();

    SettingsWindowViewModel model_;
    HotkeyEditorOpener openHotkeyEditor_;
    ModalRunner& runner_;
    std::unique_ptr<QDialog> dialog_;
    QTabWidget* tabs_ = nullptr;     // owned by dialog_
    QTableWidget* table_ = nullptr;  // owned by dialog_
    std::function<void()> readBack_;
    bool ended_ = false;
};

// The window the program's factories make for CoordinatedWindowKind::Settings,
// editing hot keys through the shared coordinator.
std::unique_ptr<CoordinatedWindow> makeSettingsWindow();

}  // namespace sx
