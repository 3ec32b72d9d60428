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

QTreeWidgetItem* FindGroupItem(QTreeWidgetItem* item, long groupId)
{
    if (!item || Kind(item) != kGroupKind)
    {
        return nullptr;
    }
    if (Id(item) == groupId)
    {
        return item;
    }
    for (int i = 0; i < item->childCount(); ++i)
    {
        if (QTreeWidgetItem* found = FindGroupItem(item->child(i), groupId))
        {
            return found;
        }
    }
    return nullptr;
}

QTreeWidgetItem* FindDeviceItem(QTreeWidgetItem* root, long deviceId, long groupId)
{
    long group = groupId;
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId)))
    {
        group = dev->OrgID;
        dev->Release();
    }
    QTreeWidgetItem* groupItem = FindGroupItem(root, group);
    for (int i = 0; groupItem && i < groupItem->childCount(); ++i)
    {
        QTreeWidgetItem* child = groupItem->child(i);
        if (Kind(child) == kDeviceKind && Id(child) == deviceId)
        {
            return child;
        }
    }
    return nullptr;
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

void UpdateGroupName(QTreeWidgetItem* root, long groupId)
{
    GroupInfo group;
    QTreeWidgetItem* item = FindGroupItem(root, groupId);
    if (item && CDataCenter::GetInstance()->GetGroup(groupId, group) == 0)
    {
        item->setText(0, TextOfField(group.Name, sizeof group.Name));
    }
}
} // namespace RecordSearchTree
