#pragma once
// The hot-key editor: a modal window that records a new key combination for
// one hot key and stores it.
//
// Rules:
// - A click on the hot-key button starts recording: keys go to the recorder
//   (HotkeyRecorder, the watcher's reading of keys) and to nothing else in
//   the window, except Return and Escape, which stay Done and Cancel. A
//   complete combination becomes the button's text and ends recording.
// - Clear empties the combination; Done then clears the hot key.
// - Done refuses a combination with too few keys or one of the board keys
//   with the alert "MLS_illegalKeyAndChange" and stays open. A combination
//   another hot key holds is stored only when the user confirms; that other
//   hot key is cleared first. Declined, the editor stays open. A store the
//   settings did not take leaves the editor open: nothing is announced as
//   saved that was not.
// - Whenever the window closes (Done, Cancel, Escape, the close box) the
//   recording ends and the completion hears false; after a store it then
//   hears true.
// - The Settings window runs modally beneath the editor, so the editor runs
//   a modal loop of its own (QDialog) rather than the program's ModalRunner,
//   which would end the Settings window's run.
//
// Main thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/shell/HotKeys/HotkeyKeys.h"
#include "app/shell/HotKeys/HotkeyRecorder.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;

namespace sx {

class HotkeySettingWindowController : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(bool saved)>;

    HotkeySettingWindowController(uint64_t hotkeyDefine, Completion completion);
    ~HotkeySettingWindowController() override;

    // Makes the editor, centres it on the screen and runs it modally;
    // returns when the window has closed.
    static void openWindowForHotkeyDefine(uint64_t hotkeyDefine, Completion completion);

    // Runs the window modally until it closes.
    void runModal();

    uint64_t hotkeyDefine() const { return hotkeyDefine_; }
    QDialog& window() { return *window_; }
    bool isRecording() const { return recording_; }
    // The list Done would store: the stored one until a combination or Clear.
    const hotkeys::KeyList& keys() const { return keys_; }

    void onClickHotkeyButton();
    void onClickClear();
    void onClickDone();
    void onClickCancel();

    // The window's parts, for the tests.
    QFrame* customBgView = nullptr;
    QLabel* utilityToolLabel = nullptr;
    QLabel* hotkeyLabel = nullptr;
    QLabel* hotkeyValueLabel = nullptr;
    QPushButton* hotkeyButton = nullptr;
    QPushButton* statusButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* doneButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* alertLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Window;
    void build();
    void setButtonTitle(const hotkeys::KeyList& keys);
    void setRecordingLook(bool recording);
    void startRecording();
    void stopRecording();
    // Closes the window and tells the completion.
    void end(bool saved);

    uint64_t hotkeyDefine_;
    Completion completion_;
    std::unique_ptr<QDialog> window_;
    HotkeyRecorder recorder_;
    hotkeys::KeyList keys_;
    bool recording_ = false;
    bool ended_ = false;
};

}  // namespace sx
