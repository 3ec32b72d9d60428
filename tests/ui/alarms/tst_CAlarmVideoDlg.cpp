// The alarm video pop-up: the records it posts for a linkage record, its pane records, the stay
// timer on a fake clock, the TV-wall link, the sound, and calls that arrive from another thread.
#include "AlarmTestEnv.h"

#include "core/CInitLanguage.h"
#include "core/UserRoot.h"
#include "data/CAlarmLinkRecord.h"
#include "data/DataRecords.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CConfigureHandle.h"
#include "device/CRealPlayHandle.h"
#include "panegrid/CTessel.h"
#include "tests/common/DiskRoom.h"
#include "tests/common/IndexedRecordings.h"
#include "ui/alarms/CAlarmVideoDlg.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <thread>

namespace
{
CAlarmLinkItem Item(int dev, int channel, int window, int stay, int preset = 0, int decoder = 0,
                    int output = -1)
{
    CAlarmLinkItem item;
    item.DevID = dev;
    item.Channel = qint16(channel);
    item.Window = qint16(window);
    item.StayTime = stay;
    item.Preset = qint16(preset);
    item.Decoder = decoder;
    item.DecoderChannel = qint16(output);
    return item;
}

CPlayWndInfo* Pane(int n)
{
    return CAppContext::GetInstance()->AlarmPane(n);
}

void ShowInPane(int n, int dev, int channel, qint64 start, int stay)
{
    QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
    CPlayWndInfo* p = Pane(n);
    p->nDevID = dev;
    p->nChannel = channel;
    p->nPlayType = 1;
    p->nPlayStatus = 1;
    p->nOpenType = 2;
    p->nAlarmOpenTime = qint32(start);
    p->nAlarmShowTime = stay;
}
} // namespace

class tst_CAlarmVideoDlg : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    AlarmTest::Posted m_posted;
    QStringList m_sounds;
    qint64 m_now = 0;
    Qt::HANDLE m_postThread = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(AlarmTest::LoadStore(m_dir));
        CAlarmVideoDlg::SetPoster(
            [this](AppMessage& m)
            {
                m_postThread = QThread::currentThreadId();
                m_posted.Add(m);
            });
        CConfigureHandle::GetInstance()->SetPoster([this](AppMessage& m) { m_posted.Add(m); });
        UiSeams::SetClockHook([this] { return QDateTime::fromSecsSinceEpoch(m_now); });
        UiSeams::SetSoundHook(
            [this](const QString& path, int)
            {
                m_sounds << path;
                return true;
            });
    }
    void init()
    {
        m_now = QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0)).toSecsSinceEpoch();
        AlarmTest::ResetAlarmPanes();
        m_posted.Take();
        m_sounds.clear();
        AlarmTest::SetLoggedIn(5, true);
        AlarmTest::SetLoggedIn(7, false);
        AlarmTest::SetLoggedIn(9, true);
        CDataCenter::GetInstance()->SetTvWallDecoders({});
        CAppContext::GetInstance()->m_resourcesDir = m_dir.path();
    }

    void opensEachLinkedChannelInItsPane()
    {
        CAlarmVideoDlg dlg;
        QSignalSpy titles(&dlg, &CAlarmVideoDlg::sig_setWndTitle);
        CAlarmLinkRecord record(1);
        record.m_sound = 1;
        record.m_capture = 1;
        record.AddItem(Item(5, 1, 0, 30, 3));
        record.AddItem(Item(7, 0, 4, 20));
        QCOMPARE(dlg.OpenAlarmLinkVideo(77, 5, 1, 1, &record), 0);

        const QList<AppMessage> posted = m_posted.Take();
        QCOMPARE(AlarmTest::Posted::Codes(posted),
                 (QList<int>{MSG_OPEN_VIDEO, MSG_PTZ_SEQUENCE, MSG_LOGIN_DEVICE}));
        const AppMessage& open = posted[0];
        QCOMPARE(open.nKind, int(MSG_KIND_NOTIFY));
        QCOMPARE(open.nDeviceId, 5);
        QCOMPARE(open.nParam1, 1);
        QCOMPARE(open.nParam2, 1); // main stream
        QCOMPARE(open.nParam3, 2); // for the pop-up
        QCOMPARE(open.nParam4, 12);
        QCOMPARE(open.nParam5, qintptr(dlg.grid()->GetHWND(0)));
        QCOMPARE(open.nParam7, 1);
        QCOMPARE(open.nParam8, 0);
        const AppMessage& ptz = posted[1];
        QCOMPARE(ptz.nParam1, 1);
        QCOMPARE(ptz.nParam2, 11);
        QCOMPARE(ptz.nParam3, 3);

        QCOMPARE(Pane(0)->nPlayType, 1);
        QCOMPARE(Pane(0)->nOpenType, 2);
        QCOMPARE(Pane(0)->nAlarmShowTime, 30);
        QCOMPARE(Pane(0)->nAlarmOpenTime, 0); // set when the open succeeds
        // The device that is not logged in: a login first, the open waits under its key.
        QCOMPARE(Pane(4)->nPlayType, 0);
        AppMessage waiting;
        QCOMPARE(CRealPlayHandle::GetInstance()->TakePendingOpen(posted[2].nSaveKey, waiting), 0);
        QCOMPARE(waiting.nCode, int(MSG_OPEN_VIDEO));
        QCOMPARE(waiting.nDeviceId, 7);
        QCOMPARE(waiting.nParam8, 4);
        QCOMPARE(waiting.nParam9, 20);
        QCOMPARE(waiting.nParam3, 2);

        QCOMPARE(titles.count(), 2);
        QCOMPARE(titles[0][1].toString(),
                 QStringLiteral("Hall recorder:[%1]").arg(Tr(QStringLiteral("Alarm.Motion"))));
        QCOMPARE(m_sounds, QStringList{m_dir.path() + QStringLiteral("/sound/alarmsound.wav")});
    }

    // An alarm whose linkage takes a snapshot, with overwriting on and the picture folder on the
    // recordings' disk with 500 KiB left: the pop-up asks the live handle for the snapshot with the
    // open and deletes no recording itself, whether deleting recordings could give the picture its
    // room or not (the handle has the clean-up make exactly that room, or tells of a full disk).
    void snapshotOnAFullDiskDeletesNoRecordingOfThePopUp_data()
    {
        QTest::addColumn<int>("recordings"); // of half a MiB each
        QTest::newRow("room cannot be made") << 4;
        QTest::newRow("room can be made") << 12;
    }
    void snapshotOnAFullDiskDeletesNoRecordingOfThePopUp()
    {
        QFETCH(int, recordings);
        constexpr quint64 kRecordingBytes = DiskRoom::kMiB / 2;
        constexpr quint64 kLeftBytes = 500 * 1024;
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        const QString records = disk.filePath(QStringLiteral("records"));
        const QString pictures = disk.filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(disk.filePath(QStringLiteral("User"))) && QDir().mkpath(records) &&
                QDir().mkpath(pictures));
        // The process's own recording index, in this disk's user folder.
        const QString appDir = QCoreApplication::applicationDirPath();
        const QString userRoot = UserRootFor(appDir);
        SetUserRootFor(appDir, disk.filePath(QStringLiteral("User")));
        CStorageIndex::ReleaseInstance();
        CStorageIndex* index = CStorageIndex::GetInstance();
        const auto release = qScopeGuard(
            [&]
            {
                SetDiskSpaceHook(nullptr);
                CStorageIndex::ReleaseInstance();
                SetUserRootFor(appDir, userRoot);
            });
        QVERIFY(index->IsOpen());
        IndexedRecordings::OverwriteOn(*index, records, pictures);
        const QStringList made = IndexedRecordings::Make(*index, records, QStringLiteral("05_Hall_1"), 5, 1,
                                                         recordings, kRecordingBytes);
        QCOMPARE(made.size(), recordings);
        // The disk: what the recordings leave, and 500 KiB; a deleted recording gives its room back.
        const quint64 capacity = 64 * DiskRoom::kMiB;
        const quint64 others = capacity - quint64(recordings) * kRecordingBytes - kLeftBytes;
        SetDiskSpaceHook(
            [&, others](const QString& path, DiskSpace& space)
            {
                if (!path.startsWith(disk.path()))
                    return false;
                const quint64 used =
                    others + quint64(QDir(records).entryList(QDir::Files).size()) * kRecordingBytes;
                space = DiskRoom::WithRoom(used < capacity ? capacity - used : 0, capacity);
                return true;
            });

        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(3);
        record.m_capture = 1;
        record.AddItem(Item(5, 1, 2, 45));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 1, 3, &record), 0);
        const QList<AppMessage> posted = m_posted.Take();
        QCOMPARE(AlarmTest::Posted::Codes(posted), QList<int>{MSG_OPEN_VIDEO});
        QCOMPARE(posted[0].nParam7, 1); // the snapshot, the live handle's to take
        QVERIFY(index->wait(QDeadlineTimer(60000)));
        QCOMPARE(QDir(records).entryList(QDir::Files, QDir::Name), made);
    }

    void sameChannelRenewsTheStayAndSnapsTheRunningVideo()
    {
        CAlarmVideoDlg dlg;
        ShowInPane(2, 5, 1, m_now - 100, 30);
        CAlarmLinkRecord record(3);
        record.m_capture = 1;
        record.AddItem(Item(5, 1, 2, 45));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 1, 3, &record), 0);
        const QList<AppMessage> posted = m_posted.Take();
        QCOMPARE(AlarmTest::Posted::Codes(posted), QList<int>{MSG_CAPTURE_PICTURE});
        QCOMPARE(posted[0].nParam2, 15);
        QCOMPARE(posted[0].nParam3, 2);
        QCOMPARE(Pane(2)->nAlarmOpenTime, qint32(m_now));
        QCOMPARE(Pane(2)->nAlarmShowTime, 45);
    }

    void otherChannelInAnOccupiedPaneIsClosedFirst()
    {
        CAlarmVideoDlg dlg;
        ShowInPane(0, 5, 1, m_now, 30);
        CAlarmLinkRecord record(1);
        record.AddItem(Item(5, 2, 0, 30));
        dlg.OpenAlarmLinkVideo(1, 5, 2, 1, &record);
        const QList<AppMessage> posted = m_posted.Take();
        QCOMPARE(AlarmTest::Posted::Codes(posted), (QList<int>{MSG_CLOSE_VIDEO_BY_WND, MSG_OPEN_VIDEO}));
        QCOMPARE(posted[0].nParam1, 1);
        QCOMPARE(posted[0].nParam4, 2);
        QCOMPARE(posted[1].nParam1, 2);
        QCOMPARE(posted[1].nParam7, 0);
        QCOMPARE(Pane(0)->nChannel, 2);
    }

    void cloudDeviceOpensTheSubStream()
    {
        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(0);
        record.AddItem(Item(9, 0, 8, 30));
        dlg.OpenAlarmLinkVideo(1, 9, 0, 0, &record);
        const QList<AppMessage> posted = m_posted.Take();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].nParam2, 2);
        QCOMPARE(posted[0].nParam4, 11);
    }

    void tvWallLinkGoesOnlyToADecoderOnTheWall_data()
    {
        QTest::addColumn<bool>("onWall");
        QTest::addColumn<int>("window");
        QTest::newRow("decoder on the wall") << true << 1;
        QTest::newRow("device not on the wall") << false << 1;
        QTest::newRow("pane outside the grid, decoder on the wall") << true << 12;
    }
    void tvWallLinkGoesOnlyToADecoderOnTheWall()
    {
        QFETCH(bool, onWall);
        QFETCH(int, window);
        if (onWall)
        {
            CDataCenter::GetInstance()->SetTvWallDecoders({6});
        }
        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(1);
        record.AddItem(Item(5, 3, window, 30, 0, 6, 2));
        dlg.OpenAlarmLinkVideo(1, 5, 3, 1, &record);
        const QList<AppMessage> posted = m_posted.Take();
        QList<int> expected;
        if (window < 9)
        {
            expected << MSG_OPEN_VIDEO;
        }
        if (onWall)
        {
            expected << MSG_SET_DECODE_SCREEN_DIV;
        }
        QCOMPARE(AlarmTest::Posted::Codes(posted), expected);
        if (onWall)
        {
            const AppMessage& link = posted.last();
            QCOMPARE(link.nDeviceId, 6);
            QCOMPARE(link.nParam7, 2);
            QCOMPARE(link.nParam8, 5);
            QCOMPARE(link.nParam9, 3);
        }
    }

    void nothingHappensForANullRecordOrAnUnknownDevice()
    {
        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(1);
        record.m_sound = 1;
        record.AddItem(Item(5, 0, 0, 30));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 0, 1, nullptr), -1);
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 99, 0, 1, &record), -1);
        QCoreApplication::processEvents();
        QVERIFY(m_posted.Take().isEmpty());
        QVERIFY(m_sounds.isEmpty());
    }

    void noSoundWithoutTheResourcesFolder()
    {
        CAppContext::GetInstance()->m_resourcesDir.clear();
        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(1);
        record.m_sound = 1;
        record.AddItem(Item(5, 0, 0, 30));
        dlg.OpenAlarmLinkVideo(1, 5, 0, 1, &record);
        QVERIFY(m_sounds.isEmpty());
        QCOMPARE(m_posted.Take().size(), 1);
    }

    void captionAndReasonOfOtherAlarmTypes()
    {
        QCOMPARE(CAlarmVideoDlg::Caption(QStringLiteral("Hall"), 4), QStringLiteral("Hall:"));
        QCOMPARE(CAlarmVideoDlg::ReasonCode(4, 11), 11);
        QCOMPARE(CAlarmVideoDlg::ReasonCode(2, 11), 16);
        QCOMPARE(CAlarmVideoDlg::ReasonCode(5, 0), 0); // snapshots of such alarms keep reason 0
    }

    void stayTimerClosesAPaneOnlyAfterMoreThanItsStay_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("closed");
        QTest::newRow("exactly the stay") << 10 << true << false;
        QTest::newRow("one second more") << 11 << true << true;
        QTest::newRow("clock stepped back") << -3600 << true << false;
        QTest::newRow("open never answered") << 1000 << false << false;
    }
    void stayTimerClosesAPaneOnlyAfterMoreThanItsStay()
    {
        QFETCH(int, elapsed);
        QFETCH(bool, started);
        QFETCH(bool, closed);
        CAlarmVideoDlg dlg;
        ShowInPane(3, 5, 0, started ? m_now : 0, 10);
        m_now += elapsed;
        dlg.slot_timerOut();
        QCOMPARE(AlarmTest::Posted::Codes(m_posted.Take()),
                 closed ? QList<int>{MSG_CLOSE_VIDEO_BY_WND} : QList<int>{});
        QCOMPARE(Pane(3)->nPlayType, closed ? 0 : 1);
        AlarmTest::ResetAlarmPanes();
    }

    // The live handle stamps the pane when the open succeeds (on the message thread); the stay
    // timer must measure from that stamp on the same clock.
    void aPaneOpenedByTheLiveHandleExpiresOnTheMovedClock()
    {
        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(1);
        record.AddItem(Item(5, 1, 4, 20));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 1, 1, &record), 0);
        m_posted.Take();
        AppMessage opened;
        opened.nCode = UI_OPEN_VIDEO_RESULT;
        opened.nKind = MSG_KIND_NOTIFY;
        opened.nDeviceId = 5;
        opened.nParam1 = 1;
        opened.nParam2 = 0; // opened
        opened.nParam4 = 4;
        opened.nParam7 = 2; // for the pop-up
        std::thread([&] { CRealPlayHandle::GetInstance()->OnDeviceMessage(opened); }).join();
        QCOMPARE(qint64(Pane(4)->nAlarmOpenTime), m_now);

        m_now += 20;
        dlg.slot_timerOut();
        QCOMPARE(Pane(4)->nPlayType, 1);
        m_now += 1;
        dlg.slot_timerOut();
        QCOMPARE(AlarmTest::Posted::Codes(m_posted.Take()), QList<int>{MSG_CLOSE_VIDEO_BY_WND});
        QCOMPARE(Pane(4)->nPlayType, 0);
    }

    void paneOfADroppedDeviceComesBackWhileItsStayLasts_data()
    {
        QTest::addColumn<bool>("openedFirst"); // the open was answered before the device dropped
        QTest::addColumn<int>("backAfter");    // seconds after the drop; -1: it stays away
        QTest::newRow("back within the stay") << true << 10;
        QTest::newRow("away past the stay") << true << -1;
        QTest::newRow("dropped while opening, back") << false << 10;
        QTest::newRow("dropped while opening, away") << false << -1;
    }
    // The camera of a pop-up pane leaves the network for a while: once it is back online the pane
    // opens its channel again, on the stream the channel ran, and ends when its stay, counted from
    // its first open (or from the drop, when that open was still unanswered), is over, whether the
    // camera came back or not.
    void paneOfADroppedDeviceComesBackWhileItsStayLasts()
    {
        QFETCH(bool, openedFirst);
        QFETCH(int, backAfter);
        constexpr int kStay = 30;
        constexpr int kDropAfter = 5;
        CDataCenter* store = CDataCenter::GetInstance();
        CRealPlayHandle* handle = CRealPlayHandle::GetInstance();
        handle->SetPoster([](AppMessage&) {});
        const auto restore = qScopeGuard(
            [store, handle]
            {
                handle->SetPoster({});
                store->SetDeviceStatus(5, 0);
                store->SetStringKeyedRecord(QStringLiteral("5:1"), OpenChannelRecord());
                AlarmTest::ResetAlarmPanes();
            });
        store->SetDeviceStatus(5, 2);
        store->SetStringKeyedRecord(QStringLiteral("5:1"), OpenChannelRecord());
        const auto result = [handle](int code)
        {
            AppMessage m;
            m.nCode = UI_OPEN_VIDEO_RESULT;
            m.nDeviceId = 5;
            m.nParam1 = 1;
            m.nParam2 = code;
            m.nParam4 = 4;
            m.nParam7 = 2;
            handle->OnDeviceMessage(m);
        };

        CAlarmVideoDlg dlg;
        CAlarmLinkRecord record(1);
        record.AddItem(Item(5, 1, 4, kStay));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 1, 1, &record), 0);
        QCOMPARE(AlarmTest::Posted::Codes(m_posted.Take()), QList<int>{MSG_OPEN_VIDEO});
        if (openedFirst)
        {
            // The live module ran the channel on the sub stream when it opened it.
            store->SetStringKeyedRecord(QStringLiteral("5:1"), OpenChannelRecord(1, 2, 2, 1, 0, 1));
            result(0);
        }
        const qint64 opened = m_now;
        m_now += kDropAfter;
        const qint64 dropped = m_now;
        store->SetDeviceStatus(5, 0);
        AppMessage state;
        state.nCode = UI_DEVICE_STATE;
        state.nDeviceId = 5;
        state.nParam7 = 105;
        handle->OnDeviceMessage(state);
        if (!openedFirst)
        {
            result(-3); // the open found the device gone
        }
        QCOMPARE(Pane(4)->nPlayType, 1);
        QVERIFY(Pane(4)->bReopen);
        const qint64 stayFrom = openedFirst ? opened : dropped;

        QList<AppMessage> reopened;
        qint64 closedAt = 0;
        while (closedAt == 0 && m_now < stayFrom + 2 * kStay)
        {
            ++m_now;
            if (backAfter >= 0 && m_now == dropped + backAfter)
            {
                store->SetDeviceStatus(5, 2);
            }
            dlg.slot_timerOut();
            for (const AppMessage& m : m_posted.Take())
            {
                if (m.nCode == MSG_OPEN_VIDEO)
                {
                    reopened << m;
                    QCOMPARE(m_now, dropped + backAfter);
                    store->SetStringKeyedRecord(QStringLiteral("5:1"),
                                                OpenChannelRecord(1, m.nParam2, 2, 0, 0, 1));
                    result(0);
                }
                else if (m.nCode == MSG_CLOSE_VIDEO_BY_WND)
                {
                    closedAt = m_now;
                }
            }
        }
        QCOMPARE(reopened.size(), backAfter >= 0 ? 1 : 0);
        if (!reopened.isEmpty())
        {
            QCOMPARE(reopened[0].nDeviceId, 5);
            QCOMPARE(reopened[0].nParam1, 1);
            QCOMPARE(reopened[0].nParam2, openedFirst ? 2 : 1);
            QCOMPARE(reopened[0].nParam3, 2);
            QCOMPARE(reopened[0].nParam5, qintptr(dlg.grid()->GetHWND(4)));
            QCOMPARE(reopened[0].nParam8, 4);
            QCOMPARE(reopened[0].nParam7, 0); // no second snapshot
        }
        QCOMPARE(closedAt, stayFrom + kStay + 1);
    }

    // The stay timer ticks while a pane is open or opening, and rests otherwise: an idle pop-up
    // wakes nobody once a second. Stopped for good (the main window's close), it stays stopped.
    void stayTimerRunsOnlyWhileAPaneIsInUse()
    {
        CAlarmVideoDlg dlg;
        QVERIFY(!dlg.stayTimer()->isActive());
        CAlarmLinkRecord waitsForLogin(1);
        waitsForLogin.AddItem(Item(7, 0, 2, 20));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 7, 0, 1, &waitsForLogin), 0);
        QVERIFY(!dlg.stayTimer()->isActive()); // the login answer replays the open
        CAlarmLinkRecord record(1);
        record.AddItem(Item(5, 1, 4, 20));
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 1, 1, &record), 0);
        QVERIFY(dlg.stayTimer()->isActive());
        dlg.slot_timerOut(); // not answered yet: still in use
        QVERIFY(dlg.stayTimer()->isActive());
        emit dlg.grid()->sig_OnWndBtnClick(4, BTN_STOP);
        dlg.slot_timerOut();
        QVERIFY(!dlg.stayTimer()->isActive());
        m_posted.Take();

        dlg.StopTimer();
        QCOMPARE(dlg.OpenAlarmLinkVideo(1, 5, 1, 1, &record), 0);
        QVERIFY(!dlg.stayTimer()->isActive());
        AlarmTest::ResetAlarmPanes();
    }

    void goesOnceItsLastPaneCloses_data()
    {
        QTest::addColumn<int>("panes");   // open before: none, the one that closes, or one more
        QTest::addColumn<bool>("byStop"); // the operator's stop button, else the stay runs out
        QTest::addColumn<bool>("stays");
        QTest::newRow("stay over") << 1 << false << false;
        QTest::newRow("stopped") << 1 << true << false;
        QTest::newRow("stay over, another pane plays") << 2 << false << true;
        QTest::newRow("stopped, another pane plays") << 2 << true << true;
        QTest::newRow("shown empty, a tick") << 0 << false << true;
        QTest::newRow("shown empty, a stop") << 0 << true << true;
    }
    // The pop-up came for its panes: once the last of them closes, by its stay or the operator's
    // stop, it goes rather than stand empty over the live grid. While another pane plays it stays,
    // and so does a pop-up the operator showed with nothing open.
    void goesOnceItsLastPaneCloses()
    {
        QFETCH(int, panes);
        QFETCH(bool, byStop);
        QFETCH(bool, stays);
        CAlarmVideoDlg dlg;
        if (panes >= 1)
        {
            ShowInPane(3, 5, 0, m_now, 10);
        }
        if (panes >= 2)
        {
            ShowInPane(6, 5, 1, m_now, 60);
        }
        dlg.show();
        QVERIFY(dlg.isVisible());
        if (byStop)
        {
            emit dlg.grid()->sig_OnWndBtnClick(3, BTN_STOP);
        }
        else
        {
            m_now += 11;
            dlg.slot_timerOut();
        }
        QCOMPARE(Pane(3)->nPlayType, 0);
        QCOMPARE(Pane(6)->nPlayType, panes >= 2 ? 1 : 0);
        QCOMPARE(dlg.isVisible(), stays);
        QCOMPARE(AlarmTest::Posted::Codes(m_posted.Take()),
                 panes >= 1 ? QList<int>{MSG_CLOSE_VIDEO_BY_WND} : QList<int>{});
        AlarmTest::ResetAlarmPanes();
    }

    void stopButtonClosesThePane()
    {
        CAlarmVideoDlg dlg;
        ShowInPane(6, 7, 0, m_now, 10);
        emit dlg.grid()->sig_OnWndBtnClick(6, BTN_AUDIO);
        QVERIFY(m_posted.Take().isEmpty());
        emit dlg.grid()->sig_OnWndBtnClick(6, BTN_STOP);
        QCOMPARE(AlarmTest::Posted::Codes(m_posted.Take()), QList<int>{MSG_CLOSE_VIDEO_BY_WND});
        QCOMPARE(Pane(6)->nPlayType, 0);
    }

    // The message thread hands the alarm in and frees its record at once; the pop-up works on
    // its copy on the user-interface thread.
    void callsFromTheMessageThreadRunOnTheUserInterfaceThread()
    {
        CAlarmVideoDlg dlg;
        int result = 1;
        std::thread worker(
            [&]
            {
                auto record = std::make_unique<CAlarmLinkRecord>(1);
                record->AddItem(Item(5, 0, 1, 30));
                result = dlg.OpenAlarmLinkVideo(1, 5, 0, 1, record.get());
                record.reset();
                dlg.OpenAlarmLinkVideoInside(5, 2, 40, 2, false, QString(), 12);
            });
        worker.join();
        QCOMPARE(result, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_posted.records.size(), 2, 5000);
        QCOMPARE(m_postThread, QThread::currentThreadId());
        QCOMPARE(Pane(2)->nAlarmShowTime, 40);
        QCOMPARE(Pane(1)->nChannel, 0);
        m_posted.Take();
    }

    void staysAboveTheMainWindowAsItsDialog_data()
    {
        QTest::addColumn<bool>("madeFirst");
        QTest::newRow("made before the main window shows") << true;
        QTest::newRow("made after") << false;
    }
    // Shown for an alarm, the pop-up is a dialog of the main window: the kind of window every window
    // manager keeps above the window it belongs to, whatever its rules for new windows and wherever
    // the operator clicks. It keeps its own title bar and leaves the main window usable, the
    // keyboard included.
    void staysAboveTheMainWindowAsItsDialog()
    {
        QFETCH(bool, madeFirst);
        QWidget main;
        main.resize(900, 700);
        CAlarmVideoDlg* dlg = madeFirst ? new CAlarmVideoDlg(&main) : nullptr;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        if (!dlg)
        {
            dlg = new CAlarmVideoDlg(&main);
        }
        dlg->show();
        dlg->raise();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QCOMPARE(dlg->windowType(), Qt::Dialog);
        QVERIFY(dlg->windowHandle());
        QCOMPARE(dlg->windowHandle()->transientParent(), main.windowHandle());
        QVERIFY(dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!dlg->isModal());
        // Window managers leave the keyboard with the window in use as it shows.
        QVERIFY(dlg->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(dlg->size(), QSize(768, 576));
        // The native windows the panes were bound to at construction are the ones shown.
        auto* surface = static_cast<QWidget*>(dlg->grid()->GetHWND(0));
        QCOMPARE(Pane(0)->pWnd, surface);
        QCOMPARE(Pane(0)->hWnd, surface->winId());
    }

    void destroyingThePopUpClosesStartedPanesAndStopsTheTimer()
    {
        {
            CAlarmVideoDlg dlg;
            dlg.StopTimer();
            QVERIFY(!dlg.stayTimer()->isActive());
            ShowInPane(5, 5, 0, m_now, 10);
            ShowInPane(7, 5, 1, 0, 10); // not started: left to the live handle
        }
        QCOMPARE(AlarmTest::Posted::Codes(m_posted.Take()), QList<int>{MSG_CLOSE_VIDEO_BY_WND});
        QCOMPARE(Pane(5)->nPlayType, 0);
        QVERIFY(Pane(5)->pWnd == nullptr);
    }
};

QTEST_MAIN(tst_CAlarmVideoDlg)
#include "tst_CAlarmVideoDlg.moc"
