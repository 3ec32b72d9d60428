// The map view: building maps from the document, showing and switching them, moves, zoom and
// the overview, drops from a device tree and from the editor's picture list (and drops it must
// refuse), and alarms that blink hot spots and bring their map into view.
#include "EMapTestEnv.h"
#include "tests/common/DeviceTreeNodes.h"

#include "ui/emap/CListWidgetWithDrag.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CMapView.h"
#include "ui/emap/CThumbnail.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/MyMimeData.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <tinyxml.h>

namespace
{
// Gives each test its own parsed copy of the map file and a view built on it. The view works on
// the elements of `doc` itself: drops, links and map removal are checked through that same tree.
// `doc` is declared before `view`, so the view is destroyed first and its element pointers never
// outlive the document.
struct ViewFixture
{
    TiXmlDocument doc;
    std::unique_ptr<CMapView> view;
    // Not editable by default. The tests that drop onto a map, or remove one, ask for an editable
    // view.
    explicit ViewFixture(bool editable = false)
    {
        MapDocument::Load(doc, MapDocument::MapFilePath());
        view = std::make_unique<CMapView>(editable);
        view->resize(640, 480);
        view->setMapInfo(MapDocument::Section(doc, "MAPINFO"), MapDocument::Section(doc, "IMGINFO"));
    }
    // Null means either that the map was not built or that it has no item with this key, so a
    // negative check alone does not prove that the map exists.
    CMapLabelItem* item(int map, int key) const
    {
        CMapScene* s = view->mapScene(map);
        return s ? s->item(key) : nullptr;
    }
};

// A hot spot key is the device id times 1024, plus 512 for a video channel, plus the channel
// number. Video channel 0 of device 7 is 7680, while alarm input 3 of the same device is 7171. A
// link to another map uses the map id times 1024.
constexpr int kGateVideo0 = 7 * 1024 + 512;
constexpr int kYardVideo1 = 12 * 1024 + 512 + 1;
} // namespace

class tst_CMapView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Runs once before all tests, and a failure here skips them all. The store and the map files
    // are shared, and each fixture then parses the map file into its own document.
    void initTestCase()
    {
        QVERIFY(EMapTest::LoadStore(m_dir));
        QVERIFY(EMapTest::MakeTwoMaps());
    }

    void buildsEveryMapAndShowsNone()
    {
        ViewFixture f;
        QCOMPARE(f.view->scenes().keys(), QList<int>({10001, 10002}));
        QVERIFY(!f.view->shownScene());
        QVERIFY(f.view->overview()->hasPicture()); // the last map that was set up: 10002
        QCOMPARE(f.view->currentPicture()->size(), QSize(400, 300));
        QCOMPARE(MapDocument::Text(f.view->findImage(10002), "name"), QStringLiteral("Floor 2"));
        // An id without an image entry gives null, not some default element.
        QVERIFY(!f.view->findImage(4711));
    }

    void mapsWithoutPictureAreLeftOut()
    {
        TiXmlDocument doc;
        // Only scene 2 can be built: scene 1 names a picture file that cannot be loaded, scene 3
        // has no image entry, and the last scene has no id at all.
        doc.Parse("<EMAPDATA><GlobalID id=\"3\"/><IMGINFO><IMG id=\"1\" image=\"gone.png\"/><IMG id=\"2\" "
                  "image=\"floor2.png\"/>"
                  "</IMGINFO><MAPINFO><SCENE id=\"1\"/><SCENE id=\"2\"/><SCENE "
                  "id=\"3\"/><SCENE/></MAPINFO></EMAPDATA>");
        CMapView view(false);
        view.setMapInfo(MapDocument::Section(doc, "MAPINFO"), MapDocument::Section(doc, "IMGINFO"));
        QCOMPARE(view.scenes().keys(), QList<int>({2}));
    }

    void arrowsMoveTheCentre()
    {
        ViewFixture f;
        f.view->showScene(10001);
        QCOMPARE(f.view->centerPoint(), QPoint(400, 300));
        f.view->panel().right->click();
        f.view->panel().right->click();
        // Each click moves the centre by 50 scene units, and the right arrow lowers x: two clicks
        // take 400 to 300.
        QCOMPARE(f.view->centerPoint(), QPoint(300, 300));
        f.view->panel().up->click();
        f.view->panel().left->click();
        f.view->panel().down->click();
        f.view->panel().down->click();
        // Left gives back 50 in x. One step up and two down leave a net 50 in y, so the centre
        // ends at 350, 350.
        QCOMPARE(f.view->centerPoint(), QPoint(350, 350));
    }

    void zoomSteps()
    {
        ViewFixture f;
        // Attached before the first zoom, so that the count at the end covers every step.
        QSignalSpy zoomed(f.view.get(), &CMapView::zoomChanged);
        f.view->panel().slider->setValue(60); // no picture shown yet, but a current one: zooms
        f.view->showScene(10001);
        QCOMPARE(f.view->zoom(), 60.0);
        // The scale is 1.125 to the power of (zoom - 50). Level 60 gives 1.125^10, about 3.25, and
        // level 50 is the picture's own size. The level set before the map was shown still applies
        // to it.
        QVERIFY(std::abs(f.view->transform().m11() - std::pow(1.125, 10)) < 1e-9);
        f.view->panel().slider->setValue(100);
        // Already at the upper end: the level stays at 100 and no signal is sent.
        f.view->panel().larger->click();
        QCOMPARE(f.view->zoom(), 100.0);
        f.view->panel().slider->setValue(50);
        QVERIFY(std::abs(f.view->transform().m11() - 1.0) < 1e-9);
        // One wheel notch is 120 units. A positive turn lowers the level by one, from 50 to 49.
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view->viewport(), &wheel);
        QCOMPARE(f.view->zoom(), 49.0);
        f.view->panel().smaller->click();
        QCOMPARE(f.view->zoom(), 48.0);
        // The five signals are for 60, 100, 50, 49 and 48. Showing the map and the click at the
        // upper end add none.
        QCOMPARE(zoomed.count(), 5);
    }

    void draggingAZoomedMapMovesTheCentreByTheSceneDistance()
    {
        ViewFixture f;
        f.view->show();
        // The viewport gets its final geometry only when the window is shown, and the drag depends
        // on that geometry.
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        f.view->showScene(10001);
        f.view->panel().slider->setValue(56); // about twice the picture's size
        const double scale = f.view->transform().m11();
        const QPoint from(300, 300);
        const QPoint to(200, 250);
        QTest::mousePress(f.view->viewport(), Qt::LeftButton, {}, from);
        // Built by hand so that the event reports the left button as held during the move, which
        // makes it a drag.
        QMouseEvent move(QEvent::MouseMove, to, f.view->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view->viewport(), &move);
        QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, {}, to);
        // The pointer moves by (-100, -50) in view pixels, so the centre moves the opposite way,
        // divided by the scale. With 1.125^6, about 2.03, that is roughly (49, 25), giving a
        // centre near (449, 325).
        const QPointF expected = QPointF(400, 300) + QPointF(from - to) / scale;
        // The centre is in whole units while the expected point is not, hence the small tolerance.
        QVERIFY2((QPointF(f.view->centerPoint()) - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2")
                                .arg(f.view->centerPoint().x())
                                .arg(f.view->centerPoint().y())));
    }

    void overviewFollowsAndSteers()
    {
        ViewFixture f;
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        f.view->showScene(10001);
        CThumbnail* overview = f.view->overview();
        // The overview starts collapsed, with room for little more than its toggle button.
        QCOMPARE(overview->size(), QSize(15, 15));
        QCOMPARE(overview->dots().size(), 3);
        overview->toggleButton()->click();
        // The extra pixel is for the border: the outline runs from 0 to the width inclusive, so a
        // width of 200 needs 201 pixels.
        QCOMPARE(overview->size(), QSize(overview->overviewWidth() + 1, overview->overviewHeight() + 1));
        f.view->panel().right->click(); // away from the middle first
        QTest::mouseClick(overview, Qt::LeftButton, {},
                          QPoint(overview->overviewWidth() / 2, overview->overviewHeight() / 2));
        // One overview pixel stands for about four scene units (800 over 200), so a click cannot
        // hit the middle exactly.
        QVERIFY((f.view->centerPoint() - QPoint(400, 300)).manhattanLength() <= 6);
        overview->toggleButton()->click();
        QCOMPARE(overview->size(), QSize(15, 15));
    }

    void overviewFrameFollowsScaleAndCentre()
    {
        QWidget host;
        CThumbnail overview(&host);
        overview.scaled(2); // no picture: nothing
        QCOMPARE(overview.scale(), 1.0);
        QPixmap picture(800, 600);
        picture.fill(Qt::gray);
        overview.setPicture(picture);
        overview.scaled(2);
        // The 800 x 600 picture is shown at 200 x 150, a quarter of its size. At scale 2 half of
        // each side is visible, so the frame is 100 x 75.
        QCOMPARE(overview.frame(), QPolygon({QPoint(0, 0), QPoint(100, 0), QPoint(100, 75), QPoint(0, 75)}));
        overview.translate(400, 300);
        // The centre 400, 300 lies at 100, 75 in the overview. Taking off half the frame gives 50
        // and 37.5, which rounds to 38.
        QCOMPARE(overview.frameOffset(), QPoint(50, 38));
        QCOMPARE(overview.mapFromScene(QPointF(400.4, 300.6)), QPoint(100, 75));
        overview.scaled(0.5); // the whole picture is visible: the frame is the whole overview
        QCOMPARE(overview.frame(),
                 QPolygon({QPoint(0, 0), QPoint(200, 0), QPoint(200, 150), QPoint(0, 150)}));
        overview.translate(400, 300);
        // With a frame as large as the overview there is nowhere to move it, so the offset stays
        // at zero whatever the centre.
        QCOMPARE(overview.frameOffset(), QPoint(0, 0));
        // The aspect is height over width: 200 * 0.5 gives a height of 100. The null picture
        // further down brings back 150.
        overview.setAspect(0.5);
        QCOMPARE(overview.overviewHeight(), 100);
        overview.showHide(true);
        QCOMPARE(overview.size(), QSize(201, 101));
        overview.setPicture(QPixmap()); // a null picture resets and collapses
        QCOMPARE(overview.size(), QSize(15, 15));
        QCOMPARE(overview.overviewHeight(), 150);
        QVERIFY(!overview.hasPicture());
    }

    // The rows all use channel 0 of device 12, so only the 512 in the key tells video from alarm
    // input: 12800 against 12288. `extra` is 1 for a video row and 0 for an alarm input, and is
    // not compared for the device node.
    void deviceTreeDropAddsAHotSpot_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("key");
        QTest::newRow("device node: its video channel 0") << int(NODE_DEVICE) << 0 << 0 << 12 * 1024 + 512;
        QTest::newRow("alarm input row") << int(NODE_CHANNEL) << 0 << 0 << 12 * 1024;
        QTest::newRow("video channel row") << int(NODE_CHANNEL) << 0 << 1 << 12 * 1024 + 512;
    }
    void deviceTreeDropAddsAHotSpot()
    {
        QFETCH(int, type);
        QFETCH(int, channel);
        QFETCH(int, extra);
        QFETCH(int, key);
        ViewFixture f(true);
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        f.view->showScene(10001);
        // This list mode has rows for the alarm inputs as well as for the video channels, and both
        // kinds are needed here.
        CMyDeviceListModeModel model(15);
        CMyFilterTreeView tree;
        // Device data is taken only from a view, so the drop needs a source tree that shows the
        // model holding the dragged nodes.
        tree.setModel(&model);
        // The alarm input and the video channel 0 share type and channel: rows are picked by kind.
        const QModelIndex row =
            DeviceTreeNodes::FindNodeWhere(&model,
                                           [=](const Tree_Item_Node& node)
                                           {
                                               return node.Type == type && node.ID == 12 &&
                                                      node.Channel == channel &&
                                                      (type != NODE_CHANNEL || node.Extra == extra);
                                           });
        QVERIFY(row.isValid());
        // The caller owns what mimeData() returns. It is kept for the second drop below.
        std::unique_ptr<QMimeData> data(model.mimeData({row}));
        QSignalSpy changed(f.view.get(), &CMapView::mapChanged);
        const QPoint at = f.view->mapFromScene(QPointF(250, 260));
        QVERIFY(f.view->dropData(data.get(), &tree, at));
        CMapLabelItem* item = f.item(10001, key);
        QVERIFY(item);
        QCOMPARE(changed.count(), 1);
        TiXmlElement* e = item->element();
        QCOMPARE(MapDocument::Int(e, "id"), 12);
        QCOMPARE(MapDocument::Int(e, "channel"), 0);
        // The 512 in the key is stored as channelType 1; without it the stored type is 0.
        QCOMPARE(MapDocument::Int(e, "channelType"), key & 512 ? 1 : 0);
        QVERIFY((QPoint(MapDocument::Int(e, "posx"), MapDocument::Int(e, "posy")) - QPoint(250, 260))
                    .manhattanLength() <= 2);
        // The same channel again is refused.
        QVERIFY(f.view->dropData(data.get(), &tree, at));
        // The drop still returns true: the result says that the data was recognised, and only
        // mapChanged tells whether the map was altered.
        QCOMPARE(changed.count(), 1);
    }

    void foreignDropsAreIgnored()
    {
        ViewFixture f(true);
        f.view->showScene(10001);
        CMyDeviceListModeModel model(15);
        std::unique_ptr<QMimeData> data(model.mimeData({DeviceTreeNodes::FindNode(&model, NODE_DEVICE, 12)}));
        // Compared again at the end, so that a refused drop which still left an item behind would
        // be noticed.
        const int before = f.view->shownScene()->items().size();
        QWidget notAView;
        QVERIFY(!f.view->dropData(data.get(), nullptr, QPoint(10, 10)));
        QVERIFY(!f.view->dropData(data.get(), &notAView, QPoint(10, 10)));
        // Picture data from anything but the editor's list, or for an entry the list no longer holds.
        CListWidgetWithDrag list;
        TiXmlDocument lib;
        lib.Parse("<IMG id=\"10002\" name=\"Floor 2\"/>");
        auto* entry = new CMyListWidgetItem(QIcon(), QStringLiteral("Floor 2"), lib.RootElement());
        list.addItem(entry);
        MyMimeData picture;
        picture.SetPointer(static_cast<void*>(entry));
        // The pointer is valid here and only the source widget is wrong, so this checks the source
        // and not the entry.
        QVERIFY(!f.view->dropData(&picture, &notAView, QPoint(10, 10)));
        MyMimeData stale;
        // Not the address of any entry. The view has to compare it with the entries of the list
        // before using it, since reading through it could crash.
        stale.SetPointer(quintptr(0x1234));
        QVERIFY(!f.view->dropData(&stale, &list, QPoint(10, 10)));
        QCOMPARE(f.view->shownScene()->items().size(), before);
    }

    void pictureDropLinksMapsButNotBothWays()
    {
        ViewFixture f(true);
        CListWidgetWithDrag list;
        list.setCurrentRow(-1);
        auto* floor2 = new CMyListWidgetItem(QIcon(), QStringLiteral("Floor 2"), f.view->findImage(10002));
        auto* ground =
            new CMyListWidgetItem(QIcon(), QStringLiteral("Ground floor"), f.view->findImage(10001));
        list.addItem(floor2);
        list.addItem(ground);
        list.setCurrentItem(ground);
        // The drag data describes the current entry, so the current item has to be set first.
        std::unique_ptr<QMimeData> data(list.dragData());
        QCOMPARE(data->text(), QStringLiteral("Ground floor"));
        QVERIFY(data->hasFormat(QStringLiteral("mydata")));
        // Map 10001 already links to 10002: 10002 may not link back.
        f.view->showScene(10002);
        QSignalSpy changed(f.view.get(), &CMapView::mapChanged);
        QVERIFY(f.view->dropData(data.get(), &list, QPoint(20, 20)));
        // A link's key is the target map's id times 1024. The refused drop returned true above, so
        // the missing item and the silent signal are what show the refusal.
        QVERIFY(!f.item(10002, 10001 * 1024));
        QCOMPARE(changed.count(), 0);
        // After the link goes, the drop is taken.
        f.view->mapScene(10001)->removeItem(10002 * 1024);
        // Forgets anything the removal of the link may have signalled, so that the count below
        // belongs to the drop alone.
        changed.clear();
        QVERIFY(f.view->dropData(data.get(), &list, QPoint(20, 20)));
        QVERIFY(f.item(10002, 10001 * 1024));
        QCOMPARE(changed.count(), 1);
    }

    void alarmSwitchesToItsMapAndBlinks()
    {
        ViewFixture f;
        f.view->showScene(10001);
        // The arguments are device, channel, type (1 for video, 0 for alarm input) and state (1
        // starts, 0 ends).
        f.view->on_emapAlarm(12, 1, 1, 1);
        QCOMPARE(f.view->shownScene(), f.view->mapScene(10002));
        // The alarm sets its own centre: the middle of this 400 x 300 picture would be 200, 150.
        QCOMPARE(f.view->centerPoint(), QPoint(50, 60));
        QVERIFY(f.item(10002, kYardVideo1)->blinking());
        f.view->on_emapAlarm(12, 1, 1, 0);
        QVERIFY(!f.item(10002, kYardVideo1)->blinking());
        QCOMPARE(f.view->mapScene(10002)->alarmCount(), 0);
    }

    void alarmOnNoMapLeavesTheShownMap()
    {
        ViewFixture f;
        f.view->showScene(10001);
        // Device 8 has no hot spot on either map, so there is nothing to switch to.
        f.view->on_emapAlarm(8, 0, 1, 1);
        QCOMPARE(f.view->shownScene(), f.view->mapScene(10001));
        // 3000000 * 1024 is 3072000000, above the largest 32-bit int of 2147483647. A wrapped key
        // could match an unrelated hot spot.
        f.view->on_emapAlarm(3000000, 0, 1, 1); // would overflow the key
        QCOMPARE(f.view->shownScene(), f.view->mapScene(10001));
    }

    void activeAlarmsHoldTheShownMapAndBalance()
    {
        ViewFixture f;
        f.view->showScene(10001);
        f.view->on_emapAlarm(7, 0, 1, 1);
        f.view->on_emapAlarm(7, 0, 1, 1); // repeated start counts once
        QCOMPARE(f.view->mapScene(10001)->alarmCount(), 1);
        // Map 10001 still has an active alarm, so it stays in view. The alarm is nevertheless
        // marked and counted on its own map.
        f.view->on_emapAlarm(12, 1, 1, 1);
        QCOMPARE(f.view->shownScene(), f.view->mapScene(10001)); // held back
        QVERIFY(f.item(10002, kYardVideo1)->blinking());
        QCOMPARE(f.view->mapScene(10002)->alarmCount(), 1);
        f.view->on_emapAlarm(12, 1, 1, 0); // ends while another map is shown
        QCOMPARE(f.view->mapScene(10002)->alarmCount(), 0);
        f.view->on_emapAlarm(7, 0, 1, 0);
        QCOMPARE(f.view->mapScene(10001)->alarmCount(), 0);
        // Neither map has an active alarm any more, so the same alarm that was held back before
        // now switches the map.
        f.view->on_emapAlarm(12, 1, 1, 1);
        QCOMPARE(f.view->shownScene(), f.view->mapScene(10002));
    }

    void disconnectClearsEveryMarkOfTheDevice()
    {
        ViewFixture f;
        f.view->showScene(10001);
        f.view->on_emapAlarm(7, 0, 1, 1);
        f.view->on_emapAlarm(7, 3, 0, 1);
        f.view->on_emapAlarm(12, 1, 1, 1); // another device, on another map: its mark stays
        QVERIFY(f.item(10001, 7 * 1024 + 3)->blinking());
        // Type -1 clears the device's marks whatever their channel and type: both video channel 0
        // and alarm input 3 stop blinking.
        f.view->on_emapAlarm(7, 0, -1, 0);
        QVERIFY(!f.item(10001, kGateVideo0)->blinking());
        QVERIFY(!f.item(10001, 7 * 1024 + 3)->blinking());
        QCOMPARE(f.view->mapScene(10001)->alarmCount(), 0);
        QVERIFY(f.item(10002, 12 * 1024 + 512 + 1)->blinking());
        QCOMPARE(f.view->mapScene(10002)->alarmCount(), 1);
        // The low 32 bits of this id are 12. If it were cut down to an int, it would clear the
        // marks of device 12, whose alarm is still active.
        f.view->on_emapAlarm(quint64(1) << 32 | 12, 0, -1, 0); // no device id of a hot spot
        QCOMPARE(f.view->mapScene(10002)->alarmCount(), 1);
    }

    void removingTheShownMapDeletesItsElement()
    {
        ViewFixture f(true);
        f.view->showScene(10002);
        f.view->removeMapScene(10002);
        QVERIFY(!f.view->shownScene());
        QVERIFY(!f.view->currentPicture());
        QVERIFY(!f.view->overview()->hasPicture());
        int scenes = 0;
        // Counts what is left in the document itself: removing the map has to take its SCENE
        // element out too, leaving one of two.
        for (TiXmlElement* e = MapDocument::Section(f.doc, "MAPINFO")->FirstChildElement(); e;
             e = e->NextSiblingElement())
            ++scenes;
        QCOMPARE(scenes, 1);
    }

    void switchingByElementBuildsOrReusesTheMap()
    {
        TiXmlDocument doc;
        doc.Parse("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO><IMG id=\"10001\" image=\"ground.png\"/>"
                  "<IMG id=\"10002\" image=\"floor2.png\"/><IMG id=\"10003\" image=\"gone.png\"/></IMGINFO>"
                  "<MAPINFO><SCENE id=\"10001\"/></MAPINFO></EMAPDATA>");
        CMapView view(true);
        view.setMapInfo(MapDocument::Section(doc, "MAPINFO"), MapDocument::Section(doc, "IMGINFO"));
        // On success the view takes over the element, so it must be allocated with new and not
        // used by the caller unless it became part of the document.
        auto* known = new TiXmlElement("SCENE");
        MapDocument::SetInt(known, "id", 10001);
        QVERIFY(view.switchMapScene(known)); // deleted by the view: the document has it
        QCOMPARE(view.shownScene(), view.mapScene(10001));
        auto* fresh = new TiXmlElement("SCENE");
        MapDocument::SetInt(fresh, "id", 10002);
        QVERIFY(view.switchMapScene(fresh));
        QCOMPARE(view.shownScene(), view.mapScene(10002));
        // The very element passed in is now the last scene of the document, which will delete it.
        QCOMPARE(MapDocument::Section(doc, "MAPINFO")->LastChild()->ToElement(), fresh);
        // A failed switch leaves the element with the caller, so a unique_ptr frees it. Had the
        // view linked it into the document as well, it would be deleted twice; the missing parent
        // shows that it did not.
        std::unique_ptr<TiXmlElement> broken(new TiXmlElement("SCENE"));
        MapDocument::SetInt(broken.get(), "id", 10003);
        QVERIFY(!view.switchMapScene(broken.get()));
        QCOMPARE(view.shownScene(), view.mapScene(10002)); // the previous map stays
        QVERIFY(!broken->Parent());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_CMapView)
#include "tst_CMapView.moc"
