// LAN search inside the connection service: finds devices by UDP broadcast, keeps the ones that
// answered (by GID), tells the service whether a device is on the LAN and feeds a LAN search listener.
// Socket reading and the search ticks run on the event-loop thread; the other operations may come from
// any thread and take the lock. Answers are read only when they hold every field that is read.
#pragma once

#include "DeviceTask.h"
#include "LanSearchListener.h"

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Threads.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/IParser.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT SearchHandler : public RefBase, public IParser
{
public:
    static constexpr uint16_t kRequestType = 0xA007;
    static constexpr uint16_t kAnswerType = 0xA008;
    static constexpr int kRequestSize = 36;
    static constexpr int kAnswerSize = 72;
    static constexpr int64_t kRunUs = 2000000;
    static constexpr int64_t kTickUs = 250000;
    // The most devices one search keeps. Far above any real site (a large LAN holds a few hundred
    // devices), and low enough that a host answering with endless made-up GIDs cannot make a search,
    // which may last an hour, grow without end. Answers of further devices are counted and dropped.
    static constexpr size_t kMaxFoundDevices = 4096;

    // Records the device under gid in a search's found list. A device already found is always taken;
    // a new one only while the list holds fewer than kMaxFoundDevices: false when it was dropped.
    static bool keepFound(KeyedVector<String8, sp<LanDevice>>& found, const String8& gid,
                          const sp<LanDevice>& device);

    explicit SearchHandler(ZelkService* service);
    // For a search on an environment without a service.
    SearchHandler(const sp<MyUsageEnvironment>& env, ZelkService* service);
    ~SearchHandler() override;

    static int packetp(uint8_t* buffer, int length, const char* gid);
    // A search answer: true with the GID (terminated, 33 bytes) and both ports when the datagram is a
    // complete answer.
    static bool parseAnswer(const uint8_t* data, int length, char* gid, uint16_t* udtPort, uint16_t* tcpPort);

    // Event-loop thread.
    int start();
    int stop();
    int searchInLan(int post);
    // 0 when the request went out, -2 without a socket, -1 when it could not be sent.
    int doSearch(const char* gid);
    // True when the device answered since the last run began (its LanDevice is then recorded).
    bool inLan(const sp<ZelkDevice>& device);
    // Records the LanDevice of a found device or sends a directed request; the task is not completed.
    int doTask(const sp<DeviceTask>& task);
    void removeInList(const char* gid);
    void setListener(LanSearchListener* listener);
    void popDevices(LanSearchListener* listener);
    int64_t getLastSearchTime() const;
    int32_t getSearchedLeftTime() const;
    bool started() const;
    size_t foundCount() const;
    // Answers of new devices dropped in the current run because the list was full.
    size_t droppedCount() const;

protected:
    int onParse(uint8_t*, uint32_t) override { return 0; }
    int handling(uint32_t*, uint32_t*) override { return 0; }

private:
    static void tickHandler(void* data);
    static void incomingHandler(void* data, int mask);
    void tick();
    void onIncoming();
    int broadcast_l(const uint8_t* packet, int length);

    KeyedVector<String8, sp<LanDevice>> mFound; // mLock
    mutable Mutex mLock;                        // guards mFound, mSocket, the times and mStarted
    ZelkService* mService;
    sp<MyUsageEnvironment> mEnv;
    sp<Connection1> mSocket;
    LanSearchListener* mListener = nullptr;
    size_t mDropped = 0; // mLock
    int64_t mLastSearchUs = 0;
    int32_t mLeftUs = 0;
    bool mStarted = false;
    uint32_t mId = 0;
    TaskToken mTick = nullptr; // event-loop thread
};
} // namespace tarvik
