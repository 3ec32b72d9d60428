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
    parentItem->appendRow(item);
    return item;
}

void CDeviceListModelBase::AddDevice(const DEVICE_INFO& dev)
{
    if (!Listed(dev))
    {
        return;
    }
    GroupInfo group;
    if (CDataCenter::GetInstance()->GetGroup(dev.OrgID, group) != 0)
    {
        return;
    }
    QStandardItem* groupItem = EnsureGroupItem(group);
    if (!groupItem)
    {
        return;
    }
    // A device announced twice keeps its one item.
    const quint64 key = DeviceKey(group.ID, dev.ID);
    if (m_deviceItems.contains(key))
    {
        return;
    }
    QStandardItem* item = NewDeviceItem(dev);
    m_deviceItems.insert(key, item);
    groupItem->appendRow(item);
    AddRows(item, dev);
}

void CDeviceListModelBase::Build()
{
    CDataCenter* data = CDataCenter::GetInstance();
    for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
    {
        AddDevice(*dev);
        dev->Release();
    }
}

void CDeviceListModelBase::Clear()
{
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

void CDeviceListModelBase::RemoveItem(QStandardItem* item, bool withSelf)
{
    while (item->rowCount() > 0)
    {
        RemoveItem(item->child(item->rowCount() - 1), true);
    }
    if (!withSelf)
    {
        return;
    }
    Tree_Item_Node* node = Node(item);
    QStandardItem* parent = item->parent();
    const int row = item->row();
    if (item == m_root)
    {
        m_root = nullptr;
    }
    if (node && node->Type == NODE_GROUP)
    {
        m_groupItems.remove(node->ID);
    }
    else if (node && node->Type == NODE_DEVICE && parent)
    {
        m_deviceItems.remove(DeviceKey(Node(parent)->ID, node->ID));
    }
    QStandardItemModel::removeRows(row, 1, parent ? parent->index() : QModelIndex());
    m_nodes.remove(node);
    delete node;
}

QStandardItem* CDeviceListModelBase::HighestEmptiedGroup(QStandardItem* item) const
{
    QStandardItem* top = nullptr;
    for (QStandardItem* parent = item ? item->parent() : nullptr; parent && parent != m_root;
         parent = parent->parent())
    {
        const Tree_Item_Node* node = Node(parent);
        if (parent->rowCount() != 1 || !node || node->Type != NODE_GROUP)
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
        AddDevice(*dev);
        dev->Release();
    }
}

void CDeviceListModelBase::slot_DelDevice(long devId, long groupId)
{
    QStandardItem* item = FindDeviceItem(devId, groupId);
    if (!item)
    {
        return;
    }
    QStandardItem* top = HighestEmptiedGroup(item);
    RemoveItem(top ? top : item, true);
}

void CDeviceListModelBase::slot_UpDateDevice(long devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    if (QStandardItem* item = FindDeviceItem(devId, dev->OrgID))
    {
        if (item->rowCount() != dev->TotalChannel)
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

void CDeviceListModelBase::slot_RefreshChannelName(long devId)
{
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(devId);
    if (!dev)
    {
        return;
    }
    const bool inTree = dev->TreeItem != nullptr;
    const int orgId = dev->OrgID;
    dev->Release();
    QStandardItem* item = inTree ? FindDeviceItem(devId, orgId) : nullptr;
    if (!item)
    {
        return;
    }
    RZ_CHANNELNAME_CFG block{};
    const bool have = data->GetChannelConfig(devId, &block) == 0;
    for (int i = 0; i < item->rowCount(); ++i)
    {
        item->child(i)->setText(RefreshedName(have ? &block : nullptr, i));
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
    QStandardItem* top = HighestEmptiedGroup(item);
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
