/*
 * Checks the tool tables, the pen colour in force, the recording settings, the sticky-note JSON
 * and the text encryption. The table and pen-colour tests share one SXToolController, reached
 * through tools(); what they set on it outlives a test, so they put it back afterwards. Tests that
 * write settings install a new SettingsDomain before and after, so stored values do not pass from
 * one test to the next. Encrypted text is checked by its line layout and by decrypting it with a
 * helper that follows the receiver's steps.
 */
#include "app/foundation/SXToolController/SXToolController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "app/foundation/Extension/Data+AES256.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/EncryptionKey.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"
#include "platform/SettingsDomain.h"
#include "tests/support/TestSupport.h"

using namespace sx;
using Json = nlohmann::ordered_json;

namespace {

// The instance reads its texts once, so the language is set before it is made.
SXToolController& tools() {
    // The initialiser runs once, at the first call from whichever test comes first, so a test can
    // run alone or in any order.
    static SXToolController& instance = [&]() -> SXToolController& {
        setUserDefinedLanguage("en");
        return SXToolController::sharedInstance();
    }();
    return instance;
}

// A localized name, checked to come from the string table (a missing key
// would give the key itself back).
std::string translated(const char* key) {
    // The check is EXPECT_NE because a fatal ASSERT_NE is allowed only in functions returning
    // void.
    std::string text = localized(key);
    EXPECT_NE(text, key) << "no translation for " << key;
    return text;
}

// ---- Tables ---------------------------------------------------------------------

TEST(ToolTables, PenColoursByIndexWithTheirNames) {
    // Indexes 25 to 27 have a colour but no name, marked here by nullptr. That is why the two
    // tables have different sizes, 27 and 24.
    const struct {
        uint64_t index;
        QRgb rgb;
        const char* name;
    } rows[] = {
        {1, 0x27AE60, "MLS_JungleGreen"}, {2, 0x1FD430, "MLS_Malachite"},
        {3, 0x00FF18, "MLS_Green"},       {4, 0x1C6A9D, "MLS_Matisse"},
        {5, 0x00ADEF, "MLS_Cerulean"},    {6, 0x00F0FF, "MLS_Cyan"},
        {7, 0xBF2110, "MLS_Thunderbird"}, {8, 0xE74C3C, "MLS_Cinnabar"},
        {9, 0xFF0000, "MLS_Red"},         {10, 0x911253, "MLS_Disco"},
        {11, 0xDC0B76, "MLS_Razzmatazz"}, {12, 0xF55096, "MLS_FrenchRose"},
        {13, 0xF1C40F, "MLS_Buttercup"},  {14, 0xFEF200, "MLS_Turbo"},
        {15, 0xFFF36A, "MLS_ParisDaisy"}, {16, 0xD35400, "MLS_BurntOrange"},
        {17, 0xE67E22, "MLS_Zest"},       {18, 0xFF7800, "MLS_FlushOrange"},
        {19, 0xFFFFFF, "MLS_White"},      {20, 0x595B5C, "MLS_Abbey"},
        {21, 0x402B56, "MLS_Bossanova"},  {22, 0xBDC3C7, "MLS_SilverSand"},
        {23, 0x000000, "MLS_Black"},      {24, 0x502D1D, "MLS_MetallicBronze"},
        {25, 0x60A2F9, nullptr},          {26, 0xFF9898, nullptr},
        {27, 0x6BCCB5, nullptr},
    };
    const auto& t = tools();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const auto color = t.colorForPenColor(row.index);
        ASSERT_TRUE(color.has_value());
        // Rows hold 24-bit colours, and the table must give them fully opaque: 0x27AE60 is
        // expected as 0xFF27AE60.
        EXPECT_EQ(color->rgba(), 0xFF000000u | row.rgb);
        if (row.name) {
            const std::string name = translated(row.name);
            EXPECT_EQ(t.titleForPenColor(row.index), name);
            // The way back from name to index works only while no two colours share a translated
            // name.
            EXPECT_EQ(t.penColorByTitle(name), row.index);
        } else {
            EXPECT_FALSE(t.titleForPenColor(row.index).has_value());
        }
    }
    // The loop looks up only the listed rows; the sizes catch an entry added to the tables but not
    // here.
    EXPECT_EQ(t.colorByPenColors().size(), 27u);
    EXPECT_EQ(t.titleByPenColors().size(), 24u);

    // Indexes start at 1, so 0 is outside, and 28 is the first one past the end.
    for (uint64_t outside : {0ull, 28ull, 1000ull}) {
        EXPECT_FALSE(t.colorForPenColor(outside).has_value()) << outside;
        EXPECT_FALSE(t.titleForPenColor(outside).has_value()) << outside;
    }
    // As 0 is no valid index, it can stand for a name that was not found.
    EXPECT_EQ(t.penColorByTitle(""), 0u);
    EXPECT_EQ(t.penColorByTitle("Not a colour"), 0u);
    EXPECT_EQ(t.penColorByTitle("MLS_Red"), 0u);  // the key is not the name
}

// The numbers run from 100001 to 100036 with a gap at 100008, which leaves 35 names.
TEST(ToolTables, HotkeyNamesByNumber) {
    const struct {
        uint64_t id;
        const char* name;
    } rows[] = {
        {100001, "MLS_ShowMainToolbar"},
        {100002, "MLS_Cursor"},
        {100003, "MLS_Pen"},
        {100004, "MLS_Highlighter"},
        {100005, "MLS_Marker"},
        {100006, "MLS_Brush"},
        {100007, "MLS_Chalk"},
        {100009, "MLS_EraserSmall"},
        {100010, "MLS_EraserMedium"},
        {100011, "MLS_Eraser"},
        {100012, "MLS_Line"},
        {100013, "MLS_Circle"},
        {100014, "MLS_Rectangle"},
        {100015, "MLS_Arrow"},
        {100016, "MLS_DoubleArrow"},
        {100017, "MLS_TextRectangle"},
        {100018, "MLS_ClearScreen"},
        {100019, "MLS_Undo"},
        {100020, "MLS_WhiteBoard"},
        {100021, "MLS_BlackBoard"},
        {100022, "MLS_WhiteBoardForDiscuss"},
        {100023, "MLS_Lazer"},
        {100024, "MLS_Screenshots"},
        {100025, "MLS_Magnifier"},
        {100026, "MLS_ScreenRecordSetting"},
        {100027, "MLS_PauseOrResumeRecording"},
        {100028, "MLS_StartOrStopRecording"},
        {100029, "MLS_PenVeryThin"},
        {100030, "MLS_PenThin"},
        {100031, "MLS_PenNormal"},
        {100032, "MLS_PenThick"},
        {100033, "MLS_PenVeryThick"},
        {100034, "MLS_Settings"},
        {100035, "MLS_CloudBoard"},
        {100036, "MLS_BackToMainToolbar"},
    };
    const auto& t = tools();
    for (const auto& row : rows) {
        EXPECT_EQ(t.nameForHotkeyDefine(row.id), translated(row.name)) << row.id;
    }
    EXPECT_EQ(t.nameByHotkeyDefines().size(), 35u);
    // A literal on purpose: translated() reads the current language on both sides of the
    // comparison, so only this line shows that the names are English.
    EXPECT_EQ(t.nameForHotkeyDefine(100034), "Settings");
    // Tries the gap, the numbers just before and after the range, and some far below it.
    for (uint64_t none : {100008ull, 100000ull, 100037ull, 1001ull, 1012ull, 0ull}) {
        EXPECT_FALSE(t.nameForHotkeyDefine(none).has_value()) << none;
    }
}

TEST(ToolTables, RecordingCursorTitles) {
    const auto& t = tools();
    // The position in this array is the setting's value, 0 to 2.
    const char* keys[] = {"MLS_MouseDefault", "MLS_MouseCustom", "MLS_MouseNone"};
    for (uint64_t value = 0; value < 3; ++value) {
        const std::string title = translated(keys[value]);
        EXPECT_EQ(t.titleForMovieMouse(value), title);
        EXPECT_EQ(t.movieMouseByTitle(title), value);
    }
    EXPECT_FALSE(t.titleForMovieMouse(3).has_value());
    // An empty title gives 2, the value of MLS_MouseNone, while an unknown one gives 0. As 0 is
    // also the value of MLS_MouseDefault, a caller cannot tell an unknown title from that one.
    EXPECT_EQ(t.movieMouseByTitle(""), 2u);
    EXPECT_EQ(t.movieMouseByTitle("no such cursor"), 0u);
}

TEST(ToolTables, WritingBoardStateStartsUnseen) {
    auto& t = tools();
    EXPECT_EQ(t.connectQ9Board(), SXToolController::kQ9BoardNotSeen);
    t.setConnectQ9Board(SXToolController::kQ9BoardConnected);
    // Compares with the plain number, so the value behind the constant is fixed as well.
    EXPECT_EQ(t.connectQ9Board(), 1);
    // The instance is shared, so without this a repeated run in the same process would fail at the
    // first check.
    t.setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
}

// ---- The pen colour in force -------------------------------------------------

class PenColourInForce : public ::testing::Test {
protected:
    void SetUp() override {
        // The new domain has to be in place before the two colours are written. They differ, 5 and
        // 12, so a result shows which setting it came from.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenColor(5);
        PreferenceController::setPostItNotePenColor(12);
    }
    void TearDown() override {
        // The query set by the test refers to a local variable that is gone by now, so it must not
        // stay on the shared instance. Teardown also runs after a failed assertion.
        tools().setPostItInkingQuery(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
};

TEST_F(PenColourInForce, IsThePostItColourOnlyWhileNoteInkingShows) {
    auto& t = tools();
    EXPECT_EQ(t.systemSXPenColor(), 5u);  // nobody answers: the board colour

    bool inking = true;
    // Captured by reference: the query is asked at each read, so changing the variable is enough
    // to switch colours.
    t.setPostItInkingQuery([&inking] { return inking; });
    EXPECT_EQ(t.systemSXPenColor(), 12u);
    EXPECT_EQ(t.systemPenColor(), t.colorForPenColor(12));
    inking = false;
    EXPECT_EQ(t.systemSXPenColor(), 5u);
    EXPECT_EQ(t.systemPenColor(), t.colorForPenColor(5));

    // The preference takes a number that the colour table lacks. Inking is off here, so this board
    // colour is the one in force and the lookup comes back empty.
    PreferenceController::setPenColor(99);  // no such colour
    EXPECT_FALSE(t.systemPenColor().has_value());
}

// ---- Recording settings and the cloud-board room ----------------------------

// While a room's window is visible the recording settings are the room's own:
// what is written there leaves the program's keys alone, and once the window
// goes the program's values are read again.
TEST(RecordingSettings, GoToTheRoomsKeysOnlyWhileItsWindowIsVisible) {
    using P = PreferenceController;
    using T = SXToolController;
    // Each setting gets one value for the program and another for the room: size 2 and 1, quality
    // 1 and 2, mouse 0 and 2, and two frames. A read from the wrong keys therefore shows in every
    // check.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    bool roomVisible = false;
    T::setCloudBoardWindowVisibleQuery([&roomVisible] { return roomVisible; });
    const Rect programFrame{{10, 20}, {300, 200}};
    const Rect roomFrame{{40, 50}, {640, 480}};
    // The setters report success, and && stops at the first one that fails.
    ASSERT_TRUE(T::setVideoRecordSize(2) && T::setMovieQuality(1) && T::setMovieMouse(0) &&
                T::setVideoRecordFrame(programFrame));

    roomVisible = true;
    ASSERT_TRUE(T::setVideoRecordSize(1) && T::setMovieQuality(2) && T::setMovieMouse(2) &&
                T::setVideoRecordFrame(roomFrame));
    EXPECT_EQ(T::videoRecordSize(), 1u);
    EXPECT_EQ(T::movieQuality(), 2u);
    EXPECT_EQ(T::movieMouse(), 2u);
    EXPECT_EQ(T::videoRecordFrame(), roomFrame);
    // T picks its keys by asking the query, while P reads the program's keys even with the room
    // visible. Comparing the two shows where the writes above went.
    EXPECT_EQ(P::videoRecordSize(), 2u) << "the program's key is left alone";
    EXPECT_EQ(P::movieQuality(), 1u);
    EXPECT_EQ(P::movieMouse(), 0u);
    EXPECT_EQ(P::videoRecordFrame(), programFrame);

    // Nothing is written between hiding the window and reading, so the old values return only
    // because the program's keys were never touched.
    roomVisible = false;
    EXPECT_EQ(T::videoRecordSize(), 2u);
    EXPECT_EQ(T::movieQuality(), 1u);
    EXPECT_EQ(T::movieMouse(), 0u);
    EXPECT_EQ(T::videoRecordFrame(), programFrame);

    // The query refers to a local variable, so it has to be removed before this test returns.
    T::setCloudBoardWindowVisibleQuery(nullptr);
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}

// ---- Sticky-note stroke JSON -------------------------------------------------

StickyNoteStroke stroke(uint64_t penColor,
                        std::initializer_list<std::pair<double, double>> points) {
    // ordered_json keeps keys in the order of insertion, so each point is written as X, Y, P and
    // the expected text can be compared letter by letter.
    Json list = Json::array();
    for (const auto& [x, y] : points) list.push_back(Json{{"X", x}, {"Y", y}, {"P", 0.5}});
    return {penColor, Json{{"Points", list}}};
}

TEST(StickyNoteJson, ExactTextForSmallInputs) {
    // The result is not used; the call makes sure that the shared instance is made with the
    // language set, even when this test runs alone.
    tools();
    // The part that all cases begin with. It ends after a comma, so each case goes on with either
    // Color or StrokeList.
    const std::string envelope =
        R"({"Tag":"stickynote","Height":29600,"Width":42000,"Version":"1.3.0.0","Model":"Q9H",)";
    // Color comes from the first stroke only: 8 is 0xE74C3C and gives "#e74c3c", while the 3 of
    // the second stroke is ignored. A colour without a name, such as 26, still counts. If the
    // first stroke has colour 0, the key is left out, even though the next one has 9. Whole
    // numbers appear without a fraction: the double 1 becomes 1, where nlohmann's own dump() would
    // write 1.0.
    const struct {
        const char* name;
        std::vector<StickyNoteStroke> strokes;
        std::string json;
    } cases[] = {
        {"no strokes", {}, envelope + R"("StrokeList":[]})"},
        {"two strokes, the first one's colour",
         {stroke(8, {{1, 2}, {3.5, 41999}}), stroke(3, {{10, 20}})},
         envelope + R"("Color":"#e74c3c","StrokeList":[{"Points":[{"X":1,"Y":2,"P":0.5},)"
                    R"({"X":3.5,"Y":41999,"P":0.5}]},{"Points":[{"X":10,"Y":20,"P":0.5}]}]})"},
        {"a colour without a name",
         {stroke(26, {})},
         envelope + R"("Color":"#ff9898","StrokeList":[{"Points":[]}]})"},
        {"first stroke without colour",
         {stroke(0, {{0, 0}}), stroke(9, {})},
         envelope + R"("StrokeList":[{"Points":[{"X":0,"Y":0,"P":0.5}]},{"Points":[]}]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SXToolController::strokeJsonStringForStrokeModels(c.strokes), c.json) << c.name;
    }
}

// JSON has no form for NaN or infinity, and nlohmann's dump() would quietly write null for them.
// The byte 0xFF never occurs in UTF-8, and dump() throws on it by default. All three must end in
// an empty result, not in altered text or an exception.
TEST(StickyNoteJson, StrokesThatAreNoJsonGiveNoText) {
    auto withX = [](double x) { return Json{{"Points", Json::array({Json{{"X", x}}})}}; };
    const StickyNoteStroke notFinite{1, withX(std::nan(""))};
    const StickyNoteStroke infinite{1, withX(std::numeric_limits<double>::infinity())};
    const StickyNoteStroke badText{1, Json{{"Name", "bad \xFF"}}};
    for (const auto& s : {notFinite, infinite, badText}) {
        EXPECT_FALSE(SXToolController::strokeJsonStringForStrokeModels(std::vector{s}));
    }
}

// ---- Text encryption and the device code ------------------------------------------

// What the Leafnib service does with the text: undo the line breaks and the
// base64, then decrypt with the key text made from the shared phrase.
std::optional<std::string> decryptAsThePeerDoes(std::string text) {
    // Each step that fails gives nullopt, which equals no expected text, so the caller's
    // comparison fails.
    std::erase(text, '\r');
    std::erase(text, '\n');
    const auto cipher = dataWithBase64EncodedStandardString(text);
    if (!cipher) return std::nullopt;
    // The key is the base64 text itself, taken as characters and not decoded again.
    const std::string keyText = base64EncodedStandardString(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kEncryptionKeyPhrase.data()),
                                 kEncryptionKeyPhrase.size()));
    // 24 characters are 192 bits. Base64 gives that length for a phrase of 16 to 18 bytes, so a
    // phrase outside this range would change the key size.
    if (keyText.size() != 24) return std::nullopt;  // must select AES-192
    // ECB uses no initialisation vector, so the cipher text and the key are all that is needed.
    const auto plain = AESDecryptDataWithKey(*cipher, keyText, kCryptPKCS7Padding | kCryptECBMode);
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

TEST(TextEncryption, Base64LinesOf64AndThePeerReadsItBack) {
    const struct {
        size_t textBytes;
        size_t cipherBytes;
    } cases[] = {{0, 16}, {15, 16}, {16, 32}, {47, 48}, {48, 64}, {100, 112}};
    // PKCS7 always adds 1 to 16 bytes, so a text that fills its blocks grows by a whole one: 15
    // bytes give 16, but 16 give 32. The 47-byte row gives 48 cipher bytes and exactly 64
    // characters, one full line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textBytes);
        std::string text;
        for (size_t i = 0; i < c.textBytes; ++i) text += char('a' + i % 26);
        const auto encrypted = SXToolController::encryptString(text);
        ASSERT_TRUE(encrypted.has_value());

        // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes give 24, 112 give
        // 152.
        const size_t chars = (c.cipherBytes + 2) / 3 * 4;
        std::string expectedShape;  // 'x' for a base64 character
        for (size_t i = 0; i < chars; ++i) {
            // A break comes before the next character and never at the end: 64 characters have
            // none, 152 make lines of 64, 64 and 24.
            if (i > 0 && i % 64 == 0) expectedShape += "\r\n";
            expectedShape += 'x';
        }
        std::string shape = *encrypted;
        for (char& ch : shape) {
            // Everything but line breaks becomes x, including '=' padding, so only the layout is
            // compared here; the content is checked by decrypting.
            if (ch != '\r' && ch != '\n') ch = 'x';
        }
        EXPECT_EQ(shape, expectedShape);
        EXPECT_EQ(decryptAsThePeerDoes(*encrypted), text);
    }
    const std::string unicode = "H\xC3\xA4ndler \xE2\x9C\x93";
    EXPECT_EQ(decryptAsThePeerDoes(*SXToolController::encryptString(unicode)), unicode);
    // ECB is deterministic: equal texts give equal codes.
    EXPECT_EQ(SXToolController::encryptString("same"), SXToolController::encryptString("same"));
}

TEST(TextEncryption, DeviceCodeIsTheMachinesUuidEncrypted) {
    test::TempDir root;
    // System files are looked up below this empty directory, so the result does not depend on the
    // machine running the test.
    test::ScopedEnv systemRoot("SX_SYSTEM_ROOT", root.path().string());
    ASSERT_FALSE(VXSupportController::systemUUID().has_value());
    EXPECT_FALSE(SXToolController::scribbixHardwareIDCode().has_value());

    std::filesystem::create_directories(root / "sys/class/dmi/id");
    // The file appears after a lookup has already failed, so the next one has to read again and
    // not remember the miss.
    test::writeFile(root / "sys/class/dmi/id/product_uuid",
                    "4c4c4544-0042-3510-8051-b7c04f4e3132\n");
    const auto uuid = VXSupportController::systemUUID();
    // The file has lower case and a final newline; the UUID comes back in upper case and trimmed.
    ASSERT_EQ(uuid, "4C4C4544-0042-3510-8051-B7C04F4E3132");
    const auto code = SXToolController::scribbixHardwareIDCode();
    ASSERT_TRUE(code.has_value());
    // Comparing two separate encryptions works only because equal texts give equal codes.
    EXPECT_EQ(code, SXToolController::encryptString(*uuid));
    EXPECT_EQ(decryptAsThePeerDoes(*code), uuid);
}

}  // namespace
