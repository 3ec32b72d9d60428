// The Rask server stand-in holds a batch of answers and sends it last-first; a request of a client that
// went is not answered to the next client, which may get the same socket number.
#include "sim/zelkpeers/RaskPeer.h"
#include "PeerClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using zelkpeers::RaskPeer;

namespace
{
constexpr uint16_t kQuery = 0x0101;

bool sendQuery(int fd, const std::string& gid)
{
    peerclient::Bytes request(36, 0);
    zelkpeers::wire::putLe16(&request[0], kQuery);
    zelkpeers::wire::putLe16(&request[2], 32);
    zelkpeers::wire::putText(&request[4], 32, gid);
    return send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
}

// The GIDs named by the next `count` answers on the connection.
std::vector<std::string> answeredGids(int fd, size_t count)
{
    const size_t size = RaskPeer::answerUnit(kQuery, "", {}).size();
    std::vector<std::string> gids;
    for (size_t i = 0; i < count; ++i)
    {
        const peerclient::Bytes unit = peerclient::receive(fd, size);
        if (unit.size() < size)
            break;
        gids.push_back(zelkpeers::wire::getText(&unit[12], 32));
    }
    return gids;
}
} // namespace

TEST(RaskPeerTest, HeldRequestOfAClientThatWentIsNotAnsweredToTheNextOne)
{
    RaskPeer rask;
    rask.setReverseBatch(2);
    ASSERT_TRUE(rask.start());

    const int gone = peerclient::connectTo(rask.port());
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(sendQuery(gone, "ZKGONE"));
    ASSERT_TRUE(zelkpeers::waitUntil([&] { return rask.requestCount() == 1; }));
    close(gone);
    ASSERT_TRUE(zelkpeers::waitUntil([&] { return rask.openCount() == 0; }));

    const int next = peerclient::connectTo(rask.port());
    ASSERT_GE(next, 0);
    ASSERT_TRUE(sendQuery(next, "ZKNEXT1"));
    ASSERT_TRUE(sendQuery(next, "ZKNEXT2"));
    // Its own two, last first, and nothing of the first client's.
    EXPECT_EQ(answeredGids(next, 2), (std::vector<std::string>{"ZKNEXT2", "ZKNEXT1"}));
    close(next);
    EXPECT_EQ(rask.requestCount(), 3u);
}
