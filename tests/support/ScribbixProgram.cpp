/*
 * Runs the program as a child process, finds its windows by process id and name through the X
 * driver, and gives it pointer and key input. Positions come from a second copy of the program's
 * layout held in this process: a bar, note or page bar is laid out here, measured, and its
 * coordinates are added to the frame the real window has on the screen. The toolbar copy is
 * shared, so each method that measures it first switches it to the bar type it needs. What the
 * program stored is read from its data folder and decoded with its own classes.
 */
#include "tests/support/ScribbixProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <span>

#include "app/foundation/Extension/String+Additions.h"
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"

#ifndef SX_SCRIBBIX_PROGRAM
#error "SX_SCRIBBIX_PROGRAM names the program under test"
#endif

namespace sx::test {

namespace fs = std::filesystem;

namespace {
constexpr const char* kToolbarName = "Scribbix";

// Slightly off-white still counts: 241 in every channel is white, 240 in one of them is not.
bool white(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}
}  // namespace

ScribbixProgram::ScribbixProgram(X11Driver& driver, const fs::path& dir)
    : driver_(driver), dir_(dir), folders_(programFoldersIn(dir)) {
    // programFoldersIn() makes the home folder but not .config inside it, so the folder has to
    // exist before the setting is stored.
    fs::create_directories(folders_.settingsFile.parent_path());
    SettingsDomain stored(folders_.settingsFile);
    if (!stored.set("SX_SettingKey_DisplayPostItNotes", PropertyValue(false))) {
        ADD_FAILURE() << "cannot turn the post-it guide off in " << folders_.settingsFile;
    }
    layout_.viewWillAppear();
}

ScribbixProgram::~ScribbixProgram() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        // A program the test stopped ends all the same.
        ::kill(pid_t(process_->processId()), SIGCONT);
        // log_ is declared after process_ and so is destroyed before it. Ending the process here
        // lets output that still arrives reach readLog() while log_ is alive.
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void ScribbixProgram::setEnvironment(const std::string& name, const std::string& value) {
    folders_.environment.insert(QString::fromStdString(name), QString::fromStdString(value));
}

bool ScribbixProgram::start(const QStringList& arguments) {
    if (running()) {
        ADD_FAILURE() << "the program is already running";
        return false;
    }
    // A new object for each run drops the exit status of the last one. The log is kept outside it
    // and goes on growing over restarts.
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(folders_.environment);
    if (keepLog_) {
        process_->setProcessChannelMode(QProcess::MergedChannels);
        // Qt emits readyRead only while its events are handled or a QProcess wait runs, so
        // logged() knows just what has been delivered by then.
        QObject::connect(process_.get(), &QProcess::readyRead, [this] { readLog(); });
    } else {
        process_->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    process_->start(SX_SCRIBBIX_PROGRAM, arguments);
    if (process_->waitForStarted(10000)) return true;
    ADD_FAILURE() << "the program did not start: " << process_->errorString().toStdString();
    return false;
}

std::unique_ptr<QProcess> ScribbixProgram::startAgain(const QStringList& arguments) {
    // process_ is left alone, so running() and the window searches still mean the first program.
    // The caller owns this one, and destroying it while it runs kills it.
    auto later = std::make_unique<QProcess>();
    later->setProcessEnvironment(folders_.environment);
    later->setProcessChannelMode(QProcess::MergedChannels);
    later->start(SX_SCRIBBIX_PROGRAM, arguments);
    if (later->waitForStarted(10000)) return later;
    ADD_FAILURE() << "the later start did not start: " << later->errorString().toStdString();
    return nullptr;
}

fs::path ScribbixProgram::handOverPort() const {
    // Read from the environment the program is given, so a runtime folder replaced through
    // setEnvironment() is followed.
    return folders_.environment.value("XDG_RUNTIME_DIR").toStdString() + "/scribbix.sock";
}

void ScribbixProgram::readLog() {
    const QByteArray text = process_->readAll();
    log_.append(text.constData(), size_t(text.size()));
    std::cerr << text.constData();
}

bool ScribbixProgram::logged(const std::string& text) const {
    return log_.find(text) != std::string::npos;
}

std::vector<std::string> ScribbixProgram::logLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log_.size()) {
        size_t end = log_.find('\n', start);
        // A last line without a newline is kept too: "a\nb" gives "a" and "b", while "a\n" gives
        // only "a", as start then equals the size. While the program is printing, the last entry
        // may therefore be half a line.
        if (end == std::string::npos) end = log_.size();
        lines.push_back(log_.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool ScribbixProgram::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

bool ScribbixProgram::waitForCleanExit(double timeoutSeconds) {
    if (!process_) return false;
    if (!waitUntil([&] { return !running(); }, timeoutSeconds)) {
        ADD_FAILURE() << "the program did not end within " << timeoutSeconds << " s";
        return false;
    }
    // An exit code means something only after a normal exit, so the exit status is asked along
    // with it and a crash is reported apart.
    if (process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0) return true;
    if (process_->exitStatus() == QProcess::NormalExit)
        ADD_FAILURE() << "the program ended with status " << process_->exitCode();
    else
        ADD_FAILURE() << "the program crashed";
    return false;
}

bool ScribbixProgram::exitFromToolbar(double timeoutSeconds) {
    const auto bar = waitForToolbar(ToolbarTypeMain);
    return bar && clickButton(ToolbarTypeMain, ToolbarButtonTagExit, *bar) &&
           waitForCleanExit(timeoutSeconds);
}

fs::path ScribbixProgram::workingFolder() const {
    return folders_.environment.value("XDG_DATA_HOME").toStdString() + "/ScribbixDocuments";
}

std::vector<SavedNote> ScribbixProgram::storedNotes() const {
    return loadSavedNotes(workingFolder());
}

std::vector<SavedNote> ScribbixProgram::waitForStoredNotes(size_t count, double timeoutSeconds) {
    std::vector<SavedNote> saved;
    // Each poll overwrites saved, so after a time-out it holds the last list read, for the message
    // and the caller. The count has to match exactly: with three notes stored, waiting for two
    // runs into the time-out.
    if (!waitUntil([&] { return (saved = storedNotes()).size() == count; }, timeoutSeconds)) {
        ADD_FAILURE() << count << " notes were not stored: there are " << saved.size();
    }
    return saved;
}

std::shared_ptr<SXDragItemWindowModel> ScribbixProgram::waitForStoredNote(double timeoutSeconds) {
    const auto saved = waitForStoredNotes(1, timeoutSeconds);
    return saved.size() == 1 ? saved.front().record : nullptr;
}

std::shared_ptr<SXDragItemWindowModel> ScribbixProgram::decodeArchive(
    const std::string& dataFilePath, std::string* why) {
    const QUrl url(QString::fromStdString(dataFilePath));
    QFile file(url.isLocalFile() ? url.toLocalFile() : QString::fromStdString(dataFilePath));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = "cannot read " + dataFilePath;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    Error error;
    auto record = SXDragItemWindowModel::dragItemWindowModelWithData(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())), &error);
    if (!record) *why = "undecodable archive " + dataFilePath + ": " + error.localizedDescription();
    return record;
}

std::optional<Rect> ScribbixProgram::window(const std::string& name) {
    // processId() is 0 once the process has ended, which must not be searched for as if it were
    // the program.
    if (!running()) return std::nullopt;
    return driver_.findWindow(long(process_->processId()), name);
}

std::optional<Rect> ScribbixProgram::waitForWindow(const std::string& name, double timeoutSeconds) {
    std::optional<Rect> frame;
    waitUntil([&] { return (frame = window(name)).has_value(); }, timeoutSeconds);
    return frame;
}

std::optional<Rect> ScribbixProgram::waitForSettledWindow(const std::string& name,
                                                          double timeoutSeconds) {
    constexpr double kStill = 0.3;
    std::optional<Rect> last;
    auto since = std::chrono::steady_clock::now();
    const bool settled = waitUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            const std::optional<Rect> frame = window(name);
            // Any change restarts the clock, the window appearing or vanishing included. A window
            // first seen at 0 s that moves at 0.2 s is returned by the first poll from 0.5 s on.
            // While there is no window, last stays empty and the test below fails however long
            // that lasts.
            if (frame != last) {
                last = frame;
                since = now;
                return false;
            }
            return frame && std::chrono::duration<double>(now - since).count() >= kStill;
        },
        timeoutSeconds, 0.02);
    return settled ? last : std::nullopt;
}

std::optional<Rect> ScribbixProgram::waitForToolbar(uint64_t type, double timeoutSeconds) {
    // Every bar type is looked up under the same window name, so the height tells them apart. The
    // copy is switched to the wanted type first to learn the height to expect; a frame less than
    // one unit off is accepted.
    layout_.updateToolBarWithType(type);
    const double height = layout_.barHeight();
    std::optional<Rect> frame;
    const bool found = waitUntil(
        [&] {
            frame = window(kToolbarName);
            return frame && std::abs(frame->height() - height) < 1;
        },
        timeoutSeconds);
    if (found) return frame;
    ADD_FAILURE() << "toolbar window "
                  << (frame ? "of height " + std::to_string(frame->height()) : "not found")
                  << ", expected the height of a bar of type " << type << ": " << height;
    return std::nullopt;
}

bool ScribbixProgram::showsToolbar(uint64_t type) {
    // The same test as in waitForToolbar(), made once and without a test failure. It too leaves
    // the copy switched to this type.
    layout_.updateToolBarWithType(type);
    const auto frame = window(kToolbarName);
    return frame && std::abs(frame->height() - layout_.barHeight()) < 1;
}

std::optional<Point> ScribbixProgram::buttonCentre(uint64_t type, uint64_t tag, const Rect& bar) {
    // The switch comes before the lookup, so that the tag is sought on a bar of this type and not
    // on the one measured last.
    layout_.updateToolBarWithType(type);
    MainToolbarButton* button = layout_.buttonForTag(tag);
    if (!button) return std::nullopt;
    const Rect centre = MainToolbarViewController::frameOf(layout_.centerContentView());
    const Rect frame = MainToolbarViewController::frameOf(button);
    // The button's frame lies within the content view and that within the bar, so the offsets add
    // up: a bar at x 1800, content at 5 and a button from 10 to 50 give 1800 + 5 + 30 = 1835. The
    // y parts are added as well, not flipped as in onScreen().
    return Point{bar.minX() + centre.minX() + frame.midX(),
                 bar.minY() + centre.minY() + frame.midY()};
}

bool ScribbixProgram::clickButton(uint64_t type, uint64_t tag, const Rect& bar) {
    const auto centre = buttonCentre(type, tag, bar);
    if (!centre) {
        ADD_FAILURE() << "no button of tag " << tag << " on a bar of type " << type;
        return false;
    }
    return driver_.click(*centre);
}

std::optional<Rect> ScribbixProgram::openWhiteboard() {
    auto bar = waitForToolbar(ToolbarTypeMain);
    if (!bar || !clickButton(ToolbarTypeMain, ToolbarButtonTagBoard, *bar)) return std::nullopt;
    bar = waitForToolbar(ToolbarTypeBoard);
    if (!bar) {
        ADD_FAILURE() << "the whiteboard did not open";
        return std::nullopt;
    }
    const Rect board = boardFrame();
    // One pixel at the board's centre stands for the whole board, so this relies on the desktop
    // not being white there.
    if (!waitUntil([&] { return whiteAt({board.midX(), board.midY()}); }, 20)) {
        ADD_FAILURE() << "no whiteboard on the screen";
        return std::nullopt;
    }
    return bar;
}

std::optional<Rect> ScribbixProgram::waitForNoteBeside(const std::string& title, const Rect& bar,
                                                       double timeoutSeconds) {
    std::optional<Rect> note;
    // The note has to end where the bar begins or before: with a bar from x 900, a note reaching
    // to 900 passes and one reaching to 901 does not. The last frame seen stays in note for the
    // failure message.
    if (waitUntil([&] { return (note = window(title)) && note->maxX() <= bar.minX(); },
                  timeoutSeconds))
        return note;
    ADD_FAILURE() << "the note " << title
                  << " is not beside the toolbar: " << (note ? toString(*note) : "gone") << " bar "
                  << toString(bar);
    return std::nullopt;
}

std::vector<X11Driver::TopLevel> ScribbixProgram::windows() {
    if (!running()) return {};
    return driver_.windowsOf(long(process_->processId()));
}

std::optional<Rect> ScribbixProgram::waitForDialog(double timeoutSeconds) {
    std::optional<Rect> frame;
    const bool found = waitUntil(
        [&] {
            for (const X11Driver::TopLevel& window : windows()) {
                // The windows come bottom to top and later ones overwrite earlier ones, so of
                // several dialogs the topmost is returned.
                if (window.dialog) frame = window.frame;
            }
            return frame.has_value();
        },
        timeoutSeconds);
    if (!found)
        ADD_FAILURE() << "no dialog of the program came up within " << timeoutSeconds << " s";
    return frame;
}

std::string ScribbixProgram::noteTitle(const std::string& kind, int serial) {
    // The precision pads with zeros but cuts nothing: 3 gives "03" and 123 stays "123". The kind
    // is localized in this process, so the title matches only if the program uses the same
    // language.
    return localized(kind) + QString::asprintf(" %.2d", serial).toStdString();
}

bool ScribbixProgram::whiteAt(Point p) {
    return white(X11Driver::colorAt(driver_.grabRootWindow(), p));
}

bool ScribbixProgram::inkNear(Point p, double radius) {
    // Grabs the whole screen on each call. To test many points of the same moment, grab once and
    // use the overload that takes the picture.
    return inkNear(driver_.grabRootWindow(), p, radius);
}

bool ScribbixProgram::inkNear(const QImage& screen, Point p, double radius) const {
    if (screen.isNull()) return false;
    // Scans a square, not a circle, in steps of one: radius 3 looks at 7 by 7 points, the corners
    // being about 4.2 away.
    for (double dx = -radius; dx <= radius; ++dx) {
        for (double dy = -radius; dy <= radius; ++dy) {
            if (!white(X11Driver::colorAt(screen, {p.x + dx, p.y + dy}))) return true;
        }
    }
    return false;
}

void ScribbixProgram::shoot(const std::string& name) {
    // Checked here as well as in savePicture(), so that no screen is grabbed when no picture is
    // wanted.
    if (std::getenv("SX_SCREENSHOT_DIR")) savePicture(name, driver_.grabRootWindow());
}

Rect ScribbixProgram::boardFrame() {
    return Screens::shared().deepestScreen().visibleFrame;
}

void ScribbixProgram::drawStroke(Point from, Point to, int steps) {
    driver_.movePointer(from);
    driver_.pressButton(1);
    // Counts from 1, as the pointer is already at the start, and ends exactly on the target: four
    // steps from x 0 to 100 go to 25, 50, 75 and 100. At 5 ms a move, the default 40 steps take at
    // least 0.2 s.
    for (int i = 1; i <= steps; ++i) {
        driver_.movePointer(
            {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        waitKeepingLoop(0.005);
    }
    driver_.releaseButton(1);
}

void ScribbixProgram::drawZigzag(const Rect& area, int legs, int stepsPerLeg) {
    driver_.movePointer({area.minX(), area.minY()});
    driver_.pressButton(1);
    for (int leg = 0; leg < legs; ++leg) {
        // Each leg starts where the one before ended, so the stroke has no jumps. With width 100
        // and four legs, leg 0 rises over x 0 to 25, leg 1 falls over 25 to 50, and so on.
        const double x0 = area.minX() + area.width() * leg / legs;
        const double x1 = area.minX() + area.width() * (leg + 1) / legs;
        const double y0 = leg % 2 ? area.maxY() : area.minY();
        const double y1 = leg % 2 ? area.minY() : area.maxY();
        for (int i = 1; i <= stepsPerLeg; ++i) {
            driver_.movePointer(
                {x0 + (x1 - x0) * i / stepsPerLeg, y0 + (y1 - y0) * i / stepsPerLeg});
            waitKeepingLoop(0.005);
        }
    }
    driver_.releaseButton(1);
}

bool ScribbixProgram::typeKey(unsigned long keysym) {
    // The release is sent only if the press succeeded.
    return driver_.pressKey(keysym) && driver_.releaseKey(keysym);
}

std::unique_ptr<SXDragItemWindowController> ScribbixProgram::noteLayout() {
    // An empty whiteboard note serves for measuring. It gets a folder beside the program's home
    // folder, so it stays apart from the notes the program stores.
    return std::make_unique<SXDragItemWindowController>(
        SXDragItemWindowModel::dragItemWindowModelWithStrokeModels({}, {}, "", {}, 0, 0,
                                                                   kPostItNoteTypeWhiteBoard),
        "", 0, "", dir_ / "layout");
}

Point ScribbixProgram::noteEditButton(const Rect& noteFrame) {
    // The controller is a temporary that lives until the end of this statement, long enough to
    // measure its button. The button must not be kept beyond that.
    return centreOnScreen(noteFrame, noteLayout()->editButton());
}

Point ScribbixProgram::noteCloseButton(const Rect& noteFrame) {
    return centreOnScreen(noteFrame, noteLayout()->exitButton());
}

void savePicture(const std::string& name, const QImage& picture) {
    const char* shots = std::getenv("SX_SCREENSHOT_DIR");
    if (!shots || picture.isNull()) return;
    QDir().mkpath(shots);
    picture.save(QDir(shots).filePath(QString::fromStdString(name)));
}

bool nearColour(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

Point onScreen(const Rect& frame, const QWidget* widget, QPointF inWidget) {
    // Widget coordinates run down from the window's top left corner and screen space runs up, so y
    // is taken from the frame's top: in a frame whose maxY is 400, a point 30 down lies at 370.
    const QPointF at = widget->mapTo(widget->window(), inWidget);
    return {frame.minX() + at.x(), frame.maxY() - at.y()};
}

Point centreOnScreen(const Rect& frame, const QWidget* widget) {
    return onScreen(frame, widget, QPointF(widget->width() / 2.0, widget->height() / 2.0));
}

ProgramPageBar::ProgramPageBar(const Rect& board) {
    QWidget* window = bar_.window();
    // Laid out as when shown, without a window on the screen.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    const QSize size = window->size();
    // The size is read after show(), when the layout has been applied. On a board centred at x
    // 960, a bar 400 wide starts at 760.
    frame_ = Rect(board.midX() - size.width() / 2.0, board.minY(), size.width(), size.height());
}

Point ProgramPageBar::button(const char* name) const {
    // The name has to be that of a widget in the bar: findChild() gives null for others, and the
    // widget's size is read next.
    return centreOnScreen(frame_, bar_.window()->findChild<QWidget*>(name));
}

std::optional<std::string> ProgramPageBar::shownPage(const QImage& screen, uint64_t maxTotal) {
    std::optional<std::string> best;
    double bestScore = 0.2;  // at most a fifth of the text's pixels may differ
    // Tries every page of every total, drawing the bar anew each time: a maxTotal of 5 means 15
    // drawings, so keep it small. Of equal scores the first one stays.
    for (uint64_t total = 1; total <= maxTotal; ++total) {
        for (uint64_t page = 0; page < total; ++page) {
            const double score = mismatch(screen, page, total);
            if (score < bestScore) {
                bestScore = score;
                best = std::to_string(page + 1) + "/" + std::to_string(total);
            }
        }
    }
    return best;
}

// The share of the label's light pixels, here or on the screen, that are not
// light in the other.
double ProgramPageBar::mismatch(const QImage& screen, uint64_t page, uint64_t total) {
    bar_.setCurPage(page);
    bar_.setTotalPage(total);
    bar_.updatePageInfoDisplay();
    QWidget* window = bar_.window();
    QImage drawn(window->size(), QImage::Format_RGB32);
    drawn.fill(Qt::white);  // the plate lies over the white board
    {
        // The block ends the painter before the picture is read below.
        QPainter painter(&drawn);
        painter.drawImage(0, 0, window->grab().toImage());
    }
    const QLabel* label = window->findChild<QLabel*>("pageNumberLabel");
    const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
    const auto light = [](const QColor& c) { return c.lightness() > 150; };
    int lit = 0, differ = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool here = light(drawn.pixelColor(x, y));
            // Samples the pixel's centre and flips y: row 0 of a bar whose top is at 60 is read at
            // 59.5.
            const bool there = light(
                X11Driver::colorAt(screen, {frame_.minX() + x + 0.5, frame_.maxY() - y - 0.5}));
            // Pixels that are dark in both pictures are left out; otherwise the large background
            // would make every text look alike. With 100 pixels light in either picture and 15 of
            // them in only one, the score is 0.15, which shownPage() can accept.
            lit += here || there;
            differ += here != there;
        }
    }
    // With nothing light in either picture there is no text to compare. The worst score avoids
    // dividing by zero and is never taken as a match.
    return lit == 0 ? 1.0 : double(differ) / lit;
}

}  // namespace sx::test
