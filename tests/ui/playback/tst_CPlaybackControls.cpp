// The playback controls: the pane and tool-bar buttons alone and in multi-play, the names of
// snapshots and clips under a fixed clock, the layouts of a time-line start, and the local file
// chooser.
#include "PlaybackTestEnv.h"

#include "panegrid/CTessel.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CPlayBackDlg.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

using namespace PlaybackTest;

namespace
{
// Drives a CPlayBackDlg through its slots and reads the outcome in three places: the pane records
// of CAppContext, the messages held by the Catcher, and the files under a temporary directory. The
// store and the storage folders are set up once for the whole run, while the panes, the catcher
// and the dialog are renewed around each test. Tests put a pane into a state either by writing its
// record directly or by really starting a two-channel playback. The clock hook returns kNow, which
// is why the expected names contain 20240301_080509.
const QDateTime kNow(QDate(2024, 3, 1), QTime(8, 5, 9));

// Writes the record of one pane directly, so a test gets a pane that looks busy without any
// playback being started. It takes the pane lock itself, so call it outside a block that already
// holds that lock.
void SetPane(int index, int kind, int devId, int channel, bool byTime, int playId = 0)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    CPlayWndInfo* pane = context->PlaybackPane(index);
    pane->nPlayType = kind;
    pane->nDevID = devId;
    pane->nChannel = channel;
    pane->bTimeBar = byTime;
    pane->nPlayID = playId;
    // Status 1 is the running state: the pause test sees 1 become 2, and 2 go back to 1.
    pane->nPlayStatus = 1;
}

// Reads one int member of a pane through a member pointer and returns a copy, so the lock is
// released before the caller compares. Members of other types need their own locked read.
int Field(int index, int CPlayWndInfo::*field)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    return context->PlaybackPane(index)->*field;
}
} // namespace

class PlaybackControlsTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run. A file left behind by one test could push a later name to
    // its "_2" form, so tests that create files remove them.
    QTemporaryDir m_dir;
    std::unique_ptr<Catcher> m_catch;
    std::unique_ptr<CPlayBackDlg> m_dlg;

    // Plays two channels of device 6 by time in panes 0 and 1, as a time-line start does.
    void StartTwoByTime()
    {
        std::vector<NetPlayInfo> list(2);
        for (int i = 0; i < 2; ++i)
        {
            list[size_t(i)].deviceId = 6;
            list[size_t(i)].channel = i;
            list[size_t(i)].paneIndex = i;
            list[size_t(i)].rangeStart = qint32(kNow.toSecsSinceEpoch());
            // The range is one hour, in whole seconds since the epoch.
            list[size_t(i)].rangeEnd = list[size_t(i)].rangeStart + 3600;
        }
        CPlaybackHandle::GetInstance()->StartPlaybackList(list);
        // Drops the messages caused by the start itself, so a test counts just those that follow
        // its own button click.
        m_catch->Clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(LoadStore(m_dir));
        StorageSettings& storage = CDataCenter::GetInstance()->Settings().Storage;
        storage.PicturePath = m_dir.filePath(QStringLiteral("pictures"));
        storage.HandleRecordPath = m_dir.filePath(QStringLiteral("clips"));
    }
    // The catcher is in place before the dialog is built, and the panes are reset before either,
    // so nothing from the previous test is counted.
    void init()
    {
        ResetPanes();
        m_catch = std::make_unique<Catcher>();
        UiSeams::SetClockHook([] { return kNow; });
        m_dlg = std::make_unique<CPlayBackDlg>(nullptr);
    }
    void cleanup()
    {
        // Playback stops while the dialog and the catcher still exist; the dialog then goes before
        // the catcher, the reverse of the order in init.
        CPlaybackHandle::GetInstance()->StopAllPane();
        m_dlg.reset();
        m_catch.reset();
        ResetPanes();
    }

    // Kind 1 asks for a snapshot and kind 2 for a clip; pane kind 2 plays from a device and 3 a
    // local file. Format 0 or 1 gives jpg or bmp for a snapshot, h264 or avi for a clip. An empty
    // name means that the call must return false.
    void fileNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("paneKind");
        QTest::addColumn<int>("devId");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("snapshot of a local file")
            << 1 << 3 << 0 << 0 << 0 << 0 << QStringLiteral("pictures/WndNo_0CapTime_20240301_080509.jpg");
        // Channels are counted from one in the name and panes from zero: channel 0 in pane 2 gives
        // Door_1_2.
        QTest::newRow("snapshot of a device")
            << 1 << 2 << 5 << 0 << 2 << 0 << QStringLiteral("pictures/Door_1_2CapTime_20240301_080509.jpg");
        QTest::newRow("bmp snapshot")
            << 1 << 2 << 5 << 0 << 2 << 1 << QStringLiteral("pictures/Door_1_2CapTime_20240301_080509.bmp");
        // Channel 3 in pane 1 gives Door_4_1, and the "Net_" prefix marks a clip taken from a
        // device.
        QTest::newRow("clip of a playback by time")
            << 2 << 2 << 5 << 3 << 1 << 1
            << QStringLiteral("clips/Net_Door_4_1_StartTime_20240301_080509.avi");
        QTest::newRow("clip of a local file")
            << 2 << 3 << 0 << 0 << 4 << 0
            << QStringLiteral("clips/Local_WndNo_4_StartTime_20240301_080509.h264");
        // The closing _2_0 is channel 1 counted from one, then pane 0; what stands before it is
        // the device name in a form a file name can carry.
        QTest::newRow("unsafe device name")
            << 1 << 2 << 9 << 1 << 0 << 0
            << QStringLiteral("pictures/Gate_Main_ _1__2_0CapTime_20240301_080509.jpg");
        // Device 4242 has no name to build from, so the call has to fail, not fall back to some
        // other name.
        QTest::newRow("unknown device") << 1 << 2 << 4242 << 0 << 0 << 0 << QString();
        QTest::newRow("other kind") << 5 << 3 << 0 << 0 << 0 << 0 << QString();
    }
    void fileNames()
    {
        QFETCH(int, kind);
        QFETCH(int, paneKind);
        QFETCH(int, devId);
        QFETCH(int, channel);
        QFETCH(int, pane);
        QFETCH(int, format);
        QFETCH(QString, name);
        SetPane(pane, paneKind, devId, channel, true);
        QString path;
        QCOMPARE(m_dlg->MakeRecordFileName(kind, pane, path, format), !name.isEmpty());
        if (!name.isEmpty())
        {
            QCOMPARE(path, m_dir.filePath(name));
            // The call creates the file as well as naming it, which reserves the name; the second
            // call below depends on that.
            QVERIFY(QFileInfo(path).isFile());
            // Within the same second the next name is numbered, and the first file stays.
            QString next;
            QVERIFY(m_dlg->MakeRecordFileName(kind, pane, next, format));
            // The number goes before the extension: "x_080509.jpg" is followed by
            // "x_080509_2.jpg".
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            QCOMPARE(next, m_dir.filePath(name.left(dot) + QStringLiteral("_2") + name.mid(dot)));
            QVERIFY(QFileInfo(path).isFile());
            // Both files go, because the clock stands still and the directory is shared: the same
            // name asked for later would otherwise come back numbered.
            QVERIFY(QFile::remove(path) && QFile::remove(next));
        }
    }

    // A device's name is its name in the file's: a "%1" in it is not taken for a place of the
    // channel or the pane.
    void fileNameKeepsTheDeviceNameAsItIs()
    {
        EditDevice(5, [](DEVICE_INFO& d)
                   { CopyTextField(d.DevName, sizeof d.DevName, QStringLiteral("Door%1%2")); });
        // A failed check returns from the test at once, so the name is put back by a guard; other
        // tests expect device 5 to be called "Door".
        const auto restore = qScopeGuard(
            []
            {
                EditDevice(5, [](DEVICE_INFO& d)
                           { CopyTextField(d.DevName, sizeof d.DevName, QStringLiteral("Door")); });
            });
        SetPane(2, 2, 5, 0, true);
        QString path;
        QVERIFY(m_dlg->MakeRecordFileName(1, 2, path, 0));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Door%1%2_1_2CapTime_20240301_080509.jpg"));
        QFile::remove(path);
    }

    // A snapshot or clip the pane cannot give (no picture decoded) leaves no empty file behind.
    void captureThatTakesNothingLeavesNoFile_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("folder");
        QTest::newRow("snapshot") << int(BTN_CAPTURE) << QStringLiteral("pictures");
        QTest::newRow("clip") << int(BTN_RECORD) << QStringLiteral("clips");
    }
    void captureThatTakesNothingLeavesNoFile()
    {
        QFETCH(int, button);
        QFETCH(QString, folder);
        // The pane claims to play a local file, but no playback was started, so there is no
        // picture to take.
        SetPane(0, 3, 0, 0, false);
        const QDir files(m_dir.filePath(folder));
        // Listing the folder before and after keeps the test independent of files that other tests
        // may have left there.
        const QStringList before = files.entryList(QDir::Files);
        m_dlg->slot_BtnClicked(0, Btn_type_EX(button));
        QCOMPARE(files.entryList(QDir::Files), before);
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        QVERIFY(!CAppContext::GetInstance()->PlaybackPane(0)->bRecording);
    }

    // The pane finds its series through the play id: 777 is both the registry key and the pane's
    // nPlayID. The decoder type 4 of that series then becomes the leading "4_" of the name.
    void clipNameCarriesTheSeriesDecoder()
    {
        Series_Play_Info_t series;
        series.decodeType = 4;
        CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(777, series);
        SetPane(0, 2, 5, 0, false, 777);
        QString path;
        QVERIFY(m_dlg->MakeRecordFileName(2, 0, path, 0));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("4_Net_Door_1_0_StartTime_20240301_080509.h264"));
        QFile::remove(path);
        CPlaybackRegistry::GetInstance()->EraseSeriesPlayInfo(777);
    }

    void layoutCounts_data()
    {
        QTest::addColumn<int>("panes");
        QTest::addColumn<int>("layout");
        // Indexed by n - 1. The result is the smallest of the layouts 1, 4, 6, 8 and 9 that holds
        // n panes: 5 panes need 6, and 7 need 8.
        const int expected[] = {1, 4, 4, 4, 6, 6, 8, 8, 9};
        for (int n = 1; n <= 9; ++n)
        {
            QTest::newRow(qPrintable(QString::number(n))) << n << expected[n - 1];
        }
    }
    void layoutCounts()
    {
        QFETCH(int, panes);
        QFETCH(int, layout);
        QCOMPARE(CPlayBackDlg::LayoutFor(panes), layout);
    }

    // Goes the whole way from the panel's check boxes to the start messages: three channels of
    // device 6 are checked, a day is chosen, and the start has to give one message per channel.
    void timeLineStartPlaysTheCheckedChannelsInTheirPanes()
    {
        m_dlg->slot_InsertDev(6, 0);
        CDevRecordSearchWidget* panel = m_dlg->DeviceRecordPanel();
        panel->m_calendar->setSelectedDate(kNow.date());
        panel->m_timeEnd->setTime(QTime(23, 59, 59));
        for (int ch = 0; ch < 3; ++ch)
        {
            panel->CheckBoxOf(panel->ChannelItem(6, ch))->click();
            // Gives each channel a result under its own task id, with one 60-second file that
            // begins at 00:00:01 of the chosen day.
            CPlaybackRegistry::GetInstance()->SetTask(
                8800 + ch, Result({File(6, ch, QDateTime(kNow.date(), QTime(0, 0, 1)), 60, 3)}));
        }
        m_dlg->slot_StartTimePlayback();
        const auto starts = m_catch->Of(MSG_START_PLAYBACK);
        QCOMPARE(starts.size(), 3);
        for (const AppMessage& m : starts)
        {
            QCOMPARE(m.nParam2, 1);
        }
        // Three channels do not fit a single pane, so the grid goes to the next layout, 4.
        QCOMPARE(m_dlg->Grid()->PanesPerPage(), 4);
        QVERIFY(CPlaybackHandle::GetInstance()->IsListPlaying());
        QCOMPARE(Field(2, &CPlayWndInfo::nChannel), 2);
        // The registry is a singleton that outlives this test, so its entries are taken out again.
        for (int ch = 0; ch < 3; ++ch)
        {
            CPlaybackRegistry::GetInstance()->EraseTask(8800 + ch);
        }
    }

    void pauseActsOnEachPaneInMultiPlay()
    {
        StartTwoByTime();
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            // Puts the two panes in opposite states, which shows that each one toggles from its
            // own state and does not copy the clicked pane.
            context->PlaybackPane(1)->nPlayStatus = 2;
        }
        m_dlg->slot_BtnClicked(0, BTN_PLAY_PAUSE);
        const auto pauses = m_catch->Of(MSG_PAUSE_PLAYBACK);
        QCOMPARE(pauses.size(), 2);
        QCOMPARE(pauses[0].nDeviceId, 1); // pane 0 pauses
        QCOMPARE(pauses[1].nDeviceId, 0); // pane 1 resumes
        QCOMPARE(Field(0, &CPlayWndInfo::nPlayStatus), 2);
        QCOMPARE(Field(1, &CPlayWndInfo::nPlayStatus), 1);
    }

    // A step doubles or halves the speed: 1024 goes to 2048 or 512. The ends are 8192 and 128,
    // where a further step changes nothing.
    void speedStepsAloneAndInMultiPlay_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("faster") << false << int(BTN_FAST) << 1024 << 2048;
        QTest::newRow("slower") << false << int(BTN_SLOW) << 1024 << 512;
        QTest::newRow("faster at the top") << false << int(BTN_FAST) << 8192 << 8192;
        QTest::newRow("slower at the bottom") << false << int(BTN_SLOW) << 128 << 128;
        QTest::newRow("faster, multi-play") << true << int(BTN_FAST) << 1024 << 2048;
    }
    void speedStepsAloneAndInMultiPlay()
    {
        QFETCH(bool, multi);
        QFETCH(int, button);
        QFETCH(int, from);
        QFETCH(int, to);
        if (multi)
        {
            StartTwoByTime();
        }
        else
        {
            SetPane(0, 2, 5, 0, false, 1);
        }
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            // Both panes begin at the same speed, so pane 1 shows whether the step spread beyond
            // the clicked pane.
            context->PlaybackPane(0)->nSpeed = from;
            context->PlaybackPane(1)->nSpeed = from;
        }
        QSignalSpy speed(m_dlg.get(), &CPlayBackDlg::sig_SetSpeedInfo);
        m_dlg->slot_BtnClicked(0, Btn_type_EX(button));
        QCOMPARE(Field(0, &CPlayWndInfo::nSpeed), to);
        QCOMPARE(Field(1, &CPlayWndInfo::nSpeed), multi ? to : from);
        // A step that is stopped at either end gives neither a signal nor a message; otherwise
        // there is one of both for each pane that changed.
        QCOMPARE(speed.size(), from == to ? 0 : (multi ? 2 : 1));
        QCOMPARE(int(m_catch->Of(MSG_PLAYBACK_SPEED).size()), from == to ? 0 : (multi ? 2 : 1));
    }

    // The click is on pane 1, yet pane 0 stops too. The buttons are reset nine times, although
    // just two panes were playing.
    void stopInMultiPlayStopsAllPanes()
    {
        StartTwoByTime();
        QSignalSpy reset(m_dlg.get(), &CPlayBackDlg::sig_ResetWndBtnStatus);
        m_dlg->slot_BtnClicked(1, BTN_STOP);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 2);
        QCOMPARE(reset.size(), 9);
        QVERIFY(!CPlaybackHandle::GetInstance()->IsListPlaying());
        QCOMPARE(Field(0, &CPlayWndInfo::nPlayType), 0);
    }

    // An empty path stands for a cancelled chooser, which must stay silent. The long path has 301
    // characters, counting the slash.
    void openLocalFile_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("message");
        QTest::newRow("multi-play") << true << QStringLiteral("/x.h264")
                                    << QStringLiteral("Tip.Multiplaying now,please first close multiplay!");
        QTest::newRow("cancelled") << false << QString() << QString();
        QTest::newRow("path too long") << false << QStringLiteral("/") + QString(300, QLatin1Char('a'))
                                       << QStringLiteral("Tip.The file path is too long!");
    }
    void openLocalFile()
    {
        QFETCH(bool, multi);
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        if (multi)
        {
            StartTwoByTime();
        }
        int asked = 0;
        // Replaces the real file dialog, which would block the test, and counts how often it is
        // asked for.
        UiSeams::SetChooserHook(
            [&](UiSeams::ChooserKind, const QString&, const QString&, const QString&)
            {
                ++asked;
                return chosen;
            });
        m_dlg->slot_BtnClicked(3, BTN_OPEN_FILE);
        // Multi-play is refused before the chooser opens, so the user is not asked for a file that
        // cannot be played.
        QCOMPARE(asked, multi ? 0 : 1);
        QCOMPARE(m_catch->asked, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(Field(3, &CPlayWndInfo::nPlayType), 0);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below
// it.
QTEST_MAIN(PlaybackControlsTest)
#include "tst_CPlaybackControls.moc"
