#pragma once
// The small window that offers a verified update: the product's name, the new
// version, and the buttons Update and Cancel. It reports once how it closed;
// the close box counts as Cancel. It deletes itself when closed.
//
// Main thread only.

#include <QDialog>

#include <functional>
#include <string>

namespace sx {

class UpdateWindow : public QDialog {
public:
    // `closed` gets true for Update, false for Cancel.
    UpdateWindow(const std::string& productName, const std::string& version,
                 std::function<void(bool update)> closed);

    static constexpr const char* kObjectName = "VXUpdateWindow";
    static constexpr const char* kUpdateButtonName = "updateButton";
    static constexpr const char* kCancelButtonName = "cancelButton";
    static constexpr const char* kMessageLabelName = "messageLabel";
};

}  // namespace sx
