// Addresses as values, and the system's answers about routes and names.

#include "platform/NetworkState.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Family = IpAddress::Family;

TEST(IpAddress, ParsedAndClassified) {
    struct Case {
        const char* text;
        std::optional<Family> family;  // none: not an address
        bool unspecified = false;
        bool loopback = false;
    };
    const Case cases[] = {
        {"10.1.2.3", Family::V4},
        {"0.0.0.0", Family::V4, true},
        {"127.0.0.1", Family::V4, false, true},
        {"127.255.0.9", Family::V4, false, true},
        {"128.0.0.1", Family::V4},
        {"::", Family::V6, true},
        {"::1", Family::V6, false, true},
        {"::2", Family::V6},
        {"1::1", Family::V6},
        {"::ffff:127.0.0.1", Family::V6},  // mapped, not the loopback address itself
        {"2001:db8::5", Family::V6},
        {"", std::nullopt},
        {"localhost", std::nullopt},
        {"10.1.2", std::nullopt},
        {"10.1.2.3.4", std::nullopt},
        {"[::1]", std::nullopt},
        {"::1%lo", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ip = IpAddress::parse(c.text);
        // Once both sides agree on having a value, a parsed address guarantees that c.family can
        // be dereferenced below.
        ASSERT_EQ(ip.has_value(), c.family.has_value());
        if (!ip) continue;
        EXPECT_EQ(ip->family, *c.family);
        EXPECT_EQ(ip->isUnspecified(), c.unspecified);
        EXPECT_EQ(ip->isLoopback(), c.loopback);
    }
    EXPECT_EQ(IpAddress::parse("10.1.2.3"), IpAddress::v4(10, 1, 2, 3));
    EXPECT_FALSE(IpAddress{}.isUnspecified()) << "no address is not the unspecified one";
    EXPECT_FALSE(IpAddress{}.isLoopback());
}

TEST(IpAddress, FromTheSystemsSocketAddress) {
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    // The expected address has no port, so a port in the socket address must not affect the
    // result.
    socket.sin_port = htons(80);
    ASSERT_EQ(::inet_pton(AF_INET, "169.254.3.4", &socket.sin_addr), 1);
    EXPECT_EQ(IpAddress::fromSocketAddress(socket), IpAddress::v4(169, 254, 3, 4));
    // The bytes stay the same and just the family changes: fromSocketAddress must look at the
    // family before it reads four bytes as IPv4.
    socket.sin_family = AF_INET6;
    EXPECT_EQ(IpAddress::fromSocketAddress(socket), std::nullopt);
}

TEST(SystemNetworkState, OwnAddressesAreLocalAndNamesResolve) {
    auto source = networkStateSource();
    ASSERT_TRUE(source);
    const auto loopback = source->routeTo(IpAddress::v4(127, 0, 0, 1));
    // Either skip ends the whole test, including the name lookups that follow.
    if (!loopback) GTEST_SKIP() << "the kernel's routes cannot be asked here";
    if (!loopback->linkUp) GTEST_SKIP() << "the loopback link is down";
    EXPECT_EQ(loopback->kind, RouteKind::Local);

    const auto addresses = source->resolve("localhost");
    EXPECT_TRUE(std::any_of(addresses.begin(), addresses.end(),
                            [](const IpAddress& ip) { return ip.isLoopback(); }));
    EXPECT_EQ(source->resolve("127.0.0.1"), std::vector{IpAddress::v4(127, 0, 0, 1)});
    EXPECT_EQ(source->routeTo(IpAddress{}), std::nullopt) << "no address, no question";

    // The way to the internet answers without hanging, whatever the network.
    QElapsedTimer timer;
    timer.start();
    (void)source->routeTo(IpAddress::v4(0, 0, 0, 0));
    // elapsed() counts milliseconds, so the limit is five seconds.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(SystemNetworkState, AWatchStartsOrSaysWhyNot) {
    // The capture has to exist before watch() is called, or a warning given while starting would
    // be missed. Both outcomes pass, but each must match the log: no watch needs the warning, and
    // a working watch needs silence.
    test::WarningCapture warnings;
    auto watch = networkStateSource()->watch([] {});
    if (!watch)
        EXPECT_TRUE(warnings.contains("network changes cannot be watched"));
    else
        EXPECT_TRUE(warnings.lines().empty());
}

}  // namespace
}  // namespace sx
