// Client of the cloud server: per device GID it fetches an access token of an outside cloud storage
// service, resolves the host the token names and caches the token for 3300 s.
#pragma once

#include "p2p/foundation/RefBase.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT ZelkCloudSvrHandler : public RefBase
{
public:
    ZelkCloudSvrHandler(ZelkService* service, uint32_t id);
    ~ZelkCloudSvrHandler() override;

    int start();
    int stop();
};
} // namespace tarvik
