#include "PreConnectHoleKeeper.h"

#include "ZelkService.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/transport/SCglobal.h"

#include <arpa/inet.h>
#include <cstring>

namespace tarvik
{
namespace
{
const char* const kTag = "PreConnectHoleKeeper";

// The bound port of a socket in host order (the socket layer keeps it in network order).
uint16_t hostPort(const sp<Connection1>& socket)
{
    return ntohs(uint16_t(socket->getLocalPort()));
}

// True when the reliable-UDP engine has no use of the socket's port, so its datagrams are ours to read.
bool engineLetsGo(const sp<Connection1>& socket)
{
    char scratch[4];
    sockaddr_in from{};
    return SCTRecvMsgByPort(hostPort(socket), scratch, 0, reinterpret_cast<sockaddr*>(&from)) == 0;
}
} // namespace

PreConnectHoleKeeper::PreConnectHoleKeeper(ZelkService* service) : mService(service)
{
}

PreConnectHoleKeeper::~PreConnectHoleKeeper()
{
    stop();
}

int PreConnectHoleKeeper::start()
{
    if (mTimer != nullptr)
        return 1;
    nextTask(kFirstRunUs, 1);
    return 0;
}

int PreConnectHoleKeeper::stop()
{
    if (mTimer != nullptr && mService != nullptr && mService->envir() != nullptr)
        mService->envir()->scheduler().unscheduleDelayedTask(mTimer);
    mState = 0;
    mWatched.clear();
    return 0;
}

void PreConnectHoleKeeper::nextTask(int64_t delayUs, int state)
{
    mState = state;
    if (mTimer != nullptr)
        mService->envir()->scheduler().unscheduleDelayedTask(mTimer);
    mTimer = mService->envir()->scheduler().scheduleDelayedTask(delayUs, &runHandler, this);
}

int PreConnectHoleKeeper::sendPunchPacket(const sp<Connection1>& socket, const char* gid, const char* address,
                                          uint16_t port)
{
    if (socket == nullptr)
        return -1;
    uint8_t packet[76] = {};
    packet[0] = 0x08;
    packet[1] = 0x10;
    packet[2] = 72;
    (void)gid; // the body stays zero, as the device expects of a keep-alive
    return socket->writeData(address, port, packet, sizeof packet, 0);
}

void PreConnectHoleKeeper::recvPunchPacket(const sp<ZelkDevice>& device, int64_t nowUs)
{
    sp<Connection1> socket;
    if (!device->haveUDPPreConnection(socket) || socket == nullptr || !engineLetsGo(socket))
        return;
    int mode = 0;
    char address[kAddrTextSize] = {};
    uint16_t port = 0;
    sp<Connection1> held;
    device->haveUDPPreConnectRs(held, &mode, address, sizeof address, &port);
    in_addr peer{};
    const bool knownPeer = inet_pton(AF_INET, address, &peer) == 1;
    // Bounded: this runs under the service lock, and a peer sending faster than we read would hold
    // every other user of the service for as long as it keeps sending. The rest waits in the socket
    // for the next collecting run.
    uint8_t buffer[256];
    drainDatagrams(*socket, buffer, int(sizeof buffer),
                   [&](int, const sockaddr_in& from)
                   {
                       if (knownPeer && from.sin_addr.s_addr == peer.s_addr)
                           device->setLastConnectedTime(nowUs);
                   });
}

void PreConnectHoleKeeper::runHandler(void* data)
{
    auto* self = static_cast<PreConnectHoleKeeper*>(data);
    self->mTimer = nullptr;
    self->run();
}

void PreConnectHoleKeeper::run()
{
    const int64_t now = ALooper::GetNowUs();
    AutoMutex lock(mService->getLock());
    if (mState == 1)
    {
        const KeyedVector<String8, sp<ZelkDevice>>& devices = mService->devices_l();
        for (size_t i = 0; i < devices.size(); ++i)
        {
            const sp<ZelkDevice> device = devices.valueAt(i);
            sp<Connection1> socket;
            int mode = 0;
            char address[kAddrTextSize] = {};
            uint16_t port = 0;
            if (device->getClientCount() != 0 ||
                !device->haveUDPPreConnectRs(socket, &mode, address, sizeof address, &port) ||
                socket == nullptr || !engineLetsGo(socket))
                continue;
            // 64-bit monotonic differences: no wrap after 71 minutes as with 32-bit microseconds.
            const int64_t silentUs = now - device->getLastConnectedTime();
            if (silentUs > kSilentUs)
            {
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s silent, looked up again", device->getGid());
                device->clearPreConnection();
                mService->preconnectTask(device, 0);
            }
            else if (silentUs >= kProbeAfterUs)
            {
                sendPunchPacket(socket, device->getGid(), address, port);
                mWatched.replaceValueFor(String8(device->getGid()), device);
            }
        }
        if (mWatched.size() > 0)
            nextTask(kCollectAfterUs, 2);
        else
            nextTask(kProbeEveryUs, 1);
    }
    else if (mState == 2)
    {
        for (size_t i = 0; i < mWatched.size(); ++i)
            recvPunchPacket(mWatched.valueAt(i), now);
        mWatched.clear();
        nextTask(kProbeEveryUs, 1);
    }
}
} // namespace tarvik
