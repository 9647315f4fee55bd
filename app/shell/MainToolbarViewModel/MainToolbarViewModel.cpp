/*
 * Turns a toolbar tag and the stored preferences into what a button shows: its title with hot-key
 * text, image, place in a bar and spacing. Titles and images are worked out anew from the
 * preferences on each call, so a caller must ask again after a setting changes. Tool setters write
 * straight to the preferences, while the last board, the last bar and the notes query live in one
 * process-wide state that other methods read. The rest builds help pages and mail addresses and
 * opens the Leafnib page, which is assembled, checked and encrypted before it goes to the browser.
 */
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtGlobal>

#include <array>
#include <nlohmann/json.hpp>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MainToolbarViewModel/SupportAddresses.h"
#include "app/shell/MainToolbarViewModel/UrlOpener.h"

namespace sx {
namespace {

using P = PreferenceController;
namespace addr = support_addresses;

// A title key with its hot key (0: none), for the tags whose title does not
// follow a setting.
struct FixedTitle {
    // Compared with the tag only after the switch in titleForTag has found no case, so a tag with
    // its own case there never reaches this table.
    uint64_t tag;
    // A localization key, not the text itself; it is passed to localized() at each lookup.
    const char* key;
    // Names a stored hot-key list, not a key code. With 0 the title stays on one line and no list
    // is looked up.
    uint64_t hotkey;
};

// Searched from the top, and the first row with the tag wins. Tags 13 and 33 share one title and
// one hot key on purpose of the data: both rows must change together if their wording is to stay
// equal.
constexpr FixedTitle kFixedTitles[] = {
    {3, "MLS_Cursor", 100002},
    {7, "MLS_TextRectangle", 100017},
    {9, "MLS_Undo", 100019},
    {10, "MLS_ClearScreen", 100018},
    {11, "MLS_WhiteBoard", 100020},
    {13, "MLS_BackToMainToolbar", 100036},
    {14, "MLS_WebCam", 0},
    {15, "MLS_Lazer", 100023},
    {16, "MLS_Screenshots", 100024},
    {17, "MLS_ScreenRecordSetting", 100026},
    {18, "MLS_Settings", 100034},
    {19, "MLS_PenColor", 0},
    {20, "MLS_Magnifier", 100025},
    {21, "MLS_ExitProgram", 0},
    {22, "MLS_BackToCloudBoard", 0},
    {23, "MLS_BackToMouseMode", 0},
    {24, "MLS_SendPostItNotes", 0},
    {25, "MLS_ClearContentInBoard", 0},
    {26, "MLS_LookGuide", 0},
    {29, "MLS_HidePostItNote", 0},
    {30, "MLS_DisplayPostItNote", 0},
    {31, "MLS_ScreenAnnotation", 0},
    {33, "MLS_BackToMainToolbar", 100036},
    {34, "MLS_TemporaryBoard", 0},
};

struct FixedImage {
    uint64_t tag;
    const char* name;
};

// Searched after the switch in imageNameForButtonTag. A tag found in neither place gets the empty
// name, not an error text as titles do.
constexpr FixedImage kFixedImages[] = {
    {1, "ic_menu_show"},
    {2, "ic_menu_hide"},
    {3, "ic_menu_cusor"},
    {7, "ic_menu_text-vertical"},
    {9, "ic_menu_undo"},
    {10, "ic_menu_clear"},
    {13, "ic_menu_minimize"},
    {14, "ic_menu_webcam"},
    {15, "ic_menu_laser-pen"},
    {16, "ic_menu_screenshot"},
    {17, "ic_menu_REC"},
    {18, "ic_menu_setting"},
    {20, "ic_menu_zoom"},
    {21, "ic_menu_exit"},
    {22, "ic_back"},
    {23, "ic_menu_A"},
    {24, "ic_menu_B"},
    {25, "ic_menu_clear"},
    {26, "ic_menu_question"},
    {27, "ic_menu_note-mode-reminder"},
    {29, "ic_menu_show-memo"},
    {30, "ic_menu_hide-memo"},
    {31, "ic_menu_screen-annotation"},
    {32, "ic_menu_leafnib"},
    {33, "ic_menu_back"},
    {34, "ic_menu_board-white"},
};

// Pen sizes 1, 3, 5, 7, 9 by position.
constexpr std::array<const char*, 5> kPenSizeTitles = {
    "MLS_PenVeryThin", "MLS_PenThin", "MLS_PenNormal", "MLS_PenThick", "MLS_PenVeryThick"};
// Parallel to kPenSizeTitles: penSizeIndex gives one position that is used for both arrays, so an
// entry added or moved in one must be matched in the other.
constexpr std::array<const char*, 5> kPenSizeImages = {"ic_menu_strokes01", "ic_menu_strokes02",
                                                       "ic_menu_strokes03", "ic_menu_strokes04",
                                                       "ic_menu_strokes05"};
// The five pen sizes have consecutive hot keys, so the position is simply added: size 7 is
// position 3 and gives 100032.
constexpr uint64_t kFirstPenSizeHotkey = 100029;

// Insert shapes 3 to 7 by position.
constexpr std::array<const char*, 5> kShapeTitles = {"MLS_Line", "MLS_Rectangle", "MLS_Circle",
                                                     "MLS_Arrow", "MLS_DoubleArrow"};
// Listed one by one because the numbers do not follow the order of the shapes: the rectangle,
// position 1, has 100014 and the circle, position 2, has 100013. Adding the position to a first
// number would swap these two.
constexpr std::array<uint64_t, 5> kShapeHotkeys = {100012, 100014, 100013, 100015, 100016};
constexpr std::array<const char*, 5> kShapeImages = {
    "ic_menu_line", "ic_menu_rectangle", "ic_menu_circle", "ic_menu_arrow", "ic_menu_doubleArrow"};

// Indexed directly by the pen type, and the hot key is 100003 plus the same number: type 2 is the
// marker with 100005. Reordering the entries would pair titles with the wrong keys.
constexpr std::array<const char*, 5> kPenTitles = {"MLS_Pen", "MLS_Highlighter", "MLS_Marker",
                                                   "MLS_Brush", "MLS_Chalk"};
// Indexed directly by the eraser size. The hot key is 100009 plus that size, so size 2 takes the
// third title and 100011.
constexpr std::array<const char*, 3> kEraserTitles = {"MLS_EraserSmall", "MLS_EraserMedium",
                                                      "MLS_Eraser"};
constexpr std::array<const char*, 3> kEraserImages = {"ic_menu_eraserSmall", "ic_menu_eraserMedium",
                                                      "ic_menu_eraserLarge"};
constexpr uint64_t kShowHideHotkey = 100001;

// Compared with both the chosen board type and the board type now in use; it selects the black
// close image and the pen color that would vanish on the board.
constexpr uint64_t kBoardBlack = 3;

// A pen size's position among 1, 3, 5, 7, 9.
std::optional<size_t> penSizeIndex(uint64_t penSize) {
    // Even sizes and sizes outside 1 to 9 have no position, so callers must test the result before
    // indexing. Size 5 gives (5 - 1) / 2 = 2, while size 4 gives nothing.
    if (penSize < 1 || penSize > 9 || penSize % 2 == 0) return std::nullopt;
    return size_t((penSize - 1) / 2);
}

std::optional<size_t> shapeIndex(uint64_t insertObjectType) {
    // Types below 3 are refused before the subtraction, which would otherwise wrap around in
    // unsigned arithmetic. Type 3 gives position 0 and type 7 gives position 4, the last entry of
    // the shape arrays.
    if (insertObjectType < 3 || insertObjectType > 7) return std::nullopt;
    return size_t(insertObjectType - 3);
}

// The title with its hot key's text on a second line, when it has one.
std::string withHotkey(const std::string& title, uint64_t hotkey) {
    if (hotkey == 0) return title;
    const std::string keys = valueStringForHotkeyDefine(hotkey);
    // A hot key with no stored list, or with a list that displays as nothing, leaves the title
    // alone, so no button ends in an empty second line.
    return keys.empty() ? title : title + "\n" + keys;
}

struct State {
    // Stays 0 until setLastBoardType is called, so a restore before that writes board type 0.
    uint64_t lastBoardType = 0;
    uint64_t lastToolbarType = 0;
    // May be empty; notesButtonTag tests it before calling.
    MainToolbarViewModel::NotesHiddenQuery notesHidden;
};

State& state() {
    // Created on first use and shared by all callers for the life of the process. Nothing here
    // locks it, so callers on several threads would have to take turns themselves.
    static State s;
    return s;
}

uint64_t notesButtonTag() {
    const auto& query = state().notesHidden;
    // Without a query the notes count as hidden, so the bar offers the button that shows them. The
    // query runs each time a list of tags is built, not when it is installed.
    const bool hidden = query ? query() : true;
    return hidden ? ToolbarButtonTagShowPostItNotes : ToolbarButtonTagHidePostItNotes;
}

std::string helpCenterLanguage(int language) {
    // These codes form part of the help center's path and differ from the ones leafnibLanguage
    // returns, in case and in the English form ("zh-tw" and "en-001" here, "zh-TW" and "en"
    // there), so the two functions cannot be merged.
    switch (language) {
        case VXSystemLanguageTraditionalChinese:
            return "zh-tw";
        case VXSystemLanguageJapanese:
            return "ja";
        case VXSystemLanguageSimplifiedChinese:
            return "zh-cn";
        default:
            return "en-001";
    }
}

std::string leafnibLanguage(int language) {
    switch (language) {
        case VXSystemLanguageSimplifiedChinese:
            return "zh-CN";
        case VXSystemLanguageJapanese:
            return "ja";
        case VXSystemLanguageTraditionalChinese:
            return "zh-TW";
        default:
            return "en";
    }
}

size_t countOf(std::string_view text, std::string_view needle) {
    size_t count = 0;
    // The search resumes after the whole match, so matches do not overlap: "aa" is found twice in
    // "aaaa". The needle must not be empty, because the position would then never move forward.
    for (size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

void showLeafnibFailure(const std::string& reason) {
    // The error lives only for this call. The text is the general one meant for the user; the
    // precise cause has already gone to the log as a warning where leafnibURL refused the page.
    const Error error("MainToolbarViewModel", 1, reason);
    AlertController::showErrorIfNeeded(&error);
}

}  // namespace

void MainToolbarViewModel::setNotesHiddenQuery(NotesHiddenQuery query) {
    // Replaces the earlier query, and an empty one brings back the default answer, hidden.
    // Whatever the function captures must stay alive until it is replaced, since the shared state
    // keeps it.
    state().notesHidden = std::move(query);
}

// ---- Titles and images -----------------------------------------------------------

std::string MainToolbarViewModel::titleForTag(uint64_t tag, uint64_t toolbarType) {
    const std::string notFound = kToolbarTitleNotFound;
    switch (tag) {
        case ToolbarButtonTagHideToolbar: {
            // The main bar's wording needs both conditions: the bar asked about is the collapsed
            // one, and setLastToolbarType last recorded the main bar. The caller therefore has to
            // record the bar before it asks for this title.
            const bool main =
                toolbarType == ToolbarTypeCollapsed && state().lastToolbarType == ToolbarTypeMain;
            return withHotkey(localized(main ? "MLS_HideMainToolbar" : "MLS_HideToolbar"),
                              kShowHideHotkey);
        }
        case ToolbarButtonTagShowToolbar:
            return withHotkey(localized(toolbarType == ToolbarTypeMain ? "MLS_ShowMainToolbar"
                                                                       : "MLS_ShowToolbar"),
                              kShowHideHotkey);
        case ToolbarButtonTagPen: {
            const uint64_t penType = P::orZero(P::penType());
            // The stored number is checked before it indexes the array, so a value beyond the
            // known pens gives the not-found title instead of reading past the end.
            if (penType >= kPenTitles.size()) return notFound;
            return withHotkey(localized(kPenTitles[penType]), 100003 + penType);
        }
        case ToolbarButtonTagEraser: {
            const uint64_t eraserSize = P::orZero(P::eraserSize());
            if (eraserSize >= kEraserTitles.size()) return notFound;
            return withHotkey(localized(kEraserTitles[eraserSize]), 100009 + eraserSize);
        }
        case ToolbarButtonTagInsertShape: {
            const auto index = shapeIndex(P::insertObjectType());
            if (!index) return notFound;
            return withHotkey(localized(kShapeTitles[*index]), kShapeHotkeys[*index]);
        }
        case ToolbarButtonTagPenSize: {
            const auto index = penSizeIndex(P::penSize());
            if (!index) return notFound;
            return withHotkey(localized(kPenSizeTitles[*index]), kFirstPenSizeHotkey + *index);
        }
        case ToolbarButtonTagCloseBoard: {
            std::string title;
            switch (P::nowUseBoardType()) {
                case 2:
                    title = localized("MLS_CloseWhiteBoard");
                    break;
                case 3:
                    title = localized("MLS_CloseBlackBoard");
                    break;
                case 4:
                    title = localized("MLS_CloseWhiteBoardForDiscuss");
                    break;
                default:
                    title = notFound;
            }
            // The key is written out because closing by ESC does not come from a stored hot-key
            // list, so withHotkey has nothing to look up here.
            return title + "\nESC";
        }
        case ToolbarButtonTagAddPostItNote: {
            // Unless the board is connected, the stored note type is ignored and the button is the
            // media note. The same test stands in imageNameForButtonTag, which keeps title and
            // image in step.
            if (SXToolController::sharedInstance().connectQ9Board() !=
                SXToolController::kQ9BoardConnected) {
                return localized("MLS_AddMediaPostItNote");
            }
            switch (P::toolBarPostItNoteType()) {
                case 0:
                    return localized("MLS_AddMediaPostItNote");
                case 1:
                    return localized("MLS_AddStickyPostItNote");
                default:
                    // A note type other than 0 and 1 gives an empty title, which differs from the
                    // not-found text: the button is known but shows no words.
                    return {};
            }
        }
        case ToolbarButtonTagLeafnib:
            // A product name, so it is not passed through localized().
            return "Leafnib";
        default:
            break;
    }
    for (const FixedTitle& row : kFixedTitles) {
        if (row.tag == tag) return withHotkey(localized(row.key), row.hotkey);
    }
    return notFound;
}

std::map<uint64_t, std::string> MainToolbarViewModel::buttonTitlesByTagsWithToolbarType(
    uint64_t toolbarType) {
    std::map<uint64_t, std::string> titles;
    for (uint64_t tag = 1; tag <= 34; ++tag) {
        // Tags 2 and 22 to 27 get no entry at all, so a caller must use a lookup that copes with a
        // missing key. The map is a snapshot: after a change of pen, shape or size it has to be
        // built again.
        if (tag == 2 || (tag >= 22 && tag <= 27)) continue;
        titles[tag] = titleForTag(tag, toolbarType);
    }
    return titles;
}

std::string MainToolbarViewModel::imageNameForButtonTag(uint64_t tag) {
    switch (tag) {
        case ToolbarButtonTagPen:
            // Types 1 and 2 have no case of their own and share the mark-pen image with any
            // unknown type, although their titles differ.
            switch (P::orZero(P::penType())) {
                case 0:
                    return "ic_menu_pen";
                case 3:
                    return "ic_menu_chinese-pen";
                case 4:
                    return "ic_menu_chalk";
                default:
                    return "ic_menu_mark-pen";
            }
        case ToolbarButtonTagEraser: {
            const uint64_t eraserSize = P::orZero(P::eraserSize());
            return eraserSize < kEraserImages.size() ? kEraserImages[eraserSize] : "";
        }
        case ToolbarButtonTagInsertShape: {
            const auto index = shapeIndex(P::insertObjectType());
            // An unknown shape falls back to the rectangle image, whereas an unknown pen or eraser
            // size gives the empty name.
            return index ? kShapeImages[*index] : "ic_menu_rectangle";
        }
        case ToolbarButtonTagPenSize: {
            const auto index = penSizeIndex(P::penSize());
            return index ? kPenSizeImages[*index] : "";
        }
        case ToolbarButtonTagBoard:
            switch (P::orZero(P::boardType())) {
                case 0:
                case 1:
                case 2:
                    return "ic_menu_board-white";
                case 3:
                    return "ic_menu_board-black";
                case 4:
                    return "ic_menu_board-problem-solving";
                case 5:
                    return "ic_menu_cloud-board";
                default:
                    return "";
            }
        case ToolbarButtonTagCloseBoard:
            return P::boardType() == kBoardBlack ? "ic_menu_board-black_close"
                                                 : "ic_menu_board-white_close";
        case ToolbarButtonTagPenColor:
            return "";
        case ToolbarButtonTagAddPostItNote:
            if (SXToolController::sharedInstance().connectQ9Board() !=
                SXToolController::kQ9BoardConnected) {
                return "ic_menu_multi-media-memo";
            }
            switch (P::toolBarPostItNoteType()) {
                case 0:
                    return "ic_menu_multi-media-memo";
                case 1:
                    return "ic_menu_penNote";
                case 2:
                    return "ic_menu_memo-guide-tip";
                default:
                    return "";
            }
        default:
            break;
    }
    for (const FixedImage& row : kFixedImages) {
        if (row.tag == tag) return row.name;
    }
    return "";
}

// ---- Orders, insets, sizes ----------------------------------------------------------

std::optional<std::vector<uint64_t>> MainToolbarViewModel::buttonTagsOrderWithToolbarType(
    uint64_t toolbarType) {
    // The order is built at the moment of the call, with the show or hide tag for the notes
    // already chosen, so a bar needs a fresh list once the notes' visibility changes.
    switch (toolbarType) {
        case ToolbarTypeScreenshotMinibar:
            return buttonOrdersInMinibarInScreenshotMinibar();
        case ToolbarTypePostItNotesMinibar:
            return buttonOrdersInPostItNotesMinibar();
        case ToolbarTypeMain:
            return buttonTagsOrderWithMainToolbar();
        case ToolbarTypeScreenAnnotation:
            return buttonOrderWithScreenAnotation();
        case ToolbarTypeBoard:
            return buttonOrdersWithBoardBar();
        case ToolbarTypeTemporaryWhiteBoard:
            return buttonOrdersWithTemporaryWhiteBoard();
        default:
            // A type without a case, the collapsed bar among them, has no order; this is kept
            // apart from an order that is empty.
            return std::nullopt;
    }
}

std::vector<uint64_t> MainToolbarViewModel::buttonTagsOrderWithMainToolbar() {
    // The 0 entries lie outside the tags 1 to 34 for which titles are made, so code that walks the
    // list must handle them before it looks up a title or image.
    return {1, notesButtonTag(), 0, 32, 31, 11, 28, 16, 0, 18, 21};
}

std::vector<uint64_t> MainToolbarViewModel::buttonOrderWithScreenAnotation() {
    return {33, 1, 34, notesButtonTag(), 0, 3, 4, 5, 6, 7, 8, 19, 10, 9, 0, 15, 20, 17, 16};
}

std::vector<uint64_t> MainToolbarViewModel::buttonOrdersInMinibarInScreenshotMinibar() {
    return {16, 22};
}

std::vector<uint64_t> MainToolbarViewModel::buttonOrdersInPostItNotesMinibar() {
    return {33, 0, 23, 24, 25, 0, 26};
}

std::vector<uint64_t> MainToolbarViewModel::buttonOrdersWithBoardBar() {
    return {33, 1, notesButtonTag(), 0, 3, 4, 5, 6, 7, 8, 19, 0, 10, 9, 0, 15, 20, 17};
}

std::vector<uint64_t> MainToolbarViewModel::buttonOrdersWithTemporaryWhiteBoard() {
    return {33, 1, 31, notesButtonTag(), 0, 3, 4, 5, 6, 7, 8, 19, 10, 9, 0, 15, 20, 17, 16};
}

EdgeInsets MainToolbarViewModel::elementEdgeInsetWithButtonTag(uint64_t tag, uint64_t toolbarType) {
    // The tag matters only in the main bar; each other bar uses the same narrow insets for all its
    // buttons.
    if (toolbarType != ToolbarTypeMain) return {1, 0, 1, 0};
    switch (tag) {
        case 32:
        case 31:
        case 11:
        case 28:
        case 16:
            return {4, 0, 4, 0};
        default:
            return {2, 0, 2, 0};
    }
}

uint64_t MainToolbarViewModel::onRowButtonCountForMWCType(uint64_t menuType) {
    switch (menuType) {
        case 1:
        case 4:
        case 14:
            return 1;
        case 5:
            return 2;
        case 6:
        case 8:
            return 5;
        case 11:
            return 4;
        case 19:
        case 28:
            return 3;
        default:
            // A menu type not listed gives 0, so a caller must not divide by the result without
            // testing it.
            return 0;
    }
}

Size MainToolbarViewModel::toolbarSizeWithBoardType(uint64_t toolbarType) {
    // The height for types without a case below. These are fixed numbers, not sums over the tag
    // lists, so adding a button to a bar's order does not make the bar taller.
    double height = 673;
    switch (toolbarType) {
        case ToolbarTypePostItNotesMinibar:
            height = 234;
            break;
        case ToolbarTypeMain:
            height = 408;
            break;
        case ToolbarTypeScreenAnnotation:
        case ToolbarTypeTemporaryWhiteBoard:
            height = 582;
            break;
        case ToolbarTypeBoard:
            height = 535;
            break;
        default:
            break;
    }
    return Size{58, double(height)};
}

// ---- Tool choices ---------------------------------------------------------------------

bool MainToolbarViewModel::setToolState(uint64_t value) {
    // The result is the preference store's own answer, passed on unchanged here and in the setters
    // that follow; restoreLastBoardType combines two of them.
    return P::setToolState(value);
}
bool MainToolbarViewModel::setInsertObjectType(uint64_t value) {
    return P::setInsertObjectType(value);
}
bool MainToolbarViewModel::setPenType(uint64_t value) {
    return P::setPenType(value);
}
bool MainToolbarViewModel::setPenSize(uint64_t value) {
    return P::setPenSize(value);
}
bool MainToolbarViewModel::setPenColor(uint64_t value) {
    return P::setPenColor(value);
}
bool MainToolbarViewModel::setEraserSize(uint64_t value) {
    return P::setEraserSize(value);
}
bool MainToolbarViewModel::setBoardType(uint64_t value) {
    return P::setBoardType(value);
}
bool MainToolbarViewModel::setNowUseBoardType(uint64_t value) {
    return P::setNowUseBoardType(value);
}
bool MainToolbarViewModel::setNowUseBoardTypeFromToolBoardType() {
    // Copies the chosen board type into the one in use, so a new choice has to be stored with
    // setBoardType before this is called.
    return P::setNowUseBoardType(P::boardType());
}

void MainToolbarViewModel::checkIfResetPenColorsWithCompletion(
    const std::function<void(bool)>& completion) {
    constexpr uint64_t kWhite = 19, kBlack = 23, kRed = 9;
    const uint64_t board = P::nowUseBoardType();
    const uint64_t invisible = board == kBoardBlack ? kBlack : kWhite;
    // Board type 1 never causes a reset. On board 3 the black pen (23) becomes red and the
    // completion gets true; on board 2 the same black pen stays and it gets false, as there only
    // white (19) would vanish.
    const bool reset = board != 1 && P::penColor() == invisible;
    if (reset) P::setPenColor(kRed);
    // Runs before this method returns and after the new color is stored, so the completion already
    // reads the changed pen color. It may be empty.
    if (completion) completion(reset);
}

void MainToolbarViewModel::setLastBoardType(uint64_t boardType) {
    state().lastBoardType = boardType;
}

bool MainToolbarViewModel::restoreLastBoardType() {
    // The order matters, because the next line copies what this one stores. That copy stands to
    // the left of && so that it runs even when this store fails; the result is true only if both
    // succeed.
    const bool stored = setBoardType(state().lastBoardType);
    return setNowUseBoardTypeFromToolBoardType() && stored;
}

void MainToolbarViewModel::setLastToolbarType(uint64_t toolbarType) {
    state().lastToolbarType = toolbarType;
}

uint64_t MainToolbarViewModel::lastToolBarType() {
    return state().lastToolbarType;
}

// ---- Pages -------------------------------------------------------------------------------

QUrl MainToolbarViewModel::faqURL(int region, int language) {
    // The region is tested first and settles the matter, so the language has no effect in China.
    // Elsewhere Japanese leads to a path ending in "/hc/ja", and a language without its own code
    // to "/hc/en-001".
    if (region == VXSystemRegionChina) return QUrl(addr::kMainlandOnlineHelp);
    return QUrl(QString::fromUtf8(addr::kHelpCenter) + "/hc/" +
                QString::fromStdString(helpCenterLanguage(language)));
}

QUrl MainToolbarViewModel::contactUsURL(int region, int language) {
    if (region == VXSystemRegionChina) return QUrl(addr::kMainlandOnlineHelp);
    return QUrl(QString::fromUtf8(addr::kHelpCenter) + "/hc/" +
                QString::fromStdString(helpCenterLanguage(language)) + "/requests/new");
}

bool MainToolbarViewModel::openFAQ() {
    return openSecureUrl(
        faqURL(VXSystemInfoController::locale(), VXSystemInfoController::language()));
}

bool MainToolbarViewModel::contactUs() {
    return openSecureUrl(
        contactUsURL(VXSystemInfoController::locale(), VXSystemInfoController::language()));
}

std::string MainToolbarViewModel::emailAddress() {
    return emailAddressForLocale(QLocale().name().toStdString());
}

std::string MainToolbarViewModel::emailAddressForLocale(std::string_view locale) {
    // The region is taken as the last two characters, whatever the language: "en_HK" gives "HK"
    // and the Hong Kong address. A one-letter locale such as "C" gives an empty region and ends at
    // the international address. Case counts, so "zh_tw" is not matched as Taiwan.
    const std::string_view region = locale.size() >= 2 ? locale.substr(locale.size() - 2) : "";
    auto is = [locale](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) {
            if (locale == name) return true;
        }
        return false;
    };
    if (is({"zh_CN", "zh-Hans_CN", "zh-Hant_CN"}) || region == "CN") return addr::kMailMainland;
    if (is({"zh_TW", "zh-Hant_TW"}) || region == "TW") return addr::kMailTaiwan;
    if (is({"zh_HK", "zh-Hant_HK"}) || region == "HK") return addr::kMailHongKong;
    if (is({"zh_SG", "zh-Hans_SG", "zh-Hant_SG", "en_SG"}) || region == "SG") {
        return addr::kMailSingapore;
    }
    // Korea and Japan have no address of their own here and share the one for Taiwan.
    if (is({"ko_KR", "zh-Hant_KR", "zh-Hant_JP"}) || region == "KR" || region == "JP") {
        return addr::kMailTaiwan;
    }
    return addr::kMailInternational;
}

std::string MainToolbarViewModel::leafnibPercentEncoded(std::string_view text) {
    // Only these characters are escaped; all others, line breaks and non-ASCII bytes included,
    // pass through as they are. The percent sign is in the set, so text that is already encoded is
    // encoded again: "%20" becomes "%2520".
    static constexpr std::string_view kEncoded = ":/?&=;+!@#$()',*% ";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (kEncoded.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        // The value must be unsigned before it is split into two hex digits, since a negative char
        // would give a negative index. A slash is 0x2F, which gives digits 2 and 15 and so "%2F".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::optional<QUrl> MainToolbarViewModel::leafnibURL(const LeafnibHandOff& handOff) {
    // The setting is only ever a template with one place for the language:
    // it is filled as text, so nothing in it is read as a format.
    const std::string_view placeholder = addr::kLeafnibPlaceholder;
    // Exactly one match is required before anything is replaced, so the find below cannot fail and
    // no second placeholder is left in the address.
    if (countOf(handOff.pageFormat, placeholder) != 1) {
        qWarning(
            "Leafnib: the page setting needs exactly one \"%s\" for the language; "
            "the page is not opened",
            addr::kLeafnibPlaceholder);
        return std::nullopt;
    }
    std::string page = handOff.pageFormat;
    page.replace(page.find(placeholder), placeholder.size(), leafnibLanguage(handOff.language));
    const QUrl pageUrl(QString::fromStdString(page), QUrl::StrictMode);
    // A query or fragment is refused because "?hwdata=" is appended to this text later: a second
    // question mark would spoil the parameters, and after a "#" they would not be sent to the
    // server.
    if (!isOpenableUrl(pageUrl) || pageUrl.hasQuery() || pageUrl.hasFragment()) {
        qWarning(
            "Leafnib: the page setting is not a plain https address (\"%s\"); "
            "the page is not opened",
            qUtf8Printable(urlForLog(pageUrl)));
        return std::nullopt;
    }

    // The ordered variant writes the members in the order they are added here, whereas the plain
    // json type would sort them by name.
    nlohmann::ordered_json hardware;
    hardware["GUID"] = handOff.guid;
    hardware["HwType"] = handOff.q9Connected ? "Q9H" : "ZT4402";
    hardware["AppVer"] = handOff.appVersion;
    hardware["TagName"] = "scribbix";
    std::string json;
    try {
        json = hardware.dump(2);
    } catch (const nlohmann::json::exception&) {
        // Only text that is not UTF-8 (a damaged version string) gets here.
        qWarning("Leafnib: the hardware description cannot be written as JSON");
        return std::nullopt;
    }
    const auto encrypted = SXToolController::encryptString(json);
    if (!encrypted) {
        qWarning("Leafnib: the hardware description could not be encrypted");
        return std::nullopt;
    }

    // Compares the setting as stored, before the language is filled in; the filled page would no
    // longer equal the template. The outcome decides only which service the redirect names.
    const bool testService = handOff.pageFormat == addr::kLeafnibTestPageFormat;
    const std::string redirect =
        leafnibPercentEncoded(testService ? addr::kLeafnibTestService : addr::kLeafnibService);
    std::string text =
        page + "?hwdata=" + leafnibPercentEncoded(*encrypted) + "&redirect_uri=" + redirect;
    // The cipher text comes in lines; the address takes it as one run of text.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        // The search goes on at the same position, because the text after the removed pair has
        // moved there. It works on the finished address since the encoding step leaves carriage
        // returns and line feeds alone.
        text.erase(at, 2);
    }
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!isOpenableUrl(url)) {
        // The log names the page without its query, so the encrypted hardware description does not
        // end up there.
        qWarning("Leafnib: no address could be made for the page \"%s\"",
                 qUtf8Printable(urlForLog(pageUrl)));
        return std::nullopt;
    }
    return url;
}

bool MainToolbarViewModel::openLeafnib() {
    LeafnibHandOff handOff;
    // An unset link becomes empty text, which leafnibURL refuses for want of a placeholder, so
    // this case ends in the same alert as a malformed setting.
    handOff.pageFormat = P::lefnibURLLink().value_or("");
    handOff.language = VXSystemInfoController::language();
    if (auto uuid = VXSupportController::systemUUID()) {
        handOff.guid = std::move(*uuid);
    } else {
        // Not fatal: the GUID stays empty and is still written to the hardware description, so the
        // member is present in each hand-off.
        qWarning("Leafnib: this machine has no identifier; the page opens without one");
    }
    handOff.q9Connected =
        SXToolController::sharedInstance().connectQ9Board() == SXToolController::kQ9BoardConnected;
    handOff.appVersion = QCoreApplication::applicationVersion().toStdString();

    // Building and opening fail separately, each with its own message, so the user can tell a bad
    // setting from a browser that did not open. Each failure shows one alert and returns false,
    // and a caller need not show another.
    const auto url = leafnibURL(handOff);
    if (!url) {
        showLeafnibFailure("The Leafnib page address in the settings cannot be used.");
        return false;
    }
    if (!openSecureUrl(*url)) {
        showLeafnibFailure("The Leafnib page could not be opened in the browser.");
        return false;
    }
    return true;
}

}  // namespace sx
