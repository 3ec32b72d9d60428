// The process-wide table of handlers: maps handler ids to their loopers and handlers (weakly), delivers
// due messages and carries request and reply. Handler and reply ids wrap around, skipping 0 and ids
// still in use.
#pragma once

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/SortedVector.h"
#include "p2p/foundation/Threads.h"

namespace tarvik
{

class ZELKIO_EXPORT ALooperRoster
{
public:
    // How long postAndAwaitResponse waits for its reply unless told otherwise.
    static constexpr int64_t kDefaultReplyTimeoutUs = 10 * 1000000LL;

    ALooperRoster();

    ALooper::handler_id registerHandler(const sp<ALooper>& looper, const sp<AHandler>& handler);
    void unregisterHandler(ALooper::handler_id handlerID);
    void unregisterStaleHandlers();

    // 0, or -2 when the target has no looper.
    status_t postMessage(const sp<AMessage>& msg, int64_t delayUs = 0);
    void deliverMessage(const sp<AMessage>& msg);

    // 0 with the reply; -2 when the target has no looper; -110 when no reply came within the limit.
    status_t postAndAwaitResponse(const sp<AMessage>& msg, sp<AMessage>* response,
                                  int64_t timeoutUs = kDefaultReplyTimeoutUs);
    void postReply(uint32_t replyID, const sp<AMessage>& reply);

    sp<ALooper> findLooper(ALooper::handler_id handlerID);

    // For tests: the next ids the counters will try.
    void setNextIdsForTest(ALooper::handler_id nextHandlerID, uint32_t nextReplyID);

    static ALooperRoster& instance();

private:
    struct HandlerInfo
    {
        wp<ALooper> mLooper;
        wp<AHandler> mHandler;
    };

    Mutex mLock; // guards every field below
    KeyedVector<ALooper::handler_id, HandlerInfo> mHandlers;
    ALooper::handler_id mNextHandlerID;
    uint32_t mNextReplyID;
    Condition mRepliesCondition;
    KeyedVector<uint32_t, sp<AMessage>> mReplies;
    SortedVector<uint32_t> mAwaitedReplies; // ids whose sender still waits

    ALooperRoster(const ALooperRoster&) = delete;
    ALooperRoster& operator=(const ALooperRoster&) = delete;
};

} // namespace tarvik
