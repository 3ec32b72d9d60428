// A helper shared by the source files of the device tree.
#pragma once

#include "data/CDataCenter.h"

namespace DeviceTree
{
// Devices of these types have one channel and are opened from the device node itself.
inline bool IsSingleChannel(const DEVICE_INFO* dev)
{
    return dev->DevType == 2 || dev->DevType == 3;
}
} // namespace DeviceTree
