// What the two device list models share: a one-column item model of groups, devices and their
// rows, built from the data store and kept in step by device and group slots. Every item carries
// its node at role 33, owned by the model; rows leave only through the model's own code.
#pragma once

#include "ui/liveview/TreeItemNode.h"
#include "widgets/NodeIndex.h"

#include <QHash>
#include <QSet>
#include <QStandardItemModel>

struct DEVICE_INFO;
struct GroupInfo;
struct RZ_CHANNELNAME_CFG;

class CDeviceListModelBase : public QStandardItemModel, public INodeIndex
{
    Q_OBJECT

public:
    explicit CDeviceListModelBase(QObject* parent = nullptr);
    ~CDeviceListModelBase() override;

    // Views may ask to remove rows (after a move-drop): nothing is removed.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    QStandardItem* RootItem() const { return m_root; }
    bool HoldsNode(const void* node) const override { return m_nodes.contains(node); }
    QStandardItem* FindGroupItem(int groupId) const { return m_groupItems.value(groupId, nullptr); }
    // The device's item below the group it is filed in (the given group once the device has left
    // the store).
    QStandardItem* FindDeviceItem(int devId, int groupId) const;

public slots:
    void slot_AddDevice(long devId);
    void slot_DelDevice(long devId, long groupId);
    void slot_UpDateDevice(long devId);
    void slot_RefreshChannelName(long devId);
    void slot_DelGroup(long groupId);
    void slot_UpDateGroup(long groupId);

protected:
    void Build();
    void Clear();
    // Per model: which devices are listed, how device items look and which rows they get.
    virtual bool Listed(const DEVICE_INFO& dev) const = 0;
    virtual QStandardItem* NewDeviceItem(const DEVICE_INFO& dev) = 0;
    virtual QStandardItem* NewGroupItem(const GroupInfo& group) = 0;
    virtual void AddRows(QStandardItem* devItem, const DEVICE_INFO& dev) = 0;
    virtual QString RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const = 0;

    QStandardItem* NewItem(const QString& text, int kind, Tree_Item_Node* node);
    static QString DeviceText(const DEVICE_INFO& dev);
    static QString StoredChannelName(const RZ_CHANNELNAME_CFG* block, int channel, bool* stored);
    static Tree_Item_Node* Node(const QStandardItem* item);

private:
    QStandardItem* EnsureGroupItem(const GroupInfo& group);
    void AddDevice(const DEVICE_INFO& dev);
    void RemoveItem(QStandardItem* item, bool withSelf);
    QStandardItem* HighestEmptiedGroup(QStandardItem* item) const;
    static quint64 DeviceKey(int groupId, int devId);

    QStandardItem* m_root = nullptr; // the store's root group; null while empty
    // Group items by group id, device items by group and device: every item that is added or
    // removed goes in or out here, so no look-up walks the tree.
    QHash<int, QStandardItem*> m_groupItems;
    QHash<quint64, QStandardItem*> m_deviceItems;
    // The nodes of every item, rows below devices included.
    QSet<const void*> m_nodes;
};
