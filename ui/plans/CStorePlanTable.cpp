/*
 * Keeps one week of time sections and shows it as a row for each day over a background picture. A
 * caller fills the week through the pointer from WeekData and then calls SetPaintRect, which turns
 * it into bar rectangles and requests a repaint. A day button leads through its slot to EditDay,
 * which ends in the same step when its dialog is accepted. Painting uses the stored rectangles,
 * not the week itself.
 */
#include "CStorePlanTable.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CTimeSect.h"
#include "widgets/CPictureButton.h"

#include <QDebug>
#include <QPainter>

CStorePlanTable::CStorePlanTable(QWidget* parent) : QWidget(parent)
{
    CAppContext* context = CAppContext::GetInstance();
    if (!m_background.load(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("storeplanback"))))
    {
        qDebug() << "back picture error!";
    }
    m_barPicture.load(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("color_Line")));

    int width = 0;
    int height = 0;
    // The size the skin gives is not applied: the buttons sit in the fixed table.
    const QString style =
        context->ButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("UIInside_Operate_MiniChk"),
                             width, height, false, 1);
    // Indexed by day like m_week.day, so the order matters: handlers[3] must be the slot that
    // calls EditDay(3).
    void (CStorePlanTable::*const handlers[kWeekDays])() = {
        &CStorePlanTable::slot_OnSunClicked,  &CStorePlanTable::slot_OnMonClicked,
        &CStorePlanTable::slot_OnTusClicked,  &CStorePlanTable::slot_OnWedClicked,
        &CStorePlanTable::slot_OnThusClicked, &CStorePlanTable::slot_OnFriClicked,
        &CStorePlanTable::slot_OnSatClicked};
    for (int d = 0; d < kWeekDays; ++d)
    {
        auto* button = new CPictureButton(this);
        button->setStyleSheet(style);
        button->setText(Tr(QStringLiteral("Config.Set")));
        // The step of 30 matches the day names in paintEvent: Saturday's button (d = 6) sits at y
        // = 215, its name in the band from 208.
        button->move(582, 35 + 30 * d);
        connect(button, &QAbstractButton::clicked, this, handlers[d]);
        m_dayButtons[d] = button;
    }
    setFixedSize(650, 265);
}

Week_Schedule* CStorePlanTable::WeekData(bool clear)
{
    if (clear)
    {
        m_week = Week_Schedule{};
    }
    return &m_week;
}

void CStorePlanTable::SetPaintRect()
{
    m_bars = ComputeWeekBars(m_week);
    update();
}

void CStorePlanTable::EditDay(int day)
{
    if (day < 0 || day >= kWeekDays)
    {
        return;
    }
    CTimeSect dialog(this);
    dialog.SetDayData(m_week.day[day]);
    // The dialog gets a copy of the whole week, so cancelling leaves m_week and its bars as they
    // were.
    Week_Schedule scratch = m_week;
    dialog.SetWeekData(&scratch, day);
    if (UiSeams::Exec(&dialog) == QDialog::Accepted)
    {
        m_week = scratch;
        SetPaintRect();
    }
    update();
}

void CStorePlanTable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    painter.setPen(Qt::gray);
    const char* const names[kWeekDays] = {"Sys.Sun.",  "Sys.Mon.", "Sys.Tue.", "Sys.Wed.",
                                          "Sys.Thur.", "Sys.Fri.", "Sys.Sat."};
    for (int d = 0; d < kWeekDays; ++d)
    {
        painter.drawText(QRect(1, 28 + 30 * d, 35, 30), Qt::AlignCenter, Tr(QLatin1String(names[d])));
    }
    for (const QRect& bar : m_bars)
    {
        // A default QRect has width 0, so no bar is drawn before SetPaintRect first runs.
        if (bar.width() > 0)
        {
            painter.drawPixmap(bar, m_barPicture);
        }
    }
}
