/*
 * Accepts client channels, answers their requests from the tablets' interface and sends
 * notifications to registered clients. Connections are kept by channel serial; the client list and
 * the counts by process and by user mirror that map and must change together with it. A message
 * passes receive(), its process's budget, the decoder and HandleMessage(), and its answer goes
 * back on the same channel. Timers resume processes that went over budget, reopen the listener
 * after a refusal, close idle connections and report withheld log lines.
 */
#include "tabletservice/service/TabletService.h"

#include <QByteArray>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/XmlPropertyList.h"

namespace sx {
namespace {

// Settings dictionaries are small; a client's document is held to these.
PropertyListLimits payloadLimits() {
    PropertyListLimits limits;
    limits.maxBytes = kMaxServiceMessageBytes;
    limits.maxDepth = 8;
    limits.maxElements = 4096;
    limits.maxDecodedBytes = kMaxServiceMessageBytes;
    return limits;
}

// The pattern must take exactly one unsigned long. Text beyond 95 characters is cut off.
std::string format(const char* pattern, unsigned long value) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::milliseconds millisecondsOf(double seconds) {
    // Rounds up and never gives 0: 0.0101 s becomes 11 ms and 0 s becomes 1 ms. Rounding down
    // could fire a timer before the wait is over, and an interval of 0 would keep the loop busy.
    return std::chrono::milliseconds(std::max<int64_t>(1, int64_t(std::ceil(seconds * 1000))));
}

std::string channelName(uint64_t connection) {
    return "channel " + std::to_string(connection);
}

// How long a refused connection stops the service accepting: long enough
// that a process connecting without end is refused a few hundred times a
// second at most, short enough that a client starting meanwhile hardly
// notices.
constexpr double kAcceptHoldSeconds = 0.01;

std::unique_ptr<QTimer> singleShotTimer(std::function<void()> fire) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, std::move(fire));
    return timer;
}

}  // namespace

// The budget and the log limiter both run on the steady clock, so setting the system's time
// neither grants nor withholds allowance.
TabletService::TabletService(const ServiceDiagnostics& diagnostics, TabletServiceDevices& devices,
                             TabletServiceOptions options)
    : diagnostics_(diagnostics),
      devices_(devices),
      options_(std::move(options)),
      budget_(options_.requestsPerSecond, options_.requestBurst, steadySeconds),
      log_(options_.logLinesPerWindow, options_.logWindowSeconds, steadySeconds,
           [](const std::string& line) { qWarning("%s", line.c_str()); }) {
    resume_ = singleShotTimer([this] { resumeProcesses(); });
    acceptHold_ = singleShotTimer([this] {
        if (listener_) listener_->resumeAccepting();
    });
    // Rearms itself: scheduleLogFlush() starts this timer again as long as the limiter names a
    // next time.
    logFlush_ = singleShotTimer([this] { scheduleLogFlush(); });
    idleSweep_ = std::make_unique<QTimer>();
    QObject::connect(idleSweep_.get(), &QTimer::timeout, [this] { closeIdle(); });
}

TabletService::~TabletService() {
    // The listener first, so that no channel arrives while the others go.
    listener_.reset();
    clients_.clear();
    connections_.clear();
    // What was left out of the log is said before the service goes.
    log_.flushAll();
}

TabletService::HostPortResult TabletService::CreateHostPort(const std::filesystem::path& path) {
    if (path.empty()) {
        diagnostics_.print(0, "Can't create CFMessagePort : Host Port");
        return HostPortResult::Failed;
    }
    LocalMessageChannelOptions channel;
    channel.port.maxMessageBytes = kMaxServiceMessageBytes + kServiceMessageHeaderBytes;
    channel.port.credentials = options_.credentials;
    channel.maxQueuedBytes = options_.maxQueuedBytes;
    // The channel's own log lines go through warn() too, so they count against the peer's process.
    // Peers without credentials share process 0.
    channel.log = [this](const std::optional<PeerCredentials>& peer, const std::string& line) {
        warn(peer ? peer->pid : 0, line);
    };
    Error error;
    listener_ = LocalMessageListener::listen(
        path, [this](std::unique_ptr<LocalMessageChannel> c) { accept(std::move(c)); }, channel,
        &error);
    if (listener_) {
        // Often enough that an idle connection goes within a quarter of the
        // time it was given.
        idleSweep_->start(millisecondsOf(std::max(options_.idleSeconds / 4, 0.01)));
        return HostPortResult::Created;
    }
    // A port already in use gets its own result and no diagnostic, so the caller can tell a second
    // instance from a real failure.
    if (error.code == EADDRINUSE) return HostPortResult::AnotherInstance;
    diagnostics_.print(0, "Can't create CFMessagePort : Host Port");
    return HostPortResult::Failed;
}

// An empty string means that the connection may stay. The new connection is not counted yet, hence
// >=: with a limit of 8 and 8 open, the ninth is refused.
std::string TabletService::refusalOf(const std::optional<PeerCredentials>& peer) const {
    if (connections_.size() >= options_.maxConnections)
        return std::to_string(connections_.size()) + " are connected already";
    const auto it = connectionsOfProcess_.find(peer ? peer->pid : 0);
    if (it != connectionsOfProcess_.end() && it->second >= options_.maxConnectionsPerProcess)
        return "it has " + std::to_string(it->second) + " connections already";
    return {};
}

void TabletService::accept(std::unique_ptr<LocalMessageChannel> channel) {
    const std::optional<PeerCredentials> peer = channel->peer();
    const int64_t process = peer ? peer->pid : 0;
    if (const std::string refusal = refusalOf(peer); !refusal.empty()) {
        warn(process, "TabletService: refused a client (process " + std::to_string(process) +
                          "): " + refusal);
        // The refused channel has no handlers and no record; it is destroyed when this function
        // returns.
        holdListener();
        return;
    }
    // The handlers keep the serial rather than a reference to the record, so an event for a
    // connection already removed finds nothing and is ignored.
    const uint64_t id = channel->serial();
    channel->setMessageHandler([this, id](const Bytes& bytes) { receive(id, bytes); });
    channel->setClosedHandler([this, id](const std::string& why) { OnClientInvalidated(id, why); });
    Connection& c = connections_[id];
    c.channel = std::move(channel);
    c.process = process;
    c.user = peer ? peer->uid : 0;
    c.lastHeard = steadySeconds();
    // OnClientInvalidated() takes this back. A connection removed by another way would use up its
    // process's allowance for good.
    ++connectionsOfProcess_[process];
    // A connection is work too; one that finds its process out of budget
    // waits with the others of that process.
    if (!budget_.take(process) || paused_.count(process)) pauseProcess(process);
}

void TabletService::holdListener() {
    if (!listener_) return;
    listener_->pauseAccepting();
    // Starting a running timer restarts it, so accepting resumes 10 ms after the latest refusal.
    acceptHold_->start(millisecondsOf(kAcceptHoldSeconds));
}

void TabletService::receive(uint64_t connection, const Bytes& bytes) {
    auto from = connections_.find(connection);
    if (from == connections_.end()) return;
    const int64_t process = from->second.process;
    from->second.lastHeard = steadySeconds();
    // This one was read already and is answered; the process's next ones
    // wait until it is within its budget again.
    if (!budget_.take(process)) pauseProcess(process);
    const auto message = decodeServiceMessage(bytes);
    // Replies and notifications are valid messages but not for the service to receive; like
    // undecodable bytes, they end the connection without an answer.
    if (!message || message->kind != ServiceMessageKind::Request) {
        warn(process, "TabletService: " + channelName(connection) + " sent " +
                          std::to_string(bytes.size()) + " bytes that are no request; closing it");
        OnClientInvalidated(connection, "it broke the protocol");
        return;
    }
    const std::optional<Bytes> reply = HandleMessage(connection, message->id, message->payload);
    // Looked up again, because handling the request runs other code, and the earlier iterator is
    // not relied on across it.
    auto it = connections_.find(connection);
    if (it == connections_.end() || !it->second.channel->isOpen()) return;
    // The id and sequence are echoed; the client finds its waiting request by the sequence.
    const ServiceMessage answer{reply ? ServiceMessageKind::Reply : ServiceMessageKind::NoReply,
                                message->id, message->sequence, reply};
    if (it->second.channel->send(encodeServiceMessage(answer)) ==
        LocalMessageChannel::SendResult::Overflow)
        dropClient(connection, "it does not read its replies");
}

std::optional<Bytes> TabletService::HandleMessage(uint64_t connection, int32_t id,
                                                  const std::optional<Bytes>& payload) {
    // Just two requests make sense without a payload. Any other id, registration included, gets
    // "no reply" here without a log line.
    if (!payload) {
        if (id == kMsgGetDeviceCount) return encodeInt32(devices_.deviceCount());
        if (id == kMsgGetEraserMode) return encodeInt32(devices_.eraserMode());
        return std::nullopt;
    }
    switch (id) {
        case kMsgRegisterClient:
            return registerClient(connection, *payload);
        // These two are answered with a payload as well, and its content is ignored.
        case kMsgGetDeviceCount:
            return encodeInt32(devices_.deviceCount());
        case kMsgGetEraserMode:
            return encodeInt32(devices_.eraserMode());
        case kMsgGetDeviceInfo: {
            const auto index = decodeInt32(*payload);
            // The upper bound is exclusive: with two tablets, 0 and 1 pass and 2 gets no reply.
            if (!index || *index < 0 || *index >= devices_.deviceCount()) return std::nullopt;
            const auto info = devices_.deviceInfo(*index);
            if (!info) return std::nullopt;
            Bytes xml = encodeXmlPropertyList(*info);
            // The limit is on the payload alone, without the header. The client's channel is set
            // to the same size, so a larger document is not sent.
            if (xml.empty() || xml.size() > kMaxServiceMessageBytes) {
                warn(processOf(connection), "TabletService: the device information of tablet " +
                                                std::to_string(*index) + " cannot be sent (" +
                                                std::to_string(xml.size()) + " bytes)");
                return std::nullopt;
            }
            return xml;
        }
        case kMsgSetDeviceSettings: {
            const auto settings = dictionaryPayload(connection, id, *payload);
            if (!settings) return std::nullopt;
            // A missing or non-integer handle stays 0 and is looked up like any other; the devices
            // decide whether it names a tablet.
            int64_t ioService = 0;
            if (auto it = settings->find("ioService"); it != settings->end())
                ioService = it->second.asInteger().value_or(0);
            std::string why;
            const std::string tablet =
                "TabletService: settings for tablet " + std::to_string(ioService);
            // The client gets "no reply" for each outcome, success included, so the log is where a
            // failure shows.
            switch (devices_.setDeviceSettings(ioService, *settings, &why)) {
                case TabletServiceDevices::SettingsOutcome::Applied:
                    break;
                case TabletServiceDevices::SettingsOutcome::NoSuchTablet:
                    warn(processOf(connection), tablet + " ignored: no such tablet");
                    break;
                case TabletServiceDevices::SettingsOutcome::Refused:
                    warn(processOf(connection), "TabletService: refused settings for tablet " +
                                                    std::to_string(ioService) + ": " + why);
                    break;
                case TabletServiceDevices::SettingsOutcome::SaveFailed:
                    warn(processOf(connection), tablet + " applied but not saved: " + why);
                    break;
            }
            return std::nullopt;
        }
        case kMsgGetFeatureReport:
        case kMsgSetFeatureReport: {
            auto request = FeatureReportRequest::decode(*payload);
            if (!request) {
                warn(processOf(connection), "TabletService: ignored request " + std::to_string(id) +
                                                ": " + std::to_string(payload->size()) +
                                                " bytes, not the 16 it takes");
                return std::nullopt;
            }
            if (id == kMsgGetFeatureReport) {
                // The data field holds 8 bytes, so a length of 9 is refused here, before the
                // devices are asked.
                if (request->length > request->data.size()) {
                    warn(processOf(connection),
                         "TabletService: refused to read " + std::to_string(request->length) +
                             " bytes of feature report " + std::to_string(request->reportId) +
                             " (at most 8)");
                    return std::nullopt;
                }
                if (!devices_.getFeatureReport(*request)) return std::nullopt;
                // All 8 bytes go back even for a shorter read; a length of 3 does not shorten the
                // reply.
                return Bytes(request->data.begin(), request->data.end());
            }
            (void)devices_.setFeatureReport(*request);
            return std::nullopt;
        }
        case kMsgPreferencePathA:
        case kMsgPreferencePathB: {
            // Read and looked up, as the design does; nothing follows from them.
            const auto values = dictionaryPayload(connection, id, *payload);
            if (!values) return std::nullopt;
            return std::nullopt;
        }
        default:
            diagnose(processOf(connection), 1, "Unknown Message received\n");
            warn(processOf(connection), "TabletService: ignored message " + std::to_string(id) +
                                            " with " + std::to_string(payload->size()) +
                                            " bytes: no such request");
            return std::nullopt;
    }
}

std::optional<PropertyValue::Dictionary> TabletService::dictionaryPayload(uint64_t connection,
                                                                          int32_t id,
                                                                          const Bytes& payload) {
    // Filled when decoding fails. A document that decodes to something other than a dictionary
    // gets its own wording in the warning.
    std::string why;
    auto value = decodeXmlPropertyList(payload, payloadLimits(), &why);
    if (value && value->asDictionary()) return std::move(*value->asDictionary());
    warn(processOf(connection), "TabletService: ignored request " + std::to_string(id) +
                                    ": its payload is no property-list dictionary (" +
                                    (value ? "another kind of value" : why) + ")");
    return std::nullopt;
}

// Has three results: none for a name that is not ASCII, eight zero bytes for a refusal, and the
// connection's serial as the handle on success.
std::optional<Bytes> TabletService::registerClient(uint64_t connection, const Bytes& payload) {
    const auto name = decodeAsciiString(payload);
    if (!name) return std::nullopt;
    Bytes handle(8, 0);
    const auto it = connections_.find(connection);
    const int64_t process = it != connections_.end() ? it->second.process : 0;
    std::optional<std::string> refusal;
    // The order counts: registrationRefusal() needs the record, so a missing connection must be
    // caught before it is dereferenced.
    if (!isValidClientPortName(*name))
        refusal = "its name is no client port name";
    else if (it == connections_.end())
        refusal = "no such connection";
    else
        refusal = registrationRefusal(it->second);
    // The name is cut to 64 bytes before it is encoded. Each byte can grow to three characters, so
    // at most 192 are logged, and a line feed shows as %0A.
    if (refusal) {
        // Whatever the name holds, it reaches a log only escaped.
        const QByteArray shown = QByteArray::fromStdString(*name).left(64).toPercentEncoding();
        diagnose(process, 1, "Can't create Remote CFMessagePort : Client Port\n");
        diagnose(process, 2, shown.toStdString() + "\n");
        warn(process, "TabletService: refused to register a client under the name \"" +
                          shown.toStdString() + "\" on " + channelName(connection) + ": " +
                          *refusal);
        return handle;
    }
    Connection& c = it->second;
    // A connection may register more than once and then has several entries here; a broadcast is
    // sent to it once for each.
    clients_.push_back({connection, *name});
    // Must come before the notification below, since NotifyClients() skips a connection with no
    // registrations.
    ++c.registrations;
    ++clientsOfUser_[c.user];
    // Sent before the reply, which receive() sends after this returns. The client therefore hears
    // of the devices while its registration request is still waiting.
    NotifyClients(connection, kNotifyDevicesChanged);
    diagnose(process, 1, "Create Remote CFMessagePort : Client Port\n");
    diagnose(process, 2, *name + "\n");
    // Lowest byte first: serial 0x0102 gives 02 01 and six zeros. The serial must not be 0, or the
    // client would read the handle as a refusal.
    for (int i = 0; i < 8; ++i) handle[size_t(i)] = uint8_t(connection >> (8 * i));
    return handle;
}

// None means that the registration may go ahead. The per-user count covers all the user's
// connections, so opening more of them does not raise that limit.
std::optional<std::string> TabletService::registrationRefusal(const Connection& c) const {
    if (c.registrations >= options_.maxRegistrationsPerConnection)
        return "the connection has registered " + std::to_string(c.registrations) +
               " times already";
    const auto listed = clientsOfUser_.find(c.user);
    if (listed != clientsOfUser_.end() && listed->second >= options_.maxClientsPerUser)
        return "user " + std::to_string(c.user) + " has " + std::to_string(listed->second) +
               " clients listed already";
    return std::nullopt;
}

void TabletService::NotifyClients(std::optional<uint64_t> connection, int32_t id,
                                  const std::optional<Bytes>& payload) {
    // Encoded once for all receivers. The sequence is 0 because a notification belongs to no
    // request.
    const Bytes message = encodeServiceMessage({ServiceMessageKind::Notification, id, 0, payload});
    if (connection) {
        // Straight to that client, whatever the length of the list.
        const auto it = connections_.find(*connection);
        // An unregistered connection gets no notification, even when it is addressed directly.
        if (it == connections_.end() || it->second.registrations == 0) return;
        if (it->second.channel->send(message) == LocalMessageChannel::SendResult::Overflow)
            dropClient(*connection, "it does not read its notifications");
        return;
    }
    // Sending never changes the list (a channel reports its close on a later
    // turn); the clients that overflow leave it once all have been sent to.
    std::vector<uint64_t> overflowed;
    for (const Client& client : clients_) {
        const auto it = connections_.find(client.connection);
        if (it == connections_.end() || !it->second.channel->isOpen()) continue;
        if (it->second.channel->send(message) == LocalMessageChannel::SendResult::Overflow)
            overflowed.push_back(client.connection);
    }
    // dropClient() erases from clients_, which would invalidate the loop above if called there.
    for (uint64_t c : overflowed) dropClient(c, "it does not read its notifications");
}

void TabletService::forgetRegistrations(uint64_t connection) {
    const auto it = connections_.find(connection);
    // Makes a second call harmless: once the count is 0 nothing is subtracted again.
    if (it == connections_.end() || it->second.registrations == 0) return;
    std::erase_if(clients_, [&](const Client& c) { return c.connection == connection; });
    auto& listed = clientsOfUser_[it->second.user];
    // The smaller of the two is taken so that the unsigned count cannot wrap below zero. A user
    // whose count reaches 0 is removed, which keeps the map to users with listed clients.
    listed -= std::min(listed, it->second.registrations);
    if (listed == 0) clientsOfUser_.erase(it->second.user);
    it->second.registrations = 0;
}

// Takes away the registrations but leaves the connection's record, which goes when
// OnClientInvalidated() runs. Until then later broadcasts pass it by, as it is no longer in the
// list.
void TabletService::dropClient(uint64_t connection, const char* why) {
    const auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    // Read before forgetRegistrations() sets it to 0, for the log line below.
    const size_t registrations = it->second.registrations;
    forgetRegistrations(connection);
    warn(it->second.process, "TabletService: dropped client " + channelName(connection) + " (" +
                                 std::to_string(registrations) + " registrations): " + why);
}

// The one place where a single connection is removed, whether its channel closed, it broke the
// protocol or it sat idle. A second call for the same serial finds no record and does nothing.
void TabletService::OnClientInvalidated(uint64_t connection, const std::string& why) {
    const auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    // Needs the record for its user and its count, so it must run before the erase below.
    forgetRegistrations(connection);
    // Copied, because the record is gone by the time the diagnostic is written.
    const int64_t process = it->second.process;
    if (auto open = connectionsOfProcess_.find(process);
        open != connectionsOfProcess_.end() && --open->second == 0)
        connectionsOfProcess_.erase(open);
    connections_.erase(it);
    // The serial is printed in upper-case hexadecimal: connection 26 shows as (1A).
    diagnose(process, 1, format("CFMessagPort Invalidate callback : (%lX)\n", connection));
    (void)why;
}

void TabletService::pauseProcess(int64_t process) {
    // Runs before the test for an already paused process, so that a connection accepted during the
    // pause is stopped as well.
    for (auto& [id, c] : connections_)
        if (c.process == process) c.channel->pauseReading();
    if (!paused_.insert(process).second) return;
    const double wait = budget_.wait(process);
    // One timer serves all paused processes and is moved only to an earlier time. With 500 ms
    // left, a new wait of 200 ms restarts it at 200; resumeProcesses() then sets it again for the
    // other process.
    if (!resume_->isActive() || millisecondsOf(wait).count() < resume_->remainingTime())
        resume_->start(millisecondsOf(wait));
}

// Resumes the processes whose wait is over and rearms the timer for the shortest wait left. With
// waits of 0, 0.3 and 0.2 s, the first resumes and the timer is set to 200 ms.
void TabletService::resumeProcesses() {
    std::optional<double> next;
    for (auto it = paused_.begin(); it != paused_.end();) {
        const double wait = budget_.wait(*it);
        if (wait > 0) {
            next = std::min(next.value_or(wait), wait);
            ++it;
            continue;
        }
        // The wait was ours: it does not count towards their idle time.
        const double now = steadySeconds();
        for (auto& [id, c] : connections_) {
            if (c.process != *it) continue;
            c.lastHeard = now;
            c.channel->resumeReading();
        }
        // erase() returns the next entry, so the loop advances here and in the branch above but
        // not in its header.
        it = paused_.erase(it);
    }
    if (next) resume_->start(millisecondsOf(*next));
}

void TabletService::closeIdle() {
    const double now = steadySeconds();
    // Collected first, because OnClientInvalidated() erases from the map this loop walks.
    // Registered connections are spared, as they may just listen, and so are paused ones, whose
    // silence is the service's doing.
    std::vector<uint64_t> idle;
    for (const auto& [id, c] : connections_)
        if (c.registrations == 0 && !c.channel->isReadingPaused() &&
            now - c.lastHeard >= options_.idleSeconds)
            idle.push_back(id);
    for (uint64_t id : idle) {
        // Logged before the removal; afterwards processOf() would give 0.
        warn(processOf(id), "TabletService: closed " + channelName(id) + " of process " +
                                std::to_string(processOf(id)) + ": it asked nothing for " +
                                std::to_string(int(options_.idleSeconds * 1000)) +
                                " ms and listens for nothing");
        OnClientInvalidated(id, "idle");
    }
}

// An unknown connection gives 0, the number that peers without credentials share in the log
// limiter.
int64_t TabletService::processOf(uint64_t connection) const {
    const auto it = connections_.find(connection);
    return it != connections_.end() ? it->second.process : 0;
}

// Each process has its own allowance, so a noisy one does not silence the others. When a line is
// withheld, the flush timer is started unless it is already running, so the limiter gets to report
// it later.
void TabletService::warn(int64_t process, const std::string& line) {
    if (log_.allow(process))
        qWarning("%s", line.c_str());
    else if (!logFlush_->isActive())
        scheduleLogFlush();
}

void TabletService::diagnose(int64_t process, int32_t threshold, std::string_view text) {
    // Tested first, so that a line the level would hide uses up none of the allowance shared with
    // warn().
    if (diagnostics_.debugLevel() <= threshold) return;
    if (log_.allow(process))
        diagnostics_.print(threshold, text);
    else if (!logFlush_->isActive())
        scheduleLogFlush();
}

void TabletService::scheduleLogFlush() {
    // When the limiter names no next time, the timer stays stopped until another line is withheld.
    if (const auto next = log_.flush()) logFlush_->start(millisecondsOf(*next));
}

// Names come in the order of registration, and one registered twice appears twice.
std::vector<std::string> TabletService::clientNames() const {
    std::vector<std::string> names;
    for (const Client& c : clients_) names.push_back(c.name);
    return names;
}

}  // namespace sx
