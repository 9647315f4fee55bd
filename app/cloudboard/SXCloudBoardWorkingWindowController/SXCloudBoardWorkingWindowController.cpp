/*
 * Runs the window of one cloud board room, from loading the room page to leaving the room and
 * closing. The first call that needs the window builds the button bar and web view, asks the view
 * model for the hub connection and loads the page. Page messages, hub errors and the end button
 * all lead into prepareToLeaveRoom and then requestLeaveRoom, whose answer closes the window. The
 * flags loaded_, leaving_ and closed_ keep those steps from running twice. Asynchronous callbacks
 * hold a weak reference to self_ and do nothing once the controller is gone.
 */
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowController.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtDebug>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/RoomWebPage.h"
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXRestRoomRequests.h"
#include "app/cloudboard/SXRestClient/Error+CloudBoard.h"
#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/Buttons/SXBadgeButton.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/hub/HubConnection.h"

namespace sx {
namespace {

// The height of the button strip, which is also the top margin that buildWebView leaves free. With
// buttons of 30 the bar's upper and lower margins come to (50 - 30) / 2 = 10.
constexpr int kBarHeight = 50;
constexpr int kButtonHeight = 30;
constexpr const char* kBackground = "#E3F5F1";
// Stored as the board in use on each showWindow; windowWillClose puts 0 back.
constexpr uint64_t kCloudBoardBoardType = 5;
constexpr uint64_t kScreenshotToolState = 8;
// togglePostItNoteMode compares the stored tool state with this to choose between locking the
// notes button and freeing it.
constexpr uint64_t kNoteWritingToolState = 9;
constexpr unsigned kFeatureInvite = 41;
constexpr unsigned kFeatureScreenshot = 42;

// A text that does not parse as a colour gives black rather than an error.
QColor hex(const char* text) {
    return colorWithHexString(text).value_or(QColor(Qt::black));
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The colour goes into the palette for drawing and, as text, into the tintColor property, so the
// two must be changed together through this function.
void setTint(QWidget* button, const char* color) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, hex(color));
    button->setPalette(palette);
    button->setProperty("tintColor", QString::fromLatin1(color));
}

void setColors(SXButton1* button, QColor normal, QColor down, QColor hovered, QColor layer) {
    button->setNormalColor(normal);
    button->setDownColor(down);
    button->setHighlightedColor(hovered);
    button->setLayerBackgroundColor(layer);
    button->addEnterAndExitAction();
}

// The page's language and the shape parameter belong after the address's own
// query; an address without one starts it.
std::string appendQuery(const std::string& url, const std::string& item) {
    // The test sees the items already added. For "room" the first item is joined with "?" and the
    // next with "&"; for "room?id=7" both are joined with "&".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + item;
}

}  // namespace

SXCloudBoardWorkingWindow::SXCloudBoardWorkingWindow(std::function<void()> willClose)
    : QWidget(nullptr), willClose_(std::move(willClose)) {}

// The close is accepted in every case, so the callback cannot veto it; it is only told that the
// window is closing.
void SXCloudBoardWorkingWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (willClose_) willClose_();
}

SXCloudBoardWorkingWindowController::SXCloudBoardWorkingWindowController(Services services)
    : services_(std::move(services)),
      self_(std::make_shared<SXCloudBoardWorkingWindowController*>(this)) {
    // A caller that hands in its own requests keeps them; the REST implementation only fills the
    // gap. This must come before the view model is made, which receives the same pointer.
    if (!services_.requests) services_.requests = std::make_shared<SXRestRoomRequests>();
    viewModel_ = std::make_unique<SXCloudBoardWorkingWindowViewModel>(
        services_.requests, services_.makeSignalR ? services_.makeSignalR() : nullptr);
    viewModel_->setDelegate(this);
    auto& center = NotificationCenter::defaultCenter();
    const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
    // Turns a member function into a notification observer. Locking the weak pointer tests whether
    // the controller still exists but does not keep it alive, since self_ holds only a pointer to
    // it.
    auto on = [weak](void (SXCloudBoardWorkingWindowController::*handler)()) {
        return [weak, handler](const Notification&) {
            if (const auto alive = weak.lock()) ((*alive)->*handler)();
        };
    };
    observers_.push_back(
        center.addObserver("SX_NotificationKey_ChangedMemoCount",
                           on(&SXCloudBoardWorkingWindowController::memoCountChanged)));
    observers_.push_back(
        center.addObserver("SX_NotificationKey_TogglePostItNoteMode",
                           on(&SXCloudBoardWorkingWindowController::togglePostItNoteMode)));
    observers_.push_back(
        center.addObserver("SX_NotificationKey_PlayVideoRecord",
                           on(&SXCloudBoardWorkingWindowController::playVideoRecord)));
}

SXCloudBoardWorkingWindowController::~SXCloudBoardWorkingWindowController() {
    // Dropping self_ first makes every pending weak callback fail its lock, so none of them enters
    // a half-destroyed controller while the steps below run.
    self_.reset();
    observers_.clear();
    // The view model must not keep a delegate pointer to an object that is going away.
    viewModel_->setDelegate(nullptr);
    if (window_) {
        // The window goes with us; its close must not call back into a
        // controller that is being destroyed.
        window_ = nullptr;
    }
}

// Callers get a reference in either case and need no null test: without a shell in the services
// the calls go to noShell_.
SXCloudBoardWorkingWindowShell& SXCloudBoardWorkingWindowController::shell() {
    return services_.shell ? *services_.shell : noShell_;
}

// Maps the program's language number to the code the room page expects. Numbers without a case of
// their own, such as 0, 2 or 6, fall back to English.
std::string SXCloudBoardWorkingWindowController::apiLanguage(int language) {
    switch (language) {
        case 1:
            return "zh_tw";
        case 3:
            return "ja";
        case 4:
            return "es";
        case 5:
            return "de";
        case 7:
            return "it";
        case 8:
            return "zh_cn";
        case 10:
            return "fr";
        default:
            return "en";
    }
}

// Builds the address to load. With "room?id=7", language 3 and continuous insertion on, the result
// is "room?id=7&disableContinuousShapeDrawing=false&lang=ja". The parameter is worded as a
// prohibition, so the preference goes in inverted.
std::string SXCloudBoardWorkingWindowController::roomPageAddress(const std::string& cloudBoardURL,
                                                                 int language,
                                                                 bool continueInsertingPolygon) {
    std::string address = cloudBoardURL;
    // An address that already carries the shape parameter keeps its own value, and the preference
    // is then ignored.
    if (address.find("disableContinuousShapeDrawing=") == std::string::npos)
        address =
            appendQuery(address, continueInsertingPolygon ? "disableContinuousShapeDrawing=false"
                                                          : "disableContinuousShapeDrawing=true");
    return appendQuery(address, "lang=" + apiLanguage(language));
}

// Picks the alert text for a failed load, first by domain and then by code. A certificate or DNS
// domain settles it alone; the connection, internal and HTTP domains need the number. For example,
// the connection domain with -102 gives the "refused" text.
std::string SXCloudBoardWorkingWindowController::roomPageLoadFailureMessage(
    QWebEngineLoadingInfo::ErrorDomain domain, int code) {
    // The web engine's network error numbers.
    enum : int {
        kTimedOut = -7,
        kConnectionClosed = -100,
        kConnectionReset = -101,
        kConnectionRefused = -102,
        kConnectionAborted = -103,
        kNameNotResolved = -105,
        kInternetDisconnected = -106,
        kSslProtocolError = -107,
        kConnectionTimedOut = -118,
        kNameResolutionFailed = -137,
        kEmptyResponse = -324,
    };
    using Info = QWebEngineLoadingInfo;
    const char* key = nullptr;
    if (domain == Info::CertificateErrorDomain) {
        key = "MLS_CloudBoardServerNotTrusted";
    } else if (domain == Info::DnsErrorDomain) {
        key = "MLS_CloudBoardServerNotFound";
    } else if (domain == Info::ConnectionErrorDomain || domain == Info::InternalErrorDomain ||
               domain == Info::HttpErrorDomain) {
        // Name failures are handled here as well as in the DNS domain, because -105 and -137 can
        // arrive under the domains that share this switch.
        switch (code) {
            case kNameNotResolved:
            case kNameResolutionFailed:
                key = "MLS_CloudBoardServerNotFound";
                break;
            case kTimedOut:
            case kConnectionTimedOut:
                key = "MLS_CloudBoardServerNoAnswer";
                break;
            case kConnectionRefused:
                key = "MLS_CloudBoardServerRefused";
                break;
            case kInternetDisconnected:
                key = "MLS_FailedToConnectInternet";
                break;
            case kSslProtocolError:
                key = "MLS_CloudBoardServerNotSecure";
                break;
            case kConnectionClosed:
            case kConnectionReset:
            case kConnectionAborted:
            case kEmptyResponse:
                key = "MLS_CloudBoardServerConnectionLost";
                break;
            default:
                break;
        }
    }
    if (key) return localized(key);
    // Reached when neither domain nor code is known, so the text carries the bare number: a code
    // of -310 in the HTTP domain appears as "-310" in the message.
    return stringWithArguments(localized("MLS_CloudBoardPageNotLoaded"), {std::to_string(code)});
}

void SXCloudBoardWorkingWindowController::ensureLoaded() {
    if (loaded_) return;
    // Set before the window is built, so a call that comes back here during windowDidLoad does not
    // build a second one.
    loaded_ = true;
    const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
    window_ = std::make_unique<SXCloudBoardWorkingWindow>([weak] {
        if (const auto alive = weak.lock()) (*alive)->windowWillClose();
    });
    // The size must be set before windowDidLoad, because buildBar takes the bar's width from the
    // window.
    window_->resize(1200, 800);
    windowDidLoad();
}

// Runs once per controller. The room ID and the cloud board address must be in place before the
// first call that reaches ensureLoaded, such as showWindow, center or setFrameOrigin, since the
// title and page address are not worked out again.
void SXCloudBoardWorkingWindowController::windowDidLoad() {
    window_->setAutoFillBackground(true);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, hex(kBackground));
    window_->setPalette(palette);
    window_->setWindowTitle(qs(localized("MLS_CloudBoard") + "| ID:" + curRoomID_));

    // The bar comes first because buildWebView looks it up by name to raise it above the web
    // view's layout.
    buildBar();
    buildWebView();
    viewModel_->requestHubConnection();

    // Without an address the window still opens with its bar and the hub connection requested, but
    // nothing is loaded and no busy state is set that a load would have to clear.
    if (cloudBoardURL_.empty()) return;
    setBusy(webView_, true);
    const std::string address =
        roomPageAddress(cloudBoardURL_, int(VXSystemInfoController::language()),
                        PreferenceController::continueInsertingPolygon());
    const QUrl url(qs(address));
    qInfo("cloud board: room page %s", qPrintable(hub::HubConnection::loggableUrl(url)));
    webView_->load(url);
}

void SXCloudBoardWorkingWindowController::buildBar() {
    // The room is the user's own when its ID equals the stored one. The test for an empty ID
    // matters because a missing preference is read as "", which would otherwise match a room
    // without an ID. The result decides whether the invite button shows and whether the other
    // button ends or leaves the meeting.
    const bool ownRoom =
        PreferenceController::cloudBoardRoomID().value_or("") == curRoomID_ && !curRoomID_.empty();
    auto* bar = new QWidget(window_.get());
    bar->setObjectName(QStringLiteral("roomBar"));
    bar->setGeometry(0, 0, window_->width(), kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, (kBarHeight - kButtonHeight) / 2, 20,
                            (kBarHeight - kButtonHeight) / 2);
    row->setSpacing(16);

    auto sized = [](SXButton1* button) {
        // Fitted to the title, never under 60 points, plus 30 for the rounded ends.
        const int fitted = button->sizeHint().width();
        // A title that needs 48 gives max(48, 60) + 30 = 90, and one that needs 120 gives 150. The
        // return value is the plain 48 or 120, which the notes button uses for its spacing.
        button->setFixedSize(std::max(fitted, 60) + 30, kButtonHeight);
        return fitted;
    };

    invitedButton_ = new SXButton1(qs(localized("MLS_CopyInvitedInformation")), bar);
    invitedButton_->setObjectName(QStringLiteral("invitedButton"));
    setColors(invitedButton_, hex("#549AD6"), hex("#3A85C7"), hex("#77B8F1"), hex("#549AD6"));
    setTint(invitedButton_, "#FFFFFF");
    sized(invitedButton_);
    invitedButton_->setVisible(ownRoom);

    endMeetingButton_ =
        new SXButton1(qs(localized(ownRoom ? "MLS_EndMeeting" : "MLS_LeaveMeeting")), bar);
    endMeetingButton_->setObjectName(QStringLiteral("endMeetingButton"));
    setColors(endMeetingButton_, hex("#F56B4E"), hex("#E55334"), hex("#F8856C"), hex("#F56B4E"));
    setTint(endMeetingButton_, "#FFFFFF");
    sized(endMeetingButton_);

    // The record button has the capture's look; the capture library lies
    // beside ours, so the look is set here.
    screenRecordButton_ =
        new SXButton1(QStringLiteral("● %1").arg(qs(localized("MLS_VideoRecord"))), bar);
    screenRecordButton_->setObjectName(QStringLiteral("screenRecordButton"));
    setColors(screenRecordButton_, QColor(Qt::white), hex("#FFE5E5"), hex("#FFF3F3"),
              QColor(Qt::white));
    setTint(screenRecordButton_, "#FF5454");
    screenRecordButton_->setProperty("borderColor", QStringLiteral("#FF5454"));
    sized(screenRecordButton_);

    showHidePostItNoteButton_ = new SXBadgeButton(qs(localized("MLS_DisplayPostItNote")), bar);
    showHidePostItNoteButton_->setObjectName(QStringLiteral("showHidePostItNoteButton"));
    setColors(showHidePostItNoteButton_, QColor(Qt::transparent), hex("#D4F1EA"), hex("#F4FCFA"),
              QColor(Qt::transparent));
    setTint(showHidePostItNoteButton_, "#3C675D");
    // The entry flow put the notes away: the button offers to show them.
    setNotesButtonLook("ic_hide-memo", true);
    const int notesFitted = sized(showHidePostItNoteButton_);
    showHidePostItNoteButton_->setCount(shell().postItNoteWindowVisibleCount());

    row->addWidget(invitedButton_);
    row->addWidget(endMeetingButton_);
    row->addWidget(screenRecordButton_);
    // Adds a gap of a quarter of the notes button's unpadded width, so a fitted width of 120 adds
    // 30 to the row's normal spacing.
    row->addSpacing(notesFitted / 4);
    row->addWidget(showHidePostItNoteButton_);
    row->addStretch(1);

    // The bar is the context object of these connections. It belongs to the window, so the
    // connections end with it and the captured pointer is not used after the window is destroyed.
    QObject::connect(invitedButton_, &QPushButton::clicked, bar,
                     [this] { onClickDisplayMeetingInformationButton(); });
    QObject::connect(endMeetingButton_, &QPushButton::clicked, bar,
                     [this] { onClickEndMeetingButton(); });
    QObject::connect(screenRecordButton_, &QPushButton::clicked, bar,
                     [this] { onClickVideoRecordButton(); });
    QObject::connect(showHidePostItNoteButton_, &QPushButton::clicked, bar,
                     [this] { onClickShowHidePostItNote(); });
}

void SXCloudBoardWorkingWindowController::buildWebView() {
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, kBarHeight, 0, 0);
    webView_ = new QWebEngineView(window_.get());
    webView_->setObjectName(QStringLiteral("roomWebView"));
    layout->addWidget(webView_);
    if (auto* bar = window_->findChild<QWidget*>(QStringLiteral("roomBar"))) bar->raise();

    // The page is limited to the host of the configured link, not to the host of the room address.
    // If no link is stored the host is empty.
    const QString host = QUrl(qs(PreferenceController::connectURLLink().value_or(""))).host();
    const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
    RoomWebPage::Hooks hooks;
    hooks.alert = [weak](const QString& text) {
        const auto alive = weak.lock();
        // A hidden web view means the room is being left, or an error has already taken the page
        // down, so the page's alert is dropped.
        if (!alive || !(*alive)->webView_ || (*alive)->webView_->isHidden()) return;
        AlertController::showAlertWithMessage(text.toStdString());
    };
    hooks.confirm = [weak](const QString& text) {
        const auto alive = weak.lock();
        // A question that cannot be shown is answered as if the user had cancelled it.
        if (!alive || !(*alive)->webView_ || (*alive)->webView_->isHidden()) return false;
        return AlertController::showConfirmAlert(localized("MLS_Done"), localized("MLS_Cancel"),
                                                 text.toStdString());
    };
    hooks.openInBrowser = services_.openInBrowser;
    hooks.chooseFiles = [weak]() -> QStringList {
        const auto alive = weak.lock();
        const QString file =
            QFileDialog::getOpenFileName(alive ? (*alive)->window_.get() : nullptr, QString(),
                                         QString(), QStringLiteral("Images (*.jpg *.png)"));
        // An empty list tells the page that the user cancelled the dialog.
        return file.isEmpty() ? QStringList() : QStringList{file};
    };
    // The web view is the page's parent and so owns it; page_ is a plain pointer that is valid
    // only as long as the view.
    page_ = new RoomWebPage(
        host, std::move(hooks),
        [weak](const std::string& name, const std::string& body) {
            if (const auto alive = weak.lock())
                (*alive)->userContentControllerDidReceiveScriptMessage(name, body);
        },
        webView_);
    webView_->setPage(page_);
    // Only records the cause of the failure. The alert is left to loadFinished, whose deferred
    // handler reads these two fields.
    QObject::connect(page_, &QWebEnginePage::loadingChanged, webView_,
                     [weak](const QWebEngineLoadingInfo& info) {
                         const auto alive = weak.lock();
                         if (!alive || info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
                             return;
                         (*alive)->loadErrorDomain_ = info.errorDomain();
                         (*alive)->loadErrorCode_ = info.errorCode();
                         qWarning("cloud board: the room page did not load: %s (error %d)",
                                  qPrintable(info.errorString()), info.errorCode());
                     });
    QObject::connect(page_, &QWebEnginePage::loadFinished, webView_, [weak](bool ok) {
        // Deferred to a later turn of the main loop, so that the alert does not open inside the
        // web engine's own signal. The controller may be gone by then, hence the second check of
        // the weak pointer.
        runLater([weak, ok] {
            const auto alive = weak.lock();
            if (!alive || !(*alive)->webView_) return;
            SXCloudBoardWorkingWindowController& self = **alive;
            if (isBusy(self.webView_)) setBusy(self.webView_, false);
            if (ok) return;
            // A navigation we refused ends as a failed load too; the page
            // that is up stays and nobody needs an alert for it.
            if (self.page_ && self.page_->takeRefusedNavigation()) return;
            // Said by its cause: a wrong address is not a lost internet.
            AlertController::showAlertWithMessage(
                roomPageLoadFailureMessage(self.loadErrorDomain_, self.loadErrorCode_));
        });
    });
}

// The handler name is ignored; what happens depends only on the "action" field of the JSON body. A
// body such as {"action":"roomClosed","message":"Bye"} shows "Bye" and leaves the room, while an
// action not named here has no effect.
void SXCloudBoardWorkingWindowController::userContentControllerDidReceiveScriptMessage(
    const std::string&, const std::string& body) {
    if (body.empty()) return;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body));
    if (!document.isObject()) {
        qInfo("cloud board: a script message that is not a JSON object was ignored");
        return;
    }
    const QJsonObject object = document.object();
    // toString gives an empty text when a field is missing or is not a string. A missing action
    // therefore matches nothing, and a missing message makes requestShowMessageAndFinish return at
    // once.
    const std::string action = object.value(QStringLiteral("action")).toString().toStdString();
    const std::string message = object.value(QStringLiteral("message")).toString().toStdString();
    if (action == "screenshot") {
        requestSreenshotFlow();
    } else if (action == "error" || action == "removeFromRoom" || action == "roomClosed") {
        requestShowMessageAndFinish(message);
    }
}

// Stores the room and the tool state before the shell is asked to take the screenshot. A failed
// store is only logged and the capture goes on.
void SXCloudBoardWorkingWindowController::requestSreenshotFlow() {
    if (!PreferenceController::setCurCloudBoardRoomID(curRoomID_))
        qWarning("cloud board: the current room could not be stored for the screenshot");
    if (!PreferenceController::setToolState(kScreenshotToolState))
        qWarning("cloud board: the screenshot tool state could not be stored");
    SXMatomoController::sendLogWithFeature(kFeatureScreenshot);
    const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
    // The shell may answer long after this call, when the controller or its button may no longer
    // exist, so both are checked first.
    shell().requestScreenshotFromCloudBoard([weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        SXCloudBoardWorkingWindowController& self = **alive;
        self.shell().hideNoteWindows();
        if (!self.showHidePostItNoteButton_) return;
        self.setNotesButtonLook("ic_show-memo", true);
        self.showHidePostItNoteButton_->setText(qs(localized("MLS_HidePostItNote")));
    });
}

// The common end for page messages and hub errors. Once leaving has begun, further messages are
// dropped, so several errors in a row give one alert and one leave request.
void SXCloudBoardWorkingWindowController::requestShowMessageAndFinish(const std::string& message) {
    if (message.empty() || leaving_ || closed_) return;
    // An alert for a window nobody sees would be out of place, so the text waits until
    // checkErrorDisplayAndLeave is called.
    if (!isVisible()) {
        lastErrorMessages_.push_back(message);
        return;
    }
    if (webView_) webView_->hide();
    // Comes before the alert, because it sets leaving_: an error arriving while the alert is up
    // then finds the exit already under way.
    prepareToLeaveRoom();
    AlertController::showAlertWithMessage(message);
    requestLeaveRoom();
}

// Meant for the time after the window is shown. Of several waiting messages only the newest is
// shown. Called while the window is still hidden, it just puts that message back in the queue.
void SXCloudBoardWorkingWindowController::checkErrorDisplayAndLeave() {
    if (lastErrorMessages_.empty()) return;
    requestShowMessageAndFinish(lastErrorMessages_.back());
}

void SXCloudBoardWorkingWindowController::onClickEndMeetingButton() {
    if (leaving_) return;
    // The button's title tells which question to ask, as buildBar chose it from the room's
    // ownership. Anything but the "leave" title asks about ending the meeting.
    const bool leave =
        endMeetingButton_ && endMeetingButton_->text() == qs(localized("MLS_LeaveMeeting"));
    if (!AlertController::showConfirmAlert(
            localized("MLS_Done"), localized("MLS_Cancel"),
            localized(leave ? "MLS_DoULeaveCloudBoard" : "MLS_DoUEndMeeting")))
        return;
    prepareToLeaveRoom();
    requestLeaveRoom();
}

// Cuts the room's ties on this side before the server is told. Nothing here sets leaving_ back, so
// a controller that has started to leave cannot return to its room.
void SXCloudBoardWorkingWindowController::prepareToLeaveRoom() {
    leaving_ = true;
    if (endMeetingButton_) endMeetingButton_->setEnabled(false);
    if (page_) {
        page_->detachInterface();
        // With its handlers removed the bridge drops whatever the page still posts, so a late
        // "roomClosed" cannot start a second exit.
        for (const char* name : kRoomScriptHandlerNames) page_->bridge().removeHandler(name);
    }
    if (webView_) webView_->hide();
    viewModel_->requestHubDisconnection();
}

// Expects prepareToLeaveRoom to have run. The whole window stays busy until the answer reaches
// requestFinishLeaveRoom, which clears that state on success and failure alike.
void SXCloudBoardWorkingWindowController::requestLeaveRoom() {
    if (window_) setBusy(window_.get(), true);
    const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
    viewModel_->leaveRoomWithID(curRoomID_, [weak](bool success, std::optional<Error> error) {
        const auto alive = weak.lock();
        if (!alive) return;
        if (!success)
            qWarning("cloud board: leaving room failed on the server: %s",
                     error ? alertMessage(*error).c_str() : "no answer");
        (*alive)->requestFinishLeaveRoom(success);
    });
}

// A failed leave on the server does not hold the user in the room: the failure is announced and
// the window closes all the same.
void SXCloudBoardWorkingWindowController::requestFinishLeaveRoom(bool leftOnServer) {
    if (window_ && isBusy(window_.get())) setBusy(window_.get(), false);
    if (!leftOnServer) {
        const std::string text = localized("MLS_FailedToLeaveCloudBoard");
        if (services_.showCenterMessage)
            services_.showCenterMessage(text);
        else
            SXAlertMsgWindowController::sharedWindowController().showCenterMsg(text, 0.6, 3.0, {});
    }
    // The shell call below is a toggle, so it may be made only while a recording is running or
    // paused; otherwise it could start one.
    if (shell().isRecordingOrPaused()) {
        shell().startOrStopVideoRecording();
        shell().closeVideoRecordRelatedWindow();
    } else if (shell().isRecordSettingsOpen()) {
        shell().closeVideoRecordRelatedWindow();
    }
    // When an account login is required but no token is stored, the login window comes first and
    // the room window closes after it.
    if (PreferenceController::queryAuthencationAccountLogin() &&
        PreferenceController::authenticationAccountToken().value_or("").empty()) {
        const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
        runLater([weak] {
            if (const auto alive = weak.lock()) (*alive)->requestOpenAccountLoginWindow();
        });
        return;
    }
    requestCloseWindow();
}

// The close waits for another turn of the main loop after the login window returns, so it does not
// run within this call.
void SXCloudBoardWorkingWindowController::requestOpenAccountLoginWindow() {
    shell().runAccountLoginWindow();
    const std::weak_ptr<SXCloudBoardWorkingWindowController*> weak = self_;
    runLater([weak] {
        if (const auto alive = weak.lock()) (*alive)->requestCloseWindow();
    });
}

void SXCloudBoardWorkingWindowController::requestCloseWindow() {
    close();
}

// The completion runs at once if the window was never built or is already closed. Otherwise it
// waits in afterClose_ for windowWillClose. A call made during an exit only adds its completion
// and starts no second leave request.
void SXCloudBoardWorkingWindowController::requestDisconnectAndCloseWindowWithCompletion(
    std::function<void()> completion) {
    if (closed_ || !loaded_) {
        if (completion) completion();
        return;
    }
    if (completion) afterClose_.push_back(std::move(completion));
    if (leaving_) return;
    prepareToLeaveRoom();
    requestLeaveRoom();
}

// Reached through the window's close event, whether the user or close() caused it. If no exit has
// begun, the page and hub are still detached here.
void SXCloudBoardWorkingWindowController::windowWillClose() {
    if (closed_) return;
    closed_ = true;
    if (!leaving_) prepareToLeaveRoom();
    if (!PreferenceController::setNowUseBoardType(0))
        qWarning("cloud board: the board in use could not be reset");
    shell().cloudBoardWorkingWindowDidClose();
    // Moved into a local list, so the loop no longer depends on the member. A completion that asks
    // for another close finds closed_ set and has its own completion run immediately.
    auto completions = std::move(afterClose_);
    afterClose_.clear();
    for (auto& completion : completions) completion();
}

// Both hub failures reported by the view model end the room in the same way as an error sent by
// the page.
void SXCloudBoardWorkingWindowController::
    cloudBoardWorkingWindowViewModelUpdateSignalRConnectionIDWithError(const Error& error) {
    requestShowMessageAndFinish(errorMessage(error));
}

void SXCloudBoardWorkingWindowController::cloudBoardWorkingWindowViewModelFailToConnectWithError(
    const Error& error) {
    requestShowMessageAndFinish(errorMessage(error));
}

// Sets picture, imageName property and enabled state together: "ic_hide-memo" with true becomes
// "ic_hide-memo-Normal". The title is left to the caller. If the picture is missing the icon is
// cleared, but the button is still enabled or disabled as asked.
void SXCloudBoardWorkingWindowController::setNotesButtonLook(const char* image, bool enabled) {
    if (!showHidePostItNoteButton_) return;
    const std::string name = std::string(image) + (enabled ? "-Normal" : "-Disabled");
    showHidePostItNoteButton_->setProperty("imageName", qs(name));
    const QImage picture = imageWithName(name);
    if (picture.isNull()) qWarning("cloud board: the notes button has no picture %s", name.c_str());
    // The "-Disabled" picture is drawn in the disabled tint already; the
    // style must show it as drawn, not grey it a second time.
    QIcon icon;
    if (!picture.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(picture);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    showHidePostItNoteButton_->setIcon(icon);
    showHidePostItNoteButton_->setEnabled(enabled);
}

// The button's title is its state: "display" means the next click shows the notes, any other title
// means it hides them. Code that changes the title therefore also changes what the next click
// does.
void SXCloudBoardWorkingWindowController::onClickShowHidePostItNote() {
    if (!showHidePostItNoteButton_) return;
    if (showHidePostItNoteButton_->text() == qs(localized("MLS_DisplayPostItNote"))) {
        shell().setHideMemoMode(false);
        shell().showNotesExceptVideo();
        setNotesButtonLook("ic_show-memo", true);
        showHidePostItNoteButton_->setText(qs(localized("MLS_HidePostItNote")));
        showHidePostItNoteButton_->setCount(shell().postItNoteWindowVisibleCount());
    } else {
        shell().setHideMemoMode(true);
        shell().hideNoteWindows();
        setNotesButtonLook("ic_hide-memo", true);
        showHidePostItNoteButton_->setText(qs(localized("MLS_DisplayPostItNote")));
        showHidePostItNoteButton_->setCount(0);
    }
}

// Acts only while the button offers to show the notes, so repeated calls do not switch them off
// again.
void SXCloudBoardWorkingWindowController::requestShowPostItNote() {
    if (showHidePostItNoteButton_ &&
        showHidePostItNoteButton_->text() == qs(localized("MLS_DisplayPostItNote")))
        onClickShowHidePostItNote();
}

// Takes back the grey, disabled look that togglePostItNoteMode gives the button, using the same
// colours as buildBar.
void SXCloudBoardWorkingWindowController::enablePostItNoteButton() {
    if (!showHidePostItNoteButton_) return;
    setNotesButtonLook("ic_hide-memo", true);
    setColors(showHidePostItNoteButton_, QColor(Qt::transparent), hex("#D4F1EA"), hex("#F4FCFA"),
              QColor(Qt::transparent));
    setTint(showHidePostItNoteButton_, "#3C675D");
}

void SXCloudBoardWorkingWindowController::memoCountChanged() {
    if (!showHidePostItNoteButton_) return;
    const uint64_t shown = shell().postItNoteWindowVisibleCount();
    // A count of zero leaves picture, title and badge as they are.
    if (shown == 0) return;
    if (shell().isHideWindows()) {
        setNotesButtonLook("ic_show-memo", true);
        showHidePostItNoteButton_->setText(qs(localized("MLS_HidePostItNote")));
        showHidePostItNoteButton_->setCount(shown);
    } else {
        setNotesButtonLook("ic_hide-memo", true);
        showHidePostItNoteButton_->setText(qs(localized("MLS_DisplayPostItNote")));
    }
}

// While notes are being written they are shown and the button is locked. In any other tool state
// the call only frees the button again.
void SXCloudBoardWorkingWindowController::togglePostItNoteMode() {
    if (!showHidePostItNoteButton_) return;
    if (PreferenceController::toolState() != kNoteWritingToolState) {
        enablePostItNoteButton();
        return;
    }
    shell().showNotesExceptVideo();
    setNotesButtonLook("ic_hide-memo", false);
    showHidePostItNoteButton_->setText(qs(localized("MLS_HidePostItNote")));
    const QColor grey = hex("#DFDFDF");
    // All four states get the same grey, so pointing at or pressing the locked button changes
    // nothing visible.
    setColors(showHidePostItNoteButton_, grey, grey, grey, grey);
    setTint(showHidePostItNoteButton_, "#AFAFAF");
}

// The counterpart of requestShowPostItNote: it hides the notes before playback, and does nothing
// if the button already offers to show them.
void SXCloudBoardWorkingWindowController::playVideoRecord() {
    if (showHidePostItNoteButton_ &&
        showHidePostItNoteButton_->text() != qs(localized("MLS_DisplayPostItNote")))
        onClickShowHidePostItNote();
}

void SXCloudBoardWorkingWindowController::onClickDisplayMeetingInformationButton() {
    SXMatomoController::sendLogWithFeature(kFeatureInvite);
    shell().openCloudBoardInvitedWindowWithNotChangePassword(true);
}

void SXCloudBoardWorkingWindowController::onClickVideoRecordButton() {
    // Without the recording permissions the click ends here, and the recording flow is not
    // started.
    if (!shell().checkRecordingPermissions()) return;
    shell().requestVideoRecordFlow();
}

void SXCloudBoardWorkingWindowController::showWindow() {
    ensureLoaded();
    if (!PreferenceController::setNowUseBoardType(kCloudBoardBoardType))
        qWarning("cloud board: the board in use could not be stored");
    window_->show();
}

void SXCloudBoardWorkingWindowController::makeKeyAndOrderFront() {
    showWindow();
    window_->raise();
    window_->activateWindow();
}

// Uses the frame with its title bar, which is also what move expects. With an available area of
// 1920 x 1040 at the origin and a frame of 1200 x 830, the window's corner lands at 360, 105.
void SXCloudBoardWorkingWindowController::center() {
    ensureLoaded();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

// Hides the window without closing it: the room stays joined and no completion runs.
void SXCloudBoardWorkingWindowController::orderOut() {
    if (window_) window_->hide();
}

// Goes through the window's close event, which Qt also sends to a hidden window, so
// windowWillClose runs after orderOut too.
void SXCloudBoardWorkingWindowController::close() {
    if (!window_) return;
    if (!window_->close()) qWarning("cloud board: the room window refused to close");
}

bool SXCloudBoardWorkingWindowController::isVisible() const {
    return window_ && window_->isVisible();
}

// Gives an empty rectangle while the window is hidden or not yet built, so callers cannot read a
// position from it then.
Rect SXCloudBoardWorkingWindowController::frame() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!isVisible() || !primary) return {};
    return toScreenSpace(window_->frameGeometry(), primary->geometry());
}

// Moves the window without resizing it. The current size goes along because the conversion to Qt's
// coordinates works on a whole rectangle, of which only the corner is then used.
void SXCloudBoardWorkingWindowController::setFrameOrigin(Point origin) {
    ensureLoaded();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return;
    const Rect current = toScreenSpace(window_->frameGeometry(), primary->geometry());
    const QRect target = toQtSpace(Rect{origin, current.size}, primary->geometry());
    window_->move(target.topLeft());
}

}  // namespace sx
