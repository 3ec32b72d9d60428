// Local playback end to end, in one process under a real X display, on the demo tree: a channel
// recorded and snapshotted on the live page is found by the local record panel in the recording
// index and plays with a moving position, seek, speed steps and pause.
#include "PlaybackClient.h"

#include "data/sqlite/CStorageIndex.h"
#include "device/CRealPlayHandle.h"
#include "panegrid/TesselGlobal.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "ui/playback/COpratingCell.h"
#include "widgets/CMyToolBox.h"

#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QScopeGuard>

#include <limits>

using namespace PlaybackClient;

namespace
{
constexpr int kMainBuilding = 1; // the front recorder's group
constexpr int kLiveChannel = 3;  // the front recorder's channel recorded on the live page
} // namespace

class tst_PlaybackLocalEndToEnd : public PlaybackSuite
{
    Q_OBJECT

private:
    QDate m_liveDay; // the day of the live page's snapshot, which its recording reaches into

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

private slots:
    void initTestCase() { Start(); }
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

    void operatorOpensThePlaybackPage() { OpenPage(); }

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
};

QTEST_MAIN(tst_PlaybackLocalEndToEnd)
#include "tst_PlaybackLocalEndToEnd.moc"
