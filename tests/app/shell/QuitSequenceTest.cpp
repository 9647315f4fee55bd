// The way out of the program: what is asked, what is kept, in which order,
// and that no wait outlasts its time-out. The fakes write every command
// into one log, so each case reads as the order the user would see.

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarWindowController/ProgramQuitParts.h"
#include "app/shell/MainToolbarWindowController/QuitSequence.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Log = std::vector<std::string>;

// Runs the quit sequence against one object that plays all of its neighbours and checks the order
// in which they are called. Fakes logs each command and answers questions from its fields; saves
// and recordings end through timers, so the sequence has to wait on the main loop as it would in
// the program. Exact logs are compared for chosen cases, and general rules are checked over a grid
// of combinations. Further cases cover time-outs, a termination signal and repeated requests. The
// last two use the program's own recording and alert parts in place of the fakes.
enum class Rec { None, Running, Paused };
// Failed: the note reports that it was not stored. OtherNote: another
// note's save ends meanwhile, and the board's never reports.
enum class Save { Reported, Late, Never, Failed, OtherNote };

// Time-outs short enough for tables. A "late" note reports while the user
// is asked about it, so it lands after the time-out however loaded the
// machine is.
constexpr QuitTimings kTimings{0.2, 0.5, 0.01};
// Well inside the waits of 0.2 and 0.5 seconds above, so a recording that does finish is never
// taken for one that timed out.
constexpr int kRecordingFinishMs = 20;

// One object implements every interface, so that commands to different neighbours share one log
// and their relative order can be checked. The defaults describe a whiteboard with objects, room
// for a note, a save that succeeds and no recording; a test changes just the fields its case is
// about.
struct Fakes final : QuitPictureCache,
                     QuitRecording,
                     QuitBoard,
                     NoteServices,
                     QuitBusyWindow,
                     QuitAlerts,
                     QuitApplication {
    Log log;
    NotificationCenter center;
    QObject timers;  // cancels pending fake events when the fixture goes

    Rec rec = Rec::None;
    bool finishing = false;
    bool recordingNeverFinishes = false;
    uint64_t kind = 2;
    bool objects = true;
    bool room = true;
    Save save = Save::Reported;
    // The answers to the recording question and, in turn, to the note
    // question; none: the question ended without the user's choice.
    std::optional<bool> keepRecording = true;
    // Used up from the front, one answer for each note question; once it is empty the answer is
    // no, so a note that never reports cannot keep a test going for ever.
    std::vector<std::optional<bool>> keepWaiting;
    std::function<void()> whileWaiting;  // run once, at the first busy window

    void clearLocalImage() override { log.push_back("cache.clear"); }

    bool isVideoRecording() const override { return rec == Rec::Running; }
    bool isPauseVideoRecording() const override { return rec == Rec::Paused; }
    bool isFinishingVideoRecording() const override { return finishing; }
    // Keeping and discarding differ here only in the logged word, since both have to be awaited
    // afterwards.
    void startOrStopVideoRecording() override { stopAs("stop"); }
    void stopVideoRecordingWithoutNote() override { stopAs("discard"); }
    // Moves from recording to finishing at once and clears finishing on a later turn. With
    // recordingNeverFinishes the flag stays up, and the sequence's time-out is the only way out of
    // the wait.
    void stopAs(const char* entry) {
        log.push_back(entry);
        rec = Rec::None;
        finishing = true;
        if (!recordingNeverFinishes) {
            QTimer::singleShot(kRecordingFinishMs, &timers, [this] { finishing = false; });
        }
    }
    void deleteCurVideoRecordingFileFolder() override { log.push_back("deleteFolder"); }

    uint64_t nowUseBoardType() const override { return kind; }
    bool hasMapObject() const override { return objects; }
    void miniaturizeCurrentBoard() override {
        log.push_back("miniaturize");
        // The result is reported from a zero timer, so it cannot arrive inside this call, just as
        // a real save ends later. Late and Never schedule nothing here; the late report is set off
        // by the note question.
        if (save == Save::Reported || save == Save::Failed) {
            QTimer::singleShot(0, &timers, [this] { reportSave(save == Save::Reported); });
        } else if (save == Save::OtherNote) {
            // Announces a finished save on the notification center without calling the registered
            // report, which a sequence listening to the wrong signal would take for its own note.
            QTimer::singleShot(0, &timers, [this] { center.post(kFinishSavingDataToLocal); });
        }
    }
    std::function<void(bool)> nextSaveReport;
    // Holds a single report; registering another replaces it.
    void reportNextNoteSave(std::function<void(bool)> report) override {
        nextSaveReport = std::move(report);
    }
    void reportSave(bool saved) {
        // Empties the slot before the call, so a report is delivered once at most and a report
        // function that registers a new one is not overwritten. Without a registered report
        // nothing happens.
        if (auto report = std::exchange(nextSaveReport, nullptr)) report(saved);
    }

    bool canAddPostItNoteForType(int64_t type) const override {
        // Room is granted for the post-it note type alone, so asking about another type would look
        // like a full store and show in the log.
        return type == kPostItNoteBoard && room;
    }
    // The notes' saves as the last step finds them.
    enum class Store { AtOnce, Late, Never };
    Store store = Store::AtOnce;
    size_t notOnDisk = 0;
    // Starts as true, so a test that finds false afterwards knows that the sequence switched the
    // notes' own alerts off.
    bool notesTell = true;
    void setNotesTellFailedSaves(bool tell) override { notesTell = tell; }
    void storeNotesNotOnDisk(std::function<void(size_t, const std::string&)> done) override {
        // Calls back before returning, which lets the sequence go on without a busy window. Late
        // answers after 20 ms, and Never drops the callback, so that only a time-out ends the
        // wait.
        if (store == Store::AtOnce) return done(notOnDisk, "disk full");
        if (store == Store::Late)
            QTimer::singleShot(20, &timers, [this, done] { done(notOnDisk, "disk full"); });
    }
    void hideWindows() override { log.push_back("hideNotes"); }

    void showBusyWindow() override {
        log.push_back("busy:show");
        // Cleared before it runs, so a busy window that is shown again does not run it a second
        // time.
        if (auto run = std::exchange(whileWaiting, nullptr)) run();
    }
    void hideBusyWindow() override { log.push_back("busy:hide"); }

    std::optional<bool> askConfirmAlert(const std::string& ok, const std::string& cancel,
                                        const std::string& message) override {
        // The message tells the two questions apart. Any other message fails the expectations
        // below, so an unexpected question cannot slip by as the note question.
        if (message == localized("MLS_AreYouExitInRecording")) {
            EXPECT_EQ(ok, localized("MLS_SaveFile"));
            EXPECT_EQ(cancel, localized("MLS_Leave"));
            log.push_back("ask:recording");
            return keepRecording;
        }
        EXPECT_EQ(message, localized("MLS_BoardNoteNotSavedYet"));
        EXPECT_EQ(ok, localized("MLS_KeepWaiting"));
        EXPECT_EQ(cancel, localized("MLS_QuitWithoutNote"));
        log.push_back("ask:note");
        // Queued while the question is up: the first wait has already run out, and the report
        // arrives in the wait that follows a yes.
        if (save == Save::Late) QTimer::singleShot(0, &timers, [this] { reportSave(true); });
        if (keepWaiting.empty()) return false;
        const std::optional<bool> answer = keepWaiting.front();
        keepWaiting.erase(keepWaiting.begin());
        return answer;
    }
    void showMessage(const std::string& message) override {
        // The full-notes message is shortened to keep the tables readable; any other message is
        // logged in full, so its text is compared as well.
        log.push_back(message == localized("MLS_FullPostItNotesBuffer") ? "message:full"
                                                                        : "message:" + message);
    }

    // Logs and returns instead of ending the process, so a test can examine the sequence and see
    // whether anything follows.
    void terminate() override { log.push_back("terminate"); }

    // The same object fills all seven roles. Declared last, the sequence is built after the state
    // it refers to and destroyed before it.
    QuitSequence sequence{{*this, *this, *this, *this, *this, *this, *this, center}, kTimings};

    void exit() { sequence.terminateProgram(); }
    // The update path takes a callback that starts the installation; its log entry shows where it
    // runs relative to the last steps.
    void update() {
        sequence.terminateProgramThenInstall([this] { log.push_back("install"); });
    }
};

std::string joined(const Log& log) {
    std::string text;
    for (const auto& entry : log) text += (text.empty() ? "" : ", ") + entry;
    return text;
}

TEST(QuitSequence, RunsItsStepsInTheirOrder) {
    // Each row gives the full expected log, so an extra, missing or misplaced step fails. For a
    // late note, the first wait ends without a report, the busy window is hidden before the
    // question appears, a yes shows it again, and the report ends the second wait. The busy window
    // may span two jobs: with a running recording it goes up for the note and comes down after the
    // recording has stopped.
    const struct {
        const char* what;
        Rec rec;
        bool keep;
        uint64_t kind;
        bool objects;
        bool room;
        Save save;
        bool update;
        std::string expected;
    } cases[] = {
        {"no board", Rec::None, true, 0, true, true, Save::Reported, false,
         "cache.clear, terminate"},
        {"the screen-annotation board is never a note", Rec::None, true, 1, true, true,
         Save::Reported, false, "cache.clear, terminate"},
        {"an empty whiteboard", Rec::None, true, 2, false, true, Save::Reported, false,
         "cache.clear, terminate"},
        {"a whiteboard with objects becomes a note, the cache is cleared after it", Rec::None, true,
         2, true, true, Save::Reported, false,
         "miniaturize, hideNotes, busy:show, busy:hide, cache.clear, terminate"},
        {"notes full: told, and the board is not touched", Rec::None, true, 2, true, false,
         Save::Reported, false, "message:full, cache.clear, terminate"},
        {"a running recording kept: the board note first, then the recording, awaited",
         Rec::Running, true, 2, true, true, Save::Reported, false,
         "ask:recording, miniaturize, hideNotes, busy:show, stop, busy:hide, cache.clear, "
         "terminate"},
        {"a paused recording is asked about too", Rec::Paused, true, 1, true, true, Save::Reported,
         false, "ask:recording, stop, busy:show, busy:hide, cache.clear, terminate"},
        {"a recording left: thrown away (no note), awaited, deleted, then the board", Rec::Paused,
         false, 2, true, true, Save::Reported, false,
         "ask:recording, discard, busy:show, deleteFolder, miniaturize, hideNotes, busy:hide, "
         "cache.clear, terminate"},
        {"a late note: asked, kept waiting, then reported", Rec::None, true, 2, true, true,
         Save::Late, false,
         "miniaturize, hideNotes, busy:show, busy:hide, ask:note, busy:show, busy:hide, "
         "cache.clear, terminate"},
        {"a note that never reports: asked, kept waiting, asked again, quit without it", Rec::None,
         true, 2, true, true, Save::Never, false,
         "miniaturize, hideNotes, busy:show, busy:hide, ask:note, busy:show, busy:hide, "
         "ask:note, cache.clear, terminate"},
        {"a note whose save failed: the user is told before the program goes", Rec::None, true, 2,
         true, true, Save::Failed, false,
         "miniaturize, hideNotes, busy:show, busy:hide, message:" +
             localized("MLS_BoardNoteNotSaved") + ", cache.clear, terminate"},
        {"another note's save is not the board's", Rec::None, true, 2, true, true, Save::OtherNote,
         false,
         "miniaturize, hideNotes, busy:show, busy:hide, ask:note, busy:show, busy:hide, "
         "ask:note, cache.clear, terminate"},
        {"update keeps the recording without asking and installs after the last step", Rec::Running,
         false, 2, true, true, Save::Reported, true,
         "miniaturize, hideNotes, busy:show, stop, busy:hide, cache.clear, install, terminate"},
        {"update with notes full leaves the board", Rec::None, true, 2, true, false, Save::Reported,
         true, "message:full, cache.clear, install, terminate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fakes f;
        f.rec = c.rec;
        f.keepRecording = c.keep;
        f.kind = c.kind;
        f.objects = c.objects;
        f.room = c.room;
        f.save = c.save;
        f.keepWaiting = {true};  // late: waits once more; never: then quits without
        // Both calls return only after the sequence has finished, having run the loop inside its
        // waits, so the log is complete on the next line.
        c.update ? f.update() : f.exit();
        EXPECT_EQ(joined(f.log), c.expected);
        // A finished sequence has to clear its running state, or a later request would be refused
        // as already under way.
        EXPECT_FALSE(f.sequence.isRunning());
    }
}

// Every combination keeps the rules that protect the user's work.
struct Combination {
    // One row of the grid; the fields are copied one by one into the Fakes members they stand for.
    Rec rec;
    std::optional<bool> keep;  // the answer to the recording question
    uint64_t kind;
    bool objects;
    bool room;
    Save save;
    bool update;
};

// Without a recording one answer is enough, and with a running or paused one there are three, so 7
// pairs. Times 3 board kinds, 2 for objects, 2 for room, 5 save outcomes and 2 ways out, that
// makes 840 combinations.
std::vector<Combination> everyCombination() {
    std::vector<Combination> all;
    for (const Rec rec : {Rec::None, Rec::Running, Rec::Paused}) {
        for (const std::optional<bool> keep :
             {std::optional(true), std::optional(false), std::optional<bool>()}) {
            // An unanswered value also differs from true, so this skips both no and unanswered and
            // leaves a single pass for Rec::None.
            if (rec == Rec::None && keep != true) continue;  // nothing is asked
            for (const uint64_t kind : {0u, 1u, 2u}) {
                for (const bool objects : {false, true}) {
                    for (const bool room : {false, true}) {
                        for (const Save save : {Save::Reported, Save::Late, Save::Never,
                                                Save::Failed, Save::OtherNote}) {
                            for (const bool update : {false, true}) {
                                all.push_back({rec, keep, kind, objects, room, save, update});
                            }
                        }
                    }
                }
            }
        }
    }
    return all;
}

TEST(QuitSequence, EveryCombinationKeepsTheRules) {
    for (const Combination& c : everyCombination()) {
        // The rows have no names, so the trace spells out each value; the enums appear as numbers
        // in their order of declaration.
        SCOPED_TRACE(testing::Message()
                     << "recording " << int(c.rec) << " keep "
                     << (c.keep ? (*c.keep ? "yes" : "no") : "unanswered") << " kind " << c.kind
                     << " objects " << c.objects << " room " << c.room << " save " << int(c.save)
                     << " update " << c.update);
        Fakes f;
        f.rec = c.rec;
        f.keepRecording = c.keep;
        f.kind = c.kind;
        f.objects = c.objects;
        f.room = c.room;
        f.save = c.save;
        // One yes and then no: a late note gets its second wait, while a note that never reports
        // leads to quitting at the second question.
        f.keepWaiting = {true};
        c.update ? f.update() : f.exit();
        const Log& log = f.log;
        // Gives the position of the first match, or the log's length when there is none, which is
        // what has() tests for. The order checks below therefore need to know that the entries
        // exist.
        const auto at = [&log](const std::string& what) {
            return std::find(log.begin(), log.end(), what) - log.begin();
        };
        const auto has = [&](const std::string& what) { return at(what) < std::ssize(log); };
        const auto count = [&log](const std::string& what) {
            return std::count(log.begin(), log.end(), what);
        };
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), "terminate");
        EXPECT_EQ(count("terminate"), 1);
        // Counted from the end: normally only terminate follows, so the cache entry is second to
        // last; an update puts install between them and makes it third to last.
        EXPECT_EQ(log[log.size() - (c.update ? 3 : 2)], "cache.clear")
            << "the cache goes last: " << joined(log);
        EXPECT_EQ(has("install"), c.update);

        // An update keeps the recording whatever the keep field says, because it does not ask;
        // otherwise a missing answer counts as yes, so that work is not thrown away by accident.
        const bool recording = c.rec != Rec::None;
        // A question nobody answered keeps the recording.
        const bool kept = recording && (c.keep.value_or(true) || c.update);
        EXPECT_EQ(has("ask:recording"), recording && !c.update);
        EXPECT_EQ(has("stop"), kept) << "a kept recording stops as at the bar";
        EXPECT_EQ(has("discard"), recording && !kept) << "a recording left makes no note";
        EXPECT_EQ(has("deleteFolder"), recording && !kept);

        // Kind 0 is no board and kind 1 is the screen annotation, which is never turned into a
        // note; from 2 upward a board with objects on it holds work worth keeping.
        const bool boardWithWork = c.kind >= 2 && c.objects;
        const bool becomesNote = boardWithWork && c.room;
        EXPECT_EQ(has("miniaturize"), becomesNote) << joined(log);
        EXPECT_EQ(has("message:full"), boardWithWork && !c.room);
        // A success and a failure both arrive in time and settle the matter. The other three
        // outcomes leave the first wait without a report on the board's note, so the user is
        // asked.
        EXPECT_EQ(has("ask:note"),
                  becomesNote && c.save != Save::Reported && c.save != Save::Failed);
        EXPECT_EQ(has("message:" + localized("MLS_BoardNoteNotSaved")),
                  becomesNote && c.save == Save::Failed);
        // Both exist under this condition, so the comparison is meaningful: the note is begun
        // before the recording is stopped.
        if (becomesNote && kept) {
            EXPECT_LT(at("miniaturize"), at("stop"));
        }
        // A recording the user leaves is removed first, before the board is turned into a note.
        if (becomesNote && recording && !kept) {
            EXPECT_LT(at("deleteFolder"), at("miniaturize"));
        }
        // Equal counts also hold at zero, for the paths where nothing has to be awaited.
        EXPECT_EQ(count("busy:show"), count("busy:hide"))
            << "the busy window never stays up: " << joined(log);
    }
}

TEST(QuitSequence, NotesNotOnDiskAreSavedLastAndThoseStillNotAreToldOnce) {
    using Store = Fakes::Store;
    // Built from the same localized text and the store's error, so the check covers that the
    // reason reaches the user.
    const std::string lost =
        "message:" + stringWithArguments(localized("MLS_NotesNotSavedAtQuit"), {"disk full"});
    // These rows vary how the store answers. An answer given at once shows no busy window, one
    // after 20 ms shows it, and a store that never answers ends in a time-out with a reason of its
    // own. In the board row the message about notes still not on disk comes after the board's note
    // is done and before the cache is cleared.
    const struct {
        const char* what;
        uint64_t kind;
        Store store;
        size_t notOnDisk;
        std::string expected;
    } cases[] = {
        {"every note on disk", 0, Store::AtOnce, 0, "cache.clear, terminate"},
        {"one still not on disk: told after the board note, before the end", 2, Store::AtOnce, 1,
         "miniaturize, hideNotes, busy:show, busy:hide, " + lost + ", cache.clear, terminate"},
        {"saves under way are awaited behind the busy window", 0, Store::Late, 0,
         "busy:show, busy:hide, cache.clear, terminate"},
        {"saves under way that end without the note on disk", 0, Store::Late, 2,
         "busy:show, busy:hide, " + lost + ", cache.clear, terminate"},
        {"saves that never end are given up and told", 0, Store::Never, 0,
         "busy:show, busy:hide, message:" +
             stringWithArguments(localized("MLS_NotesNotSavedAtQuit"),
                                 {"the saves did not end in time"}) +
             ", cache.clear, terminate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WarningCapture warnings;
        Fakes f;
        f.kind = c.kind;
        f.store = c.store;
        f.notOnDisk = c.notOnDisk;
        f.exit();
        EXPECT_EQ(joined(f.log), c.expected);
        EXPECT_FALSE(f.notesTell) << "the notes told their own failures while quitting";
        // Read from the expected log, so that a warning is required in exactly the rows where the
        // user is told and forbidden in the others.
        const bool told = c.expected.find("message:") != std::string::npos;
        EXPECT_EQ(warnings.contains("not on disk") || warnings.contains("did not end"), told);
    }
}

TEST(QuitSequence, ANoteThatNeverReportsIsAskedAboutAgainAndLogged) {
    test::WarningCapture warnings;
    Fakes f;
    f.save = Save::Never;
    // A question nobody answered waits on, as a yes does.
    f.keepWaiting = {true, std::nullopt, true, false};
    f.exit();
    // Four waits run out and four questions follow: yes, no answer and yes each start another
    // wait, and the final no lets the program go.
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "ask:note"), 4);
    EXPECT_EQ(f.log.back(), "terminate");
    // Each wait that runs out is logged, including those after which the user chose to go on
    // waiting.
    EXPECT_EQ(warnings.count("the board's note was not reported stored"), 4u);
    EXPECT_TRUE(warnings.contains("quits without the board's note"));
}

TEST(QuitSequence, ARecordingThatNeverFinishesEndsInATimeOutThatIsLogged) {
    test::WarningCapture warnings;
    Fakes f;
    f.rec = Rec::Running;
    // With no board in use the log holds the recording's steps alone.
    f.kind = 0;
    f.recordingNeverFinishes = true;
    f.exit();
    // The busy window comes down and the program still ends, although the recording never reported
    // that it was done.
    EXPECT_EQ(joined(f.log), "ask:recording, stop, busy:show, busy:hide, cache.clear, terminate");
    EXPECT_TRUE(warnings.contains("the recording did not finish within"));
}

TEST(QuitSequence, TheFullNotesMessageIsLoggedToo) {
    test::WarningCapture warnings;
    Fakes f;
    // The other defaults stay, so there is a whiteboard with objects that would have become a
    // note.
    f.room = false;
    f.exit();
    EXPECT_TRUE(warnings.contains("the board in use is not kept as a note"));
}

// After a termination signal nobody can answer: the board is kept as a note
// without a question, a message or a busy window, no wait outlasts the time
// the signal leaves, and the program is not ended from here.
TEST(QuitSequence, AfterATerminationSignalTheWorkIsKeptWithoutAsking) {
    // The expected logs hold no question, message, busy window or terminate; what would have been
    // told to the user is looked for among the warnings instead. A null warning means that the row
    // makes no claim about the log output.
    const struct {
        const char* name;
        uint64_t kind;
        bool room;
        Save save;
        const char* log;
        const char* warning;
    } cases[] = {
        {"board kept", 2, true, Save::Reported, "miniaturize, cache.clear", nullptr},
        {"note never stored", 3, true, Save::Never, "miniaturize, cache.clear",
         "was not stored in time"},
        {"note failed", 4, true, Save::Failed, "miniaturize, cache.clear", "could not be stored"},
        {"notes full", 2, false, Save::Reported, "cache.clear", "the board in use is lost"},
        {"screen annotation", 1, true, Save::Reported, "cache.clear", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WarningCapture warnings;
        Fakes f;
        f.kind = c.kind;
        f.room = c.room;
        f.save = c.save;
        const auto start = std::chrono::steady_clock::now();
        // The argument is the time left in seconds, and the waits have to fit into it: in the row
        // whose note is never stored, it is what ends the wait.
        f.sequence.keepWorkAfterTermination(0.3);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(joined(f.log), c.log);
        // Far above the 0.3 seconds allowed, so that a slow machine does not fail the test while
        // an unbounded wait does.
        EXPECT_LT(spent.count(), 2.0) << "a wait outlasted the time left";
        EXPECT_FALSE(f.notesTell) << "the notes' own alerts are not held back";
        if (c.warning) {
            EXPECT_TRUE(warnings.contains(c.warning)) << c.warning;
        }
    }
}

TEST(QuitSequence, ASecondRequestWhileWaitingIsIgnoredAloud) {
    test::WarningCapture warnings;
    Fakes f;
    f.whileWaiting = [&f] {
        // Queued rather than called directly, so both requests run inside the sequence's own wait,
        // where a second click or an update would arrive.
        QTimer::singleShot(0, &f.timers, [&f] {
            f.exit();
            f.update();
        });
    };
    f.exit();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "terminate"), 1) << joined(f.log);
    EXPECT_FALSE(std::count(f.log.begin(), f.log.end(), "install"));
    // Both the second exit and the update are refused, each with its own warning. The update's
    // installation is dropped and not kept for later.
    EXPECT_EQ(warnings.count("already under way"), 2u);
}

// The recording bar keeps its elapsed time once stopped, which reads as
// paused: the sequence must not take that for a recording still to wait for.
TEST(QuitSequenceInTheProgram, AStoppedRecordingThatStillReadsPausedIsNotAwaited) {
    // Reports itself as paused at all times, even once stopped, while the recording flag does
    // change. A wait that relied on the paused state would never see this bar finish.
    struct Bar final : VideoRecordPlayWindow {
        bool recording = true;
        int stops = 0;
        bool isVisible() const override { return true; }
        bool isRecording() const override { return recording; }
        bool isPauseRecording() const override { return true; }  // seconds on the clock
        void startOrStopRecording() override {
            recording = false;
            ++stops;
        }
    };
    // The coordinator owns the bar it is given; the raw pointer lets the test count stops and is
    // valid while the coordinator keeps the window.
    struct Factories final : CoordinatorWindowFactories {
        Bar* bar = nullptr;
        std::unique_ptr<VideoRecordPlayWindow> makeVideoRecordPlayWindow(
            VideoRecordWindowDelegate*) override {
            auto made = std::make_unique<Bar>();
            bar = made.get();
            return made;
        }
    };
    auto factories = std::make_shared<Factories>();
    MainWindowCoordinator coordinator(factories);
    // The window has to be opened first, since opening it is what makes the factory build the bar.
    coordinator.openVideoRecordPlayWindowWithDelegate(nullptr);
    ASSERT_NE(factories->bar, nullptr);

    Fakes f;
    f.kind = 0;
    // Takes the recording role over the real coordinator, while the fake still plays the other
    // neighbours.
    CoordinatorQuitRecording recording(coordinator);
    // With a recording time-out of 30 seconds, waiting for the paused state to clear would go past
    // the 10-second limit below; not waiting finishes almost at once.
    QuitSequence sequence({f, recording, f, f, f, f, f, f.center}, {0.2, 30, 0.01});
    const auto start = std::chrono::steady_clock::now();
    sequence.terminateProgram();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The stop reaches the bar and not the fake, so it is counted here and missing from the log.
    // No busy window appears either, as there is nothing to wait for.
    EXPECT_EQ(factories->bar->stops, 1);
    EXPECT_EQ(joined(f.log), "ask:recording, cache.clear, terminate");
}

// The note limit's message is modal, with a button, so it is read before
// the program is gone, rather than queued behind it.
TEST(QuitSequenceInTheProgram, MessagesAtQuitAreShownAtOnce) {
    auto presenter = std::make_shared<ScriptedAlertPresenter>();
    AlertController::setPresenterForTesting(presenter);
    // The program's real alert part, with the scripted presenter in place of a dialog on the
    // screen.
    ProgramQuitAlerts alerts;
    alerts.showMessage(localized("MLS_FullPostItNotesBuffer"));
    // Checked without running the loop, so a message that was merely queued would not be found
    // here.
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].messageText, localized("MLS_FullPostItNotesBuffer"));
    ASSERT_EQ(presenter->shown()[0].buttons.size(), 1u);
    EXPECT_EQ(presenter->shown()[0].buttons[0].title, localized("MLS_YesIKnow"));
    // Takes the scripted presenter out again, so that later tests in the same process do not show
    // their alerts through it.
    AlertController::setPresenterForTesting(nullptr);
}

}  // namespace
}  // namespace sx
