// Downloads end to end, in one process under a real X display, on the demo tree: a Download of
// one of the hall recorder's recordings runs in the queue until it is finished and the file opens
// in the play library's file player with frames of the recording's times; downloads run one at a
// time and are stopped, resumed and removed; a download that cannot be written fails with the
// reason; a downloaded recording opens through "open local file", and a snapshot and a clip of
// that pane land in the settings' folders, the clip playing in the file player.
#include "PlaybackClient.h"

#include "core/CInitLanguage.h"
#include "device/CPlaybackHandle.h"
#include "device/bus/CPlaySdkInterface.h"
#include "device/bus/CSdkManager.h"
#include "panegrid/TesselGlobal.h"
#include "ui/playback/CDownloadList.h"
#include "ui/playback/CDownloadListItem.h"
#include "ui/playback/COpratingCell.h"
#include "widgets/CMyToolBox.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>

#include <vector>

using namespace PlaybackClient;

namespace
{
constexpr int kFilePort = 89; // a play port no pane uses

// Frames the play library's file player decodes, with the low 32 bits of their time in ms.
struct FrameTimes
{
    QMutex mutex;
    std::vector<qint64> timesMs;
    static void OnFrame(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t timeMs,
                        void* user)
    {
        auto* self = static_cast<FrameTimes*>(user);
        QMutexLocker lock(&self->mutex);
        self->timesMs.push_back(quint32(timeMs));
    }
    size_t Count()
    {
        QMutexLocker lock(&mutex);
        return timesMs.size();
    }
};
} // namespace

class tst_PlaybackDownloadEndToEnd : public PlaybackSuite
{
    Q_OBJECT

private:
    // The play library's file player decodes that file from its start.
    static bool FilePlays(const QString& path, FrameTimes& frames)
    {
        CPlaySdkInterface* play = CSdkManager::GetInstance()->GetPlaySdk(0);
        if (!play ||
            !play->OpenFileEx(kFilePort, path.toUtf8().constData(), nullptr, &FrameTimes::OnFrame, &frames))
            return false;
        const bool started = play->StartPlay(kFilePort, 0);
        const bool decoded = started && E2eClient::WaitFor([&frames] { return frames.Count() >= 3; });
        play->StopPlay(kFilePort);
        play->CloseFile(kFilePort);
        return decoded;
    }

private slots:
    // The hall recorder's alarm recordings of the day, in a one-pane layout.
    void initTestCase()
    {
        Start();
        if (QTest::currentTestFailed())
            return;
        OpenPage();
        if (QTest::currentTestFailed())
            return;
        Panel()->m_calendar->setSelectedDate(E2eClient::RecordingDay());
        ClickBox(0);
        ClickBox(1);
        m_dlg->Grid()->SetShowWndNo(1);
        Search(3);
    }
    void cleanupTestCase() { m_client.Stop(); }

    void downloadRunsInTheQueueAndTheFileDecodes()
    {
        m_dlg->slot_ShowSearchResult();
        auto* cell = qobject_cast<COpratingCell*>(Rows()->cellWidget(0, 2));
        QVERIFY(cell && cell->DownloadButton());
        QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
        QCOMPARE(m_asked.last(), QStringLiteral("Tip.Insert to the download list!"));
        m_dlg->ToolBox()->setCurrentItem(2);
        CDownloadList* list = m_dlg->DownloadList();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->count() == 1, kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(list->TaskOfRow(0)->state, 3, kBoundMs);
        QCOMPARE(list->Row(0)->m_lbPercentage->text(), QStringLiteral("100%"));

        const QString name = QStringLiteral("01_Hall Recorder_1_") +
                             Today(9, 0, 0).toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                             QStringLiteral(".h264");
        const QString path = m_client.Root() + QStringLiteral("/downloads/") + name;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        CPlaySdkInterface* play = CSdkManager::GetInstance()->GetPlaySdk(0);
        QVERIFY(play);
        FrameTimes frames;
        QVERIFY(
            play->OpenFileEx(kFilePort, path.toUtf8().constData(), nullptr, &FrameTimes::OnFrame, &frames));
        QVERIFY(play->StartPlay(kFilePort, 0));
        QTRY_VERIFY_WITH_TIMEOUT(frames.Count() >= 3, kBoundMs);
        play->StopPlay(kFilePort);
        play->CloseFile(kFilePort);
        const qint64 startMs = Today(9, 0, 0).toMSecsSinceEpoch();
        QMutexLocker lock(&frames.mutex);
        for (qint64 t : frames.timesMs)
        {
            const qint64 offset = (t - (startMs & 0xFFFFFFFF)) & 0xFFFFFFFF;
            QVERIFY2(offset <= 5000, qPrintable(QString::number(offset)));
        }
    }

    void downloadsRunOneAtATimeAndStopResumeRemove()
    {
        CDownloadList* list = m_dlg->DownloadList();
        m_dlg->ToolBox()->setCurrentItem(0);
        Search(0);
        QCOMPARE(Rows()->rowCount(), 5);
        Frame()->m_btnSelAll->click();
        QTest::mouseClick(Frame()->m_btnDownLoad, Qt::LeftButton);
        QCOMPARE(list->count(), 6);
        m_dlg->ToolBox()->setCurrentItem(2);
        const auto loading = [list]
        {
            int n = 0;
            for (int row = 0; row < list->count(); ++row)
            {
                n += list->TaskOfRow(row)->state == 1 ? 1 : 0;
            }
            return n;
        };
        // The first new task (the twenty-second recording) runs: stop it; the next one starts.
        QTRY_COMPARE_WITH_TIMEOUT(list->TaskOfRow(1)->state, 1, kBoundMs);
        QTest::mouseClick(list->Row(1)->m_btnStop, Qt::LeftButton);
        QCOMPARE(list->TaskOfRow(1)->state, 2);
        QTRY_VERIFY_WITH_TIMEOUT(list->TaskOfRow(2)->state == 1 || list->TaskOfRow(2)->state == 3, kBoundMs);
        // A waiting one is removed; the stopped one resumes and runs again later.
        QCOMPARE(list->TaskOfRow(5)->state, 0);
        QTest::mouseClick(list->Row(5)->m_btnDelete, Qt::LeftButton);
        QCOMPARE(list->count(), 5);
        QTest::mouseClick(list->Row(1)->m_btnStop, Qt::LeftButton);
        QCOMPARE(list->TaskOfRow(1)->state, 0);
        bool oneAtATime = true;
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                oneAtATime = oneAtATime && loading() <= 1;
                for (int row = 1; row < list->count(); ++row)
                {
                    if (list->TaskOfRow(row)->state != 3)
                    {
                        return false;
                    }
                }
                return true;
            }));
        QVERIFY(oneAtATime);
        // 08:00, 09:00 (downloaded twice under one name), 09:10 and 10:00.
        QCOMPARE(QDir(m_client.Root() + QStringLiteral("/downloads")).entryList(QDir::Files).size(), 4);
    }

    // A download that cannot be written fails with the reason and leaves no file: a folder below a
    // plain file cannot be made, and a file whose name a folder already holds is never written,
    // although the device reports the download done.
    void downloadThatCannotBeWrittenFailsWithTheReason()
    {
        CDownloadList* list = m_dlg->DownloadList();
        QString& folder = CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath;
        const QString kept = folder;
        const auto restore = qScopeGuard([&folder, kept] { folder = kept; });
        const QString plain = m_client.Root() + QStringLiteral("/plain");
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        const Record_File_Info* entry = Frame()->EntryOfRow(0);
        QVERIFY(entry);
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(kHall);
        QVERIFY(dev);
        const QString name = CDownloadList::TargetName(*dev, entry->channel, *entry, 0);
        dev->Release();
        const QString blocked = m_client.Root() + QStringLiteral("/blocked");
        QVERIFY(QDir().mkpath(blocked + QLatin1Char('/') + name));
        const QString failed = Tr(QStringLiteral("Playback.Failed")) + QStringLiteral(": ");
        struct Case
        {
            QString folder;
            QString reason;
        };
        const Case cases[] = {
            {plain + QStringLiteral("/downloads"),
             QStringLiteral("Tip.The download folder cannot be created!")},
            {blocked, QStringLiteral("Tip.The downloaded file is missing or empty!")},
        };
        m_dlg->slot_ShowSearchResult();
        for (const Case& c : cases)
        {
            folder = c.folder;
            const int row = list->count();
            auto* cell = qobject_cast<COpratingCell*>(Rows()->cellWidget(0, 2));
            QVERIFY(cell && cell->DownloadButton());
            QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
            m_dlg->ToolBox()->setCurrentItem(2);
            QTRY_COMPARE_WITH_TIMEOUT(list->count(), row + 1, kBoundMs);
            QTRY_COMPARE_WITH_TIMEOUT(list->TaskOfRow(row)->state, 4, kBoundMs);
            QCOMPARE(list->Row(row)->m_lbPercentage->text(), failed + Tr(c.reason));
            QCOMPARE(list->Row(row)->toolTip(), Tr(c.reason));
            QVERIFY(!list->IsBusy());
        }
        QVERIFY(QFileInfo(plain).isFile());
        QVERIFY(QFileInfo(blocked + QLatin1Char('/') + name).isDir());
        QCOMPARE(QDir(blocked).entryList(QDir::Files).size(), 0);
        // The operator takes the failed rows away.
        for (int i = 0; i < 2; ++i)
        {
            QTest::mouseClick(list->Row(list->count() - 1)->m_btnDelete, Qt::LeftButton);
        }
        m_dlg->ToolBox()->setCurrentItem(0);
    }

    // The downloaded recording opens through "open local file" and plays; a snapshot and a clip
    // of that pane land in the settings' folders under their names.
    void localFileOpensPlaysAndIsCaptured()
    {
        m_dlg->ToolBox()->setCurrentItem(0);
        const QString path = m_client.Root() + QStringLiteral("/downloads/01_Hall Recorder_1_") +
                             Today(8, 0, 0).toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                             QStringLiteral(".h264");
        QVERIFY(QFile::exists(path));
        UiSeams::SetChooserHook([path](UiSeams::ChooserKind, const QString&, const QString&, const QString&)
                                { return path; });
        const QDateTime stamp(QDate(2024, 3, 1), QTime(8, 5, 9));
        UiSeams::SetClockHook([stamp] { return stamp; });
        m_dlg->Grid()->SetActiveWnd(5);
        const QImage before = GrabPane(5);
        m_dlg->slot_BtnClicked(5, BTN_OPEN_FILE);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(5), 3, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            E2eClient::Changed(GrabPane(5), before) > 0.2 && E2eClient::Textured(GrabPane(5)), kBoundMs);
        // The pane's volume slider sets the level that the handle reads back for it.
        emit m_dlg->Grid()->sig_VoiceChanged(5, 7);
        QCOMPARE(CPlaybackHandle::GetInstance()->GetVolume(5), 7);
        emit m_dlg->Grid()->sig_VoiceChanged(5, 3);
        QCOMPARE(CPlaybackHandle::GetInstance()->GetVolume(5), 3);
        m_dlg->slot_BtnClicked(5, BTN_CAPTURE);
        const QString pictures = CDataCenter::GetInstance()->Settings().Storage.PicturePath;
        const QString picture = pictures + QStringLiteral("/WndNo_5CapTime_20240301_080509.jpg");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(picture).size() > 0, kBoundMs);
        // A second snapshot within the same second (the clock stands still) keeps both pictures.
        const qint64 firstPicture = QFileInfo(picture).size();
        m_dlg->slot_BtnClicked(5, BTN_CAPTURE);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(pictures + QStringLiteral("/WndNo_5CapTime_20240301_080509_2.jpg")).size() > 0,
            kBoundMs);
        QCOMPARE(QFileInfo(picture).size(), firstPicture);
        m_dlg->slot_BtnClicked(5, BTN_RECORD);
        const QString clipFolder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
        const QString clipPattern = QStringLiteral("*_Local_WndNo_5_StartTime_20240301_080509.h264");
        // A key frame, then some more frames behind it.
        QTRY_VERIFY_WITH_TIMEOUT(LargestFile(clipFolder, clipPattern) > 4096, kBoundMs);
        const qint64 firstKey = LargestFile(clipFolder, clipPattern);
        QTRY_VERIFY_WITH_TIMEOUT(LargestFile(clipFolder, clipPattern) > firstKey + 4096, kBoundMs);
        m_dlg->slot_BtnClicked(5, BTN_RECORD);
        const QStringList clips = QDir(clipFolder).entryList({clipPattern});
        QCOMPARE(clips.size(), 1);
        // A second clip within the same second goes to a file of its own; the first stays whole.
        const qint64 firstClip = LargestFile(clipFolder, clipPattern);
        const QString secondPattern = QStringLiteral("*_Local_WndNo_5_StartTime_20240301_080509_2.h264");
        m_dlg->slot_BtnClicked(5, BTN_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(LargestFile(clipFolder, secondPattern) > 4096, kBoundMs);
        m_dlg->slot_BtnClicked(5, BTN_RECORD);
        QCOMPARE(LargestFile(clipFolder, clipPattern), firstClip);
        QCOMPARE(QDir(clipFolder).entryList({secondPattern}).size(), 1);
        m_dlg->slot_BtnClicked(5, BTN_STOP);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(5), 0, kBoundMs);
        // The clip plays in the play library's file player.
        FrameTimes clipFrames;
        QVERIFY(FilePlays(clipFolder + QLatin1Char('/') + clips.first(), clipFrames));
    }
};

QTEST_MAIN(tst_PlaybackDownloadEndToEnd)
#include "tst_PlaybackDownloadEndToEnd.moc"
