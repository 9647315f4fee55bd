/*
 * Answers questions about sound devices, changes their volume and mute, and meters a microphone,
 * all through PulseAudio's asynchronous client library. A caller locks a connection's loop, starts
 * an operation and sleeps until a callback on the loop's thread wakes it, which makes the calls
 * synchronous with a time limit. Queries and changes share one control connection that is reopened
 * when it is no longer ready, while the level meter has a connection of its own. Callbacks write
 * into objects on the waiting caller's stack, so an operation must be finished or cancelled before
 * that caller returns.
 */
#include "platform/audio/PulseAudioDevices.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace sx {

// One threaded main loop with one context on it. Every member but the
// destructor is called with the loop's lock held (a Lock in scope).
class PulseConnection {
public:
    // Holds the loop's lock for a scope, which keeps the loop's thread from running callbacks
    // meanwhile. Not for use inside a callback: that runs on the loop's thread with the lock
    // already held. The connection must outlive the Lock.
    class Lock {
    public:
        explicit Lock(PulseConnection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Connected and ready, or null with `error` saying why.
    static std::unique_ptr<PulseConnection> open(const std::string& server, const char* client,
                                                 double timeoutSeconds, std::string& error);
    PulseConnection() = default;
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return context_; }
    pa_threaded_mainloop* loop() const { return loop_; }
    bool ready() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }
    // The context keeps just its latest error, so ask before another request is made on it.
    std::string lastError() const { return pa_strerror(pa_context_errno(context_)); }

    // Waits on the loop until `done` holds, the context fails or the time is
    // up; answers whether `done` holds.
    bool waitFor(const std::function<bool()>& done, double timeoutSeconds);
    // Waits for the operation (which it releases) to complete; false when
    // it failed, was cancelled or did not finish in time (it is then
    // cancelled, so that its callback never sees a finished wait).
    bool await(pa_operation* op, double timeoutSeconds);

    // The 0 means that the signalling thread does not wait to be acknowledged. With 1 the loop's
    // thread would block until the waiter accepts the signal, which waitFor() does not do.
    static void signal(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    // Whether the loop's thread runs. The destructor needs it, since a connection can fail before
    // its thread exists and must then be freed without locking or stopping.
    bool started_ = false;
};

// Builds the connection step by step. On each failure the half-built object is destroyed on
// return, and its destructor copes with whatever is still null or not started.
std::unique_ptr<PulseConnection> PulseConnection::open(const std::string& server,
                                                       const char* client, double timeoutSeconds,
                                                       std::string& error) {
    auto c = std::make_unique<PulseConnection>();
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) {
        error = "no main loop";
        return nullptr;
    }
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), client);
    if (!c->context_) {
        error = "no context";
        return nullptr;
    }
    // Set before connecting, so that no change of state goes unnoticed. The callback merely wakes
    // the waiter, which then looks at the state itself.
    pa_context_set_state_callback(
        c->context_,
        [](pa_context*, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); },
        c->loop_);
    // Never start a server: one that is not running is an answer, not a
    // reason to spawn the user's sound system from the settings window.
    if (pa_context_connect(c->context_, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = pa_strerror(pa_context_errno(c->context_));
        return nullptr;
    }
    // Up to here no other thread knows the context, so no lock was needed. Once the loop's thread
    // runs, each use of the context takes one.
    if (pa_threaded_mainloop_start(c->loop_) < 0) {
        error = "the main loop's thread did not start";
        return nullptr;
    }
    c->started_ = true;
    // Declared after c, so on a failed return the lock is released before c is destroyed. The
    // destructor joins the loop's thread, which could not finish while this lock is held.
    Lock lock(*c);
    if (!c->waitFor([&] { return c->ready(); }, timeoutSeconds)) {
        // A context still in a good state was merely too slow; otherwise it failed and its own
        // error says why.
        error = PA_CONTEXT_IS_GOOD(pa_context_get_state(c->context_)) ? "no answer in time"
                                                                      : c->lastError();
        return nullptr;
    }
    return c;
}

// Must run without the lock and off the loop's thread, because it waits for that thread to end.
PulseConnection::~PulseConnection() {
    if (context_) {
        if (started_) pa_threaded_mainloop_lock(loop_);
        // Disconnecting changes the state, which would call the callback once more during
        // teardown.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        // Released before the loop is stopped: stopping waits for the thread, and the thread needs
        // this lock to leave its loop.
        if (started_) pa_threaded_mainloop_unlock(loop_);
    }
    if (loop_) {
        // Joins the loop's thread: nothing of this connection runs after.
        if (started_) pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
}

// Needs the lock. The wait gives the lock up while asleep and holds it again on return, so
// callbacks run only during the sleep and `done` can read what they wrote. A wake-up proves
// nothing by itself, so the conditions are tested again each time.
bool PulseConnection::waitFor(const std::function<bool()>& done, double timeoutSeconds) {
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rang = false;
    } alarm{loop_};
    // The time limit is an event on the same loop that wakes the waiter like any other callback.
    // 2.5 seconds become 2,500,000 microseconds from now; a negative limit counts as zero.
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + pa_usec_t(std::max(0.0, timeoutSeconds) * PA_USEC_PER_SEC),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* a = static_cast<Alarm*>(data);
            a->rang = true;
            signal(a->loop);
        },
        &alarm);
    // Without a timer the wait could last forever, so the answer is simply how things stand now.
    if (!timer) return done();
    while (!done() && !alarm.rang && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        pa_threaded_mainloop_wait(loop_);
    // The event points at the alarm on this stack, so it must be gone before the return. The lock
    // keeps it from firing in between.
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    // Asked again, so that an answer arriving together with the alarm still counts.
    return done();
}

// Needs the lock and takes over the caller's reference to the operation. A null operation means
// that the request was not even made. The query and success callbacks in use here do not wake
// anyone themselves; the state callback set below does.
bool PulseConnection::await(pa_operation* op, double timeoutSeconds) {
    if (!op) return false;
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); },
        loop_);
    // The result is not needed, because the operation's state is read afresh below; that also
    // covers an operation cancelled by a failing context.
    waitFor([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutSeconds);
    // The operation's callback holds pointers into the caller's stack. Left running, it could
    // write there after the caller has returned.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    const bool finished = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return finished;
}

namespace {

// What one query learns of a device.
struct DeviceState {
    AudioDeviceInfo info;
    // Kept per channel and not as one number, since setting a volume has to preserve the balance.
    pa_cvolume volume{};
    bool muted = false;
};

// The answer of an introspection query: the devices met, or a failure.
struct Query {
    std::vector<DeviceState> found;
    bool failed = false;
    // Taken inside the callback, before a later request can replace the context's error.
    int error = PA_OK;
};

const char* scopeName(AudioScope scope) {
    return scope == AudioScope::Input ? "input" : "output";
}

// The hardware flag outweighs the class, and a device that states no class counts as real.
bool isVirtualClass(const pa_proplist* props, bool hardware) {
    if (hardware) return false;
    const char* cls = pa_proplist_gets(props, PA_PROP_DEVICE_CLASS);
    return cls && (std::strcmp(cls, "abstract") == 0 || std::strcmp(cls, "monitor") == 0);
}

// Serves sources and sinks alike, whose info structs name these fields the same. The library calls
// it once per device with eol 0 and then once with a positive eol for the end, or a negative one
// for failure. The info is valid only during the call, so its texts are copied.
template <typename Info>
void collect(Query& q, const Info* info, int eol, bool isVirtual) {
    if (eol < 0) {
        q.failed = true;
        return;
    }
    if (eol > 0 || !info) return;
    DeviceState d;
    d.info.id = info->index;
    d.info.uid = info->name ? info->name : "";
    d.info.name = info->description ? info->description : "";
    d.info.isVirtual = isVirtual;
    d.volume = info->volume;
    d.muted = info->mute != 0;
    q.found.push_back(std::move(d));
}

void onSource(pa_context* c, const pa_source_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol < 0) q->error = pa_context_errno(c);
    // The closing call carries no info, hence the test first. A monitor of an output is virtual
    // whatever its flags say.
    const bool isVirtual =
        info && (info->monitor_of_sink != PA_INVALID_INDEX ||
                 isVirtualClass(info->proplist, (info->flags & PA_SOURCE_HARDWARE) != 0));
    collect(*q, info, eol, isVirtual);
}

void onSink(pa_context* c, const pa_sink_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol < 0) q->error = pa_context_errno(c);
    const bool isVirtual =
        info && isVirtualClass(info->proplist, (info->flags & PA_SINK_HARDWARE) != 0);
    collect(*q, info, eol, isVirtual);
}

void onSuccess(pa_context*, int success, void* data) {
    *static_cast<bool*>(data) = success != 0;
}

// The channel volumes whose average is `target`, keeping the balance.
pa_cvolume withAverage(pa_cvolume current, float target) {
    // Example: channels at 60% and 20% average 40%. A target of 80% doubles both, to 120% and 40%,
    // so a single channel may pass full scale while the average meets the target.
    const double wanted = std::clamp(double(target), 0.0, 1.0) * PA_VOLUME_NORM;
    const double average = pa_cvolume_avg(&current);
    for (uint8_t i = 0; i < current.channels; ++i) {
        // With all channels at zero there is no balance to keep and nothing to divide by, so each
        // gets the target itself.
        const double v = average > 0 ? current.values[i] * wanted / average : wanted;
        current.values[i] = pa_volume_t(std::lround(std::min(v, double(PA_VOLUME_MAX))));
    }
    return current;
}

}  // namespace

// State of one running meter. Its address is the callbacks' data, so the object must stay in place
// while the stream exists. gain and alive are atomic because the loop's thread and the caller's
// thread both use them; onLevel is set before the stream exists and left alone after.
struct PulseAudioDevices::Meter {
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    std::function<void(double)> onLevel;
    std::atomic<double> gain{1};
    std::atomic<bool> alive{false};
    std::string uid;

    ~Meter() {
        if (!connection) return;
        {
            // Taking the lock waits for a callback in progress, so a level being delivered is
            // finished first. An onLevel that itself waits for the stopping thread would therefore
            // block both.
            PulseConnection::Lock lock(*connection);
            if (stream) {
                // The callbacks go first, so that disconnecting does not call back into an object
                // being destroyed.
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
        }
        // Done by hand, with the lock released, so that the loop's thread has ended before the
        // other members go. Left to the compiler, the connection would be destroyed last, as it is
        // declared first.
        connection.reset();
    }

    static void onState(pa_stream* s, void* data) {
        auto* m = static_cast<Meter*>(data);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY) {
            m->alive = true;
        } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            // The exchange makes the warning appear once, and only for a meter that was running. A
            // failure while opening is reported by startLevelMeter().
            if (m->alive.exchange(false))
                qWarning("The level meter stopped: %s",
                         pa_strerror(pa_context_errno(pa_stream_get_context(s))));
        }
        // Wakes startLevelMeter(), which waits for the stream to leave its creating state.
        PulseConnection::signal(m->connection->loop());
    }

    // Peak detection leaves one sample per fragment, the loudest of its span;
    // a read may hold several when the thread was late, and the loudest wins.
    static void onRead(pa_stream* s, size_t, void* data) {
        auto* m = static_cast<Meter*>(data);
        // Below any real level, so it marks that nothing was read. Silence gives 0 and is still
        // delivered.
        double peak = -1;
        while (pa_stream_readable_size(s) > 0) {
            const void* bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(s, &bytes, &length) < 0) {
                qWarning("The level meter could not read: %s",
                         pa_strerror(pa_context_errno(pa_stream_get_context(s))));
                return;
            }
            // Nothing is buffered, so there is nothing to drop either. A hole differs: it has a
            // length but no bytes, and must be dropped to move on.
            if (length == 0) break;
            // A hole (no data for the span) carries no level.
            if (bytes) {
                const size_t count = length / sizeof(float);
                for (size_t i = 0; i < count; ++i) {
                    float sample;
                    std::memcpy(&sample, static_cast<const char*>(bytes) + i * sizeof(float),
                                sizeof sample);
                    // Samples swing both ways, so -0.6 is louder than 0.4. NaN and infinities are
                    // skipped, as they would spoil the maximum.
                    if (std::isfinite(sample)) peak = std::max(peak, double(std::fabs(sample)));
                }
            }
            pa_stream_drop(s);
        }
        // A peak of 0.6 with gain 0.5 is delivered as 0.3. onLevel runs on the loop's thread with
        // the lock held, so it should be brief and must not stop the meter.
        if (peak >= 0 && m->onLevel) m->onLevel(peak * m->gain.load());
    }
};

// Opens nothing yet; the first call that needs the server connects. An empty server name leaves
// the choice to the library.
PulseAudioDevices::PulseAudioDevices(std::string server, double timeoutSeconds)
    : server_(std::move(server)), timeout_(timeoutSeconds) {}

PulseAudioDevices::~PulseAudioDevices() {
    stopLevelMeter();
}

// Gives the shared connection, replacing one whose context is no longer ready. The pointer holds
// until the next call, which may replace it. While the server is away each call tries again and
// may take up to the timeout.
PulseConnection* PulseAudioDevices::control() {
    if (control_) {
        // The inner scope ends the lock before control_ is reset below, since destroying a
        // connection needs the lock free.
        PulseConnection::Lock lock(*control_);
        if (control_->ready()) return control_.get();
    }
    control_.reset();
    std::string error;
    control_ = PulseConnection::open(server_, "Scribbix audio settings", timeout_, error);
    if (!control_) qWarning("The sound server could not be reached: %s", error.c_str());
    return control_.get();
}

namespace {

// One device, or all of a scope; nothing (with a warning) when the server
// could not be asked. A device that is not there is an empty answer.
std::optional<std::vector<DeviceState>> query(PulseConnection* c, double timeout, AudioScope scope,
                                              std::optional<uint32_t> id) {
    // control() has already warned about this.
    if (!c) return std::nullopt;
    PulseConnection::Lock lock(*c);
    Query q;
    pa_operation* op = nullptr;
    if (scope == AudioScope::Input)
        op = id ? pa_context_get_source_info_by_index(c->context(), *id, onSource, &q)
                : pa_context_get_source_info_list(c->context(), onSource, &q);
    else
        op = id ? pa_context_get_sink_info_by_index(c->context(), *id, onSink, &q)
                : pa_context_get_sink_info_list(c->context(), onSink, &q);
    // After this the operation is over or cancelled, so nothing writes to q any more and it can be
    // read and moved from.
    const bool finished = c->await(op, timeout);
    // Tested before the general failure: asking for an index that no longer exists is reported as
    // an error, yet here it means an empty answer.
    if (q.failed && q.error == PA_ERR_NOENTITY) return std::vector<DeviceState>{};
    if (!finished || q.failed) {
        qWarning("The sound server did not list the %s devices: %s", scopeName(scope),
                 finished || !c->ready() ? c->lastError().c_str() : "no answer in time");
        return std::nullopt;
    }
    return std::move(q.found);
}

}  // namespace

// Virtual devices stay in the list with their mark; leaving them out is up to the caller.
std::optional<std::vector<AudioDeviceInfo>> PulseAudioDevices::devices(AudioScope scope) {
    auto states = query(control(), timeout_, scope, std::nullopt);
    if (!states) return std::nullopt;
    std::vector<AudioDeviceInfo> result;
    result.reserve(states->size());
    for (auto& s : *states) result.push_back(std::move(s.info));
    return result;
}

AudioControlState PulseAudioDevices::volumeControl(uint32_t id, AudioScope scope) {
    // Every device of the server has a volume and a mute it lets us set
    // (in software where the hardware has none).
    auto states = query(control(), timeout_, scope, id);
    // Both an unreachable server and a device that is gone read as no control.
    const bool present = states && !states->empty();
    return {present, present};
}

AudioControlState PulseAudioDevices::muteControl(uint32_t id, AudioScope scope) {
    return volumeControl(id, scope);
}

std::optional<float> PulseAudioDevices::volume(uint32_t id, AudioScope scope) {
    auto states = query(control(), timeout_, scope, id);
    if (!states || states->empty()) return std::nullopt;
    // The average over the channels, with PA_VOLUME_NORM as 1: 32768 of 65536 gives 0.5, and an
    // amplified device gives more than 1.
    return float(double(pa_cvolume_avg(&states->front().volume)) / PA_VOLUME_NORM);
}

std::optional<bool> PulseAudioDevices::muted(uint32_t id, AudioScope scope) {
    auto states = query(control(), timeout_, scope, id);
    if (!states || states->empty()) return std::nullopt;
    return states->front().muted;
}

// Reads the channel volumes first, because the server is given all channels at once and
// withAverage() needs the old ones for the balance.
bool PulseAudioDevices::setVolume(uint32_t id, AudioScope scope, float volume) {
    PulseConnection* c = control();
    auto states = query(c, timeout_, scope, id);
    if (!states) return false;
    if (states->empty()) {
        qWarning("The %s device %u is gone; its volume was not set", scopeName(scope), id);
        return false;
    }
    const pa_cvolume target = withAverage(states->front().volume, volume);
    // query() has released its own lock by now. c is not null here, since query() gives nothing
    // for a null connection.
    PulseConnection::Lock lock(*c);
    bool confirmed = false;
    pa_operation* op =
        scope == AudioScope::Input
            ? pa_context_set_source_volume_by_index(c->context(), id, &target, onSuccess,
                                                    &confirmed)
            : pa_context_set_sink_volume_by_index(c->context(), id, &target, onSuccess, &confirmed);
    // Two separate answers: await() says that a reply came in time, and confirmed says that the
    // server agreed.
    if (!c->await(op, timeout_) || !confirmed) {
        qWarning("The sound server did not set the volume of %s device %u: %s", scopeName(scope),
                 id, c->lastError().c_str());
        return false;
    }
    return true;
}

// Needs no query first, as mute has no previous state to preserve. A device that is gone shows up
// as a refused request.
bool PulseAudioDevices::setMute(uint32_t id, AudioScope scope, bool muted) {
    PulseConnection* c = control();
    if (!c) return false;
    PulseConnection::Lock lock(*c);
    bool confirmed = false;
    pa_operation* op =
        scope == AudioScope::Input
            ? pa_context_set_source_mute_by_index(c->context(), id, muted, onSuccess, &confirmed)
            : pa_context_set_sink_mute_by_index(c->context(), id, muted, onSuccess, &confirmed);
    if (!c->await(op, timeout_) || !confirmed) {
        qWarning("The sound server did not %s %s device %u: %s", muted ? "mute" : "unmute",
                 scopeName(scope), id, c->lastError().c_str());
        return false;
    }
    return true;
}

// The new meter stays local until it runs, so each early return destroys it and leaves no meter at
// all; the previous one is stopped in any case.
bool PulseAudioDevices::startLevelMeter(const std::string& uid, double gain,
                                        std::function<void(double level)> onLevel) {
    stopLevelMeter();
    auto meter = std::make_unique<Meter>();
    // Filled in before the stream exists, because its callbacks read these fields from another
    // thread.
    meter->onLevel = std::move(onLevel);
    meter->gain = gain;
    meter->uid = uid;
    std::string error;
    meter->connection = PulseConnection::open(server_, "Scribbix level meter", timeout_, error);
    if (!meter->connection) {
        qWarning("The level meter could not reach the sound server: %s", error.c_str());
        return false;
    }
    PulseConnection& c = *meter->connection;
    {
        PulseConnection::Lock lock(c);
        // 25 peaks a second, mono: enough for a meter, and the server does
        // the peak finding, so we wake only for each finished peak.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 25, 1};
        meter->stream = pa_stream_new(c.context(), "Microphone level", &spec, nullptr);
        if (!meter->stream) {
            qWarning("The level meter could not make its stream: %s", c.lastError().c_str());
            return false;
        }
        // Both are set before connecting, so the change to ready cannot slip by.
        pa_stream_set_state_callback(meter->stream, &Meter::onState, meter.get());
        pa_stream_set_read_callback(meter->stream, &Meter::onRead, meter.get());
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);  // the server's choice, but for...
        attr.fragsize = sizeof(float);          // ...one peak per read
        // DONT_MOVE ties the stream to the chosen microphone; otherwise the server could move it
        // to another, and the meter would show the wrong one. ADJUST_LATENCY lets the small
        // fragment size shape the source's latency too, so peaks arrive promptly.
        const auto flags = pa_stream_flags_t(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY |
                                             PA_STREAM_DONT_MOVE);
        // The wait ends as soon as the stream is no longer being created, which includes failure,
        // so the state is checked once more for ready.
        const bool started =
            pa_stream_connect_record(meter->stream, uid.c_str(), &attr, flags) == 0 &&
            c.waitFor([&] { return pa_stream_get_state(meter->stream) != PA_STREAM_CREATING; },
                      timeout_) &&
            pa_stream_get_state(meter->stream) == PA_STREAM_READY;
        if (!started) {
            qWarning("The level meter could not open the microphone: %s",
                     pa_stream_get_state(meter->stream) == PA_STREAM_CREATING
                         ? "no answer in time"
                         : c.lastError().c_str());
            // The stream may still be connecting; the Meter's destructor
            // takes it down under the lock, after this one is released.
            meter->alive = false;
        } else {
            meter->alive = true;
        }
    }
    // Read after the lock is released, so a stream that died in the meantime counts as not
    // started.
    if (!meter->alive) return false;
    // Moves only the pointer; the Meter stays at the address that the callbacks hold.
    meter_ = std::move(meter);
    return true;
}

// Takes no lock, as the gain is atomic; the next read uses it. Without a meter the value is
// dropped, and the next start brings its own.
void PulseAudioDevices::setLevelMeterGain(double gain) {
    if (meter_) meter_->gain = gain;
}

void PulseAudioDevices::stopLevelMeter() {
    if (!meter_) return;
    // Called from onLevel, this would make the loop's thread wait for its own end.
    Q_ASSERT(!pa_threaded_mainloop_in_thread(meter_->connection->loop()));
    meter_.reset();
}

// Turns false by itself when the server ends the stream, although the Meter is kept until the next
// stop or start.
bool PulseAudioDevices::levelMeterRunning() const {
    return meter_ && meter_->alive;
}

std::unique_ptr<AudioDevices> makeSystemAudioDevices() {
    return std::make_unique<PulseAudioDevices>();
}

}  // namespace sx
