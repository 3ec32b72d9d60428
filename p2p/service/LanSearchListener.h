// Receiver of LAN search results, for the in-service search and the stand-alone LAN searches: devices
// are reported by GID with the LanDevice that holds their address and ports.
#pragma once

#include "ZelkDevice.h"

#include "p2p/foundation/RefBase.h"

namespace tarvik
{
class ZELKIO_EXPORT LanSearchListener : public RefBase
{
public:
    virtual void onSearched(const char* gid, const sp<LanDevice>& device) = 0;
    // Each answer as it arrives; nothing by default.
    virtual void onSearched2(const char*, const sp<LanDevice>&) {}
    virtual void onSearchFinish() = 0;
};
} // namespace tarvik
