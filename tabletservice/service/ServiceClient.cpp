/*
 * Turns a message channel into calls that return an answer. A request puts an empty slot into a
 * shared map under its sequence number and keeps the main loop turning until receive() fills the
 * slot, the channel closes or the time runs out. Notifications bypass the map and go straight to
 * the owner's handler, which may delete the client in the middle of a wait. The wait therefore
 * holds its own reference to a flag that the destructor clears, and checks it before touching a
 * member.
 */
#include "tabletservice/service/ServiceClient.h"

#include <QtGlobal>

#include "platform/MainLoop.h"

namespace sx {

std::filesystem::path servicePortPath() {
    return localMessagePortPath(kServicePortName);
}

std::unique_ptr<ServiceClient> ServiceClient::connect(const std::filesystem::path& path,
                                                      LocalMessageResult* result, Error* error) {
    LocalMessageChannelOptions options;
    // The limit is for the whole message, so the header is added to the largest payload: 65536 +
    // 12 = 65548 bytes, the same sum the service sets on its side.
    options.port.maxMessageBytes = kMaxServiceMessageBytes + kServiceMessageHeaderBytes;
    auto channel = LocalMessageChannel::connect(path, options, result, error);
    if (!channel) return nullptr;
    return std::unique_ptr<ServiceClient>(new ServiceClient(std::move(channel)));
}

ServiceClient::ServiceClient(std::unique_ptr<LocalMessageChannel> channel)
    : channel_(std::move(channel)) {
    channel_->setMessageHandler([this](const Bytes& bytes) { receive(bytes); });
    channel_->setClosedHandler([this](const std::string& why) {
        if (onDisconnected_) onDisconnected_(why);
    });
}

ServiceClient::~ServiceClient() {
    *alive_ = false;
}

void ServiceClient::receive(const Bytes& bytes) {
    const auto message = decodeServiceMessage(bytes);
    if (!message) {
        qWarning("ServiceClient: dropped a message of %zu bytes that is not of the protocol",
                 bytes.size());
        return;
    }
    switch (message->kind) {
        case ServiceMessageKind::Notification:
            if (onNotification_) onNotification_(message->id, message->payload);
            return;
        case ServiceMessageKind::Reply:
        case ServiceMessageKind::NoReply: {
            auto it = waiting_.find(message->sequence);
            if (it == waiting_.end()) {
                qWarning(
                    "ServiceClient: dropped the answer to request %d (sequence %u): nobody "
                    "waits for it any more",
                    message->id, message->sequence);
                return;
            }
            ServiceAnswer answer;
            answer.status = message->kind == ServiceMessageKind::Reply
                                ? ServiceAnswer::Status::Reply
                                : ServiceAnswer::Status::NoReply;
            // A reply without a payload and one with an empty payload both end as empty data here.
            answer.data = message->payload.value_or(Bytes{});
            it->second = std::move(answer);
            return;
        }
        case ServiceMessageKind::Request:
            qWarning("ServiceClient: dropped request %d from the service", message->id);
            return;
    }
}

ServiceAnswer ServiceClient::request(int32_t id, std::optional<Bytes> payload,
                                     double timeoutSeconds) {
    // A default ServiceAnswer has the status Failed, so each early return of {} reports failure.
    if (!isConnected()) return {};
    const uint32_t sequence = nextSequence_++;
    ServiceMessage message{ServiceMessageKind::Request, id, sequence, std::move(payload)};
    if (channel_->send(encodeServiceMessage(message)) != LocalMessageChannel::SendResult::Sent) {
        qWarning("ServiceClient: could not send request %d", id);
        return {};
    }
    // Makes the empty slot. It must exist before the loop turns, since receive() drops an answer
    // whose sequence it cannot find.
    waiting_[sequence];
    const auto alive = alive_;
    waitUntil(
        [&] {
            // Has to come first: once the client is gone, waiting_ and the channel are gone too.
            if (!*alive) return true;
            auto it = waiting_.find(sequence);
            return (it != waiting_.end() && it->second.has_value()) || !isConnected();
        },
        timeoutSeconds);
    if (!*alive) return {};
    // The slot is still there, because nothing but this call erases its sequence; a request made
    // from a handler uses another number.
    auto it = waiting_.find(sequence);
    std::optional<ServiceAnswer> answer = std::move(it->second);
    waiting_.erase(it);
    if (!answer) {
        qWarning("ServiceClient: no answer to request %d %s", id,
                 isConnected() ? "in time" : "before the service went");
        return {};
    }
    return *answer;
}

bool ServiceClient::registerClient(const std::string& name, double timeoutSeconds) {
    const auto payload = encodeAsciiString(name);
    if (!payload) return false;
    const ServiceAnswer answer = request(kMsgRegisterClient, *payload, timeoutSeconds);
    // The service answers a refused registration with eight zero bytes, so a reply alone is no
    // success: one byte must differ from zero.
    if (!answer.ok() || answer.data.size() != 8) return false;
    for (uint8_t b : answer.data)
        if (b) return true;
    return false;
}

}  // namespace sx
