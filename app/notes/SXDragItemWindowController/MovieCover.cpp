/*
 * Makes the cover in two hops: a pool thread decodes, scales and encodes it, then hands the
 * finished struct to the main thread, so the two share no state.
 */
#include "app/notes/SXDragItemWindowController/MovieCover.h"

#include <QThreadPool>

#include <utility>

#include "app/foundation/Extension/Image+Exif.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {

// The frame is stretched, not cropped: 1920x1080 into 200x200 loses its proportions. An empty PNG
// clears the image too, so failure is set whenever the PNG is missing.
MovieCover coverFromMovie(const std::filesystem::path& movie, QSize size) {
    MovieCover cover;
    Error error;
    const QImage frame = thumbnailImageFromUrl(movie, &error);
    if (frame.isNull()) {
        cover.failure = error.localizedDescription();
        if (cover.failure.empty()) cover.failure = "the movie gave no picture";
        return cover;
    }
    // The note's picture area, filled: the thumbnail shows it as it is.
    cover.image = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cover.png = pngRepresentation(cover.image);
    if (cover.png.empty()) {
        cover.image = QImage();
        cover.failure = "the picture could not be encoded";
    }
    return cover;
}

}  // namespace

void makeMovieCover(std::filesystem::path movie, QSize size,
                    std::function<void(const MovieCover&)> done) {
    // The task owns its path and callback because the caller returns before it runs. Nothing
    // cancels it, so whatever done captures must still be valid when it is called.
    QThreadPool::globalInstance()->start(
        [movie = std::move(movie), size, done = std::move(done)]() mutable {
            MovieCover cover = coverFromMovie(movie, size);
            runOnMain([cover = std::move(cover), done = std::move(done)] {
                if (done) done(cover);
            });
        });
}

}  // namespace sx
