// One media and command link to one channel of one device: it finds a way to the device (LAN, punched
// UDP, TCP, a forward relay or a DS server), logs in, reads the device's KWMP stream and hands what
// arrives to its listener. Every state change and every listener callback runs on the channel's own
// looper thread ("ZelkDChannel"); waits are delayed looper messages on the monotonic clock.
#pragma once

#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/AHandlerReflector.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"
#include "p2p/service/OnDataChannelListener.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarvik
{
class Connection;
class ConnChannelDS;
class ConnChannelFWD;
class ConnChannelPeer;
class DataChannelIOCtrl;
class IConnChannel;
class ZelkDevice;
class ZelkService;

// The strategy kinds a channel is told about.
enum ConnType
{
    CONN_TYPE_PEER = 1,
    CONN_TYPE_FWD = 2,
    CONN_TYPE_DS = 4,
};

class ZELKIO_EXPORT DataChannel : public RefBase
{
public:
    // Codes handed to onDisconnected beside the lookup's and the strategies' own.
    enum ErrorCode
    {
        kErrLookupStart = -12,
        kErrLoginFailed = -10,
        kErrLoginRefused = -20,
        kErrNoNetwork = -5400,
        kErrReadFailed = 0,
        kErrLanFailed = 5110,
        kErrModeImpossible = 5555,
        kErrSpecifiedModeFailed = 5556,
        kErrEarlyLoss = 5530,
        kErrNoData = 5540,
    };

    // Message 24 runs such a function on the looper with the message's "pobj" and "pcmd".
    using ProxyFunction = void (*)(const sp<RefBase>& object, int command);

    static sp<DataChannel> Create(const sp<ZelkService>& service, unsigned int id);
    ~DataChannel() override;

    // Configuration: -1 without effect while the channel is started, else 0.
    int setSpecifiedMode(int mode);
    int setReconnectable(bool on);
    int setModeChangeable(bool on);
    int setAuthMode(int mode);
    int setDataChannelListener(OnDataChannelListener* listener);
    // Forgets the listener of a stopped channel, once no callback to it is running; -1 while started.
    int detachListener();

    // 1 when started or already set, -1 for an invalid GID, 0 stored.
    int setMetaData(const char* gid, int gidLength, const char* user, int userLength, const char* password,
                    int passwordLength, int channel, int streamType, int dataType);
    int setMetaData2(const char* address, unsigned short port, const char* user, int userLength,
                     const char* password, int passwordLength, int channel, int streamType, int dataType);

    // -1 without metadata, -2 when the service is not started, else 0.
    int start();
    // Waits at most 2 s for the looper to stop the channel, then completes the stop itself; 0.
    int stop();
    int reStart();

    sp<DataChannelIOCtrl> getIOCtrl();
    int getChannelNO() const { return mChannelNo; }
    int getStreamType() const { return mStreamType; }
    int getDataType() const { return mDataType; }
    int getPlayBackStreamType();
    int getDeviceInfo(void* out72);
    uint32_t getId() const { return mId; }
    // The connect mode in use (1024 over a DS server).
    int getConnectMode() const { return mCurrentMode.load(); }
    bool isStarted() const { return mStarted.load(); }

    // 0 written or queued, -1 not sent (not started, not connected, or a remainder still pending).
    int sendData(const unsigned char* data, unsigned int length);
    int sendData2(unsigned short type, const unsigned char* value, unsigned short length);
    int sendAliveReq();
    int sendDsData(sp<ABuffer>& packet);
    void postProxyMessage(const sp<AMessage>& message, long long delayUs);
    void SetDevDisconn(bool dropped, int code);
    void onClose();
    bool startBackgroundMode();

    // ---- called by the connection strategies, on the looper thread ----
    // 0 log in, 2 treat as logged in, negative drop the connection.
    int onConnected(int kind, int mode, const char* address, unsigned short port);
    // 0 keep the connection, non-zero stop the strategy.
    int onAuth(int kind, int result, const sp<Connection>& connection, int64_t nowUs);
    void onConnectFailed(int kind, int flow, int code);
    void onDisconnected(int kind, int code);
    void onDSData(const uint8_t* data, uint32_t length);
    void setLoginPermit(int permit) { mLoginPermit = permit; }
    // The network type of the service's environment; -1 means no network.
    int networkTypeOfService();
    void post(uint32_t what, int64_t delayUs = 0);

    const char* getUser() const { return mUser; }
    const char* getPassword() const { return mPassword; }
    const char* getGid() const { return mGid; }
    int getLoginTimeMs() const { return mLoginTimeMs; }
    bool isReconnecting() const { return mReconnecting; }
    bool preconnectRequested() const { return mPreconnectRequested; }
    bool needDeviceLogin() const { return !mNoDeviceLogin; }
    sp<ZelkService> getService() const;
    sp<ZelkDevice> getDevice();

    void onMessageReceived(const sp<AMessage>& msg);

    enum
    {
        kWhatStart = 1,
        kWhatStop = 2,
        kWhatSpecifiedMode = 3,
        kWhatAutoMode = 4,
        kWhatReconnectWait = 5,
        kWhatFwdFlow = 6,
        kWhatSendRemainder = 7,
        kWhatRead = 8,
        kWhatPreRestart = 9,
        kWhatRestart = 10,
        kWhatCloseTest = 11,
        kWhatDisconnected = 12,
        kWhatPeerConnectCheck = 13,
        kWhatPeerLogin = 14,
        kWhatFwdOpen = 15,
        kWhatFwdConnectCheck = 16,
        kWhatFwdLogin = 17,
        kWhatDSConnectCheck = 18,
        kWhatDSLogin = 19,
        kWhatOnStreamFormat = 20,
        kWhatOnAuthorized = 21,
        kWhatOnConnected = 22,
        kWhatOnModeChanged = 23,
        kWhatRunFunction = 24,
    };

    static constexpr int kLoginTimeMs = 12000;
    static constexpr int64_t kNoDataTimeoutUs = 32000000;
    static constexpr int64_t kFwdInParallelUs = 4000000;
    static constexpr int kReconnectSearchMs = 10000;
    static constexpr int64_t kEarlyLossUs = 2000000;

private:
    DataChannel(const sp<ZelkService>& service, unsigned int id);

    void storeParams(const char* gid, int gidLength, const char* user, int userLength, const char* password,
                     int passwordLength, int channel, int streamType, int dataType);
    int writeLocked(const unsigned char* data, unsigned int length);
    // Sizes the KWMP parser's buffer for the stream type.
    void sizeParserBuffer();
    void onStart();
    void onStopSteps();
    // Every connecting strategy stops and the current connection closes; the channel reads no more.
    void stopAllConnecting();
    void closeCurrentConnection();
    void onRestart();
    void onAutoMode();
    void onSpecifiedMode();
    void onSelectConnMode();
    void openPeerLan(int mode);
    bool openPeerUdp();
    bool openPeerTcp();
    bool haveDSRecord(char* address, size_t size, uint16_t* port);
    bool openDS();
    bool deviceInLan();
    void removeFromLanList();
    void onFwdFlow();
    void onSendRemainder();
    void onRead(int32_t generation);
    void onReconnectWait();
    void onPreRestart();
    void onDisconnectedMsg(int code);
    void readClosed(int code);
    void startReading();
    void report(int code);
    void stopFlowP2P(bool withStrategy);
    void stopFlowFwd(bool withStrategy);
    int reportedMode(int mode) const;
    void postConnectedMessage(uint32_t what, int mode, const char* address, unsigned short port);
    void postAuthorized(int result, int permit);
    void takeLoginAnswer(const sp<IConnChannel>& strategy);
    void onLoggedIn(const sp<IConnChannel>& strategy, const sp<Connection>& connection, int64_t nowUs);

    sp<AHandlerReflector<DataChannel>> mReflector;
    sp<ALooper> mLooper;
    ALooper::handler_id mHandlerId = 0;

    // Everything below is owned by the looper thread, except where the channel mutex is named.
    sp<ZelkService> mService;
    OnDataChannelListener* mListener = nullptr; // set under mLock before start
    sp<ZelkDevice> mDevice;                     // under mLock
    sp<Connection> mConnection;                 // under mLock
    sp<ABuffer> mRemainder;                     // under mLock
    sp<DataChannelIOCtrl> mIOCtrl;              // under mLock
    sp<ConnChannelPeer> mPeer;
    sp<ConnChannelFWD> mFwd;
    sp<ConnChannelDS> mDS;

    int64_t mLastDataUs = 0;
    int64_t mRestartUs = 0;
    int64_t mRateSecondUs = 0;
    uint64_t mTotalBytes = 0;
    uint32_t mSecondBytes = 0;

    const uint32_t mId;
    int mSpecifiedMode = 0;
    std::atomic<int> mCurrentMode{0};
    int mLoginState = 0;
    int mReconnectBudgetMs = 0;
    const int mLoginTimeMs = kLoginTimeMs;
    const int64_t mNoDataTimeoutUs = kNoDataTimeoutUs;
    int mFwdFlow = 0;  // 0 idle, 1 running, -1 stopped
    int mPeerFlow = 0; // likewise
    bool mPreconnectRequested = false;

    int mChannelNo = 0;
    int mStreamType = 0;
    int mDataType = 0;
    uint8_t mDeviceInfo[72] = {};
    uint8_t mStreamFormat[40] = {};
    int32_t mReadGeneration = 0;
    std::atomic<android_thread_id_t> mLooperThreadId{-1};
    bool mDeviceInfoValid = false; // with mDeviceInfo under mLock

    uint16_t mPeerPort = 0;
    char mPeerAddress[128] = {};
    char mGid[33] = {};
    char mUser[33] = {};     // 32 bytes on the wire, one more for the terminator
    char mPassword[17] = {}; // 16 bytes on the wire

    bool mMetaDataSet = false;
    bool mConnected = false;
    bool mReading = false;
    bool mReconnectable = true;
    bool mReconnecting = false;
    bool mModeChangeable = true;
    bool mRawMode = false;
    bool mNoDeviceLogin = false;
    bool mDisconnectReported = false;
    std::atomic<bool> mStarted{false};
    bool mRestartedThroughService = false;
    bool mDeviceDropped = false;

    int mLoginPermit = 0;
    Mutex mLock; // the channel mutex (recursive): configuration, start, stop, send and the looper's steps
    Condition mStopCondition;
};
} // namespace tarvik
