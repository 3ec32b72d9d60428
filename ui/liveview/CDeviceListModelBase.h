// What the two device list models share: a one-column model of the site tree (CSiteTreeModel) of
// groups, devices and their rows, kept in step by the device and group slots. Rows leave only
// through the model's own code: views may not remove them.
#pragma once

#include "ui/sitetree/CSiteTreeModel.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/NodeIndex.h"

struct DEVICE_INFO;
struct RZ_CHANNELNAME_CFG;

class CDeviceListModelBase : public CSiteTreeModel, public INodeIndex
{
    Q_OBJECT

public:
    explicit CDeviceListModelBase(QObject* parent = nullptr);

    // Views may ask to remove rows (after a move-drop): nothing is removed.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    QStandardItem* RootItem() const { return SiteItems().Root(); }
    bool HoldsNode(const void* node) const override { return Holds(node); }
    QStandardItem* FindGroupItem(int groupId) const { return SiteItems().Group(groupId); }
    // The device's item below the group it is filed in (the given group once the device has left
    // the store); null while the group has not made it yet.
    QStandardItem* FindDeviceItem(int devId, int groupId) const;

public slots:
    void slot_RefreshChannelName(long devId);

protected:
    void Build() { SiteItems().Build(); }
    void Clear() { SiteItems().Clear(); }
    // Per model, besides which devices are listed, how group and device items look and which rows
    // a device gets (the site tree's page): the name a row takes when the channel names are
    // refreshed.
    virtual QString RefreshedName(const RZ_CHANNELNAME_CFG* block, int row) const = 0;

    QStandardItem* NewItem(const QString& text, int kind, Tree_Item_Node* node);
    static QString DeviceText(const DEVICE_INFO& dev);
    static QString StoredChannelName(const RZ_CHANNELNAME_CFG* block, int channel, bool* stored);

    // Made rows are made again when the device's channel count changed; rows still to be made then
    // drop the names refreshed meanwhile.
    bool RowsRemade(int rows, const DEVICE_INFO& dev) const override;
    void UpdateRows(QStandardItem* device, const DEVICE_INFO& dev) override;
    void RenameRows(QStandardItem* device, qint32 devId) override;
};
