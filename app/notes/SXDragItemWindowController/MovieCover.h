#pragma once
// A video note's cover made from its movie: the movie's first frame, scaled
// to the note's picture size and encoded as PNG.
//
// Opening a movie and decoding its first picture takes tens of milliseconds
// for a small file and far more for a long recording on a busy disk, so it
// never runs on the main thread: the work goes to the shared thread pool and
// `done` is called on the main thread with the result. Only the scaled frame
// reaches the main thread; the full-size picture stays on the worker.

#include <QImage>
#include <QSize>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/PropertyValue.h"

namespace sx {

struct MovieCover {
    QImage image;         // null when the movie gave no frame
    Bytes png;            // the image as PNG; empty when it could not be encoded
    std::string failure;  // why there is no image, for the log
};

void makeMovieCover(std::filesystem::path movie, QSize size,
                    std::function<void(const MovieCover&)> done);

}  // namespace sx
