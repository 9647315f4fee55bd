/*
 * Encodes pictures as H.264 and any number of sound tracks as AAC into one QuickTime file.
 * MovieWriter::open() sets up encoders, file and header; after that the write calls feed the
 * encoders, and State::drain() moves finished packets into the shared muxer. Each sound track has
 * its own lock and the muxer another, so pictures and tracks can come from different threads. The
 * picture encoder has no lock: writeVideo() needs one caller at a time and must be over before
 * finish(). The first error is kept and turns later writes away, and finish() flushes the
 * encoders, writes the index and reports that error.
 */
#include "platform/recording/MovieWriter.h"

#include <QtGlobal>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace sx {

namespace {
constexpr const char* kDomain = "MovieWriter";
// Fast enough for 1920 by 1080 at 30 frames a second on a few cores, with
// room left for the rest of the desktop.
constexpr const char* kPreset = "veryfast";
constexpr const char* kCrf = "23";
constexpr int kAudioBitRate = 128000;
constexpr unsigned kEncoderThreads = 4;
// Added to the opening thread's niceness, where a higher number means a lower priority.
constexpr int kEncoderNiceness = 5;
}  // namespace

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

struct MovieWriter::State {
    // One sound track. Samples queue in `fifo` until they fill an encoder frame.
    struct Track {
        AVCodecContext* enc = nullptr;
        AVStream* stream = nullptr;
        AVAudioFifo* fifo = nullptr;
        // Position of the first sample still in `fifo`. Adding the queued count gives the number
        // of samples the track holds so far, which writeAudioAt() and endAudioAt() call `held`.
        int64_t nextSample = 0;
        // No sample is kept at or past it.
        int64_t end = std::numeric_limits<int64_t>::max();
        // Covers the encoder, the FIFO and both positions. Where locks nest, this one comes first,
        // then muxMutex, then errorMutex.
        std::mutex mutex;
    };

    AVFormatContext* oc = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    // Held by pointer because a Track contains a mutex and cannot be moved when the vector grows.
    std::vector<std::unique_ptr<Track>> tracks;
    // Packets of all streams meet in one format context, which must not be entered by two threads
    // at once.
    std::mutex muxMutex;
    std::mutex errorMutex;
    std::optional<Error> firstError;
    // Set after the first error and never cleared. Being atomic, it lets the write calls check it
    // without taking errorMutex.
    std::atomic<bool> failed{false};
    // True from the header until the trailer, the span in which the file has no index.
    bool headerWritten = false;
    std::string path;

    ~State() {
        for (auto& t : tracks) {
            avcodec_free_context(&t->enc);
            if (t->fifo) av_audio_fifo_free(t->fifo);
        }
        avcodec_free_context(&video);
        if (oc) {
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    // Logs and keeps the first error only, as later ones tend to follow from it. Must not be
    // called with errorMutex held, which would deadlock.
    bool fail(int code, const std::string& what) {
        std::lock_guard lock(errorMutex);
        if (!firstError) {
            const std::string reason = what + ": " + avErrorText(code);
            qWarning("MovieWriter: %s (%s)", reason.c_str(), path.c_str());
            firstError = Error(kDomain, code, reason);
        }
        failed = true;
        return false;
    }

    // Takes every packet the encoder has ready into the file.
    bool drain(AVCodecContext* enc, AVStream* stream) {
        AVPacket* pkt = av_packet_alloc();
        int ret = 0;
        while ((ret = avcodec_receive_packet(enc, pkt)) >= 0) {
            // Pictures count in frames and sound in samples, while the muxer may have chosen finer
            // units when it wrote the header. If a stream ended up at 1/15360, picture 3 at 30 a
            // second becomes 1536.
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            int written = 0;
            {
                std::lock_guard lock(muxMutex);
                // Takes over the packet's data and blanks the packet for the next round. The muxer
                // may hold packets back to interleave the streams by time.
                written = av_interleaved_write_frame(oc, pkt);
            }
            if (written < 0) {
                av_packet_free(&pkt);
                return fail(written, "writing the movie failed");
            }
        }
        av_packet_free(&pkt);
        // EAGAIN asks for more input and EOF ends a flush; anything else is a real failure.
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return fail(ret, "the encoder failed");
        return true;
    }

    // Encodes `samples` queued samples as one frame. The caller holds the track's lock and has
    // checked that so many are queued.
    bool encodeAudio(Track& t, int samples) {
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = samples;
        frame->format = t.enc->sample_fmt;
        frame->sample_rate = t.enc->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &t.enc->ch_layout);
        int ret = av_frame_get_buffer(frame, 0);
        if (ret >= 0) {
            av_audio_fifo_read(t.fifo, reinterpret_cast<void**>(frame->data), samples);
            frame->pts = t.nextSample;
            t.nextSample += samples;
            ret = avcodec_send_frame(t.enc, frame);
        }
        av_frame_free(&frame);
        if (ret < 0) return fail(ret, "the sound encoder refused a frame");
        return drain(t.enc, t.stream);
    }

    // Queues samples for the track and encodes every whole frame of them.
    bool append(Track& t, const float* const* planes, int count) {
        void* data[kChannels];
        for (int c = 0; c < kChannels; ++c) data[c] = const_cast<float*>(planes[c]);
        // The FIFO grows by itself, so a short count means that memory ran out.
        if (av_audio_fifo_write(t.fifo, data, count) < count)
            return fail(AVERROR(ENOMEM), "the sound buffer is full");
        const int frameSize = t.enc->frame_size;
        // Afterwards less than one frame is left. With frames of 1024, 700 queued samples and a
        // block of 480 make 1180: one frame is encoded and 156 stay.
        while (av_audio_fifo_size(t.fifo) >= frameSize) {
            if (!encodeAudio(t, frameSize)) return false;
        }
        return true;
    }

    // Drops the queued samples at or past `end` (those encoded stay).
    void truncate(Track& t, int64_t end) {
        const int queued = av_audio_fifo_size(t.fifo);
        // With 47104 samples encoded, 900 queued and `end` at 47500, 396 are kept. An end before
        // nextSample keeps none, one past the queue keeps all.
        const int keep = int(std::clamp<int64_t>(end - t.nextSample, 0, queued));
        std::vector<float> planes[kChannels];
        void* data[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            planes[c].resize(size_t(queued));
            data[c] = planes[c].data();
        }
        // A FIFO can only give up samples from its front, so the whole queue is read out and the
        // part to keep is written back.
        av_audio_fifo_read(t.fifo, data, queued);
        av_audio_fifo_write(t.fifo, data, keep);
    }

    // Silence where the sound source gave nothing, a frame's worth at a time
    // so that a long gap needs no long buffer.
    bool appendSilence(Track& t, int64_t count) {
        const std::vector<float> zeros(size_t(t.enc->frame_size), 0.0f);
        const float* planes[kChannels];
        // All channels share one buffer of zeros, which append() only reads.
        for (auto& p : planes) p = zeros.data();
        while (count > 0) {
            // 2500 samples of silence go in as 1024, 1024 and 452 when a frame holds 1024.
            const int n = int(std::min<int64_t>(count, t.enc->frame_size));
            if (!append(t, planes, n)) return false;
            count -= n;
        }
        return true;
    }
};

MovieWriter::MovieWriter(std::unique_ptr<State> state) : d_(std::move(state)) {}

MovieWriter::~MovieWriter() {
    // A writer dropped without finish() leaves a file without an index.
    if (d_->headerWritten && d_->oc && d_->oc->pb)
        qWarning("MovieWriter: %s closed unfinished", d_->path.c_str());
}

// Returns null with `error` set when any step fails, and State's destructor then releases what had
// been opened. No sound tracks at all is a valid request and needs no AAC encoder.
std::unique_ptr<MovieWriter> MovieWriter::open(const std::string& path, int width, int height,
                                               int audioTracks, Error* error) {
    // Encoders' statistics would fill the log at every finished file;
    // their warnings and errors still come through.
    static std::once_flag quieted;
    // The level applies to FFmpeg in the whole process, so setting it once is enough.
    std::call_once(quieted, [] { av_log_set_level(AV_LOG_WARNING); });
    auto d = std::make_unique<State>();
    d->path = path;
    auto failWith = [&](int code, const std::string& what) {
        setError(error, Error(kDomain, code, what + (code < 0 ? ": " + avErrorText(code) : "")));
        qWarning("MovieWriter: %s: %s", path.c_str(),
                 (what + (code < 0 ? ": " + avErrorText(code) : "")).c_str());
        return nullptr;
    };

    std::error_code ec;
    // A file that cannot be removed is only logged here; if it cannot be overwritten either,
    // avio_open() below fails.
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::remove(path, ec);
        if (ec) qWarning("Error deleting existing movie %s", ec.message().c_str());
    }

    int ret = avformat_alloc_output_context2(&d->oc, nullptr, "mov", path.c_str());
    if (ret < 0 || !d->oc) return failWith(ret, "cannot make a QuickTime file");

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return failWith(0, "no H.264 encoder (libx264) in this FFmpeg");
    d->videoStream = avformat_new_stream(d->oc, nullptr);
    d->video = avcodec_alloc_context3(h264);
    AVCodecContext* v = d->video;
    // 4:2:0 needs even sizes. Nothing is rounded here, so an odd width or height makes opening the
    // encoder fail.
    v->width = width;
    v->height = height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // One unit is one frame, so writeVideo() can use the picture's index as its timestamp.
    v->time_base = AVRational{1, kFrameRate};
    v->framerate = AVRational{kFrameRate, 1};
    // A key frame every two seconds keeps seeking in the converted copy quick.
    v->gop_size = 2 * kFrameRate;
    // These four only label the stream and convert nothing: the pictures handed in must already be
    // BT.709 in the limited range.
    v->color_range = AVCOL_RANGE_MPEG;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    if (d->oc->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Every x264 frame thread keeps its own set of full-size pictures, which
    // the kernel has to clear page by page: with x264's own choice (one and
    // a half threads a core) that cost alone passed the whole budget of a
    // still screen. Four threads keep up with 1920 by 1080 at 30 frames.
    v->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, kEncoderThreads));
    av_opt_set(v->priv_data, "preset", kPreset, 0);
    av_opt_set(v->priv_data, "crf", kCrf, 0);
    // x264's workers take the niceness of the thread that opens the encoder.
    // Opened from a thread of its own a little nicer than the rest, they
    // yield to the grab thread on a busy machine, so that frames keep their
    // times; the caller's thread keeps its niceness (taking it back would
    // need privileges).
    std::thread opener([&] {
        // Linux keeps a niceness per thread, and giving the thread's id changes this thread alone.
        const auto tid = id_t(syscall(SYS_gettid));
        // -1 is a valid niceness as well as getpriority()'s error value, so only errno, cleared
        // beforehand, tells them apart.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno == 0 &&
            setpriority(PRIO_PROCESS, tid, std::min(nice + kEncoderNiceness, 19)) != 0)
            qWarning("MovieWriter: the encoder runs at the recorder's priority");
        ret = avcodec_open2(v, h264, nullptr);
    });
    // `ret` is written on the other thread and may be read only after this join.
    opener.join();
    if (ret < 0) return failWith(ret, "cannot open the H.264 encoder");
    // Has to follow the opening of the encoder, which creates the setup data the header stores.
    avcodec_parameters_from_context(d->videoStream->codecpar, v);
    d->videoStream->time_base = v->time_base;
    d->videoStream->avg_frame_rate = v->framerate;

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    for (int i = 0; i < audioTracks; ++i) {
        if (!aac) return failWith(0, "no AAC encoder in this FFmpeg");
        auto t = std::make_unique<State::Track>();
        t->stream = avformat_new_stream(d->oc, nullptr);
        t->enc = avcodec_alloc_context3(aac);
        t->enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        t->enc->sample_rate = kSampleRate;
        av_channel_layout_default(&t->enc->ch_layout, kChannels);
        t->enc->bit_rate = kAudioBitRate;
        t->enc->time_base = AVRational{1, kSampleRate};
        if (d->oc->oformat->flags & AVFMT_GLOBALHEADER)
            t->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((ret = avcodec_open2(t->enc, aac, nullptr)) < 0)
            return failWith(ret, "cannot open the AAC encoder");
        avcodec_parameters_from_context(t->stream->codecpar, t->enc);
        t->stream->time_base = t->enc->time_base;
        t->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, t->enc->frame_size * 4);
        d->tracks.push_back(std::move(t));
    }

    if ((ret = avio_open(&d->oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return failWith(ret, "cannot write the movie file");
    // Fixes the set of streams, so every track must exist by now. It may also change the streams'
    // time bases, which drain() therefore reads for each packet.
    if ((ret = avformat_write_header(d->oc, nullptr)) < 0)
        return failWith(ret, "cannot write the movie's header");
    d->headerWritten = true;
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(d)));
}

bool MovieWriter::writeVideo(AVFrame* picture, int64_t index) {
    if (d_->failed) return false;
    picture->pts = index;
    const int ret = avcodec_send_frame(d_->video, picture);
    if (ret < 0) return d_->fail(ret, "the video encoder refused a frame");
    return d_->drain(d_->video, d_->videoStream);
}

// Puts the samples straight after those the track holds, whatever time has passed. A track number
// out of range returns false without marking the writer as failed.
bool MovieWriter::writeAudio(int track, const float* const* planes, int count) {
    if (d_->failed) return false;
    if (track < 0 || track >= int(d_->tracks.size())) return false;
    State::Track& t = *d_->tracks[size_t(track)];
    std::lock_guard lock(t.mutex);
    return d_->append(t, planes, count);
}

// Places a block at sample `at` of the track. With 1000 samples held, a block of 480 at 900 loses
// its first 100, and one at 1200 gets 200 samples of silence before it.
bool MovieWriter::writeAudioAt(int track, const float* const* planes, int count, int64_t at) {
    if (d_->failed) return false;
    if (track < 0 || track >= int(d_->tracks.size())) return false;
    State::Track& t = *d_->tracks[size_t(track)];
    std::lock_guard lock(t.mutex);
    const int64_t held = t.nextSample + av_audio_fifo_size(t.fifo);
    int64_t from = std::max<int64_t>(0, held - at);  // what overlaps is dropped
    // With the end at 1300, a block of 480 at 1200 keeps 100 samples. One wholly past the end, or
    // wholly before `held`, leaves nothing to write, which counts as success.
    const int64_t to = std::min<int64_t>(count, t.end - at);
    if (from >= to) return true;
    // A gap exists only if nothing was cut from the front: after a cut, `at + from` equals `held`.
    if (at + from > held && !d_->appendSilence(t, at + from - held)) return false;
    const float* rest[kChannels];
    for (int c = 0; c < kChannels; ++c) rest[c] = planes[c] + from;
    return d_->append(t, rest, int(to - from));
}

// Makes the tracks end together at sample `end`: a short one is filled with silence, a long one
// loses its queued surplus. Samples already encoded stay, so a track can still run past the end.
bool MovieWriter::endAudioAt(int64_t end) {
    for (auto& t : d_->tracks) {
        if (d_->failed) return false;
        std::lock_guard lock(t->mutex);
        // Kept for blocks that arrive later, which writeAudioAt() then cuts at this point.
        t->end = end;
        const int64_t held = t->nextSample + av_audio_fifo_size(t->fifo);
        if (held < end && !d_->appendSilence(*t, end - held)) return false;
        if (held > end) d_->truncate(*t, end);
    }
    return !d_->failed;
}

std::optional<Error> MovieWriter::finish() {
    State& d = *d_;
    if (!d.failed) {
        for (auto& t : d.tracks) {
            std::lock_guard lock(t->mutex);
            const int rest = av_audio_fifo_size(t->fifo);
            // Whole frames were encoded as they came in, so this is less than one. The encoder
            // takes a short frame only as its last, hence the flush right after it.
            if (rest > 0 && !d.encodeAudio(*t, rest)) break;
            avcodec_send_frame(t->enc, nullptr);
            if (!d.drain(t->enc, t->stream)) break;
        }
    }
    if (!d.failed) {
        // The null frame makes the encoder release the pictures it holds for reordering, which
        // must reach the file before the trailer.
        avcodec_send_frame(d.video, nullptr);
        d.drain(d.video, d.videoStream);
    }
    // Done even after an error: the index is in the trailer, and without it the packets already in
    // the file cannot be played.
    if (d.headerWritten) {
        std::lock_guard lock(d.muxMutex);
        const int ret = av_write_trailer(d.oc);
        if (ret < 0) d.fail(ret, "cannot write the movie's index");
        d.headerWritten = false;
    }
    if (d.oc->pb) {
        // Buffered writes can fail after the call that made them has returned. The context
        // remembers the error until it is closed, so it is read first.
        const int err = d.oc->pb->error;
        if (err < 0) d.fail(err, "writing the movie failed");
        avio_closep(&d.oc->pb);
    }
    // Taken only now, because the calls to fail() above lock the same mutex.
    std::lock_guard lock(d.errorMutex);
    return d.firstError;
}

}  // namespace sx
