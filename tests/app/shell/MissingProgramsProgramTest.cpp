// The real program on a desktop that lacks the programs it hands work to:
// no movie player and no browser (nothing on PATH opens a file or an
// address). A video note's play button and the guide's last button, "Got
// it", which opens the notes article, must each tell the user in an alert
// that nothing could open it, and say why in the log; the program goes on.

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "platform/recording/MovieWriter.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

namespace fs = std::filesystem;

// A second of a small grey movie, as a recording leaves one.
std::string writeMovie(const fs::path& path) {
    Error error;
    auto writer = MovieWriter::open(path.string(), 64, 48, 0, &error);
    if (!writer) return error.failureReason();
    for (int i = 0; i < MovieWriter::kFrameRate; ++i) {
        AVFrame* frame = av_frame_alloc();
        frame->format = 0;  // AV_PIX_FMT_YUV420P
        frame->width = 64;
        frame->height = 48;
        if (av_frame_get_buffer(frame, 0) < 0) return "no frame buffer";
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? 24 : 48); ++y)
                std::fill_n(frame->data[plane] + y * frame->linesize[plane], plane ? 32 : 64,
                            uint8_t(plane ? 128 : 90));
        const bool ok = writer->writeVideo(frame, i);
        av_frame_free(&frame);
        if (!ok) return "a frame was refused";
    }
    if (auto failed = writer->finish()) return failed->failureReason();
    return {};
}

class MissingPrograms : public test::ScribbixProgramTest {
protected:
    void SetUp() override {
        test::ScribbixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A PATH with nothing on it: no opener (xdg-open, gio), no player,
        // no browser; nor one named by the environment.
        program->setEnvironment("PATH", (dir / "empty-bin").string());
        fs::create_directories(dir / "empty-bin");
        program->setEnvironment("BROWSER", "");
        program->setEnvironment("DEFAULT_BROWSER", "");
        program->setEnvironment("LANG", "en_US.UTF-8");
        program->keepLog();
    }

    // The alert the program shows, looked at and answered with Return; a
    // test failure when none comes.
    bool alertShownAndAnswered(const std::string& picture) {
        const auto alert = program->waitForDialog(20);
        if (!alert) return false;
        waitKeepingLoop(0.3);  // painted after it mapped
        program->shoot(picture);
        driver.pressKey(XK_Return);
        driver.releaseKey(XK_Return);
        const auto dialogUp = [&] {
            const auto windows = program->windows();
            return std::any_of(windows.begin(), windows.end(),
                               [](const auto& window) { return window.dialog; });
        };
        if (waitUntil([&] { return !dialogUp(); }, 10)) return true;
        ADD_FAILURE() << "the alert did not go on Return";
        return false;
    }
};

TEST_F(MissingPrograms, PlayingAVideoNoteWithNoMoviePlayerSaysSo) {
    // A video note in the working folder, as a recording leaves one.
    const fs::path recorded = dir / "recorded.mp4";
    ASSERT_EQ(writeMovie(recorded), "");
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, {}, localized("MLS_MultipleVideo"), {}, 1920, 1080, kPostItNoteTypeVideo);
    record->serialNumber = 1;
    NoteSaveRequest save;
    save.archive = record->archivedData();
    save.moviePath = recorded;
    save.workingFolder = program->workingFolder();
    ASSERT_TRUE(saveNoteFiles(save).saved);

    ASSERT_TRUE(program->start());
    const auto bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    const std::string title = test::ScribbixProgram::noteTitle("MLS_MultipleVideo", 1);
    const auto note = program->waitForNoteBeside(title, *bar);
    ASSERT_TRUE(note);
    ASSERT_TRUE(driver.click(program->noteEditButton(*note)));

    ASSERT_TRUE(alertShownAndAnswered("missing-movie-player-alert.png"))
        << "play with no movie player showed nothing";
    EXPECT_TRUE(program->logged("no program played"));
    // Nothing played, so the notes stay up.
    EXPECT_TRUE(program->window(title).has_value());
    EXPECT_TRUE(program->exitFromToolbar());
}

TEST_F(MissingPrograms, TheGuidesGotItWithNoBrowserSaysSo) {
    {
        SettingsDomain stored(program->settingsFile());
        ASSERT_TRUE(stored.set(preference_keys::kDisplayPostItNotes, PropertyValue(true)));
    }
    ASSERT_TRUE(program->start());
    const auto guide = program->waitForWindow(localized("MLS_LookGuide"));
    ASSERT_TRUE(guide) << "the guide did not open at start-up";

    // Its pages turned with the next button, found on a guide of the same
    // variant (no writing board) laid out here; on the last page it reads
    // "Got it".
    SXPostItNotesGuideWindowController layout(std::vector<QImage>(5), 1, nullptr, 0);
    const Point next = test::centreOnScreen(*guide, layout.nextButton());
    for (size_t page = 0; page < layout.lastPageIndex(); ++page) {
        const QImage before = driver.grabRootWindow();
        ASSERT_TRUE(driver.click(next));
        ASSERT_TRUE(waitUntil([&] { return driver.grabRootWindow() != before; }, 5))
            << "page " << page + 2 << " did not show";
    }
    ASSERT_TRUE(driver.click(next));
    EXPECT_TRUE(waitUntil([&] { return !program->window(localized("MLS_LookGuide")); }, 10))
        << "the guide did not close on \"" << localized("MLS_YesIKnow") << "\"";

    ASSERT_TRUE(alertShownAndAnswered("missing-browser-alert.png"))
        << "the notes article with no browser showed nothing";
    EXPECT_TRUE(program->logged("no browser opened the post-it notes article"));
    // Start-up went on.
    EXPECT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    EXPECT_TRUE(program->exitFromToolbar());
}

}  // namespace
}  // namespace sx
