#pragma once
// Whether an address or host can be reached, once or as a notification on
// change. The flags follow the usual reachability bits; of them this system
// can tell reachable, connection required (a route whose link is down),
// local address and direct (on a network of one of our links).
//
// A controller belongs to the thread that starts its notifier (a thread
// running a Qt loop: the main thread in the program); the class checks are
// safe from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NetworkState.h"

namespace sx {

inline constexpr const char* kVXNetworkReachabilityControllerChangedNotification =
    "VXNetworkReachabilityControllerChangedNotification";

enum VXNetworkStatus : int {
    VXNetworkStatusNotReachable = 0,
    VXNetworkStatusReachable = 1,
};

enum VXReachabilityFlags : uint32_t {
    VXReachabilityFlagsTransientConnection = 1u << 0,
    VXReachabilityFlagsReachable = 1u << 1,
    VXReachabilityFlagsConnectionRequired = 1u << 2,
    VXReachabilityFlagsConnectionOnTraffic = 1u << 3,
    VXReachabilityFlagsInterventionRequired = 1u << 4,
    VXReachabilityFlagsConnectionOnDemand = 1u << 5,
    VXReachabilityFlagsIsLocalAddress = 1u << 16,
    VXReachabilityFlagsIsDirect = 1u << 17,
    VXReachabilityFlagsIsWWAN = 1u << 18,
};

class VXNetworkReachabilityController {
    struct Private {};
    struct Target {
        std::optional<IpAddress> address;
        std::string hostName;
    };

public:
    // No target yet: not reachable, and no notifier can start.
    VXNetworkReachabilityController();
    VXNetworkReachabilityController(Private, Target target);
    ~VXNetworkReachabilityController();
    VXNetworkReachabilityController(const VXNetworkReachabilityController&) = delete;
    VXNetworkReachabilityController& operator=(const VXNetworkReachabilityController&) = delete;

    // None for an address that is not IPv4.
    static std::unique_ptr<VXNetworkReachabilityController>
    networkReachabilityControllerWithAddress(const sockaddr_in& address);
    // None for an empty name (or one holding a NUL).
    static std::unique_ptr<VXNetworkReachabilityController>
    networkReachabilityControllerWithHostName(std::string_view hostName);
    // 0.0.0.0: the way to the internet.
    static std::unique_ptr<VXNetworkReachabilityController>
    networkReachabilityControllerForInternetConnection();
    // The link-local network 169.254.0.0.
    static std::unique_ptr<VXNetworkReachabilityController>
    networkReachabilityControllerForLocalWiFi();

    // The target's flags now; none when there is no target or the system
    // cannot be asked. A host name is looked up on each call (blocking).
    std::optional<uint32_t> reachabilityFlags() const;
    // statusForFlags of the flags; not reachable when they cannot be read.
    VXNetworkStatus status() const;
    bool connectionRequired() const;

    // Posts kVXNetworkReachabilityControllerChangedNotification (object: this
    // controller) whenever the target's flags change, until stopped. False
    // without a target or when changes cannot be watched.
    bool startNotifier();
    void stopNotifier();

    static bool checkWithAddress(const sockaddr_in& address);
    static bool checkWithHostName(std::string_view hostName);
    static bool checkForInternetConnection();
    static bool checkForLocalWiFi();

    // Reachable when the reachable flag is set and either no connection is
    // required, or one would be made on demand or on traffic without the
    // user stepping in.
    static VXNetworkStatus statusForFlags(uint32_t flags);
    static uint32_t flagsForRoute(const RouteInfo& route);

private:
    void targetChanged();

    std::shared_ptr<NetworkStateSource> source_;
    std::optional<Target> target_;
    std::unique_ptr<NetworkWatch> watch_;
    std::optional<uint32_t> lastFlags_;
};

}  // namespace sx
