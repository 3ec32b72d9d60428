/*
 * Shows the tasks of the monitor scheme as rows and turns each row's toggle into start and stop
 * calls on the project command handler. A click reaches the row's own slot, which adds the
 * position stored in the row and emits it to the list's slot_changeTourPlan. That position is a
 * count along FirstTask and NextTask, so rebuilding and starting must walk the scheme in the same
 * order. After a change to the plan the list has to be rebuilt, or the positions point at other
 * tasks.
 */
#include "ui/liveview/CTourPlanList.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "data/XMLMonitorScheme.h"
#include "data/XMLUserInfo.h"
#include "device/CProjectCommandHandler.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QToolButton>

namespace
{
// The toggle's picture from the skin's icons; nothing when the skin lacks it.
QString SkinPicture(const QString& key)
{
    const QString path = CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), key);
    return QFileInfo(path).isFile() ? QStringLiteral("background-image:url(%1);").arg(path) : QString();
}
} // namespace

CTourPlanListItem::CTourPlanListItem(QWidget* parent) : CMyListItem(static_cast<QWidget*>(nullptr))
{
    // The base is built without a parent, the cast giving the null its pointer type, and the row
    // joins its parent only here.
    setParent(parent);
    setCheckable(false);
    setFixedHeight(19);
    setObjectName(QStringLiteral("CTourPlanListItem"));
    // Flat rows in the skin's button colours, with its hover and checked states.
    setStyleSheet(QStringLiteral("QToolButton#CTourPlanListItem{border:0px;border-radius:0px;}"));
    m_BtnExecute = new QToolButton(this);
    m_BtnExecute->setObjectName(QStringLiteral("m_BtnExecute"));
    m_BtnExecute->setCheckable(true);
    m_BtnExecute->setChecked(false);
    m_BtnExecute->setFixedSize(31, 17);
    m_BtnExecute->setStyleSheet(
        QStringLiteral("QToolButton{\nborder:0px;border-radius:5px;\n%1\n}\n"
                       "QToolButton:checked {\n%2\n}")
            .arg(SkinPicture(QStringLiteral("off")), SkinPicture(QStringLiteral("on"))));
    // The clicked signal comes from a click and not from setChecked, so setExecuting can move the
    // toggle without starting or stopping a task.
    connect(m_BtnExecute, &QToolButton::clicked, this, &CTourPlanListItem::slot_executeTourChanged);
}

CTourPlanListItem::~CTourPlanListItem() = default;

bool CTourPlanListItem::isExecuting() const
{
    return m_BtnExecute->isChecked();
}

void CTourPlanListItem::setExecuting(bool on)
{
    m_BtnExecute->setChecked(on);
}

void CTourPlanListItem::setName(const QString& name)
{
    CMyToolButton::setText(name);
}

void CTourPlanListItem::slot_executeTourChanged(bool checked)
{
    emit sig_TourChanged(data(kPositionRole).toInt(), checked);
}

void CTourPlanListItem::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // Right-aligned with a 5 pixel margin and centred in height: a row 200 wide puts the toggle at
    // x = 200 - 31 - 5 = 164 and y = (19 - 17) / 2 = 1.
    m_BtnExecute->move(width() - m_BtnExecute->width() - 5, (height() - m_BtnExecute->height()) / 2);
}

QRect CTourPlanListItem::textRect() const
{
    const QRect room = CMyToolButton::textRect();
    // The width depends on where resizeEvent last put the toggle. With the toggle at 164 and the
    // room starting at 4, the name gets 164 - 5 - 4 = 155 pixels; a row too narrow for both gets 0
    // instead of a negative width.
    return QRect(room.left(), room.top(), qMax(0, m_BtnExecute->x() - 5 - room.left()), room.height());
}

void CTourPlanListItem::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
}

void CTourPlanListItem::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
}

void CTourPlanListItem::mouseMoveEvent(QMouseEvent* event)
{
    QToolButton::mouseMoveEvent(event);
}

void CTourPlanListItem::paintEvent(QPaintEvent* event)
{
    CMyToolButton::paintEvent(event);
}

CTourPlanList::CTourPlanList(QWidget* parent) : CMyCtrlList(parent)
{
}

CTourPlanListItem* CTourPlanList::tourItem(int index) const
{
    // Gives null for a row of another type as well, so callers must check the result.
    return qobject_cast<CTourPlanListItem*>(itemAt(index));
}

void CTourPlanList::slot_itemUpdate()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (!data->HasRight(RightMonitorPlan))
    {
        // Without the right the rows already shown stay, because this returns before the list is
        // cleared.
        return;
    }
    clear();
    const QString running = CAppContext::GetInstance()->m_tourName.Get();
    // Held for the whole walk: NextTask takes no argument, so the scheme itself keeps the place of
    // the walk.
    QMutexLocker lock(&data->MonitorSchemeLock());
    XMLMonitorScheme* scheme = data->MonitorScheme();
    if (!scheme)
    {
        return;
    }
    int position = 0;
    for (XMLTask* task = scheme->FirstTask(); task; task = scheme->NextTask(), ++position)
    {
        auto* item = new CTourPlanListItem(this);
        item->setName(task->ShownName());
        // The running task is known by its record's name.
        item->setExecuting(!running.isEmpty() && QString::fromUtf8(task->GetName()) == running);
        item->setData(CTourPlanListItem::kPositionRole, position);
        connect(item, &CTourPlanListItem::sig_TourChanged, this, &CTourPlanList::slot_changeTourPlan);
        addItem(item);
    }
}

void CTourPlanList::slot_changeTourPlan(int position, bool run)
{
    if (!run)
    {
        // The position is not looked at here: turning a toggle off stops whatever the handler
        // runs.
        CProjectCommandHandler::GetInstance()->StopTask();
        return;
    }
    for (CMyListItem* row : std::as_const(m_items))
    {
        auto* item = qobject_cast<CTourPlanListItem*>(row);
        if (item && item->data(CTourPlanListItem::kPositionRole).toInt() != position && item->isExecuting())
        {
            // This emits nothing, so the slot is not entered again for the row being switched off.
            item->setExecuting(false);
            CProjectCommandHandler::GetInstance()->StopTask();
        }
    }
    CDataCenter* data = CDataCenter::GetInstance();
    QMutexLocker lock(&data->MonitorSchemeLock());
    XMLMonitorScheme* scheme = data->MonitorScheme();
    if (!scheme)
    {
        return;
    }
    int i = 0;
    for (XMLTask* task = scheme->FirstTask(); task; task = scheme->NextTask(), ++i)
    {
        if (i != position)
        {
            continue;
        }
        // Still under the lock, as the task passed by reference belongs to the scheme. Position 2
        // skips tasks 0 and 1 and starts the third; a position past the end starts nothing.
        CProjectCommandHandler::GetInstance()->StartTask(*task, true);
        break;
    }
}
