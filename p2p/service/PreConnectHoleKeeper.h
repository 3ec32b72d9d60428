// Keeps the punched holes of idle pre-connected devices open and starts a new lookup for a device
// whose hole has gone silent. Event-loop thread; its runs hold the service lock.
#pragma once

#include "ZelkDevice.h"

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT PreConnectHoleKeeper : public RefBase
{
public:
    static constexpr int64_t kFirstRunUs = 12000000;
    static constexpr int64_t kProbeEveryUs = 8000000;
    static constexpr int64_t kCollectAfterUs = 2000000;
    static constexpr int64_t kProbeAfterUs = 10000000;
    static constexpr int64_t kSilentUs = 30000000;

    explicit PreConnectHoleKeeper(ZelkService* service);
    ~PreConnectHoleKeeper() override;

    // 1 when already running; else the first run is scheduled; 0.
    int start();
    int stop();
    void nextTask(int64_t delayUs, int state);
    // A zero-body punch packet (type 0x1008, 76 bytes) to address:port over the socket.
    static int sendPunchPacket(const sp<Connection1>& socket, const char* gid, const char* address,
                               uint16_t port);
    // Reads what waits on the device's socket, at most kMaxDatagramsPerWakeUp datagrams; those from the
    // device's address refresh its last connected time to now.
    void recvPunchPacket(const sp<ZelkDevice>& device, int64_t nowUs);

    int state() const { return mState; }
    size_t watchedCount() const { return mWatched.size(); }

private:
    static void runHandler(void* data);
    void run();

    KeyedVector<String8, sp<ZelkDevice>> mWatched; // event-loop thread
    ZelkService* mService;
    TaskToken mTimer = nullptr;
    int32_t mState = 0;
};
} // namespace tarvik
