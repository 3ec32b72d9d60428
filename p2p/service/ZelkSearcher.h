// A LAN search bound to a running connection service: it borrows the service's own LAN search, lets it
// run, then hands the devices it holds to the listener and reports the end of the search. Runs on a
// looper of its own.
#pragma once

#include "LanSearchListener.h"

#include "p2p/foundation/AHandlerReflector.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT ZelkSearcher : public RefBase
{
public:
    static constexpr int64_t kWaitNs = 2250000000LL;
    static constexpr int64_t kFreshSearchUs = 2250000;
    static constexpr int64_t kFinishDelayUs = 1200000;

    // The service must outlive the searcher.
    static sp<ZelkSearcher> Create(ZelkService* service, const sp<LanSearchListener>& listener);

    // 0 started; -2 the service is not started, -1 ending, 1 already searching, -3 no network or a mobile
    // one.
    int start();
    // -1 while ending; else 0 (a pending wait ends at once).
    int stop();
    int requestExit();

    void onMessageReceived(const sp<AMessage>& msg);

    enum
    {
        kWhatStart = 16,
        kWhatFinish = 17,
    };

protected:
    ~ZelkSearcher() override;

private:
    ZelkSearcher(ZelkService* service, const sp<LanSearchListener>& listener);
    void onStart();
    void onFinish();

    Condition mCondition;
    Mutex mLock; // guards the flags
    sp<AHandlerReflector<ZelkSearcher>> mHandler;
    sp<ALooper> mLooper;
    ALooper::handler_id mHandlerId = 0;
    ZelkService* mService;
    sp<LanSearchListener> mListener;
    bool mSearching = false;
    bool mExiting = false;
};
} // namespace tarvik
