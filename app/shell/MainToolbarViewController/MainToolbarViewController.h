#pragma once
// The floating toolbar's content: builds the bar of a toolbar type from the
// button tables, lays it out, paints the selected button, keeps the undo,
// notes and pen-colour buttons current, and opens and closes the popup tool
// menus as the pointer moves over the bar.
//
// Geometry: frames are in the superview's coordinates with y growing upward
// (frameOf); the bar's window is placed in screen space. From bottom to top
// the view holds the bottom cap (31 high), the centre with the buttons
// (32 by 27) and separators (32 by 1), and the top cap (36 high), all 58
// wide.
//
// Routing: the bar holds no command. A click goes to the command handler
// with its button, a menu choice and a settings item as tags; with no
// handler the click is dropped with a warning. The board menu stores
// nothing itself: its choice is the command's to store or refuse. The
// window is asked through the delegate, and a question nobody answers is
// "no".
//
// Hover: entering a button with a menu (shape, pen size, board, webcam, and
// add note while the writing board is connected) opens its menu; entering
// another closes the open menu if the menu lets it. Leaving the bar closes
// the menu half a second later unless the pointer returns first.
//
// Main thread only. The controller owns its view; the menu, the timer and
// the observers go with the controller.

#include <QColor>
#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarView.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewControllerDelegate.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

class QMenu;
class QTimer;

namespace sx {

class MainToolbarButton;
class MenuWindowController;

inline constexpr const char* kClickedToolBarButtonNotification =
    "SX_NotificationKey_ClickedToolBarButton";
inline constexpr const char* kChangePenColorAndPenSizeNotification =
    "SX_NotificationKey_ChangePenColorAndPenSize";
inline constexpr const char* kNoMementosNotification =
    "SX_NotificationKey_NoMementosCountCompletion";

class MainToolbarViewController : public QObject,
                                  public SXToolBarButtonDelegate,
                                  public MainToolbarViewDelegate {
    Q_OBJECT
public:
    static constexpr double kWidth = 58;
    static constexpr double kBottomHeight = 31;
    static constexpr double kTopHeight = 36;
    static constexpr double kButtonWidth = 32;
    static constexpr double kButtonHeight = 27;
    static constexpr int kMenuCloseDelayMs = 500;
    static constexpr const char* kButtonHoverColor = "#49C9AB";
    static constexpr const char* kRestingGreyColor = "#E5E5E5";
    static constexpr const char* kSeparatorColor = "#CCCCCC";
    static constexpr const char* kCenterHighlightColor = "#DCECE8";

    // How many note windows exist; the notes buttons work only when some do.
    // Without an answer there are none.
    using NoteWindowCount = std::function<uint64_t()>;

    MainToolbarViewController();
    ~MainToolbarViewController() override;
    MainToolbarViewController(const MainToolbarViewController&) = delete;
    MainToolbarViewController& operator=(const MainToolbarViewController&) = delete;

    MainToolbarView* view() const { return view_.get(); }

    MainToolbarViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(MainToolbarViewControllerDelegate* delegate) { delegate_ = delegate; }
    MainToolbarCommandHandler* commandHandler() const { return commandHandler_; }
    void setCommandHandler(MainToolbarCommandHandler* handler) { commandHandler_ = handler; }
    void setNoteWindowCount(NoteWindowCount count) { noteWindowCount_ = std::move(count); }

    bool hasMemoChangeEvent() const { return hasMemoChangeEvent_; }
    void setHasMemoChangeEvent(bool value) { hasMemoChangeEvent_ = value; }
    uint64_t toolBarType() const { return toolBarType_; }
    void setToolBarType(uint64_t type) { toolBarType_ = type; }
    Point lastDefaultWindowOrigin() const { return lastDefaultWindowOrigin_; }
    void setLastDefaultWindowOrigin(Point origin) { lastDefaultWindowOrigin_ = origin; }

    // ---- Life of the view -----------------------------------------------------
    // Records the window's origin, builds the caps and the main bar.
    void viewWillAppear();
    void viewWillDisappear();
    void createUI();
    void removeUI();

    // ---- Building ---------------------------------------------------------------
    void updateToolBarWithType(uint64_t toolbarType);
    void updateToolBarByType();
    void resetToolbar();
    // Lays the caps, buttons, separators and highlight out for the type.
    void layoutSubviews();
    // The centre's height for the type, and the whole bar's with its caps.
    double centerHeight() const;
    double barHeight() const;

    const std::vector<MainToolbarButton*>& toolBarButtons() const { return toolBarButtons_; }
    const std::vector<QWidget*>& seperatorViews() const { return seperatorViews_; }
    MainToolbarButton* buttonForTag(uint64_t tag) const;
    QWidget* topContentView() const { return topContentView_; }
    QWidget* centerContentView() const { return centerContentView_; }
    QWidget* bottomContentView() const { return bottomContentView_; }
    QWidget* centerBgView() const { return centerBgView_; }
    // A child's frame in its parent, y growing upward.
    static Rect frameOf(const QWidget* view);

    // ---- Button states ----------------------------------------------------------
    void resetStateAfterClickingButton(MainToolbarButton* button);
    void setButtonSelected(MainToolbarButton* button);
    QImage toolbarButtonSelectPattern() const { return selectPattern_; }
    void setUndoButtonEable(bool enabled);
    void updatePenColorButtonImage();
    void updateToolTips();
    void updateButtonImageAfterClosingMenuForButtonTag(uint64_t tag);
    void unHoverQ9ToolbarButton();
    void setToolbarButtonHidden(bool hidden);

    // ---- Commands ---------------------------------------------------------------
    // The one entry of every press, whatever made it.
    void onClickButtonTag(uint64_t tag);

    // ---- The writing board (MainToolbarViewController+Q9.cpp) -----------------
    // A key report ("btnIndex", "currIndex" = the mask of held keys): while a
    // key stays held its button is lit and the other two unlit; when the mask
    // changes, the key held before was let go and its command runs through
    // the command handler; every change unlights the three buttons a second
    // later.
    void receiveQ9KeyPressNotification(const Notification& notification);
    // The pen touched (1) or left (2) the board while a note is written: the
    // note-mode reminder shows it.
    void receiveQ9PenActionNotification(const Notification& notification);
    // The board came or went: the add-note button works only while it is
    // there.
    void receiveQ9ConnectionNotification();
    void receiveQ9NotConnectionNotification();
    static constexpr int kQ9UnhoverDelayMs = 1000;

    // ---- Popup menus ------------------------------------------------------------
    void openMenuWindowWithType(uint64_t tag);
    // Where the menu of the tag opens: beside the bar's right edge, or left
    // of the bar when it would pass the deepest screen's right edge; level
    // with the button's bottom.
    Point menuWindowFrameOriginForType(uint64_t tag) const;
    void reuestCloseMenuWindow();
    void checkCloseMenuWindow();
    MenuWindowController* menuWindowController() const { return menuWindowController_.get(); }
    bool menuCloseIsPending() const;

    void showSettingMenu();
    QMenu* settingMenu() const { return settingMenu_.get(); }

    // ---- Hover ------------------------------------------------------------------
    void addButtonTrackingEvent();
    void removeButtonTrackingEvent();
    void toolbarButtonEnter(SXToolBarButton* button) override;
    void toolbarButtonExit(SXToolBarButton* button) override;
    void toolbarViewDidMouseEnter() override;
    void toolbarViewDidMouseExit() override;

    // The bar's window frame in screen space.
    Rect windowFrame() const;

private:
    MainToolbarButton* makeButton(uint64_t tag, const std::map<uint64_t, std::string>& titles);
    void setButtonImageName(MainToolbarButton* button, const std::string& name);
    void onClickButton(MainToolbarButton* button);
    void menuDidChoose(uint64_t menuTag, uint64_t choice);
    bool noteButtonsEnabled() const;
    static bool q9Connected();
    void registerQ9Observers();
    // Lights the button of a board key and unlights the other two.
    void lightQ9ButtonForKey(uint32_t key);

    std::unique_ptr<MainToolbarView> view_;
    MainToolbarViewControllerDelegate* delegate_ = nullptr;  // not owned
    MainToolbarCommandHandler* commandHandler_ = nullptr;    // not owned
    NoteWindowCount noteWindowCount_;
    bool hasMemoChangeEvent_ = false;
    uint64_t toolBarType_ = 3;
    std::vector<MainToolbarButton*> toolBarButtons_;  // children of the centre
    std::vector<QWidget*> seperatorViews_;            // children of the centre
    QImage selectPattern_;
    std::unique_ptr<MenuWindowController> menuWindowController_;
    std::unique_ptr<QTimer> mouseMenuCloseTimer_;
    std::unique_ptr<QMenu> settingMenu_;
    QWidget* topContentView_ = nullptr;  // children of the view
    QWidget* centerContentView_ = nullptr;
    QWidget* bottomContentView_ = nullptr;
    QWidget* centerBgView_ = nullptr;  // child of the centre
    Point lastDefaultWindowOrigin_;
    std::vector<ObserverToken> observers_;
    // The mask of the last key report; a change means the keys held before
    // were let go. One bar reads the board at a time.
    uint32_t lastQ9KeyMask_ = 0;
    // Queued calls check it, since the controller may go before they run.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
