// UDP socket connection: the carrier of SCT and of hole punching. Opening and disconnecting touch the
// scheduler: event-loop thread only.
#pragma once

#include "Connection.h"
#include "MyUsageEnvironment.h"

namespace tarvik
{
class ZELKIO_EXPORT Connection1 : public Connection
{
public:
    Connection1(const sp<MyUsageEnvironment>& env, const char* host, uint16_t port, uint32_t id);
    Connection1(const sp<MyUsageEnvironment>& env, uint32_t id);
    ~Connection1() override;

    void disconnect() override;
    int openConnection(uint16_t localPort) override;
    int readData(uint8_t* buffer, int size, int timeoutMs) override;
    int readData(uint8_t* buffer, int size, sockaddr_in& from, int timeoutMs) override;
    // -1 until a remote address has been resolved at open.
    int writeData(const uint8_t* data, int length, int timeoutMs) override;
    int writeData(const char* host, uint16_t port, const uint8_t* data, int length, int timeoutMs) override;
    int waitConnected(int) override { return 0; }
    int waitData(int timeoutMs) override;
    int setOption(int, int) override { return 0; }
    int getOption(int, int*) override { return 0; }
    // The bound port as the socket layer reports it: network byte order.
    int getLocalPort() override { return mLocalPort; }

    // Hands the socket to the caller without closing it.
    int outOfControl();

private:
    uint32_t mRemoteAddr = 0xffffffffu; // network order; none until resolved
    sp<MyUsageEnvironment> mEnv;
    uint16_t mLocalPort = 0;
};
} // namespace tarvik
