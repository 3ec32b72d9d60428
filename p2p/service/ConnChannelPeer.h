// The direct way to the device: reliable UDP or TCP to its LAN address, reliable UDP over the socket
// that the pre-connection punched, or TCP to the address the pre-connection reached.
#pragma once

#include "p2p/service/IConnChannel.h"

namespace tarvik
{
class ZELKIO_EXPORT ConnChannelPeer : public IConnChannel
{
public:
    enum
    {
        kConnectFailed = 5810,
    };

    ConnChannelPeer(DataChannel* owner, uint32_t id);

    int nextConnectingFlow(int flow) override;
    int openChnConnection(int result, const sp<Connection1>& udp) override;
    void onChnConnectedCheck() override;
    void onChnConnected() override;
    void onChnConnectFailed(int code) override;
    void onChnLogining() override;
};
} // namespace tarvik
