// Monitors on the TV wall: drawn on the grid with the mouse, moved and resized without overlapping,
// removed by the Delete key in any mode and by the close button only in edit mode, switched between
// one and four screens, focused per sub-screen in use mode, and bound to decoders dropped from the
// decoder list (a decoder already on another monitor moves there only after the operator agrees).
#include "PlanTestEnv.h"

#include "device/CConfigureHandle.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/CTVWall.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace PlanTest;

namespace
{
// Has to be a device that exists in the loaded store, as decoderDrag() looks its node up in the
// decoder list.
constexpr int kDecoder = 6;  // "Yard recorder", device type 4
constexpr int kRecorder = 5; // a device of another type

// Sends one event straight to the widget and returns after it was handled, so the result can be
// checked on the next line. The first button is the one that changed, the second argument those
// held afterwards: a drag is a press (left, left), a move (none, left) and a release (left, none).
// The position is in the target's own coordinates; the global one is worked out at the time of the
// call, so it follows a monitor that an earlier move has shifted.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Puts the division in the shared map under that map's mutex and sets the status to 2 for online
// or 0 for offline. Binding depends on both: a decoder with a known division that is offline still
// shows a single screen.
void SetDivisionKnown(int devId, int division, bool online)
{
    QMutexLocker lock(&CConfigureHandle::ScreenDivMutex());
    CDataCenter::GetInstance()->ScreenDivMap()[devId] = division;
    CDataCenter::GetInstance()->SetDeviceStatus(devId, online ? 2 : 0);
}
} // namespace

// The store is loaded once for all tests, while init() makes the wall, the decoder list and the
// recorded questions anew for each test and each data row. Most tests place monitors with
// placeMonitor() and leave the mouse to the tests about drawing and dragging. Grid lines are 20
// pixels apart and a drawn monitor takes in the line at both ends, which explains sizes such as 61
// and 201: 61 pixels from 40 reach 100.
class tst_CGridPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void drawingMakesMonitorsOfAtLeastFourCells();
    void fullWallTakesNoMoreAndSaysSoOnlyForAMonitor();
    void movesAndResizesStayOnTheGridWithoutOverlap();
    void deleteKeyRemovesInAnyModeCloseButtonOnlyInEditMode_data();
    void deleteKeyRemovesInAnyModeCloseButtonOnlyInEditMode();
    void divisionShowsOneOrFourScreensAndAsksOnlyWhenBound();
    void subScreenPressFocusesTheOutputInUseMode();
    void textsGoToTheMonitorsOfThatDecoder();
    void decoderDropBindsAndMovesAfterTheQuestion();
    void dropsOfOtherDevicesOrFromElsewhereAreRefused();

private:
    CGridPanelItem* placeMonitor(const QRect& rect);
    std::unique_ptr<QMimeData> decoderDrag(int devId) const;

    QTemporaryDir m_dir;
    std::unique_ptr<CTVWall> m_wall;
    std::unique_ptr<QTreeView> m_view;
    std::unique_ptr<CMyDeviceListModeModel> m_model;
    QStringList m_asked;
    // The answer the question hook gives: 1 agrees, 0 refuses. A test may change it between two
    // questions, and the next one gets the new value.
    int m_answer = 1;
};

// One load serves all the tests, so what a test puts into the shared data centre outlives it
// unless cleanup() takes it out.
void tst_CGridPanel::initTestCase()
{
    QVERIFY(LoadStore(m_dir));
}

void tst_CGridPanel::init()
{
    m_asked.clear();
    m_answer = 1;
    // Set before the wall exists, so that questions are recorded from its construction on.
    RecordQuestions(m_asked, m_answer);
    m_wall = std::make_unique<CTVWall>();
    m_wall->resize(900, 700);
    m_wall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_wall.get()));
    m_model = std::make_unique<CMyDeviceListModeModel>(2);
    m_view = std::make_unique<QTreeView>();
    m_view->setModel(m_model.get());
}

void tst_CGridPanel::cleanup()
{
    // The wall goes first, then the view before the model it shows. The division map belongs to
    // the data centre, which lives on, so it is emptied below under its mutex; otherwise the next
    // test would start with a division already known.
    m_wall.reset();
    m_view.reset();
    m_model.reset();
    UiSeams::ResetHooks();
    QMutexLocker lock(&CConfigureHandle::ScreenDivMutex());
    CDataCenter::GetInstance()->ScreenDivMap().clear();
}

// Adds a monitor without the mouse: the rubber band is set by hand, AddItem() turns it into a
// monitor, and the band is cleared so that nothing of it is left for the next drag. Returns null
// when the wall is full. The panel keeps the item, so the caller does not delete it.
CGridPanelItem* tst_CGridPanel::placeMonitor(const QRect& rect)
{
    m_wall->Panel()->SetRubberBand(rect);
    CGridPanelItem* item = m_wall->Panel()->AddItem(false);
    m_wall->Panel()->SetRubberBand(QRect());
    return item;
}

// Builds the data of a real drag by asking the model for it, as a view would. The caller owns the
// result.
std::unique_ptr<QMimeData> tst_CGridPanel::decoderDrag(int devId) const
{
    const QModelIndex index = FindNode(m_model.get(), NODE_DEVICE, devId);
    return std::unique_ptr<QMimeData>(m_model->mimeData({index}));
}

void tst_CGridPanel::drawingMakesMonitorsOfAtLeastFourCells()
{
    CGridPanel* panel = m_wall->Panel();
    auto draw = [panel](const QPoint& from, const QPoint& to)
    {
        SendMouse(panel, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(panel, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(panel, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    draw(QPoint(45, 45), QPoint(105, 119));
    QCOMPARE(panel->Items().size(), 1);
    auto* item = static_cast<CGridPanelItem*>(panel->Items().firstKey());
    QCOMPARE(item->geometry(), QRect(40, 40, 61, 61));
    QCOMPARE(item->NameLabel()->text(), QStringLiteral("Monitor"));
    QVERIFY(!item->DivisionButton()->isEnabled());
    QVERIFY(panel->RubberBand().isNull());

    // 200 to 259 snaps to 200 to 240: three cells, one short, although the height of five would
    // do.
    draw(QPoint(200, 0), QPoint(259, 99));    // 3 x 5 cells
    draw(QPoint(300, 300), QPoint(200, 200)); // dragged up and left
    // The shared line at x = 100 is no overlap, so this monitor is added. The count of 2 below
    // also shows that the two drags before it left nothing.
    draw(QPoint(100, 40), QPoint(160, 100));  // 4 x 4 cells sharing the first one's right edge
    QCOMPARE(panel->Items().size(), 2);
    // 80 to 140 is four cells each way and so large enough; only the overlap refuses it.
    draw(QPoint(80, 80), QPoint(140, 140)); // over both
    QCOMPARE(panel->Items().size(), 2);

    // In use mode the panel draws nothing.
    m_wall->changeEditMode(false);
    draw(QPoint(300, 300), QPoint(400, 400));
    QCOMPARE(panel->Items().size(), 2);
}

void tst_CGridPanel::fullWallTakesNoMoreAndSaysSoOnlyForAMonitor()
{
    CGridPanel* panel = m_wall->Panel();
    // Sixty to a row, 80 pixels apart, from y = 1000 down; number 60, for example, stands at (0,
    // 1080). The area near the origin stays free, so a refusal there comes from the count and not
    // from an overlap.
    for (int i = 0; i < CGridPanel::kMaxMonitors; ++i)
        QVERIFY(placeMonitor(QRect(i % 60 * 80, 1000 + i / 60 * 80, 80, 80)));
    auto draw = [panel](const QPoint& from, const QPoint& to)
    {
        SendMouse(panel, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(panel, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(panel, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    // A click (also one on a monitor, which hands the press on to the panel) asks nothing.
    draw(QPoint(45, 45), QPoint(45, 45));
    QVERIFY(m_asked.isEmpty());
    // 40 to 120 would make a valid monitor, so this time the limit is what stops it, and it is
    // reported once.
    draw(QPoint(45, 45), QPoint(125, 125));
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.The TV wall is full!")});
    QCOMPARE(panel->Items().size(), CGridPanel::kMaxMonitors);
    // AddItem() called directly, past the mouse handling, refuses with null as well.
    m_wall->Panel()->SetRubberBand(QRect(0, 0, 80, 80));
    QVERIFY(!m_wall->Panel()->AddItem(false));
}

void tst_CGridPanel::movesAndResizesStayOnTheGridWithoutOverlap()
{
    CGridPanel* panel = m_wall->Panel();
    CGridPanelItem* a = placeMonitor(QRect(0, 0, 61, 61));
    CGridPanelItem* b = placeMonitor(QRect(200, 0, 61, 61));
    QVERIFY(a && b);

    // A drag by the mouse moves the monitor by the travel, snapped toward zero.
    SendMouse(b, QEvent::MouseButtonPress, QPoint(30, 30), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(b->handle(0)->state(), int(SizeHandleRect::SelectionHandleActive));
    // The travel is 47 and 85, cut to 40 and 80, so b goes from (200, 0) to (240, 80).
    SendMouse(b, QEvent::MouseMove, QPoint(30 + 47, 30 + 85), Qt::NoButton, Qt::LeftButton);
    // The release lies elsewhere, yet b stays where the last move put it: the release point does
    // not count as travel.
    SendMouse(b, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(b->geometry(), QRect(240, 80, 61, 61));
    // The region stored for a monitor has to follow its geometry after each accepted change.
    QCOMPARE(panel->Items().value(b), QRegion(QRect(240, 80, 61, 61)));

    // Toward zero holds for negative positions too: -25 becomes -20 and -15 becomes 0, where
    // rounding down would give -40 and -20.
    QRect request(-25, -15, 61, 61);
    panel->itemChangeGeometry(a, request);
    QCOMPARE(a->geometry(), QRect(-20, 0, 61, 61));
    // Snaps to (220, 60) and would reach (280, 120), into b, which begins at (240, 80). The move
    // is refused as a whole, and a keeps its place.
    QRect onto(230, 70, 61, 61);
    panel->itemChangeGeometry(a, onto);
    QCOMPARE(a->geometry(), QRect(-20, 0, 61, 61));
    // 180 + 61 - 1 = 240, which is b's first column. Neighbours may share one line.
    QRect touching(180, 80, 61, 61); // shares b's left edge
    panel->itemChangeGeometry(a, touching);
    QCOMPARE(a->geometry(), QRect(180, 80, 61, 61));

    // A resize into the neighbour snaps back; one beside it goes to the grid.
    b->resize(140, 61);
    // The widget already has its new size here, and the panel settles it. A resize cuts the size
    // to multiples of 20 without the extra pixel, so 140 stays and the height goes from 61 to 60.
    panel->itemChangeGeometry(b, QRect(), b->geometry());
    QCOMPARE(b->geometry(), QRect(240, 80, 140, 60));
    // From x = 180 a width of 120 runs to 299, across b's edge at 240, so a goes back to the 61 by
    // 61 it had, and its stored region stays the same.
    a->resize(120, 61);
    panel->itemChangeGeometry(a, QRect(), a->geometry());
    QCOMPARE(a->geometry(), QRect(180, 80, 61, 61));
    QCOMPARE(panel->Items().value(a), QRegion(QRect(180, 80, 61, 61)));

    // A monitor that is not editable does not move.
    m_wall->changeEditMode(false);
    SendMouse(b, QEvent::MouseButtonPress, QPoint(30, 30), Qt::LeftButton, Qt::LeftButton);
    SendMouse(b, QEvent::MouseMove, QPoint(130, 130), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(b->geometry(), QRect(240, 80, 140, 60));
}

void tst_CGridPanel::deleteKeyRemovesInAnyModeCloseButtonOnlyInEditMode_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("removed");
    QTest::newRow("key in edit mode") << true << true << true;
    QTest::newRow("key in use mode") << false << true << true;
    QTest::newRow("close button in edit mode") << true << false << true;
    QTest::newRow("close button in use mode") << false << false << false;
}

void tst_CGridPanel::deleteKeyRemovesInAnyModeCloseButtonOnlyInEditMode()
{
    QFETCH(bool, edit);
    QFETCH(bool, byKey);
    QFETCH(bool, removed);
    CGridPanelItem* item = placeMonitor(QRect(0, 0, 61, 61));
    item->SetDevice(kDecoder);
    // Enters the decoder in the wall's map, so that the last check has an entry to see go or stay.
    m_wall->onDecoderSeted(kDecoder, 0, item);
    m_wall->changeEditMode(edit);
    // Becomes null when the monitor is destroyed, so the test can wait for that without touching a
    // dead object.
    QPointer<CGridPanelItem> watch(item);
    if (byKey)
    {
        // Only the release is sent, so it is the release of the key that removes the monitor.
        QTest::keyRelease(item, Qt::Key_Delete);
    }
    else
    {
        QTest::mouseClick(item->CloseButton(), Qt::LeftButton);
    }
    // The panel must drop the monitor at once, while the object itself may be deleted later from
    // the event loop, hence the wait of up to five seconds below. The pointer serves here only as
    // a key and is not followed.
    QCOMPARE(m_wall->Panel()->Items().contains(item), !removed);
    QTRY_COMPARE_WITH_TIMEOUT(watch.isNull(), removed, 5000);
    QCOMPARE(m_wall->DecoderMap().contains(kDecoder), !removed);
}

void tst_CGridPanel::divisionShowsOneOrFourScreensAndAsksOnlyWhenBound()
{
    CGridPanelItem* item = placeMonitor(QRect(0, 0, 201, 201));
    QSignalSpy asked(m_wall.get(), &CTVWall::screenNumChanged);
    item->SetDivision(4);
    QVERIFY(item->DivisionButton()->isEnabled());
    QVERIFY(item->DivisionButton()->isChecked());
    QCOMPARE(item->GetScreenCount(), 4);
    // Sub-screens count from 0, so 3 is the last. All four exist even while one is shown; the
    // others are just hidden.
    QVERIFY(!item->SubScreen(3)->isHidden());
    item->SetDivision(0);
    QVERIFY(!item->DivisionButton()->isEnabled());
    QCOMPARE(item->GetScreenCount(), 1);
    QVERIFY(item->SubScreen(1)->isHidden());
    item->SetDivision(1);
    QTest::mouseClick(item->DivisionButton(), Qt::LeftButton); // unbound: nothing asked
    QCOMPARE(item->GetScreenCount(), 4);
    QCOMPARE(asked.size(), 0);
    item->SetDevice(kDecoder);
    // The same click on a bound monitor switches back from four to one and also emits the signal,
    // with the decoder and the new number of screens.
    QTest::mouseClick(item->DivisionButton(), Qt::LeftButton);
    QCOMPARE(item->GetScreenCount(), 1);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0][0].value<ulong>(), ulong(kDecoder));
    QCOMPARE(asked[0][1].toInt(), 1);
}

void tst_CGridPanel::subScreenPressFocusesTheOutputInUseMode()
{
    CGridPanelItem* bound = placeMonitor(QRect(0, 0, 201, 201));
    CGridPanelItem* unbound = placeMonitor(QRect(300, 0, 201, 201));
    bound->SetDevice(kDecoder);
    bound->SetDivision(4);
    QSignalSpy focused(m_wall.get(), &CTVWall::channelFocused);
    QTest::mousePress(bound->SubScreen(2), Qt::LeftButton);
    QCOMPARE(focused.size(), 0); // edit mode
    m_wall->changeEditMode(false);
    QTest::mousePress(bound->SubScreen(2), Qt::LeftButton);
    QTest::mousePress(unbound->SubScreen(0), Qt::LeftButton);
    QCOMPARE(focused.size(), 2);
    // The arguments are the device and the sub-screen. A monitor without a decoder reports too,
    // with device 0, so a receiver has to expect that value.
    QCOMPARE(focused[0], QVariantList({kDecoder, 2}));
    QCOMPARE(focused[1], QVariantList({0, 0}));
}

void tst_CGridPanel::textsGoToTheMonitorsOfThatDecoder()
{
    CGridPanelItem* item = placeMonitor(QRect(0, 0, 201, 201));
    CGridPanelItem* other = placeMonitor(QRect(300, 0, 201, 201));
    item->SetDevice(kDecoder);
    // The text of a screen before any message arrives, used below to tell that the other screens
    // were left alone.
    const QString idle = other->SubScreen(1)->text();
    m_wall->setShowMessage(QStringLiteral("10.0.0.5:2"), kDecoder, 1);
    // Sub-screens run from 0 to 3, so 4 and -1 lie just outside the range on either side and must
    // change nothing.
    m_wall->setShowMessage(QStringLiteral("ignored"), kDecoder, 4);
    m_wall->setShowMessage(QStringLiteral("ignored"), kDecoder, -1);
    QCOMPARE(item->SubScreen(1)->text(), QStringLiteral("10.0.0.5:2"));
    QCOMPARE(other->SubScreen(1)->text(), idle);
    for (int i : {0, 2, 3})
    {
        QCOMPARE(item->SubScreen(i)->text(), idle);
    }
}

void tst_CGridPanel::decoderDropBindsAndMovesAfterTheQuestion()
{
    // Has to come before the drop, since binding takes the number of screens from what is known at
    // that moment.
    SetDivisionKnown(kDecoder, 4, true);
    CGridPanelItem* first = placeMonitor(QRect(0, 0, 201, 201));
    CGridPanelItem* second = placeMonitor(QRect(300, 0, 201, 201));
    std::unique_ptr<QMimeData> drag = decoderDrag(kDecoder);
    QVERIFY(first->AcceptsDrag(drag.get(), m_view.get()));
    first->DropData(drag.get(), m_view.get());
    QCOMPARE(first->GetDevice(), ulong(kDecoder));
    QCOMPARE(first->NameLabel()->text(), QStringLiteral("Yard recorder"));
    QCOMPARE(first->GetScreenCount(), 4);
    QCOMPARE(m_wall->DecoderMap().value(kDecoder), first);
    QVERIFY(m_asked.isEmpty());

    // Again onto its own monitor: nothing asked, nothing changed.
    first->DropData(drag.get(), m_view.get());
    QVERIFY(m_asked.isEmpty());
    QCOMPARE(m_wall->DecoderMap().value(kDecoder), first);

    // Onto another monitor: refused unless the operator agrees.
    m_answer = 0;
    second->DropData(drag.get(), m_view.get());
    QCOMPARE(m_asked, QStringList{QStringLiteral("TVWall.This device has been occupied by other window!")});
    QCOMPARE(second->GetDevice(), ulong(0));
    QCOMPARE(m_wall->DecoderMap().value(kDecoder), first);
    m_answer = 1;
    // Once agreed, the binding moves as a whole: the first monitor loses its device and name, and
    // the map still has a single entry for the decoder.
    second->DropData(drag.get(), m_view.get());
    QCOMPARE(second->GetDevice(), ulong(kDecoder));
    QCOMPARE(first->GetDevice(), ulong(0));
    QCOMPARE(first->NameLabel()->text(), QStringLiteral("TVWall.No Device"));
    QCOMPARE(m_wall->DecoderMap().size(), 1);
    QCOMPARE(m_wall->DecoderMap().value(kDecoder), second);

    // An offline decoder binds with its division button disabled.
    SetDivisionKnown(kDecoder, 4, false);
    // The known division is still 4, but being offline outweighs it. The decoder is on the second
    // monitor at this point, so this drop needs the agreeing answer set above.
    first->DropData(drag.get(), m_view.get());
    QCOMPARE(first->GetScreenCount(), 1);
    QVERIFY(!first->DivisionButton()->isEnabled());
}

void tst_CGridPanel::dropsOfOtherDevicesOrFromElsewhereAreRefused()
{
    CGridPanelItem* item = placeMonitor(QRect(0, 0, 201, 201));
    // Declared before the view that shows it, so that the view is destroyed first.
    CMyDeviceListModeModel others(5);
    QTreeView otherView;
    otherView.setModel(&others);
    const QModelIndex recorder = FindNode(&others, NODE_DEVICE, kRecorder);
    QVERIFY(recorder.isValid());
    std::unique_ptr<QMimeData> wrongType(others.mimeData({recorder}));
    QVERIFY(!item->AcceptsDrag(wrongType.get(), &otherView));
    // DropData() has to refuse for itself; it is called here although AcceptsDrag() has already
    // said no.
    item->DropData(wrongType.get(), &otherView);
    QCOMPARE(item->GetDevice(), ulong(0));

    std::unique_ptr<QMimeData> drag = decoderDrag(kDecoder);
    QTreeView foreign; // a view without a device model may not hand over addresses
    // The data is what a drop from m_view would bind. Only the source differs, so the decision has
    // to look at the view and not just at the data.
    QVERIFY(!item->AcceptsDrag(drag.get(), &foreign));
    QVERIFY(!item->AcceptsDrag(drag.get(), nullptr));
    item->DropData(drag.get(), nullptr);
    QCOMPARE(item->GetDevice(), ulong(0));
    QVERIFY(m_wall->DecoderMap().isEmpty());
}

// The class with Q_OBJECT stands in a .cpp, so the output of moc is included after it.
QTEST_MAIN(tst_CGridPanel)
#include "tst_CGridPanel.moc"
