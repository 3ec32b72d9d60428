#include "ui/sitetree/SiteTree.h"

#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/DeviceHold.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <utility>

namespace
{
// What the tree does to its items, for each kind of item.
template <class Item> struct Ops;

template <> struct Ops<QStandardItem>
{
    static QStandardItem* Parent(const QStandardItem* item) { return item->parent(); }
    static int Count(const QStandardItem* item) { return item->rowCount(); }
    static QStandardItem* Child(const QStandardItem* item, int row) { return item->child(row); }
    static void Insert(QStandardItem* parent, int row, const QList<QStandardItem*>& items)
    {
        parent->insertRows(row, items);
    }
    static void AppendTop(QStandardItemModel* model, QStandardItem* item) { model->appendRow(item); }
    static QString Text(const QStandardItem* item) { return item->text(); }
    static void SetText(QStandardItem* item, const QString& text) { item->setText(text); }
    // Through the items: a model may refuse the removals views ask of it.
    static void Remove(QStandardItemModel* model, QStandardItem* item)
    {
        QStandardItem* parent = item->parent();
        (parent ? parent : model->invisibleRootItem())->removeRow(item->row());
    }
    static void RemoveChildren(QStandardItem* item) { item->removeRows(0, item->rowCount()); }
    static QList<QStandardItem*> Tops(QStandardItemModel* model)
    {
        QList<QStandardItem*> tops;
        for (int row = 0; row < model->rowCount(); ++row)
        {
            tops << model->item(row);
        }
        return tops;
    }
    static void RemoveTops(QStandardItemModel* model)
    {
        model->invisibleRootItem()->removeRows(0, model->rowCount());
    }
};

template <> struct Ops<QTreeWidgetItem>
{
    static QTreeWidgetItem* Parent(const QTreeWidgetItem* item) { return item->parent(); }
    static int Count(const QTreeWidgetItem* item) { return item->childCount(); }
    static QTreeWidgetItem* Child(const QTreeWidgetItem* item, int row) { return item->child(row); }
    static void Insert(QTreeWidgetItem* parent, int row, const QList<QTreeWidgetItem*>& items)
    {
        parent->insertChildren(row, items);
    }
    static void AppendTop(QTreeWidget* tree, QTreeWidgetItem* item) { tree->addTopLevelItem(item); }
    static QString Text(const QTreeWidgetItem* item) { return item->text(0); }
    static void SetText(QTreeWidgetItem* item, const QString& text) { item->setText(0, text); }
    // Qt deletes the children, and their item widgets, with the item.
    static void Remove(QTreeWidget*, QTreeWidgetItem* item) { delete item; }
    static void RemoveChildren(QTreeWidgetItem* item) { qDeleteAll(item->takeChildren()); }
    static QList<QTreeWidgetItem*> Tops(QTreeWidget* tree)
    {
        QList<QTreeWidgetItem*> tops;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
        {
            tops << tree->topLevelItem(i);
        }
        return tops;
    }
    static void RemoveTops(QTreeWidget* tree) { tree->clear(); }
};

} // namespace

template <class Item> int SiteTree<Item>::BoundedRows(int count)
{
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
        const Key parent = KeyOf(Ops<Item>::Parent(item));
        return parent.kind == GroupKind ? parent.id : -1;
    }
    return m_devicesToMake.value(devId, -1);
}

template <class Item> void SiteTree<Item>::Build()
{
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
    if (!entry.group)
    {
        ++fill.devices;
    }
}

template <class Item> Item* SiteTree<Item>::MakeDeviceItem(const DEVICE_INFO& dev)
{
    Item* item = m_page->NewDeviceItem(dev);
    m_devices.insert(dev.ID, item);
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
    const auto fill = m_groupsToFill.find(group.ID);
    // A device's place depends on no group's: no ranks needed.
    if (fill == m_groupsToFill.end())
    {
        InsertChild(groupItem, MakeDeviceItem(dev), SiteOrder::DevicePlace(dev.ID), {});
        return;
    }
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

template <class Item> void SiteTree<Item>::AddDevice(qint32 devId)
{
    DeviceHold ref(devId);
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
    if (toFill == m_rowsToFill.end())
    {
        m_page->UpdateRows(item, dev);
        return;
    }
    // The rows are made from the record when the device is opened; rows made again drop the names
    // refreshed before, as made rows would.
    const int rows = BoundedRows(m_page->RowCount(dev));
    const bool hadRows = toFill->rows > 0;
    if (m_page->RowsRemade(toFill->rows, dev))
    {
        toFill->refreshed = false;
    }
    toFill->rows = rows;
    if (hadRows != (rows > 0))
    {
        m_page->MarkChanged(item);
    }
}

template <class Item> void SiteTree<Item>::RemoveDevice(qint32 devId)
{
    if (Item* item = Device(devId))
    {
        Item* top = HighestEmptied(Ops<Item>::Parent(item));
        DeleteBranch(top ? top : item);
        return;
    }
    const auto waits = m_devicesToMake.constFind(devId);
    if (waits == m_devicesToMake.cend())
    {
        return;
    }
    Item* group = Group(*waits);
    if (Item* top = HighestEmptied(group))
    {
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
            toFill->refreshed = true;
        }
        else
        {
            m_page->RenameRows(item, devId);
        }
    }
    else if (m_devicesToMake.contains(devId))
    {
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
    return Ops<Item>::Count(group) + (fill != m_groupsToFill.cend() ? fill->devices : 0);
}

template <class Item> Item* SiteTree<Item>::HighestEmptied(Item* group) const
{
    Item* top = nullptr;
    for (; group && group != m_root; group = Ops<Item>::Parent(group))
    {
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
    for (int row = 0; row < Ops<Item>::Count(item); ++row)
    {
        Forget(Ops<Item>::Child(item, row));
    }
    const Key key = KeyOf(item);
    if (key.kind == GroupKind)
    {
        if (m_groups.value(key.id) == item)
        {
            m_groups.remove(key.id);
        }
        const auto fill = m_groupsToFill.constFind(key.id);
        if (fill != m_groupsToFill.cend())
        {
            for (const Entry& entry : fill->entries)
            {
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
        m_rowsToFill.remove(item);
    }
    if (item == m_root)
    {
        m_root = nullptr;
    }
    m_page->Leaving(item);
}

template <class Item> void SiteTree<Item>::DeleteBranch(Item* item)
{
    Item* parent = Ops<Item>::Parent(item);
    const Key key = KeyOf(item);
    Forget(item);
    if (key.kind == GroupKind && parent)
    {
        const auto parentFill = m_groupsToFill.find(KeyOf(parent).id);
        if (parentFill != m_groupsToFill.end())
        {
            parentFill->entries.removeIf([id = key.id](const Entry& entry)
                                         { return entry.group && entry.id == id; });
        }
    }
    Ops<Item>::Remove(m_container, item);
    m_page->Left();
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

template <class Item> void SiteTree<Item>::RemoveRows(Item* device)
{
    m_rowsToFill.remove(device);
    for (int row = 0; row < Ops<Item>::Count(device); ++row)
    {
        Forget(Ops<Item>::Child(device, row));
    }
    if (Ops<Item>::Count(device) > 0)
    {
        Ops<Item>::RemoveChildren(device);
    }
    m_page->Left();
}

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

template <class Item> bool SiteTree<Item>::CanFill(const Item* item) const
{
    const Key key = KeyOf(item);
    if (key.kind == GroupKind && Group(key.id) == item && m_groupsToFill.contains(key.id))
    {
        return HasChildrenToMake(item) || Ops<Item>::Count(item) > 0;
    }
    return HasChildrenToMake(item);
}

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
    m_shown.insert(key.id, shown);
    return shown;
}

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
    const GroupToFill fill = std::move(*it);
    m_groupsToFill.erase(it);
    QList<Item*> run;
    int row = 0;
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
        m_devicesToMake.remove(entry.id);
        DeviceHold ref(entry.id);
        // A device the store no longer knows is on its way out: its removal follows.
        if (ref.dev && m_page->Listed(*ref.dev) && !Device(entry.id))
        {
            run << MakeDeviceItem(*ref.dev);
        }
        else
        {
            m_namesRefreshed.remove(entry.id);
            m_page->LeavingToMake(entry.id);
        }
    }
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
    const bool refreshed = it->refreshed;
    const bool hadRows = it->rows > 0;
    m_rowsToFill.erase(it);
    const qint32 devId = KeyOf(device).id;
    DeviceHold ref(devId);
    if (ref.dev)
    {
        m_page->AddRows(device, *ref.dev);
        if (refreshed)
        {
            m_page->RenameRows(device, devId);
        }
    }
    if (hadRows)
    {
        m_page->MarkChanged(device);
    }
}

template <class Item> Item* SiteTree<Item>::MakeDevice(qint32 devId)
{
    const auto waits = m_devicesToMake.constFind(devId);
    if (waits != m_devicesToMake.cend())
    {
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

template <class Item> QList<typename SiteTree<Item>::Child> SiteTree<Item>::Children(Item* group) const
{
    QList<Child> children;
    if (!group)
    {
        return children;
    }
    const Key key = KeyOf(group);
    const auto fill = key.kind == GroupKind ? m_groupsToFill.constFind(key.id) : m_groupsToFill.cend();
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
    int row = 0;
    for (const Entry& entry : fill->entries)
    {
        children << (entry.group ? Child{Ops<Item>::Child(group, row++), 0} : Child{nullptr, entry.id});
    }
    return children;
}

template class SiteTree<QStandardItem>;
template class SiteTree<QTreeWidgetItem>;
