// The notice bar: the line of each notice, the ring of the last five notices with their two
// minutes on a fake clock, and which clicks open the alarm information dialog.
#include "AlarmTestEnv.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "tests/common/EventCounter.h"
#include "ui/alarms/CAlarmNoticeBar.h"
#include "widgets/CRollingSubtitles.h"

#include <QLabel>
#include <QList>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <utility>

namespace
{
QString T(const char* key)
{
    return Tr(QString::fromLatin1(key));
}

AlarmNoticeEntry Entry(int devId, int channel, int type, qint64 time)
{
    AlarmNoticeEntry e;
    e.nDevId = devId;
    e.nInput = quint8(channel);
    e.nAlarmType = quint8(type);
    e.nTime = time;
    e.nId = CAppContext::GetInstance()->AcquireAlarmNotice(e);
    return e;
}

QString Clock(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

class tst_CAlarmNoticeBar : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    qint64 m_now = 0;
    const qint64 m_base = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)).toSecsSinceEpoch();

    QString Tick(CAlarmNoticeBar& bar)
    {
        bar.slot_nextItem();
        return bar.rolling()->label()->text();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(AlarmTest::LoadStore(m_dir));
        UiSeams::SetClockHook([this] { return QDateTime::fromSecsSinceEpoch(m_now); });
    }
    void init() { m_now = m_base; }

    void noticeTextNamesTypeTimeDeviceAndChannel_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        const QString t = Clock(m_base);
        QTest::newRow("motion of an unnamed device")
            << 7 << 2 << 1
            << QStringLiteral("[%1] %2 10.0.0.7_%3%4").arg(T("Alarm.Motion"), t, T("Alarm.ChannelNo")).arg(3);
        QTest::newRow("alarm input") << 5 << 1 << 0
                                     << QStringLiteral("[%1] %2 Hall recorder_%3%4")
                                            .arg(T("Alarm.AlarmSensor"), t, T("Alarm.Alarm Channel"))
                                            .arg(2);
        QTest::newRow("disk full has no channel")
            << 5 << 1 << 4 << QStringLiteral("[%1] %2 Hall recorder").arg(T("Alarm.DiskFul"), t);
        QTest::newRow("disconnect") << 5 << 0 << 7
                                    << QStringLiteral("[%1] %2 Hall recorder").arg(T("Alarm.Disconnect"), t);
        QTest::newRow("code without a text") << 5 << 0 << 9 << QStringLiteral(" %1 Hall recorder").arg(t);
        QTest::newRow("deleted device") << 99 << 0 << 1 << QStringLiteral(" %1 ").arg(t);
    }
    void noticeTextNamesTypeTimeDeviceAndChannel()
    {
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(int, type);
        QFETCH(QString, text);
        CAlarmNoticeBar bar;
        bar.slot_InsertOneAlarmToTalbe(Entry(device, channel, type, m_base).nId);
        QCOMPARE(Tick(bar), text);
    }

    void operatorLineShowsItsOwnText()
    {
        CAlarmNoticeBar bar;
        bar.slot_InsertOneOperatetoTalbe(Entry(0, 0, 10, m_base).nId, QStringLiteral("[admin]Login"));
        QCOMPARE(Tick(bar), QStringLiteral("[admin]Login"));
        bar.slot_InsertOneOperatetoTalbe(987654, QStringLiteral("unknown")); // ignored
        QCOMPARE(bar.ring().Count(), 2);
    }

    // A notice is valid for 120 seconds after its time: past that it is shown once more at its
    // turn, then never again. So is a notice the operator has seen.
    void expiredAndSeenNoticesAreShownOnceMore()
    {
        CAlarmNoticeBar bar;
        const AlarmNoticeEntry a = Entry(5, 0, 1, m_base);
        const AlarmNoticeEntry b = Entry(5, 1, 1, m_base);
        bar.slot_InsertOneAlarmToTalbe(a.nId);
        bar.slot_InsertOneAlarmToTalbe(b.nId);
        const QString textA = CAlarmNoticeBar::NoticeText(a);
        const QString textB = CAlarmNoticeBar::NoticeText(b);
        m_now = m_base + 120;
        QCOMPARE(Tick(bar), textB); // the newest comes first
        QCOMPARE(Tick(bar), textA);
        QCOMPARE(Tick(bar), textB); // the empty start item is passed over
        CAppContext::GetInstance()->MarkAlarmNoticeRead(b.nId);
        m_now = m_base + 121;
        QCOMPARE(Tick(bar), textA); // expired: shown this once
        QCOMPARE(Tick(bar), textB); // seen: shown this once
        QCOMPARE(Tick(bar), QString());
        QCOMPARE(Tick(bar), QString());
        // A notice time in the future keeps the item.
        bar.slot_InsertOneAlarmToTalbe(Entry(5, 2, 1, m_base + 1000).nId);
        for (int i = 0; i < 3; ++i)
        {
            QVERIFY(!Tick(bar).isEmpty());
        }
    }

    void releasedNoticeIsNotShownAgain()
    {
        CAlarmNoticeBar bar;
        const AlarmNoticeEntry a = Entry(5, 0, 1, m_base);
        bar.slot_InsertOneAlarmToTalbe(a.nId);
        CAppContext::GetInstance()->ReleaseAlarmNotice(a.nId);
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(a));
        QCOMPARE(Tick(bar), QString());
    }

    void fullRingReplacesTheItemShownLast()
    {
        CAlarmNoticeBar bar;
        QList<AlarmNoticeEntry> e;
        for (int i = 0; i < 4; ++i)
        {
            e << Entry(5, i, 1, m_base);
            bar.slot_InsertOneAlarmToTalbe(e.last().nId);
        }
        QCOMPARE(bar.ring().Count(), 5); // four notices and the empty start item
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[3]));
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[2]));
        // The current item is valid: the new notice takes the place of the one shown last.
        e << Entry(7, 0, 1, m_base);
        bar.slot_InsertOneAlarmToTalbe(e.last().nId);
        QCOMPARE(bar.ring().Count(), 5);
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[4]));
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[1]));
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[0]));
        // Now the current item is the invalid start item: a new notice takes it, shown next.
        QVERIFY(!bar.ring().Item(bar.ring().CurrentIndex()).valid);
        e << Entry(7, 0, 3, m_base);
        bar.slot_InsertOneAlarmToTalbe(e.last().nId);
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[5]));
        QCOMPARE(Tick(bar), CAlarmNoticeBar::NoticeText(e[3]));
    }

    void leftClickOnTitleOrLineOpensTheDialog_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("presses");
        QTest::newRow("title, left") << QStringLiteral("title") << int(Qt::LeftButton) << 1;
        QTest::newRow("line, left") << QStringLiteral("line") << int(Qt::LeftButton) << 1;
        QTest::newRow("icon, left") << QStringLiteral("icon") << int(Qt::LeftButton) << 0;
        QTest::newRow("title, right") << QStringLiteral("title") << int(Qt::RightButton) << 0;
    }
    void leftClickOnTitleOrLineOpensTheDialog()
    {
        QFETCH(QString, target);
        QFETCH(int, button);
        QFETCH(int, presses);
        CAlarmNoticeBar bar;
        bar.resize(400, 24);
        bar.show();
        QSignalSpy spy(&bar, &CAlarmNoticeBar::sig_mousePress);
        QWidget* w = target == QStringLiteral("title")  ? static_cast<QWidget*>(bar.titleLabel())
                     : target == QStringLiteral("icon") ? static_cast<QWidget*>(bar.iconLabel())
                                                        : static_cast<QWidget*>(bar.rolling());
        QTest::mousePress(w, Qt::MouseButton(button), Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(spy.count(), presses);
    }

    // A stored name with a line break, in a notice or an operator line, is shown on the one line
    // of the bar, the break in the log's form.
    void storedNameWithALineBreakStaysOnTheLine()
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(5);
        QVERIFY(dev);
        const QString name = TextOfField(dev->DevName, sizeof dev->DevName);
        CopyTextField(dev->DevName, QStringLiteral("Gate\nFORGED x"));
        dev->Release();
        const auto restore = qScopeGuard(
            [name]
            {
                DEVICE_INFO* held = CDataCenter::GetInstance()->GetDevice(5);
                CopyTextField(held->DevName, name);
                held->Release();
            });
        CAlarmNoticeBar bar;
        bar.slot_InsertOneOperatetoTalbe(Entry(5, 0, 10, m_base).nId,
                                         QStringLiteral("[admin] renamed Gate\nFORGED x"));
        bar.slot_InsertOneAlarmToTalbe(Entry(5, 0, 1, m_base).nId);
        QCOMPARE(Tick(bar), QStringLiteral("[%1] %2 Gate&#x0A;FORGED x_%3")
                                    .arg(T("Alarm.Motion"), Clock(m_base), T("Alarm.ChannelNo")) +
                                QLatin1Char('1'));
        QCOMPARE(Tick(bar), QStringLiteral("[admin] renamed Gate&#x0A;FORGED x"));
    }

    void startScrollRunsTheLine()
    {
        CAlarmNoticeBar bar;
        QVERIFY(!bar.rolling()->isRunning());
        bar.StartScroll();
        QVERIFY(bar.rolling()->isRunning());
    }

    // Only a notice moves the line: a bar with nothing to show runs no frame and paints nothing,
    // while its passes go on asking the ring; a notice scrolls until it has expired and been shown
    // once more.
    void lineMovesOnlyWhileANoticeShows()
    {
        CAlarmNoticeBar bar;
        bar.resize(600, 24);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.StartScroll();
        CRollingSubtitles* line = bar.rolling();
        QVERIFY(!line->isMoving()); // as built: nothing to show
        QCOMPARE(Tick(bar), QString());
        QCoreApplication::processEvents();
        EventCounter paints(QEvent::Paint);
        line->installEventFilter(&paints);
        for (int pass = 0; pass < 3; ++pass)
            QCOMPARE(Tick(bar), QString()); // as the pass timer asks at rest
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, 0);
        QVERIFY(!line->isMoving());

        bar.slot_InsertOneAlarmToTalbe(Entry(5, 0, 1, m_base).nId);
        QVERIFY(!Tick(bar).isEmpty());
        QVERIFY(line->isMoving());
        m_now = m_base + 121;
        QVERIFY(!Tick(bar).isEmpty()); // expired: shown this once
        QVERIFY(line->isMoving());
        QCOMPARE(Tick(bar), QString());
        QVERIFY(!line->isMoving());
        QVERIFY(line->isRunning());
    }

    // While a notice scrolls, a frame moves only the line's own pixels: no widget changes its
    // geometry, no paint reaches the bar, its icon or its title, the line is painted once each few
    // pixels the text moves, and the text still moves a pixel each 10 ms of the pass (frames driven
    // through the pass's clock).
    void aScrollingNoticeRepaintsOnlyTheLine()
    {
        qint64 nowMs = 0;
        CRollingSubtitles::SetPassClock([&nowMs] { return nowMs; });
        const auto realClock = qScopeGuard([] { CRollingSubtitles::SetPassClock({}); });
        QWidget window; // what the bar lies on, as the main window's status bar
        window.resize(640, 30);
        auto* bar = new CAlarmNoticeBar(&window);
        bar->setGeometry(10, 3, 600, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->StartScroll();
        bar->slot_InsertOneAlarmToTalbe(Entry(5, 0, 1, m_base).nId);
        QVERIFY(!Tick(*bar).isEmpty());
        CRollingSubtitles* line = bar->rolling();
        QVERIFY(line->isMoving());
        QCoreApplication::processEvents();

        EventCounter behind(QEvent::Paint);
        EventCounter moving(QEvent::Paint);
        for (QWidget* w : {&window, static_cast<QWidget*>(bar), static_cast<QWidget*>(bar->iconLabel()),
                           static_cast<QWidget*>(bar->titleLabel())})
            w->installEventFilter(&behind);
        line->installEventFilter(&moving);
        QList<std::pair<QWidget*, QRect>> places;
        for (QWidget* w : window.findChildren<QWidget*>())
            places.append({w, w->geometry()});
        const int pictures = line->textPictures();
        const int start = line->offset();
        QCOMPARE(start, line->width());
        for (int ms = 16; ms <= 2000; ms += 16)
        {
            nowMs = ms;
            line->showFrame();
            QCoreApplication::processEvents();
            QVERIFY2(qAbs(line->offset() - (start - ms / 10)) < CRollingSubtitles::kStepPx,
                     qPrintable(QString::number(line->offset())));
            for (const auto& [w, place] : std::as_const(places))
                QCOMPARE(w->geometry(), place);
        }
        QVERIFY(moving.count > 0);
        // The text is painted where it stands every few pixels, not at each tick of the clock.
        QVERIFY2(moving.count <= 2000 / 10 / CRollingSubtitles::kStepPx + 2,
                 qPrintable(QString::number(moving.count)));
        QVERIFY(line->textPictures() <= pictures + 1); // the text laid out once, not per frame
        QCOMPARE(behind.count, 0);
    }
};

QTEST_MAIN(tst_CAlarmNoticeBar)
#include "tst_CAlarmNoticeBar.moc"
