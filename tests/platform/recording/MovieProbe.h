#pragma once
// What a test needs to know of a movie file, read through libavformat: its
// streams, their durations and a decoded picture.

#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace sx::test {

struct StreamFacts {
    std::string codec;  // FFmpeg's short name: "h264", "aac"
    std::string type;   // "video", "audio"
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;  // the stream's own duration
    long frames = 0;     // packets in the stream
};

struct MovieFacts {
    std::string container;  // "mov,mp4,m4a,3gp,3g2,mj2" for both kinds
    double seconds = 0;
    std::vector<StreamFacts> streams;
    const StreamFacts* first(const std::string& type) const;
};

// None when the file cannot be opened as a movie.
std::optional<MovieFacts> probeMovie(const std::string& path);
// The video picture shown at `seconds`, as RGB32; null when none.
QImage pictureAt(const std::string& path, double seconds);
// The root mean square of the first sound stream's samples, full scale 1;
// none when the file has no sound that decodes.
std::optional<double> soundLevel(const std::string& path);
// Where the index ("moov") sits relative to the media data ("mdat"): true
// when it comes first.
bool indexComesFirst(const std::string& path);

}  // namespace sx::test
