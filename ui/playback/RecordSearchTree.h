// What both record search panels (device records, local records) share: their buttons' look, and the
// device tree they keep: groups, their devices and the devices' channels in one QTreeWidget, told
// apart by the kind kept in each item. The panels find group and device items through an index kept
// beside the tree, never by walking it; each panel adds what it shows on the channels.
#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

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
constexpr int kMaxGroupDepth = 64; // group chains deeper than this are taken for cycles

// The day calendar of a panel: the operator's language, the skin's look, today marked and selected
// (today by the shared clock, in the operator's time zone).
void SetUpDayCalendar(QCalendarWidget* calendar);
// A panel button of the skin's operate style, 76 by 20.
CPictureButton* PanelButton(QWidget* parent, const QString& name);
// The kind of an item (-1 for none) and the id it carries (0 for none).
int Kind(const QTreeWidgetItem* item);
long Id(const QTreeWidgetItem* item);

// The group and device items of one panel's tree by id. Every group or device item the panel makes
// is added as it is made, and every branch the panel deletes is forgotten before it goes, so that
// the index holds exactly the items the tree holds. Channel items are not indexed: a device's
// channel n is its child n.
class ItemIndex
{
public:
    QTreeWidgetItem* Group(long groupId) const { return m_groups.value(groupId); }
    QTreeWidgetItem* Device(long deviceId) const { return m_devices.value(deviceId); }
    // The device's item when it hangs right below the group's item; null otherwise.
    QTreeWidgetItem* DeviceUnder(long deviceId, long groupId) const;
    // Takes a group or device item under its id (another kind is ignored).
    void Add(QTreeWidgetItem* item);
    // Forgets the item and every group and device item below it; forgotten(device item) runs for
    // each device item among them first. Channel items are not entered.
    void ForgetBranch(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& forgotten = {});
    qsizetype GroupCount() const { return m_groups.size(); }
    qsizetype DeviceCount() const { return m_devices.size(); }

private:
    QHash<long, QTreeWidgetItem*> m_groups;
    QHash<long, QTreeWidgetItem*> m_devices;
};

// A new item of the kind, id and text with the kind's icon, not yet in a tree.
QTreeWidgetItem* NewItem(int kind, long id, const QString& text, int itemType = 0);
// The item of a device under the group the data store files it in (groupId when the store does not
// know the device); null when the device has no item there.
QTreeWidgetItem* FindDeviceItem(const ItemIndex& index, long deviceId, long groupId);
// Whether the item shows its expand mark: children, or the promise of children not made yet.
bool ShowsExpandMark(const QTreeWidgetItem* item);

// The group and device items of one panel's tree, and what the tree holds but has not made yet. A
// large site would cost an item per device and per channel that nobody opens: a group's item is
// made with its first device, but its device items only when it is first opened, and a device's
// channel items only when the device is first opened; until then the item shows its expand mark.
// Every group and device keeps its arrival in a running order, so that items made later take the
// places an item made at arrival would have had among its siblings (every item is appended as it
// comes, so that order is the tree's order). Device items are made from the data store as it is
// when they are made, which the panels keep told of every change. GUI thread only.
class DeviceTree
{
public:
    using ItemCall = std::function<void(QTreeWidgetItem*)>;

    // With oneRoot, a second group that is its own parent is refused.
    explicit DeviceTree(bool oneRoot) : m_oneRoot(oneRoot) {}
    // The panel's tree, and its rule for the channel items of a device item, which the tree follows
    // when the device is first opened. opened(item) runs after an item the operator opened was
    // given what it shows.
    void Attach(QTreeWidget* tree, ItemCall makeChannels, ItemCall opened = {});

    QTreeWidgetItem* Root() const { return m_root; }
    const ItemIndex& Items() const { return m_items; }

    // The item of the group, found in the index or made (and indexed) with the items of its parents
    // first: a group that is its own parent becomes a top-level item, and the first of them the
    // root. Null when the chain cannot be completed: a parent the data store lacks, or a chain that
    // loops or runs deeper than kMaxGroupDepth.
    QTreeWidgetItem* FindOrCreateGroupItem(const GroupInfo& group, QSet<long>& visited);
    // The device joins the group as its last child: made at once when the group's devices are
    // made, else waiting for the group to be opened. Its channels wait for it to be opened.
    void AddDevice(QTreeWidgetItem* groupItem, const DEVICE_INFO& device);
    // Whether the device is right below the group, made or waiting; and whether it is anywhere.
    bool Holds(long deviceId, long groupId) const;
    bool Holds(long deviceId) const;
    // Holds for the group the data store files the device in (groupId when the store does not
    // know the device).
    bool HoldsWhereFiled(long deviceId, long groupId) const;
    // The device's item with its channel items, made (the item with the other devices of its group)
    // when not made yet; null when the tree does not hold the device.
    QTreeWidgetItem* MakeDevice(long deviceId);
    // Makes what an opened item shows: a group's device items, a device's channel items.
    void Open(QTreeWidgetItem* item);
    // The device item's channels are made now (by whoever makes them): opening makes no more.
    void NoteChannelsMade(QTreeWidgetItem* device);
    bool ChannelsWaiting(const QTreeWidgetItem* device) const;
    // A device item whose channels wait shows its expand mark while it has channels to make.
    void SetChannelCount(QTreeWidgetItem* device, int channels);

    // Takes the device out, made or waiting, with the groups above it that held nothing else (never
    // the root). forgotten(device item) runs for every device item that goes.
    void RemoveDevice(long deviceId, const ItemCall& forgotten = {});
    // Deletes the item with everything below it (the root stays: only its children go).
    void DeleteBranch(QTreeWidgetItem* item, const ItemCall& forgotten = {});

private:
    struct Waiting
    {
        quint64 order = 0;
        long groupId = 0;
    };
    // The device's item as the group makes it; its channels wait.
    QTreeWidgetItem* NewDeviceItem(const DEVICE_INFO& device);
    void MakeDevices(QTreeWidgetItem* group);
    // The children the group has, made or waiting.
    int ChildrenOf(const QTreeWidgetItem* group) const;
    // The highest group from group up, below the root, that holds nothing but the way down from it:
    // taking one child out of group leaves it empty.
    QTreeWidgetItem* FindEmptyGroupFrom(QTreeWidgetItem* group) const;
    // Drops what the tree keeps of the branch's waiting devices and channels.
    void Forget(QTreeWidgetItem* item);
    void MarkGroup(QTreeWidgetItem* group);

    QTreeWidget* m_tree = nullptr;
    ItemCall m_makeChannels;
    ItemCall m_opened;
    bool m_oneRoot = false;
    QTreeWidgetItem* m_root = nullptr;
    ItemIndex m_items;
    quint64 m_arrivals = 0;                           // the running order of groups and devices
    QHash<long, quint64> m_groupArrival;              // by group id
    QHash<long, QMap<quint64, long>> m_devicesToMake; // groups not opened yet: their devices by arrival
    QHash<long, Waiting> m_waiting;                   // devices without an item yet, by id
    QSet<long> m_channelsToMake;                      // device items without their channel items
};

// Gives a group's item the name the data store now has for it.
void UpdateGroupName(const ItemIndex& index, long groupId);
// The text of channel i: its name in the device's stored block (names null: none stored), else the
// translated "Playback.Channel" followed by i + 1.
QString ChannelText(const RZ_CHANNELNAME_CFG* names, int i);
} // namespace RecordSearchTree
