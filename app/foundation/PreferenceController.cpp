/*
 * Gives the program's preferences typed getters and setters over one shared settings store.
 * setDefaultPreference registers the defaults and then writes the few values that every launch
 * starts from. Getters go through a helper for their kind of value; the number helpers check a
 * range and fall back on the registered default, so registration has to come before the reads that
 * rely on it. Setters do not check the range: a number outside it is stored and shows its effect
 * at the next read. The account token and the cloud board password go through PreferenceSecrets
 * instead.
 */
#include "app/foundation/PreferenceController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/foundation/BuildSettings.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/foundation/PreferenceSecrets.h"
#include "app/foundation/VXPathController/VXPathController.h"
#include "platform/SettingsDomain.h"

namespace sx {

using namespace preference_keys;

namespace {

using Settings = VXSettingsController::Shared;

// ---- Numbers ---------------------------------------------------------------

bool truthOf(const PropertyValue& number) {
    // The first accessor that answers decides. On the asReal branch everything but zero is true,
    // so 0.5 counts as true, and so does NaN, which compares unequal to zero.
    if (auto b = number.asBool()) return *b;
    if (auto u = number.asUnsigned()) return *u != 0;
    if (auto i = number.asInteger()) return *i != 0;
    if (auto r = number.asReal()) return *r != 0;
    return false;
}

// A number's whole value; reals are cut toward zero and held to the range.
uint64_t wholeOf(const PropertyValue& number) {
    if (auto b = number.asBool()) return *b ? 1 : 0;
    if (auto u = number.asUnsigned()) return *u;
    // A negative integer keeps its bit pattern, so -1 becomes 2^64 - 1. wholeInRange turns
    // negative integers away before it comes here.
    if (auto i = number.asInteger()) return static_cast<uint64_t>(*i);
    if (auto r = number.asReal()) {
        if (std::isnan(*r)) return 0;
        // Converting a double that does not fit int64_t is undefined in C++, so both ends are
        // caught before the cast. 2^63 is exact as a double and already one more than INT64_MAX,
        // hence >= and not >. In between, 3.7 gives 3 and -3.7 gives -3, returned as 2^64 - 3.
        if (*r <= -9223372036854775808.0) return static_cast<uint64_t>(INT64_MIN);
        if (*r >= 9223372036854775808.0) return static_cast<uint64_t>(INT64_MAX);
        return static_cast<uint64_t>(static_cast<int64_t>(*r));
    }
    return 0;
}

double realOf(const PropertyValue& number) {
    // The real is asked for first, so that a fraction reaches the caller uncut. A value that is no
    // number gives 0, so a caller that must tell absent from zero has to test its optional first,
    // as audioInputVolume does.
    if (auto r = number.asReal()) return *r;
    if (auto b = number.asBool()) return *b ? 1 : 0;
    if (auto i = number.asInteger()) return static_cast<double>(*i);
    if (auto u = number.asUnsigned()) return static_cast<double>(*u);
    return 0;
}

// ---- Kinds of setting ------------------------------------------------------

bool boolValue(const char* key) {
    // No number for the key reads as false, so a switch that should start out on needs a
    // registered true.
    auto n = Settings::numberValueWithKey(key);
    return n && truthOf(*n);
}

bool setBool(const char* key, bool value) {
    return Settings::setNumberValue(PropertyValue(value), key);
}

// ---- Ranges ----------------------------------------------------------------
//
// Every number setting has a known range. A stored value outside it (a
// damaged or hand-edited file, a pen size of 2^63, a volume of NaN) reads as
// the registered default, which lies inside, so no caller meets a value it
// cannot use; with nothing registered it reads as absent.

struct Range {
    // Both ends belong to the range: {1, 10} holds 1 and 10 but neither 0 nor 11.
    uint64_t low;
    uint64_t high;
    bool holds(uint64_t v) const { return v >= low && v <= high; }
};

// Looks up the registered default by itself; the readers below turn to it once the value they got
// has failed its check.
std::optional<PropertyValue> registeredValue(const char* key) {
    return VXSettingsController::sharedInstance().settings()->registeredValue(key);
}

// Integer settings are unsigned at this facade and signed in the store; -99
// keeps its bit pattern both ways.
uint64_t intValue(const char* key, Range range) {
    const int64_t value = Settings::integerValueWithKey(key);
    // The missing mark passes before the range is looked at and reaches the caller as 2^64 - 99,
    // so a getter built on this can return a number outside its range when there is no value. The
    // sign is tested before the cast, which would otherwise turn a negative number into a huge
    // one.
    if (value == VXSettingsController::kMissingInteger ||
        (value >= 0 && range.holds(static_cast<uint64_t>(value)))) {
        return static_cast<uint64_t>(value);
    }
    // A stored pen size of 12 fails {1, 10} and ends here, where the registered 3 is returned. The
    // registered number is not checked against the range again, so a default passed to registerInt
    // must lie inside the range its getter uses.
    auto fallback = registeredValue(key);
    auto registered = fallback ? fallback->asInteger() : std::nullopt;
    return static_cast<uint64_t>(registered.value_or(VXSettingsController::kMissingInteger));
}

bool setInt(const char* key, uint64_t value) {
    // A value of 2^63 or more turns negative in the cast; intValue then refuses it and reads the
    // registered default.
    return Settings::setIntegerValue(static_cast<int64_t>(value), key);
}

void registerInt(const char* key, int64_t value) {
    Settings::setDefaultIntegerValue(value, key);
}

void registerBool(const char* key, bool value) {
    Settings::setDefaultNumberValue(PropertyValue(value), key);
}

// uint64_t is unsigned long on some platforms and unsigned long long on others; the cast settles
// which type PropertyValue is built from.
PropertyValue unsignedNumber(uint64_t value) {
    return PropertyValue(static_cast<unsigned long long>(value));
}

// A real number's whole value counts (3.7 reads 3); NaN and infinities are
// outside every range.
bool wholeInRange(const PropertyValue& number, Range range) {
    // NaN has to be refused here, because wholeOf turns it into 0, which a range such as {0, 2}
    // would accept.
    if (auto r = number.asReal(); r && !std::isfinite(*r)) return false;
    // Only negative integers stop here. A real goes on to wholeOf, so -0.5 is cut to 0 and passes
    // a range that starts at 0, while -3.7 becomes a huge number and fails.
    if (auto i = number.asInteger(); i && *i < 0) return false;
    return range.holds(wholeOf(number));
}

uint64_t uintValue(const char* key, Range range) {
    auto n = Settings::numberValueWithKey(key);
    // Unlike intValue, this reader has no missing mark: a value that is absent or out of range
    // gives the registered one, and 0 when that is absent or out of range too. A caller can't tell
    // such a 0 from a stored 0.
    if (n && wholeInRange(*n, range)) return wholeOf(*n);
    auto registered = registeredValue(key);
    return registered && wholeInRange(*registered, range) ? wholeOf(*registered) : 0;
}

bool setUint(const char* key, uint64_t value) {
    return Settings::setNumberValue(unsignedNumber(value), key);
}

std::optional<std::string> textValue(const char* key) {
    return Settings::stringValueWithKey(key);
}

// Passes the text on as it is, empty or absent included, and leaves the handling of both to the
// settings store.
bool setTextStoringEmpty(const char* key, const std::optional<std::string>& text) {
    return Settings::setStringValue(text, key);
}

bool setTextIgnoringEmpty(const char* key, const std::optional<std::string>& text) {
    // An absent or empty text reports success without touching the store, so the earlier value
    // stays in force. It can't be used to clear a setting.
    return !text || text->empty() || Settings::setStringValue(text, key);
}

bool setTextRemovingEmpty(const char* key, const std::optional<std::string>& text) {
    // An empty text is never written: clearing a field deletes the key, and the result is then
    // that of the removal.
    if (text && !text->empty()) return Settings::setStringValue(text, key);
    return Settings::removeValueWithKey(key);
}

Rect rectValue(const char* key) {
    auto text = Settings::stringValueWithKey(key);
    // Absent, empty and unreadable text all give a default Rect, so callers can't tell a damaged
    // frame from one that was never saved.
    if (!text || text->empty()) return Rect();
    return rectFromString(*text).value_or(Rect());
}

bool setRect(const char* key, const Rect& rect) {
    return Settings::setStringValue(toString(rect), key);
}

// ---- Colours ---------------------------------------------------------------

constexpr Range kPenColors{1, 27};

// Takes a pointer so that a missing array and a value that is no array can both come in as null.
// Order and duplicates are kept, and an empty array gives an empty list, not nullopt.
std::optional<std::vector<uint64_t>> colorList(const PropertyValue::Array* array) {
    if (!array) return std::nullopt;
    std::vector<uint64_t> out;
    out.reserve(array->size());
    for (const auto& entry : *array) {
        auto n = entry.asUnsigned();
        // One bad entry rejects the whole list: [9, 14, 28] gives nullopt and not [9, 14], since
        // 28 lies above the highest colour.
        if (!n || !kPenColors.holds(*n)) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// A stored list holding anything but colour numbers reads as the registered
// list.
std::optional<std::vector<uint64_t>> colorListValue(const char* key) {
    auto array = Settings::arrayValueWithKey(key);
    // With no array at all the answer is nullopt straight away; the registered list is asked for
    // only when an array was found and had a bad entry.
    if (!array) return std::nullopt;
    if (auto colors = colorList(&*array)) return colors;
    auto registered = registeredValue(key);
    // The array pointer points into the local copy of the registered value, which lives until the
    // return, and colorList copies the numbers out before that.
    return colorList(registered ? registered->asArray() : nullptr);
}

PropertyValue::Array toArray(const std::vector<uint64_t>& numbers) {
    PropertyValue::Array out;
    out.reserve(numbers.size());
    for (uint64_t n : numbers) out.push_back(unsignedNumber(n));
    return out;
}

}  // namespace

// ---- Launch ----------------------------------------------------------------

void PreferenceController::setDefaultPreference() {
    // Registration comes first and the setters further down second. A registered default only
    // fills in for a value that is absent or unusable, while a setter writes to the store and so
    // replaces what the last session left there.
    registerBool(kDisplayToolBarButtonTitle, true);
    registerBool(kVXAutoUpdateOnOffKey, true);
    registerBool(kHideToolBar, true);

    // Without a documents folder neither path gets a default, so both folder getters depend on a
    // path having been stored.
    const std::string documents = VXPathController::documentsDirectory();
    if (!documents.empty()) {
        setDefaultStringValue(documents, kSavingScreenshotFolderPath);
        setDefaultStringValue(documents, kSavingMovieFolderPath);
    }

    registerInt(kPenSize, 3);
    // Registered twice, 5 and then 2, as the settings have always done: the
    // later registration is the one that holds.
    registerInt(kEraser, 5);
    // registerInt belongs with the getters that use intValue. Settings read through uintValue are
    // registered as unsigned numbers further down, so a new setting has to use the same pair on
    // both sides.
    registerInt(kToolState, 2);
    registerInt(kInsertObjectType, 3);
    registerInt(kPenType, 0);
    registerInt(kEraser, 2);
    registerInt(kPenColor, 9);
    registerInt(kPostItNotePenColor, 23);

    registerBool(kCloudBoardMicrophoneEnable, true);
    registerBool(kDisplayScreenshotGuideFromCloudBoard, true);

    registerInt(kBoardType, 2);
    registerInt(kNowUseBoardType, 0);

    // Six colours, each within 1 to 27. addColorToRecentColors keeps the length of the list it
    // finds, so this default also sets how many recent colours there are until another list is
    // stored.
    setDefaultArrayValue(toArray(std::vector<uint64_t>{9, 14, 1, 4, 23, 19}), kRecentColors);
    registerInt(kMaximumPostItNoteCount, 10);

    setDefaultHotkeys();
    setDefaultBoardHokkey();

    registerInt(kDeviceLocation, 2);
    registerInt(kMovieViewShape, 0);
    registerInt(kMovieQuality, 2);
    registerInt(kRecordAudioChoice, 1);
    registerInt(kVideoRecordSize, 2);
    registerInt(kMovieMouse, 0);

    // Must lie within 0 to 1, or audioInputVolume would refuse its own fallback and return 0.
    setDefaultNumberValue(PropertyValue(0.5), kAudioInputVolume);
    registerBool(kDisplayCloudBoardInvitedMsg, true);
    setDefaultNumberValue(unsignedNumber(1), kVideoRecordSizeInCloudBoard);
    registerBool(kContinueInsertingPolygon, true);
    registerBool(kQueryBeforeClosePostItNote, true);
    registerBool(kPrepareCountDown, true);
    registerBool(kFirstShowGuidInImageInk, true);
    setDefaultNumberValue(unsignedNumber(1), kSXIIVVSSelection);
    registerBool(kShowRecordSettingImageInkWindow, true);

    // The address setters ignore empty text, so clearing an address field does not blank one of
    // these.
    setDefaultStringValue(kCloudBoardServerURL, kConnectURLLink);
    setDefaultStringValue(kLeafnibURLFormat, kLaefnibURLLink);
    setDefaultStringValue(kAnalyticsServerURL, kAnalyticsServerURLKey);

    registerBool(kQueryAuthencationAccountLogin, false);
    registerBool(kQueryImageinkToHandwriting, true);
    registerBool(kDisplayPostItNotes, true);
    // Registered once already above; the second registration is part of the
    // launch's fixed order and changes nothing.
    registerBool(kQueryBeforeClosePostItNote, true);
    setDefaultNumberValue(unsignedNumber(0), kToolBarPostItNoteType);

    // What every launch starts from.
    setToolState(2);
    // The tool, pen type, object type and both board types go back to their start values at each
    // launch. Pen size and pen colour are only registered above, so the user's choice of those
    // lasts.
    setPenType(0);
    setInsertObjectType(3);
    setBoardType(2);
    setNowUseBoardType(0);

    // Written and not merely registered, so a version stored in an earlier session is replaced at
    // each launch.
    setCloudBoardMinimumAPIVersion("2.0.0");
    setQueryAuthencationAccountLogin(false);

    // Already 2 after the hot keys above; kept as the launch's last word on
    // the eraser kind.
    if (eraserSize() == 1) setEraserSize(2);

    // The keyring may be slow to answer, locked or absent: its work runs on
    // the main loop and never holds the start up. The token's old copy leaves
    // the file once the keyring has the placeholder; the password's moves
    // too, so that no secret stays in the file longer than this launch.
    PreferenceSecrets::setTextLater(kAuthenticationAccountToken, kAccountTokenPlaceholder);
    PreferenceSecrets::moveOutOfSettingsLater(kCloudBoardPassword);
}

// ---- Toolbar and program ---------------------------------------------------

bool PreferenceController::displayToolBarButtonTitle() {
    return boolValue(kDisplayToolBarButtonTitle);
}
bool PreferenceController::setDisplayToolBarButtonTitle(bool value) {
    return setBool(kDisplayToolBarButtonTitle, value);
}
bool PreferenceController::autoUpdate() {
    return boolValue(kVXAutoUpdateOnOffKey);
}
bool PreferenceController::setAutoUpdate(bool value) {
    return setBool(kVXAutoUpdateOnOffKey, value);
}
bool PreferenceController::hideToolBar() {
    return boolValue(kHideToolBar);
}
bool PreferenceController::setHideToolBar(bool value) {
    return setBool(kHideToolBar, value);
}

// ---- Folders ---------------------------------------------------------------

std::optional<std::string> PreferenceController::savingMovieFolderPath() {
    return textValue(kSavingMovieFolderPath);
}
bool PreferenceController::setSavingMovieFolderPath(const std::optional<std::string>& path) {
    return setTextStoringEmpty(kSavingMovieFolderPath, path);
}
std::optional<std::string> PreferenceController::savingScreenshotFolderPath() {
    return textValue(kSavingScreenshotFolderPath);
}
bool PreferenceController::setSavingScreenshotFolderPath(const std::optional<std::string>& path) {
    return setTextStoringEmpty(kSavingScreenshotFolderPath, path);
}

// ---- Tools and boards ------------------------------------------------------

uint64_t PreferenceController::toolState() {
    return intValue(kToolState, {1, 9});
}
bool PreferenceController::setToolState(uint64_t value) {
    return setInt(kToolState, value);
}
uint64_t PreferenceController::insertObjectType() {
    // The lowest valid number is 3, which is also the registered default: a stored 0, 1 or 2 reads
    // as 3.
    return intValue(kInsertObjectType, {3, 7});
}
bool PreferenceController::setInsertObjectType(uint64_t value) {
    return setInt(kInsertObjectType, value);
}
bool PreferenceController::continueInsertingPolygon() {
    return boolValue(kContinueInsertingPolygon);
}
bool PreferenceController::setContinueInsertingPolygon(bool value) {
    return setBool(kContinueInsertingPolygon, value);
}
uint64_t PreferenceController::boardType() {
    return intValue(kBoardType, {0, 6});
}
bool PreferenceController::setBoardType(uint64_t value) {
    return setInt(kBoardType, value);
}
uint64_t PreferenceController::nowUseBoardType() {
    return intValue(kNowUseBoardType, {0, 6});
}
bool PreferenceController::setNowUseBoardType(uint64_t value) {
    return setInt(kNowUseBoardType, value);
}
uint64_t PreferenceController::penSize() {
    return intValue(kPenSize, {1, 10});
}
bool PreferenceController::setPenSize(uint64_t value) {
    return setInt(kPenSize, value);
}
uint64_t PreferenceController::penType() {
    return intValue(kPenType, {0, 4});
}
bool PreferenceController::setPenType(uint64_t value) {
    return setInt(kPenType, value);
}
uint64_t PreferenceController::penColor() {
    // Pen, note pen and recent colours share one range, so widening kPenColors changes what all
    // three accept.
    return intValue(kPenColor, kPenColors);
}
bool PreferenceController::setPenColor(uint64_t value) {
    return setInt(kPenColor, value);
}
uint64_t PreferenceController::postItNotePenColor() {
    return intValue(kPostItNotePenColor, kPenColors);
}
bool PreferenceController::setPostItNotePenColor(uint64_t value) {
    // 0 lies outside the colour range and is replaced before it is stored, by the same 23 that is
    // registered as the default. Other numbers are stored unchecked.
    return setInt(kPostItNotePenColor, value == 0 ? 23 : value);
}
uint64_t PreferenceController::eraserSize() {
    // 0, 1 and 2 are all valid here. The launch turns only a 1 into 2, so a stored 0 survives it.
    return intValue(kEraser, {0, 2});
}
bool PreferenceController::setEraserSize(uint64_t value) {
    return setInt(kEraser, value);
}

std::optional<std::vector<uint64_t>> PreferenceController::recentColors() {
    // nullopt when no list is found, which is different from an empty list; addColorToRecentColors
    // treats both alike.
    return colorListValue(kRecentColors);
}

bool PreferenceController::setRecentColors(const std::optional<std::vector<uint64_t>>& colors) {
    // An empty list is stored as an empty array; only nullopt deletes the key.
    if (colors) return setArrayValue(toArray(*colors), kRecentColors);
    return removeValueWithKey(kRecentColors);
}

bool PreferenceController::addColorToRecentColors(uint64_t color) {
    auto colors = recentColors();
    // With no list or an empty one nothing is stored and the call still reports success. The check
    // also protects the step below, where end() - 1 needs at least one element.
    if (!colors || colors->empty()) return true;
    auto it = std::find(colors->begin(), colors->end(), color);
    // One entry goes and one comes in, so the length never changes. From [9, 14, 1, 4, 23, 19],
    // adding 4 moves it to the front, [4, 9, 14, 1, 23, 19]; adding 7 drops the last entry, [7, 9,
    // 14, 1, 4, 23]. The colour must be within 1 to 27, because one number outside makes the next
    // read reject the whole stored list.
    colors->erase(it != colors->end() ? it : colors->end() - 1);
    colors->insert(colors->begin(), color);
    return setRecentColors(colors);
}

// ---- Server addresses ------------------------------------------------------

std::optional<std::string> PreferenceController::connectURLLink() {
    return textValue(kConnectURLLink);
}
bool PreferenceController::setConnectURLLink(const std::optional<std::string>& url) {
    // An empty address reports success and leaves the old one in place.
    return setTextIgnoringEmpty(kConnectURLLink, url);
}
std::optional<std::string> PreferenceController::lefnibURLLink() {
    return textValue(kLaefnibURLLink);
}
bool PreferenceController::setLefnibURLLink(const std::optional<std::string>& url) {
    return setTextIgnoringEmpty(kLaefnibURLLink, url);
}
std::optional<std::string> PreferenceController::analyticsServerURL() {
    return textValue(kAnalyticsServerURLKey);
}
bool PreferenceController::setAnalyticsServerURL(const std::optional<std::string>& url) {
    return setTextIgnoringEmpty(kAnalyticsServerURLKey, url);
}

// ---- Folder permissions ----------------------------------------------------

std::optional<Bytes> PreferenceController::screenshotFilePermission() {
    return dataValueWithKey(kScreenshotDataFilePermission);
}
bool PreferenceController::setScreenshotFilePermissionData(const std::optional<Bytes>& data) {
    // Only nullopt deletes the entry; data of zero length still goes to setDataValue.
    if (data) return setDataValue(data, kScreenshotDataFilePermission);
    return removeValueWithKey(kScreenshotDataFilePermission);
}
std::optional<Bytes> PreferenceController::movieFilePermission() {
    return std::nullopt;
}
bool PreferenceController::setMovieFilePermissionData(const std::optional<Bytes>&) {
    return true;
}

// ---- Camera ----------------------------------------------------------------

std::optional<std::string> PreferenceController::cameraDeviceID() {
    return textValue(kDeviceID);
}
bool PreferenceController::setCameraDeviceID(const std::optional<std::string>& id) {
    // Choosing no camera deletes the entry, so cameraDeviceID has no stored text to return. The ID
    // and the name are separate keys, and a caller that clears one has to clear the other itself.
    return setTextRemovingEmpty(kDeviceID, id);
}
std::optional<std::string> PreferenceController::cameraDeviceName() {
    return textValue(kDeviceName);
}
bool PreferenceController::setCameraDeviceName(const std::optional<std::string>& name) {
    return setTextRemovingEmpty(kDeviceName, name);
}
uint64_t PreferenceController::deviceLocation() {
    return intValue(kDeviceLocation, {0, 3});
}
bool PreferenceController::setDeviceLocation(uint64_t value) {
    return setInt(kDeviceLocation, value);
}
uint64_t PreferenceController::movieViewShape() {
    return intValue(kMovieViewShape, {0, 1});
}
bool PreferenceController::setMovieViewShape(uint64_t value) {
    return setInt(kMovieViewShape, value);
}
bool PreferenceController::mirrorVideo() {
    // setDefaultPreference registers nothing for this key itself, so it reads false while no
    // number is stored.
    return boolValue(kMirrorVideo);
}
bool PreferenceController::setMirrorVideo(bool value) {
    return setBool(kMirrorVideo, value);
}

// ---- Recording -------------------------------------------------------------

uint64_t PreferenceController::movieQuality() {
    return intValue(kMovieQuality, {0, 2});
}
bool PreferenceController::setMovieQuality(uint64_t value) {
    return setInt(kMovieQuality, value);
}
uint64_t PreferenceController::videoRecordSize() {
    return intValue(kVideoRecordSize, {0, 8});
}
bool PreferenceController::setVideoRecordSize(uint64_t value) {
    return setInt(kVideoRecordSize, value);
}
Rect PreferenceController::videoRecordFrame() {
    // The frame is kept as text and parsed at each read; a default Rect stands for no usable
    // frame.
    return rectValue(kVideoRecordFrame);
}
bool PreferenceController::setVideoRecordFrame(const Rect& frame) {
    return setRect(kVideoRecordFrame, frame);
}
uint64_t PreferenceController::movieMouse() {
    return intValue(kMovieMouse, {0, 2});
}
bool PreferenceController::setMovieMouse(uint64_t value) {
    return setInt(kMovieMouse, value);
}
bool PreferenceController::prepareCountdownInVideo() {
    return boolValue(kPrepareCountDown);
}
bool PreferenceController::setPrepareCountdownInVideo(bool value) {
    return setBool(kPrepareCountDown, value);
}

uint64_t PreferenceController::movieQualityInCloudBoard() {
    // The cloud board settings of this group are unsigned numbers with keys of their own, so they
    // change independently of the ones above. No default is registered for this one in the list at
    // launch; with none found it reads 0.
    return uintValue(kMovieQualityInCloudBoard, {0, 2});
}
bool PreferenceController::setMovieQualityInCloudBoard(uint64_t value) {
    return setUint(kMovieQualityInCloudBoard, value);
}
int32_t PreferenceController::videoRecordSizeInCloudBoard() {
    // The range ends at 8, so the narrowing to int32_t can't lose anything.
    return static_cast<int32_t>(uintValue(kVideoRecordSizeInCloudBoard, {0, 8}));
}
bool PreferenceController::setVideoRecordSizeInCloudBoard(uint64_t value) {
    return setUint(kVideoRecordSizeInCloudBoard, value);
}
Rect PreferenceController::videoRecordFrameInCloudBoard() {
    return rectValue(kVideoRecordFrameInCloudBoard);
}
bool PreferenceController::setVideoRecordFrameInCloudBoard(const Rect& frame) {
    return setRect(kVideoRecordFrameInCloudBoard, frame);
}
uint64_t PreferenceController::movieMouseInCloudBoard() {
    return uintValue(kMovieMouseInCloudBoard, {0, 2});
}
bool PreferenceController::setMovieMouseInCloudBoard(uint64_t value) {
    return setUint(kMovieMouseInCloudBoard, value);
}

// ---- Audio -----------------------------------------------------------------

std::optional<std::string> PreferenceController::audioInputUniqueID() {
    return textValue(kAudioInputUniqueID);
}
bool PreferenceController::setAudioInputUniqueID(const std::optional<std::string>& id) {
    return setTextRemovingEmpty(kAudioInputUniqueID, id);
}
uint32_t PreferenceController::audioInputDeviceID() {
    // The range is exactly that of uint32_t, so a larger stored number is refused by uintValue and
    // never cut down to a wrong device. With nothing registered, absent and refused both read as
    // 0.
    return static_cast<uint32_t>(uintValue(kAudioInputDeviceID, {0, 0xFFFFFFFF}));
}
bool PreferenceController::setAudioInputDeviceID(uint32_t id) {
    return setUint(kAudioInputDeviceID, id);
}
bool PreferenceController::removeAudioInputDeviceID() {
    // Removal is a separate call because the setter takes a plain number and has no value that
    // means none.
    return removeValueWithKey(kAudioInputDeviceID);
}
std::optional<std::string> PreferenceController::audioOutputUniqueID() {
    return textValue(kAudioOutputUniqueID);
}
bool PreferenceController::setAudioOutputUniqueID(const std::optional<std::string>& id) {
    return setTextRemovingEmpty(kAudioOutputUniqueID, id);
}
uint64_t PreferenceController::recordAudioChoice() {
    // Starts at 1, so a stored 0 is out of range and reads as the registered 1.
    return intValue(kRecordAudioChoice, {1, 3});
}
bool PreferenceController::setRecordAudioChoice(uint64_t value) {
    return setInt(kRecordAudioChoice, value);
}
double PreferenceController::audioInputVolume() {
    auto inRange = [](const std::optional<PropertyValue>& number) {
        // An absent number becomes -1 and fails the same test as one out of range, so the lambda
        // needs no case of its own for it.
        const double v = number ? realOf(*number) : -1;
        return v >= 0 && v <= 1;  // false for NaN
    };
    auto n = numberValueWithKey(kAudioInputVolume);
    // A stored 1.5 is refused, not held to 1, and the registered 0.5 is used instead.
    if (!inRange(n)) n = registeredValue(kAudioInputVolume);
    // Rounding through float leaves single precision: 0.5 comes back exactly, while 0.1 comes back
    // as about 0.100000001. Compare a volume read here with a tolerance. The result is 0 when the
    // registered value is unusable too.
    return inRange(n) ? static_cast<double>(static_cast<float>(realOf(*n))) : 0.0;
}
bool PreferenceController::setAudioInputVolume(double volume) {
    return setNumberValue(PropertyValue(volume), kAudioInputVolume);
}

// ---- Cloud board -----------------------------------------------------------

std::optional<std::string> PreferenceController::inviterCloudBoardRoomID() {
    return textValue(kInviterCloudBoardRoomID);
}
bool PreferenceController::setInviterCloudBoardRoomID(const std::optional<std::string>& id) {
    return setTextRemovingEmpty(kInviterCloudBoardRoomID, id);
}
std::optional<std::string> PreferenceController::cloudBoardRoomID() {
    return textValue(kCloudBoardRoomID);
}
bool PreferenceController::setCloudBoardRoomID(const std::optional<std::string>& id) {
    // Leaving a room can pass nullopt or an empty text; both delete the key.
    return setTextRemovingEmpty(kCloudBoardRoomID, id);
}
std::optional<std::string> PreferenceController::curCloudBoardRoomID() {
    return textValue(kCurCloudBoardRoomID);
}
bool PreferenceController::setCurCloudBoardRoomID(const std::optional<std::string>& id) {
    return setTextRemovingEmpty(kCurCloudBoardRoomID, id);
}
std::optional<std::string> PreferenceController::shareCloudBoardURL() {
    return textValue(kCloudBoardShareURL);
}
bool PreferenceController::setShareCloudBoardURL(const std::optional<std::string>& url) {
    return setTextRemovingEmpty(kCloudBoardShareURL, url);
}
std::optional<std::string> PreferenceController::cloudBoardAccountID() {
    return textValue(kCloudBoardAccountID);
}
bool PreferenceController::setCloudBoardAccountID(const std::optional<std::string>& id) {
    return setTextRemovingEmpty(kCloudBoardAccountID, id);
}
std::optional<std::string> PreferenceController::cloudBoardAccountName() {
    return textValue(kCloudBoardAccountName);
}
bool PreferenceController::setCloudBoardAccountName(const std::optional<std::string>& name) {
    return setTextRemovingEmpty(kCloudBoardAccountName, name);
}
std::optional<std::string> PreferenceController::cloudBoardPassword() {
    // Secrets do not go through textValue: reading this key with the ordinary helpers would bypass
    // PreferenceSecrets, to which the launch moves the password.
    return PreferenceSecrets::text(kCloudBoardPassword);
}
bool PreferenceController::setCloudBoardPassword(const std::optional<std::string>& password) {
    return PreferenceSecrets::setText(kCloudBoardPassword, password);
}
bool PreferenceController::displayCloudBoardInvitedMsg() {
    return boolValue(kDisplayCloudBoardInvitedMsg);
}
bool PreferenceController::setDisplayCloudBoardInvitedMsg(bool value) {
    return setBool(kDisplayCloudBoardInvitedMsg, value);
}
bool PreferenceController::cloudBoardMicrophoneEnable() {
    return boolValue(kCloudBoardMicrophoneEnable);
}
bool PreferenceController::setCloudBoardMicrophoneEnable(bool value) {
    return setBool(kCloudBoardMicrophoneEnable, value);
}
bool PreferenceController::cloudBoardCameraEnable() {
    // Unlike the microphone switch, this one gets no default in the launch list and reads false
    // until a number is stored.
    return boolValue(kCloudBoardCameraEnable);
}
bool PreferenceController::setCloudBoardCameraEnable(bool value) {
    return setBool(kCloudBoardCameraEnable, value);
}
bool PreferenceController::displayScreenshotGuideFromCloudBoard() {
    return boolValue(kDisplayScreenshotGuideFromCloudBoard);
}
bool PreferenceController::setDisplayScreenshotGuideFromCloudBoard(bool value) {
    return setBool(kDisplayScreenshotGuideFromCloudBoard, value);
}
std::optional<std::string> PreferenceController::authenticationAccountToken() {
    return PreferenceSecrets::text(kAuthenticationAccountToken);
}
bool PreferenceController::setAuthenticationAccountToken(const std::optional<std::string>& token) {
    return PreferenceSecrets::setText(kAuthenticationAccountToken, token);
}
bool PreferenceController::queryAuthencationAccountLogin() {
    // The launch writes false, so a true set by the user counts only until the program starts
    // again.
    return boolValue(kQueryAuthencationAccountLogin);
}
bool PreferenceController::setQueryAuthencationAccountLogin(bool value) {
    return setBool(kQueryAuthencationAccountLogin, value);
}
std::optional<std::string> PreferenceController::cloudBoardMinimumAPIVersion() {
    return textValue(kCloudBoardSupportVersion);
}
bool PreferenceController::setCloudBoardMinimumAPIVersion(
    const std::optional<std::string>& version) {
    // Stores an empty text as given, unlike the room and account setters, which delete the key for
    // it.
    return setTextStoringEmpty(kCloudBoardSupportVersion, version);
}

// ---- Post-it notes and the note ink editor ---------------------------------

bool PreferenceController::displayPostItNoteGuide() {
    return boolValue(kDisplayPostItNotes);
}
bool PreferenceController::setDisplayPostItNoteGuide(bool value) {
    return setBool(kDisplayPostItNotes, value);
}
bool PreferenceController::queryImageinkToHandwriting() {
    return boolValue(kQueryImageinkToHandwriting);
}
bool PreferenceController::setQueryImageinkToHandwriting(bool value) {
    return setBool(kQueryImageinkToHandwriting, value);
}
uint64_t PreferenceController::screenAnnotationBoardChoice() {
    // Two choices, 0 and 1. A stored number above 1 gives the registered value, or 0 when there is
    // none.
    return uintValue(kScreenAnnotationBoardChoice, {0, 1});
}
bool PreferenceController::setLeaveScreenAnnotationBoardChoice(uint64_t value) {
    return setUint(kScreenAnnotationBoardChoice, value);
}
bool PreferenceController::queryBeforeClosePostItNote() {
    return boolValue(kQueryBeforeClosePostItNote);
}
bool PreferenceController::setQueryBeforeClosePostItNote(bool value) {
    return setBool(kQueryBeforeClosePostItNote, value);
}
uint64_t PreferenceController::maximumPostItNoteCount() {
    // At least one note has to be possible, so a stored 0 is out of range and reads as the
    // registered 10, as does 1001.
    return intValue(kMaximumPostItNoteCount, {1, 1000});
}
bool PreferenceController::setMaximumPostItNoteCount(uint64_t value) {
    return setInt(kMaximumPostItNoteCount, value);
}
bool PreferenceController::immediateRecordInImageInk() {
    // This switch and the camera one below get no default in the launch list, so both read false
    // until a number is stored.
    return boolValue(kImmediateRecordInImageInk);
}
bool PreferenceController::setImmediateRecordInImageInk(bool value) {
    return setBool(kImmediateRecordInImageInk, value);
}
bool PreferenceController::cameraOnInImageInk() {
    return boolValue(kCameraOnInImageInk);
}
bool PreferenceController::setCameraOnInImageInk(bool value) {
    return setBool(kCameraOnInImageInk, value);
}
bool PreferenceController::showRecordSettingImageInkWindow() {
    return boolValue(kShowRecordSettingImageInkWindow);
}
bool PreferenceController::setShowRecordSettingImageInkWindow(bool value) {
    return setBool(kShowRecordSettingImageInkWindow, value);
}
uint64_t PreferenceController::preferSelection() {
    // The registered default is 1, so 0 comes back only when it was stored, or when no usable
    // number is found at all.
    return uintValue(kSXIIVVSSelection, {0, 1});
}
bool PreferenceController::setPreferSelection(uint64_t value) {
    return setUint(kSXIIVVSSelection, value);
}
uint64_t PreferenceController::toolBarPostItNoteType() {
    return uintValue(kToolBarPostItNoteType, {0, 1});
}
bool PreferenceController::setToolBarPostItNoteType(uint64_t value) {
    return setUint(kToolBarPostItNoteType, value);
}
bool PreferenceController::firstShowGuideInImageInk() {
    // Registered as true and not written at launch, so once false is stored it stays false in
    // later sessions.
    return boolValue(kFirstShowGuidInImageInk);
}
bool PreferenceController::setFirstShowGuideInImageInk(bool value) {
    return setBool(kFirstShowGuidInImageInk, value);
}

void PreferenceController::setSecretStoreForTesting(std::shared_ptr<SecretStore> store) {
    // Reaches only the token and the password, which are read and written through
    // PreferenceSecrets; the other settings keep using the shared settings store.
    PreferenceSecrets::setStore(std::move(store));
}

}  // namespace sx
