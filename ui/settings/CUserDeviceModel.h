// The process-wide tree of groups and devices behind the user page's device tree, on which the
// administrator ticks the devices a user may see: a model of the site tree (CSiteTreeModel), with a
// check box on every item, following the main window's device and group signals. It never changes
// check states itself. A group's device items are made when a view first opens the group; until
// then the check states the page gives its devices are kept for the items to start with. GUI thread
// only.
#pragma once

#include "ui/sitetree/CSiteTreeModel.h"

#include <QHash>
#include <QList>

struct DEVICE_INFO;
struct GroupInfo;
struct Tree_Item_Node;

class CUserDeviceModel : public CSiteTreeModel
{
    Q_OBJECT

public:
    static CUserDeviceModel* GetInstance();
    static void ReleaseInstance();
    // Null until a process-wide instance exists.
    static CUserDeviceModel* Instance();

    // Every item unchecked, and every device still to be made.
    void ClearChecks();
    // The item of the device under its current group (the given group when the store no longer
    // has the device); null when none, or while the item is still to be made.
    QStandardItem* FindDeviceItem(long deviceId, long groupId) const;
    // The device's item wherever it hangs; null when none.
    QStandardItem* FindAnyDeviceItem(long deviceId) const;
    QStandardItem* FindGroupItem(QStandardItem* from, long groupId) const;
    QStandardItem* ChildAt(QStandardItem* item, int row) const;
    QStandardItem* Root() const { return SiteItems().Root(); }
    static Tree_Item_Node* NodeOfItem(const QStandardItem* item) { return Node(item); }

    using Child = Tree::Child;
    // The group's children, made or still to be made, in the order of their items.
    QList<Child> Children(QStandardItem* groupItem) const { return SiteItems().Children(groupItem); }
    // Whether the device's item is still to be made under the group FindDeviceItem would search.
    bool IsDeviceToMake(long deviceId, long groupId) const;
    // The check state the item of a device still to be made starts with; setting it does nothing
    // for a device that has its item or is not in the tree.
    Qt::CheckState CheckStateToMake(qint32 deviceId) const;
    void SetCheckStateToMake(qint32 deviceId, Qt::CheckState state);

private:
    CUserDeviceModel();

    QStandardItem* NewItem(const QString& text, Tree_Item_Node* node, int iconKind);
    void SetCheckRecursive(QStandardItem* item, bool checked);

    QStandardItem* NewGroupItem(const GroupInfo& group) override;
    QStandardItem* NewDeviceItem(const DEVICE_INFO& dev) override;
    void Updated(QStandardItem* device, const DEVICE_INFO& dev) override;
    void LeavingToMake(qint32 devId) override { m_checksToMake.remove(devId); }

    // The check states other than unchecked the items of devices still to be made start with.
    QHash<qint32, Qt::CheckState> m_checksToMake;
};
