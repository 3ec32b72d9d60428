// The way through a forward relay: the device's Rask server names the relay, which then carries plain
// KWMP to the device over TCP. The query completes on the service's event loop and only posts a
// message to the channel.
#pragma once

#include "p2p/foundation/ALooper.h"
#include "p2p/service/IConnChannel.h"

namespace tarvik
{
class DeviceTask;
class RaskSvrHandler;

class ZELKIO_EXPORT ConnChannelFWD : public IConnChannel
{
public:
    enum
    {
        kConnectFailed = 6110,
    };

    ConnChannelFWD(DataChannel* owner, uint32_t id, ALooper::handler_id channelHandler);

    int setFlowConnectMode(int mode, const char* address, unsigned short port) override;
    int nextConnectingFlow(int flow) override;
    int openChnConnection(int result, const sp<Connection1>& udp) override;
    void stopChnConnecting() override;
    void onChnConnectedCheck() override;
    void onChnConnected() override;
    void onChnConnectFailed(int code) override;
    void onChnLogining() override;

    // Completion of the Rask server query, on the event-loop thread.
    static void onOpenChnForwardHandle(int result, const sp<DeviceTask>& task);

private:
    sp<RaskSvrHandler> mRaskSvr;
    sp<DeviceTask> mPending;
    const ALooper::handler_id mChannelHandler;
};
} // namespace tarvik
