// The way through a DS server: TCP to the server, a GID login, then the device's KWMP stream wrapped
// in the server's units, which this strategy cuts and hands to its channel.
#pragma once

#include "p2p/service/DSUnitParser.h"
#include "p2p/service/IConnChannel.h"

namespace tarvik
{
class ZELKIO_EXPORT ConnChannelDS : public IConnChannel, public DSUnitParser
{
public:
    enum
    {
        kConnectFailed = 7110,
        kBudgetMs = 18000,
    };

    ConnChannelDS(DataChannel* owner, uint32_t id);

    int nextConnectingFlow(int flow) override;
    int openChnConnection(int result, const sp<Connection1>& udp) override;
    void onChnConnectedCheck() override;
    void onChnConnected() override;
    void onChnConnectFailed(int code) override;
    void onChnLogining() override;

protected:
    void onDSPayload(const uint8_t* payload, uint32_t length) override;
};
} // namespace tarvik
