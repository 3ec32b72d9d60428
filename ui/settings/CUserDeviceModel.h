// The process-wide tree of groups and devices behind the user page's device tree, on which the
// administrator ticks the devices a user may see. It follows the main window's device and group
// signals; it never changes check states itself. GUI thread only.
// A site holds tens of thousands of devices, of which the administrator opens a few groups: the
// model makes its group items at once and a group's device items when the group is first opened
// (fetchMore, which views call on expanding). Until then the group keeps, in the order the items
// would take, which of its children are still to be made, shows its expand mark as if they were
// there, and keeps the check states the page gives its devices for the items to start with.
#pragma once

#include "ui/liveview/GroupToFill.h"

#include <QHash>
#include <QSet>
#include <QStandardItemModel>

struct DEVICE_INFO;
struct GroupInfo;
struct Tree_Item_Node;

class CUserDeviceModel : public QStandardItemModel
{
    Q_OBJECT

public:
    // Bound of a group chain: a cycle or an absurd depth in the group file leaves the group out.
    static constexpr int kMaxGroupDepth = 64;

    static CUserDeviceModel* GetInstance();
    static void ReleaseInstance();
    // Null until a process-wide instance exists.
    static CUserDeviceModel* Instance();

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Makes the group's device items that are still to be made; nothing for anything else.
    void Fill(QStandardItem* item);

    // Every item unchecked, and every device still to be made.
    void ClearChecks();
    // The item of the device under its current group (the given group when the store no longer
    // has the device); null when none, or while the item is still to be made.
    QStandardItem* FindDeviceItem(long deviceId, long groupId) const;
    // The device's item wherever it hangs; null when none.
    QStandardItem* FindAnyDeviceItem(long deviceId) const;
    QStandardItem* FindGroupItem(QStandardItem* from, long groupId) const;
    QStandardItem* ChildAt(QStandardItem* item, int row) const;
    QStandardItem* Root() const { return m_root; }
    static Tree_Item_Node* NodeOfItem(const QStandardItem* item);

    // A child of a group: its item, or for a device whose item is still to be made, its id.
    struct Child
    {
        QStandardItem* item = nullptr;
        qint32 deviceId = 0;
    };
    // The group's children, made or still to be made, in the order of their items.
    QList<Child> Children(QStandardItem* groupItem) const;
    // Whether the device's item is still to be made under the group FindDeviceItem would search.
    bool IsDeviceToMake(long deviceId, long groupId) const;
    // The check state the item of a device still to be made starts with; setting it does nothing
    // for a device that has its item or is not in the tree.
    Qt::CheckState CheckStateToMake(qint32 deviceId) const;
    void SetCheckStateToMake(qint32 deviceId, Qt::CheckState state);

public slots:
    void slot_UpDateDevice(long id);
    void slot_AddDevice(long id);
    void slot_DelDevice(long id, long groupId);
    void slot_DelGroup(long id);
    void slot_UpDateGroup(long id);

private:
    using Entry = GroupToFill::Entry;

    CUserDeviceModel();
    ~CUserDeviceModel() override;

    void BuildTree();
    // 0 with the group's item in out, -1 when its chain cannot be completed.
    int EnsureGroupItem(const GroupInfo& group, QStandardItem*& out, QSet<qint32>& visited, int depth);
    QStandardItem* NewDeviceItem(const DEVICE_INFO& dev);
    // Adds the device's item under the group, or, while the group's devices are still to be made,
    // its entry.
    void AddDevice(QStandardItem* groupItem, const DEVICE_INFO& dev);
    // Adds the device under its group unless it is already there; an item under another group
    // moves. The device record is the store's current one.
    void PlaceDevice(const DEVICE_INFO& dev);
    // The group a device still to be made waits in, or -1.
    long GroupOfDeviceToMake(long deviceId) const;
    // The children the group has, made or still to be made.
    int ChildCount(const QStandardItem* groupItem) const;
    // The highest group from `group` up, below the root, whose only child is the way down.
    QStandardItem* HighestEmptiedGroup(QStandardItem* group) const;
    // The highest group above the item that would be left empty without it; null when none.
    QStandardItem* TopEmptyAncestor(QStandardItem* item) const;
    // Removes the item (or its empty ancestors) as a deleted device or group does.
    void RemoveWithEmptyAncestors(QStandardItem* item);
    // The same for a device whose item is still to be made.
    void RemoveDeviceToMake(qint32 deviceId);
    void ForgetDeviceToMake(qint32 deviceId);
    void RemoveItem(QStandardItem* item, bool removeSelf);
    void ForgetBranch(QStandardItem* item, QList<Tree_Item_Node*>& nodes);
    // Forgets the devices still to be made in the group.
    void ForgetDevicesToMake(long groupId);
    void SetCheckRecursive(QStandardItem* item, bool checked);
    void Clear();
    QStandardItem* NewItem(const QString& text, Tree_Item_Node* node, int iconKind);

    QStandardItem* m_root = nullptr;
    // The group and device items by id: every item made is added, every branch removed is
    // forgotten first, so that no lookup walks the tree.
    QHash<long, QStandardItem*> m_groups;
    QHash<long, QStandardItem*> m_devices;
    // Groups whose device items are still to be made, by group id; the group each such device
    // waits in; and the check states other than unchecked its item is to start with.
    QHash<long, GroupToFill> m_groupsToFill;
    QHash<qint32, long> m_devicesToMake;
    QHash<qint32, Qt::CheckState> m_checksToMake;
    bool m_building = false;
};
