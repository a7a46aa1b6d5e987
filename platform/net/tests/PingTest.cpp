// ICMP echo of 127.0.0.1 (skipped where no ICMP socket opens), the double, and the policy.
#include "Ping.h"
#include <gtest/gtest.h>

// Sends a 32-byte payload to loopback and expects the same bytes from the same address, then swaps
// in a counting double to show which calls reach it.
TEST(Ping, LoopbackAnswersWithThePayload) {
    if (!Net::icmpAvailable()) GTEST_SKIP() << "no ICMP socket opens here (ping_group_range, no raw sockets)";
    const QByteArray payload = "0123456789abcdefghijABCDEFGHIJ!?";
    const Net::EchoReply r = Net::icmpEcho(QHostAddress::LocalHost, payload, 1000);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.from, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(r.data, payload);
}

TEST(Ping, TheDoubleAnswersAndThePolicyRefuses) {
    int calls = 0;
    Net::setEchoDouble([&](const QHostAddress&, const QByteArray&, int) { ++calls; return Net::EchoReply{}; });
    EXPECT_FALSE(Net::icmpEcho(QHostAddress("127.0.0.2"), "x", 255).ok);
    EXPECT_EQ(calls, 1);
    const QByteArray before = qgetenv("VELTRIX_LOOPBACK_ONLY");
    qputenv("VELTRIX_LOOPBACK_ONLY", "1");
    const Net::EchoReply refused = Net::icmpEcho(QHostAddress("192.0.2.1"), "x", 255);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("loopback"));
    // Still 1 from the first call: the policy refuses an address outside loopback before the
    // double is asked.
    EXPECT_EQ(calls, 1);
    qputenv("VELTRIX_LOOPBACK_ONLY", before);
    // The double holds `calls` by reference, so it has to be replaced before this test returns.
    Net::setEchoDouble({});
}
