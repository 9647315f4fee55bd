#pragma once
// The service's message port: the host port clients reach, the protocol's
// requests (ServiceProtocol.h) and the client registry that notifications
// go to.
//
// Rules:
//  - One service per user: the host port's socket is the single-instance
//    test. CreateHostPort says AnotherInstance when a trusted service
//    answers there already; a socket left by one that is gone is taken over.
//  - Only the user's own programs are heard (SO_PEERCRED, checked before a
//    byte is read); a message over kMaxServiceMessageBytes ends its channel
//    unread; at most maxConnections channels are open at once.
//  - Every request gets an answer: a reply, or "no reply" where the design
//    gives none, so no client waits out its time-out.
//  - Notifications never block: each goes into the client's bounded queue
//    (maxQueuedBytes). A client that lets its queue fill is dropped with a
//    warning; the service, its other clients and pen input go on at once.
//  - A client's registration name is an identifier only, checked and
//    logged; nothing is opened by it. A client registered twice is listed
//    twice and hears every notification twice, as the design says.
//  - Refused input is never dropped silently: a payload that is not what
//    its request takes, settings that fail validation and an unknown
//    message are logged with qWarning (and the design's diagnostic lines
//    where it gives one).
//
// Threads: everything runs on the main thread, on the main loop that also
// carries pen input; nothing here waits.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalMessageChannel.h"
#include "tabletservice/service/ServiceDiagnostics.h"
#include "tabletservice/service/ServiceProtocol.h"
#include "tabletservice/service/TabletServiceDevices.h"

namespace sx {

struct TabletServiceOptions {
    size_t maxConnections = 16;
    // What a client that does not read may cost before it is dropped.
    size_t maxQueuedBytes = 64 * 1024;
    PeerCredentialsReader credentials = peerCredentials;
};

class TabletService {
public:
    // `diagnostics` and `devices` outlive the service.
    TabletService(const ServiceDiagnostics& diagnostics, TabletServiceDevices& devices,
                  TabletServiceOptions options = {});
    ~TabletService();
    TabletService(const TabletService&) = delete;
    TabletService& operator=(const TabletService&) = delete;

    enum class HostPortResult { Created, AnotherInstance, Failed };
    // Listens at `path` (servicePortPath() in the program).
    HostPortResult CreateHostPort(const std::filesystem::path& path);

    // Answers request `id` from the channel `connection`: the reply bytes,
    // or none for no reply.
    std::optional<Bytes> HandleMessage(uint64_t connection, int32_t id,
                                       const std::optional<Bytes>& payload);

    // Sends notification `id` to the client on `connection` alone, or with
    // none to every registered client in registration order.
    void NotifyClients(std::optional<uint64_t> connection, int32_t id,
                       const std::optional<Bytes>& payload = std::nullopt);

    // A channel that closed: its registrations leave the client list.
    void OnClientInvalidated(uint64_t connection, const std::string& why);

    size_t openConnections() const { return connections_.size(); }
    // The names of the client list, in registration order.
    std::vector<std::string> clientNames() const;

private:
    void accept(std::unique_ptr<LocalMessageChannel> channel);
    void receive(uint64_t connection, const Bytes& bytes);
    std::optional<Bytes> registerClient(uint64_t connection, const Bytes& payload);
    std::optional<PropertyValue::Dictionary> dictionaryPayload(int32_t id, const Bytes& payload);
    void dropClient(uint64_t connection, const char* why);

    struct Client {
        uint64_t connection;
        std::string name;
    };

    const ServiceDiagnostics& diagnostics_;
    TabletServiceDevices& devices_;
    TabletServiceOptions options_;
    std::unique_ptr<LocalMessageListener> listener_;
    std::map<uint64_t, std::unique_ptr<LocalMessageChannel>> connections_;
    std::vector<Client> clients_;
};

}  // namespace sx
