/*
 * Opens an IPv4 datagram socket and moves single datagrams through it without blocking.
 * openConnection fixes the default target in mRemote and must succeed before reads, writes,
 * options or waits can work; disconnect puts the object back into the closed state. One descriptor
 * serves both directions, and a negative descriptor is the mark for closed that the other methods
 * test. System errors from opening, reading and sending are kept in mErrno.
 */
#include "UdpConnection.h"

#include "platform/eventloop/GroupsockHelper.h"
#include "platform/p2pposix/P2pPosix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvik
{
int _createSocket(int type)
{
    const int s = socket(AF_INET, type, 0);
    return s < 0 ? -1 : s;
}

int _setupDatagramSocket(uint16_t port)
{
    const int s = _createSocket(SOCK_DGRAM);
    if (s < 0)
        return -1;
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = port == 0 ? ReceivingInterfaceAddr : INADDR_ANY;
    // Address reuse helps only when it is set before bind, and bind is skipped when setting it
    // fails.
    bool ok = setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (ok && SendingInterfaceAddr != INADDR_ANY)
    {
        in_addr from{};
        from.s_addr = SendingInterfaceAddr;
        ok = setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from) == 0;
    }
    if (ok)
    {
        // The present flags are read first so that O_NONBLOCK is added to them and does not
        // replace them.
        const int flags = fcntl(s, F_GETFL, 0);
        ok = flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    if (!ok)
    {
        close(s);
        return -1;
    }
    return s;
}

UdpConnection::UdpConnection(const char* host, uint16_t port, uint32_t id) : Connection(host, port, id)
{
}

UdpConnection::~UdpConnection()
{
    disconnect();
}

void UdpConnection::disconnect()
{
    // Both fields hold the same descriptor, so it is closed once; the -1 makes a repeated call,
    // such as the destructor's, do nothing.
    if (mInputSocket >= 0)
        close(mInputSocket);
    mInputSocket = mOutputSocket = -1;
}

int UdpConnection::openConnection(uint16_t localPort)
{
    if (mInputSocket >= 0)
        return 1;
    mRemote = {};
    mRemote.sin_family = AF_INET;
    mRemote.sin_port = htons(mRemotePort);
    // The host is parsed before a socket exists, so a bad address leaves nothing to close.
    if (inet_pton(AF_INET, mRemoteIP, &mRemote.sin_addr) != 1)
        return -1;
    const int s = _setupDatagramSocket(localPort);
    if (s < 0)
    {
        mErrno = p2pposix::lastSocketError();
        return -1;
    }
    mInputSocket = mOutputSocket = s;
    return 0;
}

int UdpConnection::readData(uint8_t* buffer, int size, int timeoutMs)
{
    sockaddr_in from{};
    return readData(buffer, size, from, timeoutMs);
}

// The timeout is not used here; waitData does the waiting. A 100-byte datagram read into a 60-byte
// buffer returns 60 and its other 40 bytes are lost.
int UdpConnection::readData(uint8_t* buffer, int size, sockaddr_in& from, int)
{
    from = sockaddr_in{};
    if (mInputSocket < 0 || !buffer || size <= 0)
        return -1;
    socklen_t len = sizeof from;
    const ssize_t n =
        recvfrom(mInputSocket, buffer, size_t(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n >= 0)
        return int(n);
    // An empty queue or an interrupting signal is no failure; the caller can just read again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    mErrno = p2pposix::lastSocketError();
    return -1;
}

int UdpConnection::writeData(const uint8_t* data, int length, int)
{
    if (mOutputSocket < 0 || !data || length < 0)
        return -1;
    const ssize_t n = sendto(mOutputSocket, data, size_t(length), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&mRemote), sizeof mRemote);
    // Unlike in readData, a call that would block counts as a failure here: -1 with mErrno set.
    if (n < 0)
        mErrno = p2pposix::lastSocketError();
    return int(n);
}

// The address holds for this call only; mRemote stays the target of the other overload.
int UdpConnection::writeData(const char* host, uint16_t port, const uint8_t* data, int length, int)
{
    if (mOutputSocket < 0 || !host || !data || length < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, host, &to.sin_addr) != 1)
        return -1;
    const ssize_t n = sendto(mOutputSocket, data, size_t(length), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n < 0)
        mErrno = p2pposix::lastSocketError();
    return int(n);
}

int UdpConnection::waitData(int timeoutMs)
{
    const int r = waitData0(mInputSocket, timeoutMs);
    return r > 0 ? 1 : r;
}

int UdpConnection::setOption(int option, int value)
{
    // The option belongs to the open socket, so it has to be set after openConnection and again
    // after a reopen. Without it the system refuses sends to a broadcast address.
    if (mInputSocket < 0 || option != kOptionBroadcast)
        return -1;
    return setsockopt(mInputSocket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : -1;
}

int UdpConnection::getOption(int option, int* value)
{
    if (mInputSocket < 0 || option != kOptionBroadcast || !value)
        return -1;
    socklen_t len = sizeof *value;
    return getsockopt(mInputSocket, SOL_SOCKET, SO_BROADCAST, value, &len) == 0 ? 0 : -1;
}

int UdpConnection::getLocalPort()
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (mInputSocket < 0 || getsockname(mInputSocket, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return 0;
    // After an open with port 0 this is the port the system picked.
    return ntohs(local.sin_port);
}
} // namespace tarvik
