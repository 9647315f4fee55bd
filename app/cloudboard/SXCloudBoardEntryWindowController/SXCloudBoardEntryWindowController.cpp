/*
 * Draws and runs the cloud board's start window with its three picture buttons, and holds the
 * owner chain that prepares the user's own room. A click on the first two buttons puts up the busy
 * cover, starts the chain and, back on the main thread, takes the cover down before it opens the
 * next window or shows an alert. The chain's steps pass no room data to each other: each reads the
 * room ID from PreferenceController, so a reply must be stored before the next step starts.
 * Request callbacks may arrive on another thread, so they touch the window's members inside
 * runOnMain, after checking the alive token.
 */
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <atomic>

#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowViewModel.h"
#include "app/cloudboard/SXCloudBoardService/CloudBoardWaiting.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {

constexpr int64_t kNotFound = 404;
constexpr int kIconSize = 72;

enum class EntryIcon { OpenNow, Invite, EnterExisted };

// The three pictures of the start window: a white sign on a mint tile.
QIcon entryIcon(EntryIcon kind) {
    // The image has 144 x 144 pixels but a device pixel ratio of 2, so the painter works in 72 x
    // 72 units and the picture stays sharp on high-density screens. All coordinates below are in
    // those 72 units; the tile spans 2 to 70, which leaves a 2-unit clear edge.
    QImage image(kIconSize * 2, kIconSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kMintColor));
    p.drawRoundedRect(QRectF(2, 2, kIconSize - 4, kIconSize - 4), 14, 14);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case EntryIcon::OpenNow: {
            // A screen on a stand with a play triangle in it. The white pen is still set when the
            // triangle is filled, so its outline grows by 2 units on each side.
            p.drawRoundedRect(QRectF(16, 18, 40, 30), 3, 3);
            p.drawLine(QPointF(36, 48), QPointF(36, 56));
            p.drawLine(QPointF(26, 56), QPointF(46, 56));
            QPainterPath play;
            play.moveTo(31, 25);
            play.lineTo(43, 33);
            play.lineTo(31, 41);
            play.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(play);
            break;
        }
        case EntryIcon::Invite:
            p.drawEllipse(QPointF(30, 28), 8, 8);
            // QPainter counts arc angles in sixteenths of a degree, counterclockwise from three
            // o'clock, so 180 * 16 is the upper half of the ellipse: shoulders that peak at y 40,
            // just under the head, which ends at y 36. The two lines after it form the plus sign
            // centred on (50, 38).
            p.drawArc(QRectF(16, 40, 28, 24), 0, 180 * 16);
            p.drawLine(QPointF(50, 30), QPointF(50, 46));
            p.drawLine(QPointF(42, 38), QPointF(58, 38));
            break;
        case EntryIcon::EnterExisted:
            // A door with an arrow into it; the shaft and both barbs meet at the tip (42, 36).
            p.drawRoundedRect(QRectF(34, 16, 22, 40), 3, 3);
            p.drawLine(QPointF(14, 36), QPointF(42, 36));
            p.drawLine(QPointF(34, 28), QPointF(42, 36));
            p.drawLine(QPointF(34, 44), QPointF(42, 36));
            break;
    }
    return QIcon(QPixmap::fromImage(image));
}

// The fixed width makes long translations wrap instead of widening their column. Three columns of
// 150, two gaps of 24 and margins of 30 on both sides make the window 558 wide in any language,
// while its height follows the longest text.
QLabel* makeDescription(std::string_view key, QWidget* parent) {
    QLabel* label = makeCaption(key, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFixedWidth(150);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// The button is 88 x 88, which leaves 8 units around the 72-unit picture; with auto-raise its
// frame shows up under the mouse.
QToolButton* makeEntryButton(EntryIcon kind, std::string_view tipKey, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(entryIcon(kind));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kIconSize + 16, kIconSize + 16);
    button->setAutoRaise(true);
    button->setToolTip(cloudBoardText(tipKey));
    return button;
}

// Runs the completion once, however many paths reach it.
struct Once {
    std::atomic<bool> called{false};
    SXCloudBoardEntryWindowController::PrepareCompletion completion;
    void operator()(bool success, std::optional<Error> error) {
        // exchange() sets the flag and returns its old value in one step, so of two callers on
        // different threads exactly one sees false and goes on to the completion.
        if (called.exchange(true)) {
            qWarning("cloud board: the owner chain tried to report twice; the second is dropped");
            return;
        }
        if (completion) completion(success, std::move(error));
    }
};

void runOwnerChain(std::shared_ptr<CloudBoardRequests> requests, std::shared_ptr<Once> once,
                   bool mayRestart);

// Last step of the chain. It reads the room ID afresh, so it serves a stored room and one just
// created alike. For an empty ID passwordWithRoomID reports a failure without sending anything,
// and that failure ends the chain through once like a refused request.
void passwordStep(std::shared_ptr<CloudBoardRequests> requests, std::shared_ptr<Once> once) {
    SXCloudBoardEntryWindowViewModel::passwordWithRoomID(
        *requests, PreferenceController::cloudBoardRoomID().value_or(""),
        [once](CloudBoardResult<std::string> result) {
            if (result.error) return (*once)(false, std::move(result.error));
            (*once)(true, std::nullopt);
        });
}

void runOwnerChain(std::shared_ptr<CloudBoardRequests> requests, std::shared_ptr<Once> once,
                   bool mayRestart) {
    CloudBoardRequests& r = *requests;
    // A stored room ID skips Create, since creating again would give the user a second room. The
    // callbacks hold requests and once by shared pointer, which keeps both alive until the last
    // reply, even if the window has gone.
    if (!PreferenceController::cloudBoardRoomID().value_or("").empty()) {
        SXCloudBoardEntryWindowViewModel::loginTokenWithCompleteHandler(
            r, [requests, once, mayRestart](CloudBoardResult<CloudBoardLoginToken> result) {
                if (!result.error) return passwordStep(requests, once);
                // Only status 404 leads to a new room. Any other failure, such as a lost
                // connection, says nothing about the room, so its ID must stay stored. For
                // example, stored room "abc" answered with 404 is cleared, and the second run
                // finds no ID and goes through Create, token and password.
                if (mayRestart && requests->statusCode(*result.error) == kNotFound) {
                    qInfo(
                        "cloud board: the server no longer knows the own room; a new one is made");
                    (void)PreferenceController::setCloudBoardRoomID(std::nullopt);
                    // The new run starts from the main loop and not from inside this reply's
                    // callback. Passing false bounds the chain: another 404 is then reported as an
                    // error and cannot start a third run.
                    runOnMain([requests, once] { runOwnerChain(requests, once, false); });
                    return;
                }
                (*once)(false, std::move(result.error));
            });
        return;
    }
    SXCloudBoardEntryWindowViewModel::createRoomWithCompleteHandler(
        r, [requests, once](CloudBoardResult<CloudBoardCreatedRoom> created) {
            if (created.error) return (*once)(false, std::move(created.error));
            // This has to come before the token request, because loginTokenWithCompleteHandler and
            // passwordStep take the room ID from the preferences and not from this reply.
            if (!PreferenceController::setCloudBoardRoomID(created.value->roomID) ||
                !PreferenceController::setShareCloudBoardURL(created.value->shareURL)) {
                qWarning("cloud board: the new room's ID or link was not stored");
            }
            SXCloudBoardEntryWindowViewModel::loginTokenWithCompleteHandler(
                *requests, [requests, once](CloudBoardResult<CloudBoardLoginToken> token) {
                    if (token.error) return (*once)(false, std::move(token.error));
                    passwordStep(requests, once);
                });
        });
}

}  // namespace

// Wraps the completion in a shared Once, which every branch of the chain reports to, and allows
// one restart. An empty completion is accepted; the chain then still fills the preferences.
void SXCloudBoardEntryWindowController::requestPrepareRoomWithCompleteHandler(
    std::shared_ptr<CloudBoardRequests> requests, PrepareCompletion completion) {
    auto once = std::make_shared<Once>();
    once->completion = std::move(completion);
    runOwnerChain(std::move(requests), std::move(once), true);
}

SXCloudBoardEntryWindowController::SXCloudBoardEntryWindowController(SXCloudBoardService& service,
                                                                     ModalRunner& runner)
    : CloudBoardWindow(runner), service_(service) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_CloudBoard"));
    w->setAutoFillBackground(true);
    // White is set in the palette so that the window looks the same under a dark system theme.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);

    openBoardButton_ = makeEntryButton(EntryIcon::OpenNow, "MLS_OpenBoardImmediately", w);
    inviteButton_ = makeEntryButton(EntryIcon::Invite, "MLS_CopyInvitedInformation", w);
    enterExistedButton_ = makeEntryButton(EntryIcon::EnterExisted, "MLS_EnterExitedBoard", w);
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(30, 30, 30, 30);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    // Each button stands above the description with the same text key; the array order is the
    // column order from left to right.
    const std::pair<QToolButton*, const char*> columns[] = {
        {openBoardButton_, "MLS_OpenBoardImmediately"},
        {inviteButton_, "MLS_CopyInvitedInformation"},
        {enterExistedButton_, "MLS_EnterExitedBoard"},
    };
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(columns[i].first, 0, i, Qt::AlignHCenter);
        grid->addWidget(makeDescription(columns[i].second, w), 1, i, Qt::AlignHCenter);
    }
    // The widget w is the context object of the connections, so Qt drops them together with the
    // window that this controller owns.
    QObject::connect(openBoardButton_, &QToolButton::clicked, w,
                     [this] { onClickOpenBoardButton(); });
    QObject::connect(inviteButton_, &QToolButton::clicked, w, [this] { onClickInviteButton(); });
    QObject::connect(enterExistedButton_, &QToolButton::clicked, w,
                     [this] { onClickEnterExitBoardButton(); });
    w->adjustSize();
}

// Defined here because the header merely forward-declares CloudBoardWaiting, and unique_ptr needs
// the complete type to delete it.
SXCloudBoardEntryWindowController::~SXCloudBoardEntryWindowController() = default;

// The window is shown first, then a room assigned by a link is passed on. The flag is set before
// the work is queued, so showing the window again, also through makeKeyAndOrderFront, does not
// open the next window twice.
void SXCloudBoardEntryWindowController::showWindow() {
    CloudBoardWindow::showWindow();
    if (assignRoomID_.empty() || assignedRoomHandled_) return;
    assignedRoomHandled_ = true;
    std::weak_ptr<bool> alive = aliveToken();
    runLater([this, alive] {
        // The window can be destroyed between queuing and running. The token expires with it, and
        // the members must not be touched after that.
        if (alive.expired()) return;
        SXCloudBoardShellDelegate& shell = service_.shell();
        // assignRoomID_ is read now and not when the work was queued, so a later setAssignRoomID
        // counts. The user's own room needs no ID to be typed and goes to the owner's window.
        if (assignRoomID_ == PreferenceController::cloudBoardRoomID().value_or("")) {
            SXMatomoController::sendLogWithFeature(SXMatomoFeatureCloudBoardCreatePageByUrl);
            shell.openCloudBoardEnterWindow();
        } else {
            SXMatomoController::sendLogWithFeature(SXMatomoFeatureCloudBoardEnterPageByUrl);
            shell.openEnterExistedCloudBoardWindowForDefaultRoomID(assignRoomID_);
        }
    });
}

// Must run before the chain starts, so that the completion finds the cover to take down. The cover
// lasts as long as waiting_ holds it.
void SXCloudBoardEntryWindowController::startWaiting() {
    std::weak_ptr<bool> alive = aliveToken();
    waiting_ = std::make_unique<CloudBoardWaiting>(window(), [this, alive] {
        if (alive.expired()) return;
        qInfo("cloud board: the user stopped waiting for the own room");
        // Cancel does not remove the cover itself. The stopped request ends the chain with an
        // error, the completion resets waiting_, and showError recognises the stop and stays
        // quiet.
        service_.requests()->stopRequests();
    });
}

void SXCloudBoardEntryWindowController::showError(const Error& error) {
    if (service_.requests()->wasStopped(error)) {
        qInfo("cloud board: the own room was not prepared: the user stopped waiting");
        return;
    }
    const std::string message = service_.requests()->errorMessage(error);
    qWarning("cloud board: %s", message.c_str());
    (void)AlertController::showAlertWithMessage(message);
}

void SXCloudBoardEntryWindowController::onClickOpenBoardButton() {
    std::weak_ptr<bool> alive = aliveToken();
    startWaiting();
    requestPrepareRoomWithCompleteHandler(
        service_.requests(), [this, alive](bool success, std::optional<Error> error) {
            // The completion can run on the requests' thread, while the window lives and dies on
            // the main thread. Checking the token there means that the window cannot vanish
            // between the check and the use. The error is captured by value because the caller's
            // copy ends with this call.
            runOnMain([this, alive, success, error] {
                if (alive.expired()) return;
                // The cover goes first, so that neither the alert nor the next window opens over a
                // window still marked busy.
                waiting_.reset();
                // Dereferencing is valid because each failing branch of the chain passes the error
                // it has just tested.
                if (!success) return showError(*error);
                SXMatomoController::sendLogWithFeature(SXMatomoFeatureCloudBoardCreatePage);
                service_.shell().openCloudBoardEnterWindow();
            });
        });
}

void SXCloudBoardEntryWindowController::onClickInviteButton() {
    // The notice is asked for only while its preference is on; with the preference off the shell
    // is not called and the chain starts directly. A negative answer ends the click before any
    // cover or request.
    if (PreferenceController::displayCloudBoardInvitedMsg() &&
        !service_.shell().canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow()) {
        qInfo("cloud board: the invitation does not follow its notice");
        return;
    }
    std::weak_ptr<bool> alive = aliveToken();
    startWaiting();
    // Same course as for the open button; only the logged feature and the window opened at the end
    // differ.
    requestPrepareRoomWithCompleteHandler(
        service_.requests(), [this, alive](bool success, std::optional<Error> error) {
            runOnMain([this, alive, success, error] {
                if (alive.expired()) return;
                waiting_.reset();
                if (!success) return showError(*error);
                SXMatomoController::sendLogWithFeature(SXMatomoFeatureCloudBoardInvitePage);
                service_.shell().openCloudBoardInvitedWindowWithNotChangePassword(false);
            });
        });
}

// Needs no own room, so neither the chain nor the cover runs. The next window is prefilled with
// the stored inviter's room ID, or with an empty one when none is stored.
void SXCloudBoardEntryWindowController::onClickEnterExitBoardButton() {
    SXMatomoController::sendLogWithFeature(SXMatomoFeatureCloudBoardEnterPage);
    service_.shell().openEnterExistedCloudBoardWindowForDefaultRoomID(
        PreferenceController::inviterCloudBoardRoomID().value_or(""));
}

// The base class has already ended the modal run when this is called. Without the flag the toolbar
// and notes stay as they are.
void SXCloudBoardEntryWindowController::windowWillClose() {
    if (!canOpenToolBar_) return;
    service_.shell().setMainToolbarHidden(false);
    service_.shell().showNoteWindowsButVideo();
}

}  // namespace sx
