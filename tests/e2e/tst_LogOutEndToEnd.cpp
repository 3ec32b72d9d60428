// An operator's session up to the log-out, end to end on the demo tree with the real sound: a
// local recording is made and indexed; the demo's alarm linkage opens both linked videos in the
// pop-up, plays the alarm sound and takes a snapshot, whose clean-up request leaves the recording
// alone; the pop-up is closed, a recording is played back, and the operator logs out. The shut-down
// and the process's end run clean (the sanitizers watch them), and after the restart the recording
// is still on disk with its index row.
#include "E2eClient.h"

#include "app/AppQueueRecords.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CConfigureHandle.h"
#include "device/CRealPlayHandle.h"
#include "panegrid/CTessel.h"
#include "panegrid/TesselGlobal.h"
#include "sim/simdevice/SimHub.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/alarms/CAlarmVideoDlg.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/COpratingCell.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "ui/playback/PlaybackPages.h"
#include "widgets/CPictureButton.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <ctime>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;

QVariant IniValue(const QString& path, const QString& key)
{
    return QSettings(path, QSettings::IniFormat).value(key);
}

bool AutoLoginSaved()
{
    return IniValue(CDataCenter::GetInstance()->GlobalConfigPath(), QStringLiteral("Login/AutoLogin"))
               .toInt() == 1;
}
constexpr int kFront = 10; // Front Recorder: the demo's alarms come from its first channel and input
constexpr int kGate = 11;  // Gate Camera: linked by both of the demo's alarms
constexpr int kHall = 15;  // Hall Recorder: recordings of every type
constexpr int kRecordedChannel = 3;
constexpr int kOffice = 16; // Office Recorder: a Marq device, whose plugin writes channel names
const char* const kOfficeAddress = "192.168.1.71";
const char* const kFrontAddress = "192.168.1.64";
} // namespace

class tst_LogOutEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_first;
    E2eClient m_restarted;
    QTemporaryDir m_indexDir;
    std::unique_ptr<CStorageIndex> m_index;
    QString m_recording;
    QStringList m_warned;   // texts of the messages shown
    int m_logOutAnswer = 1; // the operator's answer to the log-out question: 1 OK, 0 Cancel

    CAlarmNoticeWidget* NoticeCentre() const
    {
        return qobject_cast<CAlarmNoticeWidget*>(m_first.Main()->Page(CMainWidget::PageAlarmNotice));
    }
    CAlarmVideoDlg* PopUp() const
    {
        return qobject_cast<CAlarmVideoDlg*>(m_first.Main()->Page(CMainWidget::PageAlarmVideo));
    }
    static int PlaybackPaneKind(int pane)
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        return context->PlaybackPane(pane)->nPlayType;
    }
    // The index rows of the local recordings of that channel made during the test.
    static int IndexedRecordings(CStorageIndex& index, int channel, QString* path = nullptr)
    {
        Record_Query_Cond cond{};
        cond.deviceId = kFront;
        cond.channel = channel;
        cond.recordType = 4;
        cond.startTime = qint32(QDateTime::currentSecsSinceEpoch() - 3600);
        cond.endTime = qint32(QDateTime::currentSecsSinceEpoch() + 3600);
        cond.maxCount = 4;
        Record_File_Info found[4] = {};
        const int n = index.QueryFiles(cond, found, 4);
        if (n > 0 && path)
        {
            *path = TextOfField(found[0].fileName, sizeof found[0].fileName);
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        // An operator's zone far from UTC, with a half-hour offset; VISTREL_TEST_TZ, when set, is
        // taken instead, so that a run can put this test's local clock where it likes (just before
        // or after midnight: scripts/at-midnight.sh). Set before the simulated devices load their
        // file, which lays out the recordings on the days of the zone in force.
        const QByteArray zone = qgetenv("VISTREL_TEST_TZ");
        qputenv("TZ", zone.isEmpty() ? QByteArray("IST-5:30") : zone);
        tzset();
        simdev::SimHub::Instance().SetAlarmSchedule({}); // the test raises the demo's alarms itself
        // The simulated devices keep what is written to them over the restart, as the demo's do.
        QVERIFY(m_indexDir.isValid());
        simdev::SimHub::Instance().SetStateFile(
            m_indexDir.filePath(QStringLiteral("SimDevicesState.txt")).toStdString());
        E2eClient::Options options;
        options.beforeWindow = []
        {
            AlarmPages::Register();
            PlaybackPages::Register();
        };
        options.afterWindow = [this](CMainWidget*)
        {
            // Questions are answered; the sound is the real one.
            UiSeams::SetAskHook(
                [this](const UiSeams::Question& q)
                {
                    m_warned << q.textKey;
                    return q.textKey == QLatin1String("Tip.Are you sure to Logout?") ? m_logOutAnswer : 1;
                });
        };
        QVERIFY2(m_first.Start(options), qPrintable(m_first.Error()));
        QVERIFY(PopUp());

        // The recording index in a folder of the test, kept over the restart, with the
        // clean-up rules of the program and the real free space of the drive.
        m_index = std::make_unique<CStorageIndex>(m_indexDir.filePath(QStringLiteral("StoryageInfo.db")),
                                                  QStringLiteral("LogOutE2eIndex"));
        QVERIFY(m_index->IsOpen());
        const StorageSettings storage = CDataCenter::GetInstance()->SettingsCopy().Storage;
        m_index->SetFoldersSource(
            [storage]
            {
                StorageFolders folders;
                folders.manualRecordPath = storage.HandleRecordPath;
                folders.picturePath = storage.PicturePath;
                folders.minFreeMb = storage.MiniLimitSpace;
                return folders;
            });
        CRealPlayHandle::GetInstance()->SetStorageHooks(
            [this](const Record_File_Info& info) { m_index->AddFile(info); },
            [this](int which, quint64 reserveMiB, CRealPlayHandle::RoomAnswer answer)
            { m_index->StartCleanup(which, false, reserveMiB, std::move(answer)); });
    }

    void cleanupTestCase()
    {
        CRealPlayHandle::GetInstance()->SetStorageHooks({}, {});
        m_restarted.Stop();
        m_first.Stop();
        m_index.reset();
        simdev::SimHub::Instance().SetStateFile({});
    }

    void aLiveRecordingIsIndexedWhenItStops()
    {
        // Online in the store and shown so in the tree: the devices log in at once, and the tree
        // hears of it a moment later.
        QVERIFY(E2eClient::WaitFor(
            [this]
            {
                CDataCenter* data = CDataCenter::GetInstance();
                return data->GetDeviceStatus(kFront) == 2 && data->GetDeviceStatus(kGate) == 2 &&
                       m_first.ChannelItem(kFront, kRecordedChannel);
            }));
        QVERIFY(m_first.DoubleClickChannel(kFront, kRecordedChannel));
        QVERIFY(m_first.WaitVideo(0));
        CTessel* grid = m_first.Screen()->grid();
        CDataCenter* data = CDataCenter::GetInstance();
        const QString key = QStringLiteral("%1:%2").arg(kFront).arg(kRecordedChannel);
        grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        QVERIFY(E2eClient::WaitFor([&] { return data->IsChannelRecording(key); }));
        const QString folder = data->Settings().Storage.HandleRecordPath;
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Size);
                return !files.isEmpty() && files.first().size() > 4096;
            }));
        grid->slot_OnWndBtnClicked(0, BTN_STOP_RECORD);
        QVERIFY(E2eClient::WaitFor(
            [&] { return IndexedRecordings(*m_index, kRecordedChannel, &m_recording) == 1; }));
        QVERIFY(QFileInfo(m_recording).size() > 4096);
    }

    // Both alarms of the demo open both linked videos, sound the alarm and take a snapshot, which
    // costs no recording on a drive with space.
    void theDemoAlarmsOpenBothLinkedVideos_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("snapshot");
        QTest::newRow("motion") << int(simdev::AlarmKind::Motion) << false;
        QTest::newRow("alarm input") << int(simdev::AlarmKind::AlarmInput) << true;
    }
    void theDemoAlarmsOpenBothLinkedVideos()
    {
        QFETCH(int, kind);
        QFETCH(bool, snapshot);
        const QDir pictures(CDataCenter::GetInstance()->Settings().Storage.PicturePath);
        const qsizetype taken = pictures.entryList(QDir::Files).size();
        m_first.Main()->slot_ShowAlarmTessel();
        QVERIFY(QTest::qWaitForWindowExposed(PopUp()));
        QVERIFY(E2eClient::RaiseAlarm(kFrontAddress, simdev::AlarmKind(kind), true));
        QVERIFY(E2eClient::WaitFor(
            []
            { return E2eClient::AlarmPaneShows(0, kGate, 0) && E2eClient::AlarmPaneShows(1, kFront, 1); }));
        if (snapshot)
        {
            QVERIFY(E2eClient::WaitFor([&] { return pictures.entryList(QDir::Files).size() > taken; }));
        }
        QVERIFY(E2eClient::RaiseAlarm(kFrontAddress, simdev::AlarmKind(kind), false));
        // The alarm centre lists it under its type, and the log search finds it there with the
        // search panel's own day range and the same type, device and channel.
        CAlarmNoticeWidget* centre = NoticeCentre();
        const int filter = kind == int(simdev::AlarmKind::Motion) ? 0 : 1;
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                centre->slot_ChangeBtnSelect(filter);
                return centre->m_tableAlarm->rowCount() >= 1;
            }));
        const QString listed = centre->m_tableAlarm->item(0, 1)->text();
        QVERIFY2(listed.contains(QStringLiteral("Front Recorder")), qPrintable(listed));
        // The alarm's own day, from the time its notice carries (the time the log keeps): an
        // alarm raised before midnight and looked for after it lies on the day before.
        AlarmNoticeEntry notice;
        QVERIFY(CAppContext::GetInstance()->FindAlarmNotice(
            centre->m_tableAlarm->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toInt(), notice));
        QCOMPARE(notice.nDevId, kFront);
        const QDate alarmDay = QDateTime::fromSecsSinceEpoch(notice.nTime).date();
        centre->slot_ChangeBtnSelect(5);
        // The panel's range is the day the window opened; when the test has run over midnight
        // since, the operator picks the alarm's day.
        if (centre->m_timeBeg->date() != alarmDay)
        {
            centre->m_timeBeg->setDateTime(QDateTime(alarmDay, QTime(0, 0, 0)));
            centre->m_timeEnd->setDateTime(QDateTime(alarmDay, QTime(23, 59, 59)));
        }
        centre->m_cmbAlarmType->setCurrentIndex(centre->m_cmbAlarmType->findData(filter == 0 ? 1 : 0));
        centre->m_cmbDevice->setCurrentIndex(centre->FindDeviceItem(kFront));
        centre->slot_cmbDevChange(centre->m_cmbDevice->currentIndex());
        centre->m_cmbChannel->setCurrentIndex(centre->m_cmbChannel->findData(0));
        m_warned.clear();
        QTest::mouseClick(centre->m_btSearch, Qt::LeftButton);
        QVERIFY2(centre->m_tableAlarm->rowCount() >= 1, qPrintable(m_warned.join(QLatin1Char('|'))));
        QVERIFY(m_warned.isEmpty());
        QVERIFY2(QFileInfo::exists(m_recording), qPrintable(m_recording));
        QCOMPARE(IndexedRecordings(*m_index, kRecordedChannel), 1);
        // The operator stops both videos and closes the pop-up.
        for (int pane : {0, 1})
        {
            PopUp()->slot_OnWndBtnClicked(pane, BTN_STOP);
        }
        QVERIFY(
            E2eClient::WaitFor([] { return E2eClient::AlarmPaneIdle(0) && E2eClient::AlarmPaneIdle(1); }));
        PopUp()->close();
        QVERIFY(E2eClient::WaitFor([this] { return !PopUp()->isVisible(); }));
    }

    void aRecordingPlaysBack()
    {
        auto* dlg = qobject_cast<CPlayBackDlg*>(m_first.Main()->Page(CMainWidget::PagePlayback));
        QVERIFY(dlg);
        QTest::mouseClick(m_first.Main()->tabpage_PlayBack, Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([dlg] { return dlg->isVisible(); }));
        CDevRecordSearchWidget* panel = dlg->DeviceRecordPanel();
        QVERIFY(E2eClient::WaitFor(
            [panel] {
                return panel->FindDeviceItem(kHall, 1) && panel->FindDeviceItem(kHall, 1)->childCount() == 2;
            }));
        panel->m_deviceTree->expandAll();
        panel->m_calendar->setSelectedDate(E2eClient::RecordingDay());
        QCheckBox* box = panel->CheckBoxOf(panel->ChannelItem(kHall, 0));
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        panel->m_cmbsearchtype->setCurrentIndex(3); // alarm recordings
        QSignalSpy done(panel, &CDevRecordSearchWidget::sig_EnableSearch);
        QTest::mouseClick(panel->m_btnSearch, Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor(
            [&] { return !done.isEmpty() && dlg->ResultFrame()->m_tableWidget->rowCount() > 0; }));
        dlg->Grid()->SetActiveWnd(0);
        dlg->slot_ShowSearchResult();
        auto* cell = qobject_cast<COpratingCell*>(dlg->ResultFrame()->m_tableWidget->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([] { return PlaybackPaneKind(0) == 2; }));
    }

    // The operator renames a channel (the editor's OK, whose road the side panel's test walks).
    void aChannelRenamedIsKeptByTheDevice()
    {
        QVERIFY(E2eClient::WaitFor([this] { return m_first.Online(kOffice, 4); }));
        RZ_CHANNELNAME_CFG names{};
        QCOMPARE(CDataCenter::GetInstance()->GetChannelConfig(kOffice, &names), 0);
        CopyTextField(names.entries[0].name, sizeof names.entries[0].name, QStringLiteral("Lobby"));
        CConfigureHandle::GetInstance()->SetChannelName(kOffice, names);
        QVERIFY(E2eClient::WaitFor(
            [] {
                return E2eClient::MarqChannelNames(kOfficeAddress, 8000, 4).value(0) ==
                       QLatin1String("Lobby");
            }));
    }

    // The key menu's Log out with automatic login on: Cancel leaves it on, in the settings and in
    // their file; OK turns it off before the close, so that the client started again waits at the
    // login dialog.
    void aCancelledLogOutKeepsAutomaticLogin()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        data->Settings().Basic.AutoLogin = true;
        QVERIFY(data->SaveConfig());
        QVERIFY(AutoLoginSaved());
        QAction logOut;
        logOut.setData(CMainWidget::MENU_LOGOUT);
        m_logOutAnswer = 0;
        m_warned.clear();
        m_first.Main()->slot_ButtonClick(&logOut);
        QCOMPARE(m_warned, QStringList{QStringLiteral("Tip.Are you sure to Logout?")});
        QVERIFY(data->Settings().Basic.AutoLogin);
        QVERIFY(AutoLoginSaved());
        QVERIFY(!CAppContext::GetInstance()->m_closing.load());
    }

    // The log-out (with the playback still running) ends the window and everything it started; the
    // client comes up again on the same folders and the recording is there with its row.
    void logOutAndRestartKeepTheRecording()
    {
        const QString settings = CDataCenter::GetInstance()->GlobalConfigPath();
        QAction logOut;
        logOut.setData(CMainWidget::MENU_LOGOUT);
        m_logOutAnswer = 1;
        m_first.Main()->slot_ButtonClick(&logOut);
        QVERIFY(CAppContext::GetInstance()->m_restart.load());
        QCOMPARE(IniValue(settings, QStringLiteral("Login/AutoLogin")).toInt(), 0);
        m_first.Stop();
        CRealPlayHandle::GetInstance()->SetStorageHooks({}, {});

        // A new process starts its simulated devices afresh from the device file.
        simdev::SimHub& hub = simdev::SimHub::Instance();
        hub.ClearDevices();
        QVERIFY(hub.LoadFile(simdev::SimHub::DeviceFilePath()));
        hub.SetAlarmSchedule({});
        QVERIFY2(m_restarted.Start(), qPrintable(m_restarted.Error()));
        // The renamed channel comes back with its name, in the tree and in a pane's title.
        QVERIFY(E2eClient::WaitFor([this] { return m_restarted.Online(kOffice, 4); }));
        QVERIFY(E2eClient::WaitFor(
            [this] { return m_restarted.ChannelItem(kOffice, 0)->text(0) == QLatin1String("Lobby"); }));
        QVERIFY(m_restarted.DoubleClickChannel(kOffice, 0));
        QVERIFY(E2eClient::WaitFor(
            []
            {
                CAppContext* context = CAppContext::GetInstance();
                QMutexLocker lock(&context->PaneMutex());
                const CPlayWndInfo* pane = context->FindLivePane(kOffice, 0);
                return pane && pane->strName == QLatin1String("Office Recorder:Lobby");
            }));
        m_index.reset();
        CStorageIndex reopened(m_indexDir.filePath(QStringLiteral("StoryageInfo.db")),
                               QStringLiteral("LogOutE2eIndexReopened"));
        QCOMPARE(IndexedRecordings(reopened, kRecordedChannel), 1);
        QVERIFY(QFileInfo(m_recording).size() > 4096);
    }
};

QTEST_MAIN(tst_LogOutEndToEnd)
#include "tst_LogOutEndToEnd.moc"
