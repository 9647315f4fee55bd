#include "app/shell/MainToolbarWindowController/QuitSequence.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

namespace sx {

namespace {

enum class Wait { Done, TimedOut, Quitting };

// waitUntil also gives up early when the program is being ended; only the
// time spent tells that apart from a time-out.
Wait waitFor(const std::function<bool()>& done, double timeoutSeconds) {
    const auto start = std::chrono::steady_clock::now();
    if (waitUntil(done, timeoutSeconds)) return Wait::Done;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() < timeoutSeconds * 0.9 ? Wait::Quitting : Wait::TimedOut;
}

}  // namespace

QuitSequence::QuitSequence(QuitCollaborators parts, QuitTimings timings)
    : parts_(parts), timings_(timings) {}

void QuitSequence::terminateProgram() {
    run(true, nullptr);
}

void QuitSequence::terminateProgramThenInstall(std::function<void()> install) {
    run(false, install);
}

void QuitSequence::run(bool askAboutRecording, const std::function<void()>& install) {
    Q_ASSERT(isMainThread());
    if (running_) {
        qWarning("quitting: already under way; the new request is ignored");
        return;
    }
    running_ = true;
    // A note that cannot be stored meanwhile is told once, by the last step.
    parts_.notes.setNotesTellFailedSaves(false);

    // A paused recording is as much the user's work as a running one.
    const bool recording =
        parts_.recording.isVideoRecording() || parts_.recording.isPauseVideoRecording();
    if (!recording) {
        saveBoardAsNote();
    } else {
        // Leaving deletes the recording, so only the user's own word does it.
        const bool keep = !askAboutRecording ||
                          parts_.alerts
                              .askConfirmAlert(localized("MLS_SaveFile"), localized("MLS_Leave"),
                                               localized("MLS_AreYouExitInRecording"))
                              .value_or(true);
        if (keep) {
            // The board note goes first: the video note that follows would
            // otherwise take the last free place.
            saveBoardAsNote();
            stopRecordingAndWait(true);
        } else {
            stopRecordingAndWait(false);
            parts_.recording.deleteCurVideoRecordingFileFolder();
            saveBoardAsNote();
        }
    }

    storeNotesNotOnDisk();
    if (busyShown_) parts_.busy.hideBusyWindow();
    busyShown_ = false;
    parts_.cache.clearLocalImage();
    if (install) install();
    running_ = false;
    parts_.application.terminate();
}

void QuitSequence::keepWorkAfterTermination(double seconds) {
    Q_ASSERT(isMainThread());
    if (running_) {
        qWarning("quitting after a termination signal: the quit steps were under way");
    }
    running_ = true;
    parts_.notes.setNotesTellFailedSaves(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto left = [&deadline] {
        const std::chrono::duration<double> rest = deadline - std::chrono::steady_clock::now();
        return std::max(0.0, rest.count());
    };

    const uint64_t kind = parts_.board.nowUseBoardType();
    if (kind >= 2 && parts_.board.hasMapObject()) {
        if (!parts_.notes.canAddPostItNoteForType(kPostItNoteBoard)) {
            qWarning(
                "quitting after a termination signal: the notes are full; the board in use "
                "is lost");
        } else {
            auto outcome = std::make_shared<std::optional<bool>>();
            parts_.notes.reportNextNoteSave([outcome](bool stored) { *outcome = stored; });
            parts_.board.miniaturizeCurrentBoard();
            waitHandlingEvents([outcome] { return outcome->has_value(); }, left());
            parts_.notes.reportNextNoteSave(nullptr);
            if (!outcome->has_value()) {
                qWarning(
                    "quitting after a termination signal: the board's note was not stored "
                    "in time");
            } else if (!**outcome) {
                qWarning(
                    "quitting after a termination signal: the board's note could not be "
                    "stored");
            } else {
                qInfo("quitting after a termination signal: the board in use is kept as a note");
            }
        }
    }

    auto notOnDisk = std::make_shared<std::optional<size_t>>();
    parts_.notes.storeNotesNotOnDisk([notOnDisk](size_t count, const std::string& failure) {
        *notOnDisk = count;
        if (count > 0) {
            qWarning("quitting after a termination signal: %zu notes are not on disk: %s", count,
                     failure.c_str());
        }
    });
    if (!waitHandlingEvents([notOnDisk] { return notOnDisk->has_value(); }, left())) {
        qWarning("quitting after a termination signal: the notes' saves did not end in time");
    }
    parts_.cache.clearLocalImage();
    running_ = false;
}

bool QuitSequence::boardMustBecomeNote() {
    const uint64_t kind = parts_.board.nowUseBoardType();
    // No board, or the screen-annotation board, which is the desktop itself.
    if (kind == 0 || kind == 1) return false;
    if (!parts_.board.hasMapObject()) return false;
    if (!parts_.notes.canAddPostItNoteForType(kPostItNoteBoard)) {
        // The board is left as it is: the user may still close a note after
        // a cancelled quit, and nothing of the board is wiped.
        qWarning("quitting: the notes are full; the board in use is not kept as a note");
        parts_.alerts.showMessage(localized("MLS_FullPostItNotesBuffer"));
        return false;
    }
    return true;
}

void QuitSequence::saveBoardAsNote() {
    if (!boardMustBecomeNote()) return;
    // Only the board's own note counts: another note finishing its save
    // meanwhile says nothing about the board. Shared, since the report may
    // come after the sequence stopped waiting.
    auto outcome = std::make_shared<std::optional<bool>>();
    // Asked before the board turns, in case the note reports at once.
    parts_.notes.reportNextNoteSave([outcome](bool stored) { *outcome = stored; });
    parts_.board.miniaturizeCurrentBoard();
    parts_.notes.hideWindows();
    showBusy();
    waitForBoardNote(*outcome);
    parts_.notes.reportNextNoteSave(nullptr);
}

void QuitSequence::waitForBoardNote(const std::optional<bool>& outcome) {
    const double timeout = timings_.noteSaveTimeoutSeconds;
    const auto saved = [&outcome] { return outcome.has_value(); };
    for (;;) {
        const Wait result = waitFor(saved, timeout);
        if (result == Wait::Done) break;
        if (result == Wait::Quitting) {
            qWarning("quitting: the program is ending before the board's note was stored");
            return;
        }
        qWarning("quitting: the board's note was not reported stored within %.1f s", timeout);
        parts_.busy.hideBusyWindow();
        busyShown_ = false;
        // Quitting without the note gives the board up, so only the user's
        // own word does it.
        const bool keepWaiting =
            parts_.alerts
                .askConfirmAlert(localized("MLS_KeepWaiting"), localized("MLS_QuitWithoutNote"),
                                 localized("MLS_BoardNoteNotSavedYet"))
                .value_or(true);
        if (saved()) break;
        if (!keepWaiting) {
            qWarning("quitting: the user quits without the board's note");
            return;
        }
        showBusy();
    }
    if (!*outcome) {
        qWarning("quitting: the board's note could not be saved; the board is lost");
        parts_.busy.hideBusyWindow();
        busyShown_ = false;
        parts_.alerts.showMessage(localized("MLS_BoardNoteNotSaved"));
        return;
    }
    waitKeepingLoop(timings_.afterNoteSavedSeconds);
}

void QuitSequence::storeNotesNotOnDisk() {
    struct Outcome {
        size_t notOnDisk = 0;
        std::string failure;
    };
    // Shared, since the answer may come after the sequence stopped waiting.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    parts_.notes.storeNotesNotOnDisk([outcome](size_t notOnDisk, const std::string& failure) {
        *outcome = Outcome{notOnDisk, failure};
    });
    if (!outcome->has_value()) {
        showBusy();
        const double timeout = timings_.noteSaveTimeoutSeconds;
        switch (waitFor([outcome] { return outcome->has_value(); }, timeout)) {
            case Wait::Done:
                break;
            case Wait::TimedOut:
                qWarning("quitting: the notes' saves did not end within %.1f s", timeout);
                *outcome = Outcome{1, "the saves did not end in time"};
                break;
            case Wait::Quitting:
                qWarning("quitting: the program is ending before the notes' saves ended");
                return;
        }
    }
    if ((*outcome)->notOnDisk == 0) return;
    qWarning("quitting: %zu notes are not on disk: %s", (*outcome)->notOnDisk,
             (*outcome)->failure.c_str());
    parts_.busy.hideBusyWindow();
    busyShown_ = false;
    parts_.alerts.showMessage(
        stringWithArguments(localized("MLS_NotesNotSavedAtQuit"), {(*outcome)->failure}));
}

void QuitSequence::stopRecordingAndWait(bool keep) {
    if (keep) {
        parts_.recording.startOrStopVideoRecording();
    } else {
        parts_.recording.stopVideoRecordingWithoutNote();
    }
    const QuitRecording& recording = parts_.recording;
    // A stopped recording may keep its elapsed time, which reads as paused;
    // only the writing out of its video note is worth waiting for.
    const auto finished = [&recording] {
        return !recording.isVideoRecording() && !recording.isFinishingVideoRecording();
    };
    if (finished()) return;
    showBusy();
    const double timeout = timings_.recordingFinishTimeoutSeconds;
    switch (waitFor(finished, timeout)) {
        case Wait::Done:
            break;
        case Wait::TimedOut:
            qWarning("quitting: the recording did not finish within %.1f s; it may be incomplete",
                     timeout);
            break;
        case Wait::Quitting:
            qWarning("quitting: the program is ending before the recording finished");
            break;
    }
}

void QuitSequence::showBusy() {
    if (busyShown_) return;
    parts_.busy.showBusyWindow();
    busyShown_ = true;
}

}  // namespace sx
