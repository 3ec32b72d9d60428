// A monitoring task's tours end to end, in one process under a real X display with the simulated
// devices of the demo folder: window 1 cycles the Gate Camera and the Front Recorder, window 2
// shows the Gate Camera alone, started from the live view's tour list. For three cycles every
// pane shows moving pictures of its channel in every turn: the first pane joins the stream the
// second one holds whenever its turn comes back to the camera, and when the camera leaves the
// network for 10 s, during a turn of the recorder and into the next turn of the camera, both
// panes show it again once it is back. A double-click on the camera in the device tree closes it
// in both panes: each shows it again within its stay.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "device/CProjectCommandHandler.h"
#include "sim/simdevice/SimHub.h"
#include "ui/liveview/CPlanTaskContralWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/liveview/CTourPlanList.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CElasticWnd.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QString>
#include <QTest>
#include <QToolButton>

#include <cstdint>

namespace
{
constexpr int kFront = 10; // the demo's Front Recorder, 4 channels
constexpr int kGate = 11;  // the demo's Gate Camera, one channel
const char* const kGateAddress = "192.168.1.65";
constexpr int kTourPane = 0;   // window 1: the camera, then the recorder's first channel
constexpr int kCameraPane = 1; // window 2: the camera alone
constexpr int kCycles = 3;
// The turns of window 1, as the task in the fixture gives them, and how late the runner, which
// looks once a second, may change a pane.
constexpr int kCameraTurnMs = 14000;
constexpr int kRecorderTurnMs = 6000;
constexpr int kTurnLateMs = 4000;
constexpr int kAwayMs = 10000;
} // namespace

class tst_TourEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;
    QElapsedTimer m_since;
    qint64 m_turnBegan = -1; // ms of m_since; -1 before the first turn

    CRTMonitorOption* panel() const
    {
        return qobject_cast<CRTMonitorOption*>(m_client.Main()->Page(CMainWidget::PageMonitorOption));
    }
    // One turn of window 1 on the device: it begins when the turn before it ends, both panes play
    // their channels (the camera's pane unless the camera is away), and the turn is still on when
    // they do.
    void CheckTurn(int cycle, int devId, bool cameraShown)
    {
        const QByteArray turn =
            QStringLiteral("cycle %1, turn of device %2").arg(cycle + 1).arg(devId).toUtf8();
        const qint64 due = m_turnBegan < 0
                               ? E2eClient::kBoundMs
                               : m_turnBegan + (devId == kGate ? kRecorderTurnMs : kCameraTurnMs) +
                                     kTurnLateMs - m_since.elapsed();
        QVERIFY2(
            E2eClient::WaitFor([&] { return m_client.PaneLive(kTourPane, devId, 0); }, int(qMax(due, 0LL))),
            turn.constData());
        const qint64 began = m_since.elapsed();
        m_turnBegan = began;
        QVERIFY2(m_client.PlaysChannel(kTourPane, devId, 0), turn.constData());
        if (cameraShown)
            QVERIFY2(m_client.PlaysChannel(kCameraPane, kGate, 0), turn.constData());
        QVERIFY2(m_client.PaneLive(kTourPane, devId, 0), turn.constData());
        qInfo("%s: began at %lld ms, both panes played %lld ms later", turn.constData(), began,
              m_since.elapsed() - began);
    }
    // Turned off, the task closes its panes.
    void TurnOff(CTourPlanList* list)
    {
        QTest::mouseClick(list->tourItem(0)->executeButton(), Qt::LeftButton);
        QCOMPARE(CAppContext::GetInstance()->m_tourRunning.load(), 0);
        QVERIFY(E2eClient::WaitFor(
            []
            {
                CAppContext* context = CAppContext::GetInstance();
                QMutexLocker lock(&context->PaneMutex());
                return context->LivePane(kTourPane)->nPlayType == 0 &&
                       context->LivePane(kCameraPane)->nPlayType == 0;
            }));
    }
    void SetCameraAway(int64_t from, int64_t until)
    {
        simdev::SimHub& sim = simdev::SimHub::Instance();
        simdev::DeviceConfig device;
        QVERIFY(sim.FindDevice(kGateAddress, &device));
        device.away.clear();
        if (until > from)
            device.away = {simdev::AwayTime{from, until}};
        sim.AddDevice(device);
    }

private slots:
    void initTestCase()
    {
        E2eClient::Options options;
        options.userFiles = {QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/tour/MonitorScheme.xml")};
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        QVERIFY(
            E2eClient::WaitFor([this] { return m_client.Online(kFront, 4) && m_client.Online(kGate, 0); }));
    }

    void cleanupTestCase()
    {
        SetCameraAway(0, 0);
        CProjectCommandHandler::GetInstance()->StopTask();
        m_client.Stop();
        CProjectCommandHandler::ReleaseInstance();
    }

    void everyPaneShowsItsChannelInEveryTurnAcrossTheCamerasAbsence()
    {
        // The operator opens the tools, their tour page and turns the task on.
        panel()->toolsSection()->setExpanded(true);
        QTest::mouseClick(panel()->tools()->planTab(), Qt::LeftButton);
        CTourPlanList* list = panel()->tools()->planPage()->list();
        QVERIFY(E2eClient::WaitFor([list] { return list->count() == 1 && list->isVisible(); }));
        m_since.start();
        QTest::mouseClick(list->tourItem(0)->executeButton(), Qt::LeftButton);
        QCOMPARE(CAppContext::GetInstance()->m_tourName.Get(), QStringLiteral("Gate and front"));

        bool cameraAway = false;
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            CheckTurn(cycle, kGate, true);
            if (QTest::currentTestFailed())
                return;
            if (cycle == 2)
                m_client.Main()->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/tour-camera-back.png"));
            QVERIFY(E2eClient::WaitFor([this] { return m_client.PaneLive(kTourPane, kFront, 0); }));
            // In the middle cycle the camera leaves as the recorder's turn begins, and is back in the
            // camera's next turn.
            cameraAway = cycle == 1;
            if (cameraAway)
            {
                const int64_t now = simdev::SimHub::Instance().SimulationMs();
                SetCameraAway(now, now + kAwayMs);
                qInfo("the camera is away from %lld ms", m_since.elapsed());
            }
            CheckTurn(cycle, kFront, !cameraAway);
            if (QTest::currentTestFailed())
                return;
        }

        TurnOff(list);
    }

    // The task runs again, and in the camera's turn the operator double-clicks the camera in the
    // device tree, which closes its channel in every pane, the tour's too. The window of the camera
    // alone shows it again within its stay, and window 1 goes on with its next turn, the recorder,
    // and then the camera again.
    void windowsClosedFromTheTreeComeBackWithinTheirStay()
    {
        CTourPlanList* list = panel()->tools()->planPage()->list();
        QStringList asked;
        UiSeams::SetAskHook(
            [&asked](const UiSeams::Question& q)
            {
                asked << q.textKey;
                return 1;
            });
        const auto noHook = qScopeGuard([] { UiSeams::SetAskHook({}); });
        QTest::mouseClick(list->tourItem(0)->executeButton(), Qt::LeftButton);
        QCOMPARE(CAppContext::GetInstance()->m_tourRunning.load(), 1);
        QVERIFY(m_client.PlaysChannel(kTourPane, kGate, 0));
        QVERIFY(m_client.PlaysChannel(kCameraPane, kGate, 0));

        QElapsedTimer closed;
        closed.start();
        QVERIFY(m_client.DoubleClickDevice(kGate));
        QVERIFY(E2eClient::WaitFor(
            [this] {
                return !m_client.PaneLive(kTourPane, kGate, 0) && !m_client.PaneLive(kCameraPane, kGate, 0);
            }));
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char(','))));
        m_client.Main()->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/tour-closed-from-tree.png"));

        // Both windows are blank for the rest of the camera's stay at the most.
        const auto within = [&closed](int ms) { return int(qMax(ms - closed.elapsed(), 0LL)); };
        QVERIFY2(E2eClient::WaitFor([this] { return m_client.PaneLive(kCameraPane, kGate, 0); },
                                    within(kCameraTurnMs + kTurnLateMs)),
                 "the camera's window did not open its channel again within its stay");
        QVERIFY(E2eClient::WaitFor([this] { return m_client.PaneLive(kTourPane, kFront, 0); },
                                   within(kCameraTurnMs + kTurnLateMs)));
        qInfo("both windows showed their channels again %lld ms after the double-click", closed.elapsed());
        QVERIFY(m_client.PlaysChannel(kCameraPane, kGate, 0));
        QVERIFY(m_client.PlaysChannel(kTourPane, kFront, 0));
        m_client.Main()->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/tour-back-after-tree.png"));
        closed.restart();
        QVERIFY(E2eClient::WaitFor([this] { return m_client.PaneLive(kTourPane, kGate, 0); },
                                   within(kRecorderTurnMs + kTurnLateMs)));
        QVERIFY(m_client.PlaysChannel(kTourPane, kGate, 0));
        QVERIFY(m_client.PlaysChannel(kCameraPane, kGate, 0));
        TurnOff(list);
    }
};

QTEST_MAIN(tst_TourEndToEnd)
#include "tst_TourEndToEnd.moc"
