// A way to the device for a data channel: the strategy opens its connection, polls it until it is up,
// runs the device login on it and reports every outcome to its channel. Strategies are touched only
// on the channel's looper thread; their polls are the channel's own looper messages.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/transport/Connection.h"
#include "p2p/transport/Connection1.h"

#include <cstdint>

namespace tarvik
{
class DataChannel;
class ZelkService;

enum ConnectingFlow
{
    CONNECTING_FLOW_NONE = 0,
    CONNECTING_FLOW_LAN = 1,
    CONNECTING_FLOW_PRECONNECT = 2,
    CONNECTING_FLOW_FWD_OTHER = 3,
    CONNECTING_FLOW_FWD = 4,
    CONNECTING_FLOW_DS = 5,
};

class ZELKIO_EXPORT IConnChannel : public RefBase
{
public:
    enum
    {
        kOpenFailed = 5001,
        kPollStepMs = 80,
        kFirstPollUs = 100000,
    };

    IConnChannel(DataChannel* owner, uint32_t id);
    ~IConnChannel() override;

    // Closes any current connection, then keeps mode, address and port for the next open; 0.
    virtual int setFlowConnectMode(int mode, const char* address, unsigned short port);
    virtual int nextConnectingFlow(int flow) = 0;
    virtual int openChnConnection(int result, const sp<Connection1>& udp) = 0;
    // Closes the connection and forgets the login, the mode and the flow.
    virtual void stopChnConnecting();
    virtual void onChnConnectedCheck() = 0;
    virtual void onChnConnected() = 0;
    virtual void onChnConnectFailed(int code) = 0;
    virtual void onChnLogining() = 0;

    int getConnectMode() const { return mConnectMode; }
    int getConnectingFlow() const { return mFlow; }
    const char* getPeerAddress() const { return mPeerAddress; }
    unsigned short getPeerPort() const { return mPeerPort; }
    sp<Connection> getConnection() const { return mConnection; }
    sp<ZelkLoginHelper> getLoginHelper() const { return mLogin; }
    int getBudgetMs() const { return mBudgetMs; }

    // Closes a connection on the service's event loop, the one thread that may touch its scheduler
    // (at once when the service has no event loop).
    static void closeOnEventLoop(const sp<ZelkService>& service, const sp<Connection>& connection);

protected:
    // The steps all three share; the kind and the poll messages differ.
    void closeConnection();
    void storeTarget(int mode, const char* address, unsigned short port);
    void connectedCheck(int kind, uint32_t checkWhat);
    void connected(int kind, uint32_t loginWhat, bool ds);
    void logining(int kind, uint32_t loginWhat, const char* tag);

    sp<Connection> mConnection;
    sp<ZelkLoginHelper> mLogin;
    int64_t mOpenTimeUs = 0;
    int mBudgetMs = 0;
    int mConnectMode = 0;
    int mFlow = CONNECTING_FLOW_NONE;
    uint32_t mId;
    uint16_t mPeerPort = 0;
    char mPeerAddress[128] = {};
    DataChannel* mOwner; // the channel owns this strategy and outlives it
};
} // namespace tarvik
