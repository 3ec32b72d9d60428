// What both record search panels (device records, local records) share: their buttons' look, and the
// device tree they keep: groups, their
// devices and the devices' channels in one QTreeWidget, told apart by the kind kept in each item. The
// walks over it live here once; each panel adds what it shows on the channels.
#pragma once

#include <QString>

class CPictureButton;
class QCalendarWidget;
class QTreeWidgetItem;
class QWidget;
struct DEVICE_INFO;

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
// The group item of groupId at or below item, walking group items only.
QTreeWidgetItem* FindGroupItem(QTreeWidgetItem* item, long groupId);
// The item of a device under the group the data store files it in (groupId when the store does not
// know the device).
QTreeWidgetItem* FindDeviceItem(QTreeWidgetItem* root, long deviceId, long groupId);
// The highest group above item, below root, that holds nothing but the way down to item: removing
// item leaves it empty.
QTreeWidgetItem* FindEmptyGroupAbove(QTreeWidgetItem* root, QTreeWidgetItem* item);
// Gives a group's item the name the data store now has for it.
void UpdateGroupName(QTreeWidgetItem* root, long groupId);
} // namespace RecordSearchTree
