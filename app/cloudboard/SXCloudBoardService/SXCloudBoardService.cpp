/*
 * Decides whether a room window may open and, on a separate path, opens the start window. The gate
 * first turns the asynchronous version request into a blocking answer while the main loop turns,
 * then asks whether whatever stands in the way may be stopped. The opening path passes two
 * permission callbacks and a hop to the main thread before it touches the toolbar, the notes or a
 * window; it does not run the gate itself, so the caller has to. Both paths work through requests_
 * and the shell delegate, which are to be set beforehand. A question that ends without the user's
 * answer is kept apart from both of its buttons.
 */
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

#include "app/cloudboard/SXCloudBoardService/CloudBoardWaiting.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {

// Also the mark by which prepareToOpenCloudBoard recognises this file's own version refusal, so
// the comparison there has to use the same constant.
constexpr const char* kDomain = "SXCloudBoardService";
constexpr uint64_t kCursorToolState = 2;
constexpr int64_t kMainlandChina = 98;
constexpr uint64_t kCloudBoardInUse = 5;

// The toolbar marks the cloud board as the board in use before it asks the
// gate; only another board stands in the room's way.
bool otherBoardInUse() {
    const uint64_t board = PreferenceController::nowUseBoardType();
    // 0 means that no board is in use, the value the gate writes to reset the preference. So 0 and
    // 5 leave the way free, while 1, for example, blocks it.
    return board != 0 && board != kCloudBoardInUse;
}

// The major number of a version text as its decimal digits without leading
// zeros, or none when the text has no leading number once everything but
// digits and dots is dropped. Kept as text so that no length overflows.
std::optional<std::string> majorNumber(std::string_view version) {
    std::string cleaned;
    for (char c : version) {
        if ((c >= '0' && c <= '9') || c == '.') cleaned.push_back(c);
    }
    // Without a dot, find returns npos and substr takes the whole text. "v010.2" is cleaned to
    // "010.2", its major part is "010" and the result "10"; ".5" has an empty major part and gives
    // none.
    const std::string major = cleaned.substr(0, cleaned.find('.'));
    if (major.empty()) return std::nullopt;
    const size_t first = major.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : major.substr(first);
}

// Both texts must be free of leading zeros, as majorNumber and componentNumber deliver them. Then
// the longer number is the larger ("10" beats "9" by length), and at equal length the text order
// is the numeric order ("12" before "15").
int compareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// One dotted component as digits without leading zeros ("0" for none).
std::string componentNumber(std::string_view component) {
    // Unlike majorNumber this cannot report a missing number: "007" gives "7", "1b2" gives "12",
    // and both "beta" and an empty component give "0".
    std::string digits;
    for (char c : component) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// Returns at least one part, an empty one for empty text, and keeps empty parts: "1..2" gives "1",
// "" and "2". The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

SXCloudBoardService::SXCloudBoardService() : requests_(std::make_shared<CloudBoardRequests>()) {}

SXCloudBoardService::~SXCloudBoardService() {
    *alive_ = false;
}

SXCloudBoardService& SXCloudBoardService::shareService() {
    static SXCloudBoardService service;
    return service;
}

void SXCloudBoardService::setRequests(std::shared_ptr<CloudBoardRequests> requests) {
    // The other methods call through requests_ without a null check, so null is replaced by the
    // default requests here.
    requests_ = requests ? std::move(requests) : std::make_shared<CloudBoardRequests>();
}

void SXCloudBoardService::setShellDelegate(SXCloudBoardShellDelegate* shell) {
    shell_ = shell;
}

SXCloudBoardShellDelegate& SXCloudBoardService::shell() const {
    // One default object without state stands in when no delegate is set, which spares callers a
    // null check. The pointer is read anew on each call, so a delegate set later takes effect at
    // the next shell().
    static SXCloudBoardShellDelegate nobody;
    return shell_ ? *shell_ : nobody;
}

int SXCloudBoardService::compareVersion(std::string_view a, std::string_view b) {
    const auto left = split(a);
    const auto right = split(b);
    // Runs to the end of the longer version, so "2.0" equals "2.0.0". The first difference
    // decides: "2.1" against "2.0.9" gives 1 at the second component, and the third is not
    // compared.
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::string x = i < left.size() ? componentNumber(left[i]) : "0";
        const std::string y = i < right.size() ? componentNumber(right[i]) : "0";
        if (const int c = compareNumbers(x, y); c != 0) return c;
    }
    return 0;
}

bool SXCloudBoardService::canOpenCloudBoardWithVersion(std::string_view version,
                                                       std::string_view supportedVersion) {
    // Minor parts do not count: against "2.0.0" a server at "2.9.1" compares 2 with 2 and passes,
    // "3.0.0" compares 3 with 2 and is refused, and "" has no major number and is refused at once.
    const auto server = majorNumber(version);
    if (!server) return false;
    const auto supported = majorNumber(supportedVersion);
    // A supported version without a leading number falls back to the built-in text, whose major
    // number exists, so the dereference holds a value.
    const std::string ours = supported ? *supported : *majorNumber(kSupportedVersionText);
    return compareNumbers(*server, ours) <= 0;
}

bool SXCloudBoardService::supportOpenCloudBoardVersionWithError(Error* error,
                                                                double timeoutSeconds) {
    Q_ASSERT(isMainThread());
    // The completion may run on the request queue's worker: it stores its
    // result under the lock before it raises the flag.
    struct Outcome {
        std::mutex lock;
        std::optional<Error> error;
        std::atomic<bool> done{false};
    };
    // Shared with the completion because that may still run after the wait has timed out and this
    // call has returned. The completion therefore captures nothing of this frame by reference, and
    // nothing of the service.
    auto outcome = std::make_shared<Outcome>();
    requests_->version([outcome](CloudBoardResult<std::string> result) {
        std::optional<Error> kept;
        if (result.error) {
            // Passed on unchanged, so that wasStopped and errorMessage can later judge the
            // request's own error.
            kept = std::move(result.error);
        } else {
            const std::string version = result.value.value_or("");
            const std::string supported =
                PreferenceController::cloudBoardMinimumAPIVersion().value_or(kSupportedVersionText);
            if (!canOpenCloudBoardWithVersion(version, supported)) {
                qWarning("cloud board: the server's API version \"%s\" is not supported",
                         version.c_str());
                kept = errorWithDomain(kDomain, kCloudBoardVersionNotSupported, __LINE__,
                                       localized("MLS_NotSupportCloudBoardAPIVersion") + "(" +
                                           kSupportedVersionText + ")");
            }
        }
        {
            std::lock_guard guard(outcome->lock);
            outcome->error = std::move(kept);
        }
        outcome->done = true;
    });
    {
        // The user sees the wait, and may end it: the request stops on the
        // wire and its completion ends the wait below.
        CloudBoardWaiting waiting(nullptr, [this] {
            qInfo("cloud board: the user stopped waiting for the server's API version");
            requests_->stopRequests();
        });
        if (!waitUntil([&] { return outcome->done.load(); }, timeoutSeconds, 0.1)) {
            qWarning("cloud board: the server did not tell its API version within %.0f s",
                     timeoutSeconds);
            // The request is given up on the wire as well. A completion that still arrives only
            // fills `outcome`, which nobody reads any more.
            requests_->stopRequests();
            // Said as what it is: the server did not answer in time.
            setError(error, errorWithDomain(kDomain, kCloudBoardOperationFailed, __LINE__,
                                            "Operation Failed",
                                            Error(kURLErrorDomain, kURLErrorTimedOut,
                                                  "no API version within the gate's time limit")));
            return false;
        }
    }
    std::lock_guard guard(outcome->lock);
    // No stored error means that the server answered and its version is supported; every other end
    // of the request has left one.
    if (!outcome->error) return true;
    setError(error, *outcome->error);
    return false;
}

bool SXCloudBoardService::canOpenInvitedCloudBoardWindow() const {
    // The shell knows what is running, the preferences know the board and the tool. Without a
    // shell delegate the first four questions answer no, and only the preferences can keep the way
    // closed.
    const SXCloudBoardShellDelegate& s = shell();
    return !s.isRecording() && !s.isPauseRecording() && !s.videoRecordSettingsWindowIsOpen() &&
           !s.cameraWindowIsRunning() && !otherBoardInUse() &&
           PreferenceController::toolState() == kCursorToolState;
}

std::string SXCloudBoardService::downloadAddressForLocale(int64_t locale) {
    // Any other locale, an unknown one included, gets the general address.
    return locale == kMainlandChina ? kDownloadAddressChina : kDownloadAddress;
}

bool SXCloudBoardService::prepareToOpenCloudBoard() {
    Q_ASSERT(isMainThread());
    Error error;
    // The server is asked before anything is stopped, so a refusal does not cost the user a
    // running recording or an open board.
    if (!supportOpenCloudBoardVersionWithError(&error)) {
        // Asked before the error's text is fetched: a user who has just cancelled the wait would
        // otherwise get an alert about it.
        if (requests_->wasStopped(error)) {
            qInfo("cloud board: the gate stays closed: the user stopped waiting");
            return false;
        }
        const std::string message = requests_->errorMessage(error);
        qWarning("cloud board: the gate stays closed: %s", message.c_str());
        const std::string notSupported = localized("MLS_NotSupportCloudBoardAPIVersion");
        // Both are compared, since the same code may mean something else in another error domain.
        // A time-out carries this domain too but another code, and gets the plain alert below.
        if (error.code == kCloudBoardVersionNotSupported && error.domain == kDomain) {
            // Escape is Download here; nobody's answer opens no browser.
            const bool understood = AlertController::askConfirmAlert(
                                        localized("MLS_YesIKnow"), localized("MLS_Download"),
                                        localized("MLS_PlzUpdateScribbixSoftware"))
                                        .value_or(true);
            if (!understood) {
                shell().openDownloadPage(
                    downloadAddressForLocale(int64_t(VXSystemInfoController::locale())));
            }
        } else {
            (void)AlertController::showAlertWithMessage(message);
        }
        return false;
    }
    if (canOpenInvitedCloudBoardWindow()) return true;

    SXCloudBoardShellDelegate& s = shell();
    const auto stop = AlertController::askConfirmAlert(
        localized("MLS_Done"), localized("MLS_Cancel"),
        localized("MLS_StopCurrentControlAndThenOpenEnterExistCloudBoard"));
    if (!stop) {
        // Cancel would also give the board in use up, which the program's
        // end must keep as a note: nothing changes.
        qInfo("cloud board: the question ended without the user's answer; no room opens");
        return false;
    }
    if (!*stop) {
        qInfo("cloud board: the user kept what was running; no room opens");
        // The cancelled opening also clears the mark that the toolbar set before it asked the
        // gate. A failed write is only logged, and the gate stays closed either way.
        if (!PreferenceController::setNowUseBoardType(0)) {
            qWarning("cloud board: the board in use could not be reset");
        }
        return false;
    }
    // The states are asked again, not remembered from before the question, so what ended while the
    // alert was open is left alone. startOrStopVideoRecording is a toggle: called with nothing
    // recorded or paused, it could start a recording.
    if (s.isRecording() || s.isPauseRecording()) {
        s.startOrStopVideoRecording();
        s.closeVideoRecordRelatedWindow();
    } else if (s.videoRecordSettingsWindowIsOpen()) {
        s.closeVideoRecordRelatedWindow();
    }
    if (s.cameraWindowIsRunning()) s.closeCameraWindow();
    // Board 5 is passed over here, so the toolbar's own mark for the cloud board survives a yes.
    if (otherBoardInUse()) s.restoreBoardTypeToNormal();
    if (PreferenceController::toolState() != kCursorToolState) s.toolbarstateToCursor();
    return true;
}

void SXCloudBoardService::requestOpenCloudEntryWindowWithRoomID(const std::string& roomID) {
    // The service is the only owner of alive_, so the weak pointer expires with it. Each callback
    // tests that before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    shell().checkCameraPermission([this, alive, roomID](bool camera) {
        if (alive.expired()) return;
        if (!camera) {
            qInfo("cloud board: no camera permission; the start window does not open");
            return;
        }
        // Asked only once the camera is granted, so a refused camera does not bring a second
        // alert. The room ID travels by value because the callbacks may run after this call has
        // returned.
        shell().checkMicrophonePermission([this, alive, roomID](bool microphone) {
            if (alive.expired()) return;
            if (!microphone) {
                qInfo("cloud board: no microphone permission; the start window does not open");
                return;
            }
            runOnMain([this, alive, roomID] {
                // Tested once more, since the service may have gone between the answer and the
                // turn of this block.
                if (!alive.expired()) mainthreadOpenCloudEntryWindowWithRoomID(roomID);
            });
        });
    });
}

void SXCloudBoardService::mainthreadOpenCloudEntryWindowWithRoomID(const std::string& roomID) {
    SXCloudBoardShellDelegate& s = shell();
    // Hidden before the login question is put, so the path that opens no window has to bring both
    // back itself.
    s.setMainToolbarHidden(true);
    s.hideNoteWindows();
    const bool hasToken = !PreferenceController::authenticationAccountToken().value_or("").empty();
    // With a token the question is skipped. Without one it is put only while the stored preference
    // is on; the branch for a preference that is off follows below.
    if (!hasToken && PreferenceController::queryAuthencationAccountLogin()) {
        const auto login = AlertController::askConfirmCheckBoxAlert(
            localized("MLS_Done"), localized("MLS_Cancel"), localized("SX_MLS_DoULoginAccount"),
            [](bool checked) {
                // The choice is stored inverted: a ticked box stores false, the value with which
                // the condition above skips the question.
                if (!PreferenceController::setQueryAuthencationAccountLogin(!checked)) {
                    qWarning("cloud board: the login question's choice was not stored");
                }
            });
        if (!login) {
            // Cancel would go on to the start window; nobody's answer opens
            // nothing: the toolbar and the notes come back as when the start
            // window closes, and the question comes again next time.
            qInfo(
                "cloud board: the login question ended without the user's answer; the start "
                "window does not open");
            if (!PreferenceController::setQueryAuthencationAccountLogin(true)) {
                qWarning("cloud board: the login question could not be switched on");
            }
            s.setMainToolbarHidden(false);
            s.showNoteWindowsButVideo();
            return;
        }
        if (*login) {
            // The start window for the same room follows the account window.
            s.openCloudBoardAccountWindowWithCompletion([this, roomID] {
                runLater(
                    [this, roomID] { shell().openCloudEntryBoardWindowWithAssignRoomID(roomID); });
            });
            return;
        }
        if (!PreferenceController::setQueryAuthencationAccountLogin(true)) {
            qWarning("cloud board: the login question could not be switched on");
        }
    } else if (!hasToken) {
        // The question was off, so this opening goes on without it and switches it on again for
        // the next one.
        if (!PreferenceController::setQueryAuthencationAccountLogin(true)) {
            qWarning("cloud board: the login question could not be switched on");
        }
    }
    // Reached with a token, after a declined login and after a skipped question. The call returns
    // only when the window has closed or another has taken over its run.
    s.openCloudEntryBoardWindowWithAssignRoomID(roomID);
}

}  // namespace sx
