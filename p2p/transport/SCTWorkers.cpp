// The SCT engine's three threads (receive, send, patrol) and what they do to a connection: data and
// control packets, pacing and retransmission, acknowledgements, loss reports, keep-alives and time-outs.
#include "SCTEngine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sct
{
namespace
{
constexpr int64_t kMs = 1000000; // nanoseconds

// Releases the engine mutex for a scope and takes it back at the end, on every way out. Anything
// read before the scope may have changed after it, so callers look at `running` and the port list
// again.
struct Unlocked
{
    Engine& e;
    explicit Unlocked(Engine& engine) : e(engine) { pthread_mutex_unlock(&e.mutex); }
    ~Unlocked() { pthread_mutex_lock(&e.mutex); }
};

int64_t realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// When the datagram reached the socket, on the engine's clock: the kernel's receive stamp (on the real-
// time clock) taken back from the moment of the read. The receiver times packet pairs by it, so a
// receive thread that runs late, or reads both packets of a pair in one batch, still measures the gap
// the link put between them. The read time when the socket gave no stamp.
int64_t arrivalNs(const msghdr& h, int64_t readNs, int64_t readRealNs)
{
    for (const cmsghdr* c = CMSG_FIRSTHDR(&h); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c)))
    {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec ts;
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        // A datagram stamped 10.002 s and read at 10.005 s has an age of 3 ms, and its arrival is
        // set 3 ms before the read on the monotonic clock.
        const int64_t age = readRealNs - (int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        // A clock step makes the age meaningless: only a plausible one is taken.
        if (age >= 0 && age < 1000 * kMs)
            return readNs - age;
        break;
    }
    return readNs;
}

void storeBe(uint8_t* p, uint32_t v)
{
    v = htonl(v);
    std::memcpy(p, &v, 4);
}

// The highest number a loss report may name. With an empty queue that is the last one sent.
uint32_t lastQueued(const Socket* s)
{
    return s->sndQueue.empty() ? s->lastSeqSent : s->sndQueue.back()->seq;
}

// Index of the queued packet with that number, or -1.
long findQueued(const Socket* s, uint32_t seq)
{
    if (s->sndQueue.empty())
        return -1;
    // With 100 at the front, number 103 has offset 3. A negative offset means the packet has
    // already left the queue.
    const int off = sequence_off(s->sndQueue.front()->seq, seq);
    if (off < 0 || size_t(off) >= s->sndQueue.size())
        return -1;
    // Numbers in the queue are consecutive, so the offset is the index.
    return s->sndQueue[size_t(off)]->seq == seq ? off : -1;
}

// Writes the header into the packet's own buffer, in front of the payload, so the datagram leaves
// in one piece and a resend needs no copy. Without `stamp` the packet keeps the timestamp of its
// earlier send.
int sendData(Socket* s, Packet* p, bool stamp, int64_t now)
{
    // Microseconds since the socket was made, cut to 32 bits, so the value starts again from 0
    // after about 71 minutes.
    if (stamp)
        p->timestamp = uint32_t((now - s->createdNs) / 1000);
    storeBe(p->data, p->seq & kMaxSeq);
    storeBe(p->data + 4,
            (p->first ? 0x80000000u : 0) | (p->last ? 0x40000000u : 0) | (p->msgNo & 0x01ffffffu));
    storeBe(p->data + 8, p->timestamp);
    storeBe(p->data + 12, uint32_t(s->peerId));
    const int ok = sendRaw(s->udp, s->peerAddr, p->data, int(p->len));
    if (ok)
        s->lastSendNs = now;
    return ok;
}

void sendNakRange(Engine& e, Socket* s, uint32_t from, uint32_t to)
{
    uint32_t words[2];
    if (from == to)
    {
        words[0] = from;
        sendControl(e, s, CTRL_NAK, 0, words, 1);
    }
    else
    {
        // The top bit marks the first word of a range: losing 5 to 8 is sent as 0x80000005, 8. A
        // single number goes without the mark.
        words[0] = from | 0x80000000u;
        words[1] = to;
        sendControl(e, s, CTRL_NAK, 0, words, 2);
    }
}

void updateRtt(Socket* s, int64_t sampleUs)
{
    // The deviation is taken against the old average, so it must come before the average moves. An
    // average of 800, a variance of 80 and a sample of 1600 give a variance of (560 + 800) / 8 =
    // 170 and an average of (5600 + 1600) / 8 = 900.
    const int64_t diff = sampleUs > s->rttUs ? sampleUs - s->rttUs : s->rttUs - sampleUs;
    s->rttVarUs = (7 * s->rttVarUs + diff) >> 3;
    s->rttUs = (7 * s->rttUs + sampleUs) >> 3;
}

void wakeSocket(Engine& e, Socket* s, int64_t now)
{
    // A socket that already has a send time keeps it, so a burst of ACKs cannot break its pacing.
    if (s->nextSendNs != kNever)
        return;
    s->nextSendNs = now;
    // The send thread looks only at the front of the list, so the socket has to move to its place
    // before the thread is woken.
    resortSocket(e, s);
    sendTick(e);
}

void ackHistoryStore(Socket* s, uint32_t ackSeq, uint32_t ackNo, int64_t us)
{
    s->ackHistory[size_t(s->ackWrite)] = AckRecord{ackSeq, ackNo, us};
    s->ackWrite = (s->ackWrite + 1) % kAckHistoryCapacity;
    // Equal indexes mean an empty ring, so when the writer catches up the oldest record is given
    // up. At most 1023 records are held.
    if (s->ackWrite == s->ackRead)
        s->ackRead = (s->ackRead + 1) % kAckHistoryCapacity;
}

// The ACK-of-ACK for ackSeq: the round-trip sample and the largest confirmed ACK number; the entry and
// every older one leave the history.
void ackHistoryAcknowledge(Socket* s, uint32_t ackSeq, int64_t nowUsec)
{
    for (int i = s->ackRead; i != s->ackWrite; i = (i + 1) % kAckHistoryCapacity)
    {
        const AckRecord& r = s->ackHistory[size_t(i)];
        if (r.ackSeq != ackSeq)
            continue;
        const int64_t sample = nowUsec - r.sentUs;
        // A sample of zero or less is left out of the average, but the ACK still counts as
        // confirmed.
        if (sample > 0)
            updateRtt(s, sample);
        if (sequence_cmp(r.ackNo, s->largestAckConfirmed) > 0)
            s->largestAckConfirmed = r.ackNo;
        s->ackRead = (i + 1) % kAckHistoryCapacity;
        return;
    }
}

// Loss lists from the receive queue: the gaps after the last contiguous number, in datagrams of at
// most (MSS - 50) / 4 words.
void checkRcvLoss(Engine& e, Socket* s)
{
    // At an MSS of 1476 this is 356 words. A range adds two words at once, so a list may end at
    // 357, still within the 358 that sendControl can carry.
    const size_t maxWords = size_t((s->mss - 50) / 4);
    std::vector<uint32_t> words;
    uint32_t prev = s->rcvLastContig;
    for (Packet* p : s->rcvQueue)
    {
        // Packets below the last contiguous number are only waiting for the application to read
        // them; there is no gap among them.
        if (sequence_cmp(p->seq, s->rcvLastContig) < 0)
            continue;
        // With 10 as the last contiguous number and 13, 14 and 16 queued, the list becomes the
        // range 11 to 12 and then the single number 15.
        if (sequence_off(prev, p->seq) > 1)
        {
            const uint32_t a = sequence_inc(prev), b = sequence_dec(p->seq);
            if (a == b)
                words.push_back(a);
            else
            {
                words.push_back(a | 0x80000000u);
                words.push_back(b);
            }
        }
        prev = p->seq;
        if (words.size() >= maxWords)
        {
            sendControl(e, s, CTRL_NAK, 0, words.data(), int(words.size()));
            words.clear();
        }
    }
    if (!words.empty())
        sendControl(e, s, CTRL_NAK, 0, words.data(), int(words.size()));
}

void patrolConnected(Engine& e, Socket* s, int64_t now)
{
    ReceiveWindow& w = s->rcvWindow;
    // Each patrol turn opens a new arrival slot, so the 16 slots cover roughly the last 1.6 s.
    // Before the first packet there is nothing to rotate.
    if (w.windowStartNs && w.lastArrivalNs)
    {
        w.slot = (w.slot + 1) % 16;
        w.slotCount[w.slot] = 0;
        w.slotStartNs[w.slot] = now;
    }

    if (now >= s->nextAckNs)
    {
        const int speed = receiveSpeed(s, now);
        // The ACK is repeated until the peer confirms it. With 50 as the last contiguous number
        // the ACK says 51; once 51 is confirmed, 50 is below it and ACKs stop until packet 51
        // arrives.
        if (sequence_cmp(s->rcvLastContig, s->largestAckConfirmed) >= 0)
        {
            s->ackSeq = sequence_inc(s->ackSeq);
            const uint32_t ackNo = sequence_inc(s->rcvLastContig);
            const int avail = std::max(2, s->flowWindow - int(s->rcvQueue.size()));
            const uint32_t body[6] = {ackNo,           uint32_t(s->rttUs), uint32_t(s->rttVarUs),
                                      uint32_t(avail), uint32_t(speed),    uint32_t(bandwidthEstimate(s))};
            sendControl(e, s, CTRL_ACK, s->ackSeq, body, 6);
            // Stored with its time, so that the peer's ACK2 for this number yields a round-trip
            // sample.
            ackHistoryStore(s, s->ackSeq, ackNo, now / 1000);
            s->lastAckSent = ackNo;
        }
        const int64_t scaled = int64_t(speed) * s->mss / 1500;
        // A slow connection, speed 1, waits 7000000000 / 50 ns = 140 ms. At 1000 packets per
        // second and an MSS of 1476 it is about 6.8 ms, which in practice means every patrol turn.
        s->nextAckNs = now + 7000000000LL / (scaled + 50);
    }

    if (now >= s->nextNakNs)
    {
        // A round trip of 100 ms with a variance of 20 ms gives 200 + 50 + 20 = 270 ms until the
        // gaps are reported again. This repetition covers lost reports and lost resends.
        s->nextNakNs = now + 200 * kMs + (s->rttUs / 2 + s->rttVarUs) * 1000;
        checkRcvLoss(e, s);
    }

    // A second without progress while packets wait unacknowledged: the parked socket is woken so
    // that sendStream can reach its resend branch.
    if (now - s->lastAckTimeNs > 1000 * kMs && !s->sndQueue.empty() && s->nextSendNs == kNever)
        wakeSocket(e, s, now);
    // Each packet accepted from the peer renews lastRecvNs, keep-alives included, so this means 30
    // s of complete silence.
    if (now - s->lastRecvNs > 30000 * kMs)
        s->status = SCT_CLOSING;
    if (now - s->lastSendNs > 3000 * kMs)
    {
        const uint32_t zero = 0;
        sendControl(e, s, CTRL_KEEPALIVE, 0, &zero, 1);
    }
}
} // namespace

// ---- estimators ------------------------------------------------------------------------------------

void onPacketArrival(Socket* s, int64_t now)
{
    ReceiveWindow& w = s->rcvWindow;
    // An empty slot starts with its first packet, not with the patrol turn that opened it, so idle
    // time does not lower the measured speed.
    if (w.slotCount[w.slot] == 0)
        w.slotStartNs[w.slot] = now;
    ++w.slotCount[w.slot];
    // After a pause of more than 500 ms the window starts afresh, and receiveSpeed ignores slots
    // from before it. The very first packet opens the window in the same way.
    if (now - w.lastArrivalNs > 500 * kMs)
        w.windowStartNs = now;
    w.lastArrivalNs = now;
}

int receiveSpeed(Socket* s, int64_t now)
{
    const ReceiveWindow& w = s->rcvWindow;
    int slots = 0;
    int64_t total = 0;
    int64_t earliest = INT64_MAX;
    for (int i = 0; i < 16; ++i)
    {
        if (w.slotStartNs[i] < w.windowStartNs)
            continue;
        ++slots;
        total += w.slotCount[i];
        earliest = std::min(earliest, w.slotStartNs[i]);
    }
    // One slot is too little to measure by; 1 is the lowest useful answer and leads to the longest
    // ACK interval.
    if (slots < 2)
        return 1;
    // No time has passed since the earliest slot, so dividing by it is impossible. Each slot
    // counts as 100 ms instead: 60 packets in 3 slots give 200 per second.
    if (earliest >= now)
        return int(total * 10 / slots);
    // Packets per second over the time since the earliest slot: 50 packets in half a second give
    // 100.
    return int(total * 1000000000LL / (now - earliest));
}

int bandwidthEstimate(Socket* s)
{
    int v[16];
    // The selection works on a copy, so the ring of gaps keeps its order whatever happens to the
    // array.
    std::memcpy(v, s->rcvWindow.pairUs, sizeof v);
    // In 64 bits: eight times a median of more than about 268 s does not fit an int.
    const int64_t median = stdint_nth_element(v, 16, 8);
    int64_t sum = 0;
    // Outliers are pulled in to between an eighth and eight times the median. Fifteen gaps of 400
    // us and one of 100000 us count as 6000 + 3200, an average of 575 us, or about 1740 packets
    // per second.
    for (int x : s->rcvWindow.pairUs)
        sum += std::clamp<int64_t>(x, median / 8, median * 8);
    const int64_t average = sum / 16;
    // Pairs that arrive within the same microsecond (a local link) would divide by zero.
    if (average <= 0)
        return 1000000;
    return stdint_ceil(1000000.0f / float(average));
}

// ---- send-loss list -----------------------------------------------------------------------------------

void lossInsert(Socket* s, uint32_t from, uint32_t to)
{
    // Both ends are included, and `from` must not lie after `to`, which the callers check first.
    // The set drops numbers already listed, while the ring keeps the order in which losses were
    // reported.
    for (uint32_t n = from;; n = sequence_inc(n))
    {
        // A full list drops the rest of the range; the receiver's periodic report names those
        // packets again if they are still missing.
        if (int(s->lossSet.size()) >= kLossListCapacity)
            return;
        if (s->lossSet.insert(n).second)
        {
            s->lossRing[size_t(s->lossWrite)] = n;
            s->lossWrite = (s->lossWrite + 1) % kLossListCapacity;
        }
        if (n == to)
            return;
    }
}

// Only looks at the oldest reported number; the caller removes it with lossRemove once it is dealt
// with. The result is -1 when nothing is lost.
int64_t lossGet(Socket* s)
{
    return s->lossSet.empty() ? -1 : int64_t(s->lossRing[size_t(s->lossRead)]);
}

void lossRemove(Socket* s)
{
    if (s->lossSet.empty())
        return;
    // Leaving the set as well as the ring allows the same number to be listed again if its resend
    // is lost too.
    s->lossSet.erase(s->lossRing[size_t(s->lossRead)]);
    s->lossRead = (s->lossRead + 1) % kLossListCapacity;
    if (s->lossSet.empty())
        s->lossRead = s->lossWrite = 0;
}

// ---- packets for a connection --------------------------------------------------------------------

void processData(Engine& e, Socket* s, Packet* p, int64_t now, bool& kept)
{
    kept = false;
    // Counted before the checks below, so duplicates and packets outside the window still add to
    // the receive speed.
    onPacketArrival(s, now);

    const int off = sequence_off(s->rcvLastContig, p->seq);
    // Drops what was already received in order and what the window has no room for. With a window
    // of 1000, 200 packets queued and 500 as the last contiguous number, 501 to 1300 are accepted.
    if (off <= 0 || off > s->flowWindow - int(s->rcvQueue.size()))
        return;

    // Insert in order, searching from the back (data mostly arrives in order).
    size_t pos = s->rcvQueue.size();
    while (pos > 0)
    {
        const int c = sequence_cmp(s->rcvQueue[pos - 1]->seq, p->seq);
        if (c == 0)
            return; // already queued
        if (c < 0)
            break;
        --pos;
    }
    // From here the queue owns the packet, and `kept` tells the receive thread not to reuse the
    // record.
    s->rcvQueue.insert(s->rcvQueue.begin() + long(pos), p);
    kept = true;

    // Packet pairs measure the link: only packets that are new count, since one sent again (or
    // repeated by the peer) arrives whenever it was sent, not when the link let it through.
    ReceiveWindow& w = s->rcvWindow;
    // The sender lets the packet after each multiple of 16 follow at once. If 32 arrives at 1000
    // us and 33 at 1250 us, the gap of 250 us stands for 4000 packets per second.
    if (p->seq % 16 == 0)
        w.pairFirstUs = now / 1000;
    else if (p->seq % 16 == 1 && w.pairFirstUs)
    {
        w.pairUs[w.pairIndex] = int(std::clamp<int64_t>(now / 1000 - w.pairFirstUs, 0, INT32_MAX));
        w.pairIndex = (w.pairIndex + 1) % 16;
    }

    if (p->seq == sequence_inc(s->rcvLastContig))
    {
        // A packet that closes a gap also releases what was queued behind it: with 12 and 13
        // waiting after 10, the arrival of 11 moves the last contiguous number to 13. Each message
        // end passed on the way makes one more message readable.
        for (size_t i = pos; i < s->rcvQueue.size(); ++i)
        {
            Packet* q = s->rcvQueue[i];
            if (q->seq != sequence_inc(s->rcvLastContig))
                break;
            s->rcvLastContig = q->seq;
            if (q->last)
            {
                ++s->msgsWaiting;
                pthread_cond_broadcast(&e.messageCond);
            }
            s->lastSendNs = now; // arriving data puts off keep-alives
        }
        return;
    }
    // Only the newest gap is reported at once. If 10 is the last contiguous number and 12 is
    // queued, packet 14 reports 13 alone, as 11 was reported when 12 came.
    const uint32_t gapStart =
        pos > 0 ? sequence_inc(s->rcvQueue[pos - 1]->seq) : sequence_inc(s->rcvLastContig);
    if (gapStart != p->seq)
        sendNakRange(e, s, gapStart, sequence_dec(p->seq));
}

void processCtrl(Engine& e, Socket* s, const uint32_t* words, int len, const sockaddr_in&, int64_t now)
{
    const uint32_t type = (words[0] >> 16) & 0x7fff;
    const uint32_t info = words[1];
    const uint32_t* body = words + 4;
    const int bodyWords = (len - kHeaderBytes) / 4;
    switch (type)
    {
    case CTRL_ACK:
    {
        if (bodyWords < 1)
            return;
        const uint32_t ackNo = body[0] & kMaxSeq;
        // An ACK2 goes out at most once per 100 ms and not twice running for the same ACK. A
        // failed send leaves both fields alone, so the next ACK tries again.
        if (now - s->lastAck2TimeNs > 100 * kMs && info != s->lastAck2Seq)
        {
            const uint32_t zero = 0;
            if (sendControl(e, s, CTRL_ACK2, info, &zero, 1))
            {
                s->lastAck2Seq = info;
                s->lastAck2TimeNs = now;
            }
        }
        // An ACK names the next number expected, so one past the last queued packet is the highest
        // possible. Anything above it acknowledges data that does not exist, and the connection is
        // closed.
        if (!s->sndQueue.empty() && sequence_cmp(ackNo, sequence_inc(s->sndQueue.back()->seq)) > 0)
        {
            s->status = SCT_CLOSING;
            return;
        }
        // Only progress renews lastAckTimeNs; a peer repeating the same ACK does not put off the
        // resend after one second.
        if (sequence_cmp(ackNo, s->lastAcked) >= 0 && ackNo != s->lastAcked)
        {
            s->lastAcked = ackNo;
            s->lastAckTimeNs = now;
        }
        if (sequence_cmp(ackNo, s->retransPos) > 0)
            s->retransPos = ackNo;
        // A repeated or late ACK frees nothing and ends here, before it can touch the round trip
        // or the pacing.
        if (sequence_cmp(ackNo, s->lastDataAck) <= 0)
            return;
        s->lastDataAck = ackNo;
        while (!s->sndQueue.empty() && sequence_cmp(s->sndQueue.front()->seq, ackNo) < 0)
        {
            putUsedPacket(e, s->sndQueue.front());
            s->sndQueue.pop_front();
            // nextToSend is an index, so it moves down with each packet taken from the front. With
            // 100 to 109 queued and index 5, an ACK of 103 removes three packets and index 2 still
            // means 105.
            if (s->nextToSend > 0)
                --s->nextToSend;
        }
        if (sequence_off(s->lastSeqSent, ackNo) > 1)
        {
            s->status = SCT_CLOSING;
            return;
        }
        // The peer's own round-trip average serves as a sample, so a side that only sends data has
        // an estimate as well.
        if (bodyWords >= 2)
            updateRtt(s, int64_t(body[1]));
        wakeSocket(e, s, now);
        if (bodyWords >= 6 && int32_t(body[5]) > 0)
        {
            // Seven parts old and one part new: 100 with a report of 180 gives (700 + 180 + 7) / 8
            // = 110, or about 9.1 ms between packets. The limits keep the interval between 0.25 ms
            // and about 37 ms.
            s->bandwidth = (7 * s->bandwidth + int64_t(body[5]) + 7) / 8;
            if (s->bandwidth > 4000)
                s->intervalNs = 250000;
            else if (s->bandwidth <= 26)
                s->intervalNs = 37037037;
            else
                s->intervalNs = 1000000000LL / s->bandwidth;
        }
        return;
    }
    case CTRL_NAK:
    {
        const uint32_t last = lastQueued(s);
        bool error = false;
        for (int i = 0; i < bodyWords && !error; ++i)
        {
            const uint32_t wd = body[i];
            // A marked word takes the following word as the end of its range. In the last position
            // it has no partner and counts as a single number.
            if ((wd & 0x80000000u) && i + 1 < bodyWords)
            {
                const uint32_t start = wd & kMaxSeq, end = body[++i] & kMaxSeq;
                if (sequence_cmp(start, end) > 0 || (!s->sndQueue.empty() && sequence_cmp(end, last) > 0))
                {
                    error = true;
                    break;
                }
                // The acknowledged part of a range is cut off: with 50 as lastAcked, 45 to 52
                // becomes 50 to 52, and 40 to 45 adds nothing.
                const uint32_t from = sequence_cmp(start, s->lastAcked) >= 0 ? start : s->lastAcked;
                if (sequence_cmp(from, end) <= 0)
                    lossInsert(s, from, end);
                continue;
            }
            const uint32_t n = wd & kMaxSeq;
            if (sequence_cmp(n, s->lastAcked) < 0)
                continue;
            if (sequence_cmp(n, last) > 0)
            {
                error = true;
                break;
            }
            lossInsert(s, n, n);
        }
        if (error)
        {
            // Moving the index to the end makes the queue count as sent, so the patrol's closing
            // step does not wait for it.
            s->nextToSend = s->sndQueue.size();
            s->status = SCT_CLOSING;
            return;
        }
        wakeSocket(e, s, now);
        return;
    }
    case CTRL_SHUTDOWN:
        if (s->status >= SCT_CONNECTING && s->status <= 32)
            s->status = SCT_CLOSING;
        return;
    case CTRL_ACK2:
        // `info` carries back the number the ACK was sent with, which is the key into the history.
        ackHistoryAcknowledge(s, info, now / 1000);
        return;
    default:
        return;
    }
}

// Does one step for a socket that is due. Returns 1 for a packet sent or tried, 2 for the first of
// a pair, 3 for a resend to a silent peer, 0 when the socket was parked, -1 when the queue
// position was set anew and -2 when an outdated loss entry was dropped. Reported losses come
// before new data.
int sendStream(Engine& e, Socket* s, int64_t now)
{
    if (s->status != SCT_CONNECTED && s->status != SCT_CLOSING)
    {
        s->nextSendNs = kNever;
        return 0;
    }
    int result;
    const int64_t lost = lossGet(s);
    if (lost >= 0)
    {
        const uint32_t seq = uint32_t(lost);
        // The packet was acknowledged after it had been reported lost, so there is nothing left to
        // resend.
        if (sequence_cmp(seq, s->lastAcked) < 0)
        {
            lossRemove(s);
            // The send time is unchanged, so the socket is still due and the send thread returns
            // to it in its next round.
            return -2;
        }
        const long idx = findQueued(s, seq);
        if (idx < 0)
        {
            lossRemove(s);
            return -2;
        }
        sendData(s, s->sndQueue[size_t(idx)], true, now);
        lossRemove(s);
        result = 1;
    }
    else if (s->nextToSend >= s->sndQueue.size())
    {
        // Everything queued has gone out once. The socket is parked until an ACK, a loss report or
        // the patrol wakes it, unless the peer has made no progress for a second.
        if (now - s->lastAckTimeNs < 1000 * kMs || s->sndQueue.empty())
        {
            s->nextSendNs = kNever;
            return 0;
        }
        // The peer has been silent: resend what it has not acknowledged, one packet per interval.
        long idx = findQueued(s, s->retransPos);
        // The position is no longer in the queue, so the pass starts over from the oldest packet.
        if (idx < 0)
        {
            idx = 0;
            s->retransPos = s->sndQueue.front()->seq;
        }
        sendData(s, s->sndQueue[size_t(idx)], false, now);
        // The pass has reached the last packet sent: the next one starts from the oldest
        // unacknowledged number, after an extra 340 ms.
        if (s->retransPos == s->lastSeqSent)
        {
            s->retransPos = s->lastAcked;
            s->nextSendNs += 340 * kMs;
        }
        else
            s->retransPos = sequence_inc(s->retransPos);
        result = 3;
    }
    else
    {
        if (sequence_cmp(s->lastSeqSent, s->lastAcked) < -1)
            s->lastAcked = sequence_dec(s->lastSeqSent);
        const uint32_t want = sequence_inc(s->lastSeqSent);
        Packet* p = s->sndQueue[s->nextToSend];
        // Packets must leave in unbroken order. If the index points elsewhere, the wanted number
        // is searched from the back; if it is not queued, the index goes to the end.
        if (p->seq != want)
        {
            s->nextToSend = s->sndQueue.size();
            for (size_t i = s->sndQueue.size(); i > 0; --i)
                if (s->sndQueue[i - 1]->seq == want)
                {
                    s->nextToSend = i - 1;
                    break;
                }
            return -1;
        }
        result = 1;
        // After a failed send neither the number nor the index moves, so the same packet is tried
        // again one interval later.
        if (sendData(s, p, true, now))
        {
            s->lastSeqSent = want;
            ++s->nextToSend;
            if (p->seq % 16 == 0)
                result = 2;
        }
    }
    // Added to the planned time and not to the present, so a thread that woke late catches up and
    // the average rate holds.
    s->nextSendNs += s->intervalNs;
    if (result == 3)
        s->nextSendNs += 40 * kMs;
    // Makes the second packet of a pair due at once, within the same loop of the send thread, so
    // that the gap the receiver sees comes from the link and not from the pacing.
    if (result == 2 && s->nextSendNs > now)
        s->nextSendNs = now - 1;
    return result;
}

void socketPatrol(Engine& e, int64_t now)
{
    // Visits a copy, because waking a socket re-sorts the engine's list and trashing one removes
    // it from there.
    const std::vector<Socket*> visit(e.sockets.rbegin(), e.sockets.rend());
    for (Socket* s : visit)
    {
        switch (s->status)
        {
        case SCT_LISTENING:
            s->backlog.remove_if([now](const Handshake& h) { return now - h.lastRequestNs > 30000 * kMs; });
            break;
        case SCT_CONNECTING:
            // Repeats whichever request the handshake has reached. A successful send renews
            // lastSendNs, which spaces the repeats by at least 400 ms.
            if (now - s->lastSendNs > 400 * kMs)
                sendHandshakeRequest(e, s);
            if (now - s->lastRecvNs > 30000 * kMs)
                s->status = SCT_CLOSING;
            break;
        case SCT_CONNECTED:
            patrolConnected(e, s, now);
            break;
        case SCT_CLOSING:
            // Closing waits until each queued packet has been sent once, but not until it is
            // acknowledged.
            if (s->nextToSend >= s->sndQueue.size())
            {
                if (s->hasPeer)
                {
                    const uint32_t zero = 0;
                    // Nothing confirms a shutdown, so three copies make it likelier that one gets
                    // through. If all are lost, the peer closes after its 30 s of silence.
                    for (int i = 0; i < 3; ++i)
                        sendControl(e, s, CTRL_SHUTDOWN, 0, &zero, 1);
                }
                s->status = SCT_CLOSED;
            }
            break;
        case SCT_CLOSED:
            // A connection ended by the peer or a time-out stays in the list until its user closes
            // it too.
            if (s->closedByUser)
            {
                e.sockets.erase(std::find(e.sockets.begin(), e.sockets.end(), s));
                --e.liveSockets;
                s->trashedSec = now / 1000000000;
                e.trash.push_front(s);
                dropPortReference(e, s);
            }
            break;
        default:
            break;
        }
    }
}

void gcPatrol(Engine& e, int64_t nowSec)
{
    for (auto it = e.trash.begin(); it != e.trash.end();)
    {
        // Counted in whole seconds: a socket trashed in second 100 is freed in second 103 at the
        // earliest.
        if (nowSec - (*it)->trashedSec > 2)
        {
            freeSocket(e, *it);
            it = e.trash.erase(it);
        }
        else
            ++it;
    }
}

void freeIdlePackets(Engine& e, int64_t nowSec)
{
    auto keep = std::remove_if(e.pool.begin(), e.pool.end(),
                               [nowSec](Packet* p)
                               {
                                   // Deleting inside the test relies on remove_if asking about
                                   // each element exactly once. A packet goes once it has lain in
                                   // the pool for at least 31 counted seconds.
                                   if (nowSec - p->pooledAtSec <= 30)
                                       return false;
                                   delete p;
                                   return true;
                               });
    e.pool.erase(keep, e.pool.end());
}

// ---- threads -----------------------------------------------------------------------------------------

void* recvWorker(void* arg)
{
    Engine& e = *static_cast<Engine*>(arg);
    pthread_mutex_lock(&e.mutex);
    // Records ready for the next datagrams, and the read set: kept from round to round, so that a
    // round allocates nothing.
    std::vector<Packet*> spares;
    std::vector<pollfd> fds;
    mmsghdr msgs[kReceiveBatch];
    iovec iovs[kReceiveBatch];
    alignas(cmsghdr) uint8_t stamps[kReceiveBatch][CMSG_SPACE(sizeof(timespec))];
    while (e.running)
    {
        // This thread is the only one that uses a UDP socket without the engine mutex (in poll): a
        // socket whose port entry went can be closed by its owner from here on.
        runReleases(e, false);
        // runReleases lets go of the mutex while it works, so the engine may have been stopped
        // meanwhile.
        if (!e.running)
            break;
        if (e.ports.empty())
        {
            Unlocked unlocked(e);
            usleep(100000);
            continue;
        }
        // Every UDP socket of the port list, each once (the list is sorted by handle); the set grows
        // with the list, so that no socket goes unread however many there are.
        fds.clear();
        for (const PortEntry* p : e.ports)
            if (fds.empty() || fds.back().fd != p->udp)
                fds.push_back(pollfd{p->udp, POLLIN, 0});
        int ready;
        {
            Unlocked unlocked(e);
            // The time limit of 100 ms is what lets the thread notice a stop, or a port added
            // while it waited.
            ready = poll(fds.data(), fds.size(), 100);
        }
        if (!e.running || ready <= 0)
            continue;
        // Each readable socket in turn, in list order, so that a busy one cannot keep the others waiting.
        for (const pollfd& f : fds)
        {
            if (!(f.revents & (POLLIN | POLLERR)))
                continue;
            // Looked up again, because the port entry may have gone while the mutex was free.
            PortEntry* port = findPortByUdp(e, f.fd);
            if (!port)
                continue;
            // Datagrams come in batches of one system call each, until a batch comes back short (the
            // socket is empty) or the bound is reached, so that one busy socket cannot hold the engine for
            // long. A paced sender's packets mostly arrive one per wake-up: one call then reads it and
            // tells that nothing else waits.
            for (int round = 0; round < 256 / kReceiveBatch; ++round)
            {
                while (spares.size() < size_t(kReceiveBatch))
                {
                    Packet* p = getEmptyPacket(e);
                    if (!p)
                        break;
                    spares.push_back(p);
                }
                const int batch = int(spares.size());
                if (batch == 0)
                    break;
                for (int i = 0; i < batch; ++i)
                {
                    Packet* p = spares[size_t(i)];
                    iovs[i] = iovec{p->data, size_t(kMaxDatagram)};
                    // Set up anew for each call, because the kernel overwrites the name and
                    // control lengths with what it filled in.
                    msgs[i] = mmsghdr{};
                    msgs[i].msg_hdr.msg_name = &p->from;
                    msgs[i].msg_hdr.msg_namelen = sizeof p->from;
                    msgs[i].msg_hdr.msg_iov = &iovs[i];
                    msgs[i].msg_hdr.msg_iovlen = 1;
                    msgs[i].msg_hdr.msg_control = stamps[i];
                    msgs[i].msg_hdr.msg_controllen = sizeof stamps[i];
                }
                // Must not block: the engine mutex is held here, and the send and patrol threads
                // would stand still with it.
                const int n = recvmmsg(port->udp, msgs, unsigned(batch), MSG_DONTWAIT, nullptr);
                if (n <= 0)
                    break;
                // Both clocks are read together, once per batch; the real-time one gives a
                // datagram's age and the monotonic one turns that into an arrival time.
                const int64_t readNs = nowNs();
                const int64_t readRealNs = realtimeNs();
                // Records the receive path keeps leave the spares; the others serve the next batch.
                size_t keep = 0;
                for (int i = 0; i < n; ++i)
                {
                    Packet* p = spares[size_t(i)];
                    p->len = msgs[i].msg_len;
                    p->readOffset = 0;
                    bool kept = false;
                    handleDatagram(e, port, p, arrivalNs(msgs[i].msg_hdr, readNs, readRealNs), kept);
                    // `keep` never passes `i`, so moving records down does not overwrite one still
                    // to be handled.
                    if (!kept)
                        spares[keep++] = p;
                }
                for (int i = n; i < batch; ++i)
                    spares[keep++] = spares[size_t(i)];
                spares.resize(keep);
                if (n < batch)
                    break;
            }
        }
    }
    for (Packet* p : spares)
        putUsedPacket(e, p);
    pthread_mutex_unlock(&e.mutex);
    return nullptr;
}

void* sendWorker(void* arg)
{
    Engine& e = *static_cast<Engine*>(arg);
    pthread_mutex_lock(&e.mutex);
    while (e.running)
    {
        // With nothing scheduled the thread sleeps for 300 ms or until a tick. The front socket
        // has the earliest time, so it alone decides the wait.
        int64_t waitNs = 300 * kMs;
        if (!e.sockets.empty() && e.sockets.front()->nextSendNs != kNever)
            waitNs = std::max<int64_t>(0, e.sockets.front()->nextSendNs - nowNs());
        // A tick raised while the thread was busy has no waiter to wake; the flag remembers it,
        // and the wait is skipped.
        if (!e.tickFlag)
        {
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const int64_t abs = int64_t(deadline.tv_sec) * 1000000000 + deadline.tv_nsec + waitNs;
            deadline.tv_sec = abs / 1000000000;
            deadline.tv_nsec = abs % 1000000000;
            pthread_cond_timedwait(&e.tickCond, &e.mutex, &deadline);
        }
        e.tickFlag = false;
        if (!e.running)
            break;
        const int64_t now = nowNs();
        // `now` stays fixed for the whole loop. After 256 turns the thread goes round again, which
        // reads the clock and `running` afresh.
        for (int turns = 0; turns < 256 && !e.sockets.empty() && e.sockets.front()->nextSendNs <= now;
             ++turns)
        {
            Socket* s = e.sockets.front();
            if (sendStream(e, s, now) == -2)
                break;
            // sendStream has changed the send time, so the socket must move before the front is
            // read again.
            resortSocket(e, s);
        }
    }
    pthread_mutex_unlock(&e.mutex);
    return nullptr;
}

void* patrolWorker(void* arg)
{
    Engine& e = *static_cast<Engine*>(arg);
    pthread_mutex_lock(&e.mutex);
    int64_t lastSec = nowNs() / 1000000000;
    int64_t lastIdleSec = lastSec;
    while (e.running)
    {
        {
            // Sleeps without the mutex, so the other threads and API calls can work between two
            // patrol turns.
            Unlocked unlocked(e);
            usleep(100000);
        }
        if (!e.running)
            break;
        const int64_t now = nowNs();
        socketPatrol(e, now);
        const int64_t sec = now / 1000000000;
        if (sec != lastSec)
        {
            gcPatrol(e, sec);
            lastSec = sec;
        }
        if (sec - lastIdleSec >= 3)
        {
            freeIdlePackets(e, sec);
            lastIdleSec = sec;
        }
    }
    // The send thread may be in the middle of its wait; the tick lets it see the stop at once.
    sendTick(e);
    pthread_mutex_unlock(&e.mutex);
    // The joins run without the mutex, since both threads need it to leave their loops.
    pthread_join(e.sendThread, nullptr);
    pthread_join(e.recvThread, nullptr);

    pthread_mutex_lock(&e.mutex);
    // Comes after both joins, because the send and receive threads use the sockets, ports and
    // packets freed here until they end.
    freeEngineState(e);
    pthread_mutex_unlock(&e.mutex);
    return nullptr;
}
} // namespace sct
