#pragma once
// A working folder of its own, fresh settings, scripted alerts, granted
// permissions, and notes saved into that folder (with a QuickTime movie
// when asked), for the note window's tests offscreen and on the display.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx::test {

// What the note service would hear.
struct RecordingNoteDelegate final : SXDragItemWindowControllerDelegate {
    struct NewNote {
        std::shared_ptr<SXDragItemWindowModel> record;
        std::optional<std::filesystem::path> movie;
    };
    int closed = 0;
    int maximize = 0;
    int entered = 0;
    int left = 0;
    std::vector<NewNote> newNotes;

    void dragItemWindowControllerClosed(SXDragItemWindowController&) override { ++closed; }
    void dragItemWindowControllerRequestMaxmize(SXDragItemWindowController&) override {
        ++maximize;
    }
    void dragItemWindowControllerRequestNewPostItNote(
        SXDragItemWindowController&, std::shared_ptr<SXDragItemWindowModel> record,
        std::optional<std::filesystem::path> movie) override {
        newNotes.push_back({std::move(record), std::move(movie)});
    }
    void dragItemWindowControllerDidEnter(SXDragItemWindowController&) override { ++entered; }
    void dragItemWindowControllerDidOut(SXDragItemWindowController&) override { ++left; }
};

class NoteWindowFixture : public ::testing::Test {
public:
    static constexpr double kTimeout = 30;
    // A short H.264 QuickTime movie at the path; "" or why not.
    static std::string writeMovie(const std::filesystem::path& path);
    static QImage coverImage(QColor color = QColor("#3366CC"));

protected:
    void SetUp() override;
    void TearDown() override;

    // A note of the kind, saved in the working folder (taking a new
    // QuickTime movie when `withMovie`), shown by nobody yet.
    std::unique_ptr<SXDragItemWindowController> makeNote(PostItNoteType type,
                                                         const std::string& title,
                                                         bool withMovie = false,
                                                         bool board = false);
    std::filesystem::path noteFolder(const SXDragItemWindowController& note) const;

    QTemporaryDir dir;
    std::filesystem::path root, work;
    std::shared_ptr<ScriptedAlertPresenter> alerts;
    RecordingNoteDelegate delegate;
};

}  // namespace sx::test
