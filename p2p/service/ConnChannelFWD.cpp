/*
 * Connects a data channel through a relay whose address must first be asked for.
 * nextConnectingFlow posts a query task to the Rask server client, and its completion sends the
 * result as a message to the channel's handler. openChnConnection then takes that result, reads
 * the relay's address from the device and opens the connection. The check, connected and login
 * steps use the same shared helpers as other connection types. Stopping marks a pending query as
 * cancelled, so that a late completion is ignored.
 */
#include "ConnChannelFWD.h"

#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Log.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/DeviceTask.h"
#include "p2p/service/RaskSvrHandler.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/futils.h"
#include "p2p/transport/Connection0.h"

namespace tarvik
{
static const char* const kTag = "ConnChannelFWD";

namespace
{
// A query the channel no longer waits for keeps this state; its completion posts nothing.
constexpr int kQueryCancelled = TASK_STATE_NONE;
// Lookup tasks call their completion; the relay query is one.
constexpr int kRelayQueryType = TASK_TYPE_LOOKUP;
} // namespace

ConnChannelFWD::ConnChannelFWD(DataChannel* owner, uint32_t id, ALooper::handler_id channelHandler)
    : IConnChannel(owner, id), mChannelHandler(channelHandler)
{
}

int ConnChannelFWD::setFlowConnectMode(int mode, const char*, unsigned short)
{
    // An earlier connection is closed before the mode changes. The address arguments are ignored,
    // since openChnConnection stores the address found by the query.
    closeConnection();
    mConnectMode = mode;
    return 0;
}

int ConnChannelFWD::nextConnectingFlow(int flow)
{
    if (flow != CONNECTING_FLOW_FWD)
        return -1;
    mFlow = flow;
    mBudgetMs = 12000;
    sp<ZelkService> service = mOwner->getService();
    sp<ZelkDevice> device = mOwner->getDevice();
    // The query needs the service, the device and a server client; without any of them the flow
    // fails before a task is made.
    if (service == nullptr || device == nullptr || service->getRaskSvrHandler(mRaskSvr, device) != 0 ||
        mRaskSvr == nullptr)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, no rask server for the relay query", int(mId));
        return -1;
    }
    mPending = new DeviceTask(kRelayQueryType, device, service->getId());
    mPending->setReqType(rask::kReqForward);
    // The completion is static and gets back to this object through the task.
    mPending->setCallback(&ConnChannelFWD::onOpenChnForwardHandle, this, nullptr);
    if (mRaskSvr->postTask(mPending) < 0)
    {
        // The state is set before the reference is dropped, so a completion that still came would
        // post nothing.
        mPending->setState(kQueryCancelled);
        mPending.clear();
        return -1;
    }
    return 0;
}

void ConnChannelFWD::onOpenChnForwardHandle(int result, const sp<DeviceTask>& task)
{
    if (task == nullptr || task->getState() == kQueryCancelled)
        return;
    sp<RefBase> owner = task->getOriginalObj();
    // The cast relies on the task's original object being a ConnChannelFWD, as set in
    // nextConnectingFlow. The local reference keeps the object alive until the message is posted.
    ConnChannelFWD* self = static_cast<ConnChannelFWD*>(owner.get());
    if (self == nullptr)
        return;
    // Only the result travels in the message; the connection is not touched here but left to the
    // channel's handler.
    sp<AMessage> message = new AMessage(DataChannel::kWhatFwdOpen, self->mChannelHandler);
    message->setInt32("fwdRs", result);
    message->post();
}

int ConnChannelFWD::openChnConnection(int result, const sp<Connection1>&)
{
    // The query has been answered, so a later stop has no task left to cancel.
    mPending.clear();
    sp<ZelkService> service = mOwner->getService();
    sp<ZelkDevice> device = mOwner->getDevice();
    if (device == nullptr)
        return -1;
    if (result != 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, open fwd connection: %d", int(mId), result);
        // The query itself failed, so the error passed on is the one the device holds.
        mOwner->onDisconnected(CONN_TYPE_FWD, device->getErrCode());
        return -1;
    }
    sp<DevConnInfo> info = device->haveFwdSvrInfo() ? device->getFwdSvrInfo() : sp<DevConnInfo>();
    if (info == nullptr)
    {
        mOwner->onDisconnected(CONN_TYPE_FWD, device->getErrCode());
        return -1;
    }
    if (info->mStatus != 0)
    {
        // A status of -1 is reported as -5000 and any other non-zero status as -2, while the
        // service is told -2 in both cases.
        mOwner->onDisconnected(CONN_TYPE_FWD, info->mStatus == -1 ? -5000 : -2);
        service->stateChanged(device, -2);
        return -1;
    }
    if (info->mMode != 1)
        return -1;
    storeTarget(mConnectMode, info->mAddr, info->mPort);
    // Stays -1 unless a connection is tried, which selects kOpenFailed below.
    int r = -1;
    // Only mode 256 opens a connection here. Mode 512 fails like the remaining modes but without
    // the log line.
    if (mConnectMode == 256)
    {
        mOpenTimeUs = ALooper::GetNowUs();
        mConnection = new Connection0(service->envir(), mPeerAddress, mPeerPort, mId);
        r = mConnection->openConnection(0);
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, openChnConnection, mode:%d, %s:%d, rs: %d",
                            int(mId), mConnectMode, mPeerAddress, int(mPeerPort), r);
        if (r == 0 || r == 1)
        {
            mOwner->post(DataChannel::kWhatFwdConnectCheck, kFirstPollUs);
            return 0;
        }
    }
    else if (mConnectMode != 512)
        __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, error mode: %d", int(mId), mConnectMode);
    stopChnConnecting();
    // 0 and 1 have already returned, so r is a failure here: -1 gives kOpenFailed, and other
    // values are negated and translated.
    mOwner->onDisconnected(CONN_TYPE_FWD, r == -1 ? kOpenFailed : zelk_get_errcode(-r));
    return r;
}

void ConnChannelFWD::stopChnConnecting()
{
    IConnChannel::stopChnConnecting();
    // The server client may still hold the task, so dropping our reference alone would not silence
    // its completion; the state does.
    if (mPending != nullptr)
        mPending->setState(kQueryCancelled);
    mPending.clear();
    // The Rask server client is the service's, shared with the lookups of other devices: the relay
    // gives up its query and leaves the client running.
    mRaskSvr.clear();
}

void ConnChannelFWD::onChnConnectedCheck()
{
    connectedCheck(CONN_TYPE_FWD, DataChannel::kWhatFwdConnectCheck);
}

void ConnChannelFWD::onChnConnected()
{
    connected(CONN_TYPE_FWD, DataChannel::kWhatFwdLogin, false);
}

void ConnChannelFWD::onChnConnectFailed(int)
{
    const int flow = mFlow;
    // The owner is told before the stop, which also drops the query and the server client
    // reference.
    mOwner->onConnectFailed(CONN_TYPE_FWD, flow, kConnectFailed);
    stopChnConnecting();
}

void ConnChannelFWD::onChnLogining()
{
    logining(CONN_TYPE_FWD, DataChannel::kWhatFwdLogin, kTag);
}
} // namespace tarvik
