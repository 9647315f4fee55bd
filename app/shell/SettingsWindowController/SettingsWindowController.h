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
// - The note pen colour is chosen from a menu of four swatches; the choice
//   is stored on Done only. The pen-colour and wizard controls are hidden
//   while no writing board has been seen since launch.
// - The three developer dialogs open on a triple click on the logo, the
//   version text and the version statement. Each stores at once; refused
//   input is logged and shown in an alert, and nothing is stored then.
// - Placement is in screen space (y up): center() puts the window in the
//   middle of the main screen's visible frame. Languages with long texts get
//   a wider window.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/shell/AlertController/AlertPresenter.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "app/shell/SettingsWindowController/SettingsWindowViewModel.h"

class QMenu;
class QTabWidget;
class QTableWidget;

namespace sx {

class SettingsWindowController : public CoordinatedWindow, public AlertTextFieldDelegate {
public:
    // Opens the hot-key editor for a hot key; the completion hears an edit.
    using HotkeyEditorOpener = std::function<void(int64_t, std::function<void()>)>;

    // The controls a test or a screenshot needs to reach.
    enum class Control {
        AutoUpdateSwitch,
        CountDownSwitch,
        HotkeyHint,
        ResetButton,
        GuideSwitch,
        WizardLabel,
        WizardSwitch,
        NoteCountLabel,
        NoteCountPopUp,
        QueryCloseLabel,
        QueryCloseSwitch,
        PenColorLabel,
        PenColorButton,
        ShapeSwitch,
        StoreAsNoteRadio,
        LeaveWithoutSavingRadio,
        Logo,
        VersionLabel,
        VersionDeclarationLabel,
        CancelButton,
        DoneButton,
    };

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

    // Pops up the colour menu at the pointer.
    void onClickPostItNotePenColorButton();
    // A colour menu item was chosen: the button shows its colour.
    void onClickPenColorMenu(int64_t tag);
    // The colour the button shows, stored on Done.
    uint64_t postItNotePenColor() const { return penColor_; }

    // The developer dialogs (server address, required server version,
    // Leafnib page).
    void changeCloudboardURLLink();
    void changeCloudBoardSupportVersion();
    void changeLefnibURL();
    void controlTextDidChange(const std::string& text) override { curEntryTextfield_ = text; }

    QDialog& dialog() { return *dialog_; }
    QTabWidget& tabs() { return *tabs_; }
    QTableWidget& hotkeyTable() { return *table_; }
    QMenu& penColorMenu() { return *penColorMenu_; }
    QWidget& control(Control which) { return *controls_.at(which); }
    SettingsWindowViewModel& viewModel() { return model_; }

private:
    class Dialog;
    void build();
    QWidget* buildGeneralTab();
    QWidget* buildHotkeyTab();
    QWidget* buildNotesTab();
    QWidget* buildAdvanceTab();
    QWidget* buildAboutTab();
    void reloadHotkeys();
    void showPostItNotePenColor();
    // Runs one developer dialog: Done applies the typed text, the second
    // button switches; a refusal is shown.
    void runDeveloperDialog(
        const char* message, const char* switchTitle, const std::optional<std::string>& current,
        const std::function<SettingsWindowViewModel::DialogResult(const std::string&)>& apply,
        const std::function<SettingsWindowViewModel::DialogResult()>& flip);

    SettingsWindowViewModel model_;
    HotkeyEditorOpener openHotkeyEditor_;
    ModalRunner& runner_;
    std::unique_ptr<QDialog> dialog_;
    // Every widget below is owned by dialog_.
    QTabWidget* tabs_ = nullptr;
    QTableWidget* table_ = nullptr;
    QMenu* penColorMenu_ = nullptr;
    std::map<Control, QWidget*> controls_;
    uint64_t penColor_ = 0;
    std::string curEntryTextfield_;
    std::function<void()> readBack_;
    bool ended_ = false;
};

// The window the program's factories make for CoordinatedWindowKind::Settings,
// editing hot keys through the shared coordinator.
std::unique_ptr<CoordinatedWindow> makeSettingsWindow();

}  // namespace sx
