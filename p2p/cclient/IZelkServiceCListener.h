// The service's listener for the flat interface: device status (event 1) goes to the C table; every
// other event is dropped.
#pragma once

#include "p2p/cclient/zelk_cclient.h"
#include "p2p/service/ZelkService.h"

#include <atomic>

class IZelkServiceCListener : public tarvik::NotifyListener
{
public:
    explicit IZelkServiceCListener(DeviceStatusChangedCListener* callbacks) : mCallbacks(callbacks) {}

    void notify(int what, int value1, int value2, const uint8_t* data) override;

    bool haveUserdata() const { return mHaveUserData.load(); }
    // False when user data was already set (nothing changes).
    bool setUserdata(void* userData);

private:
    DeviceStatusChangedCListener* const mCallbacks; // the caller's table, valid until release
    std::atomic<void*> mUserData{nullptr};
    std::atomic<bool> mHaveUserData{false};
};
