#pragma once
// What an alert shows and how it is answered, apart from who answers it. The
// alert controller describes each alert as an AlertDescription and hands it to a
// presenter: DialogAlertPresenter runs a modal dialog for the user; tests
// hand in one that records the alert and answers from a script
// (tests/support/ScriptedAlertPresenter.h).

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

// The answer of the first, second and third button, as the program stores
// and compares them.
inline constexpr int64_t kAlertFirstButtonReturn = 1000;
inline constexpr int64_t kAlertSecondButtonReturn = 1001;
inline constexpr int64_t kAlertThirdButtonReturn = 1002;
// The answer of an alert that ended without a button pressed: its loop ended
// by the program quitting (a termination signal, the program's own Exit), or
// its window closed by the window manager. No button answers it, so callers
// never take it for the user's choice.
inline constexpr int64_t kAlertUnanswered = 0;

// The key that presses a button besides a click.
enum class AlertKey { None, Return, Escape };

struct AlertButton {
    std::string title;
    AlertKey key = AlertKey::None;
};

// Told about every edit of an alert's text field. Methods do nothing unless
// overridden.
class AlertTextFieldDelegate {
public:
    virtual ~AlertTextFieldDelegate() = default;
    virtual void controlTextDidChange(const std::string& text) { (void)text; }
};

struct AlertCheckBox {
    std::string title;
    bool checked = false;
    // Called with the new state at every click.
    std::function<void(bool checked)> onClick;
};

struct AlertTextField {
    std::string text;
    AlertTextFieldDelegate* delegate = nullptr;  // not owned; may be null
};

// A multi-line label showing numbered paragraphs with a hanging indent.
struct AlertNumberingLabel {
    std::string text;
    double maxWidth = 220;
    double leftInset = 0;
    double lineSpacing = 5;
    double fontSize = 13;
};

// The error an error alert stands for.
struct AlertError {
    std::string domain;
    int64_t code = 0;
};

struct AlertDescription {
    std::string messageText;
    std::string informativeText;
    // In order: the first answers kAlertFirstButtonReturn, and so on. At least
    // one; at most one per key.
    std::vector<AlertButton> buttons;
    std::optional<AlertCheckBox> checkBox;
    std::optional<AlertTextField> textField;
    std::optional<AlertNumberingLabel> numberingLabel;
    std::optional<AlertError> error;

    // The answer of the button the key presses, if any.
    std::optional<int64_t> responseForKey(AlertKey key) const;
};

// The one OK button every plain alert has.
AlertButton defaultOkButton();

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally on the main thread and returns the answer of
    // the button that ended it (kAlertFirstButtonReturn + its index), or
    // kAlertUnanswered when nothing pressed one.
    virtual int64_t runModal(const AlertDescription& alert) = 0;
};

// The real presenter: a modal dialog, centred in the visible frame of the
// screen holding the middle of the active window (the main screen when no
// window is active or it lies off every screen). Return and Escape press the
// buttons that carry them. Anything else that ends the dialog (the program
// quitting while it is up or before it came up, the window manager closing
// its window) answers kAlertUnanswered.
class DialogAlertPresenter final : public AlertPresenter {
public:
    int64_t runModal(const AlertDescription& alert) override;
};

}  // namespace sx
