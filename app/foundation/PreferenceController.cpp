#include "app/foundation/PreferenceController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/foundation/BuildSettings.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/foundation/PreferenceSecrets.h"
#include "app/foundation/VXPathController/VXPathController.h"

namespace sx {

using namespace preference_keys;

namespace {

using Settings = VXSettingsController::Shared;

// ---- Numbers ---------------------------------------------------------------

bool truthOf(const PropertyValue& number) {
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
    if (auto i = number.asInteger()) return static_cast<uint64_t>(*i);
    if (auto r = number.asReal()) {
        if (std::isnan(*r)) return 0;
        if (*r <= -9223372036854775808.0) return static_cast<uint64_t>(INT64_MIN);
        if (*r >= 9223372036854775808.0) return static_cast<uint64_t>(INT64_MAX);
        return static_cast<uint64_t>(static_cast<int64_t>(*r));
    }
    return 0;
}

double realOf(const PropertyValue& number) {
    if (auto r = number.asReal()) return *r;
    if (auto b = number.asBool()) return *b ? 1 : 0;
    if (auto i = number.asInteger()) return static_cast<double>(*i);
    if (auto u = number.asUnsigned()) return static_cast<double>(*u);
    return 0;
}

// ---- Kinds of setting ------------------------------------------------------

bool boolValue(const char* key) {
    auto n = Settings::numberValueWithKey(key);
    return n && truthOf(*n);
}

void setBool(const char* key, bool value) {
    Settings::setNumberValue(PropertyValue(value), key);
}

// Integer settings are unsigned at this facade and signed in the store; -99
// keeps its bit pattern both ways.
uint64_t intValue(const char* key) {
    return static_cast<uint64_t>(Settings::integerValueWithKey(key));
}

void setInt(const char* key, uint64_t value) {
    Settings::setIntegerValue(static_cast<int64_t>(value), key);
}

void registerInt(const char* key, int64_t value) {
    Settings::setDefaultIntegerValue(value, key);
}

void registerBool(const char* key, bool value) {
    Settings::setDefaultNumberValue(PropertyValue(value), key);
}

PropertyValue unsignedNumber(uint64_t value) {
    return PropertyValue(static_cast<unsigned long long>(value));
}

uint64_t uintValue(const char* key) {
    auto n = Settings::numberValueWithKey(key);
    return n ? wholeOf(*n) : 0;
}

void setUint(const char* key, uint64_t value) {
    Settings::setNumberValue(unsignedNumber(value), key);
}

std::optional<std::string> textValue(const char* key) {
    return Settings::stringValueWithKey(key);
}

void setTextStoringEmpty(const char* key, const std::optional<std::string>& text) {
    Settings::setStringValue(text, key);
}

void setTextIgnoringEmpty(const char* key, const std::optional<std::string>& text) {
    if (text && !text->empty()) Settings::setStringValue(text, key);
}

void setTextRemovingEmpty(const char* key, const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        Settings::setStringValue(text, key);
    } else {
        Settings::removeValueWithKey(key);
    }
}

Rect rectValue(const char* key) {
    auto text = Settings::stringValueWithKey(key);
    if (!text || text->empty()) return Rect();
    return rectFromString(*text).value_or(Rect());
}

void setRect(const char* key, const Rect& rect) {
    Settings::setStringValue(toString(rect), key);
}

// ---- Colours ---------------------------------------------------------------

std::optional<std::vector<uint64_t>> unsignedList(const char* key) {
    auto array = Settings::arrayValueWithKey(key);
    if (!array) return std::nullopt;
    std::vector<uint64_t> out;
    out.reserve(array->size());
    for (const auto& entry : *array) {
        auto n = entry.asUnsigned();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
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
    registerBool(kDisplayToolBarButtonTitle, true);
    registerBool(kVXAutoUpdateOnOffKey, true);
    registerBool(kHideToolBar, true);

    const std::string documents = VXPathController::documentsDirectory();
    if (!documents.empty()) {
        setDefaultStringValue(documents, kSavingScreenshotFolderPath);
        setDefaultStringValue(documents, kSavingMovieFolderPath);
    }

    registerInt(kPenSize, 3);
    registerInt(kEraser, 5);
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

    setDefaultNumberValue(PropertyValue(0.5), kAudioInputVolume);
    registerBool(kDisplayCloudBoardInvitedMsg, true);
    setDefaultNumberValue(unsignedNumber(1), kVideoRecordSizeInCloudBoard);
    registerBool(kContinueInsertingPolygon, true);
    registerBool(kQueryBeforeClosePostItNote, true);
    registerBool(kPrepareCountDown, true);
    registerBool(kFirstShowGuidInImageInk, true);
    setDefaultNumberValue(unsignedNumber(1), kSXIIVVSSelection);
    registerBool(kShowRecordSettingImageInkWindow, true);

    setDefaultStringValue(kCloudBoardServerURL, kConnectURLLink);
    setDefaultStringValue(kLeafnibURLFormat, kLaefnibURLLink);
    setDefaultStringValue(kAnalyticsServerURL, kAnalyticsServerURLKey);

    registerBool(kQueryAuthencationAccountLogin, false);
    registerBool(kQueryImageinkToHandwriting, true);
    registerBool(kDisplayPostItNotes, true);
    registerBool(kQueryBeforeClosePostItNote, true);
    setDefaultNumberValue(unsignedNumber(0), kToolBarPostItNoteType);

    // What every launch starts from.
    setToolState(2);
    setPenType(0);
    setInsertObjectType(3);
    setBoardType(2);
    setNowUseBoardType(0);

    setCloudBoardMinimumAPIVersion("2.0.0");
    setQueryAuthencationAccountLogin(false);

    if (eraserSize() == 1) setEraserSize(2);

    setAuthenticationAccountToken(kAccountTokenPlaceholder);
    // The token's old copy left the file with the write above (when the
    // keyring took it); move the password's too, so that no secret stays in
    // the file longer than this launch.
    PreferenceSecrets::moveOutOfSettings(kCloudBoardPassword);
}

// ---- Toolbar and program ---------------------------------------------------

bool PreferenceController::displayToolBarButtonTitle() {
    return boolValue(kDisplayToolBarButtonTitle);
}
void PreferenceController::setDisplayToolBarButtonTitle(bool value) {
    setBool(kDisplayToolBarButtonTitle, value);
}
bool PreferenceController::autoUpdate() {
    return boolValue(kVXAutoUpdateOnOffKey);
}
void PreferenceController::setAutoUpdate(bool value) {
    setBool(kVXAutoUpdateOnOffKey, value);
}
bool PreferenceController::hideToolBar() {
    return boolValue(kHideToolBar);
}
void PreferenceController::setHideToolBar(bool value) {
    setBool(kHideToolBar, value);
}

// ---- Folders ---------------------------------------------------------------

std::optional<std::string> PreferenceController::savingMovieFolderPath() {
    return textValue(kSavingMovieFolderPath);
}
void PreferenceController::setSavingMovieFolderPath(const std::optional<std::string>& path) {
    setTextStoringEmpty(kSavingMovieFolderPath, path);
}
std::optional<std::string> PreferenceController::savingScreenshotFolderPath() {
    return textValue(kSavingScreenshotFolderPath);
}
void PreferenceController::setSavingScreenshotFolderPath(const std::optional<std::string>& path) {
    setTextStoringEmpty(kSavingScreenshotFolderPath, path);
}

// ---- Tools and boards ------------------------------------------------------

uint64_t PreferenceController::toolState() {
    return intValue(kToolState);
}
void PreferenceController::setToolState(uint64_t value) {
    setInt(kToolState, value);
}
uint64_t PreferenceController::insertObjectType() {
    return intValue(kInsertObjectType);
}
void PreferenceController::setInsertObjectType(uint64_t value) {
    setInt(kInsertObjectType, value);
}
bool PreferenceController::continueInsertingPolygon() {
    return boolValue(kContinueInsertingPolygon);
}
void PreferenceController::setContinueInsertingPolygon(bool value) {
    setBool(kContinueInsertingPolygon, value);
}
uint64_t PreferenceController::boardType() {
    return intValue(kBoardType);
}
void PreferenceController::setBoardType(uint64_t value) {
    setInt(kBoardType, value);
}
uint64_t PreferenceController::nowUseBoardType() {
    return intValue(kNowUseBoardType);
}
void PreferenceController::setNowUseBoardType(uint64_t value) {
    setInt(kNowUseBoardType, value);
}
uint64_t PreferenceController::penSize() {
    return intValue(kPenSize);
}
void PreferenceController::setPenSize(uint64_t value) {
    setInt(kPenSize, value);
}
uint64_t PreferenceController::penType() {
    return intValue(kPenType);
}
void PreferenceController::setPenType(uint64_t value) {
    setInt(kPenType, value);
}
uint64_t PreferenceController::penColor() {
    return intValue(kPenColor);
}
void PreferenceController::setPenColor(uint64_t value) {
    setInt(kPenColor, value);
}
uint64_t PreferenceController::postItNotePenColor() {
    return intValue(kPostItNotePenColor);
}
void PreferenceController::setPostItNotePenColor(uint64_t value) {
    setInt(kPostItNotePenColor, value == 0 ? 23 : value);
}
uint64_t PreferenceController::eraserSize() {
    return intValue(kEraser);
}
void PreferenceController::setEraserSize(uint64_t value) {
    setInt(kEraser, value);
}

std::optional<std::vector<uint64_t>> PreferenceController::recentColors() {
    return unsignedList(kRecentColors);
}

void PreferenceController::setRecentColors(const std::optional<std::vector<uint64_t>>& colors) {
    if (colors) {
        setArrayValue(toArray(*colors), kRecentColors);
    } else {
        removeValueWithKey(kRecentColors);
    }
}

void PreferenceController::addColorToRecentColors(uint64_t color) {
    auto colors = recentColors();
    if (!colors || colors->empty()) return;
    auto it = std::find(colors->begin(), colors->end(), color);
    colors->erase(it != colors->end() ? it : colors->end() - 1);
    colors->insert(colors->begin(), color);
    setRecentColors(colors);
}

// ---- Server addresses ------------------------------------------------------

std::optional<std::string> PreferenceController::connectURLLink() {
    return textValue(kConnectURLLink);
}
void PreferenceController::setConnectURLLink(const std::optional<std::string>& url) {
    setTextIgnoringEmpty(kConnectURLLink, url);
}
std::optional<std::string> PreferenceController::lefnibURLLink() {
    return textValue(kLaefnibURLLink);
}
void PreferenceController::setLefnibURLLink(const std::optional<std::string>& url) {
    setTextIgnoringEmpty(kLaefnibURLLink, url);
}
std::optional<std::string> PreferenceController::analyticsServerURL() {
    return textValue(kAnalyticsServerURLKey);
}
void PreferenceController::setAnalyticsServerURL(const std::optional<std::string>& url) {
    setTextIgnoringEmpty(kAnalyticsServerURLKey, url);
}

// ---- Folder permissions ----------------------------------------------------

std::optional<Bytes> PreferenceController::screenshotFilePermission() {
    return dataValueWithKey(kScreenshotDataFilePermission);
}
void PreferenceController::setScreenshotFilePermissionData(const std::optional<Bytes>& data) {
    if (data) {
        setDataValue(data, kScreenshotDataFilePermission);
    } else {
        removeValueWithKey(kScreenshotDataFilePermission);
    }
}
std::optional<Bytes> PreferenceController::movieFilePermission() {
    return std::nullopt;
}
void PreferenceController::setMovieFilePermissionData(const std::optional<Bytes>&) {}

// ---- Camera ----------------------------------------------------------------

std::optional<std::string> PreferenceController::cameraDeviceID() {
    return textValue(kDeviceID);
}
void PreferenceController::setCameraDeviceID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kDeviceID, id);
}
std::optional<std::string> PreferenceController::cameraDeviceName() {
    return textValue(kDeviceName);
}
void PreferenceController::setCameraDeviceName(const std::optional<std::string>& name) {
    setTextRemovingEmpty(kDeviceName, name);
}
uint64_t PreferenceController::deviceLocation() {
    return intValue(kDeviceLocation);
}
void PreferenceController::setDeviceLocation(uint64_t value) {
    setInt(kDeviceLocation, value);
}
uint64_t PreferenceController::movieViewShape() {
    return intValue(kMovieViewShape);
}
void PreferenceController::setMovieViewShape(uint64_t value) {
    setInt(kMovieViewShape, value);
}
bool PreferenceController::mirrorVideo() {
    return boolValue(kMirrorVideo);
}
void PreferenceController::setMirrorVideo(bool value) {
    setBool(kMirrorVideo, value);
}

// ---- Recording -------------------------------------------------------------

uint64_t PreferenceController::movieQuality() {
    return intValue(kMovieQuality);
}
void PreferenceController::setMovieQuality(uint64_t value) {
    setInt(kMovieQuality, value);
}
uint64_t PreferenceController::videoRecordSize() {
    return intValue(kVideoRecordSize);
}
void PreferenceController::setVideoRecordSize(uint64_t value) {
    setInt(kVideoRecordSize, value);
}
Rect PreferenceController::videoRecordFrame() {
    return rectValue(kVideoRecordFrame);
}
void PreferenceController::setVideoRecordFrame(const Rect& frame) {
    setRect(kVideoRecordFrame, frame);
}
uint64_t PreferenceController::movieMouse() {
    return intValue(kMovieMouse);
}
void PreferenceController::setMovieMouse(uint64_t value) {
    setInt(kMovieMouse, value);
}
bool PreferenceController::prepareCountdownInVideo() {
    return boolValue(kPrepareCountDown);
}
void PreferenceController::setPrepareCountdownInVideo(bool value) {
    setBool(kPrepareCountDown, value);
}

uint64_t PreferenceController::movieQualityInCloudBoard() {
    return uintValue(kMovieQualityInCloudBoard);
}
void PreferenceController::setMovieQualityInCloudBoard(uint64_t value) {
    setUint(kMovieQualityInCloudBoard, value);
}
int32_t PreferenceController::videoRecordSizeInCloudBoard() {
    return static_cast<int32_t>(uintValue(kVideoRecordSizeInCloudBoard));
}
void PreferenceController::setVideoRecordSizeInCloudBoard(uint64_t value) {
    setUint(kVideoRecordSizeInCloudBoard, value);
}
Rect PreferenceController::videoRecordFrameInCloudBoard() {
    return rectValue(kVideoRecordFrameInCloudBoard);
}
void PreferenceController::setVideoRecordFrameInCloudBoard(const Rect& frame) {
    setRect(kVideoRecordFrameInCloudBoard, frame);
}
uint64_t PreferenceController::movieMouseInCloudBoard() {
    return uintValue(kMovieMouseInCloudBoard);
}
void PreferenceController::setMovieMouseInCloudBoard(uint64_t value) {
    setUint(kMovieMouseInCloudBoard, value);
}

// ---- Audio -----------------------------------------------------------------

std::optional<std::string> PreferenceController::audioInputUniqueID() {
    return textValue(kAudioInputUniqueID);
}
void PreferenceController::setAudioInputUniqueID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kAudioInputUniqueID, id);
}
uint32_t PreferenceController::audioInputDeviceID() {
    return static_cast<uint32_t>(uintValue(kAudioInputDeviceID));
}
void PreferenceController::setAudioInputDeviceID(uint32_t id) {
    setUint(kAudioInputDeviceID, id);
}
void PreferenceController::removeAudioInputDeviceID() {
    removeValueWithKey(kAudioInputDeviceID);
}
std::optional<std::string> PreferenceController::audioOutputUniqueID() {
    return textValue(kAudioOutputUniqueID);
}
void PreferenceController::setAudioOutputUniqueID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kAudioOutputUniqueID, id);
}
uint64_t PreferenceController::recordAudioChoice() {
    return intValue(kRecordAudioChoice);
}
void PreferenceController::setRecordAudioChoice(uint64_t value) {
    setInt(kRecordAudioChoice, value);
}
double PreferenceController::audioInputVolume() {
    auto n = numberValueWithKey(kAudioInputVolume);
    return n ? static_cast<double>(static_cast<float>(realOf(*n))) : 0.0;
}
void PreferenceController::setAudioInputVolume(double volume) {
    setNumberValue(PropertyValue(volume), kAudioInputVolume);
}

// ---- Cloud board -----------------------------------------------------------

std::optional<std::string> PreferenceController::inviterCloudBoardRoomID() {
    return textValue(kInviterCloudBoardRoomID);
}
void PreferenceController::setInviterCloudBoardRoomID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kInviterCloudBoardRoomID, id);
}
std::optional<std::string> PreferenceController::cloudBoardRoomID() {
    return textValue(kCloudBoardRoomID);
}
void PreferenceController::setCloudBoardRoomID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kCloudBoardRoomID, id);
}
std::optional<std::string> PreferenceController::curCloudBoardRoomID() {
    return textValue(kCurCloudBoardRoomID);
}
void PreferenceController::setCurCloudBoardRoomID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kCurCloudBoardRoomID, id);
}
std::optional<std::string> PreferenceController::shareCloudBoardURL() {
    return textValue(kCloudBoardShareURL);
}
void PreferenceController::setShareCloudBoardURL(const std::optional<std::string>& url) {
    setTextRemovingEmpty(kCloudBoardShareURL, url);
}
std::optional<std::string> PreferenceController::cloudBoardAccountID() {
    return textValue(kCloudBoardAccountID);
}
void PreferenceController::setCloudBoardAccountID(const std::optional<std::string>& id) {
    setTextRemovingEmpty(kCloudBoardAccountID, id);
}
std::optional<std::string> PreferenceController::cloudBoardAccountName() {
    return textValue(kCloudBoardAccountName);
}
void PreferenceController::setCloudBoardAccountName(const std::optional<std::string>& name) {
    setTextRemovingEmpty(kCloudBoardAccountName, name);
}
std::optional<std::string> PreferenceController::cloudBoardPassword() {
    return PreferenceSecrets::text(kCloudBoardPassword);
}
bool PreferenceController::setCloudBoardPassword(const std::optional<std::string>& password) {
    return PreferenceSecrets::setText(kCloudBoardPassword, password);
}
bool PreferenceController::displayCloudBoardInvitedMsg() {
    return boolValue(kDisplayCloudBoardInvitedMsg);
}
void PreferenceController::setDisplayCloudBoardInvitedMsg(bool value) {
    setBool(kDisplayCloudBoardInvitedMsg, value);
}
bool PreferenceController::cloudBoardMicrophoneEnable() {
    return boolValue(kCloudBoardMicrophoneEnable);
}
void PreferenceController::setCloudBoardMicrophoneEnable(bool value) {
    setBool(kCloudBoardMicrophoneEnable, value);
}
bool PreferenceController::cloudBoardCameraEnable() {
    return boolValue(kCloudBoardCameraEnable);
}
void PreferenceController::setCloudBoardCameraEnable(bool value) {
    setBool(kCloudBoardCameraEnable, value);
}
bool PreferenceController::displayScreenshotGuideFromCloudBoard() {
    return boolValue(kDisplayScreenshotGuideFromCloudBoard);
}
void PreferenceController::setDisplayScreenshotGuideFromCloudBoard(bool value) {
    setBool(kDisplayScreenshotGuideFromCloudBoard, value);
}
std::optional<std::string> PreferenceController::authenticationAccountToken() {
    return PreferenceSecrets::text(kAuthenticationAccountToken);
}
bool PreferenceController::setAuthenticationAccountToken(const std::optional<std::string>& token) {
    return PreferenceSecrets::setText(kAuthenticationAccountToken, token);
}
bool PreferenceController::queryAuthencationAccountLogin() {
    return boolValue(kQueryAuthencationAccountLogin);
}
void PreferenceController::setQueryAuthencationAccountLogin(bool value) {
    setBool(kQueryAuthencationAccountLogin, value);
}
std::optional<std::string> PreferenceController::cloudBoardMinimumAPIVersion() {
    return textValue(kCloudBoardSupportVersion);
}
void PreferenceController::setCloudBoardMinimumAPIVersion(
    const std::optional<std::string>& version) {
    setTextStoringEmpty(kCloudBoardSupportVersion, version);
}

// ---- Post-it notes and the note ink editor ---------------------------------

bool PreferenceController::displayPostItNoteGuide() {
    return boolValue(kDisplayPostItNotes);
}
void PreferenceController::setDisplayPostItNoteGuide(bool value) {
    setBool(kDisplayPostItNotes, value);
}
bool PreferenceController::queryImageinkToHandwriting() {
    return boolValue(kQueryImageinkToHandwriting);
}
void PreferenceController::setQueryImageinkToHandwriting(bool value) {
    setBool(kQueryImageinkToHandwriting, value);
}
uint64_t PreferenceController::screenAnnotationBoardChoice() {
    return uintValue(kScreenAnnotationBoardChoice);
}
void PreferenceController::setLeaveScreenAnnotationBoardChoice(uint64_t value) {
    setUint(kScreenAnnotationBoardChoice, value);
}
bool PreferenceController::queryBeforeClosePostItNote() {
    return boolValue(kQueryBeforeClosePostItNote);
}
void PreferenceController::setQueryBeforeClosePostItNote(bool value) {
    setBool(kQueryBeforeClosePostItNote, value);
}
uint64_t PreferenceController::maximumPostItNoteCount() {
    return intValue(kMaximumPostItNoteCount);
}
void PreferenceController::setMaximumPostItNoteCount(uint64_t value) {
    setInt(kMaximumPostItNoteCount, value);
}
bool PreferenceController::immediateRecordInImageInk() {
    return boolValue(kImmediateRecordInImageInk);
}
void PreferenceController::setImmediateRecordInImageInk(bool value) {
    setBool(kImmediateRecordInImageInk, value);
}
bool PreferenceController::cameraOnInImageInk() {
    return boolValue(kCameraOnInImageInk);
}
void PreferenceController::setCameraOnInImageInk(bool value) {
    setBool(kCameraOnInImageInk, value);
}
bool PreferenceController::showRecordSettingImageInkWindow() {
    return boolValue(kShowRecordSettingImageInkWindow);
}
void PreferenceController::setShowRecordSettingImageInkWindow(bool value) {
    setBool(kShowRecordSettingImageInkWindow, value);
}
uint64_t PreferenceController::preferSelection() {
    return uintValue(kSXIIVVSSelection);
}
void PreferenceController::setPreferSelection(uint64_t value) {
    setUint(kSXIIVVSSelection, value);
}
uint64_t PreferenceController::toolBarPostItNoteType() {
    return uintValue(kToolBarPostItNoteType);
}
void PreferenceController::setToolBarPostItNoteType(uint64_t value) {
    setUint(kToolBarPostItNoteType, value);
}
bool PreferenceController::firstShowGuideInImageInk() {
    return boolValue(kFirstShowGuidInImageInk);
}
void PreferenceController::setFirstShowGuideInImageInk(bool value) {
    setBool(kFirstShowGuidInImageInk, value);
}

void PreferenceController::setSecretStoreForTesting(std::shared_ptr<SecretStore> store) {
    PreferenceSecrets::setStore(std::move(store));
}

}  // namespace sx
