#include "ui/playback/RecordSearchTree.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLayout>
#include <QTableView>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <utility>

namespace RecordSearchTree
{
void SetUpDayCalendar(QCalendarWidget* calendar)
{
    CAppContext* context = CAppContext::GetInstance();
    calendar->setStyleSheet(
        context->ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/CALENDER_BKGround")));
    // The locale moves the first day of the week; the date is chosen after it, so that the view
    // selects the date's own cell rather than the cell the date had under the former locale.
    calendar->setLocale(CInitLanguage::GetInstance()->GetLocale());
    const QDate today = UiSeams::Now().date();
    // Today is marked by its text alone: a background of its own would hide the selection.
    QTextCharFormat todayFormat;
    todayFormat.setForeground(context->m_subSideItemSelColor);
    todayFormat.setFontWeight(QFont::Bold);
    calendar->setDateTextFormat(today, todayFormat);
    calendar->setSelectedDate(today);
    calendar->showSelectedDate();
    // The panel around it may be short: the day view keeps the height that shows every row
    // (the day names and six weeks) at its least height, so that the last week is never cut.
    if (auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
    {
        view->ensurePolished();
        view->setMinimumHeight(view->model()->rowCount() * view->verticalHeader()->minimumSectionSize() +
                               2 * view->frameWidth());
        // The calendar's own least height then counts the view's, for the panel's layout.
        if (calendar->layout())
        {
            calendar->setMinimumHeight(calendar->layout()->minimumSize().height());
        }
    }
}

CPictureButton* PanelButton(QWidget* parent, const QString& name)
{
    auto* b = new CPictureButton(parent);
    b->setObjectName(name);
    b->setFixedSize(76, 20);
    CAppContext::GetInstance()->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                                QStringLiteral("UIInside_Operate_Chk"));
    return b;
}

int Kind(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kKindRole).toInt() : -1;
}

long Id(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kIdRole).toLongLong() : 0;
}

void ItemIndex::Add(QTreeWidgetItem* item)
{
    switch (Kind(item))
    {
    case kGroupKind:
        m_groups.insert(Id(item), item);
        break;
    case kDeviceKind:
        m_devices.insert(Id(item), item);
        break;
    default:
        break;
    }
}

QTreeWidgetItem* ItemIndex::DeviceUnder(long deviceId, long groupId) const
{
    QTreeWidgetItem* item = Device(deviceId);
    QTreeWidgetItem* group = Group(groupId);
    return item && group && item->parent() == group ? item : nullptr;
}

void ItemIndex::ForgetBranch(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& forgotten)
{
    const int kind = Kind(item);
    if (kind == kDeviceKind)
    {
        if (forgotten)
        {
            forgotten(item);
        }
        m_devices.remove(Id(item));
        return;
    }
    if (kind != kGroupKind)
    {
        return;
    }
    m_groups.remove(Id(item));
    for (int i = 0; i < item->childCount(); ++i)
    {
        ForgetBranch(item->child(i), forgotten);
    }
}

QTreeWidgetItem* NewItem(int kind, long id, const QString& text, int itemType)
{
    auto* item = new QTreeWidgetItem(itemType);
    item->setText(0, text);
    item->setData(0, kIdRole, qlonglong(id));
    item->setData(0, kKindRole, kind);
    item->setIcon(0, CAppContext::GetInstance()->TreeIcon(kind, 0));
    return item;
}

QTreeWidgetItem* FindDeviceItem(const ItemIndex& index, long deviceId, long groupId)
{
    long group = groupId;
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId)))
    {
        group = dev->OrgID;
        dev->Release();
    }
    return index.DeviceUnder(deviceId, group);
}

bool ShowsExpandMark(const QTreeWidgetItem* item)
{
    switch (item->childIndicatorPolicy())
    {
    case QTreeWidgetItem::ShowIndicator:
        return true;
    case QTreeWidgetItem::DontShowIndicator:
        return false;
    default:
        return item->childCount() > 0;
    }
}

// ---- DeviceTree -----------------------------------------------------------------------------------

// An opened item gets its children once the view has taken the opening in: the view tells of the
// openings of its "expand all" while it lays its rows out, and rows added then, or item widgets
// that make it lay them out again, would change its row records under it. The item is found again
// by its kind and id, since it may have gone meanwhile.
void DeviceTree::Attach(QTreeWidget* tree, ItemCall makeChannels, ItemCall opened)
{
    m_tree = tree;
    m_makeChannels = std::move(makeChannels);
    m_opened = std::move(opened);
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                     [this](QTreeWidgetItem* item)
                     {
                         const int kind = Kind(item);
                         const long id = Id(item);
                         QMetaObject::invokeMethod(
                             m_tree,
                             [this, kind, id]
                             {
                                 QTreeWidgetItem* found = kind == kGroupKind    ? m_items.Group(id)
                                                          : kind == kDeviceKind ? m_items.Device(id)
                                                                                : nullptr;
                                 if (found)
                                 {
                                     Open(found);
                                     if (m_opened)
                                     {
                                         m_opened(found);
                                     }
                                 }
                             },
                             Qt::QueuedConnection);
                     });
}

QTreeWidgetItem* DeviceTree::FindOrCreateGroupItem(const GroupInfo& group, QSet<long>& visited)
{
    if (QTreeWidgetItem* found = m_items.Group(group.ID))
    {
        return found;
    }
    if (visited.contains(group.ID) || visited.size() > kMaxGroupDepth)
    {
        return nullptr;
    }
    visited.insert(group.ID);
    QTreeWidgetItem* parentItem = nullptr;
    if (group.ParentID != group.ID)
    {
        GroupInfo parent;
        if (CDataCenter::GetInstance()->GetGroup(group.ParentID, parent) != 0)
        {
            return nullptr;
        }
        parentItem = FindOrCreateGroupItem(parent, visited);
        if (!parentItem)
        {
            return nullptr;
        }
    }
    else if (m_oneRoot && m_root)
    {
        return nullptr;
    }
    QTreeWidgetItem* item = NewItem(kGroupKind, group.ID, TextOfField(group.Name, sizeof group.Name));
    if (parentItem)
    {
        parentItem->addChild(item);
    }
    else
    {
        m_tree->addTopLevelItem(item);
        if (!m_root)
        {
            m_root = item;
        }
    }
    m_items.Add(item);
    m_groupArrival.insert(group.ID, ++m_arrivals);
    m_devicesToMake.insert(group.ID, {});
    return item;
}

QTreeWidgetItem* DeviceTree::NewDeviceItem(const DEVICE_INFO& device)
{
    QTreeWidgetItem* item = NewItem(kDeviceKind, device.ID, DeviceDisplayName(device));
    m_items.Add(item);
    m_channelsToMake.insert(device.ID);
    SetChannelCount(item, device.TotalChannel);
    return item;
}

void DeviceTree::AddDevice(QTreeWidgetItem* groupItem, const DEVICE_INFO& device)
{
    const long groupId = Id(groupItem);
    auto waiting = m_devicesToMake.find(groupId);
    if (waiting == m_devicesToMake.end())
    {
        groupItem->addChild(NewDeviceItem(device));
        return;
    }
    const quint64 order = ++m_arrivals;
    waiting->insert(order, device.ID);
    m_waiting.insert(device.ID, Waiting{order, groupId});
    MarkGroup(groupItem);
}

bool DeviceTree::Holds(long deviceId, long groupId) const
{
    if (m_items.DeviceUnder(deviceId, groupId))
    {
        return true;
    }
    const auto it = m_waiting.constFind(deviceId);
    return it != m_waiting.cend() && it->groupId == groupId;
}

bool DeviceTree::Holds(long deviceId) const
{
    return m_items.Device(deviceId) || m_waiting.contains(deviceId);
}

bool DeviceTree::HoldsWhereFiled(long deviceId, long groupId) const
{
    long group = groupId;
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId)))
    {
        group = dev->OrgID;
        dev->Release();
    }
    return Holds(deviceId, group);
}

QTreeWidgetItem* DeviceTree::MakeDevice(long deviceId)
{
    const auto it = m_waiting.constFind(deviceId);
    if (it != m_waiting.cend())
    {
        MakeDevices(m_items.Group(it->groupId));
    }
    QTreeWidgetItem* item = m_items.Device(deviceId);
    if (ChannelsWaiting(item))
    {
        Open(item);
    }
    return item;
}

// The group's children so far are groups only, in the order they came; each device goes in after
// the groups that came before it, in runs, so that the view takes few insertions.
void DeviceTree::MakeDevices(QTreeWidgetItem* group)
{
    const auto it = group ? m_devicesToMake.find(Id(group)) : m_devicesToMake.end();
    if (it == m_devicesToMake.end() || Kind(group) != kGroupKind)
    {
        return;
    }
    const QMap<quint64, long> devices = std::move(*it);
    m_devicesToMake.erase(it);
    const auto arrival = [this](const QTreeWidgetItem* child) { return m_groupArrival.value(Id(child)); };
    int row = 0;
    QList<QTreeWidgetItem*> run;
    const auto flush = [&]
    {
        if (run.isEmpty())
        {
            return;
        }
        group->insertChildren(row, run);
        row += int(run.size());
        run.clear();
    };
    for (auto d = devices.cbegin(); d != devices.cend(); ++d)
    {
        m_waiting.remove(d.value());
        if (row < group->childCount() && arrival(group->child(row)) < d.key())
        {
            flush();
            while (row < group->childCount() && arrival(group->child(row)) < d.key())
            {
                ++row;
            }
        }
        // A device the store no longer knows is on its way out: the window's removal follows.
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(d.value())))
        {
            run << NewDeviceItem(*dev);
            dev->Release();
        }
    }
    flush();
    MarkGroup(group);
}

void DeviceTree::Open(QTreeWidgetItem* item)
{
    switch (Kind(item))
    {
    case kGroupKind:
        MakeDevices(item);
        break;
    case kDeviceKind:
        if (ChannelsWaiting(item) && m_makeChannels)
        {
            m_makeChannels(item);
            NoteChannelsMade(item);
        }
        break;
    default:
        break;
    }
}

void DeviceTree::NoteChannelsMade(QTreeWidgetItem* device)
{
    if (m_channelsToMake.remove(Id(device)))
    {
        device->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

bool DeviceTree::ChannelsWaiting(const QTreeWidgetItem* device) const
{
    return Kind(device) == kDeviceKind && m_channelsToMake.contains(Id(device));
}

void DeviceTree::SetChannelCount(QTreeWidgetItem* device, int channels)
{
    if (ChannelsWaiting(device))
    {
        device->setChildIndicatorPolicy(channels > 0 ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

void DeviceTree::MarkGroup(QTreeWidgetItem* group)
{
    const auto it = m_devicesToMake.constFind(Id(group));
    const bool waiting = it != m_devicesToMake.cend() && !it->isEmpty();
    group->setChildIndicatorPolicy(waiting ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

int DeviceTree::ChildrenOf(const QTreeWidgetItem* group) const
{
    const auto it = m_devicesToMake.constFind(Id(group));
    return group->childCount() + (it != m_devicesToMake.cend() ? int(it->size()) : 0);
}

QTreeWidgetItem* DeviceTree::FindEmptyGroupFrom(QTreeWidgetItem* group) const
{
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItem* parent = group;
         parent && parent != m_root && Kind(parent) == kGroupKind && ChildrenOf(parent) == 1;
         parent = parent->parent())
    {
        found = parent;
    }
    return found;
}

void DeviceTree::RemoveDevice(long deviceId, const ItemCall& forgotten)
{
    QTreeWidgetItem* item = m_items.Device(deviceId);
    const auto waiting = m_waiting.constFind(deviceId);
    if (!item && waiting == m_waiting.cend())
    {
        return;
    }
    QTreeWidgetItem* group = item ? item->parent() : m_items.Group(waiting->groupId);
    if (QTreeWidgetItem* empty = FindEmptyGroupFrom(group))
    {
        DeleteBranch(empty, forgotten);
        return;
    }
    if (item)
    {
        DeleteBranch(item, forgotten);
        return;
    }
    const auto devices = m_devicesToMake.find(waiting->groupId);
    if (devices != m_devicesToMake.end())
    {
        devices->remove(waiting->order);
    }
    m_waiting.erase(waiting);
    if (group)
    {
        MarkGroup(group);
    }
}

void DeviceTree::Forget(QTreeWidgetItem* item)
{
    const long id = Id(item);
    switch (Kind(item))
    {
    case kDeviceKind:
        m_channelsToMake.remove(id);
        break;
    case kGroupKind:
        for (long deviceId : m_devicesToMake.take(id))
        {
            m_waiting.remove(deviceId);
        }
        m_groupArrival.remove(id);
        for (int i = 0; i < item->childCount(); ++i)
        {
            Forget(item->child(i));
        }
        break;
    default:
        break;
    }
}

// The branch leaves the index and the panel's records first, then goes in one removal: Qt deletes
// the children (and their item widgets) with their items.
void DeviceTree::DeleteBranch(QTreeWidgetItem* item, const ItemCall& forgotten)
{
    if (!item)
    {
        return;
    }
    if (item != m_root)
    {
        Forget(item);
        m_items.ForgetBranch(item, forgotten);
        delete item;
        return;
    }
    const auto devices = m_devicesToMake.find(Id(item));
    if (devices != m_devicesToMake.end())
    {
        for (long deviceId : std::as_const(*devices))
        {
            m_waiting.remove(deviceId);
        }
        devices->clear();
    }
    for (int i = 0; i < item->childCount(); ++i)
    {
        Forget(item->child(i));
        m_items.ForgetBranch(item->child(i), forgotten);
    }
    qDeleteAll(item->takeChildren());
    MarkGroup(item);
}

void UpdateGroupName(const ItemIndex& index, long groupId)
{
    GroupInfo group;
    QTreeWidgetItem* item = index.Group(groupId);
    if (item && CDataCenter::GetInstance()->GetGroup(groupId, group) == 0)
    {
        item->setText(0, TextOfField(group.Name, sizeof group.Name));
    }
}

QString ChannelText(const RZ_CHANNELNAME_CFG* names, int i)
{
    if (names && i >= 0 && i < KAVO_MAX_CHANNELS)
    {
        return TextOfField(names->entries[i].name, sizeof names->entries[i].name);
    }
    return QStringLiteral("%1%2").arg(Tr(QStringLiteral("Playback.Channel"))).arg(i + 1);
}
} // namespace RecordSearchTree
