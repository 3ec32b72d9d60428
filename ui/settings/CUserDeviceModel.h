// The process-wide tree of groups and devices behind the user page's device tree, on which the
// administrator ticks the devices a user may see. It follows the main window's device and group
// signals; it never changes check states itself. GUI thread only.
#pragma once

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

    // Every item unchecked.
    void ClearChecks();
    // The item of the device under its current group (the given group when the store no longer
    // has the device); null when none.
    QStandardItem* FindDeviceItem(long deviceId, long groupId) const;
    // The device's item wherever it hangs; null when none.
    QStandardItem* FindAnyDeviceItem(long deviceId) const;
    QStandardItem* FindGroupItem(QStandardItem* from, long groupId) const;
    QStandardItem* ChildAt(QStandardItem* item, int row) const;
    QStandardItem* Root() const { return m_root; }
    static Tree_Item_Node* NodeOfItem(const QStandardItem* item);

public slots:
    void slot_UpDateDevice(long id);
    void slot_AddDevice(long id);
    void slot_DelDevice(long id, long groupId);
    void slot_DelGroup(long id);
    void slot_UpDateGroup(long id);

private:
    CUserDeviceModel();
    ~CUserDeviceModel() override;

    void BuildTree();
    // 0 with the group's item in out, -1 when its chain cannot be completed.
    int EnsureGroupItem(const GroupInfo& group, QStandardItem*& out, QSet<qint32>& visited, int depth);
    QStandardItem* AddDeviceItem(QStandardItem* groupItem, const DEVICE_INFO& dev);
    // Adds the device under its group unless it is already there; an item under another group
    // moves. The device record is the store's current one.
    void PlaceDevice(const DEVICE_INFO& dev);
    // The highest group above the item that would be left empty without it; null when none.
    QStandardItem* TopEmptyAncestor(QStandardItem* item) const;
    // Removes the item (or its empty ancestors) as a deleted device or group does.
    void RemoveWithEmptyAncestors(QStandardItem* item);
    void RemoveItem(QStandardItem* item, bool removeSelf);
    void ForgetBranch(QStandardItem* item, QList<Tree_Item_Node*>& nodes);
    void SetCheckRecursive(QStandardItem* item, bool checked);
    void Clear();
    QStandardItem* NewItem(const QString& text, Tree_Item_Node* node, int iconKind);

    QStandardItem* m_root = nullptr;
    // The group and device items by id: every item made is added, every branch removed is
    // forgotten first, so that no lookup walks the tree.
    QHash<long, QStandardItem*> m_groups;
    QHash<long, QStandardItem*> m_devices;
};
