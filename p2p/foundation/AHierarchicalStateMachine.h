// Dispatches messages through a chain of nested states, innermost first; changing state leaves and
// enters only the states that are not shared by the old and the new chain.
#pragma once

#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

namespace tarvik
{

class ZELKIO_EXPORT AState : public RefBase
{
public:
    explicit AState(const sp<AState>& parentState = nullptr);

    sp<AState> parentState();

protected:
    ~AState() override;

    virtual void stateEntered();
    virtual void stateExited();
    // True when the state handled the message.
    virtual bool onMessageReceived(const sp<AMessage>& msg) = 0;

private:
    friend class AHierarchicalStateMachine;

    sp<AState> mParentState;
};

class ZELKIO_EXPORT AHierarchicalStateMachine
{
public:
    AHierarchicalStateMachine();
    virtual ~AHierarchicalStateMachine();

protected:
    virtual void handleMessage(const sp<AMessage>& msg);
    // Only while a message is handled.
    void changeState(const sp<AState>& state);

private:
    sp<AState> mState;

    AHierarchicalStateMachine(const AHierarchicalStateMachine&) = delete;
    AHierarchicalStateMachine& operator=(const AHierarchicalStateMachine&) = delete;
};

} // namespace tarvik
