/*
 * Opens and configures IPv4 sockets, moves bytes through them and resolves host names. Both set-up
 * functions go step by step from opening through address reuse and binding to the blocking mode,
 * and a step that fails after the opening leaves through closeFailed. readSocket and writeSocket
 * turn the system's results into the rules the header gives. The two interface settings are plain
 * globals read at each set-up, so changing one affects only sockets made afterwards.
 */
#include "GroupsockHelper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

netAddressBits ReceivingInterfaceAddr = INADDR_ANY;
netAddressBits SendingInterfaceAddr = INADDR_ANY;

namespace
{
int bindTo(int sock, netAddressBits addr, Port port)
{
    // Both the address and port.num() are in network order already, so neither is converted here.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = port.num();
    return bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

int closeFailed(int sock)
{
    // close may overwrite errno, and the caller wants the error of the step that failed.
    const int saved = errno;
    close(sock);
    errno = saved;
    return -1;
}
} // namespace

int setupDatagramSocket(UsageEnvironment&, Port port)
{
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0)
        return -1;
    const int reuse = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) < 0)
        return closeFailed(sock);
    if (bindTo(sock, ReceivingInterfaceAddr, port) < 0)
        return closeFailed(sock);
    // Without this option the system chooses the outgoing multicast interface itself.
    if (SendingInterfaceAddr != INADDR_ANY)
    {
        in_addr iface{};
        iface.s_addr = SendingInterfaceAddr;
        if (setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) < 0)
            return closeFailed(sock);
    }
    if (!makeSocketNonBlocking(sock))
        return closeFailed(sock);
    return sock;
}

int setupStreamSocket(UsageEnvironment&, Port port, bool makeNonBlocking)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return -1;
    const int reuse = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) < 0)
        return closeFailed(sock);
    // Either setting alone is enough to bind. Port 0 with an interface set binds that interface to
    // a port the system picks; with neither set, the socket gets its address at connect.
    if ((port.num() != 0 || ReceivingInterfaceAddr != INADDR_ANY) &&
        bindTo(sock, ReceivingInterfaceAddr, port) < 0)
        return closeFailed(sock);
    if (makeNonBlocking && !makeSocketNonBlocking(sock))
        return closeFailed(sock);
    return sock;
}

int readSocket(UsageEnvironment& env, int socket, unsigned char* buffer, unsigned bufferSize,
               sockaddr_in& fromAddress)
{
    socklen_t len = sizeof fromAddress;
    std::memset(&fromAddress, 0, sizeof fromAddress);
    const ssize_t n =
        recvfrom(socket, buffer, bufferSize, 0, reinterpret_cast<sockaddr*>(&fromAddress), &len);
    if (n > 0)
        return int(n);
    // A read that found nothing yet or was interrupted counts as no data; on -1 errno still holds
    // the real error.
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    // No bytes: on a stream the peer has closed it; on a datagram socket an empty datagram was taken,
    // which leaves the socket as good as before.
    int type = 0;
    socklen_t typeLen = sizeof type;
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 && type == SOCK_DGRAM)
        return 0;
    // A peer's orderly close is no system error, so errno is cleared to keep a stale value from
    // being reported as its cause.
    errno = 0;
    return -1;
}

bool writeSocket(UsageEnvironment&, int socket, in_addr address, Port port, const unsigned char* buffer,
                 unsigned bufferSize)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    to.sin_port = port.num();
    // MSG_NOSIGNAL makes a send on a broken stream fail with an error instead of raising SIGPIPE,
    // which would end the process by default.
    const ssize_t n =
        sendto(socket, buffer, bufferSize, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == ssize_t(bufferSize);
}

bool getSourcePort(UsageEnvironment&, int socket, Port& port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) < 0 || sa.sin_family != AF_INET)
        return false;
    // Port's constructor converts from host order, so the network-order value has to be turned
    // back first.
    port = Port(ntohs(sa.sin_port));
    return true;
}

bool makeSocketNonBlocking(int sock)
{
    const int flags = fcntl(sock, F_GETFL, 0);
    return flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool makeSocketBlocking(int sock)
{
    const int flags = fcntl(sock, F_GETFL, 0);
    return flags >= 0 && fcntl(sock, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

NetAddressList::NetAddressList(const char* hostname)
{
    if (!hostname || !*hostname)
        return;
    in_addr a{};
    if (inet_pton(AF_INET, hostname, &a) == 1)
    {
        mFirst = NetAddress(a);
        mCount = 1;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once per type, which
    // would inflate mCount.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(hostname, nullptr, &hints, &res) != 0 || !res)
        return;
    for (addrinfo* p = res; p; p = p->ai_next)
    {
        if (p->ai_family != AF_INET)
            continue;
        if (mCount == 0)
            mFirst = NetAddress(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr);
        ++mCount;
    }
    freeaddrinfo(res);
}
