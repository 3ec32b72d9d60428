// One virtual interface over every socket of the peer-to-peer service, so that the connection
// strategies read, write and wait the same way on TCP, UDP and SCT. Results: counts, or -1 failure,
// 0 nothing now, 1 already open; waits return negated Windows socket codes (-10035 would block).
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

#include <cstdint>
#include <netinet/in.h>

namespace tarvik
{
class MyUsageEnvironment;

class ZELKIO_EXPORT Connection : public RefBase
{
public:
    explicit Connection(uint32_t id);
    Connection(int socket, uint32_t id);
    Connection(const char* host, uint16_t port, uint32_t id);
    ~Connection() override;

    virtual void disconnect() = 0;
    virtual int openConnection(uint16_t localPort) = 0;
    virtual int readData(uint8_t* buffer, int size, int timeoutMs) = 0;
    virtual int readData(uint8_t* buffer, int size, sockaddr_in& from, int timeoutMs) = 0;
    virtual int writeData(const uint8_t* data, int length, int timeoutMs) = 0;
    virtual int writeData(const char* host, uint16_t port, const uint8_t* data, int length,
                          int timeoutMs) = 0;
    virtual int waitConnected(int timeoutMs) = 0;
    virtual int waitData(int timeoutMs) = 0;
    virtual int setOption(int option, int value) = 0;
    virtual int getOption(int option, int* value) = 0;
    virtual int fInputSocketNum() { return mInputSocket; }
    virtual int fOutputSocketNum() { return mOutputSocket; }
    virtual const char* getRemoteIP() { return mRemoteIP; }
    virtual int getRemotePort() { return mRemotePort; }
    virtual int getLocalPort() = 0;
    virtual int getErrno() { return mErrno; }

protected:
    // What the socket connections share. Takes the sockets off the environment's event loop and closes
    // them (input and output may be one socket); event-loop thread only.
    void closeSockets(MyUsageEnvironment& env);
    // Reads what waits on the input socket, keeping the error of a failed read; -1 without a socket.
    int readInput(MyUsageEnvironment& env, uint8_t* buffer, int size, sockaddr_in& from);
    // 1 when the input socket has data within timeoutMs, else the wait's result; -1 without a socket.
    int waitInput(int timeoutMs);

    uint32_t mId;
    int mInputSocket = -1;
    int mOutputSocket = -1;
    int mErrno = 0;
    char mRemoteIP[128] = {}; // at most 127 characters, always terminated
    uint16_t mRemotePort = 0;
};

// True when a read with a sender took a datagram. An empty datagram reads as 0 bytes like an empty
// socket, but only a datagram fills in the sender (the reads clear it first), so a drain reads on past
// empty datagrams and stops only when the socket has no more.
inline bool tookDatagram(int n, const sockaddr_in& from)
{
    return n > 0 || (n == 0 && from.sin_family == AF_INET);
}

// How many datagrams one wake-up of a reader takes off a socket at most. Readers drain under a lock
// that the rest of their service waits for: a sender faster than the reader would keep the socket
// from ever running empty, and the lock from ever being given up. What is left waits for the next
// wake-up.
constexpr int kMaxDatagramsPerWakeUp = 512;

// Reads what waits on the socket, at most kMaxDatagramsPerWakeUp datagrams, size bytes each into
// buffer, and hands each to onDatagram(length, sender). Returns the number of datagrams read.
template <typename OnDatagram>
int drainDatagrams(Connection& socket, uint8_t* buffer, int size, OnDatagram&& onDatagram)
{
    int read = 0;
    while (read < kMaxDatagramsPerWakeUp)
    {
        sockaddr_in from{};
        const int n = socket.readData(buffer, size, from, 0);
        if (!tookDatagram(n, from))
            break;
        ++read;
        onDatagram(n, from);
    }
    return read;
}

// -1 for no socket; else the select() result for reading (timeout below 0: no limit).
ZELKIO_EXPORT int waitData0(int socket, int timeoutMs);
// The same for writing.
ZELKIO_EXPORT int canwrite0(int socket, int timeoutMs);
// Waits until the connecting socket is readable or writable: 0 connected, -10036 time-out, -1 failure
// with the socket error in errorOut.
ZELKIO_EXPORT int connectionHandle(int socket, int timeoutMs, int& errorOut);
// The socket's pending error (SO_ERROR) in the Windows numbering.
ZELKIO_EXPORT int connectionHandler0(int socket);
// 1 for a dotted IPv4 address.
ZELKIO_EXPORT int is_ipv4_address(const char* text);
// Writes to a closed peer never raise a signal: the library sends with MSG_NOSIGNAL, so nothing is
// set on the socket and the process's signal handling stays untouched.
ZELKIO_EXPORT void ignoreSigPipeOnSocket0(int socket);
} // namespace tarvik
