#pragma once
// The real Scribbix program under the private X display, for end-to-end
// tests that drive it as a person would: started with folders of its own
// (kept across restarts, so a restart sees what the last run stored), its
// windows found by name, its toolbar's buttons found from the program's own
// layout, the screen read back, and what it stored decoded with its own code.
//
// Where a toolbar button is is not guessed: a bar of the same type is laid
// out here with the program's view controller and placed at the frame the X
// server gives the program's toolbar window. A note window's buttons and the
// page bar's are found the same way.
//
// Rules the tests keep by using it:
// - every wait has a time-out; a wait for what must come adds a test failure
//   saying what did not come, so a caller only asserts on the result;
// - input is paced as a hand gives it, so that every move reaches the board;
// - points are in screen space (y up), as X11Driver.h has them;
// - pictures are saved only when SX_SCREENSHOT_DIR is set.
//
// Main thread only, on Qt's xcb platform (see X11Driver.h).

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStringList>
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

namespace sx {
class SXDragItemWindowController;
}

namespace sx::test {

class ScribbixProgram {
public:
    // Folders under `dir`; the post-it guide, which waits for a person at
    // start-up, is turned off there.
    ScribbixProgram(X11Driver& driver, const std::filesystem::path& dir);
    // Kills a program still running, one the test stopped included.
    ~ScribbixProgram();
    ScribbixProgram(const ScribbixProgram&) = delete;
    ScribbixProgram& operator=(const ScribbixProgram&) = delete;

    // From the next start on, what the program prints is read here (and
    // passed on to this process's standard error), for logged().
    void keepLog() { keepLog_ = true; }
    // Whether the program printed `text` since keepLog(), over all starts.
    bool logged(const std::string& text) const;
    // What the program printed since keepLog(), line by line.
    std::vector<std::string> logLines() const;

    // From the next start on, the program finds `value` under `name` in its
    // environment (a private sound server, say).
    void setEnvironment(const std::string& name, const std::string& value);

    // Starts the program (again) on the same folders, with `arguments` as
    // its command line (a scribbix link, as a browser hands it over).
    bool start(const QStringList& arguments = {});
    bool running() const;
    // Waits for the program to end by itself; true when it ended with 0. A
    // test failure says when it did not end, or how it ended.
    bool waitForCleanExit(double timeoutSeconds = 20);
    // Exit from the main bar, as the user leaves the program: the same.
    bool exitFromToolbar(double timeoutSeconds = 30);
    QProcess& process() { return *process_; }

    // Another start of the program on the same folders while it runs, with
    // `arguments`, as opening a scribbix link starts it; what it prints is
    // read from the returned process (standard output and error together).
    // Null and a test failure when it does not start.
    std::unique_ptr<QProcess> startAgain(const QStringList& arguments);
    // The socket a later start hands its arguments over at.
    std::filesystem::path handOverPort() const;

    const std::filesystem::path& settingsFile() const { return folders_.settingsFile; }
    // The working folder the program keeps its notes in (whether or not it
    // is there yet).
    std::filesystem::path workingFolder() const;
    // The notes stored there, as the program reads them at start.
    std::vector<SavedNote> storedNotes() const;
    // The notes stored, once there are `count` of them; a test failure and
    // what there is when they do not come within the time.
    std::vector<SavedNote> waitForStoredNotes(size_t count, double timeoutSeconds = 20);
    // The record of the one note stored, once there is one; null and a test
    // failure when none comes within the time or more come.
    std::shared_ptr<SXDragItemWindowModel> waitForStoredNote(double timeoutSeconds = 20);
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
    // Whether the toolbar's window has the height of a bar of `type` now.
    bool showsToolbar(uint64_t type);
    // The centre of the button of `tag` on a bar of `type` shown at `bar`.
    std::optional<Point> buttonCentre(uint64_t type, uint64_t tag, const Rect& bar);
    bool clickButton(uint64_t type, uint64_t tag, const Rect& bar);
    // The whiteboard opened from the main bar, once it shows (the bar
    // changes before the board does, and a stroke drawn before would fall
    // on the desktop); the board bar's frame. A test failure when the bar or
    // the board does not come.
    std::optional<Rect> openWhiteboard();

    // Every mapped top-level window of the program, bottom to top.
    std::vector<X11Driver::TopLevel> windows();
    // The frame of the program's dialog window (an alert asking the user),
    // once one is mapped; a test failure when none comes within the time.
    std::optional<Rect> waitForDialog(double timeoutSeconds = 20);
    // The title of a note window: the localized title of its kind (the key
    // "MLS_WhiteBoard", "MLS_WhiteBoardForDiscuss"...) and its serial in two
    // digits, "Whiteboard 01".
    static std::string noteTitle(const std::string& kind, int serial);
    // The frame of the note window titled `title` once it stands left of
    // the toolbar at `bar`, where notes are laid out; a test failure when it
    // does not within the time.
    std::optional<Rect> waitForNoteBeside(const std::string& title, const Rect& bar,
                                          double timeoutSeconds = 20);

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
    // A zigzag stroke filling `area` from its bottom-left corner: `legs`
    // legs of `stepsPerLeg` moves, up and down in turn, paced the same.
    void drawZigzag(const Rect& area, int legs, int stepsPerLeg = 8);
    // A key typed: pressed and released.
    bool typeKey(unsigned long keysym);

    // The centre of the edit button of a note window at `noteFrame`, as the
    // program lays a note window out (the same for every kind of note).
    Point noteEditButton(const Rect& noteFrame);
    // The centre of its close button, the same way.
    Point noteCloseButton(const Rect& noteFrame);

private:
    void readLog();
    // A note window laid out here as the program lays one out.
    std::unique_ptr<SXDragItemWindowController> noteLayout();

    X11Driver& driver_;
    std::filesystem::path dir_;
    ProgramFolders folders_;
    MainToolbarViewController layout_;
    std::unique_ptr<QProcess> process_;
    bool keepLog_ = false;
    std::string log_;
};

// Saves `picture` as `name` when SX_SCREENSHOT_DIR is set.
void savePicture(const std::string& name, const QImage& picture);

// Whether each channel of `a` lies within `tolerance` of `b`'s.
bool nearColour(const QColor& a, const QColor& b, int tolerance);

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
