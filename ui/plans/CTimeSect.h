// The small modal dialog in which the operator edits the six time sections of one day of the
// storage-plan week and copies them to other days. It works on the caller's scratch copy of the
// week, which it writes only when OK passes; Cancel and the title bar's close leave it untouched.
#pragma once

#include "ui/plans/PlanTypes.h"
#include "widgets/CTitleDialog.h"

#include <array>

class CPictureButton;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QTimeEdit;
class QTime;

class CTimeSect : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CTimeSect(QWidget* parent = nullptr);
    ~CTimeSect() override;

    // The day to edit (its six sections); ends of 24:00:00 are shown as 23:59:59.
    void SetDayData(const Time_Section* day);
    // The caller's scratch week that OK writes into, and the edited day (0 Sunday .. 6 Saturday).
    void SetWeekData(Week_Schedule* week, int day);
    void SetLanguage();
    void EnableOtherDays();
    // An end of 23:59 (whatever its second) is the end of the day.
    static void ToStoredEndTime(const QTime& time, qint32& hour, qint32& minute, qint32& second);

    // Form members.
    QWidget* m_form = nullptr;
    QLabel* m_lbStart = nullptr;
    QLabel* m_lbStop = nullptr;
    std::array<QLabel*, kDaySections> m_lbSect{};
    std::array<QTimeEdit*, kDaySections> m_edbeg{};
    std::array<QTimeEdit*, kDaySections> m_edend{};
    QGroupBox* groupBox = nullptr;
    QCheckBox* m_copyall_checkbox = nullptr;
    QCheckBox* m_ckSun = nullptr;
    QCheckBox* m_skMon = nullptr;
    QCheckBox* m_cktue = nullptr;
    QCheckBox* m_ckwed = nullptr;
    QCheckBox* m_cksurs = nullptr;
    QCheckBox* m_ckfr = nullptr;
    QCheckBox* m_cksat = nullptr;
    CPictureButton* m_btnOK = nullptr;
    CPictureButton* m_btnCancel = nullptr;

    // 0 = Sunday .. 6 = Saturday.
    QCheckBox* DayBox(int day) const;
    bool CopyFlag(int day) const { return day >= 0 && day < kWeekDays && m_copyFlags[day] != 0; }

public slots:
    void slot_onBtnOk();
    void slot_onBtnCancel();
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton* button);

private:
    void BuildForm();

    Time_Section m_workDay[kDaySections] = {};
    int m_editedDay = 0;
    Week_Schedule* m_week = nullptr; // the caller's scratch week, not owned
    quint8 m_copyFlags[kWeekDays] = {};
    QButtonGroup* m_dayGroup = nullptr;
};
