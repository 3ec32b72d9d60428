// The connection management of DataChannel: how a started channel picks its way to the device, runs a
// relay beside a slower direct attempt and moves to the direct connection later, treats the login
// outcomes, and reconnects or gives up. Everything here runs on the channel's looper thread with the
// channel mutex held.
#include "DataChannel.h"

#include "p2p/foundation/Log.h"
#include "p2p/service/ConnChannelDS.h"
#include "p2p/service/ConnChannelFWD.h"
#include "p2p/service/ConnChannelPeer.h"
#include "p2p/service/DataChannelIOCtrl.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection.h"
#include "p2p/transport/Connection1.h"

#include <cstring>

namespace tarvik
{
static const char* const kTag = "DataChannel";

namespace
{
constexpr int64_t kLookupPollUs = 100000;
constexpr int64_t kNewRecordDelayUs = 200000;
constexpr int64_t kPreconnectRetryUs = 2000000;
constexpr int64_t kReconnectDelayUs = 2000000;
constexpr int64_t kReconnectPollUs = 200000;
// The same 200 ms as kReconnectPollUs, in the unit of mReconnectBudgetMs. Both must change
// together, or the time waited no longer matches the budget it uses up.
constexpr int kReconnectPollMs = 200;
constexpr int64_t kRestartSoonUs = 10000;
constexpr int64_t kPreRestartUs = 300000;
// States of the device lookup as getCurrentFlow() gives them: below 5 it still runs, 5 is a
// failure with its code in getErrCode(), 6 means the pre-connection goes on, and anything above
// lets onSelectConnMode() choose.
constexpr int kFlowFailed = 5;
constexpr int kFlowPreconnecting = 6;
} // namespace

int DataChannel::networkTypeOfService()
{
    if (mService == nullptr || mService->getNetEnvironment() == nullptr)
        return -1;
    return mService->getNetEnvironment()->getNetworkType();
}

bool DataChannel::deviceInLan()
{
    return mDevice != nullptr && mService != nullptr && mService->inLanDevice(mDevice);
}

void DataChannel::removeFromLanList()
{
    if (mService != nullptr && mService->getSearchHandler() != nullptr && mDevice != nullptr)
        mService->getSearchHandler()->removeInList(mDevice->getGid());
}

// Only posts the code; onDisconnectedMsg() decides later whether to start again or to tell the
// listener. Callers have to stop their own work after this call.
void DataChannel::report(int code)
{
    sp<AMessage> message = new AMessage(kWhatDisconnected, mHandlerId);
    message->setInt32("errcode", code);
    message->post();
}

// Message 1.
void DataChannel::onStart()
{
    int result = 0;
    // A gid of at most four characters skips the lookup and leaves mDevice as it was. The result
    // stays 0, so the restart waits 200 ms, just as after a lookup that returned 0.
    if (std::strlen(mGid) > 4)
    {
        sp<ZelkDevice> device;
        result = mService->connect2(device, mGid, 1, mId);
        if (result < 0)
        {
            report(kErrLookupStart);
            return;
        }
        mDevice = device;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag,
                        "id: %d, v%s, onStart, %s, nettype:%d, flow:%d, streamType:%d", int(mId), "4.1.55",
                        mGid, networkTypeOfService(), mDevice != nullptr ? mDevice->getCurrentFlow() : 0,
                        mStreamType);
    if (mListener != nullptr)
        mListener->onConnecting(this);
    mReconnecting = false;
    post(kWhatRestart, result == 0 ? kNewRecordDelayUs : 0);
}

// Message 10.
void DataChannel::onRestart()
{
    // First starts, reconnects and pre-restarts all come through here, so what one attempt leaves
    // behind is reset below. mFwdFlow is 1 while the relay runs, mPeerFlow is 1 while a direct
    // attempt has the relay beside it, and -1 marks a way that has ended. mReconnecting is left
    // alone, since it must outlast this step.
    if (!mStarted)
        return;
    mRestartUs = ALooper::GetNowUs();
    mFwdFlow = 0;
    mPeerFlow = 0;
    mLoginState = 0;
    mCurrentMode = 0;
    mPreconnectRequested = false;
    mConnected = false;
    mReading = false;
    mDisconnectReported = false;
    post(mSpecifiedMode != 0 ? kWhatSpecifiedMode : kWhatAutoMode);
}

void DataChannel::openPeerLan(int mode)
{
    char address[128] = {};
    uint16_t port = 0;
    // The address call is offered one byte less than the buffer holds, which keeps the zeroed last
    // byte as the end of the string. A missing address is treated like a LAN connection that
    // failed.
    if (mDevice == nullptr || mDevice->getLanDeviceAddr(mode, address, sizeof address - 1, &port) != 0)
    {
        onConnectFailed(CONN_TYPE_PEER, CONNECTING_FLOW_LAN, ConnChannelPeer::kConnectFailed);
        return;
    }
    mPeer->setFlowConnectMode(mode, address, port);
    mPeer->nextConnectingFlow(CONNECTING_FLOW_LAN);
    mPeer->openChnConnection(0, sp<Connection1>());
}

// Message 4.
void DataChannel::onAutoMode()
{
    // The method posts its own message again every 100 ms until the lookup leads somewhere, so
    // each step must bear repeating. The LAN check comes before the lookup state, which lets a
    // nearby device connect while the lookup still runs or after it failed.
    if (networkTypeOfService() == -1)
    {
        report(kErrNoNetwork);
        return;
    }
    if (deviceInLan())
    {
        openPeerLan(2);
        return;
    }
    const int flow = mDevice != nullptr ? mDevice->getCurrentFlow() : kFlowFailed;
    if (flow < kFlowFailed)
    {
        post(kWhatAutoMode, kLookupPollUs);
        return;
    }
    if (flow == kFlowFailed)
    {
        report(mDevice != nullptr ? mDevice->getErrCode() : kErrLookupStart);
        return;
    }
    if (flow == kFlowPreconnecting)
    {
        // The relay starts while the pre-connection goes on.
        if (mModeChangeable && !mReconnecting && mPeerFlow != 1)
        {
            mPeerFlow = 1;
            post(kWhatFwdFlow);
        }
        post(kWhatAutoMode, kLookupPollUs);
        return;
    }
    onSelectConnMode();
}

bool DataChannel::haveDSRecord(char* address, size_t size, uint16_t* port)
{
    if (mDevice == nullptr || !mDevice->haveDevConnInfo())
        return false;
    sp<DevConnInfo> info = mDevice->getDevConnInfo();
    // Only a record with status 0 and mode 3 counts as a DS server. Both output arguments may be
    // null, which onSpecifiedMode() uses to ask merely whether there is one.
    if (info == nullptr || info->mStatus != 0 || info->mMode != 3)
        return false;
    if (address != nullptr && size > 0)
        copyTextField(address, size, info->mAddr);
    if (port != nullptr)
        *port = info->mPort;
    return true;
}

bool DataChannel::openDS()
{
    char address[128] = {};
    uint16_t port = 0;
    if (!haveDSRecord(address, sizeof address, &port))
        return false;
    if (mDS == nullptr)
        mDS = new ConnChannelDS(this, mId);
    mDS->setFlowConnectMode(1024, address, port);
    mDS->nextConnectingFlow(CONNECTING_FLOW_DS);
    mDS->openChnConnection(0, sp<Connection1>());
    return true;
}

// The mode comes out of the pre-connection result and can differ from the one asked for, so
// onSpecifiedMode() reads it back from mPeer for its log. The socket obtained here is handed on,
// whereas openPeerTcp() passes an empty one.
bool DataChannel::openPeerUdp()
{
    sp<Connection1> socket;
    int mode = 0;
    char address[128] = {};
    uint16_t port = 0;
    if (mDevice == nullptr ||
        !mService->getUDPPreConnectRs(mDevice, socket, &mode, address, sizeof address - 1, &port))
        return false;
    mPeer->setFlowConnectMode(mode, address, port);
    mPeer->nextConnectingFlow(CONNECTING_FLOW_PRECONNECT);
    mPeer->openChnConnection(0, socket);
    return true;
}

bool DataChannel::openPeerTcp()
{
    int mode = 0;
    char address[128] = {};
    uint16_t port = 0;
    if (mDevice == nullptr ||
        !mService->getTCPPreConnectRs(mDevice, &mode, address, sizeof address - 1, &port))
        return false;
    mPeer->setFlowConnectMode(mode, address, port);
    mPeer->nextConnectingFlow(CONNECTING_FLOW_PRECONNECT);
    mPeer->openChnConnection(0, sp<Connection1>());
    return true;
}

void DataChannel::onSelectConnMode()
{
    // The DS server comes first, then the UDP result, the TCP result and last the relay. A DS
    // attempt leaves here, so no relay is scheduled beside it.
    if (openDS())
        return;
    if (!openPeerUdp() && !openPeerTcp())
    {
        // Marking the direct way as ended before the relay is asked for lets onDisconnected()
        // report a relay failure instead of waiting for a direct attempt that does not exist.
        mPeerFlow = -1;
        // mConnected is still set from the relay whose login failed, so onFwdFlow() would return
        // at once. Posting it would leave nothing running, hence the report.
        if (mFwdFlow == -1 && mConnected)
        {
            __android_log_print(ANDROID_LOG_ERROR, kTag, "id: %d, selectConnMode, fwd have login failed",
                                int(mId));
            postAuthorized(kErrLoginFailed, mLoginPermit);
            report(kErrLoginFailed);
        }
        else
            post(kWhatFwdFlow);
        return;
    }
    // A relay starts beside the direct attempt when that is not up within 4 s.
    if (mModeChangeable && !mReconnecting && mPeerFlow != 1)
    {
        mPeerFlow = 1;
        post(kWhatFwdFlow, kFwdInParallelUs);
    }
}

// Message 3.
void DataChannel::onSpecifiedMode()
{
    if (networkTypeOfService() == -1)
    {
        report(kErrNoNetwork);
        return;
    }
    const int mode = mSpecifiedMode;
    if ((mode == 2 || mode == 4) && deviceInLan())
    {
        openPeerLan(mode);
        return;
    }
    // Unlike onAutoMode(), this also waits through the pre-connection, with no relay beside it,
    // because only the requested mode may be used. The LAN test above is repeated on each poll, so
    // modes 2 and 4 get their chance until the lookup ends.
    const int flow = mDevice != nullptr ? mDevice->getCurrentFlow() : kFlowFailed;
    if (flow < kFlowFailed || flow == kFlowPreconnecting)
    {
        post(kWhatSpecifiedMode, kLookupPollUs);
        return;
    }
    if (flow == kFlowFailed)
    {
        report(mDevice != nullptr ? mDevice->getErrCode() : kErrLookupStart);
        return;
    }
    switch (mode)
    {
    case 64:
    case 128:
        if (openPeerUdp())
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onSpecifiedMode udp, ConnMode using %d",
                                int(mId), mPeer->getConnectMode());
        else
            report(kErrModeImpossible);
        break;
    case 16:
        if (openPeerTcp())
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onSpecifiedMode tcp, ConnMode using %d",
                                int(mId), mPeer->getConnectMode());
        else
            report(kErrModeImpossible); // without a TCP result the channel would wait for ever
        break;
    case 256:
        post(kWhatFwdFlow);
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onSpecifiedMode, ConnMode using fwd.",
                            int(mId));
        break;
    case 1024:
        if (haveDSRecord(nullptr, 0, nullptr))
        {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onSpecifiedMode, ConnMode using ds",
                                int(mId));
            openDS();
        }
        else
            report(kErrModeImpossible);
        break;
    case 2:
    case 4:
        report(kErrModeImpossible);
        break;
    default:
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onSpecifiedMode, invalid mode:%d", int(mId),
                            mode);
        report(kErrModeImpossible);
        break;
    }
}

// Message 6.
void DataChannel::onFwdFlow()
{
    // The message can arrive after its delay, when a direct connection is already up or the relay
    // already runs; a second start is then dropped.
    if (!mStarted || mConnected || mFwdFlow == 1)
        return;
    mFwdFlow = 1;
    if (mFwd == nullptr)
        mFwd = new ConnChannelFWD(this, mId, mHandlerId);
    mFwd->setFlowConnectMode(256, nullptr, 0);
    if (mFwd->nextConnectingFlow(CONNECTING_FLOW_FWD) != 0)
        onDisconnected(CONN_TYPE_FWD, mDevice != nullptr ? mDevice->getErrCode() : kErrLookupStart);
}

// Settles which way wins when two of them connect. 0 lets a login follow, 2 says that
// mNoDeviceLogin makes it unnecessary, -2 turns down a connection that came second and -1 an
// unknown kind.
int DataChannel::onConnected(int kind, int mode, const char* address, unsigned short port)
{
    switch (kind)
    {
    case CONN_TYPE_PEER:
        if (mFwdFlow == 0 && mConnected)
            return -2;
        // Until the direct login succeeds mCurrentMode keeps the relay's value, because onAuth()
        // recognises the switch by finding 256 or 512 there.
        if (mConnected)
        {
            // Already connected through the relay: the switch happens once this login succeeds.
            if (!mNoDeviceLogin)
                return 0;
            mCurrentMode = mode;
            stopFlowFwd(false);
            postConnectedMessage(kWhatOnModeChanged, mode, address, port);
            return 2;
        }
        break;
    case CONN_TYPE_FWD:
        if (mConnected)
        {
            stopFlowFwd(false);
            return -2;
        }
        break;
    case CONN_TYPE_DS:
        // The DS branch leaves mPeerAddress and mPeerPort alone; the code after the switch fills
        // them for the peer and the relay only.
        mCurrentMode = mode;
        mConnected = true;
        postConnectedMessage(kWhatOnConnected, mode, address, port);
        return 0;
    default:
        return -1;
    }
    mCurrentMode = mode;
    mConnected = true;
    mPeerPort = port;
    std::memset(mPeerAddress, 0, sizeof mPeerAddress);
    if (address != nullptr)
        std::strncpy(mPeerAddress, address, sizeof mPeerAddress - 1);
    postConnectedMessage(kWhatOnConnected, mode, address, port);
    return mNoDeviceLogin ? 2 : 0;
}

void DataChannel::takeLoginAnswer(const sp<IConnChannel>& strategy)
{
    sp<ZelkLoginHelper> login = strategy != nullptr ? strategy->getLoginHelper() : sp<ZelkLoginHelper>();
    if (login == nullptr)
        return;
    _TLV_V_DeviceInfo info;
    if (login->haveDeviceInfo(&info))
    {
        static_assert(sizeof(info) == sizeof(mDeviceInfo), "device information record");
        std::memcpy(mDeviceInfo, &info, sizeof mDeviceInfo);
        mDeviceInfoValid = true;
    }
    postAuthorized(1, mLoginPermit);
    _TLV_V_StreamDataFormat format;
    if (login->haveStreamFormat(&format))
    {
        static_assert(sizeof(format) == sizeof(mStreamFormat), "stream format record");
        std::memcpy(mStreamFormat, &format, sizeof mStreamFormat);
        // mIOCtrl needs its own copy as a base, because playback answers later replace only part
        // of the format.
        if (mIOCtrl != nullptr)
            mIOCtrl->setStreamFormat(&format);
        post(kWhatOnStreamFormat);
    }
}

void DataChannel::onLoggedIn(const sp<IConnChannel>& strategy, const sp<Connection>& connection,
                             int64_t nowUs)
{
    // Buffers and counters of the connection before are emptied ahead of startReading(), so that
    // no old bytes are joined to the new stream.
    mRemainder.clear();
    mLastDataUs = nowUs;
    // Moves the start of the early-loss window to the login: readClosed() measures kEarlyLossUs
    // from here, so a slow connect does not count towards it.
    mRestartUs = nowUs;
    mRateSecondUs = nowUs;
    mTotalBytes = 0;
    mSecondBytes = 0;
    if (mIOCtrl != nullptr)
        mIOCtrl->resetDataBuffer();
    if (mDS != nullptr)
        mDS->resetDataBuffer();
    mConnection = connection;
    mLoginState = 1;
    if (!mNoDeviceLogin)
        takeLoginAnswer(strategy);
    startReading();
}

int DataChannel::onAuth(int kind, int result, const sp<Connection>& connection, int64_t nowUs)
{
    // 1 is success, 2 and above is a refusal whose number is passed on, and the rest is a failed
    // login. A result of 3 is stored in mLoginState as 3 and reported as kErrLoginRefused, while 0
    // and -1 both become kErrLoginFailed.
    const bool success = result == 1;
    const bool refused = result >= 2;
    if (kind == CONN_TYPE_PEER)
    {
        if (success)
        {
            // The relay's connection has to be closed while mConnection still holds it, as
            // onLoggedIn() overwrites the member. The comparison keeps a connection open that is
            // already the current one.
            if (mConnection != nullptr && mConnection != connection)
                closeCurrentConnection();
            stopFlowFwd(true);
            if (mCurrentMode == 256 || mCurrentMode == 512)
            {
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, ModeChanged, have auth", int(mId));
                mCurrentMode = mPeer->getConnectMode();
                postConnectedMessage(kWhatOnModeChanged, mPeer->getConnectMode(), mPeer->getPeerAddress(),
                                     mPeer->getPeerPort());
            }
            onLoggedIn(mPeer, connection, nowUs);
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, loginRs(%d)", int(mId), result);
            return 0;
        }
        if (!refused)
        {
            // While the relay runs, a failed direct login is only logged: the relay may still get
            // in, and the listener must not hear of a failure before that.
            if (mFwdFlow == 1)
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, flow lrs(%d) and stop.", int(mId),
                                    result);
            else if (mLoginState == 0)
            {
                mLoginState = kErrLoginFailed;
                postAuthorized(kErrLoginFailed, mLoginPermit);
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, lrs(%d)", int(mId), result);
            }
            onDisconnected(CONN_TYPE_PEER, kErrLoginFailed);
            return -1;
        }
        if (mLoginState == 1)
        {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "fwd lrs(succ), flow lrs(%d)", result);
            return -1;
        }
        // A refusal ends the relay attempt too. That puts mFwdFlow to -1, so the onDisconnected()
        // call below does report.
        stopFlowFwd(true);
        if (mLoginState == 0)
        {
            mLoginState = result;
            postAuthorized(result, mLoginPermit);
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, lrs(%d)", int(mId), result);
        }
        onDisconnected(CONN_TYPE_PEER, kErrLoginRefused);
        return -1;
    }
    if (kind == CONN_TYPE_FWD)
    {
        if (mLoginState > 0)
        {
            mFwdFlow = -1;
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, flow have login", int(mId));
            return -1;
        }
        if (success)
        {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, fwd lrs(%d)", int(mId), result);
            // The direct attempt is not stopped here: if its login succeeds later, the peer branch
            // above closes this connection and switches over.
            onLoggedIn(mFwd, connection, nowUs);
            return 0;
        }
        stopFlowP2P(true);
        mLoginState = refused ? result : kErrLoginFailed;
        postAuthorized(mLoginState, mLoginPermit);
        __android_log_print(ANDROID_LOG_DEBUG, kTag,
                            refused ? "id: %d, fwd lrs(%d)" : "id: %d, fwd lrs(%d) and stop flow.", int(mId),
                            result);
        onDisconnected(CONN_TYPE_FWD, refused ? kErrLoginRefused : kErrLoginFailed);
        return -1;
    }
    if (kind == CONN_TYPE_DS)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, ds lrs(%d)", int(mId), result);
        if (success)
        {
            onLoggedIn(mDS, connection, nowUs);
            return 0;
        }
        mLoginState = refused ? result : kErrLoginFailed;
        postAuthorized(mLoginState, mLoginPermit);
        onDisconnected(CONN_TYPE_DS, refused ? kErrLoginRefused : kErrLoginFailed);
        return -1;
    }
    return -1;
}

void DataChannel::onConnectFailed(int kind, int flow, int code)
{
    if (mSpecifiedMode != 0)
    {
        report(kErrSpecifiedModeFailed);
        return;
    }
    if (kind == CONN_TYPE_PEER)
    {
        if (flow == CONNECTING_FLOW_LAN)
        {
            // Leaves the LAN list before the report goes out, since handling that report may start
            // the channel again and ask deviceInLan() anew.
            removeFromLanList();
            onDisconnected(CONN_TYPE_PEER, kErrLanFailed);
        }
        else if (flow == CONNECTING_FLOW_PRECONNECT && !mPreconnectRequested)
        {
            // The first failure asks for a new pre-connection and looks at the result after 2 s;
            // the flag sends a second failure to the relay. onRestart() clears it.
            if (mDevice != nullptr)
                mService->postPreconnectTask(mDevice, 1);
            mPreconnectRequested = true;
            post(kWhatAutoMode, kPreconnectRetryUs);
        }
        else
            post(kWhatFwdFlow);
        return;
    }
    if (kind == CONN_TYPE_FWD)
    {
        if (flow == CONNECTING_FLOW_FWD)
            onDisconnected(CONN_TYPE_FWD, code);
        else if (flow != CONNECTING_FLOW_FWD_OTHER)
            report(code);
        return;
    }
    // A DS server that cannot be reached is the end of this way: the channel says so instead of
    // waiting for ever.
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "ds here");
    onDisconnected(CONN_TYPE_DS, code);
}

// Closes one way and normally reports only if the other is not running. Say both run on a
// reconnectable channel: the direct one fails, mPeerFlow becomes -1 and mFwdFlow is 1, so nothing
// goes out; when the relay fails too, mPeerFlow is no longer 1 and the code is reported. A DS
// failure, or any failure on a channel that is not reconnectable, is reported at once.
void DataChannel::onDisconnected(int kind, int code)
{
    bool doReport = true;
    if (kind == CONN_TYPE_PEER)
    {
        mPeerFlow = -1;
        doReport = mFwdFlow != 1;
    }
    else if (kind == CONN_TYPE_FWD)
    {
        mFwdFlow = -1;
        doReport = mPeerFlow != 1;
    }
    if (!mReconnectable)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, report: %d", int(mId), 1);
        doReport = true;
    }
    else
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, report: %d", int(mId), int(doReport));
    if (doReport)
        report(code);
}

// Message 12.
void DataChannel::onDisconnectedMsg(int code)
{
    if (!mStarted)
        return;
    if (mDevice != nullptr && !mDevice->isIPMode())
        mService->removeDevice(mDevice);
    // The first failure of a reconnectable channel does not reach the listener's onDisconnected()
    // but leads to one new start with a fresh lookup. While the flag stays set, later failures are
    // passed on, once per attempt.
    if (mRestartedThroughService || !mReconnectable || mDeviceDropped)
    {
        if (!mDisconnectReported)
        {
            mDisconnectReported = true;
            if (mListener != nullptr)
                mListener->onDisconnected(code);
            if (std::strcmp(mGid, "0") != 0)
                mService->addGID(mGid);
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, kWhatDisconnected(%d)", int(mId), code);
        }
        return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, reconnLBS --- kWhatDisconnected(%d)", int(mId),
                        code);
    // Set before onStart(), which can post a report of its own when the lookup cannot start; that
    // one must reach the listener rather than begin another round.
    mRestartedThroughService = true;
    stopAllConnecting();
    onStart();
}

void DataChannel::readClosed(int code)
{
    stopAllConnecting();
    if (mLoginState != 1)
    {
        report(code);
        return;
    }
    if (ALooper::GetNowUs() - mRestartUs < kEarlyLossUs)
    {
        report(kErrEarlyLoss);
        return;
    }
    if (!mReconnectable || mDeviceDropped)
    {
        report(code);
        return;
    }
    // The modes up to 8 include 2 and 4, which openPeerLan() uses. The old LAN entry goes, so that
    // the wait ends when the device is found anew; other modes get no budget and restart after the
    // first 2 s.
    if (mCurrentMode <= 8)
    {
        removeFromLanList();
        mReconnectBudgetMs = kReconnectSearchMs;
    }
    else
        mReconnectBudgetMs = 0;
    mReconnecting = true;
    if (mListener != nullptr)
        mListener->onReConnecting();
    post(kWhatReconnectWait, kReconnectDelayUs);
}

// Message 5.
void DataChannel::onReconnectWait()
{
    if (!mStarted || mDeviceDropped)
        return;
    // Each pass takes 200 ms off the budget: with 1000 left, five passes would poll and the sixth
    // would restart. The restart follows whether the device was found or the time ran out, and the
    // mode is then chosen afresh.
    if (mReconnectBudgetMs > 0)
    {
        mReconnectBudgetMs -= kReconnectPollMs;
        if (!deviceInLan())
        {
            post(kWhatReconnectWait, kReconnectPollUs);
            return;
        }
    }
    post(kWhatRestart, kRestartSoonUs);
}

// Message 9.
void DataChannel::onPreRestart()
{
    if (!mStarted)
        return;
    stopAllConnecting();
    mReconnecting = false;
    post(kWhatRestart, kPreRestartUs);
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, onPreReStart", int(mId));
}

void DataChannel::stopFlowP2P(bool withStrategy)
{
    mPeerFlow = -1;
    if (withStrategy && mPeer != nullptr)
        mPeer->stopChnConnecting();
}

// With withStrategy false only the flag changes and mFwd is not told to stop; onConnected() uses
// that form and answers through its return value.
void DataChannel::stopFlowFwd(bool withStrategy)
{
    mFwdFlow = -1;
    if (withStrategy && mFwd != nullptr)
        mFwd->stopChnConnecting();
}
} // namespace tarvik
