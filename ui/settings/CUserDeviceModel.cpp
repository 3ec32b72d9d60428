#include "CUserDeviceModel.h"

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/liveview/TreeItemNode.h"

#include <cstring>

namespace
{
CUserDeviceModel* g_instance = nullptr; // GUI thread only

constexpr int kIconGroup = 0;
constexpr int kIconDevice = 1;
// The node of a device item carries the first bytes of the device's address.
constexpr size_t kNodeAddressBytes = 64;

// Holds one reference of a looked-up device record until the scope ends.
struct DeviceRef
{
    explicit DeviceRef(DEVICE_INFO* d) : dev(d) {}
    ~DeviceRef()
    {
        if (dev)
            dev->Release();
    }
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;
    DEVICE_INFO* dev;
};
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

CUserDeviceModel* CUserDeviceModel::Instance()
{
    return g_instance;
}

CUserDeviceModel::CUserDeviceModel() : QStandardItemModel(nullptr)
{
    BuildTree();
}

CUserDeviceModel::~CUserDeviceModel()
{
    Clear();
}

Tree_Item_Node* CUserDeviceModel::NodeOfItem(const QStandardItem* item)
{
    if (!item)
        return nullptr;
    const qulonglong value = item->data(kNodeRole).toULongLong();
    return reinterpret_cast<Tree_Item_Node*>(static_cast<quintptr>(value));
}

QStandardItem* CUserDeviceModel::NewItem(const QString& text, Tree_Item_Node* node, int iconKind)
{
    auto* item = new QStandardItem(text);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled));
    item->setCheckState(Qt::Unchecked);
    item->setIcon(CAppContext::GetInstance()->TreeIcon(iconKind, 0));
    item->setData(NodeValue(node), kNodeRole);
    return item;
}

void CUserDeviceModel::BuildTree()
{
    // A snapshot of the ids: the store's one device cursor may be walked by other code meanwhile.
    CDataCenter* data = CDataCenter::GetInstance();
    for (qint32 id : data->DeviceIds())
    {
        DeviceRef ref(data->GetDevice(id));
        if (ref.dev)
            PlaceDevice(*ref.dev);
    }
}

int CUserDeviceModel::EnsureGroupItem(const GroupInfo& group, QStandardItem*& out, QSet<qint32>& visited,
                                      int depth)
{
    if (QStandardItem* found = m_groups.value(group.ID))
    {
        out = found;
        return 0;
    }
    if (depth > kMaxGroupDepth || visited.contains(group.ID))
        return -1;
    visited.insert(group.ID);
    const QString name = TextOfField(group.Name, sizeof group.Name);
    if (group.ParentID == group.ID)
    {
        QStandardItem* item = NewItem(name, NewNode(NODE_GROUP, group.ID), kIconGroup);
        appendRow(item);
        m_root = item;
        m_groups.insert(group.ID, item);
        out = item;
        return 0;
    }
    GroupInfo parent;
    if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0)
        return -1;
    QStandardItem* parentItem = nullptr;
    if (EnsureGroupItem(parent, parentItem, visited, depth + 1) != 0)
        return -1;
    QStandardItem* item = NewItem(name, NewNode(NODE_GROUP, group.ID), kIconGroup);
    parentItem->appendRow(item);
    m_groups.insert(group.ID, item);
    out = item;
    return 0;
}

QStandardItem* CUserDeviceModel::AddDeviceItem(QStandardItem* groupItem, const DEVICE_INFO& dev)
{
    Tree_Item_Node* node = NewNode(NODE_DEVICE, dev.ID);
    std::memcpy(node->Address, dev.Adress, kNodeAddressBytes);
    node->Address[kNodeAddressBytes] = '\0';
    node->Port = dev.Port;
    QStandardItem* item = NewItem(DeviceDisplayName(dev), node, kIconDevice);
    groupItem->appendRow(item);
    m_devices.insert(dev.ID, item);
    return item;
}

void CUserDeviceModel::PlaceDevice(const DEVICE_INFO& dev)
{
    if (QStandardItem* existing = FindAnyDeviceItem(dev.ID))
    {
        const Tree_Item_Node* parentNode = NodeOfItem(existing->parent());
        if (parentNode && parentNode->ID == dev.OrgID)
            return;
        // The device moved to another group: its old place goes as a deletion would take it.
        RemoveWithEmptyAncestors(existing);
    }
    GroupInfo group;
    if (CDataCenter::GetInstance()->GetGroup(dev.OrgID, group) != 0)
        return;
    QStandardItem* groupItem = nullptr;
    QSet<qint32> visited;
    if (EnsureGroupItem(group, groupItem, visited, 0) == 0)
        AddDeviceItem(groupItem, dev);
}

QStandardItem* CUserDeviceModel::FindGroupItem(QStandardItem* from, long groupId) const
{
    QStandardItem* item = m_groups.value(groupId);
    for (QStandardItem* up = item; up; up = up->parent())
    {
        if (up == from)
            return item;
    }
    return nullptr;
}

QStandardItem* CUserDeviceModel::FindDeviceItem(long deviceId, long groupId) const
{
    long group = groupId;
    {
        DeviceRef ref(CDataCenter::GetInstance()->GetDevice(static_cast<qint32>(deviceId)));
        if (ref.dev)
            group = ref.dev->OrgID;
    }
    QStandardItem* item = m_devices.value(deviceId);
    QStandardItem* groupItem = m_groups.value(group);
    return item && groupItem && item->parent() == groupItem ? item : nullptr;
}

QStandardItem* CUserDeviceModel::FindAnyDeviceItem(long deviceId) const
{
    return m_devices.value(deviceId);
}

QStandardItem* CUserDeviceModel::ChildAt(QStandardItem* item, int row) const
{
    if (!item || row < 0 || row >= item->rowCount())
        return nullptr;
    return item->child(row, 0);
}

QStandardItem* CUserDeviceModel::TopEmptyAncestor(QStandardItem* item) const
{
    QStandardItem* result = nullptr;
    for (QStandardItem* parent = item ? item->parent() : nullptr; parent && parent != m_root;
         parent = parent->parent())
    {
        const Tree_Item_Node* node = NodeOfItem(parent);
        if (parent->rowCount() != 1 || !node || node->Type != NODE_GROUP)
            break;
        result = parent;
    }
    return result;
}

void CUserDeviceModel::RemoveWithEmptyAncestors(QStandardItem* item)
{
    if (QStandardItem* top = TopEmptyAncestor(item))
        RemoveItem(top, true);
    else
        RemoveItem(item, true);
}

// Takes the item's branch out of the index and gathers its nodes, which are freed once the row
// that holds the branch is gone.
void CUserDeviceModel::ForgetBranch(QStandardItem* item, QList<Tree_Item_Node*>& nodes)
{
    for (int row = 0; row < item->rowCount(); ++row)
        if (QStandardItem* child = item->child(row))
            ForgetBranch(child, nodes);
    Tree_Item_Node* node = NodeOfItem(item);
    if (node && node->Type == NODE_GROUP)
        m_groups.remove(node->ID);
    else if (node)
        m_devices.remove(node->ID);
    if (item == m_root)
        m_root = nullptr;
    if (node)
        nodes << node;
}

void CUserDeviceModel::RemoveItem(QStandardItem* item, bool removeSelf)
{
    if (!item)
        return;
    QList<Tree_Item_Node*> nodes;
    if (!removeSelf)
    {
        for (int row = 0; row < item->rowCount(); ++row)
            if (QStandardItem* child = item->child(row))
                ForgetBranch(child, nodes);
        item->removeRows(0, item->rowCount());
    }
    else
    {
        ForgetBranch(item, nodes);
        if (QStandardItem* parent = item->parent())
            parent->removeRow(item->row());
        else
            removeRow(item->row());
    }
    qDeleteAll(nodes);
}

void CUserDeviceModel::Clear()
{
    QList<Tree_Item_Node*> nodes;
    for (int row = 0; row < rowCount(); ++row)
        ForgetBranch(item(row), nodes);
    removeRows(0, rowCount());
    qDeleteAll(nodes);
    m_root = nullptr;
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
    SetCheckRecursive(m_root, false);
}

void CUserDeviceModel::slot_AddDevice(long id)
{
    DeviceRef ref(CDataCenter::GetInstance()->GetDevice(static_cast<qint32>(id)));
    if (ref.dev)
        PlaceDevice(*ref.dev);
}

void CUserDeviceModel::slot_UpDateDevice(long id)
{
    DeviceRef ref(CDataCenter::GetInstance()->GetDevice(static_cast<qint32>(id)));
    if (!ref.dev)
        return;
    PlaceDevice(*ref.dev);
    if (QStandardItem* item = FindDeviceItem(id, ref.dev->OrgID))
        item->setText(DeviceDisplayName(*ref.dev));
}

void CUserDeviceModel::slot_DelDevice(long id, long groupId)
{
    QStandardItem* item = FindDeviceItem(id, groupId);
    if (!item)
        item = FindAnyDeviceItem(id);
    if (item)
        RemoveWithEmptyAncestors(item);
}

void CUserDeviceModel::slot_DelGroup(long id)
{
    QStandardItem* item = FindGroupItem(m_root, id);
    if (!item)
        return;
    if (item == m_root)
        RemoveItem(item, false);
    else
        RemoveWithEmptyAncestors(item);
}

void CUserDeviceModel::slot_UpDateGroup(long id)
{
    QStandardItem* item = FindGroupItem(m_root, id);
    GroupInfo group;
    if (item && CDataCenter::GetInstance()->GetGroup(static_cast<qint32>(id), group) == 0)
        item->setText(TextOfField(group.Name, sizeof group.Name));
}
