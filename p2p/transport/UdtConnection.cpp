/*
 * Joins a UDP carrier to an SCT socket and maps the engine's results to those of Connection.
 * openConnection opens the carrier, binds a new SCT socket to its descriptor and starts the
 * handshake without waiting; waitConnected then polls for the outcome before data can flow. On
 * disconnect the carrier must outlive the SCT socket, so a delayed task or the engine takes a
 * reference to it.
 */
#include "UdtConnection.h"

#include "SCglobal.h"
#include "SCTEngine.h"
#include "p2p/foundation/Log.h"

#include <algorithm>
#include <unistd.h>

namespace tarvik
{
UdtConnection::UdtConnection(const sp<MyUsageEnvironment>& env, const char* host, uint16_t port, uint32_t id)
    : Connection(host, port, id), mEnv(env), mConnection1(new Connection1(env, id))
{
}

UdtConnection::UdtConnection(const sp<MyUsageEnvironment>& env, const sp<Connection1>& carrier,
                             const char* host, uint16_t port, uint32_t id)
    : Connection(host, port, id), mEnv(env), mConnection1(carrier)
{
}

UdtConnection::~UdtConnection()
{
    // Must come before the two clears, since it uses both the environment and the carrier.
    disconnect();
    mConnection1.clear();
    mEnv.clear();
}

// Does nothing: the delayed task serves only to hold the carrier reference among its arguments.
void UdtConnection::closeConnection1Handler(const sp<RefBase>&, const sp<RefBase>&)
{
}

void UdtConnection::disconnect()
{
    // Makes a second call harmless, such as the destructor's after an explicit disconnect.
    if (mSctSocket <= 0)
        return;
    SCTClose(&mSctSocket);
    mSctSocket = -1;
    if (mEnv->triggerTask3_l(2000000, &closeConnection1Handler, mConnection1, sp<RefBase>()) != nullptr ||
        mConnection1 == nullptr)
        return;
    // The event loop has stopped (the service is shutting down) and cannot hold the carrier: the
    // engine still sends the shutdown over it, so the carrier goes only once the engine let go of its
    // UDP socket. Closing it now would race with that send and could hand the number to a new socket.
    auto* held = new sp<Connection1>(mConnection1);
    sct::releaseWhenUnused(mConnection1->fInputSocketNum(),
                           [](void* context) { delete static_cast<sp<Connection1>*>(context); }, held);
}

int UdtConnection::openConnection(uint16_t localPort)
{
    if (mSctSocket > 0)
        return 1;
    // The carrier is opened first, because its descriptor is needed for SCTBind below.
    bool ok = mConnection1 != nullptr && mConnection1->openConnection(localPort) >= 0 &&
              is_ipv4_address(mRemoteIP) > 0;
    if (ok)
    {
        mSctSocket = SCTOpen();
        ok = mSctSocket > 0;
    }
    if (ok)
    {
        // 1400 includes 14 bytes beyond the MSS, which is therefore 1386.
        SCTSetOption(mSctSocket, SCT_OPT_PKTSIZE, 1400);
        ok = SCTBind(mSctSocket, mConnection1->fInputSocketNum()) >= 0;
    }
    if (!ok)
    {
        // Closes the SCT socket if one was opened; a 0 from SCTOpen is then turned into -1, the
        // value for no socket.
        disconnect();
        if (mSctSocket == 0)
            mSctSocket = -1;
        return -1;
    }
    SCTConnectNoBlock(mSctSocket, mRemoteIP, mRemotePort);
    return 0;
}

int UdtConnection::readData(uint8_t* buffer, int size, int timeoutMs)
{
    const int n = SCTRecvTimeOut(mSctSocket, reinterpret_cast<char*>(buffer), size, timeoutMs);
    if (n > 0)
        return n;
    // The engine's -1 means nothing to read yet, also during the handshake, and becomes 0; its 0
    // means the connection ended and becomes -1.
    return n == -1 ? 0 : -1;
}

int UdtConnection::writeData(const uint8_t* data, int length, int timeoutMs)
{
    return SCTSendTimeOut(mSctSocket, reinterpret_cast<const char*>(data), length, timeoutMs);
}

int UdtConnection::waitConnected(int timeoutMs)
{
    int remaining = timeoutMs;
    for (;;)
    {
        int state = 0;
        if (SCTGetOption(mSctSocket, SCT_OPT_STATUS, &state) != 1)
            return -1;
        if (state == SCT_CONNECTED)
            return 0;
        // Relies on the numeric order of SCTStatus, where closing and closed lie above connected.
        if (state > SCT_CONNECTED)
        {
            __android_log_print(ANDROID_LOG_ERROR, "UdtConnection", "id: %d, waitConnected error(%d).",
                                int(mId), state);
            return -1;
        }
        // Checked after the status, so even a time-out of 0 looks once. A time-out of 50 sleeps
        // 20, 20 and 10 ms before giving up.
        if (remaining < 2)
            return -10035;
        const int step = std::min(remaining, 20);
        usleep(useconds_t(step) * 1000);
        remaining -= step;
    }
}

int UdtConnection::setOption(int option, int value)
{
    return SCTSetOption(mSctSocket, option, value) == 1 ? 0 : -1;
}

int UdtConnection::getOption(int option, int* value)
{
    return SCTGetOption(mSctSocket, option, value) == 1 ? 0 : -1;
}
} // namespace tarvik
