// Runs posted events one at a time on a worker thread, in order of their due time. Posting inserts
// into mQueue, which stays sorted, and the worker sleeps until the head is due, removes it and
// fires it. mLock guards the queue, one condition reports that it has something in it, and the
// other that its head or the clock has changed. Stopping is itself an event, so its place in the
// queue decides what still fires. Events posted before start wait for the worker.
#define LOG_TAG "TimedEventQueue"

#include "TimedEventQueue.h"

#include "ADebug.h"
#include "ALooper.h"

#include "platform/p2pposix/P2pPosix.h"

#include <cinttypes>
#include <climits>

namespace tarvik
{

namespace
{
constexpr int64_t kMaxTimeoutUs = 10000000LL; // waits are at most 10 s, then the head is looked at again
}

// Fired by the worker like other events, so mStopped is set on the same thread that tests it at
// the top of its loop.
struct TimedEventQueue::StopEvent : public TimedEventQueue::Event
{
    void fire(TimedEventQueue* queue, int64_t) override { queue->mStopped = true; }
};

TimedEventQueue::TimedEventQueue() : mThread(), mNextEventID(1), mRunning(false), mStopped(false)
{
}

TimedEventQueue::~TimedEventQueue()
{
    stop();
}

void TimedEventQueue::start()
{
    if (mRunning)
        return;
    mStopped = false;
    p2pposix::ClockControl::addListener(clockMoved, this);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Joinable because stop waits for the worker with pthread_join.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    const int err = pthread_create(&mThread, &attr, ThreadWrapper, this);
    pthread_attr_destroy(&attr);
    if (err != 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "worker thread could not be created (%d)", err);
        p2pposix::ClockControl::removeListener(clockMoved, this);
        return;
    }
    mRunning = true;
}

void TimedEventQueue::stop(bool flush)
{
    if (!mRunning)
        return;
    // With flush the stop event goes last, so earlier events still fire, each at its due time.
    // Otherwise INT64_MIN puts it even before postEvent's INT64_MIN + 1, and only an event already
    // firing completes. Do not call this from an event's fire: the worker cannot join itself.
    if (flush)
        postEventToBack(new StopEvent);
    else
        postTimedEvent(new StopEvent, INT64_MIN);
    void* dummy;
    pthread_join(mThread, &dummy);
    p2pposix::ClockControl::removeListener(clockMoved, this);
    {
        Mutex::Autolock autoLock(mLock);
        for (QueueItem& item : mQueue)
            item.event->setEventID(0);
        mQueue.clear();
    }
    mRunning = false;
}

TimedEventQueue::event_id TimedEventQueue::postEvent(const sp<Event>& event)
{
    // Before every timed event, after the ones posted the same way.
    return postTimedEvent(event, INT64_MIN + 1);
}

TimedEventQueue::event_id TimedEventQueue::postEventToBack(const sp<Event>& event)
{
    return postTimedEvent(event, INT64_MAX);
}

TimedEventQueue::event_id TimedEventQueue::postEventWithDelay(const sp<Event>& event, int64_t delay_us)
{
    CHECK(delay_us >= 0);
    if (delay_us < 0)
        delay_us = 0;
    return postTimedEvent(event, getRealTimeUs() + delay_us);
}

TimedEventQueue::event_id TimedEventQueue::postTimedEvent(const sp<Event>& event, int64_t realtime_us)
{
    Mutex::Autolock autoLock(mLock);
    // The id is kept in the event, so an object should not be posted again while it is still
    // queued.
    event->setEventID(mNextEventID++);
    auto it = mQueue.begin();
    // Passing equal times keeps posting order: with 100, 200, 200 queued, another 200 goes last,
    // while 50 becomes the new head and wakes a worker sleeping on the old one.
    while (it != mQueue.end() && realtime_us >= it->realtime_us)
        ++it;
    if (it == mQueue.begin())
        mQueueHeadChangedCondition.signal();
    mQueue.insert(it, QueueItem{event, realtime_us});
    mQueueNotEmptyCondition.signal();
    return event->eventID();
}

bool MatchesEventID(void* cookie, const sp<TimedEventQueue::Event>& event)
{
    TimedEventQueue::event_id* id = static_cast<TimedEventQueue::event_id*>(cookie);
    if (event->eventID() != *id)
        return false;
    *id = 0;
    return true;
}

bool TimedEventQueue::cancelEvent(event_id id)
{
    if (id == 0)
        return false;
    cancelEvents(&MatchesEventID, &id, true);
    // MatchesEventID set id to 0 when it found the event.
    return id == 0;
}

// The predicate runs under mLock and must not post or cancel on this queue, since the loop holds
// an iterator into it.
void TimedEventQueue::cancelEvents(bool (*predicate)(void* cookie, const sp<Event>& event), void* cookie,
                                   bool stopAfterFirstMatch)
{
    Mutex::Autolock autoLock(mLock);
    auto it = mQueue.begin();
    while (it != mQueue.end())
    {
        if (!(*predicate)(cookie, it->event))
        {
            ++it;
            continue;
        }
        if (it == mQueue.begin())
            mQueueHeadChangedCondition.signal();
        __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "cancelling event %d", it->event->eventID());
        it->event->setEventID(0);
        it = mQueue.erase(it);
        if (stopAfterFirstMatch)
            return;
    }
}

int64_t TimedEventQueue::getRealTimeUs()
{
    return ALooper::GetNowUs();
}

void* TimedEventQueue::ThreadWrapper(void* me)
{
    p2pposix::setCurrentThreadName("TimedEventQueue");
    static_cast<TimedEventQueue*>(me)->threadEntry();
    return nullptr;
}

// Wakes a worker waiting for its head, so that it reads the time again and works out a new delay.
void TimedEventQueue::clockMoved(void* me)
{
    TimedEventQueue* queue = static_cast<TimedEventQueue*>(me);
    Mutex::Autolock autoLock(queue->mLock);
    queue->mQueueHeadChangedCondition.signal();
}

void TimedEventQueue::threadEntry()
{
    for (;;)
    {
        int64_t now_us = 0;
        sp<Event> event;
        {
            Mutex::Autolock autoLock(mLock);
            if (mStopped)
                break;
            while (mQueue.empty())
                mQueueNotEmptyCondition.wait(mLock);

            event_id eventID = 0;
            for (;;)
            {
                if (mQueue.empty())
                    break; // cancelled while waiting
                const QueueItem& head = mQueue.front();
                eventID = head.event->eventID();
                now_us = getRealTimeUs();
                const int64_t when_us = head.realtime_us;
                // Negative times and INT64_MAX only mark a position and are due at once. Testing
                // them first also keeps the subtraction below from overflowing on INT64_MIN.
                if (when_us < 0 || when_us == INT64_MAX)
                    break;
                int64_t delay_us = when_us - now_us;
                if (delay_us <= 0)
                    break;
                // An event 25 s away is waited for in steps of about 10, 10 and 5 s.
                if (delay_us > kMaxTimeoutUs)
                {
                    __android_log_print(ANDROID_LOG_WARN, LOG_TAG,
                                        "delay_us exceeds max timeout: %" PRId64 " us", delay_us);
                    delay_us = kMaxTimeoutUs;
                }
                mQueueHeadChangedCondition.waitRelative(mLock, delay_us * 1000LL);
            }
            // If cancelling emptied the queue during the wait, this is still the old head's id;
            // the lookup returns null and the outer loop starts over.
            if (eventID != 0)
                event = removeEventFromQueue_l(eventID);
        }
        // Fired without the lock, so an event may post or cancel others. It gets the time last
        // read, not its due time.
        if (event != nullptr)
            event->fire(this, now_us);
    }
}

// The caller holds mLock. Clearing the id means that cancelEvent returns false from here on, even
// before the event has fired.
sp<TimedEventQueue::Event> TimedEventQueue::removeEventFromQueue_l(event_id id)
{
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it)
    {
        if (it->event->eventID() == id)
        {
            sp<Event> event = it->event;
            event->setEventID(0);
            mQueue.erase(it);
            return event;
        }
    }
    __android_log_print(ANDROID_LOG_WARN, LOG_TAG, "Event %d was not found in the queue, already cancelled?",
                        id);
    return nullptr;
}

} // namespace tarvik
