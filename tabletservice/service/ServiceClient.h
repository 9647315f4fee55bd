#pragma once
// The client side of the service's protocol (ServiceProtocol.h): one channel
// to the service, requests that wait for their answer while the main loop
// keeps turning, and notifications handed to the owner as they come, also
// while a request waits.
//
// A request gives Reply with the service's bytes, NoReply when the service
// chose not to answer, or Failed when no answer came (not connected, the
// channel closed, the time-out passed); a caller must not read Failed as a
// value. A reply that comes after its request gave up is dropped with a log
// line.
//
// Threads: main thread only. Handlers may destroy the client.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/LocalMessageChannel.h"
#include "tabletservice/service/ServiceProtocol.h"

namespace sx {

// Where the service listens: kServicePortName in the port folder; empty
// (logged) when there is no private folder for ports.
std::filesystem::path servicePortPath();

struct ServiceAnswer {
    enum class Status { Reply, NoReply, Failed };
    Status status = Status::Failed;
    Bytes data;
    bool ok() const { return status == Status::Reply; }
};

class ServiceClient {
public:
    using NotificationHandler =
        std::function<void(int32_t id, const std::optional<Bytes>& payload)>;
    using DisconnectedHandler = std::function<void(const std::string& why)>;

    // None (with *result and *error saying why) when no trusted service
    // listens at `path`.
    static std::unique_ptr<ServiceClient> connect(const std::filesystem::path& path,
                                                  LocalMessageResult* result = nullptr,
                                                  Error* error = nullptr);

    void setNotificationHandler(NotificationHandler h) { onNotification_ = std::move(h); }
    // Heard once when the service goes or the channel fails.
    void setDisconnectedHandler(DisconnectedHandler h) { onDisconnected_ = std::move(h); }

    bool isConnected() const { return channel_ && channel_->isOpen(); }

    ServiceAnswer request(int32_t id, std::optional<Bytes> payload, double timeoutSeconds);

    // Request 1 with `name`; true when the service answered with a handle.
    bool registerClient(const std::string& name, double timeoutSeconds);

private:
    explicit ServiceClient(std::unique_ptr<LocalMessageChannel> channel);
    void receive(const Bytes& bytes);

    std::unique_ptr<LocalMessageChannel> channel_;
    uint32_t nextSequence_ = 1;
    // Answers of requests still waiting, by sequence.
    std::map<uint32_t, std::optional<ServiceAnswer>> waiting_;
    NotificationHandler onNotification_;
    DisconnectedHandler onDisconnected_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;
};

}  // namespace sx
