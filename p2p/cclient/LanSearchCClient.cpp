// The LAN-search handle functions of the flat interface, over the stand-alone LAN search.
#include "p2p/cclient/zelk_cclient.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/service/LanSearchIndepHandler.h"
#include "p2p/service/LanSearchListener.h"

#include <new>

using tarvik::LanDevice;
using tarvik::LanSearchIndepHandler;
using tarvik::sp;

// One strong reference to the search. The functions below work on a copy of it taken through
// searchOf().
struct lan_searchIndep
{
    sp<LanSearchIndepHandler> search;
    void* reserved = nullptr; // stays 0
};

namespace
{
// The listener the search holds: it turns each result into a call of the caller's table.
class CSearchListenerAdapter : public tarvik::LanSearchListener
{
public:
    // Stores both pointers as they are. The table is not copied, so it has to stay valid for as
    // long as the search can still report.
    CSearchListenerAdapter(const OnLanSearchCListener* callbacks, void* userData)
        : mCallbacks(callbacks), mUserData(userData)
    {
    }

    void onSearched(const char* gid, const sp<LanDevice>& device) override
    {
        // A missing table, a missing entry or a null device drops the result; the callback gets
        // the device's mAddr, not the device object.
        if (mCallbacks && mCallbacks->onSearched && device != nullptr)
            mCallbacks->onSearched(mUserData, gid, device->mAddr);
    }
    void onSearchFinish() override
    {
        if (mCallbacks && mCallbacks->onSearchFinish)
            mCallbacks->onSearchFinish(mUserData);
    }

private:
    const OnLanSearchCListener* mCallbacks;
    void* mUserData;
};

// Returns its own reference, which keeps the search object alive until the calling function
// returns. A null handle gives a null reference, so callers test one thing for both cases.
sp<LanSearchIndepHandler> searchOf(lan_searchIndep* handle)
{
    return handle != nullptr ? handle->search : sp<LanSearchIndepHandler>();
}
} // namespace

extern "C"
{
    int zelk_cclient_LanSearchIndep_create(lan_searchIndep** out, OnLanSearchCListener* callbacks,
                                           void* userData)
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        // The adapter is held by a strong reference from the start, so it is freed on every
        // failure path without a delete.
        sp<CSearchListenerAdapter> adapter = new CSearchListenerAdapter(callbacks, userData);
        sp<LanSearchIndepHandler> search = LanSearchIndepHandler::Create(adapter);
        if (search == nullptr)
            return -1;
        lan_searchIndep* handle = new (std::nothrow) lan_searchIndep;
        if (handle == nullptr)
        {
            // The search exists but no handle will ever reach it, so it is told to exit here, as
            // release would do.
            search->requestExit();
            return -1;
        }
        handle->search = search;
        *out = handle;
        // Success means the handle exists; searching begins with start or start2.
        return 0;
    }

    int zelk_cclient_LanSearchIndep_start(lan_searchIndep* handle)
    {
        sp<LanSearchIndepHandler> search = searchOf(handle);
        // Passes zero for both times; start2 is the variant that lets the caller give them.
        return search != nullptr ? search->start(0, 0, nullptr) : -1;
    }

    int zelk_cclient_LanSearchIndep_start2(lan_searchIndep* handle, int searchMs, int resendMs)
    {
        sp<LanSearchIndepHandler> search = searchOf(handle);
        return search != nullptr ? search->start(searchMs, resendMs, nullptr) : -1;
    }

    void zelk_cclient_LanSearchIndep_stop(lan_searchIndep* handle)
    {
        sp<LanSearchIndepHandler> search = searchOf(handle);
        if (search != nullptr)
            search->stop();
    }

    void zelk_cclient_LanSearchIndep_release(lan_searchIndep* handle)
    {
        if (handle == nullptr || handle->search == nullptr)
            return;
        // The local reference keeps the search alive across requestExit() after the handle's own
        // reference is cleared.
        sp<LanSearchIndepHandler> search = handle->search;
        handle->search = nullptr;
        search->requestExit();
        delete handle;
    }
}
