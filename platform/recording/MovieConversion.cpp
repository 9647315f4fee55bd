/*
 * Copies a movie into an MPEG-4 container with libavformat and encodes again what that container
 * cannot take. Conversion::run() sets up an output stream per video or sound stream, then reads
 * packets in one loop: a copied stream's packets go straight to write(), the others through
 * decodeInto(), encode() and drain() first. Decoders and encoders hold data back, so they are
 * flushed after the loop and before the trailer. A failing step records its reason through fail()
 * and returns false up the chain, and remuxToMp4() turns that into an Error once the Conversion
 * has closed its files. checkMp4Copy() is independent of this and compares stream counts and
 * lengths of two files.
 */
#include "platform/recording/MovieConversion.h"

#include "platform/recording/MovieWriter.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace sx {

namespace {

constexpr const char* kDomain = "MovieConversion";

// A stream encoded again on its way into the copy.
struct Transcode {
    // `sws` is set for video alone, `swr` and `fifo` for sound alone; the others stay null, as
    // they do in a Transcode whose setup stopped half way, and the destructor copes with both.
    AVCodecContext* dec = nullptr;
    AVCodecContext* enc = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    // Decoded sound waits here because the AAC encoder takes frames of a fixed size, which need
    // not match the decoder's.
    AVAudioFifo* fifo = nullptr;
    // The timestamp of the next sound frame, counted in samples at the encoder's rate and
    // therefore already in its time base.
    int64_t nextSample = 0;
    ~Transcode() {
        avcodec_free_context(&dec);
        avcodec_free_context(&enc);
        sws_freeContext(sws);
        swr_free(&swr);
        if (fifo) av_audio_fifo_free(fifo);
    }
};

// Owns all that one conversion opens. Its destructor closes the files, so it must be gone before
// the finished copy is renamed or a failed one removed.
struct Conversion {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    std::vector<int> outIndex;                           // per input stream; -1 when left out
    std::vector<std::unique_ptr<Transcode>> transcodes;  // per input stream; null when copied
    std::string reason;
    int code = 0;

    ~Conversion() {
        avformat_close_input(&in);
        if (out) {
            // avformat_free_context() does not close the output file, so that comes first. After a
            // successful run `pb` is already null.
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }

    // A negative code is an FFmpeg error and its text is appended; 0 marks a failure FFmpeg has no
    // code for. It returns false so that a caller can fail and return in one statement.
    bool fail(int c, const std::string& what) {
        code = c;
        reason = what + (c < 0 ? ": " + avErrorText(c) : "");
        return false;
    }

    bool write(AVPacket* pkt, AVRational from, int outStream) {
        pkt->stream_index = outStream;
        // The time base is read from the stream for each packet because avformat_write_header()
        // may have replaced the one asked for. With 1/600 coming in and 1/15360 going out, a
        // timestamp of 300 becomes 7680, half a second in both.
        av_packet_rescale_ts(pkt, from, out->streams[outStream]->time_base);
        // The byte position belongs to the input file and means nothing in the copy.
        pkt->pos = -1;
        // The muxer takes over the packet's data and leaves the packet blank, which is why drain()
        // can use one packet for its whole loop.
        const int ret = av_interleaved_write_frame(out, pkt);
        return ret >= 0 || fail(ret, "writing the copy failed");
    }

    bool drain(Transcode& t, int outStream) {
        AVPacket* pkt = av_packet_alloc();
        int ret = 0;
        bool ok = true;
        while (ok && (ret = avcodec_receive_packet(t.enc, pkt)) >= 0)
            ok = write(pkt, t.enc->time_base, outStream);
        av_packet_free(&pkt);
        // EAGAIN means the encoder wants more input and EOF that it has been flushed; both are
        // normal ends of the loop. When write() failed, its reason is already recorded and is
        // kept.
        if (ok && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            return fail(ret, "encoding the copy failed");
        return ok;
    }

    // Takes `samples` samples out of the FIFO as one frame. The caller makes sure that many are
    // queued, and a count below the encoder's frame size is allowed for the last frame only.
    bool encodeAudio(Transcode& t, int outStream, int samples) {
        AVFrame* f = av_frame_alloc();
        f->nb_samples = samples;
        f->format = t.enc->sample_fmt;
        f->sample_rate = t.enc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &t.enc->ch_layout);
        int ret = av_frame_get_buffer(f, 0);
        if (ret >= 0) {
            av_audio_fifo_read(t.fifo, reinterpret_cast<void**>(f->data), samples);
            f->pts = t.nextSample;
            t.nextSample += samples;
            ret = avcodec_send_frame(t.enc, f);
        }
        av_frame_free(&f);
        return ret >= 0 ? drain(t, outStream) : fail(ret, "encoding the sound failed");
    }

    // One decoded frame into the stream's encoder; null flushes.
    bool encode(Transcode& t, int outStream, AVFrame* frame) {
        if (t.enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (!frame) {
                // A null frame puts the encoder into draining mode, after which drain() collects
                // the pictures it had held back for reordering.
                avcodec_send_frame(t.enc, nullptr);
                return drain(t, outStream);
            }
            AVFrame* yuv = av_frame_alloc();
            yuv->format = t.enc->pix_fmt;
            yuv->width = t.enc->width;
            yuv->height = t.enc->height;
            int ret = av_frame_get_buffer(yuv, 0);
            if (ret >= 0) {
                sws_scale(t.sws, frame->data, frame->linesize, 0, frame->height, yuv->data,
                          yuv->linesize);
                // No rescaling is needed: openTranscode() gives the decoder's packets and the
                // encoder the same time base, that of the source stream. Uneven gaps between
                // pictures are thus kept.
                yuv->pts = frame->best_effort_timestamp;
                ret = avcodec_send_frame(t.enc, yuv);
            }
            av_frame_free(&yuv);
            return ret >= 0 ? drain(t, outStream) : fail(ret, "encoding the picture failed");
        }
        if (frame) {
            // An upper bound that includes samples the resampler still holds; `n` below is the
            // number really produced.
            const int room = swr_get_out_samples(t.swr, frame->nb_samples);
            // The encoder's format is planar, so each channel gets a buffer of its own.
            std::vector<uint8_t*> planes(size_t(t.enc->ch_layout.nb_channels));
            std::vector<std::vector<float>> buffers(planes.size(),
                                                    std::vector<float>(size_t(room)));
            for (size_t c = 0; c < planes.size(); ++c)
                planes[c] = reinterpret_cast<uint8_t*>(buffers[c].data());
            const int n =
                swr_convert(t.swr, planes.data(), room,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (n > 0) av_audio_fifo_write(t.fifo, reinterpret_cast<void**>(planes.data()), n);
            // Fewer samples than one frame stay queued for the next call. With frames of 1024,
            // 1500 queued samples give one frame and leave 476.
            while (av_audio_fifo_size(t.fifo) >= t.enc->frame_size)
                if (!encodeAudio(t, outStream, t.enc->frame_size)) return false;
            return true;
        }
        // The short remainder has to go in before the null frame, since the encoder accepts
        // nothing after that.
        const int rest = av_audio_fifo_size(t.fifo);
        if (rest > 0 && !encodeAudio(t, outStream, rest)) return false;
        avcodec_send_frame(t.enc, nullptr);
        return drain(t, outStream);
    }

    // Feeds one packet to the decoder and passes on each frame that comes out; a null packet
    // flushes it. As the frames are taken out after each packet, the decoder has room for the next
    // one.
    bool decodeInto(Transcode& t, int outStream, const AVPacket* pkt) {
        int ret = avcodec_send_packet(t.dec, pkt);
        if (ret < 0 && ret != AVERROR_EOF) return fail(ret, "decoding the movie failed");
        AVFrame* frame = av_frame_alloc();
        bool ok = true;
        while (ok && avcodec_receive_frame(t.dec, frame) >= 0) {
            ok = encode(t, outStream, frame);
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        return ok;
    }

    // Builds decoder, converter and encoder for input stream `i` and describes the result in
    // `dst`. The Transcode is stored only at the very end, so an early return frees whatever was
    // built.
    bool openTranscode(int i, AVStream* src, AVStream* dst) {
        auto t = std::make_unique<Transcode>();
        const AVCodec* decoder = avcodec_find_decoder(src->codecpar->codec_id);
        if (!decoder) return fail(0, "no decoder for a stream of the movie");
        t->dec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(t->dec, src->codecpar);
        // Tells the decoder the unit of the packet timestamps, which encode() relies on for the
        // pictures' times.
        t->dec->pkt_timebase = src->time_base;
        int ret = avcodec_open2(t->dec, decoder, nullptr);
        if (ret < 0) return fail(ret, "cannot decode a stream of the movie");
        const bool video = src->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const AVCodec* encoder =
            video ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder) return fail(0, "no encoder for a stream MPEG-4 cannot hold");
        t->enc = avcodec_alloc_context3(encoder);
        if (video) {
            // 4:2:0 pictures have one colour sample for two pixels each way, so odd sizes are
            // rounded down: 1365 by 767 becomes 1364 by 766. The scaler fits the whole picture
            // into that size and crops nothing.
            t->enc->width = t->dec->width & ~1;
            t->enc->height = t->dec->height & ~1;
            t->enc->pix_fmt = AV_PIX_FMT_YUV420P;
            t->enc->time_base = src->time_base;
            av_opt_set(t->enc->priv_data, "preset", "veryfast", 0);
            av_opt_set(t->enc->priv_data, "crf", "23", 0);
            t->sws = sws_getContext(t->dec->width, t->dec->height, t->dec->pix_fmt, t->enc->width,
                                    t->enc->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
            if (!t->sws) return fail(0, "cannot convert the movie's pictures");
        } else {
            t->enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
            t->enc->sample_rate = t->dec->sample_rate > 0 ? t->dec->sample_rate : 48000;
            // At most two channels are kept: six are mixed down to two by the resampler, while one
            // stays one.
            av_channel_layout_default(&t->enc->ch_layout,
                                      std::min(std::max(t->dec->ch_layout.nb_channels, 1), 2));
            t->enc->bit_rate = 128000;
            t->enc->time_base = AVRational{1, t->enc->sample_rate};
            if (t->dec->ch_layout.nb_channels == 0)
                av_channel_layout_default(&t->dec->ch_layout, 2);
            ret = swr_alloc_set_opts2(&t->swr, &t->enc->ch_layout, AV_SAMPLE_FMT_FLTP,
                                      t->enc->sample_rate, &t->dec->ch_layout, t->dec->sample_fmt,
                                      t->dec->sample_rate, 0, nullptr);
            if (ret < 0 || (ret = swr_init(t->swr)) < 0)
                return fail(ret, "cannot convert the movie's sound");
        }
        // MPEG-4 keeps the codec's setup data in the file's header instead of in the stream. The
        // flag only works if set before the encoder is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) t->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((ret = avcodec_open2(t->enc, encoder, nullptr)) < 0)
            return fail(ret, "cannot encode a stream for the copy");
        // The encoder's frame size is known only once it is open. Four frames are just the
        // starting capacity, as the FIFO grows when written to.
        if (!video)
            t->fifo = av_audio_fifo_alloc(t->enc->sample_fmt, t->enc->ch_layout.nb_channels,
                                          t->enc->frame_size * 4);
        // Must follow avcodec_open2(), which produces the setup data copied here for the header.
        avcodec_parameters_from_context(dst->codecpar, t->enc);
        dst->time_base = t->enc->time_base;
        transcodes[size_t(i)] = std::move(t);
        return true;
    }

    bool run(const std::string& movPath, const std::string& tempPath) {
        int ret = avformat_open_input(&in, movPath.c_str(), nullptr, nullptr);
        if (ret < 0) return fail(ret, "cannot open the movie");
        if ((ret = avformat_find_stream_info(in, nullptr)) < 0)
            return fail(ret, "cannot read the movie's streams");
        ret = avformat_alloc_output_context2(&out, nullptr, "mp4", tempPath.c_str());
        if (ret < 0) return fail(ret, "cannot make an MPEG-4 file");
        outIndex.assign(in->nb_streams, -1);
        transcodes.resize(in->nb_streams);
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            AVStream* src = in->streams[i];
            const AVMediaType type = src->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
            AVStream* dst = avformat_new_stream(out, nullptr);
            // Output indexes close up where a stream is left out: video, data and sound at 0, 1
            // and 2 map to 0, -1 and 1.
            outIndex[i] = dst->index;
            // 1 is a definite yes. Both 0 (cannot be stored) and a negative answer (not known)
            // lead to encoding again.
            if (avformat_query_codec(out->oformat, src->codecpar->codec_id, FF_COMPLIANCE_NORMAL) ==
                1) {
                avcodec_parameters_copy(dst->codecpar, src->codecpar);
                // The tag is the QuickTime file's own name for the codec, which the MPEG-4 muxer
                // may refuse. Zero lets the muxer pick one.
                dst->codecpar->codec_tag = 0;
                dst->time_base = src->time_base;
            } else {
                qInfo("MovieConversion: encoding the %s stream %s again for MPEG-4",
                      av_get_media_type_string(type), avcodec_get_name(src->codecpar->codec_id));
                if (!openTranscode(int(i), src, dst)) return false;
            }
        }
        if (out->nb_streams == 0) return fail(0, "the movie has neither video nor sound");
        if ((ret = avio_open(&out->pb, tempPath.c_str(), AVIO_FLAG_WRITE)) < 0)
            return fail(ret, "cannot write the MPEG-4 file");
        AVDictionary* options = nullptr;
        // Makes av_write_trailer() move the index to the front, which means shifting the media
        // data already written; finishing a long movie therefore takes time.
        av_dict_set(&options, "movflags", "+faststart", 0);
        ret = avformat_write_header(out, &options);
        av_dict_free(&options);
        if (ret < 0) return fail(ret, "cannot write the MPEG-4 header");

        AVPacket* pkt = av_packet_alloc();
        bool ok = true;
        while (ok && (ret = av_read_frame(in, pkt)) >= 0) {
            const int s = pkt->stream_index;
            if (outIndex[size_t(s)] >= 0) {
                if (Transcode* t = transcodes[size_t(s)].get())
                    ok = decodeInto(*t, outIndex[size_t(s)], pkt);
                else
                    ok = write(pkt, in->streams[s]->time_base, outIndex[size_t(s)]);
            }
            // Releases packets that were skipped or decoded; one that write() handed to the muxer
            // is already blank.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        // The check on `ok` keeps a reason recorded inside the loop from being replaced by this
        // one.
        if (ok && ret != AVERROR_EOF) ok = fail(ret, "reading the movie failed");
        for (size_t i = 0; ok && i < transcodes.size(); ++i) {
            if (!transcodes[i]) continue;
            // The decoder goes first: its last frames still have to pass through the encoder
            // before that is flushed in turn.
            ok = decodeInto(*transcodes[i], outIndex[i], nullptr) &&
                 encode(*transcodes[i], outIndex[i], nullptr);
        }
        if (!ok) return false;
        if ((ret = av_write_trailer(out)) < 0) return fail(ret, "cannot finish the MPEG-4 file");
        // Output is buffered, so a failed write, such as on a full disk, may show only here. The
        // context keeps the error, but it has to be read before the close.
        if (out->pb->error < 0) return fail(out->pb->error, "writing the copy failed");
        avio_closep(&out->pb);
        return true;
    }
};

}  // namespace

std::optional<Error> remuxToMp4(const std::string& movPath, const std::string& mp4Path) {
    // In the same directory as the target, so the rename stays within one file system and needs no
    // copying.
    const std::string temp = mp4Path + ".partial";
    bool ok = false;
    std::string reason;
    int code = 0;
    {
        // The inner block ends the Conversion's life, and so closes both files, before the rename
        // or removal below. Reason and code are copied out first.
        Conversion c;
        ok = c.run(movPath, temp);
        reason = c.reason;
        code = c.code;
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, mp4Path, ec);
        if (!ec) return std::nullopt;
        // The code stays 0 here, because the conversion itself succeeded; only the text tells what
        // went wrong.
        reason = "cannot put the copy in place: " + ec.message();
    }
    std::filesystem::remove(temp, ec);
    qWarning("MovieConversion: %s to %s failed: %s", movPath.c_str(), mp4Path.c_str(),
             reason.c_str());
    return Error(kDomain, code, reason);
}

}  // namespace sx

namespace sx {

namespace {

struct MovieOutline {
    int videoStreams = 0;
    int audioStreams = 0;
    double seconds = 0;
};

// Fills `why` only when it returns none.
std::optional<MovieOutline> outlineOf(const std::string& path, std::string* why) {
    AVFormatContext* context = nullptr;
    int ret = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        *why = path + " cannot be opened: " + avErrorText(ret);
        return std::nullopt;
    }
    // Closes the file on every return below. The pointer refers to the local variable itself, so
    // nothing but the format context is released.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(
        &context, [](AVFormatContext** c) { avformat_close_input(c); });
    // The index of a QuickTime or MPEG-4 file names every stream and its
    // length: reading it is enough, and decoding pictures to probe the
    // streams would cost more than the copy.
    MovieOutline outline;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) ++outline.videoStreams;
        if (type == AVMEDIA_TYPE_AUDIO) ++outline.audioStreams;
        // An unknown length is a negative number and is passed over. A length of 153600 in units
        // of 1/15360 counts as 10 seconds, and the longest stream wins.
        if (stream->duration > 0) {
            outline.seconds =
                std::max(outline.seconds, double(stream->duration) * av_q2d(stream->time_base));
        }
    }
    // The container's own length, in microseconds, takes precedence over the streams'. If neither
    // is known, `seconds` stays 0.
    if (context->duration > 0) outline.seconds = double(context->duration) / AV_TIME_BASE;
    return outline;
}

}  // namespace

// The copy is opened only if the recording could be, so `why` always names the first thing that
// went wrong. Every failure carries code 1.
std::optional<Error> checkMp4Copy(const std::string& movPath, const std::string& mp4Path) {
    std::string why;
    const auto source = outlineOf(movPath, &why);
    const auto copy = source ? outlineOf(mp4Path, &why) : std::nullopt;
    if (source && copy) {
        // A copy loses at most a frame or a sound packet at either end.
        constexpr double kLeeway = 0.5;
        if (copy->videoStreams != source->videoStreams ||
            copy->audioStreams != source->audioStreams) {
            why = mp4Path + " lacks streams of " + movPath;
        } else if (std::abs(copy->seconds - source->seconds) > kLeeway) {
            char text[160];
            std::snprintf(text, sizeof text, " lasts %.2f s where the recording lasts %.2f s",
                          copy->seconds, source->seconds);
            why = mp4Path + text;
        } else {
            return std::nullopt;
        }
    }
    return Error(kDomain, 1, why);
}

}  // namespace sx
