// Internal state of the SCT engine: packet records, sockets, port entries, the engine itself and
// the procedures the API and the three worker threads share. Everything here is guarded by the
// engine mutex (Engine::mutex) unless a comment says otherwise.
#pragma once

#include "SCglobal.h"

#include <cstdint>
#include <deque>
#include <list>
#include <pthread.h>
#include <unordered_set>
#include <vector>

namespace sct
{
constexpr int kMaxDatagram = 1448;
constexpr int kHeaderBytes = 16;
constexpr int kDefaultMss = 1476;
constexpr int kPayloadOverhead = 44; // payload = MSS - 44
constexpr int kDefaultFlowWindow = 1000;
constexpr int kDefaultSendBufferPackets = 21;
constexpr int kMaxSendBufferPackets = 7000;
constexpr int kLossListCapacity = 7000;
constexpr int kAckHistoryCapacity = 1024;
constexpr int kUnclaimedLimit = 100;
constexpr int kReceiveBatch = 16; // datagrams taken off a UDP socket by one system call
constexpr int64_t kNever = INT64_MAX;
constexpr uint32_t kMaxSeq = 0x7fffffff;

enum CtrlType : uint32_t
{
    CTRL_HANDSHAKE = 0,
    CTRL_KEEPALIVE = 1,
    CTRL_ACK = 2,
    CTRL_NAK = 3,
    CTRL_SHUTDOWN = 5,
    CTRL_ACK2 = 6,
    CTRL_MAX = 10,
};

enum HandshakeState
{
    HS_LISTENING = 8,
    HS_COOKIE_SENT = 9, // listener's backlog entry after a cookie request
    HS_REQUESTING = 11,
    HS_COOKIE_TAKEN = 12,
    HS_DONE = 13,
};

// Handshake body words.
enum HandshakeWord
{
    HW_VERSION = 0,
    HW_SOCKTYPE,
    HW_ISN,
    HW_MSS,
    HW_FLOW,
    HW_REQTYPE,
    HW_SOCKID,
    HW_COOKIE,
    HW_ADDR,
    HW_COUNT = 12,
};
constexpr int kHandshakeBytes = kHeaderBytes + 4 * HW_COUNT;
static_assert(kHandshakeBytes == 64);

// One datagram, in a queue or in the pool.
struct Packet
{
    bool first = false;
    bool last = false;
    uint32_t seq = 0;
    uint32_t msgNo = 0;
    uint32_t timestamp = 0;
    int64_t pooledAtSec = 0;
    uint32_t readOffset = 0; // payload bytes the application has taken
    uint32_t len = 0;        // datagram length, header included
    sockaddr_in from{};
    uint8_t data[kMaxDatagram];

    uint32_t payloadLen() const { return len > uint32_t(kHeaderBytes) ? len - kHeaderBytes : 0; }
    uint8_t* payload() { return data + kHeaderBytes; }
};

// The handshake as one side or a backlog entry sees it.
struct Handshake
{
    int state = 0;
    int reqType = 0;
    uint32_t cookie = 0;
    int32_t peerId = 0;
    uint32_t peerIsn = 0;
    int peerMss = 0;
    int peerFlow = 0;
    sockaddr_in peerAddr{};
    int32_t ownId = 0;
    uint32_t ownIsn = 0;
    int ownMss = 0;
    int ownFlow = 0;
    sockaddr_in localAddr{};
    int64_t lastRequestNs = 0;
};

// Receive-time window: arrival slots for the receive speed, packet pairs for the link bandwidth.
struct ReceiveWindow
{
    int slotCount[16] = {};
    int64_t slotStartNs[16] = {};
    int slot = 0;
    int64_t windowStartNs = 0;
    int64_t lastArrivalNs = 0;
    int pairUs[16];
    int pairIndex = 0;
    int64_t pairFirstUs = 0;
    int minIntervalUs = INT32_MAX; // send side only: the shortest gap between two sends

    ReceiveWindow() { reset(); }
    void reset();
};

struct AckRecord
{
    uint32_t ackSeq;
    uint32_t ackNo;
    int64_t sentUs;
};

struct Socket
{
    int status = SCT_OPENED;
    int32_t id = 0;
    int udp = -1;
    int64_t createdNs = 0;
    uint16_t localPort = 0;
    sockaddr_in localAddr{};
    int mss = kDefaultMss;
    int32_t peerId = 0;
    sockaddr_in peerAddr{};
    bool hasPeer = false;
    Handshake hs;
    int backlogLimit = 0;
    std::list<Handshake> backlog; // listener only

    // receive side
    std::deque<Packet*> rcvQueue;
    int flowWindow = kDefaultFlowWindow;
    uint32_t rcvLastContig = 0;
    int msgsWaiting = 0;
    uint32_t ackSeq = 0;
    uint32_t lastAckSent = 0;
    uint32_t largestAckConfirmed = 0;
    int64_t nextAckNs = 0;
    int64_t nextNakNs = 0;
    std::vector<AckRecord> ackHistory = std::vector<AckRecord>(kAckHistoryCapacity);
    int ackWrite = 0;
    int ackRead = 0;
    ReceiveWindow rcvWindow;
    ReceiveWindow sndWindow; // reset at set-up, otherwise unused
    int64_t rttUs = 0;
    int64_t rttVarUs = 0;

    // send side
    std::deque<Packet*> sndQueue;
    size_t nextToSend = 0; // index into sndQueue
    uint32_t lastMsgNo = 0;
    int sndBufPackets = kDefaultSendBufferPackets;
    std::vector<uint32_t> lossRing = std::vector<uint32_t>(kLossListCapacity);
    std::unordered_set<uint32_t> lossSet;
    int lossRead = 0;
    int lossWrite = 0;
    uint32_t lastAcked = 0;
    int64_t lastAckTimeNs = 0;
    uint32_t lastDataAck = 0;
    uint32_t lastSeqSent = 0;
    uint32_t retransPos = 0;
    uint32_t lastAck2Seq = 0;
    int64_t lastAck2TimeNs = 0;
    int64_t bandwidth = 100;       // packets per second
    int64_t intervalNs = 10000000; // between two packets
    int64_t nextSendNs = kNever;

    int64_t lastSendNs = 0;
    int64_t lastRecvNs = 0;
    bool closedByUser = false;
    int64_t trashedSec = 0;

    int payload() const { return mss - kPayloadOverhead; }
};

struct Unclaimed
{
    std::vector<uint8_t> bytes;
    sockaddr_in from;
};

struct PortEntry
{
    uint16_t localPort = 0;
    int udp = -1;
    int refs = 0;
    Socket* listener = nullptr;
    std::deque<Unclaimed> unclaimed;
};

// A caller's object that must outlive the engine's use of one UDP socket (see releaseWhenUnused).
struct PendingRelease
{
    int udp = -1;
    void (*release)(void*) = nullptr;
    void* context = nullptr;
};

struct Engine
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // The tick: an auto-reset event that wakes the send thread.
    pthread_cond_t tickCond;
    bool tickFlag = false;
    // Broadcast when a connection has a new complete message: a reader waiting in SCTRecvTimeOut
    // takes it at once rather than at its next try.
    pthread_cond_t messageCond;
    bool running = false;

    uint32_t idCounter = 0;
    int liveSockets = 0;
    std::vector<Socket*> sockets;  // sorted by next-send time, earliest first
    std::vector<PortEntry*> ports; // sorted by UDP socket handle
    std::deque<Socket*> trash;
    std::vector<Packet*> pool; // last in, first out
    std::vector<PendingRelease> releases;
    uint64_t cookieSecret = 0;

    pthread_t recvThread{};
    pthread_t sendThread{};
    pthread_t patrolThread{};
};

Engine& engine();

// Calls release(context) once the engine no longer uses the UDP socket: at once (on the caller's
// thread) when no port entry holds it or the engine is not running; otherwise on the receive thread
// after the socket's port entry went, or when the engine stops, in both cases without the engine
// mutex. Lets the owner of a UDP socket keep it open for as long as the engine may still send on it.
void releaseWhenUnused(int udp, void (*release)(void*), void* context);
// Engine mutex held: runs, with the mutex released meanwhile, the releases whose socket the engine
// no longer uses (every one with all).
void runReleases(Engine& e, bool all);

// Clock of the engine: monotonic nanoseconds and microseconds.
int64_t nowNs();
int64_t nowUs();

// Randomness for initial sequence numbers, socket ids and the cookie secret.
uint32_t randomU32();
uint64_t randomU64();

// Engine procedures (engine mutex held).
Socket* findSocket(Engine& e, int32_t id);
PortEntry* findPortByUdp(Engine& e, int udp);
PortEntry* findPortByLocalPort(Engine& e, uint16_t port);
void resortSocket(Engine& e, Socket* s);
void sendTick(Engine& e);
Packet* getEmptyPacket(Engine& e);
void putUsedPacket(Engine& e, Packet* p);
void freeSocket(Engine& e, Socket* s);
void dropPortReference(Engine& e, Socket* s);
// Frees every socket (open or trashed), port entry and pooled packet: the engine's stop.
void freeEngineState(Engine& e);

void initSequenceState(Socket* s, uint32_t isn, bool listenerSide);
void resetWindows(Socket* s);

// Wire (SCTWire.cpp).
void handleDatagram(Engine& e, PortEntry* port, Packet* p, int64_t arrivalNs, bool& kept);
int sendControl(Engine& e, Socket* s, uint32_t type, uint32_t info, const uint32_t* body, int words);
int sendHandshakeRequest(Engine& e, Socket* s);
int sendRaw(int udp, const sockaddr_in& to, const void* bytes, int len);
uint32_t computeCookie(const Engine& e, const sockaddr_in& client);

// Workers (SCTWorkers.cpp).
void processData(Engine& e, Socket* s, Packet* p, int64_t now, bool& kept);
void processCtrl(Engine& e, Socket* s, const uint32_t* words, int len, const sockaddr_in& from, int64_t now);
int sendStream(Engine& e, Socket* s, int64_t now);
void socketPatrol(Engine& e, int64_t now);
void gcPatrol(Engine& e, int64_t nowSec);
void freeIdlePackets(Engine& e, int64_t nowSec);
void* recvWorker(void*);
void* sendWorker(void*);
void* patrolWorker(void*);
void lossInsert(Socket* s, uint32_t from, uint32_t to);
int64_t lossGet(Socket* s);
void lossRemove(Socket* s);
int receiveSpeed(Socket* s, int64_t now);
int bandwidthEstimate(Socket* s);
void onPacketArrival(Socket* s, int64_t now);
void handshakeOnSocket(Engine& e, Socket* s, const uint32_t* words, const sockaddr_in& from, int64_t now);
void handshakeOnListener(Engine& e, PortEntry* port, Socket* l, const uint32_t* words,
                         const sockaddr_in& from, int64_t now);
} // namespace sct
