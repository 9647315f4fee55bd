#pragma once
// A popup tool menu: a small frameless window of square choice buttons that
// opens beside a toolbar button (or on a board, for its pen colour). One
// controller serves one menu kind, named by the tag of the toolbar button it
// belongs to: shape (6), pen size (8), pen colour (19), board (11), webcam
// (14) and add note (28).
//
// A click on a choice carries the choice's own tag from the button to the
// completion; no choice is ever recovered from a title. Per kind the click
// first stores the choice in the settings, sends the usage event and posts
// the notification the boards listen to, then calls the completion; the
// board and add-note menus close after it. Choosing a size, a shape, a colour
// or the webcam leaves the menu open for further choices.
//
// writeToUserDefault (true unless set otherwise) governs the settings: with
// false a choice stores nothing, sends and posts nothing, and only reaches
// the completion (the board's own colour menu). Without a completion a click
// does nothing but say so in the log.
//
// The completion may destroy the controller; nothing of it is touched after
// the completion returns in that case.
//
// Geometry, in the content view's coordinates with y up: a one-row menu is
// 32 points wide per button and 27 high, buttons side by side from x = 0. A
// matrix of R buttons per row puts 4 points around and between 32 by 27
// buttons, the first row at the bottom.
//
// Main thread only.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"

class QAbstractButton;

namespace sx {

class MenuWindowView;
class SXToolBarButton;

// Notifications a choice posts (names spelt as the boards observe them).
inline constexpr const char* kDrawingObjectTypeChangedNotification =
    "SX_NotificaitonKey_DrawingObjectTypeChanged";

// The menu's window: it tells its controller when the pointer comes in and
// goes out.
class MenuWindow : public QWidget {
    Q_OBJECT
public:
    MenuWindow();
    std::function<void()> onMouseEntered;
    std::function<void()> onMouseExited;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class MenuWindowController {
public:
    using Completion = std::function<void(uint64_t tag)>;
    // Sends a usage event (SXMatomoFeature).
    using FeatureSender = std::function<void(unsigned feature)>;

    static constexpr int kButtonWidth = 32;
    static constexpr int kButtonHeight = 27;
    static constexpr int kMatrixSpacing = 4;
    static constexpr const char* kButtonColor = "#49C9AB";
    static constexpr const char* kAlternateButtonColor = "#6DD2BA";

    // Builds the buttons of the kind; matrixRowCount is the matrix's row
    // length (the colour menu only).
    MenuWindowController(uint64_t type, uint64_t matrixRowCount, Completion completion);
    ~MenuWindowController();
    MenuWindowController(const MenuWindowController&) = delete;
    MenuWindowController& operator=(const MenuWindowController&) = delete;

    bool writeToUserDefault() const { return writeToUserDefault_; }
    void setWriteToUserDefault(bool write) { writeToUserDefault_ = write; }
    bool hasFocused() const { return hasFocused_; }
    uint64_t matrixRowCount() const { return matrixRowCount_; }
    uint64_t type() const { return type_; }
    // The choice buttons in layout order, owned by the content view.
    const std::vector<SXToolBarButton*>& menuButtons() const { return menuButtons_; }

    // The usage events go here instead of the analytics server.
    void setFeatureSender(FeatureSender sender);

    // True while the pointer is not inside the menu.
    bool canCloseWindow() const { return !hasFocused_; }

    MenuWindow* window() const { return window_.get(); }
    MenuWindowView* contentView() const { return contentView_; }
    // Shows the window in front with its bottom-left corner at the origin
    // (screen space, y up), made key.
    void showWindowAtOrigin(Point origin);
    void close();

    // The pointer entered the window; leaving it closes the menu.
    void mouseEntered();
    void mouseExited();

    // The choices, by kind.
    void onClickInsertObject(const QAbstractButton* sender);
    void onClickPenSize(const QAbstractButton* sender);
    void onClickPenColor(const QAbstractButton* sender);
    void onClickBoardType(const QAbstractButton* sender);
    void onClickWebcam(const QAbstractButton* sender);
    void onClickPostItNote(const QAbstractButton* sender);

    // The choice a button stands for.
    static uint64_t tagOfButton(const QAbstractButton* button);
    // Where the button of the index goes in a window of the kind's layout,
    // in the content view's coordinates with y up; and the window's size.
    static Rect buttonFrameInRow(size_t index);
    static Rect buttonFrameInMatrix(size_t index, uint64_t rowCount);
    static Size rowWindowSize(size_t buttonCount);
    static Size matrixWindowSize(size_t buttonCount, uint64_t rowCount);

private:
    struct Choice {
        uint64_t tag;
        std::string imageName;  // empty: a colour image
        std::string tooltip;
    };
    std::vector<Choice> choicesOfType() const;
    void customUI();
    void layoutButtons();
    void onClick(const QAbstractButton* sender);
    // Calls the completion; false when the controller went with it.
    bool complete(uint64_t tag);
    void sendFeature(unsigned feature);

    std::unique_ptr<MenuWindow> window_;
    MenuWindowView* contentView_;
    bool writeToUserDefault_ = true;
    bool hasFocused_ = false;
    uint64_t matrixRowCount_;
    uint64_t type_;
    std::vector<SXToolBarButton*> menuButtons_;
    Completion menuCompletion_;
    FeatureSender featureSender_;
    // Watched across the completion, which may destroy the controller.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
