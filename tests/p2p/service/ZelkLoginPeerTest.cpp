// The device login over TCP on 127.0.0.1 against the simulated KWMP device: the request the device
// reads, and each outcome (logged in, waiting, refused, no answer) as the login helper polls for it.
#include "CapturedLogLines.h"

#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/transport/Connection0.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include "platform/p2pposix/P2pPosix.h"
#include "sim/zelkpeers/KwmpDevice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarvik;
using zelkpeers::KwmpDevice;

namespace
{
// Runs a real login over a loopback TCP socket between ZelkLoginHelper and a simulated device, and
// checks how haveResponse reports each outcome. SetUp starts the device, a test may then give it a
// script that changes its behaviour, and connectAndLogin opens the socket, wraps it in a
// Connection0 and sends the request. poll then repeats haveResponse until it gives something other
// than 0: 1 for logged in, 3 for refused, -1 for a lost connection. A script has to be set before
// connectAndLogin, because the request goes out there.
class LoginOverTcp : public ::testing::Test
{
protected:
    KwmpDevice device;
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<Connection> connection;
    sp<ZelkLoginHelper> helper = new ZelkLoginHelper(5);

    void SetUp() override { ASSERT_TRUE(device.start()); }
    void TearDown() override
    {
        // Null when a test ended before it connected.
        if (connection != nullptr)
            connection->disconnect();
        device.stop();
    }

    void connectAndLogin(const char* user, const char* password, int channel = 2, int streamType = 1,
                         int dataType = 0)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(device.port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Non-blocking mode is set only after connect, so connect itself finishes or fails above
        // instead of returning while still in progress.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        connection = new Connection0(env, fd, 1);
        // The zeroed arrays supply the terminator: strncpy adds none when the text fills the
        // field, so a user name may have at most 31 characters and a password 15.
        char u[32] = {};
        char p[16] = {};
        std::strncpy(u, user, sizeof u);
        std::strncpy(p, password, sizeof p);
        ASSERT_TRUE(helper->requestLogin(connection, u, p, channel, streamType, dataType));
    }

    // Polls like a channel, at most `polls` times (each waits up to 100 ms for data).
    int poll(int polls = 60)
    {
        for (int i = 0; i < polls; ++i)
            if (const int r = helper->haveResponse(); r != 0)
                return r;
        return 0;
    }
};
} // namespace

TEST_F(LoginOverTcp, DeviceReadsTheCredentialsAndTheChannelAndLogsIn)
{
    // Channel, stream type and data type are three different values, so two swapped fields in the
    // request would show below.
    connectAndLogin("admin", "12345", 5, 1, 2);
    EXPECT_EQ(poll(), 1);
    _TLV_V_DeviceInfo info{};
    ASSERT_TRUE(helper->haveDeviceInfo(&info));
    EXPECT_EQ(zelkpeers::kwmp::Bytes(info.bytes, info.bytes + 72), KwmpDevice::deviceInfo());
    _TLV_V_StreamDataFormat format{};
    ASSERT_TRUE(helper->haveStreamFormat(&format));
    EXPECT_EQ(zelkpeers::kwmp::Bytes(format.bytes, format.bytes + 40), KwmpDevice::streamFormat());
    const auto logins = device.logins();
    // One login exactly: polling for the answer must not send the request again.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].user, "admin");
    EXPECT_EQ(logins[0].password, "12345");
    EXPECT_EQ(logins[0].channel, 5);
    EXPECT_EQ(logins[0].streamType, 1);
    EXPECT_EQ(logins[0].dataType, 2);
    EXPECT_EQ(logins[0].raw.size(), 88u);
}

TEST_F(LoginOverTcp, WrongPasswordIsRefusedWithTheDevicesCode)
{
    connectAndLogin("admin", "wrong");
    EXPECT_EQ(poll(), 3);
    EXPECT_EQ(helper->getReason(), 1);
}

TEST_F(LoginOverTcp, AnswerWhoseHeadArrivesInPiecesStillLogsIn)
{
    KwmpDevice::Script script;
    // A head that is only partly there must count as "not yet" (0), since poll stops at the first
    // other value.
    script.splitAnswer = true;
    device.setScript(script);
    connectAndLogin("admin", "12345");
    EXPECT_EQ(poll(), 1);
}

TEST_F(LoginOverTcp, FirstAnswerWithoutResultKeepsWaiting)
{
    KwmpDevice::Script script;
    script.waitingFirst = true;
    device.setScript(script);
    connectAndLogin("admin", "12345");
    EXPECT_EQ(poll(), 1);
    _TLV_V_DeviceInfo info{};
    EXPECT_TRUE(helper->haveDeviceInfo(&info));
}

TEST_F(LoginOverTcp, SilentDeviceGivesNoAnswer)
{
    KwmpDevice::Script script;
    script.silentLogin = true;
    device.setScript(script);
    connectAndLogin("admin", "12345");
    // Five polls wait about half a second at most.
    EXPECT_EQ(poll(5), 0);
    // The device did read the request, so the 0 above means silence and not a lost request.
    EXPECT_EQ(device.logins().size(), 1u);
}

TEST_F(LoginOverTcp, ClosedConnectionFails)
{
    KwmpDevice::Script script;
    script.silentLogin = true;
    device.setScript(script);
    connectAndLogin("admin", "12345");
    // connect can succeed before the device has accepted the connection; dropping too early would
    // find nothing to close.
    ASSERT_TRUE(zelkpeers::waitUntil([&] { return device.openCount() == 1; }));
    device.dropConnections();
    EXPECT_EQ(poll(), -1);
}

TEST_F(LoginOverTcp, CredentialsNeverReachTheLog)
{
    zelktest::CapturedLogLines::start();
    KwmpDevice::Script script;
    // The script's credentials match those sent, so the login succeeds, and they are unusual
    // enough not to turn up in a log line by chance.
    script.user = "operator7";
    script.password = "Zq9-secret";
    device.setScript(script);
    connectAndLogin("operator7", "Zq9-secret");
    EXPECT_EQ(poll(), 1);
    zelktest::CapturedLogLines::stop();
    const std::vector<std::string> lines = zelktest::CapturedLogLines::lines();
    // Without this check an empty capture would pass the loop below without testing anything.
    EXPECT_FALSE(lines.empty()) << "the login writes its result down";
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("Zq9-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("operator7"), std::string::npos) << line;
    }
}
