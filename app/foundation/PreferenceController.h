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
    static void resetHotkeys();

    // Hot keys by number: stored under its decimal text. An absent list
    // stores nothing. Both readers read the same place.
    static void setHotkeys(const std::optional<HotkeyKeys>& keys, uint64_t hotkey);
    static std::optional<HotkeyKeys> hotkeysForKey(uint64_t hotkey);
    static std::optional<HotkeyKeys> defaultBoardHotkeysForKey(uint64_t hotkey);

    // Toolbar and program.
    static bool displayToolBarButtonTitle();
    static void setDisplayToolBarButtonTitle(bool value);
    static bool autoUpdate();
    static void setAutoUpdate(bool value);
    static bool hideToolBar();
    static void setHideToolBar(bool value);

    // Folders (stores empty).
    static std::optional<std::string> savingMovieFolderPath();
    static void setSavingMovieFolderPath(const std::optional<std::string>& path);
    static std::optional<std::string> savingScreenshotFolderPath();
    static void setSavingScreenshotFolderPath(const std::optional<std::string>& path);

    // Tools and boards.
    static uint64_t toolState();
    static void setToolState(uint64_t value);
    // 3 line, 4 rectangle, 5 circle, 6 arrow, 7 double arrow.
    static uint64_t insertObjectType();
    static void setInsertObjectType(uint64_t value);
    static bool continueInsertingPolygon();
    static void setContinueInsertingPolygon(bool value);
    static uint64_t boardType();
    static void setBoardType(uint64_t value);
    static uint64_t nowUseBoardType();
    static void setNowUseBoardType(uint64_t value);
    static uint64_t penSize();
    static void setPenSize(uint64_t value);
    static uint64_t penType();
    static void setPenType(uint64_t value);
    static uint64_t penColor();
    static void setPenColor(uint64_t value);
    static uint64_t postItNotePenColor();
    // 0 stores 23.
    static void setPostItNotePenColor(uint64_t value);
    static uint64_t eraserSize();
    static void setEraserSize(uint64_t value);

    // Recently used pen colours, most recent first. An absent list removes
    // the key; a stored list holding anything but colour numbers reads as
    // absent.
    static std::optional<std::vector<uint64_t>> recentColors();
    static void setRecentColors(const std::optional<std::vector<uint64_t>>& colors);
    // Moves `color` to the front, dropping the last entry when it was not in
    // the list; the length never changes. Nothing happens to an absent or
    // empty list.
    static void addColorToRecentColors(uint64_t color);

    // Server addresses (ignore empty).
    static std::optional<std::string> connectURLLink();
    static void setConnectURLLink(const std::optional<std::string>& url);
    static std::optional<std::string> lefnibURLLink();
    static void setLefnibURLLink(const std::optional<std::string>& url);
    static std::optional<std::string> analyticsServerURL();
    static void setAnalyticsServerURL(const std::optional<std::string>& url);

    // Folder permissions. Absent data removes the key.
    static std::optional<Bytes> screenshotFilePermission();
    static void setScreenshotFilePermissionData(const std::optional<Bytes>& data);
    // Nothing on this system reads the movie folder's permission back, so it
    // is not kept.
    static std::optional<Bytes> movieFilePermission();
    static void setMovieFilePermissionData(const std::optional<Bytes>& data);

    // Camera (ids and names remove on empty).
    static std::optional<std::string> cameraDeviceID();
    static void setCameraDeviceID(const std::optional<std::string>& id);
    static std::optional<std::string> cameraDeviceName();
    static void setCameraDeviceName(const std::optional<std::string>& name);
    static uint64_t deviceLocation();
    static void setDeviceLocation(uint64_t value);
    static uint64_t movieViewShape();
    static void setMovieViewShape(uint64_t value);
    static bool mirrorVideo();
    static void setMirrorVideo(bool value);

    // Recording.
    static uint64_t movieQuality();
    static void setMovieQuality(uint64_t value);
    static uint64_t videoRecordSize();
    static void setVideoRecordSize(uint64_t value);
    // The zero rectangle when nothing (or no rectangle) is stored.
    static Rect videoRecordFrame();
    static void setVideoRecordFrame(const Rect& frame);
    static uint64_t movieMouse();
    static void setMovieMouse(uint64_t value);
    static bool prepareCountdownInVideo();
    static void setPrepareCountdownInVideo(bool value);

    // Recording while a cloud-board room is open.
    static uint64_t movieQualityInCloudBoard();
    static void setMovieQualityInCloudBoard(uint64_t value);
    static int32_t videoRecordSizeInCloudBoard();
    static void setVideoRecordSizeInCloudBoard(uint64_t value);
    static Rect videoRecordFrameInCloudBoard();
    static void setVideoRecordFrameInCloudBoard(const Rect& frame);
    static uint64_t movieMouseInCloudBoard();
    static void setMovieMouseInCloudBoard(uint64_t value);

    // Audio (ids remove on empty).
    static std::optional<std::string> audioInputUniqueID();
    static void setAudioInputUniqueID(const std::optional<std::string>& id);
    // 0 when absent.
    static uint32_t audioInputDeviceID();
    static void setAudioInputDeviceID(uint32_t id);
    static void removeAudioInputDeviceID();
    static std::optional<std::string> audioOutputUniqueID();
    static void setAudioOutputUniqueID(const std::optional<std::string>& id);
    static uint64_t recordAudioChoice();
    static void setRecordAudioChoice(uint64_t value);
    // 0 to 1, read back through single precision.
    static double audioInputVolume();
    static void setAudioInputVolume(double volume);

    // Cloud board (ids, names, addresses and the password remove on empty).
    static std::optional<std::string> inviterCloudBoardRoomID();
    static void setInviterCloudBoardRoomID(const std::optional<std::string>& id);
    static std::optional<std::string> cloudBoardRoomID();
    static void setCloudBoardRoomID(const std::optional<std::string>& id);
    static std::optional<std::string> curCloudBoardRoomID();
    static void setCurCloudBoardRoomID(const std::optional<std::string>& id);
    static std::optional<std::string> shareCloudBoardURL();
    static void setShareCloudBoardURL(const std::optional<std::string>& url);
    static std::optional<std::string> cloudBoardAccountID();
    static void setCloudBoardAccountID(const std::optional<std::string>& id);
    static std::optional<std::string> cloudBoardAccountName();
    static void setCloudBoardAccountName(const std::optional<std::string>& name);
    // Kept in the secret store. The setter says whether the store took the
    // change; when it did not, nothing was lost or written in the clear.
    static std::optional<std::string> cloudBoardPassword();
    static bool setCloudBoardPassword(const std::optional<std::string>& password);
    static bool displayCloudBoardInvitedMsg();
    static void setDisplayCloudBoardInvitedMsg(bool value);
    static bool cloudBoardMicrophoneEnable();
    static void setCloudBoardMicrophoneEnable(bool value);
    static bool cloudBoardCameraEnable();
    static void setCloudBoardCameraEnable(bool value);
    static bool displayScreenshotGuideFromCloudBoard();
    static void setDisplayScreenshotGuideFromCloudBoard(bool value);
    // Kept in the secret store, as the password.
    static std::optional<std::string> authenticationAccountToken();
    static bool setAuthenticationAccountToken(const std::optional<std::string>& token);
    static bool queryAuthencationAccountLogin();
    static void setQueryAuthencationAccountLogin(bool value);
    // Stores empty.
    static std::optional<std::string> cloudBoardMinimumAPIVersion();
    static void setCloudBoardMinimumAPIVersion(const std::optional<std::string>& version);

    // Post-it notes and the note ink editor.
    static bool displayPostItNoteGuide();
    static void setDisplayPostItNoteGuide(bool value);
    static bool queryImageinkToHandwriting();
    static void setQueryImageinkToHandwriting(bool value);
    // 0 store the board as a note, 1 leave without saving.
    static uint64_t screenAnnotationBoardChoice();
    static void setLeaveScreenAnnotationBoardChoice(uint64_t value);
    static bool queryBeforeClosePostItNote();
    static void setQueryBeforeClosePostItNote(bool value);
    static uint64_t maximumPostItNoteCount();
    static void setMaximumPostItNoteCount(uint64_t value);
    static bool immediateRecordInImageInk();
    static void setImmediateRecordInImageInk(bool value);
    static bool cameraOnInImageInk();
    static void setCameraOnInImageInk(bool value);
    static bool showRecordSettingImageInkWindow();
    static void setShowRecordSettingImageInkWindow(bool value);
    static uint64_t preferSelection();
    static void setPreferSelection(uint64_t value);
    static uint64_t toolBarPostItNoteType();
    static void setToolBarPostItNoteType(uint64_t value);
    static bool firstShowGuideInImageInk();
    static void setFirstShowGuideInImageInk(bool value);

    // The keyring of the program (service "com.vantorix.Scribbix"), made on
    // first use. Tests put a MemorySecretStore in its place; null goes back
    // to the keyring.
    static void setSecretStoreForTesting(std::shared_ptr<SecretStore> store);
};

}  // namespace sx
