/*
 * Edits the time sections of one weekday in a dialog and copies them to the chosen days of a week
 * schedule. SetDayData loads the sections into the edits and the working copy m_workDay, and
 * SetWeekData names the schedule to write and the day being edited. Ticks on the day boxes are
 * mirrored in m_copyFlags. OK checks the edits, takes them into m_workDay and copies that to the
 * flagged days; Cancel leaves the schedule as it was. Only a pointer to the schedule is kept, so
 * it must outlive the editing.
 */
#include "CTimeSect.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

CTimeSect::CTimeSect(QWidget* parent) : CTitleDialog(parent)
{
    BuildForm();
    m_dayGroup = new QButtonGroup(this);
    // Several days may be ticked together, which an exclusive group would prevent.
    m_dayGroup->setExclusive(false);
    for (int d = 0; d < kWeekDays; ++d)
    {
        // The button id is the day index, which lets slot_buttonClicked turn a button back into a
        // day.
        m_dayGroup->addButton(DayBox(d), d);
    }
    CAppContext* context = CAppContext::GetInstance();
    for (CPictureButton* button : {m_btnOK, m_btnCancel})
    {
        button->setStyleSheet(QStringLiteral("QToolButton{ border:0px;}"));
        context->ToolButtonStyle(button, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("Login_Operate_Btn"));
    }
    connect(m_btnOK, &QAbstractButton::clicked, this, &CTimeSect::slot_onBtnOk);
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CTimeSect::slot_onBtnCancel);
    connect(m_copyall_checkbox, &QAbstractButton::clicked, this, &CTimeSect::slot_CheckAll);
    // This signal comes from clicks, not from setChecked, so code that ticks a box itself must
    // also set m_copyFlags.
    connect(m_dayGroup, &QButtonGroup::buttonClicked, this, &CTimeSect::slot_buttonClicked);
    SetLanguage();
}

CTimeSect::~CTimeSect() = default;

void CTimeSect::BuildForm()
{
    m_form = new QWidget(this);
    m_form->setMinimumSize(450, 400);
    m_form->setMaximumSize(450, 400);
    auto* grid = new QGridLayout(m_form);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(5);

    m_lbStart = new QLabel(m_form);
    m_lbStart->setObjectName(QStringLiteral("m_lbStart"));
    m_lbStart->setFixedHeight(20);
    grid->addWidget(m_lbStart, 0, 1);
    m_lbStop = new QLabel(m_form);
    m_lbStop->setObjectName(QStringLiteral("m_lbStop"));
    m_lbStop->setFixedHeight(20);
    grid->addWidget(m_lbStop, 0, 3);
    for (int n = 0; n < kDaySections; ++n)
    {
        m_lbSect[n] = new QLabel(m_form);
        m_lbSect[n]->setObjectName(QStringLiteral("m_lbSect_%1").arg(n + 1));
        m_edbeg[n] = new QTimeEdit(m_form);
        m_edbeg[n]->setObjectName(QStringLiteral("m_edbeg%1").arg(n + 1));
        m_edbeg[n]->setDisplayFormat(QStringLiteral("HH:mm"));
        m_edend[n] = new QTimeEdit(m_form);
        m_edend[n]->setObjectName(QStringLiteral("m_edend%1").arg(n + 1));
        m_edend[n]->setDisplayFormat(QStringLiteral("HH:mm"));
        // Section n takes grid row n + 2, below the column titles in row 0.
        grid->addWidget(m_lbSect[n], n + 2, 0);
        grid->addWidget(m_edbeg[n], n + 2, 1);
        grid->addWidget(m_edend[n], n + 2, 3);
    }
    m_lbSect[0]->setFixedWidth(80);

    groupBox = new QGroupBox(m_form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setFlat(false);
    groupBox->setCheckable(false);
    groupBox->setMinimumHeight(80);
    groupBox->setMaximumHeight(100);
    auto* boxGrid = new QGridLayout(groupBox);
    auto box = [this](const char* name)
    {
        auto* check = new QCheckBox(groupBox);
        check->setObjectName(QLatin1String(name));
        return check;
    };
    m_copyall_checkbox = box("m_copyall_checkbox");
    m_ckSun = box("m_ckSun");
    m_skMon = box("m_skMon");
    m_cktue = box("m_cktue");
    m_ckwed = box("m_ckwed");
    m_cksurs = box("m_cksurs");
    m_ckfr = box("m_ckfr");
    m_cksat = box("m_cksat");
    boxGrid->addWidget(m_copyall_checkbox, 0, 0);
    boxGrid->addWidget(m_ckSun, 1, 0);
    boxGrid->addWidget(m_skMon, 1, 1);
    boxGrid->addWidget(m_cktue, 1, 2);
    boxGrid->addWidget(m_ckwed, 1, 3);
    boxGrid->addWidget(m_cksurs, 2, 0);
    boxGrid->addWidget(m_ckfr, 2, 1);
    boxGrid->addWidget(m_cksat, 2, 2);
    // Row 12 leaves rows 2 to 11 to the sections; with more than ten the box would overlap them.
    grid->addWidget(groupBox, 12, 0, 1, 5);

    m_btnOK = new CPictureButton(m_form);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancel = new CPictureButton(m_form);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    for (CPictureButton* button : {m_btnOK, m_btnCancel})
    {
        button->setMinimumSize(70, 25);
        button->setMaximumWidth(80);
    }
    grid->addWidget(m_btnOK, 13, 3);
    grid->addWidget(m_btnCancel, 13, 4);
    m_contentLayout->addWidget(m_form);
}

// The order, Sunday as 0 to Saturday as 6, is shared by the button ids, m_copyFlags, the label
// keys and the days of the schedule, so it must change in all of them together. A day outside it
// gives null.
QCheckBox* CTimeSect::DayBox(int day) const
{
    const std::array<QCheckBox*, kWeekDays> boxes = {m_ckSun,  m_skMon, m_cktue, m_ckwed,
                                                     m_cksurs, m_ckfr,  m_cksat};
    return day >= 0 && day < kWeekDays ? boxes[day] : nullptr;
}

void CTimeSect::SetLanguage()
{
    m_lbStart->setText(Tr(QStringLiteral("Config.StartTime")));
    m_lbStop->setText(Tr(QStringLiteral("Config.StopTime")));
    for (int n = 0; n < kDaySections; ++n)
    {
        m_lbSect[n]->setText(Tr(QStringLiteral("Config.Sect_%1").arg(n + 1)));
    }
    m_copyall_checkbox->setText(Tr(QStringLiteral("Config.CopyAll")));
    // Lookup keys in the order of DayBox; the index alone ties a label to its box.
    const char* const days[kWeekDays] = {"Config.Sunday",     "Config.Monday",   "Config.Tuesday",
                                         "Config.Wednessday", "Config.Thursday", "Config.Friday",
                                         "Config.Satday"};
    for (int d = 0; d < kWeekDays; ++d)
    {
        DayBox(d)->setText(Tr(QLatin1String(days[d])));
    }
    m_btnOK->setText(Tr(QStringLiteral("OK")));
    m_btnCancel->setText(Tr(QStringLiteral("Cancel")));
}

// The argument must point to kDaySections sections in a row; null leaves the dialog unchanged.
void CTimeSect::SetDayData(const Time_Section* day)
{
    if (!day)
    {
        return;
    }
    for (int n = 0; n < kDaySections; ++n)
    {
        Time_Section& s = m_workDay[n];
        s = day[n];
        // The edits cannot show 24:00: the end of the day is shown as its last second.
        if (s.beginHour == 24)
        {
            s.beginHour = 23;
            s.beginMinute = 59;
            s.beginSecond = 59;
        }
        if (s.endHour == 24)
        {
            s.endHour = 23;
            s.endMinute = 59;
            s.endSecond = 59;
        }
        // A time edit ignores an invalid QTime and would keep its earlier value, which is what
        // hour 24 would cause without the replacement above.
        m_edbeg[n]->setTime(QTime(s.beginHour, s.beginMinute, s.beginSecond));
        m_edend[n]->setTime(QTime(s.endHour, s.endMinute, s.endSecond));
    }
}

// A null schedule is accepted, and OK then closes without storing anything. The day is limited to
// 0 to 6, so 9 is taken as 6.
void CTimeSect::SetWeekData(Week_Schedule* week, int day)
{
    m_week = week;
    m_editedDay = qBound(0, day, kWeekDays - 1);
    QCheckBox* own = DayBox(m_editedDay);
    own->setChecked(true);
    // The edited day's box is locked so that its flag cannot be cleared and OK stores the sections
    // at least for that day.
    own->setEnabled(false);
    m_copyFlags[m_editedDay] = 1;
    EnableOtherDays();
}

void CTimeSect::EnableOtherDays()
{
    for (int d = 0; d < kWeekDays; ++d)
    {
        if (d != m_editedDay)
        {
            DayBox(d)->setEnabled(true);
        }
    }
}

// Turns the end of the day back into 24:00, the reverse of what SetDayData does to an end time.
// Seconds are not compared, so both 23:59:00 and 23:59:59 become 24:00:00, while 22:30 stays as it
// is. Begin times do not pass through here.
void CTimeSect::ToStoredEndTime(const QTime& time, qint32& hour, qint32& minute, qint32& second)
{
    if (time.hour() == 23 && time.minute() == 59)
    {
        hour = 24;
        minute = 0;
        second = 0;
        return;
    }
    hour = time.hour();
    minute = time.minute();
    second = time.second();
}

void CTimeSect::slot_onBtnOk()
{
    for (int n = 0; n < kDaySections; ++n)
    {
        const QTime begin = m_edbeg[n]->time();
        const QTime end = m_edend[n]->time();
        // Equal times pass, so an empty section such as 00:00 to 00:00 is accepted. The comparison
        // uses the times as shown, before 23:59 becomes 24:00.
        if (begin > end)
        {
            UiSeams::Ask(QStringLiteral("Config.tip.The begin time should smaller than the end time"),
                         QStringLiteral("Prompt"), true);
            return;
        }
        Time_Section& s = m_workDay[n];
        s.beginHour = begin.hour();
        s.beginMinute = begin.minute();
        s.beginSecond = begin.second();
        ToStoredEndTime(end, s.endHour, s.endMinute, s.endSecond);
    }
    // Reached only after all sections passed the check, so a rejected one leaves the schedule
    // untouched even though earlier sections are already in m_workDay.
    if (m_week)
    {
        for (int d = 0; d < kWeekDays; ++d)
        {
            if (m_copyFlags[d] != 0)
            {
                std::copy(std::begin(m_workDay), std::end(m_workDay), std::begin(m_week->day[d]));
            }
        }
    }
    accept();
}

void CTimeSect::slot_onBtnCancel()
{
    reject();
}

void CTimeSect::slot_CheckAll()
{
    const bool all = m_copyall_checkbox->isChecked();
    for (int d = 0; d < kWeekDays; ++d)
    {
        // The edited day keeps its tick and its flag when "copy all" is cleared.
        if (d == m_editedDay)
        {
            continue;
        }
        DayBox(d)->setChecked(all);
        // setChecked does not run slot_buttonClicked, so the flag is set by hand.
        m_copyFlags[d] = all ? 1 : 0;
    }
    EnableOtherDays();
}

void CTimeSect::slot_buttonClicked(QAbstractButton* button)
{
    const int day = m_dayGroup->id(button);
    // The group reports -1 for a button it does not know, which must not index m_copyFlags.
    if (day < 0 || day >= kWeekDays)
    {
        return;
    }
    const bool ticked = button->isChecked();
    m_copyFlags[day] = ticked ? 1 : 0;
    if (!ticked)
    {
        // Clearing the box from code emits no clicked signal, so slot_CheckAll does not run and
        // the other days keep their ticks.
        m_copyall_checkbox->setChecked(false);
        return;
    }
    // The edited day's flag is already 1, so with Sunday edited, ticking the sixth of the other
    // days also ticks "copy all".
    bool all = true;
    for (quint8 flag : m_copyFlags)
    {
        all = all && flag != 0;
    }
    m_copyall_checkbox->setChecked(all);
}
