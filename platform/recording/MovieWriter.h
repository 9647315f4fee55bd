#pragma once
// The QuickTime file of a recording: H.264 video at a constant frame rate
// and one AAC track per sound source, 48 kHz stereo.
//
// Video and sound come from different threads: each track encodes on its
// caller's thread, and the muxer takes one packet at a time. Time is given
// in frames for video and in samples for sound, counted from the start of
// the file with pauses left out.
//
// The first failure is kept (a full disk, a refused frame) and every later
// call answers false without trying; finish() reports it.

#include "platform/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AVFrame;

namespace sx {

class MovieWriter {
public:
    static constexpr int kFrameRate = 30;
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    // Opens the file for writing, replacing what is there; none, with the
    // reason in `error`, when the file or an encoder cannot be opened.
    static std::unique_ptr<MovieWriter> open(const std::string& path, int width, int height,
                                             int audioTracks, Error* error);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // A YUV 4:2:0 picture of the size given to open(), at frame `index`.
    bool writeVideo(AVFrame* picture, int64_t index);
    // Planar float samples, kChannels planes of `count` samples each, after
    // what the track already holds.
    bool writeAudio(int track, const float* const* planes, int count);
    // The same samples placed at sample `at` of the track: a gap before
    // them is filled with silence, and what overlaps sound already written
    // is dropped, as is what lies at or past the end set by endAudioAt().
    bool writeAudioAt(int track, const float* const* planes, int count, int64_t at);
    // Ends every sound track at sample `end`: silence fills a track that
    // is shorter, and later samples are dropped.
    bool endAudioAt(int64_t end);

    // Flushes the encoders and writes the index; the first error, if any.
    std::optional<Error> finish();

private:
    struct State;
    explicit MovieWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

// The text of an FFmpeg error code.
std::string avErrorText(int code);

}  // namespace sx
