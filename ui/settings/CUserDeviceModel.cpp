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
    if (QStandardItem* found = FindGroupItem(m_root, group.ID))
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
    const Tree_Item_Node* node = NodeOfItem(from);
    if (!node || node->Type != NODE_GROUP)
        return nullptr;
    if (node->ID == groupId)
        return from;
    for (int row = 0; row < from->rowCount(); ++row)
        if (QStandardItem* hit = FindGroupItem(from->child(row), groupId))
            return hit;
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
    QStandardItem* groupItem = FindGroupItem(m_root, group);
    if (!groupItem)
        return nullptr;
    for (int row = 0; row < groupItem->rowCount(); ++row)
    {
        QStandardItem* child = groupItem->child(row);
        const Tree_Item_Node* node = NodeOfItem(child);
        if (node && node->Type == NODE_DEVICE && node->ID == deviceId)
            return child;
    }
    return nullptr;
}

QStandardItem* CUserDeviceModel::FindAnyDeviceItem(long deviceId) const
{
    if (!m_root)
        return nullptr;
    QList<QStandardItem*> pending{m_root};
    while (!pending.isEmpty())
    {
        QStandardItem* item = pending.takeLast();
        const Tree_Item_Node* node = NodeOfItem(item);
        if (node && node->Type == NODE_DEVICE && node->ID == deviceId)
            return item;
        for (int row = 0; row < item->rowCount(); ++row)
            pending << item->child(row);
    }
    return nullptr;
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

void CUserDeviceModel::RemoveItem(QStandardItem* item, bool removeSelf)
{
    if (!item)
        return;
    while (item->rowCount() > 0)
        RemoveItem(item->child(0), true);
    if (!removeSelf)
        return;
    Tree_Item_Node* node = NodeOfItem(item);
    if (item == m_root)
    {
        m_root = nullptr;
        removeRow(item->row());
    }
    else if (QStandardItem* parent = item->parent())
    {
        parent->removeRow(item->row());
    }
    else
    {
        removeRow(item->row());
    }
    delete node;
}

void CUserDeviceModel::Clear()
{
    while (rowCount() > 0)
    {
        QStandardItem* top = item(0);
        if (top == m_root)
            RemoveItem(top, true);
        else
        {
            RemoveItem(top, false);
            Tree_Item_Node* node = NodeOfItem(top);
            removeRow(0);
            delete node;
        }
    }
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
