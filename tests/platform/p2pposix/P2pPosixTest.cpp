/*
 * Checks the POSIX layer that stands in for Windows services: debug output, clocks, socket error
 * numbers, thread names and connected socket pairs. The debug hook and the frozen clock are
 * process-wide state, so tests that change them put them back before they end. Error numbers are
 * checked from a table, both as a pure mapping and through errno. The socket pairs are real
 * loopback sockets whose addresses are read back from the kernel before data is sent.
 */
#include "P2pPosix.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::string> g_lines;
// The hook is a bare function pointer with no context, so the lines have to go to a global. Each
// text is copied, so it need not outlive the call.
void captureLine(const char* line)
{
    g_lines.emplace_back(line);
}

TEST(P2pPosix, DebugOutputGoesNowhereUntilAHookIsSet)
{
    g_lines.clear();
    p2pposix::debugOutput("lost\n");
    p2pposix::setDebugOutputHook(captureLine);
    p2pposix::debugOutput("kept\n");
    p2pposix::setDebugOutputHook(nullptr);
    p2pposix::debugOutput("lost again\n");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "kept\n");
}

TEST(P2pPosix, FrozenClocksMoveOnlyWhenTheTestMovesThem)
{
    p2pposix::ClockControl::freeze();
    const int64_t mono = p2pposix::monotonicNs();
    const int64_t real = p2pposix::realTimeNs();
    EXPECT_EQ(p2pposix::monotonicNs(), mono);
    // Moves both clocks by the same 1.5 seconds, given in nanoseconds.
    p2pposix::ClockControl::advance(1500000000);
    EXPECT_EQ(p2pposix::monotonicNs(), mono + 1500000000);
    EXPECT_EQ(p2pposix::realTimeNs(), real + 1500000000);
    // Sets the calendar to one day after the 1970 epoch and leaves the monotonic clock where it
    // was, so intervals measured on it survive a change of date.
    p2pposix::ClockControl::setRealTime(86400LL * 1000000000);
    EXPECT_EQ(p2pposix::realTimeNs(), 86400LL * 1000000000);
    EXPECT_EQ(p2pposix::monotonicNs(), mono + 1500000000);
    // The clock would otherwise stay frozen for the tests that follow, and the one on system
    // clocks needs it running.
    p2pposix::ClockControl::release();
    EXPECT_FALSE(p2pposix::ClockControl::frozen());
}

TEST(P2pPosix, ListenersHearEveryMoveOfTheFrozenClock)
{
    int moves = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to come
    // through the context argument.
    const p2pposix::ClockControl::Listener count = [](void* context) { ++*static_cast<int*>(context); };
    p2pposix::ClockControl::freeze();
    p2pposix::ClockControl::addListener(count, &moves);
    p2pposix::ClockControl::advance(1);
    p2pposix::ClockControl::advance(2);
    // Removal takes the same function and context as the registration. The third move then goes
    // unheard: the result is 2, one for each move heard, whatever the distance moved.
    p2pposix::ClockControl::removeListener(count, &moves);
    p2pposix::ClockControl::advance(3);
    p2pposix::ClockControl::release();
    EXPECT_EQ(moves, 2);
}

TEST(P2pPosix, SystemClocksRunForwardAndRealTimeIsTheCalendar)
{
    const int64_t first = p2pposix::monotonicNs();
    EXPECT_GE(p2pposix::monotonicNs(), first);
    // 2020-01-01 as a floor: the calendar clock counts from 1970, not from boot.
    EXPECT_GT(p2pposix::realTimeNs(), 1577836800LL * 1000000000);
}

struct ErrnoCase
{
    int err;
    int expected;
};
class SocketErrorMapping : public ::testing::TestWithParam<ErrnoCase>
{
};
TEST_P(SocketErrorMapping, GivesTheWinsockNumber)
{
    EXPECT_EQ(p2pposix::socketErrorFromErrno(GetParam().err), GetParam().expected);
    // Set right before the call that reads it, because library calls in between may overwrite
    // errno.
    errno = GetParam().err;
    EXPECT_EQ(p2pposix::lastSocketError(), GetParam().expected);
}
// Winsock reports a pending non-blocking connect as 10035, so EINPROGRESS shares that number with
// EWOULDBLOCK. 0 stays 0, and EPIPE shows that a code without a mapping is passed through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Errno, SocketErrorMapping,
                         ::testing::Values(ErrnoCase{0, 0}, ErrnoCase{EWOULDBLOCK, 10035},
                                           ErrnoCase{EAGAIN, 10035}, ErrnoCase{EINPROGRESS, 10035},
                                           ErrnoCase{EALREADY, 10037}, ErrnoCase{ENETDOWN, 10050},
                                           ErrnoCase{ENETUNREACH, 10051}, ErrnoCase{ECONNRESET, 10054},
                                           ErrnoCase{ETIMEDOUT, 10060}, ErrnoCase{ECONNREFUSED, 10061},
                                           ErrnoCase{EHOSTUNREACH, 10065}, ErrnoCase{EPIPE, EPIPE}));

TEST(P2pPosix, ThreadNamesAreCutToFifteenCharacters)
{
    std::string shortName, longName;
    bool setShort = false, setLong = false;
    // Renames a thread of its own, so the test runner's thread keeps its name. Results are copied
    // out and checked after the join.
    std::thread worker(
        [&]
        {
            setShort = p2pposix::setCurrentThreadName("ZelkScheduler");
            shortName = p2pposix::currentThreadName();
            setLong = p2pposix::setCurrentThreadName("LanSearchIndepHandler");
            longName = p2pposix::currentThreadName();
        });
    worker.join();
    EXPECT_TRUE(setShort);
    EXPECT_EQ(shortName, "ZelkScheduler");
    EXPECT_TRUE(setLong);
    // Linux keeps 16 bytes for a thread name including the terminating zero. The 21 characters
    // given are cut to the first 15, and the call still reports success.
    EXPECT_EQ(longName, "LanSearchIndepH");
    EXPECT_FALSE(p2pposix::setCurrentThreadName(nullptr));
}

// A datagram sent on one socket of the pair arrives on the other, both ways, and both ends sit on
// loopback ports of their own.
class LoopbackPair : public ::testing::TestWithParam<int>
{
};
TEST_P(LoopbackPair, DatagramsCrossBetweenTheTwoSockets)
{
    int a = -1, b = -1;
    const int family = GetParam();
    if (family == AF_INET6)
    {
        // A host without IPv6 on loopback cannot make the pair; that is the failure path, not a skip.
        const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_loopback;
        // Binding to the IPv6 loopback is the real test: a socket of that family can often be
        // created even where no such address is configured.
        const bool hasIpv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        if (probe >= 0)
            ::close(probe);
        if (!hasIpv6)
        {
            EXPECT_EQ(p2pposix::makeLoopbackPair(family, SOCK_DGRAM, &a, &b), -1);
            EXPECT_EQ(a, -1);
            return;
        }
    }
    ASSERT_EQ(p2pposix::makeLoopbackPair(family, SOCK_DGRAM, &a, &b), 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    sockaddr_storage localA{}, peerA{}, localB{};
    // In and out: each call overwrites it with the size it used, so it is set again before the
    // next one.
    socklen_t length = sizeof localA;
    ASSERT_EQ(::getsockname(a, reinterpret_cast<sockaddr*>(&localA), &length), 0);
    length = sizeof peerA;
    ASSERT_EQ(::getpeername(a, reinterpret_cast<sockaddr*>(&peerA), &length), 0);
    length = sizeof localB;
    ASSERT_EQ(::getsockname(b, reinterpret_cast<sockaddr*>(&localB), &length), 0);
    // Shows that the first socket's peer is the second one. Comparing the full storage works
    // because both were zeroed first, so the bytes beyond the address match.
    EXPECT_EQ(std::memcmp(&peerA, &localB, sizeof peerA), 0);
    if (family == AF_INET)
    {
        EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in*>(&localA)->sin_addr.s_addr), INADDR_LOOPBACK);
    }

    const uint32_t word = 0x11223344;
    ASSERT_EQ(::send(a, &word, sizeof word, 0), 4);
    uint32_t got = 0;
    ASSERT_EQ(::recv(b, &got, sizeof got, 0), 4);
    EXPECT_EQ(got, word);
    ASSERT_EQ(::send(b, &word, sizeof word, 0), 4);
    ASSERT_EQ(::recv(a, &got, sizeof got, 0), 4);
    ::close(a);
    ::close(b);
}
INSTANTIATE_TEST_SUITE_P(Family, LoopbackPair, ::testing::Values(AF_INET, AF_INET6));

TEST(P2pPosix, StreamPairCarriesBytes)
{
    int a = -1, b = -1;
    ASSERT_EQ(p2pposix::makeLoopbackPair(AF_INET, SOCK_STREAM, &a, &b), 0);
    ASSERT_EQ(::send(a, "abc", 3, 0), 3);
    char got[3] = {};
    // A stream may hand over the three bytes in pieces; MSG_WAITALL keeps one call waiting for all
    // of them. The buffer has no terminating zero, hence the explicit length below.
    ASSERT_EQ(::recv(b, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    ::close(a);
    ::close(b);
}

TEST(P2pPosix, PairOfAnUnknownFamilyOrTypeFails)
{
    // Starting from 5 shows that a failed call itself writes -1 to both outputs, so a caller
    // cannot mistake an old value for a socket.
    int a = 5, b = 5;
    EXPECT_EQ(p2pposix::makeLoopbackPair(AF_UNIX, SOCK_DGRAM, &a, &b), -1);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(p2pposix::makeLoopbackPair(AF_INET, SOCK_RAW, &a, &b), -1);
    EXPECT_EQ(p2pposix::makeLoopbackPair(AF_INET, SOCK_DGRAM, nullptr, &b), -1);
}
} // namespace
