// The live tool tabs: the colour page (what moves post, what an active-pane change asks for, which
// answers move the sliders), the tabs keeping their pages, and the more page's switches by right
// and by the backup program's state.
#include "LiveTestEnv.h"

#include "ui/liveview/CColorControlWidget.h"
#include "ui/liveview/CPlanTaskContralWidget.h"
#include "ui/liveview/CToolsMoreWidget.h"
#include "ui/liveview/CToolsWidget.h"
#include "widgets/CMySlider.h"
#include "widgets/CPictureButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <memory>

using namespace LiveTest;

namespace
{
// Packs a colour answer in the layout the page reads: brightness, contrast and saturation in
// nParam2 to nParam4, but hue in nParam7, not in the next slot. ColourAnswer(6, 1, 90, 80, 70, 60)
// thus carries 90, 80, 70 in a row and 60 in nParam7.
AppMessage ColourAnswer(int devId, int channel, int b, int c, int s, int h)
{
    AppMessage msg;
    msg.nCode = UI_VIDEO_COLOR;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nDeviceId = devId;
    msg.nParam1 = channel;
    msg.nParam2 = b;
    msg.nParam3 = c;
    msg.nParam4 = s;
    msg.nParam7 = h;
    return msg;
}

// Same order as slot_SetColorPose takes and SetVideoColor records, so one list of four numbers can
// be compared with either side.
QList<int> Values(const CColorControlWidget* page)
{
    return {page->brightness(), page->contrast(), page->saturation(), page->hue()};
}
} // namespace

// The recording service, the main hook and the data store last for the whole run, while the tools
// widget is built anew for each test. A test that changes the store, the user or the hook
// therefore has to put it back itself.
class tst_ToolsWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingService m_service;
    std::unique_ptr<CToolsWidget> m_tools;
    // Filled by the main hook in the order of the requests; init() empties it, so a test sees its
    // own requests alone.
    QList<CToolsMoreWidget::MainAction> m_actions;

    // Keeps the order of the recorded calls, so last() is the newest send. Queries such as
    // GetVideoColor are passed over and do not count as a send.
    QList<QList<qint64>> colours() const
    {
        QList<QList<qint64>> out;
        for (const Call& c : m_service.calls)
        {
            if (c.name == QStringLiteral("SetVideoColor"))
            {
                out << c.args;
            }
        }
        return out;
    }
    // Goes through the tab as an operator would, and asks for the page only after the click. A
    // test that needs a certain backup state or setting at opening has to set it before this call.
    CToolsMoreWidget* openMore()
    {
        m_tools->moreTab()->click();
        return m_tools->morePage();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        // The service is a member of this object and is handed over by address, so
        // cleanupTestCase() takes it out again before the object ends.
        ILiveVideoService::Set(&m_service);
        CToolsMoreWidget::SetMainHook([this](CToolsMoreWidget::MainAction action) { m_actions << action; });
    }
    void init()
    {
        ResetLivePanes();
        m_service.calls.clear();
        m_actions.clear();
        // Reset before the widget is built, so that no state left by an earlier test can show in
        // the new one.
        CAppContext::GetInstance()->m_backupState = 0;
        m_tools = std::make_unique<CToolsWidget>();
    }
    // QTest runs this after each test function and data row, so the widget is gone before the
    // panes are reset or the service and the store are taken away.
    void cleanup() { m_tools.reset(); }
    void cleanupTestCase()
    {
        // The hook holds this object's pointer and must not outlive it.
        CToolsMoreWidget::SetMainHook({});
        ILiveVideoService::Set(nullptr);
        CDataCenter::ReleaseInstance();
    }

    void colourPageIsTheFirstAndKeepsItsValuesAcrossTabs()
    {
        CColorControlWidget* colour = m_tools->colorPage();
        QVERIFY(colour);
        QCOMPARE(m_tools->currentPage(), colour);
        QVERIFY(m_tools->colorTab()->isChecked());
        QCOMPARE(Values(colour), (QList<int>{64, 64, 64, 64}));
        // Four different values, so that two swapped sliders would show in the comparison.
        colour->slot_SetColorPose(10, 20, 30, 40);
        m_tools->planTab()->click();
        QVERIFY(m_tools->planPage());
        QCOMPARE(m_tools->currentPage(), m_tools->planPage());
        QVERIFY(colour->isHidden());
        m_tools->colorTab()->click();
        // The same object comes back, not a new page that was given the old values.
        QCOMPARE(m_tools->colorPage(), colour);
        QCOMPARE(Values(colour), (QList<int>{10, 20, 30, 40}));
        QCOMPARE(colour->brightnessNumber()->text(), QStringLiteral("10"));
    }

    // Each operator move sends all four values, brightness, contrast, saturation, hue, with the
    // moved one in its place; setting the sliders by code sends nothing.
    void sliderMovesSendAllFourValues_data()
    {
        QTest::addColumn<int>("slider"); // 0 brightness, 1 contrast, 2 saturation, 3 hue
        QTest::addColumn<QList<qint64>>("sent");
        QTest::newRow("brightness") << 0 << QList<qint64>{100, 20, 30, 40};
        QTest::newRow("contrast") << 1 << QList<qint64>{10, 100, 30, 40};
        QTest::newRow("saturation") << 2 << QList<qint64>{10, 20, 100, 40};
        QTest::newRow("hue") << 3 << QList<qint64>{10, 20, 30, 100};
    }
    // Starts at 10, 20, 30, 40 and moves one slider to 100. For the hue row, slider 3, the last
    // send must be 10, 20, 30, 100: the three others go along unchanged.
    void sliderMovesSendAllFourValues()
    {
        QFETCH(int, slider);
        QFETCH(QList<qint64>, sent);
        OpenPane(0, 5, 1);
        CColorControlWidget* colour = m_tools->colorPage();
        colour->slot_SetColorPose(10, 20, 30, 40);
        QVERIFY(colours().isEmpty());
        CMySlider* sliders[] = {colour->brightnessSlider(), colour->contrastSlider(),
                                colour->saturationSlider(), colour->hueSlider()};
        // The operator's move: the slider inside the kit control reports it.
        auto* inner = sliders[slider]->findChild<QSlider*>();
        QVERIFY(inner);
        // QSlider reports sliderMoved only while it is held down, so the position is set between
        // press and release. A plain setValue would not pass for an operator's move.
        inner->setSliderDown(true);
        inner->setSliderPosition(100);
        inner->setSliderDown(false);
        QVERIFY(!colours().isEmpty());
        // Only the newest send is compared, since one drag may send more than once.
        QCOMPARE(colours().last(), sent);
    }

    void activePaneChangeAsksOrResets()
    {
        CColorControlWidget* colour = m_tools->colorPage();
        colour->slot_SetColorPose(10, 20, 30, 40);
        OpenPane(3, 6, 2);
        // Pane 3 holds device 6, channel 2, and the query must carry exactly this pair.
        m_tools->RefreshActiveWnd(3);
        QCOMPARE(m_service.count(QStringLiteral("GetVideoColor")), 1);
        QCOMPARE(m_service.last(QStringLiteral("GetVideoColor"))->args, (QList<qint64>{6, 2}));
        QCOMPARE(Values(colour), (QList<int>{10, 20, 30, 40})); // until the answer comes
        m_service.calls.clear();
        m_tools->RefreshActiveWnd(4); // empty pane
        QVERIFY(m_service.calls.isEmpty());
        QCOMPARE(Values(colour), (QList<int>{64, 64, 64, 64}));
        QCOMPARE(colour->brightnessNumber()->text(), QStringLiteral("64"));
        m_tools->RefreshActiveWnd(99); // no such pane: nothing
        QVERIFY(m_service.calls.isEmpty());
    }

    // Answers reach the sliders only for the active pane's channel; one that arrives from the
    // message thread after the operator moved on moves nothing.
    void colourAnswersFollowTheActivePane()
    {
        CColorControlWidget* colour = m_tools->colorPage();
        OpenPane(2, 6, 1);
        // Answers are matched with the channel in this pane, so it has to be set before the first
        // one is handed over.
        CAppContext::GetInstance()->m_activeLivePane = 2;
        AppMessage other = ColourAnswer(6, 3, 1, 2, 3, 4); // same device, another channel
        m_tools->OnColorResult(&other);
        AppMessage answer = ColourAnswer(6, 1, 90, 80, 70, 60);
        // The answer is captured by reference and lives on this stack; the wait below ends the
        // thread before the message or the QThread object goes.
        std::unique_ptr<QThread> thread(QThread::create([&] { m_tools->OnColorResult(&answer); }));
        thread->start();
        QVERIFY(thread->wait(10000));
        // The answer was given on another thread, so the event loop has to run before the sliders
        // show it; the macro does that while it polls.
        QTRY_COMPARE_WITH_TIMEOUT(Values(colour), (QList<int>{90, 80, 70, 60}), 5000);
        QVERIFY(colours().isEmpty()); // shown, not sent back

        AppMessage late = ColourAnswer(6, 1, 5, 5, 5, 5);
        m_tools->OnColorResult(&late);
        // The switch falls between handing over and delivery, so the pane has to be checked at
        // delivery. A check made only in OnColorResult would still find pane 2 and let the 5s
        // through.
        CAppContext::GetInstance()->m_activeLivePane = 7; // switched before it is delivered
        QCoreApplication::processEvents();
        QCOMPARE(Values(colour), (QList<int>{90, 80, 70, 60}));
    }

    void morePageShowsTheBackupStateOnly_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("planSetting");
        QTest::addColumn<bool>("checked");
        QTest::newRow("not started, plan set") << 0 << true << false;
        QTest::newRow("runs the plan") << 2 << false << true;
        QTest::newRow("paused") << 3 << true << false;
    }
    // In each row the plan setting is the opposite of the expected check mark, so a page that read
    // the setting instead of the state would fail all three.
    void morePageShowsTheBackupStateOnly()
    {
        QFETCH(int, state);
        QFETCH(bool, planSetting);
        QFETCH(bool, checked);
        CDataCenter::GetInstance()->Settings().Basic.StartRecordPlan = planSetting;
        CAppContext::GetInstance()->m_backupState = state;
        CToolsMoreWidget* more = openMore();
        QVERIFY(more);
        QCOMPARE(more->form().m_btnStoragePlan->isChecked(), checked);
        QVERIFY(more->form().m_btnShowType->isHidden());
        QVERIFY(more->form().m_lbSVAC->isHidden());
        // The settings belong to the shared store and would carry over to the next row.
        CDataCenter::GetInstance()->Settings().Basic.StartRecordPlan = false;
    }

    // The switch asks by the backup state and then shows the state, not the click.
    void storagePlanSwitchFollowsTheBackupState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("action"); // -1 none
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("checked");
        QTest::newRow("0 starts with the plan") << 0 << int(CToolsMoreWidget::ActionStartBackup) << 2 << true;
        // The same request as the row above, but the hook leaves the state at 0, so the switch
        // must end unchecked in spite of the click.
        QTest::newRow("0 start fails") << 0 << int(CToolsMoreWidget::ActionStartBackup) << 0 << false;
        QTest::newRow("2 pauses") << 2 << int(CToolsMoreWidget::ActionPauseBackup) << 3 << false;
        QTest::newRow("3 resumes") << 3 << int(CToolsMoreWidget::ActionResumeBackup) << 2 << true;
        QTest::newRow("1 resumes") << 1 << int(CToolsMoreWidget::ActionResumeBackup) << 2 << true;
        QTest::newRow("unknown state") << 7 << -1 << 7 << false;
    }
    void storagePlanSwitchFollowsTheBackupState()
    {
        QFETCH(int, state);
        QFETCH(int, action);
        QFETCH(int, after);
        QFETCH(bool, checked);
        CAppContext::GetInstance()->m_backupState = state;
        CToolsMoreWidget* more = openMore();
        // Stands in for the main window: it records the request and at once moves the state to the
        // row's outcome, so the switch has a new state to read when the click returns.
        CToolsMoreWidget::SetMainHook(
            [this, after](CToolsMoreWidget::MainAction a)
            {
                m_actions << a;
                CAppContext::GetInstance()->m_backupState = after;
            });
        more->form().m_btnStoragePlan->click();
        // Put back before the first check, because a failing check leaves the function at once and
        // the row's hook would stay for later tests.
        CToolsMoreWidget::SetMainHook([this](CToolsMoreWidget::MainAction a) { m_actions << a; });
        // State 7 has no request, so the hook never runs and the state stays as it was.
        if (action < 0)
        {
            QVERIFY(m_actions.isEmpty());
        }
        else
        {
            QCOMPARE(m_actions, QList<CToolsMoreWidget::MainAction>{CToolsMoreWidget::MainAction(action)});
        }
        QCOMPARE(more->form().m_btnStoragePlan->isChecked(), checked);
        // A later announcement or pane change shows the state again.
        CAppContext::GetInstance()->m_backupState = 2;
        // Pane 0 was not opened here; the refresh brings the switch up to date all the same.
        m_tools->RefreshActiveWnd(0);
        QVERIFY(more->form().m_btnStoragePlan->isChecked());
    }

    // The two buttons take different ways out: the e-map request goes through the main hook, the
    // alarm one through a signal of the tools widget.
    void eMapAndAlarmButtons()
    {
        CToolsMoreWidget* more = openMore();
        QSignalSpy alarm(m_tools.get(), &CToolsWidget::sig_ShowAlarmTessel);
        more->form().m_btnEmap->click();
        QCOMPARE(m_actions, QList<CToolsMoreWidget::MainAction>{CToolsMoreWidget::ActionShowEmap});
        more->form().m_btnAlarm->click();
        QCOMPARE(alarm.count(), 1);
    }

    // A user without the right finds its control disabled; the others stay usable.
    void rightsDisableTheirControls_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("backup") << 3;
        QTest::newRow("alarm linkage") << 6;
        QTest::newRow("e-map") << 7;
    }
    void rightsDisableTheirControls()
    {
        QFETCH(int, missing);
        // Bit n of the mask is right n. For missing = 3 it is 0xFF without 0x08, which is 0xF7, so
        // just the backup right is absent.
        QVERIFY(LoadOtherUser(m_dir, QStringLiteral("op%1").arg(missing), 0xFF & ~(1 << missing)));
        // The widget from init() was built under the previous user, so a new one is needed to meet
        // this user's rights.
        m_tools = std::make_unique<CToolsWidget>();
        CToolsMoreWidget* more = openMore();
        QCOMPARE(more->form().m_btnEmap->isEnabled(), missing != 7);
        QCOMPARE(more->form().m_btnAlarm->isEnabled(), missing != 6);
        QCOMPARE(more->form().m_btnStoragePlan->isEnabled(), missing != 3);
        m_tools.reset();
        // The user is shared by the whole run; the administrator has to be back before the next
        // row or test.
        QVERIFY(LoadAdmin());
    }
};

QTEST_MAIN(tst_ToolsWidget)
#include "tst_ToolsWidget.moc"
