// The site tree's filling: what a group or a device has still to make, made when a view opens it,
// and what a view or a filter reads of it meanwhile.
#include "ui/sitetree/SiteTree.h"

#include "data/DataRecords.h"
#include "data/DeviceHold.h"
#include "ui/sitetree/SiteTreeOps.h"

#include <QRegularExpression>
#include <QStandardItem>
#include <QTreeWidgetItem>

#include <utility>

namespace
{
template <class Item> using Ops = SiteTreeOps<Item>;
} // namespace

// Ends both the waiting and the made rows of a device. The waiting entry goes first, so no later
// FillRows brings the rows back.
template <class Item> void SiteTree<Item>::RemoveRows(Item* device)
{
    m_rowsToFill.remove(device);
    for (int row = 0; row < Ops<Item>::Count(device); ++row)
    {
        // Forget has to see each child while it exists: RemoveChildren below deletes the items.
        Forget(Ops<Item>::Child(device, row));
    }
    if (Ops<Item>::Count(device) > 0)
    {
        Ops<Item>::RemoveChildren(device);
    }
    m_page->Left();
}

// Makes the rows anew at once instead of putting them back to wait. A device the store does not
// know keeps the rows it has, because the check comes before RemoveRows.
template <class Item> void SiteTree<Item>::RemakeRows(Item* device)
{
    const Key key = KeyOf(device);
    DeviceHold ref(key.id);
    if (key.kind != DeviceKind || !ref.dev)
    {
        return;
    }
    RemoveRows(device);
    m_page->AddRows(device, *ref.dev);
}

// Ends the wait without adding rows here, so a later FillRows does nothing. The row count is read
// before the erase, which invalidates the iterator.
template <class Item> void SiteTree<Item>::RowsMade(Item* device)
{
    const auto toFill = m_rowsToFill.find(device);
    if (toFill == m_rowsToFill.end())
    {
        return;
    }
    const bool hadRows = toFill->rows > 0;
    m_rowsToFill.erase(toFill);
    if (hadRows)
    {
        m_page->MarkChanged(device);
    }
}

// Waiting groups are found by id, waiting rows by the item's address. A group must also be the
// item registered under its id; another item with the same key answers false.
template <class Item> bool SiteTree<Item>::HasChildrenToMake(const Item* item) const
{
    const Key key = KeyOf(item);
    if (key.kind == GroupKind)
    {
        const auto fill = m_groupsToFill.constFind(key.id);
        return fill != m_groupsToFill.cend() && fill->devices > 0 && Group(key.id) == item;
    }
    if (key.kind == DeviceKind)
    {
        const auto toFill = m_rowsToFill.constFind(item);
        return toFill != m_rowsToFill.cend() && toFill->rows > 0;
    }
    return false;
}

// Wider than HasChildrenToMake: a waiting group with no devices to make can still be filled when
// it has rows. With two sub-group rows and a device count of 0, HasChildrenToMake is false and
// this is true.
template <class Item> bool SiteTree<Item>::CanFill(const Item* item) const
{
    const Key key = KeyOf(item);
    if (key.kind == GroupKind && Group(key.id) == item && m_groupsToFill.contains(key.id))
    {
        return HasChildrenToMake(item) || Ops<Item>::Count(item) > 0;
    }
    return HasChildrenToMake(item);
}

// Answers a name filter without making items. The answer is kept per group id, for one pattern
// with one set of options at a time, so repeated questions do not read the store again.
template <class Item>
bool SiteTree<Item>::ShowsChildToMake(const Item* item, const QRegularExpression& names) const
{
    if (!HasChildrenToMake(item))
    {
        return false;
    }
    const Key key = KeyOf(item);
    if (key.kind != GroupKind)
    {
        return true; // a device's rows are not devices: they stay
    }
    if (!names.isValid())
    {
        return false;
    }
    // Answers for another expression are worthless, so all of them go, not just this group's.
    if (names.pattern() != m_shownPattern || int(names.patternOptions()) != m_shownOptions)
    {
        m_shown.clear();
        m_shownPattern = names.pattern();
        m_shownOptions = int(names.patternOptions());
    }
    const auto known = m_shown.constFind(key.id);
    if (known != m_shown.cend())
    {
        return *known;
    }
    // The names a full build would give the device items, read from the store.
    bool shown = false;
    for (const Entry& entry : m_groupsToFill.value(key.id).entries)
    {
        // Sub-groups already have their own items; only the devices are still without one.
        if (entry.group)
        {
            continue;
        }
        DeviceHold ref(entry.id);
        if (ref.dev && names.match(DeviceDisplayName(*ref.dev)).hasMatch())
        {
            shown = true;
            break;
        }
    }
    // A negative answer is kept as well; it is the costly one, since the scan had to try every
    // device.
    m_shown.insert(key.id, shown);
    return shown;
}

// An item is filled only if its key leads back to that same item; for others the call does
// nothing.
template <class Item> void SiteTree<Item>::Fill(Item* item)
{
    const Key key = KeyOf(item);
    if (key.kind == DeviceKind && Device(key.id) == item)
    {
        FillRows(item);
    }
    else if (key.kind == GroupKind && Group(key.id) == item)
    {
        FillGroup(item);
    }
}

// The device items go in between the sub-groups as the entries order them, each run of devices in
// one insertion.
template <class Item> void SiteTree<Item>::FillGroup(Item* item)
{
    const auto it = m_groupsToFill.find(KeyOf(item).id);
    if (it == m_groupsToFill.end())
    {
        return;
    }
    // The entry leaves the map before any item is made, so a call that comes back here for the
    // same group during the insertions returns early.
    const GroupToFill fill = std::move(*it);
    m_groupsToFill.erase(it);
    QList<Item*> run;
    int row = 0;
    // Puts the collected devices in at row and steps past them. For entries D1, D2, G, D3 the
    // group starts with G alone: D1 and D2 go in at 0, row becomes 2, G moves it to 3, and D3 goes
    // in at 3.
    const auto flush = [&]
    {
        if (!run.isEmpty())
        {
            Ops<Item>::Insert(item, row, run);
            row += int(run.size());
            run.clear();
        }
    };
    for (const Entry& entry : fill.entries)
    {
        if (entry.group)
        {
            flush();
            ++row;
            continue;
        }
        // Removed whichever branch follows: after this pass the device no longer waits, with or
        // without an item.
        m_devicesToMake.remove(entry.id);
        DeviceHold ref(entry.id);
        // A device the store no longer knows is on its way out: its removal follows.
        if (ref.dev && m_page->Listed(*ref.dev) && !Device(entry.id))
        {
            run << MakeDeviceItem(*ref.dev);
        }
        else
        {
            // Reached when the device is unknown, not listed or already has an item; no second
            // item is made for it.
            m_namesRefreshed.remove(entry.id);
            m_page->LeavingToMake(entry.id);
        }
    }
    // Devices after the last sub-group have no group entry behind them to trigger the flush.
    flush();
    ToMakeChanged(item);
}

template <class Item> void SiteTree<Item>::FillRows(Item* device)
{
    const auto it = m_rowsToFill.find(device);
    if (it == m_rowsToFill.end())
    {
        return;
    }
    // Both values are copied out because the erase ends the iterator. Erasing before AddRows also
    // makes a nested call for this device return at once.
    const bool refreshed = it->refreshed;
    const bool hadRows = it->rows > 0;
    m_rowsToFill.erase(it);
    const qint32 devId = KeyOf(device).id;
    DeviceHold ref(devId);
    if (ref.dev)
    {
        m_page->AddRows(device, *ref.dev);
        // A refresh noted while the rows were waiting is applied now, since RenameRows needs rows
        // to work on.
        if (refreshed)
        {
            m_page->RenameRows(device, devId);
        }
    }
    // Done even if the store lost the device: HasChildrenToMake has just turned from true to false
    // for this item.
    if (hadRows)
    {
        m_page->MarkChanged(device);
    }
}

// Gives the device's item complete with rows, or null if it has none. Filling its group makes all
// the devices waiting there, not only this one.
template <class Item> Item* SiteTree<Item>::MakeDevice(qint32 devId)
{
    const auto waits = m_devicesToMake.constFind(devId);
    if (waits != m_devicesToMake.cend())
    {
        // The group id is read from the iterator before FillGroup, which removes the device's
        // entry and so leaves the iterator unusable.
        if (Item* group = Group(*waits))
        {
            FillGroup(group);
        }
    }
    Item* item = Device(devId);
    if (item)
    {
        FillRows(item);
    }
    return item;
}

// Lists the children in the order of the entries without making anything: a made child has its
// item and id 0, a waiting device a null item and its id. Entries G1, device 7, G2 give row 0,
// then null with 7, then row 1.
template <class Item> QList<typename SiteTree<Item>::Child> SiteTree<Item>::Children(Item* group) const
{
    QList<Child> children;
    if (!group)
    {
        return children;
    }
    const Key key = KeyOf(group);
    const auto fill = key.kind == GroupKind ? m_groupsToFill.constFind(key.id) : m_groupsToFill.cend();
    // With no devices waiting, the rows alone are the full list.
    if (fill == m_groupsToFill.cend() || fill->devices == 0)
    {
        for (int row = 0; row < Ops<Item>::Count(group); ++row)
        {
            children << Child{Ops<Item>::Child(group, row), 0};
        }
        return children;
    }
    // Until the devices are made the group's rows are its sub-groups, in the entries' order.
    children.reserve(fill->entries.size());
    // Advances on sub-groups only, as waiting devices take up no row yet.
    int row = 0;
    for (const Entry& entry : fill->entries)
    {
        children << (entry.group ? Child{Ops<Item>::Child(group, row++), 0} : Child{nullptr, entry.id});
    }
    return children;
}

// This file's members for both kinds of item; the class itself is instantiated in SiteTree.cpp.
#define SITE_TREE_FILL(Item)                                                                                 \
    template void SiteTree<Item>::RemoveRows(Item*);                                                         \
    template void SiteTree<Item>::RemakeRows(Item*);                                                         \
    template void SiteTree<Item>::RowsMade(Item*);                                                           \
    template bool SiteTree<Item>::HasChildrenToMake(const Item*) const;                                      \
    template bool SiteTree<Item>::CanFill(const Item*) const;                                                \
    template bool SiteTree<Item>::ShowsChildToMake(const Item*, const QRegularExpression&) const;            \
    template void SiteTree<Item>::Fill(Item*);                                                               \
    template void SiteTree<Item>::FillGroup(Item*);                                                          \
    template void SiteTree<Item>::FillRows(Item*);                                                           \
    template Item* SiteTree<Item>::MakeDevice(qint32);                                                       \
    template QList<SiteTree<Item>::Child> SiteTree<Item>::Children(Item*) const;
// The member bodies are visible only in this source, so a member added above needs its line in the
// macro too, or its callers elsewhere fail to link.
SITE_TREE_FILL(QStandardItem)
SITE_TREE_FILL(QTreeWidgetItem)
#undef SITE_TREE_FILL
