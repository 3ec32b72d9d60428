// Pre-connection of a device before a data channel asks for it: TCP to the address the Rask server
// gave, or a punched hole with a reliable-UDP connection through it; the result is stored in the
// device. Event-loop thread.
#pragma once

#include "DeviceTask.h"

#include "p2p/foundation/RefBase.h"
#include "p2p/transport/Connection1.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT PreConnectHelper : public RefBase
{
public:
    explicit PreConnectHelper(ZelkService* service);
    ~PreConnectHelper() override;

    int start();
    // Starts a pre-connection; failures complete the task at once. 0.
    int doTask(const sp<DeviceTask>& task);
    // Ends every pre-connection without completing its task.
    void stopTasks();
    int stop();
    void onUdpSvrResponse(const char* gid, int result);
    void onPunchResponse(const char* gid, int result, const sp<Connection1>& socket, const char* address,
                         uint16_t port);
};
} // namespace tarvik
