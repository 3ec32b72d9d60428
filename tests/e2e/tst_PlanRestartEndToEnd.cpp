// A monitoring task that ran when the client ended runs again at the next start, end to end in one
// process under a real X display with the simulated devices of the demo folder. The operator turns
// on the task whose two windows both show the Gate Camera (the first one cycling it with the Front
// Recorder) with the open panes kept for the next start; the client ends and starts again on the
// same folders. The task runs again: its row's toggle in the tour list is on, both panes play the
// camera, and the first window's turns go on.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "device/CProjectCommandHandler.h"
#include "ui/liveview/CPlanTaskContralWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/liveview/CTourPlanList.h"
#include "widgets/CElasticWnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QToolButton>

namespace
{
constexpr int kFront = 10;     // the demo's Front Recorder, 4 channels
constexpr int kGate = 11;      // the demo's Gate Camera, one channel
constexpr int kTourPane = 0;   // window 1: the camera, then the recorder's first channel
constexpr int kCameraPane = 1; // window 2: the camera alone
const QString kTask = QStringLiteral("Gate and front");

CRTMonitorOption* Panel(const E2eClient& client)
{
    return qobject_cast<CRTMonitorOption*>(client.Main()->Page(CMainWidget::PageMonitorOption));
}

// The tools' tour page, opened as the operator opens it.
CTourPlanList* OpenTourList(const E2eClient& client)
{
    CRTMonitorOption* panel = Panel(client);
    panel->toolsSection()->setExpanded(true);
    QTest::mouseClick(panel->tools()->planTab(), Qt::LeftButton);
    CTourPlanList* list = panel->tools()->planPage() ? panel->tools()->planPage()->list() : nullptr;
    return list && E2eClient::WaitFor([list] { return list->count() == 1 && list->isVisible(); }) ? list
                                                                                                  : nullptr;
}
} // namespace

class tst_PlanRestartEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_first;
    E2eClient m_restarted;
    QString m_tree;
    QStringList m_paneMessages; // "pane: text" of each message the restarted client showed in a pane

private slots:
    void cleanupTestCase()
    {
        CProjectCommandHandler::GetInstance()->StopTask();
        m_restarted.Stop();
        m_first.Stop();
        CProjectCommandHandler::ReleaseInstance();
        if (!m_tree.isEmpty())
            QDir(m_tree).removeRecursively();
    }

    void theTourThatRanRunsAgainAfterARestart()
    {
        E2eClient::Options options;
        options.userFiles = {QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/tour/MonitorScheme.xml")};
        QVERIFY2(m_first.Start(options), qPrintable(m_first.Error()));
        QVERIFY(E2eClient::WaitFor([this] { return m_first.Online(kFront, 4) && m_first.Online(kGate, 0); }));
        // The settings page's "recover preview", as it stores it.
        CDataCenter::GetInstance()->Settings().Basic.RecoverPreview = true;
        QVERIFY(CDataCenter::GetInstance()->SaveConfig());
        CTourPlanList* list = OpenTourList(m_first);
        QVERIFY(list);
        QTest::mouseClick(list->tourItem(0)->executeButton(), Qt::LeftButton);
        QVERIFY(m_first.PlaysChannel(kTourPane, kGate, 0));
        QVERIFY(m_first.PlaysChannel(kCameraPane, kGate, 0));

        // The client ends (what its quit writes) and a new one starts on the folders it left, with a
        // context of its own.
        m_first.Main()->SavePreview();
        // The teardown stops the tour first; what its stop asks of the live view is done by the
        // client that ends.
        CProjectCommandHandler::GetInstance()->Runner()->Stop();
        QCoreApplication::sendPostedEvents();
        m_first.KeepTree();
        m_tree = m_first.Root();
        m_first.Stop();
        CAppContext* context = CAppContext::GetInstance();
        context->m_tourRunning = 0;
        context->m_tourName = QString();
        {
            QMutexLocker lock(&context->PaneMutex());
            for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
                context->LivePane(i)->Reset();
        }
        E2eClient::Options again;
        again.keptTree = m_tree;
        // The start as the program runs it: the panes of the last run first, then every login.
        again.loginAllDevices = false;
        again.afterWindow = [this](CMainWidget* main)
        {
            QObject::connect(main, &CMainWidget::sig_SetWndMessage, main,
                             [this](int pane, int, const QString& text)
                             { m_paneMessages << QStringLiteral("%1: %2").arg(pane).arg(text); });
            main->LoadPreview();
        };
        QVERIFY2(m_restarted.Start(again), qPrintable(m_restarted.Error()));

        QCOMPARE(context->m_tourRunning.load(), 1);
        QCOMPARE(context->m_tourName.Get(), kTask);
        // Both windows show the camera: the two panes share its stream.
        QVERIFY(m_restarted.PlaysChannel(kTourPane, kGate, 0));
        QVERIFY(m_restarted.PlaysChannel(kCameraPane, kGate, 0));
        // Neither was refused on the way as a second live view of the camera.
        const QString refused = Tr(QStringLiteral("Tip.Camera Is Opened"));
        for (const QString& message : std::as_const(m_paneMessages))
            QVERIFY2(!message.endsWith(refused), qPrintable(message));
        m_restarted.Main()->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/tour-restarted.png"));
        // The first window turns to the recorder, while the second keeps the camera.
        QVERIFY(m_restarted.PlaysChannel(kTourPane, kFront, 0));
        QVERIFY(m_restarted.PlaysChannel(kCameraPane, kGate, 0));

        // The tour list shows the task on; its toggle turns it off.
        list = OpenTourList(m_restarted);
        QVERIFY(list);
        QVERIFY(list->tourItem(0)->isExecuting());
        QTest::mouseClick(list->tourItem(0)->executeButton(), Qt::LeftButton);
        QCOMPARE(context->m_tourRunning.load(), 0);
        QVERIFY(E2eClient::WaitFor(
            [context]
            {
                QMutexLocker lock(&context->PaneMutex());
                return context->LivePane(kTourPane)->nPlayType == 0 &&
                       context->LivePane(kCameraPane)->nPlayType == 0;
            }));
    }
};

QTEST_MAIN(tst_PlanRestartEndToEnd)
#include "tst_PlanRestartEndToEnd.moc"
