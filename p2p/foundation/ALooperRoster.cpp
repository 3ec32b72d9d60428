// Routes messages by handler id: posting looks up the target's looper and queues the message
// there, and the looper later calls deliverMessage, which looks the id up again and runs the
// handler. Request and reply share one condition: the sender waits under mLock until postReply
// files a reply under its id. Entries hold loopers and handlers weakly, so each use promotes first
// and several lookups drop entries that turn out dead. Handler code runs without mLock held, since
// handlers post, reply and register through this same table.
#define LOG_TAG "ALooperRoster"

#include "ALooperRoster.h"

#include "ADebug.h"
#include "AHandler.h"
#include "AMessage.h"
#include "Vector.h"

#include <chrono>

namespace tarvik
{

ALooperRoster& ALooperRoster::instance()
{
    // Never destroyed: a looper thread still running while the process exits may still unregister.
    static ALooperRoster* const roster = new ALooperRoster;
    return *roster;
}

ALooperRoster::ALooperRoster() : mNextHandlerID(1), mNextReplyID(1)
{
}

ALooper::handler_id ALooperRoster::registerHandler(const sp<ALooper>& looper, const sp<AHandler>& handler)
{
    Mutex::Autolock autoLock(mLock);
    // An id of 0 marks a handler as unregistered; unregisterHandler sets it back to 0, after which
    // the handler can be registered again under a new id.
    if (handler->id() != 0)
    {
        CHECK(!"A handler must only be registered once.");
        return INVALID_OPERATION;
    }
    // Ids wrap around past the largest, skipping 0 and the ids still in use.
    ALooper::handler_id handlerID = mNextHandlerID;
    // With the counter at INT32_MAX and that id in use, the search goes on at 1, then 2, until an
    // id is free. The test comes before the increment because signed overflow is undefined.
    while (handlerID <= 0 || mHandlers.indexOfKey(handlerID) >= 0)
        handlerID = handlerID >= INT32_MAX || handlerID <= 0 ? 1 : handlerID + 1;
    mNextHandlerID = handlerID == INT32_MAX ? 1 : handlerID + 1;

    HandlerInfo info;
    info.mLooper = looper;
    info.mHandler = handler;
    mHandlers.add(handlerID, info);
    handler->setID(handlerID);
    return handlerID;
}

void ALooperRoster::unregisterHandler(ALooper::handler_id handlerID)
{
    // Declared outside the locked block so that this reference is released after the lock: a
    // handler's destructor may call back into the roster.
    sp<AHandler> handler;
    {
        Mutex::Autolock autoLock(mLock);
        const ssize_t index = mHandlers.indexOfKey(handlerID);
        if (index < 0)
            return;
        handler = mHandlers.valueAt(size_t(index)).mHandler.promote();
        if (handler != nullptr)
            handler->setID(0);
        mHandlers.removeItemsAt(size_t(index));
    }
    // A handler whose last reference this was goes outside the lock.
}

void ALooperRoster::unregisterStaleHandlers()
{
    Vector<sp<ALooper>> activeLoopers;
    {
        Mutex::Autolock autoLock(mLock);
        // Walks from the end, because removing an entry shifts only those behind it, which have
        // been seen already.
        for (size_t i = mHandlers.size(); i > 0; --i)
        {
            const HandlerInfo& info = mHandlers.valueAt(i - 1);
            sp<ALooper> looper = info.mLooper.promote();
            if (looper == nullptr)
            {
                __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "Unregistering stale handler %d",
                                    mHandlers.keyAt(i - 1));
                mHandlers.removeItemsAt(i - 1);
            }
            else
            {
                // Promoting may leave this as the last strong reference. Dropped inside the loop,
                // it would run the looper's destructor, which stops its thread, with mLock held.
                activeLoopers.add(looper);
            }
        }
    }
    // Loopers whose last reference this vector holds are destroyed outside the lock.
}

status_t ALooperRoster::postMessage(const sp<AMessage>& msg, int64_t delayUs)
{
    sp<ALooper> looper = findLooper(msg->target());
    if (looper == nullptr)
        return NAME_NOT_FOUND;
    // The strong reference from findLooper keeps the looper alive through the post, although the
    // roster's lock is already released.
    looper->post(msg, delayUs);
    return NO_ERROR;
}

void ALooperRoster::deliverMessage(const sp<AMessage>& msg)
{
    sp<AHandler> handler;
    {
        Mutex::Autolock autoLock(mLock);
        // The id is looked up afresh at delivery, so a handler unregistered while its message was
        // queued does not get it.
        const ssize_t index = mHandlers.indexOfKey(msg->target());
        if (index < 0)
        {
            __android_log_print(ANDROID_LOG_WARN, LOG_TAG,
                                "failed to deliver message. Target handler not registered.");
            return;
        }
        handler = mHandlers.valueAt(size_t(index)).mHandler.promote();
        if (handler == nullptr)
        {
            __android_log_print(ANDROID_LOG_WARN, LOG_TAG,
                                "failed to deliver message. Target handler %d registered, but object gone.",
                                msg->target());
            mHandlers.removeItemsAt(size_t(index));
            return;
        }
    }
    // The local strong reference keeps the handler alive for the whole call, even if it
    // unregisters itself or its owner lets go of it.
    handler->onMessageReceived(msg);
}

sp<ALooper> ALooperRoster::findLooper(ALooper::handler_id handlerID)
{
    sp<ALooper> looper;
    {
        Mutex::Autolock autoLock(mLock);
        const ssize_t index = mHandlers.indexOfKey(handlerID);
        if (index < 0)
            return nullptr;
        looper = mHandlers.valueAt(size_t(index)).mLooper.promote();
        if (looper == nullptr)
            mHandlers.removeItemsAt(size_t(index));
    }
    return looper;
}

status_t ALooperRoster::postAndAwaitResponse(const sp<AMessage>& msg, sp<AMessage>* response,
                                             int64_t timeoutUs)
{
    // Not for use on the target looper's own thread: that thread would be waiting here instead of
    // delivering the request, and the call would time out.
    sp<ALooper> looper = findLooper(msg->target());
    if (looper == nullptr)
    {
        __android_log_print(ANDROID_LOG_WARN, LOG_TAG,
                            "failed to post message. Target handler %d still registered, but object gone.",
                            msg->target());
        response->clear();
        return NAME_NOT_FOUND;
    }

    Mutex::Autolock autoLock(mLock);
    uint32_t replyID = mNextReplyID;
    // Adding 1 to 4294967295 gives 0, which is skipped, so the next id tried is 1. An id stays
    // taken while its sender waits or its reply lies uncollected.
    while (replyID == 0 || mAwaitedReplies.indexOf(replyID) >= 0 || mReplies.indexOfKey(replyID) >= 0)
        ++replyID;
    mNextReplyID = replyID + 1;
    // Entered before the request is posted, as postReply drops replies to ids that are not on this
    // list.
    mAwaitedReplies.add(replyID);

    msg->setInt32("replyID", int32_t(replyID));
    // Takes the looper's lock inside the roster's. A looper must therefore not call the roster
    // while holding its own lock; its loop releases it before delivering. With mLock held here, no
    // reply can be filed before the wait below begins.
    looper->post(msg, 0);

    // A stopped looper or a handler that never answers must not hold the caller for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
    ssize_t index;
    // Checked again after each wake-up, since the broadcast wakes every sender and the reply may
    // be for another one.
    while ((index = mReplies.indexOfKey(replyID)) < 0)
    {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds(0))
        {
            // From here on a late reply is dropped by postReply. The request itself stays queued
            // and may still be delivered.
            mAwaitedReplies.remove(replyID);
            response->clear();
            __android_log_print(ANDROID_LOG_WARN, LOG_TAG, "no reply %u from handler %d within %lld us",
                                replyID, msg->target(), static_cast<long long>(timeoutUs));
            return TIMED_OUT;
        }
        // At least a millisecond, since shorter waits return at once.
        int64_t leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        if (leftNs < 1000000)
            leftNs = 1000000;
        mRepliesCondition.waitRelative(mLock, leftNs);
    }
    *response = mReplies.valueAt(size_t(index));
    mReplies.removeItemsAt(size_t(index));
    mAwaitedReplies.remove(replyID);
    return NO_ERROR;
}

void ALooperRoster::postReply(uint32_t replyID, const sp<AMessage>& reply)
{
    Mutex::Autolock autoLock(mLock);
    CHECK(mReplies.indexOfKey(replyID) < 0);
    if (mAwaitedReplies.indexOf(replyID) < 0)
    {
        // Nobody waits for it any more: kept, it would never be taken.
        __android_log_print(ANDROID_LOG_WARN, LOG_TAG, "reply %u came after its sender stopped waiting",
                            replyID);
        return;
    }
    mReplies.add(replyID, reply);
    // All senders wait on the one condition, so signalling a single one could wake the wrong
    // sender and leave the right one asleep.
    mRepliesCondition.broadcast();
}

void ALooperRoster::setNextIdsForTest(ALooper::handler_id nextHandlerID, uint32_t nextReplyID)
{
    Mutex::Autolock autoLock(mLock);
    // The values are taken unchecked; the searches above step over 0 and ids in use.
    mNextHandlerID = nextHandlerID;
    mNextReplyID = nextReplyID;
}

sp<ALooper> AHandler::looper()
{
    return ALooperRoster::instance().findLooper(id());
}

} // namespace tarvik
