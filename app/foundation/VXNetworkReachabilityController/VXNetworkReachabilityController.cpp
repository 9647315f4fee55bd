/*
 * Tells whether an address, a host name or a general kind of connection can be reached, by asking
 * the network state source for a route and translating it into flags. The factories wrap one
 * target each, and every status query takes a fresh reading through reachabilityFlags, with
 * nothing cached. Watching adds memory: startNotifier stores a baseline, and each callback from
 * the source posts a notification only if the flags differ from the last ones. The check functions
 * build a short-lived controller for one query.
 */
#include "app/foundation/VXNetworkReachabilityController/VXNetworkReachabilityController.h"

#include "platform/NotificationCenter.h"

namespace sx {

// Leaves the target unset: such an object reports not reachable and its startNotifier returns
// false.
VXNetworkReachabilityController::VXNetworkReachabilityController()
    : source_(networkStateSource()) {}

VXNetworkReachabilityController::VXNetworkReachabilityController(Private, Target target)
    : source_(networkStateSource()), target_(std::move(target)) {}

VXNetworkReachabilityController::~VXNetworkReachabilityController() {
    stopNotifier();
}

std::unique_ptr<VXNetworkReachabilityController>
VXNetworkReachabilityController::networkReachabilityControllerWithAddress(
    const sockaddr_in& address) {
    auto ip = IpAddress::fromSocketAddress(address);
    if (!ip) return nullptr;
    return std::make_unique<VXNetworkReachabilityController>(Private{}, Target{*ip, {}});
}

std::unique_ptr<VXNetworkReachabilityController>
VXNetworkReachabilityController::networkReachabilityControllerWithHostName(
    std::string_view hostName) {
    // A NUL inside the name would cut it short wherever it is passed on as a C string, and so ask
    // about a different host.
    if (hostName.empty() || hostName.find('\0') != std::string_view::npos) return nullptr;
    return std::make_unique<VXNetworkReachabilityController>(
        Private{}, Target{std::nullopt, std::string(hostName)});
}

std::unique_ptr<VXNetworkReachabilityController>
VXNetworkReachabilityController::networkReachabilityControllerForInternetConnection() {
    return std::make_unique<VXNetworkReachabilityController>(Private{},
                                                             Target{IpAddress::v4(0, 0, 0, 0), {}});
}

std::unique_ptr<VXNetworkReachabilityController>
VXNetworkReachabilityController::networkReachabilityControllerForLocalWiFi() {
    // This is the base address of the IPv4 link-local network, so the query concerns the local
    // link rather than a particular host.
    return std::make_unique<VXNetworkReachabilityController>(
        Private{}, Target{IpAddress::v4(169, 254, 0, 0), {}});
}

// A direct or gateway route over a link that is down gets ConnectionRequired without Reachable, so
// status() says not reachable while connectionRequired() says true. Local routes ignore the link
// state.
uint32_t VXNetworkReachabilityController::flagsForRoute(const RouteInfo& route) {
    switch (route.kind) {
        case RouteKind::None:
            return 0;
        case RouteKind::Local:
            return VXReachabilityFlagsReachable | VXReachabilityFlagsIsLocalAddress |
                   VXReachabilityFlagsIsDirect;
        case RouteKind::Direct:
            return route.linkUp ? VXReachabilityFlagsReachable | VXReachabilityFlagsIsDirect
                                : VXReachabilityFlagsConnectionRequired;
        case RouteKind::Gateway:
            return route.linkUp ? VXReachabilityFlagsReachable
                                : VXReachabilityFlagsConnectionRequired;
    }
    return 0;
}

// An empty result means the state could not be determined, while 0 means known to be unreachable.
// status() treats both as not reachable, but targetChanged tells them apart.
std::optional<uint32_t> VXNetworkReachabilityController::reachabilityFlags() const {
    if (!target_ || !source_) return std::nullopt;
    if (target_->address) {
        auto route = source_->routeTo(*target_->address);
        if (!route) return std::nullopt;
        return flagsForRoute(*route);
    }
    // A name that does not resolve cannot be reached; of several addresses
    // the first reachable one counts.
    std::optional<uint32_t> flags;
    // If the first address has no route information, the second a link that is down and the third
    // a working route, the first is skipped, the second remembered and the third returned. Without
    // a reachable address the last flags read are the answer.
    for (const IpAddress& ip : source_->resolve(target_->hostName)) {
        auto route = source_->routeTo(ip);
        if (!route) continue;
        flags = flagsForRoute(*route);
        if (statusForFlags(*flags) == VXNetworkStatusReachable) return flags;
    }
    return flags.value_or(0);
}

// Reachable alone passes. Adding ConnectionRequired fails it, adding ConnectionOnDemand or
// ConnectionOnTraffic passes it again, and InterventionRequired on top fails it once more.
// flagsForRoute does not combine Reachable with ConnectionRequired, so the later tests matter for
// flags from other callers.
VXNetworkStatus VXNetworkReachabilityController::statusForFlags(uint32_t flags) {
    if (!(flags & VXReachabilityFlagsReachable)) return VXNetworkStatusNotReachable;
    if (!(flags & VXReachabilityFlagsConnectionRequired)) return VXNetworkStatusReachable;
    const bool automatic =
        flags & (VXReachabilityFlagsConnectionOnDemand | VXReachabilityFlagsConnectionOnTraffic);
    if (automatic && !(flags & VXReachabilityFlagsInterventionRequired))
        return VXNetworkStatusReachable;
    return VXNetworkStatusNotReachable;
}

VXNetworkStatus VXNetworkReachabilityController::status() const {
    auto flags = reachabilityFlags();
    return flags ? statusForFlags(*flags) : VXNetworkStatusNotReachable;
}

bool VXNetworkReachabilityController::connectionRequired() const {
    auto flags = reachabilityFlags();
    return flags && (*flags & VXReachabilityFlagsConnectionRequired);
}

bool VXNetworkReachabilityController::startNotifier() {
    if (!target_ || !source_) return false;
    if (watch_) return true;
    // The baseline is read before the watch begins, so a change in between still differs from it
    // at the next callback. A repeated start returns earlier and leaves the baseline alone.
    lastFlags_ = reachabilityFlags();
    // The callback captures this object, so the watch must not outlive it; the destructor drops it
    // through stopNotifier.
    watch_ = source_->watch([this] { targetChanged(); });
    return watch_ != nullptr;
}

void VXNetworkReachabilityController::stopNotifier() {
    watch_.reset();
}

void VXNetworkReachabilityController::targetChanged() {
    // Links and routes change in bursts; only a change of this target counts.
    auto flags = reachabilityFlags();
    if (flags == lastFlags_) return;
    // Stored before posting, so an observer that leads back here compares against the new flags
    // and does not cause a second notification for the same change.
    lastFlags_ = flags;
    NotificationCenter::defaultCenter().post(kVXNetworkReachabilityControllerChangedNotification,
                                             this, {}, this);
}

// An address that cannot be converted yields no controller and counts as not reachable, the same
// as a failed query.
bool VXNetworkReachabilityController::checkWithAddress(const sockaddr_in& address) {
    auto controller = networkReachabilityControllerWithAddress(address);
    return controller && controller->status() == VXNetworkStatusReachable;
}

bool VXNetworkReachabilityController::checkWithHostName(std::string_view hostName) {
    auto controller = networkReachabilityControllerWithHostName(hostName);
    return controller && controller->status() == VXNetworkStatusReachable;
}

bool VXNetworkReachabilityController::checkForInternetConnection() {
    auto controller = networkReachabilityControllerForInternetConnection();
    return controller && controller->status() == VXNetworkStatusReachable;
}

bool VXNetworkReachabilityController::checkForLocalWiFi() {
    auto controller = networkReachabilityControllerForLocalWiFi();
    return controller && controller->status() == VXNetworkStatusReachable;
}

}  // namespace sx
