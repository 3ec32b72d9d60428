// The electronic map end to end, in one process under a real X display, on the demo tree: in the
// business page's map editor the operator adds a picture, opens it as a map, drops a channel from
// the device tree and the picture of another map onto it, moves a hot spot and saves. map.info
// holds them and the viewer window lists them. A simulated motion alarm whose linkage marks the
// e-map then shows the viewer, brings up a map of the camera and blinks its hot spot; the alarm's
// end stops the blink, and the camera's disconnect clears its marks.
#include "E2eClient.h"

#include "data/CDataCenter.h"
#include "sim/simdevice/SimHub.h"
#include "tests/common/DeviceTreeNodes.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/emap/CEMapDlg.h"
#include "ui/emap/CEMapEditPage.h"
#include "ui/emap/CEditMapSources.h"
#include "ui/emap/CListWidgetWithDrag.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CMapView.h"
#include "ui/emap/EMapPages.h"
#include "ui/emap/MapDocument.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

namespace
{
constexpr int kCamera = 11; // Gate Camera: on the demo's site map
const char* const kCameraAddress = "192.168.1.65";
constexpr int kCameraVideo0 = kCamera * 1024 + 512;
constexpr int kSiteMap = 10001;
constexpr int kBuildingMap = 10002;
constexpr int kNewMap = 10003;

QModelIndex FindChannel(const QAbstractItemModel* model, int devId, int channel, int kind)
{
    return DeviceTreeNodes::FindNodeWhere(model,
                                          [=](const Tree_Item_Node& node) {
                                              return node.Type == NODE_CHANNEL && node.ID == devId &&
                                                     node.Channel == channel && node.Extra == kind;
                                          });
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}
} // namespace

class tst_EMapEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;
    QTemporaryDir m_files;
    QString m_picture;
    QStringList m_asked;

    CEMapDlg* Viewer() const { return qobject_cast<CEMapDlg*>(m_client.Main()->Page(CMainWidget::PageEMap)); }
    CBusManagePage* Business() const
    {
        return qobject_cast<CBusManagePage*>(m_client.Main()->Page(CMainWidget::PageBusiness));
    }
    CEMapEditPage* Editor() const
    {
        return Business() ? qobject_cast<CEMapEditPage*>(Business()->SectionPage(CBusManagePage::SectionEMap))
                          : nullptr;
    }
    QListWidgetItem* Entry(const QString& name) const
    {
        QListWidget* list = Editor()->mapSourceList;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name)
                return list->item(i);
        return nullptr;
    }
    static bool Online(int devId) { return CDataCenter::GetInstance()->GetDeviceStatus(devId) == 2; }
    void Raise(bool active, bool disconnect = false)
    {
        simdev::DeviceEvent event;
        event.kind = simdev::AlarmKind::Motion;
        event.channel = 0;
        event.active = active;
        event.disconnect = disconnect;
        QVERIFY(simdev::SimHub::Instance().RaiseEvent(kCameraAddress, event));
    }
    CMapLabelItem* ShownCameraSpot() const
    {
        CMapScene* shown = Viewer()->mapView()->shownScene();
        return shown ? shown->item(kCameraVideo0) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        simdev::SimHub::Instance().SetAlarmSchedule({}); // the test raises its own alarms
        // Motion on the gate camera marks the e-map (and opens the camera in the pop-up).
        const QString links = WriteFile(m_files, QStringLiteral("alarmlink.xml"),
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<AlarmLink>\n"
                                        "    <AlarmDevice DevID=\"11\" Channel=\"0\" ChannelType=\"0\">\n"
                                        "        <MotionDetecet AlarmRecord=\"0\" TimeBefore=\"10\" "
                                        "TimeAfter=\"60\" Emap=\"1\" Capture=\"0\" "
                                        "Sound=\"0\">\n"
                                        "            <Policy DevID=\"11\" Channel=\"0\" window=\"0\" "
                                        "Prepoint=\"0\" stayTime=\"10\" Decoder=\"0\" "
                                        "DecoderChanner=\"-1\" />\n"
                                        "        </MotionDetecet>\n    </AlarmDevice>\n</AlarmLink>\n");
        const QString config = WriteFile(m_files, QStringLiteral("Config.ini"),
                                         "[Basic]\nRecoverPreview=0\n[Alarm]\nPopDialog=0\nPopEmap=1\n");
        QVERIFY(!links.isEmpty() && !config.isEmpty());
        m_picture = m_files.filePath(QStringLiteral("yard.png"));
        QImage yard(640, 400, QImage::Format_RGB32);
        yard.fill(QColor(0x30, 0x44, 0x30));
        QVERIFY(yard.save(m_picture));

        E2eClient::Options options;
        options.loginAllDevices = false;
        options.userFiles = {links, config};
        options.beforeWindow = []
        {
            AlarmPages::Register();
            PlanPages::Register();
            EMapPages::Register();
        };
        options.afterWindow = [this](CMainWidget*)
        {
            UiSeams::SetAskHook(
                [this](const UiSeams::Question& q)
                {
                    m_asked << q.textKey;
                    return 1;
                });
            UiSeams::SetSoundHook([](const QString&, int) { return true; });
            UiSeams::SetExecHook(
                [this](QDialog* dialog)
                {
                    auto* add = qobject_cast<CEditMapSources*>(dialog);
                    if (!add)
                        return int(QDialog::Rejected);
                    UiSeams::SetChooserHook([this](UiSeams::ChooserKind, const QString&, const QString&,
                                                   const QString&) { return m_picture; });
                    QTest::mouseClick(add->browse, Qt::LeftButton);
                    UiSeams::SetChooserHook({});
                    add->mapName->setText(QStringLiteral("Yard"));
                    add->m_description->setPlainText(QStringLiteral("Back yard"));
                    QTest::mouseClick(add->ok, Qt::LeftButton);
                    return add->result();
                });
        };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        QVERIFY(Viewer());
        QVERIFY(Viewer()->isHidden());
        // The demo's own maps.
        QCOMPARE(Viewer()->m_structureTree->topLevelItemCount(), 2);

        AppMessage login;
        login.nCode = MSG_QUEUE_LOGIN;
        login.nKind = MSG_KIND_NOTIFY;
        login.nDeviceId = kCamera;
        m_client.Main()->PostMessage(login);
        QVERIFY(E2eClient::WaitFor([] { return Online(kCamera); }));
    }

    void cleanupTestCase()
    {
        m_client.Stop();
        UiSeams::ResetHooks();
    }

    void operatorBuildsAMapInTheEditorAndSavesIt()
    {
        m_client.Main()->intPageBusManage();
        CBusManagePage* business = Business();
        QVERIFY(business);
        QVERIFY(QTest::qWaitForWindowExposed(m_client.Main()));
        const int entry = business->SectionMap().key(CBusManagePage::SectionEMap, -1);
        QVERIFY(entry >= 0);
        business->ToolBox()->setCurrentItem(entry);
        CEMapEditPage* editor = Editor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->mapSourceList->count(), 2);

        // A new picture, and its map.
        QTest::mouseClick(editor->newMapSource, Qt::LeftButton);
        QVERIFY(Entry(QStringLiteral("Yard")));
        QVERIFY(QFile::exists(m_client.UserDir() + QStringLiteral("/maps/yard.png")));
        QListWidgetItem* yard = Entry(QStringLiteral("Yard"));
        editor->mapSourceList->scrollToItem(yard);
        const QPoint onYard = editor->mapSourceList->visualItemRect(yard).center();
        QTest::mouseClick(editor->mapSourceList->viewport(), Qt::LeftButton, {}, onYard);
        QTest::mouseDClick(editor->mapSourceList->viewport(), Qt::LeftButton, {}, onYard);
        CMapView* view = editor->mapView();
        QTRY_VERIFY(view->shownScene() && view->shownScene()->mapId() == kNewMap);
        QCOMPARE(editor->m_leMapName->text(), QStringLiteral("Yard"));

        // The gate camera's video channel from the device tree.
        const QModelIndex camera = FindChannel(editor->deviceModel(), kCamera, 0, 1);
        QVERIFY(camera.isValid());
        std::unique_ptr<QMimeData> channel(editor->deviceModel()->mimeData({camera}));
        QVERIFY(
            view->dropData(channel.get(), editor->m_deviceTreeView, view->mapFromScene(QPointF(120, 150))));
        // The site map from the picture list.
        editor->mapSourceList->setCurrentItem(Entry(QStringLiteral("Site")));
        std::unique_ptr<QMimeData> site(editor->mapSourceList->dragData());
        QVERIFY(view->dropData(site.get(), editor->mapSourceList, view->mapFromScene(QPointF(400, 300))));
        CMapLabelItem* spot = view->shownScene()->item(kCameraVideo0);
        QVERIFY(spot && view->shownScene()->item(kSiteMap * 1024));

        // Move the camera's hot spot with the mouse.
        const QPoint at = view->mapFromScene(spot->mapToScene(QPointF(20, -8)));
        const QPoint to = at + QPoint(60, 40);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(view->viewport(), at + QPoint(20, 10));
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        const QPoint moved = spot->pos().toPoint();
        QVERIFY2(moved != QPoint(120, 150), "the hot spot did not move");
        QVERIFY(editor->changed());

        QTest::mouseClick(editor->saveBtn, Qt::LeftButton);
        QVERIFY(!editor->changed());
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('|'))));

        QFile file(m_client.UserDir() + QStringLiteral("/maps/map.info"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(
            text.contains(
                "<IMG id=\"10003\" name=\"Yard\" image=\"yard.png\" desc=\"Back yard\" parentid=\"0\" />"),
            text.constData());
        QVERIFY(text.contains("<GlobalID id=\"10003\" />"));
        QVERIFY2(
            text.contains(
                QStringLiteral(
                    "<SCENE id=\"10003\">\n"
                    "            <IDEV id=\"11\" channel=\"0\" channelType=\"1\" posx=\"%1\" posy=\"%2\" />\n"
                    "            <IIMG id=\"10001\" posx=\"400\" posy=\"300\" name=\"Site\" />")
                    .arg(moved.x())
                    .arg(moved.y())
                    .toUtf8()),
            text.constData());

        // The viewer reloaded: the new map is listed with its hot spots.
        QTreeWidget* tree = Viewer()->m_structureTree;
        QCOMPARE(tree->topLevelItemCount(), 3);
        QTreeWidgetItem* row = tree->topLevelItem(2);
        QCOMPARE(row->text(0), QStringLiteral("Yard"));
        QCOMPARE(row->childCount(), 2);
        QCOMPARE(row->child(0)->text(0), QStringLiteral("Gate Camera:1"));
        QCOMPARE(row->child(1)->text(0), QStringLiteral("Site"));
        Viewer()->onTreeItemClicked(row);
        QCOMPARE(Viewer()->mapView()->shownScene()->mapId(), kNewMap);
        QCOMPARE(ShownCameraSpot()->pos().toPoint(), moved);

        // One more channel, then the operator turns to another section: the page asks, and the
        // answer OK saves.
        const QModelIndex recorder = FindChannel(editor->deviceModel(), 10, 0, 1);
        std::unique_ptr<QMimeData> more(editor->deviceModel()->mimeData({recorder}));
        QVERIFY(view->dropData(more.get(), editor->m_deviceTreeView, view->mapFromScene(QPointF(500, 100))));
        QVERIFY(editor->changed());
        business->ToolBox()->setCurrentItem(business->SectionMap().key(CBusManagePage::SectionStorage, -1));
        QCOMPARE(m_asked,
                 QStringList({QStringLiteral("Tip.The map setting has changed,do you want to save now?")}));
        m_asked.clear();
        QVERIFY(!editor->changed());
        QFile again(file.fileName());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QVERIFY(again.readAll().contains(
            "<IDEV id=\"10\" channel=\"0\" channelType=\"1\" posx=\"500\" posy=\"100\" />"));
        QCOMPARE(tree->topLevelItem(2)->childCount(), 3);
        m_client.Main()->intPageMonitor();
    }

    void motionAlarmShowsTheViewerAndBlinksTheCamera()
    {
        CEMapDlg* viewer = Viewer();
        // A map without the camera is shown; the viewer is closed.
        viewer->onTreeItemClicked(viewer->m_structureTree->topLevelItem(1));
        QCOMPARE(viewer->mapView()->shownScene()->mapId(), kBuildingMap);
        viewer->on_closeBtn_clicked();
        QVERIFY(viewer->isHidden());

        Raise(true);
        QVERIFY(E2eClient::WaitFor([&] { return viewer->isVisible(); }));
        QVERIFY(E2eClient::WaitFor([&] { return ShownCameraSpot() && ShownCameraSpot()->blinking(); }));
        CMapLabelItem* spot = ShownCameraSpot();
        QVERIFY(viewer->mapView()->shownScene()->mapId() == kSiteMap ||
                viewer->mapView()->shownScene()->mapId() == kNewMap);
        QVERIFY(E2eClient::WaitFor([&] { return spot->textColor() != Qt::white; }));
        viewer->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/emap-e2e-alarm.png"));

        Raise(false);
        QVERIFY(E2eClient::WaitFor([&] { return !spot->blinking(); }));
        QCOMPARE(spot->textColor(), Qt::white);
    }

    void disconnectClearsTheCameraMarks()
    {
        Raise(true);
        QVERIFY(E2eClient::WaitFor([&] { return ShownCameraSpot() && ShownCameraSpot()->blinking(); }));
        CMapLabelItem* spot = ShownCameraSpot();
        Raise(false, true); // the camera drops off the network
        QVERIFY(E2eClient::WaitFor([&] { return !spot->blinking(); }));
        QCOMPARE(Viewer()->mapView()->shownScene()->alarmCount(), 0);
    }
};

QTEST_MAIN(tst_EMapEndToEnd)
#include "tst_EMapEndToEnd.moc"
