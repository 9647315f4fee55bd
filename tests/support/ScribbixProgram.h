#pragma once
// The real Scribbix program under the private X display, for end-to-end
// tests that drive it as a person would: started with folders of its own
// (kept across restarts, so a restart sees what the last run stored), its
// windows found by name, its toolbar's buttons found from the program's own
// layout, the screen read back, and what it stored decoded with its own code.
//
// Where a toolbar button is is not guessed: a bar of the same type is laid
// out here with the program's view controller and placed at the frame the X
// server gives the program's toolbar window.
//
// Main thread only, on Qt's xcb platform (see X11Driver.h).

#include <QImage>
#include <QProcess>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/SXScreenToolBarWindowController/SXScreenToolBarWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "platform/Geometry.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/X11Driver.h"

namespace sx::test {

class ScribbixProgram {
public:
    // Folders under `dir`; the post-it guide, which waits for a person at
    // start-up, is turned off there.
    ScribbixProgram(X11Driver& driver, const std::filesystem::path& dir);
    ~ScribbixProgram();
    ScribbixProgram(const ScribbixProgram&) = delete;
    ScribbixProgram& operator=(const ScribbixProgram&) = delete;

    // Starts the program (again) on the same folders.
    bool start();
    bool running() const;
    // Waits for the program to end by itself; true when it ended with 0.
    bool waitForCleanExit(double timeoutSeconds = 20);
    QProcess& process() { return *process_; }

    const std::filesystem::path& settingsFile() const { return folders_.settingsFile; }
    // The working folder the program keeps its notes in.
    std::filesystem::path workingFolder() const;
    // The notes stored there, as the program reads them at start.
    std::vector<SavedNote> storedNotes() const;
    // A note archive decoded again here from its bytes; null with `why` set
    // when it cannot be read or decoded.
    static std::shared_ptr<SXDragItemWindowModel> decodeArchive(const std::string& dataFilePath,
                                                                std::string* why);

    // The frame of the program's mapped top-level window named `name`.
    std::optional<Rect> window(const std::string& name);
    std::optional<Rect> waitForWindow(const std::string& name, double timeoutSeconds = 20);
    // The window once it has stood still for a moment: windows that are
    // laid out after they show (notes beside the toolbar) move first.
    std::optional<Rect> waitForSettledWindow(const std::string& name, double timeoutSeconds = 20);
    // The toolbar's window once it has the height of a bar of `type`; a test
    // failure is added when it does not come within the time.
    std::optional<Rect> waitForToolbar(uint64_t type, double timeoutSeconds = 20);
    // The centre of the button of `tag` on a bar of `type` shown at `bar`.
    std::optional<Point> buttonCentre(uint64_t type, uint64_t tag, const Rect& bar);
    bool clickButton(uint64_t type, uint64_t tag, const Rect& bar);

    // Whether `p` is white, as a shown whiteboard is; whether there is ink
    // (a pixel that is not white) within `radius` of `p`.
    bool whiteAt(Point p);
    bool inkNear(Point p, double radius = 3);
    bool inkNear(const QImage& screen, Point p, double radius = 3) const;

    // Saves a picture of the screen as `name` when SX_SCREENSHOT_DIR is set.
    void shoot(const std::string& name);

    // The frame boards fill: the deepest screen's visible frame.
    static Rect boardFrame();
    // A stroke from `from` to `to` in `steps` moves, paced as a hand draws
    // it, so that every move reaches the board.
    void drawStroke(Point from, Point to, int steps = 40);
    // A key typed: pressed and released.
    bool typeKey(unsigned long keysym);

    // The notes stored, once there are `count` of them; a test failure and
    // what there is when they do not come within the time.
    std::vector<SavedNote> waitForStoredNotes(size_t count, double timeoutSeconds = 20);

    // The centre of the edit button of a note window at `noteFrame`, as the
    // program lays a note window out.
    Point noteEditButton(const Rect& noteFrame);

private:
    X11Driver& driver_;
    std::filesystem::path dir_;
    ProgramFolders folders_;
    MainToolbarViewController layout_;
    std::unique_ptr<QProcess> process_;
};

// A point of a widget laid out in this process, on the screen, for a window
// at `frame` (screen space) laid out the same way.
Point onScreen(const Rect& frame, const QWidget* widget, QPointF inWidget);
Point centreOnScreen(const Rect& frame, const QWidget* widget);

// A board's page bar as the program lays it out, where the program puts it:
// centred on the board's bottom edge. Finds its buttons and reads the page
// number it shows off the screen.
class ProgramPageBar {
public:
    explicit ProgramPageBar(const Rect& board);

    const Rect& frame() const { return frame_; }
    // The centre of the button of that object name ("insertPageButton",
    // "nextPageButton", "lastPageButton"...).
    Point button(const char* name) const;

    // Which "page/total" the label on `screen` shows, among the totals up to
    // `maxTotal`: the text drawn here that matches the screen's pixels best.
    // None when no text matches well.
    std::optional<std::string> shownPage(const QImage& screen, uint64_t maxTotal);

private:
    double mismatch(const QImage& screen, uint64_t page, uint64_t total);

    SXScreenToolBarWindowController bar_;
    Rect frame_;
};

}  // namespace sx::test
