/*
 * Answers lookups from tables filled in the constructor, writes strokes as JSON, encrypts text and
 * directs recording settings to one of two sets of preferences. The tables need no lock because
 * nothing writes them after construction. Two callbacks set from outside make the choices: one,
 * kept in the instance, selects the pen colour preference, the other, kept in function statics,
 * selects the recording preferences. Each is copied under its mutex and called after the lock is
 * released. The chosen values themselves stay in PreferenceController.
 */
#include "app/foundation/SXToolController/SXToolController.h"

#include <QtGlobal>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/Data+AES256.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/EncryptionKey.h"
#include "app/foundation/VXPathController/VXPathController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"

namespace sx {
namespace {

// The index becomes the map key; the position of a row in the table has no meaning.
struct PenColorRow {
    uint64_t index;
    const char* hex;
    const char* name;  // nullptr: the colour has no name
};

// The names are keys for localized(), not the text shown. The pen colour preferences are looked up
// by these indices, so renumbering a row changes what a stored choice means.
constexpr PenColorRow kPenColors[] = {
    {1, "#27AE60", "MLS_JungleGreen"}, {2, "#1FD430", "MLS_Malachite"},
    {3, "#00FF18", "MLS_Green"},       {4, "#1C6A9D", "MLS_Matisse"},
    {5, "#00ADEF", "MLS_Cerulean"},    {6, "#00F0FF", "MLS_Cyan"},
    {7, "#BF2110", "MLS_Thunderbird"}, {8, "#E74C3C", "MLS_Cinnabar"},
    {9, "#FF0000", "MLS_Red"},         {10, "#911253", "MLS_Disco"},
    {11, "#DC0B76", "MLS_Razzmatazz"}, {12, "#F55096", "MLS_FrenchRose"},
    {13, "#F1C40F", "MLS_Buttercup"},  {14, "#FEF200", "MLS_Turbo"},
    {15, "#FFF36A", "MLS_ParisDaisy"}, {16, "#D35400", "MLS_BurntOrange"},
    {17, "#E67E22", "MLS_Zest"},       {18, "#FF7800", "MLS_FlushOrange"},
    {19, "#FFFFFF", "MLS_White"},      {20, "#595B5C", "MLS_Abbey"},
    {21, "#402B56", "MLS_Bossanova"},  {22, "#BDC3C7", "MLS_SilverSand"},
    {23, "#000000", "MLS_Black"},      {24, "#502D1D", "MLS_MetallicBronze"},
    {25, "#60A2F9", nullptr},          {26, "#FF9898", nullptr},
    {27, "#6BCCB5", nullptr},
};

// Shared by the hot-key and the cursor tables; the name is again a key for localized().
struct NameRow {
    uint64_t key;
    const char* name;
};

constexpr NameRow kHotkeyNames[] = {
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

constexpr NameRow kMovieMouseTitles[] = {
    {0, "MLS_MouseDefault"},
    {1, "MLS_MouseCustom"},
    {2, "MLS_MouseNone"},
};

// Held as doubles, which JSON would print as "42000.0"; normaliseNumbers turns them into whole
// numbers before the text is made.
constexpr double kBoardWidth = 42000;
constexpr double kBoardHeight = 29600;
// A multiple of four, so each full line holds whole base64 groups: 64 characters carry 48 bytes.
constexpr size_t kBase64LineLength = 64;

// Returns a copy, so the caller holds no reference into the table.
template <typename Value>
std::optional<Value> lookup(const std::map<uint64_t, Value>& table, uint64_t key) {
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Lowest key whose value equals the text.
std::optional<uint64_t> keyOf(const std::map<uint64_t, std::string>& table, std::string_view text) {
    // The map runs in ascending key order, which makes the first match the lowest key. The
    // comparison is exact, including case.
    for (const auto& [key, value] : table) {
        if (value == text) return key;
    }
    return std::nullopt;
}

// Readers of the format expect whole numbers without a fraction ("29600",
// not "29600.0"). False for a number JSON cannot hold.
bool normaliseNumbers(nlohmann::ordered_json& value) {
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // The JSON library would print such a number as null, so the whole text is given up
        // instead.
        if (!std::isfinite(v)) return false;
        // The bound stays below the int64_t limit of about 9.22e18, beyond which the cast is
        // undefined. 29600.0 becomes 29600, while 0.5 and larger values stay floating point.
        if (v == std::trunc(v) && std::fabs(v) < 9.0e18) value = int64_t(v);
        return true;
    }
    // Covers arrays and objects at any depth; the elements are changed in place through the
    // reference.
    if (value.is_structured()) {
        for (auto& element : value) {
            if (!normaliseNumbers(element)) return false;
        }
    }
    return true;
}

std::string withLineBreaks(const std::string& base64) {
    std::string out;
    out.reserve(base64.size() + base64.size() / kBase64LineLength * 2);
    for (size_t i = 0; i < base64.size(); i += kBase64LineLength) {
        // The break goes before each line except the first, so none is left at the end: 100
        // characters become 64, CR LF and 36, and 128 characters get just one break.
        if (i > 0) out += "\r\n";
        out.append(base64, i, kBase64LineLength);
    }
    return out;
}

}  // namespace

SXToolController& SXToolController::sharedInstance() {
    static SXToolController instance;
    return instance;
}

SXToolController::SXToolController() {
    for (const auto& row : kPenColors) {
        // A colour text that does not parse leaves its index out of the colour map but still keeps
        // its name.
        if (auto color = colorWithHexString(row.hex)) colorByPenColors_[row.index] = *color;
        if (row.name) titleByPenColors_[row.index] = localized(row.name);
    }
    for (const auto& row : kHotkeyNames) nameByHotkeyDefines_[row.key] = localized(row.name);
    for (const auto& row : kMovieMouseTitles) titleByMovieMouses_[row.key] = localized(row.name);
}

std::optional<QColor> SXToolController::colorForPenColor(uint64_t penColor) const {
    return lookup(colorByPenColors_, penColor);
}

std::optional<std::string> SXToolController::titleForPenColor(uint64_t penColor) const {
    return lookup(titleByPenColors_, penColor);
}

uint64_t SXToolController::penColorByTitle(std::string_view title) const {
    // Keeps an empty text from matching an entry whose localized name is empty. 0 is free to mean
    // "none" because the indices start at 1.
    if (title.empty()) return 0;
    return keyOf(titleByPenColors_, title).value_or(0);
}

uint64_t SXToolController::systemSXPenColor() const {
    PostItInkingQuery query;
    {
        std::lock_guard lock(queryMutex_);
        // The query is called only after the lock is gone; one that called setPostItInkingQuery
        // while the mutex was held would deadlock.
        query = postItInkingQuery_;
    }
    if (query && query()) return PreferenceController::postItNotePenColor();
    return PreferenceController::penColor();
}

std::optional<QColor> SXToolController::systemPenColor() const {
    // None when the preference holds an index without a row, such as 0 or 28.
    return colorForPenColor(systemSXPenColor());
}

void SXToolController::setPostItInkingQuery(PostItInkingQuery query) {
    // An empty function is allowed and brings the board pen colour back. A reader that copied the
    // old query just before may still call it, so what it captures must outlive that call.
    std::lock_guard lock(queryMutex_);
    postItInkingQuery_ = std::move(query);
}

std::optional<std::string> SXToolController::nameForHotkeyDefine(uint64_t hotkey) const {
    return lookup(nameByHotkeyDefines_, hotkey);
}

std::optional<std::string> SXToolController::titleForMovieMouse(uint64_t movieMouse) const {
    return lookup(titleByMovieMouses_, movieMouse);
}

uint64_t SXToolController::movieMouseByTitle(std::string_view title) const {
    if (title.empty()) return 2;
    // 0 is also the key of the first title, so the caller cannot tell an unknown title from that
    // choice.
    return keyOf(titleByMovieMouses_, title).value_or(0);
}

std::optional<std::string> SXToolController::strokeJsonStringForStrokeModels(
    std::span<const StickyNoteStroke> strokes) {
    // The ordered type keeps members as they are inserted, so the colour has to be added before
    // the stroke list.
    nlohmann::ordered_json object = {
        {"Tag", "sticky note"}, {"Height", kBoardHeight}, {"Width", kBoardWidth},
        {"Version", "1.3.0.0"}, {"Model", "Q9H"},
    };
    // Taking the front of an empty span is undefined. Only the first stroke decides the colour;
    // later strokes may differ without effect.
    if (!strokes.empty()) {
        const auto color = sharedInstance().colorForPenColor(strokes.front().penColor);
        if (color) {
            if (auto hex = hexString(*color)) object["Color"] = *hex;
        }
    }
    // Made an array explicitly so that no strokes gives "[]" and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& stroke : strokes) list.push_back(stroke.locations);
    object["StrokeList"] = std::move(list);
    if (!normaliseNumbers(object)) return std::nullopt;

    std::string text;
    try {
        text = object.dump();
    } catch (const nlohmann::ordered_json::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
    // The format has no blanks at all, not even inside texts ("stickynote").
    std::erase(text, '\n');
    // Without an indent dump() adds no blanks of its own, so this changes only names and text
    // values.
    std::erase(text, ' ');
    return text;
}

std::optional<std::string> SXToolController::encryptString(std::string_view text) {
    // The base64 text itself is the key; it is not decoded back to the phrase.
    const std::string keyText = base64EncodedStandardString(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kEncryptionKeyPhrase.data()),
                                 kEncryptionKeyPhrase.size()));
    // Padding adds 1 to 16 bytes, so an empty text still gives one block. A 36-byte text becomes
    // 48 bytes and then 64 base64 characters, a single line. This mode takes no initial vector:
    // equal text gives equal output, which keeps the hardware code the same for the same UUID.
    const auto cipher = AESEncryptDataWithKey(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        keyText, kCryptPKCS7Padding | kCryptECBMode);
    if (!cipher) return std::nullopt;
    return withLineBreaks(base64EncodedStandardString(*cipher));
}

std::optional<std::string> SXToolController::scribbixHardwareIDCode() {
    const auto uuid = VXSupportController::systemUUID();
    if (!uuid) return std::nullopt;
    return encryptString(*uuid);
}

std::string SXToolController::workingFolder() {
    const std::string library = VXPathController::libraryDirectory();
    // Without this the path would become "/ScribbixDocuments" at the root of the file system.
    if (library.empty()) return {};
    return library + "/ScribbixDocuments";
}

void SXToolController::createWorkingFolder() {
    const std::string folder = workingFolder();
    if (folder.empty()) {
        qWarning("working folder: the user has no data folder; notes cannot be kept");
        return;
    }
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link or a plain file at the path
    // also counts as present and is left alone.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return;
    // A false result alone is no failure: it also comes back when the folder appeared since the
    // check, so the error code decides. Missing parent folders are made as well.
    if (!std::filesystem::create_directories(folder, error) && error) {
        qWarning("working folder: cannot make %s: %s", folder.c_str(), error.message().c_str());
    }
}

namespace {

// Function statics are made on first use, so the static methods work without the shared instance
// and without filling its tables.
std::mutex& cloudBoardQueryMutex() {
    static std::mutex mutex;
    return mutex;
}
// Hands out a reference to the shared query; touch it only while holding cloudBoardQueryMutex().
std::function<bool()>& cloudBoardQuery() {
    static std::function<bool()> query;
    return query;
}

}  // namespace

void SXToolController::setCloudBoardWindowVisibleQuery(std::function<bool()> query) {
    std::lock_guard lock(cloudBoardQueryMutex());
    cloudBoardQuery() = std::move(query);
}

bool SXToolController::cloudBoardWindowVisible() {
    std::function<bool()> query;
    {
        std::lock_guard lock(cloudBoardQueryMutex());
        // Copied so that the query runs unlocked and may itself set a new one.
        query = cloudBoardQuery();
    }
    return query && query();
}

// This and the accessors below ask for the window's visibility on every call. Settings read one
// after another come from the same set only if the window does not open or close in between.
uint64_t SXToolController::movieQuality() {
    return cloudBoardWindowVisible() ? PreferenceController::movieQualityInCloudBoard()
                                     : PreferenceController::movieQuality();
}
bool SXToolController::setMovieQuality(uint64_t value) {
    return cloudBoardWindowVisible() ? PreferenceController::setMovieQualityInCloudBoard(value)
                                     : PreferenceController::setMovieQuality(value);
}
uint64_t SXToolController::videoRecordSize() {
    // The cast gives both branches the same type, since the room's getter does not return a plain
    // uint64_t.
    return cloudBoardWindowVisible()
               ? static_cast<uint64_t>(PreferenceController::videoRecordSizeInCloudBoard())
               : PreferenceController::videoRecordSize();
}
bool SXToolController::setVideoRecordSize(uint64_t value) {
    return cloudBoardWindowVisible() ? PreferenceController::setVideoRecordSizeInCloudBoard(value)
                                     : PreferenceController::setVideoRecordSize(value);
}
Rect SXToolController::videoRecordFrame() {
    return cloudBoardWindowVisible() ? PreferenceController::videoRecordFrameInCloudBoard()
                                     : PreferenceController::videoRecordFrame();
}
bool SXToolController::setVideoRecordFrame(const Rect& frame) {
    return cloudBoardWindowVisible() ? PreferenceController::setVideoRecordFrameInCloudBoard(frame)
                                     : PreferenceController::setVideoRecordFrame(frame);
}
uint64_t SXToolController::movieMouse() {
    return cloudBoardWindowVisible() ? PreferenceController::movieMouseInCloudBoard()
                                     : PreferenceController::movieMouse();
}
// As with the other setters, the result is passed on from PreferenceController, and only the set
// in force is written; the other keeps its value.
bool SXToolController::setMovieMouse(uint64_t value) {
    return cloudBoardWindowVisible() ? PreferenceController::setMovieMouseInCloudBoard(value)
                                     : PreferenceController::setMovieMouse(value);
}

}  // namespace sx
