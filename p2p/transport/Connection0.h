// TCP client connection. Opening and disconnecting touch the scheduler: event-loop thread only.
#pragma once

#include "Connection.h"
#include "MyUsageEnvironment.h"

namespace tarvik
{
class ZELKIO_EXPORT Connection0 : public Connection
{
public:
    Connection0(const sp<MyUsageEnvironment>& env, const char* host, uint16_t port, uint32_t id);
    Connection0(const sp<MyUsageEnvironment>& env, int socket, uint32_t id);
    ~Connection0() override;

    void disconnect() override;
    // 1 already open; 1 connected at once; 0 connect in progress; -1 or a negated socket error code.
    int openConnection(uint16_t localPort) override;
    int readData(uint8_t* buffer, int size, int timeoutMs) override;
    int readData(uint8_t* buffer, int size, sockaddr_in& from, int timeoutMs) override;
    int writeData(const uint8_t* data, int length, int timeoutMs) override;
    int writeData(const char* host, uint16_t port, const uint8_t* data, int length, int timeoutMs) override;
    int waitConnected(int timeoutMs) override;
    int waitData(int timeoutMs) override;
    int setOption(int, int) override { return 0; }
    int getOption(int, int*) override { return 0; }
    // Host order.
    int getLocalPort() override;

    int connectToServer(int socket);
    int connectToServerByIPv6(int) { return -1; }
    int resolveIP(const char*, char*) { return 2; }

private:
    sp<MyUsageEnvironment> mEnv;
};
} // namespace tarvik
