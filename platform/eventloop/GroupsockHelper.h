// Socket helpers of the event-library stand-in (see UsageEnvironment.h): socket set-up bound to the
// receiving-interface setting, reads and writes with the library's result rules, ports in network
// order and host-name lookup.
#pragma once

#include "UsageEnvironment.h"

#include <cstdint>
#include <netinet/in.h>

using netAddressBits = uint32_t;
using portNumBits = uint16_t;

// Interface addresses (network order) that datagram set-up binds to and sends multicast from;
// INADDR_ANY by default.
extern netAddressBits ReceivingInterfaceAddr;
extern netAddressBits SendingInterfaceAddr;

// A port number kept in network byte order.
class Port
{
public:
    explicit Port(portNumBits numInHostOrder) : mNum(htons(numInHostOrder)) {}
    portNumBits num() const { return mNum; } // network order

private:
    portNumBits mNum;
};

// A UDP socket bound to ReceivingInterfaceAddr and the port, non-blocking; -1 on failure.
int setupDatagramSocket(UsageEnvironment& env, Port port);
// A TCP socket, bound when a port or a receiving interface is set; -1 on failure.
int setupStreamSocket(UsageEnvironment& env, Port port, bool makeNonBlocking = true);

// Bytes read (> 0); 0 when the read would block or an empty datagram was taken; -1 on an error and
// when a stream's peer has closed it (a read of 0 bytes on a stream).
int readSocket(UsageEnvironment& env, int socket, unsigned char* buffer, unsigned bufferSize,
               sockaddr_in& fromAddress);
// True when the whole datagram went out.
bool writeSocket(UsageEnvironment& env, int socket, in_addr address, Port port, const unsigned char* buffer,
                 unsigned bufferSize);

bool getSourcePort(UsageEnvironment& env, int socket, Port& port);
bool makeSocketNonBlocking(int sock);
bool makeSocketBlocking(int sock);

class NetAddress
{
public:
    NetAddress() = default;
    explicit NetAddress(in_addr a) : mAddr(a) {}
    unsigned length() const { return sizeof mAddr; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(&mAddr); }
    in_addr addr() const { return mAddr; }

private:
    in_addr mAddr{};
};

// A dotted IPv4 address, or the IPv4 addresses of a host name by system resolution.
class NetAddressList
{
public:
    explicit NetAddressList(const char* hostname);
    unsigned numAddresses() const { return mCount; }
    const NetAddress* firstAddress() const { return mCount ? &mFirst : nullptr; }

private:
    NetAddress mFirst;
    unsigned mCount = 0;
};
