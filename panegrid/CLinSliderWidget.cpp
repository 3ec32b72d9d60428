/*
 * Draws a tick scale with optional texts and keeps a horizontal slider aligned with it. Layout
 * happens in paintEvent: the scale is computed from the current width, and the slider is then
 * placed to match its drawn length. Presses and releases are passed on as this widget's own
 * signals; value changes are available from the inner slider.
 */
#include "CLinSliderWidget.h"

#include <QPainter>
#include <QSlider>

CLinSliderWidget::CLinSliderWidget(QWidget* parent) : QWidget(parent)
{
    m_pSlider = new QSlider(Qt::Horizontal, this);
    connect(m_pSlider, &QSlider::sliderPressed, this, &CLinSliderWidget::sliderPressed);
    connect(m_pSlider, &QSlider::sliderReleased, this, &CLinSliderWidget::sliderReleased);
}

int CLinSliderWidget::value() const
{
    return m_pSlider->value();
}

void CLinSliderWidget::setValue(int value)
{
    m_pSlider->setValue(value);
}

void CLinSliderWidget::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
    m_pSlider->setRange(min, max);
}

void CLinSliderWidget::SetScaleLabels(const QStringList& labels)
{
    if (labels != m_labels)
    {
        m_labels = labels;
        update();
    }
}

void CLinSliderWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int left = 16;
    const int y = height() / 2 - 10;
    int right = w - 16;
    if (m_bShowScale && m_tickCount > 0)
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Whole pixels per tick: at width 450 the step is 418 / 20 = 20, so the scale ends at 416
        // and the slider stops there too.
        const int step = (w - 32) / m_tickCount;
        // Five texts leave four gaps, so ticks 0, 5, 10, 15 and 20 carry one; with fewer than two
        // texts none is drawn and just the end ticks are long.
        const int labelEvery = m_labels.size() > 1 ? qMax(1, m_tickCount / int(m_labels.size() - 1)) : 0;
        for (int i = 0; i <= m_tickCount; ++i)
        {
            const int x = left + i * step;
            const bool end = i == 0 || i == m_tickCount;
            const bool labelled = labelEvery > 0 ? i % labelEvery == 0 : end;
            painter.drawLine(x, y - (labelled ? 10 : 5), x, y);
            if (labelEvery > 0 && labelled)
            {
                const int index = qMin(int(m_labels.size()) - 1, i / labelEvery);
                const int half = painter.fontMetrics().horizontalAdvance(m_labels.at(index)) / 2 + 2;
                // The end labels stay whole inside the widget.
                QRect place(x - half, y - 20, 2 * half, 20);
                // The inner qMax keeps the upper bound from going negative when a text is wider
                // than the widget.
                place.moveLeft(qBound(0, place.left(), qMax(0, w - place.width())));
                painter.drawText(place, Qt::AlignCenter, m_labels.at(index));
            }
            right = x;
        }
        painter.drawLine(left, y, right, y);
    }
    m_pSlider->setGeometry(left, y, qMax(0, right - left), m_pSlider->height());
}
