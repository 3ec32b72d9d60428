// The TV wall's layout rules: the drawn band and its minimum size, the one-pixel overlap rule,
// snapping of moved and resized monitors (toward zero on the left of the panel), and what each
// grip direction takes of a mouse travel.
#include "ui/plans/FormResizer.h"
#include "ui/plans/WallGeometry.h"
#include "ui/plans/WallIndex.h"

#include <QRandomGenerator>
#include <vector>

#include <QTest>

using namespace WallGeometry;

class tst_WallGeometry : public QObject
{
    Q_OBJECT

private slots:
    void drawnBandCoversTheCells_data();
    void drawnBandCoversTheCells();
    void overlapAllowsOnlyASharedLine_data();
    void overlapAllowsOnlyASharedLine();
    void indexFindsWhatACheckOfEveryMonitorFinds();
    void snapping_data();
    void snapping();
    void gripTakesItsShareOfTheTravel_data();
    void gripTakesItsShareOfTheTravel();
};

void tst_WallGeometry::drawnBandCoversTheCells_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QRect>("band");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("4 x 4 cells make 61 pixels")
        << QPoint(45, 45) << QPoint(105, 119) << QRect(40, 40, 61, 61) << true;
    QTest::newRow("3 x 5 cells are too narrow")
        << QPoint(0, 0) << QPoint(59, 99) << QRect(0, 0, 41, 81) << false;
    QTest::newRow("5 x 3 cells are too low")
        << QPoint(0, 0) << QPoint(99, 59) << QRect(0, 0, 81, 41) << false;
    QTest::newRow("dragged left and up is empty")
        << QPoint(200, 200) << QPoint(100, 100) << QRect(QPoint(200, 200), QPoint(100, 100)) << false;
    QTest::newRow("a click is one cell") << QPoint(30, 30) << QPoint(30, 30) << QRect(20, 20, 1, 1) << false;
}

void tst_WallGeometry::drawnBandCoversTheCells()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(QRect, band);
    QFETCH(bool, accepted);
    QCOMPARE(RubberBand(CellOf(press), CellOf(release)), band);
    QCOMPARE(LargeEnough(CellRect(CellOf(press), CellOf(release))), accepted);
}

void tst_WallGeometry::overlapAllowsOnlyASharedLine_data()
{
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QRect>("candidate");
    QTest::addColumn<bool>("overlaps");
    const QRect placed(0, 0, 61, 61);
    QTest::newRow("apart") << placed << QRect(100, 0, 61, 61) << false;
    QTest::newRow("shared vertical line") << placed << QRect(60, 0, 61, 61) << false;
    QTest::newRow("shared horizontal line") << placed << QRect(0, 60, 61, 61) << false;
    QTest::newRow("shared corner pixel") << placed << QRect(60, 60, 61, 61) << false;
    QTest::newRow("two pixels deep") << placed << QRect(59, 0, 61, 61) << true;
    QTest::newRow("inside") << placed << QRect(10, 10, 20, 20) << true;
    QTest::newRow("covering") << placed << QRect(-20, -20, 200, 200) << true;
    QTest::newRow("inverted candidate") << placed << QRect(50, 50, -20, -20) << false;
    QTest::newRow("empty candidate") << placed << QRect(10, 10, 0, 30) << false;
}

void tst_WallGeometry::overlapAllowsOnlyASharedLine()
{
    QFETCH(QRect, placed);
    QFETCH(QRect, candidate);
    QFETCH(bool, overlaps);
    QCOMPARE(OverlapsRect(placed, candidate), overlaps);
    // The wall's index answers the same.
    WallIndex index;
    int monitor = 0;
    index.Insert(&monitor, placed);
    QCOMPARE(index.Overlaps(candidate), overlaps);
    QVERIFY(!index.Overlaps(candidate, &monitor));
}

void tst_WallGeometry::indexFindsWhatACheckOfEveryMonitorFinds()
{
    // Monitors near the origin, across bucket lines, at negative places and far beyond the buckets
    // the index tells apart, some huge; placed, moved and removed as the panel does.
    QRandomGenerator random(40);
    const auto randomRect = [&]
    {
        const int far = random.bounded(8) == 0 ? 1000000 : 2000;
        const int side = random.bounded(10) == 0 ? 3000000 : 200;
        return QRect(random.bounded(-far, far), random.bounded(-far, far), random.bounded(-5, side),
                     random.bounded(-5, side));
    };
    WallIndex index;
    std::vector<QRect> placed(300);
    std::vector<bool> present(placed.size(), false);
    for (int step = 0; step < 3000; ++step)
    {
        const QRect candidate = randomRect();
        const int except = random.bounded(int(placed.size()));
        bool expected = false;
        for (size_t i = 0; i < placed.size(); ++i)
            expected = expected || (present[i] && int(i) != except && OverlapsRect(placed[i], candidate));
        QCOMPARE(index.Overlaps(candidate, &placed[size_t(except)]), expected);
        if (!expected)
        {
            index.Insert(&placed[size_t(except)], candidate); // a placement or a move
            placed[size_t(except)] = candidate;
            present[size_t(except)] = true;
        }
        else if (random.bounded(4) == 0)
        {
            index.Remove(&placed[size_t(except)]);
            present[size_t(except)] = false;
        }
    }
}

void tst_WallGeometry::snapping_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("moved");
    QTest::addColumn<QRect>("resized");
    QTest::newRow("on the grid") << QRect(40, 60, 80, 100) << QRect(40, 60, 80, 100)
                                 << QRect(40, 60, 80, 100);
    QTest::newRow("off the grid") << QRect(47, 79, 93, 61) << QRect(40, 60, 93, 61) << QRect(40, 60, 80, 60);
    QTest::newRow("left of the panel")
        << QRect(-25, -15, 61, 61) << QRect(-20, 0, 61, 61) << QRect(-20, 0, 60, 60);
    QTest::newRow("shrunk below a cell") << QRect(0, 0, 15, 61) << QRect(0, 0, 15, 61) << QRect(0, 0, 0, 60);
}

void tst_WallGeometry::snapping()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, moved);
    QFETCH(QRect, resized);
    QCOMPARE(SnapMoved(rect), moved);
    QCOMPARE(SnapResized(rect), resized);
}

void tst_WallGeometry::gripTakesItsShareOfTheTravel_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QSize>("delta");
    const QSize none(0, 0);
    QTest::newRow("top-left") << int(SizeHandleRect::LeftTop) << none;
    QTest::newRow("top") << int(SizeHandleRect::Top) << none;
    QTest::newRow("top-right") << int(SizeHandleRect::RightTop) << QSize(30, 0);
    QTest::newRow("right") << int(SizeHandleRect::Right) << QSize(30, 0);
    QTest::newRow("bottom-right") << int(SizeHandleRect::RightBottom) << QSize(30, -20);
    QTest::newRow("bottom") << int(SizeHandleRect::Bottom) << QSize(0, -20);
    QTest::newRow("bottom-left") << int(SizeHandleRect::LeftBottom) << QSize(0, -20);
    QTest::newRow("left") << int(SizeHandleRect::Left) << none;
}

void tst_WallGeometry::gripTakesItsShareOfTheTravel()
{
    QFETCH(int, direction);
    QFETCH(QSize, delta);
    QCOMPARE(SizeHandleRect::DeltaFor(direction, QSize(30, -20)), delta);
}

QTEST_MAIN(tst_WallGeometry)
#include "tst_WallGeometry.moc"
