// Keeps the punched holes of idle pre-connected devices open and starts a new lookup for a device
// whose hole has gone silent. Event-loop thread; its runs hold the service lock.
#pragma once

#include "p2p/foundation/RefBase.h"

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT PreConnectHoleKeeper : public RefBase
{
public:
    explicit PreConnectHoleKeeper(ZelkService* service);
    ~PreConnectHoleKeeper() override;

    // 1 when already running; else the first run is scheduled; 0.
    int start();
    int stop();
};
} // namespace tarvik
