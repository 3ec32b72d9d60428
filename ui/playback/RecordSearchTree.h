// What both record search panels (device records, local records) share: their buttons' look, and the
// device tree they keep: groups, their devices and the devices' channels in one QTreeWidget, told
// apart by the kind kept in each item, filled by the site tree (SiteTree): a group's item is made
// with its first device, its device items when it is first opened, a device's channel items when
// it is. Each panel adds what it shows on the channels.
#pragma once

#include "ui/sitetree/SiteTree.h"

#include <QString>

#include <functional>
#include <memory>

class CPictureButton;
class QCalendarWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
struct DEVICE_INFO;
struct GroupInfo;
struct RZ_CHANNELNAME_CFG;

namespace RecordSearchTree
{
constexpr int kIdRole = 33;     // group id, device id or channel number
constexpr int kDeviceRole = 34; // device id of a channel item
constexpr int kKindRole = 35;   // one of the kinds below
constexpr int kGroupKind = 0;
constexpr int kDeviceKind = 1;
constexpr int kChannelKind = 2;

// The day calendar of a panel: the operator's language, the skin's look, today marked and selected
// (today by the shared clock, in the operator's time zone).
void SetUpDayCalendar(QCalendarWidget* calendar);
// A panel button of the skin's operate style, 76 by 20.
CPictureButton* PanelButton(QWidget* parent, const QString& name);
// The kind of an item (-1 for none) and the id it carries (0 for none).
int Kind(const QTreeWidgetItem* item);
long Id(const QTreeWidgetItem* item);

// The group and device items of a panel's tree by id (Group, Device, DeviceUnder, GroupCount,
// DeviceCount), and what the tree holds but has not made yet.
using ItemIndex = SiteTree<QTreeWidgetItem>;

// A new item of the kind, id and text with the kind's icon, not yet in a tree.
QTreeWidgetItem* NewItem(int kind, long id, const QString& text, int itemType = 0);
// The item of a device under the group the data store files it in (groupId when the store does not
// know the device); null when the device has no item there.
QTreeWidgetItem* FindDeviceItem(const ItemIndex& index, long deviceId, long groupId);
// Whether the item shows its expand mark: children, or the promise of children not made yet.
bool ShowsExpandMark(const QTreeWidgetItem* item);

// A panel's tree. The panel tells it of the devices it lists (the playback window's online devices,
// or the store's), and gives it its rule for the channel items of a device item, which the tree
// follows when the device is first opened. An item the operator opens gets its children once the
// view has taken the opening in. GUI thread only.
class DeviceTree : private SiteTree<QTreeWidgetItem>::Page
{
public:
    using ItemCall = std::function<void(QTreeWidgetItem*)>;
    struct Hooks
    {
        ItemCall makeChannels;   // appends a device item's channel items
        ItemCall opened;         // after an item the operator opened was given its children
        ItemCall updateChannels; // a made device's channels after a change of the device; none: they stay
        ItemCall leaving;        // a device item about to go
    };

    // With oneRoot, a second group that is its own parent is refused.
    explicit DeviceTree(bool oneRoot) : m_oneRoot(oneRoot) {}
    ~DeviceTree();
    void Attach(QTreeWidget* tree, Hooks hooks);

    QTreeWidgetItem* Root() const { return m_site ? m_site->Root() : nullptr; }
    const ItemIndex& Items() const { return *m_site; }

    // Every device of the store, in the store's order.
    void Build() { m_site->Build(); }
    void Clear() { m_site->Clear(); }
    // The device below the group the store files it in, as the last child: made at once when the
    // group's devices are made, else waiting for the group to be opened. A device held under another
    // group moved: its old place goes first, as a removal takes it.
    void Insert(long deviceId) { m_site->AddDevice(qint32(deviceId)); }
    // A held device follows the store: its group, its name, its channels (updateChannels).
    void Update(long deviceId) { m_site->UpdateDevice(qint32(deviceId)); }
    // The device out, made or waiting, with the groups above it that held nothing else (never the
    // root).
    void Remove(long deviceId) { m_site->RemoveDevice(qint32(deviceId)); }
    void RenameGroup(long groupId) { m_site->RenameGroup(qint32(groupId)); }
    // Whether the device is right below the group, made or waiting; and whether it is anywhere.
    bool Holds(long deviceId, long groupId) const { return m_site->Holds(qint32(deviceId), qint32(groupId)); }
    bool Holds(long deviceId) const { return m_site->Holds(qint32(deviceId)); }
    // Holds for the group the data store files the device in (groupId when the store does not
    // know the device).
    bool HoldsWhereFiled(long deviceId, long groupId) const;
    // The device's item with its channel items, made (the item with the other devices of its group)
    // when not made yet; null when the tree does not hold the device.
    QTreeWidgetItem* MakeDevice(long deviceId) { return m_site->MakeDevice(qint32(deviceId)); }
    // Makes what an opened item shows: a group's device items, a device's channel items.
    void Open(QTreeWidgetItem* item) { m_site->Fill(item); }
    // The device item's channels are made now (by whoever makes them): opening makes no more.
    void NoteChannelsMade(QTreeWidgetItem* device) { m_site->RowsMade(device); }

private:
    SiteTree<QTreeWidgetItem>::Key KeyOf(const QTreeWidgetItem* item) const override;
    QTreeWidgetItem* NewGroupItem(const GroupInfo& group) override;
    QTreeWidgetItem* NewDeviceItem(const DEVICE_INFO& dev) override;
    int RowCount(const DEVICE_INFO& dev) const override;
    void AddRows(QTreeWidgetItem* device, const DEVICE_INFO& dev) override;
    void UpdateRows(QTreeWidgetItem* device, const DEVICE_INFO& dev) override;
    void Leaving(QTreeWidgetItem* item) override;
    void MarkChanged(QTreeWidgetItem* item) override;

    bool m_oneRoot = false;
    QTreeWidget* m_tree = nullptr;
    Hooks m_hooks;
    std::unique_ptr<SiteTree<QTreeWidgetItem>> m_site;
};

// The text of channel i: its name in the device's stored block (names null: none stored), else the
// translated "Playback.Channel" followed by i + 1.
QString ChannelText(const RZ_CHANNELNAME_CFG* names, int i);
} // namespace RecordSearchTree
