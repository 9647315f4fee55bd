/*
 * Reads movie files back through FFmpeg's libraries so that a test can check what was written. One
 * function walks the packets without decoding them, two others decode the best video or audio
 * stream, and the last searches the raw bytes and needs no demuxer. The decoding functions share
 * one shape: open, pick a stream, feed packets, drain the decoder after each, then flush it with a
 * null packet. They share no state, and each call opens the file anew and closes it before
 * returning.
 */
#include "tests/platform/recording/MovieProbe.h"

#include <QFile>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace sx::test {

// The pointer leads into streams, so it lasts only as long as this object and its unchanged
// vector. Null means no stream has that type.
const StreamFacts* MovieFacts::first(const std::string& type) const {
    for (const StreamFacts& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

std::optional<MovieFacts> probeMovie(const std::string& path) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return std::nullopt;
    }
    MovieFacts facts;
    facts.container = ic->iformat->name;
    // The container's duration counts in units of 1/AV_TIME_BASE, so 2500000 becomes 2.5 s. An
    // unknown duration is a negative marker, which the test for more than zero turns into 0.
    facts.seconds = ic->duration > 0 ? double(ic->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        StreamFacts s;
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        const char* type = av_get_media_type_string(st->codecpar->codec_type);
        s.type = type ? type : "";
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        // A stream counts time in its own time base, unlike the container, so its ticks are
        // multiplied by that base.
        s.seconds = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : 0;
        facts.streams.push_back(s);
    }
    AVPacket* pkt = av_packet_alloc();
    // Packets are counted as they are demuxed, from all streams in one pass. Each must be
    // unreferenced before the next read, or its buffer leaks.
    while (av_read_frame(ic, pkt) >= 0) {
        facts.streams[size_t(pkt->stream_index)].frames++;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return facts;
}

QImage pictureAt(const std::string& path, double seconds) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return {};
    QImage result;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
                          ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        const AVStream* st = ic->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, st->codecpar);
        // The time becomes ticks of the stream's time base, cut to a whole tick: at 1/16384, 1.5 s
        // is 24576 and 0.1 s is 1638.
        const int64_t want = int64_t(seconds / av_q2d(st->time_base));
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // A decoder that does not open counts as done, so the reading and the flush are both
        // skipped and the null image is returned.
        bool done = avcodec_open2(dec, codec, nullptr) < 0;
        // Takes frames until the decoder wants more input, and converts the first one whose
        // timestamp has reached want. Earlier frames are decoded but dropped, since later ones may
        // be predicted from them.
        auto take = [&] {
            while (!done && avcodec_receive_frame(dec, frame) >= 0) {
                if (frame->best_effort_timestamp >= want) {
                    result = QImage(frame->width, frame->height, QImage::Format_RGB32);
                    SwsContext* sws = sws_getContext(
                        frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                        frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
                    // The converter writes straight into the image's own memory, so it must be
                    // given the image's bytes per line as the stride. BGR0 is how Format_RGB32
                    // lies in memory on a little-endian machine.
                    uint8_t* dst[1] = {result.bits()};
                    const int stride[1] = {int(result.bytesPerLine())};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                    sws_freeContext(sws);
                    done = true;
                }
                av_frame_unref(frame);
            }
        };
        while (!done && av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index) avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            take();
        }
        // Decoders hold frames back for reordering. The null packet releases them, without which a
        // picture near the end would be missed.
        if (!done) {
            avcodec_send_packet(dec, nullptr);
            take();
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
    }
    avformat_close_input(&ic);
    return result;
}

std::optional<double> soundLevel(const std::string& path) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<double> level;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
                          ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        const AVStream* st = ic->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, st->codecpar);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        double sum = 0;
        long count = 0;
        const bool opened = avcodec_open2(dec, codec, nullptr) >= 0;
        // AAC decodes to planar floats.
        auto take = [&] {
            while (avcodec_receive_frame(dec, frame) >= 0) {
                if (frame->format == AV_SAMPLE_FMT_FLTP) {
                    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                        const float* samples = reinterpret_cast<const float*>(frame->data[c]);
                        for (int i = 0; i < frame->nb_samples; ++i) {
                            // Squares are summed over every channel together: a steady 0.5 in both
                            // of two channels gives a mean of 0.25 and a level of 0.5.
                            sum += double(samples[i]) * samples[i];
                            ++count;
                        }
                    }
                }
                av_frame_unref(frame);
            }
        };
        while (opened && av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index) avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            take();
        }
        if (opened) {
            avcodec_send_packet(dec, nullptr);
            take();
        }
        // With no samples counted the level stays empty, which keeps "nothing decoded" apart from
        // silence, whose level is 0.
        if (count > 0) level = std::sqrt(sum / double(count));
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
    }
    avformat_close_input(&ic);
    return level;
}

bool indexComesFirst(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Only the first 1 MiB is searched, as plain bytes. An index that starts beyond it gives
    // false, as does a file that cannot be opened; an index found with no media data in that range
    // gives true.
    const QByteArray head = file.read(1 << 20);
    const qsizetype moov = head.indexOf("moov");
    const qsizetype mdat = head.indexOf("mdat");
    return moov >= 0 && (mdat < 0 || moov < mdat);
}

}  // namespace sx::test
