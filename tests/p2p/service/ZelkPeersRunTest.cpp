// zelkpeers_run, the program that serves simulated peers on given addresses for tests in network
// namespaces: started here on 127.0.0.1, it answers a service's lookup as the in-process peers do,
// and ends when its standard input closes.
#include "ServiceTestSupport.h"

#include "p2p/service/DNSResolver.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/service/PunchHelper.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/transport/Connection0.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the zelkpeers_run program as a child process and checks that the peers it serves answer
// the library's own clients. Program spawns the child with pipes on its standard input and output,
// and waitReady collects the printed lines up to "ready". Peers are mostly given port 0, so the
// tests read the real port from those lines before they connect a service, a login helper or a
// plain UDP socket to it. finish then closes the input, which ends the child, and returns its exit
// status for the test to compare.
extern char** environ;

using namespace servicetest;

namespace
{
// A port that was free a moment ago on 127.0.0.1.
uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the kernel picks a free one, and getsockname writes it back
    // into the same structure.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The socket never listened or connected, so closing it leaves no lingering state and the
    // program can bind the port at once.
    close(fd);
    return ntohs(a.sin_port);
}

// One child process and the parent's ends of its two pipes. There is no destructor: closing the
// pipes and reaping the child is the work of finish, so each started program needs that call.
struct Program
{
    pid_t pid = -1;
    int input = -1;  // the program's standard input
    int output = -1; // its standard output
    std::string text;

    bool start(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child before the program starts: the read end of one pipe
        // becomes its standard input, the write end of the other its standard output.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep a copy of the write end of its own input. With one still open it
        // would never see the end of input when finish closes the parent's copy.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ZELKPEERS_RUN));
        // The pointers lead into the strings of args, which outlive the spawn call; posix_spawn
        // wants char* although it does not change the text.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // The argument list has to end with a null pointer.
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself and 0 on success, which is what the last
        // line of this method tests.
        const int r = posix_spawn(&pid, ZELKPEERS_RUN, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. If it kept out[1], its own copy would hold the
        // output pipe open after the child has ended.
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = out[0];
        return r == 0;
    }
    // Reads the program's output until the line "ready" (or the bound).
    bool waitReady()
    {
        return waitFor(
            [&]
            {
                // Polling for 10 ms before the read keeps the read from blocking, so waitFor
                // regains control and can test its bound even when the program prints nothing.
                pollfd p{output, POLLIN, 0};
                if (poll(&p, 1, 10) > 0)
                {
                    char buffer[256];
                    const ssize_t n = read(output, buffer, sizeof(buffer));
                    if (n > 0)
                        text.append(buffer, size_t(n));
                }
                // The search covers all text gathered so far, because "ready" may arrive split
                // over two reads or together with the port lines before it.
                return text.find("ready\n") != std::string::npos;
            });
    }
    // Closes the standard input and waits for the program to end; its exit status.
    int finish()
    {
        // The end of its input is the program's signal to stop.
        close(input);
        int status = -1;
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has
        // ended, and only then fills in the status.
        const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended)
        {
            // A program that did not end in time is killed, and the blocking wait then reaps it so
            // that no zombie is left. The result -1 matches no status the tests expect.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        close(output);
        // A child ended by a signal has no exit status and also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
} // namespace

TEST_F(ServiceFixture, ProgramServesALookupAndEndsWithItsInput)
{
    // The Rask port has to be known before the start, because the LBS entry for RUNDEV must name
    // the same port that --rask binds. The LBS itself can take port 0 and print what it got.
    const uint16_t raskPort = freePort();
    Program peers;
    ASSERT_TRUE(peers.start(
        {"--lbs", "127.0.0.1:0", "--lbs-device", "RUNDEV=127.0.0.1:" + std::to_string(raskPort), "--rask",
         "127.0.0.1:" + std::to_string(raskPort), "--rask-device", "RUNDEV=0:1:127.0.0.1:0"}));
    ASSERT_TRUE(peers.waitReady()) << peers.text;
    const size_t at = peers.text.find("lbs 127.0.0.1:");
    ASSERT_NE(std::string::npos, at) << peers.text;
    const int lbsPort = std::atoi(peers.text.c_str() + at + std::strlen("lbs 127.0.0.1:"));
    ASSERT_GT(lbsPort, 0);

    ZelkSettings::setLbsHostName("127.0.0.1");
    ZelkSettings::setLbsPort(uint16_t(lbsPort));
    makeService();
    // On a mobile network the service does no LAN search, so the statuses below come from the
    // program's LBS and Rask servers.
    service->setNetworkType(NET_MOBILE, true);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("RUNDEV"));
    // No --lbs-device names this GID, so its lookup ends at the LBS, while RUNDEV goes on to the
    // Rask server.
    ASSERT_EQ(0, service->addGID("NOTHERE"));
    EXPECT_TRUE(listener->waitStatus("RUNDEV", STATUS_ONLINE));
    EXPECT_TRUE(listener->waitStatus("NOTHERE", STATUS_LBS_FAILED));
    service->stop();
    EXPECT_EQ(0, peers.finish());
}

TEST(ZelkPeersRun, RefusesWhatItCannotServe)
{
    Program nothing;
    // waitReady is left out here: the refusal shows in exit status 2, whereas a program that
    // served and then lost its input gives 0.
    ASSERT_TRUE(nothing.start({}));
    EXPECT_EQ(2, nothing.finish());
    Program bad;
    ASSERT_TRUE(bad.start({"--lbs", "no-port"}));
    EXPECT_EQ(2, bad.finish());
}

namespace
{
int portAfter(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + prefix.size());
}

// Connects to 127.0.0.1:port, sends the login (or the DS GID login) and polls for the result.
int loginThrough(int port, bool ds)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        close(fd);
        // A value of its own, so that a failed connect is not taken for a login result such as 0,
        // 1, 3 or -1.
        return -100;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    tarvik::sp<tarvik::MyUsageEnvironment> env = tarvik::MyUsageEnvironment::Create();
    tarvik::sp<tarvik::Connection> connection = new tarvik::Connection0(env, fd, 1);
    tarvik::sp<tarvik::ZelkLoginHelper> helper = new tarvik::ZelkLoginHelper(1);
    // The initialisers fill the rest of both arrays with zeros. The values must equal the
    // --device-login argument of the test below.
    char user[32] = "viewer";
    char password[16] = "pw1";
    if (ds)
        helper->requestLoginDS(connection, "RUNDEV01", user, password);
    else
        helper->requestLogin(connection, user, password, 0, 0, 0);
    int result = 0;
    // Stops at the first result other than 0; a 0 after all 100 polls means that no answer came.
    for (int i = 0; i < 100 && result == 0; ++i)
        result = helper->haveResponse();
    connection->disconnect();
    return result;
}
} // namespace

TEST(ZelkPeersRun, ServesAKwmpDeviceWithItsRelayAndDsServer)
{
    Program peers;
    ASSERT_TRUE(peers.start({"--device", "127.0.0.1:0", "--device-login", "viewer:pw1", "--relay",
                             "127.0.0.1:0", "--ds", "127.0.0.1:0"}));
    ASSERT_TRUE(peers.waitReady()) << peers.text;
    const int device = portAfter(peers.text, "device 127.0.0.1:");
    const int relay = portAfter(peers.text, "relay 127.0.0.1:");
    const int ds = portAfter(peers.text, "ds 127.0.0.1:");
    ASSERT_GT(device, 0);
    ASSERT_GT(relay, 0);
    ASSERT_GT(ds, 0);
    // The direct login comes first: if it fails too, the cause lies with the device and not with
    // the relay or the DS server.
    EXPECT_EQ(1, loginThrough(device, false));
    EXPECT_EQ(1, loginThrough(relay, false)) << "the relay passes the login to the device";
    EXPECT_EQ(1, loginThrough(ds, true)) << "the DS server logs in to the device itself";
    EXPECT_EQ(0, peers.finish());
}

// ---- the name server, cloud server, LAN responder and Rask UDP server of the program ----------------

TEST(ZelkPeersRun, ServesNamesTokensLanAnswersAndTheRaskUdpServer)
{
    Program peers;
    ASSERT_TRUE(
        peers.start({"--dns", "127.0.0.1:0", "--dns-name", "rask.run.test=127.0.0.44", "--cloud",
                     "127.0.0.1:0", "--lan", "127.0.0.1:0", "--lan-device", "RUNLAN=5001:6001", "--rask-udp",
                     "127.0.0.1:0", "--punch-device", "127.0.0.2:0", "--rask-udp-device", "RUNPUNCH"}));
    ASSERT_TRUE(peers.waitReady());
    const int dnsPort = portAfter(peers.text, "dns 127.0.0.1:");
    const int lanPort = portAfter(peers.text, "lan 127.0.0.1:");
    const int udpPort = portAfter(peers.text, "rask-udp 127.0.0.1:");
    const int punchPort = portAfter(peers.text, "punch-device 127.0.0.2:");
    ASSERT_GT(dnsPort, 0);
    ASSERT_GT(portAfter(peers.text, "cloud 127.0.0.1:"), 0);
    ASSERT_GT(punchPort, 0);

    // One datagram to each UDP peer, one answer back.
    auto ask = [](int port, const std::vector<uint8_t>& request) -> std::vector<uint8_t>
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The first sendto gives the socket a local port, and the peer's answer comes back to it.
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::vector<uint8_t> answer(512);
        pollfd p{fd, POLLIN, 0};
        // A timeout of three seconds or a failed receive gives -1, which the resize below turns
        // into an empty answer.
        const ssize_t n = poll(&p, 1, 3000) == 1 ? recv(fd, answer.data(), answer.size(), 0) : -1;
        close(fd);
        answer.resize(n > 0 ? size_t(n) : 0);
        return answer;
    };
    // The buffer starts larger than needed, and the length returned by buildQuery then cuts it to
    // the real query.
    std::vector<uint8_t> query(300);
    query.resize(
        size_t(tarvik::DNSResolver::buildQuery(query.data(), query.size(), 0x4242, "rask.run.test")));
    const auto dnsAnswer = ask(dnsPort, query);
    // Room for the longest dotted address, 15 characters, and its terminator.
    char address[16] = {};
    EXPECT_EQ(tarvik::DNS_ANSWER_ADDRESS,
              tarvik::DNSResolver::parseAnswer(dnsAnswer.data(), dnsAnswer.size(), "rask.run.test", address));
    EXPECT_STREQ("127.0.0.44", address);

    uint8_t search[36] = {};
    tarvik::SearchHandler::packetp(search, sizeof search, "RUNLAN");
    const auto lanAnswer = ask(lanPort, std::vector<uint8_t>(search, search + sizeof search));
    // A GID has at most 32 characters, so 33 bytes hold it with its terminator.
    char gid[33];
    uint16_t udt = 0, tcp = 0;
    ASSERT_TRUE(tarvik::SearchHandler::parseAnswer(lanAnswer.data(), int(lanAnswer.size()), gid, &udt, &tcp));
    EXPECT_STREQ("RUNLAN", gid);
    // The number behind the colon in RUNLAN=5001:6001 comes back as the TCP port.
    EXPECT_EQ(6001, tcp);

    std::vector<uint8_t> punchQuery(36, 0);
    punchQuery[0] = 0x10;
    punchQuery[1] = 0x20;
    punchQuery[2] = 32;
    // The GID starts at byte 4. Only its 8 letters are copied, and the zeros the vector was filled
    // with end it.
    std::memcpy(&punchQuery[4], "RUNPUNCH", 8);
    const auto udpAnswer = ask(udpPort, punchQuery);
    tarvik::PunchInfo info{};
    ASSERT_TRUE(tarvik::PunchHelper::takeQueryAnswer(udpAnswer.data(), int(udpAnswer.size()), &info));
    EXPECT_STREQ("127.0.0.2", info.deviceExtIp);
    // The device was given port 0, so the answer must carry the port the program printed for it.
    EXPECT_EQ(punchPort, info.deviceExtPort);
    EXPECT_EQ(0, peers.finish());
}
