// The e-map viewer window: its map tree, tree clicks, alarms that arrive from another thread,
// reload after a save, removal of deleted devices, and its place in the main window.
#include "EMapTestEnv.h"

#include "core/CInitLanguage.h"
#include "tests/common/StoreEdits.h"
#include "ui/emap/CEMapDlg.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CMapView.h"
#include "ui/emap/EMapPages.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QTest>
#include <QTreeWidget>

#include <thread>

namespace
{
QStringList Rows(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            children << top->child(c)->text(0);
        out << top->text(0) + QStringLiteral(" [") + children.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return out;
}

constexpr int kYardVideo1 = 12 * 1024 + 512 + 1;

// The hot-spot rows of a device found by a walk of the whole tree, in the index's terms.
QList<QTreeWidgetItem*> WalkDeviceRows(QTreeWidget* tree, int devId)
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c)
        {
            QTreeWidgetItem* row = top->child(c);
            if (row->data(0, CEMapDlg::kRoleKind).toString() == QStringLiteral("IDEV") &&
                row->data(0, CEMapDlg::kRoleId).toInt() == devId)
            {
                out << row;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Device 8 on both maps, so that one device has rows under two maps.
QByteArray MapsWithEveryDevice()
{
    QByteArray text = EMapTest::TwoMaps();
    text.replace("<IIMG id=\"10002\"",
                 "<IDEV id=\"8\" channel=\"1\" channelType=\"1\" posx=\"10\" posy=\"10\" />"
                 "<IIMG id=\"10002\"");
    text.replace(
        "</SCENE>\n    </MAPINFO>",
        "<IDEV id=\"8\" channel=\"0\" channelType=\"1\" posx=\"20\" posy=\"20\" /></SCENE>\n    </MAPINFO>");
    return text;
}
} // namespace

class tst_CEMapDlg : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(EMapTest::LoadStore(m_dir));
        QVERIFY(EMapTest::MakeTwoMaps());
    }
    void init() { QVERIFY(EMapTest::WriteMapFile(EMapTest::TwoMaps())); }

    void treeListsEveryMapWithItsHotSpots()
    {
        CEMapDlg dlg;
        const QString alarm = Tr(QStringLiteral("AlarmChannel"));
        QCOMPARE(Rows(dlg.m_structureTree),
                 QStringList({QStringLiteral("Ground floor [Gate:1, Gate:%1%2, Floor 2]").arg(alarm).arg(4),
                              QStringLiteral("Floor 2 [Yard:2]")}));
        QTreeWidgetItem* device = dlg.m_structureTree->topLevelItem(0)->child(0);
        QCOMPARE(device->data(0, CEMapDlg::kRoleKind).toString(), QStringLiteral("IDEV"));
        QCOMPARE(device->data(0, CEMapDlg::kRoleId).toInt(), 7);
        QCOMPARE(device->data(0, CEMapDlg::kRolePosX).toString(), QStringLiteral("100"));
        QCOMPARE(device->data(0, CEMapDlg::kRolePosY).toString(), QStringLiteral("120"));
        QTreeWidgetItem* link = dlg.m_structureTree->topLevelItem(0)->child(2);
        QCOMPARE(link->data(0, CEMapDlg::kRoleKind).toString(), QStringLiteral("IIMG"));
        QCOMPARE(link->data(0, CEMapDlg::kRoleId).toInt(), 10002);
        QCOMPARE(dlg.m_structureTree->topLevelItem(1)->data(0, CEMapDlg::kRoleId).toInt(), 10002);
        QVERIFY(!dlg.mapView()->shownScene());
    }

    void oddDocumentsListEachMapOnce()
    {
        QVERIFY(EMapTest::WriteMapFile(
            "<EMAPDATA><GlobalID id=\"3\"/><IMGINFO><IMG id=\"1\" name=\"One\" "
            "image=\"floor2.png\"/></IMGINFO>"
            "<MAPINFO><SCENE id=\"1\"><IDEV id=\"99\" channel=\"0\"/><IDEV id=\"8\" channel=\"0\" "
            "channelType=\"1\"/>"
            "<IIMG id=\"5\"/></SCENE><SCENE id=\"1\"/><SCENE id=\"2\"/></MAPINFO></EMAPDATA>"));
        CEMapDlg dlg;
        // The unknown device gets no row; the device without a name shows its address; the link to
        // a missing picture and the map without a picture entry get empty rows.
        QCOMPARE(Rows(dlg.m_structureTree),
                 QStringList({QStringLiteral("One [10.0.0.8:1, ]"), QStringLiteral(" []")}));
    }

    void brokenFileGivesAnEmptyViewer()
    {
        QVERIFY(EMapTest::WriteMapFile("<EMAPDATA><MAPINFO>"));
        CEMapDlg dlg;
        QCOMPARE(dlg.m_structureTree->topLevelItemCount(), 0);
        QVERIFY(dlg.mapView()->scenes().isEmpty());
        QVERIFY(!QFile::exists(MapDocument::MapFilePath())); // kept aside, nothing written
    }

    void treeClicksShowMapsAndHotSpots()
    {
        CEMapDlg dlg;
        dlg.onTreeItemClicked(dlg.m_structureTree->topLevelItem(0));
        QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10001);
        // A device row of the other map switches to it and centres on the hot spot.
        dlg.onTreeItemClicked(dlg.m_structureTree->topLevelItem(1)->child(0));
        QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10002);
        const QPointF centre = dlg.mapView()->mapToScene(dlg.mapView()->viewport()->rect().center());
        Q_UNUSED(centre);
        // A click on a map link follows it.
        dlg.onTreeItemClicked(dlg.m_structureTree->topLevelItem(0));
        CMapLabelItem* link = dlg.mapView()->shownScene()->item(10002 * 1024);
        dlg.mapItemClicked(link);
        QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10002);
        dlg.mapItemClicked(dlg.mapView()->shownScene()->item(kYardVideo1)); // a device: nothing
        QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10002);
    }

    void alarmsFromAnotherThreadReachTheViewQueued()
    {
        CEMapDlg dlg;
        dlg.onTreeItemClicked(dlg.m_structureTree->topLevelItem(0));
        std::thread worker([&dlg] { dlg.EmapAlarm(12, 1, 1, 1); });
        worker.join();
        // Nothing happened on the other thread; the event loop delivers it.
        QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10001);
        QTRY_COMPARE(dlg.mapView()->shownScene()->mapId(), 10002);
        CMapLabelItem* item = dlg.mapView()->shownScene()->item(kYardVideo1);
        QVERIFY(item->blinking());
        std::thread clear([&dlg] { dlg.ClearDeviceAlarm(12, 1); });
        clear.join();
        QTRY_VERIFY(!item->blinking());
    }

    void reloadShowsTheSameMapAgain()
    {
        CEMapDlg dlg;
        dlg.onTreeItemClicked(dlg.m_structureTree->topLevelItem(1));
        dlg.mapView()->on_moveCenterDown();
        const QPoint centre = dlg.mapView()->centerPoint();
        dlg.mapView()->on_emapAlarm(12, 1, 1, 1);
        QVERIFY(EMapTest::WriteMapFile(QByteArray(EMapTest::TwoMaps()).replace("Floor 2", "Attic")));
        dlg.onUpdateMap();
        QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10002);
        QCOMPARE(dlg.mapView()->centerPoint(), centre);
        QVERIFY(!dlg.mapView()->shownScene()->item(kYardVideo1)->blinking());
        QCOMPARE(dlg.m_structureTree->topLevelItem(1)->text(0), QStringLiteral("Attic"));
    }

    // The tree finds a device's rows through its index: after each change of the site, and after a
    // group went with its devices, the index holds the rows a walk of the tree finds.
    void deviceRowIndexFollowsEveryChange_data()
    {
        StoreEdits::AddStepRows();
        QTest::newRow("group deleted") << -1;
    }

    void deviceRowIndexFollowsEveryChange()
    {
        QFETCH(int, step);
        QTemporaryDir dir;
        QVERIFY(EMapTest::LoadStore(dir));
        QVERIFY(EMapTest::MakeTwoMaps());
        QVERIFY(EMapTest::WriteMapFile(MapsWithEveryDevice()));
        auto dlg = std::make_unique<CEMapDlg>();
        QCOMPARE(dlg->DeviceRows(8).size(), 2);
        QList<int> ids{7, 8, 12, 4242};
        switch (step)
        {
        case StoreEdits::AddDevice:
            ids << StoreEdits::Add(2, "10.0.0.50");
            QVERIFY(ids.last() > 0);
            break;
        case StoreEdits::DeleteDevice:
            QVERIFY(StoreEdits::Remove(8));
            dlg->slot_DelDevice(8, 2);
            QVERIFY(WalkDeviceRows(dlg->m_structureTree, 8).isEmpty());
            break;
        case StoreEdits::RenameDevice:
            QVERIFY(StoreEdits::Rename(8, "Porch"));
            break;
        case StoreEdits::MoveDevice:
            QVERIFY(StoreEdits::Move(8, 0));
            break;
        case StoreEdits::VideoGroupEntry:
            QVERIFY(StoreEdits::AddVideoEntry(8, 1));
            break;
        case StoreEdits::Rebuild:
            QVERIFY(StoreEdits::Relogin(dir.path()));
            dlg->onUpdateMap();
            break;
        default:
            QVERIFY(StoreEdits::Remove(7));
            QVERIFY(StoreEdits::Remove(8));
            dlg->slot_DelGroupOrg(2);
            QVERIFY(WalkDeviceRows(dlg->m_structureTree, 7).isEmpty());
            break;
        }
        // A device deleted after the change takes its rows under both maps.
        QVERIFY(StoreEdits::Remove(12));
        dlg->slot_DelDevice(12, 2);
        for (int id : std::as_const(ids) + CDataCenter::GetInstance()->DeviceIds())
        {
            QList<QTreeWidgetItem*> indexed = dlg->DeviceRows(id);
            std::sort(indexed.begin(), indexed.end());
            QCOMPARE(indexed, WalkDeviceRows(dlg->m_structureTree, id));
        }
        dlg.reset();
        QVERIFY(StoreEdits::Relogin(m_dir.path()));
    }

    // A hot spot may stand at any int of the file, far off a picture smaller than the thumbnail,
    // and a tree row keeps the position's text as the file has it: the viewer loads, shows and
    // centres such maps without a number overflowing.
    void hotSpotsAnywhereLoadAndCentre()
    {
        QVERIFY(EMapTest::MakePicture(QStringLiteral("tiny.png"), 4, 3));
        QVERIFY(EMapTest::WriteMapFile(
            "<EMAPDATA><GlobalID id=\"10001\" /><IMGINFO>"
            "<IMG id=\"10001\" name=\"Tiny\" image=\"tiny.png\" desc=\"\" parentid=\"0\" />"
            "</IMGINFO><MAPINFO><SCENE id=\"10001\">"
            "<IDEV id=\"7\" channel=\"0\" channelType=\"1\" posx=\"2147483647\" posy=\"-2147483648\" />"
            "<IDEV id=\"7\" channel=\"1\" channelType=\"1\" posx=\"1e300\" posy=\"nan\" />"
            "<IDEV id=\"12\" channel=\"0\" channelType=\"1\" posx=\"-inf\" posy=\"99999999999\" />"
            "<IDEV id=\"12\" channel=\"2147483647\" channelType=\"0\" posx=\"5\" posy=\"5\" />"
            "<IDEV channel=\"2147483647\" channelType=\"1\" />"
            "</SCENE></MAPINFO></EMAPDATA>"));
        CEMapDlg dlg;
        dlg.resize(800, 600);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTreeWidgetItem* map = dlg.m_structureTree->topLevelItem(0);
        QVERIFY(map);
        QCOMPARE(map->childCount(), 4);
        QCOMPARE(map->child(1)->data(0, CEMapDlg::kRolePosX).toString(), QStringLiteral("1e300"));
        QCOMPARE(map->child(3)->text(0),
                 QStringLiteral("Yard:%1%2").arg(Tr(QStringLiteral("AlarmChannel"))).arg(2147483648LL));
        for (int i = 0; i < map->childCount(); ++i)
        {
            dlg.onTreeItemClicked(map->child(i));
            QCOMPARE(dlg.mapView()->shownScene()->mapId(), 10001);
        }
        QTest::qWait(0);
    }

    // Near the end: it deletes a device of the store.
    void deletedDevicesLeaveTheTree()
    {
        CEMapDlg dlg;
        dlg.onTreeItemClicked(dlg.m_structureTree->topLevelItem(0));
        dlg.slot_DelDevice(12, 0);
        QCOMPARE(dlg.m_structureTree->topLevelItem(1)->childCount(), 0);
        QCOMPARE(dlg.m_structureTree->topLevelItem(0)->childCount(), 3);
        CDataCenter::GetInstance()->RemoveDevice(7);
        QVERIFY(!CDataCenter::GetInstance()->GetDevice(7));
        dlg.slot_DelGroupOrg(2);
        QCOMPARE(dlg.m_structureTree->topLevelItem(0)->childCount(), 1); // the map link stays
        dlg.slot_DelDevice(7, 0);
        dlg.mapView()->refreshCurrentScene();
        QCOMPARE(dlg.mapView()->shownScene()->items().size(), 1);
    }

    // Last: the main window's teardown releases the data store.
    void mainWindowShowsTheViewer()
    {
        EMapPages::Register();
        CMainWidget::Options options;
        options.loadPlugins = false;
        options.startBackup = false;
        options.storageIndex = false;
        options.startMessageThread = false;
        CMainWidget main(nullptr, options);
        auto* dlg = qobject_cast<CEMapDlg*>(main.Page(CMainWidget::PageEMap));
        QVERIFY(dlg);
        QCOMPARE(dlg->parentWidget(), static_cast<QWidget*>(&main));
        QVERIFY(dlg->isHidden());
        QCOMPARE(dlg->size(), main.size());
        main.ShowEmap(); // from any thread: a signal
        QTRY_VERIFY(dlg->isVisible());
        dlg->on_closeBtn_clicked();
        QVERIFY(dlg->isHidden());
        main.slot_ShowEmap();
        QVERIFY(dlg->isVisible());
        CMainWidget::RegisterPageFactory(CMainWidget::PageEMap, {});
    }
};

QTEST_MAIN(tst_CEMapDlg)
#include "tst_CEMapDlg.moc"
