// Movie thumbnails through FFmpeg's libraries.

#include <QTransform>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

#include "app/foundation/Extension/Image+Exif.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

namespace sx {
namespace {

// Frames larger than this are not movies we made or accept.
constexpr int kMaxFrameSide = 16384;
// A file that gives no frame within this many packets is treated as broken.
constexpr int kMaxPackets = 4096;

// These deleters tie FFmpeg objects to unique_ptr, so each early return releases what was opened.
// The FFmpeg calls take the address of the pointer to clear it; here that is only the local copy.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

std::string ffmpegReason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Lets a caller report the error and return the null image in one statement.
QImage fail(Error* error, ImageExifErrorCode code, const std::string& reason) {
    setError(error, Error(kImageExifErrorDomain, code, reason));
    return {};
}

// Converts the pixel format only; the size stays the same. BGRA is the byte order of Format_ARGB32
// in little-endian memory. The row stride comes from the image, as Qt may pad its rows.
QImage toImage(const AVFrame* frame) {
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxFrameSide ||
        frame->height > kMaxFrameSide) {
        return {};
    }
    std::unique_ptr<SwsContext, ScaleFreer> scale(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale) return {};
    QImage image(frame->width, frame->height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) !=
        frame->height) {
        return {};
    }
    return image;
}

// The clockwise turn the stream's display matrix asks for, to the nearest
// quarter turn.
int displayRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return 0;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // FFmpeg gives the angle counterclockwise, and NaN for a matrix it cannot use.
    const double ccw = av_display_rotation_get(matrix);
    if (!std::isfinite(ccw)) return 0;
    // The sign change makes the turn clockwise, and the double remainder keeps it within 0 to 3.
    // An angle of -90 gives 1 and so 90 degrees; 90 gives -1, which wraps to 3 and so 270 degrees.
    const long quarter = std::lround(-ccw / 90.0);
    return int(((quarter % 4) + 4) % 4) * 90;
}

}  // namespace

QImage thumbnailImageFromUrl(const std::filesystem::path& movie, Error* error) {
    // An empty path gives a null image and leaves the error untouched, unlike the failures below.
    if (movie.empty()) return {};
    std::error_code ec;
    const auto path = std::filesystem::absolute(movie, ec);
    // On failure file_size returns a huge value, not 0, so the error code has to be tested once
    // more at the end.
    if (ec || !std::filesystem::is_regular_file(path, ec) ||
        std::filesystem::file_size(path, ec) == 0 || ec) {
        return fail(error, kImageExifErrorCannotOpen, "The movie file cannot be read.");
    }

    // Only the local file: a name must never reach another protocol.
    const std::string url = "file:" + path.string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    int rc = avformat_open_input(&opened, url.c_str(), nullptr, &options);
    // Frees the options that the open call did not consume, whether or not it succeeded.
    av_dict_free(&options);
    if (rc < 0) return fail(error, kImageExifErrorCannotOpen, ffmpegReason(rc));
    // Ownership starts only here, because a failed open has already freed the context.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if ((rc = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        return fail(error, kImageExifErrorCannotOpen, ffmpegReason(rc));
    }

    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return fail(error, kImageExifErrorNoVideo, ffmpegReason(index));
    const AVStream* stream = format->streams[index];
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) return fail(error, kImageExifErrorNoFrame, "No decoder.");
    if ((rc = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0 ||
        (rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        return fail(error, kImageExifErrorNoFrame, ffmpegReason(rc));
    }

    // The frame on show at the first tick: the last one starting at or
    // before it, or else the first one.
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // One tick past the start. With a start of 0 and frames at 0 and 512, the first is kept, and
    // the second, being later than 1, ends the search.
    const int64_t target = start + 1;
    FramePtr chosen;
    FramePtr frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!frame || !packet) return fail(error, kImageExifErrorNoFrame, "Out of memory.");

    bool done = false;
    // Empties the decoder after each packet, since one packet may yield no frame or several. A
    // frame without a timestamp cannot be compared with the target, so it is taken and ends the
    // search.
    auto takeFrames = [&] {
        while (!done && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (chosen && pts != AV_NOPTS_VALUE && pts > target) {
                done = true;
            } else {
                // The clone holds its own reference to the picture, so it survives the unref
                // below. If cloning fails, the search stops with nothing chosen and the function
                // reports that there is no frame.
                chosen.reset(av_frame_clone(frame.get()));
                if (!chosen || pts == AV_NOPTS_VALUE || pts >= target) done = true;
            }
            av_frame_unref(frame.get());
        }
    };
    bool ended = false;
    for (int packets = 0; !done && packets < kMaxPackets; ++packets) {
        rc = av_read_frame(format.get(), packet.get());
        if (rc < 0) {
            ended = true;
            break;
        }
        if (packet->stream_index == index) {
            // A packet the decoder refuses is skipped; later ones may decode.
            avcodec_send_packet(decoder.get(), packet.get());
            takeFrames();
        }
        av_packet_unref(packet.get());
    }
    if (!done && ended) {
        // A null packet tells the decoder that the input is over, so it hands out the frames it
        // was still holding back. Very short movies may give their first frame only here. Reaching
        // the packet limit does not lead here, but a frame chosen by then is still used.
        avcodec_send_packet(decoder.get(), nullptr);
        takeFrames();
    }
    if (!chosen) return fail(error, kImageExifErrorNoFrame, "The movie has no frame to show.");

    QImage image = toImage(chosen.get());
    if (image.isNull())
        return fail(error, kImageExifErrorNoFrame, "The frame cannot be converted.");
    // Qt's positive angles turn clockwise on an image, which matches displayRotation. A turn of 90
    // or 270 swaps width and height.
    if (const int turn = displayRotation(stream)) {
        image = image.transformed(QTransform().rotate(turn));
    }
    return image;
}

}  // namespace sx
