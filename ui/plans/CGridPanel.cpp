#include "CGridPanel.h"

#include "app/CAppContext.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/WallGeometry.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace WallGeometry;

namespace
{
// A picture of the skin's icons; a picture that is not there gives a null icon, which is not
// looked for again at every paint.
QIcon WallIcon(const char* key)
{
    const QString path = CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QLatin1String(key));
    return QFileInfo(path).isFile() ? QIcon(path) : QIcon();
}

// The panel's background and the look of every monitor's parts. The rules live on the panel, not on
// each part: a style sheet of its own makes every widget parse it and keep rules of its own, which
// a wall of hundreds of monitors pays for in time and memory. Each rule ends in an object name, so
// that only the part it is meant for is matched against it and no widget has its ancestors
// searched for a rule's context (deep in the main window, that search is slow).
QString PanelStyleSheet()
{
    CAppContext* context = CAppContext::GetInstance();
    const QString oem = QStringLiteral("OEMStyle.conf");
    const QString border = context->m_borderColorText;
    return QStringLiteral("QFrame#gridpanel{background:#0f1215;}"
                          "QFrame#CWallMonitorItem{border: 1px solid %1border-radius:6px;%2}"
                          "QFrame#titlebar{border: 0px;border-bottom: 1px solid %1border-top-left-radius:6px;"
                          "border-top-right-radius:6px;%3}"
                          "QToolButton#divisionBtn,QToolButton#closeBtn{border:0px;border-radius:3px;}"
                          "QToolButton#divisionBtn:hover,QToolButton#closeBtn:hover{border:1px solid %1}"
                          "CMyLabel#monitorName{color:#e6ecf1}"
                          "CMyLabel#subScreen{%4}")
        .arg(border, context->ConfValue(oem, QStringLiteral("/MultiView/PANEL_BKGround")),
             context->ConfValue(oem, QStringLiteral("/MultiView/TITLE_BKGround")),
             QLatin1String(CMyLabel::kScreenStyle));
}
} // namespace

CGridPanel::CGridPanel(CTVWall* owner) : QFrame(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("gridpanel"));
    setStyleSheet(PanelStyleSheet());
    m_look.oneScreen = WallIcon("div1");
    m_look.fourScreens = WallIcon("div4");
    m_look.close = WallIcon("close_gray");
}

CGridPanelItem* CGridPanel::AddItem(bool checkSize)
{
    if (checkSize && !LargeEnough(m_cellRect))
    {
        return nullptr;
    }
    if (m_items.size() >= kMaxMonitors)
    {
        return nullptr;
    }
    if (OverlapsOthers(nullptr, m_rubberBand))
    {
        return nullptr;
    }
    auto* item = new CGridPanelItem(this);
    item->setGeometry(m_rubberBand);
    item->SetEditable(m_editable);
    item->show();
    m_items.insert(item, QRegion(m_rubberBand));
    m_order.append(item);
    m_index.Insert(item, m_rubberBand);
    connect(item, &CGridPanelItem::needMoveTo, this,
            qOverload<QWidget*, QRect&>(&CGridPanel::itemChangeGeometry));
    connect(item, qOverload<QWidget*, QRect, QRect>(&CGridPanelItem::itemSizeChanged), this,
            qOverload<QWidget*, QRect, QRect>(&CGridPanel::itemChangeGeometry));
    connect(item, &CGridPanelItem::itemRemoved, this, &CGridPanel::removeItem);
    connect(item, &CGridPanelItem::channelFocused, this, &CGridPanel::channelFocused);
    if (m_owner)
    {
        connect(item, &CGridPanelItem::decoderSeted, m_owner, &CTVWall::onDecoderSeted);
        connect(item, &CGridPanelItem::screenNumChanged, m_owner, &CTVWall::screenNumChanged);
    }
    return item;
}

void CGridPanel::SetItemsEditable(bool editable)
{
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
    {
        static_cast<CGridPanelItem*>(it.key())->SetEditable(editable);
    }
    m_editable = editable;
}

bool CGridPanel::OverlapsOthers(const QWidget* item, const QRect& rect) const
{
    return m_index.Overlaps(rect, item);
}

void CGridPanel::itemChangeGeometry(QWidget* item, QRect& rect)
{
    if (!m_items.contains(item))
    {
        return;
    }
    const QRect snapped = SnapMoved(rect);
    if (OverlapsOthers(item, snapped))
    {
        return;
    }
    item->setGeometry(snapped);
    m_items[item] = QRegion(snapped);
    m_index.Insert(item, snapped);
}

void CGridPanel::itemChangeGeometry(QWidget* item, QRect, QRect present)
{
    if (!m_items.contains(item))
    {
        return;
    }
    const QRect snapped = SnapResized(present);
    if (OverlapsOthers(item, snapped))
    {
        item->setGeometry(m_items.value(item).boundingRect());
        return;
    }
    item->setGeometry(snapped);
    m_items[item] = QRegion(snapped);
    m_index.Insert(item, snapped);
}

void CGridPanel::removeItem(CGridPanelItem* item)
{
    if (!item || !m_items.remove(item))
    {
        return;
    }
    m_order.removeOne(item);
    m_index.Remove(item);
    // The monitor asked from inside one of its own events: it goes once that event is done.
    item->hide();
    item->deleteLater();
}

void CGridPanel::setShowMessage(QString text, int devId, int index)
{
    if (index < 0 || index > 3)
    {
        return;
    }
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
    {
        auto* item = static_cast<CGridPanelItem*>(it.key());
        if (item->GetDevice() == ulong(quint32(devId)))
        {
            item->SetSubScreenText(text, index);
        }
    }
}

void CGridPanel::changeScreenNum(ulong devId, int division)
{
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
    {
        auto* item = static_cast<CGridPanelItem*>(it.key());
        if (item->GetDevice() == devId)
        {
            item->SetDivision(division);
        }
    }
}

void CGridPanel::mousePressEvent(QMouseEvent* event)
{
    if (!m_editable)
    {
        QFrame::mousePressEvent(event);
        return;
    }
    const QPoint cell = CellOf(event->position().toPoint());
    m_rubberBand = QRect(cell.x() * kCell, cell.y() * kCell, kCell, kCell);
    m_cellRect = QRect(cell.x(), cell.y(), 1, 1);
    update();
}

void CGridPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_editable || m_rubberBand.isNull())
    {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint cell = CellOf(event->position().toPoint());
    m_rubberBand.setRight(cell.x() * kCell);
    m_rubberBand.setBottom(cell.y() * kCell);
    m_cellRect.setRight(cell.x());
    m_cellRect.setBottom(cell.y());
    update();
}

void CGridPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_editable || m_rubberBand.isNull())
    {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    // A click, or a band too small for a monitor, is refused without a word, also on a full wall.
    if (m_items.size() >= kMaxMonitors && LargeEnough(m_cellRect))
    {
        CTVWall::WarnTooManyMonitors(false);
    }
    else
    {
        AddItem(true);
    }
    m_rubberBand = QRect();
    m_cellRect = QRect();
    update();
}

void CGridPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QPen pen = painter.pen();
    // A dark canvas with a quiet grid, so that the monitors' light texts stand out on it.
    pen.setColor(QColor(0x38, 0x41, 0x4b));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    // Only the lines of the part being painted, and only across it: the view shows a small part of
    // a large wall. The lines start on a multiple of the dot pattern (three pixels) and of the
    // cell, so that the dots of a part painted later meet those painted before.
    const QRect area = event->rect().intersected(rect());
    constexpr int kAlign = 3 * kCell;
    const int left = area.left() / kAlign * kAlign;
    const int top = area.top() / kAlign * kAlign;
    for (int x = std::max(kCell, area.left() / kCell * kCell); x < width() && x <= area.right(); x += kCell)
    {
        painter.drawLine(x, top, x, area.bottom() + 1);
    }
    for (int y = std::max(kCell, area.top() / kCell * kCell); y < height() && y <= area.bottom(); y += kCell)
    {
        painter.drawLine(left, y, area.right() + 1, y);
    }
    if (m_rubberBand.isValid())
    {
        pen.setColor(QColor(0x5f, 0xe3, 0xff));
        painter.setPen(pen);
        painter.drawRect(m_rubberBand);
    }
}

void CGridPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
}
