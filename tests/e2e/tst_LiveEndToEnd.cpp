// Live video end to end, in one process under a real X display: the demo account logs in, the
// main window builds the live screen and the device tree, the simulated devices (Nauvo plugin,
// our play library) go online, double-clicks open real H.264 video that is decoded and painted,
// the pane buttons act on it, sixteen panes play at once, and a device that drops is shown
// offline and its panes reopen when it comes back.
#include "app/CAppContext.h"
#include "app/Startup.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "device/CLogicMdl.h"
#include "device/CSdkManager.h"
#include "media/CDecodeChannelPool.h"
#include "platform/simdevice/SimHub.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/LiveDialogs.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/mainwindow/CMainWidget.h"
#include "widgets/CMyFilterTreeView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
constexpr int kBoundMs = 30000; // generous: sanitizers on two shared cores
constexpr int kRecorder = 1;    // 4 channels
constexpr int kLobby = 4;       // 16 channels, added to the simulator by the test

bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
        {
            QDir().mkpath(target);
        }
        else if (!QFile::copy(path, target) ||
                 !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        {
            return false;
        }
    }
    return true;
}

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

// Share of pixels that differ between two pictures of the same size.
double Changed(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
    {
        return 1.0;
    }
    qint64 changed = 0;
    const int step = 2;
    qint64 total = 0;
    for (int y = 0; y < a.height(); y += step)
    {
        for (int x = 0; x < a.width(); x += step)
        {
            ++total;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 24)
            {
                ++changed;
            }
        }
    }
    return total ? double(changed) / double(total) : 0.0;
}
// A decoded picture has many colours; an empty or blank pane has a few.
bool Textured(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
    {
        for (int x = 0; x < image.width(); x += 3)
        {
            colours.insert(image.pixel(x, y) & 0xF8F8F8);
        }
    }
    return colours.size() >= 12;
}
} // namespace

class tst_LiveEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    CMainWidget* m_main = nullptr;
    CDisplayWidget* m_screen = nullptr;
    CDeviceTreeWidget* m_tree = nullptr;
    QImage m_background;

    QWidget* surface(int pane) const { return static_cast<QWidget*>(m_screen->grid()->GetHWND(pane)); }
    QImage grab(int pane) const
    {
        return surface(pane)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    bool online(int devId, int channels) const
    {
        QTreeWidgetItem* item = m_tree->DeviceItem(devId);
        return item && item->childCount() == channels && item->data(0, kIconRole).toInt() % 4 == 0;
    }

    QTreeWidgetItem* channelItem(int devId, int channel) const
    {
        QTreeWidgetItem* item = m_tree->DeviceItem(devId);
        for (int i = 0; item && i < item->childCount(); ++i)
        {
            const Tree_Item_Node* node = NodeOf(item->child(i));
            if (node && node->Type == NODE_CHANNEL && node->Channel == channel)
            {
                return item->child(i);
            }
        }
        return nullptr;
    }

    // A real double-click on the channel's row of the device tree.
    void doubleClickChannel(int devId, int channel)
    {
        QTreeWidgetItem* item = channelItem(devId, channel);
        QVERIFY(item);
        CMyFilterTreeView* view = m_tree->view();
        const QModelIndex index = m_tree->ViewIndex(item);
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        {
            view->expand(up);
        }
        view->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect rect = view->visualRect(index);
        QVERIFY(!rect.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    bool paneLive(int pane, int devId, int channel) const
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* rec = context->LivePane(pane);
        return rec && rec->nPlayType == 1 && rec->Shows(devId, channel);
    }

    // Video is painted: the pane no longer shows its empty background and keeps changing.
    void verifyVideo(int pane)
    {
        QTRY_VERIFY_WITH_TIMEOUT(Changed(grab(pane), m_background) > 0.2 && Textured(grab(pane)), kBoundMs);
        const QImage first = grab(pane);
        QTRY_VERIFY_WITH_TIMEOUT(Changed(grab(pane), first) > 0.001, kBoundMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!Textured(QImage(64, 64, QImage::Format_RGB32)));
        const QString users = m_dir.filePath(QStringLiteral("User"));
        QVERIFY(CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), users));
        QFile::remove(users + QStringLiteral("/admin/data.xml"));
        QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/e2e-data.xml"),
                            users + QStringLiteral("/admin/data.xml")));
        QFile::setPermissions(users + QStringLiteral("/admin/data.xml"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // Language and style sheet as the program sets them up before the login.
        CInitLanguage::GetInstance()->Init(QStringLiteral(VISTREL_RUN_DIR "/bin"));
        CInitLanguage::GetInstance()->LoadLanguage(users + QStringLiteral("/Config.ini"));
        qApp->setStyleSheet(ApplicationStyleSheet(QCoreApplication::applicationDirPath()));

        // The operator logs in with the demo account.
        CDataCenter* data = CDataCenter::GetInstance();
        data->SetUserRoot(users);
        QCOMPARE(data->CheckLogin(QStringLiteral("admin"), QStringLiteral("admin")), 0);
        QVERIFY(data->SetCurrentUser(QStringLiteral("admin")));
        data->LoadAll();
        data->Settings().Storage.HandleRecordPath = m_dir.filePath(QStringLiteral("records"));
        data->Settings().Storage.PicturePath = m_dir.filePath(QStringLiteral("pictures"));
        QDir().mkpath(data->Settings().Storage.HandleRecordPath);

        // The machinery the program starts: plugins from the demo folder, decode channels and
        // the live module, then the main window with the live pages.
        simdev::SimHub::Instance().AddDevice(LobbyDevice());
        CSdkManager::GetInstance()->LoadAllSdkFrom(QStringLiteral(VISTREL_RUN_DIR "/bin/SDK"));
        QVERIFY(CSdkManager::GetInstance()->GetNetSdk(1));
        QVERIFY(CSdkManager::GetInstance()->GetPlaySdk(0));
        LiveViewPages::Register();
        LiveDialogs::SetAskHook([](const QString&, const QString&, bool) { return 1; });

        CMainWidget::Options options;
        options.loadPlugins = false; // loaded above from the demo folder
        options.startBackup = false;
        options.storageIndex = false;
        m_main = new CMainWidget(nullptr, options);
        CAppContext::GetInstance()->LogicModel()->SetUiCallback(&CUiMessagePump::UiCallback, &m_main->Pump());
        LiveViewPages::Attach(m_main);
        QCOMPARE(CDecodeChannelPool::GetInstance()->ChannelCount(), int(CDecodeChannelPool::kMaxChannels));
        m_main->intPageMonitor();
        m_screen = qobject_cast<CDisplayWidget*>(m_main->Page(CMainWidget::PageDisplay));
        auto* panel = qobject_cast<CRTMonitorOption*>(m_main->Page(CMainWidget::PageMonitorOption));
        QVERIFY(m_screen);
        QVERIFY(panel);
        m_tree = panel->deviceTree();
        m_main->resize(1280, 800);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_background = grab(0);
        m_main->LoginAllDevices();
    }

    void cleanupTestCase()
    {
        LiveDialogs::SetAskHook({});
        LiveViewPages::Attach(nullptr);
        delete m_main;
        m_main = nullptr;
        CDecodeChannelPool::ReleaseInstance();
        simdev::SimHub::Instance().RemoveDevice("192.168.1.70");
        CDataCenter::ReleaseInstance();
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
        grid->slot_OnWndBtnClicked(0, BTN_STOP_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(!data->IsChannelRecording(QStringLiteral("1:0")), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!data->IsChannelRecording(QStringLiteral("1:1")), kBoundMs);
        const QString records = data->Settings().Storage.HandleRecordPath;
        QDirIterator files(records, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());

        // Sound on pane 0, then off again.
        CPlayWndInfo* pane0 = CAppContext::GetInstance()->LivePane(0);
        grid->slot_OnWndBtnClicked(0, BTN_AUDIO);
        QVERIFY(pane0->bSound);
        grid->slot_OnWndBtnClicked(0, BTN_AUDIO);
        QVERIFY(!pane0->bSound);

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
            QTRY_VERIFY_WITH_TIMEOUT(Changed(grab(ch), m_background) > 0.2 && Textured(grab(ch)), kBoundMs);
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
        QTRY_COMPARE_WITH_TIMEOUT(m_tree->DeviceItem(kLobby)->childCount(), 0, kBoundMs);
        QCOMPARE(m_tree->DeviceItem(kLobby)->data(0, kIconRole).toInt(), 1 * 4 + 1);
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
};

QTEST_MAIN(tst_LiveEndToEnd)
#include "tst_LiveEndToEnd.moc"
