// The exported SCT functions that send and receive: building a message's packets and queueing them,
// and reading received messages.
#include "SCTEngine.h"

#include "SCglobalPrivate.h"

#include <chrono>
#include <cstring>
#include <sys/socket.h>

namespace sct
{
namespace
{
uint32_t nextMessageNumber(uint32_t n)
{
    return n >= (1u << 25) - 1 ? 1 : n + 1;
}

// Builds the packets of one message from its pieces, all or nothing, and queues them.
int queueMessage(Engine& e, Socket* s, const SCTPiece* pieces, int count, int total)
{
    const int payload = s->payload();
    const int packets = (total + payload - 1) / payload;
    uint32_t seq = s->sndQueue.empty() ? s->lastSeqSent : s->sndQueue.back()->seq;
    // A packet numbered 0 is dropped by every peer: the connection ends before its numbers wrap.
    if (uint64_t(seq) + uint64_t(packets) > kMaxSeq)
    {
        s->status = SCT_CLOSING;
        return 0;
    }
    std::vector<Packet*> built;
    built.reserve(size_t(packets));
    for (int i = 0; i < packets; ++i)
    {
        Packet* p = getEmptyPacket(e);
        if (!p)
        {
            for (Packet* q : built)
                putUsedPacket(e, q);
            return 0;
        }
        built.push_back(p);
    }
    const uint32_t msgNo = nextMessageNumber(s->lastMsgNo);
    int piece = 0, pieceOffset = 0;
    for (int i = 0; i < packets; ++i)
    {
        Packet* p = built[size_t(i)];
        seq = sequence_inc(seq);
        p->seq = seq;
        p->msgNo = msgNo;
        p->first = i == 0;
        p->last = i == packets - 1;
        p->timestamp = 0;
        p->readOffset = 0;
        int filled = 0;
        while (filled < payload && piece < count)
        {
            const SCTPiece& pc = pieces[piece];
            if (!pc.data || pc.len <= 0)
            {
                ++piece;
                continue;
            }
            const int take = std::min(payload - filled, pc.len - pieceOffset);
            std::memcpy(p->payload() + filled, pc.data + pieceOffset, size_t(take));
            filled += take;
            pieceOffset += take;
            if (pieceOffset == pc.len)
            {
                ++piece;
                pieceOffset = 0;
            }
        }
        p->len = uint32_t(kHeaderBytes + filled);
    }
    s->lastMsgNo = msgNo;

    const bool wasEmpty = s->sndQueue.empty();
    const size_t oldSize = s->sndQueue.size();
    const bool idle = s->nextSendNs == kNever || s->nextToSend >= oldSize;
    for (Packet* p : built)
        s->sndQueue.push_back(p);
    if (idle)
    {
        const int64_t now = nowNs();
        s->nextSendNs = now;
        if (s->nextToSend > oldSize)
            s->nextToSend = oldSize;
        if (wasEmpty)
            s->lastAckTimeNs = now;
        resortSocket(e, s);
        sendTick(e);
    }
    return total;
}

// The checks SCTSend and SCTDiscreteSend share; 1 when the message may be queued.
int sendChecks(Engine& e, int id, bool haveData, Socket*& s)
{
    if (!e.running)
        return 0;
    s = findSocket(e, id);
    if (!s || !haveData || s->status > SCT_CONNECTED)
        return 0;
    if (s->status < SCT_CONNECTED)
        return -1;
    if (int(s->sndQueue.size()) >= s->sndBufPackets)
        return -1;
    return 1;
}
// SCTRecv with the engine mutex held.
int receiveLocked(Engine& e, int id, char* buf, int len)
{
    if (!e.running)
        return 0;
    Socket* s = findSocket(e, id);
    if (!s)
        return 0;
    if (!buf || len <= 0 || s->status <= SCT_CONNECTING)
        return -1;
    if (s->msgsWaiting <= 0)
        return s->status > SCT_CONNECTED ? 0 : -1;
    int copied = 0;
    while (copied < len && !s->rcvQueue.empty())
    {
        Packet* p = s->rcvQueue.front();
        const uint32_t avail = p->payloadLen() - p->readOffset;
        const int take = std::min<int>(int(avail), len - copied);
        std::memcpy(buf + copied, p->payload() + p->readOffset, size_t(take));
        copied += take;
        p->readOffset += uint32_t(take);
        if (p->readOffset < p->payloadLen())
            break; // the buffer is full; the rest of this packet comes with the next call
        const bool last = p->last;
        s->rcvQueue.pop_front();
        putUsedPacket(e, p);
        if (last)
        {
            --s->msgsWaiting;
            break;
        }
    }
    return copied;
}
} // namespace
} // namespace sct

using namespace sct;

extern "C"
{

    int SCTSend(int id, const char* data, int len)
    {
        Engine& e = engine();
        EngineLock lock(e);
        Socket* s = nullptr;
        const int ok = sendChecks(e, id, data != nullptr, s);
        if (ok != 1)
            return ok;
        if (len <= 0)
            return -1;
        const SCTPiece piece{data, len};
        return queueMessage(e, s, &piece, 1, len);
    }

    int SCTSendTimeOut(int id, const char* data, int len, int timeoutMs)
    {
        return retryNegative(timeoutMs, [&] { return SCTSend(id, data, len); });
    }

    int SCTDiscreteSend(int id, const SCTPiece* pieces, int count)
    {
        Engine& e = engine();
        EngineLock lock(e);
        Socket* s = nullptr;
        const int ok = sendChecks(e, id, pieces != nullptr || count <= 0, s);
        if (ok != 1)
            return ok;
        if (count <= 0)
            return -1;
        // Empty pieces are skipped before the last one is chosen, so the message always ends with its
        // last-packet bit.
        int64_t total = 0;
        for (int i = 0; i < count; ++i)
            if (pieces[i].data && pieces[i].len > 0)
                total += pieces[i].len;
        if (total <= 0 || total > INT32_MAX)
            return -1;
        return queueMessage(e, s, pieces, count, int(total));
    }

    int SCTDiscreteSendTimeOut(int id, const SCTPiece* pieces, int count, int timeoutMs)
    {
        return retryNegative(timeoutMs, [&] { return SCTDiscreteSend(id, pieces, count); });
    }

    int SCTRecv(int id, char* buf, int len)
    {
        Engine& e = engine();
        EngineLock lock(e);
        return receiveLocked(e, id, buf, len);
    }

    int SCTRecvTimeOut(int id, char* buf, int len, int timeoutMs)
    {
        // The tries of a plain loop that sleeps a step of at most 70 ms between them; a wait also ends
        // when a message completes, so the message is taken when it comes, not at the next step. The
        // budget is spent by the time waited.
        using Steady = std::chrono::steady_clock;
        Engine& e = engine();
        EngineLock lock(e);
        int64_t budget = int64_t(timeoutMs) * 1000;
        budget -= std::min<int64_t>(70000, budget);
        int r = receiveLocked(e, id, buf, len);
        while (r == -1 && budget > 0)
        {
            const int64_t step = std::min<int64_t>(70000, budget);
            const Steady::time_point start = Steady::now();
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const int64_t abs = int64_t(deadline.tv_sec) * 1000000000 + deadline.tv_nsec + step * 1000;
            deadline.tv_sec = time_t(abs / 1000000000);
            deadline.tv_nsec = long(abs % 1000000000);
            pthread_cond_timedwait(&e.messageCond, &e.mutex, &deadline);
            const int64_t waited =
                std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start).count();
            budget -= std::min(step, std::max<int64_t>(waited, 1));
            r = receiveLocked(e, id, buf, len);
        }
        return r;
    }

    int SCTRecvMsgByPort(unsigned short localPort, char* buf, int len, sockaddr* addr)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return 0;
        PortEntry* port = findPortByLocalPort(e, localPort);
        if (!port)
            return 0;
        if (port->unclaimed.empty() || len <= 0 || !buf)
            return -1;
        Unclaimed d = std::move(port->unclaimed.front());
        port->unclaimed.pop_front();
        if (d.bytes.empty())
            return -1;
        const int n = std::min<int>(len, int(d.bytes.size()));
        std::memcpy(buf, d.bytes.data(), size_t(n));
        if (addr)
            std::memcpy(addr, &d.from, sizeof(sockaddr_in));
        return n;
    }
}
