// A reliable SCT connection over the UDP socket of a Connection1 (its own, or a shared one through
// which a hole was punched). Reads, writes and waits go to the SCT engine, which locks inside.
#pragma once

#include "Connection1.h"

namespace tarvik
{
class ZELKIO_EXPORT UdtConnection : public Connection
{
public:
    UdtConnection(const sp<MyUsageEnvironment>& env, const char* host, uint16_t port, uint32_t id);
    UdtConnection(const sp<MyUsageEnvironment>& env, const sp<Connection1>& carrier, const char* host,
                  uint16_t port, uint32_t id);
    ~UdtConnection() override;

    // Closes the SCT socket; the carrier is kept two more seconds, so that the engine can still send
    // the shutdown over it, and closes with its last reference.
    void disconnect() override;
    // 1 already open; 0 handshake started; -1 failure.
    int openConnection(uint16_t localPort) override;
    // Bytes of one message; 0 when nothing arrived within the time-out; -1 when the connection ended.
    int readData(uint8_t* buffer, int size, int timeoutMs) override;
    int readData(uint8_t*, int, sockaddr_in&, int) override { return -2; }
    int writeData(const uint8_t* data, int length, int timeoutMs) override;
    int writeData(const char*, uint16_t, const uint8_t*, int, int) override { return -2; }
    // 0 connected; -10035 still connecting when the time-out ran out; -1 failed.
    int waitConnected(int timeoutMs) override;
    int waitData(int) override { return mSctSocket > 0 ? 2 : -1; }
    int setOption(int option, int value) override;
    int getOption(int option, int* value) override;
    int getLocalPort() override { return mConnection1 != nullptr ? mConnection1->getLocalPort() : 0; }

    int sctSocket() const { return mSctSocket; }
    static void closeConnection1Handler(const sp<RefBase>& first, const sp<RefBase>& second);

private:
    sp<MyUsageEnvironment> mEnv;
    sp<Connection1> mConnection1;
    int mSctSocket = -1;
};
} // namespace tarvik
