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
//    unread; at most maxConnections channels are open at once, and at most
//    maxConnectionsPerProcess of them from one process.
//  - Every request gets an answer: a reply, or "no reply" where the design
//    gives none, so no client waits out its time-out.
//  - Notifications never block: each goes into the client's bounded queue
//    (maxQueuedBytes). A client that lets its queue fill is dropped with a
//    warning; the service, its other clients and pen input go on at once.
//  - A client's registration name is an identifier only, checked and
//    logged; nothing is opened by it. A client registered twice is listed
//    twice and hears every notification twice, as the design says, but one
//    connection registers at most maxRegistrationsPerConnection times and
//    one user holds at most maxClientsPerUser entries of the list; further
//    registrations are refused with a zero handle and a log line. A
//    registration costs the same however long the list is.
//  - No client process can take the service's time from the others: each
//    request and each connection takes from the process's budget
//    (RequestBudget.h), and a process out of budget is not read until it is
//    within it again; a connection refused for a bound stops the service
//    accepting for a moment, so that connecting without end costs the
//    service little. A connection that never registered is closed once it
//    has sent nothing for idleSeconds.
//  - Refused input is never dropped silently: a payload that is not what
//    its request takes, settings that fail validation, an unknown message
//    and every refusal above are logged with qWarning (and the design's
//    diagnostic lines where it gives one). What one process makes the
//    service log is held to logLinesPerWindow lines a window, the rest
//    counted in one line when the window ends (ClientLogLimit.h).
//
// Threads: everything runs on the main thread, on the main loop that also
// carries pen input; nothing here waits.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/LocalMessageChannel.h"
#include "tabletservice/service/ClientLogLimit.h"
#include "tabletservice/service/RequestBudget.h"
#include "tabletservice/service/ServiceDiagnostics.h"
#include "tabletservice/service/ServiceProtocol.h"
#include "tabletservice/service/TabletServiceDevices.h"

class QTimer;

namespace sx {

struct TabletServiceOptions {
    size_t maxConnections = 16;
    // So that one process cannot take every connection.
    size_t maxConnectionsPerProcess = 4;
    // What a client that does not read may cost before it is dropped.
    size_t maxQueuedBytes = 64 * 1024;
    // A client registers once per connection; the bounds leave room for a
    // few more.
    size_t maxRegistrationsPerConnection = 4;
    size_t maxClientsPerUser = 32;
    // The pace one process's requests and connections are served at, and
    // what it may ask at once. A notification costs a client two requests.
    double requestsPerSecond = 200;
    double requestBurst = 100;
    // A connection that never registered is closed after this long without
    // a message.
    double idleSeconds = 10;
    // Lines one process may make the service log in a window.
    size_t logLinesPerWindow = 20;
    double logWindowSeconds = 10;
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
    struct Connection {
        std::unique_ptr<LocalMessageChannel> channel;
        int64_t process = 0;
        uint32_t user = 0;
        size_t registrations = 0;
        double lastHeard = 0;
    };
    struct Client {
        uint64_t connection;
        std::string name;
    };

    void accept(std::unique_ptr<LocalMessageChannel> channel);
    std::string refusalOf(const std::optional<PeerCredentials>& peer) const;
    void holdListener();
    void receive(uint64_t connection, const Bytes& bytes);
    std::optional<Bytes> registerClient(uint64_t connection, const Bytes& payload);
    std::optional<std::string> registrationRefusal(const Connection& connection) const;
    std::optional<PropertyValue::Dictionary> dictionaryPayload(uint64_t connection, int32_t id,
                                                               const Bytes& payload);
    void forgetRegistrations(uint64_t connection);
    void dropClient(uint64_t connection, const char* why);
    void pauseProcess(int64_t process);
    void resumeProcesses();
    void closeIdle();
    int64_t processOf(uint64_t connection) const;
    // Lines about a client process, within its share of the log.
    void warn(int64_t process, const std::string& line);
    void diagnose(int64_t process, int32_t threshold, std::string_view text);
    void scheduleLogFlush();

    const ServiceDiagnostics& diagnostics_;
    TabletServiceDevices& devices_;
    TabletServiceOptions options_;
    RequestBudget budget_;
    ClientLogLimit log_;
    std::unique_ptr<LocalMessageListener> listener_;
    std::map<uint64_t, Connection> connections_;
    std::vector<Client> clients_;
    std::unordered_map<uint32_t, size_t> clientsOfUser_;
    std::unordered_map<int64_t, size_t> connectionsOfProcess_;
    // Processes out of budget, whose connections are not read.
    std::set<int64_t> paused_;
    std::unique_ptr<QTimer> resume_;
    std::unique_ptr<QTimer> acceptHold_;
    std::unique_ptr<QTimer> idleSweep_;
    std::unique_ptr<QTimer> logFlush_;
};

}  // namespace sx
