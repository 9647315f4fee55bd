#pragma once
// What every window of the room entry flow shares: a top-level widget that
// the coordinator runs modally through the window interface it implements,
// the flow's look (bordered fields, red reminders, black and mint buttons),
// and the small text rules the windows apply alike.
//
// Rules:
// - Main thread only. Widget geometry is Qt's (y down within the window);
//   frame() and setFrameOrigin() speak screen space (y up).
// - Closing the window, by its close control or by close(), ends its modal
//   run and then calls windowWillClose once per close; orderOut only hides.
// - A request's answer that arrives after the window was destroyed is
//   dropped (aliveToken() tells).

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "platform/Error.h"
#include "platform/Geometry.h"

class QLabel;
class QLineEdit;

namespace sx {

class SXButton1;

// The longest display name, in characters as the user sees them.
inline constexpr size_t kCloudBoardDisplayNameLimit = 50;
inline constexpr const char* kReminderColor = "#FF5454";
inline constexpr const char* kFieldBorderColor = "#B2D2CB";
inline constexpr const char* kMintColor = "#49C9AB";
inline constexpr const char* kCaptionColor = "#494949";

class CloudBoardWindowWidget final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

QString cloudBoardText(std::string_view key);
// A hidden red reminder under a required field.
QLabel* makeReminderLabel(std::string_view key, QWidget* parent);
// A field with a 1-point border in kFieldBorderColor and a placeholder.
QLineEdit* makeBorderedField(std::string_view placeholderKey, QWidget* parent);
SXButton1* makeBlackTitleButton(std::string_view key, QWidget* parent);
// White title on mint, corner radius 5, as wide as its title.
SXButton1* makeMintButton(std::string_view key, QWidget* parent);
QLabel* makeCaption(std::string_view key, QWidget* parent);

// The name cut to its first kCloudBoardDisplayNameLimit characters, never
// inside a character (a letter with its marks, an emoji sequence).
std::string cutDisplayName(const std::string& name);
// The room ID a share link names: its path without the leading "/"; empty
// when the path has fewer than 2 characters.
std::string roomIDFromShareURL(const std::string& shareURL);
// The room page address of a reply: the reply's address followed by the
// shape-drawing parameter; empty for an empty address.
std::string roomPageURL(const std::string& roomURL);
// At each text change: a non-empty field hides its reminder; a display
// name also is cut to kCloudBoardDisplayNameLimit characters.
void followRequiredField(QLineEdit* field, QLabel* reminder);
void followDisplayNameField(QLineEdit* field, QLabel* reminder);
// A switch that shows `on`, toggles at each click and reports its new state.
class SwitchButton;
SwitchButton* makeSwitch(bool on, std::function<void(bool on)> clicked, QWidget* parent);
// Replaces the clipboard with the text.
void copyTextToPasteboard(const std::string& text);
// The stored share link onto the clipboard (empty when none is stored).
void cloudShardURLCopyToPasteboard();

// The window interface served by a CloudBoardWindowWidget.
template <class Interface>
class CloudBoardWindow : public Interface {
public:
    explicit CloudBoardWindow(ModalRunner& runner) : runner_(runner) {
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->onClose = [this] {
            runner_.stopModal(*this);
            windowWillClose();
        };
    }
    ~CloudBoardWindow() override {
        *alive_ = false;
        window_->onClose = nullptr;
    }

    QWidget* window() const { return window_.get(); }

    void showWindow() override {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    void makeKeyAndOrderFront() override { showWindow(); }
    void center() override;
    void orderOut() override { window_->hide(); }
    void close() override { window_->close(); }
    bool isVisible() const override { return window_->isVisible(); }
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

protected:
    virtual void windowWillClose() {}
    std::weak_ptr<bool> aliveToken() const { return alive_; }
    ModalRunner& runner() const { return runner_; }

    std::unique_ptr<CloudBoardWindowWidget> window_ = std::make_unique<CloudBoardWindowWidget>();

private:
    ModalRunner& runner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Placement shared by every instantiation.
void centerCloudBoardWindow(QWidget* window);
Rect cloudBoardWindowFrame(const QWidget* window);
void setCloudBoardWindowOrigin(QWidget* window, Point origin);

template <class Interface>
void CloudBoardWindow<Interface>::center() {
    centerCloudBoardWindow(window_.get());
}
template <class Interface>
Rect CloudBoardWindow<Interface>::frame() const {
    return cloudBoardWindowFrame(window_.get());
}
template <class Interface>
void CloudBoardWindow<Interface>::setFrameOrigin(Point origin) {
    setCloudBoardWindowOrigin(window_.get(), origin);
}

}  // namespace sx
