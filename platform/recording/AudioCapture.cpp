/*
 * Reads sound from an FFmpeg input on a thread of its own and hands it on as blocks of stereo
 * float samples, each with a time. open() sets up the input, decoder and resampler on the calling
 * thread; start() then launches the loop that reads, decodes, converts and delivers. stop() raises
 * an atomic flag, which the loop and FFmpeg's blocking calls both watch, and joins the thread. An
 * error in the loop ends it and is kept for failure() to report.
 */
#include "platform/recording/AudioCapture.h"

#include "platform/recording/CaptureClock.h"
#include "platform/recording/MovieWriter.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

namespace sx {

namespace {
constexpr const char* kDomain = "AudioCapture";

// Stops a blocking read once the capture is told to stop.
int interruptWhenStopping(void* opaque) {
    // FFmpeg polls this during blocking calls; a nonzero answer makes them give up with an error.
    return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}
}  // namespace

// Owns the FFmpeg objects and the thread. Once started, the thread alone uses the contexts;
// `stopping` is atomic and `failure` is guarded by the mutex, as other threads touch them.
struct AudioCapture::State {
    AudioInput input;
    double gain = 0;
    AVFormatContext* ic = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    int streamIndex = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::optional<Error> failure;

    // These calls accept null pointers, so a State that open() gave up on halfway is released here
    // too. The thread must have been joined before.
    ~State() {
        swr_free(&swr);
        avcodec_free_context(&dec);
        avformat_close_input(&ic);
    }

    void fail(int code, const std::string& what) {
        const std::string reason = what + ": " + avErrorText(code);
        qWarning("AudioCapture: %s (%s %s)", reason.c_str(), input.format.c_str(),
                 input.url.c_str());
        std::lock_guard lock(mutex);
        // The first failure is kept, being the one nearest the cause.
        if (!failure) failure = Error(kDomain, code, reason);
    }

    // The source's stamp of a block, when it is on the wall clock: one
    // within an hour of it is; a generated source counts from 0.
    std::optional<int64_t> wallClockStamp(int64_t pts, int64_t now) const {
        if (pts == AV_NOPTS_VALUE) return std::nullopt;
        // Microseconds, the unit of av_gettime(). A generated stamp of 2 s becomes 2000000,
        // decades away from now, and is refused.
        const int64_t stamp =
            av_rescale_q(pts, ic->streams[streamIndex]->time_base, AV_TIME_BASE_Q);
        constexpr int64_t kHour = int64_t(3600) * 1000000;
        if (std::llabs(stamp - now) >= kHour) return std::nullopt;
        return stamp;
    }

    // The thread's body; `deliver` is called on this thread, so a slow one holds up reading.
    void run(const Deliver& deliver) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<float> left, right;
        CaptureClock clock(std::max(dec->sample_rate, 1));
        const auto started = std::chrono::steady_clock::now();
        int64_t samplesIn = 0;
        while (!stopping) {
            int ret = av_read_frame(ic, pkt);
            if (ret == AVERROR(EAGAIN)) continue;
            if (ret < 0) {
                // An interrupted read also returns an error, so it counts as a failure only when
                // nobody asked to stop.
                if (!stopping) fail(ret, "the sound source stopped");
                break;
            }
            if (pkt->stream_index != streamIndex) {
                av_packet_unref(pkt);
                continue;
            }
            ret = avcodec_send_packet(dec, pkt);
            // The decoder keeps what it needs of the packet, so it can be released before the
            // result is checked.
            av_packet_unref(pkt);
            if (ret < 0) {
                fail(ret, "the sound could not be decoded");
                break;
            }
            // One packet may give no frame or several; a negative result here mostly means that
            // the decoder wants more input.
            while (avcodec_receive_frame(dec, frame) >= 0) {
                const int64_t now = av_gettime();
                // The sample count is at the source's rate, the one the clock was made with, not
                // the resampled one.
                const int64_t heard =
                    clock.place(now, frame->nb_samples, wallClockStamp(frame->pts, now));
                samplesIn += frame->nb_samples;
                // An upper bound that includes samples the resampler still holds; swr_convert
                // returns the real count.
                const int room = swr_get_out_samples(swr, frame->nb_samples);
                left.resize(size_t(std::max(room, 0)));
                right.resize(left.size());
                uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left.data()),
                                   reinterpret_cast<uint8_t*>(right.data())};
                const int n =
                    swr_convert(swr, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
                av_frame_unref(frame);
                // The resampler may keep a short block back, leaving nothing to deliver yet.
                if (n <= 0) continue;
                for (int i = 0; i < n; ++i) {
                    // A gain above 1 can pass full scale: 0.9 at 1.2 is 1.08 and is cut to 1.
                    left[size_t(i)] = std::clamp(float(left[size_t(i)] * gain), -1.0f, 1.0f);
                    right[size_t(i)] = std::clamp(float(right[size_t(i)] * gain), -1.0f, 1.0f);
                }
                // The planes point into vectors reused for the next frame, so they hold this block
                // only until `deliver` returns.
                const float* planes[2] = {left.data(), right.data()};
                deliver(planes, n, heard);
            }
            // Due times count from the start, so delays do not add up: 96000 samples at 48000 Hz
            // are due 2 s after it. The stop flag does not cut this sleep short.
            if (input.paced) {
                // A generated source runs ahead of the clock; a device never does.
                const auto due = started + std::chrono::microseconds(samplesIn * 1000000 /
                                                                     std::max(dec->sample_rate, 1));
                std::this_thread::sleep_until(due);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
};

AudioCapture::AudioCapture(std::unique_ptr<State> state) : d_(std::move(state)) {}

AudioCapture::~AudioCapture() {
    // The thread uses the State, so it has to end before the members are destroyed.
    stop();
}

// Starts no thread. On failure it fills `error` and returns null, and the half-built State frees
// whatever was opened.
std::unique_ptr<AudioCapture> AudioCapture::open(const AudioInput& input, double gain,
                                                 Error* error) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });

    auto d = std::make_unique<State>();
    d->input = input;
    // Limits the gain to 0 (silence) up to 1.2; 1.5 becomes 1.2.
    d->gain = std::clamp(gain, 0.0, 1.2);
    auto failWith = [&](int code, const std::string& what) {
        // Code 0 marks a failure found here rather than by FFmpeg, so no FFmpeg text is added.
        const std::string reason = what + (code < 0 ? ": " + avErrorText(code) : "");
        qWarning("AudioCapture: %s (%s %s)", reason.c_str(), input.format.c_str(),
                 input.url.c_str());
        setError(error, Error(kDomain, code, reason));
        return nullptr;
    };

    const AVInputFormat* format = av_find_input_format(input.format.c_str());
    if (!format) return failWith(0, "no sound input \"" + input.format + "\" in this FFmpeg");
    d->ic = avformat_alloc_context();
    d->ic->interrupt_callback.callback = interruptWhenStopping;
    // The State lives on the heap, so this address stays good when its unique_ptr is moved into
    // the AudioCapture.
    d->ic->interrupt_callback.opaque = &d->stopping;
    AVDictionary* options = nullptr;
    if (input.format == "pulse") {
        av_dict_set(&options, "sample_rate", "48000", 0);
        av_dict_set(&options, "channels", "2", 0);
        // Small fragments keep the stop quick and the sound close to the picture.
        av_dict_set(&options, "fragment_size", "3840", 0);
        av_dict_set(&options, "name", "Scribbix recording", 0);
    }
    int ret = avformat_open_input(&d->ic, input.url.c_str(), format, &options);
    // Holds the options the input did not take; freed before the check so that both outcomes
    // release it.
    av_dict_free(&options);
    if (ret < 0) return failWith(ret, "cannot open the sound source");
    // The first audio stream is used; run() drops packets of the others.
    for (unsigned i = 0; i < d->ic->nb_streams; ++i) {
        if (d->ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            d->streamIndex = int(i);
            break;
        }
    }
    if (d->streamIndex < 0) return failWith(0, "the source has no sound");
    const AVCodecParameters* par = d->ic->streams[d->streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return failWith(0, "no decoder for the source's sound");
    d->dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d->dec, par);
    if ((ret = avcodec_open2(d->dec, codec, nullptr)) < 0)
        return failWith(ret, "cannot open the sound decoder");
    // Some sources give no channel count, but the resampler needs a layout, so stereo is assumed.
    if (d->dec->ch_layout.nb_channels == 0) av_channel_layout_default(&d->dec->ch_layout, 2);

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, MovieWriter::kChannels);
    // Planar float gives one array per channel. run() supplies exactly two, so kChannels must not
    // grow beyond 2 without changing it.
    ret = swr_alloc_set_opts2(&d->swr, &stereo, AV_SAMPLE_FMT_FLTP, MovieWriter::kSampleRate,
                              &d->dec->ch_layout, d->dec->sample_fmt, d->dec->sample_rate, 0,
                              nullptr);
    if (ret < 0 || (ret = swr_init(d->swr)) < 0)
        return failWith(ret, "cannot convert the source's sound");
    return std::unique_ptr<AudioCapture>(new AudioCapture(std::move(d)));
}

// Call once per object: assigning over a joinable std::thread ends the program, and after stop()
// the flag stays set, so a new loop would end at once.
void AudioCapture::start(Deliver deliver) {
    d_->thread = std::thread([this, deliver = std::move(deliver)] { d_->run(deliver); });
}

void AudioCapture::stop() {
    // The flag goes first, or join() could wait forever on a blocked read. A second call finds
    // nothing to join. Not to be called from `deliver`, as a thread cannot join itself.
    d_->stopping = true;
    if (d_->thread.joinable()) d_->thread.join();
}

std::optional<Error> AudioCapture::failure() const {
    // Returns a copy made under the lock, so it can be asked while the thread runs.
    std::lock_guard lock(d_->mutex);
    return d_->failure;
}

}  // namespace sx
