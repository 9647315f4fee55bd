#pragma once
// What the Settings window shows and stores, without any widget, so that
// every rule here can be checked by table.
//
// Rules:
// - Main thread only: it reads and writes PreferenceController, which has
//   no cache.
// - Each opening makes a new view model. It snapshots every row's hot keys
//   when it is made; cancel() writes that snapshot back, so Cancel (or
//   closing the window) undoes the editor's and Reset's immediate writes as
//   well as everything else.
// - The general and note values are held in a Values record and written
//   only by done(). The leave-board choice and the auto-update flag are
//   written only when they changed; a changed auto-update flag posts
//   kChangeAutoUpdateNotification once.
// - The developer dialogs store at once, but only https addresses with a
//   host; anything else is refused, logged and answered with the reason for
//   the alert. They never change anything on cancel.
// - A write that does not reach the settings file is logged here; the
//   preference store has already told its delegate (and so the user).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"

namespace sx {

class SettingsWindowViewModel {
public:
    static constexpr const char* kChangeAutoUpdateNotification =
        "SX_NotificationKey_ChangeAutoUpdate";

    // The cloud-board servers and the Leafnib pages; "%@" in the page
    // formats takes the interface language's code.
    static constexpr const char* kProductionServerURL = "https://cloudboard.scribbix.app";
    static constexpr const char* kTestServerURL = "https://cloudboard-test.scribbix.app";
    static constexpr const char* kProductionLefnibFormat =
        "https://leafnib.scribbix.app/%@/leafnib";
    static constexpr const char* kTestLefnibFormat = "https://leafnib-test.scribbix.app/%@/leafnib";

    // The controls' states. Switches hold what they show: the shape switch
    // is on when shapes are NOT inserted again.
    struct Values {
        bool autoUpdate = false;
        bool displayPostItNoteGuide = false;
        bool prepareCountdown = false;
        bool insertOnceSwitch = false;
        // 0 store as note, 1 leave without saving; anything else turns
        // neither radio on and stores 0 on Done.
        uint64_t leaveBoardChoice = 0;
        bool showRecordSettingImageInkWindow = false;
        uint64_t maximumPostItNoteCount = 0;
        bool queryBeforeClosePostItNote = false;
        uint64_t postItNotePenColor = 0;

        bool operator==(const Values&) const = default;
    };

    struct HotkeyRow {
        const char* titleKey;
        uint64_t hotkeyDefine;
    };
    // The table's rows in order; the eraser sizes and board keys have none.
    static const std::vector<HotkeyRow>& hotkeyRows();

    // The counts the note-count pop-up offers.
    static const std::vector<uint64_t>& postItNoteCounts();
    // The note pen colours the colour menu offers, in order.
    static const std::vector<uint64_t>& penColorOrders();
    // The colour a menu item's tag selects: 23, 25 and 27 as they are,
    // anything else 26.
    static uint64_t penColorForMenuTag(int64_t tag);

    // Reads the values and snapshots the hot keys.
    SettingsWindowViewModel();

    const Values& values() const { return values_; }
    Values& values() { return values_; }

    // Writes the values; false when any write failed (each one logged).
    bool done();
    // Gives the hot keys back as they were when the window opened; false
    // when any write failed (each one logged).
    bool cancel();

    // Row text for the hot-key table; empty past the end.
    static std::string hotkeyTextForRow(size_t row);
    static std::optional<uint64_t> hotkeyDefineForRow(size_t row);
    // The default key lists of every tool hot key (the eraser sizes keep
    // theirs).
    bool resetToDefault();

    // ---- Developer dialogs --------------------------------------------------

    struct DialogResult {
        bool stored = false;
        // Why the input was refused or not stored; empty when it was stored
        // or nothing had to be done.
        std::string error;
    };
    // The address the server dialog's switch button puts in the field.
    static std::string serverSwitchTarget(const std::optional<std::string>& current);
    // Done in the server dialog: an empty text changes nothing.
    static DialogResult applyServerAddress(const std::string& text);
    // The version dialog's switch button: "1.0.0" after "2.0.0", else
    // "2.0.0"; stored at once.
    static DialogResult switchSupportVersion();
    // Done in the version dialog: digits and dots only.
    static DialogResult applySupportVersion(const std::string& text);
    // The Leafnib dialog's switch button, stored at once.
    static DialogResult switchLefnibFormat();
    // Done in the Leafnib dialog stores a typed page format, which must be
    // an https address whose path ends in "/%@/leafnib". Storing it (rather
    // than dropping it) keeps the three dialogs alike.
    static DialogResult applyLefnibFormat(const std::string& text);

    // Why `text` is not an https address with a host; empty when it is.
    static std::string httpsProblem(const std::string& text);

    // ---- Texts and what the window shows ------------------------------------

    // The format with each "%@" taking the next argument in turn; a "%@"
    // without an argument stays as it is, and so does an argument without a
    // "%@". Arguments are never read as formats.
    static std::string formatted(std::string format, const std::vector<std::string>& arguments);
    // "<name> v<short version>(<build>)".
    static std::string versionText(const std::string& name, const std::string& shortVersion,
                                   const std::string& build);
    // The note-count and ask-before-closing labels: their formats filled with
    // the localized board and note names.
    static std::string noteCountLabel();
    static std::string queryBeforeCloseLabel();
    // The pen-colour and wizard controls serve the writing board only: they
    // show once a board has been seen since launch (connected or not now).
    static bool showsWritingBoardControls(int64_t connectQ9BoardState);
    // The languages whose texts run long get a wider window.
    static int extraWidthForLanguage(int language);

private:
    Values values_;
    std::map<uint64_t, PreferenceController::HotkeyKeys> openedHotkeys_;
};

}  // namespace sx
