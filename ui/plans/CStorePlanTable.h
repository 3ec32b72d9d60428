// The week schedule of the storage plan page: one row per week day, Sunday first, with the day's
// time sections drawn as bars on a 24-hour scale and a button that opens the time section dialog
// for that day. The page fills the week from the plan and reads it back when it saves; painting
// never changes it.
#pragma once

#include "ui/plans/PlanTypes.h"

#include <QPixmap>
#include <QWidget>

#include <array>

class CPictureButton;

class CStorePlanTable : public QWidget
{
    Q_OBJECT

public:
    explicit CStorePlanTable(QWidget* parent = nullptr);

    // The week being edited; with clear set it is zeroed first.
    Week_Schedule* WeekData(bool clear);
    // Runs the time section dialog for one day (0 Sunday .. 6 Saturday); an accepted dialog
    // replaces the week and redraws the bars.
    void EditDay(int day);
    const WeekBars& Bars() const { return m_bars; }
    CPictureButton* DayButton(int day) const
    {
        return day >= 0 && day < kWeekDays ? m_dayButtons[day] : nullptr;
    }

public slots:
    void SetPaintRect();
    void slot_OnSunClicked() { EditDay(0); }
    void slot_OnMonClicked() { EditDay(1); }
    void slot_OnTusClicked() { EditDay(2); }
    void slot_OnWedClicked() { EditDay(3); }
    void slot_OnThusClicked() { EditDay(4); }
    void slot_OnFriClicked() { EditDay(5); }
    void slot_OnSatClicked() { EditDay(6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    QPixmap m_barPicture;
    std::array<CPictureButton*, kWeekDays> m_dayButtons{};
    Week_Schedule m_week;
    WeekBars m_bars{};
};
