/*
 * Checks the view model behind the settings window directly, with no window shown. A model reads
 * the stored preferences when it is built, its values() are edited in memory, and done() writes
 * them back while cancel() drops them. Hot keys take another path: they are written to the
 * preferences at once, so cancel() has to put the old ones back. The dialog functions are static
 * and store or refuse their text on the spot. Results are read back through PreferenceController
 * or a newly built model, so the checks see what was stored and not what the edited model
 * remembers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/SettingsWindowController/SettingsWindowViewModel.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsDomain.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
using VM = SettingsWindowViewModel;

// Gives each test its own settings domain filled with the defaults, so no test depends on what
// another stored.
class SettingsViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // Must follow the swap above, because the defaults are written to whichever domain is
        // shared at that moment.
        P::setDefaultPreference();
    }
    void TearDown() override { VXSettingsController::setSharedDomainForTesting(nullptr); }

    // Counts the auto-update notifications posted while it lives.
    struct AutoUpdatePosts {
        // Declared before the token so that it is initialised before the observer can run and
        // outlives it on destruction. The callback holds this object's address, so an instance
        // must stay where it was built.
        int count = 0;
        ObserverToken token = NotificationCenter::defaultCenter().addObserver(
            VM::kChangeAutoUpdateNotification, [this](const Notification&) { ++count; });
    };
};

// ---- Values: read at open, written on Done ---------------------------------

TEST_F(SettingsViewModelTest, OpeningShowsTheStoredValuesWithTheShapeSwitchInverted) {
    ASSERT_TRUE(P::setAutoUpdate(true));
    ASSERT_TRUE(P::setDisplayPostItNoteGuide(false));
    ASSERT_TRUE(P::setPrepareCountdownInVideo(true));
    // Stored true has to appear as insertOnceSwitch false: the preference says "continue
    // inserting", the switch says "insert once".
    ASSERT_TRUE(P::setContinueInsertingPolygon(true));
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(1));
    ASSERT_TRUE(P::setShowRecordSettingImageInkWindow(true));
    ASSERT_TRUE(P::setMaximumPostItNoteCount(30));
    ASSERT_TRUE(P::setQueryBeforeClosePostItNote(true));
    ASSERT_TRUE(P::setPostItNotePenColor(25));

    // Built after the writes above, since the model takes its values at construction.
    const VM model;
    const VM::Values expected{.autoUpdate = true,
                              .displayPostItNoteGuide = false,
                              .prepareCountdown = true,
                              .insertOnceSwitch = false,
                              .leaveBoardChoice = 1,
                              .showRecordSettingImageInkWindow = true,
                              .maximumPostItNoteCount = 30,
                              .queryBeforeClosePostItNote = true,
                              .postItNotePenColor = 25};
    EXPECT_EQ(model.values(), expected);
}

TEST_F(SettingsViewModelTest, DoneWithoutChangesStoresTheSameValuesAndPostsNothing) {
    // The model shows this as insertOnceSwitch false, and done() has to invert it again. Without
    // the second inversion, opening the window and pressing Done would flip the preference.
    ASSERT_TRUE(P::setContinueInsertingPolygon(true));
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(1));
    AutoUpdatePosts posts;
    VM model;
    const auto before = model.values();
    EXPECT_TRUE(model.done());
    // A second model reads the store afresh, so this compares what was written and not the first
    // model's memory.
    EXPECT_EQ(VM().values(), before);
    EXPECT_TRUE(P::continueInsertingPolygon());
    EXPECT_EQ(P::screenAnnotationBoardChoice(), 1u);
    EXPECT_EQ(posts.count, 0);
}

// Auto-update is left out here because its change also posts a notification, which the next test
// covers.
TEST_F(SettingsViewModelTest, DoneWritesEveryChangedValue) {
    VM model;
    // A reference into the model, so the edits reach what done() writes; "wanted" below is a copy
    // taken once they are complete.
    auto& v = model.values();
    v.displayPostItNoteGuide = !v.displayPostItNoteGuide;
    v.prepareCountdown = !v.prepareCountdown;
    v.insertOnceSwitch = !v.insertOnceSwitch;
    v.showRecordSettingImageInkWindow = !v.showRecordSettingImageInkWindow;
    v.maximumPostItNoteCount = 50;
    v.queryBeforeClosePostItNote = !v.queryBeforeClosePostItNote;
    v.postItNotePenColor = 26;
    // Picks whichever of 0 and 1 is not stored, so the value really changes whatever the default
    // is.
    v.leaveBoardChoice = v.leaveBoardChoice == 1 ? 0 : 1;
    const auto wanted = v;
    EXPECT_TRUE(model.done());
    EXPECT_EQ(VM().values(), wanted);
    // Comparing two models would still pass if reading and writing both forgot the inversion, so
    // the stored preference is checked too.
    EXPECT_EQ(P::continueInsertingPolygon(), !wanted.insertOnceSwitch);
}

TEST_F(SettingsViewModelTest, AutoUpdateIsPostedOncePerChangeOnly) {
    const bool stored = P::autoUpdate();
    // The unchanged pass has to come first: it leaves the store as it was, while the toggled pass
    // ends with the opposite of "stored". Each pass has its own counter starting at 0.
    for (const bool toggled : {false, true}) {
        SCOPED_TRACE(toggled ? "toggled" : "unchanged");
        AutoUpdatePosts posts;
        VM model;
        if (toggled) model.values().autoUpdate = !stored;
        EXPECT_TRUE(model.done());
        EXPECT_EQ(posts.count, toggled ? 1 : 0);
        EXPECT_EQ(P::autoUpdate(), toggled ? !stored : stored);
    }
}

TEST_F(SettingsViewModelTest, NeitherLeaveBoardRadioOnStoresStoreAsNote) {
    // Starts from 1 so that the 0 found at the end must have been written by done().
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(1));
    VM model;
    // 7 matches neither 0 nor 1, the two choices the radios stand for, and is stored as 0 instead
    // of being passed through.
    model.values().leaveBoardChoice = 7;
    EXPECT_TRUE(model.done());
    EXPECT_EQ(P::screenAnnotationBoardChoice(), 0u);
}

// Edits to values() live only in the model until done(), so cancelling has nothing to undo in the
// store.
TEST_F(SettingsViewModelTest, CancelLeavesTheValuesAsTheyWere) {
    const auto before = VM().values();
    VM model;
    model.values().postItNotePenColor = VM::penColorForMenuTag(26);
    model.values().maximumPostItNoteCount = 100;
    EXPECT_TRUE(model.cancel());
    EXPECT_EQ(VM().values(), before);
}

TEST_F(SettingsViewModelTest, AWriteThatFailsIsReported) {
    // No folder can be created under /proc, so a domain kept at this path cannot save its file. It
    // replaces the one from SetUp for this test.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>(
        std::filesystem::path("/proc/sx-no-such-folder/settings.plist")));
    test::WarningCapture warnings;
    VM model;
    model.values().maximumPostItNoteCount = 20;
    // The failure has to show twice: in the result, for the caller, and in a warning naming the
    // value that was lost.
    EXPECT_FALSE(model.done());
    EXPECT_TRUE(warnings.contains("the note count did not reach the settings file"));
}

TEST_F(SettingsViewModelTest, MenuTagsPickTheirPenColourAndEveryOtherTagPicks26) {
    // 24 lies between accepted tags yet still falls back to 26, so the rule is a list and not a
    // range. Tags are signed and colours unsigned; -1 must take the fallback and not be converted
    // to a huge colour.
    const std::pair<int64_t, uint64_t> cases[] = {{23, 23}, {25, 25}, {26, 26}, {27, 27},
                                                  {24, 26}, {0, 26},  {-1, 26}};
    for (const auto& [tag, color] : cases) EXPECT_EQ(VM::penColorForMenuTag(tag), color) << tag;
}

// ---- Hot-key table ------------------------------------------------------------

TEST_F(SettingsViewModelTest, RowsNameTheirHotKeyAndShowItsDisplayText) {
    // With 29 rows the valid indexes are 0 to 28, so row 29 used below is the first one past the
    // end. It yields no hot key and an empty text.
    ASSERT_EQ(VM::hotkeyRows().size(), 29u);
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, 100019));
    const auto undoRow = 11u;
    EXPECT_STREQ(VM::hotkeyRows()[undoRow].titleKey, "MLS_Undo");
    EXPECT_EQ(VM::hotkeyDefineForRow(undoRow), 100019u);
    EXPECT_EQ(VM::hotkeyTextForRow(undoRow), valueStringForHotkeys({"⌥", "u"}));
    EXPECT_EQ(VM::hotkeyDefineForRow(29), std::nullopt);
    EXPECT_EQ(VM::hotkeyTextForRow(29), "");
    for (const auto& row : VM::hotkeyRows()) {
        // The eraser sizes and the board keys are not the user's to change here.
        EXPECT_FALSE(row.hotkeyDefine >= 100004 && row.hotkeyDefine <= 100010) << row.titleKey;
    }
}

TEST_F(SettingsViewModelTest, CancelGivesBackTheHotKeysAsTheyWereAtOpening) {
    // Edits and a reset both write at once; neither may survive Cancel, and a
    // second edit after the first must not move the point given back to.
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, 100019));
    // An empty pair means no keys are set. Cancel has to restore that state as well, not only real
    // combinations.
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{}, 100034));
    // The position matters: the keys as they stand here are the ones Cancel gives back, so the
    // set-up comes before and the edits after.
    VM model;
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌃", "z"}, 100019));
    ASSERT_TRUE(model.resetToDefault());
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⇧", "s"}, 100034));
    EXPECT_TRUE(model.cancel());
    EXPECT_EQ(P::hotkeysForKey(100019), (P::HotkeyKeys{"⌥", "u"}));
    // A missing entry and an entry with empty keys both count as unset.
    EXPECT_EQ(P::hotkeysForKey(100034).value_or(P::HotkeyKeys{}), P::HotkeyKeys{});
}

// The edit is already stored before done() runs, so done() must leave it alone and not restore the
// keys from opening.
TEST_F(SettingsViewModelTest, DoneKeepsTheEditedHotKeys) {
    VM model;
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌃", "z"}, 100019));
    EXPECT_TRUE(model.done());
    EXPECT_EQ(P::hotkeysForKey(100019), (P::HotkeyKeys{"⌃", "z"}));
}

TEST_F(SettingsViewModelTest, ResetWritesTheDefaultsButKeepsTheEraserSizes) {
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "9"}, 100009));
    // Read before the key is overwritten, while it still holds the default from SetUp.
    const auto defaultUndo = P::hotkeysForKey(100019);
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌃", "q"}, 100019));
    VM model;
    EXPECT_TRUE(model.resetToDefault());
    EXPECT_EQ(P::hotkeysForKey(100019), defaultUndo);
    // 100009 is in the range 100004 to 100010 that the table does not list, so a reset must not
    // discard the user's keys for it.
    EXPECT_EQ(P::hotkeysForKey(100009), (P::HotkeyKeys{"⌥", "9"}));
}

// ---- Developer dialogs ----------------------------------------------------

TEST_F(SettingsViewModelTest, ServerSwitchGoesToTestOnlyFromProduction) {
    // Only the production address leads to the test server. The test address, a custom one and no
    // address at all lead back to production, so repeated switching cannot get stuck on an unknown
    // server.
    EXPECT_EQ(VM::serverSwitchTarget(std::string(VM::kProductionServerURL)), VM::kTestServerURL);
    EXPECT_EQ(VM::serverSwitchTarget(std::string(VM::kTestServerURL)), VM::kProductionServerURL);
    EXPECT_EQ(VM::serverSwitchTarget(std::string("https://custom.example")),
              VM::kProductionServerURL);
    EXPECT_EQ(VM::serverSwitchTarget(std::nullopt), VM::kProductionServerURL);
}

TEST_F(SettingsViewModelTest, AddressDialogsStoreOnlyHttpsAddressesAndReportTheRest) {
    struct Case {
        const char* name;
        std::function<VM::DialogResult(const std::string&)> apply;
        std::function<std::optional<std::string>()> read;
        std::string input;
        bool stored;
    };
    const auto server = [](const std::string& t) { return VM::applyServerAddress(t); };
    const auto lefnib = [](const std::string& t) { return VM::applyLefnibFormat(t); };
    const std::function<std::optional<std::string>()> readServer = [] {
        return P::connectURLLink();
    };
    const std::function<std::optional<std::string>()> readLefnib = [] {
        return P::lefnibURLLink();
    };
    const Case cases[] = {
        {"server https", server, readServer, "https://boards.example.org", true},
        {"server http", server, readServer, "http://boards.example.org", false},
        {"server file", server, readServer, "file:///etc/passwd", false},
        {"server no host", server, readServer, "https://", false},
        {"server user", server, readServer, "https://me:pw@boards.example.org", false},
        {"server words", server, readServer, "not an address", false},
        {"lefnib https", lefnib, readLefnib, "https://pages.example.org/%@/leafnib", true},
        {"lefnib http", lefnib, readLefnib, "http://pages.example.org/%@/leafnib", false},
        {"lefnib no language", lefnib, readLefnib, "https://pages.example.org/leafnib", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = c.read();
        test::WarningCapture warnings;
        const auto result = c.apply(c.input);
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(c.read(), c.stored ? std::optional(c.input) : before);
        // Error text and warning appear exactly when the input is refused, never alongside a
        // stored value.
        EXPECT_EQ(result.error.empty(), c.stored) << result.error;
        EXPECT_EQ(warnings.contains("refused its input"), !c.stored);
    }
}

// Empty input is a third outcome beside stored and refused: nothing is written, yet there is no
// error to show.
TEST_F(SettingsViewModelTest, EmptyDialogInputChangesNothingAndIsNoError) {
    const auto server = P::connectURLLink();
    const auto version = P::cloudBoardMinimumAPIVersion();
    for (const auto& result :
         {VM::applyServerAddress(""), VM::applySupportVersion(""), VM::applyLefnibFormat("")}) {
        EXPECT_FALSE(result.stored);
        EXPECT_EQ(result.error, "");
    }
    EXPECT_EQ(P::connectURLLink(), server);
    EXPECT_EQ(P::cloudBoardMinimumAPIVersion(), version);
}

TEST_F(SettingsViewModelTest, VersionSwitchAlternatesAndTypedVersionsMustBeNumbers) {
    // A known start makes the alternation checkable: 2.0.0 goes to 1.0.0, then back to 2.0.0.
    ASSERT_TRUE(P::setCloudBoardMinimumAPIVersion(std::string("2.0.0")));
    EXPECT_TRUE(VM::switchSupportVersion().stored);
    EXPECT_EQ(P::cloudBoardMinimumAPIVersion(), "1.0.0");
    EXPECT_TRUE(VM::switchSupportVersion().stored);
    EXPECT_EQ(P::cloudBoardMinimumAPIVersion(), "2.0.0");

    EXPECT_TRUE(VM::applySupportVersion("3.1.4").stored);
    EXPECT_EQ(P::cloudBoardMinimumAPIVersion(), "3.1.4");
    // These cover a part that is not a number, an empty first part, an empty last part and text
    // that is no version at all.
    for (const char* bad : {"3.x", ".3", "3.", "https://example.org"}) {
        const auto result = VM::applySupportVersion(bad);
        EXPECT_FALSE(result.stored) << bad;
        EXPECT_FALSE(result.error.empty()) << bad;
    }
    EXPECT_EQ(P::cloudBoardMinimumAPIVersion(), "3.1.4");
}

TEST_F(SettingsViewModelTest, LefnibSwitchAlternatesBetweenTheTwoPages) {
    ASSERT_TRUE(P::setLefnibURLLink(std::string(VM::kProductionLefnibFormat)));
    EXPECT_TRUE(VM::switchLefnibFormat().stored);
    EXPECT_EQ(P::lefnibURLLink(), VM::kTestLefnibFormat);
    EXPECT_TRUE(VM::switchLefnibFormat().stored);
    EXPECT_EQ(P::lefnibURLLink(), VM::kProductionLefnibFormat);
    // A custom format is neither of the two pages, and switching from it goes to production, as
    // the server switch does.
    ASSERT_TRUE(P::setLefnibURLLink(std::string("https://custom.example/%@/leafnib")));
    EXPECT_TRUE(VM::switchLefnibFormat().stored);
    EXPECT_EQ(P::lefnibURLLink(), VM::kProductionLefnibFormat);
}

// ---- Texts --------------------------------------------------------------------

TEST(SettingsViewModelTexts, FormatsTakeTheirArgumentsInTurnAndNeverReadThemAsFormats) {
    // Inserted text is not scanned again: "50%@" with "notes" would otherwise become "50notes and
    // %@". A placeholder without an argument stays in the text, and an argument without a
    // placeholder is dropped.
    const struct {
        std::string format;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"%@ v%@(%@)", {"Scribbix", "1.2.3", "45"}, "Scribbix v1.2.3(45)"},
        // A name holding "%@" stays as it is, and the next argument goes to
        // the next placeholder of the format.
        {"%@ and %@", {"50%@", "notes"}, "50%@ and notes"},
        {"%@ and %@", {"one"}, "one and %@"},
        {"no placeholder", {"spare"}, "no placeholder"},
        {"", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VM::formatted(c.format, c.arguments), c.expected);
    EXPECT_EQ(VM::versionText("Scribbix", "1.0.0", "7"), "Scribbix v1.0.0(7)");
}

TEST(SettingsViewModelTexts, LongTextLanguagesGetSeventyPointsMore) {
    // 6 sits between 5 and 7 but gets nothing extra, so the wide languages are picked one by one
    // and not by a range.
    const struct {
        int language;
        int extra;
    } cases[] = {{0, 0}, {1, 0}, {4, 70}, {5, 70}, {6, 0}, {7, 70}, {10, 70}, {32, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(VM::extraWidthForLanguage(c.language), c.extra) << c.language;
}

}  // namespace
}  // namespace sx
