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

// The group FindDeviceItem searches: the device's current one while the store has it.
long GroupToSearch(long deviceId, long groupId)
{
    DeviceRef ref(CDataCenter::GetInstance()->GetDevice(static_cast<qint32>(deviceId)));
    return ref.dev ? ref.dev->OrgID : groupId;
}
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
    m_building = true;
    BuildTree();
    m_building = false;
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

bool CUserDeviceModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() == 0 && !QStandardItemModel::hasChildren(parent))
        return canFetchMore(parent);
    return QStandardItemModel::hasChildren(parent);
}

bool CUserDeviceModel::canFetchMore(const QModelIndex& parent) const
{
    const QStandardItem* item = parent.isValid() && parent.column() == 0 ? itemFromIndex(parent) : nullptr;
    const Tree_Item_Node* node = NodeOfItem(item);
    if (!node || node->Type != NODE_GROUP)
        return false;
    const auto fill = m_groupsToFill.constFind(node->ID);
    return fill != m_groupsToFill.cend() && fill->devices > 0;
}

void CUserDeviceModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() && parent.column() == 0)
        Fill(itemFromIndex(parent));
}

// The device items go in between the sub-groups as the entries order them, each run of devices in
// one insertion.
void CUserDeviceModel::Fill(QStandardItem* item)
{
    const Tree_Item_Node* node = NodeOfItem(item);
    if (!node || node->Type != NODE_GROUP || item->model() != this)
        return;
    const auto it = m_groupsToFill.find(node->ID);
    if (it == m_groupsToFill.end() || it->devices == 0)
        return;
    const GroupToFill fill = std::move(*it);
    m_groupsToFill.erase(it);
    CDataCenter* data = CDataCenter::GetInstance();
    QList<QStandardItem*> run;
    int row = 0;
    const auto flush = [&]
    {
        if (run.isEmpty())
            return;
        item->insertRows(row, run);
        row += int(run.size());
        run.clear();
    };
    for (const Entry& entry : fill.entries)
    {
        if (entry.group)
        {
            flush();
            ++row;
            continue;
        }
        m_devicesToMake.remove(entry.id);
        const Qt::CheckState state = m_checksToMake.take(entry.id);
        DeviceRef ref(data->GetDevice(entry.id));
        if (!ref.dev || m_devices.contains(entry.id))
            continue;
        QStandardItem* device = NewDeviceItem(*ref.dev);
        device->setCheckState(state);
        run << device;
    }
    flush();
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
    QStandardItem* parentItem = nullptr;
    if (group.ParentID != group.ID)
    {
        GroupInfo parent;
        if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0)
            return -1;
        if (EnsureGroupItem(parent, parentItem, visited, depth + 1) != 0)
            return -1;
    }
    QStandardItem* item = NewItem(name, NewNode(NODE_GROUP, group.ID), kIconGroup);
    m_groups.insert(group.ID, item);
    // The groups of the first build have their devices made when they are opened.
    if (m_building)
        m_groupsToFill.insert(group.ID, GroupToFill{});
    if (!parentItem)
    {
        appendRow(item);
        m_root = item;
    }
    else
    {
        const auto parentFill = m_groupsToFill.find(group.ParentID);
        if (parentFill != m_groupsToFill.end())
            parentFill->entries.append(Entry{true, group.ID});
        parentItem->appendRow(item);
    }
    out = item;
    return 0;
}

QStandardItem* CUserDeviceModel::NewDeviceItem(const DEVICE_INFO& dev)
{
    Tree_Item_Node* node = NewNode(NODE_DEVICE, dev.ID);
    std::memcpy(node->Address, dev.Adress, kNodeAddressBytes);
    node->Address[kNodeAddressBytes] = '\0';
    node->Port = dev.Port;
    QStandardItem* item = NewItem(DeviceDisplayName(dev), node, kIconDevice);
    m_devices.insert(dev.ID, item);
    return item;
}

void CUserDeviceModel::AddDevice(QStandardItem* groupItem, const DEVICE_INFO& dev)
{
    const long groupId = NodeOfItem(groupItem)->ID;
    const auto fill = m_groupsToFill.find(groupId);
    if (fill != m_groupsToFill.end() && (m_building || fill->devices > 0))
    {
        fill->AppendDevice(dev.ID);
        m_devicesToMake.insert(dev.ID, groupId);
        return;
    }
    // A group without devices still to be made may have been seen by a view without children:
    // the item comes at once.
    if (fill != m_groupsToFill.end())
        m_groupsToFill.erase(fill);
    groupItem->appendRow(NewDeviceItem(dev));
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
    else if (const auto waits = m_devicesToMake.constFind(dev.ID); waits != m_devicesToMake.cend())
    {
        if (*waits == dev.OrgID)
            return;
        RemoveDeviceToMake(dev.ID);
    }
    GroupInfo group;
    if (CDataCenter::GetInstance()->GetGroup(dev.OrgID, group) != 0)
        return;
    QStandardItem* groupItem = nullptr;
    QSet<qint32> visited;
    if (EnsureGroupItem(group, groupItem, visited, 0) == 0)
        AddDevice(groupItem, dev);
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
    QStandardItem* item = m_devices.value(deviceId);
    QStandardItem* groupItem = item ? m_groups.value(GroupToSearch(deviceId, groupId)) : nullptr;
    return item && groupItem && item->parent() == groupItem ? item : nullptr;
}

QStandardItem* CUserDeviceModel::FindAnyDeviceItem(long deviceId) const
{
    return m_devices.value(deviceId);
}

bool CUserDeviceModel::IsDeviceToMake(long deviceId, long groupId) const
{
    const auto waits = m_devicesToMake.constFind(static_cast<qint32>(deviceId));
    return waits != m_devicesToMake.cend() && *waits == GroupToSearch(deviceId, groupId);
}

Qt::CheckState CUserDeviceModel::CheckStateToMake(qint32 deviceId) const
{
    return m_checksToMake.value(deviceId, Qt::Unchecked);
}

void CUserDeviceModel::SetCheckStateToMake(qint32 deviceId, Qt::CheckState state)
{
    if (!m_devicesToMake.contains(deviceId))
        return;
    if (state == Qt::Unchecked)
        m_checksToMake.remove(deviceId);
    else
        m_checksToMake.insert(deviceId, state);
}

QList<CUserDeviceModel::Child> CUserDeviceModel::Children(QStandardItem* groupItem) const
{
    QList<Child> children;
    const Tree_Item_Node* node = NodeOfItem(groupItem);
    const auto fill =
        node && node->Type == NODE_GROUP ? m_groupsToFill.constFind(node->ID) : m_groupsToFill.cend();
    if (fill == m_groupsToFill.cend() || fill->devices == 0)
    {
        for (int row = 0; groupItem && row < groupItem->rowCount(); ++row)
            children << Child{groupItem->child(row, 0), 0};
        return children;
    }
    // Until the devices are made the group's rows are its sub-groups, in the entries' order.
    children.reserve(fill->entries.size());
    int row = 0;
    for (const Entry& entry : fill->entries)
        children << (entry.group ? Child{groupItem->child(row++, 0), 0} : Child{nullptr, entry.id});
    return children;
}

QStandardItem* CUserDeviceModel::ChildAt(QStandardItem* item, int row) const
{
    if (!item || row < 0 || row >= item->rowCount())
        return nullptr;
    return item->child(row, 0);
}

int CUserDeviceModel::ChildCount(const QStandardItem* groupItem) const
{
    const auto fill = m_groupsToFill.constFind(NodeOfItem(groupItem)->ID);
    return groupItem->rowCount() + (fill != m_groupsToFill.cend() ? fill->devices : 0);
}

QStandardItem* CUserDeviceModel::HighestEmptiedGroup(QStandardItem* group) const
{
    QStandardItem* result = nullptr;
    for (QStandardItem* up = group; up && up != m_root; up = up->parent())
    {
        const Tree_Item_Node* node = NodeOfItem(up);
        if (!node || node->Type != NODE_GROUP || ChildCount(up) != 1)
            break;
        result = up;
    }
    return result;
}

QStandardItem* CUserDeviceModel::TopEmptyAncestor(QStandardItem* item) const
{
    return HighestEmptiedGroup(item ? item->parent() : nullptr);
}

void CUserDeviceModel::RemoveWithEmptyAncestors(QStandardItem* item)
{
    if (QStandardItem* top = TopEmptyAncestor(item))
        RemoveItem(top, true);
    else
        RemoveItem(item, true);
}

void CUserDeviceModel::RemoveDeviceToMake(qint32 deviceId)
{
    const auto waits = m_devicesToMake.constFind(deviceId);
    if (waits == m_devicesToMake.cend())
        return;
    if (QStandardItem* top = HighestEmptiedGroup(m_groups.value(*waits)))
        RemoveItem(top, true);
    else
        ForgetDeviceToMake(deviceId);
}

void CUserDeviceModel::ForgetDeviceToMake(qint32 deviceId)
{
    const long groupId = m_devicesToMake.take(deviceId);
    m_checksToMake.remove(deviceId);
    const auto fill = m_groupsToFill.find(groupId);
    if (fill == m_groupsToFill.end())
        return;
    fill->devices -= int(fill->entries.removeIf([deviceId](const Entry& entry)
                                                { return !entry.group && entry.id == deviceId; }));
}

void CUserDeviceModel::ForgetDevicesToMake(long groupId)
{
    const auto fill = m_groupsToFill.constFind(groupId);
    if (fill == m_groupsToFill.cend())
        return;
    for (const Entry& entry : fill->entries)
    {
        if (!entry.group)
        {
            m_devicesToMake.remove(entry.id);
            m_checksToMake.remove(entry.id);
        }
    }
}

// Takes the item's branch out of the index, with the devices still to be made in its groups, and
// gathers its nodes, which are freed once the row that holds the branch is gone.
void CUserDeviceModel::ForgetBranch(QStandardItem* item, QList<Tree_Item_Node*>& nodes)
{
    for (int row = 0; row < item->rowCount(); ++row)
        if (QStandardItem* child = item->child(row))
            ForgetBranch(child, nodes);
    Tree_Item_Node* node = NodeOfItem(item);
    if (node && node->Type == NODE_GROUP)
    {
        m_groups.remove(node->ID);
        ForgetDevicesToMake(node->ID);
        m_groupsToFill.remove(node->ID);
    }
    else if (node)
    {
        m_devices.remove(node->ID);
    }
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
        if (const Tree_Item_Node* node = NodeOfItem(item); node && node->Type == NODE_GROUP)
        {
            ForgetDevicesToMake(node->ID);
            m_groupsToFill.remove(node->ID);
        }
        item->removeRows(0, item->rowCount());
    }
    else
    {
        ForgetBranch(item, nodes);
        QStandardItem* parent = item->parent();
        const Tree_Item_Node* parentNode = NodeOfItem(parent);
        const Tree_Item_Node* node = NodeOfItem(item);
        if (parentNode && node && node->Type == NODE_GROUP)
        {
            const auto parentFill = m_groupsToFill.find(parentNode->ID);
            if (parentFill != m_groupsToFill.end())
                parentFill->entries.removeIf([id = node->ID](const Entry& entry)
                                             { return entry.group && entry.id == id; });
        }
        if (parent)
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
    m_groupsToFill.clear();
    m_devicesToMake.clear();
    m_checksToMake.clear();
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
    m_checksToMake.clear();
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
    QStandardItem* item = FindDeviceItem(id, ref.dev->OrgID);
    if (!item)
        return;
    item->setText(DeviceDisplayName(*ref.dev));
    // The node as an item made now from the record would carry it.
    Tree_Item_Node* node = NodeOfItem(item);
    std::memcpy(node->Address, ref.dev->Adress, kNodeAddressBytes);
    node->Port = ref.dev->Port;
}

void CUserDeviceModel::slot_DelDevice(long id, long groupId)
{
    QStandardItem* item = FindDeviceItem(id, groupId);
    if (!item)
        item = FindAnyDeviceItem(id);
    if (item)
        RemoveWithEmptyAncestors(item);
    else
        RemoveDeviceToMake(static_cast<qint32>(id));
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
