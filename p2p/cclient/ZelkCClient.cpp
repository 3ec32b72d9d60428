// The service handle functions of the flat interface.
#include "CClientHandles.h"
#include "IZelkServiceCListener.h"

#include "p2p/foundation/Log.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/transport/SCglobal.h"

#include <mutex>
#include <new>

using tarvik::sp;
using tarvik::ZelkService;

namespace
{
const char* const kTag = "zelk_cclient";

// The reliable-UDP engine is process-wide: it starts with the first client handle and stops with the
// last one released, so that releasing one client never takes it from the others.
std::mutex& engineLock()
{
    // Created on first use and never deleted, so the lock still works if a client is released
    // while static objects are being destroyed at exit.
    static std::mutex* lock = new std::mutex;
    return *lock;
}
int g_engineUsers = 0; // under engineLock()

// Counts one user per client handle. With two clients the count goes 0, 1, 2 and only the first
// step starts the engine; the lock is held across startup(), so a second client waits until it has
// returned.
void engineAcquire()
{
    std::lock_guard<std::mutex> lock(engineLock());
    if (g_engineUsers++ == 0)
        tarvik::startup();
}

void engineRelease()
{
    std::lock_guard<std::mutex> lock(engineLock());
    // The test for more than zero keeps the count from going negative, which would make a later
    // acquire miss its start.
    if (g_engineUsers > 0 && --g_engineUsers == 0)
        tarvik::cleanup();
}

sp<ZelkService> serviceOf(zelk_cclient* client)
{
    return client != nullptr ? client->service : sp<ZelkService>();
}
} // namespace

extern "C"
{

    int zelk_cclient_create(zelk_cclient** out, DeviceStatusChangedCListener* callbacks, void* userData)
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        sp<IZelkServiceCListener> listener = new IZelkServiceCListener(callbacks);
        // User data given here is in place before the service exists. With null it stays open, and
        // setStatusChangedListener can supply it later.
        if (userData != nullptr)
            listener->setUserdata(userData);
        sp<ZelkService> service = ZelkService::Create(listener);
        if (service == nullptr)
            return -1;
        zelk_cclient* client = new (std::nothrow) zelk_cclient;
        if (client == nullptr)
        {
            // No handle will own the service, so it is stopped here instead of in release.
            service->stop();
            return -1;
        }
        client->service = service;
        // Taken as the last step that matters, so none of the failure returns above has to give it
        // back.
        engineAcquire();
        *out = client;
        return 0;
    }

    int zelk_cclient_init(void)
    {
        return 0;
    }

    // Gives -1 without a service and 1 when user data was already set, which changes nothing;
    // otherwise the result of lookUpState().
    int zelk_cclient_setStatusChangedListener(zelk_cclient* client, void* userData)
    {
        sp<ZelkService> service = serviceOf(client);
        if (service == nullptr)
            return -1;
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "setOnDeviceStatusChangedListener.");
        sp<tarvik::NotifyListener> base = service->getListener();
        // The cast holds because create gives each service a listener of exactly this type.
        IZelkServiceCListener* listener = static_cast<IZelkServiceCListener*>(base.get());
        if (listener == nullptr || listener->haveUserdata())
            return 1;
        // Catches a second caller that passed the check above at the same moment.
        if (!listener->setUserdata(userData))
            return 1;
        return service->lookUpState();
    }

    int zelk_cclient_start(zelk_cclient* client)
    {
        sp<ZelkService> service = serviceOf(client);
        return service != nullptr ? service->start() : -1;
    }

    int zelk_cclient_addGID(zelk_cclient* client, const char* gid)
    {
        sp<ZelkService> service = serviceOf(client);
        return service != nullptr ? service->addGID(gid) : -1;
    }

    int zelk_cclient_setStatusAutoUpdate(zelk_cclient* client, int on)
    {
        sp<ZelkService> service = serviceOf(client);
        // Only 1 switches it on, so 2 counts as off; the 60000 is fixed.
        return service != nullptr ? service->setStatusAutoUpdate(on == 1, 60000) : -1;
    }

    int zelk_cclient_setNameserver(zelk_cclient* client, int guard, const char* address)
    {
        if (serviceOf(client) == nullptr)
            return -1;
        // A wrong guard or a null address changes nothing and still returns 0. The setter is
        // static, so the client is merely required to exist.
        if (guard == ZELK_CCLIENT_NET_GUARD && address != nullptr)
            tarvik::NetEnvironment::setNameserver(address);
        return 0;
    }

    int zelk_cclient_setLocalIP(zelk_cclient* client, int guard, const char* ip)
    {
        sp<ZelkService> service = serviceOf(client);
        if (service == nullptr)
            return -1;
        // As in the two functions below, a wrong guard skips the call and returns 0.
        return guard == ZELK_CCLIENT_NET_GUARD ? service->setLocalIP(ip) : 0;
    }

    int zelk_cclient_setNetworkType(zelk_cclient* client, int guard, int type, int flag)
    {
        sp<ZelkService> service = serviceOf(client);
        if (service == nullptr)
            return -1;
        return guard == ZELK_CCLIENT_NET_GUARD ? service->setNetworkType(type, flag == 1) : 0;
    }

    int zelk_cclient_networkChangeTo(zelk_cclient* client, int guard, int type, int flag)
    {
        sp<ZelkService> service = serviceOf(client);
        if (service == nullptr)
            return -1;
        return guard == ZELK_CCLIENT_NET_GUARD ? service->networkChangeTo(type, flag == 1) : 0;
    }

    const char* zelk_cclient_getZelkCVersion(void)
    {
        return ZelkService::CurrentVersion();
    }

    const char* zelk_cclient_getZelkBuildDate(void)
    {
        return "Tue Dec  6 18:21:48     2016";
    }

    int zelk_cclient_release(zelk_cclient* client)
    {
        if (client == nullptr)
            return -1;
        sp<ZelkService> service = client->service;
        client->service.clear();
        if (service != nullptr)
        {
            // The service stops before its share of the engine is given back, so it never outlasts
            // the engine while running.
            service->stop();
            engineRelease();
        }
        delete client;
        return 0;
    }
}
