#include "platform/recording/AudioCapture.h"
#include "platform/recording/MovieWriter.h"
#include "platform/recording/RecordingFrameGrabber.h"
#include "platform/recording/ScreenRecorder.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace sx {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDomain = "ScreenRecorder";
constexpr auto kFramePeriod = std::chrono::duration<double>(1.0 / MovieWriter::kFrameRate);
// About a second of pictures may wait for the encoder before grabbing waits.
constexpr size_t kQueueLimit = MovieWriter::kFrameRate;
// An unchanged screen is written again every two seconds, the key-frame
// interval. More often costs a still screen most of its budget: each
// repeat early in a recording has x264 fill a new picture of its pool.
constexpr int64_t kRepeatFrames = MovieWriter::kFrameRate * 2;
// How long a stop waits for the sound heard before it to arrive.
constexpr auto kSoundCatchUp = std::chrono::milliseconds(3000);
// How long start() waits for each microphone's first sound before the first
// picture: a sound server may take a moment to hand anything over, and what
// the picture shows before that would have no sound to go with it.
constexpr auto kSoundSettle = std::chrono::milliseconds(3000);
// A microphone has settled once the time stamps of this many blocks in a
// row agree with the samples between them (to kSteadyMicros): sound a
// server kept back comes in a burst, and the stamps of a new stream need a
// moment to find the server's latency.
constexpr int kSteadyBlocksToSettle = 5;
constexpr int64_t kSteadyMicros = 2000;
// A block whose capture time lies within this of where the track's sound
// ends follows on without a gap: the sound server's stamps jitter by a few
// milliseconds, and filling or cutting each jitter would be heard as clicks.
constexpr int64_t kSoundSlack = MovieWriter::kSampleRate / 100;

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

FramePtr share(const FramePtr& f) {
    return FramePtr(av_frame_clone(f.get()));
}

// One recording, from start to the finish report; the threads share it.
struct Session {
    RecordingOptions options;
    std::unique_ptr<RecordingFrameGrabber> grabber;
    std::unique_ptr<MovieWriter> writer;
    std::vector<std::unique_ptr<AudioCapture>> microphones;
    SwsContext* sws = nullptr;
    PixelSize size;
    ScreenRecorder::FinishHandler onFinish;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool paused = false;
    // The sound kept, by the time it was heard (av_gettime's clock): from
    // the start to the stop, without the paused spans, each block placed
    // on the file's timeline by that time, so that late or missing sound
    // neither shortens the track nor shifts what follows. Sound arrives
    // late from a sound server, so the stop waits until every microphone
    // has handed over what was heard before it.
    std::mutex soundMutex;
    std::condition_variable soundChanged;
    int64_t soundStart = std::numeric_limits<int64_t>::max();  // set with t0
    int64_t soundStop = std::numeric_limits<int64_t>::max();
    std::vector<std::pair<int64_t, int64_t>> soundPauses;  // an open one ends at max
    std::vector<bool> soundCaughtUp;
    std::vector<int> soundSteadyBlocks;  // blocks in a row whose stamps agree
    std::vector<int64_t> soundSamples;   // samples each microphone gave so far
    std::vector<int64_t> soundOrigin;    // when its first sample was heard, by the last stamp
    std::vector<int64_t> soundTrackEnd;  // the sample after each track's last
    Clock::time_point pauseStart;
    Clock::duration pausedTotal{};
    Clock::time_point stopTime;
    // The file's time 0: when start() handed over, not when the grab thread
    // first ran, so that a slow thread start shows as late frames instead of
    // a short file.
    Clock::time_point t0;
    // Taken by start(): the first grab and conversion set up tables and
    // memory, which took longer than a frame and made frame 1 late.
    FramePtr firstPicture;

    // From the grab thread to the encoding thread.
    std::deque<std::pair<FramePtr, int64_t>> queue;
    bool grabbingDone = false;
    std::condition_variable queueChanged;

    std::optional<Error> grabError;
    // Set once the file is finished, also when it ended by itself.
    std::atomic<bool> ended{false};
    int64_t framesWritten = 0;
    int64_t framesDropped = 0;
    // How often grabs came late, and the latest of them (seconds): said
    // once, at the end, since a busy machine is late many times a second.
    int64_t lateGrabs = 0;
    double latestGrab = 0;
    int64_t videoEnd = 0;  // the frame after the last, once grabbing is done

    ~Session() { sws_freeContext(sws); }

    // The wall-clock spans that are recorded, in order: from the start to
    // the stop, less the pauses.
    std::vector<std::pair<int64_t, int64_t>> recordedSpans() const {
        std::vector<std::pair<int64_t, int64_t>> spans;
        int64_t from = soundStart;
        for (const auto& [pauseFrom, pauseTo] : soundPauses) {
            spans.emplace_back(from, std::min(pauseFrom, soundStop));
            from = pauseTo;
        }
        spans.emplace_back(from, soundStop);
        return spans;
    }

    // Writes the parts of a block, heard from `heard` on, that fall within
    // the recorded spans, each where it belongs on the file's timeline. A
    // block that reaches the stop also tells that its microphone has
    // caught up.
    void placeSound(int track, const float* const* planes, int count, int64_t heard) {
        constexpr int64_t rate = MovieWriter::kSampleRate;
        std::vector<std::pair<int, int64_t>> parts;  // first sample, its place
        std::vector<int> ends;
        {
            std::lock_guard lock(soundMutex);
            const size_t i = size_t(track);
            const int64_t origin = heard - soundSamples[i] * 1000000 / rate;
            const bool steady =
                soundSamples[i] > 0 && std::abs(origin - soundOrigin[i]) <= kSteadyMicros;
            soundSteadyBlocks[i] = steady ? soundSteadyBlocks[i] + 1 : 0;
            soundOrigin[i] = origin;
            soundSamples[i] += count;
            if (soundSteadyBlocks[i] == kSteadyBlocksToSettle) soundChanged.notify_all();
            const int64_t blockEnd = heard + count * 1000000 / rate;
            if (blockEnd >= soundStop && !soundCaughtUp[i]) {
                soundCaughtUp[i] = true;
                soundChanged.notify_all();
            }
            int64_t before = 0;  // recorded time before the span, microseconds
            for (const auto& [from, to] : recordedSpans()) {
                if (from >= to) continue;  // not begun, or a pause still open
                const int first = int(std::clamp<int64_t>(
                    (std::max(from, heard) - heard) * rate / 1000000, 0, count));
                const int last = int(std::clamp<int64_t>(
                    (std::min(to, blockEnd) - heard) * rate / 1000000, 0, count));
                if (first < last) {
                    int64_t at = (before + heard - from) * rate / 1000000 + first;
                    if (std::abs(at - soundTrackEnd[i]) <= kSoundSlack) at = soundTrackEnd[i];
                    soundTrackEnd[i] = std::max(soundTrackEnd[i], at + (last - first));
                    parts.emplace_back(first, at);
                    ends.push_back(last);
                }
                if (to != std::numeric_limits<int64_t>::max()) before += to - from;
            }
        }
        for (size_t p = 0; p < parts.size(); ++p) {
            const auto [first, at] = parts[p];
            const float* from[MovieWriter::kChannels];
            for (int c = 0; c < MovieWriter::kChannels; ++c) from[c] = planes[c] + first;
            writer->writeAudioAt(track, from, ends[p] - first, at);
        }
    }

    // Waits until every microphone has settled, or kSoundSettle has
    // passed; whether they all did.
    bool waitForSettledSound() {
        std::unique_lock lock(soundMutex);
        return soundChanged.wait_for(lock, kSoundSettle, [&] {
            return std::all_of(soundSteadyBlocks.begin(), soundSteadyBlocks.end(),
                               [](int steady) { return steady >= kSteadyBlocksToSettle; });
        });
    }

    void push(FramePtr frame, int64_t index) {
        std::unique_lock lock(mutex);
        queueChanged.wait(lock, [&] { return queue.size() < kQueueLimit; });
        queue.emplace_back(std::move(frame), index);
        queueChanged.notify_all();
    }

    FramePtr convert() {
        const QImage& picture = grabber->picture();
        FramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width;
        frame->height = size.height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
        const uint8_t* src[1] = {picture.constBits()};
        const int stride[1] = {int(picture.bytesPerLine())};
        sws_scale(sws, src, stride, 0, picture.height(), frame->data, frame->linesize);
        return frame;
    }

    // Grabs at the frame rate until stopped. An unchanged screen is not
    // encoded again: the next picture's time stamp carries it, with one
    // repeat every kRepeatFrames so that no picture lasts long enough to
    // trouble seeking. A frame whose time passed before it could be grabbed
    // counts as dropped; the picture before it lasts until the late one.
    void grabLoop() {
        int64_t next = 0;         // the first frame time not yet grabbed
        int64_t lastPushed = -1;  // the frame time of the newest picture handed on
        FramePtr last = std::move(firstPicture);
        if (last) {
            push(share(last), 0);
            lastPushed = 0;
            next = 1;
        }
        for (;;) {
            Clock::duration active{};
            {
                std::unique_lock lock(mutex);
                const auto due = t0 + pausedTotal +
                                 std::chrono::duration_cast<Clock::duration>(kFramePeriod * next);
                changed.wait_until(lock, due, [&] { return stopping || paused; });
                if (stopping) break;
                if (paused) {
                    changed.wait(lock, [&] { return stopping || !paused; });
                    continue;
                }
                active = Clock::now() - t0 - pausedTotal;
            }
            const auto index = int64_t(std::floor(active / kFramePeriod));
            if (index < next) continue;
            if (index > next) {
                framesDropped += index - next;
                ++lateGrabs;
                latestGrab =
                    std::max(latestGrab,
                             std::chrono::duration<double>(active - kFramePeriod * next).count());
            }
            next = index + 1;
            Error error;
            const bool fresh = grabber->update(Clock::now(), &error);
            if (!error.domain.empty()) {
                qWarning("ScreenRecorder: %s", error.failureReason().c_str());
                std::lock_guard lock(mutex);
                grabError = error;
                break;
            }
            if (fresh || !last) {
                FramePtr frame = convert();
                if (!frame) {
                    std::lock_guard lock(mutex);
                    grabError = Error(kDomain, 3, "out of memory for a picture");
                    break;
                }
                last = std::move(frame);
            } else if (index - lastPushed < kRepeatFrames) {
                continue;
            }
            push(share(last), index);
            lastPushed = index;
        }
        // A last picture at the stop, so that the file is as long as the
        // time recorded.
        if (last) {
            Clock::duration active;
            {
                std::lock_guard lock(mutex);
                active = stopTime - t0 - pausedTotal;
            }
            const auto end = int64_t(std::llround(active / kFramePeriod));
            if (end - 1 > lastPushed) push(share(last), end - 1);
            videoEnd = std::max(end, lastPushed + 1);
        }
        std::lock_guard lock(mutex);
        grabbingDone = true;
        queueChanged.notify_all();
    }

    // Encodes what the grab thread hands over, then finishes the file and
    // reports it.
    void encodeLoop() {
        for (;;) {
            std::pair<FramePtr, int64_t> item;
            {
                std::unique_lock lock(mutex);
                queueChanged.wait(lock, [&] { return !queue.empty() || grabbingDone; });
                if (queue.empty()) break;
                item = std::move(queue.front());
                queue.pop_front();
                queueChanged.notify_all();
            }
            if (writer->writeVideo(item.first.get(), item.second)) ++framesWritten;
        }
        // The sound ends with the last picture: nothing is kept past it.
        const int64_t soundEnd = videoEnd * MovieWriter::kSampleRate / MovieWriter::kFrameRate;
        {
            std::unique_lock lock(soundMutex);
            const bool all = soundChanged.wait_for(lock, kSoundCatchUp, [&] {
                return std::all_of(soundCaughtUp.begin(), soundCaughtUp.end(),
                                   [](bool caughtUp) { return caughtUp; });
            });
            if (!all)
                qWarning(
                    "ScreenRecorder: the sound of %s did not catch up with the stop within "
                    "%lld ms; its end is cut",
                    options.filePath.c_str(), static_cast<long long>(kSoundCatchUp.count()));
        }
        for (auto& m : microphones) m->stop();
        // Silence stands for sound that never came, so that the tracks
        // are as long as the picture.
        writer->endAudioAt(soundEnd);
        RecordingReport report;
        report.filePath = options.filePath;
        report.error = writer->finish();
        writer.reset();
        if (grabError) report.error = grabError;
        report.framesWritten = framesWritten;
        report.framesDropped = framesDropped;
        if (framesDropped > 0)
            qWarning(
                "ScreenRecorder: %lld frames were late and left out, %lld written in %s (%lld "
                "late grabs, the latest %.0f ms after its time)",
                static_cast<long long>(framesDropped), static_cast<long long>(framesWritten),
                options.filePath.c_str(), static_cast<long long>(lateGrabs), latestGrab * 1000);
        if (report.error)
            qWarning("ScreenRecorder: %s ended with an error: %s", options.filePath.c_str(),
                     report.error->failureReason().c_str());
        ended = true;
        if (onFinish) onFinish(report);
    }
};

class X11ScreenRecorder final : public ScreenRecorder {
public:
    X11ScreenRecorder(std::string display, AudioInputResolver resolve)
        : display_(std::move(display)), resolve_(std::move(resolve)) {}

    ~X11ScreenRecorder() override {
        stop();
        joinThreads();
    }

    void setFinishHandler(FinishHandler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    std::optional<Error> start(const RecordingOptions& options) override {
        std::lock_guard lock(mutex_);
        if (session_ && !session_->ended) return std::nullopt;
        session_.reset();
        joinThreads();

        auto s = std::make_shared<Session>();
        s->options = options;
        s->onFinish = handler_;
        Error error;
        RecordingFrameGrabber::Options grab{display_, options.cropFrame, options.capturesCursor,
                                            options.capturesMouseClicks};
        s->grabber = RecordingFrameGrabber::open(grab, &error);
        if (!s->grabber) return error;
        const PixelSize source{s->grabber->width(), s->grabber->height()};
        s->size = outputSize(source, options.preset);

        for (const std::string& uid : options.audioDeviceUids) {
            const std::optional<AudioInput> input = resolve_ ? resolve_(uid) : std::nullopt;
            if (!input) {
                qWarning("ScreenRecorder: no microphone \"%s\"; recording without it", uid.c_str());
                continue;
            }
            Error micError;
            if (auto mic = AudioCapture::open(*input, options.volume, &micError))
                s->microphones.push_back(std::move(mic));
            else
                qWarning("ScreenRecorder: microphone \"%s\" skipped: %s", uid.c_str(),
                         micError.failureReason().c_str());
        }

        s->writer = MovieWriter::open(options.filePath, s->size.width, s->size.height,
                                      int(s->microphones.size()), &error);
        if (!s->writer) return error;
        // Same size: only the colours change, and the fastest filter is exact.
        const int flags = s->size == source ? SWS_FAST_BILINEAR : SWS_BILINEAR;
        s->sws =
            sws_getContext(source.width, source.height, AV_PIX_FMT_BGR0, s->size.width,
                           s->size.height, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
        if (!s->sws) return Error(kDomain, 2, "cannot convert the screen's pixels");

        startMicrophones(*s);
        Error firstError;
        s->grabber->update(Clock::now(), &firstError);
        if (!firstError.domain.empty()) return firstError;
        s->firstPicture = s->convert();
        if (!s->firstPicture) return Error(kDomain, 3, "out of memory for a picture");
        {
            // Time 0 of picture and sound alike: sound heard before it is
            // left out, and sound missing after it becomes silence.
            std::lock_guard soundLock(s->soundMutex);
            s->soundStart = av_gettime();
            s->t0 = Clock::now();
        }
        grabThread_ = std::thread([s] { s->grabLoop(); });
        encodeThread_ = std::thread([s] { s->encodeLoop(); });
        encodeThreadId_ = encodeThread_.get_id();
        session_ = std::move(s);
        return std::nullopt;
    }

    void pause() override {
        std::lock_guard lock(mutex_);
        if (!session_) return;
        std::lock_guard sessionLock(session_->mutex);
        if (session_->paused) return;
        session_->paused = true;
        session_->pauseStart = Clock::now();
        {
            std::lock_guard soundLock(session_->soundMutex);
            session_->soundPauses.emplace_back(av_gettime(), std::numeric_limits<int64_t>::max());
        }
        session_->changed.notify_all();
    }

    void resume() override {
        std::lock_guard lock(mutex_);
        if (!session_) return;
        std::lock_guard sessionLock(session_->mutex);
        if (!session_->paused) return;
        session_->pausedTotal += Clock::now() - session_->pauseStart;
        session_->paused = false;
        {
            std::lock_guard soundLock(session_->soundMutex);
            if (!session_->soundPauses.empty()) session_->soundPauses.back().second = av_gettime();
        }
        session_->changed.notify_all();
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        if (!session_) return;
        {
            std::lock_guard sessionLock(session_->mutex);
            // A recording stopped while paused ends where it paused.
            session_->stopTime = session_->paused ? session_->pauseStart : Clock::now();
            session_->stopping = true;
            session_->changed.notify_all();
        }
        {
            // The sound ends here (a pause still open has ended it already);
            // what was heard before still arrives and is kept.
            std::lock_guard soundLock(session_->soundMutex);
            session_->soundStop = av_gettime();
        }
        session_.reset();
    }

    bool isRecording() const override {
        std::lock_guard lock(mutex_);
        return session_ && !session_->ended;
    }

    bool isPaused() const override {
        std::lock_guard lock(mutex_);
        if (!session_ || session_->ended) return false;
        std::lock_guard sessionLock(session_->mutex);
        return session_->paused;
    }

private:
    // Starts every microphone before the first picture and lets it settle:
    // its sound then covers the picture from the first frame on.
    static void startMicrophones(Session& s) {
        const size_t count = s.microphones.size();
        s.soundCaughtUp.assign(count, false);
        s.soundSteadyBlocks.assign(count, 0);
        s.soundSamples.assign(count, 0);
        s.soundOrigin.assign(count, 0);
        s.soundTrackEnd.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            Session* raw = &s;
            s.microphones[i]->start(
                [raw, track = int(i)](const float* const* planes, int n, int64_t heard) {
                    raw->placeSound(track, planes, n, heard);
                });
        }
        if (count > 0 && !s.waitForSettledSound())
            qWarning(
                "ScreenRecorder: a microphone gave no steady sound within %lld ms of being "
                "opened; its track may start with silence",
                static_cast<long long>(kSoundSettle.count()));
    }

    void joinThreads() {
        if (grabThread_.joinable()) grabThread_.join();
        if (encodeThread_.joinable()) {
            // A finish handler that starts again or drops the recorder runs
            // on this very thread, which cannot wait for itself.
            if (std::this_thread::get_id() == encodeThreadId_)
                encodeThread_.detach();
            else
                encodeThread_.join();
        }
    }

    std::string display_;
    AudioInputResolver resolve_;
    mutable std::mutex mutex_;
    FinishHandler handler_;
    std::shared_ptr<Session> session_;
    std::thread grabThread_;
    std::thread encodeThread_;
    std::thread::id encodeThreadId_;
};

}  // namespace

std::unique_ptr<ScreenRecorder> makeX11ScreenRecorder(std::string displayName,
                                                      AudioInputResolver resolveAudio) {
    return std::make_unique<X11ScreenRecorder>(std::move(displayName), std::move(resolveAudio));
}

}  // namespace sx
