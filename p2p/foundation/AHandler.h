// The receiver of a looper's messages. A handler is registered on one looper at a time (its id is 0
// while it is not); its onMessageReceived runs on that looper's thread, one message at a time.
#pragma once

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

#include <atomic>

namespace tarvik
{

class AMessage;

class ZELKIO_EXPORT AHandler : public RefBase
{
public:
    AHandler() : mID(0) {}

    ALooper::handler_id id() const { return mID.load(); }
    // The looper this handler is registered on, or null.
    sp<ALooper> looper();

protected:
    virtual void onMessageReceived(const sp<AMessage>& msg) = 0;

private:
    friend class ALooperRoster;

    void setID(ALooper::handler_id id) { mID.store(id); }

    std::atomic<ALooper::handler_id> mID; // set under the roster's lock, read from any thread
};

} // namespace tarvik
