/*
 * Keeps a checkable tree of groups and devices in which a check mark can exist before its device
 * item does. A mark for a device without an item waits in m_checksToMake under the device's ID,
 * and NewDeviceItem moves it onto the item once that is made. One shared instance is created by
 * the first GetInstance and lives until ReleaseInstance.
 */
#include "CUserDeviceModel.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "ui/sitetree/TreeItemNode.h"

#include <cstring>

namespace
{
CUserDeviceModel* g_instance = nullptr; // GUI thread only

constexpr int kIconGroup = 0;
constexpr int kIconDevice = 1;
// The node of a device item carries the first bytes of the device's address.
constexpr size_t kNodeAddressBytes = 64;
} // namespace

CUserDeviceModel* CUserDeviceModel::GetInstance()
{
    if (!g_instance)
        g_instance = new CUserDeviceModel;
    return g_instance;
}

void CUserDeviceModel::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

// Returns null before the first GetInstance and after a release, so a caller can look for the
// model without creating it.
CUserDeviceModel* CUserDeviceModel::Instance()
{
    return g_instance;
}

// Top-level groups beside the root are listed too.
CUserDeviceModel::CUserDeviceModel() : CSiteTreeModel(1, nullptr, Tree::Options{false, true})
{
    SiteItems().Build();
}

QStandardItem* CUserDeviceModel::NewItem(const QString& text, Tree_Item_Node* node, int iconKind)
{
    auto* item = new QStandardItem(text);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled));
    item->setCheckState(Qt::Unchecked);
    item->setIcon(CAppContext::GetInstance()->TreeIcon(iconKind, 0));
    Adopt(item, node);
    return item;
}

QStandardItem* CUserDeviceModel::NewGroupItem(const GroupInfo& group)
{
    return NewItem(GroupDisplayName(group), NewNode(NODE_GROUP, group.ID), kIconGroup);
}

QStandardItem* CUserDeviceModel::NewDeviceItem(const DEVICE_INFO& dev)
{
    Tree_Item_Node* node = NewNode(NODE_DEVICE, dev.ID);
    std::memcpy(node->Address, dev.Adress, kNodeAddressBytes);
    // A 64-byte address fills indexes 0 to 63 and may have no terminator of its own, so one is set
    // at index 64.
    node->Address[kNodeAddressBytes] = '\0';
    node->Port = dev.Port;
    QStandardItem* item = NewItem(DeviceDisplayName(dev), node, kIconDevice);
    // take reads and removes the waiting mark in one step; from here on the item holds the state.
    // A device without a waiting mark gets Unchecked, the zero value.
    item->setCheckState(m_checksToMake.take(dev.ID));
    return item;
}

// The node as an item made now from the record would carry it.
void CUserDeviceModel::Updated(QStandardItem* device, const DEVICE_INFO& dev)
{
    Tree_Item_Node* node = NodeOfItem(device);
    // Copies the same 64 bytes as NewDeviceItem, whose terminator at index 64 stays in place.
    std::memcpy(node->Address, dev.Adress, kNodeAddressBytes);
    node->Port = dev.Port;
}

QStandardItem* CUserDeviceModel::FindGroupItem(QStandardItem* from, long groupId) const
{
    QStandardItem* item = SiteItems().Group(static_cast<qint32>(groupId));
    // The group is looked up in the whole tree, then accepted only if the climb through its
    // parents, itself included, meets the given start item.
    for (QStandardItem* up = item; up; up = up->parent())
    {
        if (up == from)
            return item;
    }
    return nullptr;
}

QStandardItem* CUserDeviceModel::FindDeviceItem(long deviceId, long groupId) const
{
    const auto id = static_cast<qint32>(deviceId);
    return SiteItems().DeviceUnder(id, Tree::FiledGroup(id, static_cast<qint32>(groupId)));
}

QStandardItem* CUserDeviceModel::FindAnyDeviceItem(long deviceId) const
{
    return SiteItems().Device(static_cast<qint32>(deviceId));
}

bool CUserDeviceModel::IsDeviceToMake(long deviceId, long groupId) const
{
    const auto id = static_cast<qint32>(deviceId);
    return SiteItems().IsToMake(id, Tree::FiledGroup(id, static_cast<qint32>(groupId)));
}

Qt::CheckState CUserDeviceModel::CheckStateToMake(qint32 deviceId) const
{
    return m_checksToMake.value(deviceId, Qt::Unchecked);
}

void CUserDeviceModel::SetCheckStateToMake(qint32 deviceId, Qt::CheckState state)
{
    // A device with an item carries its mark there, and an ID the tree doesn't hold would leave an
    // entry nobody collects.
    if (SiteItems().Device(deviceId) || !SiteItems().Holds(deviceId))
        return;
    // Unchecked is what a missing entry reads as, so it isn't stored.
    if (state == Qt::Unchecked)
        m_checksToMake.remove(deviceId);
    else
        m_checksToMake.insert(deviceId, state);
}

QStandardItem* CUserDeviceModel::ChildAt(QStandardItem* item, int row) const
{
    if (!item || row < 0 || row >= item->rowCount())
        return nullptr;
    return item->child(row, 0);
}

void CUserDeviceModel::SetCheckRecursive(QStandardItem* item, bool checked)
{
    if (!item)
        return;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (int row = 0; row < item->rowCount(); ++row)
        SetCheckRecursive(item->child(row), checked);
}

void CUserDeviceModel::ClearChecks()
{
    SetCheckRecursive(SiteItems().Root(), false);
    // The recursion reaches existing items only; waiting marks left here would reappear when their
    // items are made.
    m_checksToMake.clear();
}
