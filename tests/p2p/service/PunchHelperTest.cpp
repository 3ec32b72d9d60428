// Hole punching step by step: datagrams are handed to the punch socket's reader directly, with the
// sender the test chooses, and the owner records what it is told. Packets the helper sends go to
// sockets of the test on 127.0.0.1.
#include "LoopClockSupport.h"

#include "p2p/service/PunchHelper.h"

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tarvik;

namespace
{
const char* const kGid = "GIDSTEP01";

// Callbacks and the test body may run on different threads, so both vectors are written under the
// lock and the count methods take it too. Tests poll a count until the result is in, and only then
// index the vectors directly.
struct Owner : PunchOwner
{
    std::mutex lock;
    std::vector<int> server;
    std::vector<std::string> punches; // "result address:port"
    void onUdpSvrResponse(const char*, int result) override
    {
        std::lock_guard<std::mutex> g(lock);
        server.push_back(result);
    }
    void onPunchResponse(const char*, int result, const sp<Connection1>&, const char* address,
                         uint16_t port) override
    {
        std::lock_guard<std::mutex> g(lock);
        punches.push_back(std::to_string(result) + " " + address + ":" + std::to_string(port));
    }
    size_t serverCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return server.size();
    }
    size_t punchCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return punches.size();
    }
};

int boundUdp(uint16_t* port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind lets the kernel pick a free one and tests running side by side
    // don't collide.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    // Only getsockname can tell which port the kernel chose; before this call sa still holds zero.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Datagrams waiting on fd (each read at once), counted by their type.
int drainType(int fd, uint16_t type)
{
    int n = 0;
    uint8_t buf[256];
    pollfd p{fd, POLLIN, 0};
    // The loop ends after 200 ms without a datagram, so even an empty socket costs that long.
    // Datagrams of other types are read and thrown away as well.
    while (poll(&p, 1, 200) == 1)
    {
        const ssize_t got = recv(fd, buf, sizeof buf, 0);
        // The type is sent low byte first: bytes 0x08 0x10 give 0x1008. The size check keeps a
        // datagram of 0 or 1 bytes from being judged by what an earlier one left in buf.
        if (got >= 2 && uint16_t(buf[0] | buf[1] << 8) == type)
            ++n;
    }
    return n;
}

sockaddr_in at(const char* address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// Builds the server's answer of type 0x2011: a 4-byte header, whose length field says 88, and 88
// bytes behind it. The strings are copied without their terminator and rely on the zero fill to
// end them. An empty lanIp copies nothing and leaves that field all zero.
std::vector<uint8_t> queryAnswer(const char* deviceIp, uint16_t devicePort, const char* lanIp,
                                 uint16_t lanPort)
{
    std::vector<uint8_t> a(92, 0);
    a[0] = 0x11;
    a[1] = 0x20;
    a[2] = 88;
    std::memcpy(&a[4], kGid, std::strlen(kGid));
    std::memcpy(&a[36], "127.0.0.9", 9); // the client as the server sees it
    std::memcpy(&a[52], deviceIp, std::strlen(deviceIp));
    std::memcpy(&a[68], lanIp, std::strlen(lanIp));
    a[84] = 0x10;
    // Ports go low byte first: 7000 is 0x1B58, so as lanPort it puts 0x58 at offset 88 and 0x1B at
    // 89.
    a[86] = uint8_t(devicePort);
    a[87] = uint8_t(devicePort >> 8);
    a[88] = uint8_t(lanPort);
    a[89] = uint8_t(lanPort >> 8);
    return a;
}

// Builds an answer of type 0x3002 with the reached address at offset 56 and its port at 74, low
// byte first: 4001 is 0x0FA1, stored as 0xA1 0x0F. The length field again leaves out the 4-byte
// header, 76 - 72.
std::vector<uint8_t> punchAnswer(const char* reachedIp, uint16_t reachedPort)
{
    std::vector<uint8_t> a(76, 0);
    a[0] = 0x02;
    a[1] = 0x30;
    a[2] = 72;
    std::memcpy(&a[56], reachedIp, std::strlen(reachedIp));
    a[74] = uint8_t(reachedPort);
    a[75] = uint8_t(reachedPort >> 8);
    return a;
}

// Two loopback sockets play the server and the device, and SetUp has already started the helper,
// so a test begins with the query under way. All calls into the helper go through onLoop,
// including plain reads of its state.
struct PunchHelperTest : svctest::LoopClockFixture
{
    Owner owner;
    sp<PunchHelper> punch;
    sp<ZelkDevice> device;
    int serverFd = -1, deviceFd = -1;
    uint16_t serverPort = 0, devicePort = 0;

    void SetUp() override
    {
        LoopClockFixture::SetUp();
        serverFd = boundUdp(&serverPort);
        deviceFd = boundUdp(&devicePort);
        device = ZelkDevice::Create(kGid);
        sp<RaskSvrInfo> info = new RaskSvrInfo;
        // The server's address is the test's own socket: the helper's query arrives at serverFd,
        // and datagrams fed with server() as sender match the server the device knows.
        info->setRaskUDPAddr("127.0.0.1", serverPort);
        device->setRaskSvrInfo(true, info);
        punch = new PunchHelper(env, nullptr, &owner, 11);
        // A failing ASSERT inside a lambda leaves only the lambda, so SetUp would carry on; the
        // failure is still recorded.
        onLoop([&] { ASSERT_EQ(0, punch->start(device)); });
    }
    void TearDown() override
    {
        // The helper is stopped while the base fixture can still run work on the loop; its
        // reference is dropped only after the base has been torn down.
        onLoop([&] { punch->stop(); });
        LoopClockFixture::TearDown();
        punch.clear();
        close(serverFd);
        close(deviceFd);
    }
    void feed(const std::vector<uint8_t>& datagram, const sockaddr_in& from)
    {
        onLoop([&] { punch->onDatagram(datagram.data(), int(datagram.size()), from); });
        onLoop([] {}); // posted results run
    }
    sockaddr_in server() const { return at("127.0.0.1", serverPort); }
};
} // namespace

// This test uses real sends instead of feed, because it is about how the helper reads its socket
// and not about how it handles one datagram.
TEST_F(PunchHelperTest, AnEmptyDatagramOnThePunchSocketIsPassedOver)
{
    uint8_t query[64];
    sockaddr_in punchSocket{};
    socklen_t len = sizeof punchSocket;
    pollfd p{serverFd, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 3000));
    // Besides checking the 36-byte query, this learns the address of the punch socket, which the
    // test needs for sending back.
    ASSERT_EQ(36,
              recvfrom(serverFd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&punchSocket), &len));
    // A UDP datagram of length 0 is valid and makes the receiver's read return 0. A reader that
    // took this for the end of the data would never reach the answer queued behind it.
    sendto(serverFd, query, 0, 0, reinterpret_cast<const sockaddr*>(&punchSocket), sizeof punchSocket);
    const std::vector<uint8_t> answer = queryAnswer("127.0.0.1", devicePort, "10.0.0.5", 7000);
    sendto(serverFd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&punchSocket),
           sizeof punchSocket);
    ASSERT_TRUE(svctest::waitFor([&] { return owner.serverCount() == 1; }))
        << "the answer behind the empty datagram is read";
    EXPECT_EQ(0, owner.server[0]);
}

// Each later answer names other addresses and ports than the first, so an overwrite would show in
// punchInfo even if the owner were not told.
TEST_F(PunchHelperTest, TakesOnlyTheFirstServerAnswerOfTheQuery)
{
    feed(queryAnswer("127.0.0.1", devicePort, "10.0.0.5", 7000), server());
    ASSERT_TRUE(svctest::waitFor([&] { return owner.serverCount() == 1; }));
    EXPECT_EQ(0, owner.server[0]);
    EXPECT_STREQ("127.0.0.9", device->punchInfo().clientExtIp);
    // A second answer, and one while punching, change nothing.
    feed(queryAnswer("127.0.0.7", 1, "10.0.0.6", 1), server());
    // Punching starts here so that the third answer meets the helper in a different state from the
    // second.
    onLoop([&] { punch->punch(1); });
    feed(queryAnswer("127.0.0.8", 2, "10.0.0.7", 2), server());
    EXPECT_EQ(1u, owner.serverCount());
    EXPECT_STREQ("127.0.0.1", device->punchInfo().deviceExtIp);
    EXPECT_EQ(devicePort, device->punchInfo().deviceExtPort);
}

TEST_F(PunchHelperTest, InModeTwoEveryPunchAnswerSendsOnePacketToTheDeviceAndTheFirstIsKept)
{
    feed(queryAnswer("127.0.0.1", devicePort, "10.0.0.5", 7000), server());
    onLoop([&] { punch->punch(2); });
    // This empties the socket so that the count below covers only packets sent after the answers.
    // The number drained is not checked.
    drainType(deviceFd, 0x1008); // none in mode 2 before the answers
    feed(punchAnswer("127.0.0.1", 4001), server());
    feed(punchAnswer("127.0.0.1", 4002), server());
    feed(punchAnswer("127.0.0.1", 4003), server());
    EXPECT_EQ(3, drainType(deviceFd, 0x1008));
    int answers = 0;
    onLoop([&] { answers = punch->punchAnswers(); });
    EXPECT_EQ(3, answers);
    // Without a punch of the device, the result at the end names the first answer's address.
    advanceInSteps(11000, 500);
    ASSERT_TRUE(svctest::waitFor([&] { return owner.punchCount() == 1; }));
    // Three answers came, but the port is 4001 from the first; 4002 and 4003 did not replace it.
    // Result 2 marks an end with punch answers but without the device's own punch.
    EXPECT_EQ("2 127.0.0.1:4001", owner.punches[0]);
}

TEST_F(PunchHelperTest, ALatePunchOfTheDeviceIsRecordedButNothingMoreIsPosted)
{
    feed(queryAnswer("127.0.0.1", devicePort, "10.0.0.5", 7000), server());
    onLoop([&] { punch->punch(1); });
    // The clock goes forward 11000 in steps of 500, past the end of the attempt, while neither a
    // punch answer nor a punch of the device has come in.
    advanceInSteps(11000, 500);
    ASSERT_TRUE(svctest::waitFor([&] { return owner.punchCount() == 1; }));
    EXPECT_EQ("-1 :0", owner.punches[0]);
    std::vector<uint8_t> devicePunch(76, 0);
    // These two bytes make type 0x1008, the same type the helper sends to the device. The rest
    // stays zero.
    devicePunch[0] = 0x08;
    devicePunch[1] = 0x10;
    feed(devicePunch, at("127.0.0.1", devicePort));
    EXPECT_EQ(1u, owner.punchCount());
}

TEST_F(PunchHelperTest, TheDevicesPunchIsTakenFromItsAddressOnAnyPort)
{
    feed(queryAnswer("127.0.0.1", devicePort, "10.0.0.5", 7000), server());
    onLoop([&] { punch->punch(1); });
    std::vector<uint8_t> devicePunch(76, 0);
    devicePunch[0] = 0x08;
    devicePunch[1] = 0x10;
    feed(devicePunch, at("127.0.0.4", 5555)); // not an address of the device
    EXPECT_EQ(0u, owner.punchCount());
    feed(devicePunch, at("127.0.0.1", 6666)); // the device's address, another port
    ASSERT_TRUE(svctest::waitFor([&] { return owner.punchCount() == 1; }));
    // The owner is given the port the punch really came from, 6666, and not the one the server
    // named.
    EXPECT_EQ("1 127.0.0.1:6666", owner.punches[0]);
}

// One server answer and the value mayPunch should then return. The device's external IP is the
// same in every case; only its port and the LAN address and port vary.
struct MayPunchCase
{
    const char* lanIp;
    uint16_t lanPort;
    uint16_t extPort;
    int expected;
};
// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one PunchHelperTest already has.
struct PunchHelperMayPunch : PunchHelperTest, testing::WithParamInterface<MayPunchCase>
{
};

TEST_P(PunchHelperMayPunch, DependsOnTheAddressesTheServerNamed)
{
    const MayPunchCase c = GetParam();
    feed(queryAnswer("127.0.0.1", c.extPort, c.lanIp, c.lanPort), server());
    int may = 0;
    onLoop([&] { may = punch->mayPunch(); });
    EXPECT_EQ(c.expected, may);
}

// Only the first row expects -1: there the LAN address is missing and the external port is set.
// Changing either of these, as the other two rows do, gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, PunchHelperMayPunch,
                         testing::Values(MayPunchCase{"", 0, 4000, -1}, // no LAN address, an external port
                                         MayPunchCase{"10.0.0.5", 7000, 4000, 0}, // a LAN address and port
                                         MayPunchCase{"", 0, 0, 0}));             // no external port: punched
