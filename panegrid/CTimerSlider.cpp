/*
 * Converts between a time value and a thumb position on a ruler with marks and a coloured bar. The
 * thumb exists from construction, the bar only after InitSlider, hence the null checks on it.
 * Thumb moves and double clicks go through UpdateValueFromPos and out as signals, while
 * slot_SetCurNum goes the other way and emits nothing. Both directions depend on the edges that
 * Layout works out, at the first paint after a resize or through EnsureLayout.
 */
#include "CTimerSlider.h"

#include "CShapeWidget.h"
#include "CTimerLine.h"

#include <QPainter>
#include <QResizeEvent>

namespace
{
constexpr int kLeft = 16;
constexpr int kTop = 20;
} // namespace

CTimerSlider::CTimerSlider(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CTimerSlider"));
    resize(400, 20);
    m_pThumb = new CShapeWidget(this);
    connect(m_pThumb, &CShapeWidget::sig_btnRelease, this, &CTimerSlider::slot_BtnRelease);
    connect(m_pThumb, &CShapeWidget::sig_btnMove, this, &CTimerSlider::slot_BtnMoved);
    m_pThumb->move(0, 0);
    m_pThumb->show();
}

void CTimerSlider::InitSlider(int range, int mode)
{
    m_mode = mode;
    delete m_pLine;
    m_pLine = new CTimerLine(this, mode);
    connect(m_pLine, &CTimerLine::sig_mouseDbClick, this, &CTimerSlider::slot_MouseDbClice);
    m_pLine->SetCellCount(range);
    m_range = range;
    const int w = width();
    m_rightX = w - 32;
    m_pLine->setGeometry(kLeft, kTop, w - 32, mode == DayRuler ? 8 : 6);
    m_pLine->show();
    // The new bar is a later sibling and would otherwise cover the thumb.
    m_pThumb->raise();
    m_pThumb->move(kLeft - m_pThumb->width() / 2, kTop);
}

void CTimerSlider::SetLineColours(const unsigned int* cells)
{
    if (m_pLine)
        m_pLine->SetColours(cells);
}

bool CTimerSlider::IsThumbPressed() const
{
    return m_pThumb->IsPressed();
}

void CTimerSlider::resizeEvent(QResizeEvent* e)
{
    m_bLayoutDirty = true;
    QFrame::resizeEvent(e);
}

void CTimerSlider::paintEvent(QPaintEvent*)
{
    const bool day = m_mode == DayRuler;
    const int lineH = day ? 10 : 8;
    const int intervals = day ? 24 : 60;
    // The division drops the remainder so that marks fall on whole pixels: a day ruler 400 wide
    // gets steps of 15 and ends at 376, not 384.
    const int step = (width() - 32) / intervals;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int right = kLeft;
    for (int i = 0; i <= intervals; ++i)
    {
        const int x = kLeft + i * step;
        right = x;
        const bool major = day || i % 5 == 0;
        painter.drawLine(x, (!day && major) ? 14 : 17, x, kTop + lineH);
        if (major)
            painter.drawText(QRect(x - 18, 0, 35, 20), Qt::AlignCenter, QString::number(i));
    }
    painter.drawLine(kLeft, kTop, right, kTop);
    painter.drawLine(kLeft, kTop + lineH, right, kTop + lineH);
    if (m_pLine && m_bLayoutDirty)
    {
        m_bLayoutDirty = false;
        Layout(right);
    }
}

void CTimerSlider::EnsureLayout()
{
    if (!m_pLine)
        return;
    const int intervals = m_mode == DayRuler ? 24 : 60;
    m_bLayoutDirty = false;
    // Has to give the same right end as the loop in paintEvent, or the bar and the marks would
    // part.
    Layout(kLeft + intervals * ((width() - 32) / intervals));
}

void CTimerSlider::Layout(int right)
{
    const int lineH = m_mode == DayRuler ? 10 : 8;
    m_pLine->setGeometry(kLeft, kTop, right - kLeft, lineH - 2);
    const int tw = m_pThumb->width();
    m_thumbWidth = tw;
    const int thumbY = kTop + lineH - 2;
    if (m_leftX == kLeft - tw / 2 && m_rightX == right && m_thumbY == thumbY)
        return;
    m_pThumb->SetBounds(kLeft, right);
    int x = kLeft - tw / 2;
    // m_leftX lies half a thumb left of the scale, so this leaves the scale's own length: with a
    // thumb 10 wide, 376 - 11 - 5 = 360.
    const int oldSpan = m_rightX - m_leftX - tw / 2;
    // m_leftX stays 0 until the first layout, so 0 means there is no old position to scale.
    if (m_leftX != 0 && oldSpan > 0)
    {
        // The thumb keeps its fraction of the ruler.
        x = int(qint64(m_thumbPos.x() - m_leftX) * (right - kLeft) / oldSpan) + kLeft - tw / 2;
    }
    else if (m_range > 0)
    {
        // First layout: a time set before the ruler had its size still shows where it belongs.
        x = int(qint64(right - kLeft) * m_value / m_range) + kLeft - tw / 2;
    }
    m_leftX = kLeft - tw / 2;
    m_rightX = right;
    m_thumbY = thumbY;
    m_thumbPos = QPoint(x, m_thumbY);
    m_pThumb->move(m_thumbPos);
}

// Takes the thumb's left edge, not its centre, so x equal to m_leftX gives 0. With a span of 360
// and a range of 86400, each pixel is worth 240 seconds.
void CTimerSlider::UpdateValueFromPos(int x, int y)
{
    m_thumbPos = QPoint(x, y);
    const int span = Span();
    // Before the first layout the ruler may have no width; the value is then 0.
    m_value = span > 0 ? int(qint64(x - m_leftX) * m_range / span) : 0;
    if (m_mode == HourRuler && m_value == 3600)
        m_value = 3599;
}

// On the hour ruler only the place within the hour counts: 3725 gives 125, and 7200 gives 3599. On
// the day ruler seconds is an offset into the hour already held: a value of 7500 and seconds of
// 100 give 7300.
void CTimerSlider::slot_SetCurNum(int seconds)
{
    if (m_mode == HourRuler)
    {
        if (seconds == 0)
            m_value = 0;
        else
            m_value = seconds % 3600 == 0 ? 3599 : seconds % 3600;
    }
    else
    {
        int hour = m_value / 3600;
        // The right end of the day ruler, 86400, divides to 24 and is counted to the last hour.
        if (hour == 24)
            hour = 23;
        if (seconds == 3600)
            seconds = 3599;
        m_value = hour * 3600 + seconds;
    }
    const int x = m_range > 0 ? int(qint64(Span()) * m_value / m_range) + m_leftX : m_leftX;
    m_thumbPos.setX(x);
    m_pThumb->move(m_thumbPos);
}

void CTimerSlider::slot_BtnMoved(int x, int y)
{
    UpdateValueFromPos(x, y);
    emit sig_SliderMoved(m_value);
}

void CTimerSlider::slot_BtnRelease(int x, int y)
{
    UpdateValueFromPos(x, y);
    emit sig_SliderReleased(m_value);
}

void CTimerSlider::slot_MouseDbClice(int x)
{
    // x counts from the bar's left edge; adding m_leftX gives the thumb position centred on that
    // point.
    UpdateValueFromPos(x + m_leftX, m_thumbPos.y());
    m_pThumb->move(m_thumbPos);
    emit sig_SliderMoved(m_value);
    emit sig_MouseDbCLick(m_value);
}
