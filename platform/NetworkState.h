#pragma once
// What reachability asks of the system: the kernel's route to an address, the
// addresses of a host name, and a signal when links, addresses or routes
// change. The real source speaks rtnetlink; tests put a fake in its place.
//
// Addresses travel as IpAddress values. Callers that are handed the system's
// IPv4 socket address (sockaddr_in, which this header brings in) turn it into
// one with IpAddress::fromSocketAddress.
//
// A question the system cannot answer (no netlink socket, no reply) and a
// change watch that cannot start are logged as one qWarning line each, besides
// the "none" the caller gets; a route that does not exist is an answer.

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

struct IpAddress {
    enum class Family : uint8_t { None, V4, V6 };

    Family family = Family::None;
    std::array<uint8_t, 16> bytes{};  // network order; the first 4 for IPv4

    static IpAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    // None for anything but a numeric IPv4 or IPv6 address.
    static std::optional<IpAddress> parse(const std::string& text);
    // None unless the socket address is of the IPv4 family.
    static std::optional<IpAddress> fromSocketAddress(const sockaddr_in& address);
    // 0.0.0.0 or ::
    bool isUnspecified() const;
    // 127.0.0.0/8 or ::1
    bool isLoopback() const;
    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

enum class RouteKind {
    None,     // no route: unreachable
    Local,    // one of this machine's own addresses
    Direct,   // on a network a link of this machine is attached to
    Gateway,  // through a router
};

struct RouteInfo {
    RouteKind kind = RouteKind::None;
    bool linkUp = false;  // the outgoing link is up and has carrier
};

// Keeps a change watch alive; destroying it stops the calls.
class NetworkWatch {
public:
    virtual ~NetworkWatch() = default;
};

class NetworkStateSource {
public:
    virtual ~NetworkStateSource() = default;

    // The route the kernel would take to `address`; none when the question
    // cannot be asked. The unspecified address (0.0.0.0 or ::) asks for the
    // way to the internet: the route a global destination would take, over
    // IPv4 or else IPv6. Safe from any thread.
    virtual std::optional<RouteInfo> routeTo(const IpAddress& address) = 0;

    // The addresses of a host name (numeric addresses included); empty when
    // it does not resolve. Blocks while the name is looked up.
    virtual std::vector<IpAddress> resolve(const std::string& host) = 0;

    // Calls `changed` on the calling thread's Qt loop after links, addresses
    // or routes changed, until the watch goes; none when changes cannot be
    // watched.
    virtual std::unique_ptr<NetworkWatch> watch(std::function<void()> changed) = 0;
};

// The system's source, or the one a test put in its place.
std::shared_ptr<NetworkStateSource> networkStateSource();
// nullptr restores the system's source.
void setNetworkStateSourceForTesting(std::shared_ptr<NetworkStateSource> source);

}  // namespace sx
