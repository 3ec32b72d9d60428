// The handles of the flat C interface: each holds one strong reference to its libzelkio object until
// its release function; every function copies that reference for its own duration.
#pragma once

#include "p2p/cclient/zelk_cclient.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkService.h"

struct zelk_cclient
{
    tarvik::sp<tarvik::ZelkService> service;
};

class OtherCDataAdapter;

struct zelk_channel
{
    tarvik::sp<tarvik::DataChannel> channel;
    OtherCDataAdapter* adapter = nullptr; // owned by the handle
};
