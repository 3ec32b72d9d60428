// SCT datagrams: sorting each received datagram to its socket, control packets, and the cookie
// handshake of both sides.
#include "SCTEngine.h"

#include "md5.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

namespace sct
{
namespace
{
// Goes through memcpy because the bytes need not be aligned for a 32-bit read.
uint32_t loadBe(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

void storeBe(uint8_t* p, uint32_t v)
{
    v = htonl(v);
    std::memcpy(p, &v, 4);
}

// Both fields are in network byte order on each side, so they compare without conversion.
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Sends a handshake: header (control type 0, destination) and the twelve body words.
int sendHandshake(int udp, const sockaddr_in& to, uint32_t dest, const uint32_t* words)
{
    // Zeroed first: header bytes 4 to 11, which no line below writes, go out as zero.
    uint8_t buf[kHandshakeBytes] = {};
    storeBe(buf, 0x80000000u | (uint32_t(CTRL_HANDSHAKE) << 16));
    storeBe(buf + 12, dest);
    for (int i = 0; i < HW_COUNT; ++i)
        storeBe(buf + kHeaderBytes + 4 * i, words[i]);
    return sendRaw(udp, to, buf, kHandshakeBytes);
}
} // namespace

// Gives 1 only when the whole datagram was handed to the system, and 0 for an error. MSG_NOSIGNAL
// keeps a failed send from raising SIGPIPE.
int sendRaw(int udp, const sockaddr_in& to, const void* bytes, int len)
{
    const ssize_t n =
        sendto(udp, bytes, size_t(len), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == ssize_t(len) ? 1 : 0;
}

// `words` must not exceed 358, which is what the buffer holds after the header: (1448 - 16) / 4.
// With no words at all, one zero word still goes out.
int sendControl(Engine&, Socket* s, uint32_t type, uint32_t info, const uint32_t* body, int words)
{
    uint8_t buf[kMaxDatagram] = {};
    // The top bit marks a control packet and the type sits in the 15 bits below it: an ACK, type
    // 2, gives 0x80020000.
    storeBe(buf, 0x80000000u | (type & 0x7fff) << 16);
    storeBe(buf + 4, info);
    storeBe(buf + 12, uint32_t(s->peerId));
    // Never shorter than a header and one word.
    const int n = std::max(words, 1);
    for (int i = 0; i < words; ++i)
        storeBe(buf + kHeaderBytes + 4 * i, body[i]);
    const int ok = sendRaw(s->udp, s->peerAddr, buf, kHeaderBytes + 4 * n);
    // Only a successful send moves the time, so after a failed one the patrol's keep-alive falls
    // due as if nothing had been tried.
    if (ok)
        s->lastSendNs = nowNs();
    return ok;
}

// The result depends only on the client's address and port and the engine's secret, so a client
// that repeats its request gets the same cookie again.
uint32_t computeCookie(const Engine& e, const sockaddr_in& client)
{
    const auto* ip = reinterpret_cast<const uint8_t*>(&client.sin_addr.s_addr);
    const auto* portBytes = reinterpret_cast<const uint8_t*>(&client.sin_port);
    // The port's bytes are joined in memory order, low byte first: port 80 becomes 0x5000. That is
    // enough, since the number is only ever compared with one made the same way.
    const unsigned portField = unsigned(portBytes[0]) | unsigned(portBytes[1]) << 8;
    char addrText[64], portText[16], cookieText[128];
    std::snprintf(addrText, sizeof addrText, "%04d%04d%3d:%3d:%3d:%3d", int(int16_t(client.sin_family)),
                  portField, ip[0], ip[1], ip[2], ip[3]);
    std::snprintf(portText, sizeof portText, "%04d", portField);
    // The per-engine secret keeps the cookie from being computed by anyone who knows the address.
    std::snprintf(cookieText, sizeof cookieText, "%s:%s:%llu", addrText, portText,
                  static_cast<unsigned long long>(e.cookieSecret));
    Morlen_md5_state st;
    Morlen_md5_init(&st);
    Morlen_md5_append(&st, reinterpret_cast<const uint8_t*>(cookieText), int(std::strlen(cookieText)));
    uint8_t digest[16];
    Morlen_md5_finish(&st, digest);
    return uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 |
           uint32_t(digest[3]) << 24;
}

// One function serves both steps of the client's side. Until a cookie has come it sends type 1
// with cookie 0, as the listener refuses a first request that carries one; afterwards it sends
// type -1 with the cookie.
int sendHandshakeRequest(Engine&, Socket* s)
{
    uint32_t w[HW_COUNT] = {};
    w[HW_VERSION] = 4;
    w[HW_SOCKTYPE] = 1;
    w[HW_ISN] = s->hs.ownIsn;
    w[HW_MSS] = uint32_t(s->hs.ownMss);
    w[HW_FLOW] = uint32_t(s->hs.ownFlow);
    w[HW_REQTYPE] = s->hs.state == HS_COOKIE_TAKEN ? uint32_t(-1) : 1;
    w[HW_SOCKID] = uint32_t(s->id);
    w[HW_COOKIE] = s->hs.state == HS_COOKIE_TAKEN ? s->hs.cookie : 0;
    w[HW_ADDR] = s->peerAddr.sin_addr.s_addr; // the address as it stands in the socket address
    // Destination 0 marks a handshake for whoever listens on the port, as the client does not know
    // the other side's socket id yet.
    const int ok = sendHandshake(s->udp, s->peerAddr, 0, w);
    if (ok)
        s->lastSendNs = nowNs();
    return ok;
}

// A handshake for a socket of its own: the client's replies, or a repeated final request reaching the
// connection a listener made.
void handshakeOnSocket(Engine& e, Socket* s, const uint32_t* w, const sockaddr_in& from, int64_t now)
{
    const int32_t reqType = int32_t(w[HW_REQTYPE]);
    if (s->status == SCT_CONNECTING)
    {
        if (reqType == 1 && s->hs.state == HS_REQUESTING)
        {
            // The listener sends the request's words back with only the cookie filled in, so words
            // that differ from our own belong to some other attempt.
            if (int32_t(w[HW_SOCKID]) != s->id || w[HW_ISN] != s->hs.ownIsn ||
                int(w[HW_MSS]) != s->hs.ownMss || int(w[HW_FLOW]) != s->hs.ownFlow)
                return;
            s->hs.cookie = w[HW_COOKIE];
            s->hs.state = HS_COOKIE_TAKEN;
            uint32_t back[HW_COUNT];
            std::memcpy(back, w, sizeof back);
            back[HW_REQTYPE] = uint32_t(-1);
            // The final request goes out at once. If it is lost, the patrol repeats it through
            // sendHandshakeRequest, which now sees HS_COOKIE_TAKEN.
            if (sendHandshake(s->udp, s->peerAddr, 0, back))
                s->lastSendNs = now;
            return;
        }
        if (reqType == -1 && (s->hs.state == HS_REQUESTING || s->hs.state == HS_COOKIE_TAKEN))
        {
            // The listener returns our own initial number and the smaller of the two MSS values,
            // so another number or a larger MSS cannot answer this request.
            if (w[HW_VERSION] != 4 || w[HW_ISN] != s->hs.ownIsn || int(w[HW_MSS]) > s->hs.ownMss)
                return;
            s->hs.peerFlow = int(w[HW_FLOW]);
            s->hs.peerIsn = w[HW_ISN];
            s->hs.peerMss = int(w[HW_MSS]);
            s->hs.peerId = int32_t(w[HW_SOCKID]);
            s->hs.state = HS_DONE;
            s->peerId = s->hs.peerId;
            // The connection follows the address the response came from; handleDatagram compares
            // later packets with it.
            s->peerAddr = from;
            initSequenceState(s, s->hs.ownIsn, false);
            resetWindows(s);
            s->status = SCT_CONNECTED;
        }
        return;
    }
    // Every word must match what the listener stored for this client, so only a true repeat of the
    // final request is answered and the connection's state stays untouched.
    if (s->status == SCT_CONNECTED && reqType == -1 && s->hs.state == HS_DONE && s->hs.ownId == s->id &&
        s->hs.peerId == int32_t(w[HW_SOCKID]) && w[HW_VERSION] == 4 && w[HW_ISN] == s->hs.peerIsn &&
        int(w[HW_MSS]) == s->hs.peerMss && int(w[HW_FLOW]) == s->hs.peerFlow &&
        w[HW_COOKIE] == s->hs.cookie && s->hs.cookie != 0 && sameAddress(from, s->peerAddr))
    {
        // The client did not get the final response and repeats its request: answer it again.
        uint32_t resp[HW_COUNT];
        std::memcpy(resp, w, sizeof resp);
        resp[HW_MSS] = uint32_t(s->mss);
        resp[HW_FLOW] = uint32_t(s->hs.ownFlow);
        resp[HW_SOCKID] = uint32_t(s->id);
        resp[HW_ADDR] = from.sin_addr.s_addr;
        // Addressed to the client's own socket id, so on its side the response is found by id and
        // not through the listener path.
        if (sendHandshake(s->udp, from, uint32_t(s->peerId), resp))
            s->lastSendNs = now;
    }
}

void handshakeOnListener(Engine& e, PortEntry* port, Socket* l, const uint32_t* w, const sockaddr_in& from,
                         int64_t now)
{
    const int32_t reqType = int32_t(w[HW_REQTYPE]);
    const int32_t clientId = int32_t(w[HW_SOCKID]);
    auto entry = std::find_if(l->backlog.begin(), l->backlog.end(),
                              [clientId](const Handshake& h) { return h.peerId == clientId; });
    if (reqType == 1)
    {
        // An MSS above 100 leaves at least 101 - 44 = 57 payload bytes on the client's side, which
        // keeps the division that sizes the send buffer away from zero.
        if (w[HW_VERSION] != 4 || w[HW_ISN] == 0 || int32_t(w[HW_MSS]) <= 100 || int32_t(w[HW_FLOW]) <= 10 ||
            clientId == 0 || w[HW_COOKIE] != 0)
            return;
        const uint32_t cookie = computeCookie(e, from);
        // A repeated request finds its entry and is simply answered again, so the backlog limit
        // applies to new clients only.
        if (entry == l->backlog.end())
        {
            if (int(l->backlog.size()) >= l->backlogLimit)
                return;
            Handshake h;
            h.state = HS_COOKIE_SENT;
            h.reqType = 1;
            h.peerId = clientId;
            h.peerIsn = w[HW_ISN];
            h.peerMss = int(w[HW_MSS]);
            h.peerFlow = int(w[HW_FLOW]);
            h.peerAddr = from;
            h.ownMss = l->hs.ownMss;
            h.ownFlow = l->hs.ownFlow;
            // Both directions start from the client's number, which is why the client expects its
            // own number back.
            h.ownIsn = w[HW_ISN];
            h.localAddr = l->localAddr;
            h.cookie = cookie;
            l->backlog.push_back(h);
            entry = std::prev(l->backlog.end());
        }
        // The patrol drops entries whose last request is more than 30 s old, so each repeat
        // extends the entry's life.
        entry->lastRequestNs = now;
        uint32_t reply[HW_COUNT];
        std::memcpy(reply, w, sizeof reply);
        reply[HW_COOKIE] = cookie;
        sendHandshake(l->udp, from, uint32_t(clientId), reply);
        return;
    }
    // An entry already in HS_DONE stops here, so one backlog entry never makes two connections.
    if (reqType != -1 || entry == l->backlog.end() || entry->state != HS_COOKIE_SENT)
        return;
    // The final request must repeat the words of the first one and bring the cookie that was sent
    // to the client's address.
    if (w[HW_VERSION] != 4 || w[HW_ISN] != entry->peerIsn || int(w[HW_MSS]) != entry->peerMss ||
        int(w[HW_FLOW]) != entry->peerFlow || w[HW_COOKIE] != entry->cookie)
        return;

    auto* s = new (std::nothrow) Socket;
    if (!s)
        return;
    // Ids count downwards. A counter of 1000 gives id 999 and stays at 999; a counter of 2 gives
    // id 1 and starts over from kMaxSeq.
    const uint32_t counter = e.idCounter;
    s->id = int32_t(counter - 1);
    e.idCounter = counter - 1;
    if (e.idCounter <= 1)
        e.idCounter = kMaxSeq;
    // Id 0 stands for no destination in a header, so it is not given out. The entry is still in
    // HS_COOKIE_SENT, and the client's next repeat gets another id.
    if (s->id == 0)
    {
        delete s;
        return;
    }
    const int negotiated = std::min(entry->ownMss, entry->peerMss);
    s->createdNs = now;
    s->mss = negotiated;
    s->udp = l->udp;
    s->localPort = l->localPort;
    s->localAddr = l->localAddr;
    s->peerAddr = entry->peerAddr;
    s->hasPeer = true;
    s->peerId = entry->peerId;
    s->lastSendNs = now;
    s->lastRecvNs = now;
    initSequenceState(s, entry->peerIsn, true);
    // Keeps the buffer's size in bytes when the payload shrinks; 1432 is the payload at the
    // default MSS. 21 packets at a negotiated MSS of 760 become 21 * 1432 / 716 = 42.
    s->sndBufPackets = l->sndBufPackets * 1432 / (negotiated - kPayloadOverhead);
    if (s->sndBufPackets < 1)
        s->sndBufPackets = 1;
    if (s->sndBufPackets >= kMaxSendBufferPackets)
        s->sndBufPackets = kMaxSendBufferPackets - 1;
    s->bandwidth = 100;
    s->intervalNs = 10000000;
    resetWindows(s);
    s->status = SCT_CONNECTED;
    // Nothing is queued yet. As kNever is the largest time, appending the socket at the end keeps
    // the list sorted.
    s->nextSendNs = kNever;
    e.sockets.push_back(s);
    ++e.liveSockets;
    // The connection shares the listener's UDP socket; this reference is given back through
    // dropPortReference when the patrol trashes the socket.
    ++port->refs;

    // Both fields are set before the copy, because handshakeOnSocket checks them in the socket's
    // record when the final request is repeated.
    entry->ownId = s->id;
    entry->state = HS_DONE;
    s->hs = *entry;

    uint32_t resp[HW_COUNT];
    std::memcpy(resp, w, sizeof resp);
    resp[HW_MSS] = uint32_t(negotiated);
    resp[HW_FLOW] = uint32_t(l->hs.ownFlow);
    resp[HW_SOCKID] = uint32_t(s->id);
    resp[HW_ADDR] = from.sin_addr.s_addr;
    sendHandshake(l->udp, from, uint32_t(clientId), resp);
}

// Sets `kept` only when processData queued the packet; in every other case the record still
// belongs to the caller. What is worth storing for the other reader is copied.
void handleDatagram(Engine& e, PortEntry* port, Packet* p, int64_t now, bool& kept)
{
    kept = false;
    const sockaddr_in from = p->from;
    if (p->len < uint32_t(kHeaderBytes))
    {
        // Too short to be ours: held for the other reader of the UDP socket.
        if (int(port->unclaimed.size()) < kUnclaimedLimit)
            port->unclaimed.push_back(Unclaimed{std::vector<uint8_t>(p->data, p->data + p->len), from});
        return;
    }
    uint32_t h[4];
    for (int i = 0; i < 4; ++i)
        h[i] = loadBe(p->data + 4 * i);
    const bool control = (h[0] & 0x80000000u) != 0;
    const int32_t dest = int32_t(h[3]);
    // Filled only for a control packet, over its body's length: a data packet does not pay for it.
    uint32_t words[kMaxDatagram / 4];
    int bodyWords = 0;
    if (!control)
    {
        p->seq = h[0] & kMaxSeq;
        p->first = (h[1] & 0x80000000u) != 0;
        p->last = (h[1] & 0x40000000u) != 0;
        p->msgNo = h[1] & 0x01ffffffu;
        p->timestamp = h[2];
        // Number 0 is not valid as a message number, a destination or a sequence number.
        if (p->msgNo == 0 || dest == 0 || p->seq == 0)
            return;
    }
    else
    {
        const uint32_t type = (h[0] >> 16) & 0x7fff;
        if (type > CTRL_MAX)
            return;
        bodyWords = int(p->len - kHeaderBytes) / 4;
        for (int i = 0; i < bodyWords; ++i)
            words[i] = loadBe(p->data + kHeaderBytes + 4 * i);
        if (type == CTRL_HANDSHAKE && dest == 0)
        {
            if (bodyWords < HW_COUNT)
                return;
            const int32_t clientId = int32_t(words[HW_SOCKID]);
            // Connections are tried before the listener, so a client whose final response was lost
            // reaches the connection already made for it. The UDP socket must match too, since one
            // engine serves several ports.
            for (Socket* s : e.sockets)
            {
                if (s->peerId == clientId && clientId != 0 && s->udp == port->udp &&
                    s->status <= SCT_CONNECTED)
                {
                    s->lastRecvNs = now;
                    handshakeOnSocket(e, s, words, from, now);
                    return;
                }
            }
            // A listener that is being closed takes no new clients.
            if (port->listener && port->listener->status == SCT_LISTENING)
                handshakeOnListener(e, port, port->listener, words, from, now);
            return;
        }
    }

    Socket* s = findSocket(e, dest);
    if (!s)
    {
        if (int(port->unclaimed.size()) >= kUnclaimedLimit)
            return;
        // The header as received; a control body stays in host order.
        Unclaimed u{std::vector<uint8_t>(p->data, p->data + p->len), from};
        for (int i = 0; control && i < bodyWords; ++i)
            std::memcpy(u.bytes.data() + kHeaderBytes + 4 * i, &words[i], 4);
        port->unclaimed.push_back(std::move(u));
        return;
    }
    const bool handshake = control && ((h[0] >> 16) & 0x7fff) == CTRL_HANDSHAKE;
    // Only the recorded peer speaks on a connection; handshakes carry their own checks.
    if (!handshake && (!s->hasPeer || !sameAddress(from, s->peerAddr)))
        return;
    s->lastRecvNs = now;
    // A connection that is closing still notes that its peer spoke, but takes nothing more from
    // it.
    if (s->status > SCT_CONNECTED)
        return;
    if (!control)
    {
        if (s->status == SCT_CONNECTED)
            processData(e, s, p, now, kept);
        return;
    }
    if (handshake)
    {
        if (bodyWords >= HW_COUNT)
            handshakeOnSocket(e, s, words, from, now);
        return;
    }
    // A connection takes every control packet; an attempt still under way only its peer's shutdown,
    // which ends it at once rather than at the attempt's time-out.
    const bool shutdown = ((h[0] >> 16) & 0x7fff) == CTRL_SHUTDOWN;
    if (s->status == SCT_CONNECTED || (s->status == SCT_CONNECTING && shutdown))
    {
        // processCtrl reads the header words in front of the body, all in host order. Header and
        // body together are at most 4 + 358 = 362 words, exactly the array's size.
        uint32_t all[kMaxDatagram / 4];
        std::memcpy(all, h, sizeof h);
        std::memcpy(all + 4, words, size_t(bodyWords) * 4);
        processCtrl(e, s, all, int(p->len), from, now);
    }
}
} // namespace sct
