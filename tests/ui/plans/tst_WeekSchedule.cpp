// The storage-plan week: its bars on the 24-hour scale, the week table that never changes the
// week it draws, and the time section dialog that edits one day of a scratch week.
#include "PlanTestEnv.h"

#include "ui/plans/CStorePlanTable.h"
#include "ui/plans/CTimeSect.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QTest>
#include <QTimeEdit>

namespace
{
Time_Section Sect(int bh, int bm, int bs, int eh, int em, int es)
{
    return Time_Section{0, bh, bm, bs, eh, em, es};
}

// Runs the table's dialog through the seam: `edit` works on the dialog, the result is returned.
void OnDialog(const std::function<void(CTimeSect&)>& edit)
{
    UiSeams::SetExecHook(
        [edit](QDialog* dialog)
        {
            auto* sect = qobject_cast<CTimeSect*>(dialog);
            if (!sect)
            {
                return 0;
            }
            edit(*sect);
            return dialog->result();
        });
}
} // namespace

class tst_WeekSchedule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { UiSeams::ResetHooks(); }

    void barsFollowTheDayScale_data();
    void barsFollowTheDayScale();
    void tableDrawsWithoutChangingTheWeek();
    void acceptedDialogReplacesTheWeekAndCancelKeepsIt();
    void endOfDayShowsAsLastMinuteAndIsStoredBack();
    void beginAfterEndIsRefusedAndTheWeekStaysUntouched();
    void copyFlagsFollowTheDayBoxes();
    void everySectionStoresItsOwnEnd();
};

void tst_WeekSchedule::barsFollowTheDayScale_data()
{
    QTest::addColumn<Time_Section>("sect");
    QTest::addColumn<QRect>("bar");
    QTest::newRow("whole day") << Sect(0, 0, 0, 24, 0, 0) << QRect(36, 27, 539, 30);
    QTest::newRow("one minute") << Sect(12, 0, 0, 12, 1, 0) << QRect(36 + 43200 * 539 / 86400, 27, 1, 30);
    QTest::newRow("thirty seconds") << Sect(10, 0, 10, 10, 0, 40)
                                    << QRect(36 + 36010 * 539 / 86400, 27, 1, 30);
    QTest::newRow("across a minute") << Sect(10, 0, 50, 10, 1, 20)
                                     << QRect(36 + 36050 * 539 / 86400, 27, 1, 30);
    QTest::newRow("morning") << Sect(8, 0, 0, 12, 0, 0)
                             << QRect(36 + 28800 * 539 / 86400, 27, 14400 * 539 / 86400, 30);
    QTest::newRow("begin equals end") << Sect(10, 0, 0, 10, 0, 0) << QRect();
    QTest::newRow("begin after end") << Sect(12, 0, 0, 11, 0, 0) << QRect();
}

void tst_WeekSchedule::barsFollowTheDayScale()
{
    QFETCH(Time_Section, sect);
    QFETCH(QRect, bar);
    for (int day : {0, 6})
    {
        Week_Schedule week;
        week.day[day][2] = sect;
        const WeekBars bars = ComputeWeekBars(week);
        const QRect expected = bar.isNull() ? QRect() : bar.translated(0, 30 * day);
        QCOMPARE(bars[day * kDaySections + 2], expected);
        int drawn = 0;
        for (const QRect& r : bars)
        {
            drawn += r.width() > 0 ? 1 : 0;
        }
        QCOMPARE(drawn, bar.isNull() ? 0 : 1);
    }
}

void tst_WeekSchedule::tableDrawsWithoutChangingTheWeek()
{
    // The skin has no background here: the table still works and paints.
    CStorePlanTable table;
    QCOMPARE(table.size(), QSize(650, 265));
    Week_Schedule* week = table.WeekData(true);
    week->day[1][0] = Sect(10, 0, 10, 10, 0, 40);
    week->day[1][1] = Sect(10, 0, 50, 10, 1, 20);
    week->day[3][5] = Sect(12, 0, 0, 11, 0, 0);
    const Week_Schedule before = *week;
    table.SetPaintRect();
    QCOMPARE(*table.WeekData(false), before);
    QCOMPARE(table.Bars()[1 * kDaySections + 0].width(), 1);
    QCOMPARE(table.Bars()[1 * kDaySections + 1].width(), 1);
    QCOMPARE(table.Bars()[3 * kDaySections + 5].width(), 0);
    QVERIFY(!table.grab().isNull());
    QCOMPARE(*table.WeekData(false), before);
    QCOMPARE(table.DayButton(6)->pos(), QPoint(582, 35 + 30 * 6));
}

void tst_WeekSchedule::acceptedDialogReplacesTheWeekAndCancelKeepsIt()
{
    CStorePlanTable table;
    table.WeekData(true)->day[3][0] = Sect(1, 0, 0, 2, 0, 0);
    table.SetPaintRect();
    const Week_Schedule before = *table.WeekData(false);

    // Cancel and the title bar's close leave week and bars as they were, whatever was edited.
    for (int way = 0; way < 2; ++way)
    {
        OnDialog(
            [way](CTimeSect& d)
            {
                d.m_edbeg[0]->setTime(QTime(5, 0));
                d.m_copyall_checkbox->click();
                if (way == 0)
                {
                    d.m_btnCancel->click();
                }
                else
                {
                    d.slot_Closewindow();
                }
            });
        table.EditDay(3);
        QCOMPARE(*table.WeekData(false), before);
    }

    // Copy to all days from Wednesday: every day gets Wednesday's sections, all bars at once.
    OnDialog(
        [](CTimeSect& d)
        {
            d.m_edbeg[1]->setTime(QTime(8, 0));
            d.m_edend[1]->setTime(QTime(9, 30));
            d.m_copyall_checkbox->click();
            d.m_btnOK->click();
        });
    table.DayButton(3)->click();
    for (int day = 0; day < kWeekDays; ++day)
    {
        QCOMPARE(table.WeekData(false)->day[day][0], Sect(1, 0, 0, 2, 0, 0));
        QCOMPARE(table.WeekData(false)->day[day][1], Sect(8, 0, 0, 9, 30, 0));
        QVERIFY(table.Bars()[day * kDaySections + 1].width() > 0);
    }
}

void tst_WeekSchedule::endOfDayShowsAsLastMinuteAndIsStoredBack()
{
    Week_Schedule week;
    week.day[0][0] = Sect(0, 0, 0, 24, 0, 0);
    CTimeSect dialog;
    dialog.SetDayData(week.day[0]);
    dialog.SetWeekData(&week, 0);
    QCOMPARE(dialog.m_edend[0]->time().toString(QStringLiteral("HH:mm")), QStringLiteral("23:59"));
    // An end typed as 23:59 runs to the end of the day too; begin equal to end passes.
    dialog.m_edbeg[1]->setTime(QTime(8, 0));
    dialog.m_edend[1]->setTime(QTime(23, 59));
    dialog.m_edbeg[2]->setTime(QTime(10, 0));
    dialog.m_edend[2]->setTime(QTime(10, 0));
    dialog.m_btnOK->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(week.day[0][0], Sect(0, 0, 0, 24, 0, 0));
    QCOMPARE(week.day[0][1], Sect(8, 0, 0, 24, 0, 0));
    QVERIFY(week.day[0][2].IsEmpty());
}

void tst_WeekSchedule::beginAfterEndIsRefusedAndTheWeekStaysUntouched()
{
    QStringList asked;
    const int ok = 1;
    PlanTest::RecordQuestions(asked, ok);
    Week_Schedule week;
    week.day[2][0] = Sect(1, 0, 0, 2, 0, 0);
    const Week_Schedule before = week;
    CTimeSect dialog;
    dialog.SetDayData(week.day[2]);
    dialog.SetWeekData(&week, 2);
    dialog.m_edbeg[0]->setTime(QTime(3, 0));
    dialog.m_edend[0]->setTime(QTime(4, 0));
    dialog.m_edbeg[2]->setTime(QTime(12, 0));
    dialog.m_edend[2]->setTime(QTime(11, 0));
    dialog.m_btnOK->click();
    QCOMPARE(asked,
             QStringList{QStringLiteral("Config.tip.The begin time should smaller than the end time")});
    QVERIFY(dialog.result() != QDialog::Accepted);
    QCOMPARE(week, before);
    // Corrected, OK writes all six.
    dialog.m_edend[2]->setTime(QTime(13, 0));
    dialog.m_btnOK->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(week.day[2][0], Sect(3, 0, 0, 4, 0, 0));
    QCOMPARE(week.day[2][2], Sect(12, 0, 0, 13, 0, 0));
    QCOMPARE(week.day[1][0], Time_Section{});
}

void tst_WeekSchedule::copyFlagsFollowTheDayBoxes()
{
    Week_Schedule week;
    CTimeSect dialog;
    dialog.SetDayData(week.day[3]);
    dialog.SetWeekData(&week, 3);
    QVERIFY(dialog.m_ckwed->isChecked());
    QVERIFY(!dialog.m_ckwed->isEnabled());
    dialog.m_copyall_checkbox->click();
    for (int day = 0; day < kWeekDays; ++day)
    {
        QVERIFY(dialog.DayBox(day)->isChecked());
        QVERIFY(dialog.CopyFlag(day));
    }
    // Clearing one day clears copy-all and leaves that day out of the copy.
    dialog.m_cktue->click();
    QVERIFY(!dialog.m_copyall_checkbox->isChecked());
    QVERIFY(!dialog.CopyFlag(2));
    dialog.m_edbeg[0]->setTime(QTime(6, 0));
    dialog.m_edend[0]->setTime(QTime(7, 0));
    dialog.m_btnOK->click();
    QCOMPARE(week.day[2][0], Time_Section{});
    QCOMPARE(week.day[5][0], Sect(6, 0, 0, 7, 0, 0));
    // Ticking it again completes the set: copy-all follows.
    CTimeSect again;
    again.SetDayData(week.day[3]);
    again.SetWeekData(&week, 3);
    for (QCheckBox* box : {again.m_ckSun, again.m_skMon, again.m_cktue, again.m_cksurs, again.m_ckfr})
    {
        box->click();
    }
    QVERIFY(!again.m_copyall_checkbox->isChecked());
    again.m_cksat->click();
    QVERIFY(again.m_copyall_checkbox->isChecked());
}

void tst_WeekSchedule::everySectionStoresItsOwnEnd()
{
    Week_Schedule week;
    CTimeSect dialog;
    dialog.SetDayData(week.day[4]);
    dialog.SetWeekData(&week, 4);
    for (int n = 0; n < kDaySections; ++n)
    {
        dialog.m_edbeg[n]->setTime(QTime(n * 2, 0));
        dialog.m_edend[n]->setTime(QTime(n * 2 + 1, 10 + n, 20 + n));
    }
    dialog.m_btnOK->click();
    for (int n = 0; n < kDaySections; ++n)
    {
        QCOMPARE(week.day[4][n], Sect(n * 2, 0, 0, n * 2 + 1, 10 + n, 20 + n));
    }
}

QTEST_MAIN(tst_WeekSchedule)
#include "tst_WeekSchedule.moc"
