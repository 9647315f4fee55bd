#pragma once
// Every setting of the program, one typed getter and setter each, over the
// shared settings domain. There is no cache: a value written anywhere is what
// the next read anywhere sees, and each write is on disk when the setter
// returns.
//
// Call setDefaultPreference() once at start-up, before anything reads a
// setting: it registers every default and writes the values each launch
// starts from. Until then integers read kMissingInteger, flags false,
// numbers 0 and texts nothing.
//
// Integer settings keep the store's rule that -99 means "missing": it is
// what an absent integer reads, and setting it (kMissingInteger) does
// nothing.
//
// Every number setting has a known range (a tool state 1 to 9, a pen colour
// 1 to 27, a volume 0 to 1...). A stored value outside it, as a damaged or
// hand-edited file can hold, reads as the registered default instead.
//
// Setters return whether the change reached the settings file. When it did
// not, the value stays in memory for this run, and the settings'
// delegate (VXSettingsControllerDelegate) has heard of the failure, once per
// change of state, so callers need not act on the result.
//
// Texts: an absent text (std::nullopt) is never stored. Beyond that the
// setters come in three kinds, named at each one: "stores empty" keeps an
// empty text, "ignores empty" leaves the old value, "removes on empty"
// removes the key.
//
// The room password and the account token live in the secret store (the
// user's keyring), never in the settings file; a copy found in the file from
// an older version is moved to the keyring on first use and leaves the file
// only once the keyring has it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/Geometry.h"
#include "platform/PropertyValue.h"

namespace sx {

inline constexpr uint64_t kRecordAudioNone = 3;

class SecretStore;

class PreferenceController : public VXSettingsController::Shared {
public:
    PreferenceController() = delete;

    static constexpr uint64_t kMissingInteger =
        static_cast<uint64_t>(VXSettingsController::kMissingInteger);
    // An integer setting read before its default was registered (tests
    // without a launch, a key removed by hand) is kMissingInteger; code that
    // draws or stores with the value takes 0 instead.
    static constexpr uint64_t orZero(uint64_t value) {
        return value == kMissingInteger ? 0 : value;
    }

    // A hot key's stored key list, e.g. {"⌃", "⇧", "a"}; empty means none.
    using HotkeyKeys = std::vector<std::string>;

    // Registers all defaults and writes the launch values.
    static void setDefaultPreference();
    // Parts of setDefaultPreference(): the tool hot-key defaults (with the
    // eraser hot keys cleared and the eraser kind set to 2) and the board
    // hot keys, rewritten at every launch.
    static void setDefaultHotkeys();
    static void setDefaultBoardHokkey();
    // Writes the tool hot-key defaults back, leaving the two eraser-size hot
    // keys (100009, 100010) as they are.
    static bool resetHotkeys();

    // Hot keys by number: stored under its decimal text. An absent list
    // stores nothing. Both readers read the same place.
    static bool setHotkeys(const std::optional<HotkeyKeys>& keys, uint64_t hotkey);
    static std::optional<HotkeyKeys> hotkeysForKey(uint64_t hotkey);
    static std::optional<HotkeyKeys> defaultBoardHotkeysForKey(uint64_t hotkey);

    // Toolbar and program.
    static bool displayToolBarButtonTitle();
    static bool setDisplayToolBarButtonTitle(bool value);
    static bool autoUpdate();
    static bool setAutoUpdate(bool value);
    static bool hideToolBar();
    static bool setHideToolBar(bool value);

    // Folders (stores empty).
    static std::optional<std::string> savingMovieFolderPath();
    static bool setSavingMovieFolderPath(const std::optional<std::string>& path);
    static std::optional<std::string> savingScreenshotFolderPath();
    static bool setSavingScreenshotFolderPath(const std::optional<std::string>& path);

    // Tools and boards.
    static uint64_t toolState();
    static bool setToolState(uint64_t value);
    // 3 line, 4 rectangle, 5 circle, 6 arrow, 7 double arrow.
    static uint64_t insertObjectType();
    static bool setInsertObjectType(uint64_t value);
    static bool continueInsertingPolygon();
    static bool setContinueInsertingPolygon(bool value);
    static uint64_t boardType();
    static bool setBoardType(uint64_t value);
    static uint64_t nowUseBoardType();
    static bool setNowUseBoardType(uint64_t value);
    static uint64_t penSize();
    static bool setPenSize(uint64_t value);
    static uint64_t penType();
    static bool setPenType(uint64_t value);
    static uint64_t penColor();
    static bool setPenColor(uint64_t value);
    static uint64_t postItNotePenColor();
    // 0 stores 23.
    static bool setPostItNotePenColor(uint64_t value);
    static uint64_t eraserSize();
    static bool setEraserSize(uint64_t value);

    // Recently used pen colours, most recent first. An absent list removes
    // the key; a stored list holding anything but colour numbers reads as
    // absent.
    static std::optional<std::vector<uint64_t>> recentColors();
    static bool setRecentColors(const std::optional<std::vector<uint64_t>>& colors);
    // Moves `color` to the front, dropping the last entry when it was not in
    // the list; the length never changes. Nothing happens to an absent or
    // empty list.
    static bool addColorToRecentColors(uint64_t color);

    // Server addresses (ignore empty).
    static std::optional<std::string> connectURLLink();
    static bool setConnectURLLink(const std::optional<std::string>& url);
    static std::optional<std::string> lefnibURLLink();
    static bool setLefnibURLLink(const std::optional<std::string>& url);
    static std::optional<std::string> analyticsServerURL();
    static bool setAnalyticsServerURL(const std::optional<std::string>& url);

    // Folder permissions. Absent data removes the key.
    static std::optional<Bytes> screenshotFilePermission();
    static bool setScreenshotFilePermissionData(const std::optional<Bytes>& data);
    // Nothing on this system reads the movie folder's permission back, so it
    // is not kept.
    static std::optional<Bytes> movieFilePermission();
    static bool setMovieFilePermissionData(const std::optional<Bytes>& data);

    // Camera (ids and names remove on empty).
    static std::optional<std::string> cameraDeviceID();
    static bool setCameraDeviceID(const std::optional<std::string>& id);
    static std::optional<std::string> cameraDeviceName();
    static bool setCameraDeviceName(const std::optional<std::string>& name);
    static uint64_t deviceLocation();
    static bool setDeviceLocation(uint64_t value);
    static uint64_t movieViewShape();
    static bool setMovieViewShape(uint64_t value);
    static bool mirrorVideo();
    static bool setMirrorVideo(bool value);

    // Recording.
    static uint64_t movieQuality();
    static bool setMovieQuality(uint64_t value);
    static uint64_t videoRecordSize();
    static bool setVideoRecordSize(uint64_t value);
    // The zero rectangle when nothing (or no rectangle) is stored.
    static Rect videoRecordFrame();
    static bool setVideoRecordFrame(const Rect& frame);
    static uint64_t movieMouse();
    static bool setMovieMouse(uint64_t value);
    static bool prepareCountdownInVideo();
    static bool setPrepareCountdownInVideo(bool value);

    // Recording while a cloud-board room is open.
    static uint64_t movieQualityInCloudBoard();
    static bool setMovieQualityInCloudBoard(uint64_t value);
    static int32_t videoRecordSizeInCloudBoard();
    static bool setVideoRecordSizeInCloudBoard(uint64_t value);
    static Rect videoRecordFrameInCloudBoard();
    static bool setVideoRecordFrameInCloudBoard(const Rect& frame);
    static uint64_t movieMouseInCloudBoard();
    static bool setMovieMouseInCloudBoard(uint64_t value);

    // Audio (ids remove on empty).
    static std::optional<std::string> audioInputUniqueID();
    static bool setAudioInputUniqueID(const std::optional<std::string>& id);
    // 0 when absent.
    static uint32_t audioInputDeviceID();
    static bool setAudioInputDeviceID(uint32_t id);
    static bool removeAudioInputDeviceID();
    static std::optional<std::string> audioOutputUniqueID();
    static bool setAudioOutputUniqueID(const std::optional<std::string>& id);
    // 0 the output device, 1 the microphone, 2 both, kRecordAudioNone none.
    static uint64_t recordAudioChoice();
    static bool setRecordAudioChoice(uint64_t value);
    // 0 to 1, read back through single precision.
    static double audioInputVolume();
    static bool setAudioInputVolume(double volume);

    // Cloud board (ids, names, addresses and the password remove on empty).
    static std::optional<std::string> inviterCloudBoardRoomID();
    static bool setInviterCloudBoardRoomID(const std::optional<std::string>& id);
    static std::optional<std::string> cloudBoardRoomID();
    static bool setCloudBoardRoomID(const std::optional<std::string>& id);
    static std::optional<std::string> curCloudBoardRoomID();
    static bool setCurCloudBoardRoomID(const std::optional<std::string>& id);
    static std::optional<std::string> shareCloudBoardURL();
    static bool setShareCloudBoardURL(const std::optional<std::string>& url);
    static std::optional<std::string> cloudBoardAccountID();
    static bool setCloudBoardAccountID(const std::optional<std::string>& id);
    static std::optional<std::string> cloudBoardAccountName();
    static bool setCloudBoardAccountName(const std::optional<std::string>& name);
    // Kept in the secret store. The getter may wait on the keyring, a few
    // seconds at most (KeychainSecretStore::kReadTimeout); the setter waits
    // for the keyring's answer and says whether the store took the change;
    // when it did not, nothing was lost or written in the clear.
    static std::optional<std::string> cloudBoardPassword();
    [[nodiscard]] static bool setCloudBoardPassword(const std::optional<std::string>& password);
    static bool displayCloudBoardInvitedMsg();
    static bool setDisplayCloudBoardInvitedMsg(bool value);
    static bool cloudBoardMicrophoneEnable();
    static bool setCloudBoardMicrophoneEnable(bool value);
    static bool cloudBoardCameraEnable();
    static bool setCloudBoardCameraEnable(bool value);
    static bool displayScreenshotGuideFromCloudBoard();
    static bool setDisplayScreenshotGuideFromCloudBoard(bool value);
    // Kept in the secret store, as the password (the getter may wait on the
    // keyring briefly, the setter for its answer).
    static std::optional<std::string> authenticationAccountToken();
    [[nodiscard]] static bool setAuthenticationAccountToken(
        const std::optional<std::string>& token);
    static bool queryAuthencationAccountLogin();
    static bool setQueryAuthencationAccountLogin(bool value);
    // Stores empty.
    static std::optional<std::string> cloudBoardMinimumAPIVersion();
    static bool setCloudBoardMinimumAPIVersion(const std::optional<std::string>& version);

    // Post-it notes and the note ink editor.
    static bool displayPostItNoteGuide();
    static bool setDisplayPostItNoteGuide(bool value);
    static bool queryImageinkToHandwriting();
    static bool setQueryImageinkToHandwriting(bool value);
    // 0 store the board as a note, 1 leave without saving.
    static uint64_t screenAnnotationBoardChoice();
    static bool setLeaveScreenAnnotationBoardChoice(uint64_t value);
    static bool queryBeforeClosePostItNote();
    static bool setQueryBeforeClosePostItNote(bool value);
    static uint64_t maximumPostItNoteCount();
    static bool setMaximumPostItNoteCount(uint64_t value);
    static bool immediateRecordInImageInk();
    static bool setImmediateRecordInImageInk(bool value);
    static bool cameraOnInImageInk();
    static bool setCameraOnInImageInk(bool value);
    static bool showRecordSettingImageInkWindow();
    static bool setShowRecordSettingImageInkWindow(bool value);
    static uint64_t preferSelection();
    static bool setPreferSelection(uint64_t value);
    static uint64_t toolBarPostItNoteType();
    static bool setToolBarPostItNoteType(uint64_t value);
    static bool firstShowGuideInImageInk();
    static bool setFirstShowGuideInImageInk(bool value);

    // The keyring of the program (service "com.vantorix.Scribbix"), made on
    // first use. Tests put a MemorySecretStore in its place; null goes back
    // to the keyring.
    static void setSecretStoreForTesting(std::shared_ptr<SecretStore> store);
};

}  // namespace sx
