// Client of one Rask (registration) server: over one TCP connection it asks, per device GID, how the
// device can be reached or which forward (relay) server serves it, and stores the answer in the device
// record. Every waiting request goes out at once; answers come in any order. Requests and answers
// travel in clear. Everything but postTask runs on the service's event-loop thread.
#pragma once

#include "ServerTcpClient.h"

#include "p2p/foundation/ABuffer.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

namespace rask
{
constexpr uint16_t kReqConnInfo = 0xA020;
constexpr uint16_t kReqConnInfoUdp = 0xA026;
constexpr uint16_t kReqForward = 0xA013;
constexpr uint16_t kReqForward2 = 0xA024;
constexpr size_t kBufferSize = 256;
// Answer offsets.
constexpr size_t kStatusAt = 4, kModeAt = 8, kGidAt = 12, kAddrAt = 44, kAddrSize = 36, kPortAt = 80;
constexpr size_t kUdpAddrAt = 82, kUdpAddrSize = 32, kUdpPortAt = 114;
constexpr size_t kAnswerSize = 116; // the highest offset read
} // namespace rask

// Tasks are keyed by GID and request type, so that a relay query behind a lookup of the same device
// is not replaced; a task is sent, waits, or is completed with -1, never dropped untold.
class ZELKIO_EXPORT RaskSvrHandler : public ServerTcpClient
{
public:
    RaskSvrHandler(ZelkService* service, uint32_t id);
    ~RaskSvrHandler() override;

    int start();
    void stopTasks() override;
    void setRaskIP(const char* address);
    const char* getRaskIP() const { return mRaskIP; }
    // Any thread: runs doTask on the event loop; 0.
    int postTask(const sp<DeviceTask>& task);
    // 0 sent, -2 waiting for the connection; -1 for a request type without a request form (the task
    // is completed with -1).
    int doTask(const sp<DeviceTask>& task, int value);
    // The request of the type for the GID; 0, -1 for an unknown type.
    static int packet(sp<ABuffer>& out, const char* gid, uint16_t type);
    int sendData(const sp<ZelkDevice>& device, uint16_t type);

    // Test seam for the fuzz targets: a task as if its request were on the wire.
    void putSentForTest(const sp<DeviceTask>& task)
    {
        mSent.add(keyOf(task->getZelkDevice()->getGid(), requestTypeOf(task)), task);
    }

protected:
    int onParse(uint8_t* unit, uint32_t length) override;
    int handling(uint32_t* offset, uint32_t* remaining) override;

private:
    static void doTaskHandler(const sp<RefBase>& self, const sp<RefBase>& task);
    void openConnectionTask(const sp<ZelkDevice>& device);
    void onConnected(int result, const sp<Connection0>& connection) override;
    void onConnectFailed(int code);
    void pickNextTask();
    void onIncoming() override;
    void onCheck() override;
    static uint16_t requestTypeOf(const sp<DeviceTask>& task);
    static String8 keyOf(const char* gid, uint16_t type);

    char mRaskIP[16] = {};
};
} // namespace tarvik
