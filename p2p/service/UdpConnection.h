// A plain UDP socket to one host and port that needs no event loop: the stand-alone LAN search sends
// its broadcasts and reads the answers through it. Reads never block; waits are bounded polls.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/transport/Connection.h"

#include <cstdint>

namespace tarvik
{
// An IPv4 socket of the type (SOCK_DGRAM, SOCK_STREAM); -1 on failure.
ZELKIO_EXPORT int _createSocket(int type);
// A non-blocking UDP socket with address reuse, bound to the port (host order; 0: any port on the
// receiving interface of the event library), sending multicast from the sending interface when one is
// set. -1 (nothing left open) when a step fails.
ZELKIO_EXPORT int _setupDatagramSocket(uint16_t port);

class ZELKIO_EXPORT UdpConnection : public Connection
{
public:
    UdpConnection(const char* host, uint16_t port, uint32_t id);
    ~UdpConnection() override;

    void disconnect() override;
    // 0 opened, 1 already open, -1 when the socket cannot be made or the host is no IPv4 address.
    int openConnection(uint16_t localPort) override;
    int readData(uint8_t* buffer, int size, int timeoutMs) override;
    // A datagram (cut to size) with its sender; 0 with the sender cleared when none is queued (an empty
    // datagram is 0 with its sender: tookDatagram), -1 on failure.
    int readData(uint8_t* buffer, int size, sockaddr_in& from, int timeoutMs) override;
    int writeData(const uint8_t* data, int length, int timeoutMs) override;
    int writeData(const char* host, uint16_t port, const uint8_t* data, int length, int timeoutMs) override;
    int waitConnected(int) override { return mInputSocket >= 0 ? 0 : -1; }
    int waitData(int timeoutMs) override;
    // Option 1: SO_BROADCAST with the value.
    int setOption(int option, int value) override;
    int getOption(int option, int* value) override;
    int getLocalPort() override;

    enum
    {
        kOptionBroadcast = 1
    };

private:
    sockaddr_in mRemote{};
};
} // namespace tarvik
