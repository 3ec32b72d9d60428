/*
 * Shows one monitor of the TV wall, a title bar above a two-by-two grid of sub-screens, and turns
 * mouse, key and drag input on it into signals. Moves, size changes and removals go to CGridPanel,
 * which snaps the rectangle, refuses overlaps and deletes the monitor. A decoder arrives through
 * SetDevice or a drop, its division into one or four screens through SetDivision. Edit mode
 * decides what a mouse press does: start a drag of the monitor, or report the sub-screen that was
 * pressed.
 */
#include "CGridPanelItem.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/PlanSupport.h"
#include "ui/sitetree/TreeItemNode.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// The decoder nodes of a drag from a device view of this program; empty when it carries none or
// comes from anywhere else.
QList<Tree_Item_Node*> DraggedNodes(const QMimeData* data, const QObject* source)
{
    bool ok = false;
    QList<Tree_Item_Node*> nodes = PlanSupport::DroppedNodes(data, source, ok);
    return ok ? nodes : QList<Tree_Item_Node*>();
}

// A node the monitor refuses: a device that exists and is not a decoder.
bool IsOtherDevice(const Tree_Item_Node* node)
{
    // A node without a device gives false too: it does not spoil a drag, and DropData skips it.
    PlanSupport::DeviceRef dev(node->ID);
    return dev && dev->DevType != TVWallSupport::kDecoderType;
}
} // namespace

CMyLabel::CMyLabel(QWidget* parent) : CNameLabel(parent)
{
}

// The same whatever the text, so a long message cannot widen its grid cell or stop the monitor
// from shrinking.
QSize CMyLabel::sizeHint() const
{
    return QSize(30, 30);
}

QSize CMyLabel::minimumSizeHint() const
{
    return QSize(30, 30);
}

void CMyLabel::mousePressEvent(QMouseEvent* event)
{
    CNameLabel::mousePressEvent(event);
}

// The label's own style sheet wins over the panel's subScreen rule. Clearing it on focus-out
// brings the panel's look back.
void CMyLabel::focusInEvent(QFocusEvent* event)
{
    setStyleSheet(QLatin1String(kFocusedStyle));
    CNameLabel::focusInEvent(event);
}

void CMyLabel::focusOutEvent(QFocusEvent* event)
{
    setStyleSheet(QString());
    CNameLabel::focusOutEvent(event);
}

CGridPanelItem::CGridPanelItem(CGridPanel* panel)
    : FormResizer(panel, GripsOff{}), m_panel(panel), m_wall(panel ? panel->Owner() : nullptr)
{
    // The look of the parts comes from the panel's style sheet (by these object names).
    auto* form = new QFrame(this);
    form->setObjectName(QStringLiteral("CWallMonitorItem"));
    setFormWindow(form);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    formLayout->setAlignment(Qt::AlignTop);

    m_titleBar = new QFrame(form);
    m_titleBar->setObjectName(QStringLiteral("titlebar"));
    m_titleBar->setFixedHeight(23);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setSpacing(0);
    titleLayout->setAlignment(Qt::AlignLeft);
    titleLayout->setContentsMargins(6, 1, 1, 2);
    m_nameLabel = new CMyLabel(m_titleBar);
    m_nameLabel->setObjectName(QStringLiteral("monitorName"));
    // A decoder's name longer than the monitor is wide ends in an ellipsis, whole in the tool tip.
    m_nameLabel->setElided(true);
    m_nameLabel->setText(QStringLiteral("Monitor"));
    m_divisionBtn = new QToolButton(m_titleBar);
    m_divisionBtn->setObjectName(QStringLiteral("divisionBtn"));
    m_divisionBtn->setFixedSize(21, 21);
    m_divisionBtn->setCheckable(true);
    m_divisionBtn->setIcon(Look().oneScreen);
    m_closeBtn = new QToolButton(m_titleBar);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setFixedSize(21, 21);
    m_closeBtn->setIcon(Look().close);
    titleLayout->addWidget(m_nameLabel, 1);
    titleLayout->addWidget(m_divisionBtn);
    titleLayout->addWidget(m_closeBtn);
    formLayout->addWidget(m_titleBar);

    m_screenGrid = new QGridLayout;
    m_screenGrid->setContentsMargins(1, 1, 1, 1);
    m_screenGrid->setSpacing(1);
    formLayout->addLayout(m_screenGrid);
    const QString noMessage = Tr(QStringLiteral("TVWall.NO Message"));
    for (int i = 0; i < 4; ++i)
    {
        auto* screen = new CMyLabel(form);
        screen->setObjectName(QStringLiteral("subScreen"));
        screen->setAlignment(Qt::AlignCenter);
        screen->setText(noMessage);
        screen->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        screen->SetIndex(i);
        // The monitor sees presses on the sub-screens in eventFilter; the close button is watched
        // the same way instead of through its clicked signal.
        screen->installEventFilter(this);
        m_screenGrid->addWidget(screen, i / 2, i % 2);
        m_screens[i] = screen;
    }
    m_closeBtn->installEventFilter(this);

    // No decoder yet: 0 is neither 1 nor 4, so one screen shows and the division button is
    // disabled.
    SetDivision(0);
    connect(m_divisionBtn, &QToolButton::clicked, this, qOverload<bool>(&CGridPanelItem::changeScreenNum));
    setFocusPolicy(Qt::ClickFocus);
    setState(SizeHandleRect::SelectionHandleOff);
    setAcceptDrops(true);
    connect(this, &FormResizer::formWindowSizeChanged, this,
            qOverload<QRect, QRect>(&CGridPanelItem::itemSizeChanged));
}

const CGridPanel::MonitorLook& CGridPanelItem::Look() const
{
    // Lets a reference be returned without a panel; its icons are null.
    static const CGridPanel::MonitorLook none;
    return m_panel ? m_panel->Look() : none;
}

CGridPanelItem::~CGridPanelItem()
{
    if (m_wall)
    {
        // The wall's decoder map holds pointers to monitors, so it is told before this one is
        // gone.
        m_wall->ForgetMonitor(m_deviceId, this);
    }
}

CMyLabel* CGridPanelItem::SubScreen(int index) const
{
    return index >= 0 && index < 4 ? m_screens[index] : nullptr;
}

// Shows a decoder without emitting decoderSeted and without touching the division, which the
// caller sets. Id 0 or an unknown device leaves the monitor empty, with id 0. The id is kept as
// unsigned 32 bits: -2 becomes 4294967294, the form CGridPanel::setShowMessage converts to before
// comparing.
void CGridPanelItem::SetDevice(ulong devId)
{
    PlanSupport::DeviceRef dev{qint32(devId)};
    if (!dev || devId == 0)
    {
        m_nameLabel->setText(Tr(QStringLiteral("TVWall.No Device")));
        m_deviceId = 0;
        return;
    }
    m_nameLabel->setText(PlanSupport::DeviceDisplayName(*dev.get()));
    m_deviceId = quint32(devId);
}

// Takes over a division set by the program, so screenNumChanged is not emitted. With 4 the button
// is checked and four screens show; with 1 it is enabled but unchecked; any other value shows one
// screen and disables it.
void CGridPanelItem::SetDivision(int division)
{
    m_divisionBtn->setEnabled(division == 1 || division == 4);
    m_divisionBtn->setChecked(division == 4);
    changeScreenNum(division == 4, false);
}

// In edit mode the sub-screens take no focus. Changing the policy does not send a focus-out to a
// label that has the focus, so its border is cleared by hand.
void CGridPanelItem::SetEditable(bool editable)
{
    m_editable = editable;
    setState(SizeHandleRect::SelectionHandleOff);
    for (CMyLabel* screen : m_screens)
    {
        if (editable)
        {
            // Only a sub-screen that kept its focus border has a style of its own.
            if (!screen->styleSheet().isEmpty())
            {
                screen->setStyleSheet(QString());
            }
            screen->setFocusPolicy(Qt::NoFocus);
        }
        else
        {
            screen->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

void CGridPanelItem::SetSubScreenText(const QString& text, int index)
{
    if (CMyLabel* screen = SubScreen(index))
    {
        screen->setText(text);
    }
}

// Passes on the monitor's own geometry, in panel coordinates, instead of the rectangle received.
// The panel snaps it, or puts the old one back on an overlap.
void CGridPanelItem::itemSizeChanged(QRect start, QRect)
{
    emit itemSizeChanged(this, start, geometry());
}

// Sub-screen 0 is always shown; hiding the other three gives it the whole area. The count is
// stored before the signal goes out, and a monitor without a decoder (id 0) has nothing to report.
void CGridPanelItem::changeScreenNum(bool four, bool notify)
{
    for (int i = 1; i < 4; ++i)
    {
        m_screens[i]->setVisible(four);
    }
    const int count = four ? 4 : 1;
    // A new picture lays the title bar out again: only when the division changed.
    if (count != m_screenCount)
    {
        m_divisionBtn->setIcon(four ? Look().fourScreens : Look().oneScreen);
    }
    m_screenCount = count;
    if (notify && m_deviceId != 0)
    {
        emit screenNumChanged(m_deviceId, m_screenCount);
    }
}

// The operator's click on the division button comes here and is reported, unlike SetDivision.
void CGridPanelItem::changeScreenNum(bool four)
{
    changeScreenNum(four, true);
}

void CGridPanelItem::deleteSelfClicked()
{
    emit itemRemoved(this);
}

bool CGridPanelItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeBtn && event->type() == QEvent::MouseButtonRelease && m_editable)
    {
        deleteSelfClicked();
        return true;
    }
    // The press is only reported, not consumed, so the label still takes the focus and shows its
    // border. The device id is 0 on an empty monitor.
    if (event->type() == QEvent::MouseButtonPress && !m_editable)
    {
        auto* screen = qobject_cast<CMyLabel*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (screen && screen != m_nameLabel && mouse->button() == Qt::LeftButton)
        {
            emit channelFocused(int(m_deviceId), screen->GetIndex());
        }
    }
    return FormResizer::eventFilter(watched, event);
}

void CGridPanelItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        m_dragStart = pos();
        // Kept in panel coordinates, because the monitor moves under the mouse and its local ones
        // shift with it.
        m_pressPoint = mapToParent(event->position().toPoint());
        m_dragging = m_editable;
        if (m_editable)
        {
            setState(SizeHandleRect::SelectionHandleActive);
        }
    }
    FormResizer::mousePressEvent(event);
}

void CGridPanelItem::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
    {
        // Travel is counted from the press, not from the last move, so snapped or refused steps do
        // not add up. A monitor at (40,60) pressed at panel point (50,65), with the mouse now at
        // (95,65), has travelled (45,0) and asks for (85,60). The panel alone decides whether it
        // moves.
        const QPoint travel = mapToParent(event->position().toPoint()) - m_pressPoint;
        QRect rect(m_dragStart + travel, size());
        emit needMoveTo(this, rect);
    }
    FormResizer::mouseMoveEvent(event);
}

void CGridPanelItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        m_dragging = false;
    }
    FormResizer::mouseReleaseEvent(event);
}

// Left empty on purpose of effect: the event stays accepted, so key presses do not travel on to
// the panel.
void CGridPanelItem::keyPressEvent(QKeyEvent*)
{
}

void CGridPanelItem::keyReleaseEvent(QKeyEvent* event)
{
    // A held key can send repeated releases; only the real one removes the monitor.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat())
    {
        emit itemRemoved(this);
        return;
    }
    FormResizer::keyReleaseEvent(event);
}

void CGridPanelItem::focusInEvent(QFocusEvent*)
{
}

void CGridPanelItem::focusOutEvent(QFocusEvent* event)
{
    // The grips shown by a press go with the focus.
    setState(SizeHandleRect::SelectionHandleOff);
    FormResizer::focusOutEvent(event);
}

// All or nothing: a decoder dragged together with a device of another type is refused, as is a
// drag without nodes.
bool CGridPanelItem::AcceptsDrag(const QMimeData* data, const QObject* source) const
{
    const QList<Tree_Item_Node*> nodes = DraggedNodes(data, source);
    if (nodes.isEmpty())
    {
        return false;
    }
    for (const Tree_Item_Node* node : nodes)
    {
        if (IsOtherDevice(node))
        {
            return false;
        }
    }
    return true;
}

// Puts the dragged decoders on this monitor one after another, so the last one stays. If another
// monitor holds a decoder, the operator is asked first, and any answer but 1 ends the drop,
// keeping what was placed before.
void CGridPanelItem::DropData(const QMimeData* data, const QObject* source)
{
    for (const Tree_Item_Node* node : DraggedNodes(data, source))
    {
        const quint32 id = quint32(node->ID);
        if (m_wall)
        {
            CGridPanelItem* holder = m_wall->DecoderMap().value(id, nullptr);
            if (holder && holder != this &&
                UiSeams::Ask(QStringLiteral("TVWall.This device has been occupied by other window!"),
                             QStringLiteral("Prompt"), false) != 1)
            {
                return;
            }
        }
        PlanSupport::DeviceRef dev{qint32(id)};
        if (!dev)
        {
            // A node that stands for no device is passed over; one of another type ends the drop.
            continue;
        }
        if (dev->DevType != TVWallSupport::kDecoderType)
        {
            return;
        }
        m_nameLabel->setText(PlanSupport::DeviceDisplayName(*dev.get()));
        const int division = TVWallSupport::KnownDivision(id);
        const quint32 old = m_deviceId;
        // Sent while m_deviceId still holds the old decoder; the receiver gets both ids, the old
        // one 0 if the monitor was empty.
        emit decoderSeted(id, old, this);
        m_deviceId = id;
        SetDivision(division);
    }
}

void CGridPanelItem::dragEnterEvent(QDragEnterEvent* event)
{
    if (!AcceptsDrag(event->mimeData(), event->source()))
    {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CGridPanelItem::dragMoveEvent(QDragMoveEvent* event)
{
    // The nodes were checked when the drag entered, so they are not read again at every move.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CGridPanelItem::dropEvent(QDropEvent* event)
{
    DropData(event->mimeData(), event->source());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
