// The resizable frame of the TV wall: eight grips centred on the frame's corners and edge
// middles, of which only the right and bottom ones resize, within the widget's limits, and a
// report at release only when the size changed.
#include "ui/plans/FormResizer.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace
{
// Sends one mouse event to a grip, with the position given in global coordinates.
void Send(SizeHandleRect* grip, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    // The local position is worked out from the global one at the moment of sending, so it stays
    // right when an earlier move has already resized the frame and shifted the grip.
    QMouseEvent event(type, QPointF(grip->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &event);
}

// A left-button drag of a grip by `travel`, press to release.
void Drag(SizeHandleRect* grip, const QPoint& travel)
{
    // The start is the middle of a 10 by 10 grip, taken once in global coordinates. Right and
    // bottom grips move with the frame during the drag, so mapping again later would count that
    // movement as travel.
    const QPoint start = grip->mapToGlobal(QPoint(5, 5));
    Send(grip, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The travel is made in two moves, both measured from the start. A grip that added each move
    // to the size already changed would end a 30 pixel drag at 200 + 15 + 30 = 245 instead of 230.
    Send(grip, QEvent::MouseMove, start + travel / 2, Qt::NoButton, Qt::LeftButton);
    Send(grip, QEvent::MouseMove, start + travel, Qt::NoButton, Qt::LeftButton);
    Send(grip, QEvent::MouseButtonRelease, start + travel, Qt::LeftButton, Qt::NoButton);
}
} // namespace

class tst_FormResizer : public QObject
{
    Q_OBJECT

private slots:
    void gripsSitOnTheFrameAndFollowIt();
    void gripsResizeOnlyRightAndBottom_data();
    void gripsResizeOnlyRightAndBottom();
    void sizeStaysWithinTheLimits();
    void stateIsAppliedOnlyWhenItChanges();
    void formWindowIsReplacedAndKept();
};

void tst_FormResizer::gripsSitOnTheFrameAndFollowIt()
{
    FormResizer resizer;
    resizer.resize(200, 100);
    resizer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&resizer));
    // Each position is a point of the frame less 5, half a grip, clockwise from the top left
    // corner. The middle of the right edge is (200, 50), so that grip sits at (195, 45).
    const QPoint expected[8] = {{-5, -5},  {95, -5}, {195, -5}, {195, 45},
                                {195, 95}, {95, 95}, {-5, 95},  {-5, 45}};
    for (int d = 0; d < 8; ++d)
    {
        QCOMPARE(resizer.handle(d)->pos(), expected[d]);
        QCOMPARE(resizer.handle(d)->size(), QSize(10, 10));
        QCOMPARE(resizer.handle(d)->state(), int(SizeHandleRect::SelectionHandleActive));
    }
    // After a resize the grips are placed again by the same rule: the corner (120, 60) gives (115,
    // 55), and the middle of the left edge, (0, 30), gives (-5, 25).
    resizer.resize(120, 60);
    QCOMPARE(resizer.handle(SizeHandleRect::RightBottom)->pos(), QPoint(115, 55));
    QCOMPARE(resizer.handle(SizeHandleRect::Left)->pos(), QPoint(-5, 25));
}

void tst_FormResizer::gripsResizeOnlyRightAndBottom_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<QSize>("size");
    QTest::newRow("top-left") << 0 << QPoint(30, 20) << QSize(200, 100);
    QTest::newRow("top") << 1 << QPoint(30, -20) << QSize(200, 100);
    // Grips on a mixed corner use only the part of the travel that belongs to the right or bottom
    // edge: here the width takes the 30 and the height ignores the 20.
    QTest::newRow("top-right") << 2 << QPoint(30, 20) << QSize(230, 100);
    QTest::newRow("right dragged downwards") << 3 << QPoint(0, 40) << QSize(200, 100);
    QTest::newRow("right") << 3 << QPoint(-40, 40) << QSize(160, 100);
    QTest::newRow("bottom-right") << 4 << QPoint(30, 20) << QSize(230, 120);
    QTest::newRow("bottom dragged right") << 5 << QPoint(50, 0) << QSize(200, 100);
    QTest::newRow("bottom") << 5 << QPoint(50, 15) << QSize(200, 115);
    QTest::newRow("bottom-left") << 6 << QPoint(-30, 20) << QSize(200, 120);
    QTest::newRow("left") << 7 << QPoint(-30, 0) << QSize(200, 100);
    QTest::newRow("no travel") << 4 << QPoint(0, 0) << QSize(200, 100);
}

void tst_FormResizer::gripsResizeOnlyRightAndBottom()
{
    QFETCH(int, direction);
    QFETCH(QPoint, travel);
    QFETCH(QSize, size);
    FormResizer resizer;
    resizer.setGeometry(100, 100, 200, 100);
    resizer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&resizer));
    // The position is read back after showing, because a window manager may place the window
    // elsewhere than asked.
    const QPoint topLeft = resizer.pos();
    QSignalSpy changed(&resizer, &FormResizer::formWindowSizeChanged);
    Drag(resizer.handle(direction), travel);
    QCOMPARE(resizer.size(), size);
    QCOMPARE(resizer.pos(), topLeft);
    // Rows that end at the starting size expect no signal. The others expect exactly one although
    // the drag holds two moves, so a report per move would fail here.
    QCOMPARE(changed.size(), size == QSize(200, 100) ? 0 : 1);
    if (!changed.isEmpty())
    {
        // The report carries the start and end mouse positions as widths and heights.
        const QRect start = changed[0][0].toRect();
        const QRect end = changed[0][1].toRect();
        // The difference is the mouse travel, not the change of size: the row "right" travels
        // (-40, 40) while the height stays at 100.
        QCOMPARE(QPoint(end.width() - start.width(), end.height() - start.height()), travel);
    }
}

void tst_FormResizer::sizeStaysWithinTheLimits()
{
    FormResizer resizer;
    resizer.setMinimumSize(80, 50);
    resizer.setMaximumSize(260, 300);
    resizer.setGeometry(100, 100, 200, 100);
    resizer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&resizer));
    // Without limits this drag would leave 200 - 190 = 10 by 100 - 90 = 10.
    Drag(resizer.handle(SizeHandleRect::RightBottom), QPoint(-190, -90));
    // The layout may need more room than the minimum set above, so the larger of the two counts
    // for each dimension.
    QCOMPARE(resizer.size(), QSize(80, 50).expandedTo(resizer.minimumSizeHint()));
    Drag(resizer.handle(SizeHandleRect::RightBottom), QPoint(400, 10));
    QCOMPARE(resizer.width(), 260);
    // The frame already has its maximum width, so a request for more is answered with false.
    QVERIFY(!resizer.handle(SizeHandleRect::RightBottom)->tryResize(QSize(400, 10)));
}

void tst_FormResizer::stateIsAppliedOnlyWhenItChanges()
{
    FormResizer resizer;
    resizer.resize(100, 100);
    resizer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&resizer));
    SizeHandleRect* grip = resizer.handle(SizeHandleRect::LeftTop);
    resizer.setState(SizeHandleRect::SelectionHandleOff);
    QVERIFY(grip->isHidden());
    resizer.setState(SizeHandleRect::SelectionHandleInactive);
    QVERIFY(grip->isVisible());
    // A grip hidden or lowered by someone else stays so when it is given its own state again.
    auto* cover = new QWidget(&resizer);
    cover->show();
    grip->hide();
    resizer.setState(SizeHandleRect::SelectionHandleInactive);
    QVERIFY(grip->isHidden());
    // Qt keeps sibling widgets in stacking order in the list of children, so the last one lies on
    // top. Had the grip been raised again, it would be last instead of the cover.
    QCOMPARE(resizer.children().last(), cover);
    resizer.setState(SizeHandleRect::SelectionHandleActive);
    QVERIFY(grip->isVisible());
    QVERIFY(resizer.children().indexOf(grip) > resizer.children().indexOf(cover));
}

void tst_FormResizer::formWindowIsReplacedAndKept()
{
    FormResizer resizer;
    auto* first = new QWidget;
    auto* second = new QWidget;
    resizer.setFormWindow(first);
    QCOMPARE(resizer.formWindow(), first);
    QCOMPARE(resizer.frame()->layout()->count(), 1);
    resizer.setFormWindow(second);
    QCOMPARE(resizer.frame()->layout()->count(), 1);
    QCOMPARE(resizer.frame()->layout()->itemAt(0)->widget(), second);
    // The test deletes the replaced widget itself, so the resizer must give it up alive; deleting
    // it on replacement would make this a second delete.
    delete first; // still alive after it left the frame
    resizer.setFormWindow(nullptr);
    QCOMPARE(resizer.frame()->layout()->count(), 0);
    QVERIFY(!resizer.formWindow());
    delete second;
}

QTEST_MAIN(tst_FormResizer)
#include "tst_FormResizer.moc"
