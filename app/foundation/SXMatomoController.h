/*
 * Numbers the program's features and declares the static calls that turn such a number into a
 * label, a URL and a sent event. The methods take a plain unsigned, so a number without an
 * enumerator still compiles and is dealt with at run time by empty texts. Each call builds on the
 * one before it: label, then URL, then sending.
 */
#pragma once
// The program's usage events: a feature number becomes an action URL
// "http://Scribbix/Linux/v<version>/<label>" that is sent as one tracking
// request.

#include <string>

#include "app/foundation/VXMatomoController/VXMatomoController.h"

namespace sx {

// Each value is the label's place in kFeatureLabels plus one. The two lists are tied by position
// alone and the compiler does not compare them, so an enumerator inserted or moved here without
// its label would report under another feature's text.
enum SXMatomoFeature : unsigned {
    SXMatomoFeatureLaunch = 1,
    SXMatomoFeaturePen = 2,
    SXMatomoFeatureMarker = 3,
    SXMatomoFeatureBrush = 4,
    SXMatomoFeatureChalk = 5,
    SXMatomoFeatureHighlighter = 6,
    SXMatomoFeatureSmallEraser = 7,
    SXMatomoFeatureLargeEraser = 8,
    SXMatomoFeatureRectangle = 9,
    SXMatomoFeatureEllipse = 10,
    // The label of this one starts with a blank, which is part of the text that is sent.
    SXMatomoFeatureLine = 11,
    SXMatomoFeatureArrow = 12,
    SXMatomoFeatureDoubleArrow = 13,
    SXMatomoFeatureText = 14,
    SXMatomoFeatureNormalMode = 15,
    SXMatomoFeatureWhiteboardMode = 16,
    SXMatomoFeatureBlackboardMode = 17,
    SXMatomoFeatureDiscussionBoardMode = 18,
    SXMatomoFeatureCamera = 19,
    SXMatomoFeatureCameraMenu = 20,
    SXMatomoFeatureLaserPointer = 21,
    SXMatomoFeatureScreenshot = 22,
    SXMatomoFeatureMagnifier = 23,
    SXMatomoFeatureScreenRecording = 24,
    // From here to 36 the labels contain a line feed between the group and the choice. The video
    // choices come first, the audio sources start at 33.
    SXMatomoFeatureRecordVideoFreeRegion = 25,
    SXMatomoFeatureRecordVideoWindow = 26,
    SXMatomoFeatureRecordVideoFullScreen = 27,
    SXMatomoFeatureRecordVideoFHD = 28,
    SXMatomoFeatureRecordVideoHD = 29,
    SXMatomoFeatureRecordVideoXGA = 30,
    SXMatomoFeatureRecordVideoFWVGA = 31,
    SXMatomoFeatureRecordVideoVGA = 32,
    SXMatomoFeatureRecordAudioSystem = 33,
    SXMatomoFeatureRecordAudioMicrophone = 34,
    SXMatomoFeatureRecordAudioMixed = 35,
    SXMatomoFeatureRecordAudioNone = 36,
    SXMatomoFeatureCloudBoardCreatePage = 37,
    // Differs from 37 only by the " (Url)" at the end of its label; 39 and 40 form the same kind
    // of pair.
    SXMatomoFeatureCloudBoardCreatePageByUrl = 38,
    SXMatomoFeatureCloudBoardEnterPage = 39,
    SXMatomoFeatureCloudBoardEnterPageByUrl = 40,
    SXMatomoFeatureCloudBoardInvitePage = 41,
    SXMatomoFeatureCloudBoardScreenshot = 42,
    SXMatomoFeatureCloudBoardMode = 43,
    SXMatomoFeatureMediaNoteWebcamOn = 44,
    SXMatomoFeatureMediaNoteWebcamOff = 45,
    SXMatomoFeatureMediaNoteRecordSound = 46,
    SXMatomoFeatureMediaNoteNoSound = 47,
    SXMatomoFeatureMediaNoteRecordButton = 48,
    SXMatomoFeatureMediaNotePauseButton = 49,
    SXMatomoFeatureMediaNoteRecordingEnded = 50,
    SXMatomoFeatureDragNoteToBlackboard = 51,
    SXMatomoFeatureDragNoteToWhiteboard = 52,
    SXMatomoFeatureDragNoteToDiscussionBoard = 53,
    SXMatomoFeatureDragNote = 54,
    SXMatomoFeatureCopyMediaNote = 55,
    SXMatomoFeaturePlayMediaNote = 56,
    SXMatomoFeatureSaveMediaNote = 57,
    SXMatomoFeatureWizardForegroundWriting = 58,
    SXMatomoFeatureWizardBackgroundWriting = 59,
    SXMatomoFeatureWizardDoNotAskAgain = 60,
    SXMatomoFeatureNoteFromHandwriting = 61,
    SXMatomoFeatureNoteFromBoard = 62,
    SXMatomoFeatureNoteFromInkEditor = 63,
    SXMatomoFeatureNoteFromScreenshot = 64,
    // The highest number. A new feature goes after it, together with a label at the end of the
    // table, a larger array size and the 1...65 ranges in the comments below.
    SXMatomoFeatureNoteFromScreenRecording = 65,
};

class SXMatomoController : public VXMatomoController {
public:
    // There is no instance to make; everything is called on the class.
    SXMatomoController() = delete;

    // "Linux".
    static std::string urlStringOfCurrentPlatform();
    // "v" and the program's short version.
    static std::string urlStringOfCurrentVersion();
    // The feature's fixed label; empty outside 1...65.
    static std::string labelOfFeature(unsigned feature);
    // "http:/" "/" "Scribbix" "/" platform "/" version "/" label; empty
    // outside 1...65.
    static std::string baseUrlStringWithFeature(unsigned feature);
    // Notes the action URL in the log and sends it (also when it is empty).
    // Returns at once.
    static void sendLogWithFeature(unsigned feature);
};

}  // namespace sx
