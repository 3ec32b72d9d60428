// Hands a message to the current state, then to its parents until one accepts it, and moves
// between states by comparing their two parent chains. Each state holds its parent strongly, so a
// parent outlives its children. mState starts out null, so the first changeState leaves nothing
// and only enters states.
#define LOG_TAG "AHierarchicalStateMachine"

#include "AHierarchicalStateMachine.h"

#include "ADebug.h"
#include "Vector.h"

namespace tarvik
{

AState::AState(const sp<AState>& parentState) : mParentState(parentState)
{
}

AState::~AState() = default;

sp<AState> AState::parentState()
{
    return mParentState;
}

void AState::stateEntered()
{
}

void AState::stateExited()
{
}

AHierarchicalStateMachine::AHierarchicalStateMachine() = default;

AHierarchicalStateMachine::~AHierarchicalStateMachine() = default;

void AHierarchicalStateMachine::handleMessage(const sp<AMessage>& msg)
{
    sp<AState> save = mState;
    sp<AState> cur = mState;
    while (cur != nullptr && !cur->onMessageReceived(msg))
    {
        // The state that declined must not have changed the state.
        CHECK(save == mState);
        cur = cur->parentState();
    }
    if (cur != nullptr)
        return;
    __android_log_print(ANDROID_LOG_WARN, LOG_TAG, "Warning message %s unhandled in root state.",
                        msg->debugString().c_str());
}

void AHierarchicalStateMachine::changeState(const sp<AState>& state)
{
    if (state == mState)
        return;

    Vector<sp<AState>> A;
    sp<AState> cur = mState;
    for (;;)
    {
        // The closing null is pushed too. Going from X to Y, both children of P, A is X, P, null
        // and B is Y, P, null; after the common tail goes, X is left and Y entered.
        A.push(cur);
        if (cur == nullptr)
            break;
        cur = cur->parentState();
    }
    Vector<sp<AState>> B;
    cur = state;
    for (;;)
    {
        B.push(cur);
        if (cur == nullptr)
            break;
        cur = cur->parentState();
    }
    // Common ancestors (and the shared null at the end of both chains) are neither left nor entered.
    while (A.size() > 0 && B.size() > 0 && A.top() == B.top())
    {
        A.pop();
        B.pop();
    }
    mState = state;
    for (size_t i = 0; i < A.size(); ++i)
        A.editItemAt(i)->stateExited();
    // The chains run from the innermost state outwards, so walking B backwards enters a parent
    // before its child.
    for (size_t i = B.size(); i-- > 0;)
        B.editItemAt(i)->stateEntered();
}

} // namespace tarvik
