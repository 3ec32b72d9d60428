// What the connection service knows about the local network: the type the application reports,
// whether punching is allowed, the local address, the external address as a Rask UDP server sees it,
// and the process-wide name server of the resolver.
#pragma once

#include "p2p/foundation/RefBase.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <atomic>
#include <cstdint>

namespace tarvik
{
class ZelkService;

enum NetType
{
    NET_NONE = -1,
    NET_MOBILE = 0,
    NET_WIFI = 1,
    NET_WIRED = 2,
};

class ZELKIO_EXPORT NetEnvironment : public RefBase
{
public:
    NetEnvironment(ZelkService* service, uint32_t id);
    ~NetEnvironment() override;

    int start();
    // Event-loop thread (or after the loop has ended).
    int stop();
    void setNetworkType(int type) { mNetworkType = type; }
    int getNetworkType() const { return mNetworkType; }
    bool isMobileNet() const { return mNetworkType == NET_MOBILE; }
    void setMayPunch(bool may) { mMayPunch = may; }
    bool mayPunch() const { return mMayPunch; }
    void setLocalIP(const char* text);
    // Copies the local address (at most length - 1 characters, terminated); -1 without one.
    int getLocalIP(char* buffer, int length) const;
    bool haveLocalIP() const { return mHaveLocalIP; }
    // Copies the external address; -1 while none was received.
    int getExtIP(char* buffer, int length) const;
    bool extIPReceived() const { return mExtIPReceived; }
    int setNetState(int bits, int on);
    int getNetState() const { return mNetState; }
    bool haveNetState(int bits) const { return (mNetState & bits) != 0; }

    static void setNameserver(const char* text);
    // -1 when the stored name server is not a dotted IPv4 address; else copies at most length - 1
    // characters, terminated, and returns 0.
    static int getNameserver(char* buffer, int length);

    // Event-loop thread: asks the first Rask server's UDP server for the external address.
    int requestExtIP();
    int networkChanged();

private:
    static void requestTimerHandler(void* data);
    static void incomingHandler(void* data, int mask);
    void onTimer();
    void onIncoming();
    void sendRequest();
    void closeSocket();

    ZelkService* mService;
    sp<Connection1> mSocket;    // event-loop thread
    TaskToken mTimer = nullptr; // event-loop thread
    uint32_t mId;
    int32_t mRemainingMs = 0;
    std::atomic<int32_t> mNetState{0};
    std::atomic<int32_t> mNetworkType{NET_WIFI};
    mutable Mutex mLock; // guards the address texts
    char mExtIP[16] = {};
    char mLocalIP[16] = {};
    std::atomic<bool> mHaveLocalIP{false};
    std::atomic<bool> mExtIPReceived{false};
    std::atomic<bool> mMayPunch{true};
    std::atomic<bool> mStarted{false};
};

extern "C" ZELKIO_EXPORT int have_nameserver(char* buffer, int length);
} // namespace tarvik
