/*
 * Drags the window two levels up by this bar. A left press in the drag zone records the window's
 * place and the cursor, and moves are worked out from that pair until release.
 */
#include "CTopMoveWiget.h"

#include <QMouseEvent>

CTopMoveWiget::CTopMoveWiget(QWidget* parent) : QFrame(parent)
{
}

QWidget* CTopMoveWiget::movedWindow() const
{
    return parentWidget() ? parentWidget()->parentWidget() : nullptr;
}

void CTopMoveWiget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QWidget* window = movedWindow();
    if (!window)
        return;
    if (event->position().toPoint().y() < DragZoneHeight)
        m_dragging = true;
    m_pressPos = window->pos();
    m_pressCursor = event->globalPosition().toPoint();
}

void CTopMoveWiget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* window = movedWindow();
    if (!m_dragging || !window || window->isFullScreen())
        return;
    // Pressed at cursor (300,110) with the window at (100,100), a cursor at (320,105) puts it at
    // (120,95).
    window->move(m_pressPos + (event->globalPosition().toPoint() - m_pressCursor));
}

void CTopMoveWiget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
