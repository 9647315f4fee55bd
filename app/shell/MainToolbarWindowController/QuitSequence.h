#pragma once
// The steps the program takes on its way out, from the Exit command and from
// the updater's "update now". Every collaborator is handed in as a small
// interface, so the toolbar window runs it with the program's own objects and
// tests drive it with fakes.
//
// Order:
// 1. A recording that runs or is paused is asked about (save or leave);
//    "update now" keeps it without asking.
//    - Save: the board step first, then the recording is stopped and its
//      video note awaited.
//    - Leave: the recording is stopped and awaited, its folder deleted, then
//      the board step.
// 2. The board step: a board of kind 2 or above that holds objects becomes
//    a board note, when a note can be added; the sequence waits behind the
//    busy window until that note reports its own save (reportNextNoteSave;
//    other notes' saves do not count). A failed save is logged and the user
//    told before the program goes. When the notes are full the user is
//    told and the board is left as it is.
// 3. The notes: every note whose save failed is saved again and every save
//    under way is awaited (noteSaveTimeoutSeconds); notes still not on disk
//    are told once, before the program goes. The notes' own alerts about
//    failed saves are held back from the start of the sequence.
// 4. The end: the busy window goes, the picture cache is cleared (last,
//    since a board turning into a note reads its pictures), the installer
//    runs when one was handed in, and the application exits.
//
// Rules:
// - Main thread only. The waits turn the main loop (sx::waitUntil), so
//   events, timers and the note's report arrive meanwhile.
// - Every wait has a time-out. A note that does not report in time asks the
//   user whether to keep waiting or quit without it; a recording that does
//   not finish in time is logged and the program quits anyway.
// - A program ended meanwhile (a termination signal ends the loops) skips the
//   remaining waits and questions, logged, and still runs the end.
// - A question that ends without the user's choice keeps the work: the
//   recording is saved, and the board's note is waited for.
// - A second request while the sequence runs is logged and ignored.
//
// A termination signal (the session ends) ends the main loop without these
// steps. What the user made is kept all the same, without a question or a
// window: keepWorkAfterTermination turns the board in use into a note and
// lets the notes' saves end, within the time the signal leaves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sx {

class NoteServices;
class NotificationCenter;

class QuitPictureCache {
public:
    virtual ~QuitPictureCache() = default;
    virtual void clearLocalImage() = 0;
};

// The coordinator's recording questions and commands.
class QuitRecording {
public:
    virtual ~QuitRecording() = default;
    virtual bool isVideoRecording() const = 0;
    virtual bool isPauseVideoRecording() const = 0;
    // A stopped recording is still being written out as a video note.
    virtual bool isFinishingVideoRecording() const = 0;
    virtual void startOrStopVideoRecording() = 0;
    // Ends the recording the user leaves: no note is made of it.
    virtual void stopVideoRecordingWithoutNote() = 0;
    virtual void deleteCurVideoRecordingFileFolder() = 0;
};

// The board in use.
class QuitBoard {
public:
    virtual ~QuitBoard() = default;
    virtual uint64_t nowUseBoardType() const = 0;
    // False when no board is in use.
    virtual bool hasMapObject() const = 0;
    // Turns the board into a board note; the note reports when stored.
    virtual void miniaturizeCurrentBoard() = 0;
};

class QuitBusyWindow {
public:
    virtual ~QuitBusyWindow() = default;
    virtual void showBusyWindow() = 0;
    virtual void hideBusyWindow() = 0;
};

class QuitAlerts {
public:
    virtual ~QuitAlerts() = default;
    // Modal; true for ok, none when it ended without the user's choice.
    virtual std::optional<bool> askConfirmAlert(const std::string& okTitle,
                                                const std::string& cancelTitle,
                                                const std::string& message) = 0;
    // Modal, so the user reads it before the program is gone.
    virtual void showMessage(const std::string& message) = 0;
};

class QuitApplication {
public:
    virtual ~QuitApplication() = default;
    virtual void terminate() = 0;
};

struct QuitCollaborators {
    QuitPictureCache& cache;
    QuitRecording& recording;
    QuitBoard& board;
    NoteServices& notes;
    QuitBusyWindow& busy;
    QuitAlerts& alerts;
    QuitApplication& application;
    NotificationCenter& center;
};

struct QuitTimings {
    // How long a board note may take to report stored before the user is asked.
    double noteSaveTimeoutSeconds = 15;
    // How long a stopped recording may take to become its video note.
    double recordingFinishTimeoutSeconds = 60;
    // The pause after the note's report, for its window to settle.
    double afterNoteSavedSeconds = 0.5;
};

class QuitSequence {
public:
    explicit QuitSequence(QuitCollaborators parts, QuitTimings timings = {});
    QuitSequence(const QuitSequence&) = delete;
    QuitSequence& operator=(const QuitSequence&) = delete;

    // The Exit command.
    void terminateProgram();
    // "Update now": the same steps, a running recording kept without asking;
    // install runs after the last step, before the application exits.
    void terminateProgramThenInstall(std::function<void()> install);

    // After a termination signal ended the main loop: the board step and the
    // notes step, within `seconds`, without asking or showing anything. A
    // board that cannot become a note (the notes are full) is logged.
    void keepWorkAfterTermination(double seconds);

    bool isRunning() const { return running_; }

private:
    void run(bool askAboutRecording, const std::function<void()>& install);
    // Turns the board into a note when it must and waits for it.
    void saveBoardAsNote();
    bool boardMustBecomeNote();
    void waitForBoardNote(const std::optional<bool>& outcome);
    // Stores the notes not on disk and waits for every save under way.
    void storeNotesNotOnDisk();
    // Kept: stopped as at the bar's stop (a video note); else thrown away.
    void stopRecordingAndWait(bool keep);
    void showBusy();

    QuitCollaborators parts_;
    QuitTimings timings_;
    bool running_ = false;
    bool busyShown_ = false;
};

}  // namespace sx
