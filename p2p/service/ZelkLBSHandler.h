// Client of the load-balancing server (LBS): over one TCP connection it asks, per device GID, which
// Rask server the device uses and which push server serves it. One request is in flight at a time;
// requests and replies are RC4-enciphered with the key of the settings. Everything runs on the
// service's event-loop thread.
#pragma once

#include "ServerTcpClient.h"

#include "p2p/foundation/ABuffer.h"

#include <atomic>
#include <cstdint>

namespace tarvik
{
class ZelkService;
class DomainTask;

// Request and reply layouts of the LBS protocol.
namespace lbs
{
constexpr uint16_t kRequestLookup = 8;
constexpr uint16_t kRequestLookupOld = 3;
constexpr uint16_t kReplyBinary = 9;
constexpr uint16_t kReplyText = 4;
constexpr uint32_t kFrameHeader = 4; // the 32-bit length prefix
constexpr uint32_t kMinFrame = 12;   // prefix and the smallest reply header
constexpr size_t kBufferSize = 2048;
// Type-9 reply offsets (in the deciphered body).
constexpr size_t kRaskAddrAt = 4, kRaskAddrSize = 32;
constexpr size_t kRaskPortAt = 36;
constexpr size_t kPushAddrAt = 38, kPushAddrSize = 32;
constexpr size_t kPushPortAt = 72;
constexpr size_t kGidAt = 116;
} // namespace lbs

// Tasks are keyed by GID and request type. A newer task under a waiting key takes its place and the
// older one completes with -1: no task is ever dropped untold.
class ZELKIO_EXPORT ZelkLBSHandler : public ServerTcpClient
{
public:
    ZelkLBSHandler(ZelkService* service, uint32_t id);
    ~ZelkLBSHandler() override;

    int start();
    void stopTasks() override;
    // -1 when not started (the task is completed with -1); else 0.
    int doTask(const sp<DeviceTask>& task, int value);
    int getDNSFlow() const { return mDnsFlow; }
    int setRemoteAddr(const char* address, uint16_t port);
    int getLBSAddr(char* buffer, int length) const;
    // The request frame (type 3 or 8) for the GID with the value in its fourth field; 0, -1 for a GID
    // that does not fit.
    static int packet(sp<ABuffer>& out, const char* gid, uint16_t value);
    static int packet2(sp<ABuffer>& out, const char* gid, uint16_t value);

    // Test seam for the fuzz targets: a task as if its request were on the wire.
    void putSentForTest(const sp<DeviceTask>& task) { mSent.add(keyOf(task), task); }

protected:
    int onParse(uint8_t* unit, uint32_t length) override;
    int handling(uint32_t* offset, uint32_t* remaining) override;

private:
    static void onDnsDone(int result, const sp<DomainTask>& task);
    void doDns();
    void openConnectionTask();
    void onConnected(int result, const sp<Connection0>& connection) override;
    void onConnectFailed(int code);
    void pickNextTask();
    void onIncoming() override;
    void onCheck() override;
    sp<DeviceTask> takeSent(const char* gid);
    void addWaiting(const sp<DeviceTask>& task);
    void onBinaryReply(const uint8_t* body, uint32_t bodyLength, uint16_t result);
    void onTextReply(const uint8_t* body, uint32_t bodyLength, uint16_t result);
    static String8 keyOf(const sp<DeviceTask>& task);
    static int buildFrame(sp<ABuffer>& out, const char* gid, uint16_t type, uint16_t value);

    char mAddr[16] = {};
    uint16_t mPort;
    std::atomic<int> mDnsFlow{-1}; // read by the self-test from other threads
    bool mFramingError = false;
};
} // namespace tarvik
