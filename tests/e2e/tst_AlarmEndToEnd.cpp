// The road of an alarm end to end, in one process under a real X display, on the demo tree: the
// operator makes linkages for a video channel and an alarm input in the linkage page and saves
// them; a simulated camera then raises a motion alarm and an alarm-input alarm. Each becomes a red
// row of the alarm information dialog, an item of the notice bar and a row of the alarm log; the
// linkage logs a device in, opens the linked channels in the pop-up with decoded video, sends the
// PTZ camera to its preset, takes a snapshot that the local index lists, plays the sound and
// closes the panes when their stay has passed. When the camera leaves the network for a while,
// its pop-up pane and its live pane both show it again once it is back.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/FreedMemory.h"
#include "data/CAlarmLinkManager.h"
#include "data/CAlarmLinkSource.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/CLogicMdl.h"
#include "media/CDecodeChannel.h"
#include "media/CDecodeChannelPool.h"
#include "media/CRealPlayMdl.h"
#include "media/CRenderTarget.h"
#include "panegrid/CTessel.h"
#include "sim/simdevice/SimHub.h"
#include "tests/common/DeviceTreeNodes.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/alarms/CAddAlarmSourceDlg.h"
#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/alarms/CAlarmNoticeBar.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/alarms/CAlarmVideoDlg.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CPictureButton.h"
#include "widgets/CPushButton.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

namespace
{
constexpr int kRecorder = 10; // Front Recorder: 4 channels, 4 alarm inputs; not logged in at first
constexpr int kCamera = 11;   // Gate Camera: 1 channel, 1 alarm input, PTZ
const char* const kCameraAddress = "192.168.1.65";
constexpr int kStay = 10; // seconds, the shortest the page accepts
constexpr int kPreset = 5;

QModelIndex FindChannel(const QAbstractItemModel* model, int devId, int channel)
{
    return DeviceTreeNodes::FindNode(model, NODE_CHANNEL, devId, channel);
}

// The part of the business page that hosts the alarm linkage, until that page exists.
class LinkageHost : public QWidget
{
public:
    explicit LinkageHost(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        list = new CAlarmSourceList(this);
        page = new CAlarmLinkagePage(this);
        layout->addWidget(list);
        layout->addWidget(page, 1);
        AlarmPages::ConnectLinkage(list, page);
    }
    CAlarmSourceList* list = nullptr;
    CAlarmLinkagePage* page = nullptr;
};
} // namespace

class tst_AlarmEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;
    std::unique_ptr<CStorageIndex> m_index;
    QMutex m_mutex; // guards m_indexed (filled on the message thread)
    QList<Record_File_Info> m_indexed;
    QStringList m_sounds;
    QStringList m_asked;
    int m_pickDevice = 0;
    int m_pickRow = 0;

    CAlarmNoticeWidget* Dialog() const
    {
        return qobject_cast<CAlarmNoticeWidget*>(m_client.Main()->Page(CMainWidget::PageAlarmNotice));
    }
    CAlarmVideoDlg* PopUp() const
    {
        return qobject_cast<CAlarmVideoDlg*>(m_client.Main()->Page(CMainWidget::PageAlarmVideo));
    }
    CAlarmNoticeBar* Bar() const { return qobject_cast<CAlarmNoticeBar*>(m_client.Main()->m_alarmNoticeBar); }
    LinkageHost* Host() const
    {
        return dynamic_cast<LinkageHost*>(m_client.Main()->Page(CMainWidget::PageBusiness));
    }

    static bool Online(int devId) { return CDataCenter::GetInstance()->GetDeviceStatus(devId) == 2; }
    void QueueLogin(int devId)
    {
        AppMessage msg;
        msg.nCode = MSG_QUEUE_LOGIN;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nDeviceId = devId;
        m_client.Main()->PostMessage(msg);
    }
    QImage GrabPane(int pane) const
    {
        auto* surface = static_cast<QWidget*>(PopUp()->grid()->GetHWND(pane));
        return surface ? surface->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    bool VideoPainted(int pane, const QImage& before) const
    {
        return E2eClient::WaitFor(
            [&]
            {
                const QImage now = GrabPane(pane);
                return E2eClient::Changed(now, before) > 0.2 && E2eClient::Textured(now);
            });
    }
    void AddChannel(int devId, int channel, int preset, int stay = kStay)
    {
        CAlarmLinkagePage* page = Host()->page;
        page->m_editStayTime->setText(QString::number(stay));
        page->m_spPreset->setCurrentIndex(preset);
        const QModelIndex index = FindChannel(page->m_treeDevice->model(), devId, channel);
        QVERIFY(index.isValid());
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        {
            page->m_treeDevice->expand(up);
        }
        page->m_treeDevice->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect rect = page->m_treeDevice->visualRect(index);
        QTest::mouseClick(page->m_treeDevice->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(page->m_treeDevice->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // The camera's decoded pictures reach the surface and keep coming, by the deadline.
    static bool CameraMovesIn(QWidget* surface, const QDeadlineTimer& deadline)
    {
        const auto left = [&deadline] { return int(qMax<qint64>(deadline.remainingTime(), 0)); };
        auto* live = dynamic_cast<CRealPlayMdl*>(CAppContext::GetInstance()->LogicModel()->RealPlayModule());
        const auto attached = [&]
        {
            const int port = live ? live->PortOf(kCamera, 0) : -1;
            CDecodeChannel* decoder =
                port >= 0 ? CDecodeChannelPool::GetInstance()->GetChannel(port) : nullptr;
            return decoder && decoder->HasRenderTarget(surface);
        };
        const auto grab = [surface]
        { return surface->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        if (!surface || !E2eClient::WaitFor(attached, left()))
        {
            return false;
        }
        const QImage first = grab();
        return E2eClient::WaitFor(
            [&]
            {
                const QImage now = grab();
                return E2eClient::Textured(now) && E2eClient::Changed(now, first) > 0.001;
            },
            left());
    }
    void SetCameraAway(int64_t from, int64_t until)
    {
        simdev::SimHub& sim = simdev::SimHub::Instance();
        simdev::DeviceConfig device;
        QVERIFY(sim.FindDevice(kCameraAddress, &device));
        device.away.clear();
        if (until > from)
        {
            device.away = {simdev::AwayTime{from, until}};
        }
        sim.AddDevice(device);
    }
    int AlarmRows(int filter) const
    {
        CAlarmNoticeWidget* dialog = Dialog();
        dialog->slot_ChangeBtnSelect(filter);
        return dialog->m_tableAlarm->rowCount();
    }
    bool BarShows(const QString& text) const
    {
        const NoticeRing& ring = Bar()->ring();
        for (int i = 0; i < ring.Count(); ++i)
        {
            if (ring.Item(i).valid && QString::fromUtf8(ring.Item(i).text).contains(text))
            {
                return true;
            }
        }
        return false;
    }
    int SearchLog(int devId, int typeIndex, int channelIndex)
    {
        CAlarmNoticeWidget* dialog = Dialog();
        dialog->slot_ChangeBtnSelect(5);
        dialog->m_cmbAlarmType->setCurrentIndex(typeIndex);
        dialog->m_cmbDevice->setCurrentIndex(dialog->FindDeviceItem(devId));
        dialog->slot_cmbDevChange(dialog->m_cmbDevice->currentIndex());
        dialog->m_cmbChannel->setCurrentIndex(channelIndex);
        const QDateTime now = QDateTime::currentDateTime();
        dialog->m_timeBeg->setDateTime(now.addSecs(-3600));
        dialog->m_timeEnd->setDateTime(now.addSecs(3600));
        return dialog->SearchAlarmLog();
    }

private slots:
    void initTestCase()
    {
        simdev::SimHub::Instance().SetAlarmSchedule({}); // the test raises its own alarms
        E2eClient::Options options;
        options.loginAllDevices = false;
        options.beforeWindow = []
        {
            AlarmPages::Register();
            CMainWidget::RegisterPageFactory(CMainWidget::PageBusiness,
                                             [](CMainWidget* main) { return new LinkageHost(main); });
        };
        options.afterWindow = [this](CMainWidget*)
        {
            UiSeams::SetAskHook(
                [this](const UiSeams::Question& q)
                {
                    m_asked << q.textKey;
                    return 1;
                });
            UiSeams::SetSoundHook(
                [this](const QString& path, int)
                {
                    m_sounds << path;
                    return true;
                });
            UiSeams::SetExecHook(
                [this](QDialog* dialog)
                {
                    auto* add = qobject_cast<CAddAlarmSourceDlg*>(dialog);
                    if (!add)
                    {
                        return int(QDialog::Rejected);
                    }
                    add->m_cmbDevice->setCurrentIndex(add->m_cmbDevice->findData(m_pickDevice));
                    add->m_cmbChannel->setCurrentIndex(m_pickRow);
                    QTest::mouseClick(add->m_btnOk, Qt::LeftButton);
                    return add->result();
                });
        };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        QVERIFY(Dialog() && PopUp() && Bar());

        // Snapshots go to an index in the temporary tree.
        m_index = std::make_unique<CStorageIndex>(m_client.Root() + QStringLiteral("/StoryageInfo.db"),
                                                  QStringLiteral("AlarmE2eIndex"));
        QVERIFY(m_index->IsOpen());
        CRealPlayHandle::GetInstance()->SetStorageHooks(
            [this](const Record_File_Info& info)
            {
                m_index->AddFile(info);
                QMutexLocker lock(&m_mutex);
                m_indexed << info;
            },
            [](int, quint64, CRealPlayHandle::RoomAnswer) {});

        // The camera logs in; the recorder is not even queued for a login yet.
        QueueLogin(kCamera);
        QVERIFY(E2eClient::WaitFor([&] { return Online(kCamera); }));
        QVERIFY(!Online(kRecorder));
    }

    void cleanupTestCase()
    {
        SetCameraAway(0, 0);
        CRealPlayHandle::GetInstance()->SetStorageHooks({}, {});
        m_client.Stop();
        m_index.reset();
    }

    // The notice bar's title opens the alarm information dialog centred on the main window, its
    // log search ready with the default type; after Escape the title opens it there again, and
    // with the dialog behind the main window the title brings it back to the front as the active
    // window.
    void titleOpensTheInformationDialogInFront()
    {
        CMainWidget* main = m_client.Main();
        CAlarmNoticeWidget* dialog = Dialog();
        dialog->hide();
        QLabel* title = Bar()->titleLabel();
        const auto shot = [](const QString& name)
        {
            if (QScreen* screen = QGuiApplication::primaryScreen())
            {
                screen->grabWindow(0).save(
                    QStringLiteral(VISTREL_SCREENSHOT_DIR "/alarm-dialog-%1.png").arg(name));
            }
        };
        const auto offCentre = [&]
        { return (dialog->frameGeometry().center() - main->frameGeometry().center()).manhattanLength(); };
        const auto inFront = [&]
        {
            return dialog->isVisible() && dialog->isActiveWindow() &&
                   QGuiApplication::topLevelAt(dialog->frameGeometry().center()) == dialog->windowHandle();
        };
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor(inFront));
        QVERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));

        // The search runs with what the dialog opens with: alarm input, the store's first device.
        QTest::mouseClick(dialog->m_btnSearch, Qt::LeftButton);
        QCOMPARE(dialog->m_cmbAlarmType->currentData().toInt(), 0);
        QCOMPARE(dialog->m_cmbDevice->count(), CDataCenter::GetInstance()->DeviceIds().size());
        QCOMPARE(dialog->m_cmbDevice->currentIndex(), 0);
        m_asked.clear();
        QTest::mouseClick(dialog->m_btSearch, Qt::LeftButton);
        QVERIFY2(m_asked.isEmpty() || m_asked == QStringList{QStringLiteral("Tip.No log info!")},
                 qPrintable(m_asked.join(QLatin1Char(','))));
        shot(QStringLiteral("search"));
        m_asked.clear();

        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(E2eClient::WaitFor([&] { return !dialog->isVisible(); }));
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor(inFront));
        QVERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));

        main->raise();
        main->activateWindow();
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                return main->isActiveWindow() &&
                       QGuiApplication::topLevelAt(dialog->frameGeometry().center()) !=
                           dialog->windowHandle();
            }));
        shot(QStringLiteral("behind"));
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor(inFront));
        shot(QStringLiteral("front"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    }

    void linkagesAreMadeInTheLinkagePageAndSaved()
    {
        m_client.Main()->intPageBusManage();
        LinkageHost* host = Host();
        QVERIFY(host);
        QVERIFY(QTest::qWaitForWindowExposed(m_client.Main()));
        const int before = host->list->count(); // the demo's own sources

        // Motion on the camera's channel: the recorder's channel 4 in pane 0, and the camera
        // itself in pane 1, sent to its preset; with sound.
        m_pickDevice = kCamera;
        m_pickRow = 0;
        QTest::mouseClick(host->list->newItemButton(), Qt::LeftButton);
        QCOMPARE(host->list->count(), before + 1);
        QVERIFY(host->page->isVisible());
        AddChannel(kRecorder, 3, 0);
        AddChannel(kCamera, 0, kPreset);
        QCOMPARE(host->page->m_tableAlarm->rowCount(), 2);
        QTest::mouseClick(host->page->m_btnSound, Qt::LeftButton);
        QTest::mouseClick(host->page->m_btnSave, Qt::LeftButton);

        // The camera's alarm input: the recorder's channel 2 in pane 2, with a snapshot.
        m_pickRow = 1;
        QTest::mouseClick(host->list->newItemButton(), Qt::LeftButton);
        QCOMPARE(host->list->count(), before + 2);
        AddChannel(kRecorder, 1, 0);
        QCOMPARE(host->page->m_tableAlarm->rowCount(), 1);
        QCOMPARE(host->page->m_tableAlarm->item(0, 2)->text(), QStringLiteral("1"));
        host->page->slot_CellClicked(0, 2);
        host->page->m_cmbWndNo->setCurrentIndex(3);
        host->page->slot_wndnoChanged(3);
        QTest::mouseClick(host->page->m_btnAlarmCap, Qt::LeftButton);
        QTest::mouseClick(host->page->m_btnSave, Qt::LeftButton);
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('|'))));

        CAlarmLinkManager file;
        QCOMPARE(file.Load((m_client.UserDir() + QStringLiteral("/alarmlink.xml")).toUtf8().constData()), 0);
        CAlarmLinkSource* motion = file.GetSource(kCamera, 0, 0);
        CAlarmLinkSource* input = file.GetSource(kCamera, 0, 1);
        QVERIFY(motion && motion->GetRecord(1) && input && input->GetRecord(0));
        QCOMPARE(motion->GetRecord(1)->Items().size(), 2);
        QCOMPARE(motion->GetRecord(1)->m_sound, qint16(1));
        QCOMPARE(input->GetRecord(0)->Items()[0].Window, qint16(2));
        QCOMPARE(input->GetRecord(0)->m_capture, qint16(1));
        m_client.Main()->intPageMonitor();
    }

    void motionAlarmRunsItsLinkage()
    {
        // The preset the alarm sends the camera to, away from where the camera points now.
        simdev::SimHub& hub = simdev::SimHub::Instance();
        int error = 0;
        const int session = hub.Login(kCameraAddress, 8000, "admin", "admin", {}, nullptr, &error);
        QVERIFY(session > 0);
        QVERIFY(hub.Ptz(session, 0, simdev::PtzOp::Move, 1, 0, 7, false));
        QVERIFY(hub.Ptz(session, 0, simdev::PtzOp::PresetSet, kPreset, 0, 0, false));
        const int presetPan = hub.GetPtzState(kCameraAddress, 0).pan;
        QVERIFY(hub.Ptz(session, 0, simdev::PtzOp::Move, -1, 0, 9, false));
        hub.Logout(session);
        QVERIFY(hub.GetPtzState(kCameraAddress, 0).pan != presetPan);

        // The recorder is queued but its first logins fail, so it is offline when the alarm
        // comes and the pop-up logs it in itself.
        const size_t logins = hub.CallsOf("NET_SDK_Login").size();
        hub.ForceResult("NET_SDK_Login", 0, 3);
        QueueLogin(kRecorder);
        QVERIFY(E2eClient::WaitFor([&] { return hub.CallsOf("NET_SDK_Login").size() >= logins + 3; }));
        QVERIFY(!Online(kRecorder));

        m_client.Main()->slot_ShowAlarmTessel();
        QVERIFY(QTest::qWaitForWindowExposed(PopUp()));
        const QImage blank = GrabPane(0);
        const int targets = CRenderTarget::LiveCount();
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::Motion, true));

        // The recorder is logged in on the way and its channel plays in pane 0.
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneShows(0, kRecorder, 3); }));
        QVERIFY(Online(kRecorder));
        QVERIFY(VideoPainted(0, blank));
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneShows(1, kCamera, 0); }));
        QVERIFY(E2eClient::WaitFor([&] { return hub.GetPtzState(kCameraAddress, 0).pan == presetPan; }));
        QVERIFY(m_sounds.size() == 1 && m_sounds[0].endsWith(QStringLiteral("/sound/alarmsound.wav")));

        // A red row under the motion filter, an item of the notice bar, a row of the log.
        QVERIFY(E2eClient::WaitFor([&] { return AlarmRows(0) == 1; }));
        QCOMPARE(Dialog()->m_tableAlarm->item(0, 1)->foreground().color(), QColor(Qt::red));
        QVERIFY(Dialog()->m_tableAlarm->item(0, 1)->text().contains(QStringLiteral("Gate Camera")));
        QVERIFY(BarShows(QStringLiteral("[%1]").arg(Tr(QStringLiteral("Alarm.Motion")))));
        QVERIFY(!Dialog()->isVisible());
        QTest::mouseClick(Bar()->titleLabel(), Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([&] { return Dialog()->isVisible(); }));
        QCOMPARE(SearchLog(kCamera, 1, 0), 1);
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::Motion, false));

        // More than the stay later the panes close by themselves, the pop-up goes with them rather
        // than stand empty over the live grid, and nothing of what they showed is kept: their
        // streams' decode ports are free, their render targets gone, and what the streams' threads
        // freed goes back to the system.
        const quint64 handedBack = FreedMemory::HandBacks();
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneIdle(0) && E2eClient::AlarmPaneIdle(1); },
                                   (kStay + 20) * 1000));
        QVERIFY(E2eClient::WaitFor([&] { return !PopUp()->isVisible(); }));
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
                {
                    if (!CDecodeChannelPool::GetInstance()->IsPortFree(port))
                    {
                        return false;
                    }
                }
                return CRenderTarget::LiveCount() == targets;
            }));
        QVERIFY(E2eClient::WaitFor([&] { return FreedMemory::HandBacks() > handedBack; }));
    }

    void alarmInputRunsItsLinkage()
    {
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        const QImage blank = GrabPane(2);
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, true));
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneShows(2, kRecorder, 1); }));
        QVERIFY(VideoPainted(2, blank));
        // The alarm's snapshot is taken from the first picture of the video it opened: one picture
        // file and one index row.
        const auto indexed = [this]
        {
            QMutexLocker lock(&m_mutex);
            return m_indexed.size();
        };
        QVERIFY(E2eClient::WaitFor([&] { return indexed() == 1; }));
        const QDir pictures(CDataCenter::GetInstance()->Settings().Storage.PicturePath);
        QCOMPARE(pictures.entryList(QDir::Files).size(), 1);
        {
            QMutexLocker lock(&m_mutex);
            QCOMPARE(m_indexed[0].deviceId, kRecorder);
            QCOMPARE(int(m_indexed[0].channel), 1);
            QCOMPARE(int(m_indexed[0].picture), 1);
            QVERIFY(QFileInfo(QString::fromUtf8(m_indexed[0].fileName)).size() > 0);
        }
        QVERIFY(E2eClient::WaitFor([&] { return AlarmRows(1) == 1; }));
        QVERIFY(BarShows(Tr(QStringLiteral("Alarm.AlarmSensor"))));
        QCOMPARE(SearchLog(kCamera, 0, 0), 1);

        // The input goes off and on again: the second alarm renews the pane's stay and takes a
        // snapshot of the running video, which the local index lists.
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, false));
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, true));
        QVERIFY(E2eClient::WaitFor([&] { return AlarmRows(1) == 2; }));
        QVERIFY(E2eClient::AlarmPaneShows(2, kRecorder, 1));
        QVERIFY(E2eClient::WaitFor([&] { return indexed() == 2; }));
        Record_File_Info found[10] = {};
        QVERIFY(E2eClient::IndexedFiles(*m_index, true, kRecorder, 1, 11, start - 60,
                                        QDateTime::currentSecsSinceEpoch() + 60, found, 10) >= 1);
        QVERIFY(QFileInfo::exists(QString::fromUtf8(found[0].fileName)));
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, false));
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneIdle(2); }, (kStay + 20) * 1000));
    }

    // With the pop-up setting on, every alarm (here the camera's alarm input, off and on again)
    // brings the pop-up to the front, also when it is open already and the operator went on
    // working in the main window, which keeps the keyboard.
    void everyAlarmBringsThePopUpToTheFront()
    {
        CDataCenter::GetInstance()->Settings().Alarm.PopDialog = true;
        CMainWidget* main = m_client.Main();
        CAlarmVideoDlg* popup = PopUp();
        // The panes of the alarms before closed by their stays, and the pop-up went with them; the
        // operator shows it again.
        QVERIFY(!popup->isVisible());
        main->slot_ShowAlarmTessel();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        for (int alarm = 0; alarm < 2; ++alarm)
        {
            main->raise();
            main->activateWindow();
            QVERIFY(E2eClient::WaitFor([&] { return main->isActiveWindow(); }));
            const QPoint middle = popup->frameGeometry().center();
            QVERIFY(E2eClient::WaitFor(
                [&] { return QGuiApplication::topLevelAt(middle) != popup->windowHandle(); }));
            QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, true));
            QVERIFY2(E2eClient::WaitFor(
                         [&] { return QGuiApplication::topLevelAt(middle) == popup->windowHandle(); }),
                     qPrintable(QStringLiteral("alarm %1").arg(alarm)));
            QVERIFY(main->isActiveWindow());
            QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneShows(2, kRecorder, 1); }));
            if (QScreen* screen = QGuiApplication::primaryScreen())
            {
                screen->grabWindow(0).save(
                    QStringLiteral(VISTREL_SCREENSHOT_DIR "/alarm-popup-front-%1.png").arg(alarm));
            }
            QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, false));
        }
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneIdle(2); }, (kStay + 20) * 1000));
    }

    // The camera shows in a live pane and, for its alarm input, in the pop-up for 30 s; it leaves
    // the network for 10 s meanwhile. Once it answers again both panes move again within 5 s, and
    // the pop-up's pane goes when its stay is over.
    void popUpAndLivePanesComeBackAfterTheCameraBlips()
    {
        constexpr int kLongStay = 30;
        constexpr int kAwayMs = 10000;
        constexpr int kBackWithinMs = 5000;
        // The operator adds the camera to the alarm input's linkage, for a long stay.
        m_client.Main()->intPageBusManage();
        LinkageHost* host = Host();
        CMyListItem* inputRow = nullptr;
        for (int i = 0; i < host->list->count(); ++i)
        {
            const CAlarmLinkSource* source = CAlarmSourceList::SourceOf(host->list->itemAt(i));
            if (source && source->GetDevice() == kCamera && source->GetChannelType() == 1)
            {
                inputRow = host->list->itemAt(i);
            }
        }
        QVERIFY(inputRow);
        host->list->slot_currentitemChanged(inputRow);
        QCOMPARE(host->page->m_tableAlarm->rowCount(), 1);
        AddChannel(kCamera, 0, 0, kLongStay);
        QCOMPARE(host->page->m_tableAlarm->rowCount(), 2);
        QTest::mouseClick(host->page->m_btnSave, Qt::LeftButton);
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('|'))));
        CAlarmLinkManager file;
        QCOMPARE(file.Load((m_client.UserDir() + QStringLiteral("/alarmlink.xml")).toUtf8().constData()), 0);
        const CAlarmLinkSource* input = file.GetSource(kCamera, 0, 1);
        QVERIFY(input && input->GetRecord(0) && input->GetRecord(0)->Items().size() == 2);
        int popUpPane = -1;
        for (const CAlarmLinkItem& item : input->GetRecord(0)->Items())
        {
            if (item.DevID == kCamera)
            {
                QCOMPARE(item.StayTime, kLongStay);
                popUpPane = item.Window;
            }
        }
        QVERIFY(popUpPane >= 0);
        m_client.Main()->intPageMonitor();

        // The camera in the active live pane, from the device tree.
        const int livePane = CAppContext::GetInstance()->m_activeLivePane.load();
        QVERIFY(m_client.DoubleClickDevice(kCamera));
        QVERIFY(m_client.PlaysChannel(livePane, kCamera, 0));
        auto* liveSurface = static_cast<QWidget*>(m_client.Screen()->grid()->GetHWND(livePane));
        auto* popUpSurface = static_cast<QWidget*>(PopUp()->grid()->GetHWND(popUpPane));

        m_client.Main()->slot_ShowAlarmTessel();
        QVERIFY(QTest::qWaitForWindowExposed(PopUp()));
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, true));
        QVERIFY(E2eClient::WaitFor([&] { return E2eClient::AlarmPaneShows(popUpPane, kCamera, 0); }));
        QVERIFY(CameraMovesIn(popUpSurface, QDeadlineTimer(E2eClient::kBoundMs)));
        QVERIFY(E2eClient::RaiseAlarm(kCameraAddress, simdev::AlarmKind::AlarmInput, false));

        simdev::SimHub& sim = simdev::SimHub::Instance();
        const int64_t until = sim.SimulationMs() + kAwayMs;
        SetCameraAway(sim.SimulationMs(), until);
        QVERIFY(E2eClient::WaitFor([] { return !Online(kCamera); }));
        QVERIFY(
            E2eClient::WaitFor([&] { return sim.SimulationMs() >= until; }, kAwayMs + E2eClient::kBoundMs));
        QElapsedTimer back;
        back.start();
        const QDeadlineTimer due(kBackWithinMs);
        QVERIFY(E2eClient::WaitFor([] { return Online(kCamera); }));
        qInfo("the camera was logged in again %lld ms after it answered", back.elapsed());
        QVERIFY2(CameraMovesIn(liveSurface, due), "the live pane did not move again in time");
        QVERIFY2(CameraMovesIn(popUpSurface, due), "the pop-up's pane did not move again in time");
        qInfo("both panes moved again %lld ms after the camera answered", back.elapsed());
        QVERIFY(m_client.PaneLive(livePane, kCamera, 0));
        QVERIFY(E2eClient::AlarmPaneShows(popUpPane, kCamera, 0));
        if (QScreen* screen = QGuiApplication::primaryScreen())
        {
            screen->grabWindow(0).save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/alarm-popup-after-blip.png"));
        }

        // Its stay began with the first open: the pane goes with it, the live pane stays.
        QVERIFY(
            E2eClient::WaitFor([&] { return E2eClient::AlarmPaneIdle(popUpPane); }, (kLongStay + 20) * 1000));
        QVERIFY(m_client.PaneLive(livePane, kCamera, 0));
    }
};

QTEST_MAIN(tst_AlarmEndToEnd)
#include "tst_AlarmEndToEnd.moc"
