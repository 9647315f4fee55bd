/*
 * Plays one list of instants twice over, as brightness ramps in an X window and as sine bursts in
 * a PulseAudio stream, each driven by its own thread. Starting opens the stream and the window,
 * paints it black and only then launches the threads, which use those handles without a lock. The
 * threads share just the list of instants, which is not changed after construction, and an atomic
 * stop flag. Stopping raises the flag, joins both threads and then frees the handles. The tone
 * figures are plain fields filled by the sound thread, so they are to be read after the stop.
 */
#include "tests/platform/recording/FlashToneStimulus.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

namespace sx::test {

struct FlashToneStimulus::Impl {
    static constexpr int kRate = 48000;
    static constexpr int kBlock = 240;  // 5 ms of the tone stream per write

    Impl(std::string display, std::string speakers, int width, int height,
         std::vector<StimulusClock::time_point> instants)
        : display_(std::move(display)),
          speakers_(std::move(speakers)),
          width_(width),
          height_(height),
          instants_(std::move(instants)) {}
    ~Impl() { stop(); }

    // On failure this returns with whatever was opened so far still held; stop(), which the
    // destructor also calls, checks each handle and releases it.
    bool start() {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
        // A small target buffer: the tone is heard within milliseconds of
        // being written, and the latency asked at each write places it.
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // The sizes are in bytes: 240 samples of 4 bytes are 960, so the target is 1920 bytes or
        // 10 ms, and the server asks for more in steps of 5 ms. Fields set to -1 leave the choice
        // to the server.
        attr.tlength = uint32_t(kBlock * 2 * sizeof(float));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(kBlock * sizeof(float));
        attr.fragsize = uint32_t(-1);
        int error = 0;
        sound_ = pa_simple_new(nullptr, "bench_av_sync", PA_STREAM_PLAYBACK, speakers_.c_str(),
                               "tones", &spec, nullptr, &attr, &error);
        if (!sound_) {
            std::fprintf(stderr, "flash and tone: no tone stream: %s\n", pa_strerror(error));
            return false;
        }
        dpy_ = XOpenDisplay(display_.c_str());
        if (!dpy_) return false;
        XSetWindowAttributes attrs{};
        // Keeps the window manager from placing, framing or resizing the window, so it covers
        // exactly the area asked for from the top left corner.
        attrs.override_redirect = True;
        attrs.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
        window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, unsigned(width_),
                                unsigned(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attrs);
        XMapRaised(dpy_, window_);
        gc_ = XCreateGC(dpy_, window_, 0, nullptr);
        // Has to come before the flash thread starts: from then on that thread alone draws on this
        // display connection until stop() has joined it.
        paint(0);
        sounding_ = std::thread([this] { playTones(); });
        flashing_ = std::thread([this] { flash(); });
        return true;
    }

    // Can be called more than once: joined threads are no longer joinable and freed handles are
    // null. It may block until the next instant, since the flash thread looks at the flag only
    // when its sleep ends.
    void stop() {
        stopping_ = true;
        if (sounding_.joinable()) sounding_.join();
        if (flashing_.joinable()) flashing_.join();
        if (sound_) pa_simple_free(sound_);
        sound_ = nullptr;
        if (gc_) XFreeGC(dpy_, gc_);
        gc_ = nullptr;
        // Closing the connection also destroys the window; the graphics context goes first because
        // freeing it needs the connection.
        if (dpy_) XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }

    // The tone stream's latency, and how far each tone missed its instant.
    double meanLatencyMs() const { return latencies_ ? latencySum_ / latencies_ / 1000 : 0; }
    double maxToneErrorMs() const { return maxToneError_ * 1000; }
    std::vector<double> toneErrorsMs() const {
        std::vector<double> ms;
        for (const double error : toneErrors_) ms.push_back(error * 1000);
        return ms;
    }

    // Puts the same 8-bit value in red, green and blue: level 0.5 gives 128, pixel 0x808080. XSync
    // waits until the server has handled the fill, so ramp steps do not pile up in the request
    // queue.
    void paint(double level) {
        const unsigned long grey = (unsigned long)(std::lround(level * 255));
        XSetForeground(dpy_, gc_, (grey << 16) | (grey << 8) | grey);
        XFillRectangle(dpy_, window_, gc_, 0, 0, unsigned(width_), unsigned(height_));
        XSync(dpy_, False);
    }

    void flash() {
        for (const StimulusClock::time_point at : instants_) {
            std::this_thread::sleep_until(at);
            if (stopping_) return;
            // The rise is redrawn every 2 ms, so that a picture taken on
            // its way up tells when it began.
            for (;;) {
                // The level follows the clock and not a count of steps, so a late wake-up skips
                // levels but does not stretch the ramp: 150 ms after the instant it is 0.5.
                const double since =
                    std::chrono::duration<double>(StimulusClock::now() - at).count();
                if (since >= kFlashRamp) break;
                paint(since / kFlashRamp);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            paint(1);
            // Ramp and hold take about 0.6 s together. An instant that passes meanwhile is not
            // waited for, and its ramp begins part-way up.
            std::this_thread::sleep_for(std::chrono::duration<double>(kFlashHold));
            paint(0);
        }
    }

    // Writes the stream in 5 ms blocks; a block is heard `latency` after it
    // is written, so a tone starts in the block, and at the sample, that is
    // heard at its instant.
    void playTones() {
        std::vector<float> block(kBlock);
        size_t next = 0;
        int64_t toneSample = -1;  // position in the current tone, -1 when none
        // 7200 samples, or 30 full blocks; a tone that starts inside a block ends inside a later
        // one, and the rest of that block stays silent.
        const auto toneLength = int64_t(kToneSeconds * kRate);
        while (!stopping_) {
            int error = 0;
            const pa_usec_t latency = pa_simple_get_latency(sound_, &error);
            latencySum_ += double(latency);
            ++latencies_;
            const auto heard = StimulusClock::now() + std::chrono::microseconds(latency);
            std::fill(block.begin(), block.end(), 0.0f);
            int from = kBlock;
            // A new tone is considered only when none is playing, so an instant that falls within
            // a tone waits for a block after its end and counts as late.
            if (toneSample < 0 && next < instants_.size()) {
                const double ahead = std::chrono::duration<double>(instants_[next] - heard).count();
                if (ahead < double(kBlock) / kRate) {
                    // An instant 2 ms ahead starts the tone at sample 96; one already past starts
                    // it at sample 0. Just under 5 ms ahead can round to 240, which leaves this
                    // block silent and begins the tone with the next.
                    from = std::max(0, int(std::lround(ahead * kRate)));
                    maxToneError_ = std::max(maxToneError_, std::max(0.0, -ahead));
                    toneErrors_.push_back(std::max(0.0, -ahead));
                    toneSample = 0;
                    ++next;
                }
            } else if (toneSample >= 0) {
                from = 0;
            }
            for (int i = from; i < kBlock && toneSample >= 0; ++i, ++toneSample) {
                if (toneSample >= toneLength) {
                    toneSample = -1;
                    break;
                }
                // One period is 48 samples, and the phase counts from the tone's own start, so it
                // begins at zero and runs on unbroken across blocks.
                block[size_t(i)] = float(
                    0.8 * std::sin(2 * std::numbers::pi * 1000.0 * double(toneSample) / kRate));
            }
            // The write blocks while the buffer is full, which is what paces this loop. A failure
            // ends the tones only; the flashes go on.
            if (pa_simple_write(sound_, block.data(), block.size() * sizeof(float), &error) < 0) {
                std::fprintf(stderr, "flash and tone: tone stream: %s\n", pa_strerror(error));
                return;
            }
        }
    }

    std::string display_;
    std::string speakers_;
    int width_;
    int height_;
    std::vector<StimulusClock::time_point> instants_;
    std::atomic<bool> stopping_{false};
    pa_simple* sound_ = nullptr;
    Display* dpy_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    std::thread sounding_;
    std::thread flashing_;
    double latencySum_ = 0;
    long latencies_ = 0;
    double maxToneError_ = 0;
    std::vector<double> toneErrors_;  // how late each tone began, in order
};

FlashToneStimulus::FlashToneStimulus(std::string display, std::string speakers, int width,
                                     int height, std::vector<StimulusClock::time_point> instants)
    : d_(std::make_unique<Impl>(std::move(display), std::move(speakers), width, height,
                                std::move(instants))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it; that destructor stops the
// threads.
FlashToneStimulus::~FlashToneStimulus() = default;

bool FlashToneStimulus::start() {
    return d_->start();
}

void FlashToneStimulus::stop() {
    d_->stop();
}

double FlashToneStimulus::meanLatencyMs() const {
    return d_->meanLatencyMs();
}

double FlashToneStimulus::maxToneErrorMs() const {
    return d_->maxToneErrorMs();
}

std::vector<double> FlashToneStimulus::toneErrorsMs() const {
    return d_->toneErrorsMs();
}

}  // namespace sx::test
