// The one filler of the trees that list the site's groups and devices: the device list models of
// the plan, map, wall and alarm pages, the user page's device tree and the playback panels' trees.
// A site holds tens of thousands of devices and hundreds of thousands of channels, of which an
// operator opens a few: the tree makes a group's item with the first device below it, the group's
// device items when a view first opens the group, and a device's rows (channels, inputs) when a
// view first opens the device. Until then a group keeps, in the order the items would take, which
// of its children are still to be made, and the tree answers for them as if they were there: the
// expand mark, the children a lookup or a deletion counts, and whether a filter of device names
// would keep one (from the store's names, never by making them). It follows the store's changes:
// devices added, changed, moved to another group, deleted, groups renamed and deleted; a group
// that a deletion leaves empty goes with it (never the root).
// What a page adds (which devices it lists, how its items look, their check states, the rows of a
// device, extra columns) it gives through its Page; the items are the page's model's
// (QStandardItem) or tree widget's (QTreeWidgetItem). The live view's device tree, whose device items
// the store links and the main window's signals carry, makes every device item itself and keeps only
// the channel bound from here. GUI thread only.
#pragma once

#include "ui/sitetree/SiteOrder.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QtGlobal>

class QStandardItem;
class QStandardItemModel;
class QTreeWidget;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct GroupInfo;

template <class Item> struct SiteTreeContainer;
template <> struct SiteTreeContainer<QStandardItem>
{
    using Type = QStandardItemModel;
};
template <> struct SiteTreeContainer<QTreeWidgetItem>
{
    using Type = QTreeWidget;
};

template <class Item> class SiteTree
{
public:
    using Container = typename SiteTreeContainer<Item>::Type;

    // Every tree keeps a device's rows within this many: counts come from devices and files.
    static int BoundedRows(int count);

    // What an item stands for.
    enum Kind
    {
        OtherKind = -1, // a device's row, or anything the page hangs in the tree itself
        GroupKind = 0,
        DeviceKind = 1,
    };
    struct Key
    {
        int kind = OtherKind;
        qint32 id = 0;
    };

    // What a page gives the tree.
    class Page
    {
    public:
        virtual Key KeyOf(const Item* item) const = 0;
        virtual bool Listed(const DEVICE_INFO&) const { return true; }
        virtual Item* NewGroupItem(const GroupInfo& group) = 0;
        virtual Item* NewDeviceItem(const DEVICE_INFO& dev) = 0;
        // The rows a device item gets below it, made when the device is first opened: how many,
        // and making them (appended to the item).
        virtual int RowCount(const DEVICE_INFO&) const { return 0; }
        virtual void AddRows(Item*, const DEVICE_INFO&) {}
        // Whether a device with `rows` rows still to be made gets them as made again after a
        // change of its record (then channel names refreshed before are read again too): it does
        // when its made rows would be made again by UpdateRows.
        virtual bool RowsRemade(int rows, const DEVICE_INFO& dev) const { return rows != RowCount(dev); }
        // The record of a device whose item is made changed (its text follows by itself): what
        // else the item shows follows; and its rows, once made (RemakeRows, or in place).
        virtual void Updated(Item*, const DEVICE_INFO&) {}
        virtual void UpdateRows(Item*, const DEVICE_INFO&) {}
        // The device's channel names changed in the store: its made rows take them.
        virtual void RenameRows(Item*, qint32 /*devId*/) {}
        // Every item of a branch that leaves the tree is told, then the branch goes, then Left:
        // what the page keeps of the items (their nodes) goes with them.
        virtual void Leaving(Item*) {}
        virtual void Left() {}
        // A device whose item was still to be made leaves the tree.
        virtual void LeavingToMake(qint32 /*devId*/) {}
        // What the item has still to make changed: views read its expand mark again.
        virtual void MarkChanged(Item*) {}

    protected:
        ~Page() = default;
    };

    // A child of a group: its item, or for a device whose item is still to be made, its id.
    struct Child
    {
        Item* item = nullptr;
        qint32 deviceId = 0;
    };

    struct Options
    {
        // A second group that is its own parent is left out with its devices (else it is one more
        // top-level item; the first is the root).
        bool oneRoot = true;
        // A changed device the tree does not hold comes in as an added one would (else the tree
        // holds only the devices it is told of, as the playback panels hold the online ones).
        bool updateAdds = true;
    };

    SiteTree(Container* container, Page* page, Options options);
    SiteTree(const SiteTree&) = delete;
    SiteTree& operator=(const SiteTree&) = delete;

    // Every device of the store the page lists. The groups' items are made, their devices wait;
    // every item, then and at every change, takes its place in the site's order (SiteOrder).
    void Build();
    // Every item out, in one removal.
    void Clear();

    // Store changes, by id, after the store made them.
    void AddDevice(qint32 devId);
    // Its text, its rows, its group (a device filed in another group moves there, leaving its
    // old place as a deletion would), whether the page lists it.
    void UpdateDevice(qint32 devId);
    // The device, made or waiting, wherever it is, with the groups it leaves empty.
    void RemoveDevice(qint32 devId);
    void RefreshNames(qint32 devId);
    // The group with the groups it leaves empty; of the root only what is below it.
    void RemoveGroup(qint32 groupId);
    void RenameGroup(qint32 groupId);

    // Makes what the item has still to make right below it: a group's device items, a device's
    // rows. Nothing for anything else.
    void Fill(Item* item);
    // The device's item with its rows, made now (with the other devices of its group) when they
    // were still to be made; null when the tree does not hold the device.
    Item* MakeDevice(qint32 devId);
    // The rows of a made device item made again from the store.
    void RemakeRows(Item* device);
    // The page made the device's rows itself: opening makes no more.
    void RowsMade(Item* device);
    // The rows of a device item out; its rows still to be made are forgotten.
    void RemoveRows(Item* device);

    // Whether the item has children still to be made: a group its devices, a device its rows.
    bool HasChildrenToMake(const Item* item) const;
    // Whether opening the item makes anything: HasChildrenToMake, or a group whose devices are
    // still to be made that holds only groups so far (a view's opening then lets later devices
    // come at once).
    bool CanFill(const Item* item) const;
    // Whether a child still to be made stays under a filter of device names (see IChildrenToMake).
    bool ShowsChildToMake(const Item* item, const QRegularExpression& names) const;

    Item* Root() const { return m_root; }
    Item* Group(qint32 groupId) const { return m_groups.value(groupId, nullptr); }
    // The device's item wherever it hangs; null while it is still to be made.
    Item* Device(qint32 devId) const { return m_devices.value(devId, nullptr); }
    // The device's item when it hangs right below the group's item.
    Item* DeviceUnder(qint32 devId, qint32 groupId) const;
    // The group the store files the device in, or groupId when the store no longer knows it.
    static qint32 FiledGroup(qint32 devId, qint32 groupId);
    // Whether the tree holds the device below the group, made or still to be made; anywhere.
    bool Holds(qint32 devId, qint32 groupId) const;
    bool Holds(qint32 devId) const { return m_devices.contains(devId) || m_devicesToMake.contains(devId); }
    bool IsToMake(qint32 devId, qint32 groupId) const { return m_devicesToMake.value(devId, -1) == groupId; }
    // The group's children, made or still to be made, in the order of their items.
    QList<Child> Children(Item* group) const;
    qsizetype GroupCount() const { return m_groups.size(); }
    qsizetype DeviceCount() const { return m_devices.size(); }
    Key KeyOf(const Item* item) const { return item ? m_page->KeyOf(item) : Key{}; }

private:
    // A group whose device items are still to be made: every child in the order their items take,
    // sub-groups (their items exist) and devices (their items do not yet).
    struct GroupToFill
    {
        struct Entry
        {
            bool group = false;
            qint32 id = 0;
        };
        QList<Entry> entries;
        int devices = 0; // entries that are devices
    };
    using Entry = typename GroupToFill::Entry;
    // The rows a device item is still to get: as many as the device had when its rows would have
    // been made, and whether its channel names were refreshed since.
    struct RowsToFill
    {
        int rows = 0;
        bool refreshed = false;
    };

    Item* EnsureGroup(const GroupInfo& group, QSet<qint32>& visited, int depth);
    // The device below its group: made at once when the group's devices are made, else waiting.
    // A device held elsewhere leaves its old place first; one held there already stays as it is.
    void Place(const DEVICE_INFO& dev);
    Item* MakeDeviceItem(const DEVICE_INFO& dev);
    // A child and an entry go in at their place in the site's order (SiteOrder); `ranks` gives the
    // places of the parent's sub-groups.
    SiteOrder::Place PlaceOf(const Item* child, const QHash<qint32, int>& ranks) const;
    void InsertChild(Item* parent, Item* child, const SiteOrder::Place& place,
                     const QHash<qint32, int>& ranks);
    static void InsertEntry(GroupToFill& fill, const Entry& entry, const QHash<qint32, int>& ranks);
    void FillGroup(Item* item);
    void FillRows(Item* device);
    // The group a device is held in, made or waiting; -1 when none.
    qint32 HeldIn(qint32 devId) const;
    // The children a group item has, made or still to be made.
    int ChildCount(const Item* group) const;
    // The highest group from `group` up, below the root, whose only child is the way down.
    Item* HighestEmptied(Item* group) const;
    // Takes the branch out of the indexes (with the devices still to be made in its groups),
    // telling the page of every item, and removes it in one removal.
    void DeleteBranch(Item* item);
    void DeleteChildren(Item* item);
    void Forget(Item* item);
    void ForgetToMake(qint32 devId);
    // What a view read of the group's children still to be made is no longer so.
    void ToMakeChanged(Item* group);

    Container* m_container = nullptr;
    Page* m_page = nullptr;
    Options m_options;
    bool m_building = false;
    SiteOrder::GroupRanks m_ranks;
    Item* m_root = nullptr; // the first group that is its own parent; null while empty
    // Group items and device items by id: every item that is added or removed goes in or out
    // here, so no look-up walks the tree.
    QHash<qint32, Item*> m_groups;
    QHash<qint32, Item*> m_devices;
    // Groups whose device items are still to be made, by group id, and the group each such
    // device waits in.
    QHash<qint32, GroupToFill> m_groupsToFill;
    QHash<qint32, qint32> m_devicesToMake;
    // Device items whose rows are still to be made (a count of 0 included: a change may give it
    // rows), and devices still to be made whose channel names were refreshed meanwhile.
    QHash<const Item*, RowsToFill> m_rowsToFill;
    QSet<qint32> m_namesRefreshed;
    // What the last filter asked found, by group id, for the filter's pattern and options; any
    // change of the devices still to be made drops it.
    mutable QHash<qint32, bool> m_shown;
    mutable QString m_shownPattern;
    mutable int m_shownOptions = -1;
};

extern template class SiteTree<QStandardItem>;
extern template class SiteTree<QTreeWidgetItem>;
