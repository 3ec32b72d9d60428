// The simulated name server reads what it is sent within the datagram's bounds, whatever its mode.
#include "sim/zelkpeers/DnsPeer.h"
#include "sim/zelkpeers/PeerWire.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using zelkpeers::DnsPeer;

namespace
{
std::vector<uint8_t> query(uint16_t id, const std::string& label1, const std::string& label2)
{
    std::vector<uint8_t> q(12, 0);
    zelkpeers::wire::putBe16(&q[0], id);
    q[2] = 0x01; // recursion desired
    zelkpeers::wire::putBe16(&q[4], 1);
    for (const std::string& label : {label1, label2})
    {
        q.push_back(uint8_t(label.size()));
        q.insert(q.end(), label.begin(), label.end());
    }
    q.insert(q.end(), {0, 0, 1, 0, 1});
    return q;
}
} // namespace

TEST(DnsPeerTest, AShortDatagramGetsNoAnswerWhenAnsweringAnotherName)
{
    DnsPeer dns;
    dns.setAddress("cam.example", "10.1.2.3");
    dns.setMode(DnsPeer::Mode::WrongQuestion);
    ASSERT_TRUE(dns.start("127.0.0.1", 0));
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_in to = zelkpeers::wire::endpoint("127.0.0.1", dns.port());
    const auto* addr = reinterpret_cast<const sockaddr*>(&to);

    // A full query first, so that the server's receive buffer holds a header past the short one's end.
    const std::vector<uint8_t> full = query(0x1234, "cam", "example");
    const uint8_t shortOne[4] = {0xab, 0xcd, 0x01, 0x00};
    ASSERT_EQ(sendto(fd, full.data(), full.size(), 0, addr, sizeof to), ssize_t(full.size()));
    ASSERT_EQ(sendto(fd, shortOne, sizeof shortOne, 0, addr, sizeof to), ssize_t(sizeof shortOne));
    const std::vector<uint8_t> last = query(0x5678, "cam", "example");
    ASSERT_EQ(sendto(fd, last.data(), last.size(), 0, addr, sizeof to), ssize_t(last.size()));

    // The answers come in the order the datagrams were read: the full query's, then the last one's.
    std::vector<uint16_t> ids;
    while (ids.size() < 2)
    {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 5000), 0) << "answers so far: " << ids.size();
        uint8_t buf[512];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        ASSERT_GE(n, 2);
        ids.push_back(zelkpeers::wire::getBe16(buf));
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(dns.questions().size(), 3u);
    close(fd);
}
