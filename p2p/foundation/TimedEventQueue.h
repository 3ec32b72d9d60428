// Runs reference-counted events on a worker thread of its own at given times (the looper clock),
// one at a time and with the queue unlocked, so that an event may post or cancel others. Events can
// be cancelled by id or by a predicate until they fire.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"

#include <list>
#include <pthread.h>

namespace tarvik
{

class ZELKIO_EXPORT TimedEventQueue
{
public:
    typedef int32_t event_id;

    struct ZELKIO_EXPORT Event : public RefBase
    {
        Event() : mEventID(0) {}
        ~Event() override {}

        event_id eventID() { return mEventID; }

    protected:
        virtual void fire(TimedEventQueue* queue, int64_t now_us) = 0;

    private:
        friend class TimedEventQueue;
        event_id mEventID; // 0 while not queued
        void setEventID(event_id id) { mEventID = id; }
    };

    TimedEventQueue();
    ~TimedEventQueue();

    void start();
    // Flushing fires every queued event first; otherwise none fires. Never from inside fire.
    void stop(bool flush = false);

    // Before every timed event (after earlier ones posted this way).
    event_id postEvent(const sp<Event>& event);
    // After every queued event.
    event_id postEventToBack(const sp<Event>& event);
    // A negative delay is reported and counts as none.
    event_id postEventWithDelay(const sp<Event>& event, int64_t delay_us);
    event_id postTimedEvent(const sp<Event>& event, int64_t realtime_us);

    // False for 0 or an event no longer queued.
    bool cancelEvent(event_id id);
    void cancelEvents(bool (*predicate)(void* cookie, const sp<Event>& event), void* cookie,
                      bool stopAfterFirstMatch = false);

    static int64_t getRealTimeUs();

private:
    struct QueueItem
    {
        sp<Event> event;
        int64_t realtime_us;
    };

    struct StopEvent;

    static void* ThreadWrapper(void* me);
    void threadEntry();
    sp<Event> removeEventFromQueue_l(event_id id);
    static void clockMoved(void* me);

    pthread_t mThread;
    std::list<QueueItem> mQueue;
    Mutex mLock; // guards every field below and mQueue
    Condition mQueueNotEmptyCondition;
    Condition mQueueHeadChangedCondition;
    event_id mNextEventID;
    bool mRunning;
    bool mStopped;

    TimedEventQueue(const TimedEventQueue&) = delete;
    TimedEventQueue& operator=(const TimedEventQueue&) = delete;
};

// True when the event's id equals the one at cookie (which is then set to 0).
ZELKIO_EXPORT bool MatchesEventID(void* cookie, const sp<TimedEventQueue::Event>& event);

} // namespace tarvik
