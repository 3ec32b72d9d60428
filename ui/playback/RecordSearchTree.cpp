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

QTreeWidgetItem* FindOrCreateGroupItem(QTreeWidget* tree, ItemIndex& index, QTreeWidgetItem*& root,
                                       const GroupInfo& group, bool oneRoot, QSet<long>& visited)
{
    if (QTreeWidgetItem* found = index.Group(group.ID))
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
        parentItem = FindOrCreateGroupItem(tree, index, root, parent, oneRoot, visited);
        if (!parentItem)
        {
            return nullptr;
        }
    }
    else if (oneRoot && root)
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
        tree->addTopLevelItem(item);
        if (!root)
        {
            root = item;
        }
    }
    index.Add(item);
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

QTreeWidgetItem* FindEmptyGroupAbove(QTreeWidgetItem* root, QTreeWidgetItem* item)
{
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItem* parent = item ? item->parent() : nullptr;
         parent && parent != root && Kind(parent) == kGroupKind && parent->childCount() == 1;
         parent = parent->parent())
    {
        found = parent;
    }
    return found;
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
