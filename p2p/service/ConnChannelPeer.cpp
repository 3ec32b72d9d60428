/*
 * Opens a direct connection to the device and reports its progress to the owning DataChannel. The
 * flow accepted by nextConnectingFlow sets the time budget, the connect mode then picks the
 * transport, and a successful openChnConnection posts the first connect check. The later steps go
 * to the shared routines of IConnChannel, which get this channel's type and message codes from
 * here.
 */
#include "ConnChannelPeer.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection0.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/UdtConnection.h"

namespace tarvik
{
static const char* const kTag = "ConnChannelPeer";

ConnChannelPeer::ConnChannelPeer(DataChannel* owner, uint32_t id) : IConnChannel(owner, id)
{
}

// A reconnect for which no pre-connection was requested gets 12 s, like the LAN flow; other
// pre-connect attempts get 20 s. An unknown flow returns -1 and leaves flow and budget as they
// were.
int ConnChannelPeer::nextConnectingFlow(int flow)
{
    if (flow == CONNECTING_FLOW_LAN)
        mBudgetMs = 12000;
    else if (flow == CONNECTING_FLOW_PRECONNECT)
        mBudgetMs = mOwner->isReconnecting() && !mOwner->preconnectRequested() ? 12000 : 20000;
    else
        return -1;
    mFlow = flow;
    return 0;
}

int ConnChannelPeer::openChnConnection(int, const sp<Connection1>& udp)
{
    mOpenTimeUs = ALooper::GetNowUs();
    sp<MyUsageEnvironment> env = mOwner->getService()->envir();
    int r = -1;
    switch (mConnectMode)
    {
    case 8:
    case 64:
    case 128:
        // Without a socket from the pre-connection r stays -1, and the attempt ends in the failure
        // path below.
        if (udp != nullptr)
        {
            mConnection = new UdtConnection(env, udp, mPeerAddress, mPeerPort, mId);
            r = mConnection->openConnection(0);
        }
        break;
    case 2:
        mConnection = new UdtConnection(env, mPeerAddress, mPeerPort, mId);
        r = mConnection->openConnection(0);
        break;
    case 4:
    case 16:
        mConnection = new Connection0(env, mPeerAddress, mPeerPort, mId);
        r = mConnection->openConnection(0);
        break;
    default:
        break;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, openChnConnection, mode:%d, %s:%d, rs: %d",
                        int(mId), mConnectMode, mPeerAddress, int(mPeerPort), r);
    // 1 is a connect that completed at once: as good as one in progress.
    if (r == 0 || r == 1)
    {
        mOwner->post(DataChannel::kWhatPeerConnectCheck, kFirstPollUs);
        return 0;
    }
    // Reported with no flow and kOpenFailed, whereas onChnConnectFailed passes the current flow
    // and kConnectFailed.
    stopChnConnecting();
    mOwner->onConnectFailed(CONN_TYPE_PEER, CONNECTING_FLOW_NONE, kOpenFailed);
    return r;
}

void ConnChannelPeer::onChnConnectedCheck()
{
    connectedCheck(CONN_TYPE_PEER, DataChannel::kWhatPeerConnectCheck);
}

void ConnChannelPeer::onChnConnected()
{
    connected(CONN_TYPE_PEER, DataChannel::kWhatPeerLogin, false);
}

void ConnChannelPeer::onChnConnectFailed(int)
{
    const int flow = mFlow;
    mOwner->onConnectFailed(CONN_TYPE_PEER, flow, kConnectFailed);
    stopChnConnecting();
}

void ConnChannelPeer::onChnLogining()
{
    logining(CONN_TYPE_PEER, DataChannel::kWhatPeerLogin, kTag);
}
} // namespace tarvik
