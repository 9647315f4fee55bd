#pragma once
// The program's shared tool vocabulary: pen colours by colour index with
// their names, hot-key names, the cursor titles of recordings, and whether
// the Q9 writing board has been seen. Also the sticky-note stroke JSON that
// note pictures carry, and the text encryption shared with the Leafnib
// service and the cloud-board server.
//
// The tables are filled, with their localized texts, when the instance is
// made and never change afterwards, so a new interface language shows from
// the next launch on. Reading them is safe from any thread.

#include <QColor>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Geometry.h"

namespace sx {

// What the sticky-note JSON needs of one stroke. The canvas fills it from
// its stroke model: the pen colour index and the stroke's JSON form (an
// object whose "Points" array holds "X", "Y" and "P" per point).
struct StickyNoteStroke {
    uint64_t penColor = 0;
    nlohmann::ordered_json locations;
};

class SXToolController {
public:
    // Writing-board states (connectQ9Board).
    static constexpr int64_t kQ9BoardNotSeen = 0;
    static constexpr int64_t kQ9BoardConnected = 1;
    static constexpr int64_t kQ9BoardNotConnected = 2;

    // Whether the post-it pen colour is in force: the note ink editor window
    // is visible or the main toolbar shows the post-it mini bar. The shell,
    // which knows both, answers it; without an answer the board pen colour is
    // in force.
    using PostItInkingQuery = std::function<bool()>;

    // The one instance, made on first call.
    static SXToolController& sharedInstance();

    SXToolController(const SXToolController&) = delete;
    SXToolController& operator=(const SXToolController&) = delete;

    // ---- Tables ---------------------------------------------------------

    // Pen colour index 1-27 to colour.
    const std::map<uint64_t, QColor>& colorByPenColors() const { return colorByPenColors_; }
    // Pen colour index 1-24 to the colour's localized name.
    const std::map<uint64_t, std::string>& titleByPenColors() const { return titleByPenColors_; }
    // Hot-key number to the hot key's localized name (35 entries).
    const std::map<uint64_t, std::string>& nameByHotkeyDefines() const {
        return nameByHotkeyDefines_;
    }
    // Recording cursor choice 0-2 to its localized title.
    const std::map<uint64_t, std::string>& titleByMovieMouses() const {
        return titleByMovieMouses_;
    }

    // None outside 1-27.
    std::optional<QColor> colorForPenColor(uint64_t penColor) const;
    // None for 25-27 and indices outside the table.
    std::optional<std::string> titleForPenColor(uint64_t penColor) const;
    // The (lowest) index whose name equals the text; 0 for an empty text or
    // no match.
    uint64_t penColorByTitle(std::string_view title) const;

    // The pen colour index in force: the post-it pen colour while note
    // inking is on screen (see PostItInkingQuery), else the board pen colour.
    uint64_t systemSXPenColor() const;
    std::optional<QColor> systemPenColor() const;
    void setPostItInkingQuery(PostItInkingQuery query);

    // None for numbers without an entry (100008, the board hot keys).
    std::optional<std::string> nameForHotkeyDefine(uint64_t hotkey) const;
    std::optional<std::string> titleForMovieMouse(uint64_t movieMouse) const;
    // 2 for an empty text, 0 when no title matches.
    uint64_t movieMouseByTitle(std::string_view title) const;

    // The writing-board state: kQ9BoardNotSeen until the board reader reports.
    int64_t connectQ9Board() const { return connectQ9Board_.load(); }
    void setConnectQ9Board(int64_t state) { connectQ9Board_.store(state); }

    // ---- Sticky-note stroke JSON, encryption, device code -----------------

    // Compact JSON without a single blank or line feed: "Tag" "stickynote",
    // "Height" 29600, "Width" 42000, "Version" "1.3.0.0", "Model" "Q9H",
    // "Color" (the first stroke's colour as "#rrggbb"; absent without strokes
    // or for an index without colour) and "StrokeList" (each stroke's JSON
    // form, in the given order), members in that order. Whole numbers are
    // written without a fraction. None when the strokes cannot be written as
    // JSON (text that is not UTF-8, a number that is not finite).
    static std::optional<std::string> strokeJsonStringForStrokeModels(
        std::span<const StickyNoteStroke> strokes);

    // The text's UTF-8 bytes under AES-192-ECB with PKCS#7 padding, keyed by
    // the base64 form of the build's key phrase, as standard base64 in lines
    // of 64 characters joined by CR LF (no line end after the last). None
    // when the cipher fails.
    static std::optional<std::string> encryptString(std::string_view text);

    // encryptString of the machine's UUID (VXSupportController::systemUUID);
    // none when the machine has no UUID.
    static std::optional<std::string> scribbixHardwareIDCode();

    // The folder the program keeps its notes and recordings in: the user's
    // data folder followed by "/ScribbixDocuments"; empty when there is no
    // data folder.
    static std::string workingFolder();
    // Makes the working folder when nothing is at its path; a failure is
    // logged.
    static void createWorkingFolder();

    // The recording settings as a recording reads and writes them: while a
    // cloud-board room's window is visible every read and write goes to the
    // room's own keys, otherwise to the program's. The shell tells whether
    // the room window is visible; without it none is.
    static void setCloudBoardWindowVisibleQuery(std::function<bool()> query);
    static bool cloudBoardWindowVisible();
    static uint64_t movieQuality();  // 0 high, 1 medium, 2 low
    static bool setMovieQuality(uint64_t value);
    static uint64_t videoRecordSize();  // the recording area
    static bool setVideoRecordSize(uint64_t value);
    // Screen space; the zero rectangle when none is stored.
    static Rect videoRecordFrame();
    static bool setVideoRecordFrame(const Rect& frame);
    static uint64_t movieMouse();  // 0 default, 1 cursor and clicks, 2 none
    static bool setMovieMouse(uint64_t value);

private:
    SXToolController();

    std::map<uint64_t, QColor> colorByPenColors_;
    std::map<uint64_t, std::string> titleByPenColors_;
    std::map<uint64_t, std::string> nameByHotkeyDefines_;
    std::map<uint64_t, std::string> titleByMovieMouses_;
    std::atomic<int64_t> connectQ9Board_{kQ9BoardNotSeen};

    mutable std::mutex queryMutex_;
    PostItInkingQuery postItInkingQuery_;
};

}  // namespace sx
