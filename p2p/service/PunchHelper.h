// Opens a path through the NATs between the client and a device over UDP: asks the device's Rask UDP
// server for both sides' addresses, then has the server tell the device to punch toward the client
// while it punches itself, and reports the peer address that answered, or a failure, to its owner. One
// PunchHelper serves one pre-connection attempt; everything runs on the event-loop thread.
//
// The server's answers (0x2011, 0x3002) are taken only from the server's own address and port, and the
// device's punch packets (0x1008) only from an address reported for the device, so that nobody else can
// steer the pre-connection; every datagram is read only as far as it reaches.
#pragma once

#include "ZelkDevice.h"

#include "p2p/foundation/RefBase.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

// What the pre-connection hears from a PunchHelper (on the event-loop thread).
class ZELKIO_EXPORT PunchOwner
{
public:
    virtual ~PunchOwner() = default;
    virtual void onUdpSvrResponse(const char* gid, int result) = 0;
    virtual void onPunchResponse(const char* gid, int result, const sp<Connection1>& socket,
                                 const char* address, uint16_t port) = 0;
};

enum PunchFlow
{
    PUNCH_FLOW_NONE = 0,
    PUNCH_FLOW_SERVER = 1,
    PUNCH_FLOW_PUNCH = 2,
};

class ZELKIO_EXPORT PunchHelper : public RefBase
{
public:
    static constexpr int64_t kTickUs = 500000;
    static constexpr int64_t kBudgetUs = 10000000;
    static constexpr uint16_t kQuery = 0x2010;
    static constexpr uint16_t kQueryAnswer = 0x2011;
    static constexpr uint16_t kPunchRequest = 0x3001;
    static constexpr uint16_t kPunchAnswer = 0x3002;
    static constexpr uint16_t kDevicePunch = 0x1008;

    PunchHelper(ZelkService* service, PunchOwner* owner, uint32_t id);
    // For punching on an environment without a service (no local address known).
    PunchHelper(const sp<MyUsageEnvironment>& env, ZelkService* service, PunchOwner* owner, uint32_t id);
    ~PunchHelper() override;

    int start(const sp<ZelkDevice>& device, int unused = 0);
    int punch(int mode, int unused = 0);
    int stop(int unused = 0);
    // 0 when the device can be punched after the server's answer, else -1.
    int mayPunch() const;
    bool isInlan() const;
    void sameExtIp(bool* same, char* buffer, int length, uint16_t* port) const;
    void disableBgHandling();
    void setConnectionToNULL();

    // One datagram read from the punch socket (the fuzz target feeds it directly).
    void onDatagram(const uint8_t* data, int length, const sockaddr_in& from);

    // Test view.
    int punchAnswers() const { return mAnswers; }
    bool active() const { return mActive; }
    const sp<Connection1>& socket() const { return mSocket; }

    // Wire helpers, exposed for tests and the fuzz target.
    // The punch request (76 bytes).
    static void buildPunch(uint8_t* out, uint16_t type, const char* gid, const char* deviceIp,
                           uint16_t devicePort, const char* clientIp, uint16_t clientPort);
    // Takes the body of a server answer (0x2011) into info with its texts terminated and checked:
    // false when the datagram is too short.
    static bool takeQueryAnswer(const uint8_t* data, int length, PunchInfo* info);

private:
    static void tickHandler(void* data);
    static void incomingHandler(void* data, int mask);
    static void serverResultHandler(const sp<RefBase>& self, const sp<RefBase>&);
    static void punchResultHandler(const sp<RefBase>& self, const sp<RefBase>&);
    void startFlow(int flow);
    void scheduleTick();
    void cancelTimer();
    void tick();
    void onIncoming();
    int sendQuery();
    int sendPunch(int mode);
    int sendTo(const char* address, uint16_t port, const uint8_t* data, int length);
    bool serverEndpoint(char* address, size_t size, uint16_t* port) const;
    bool fromServer(const sockaddr_in& from) const;
    bool fromDevice(const sockaddr_in& from) const;
    void postServerResult();
    void postPunchResult();

    ZelkService* mService;
    PunchOwner* mOwner;
    sp<MyUsageEnvironment> mEnv;
    sp<ZelkDevice> mDevice;
    sp<Connection1> mSocket;
    TaskToken mTimer = nullptr;
    uint32_t mId;
    int32_t mFlow = PUNCH_FLOW_NONE;
    int64_t mRemainingUs = 0;
    int32_t mMode = 0;
    int32_t mAnswers = 0;
    uint8_t mStoredAnswer[72] = {};
    uint16_t mPeerPort = 0;
    char mPeerAddr[16] = {};
    bool mServerInfo = false;
    bool mServerDone = false;
    bool mAnswerStored = false;
    bool mDirectReceived = false;
    bool mResultPosted = false;
    bool mActive = false;
    bool mWatching = false;
};
} // namespace tarvik
