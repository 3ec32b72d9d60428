// The live side panel as a switchboard: its three sections by right, and which child each
// notification reaches, also when it comes from another thread.
#include "LiveTestEnv.h"

#include "ui/liveview/CColorControlWidget.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/CToolsWidget.h"
#include "widgets/CElasticWnd.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace LiveTest;

class tst_RTMonitorOption : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingService m_service;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        ILiveVideoService::Set(&m_service);
        ResetLivePanes();
    }
    void cleanupTestCase()
    {
        ILiveVideoService::Set(nullptr);
        CDataCenter::ReleaseInstance();
    }

    void threeSectionsToolsCollapsed()
    {
        CRTMonitorOption panel;
        QVERIFY(panel.deviceSection()->isExpanded());
        QVERIFY(panel.deviceSection()->isAlwaysExpanded());
        QVERIFY(panel.ptzSection()->isExpanded());
        QVERIFY(!panel.toolsSection()->isExpanded());
        QVERIFY(!panel.ptzSection()->isHidden());
        QVERIFY(!panel.toolsSection()->isHidden());
        QVERIFY(panel.tools());
        QCOMPARE(panel.tools()->width(), panel.width());
    }

    void withoutThePtzRightOnlyTreeAndTools()
    {
        QVERIFY(LoadOtherUser(m_dir, QStringLiteral("noptz"), 0xFF & ~(1 << 2)));
        {
            CRTMonitorOption panel;
            QVERIFY(panel.ptzSection()->isHidden());
            QVERIFY(!panel.deviceSection()->isHidden());
            QVERIFY(!panel.toolsSection()->isHidden());
        }
        QVERIFY(LoadAdmin());
    }

    void notificationsReachTheirChild_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("otherThread");
        QTest::addColumn<int>("toTree");
        QTest::addColumn<int>("toTools");
        QTest::newRow("15 colour") << 15 << false << 0 << 1;
        QTest::newRow("15 colour from the message thread") << 15 << true << 0 << 1;
        QTest::newRow("5 log line dropped") << 5 << false << 0 << 0;
        QTest::newRow("1 device state") << 1 << false << 1 << 0;
        QTest::newRow("1 device state from the message thread") << 1 << true << 1 << 0;
    }
    void notificationsReachTheirChild()
    {
        QFETCH(int, code);
        QFETCH(bool, otherThread);
        QFETCH(int, toTree);
        QFETCH(int, toTools);
        CRTMonitorOption panel;
        OpenPane(0, 5, 1);
        CAppContext::GetInstance()->m_activeLivePane = 0;
        QSignalSpy tree(panel.deviceTree(), &CDeviceTreeWidget::sig_deviceStateChanged);
        QSignalSpy colour(panel.tools(), &CToolsWidget::sig_setColor);
        AppMessage msg;
        msg.nCode = code;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nDeviceId = 5;
        msg.nParam1 = 1;
        msg.nParam2 = msg.nParam3 = msg.nParam4 = msg.nParam7 = 99;
        if (otherThread)
        {
            std::unique_ptr<QThread> thread(QThread::create([&] { panel.OnNotify(msg); }));
            thread->start();
            QVERIFY(thread->wait(10000));
        }
        else
        {
            panel.OnNotify(msg);
        }
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(tree.count() + colour.count(), toTree + toTools, 5000);
        QCOMPARE(tree.count(), toTree);
        QCOMPARE(colour.count(), toTools);
        if (toTools)
        {
            // Collapsed or not, the sliders took the values.
            QVERIFY(!panel.toolsSection()->isExpanded());
            QCOMPARE(panel.tools()->colorPage()->brightness(), 99);
        }
        ResetLivePanes();
    }

    void activePaneChangeReachesTheTools()
    {
        CRTMonitorOption panel;
        OpenPane(4, 6, 0);
        m_service.calls.clear();
        panel.RefreshActiveWnd(4);
        QCOMPARE(m_service.count(QStringLiteral("GetVideoColor")), 1);
        ResetLivePanes();
    }

    void alarmPopUpRequestIsRelayed()
    {
        CRTMonitorOption panel;
        QSignalSpy spy(&panel, &CRTMonitorOption::sig_ShowAlarmTessel);
        emit panel.tools()->sig_ShowAlarmTessel();
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(tst_RTMonitorOption)
#include "tst_RTMonitorOption.moc"
