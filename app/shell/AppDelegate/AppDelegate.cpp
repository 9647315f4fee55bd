/*
 * Ties the program's start, menu actions, updates and room links to the toolbar window. Work put
 * off to a later turn, and the reply to a room request, hold a weak pointer to alive_ and give up
 * once the delegate is destroyed. updateProc_ is the updater's on/off state: checkCanAutoUdpate
 * compares it with the preference and then starts or releases the updater, whose set-up runs on
 * updateThread_. That thread uses the delegate as a raw pointer, so it is joined before the
 * updater or the delegate goes away.
 */
#include "app/shell/AppDelegate/AppDelegate.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QtGlobal>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXLogController/VXLogController.h"
#include "app/foundation/VXPathController/VXPathController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/SupportAddresses.h"
#include "app/shell/MainToolbarViewModel/UrlOpener.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/updater/VXUpdateProc.h"

#ifndef SX_PROGRAM_VERSION
#error "SX_PROGRAM_VERSION names the program's version"
#endif

namespace sx {

namespace {
// The status item's picture, in points.
constexpr int kStatusItemSide = 18;
// Log levels kept once the program runs: errors and warnings.
constexpr uint32_t kRunningLogMask = 3;
}  // namespace

AppDelegate::AppDelegate(AppToolbarWindow& toolbar) : toolbar_(toolbar) {}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // Display changes are cut off first, then the updater's thread is joined, because destroying a
    // joinable std::thread ends the program. The tray icon goes before the menu it points to.
    applicationWillTerminate();
    releaseUpdater();
    statusItem_.reset();
    statusItemMenu_.reset();
}

void AppDelegate::applicationWillFinishLaunching() {
    // A repeated call keeps the first connection; a second one would report each display change to
    // the toolbar twice.
    if (!screensConnection_) {
        screensConnection_ = connect(&Screens::shared(), &Screens::screensChanged, this,
                                     [this] { detectResolutionEvent(); });
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    VXLogController::shareLogController().setMask(kRunningLogMask);
    makeStatusItem();
    // Guards against a second observer when launching is reported again. The observer lets a
    // changed preference start or release the updater while the program runs.
    if (!autoUpdateObserver_.isActive()) {
        autoUpdateObserver_ = NotificationCenter::defaultCenter().addObserver(
            kChangeAutoUpdateNotification, [this](const Notification&) { checkCanAutoUdpate(); });
    }
    // What can wait for the toolbar to show: the updater, the notes' folder
    // and the launch's analytics.
    std::weak_ptr<bool> alive = alive_;
    runLater([this, alive] {
        // The delegate may be destroyed before this turn comes, and the calls below would then use
        // a dead object.
        if (alive.expired()) return;
        checkCanAutoUdpate();
        SXToolController::createWorkingFolder();
        SXMatomoController::sendLogWithFeature(SXMatomoFeatureLaunch);
    });
}

void AppDelegate::applicationWillTerminate() {
    if (screensConnection_) disconnect(screensConnection_);
    // Clearing the connection makes a second call harmless; the destructor calls this again after
    // a normal quit.
    screensConnection_ = {};
}

void AppDelegate::makeStatusItem() {
    // The menu marks the work as done, not the icon, so a desktop found without a tray is not
    // asked again on a second call.
    if (statusItemMenu_) return;
    statusItemMenu_ = std::make_unique<QMenu>();
    QAction* manual = statusItemMenu_->addAction(QString::fromStdString(localized("MLS_Manual")));
    connect(manual, &QAction::triggered, this, [this] { openManual(); });
    QAction* privacy =
        statusItemMenu_->addAction(QString::fromStdString(localized("MLS_PrivacyPolicy")));
    connect(privacy, &QAction::triggered, this, [this] { openPrivacyPolicy(); });
    // A desktop without a main menu bar still needs a way out that does not
    // go through the toolbar, which can be collapsed or off screen.
    statusItemMenu_->addSeparator();
    QAction* exit =
        statusItemMenu_->addAction(QString::fromStdString(localized("MLS_ExitProgram")));
    connect(exit, &QAction::triggered, this, [this] { onClickMenuExit(); });

    // The menu exists by now even without a tray, so statusItemMenu() gives a menu while
    // statusItem() gives null.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qInfo("status item: the desktop has no tray; the toolbar's own menus serve instead");
        return;
    }
    // Scaled to fit 36 by 36 pixels, twice the side in points, which keeps it sharp on a display
    // of double density. The shape is kept: a 100 by 50 picture becomes 36 by 18.
    const QPixmap picture = QPixmap::fromImage(imageWithName("MainToolbarIcon"))
                                .scaled(kStatusItemSide * 2, kStatusItemSide * 2,
                                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    statusItem_ = std::make_unique<QSystemTrayIcon>(QIcon(picture));
    statusItem_->setToolTip(QCoreApplication::applicationName());
    // QSystemTrayIcon does not take ownership of its context menu, so statusItemMenu_ has to keep
    // it alive.
    statusItem_->setContextMenu(statusItemMenu_.get());
    statusItem_->show();
}

// ---- Updater ---------------------------------------------------------------

std::string AppDelegate::versionDigits(const std::string& version) {
    std::string digits;
    for (char c : version) {
        if (c == '.') continue;
        // One character other than a digit or a dot empties the whole result: "1.10" gives "110",
        // but "1.2b" gives an empty text and not "12". The cast is needed because isdigit is
        // undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c))) return {};
        digits += c;
    }
    return digits;
}

std::string AppDelegate::updateFolder() {
    return VXPathController::documentsDirectory() + kUpdateFolder;
}

void AppDelegate::checkCanAutoUdpate() {
    // Acts only when preference and state differ: on without an updater starts one, off with an
    // updater releases it. When they agree, repeated notifications change nothing.
    const bool wanted = PreferenceController::autoUpdate();
    if (wanted && !updateProc_) {
        setUpdateFlow();
    } else if (!wanted && updateProc_) {
        releaseUpdater();
    }
}

void AppDelegate::setUpdateFlow() {
    // Taken here, on the main thread, so that a second call before the
    // check is set up finds the updater and starts nothing.
    updateProc_ = VXUpdateProc::getSharedVXUpdateProc();
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
    // waited for first.
    if (updateThread_.joinable()) updateThread_.join();
    QString version = QCoreApplication::applicationVersion();
    // The version compiled into the program stands in when the application object carries none.
    if (version.isEmpty()) version = QStringLiteral(SX_PROGRAM_VERSION);
    // The version is read before the thread starts and passed as a copy. The captured shared
    // pointer keeps the updater alive for the whole run, and the raw delegate pointer stays valid
    // because the destructor joins this thread.
    updateThread_ =
        std::thread([proc = updateProc_, version = version.toStdString(), delegate = this] {
            const std::string folder = updateFolder();
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            // A failure is logged and the check goes on regardless. A folder that already exists
            // is not an error for create_directories.
            if (error) {
                qWarning("updater: cannot make the download folder %s: %s", folder.c_str(),
                         error.message().c_str());
            }
            // Product, version digits and folder are set before the check that follows starts.
            proc->setProductID(kUpdateProductID, versionDigits(version), folder);
            proc->updateWithDelegate(delegate);
        });
}

void AppDelegate::releaseUpdater() {
    // Joining comes first, even without an updater held, so that the thread has finished with the
    // updater and this delegate. It blocks the caller until the check's set-up returns. The
    // delegate's own reference is then dropped before the shared one is released.
    if (updateThread_.joinable()) updateThread_.join();
    if (!updateProc_) return;
    updateProc_.reset();
    VXUpdateProc::releaseSharedVXUpdateProc();
}

void AppDelegate::UpdateFileReady(const std::string& packagePath) {
    (void)packagePath;
    // The updater may have been released since the check began, for instance by switching
    // automatic update off; the package is then not offered.
    if (!updateProc_) return;
    toolbar_.miniaturizeCurrentWindow();
    updateProc_->showDefaultUpdateWindowWithProductName(
        QCoreApplication::applicationName().toLower().toStdString());
}

void AppDelegate::windowClosedUpdateAction() {
    if (!updateProc_) return;
    // The quit steps come first: a recording is kept and a board with
    // objects becomes a note before the installer replaces the program.
    toolbar_.terminateProgramThenInstall([proc = updateProc_] {
        Error error;
        if (!proc->installVerifiedPackage(&error)) {
            AlertController::showAlertWithMessage(stringWithArguments(
                localized("MLS_UpdateCouldNotStart"), {error.localizedDescription()}));
        }
    });
}

// Declining leaves updateProc_ held, so isUpdating() stays true and checkCanAutoUdpate starts no
// second check until the updater is released.
void AppDelegate::windowClosedCancelAction() {}

// ---- Manual and privacy policy ---------------------------------------------

std::string AppDelegate::privacyPolicyAddress(VXSystemRegion region, VXSystemLanguage language) {
    // The region outranks the language: China with Japanese gives the CHS page on the mainland
    // host. Elsewhere the language picks the page, and a language not listed keeps this English
    // one.
    const char* file = "Privacy_ENG.htm";
    if (region == VXSystemRegionChina) {
        file = "Privacy_CHS.htm";
    } else if (language == VXSystemLanguageTraditionalChinese) {
        file = "Privacy_CHT.htm";
    } else if (language == VXSystemLanguageJapanese) {
        file = "Privacy_JPN.htm";
    } else if (language == VXSystemLanguageSimplifiedChinese) {
        file = "Privacy_CHS.htm";
    }
    const char* host = region == VXSystemRegionChina ? support_addresses::kMakerSiteMainland
                                                     : support_addresses::kMakerSite;
    return std::string(host) + "/public/Download/manual/EULA/" + file;
}

std::string AppDelegate::manualAddress(VXSystemRegion region, VXSystemLanguage language,
                                       int64_t q9Flag) {
    const bool mainland = region == VXSystemRegionChina;
    const std::string host =
        mainland ? support_addresses::kMakerSiteMainland : support_addresses::kMakerSite;
    // Any flag other than kQ9BoardNotSeen selects the writing pad's guide. Its mainland edition
    // has one fixed file, so the language is not looked at there.
    if (q9Flag != SXToolController::kQ9BoardNotSeen) {
        if (mainland) return host + "/public/Download/Scribbix/QG/CN/LCD_Writing_Pad_QG_CN.pdf";
        // These suffixes differ from the ones further down, EN and JP here against ENG and JPN
        // there, so the two lists cannot be merged without changing the addresses.
        const char* suffix = "EN";
        switch (language) {
            case VXSystemLanguageTraditionalChinese:
                suffix = "CHT";
                break;
            case VXSystemLanguageJapanese:
                suffix = "JP";
                break;
            case VXSystemLanguageSpanish:
                suffix = "ES";
                break;
            case VXSystemLanguageGerman:
                suffix = "DE";
                break;
            case VXSystemLanguageItalian:
                suffix = "IT";
                break;
            case VXSystemLanguageSimplifiedChinese:
                suffix = "CHS";
                break;
            case VXSystemLanguageFrench:
                suffix = "FR";
                break;
            default:
                break;
        }
        return host + "/public/Download/Scribbix/QG/LCD_writing_pad_QG_" + suffix + ".pdf";
    }
    // This guide has fewer languages: outside the mainland German gives DE for the writing pad but
    // falls back to ENG here, as do Spanish, Italian and French.
    const char* suffix = "ENG";
    if (mainland) {
        suffix = "CHS";
    } else if (language == VXSystemLanguageTraditionalChinese) {
        suffix = "CHT";
    } else if (language == VXSystemLanguageJapanese) {
        suffix = "JPN";
    } else if (language == VXSystemLanguageSimplifiedChinese) {
        suffix = "CHS";
    }
    return host + "/public/Download/Scribbix/QG/Scribbix_QG_" + suffix + ".pdf";
}

void AppDelegate::openManual() {
    // Region, language and board flag are read at each click, so a change made while the program
    // runs shows in the next page opened.
    openSecureUrl(QUrl(QString::fromStdString(
        manualAddress(VXSystemInfoController::locale(), VXSystemInfoController::language(),
                      SXToolController::sharedInstance().connectQ9Board()))));
}

void AppDelegate::openPrivacyPolicy() {
    openSecureUrl(QUrl(QString::fromStdString(privacyPolicyAddress(
        VXSystemInfoController::locale(), VXSystemInfoController::language()))));
}

void AppDelegate::onClickMenuExit() {
    toolbar_.terminateProgram();
}

// ---- Display and rooms -----------------------------------------------------

void AppDelegate::detectResolutionEvent() {
    toolbar_.handleResolutionChanged();
}

void AppDelegate::requestOpenCloudBoardFlowWithRoomID(const std::string& roomId) {
    CloudBoardServices& cloud = cloudBoardServices();
    // Nothing further happens when the gate refuses: the request is logged and dropped, not kept
    // for later.
    if (!cloud.prepareToOpenCloudBoard()) {
        qInfo("cloud board: the room \"%s\" is not joined; the cloud board is not available",
              roomId.c_str());
        return;
    }
    // A cloud board already at work is not disturbed: the toolbar comes forward and the requested
    // room is not opened.
    if (MainWindowCoordinator::shareCoordinator().cloudBoardWorkingWindowIsVisible()) {
        toolbar_.bringToFront();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // An unset room ID and an empty one count the same. Both this ID and an owner token are needed
    // to skip the preparation; an ID without a token still goes through requestPrepareRoom.
    const bool ownRoomKnown = !PreferenceController::cloudBoardRoomID().value_or("").empty();
    if (ownRoomKnown && cloud.hasOwnerToken()) {
        // The room ID is captured by copy because the caller's string may be gone when the later
        // turn runs.
        runLater([this, alive, roomId] {
            if (!alive.expired()) openCloudBoardFlowWithRoomID(roomId);
        });
        return;
    }
    cloud.requestPrepareRoom([this, alive, roomId](bool success, const std::string& message) {
        // The reply may come after the delegate is destroyed, so this test stands before the first
        // use of this.
        if (alive.expired()) return;
        if (success) {
            openCloudBoardFlowWithRoomID(roomId);
        } else {
            qWarning("cloud board: the own room could not be prepared; \"%s\" is not joined",
                     roomId.c_str());
            AlertController::showAlertWithMessage(message);
        }
    });
}

void AppDelegate::openCloudBoardFlowWithRoomID(const std::string& roomId) {
    // No checks are made here; the gate, the visible-window test and the room preparation belong
    // to requestOpenCloudBoardFlowWithRoomID. Note mode, the guide and the old cloud-board windows
    // are dealt with before the entry window is requested, so that the new window is not caught by
    // the closing call.
    toolbar_.exitPostItNoteMode();
    noteServices().requestFinishGuide();
    MainWindowCoordinator::shareCoordinator().closeCloudBoardRelatedWindow();
    cloudBoardServices().requestOpenCloudEntryWindowWithRoomID(roomId);
}

}  // namespace sx
