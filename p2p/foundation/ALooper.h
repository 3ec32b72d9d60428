// A named thread with a queue of messages ordered by due time (monotonic microseconds). Messages with
// equal due times are delivered in the order they were posted; a negative delay counts as none.
#pragma once

#include "p2p/foundation/AString.h"
#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"

#include <list>

namespace tarvik
{

class AHandler;
class AMessage;

class ZELKIO_EXPORT ALooper : public RefBase
{
public:
    typedef int32_t event_id;
    typedef int32_t handler_id;

    ALooper();

    // The thread's name on the next start ("ALooper" when empty).
    void setName(const char* name);
    const char* getName() const { return mName.c_str(); }

    // The new handler id (>= 1), or -40 when the handler is already registered.
    handler_id registerHandler(const sp<AHandler>& handler);
    void unregisterHandler(handler_id handlerID);

    // On a thread of its own, or on the calling thread (returning when stopped). -40 when started.
    status_t start(bool runOnCallingThread = false, bool canCallJava = false, int32_t priority = 0);
    // -40 when not running. From the looper's own thread it does not wait for the thread to end.
    status_t stop();

    // Monotonic microseconds.
    static int64_t GetNowUs();

protected:
    ~ALooper() override;

private:
    friend class ALooperRoster;

    struct Event
    {
        int64_t mWhenUs;
        sp<AMessage> mMessage;
    };

    struct LooperThread;

    static void clockMoved(void* context);
    void post(const sp<AMessage>& msg, int64_t delayUs);
    bool loop();

    Mutex mLock; // guards every field below
    Condition mQueueChangedCondition;
    AString mName;
    std::list<Event> mEventQueue;
    sp<LooperThread> mThread;
    bool mRunningLocally;
};

} // namespace tarvik
