// The MPEG-4 copy of a finished recording: a 10-minute QuickTime movie as
// the recorder writes it (H.264 1920 by 1080 at 30 frames a second through
// our MovieWriter, one AAC track) turned into MPEG-4 in-process by
// remuxToMp4 and checked by checkMp4Copy, against the ffmpeg program doing
// the same remux (`-c copy -movflags +faststart`) in the same run. Runs
// alternate between the two so that both meet the same page cache; the
// figures are the medians, wall clock, ffmpeg's process start included
// because that is what a user of the program would pay for it.
//
// The movie shows what a classroom recording mostly shows: a still slide,
// a pointer that wanders and ink that grows a little every few seconds. It
// is made once per run in a temporary folder (a minute or two), or made
// once at --fixture=PATH and taken from there on later runs.
//
//   bench_movie_conversion [--runs=N] [--fixture=PATH] [--movie_seconds=S]
//                          [benchmark flags]
// N defaults to 7 runs each; S to 600.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/recording/MovieConversion.h"
#include "platform/recording/MovieWriter.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
int gRuns = 7;
double gMovieSeconds = 600;
std::string gFixture;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void fillRect(AVFrame* f, int x0, int y0, int w, int h, uint8_t y, uint8_t u, uint8_t v) {
    for (int row = y0; row < y0 + h; ++row)
        std::memset(f->data[0] + size_t(row) * size_t(f->linesize[0]) + size_t(x0), y, size_t(w));
    for (int row = y0 / 2; row < (y0 + h) / 2; ++row) {
        std::memset(f->data[1] + size_t(row) * size_t(f->linesize[1]) + size_t(x0 / 2), u,
                    size_t(w / 2));
        std::memset(f->data[2] + size_t(row) * size_t(f->linesize[2]) + size_t(x0 / 2), v,
                    size_t(w / 2));
    }
}

// The slide: a pale page with a title bar and grey lines of "text".
void drawSlide(AVFrame* f) {
    fillRect(f, 0, 0, kWidth, kHeight, 235, 128, 128);
    fillRect(f, 0, 0, kWidth, 120, 60, 160, 110);
    for (int line = 0; line < 14; ++line) {
        const int width = 900 + (line * 337) % 700;
        fillRect(f, 160, 220 + line * 56, width, 24, 150, 128, 128);
    }
}

// Copies a rectangle (even origin and size) of one picture into another.
void copyRect(const AVFrame* from, AVFrame* to, int x0, int y0, int w, int h) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        for (int row = y0 >> shift; row < (y0 + h) >> shift; ++row) {
            std::memcpy(
                to->data[plane] + size_t(row) * size_t(to->linesize[plane]) + size_t(x0 >> shift),
                from->data[plane] + size_t(row) * size_t(from->linesize[plane]) +
                    size_t(x0 >> shift),
                size_t(w >> shift));
        }
    }
}

AVFrame* newPicture() {
    AVFrame* picture = av_frame_alloc();
    if (!picture) return nullptr;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    if (av_frame_get_buffer(picture, 0) < 0) av_frame_free(&picture);
    return picture;
}

// Writes the recording with the engine's own writer, so that the file has
// the layout, codecs and settings a real recording has. Empty when made.
std::string makeMovie(const fs::path& path) {
    sx::Error error;
    auto writer = sx::MovieWriter::open(path.string(), kWidth, kHeight, 1, &error);
    if (!writer) return "the writer did not open: " + error.failureReason();
    // The page as it stands without the pointer, and the picture sent.
    AVFrame* page = newPicture();
    AVFrame* picture = newPicture();
    if (!page || !picture) {
        av_frame_free(&page);
        av_frame_free(&picture);
        return "no memory for a picture";
    }
    drawSlide(page);
    drawSlide(picture);
    constexpr int kPointer = 24;
    const auto pointerAt = [](int64_t n) {
        const double t = double(n) / 30.0;
        return std::pair{int(900 + 700 * std::sin(t * 0.7)) & ~1,
                         int(540 + 380 * std::sin(t * 0.43)) & ~1};
    };
    constexpr int kSamplesPerFrame = sx::MovieWriter::kSampleRate / sx::MovieWriter::kFrameRate;
    std::vector<float> left(kSamplesPerFrame), right(kSamplesPerFrame);
    const float* planes[] = {left.data(), right.data()};
    const int64_t frames = int64_t(gMovieSeconds * sx::MovieWriter::kFrameRate);
    std::string failure;
    for (int64_t i = 0; i < frames && failure.empty(); ++i) {
        // The encoder may still hold the last picture: write into a copy.
        if (av_frame_make_writable(picture) < 0) {
            failure = "no memory for a picture";
            break;
        }
        if (i > 0) {
            const auto [px, py] = pointerAt(i - 1);
            copyRect(page, picture, px, py, kPointer, kPointer);
        }
        // Ink: a red stroke that grows a little every three seconds.
        if (i % 90 == 0) {
            const int step = int(i / 90);
            const int x = (200 + (step * 40) % 1480) & ~1, y = (1000 - (step / 37) * 30) & ~1;
            fillRect(page, x, y, 40, 6, 82, 90, 240);
            copyRect(page, picture, x, y, 40, 6);
        }
        const auto [px, py] = pointerAt(i);
        fillRect(picture, px, py, kPointer, kPointer, 16, 128, 128);
        if (!writer->writeVideo(picture, i)) failure = "a picture was refused";
        for (int s = 0; s < kSamplesPerFrame; ++s) {
            const double t = double(i * kSamplesPerFrame + s) / sx::MovieWriter::kSampleRate;
            left[size_t(s)] = right[size_t(s)] = float(0.05 * std::sin(2 * M_PI * 220 * t));
        }
        if (failure.empty() && !writer->writeAudio(0, planes, kSamplesPerFrame))
            failure = "sound was refused";
    }
    av_frame_free(&page);
    av_frame_free(&picture);
    if (auto finished = writer->finish(); finished && failure.empty())
        failure = finished->failureReason();
    return failure;
}

// Where the in-process time goes, in two steps that the conversion and its
// check are made of: reading a movie's streams as FFmpeg does before any
// copy (open, and find_stream_info, which decodes the first pictures); the
// remux does it once, the check once per file. And a plain copy of the
// file, the floor of any remux that writes the whole movie again. Negative
// when a step failed.
double probeMs(const fs::path& movie) {
    const auto start = Clock::now();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, movie.c_str(), nullptr, nullptr) < 0) return -1;
    const bool read = avformat_find_stream_info(context, nullptr) >= 0;
    avformat_close_input(&context);
    return read ? msSince(start) : -1;
}

// Reading every packet of the movie and nothing else: the demuxer's share
// of a remux.
double readPacketsMs(const fs::path& movie) {
    const auto start = Clock::now();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, movie.c_str(), nullptr, nullptr) < 0) return -1;
    AVPacket* packet = av_packet_alloc();
    int ret = 0;
    while (packet && (ret = av_read_frame(context, packet)) >= 0) av_packet_unref(packet);
    av_packet_free(&packet);
    avformat_close_input(&context);
    return ret == AVERROR_EOF ? msSince(start) : -1;
}

double fileCopyMs(const fs::path& from, const fs::path& to) {
    const auto start = Clock::now();
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? -1 : msSince(start);
}

// The ffmpeg program's remux, wall clock from exec to exit; negative when it
// failed.
double remuxWithFfmpeg(const fs::path& in, const fs::path& out) {
    const std::vector<std::string> args = {
        "ffmpeg",    "-hide_banner", "-loglevel", "error",     "-nostdin",   "-y",        "-i",
        in.string(), "-c",           "copy",      "-movflags", "+faststart", out.string()};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return msSince(start);
}

void BM_MovieConversion(benchmark::State& state) {
    std::error_code ec;
    const fs::path dir =
        fs::temp_directory_path() / ("sx-bench-movie-conversion-" + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    const fs::path movie = gFixture.empty() ? dir / "recording.mov" : fs::path(gFixture);
    if (!fs::exists(movie)) {
        const auto start = Clock::now();
        // Made under a passing name, so that a run cut short leaves no
        // half movie to be taken for a whole one by the next.
        const fs::path making = movie.string() + ".making";
        std::string failure = makeMovie(making);
        if (failure.empty()) {
            fs::rename(making, movie, ec);
            if (ec) failure = "it could not be renamed: " + ec.message();
        }
        if (!failure.empty()) {
            fs::remove(making, ec);
            fs::remove_all(dir, ec);
            state.SkipWithError(("the recording could not be made: " + failure).c_str());
            return;
        }
        std::fprintf(stderr, "made %s (%.0f s of movie) in %.1f s\n", movie.c_str(), gMovieSeconds,
                     msSince(start) / 1000);
    }
    const fs::path ours = dir / "ours.mp4";
    const fs::path theirs = dir / "ffmpeg.mp4";
    for (auto _ : state) {
        std::vector<double> oursMs, remuxMs, theirsMs, probe, reading, copy;
        for (int run = 0; run < gRuns; ++run) {
            const auto start = Clock::now();
            if (auto error = sx::remuxToMp4(movie.string(), ours.string())) {
                state.SkipWithError(("remuxToMp4 failed: " + error->failureReason()).c_str());
                break;
            }
            remuxMs.push_back(msSince(start));
            if (auto error = sx::checkMp4Copy(movie.string(), ours.string())) {
                state.SkipWithError(("checkMp4Copy failed: " + error->failureReason()).c_str());
                break;
            }
            oursMs.push_back(msSince(start));
            const double ffmpeg = remuxWithFfmpeg(movie, theirs);
            if (ffmpeg < 0) {
                state.SkipWithError("the ffmpeg program failed (is it installed?)");
                break;
            }
            theirsMs.push_back(ffmpeg);
            probe.push_back(probeMs(movie));
            reading.push_back(readPacketsMs(movie));
            copy.push_back(fileCopyMs(movie, dir / "copy.mov"));
        }
        if (state.error_occurred()) break;
        const double o = median(oursMs), t = median(theirsMs);
        state.SetIterationTime(o / 1000);
        state.counters["ours_ms"] = o;
        state.counters["ours_remux_only_ms"] = median(remuxMs);
        state.counters["ffmpeg_ms"] = t;
        state.counters["ratio"] = o / t;
        state.counters["probe_ms"] = median(probe);
        state.counters["read_packets_ms"] = median(reading);
        state.counters["file_copy_ms"] = median(copy);
        state.counters["runs"] = double(oursMs.size());
        state.counters["movie_s"] = gMovieSeconds;
        state.counters["movie_MB"] = double(fs::file_size(movie, ec)) / 1e6;
        std::printf(
            "movie conversion, %d runs each: ours (remux + check) %.1f ms median "
            "(remux alone %.1f ms), ffmpeg %.1f ms, ratio ours/ffmpeg %.2f; reading the movie's "
            "streams %.1f ms, reading every packet %.1f ms, a plain copy of the file %.1f ms\n",
            int(oursMs.size()), o, median(remuxMs), t, o / t, median(probe), median(reading),
            median(copy));
    }
    fs::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            gRuns = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--fixture=", 10) == 0)
            gFixture = argv[i] + 10;
        else if (std::strncmp(argv[i], "--movie_seconds=", 16) == 0)
            gMovieSeconds = std::max(1.0, std::atof(argv[i] + 16));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RegisterBenchmark("MovieConversion/mov_to_mp4", BM_MovieConversion)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
