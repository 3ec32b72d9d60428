// The live side panel end to end, in one process under a real X display with the simulated
// devices of the demo folder: its three sections; colour values that follow the active pane; the
// more page with the e-map window and the storage-plan switch over the backup program stand-in;
// a monitoring task run from the tour list; and the device tree's menu: time synchronisation,
// talk, opening all channels of a recorder from a pane of a later page, names edited in the
// channel-name editor reaching the demo's Marq recorder and the tree (and a Nauvo recorder, which
// keeps its names, telling the operator so), and remote configuration of that recorder.
#include "E2eClient.h"
#include "tests/common/TestPort.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "device/CProjectCommandHandler.h"
#include "panegrid/CTessel.h"
#include "sim/simdevice/SimHub.h"
#include "ui/devmanage/CChannelNameWidget.h"
#include "ui/devmanage/DevManagePages.h"
#include "ui/emap/EMapPages.h"
#include "ui/liveview/CColorControlWidget.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/liveview/CPlanTaskContralWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/CToolsMoreWidget.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/liveview/CTourPlanList.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMySlider.h"
#include "widgets/CPictureButton.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace
{
constexpr int kRecorder = 10; // "Front Recorder", 4 channels, talk
constexpr int kCamera = 11;   // "Gate Camera", one channel
constexpr int kNvr = 12;      // "Yard NVR", 8 channels
constexpr int kHall = 15;     // "Hall Recorder", 2 channels
constexpr int kOffice = 16;   // "Office Recorder", a Marq device with 4 channels
const char* const kOfficeAddress = "192.168.1.71";
const char* const kHallAddress = "192.168.1.69";
const std::string kCameraAddress = "192.168.1.65";
const std::string kRecorderAddress = "192.168.1.64";

quint16 FreePort()
{
    return TestPort::Free();
}

int ActivePane()
{
    return CAppContext::GetInstance()->m_activeLivePane.load();
}

bool PaneIdle(int pane)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    const CPlayWndInfo* rec = context->LivePane(pane);
    return rec && rec->nPlayStatus == 0;
}

// An operator's move of one of the colour sliders.
void Move(CMySlider* slider, int value)
{
    auto* inner = slider->findChild<QSlider*>();
    inner->setSliderDown(true);
    inner->setSliderPosition(value);
    inner->setSliderDown(false);
}
} // namespace

class tst_SidePanelEndToEnd : public QObject
{
    Q_OBJECT

private:
    CRTMonitorOption* panel() const
    {
        return qobject_cast<CRTMonitorOption*>(m_client->Main()->Page(CMainWidget::PageMonitorOption));
    }
    CToolsWidget* tools() const { return panel()->tools(); }
    // Right-clicks the item and chooses the action of that id from its menu.
    bool choose(QTreeWidgetItem* item, int id);
    bool activate(int pane);
    void closeAll();

    std::unique_ptr<E2eClient> m_client;
    QTemporaryDir m_keep;
    QStringList m_asked; // the text keys of the boxes shown, each answered with OK

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sidePanelShowsItsThreeSections();
    void tourTaskStartedFromTheListOpensItsPanesAndStops();
    void colourValuesComeBackWithTheActivePane();
    void channelClosedAndAtOnceDoubleClickedOpensAgain();
    void morePageOpensTheMapAndSwitchesTheStoragePlan();
    void timeSyncReachesTheDevice();
    void talkStartsAndStops();
    void openAllFromALaterPageStaysOnThatPage();
    void channelNamesEditedAreKeptOrTheRefusalIsTold_data();
    void channelNamesEditedAreKeptOrTheRefusalIsTold();
    void remoteConfigurationOpensItsPage();
};

bool tst_SidePanelEndToEnd::choose(QTreeWidgetItem* item, int id)
{
    CDeviceTreeWidget* tree = m_client->Tree();
    if (!item)
    {
        return false;
    }
    const QModelIndex index = tree->ViewIndex(item);
    tree->view()->setCurrentIndex(index);
    tree->OnClickTreeItem(index);
    if (!tree->lastMenu())
    {
        return false;
    }
    for (QAction* action : tree->lastMenu()->actions())
    {
        if (action->data().toInt() == id)
        {
            action->trigger();
            return true;
        }
    }
    return false;
}

bool tst_SidePanelEndToEnd::activate(int pane)
{
    m_client->Main()->SetActiveWnd(pane);
    return E2eClient::WaitFor([pane] { return ActivePane() == pane; });
}

void tst_SidePanelEndToEnd::closeAll()
{
    for (int pane = 0; pane < CAppContext::kLivePaneCount; ++pane)
    {
        if (!PaneIdle(pane))
        {
            ILiveVideoService::Get()->CloseVideoByWnd(pane, 1);
        }
    }
    QVERIFY(E2eClient::WaitFor(
        []
        {
            for (int pane = 0; pane < CAppContext::kLivePaneCount; ++pane)
            {
                if (!PaneIdle(pane))
                {
                    return false;
                }
            }
            return true;
        }));
}

void tst_SidePanelEndToEnd::initTestCase()
{
    QVERIFY(m_keep.isValid());
    m_client = std::make_unique<E2eClient>();
    E2eClient::Options options;
    options.beforeWindow = []
    {
        DevManagePages::Register();
        EMapPages::Register();
    };
    options.userFiles = {QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/sidepanel/MonitorScheme.xml")};
    const quint16 port = FreePort();
    const QString record = m_keep.filePath(QStringLiteral("druvet-record.txt"));
    options.windowOptions = [port, record](CMainWidget::Options& o)
    {
        // The backup program is not running until the storage-plan switch starts it.
        o.startBackup = false;
        o.backupProgram = QStringLiteral(VISTREL_RUN_DIR "/bin/Druvet");
        o.backupPort = port;
        o.backupArguments = {QStringLiteral("--record=") + record};
    };
    QVERIFY2(m_client->Start(options), qPrintable(m_client->Error()));
    UiSeams::SetAskHook(
        [this](const UiSeams::Question& question)
        {
            m_asked << question.textKey;
            return 1;
        });
    CDeviceTreeWidget::SetMenusModal(false);
    // The tools section starts collapsed; the operator opens it.
    QVERIFY(!panel()->toolsSection()->isExpanded());
    panel()->toolsSection()->setExpanded(true);
    QVERIFY(E2eClient::WaitFor(
        [this] {
            return m_client->Online(kRecorder, 4) && m_client->Online(kNvr, 8) && m_client->Online(kHall, 2);
        }));
}

void tst_SidePanelEndToEnd::cleanupTestCase()
{
    CToolsMoreWidget::SetMainHook({});
    CDeviceTreeWidget::SetMenusModal(true);
    CAppContext::GetInstance()->m_tourRunning = 0;
    CAppContext::GetInstance()->m_tourName = QString();
    if (m_client)
    {
        m_client->Stop();
    }
    CProjectCommandHandler::ReleaseInstance();
    CMyDeviceListModel::ReleaseInstance();
}

void tst_SidePanelEndToEnd::sidePanelShowsItsThreeSections()
{
    CRTMonitorOption* side = panel();
    QVERIFY(side && side->isVisible());
    for (CElasticWnd* section : {side->deviceSection(), side->ptzSection(), side->toolsSection()})
    {
        QVERIFY(section->isVisible());
    }
    QVERIFY(side->deviceTree()->isVisible());
    QVERIFY(E2eClient::WaitFor([this] { return tools()->isVisible() && tools()->colorPage()->isVisible(); }));
}

void tst_SidePanelEndToEnd::tourTaskStartedFromTheListOpensItsPanesAndStops()
{
    closeAll();
    tools()->planTab()->click();
    CPlanTaskContralWidget* plans = tools()->planPage();
    QVERIFY(plans && plans->isVisible());
    CTourPlanList* list = plans->list();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->tourItem(1)->text(), QStringLiteral("Gate tour"));
    QTest::mouseClick(list->tourItem(0)->executeButton(), Qt::LeftButton);
    QVERIFY(E2eClient::WaitFor([this] { return m_client->PaneLive(0, kRecorder, 0); }));
    // The second task replaces the first.
    QTest::mouseClick(list->tourItem(1)->executeButton(), Qt::LeftButton);
    QVERIFY(!list->tourItem(0)->isExecuting());
    QCOMPARE(CAppContext::GetInstance()->m_tourName.Get(), QStringLiteral("Gate tour"));
    QVERIFY(E2eClient::WaitFor(
        [this] { return m_client->PaneLive(0, kCamera, 0) && m_client->PaneLive(1, kRecorder, 1); }));
    QVERIFY(m_client->WaitVideo(1));
    QTest::mouseClick(list->tourItem(1)->executeButton(), Qt::LeftButton);
    QCOMPARE(CAppContext::GetInstance()->m_tourRunning.load(), 0);
    QVERIFY(E2eClient::WaitFor([] { return PaneIdle(0) && PaneIdle(1); }));
}

void tst_SidePanelEndToEnd::colourValuesComeBackWithTheActivePane()
{
    tools()->colorTab()->click();
    CColorControlWidget* colour = tools()->colorPage();
    QVERIFY(activate(0));
    QVERIFY(m_client->DoubleClickChannel(kRecorder, 0));
    QVERIFY(E2eClient::WaitFor([this] { return m_client->PaneLive(0, kRecorder, 0); }));
    QVERIFY(activate(1));
    QVERIFY(m_client->DoubleClickChannel(kRecorder, 1));
    QVERIFY(E2eClient::WaitFor([this] { return m_client->PaneLive(1, kRecorder, 1); }));
    QVERIFY(m_client->WaitVideo(0));

    QVERIFY(activate(0));
    Move(colour->brightnessSlider(), 100);
    Move(colour->hueSlider(), 20);
    QCOMPARE(colour->brightness(), 100);
    QVERIFY(activate(1));
    QVERIFY(E2eClient::WaitFor([colour] { return colour->brightness() == 64 && colour->hue() == 64; }));
    QVERIFY(activate(0));
    QVERIFY(E2eClient::WaitFor(
        [colour]
        {
            return colour->brightness() == 100 && colour->hue() == 20 && colour->contrast() == 64 &&
                   colour->saturation() == 64;
        }));
    // An empty pane shows the defaults.
    QVERIFY(activate(3));
    QVERIFY(E2eClient::WaitFor([colour] { return colour->brightness() == 64 && colour->hue() == 64; }));
    closeAll();
}

// The pane's close is still in the live module (held inside the stream's stop) when the operator
// double-clicks the channel again: its open record still says open, yet the channel opens.
void tst_SidePanelEndToEnd::channelClosedAndAtOnceDoubleClickedOpensAgain()
{
    closeAll();
    QVERIFY(activate(1));
    QVERIFY(m_client->DoubleClickChannel(kRecorder, 2));
    QVERIFY(E2eClient::WaitFor([this] { return m_client->PaneLive(1, kRecorder, 2); }));
    QVERIFY(m_client->WaitVideo(1));
    QVERIFY(activate(1)); // the open moved the active pane on

    simdev::SimHub& hub = simdev::SimHub::Instance();
    const std::string stop = "NET_SDK_StopRealPlay";
    const size_t stops = hub.CallsOf(stop).size();
    hub.CloseGate(stop);
    ILiveVideoService::Get()->CloseVideoByWnd(1, 1);
    const bool held = E2eClient::WaitFor([&] { return hub.CallsOf(stop).size() > stops; });
    const bool clicked = held && m_client->DoubleClickChannel(kRecorder, 2);
    hub.OpenGate(stop);
    QVERIFY(held);
    QVERIFY(clicked);
    QVERIFY(E2eClient::WaitFor([this] { return m_client->PaneLive(1, kRecorder, 2); }));
    QVERIFY(m_client->WaitVideo(1));
    closeAll();
}

void tst_SidePanelEndToEnd::morePageOpensTheMapAndSwitchesTheStoragePlan()
{
    tools()->moreTab()->click();
    CToolsMoreWidget* more = tools()->morePage();
    QVERIFY(more && more->isVisible());
    QCOMPARE(CAppContext::GetInstance()->m_backupState.load(), 0);
    QVERIFY(!more->form().m_btnStoragePlan->isChecked());

    QWidget* map = m_client->Main()->Page(CMainWidget::PageEMap);
    QVERIFY(map);
    QTest::mouseClick(more->form().m_btnEmap, Qt::LeftButton);
    QVERIFY(E2eClient::WaitFor([map] { return map->isVisible(); }));
    map->hide();

    // Off: the backup program starts with the plan's timed recording, and the switch shows it.
    QTest::mouseClick(more->form().m_btnStoragePlan, Qt::LeftButton);
    QVERIFY(E2eClient::WaitFor([] { return CAppContext::GetInstance()->m_backupState.load() == 2; }));
    QVERIFY(m_client->Main()->BackupClient().IsRunning());
    QVERIFY(E2eClient::WaitFor([more] { return more->form().m_btnStoragePlan->isChecked(); }));
    // On: paused; the program answers and the switch follows.
    QVERIFY(E2eClient::WaitFor([this] { return m_client->Main()->BackupClient().SendStart(); }));
    QTest::mouseClick(more->form().m_btnStoragePlan, Qt::LeftButton);
    QVERIFY(E2eClient::WaitFor([] { return CAppContext::GetInstance()->m_backupState.load() == 3; }));
    QVERIFY(E2eClient::WaitFor([more] { return !more->form().m_btnStoragePlan->isChecked(); }));
}

void tst_SidePanelEndToEnd::timeSyncReachesTheDevice()
{
    simdev::SimHub& hub = simdev::SimHub::Instance();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    hub.SetClock(kCameraAddress, now - 86400 * 3);
    QVERIFY(choose(m_client->Tree()->DeviceItem(kCamera), CDeviceTreeWidget::MenuSyncTime));
    QVERIFY(E2eClient::WaitFor([&hub, now] { return qAbs(hub.DeviceTime(kCameraAddress) - now) < 3600; }));
}

void tst_SidePanelEndToEnd::talkStartsAndStops()
{
    simdev::SimHub& hub = simdev::SimHub::Instance();
    CAppContext* context = CAppContext::GetInstance();
    QTreeWidgetItem* recorder = m_client->Tree()->DeviceItem(kRecorder);
    const auto talkEntry = [&]
    {
        std::unique_ptr<QMenu> menu(m_client->Tree()->BuildMenu(m_client->Tree()->ViewIndex(recorder)));
        for (QAction* a : menu->actions())
        {
            if (a->data().toInt() == CDeviceTreeWidget::MenuTalk)
            {
                return a->text();
            }
        }
        return QString();
    };
    m_asked.clear();
    QVERIFY(choose(recorder, CDeviceTreeWidget::MenuTalk));
    // Talking, or refused cleanly where the machine has no audio input: the operator is told, and
    // the menu offers to start the talk again.
    QVERIFY(E2eClient::WaitFor(
        [&] { return hub.TalkBytesReceived(kRecorderAddress) > 0 || context->m_talkDevice == 0; }));
    if (context->m_talkDevice.load() == 0)
    {
        QVERIFY(E2eClient::WaitFor([&] { return m_asked.contains(QStringLiteral("Tip.Talk failed")); }));
        QCOMPARE(talkEntry(), Tr(QStringLiteral("Dev.StartTalk")));
    }
    if (context->m_talkDevice.load() == kRecorder)
    {
        std::unique_ptr<QMenu> menu(m_client->Tree()->BuildMenu(m_client->Tree()->ViewIndex(recorder)));
        bool stopOffered = false;
        for (QAction* a : menu->actions())
        {
            stopOffered |= a->data().toInt() == CDeviceTreeWidget::MenuTalk &&
                           a->text() == Tr(QStringLiteral("Dev.StopTalk"));
        }
        QVERIFY(stopOffered);
        QVERIFY(choose(recorder, CDeviceTreeWidget::MenuTalk));
        QCOMPARE(context->m_talkDevice.load(), 0);
        const qint64 bytes = hub.TalkBytesReceived(kRecorderAddress);
        QTest::qWait(500);
        QVERIFY(hub.TalkBytesReceived(kRecorderAddress) - bytes < 4096);
    }
}

void tst_SidePanelEndToEnd::openAllFromALaterPageStaysOnThatPage()
{
    closeAll();
    CTessel* grid = m_client->Screen()->grid();
    QVERIFY(activate(0));
    // Eight channels want eight panes a page; the layout follows before the panes are chosen.
    m_client->Main()->slot_changeWndNum(8);
    QVERIFY(E2eClient::WaitFor([grid] { return grid->PanesPerPage() >= 8; }));
    const int page = grid->PanesPerPage();
    const int start = page + 1; // second pane of the second page
    QVERIFY(activate(start));
    m_client->Main()->ShowLivePane(start);
    QVERIFY(E2eClient::WaitFor([grid] { return grid->CurrentPage() == 1; }));
    QVERIFY(choose(m_client->Tree()->DeviceItem(kNvr), CDeviceTreeWidget::MenuOpenAll));
    // Channels from the start pane to the page end, then from the page's first pane: all on the
    // second page, which stays shown.
    const int opened = qMin(8, page - 1);
    QVERIFY(E2eClient::WaitFor(
        [&]
        {
            for (int c = 0; c < opened; ++c)
            {
                const int pane = page + (1 + c) % page;
                if (!m_client->PaneLive(pane, kNvr, c))
                {
                    return false;
                }
            }
            return true;
        }));
    for (int pane = 0; pane < page; ++pane)
    {
        QVERIFY(PaneIdle(pane));
    }
    QCOMPARE(grid->CurrentPage(), 1);
    QVERIFY(ActivePane() >= page && ActivePane() < 2 * page);
    closeAll();
}

void tst_SidePanelEndToEnd::channelNamesEditedAreKeptOrTheRefusalIsTold_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("nauvo");
    QTest::addColumn<int>("edited");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written"); // whether the device's plugin writes channel names
    QTest::newRow("Marq office recorder")
        << kOffice << 4 << QByteArray(kOfficeAddress) << false << 1 << QStringLiteral("Reception") << true;
    QTest::newRow("Nauvo hall recorder refuses")
        << kHall << 2 << QByteArray(kHallAddress) << true << 0 << QStringLiteral("Lobby") << false;
}

void tst_SidePanelEndToEnd::channelNamesEditedAreKeptOrTheRefusalIsTold()
{
    QFETCH(int, device);
    QFETCH(int, channels);
    QFETCH(QByteArray, address);
    QFETCH(bool, nauvo);
    QFETCH(int, edited);
    QFETCH(QString, name);
    QFETCH(bool, written);
    const QString refused = QStringLiteral("Tip.Set channel name failed!");
    const auto deviceNames = [&]
    {
        return nauvo ? E2eClient::NauvoChannelNames(address.constData(), 8000, channels)
                     : E2eClient::MarqChannelNames(address.constData(), 8000, channels);
    };
    CDeviceTreeWidget* tree = m_client->Tree();
    QVERIFY(E2eClient::WaitFor([&] { return m_client->Online(device, channels); }));
    // The channel plays in a pane, whose title follows the names.
    closeAll();
    QVERIFY(m_client->DoubleClickChannel(device, edited));
    int pane = -1;
    QVERIFY(E2eClient::WaitFor(
        [&]
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            const CPlayWndInfo* rec = context->FindLivePane(device, edited);
            pane = rec && rec->nPlayType == 1 ? rec->nWndNo : -1;
            return pane >= 0;
        }));

    // The editor reads the names from the device while it waits, and shows the tree's names.
    QVERIFY(choose(tree->DeviceItem(device), CDeviceTreeWidget::MenuEditNames));
    CChannelNameWidget* editor = tree->channelNameEditor();
    QVERIFY(editor && editor->isVisible());
    QVERIFY(!editor->IsWaiting());
    QCOMPARE(editor->DeviceId(), device);
    QCOMPARE(editor->ChannelCount(), channels);
    for (int i = 0; i < channels; ++i)
    {
        QCOMPARE(editor->Edit(i)->text(), m_client->ChannelItem(device, i)->text(0));
    }
    // The fields past the device's channels take no name, and look it: unlike an empty field
    // that does.
    const QString kept = editor->Edit(edited)->text();
    editor->Edit(edited)->clear();
    QCoreApplication::processEvents();
    const QImage open = editor->Edit(edited)->grab().toImage();
    for (int i = channels; i < CChannelNameWidget::kPairs; ++i)
    {
        QVERIFY(!editor->Edit(i)->isEnabled());
        QVERIFY(!editor->Label(i)->isEnabled());
    }
    const QImage closed = editor->Edit(channels)->grab().toImage();
    const QPoint inside(qMin(open.width(), closed.width()) - 6, open.height() / 2);
    const QColor a = open.pixelColor(inside);
    const QColor b = closed.pixelColor(inside);
    QVERIFY2(qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 24,
             qPrintable(a.name() + QLatin1String(" vs ") + b.name()));
    QVERIFY(kept != name);

    // OK writes the names through the plugin to the device, where the plugin writes them; a
    // refresh shows them in the tree and in the pane's title. A device that keeps its names is
    // told to the operator, and the store, the tree and the title go on showing the device's.
    m_asked.clear();
    const QStringList before = deviceNames();
    const QString expected = written ? name : kept;
    editor->Edit(edited)->setText(name);
    editor->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/channel-names-e2e-%1.png").arg(device));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("m_btnOK")), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
    if (written)
    {
        QVERIFY2(E2eClient::WaitFor([&] { return deviceNames().value(edited) == name; }),
                 qPrintable(deviceNames().join(QLatin1Char('|'))));
    }
    else
    {
        QVERIFY(E2eClient::WaitFor([&] { return m_asked.contains(refused); }));
        QCOMPARE(m_asked.count(refused), 1);
        QCOMPARE(deviceNames(), before);
        QVERIFY(!before.contains(name));
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                RZ_CHANNELNAME_CFG stored{};
                return CDataCenter::GetInstance()->GetChannelConfig(device, &stored) == 0 &&
                       QString::fromUtf8(stored.entries[edited].name) == kept;
            }));
    }
    // The refresh's answer comes on the message thread; it is counted on this one.
    int refreshed = 0;
    QObject counter;
    connect(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_RefreshChannelName, &counter,
            [&](long id) { refreshed += id == device; });
    QVERIFY(choose(tree->DeviceItem(device), CDeviceTreeWidget::MenuRefreshNames));
    QVERIFY(E2eClient::WaitFor([&] { return refreshed > 0; }));
    QVERIFY(E2eClient::WaitFor([&] { return m_client->ChannelItem(device, edited)->text(0) == expected; }));
    QCOMPARE(m_asked.contains(refused), !written);
    const QString title = CDataCenter::GetInstance()->ChannelFullName(device, edited);
    QVERIFY2(title.endsWith(QLatin1Char(':') + expected), qPrintable(title));
    QVERIFY(E2eClient::WaitFor(
        [&]
        {
            for (const QLabel* label : m_client->Screen()->grid()->findChildren<QLabel*>())
            {
                if (label->toolTip() == title)
                {
                    return true;
                }
            }
            return false;
        }));
    closeAll();

    // The same editor serves the next device.
    const int other = device == kHall ? kOffice : kHall;
    QVERIFY(choose(tree->DeviceItem(other), CDeviceTreeWidget::MenuEditNames));
    QCOMPARE(tree->channelNameEditor(), editor);
    QCOMPARE(editor->DeviceId(), other);
    QCOMPARE(editor->Edit(1)->text(), m_client->ChannelItem(other, 1)->text(0));
    editor->slot_onCancelClick();
}

void tst_SidePanelEndToEnd::remoteConfigurationOpensItsPage()
{
    // Remote configuration of the demo's Marq device opens its page in the centre.
    QVERIFY(choose(m_client->Tree()->DeviceItem(kOffice), CDeviceTreeWidget::MenuRemoteConfig));
    QWidget* page = m_client->Main()->Page(CMainWidget::PageRemoteCfg);
    QVERIFY(page);
    QVERIFY(E2eClient::WaitFor([page] { return page->isVisible(); }));
    QCOMPARE(m_client->Main()->CurrentCenterPage(), page);
    m_client->Main()->intPageMonitor();
}

QTEST_MAIN(tst_SidePanelEndToEnd)
#include "tst_SidePanelEndToEnd.moc"
