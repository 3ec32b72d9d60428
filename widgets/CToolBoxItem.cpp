/*
 * Draws a page's title button and ties the page's visibility to its checked state. A left press
 * only emits pressed(this); the check state changes when setChecked is called, which also shows or
 * hides the page and sets the bold font.
 */
#include "CToolBoxItem.h"

#include "KitSkin.h"

#include <QMouseEvent>
#include <QPainter>

CToolBoxItem::CToolBoxItem(const QString& title, QWidget* page, int type)
    : QToolButton(nullptr), m_page(page), m_type(type), m_title(title)
{
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(KitSkin::tabButtonStyle(tr("ItemTitle_type%1").arg(type), m_textStart, m_normalColor,
                                          m_activeColor, QStringLiteral("PicSetting.Conf")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CToolBoxItem::setPage(QWidget* page)
{
    m_page = page;
    if (m_page)
        m_page->hide();
}

QColor CToolBoxItem::textColor() const
{
    return QColor(isChecked() || m_hovered ? m_activeColor : m_normalColor);
}

// Hides the non-virtual base setter: a call through a QAbstractButton pointer would change the
// check state but neither page nor font.
void CToolBoxItem::setChecked(bool checked)
{
    if (m_page)
        m_page->setVisible(checked);
    QFont f = font();
    f.setBold(checked);
    setFont(f);
    QToolButton::setChecked(checked);
}

void CToolBoxItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CToolBoxItem::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    QToolButton::enterEvent(event);
}

void CToolBoxItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    QToolButton::leaveEvent(event);
}

void CToolBoxItem::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(textColor());
    // With a text start of 10 and a width of 200, the title spans x 10 to 190.
    painter.drawText(QRect(m_textStart, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
}
