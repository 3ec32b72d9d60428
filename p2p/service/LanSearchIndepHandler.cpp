/*
 * Runs one timed broadcast search at a time as a chain of delayed messages. A call to start resets
 * the results and posts the first step; that step readies the socket and the request, and the
 * search step then reposts itself until the time is up, hands over the devices and leaves the end
 * to a delayed finish step. Callers and looper share the state under mLock, which is released
 * before the listener is called. Each posted step carries a generation number, and one that no
 * longer matches does nothing. Exit is final: afterwards start and stop return -1.
 */
#include "LanSearchIndepHandler.h"

#include "SearchHandler.h"
#include "ZelkSettings.h"

#include "p2p/foundation/Log.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

namespace tarvik
{
namespace
{
constexpr const char* kTag = "LanSearchIndepHandler";
} // namespace

sp<LanSearchIndepHandler> LanSearchIndepHandler::Create(const sp<LanSearchListener>& listener)
{
    // The strong pointer has to exist before the reflector gets the raw one: a temporary reference
    // taken on an object with a count of zero would delete it on release.
    sp<LanSearchIndepHandler> handler = new LanSearchIndepHandler(listener);
    handler->mHandler = new AHandlerReflector<LanSearchIndepHandler>(handler.get());
    handler->mLooper = new ALooper;
    handler->mLooper->setName("LanSearchIndepHandler");
    handler->mHandlerId = handler->mLooper->registerHandler(handler->mHandler);
    handler->mLooper->start();
    return handler;
}

LanSearchIndepHandler::LanSearchIndepHandler(const sp<LanSearchListener>& listener) : mListener(listener)
{
}

LanSearchIndepHandler::~LanSearchIndepHandler()
{
    // The looper is stopped before the handler is unregistered and the socket closed, because the
    // steps use both.
    requestExit();
    if (mLooper != nullptr)
        mLooper->unregisterHandler(mHandlerId);
    if (mConnection != nullptr)
        mConnection->disconnect();
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "dtor, exit");
}

int LanSearchIndepHandler::start(int searchMs, int resendMs, const char* gid)
{
    Mutex::Autolock lock(mLock);
    if (mExiting)
        return -1;
    if (mSearching)
        return 1;
    // An out-of-range time falls back to the default instead of being clamped: 3600001 gives 3000
    // ms, not an hour. The widening comes before the multiplication because 3600000 ms is
    // 3600000000 us, more than a 32-bit int holds.
    mSearchUs = int64_t(searchMs >= 1 && searchMs <= kMaxSearchMs ? searchMs : kDefaultSearchMs) * 1000;
    mResendUs = int64_t(resendMs > 0 ? resendMs : kDefaultResendMs) * 1000;
    if (gid)
    {
        std::memset(mGid, 0, sizeof mGid);
        // A GID of 32 or more characters fills mGid without a terminator, so mGid must not be read
        // as a C string; onStart copies it into a 33-byte buffer first.
        std::memcpy(mGid, gid, strnlen(gid, sizeof mGid));
    }
    mDevices.clear();
    mDropped = 0;
    mSearching = true;
    // Outdates what an earlier search left queued: a step posted as number 1 finds 2 here and
    // returns.
    ++mGeneration;
    post(kWhatStart, 0);
    return 0;
}

int LanSearchIndepHandler::stop()
{
    Mutex::Autolock lock(mLock);
    if (mExiting)
        return -1;
    if (mSearching)
    {
        // The generation stays as it is, so a finish step that is already queued still calls
        // onSearchFinish; a queued search step sees the cleared flag and ends the chain.
        mSearching = false;
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "stop");
    }
    return 0;
}

int LanSearchIndepHandler::requestExit()
{
    // Called before the lock is taken, since stop locks mLock itself. On a repeated call it
    // returns -1, which is ignored, and mExiting keeps the looper from being stopped twice.
    stop();
    bool stopLooper = false;
    {
        Mutex::Autolock lock(mLock);
        if (!mExiting)
        {
            mExiting = true;
            stopLooper = true;
        }
    }
    // Outside the lock: the looper's last step may be waiting for it.
    if (stopLooper && mLooper != nullptr)
        mLooper->stop();
    return 0;
}

void LanSearchIndepHandler::post(uint32_t what, int64_t delayUs)
{
    sp<AMessage> msg = new AMessage(what, mHandlerId);
    msg->setInt32("generation", mGeneration);
    msg->post(delayUs);
}

size_t LanSearchIndepHandler::droppedCount()
{
    Mutex::Autolock lock(mLock);
    return mDropped;
}

int LanSearchIndepHandler::waitForSteps(int64_t timeoutUs)
{
    // The sync message is due at once and so queues behind the steps already due; its reply shows
    // that they have run. Don't call this on the looper thread: the wait would block the very
    // thread that has to answer.
    sp<AMessage> msg = new AMessage(kWhatSync, mHandlerId);
    sp<AMessage> reply;
    return msg->postAndAwaitResponse(&reply, timeoutUs) == OK ? 0 : -1;
}

void LanSearchIndepHandler::onMessageReceived(const sp<AMessage>& msg)
{
    int32_t generation = 0;
    msg->findInt32("generation", &generation);
    switch (msg->what())
    {
    case kWhatStart:
        onStart(generation);
        break;
    case kWhatSearch:
        onSearch(generation);
        break;
    case kWhatFinish:
        onFinish(generation);
        break;
    case kWhatSync:
    {
        uint32_t replyID = 0;
        if (msg->senderAwaitsResponse(&replyID))
        {
            sp<AMessage> reply = new AMessage;
            reply->postReply(replyID);
        }
        break;
    }
    default:
        break;
    }
}

void LanSearchIndepHandler::onStart(int32_t generation)
{
    Mutex::Autolock lock(mLock);
    if (generation != mGeneration)
        return;
    // The search time counts from this step, not from the call to start.
    mStartUs = ALooper::GetNowUs();
    if (mConnection == nullptr)
    {
        sp<UdpConnection> connection =
            new UdpConnection(ZelkSettings::lanBroadcastAddr().c_str(), ZelkSettings::lanSearchPort(), 0);
        if (connection->openConnection(0) < 0)
        {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "open failed");
            // The finish step still runs after a failed open, so the listener gets its end and
            // mSearching is cleared. As mConnection is set only after a successful open, the next
            // search tries again.
            post(kWhatFinish, kFinishDelayUs);
            return;
        }
        mConnection = connection;
        mConnection->setOption(UdpConnection::kOptionBroadcast, 1);
    }
    else
    {
        // Answers that came in after the search before are not this search's (a bounded number of
        // them: under a flood they cannot be told from this search's anyway).
        drainDatagrams(*mConnection, mReceive, int(sizeof mReceive), [](int, const sockaddr_in&) {});
    }
    std::memset(mRequest, 0, sizeof mRequest);
    char gid[33] = {};
    std::memcpy(gid, mGid, sizeof mGid);
    SearchHandler::packetp(mRequest, int(sizeof mRequest), gid);
    post(kWhatSearch, 0);
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onStart");
}

void LanSearchIndepHandler::readAnswers_l()
{
    drainDatagrams(*mConnection, mReceive, int(sizeof mReceive),
                   [this](int n, const sockaddr_in& from) { keepAnswer_l(n, from); });
}

void LanSearchIndepHandler::keepAnswer_l(int n, const sockaddr_in& from)
{
    char gid[33];
    uint16_t port = 0;
    uint16_t port2 = 0;
    if (!SearchHandler::parseAnswer(mReceive, n, gid, &port, &port2))
        return;
    // The address comes from the datagram's sender, the ports from its content.
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    // A record already handed to the listener is never changed: a new answer gets a new record.
    sp<LanDevice> device = new LanDevice;
    device->setParams(address, port, port2);
    // The counter goes up for each refused answer, but only the first one logs here: after three
    // refusals there is one warning and mDropped is 3.
    if (!SearchHandler::keepFound(mDevices, String8(gid), device) && mDropped++ == 0)
        __android_log_print(ANDROID_LOG_WARN, kTag,
                            "a search keeps at most %zu devices; answers of further ones are dropped",
                            SearchHandler::kMaxFoundDevices);
}

void LanSearchIndepHandler::onSearch(int32_t generation)
{
    std::vector<std::pair<String8, sp<LanDevice>>> found;
    sp<LanSearchListener> listener;
    {
        Mutex::Autolock lock(mLock);
        if (!mSearching || mConnection == nullptr || generation != mGeneration)
            return;
        mConnection->writeData(mRequest, int(sizeof mRequest), 0);
        readAnswers_l();
        // Time is checked only once per step, after sending and reading. With 3000 and 250 ms the
        // steps fall at about 0, 250 and so on up to 3000; with 1000 and 5000 ms the search ends
        // at the second step, near 5000.
        if (ALooper::GetNowUs() - mStartUs < mSearchUs)
        {
            post(kWhatSearch, mResendUs);
            return;
        }
        post(kWhatFinish, kFinishDelayUs);
        if (mDropped > 0)
            __android_log_print(ANDROID_LOG_WARN, kTag,
                                "the search dropped answers of %zu devices beyond the %zu kept", mDropped,
                                SearchHandler::kMaxFoundDevices);
        // The copy holds its own references, so the listener can be called without the lock and
        // may itself call start, stop or droppedCount.
        for (size_t i = 0; i < mDevices.size(); ++i)
            found.emplace_back(mDevices.keyAt(i), mDevices.valueAt(i));
        listener = mListener;
    }
    if (listener == nullptr)
        return;
    for (const auto& [gid, device] : found)
        listener->onSearched(gid.c_str(), device);
}

void LanSearchIndepHandler::onFinish(int32_t generation)
{
    sp<LanSearchListener> listener;
    {
        Mutex::Autolock lock(mLock);
        if (generation != mGeneration)
            return;
        // Cleared before the callback, so that onSearchFinish can start the next search; until
        // then start returns 1, even after the devices were reported.
        mSearching = false;
        listener = mListener;
    }
    if (listener != nullptr)
        listener->onSearchFinish();
}
} // namespace tarvik
