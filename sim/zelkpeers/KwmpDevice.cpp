/*
 * Plays a device that takes logins and commands over TCP or SCT and streams live video and sound.
 * Both transports feed onBytes, which cuts packets, gives logins to onLogin and passes other TLVs
 * to onCommand once the client is logged in. Replies and media leave through out, which picks the
 * transport by the sign of the client number. mediaLoop encodes on a thread of its own and serves
 * clients whose login succeeded. mMutex guards the script, the client table and the records of
 * what was received and sent; out, onCommand, sendFile and videoPacket expect it to be held.
 */
#include "KwmpDevice.h"

#include "p2p/transport/SCglobal.h"
#include "sim/simdevice/SimEncoder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace zelkpeers
{
using kwmp::Bytes;
using kwmp::le32;
using kwmp::packet;
using kwmp::tlv;

namespace
{
// Gives an empty string when the field does not fit completely, so a short value from a client is
// never read past its end.
std::string textField(const Bytes& b, size_t at, size_t size)
{
    if (b.size() < at + size)
        return {};
    return getText(&b[at], size);
}

Bytes u16le(uint16_t v)
{
    Bytes b(2);
    wire::putLe16(b.data(), v);
    return b;
}

const Bytes kMakerHeader = {'M', 'K', 'H', 0x01, 0x02, 0x03};
} // namespace

KwmpDevice::KwmpDevice() = default;

KwmpDevice::~KwmpDevice()
{
    stop();
    if (mSctFd >= 0)
        ::close(mSctFd);
}

bool KwmpDevice::start(const std::string& address, uint16_t port)
{
    if (!TcpPeer::start(address, port))
        return false;
    // Set before the thread starts, or mediaLoop could see false and end at once.
    mMediaRunning = true;
    mMedia = std::thread([this] { mediaLoop(); });
    return true;
}

// The threads are joined before what they use is closed: sctLoop accepts on the listener until it
// ends. The exchanges make a second call, such as the destructor's, skip the joins.
void KwmpDevice::stop()
{
    if (mMediaRunning.exchange(false))
        mMedia.join();
    if (mSctRunning.exchange(false))
        mSct.join();
    if (mSctListener > 0)
        ::SCTClose(&mSctListener);
    mSctListener = -1;
    // The engine may still look at the carrier for a moment after the close: it stays open until the
    // device goes.
    TcpPeer::stop();
}

// Binds a UDP socket of its own and lets the SCT listener run over it. When this fails, whatever
// was opened stays in the members, and stop() and the destructor close it.
bool KwmpDevice::startSct(const std::string& address, uint16_t port)
{
    mSctFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (mSctFd < 0 || !wire::endpointOf(address, port, a) ||
        bind(mSctFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(mSctFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    // Read back through getsockname, because a port of 0 lets the system choose one.
    mSctPort = ntohs(a.sin_port);
    mSctListener = ::SCTOpen();
    if (mSctListener <= 0 || ::SCTBind(mSctListener, mSctFd) != 1 || ::SCTListen(mSctListener, 8) != 1)
        return false;
    mSctRunning = true;
    mSct = std::thread([this] { sctLoop(); });
    return true;
}

// Leaves the closing to sctLoop, which owns the connections, and waits for it to clear the flag.
// The loop therefore has to be running.
void KwmpDevice::dropSct()
{
    mSctDrop = true;
    waitUntil([this] { return !mSctDrop; });
}

// TCP clients have numbers from 0 up and SCT clients the negated SCT id, so one int names both: -5
// is SCT connection 5. SCT bytes are queued with the time they fall due and sent by sctLoop.
void KwmpDevice::out(int conn, const Bytes& bytes, int delayMs)
{
    if (conn >= 0)
        send(conn, bytes, delayMs);
    else
        mSctOutgoing.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), conn, bytes});
}

void KwmpDevice::sctLoop()
{
    std::map<int, Bytes> conns; // SCT id -> bytes not yet cut into packets
    while (mSctRunning)
    {
        const int accepted = ::SCTAcceptTimeOut(mSctListener, nullptr, nullptr, 0);
        if (accepted > 0)
            conns[accepted] = Bytes();
        // Comes after the accept, so a connection taken in this very round is dropped too.
        if (mSctDrop)
        {
            for (auto& [id, pending] : conns)
            {
                int closing = id;
                ::SCTClose(&closing);
                // Removes the client's login state, so a later connection with the same id has to
                // log in again.
                onClosed(-id);
            }
            conns.clear();
            mSctDrop = false;
        }
        bool busy = accepted > 0;
        for (auto it = conns.begin(); it != conns.end();)
        {
            char buf[16384];
            const int n = ::SCTRecv(it->first, buf, int(sizeof buf));
            // -1 is taken as nothing to read yet and keeps the connection; 0 and the other
            // negative values end it.
            if (n == -1)
            {
                ++it;
                continue;
            }
            if (n <= 0)
            {
                int closing = it->first;
                ::SCTClose(&closing);
                onClosed(-it->first);
                it = conns.erase(it);
                continue;
            }
            busy = true;
            it->second.insert(it->second.end(), buf, buf + n);
            // Called without mMutex, which onBytes and onLogin take themselves.
            onBytes(-it->first, it->second);
            ++it;
        }
        for (const SctOut& o : takeDue(mMutex, mSctOutgoing))
        {
            // A message can fall due after its connection has gone; it is then discarded.
            if (conns.count(-o.conn))
                ::SCTSendTimeOut(-o.conn, reinterpret_cast<const char*>(o.bytes.data()), int(o.bytes.size()),
                                 2000);
            busy = true;
        }
        // Sleeps only after a round that did nothing, so bursts are handled without pauses and an
        // idle loop does not spin.
        if (!busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& [id, pending] : conns)
    {
        int closing = id;
        ::SCTClose(&closing);
    }
}

void KwmpDevice::setScript(const Script& script)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mScript = script;
}

std::vector<KwmpDevice::Login> KwmpDevice::logins() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLogins;
}

std::vector<KwmpDevice::Command> KwmpDevice::commands() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCommands;
}

// Searches the whole record, so a command received before the call counts and returns true at
// once. Returns false when none arrives in time.
bool KwmpDevice::waitCommand(uint16_t type, int ms) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(ms),
                             [&]
                             {
                                 return std::any_of(mCommands.begin(), mCommands.end(),
                                                    [&](const Command& c) { return c.type == type; });
                             });
}

int KwmpDevice::loggedIn() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(
        std::count_if(mClients.begin(), mClients.end(), [](const auto& c) { return c.second.loggedIn; }));
}

std::vector<Bytes> KwmpDevice::videoSent() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVideo;
}

std::vector<int> KwmpDevice::keysSent() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mKeys;
}

std::vector<Bytes> KwmpDevice::audioSent() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAudio;
}

// Only sends the notice. The connections stay open and the clients stay logged in, so their media
// goes on.
void KwmpDevice::dropChannel(uint32_t code)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& [conn, client] : mClients)
        if (client.loggedIn)
            out(conn, packet({tlv(1228, le32(code))}));
}

Bytes KwmpDevice::deviceInfo()
{
    Bytes b(72, 0);
    putText(b, 0, 32, "SIM-KWMP-DEVICE");
    wire::putLe32(&b[32], 4);          // channels
    wire::putLe32(&b[36], 0x00020001); // firmware
    // Each of these bytes holds its own offset, 40 at byte 40 up to 71 at the end, so a value read
    // from the wrong place shows where it came from.
    for (size_t i = 40; i < 72; ++i)
        b[i] = uint8_t(i);
    return b;
}

// The fields from byte 4 on are also copied into the playback information by sendFile, so moving
// one changes both packets.
Bytes KwmpDevice::streamFormat()
{
    Bytes b(40, 0);
    wire::putLe32(&b[0], 1);   // video codec: H.264
    wire::putLe32(&b[4], 320); // width
    wire::putLe32(&b[8], 240); // height
    wire::putLe32(&b[12], 25); // frame rate
    wire::putLe32(&b[16], kAudioCodec);
    wire::putLe32(&b[20], 8000);
    return b;
}

// Repeatable content that depends only on the length of the name and the size. "rec-0.h264" has 10
// characters and gives 10, 17, 24 and so on, wrapping from 255 at byte 35 to 6 at byte 36. Names
// of equal length share their content.
Bytes KwmpDevice::fileContent(const std::string& name, size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 7 + name.size());
    return b;
}

void KwmpDevice::onClosed(int conn)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mClients.erase(conn);
}

void KwmpDevice::onBytes(int conn, Bytes& pending)
{
    for (const Bytes& p : kwmp::cutPackets(pending))
    {
        const std::vector<kwmp::Tlv> tlvs = kwmp::tlvsOf(p);
        const bool login =
            std::any_of(tlvs.begin(), tlvs.end(), [](const kwmp::Tlv& t) { return t.type == 41; });
        // A TLV 41 makes the whole packet a login, so its other TLVs are not recorded as commands.
        // This is settled before the lock below, because onLogin takes mMutex itself.
        if (login)
        {
            onLogin(conn, tlvs, p);
            continue;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        for (const kwmp::Tlv& t : tlvs)
        {
            // Recorded before the login check, so commands from a client not logged in are listed
            // although they get no answer.
            mCommands.push_back({t.type, t.value});
            if (!mScript.silentAfterLogin && mClients[conn].loggedIn)
                onCommand(conn, t);
        }
        mChanged.notify_all();
    }
}

void KwmpDevice::onLogin(int conn, const std::vector<kwmp::Tlv>& tlvs, const Bytes& raw)
{
    std::lock_guard<std::mutex> lock(mMutex);
    Login login;
    login.raw = raw;
    for (const kwmp::Tlv& t : tlvs)
    {
        // A login value that is too short is skipped, but the attempt is still recorded, with the
        // default fields.
        if (t.type != 41 || t.value.size() < 68)
            continue;
        login.user = textField(t.value, 1, 32);
        login.password = textField(t.value, 33, 16);
        // The channel comes as a 64-bit mask whose low half is at byte 60 and high half at byte
        // 53. A low half of 4 means channel 2, and a high half of 1 means channel 32. A mask with
        // no bit or several bits set leaves the default channel.
        const uint64_t mask = uint64_t(wire::getLe32(&t.value[60])) | uint64_t(wire::getLe32(&t.value[53]))
                                                                          << 32;
        for (int bit = 0; bit < 64; ++bit)
            if (mask == (uint64_t(1) << bit))
                login.channel = bit;
        login.streamType = t.value[64];
        login.dataType = t.value[65];
    }
    mLogins.push_back(login);
    // Logging in again on the same connection starts from a fresh state, so an earlier success no
    // longer counts.
    mClients[conn] = Client{};
    mChanged.notify_all();
    if (mScript.silentLogin)
        return;

    int result = mScript.loginResult;
    int reason = mScript.loginReason;
    // Wrong credentials override the scripted result, so they are refused even when the script
    // says success.
    if (mScript.checkCredentials && (login.user != mScript.user || login.password != mScript.password))
        result = 3, reason = 1;
    Bytes resultValue(4);
    wire::putLe16(&resultValue[0], uint16_t(result));
    wire::putLe16(&resultValue[2], uint16_t(reason));
    Bytes answer;
    const Bytes version = tlv(40, {5, 0, 0, 0});
    int delay = mScript.loginDelayMs;
    // First a packet with result 0 and the device information, then 50 ms later the real result on
    // its own.
    if (mScript.waitingFirst)
    {
        out(conn, packet({version, tlv(42, {0, 0, 0, 0}), tlv(70, deviceInfo())}), delay);
        delay += 50;
        answer = packet({tlv(42, resultValue)});
    }
    else if (mScript.sendStreamFormat)
        answer = packet({version, tlv(42, resultValue), tlv(70, deviceInfo()), tlv(203, streamFormat())});
    else
        answer = packet({version, tlv(42, resultValue), tlv(70, deviceInfo())});
    // Both cuts fall within the first three bytes, so the receiver has to join three pieces before
    // it can read even the start of the packet.
    if (mScript.splitAnswer)
    {
        out(conn, Bytes(answer.begin(), answer.begin() + 1), delay);
        out(conn, Bytes(answer.begin() + 1, answer.begin() + 3), delay + 150);
        out(conn, Bytes(answer.begin() + 3, answer.end()), delay + 300);
    }
    else
        out(conn, answer, delay);
    // Only result 1 logs the client in. Media is held back for 400 ms after the answer is due,
    // which leaves room for the last split piece at 300 ms; media arriving before it would land in
    // the middle of the answer.
    if (result == 1)
    {
        mClients[conn].loggedIn = true;
        mClients[conn].readyAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay + 400);
    }
}

// Called from onBytes with mMutex held, so replies are handed to out in the order written here.
// Values from the client may be shorter than expected, and each case checks the size before
// reading.
void KwmpDevice::onCommand(int conn, const kwmp::Tlv& t)
{
    const Bytes& v = t.value;
    switch (t.type)
    {
    case 49: // keep-alive
        out(conn, packet({tlv(57, u16le(1))}));
        break;
    case 331: // talk start or stop
    {
        Bytes r(20, 0);
        wire::putLe16(&r[0], kTalkAnswerCode);
        wire::putLe32(&r[4], v.size() > 4 ? v[4] : 0);
        out(conn, packet({tlv(332, r)}));
        break;
    }
    case 333: // recording search
    {
        // The 2 equals the number of 335 items that follow; a change to the loop has to change it
        // as well.
        out(conn, packet({tlv(334, {0, 0, 2, 0})}));
        for (int i = 0; i < 2; ++i)
        {
            Bytes item(330, 0);
            putText(item, 0, 264, "rec-" + std::to_string(i) + ".h264");
            // Every 32-bit field holds its offset plus the item's index: the one at 264 is 264 in
            // the first item and 265 in the second. A mixed-up field or item is then easy to tell.
            for (size_t at = 264; at <= 324; at += 4)
                wire::putLe32(&item[at], uint32_t(at + i));
            item[329] = uint8_t(i + 1);
            out(conn, packet({tlv(335, item)}));
        }
        break;
    }
    case 1200: // recording search, second form
    {
        Bytes r(12, 0);
        wire::putLe32(&r[4], 2);
        out(conn, packet({tlv(1201, r)}));
        for (int i = 0; i < 2; ++i)
        {
            Bytes item(64, 0);
            item[0] = uint8_t(i);
            for (size_t at = 8; at < 64; at += 4)
                wire::putLe32(&item[at], uint32_t(1000 + at + i));
            out(conn, packet({tlv(1202, item)}));
        }
        break;
    }
    case 336: // playback by name
        // Playback by name is acknowledged with a 337 first; playback by time has no such answer
        // and starts with the 1204 that sendFile sends.
        out(conn, packet({tlv(337, {0, 0, 0, 0})}));
        sendFile(conn, false);
        break;
    case 1203: // playback by time
        sendFile(conn, true);
        break;
    case 1001: // playback control
        out(conn, packet({tlv(1002, {v.empty() ? uint8_t(0) : v[0], 0})}));
        break;
    case 1205:
    {
        Bytes r(8, 0);
        r[0] = v.empty() ? 0 : v[0];
        out(conn, packet({tlv(1206, r)}));
        break;
    }
    case 1208:
    {
        Bytes r = le32(2);
        Bytes one = le32(1);
        r.insert(r.end(), one.begin(), one.end());
        out(conn, packet({tlv(1209, r)}));
        break;
    }
    case 338: // download
    {
        const std::string name = textField(v, 4, 260);
        const Bytes file = fileContent(name);
        Bytes r = le32(0);
        Bytes size = le32(uint32_t(file.size()));
        r.insert(r.end(), size.begin(), size.end());
        out(conn, packet({tlv(339, r)}));
        Bytes info = le32(uint32_t(file.size()));
        // Rounds up, so a partly filled last chunk counts: 8000 bytes make 1 chunk and 8001 make
        // 2. The loop below sends exactly that many 456 packets.
        Bytes chunks = le32(uint32_t((file.size() + 7999) / 8000));
        info.insert(info.end(), chunks.begin(), chunks.end());
        out(conn, packet({tlv(455, info)}));
        for (size_t at = 0; at < file.size(); at += 8000)
            out(conn, packet({tlv(456, Bytes(file.begin() + long(at),
                                             file.begin() + long(std::min(file.size(), at + 8000))))}));
        out(conn, packet({tlv(471, le32(0))}));
        break;
    }
    case 431: // switch stream
    {
        Bytes r(24, 0);
        // Echoes at most the first 12 bytes of the request; a shorter one leaves zeros in their
        // place.
        std::copy(v.begin(), v.begin() + long(std::min<size_t>(v.size(), 12)), r.begin());
        out(conn, packet({tlv(432, r)}));
        break;
    }
    case 1071: // change stream mode
    {
        Bytes r = le32(7);
        Bytes zero = le32(0);
        r.insert(r.end(), zero.begin(), zero.end());
        out(conn, packet({tlv(1072, r)}));
        break;
    }
    case 437: // maker data: echoed as maker control
        out(conn, packet({tlv(438, v)}));
        break;
    default: // PTZ, talk audio and the rest are only recorded
        break;
    }
}

// Sends five made-up frames of 300 to 304 bytes, the first marked as a key frame, followed by an
// end marker. The start information and the type of the marker depend on how the playback was
// asked for.
void KwmpDevice::sendFile(int conn, bool byTime)
{
    if (byTime)
    {
        Bytes info(44, 0);
        info[1] = 3; // the playback stream type
        wire::putLe32(&info[4], 5);
        const Bytes format = streamFormat();
        // Leaves out the codec field: bytes 4 to 39 of the format go to bytes 8 to 43 and fill the
        // information exactly.
        std::copy(format.begin() + 4, format.end(), info.begin() + 8);
        out(conn, packet({tlv(1204, info)}));
    }
    for (uint32_t i = 0; i < 5; ++i)
    {
        Bytes frame = fileContent("frame" + std::to_string(i), 300 + i);
        out(conn, videoPacket(frame, i == 0, i));
    }
    out(conn, byTime ? packet({tlv(1207, le32(0))}) : packet({tlv(354, {0, 0, 0, 0})}));
}

// Puts the 16-byte information ahead of the frame. The time at byte 8 counts 40 per frame, which
// is milliseconds at 25 frames a second, so frame 25 carries 1000; it does not follow a changed
// frame rate in the script.
Bytes KwmpDevice::videoPacket(const Bytes& frame, bool key, uint32_t number)
{
    Bytes info(16, 0);
    wire::putLe32(&info[0], number);
    wire::putLe32(&info[4], number);
    wire::putLe32(&info[8], number * 40);
    wire::putLe32(&info[12], uint32_t(frame.size()));
    const uint16_t media = key ? 100 : 101;
    if (mScript.makerHeader)
        return packet({tlv(99, info), tlv(mScript.makerHeader, kMakerHeader), tlv(media, frame)});
    return packet({tlv(99, info), tlv(media, frame)});
}

// Each round picks settings under the lock, sleeps and encodes without it, then locks again to
// send. One encoder serves all clients, so they share the same frames.
void KwmpDevice::mediaLoop()
{
    simdev::SimEncoder encoder;
    const bool haveEncoder = encoder.Open(mWidth, mHeight, 25);
    int64_t number = 0;
    while (mMediaRunning)
    {
        int fps = 25;
        bool forceKey = false;
        bool anyone = false;
        bool video = false;
        bool audio = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The minimum of 1 keeps the division below from dividing by zero. The default of 25
            // gives a pause of 40 ms.
            fps = std::max(1, mScript.framesPerSecond);
            video = mScript.sendVideo && !mScript.silentAfterLogin;
            audio = mScript.sendAudio && !mScript.silentAfterLogin;
            const auto now = std::chrono::steady_clock::now();
            for (const auto& [conn, client] : mClients)
                if (client.loggedIn && now >= client.readyAt)
                {
                    anyone = true;
                    // A single client still waiting for a key frame makes the next frame a key
                    // frame for everyone.
                    forceKey = forceKey || client.needKey;
                }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / fps));
        // The number is not advanced here, so the stream pauses while nobody is ready and goes on
        // from the same frame later.
        if (!anyone || (!video && !audio))
            continue;
        Bytes frame;
        bool key = false;
        if (video && haveEncoder)
        {
            // A failed encoding only costs the picture; the sound of this round is still sent.
            if (!encoder.EncodeFrame(number, "SIM KWMP", "FRAME " + std::to_string(number), forceKey, &frame,
                                     &key))
                frame.clear();
        }
        // Advanced between drawing and packing, so the picture showing FRAME 0 is sent with number
        // 1.
        ++number;
        Bytes sound(320);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = uint8_t(number * 3 + i);
        bool drop = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            bool sentVideo = false;
            bool sentAudio = false;
            const Bytes videoOut = frame.empty() ? Bytes() : videoPacket(frame, key, uint32_t(number));
            Bytes audioHead(8, 0);
            audioHead[0] = 1;
            wire::putLe32(&audioHead[4], kAudioCodec);
            const Bytes audioOut =
                mScript.makerHeader
                    ? packet({tlv(97, audioHead), tlv(mScript.makerHeader, kMakerHeader), tlv(98, sound)})
                    : packet({tlv(97, audioHead), tlv(98, sound)});
            const auto now = std::chrono::steady_clock::now();
            for (auto& [conn, client] : mClients)
            {
                // Checked again because clients may have come, gone or become ready during the
                // sleep and the encoding.
                if (!client.loggedIn || now < client.readyAt)
                    continue;
                // A client starts with a key frame, since the others cannot be decoded without
                // one. Someone who became ready after forceKey was settled waits for a later
                // round.
                if (!videoOut.empty() && (key || !client.needKey))
                {
                    client.needKey = false;
                    out(conn, videoOut);
                    sentVideo = true;
                    ++client.frames;
                    // A negative setting turns this off; with 3, the round that gives a client its
                    // third frame sets the flag. The connections are dropped further down, once
                    // mMutex has been released.
                    if (mScript.framesBeforeDrop >= 0 && client.frames >= uint32_t(mScript.framesBeforeDrop))
                        drop = true;
                }
                // Tested after the video part, so sound can start in the same round as the
                // client's first key frame but not before it.
                if (audio && !client.needKey)
                {
                    out(conn, audioOut);
                    sentAudio = true;
                }
            }
            // Stored once per round however many clients received it, and not at all when none
            // did. mVideo and mKeys grow together, so an index means the same frame in both.
            if (sentVideo)
            {
                mVideo.push_back(frame);
                mKeys.push_back(key ? 1 : 0);
            }
            if (sentAudio)
                mAudio.push_back(sound);
            mChanged.notify_all();
        }
        if (drop)
            dropConnections();
    }
}
} // namespace zelkpeers
