// The playback timeline: an hour ruler above a day ruler, kept in step. The host paints where
// recordings exist by handing over one colour per second of the day and reads the chosen time.
#pragma once

#include <QFrame>
#include <QVector>

class CTimerSlider;

class CPlaybackSliderWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kSecondsPerDay = 86400;

    explicit CPlaybackSliderWidget(QWidget* parent = nullptr);

    // `colours` points to 86400 qRgb cells, one per second after midnight; copied.
    void SetTimerPeriod(const unsigned int* colours);
    void GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour,
                         short& endMinute, short& endSecond) const;
    void SetTimerSliderPose(short& hour, short& minute, short& second);

    CTimerSlider* HourRuler() const { return m_hourWidget; }
    CTimerSlider* DayRuler() const { return m_dayWidget; }
    const QVector<quint32>& Colours() const { return m_colours; }

signals:
    void sig_SliderMoved();
    void sig_SliderDbClicked();

public slots:
    void slot_SliderMoved(int value);
    void slot_SliderReleased(int value);
    void slot_MouseDbClicked(int value);

private:
    void OnSliderChanged(CTimerSlider* ruler, int seconds);
    void ShowHourColours();

    QWidget* m_widget = nullptr;
    CTimerSlider* m_hourWidget = nullptr;
    CTimerSlider* m_dayWidget = nullptr;
    QVector<quint32> m_colours;
    short m_hour = 0;
    short m_minute = 0;
    short m_second = 0;
};
