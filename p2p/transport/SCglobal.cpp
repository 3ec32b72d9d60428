// The exported SCT functions that set up and take down sockets, the engine's start and stop, its
// socket and port lists and its packet pool.
#include "SCTEngine.h"

#include "SCglobalPrivate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sct
{
namespace
{
// Serialises start and stop; never held by the workers.
std::mutex gLifecycle;

} // namespace

// One Engine serves the whole process. The static initialiser runs once even when several threads
// make the first call, so the condition variables are ready before anybody sees the object.
Engine& engine()
{
    static Engine* e = []
    {
        auto* created = new Engine; // lives for the process: workers may still be joined at exit
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Both condition variables run on the monotonic clock, so a timed wait on them needs its
        // deadline from CLOCK_MONOTONIC. In return, setting the wall clock neither stretches nor
        // cuts a wait.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&created->tickCond, &attr);
        pthread_cond_init(&created->messageCond, &attr);
        pthread_condattr_destroy(&attr);
        return created;
    }();
    return *e;
}

uint32_t randomU32()
{
    uint32_t v = 0;
    // getrandom can be interrupted and return -1, so the loop goes on until all four bytes are
    // filled and never returns a partly random value.
    while (getrandom(&v, sizeof v, 0) != ssize_t(sizeof v))
    {
    }
    return v;
}

uint64_t randomU64()
{
    uint64_t v = 0;
    while (getrandom(&v, sizeof v, 0) != ssize_t(sizeof v))
    {
    }
    return v;
}

void ReceiveWindow::reset()
{
    for (int i = 0; i < 16; ++i)
    {
        slotCount[i] = 0;
        slotStartNs[i] = 0;
        pairUs[i] = 1000;
    }
    slot = 0;
    pairIndex = 0;
    windowStartNs = 0;
    lastArrivalNs = 0;
    pairFirstUs = 0;
    // Starts at the largest value so that a measured interval can only lower the minimum.
    minIntervalUs = INT32_MAX;
}

// Id 0 stands for no socket: SCTOpen returns it on failure and SCTClose writes it into the
// caller's variable. Sockets are freed when the engine stops, so use the pointer only under the
// engine mutex and look it up again after letting go.
Socket* findSocket(Engine& e, int32_t id)
{
    if (id == 0)
        return nullptr;
    for (Socket* s : e.sockets)
        if (s->id == id)
            return s;
    return nullptr;
}

PortEntry* findPortByUdp(Engine& e, int udp)
{
    for (PortEntry* p : e.ports)
        if (p->udp == udp)
            return p;
    return nullptr;
}

// The list is kept in ascending descriptor order, so if two entries have the same local port, the
// one with the lower descriptor is returned.
PortEntry* findPortByLocalPort(Engine& e, uint16_t port)
{
    for (PortEntry* p : e.ports)
        if (p->localPort == port)
            return p;
    return nullptr;
}

// Puts the socket in front of the first socket whose next-send time is not earlier than its own.
void resortSocket(Engine& e, Socket* s)
{
    auto it = std::find(e.sockets.begin(), e.sockets.end(), s);
    // A socket that has already left the list must not be put back by a late change of its send
    // time.
    if (it == e.sockets.end())
        return;
    e.sockets.erase(it);
    // Set nextSendNs before calling. With times 10, 20, 30 in the list, a socket moved to 20 lands
    // before the existing 20, so the front stays the earliest.
    auto pos = std::find_if(e.sockets.begin(), e.sockets.end(),
                            [s](const Socket* o) { return o->nextSendNs >= s->nextSendNs; });
    e.sockets.insert(pos, s);
}

// The flag remembers a tick that comes while nobody is waiting; a signal alone would be lost then.
// Call it with the engine mutex held, since the flag is shared state.
void sendTick(Engine& e)
{
    e.tickFlag = true;
    pthread_cond_signal(&e.tickCond);
}

// Takes the most recently returned packet first. Only readOffset and len are reset, so the caller
// must fill in whatever else it relies on. With an empty pool the result can be null when memory
// runs out.
Packet* getEmptyPacket(Engine& e)
{
    if (!e.pool.empty())
    {
        Packet* p = e.pool.back();
        e.pool.pop_back();
        p->readOffset = 0;
        p->len = 0;
        return p;
    }
    return new (std::nothrow) Packet;
}

// The pool owns the packet from here on. Take it out of its queue first and hand it in once only:
// a second entry would be given to two users, or deleted twice in freeEngineState. Null is
// accepted, so a failed getEmptyPacket needs no check.
void putUsedPacket(Engine& e, Packet* p)
{
    if (!p)
        return;
    p->pooledAtSec = nowNs() / 1000000000;
    e.pool.push_back(p);
}

// Leaves e.sockets, e.trash and the port entry alone, so the caller must take the socket out of
// its list and drop its port reference. The UDP descriptor is not closed here either.
void freeSocket(Engine& e, Socket* s)
{
    for (Packet* p : s->rcvQueue)
        putUsedPacket(e, p);
    for (Packet* p : s->sndQueue)
        putUsedPacket(e, p);
    delete s;
}

// Port entries are deleted whatever their reference counts, because every socket that could use
// them goes as well. Pending releases stay queued; stopEngine runs them afterwards.
void freeEngineState(Engine& e)
{
    for (Socket* s : e.sockets)
        freeSocket(e, s);
    e.sockets.clear();
    for (Socket* s : e.trash)
        freeSocket(e, s);
    e.trash.clear();
    for (PortEntry* p : e.ports)
        delete p;
    e.ports.clear();
    // Last: freeing the sockets put their queued packets back into the pool.
    for (Packet* p : e.pool)
        delete p;
    e.pool.clear();
}

// Calls release at once if the engine is stopped or no port entry uses the descriptor; otherwise
// queues it until runReleases finds the entry gone. The immediate call comes after the lock's
// scope has ended, so release may call back into the engine.
void releaseWhenUnused(int udp, void (*release)(void*), void* context)
{
    if (release == nullptr)
        return;
    Engine& e = engine();
    {
        EngineLock lock(e);
        if (e.running && findPortByUdp(e, udp) != nullptr)
        {
            e.releases.push_back(PendingRelease{udp, release, context});
            return;
        }
    }
    release(context);
}

// Call with the engine mutex held. It is given up while the callbacks run and taken again before
// returning, so socket and port pointers or iterators obtained earlier may be stale afterwards.
void runReleases(Engine& e, bool all)
{
    std::vector<PendingRelease> due;
    for (auto it = e.releases.begin(); it != e.releases.end();)
    {
        if (all || findPortByUdp(e, it->udp) == nullptr)
        {
            // Due entries leave the shared list before the mutex is dropped, so another thread
            // that gets in meanwhile cannot run the same release twice.
            due.push_back(*it);
            it = e.releases.erase(it);
        }
        else
            ++it;
    }
    if (due.empty())
        return;
    // A release may close the socket or take other locks: never under the engine mutex.
    pthread_mutex_unlock(&e.mutex);
    for (const PendingRelease& r : due)
        r.release(r.context);
    pthread_mutex_lock(&e.mutex);
}

// Drops the socket's use of its UDP socket's port entry; the entry goes with its last user.
void dropPortReference(Engine& e, Socket* s)
{
    PortEntry* port = findPortByUdp(e, s->udp);
    if (!port)
        return;
    // Cleared even if other sockets keep the entry alive, so that no pointer to a departing socket
    // remains and another socket can listen on the descriptor.
    if (port->listener == s)
        port->listener = nullptr;
    // With a listener and one connecting socket on the same descriptor, refs is 2: the first drop
    // leaves the entry at 1, the second brings it to 0 and deletes it.
    if (--port->refs <= 0)
    {
        e.ports.erase(std::find(e.ports.begin(), e.ports.end(), port));
        delete port;
    }
}

namespace
{
// Every call adds one reference, to be given back by one dropPortReference. Sockets with the same
// UDP descriptor share a single entry.
PortEntry* registerPort(Engine& e, Socket* s)
{
    if (PortEntry* existing = findPortByUdp(e, s->udp))
    {
        ++existing->refs;
        return existing;
    }
    // Receive stamps on every datagram: the receive thread times packet pairs by when they arrived.
    const int on = 1;
    if (setsockopt(s->udp, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
        std::printf("%s:%d\n", __func__, __LINE__);
    auto* port = new PortEntry;
    port->udp = s->udp;
    port->localPort = s->localPort;
    port->refs = 1;
    // Keeps the list ascending by descriptor: 7 goes between 5 and 9.
    auto pos =
        std::find_if(e.ports.begin(), e.ports.end(), [s](const PortEntry* p) { return p->udp > s->udp; });
    e.ports.insert(pos, port);
    return port;
}
} // namespace

// Sets both directions up around n as the first sequence number. With n = 100, the last number
// sent and the last received without a gap both start at 99, so 100 is the next one each way. Only
// lastDataAck depends on the side: 99 for a listener's socket, 100 for the connecting one.
void initSequenceState(Socket* s, uint32_t n, bool listenerSide)
{
    s->rcvLastContig = sequence_dec(n);
    s->lastAckSent = n;
    s->largestAckConfirmed = n;
    s->ackSeq = 0;
    s->lastAcked = n;
    s->lastDataAck = listenerSide ? sequence_dec(n) : n;
    s->lastSeqSent = sequence_dec(n);
    s->retransPos = n;
    s->lastAck2Seq = n;
    s->lastAck2TimeNs = 0;
}

void resetWindows(Socket* s)
{
    s->rcvWindow.reset();
    s->sndWindow.reset();
}

namespace
{
// Returns 1 only if this call started the engine. The caller must hold gLifecycle: running turns
// true before the thread handles are filled, and a stop in between would join a thread that does
// not exist yet.
int startEngine(Engine& e)
{
    {
        EngineLock lock(e);
        if (e.running)
            return 0;
        // Gives 1 to 2^30; SCTOpen counts down from here.
        e.idCounter = randomU32() % (1u << 30) + 1;
        e.cookieSecret = randomU64();
        e.tickFlag = false;
        e.running = true;
    }
    pthread_create(&e.recvThread, nullptr, &recvWorker, &e);
    pthread_create(&e.sendThread, nullptr, &sendWorker, &e);
    pthread_create(&e.patrolThread, nullptr, &patrolWorker, &e);
    return 1;
}

int stopEngine(Engine& e)
{
    {
        EngineLock lock(e);
        if (!e.running)
            return 0;
        // The mutex must be free again before the join, because the workers need it to finish.
        e.running = false;
    }
    // The patrol thread joins the two others and frees every socket, port entry and packet.
    pthread_join(e.patrolThread, nullptr);
    EngineLock lock(e);
    // The ports are gone by now, so every queued release runs. A release must not start or stop
    // the engine, as the caller still holds gLifecycle and would deadlock.
    runReleases(e, true);
    e.idCounter = 0;
    e.liveSockets = 0;
    e.cookieSecret = 0;
    e.tickFlag = false;
    return 1;
}

} // namespace
} // namespace sct

using namespace sct;

namespace tarvik
{
// Returns 1 whether the engine was started now or was already running.
int startup()
{
    SCTGlobalOperate(SCT_GLOBAL_START, nullptr);
    return 1;
}

int cleanup()
{
    SCTGlobalOperate(SCT_GLOBAL_STOP, nullptr);
    return 1;
}
} // namespace tarvik

extern "C"
{

    int SCTGlobalOperate(int operation, void** enginePtr)
    {
        Engine& e = engine();
        switch (operation)
        {
        case SCT_GLOBAL_START:
        {
            std::lock_guard<std::mutex> life(gLifecycle);
            return startEngine(e);
        }
        case SCT_GLOBAL_QUERY:
        {
            pthread_mutex_lock(&e.mutex);
            const bool running = e.running;
            pthread_mutex_unlock(&e.mutex);
            // Without a place to store the pointer the answer is 0 even while the engine runs. The
            // state may change as soon as the mutex is released.
            if (running && enginePtr)
            {
                *enginePtr = &e;
                return 1;
            }
            return 0;
        }
        case SCT_GLOBAL_STOP:
        {
            std::lock_guard<std::mutex> life(gLifecycle);
            return stopEngine(e);
        }
        default:
            return 0;
        }
    }

    int SCTOpen()
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return 0;
        auto* s = new (std::nothrow) Socket;
        if (!s)
            return 0;
        // Ids count down: a counter of 500 gives id 499. After id 1 has been given out, the
        // counter jumps to kMaxSeq, so the next id is kMaxSeq - 1.
        const uint32_t counter = e.idCounter;
        s->id = int32_t(counter - 1);
        e.idCounter = counter - 1;
        if (e.idCounter <= 1)
            e.idCounter = kMaxSeq;
        s->status = SCT_OPENED;
        s->createdNs = nowNs();
        // Nothing is scheduled yet, so the socket belongs at the end of the time-ordered list,
        // which is where push_back puts it.
        s->nextSendNs = kNever;
        if (s->id == 0)
        {
            delete s;
            return 0;
        }
        e.sockets.push_back(s);
        ++e.liveSockets;
        return s->id;
    }

    // Adopts a UDP socket that the caller has already bound. No port entry is made yet; that
    // happens in SCTListen or SCTConnectNoBlock.
    int SCTBind(int id, int udpSocket)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return -1;
        Socket* s = findSocket(e, id);
        if (!s || s->status != SCT_OPENED || udpSocket < 0)
            return -1;
        int type = 0;
        socklen_t typeLen = sizeof type;
        if (getsockopt(udpSocket, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 || type != SOCK_DGRAM)
            return -1;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        // A UDP socket that was never bound reports port 0 and is refused, as are addresses other
        // than IPv4.
        if (getsockname(udpSocket, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
            local.sin_family != AF_INET || local.sin_port == 0)
            return -1;
        // This changes the caller's own descriptor, so its reads and writes stop blocking too. A
        // failure is only printed and the bind goes ahead.
        int flags = fcntl(udpSocket, F_GETFL, 0);
        if (flags < 0 || fcntl(udpSocket, F_SETFL, flags | O_NONBLOCK) != 0)
            std::printf("%s:%d\n", __func__, __LINE__);
        s->udp = udpSocket;
        s->localPort = ntohs(local.sin_port);
        s->localAddr = local;
        s->status = SCT_BOUND;
        return 1;
    }

    int SCTListen(int id, int backlog)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return -1;
        Socket* s = findSocket(e, id);
        if (!s || s->status != SCT_BOUND)
            return -1;
        // One listener per UDP descriptor. The check comes before registerPort so that a refused
        // call leaves the reference count as it was. An entry made by a connecting socket has no
        // listener and can be shared.
        PortEntry* existing = findPortByUdp(e, s->udp);
        if (existing && existing->listener)
            return -1;
        PortEntry* port = registerPort(e, s);
        port->listener = s;
        s->backlogLimit = backlog;
        s->backlog.clear();
        // The packet size is copied into the handshake here, and SCTSetOption refuses to change it
        // from this status on.
        s->hs.ownMss = s->mss;
        s->hs.ownFlow = s->flowWindow;
        s->hs.state = HS_LISTENING;
        s->status = SCT_LISTENING;
        return 1;
    }

    // Returns the new socket's id, -1 when no handshake has finished yet, and 0 when the engine is
    // stopped or the socket is not listening. Keep -1 and 0 apart, as SCTAcceptTimeOut wraps this
    // call in retryNegative.
    int SCTAccept(int id, sockaddr* addr, int* addrlen)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return 0;
        Socket* s = findSocket(e, id);
        if (!s || s->status != SCT_LISTENING)
            return 0;
        for (auto it = s->backlog.begin(); it != s->backlog.end(); ++it)
        {
            // Unfinished handshakes are passed over, so a slow peer at the front does not hold up
            // later ones.
            if (it->state != HS_DONE)
                continue;
            if (addr)
                std::memcpy(addr, &it->peerAddr, sizeof(sockaddr_in));
            if (addrlen)
                *addrlen = sizeof(sockaddr_in);
            // Read before the erase, which destroys the entry.
            const int newId = it->ownId;
            s->backlog.erase(it);
            return newId;
        }
        return -1;
    }

    int SCTAcceptTimeOut(int id, sockaddr* addr, int* addrlen, int timeoutMs)
    {
        // Each attempt takes the engine lock inside SCTAccept. This function must not hold it
        // itself, or the workers could not finish a handshake between attempts.
        return retryNegative(timeoutMs, [&] { return SCTAccept(id, addr, addrlen); });
    }

    // Only starts the handshake and returns -1 on every path, so the result does not tell whether
    // it began. Follow the progress through SCT_OPT_STATUS.
    int SCTConnectNoBlock(int id, const char* ip, int port)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running || !ip)
            return -1;
        Socket* s = findSocket(e, id);
        if (!s || s->status != SCT_BOUND)
            return -1;
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(uint16_t(port));
        // Accepts numeric IPv4 addresses only; host names are not resolved.
        if (inet_pton(AF_INET, ip, &peer.sin_addr) != 1)
            return -1;
        s->peerAddr = peer;
        s->hasPeer = true;
        // Uniform in 1 .. 2^31 - 1: a listener never answers 0, and a guessable number helps spoofing.
        uint32_t isn = 0;
        while (isn == 0)
            isn = randomU32() & kMaxSeq;
        s->hs = Handshake{};
        s->hs.ownIsn = isn;
        s->hs.ownMss = s->mss;
        s->hs.ownFlow = s->flowWindow;
        s->hs.ownId = s->id;
        s->hs.peerAddr = peer;
        s->hs.state = HS_REQUESTING;
        s->lastRecvNs = nowNs();
        s->lastSendNs = 0; // the first request goes out at the next patrol round
        s->status = SCT_CONNECTING;
        registerPort(e, s);
        return -1;
    }

    int SCTConnectTimeOut(int id, const char* ip, int port, int timeoutMs)
    {
        Engine& e = engine();
        {
            EngineLock lock(e);
            if (!e.running || !findSocket(e, id))
                return -1;
        }
        SCTConnectNoBlock(id, ip, port);
        // Widened before multiplying, because in 32 bits a timeout above 2147483 ms would
        // overflow.
        int64_t budget = int64_t(timeoutMs) * 1000;
        for (;;)
        {
            {
                EngineLock lock(e);
                // Looked up afresh each round, since the socket may have been freed while this
                // thread slept without the lock.
                Socket* s = e.running ? findSocket(e, id) : nullptr;
                if (!s)
                    return -1;
                if (s->status == SCT_CONNECTED)
                    return 1;
                // The status is read before the budget, so a connection made during the last sleep
                // still counts. On timeout the socket is marked closed, and a later handshake
                // answer finds no waiting caller.
                if (s->status > SCT_CONNECTED || budget <= 0)
                {
                    s->status = SCT_CLOSED;
                    return -1;
                }
            }
            // A timeout of 200 ms sleeps 70, 70 and 60 ms, then checks once more. The budget
            // counts requested sleep, so the real wait can be somewhat longer.
            const int64_t step = std::min<int64_t>(70000, budget);
            sleepUs(step);
            budget -= step;
        }
    }

    // Only marks the socket; nothing is freed and no port reference is dropped here. Zeroing the
    // caller's id makes a second close return 0.
    int SCTClose(int* id)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running || !id)
            return 0;
        Socket* s = findSocket(e, *id);
        if (!s)
            return 0;
        s->closedByUser = true;
        if (s->status <= 32)
            s->status = SCT_CLOSING;
        *id = 0;
        return 1;
    }

    int SCTSetOption(int id, int option, int value)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return 0;
        Socket* s = findSocket(e, id);
        if (!s)
            return 0;
        switch (option)
        {
        case SCT_OPT_SNDBUF:
        {
            // The value is in bytes, cut to whole packets. With a payload of 1000, 30720 / 1000 is
            // 30, so 30999 bytes (30 packets) are refused and 31000 (31 packets) accepted.
            const int packets = value / s->payload();
            if (30720 / s->payload() < packets && packets < kMaxSendBufferPackets)
            {
                s->sndBufPackets = packets;
                return 1;
            }
            return 0;
        }
        case SCT_OPT_PKTSIZE:
        {
            if ((s->status != SCT_OPENED && s->status != SCT_BOUND) || value < 201 || value > 1447)
                return 0;
            // Must be read before mss changes. The packet count is rescaled to keep the buffer's
            // size in bytes: 100 packets of 1400 become 100 * 1400 / 1000 + 1 = 141 for a value of
            // 1058. The extra one makes up for the rounding down.
            const int oldPayload = s->payload();
            s->mss = value - 14;
            s->sndBufPackets = s->sndBufPackets * oldPayload / (value - 58) + 1;
            return 1;
        }
        default:
            return 0;
        }
    }

    int SCTGetOption(int id, int option, int* value)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!value || !e.running)
            return 0;
        *value = 0;
        Socket* s = findSocket(e, id);
        if (!s)
            return 0;
        switch (option)
        {
        case SCT_OPT_SNDBUF:
            *value = s->payload() * s->sndBufPackets;
            return 1;
        case SCT_OPT_PKTSIZE:
            *value = s->mss + 14;
            return 1;
        case SCT_OPT_STATUS:
            *value = s->status;
            return 1;
        case SCT_OPT_MSGCOUNT:
            *value = s->msgsWaiting;
            return 1;
        // Fill level in percent, rounded down: 25 queued packets with room for 200 give 12.
        case SCT_OPT_SNDFILL:
            *value = int(s->sndQueue.size() * 100 / size_t(s->sndBufPackets));
            return 1;
        default:
            return 0;
        }
    }

    // The address is expected in network byte order but the port in host order. Sockets still
    // connecting or already closing do not count.
    int SCTCheckConnection(uint32_t addr, unsigned short port)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return 0;
        for (const Socket* s : e.sockets)
            if (s->status == SCT_CONNECTED && s->peerAddr.sin_addr.s_addr == addr &&
                ntohs(s->peerAddr.sin_port) == port)
                return 1;
        return 0;
    }

    int get_socket_port(int id)
    {
        Engine& e = engine();
        EngineLock lock(e);
        if (!e.running)
            return 0;
        const Socket* s = findSocket(e, id);
        // In host byte order, as SCTBind stored it; 0 also stands for an unknown id.
        return s ? s->localPort : 0;
    }
}
