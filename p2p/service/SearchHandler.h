// LAN search inside the connection service: finds devices by UDP broadcast, keeps the ones that
// answered (by GID), tells the service whether a device is on the LAN and feeds a LAN search listener.
#pragma once

#include "DeviceTask.h"

#include "p2p/foundation/RefBase.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;
class LanSearchListener;

class ZELKIO_EXPORT SearchHandler : public RefBase
{
public:
    explicit SearchHandler(ZelkService* service);
    ~SearchHandler() override;

    static int packetp(uint8_t* buffer, int length, const char* gid);
    int start();
    int stop();
    int searchInLan(int post);
    int doSearch(const char* gid);
    // True when the device answered since the last run began (its LanDevice is then recorded).
    bool inLan(const sp<ZelkDevice>& device);
    // Records the LanDevice of a found device or sends a directed request; the task is not completed.
    int doTask(const sp<DeviceTask>& task);
    void removeInList(const char* gid);
    void setListener(LanSearchListener* listener);
    void popDevices(LanSearchListener* listener);
    int64_t getLastSearchTime() const;
    int32_t getSearchedLeftTime() const;
};
} // namespace tarvik
