// Playback end to end, in one process under a real X display, on the demo tree: a channel
// recorded and snapshotted on the live page is found by the local record panel and plays with a
// moving position, seek, speed steps and pause; the operator checks two channels of the demo's
// hall recorder and searches; the first channel's files fill the result frame and the day time
// bar in the colours of their types while the second channel is asked next; Play on a row and
// "Play Selected" on two short recordings play in the active pane; a picture search, of two
// channels as of one, finds pictures that Play fetches and opens; a drag on the progress slider
// moves a recording played from a device to a new place, which a seek on the time line then
// leaves alone; a double click on the time line plays three channels by time in three panes, and
// pause, speed and seek reach the simulated device; a Download runs in the queue until it is
// finished, the file opens in the play library's file player with frames of the recording's
// times and through "open local file", and a snapshot and a clip of that pane land in the
// settings' folders, the clip playing in the file player.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CPlaybackHandle.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/CPlaySdkInterface.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/HubPost.h"
#include "media/CDecodeChannel.h"
#include "media/CDecodeChannelPool.h"
#include "media/CPlaybackRegistry.h"
#include "panegrid/CTessel.h"
#include "panegrid/TesselGlobal.h"
#include "sim/simdevice/SimHub.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CDownloadList.h"
#include "ui/playback/CDownloadListItem.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "ui/playback/COpratingCell.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "ui/playback/PlaybackPages.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"
#include "widgets/CTopMoveWiget.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMutex>
#include <QPixmap>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <limits>
#include <memory>
#include <set>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kHall = 15;        // the demo's hall recorder: two channels with recordings of each type
constexpr int kFront = 10;       // the demo's front recorder: four channels recording half of every hour
constexpr int kMainBuilding = 1; // the front recorder's group
constexpr int kLiveChannel = 3;  // the front recorder's channel recorded on the live page
constexpr int kFilePort = 89;    // a play port no pane uses

// A time of the day that the demo's recordings lie on (the searches ask for that day).
QDateTime Today(int h, int m, int s)
{
    return QDateTime(E2eClient::RecordingDay(), QTime(h, m, s));
}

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

class tst_PlaybackEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;
    CPlayBackDlg* m_dlg = nullptr;
    QStringList m_asked;
    QStringList m_askedTexts; // the texts of the boxes in m_asked, as shown
    QDate m_liveDay;          // the day of the live page's snapshot, which its recording reaches into

    CDevRecordSearchWidget* Panel() const { return m_dlg->DeviceRecordPanel(); }
    CSearchResultFrame* Frame() const { return m_dlg->ResultFrame(); }
    QTableWidget* Rows() const { return Frame()->m_tableWidget; }
    quint32 Cell(int h, int m, int s) const { return m_dlg->TimeBar()[size_t(h * 3600 + m * 60 + s)]; }
    CPlayWndInfo* Pane(int i) const { return CAppContext::GetInstance()->PlaybackPane(i); }
    int PaneKind(int i) const
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        return Pane(i)->nPlayType;
    }
    int PanePlayId(int i) const
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        return Pane(i)->nPlayID;
    }
    QImage GrabPane(int i) const
    {
        auto* surface = static_cast<QWidget*>(m_dlg->Grid()->GetHWND(i));
        return surface ? surface->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    static qint64 LargestFile(const QString& folder, const QString& pattern = QStringLiteral("*"))
    {
        qint64 largest = -1;
        QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            it.next();
            largest = std::max(largest, it.fileInfo().size());
        }
        return largest;
    }
    static int FileCount(const QString& folder)
    {
        int count = 0;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            it.next();
            ++count;
        }
        return count;
    }
    // The rows of the live channel's snapshots that the local index holds.
    static int IndexedSnapshots()
    {
        Record_File_Info found[16] = {};
        return E2eClient::IndexedFiles(*CStorageIndex::GetInstance(), true, kFront, kLiveChannel,
                                       CRealPlayHandle::kOperatorSnapshot, 0,
                                       std::numeric_limits<qint32>::max(), found, 16);
    }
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
    // The time of the picture the pane shows (seconds since 1970), as its decode channel keeps
    // it from the frames the device sent; 0 before the first picture.
    static qint64 ShownTime(int pane)
    {
        CDecodeChannel* channel =
            CDecodeChannelPool::GetInstance()->GetChannel(CPlaybackHandle::kPortBase + pane);
        qint32 fields[6] = {};
        int returned = 0;
        if (!channel || !channel->QueryInfo(PLAYAPI_INFO_FRAME_TIME, fields, int(sizeof fields), returned))
            return 0;
        const QDateTime at(QDate(fields[0], fields[1], fields[2]), QTime(fields[3], fields[4], fields[5]));
        return at.isValid() ? at.toSecsSinceEpoch() : 0;
    }
    // Where the slider's handle is drawn, in the slider's own coordinates.
    static QRect HandleRect(const QSlider* slider)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.upsideDown = slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft);
        option.subControls = QStyle::SC_All;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    }
    void ClickBox(int channel, int device = kHall)
    {
        QCheckBox* box = Panel()->CheckBoxOf(Panel()->ChannelItem(device, channel));
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    }
    // Searches today's records of the checked channels with the type of that list index, and
    // waits until every channel has answered: a plugin runs one record query at a time.
    void Search(int typeIndex)
    {
        Panel()->m_cmbsearchtype->setCurrentIndex(typeIndex);
        simdev::SimHub::Instance().ClearCalls();
        QSignalSpy done(Panel(), &CDevRecordSearchWidget::sig_EnableSearch);
        QTest::mouseClick(Panel()->m_btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kBoundMs);
    }

private slots:
    void initTestCase()
    {
        E2eClient::Options options;
        options.beforeWindow = [] { PlaybackPages::Register(); };
        options.afterWindow = [this](CMainWidget*)
        {
            UiSeams::SetAskHook(
                [this](const UiSeams::Question& q)
                {
                    m_asked << q.textKey;
                    m_askedTexts << q.text;
                    return 1;
                });
        };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath =
            m_client.Root() + QStringLiteral("/downloads");
        m_dlg = qobject_cast<CPlayBackDlg*>(m_client.Main()->Page(CMainWidget::PagePlayback));
        QVERIFY(m_dlg);
    }

    void cleanupTestCase() { m_client.Stop(); }

    // A channel is recorded and snapshotted on the live page, for the local record panel.
    void liveRecordingAndSnapshot()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kFront, 4), kBoundMs);
        QVERIFY(m_client.DoubleClickChannel(kFront, kLiveChannel));
        QVERIFY(m_client.WaitVideo(0));
        CDataCenter* data = CDataCenter::GetInstance();
        CTessel* grid = m_client.Screen()->grid();
        grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(data->IsChannelRecording(QStringLiteral("10:3")), kBoundMs);
        QElapsedTimer recording;
        recording.start();
        // The snapshot is taken while the recording runs, so that the day it is indexed on is a day
        // the recording reaches into (the local panel finds the recordings that reach into the day
        // it searches). A snapshot whose capture may lie on either side of midnight is taken again.
        const QString pictures = data->Settings().Storage.PicturePath;
        for (int taken = 0; taken < 2; ++taken)
        {
            const QDate before = QDate::currentDate();
            const int had = FileCount(pictures);
            const int rows = IndexedSnapshots();
            grid->slot_OnWndBtnClicked(0, BTN_CAPTURE);
            QTRY_VERIFY_WITH_TIMEOUT(FileCount(pictures) > had, kBoundMs);
            // The capture's report gives the picture its index row and time.
            QTRY_VERIFY_WITH_TIMEOUT(IndexedSnapshots() > rows, kBoundMs);
            m_liveDay = QDate::currentDate();
            if (m_liveDay == before)
                break;
        }
        // Some seconds of video, so that the local play below has time to be steered.
        const QString records = data->Settings().Storage.HandleRecordPath;
        QTRY_VERIFY_WITH_TIMEOUT(recording.elapsed() > 10000 && LargestFile(records) > 4096, kBoundMs);
        grid->slot_OnWndBtnClicked(0, BTN_STOP_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(!data->IsChannelRecording(QStringLiteral("10:3")), kBoundMs);
    }

    void operatorOpensThePlaybackPage()
    {
        QTest::mouseClick(m_client.Main()->tabpage_PlayBack, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isVisible(), kBoundMs);
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        // The devices that come online appear in the device record page.
        QTRY_VERIFY_WITH_TIMEOUT(Panel()->FindDeviceItem(kHall, 1) &&
                                     Panel()->FindDeviceItem(kHall, 1)->childCount() == 2,
                                 kBoundMs);
        Panel()->m_deviceTree->expandAll();
    }

    // The playback window is laid exactly over the main window and stands in for its frame: one
    // logo as the main window shows it, the main window's page texts, and system buttons that are
    // seen and work. Leaving by another page hides it; the playback tab lays it over again.
    void playbackWindowStandsInForTheMainWindow()
    {
        CMainWidget* main = m_client.Main();
        QVERIFY(m_dlg->isWindow());
        QCOMPARE(m_dlg->geometry(), main->geometry());
        QVERIFY(m_dlg->topWiget->isVisible());

        const QPixmap logo(ResourcesFolder() + QStringLiteral("/NVRLogoText.png"));
        QVERIFY(!logo.isNull());
        int logos = 0;
        for (QWidget* w : m_dlg->findChildren<QWidget*>(QStringLiteral("TextLogoWidget")))
        {
            logos += w->isVisible() ? 1 : 0;
        }
        QCOMPARE(logos, 1);
        // The picture fills its widget exactly: it is not repeated across a wider one.
        QCOMPARE(m_dlg->TextLogoWidget->size(), logo.size());
        QCOMPARE(m_dlg->TextLogoWidget->size(), main->TextLogoWidget->size());

        const QList<QPair<QToolButton*, QToolButton*>> pages{
            {m_dlg->tabpage_Monitor, main->tabpage_Monitor},
            {m_dlg->tabpage_PlayBack, main->tabpage_PlayBack},
            {m_dlg->tabpage_PersonnelManage, main->tabpage_PersonnelManage},
            {m_dlg->tabpage_DevManage, main->tabpage_DevManage},
            {m_dlg->tabpage_BusinessManage, main->tabpage_BusinessManage},
            {m_dlg->tabpage_SystemManage, main->tabpage_SystemManage}};
        for (const auto& [own, mains] : pages)
        {
            QCOMPARE(own->text(), mains->text());
            QVERIFY2(own->isVisible(), qPrintable(own->objectName()));
        }
        QCOMPARE(m_dlg->tabpage_BusinessManage->text(), Tr(QStringLiteral("Tab.Business")));

        const QRect shown = m_dlg->rect();
        for (CPictureButton* b :
             std::initializer_list<CPictureButton*>{m_dlg->Minibtn, m_dlg->maxBtn, m_dlg->closeBtn})
        {
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
            // It shows its own picture, as a button of that picture alone does, and not the bar's
            // background.
            QWidget holder;
            CPictureButton alone(&holder);
            alone.setFixedSize(b->size());
            alone.setPictures(b->pictures());
            alone.setPictureIndex(b->pictureIndex());
            QCOMPARE(b->grab().toImage(), alone.grab().toImage());
            QVERIFY2(shown.contains(QRect(b->mapTo(m_dlg, QPoint(0, 0)), b->size())),
                     qPrintable(b->objectName()));
        }

        const QRect area = main->geometry();
        QTest::mouseClick(m_dlg->maxBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), QGuiApplication::primaryScreen()->availableGeometry(),
                                  kBoundMs);
        QTest::mouseClick(m_dlg->maxBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), area, kBoundMs);

        QTest::mouseClick(m_dlg->tabpage_DevManage, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isVisible(), kBoundMs);
        QVERIFY(main->tabpage_DevManage->isChecked());
        QTest::mouseClick(main->tabpage_PlayBack, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isVisible(), kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), main->geometry(), kBoundMs);

        // The main window at its first, least size: the side panel's pages are higher than that
        // leaves them, and the window still lies exactly over the main window.
        main->resize(1056, main->minimumHeight());
        QTRY_COMPARE_WITH_TIMEOUT(main->height(), main->minimumHeight(), kBoundMs);
        QTest::mouseClick(m_dlg->closeBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isVisible(), kBoundMs);
        QTest::mouseClick(main->tabpage_PlayBack, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isVisible(), kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), main->geometry(), kBoundMs);
        QCOMPARE(m_dlg->frameGeometry().size(), main->size());

        main->resize(area.size());
        QTRY_COMPARE_WITH_TIMEOUT(main->geometry(), area, kBoundMs);
        QTest::mouseClick(main->tabpage_PlayBack, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), area, kBoundMs);
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    }

    // The local panel finds the live recording and the snapshot in the recording index; the
    // recording plays in the active pane with a moving position, speed steps, a seek and pause.
    void localPanelFindsAndPlaysTheLiveRecording()
    {
        m_dlg->ToolBox()->setCurrentItem(1);
        auto back = qScopeGuard(
            [this]
            {
                m_dlg->slot_BtnClicked(0, BTN_STOP);
                m_dlg->ToolBox()->setCurrentItem(0);
            });
        CLocalRecordSearchWidget* local = m_dlg->LocalRecordPanel();
        QTreeWidgetItem* device = local->FindDeviceItem(kFront, kMainBuilding);
        QVERIFY(device && device->childCount() == 4);
        local->m_deviceTree->setCurrentItem(device->child(kLiveChannel));
        local->m_calendar->setSelectedDate(m_liveDay);
        local->m_radioRecord->click();
        local->m_cmbsearchtype->setCurrentIndex(1); // manual recordings
        QSignalSpy records(local, &CLocalRecordSearchWidget::sig_InsertRecords);
        local->m_btnSearch->click();
        QVERIFY2(records.size() == 1, qPrintable(m_asked.join(QLatin1Char(','))));
        QCOMPARE(records[0][0].value<RZ_Record_Result_Info>().totalCount, 1);
        QTRY_COMPARE_WITH_TIMEOUT(Rows()->rowCount(), 1, kBoundMs);

        m_dlg->Grid()->SetActiveWnd(0);
        QSignalSpy pose(local, &CLocalRecordSearchWidget::sig_setWndPose);
        auto* cell = qobject_cast<COpratingCell*>(Rows()->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 3, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(E2eClient::Textured(GrabPane(0)), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            pose.size() >= 2 && pose.last()[1].toULongLong() > pose.first()[1].toULongLong(), kBoundMs);
        QCOMPARE(pose.last()[0].toInt(), 0);

        // Half-way through, back to the start: the next reports are below where it was.
        QTRY_VERIFY_WITH_TIMEOUT(pose.last()[1].toULongLong() >= 500, kBoundMs);
        const qulonglong before = pose.last()[1].toULongLong();
        pose.clear();
        m_dlg->slot_SliderMoved(0, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(!pose.isEmpty() && pose.last()[1].toULongLong() < before,
                                  qPrintable(QStringLiteral("%1 -> %2 (%3 reports)")
                                                 .arg(before)
                                                 .arg(pose.isEmpty() ? -1 : pose.last()[1].toLongLong())
                                                 .arg(pose.size())),
                                  kBoundMs);
        m_dlg->slot_BtnClicked(0, BTN_FAST);
        QCOMPARE(Pane(0)->nSpeed, 2048);
        m_dlg->slot_BtnClicked(0, BTN_SLOW);
        QCOMPARE(Pane(0)->nSpeed, 1024);
        m_dlg->slot_BtnClicked(0, BTN_PLAY_PAUSE);
        QCOMPARE(Pane(0)->nPlayStatus, 2);
        m_dlg->slot_BtnClicked(0, BTN_PLAY_PAUSE);
        QCOMPARE(Pane(0)->nPlayStatus, 1);
        m_dlg->slot_BtnClicked(0, BTN_STOP);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 0, kBoundMs);

        local->m_radioPicture->click();
        local->m_cmbsearchtype->setCurrentIndex(0); // manual snapshots
        local->m_btnSearch->click();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1][0].value<RZ_Record_Result_Info>().totalCount, 1);
    }

    void searchFillsTheResultsAndTheDayBar()
    {
        Panel()->m_calendar->setSelectedDate(E2eClient::RecordingDay());
        ClickBox(0);
        ClickBox(1);
        QCOMPARE(int(Panel()->Selected().size()), 2);

        // Alarm recordings: the first channel's two files, red on the day bar.
        Search(3);
        QTRY_COMPARE_WITH_TIMEOUT(Rows()->rowCount(), 2, kBoundMs);
        QCOMPARE(Cell(9, 0, 2), CPlaybackHandle::RecordColor(1));
        QCOMPARE(Cell(9, 10, 4), CPlaybackHandle::RecordColor(1));
        QCOMPARE(Cell(8, 0, 10), CPlayBackDlg::kGreyCell);
        QCOMPARE(Frame()->m_lbChannel->text(), QStringLiteral("Hall Recorder:1"));
        // The second channel is asked after the first has answered.
        QCOMPARE(simdev::SimHub::Instance().CallsOf("NET_SDK_FindFile").size(), size_t(2));
        std::set<int64_t> channels;
        for (const simdev::SimCall& call : simdev::SimHub::Instance().CallsOf("NET_SDK_FindFile"))
        {
            channels.insert(call.ints[1]);
            QCOMPARE(call.ints[2], int64_t(1));
        }
        QCOMPARE(channels, (std::set<int64_t>{0, 1}));
        QCOMPARE(Rows()->rowCount(), 2); // the second channel's answer leaves the first's rows

        // Motion recordings: yellow, and the alarm recordings are gone from the bar.
        Search(4);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(10, 0, 5), CPlaybackHandle::RecordColor(2), kBoundMs);
        QCOMPARE(Cell(9, 0, 2), CPlayBackDlg::kGreyCell);
        QCOMPARE(Rows()->rowCount(), 1);

        // Every type: the five recordings of today.
        Search(0);
        QTRY_COMPARE_WITH_TIMEOUT(Rows()->rowCount(), 5, kBoundMs);
        QCOMPARE(Cell(11, 0, 5), CPlaybackHandle::RecordColor(0));
        QVERIFY(m_asked.isEmpty());
    }

    void playOnARowPlaysInTheActivePane()
    {
        Search(3);
        QCOMPARE(Rows()->rowCount(), 2);
        m_dlg->Grid()->SetActiveWnd(0);
        const QImage before = GrabPane(0);
        QSignalSpy pose(m_dlg, &CPlayBackDlg::sig_wndPose);
        m_dlg->slot_ShowSearchResult();
        auto* cell = qobject_cast<COpratingCell*>(Rows()->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 2, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            E2eClient::Changed(GrabPane(0), before) > 0.2 && E2eClient::Textured(GrabPane(0)), kBoundMs);
        // The progress moves forward while the file plays.
        QTRY_VERIFY_WITH_TIMEOUT(
            pose.size() >= 2 && pose.last()[1].toULongLong() > pose.first()[1].toULongLong(), kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 0, kBoundMs); // five seconds, then it ends
    }

    void playSelectedPlaysTwoFilesOneAfterTheOther()
    {
        m_dlg->slot_ShowSearchResult();
        Rows()->item(0, 0)->setCheckState(Qt::Checked);
        Rows()->item(1, 0)->setCheckState(Qt::Checked);
        QTest::mouseClick(Frame()->m_btnPlayAll, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 2, kBoundMs);
        const int playId = PanePlayId(0);
        Series_Play_Info_t series;
        QVERIFY(CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(playId, series));
        QCOMPARE(series.files.size(), 2);
        QCOMPARE(series.files[1].startTime, qint32(Today(9, 10, 0).toSecsSinceEpoch()));
        // The second file follows the first in the same pane, and then the pane rests.
        QTRY_VERIFY_WITH_TIMEOUT(CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(playId, series) &&
                                     series.fileIndex == 1,
                                 kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(E2eClient::Textured(GrabPane(0)), kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 0, kBoundMs);
    }

    // Pictures of the hall's two channels: each channel's query asks the device for pictures, the
    // first channel's two pictures fill the result frame as pictures, and Play on one fetches the
    // picture and opens it, with no video in the pane. A search of one channel does the same.
    void pictureSearchFindsPicturesOnTwoChannelsAsOnOne()
    {
        m_asked.clear();
        m_askedTexts.clear();
        QStringList opened;
        UiSeams::SetOpenHook([&opened](const QUrl& url) { return (opened << url.toLocalFile(), true); });
        const auto restore = qScopeGuard(
            [this]
            {
                UiSeams::SetOpenHook({});
                Panel()->m_radioRecord->click();
                if (Panel()->Selected().size() == 1)
                    ClickBox(1);
            });
        Panel()->m_radioPicture->click();
        for (const int channels : {2, 1})
        {
            if (channels == 1)
                ClickBox(1);
            QCOMPARE(int(Panel()->Selected().size()), channels);
            Search(0);
            const auto queries = simdev::SimHub::Instance().CallsOf("NET_SDK_FindFile");
            QCOMPARE(queries.size(), size_t(channels));
            for (const simdev::SimCall& call : queries)
                QCOMPARE(call.ints[2], int64_t(10)); // every picture
            QTRY_COMPARE_WITH_TIMEOUT(Rows()->rowCount(), 2, kBoundMs);
            for (int row : {0, 1})
                QVERIFY2(Frame()->EntryOfRow(row)->picture == 1, qPrintable(QString::number(channels)));

            m_dlg->Grid()->SetActiveWnd(0);
            m_dlg->slot_ShowSearchResult();
            opened.clear();
            auto* cell = qobject_cast<COpratingCell*>(Rows()->cellWidget(1, 2));
            QVERIFY(cell);
            QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kBoundMs);
            QVERIFY(QFileInfo(opened[0]).size() > 0);
            QCOMPARE(PaneKind(0), 0);
        }
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char(','))));

        // A machine without a picture viewer: the picture is fetched all the same, and the operator
        // learns where it is.
        UiSeams::SetOpenHook([&opened](const QUrl& url) { return (opened << url.toLocalFile(), false); });
        opened.clear();
        QTest::mouseClick(qobject_cast<COpratingCell*>(Rows()->cellWidget(0, 2))->PlayButton(),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.size(), 1, kBoundMs);
        QCOMPARE(opened.size(), 1);
        QVERIFY(QFileInfo(opened[0]).size() > 0);
        QCOMPARE(m_asked[0], QStringLiteral("Tip.No program here shows the picture!"));
        QVERIFY2(m_askedTexts[0].contains(opened[0]), qPrintable(m_askedTexts[0]));
        m_asked.clear();
        m_askedTexts.clear();
    }

    // The operator drags the progress slider of a recording that plays from a device: the
    // playback module gets the seek in per mille and the device plays the file on from that share
    // of it; the picture shows the times of the new place and, once the quiet time after a seek
    // is over, the reported position is there too. A seek on the time line then leaves this
    // playback by file alone. The program's clock stands still at a time of the test's own and
    // is moved past the quiet time by the test.
    void progressSliderSeeksADevicePlayback()
    {
        ClickBox(0);
        ClickBox(1);
        QTRY_VERIFY_WITH_TIMEOUT(Panel()->FindDeviceItem(kFront, 1) &&
                                     Panel()->FindDeviceItem(kFront, 1)->childCount() == 4,
                                 kBoundMs);
        ClickBox(0, kFront);
        // Also when a check fails: the hooks go, the pane stops and the hall's channels are
        // checked again for the tests that follow.
        const auto restore = qScopeGuard(
            [this]
            {
                CPlaybackHandle::GetInstance()->SetPoster({});
                UiSeams::SetClockHook({});
                m_dlg->slot_BtnClicked(0, BTN_STOP);
                ClickBox(0, kFront);
                ClickBox(0);
                ClickBox(1);
            });
        Search(0);
        // The front recorder's half-hour recording from 08:00.
        const qint32 fileStart = qint32(Today(8, 0, 0).toSecsSinceEpoch());
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]
            {
                for (int r = 0; r < Rows()->rowCount(); ++r)
                    if (const Record_File_Info* entry = Frame()->EntryOfRow(r);
                        entry && entry->startTime == fileStart)
                        row = r;
                return row >= 0;
            }(),
            kBoundMs);
        const Record_File_Info file = *Frame()->EntryOfRow(row);
        QCOMPARE(file.endTime - file.startTime, 1800);

        struct Posted
        {
            QMutex mutex;
            std::vector<AppMessage> seeks; // guarded by mutex
        };
        const auto posted = std::make_shared<Posted>();
        CPlaybackHandle::GetInstance()->SetPoster(
            [posted](AppMessage& msg)
            {
                if (msg.nCode == MSG_SEEK_PLAYBACK)
                {
                    QMutexLocker lock(&posted->mutex);
                    posted->seeks.push_back(msg);
                }
                QMutex unhooked;
                PostThroughHub(unhooked, {}, msg);
            });
        const auto clock = std::make_shared<std::atomic<qint64>>(
            QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0)).toSecsSinceEpoch());
        const auto seeks = [posted]
        {
            QMutexLocker lock(&posted->mutex);
            return posted->seeks;
        };

        m_dlg->Grid()->SetActiveWnd(0);
        m_dlg->slot_ShowSearchResult();
        Rows()->scrollToItem(Rows()->item(row, 0));
        auto* cell = qobject_cast<COpratingCell*>(Rows()->cellWidget(row, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PaneKind(0), 2, kBoundMs);
        const int playId = PanePlayId(0);
        QTRY_VERIFY_WITH_TIMEOUT(ShownTime(0) >= fileStart && E2eClient::Textured(GrabPane(0)), kBoundMs);
        // The tool bar's progress slider (the grid library keeps its classes to itself).
        auto* progress = m_dlg->Grid()->findChild<QWidget*>(QStringLiteral("m_fileTypeWidget"));
        QVERIFY(progress);
        QSlider* slider = progress->findChild<QSlider*>();
        QVERIFY(slider);
        QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && slider->width() > 100, kBoundMs);

        UiSeams::SetClockHook([clock] { return QDateTime::fromSecsSinceEpoch(clock->load()); });
        simdev::SimHub& hub = simdev::SimHub::Instance();
        hub.ClearCalls();
        const QPoint from = HandleRect(slider).center();
        const QPoint to(slider->width() * 3 / 5, from.y());
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(slider, to);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
        QSignalSpy pose(m_dlg, &CPlayBackDlg::sig_wndPose);
        const int target = slider->value();
        QVERIFY2(target > 400 && target < 800, qPrintable(QString::number(target)));

        QCOMPARE(seeks().size(), size_t(1));
        const AppMessage seek = seeks().front();
        QCOMPARE(seek.nParam1, playId);
        QCOMPARE(seek.nParam2, 0); // by file
        QCOMPARE(seek.nParam7, target);
        QCOMPARE(seek.nParam8, 0);
        QCOMPARE(seek.nDeviceId, 1); // the device starts the file again from there
        const qint64 newStart = file.startTime + qint64(file.endTime - file.startTime) * target / 1000;
        QTRY_COMPARE_WITH_TIMEOUT(hub.CallsOf("NET_SDK_PlayBackByTime").size(), size_t(1), kBoundMs);
        const simdev::SimCall restart = hub.CallsOf("NET_SDK_PlayBackByTime").front();
        QCOMPARE(restart.ints[1], int64_t(0));
        QVERIFY2(qAbs(restart.ints[3] - newStart) <= 1,
                 qPrintable(QStringLiteral("%1, not %2").arg(restart.ints[3]).arg(newStart)));
        QCOMPARE(restart.ints[4], int64_t(file.endTime));
        QCOMPARE(hub.CallsOf("NET_SDK_StopPlayBack").size(), size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(
            []
            {
                QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
                return !CAppContext::GetInstance()->PlaybackPane(0)->bPosPending; // the seek was answered
            }(),
            kBoundMs);
        QCOMPARE(PanePlayId(0), playId);

        // The picture: frames of the new place, painted in the pane.
        QTRY_VERIFY2_WITH_TIMEOUT(ShownTime(0) >= newStart - 1 && ShownTime(0) < newStart + 60 &&
                                      E2eClient::Textured(GrabPane(0)),
                                  qPrintable(QStringLiteral("%1 shown, %2 sought")
                                                 .arg(ShownTime(0) - file.startTime)
                                                 .arg(newStart - file.startTime)),
                                  kBoundMs);
        // Within the quiet time nothing moves the slider from where the operator left it; after it
        // the reports put it at the new place, and none at the old one.
        QCOMPARE(slider->value(), target);
        clock->fetch_add(3);
        QTRY_VERIFY_WITH_TIMEOUT(!pose.isEmpty(), kBoundMs);
        for (const QList<QVariant>& report : pose)
        {
            QCOMPARE(report[0].toInt(), 0);
            QVERIFY(!report[2].toBool());
            QVERIFY2(report[1].toInt() >= target && report[1].toInt() < target + 50,
                     qPrintable(QStringLiteral("%1 after a seek to %2").arg(report[1].toInt()).arg(target)));
        }
        QVERIFY(slider->value() >= target && slider->value() < target + 50);

        // A seek on the time line: the playback by file goes on where it was.
        hub.ClearCalls();
        const qint64 shown = ShownTime(0);
        short h = 8, m = 25, s = 0;
        m_dlg->Grid()->SetTimerSliderPose(h, m, s);
        emit m_dlg->Grid()->sig_TimerSliderReleased(0);
        QTRY_VERIFY_WITH_TIMEOUT(ShownTime(0) >= shown + 2, kBoundMs);
        QVERIFY(ShownTime(0) < newStart + 60);
        QCOMPARE(seeks().size(), size_t(1));
        QVERIFY(hub.CallsOf("NET_SDK_PlayBackByTime").empty());
        QVERIFY(hub.CallsOf("NET_SDK_StopPlayBack").empty());
        QCOMPARE(PanePlayId(0), playId);
    }

    // A double click on the time line plays every checked channel by time from the clicked time,
    // one pane each in the smallest layout that holds them; pause, speed and a seek on the time
    // line act on all of them at the device, and stop ends them all.
    void timeLineDoubleClickPlaysTheCheckedChannelsByTime()
    {
        ClickBox(0);
        ClickBox(1);
        QTRY_VERIFY_WITH_TIMEOUT(Panel()->FindDeviceItem(kFront, 1) &&
                                     Panel()->FindDeviceItem(kFront, 1)->childCount() == 4,
                                 kBoundMs);
        for (int channel : {0, 1, 2})
            ClickBox(channel, kFront);
        QCOMPARE(int(Panel()->Selected().size()), 3);
        Search(0);
        simdev::SimHub& hub = simdev::SimHub::Instance();
        hub.ClearCalls();
        m_asked.clear();
        m_askedTexts.clear();

        short h = 8, m = 10, s = 0;
        m_dlg->Grid()->SetTimerSliderPose(h, m, s);
        emit m_dlg->Grid()->sig_TimerSliderdbClicked(0);
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char(','))));
        for (int pane : {0, 1, 2})
        {
            QTRY_COMPARE_WITH_TIMEOUT(PaneKind(pane), 2, kBoundMs);
            QTRY_VERIFY_WITH_TIMEOUT(E2eClient::Textured(GrabPane(pane)), kBoundMs);
        }
        QCOMPARE(PaneKind(3), 0);
        QCOMPARE(m_dlg->Grid()->PanesPerPage(), 4);
        std::set<int64_t> channels, playbacks;
        for (const simdev::SimCall& call : hub.CallsOf("NET_SDK_PlayBackByTime"))
        {
            channels.insert(call.ints[1]);
            QCOMPARE(call.ints[3], Today(8, 10, 0).toSecsSinceEpoch());
        }
        QCOMPARE(channels, (std::set<int64_t>{0, 1, 2}));

        auto controls = [&hub](int code)
        {
            std::set<int64_t> ids;
            for (const simdev::SimCall& call : hub.CallsOf("NET_SDK_PlayBackControl"))
                if (call.ints[1] == code)
                    ids.insert(call.ints[0]);
            return ids.size();
        };
        m_dlg->slot_BtnClicked(1, BTN_FAST);
        QTRY_COMPARE_WITH_TIMEOUT(controls(3), size_t(3), kBoundMs);
        m_dlg->slot_BtnClicked(1, BTN_PLAY_PAUSE);
        QTRY_COMPARE_WITH_TIMEOUT(controls(0), size_t(3), kBoundMs);
        m_dlg->slot_BtnClicked(1, BTN_PLAY_PAUSE);
        QTRY_COMPARE_WITH_TIMEOUT(controls(1), size_t(3), kBoundMs);

        // A seek on the time line starts every pane again from the new time.
        hub.ClearCalls();
        h = 8, m = 20, s = 0;
        m_dlg->Grid()->SetTimerSliderPose(h, m, s);
        emit m_dlg->Grid()->sig_TimerSliderReleased(1);
        QTRY_COMPARE_WITH_TIMEOUT(hub.CallsOf("NET_SDK_PlayBackByTime").size(), size_t(3), kBoundMs);
        for (const simdev::SimCall& call : hub.CallsOf("NET_SDK_PlayBackByTime"))
            QCOMPARE(call.ints[3], Today(8, 20, 0).toSecsSinceEpoch());
        for (int pane : {0, 1, 2})
            QTRY_VERIFY_WITH_TIMEOUT(E2eClient::Textured(GrabPane(pane)), kBoundMs);

        m_dlg->slot_BtnClicked(2, BTN_STOP);
        for (int pane : {0, 1, 2})
            QTRY_COMPARE_WITH_TIMEOUT(PaneKind(pane), 0, kBoundMs);
        for (int channel : {0, 1, 2})
            ClickBox(channel, kFront);
        ClickBox(0);
        ClickBox(1);
        m_dlg->Grid()->SetShowWndNo(1);
        Search(3); // the hall's alarm recordings again, for the downloads below
    }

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

QTEST_MAIN(tst_PlaybackEndToEnd)
#include "tst_PlaybackEndToEnd.moc"
