/*
 * Checks PreferenceController against a hand-written table of settings, so that a changed key
 * text, default, launch value or empty-text rule shows up as a failure. keyTable makes one Row per
 * setting, whose get and set wrap the typed accessors in PropertyValue, and loops over the rows
 * then treat all kinds alike. The PreferenceStore fixture puts a temporary settings file and an
 * in-memory secret store behind the controller's static functions, and has to do so before a test
 * touches a setting. Further tests cover hot keys, recent colours, damaged values and the moving
 * of secrets.
 */
#include "app/foundation/PreferenceController.h"
#include "app/foundation/PreferenceSecrets.h"
#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>

#include "app/foundation/BuildSettings.h"
#include "tests/support/MemorySecretStore.h"
#include "platform/SettingsDomain.h"
#include "tests/app/foundation/PreferenceTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace sx;
namespace fs = std::filesystem;
using P = PreferenceController;
using Array = PropertyValue::Array;
using Keys = std::vector<std::string>;

namespace {

// ---- The key table, written out independently of the code under test ---------

enum class Kind { Bool, Int, Uint, Text, Rect, Colors, Data, Real };
// What setting "" does: keeps it as a value, leaves the old value alone, or removes the key. None
// marks rows that are not text; the empty-text test reports a text row that still has it.
enum class TextSetter { None, StoresEmpty, IgnoresEmpty, RemovesOnEmpty };

// One setting and what is expected of it. A registered value is a default that is not written to
// the file and yields to a stored value; a launch value is written by setDefaultPreference and so
// replaces what the user had stored.
struct Row {
    std::string key;
    Kind kind;
    PropertyValue registered;  // absent: nothing registered
    PropertyValue launch;      // absent: not written at launch
    std::function<PropertyValue()> get;
    std::function<void(const PropertyValue&)> set;
    TextSetter textSetter = TextSetter::None;
    // True when the value belongs in the secret store and must not be found in the settings
    // domain.
    bool secure = false;
};

// Turns an absent text into a null PropertyValue, so that comparisons keep "no text" apart from
// the empty text.
PropertyValue optionalText(const std::optional<std::string>& s) {
    return s ? PropertyValue(*s) : PropertyValue();
}

// The setter's bool result is dropped, since the tests judge by what is stored. asBool is
// dereferenced unchecked, so set must be given a value of the row's own kind; the same holds for
// the other row makers.
Row boolRow(std::string key, bool (*get)(), bool (*set)(bool), PropertyValue registered = {},
            PropertyValue launch = {}) {
    return {std::move(key),
            Kind::Bool,
            registered,
            launch,
            [get] { return PropertyValue(get()); },
            [set](const PropertyValue& v) { set(*v.asBool()); }};
}

// The cast to signed lets the missing value compare as a plain number: kMissingInteger is
// 18446744073709551517 as uint64_t and becomes -99 here, which is what absentReading returns for
// this kind.
Row intRow(std::string key, uint64_t (*get)(), bool (*set)(uint64_t), int registered,
           PropertyValue launch = {}) {
    return {std::move(key),
            Kind::Int,
            PropertyValue(registered),
            launch,
            [get] { return PropertyValue(static_cast<long long>(get())); },
            [set](const PropertyValue& v) { set(static_cast<uint64_t>(*v.asInteger())); }};
}

// Takes std::function instead of function pointers, so a row can pass a lambda that converts, as
// the 32-bit audio device number does. Values stay unsigned in both directions, because the stored
// form is compared with its kind.
Row uintRow(std::string key, std::function<uint64_t()> get, std::function<void(uint64_t)> set,
            PropertyValue registered = {}) {
    return {std::move(key),
            Kind::Uint,
            registered,
            {},
            [get] { return PropertyValue(static_cast<unsigned long long>(get())); },
            [set](const PropertyValue& v) { set(*v.asUnsigned()); }};
}

// setter has no default, so a new text row must state what an empty text does. The setters come in
// as std::function<void(...)>, which drops any result they return.
Row textRow(std::string key, std::optional<std::string> (*get)(),
            std::function<void(const std::optional<std::string>&)> set, TextSetter setter,
            PropertyValue registered = {}, PropertyValue launch = {}, bool secure = false) {
    return {std::move(key),
            Kind::Text,
            registered,
            launch,
            [get] { return optionalText(get()); },
            [set](const PropertyValue& v) { set(*v.asString()); },
            setter,
            secure};
}

// Rectangles are compared in their text form. rectFromString is dereferenced unchecked, so set
// needs a text that parses.
Row rectRow(std::string key, Rect (*get)(), bool (*set)(const Rect&)) {
    return {std::move(key),
            Kind::Rect,
            {},
            {},
            [get] { return PropertyValue(toString(get())); },
            [set](const PropertyValue& v) { set(*rectFromString(*v.asString())); }};
}

// The entries go in as unsigned, the kind in which the recent colours are stored. A plain int
// entry could fail a comparison that includes the kind.
PropertyValue colorArray(std::initializer_list<unsigned> colors) {
    Array a;
    for (unsigned c : colors) a.emplace_back(c);
    return a;
}

// uint64_t is unsigned long on some platforms and unsigned long long on others; the cast picks the
// same PropertyValue constructor on all of them.
PropertyValue number(uint64_t value) {
    return PropertyValue(static_cast<unsigned long long>(value));
}

// The recent colours as read, in their stored form.
PropertyValue recentColorsRead() {
    // An absent list comes out as an empty array here. value_or returns its vector by value, so
    // the loop keeps that vector alive although the optional it came from is already gone.
    Array a;
    for (uint64_t c : PreferenceController::recentColors().value_or(std::vector<uint64_t>{}))
        a.emplace_back(static_cast<unsigned>(c));
    return a;
}

constexpr auto Stores = TextSetter::StoresEmpty;
constexpr auto Ignores = TextSetter::IgnoresEmpty;
constexpr auto Removes = TextSetter::RemovesOnEmpty;
// The null value. In the table it means that nothing is registered, or that nothing is written at
// launch, depending on its position.
const PropertyValue None;
const PropertyValue Yes(true);
const PropertyValue No(false);

// Every setting: key text, kind, registered value, launch value.
std::vector<Row> keyTable(const std::string& documents) {
    // Where a row ends in two values, the first is registered and the second is written at launch.
    // Yes alone is a default the user can override; the 2, 2 of the tool state means that a stored
    // 7 reads 2 again after a relaunch. The key texts must stay exactly as they are, even where
    // the accessor has a different name, since a stored value is found by that text alone.
    return {
        boolRow("SX_DisplayToolBarButtonTitle", P::displayToolBarButtonTitle,
                P::setDisplayToolBarButtonTitle, Yes),
        boolRow("VXUpdate_AutoUpdateOnOff", P::autoUpdate, P::setAutoUpdate, Yes),
        boolRow("SX_HideToolBar", P::hideToolBar, P::setHideToolBar, Yes),
        textRow("SX_SavingMovieFolderPath", P::savingMovieFolderPath, P::setSavingMovieFolderPath,
                Stores, documents),
        textRow("SX_SavingScreenshotFolderPath", P::savingScreenshotFolderPath,
                P::setSavingScreenshotFolderPath, Stores, documents),
        intRow("SX_SettingKey_ToolState", P::toolState, P::setToolState, 2, 2),
        intRow("SX_SettingKey_InsertObjectType", P::insertObjectType, P::setInsertObjectType, 3, 3),
        boolRow("SX_SettingKey_ContinueInsertingPolygon", P::continueInsertingPolygon,
                P::setContinueInsertingPolygon, Yes),
        intRow("SX_SettingKey_BoardType", P::boardType, P::setBoardType, 2, 2),
        intRow("SX_SettingKey_NowUseBoardType", P::nowUseBoardType, P::setNowUseBoardType, 0, 0),
        textRow("SX_ConnectURLLink", P::connectURLLink, P::setConnectURLLink, Ignores,
                kCloudBoardServerURL),
        textRow("SX_LaefnibURLLink", P::lefnibURLLink, P::setLefnibURLLink, Ignores,
                kLeafnibURLFormat),
        intRow("SX_SettingKey_PenSize", P::penSize, P::setPenSize, 3),
        intRow("SX_SettingKey_PenType", P::penType, P::setPenType, 0, 0),
        intRow("SX_SettingKey_PenColor", P::penColor, P::setPenColor, 9),
        intRow("SX_SettingKey_PostItNotePenColor", P::postItNotePenColor, P::setPostItNotePenColor,
               23),
        intRow("SX_SettingKey_Eraser", P::eraserSize, P::setEraserSize, 2, 2),
        {"SX_SettingKey_RecentColors", Kind::Colors, colorArray({9, 14, 1, 4, 23, 19}), None,
         [] {
             auto c = P::recentColors();
             // No list stays null instead of becoming an empty array, which is what absentReading
             // expects for colours before the launch.
             if (!c) return PropertyValue();
             Array a(c->begin(), c->end());
             return PropertyValue(a);
         },
         [](const PropertyValue& v) {
             std::vector<uint64_t> c;
             // Each entry must be readable as unsigned, which holds for the list that userValue
             // supplies.
             for (const auto& e : *v.asArray()) c.push_back(*e.asUnsigned());
             P::setRecentColors(c);
         }},
        {"SX_SettingKey_screenshotDataFilePermission", Kind::Data, None, None,
         [] {
             auto d = P::screenshotFilePermission();
             // Empty bytes remain a value; an absent permission alone becomes null.
             return d ? PropertyValue(*d) : PropertyValue();
         },
         [](const PropertyValue& v) { P::setScreenshotFilePermissionData(*v.asData()); }},
        textRow("SX_SettingKey_DeviceID", P::cameraDeviceID, P::setCameraDeviceID, Removes),
        textRow("SX_SettingKey_DeviceName", P::cameraDeviceName, P::setCameraDeviceName, Removes),
        intRow("SX_SettingKey_DeviceLocation", P::deviceLocation, P::setDeviceLocation, 2),
        intRow("SX_SettingKey_MovieViewShape", P::movieViewShape, P::setMovieViewShape, 0),
        boolRow("SX_SettingKey_MirrorVideo", P::mirrorVideo, P::setMirrorVideo),
        intRow("SX_SettingKey_MovieQuality", P::movieQuality, P::setMovieQuality, 2),
        intRow("SX_SettingKey_VideoRecordSize", P::videoRecordSize, P::setVideoRecordSize, 2),
        rectRow("SX_SettingKey_VideoRecordFrame", P::videoRecordFrame, P::setVideoRecordFrame),
        intRow("SX_SettingKey_MovieMouse", P::movieMouse, P::setMovieMouse, 0),
        boolRow("SX_SettingKey_PrepareCountDown", P::prepareCountdownInVideo,
                P::setPrepareCountdownInVideo, Yes),
        uintRow("SX_SettingKey_MovieQualityInCloudBoard", P::movieQualityInCloudBoard,
                P::setMovieQualityInCloudBoard),
        uintRow(
            "SX_SettingKey_VideoRecordSizeInCloudBoard",
            [] { return static_cast<uint64_t>(P::videoRecordSizeInCloudBoard()); },
            P::setVideoRecordSizeInCloudBoard, PropertyValue(1u)),
        rectRow("SX_SettingKey_VideoRecordFrameInCloudBoard", P::videoRecordFrameInCloudBoard,
                P::setVideoRecordFrameInCloudBoard),
        uintRow("SX_SettingKey_MovieMouseInCloudBoard", P::movieMouseInCloudBoard,
                P::setMovieMouseInCloudBoard),
        textRow("SX_SettingKey_AudioInputUniqueID", P::audioInputUniqueID, P::setAudioInputUniqueID,
                Removes),
        uintRow(
            "SX_SettingKey_AudioInputDeviceID", [] { return uint64_t{P::audioInputDeviceID()}; },
            [](uint64_t v) { P::setAudioInputDeviceID(static_cast<uint32_t>(v)); }),
        textRow("SX_SettingKey_AudioOutputUniqueID", P::audioOutputUniqueID,
                P::setAudioOutputUniqueID, Removes),
        intRow("SX_SettingKey_RecordAudioChoice", P::recordAudioChoice, P::setRecordAudioChoice, 1),
        {"SX_SettingKey_AudioInputVolume", Kind::Real, PropertyValue(0.5), None,
         [] { return PropertyValue(P::audioInputVolume()); },
         [](const PropertyValue& v) { P::setAudioInputVolume(*v.asReal()); }},
        textRow("SX_SettingKey_InviterCloudBoardRoomID", P::inviterCloudBoardRoomID,
                P::setInviterCloudBoardRoomID, Removes),
        textRow("SX_SettingKey_CloudBoardRoomID", P::cloudBoardRoomID, P::setCloudBoardRoomID,
                Removes),
        textRow("SX_SettingKey_CurCloudBoardRoomID", P::curCloudBoardRoomID,
                P::setCurCloudBoardRoomID, Removes),
        textRow("SX_SettingKey_CloudBoardShareURL", P::shareCloudBoardURL, P::setShareCloudBoardURL,
                Removes),
        textRow("SX_SettingKey_CloudBoardAccountID", P::cloudBoardAccountID,
                P::setCloudBoardAccountID, Removes),
        textRow("SX_SettingKey_CloudBoardPassword", P::cloudBoardPassword, P::setCloudBoardPassword,
                Removes, None, None, /*secure=*/true),
        boolRow("SX_SettingKey_DisplayCloudBoardInvitedMsg", P::displayCloudBoardInvitedMsg,
                P::setDisplayCloudBoardInvitedMsg, Yes),
        boolRow("SX_SettingKey_CloudBoardMicrophoneEnable", P::cloudBoardMicrophoneEnable,
                P::setCloudBoardMicrophoneEnable, Yes),
        boolRow("SX_SettingKey_CloudBoardPasswordEnable", P::cloudBoardCameraEnable,
                P::setCloudBoardCameraEnable),
        textRow("SX_SettingKey_CloudBoardAccountName", P::cloudBoardAccountName,
                P::setCloudBoardAccountName, Removes),
        boolRow("SX_SettingKey_DisplayScreenshotGuideFromCloudBoard",
                P::displayScreenshotGuideFromCloudBoard, P::setDisplayScreenshotGuideFromCloudBoard,
                Yes),
        textRow("SX_AuthenticationAccountToken", P::authenticationAccountToken,
                P::setAuthenticationAccountToken, Removes, None, kAccountTokenPlaceholder,
                /*secure=*/true),
        boolRow("SX_QueryAuthencationAccountLogin", P::queryAuthencationAccountLogin,
                P::setQueryAuthencationAccountLogin, No, No),
        textRow("SX_SettingKey_CloudBoardSupportVersion", P::cloudBoardMinimumAPIVersion,
                P::setCloudBoardMinimumAPIVersion, Stores, None, "2.0.0"),
        boolRow("SX_SettingKey_DisplayPostItNotes", P::displayPostItNoteGuide,
                P::setDisplayPostItNoteGuide, Yes),
        boolRow("SX_SettingKey_QueryImageinkToHandwriting", P::queryImageinkToHandwriting,
                P::setQueryImageinkToHandwriting, Yes),
        uintRow("SX_SettingKey_screenAnnotationBoardChoice", P::screenAnnotationBoardChoice,
                P::setLeaveScreenAnnotationBoardChoice),
        boolRow("SX_SettingKey_QueryBeforeClosePostItNote", P::queryBeforeClosePostItNote,
                P::setQueryBeforeClosePostItNote, Yes),
        intRow("SX_SettingKey_MaximumPostItNoteCount", P::maximumPostItNoteCount,
               P::setMaximumPostItNoteCount, 10),
        boolRow("SX_SettingKey_ImmediateRecordInImageInk", P::immediateRecordInImageInk,
                P::setImmediateRecordInImageInk),
        boolRow("SX_SettingKey_CameraOnInImageInk", P::cameraOnInImageInk,
                P::setCameraOnInImageInk),
        boolRow("SX_SettingKey_ShowRecordSettingImageInkWindow", P::showRecordSettingImageInkWindow,
                P::setShowRecordSettingImageInkWindow, Yes),
        uintRow("SX_SettingKey_SXIIVVSSelection", P::preferSelection, P::setPreferSelection,
                PropertyValue(1u)),
        uintRow("SX_SettingKey_ToolBarPostItNoteType", P::toolBarPostItNoteType,
                P::setToolBarPostItNoteType, PropertyValue(0u)),
        boolRow("SX_SettingKey_FirstShowGuidInImageInk", P::firstShowGuideInImageInk,
                P::setFirstShowGuideInImageInk, Yes),
        textRow("SX_SettingKey_AnalyticsServerURL", P::analyticsServerURL, P::setAnalyticsServerURL,
                Ignores, kAnalyticsServerURL),
    };
}

// What a setting reads when nothing is stored or registered.
PropertyValue absentReading(Kind kind) {
    // These are the getters' own fallbacks, used when neither the file nor a registration has the
    // key.
    switch (kind) {
        case Kind::Bool:
            return false;
        case Kind::Int:
            // P::kMissingInteger after the signed cast in intRow.
            return -99;
        case Kind::Uint:
            return 0u;
        case Kind::Rect:
            // The zero rectangle as toString writes it, because rectRow compares texts.
            return "{{0, 0}, {0, 0}}";
        case Kind::Real:
            return 0.0;
        default:
            // Text, Colors and Data have optional getters, so for them absent reads as null.
            return {};
    }
}

// A value no default and no launch value has; also the form it is stored in.
PropertyValue userValue(const Row& row) {
    switch (row.kind) {
        case Kind::Bool:
            // The opposite of the registered value: Yes gives false, No gives true. With nothing
            // registered it is true, since false is already the absent reading.
            return row.registered.isNull() || !*row.registered.asBool();
        case Kind::Int:
        case Kind::Uint: {
            // Inside each setting's range, away from its default and its
            // launch value.
            static const std::map<std::string, unsigned> kSmallRanges = {
                {"SX_SettingKey_BoardType", 4},
                {"SX_SettingKey_NowUseBoardType", 3},
                {"SX_SettingKey_PenType", 3},
                {"SX_SettingKey_Eraser", 1},
                {"SX_SettingKey_DeviceLocation", 1},
                {"SX_SettingKey_MovieViewShape", 1},
                {"SX_SettingKey_MovieQuality", 1},
                {"SX_SettingKey_MovieMouse", 1},
                {"SX_SettingKey_RecordAudioChoice", 3},
                {"SX_SettingKey_MovieQualityInCloudBoard", 1},
                {"SX_SettingKey_MovieMouseInCloudBoard", 1},
                {"SX_SettingKey_screenAnnotationBoardChoice", 1},
                {"SX_SettingKey_SXIIVVSSelection", 0},
                {"SX_SettingKey_ToolBarPostItNoteType", 1},
            };
            auto it = kSmallRanges.find(row.key);
            // The fallback 7 has to lie inside the range of each number setting missing from the
            // map and differ from its default. A new setting with a narrower range needs an entry
            // above, otherwise its getter may answer with the default and the round trip fails.
            const unsigned value = it != kSmallRanges.end() ? it->second : 7;
            // Signed for Int and unsigned for Uint, matching the kind that intRow and uintRow read
            // and write.
            if (row.kind == Kind::Int) return static_cast<int>(value);
            return value;
        }
        case Kind::Text:
            // The key is part of the text, so two settings that shared a key or an accessor by
            // mistake would not both read back correctly.
            return "user value of " + row.key;
        case Kind::Rect:
            // Has a negative coordinate and fractions that binary floating point holds exactly, so
            // the text comes back character for character.
            return "{{1.5, -2}, {300, 200.25}}";
        case Kind::Colors:
            return colorArray({3, 5});
        case Kind::Data:
            return Bytes{1, 2, 3};
        case Kind::Real:
            // Exact in single precision as well. The volume getter goes through float, so a value
            // such as 0.3 would not read back equal.
            return 0.25;
    }
    // Each Kind has returned by now; this gives the function a result on the path a compiler may
    // still see after the switch.
    return {};
}

// ---- Fixture -------------------------------------------------------------------

// A settings file and a keyring of the test's own; relaunch() starts over from
// what the file holds, as a new process would.
class PreferenceStore : public ::testing::Test {
protected:
    // Must stay the first member: the environment variable, the file path and the rows below are
    // initialised from it, and C++ initialises members in the order of their declaration.
    test::TempDir dir;
    // Points the documents folder into the temporary folder, so the two folder settings default to
    // a path that the table can predict.
    test::ScopedEnv documentsEnv{"XDG_DOCUMENTS_DIR", (dir / "Documents").string()};
    fs::path file = dir / "config" / "com.vantorix.Scribbix.plist";
    std::shared_ptr<SettingsDomain> domain;
    // Outlives a relaunch, as a keyring outlives a process. relaunch() replaces the settings
    // domain alone.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Built before SetUp installs the test's domain and store. That works because keyTable only
    // gathers functions and expected values and reads no setting.
    std::vector<Row> rows = keyTable((dir / "Documents").string());

    void SetUp() override {
        // Each test starts with an empty file and no registered defaults; one that needs the
        // defaults calls setDefaultPreference itself.
        open();
        PreferenceController::setSecretStoreForTesting(secrets);
    }
    void TearDown() override {
        // Never leave the shared instance free to open the user's own file.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // The controller's store is static and outlasts the fixture, so it is swapped too and
        // nothing that runs later sees this test's secrets.
        PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
    }
    void open() {
        // A new object has just what the file holds. Defaults registered in the previous domain
        // are gone until setDefaultPreference runs again.
        domain = std::make_shared<SettingsDomain>(file);
        // Comes before the domain is shared, so a file that failed to load is not put behind the
        // controller.
        ASSERT_FALSE(domain->loadError());
        VXSettingsController::setSharedDomainForTesting(domain);
    }
    void relaunch() {
        // The new domain has to be shared first, because setDefaultPreference registers and writes
        // into whichever domain is shared at that moment.
        open();
        PreferenceController::setDefaultPreference();
    }
    // The keyring work started without waiting has had its answers.
    static bool keyringAnswered() {
        // The count is also zero before any work has begun, so call this after the read or launch
        // that starts a move. It returns false when the wait runs out, hence the ASSERT_TRUE
        // around its uses.
        return waitUntil([] { return PreferenceSecrets::pendingWrites() == 0; }, 5);
    }
    std::set<std::string> storedKeys() const {
        // Collects the keys with a stored value; registered defaults are not among them.
        std::set<std::string> keys;
        for (const auto& [key, value] : domain->persistentValues()) keys.insert(key);
        return keys;
    }
};

}  // namespace

// ---- Every key --------------------------------------------------------------------

TEST_F(PreferenceStore, EverySettingIsStoredUnderItsKeyTextAndReadBack) {
    // The keys expected in the file at the end. Comparing whole sets also catches a setter that
    // stores its value correctly and then writes something else besides.
    std::set<std::string> plainKeys;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // No launch has taken place, so no default is registered and a correct reading can come
        // only from the setter.
        const PropertyValue value = userValue(row);
        row.set(value);
        EXPECT_EQ(row.get(), value);
        if (row.secure) {
            // Read straight from the store, under the same key text, so the getter cannot hide a
            // value kept elsewhere.
            EXPECT_EQ(optionalText(secrets->read(row.key)), value);
            EXPECT_FALSE(domain->hasPersistentValue(row.key));
        } else {
            EXPECT_EQ(domain->value(row.key), value) << "stored form, kind included";
            plainKeys.insert(row.key);
        }
    }
    EXPECT_EQ(storedKeys(), plainKeys) << "no setter writes under another key";
}

// setDefaultPreference is deliberately not called, as a default would mask the getter's own
// fallback: the pen colour reads -99 here and 9 after a launch.
TEST_F(PreferenceStore, BeforeLaunchEverySettingReadsItsAbsentValue) {
    for (const Row& row : rows) {
        EXPECT_EQ(row.get(), absentReading(row.kind)) << row.key;
    }
}

TEST_F(PreferenceStore, LaunchRegistersTheDefaultsAndStoresOnlyTheLaunchValues) {
    PreferenceController::setDefaultPreference();

    // Starts with the keys that launch writes but the table lacks: the two eraser hot keys and the
    // twelve board hot keys. The loop adds the rows that have a launch value.
    std::set<std::string> expectedStored = {"100009", "100010"};
    for (int board = 1001; board <= 1012; ++board) expectedStored.insert(std::to_string(board));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // A launch value comes before a registered one, and that before the absent reading: the
        // eraser gives 2, the pen size 3, mirrorVideo false. The last branch returns a temporary,
        // so the whole expression yields a temporary that the reference keeps alive.
        const PropertyValue& expected = !row.launch.isNull()       ? row.launch
                                        : !row.registered.isNull() ? row.registered
                                                                   : absentReading(row.kind);
        EXPECT_EQ(row.get(), expected);
        if (row.secure) {
            // Holds for the account token too, although it has a launch value: that value goes to
            // the secret store and the domain must not know the key in any form.
            EXPECT_FALSE(domain->contains(row.key));
            continue;
        }
        EXPECT_EQ(domain->contains(row.key), !row.registered.isNull() || !row.launch.isNull())
            << "registered exactly where the table says";
        if (!row.launch.isNull()) expectedStored.insert(row.key);
    }
    EXPECT_EQ(storedKeys(), expectedStored) << "a registration never reaches the file";
    // A second domain reads the file afresh, which shows that the values are already on disk
    // without any explicit save.
    EXPECT_EQ(SettingsDomain(file).persistentValues(), domain->persistentValues());
}

TEST_F(PreferenceStore, RelaunchWritesTheLaunchValuesAndKeepsEveryOtherValue) {
    PreferenceController::setDefaultPreference();
    // Gives each setting a value unlike its launch value. Afterwards a tool state of 7 is back at
    // 2, while a pen size of 7 has survived.
    for (const Row& row : rows) row.set(userValue(row));

    relaunch();
    for (const Row& row : rows) {
        EXPECT_EQ(row.get(), row.launch.isNull() ? userValue(row) : row.launch) << row.key;
    }
}

TEST_F(PreferenceStore, TextSettersKeepRemoveOrIgnoreAnEmptyText) {
    for (const Row& row : rows) {
        if (row.kind != Kind::Text) continue;
        SCOPED_TRACE(row.key);
        auto set = [&](const std::string& text) { row.set(PropertyValue(text)); };
        // Looks at the place of storage directly, since a getter could turn a stored empty text
        // into something else.
        auto stored = [&]() -> std::optional<std::string> {
            return row.secure ? secrets->read(row.key) : domain->stringValue(row.key);
        };
        set("kept");
        set("");
        // "kept" was set before "", so the three outcomes differ: an empty text, the old text, or
        // nothing.
        switch (row.textSetter) {
            case TextSetter::StoresEmpty:
                EXPECT_EQ(row.get(), PropertyValue(""));
                EXPECT_EQ(stored(), "");
                break;
            case TextSetter::IgnoresEmpty:
                EXPECT_EQ(row.get(), PropertyValue("kept"));
                EXPECT_EQ(stored(), "kept");
                break;
            case TextSetter::RemovesOnEmpty:
                // Null rather than a default, because this test has no launch and so nothing is
                // registered.
                EXPECT_EQ(row.get(), PropertyValue());
                EXPECT_EQ(stored(), std::nullopt);
                break;
            case TextSetter::None:
                // Catches a Row written out by hand with Kind::Text, where the field keeps its
                // default; textRow itself demands a rule.
                ADD_FAILURE() << "text row without a setter class";
        }
    }
}

TEST_F(PreferenceStore, AnAbsentTextNeverStoresAndRemovesOnlyWhereEmptyRemoves) {
    // One setting of each class. The folder path shows why nullopt is tested apart from "": it
    // stores an empty text but leaves the old path in place for an absent one.
    P::setSavingMovieFolderPath("/kept");
    P::setSavingMovieFolderPath(std::nullopt);
    EXPECT_EQ(P::savingMovieFolderPath(), "/kept");
    P::setConnectURLLink("https://example.test");
    P::setConnectURLLink(std::nullopt);
    EXPECT_EQ(P::connectURLLink(), "https://example.test");
    P::setCameraDeviceID("camera");
    P::setCameraDeviceID(std::nullopt);
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_DeviceID"));
}

// ---- Integers -----------------------------------------------------------------------

TEST_F(PreferenceStore, MinusNinetyNineIsTheMissingIntegerAndCannotBeStored) {
    EXPECT_EQ(P::penColor(), P::kMissingInteger) << "before launch";
    // The getters return uint64_t, so the missing value is -99 wrapped round to 2^64 - 99.
    EXPECT_EQ(P::kMissingInteger, static_cast<uint64_t>(-99));
    PreferenceController::setDefaultPreference();
    EXPECT_EQ(P::penColor(), 9u);

    P::setPenColor(5);
    // Storing -99 would make a present value look missing, so the setter refuses it and the 5
    // stays.
    P::setPenColor(static_cast<uint64_t>(-99));
    EXPECT_EQ(P::penColor(), 5u);
    EXPECT_EQ(domain->integerValue("SX_SettingKey_PenColor"), 5);
    P::setPenColor(static_cast<uint64_t>(-98));
    // Reads the stored number itself, since the getter may replace one that lies outside the range
    // of the setting.
    EXPECT_EQ(domain->integerValue("SX_SettingKey_PenColor"), -98) << "only -99 is refused";
}

TEST_F(PreferenceStore, PostItPenColourZeroStoresTwentyThree) {
    // Without a launch there is no registered 23, so the number found in the file must come from
    // the setter.
    P::setPostItNotePenColor(0);
    EXPECT_EQ(domain->integerValue("SX_SettingKey_PostItNotePenColor"), 23);
    P::setPostItNotePenColor(4);
    EXPECT_EQ(P::postItNotePenColor(), 4u);
}

TEST_F(PreferenceStore, EveryLaunchStartsWithEraserKindTwo) {
    // Covers values other than 2 and no value at all. The launch value has to win in each case, so
    // a relaunch does not preserve an earlier choice of eraser.
    for (std::optional<uint64_t> before : {std::optional<uint64_t>(0), std::optional<uint64_t>(1),
                                           std::optional<uint64_t>(5), std::optional<uint64_t>()}) {
        SCOPED_TRACE(before ? std::to_string(*before) : "nothing stored");
        if (before) {
            P::setEraserSize(*before);
        } else {
            // The relaunch of the previous round stored 2, so there is a value to take away here.
            EXPECT_TRUE(domain->remove("SX_SettingKey_Eraser"));
        }
        relaunch();
        EXPECT_EQ(P::eraserSize(), 2u);
    }
    // With the launch value removed, the registered default shows through; until then the stored 2
    // would hide a wrong one.
    EXPECT_TRUE(domain->remove("SX_SettingKey_Eraser"));
    EXPECT_EQ(P::eraserSize(), 2u) << "the later registration (2) replaced the earlier one (5)";
}

// ---- Hot keys -------------------------------------------------------------------------

const std::map<uint64_t, Keys>& toolHotkeyDefaults() {
    // An empty list is a hot key without keys and differs from a number that is not in the table:
    // 100034 reads as an empty list, 100008 as nullopt. The order inside a list counts, because
    // the vectors are compared element by element.
    static const std::map<uint64_t, Keys> table = {
        {100001, {"⌥", "0"}},
        {100002, {"⌥", "1"}},
        {100003, {"⌃", "⇧", "a"}},
        {100004, {"⌃", "⇧", "b"}},
        {100005, {"⌃", "⇧", "c"}},
        {100006, {"⌃", "⇧", "d"}},
        {100007, {"⌃", "⇧", "e"}},
        {100009, {}},
        {100010, {}},
        {100011, {"⌃", "⇧", "l"}},
        {100012, {"⌥", "2"}},
        {100013, {"⌥", "3"}},
        {100014, {"⌥", "4"}},
        {100015, {"⌥", "5"}},
        {100016, {"⌥", "6"}},
        {100017, {"⌥", "t"}},
        {100018, {"⌥", "d"}},
        {100019, {"⌘", "z"}},
        {100020, {"⌃", "⇧", "w"}},
        {100021, {"⌃", "⇧", "x"}},
        {100022, {"⌃", "⇧", "q"}},
        {100023, {"⌥", "p"}},
        {100024, {"⌥", "s"}},
        {100025, {"⌥", "m"}},
        {100026, {"⌥", "r"}},
        {100027, {"⌥", "⇧", "p"}},
        {100028, {"⌥", "⇧", "r"}},
        {100029, {"⌃", "⇧", "1"}},
        {100030, {"⌃", "⇧", "2"}},
        {100031, {"⌃", "⇧", "3"}},
        {100032, {"⌃", "⇧", "4"}},
        {100033, {"⌃", "⇧", "5"}},
        {100034, {}},
        {100035, {"⌃", "⇧", "y"}},
        {100036, {"⌃", "⇧", "m"}},
    };
    return table;
}

const std::map<uint64_t, Keys>& boardHotkeys() {
    // Launch writes these lists to the file, while most of the tool defaults are just registered.
    // The second entry is a text of digits and is compared as text.
    static const std::map<uint64_t, Keys> table = {
        {1001, {"⇧", "122"}}, {1002, {"⇧", "120"}}, {1003, {"⇧", "99"}},  {1004, {"⇧", "118"}},
        {1005, {"⇧", "96"}},  {1006, {"⇧", "97"}},  {1007, {"⇧", "101"}}, {1008, {"⇧", "109"}},
        {1009, {"⇧", "103"}}, {1010, {"⇧", "111"}}, {1011, {"⇧", "98"}},  {1012, {"⇧", "100"}},
    };
    return table;
}

TEST_F(PreferenceStore, ToolHotkeyDefaultsAreRegisteredAndTheEraserOnesCleared) {
    PreferenceController::setDefaultPreference();
    for (const auto& [hotkey, keys] : toolHotkeyDefaults()) {
        SCOPED_TRACE(hotkey);
        EXPECT_EQ(P::hotkeysForKey(hotkey), keys);
        // 100034 is empty by default as well, but it is merely registered. These two are written
        // as empty lists, which is why they alone have a stored value.
        const bool clearedAtLaunch = hotkey == 100009 || hotkey == 100010;
        EXPECT_EQ(domain->hasPersistentValue(std::to_string(hotkey)), clearedAtLaunch);
    }
    EXPECT_EQ(P::hotkeysForKey(100008), std::nullopt) << "100008 is not a hot key";
}

TEST_F(PreferenceStore, LaunchRewritesBoardAndEraserHotkeysButKeepsToolHotkeys) {
    PreferenceController::setDefaultPreference();
    // Four changes by the user, one of them to an ordinary tool hot key. After the relaunch 100003
    // keeps its new keys, while 1005 is back at ⇧ 96 and both eraser lists are empty.
    P::setHotkeys(Keys{"⌘", "1"}, 100009);
    P::setHotkeys(Keys{"⌘", "2"}, 100010);
    P::setHotkeys(Keys{"⌘", "x"}, 1005);
    P::setHotkeys(Keys{"⌥", "k"}, 100003);

    relaunch();
    EXPECT_EQ(P::hotkeysForKey(100009), Keys{});
    EXPECT_EQ(P::hotkeysForKey(100010), Keys{});
    EXPECT_EQ(P::hotkeysForKey(100003), (Keys{"⌥", "k"}));
    for (const auto& [hotkey, keys] : boardHotkeys()) {
        EXPECT_EQ(P::defaultBoardHotkeysForKey(hotkey), keys) << hotkey;
        // Checks the list in the file too, because the default for a board says nothing about
        // whether the user's keys were overwritten.
        EXPECT_EQ(domain->arrayValue(std::to_string(hotkey)), Array(keys.begin(), keys.end()));
    }
}

TEST_F(PreferenceStore, ResetWritesToolDefaultsButLeavesTheEraserHotkeys) {
    PreferenceController::setDefaultPreference();
    P::setHotkeys(Keys{"⌘", "1"}, 100009);
    P::setHotkeys(Keys{"⌘", "9"}, 100001);
    // The default here is an empty list, so the reset must write that list and not pass over the
    // hot key as having nothing to restore.
    P::setHotkeys(Keys{"⌘", "s"}, 100034);
    P::setHotkeys(Keys{"⌘", "x"}, 1005);

    PreferenceController::resetHotkeys();
    for (const auto& [hotkey, keys] : toolHotkeyDefaults()) {
        SCOPED_TRACE(hotkey);
        // 100010 needs no exception: the launch stored its empty list and the test did not change
        // it, so it meets the checks of the other branch.
        if (hotkey == 100009) {
            EXPECT_EQ(P::hotkeysForKey(hotkey), (Keys{"⌘", "1"}));
        } else {
            EXPECT_EQ(P::hotkeysForKey(hotkey), keys);
            EXPECT_TRUE(domain->hasPersistentValue(std::to_string(hotkey))) << "written";
        }
    }
    EXPECT_EQ(P::hotkeysForKey(1005), (Keys{"⌘", "x"})) << "board hot keys are not reset";
}

TEST_F(PreferenceStore, AnAbsentHotkeyListStoresNothing) {
    // An absent list leaves the old keys alone. Clearing a hot key takes an empty list, which is a
    // value in its own right.
    P::setHotkeys(Keys{"⌥", "q"}, 100017);
    P::setHotkeys(std::nullopt, 100017);
    EXPECT_EQ(P::hotkeysForKey(100017), (Keys{"⌥", "q"}));
}

// ---- Recent colours -------------------------------------------------------------------

TEST_F(PreferenceStore, AddingARecentColourKeepsTheLengthAndPutsItFirst) {
    using Colors = std::vector<uint64_t>;
    struct Case {
        const char* name;
        std::optional<Colors> before;  // absent: the registered list
        uint64_t added;
        std::optional<Colors> after;
    };
    // From 9 14 1 4 23 19, adding 14 lifts it out of second place to the front, and adding 2
    // pushes the 19 off the end. The length never changes, so a list of one is replaced outright
    // and an empty list has no room for the new colour.
    const Case cases[] = {
        {"present moves up", std::nullopt, 14, Colors{14, 9, 1, 4, 23, 19}},
        {"new drops the last", std::nullopt, 2, Colors{2, 9, 14, 1, 4, 23}},
        {"first stays", std::nullopt, 9, Colors{9, 14, 1, 4, 23, 19}},
        {"last moves up", std::nullopt, 19, Colors{19, 9, 14, 1, 4, 23}},
        {"one entry", Colors{5}, 6, Colors{6}},
        {"empty stays empty", Colors{}, 6, Colors{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        PreferenceController::setDefaultPreference();
        // open() reads the same file again, so the list stored by the previous case is still
        // there. Removing it lets the registered default show for the cases that give no list of
        // their own.
        P::setRecentColors(std::nullopt);
        if (c.before) P::setRecentColors(c.before);
        P::addColorToRecentColors(c.added);
        EXPECT_EQ(P::recentColors(), c.after);
    }
}

TEST_F(PreferenceStore, RemovingRecentColoursBringsBackTheDefaultAndNoListStaysNone) {
    // Before a launch there is neither a stored nor a registered list, hence no length to keep,
    // and the call must not create one.
    P::addColorToRecentColors(3);
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_RecentColors")) << "no list, no change";

    PreferenceController::setDefaultPreference();
    P::setRecentColors(std::vector<uint64_t>{1, 2});
    P::setRecentColors(std::nullopt);
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_RecentColors"));
    EXPECT_EQ(P::recentColors(), (std::vector<uint64_t>{9, 14, 1, 4, 23, 19}));
}

// ---- Rectangles and the volume -------------------------------------------------------

TEST_F(PreferenceStore, RectanglesAreStoredInTheirTextFormAndReadBackExactly) {
    // One third and 1e-7 would come back changed if the text form rounded to a few digits, so
    // these values check that it carries full double precision.
    const Rect cases[] = {
        Rect(10.5, -20, 1920, 1080.25),
        Rect(0.1, 1.0 / 3, 1e-7, 12345678.901234),
        Rect(-0.0, 0, 0, 0),
    };
    for (const Rect& r : cases) {
        P::setVideoRecordFrame(r);
        EXPECT_EQ(P::videoRecordFrame(), r) << toString(r);
        P::setVideoRecordFrameInCloudBoard(r);
        EXPECT_EQ(P::videoRecordFrameInCloudBoard(), r) << toString(r);
    }
    // The loop ended on the zero rectangle, so the first case is set again, this time to fix the
    // exact text in the file.
    P::setVideoRecordFrame(Rect(10.5, -20, 1920, 1080.25));
    EXPECT_EQ(domain->stringValue("SX_SettingKey_VideoRecordFrame"),
              "{{10.5, -20}, {1920, 1080.25}}");
    relaunch();
    EXPECT_EQ(P::videoRecordFrame(), Rect(10.5, -20, 1920, 1080.25)) << "through the file";

    // Written through the domain, because the setter takes a Rect and could not produce such
    // texts. A partly valid text is not half used: {{1, 2}, {3}} gives the zero rectangle, not one
    // at 1, 2.
    for (const char* text : {"", "not a rectangle", "{{1, 2}, {3}}"}) {
        EXPECT_TRUE(domain->set("SX_SettingKey_VideoRecordFrame", text));
        EXPECT_EQ(P::videoRecordFrame(), Rect()) << '"' << text << '"';
    }
}

TEST_F(PreferenceStore, AudioVolumeReadsBackThroughSinglePrecision) {
    P::setAudioInputVolume(0.3);
    EXPECT_EQ(domain->realValue("SX_SettingKey_AudioInputVolume"), 0.3) << "stored in full";
    // Rounding happens on reading, not on storing: 0.3 as a float is about 0.3000000119, while the
    // file keeps the double. The relaunch shows the same result from the file.
    EXPECT_EQ(P::audioInputVolume(), static_cast<double>(0.3f));
    EXPECT_NE(P::audioInputVolume(), 0.3);
    relaunch();
    EXPECT_EQ(P::audioInputVolume(), static_cast<double>(0.3f));
}

TEST_F(PreferenceStore, AudioDeviceNumberCanBeRemoved) {
    // The largest 32-bit number, which would turn negative if it passed through a signed 32-bit
    // type.
    P::setAudioInputDeviceID(4294967295u);
    EXPECT_EQ(P::audioInputDeviceID(), 4294967295u);
    P::removeAudioInputDeviceID();
    EXPECT_EQ(P::audioInputDeviceID(), 0u);
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_AudioInputDeviceID"));
}

TEST_F(PreferenceStore, FolderPermissionsKeepTheScreenshotOneOnly) {
    P::setScreenshotFilePermissionData(Bytes{});
    EXPECT_EQ(P::screenshotFilePermission(), Bytes{}) << "empty data is data";
    P::setScreenshotFilePermissionData(std::nullopt);
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_screenshotDataFilePermission"));

    P::setMovieFilePermissionData(Bytes{1, 2});
    EXPECT_EQ(P::movieFilePermission(), std::nullopt);
    // Looks at all stored values, not at one key. The screenshot permission was removed above, so
    // anything left would come from the movie setter.
    EXPECT_TRUE(domain->persistentValues().empty());
}

// ---- Values of the wrong kind in the file -----------------------------------------

TEST_F(PreferenceStore, AValueOfTheWrongKindReadsAsAbsentOrAsTheDefault) {
    PreferenceController::setDefaultPreference();
    struct Case {
        const char* key;
        PropertyValue stored;
        std::function<PropertyValue()> read;
        PropertyValue expected;
    };
    // Settings with a registered default mostly fall back to it: the text "12" is not parsed as a
    // number and the pen colour reads 9. Those without one read as absent, with the exception that
    // a number is accepted as text, 42 as "42". One wrong element spoils a whole list: the hot key
    // reads as absent although it has a default, the recent colours return to theirs.
    const Case cases[] = {
        {"SX_SettingKey_PenColor", "12", [] { return PropertyValue(int(P::penColor())); }, 9},
        {"SX_SettingKey_MirrorVideo", "1", [] { return PropertyValue(P::mirrorVideo()); }, false},
        {"SX_SettingKey_AudioInputVolume", "0.7",
         [] { return PropertyValue(P::audioInputVolume()); }, 0.5},
        {"SX_SettingKey_MovieMouseInCloudBoard", Bytes{1},
         [] { return PropertyValue(unsigned(P::movieMouseInCloudBoard())); }, 0u},
        {"SX_SettingKey_DeviceID", 42, [] { return optionalText(P::cameraDeviceID()); }, "42"},
        {"SX_SettingKey_DeviceName",
         Array{"a"},
         [] { return optionalText(P::cameraDeviceName()); },
         {}},
        {"SX_SettingKey_screenshotDataFilePermission",
         "bytes",
         [] {
             auto d = P::screenshotFilePermission();
             return d ? PropertyValue(*d) : PropertyValue();
         },
         {}},
        {"100003",
         Array{"⌃", 5},
         [] {
             auto k = P::hotkeysForKey(100003);
             return k ? PropertyValue(Array(k->begin(), k->end())) : PropertyValue();
         },
         {}},
        {"SX_SettingKey_RecentColors", Array{9u, "14"},
         recentColorsRead,
         colorArray({9, 14, 1, 4, 23, 19})},
    };
    for (const Case& c : cases) {
        // Set through the domain to get past the typed setters. Each case has its own key, so
        // nothing needs removing in between, and the damaged colour list of the last case is still
        // stored afterwards.
        EXPECT_TRUE(domain->set(c.key, c.stored));
        EXPECT_EQ(c.read(), c.expected) << c.key;
    }
    // Works from the default 9 14 1 4 23 19, the list the getter shows: 1 moves from third place
    // to the front, and the result overwrites the damaged list.
    P::addColorToRecentColors(1);
    EXPECT_EQ(domain->value("SX_SettingKey_RecentColors"),
              PropertyValue(colorArray({1, 9, 14, 4, 23, 19})))
        << "a damaged list gives way to one made from the default";
}

// ---- Numbers out of their range in the file ------------------------------------------

TEST_F(PreferenceStore, ANumberOutOfItsRangeReadsAsTheRegisteredDefault) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* key;
        PropertyValue stored;
        std::function<PropertyValue()> read;
        PropertyValue expected;  // after launch
    };
    // The numbers fail in different ways: 2^63 does not fit a signed 64-bit integer, 2^40 fits but
    // not 32 bits, and 0 is too small for a pen size. A -5 taken as unsigned would be
    // 18446744073709551611, yet must read 23. For infinity and NaN the check must come before any
    // conversion to an integer. A single bad entry, the 0 in {9, 0}, discards the whole colour
    // list.
    const Case cases[] = {
        {"SX_SettingKey_PenSize", number(uint64_t{1} << 63), [] { return number(P::penSize()); },
         number(3)},
        {"SX_SettingKey_PenSize", int64_t{1} << 40, [] { return number(P::penSize()); }, number(3)},
        {"SX_SettingKey_PenSize", 0, [] { return number(P::penSize()); }, number(3)},
        {"SX_SettingKey_PenColor", 28, [] { return number(P::penColor()); }, number(9)},
        {"SX_SettingKey_PostItNotePenColor", -5, [] { return number(P::postItNotePenColor()); },
         number(23)},
        {"SX_SettingKey_MovieQuality", 3, [] { return number(P::movieQuality()); }, number(2)},
        {"SX_SettingKey_MaximumPostItNoteCount", 0, [] { return number(P::maximumPostItNoteCount()); },
         number(10)},
        {"SX_SettingKey_AudioInputVolume", inf, [] { return PropertyValue(P::audioInputVolume()); },
         0.5},
        {"SX_SettingKey_AudioInputVolume", nan, [] { return PropertyValue(P::audioInputVolume()); },
         0.5},
        {"SX_SettingKey_AudioInputVolume", -0.25,
         [] { return PropertyValue(P::audioInputVolume()); }, 0.5},
        {"SX_SettingKey_VideoRecordSizeInCloudBoard", nan,
         [] { return PropertyValue(int(P::videoRecordSizeInCloudBoard())); }, 1},
        {"SX_SettingKey_MovieMouseInCloudBoard", number(7),
         [] { return number(P::movieMouseInCloudBoard()); }, number(0)},
        {"SX_SettingKey_AudioInputDeviceID", number(uint64_t{1} << 32),
         [] { return number(P::audioInputDeviceID()); }, number(0)},
        {"SX_SettingKey_RecentColors", colorArray({9, 0}),
         recentColorsRead,
         colorArray({9, 14, 1, 4, 23, 19})},
    };
    // Stored before the launch and read after it, as a damaged file is.
    for (const Case& c : cases) {
        ASSERT_TRUE(domain->set(c.key, c.stored));
        // Loads the bad number from the file and registers the defaults it has to give way to. The
        // key is removed at the end of each round, because several cases share one.
        relaunch();
        EXPECT_EQ(c.read(), c.expected) << c.key;
        (void)domain->remove(c.key);
    }
    // In range, a stored value reads as it is.
    ASSERT_TRUE(P::setPenSize(9));
    // The counterpart to the cases above: a range check that was too strict would return the
    // default 3 here.
    EXPECT_EQ(P::penSize(), 9u);
    ASSERT_TRUE(P::setAudioInputVolume(1.0));
    EXPECT_EQ(P::audioInputVolume(), 1.0);
}

// ---- Secrets ---------------------------------------------------------------------------

TEST_F(PreferenceStore, SecretsNeverReachTheSettingsFile) {
    PreferenceController::setDefaultPreference();
    ASSERT_TRUE(P::setCloudBoardPassword("room-password-1234"));
    ASSERT_TRUE(P::setAuthenticationAccountToken("account-token-5678"));
    EXPECT_EQ(P::cloudBoardPassword(), "room-password-1234");
    EXPECT_EQ(P::authenticationAccountToken(), "account-token-5678");

    // Searches the raw bytes of the file, so a secret would be found under any key, not just its
    // own.
    const std::string raw = test::readFile(file);
    EXPECT_EQ(raw.find("room-password-1234"), std::string::npos);
    EXPECT_EQ(raw.find("account-token-5678"), std::string::npos);
    // The launch writes this text as the token, and it must go by way of the secret store as well.
    EXPECT_EQ(raw.find(kAccountTokenPlaceholder), std::string::npos);
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), "room-password-1234");
}

TEST_F(PreferenceStore, APlainCopyMovesIntoTheSecretStore) {
    for (const Row& row : rows) {
        if (!row.secure) continue;
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(domain->set(row.key, "old-plain-secret"));
        // The first read answers from the plain copy at once and starts the move to the store
        // without waiting for it.
        EXPECT_EQ(row.get(), PropertyValue("old-plain-secret"));
        ASSERT_TRUE(keyringAnswered());
        // Read again after the move. The plain copy is gone by then, as the checks below show, so
        // the answer has to come from the store.
        EXPECT_EQ(row.get(), PropertyValue("old-plain-secret"));
        EXPECT_EQ(secrets->read(row.key), "old-plain-secret");
        EXPECT_FALSE(domain->hasPersistentValue(row.key));
        EXPECT_EQ(test::readFile(file).find("old-plain-secret"), std::string::npos);
    }
}

TEST_F(PreferenceStore, LaunchMovesThePlainPasswordAndReplacesThePlainToken) {
    EXPECT_TRUE(domain->set("SX_SettingKey_CloudBoardPassword", "plain-password"));
    EXPECT_TRUE(domain->set("SX_AuthenticationAccountToken", "plain-token"));
    relaunch();
    // Reads correctly before the store has answered. What the store and the file hold is therefore
    // checked only after the wait.
    EXPECT_EQ(P::authenticationAccountToken(), kAccountTokenPlaceholder) << "on its way";
    ASSERT_TRUE(keyringAnswered());
    EXPECT_TRUE(storedKeys().count("SX_SettingKey_CloudBoardPassword") == 0);
    EXPECT_TRUE(storedKeys().count("SX_AuthenticationAccountToken") == 0);
    // The two secrets are treated differently: the password is carried over, while the old token
    // is dropped in favour of the launch value and does not reach the store.
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), "plain-password");
    EXPECT_EQ(secrets->read("SX_AuthenticationAccountToken"), kAccountTokenPlaceholder);
}

TEST_F(PreferenceStore, ARefusingSecretStoreKeepsThePlainCopy) {
    EXPECT_TRUE(domain->set("SX_SettingKey_CloudBoardPassword", "only-copy"));
    EXPECT_TRUE(domain->set("SX_AuthenticationAccountToken", "old-token"));
    // Has to precede the relaunch, so that the writes started by the launch are the ones refused.
    secrets->setFailWrites(true);

    relaunch();
    ASSERT_TRUE(keyringAnswered());
    // The plain copy may be deleted only once the store has accepted the secret; otherwise a
    // refused write would lose the password for good.
    EXPECT_EQ(P::cloudBoardPassword(), "only-copy");
    EXPECT_EQ(domain->stringValue("SX_SettingKey_CloudBoardPassword"), "only-copy");
    EXPECT_EQ(domain->stringValue("SX_AuthenticationAccountToken"), "old-token")
        << "the placeholder did not replace it, so it stays";
    // Unlike the moves in the background, a direct set reports the refusal to its caller, and the
    // old password stays in force.
    EXPECT_FALSE(P::setCloudBoardPassword("new-password")) << "the failure is told";
    EXPECT_EQ(test::readFile(file).find("new-password"), std::string::npos)
        << "no fallback to the file";

    // The reads above may have started another move. Its refusal must be in before writes are
    // allowed again, so that the outcome below depends on the next read alone.
    ASSERT_TRUE(keyringAnswered());
    secrets->setFailWrites(false);
    // With the store accepting writes, this read starts the move afresh: an earlier refusal does
    // not stop later attempts, and the plain copy goes after the one that succeeds.
    EXPECT_EQ(P::cloudBoardPassword(), "only-copy");
    ASSERT_TRUE(keyringAnswered());
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), "only-copy");
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_CloudBoardPassword"));
}

TEST_F(PreferenceStore, ClearingASecretRemovesEveryCopy) {
    EXPECT_TRUE(domain->set("SX_SettingKey_CloudBoardPassword", "plain"));
    // Two different copies exist at once, one in the file and one in the store. Clearing must
    // remove both, because a plain copy left behind would be read and moved into the store again.
    secrets->write("SX_SettingKey_CloudBoardPassword", "kept");
    EXPECT_TRUE(P::setCloudBoardPassword(""));
    // The getter is asked first and then both places directly, so a copy that it happened to pass
    // over would still be noticed.
    EXPECT_EQ(P::cloudBoardPassword(), std::nullopt);
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), std::nullopt);
    EXPECT_FALSE(domain->hasPersistentValue("SX_SettingKey_CloudBoardPassword"));
}
