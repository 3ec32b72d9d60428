/*
 * Turns thumb movements on either ruler into one hour, minute and second, and moves the other
 * ruler to match. Both rulers report to the same slots, which pass the sender to OnSliderChanged,
 * where the shared time is updated. The day ruler shows the whole colour table and the hour ruler
 * the 3600 cells of the current hour.
 */
#include "CPlaybackSliderWidget.h"

#include "CTimerSlider.h"

#include <QVBoxLayout>

CPlaybackSliderWidget::CPlaybackSliderWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CPlaybackSliderWidget"));
    resize(827, 184);
    setMaximumHeight(184);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("m_widget"));
    outer->addWidget(m_widget);
    auto* inner = new QVBoxLayout(m_widget);
    inner->setSpacing(0);
    inner->setContentsMargins(9, 0, 9, 0);
    m_hourWidget = new CTimerSlider(m_widget);
    m_hourWidget->setObjectName(QStringLiteral("m_hourWidget"));
    m_dayWidget = new CTimerSlider(m_widget);
    m_dayWidget->setObjectName(QStringLiteral("m_dayWidget"));
    inner->addWidget(m_hourWidget);
    inner->addWidget(m_dayWidget);

    // Every byte 0x80: grey 128 for every second until the host reports recordings.
    m_colours.fill(0x80808080u, kSecondsPerDay);
    m_hourWidget->InitSlider(3600, CTimerSlider::HourRuler);
    m_dayWidget->InitSlider(kSecondsPerDay, CTimerSlider::DayRuler);
    SetTimerPeriod(m_colours.constData());

    for (CTimerSlider* ruler : {m_hourWidget, m_dayWidget})
    {
        connect(ruler, &CTimerSlider::sig_SliderMoved, this, &CPlaybackSliderWidget::slot_SliderMoved);
        connect(ruler, &CTimerSlider::sig_SliderReleased, this, &CPlaybackSliderWidget::slot_SliderReleased);
        connect(ruler, &CTimerSlider::sig_MouseDbCLick, this, &CPlaybackSliderWidget::slot_MouseDbClicked);
    }
}

void CPlaybackSliderWidget::ShowHourColours()
{
    // The clamp to 0..23 keeps the slice inside the table: hour 23 starts at cell 82800 and ends
    // with cell 86399.
    const int hour = m_hour >= 24 ? 23 : qMax<int>(0, m_hour);
    m_hourWidget->SetLineColours(reinterpret_cast<const unsigned int*>(m_colours.constData()) + hour * 3600);
}

void CPlaybackSliderWidget::SetTimerPeriod(const unsigned int* colours)
{
    if (!colours)
        return;
    // The constructor passes the table itself, which is already in place; std::copy must not write
    // to the start of its own source range.
    if (colours != reinterpret_cast<const unsigned int*>(m_colours.constData()))
        std::copy(colours, colours + kSecondsPerDay, m_colours.begin());
    m_dayWidget->SetLineColours(reinterpret_cast<const unsigned int*>(m_colours.constData()));
    ShowHourColours();
}

void CPlaybackSliderWidget::GetSelectedTime(short& startHour, short& startMinute, short& startSecond,
                                            short& endHour, short& endMinute, short& endSecond) const
{
    startHour = m_hour;
    startMinute = m_minute;
    startSecond = m_second;
    // Only the start can be chosen; the end is fixed at the last second of the day.
    endHour = 23;
    endMinute = 59;
    endSecond = 59;
}

void CPlaybackSliderWidget::SetTimerSliderPose(short& hour, short& minute, short& second)
{
    const int total = hour * 3600 + minute * 60 + second;
    // A position set by the host is dropped while the user holds either thumb, so playback can't
    // pull it away.
    if (total > kSecondsPerDay || total < 0 || m_hourWidget->IsThumbPressed() ||
        m_dayWidget->IsThumbPressed())
        return;
    OnSliderChanged(m_dayWidget, total);
    m_dayWidget->SetValue(total);
    OnSliderChanged(m_hourWidget, minute * 60 + second);
}

void CPlaybackSliderWidget::OnSliderChanged(CTimerSlider* ruler, int seconds)
{
    if (ruler == m_dayWidget)
    {
        // The day's end, 86400, counts as 23:59:59 because there is no hour 24. Otherwise 49530
        // gives 49530 / 3600 = 13, then 2730 / 60 = 45 and 30 left: 13:45:30.
        const int s = seconds == kSecondsPerDay ? kSecondsPerDay - 1 : seconds;
        const short hour = short(s / 3600);
        // The hour ruler needs new colours only when the hour changes, not on every step of a
        // drag.
        if (hour != m_hour)
        {
            m_hour = hour;
            ShowHourColours();
        }
        m_minute = short((s % 3600) / 60);
        m_second = short(s % 60);
        m_hourWidget->slot_SetCurNum(seconds);
    }
    else
    {
        m_minute = short(seconds / 60);
        m_second = short(seconds % 60);
        m_dayWidget->slot_SetCurNum(seconds);
    }
}

void CPlaybackSliderWidget::slot_SliderMoved(int value)
{
    OnSliderChanged(qobject_cast<CTimerSlider*>(sender()), value);
}

void CPlaybackSliderWidget::slot_SliderReleased(int value)
{
    // The time is stored before the signal, so a host that calls GetSelectedTime in its handler
    // reads the new one. Plain dragging sends the host nothing.
    OnSliderChanged(qobject_cast<CTimerSlider*>(sender()), value);
    emit sig_SliderMoved();
}

void CPlaybackSliderWidget::slot_MouseDbClicked(int)
{
    emit sig_SliderDbClicked();
}
