// SCT datagrams (data, control, handshake, loss lists) fed from the input into the engine's receive
// path over real loopback sockets, for a connected socket, a listener and a connecting socket, with
// send decisions and patrol rounds in between. The engine's threads are not started: the fuzzer plays
// them, holding the engine lock as they do.
#include "p2p/transport/SCTEngine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

using namespace sct;

namespace
{
int boundUdp(sockaddr_in& addr)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return fd;
}

struct Sockets
{
    int engineUdp = -1, peerUdp = -1;
    sockaddr_in engineAddr{}, peerAddr{}, strangerAddr{};
    Sockets()
    {
        engineUdp = boundUdp(engineAddr);
        peerUdp = boundUdp(peerAddr);
        strangerAddr = peerAddr;
        strangerAddr.sin_port = htons(uint16_t(ntohs(peerAddr.sin_port) + 1));
    }
    void drain() const
    {
        uint8_t buf[2048];
        while (recv(peerUdp, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        {
        }
        while (recv(engineUdp, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        {
        }
    }
};

Socket* makeSocket(int id, int status, int udp)
{
    auto* s = new Socket;
    s->id = id;
    s->status = status;
    s->udp = udp;
    s->nextSendNs = kNever;
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sockets sockets;
    Engine& e = engine();
    pthread_mutex_lock(&e.mutex);
    e.cookieSecret = 42;
    e.idCounter = 5000;
    int64_t now = nowNs();

    auto* port = new PortEntry;
    port->udp = sockets.engineUdp;
    port->localPort = ntohs(sockets.engineAddr.sin_port);
    e.ports.push_back(port);

    Socket* conn = makeSocket(100, SCT_CONNECTED, sockets.engineUdp);
    conn->peerAddr = sockets.peerAddr;
    conn->hasPeer = true;
    conn->peerId = 200;
    conn->createdNs = now;
    initSequenceState(conn, 1000, false);
    conn->lastAckTimeNs = conn->lastRecvNs = conn->lastSendNs = now;
    // Three queued messages, one of them sent, so that ACKs and loss lists have something to name.
    for (uint32_t i = 0; i < 3; ++i)
    {
        Packet* p = getEmptyPacket(e);
        p->seq = 1000 + i;
        p->msgNo = i + 1;
        p->first = p->last = true;
        p->len = kHeaderBytes + 10;
        std::memset(p->payload(), 'q', 10);
        conn->sndQueue.push_back(p);
    }
    conn->nextToSend = 1;
    conn->lastSeqSent = 1000;
    conn->nextSendNs = now;

    Socket* listener = makeSocket(101, SCT_LISTENING, sockets.engineUdp);
    listener->backlogLimit = 4;
    listener->hs.ownMss = listener->mss;
    listener->hs.ownFlow = listener->flowWindow;
    listener->hs.state = HS_LISTENING;
    port->listener = listener;

    Socket* connecting = makeSocket(102, SCT_CONNECTING, sockets.engineUdp);
    connecting->peerAddr = sockets.peerAddr;
    connecting->hasPeer = true;
    connecting->hs.ownIsn = 7000;
    connecting->hs.ownMss = connecting->mss;
    connecting->hs.ownFlow = connecting->flowWindow;
    connecting->hs.ownId = 102;
    connecting->hs.state = HS_REQUESTING;
    connecting->lastRecvNs = now;
    e.sockets = {conn, listener, connecting};
    port->refs = 3;

    // Records: length (2 bytes, little-endian), a control byte, then the datagram.
    size_t pos = 0;
    int records = 0;
    while (pos + 3 <= size && records++ < 64)
    {
        const size_t len = (size_t(data[pos]) | size_t(data[pos + 1]) << 8) % (kMaxDatagram + 1);
        const uint8_t control = data[pos + 2];
        pos += 3;
        const size_t take = std::min(len, size - pos);
        Packet* p = getEmptyPacket(e);
        std::memcpy(p->data, data + pos, take);
        p->len = uint32_t(take);
        p->from = (control & 1) ? sockets.strangerAddr : sockets.peerAddr;
        pos += take;
        bool kept = false;
        handleDatagram(e, port, p, now, kept);
        if (!kept)
            putUsedPacket(e, p);
        now += int64_t(control >> 1) * 20000000; // up to about 2.5 s between records
        if (control & 2)
            socketPatrol(e, now);
        for (int i = 0; i < 4 && !e.sockets.empty() && e.sockets.front()->nextSendNs <= now; ++i)
        {
            Socket* s = e.sockets.front();
            if (sendStream(e, s, now) == -2)
                break;
            resortSocket(e, s);
        }
    }

    freeEngineState(e);
    pthread_mutex_unlock(&e.mutex);
    sockets.drain();
    return 0;
}
