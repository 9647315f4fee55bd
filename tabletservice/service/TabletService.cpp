#include "tabletservice/service/TabletService.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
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

std::string format(const char* pattern, unsigned long value) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

TabletService::TabletService(const ServiceDiagnostics& diagnostics, TabletServiceDevices& devices,
                             TabletServiceOptions options)
    : diagnostics_(diagnostics), devices_(devices), options_(std::move(options)) {}

TabletService::~TabletService() {
    // The listener first, so that no channel arrives while the others go.
    listener_.reset();
    clients_.clear();
    connections_.clear();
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
    Error error;
    listener_ = LocalMessageListener::listen(
        path, [this](std::unique_ptr<LocalMessageChannel> c) { accept(std::move(c)); }, channel,
        &error);
    if (listener_) return HostPortResult::Created;
    if (error.code == EADDRINUSE) return HostPortResult::AnotherInstance;
    diagnostics_.print(0, "Can't create CFMessagePort : Host Port");
    return HostPortResult::Failed;
}

void TabletService::accept(std::unique_ptr<LocalMessageChannel> channel) {
    if (connections_.size() >= options_.maxConnections) {
        qWarning("TabletService: refused a client (process %lld): %zu are connected already",
                 static_cast<long long>(channel->peer() ? channel->peer()->pid : 0),
                 connections_.size());
        return;
    }
    const uint64_t id = channel->serial();
    channel->setMessageHandler([this, id](const Bytes& bytes) { receive(id, bytes); });
    channel->setClosedHandler([this, id](const std::string& why) { OnClientInvalidated(id, why); });
    connections_[id] = std::move(channel);
}

void TabletService::receive(uint64_t connection, const Bytes& bytes) {
    const auto message = decodeServiceMessage(bytes);
    if (!message || message->kind != ServiceMessageKind::Request) {
        qWarning("TabletService: channel %llu sent %zu bytes that are no request; closing it",
                 static_cast<unsigned long long>(connection), bytes.size());
        OnClientInvalidated(connection, "it broke the protocol");
        return;
    }
    const std::optional<Bytes> reply = HandleMessage(connection, message->id, message->payload);
    auto it = connections_.find(connection);
    if (it == connections_.end() || !it->second->isOpen()) return;
    const ServiceMessage answer{reply ? ServiceMessageKind::Reply : ServiceMessageKind::NoReply,
                                message->id, message->sequence, reply};
    if (it->second->send(encodeServiceMessage(answer)) == LocalMessageChannel::SendResult::Overflow)
        dropClient(connection, "it does not read its replies");
}

std::optional<Bytes> TabletService::HandleMessage(uint64_t connection, int32_t id,
                                                  const std::optional<Bytes>& payload) {
    if (!payload) {
        if (id == kMsgGetDeviceCount) return encodeInt32(devices_.deviceCount());
        if (id == kMsgGetEraserMode) return encodeInt32(devices_.eraserMode());
        return std::nullopt;
    }
    switch (id) {
        case kMsgRegisterClient:
            return registerClient(connection, *payload);
        case kMsgGetDeviceCount:
            return encodeInt32(devices_.deviceCount());
        case kMsgGetEraserMode:
            return encodeInt32(devices_.eraserMode());
        case kMsgGetDeviceInfo: {
            const auto index = decodeInt32(*payload);
            if (!index || *index < 0 || *index >= devices_.deviceCount()) return std::nullopt;
            const auto info = devices_.deviceInfo(*index);
            if (!info) return std::nullopt;
            Bytes xml = encodeXmlPropertyList(*info);
            if (xml.empty() || xml.size() > kMaxServiceMessageBytes) {
                qWarning(
                    "TabletService: the device information of tablet %d cannot be sent (%zu "
                    "bytes)",
                    *index, xml.size());
                return std::nullopt;
            }
            return xml;
        }
        case kMsgSetDeviceSettings: {
            const auto settings = dictionaryPayload(id, *payload);
            if (!settings) return std::nullopt;
            int64_t ioService = 0;
            if (auto it = settings->find("ioService"); it != settings->end())
                ioService = it->second.asInteger().value_or(0);
            std::string why;
            switch (devices_.setDeviceSettings(ioService, *settings, &why)) {
                case TabletServiceDevices::SettingsOutcome::Applied:
                    break;
                case TabletServiceDevices::SettingsOutcome::NoSuchTablet:
                    qWarning("TabletService: settings for tablet %lld ignored: no such tablet",
                             static_cast<long long>(ioService));
                    break;
                case TabletServiceDevices::SettingsOutcome::Refused:
                    qWarning("TabletService: refused settings for tablet %lld: %s",
                             static_cast<long long>(ioService), why.c_str());
                    break;
                case TabletServiceDevices::SettingsOutcome::SaveFailed:
                    qWarning("TabletService: settings for tablet %lld applied but not saved: %s",
                             static_cast<long long>(ioService), why.c_str());
                    break;
            }
            return std::nullopt;
        }
        case kMsgGetFeatureReport:
        case kMsgSetFeatureReport: {
            auto request = FeatureReportRequest::decode(*payload);
            if (!request) {
                qWarning("TabletService: ignored request %d: %zu bytes, not the 16 it takes", id,
                         payload->size());
                return std::nullopt;
            }
            if (id == kMsgGetFeatureReport) {
                if (request->length > request->data.size()) {
                    qWarning(
                        "TabletService: refused to read %u bytes of feature report %u (at most "
                        "8)",
                        unsigned(request->length), unsigned(request->reportId));
                    return std::nullopt;
                }
                if (!devices_.getFeatureReport(*request)) return std::nullopt;
                return Bytes(request->data.begin(), request->data.end());
            }
            (void)devices_.setFeatureReport(*request);
            return std::nullopt;
        }
        case kMsgPreferencePathA:
        case kMsgPreferencePathB: {
            // Read and looked up, as the design does; nothing follows from them.
            const auto values = dictionaryPayload(id, *payload);
            if (!values) return std::nullopt;
            return std::nullopt;
        }
        default:
            diagnostics_.print(1, "Unknown Message received\n");
            qWarning("TabletService: ignored message %d with %zu bytes: no such request", id,
                     payload->size());
            return std::nullopt;
    }
}

std::optional<PropertyValue::Dictionary> TabletService::dictionaryPayload(int32_t id,
                                                                          const Bytes& payload) {
    std::string why;
    auto value = decodeXmlPropertyList(payload, payloadLimits(), &why);
    if (value && value->asDictionary()) return std::move(*value->asDictionary());
    qWarning("TabletService: ignored request %d: its payload is no property-list dictionary (%s)",
             id, value ? "another kind of value" : why.c_str());
    return std::nullopt;
}

std::optional<Bytes> TabletService::registerClient(uint64_t connection, const Bytes& payload) {
    const auto name = decodeAsciiString(payload);
    if (!name) return std::nullopt;
    Bytes handle(8, 0);
    if (!isValidClientPortName(*name)) {
        // Whatever the name holds, it reaches a log only escaped.
        const QByteArray shown = QByteArray::fromStdString(*name).left(64).toPercentEncoding();
        diagnostics_.print(1, "Can't create Remote CFMessagePort : Client Port\n");
        diagnostics_.print(2, shown.toStdString() + "\n");
        qWarning("TabletService: refused to register a client under the name \"%s\"",
                 shown.constData());
        return handle;
    }
    clients_.push_back({connection, *name});
    NotifyClients(connection, kNotifyDevicesChanged);
    diagnostics_.print(1, "Create Remote CFMessagePort : Client Port\n");
    diagnostics_.print(2, *name + "\n");
    for (int i = 0; i < 8; ++i) handle[size_t(i)] = uint8_t(connection >> (8 * i));
    return handle;
}

void TabletService::NotifyClients(std::optional<uint64_t> connection, int32_t id,
                                  const std::optional<Bytes>& payload) {
    const Bytes message = encodeServiceMessage({ServiceMessageKind::Notification, id, 0, payload});
    // Copied: dropping a client changes the list.
    const std::vector<Client> targets = clients_;
    for (const Client& client : targets) {
        if (connection && client.connection != *connection) continue;
        auto it = connections_.find(client.connection);
        if (it == connections_.end() || !it->second->isOpen()) continue;
        if (it->second->send(message) == LocalMessageChannel::SendResult::Overflow)
            dropClient(client.connection, "it does not read its notifications");
        if (connection) return;
    }
}

void TabletService::dropClient(uint64_t connection, const char* why) {
    const auto before = clients_.size();
    std::erase_if(clients_, [&](const Client& c) { return c.connection == connection; });
    qWarning("TabletService: dropped client channel %llu (%zu registrations): %s",
             static_cast<unsigned long long>(connection), before - clients_.size(), why);
}

void TabletService::OnClientInvalidated(uint64_t connection, const std::string& why) {
    std::erase_if(clients_, [&](const Client& c) { return c.connection == connection; });
    if (connections_.erase(connection) == 0) return;
    diagnostics_.print(1, format("CFMessagPort Invalidate callback : (%lX)\n", connection));
    (void)why;
}

std::vector<std::string> TabletService::clientNames() const {
    std::vector<std::string> names;
    for (const Client& c : clients_) names.push_back(c.name);
    return names;
}

}  // namespace sx
