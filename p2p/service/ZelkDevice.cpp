/*
 * Keeps the state of one device's lookup: the step it has reached, its last status, the server
 * records found for it and a ready pre-connection. Records are reference-counted and swapped
 * whole, so a reader can go on using the one it fetched after a newer one is stored. Steps, status
 * and counters are atomics, while values of several fields, such as the push server and the
 * pre-connection, are copied in and out under the lock. The mode stored with a pre-connection
 * decides which getter reports it.
 */
#include "ZelkDevice.h"

#include "futils.h"

#include "p2p/foundation/ALooper.h"

#include <cstring>

namespace tarvik
{
namespace
{
// A server record of the device is replaced whole under the device lock, together with the flag that
// says whether it is known; readers take their own reference under the same lock.
template <typename T>
void storeRecord(Mutex& lock, sp<T>& slot, std::atomic<bool>& known, bool have, const sp<T>& record)
{
    // The flag is atomic so that the have...() getters can read it without the lock. A caller that
    // tests the flag and then fetches the record can still get null, because the record may be
    // replaced between the two calls.
    Mutex::Autolock guard(lock);
    slot = record;
    known = have;
}

template <typename T> sp<T> loadRecord(Mutex& lock, const sp<T>& slot)
{
    Mutex::Autolock guard(lock);
    return slot;
}
} // namespace

// textMax bounds the read of a source that may lack a terminator, and size - 1 leaves room for the
// one written here. With size 16 and a text of 20 characters, n stops at 15 and the last byte is
// zeroed. The copy is a memmove, so text may overlap field.
void copyTextField(char* field, size_t size, const char* text, size_t textMax)
{
    if (field == nullptr || size == 0)
        return;
    size_t n = 0;
    if (text != nullptr)
    {
        const size_t limit = std::min(size - 1, textMax);
        while (n < limit && text[n] != '\0')
            ++n;
    }
    if (n > 0)
        std::memmove(field, text, n);
    std::memset(field + n, 0, size - n);
}

void copyTextField(char* field, size_t size, const char* text)
{
    // size - 1 is the smaller limit here, so the source must be terminated or have at least size -
    // 1 readable bytes.
    copyTextField(field, size, text, size);
}

void LanDevice::setParams(const char* address, uint16_t udtPort, uint16_t tcpPort)
{
    copyTextField(mAddr, sizeof(mAddr), address);
    mUdtPort = udtPort;
    mTcpPort = tcpPort;
}

// Only the field for the detected kind is written and the other keeps its old content, so
// mAddrKind must be checked before either is read. A domain name is cut to 63 characters.
void RaskSvrInfo::setRaskSvrAddr(const char* address, uint16_t port)
{
    if (isDottedIPv4(address))
    {
        copyTextField(mTcpAddr, sizeof(mTcpAddr), address);
        mAddrKind = ADDR_IPV4;
    }
    else
    {
        copyTextField(mDomain, sizeof(mDomain), address);
        mAddrKind = ADDR_DOMAIN;
    }
    mTcpPort = port;
    mSetTimeUs = ALooper::GetNowUs();
}

void RaskSvrInfo::setRaskUDPAddr(const char* address, uint16_t port)
{
    copyTextField(mUdpAddr, sizeof(mUdpAddr), address);
    mUdpPort = port;
}

void DevConnInfo::setParams(int32_t status, int32_t mode, const char* address, uint16_t port)
{
    mStatus = status;
    mMode = mode;
    copyTextField(mAddr, sizeof(mAddr), address);
    mPort = port;
}

// The constructor is private, so devices are made here. mGid is written before the device is
// handed out and not changed afterwards, which lets getGid return a bare pointer without the lock.
sp<ZelkDevice> ZelkDevice::Create(const char* gid)
{
    if (gid == nullptr || gid[0] == '\0')
        return nullptr;
    sp<ZelkDevice> device = new ZelkDevice();
    copyTextField(device->mGid, sizeof(device->mGid), gid, kGidMax);
    return device;
}

ZelkDevice::~ZelkDevice() = default;

void ZelkDevice::setNextFlow(int32_t flow)
{
    // exchange returns the step being left, so moving from FLOW_LBS to FLOW_DNS leaves 2 in
    // mPrevFlow and 3 in mCurrentFlow.
    mPrevFlow = mCurrentFlow.exchange(flow);
}

void ZelkDevice::setDevState(int32_t state)
{
    mDevState = state;
    if (state < 0)
        ++mFailureCount;
    else if (state > 0)
        mFailureCount = 0;
}

bool ZelkDevice::reconnLBS() const
{
    // The count covers every negative state, not just -2. With state -2 reported six times in a
    // row, the answer is true at counts 2, 3 and 6 and false at 1, 4 and 5.
    const int32_t count = mFailureCount;
    return (count == 2 || count % 3 == 0) && mDevState == -2;
}

bool ZelkDevice::diffFlow() const
{
    if (isIPMode())
        return false;
    // True while neither the previous nor the current step is past FLOW_RASK (4). Going from
    // FLOW_RASK to FLOW_END makes it false, since 5 is above the limit.
    return mPrevFlow <= FLOW_RASK && mCurrentFlow <= FLOW_RASK;
}

bool ZelkDevice::isIPMode() const
{
    return std::strcmp(mGid, "0") == 0;
}

void ZelkDevice::setLanDevice(bool have, const sp<LanDevice>& lan)
{
    storeRecord(mLock, mLanDevice, mHaveLanDevice, have, lan);
}

sp<LanDevice> ZelkDevice::getLanDevice() const
{
    return loadRecord(mLock, mLanDevice);
}

void ZelkDevice::setRaskSvrInfo(bool have, const sp<RaskSvrInfo>& info)
{
    storeRecord(mLock, mRaskSvrInfo, mHaveRaskSvrInfo, have, info);
}

sp<RaskSvrInfo> ZelkDevice::getRaskSvrInfo() const
{
    return loadRecord(mLock, mRaskSvrInfo);
}

void ZelkDevice::setDevConnInfo(bool have, const sp<DevConnInfo>& info)
{
    storeRecord(mLock, mDevConnInfo, mHaveDevConnInfo, have, info);
}

sp<DevConnInfo> ZelkDevice::getDevConnInfo() const
{
    return loadRecord(mLock, mDevConnInfo);
}

void ZelkDevice::setFwdSvrInfo(bool have, const sp<DevConnInfo>& info)
{
    storeRecord(mLock, mFwdSvrInfo, mHaveFwdSvrInfo, have, info);
}

sp<DevConnInfo> ZelkDevice::getFwdSvrInfo() const
{
    return loadRecord(mLock, mFwdSvrInfo);
}

void ZelkDevice::setNonRaskSvrInfo()
{
    // Drops only the device's own reference; a reader that fetched the record earlier keeps it
    // alive.
    setRaskSvrInfo(false, nullptr);
}

void ZelkDevice::setNonDevConnInfo()
{
    setDevConnInfo(false, nullptr);
}

void ZelkDevice::setNonFwdSvrInfo()
{
    setFwdSvrInfo(false, nullptr);
}

void ZelkDevice::addPushServerInfo(const tagPushSvrInfo& info)
{
    Mutex::Autolock lock(mLock);
    // The source size is passed as the limit, so an ip array filled without a terminator is not
    // read past its end.
    copyTextField(mPushSvr.ip, sizeof(mPushSvr.ip), info.ip, sizeof(info.ip));
    mPushSvr.port = info.port;
}

void ZelkDevice::getPushSvrInfo(tagPushSvrInfo& out) const
{
    Mutex::Autolock lock(mLock);
    out = mPushSvr;
}

void ZelkDevice::setNonPushServerInfo()
{
    Mutex::Autolock lock(mLock);
    // The push server has no flag of its own: an empty ip and port 0 stand for none.
    std::memset(&mPushSvr, 0, sizeof(mPushSvr));
}

void ZelkDevice::clearPunchInfo()
{
    std::memset(&mPunchInfo, 0, sizeof(mPunchInfo));
}

int ZelkDevice::getLanDeviceAddr(int mode, char* buffer, int length, uint16_t* port) const
{
    Mutex::Autolock lock(mLock);
    // On -1 the caller's buffer and port are left untouched. Either output may be null when it is
    // not wanted.
    if (!mHaveLanDevice || mLanDevice == nullptr)
        return -1;
    if (buffer != nullptr && length > 0)
        copyTextField(buffer, size_t(length), mLanDevice->mAddr, sizeof(mLanDevice->mAddr));
    if (port != nullptr)
        *port = mode == CONN_MODE_LAN_UDT ? mLanDevice->mUdtPort : mLanDevice->mTcpPort;
    return 0;
}

void ZelkDevice::setUDPPreConnectRs(const sp<Connection1>& socket, int mode, const char* address,
                                    uint16_t port)
{
    Mutex::Autolock lock(mLock);
    // Socket, mode, port and address change under one lock, so a getter cannot pair the socket of
    // one result with the address of another.
    mPreSocket = socket;
    mPreMode = mode;
    mPrePort = port;
    copyTextField(mPreAddr, sizeof(mPreAddr), address);
}

void ZelkDevice::setTCPPreConnectRs(int mode, const char* address, uint16_t port)
{
    Mutex::Autolock lock(mLock);
    // Dropping the socket makes the UDP getters report nothing once a TCP result has replaced the
    // UDP one.
    mPreSocket.clear();
    mPreMode = mode;
    mPrePort = port;
    copyTextField(mPreAddr, sizeof(mPreAddr), address);
}

void ZelkDevice::clearPreConnection()
{
    Mutex::Autolock lock(mLock);
    // Clearing the mode and the socket is enough: the getters test these first, so the old port
    // and address are not handed out.
    mPreMode = 0;
    mPreSocket.clear();
}

bool ZelkDevice::haveUDPConnection() const
{
    Mutex::Autolock lock(mLock);
    return mPreSocket != nullptr;
}

bool ZelkDevice::haveUDPPreConnection(sp<Connection1>& socket) const
{
    Mutex::Autolock lock(mLock);
    if (mPreSocket == nullptr)
        return false;
    socket = mPreSocket;
    return true;
}

bool ZelkDevice::haveUDPPreConnectRs(sp<Connection1>& socket, int* mode, char* address, int length,
                                     uint16_t* port) const
{
    Mutex::Autolock lock(mLock);
    // Stricter than haveUDPPreConnection, which looks at the socket alone: a socket stored with
    // CONN_MODE_LAN_UDT is reported there but not here.
    const bool udpMode =
        mPreMode == CONN_MODE_SAME_NAT || mPreMode == CONN_MODE_PUNCH_1 || mPreMode == CONN_MODE_PUNCH_2;
    if (!udpMode || mPreSocket == nullptr)
        return false;
    socket = mPreSocket;
    if (mode != nullptr)
        *mode = mPreMode;
    if (address != nullptr && length > 0)
        copyTextField(address, size_t(length), mPreAddr, sizeof(mPreAddr));
    if (port != nullptr)
        *port = mPrePort;
    return true;
}

bool ZelkDevice::haveTCPPreConnectRs(int* mode, char* address, int length, uint16_t* port) const
{
    Mutex::Autolock lock(mLock);
    // A LAN TCP mode does not count, and port 0 means there is no usable result.
    if (mPreMode != CONN_MODE_RASK_TCP || mPrePort == 0)
        return false;
    if (mode != nullptr)
        *mode = CONN_MODE_RASK_TCP;
    if (address != nullptr && length > 0)
        copyTextField(address, size_t(length), mPreAddr, sizeof(mPreAddr));
    if (port != nullptr)
        *port = mPrePort;
    return true;
}
} // namespace tarvik
