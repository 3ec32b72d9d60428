#include "ui/playback/RecordSearchTree.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"
#include "widgets/ShownNameDelegate.h"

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
    return index.DeviceUnder(qint32(deviceId), ItemIndex::FiledGroup(qint32(deviceId), qint32(groupId)));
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

// The panel clears the tree while its records of the items still exist; what is left then goes
// without telling it.
DeviceTree::~DeviceTree()
{
    m_hooks = {};
    if (m_site)
    {
        m_site->Clear();
    }
}

// An opened item gets its children once the view has taken the opening in: the view tells of the
// openings of its "expand all" while it lays its rows out, and rows added then, or item widgets
// that make it lay them out again, would change its row records under it. The item is found again
// by its kind and id, since it may have gone meanwhile.
void DeviceTree::Attach(QTreeWidget* tree, Hooks hooks)
{
    m_tree = tree;
    ShownNameDelegate::ShowNamesOnOneLine(m_tree);
    m_hooks = std::move(hooks);
    Page* page = this;
    m_site = std::make_unique<SiteTree<QTreeWidgetItem>>(
        tree, page, SiteTree<QTreeWidgetItem>::Options{m_oneRoot, false});
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                     [this](QTreeWidgetItem* item)
                     {
                         const int kind = Kind(item);
                         const long id = Id(item);
                         QMetaObject::invokeMethod(
                             m_tree,
                             [this, kind, id]
                             {
                                 QTreeWidgetItem* found = kind == kGroupKind    ? m_site->Group(qint32(id))
                                                          : kind == kDeviceKind ? m_site->Device(qint32(id))
                                                                                : nullptr;
                                 if (found)
                                 {
                                     Open(found);
                                     if (m_hooks.opened)
                                     {
                                         m_hooks.opened(found);
                                     }
                                 }
                             },
                             Qt::QueuedConnection);
                     });
}

bool DeviceTree::HoldsWhereFiled(long deviceId, long groupId) const
{
    return Holds(deviceId, ItemIndex::FiledGroup(qint32(deviceId), qint32(groupId)));
}

SiteTree<QTreeWidgetItem>::Key DeviceTree::KeyOf(const QTreeWidgetItem* item) const
{
    switch (Kind(item))
    {
    case kGroupKind:
        return {ItemIndex::GroupKind, qint32(Id(item))};
    case kDeviceKind:
        return {ItemIndex::DeviceKind, qint32(Id(item))};
    default:
        return {};
    }
}

QTreeWidgetItem* DeviceTree::NewGroupItem(const GroupInfo& group)
{
    return NewItem(kGroupKind, group.ID, GroupDisplayName(group));
}

QTreeWidgetItem* DeviceTree::NewDeviceItem(const DEVICE_INFO& dev)
{
    QTreeWidgetItem* item = NewItem(kDeviceKind, dev.ID, DeviceDisplayName(dev));
    // Its channels wait for it to be opened.
    if (RowCount(dev) > 0)
    {
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return item;
}

int DeviceTree::RowCount(const DEVICE_INFO& dev) const
{
    return ItemIndex::BoundedRows(dev.TotalChannel);
}

void DeviceTree::AddRows(QTreeWidgetItem* device, const DEVICE_INFO&)
{
    if (m_hooks.makeChannels)
    {
        m_hooks.makeChannels(device);
    }
}

void DeviceTree::UpdateRows(QTreeWidgetItem* device, const DEVICE_INFO&)
{
    if (m_hooks.updateChannels)
    {
        m_hooks.updateChannels(device);
    }
}

void DeviceTree::Leaving(QTreeWidgetItem* item)
{
    if (m_hooks.leaving && Kind(item) == kDeviceKind)
    {
        m_hooks.leaving(item);
    }
}

void DeviceTree::MarkChanged(QTreeWidgetItem* item)
{
    item->setChildIndicatorPolicy(m_site->HasChildrenToMake(item)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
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
