/*
 * Answers three kinds of UDP request from a per-test script and, for a known GID, makes the
 * simulated device punch toward the client. onDatagram takes a copy of the script and device entry
 * under mLock, builds the answer and then sends without the lock. PunchDevice owns the socket
 * whose address the answers name, and open must succeed before it can listen or punch.
 */
#include "RaskUdpPeer.h"

#include "PeerWire.h"
#include "p2p/transport/SCglobal.h"

#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zelkpeers
{
using namespace wire;

PunchDevice::~PunchDevice()
{
    close();
}

// Takes over socketFd when one is given: close() closes it, also when open fails. With port 0 the
// system picks a port, and getsockname reads it back so that port() gives the real one.
bool PunchDevice::open(const std::string& address, uint16_t port, int socketFd)
{
    mFd = socketFd >= 0 ? socketFd : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (mFd < 0)
        return false;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // An address that is not dotted IPv4 is refused rather than taken as every interface.
    if (!endpointOf(address, port, sa) || bind(mFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(mFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    {
        close();
        return false;
    }
    mAddress = address;
    mPort = ntohs(sa.sin_port);
    return true;
}

void PunchDevice::close()
{
    // The SCT listener is bound to mFd, so it goes before the socket. Both handles are reset to
    // -1, which makes a second close harmless.
    if (mSctListener > 0)
        SCTClose(&mSctListener);
    mSctListener = -1;
    // The :: is needed, as a plain close would name this method.
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

// Binds the listener to the socket that open made, so SCT traffic and punches share one address
// and port. When a step fails, the listener id stays in mSctListener for close() to release.
bool PunchDevice::listenSct()
{
    mSctListener = SCTOpen();
    return mSctListener > 0 && SCTBind(mSctListener, mFd) == 1 && SCTListen(mSctListener, 4) == 1;
}

int PunchDevice::acceptSct(int ms)
{
    // Waits in short slices until the deadline; with ms at 0 it returns -1 without a try.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        const int id = SCTAcceptTimeOut(mSctListener, nullptr, nullptr, 50);
        if (id > 0)
            return id;
    }
    return -1;
}

void PunchDevice::punchTo(const std::string& address, uint16_t port)
{
    // A 4-byte header and a zeroed body: 4 + 72 = 76.
    uint8_t packet[76] = {};
    putLe16(packet, 0x1008);
    putLe16(packet + 2, 72);
    // The address comes from the client's punch request: one that is not dotted IPv4 is not punched
    // toward (it would reach this host as 0.0.0.0 and hide the client's fault).
    sockaddr_in to{};
    if (!endpointOf(address, port, to))
        return;
    // Read once, so that the test and the use see the same descriptor even if setSpoofSocket is
    // called in between.
    const int spoof = mSpoofFd.load();
    sendto(spoof >= 0 ? spoof : mFd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    ++mPunchesSent;
}

// The entry is copied, but its device pointer is not owned: the PunchDevice must outlive its use
// by this peer.
void RaskUdpPeer::setDevice(const std::string& gid, const DeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDevices[gid] = info;
}

void RaskUdpPeer::setScript(const Script& script)
{
    std::lock_guard<std::mutex> lock(mLock);
    mScript = script;
}

std::vector<std::string> RaskUdpPeer::punchTargets() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mPunchTargets;
}

std::vector<uint8_t> RaskUdpPeer::buildQueryAnswer(const std::string& gid, const std::string& clientIp,
                                                   uint16_t clientPort, const DeviceInfo& info)
{
    // The length field leaves out the 4-byte header: 92 - 4 = 88. Each address field holds 15
    // characters and a zero, just enough for 255.255.255.255.
    std::vector<uint8_t> answer(92, 0);
    putLe16(&answer[0], 0x2011);
    putLe16(&answer[2], 88);
    // A GID of 32 characters fills its field with no terminator; getText stops at the field's end.
    putTextFull(&answer[4], 32, gid);
    putText(&answer[36], 16, clientIp);
    // A device object wins over externalIp and externalPort, so the answer names the port its
    // socket is really bound to.
    const std::string deviceIp = info.device ? info.device->address() : info.externalIp;
    const uint16_t devicePort = info.device ? info.device->port() : info.externalPort;
    putText(&answer[52], 16, deviceIp);
    putText(&answer[68], 16, info.lanIp);
    putLe16(&answer[84], clientPort);
    putLe16(&answer[86], devicePort);
    putLe16(&answer[88], info.lanPort);
    return answer;
}

// Echoes the request body, which must have 72 readable bytes, and overwrites the endpoint in it:
// offsets 56 and 74 held the client's address and port and now hold the device's.
std::vector<uint8_t> RaskUdpPeer::buildPunchAnswer(const uint8_t* body, const std::string& deviceIp,
                                                   uint16_t devicePort)
{
    std::vector<uint8_t> answer(76, 0);
    putLe16(&answer[0], 0x3002);
    putLe16(&answer[2], 72);
    std::memcpy(&answer[4], body, 72);
    putText(&answer[56], 16, deviceIp);
    putLe16(&answer[74], devicePort);
    return answer;
}

void RaskUdpPeer::onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    if (length < 4)
        return;
    const uint16_t type = getLe16(data);
    Script script;
    DeviceInfo info;
    bool known = false;
    const std::string gid = length >= 36 ? getText(data + 4, 32) : std::string();
    {
        // Copies are taken so that no lock is held while sending, and one datagram is handled
        // under one script even if setScript runs meanwhile.
        std::lock_guard<std::mutex> lock(mLock);
        script = mScript;
        const auto it = mDevices.find(gid);
        if (it != mDevices.end())
        {
            info = it->second;
            known = true;
        }
    }
    if (type == 0x1019 && length >= 8)
    {
        // Counted before the script is asked, so a test can also count requests left unanswered;
        // the other two counters work the same way.
        ++mExtAddrRequests;
        if (!script.answerExtAddr)
            return;
        std::vector<uint8_t> answer(24, 0);
        putLe16(&answer[0], 0x101A);
        putLe16(&answer[2], 20);
        std::memcpy(&answer[4], data + 4, 4); // the request word
        putText(&answer[8], 16, dotted(from));
        // Keeps the header and the echoed request word, while the length field still says 20.
        if (script.extAddrShort)
            answer.resize(8);
        if (script.extAddrEmptyFirst)
            sendTo({}, from, script.delayMs);
        sendTo(answer, from, script.delayMs, script.extAddrFromWrongSource);
        if (script.extAddrTwice)
        {
            // This second answer leaves the request word zero and names an address from a range
            // reserved for documentation, so it cannot be mistaken for the real source.
            std::vector<uint8_t> second(24, 0);
            putLe16(&second[0], 0x101A);
            putLe16(&second[2], 20);
            putText(&second[8], 16, "203.0.113.9");
            sendTo(second, from, script.delayMs + 5, script.extAddrFromWrongSource);
        }
    }
    else if (type == 0x2010 && length >= 36)
    {
        ++mQueries;
        if (!known || !script.answerQuery)
            return;
        // Only the IP can be overridden; the port is the one the datagram came from.
        const std::string clientIp = info.clientIpOverride.empty() ? dotted(from) : info.clientIpOverride;
        auto answer = buildQueryAnswer(gid, clientIp, ntohs(from.sin_port), info);
        if (script.shortAnswers)
            answer.resize(8);
        sendTo(answer, from, script.delayMs, script.queryFromWrongSource);
    }
    else if (type == 0x3001 && length >= 76)
    {
        ++mPunchRequests;
        const std::string clientIp = getText(data + 56, 16);
        const uint16_t clientPort = getLe16(data + 74);
        {
            // Targets are recorded for unknown GIDs and unanswered requests too. The lock is taken
            // anew because the first one ended with its block.
            std::lock_guard<std::mutex> lock(mLock);
            mPunchTargets.push_back(clientIp + ":" + std::to_string(clientPort));
        }
        if (!known || !script.answerPunch)
            return;
        const std::string deviceIp = info.device ? info.device->address() : info.externalIp;
        const uint16_t devicePort = info.device ? info.device->port() : info.externalPort;
        auto answer = buildPunchAnswer(data + 4, deviceIp, devicePort);
        if (script.shortAnswers)
            answer.resize(8);
        sendTo(answer, from, script.delayMs, script.punchFromWrongSource);
        // The device punches toward the endpoint named in the request, not toward the datagram's
        // source, so a wrong address sent by the client shows up in the test.
        if (info.device && info.device->punches())
            info.device->punchTo(clientIp, clientPort);
    }
}
} // namespace zelkpeers
