/*
 * Tests the path from the text of a .strings file to a translated string. First comes the parser,
 * then the lookups in the program's own tables, then the choice of a language folder by
 * StringsBundle, and last the language set by the user. The bundle tests write their own folders,
 * while the others read the tables built into the program. The user's language is shared by the
 * whole process, so tests that set it use a fixture that resets it.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/Extension/StringsBundle.h"
#include "app/foundation/Extension/StringsTable.h"
#include "tests/support/TestSupport.h"

using namespace sx;

namespace {

// A resource that cannot be opened gives empty text, which the parser accepts as a table. The
// caller therefore also has to check the number of entries to notice a missing file.
std::string resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// Resets the process-wide language after each test that sets it.
class UserDefinedLanguage : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a language left set cannot change the lookups of later
    // tests.
    void TearDown() override { setUserDefinedLanguage(""); }
};

// A bundle folder with "<language>.lproj/<table>.strings" files.
class BundleFolder {
public:
    void add(const std::string& language, const std::string& table, const std::string& text) {
        // Does nothing when the folder exists, so several tables can be added to one language.
        std::filesystem::create_directories(dir_ / (language + ".lproj"));
        test::writeFile(dir_ / (language + ".lproj") / (table + ".strings"), text);
    }
    QString root() const { return QString::fromStdString(dir_.path().string()); }

private:
    test::TempDir dir_;
};

}  // namespace

// One text holds every accepted form: a byte order mark, both kinds of comment, quoted and bare
// words, a key without a value, and two entries on one line. The backslashes are doubled for C++,
// so the parser itself sees \t, \n and \U.
TEST(StringsTableReader, ReadsEntriesCommentsAndEscapes) {
    const char* text =
        "\xEF\xBB\xBF/* header */\n"
        "\"plain\" = \"Plain text\";\n"
        "// a line comment\n"
        "\"escapes\" = \"quote \\\" backslash \\\\ tab\\t line\\nend \\U00e9\\u4E2D\";\n"
        "\"pair\" = \"\\UD83D\\UDE00\";\n"
        "bare_key = bare.value;\n"
        "\"keyOnly\";\n"
        "\"utf8\" = \"筆記 ✓\"; \"plain\" = \"Replaced\";";
    std::string error;
    auto table = parseStringsTable(text, &error);
    ASSERT_TRUE(table) << error;
    // "plain" occurs twice and the later entry wins, which is also why seven entries give a size
    // of 6.
    EXPECT_EQ(table->at("plain"), "Replaced");
    EXPECT_EQ(table->at("escapes"), "quote \" backslash \\ tab\t line\nend \u00e9\u4E2D");
    // The two escapes are a surrogate pair and must become one character: 0x10000 + 0x3D * 0x400 +
    // 0x200 = 0x1F600.
    EXPECT_EQ(table->at("pair"), "\U0001F600");
    EXPECT_EQ(table->at("bare_key"), "bare.value");
    // An entry without a value stands for itself.
    EXPECT_EQ(table->at("keyOnly"), "keyOnly");
    EXPECT_EQ(table->at("utf8"), "筆記 ✓");
    EXPECT_EQ(table->size(), 6u);
    // Empty text is a valid table without entries, not an error.
    EXPECT_TRUE(parseStringsTable(""));
}

TEST(StringsTableReader, MalformedTextIsRefusedWithItsLine) {
    const char* bad[] = {
        "\"a\" = \"b\"",  // no semicolon
        "\"a\" = \"b;",   // no closing quote
        "\"a\" = ;",      // no value
        "\"a\" \"b\";",   // no equals sign
        "/* never closed",
        "\"a\" = \"\\UD83D\";",  // lone surrogate
        "\"a\" = \"\\U12\";",    // short escape
        "= \"b\";",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(parseStringsTable(text, &error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(parseStringsTable("\"a\" = \"b\";\n\n\"c\" = ;", &error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST(Localized, ProgramTablesTranslateKeysAndFallBackToTheKey) {
    EXPECT_EQ(localized("MLS_ThisMonth"), "This month");
    EXPECT_EQ(localized("MLS_Cancel"), "Cancel");
    // A missing key comes back unchanged, so a lookup always has something to show.
    EXPECT_EQ(localized("MLS_NoSuchKeyAnywhere"), "MLS_NoSuchKeyAnywhere");
    EXPECT_EQ(localized(""), "");
    EXPECT_EQ(localizedFromTable("MLS_ScreenCaptureAuthorizationAlert", "VXCameraView"),
              localized("MLS_ScreenCaptureAuthorizationAlert"));
    // The main table does translate this key. Getting the key back shows that a lookup in a named
    // table does not go on to the main one.
    EXPECT_EQ(localizedFromTable("MLS_Cancel", "VXCameraView"), "MLS_Cancel");
    EXPECT_EQ(localizedFromTable("MLS_Cancel", "NoSuchTable"), "MLS_Cancel");
    // Taken as a path, this name would lead to the English main table and give "Cancel". The key
    // comes back because a table name may not leave its folder.
    EXPECT_EQ(localizedFromTable("MLS_Cancel", "../en.lproj/Localizable"), "MLS_Cancel");
}

TEST(Localized, EnglishTableIsWellFormedAndComplete) {
    std::string error;
    auto table = parseStringsTable(resourceText(":/strings/en.lproj/Localizable.strings"), &error);
    ASSERT_TRUE(table) << error;
    // Catches an empty or shortened table, which the loops below would pass without complaint.
    EXPECT_GE(table->size(), 294u);
    for (const auto& [key, value] : *table) {
        // Keys are "MLS_..." texts, and one question is stored as "SX_MLS_...".
        EXPECT_TRUE(key.rfind("MLS_", 0) == 0 || key.rfind("SX_MLS_", 0) == 0) << key;
        EXPECT_FALSE(value.empty()) << key;
        // A value equal to its key could not be told from the fallback for a missing key.
        EXPECT_NE(value, key) << key;
    }
    // Texts that callers fill in must hold exactly their placeholders.
    struct Format {
        const char* key;
        size_t placeholders;
    } formats[] = {
        {"MLS_AskJoinCloudBoardRoom", 1},
        {"MLS_CameraNotFoundInRuningMode", 1},
        {"MLS_CloudBoardPageNotLoaded", 1},
        {"MLS_HotkeyIsUsedAreYouContinueThisAction", 1},
        {"MLS_ImageFailtoUploadPlzCheckNetwork", 1},
        {"MLS_InviteYouToCloudBoardMeeting", 3},
        {"MLS_MaximumCountForPostItNote", 2},
        {"MLS_QueryBeforeDeletePostNote", 2},
        {"MLS_NoteFileNotSaved", 1},
        {"MLS_NotesNotSavedAtQuit", 1},
        {"MLS_ObjectSuccessToSavePostItNote", 1},
        {"MLS_PostItNoteNotSaved", 1},
        {"MLS_PostItNotesNotReopened", 1},
        {"MLS_SettingsCannotBeSaved", 1},
        {"MLS_SettingsFileInTheWay", 2},
        {"MLS_SettingsFileSetAside", 2},
        {"MLS_UnknowErrorPlzContactClientService", 1},
        {"MLS_UpdateCouldNotStart", 1},
        {"MLS_VideoConversionFailed", 1},
        {"MLS_VideoRecordCouldNotStart", 1},
        {"MLS_YouWillDeleteWhiteBoardBufferAndIsntRecover", 1},
    };
    size_t formatted = 0;
    for (const auto& [key, value] : *table) {
        size_t count = 0;
        // Continues two characters after each hit, past the whole placeholder: "%@ and %@" is
        // found at 0 and at 7.
        for (size_t p = value.find("%@"); p != std::string::npos; p = value.find("%@", p + 2))
            ++count;
        formatted += count > 0;
        auto it = std::find_if(std::begin(formats), std::end(formats),
                               [&](const Format& f) { return key == f.key; });
        // A text that is not in the list must have no placeholder, so a new text with one has to
        // be added to the list above.
        EXPECT_EQ(count, it == std::end(formats) ? 0 : it->placeholders) << key;
        // With equal counts every percent sign belongs to a "%@". A "%d" or a "%%" would raise
        // only the first number.
        EXPECT_EQ(size_t(std::count(value.begin(), value.end(), '%')), count)
            << "stray % in " << key;
    }
    // The loop visits only keys that the table has. Comparing the totals also catches a listed key
    // that is missing from the table.
    EXPECT_EQ(formatted, std::size(formats));
    // The invitation drops its last line (the password) when there is none.
    EXPECT_NE(table->at("MLS_InviteYouToCloudBoardMeeting").rfind('\n'), std::string::npos);
    // The guide colours the first and last "A" and "Del" of these texts.
    EXPECT_EQ(std::count(table->at("MLS_PostItNoteContentMsg11").begin(),
                         table->at("MLS_PostItNoteContentMsg11").end(), 'A'),
              1);
}

// Because the match is by containment, the order of the list matters. If an earlier text were
// "Line" and a later title "Line width", that title would be taken for the first command. Changing
// a translation can break this as easily as changing the order.
TEST(Localized, BoardMenuTitlesMapBackToTheirOwnCommand) {
    // The toolbar finds the command of a board-menu title by testing, in this
    // order, which of these texts the title contains; every title must find
    // its own key first.
    const char* order[] = {
        "MLS_BackToMainToolbar",
        "MLS_HideToolbar",
        "MLS_EnableCursor",
        "MLS_EnablePencil",
        "MLS_PenVeryThin",
        "MLS_PenThin",
        "MLS_PenNormal",
        "MLS_PenThick",
        "MLS_PenVeryThick",
        "MLS_Eraser",
        "MLS_Line",
        "MLS_Circle",
        "MLS_Rectangle",
        "MLS_Arrow",
        "MLS_DoubleArrow",
        "MLS_TextRectangle",
        "MLS_ClearScreen",
        "MLS_Undo",
        "MLS_CloseWhiteBoard",
        "MLS_CloseBlackBoard",
        "MLS_CloseWhiteBoardForDiscuss",
        "MLS_CloudBoard",
        "MLS_WhiteBoardForDiscuss",
        "MLS_WhiteBoard",
        "MLS_BlackBoard",
        "MLS_Lazer",
        "MLS_Screenshots",
        "MLS_Magnifier",
        "MLS_Open",
        "MLS_WebCamForSettings",
        "MLS_ScreenRecordSetting",
        "MLS_StartOrStopRecording",
        "MLS_PauseOrResumeRecording",
    };
    // Gives the first key whose text occurs anywhere in the title, or an empty string when none
    // does. An empty translation would match every title, since an empty text is found in any
    // string.
    auto firstHit = [&](const std::string& title) -> std::string {
        for (const char* key : order) {
            if (title.find(localized(key)) != std::string::npos) return key;
        }
        return {};
    };
    for (const char* key : order) EXPECT_EQ(firstHit(localized(key)), key) << localized(key);
    // Rows that are no command, and the colour names of the recent-colour rows.
    const char* inert[] = {
        "MLS_Settings",   "MLS_PenSize",        "MLS_RecentColor", "MLS_WhiteBoardMode",
        "MLS_Red",        "MLS_Black",          "MLS_White",       "MLS_Green",
        "MLS_Cyan",       "MLS_Turbo",          "MLS_Zest",        "MLS_JungleGreen",
        "MLS_SilverSand", "MLS_MetallicBronze", "MLS_ParisDaisy",  "MLS_Abbey",
        "MLS_Disco",      "MLS_Thunderbird",    "MLS_Cerulean",    "MLS_Matisse",
        "MLS_Malachite",  "MLS_Cinnabar",       "MLS_Razzmatazz",  "MLS_FrenchRose",
        "MLS_Buttercup",  "MLS_BurntOrange",    "MLS_FlushOrange", "MLS_Bossanova"};
    // These titles must contain none of the command texts, or choosing such a row would be taken
    // for a command.
    for (const char* key : inert) EXPECT_EQ(firstHit(localized(key)), "") << localized(key);
}

// Each folder's only entry holds the folder's own name, so the looked-up text shows which file was
// really read, apart from what localization() reports.
TEST(StringsBundleChoice, PreferredLanguageThenScriptThenLanguageThenEnglish) {
    BundleFolder folder;
    for (const char* language : {"en", "fr", "zh-Hant", "zh-Hans", "pt-BR"}) {
        folder.add(language, "Localizable", std::string("\"lang\" = \"") + language + "\";");
    }
    struct Case {
        std::vector<std::string> preferred;
        const char* chosen;
    } cases[] = {
        {{"fr-CA", "en-US"}, "fr"},
        {{"de-DE", "fr"}, "fr"},  // the first preferred language that exists
        {{"zh-TW"}, "zh-Hant"},   // region implies the script
        {{"zh-Hans-CN"}, "zh-Hans"},
        {{"pt_BR"}, "pt-BR"},
        {{"pt-PT"}, "en"},  // no "pt" folder
        {{"ja"}, "en"},
        {{}, "en"},
    };
    for (const auto& c : cases) {
        StringsBundle bundle(folder.root(), c.preferred);
        EXPECT_EQ(bundle.localization(), c.chosen);
        // An empty table name means "Localizable", the only table in these folders.
        EXPECT_EQ(localizedFromTable("lang", "", bundle), c.chosen);
    }
}

TEST(StringsBundleChoice, MissingKeysFallBackToEnglishThenToTheKey) {
    BundleFolder folder;
    folder.add("en", "Localizable", "\"both\" = \"Both\"; \"englishOnly\" = \"English only\";");
    folder.add("fr", "Localizable", "\"both\" = \"Les deux\";");
    // A table that does not parse acts as if it were missing: the lookup gives the key and does
    // not fail.
    folder.add("fr", "Broken", "\"unterminated\" = \"...");
    StringsBundle bundle(folder.root(), {"fr"});
    EXPECT_EQ(localizedFromTable("both", "Localizable", bundle), "Les deux");
    EXPECT_EQ(localizedFromTable("englishOnly", "", bundle), "English only");
    EXPECT_EQ(localizedFromTable("neither", "", bundle), "neither");
    EXPECT_EQ(localizedFromTable("unterminated", "Broken", bundle), "unterminated");

    // A bundle opened on one language folder reads its tables directly.
    StringsBundle french(folder.root() + "/fr.lproj", {});
    EXPECT_EQ(french.localization(), "");
    EXPECT_EQ(localizedFromTable("both", "", french), "Les deux");
    EXPECT_EQ(localizedFromTable("englishOnly", "", french), "englishOnly");

    EXPECT_TRUE(bundle.pathForResource("fr", "lproj"));
    EXPECT_FALSE(bundle.pathForResource("de", "lproj"));
    EXPECT_FALSE(bundle.pathForResource("..", ""));
    // The path would lead back to the existing "fr.lproj", yet it is refused: a resource name must
    // be a plain name.
    EXPECT_FALSE(bundle.pathForResource("fr.lproj/../fr", "lproj"));
}

TEST_F(UserDefinedLanguage, NamesTheFolderOfEveryLookup) {
    // Read before any language is set, so it holds the result of the automatic choice that the
    // later lookups must match.
    const std::string english = localized("MLS_Cancel");
    setUserDefinedLanguage("en");
    EXPECT_EQ(localized("MLS_Cancel"), english);
    EXPECT_EQ(localized("MLS_NoSuchKeyAnywhere"), "MLS_NoSuchKeyAnywhere");
    EXPECT_EQ(localizedFromTable("MLS_ScreenCaptureAuthorizationAlert", "VXCameraView"),
              localized("MLS_ScreenCaptureAuthorizationAlert"));

    setUserDefinedLanguage("xx");  // no such folder: the automatic choice
    EXPECT_EQ(localized("MLS_Cancel"), english);
    setUserDefinedLanguage("../../etc");  // not a folder name: ignored
    EXPECT_EQ(localized("MLS_Cancel"), english);
}

// One of the eight threads keeps changing the language while all of them look up texts, convert
// characters and make identifiers. Both settings give the same text for the key, so any other
// result means that a lookup saw a half-changed state.
TEST_F(UserDefinedLanguage, LookupsAndLazyTablesAreSafeFromManyThreads) {
    const std::string english = localized("MLS_Cancel");
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread 0 switches on every tenth round: "" at 0, 20, 40 and "en" at 10, 30, 50.
                if (t == 0 && i % 10 == 0) setUserDefinedLanguage(i % 20 ? "en" : "");
                if (localized("MLS_Cancel") != english) ++mismatches;
                if (traditionalChineseString("\u4E07") != "\u842C") ++mismatches;
                if (simplifiedChineseString("\u4E9E") != "\u4E9A") ++mismatches;
                // A GUID in its usual form has 32 hexadecimal digits and 4 hyphens.
                if (GUID().size() != 36) ++mismatches;
            }
        });
    }
    // All threads must have ended before the counter is compared, and before the locals they refer
    // to go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}
