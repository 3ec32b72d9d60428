// A handler that passes its messages on to a target object that it holds only weakly, so that the
// target's own looper does not keep it alive. Messages for a target that is gone are dropped.
#pragma once

#include "p2p/foundation/AHandler.h"
#include "p2p/foundation/AMessage.h"

namespace tarvik
{

template <class T> class AHandlerReflector : public AHandler
{
public:
    explicit AHandlerReflector(T* target) : mTarget(target) {}

protected:
    void onMessageReceived(const sp<AMessage>& msg) override
    {
        sp<T> target = mTarget.promote();
        if (target != nullptr)
            target->onMessageReceived(msg);
    }

private:
    wp<T> mTarget;
};

} // namespace tarvik
