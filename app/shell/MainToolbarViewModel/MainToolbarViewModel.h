#pragma once
// The toolbar's vocabulary: its types and sizes, the button tags with their
// tooltips and image names, the order of the buttons in each type, the space
// around each button, the choices per row of each popup menu, the setters
// through which the bar stores tool choices, and the help, support and
// Leafnib pages.
//
// Everything is computed from the settings (PreferenceController) at the
// moment of the call, so a bar rebuilt after any change shows the current
// pen, eraser, shape, size, board and note choices. The only state kept is
// the last board kind and the last toolbar type, zero at launch.
//
// Out-of-range settings are not failures: they give the title "NotFoud"
// (sic, as the tooltips have always shown it) without a hot-key line, or the
// empty image name.
//
// Pages opened in the browser are fixed by the program (SupportAddresses.h)
// or, for the Leafnib page that comes from the settings, checked to be https
// before opening; a refused or failed opening is logged and, for the Leafnib
// button, shown to the user. The machine identifier that goes to Leafnib
// travels only encrypted, in the page's query, and never reaches a log.
//
// Main thread only.

#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"
#include "platform/Geometry.h"

namespace sx {

enum ToolbarType : uint64_t {
    ToolbarTypeCollapsed = 0,
    ToolbarTypeScreenshotMinibar = 1,
    ToolbarTypePostItNotesMinibar = 2,
    ToolbarTypeMain = 3,
    ToolbarTypeScreenAnnotation = 4,
    ToolbarTypeBoard = 5,
    ToolbarTypeTemporaryWhiteBoard = 6,
};

// 0 in an order stands for a separator.
enum ToolbarButtonTag : uint64_t {
    ToolbarButtonTagSeparator = 0,
    ToolbarButtonTagHideToolbar = 1,
    ToolbarButtonTagShowToolbar = 2,
    ToolbarButtonTagCursor = 3,
    ToolbarButtonTagPen = 4,
    ToolbarButtonTagEraser = 5,
    ToolbarButtonTagInsertShape = 6,
    ToolbarButtonTagTextRectangle = 7,
    ToolbarButtonTagPenSize = 8,
    ToolbarButtonTagUndo = 9,
    ToolbarButtonTagClear = 10,
    ToolbarButtonTagBoard = 11,
    ToolbarButtonTagCloseBoard = 12,
    ToolbarButtonTagMinimizeBoard = 13,
    ToolbarButtonTagWebcam = 14,
    ToolbarButtonTagLaserPointer = 15,
    ToolbarButtonTagScreenshot = 16,
    ToolbarButtonTagScreenRecording = 17,
    ToolbarButtonTagSettings = 18,
    ToolbarButtonTagPenColor = 19,
    ToolbarButtonTagMagnifier = 20,
    ToolbarButtonTagExit = 21,
    ToolbarButtonTagBackToCloudBoard = 22,
    ToolbarButtonTagBackToMouseMode = 23,
    ToolbarButtonTagSendPostItNote = 24,
    ToolbarButtonTagClearPostItNote = 25,
    ToolbarButtonTagGuide = 26,
    ToolbarButtonTagNoteModeReminder = 27,
    ToolbarButtonTagAddPostItNote = 28,
    ToolbarButtonTagHidePostItNotes = 29,
    ToolbarButtonTagShowPostItNotes = 30,
    ToolbarButtonTagScreenAnnotation = 31,
    ToolbarButtonTagLeafnib = 32,
    ToolbarButtonTagBackToMainToolbar = 33,
    ToolbarButtonTagTemporaryWhiteBoard = 34,
};

// The title of a tag outside the tables and of an out-of-range setting.
inline constexpr const char* kToolbarTitleNotFound = "NotFoud";

class MainToolbarViewModel {
public:
    MainToolbarViewModel() = delete;

    // Answers whether no note window is shown; the order lists show "show
    // the notes" (30) then, "hide the notes" (29) otherwise. The note
    // service, which lies above this library, hands its answer in; without
    // one no note window exists, so 30 is shown.
    using NotesHiddenQuery = std::function<bool()>;
    static void setNotesHiddenQuery(NotesHiddenQuery query);

    // ---- Titles and images ------------------------------------------------

    // The tooltip: the localized title, then a line with the hot key's text
    // when the tag has a hot key with a non-empty text. The close-board title
    // always ends in a line "ESC".
    static std::string titleForTag(uint64_t tag, uint64_t toolbarType);
    // The titles of tags 1, 3 to 21 and 28 to 34.
    static std::map<uint64_t, std::string> buttonTitlesByTagsWithToolbarType(uint64_t toolbarType);
    // The image base name (the bar adds "-Normal" and the like); empty for a
    // tag or setting outside the table.
    static std::string imageNameForButtonTag(uint64_t tag);

    // ---- Orders, insets, sizes ----------------------------------------------

    // None for types outside 1 to 6.
    static std::optional<std::vector<uint64_t>> buttonTagsOrderWithToolbarType(
        uint64_t toolbarType);
    static std::vector<uint64_t> buttonTagsOrderWithMainToolbar();
    static std::vector<uint64_t> buttonOrderWithScreenAnotation();
    static std::vector<uint64_t> buttonOrdersInMinibarInScreenshotMinibar();
    static std::vector<uint64_t> buttonOrdersInPostItNotesMinibar();
    static std::vector<uint64_t> buttonOrdersWithBoardBar();
    static std::vector<uint64_t> buttonOrdersWithTemporaryWhiteBoard();

    static EdgeInsets elementEdgeInsetWithButtonTag(uint64_t tag, uint64_t toolbarType);
    // Choices per row of the popup menu opened by the tag; 0 for a tag
    // without a menu.
    static uint64_t onRowButtonCountForMWCType(uint64_t menuType);
    // Width 58; height by type, 673 outside 2 to 6.
    static Size toolbarSizeWithBoardType(uint64_t toolbarType);

    // ---- Tool choices -----------------------------------------------------------

    // Each stores through the PreferenceController setter of the same name
    // and answers whether the settings file took it.
    static bool setToolState(uint64_t value);
    static bool setInsertObjectType(uint64_t value);
    static bool setPenType(uint64_t value);
    static bool setPenSize(uint64_t value);
    static bool setPenColor(uint64_t value);
    static bool setEraserSize(uint64_t value);
    static bool setBoardType(uint64_t value);
    static bool setNowUseBoardType(uint64_t value);
    // nowUseBoardType := boardType.
    static bool setNowUseBoardTypeFromToolBoardType();

    // White ink cannot be seen on a white board nor black on the blackboard:
    // when the board in use is not 1 and the pen colour is 23 on the
    // blackboard (3) or 19 on any other board, the colour becomes 9 (red)
    // and the completion hears true; otherwise nothing changes and it hears
    // false. A null completion is not called.
    static void checkIfResetPenColorsWithCompletion(const std::function<void(bool)>& completion);

    static void setLastBoardType(uint64_t boardType);
    // setBoardType with the kept kind, then setNowUseBoardTypeFromToolBoardType.
    static bool restoreLastBoardType();
    static void setLastToolbarType(uint64_t toolbarType);
    static uint64_t lastToolBarType();

    // ---- Pages -----------------------------------------------------------------

    // The FAQ and the support-request page for the user's region and
    // language; each answers whether the browser took the page.
    static bool openFAQ();
    static bool contactUs();
    // The same pages for a given region and interface language.
    static QUrl faqURL(int region, int language);
    static QUrl contactUsURL(int region, int language);

    // The support address for the current locale, and for a locale
    // identifier ("zh_TW", "en_SG").
    static std::string emailAddress();
    static std::string emailAddressForLocale(std::string_view localeIdentifier);

    // What the Leafnib page is made from.
    struct LeafnibHandOff {
        std::string pageFormat;  // the lefnibURLLink setting: one "%@" for the language
        int language = 0;        // VXSystemLanguage
        std::string guid;        // the machine's identifier; empty when none
        bool q9Connected = false;
        std::string appVersion;
    };
    // The page address with its hwdata and redirect_uri query. None, with a
    // warning saying why, when the format has not exactly one "%@", the
    // address is not https, or the encryption fails.
    static std::optional<QUrl> leafnibURL(const LeafnibHandOff& handOff);
    // The percent-encoding of the Leafnib query: the characters
    // :/?&=;+!@#$()',*% and the blank are encoded, every other one is kept.
    static std::string leafnibPercentEncoded(std::string_view text);
    // Builds the page from the settings and the machine and opens it; a page
    // that cannot be made or opened is shown in an error alert. Answers
    // whether the browser took it.
    static bool openLeafnib();
};

}  // namespace sx
