/*
 * Carries datagrams over one non-blocking UDP socket that serves as both input and output. Opening
 * binds the socket, notes the port it got and resolves the stored peer; after that, data goes
 * either to that peer or to an address given with the call. The read and write calls ignore their
 * timeout argument, so a caller that wants to wait calls waitData first.
 */
#include "Connection1.h"

#include <arpa/inet.h>
#include <unistd.h>

namespace tarvik
{
Connection1::Connection1(const sp<MyUsageEnvironment>& env, const char* host, uint16_t port, uint32_t id)
    : Connection(host, port, id), mEnv(env)
{
}

Connection1::Connection1(const sp<MyUsageEnvironment>& env, uint32_t id) : Connection(id), mEnv(env)
{
}

Connection1::~Connection1()
{
    disconnect();
}

void Connection1::disconnect()
{
    closeSockets(*mEnv);
    mLocalPort = 0;
}

int Connection1::openConnection(uint16_t localPort)
{
    if (mInputSocket >= 0)
        return 1;
    const int sock = zelkSetupDatagramSocket(*mEnv, Port(localPort));
    if (sock < 0)
    {
        disconnect();
        return -1;
    }
    mInputSocket = mOutputSocket = sock;
    makeSocketNonBlocking(sock);
    ignoreSigPipeOnSocket0(sock);
    Port port(0);
    if (getSourcePort(*mEnv, sock, port))
        mLocalPort = port.num();
    // A peer that cannot be resolved does not fail the open: the socket still receives and can
    // write to an explicit address, while the write to the stored peer returns -1.
    if (mRemoteIP[0] && mRemotePort != 0)
    {
        NetAddressList addresses(mRemoteIP);
        if (addresses.numAddresses() > 0)
            mRemoteAddr = addresses.firstAddress()->addr().s_addr;
    }
    return 0;
}

int Connection1::readData(uint8_t* buffer, int size, int)
{
    sockaddr_in from{};
    return readData(buffer, size, from, 0);
}

int Connection1::readData(uint8_t* buffer, int size, sockaddr_in& from, int)
{
    return readInput(*mEnv, buffer, size, from);
}

int Connection1::writeData(const uint8_t* data, int length, int)
{
    // Without a resolved peer the datagram would go to the broadcast address.
    if (!data || mOutputSocket < 0 || mRemoteAddr == 0xffffffffu)
        return -1;
    in_addr to{};
    to.s_addr = mRemoteAddr;
    return writeSocket(*mEnv, mOutputSocket, to, Port(mRemotePort), data, unsigned(length)) ? length : -1;
}

int Connection1::writeData(const char* host, uint16_t port, const uint8_t* data, int length, int)
{
    // Only a numeric IPv4 address is accepted; host names are not resolved here.
    if (!data || mOutputSocket < 0 || is_ipv4_address(host) <= 0 || port == 0)
        return -1;
    in_addr to{};
    inet_pton(AF_INET, host, &to);
    return writeSocket(*mEnv, mOutputSocket, to, Port(port), data, unsigned(length)) ? length : -1;
}

int Connection1::waitData(int timeoutMs)
{
    return waitInput(timeoutMs);
}

int Connection1::outOfControl()
{
    const int sock = mInputSocket;
    // Both descriptors are forgotten, so the disconnect in the destructor no longer finds the
    // socket that the caller now owns.
    mInputSocket = mOutputSocket = -1;
    return sock;
}
} // namespace tarvik
