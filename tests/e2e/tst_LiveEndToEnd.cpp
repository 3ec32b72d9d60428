// Live video end to end, in one process under a real X display: the demo account logs in, the
// main window builds the live screen and the device tree, the simulated devices (Nauvo plugin,
// our play library) go online, double-clicks open real H.264 video that is decoded and painted,
// the pane buttons act on it, sixteen panes play at once, and a device that drops is shown
// offline and its panes reopen when it comes back.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "media/CDecodeChannelPool.h"
#include "sim/simdevice/SimHub.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyFilterTreeView.h"

#include <QAudioDevice>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kRecorder = 1; // 4 channels
constexpr int kLobby = 4;    // 16 channels, added to the simulator by the test

simdev::DeviceConfig LobbyDevice()
{
    simdev::DeviceConfig c;
    c.name = "Lobby Recorder";
    c.address = "192.168.1.70";
    c.password = "admin";
    c.model = "NR4116";
    c.firmware = "V2.63.R08";
    c.mac = "00:1A:2B:3C:4D:04";
    c.analogChannels = 16;
    c.audioChannels = 0;
    c.width = 176;
    c.height = 144;
    c.frameRate = 8;
    return c;
}

double Changed(const QImage& a, const QImage& b)
{
    return E2eClient::Changed(a, b);
}
bool Textured(const QImage& image)
{
    return E2eClient::Textured(image);
}
} // namespace

class tst_LiveEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;
    CMainWidget* m_main = nullptr;
    CDisplayWidget* m_screen = nullptr;
    CDeviceTreeWidget* m_tree = nullptr;
    QStringList m_asked;      // text keys of the boxes shown, each answered with OK
    QStringList m_askedTexts; // the texts those boxes showed

    QImage grab(int pane) const { return m_client.Grab(pane); }
    bool online(int devId, int channels) const { return m_client.Online(devId, channels); }
    QTreeWidgetItem* channelItem(int devId, int channel) const
    {
        return m_client.ChannelItem(devId, channel);
    }
    void doubleClickChannel(int devId, int channel) { QVERIFY(m_client.DoubleClickChannel(devId, channel)); }
    bool paneLive(int pane, int devId, int channel) const { return m_client.PaneLive(pane, devId, channel); }
    void verifyVideo(int pane) { QVERIFY(m_client.WaitVideo(pane)); }
    // Panes showing their "REC" mark.
    static int recordMarksShown(const QWidget* grid)
    {
        int shown = 0;
        for (const QLabel* mark : grid->findChildren<QLabel*>(QStringLiteral("RecordMark")))
        {
            shown += mark->isHidden() ? 0 : 1;
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!Textured(QImage(64, 64, QImage::Format_RGB32)));
        simdev::SimHub::Instance().AddDevice(LobbyDevice());
        E2eClient::Options options;
        options.dataXml = QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/e2e-data.xml");
        options.afterWindow = [this](CMainWidget*)
        {
            UiSeams::SetAskHook(
                [this](const UiSeams::Question& question)
                {
                    m_asked << question.textKey;
                    m_askedTexts << question.text;
                    return 1;
                });
            QCOMPARE(CDecodeChannelPool::GetInstance()->ChannelCount(),
                     int(CDecodeChannelPool::kMaxChannels));
        };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        m_main = m_client.Main();
        m_screen = m_client.Screen();
        m_tree = m_client.Tree();
    }

    void cleanupTestCase()
    {
        m_client.Stop();
        simdev::SimHub::Instance().RemoveDevice("192.168.1.70");
    }

    void devicesGoOnline()
    {
        QVERIFY(m_tree->GroupItem(2));
        QVERIFY(m_tree->GroupItem(3));
        QTRY_VERIFY_WITH_TIMEOUT(online(kRecorder, 4), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(online(3, 8), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(online(kLobby, 16), kBoundMs);
        // The single-channel camera stands for its channel itself.
        QTRY_COMPARE_WITH_TIMEOUT(m_tree->DeviceItem(2)->data(0, kIconRole).toInt(), 3 * 4 + 0, kBoundMs);
    }

    void doubleClickPlaysVideo()
    {
        m_screen->slot_setActiveWnd(0);
        QTRY_COMPARE_WITH_TIMEOUT(CAppContext::GetInstance()->m_activeLivePane.load(), 0, kBoundMs);
        doubleClickChannel(kRecorder, 0);
        QTRY_VERIFY_WITH_TIMEOUT(paneLive(0, kRecorder, 0), kBoundMs);
        verifyVideo(0);
        // The tree shows the channel playing.
        QTRY_COMPARE_WITH_TIMEOUT(channelItem(kRecorder, 0)->data(0, kIconRole).toInt(), 2 * 4 + 0, kBoundMs);
        // The next pane became the active one and takes the next channel.
        QTRY_COMPARE_WITH_TIMEOUT(CAppContext::GetInstance()->m_activeLivePane.load(), 1, kBoundMs);
        doubleClickChannel(kRecorder, 1);
        QTRY_VERIFY_WITH_TIMEOUT(paneLive(1, kRecorder, 1), kBoundMs);
        verifyVideo(1);
        m_main->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/liveview-e2e.png"));
    }

    void paneButtonsWork()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        CTessel* grid = m_screen->grid();
        // Snapshot: a picture file lands in the picture folder.
        const QString pictures = data->Settings().Storage.PicturePath;
        grid->slot_OnWndBtnClicked(0, BTN_CAPTURE);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(pictures).entryList(QDir::Files).isEmpty(), kBoundMs);

        // Local recording of every open pane, then its stop: a recording file stays behind.
        grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(data->IsChannelRecording(QStringLiteral("1:0")), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(data->IsChannelRecording(QStringLiteral("1:1")), kBoundMs);
        // A recording stopped before its first key frame is discarded: stop once one has data.
        const QString recordFolder = data->Settings().Storage.HandleRecordPath;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]
            {
                QDirIterator it(recordFolder, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext())
                {
                    it.next();
                    if (it.fileInfo().size() > 4096)
                    {
                        return true;
                    }
                }
                return false;
            }(),
            kBoundMs);
        grid->slot_OnWndBtnClicked(0, BTN_STOP_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(!data->IsChannelRecording(QStringLiteral("1:0")), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!data->IsChannelRecording(QStringLiteral("1:1")), kBoundMs);
        const QString records = data->Settings().Storage.HandleRecordPath;
        QDirIterator files(records, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());

        // Sound on pane 0, then off again; where the machine has no audio device it is switched
        // off again by itself, its button too, and the operator is told.
        CPlayWndInfo* pane0 = CAppContext::GetInstance()->LivePane(0);
        QSignalSpy buttons(m_main, &CMainWidget::sig_SetWndBtnState);
        m_asked.clear();
        grid->slot_OnWndBtnClicked(0, BTN_AUDIO);
        if (QMediaDevices::audioOutputs().isEmpty())
        {
            QTRY_VERIFY_WITH_TIMEOUT(m_asked.contains(QStringLiteral("Tip.Sound failed")), kBoundMs);
            QVERIFY(!pane0->bSound);
            bool buttonOff = false;
            for (const QList<QVariant>& call : std::as_const(buttons))
            {
                buttonOff |= call.at(0).toInt() == 0 && call.at(1).value<Btn_type_EX>() == BTN_AUDIO &&
                             call.at(2).toInt() == 0;
            }
            QVERIFY(buttonOff);
        }
        else
        {
            QVERIFY(pane0->bSound);
            grid->slot_OnWndBtnClicked(0, BTN_AUDIO);
            QVERIFY(!pane0->bSound);
        }
        QCOMPARE(m_asked.count(QStringLiteral("Tip.Sound failed")),
                 QMediaDevices::audioOutputs().isEmpty() ? 1 : 0);

        // Closing pane 1 ends its video.
        grid->slot_OnWndBtnClicked(1, BTN_STOP);
        QVERIFY(!paneLive(1, kRecorder, 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]
            {
                OpenChannelRecord rec;
                return data->GetStringKeyedRecord(QStringLiteral("1:1"), rec) && rec.Word[0] == 0;
            }(),
            kBoundMs);
        QVERIFY(paneLive(0, kRecorder, 0));
    }

    // The recording file stops taking data midway (the process's file-size limit stands for a disk
    // that fills before the disk watch sees it): the recording is stopped, the pane's REC mark
    // clears and the operator is told which file and why. Then a record folder under a plain file:
    // pressing Record tells the operator that folder.
    void recordingThatCannotWriteStopsAndTellsTheOperator()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        CTessel* grid = m_screen->grid();
        QVERIFY(paneLive(0, kRecorder, 0));
        const QString folder = data->Settings().Storage.HandleRecordPath;
        const QStringList before = QDir(folder).entryList(QDir::Files);
        m_asked.clear();
        m_askedTexts.clear();
        grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(data->IsChannelRecording(QStringLiteral("1:0")), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(recordMarksShown(grid) == 1, kBoundMs);
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]
            {
                for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
                {
                    if (!before.contains(f.fileName()) && f.size() > 4096)
                    {
                        file = f.filePath();
                        return true;
                    }
                }
                return false;
            }(),
            kBoundMs);

        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit cut = old;
        cut.rlim_cur = rlim_t(QFileInfo(file).size()) + 96 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &cut), 0);
        // The disk watch looks every five seconds.
        const bool stopped =
            QTest::qWaitFor([&] { return !data->IsChannelRecording(QStringLiteral("1:0")); }, kBoundMs);
        const bool told = QTest::qWaitFor(
            [&] { return m_asked.contains(QStringLiteral("Tip.Record write failed")); }, kBoundMs);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(stopped);
        QVERIFY(told);
        QVERIFY(!CAppContext::GetInstance()->LivePane(0)->bRecording);
        QTRY_VERIFY_WITH_TIMEOUT(recordMarksShown(grid) == 0, kBoundMs);
        const QString text = m_askedTexts.at(m_asked.indexOf(QStringLiteral("Tip.Record write failed")));
        QVERIFY2(text.contains(QDir::toNativeSeparators(folder)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("File too large")), qPrintable(text));
        QCOMPARE(m_asked.count(QStringLiteral("Tip.Record write failed")), 1);
        QVERIFY(QFileInfo(file).size() <= qint64(cut.rlim_cur));
        QVERIFY2(paneLive(0, kRecorder, 0), "the video goes on");

        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString blocked = plain.fileName() + QStringLiteral("/records");
        data->Settings().Storage.HandleRecordPath = blocked;
        m_asked.clear();
        m_askedTexts.clear();
        grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(m_asked.contains(QStringLiteral("Tip.Record start failed")), kBoundMs);
        data->Settings().Storage.HandleRecordPath = folder;
        QVERIFY2(m_askedTexts.constLast().contains(blocked), qPrintable(m_askedTexts.constLast()));
        QVERIFY(!data->IsChannelRecording(QStringLiteral("1:0")));
        QVERIFY(recordMarksShown(grid) == 0);
    }

    void sixteenPanesPlayAtOnce()
    {
        m_main->slot_changeWndNum(16);
        QCOMPARE(m_screen->grid()->PanesPerPage(), 16);
        // Close what is open, then fill all sixteen panes from the 16-channel recorder.
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            m_screen->slot_OnWndBtnClicked(i, BTN_STOP);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]
            {
                OpenChannelRecord rec;
                return CDataCenter::GetInstance()->GetStringKeyedRecord(QStringLiteral("1:0"), rec) &&
                       rec.Word[0] == 0;
            }(),
            kBoundMs);
        m_screen->slot_setActiveWnd(0);
        for (int ch = 0; ch < 16; ++ch)
        {
            QTRY_COMPARE_WITH_TIMEOUT(CAppContext::GetInstance()->m_activeLivePane.load(), ch, kBoundMs);
            doubleClickChannel(kLobby, ch);
            QTRY_VERIFY_WITH_TIMEOUT(paneLive(ch, kLobby, ch), kBoundMs);
        }
        for (int ch = 0; ch < 16; ++ch)
        {
            QTRY_VERIFY_WITH_TIMEOUT(Changed(grab(ch), m_client.Background()) > 0.2 && Textured(grab(ch)),
                                     kBoundMs);
        }
        verifyVideo(15);
        m_main->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/liveview-e2e-16.png"));
    }

    void droppedDeviceComesBackAndReopens()
    {
        simdev::SimHub& sim = simdev::SimHub::Instance();
        simdev::DeviceConfig lobby;
        QVERIFY(sim.FindDevice("192.168.1.70", &lobby));
        QVERIFY(sim.RemoveDevice("192.168.1.70"));
        // Shown offline: its channel items go and its panes wait for it.
        QTreeWidgetItem* lobbyItem = m_tree->DeviceItem(kLobby);
        QTRY_VERIFY_WITH_TIMEOUT(lobbyItem->data(0, kIconRole).toInt() == 1 * 4 + 1 &&
                                     lobbyItem->childCount() == 0 && !m_tree->HasChannelsToMake(lobbyItem),
                                 kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(CAppContext::GetInstance()->LivePane(3)->bReopen, kBoundMs);
        QVERIFY(m_screen->reconnectTimer().isActive());

        const QImage frozen = grab(3);
        sim.AddDevice(lobby);
        QTRY_VERIFY_WITH_TIMEOUT(online(kLobby, 16), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!CAppContext::GetInstance()->LivePane(3)->bReopen, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(Changed(grab(3), frozen) > 0.001, kBoundMs);
        verifyVideo(3);
        verifyVideo(12);
    }

    // "Open All Channel" on the recorder from pane 2 while its second channel plays in pane 1:
    // that channel is closed and opened again with the others, in panes 2 to 5, and pane 1 is
    // left empty.
    void openAllChannelTakesInAChannelAlreadyOpen()
    {
        CAppContext* context = CAppContext::GetInstance();
        simdev::SimHub& sim = simdev::SimHub::Instance();
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            m_screen->slot_OnWndBtnClicked(i, BTN_STOP);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sim.ActiveStreams(), 0, kBoundMs);
        m_screen->slot_setActiveWnd(1);
        QTRY_COMPARE_WITH_TIMEOUT(context->m_activeLivePane.load(), 1, kBoundMs);
        doubleClickChannel(kRecorder, 1);
        QTRY_VERIFY_WITH_TIMEOUT(paneLive(1, kRecorder, 1), kBoundMs);
        verifyVideo(1);

        m_screen->slot_setActiveWnd(2);
        QTRY_COMPARE_WITH_TIMEOUT(context->m_activeLivePane.load(), 2, kBoundMs);
        CDeviceTreeWidget::SetMenusModal(false);
        const QModelIndex recorder = m_tree->ViewIndex(m_tree->DeviceItem(kRecorder));
        m_tree->view()->setCurrentIndex(recorder);
        m_tree->OnClickTreeItem(recorder);
        CDeviceTreeWidget::SetMenusModal(true);
        QVERIFY(m_tree->lastMenu());
        QAction* openAll = nullptr;
        for (QAction* a : m_tree->lastMenu()->actions())
        {
            if (a->data().toInt() == CDeviceTreeWidget::MenuOpenAll)
            {
                openAll = a;
            }
        }
        QVERIFY(openAll);
        openAll->trigger();

        for (int c = 0; c < 4; ++c)
        {
            QTRY_VERIFY_WITH_TIMEOUT(paneLive(2 + c, kRecorder, c), kBoundMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sim.ActiveStreams(), 4, kBoundMs);
        verifyVideo(3);
        for (int c = 0; c < 4; ++c)
        {
            QTRY_COMPARE_WITH_TIMEOUT(channelItem(kRecorder, c)->data(0, kIconRole).toInt(), 2 * 4 + 0,
                                      kBoundMs);
        }
        {
            QMutexLocker lock(&context->PaneMutex());
            QCOMPARE(context->LivePane(1)->nPlayType, 0);
        }
        QCOMPARE(context->m_activeLivePane.load(), 6);
        m_main->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/liveview-e2e-openall.png"));
    }
};

QTEST_MAIN(tst_LiveEndToEnd)
#include "tst_LiveEndToEnd.moc"
