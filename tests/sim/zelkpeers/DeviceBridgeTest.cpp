// The forward relay and the DS server keep one device connection per client, keyed by the client's
// socket number: a client that comes after another one went, and gets its number, starts afresh.
#include "PeerClient.h"
#include "sim/zelkpeers/ForwardRelay.h"
#include "sim/zelkpeers/KwmpDevice.h"
#include "sim/zelkpeers/KwmpWire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using zelkpeers::DsServer;
using zelkpeers::ForwardRelay;
using zelkpeers::KwmpDevice;
using Bytes = std::vector<uint8_t>;
using peerclient::connectTo;
using peerclient::receive;

namespace
{
// The device's login answer: a whole KWMP packet with the result TLV 42 saying 1.
bool isLoginAccepted(const Bytes& packet)
{
    for (const zelkpeers::kwmp::Tlv& t : zelkpeers::kwmp::tlvsOf(packet))
        if (t.type == 42 && t.value.size() >= 2)
            return zelkpeers::wire::getLe16(t.value.data()) == 1;
    return false;
}

// One KWMP packet read whole.
Bytes receivePacket(int fd)
{
    Bytes head = receive(fd, 4);
    // A short read is handed back as it is, because the length below is built from all four bytes.
    if (head.size() < 4)
        return head;
    // The length is big-endian, unlike the little-endian fields of the logins, and counts only
    // what follows these four bytes: 00 00 00 10 means 16 more, 20 in all.
    const uint32_t length =
        uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    const Bytes rest = receive(fd, length);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

Bytes gidLogin(const std::string& gid)
{
    // The 36 bytes are a four-byte head and the 32-byte gid field; the 32 written at offset 2 is
    // the length of that field alone.
    Bytes b(36, 0);
    zelkpeers::wire::putLe16(&b[0], 259);
    zelkpeers::wire::putLe16(&b[2], 32);
    zelkpeers::wire::putText(&b[4], 32, gid);
    return b;
}

Bytes deviceLogin()
{
    // The fields sit at fixed offsets, text at 1 to 32 and 33 to 48 and a number at 60 to 63; the
    // bytes between them stay zero.
    Bytes value(68, 0);
    zelkpeers::wire::putText(&value[1], 32, "admin");
    zelkpeers::wire::putText(&value[33], 16, "12345");
    zelkpeers::wire::putLe32(&value[60], 1);
    return zelkpeers::kwmp::packet({zelkpeers::kwmp::tlv(40, {5, 0, 0, 0}), zelkpeers::kwmp::tlv(41, value)});
}

class DeviceBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With video and audio off, no media packet can come where receivePacket expects the login
        // answer.
        KwmpDevice::Script script;
        script.sendVideo = false;
        script.sendAudio = false;
        device.setScript(script);
        ASSERT_TRUE(device.start());
    }
    KwmpDevice device;
};
} // namespace

TEST_F(DeviceBridgeTest, DsServerClientAfterAnotherWentLogsInAfresh)
{
    DsServer ds;
    ds.setDevice("127.0.0.1", device.port());
    ASSERT_TRUE(ds.start());
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const int fd = connectTo(ds.port());
        ASSERT_GE(fd, 0);
        const Bytes login = gidLogin("ZKBRIDGE0001");
        ASSERT_EQ(send(fd, login.data(), login.size(), MSG_NOSIGNAL), ssize_t(login.size()));
        // These 16 bytes must be taken off first, or receivePacket would read four of the zeros as
        // a length of 0.
        EXPECT_EQ(receive(fd, 16), Bytes(16, 0)) << "the DS server's preamble";
        // The client sent only its gid, so the login being answered here was made on the bridge's
        // side.
        EXPECT_TRUE(isLoginAccepted(receivePacket(fd)));
        close(fd);
        // Both ends must be down before the next round, so that no connection of the old client is
        // left when the new one arrives.
        ASSERT_TRUE(zelkpeers::waitUntil([&] { return ds.bridged() == 0 && device.openCount() == 0; }));
    }
    // The same gid came in each round, and repeats count.
    EXPECT_EQ(ds.gids().size(), 3u);
}

TEST_F(DeviceBridgeTest, ForwardRelayClientAfterAnotherWentReachesTheDevice)
{
    ForwardRelay relay;
    relay.setDevice("127.0.0.1", device.port());
    ASSERT_TRUE(relay.start());
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const int fd = connectTo(relay.port());
        ASSERT_GE(fd, 0);
        const Bytes login = deviceLogin();
        ASSERT_EQ(send(fd, login.data(), login.size(), MSG_NOSIGNAL), ssize_t(login.size()));
        EXPECT_TRUE(isLoginAccepted(receivePacket(fd)));
        // Unlike the DS server test, the next client connects without waiting for the relay to
        // drop this one.
        close(fd);
    }
    EXPECT_TRUE(zelkpeers::waitUntil([&] { return device.logins().size() == 3u; }));
}
