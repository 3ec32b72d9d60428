// Playback end to end from the devices, in one process under a real X display, on the demo tree:
// the playback window stands in for the main window; the operator checks two channels of the
// demo's hall recorder and searches; the first channel's files fill the result frame and the day
// time bar in the colours of their types while the second channel is asked next; Play on a row and
// "Play Selected" on two short recordings play in the active pane; a picture search, of two
// channels as of one, finds pictures that Play fetches and opens; a drag on the progress slider
// moves a recording played from a device to a new place, which a seek on the time line then leaves
// alone; a double click on the time line plays three channels by time in three panes, and pause,
// speed and seek reach the simulated device.
#include "PlaybackClient.h"

#include "core/CInitLanguage.h"
#include "device/CPlaybackHandle.h"
#include "device/bus/HubPost.h"
#include "media/CDecodeChannel.h"
#include "media/CDecodeChannelPool.h"
#include "media/CPlaybackRegistry.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/playback/COpratingCell.h"
#include "widgets/CTopMoveWiget.h"

#include <QCalendarWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <memory>
#include <set>

using namespace PlaybackClient;

class tst_PlaybackEndToEnd : public PlaybackSuite
{
    Q_OBJECT

private:
    quint32 Cell(int h, int m, int s) const { return m_dlg->TimeBar()[size_t(h * 3600 + m * 60 + s)]; }
    int PanePlayId(int i) const
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        return Pane(i)->nPlayID;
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

private slots:
    void initTestCase() { Start(); }
    void cleanupTestCase() { m_client.Stop(); }

    void operatorOpensThePlaybackPage() { OpenPage(); }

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
};

QTEST_MAIN(tst_PlaybackEndToEnd)
#include "tst_PlaybackEndToEnd.moc"
