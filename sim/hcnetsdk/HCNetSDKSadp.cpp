// Sadp, the LAN search of our HCNetSDK stand-in: answers with the simulated devices of the maker.
#include "HCNetSDK.h"

#include "HCNetSDKPrivate.h"

#include <mutex>
#include <thread>
#include <vector>

using namespace hcnet;

extern "C"
{

    bool SADP_Start_V30(SADP_DeviceCallback callback, int32_t mode, void* user)
    {
        Record("SADP_Start_V30", {mode});
        int64_t v;
        if (Forced("SADP_Start_V30", &v))
            return v != 0;
        State& s = St();
        std::lock_guard<std::mutex> lock(s.sadpMutex);
        // The thread stays joinable after its last callback, so a second start is refused until
        // SADP_Stop has joined it.
        if (s.sadp.joinable())
            return false;
        const std::vector<simdev::DeviceConfig> devices = Hub().Search("Brontel");
        // The thread owns its copy of the device list, but callback and user must stay valid until
        // SADP_Stop returns.
        s.sadp = std::thread(
            [devices, callback, user]
            {
                for (const auto& c : devices)
                {
                    // One zeroed record per device, living only for its callback, so a receiver
                    // must copy what it wants to keep.
                    SADP_DEVICE d{};
                    CopyField(d.description, sizeof d.description, c.name);
                    CopyField(d.ipv4, sizeof d.ipv4, c.address);
                    CopyField(d.mask, sizeof d.mask, c.mask);
                    d.port = c.port;
                    CopyField(d.mac, sizeof d.mac, c.mac);
                    d.deviceType = c.kind == simdev::DeviceKind::Ivr   ? 2201
                                   : c.kind == simdev::DeviceKind::Mvr ? 701
                                                                       : DvrType(c.kind);
                    if (callback)
                        callback(&d, user);
                }
            });
        return true;
    }

    bool SADP_SetAutoRequestInterval(uint32_t seconds)
    {
        Record("SADP_SetAutoRequestInterval", {seconds});
        return true;
    }

    bool SADP_Stop(void)
    {
        Record("SADP_Stop", {});
        State& s = St();
        {
            std::lock_guard<std::mutex> lock(s.sadpMutex);
            // The join waits for the remaining callbacks with sadpMutex held, so a callback must
            // not call start or stop itself.
            if (s.sadp.joinable())
                s.sadp.join();
        }
        int64_t v;
        // Checked after the join, so even a forced failure leaves no search thread behind.
        if (Forced("SADP_Stop", &v))
            return v != 0;
        return true;
    }

} // extern "C"
