/*
 * Asks a UDP server for the addresses of a device and then punches a hole to it, both over one UDP
 * socket. start runs the server flow, whose answer is stored in the device; punch runs the second
 * flow from that answer, so it belongs after the server result. Each flow sends at once and
 * repeats on a timer until it is answered or its budget is spent. Results reach the owner through
 * tasks posted to the environment, and only while the helper is active. A punch reports 1 when the
 * device itself was heard, 2 when only the server named an address, and -1 otherwise.
 */
#include "PunchHelper.h"

#include "NetEnvironment.h"
#include "ZelkService.h"
#include "futils.h"

#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>

namespace tarvik
{
namespace
{
const char* const kTag = "PunchHelper";

// A 16-byte address text of a datagram: terminated, and emptied when it is not a dotted IPv4 address.
void takeAddress(char* out, const uint8_t* field)
{
    // Dotted IPv4 text has at most 15 characters, four groups of three digits and three dots,
    // which leaves the 16th byte for the terminator. An emptied text is later refused by sendTo.
    std::memcpy(out, field, 15);
    out[15] = '\0';
    if (!isDottedIPv4(out))
        std::memset(out, 0, 16);
}
bool sameAddress(const sockaddr_in& from, const char* text)
{
    in_addr a{};
    return text != nullptr && text[0] != '\0' && inet_pton(AF_INET, text, &a) == 1 &&
           a.s_addr == from.sin_addr.s_addr;
}
} // namespace

PunchHelper::PunchHelper(ZelkService* service, PunchOwner* owner, uint32_t id)
    : PunchHelper(service != nullptr ? service->envir() : sp<MyUsageEnvironment>(), service, owner, id)
{
}

PunchHelper::PunchHelper(const sp<MyUsageEnvironment>& env, ZelkService* service, PunchOwner* owner,
                         uint32_t id)
    : mService(service), mOwner(owner), mEnv(env), mId(id)
{
}

PunchHelper::~PunchHelper()
{
    stop();
}

void PunchHelper::buildPunch(uint8_t* out, uint16_t type, const char* gid, const char* deviceIp,
                             uint16_t devicePort, const char* clientIp, uint16_t clientPort)
{
    // The packet is a 4-byte header and a 72-byte body, and 72 is the length written at offset 2.
    // Bytes 36 to 39 belong to no field and stay zero through this memset. The ports at 72 and 74
    // are little-endian.
    std::memset(out, 0, 76);
    putLe16(out, type);
    putLe16(out + 2, 72);
    putTextField(out + 4, 32, gid);
    putTextField(out + 40, 16, deviceIp);
    putTextField(out + 56, 16, clientIp);
    putLe16(out + 72, devicePort);
    putLe16(out + 74, clientPort);
}

bool PunchHelper::takeQueryAnswer(const uint8_t* data, int length, PunchInfo* info)
{
    // 92 bytes cover the last field read, two bytes at offset 90. Until type and length fit, info
    // is left untouched.
    if (data == nullptr || length < 92 || U16LE_AT(data) != kQueryAnswer)
        return false;
    std::memcpy(info->server, data + 4, sizeof info->server);
    takeAddress(info->clientExtIp, data + 36);
    takeAddress(info->deviceExtIp, data + 52);
    takeAddress(info->deviceLanIp, data + 68);
    info->clientExtPort = U16LE_AT(data + 84);
    info->deviceExtPort = U16LE_AT(data + 86);
    info->deviceLanPort = U16LE_AT(data + 88);
    std::memcpy(info->reserved, data + 90, 2);
    return true;
}

int PunchHelper::start(const sp<ZelkDevice>& device, int)
{
    if (mActive)
        return 0;
    if (device == nullptr)
        return -1;
    mSocket = new Connection1(mEnv, mId);
    if (mSocket->openConnection(0) < 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, openConnectionTask: %d", mId, -1);
        mSocket.clear();
        return -1;
    }
    const int fd = mSocket->fInputSocketNum();
    int size = 0;
    socklen_t len = sizeof size;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0 && size < 102400)
    {
        size = 102400;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    mEnv->scheduler().setBackgroundHandling(fd, SOCKET_READABLE | SOCKET_EXCEPTION, &incomingHandler, this);
    mWatching = true;
    mDevice = device;
    mFlow = PUNCH_FLOW_NONE;
    mServerInfo = false;
    mServerDone = false;
    mActive = true;
    // Drops the addresses of an earlier run, because fromDevice and sendPunch read them without
    // looking at mServerInfo.
    mDevice->clearPunchInfo();
    startFlow(PUNCH_FLOW_SERVER);
    return 0;
}

int PunchHelper::punch(int mode, int)
{
    if (!mActive)
        return -1;
    // Only the punch state is reset. mServerInfo and the device's punch info stay, because the
    // packets are built from the last query's answer.
    mAnswers = 0;
    mAnswerStored = false;
    mDirectReceived = false;
    mResultPosted = false;
    mMode = mode;
    startFlow(PUNCH_FLOW_PUNCH);
    return 0;
}

int PunchHelper::stop(int)
{
    if (!mActive)
        return 0;
    // Cleared before anything else is released: a result that is posted but not yet delivered
    // checks this flag and then leaves the owner alone.
    mActive = false;
    if (mSocket != nullptr)
    {
        mSocket->disconnect();
        mSocket.clear();
    }
    cancelTimer();
    return 0;
}

int PunchHelper::mayPunch() const
{
    if (!mServerInfo || mDevice == nullptr)
        return -1;
    const PunchInfo& info = mDevice->punchInfo();
    const bool reachable =
        (std::strlen(info.deviceLanIp) > 6 && info.deviceLanPort != 0) || info.deviceExtPort == 0;
    // With all three ports zero, reachable would still be true through its last test; this
    // condition refuses such an answer.
    const bool anyPort = info.clientExtPort != 0 || info.deviceExtPort != 0 || info.deviceLanPort != 0;
    return reachable && anyPort ? 0 : -1;
}

bool PunchHelper::isInlan() const
{
    if (!mServerInfo || mDevice == nullptr)
        return false;
    const PunchInfo& info = mDevice->punchInfo();
    // Equal public addresses suggest that client and device sit behind the same NAT, where the LAN
    // address is worth trying, provided its port is known.
    return std::strlen(info.clientExtIp) > 7 && std::strcmp(info.clientExtIp, info.deviceExtIp) == 0 &&
           info.deviceLanPort != 0;
}

void PunchHelper::sameExtIp(bool* same, char* buffer, int length, uint16_t* port) const
{
    *same = isInlan();
    if (!*same)
        return;
    const PunchInfo& info = mDevice->punchInfo();
    if (buffer != nullptr && length > 0)
        std::snprintf(buffer, size_t(length), "%s", info.deviceLanIp);
    if (port != nullptr)
        *port = info.deviceLanPort;
}

void PunchHelper::disableBgHandling()
{
    // Needs the socket's number, so call it before the socket is given up or disconnected.
    if (mSocket != nullptr && mWatching)
        mEnv->scheduler().setBackgroundHandling(mSocket->fInputSocketNum(), 0, nullptr, nullptr);
    mWatching = false;
}

void PunchHelper::setConnectionToNULL()
{
    // Lets go of the socket without disconnecting it, so a later stop leaves it open for its new
    // holder. From then on sendQuery and sendPunch return -1.
    mSocket.clear();
}

void PunchHelper::startFlow(int flow)
{
    mFlow = flow;
    if (flow == PUNCH_FLOW_SERVER)
        sendQuery();
    else if (flow == PUNCH_FLOW_PUNCH)
        sendPunch(mMode);
    mRemainingUs = kBudgetUs;
    cancelTimer();
    scheduleTick();
}

void PunchHelper::scheduleTick()
{
    if (mTimer == nullptr)
        mTimer = mEnv->scheduler().scheduleDelayedTask(kTickUs, &tickHandler, this);
}

void PunchHelper::cancelTimer()
{
    if (mTimer != nullptr && mEnv != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(mTimer);
}

void PunchHelper::tickHandler(void* data)
{
    auto* self = static_cast<PunchHelper*>(data);
    self->mTimer = nullptr;
    self->tick();
}

void PunchHelper::tick()
{
    if (!mActive)
        return;
    if (mFlow == PUNCH_FLOW_SERVER)
    {
        if (mRemainingUs <= 0)
        {
            if (!mServerDone)
            {
                mServerDone = true;
                postServerResult();
            }
            return;
        }
        // A failed send empties the budget, so the next tick reports the failure instead of
        // waiting on. startFlow ignores a failure of the first send: tick one tries again and sets
        // 0, tick two posts the result.
        if (!mServerInfo)
            mRemainingUs = sendQuery() == 0 ? mRemainingUs - kTickUs : 0;
        scheduleTick();
    }
    else if (mFlow == PUNCH_FLOW_PUNCH)
    {
        if (mRemainingUs <= 0)
        {
            if (!mResultPosted)
            {
                mResultPosted = true;
                postPunchResult();
            }
            return;
        }
        // Repeats use mode 0, so the opening direct packet of mode 1 goes out once and only the
        // requests to the server are repeated.
        if (!mDirectReceived)
            mRemainingUs = sendPunch(0) == 0 ? mRemainingUs - kTickUs : 0;
        scheduleTick();
    }
}

bool PunchHelper::serverEndpoint(char* address, size_t size, uint16_t* port) const
{
    if (mDevice == nullptr || !mDevice->haveRaskSvrInfo())
        return false;
    const sp<RaskSvrInfo> info = mDevice->getRaskSvrInfo();
    if (info == nullptr || info->mUdpPort == 0)
        return false;
    // The UDP server is named by address; a Rask server given by name has its resolved TCP address.
    const char* text = isDottedIPv4(info->mUdpAddr) ? info->mUdpAddr : info->mTcpAddr;
    if (!isDottedIPv4(text))
        return false;
    std::snprintf(address, size, "%s", text);
    *port = info->mUdpPort;
    return true;
}

bool PunchHelper::fromServer(const sockaddr_in& from) const
{
    char address[16];
    uint16_t port = 0;
    // Address and port must both match, because a query answer fills the device's punch info and a
    // punch answer can supply the peer's address.
    return serverEndpoint(address, sizeof address, &port) && ntohs(from.sin_port) == port &&
           sameAddress(from, address);
}

bool PunchHelper::fromDevice(const sockaddr_in& from) const
{
    if (mDevice == nullptr)
        return false;
    const PunchInfo& info = mDevice->punchInfo();
    // The port is not compared, since a NAT may give the device another source port than the one
    // the server saw; the real one is kept in mPeerPort.
    if (sameAddress(from, info.deviceExtIp) || sameAddress(from, info.deviceLanIp))
        return true;
    if (mAnswerStored)
    {
        char second[16];
        // mStoredAnswer begins after the 4-byte header, so offset 52 is byte 56 of the datagram,
        // the second address.
        takeAddress(second, mStoredAnswer + 52);
        return sameAddress(from, second);
    }
    return false;
}

int PunchHelper::sendTo(const char* address, uint16_t port, const uint8_t* data, int length)
{
    if (mSocket == nullptr || address == nullptr || !isDottedIPv4(address) || port == 0)
        return -1;
    return mSocket->writeData(address, port, data, length, 0) == length ? 0 : -1;
}

int PunchHelper::sendQuery()
{
    char server[16];
    uint16_t port = 0;
    // Success here also proves that mDevice is set, which the gid below relies on.
    if (!serverEndpoint(server, sizeof server, &port))
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, not have_svrInfo", mId);
        return -1;
    }
    if (mSocket == nullptr)
        return -1;
    uint8_t query[36] = {};
    putLe16(query, kQuery);
    putLe16(query + 2, 32);
    putTextField(query + 4, 32, mDevice->getGid());
    return sendTo(server, port, query, sizeof query);
}

int PunchHelper::sendPunch(int mode)
{
    if (mSocket == nullptr || mDevice == nullptr)
        return -1;
    const PunchInfo& info = mDevice->punchInfo();
    uint8_t packet[76];
    if (mode == 1)
    {
        buildPunch(packet, kDevicePunch, mDevice->getGid(), info.deviceExtIp, info.deviceExtPort, nullptr, 0);
        // A packet straight to the device's public address opens the client's own NAT for replies.
        // Its send result is ignored: only a missing socket, device or server endpoint makes this
        // method fail.
        sendTo(info.deviceExtIp, info.deviceExtPort, packet, sizeof packet);
    }
    char server[16];
    uint16_t serverPort = 0;
    if (!serverEndpoint(server, sizeof server, &serverPort))
        return -1;
    char local[16] = {};
    // Behind the same NAT, an extra request names the client's LAN address and port. The request
    // with the public pair follows either way.
    if (mServerInfo && isInlan() && mService != nullptr && mService->getNetEnvironment() != nullptr &&
        mService->getNetEnvironment()->haveLocalIP() &&
        mService->getNetEnvironment()->getLocalIP(local, sizeof local) == 0)
    {
        // The socket layer keeps the bound port in network order; the field is little-endian.
        const uint16_t localPort = ntohs(uint16_t(mSocket->getLocalPort()));
        buildPunch(packet, kPunchRequest, mDevice->getGid(), info.deviceExtIp, info.deviceExtPort, local,
                   localPort);
        sendTo(server, serverPort, packet, sizeof packet);
    }
    buildPunch(packet, kPunchRequest, mDevice->getGid(), info.deviceExtIp, info.deviceExtPort,
               info.clientExtIp, info.clientExtPort);
    sendTo(server, serverPort, packet, sizeof packet);
    return 0;
}

void PunchHelper::incomingHandler(void* data, int)
{
    static_cast<PunchHelper*>(data)->onIncoming();
}

void PunchHelper::onIncoming()
{
    if (mSocket == nullptr)
        return;
    uint8_t data[128];
    sockaddr_in from{};
    const int n = mSocket->readData(data, sizeof data, from, 0);
    if (n < 0)
    {
        disableBgHandling();
        mSocket->disconnect();
        return;
    }
    onDatagram(data, n, from);
}

void PunchHelper::onDatagram(const uint8_t* data, int n, const sockaddr_in& from)
{
    if (n < 4 || !mActive || mDevice == nullptr)
        return;
    const uint16_t type = U16LE_AT(data);
    if (type == kQueryAnswer && mFlow == PUNCH_FLOW_SERVER && !mServerDone)
    {
        // The sender is checked before parsing, so a datagram from elsewhere cannot overwrite the
        // punch info.
        if (!fromServer(from) || !takeQueryAnswer(data, n, &mDevice->punchInfo()))
            return;
        mServerDone = true;
        mServerInfo = true;
        cancelTimer();
        postServerResult();
    }
    else if (type == kPunchAnswer && mFlow == PUNCH_FLOW_PUNCH)
    {
        if (n < 76 || !fromServer(from))
            return;
        // Mode 1 sent its direct packet at the start; in other modes each server answer triggers
        // one.
        if (mMode != 1)
        {
            const PunchInfo& info = mDevice->punchInfo();
            uint8_t packet[76] = {};
            putLe16(packet, kDevicePunch);
            putLe16(packet + 2, 72);
            sendTo(info.deviceExtIp, info.deviceExtPort, packet, sizeof packet);
        }
        ++mAnswers;
        // Only the first answer is kept, as a fallback. It does not end the flow: the ticks go on
        // waiting for the device itself, so result 2 comes only when the budget is used up.
        if (!mAnswerStored)
        {
            std::memcpy(mStoredAnswer, data + 4, sizeof mStoredAnswer);
            mAnswerStored = true;
        }
    }
    else if (type == kDevicePunch && mFlow == PUNCH_FLOW_PUNCH && !mDirectReceived)
    {
        if (!fromDevice(from))
        {
            __android_log_print(ANDROID_LOG_WARN, kTag, "id: %d, punch packet from a stranger dropped", mId);
            return;
        }
        mDirectReceived = true;
        inet_ntop(AF_INET, &from.sin_addr, mPeerAddr, sizeof mPeerAddr);
        mPeerPort = ntohs(from.sin_port);
        // A packet arriving after the budget's result was posted causes no second post. If that
        // post is still undelivered, punchResultHandler sees mDirectReceived and reports 1.
        if (!mResultPosted)
        {
            mResultPosted = true;
            cancelTimer();
            postPunchResult();
        }
    }
}

void PunchHelper::postServerResult()
{
    mEnv->triggerTask2_l(&serverResultHandler, sp<RefBase>(this), sp<RefBase>());
}

void PunchHelper::postPunchResult()
{
    // The strong reference keeps the helper alive until the handler has run, even if the owner
    // drops it meanwhile.
    mEnv->triggerTask2_l(&punchResultHandler, sp<RefBase>(this), sp<RefBase>());
}

void PunchHelper::serverResultHandler(const sp<RefBase>& object, const sp<RefBase>&)
{
    sp<PunchHelper> self = static_cast<PunchHelper*>(object.get());
    if (!self->mActive || self->mOwner == nullptr)
        return;
    self->mOwner->onUdpSvrResponse(self->mDevice->getGid(), self->mServerInfo ? 0 : -1);
}

void PunchHelper::punchResultHandler(const sp<RefBase>& object, const sp<RefBase>&)
{
    sp<PunchHelper> self = static_cast<PunchHelper*>(object.get());
    if (!self->mActive || self->mOwner == nullptr)
        return;
    const char* gid = self->mDevice->getGid();
    if (self->mDirectReceived)
    {
        self->mOwner->onPunchResponse(gid, 1, self->mSocket, self->mPeerAddr, self->mPeerPort);
        return;
    }
    if (self->mAnswerStored)
    {
        char second[16];
        takeAddress(second, self->mStoredAnswer + 52);
        // Offset 70 is byte 74 of the datagram, the port that goes with the second address. It
        // ends at byte 76, which the length check in onDatagram guarantees.
        const uint16_t port = U16LE_AT(self->mStoredAnswer + 70);
        if (second[0] != '\0' && port != 0)
        {
            self->mOwner->onPunchResponse(gid, 2, self->mSocket, second, port);
            return;
        }
    }
    self->mOwner->onPunchResponse(gid, -1, sp<Connection1>(), "", 0);
}
} // namespace tarvik
