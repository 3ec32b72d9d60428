/*
 * Shared steps of a channel's connection attempt, driven by messages posted to the owning
 * DataChannel. connectedCheck polls the connection until it opens, fails or runs out of budget.
 * connected asks the owner whether to log in and starts that exchange, and logining polls for the
 * answer and passes it to the owner's onAuth. These stages share mConnection and the countdown
 * mBudgetMs; stopChnConnecting drops the connection and the login to end the attempt.
 */
#include "IConnChannel.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <cstring>

namespace tarvik
{
namespace
{
// A TCP connection's close unregisters its socket from the event loop's scheduler, which only the
// event-loop thread may touch: the close is handed to that thread.
void disconnectOnEventLoop(const sp<RefBase>& first, const sp<RefBase>&)
{
    static_cast<Connection*>(first.get())->disconnect();
}
} // namespace

IConnChannel::IConnChannel(DataChannel* owner, uint32_t id) : mId(id), mOwner(owner)
{
}

IConnChannel::~IConnChannel()
{
    // The close reads the raw pointer mOwner, so the owner must still be alive when a channel that
    // holds a connection is destroyed.
    closeConnection();
}

void IConnChannel::closeOnEventLoop(const sp<ZelkService>& service, const sp<Connection>& connection)
{
    if (connection == nullptr)
        return;
    sp<MyUsageEnvironment> env = service != nullptr ? service->envir() : sp<MyUsageEnvironment>();
    if (env != nullptr)
        env->triggerTask2_l(&disconnectOnEventLoop, connection, sp<RefBase>());
    else
        connection->disconnect();
}

void IConnChannel::closeConnection()
{
    if (mConnection == nullptr)
        return;
    sp<Connection> connection = mConnection;
    // Clearing the member first makes a repeated close a no-op, while the local reference keeps
    // the connection alive until it is handed over.
    mConnection.clear();
    closeOnEventLoop(mOwner != nullptr ? mOwner->getService() : sp<ZelkService>(), connection);
}

int IConnChannel::setFlowConnectMode(int mode, const char* address, unsigned short port)
{
    closeConnection();
    storeTarget(mode, address, port);
    return 0;
}

void IConnChannel::stopChnConnecting()
{
    closeConnection();
    mLogin.clear();
    mConnectMode = 0;
    mFlow = CONNECTING_FLOW_NONE;
}

void IConnChannel::storeTarget(int mode, const char* address, unsigned short port)
{
    mConnectMode = mode;
    mPeerPort = port;
    std::memset(mPeerAddress, 0, sizeof mPeerAddress);
    // Copying one byte less than the array keeps the final zero from the memset, so a longer
    // address is cut but still terminated.
    if (address != nullptr)
        std::strncpy(mPeerAddress, address, sizeof mPeerAddress - 1);
}

void IConnChannel::connectedCheck(int kind, uint32_t checkWhat)
{
    if (mOwner->networkTypeOfService() == -1)
    {
        stopChnConnecting();
        mOwner->onDisconnected(kind, DataChannel::kErrNoNetwork);
        return;
    }
    // Each strategy reports its own fixed failure code: the code handed to onChnConnectFailed is not used.
    if (mBudgetMs < 1)
    {
        onChnConnectFailed(0);
        return;
    }
    if (mConnection == nullptr)
        return; // a poll left over from an attempt that was stopped
    const int r = mConnection->waitConnected(1);
    // Below -1 means still connecting; 0 is open and any other value is a failure. With a budget
    // of two steps, two such polls bring it to 0 and the third call fails above without asking the
    // connection.
    if (r < -1)
    {
        mBudgetMs -= kPollStepMs;
        mOwner->post(checkWhat, int64_t(kPollStepMs) * 1000);
        return;
    }
    if (r == 0)
    {
        onChnConnected();
        return;
    }
    onChnConnectFailed(0);
}

void IConnChannel::connected(int kind, uint32_t loginWhat, bool ds)
{
    mOpenTimeUs = ALooper::GetNowUs();
    const int answer = mOwner->onConnected(kind, mConnectMode, mPeerAddress, mPeerPort);
    if (answer == 0)
    {
        mLogin = new ZelkLoginHelper(mId);
        const bool written =
            ds ? mLogin->requestLoginDS(mConnection, mOwner->getGid(), mOwner->getUser(),
                                        mOwner->getPassword())
               : mLogin->requestLogin(mConnection, mOwner->getUser(), mOwner->getPassword(),
                                      mOwner->getChannelNO(), mOwner->getStreamType(), mOwner->getDataType());
        if (!written)
            __android_log_print(ANDROID_LOG_ERROR, "DataChannel", "id: %d, request login failed.", int(mId));
        // The login gets a fresh budget, whatever is left from connecting.
        mBudgetMs = mOwner->getLoginTimeMs();
        mOwner->post(loginWhat, kFirstPollUs);
        return;
    }
    // Answer 2 skips the login exchange and goes to onAuth with result 1; for a DS channel it
    // falls through to the stop below.
    if (answer == 2 && !ds)
    {
        const int r = mOwner->onAuth(kind, 1, mConnection, ALooper::GetNowUs());
        if (r != 0)
            stopChnConnecting();
        return;
    }
    stopChnConnecting();
    __android_log_print(ANDROID_LOG_ERROR, "DataChannel", "id: %d, onChnConnected(%d).", int(mId), answer);
}

void IConnChannel::logining(int kind, uint32_t loginWhat, const char* tag)
{
    if (mLogin == nullptr)
        return;
    int result = mLogin->haveResponse();
    if (result == 0)
    {
        // The response is read before the budget is tested, so an answer that is there at the last
        // poll still counts; with the budget spent, no answer becomes -1.
        if (mBudgetMs > 0)
        {
            mBudgetMs -= kPollStepMs;
            mOwner->post(loginWhat, int64_t(kPollStepMs) * 1000);
            return;
        }
        result = -1;
    }
    if (kind != CONN_TYPE_DS)
        __android_log_print(ANDROID_LOG_DEBUG, tag, "id: %d, onChnLogining, UT:%d, auth: %d", int(mId),
                            int((ALooper::GetNowUs() - mOpenTimeUs) / 1000), result);
    mOwner->setLoginPermit(mLogin->getReason());
    const int r = mOwner->onAuth(kind, result, mConnection, ALooper::GetNowUs());
    if (r != 0)
    {
        stopChnConnecting();
        __android_log_print(ANDROID_LOG_DEBUG, tag, "id: %d, onChnLogining, onAuth: %d", int(mId), r);
    }
}
} // namespace tarvik
