/*
 * Draws a row of coloured cells scaled to the widget's width. SetCellCount has to run before
 * SetColours, because the stored count decides how many values are copied. The paint pass reads
 * that copy, and a double click leaves as an x position for the owner to interpret.
 */
#include "CTimerLine.h"

#include <QMouseEvent>
#include <QPainter>

CTimerLine::CTimerLine(QWidget* parent, int mode) : QFrame(parent), m_mode(mode)
{
    setStyleSheet(QStringLiteral("background:rgba(255, 255, 255, 255);border: 1px solid black;"));
}

void CTimerLine::SetCellCount(int n)
{
    // A negative count becomes 0; passed on as -1 it would tell fill to keep the old size.
    m_cellCount = qMax(0, n);
    m_cells.fill(0x80808080u, m_cellCount);
}

void CTimerLine::SetColours(const unsigned int* cells)
{
    if (!cells)
        return;
    std::copy(cells, cells + m_cellCount, m_cells.begin());
    update();
}

void CTimerLine::paintEvent(QPaintEvent*)
{
    const int n = m_cellCount;
    if (n <= 0)
        return;
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    const quint64 w = quint64(qMax(0, width()));
    const int h = height();
    int runStart = 0;
    QColor colour = QColor::fromRgb(m_cells[0]);
    int lastLeft = 0;
    int lastRight = 0;
    for (int i = 0; i < n; ++i)
    {
        const QColor cell = QColor::fromRgb(m_cells[i]);
        if (cell == colour && i != n - 1)
            continue;
        const int x0 = int(w * quint64(runStart) / quint64(n));
        const int x1 = int(w * quint64(i + 1) / quint64(n));
        // A rectangle starts at least one pixel past the previous one, so left is 1 or more and
        // lastLeft == 0 means nothing is drawn yet. Later runs that add no new pixel are skipped.
        if (lastLeft == 0 || x1 > lastRight)
        {
            const int left = x0 > lastRight ? x0 : lastRight + 1;
            const int right = x1 == left ? x1 + 1 : x1;
            painter.setBrush(QBrush(colour, Qt::SolidPattern));
            painter.drawRect(QRect(QPoint(left, 0), QPoint(right, h)));
            lastLeft = left;
            lastRight = right;
        }
        colour = cell;
        runStart = i + 1;
    }
}

void CTimerLine::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton || e->button() == Qt::LeftButton)
        emit sig_mouseDbClick(int(e->position().x()));
    QFrame::mouseDoubleClickEvent(e);
}
