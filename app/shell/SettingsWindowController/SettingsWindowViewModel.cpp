/*
 * Loads the stored preferences into one record of values, lets the window change that record, and
 * writes it back when the user accepts. Hot keys take another path: they are stored the moment
 * they are edited or reset, so the constructor keeps a copy of each row's list and cancel() writes
 * back the ones that differ. The developer dialogs go straight to the preferences, checking typed
 * text first and answering with a result that carries the reason for a failure. The remaining
 * functions work out label texts, visibility and extra width.
 */
#include "app/shell/SettingsWindowController/SettingsWindowViewModel.h"

#include <QUrl>
#include <QtGlobal>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "platform/NotificationCenter.h"

namespace sx {

namespace {

using P = PreferenceController;

bool logged(bool ok, const char* what) {
    if (!ok) qWarning("SettingsWindowViewModel: %s did not reach the settings file", what);
    return ok;
}

// For input that failed a check: nothing has been written at this point, and the same reason goes
// to the log and to the caller.
SettingsWindowViewModel::DialogResult refused(const char* dialog, const std::string& why) {
    qWarning("SettingsWindowViewModel: the %s dialog refused its input: %s", dialog, why.c_str());
    return {false, why};
}

// For input that passed, or a switch button: the outcome of the write decides. Success leaves the
// error empty, so only the stored flag tells it from "nothing to do".
SettingsWindowViewModel::DialogResult stored(bool ok, const char* what) {
    if (!logged(ok, what)) return {false, std::string(what) + " could not be saved"};
    return {true, {}};
}

}  // namespace

// The position in this list is the table's row number, and it can't be worked out from the hot
// key: row 14 is 100022, row 15 is 100036 and row 16 is 100035. The constructor and cancel() walk
// the same list, so a hot key without a row here is neither copied nor given back.
const std::vector<SettingsWindowViewModel::HotkeyRow>& SettingsWindowViewModel::hotkeyRows() {
    static const std::vector<HotkeyRow> rows = {
        {"MLS_ShowMainToolbar", 100001},
        {"MLS_Cursor", 100002},
        {"MLS_Pen", 100003},
        {"MLS_Eraser", 100011},
        {"MLS_Line", 100012},
        {"MLS_Circle", 100013},
        {"MLS_Rectangle", 100014},
        {"MLS_Arrow", 100015},
        {"MLS_DoubleArrow", 100016},
        {"MLS_TextRectangle", 100017},
        {"MLS_ClearScreen", 100018},
        {"MLS_Undo", 100019},
        {"MLS_WhiteBoard", 100020},
        {"MLS_BlackBoard", 100021},
        {"MLS_WhiteBoardForDiscuss", 100022},
        {"MLS_BackToMainToolbar", 100036},
        {"MLS_CloudBoard", 100035},
        {"MLS_Lazer", 100023},
        {"MLS_Screenshots", 100024},
        {"MLS_Magnifier", 100025},
        {"MLS_ScreenRecordSetting", 100026},
        {"MLS_StartOrStopRecording", 100028},
        {"MLS_PauseOrResumeRecording", 100027},
        {"MLS_PenVeryThin", 100029},
        {"MLS_PenThin", 100030},
        {"MLS_PenNormal", 100031},
        {"MLS_PenThick", 100032},
        {"MLS_PenVeryThick", 100033},
        {"MLS_Settings", 100034},
    };
    return rows;
}

const std::vector<uint64_t>& SettingsWindowViewModel::postItNoteCounts() {
    static const std::vector<uint64_t> counts = {10, 20, 30, 50, 100};
    return counts;
}

const std::vector<uint64_t>& SettingsWindowViewModel::penColorOrders() {
    static const std::vector<uint64_t> orders = {23, 25, 26, 27};
    return orders;
}

// The cast is reached with 23, 25 or 27 only, so a negative tag can't wrap to a huge number: -1
// gives 26, as does 26 itself.
uint64_t SettingsWindowViewModel::penColorForMenuTag(int64_t tag) {
    return tag == 23 || tag == 25 || tag == 27 ? static_cast<uint64_t>(tag) : 26;
}

SettingsWindowViewModel::SettingsWindowViewModel() {
    values_.autoUpdate = P::autoUpdate();
    values_.displayPostItNoteGuide = P::displayPostItNoteGuide();
    values_.prepareCountdown = P::prepareCountdownInVideo();
    // The preference says "go on inserting" while the switch says "insert once", so the value is
    // turned round here and again in done(). A stored true shows as off.
    values_.insertOnceSwitch = !P::continueInsertingPolygon();
    values_.leaveBoardChoice = P::screenAnnotationBoardChoice();
    values_.showRecordSettingImageInkWindow = P::showRecordSettingImageInkWindow();
    values_.maximumPostItNoteCount = P::orZero(P::maximumPostItNoteCount());
    values_.queryBeforeClosePostItNote = P::queryBeforeClosePostItNote();
    values_.postItNotePenColor = P::orZero(P::postItNotePenColor());
    for (const auto& row : hotkeyRows()) {
        // A hot key without a stored list gets no entry; cancel() reads the missing entry as an
        // empty list.
        if (auto keys = P::hotkeysForKey(row.hotkeyDefine))
            openedHotkeys_[row.hotkeyDefine] = *keys;
    }
}

bool SettingsWindowViewModel::done() {
    // Each result is added with &= after its write has run, so one failure doesn't keep the later
    // writes from being tried.
    bool ok = true;
    if (values_.autoUpdate != P::autoUpdate()) {
        ok &= logged(P::setAutoUpdate(values_.autoUpdate), "the automatic update");
        // The updater re-checks even when the file kept the old value: this
        // run goes on with the new one.
        NotificationCenter::defaultCenter().post(kChangeAutoUpdateNotification);
    }
    ok &= logged(P::setDisplayPostItNoteGuide(values_.displayPostItNoteGuide), "the note guide");
    ok &= logged(P::setMaximumPostItNoteCount(values_.maximumPostItNoteCount), "the note count");
    ok &= logged(P::setQueryBeforeClosePostItNote(values_.queryBeforeClosePostItNote),
                 "the question before closing a note");
    ok &= logged(P::setPostItNotePenColor(values_.postItNotePenColor), "the note pen colour");
    ok &= logged(P::setShowRecordSettingImageInkWindow(values_.showRecordSettingImageInkWindow),
                 "the note wizard");
    ok &= logged(P::setContinueInsertingPolygon(!values_.insertOnceSwitch), "the shape insertion");
    // Folds all numbers but 1 into 0 before comparing. With 7 stored and no radio touched, 0
    // differs from 7 and is written; with 0 stored nothing is.
    const uint64_t choice = values_.leaveBoardChoice == 1 ? 1 : 0;
    if (choice != P::screenAnnotationBoardChoice()) {
        ok &= logged(P::setLeaveScreenAnnotationBoardChoice(choice), "the leave-board choice");
    }
    ok &= logged(P::setPrepareCountdownInVideo(values_.prepareCountdown), "the count-down");
    return ok;
}

bool SettingsWindowViewModel::cancel() {
    bool ok = true;
    for (const auto& row : hotkeyRows()) {
        const auto it = openedHotkeys_.find(row.hotkeyDefine);
        // A hot key that had no list when the window opened gets the empty
        // one, which is what "none" reads as.
        const auto keys = it == openedHotkeys_.end() ? P::HotkeyKeys{} : it->second;
        // Rows that already read as they did at opening are skipped, so a cancel after no edits
        // writes nothing. A missing list counts as empty on both sides: none then and none now is
        // no difference.
        if (P::hotkeysForKey(row.hotkeyDefine).value_or(P::HotkeyKeys{}) == keys) continue;
        if (!P::setHotkeys(keys, row.hotkeyDefine)) {
            qWarning("SettingsWindowViewModel: hot key %llu could not be given back",
                     static_cast<unsigned long long>(row.hotkeyDefine));
            ok = false;
        }
    }
    return ok;
}

std::string SettingsWindowViewModel::hotkeyTextForRow(size_t row) {
    const auto define = hotkeyDefineForRow(row);
    return define ? valueStringForHotkeyDefine(*define) : std::string{};
}

std::optional<uint64_t> SettingsWindowViewModel::hotkeyDefineForRow(size_t row) {
    if (row >= hotkeyRows().size()) return std::nullopt;
    return hotkeyRows()[row].hotkeyDefine;
}

// Leaves openedHotkeys_ alone, so a later cancel() still finds the lists from before the reset.
bool SettingsWindowViewModel::resetToDefault() {
    return logged(P::resetHotkeys(), "the default hot keys");
}

// ---- Developer dialogs ------------------------------------------------------

std::string SettingsWindowViewModel::httpsProblem(const std::string& text) {
    if (text.empty()) return "the address is empty";
    // Strict mode refuses malformed text that QUrl would otherwise try to repair. Qt gives the
    // scheme in lower case, so an address typed with HTTPS passes the test below too.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return "\"" + text + "\" is not a valid address";
    if (url.scheme() != QLatin1String("https")) return "\"" + text + "\" is not an https address";
    if (url.host().isEmpty()) return "\"" + text + "\" names no server";
    if (!url.userInfo().isEmpty()) return "\"" + text + "\" carries a user name";
    return {};
}

std::string SettingsWindowViewModel::serverSwitchTarget(const std::optional<std::string>& current) {
    // An absent address equals no string, so it leads to the production server, as does an address
    // typed by hand; only the production address leads to the test server.
    return current == kProductionServerURL ? kTestServerURL : kProductionServerURL;
}

SettingsWindowViewModel::DialogResult SettingsWindowViewModel::applyServerAddress(
    const std::string& text) {
    if (text.empty()) return {};
    if (auto why = httpsProblem(text); !why.empty()) return refused("server address", why);
    return stored(P::setConnectURLLink(text), "the server address");
}

SettingsWindowViewModel::DialogResult SettingsWindowViewModel::switchSupportVersion() {
    const char* next = P::cloudBoardMinimumAPIVersion() == "2.0.0" ? "1.0.0" : "2.0.0";
    return stored(P::setCloudBoardMinimumAPIVersion(std::string(next)), "the server version");
}

SettingsWindowViewModel::DialogResult SettingsWindowViewModel::applySupportVersion(
    const std::string& text) {
    if (text.empty()) return {};
    // The empty text has to be gone by now, since front() and back() need a character. "2.1"
    // passes; "2." and "v2" are refused.
    const bool plain = text.find_first_not_of("0123456789.") == std::string::npos &&
                       text.front() != '.' && text.back() != '.';
    if (!plain) return refused("server version", "\"" + text + "\" is not a version number");
    return stored(P::setCloudBoardMinimumAPIVersion(text), "the server version");
}

SettingsWindowViewModel::DialogResult SettingsWindowViewModel::switchLefnibFormat() {
    const char* next =
        P::lefnibURLLink() == kProductionLefnibFormat ? kTestLefnibFormat : kProductionLefnibFormat;
    return stored(P::setLefnibURLLink(std::string(next)), "the Leafnib page");
}

SettingsWindowViewModel::DialogResult SettingsWindowViewModel::applyLefnibFormat(
    const std::string& text) {
    if (text.empty()) return {};
    static const std::string kTail = "/%@/leafnib";
    // The length is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the 11 characters of the tail.
    if (text.size() < kTail.size() || text.compare(text.size() - kTail.size(), kTail.size(), kTail))
        return refused("Leafnib", "\"" + text + "\" does not end in " + kTail);
    // "%@" is not valid in an address; check the page with the language in.
    std::string sample = text;
    sample.replace(sample.size() - kTail.size(), kTail.size(), "/en/leafnib");
    if (auto why = httpsProblem(sample); !why.empty()) return refused("Leafnib", why);
    return stored(P::setLefnibURLLink(text), "the Leafnib page");
}

// ---- Texts and what the window shows ----------------------------------------

std::string SettingsWindowViewModel::formatted(std::string format,
                                               const std::vector<std::string>& arguments) {
    return stringWithArguments(std::move(format), arguments);
}

std::string SettingsWindowViewModel::versionText(const std::string& name,
                                                 const std::string& shortVersion,
                                                 const std::string& build) {
    return formatted("%@ v%@(%@)", {name, shortVersion, build});
}

std::string SettingsWindowViewModel::noteCountLabel() {
    // The board name fills the first "%@" and the note name the second, so a translation has to
    // keep them in that order.
    return formatted(localized("MLS_MaximumCountForPostItNote"),
                     {localized("MLS_WhiteBoard"), localized("MLS_StickyNote")});
}

std::string SettingsWindowViewModel::queryBeforeCloseLabel() {
    return formatted(localized("MLS_QueryBeforeDeletePostNote"),
                     {localized("MLS_WhiteBoard"), localized("MLS_StickyNote")});
}

bool SettingsWindowViewModel::showsWritingBoardControls(int64_t connectQ9BoardState) {
    return connectQ9BoardState != SXToolController::kQ9BoardNotSeen;
}

int SettingsWindowViewModel::extraWidthForLanguage(int language) {
    switch (language) {
        case VXSystemLanguageSpanish:
        case VXSystemLanguageGerman:
        case VXSystemLanguageItalian:
        case VXSystemLanguageFrench:
            return 70;
        default:
            return 0;
    }
}

}  // namespace sx
