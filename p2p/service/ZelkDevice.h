// What the connection service knows about one device (by cloud ID, GID) and what the LAN search, the
// LBS and the Rask server said about it. One ZelkDevice per GID lives in the service's map and in every
// task, data channel or connection that holds it.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"
#include "p2p/transport/Connection1.h"

#include <atomic>
#include <cstdint>

namespace tarvik
{
// How a pre-connection (or a data channel) reaches the device. Data channels add higher values.
enum ConnectMode
{
    CONN_MODE_NONE = 0,
    CONN_MODE_LAN_UDT = 2,   // reliable UDP to the LAN address found by the LAN search
    CONN_MODE_LAN_TCP = 4,   // TCP to the LAN address found by the LAN search
    CONN_MODE_SAME_NAT = 8,  // reliable UDP to the LAN address named by the UDP server
    CONN_MODE_RASK_TCP = 16, // TCP to the address and port from the Rask server
    CONN_MODE_PUNCH_1 = 64,  // punched UDP, punch mode 1
    CONN_MODE_PUNCH_2 = 128, // punched UDP, punch mode 2
};

// Steps of a device's lookup flow.
enum SearchFlow
{
    FLOW_NEW = 0,
    FLOW_START = 1,
    FLOW_LBS = 2,
    FLOW_DNS = 3,
    FLOW_RASK = 4,
    FLOW_END = 5,
    FLOW_PRECONNECT = 6,
    FLOW_FINISHED = 7,
};

using ConnErrCode = int32_t;

constexpr size_t kGidMax = 32;        // characters of a GID
constexpr size_t kAddrTextSize = 128; // address text fields (with terminator)
constexpr uint16_t kRaskUdpPort = 28678;

// Copies text into a fixed field of `size` bytes: at most size - 1 characters, always terminated, and
// the rest of the field zeroed. A null text gives an empty field.
ZELKIO_EXPORT void copyTextField(char* field, size_t size, const char* text);
ZELKIO_EXPORT void copyTextField(char* field, size_t size, const char* text, size_t textMax);

class ZELKIO_EXPORT LanDevice : public RefBase
{
public:
    LanDevice() = default;
    void setParams(const char* address, uint16_t udtPort, uint16_t tcpPort);

    uint16_t mUdtPort = 0;
    uint16_t mTcpPort = 0;
    char mAddr[kAddrTextSize] = {};
};

class ZELKIO_EXPORT RaskSvrInfo : public RefBase
{
public:
    enum AddrKind
    {
        ADDR_IPV4 = 1,
        ADDR_DOMAIN = 2,
    };
    RaskSvrInfo() = default;
    // A dotted IPv4 text goes to the TCP address (kind 1), anything else to the domain name (kind 2).
    void setRaskSvrAddr(const char* address, uint16_t port);
    void setRaskUDPAddr(const char* address, uint16_t port);

    char mTcpAddr[kAddrTextSize] = {};
    char mDomain[64] = {};
    char mUdpAddr[kAddrTextSize] = {};
    uint16_t mTcpPort = 0;
    uint16_t mUdpPort = 0;
    int32_t mAddrKind = 0;
    int64_t mSetTimeUs = 0;
};

class ZELKIO_EXPORT DevConnInfo : public RefBase
{
public:
    DevConnInfo() = default;
    void setParams(int32_t status, int32_t mode, const char* address, uint16_t port);

    int32_t mStatus = -1;
    int32_t mMode = 0;
    uint16_t mPort = 0;
    char mAddr[kAddrTextSize] = {};
};

struct tagPushSvrInfo
{
    char ip[32];
    uint16_t port;
};
static_assert(sizeof(tagPushSvrInfo) == 34, "push server record");

// The body of the Rask UDP server's punch answer as the device keeps it.
struct PunchInfo
{
    uint8_t server[32]; // as the server sends them
    char clientExtIp[16];
    char deviceExtIp[16];
    char deviceLanIp[16];
    uint16_t clientExtPort;
    uint16_t deviceExtPort;
    uint16_t deviceLanPort;
    uint8_t reserved[2];
};
static_assert(sizeof(PunchInfo) == 88, "punch info");

class ZELKIO_EXPORT ZelkDevice : public RefBase
{
public:
    // Null for a null or empty GID; at most 32 characters are kept.
    static sp<ZelkDevice> Create(const char* gid);
    ~ZelkDevice() override;

    const char* getGid() const { return mGid; }
    int32_t getCurrentFlow() const { return mCurrentFlow; }
    int32_t getPrevFlow() const { return mPrevFlow; }
    void setNextFlow(int32_t flow);
    // A negative state counts a failure, a positive one resets the count, 0 leaves it.
    void setDevState(int32_t state);
    int32_t getDevState() const { return mDevState; }
    void setErrCode(ConnErrCode code) { mErrCode = code; }
    ConnErrCode getErrCode() const { return mErrCode; }
    int32_t getFailureCount() const { return mFailureCount; }
    // True when the Rask server keeps saying "status 2" and a fresh LBS query is due.
    bool reconnLBS() const;
    void incPauseTimes() { ++mPauseTimes; }
    void setPauseTimesNone() { mPauseTimes = 0; }
    bool needRestart() const { return mPauseTimes >= mPauseLimit; }
    int32_t getPauseTimes() const { return mPauseTimes; }
    bool diffFlow() const;
    bool isIPMode() const;

    void setLanDevice(bool have, const sp<LanDevice>& lan);
    sp<LanDevice> getLanDevice() const;
    bool haveLanDevice() const { return mHaveLanDevice; }
    void setRaskSvrInfo(bool have, const sp<RaskSvrInfo>& info);
    sp<RaskSvrInfo> getRaskSvrInfo() const;
    void setDevConnInfo(bool have, const sp<DevConnInfo>& info);
    sp<DevConnInfo> getDevConnInfo() const;
    void setFwdSvrInfo(bool have, const sp<DevConnInfo>& info);
    sp<DevConnInfo> getFwdSvrInfo() const;
    void setNonRaskSvrInfo();
    void setNonDevConnInfo();
    void setNonFwdSvrInfo();
    bool haveLbs() const { return mHaveLbs; }
    void setHaveLbs(bool have) { mHaveLbs = have; }
    bool haveRaskSvrInfo() const { return mHaveRaskSvrInfo; }
    bool haveDevConnInfo() const { return mHaveDevConnInfo; }
    bool haveFwdSvrInfo() const { return mHaveFwdSvrInfo; }

    void addPushServerInfo(const tagPushSvrInfo& info);
    void getPushSvrInfo(tagPushSvrInfo& out) const;
    void setNonPushServerInfo();

    // The punch info is written and read on the event-loop thread only.
    PunchInfo& punchInfo() { return mPunchInfo; }
    void clearPunchInfo();

    // -1 without a LAN device; else its address (bounded by length) and the reliable-UDP port for
    // mode 2, the TCP port for any other mode; 0.
    int getLanDeviceAddr(int mode, char* buffer, int length, uint16_t* port) const;

    void incClient() { ++mClientCount; }
    int32_t decClient() { return --mClientCount; }
    int32_t getClientCount() const { return mClientCount; }
    void setLastConnectedTime(int64_t us) { mLastConnectedTimeUs = us; }
    int64_t getLastConnectedTime() const { return mLastConnectedTimeUs; }

    void setUnableConnMode(int mode) { mUnableModes.fetch_or(mode); }
    void setEnableConnMode(int mode) { mUnableModes.fetch_and(~mode); }
    void clearConnmode() { mUnableModes = 0; }
    bool enableConnMode(int mode) const { return (mUnableModes & mode) == 0; }

    void setUDPPreConnectRs(const sp<Connection1>& socket, int mode, const char* address, uint16_t port);
    void setTCPPreConnectRs(int mode, const char* address, uint16_t port);
    void clearPreConnection();
    bool haveUDPConnection() const;
    bool haveUDPPreConnection(sp<Connection1>& socket) const;
    bool haveUDPPreConnectRs(sp<Connection1>& socket, int* mode, char* address, int length,
                             uint16_t* port) const;
    bool haveTCPPreConnectRs(int* mode, char* address, int length, uint16_t* port) const;
    int32_t getPreConnectMode() const { return mPreMode; }

    // The id of the lookup task that carries the device's flow now; completions of older tasks (one
    // superseded by a restart) no longer move the flow.
    void setCurrentTaskId(uint32_t id) { mCurrentTaskId = id; }
    uint32_t getCurrentTaskId() const { return mCurrentTaskId; }

private:
    ZelkDevice() = default;

    // Guards the records, the push server and the pre-connection result, which the event loop writes
    // while application and data-channel threads read them. Taken after the service lock, never before.
    mutable Mutex mLock;

    std::atomic<int32_t> mPauseTimes{0};
    int32_t mPauseLimit = 20;
    std::atomic<int32_t> mPrevFlow{FLOW_NEW};
    PunchInfo mPunchInfo{};
    sp<LanDevice> mLanDevice;
    sp<RaskSvrInfo> mRaskSvrInfo;
    sp<DevConnInfo> mDevConnInfo;
    sp<DevConnInfo> mFwdSvrInfo;
    tagPushSvrInfo mPushSvr{};
    sp<Connection1> mPreSocket;
    std::atomic<int32_t> mClientCount{0};
    std::atomic<int32_t> mCurrentFlow{FLOW_NEW};
    std::atomic<int64_t> mLastConnectedTimeUs{0};
    std::atomic<int32_t> mDevState{0};
    std::atomic<int32_t> mUnableModes{0};
    std::atomic<ConnErrCode> mErrCode{0};
    int32_t mPreMode = 0;
    uint16_t mPrePort = 0;
    char mPreAddr[kAddrTextSize] = {};
    char mGid[kGidMax + 1] = {};
    std::atomic<bool> mHaveLanDevice{false};
    std::atomic<bool> mHaveLbs{false};
    std::atomic<bool> mHaveRaskSvrInfo{false};
    std::atomic<bool> mHaveDevConnInfo{false};
    std::atomic<bool> mHaveFwdSvrInfo{false};
    std::atomic<int32_t> mFailureCount{0};
    std::atomic<uint32_t> mCurrentTaskId{0};
};
} // namespace tarvik
