/*
 * Connects a data channel through a DS server. Opening starts a connection and posts a check
 * message to the owner; the check, connected and login steps then run in shared helpers, given
 * this type's own message codes. Payload cut from the server's units goes straight to the owner.
 */
#include "ConnChannelDS.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection0.h"

namespace tarvik
{
static const char* const kTag = "ConnChannelDS";

ConnChannelDS::ConnChannelDS(DataChannel* owner, uint32_t id) : IConnChannel(owner, id)
{
}

int ConnChannelDS::nextConnectingFlow(int flow)
{
    mFlow = flow;
    mBudgetMs = kBudgetMs;
    return 0;
}

int ConnChannelDS::openChnConnection(int, const sp<Connection1>&)
{
    mOpenTimeUs = ALooper::GetNowUs();
    resetDataBuffer();
    // The peer address and port must already be set; nothing in this method fills them in.
    mConnection = new Connection0(mOwner->getService()->envir(), mPeerAddress, mPeerPort, mId);
    const int r = mConnection->openConnection(0);
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, openChnConnection, mode:%d, %s:%d, rs: %d",
                        int(mId), mConnectMode, mPeerAddress, int(mPeerPort), r);
    // Both 0 and 1 count as started, and the posted check follows up the outcome.
    if (r == 0 || r == 1)
    {
        mOwner->post(DataChannel::kWhatDSConnectCheck, kFirstPollUs);
        return 0;
    }
    // A failed open is torn down before the owner hears of it.
    stopChnConnecting();
    mOwner->onDisconnected(CONN_TYPE_DS, kOpenFailed);
    return r;
}

void ConnChannelDS::onChnConnectedCheck()
{
    connectedCheck(CONN_TYPE_DS, DataChannel::kWhatDSConnectCheck);
}

void ConnChannelDS::onChnConnected()
{
    connected(CONN_TYPE_DS, DataChannel::kWhatDSLogin, true);
}

void ConnChannelDS::onChnConnectFailed(int)
{
    const int flow = mFlow;
    // Here the owner is told first, and the connection is stopped afterwards.
    mOwner->onConnectFailed(CONN_TYPE_DS, flow, kConnectFailed);
    stopChnConnecting();
}

void ConnChannelDS::onChnLogining()
{
    logining(CONN_TYPE_DS, DataChannel::kWhatDSLogin, kTag);
}

void ConnChannelDS::onDSPayload(const uint8_t* payload, uint32_t length)
{
    mOwner->onDSData(payload, length);
}
} // namespace tarvik
