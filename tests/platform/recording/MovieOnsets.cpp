#include "tests/platform/recording/MovieOnsets.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace sx::test {
namespace {

struct Decoder {
    AVCodecContext* ctx = nullptr;
    int index = -1;
    ~Decoder() { avcodec_free_context(&ctx); }
};

bool openDecoder(AVFormatContext* ic, AVMediaType type, Decoder* d) {
    d->index = av_find_best_stream(ic, type, -1, -1, nullptr, 0);
    if (d->index < 0) return false;
    const AVStream* st = ic->streams[d->index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    d->ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d->ctx, st->codecpar);
    d->ctx->pkt_timebase = st->time_base;
    return avcodec_open2(d->ctx, codec, nullptr) >= 0;
}

// The brightness of a picture, 0 for black to 1 for white, from a sparse
// grid of its luma samples (studio range).
double brightness(const AVFrame* f) {
    double sum = 0;
    int n = 0;
    for (int y = f->height / 8; y < f->height; y += f->height / 8) {
        for (int x = 8; x < f->width; x += 16) {
            sum += f->data[0][size_t(y) * size_t(f->linesize[0]) + size_t(x)];
            ++n;
        }
    }
    return n ? std::clamp((sum / n - 16) / 219, 0.0, 1.0) : 0;
}

struct Picture {
    double time;
    double level;
};

// The ramp's onsets: for each rise, the pictures caught part-way up tell
// how long before them it began; their mean is the onset.
std::vector<double> flashOnsets(const std::vector<Picture>& pictures, double ramp) {
    std::vector<double> onsets;
    double sum = 0;
    int count = 0;
    bool dark = true;
    for (const Picture& p : pictures) {
        if (dark && p.level > 0.05 && p.level < 0.95) {
            sum += p.time - p.level * ramp;
            ++count;
        } else if (dark && p.level >= 0.95) {
            // A ramp with no picture on its way up dates from the picture.
            onsets.push_back(count ? sum / count : p.time - ramp);
            sum = 0;
            count = 0;
            dark = false;
        } else if (p.level < 0.05) {
            // Dark again before white: what was caught part-way was not a
            // ramp (the desktop before the stimulus's black window showed).
            dark = true;
            sum = 0;
            count = 0;
        }
    }
    return onsets;
}

// Onsets of bursts: the first millisecond above a quarter of the loudest,
// after at least 100 ms below it.
std::vector<double> toneOnsets(const std::vector<float>& level, double start) {
    std::vector<double> onsets;
    if (level.empty()) return onsets;
    const float loudest = *std::max_element(level.begin(), level.end());
    if (loudest <= 0.01f) return onsets;
    int quiet = 100;
    for (size_t ms = 0; ms < level.size(); ++ms) {
        if (level[ms] > loudest / 4) {
            if (quiet >= 100) onsets.push_back(start + double(ms) / 1000);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

}  // namespace

std::optional<MovieOnsets> findOnsets(const std::string& path, double rampSeconds) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<MovieOnsets> result;
    Decoder video, audio;
    if (avformat_find_stream_info(ic, nullptr) >= 0 &&
        openDecoder(ic, AVMEDIA_TYPE_VIDEO, &video)) {
        const bool hasAudio = openDecoder(ic, AVMEDIA_TYPE_AUDIO, &audio);
        const double vtb = av_q2d(ic->streams[video.index]->time_base);
        // The picture rate the movie was made at: a recording of a still
        // screen holds few pictures, so their average rate says little.
        const double frameSeconds = 1 / av_q2d(ic->streams[video.index]->r_frame_rate);
        std::vector<Picture> pictures;
        // The loudness of each millisecond of sound, from the first sample.
        std::vector<float> level;
        double audioStart = NAN;
        double squares = 0;
        int inMs = 0;
        int64_t samples = 0;
        int rate = 48000;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto takeVideo = [&] {
            while (avcodec_receive_frame(video.ctx, frame) >= 0) {
                pictures.push_back({double(frame->best_effort_timestamp) * vtb, brightness(frame)});
                av_frame_unref(frame);
            }
        };
        auto takeAudio = [&] {
            while (avcodec_receive_frame(audio.ctx, frame) >= 0) {
                rate = frame->sample_rate;
                if (std::isnan(audioStart))
                    audioStart =
                        double(frame->best_effort_timestamp) * av_q2d(audio.ctx->pkt_timebase);
                const int channels = frame->ch_layout.nb_channels;
                const int perMs = rate / 1000;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    double mono = 0;
                    for (int c = 0; c < channels; ++c)
                        mono += reinterpret_cast<const float*>(frame->extended_data[c])[i];
                    mono /= channels;
                    squares += mono * mono;
                    if (++inMs == perMs) {
                        level.push_back(float(std::sqrt(squares / perMs)));
                        squares = 0;
                        inMs = 0;
                    }
                }
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == video.index) {
                if (avcodec_send_packet(video.ctx, pkt) >= 0) takeVideo();
            } else if (hasAudio && pkt->stream_index == audio.index) {
                if (avcodec_send_packet(audio.ctx, pkt) >= 0) takeAudio();
            }
            av_packet_unref(pkt);
        }
        avcodec_send_packet(video.ctx, nullptr);
        takeVideo();
        if (hasAudio) {
            avcodec_send_packet(audio.ctx, nullptr);
            takeAudio();
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        if (!pictures.empty()) {
            std::sort(pictures.begin(), pictures.end(),
                      [](const Picture& a, const Picture& b) { return a.time < b.time; });
            MovieOnsets o;
            o.videoStart = pictures.front().time;
            o.videoEnd = pictures.back().time + frameSeconds;
            o.flashes = flashOnsets(pictures, rampSeconds);
            if (hasAudio && !std::isnan(audioStart)) {
                o.audioStart = audioStart;
                o.audioEnd = audioStart + double(samples) / rate;
                o.tones = toneOnsets(level, audioStart);
            }
            result = o;
        }
    }
    avformat_close_input(&ic);
    return result;
}

std::vector<OnsetPair> pairOnsets(const MovieOnsets& onsets, double window) {
    std::vector<OnsetPair> pairs;
    for (double flash : onsets.flashes) {
        const double* best = nullptr;
        for (const double& tone : onsets.tones)
            if (std::abs(tone - flash) <= window &&
                (!best || std::abs(tone - flash) < std::abs(*best - flash)))
                best = &tone;
        if (best) pairs.push_back({flash, *best - flash});
    }
    return pairs;
}

}  // namespace sx::test
