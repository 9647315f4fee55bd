/*
 * Finds out how an address would be reached, resolves host names and reports network changes.
 * Routes come from one netlink question per address, whose answer is reduced to a kind and whether
 * the outgoing link is up. Changes arrive on a separate netlink socket that a Qt notifier watches;
 * they carry no detail to the callback, so a listener has to ask again. Callers get their source
 * from networkStateSource, which prefers one installed for a test over the system's own.
 */
#include "platform/NetworkState.h"

#include "platform/Descriptor.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sx {

IpAddress IpAddress::v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    IpAddress ip;
    ip.family = Family::V4;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    return ip;
}

// Takes numeric addresses only and never looks up a name. IPv4 is tried first, and the family is
// set only once a form has matched.
std::optional<IpAddress> IpAddress::parse(const std::string& text) {
    IpAddress ip;
    if (::inet_pton(AF_INET, text.c_str(), ip.bytes.data()) == 1) {
        ip.family = Family::V4;
        return ip;
    }
    ip.bytes = {};
    if (::inet_pton(AF_INET6, text.c_str(), ip.bytes.data()) == 1) {
        ip.family = Family::V6;
        return ip;
    }
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::fromSocketAddress(const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return std::nullopt;
    IpAddress ip;
    ip.family = Family::V4;
    std::memcpy(ip.bytes.data(), &address.sin_addr, 4);
    return ip;
}

// An address without a family is not "unspecified": routeTo treats the two differently, refusing
// the former and looking for any usable route for the latter.
bool IpAddress::isUnspecified() const {
    if (family == Family::None) return false;
    const size_t n = family == Family::V4 ? 4 : 16;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

bool IpAddress::isLoopback() const {
    if (family == Family::V4) return bytes[0] == 127;
    if (family != Family::V6) return false;
    for (size_t i = 0; i < 15; ++i)
        if (bytes[i] != 0) return false;
    return bytes[15] == 1;
}

namespace {

// Everything but V4 counts as IPv6 here and in systemFamily, so Family::None must be turned away
// earlier, as routeTo does.
size_t addressLength(IpAddress::Family family) {
    return family == IpAddress::Family::V4 ? 4 : 16;
}

int systemFamily(IpAddress::Family family) {
    return family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
}

// A question the kernel could not answer: the caller hears "none", the log why.
std::optional<RouteInfo> unanswered(const char* step) {
    // errno is read here, so call this straight after the failing step, or set errno first as the
    // malformed-answer path does.
    qWarning("NetworkState: the kernel's route could not be asked: %s failed: %s", step,
             std::strerror(errno));
    return std::nullopt;
}

// The flags request goes by interface name, hence the lookup from the index first. A failure at
// any step reads as a link that is down.
bool linkIsUp(int ifindex) {
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(unsigned(ifindex), name)) return false;
    // This socket carries no traffic; the ioctl just needs one to be issued on.
    Descriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    ifreq request{};
    // if_indextoname wrote a terminated name of at most IF_NAMESIZE bytes.
    static_assert(sizeof request.ifr_name == IF_NAMESIZE);
    std::memcpy(request.ifr_name, name, IF_NAMESIZE);
    if (::ioctl(fd.get(), SIOCGIFFLAGS, &request) != 0) return false;
    // Both flags are needed: an interface can be enabled (IFF_UP) while its cable is unplugged,
    // and then IFF_RUNNING is missing.
    return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

// Asks the kernel for its route to one address, as "ip route get" does, so
// that policy routing and every table count.
std::optional<RouteInfo> kernelRoute(const IpAddress& address) {
    const size_t length = addressLength(address.family);
    Descriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (fd.get() < 0) return unanswered("opening a netlink socket");
    // One second at most per receive, so a missing answer ends as "could not be asked" rather than
    // blocking the caller for good.
    timeval timeout{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // Holds the message header, the route header and one destination attribute, sized for the
    // longer IPv6 address. The parts are filled as separate structs and copied in, which keeps the
    // padding zero.
    alignas(nlmsghdr) unsigned char request[NLMSG_SPACE(sizeof(rtmsg)) + RTA_SPACE(16)] = {};
    nlmsghdr header{};
    // The length covers only what is used: 28 bytes of headers plus 8 for an IPv4 attribute make
    // 36, or plus 20 for IPv6 make 48.
    header.nlmsg_len = uint32_t(NLMSG_SPACE(sizeof(rtmsg)) + RTA_LENGTH(length));
    header.nlmsg_type = RTM_GETROUTE;
    header.nlmsg_flags = NLM_F_REQUEST;
    header.nlmsg_seq = 1;
    rtmsg route{};
    route.rtm_family = uint8_t(systemFamily(address.family));
    // A full-length prefix, 32 or 128 bits, asks about this single host.
    route.rtm_dst_len = uint8_t(length * 8);
    rtattr destination{};
    destination.rta_type = RTA_DST;
    destination.rta_len = uint16_t(RTA_LENGTH(length));
    std::memcpy(request, &header, sizeof header);
    std::memcpy(request + NLMSG_HDRLEN, &route, sizeof route);
    unsigned char* attribute = request + NLMSG_SPACE(sizeof(rtmsg));
    std::memcpy(attribute, &destination, sizeof destination);
    std::memcpy(attribute + RTA_LENGTH(0), address.bytes.data(), length);

    // The port id stays 0, which addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), request, header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return unanswered("sending the question");

    alignas(nlmsghdr) unsigned char reply[8192];
    ssize_t received;
    do {
        received = ::recv(fd.get(), reply, sizeof reply, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return unanswered("receiving the answer");
    // The answer is checked before it is believed: one message, a route or
    // an error that says there is none.
    auto malformed = [] {
        // No system call failed here, so errno is given a value for unanswered to print.
        errno = EBADMSG;
        return unanswered("reading the answer");
    };
    if (received < ssize_t(NLMSG_HDRLEN)) return malformed();
    nlmsghdr answer{};
    std::memcpy(&answer, reply, sizeof answer);
    // The length the message claims must lie within what was received, since later reads are
    // bounded by it.
    if (answer.nlmsg_len < NLMSG_HDRLEN || answer.nlmsg_len > size_t(received)) return malformed();
    if (answer.nlmsg_type == NLMSG_ERROR) {
        if (answer.nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return malformed();
        nlmsgerr error{};
        std::memcpy(&error, reply + NLMSG_HDRLEN, sizeof error);
        if (error.error == 0) return malformed();  // an acknowledgement, not an answer
        // A refusal by the kernel is still an answer: the caller gets a RouteInfo, whereas nullopt
        // means the question itself failed.
        return RouteInfo{};                        // unreachable, no route, prohibited
    }
    if (answer.nlmsg_type != RTM_NEWROUTE || answer.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return malformed();
    rtmsg found{};
    std::memcpy(&found, reply + NLMSG_HDRLEN, sizeof found);

    bool gateway = false;
    int outputLink = 0;
    // Attributes start after the aligned route header, at byte 28.
    size_t offset = NLMSG_SPACE(sizeof(rtmsg));
    while (offset + sizeof(rtattr) <= answer.nlmsg_len) {
        rtattr a{};
        std::memcpy(&a, reply + offset, sizeof a);
        // rta_len includes the attribute's own header. A smaller value is rejected because a
        // length of 0 would never advance the loop; a larger one than the message holds would read
        // past its end.
        if (a.rta_len < sizeof(rtattr) || offset + a.rta_len > answer.nlmsg_len) break;
        // RTA_VIA names a next hop of another address family, such as an IPv6 router for an IPv4
        // destination.
        if (a.rta_type == RTA_GATEWAY || a.rta_type == RTA_VIA) gateway = true;
        if (a.rta_type == RTA_OIF && a.rta_len >= RTA_LENGTH(sizeof(int)))
            std::memcpy(&outputLink, reply + offset + RTA_LENGTH(0), sizeof outputLink);
        // Attributes are padded to 4 bytes, so one of length 5 is followed by the next at 8.
        offset += RTA_ALIGN(a.rta_len);
    }

    RouteInfo info;
    switch (found.rtm_type) {
        case RTN_LOCAL:
            info.kind = RouteKind::Local;
            break;
        case RTN_UNICAST:
            info.kind = gateway ? RouteKind::Gateway : RouteKind::Direct;
            break;
        case RTN_BROADCAST:
        case RTN_MULTICAST:
        case RTN_ANYCAST:
            info.kind = RouteKind::Direct;
            break;
        default:
            return RouteInfo{};  // blackhole, unreachable, prohibit, throw
    }
    // Without an output interface in the answer outputLink is still 0, and the link counts as
    // down.
    info.linkUp = outputLink > 0 && linkIsUp(outputLink);
    return info;
}

// Destinations from the documentation ranges: never real peers, but the
// default route covers them like any global address.
const IpAddress kGlobalV4 = IpAddress::v4(203, 0, 113, 1);
// Built during static initialisation; the dereference relies on the literal being a well-formed
// IPv6 address.
const IpAddress kGlobalV6 = *IpAddress::parse("2001:db8::1");

// Turns bursts of kernel notifications into calls of changed. The notifier works through the event
// loop of the thread that creates the watch, so that thread must run one.
class ChangeWatch final : public NetworkWatch {
public:
    ChangeWatch(int fd, std::function<void()> changed)
        : fd_(fd), notifier_(fd, QSocketNotifier::Read), changed_(std::move(changed)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
    }

private:
    void drain() {
        // The contents are thrown away, but the queue must be emptied: the notifier keeps firing
        // while data is left. Several queued messages thus lead to a single callback.
        unsigned char buffer[8192];
        while (::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        // The copy lets the callback drop this watch.
        auto changed = changed_;
        if (changed) changed();
    }

    // Declared before the notifier, so that it is initialised first and destroyed last; the
    // notifier must not outlive the descriptor it watches.
    Descriptor fd_;
    QSocketNotifier notifier_;
    std::function<void()> changed_;
};

class SystemNetworkStateSource final : public NetworkStateSource {
public:
    // For an unspecified address the question becomes whether any global destination is reachable.
    // IPv6 is asked only when IPv4 has no route over a live link. If neither is usable, the IPv4
    // answer is returned, or the IPv6 one when IPv4 could not be asked.
    std::optional<RouteInfo> routeTo(const IpAddress& address) override {
        if (address.family == IpAddress::Family::None) return std::nullopt;
        if (!address.isUnspecified()) return kernelRoute(address);
        auto v4 = kernelRoute(kGlobalV4);
        if (v4 && v4->kind != RouteKind::None && v4->linkUp) return v4;
        auto v6 = kernelRoute(kGlobalV6);
        if (v6 && v6->kind != RouteKind::None && v6->linkUp) return v6;
        return v4 ? v4 : v6;
    }

    // Blocks until the resolver is done, and a failed lookup gives an empty list. Addresses keep
    // the resolver's order.
    std::vector<IpAddress> resolve(const std::string& host) override {
        std::vector<IpAddress> out;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a fixed socket type the resolver would list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
        for (addrinfo* ai = list; ai; ai = ai->ai_next) {
            IpAddress ip;
            if (ai->ai_family == AF_INET) {
                sockaddr_in sa{};
                std::memcpy(&sa, ai->ai_addr, sizeof sa);
                ip.family = IpAddress::Family::V4;
                std::memcpy(ip.bytes.data(), &sa.sin_addr, 4);
            } else if (ai->ai_family == AF_INET6) {
                sockaddr_in6 sa{};
                std::memcpy(&sa, ai->ai_addr, sizeof sa);
                ip.family = IpAddress::Family::V6;
                std::memcpy(ip.bytes.data(), &sa.sin6_addr, 16);
            } else {
                continue;
            }
            out.push_back(ip);
        }
        ::freeaddrinfo(list);
        return out;
    }

    std::unique_ptr<NetworkWatch> watch(std::function<void()> changed) override {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (fd < 0) {
            qWarning("NetworkState: network changes cannot be watched: no netlink socket: %s",
                     std::strerror(errno));
            return nullptr;
        }
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // Links, addresses and routes of both families, since a change in any of them can alter
        // what routeTo answers. Binding with these groups is what subscribes the socket.
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                          RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            qWarning("NetworkState: network changes cannot be watched: %s", std::strerror(errno));
            ::close(fd);
            return nullptr;
        }
        // From here the watch holds the descriptor; until this point the failure path has to close
        // it by hand.
        return std::make_unique<ChangeWatch>(fd, std::move(changed));
    }
};

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared slot, so overrideMutex must be held for as long as it is used.
std::shared_ptr<NetworkStateSource>& overrideSource() {
    static std::shared_ptr<NetworkStateSource> source;
    return source;
}

}  // namespace

// Callers get a shared pointer of their own, so a source stays alive for them even if a test
// replaces it meanwhile. The system source is made on the first call that finds no override.
std::shared_ptr<NetworkStateSource> networkStateSource() {
    {
        std::lock_guard lock(overrideMutex());
        if (overrideSource()) return overrideSource();
    }
    static const auto system = std::make_shared<SystemNetworkStateSource>();
    return system;
}

// Passing null brings the system source back for later calls.
void setNetworkStateSourceForTesting(std::shared_ptr<NetworkStateSource> source) {
    std::lock_guard lock(overrideMutex());
    overrideSource() = std::move(source);
}

}  // namespace sx
