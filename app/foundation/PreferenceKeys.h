/*
 * Gives the rest of the program fixed strings under which single settings are stored, plus the
 * modifier glyphs that go inside stored hot-key lists. Named settings and hot keys share one
 * settings domain: the named texts begin with SX_ or VXUpdate_, while a hot key's text is all
 * digits, such as "100001", so the two groups cannot collide. Each text must also stay distinct
 * from the others, because two constants with equal text would read and overwrite one value. The
 * constants are inline, so every source file that includes them shares one definition.
 */
#pragma once
// The key texts of the program's settings. Stored files already use these
// texts, misspellings included; never change one.

namespace sx {

// Whether automatic update checks are on. The updater has no key of its own
// on this system; this text is fixed once and for all since stored files
// carry it.
inline constexpr const char* kVXAutoUpdateOnOffKey = "VXUpdate_AutoUpdateOnOff";

namespace preference_keys {

// Two prefixes are in use, plain SX_ and SX_SettingKey_. Take a key from its constant instead of
// building it from a setting's name, as the prefix cannot be inferred.
inline constexpr const char* kDisplayToolBarButtonTitle = "SX_DisplayToolBarButtonTitle";
inline constexpr const char* kHideToolBar = "SX_HideToolBar";
inline constexpr const char* kSavingMovieFolderPath = "SX_SavingMovieFolderPath";
inline constexpr const char* kSavingScreenshotFolderPath = "SX_SavingScreenshotFolderPath";
inline constexpr const char* kToolState = "SX_SettingKey_ToolState";
inline constexpr const char* kInsertObjectType = "SX_SettingKey_InsertObjectType";
inline constexpr const char* kContinueInsertingPolygon = "SX_SettingKey_ContinueInsertingPolygon";
inline constexpr const char* kBoardType = "SX_SettingKey_BoardType";
inline constexpr const char* kNowUseBoardType = "SX_SettingKey_NowUseBoardType";
inline constexpr const char* kConnectURLLink = "SX_ConnectURLLink";
// The accessors in PreferenceController spell this Lefnib, so a search for one spelling misses the
// other.
inline constexpr const char* kLaefnibURLLink = "SX_LaefnibURLLink";
inline constexpr const char* kPenSize = "SX_SettingKey_PenSize";
inline constexpr const char* kPenType = "SX_SettingKey_PenType";
inline constexpr const char* kPenColor = "SX_SettingKey_PenColor";
inline constexpr const char* kPostItNotePenColor = "SX_SettingKey_PostItNotePenColor";
// Holds the eraser size. setDefaultHotkeys() sets it to 2 at every launch, so a size chosen in one
// run does not carry over to the next.
inline constexpr const char* kEraser = "SX_SettingKey_Eraser";
// Holds a list, unlike the single colour under kPenColor. Adding a colour keeps the length: {3, 5,
// 7} becomes {9, 3, 5} after adding 9, but {7, 3, 5} after adding 7.
inline constexpr const char* kRecentColors = "SX_SettingKey_RecentColors";
inline constexpr const char* kScreenshotDataFilePermission =
    "SX_SettingKey_screenshotDataFilePermission";
// This key and the two after it belong to the camera, though their texts do not say so; the audio
// devices have their own keys below.
inline constexpr const char* kDeviceID = "SX_SettingKey_DeviceID";
inline constexpr const char* kDeviceName = "SX_SettingKey_DeviceName";
inline constexpr const char* kDeviceLocation = "SX_SettingKey_DeviceLocation";
inline constexpr const char* kMovieViewShape = "SX_SettingKey_MovieViewShape";
inline constexpr const char* kMirrorVideo = "SX_SettingKey_MirrorVideo";
inline constexpr const char* kMovieQuality = "SX_SettingKey_MovieQuality";
inline constexpr const char* kVideoRecordSize = "SX_SettingKey_VideoRecordSize";
inline constexpr const char* kVideoRecordFrame = "SX_SettingKey_VideoRecordFrame";
inline constexpr const char* kMovieMouse = "SX_SettingKey_MovieMouse";
inline constexpr const char* kPrepareCountDown = "SX_SettingKey_PrepareCountDown";
// The four InCloudBoard keys mirror the recording keys above, so a change made while a room is
// open leaves the ordinary recording settings alone.
inline constexpr const char* kMovieQualityInCloudBoard = "SX_SettingKey_MovieQualityInCloudBoard";
inline constexpr const char* kVideoRecordSizeInCloudBoard =
    "SX_SettingKey_VideoRecordSizeInCloudBoard";
inline constexpr const char* kVideoRecordFrameInCloudBoard =
    "SX_SettingKey_VideoRecordFrameInCloudBoard";
inline constexpr const char* kMovieMouseInCloudBoard = "SX_SettingKey_MovieMouseInCloudBoard";
inline constexpr const char* kAudioInputUniqueID = "SX_SettingKey_AudioInputUniqueID";
// A number, whereas the unique ID above is a text. It reads 0 when absent, not kMissingInteger.
inline constexpr const char* kAudioInputDeviceID = "SX_SettingKey_AudioInputDeviceID";
inline constexpr const char* kAudioOutputUniqueID = "SX_SettingKey_AudioOutputUniqueID";
inline constexpr const char* kRecordAudioChoice = "SX_SettingKey_RecordAudioChoice";
inline constexpr const char* kAudioInputVolume = "SX_SettingKey_AudioInputVolume";
// The inviter's, the plain and the current room ID are stored apart, so clearing one leaves the
// other two in place.
inline constexpr const char* kInviterCloudBoardRoomID = "SX_SettingKey_InviterCloudBoardRoomID";
inline constexpr const char* kCloudBoardRoomID = "SX_SettingKey_CloudBoardRoomID";
inline constexpr const char* kCurCloudBoardRoomID = "SX_SettingKey_CurCloudBoardRoomID";
inline constexpr const char* kCloudBoardShareURL = "SX_SettingKey_CloudBoardShareURL";
inline constexpr const char* kCloudBoardAccountID = "SX_SettingKey_CloudBoardAccountID";
// Still needed although the password lives in the keyring: an older settings file can hold a copy
// under this text, and with another text that copy would not be found and moved.
inline constexpr const char* kCloudBoardPassword = "SX_SettingKey_CloudBoardPassword";
inline constexpr const char* kDisplayCloudBoardInvitedMsg =
    "SX_SettingKey_DisplayCloudBoardInvitedMsg";
inline constexpr const char* kCloudBoardMicrophoneEnable =
    "SX_SettingKey_CloudBoardMicrophoneEnable";
// Holds the camera-on-entering-a-room flag, despite its name.
inline constexpr const char* kCloudBoardCameraEnable = "SX_SettingKey_CloudBoardPasswordEnable";
inline constexpr const char* kCloudBoardAccountName = "SX_SettingKey_CloudBoardAccountName";
inline constexpr const char* kDisplayScreenshotGuideFromCloudBoard =
    "SX_SettingKey_DisplayScreenshotGuideFromCloudBoard";
// Like the password key, this also has to match what older settings files contain.
inline constexpr const char* kAuthenticationAccountToken = "SX_AuthenticationAccountToken";
inline constexpr const char* kQueryAuthencationAccountLogin = "SX_QueryAuthencationAccountLogin";
inline constexpr const char* kCloudBoardSupportVersion = "SX_SettingKey_CloudBoardSupportVersion";
// Holds the post-it guide flag.
inline constexpr const char* kDisplayPostItNotes = "SX_SettingKey_DisplayPostItNotes";
inline constexpr const char* kQueryImageinkToHandwriting =
    "SX_SettingKey_QueryImageinkToHandwriting";
inline constexpr const char* kScreenAnnotationBoardChoice =
    "SX_SettingKey_screenAnnotationBoardChoice";
inline constexpr const char* kQueryBeforeClosePostItNote =
    "SX_SettingKey_QueryBeforeClosePostItNote";
inline constexpr const char* kMaximumPostItNoteCount = "SX_SettingKey_MaximumPostItNoteCount";
inline constexpr const char* kImmediateRecordInImageInk = "SX_SettingKey_ImmediateRecordInImageInk";
inline constexpr const char* kCameraOnInImageInk = "SX_SettingKey_CameraOnInImageInk";
inline constexpr const char* kShowRecordSettingImageInkWindow =
    "SX_SettingKey_ShowRecordSettingImageInkWindow";
inline constexpr const char* kSXIIVVSSelection = "SX_SettingKey_SXIIVVSSelection";
inline constexpr const char* kToolBarPostItNoteType = "SX_SettingKey_ToolBarPostItNoteType";
inline constexpr const char* kFirstShowGuidInImageInk = "SX_SettingKey_FirstShowGuidInImageInk";
inline constexpr const char* kAnalyticsServerURLKey = "SX_SettingKey_AnalyticsServerURL";

// Hot keys are stored under the decimal text of their number as a list of
// key texts: modifier glyphs first, then the key.
inline constexpr const char* kControlGlyph = "\u2303";  // ⌃
inline constexpr const char* kOptionGlyph = "\u2325";   // ⌥
// Comes after control or option in the default lists, and stands first in the board hot keys,
// where it is the sole modifier: 1001 is stored as "⇧", "122".
inline constexpr const char* kShiftGlyph = "\u21E7";    // ⇧
inline constexpr const char* kCommandGlyph = "\u2318";  // ⌘

}  // namespace preference_keys
}  // namespace sx
