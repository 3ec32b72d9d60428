/*
 * A picture-shaped thumb that the mouse drags sideways within bounds set by its owner. Press
 * stores the starting point, move derives each new position from it and reports it, and release
 * reports the last one.
 */
#include "CShapeWidget.h"

#include "CSkinReader.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CShapeWidget::CShapeWidget(QWidget* parent) : QWidget(parent)
{
    m_strPicture =
        QStringLiteral("%1/%2").arg(CSkinReader::ButtonsDirOrAppDir(), QStringLiteral("PlaybackThumb.png"));
    const QPixmap picture(m_strPicture);
    resize(picture.size());
    // The mask cuts off the picture's transparent parts, so they don't receive clicks; a picture
    // without transparency stays a rectangle.
    const QBitmap mask = picture.mask();
    if (!mask.isNull())
        setMask(mask);
}

void CShapeWidget::SetBounds(int minCentre, int maxCentre)
{
    m_minCentre = minCentre;
    m_maxCentre = maxCentre;
}

void CShapeWidget::slot_moveThumb(int, int)
{
}

void CShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, QPixmap(m_strPicture));
}

void CShapeWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
    {
        e->ignore();
        return;
    }
    m_bPressed = true;
    // Global coordinates are used because the widget moves under the mouse, which would shift
    // local ones.
    m_pressGlobal = e->globalPosition().toPoint();
    m_startPos = pos();
    m_curPos = pos();
    e->accept();
}

void CShapeWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bPressed || !(e->buttons() & Qt::LeftButton))
        return;
    m_moveGlobal = e->globalPosition().toPoint();
    const int half = width() / 2;
    int x = m_startPos.x() + (m_moveGlobal.x() - m_pressGlobal.x());
    // The bounds apply to the centre, but move() takes the left edge. With bounds 10 and 110 and a
    // width of 20, x stays within 0..100.
    x = qMax(m_minCentre - half, qMin(x, m_maxCentre - half));
    move(x, m_startPos.y());
    m_curPos = QPoint(x, m_startPos.y());
    emit sig_btnMove(x, m_startPos.y());
}

void CShapeWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_bPressed)
    {
        m_bPressed = false;
        emit sig_btnRelease(m_curPos.x(), m_curPos.y());
    }
    QWidget::mouseReleaseEvent(e);
}
