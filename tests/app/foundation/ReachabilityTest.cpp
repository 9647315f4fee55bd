/*
 * Tests how routes become reachability flags, a status and change notifications, with a fake in
 * place of the real network. The fixture installs a FakeNetwork as the state source; tests edit
 * its routes and host names, and the controllers ask it each time their flags are read. Editing a
 * route tells nobody by itself: announce() has to follow, and it reaches a controller only between
 * startNotifier() and stopNotifier() or the controller's end.
 */
#include "app/foundation/VXNetworkReachabilityController/VXNetworkReachabilityController.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/NotificationCenter.h"

namespace sx {
namespace {

using R = VXNetworkReachabilityController;

// Status 1 needs the Reachable flag. With ConnectionRequired set too, it also needs a connection
// that comes up by itself, on traffic or on demand, and without intervention: reachable, required
// and on demand give 1, but adding InterventionRequired gives 0.
TEST(ReachabilityFlags, StatusTable) {
    struct Case {
        uint32_t flags;
        int status;
    };
    const uint32_t reachable = VXReachabilityFlagsReachable;
    const uint32_t required = VXReachabilityFlagsConnectionRequired;
    const Case cases[] = {
        {0, 0},
        {reachable, 1},
        {reachable | VXReachabilityFlagsIsDirect | VXReachabilityFlagsIsLocalAddress, 1},
        {required, 0},
        {reachable | required, 0},
        {reachable | required | VXReachabilityFlagsTransientConnection, 0},
        {reachable | required | VXReachabilityFlagsConnectionOnTraffic, 1},
        {reachable | required | VXReachabilityFlagsConnectionOnDemand, 1},
        {reachable | required | VXReachabilityFlagsConnectionOnDemand |
             VXReachabilityFlagsInterventionRequired,
         0},
        {required | VXReachabilityFlagsConnectionOnTraffic, 0},
    };
    for (const Case& c : cases) {
        // The status alone would not tell which row failed, so the trace adds the flags.
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags);
        EXPECT_EQ(R::statusForFlags(c.flags), c.status);
    }
}

// Routes by address and names by host, changed at will.
class FakeNetwork : public NetworkStateSource {
public:
    std::optional<RouteInfo> routeTo(const IpAddress& address) override {
        std::lock_guard lock(mutex);
        if (failing) return std::nullopt;
        for (const auto& [ip, route] : routes)
            if (ip == address) return route;
        return RouteInfo{};
    }
    // An unknown name gives an empty list. The failing switch has no effect here, only on routes.
    std::vector<IpAddress> resolve(const std::string& host) override {
        std::lock_guard lock(mutex);
        auto it = hosts.find(host);
        return it == hosts.end() ? std::vector<IpAddress>{} : it->second;
    }
    // There is room for one listener: a second watch replaces the first, and the end of either
    // clears it.
    std::unique_ptr<NetworkWatch> watch(std::function<void()> changed) override {
        std::lock_guard lock(mutex);
        listener = std::move(changed);
        return std::make_unique<Watch>(this);
    }
    // Replaces an existing entry in place, because routeTo() takes the first match and would never
    // see a later duplicate.
    void set(const IpAddress& ip, RouteInfo route) {
        std::lock_guard lock(mutex);
        for (auto& entry : routes)
            if (entry.first == ip) {
                entry.second = route;
                return;
            }
        routes.emplace_back(ip, route);
    }
    void announce() {
        // The listener is copied under the lock but called after its release. The callback may ask
        // for routes again, and routeTo() takes this same non-recursive mutex, so calling it while
        // locked would deadlock.
        std::function<void()> call;
        {
            std::lock_guard lock(mutex);
            call = listener;
        }
        if (call) call();
    }

    // Ties the listener to the lifetime of the watch handed out. It holds a plain pointer, so the
    // network has to outlive each watch.
    struct Watch : NetworkWatch {
        explicit Watch(FakeNetwork* n) : network(n) {}
        ~Watch() override {
            std::lock_guard lock(network->mutex);
            network->listener = nullptr;
        }
        FakeNetwork* network;
    };

    std::mutex mutex;
    std::vector<std::pair<IpAddress, RouteInfo>> routes;
    std::map<std::string, std::vector<IpAddress>> hosts;
    std::function<void()> listener;
    bool failing = false;
};

class Reachability : public ::testing::Test {
protected:
    void SetUp() override { setNetworkStateSourceForTesting(network_); }
    void TearDown() override { setNetworkStateSourceForTesting(nullptr); }

    // The port stays zero; inet_pton stores the address in network byte order.
    static sockaddr_in address(const char* text) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &a.sin_addr);
        return a;
    }

    std::shared_ptr<FakeNetwork> network_ = std::make_shared<FakeNetwork>();
    // The target behind the internet-connection controller and check: setting its route changes
    // what they report.
    const IpAddress any_ = IpAddress::v4(0, 0, 0, 0);
};

// One controller serves all the rows, so this also shows that flags are read afresh after a route
// change, with no announce() needed. A router or network route without carrier gives
// ConnectionRequired but not Reachable, hence status 0.
TEST_F(Reachability, FlagsForTheStatesLinuxCanTell) {
    struct Case {
        const char* name;
        RouteInfo route;
        uint32_t flags;
        int status;
        bool connectionRequired;
    };
    const Case cases[] = {
        {"no route", {RouteKind::None, false}, 0, 0, false},
        {"through a router", {RouteKind::Gateway, true}, VXReachabilityFlagsReachable, 1, false},
        {"on our network",
         {RouteKind::Direct, true},
         VXReachabilityFlagsReachable | VXReachabilityFlagsIsDirect,
         1,
         false},
        {"our own address",
         {RouteKind::Local, true},
         VXReachabilityFlagsReachable | VXReachabilityFlagsIsLocalAddress |
             VXReachabilityFlagsIsDirect,
         1,
         false},
        {"router on a link without carrier",
         {RouteKind::Gateway, false},
         VXReachabilityFlagsConnectionRequired,
         0,
         true},
        {"network on a link without carrier",
         {RouteKind::Direct, false},
         VXReachabilityFlagsConnectionRequired,
         0,
         true},
    };
    auto controller = R::networkReachabilityControllerForInternetConnection();
    ASSERT_TRUE(controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network_->set(any_, c.route);
        EXPECT_EQ(controller->reachabilityFlags(), c.flags);
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(controller->connectionRequired(), c.connectionRequired);
        // The static check has to agree with the controller for the same route.
        EXPECT_EQ(R::checkForInternetConnection(), c.status == 1);
    }
}

TEST_F(Reachability, TargetsAndFailures) {
    network_->set(IpAddress::v4(169, 254, 0, 0), {RouteKind::Direct, true});
    network_->set(IpAddress::v4(10, 1, 2, 3), {RouteKind::Gateway, true});
    EXPECT_TRUE(R::checkForLocalWiFi());
    EXPECT_TRUE(R::checkWithAddress(address("10.1.2.3")));
    EXPECT_FALSE(R::checkWithAddress(address("10.1.2.4")));
    EXPECT_FALSE(R::checkForInternetConnection());

    // An address whose family is not AF_INET gets no controller, and the static check turns that
    // into false.
    sockaddr_in wrongFamily = address("10.1.2.3");
    wrongFamily.sin_family = AF_INET6;
    EXPECT_EQ(R::networkReachabilityControllerWithAddress(wrongFamily), nullptr);
    EXPECT_FALSE(R::checkWithAddress(wrongFamily));

    // No target: nothing to reach or watch.
    R empty;
    // nullopt is not the same as 0: flags of 0 mean that the network answered and has no route.
    // The status is not reachable in both cases.
    EXPECT_EQ(empty.reachabilityFlags(), std::nullopt);
    EXPECT_EQ(empty.status(), VXNetworkStatusNotReachable);
    EXPECT_FALSE(empty.startNotifier());

    // The system cannot be asked: not reachable.
    network_->failing = true;
    // Creation succeeds even now; the failure shows only when the flags are read.
    auto controller = R::networkReachabilityControllerWithAddress(address("10.1.2.3"));
    EXPECT_EQ(controller->reachabilityFlags(), std::nullopt);
    EXPECT_EQ(controller->status(), VXNetworkStatusNotReachable);
}

TEST_F(Reachability, HostNamesResolveToTheirFirstReachableAddress) {
    EXPECT_EQ(R::networkReachabilityControllerWithHostName(""), nullptr);
    EXPECT_FALSE(R::checkWithHostName(""));
    EXPECT_FALSE(R::checkWithHostName("nowhere.test"));  // does not resolve

    const IpAddress down = IpAddress::v4(10, 0, 0, 1);
    const IpAddress up = *IpAddress::parse("2001:db8::5");
    // The order matters: with the unreachable address first, the test passes only if the search
    // goes on to the second. The flags are then those of the second address alone, without the
    // ConnectionRequired of the first.
    network_->hosts["board.test"] = {down, up};
    network_->set(down, {RouteKind::Gateway, false});
    network_->set(up, {RouteKind::Gateway, true});
    auto controller = R::networkReachabilityControllerWithHostName("board.test");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->reachabilityFlags(), VXReachabilityFlagsReachable);

    // With both addresses down, the same controller must change its answer.
    network_->set(up, {RouteKind::None, false});
    EXPECT_EQ(controller->status(), VXNetworkStatusNotReachable);
    EXPECT_FALSE(R::checkWithHostName("board.test"));
}

TEST_F(Reachability, NotifierPostsOnlyWhenTheTargetChanges) {
    network_->set(any_, {RouteKind::Gateway, true});
    auto controller = R::networkReachabilityControllerForInternetConnection();
    std::vector<int> seen;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        kVXNetworkReachabilityControllerChangedNotification, [&](const Notification& n) {
            auto* sender = std::any_cast<R*>(n.object);
            // A fatal assertion leaves only this lambda, not the test, but it keeps status() from
            // being called on a null sender.
            ASSERT_NE(sender, nullptr);
            EXPECT_EQ(sender, controller.get());
            seen.push_back(sender->status());
        });
    ASSERT_TRUE(controller->startNotifier());

    // The route was already up when the notifier started, so that state is the baseline and an
    // announcement without a change posts nothing.
    network_->announce();  // a change elsewhere: nothing for this target
    EXPECT_TRUE(seen.empty());
    network_->set(any_, {RouteKind::None, false});
    network_->announce();
    network_->set(any_, {RouteKind::Gateway, true});
    network_->announce();
    // One post for each real change: route lost gives 0, route back gives 1.
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));

    controller->stopNotifier();
    network_->set(any_, {RouteKind::None, false});
    // The route did change here, so only the stopped notifier explains why the count stays at two.
    network_->announce();
    EXPECT_EQ(seen.size(), 2u);

    // Dropping a watching controller stops its watch.
    ASSERT_TRUE(controller->startNotifier());
    // The observer captured the controller by reference, so it does not keep it alive. The reset
    // destroys it, and its Watch then clears the listener.
    controller.reset();
    EXPECT_FALSE(network_->listener);
}

}  // namespace
}  // namespace sx
