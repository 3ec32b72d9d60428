/*
 * Runs one LAN search at a time on a private looper, using the search handler of the service.
 * start checks the service and the network, then posts kWhatStart; onStart lends the listener to
 * the search handler, waits, hands over the devices found and posts kWhatFinish, upon which
 * onFinish reports the end. mSearching and mExiting, guarded by mLock, tell these steps whether a
 * stop or an exit came in between.
 */
#include "ZelkSearcher.h"

#include "NetEnvironment.h"
#include "SearchHandler.h"
#include "ZelkService.h"

#include "p2p/foundation/Log.h"

namespace tarvik
{
namespace
{
constexpr const char* kTag = "ZelkSearcher";
constexpr int kNoNetwork = -1;
constexpr int kMobileNetwork = 0;
} // namespace

sp<ZelkSearcher> ZelkSearcher::Create(ZelkService* service, const sp<LanSearchListener>& listener)
{
    sp<ZelkSearcher> searcher = new ZelkSearcher(service, listener);
    // The reflector and the looper are set up here and not in the constructor, so that an sp
    // already holds the object they refer to.
    searcher->mHandler = new AHandlerReflector<ZelkSearcher>(searcher.get());
    searcher->mLooper = new ALooper;
    searcher->mLooper->setName("ZelkSearcher");
    searcher->mHandlerId = searcher->mLooper->registerHandler(searcher->mHandler);
    searcher->mLooper->start();
    return searcher;
}

ZelkSearcher::ZelkSearcher(ZelkService* service, const sp<LanSearchListener>& listener)
    : mService(service), mListener(listener)
{
}

ZelkSearcher::~ZelkSearcher()
{
    requestExit();
    if (mLooper != nullptr)
        mLooper->unregisterHandler(mHandlerId);
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "dtor, exit");
}

int ZelkSearcher::start()
{
    if (mService == nullptr || !mService->started())
        return -2;
    Mutex::Autolock lock(mLock);
    if (mExiting)
        return -1;
    if (mSearching)
        return 1;
    const sp<NetEnvironment>& net = mService->getNetEnvironment();
    const int type = net != nullptr ? net->getNetworkType() : kNoNetwork;
    if (type == kNoNetwork || type == kMobileNetwork)
        return -3;
    // Set before posting, so a second start returns 1 and onStart finds the flag on.
    mSearching = true;
    sp<AMessage> msg = new AMessage(kWhatStart, mHandlerId);
    msg->post();
    return 0;
}

int ZelkSearcher::stop()
{
    Mutex::Autolock lock(mLock);
    if (mExiting)
        return -1;
    mSearching = false;
    mCondition.signal();
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "stop");
    return 0;
}

int ZelkSearcher::requestExit()
{
    // Wakes an onStart that is still waiting, so the looper thread can finish soon. The looper is
    // then stopped outside mLock, since its handlers take that lock.
    stop();
    bool stopLooper = false;
    {
        Mutex::Autolock lock(mLock);
        if (!mExiting)
            mExiting = stopLooper = true;
    }
    if (stopLooper && mLooper != nullptr)
        mLooper->stop();
    return 0;
}

void ZelkSearcher::onMessageReceived(const sp<AMessage>& msg)
{
    if (msg->what() == kWhatStart)
        onStart();
    else if (msg->what() == kWhatFinish)
        onFinish();
}

void ZelkSearcher::onStart()
{
    Mutex::Autolock lock(mLock);
    if (!mSearching || mExiting || mService == nullptr)
        return;
    sp<SearchHandler> search = mService->getSearchHandler();
    if (search == nullptr)
        return;
    bool lent = false;
    // A search under 2.25 seconds old is reused: no new one is sent and the listener is not lent,
    // but the devices are still popped below.
    if (ALooper::GetNowUs() - search->getLastSearchTime() > kFreshSearchUs)
    {
        search->setListener(mListener.get());
        // Posted to the service's event loop: a run started at once here would touch the loop's timers
        // from this looper's thread.
        search->searchInLan(1);
        lent = true;
    }
    // The wait gives up mLock, which lets stop clear mSearching and signal. The flags are
    // therefore checked again afterwards.
    mCondition.waitRelative(mLock, kWaitNs);
    if (mSearching && !mExiting)
    {
        search->popDevices(mListener.get());
        search->setListener(nullptr);
        sp<AMessage> msg = new AMessage(kWhatFinish, mHandlerId);
        msg->post(kFinishDelayUs);
    }
    else if (lent)
    {
        // Stopped during the wait: the search handler must not keep a listener this searcher may outlive.
        search->setListener(nullptr);
    }
}

void ZelkSearcher::onFinish()
{
    sp<LanSearchListener> listener;
    {
        Mutex::Autolock lock(mLock);
        mSearching = false;
        // The listener is copied under the lock and called without it, so its callback may call
        // start or stop.
        listener = mListener;
    }
    if (listener != nullptr)
        listener->onSearchFinish();
}
} // namespace tarvik
