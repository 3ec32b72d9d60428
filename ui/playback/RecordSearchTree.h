// What both record search panels (device records, local records) share: their buttons' look, and the
// device tree they keep: groups, their devices and the devices' channels in one QTreeWidget, told
// apart by the kind kept in each item. The panels find group and device items through an index kept
// beside the tree, never by walking it; each panel adds what it shows on the channels.
#pragma once

#include <QHash>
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
// The item of the group, found in the index or made (and indexed) with the items of its parents
// first: a group that is its own parent becomes a top-level item, and the first of them the root.
// With oneRoot, a second such group is refused. Null when the chain cannot be completed: a parent
// the data store lacks, or a chain that loops or runs deeper than kMaxGroupDepth.
QTreeWidgetItem* FindOrCreateGroupItem(QTreeWidget* tree, ItemIndex& index, QTreeWidgetItem*& root,
                                       const GroupInfo& group, bool oneRoot, QSet<long>& visited);
// The item of a device under the group the data store files it in (groupId when the store does not
// know the device); null when the device has no item there.
QTreeWidgetItem* FindDeviceItem(const ItemIndex& index, long deviceId, long groupId);
// The highest group above item, below root, that holds nothing but the way down to item: removing
// item leaves it empty.
QTreeWidgetItem* FindEmptyGroupAbove(QTreeWidgetItem* root, QTreeWidgetItem* item);
// Gives a group's item the name the data store now has for it.
void UpdateGroupName(const ItemIndex& index, long groupId);
// The text of channel i: its name in the device's stored block (names null: none stored), else the
// translated "Playback.Channel" followed by i + 1.
QString ChannelText(const RZ_CHANNELNAME_CFG* names, int i);
} // namespace RecordSearchTree
