#pragma once
// The speech-bubble explanation window: a text, an I-know button and a
// don't-show-again check box. It walks from the first text of its flow to the
// second, then closes.
//
// While the bubble is on screen the main toolbar window must ignore the
// mouse. The bubble announces that with kDialogBubbleToolbarMouseNotification
// (sender: the controller) whenever it changes: user info
// kDialogBubbleIgnoresMouseEventsKey is true when the bubble comes up and
// false when it goes, whichever way it goes (I-know, Escape, the window
// closed or hidden by anyone, the controller destroyed).

#include <QCheckBox>
#include <QDialog>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace sx {

class SXButton1;
class SXDialogBubbleView;

inline constexpr const char* kDialogBubbleToolbarMouseNotification =
    "SXDialogBubbleToolbarMouseNotification";
inline constexpr const char* kDialogBubbleIgnoresMouseEventsKey = "ignoresMouseEvents";

// The explanation flows.
enum : uint64_t {
    kDialogBubbleScreenshotFlow = 0,  // cloud-board screenshot
    kDialogBubbleNoteInkFlow = 1,     // note ink editor
};

// Asked where the bubble goes for its next text. Methods answer "no answer"
// unless overridden.
class SXDialogBubbleWindowControllerDelegate {
public:
    virtual ~SXDialogBubbleWindowControllerDelegate() = default;
    // The screen point (y up) for the bubble window's origin (its bottom-left
    // corner) while it shows `msg`.
    virtual std::optional<Point> dialogBubbleWindowControllerRequestPointByMsg(
        const std::string& msg) {
        (void)msg;
        return std::nullopt;
    }
};

class SXDialogBubbleWindow : public QDialog {
    Q_OBJECT
public:
    SXDialogBubbleWindow();
    std::function<void(bool shown)> onVisibilityChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class SXDialogBubbleWindowController {
public:
    // `contentTitle` is the first text, shown as given.
    explicit SXDialogBubbleWindowController(const std::string& contentTitle);
    ~SXDialogBubbleWindowController();
    SXDialogBubbleWindowController(const SXDialogBubbleWindowController&) = delete;
    SXDialogBubbleWindowController& operator=(const SXDialogBubbleWindowController&) = delete;

    // Set both before the window is shown.
    SXDialogBubbleWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SXDialogBubbleWindowControllerDelegate* delegate) { delegate_ = delegate; }
    uint64_t selection() const { return selection_; }
    // The note ink flow hides the check box.
    void setSelection(uint64_t selection);

    // The text now shown.
    std::string displayContentTitle() const;

    // Shows the window without running it modally (screenshot flow).
    void showWindow();
    // Shows the window and returns when it has closed (note ink flow).
    int runModal();
    // The owner closes the bubble.
    void close();

    // First press: the flow's second text, and the window moves to the
    // delegate's point for it (or 27 points down). Second press: stores the
    // don't-show-again choice (screenshot flow) and closes the window.
    void onClickYesIKnowButton();

    // True from the moment the bubble came up until it went.
    bool holdsToolbarMouse() const { return holdsToolbarMouse_; }

    SXDialogBubbleWindow* window() const { return window_.get(); }
    SXDialogBubbleView* bubbleView() const { return bubbleView_; }
    QLabel* contentTextView() const { return contentTextView_; }
    QCheckBox* doesntShowMsgCheckbox() const { return doesntShowMsgCheckbox_; }
    SXButton1* iKnowButton() const { return iKnowButton_; }

private:
    void setToolbarMouseHeld(bool held);

    std::unique_ptr<SXDialogBubbleWindow> window_;
    SXDialogBubbleView* bubbleView_;
    QLabel* contentTextView_;
    QCheckBox* doesntShowMsgCheckbox_;
    SXButton1* iKnowButton_;
    SXDialogBubbleWindowControllerDelegate* delegate_ = nullptr;
    uint64_t selection_ = kDialogBubbleScreenshotFlow;
    std::string contentTitle_;
    bool holdsToolbarMouse_ = false;
};

}  // namespace sx
