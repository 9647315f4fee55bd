/*
 * Runs one preview at a time, with capture_ being non-null as the sign that it runs. start() opens
 * the device on the calling thread, then launches a thread on which run() reads packets, decodes
 * them, converts the frames to BGRA and offers them to handOff_ for the frame handler. On the way
 * each frame is kept as the source for stills, which are encoded on the stills_ queue and
 * delivered on the main thread. Each preview has its own live_ flag, which work posted to the main
 * thread checks before it touches the session or calls a handler.
 */
#include "platform/capture/CameraSession.h"

#include <QBuffer>
#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include <pthread.h>

#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace sx {
namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Lets a blocking device read give up as soon as the camera stops.
int interruptWhenStopping(void* stopping) {
    // libavformat polls this during blocking calls; a nonzero answer makes the call return with an
    // error, so stop() can join a thread that is waiting for a frame.
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

}  // namespace

// The image is read back from the JPEG, so it shows the same compression as the bytes. With
// maxLength 640 a 1920x1080 frame gives 640x360; with 0 or 4000 it stays 1920x1080. If reading
// back fails, the bytes are still returned beside a null image.
StillImage makeStillImage(const QImage& frame, int maxLength) {
    StillImage still;
    QBuffer buffer(&still.jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!frame.save(&buffer, "JPG", 90)) {
        qWarning("camera: the still image could not be encoded as JPEG");
        still.jpeg.clear();
        return still;
    }
    QImage image = QImage::fromData(still.jpeg, "JPG");
    if (image.isNull()) {
        qWarning("camera: the still image's JPEG could not be read back");
        return still;
    }
    const int longSide = std::max(image.width(), image.height());
    if (maxLength > 0 && maxLength < longSide)
        image = image.scaled(maxLength, maxLength, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    still.image = std::move(image);
    return still;
}

// Owns the libav state of one preview. The free functions accept null, so a Capture whose open()
// failed half way can simply be destroyed.
struct CameraSession::Capture {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    int stream = -1;

    ~Capture() {
        sws_freeContext(scale);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Opens the device and its decoder; the reason when it cannot.
    std::optional<std::string> open(const CameraDevice& device, std::atomic<bool>* stopping) {
        static std::once_flag registered;
        std::call_once(registered, [] { avdevice_register_all(); });
        const AVInputFormat* input = av_find_input_format(device.inputFormat.c_str());
        if (!input) return "libavdevice has no input \"" + device.inputFormat + "\"";
        format = avformat_alloc_context();
        if (!format) return std::string("out of memory");
        // The context is allocated by hand so that the callback is in place before opening, which
        // can itself block. When avformat_open_input fails it frees the context and nulls the
        // pointer, so the destructor does not free it twice.
        format->interrupt_callback = {interruptWhenStopping, stopping};
        int r = avformat_open_input(&format, device.url.c_str(), input, nullptr);
        if (r < 0) return "cannot open " + device.url + ": " + avError(r);
        if ((r = avformat_find_stream_info(format, nullptr)) < 0)
            return "cannot read " + device.url + ": " + avError(r);
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return device.url + " has no video stream that can be decoded";
        codec = avcodec_alloc_context3(decoder);
        if (!codec) return std::string("out of memory");
        if ((r = avcodec_parameters_to_context(codec, format->streams[stream]->codecpar)) < 0 ||
            (r = avcodec_open2(codec, decoder, nullptr)) < 0)
            return std::string("cannot open the decoder ") + decoder->name + ": " + avError(r);
        return std::nullopt;
    }

    // The frame in BGRA, in an image of its own (it travels to the main
    // thread); a null image when it cannot be converted.
    QImage convert(const AVFrame* frame) {
        // Returns the same scaler while size and pixel format are unchanged, and otherwise frees
        // it and builds a new one, so a stream that changes format midway is still converted.
        scale = sws_getCachedContext(
            scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale) return {};
        QImage image(frame->width, frame->height, QImage::Format_RGB32);
        if (image.isNull()) return {};
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        return image;
    }
};

Camera::~Camera() = default;

CameraSession::CameraSession(std::shared_ptr<CameraDevices> devices)
    : devices_(std::move(devices)),
      stills_(std::make_unique<SerialQueue>("camera stills")),
      live_(std::make_shared<std::atomic<bool>>(false)) {}

CameraSession::~CameraSession() {
    stop();
}

bool CameraSession::start(const std::string& namePart) {
    if (capture_) return true;
    const std::vector<CameraDevice> list = devices_->devices();
    if (list.empty()) {
        qWarning("camera: there is no video capture device");
        return false;
    }
    auto device = std::find_if(list.begin(), list.end(), [&](const CameraDevice& d) {
        // An empty namePart is found at position 0 of any name, which makes the first device
        // match.
        return d.name.find(namePart) != std::string::npos;
    });
    if (device == list.end()) {
        qWarning("camera: no device's name contains \"%s\"", namePart.c_str());
        return false;
    }
    // Must come before open(): a value left true by the last stop() would make the interrupt
    // callback abort the opening.
    stopping_ = false;
    auto capture = std::make_unique<Capture>();
    if (auto why = capture->open(*device, &stopping_)) {
        qWarning("camera: %s: %s", device->name.c_str(), why->c_str());
        return false;
    }
    decoded_ = 0;
    undecodable_ = 0;
    // A new flag rather than the old one set back to true: stills still being encoded from an
    // earlier preview hold the old flag, which stays false, so they are not delivered into this
    // one.
    live_ = std::make_shared<std::atomic<bool>>(true);
    handOff_ = std::make_unique<FrameHandOff>([this](const QImage& frame) {
        if (frameHandler_) frameHandler_(frame);
    });
    deviceName_ = device->name;
    capture_ = std::move(capture);
    // The thread refers to the Capture on the heap, so stop() must join before it resets capture_.
    thread_ = std::thread([this, &capture = *capture_] {
        pthread_setname_np(pthread_self(), "camera");
        run(capture);
    });
    return true;
}

void CameraSession::run(Capture& capture) {
    const std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) {
        failed("out of memory");
        return;
    }
    while (!stopping_) {
        const int r = av_read_frame(capture.format, packet.get());
        if (r == AVERROR(EAGAIN)) continue;
        if (r < 0) {
            // An error while stopping_ is set is just the interrupted read, not a device failure.
            if (!stopping_) failed(r == AVERROR_EOF ? "the device ended its stream" : avError(r));
            return;
        }
        if (packet->stream_index != capture.stream) {
            av_packet_unref(packet.get());
            continue;
        }
        if (const int sent = avcodec_send_packet(capture.codec, packet.get()); sent < 0) {
            // Cameras send the odd damaged packet; one line says so, the count
            // comes at the stop.
            if (undecodable_++ == 0)
                qWarning("camera: %s: a packet could not be decoded (%s); skipped",
                         deviceName_.c_str(), avError(sent).c_str());
        } else {
            // One packet may yield no frame or several, so the decoder is drained until it asks
            // for more input.
            while (avcodec_receive_frame(capture.codec, frame.get()) >= 0) {
                QImage image = capture.convert(frame.get());
                av_frame_unref(frame.get());
                if (image.isNull()) {
                    qWarning("camera: a frame could not be converted to BGRA; skipped");
                    continue;
                }
                decoded_.fetch_add(1, std::memory_order_relaxed);
                // Stills are served before the pause check and the mirroring, so they work while
                // paused and are not flipped.
                serveStills(image);
                if (paused_) continue;
                handOff_->offer(mirrored_ ? image.mirrored(true, false) : std::move(image));
            }
        }
        av_packet_unref(packet.get());
    }
}

void CameraSession::serveStills(const QImage& frame) {
    std::vector<StillRequest> requests;
    {
        // A shallow copy: the pixels are shared until someone writes them.
        const std::lock_guard lock(stillMutex_);
        // Storing the frame and taking the requests under one lock leaves no gap:
        // captureStillImage() either finds this frame or has queued its request in time for this
        // swap or a later one.
        latest_ = frame;
        requests.swap(stillRequests_);
    }
    for (StillRequest& request : requests) encodeStill(frame, std::move(request));
}

void CameraSession::encodeStill(const QImage& frame, StillRequest request) {
    // The task carries the frame and the flag with it, so neither encoding nor delivery needs the
    // session. The flag is tested on the main thread just before the call, so a stop() made there
    // earlier suppresses it.
    stills_->async([frame, request = std::move(request), live = live_]() mutable {
        StillImage still = makeStillImage(frame, request.maxLength);
        runOnMain([still = std::move(still), done = std::move(request.done), live] {
            if (*live && done) done(still);
        });
    });
}

void CameraSession::failed(const std::string& reason) {
    qWarning("camera: %s: %s; the preview stops", deviceName_.c_str(), reason.c_str());
    // This runs on the capture thread, which cannot join itself, so stop() is left to the main
    // thread. The flag is tested before this is used, as the session may be destroyed by then.
    runOnMain([this, reason, live = live_] {
        if (!*live) return;  // stopped, or gone, meanwhile
        stop();
        // Called after stop(), so the handler finds the camera idle and may start it again.
        if (errorHandler_) errorHandler_(reason);
    });
}

void CameraSession::stop() {
    if (!capture_) return;
    *live_ = false;
    // The order matters: the join ends all use of handOff_, capture_ and undecodable_ by the
    // capture thread, and just then can they be closed, freed and read here. handOff_ itself is
    // kept, so its counts stay readable until the next start.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    handOff_->close();
    {
        const std::lock_guard lock(stillMutex_);
        if (!stillRequests_.empty())
            qInfo("camera: %zu still image(s) asked for were not taken before the stop",
                  stillRequests_.size());
        stillRequests_.clear();
        latest_ = QImage();
    }
    // The first bad packet was already logged by run(), so a total is worth a line from two on.
    if (undecodable_ > 1)
        qWarning("camera: %s: %llu packets could not be decoded", deviceName_.c_str(),
                 static_cast<unsigned long long>(undecodable_));
    capture_.reset();
    deviceName_.clear();
    // Pausing ends with the preview, while mirroring and the handlers carry over to the next
    // start.
    paused_ = false;
}

bool CameraSession::isRunning() const {
    return capture_ != nullptr;
}

std::string CameraSession::deviceName() const {
    return deviceName_;
}

void CameraSession::pause() {
    paused_ = true;
    if (handOff_) handOff_->drop();
}

void CameraSession::resume() {
    paused_ = false;
}

bool CameraSession::isPaused() const {
    return paused_;
}

void CameraSession::setMirrored(bool mirrored) {
    mirrored_ = mirrored;
}

bool CameraSession::isMirrored() const {
    return mirrored_;
}

void CameraSession::setFrameHandler(FrameHandler handler) {
    frameHandler_ = std::move(handler);
}

void CameraSession::setErrorHandler(ErrorHandler handler) {
    errorHandler_ = std::move(handler);
}

bool CameraSession::canCaptureStillImage() const {
    return isRunning();
}

void CameraSession::captureStillImage(int maxLength, StillHandler done) {
    if (!isRunning()) return;
    // A negative length becomes 0 and so keeps the frame's own size.
    StillRequest request{std::max(0, maxLength), std::move(done)};
    QImage frame;
    {
        const std::lock_guard lock(stillMutex_);
        // No frame has arrived since the start; serveStills() will answer the request with the
        // first one, or stop() will drop it.
        if (latest_.isNull()) {
            stillRequests_.push_back(std::move(request));
            return;
        }
        frame = latest_;
    }
    encodeStill(frame, std::move(request));
}

uint64_t CameraSession::framesDecoded() const {
    return decoded_.load();
}

uint64_t CameraSession::framesDelivered() const {
    return handOff_ ? handOff_->delivered() : 0;
}

uint64_t CameraSession::framesReplaced() const {
    return handOff_ ? handOff_->replaced() : 0;
}

}  // namespace sx
