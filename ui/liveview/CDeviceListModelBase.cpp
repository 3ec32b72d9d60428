#include "ui/liveview/CDeviceListModelBase.h"

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"

CDeviceListModelBase::CDeviceListModelBase(QObject* parent) : QStandardItemModel(0, 1, parent)
{
}

CDeviceListModelBase::~CDeviceListModelBase()
{
    Clear();
}

bool CDeviceListModelBase::removeRows(int, int, const QModelIndex&)
{
    return true;
}

Tree_Item_Node* CDeviceListModelBase::Node(const QStandardItem* item)
{
    if (!item)
    {
        return nullptr;
    }
    return reinterpret_cast<Tree_Item_Node*>(static_cast<quintptr>(item->data(kNodeRole).toULongLong()));
}

QStandardItem* CDeviceListModelBase::NewItem(const QString& text, int kind, Tree_Item_Node* node)
{
    auto* item = new QStandardItem(text);
    item->setIcon(CAppContext::GetInstance()->TreeIcon(kind, 0));
    item->setData(kind * 4, kIconRole);
    item->setData(NodeValue(node), kNodeRole);
    m_nodes.insert(node);
    item->setEditable(false);
    item->setDragEnabled(false);
    return item;
}

QString CDeviceListModelBase::DeviceText(const DEVICE_INFO& dev)
{
    return DeviceDisplayName(dev);
}

QString CDeviceListModelBase::StoredChannelName(const RZ_CHANNELNAME_CFG* block, int channel, bool* stored)
{
    constexpr int kEntries =
        int(sizeof(RZ_CHANNELNAME_CFG::entries) / sizeof(RZ_CHANNELNAME_CFG::entries[0]));
    if (!block || channel < 0 || channel >= kEntries)
    {
        *stored = false;
        return QString();
    }
    *stored = true;
    return TextOfField(block->entries[channel].name, sizeof(block->entries[channel].name));
}

quint64 CDeviceListModelBase::DeviceKey(int groupId, int devId)
{
    return (quint64(quint32(groupId)) << 32) | quint32(devId);
}

QStandardItem* CDeviceListModelBase::FindDeviceItem(int devId, int groupId) const
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId))
    {
        groupId = dev->OrgID;
        dev->Release();
    }
    return m_deviceItems.value(DeviceKey(groupId, devId), nullptr);
}

bool CDeviceListModelBase::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() == 0 && !QStandardItemModel::hasChildren(parent))
    {
        return canFetchMore(parent);
    }
    return QStandardItemModel::hasChildren(parent);
}

bool CDeviceListModelBase::canFetchMore(const QModelIndex& parent) const
{
    const QStandardItem* item = parent.isValid() && parent.column() == 0 ? itemFromIndex(parent) : nullptr;
    const Tree_Item_Node* node = Node(item);
    if (!node)
    {
        return false;
    }
    if (node->Type == NODE_GROUP)
    {
        const auto it = m_groupsToFill.constFind(node->ID);
        return it != m_groupsToFill.cend() && it->devices > 0;
    }
    return node->Type == NODE_DEVICE && m_rowsToFill.contains(item);
}

void CDeviceListModelBase::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() && parent.column() == 0)
    {
        Fill(itemFromIndex(parent));
    }
}

void CDeviceListModelBase::Fill(QStandardItem* item)
{
    const Tree_Item_Node* node = Node(item);
    if (!node || item->model() != this)
    {
        return;
    }
    if (node->Type == NODE_DEVICE)
    {
        FillRows(item);
        return;
    }
    if (node->Type != NODE_GROUP)
    {
        return;
    }
    const auto it = m_groupsToFill.find(node->ID);
    if (it == m_groupsToFill.end() || it->devices == 0)
    {
        return;
    }
    GroupToFill fill = std::move(*it);
    m_groupsToFill.erase(it);
    FillGroup(item, std::move(fill));
}

// The device items go in between the sub-groups as the entries order them, each run of devices in
// one insertion.
void CDeviceListModelBase::FillGroup(QStandardItem* item, GroupToFill fill)
{
    const int groupId = Node(item)->ID;
    CDataCenter* data = CDataCenter::GetInstance();
    QList<QStandardItem*> run;
    int row = 0;
    auto flush = [&]
    {
        if (!run.isEmpty())
        {
            item->insertRows(row, run);
            row += int(run.size());
            run.clear();
        }
    };
    for (const Entry& entry : std::as_const(fill.entries))
    {
        if (entry.group)
        {
            flush();
            ++row;
            continue;
        }
        m_devicesToMake.remove(entry.id);
        DEVICE_INFO* dev = data->GetDevice(entry.id);
        if (!dev)
        {
            continue;
        }
        if (Listed(*dev) && !m_deviceItems.contains(DeviceKey(groupId, entry.id)))
        {
            run << MakeDeviceItem(*dev, groupId);
        }
        dev->Release();
    }
    flush();
}

QStandardItem* CDeviceListModelBase::MakeDeviceItem(const DEVICE_INFO& dev, int groupId)
{
    QStandardItem* item = NewDeviceItem(dev);
    m_deviceItems.insert(DeviceKey(groupId, dev.ID), item);
    const int rows = RowCount(dev);
    if (rows > 0)
    {
        m_rowsToFill.insert(item, RowsToFill{rows, m_namesRefreshed.remove(dev.ID)});
    }
    else
    {
        m_namesRefreshed.remove(dev.ID);
    }
    return item;
}

void CDeviceListModelBase::FillRows(QStandardItem* devItem)
{
    const auto it = m_rowsToFill.find(devItem);
    if (it == m_rowsToFill.end())
    {
        return;
    }
    const bool refreshed = it->refreshed;
    m_rowsToFill.erase(it);
    const qint32 devId = Node(devItem)->ID;
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    AddRows(devItem, *dev);
    dev->Release();
    if (refreshed)
    {
        RenameRows(devItem, devId);
    }
}

QStandardItem* CDeviceListModelBase::EnsureGroupItem(const GroupInfo& group)
{
    if (QStandardItem* item = FindGroupItem(group.ID))
    {
        return item;
    }
    if (group.ParentID == group.ID)
    {
        if (m_root)
        {
            return nullptr; // one root row only
        }
        m_root = NewGroupItem(group);
        m_groupItems.insert(group.ID, m_root);
        m_groupsToFill.insert(group.ID, GroupToFill{});
        appendRow(m_root);
        return m_root;
    }
    GroupInfo parent;
    if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0)
    {
        return nullptr;
    }
    QStandardItem* parentItem = EnsureGroupItem(parent);
    if (!parentItem)
    {
        return nullptr;
    }
    QStandardItem* item = NewGroupItem(group);
    m_groupItems.insert(group.ID, item);
    m_groupsToFill.insert(group.ID, GroupToFill{});
    const auto parentFill = m_groupsToFill.find(parent.ID);
    if (parentFill != m_groupsToFill.end())
    {
        parentFill->entries.append(Entry{true, group.ID});
    }
    parentItem->appendRow(item);
    return item;
}

int CDeviceListModelBase::ChildCount(const QStandardItem* groupItem) const
{
    const auto it = m_groupsToFill.constFind(Node(groupItem)->ID);
    return groupItem->rowCount() + (it != m_groupsToFill.cend() ? it->devices : 0);
}

void CDeviceListModelBase::AddDevice(const DEVICE_INFO& dev, bool building)
{
    if (!Listed(dev))
    {
        return;
    }
    QStandardItem* groupItem = FindGroupItem(dev.OrgID);
    if (!groupItem)
    {
        GroupInfo group;
        if (CDataCenter::GetInstance()->GetGroup(dev.OrgID, group) != 0)
        {
            return;
        }
        groupItem = EnsureGroupItem(group);
        if (!groupItem)
        {
            return;
        }
    }
    const int groupId = Node(groupItem)->ID;
    // A device announced twice keeps its one item.
    if (m_deviceItems.contains(DeviceKey(groupId, dev.ID)) || m_devicesToMake.value(dev.ID, -1) == groupId)
    {
        return;
    }
    const auto fill = m_groupsToFill.find(groupId);
    // A view that saw the group without children caches that: such a group gets the item at once.
    if (fill != m_groupsToFill.end() && (building || fill->devices > 0 || groupItem->rowCount() > 0))
    {
        fill->AppendDevice(dev.ID);
        m_devicesToMake.insert(dev.ID, groupId);
        return;
    }
    if (fill != m_groupsToFill.end())
    {
        m_groupsToFill.erase(fill);
    }
    groupItem->appendRow(MakeDeviceItem(dev, groupId));
}

void CDeviceListModelBase::Build()
{
    CDataCenter* data = CDataCenter::GetInstance();
    for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
    {
        AddDevice(*dev, true);
        dev->Release();
    }
}

void CDeviceListModelBase::Clear()
{
    m_groupsToFill.clear();
    m_devicesToMake.clear();
    m_rowsToFill.clear();
    m_namesRefreshed.clear();
    if (!m_root)
    {
        return;
    }
    // The whole tree goes as one row: views hear of one removal, not of one per item.
    QList<Tree_Item_Node*> nodes;
    QList<QStandardItem*> pending{m_root};
    while (!pending.isEmpty())
    {
        QStandardItem* item = pending.takeLast();
        nodes << Node(item);
        for (int i = 0; i < item->rowCount(); ++i)
        {
            pending << item->child(i);
        }
    }
    const int row = m_root->row();
    m_root = nullptr;
    m_groupItems.clear();
    m_deviceItems.clear();
    m_nodes.clear();
    QStandardItemModel::removeRows(row, 1);
    qDeleteAll(nodes);
}

void CDeviceListModelBase::ForgetPendingDevice(qint32 devId)
{
    m_devicesToMake.remove(devId);
    m_namesRefreshed.remove(devId);
}

void CDeviceListModelBase::RemoveItem(QStandardItem* item, bool withSelf)
{
    Tree_Item_Node* node = Node(item);
    if (node && node->Type == NODE_GROUP)
    {
        // The devices still to be made in the group go with its rows.
        const auto fill = m_groupsToFill.find(node->ID);
        if (fill != m_groupsToFill.end())
        {
            for (const Entry& entry : std::as_const(fill->entries))
            {
                if (!entry.group)
                {
                    ForgetPendingDevice(entry.id);
                }
            }
            fill->entries.removeIf([](const Entry& entry) { return !entry.group; });
            fill->devices = 0;
        }
    }
    else if (node && node->Type == NODE_DEVICE)
    {
        m_rowsToFill.remove(item);
    }
    while (item->rowCount() > 0)
    {
        RemoveItem(item->child(item->rowCount() - 1), true);
    }
    if (!withSelf)
    {
        return;
    }
    QStandardItem* parent = item->parent();
    const int row = item->row();
    if (item == m_root)
    {
        m_root = nullptr;
    }
    if (node && node->Type == NODE_GROUP)
    {
        m_groupItems.remove(node->ID);
        m_groupsToFill.remove(node->ID);
        const Tree_Item_Node* parentNode = Node(parent);
        const auto parentFill = parentNode ? m_groupsToFill.find(parentNode->ID) : m_groupsToFill.end();
        if (parentFill != m_groupsToFill.end())
        {
            parentFill->entries.removeIf([id = node->ID](const Entry& entry)
                                         { return entry.group && entry.id == id; });
        }
    }
    else if (node && node->Type == NODE_DEVICE && parent)
    {
        m_deviceItems.remove(DeviceKey(Node(parent)->ID, node->ID));
    }
    QStandardItemModel::removeRows(row, 1, parent ? parent->index() : QModelIndex());
    m_nodes.remove(node);
    delete node;
}

QStandardItem* CDeviceListModelBase::HighestEmptiedGroup(QStandardItem* parent) const
{
    QStandardItem* top = nullptr;
    for (; parent && parent != m_root; parent = parent->parent())
    {
        const Tree_Item_Node* node = Node(parent);
        if (!node || node->Type != NODE_GROUP || ChildCount(parent) != 1)
        {
            break;
        }
        top = parent;
    }
    return top;
}

void CDeviceListModelBase::slot_AddDevice(long devId)
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId))
    {
        AddDevice(*dev, false);
        dev->Release();
    }
}

void CDeviceListModelBase::slot_DelDevice(long devId, long groupId)
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId))
    {
        groupId = dev->OrgID;
        dev->Release();
    }
    if (QStandardItem* item = m_deviceItems.value(DeviceKey(int(groupId), int(devId)), nullptr))
    {
        QStandardItem* top = HighestEmptiedGroup(item->parent());
        RemoveItem(top ? top : item, true);
        return;
    }
    // A device whose item is still to be made leaves its group's entries, or the group with it.
    QStandardItem* groupItem = FindGroupItem(int(groupId));
    const auto fill = m_groupsToFill.find(int(groupId));
    if (!groupItem || fill == m_groupsToFill.end() || m_devicesToMake.value(qint32(devId), -1) != groupId)
    {
        return;
    }
    if (QStandardItem* top = HighestEmptiedGroup(groupItem))
    {
        RemoveItem(top, true);
        return;
    }
    fill->entries.removeIf([devId](const Entry& entry) { return !entry.group && entry.id == devId; });
    --fill->devices;
    ForgetPendingDevice(qint32(devId));
}

void CDeviceListModelBase::slot_UpDateDevice(long devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    if (QStandardItem* item = m_deviceItems.value(DeviceKey(dev->OrgID, int(devId)), nullptr))
    {
        const auto toFill = m_rowsToFill.find(item);
        if (toFill != m_rowsToFill.end())
        {
            // The rows are made from the record when the device is opened; a new count drops the
            // names refreshed before, as rebuilt rows would.
            if (toFill->rows != dev->TotalChannel)
            {
                toFill->rows = RowCount(*dev);
                toFill->refreshed = false;
                if (toFill->rows == 0)
                {
                    m_rowsToFill.erase(toFill);
                }
            }
        }
        else if (item->rowCount() != dev->TotalChannel)
        {
            RemoveItem(item, false);
            AddRows(item, *dev);
        }
        const QString text = DeviceText(*dev);
        if (item->text() != text)
        {
            item->setText(text);
        }
    }
    dev->Release();
}

void CDeviceListModelBase::RenameRows(QStandardItem* devItem, qint32 devId)
{
    RZ_CHANNELNAME_CFG block{};
    const bool have = CDataCenter::GetInstance()->GetChannelConfig(devId, &block) == 0;
    for (int i = 0; i < devItem->rowCount(); ++i)
    {
        devItem->child(i)->setText(RefreshedName(have ? &block : nullptr, i));
    }
}

// Every device whose group exists has its item in the live device tree, made or still to be made
// there: the names are refreshed wherever the device is listed.
void CDeviceListModelBase::slot_RefreshChannelName(long devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const int orgId = dev->OrgID;
    dev->Release();
    if (QStandardItem* item = m_deviceItems.value(DeviceKey(orgId, int(devId)), nullptr))
    {
        const auto toFill = m_rowsToFill.find(item);
        if (toFill != m_rowsToFill.end())
        {
            toFill->refreshed = true;
        }
        else
        {
            RenameRows(item, qint32(devId));
        }
    }
    else if (m_devicesToMake.value(qint32(devId), -1) == orgId)
    {
        m_namesRefreshed.insert(qint32(devId));
    }
}

void CDeviceListModelBase::slot_DelGroup(long groupId)
{
    QStandardItem* item = FindGroupItem(groupId);
    if (!item)
    {
        return;
    }
    if (item == m_root)
    {
        RemoveItem(item, false);
        return;
    }
    QStandardItem* top = HighestEmptiedGroup(item->parent());
    RemoveItem(top ? top : item, true);
}

void CDeviceListModelBase::slot_UpDateGroup(long groupId)
{
    GroupInfo group;
    QStandardItem* item = FindGroupItem(groupId);
    if (item && CDataCenter::GetInstance()->GetGroup(groupId, group) == 0)
    {
        item->setText(TextOfField(group.Name, sizeof(group.Name)));
    }
}
