// The stand-alone LAN search: broadcasts the search request at a fixed interval for a given time on a
// looper of its own, collects the answers by GID and reports every device found once the time is over,
// then the end of the search. It needs no connection service.
#pragma once

#include "LanSearchListener.h"
#include "UdpConnection.h"

#include "p2p/foundation/AHandlerReflector.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Threads.h"

#include <cstdint>

namespace tarvik
{
class ZELKIO_EXPORT LanSearchIndepHandler : public RefBase
{
public:
    static constexpr int kDefaultSearchMs = 3000;
    static constexpr int kMaxSearchMs = 3600000;
    static constexpr int kDefaultResendMs = 250;
    static constexpr int64_t kFinishDelayUs = 1000000;
    // Most datagrams read in one step: a host flooding the search with answers cannot keep the looper
    // (and the lock that start and stop take) busy for longer than that; the rest wait in the socket
    // for the next step, or are dropped by the system once its buffer is full.
    static constexpr int kMaxAnswersPerStep = kMaxDatagramsPerWakeUp;

    static sp<LanSearchIndepHandler> Create(const sp<LanSearchListener>& listener);

    // 0 started, 1 a search already runs, -1 the search is ending. searchMs outside 1..3600000 gives
    // 3000; resendMs of 0 or below gives 250; a null gid keeps the filter of the search before.
    int start(int searchMs, int resendMs, const char* gid);
    // -1 while ending; else 0 (a search stopped before its time is over reports nothing).
    int stop();
    // Stops the search and its looper; 0.
    int requestExit();

    // Returns once every step that was due when it was called has run on the looper (0), or -1 after the
    // time-out (real time). Lets a caller that moves a frozen clock know the steps have taken it in.
    int waitForSteps(int64_t timeoutUs);

    // Answers of new devices dropped by the current (or last) search because it already held
    // SearchHandler::kMaxFoundDevices devices.
    size_t droppedCount();

    void onMessageReceived(const sp<AMessage>& msg);

    enum
    {
        kWhatStart = 10,
        kWhatSearch = 20,
        kWhatFinish = 30,
        kWhatSync = 31,
    };

protected:
    ~LanSearchIndepHandler() override;

private:
    explicit LanSearchIndepHandler(const sp<LanSearchListener>& listener);

    void onStart(int32_t generation);
    void onSearch(int32_t generation);
    void onFinish(int32_t generation);
    // Reads the queued datagrams (at most kMaxAnswersPerStep) and keeps the accepted answers. Under mLock.
    void readAnswers_l();
    // Keeps the answer of n bytes in mReceive from `from`, when it is one. Under mLock.
    void keepAnswer_l(int n, const sockaddr_in& from);
    void post(uint32_t what, int64_t delayUs); // with the current generation; under mLock

    Mutex mLock; // guards everything below but the looper and handler
    KeyedVector<String8, sp<LanDevice>> mDevices; // at most SearchHandler::kMaxFoundDevices
    size_t mDropped = 0;
    sp<AHandlerReflector<LanSearchIndepHandler>> mHandler;
    sp<ALooper> mLooper;
    ALooper::handler_id mHandlerId = 0;
    sp<LanSearchListener> mListener;
    sp<UdpConnection> mConnection;
    int64_t mStartUs = 0;
    int64_t mSearchUs = 0;
    int64_t mResendUs = 0;
    char mGid[32] = {};
    uint8_t mRequest[36] = {};
    uint8_t mReceive[128] = {};
    bool mSearching = false;
    bool mExiting = false;
    // Counts the starts: the steps of a search carry its number, so that a step still queued from a
    // stopped search never acts on the next one.
    int32_t mGeneration = 0;
};
} // namespace tarvik
