/*
 * Gives each note test a temporary directory holding a working folder, and points the program's
 * shared cache, settings, alert presenter and camera and microphone permission probes at test
 * versions. SetUp installs these before a test makes a note, and TearDown puts back the presenter
 * and the probes. makeNote builds a record, gives it to a window controller and waits for the
 * first save, so a test starts with an archive on disk. writeMovie encodes the small movie that
 * such a note can take in.
 */
#include "tests/app/notes/NoteWindowFixture.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/SettingsDomain.h"
#include "platform/recording/MovieWriter.h"

namespace sx::test {

namespace fs = std::filesystem;

void NoteWindowFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Canonical, so that paths built from it compare equal as text to resolved ones; the tests
    // compare many paths as strings.
    root = fs::canonical(dir.path().toStdString());
    work = root / "ScribbixDocuments";
    fs::create_directories(work);
    SXImageCacheController::resetSharedForTesting(root / "cache");
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setDefaultPreference();  // no board in use, the close query on
    alerts = std::make_shared<ScriptedAlertPresenter>();
    AlertController::setPresenterForTesting(alerts);
    VXCameraView::setPermissionProbe(VXMediaType::Video, [] { return true; });
    VXCameraView::setPermissionProbe(VXMediaType::Audio, [] { return true; });
}

void NoteWindowFixture::TearDown() {
    // The presenter and the probes are static and would otherwise outlive the test.
    AlertController::setPresenterForTesting(nullptr);
    VXCameraView::setPermissionProbe(VXMediaType::Video, {});
    VXCameraView::setPermissionProbe(VXMediaType::Audio, {});
}

QImage NoteWindowFixture::coverImage(QColor color) {
    QImage image(120, 90, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

std::string NoteWindowFixture::writeMovie(const fs::path& path) {
    Error error;
    auto writer = MovieWriter::open(path.string(), 64, 48, 0, &error);
    if (!writer) return error.failureReason();
    for (int i = 0; i < MovieWriter::kFrameRate; ++i) {
        AVFrame* f = av_frame_alloc();
        f->format = 0;  // AV_PIX_FMT_YUV420P
        f->width = 64;
        f->height = 48;
        // The buffer is sized from format, width and height, so these are set first.
        if (av_frame_get_buffer(f, 0) < 0) return "no frame buffer";
        // Plane 0 is 64 by 48 luma, planes 1 and 2 are 32 by 24 chroma. Rows are stepped by
        // linesize, which may exceed the width. Chroma 90 lies below the neutral 128, which keeps
        // blue low; a cover test relies on that.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? 24 : 48); ++y)
                std::fill_n(f->data[p] + y * f->linesize[p], p ? 32 : 64,
                            uint8_t(p ? 90 : 40 + i * 4));
        const bool ok = writer->writeVideo(f, i);
        av_frame_free(&f);
        if (!ok) return "a frame was refused";
    }
    if (auto failed = writer->finish()) return failed->failureReason();
    return {};
}

std::unique_ptr<SXDragItemWindowController> NoteWindowFixture::makeNote(PostItNoteType type,
                                                                        const std::string& title,
                                                                        bool withMovie,
                                                                        bool board) {
    DrawingModelList drawings;
    if (board) {
        auto model = std::make_shared<ScreenWindowDrawingModel>();
        model->drawingObjectType = DrawingObjectType::Image;
        model->edgePoints = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        model->contentImage = coverImage(Qt::magenta);
        drawings.push_back(model);
    }
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, drawings, title, pngRepresentation(coverImage()), 1000, 800, type);
    // The record keeps the bare title; the window's title gets the serial, as in "Note 1".
    auto note = std::make_unique<SXDragItemWindowController>(record, title + " 1", 8, "", work);
    std::optional<fs::path> movie;
    if (withMovie) {
        movie = root / "incoming.mov";
        const std::string why = writeMovie(*movie);
        EXPECT_EQ(why, "");
    }
    // Saving finishes later, so the path is read only after the wait. EXPECT is used because
    // ASSERT cannot return from a function with a result.
    note->saveDataAndMoveFileToLocal(movie);
    EXPECT_TRUE(note->storage().waitUntilIdle(kTimeout));
    EXPECT_FALSE(note->dataFilePath().empty());
    if (withMovie) note->addAttachedFile();
    return note;
}

// Returns an empty path when the archive's URL text cannot be read.
fs::path NoteWindowFixture::noteFolder(const SXDragItemWindowController& note) const {
    const auto archive = pathForFileURLText(note.dataFilePath());
    return archive ? archive->parent_path() : fs::path();
}

}  // namespace sx::test
