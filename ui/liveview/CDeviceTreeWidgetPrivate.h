// Helpers shared by the source files of the device tree.
#pragma once

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "ui/sitetree/TreeItemNode.h"

namespace DeviceTree
{
// Devices of these types have one channel and are opened from the device node itself.
inline bool IsSingleChannel(const DEVICE_INFO* dev)
{
    return dev->DevType == 2 || dev->DevType == 3;
}

// The icon and, for views and tests that do not load pictures, its kind and state as a number.
inline void SetItemIcon(QTreeWidgetItem* item, int kind, int state)
{
    item->setIcon(0, CAppContext::GetInstance()->TreeIcon(kind, state));
    item->setData(0, kIconRole, kind * 4 + state);
}
} // namespace DeviceTree
