/*
 * Turns a device status event into one call of the C table and accepts the user data for those
 * calls a single time.
 */
#include "IZelkServiceCListener.h"

void IZelkServiceCListener::notify(int what, int value1, int, const uint8_t* data)
{
    if (what != tarvik::EVENT_DEVICE_STATUS || mCallbacks == nullptr ||
        mCallbacks->onDeviceStatusChanged == nullptr)
        return;
    mCallbacks->onDeviceStatusChanged(mUserData.load(), reinterpret_cast<const char*>(data), value1);
}

bool IZelkServiceCListener::setUserdata(void* userData)
{
    bool expected = false;
    // Of two racing calls, the one that flips the flag stores its pointer.
    if (!mHaveUserData.compare_exchange_strong(expected, true))
        return false;
    mUserData.store(userData);
    return true;
}
