#include "CMyListItem.h"

#include "KitSkin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CMyListItem::CMyListItem(QWidget* widget) : CMyToolButton(QString(), widget)
{
    init();
}

CMyListItem::CMyListItem(const QString& title, QWidget* widget) : CMyToolButton(title, widget)
{
    init();
    const QString picturePath = KitSkin::iconPath(QStringLiteral("bus_subitem"), QStringLiteral("subItem"));
    const QPixmap picture(picturePath);
    // A missing picture keeps the plain row size rather than collapsing the row.
    if (!picture.isNull())
    {
        setMaximumWidth(picture.width());
        setFixedHeight(picture.height());
    }
    // Rows lie on the page background, so the resting text takes the skin's item colour.
    const QColor normal(KitSkin::subSideItemColor());
    setStyleSheet(QStringLiteral("QToolButton{border:0px;background:rgba(255,255,255,0);text-align:left;"
                                 "padding-left:22px;color:%2;} "
                                 "QToolButton:hover{background-image:url(%1);color:white;} "
                                 "QToolButton:checked{background-image:url(%1);color:white;}")
                      .arg(picturePath, normal.name()));
}

void CMyListItem::init()
{
    setCheckable(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CMyListItem::setData(int role, const QVariant& value)
{
    m_roleData.insert(role, value);
}

void CMyListItem::resizeEvent(QResizeEvent* event)
{
    m_closeRect = QRect(width() - 20, 8, 10, 10);
    CMyToolButton::resizeEvent(event);
}

QRect CMyListItem::textRect() const
{
    QRect room = CMyToolButton::textRect();
    room.setRight(qMin(room.right(), m_closeRect.left() - 5));
    return room;
}

void CMyListItem::paintEvent(QPaintEvent* event)
{
    CMyToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(textColor());
    if (m_pressedOnClose)
        pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(m_closeRect.topLeft(), m_closeRect.bottomRight());
    painter.drawLine(m_closeRect.topRight(), m_closeRect.bottomLeft());
    if (m_hoverClose)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 190, 0, 70));
        painter.drawRoundedRect(m_closeRect.adjusted(-3, -3, 2, 2), 3, 3);
    }
}

void CMyListItem::mousePressEvent(QMouseEvent* event)
{
    if (m_closeRect.contains(event->position().toPoint()))
    {
        m_pressedOnClose = true;
        return;
    }
    // Straight to the tool button: the row is clicked and checked, without the list button's
    // own pressed signal.
    QToolButton::mousePressEvent(event);
}

void CMyListItem::mouseMoveEvent(QMouseEvent* event)
{
    m_hoverClose = m_closeRect.contains(event->position().toPoint());
    update();
    QToolButton::mouseMoveEvent(event);
}

void CMyListItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedOnClose && m_closeRect.contains(event->position().toPoint()))
    {
        // The list destroys the row in answer; nothing of this object may be touched after it.
        emit close(this);
        return;
    }
    m_pressedOnClose = false;
    QToolButton::mouseReleaseEvent(event);
}
