// The clock synchronisation: due once a day at its time on the weekdays it is switched on for, and
// the main window posts nothing when no device is logged in.
#include "MainWindowTestUtil.h"

#include "tests/common/EventCounter.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/TimeSync.h"
#include "ui/mainwindow/UiSeams.h"

#include <QScopeGuard>
#include <QThread>

class TimeSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void timeSync_data();
    void timeSync();
    void timeSyncPostsOncePerDay();
    void tickReadsTheClockOnlyWhenSwitchedOn_data();
    void tickReadsTheClockOnlyWhenSwitchedOn();
};

void TimeSyncTest::timeSync_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QTime>("checkTime");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");
    const QDateTime monday(QDate(2026, 12, 14), QTime(3, 0, 5)); // a Monday
    const QDateTime tuesday(QDate(2026, 12, 15), QTime(3, 0, 5));
    QTest::newRow("switched on, no weekday") << 1 << QTime(3, 0) << monday << false;
    // Bit 0 switches it on; bit d allows ISO weekday d (Monday bit 1).
    QTest::newRow("Mondays, on a Monday") << 3 << QTime(3, 0) << monday << true;
    QTest::newRow("Mondays, on a Tuesday") << 3 << QTime(3, 0) << tuesday << false;
    QTest::newRow("Mondays, switched off") << 2 << QTime(3, 0) << monday << false;
    QTest::newRow("before the time") << 3 << QTime(3, 1) << monday << false;
    QTest::newRow("a late tick still syncs") << 3 << QTime(2, 0) << monday << true;
    QTest::newRow("Sunday") << ((1 << 7) | 1) << QTime(0, 0) << QDateTime(QDate(2026, 12, 20), QTime(0, 0))
                            << true;
}

void TimeSyncTest::timeSync()
{
    QFETCH(int, mask);
    QFETCH(QTime, checkTime);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    QDate last;
    QCOMPARE(TimeSyncDue(mask, checkTime, now, last), due);
    // Once a day only.
    QVERIFY(!TimeSyncDue(mask, checkTime, now.addSecs(1), last));
    QCOMPARE(last.isValid(), due);
}

void TimeSyncTest::timeSyncPostsOncePerDay()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CDataCenter::GetInstance()->Settings().TimeCheck.DayMask = 0xFF;
    CDataCenter::GetInstance()->Settings().TimeCheck.CheckTime = QTime(1, 0);
    CMainWidget main(nullptr, QuietOptions());
    QList<AppMessage> posted;
    main.Pump().SetCommandSink([&](const AppMessage& msg) { posted << msg; });
    const QDateTime morning(QDate(2026, 12, 14), QTime(1, 0, 0));
    // No device holds a login handle here: nothing to post, and the day counts as done.
    QCOMPARE(main.CheckTimeSync(morning), 0);
    QCOMPARE(main.CheckTimeSync(morning.addSecs(3600)), 0);
    QVERIFY(posted.isEmpty());
}

void TimeSyncTest::tickReadsTheClockOnlyWhenSwitchedOn_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QTime>("checkTime");
    QTest::addColumn<bool>("reads");
    QTest::newRow("switched off") << 0xFE << QTime(1, 0) << false;
    QTest::newRow("no time of day") << 0xFF << QTime() << false;
    QTest::newRow("switched on") << 0xFF << QTime(1, 0) << true;
}

// The window's one-second tick looks at the local time, which reads the time zone's file each
// time, only when the synchronisation is switched on.
void TimeSyncTest::tickReadsTheClockOnlyWhenSwitchedOn()
{
    QFETCH(int, mask);
    QFETCH(QTime, checkTime);
    QFETCH(bool, reads);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CDataCenter::GetInstance()->Settings().TimeCheck.DayMask = mask;
    CDataCenter::GetInstance()->Settings().TimeCheck.CheckTime = checkTime;
    int clockReads = 0;
    UiSeams::SetClockHook(
        [&clockReads]
        {
            clockReads += QThread::currentThread() == qApp->thread() ? 1 : 0;
            return QDateTime(QDate(2026, 12, 14), QTime(0, 30));
        });
    const auto realClock = qScopeGuard([] { UiSeams::SetClockHook({}); });
    CMainWidget main(nullptr, QuietOptions());
    clockReads = 0; // the window's making stamps its login line
    EventCounter ticks(QEvent::Timer, &main);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count >= 1, 10000);
    QCOMPARE(clockReads > 0, reads);
}

QTEST_MAIN(TimeSyncTest)
#include "tst_TimeSync.moc"
