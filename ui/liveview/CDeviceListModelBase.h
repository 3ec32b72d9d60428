// What the two device list models share: a one-column item model of groups, devices and their
// rows, built from the data store and kept in step by device and group slots. Every item carries
// its node at role 33, owned by the model; rows leave only through the model's own code.
// A site holds tens of thousands of devices and hundreds of thousands of channels, of which an
// operator opens a few: the model makes its group items at once, a group's device items when the
// group is first opened (fetchMore, which views call on expanding) and a device's rows when the
// device is first opened. Until then a group keeps, in the order the items would have, which of
// its children are still to be made, and shows its expand mark as if they were there.
#pragma once

#include "ui/liveview/GroupToFill.h"
#include "ui/liveview/TreeItemNode.h"
#include "widgets/NodeIndex.h"

#include <QHash>
#include <QList>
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
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QStandardItem* RootItem() const { return m_root; }
    bool HoldsNode(const void* node) const override { return m_nodes.contains(node); }
    QStandardItem* FindGroupItem(int groupId) const { return m_groupItems.value(groupId, nullptr); }
    // The device's item below the group it is filed in (the given group once the device has left
    // the store); null while the group has not made it yet.
    QStandardItem* FindDeviceItem(int devId, int groupId) const;
    // Makes what is still to be made right below the item: a group's device items, a device's
    // rows. Nothing for anything else.
    void Fill(QStandardItem* item);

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
    // How many rows AddRows gives the device.
    virtual int RowCount(const DEVICE_INFO& dev) const = 0;
    virtual QString RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const = 0;

    QStandardItem* NewItem(const QString& text, int kind, Tree_Item_Node* node);
    static QString DeviceText(const DEVICE_INFO& dev);
    static QString StoredChannelName(const RZ_CHANNELNAME_CFG* block, int channel, bool* stored);
    static Tree_Item_Node* Node(const QStandardItem* item);

private:
    using Entry = GroupToFill::Entry;
    // The rows a device item is still to get: as many as the device had when its rows would have
    // been made, and whether its channel names were refreshed since.
    struct RowsToFill
    {
        int rows = 0;
        bool refreshed = false;
    };

    QStandardItem* EnsureGroupItem(const GroupInfo& group);
    // While building, every device waits in its group; afterwards a group that views may have seen
    // without children gets the item at once.
    void AddDevice(const DEVICE_INFO& dev, bool building);
    QStandardItem* MakeDeviceItem(const DEVICE_INFO& dev, int groupId);
    void FillGroup(QStandardItem* item, GroupToFill fill);
    void FillRows(QStandardItem* devItem);
    void RenameRows(QStandardItem* devItem, qint32 devId);
    void RemoveItem(QStandardItem* item, bool withSelf);
    void ForgetPendingDevice(qint32 devId);
    // The children a group item has, made or still to be made.
    int ChildCount(const QStandardItem* groupItem) const;
    // The highest group from `parent` up, below the root item, whose only child is the way down.
    QStandardItem* HighestEmptiedGroup(QStandardItem* parent) const;
    static quint64 DeviceKey(int groupId, int devId);

    QStandardItem* m_root = nullptr; // the store's root group; null while empty
    // Group items by group id, device items by group and device: every item that is added or
    // removed goes in or out here, so no look-up walks the tree.
    QHash<int, QStandardItem*> m_groupItems;
    QHash<quint64, QStandardItem*> m_deviceItems;
    // The nodes of every item, rows below devices included.
    QSet<const void*> m_nodes;
    // Groups whose device items are still to be made, by group id, and the group each such
    // device waits in.
    QHash<int, GroupToFill> m_groupsToFill;
    QHash<qint32, qint32> m_devicesToMake;
    // Device items whose rows are still to be made, and devices still to be made whose channel
    // names were refreshed meanwhile.
    QHash<const QStandardItem*, RowsToFill> m_rowsToFill;
    QSet<qint32> m_namesRefreshed;
};
