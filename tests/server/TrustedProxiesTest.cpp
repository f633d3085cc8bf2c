#include "TrustedProxies.h"

#include <gtest/gtest.h>

namespace {

TEST(TrustedProxies, TheClientIsWhomTheTrustedChainNames) {
    TrustedProxies proxies;
    ASSERT_TRUE(proxies.add("10.0.0.0/8, 192.168.1.7"));
    ASSERT_TRUE(proxies.add("fd00::/8"));
    struct Case {
        const char* peer;
        std::vector<std::string_view> forwarded;
        const char* client;
    } cases[] = {
        {"203.0.113.9", {"198.51.100.1"}, "203.0.113.9"}, // not a proxy: its header is ignored
        {"10.1.2.3", {}, "10.1.2.3"},                     // a proxy that names nobody
        {"10.1.2.3", {"198.51.100.1"}, "198.51.100.1"},
        {"::ffff:10.1.2.3", {"198.51.100.1"}, "198.51.100.1"}, // IPv4 written as IPv6
        // What the client wrote itself comes first; the proxies' own entries are skipped.
        {"10.1.2.3", {"6.6.6.6, 198.51.100.1, 192.168.1.7"}, "198.51.100.1"},
        {"10.1.2.3", {"6.6.6.6", "198.51.100.1"}, "198.51.100.1"}, // two header lines
        {"192.168.1.7", {" 2001:db8::1 "}, "2001:db8::1"},
        {"fd12::1", {"2001:db8::2"}, "2001:db8::2"},
        // Garbage a proxy passed on: that proxy stands for the client.
        {"10.1.2.3", {"nonsense"}, "10.1.2.3"},
        {"10.1.2.3", {"198.51.100.1, unknown, 10.9.9.9"}, "10.9.9.9"},
        {"10.1.2.3", {"10.4.4.4, 10.5.5.5"}, "10.4.4.4"}, // proxies all the way
        {"192.168.1.8", {"198.51.100.1"}, "192.168.1.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        EXPECT_EQ(proxies.clientAddress(c.peer, c.forwarded), c.client);
    }
    TrustedProxies none;
    EXPECT_EQ(none.clientAddress("10.1.2.3", {"198.51.100.1"}), "10.1.2.3");

    for (const char* bad : {"10.0.0.0/33", "fd00::/129", "proxy.example", "10.0.0.1/", ","}) {
        SCOPED_TRACE(bad);
        TrustedProxies p;
        const auto added = p.add(bad);
        ASSERT_FALSE(added);
        EXPECT_FALSE(added.error().empty());
        EXPECT_TRUE(p.empty()) << "nothing of a bad list is kept";
    }
}

TEST(TrustedProxies, LimitsCountIPv4ByAddressAndIPv6ByItsSlash64) {
    EXPECT_EQ(TrustedProxies::limitKey("198.51.100.1"), "198.51.100.1");
    EXPECT_EQ(TrustedProxies::limitKey("::ffff:198.51.100.1"), "198.51.100.1");
    EXPECT_EQ(TrustedProxies::limitKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
    EXPECT_EQ(TrustedProxies::limitKey("2001:db8:1:2:ffff:1:2:3"), "2001:db8:1:2::/64");
    EXPECT_NE(TrustedProxies::limitKey("2001:db8:1:3::1"),
              TrustedProxies::limitKey("2001:db8:1:2::1"));
}

} // namespace
