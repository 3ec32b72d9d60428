// The cloud server stand-in holds answers until enough requests wait; a request of a client that went
// is not answered to the next client, which may get the same socket number.
#include "sim/zelkpeers/CloudPeer.h"
#include "PeerClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using zelkpeers::CloudPeer;

namespace
{
bool sendRequest(int fd, uint32_t id, const std::string& gid)
{
    peerclient::Bytes request(72, 0);
    zelkpeers::wire::putLe16(&request[0], 781);
    zelkpeers::wire::putLe16(&request[2], 68);
    zelkpeers::wire::putLe32(&request[4], id);
    zelkpeers::wire::putText(&request[8], 32, "comid");
    zelkpeers::wire::putText(&request[40], 32, gid);
    return send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
}

// The request ids of the next `count` answers on the connection.
std::vector<uint32_t> answeredIds(int fd, size_t count)
{
    const size_t size = CloudPeer::buildAnswer(0, {}).size();
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i)
    {
        const peerclient::Bytes unit = peerclient::receive(fd, size);
        if (unit.size() < size)
            break;
        ids.push_back(zelkpeers::wire::getLe32(&unit[8]));
    }
    return ids;
}
} // namespace

TEST(CloudPeerTest, HeldRequestOfAClientThatWentIsNotAnsweredToTheNextOne)
{
    CloudPeer cloud;
    cloud.setHoldUntil(2);
    ASSERT_TRUE(cloud.start("127.0.0.1", 0));

    const int gone = peerclient::connectTo(cloud.port());
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(sendRequest(gone, 1, "ZKGONE"));
    ASSERT_TRUE(cloud.waitRequests(1));
    close(gone);
    ASSERT_TRUE(zelkpeers::waitUntil([&] { return cloud.openCount() == 0; }));

    const int next = peerclient::connectTo(cloud.port());
    ASSERT_GE(next, 0);
    ASSERT_TRUE(sendRequest(next, 2, "ZKNEXT"));
    ASSERT_TRUE(sendRequest(next, 3, "ZKNEXT"));
    // Its own two, newest first, and nothing of the first client's.
    EXPECT_EQ(answeredIds(next, 2), (std::vector<uint32_t>{3, 2}));
    close(next);
    EXPECT_EQ(cloud.requests().size(), 3u);
}
