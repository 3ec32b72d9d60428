/*
 * Runs a TCP client socket through the shared Connection helpers. openConnection() creates the
 * socket and starts the connect; on 0 the caller goes on to waitConnected(), then reads and writes
 * until disconnect(). The timeouts of the read and write methods are ignored, so waiting is done
 * separately through waitData(). Input and output are one descriptor, which the object owns.
 */
#include "Connection0.h"

#include "p2p/foundation/Log.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvik
{
Connection0::Connection0(const sp<MyUsageEnvironment>& env, const char* host, uint16_t port, uint32_t id)
    : Connection(host, port, id), mEnv(env)
{
}

Connection0::Connection0(const sp<MyUsageEnvironment>& env, int socket, uint32_t id)
    : Connection(socket, id), mEnv(env)
{
    // The object takes over this socket and closes it on disconnect. The remote address stays
    // empty and the port 0.
    mInputSocket = mOutputSocket = socket;
}

Connection0::~Connection0()
{
    // This must happen while mEnv still exists, and it touches the scheduler, so the last
    // reference has to be dropped on the event-loop thread.
    disconnect();
}

void Connection0::disconnect()
{
    closeSockets(*mEnv);
}

int Connection0::openConnection(uint16_t localPort)
{
    if (mInputSocket >= 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, "Connection0", "id: %d, Connection0 had opened.", int(mId));
        return 1;
    }
    int family = mEnv->getSocketVer();
    if (family == -1)
    {
        family = AF_INET;
        // The default is stored in the environment, so later connections sharing it use IPv4 as
        // well.
        mEnv->setSocketVer(family);
    }
    int sock;
    if (family == AF_INET6)
        sock = zelkSetupStreamSocketByIPv6(*mEnv, Port(localPort), 1);
    else if (family == AF_INET)
        sock = zelkSetupStreamSocket(*mEnv, Port(localPort), 1);
    else
    {
        __android_log_print(ANDROID_LOG_ERROR, "Connection0", "mEnv->getSocketVer error ,ip: %s", mRemoteIP);
        disconnect();
        return -1;
    }
    // Stored before the connect is tried: after a failed connect the socket stays, and the next
    // open returns 1 until disconnect() is called.
    mInputSocket = mOutputSocket = sock;
    if (sock < 0)
    {
        disconnect();
        return -1;
    }
    ignoreSigPipeOnSocket0(sock);
    if (family == AF_INET)
        return connectToServer(sock);
    return -1; // connects over IPv6 are not offered; the socket stays until disconnect
}

int Connection0::connectToServer(int socket)
{
    NetAddressList addresses(mRemoteIP);
    if (addresses.numAddresses() == 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = addresses.firstAddress()->addr();
    to.sin_port = htons(mRemotePort);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return 1;
    const int err = mEnv->getErrno();
    // Would-block (10035) means the connect goes on in the background and becomes 0; a refusal,
    // 10061, becomes -10061.
    return err == 10035 ? 0 : -err;
}

int Connection0::readData(uint8_t* buffer, int size, int)
{
    sockaddr_in from{};
    return readData(buffer, size, from, 0);
}

int Connection0::readData(uint8_t* buffer, int size, sockaddr_in& from, int)
{
    return readInput(*mEnv, buffer, size, from);
}

int Connection0::writeData(const uint8_t* data, int length, int)
{
    if (!data || mOutputSocket < 0)
        return -1;
    // The count may be below length, leaving the rest to the caller. A negative length would turn
    // into a huge size_t, so callers must not pass one.
    const ssize_t n = send(mOutputSocket, data, size_t(length), MSG_NOSIGNAL);
    if (n < 0)
        mErrno = mEnv->getErrno();
    return int(n);
}

int Connection0::writeData(const char*, uint16_t, const uint8_t*, int, int)
{
    // A TCP stream has one fixed peer, so sending to a given address is refused.
    return -1;
}

int Connection0::waitConnected(int timeoutMs)
{
    if (mInputSocket < 0)
        return -1;
    return connectionHandle(mInputSocket, timeoutMs, mErrno);
}

int Connection0::waitData(int timeoutMs)
{
    // A peer's close also makes the socket readable, so 1 does not promise that bytes follow.
    return waitInput(timeoutMs);
}

int Connection0::getLocalPort()
{
    Port port(0);
    if (mInputSocket < 0 || !getSourcePort(*mEnv, mInputSocket, port))
        return 0;
    return ntohs(port.num());
}
} // namespace tarvik
