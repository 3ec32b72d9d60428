// The site tree's upkeep: the store's changes of devices and groups, and taking items out of the
// tree with the groups they leave empty.
#include "ui/sitetree/SiteTree.h"

#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/DeviceHold.h"
#include "ui/sitetree/SiteTreeOps.h"

#include <QStandardItem>
#include <QTreeWidgetItem>

#include <utility>

namespace
{
template <class Item> using Ops = SiteTreeOps<Item>;
} // namespace

template <class Item> void SiteTree<Item>::AddDevice(qint32 devId)
{
    DeviceHold ref(devId);
    // A device that the store no longer has or the page does not list is passed over without a
    // word to the page.
    if (ref.dev && m_page->Listed(*ref.dev))
    {
        Place(*ref.dev);
    }
}

template <class Item> void SiteTree<Item>::UpdateDevice(qint32 devId)
{
    DeviceHold ref(devId);
    if (!ref.dev)
    {
        // A device gone from the store keeps its place here; only RemoveDevice takes it out.
        return;
    }
    const DEVICE_INFO& dev = *ref.dev;
    const qint32 held = HeldIn(devId);
    if (held == -1)
    {
        if (m_options.updateAdds && m_page->Listed(dev))
        {
            Place(dev);
        }
        return;
    }
    if (!m_page->Listed(dev))
    {
        RemoveDevice(devId);
        return;
    }
    if (held != dev.OrgID)
    {
        Place(dev); // moved: made from the record as it is now
        return;
    }
    Item* item = Device(devId);
    if (!item)
    {
        // Made from the record when its group is opened. A filter that asked about the group may
        // now find its new name; no other answer depends on it.
        if (m_shown.remove(held))
        {
            m_page->MarkChanged(Group(held));
        }
        return;
    }
    const QString text = DeviceDisplayName(dev);
    if (Ops<Item>::Text(item) != text)
    {
        Ops<Item>::SetText(item, text);
    }
    m_page->Updated(item, dev);
    const auto toFill = m_rowsToFill.find(item);
    // No record means the rows are made already, so the page changes them itself.
    if (toFill == m_rowsToFill.end())
    {
        m_page->UpdateRows(item, dev);
        return;
    }
    // The rows are made from the record when the device is opened; rows made again drop the names
    // refreshed before, as made rows would.
    const int rows = BoundedRows(m_page->RowCount(dev));
    const bool hadRows = toFill->rows > 0;
    // Asked before the count below is overwritten, as the page compares the old count with the
    // record. With the default RowsRemade, 4 waiting rows that become 6 count as made again and
    // lose the refreshed mark; 4 that stay 4 keep it.
    if (m_page->RowsRemade(toFill->rows, dev))
    {
        toFill->refreshed = false;
    }
    toFill->rows = rows;
    // Only a step between none and some alters the expand mark: 4 to 6 sends nothing, 4 to 0 does.
    if (hadRows != (rows > 0))
    {
        m_page->MarkChanged(item);
    }
}

template <class Item> void SiteTree<Item>::RemoveDevice(qint32 devId)
{
    if (Item* item = Device(devId))
    {
        // With root > 5 > 9 > device 7 and no other children, this gives group 5, and the whole
        // branch goes in one removal. If 5 had a second sub-group, it would give 9.
        Item* top = HighestEmptied(Ops<Item>::Parent(item));
        DeleteBranch(top ? top : item);
        return;
    }
    const auto waits = m_devicesToMake.constFind(devId);
    if (waits == m_devicesToMake.cend())
    {
        return;
    }
    // Fetched before ForgetToMake, which drops the record that leads from the device to its group.
    Item* group = Group(*waits);
    if (Item* top = HighestEmptied(group))
    {
        // Forget clears the waiting device along with its group's entries, so ForgetToMake is not
        // needed on this path.
        DeleteBranch(top);
        return;
    }
    ForgetToMake(devId);
    ToMakeChanged(group);
}

template <class Item> void SiteTree<Item>::ForgetToMake(qint32 devId)
{
    const qint32 groupId = m_devicesToMake.take(devId);
    m_namesRefreshed.remove(devId);
    m_page->LeavingToMake(devId);
    const auto fill = m_groupsToFill.find(groupId);
    if (fill != m_groupsToFill.end())
    {
        // The count falls by the number of entries really taken out, so it stays equal to the
        // device entries left. The test on the group flag matters because a sub-group may have the
        // same id as the device.
        fill->devices -= int(fill->entries.removeIf([devId](const Entry& entry)
                                                    { return !entry.group && entry.id == devId; }));
    }
}

template <class Item> void SiteTree<Item>::RefreshNames(qint32 devId)
{
    if (Item* item = Device(devId))
    {
        const auto toFill = m_rowsToFill.find(item);
        if (toFill != m_rowsToFill.end())
        {
            // There are no rows to rename yet; the mark is kept for when they are made.
            toFill->refreshed = true;
        }
        else
        {
            m_page->RenameRows(item, devId);
        }
    }
    else if (m_devicesToMake.contains(devId))
    {
        // Without an item to mark, the id is noted until MakeDeviceItem hands the mark on.
        m_namesRefreshed.insert(devId);
    }
}

template <class Item> void SiteTree<Item>::RemoveGroup(qint32 groupId)
{
    Item* item = Group(groupId);
    if (!item)
    {
        return;
    }
    if (item == m_root)
    {
        DeleteChildren(item);
        return;
    }
    // The search starts at the parent, as the group itself goes in any case; a null result means
    // the parent keeps other children or is the root.
    Item* top = HighestEmptied(Ops<Item>::Parent(item));
    DeleteBranch(top ? top : item);
}

template <class Item> void SiteTree<Item>::RenameGroup(qint32 groupId)
{
    GroupInfo group;
    Item* item = Group(groupId);
    if (item && CDataCenter::GetInstance()->GetGroup(groupId, group) == 0)
    {
        Ops<Item>::SetText(item, GroupDisplayName(group));
    }
}

template <class Item> int SiteTree<Item>::ChildCount(const Item* group) const
{
    const auto fill = m_groupsToFill.constFind(KeyOf(group).id);
    // The sub-groups are counted by their items and the waiting devices by the record: 2
    // sub-groups and 30 waiting devices give 32.
    return Ops<Item>::Count(group) + (fill != m_groupsToFill.cend() ? fill->devices : 0);
}

template <class Item> Item* SiteTree<Item>::HighestEmptied(Item* group) const
{
    Item* top = nullptr;
    for (; group && group != m_root; group = Ops<Item>::Parent(group))
    {
        // Callers ask before anything is removed, so the child that is leaving still counts and a
        // group about to be empty has 1, not 0. The kind is tested first because ChildCount takes
        // the item's id for a group's.
        if (KeyOf(group).kind != GroupKind || ChildCount(group) != 1)
        {
            break;
        }
        top = group;
    }
    return top;
}

template <class Item> void SiteTree<Item>::Forget(Item* item)
{
    // The items stay in place during this walk, so rows do not shift, and children are told before
    // their parent.
    for (int row = 0; row < Ops<Item>::Count(item); ++row)
    {
        Forget(Ops<Item>::Child(item, row));
    }
    const Key key = KeyOf(item);
    if (key.kind == GroupKind)
    {
        // The index entry goes only if it points to this very item; another item filed under the
        // same id stays findable.
        if (m_groups.value(key.id) == item)
        {
            m_groups.remove(key.id);
        }
        const auto fill = m_groupsToFill.constFind(key.id);
        if (fill != m_groupsToFill.cend())
        {
            for (const Entry& entry : fill->entries)
            {
                // Sub-group entries need nothing here, as the recursion above reached them through
                // their items. ForgetToMake is not used because it would take entries out of the
                // list being walked.
                if (!entry.group)
                {
                    m_devicesToMake.remove(entry.id);
                    m_namesRefreshed.remove(entry.id);
                    m_page->LeavingToMake(entry.id);
                }
            }
            m_groupsToFill.erase(fill);
        }
    }
    else if (key.kind == DeviceKind)
    {
        if (m_devices.value(key.id) == item)
        {
            m_devices.remove(key.id);
        }
        // The key is the item's address, which a later item may get again; a record left behind
        // would then be taken for that item's.
        m_rowsToFill.remove(item);
    }
    if (item == m_root)
    {
        // With no root, the next group that is its own parent becomes it in EnsureGroup.
        m_root = nullptr;
    }
    m_page->Leaving(item);
}

template <class Item> void SiteTree<Item>::DeleteBranch(Item* item)
{
    // Parent and key are read first, since the item is no longer there to ask after the removal.
    Item* parent = Ops<Item>::Parent(item);
    const Key key = KeyOf(item);
    Forget(item);
    if (key.kind == GroupKind && parent)
    {
        const auto parentFill = m_groupsToFill.find(KeyOf(parent).id);
        if (parentFill != m_groupsToFill.end())
        {
            // Without this the parent's record would go on listing a sub-group that has no item.
            // The device count stays, as no device entry is touched.
            parentFill->entries.removeIf([id = key.id](const Entry& entry)
                                         { return entry.group && entry.id == id; });
        }
    }
    Ops<Item>::Remove(m_container, item);
    m_page->Left();
    // The branch may have held several groups, so all kept filter answers go.
    m_shown.clear();
}

template <class Item> void SiteTree<Item>::DeleteChildren(Item* item)
{
    for (int row = 0; row < Ops<Item>::Count(item); ++row)
    {
        Forget(Ops<Item>::Child(item, row));
    }
    // The devices still to be made go with the rows.
    const auto fill = m_groupsToFill.find(KeyOf(item).id);
    if (fill != m_groupsToFill.end())
    {
        for (const Entry& entry : std::as_const(fill->entries))
        {
            if (!entry.group)
            {
                m_devicesToMake.remove(entry.id);
                m_namesRefreshed.remove(entry.id);
                m_page->LeavingToMake(entry.id);
            }
        }
        // The record is emptied, not erased: devices added to this group later wait as before. A
        // group that had no record gets none, and its new devices are made at once.
        fill->entries.clear();
        fill->devices = 0;
    }
    if (Ops<Item>::Count(item) > 0)
    {
        Ops<Item>::RemoveChildren(item);
    }
    m_page->Left();
    ToMakeChanged(item);
}

// This file's members for both kinds of item; the class itself is instantiated in SiteTree.cpp.
#define SITE_TREE_CHANGES(Item)                                                                              \
    template void SiteTree<Item>::AddDevice(qint32);                                                         \
    template void SiteTree<Item>::UpdateDevice(qint32);                                                      \
    template void SiteTree<Item>::RemoveDevice(qint32);                                                      \
    template void SiteTree<Item>::ForgetToMake(qint32);                                                      \
    template void SiteTree<Item>::RefreshNames(qint32);                                                      \
    template void SiteTree<Item>::RemoveGroup(qint32);                                                       \
    template void SiteTree<Item>::RenameGroup(qint32);                                                       \
    template int SiteTree<Item>::ChildCount(const Item*) const;                                              \
    template Item* SiteTree<Item>::HighestEmptied(Item*) const;                                              \
    template void SiteTree<Item>::Forget(Item*);                                                             \
    template void SiteTree<Item>::DeleteBranch(Item*);                                                       \
    template void SiteTree<Item>::DeleteChildren(Item*);
// A member newly defined in this source has to be added to the list above, or its callers in other
// sources will not link.
SITE_TREE_CHANGES(QStandardItem)
SITE_TREE_CHANGES(QTreeWidgetItem)
#undef SITE_TREE_CHANGES
