// The plan pages end to end, in one process under a real X display: the demo account logs in and
// the business tab opens the business page with its storage-plan and monitoring-plan sections; a
// storage plan made with the device tree and the week table is saved and reaches the backup
// program as a restart; a monitoring task built by dropping channels into two windows is saved,
// found again after the client restarts, locked while it runs, and played by the plan runner in
// the live panes.
#include "E2eClient.h"
#include "tests/common/TestPort.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "data/CXmlBackUpManager.h"
#include "data/CXmlBackupPeriodTimeManager.h"
#include "data/XMLMonitorScheme.h"
#include "device/CProjectCommandHandler.h"
#include "tests/common/DeviceTreeNodes.h"
#include "ui/liveview/CLiveHandleBridge.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CMonitorPlanTable.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/plans/CMonitorTaskList.h"
#include "ui/plans/CStorePlanPage.h"
#include "ui/plans/CStorePlanTable.h"
#include "ui/plans/CTimeSect.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyListItem.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"
#include "widgets/CPushButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace
{
constexpr int kRecorder = 10; // "Front Recorder", 4 channels
constexpr int kCamera = 11;   // "Gate Camera", an IPC

using DeviceTreeNodes::FindNode;

quint16 FreePort()
{
    return TestPort::Free();
}

// A file that cannot be opened reads as empty, which lets a test poll for a file that another
// process has yet to write.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists one window's channels as "device:channel:stream:span" texts, so a whole window can be
// compared at once; "11:0:1:10" is the camera's channel 0 on stream 1 with a span of 10. The
// window index counts from 0 here, while the editor's WindowTable counts from 1. A null task or an
// absent window gives an empty list, so check the task and its window count before reading an
// empty result as a window without channels.
QStringList Channels(XMLTask* task, int window)
{
    QStringList out;
    XMLWindow* w = task ? task->GetWindow(window) : nullptr;
    for (XMLChannel* c = w ? w->GetFirstChannel() : nullptr; c; c = w->GetNextChannel())
    {
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(c->m_devId)
                   .arg(c->m_channelNo)
                   .arg(c->m_subStream)
                   .arg(c->m_timeSpan);
    }
    return out;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and they build on each other: the storage
// plan and the task "Patrol" saved by the first two are carried into the restart, and the last two
// use that same task in the restarted client. Moving a slot, or running a later one alone, takes
// away what it starts from.
class tst_PlansEndToEnd : public QObject
{
    Q_OBJECT

private:
    bool start(const QStringList& userFiles = {});
    // The business tab, through its button; the page opens its first section.
    CBusManagePage* openBusinessPage();
    CBusManagePage* page() const
    {
        return qobject_cast<CBusManagePage*>(m_client->Main()->Page(CMainWidget::PageBusiness));
    }
    bool dropInto(CMonitorPlanWidget* editor, int window, const QList<QPair<int, int>>& channels);

    std::unique_ptr<E2eClient> m_client;
    QTemporaryDir m_keep; // what outlives a run: the backup program's record, the saved plans
    // The file the backup program is told to record to; it lies in m_keep, so its path stays the
    // same when the client restarts.
    QString m_record;
    // The text keys of the questions asked so far, in order. A test clears it just before the step
    // whose questions it checks.
    QStringList m_asked;
    // The reply to each question. The hook reads it when the question comes, so a test sets it
    // before the click that asks.
    int m_answer = 1;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storagePlanIsSavedAndTheBackupProgramRestarted();
    void monitoringTaskIsSavedFromDropsIntoTwoWindows();
    void monitoringTaskIsShownAgainAfterARestart();
    void runningTaskIsRefusedForEditing();
    void planRunnerPlaysTheTaskInTheLivePanes();
};

// Builds a client and starts it with the plan pages registered and the backup program enabled. The
// given files are put into its user folder, which is how a restart gets back what the earlier run
// saved. On failure the reason is logged and false returned, with m_client still set so that the
// cleanup can stop it.
bool tst_PlansEndToEnd::start(const QStringList& userFiles)
{
    m_client = std::make_unique<E2eClient>();
    E2eClient::Options options;
    options.userFiles = userFiles;
    options.beforeWindow = [] { PlanPages::Register(); };
    const quint16 port = FreePort();
    // A local copy, so that the options lambda holds its own port and path and does not depend on
    // this object.
    const QString record = m_record;
    options.windowOptions = [port, record](CMainWidget::Options& o)
    {
        o.startBackup = true;
        o.backupProgram = QStringLiteral(VISTREL_RUN_DIR "/bin/Druvet");
        o.backupPort = port;
        o.backupArguments = {QStringLiteral("--record=") + record};
    };
    if (!m_client->Start(options))
    {
        qWarning() << m_client->Error();
        return false;
    }
    // Questions are answered at once in place of a dialog waiting for the operator, so a simulated
    // click returns with its questions already in m_asked.
    UiSeams::SetAskHook(
        [this](const UiSeams::Question& q)
        {
            m_asked << q.textKey;
            return m_answer;
        });
    return true;
}

// Returns null both when the page is absent or of another type and when its window is not exposed
// in time, so callers need only one check.
CBusManagePage* tst_PlansEndToEnd::openBusinessPage()
{
    QTest::mouseClick(m_client->Main()->tabpage_BusinessManage, Qt::LeftButton);
    CBusManagePage* business = page();
    return business && QTest::qWaitForWindowExposed(business) ? business : nullptr;
}

// Drops channels, given as device and channel number pairs, into a window's table, counting
// windows from 1. The result tells only whether the table took the drop event: a locked task's
// table returns true and still adds no row, so callers must look at the rows as well.
bool tst_PlansEndToEnd::dropInto(CMonitorPlanWidget* editor, int window,
                                 const QList<QPair<int, int>>& channels)
{
    // The drag the channel tree starts: its model's records of the dragged channel rows.
    QModelIndexList indexes;
    for (const auto& ch : channels)
    {
        indexes << FindNode(editor->treeView->model(), NODE_CHANNEL, ch.first, ch.second);
    }
    // mimeData hands its result to the caller, who must delete it; the pointer keeps it alive
    // until DropData has returned.
    std::unique_ptr<QMimeData> data(editor->treeView->model()->mimeData(indexes));
    return editor->WindowTable(window)->DropData(data.get(), editor->treeView);
}

void tst_PlansEndToEnd::initTestCase()
{
    QVERIFY(m_keep.isValid());
    m_record = m_keep.filePath(QStringLiteral("druvet-record.txt"));
    QVERIFY(start());
    // The storage test expects a restart line to reach the backup program, so that program has to
    // be running before any test begins.
    QVERIFY(E2eClient::WaitFor([this] { return m_client->Main()->BackupClient().IsRunning(); }));
}

// This also runs after a test that stopped halfway, so it undoes what such a test may leave: a
// running plan, the live operations and the running-task mark. The runner is stopped before its
// handler is released, and the client is stopped before the device list model goes, in the same
// order as in the restart test.
void tst_PlansEndToEnd::cleanupTestCase()
{
    if (CProjectCommandHandler* handler = CProjectCommandHandler::GetInstance())
    {
        handler->Runner()->Stop();
        handler->SetLiveOperations(nullptr, nullptr);
    }
    CProjectCommandHandler::ReleaseInstance();
    CAppContext::GetInstance()->m_tourRunning = 0;
    CAppContext::GetInstance()->m_tourName = QString();
    if (m_client)
    {
        m_client->Stop();
    }
    CMyDeviceListModel::ReleaseInstance();
}

void tst_PlansEndToEnd::storagePlanIsSavedAndTheBackupProgramRestarted()
{
    CBusManagePage* business = openBusinessPage();
    QVERIFY(business);
    CStorePlanPage* store = business->StoragePage();
    QVERIFY(store && store->isVisible());

    // A double-click on the camera in the page's device tree.
    CMyFilterTreeView* tree = store->m_TreeDevice;
    const QModelIndex camera = FindNode(tree->model(), NODE_DEVICE, kCamera);
    QVERIFY(camera.isValid());
    // A row under a collapsed parent has an empty visual rectangle, so each ancestor is opened
    // first; without that there would be no point to click.
    for (QModelIndex up = camera.parent(); up.isValid(); up = up.parent())
    {
        tree->expand(up);
    }
    tree->scrollTo(camera);
    QCoreApplication::processEvents();
    const QRect rect = tree->visualRect(camera);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTRY_COMPARE_WITH_TIMEOUT(store->Cameras().size(), 1, E2eClient::kBoundMs);
    // Device, channel and channel type; the same three values are expected again in backup.xml
    // below.
    QCOMPARE(store->Cameras().first(), (CStorePlanPage::CameraEntry{kCamera, 0, 2}));

    // Monday, 08:00 to 12:30, through the day's button and the time section dialog.
    UiSeams::SetExecHook(
        [](QDialog* dialog)
        {
            auto* sect = qobject_cast<CTimeSect*>(dialog);
            if (!sect)
            {
                return 0;
            }
            sect->m_edbeg[0]->setTime(QTime(8, 0));
            sect->m_edend[0]->setTime(QTime(12, 30));
            sect->m_btnOK->click();
            return dialog->result();
        });
    QTest::mouseClick(store->WeekTable()->DayButton(1), Qt::LeftButton);
    // The bars of all days lie in one list, kDaySections for each day, so this index is the first
    // section of day 1, Monday.
    QVERIFY(store->WeekTable()->Bars()[1 * kDaySections].width() > 0);

    m_asked.clear();
    m_answer = 1;
    QTest::mouseClick(store->m_btnSavePlan, Qt::LeftButton);
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Restart the backup progress to use the configure?")});

    // The files are read back with fresh managers, so the checks see what reached the disk and not
    // what the page holds in memory. Load returns 0 on success.
    CXmlBackUpManager backup;
    QCOMPARE(backup.Load((m_client->UserDir() + QStringLiteral("/backup.xml")).toUtf8().constData()), 0);
    QCOMPARE(backup.ChannelCount(), 1);
    CXmlBackupChannel* channel = backup.FirstChannel();
    QCOMPARE(channel->m_devId, kCamera);
    QCOMPARE(channel->m_channelNo, 0);
    QCOMPARE(QByteArray(channel->m_name), QByteArray("Channel0"));
    QCOMPARE(channel->m_channelType, 2);

    CXmlBackupPeriodTimeManager periods;
    QCOMPARE(periods.Load((m_client->UserDir() + QStringLiteral("/backupPeriod.xml")).toUtf8().constData()),
             0);
    QCOMPARE(periods.Weeks().size(), 7);
    // All seven days are written, including those without a section; only day 1 has a period.
    for (int day = 0; day < 7; ++day)
    {
        QCOMPARE(periods.Weeks()[day]->GetWeekNo(), day);
        QCOMPARE(periods.Weeks()[day]->Periods().size(), day == 1 ? 1 : 0);
    }
    const CXmlBackupPeriod* monday = periods.GetWeek(1)->Periods().first();
    QCOMPARE(monday->m_status, 2);
    // Times are seconds since midnight: 08:00 is 28800 and 12:30 is 43200 + 1800 = 45000.
    QCOMPARE(monday->m_startTime, 8 * 3600);
    QCOMPARE(monday->m_endTime, 12 * 3600 + 30 * 60);

    // The backup program received exactly the restart line.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(m_record), QByteArray("qprocess::restart\n"), E2eClient::kBoundMs);
    UiSeams::SetExecHook(nullptr);
}

void tst_PlansEndToEnd::monitoringTaskIsSavedFromDropsIntoTwoWindows()
{
    CBusManagePage* business = openBusinessPage();
    QVERIFY(business);
    business->ToolBox()->setCurrentItem(1);
    CMonitorTaskList* list = business->TaskList();
    CMonitorPlanWidget* editor = business->PlanEditor();
    QVERIFY(list && editor && editor->isVisible());
    const int before = list->count();
    list->newItemButton()->click();
    QCOMPARE(list->count(), before + 1);
    QVERIFY(editor->isEnabled() && editor->IsNewTask());
    editor->TaskNameEdit->clear();
    QTest::keyClicks(editor->TaskNameEdit, QStringLiteral("Patrol"));
    editor->WndNumComboBox->setCurrentIndex(1); // 4 windows
    editor->treeView->expandAll();
    QVERIFY(dropInto(editor, 1, {{kCamera, 0}}));
    // The stream choice applies to the drops that follow it. The camera was dropped before this
    // change and is saved with stream 1, the recorder's two channels after it and are saved with
    // stream 2.
    editor->StreamTypeComboBox->setCurrentIndex(1);
    QVERIFY(dropInto(editor, 2, {{kRecorder, 0}, {kRecorder, 1}}));
    m_asked.clear();
    QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char(','))));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Patrol"));

    XMLMonitorScheme saved;
    QCOMPARE(saved.Load((m_client->UserDir() + QStringLiteral("/MonitorScheme.xml")).toUtf8().constData()),
             0);
    XMLTask* task = saved.GetTaskByName("Patrol");
    QVERIFY(task);
    QCOMPARE(task->GetWindowCount(), 4);
    // The editor's windows 1 and 2 are windows 0 and 1 in the file. The count of 4 checked above
    // shows that window 2 exists, so its empty list means it has no channels.
    QCOMPARE(Channels(task, 0), QStringList{QStringLiteral("11:0:1:10")});
    QCOMPARE(Channels(task, 1), (QStringList{QStringLiteral("10:0:2:10"), QStringLiteral("10:1:2:10")}));
    QVERIFY(Channels(task, 2).isEmpty());
}

void tst_PlansEndToEnd::monitoringTaskIsShownAgainAfterARestart()
{
    // The client ends and starts again on the files the first run left.
    QStringList carried;
    for (const QString& name : {QStringLiteral("MonitorScheme.xml"), QStringLiteral("backup.xml"),
                                QStringLiteral("backupPeriod.xml")})
    {
        const QString kept = m_keep.filePath(name);
        // QFile::copy does not overwrite an existing file, so an older copy has to go first. The
        // copies are taken before the client stops, while its user folder is still there.
        QFile::remove(kept);
        QVERIFY(QFile::copy(m_client->UserDir() + QLatin1Char('/') + name, kept));
        carried << kept;
    }
    m_client->Stop();
    m_client.reset();
    // The model is a single shared instance that outlives the client; it is released between the
    // runs so that the new client does not get the old one's.
    CMyDeviceListModel::ReleaseInstance();
    QFile::remove(m_record);
    QVERIFY(start(carried));

    CBusManagePage* business = openBusinessPage();
    QVERIFY(business);
    CStorePlanPage* store = business->StoragePage();
    QVERIFY(store);
    QCOMPARE(store->Cameras().size(), 1);
    business->ToolBox()->setCurrentItem(1);
    CMonitorTaskList* list = business->TaskList();
    CMonitorPlanWidget* editor = business->PlanEditor();
    QVERIFY(list && editor);
    int index = -1;
    for (int i = 0; i < list->count(); ++i)
    {
        if (list->itemAt(i)->text() == QStringLiteral("Patrol"))
        {
            index = i;
        }
    }
    QVERIFY(index >= 0);
    QTest::mouseClick(list->itemAt(index), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(editor->TaskNameEdit->text(), QStringLiteral("Patrol"), E2eClient::kBoundMs);
    QCOMPARE(editor->WindowCount(), 4);
    QCOMPARE(editor->WindowTable(1)->RowTexts().size(), 1);
    QCOMPARE(editor->WindowTable(1)->RowTexts().first().first(), QString::number(kCamera));
    QCOMPARE(editor->WindowTable(2)->RowTexts().size(), 2);
    // Channels are stored from 0 and shown from 1, so the recorder's channel 1 reads "2".
    QCOMPARE(editor->WindowTable(2)->RowTexts().at(1).at(CMonitorPlanTable::ColChannel), QStringLiteral("2"));
}

// Starts from the page and the selected "Patrol" that the restart test left open.
void tst_PlansEndToEnd::runningTaskIsRefusedForEditing()
{
    CMonitorTaskList* list = page()->TaskList();
    CMonitorPlanWidget* editor = page()->PlanEditor();
    QVERIFY(list && editor);
    const QString file = m_client->UserDir() + QStringLiteral("/MonitorScheme.xml");
    const QByteArray before = ReadFile(file);
    // The live view's tour list marks the task it starts.
    CAppContext::GetInstance()->m_tourRunning = 1;
    CAppContext::GetInstance()->m_tourName = QStringLiteral("Patrol");
    // Choosing the same row again makes the editor look at the running mark, which was set after
    // the task had been shown.
    list->setCurrentIndex(list->currentIndex());
    QVERIFY(!editor->TablesEditable());
    m_asked.clear();
    editor->treeView->expandAll();
    QVERIFY(dropInto(editor, 3, {{kRecorder, 2}}));
    QVERIFY(editor->WindowTable(3)->RowTexts().isEmpty());
    QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
    // The refused drop and the refused save between them ask the operator twice to stop the task.
    QCOMPARE(m_asked, (QStringList{QStringLiteral("Tip.Please first stop the task!"),
                                   QStringLiteral("Tip.Please first stop the task!")}));
    QCOMPARE(ReadFile(file), before);
}

void tst_PlansEndToEnd::planRunnerPlaysTheTaskInTheLivePanes()
{
    m_client->Main()->intPageMonitor();
    // A one-channel camera shows in the tree without channel rows.
    QVERIFY(E2eClient::WaitFor([this]
                               { return m_client->Online(kRecorder, 4) && m_client->Online(kCamera, 0); }));
    CProjectCommandHandler* handler = CProjectCommandHandler::GetInstance();
    // The runner's thread only posts: the live handle is driven on the user-interface thread.
    handler->SetLiveOperations(
        [](int dev, int channel, int stream, int pane, int purpose, int follows)
        {
            QMetaObject::invokeMethod(
                qApp,
                [=]
                { CLiveHandleBridge::Instance()->OpenVideo(dev, channel, stream, pane, purpose, follows); },
                Qt::QueuedConnection);
        },
        [](int pane, int purpose, bool reused)
        {
            QMetaObject::invokeMethod(
                qApp, [=] { CLiveHandleBridge::Instance()->CloseVideoByWnd(pane, purpose, reused); },
                Qt::QueuedConnection);
        });
    XMLTask* task = CDataCenter::GetInstance()->MonitorScheme()->GetTaskByName("Patrol");
    QVERIFY(task);
    handler->Runner()->SetProject(*task, true);
    handler->Runner()->Start();
    // Pane 0 plays the task's first window and pane 1 its second, which begins with the recorder's
    // channel 0 before turning to channel 1.
    QVERIFY(E2eClient::WaitFor(
        [this] { return m_client->PaneLive(0, kCamera, 0) && m_client->PaneLive(1, kRecorder, 0); }));
    QVERIFY(m_client->WaitVideo(0));
    QVERIFY(m_client->WaitVideo(1));
    // The runner stops while the operations are still set, so that what it asks of the live view
    // on stopping can be posted. The mark cleared afterwards is the one the previous test set by
    // hand.
    handler->Runner()->Stop();
    handler->SetLiveOperations(nullptr, nullptr);
    CAppContext::GetInstance()->m_tourRunning = 0;
    CAppContext::GetInstance()->m_tourName = QString();
}

QTEST_MAIN(tst_PlansEndToEnd)
#include "tst_PlansEndToEnd.moc"
