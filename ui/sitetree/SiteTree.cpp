/*
 * Builds the tree and puts groups and devices in their places. Place reads the device's group from
 * the store and EnsureGroup makes the group items missing above it, from the top down. The device
 * then waits as an entry while its group has a record in m_groupsToFill, else it gets its item at
 * once. A device is thus indexed either in m_devices or in m_devicesToMake, and a sub-group of a
 * waiting group stands both below its parent's item and in the parent's entries, so both have to
 * change together.
 */
#include "ui/sitetree/SiteTree.h"

#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/DeviceHold.h"
#include "ui/sitetree/SiteTreeOps.h"

#include <QStandardItem>
#include <QTreeWidgetItem>

namespace
{
template <class Item> using Ops = SiteTreeOps<Item>;
} // namespace

template <class Item> int SiteTree<Item>::BoundedRows(int count)
{
    // The count may come from a device or a file: -3 gives 0, and one above the bound gives the
    // bound.
    return qBound(0, count, int(kMaxChannelsPerDevice));
}

template <class Item>
SiteTree<Item>::SiteTree(Container* container, Page* page, Options options)
    : m_container(container), m_page(page), m_options(options)
{
}

template <class Item> qint32 SiteTree<Item>::FiledGroup(qint32 devId, qint32 groupId)
{
    DeviceHold ref(devId);
    return ref.dev ? ref.dev->OrgID : groupId;
}

template <class Item> Item* SiteTree<Item>::DeviceUnder(qint32 devId, qint32 groupId) const
{
    // A waiting device has no item and gives null here, which is why Holds asks IsToMake as well.
    Item* item = Device(devId);
    Item* group = Group(groupId);
    return item && group && Ops<Item>::Parent(item) == group ? item : nullptr;
}

template <class Item> bool SiteTree<Item>::Holds(qint32 devId, qint32 groupId) const
{
    return DeviceUnder(devId, groupId) || IsToMake(devId, groupId);
}

template <class Item> qint32 SiteTree<Item>::HeldIn(qint32 devId) const
{
    if (const Item* item = Device(devId))
    {
        // A made device's group is read from where its item hangs, so no second record of it has
        // to be kept in step.
        const Key parent = KeyOf(Ops<Item>::Parent(item));
        return parent.kind == GroupKind ? parent.id : -1;
    }
    return m_devicesToMake.value(devId, -1);
}

template <class Item> void SiteTree<Item>::Build()
{
    // While this is set, Place does not report each waiting device; the marks are sent once per
    // group at the end.
    m_building = true;
    m_ranks.Keep(true);
    // A snapshot of the ids: the store's one device cursor may be walked by other code meanwhile.
    for (qint32 id : CDataCenter::GetInstance()->DeviceIds())
    {
        DeviceHold ref(id);
        if (ref.dev && m_page->Listed(*ref.dev))
        {
            Place(*ref.dev);
        }
    }
    m_building = false;
    m_ranks.Keep(false);
    // Items that carry their expand mark themselves get it now.
    for (auto it = m_groupsToFill.cbegin(); it != m_groupsToFill.cend(); ++it)
    {
        // A group that has only sub-groups so far already shows a mark through their items.
        if (it->devices > 0)
        {
            m_page->MarkChanged(Group(it.key()));
        }
    }
}

template <class Item> void SiteTree<Item>::Clear()
{
    const QList<Item*> tops = Ops<Item>::Tops(m_container);
    for (Item* top : tops)
    {
        Forget(top);
    }
    // The indexes are emptied before the items go, so a look-up made during the removal finds no
    // item that is about to be deleted.
    m_groups.clear();
    m_devices.clear();
    m_groupsToFill.clear();
    m_devicesToMake.clear();
    m_rowsToFill.clear();
    m_namesRefreshed.clear();
    m_shown.clear();
    m_root = nullptr;
    // The whole tree goes in one removal: views hear of one change, not of one per item.
    if (!tops.isEmpty())
    {
        Ops<Item>::RemoveTops(m_container);
    }
    m_page->Left();
}

template <class Item>
Item* SiteTree<Item>::EnsureGroup(const GroupInfo& group, QSet<qint32>& visited, int depth)
{
    // The recursion climbs until it meets a group already made or one that is its own parent, then
    // makes items on the way back. With nothing made yet and groups 1 > 5 > 9, a call for 9 asks
    // for 5, then 1, and makes 1, 5 and 9 in that order. Each failure comes on the way up, before
    // the first item is made, so a broken chain leaves no stray groups.
    if (Item* found = Group(group.ID))
    {
        return found;
    }
    // A chain that loops or runs deeper than the store loads leaves its devices out.
    if (!CDataCenter::GroupLevelWalked(depth) || visited.contains(group.ID))
    {
        return nullptr;
    }
    visited.insert(group.ID);
    Item* parentItem = nullptr;
    GroupInfo parent;
    if (group.ParentID != group.ID)
    {
        if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0)
        {
            return nullptr;
        }
        parentItem = EnsureGroup(parent, visited, depth + 1);
        if (!parentItem)
        {
            return nullptr;
        }
    }
    else if (m_options.oneRoot && m_root)
    {
        return nullptr;
    }
    Item* item = m_page->NewGroupItem(group);
    m_groups.insert(group.ID, item);
    // A new group starts with an empty record, which is what makes its devices wait.
    m_groupsToFill.insert(group.ID, GroupToFill{});
    if (!parentItem)
    {
        Ops<Item>::AppendTop(m_container, item);
        if (!m_root)
        {
            m_root = item;
        }
        return item;
    }
    const QHash<qint32, int> ranks = m_ranks.Below(parent);
    const auto parentFill = m_groupsToFill.find(group.ParentID);
    if (parentFill != m_groupsToFill.end())
    {
        // The entry and the item below take their places by the same ranks, which keeps the two
        // orders alike.
        InsertEntry(*parentFill, Entry{true, group.ID}, ranks);
    }
    InsertChild(parentItem, item, SiteOrder::GroupPlace(ranks, group.ID), ranks);
    return item;
}

template <class Item>
SiteOrder::Place SiteTree<Item>::PlaceOf(const Item* child, const QHash<qint32, int>& ranks) const
{
    const Key key = KeyOf(child);
    if (key.kind == GroupKind)
    {
        return SiteOrder::GroupPlace(ranks, key.id);
    }
    return key.kind == DeviceKind ? SiteOrder::DevicePlace(key.id) : SiteOrder::OtherPlace();
}

template <class Item>
void SiteTree<Item>::InsertChild(Item* parent, Item* child, const SiteOrder::Place& place,
                                 const QHash<qint32, int>& ranks)
{
    // With two sub-groups, device 4 and device 9 as children, device 7 sorts before the last
    // child, then after rows 1 and 2, and so goes in at row 3.
    const int row = SiteOrder::Row(Ops<Item>::Count(parent), place,
                                   [&](int at) { return PlaceOf(Ops<Item>::Child(parent, at), ranks); });
    Ops<Item>::Insert(parent, row, {child});
}

template <class Item>
void SiteTree<Item>::InsertEntry(GroupToFill& fill, const Entry& entry, const QHash<qint32, int>& ranks)
{
    const auto placeOf = [&ranks](const Entry& e)
    { return e.group ? SiteOrder::GroupPlace(ranks, e.id) : SiteOrder::DevicePlace(e.id); };
    const int row = SiteOrder::Row(int(fill.entries.size()), placeOf(entry),
                                   [&](int at) { return placeOf(fill.entries.at(at)); });
    fill.entries.insert(row, entry);
    // Only devices are counted: a sub-group has its item already, and ChildCount would count it
    // twice.
    if (!entry.group)
    {
        ++fill.devices;
    }
}

template <class Item> Item* SiteTree<Item>::MakeDeviceItem(const DEVICE_INFO& dev)
{
    Item* item = m_page->NewDeviceItem(dev);
    m_devices.insert(dev.ID, item);
    // The remove call answers whether names were refreshed while the device waited and drops the
    // id in the same step, so the mark passes from the id to the item.
    m_rowsToFill.insert(item,
                        RowsToFill{BoundedRows(m_page->RowCount(dev)), m_namesRefreshed.remove(dev.ID)});
    return item;
}

template <class Item> void SiteTree<Item>::Place(const DEVICE_INFO& dev)
{
    const qint32 held = HeldIn(dev.ID);
    if (held == dev.OrgID)
    {
        return; // announced again: it keeps its one item
    }
    if (held != -1)
    {
        // This has to come before EnsureGroup, since it may delete groups the new place needs. If
        // device 7 is all that group 5 holds and moves to group 9 below 5, group 5 goes here and
        // is made again for 9. A device whose new group cannot be reached ends up in neither.
        RemoveDevice(dev.ID);
    }
    GroupInfo group;
    if (CDataCenter::GetInstance()->GetGroup(dev.OrgID, group) != 0)
    {
        return;
    }
    QSet<qint32> visited;
    Item* groupItem = EnsureGroup(group, visited, 0);
    if (!groupItem)
    {
        return;
    }
    // Looked up only now, because EnsureGroup may insert into this hash and make an earlier
    // iterator invalid.
    const auto fill = m_groupsToFill.find(group.ID);
    // A device's place depends on no group's: no ranks needed.
    if (fill == m_groupsToFill.end())
    {
        InsertChild(groupItem, MakeDeviceItem(dev), SiteOrder::DevicePlace(dev.ID), {});
        return;
    }
    // With no ranks the sub-groups all get the highest rank, but their section 0 still sorts
    // before a device's 1. The entry and the m_devicesToMake record are a pair: ForgetToMake finds
    // the first through the second.
    InsertEntry(*fill, Entry{false, dev.ID}, {});
    m_devicesToMake.insert(dev.ID, group.ID);
    if (!m_building)
    {
        ToMakeChanged(groupItem);
    }
}

template <class Item> void SiteTree<Item>::ToMakeChanged(Item* group)
{
    m_shown.clear();
    if (group)
    {
        m_page->MarkChanged(group);
    }
}

// The members defined in the tree's other sources are instantiated there.
template class SiteTree<QStandardItem>;
// The header declares both instances extern, so other sources link to the ones made here.
template class SiteTree<QTreeWidgetItem>;
