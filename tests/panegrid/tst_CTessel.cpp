// The pane grid: layouts and paging, the active pane, maximising, dragging a pane onto another,
// and the signals it relays from its panes and tool bars.
#include "CLinSliderWidget.h"
#include "CMonitorToolBar.h"
#include "CPictureIcon.h"
#include "CPlaybackSliderWidget.h"
#include "CPlaybackToolBar.h"
#include "CTessel.h"
#include "CVideoPicButton.h"
#include "CVideoWidget.h"
#include "QMyLabel.h"
#include "QSubWidget.h"
#include "TesselTestSkin.h"
#include "tests/common/EventCounter.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <memory>
#include <vector>

namespace
{
// 960 x 720 divides without remainder by 1, 2, 3, 4, 5, 6 and 8. The 7 x 7 grid is the case that
// rounds: cells are 137 x 102, so one column and six rows of pixels are left over at the right and
// bottom.
constexpr int kAreaW = 960;
constexpr int kAreaH = 720;

// A pane's place in units of grid squares, counted from the top left. The span applies to both
// directions, so {2, 0, 2} covers columns 2 and 3 of rows 0 and 1.
struct Cell
{
    int column;
    int row;
    int span;
};

// The expected rectangle of a cell, worked out independently of CTessel. QRect's second point is
// inclusive, and the +1 and -1 leave a line free between neighbours. With g = 2 and areaTop = 30,
// cell {0, 0, 1} ends at x = 479 and {1, 0, 1} starts at x = 481, so x = 480 belongs to neither.
QRect CellRect(int g, const Cell& c, int areaTop)
{
    const int w = kAreaW / g;
    const int h = kAreaH / g;
    return QRect(QPoint(w * c.column + 1, areaTop + h * c.row + 1),
                 QPoint(w * (c.column + c.span) - 1, areaTop + h * (c.row + c.span) - 1));
}

// The widget is made 30 pixels taller than the pane area, because the live bar takes its height
// off the top. No page size is set here, so the grid shows no pane until the caller uses
// SetShowWndNo.
std::unique_ptr<CTessel> MakeLiveGrid(int panes = 75)
{
    auto grid = std::make_unique<CTessel>(nullptr, WND_TYPE_LIVE, panes);
    grid->resize(kAreaW, kAreaH + TesselTestSkin::kBarHeight);
    grid->show();
    return grid;
}

// isHidden() reports a pane's own hidden state and does not depend on its ancestors being on
// screen. The result is in ascending pane order, so it can be compared directly with Range.
QList<int> ShownPanes(const CTessel& grid)
{
    QList<int> shown;
    for (int i = 0; i < grid.PaneCount(); ++i)
        if (!grid.GetVideoWidget(i)->isHidden())
            shown << i;
    return shown;
}

// The numbers first to first + count - 1: Range(32, 16) is 32 to 47. A count of 0 gives an empty
// list.
QList<int> Range(int first, int count)
{
    QList<int> r;
    for (int i = first; i < first + count; ++i)
        r << i;
    return r;
}

// The surface that receives a pane's mouse events, reached through the handle given to hosts. The
// casts are unchecked and GetHWND returns null for a number outside the grid, so n must be an
// existing pane before the result is used.
QMyLabel* LabelOf(const CTessel& grid, int n)
{
    return static_cast<QMyLabel*>(static_cast<QWidget*>(grid.GetHWND(n)));
}
} // namespace

// QFETCH and addColumn carry QList<Cell> through Qt's meta-type system, which needs the element
// type declared. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Cell)

class TestCTessel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function, so the skin and its 30-pixel bar are
    // in place before a grid is built.
    void initTestCase() { TesselTestSkin::Use(); }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs the test once
    // per row, so the two names must change together.
    void layoutCells_data();
    void layoutCells();
    void everyCellLiesInsideTheArea();
    void pagesOfSeventyFivePanes_data();
    void pagesOfSeventyFivePanes();
    void pageSizeRules();
    void paneOnAnotherPageIsShown();
    void singlePaneModeShowsPaneOfPage();
    void activePaneRules();
    void clickOnPaneMakesItActive();
    void doubleClickMaximisesAndRestores();
    void doubleClickInRegionModeKeepsLayout();
    void dragPaneOntoAnother_data();
    void dragPaneOntoAnother();
    void dragPermissionFollowsMouseMode();
    void toolBarButtonsReachHostWithActivePane_data();
    void toolBarButtonsReachHostWithActivePane();
    void pageButtonsTurnPagesInsideGrid();
    void toolBarPaneCountChoiceRelayed();
    void volumeOfActivePane();
    void paneRequestsBecomeSignals();
    void fileEndOnSurfaceSendsStop();
    void paneTextsAndUnknownPanes();
    void resetDisablesBarOnlyForActivePane();
    void wndBtnStateMirrorsActivePaneOnly();
    void playbackGridRelaysBar();
    void timerPeriodFromAnotherThread();
    void alarmGridStopButton();
    void frameRepaintsOnlyItsPane();
};

// The index in a cell list is the pane's position on its page, so the order of the entries matters
// as much as their places. In the layouts with large cells, the squares covered add up to the
// whole grid.
void TestCTessel::layoutCells_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("grid");
    QTest::addColumn<QList<Cell>>("cells");
    // Equal cells filled row by row. A count below g * g leaves the last squares empty: square(2,
    // 3) gives {0, 0}, {1, 0}, {0, 1}, and the lower right stays free.
    auto square = [](int g, int count)
    {
        QList<Cell> cells;
        for (int p = 0; p < count; ++p)
            cells << Cell{p % g, p / g, 1};
        return cells;
    };
    QTest::newRow("1") << 1 << 1 << square(1, 1);
    QTest::newRow("4") << 4 << 2 << square(2, 4);
    // One 2 x 2 block and five single cells: 4 + 5 = 9 squares of the 3 x 3 grid. Positions 1 and
    // 2 run down the right side before the bottom row begins.
    QTest::newRow("6") << 6 << 3
                       << QList<Cell>{{0, 0, 2}, {2, 0, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}};
    // Three 2 x 2 blocks take 12 of the 16 squares, and four single cells fill the lower right
    // quarter.
    QTest::newRow("7") << 7 << 4 << QList<Cell>{{0, 0, 2}, {2, 0, 2}, {0, 2, 2}, {2, 2, 1},
                                                {3, 2, 1}, {2, 3, 1}, {3, 3, 1}};
    // A 3 x 3 block takes 9 of the 16 squares. The other seven positions go down the right column
    // first, then along the bottom row.
    QTest::newRow("8") << 8 << 4 << QList<Cell>{{0, 0, 3}, {3, 0, 1}, {3, 1, 1}, {3, 2, 1},
                                                {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}};
    QTest::newRow("9") << 9 << 3 << square(3, 9);
    // Two 2 x 2 blocks fill the upper half, and positions 2 to 9 fill the lower two rows one
    // square at a time.
    QTest::newRow("10") << 10 << 4 << QList<Cell>{{0, 0, 2}, {2, 0, 2}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1},
                                                  {3, 2, 1}, {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}};
    // The large cell is position 5, in the middle of the grid, not position 0. The twelve single
    // cells run round it in reading order: 12 + 4 = 16 squares.
    QTest::newRow("13") << 13 << 4 << QList<Cell>{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {0, 1, 1},
                                                  {1, 1, 2}, {3, 1, 1}, {0, 2, 1}, {3, 2, 1}, {0, 3, 1},
                                                  {1, 3, 1}, {2, 3, 1}, {3, 3, 1}};
    QTest::newRow("16") << 16 << 4 << square(4, 16);
    // Fifteen 2 x 2 blocks on an 8 x 8 grid, with the sixteenth block split into four single
    // cells: 15 * 4 + 4 = 64. Position 14, for example, is at column (14 % 4) * 2 = 4 and row (14
    // / 4) * 2 = 6.
    QList<Cell> nineteen;
    for (int p = 0; p < 15; ++p)
        nineteen << Cell{(p % 4) * 2, (p / 4) * 2, 2};
    nineteen << Cell{6, 6, 1} << Cell{7, 6, 1} << Cell{6, 7, 1} << Cell{7, 7, 1};
    QTest::newRow("19") << 19 << 8 << nineteen;
    // Two 3 x 3 blocks side by side over three rows of six single cells: 18 + 18 = 36 squares of
    // the 6 x 6 grid.
    QList<Cell> twenty{{0, 0, 3}, {3, 0, 3}};
    for (int row = 3; row < 6; ++row)
        for (int col = 0; col < 6; ++col)
            twenty << Cell{col, row, 1};
    QTest::newRow("20") << 20 << 6 << twenty;
    QTest::newRow("25") << 25 << 5 << square(5, 25);
    QTest::newRow("36") << 36 << 6 << square(6, 36);
    QTest::newRow("49") << 49 << 7 << square(7, 49);
    QTest::newRow("64") << 64 << 8 << square(8, 64);
    // Counts without a layout of their own take the smallest square grid that holds them.
    QTest::newRow("2 side by side") << 2 << 2 << square(2, 2);
    QTest::newRow("3 in a 2x2 grid") << 3 << 2 << square(2, 3);
    // Positions 3 and 4 start the second row, and the third row stays empty.
    QTest::newRow("5 in a 3x3 grid") << 5 << 3 << square(3, 5);
    QTest::newRow("12 in a 4x4 grid") << 12 << 4 << square(4, 12);
}

void TestCTessel::layoutCells()
{
    QFETCH(int, count);
    QFETCH(int, grid);
    QFETCH(QList<Cell>, cells);
    // Catches a mistake in the table first, as a list that is too short would make cells.at(p)
    // read past its end below.
    QCOMPARE(cells.size(), count);
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(count);
    QCOMPARE(tessel->PaneArea(), QRect(0, TesselTestSkin::kBarHeight, kAreaW, kAreaH));
    QCOMPARE(ShownPanes(*tessel), Range(0, count == 1 ? 1 : count));
    if (count == 1) // one pane per page fills the whole area
        QCOMPARE(tessel->GetVideoWidget(0)->geometry(), tessel->PaneArea());
    // A count of 1 is kept out of this loop because CellRect would inset the pane by its one-pixel
    // gaps, while a single pane has none.
    for (int p = 0; p < count && count > 1; ++p)
        QCOMPARE(tessel->GetVideoWidget(p)->geometry(),
                 CellRect(grid, cells.at(p), TesselTestSkin::kBarHeight));
    // The second page uses the same cells for its own panes.
    if (count > 1 && 75 / count > 1)
    {
        // Reached by the rows from 2 to 36: 75 / 36 is 2, and panes 36 to 71 make the second page.
        // 49 and 64 have one full page and no second one to check.
        tessel->OnNextPage();
        QCOMPARE(ShownPanes(*tessel), Range(count, count));
        for (int p = 0; p < count; ++p)
            QCOMPARE(tessel->GetVideoWidget(count + p)->geometry(),
                     CellRect(grid, cells.at(p), TesselTestSkin::kBarHeight));
    }
}

// Goes through the counts from 1 to 64, including those without a row in layoutCells_data, such as
// 17 or 50. The grid has 64 panes so that SetShowWndNo accepts the largest count.
void TestCTessel::everyCellLiesInsideTheArea()
{
    auto tessel = MakeLiveGrid(64);
    for (int count = 1; count <= 64; ++count)
    {
        tessel->SetShowWndNo(count);
        const QRect area = tessel->PaneArea();
        for (int p = 0; p < count; ++p)
        {
            // Starts as a null rectangle, and contains() is false for one, so a position that
            // CalcPageRect left without a cell would fail too.
            QRect cell;
            tessel->CalcPageRect(cell, p, area);
            QVERIFY2(area.contains(cell),
                     qPrintable(QStringLiteral("count %1 position %2").arg(count).arg(p)));
        }
    }
}

// The page count is 75 / count rounded down, so panes that do not fill a page have none. With 16
// per page that is 4 pages and panes 64 to 74 are left out; with 9 per page it is 8 pages and
// panes 72 to 74 are left out.
void TestCTessel::pagesOfSeventyFivePanes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");
    QTest::newRow("16 per page: panes 0-63") << 16 << 4;
    QTest::newRow("25 per page") << 25 << 3;
    QTest::newRow("64 per page") << 64 << 1;
    QTest::newRow("1 per page") << 1 << 75;
    QTest::newRow("9 per page") << 9 << 8;
}

void TestCTessel::pagesOfSeventyFivePanes()
{
    QFETCH(int, count);
    QFETCH(int, pages);
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(count);
    QCOMPARE(tessel->GetTotalPages(), pages);
    // Takes pages - 1 steps from page 0. With 64 per page it takes none, and both ends of the
    // range are tested on the same page.
    for (int page = 1; page < pages; ++page)
        tessel->OnNextPage();
    QCOMPARE(tessel->CurrentPage(), pages - 1);
    tessel->OnNextPage(); // past the last full page: nothing
    QCOMPARE(tessel->CurrentPage(), pages - 1);
    // With 16 per page the last page starts at 3 * 16 = 48 and ends at pane 63.
    QCOMPARE(ShownPanes(*tessel), Range((pages - 1) * count, count));
    // Preset to a value that neither outcome below expects, so a GetShowMode that left it alone
    // would be noticed.
    __WND_SHOW_MODE mode = SHOW_MODE_MAXIMISED;
    tessel->GetShowMode(mode);
    QCOMPARE(mode, count == 1 ? SHOW_MODE_SINGLE : SHOW_MODE_GRID);
    for (int page = pages - 1; page > 0; --page)
        tessel->OnPreviePage();
    tessel->OnPreviePage(); // before the first page: nothing
    QCOMPARE(tessel->CurrentPage(), 0);
    QCOMPARE(ShownPanes(*tessel), Range(0, count));
}

void TestCTessel::paneOnAnotherPageIsShown()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(16);
    // 37 / 16 is 2, so the third page comes up, with panes 32 to 47. 70 / 16 would be page 4, but
    // the full pages end at 3.
    tessel->ShowPageOf(37);
    QCOMPARE(tessel->CurrentPage(), 2);
    QCOMPARE(ShownPanes(*tessel), Range(32, 16));
    tessel->ShowPageOf(33); // already shown
    QCOMPARE(tessel->CurrentPage(), 2);
    tessel->ShowPageOf(70); // past the last full page: on no page
    tessel->ShowPageOf(-1);
    QCOMPARE(tessel->CurrentPage(), 2);
    tessel->ShowPageOf(3);
    QCOMPARE(ShownPanes(*tessel), Range(0, 16));
}

void TestCTessel::pageSizeRules()
{
    auto tessel = MakeLiveGrid();
    // Before a page size is chosen the grid shows no pane at all.
    QCOMPARE(ShownPanes(*tessel), QList<int>());
    tessel->OnNextPage(); // no page size yet
    QCOMPARE(tessel->CurrentPage(), 0);
    // Set up before the first SetShowWndNo, to see that choosing a page size also makes pane 0
    // active and reports it once.
    QSignalSpy active(tessel.get(), &CTessel::sig_activeWnd);
    tessel->SetShowWndNo(16);
    QCOMPARE(tessel->GetCurrentWnd(), 0);
    QCOMPARE(active.count(), 1);
    // Pane 12 is active and page 1 is showing, so the change to 9 has both an active pane and a
    // page to put back to 0.
    tessel->SetActiveWnd(12);
    tessel->OnNextPage();
    tessel->SetShowWndNo(9); // active 12 is not below 9: pane 0 becomes active, page 0
    QCOMPARE(tessel->GetCurrentWnd(), 0);
    QCOMPARE(tessel->CurrentPage(), 0);
    QCOMPARE(ShownPanes(*tessel), Range(0, 9));
    tessel->SetActiveWnd(5);
    tessel->SetShowWndNo(16); // 5 is below 16: stays
    QCOMPARE(tessel->GetCurrentWnd(), 5);
    // Counts above the pane count, zero or negative change nothing.
    for (int bad : {76, 0, -4})
    {
        tessel->SetShowWndNo(bad);
        QCOMPARE(tessel->PanesPerPage(), 16);
        QCOMPARE(ShownPanes(*tessel), Range(0, 16));
    }
    // Panes are numbered from 0, so 74 is the last of 75.
    QVERIFY(tessel->GetHWND(74) != nullptr);
    QCOMPARE(tessel->GetHWND(75), nullptr);
    QCOMPARE(tessel->GetHWND(-1), nullptr);
}

void TestCTessel::singlePaneModeShowsPaneOfPage()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(1);
    // With one pane per page the page number is the pane number, so seven steps lead to pane 7.
    for (int i = 0; i < 7; ++i)
        tessel->OnNextPage();
    QCOMPARE(ShownPanes(*tessel), QList<int>{7});
    QCOMPARE(tessel->GetVideoWidget(7)->geometry(), tessel->PaneArea());
}

void TestCTessel::activePaneRules()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    // SetShowWndNo has already made pane 0 active by now. The spy starts afterwards, so that first
    // signal is not counted.
    QSignalSpy spy(tessel.get(), &CTessel::sig_activeWnd);
    tessel->SetActiveWnd(0); // already active
    QCOMPARE(spy.count(), 0);
    tessel->SetActiveWnd(2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toInt(), 2);
    QVERIFY(tessel->GetVideoWidget(2)->IsActive());
    // The pane and the surface inside it hold the active state separately, and both have to
    // follow.
    QVERIFY(tessel->GetVideoWidget(2)->Surface()->IsActive());
    QVERIFY(!tessel->GetVideoWidget(0)->IsActive());
    // The number is stored and announced although the grid has 75 panes, and pane 2 still loses
    // its active state. GetCurrentWnd must therefore not be used as a pane index unchecked.
    tessel->SetActiveWnd(200); // no such pane: still the active number
    QCOMPARE(tessel->GetCurrentWnd(), 200);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!tessel->GetVideoWidget(2)->IsActive());
    QCOMPARE(tessel->GetSpeedInfo(), QString());
}

void TestCTessel::clickOnPaneMakesItActive()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    QSignalSpy active(tessel.get(), &CTessel::sig_activeWnd);
    QSignalSpy right(tessel.get(), &CTessel::sig_OnRightMouseClick);
    // QTest delivers mouse events synchronously, so the signals have arrived when the call
    // returns. Either button makes the pane active; the right one is also reported through its own
    // signal.
    QTest::mouseClick(LabelOf(*tessel, 3), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(tessel->GetCurrentWnd(), 3);
    QTest::mouseClick(LabelOf(*tessel, 1), Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(tessel->GetCurrentWnd(), 1);
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.at(0).at(0).toInt(), 1);
    QCOMPARE(active.count(), 2);
}

void TestCTessel::doubleClickMaximisesAndRestores()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    QSignalSpy dbl(tessel.get(), &CTessel::sig_DbClickWnd);
    // Kept from before the maximising, to check that restoring gives the pane its old cell back.
    const QRect cell = tessel->GetVideoWidget(2)->geometry();
    // The first press of a double click makes the pane active.
    QTest::mouseClick(LabelOf(*tessel, 2), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(LabelOf(*tessel, 2), Qt::LeftButton, {}, QPoint(10, 10));
    // Preset to the other mode, so the comparison holds only if GetShowMode wrote a value.
    __WND_SHOW_MODE mode = SHOW_MODE_GRID;
    tessel->GetShowMode(mode);
    QCOMPARE(mode, SHOW_MODE_MAXIMISED);
    QCOMPARE(ShownPanes(*tessel), QList<int>{2});
    QCOMPARE(tessel->GetVideoWidget(2)->geometry(), tessel->PaneArea());
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(dbl.at(0).at(0).toInt(), 2);
    // A resize keeps the maximised pane filling the new area.
    tessel->resize(kAreaW, kAreaH + TesselTestSkin::kBarHeight + 40);
    QCOMPARE(tessel->GetVideoWidget(2)->geometry(), tessel->PaneArea());
    // Back to the first size, as the saved cell is valid for that size alone.
    tessel->resize(kAreaW, kAreaH + TesselTestSkin::kBarHeight);
    QTest::mouseDClick(LabelOf(*tessel, 2), Qt::LeftButton, {}, QPoint(10, 10));
    tessel->GetShowMode(mode);
    QCOMPARE(mode, SHOW_MODE_GRID);
    QCOMPARE(ShownPanes(*tessel), Range(0, 4));
    QCOMPARE(tessel->GetVideoWidget(2)->geometry(), cell);
    QCOMPARE(dbl.count(), 2);
}

void TestCTessel::doubleClickInRegionModeKeepsLayout()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    // Mouse mode 2 selects a region on the pane. The double click is still reported to the host,
    // but the layout stays as it is.
    tessel->SetFunctionParam(1, 2);
    QSignalSpy dbl(tessel.get(), &CTessel::sig_DbClickWnd);
    QTest::mouseDClick(LabelOf(*tessel, 1), Qt::LeftButton, {}, QPoint(10, 10));
    __WND_SHOW_MODE mode = SHOW_MODE_MAXIMISED;
    tessel->GetShowMode(mode);
    QCOMPARE(mode, SHOW_MODE_GRID);
    QCOMPARE(dbl.count(), 1);
    // A single-pane page is not maximised either.
    tessel->SetShowWndNo(1);
    // Calls the slot directly with pane 0, so the rule is tested without depending on mouse
    // events.
    tessel->slot_dbWndClick(0, 0);
    tessel->GetShowMode(mode);
    QCOMPARE(mode, SHOW_MODE_SINGLE);
}

void TestCTessel::dragPaneOntoAnother_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target"); // −1: outside every pane
    QTest::addColumn<bool>("emitted");
    QTest::newRow("first page") << 0 << 1 << 2 << true;
    // With four panes per page, page 2 shows panes 8 to 11. The drag goes from position 1 to
    // position 3, but the signal has to carry the numbers 9 and 11 counted over the whole grid.
    QTest::newRow("later page counts from pane 0") << 2 << 9 << 11 << true;
    QTest::newRow("released on itself") << 0 << 3 << 3 << false;
}

void TestCTessel::dragPaneOntoAnother()
{
    QFETCH(int, page);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(bool, emitted);
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    for (int i = 0; i < page; ++i)
        tessel->OnNextPage();
    QSignalSpy change(tessel.get(), &CTessel::sig_ChangeWnd);
    QMyLabel* from = LabelOf(*tessel, source);
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(15, 15));
    // The release is sent to the pane that was pressed, as Qt does while a button is held. The
    // point over the target therefore has to be converted to the source's coordinates, where it
    // may lie outside the source.
    const QPoint over = from->mapFromGlobal(LabelOf(*tessel, target)->mapToGlobal(QPoint(30, 30)));
    QTest::mouseRelease(from, Qt::LeftButton, {}, over);
    QCOMPARE(change.count(), emitted ? 1 : 0);
    if (emitted)
    {
        QCOMPARE(change.at(0).at(0).toInt(), source);
        QCOMPARE(change.at(0).at(1).toInt(), target);
        QCOMPARE(tessel->GetVideoWidget(target)->Surface()->CurrentSector(), 12);
    }
    // Releasing over the tool bar (outside every pane) emits nothing.
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseRelease(from, Qt::LeftButton, {}, from->mapFromGlobal(tessel->mapToGlobal(QPoint(5, 5))));
    QCOMPARE(change.count(), emitted ? 1 : 0);
}

void TestCTessel::dragPermissionFollowsMouseMode()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    QSignalSpy change(tessel.get(), &CTessel::sig_ChangeWnd);
    // Presses on one pane and releases over another, with the release point converted to the
    // pressed pane's coordinates.
    auto drag = [&](int from, int to)
    {
        QMyLabel* label = LabelOf(*tessel, from);
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(15, 15));
        QTest::mouseRelease(label, Qt::LeftButton, {},
                            label->mapFromGlobal(LabelOf(*tessel, to)->mapToGlobal(QPoint(30, 30))));
    };
    QCOMPARE(tessel->DragPermission(0), 1);
    // Mouse mode 2 withdraws the permission and mode 0, set further down, gives it back. The count
    // of 1 at the end therefore comes from the one drag made in mode 0 on the normal layout.
    tessel->SetFunctionParam(0, 2);
    QCOMPARE(tessel->DragPermission(0), 0);
    drag(0, 1);
    QCOMPARE(change.count(), 0);
    tessel->ResetWnd(0); // keeps the permission
    QCOMPARE(tessel->DragPermission(0), 0);
    tessel->SetFunctionParam(0, 0);
    drag(0, 1);
    QCOMPARE(change.count(), 1);
    // A maximised pane cannot be dragged anywhere.
    tessel->slot_dbWndClick(0, 0);
    drag(0, 1);
    QCOMPARE(change.count(), 1);
}

// The buttons are found by object name, so renaming one in the tool bar breaks its row here. The
// code is kept as an int and turned back into Btn_type_EX for the comparison.
void TestCTessel::toolBarButtonsReachHostWithActivePane_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    // Whether the button acts on every open pane, and so is relayed whatever pane is active.
    QTest::addColumn<bool>("everyPane");
    QTest::newRow("stop") << "StopButton" << int(BTN_STOP) << false;
    QTest::newRow("capture") << "CaptureButton" << int(BTN_CAPTURE) << false;
    QTest::newRow("record all") << "RecordAllButton" << int(BTN_RECORD) << true;
    QTest::newRow("stop all recordings") << "StopAllRecordButton" << int(BTN_STOP_RECORD) << true;
    QTest::newRow("sound") << "SoundButton" << int(BTN_AUDIO) << false;
}

void TestCTessel::toolBarButtonsReachHostWithActivePane()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(bool, everyPane);
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    tessel->SetActiveWnd(3);
    QSignalSpy spy(tessel.get(), &CTessel::sig_OnWndBtnClick);
    auto* b = tessel->MonitorToolBar()->findChild<QToolButton*>(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(spy.count(), 1);
    // The bar belongs to the whole grid, so the signal has to name the active pane for the host to
    // know which one is meant.
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    QCOMPARE(spy.at(0).at(1).value<Btn_type_EX>(), Btn_type_EX(code));
    // A pane's own button is dropped when the active pane lies after the current page, or when
    // none is active; a button for every pane is not.
    tessel->SetActiveWnd(4);
    b->click();
    tessel->SetActiveWnd(-1);
    b->click();
    // The page holds panes 0 to 3, so 4 lies after it and -1 is no pane. Buttons for every pane
    // add two signals to the first one, and the others stay at 1.
    QCOMPARE(spy.count(), everyPane ? 3 : 1);
    if (everyPane)
        QCOMPARE(spy.at(1).at(1).value<Btn_type_EX>(), Btn_type_EX(code));
}

void TestCTessel::pageButtonsTurnPagesInsideGrid()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(16);
    QSignalSpy spy(tessel.get(), &CTessel::sig_OnWndBtnClick);
    // Two steps forward and one back end on page 1, panes 16 to 31. The grid handles these buttons
    // itself, so the host gets no button signal for them.
    tessel->MonitorToolBar()->Ui().next->click();
    tessel->MonitorToolBar()->Ui().next->click();
    QCOMPARE(tessel->CurrentPage(), 2);
    tessel->MonitorToolBar()->Ui().prev->click();
    QCOMPARE(tessel->CurrentPage(), 1);
    QCOMPARE(ShownPanes(*tessel), Range(16, 16));
    QCOMPARE(spy.count(), 0);
}

void TestCTessel::toolBarPaneCountChoiceRelayed()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    QSignalSpy spy(tessel.get(), &CTessel::sig_wndNumberChanged);
    tessel->MonitorToolBar()->Ui().actions.at(7)->trigger(); // "36" in the More menu
    QCOMPARE(spy.count(), 1);
    // The host is told of the choice, but the grid has already applied it: the page size changes
    // without a call to SetShowWndNo from outside.
    QCOMPARE(spy.at(0).at(0).toInt(), 36);
    QCOMPARE(tessel->PanesPerPage(), 36);
    QCOMPARE(ShownPanes(*tessel), Range(0, 36));
    tessel->MonitorToolBar()->Ui().wnd9->click();
    QCOMPARE(spy.last().at(0).toInt(), 9);
    QCOMPARE(tessel->PanesPerPage(), 9);
}

void TestCTessel::volumeOfActivePane()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    tessel->SetActiveWnd(2);
    QSignalSpy spy(tessel.get(), &CTessel::sig_VoiceChanged);
    tessel->SetVoiceValue(1, 7); // not the active pane
    QCOMPARE(spy.count(), 0);
    tessel->SetVoiceValue(2, 5);
    // The number of signals for one change is left open; what counts is that the last one carries
    // the pane and the new value.
    QVERIFY(spy.count() >= 1);
    QCOMPARE(spy.last().at(0).toInt(), 2);
    QCOMPARE(spy.last().at(1).toInt(), 5);
}

void TestCTessel::paneRequestsBecomeSignals()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    // In mouse mode 1 a press and a release become two commands for the pane. They differ in the
    // last value, which is 0 for the press and 1 for the release.
    tessel->SetFunctionParam(1, 1);
    QSignalSpy ptz(tessel.get(), &CTessel::sig_SendPtzCommand);
    QMyLabel* label = LabelOf(*tessel, 1);
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(label->width() / 2, label->height() / 2));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() / 2, label->height() / 2));
    QCOMPARE(ptz.count(), 2);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(ptz.at(0), (QList<QVariant>{1, 0, 0}));
    QCOMPARE(ptz.at(1), (QList<QVariant>{1, 0, 1}));

    tessel->SetFunctionParam(2, 2);
    QSignalSpy rect(tessel.get(), &CTessel::sig_RectanglePoint);
    QSignalSpy region(tessel.get(), &CTessel::sig_SelectRegion);
    label = LabelOf(*tessel, 2);
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(10, 12));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(10, 12));
    QCOMPARE(region.count(), 1);
    // No move: the end is still the "none yet" point.
    QCOMPARE(region.at(0), (QList<QVariant>{2, QPoint(10, 12), QPoint(-1, -1)}));
    // After the release the last rectangle sent has both corners at (0, 0), so no drawn rectangle
    // remains with the host.
    QCOMPARE(rect.last(), (QList<QVariant>{2, QPoint(0, 0), QPoint(0, 0)}));
}

void TestCTessel::fileEndOnSurfaceSendsStop()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    tessel->SetActiveWnd(1);
    QSignalSpy spy(tessel.get(), &CTessel::sig_OnWndBtnClick);
    // sendEvent handles the event before it returns and does not take ownership, so the event may
    // live on the stack.
    QEvent fileEnd(QMyLabel::FileEndEvent);
    QCoreApplication::sendEvent(LabelOf(*tessel, 3), &fileEnd);
    QCOMPARE(spy.count(), 1);
    // The stop names pane 3, whose surface got the event, and not the active pane 1, which also
    // stays active.
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    QCOMPARE(spy.at(0).at(1).value<Btn_type_EX>(), BTN_STOP);
    QCOMPARE(tessel->GetCurrentWnd(), 1);
}

void TestCTessel::paneTextsAndUnknownPanes()
{
    auto tessel = MakeLiveGrid();
    // Texts are accepted before a page size is set, while the pane is still hidden.
    tessel->SetTitle(5, QStringLiteral("Gate 1"));
    QCOMPARE(tessel->GetVideoWidget(5)->Caption(), QStringLiteral("Gate 1"));
    tessel->SetMessage(5, QStringLiteral("Connecting"));
    QCOMPARE(LabelOf(*tessel, 5)->Message(), QStringLiteral("Connecting"));
    tessel->SetSpeedInfo(5, 2048); // live panes keep no speed text
    tessel->SetActiveWnd(5);
    QCOMPARE(tessel->GetSpeedInfo(), QString());
    // 75 is the first number past the end. These calls have no result to compare; the test is that
    // they return and the program goes on.
    for (int n : {-1, 75, 1000})
    {
        tessel->SetTitle(n, QStringLiteral("x"));
        tessel->SetMessage(n, QStringLiteral("x"));
        tessel->SetSpeedInfo(n, 2048);
        tessel->SetFunctionParam(n, 1);
        tessel->SetWndBtnState(n, BTN_RECORD, 1);
        tessel->ResetWnd(n);
    }
    tessel->ResetWnd(5);
    QCOMPARE(tessel->GetVideoWidget(5)->Caption(), QString());
    QCOMPARE(LabelOf(*tessel, 5)->Message(), QString());
}

void TestCTessel::resetDisablesBarOnlyForActivePane()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    tessel->SetActiveWnd(1);
    tessel->SetToolBtnEnable(true, true);
    const CMonitorToolBar::Widgets& ui = tessel->MonitorToolBar()->Ui();
    // The bar shows the state of the active pane 1, so resetting pane 2 must leave it enabled.
    tessel->ResetWnd(2);
    QVERIFY(ui.stop->isEnabled());
    tessel->ResetWnd(1);
    QVERIFY(!ui.stop->isEnabled());
    QVERIFY(!ui.capture->isEnabled());
    QVERIFY(!ui.sound->isEnabled());
    // Recording all acts on every open pane, so it stays available when the active one is reset.
    QVERIFY(ui.recordAll->isEnabled());
}

void TestCTessel::wndBtnStateMirrorsActivePaneOnly()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(4);
    tessel->SetActiveWnd(1);
    const CMonitorToolBar::Widgets& ui = tessel->MonitorToolBar()->Ui();
    tessel->SetWndBtnState(2, BTN_AUDIO, 1);
    QVERIFY(!ui.sound->isChecked());
    tessel->SetWndBtnState(1, BTN_AUDIO, 1);
    QVERIFY(ui.sound->isChecked());
    // Switching the sound on for the active pane also makes the volume button usable.
    QVERIFY(ui.volumeBtn->isEnabled());
}

void TestCTessel::playbackGridRelaysBar()
{
    CTessel tessel(nullptr, WND_TYPE_PLAYBACK, 9);
    tessel.resize(800, 600);
    tessel.show();
    tessel.SetShowWndNo(4);
    tessel.SetActiveWnd(2);
    CPlaybackToolBar* bar = tessel.PlaybackToolBar();
    QVERIFY(bar);
    // The playback bar lies at the bottom, unlike the live one. QRect::bottom() is inclusive, so a
    // widget 600 pixels high ends at 599.
    QCOMPARE(bar->geometry().bottom(), 599);
    QCOMPARE(tessel.PaneArea().height(), 600 - bar->height());

    QSignalSpy buttons(&tessel, &CTessel::sig_OnWndBtnClick);
    bar->m_quickBtn->click();
    QCOMPARE(buttons.last(), (QList<QVariant>{2, QVariant::fromValue(BTN_FAST)}));

    QSignalSpy slider(&tessel, &CTessel::sig_SliderMoved);
    tessel.SetProgressValue(1, 300); // not the active pane
    QCOMPARE(bar->m_fileTypeWidget->value(), 0);
    tessel.SetProgressValue(2, 300);
    QCOMPARE(bar->m_fileTypeWidget->value(), 300);
    // The release handler is called directly and reports the slider's present value, the 300 set
    // above, for the active pane 2.
    bar->slot_onBtnRelease();
    QCOMPARE(slider.last(), (QList<QVariant>{2, 300}));

    QSignalSpy released(&tessel, &CTessel::sig_TimerSliderReleased);
    QSignalSpy dbl(&tessel, &CTessel::sig_TimerSliderdbClicked);
    // The timeline's own signals are emitted by hand in place of mouse input; the grid has to pass
    // them on with the active pane's number added.
    emit bar->m_timerTypeWidget->sig_SliderMoved();
    emit bar->m_timerTypeWidget->sig_SliderDbClicked();
    QCOMPARE(released.last(), (QList<QVariant>{2}));
    QCOMPARE(dbl.last(), (QList<QVariant>{2}));

    tessel.SetSpeedInfo(2, 4096);
    QCOMPARE(tessel.GetSpeedInfo(), QStringLiteral("4X"));
    tessel.ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
    // isVisibleTo(bar) tells whether the slider would show within the bar, whatever the state of
    // the windows around it.
    QVERIFY(bar->m_fileTypeWidget->isVisibleTo(bar));
    QVERIFY(!bar->m_timerTypeWidget->isVisibleTo(bar));

    short h = 10, m = 20, s = 30;
    tessel.SetTimerSliderPose(h, m, s);
    short out[6] = {0, 0, 0, 0, 0, 0};
    tessel.GetSelectedTime(out[0], out[1], out[2], out[3], out[4], out[5]);
    // The first three values are the position just set. The last three are the end of the
    // selection, which is 23:59:59 as no end was chosen.
    QCOMPARE((std::vector<short>(out, out + 6)), (std::vector<short>{10, 20, 30, 23, 59, 59}));

    // A live grid has no timeline: the values stay as they were.
    auto live = MakeLiveGrid(4);
    short keep[6] = {1, 2, 3, 4, 5, 6};
    live->GetSelectedTime(keep[0], keep[1], keep[2], keep[3], keep[4], keep[5]);
    QCOMPARE((std::vector<short>(keep, keep + 6)), (std::vector<short>{1, 2, 3, 4, 5, 6}));
}

// Checks two things about SetTimerPeriod: it may be called outside the GUI thread, and it is
// finished with the caller's buffer when it returns.
void TestCTessel::timerPeriodFromAnotherThread()
{
    CTessel tessel(nullptr, WND_TYPE_PLAYBACK, 9);
    std::vector<unsigned int> colours(86400, qRgb(0, 200, 0));
    std::unique_ptr<QThread> worker(QThread::create(
        [&]()
        {
            tessel.SetTimerPeriod(colours.data());
            // The grid took its copy before returning: the caller may reuse its buffer at once.
            std::fill(colours.begin(), colours.end(), qRgb(255, 0, 0));
        }));
    worker->start();
    // The GUI thread handles no events while it waits here. A SetTimerPeriod that waited for the
    // GUI thread would run into the 5-second limit.
    QVERIFY(worker->wait(5000));
    const QVector<quint32>& shown = tessel.PlaybackToolBar()->m_timerTypeWidget->Colours();
    // The macro runs the event loop between its tries, so an update queued by the worker can
    // arrive. Green shows that the colours were copied before the worker painted its own buffer
    // red.
    QTRY_VERIFY_WITH_TIMEOUT(shown.at(0) == qRgb(0, 200, 0), 5000);
    QCOMPARE(shown.at(86399), qRgb(0, 200, 0));
}

void TestCTessel::alarmGridStopButton()
{
    CTessel tessel(nullptr, 1, 9); // the host may pass the type as a number
    tessel.resize(600, 600);
    tessel.show();
    tessel.SetShowWndNo(9);
    // This type has neither a live nor a playback bar, so the panes get the full 600 x 600.
    QCOMPARE(tessel.PaneArea(), QRect(0, 0, 600, 600));
    QCOMPARE(tessel.MonitorToolBar(), nullptr);
    QCOMPARE(tessel.PlaybackToolBar(), nullptr);
    QSignalSpy active(&tessel, &CTessel::sig_activeWnd);
    QSignalSpy buttons(&tessel, &CTessel::sig_OnWndBtnClick);
    // The stop button sits inside the pane itself. Clicking it makes pane 4 active and sends the
    // stop with that pane's number.
    auto* stop = tessel.GetVideoWidget(4)->findChild<QToolButton*>(QStringLiteral("AlarmStopButton"));
    QVERIFY(stop);
    stop->click();
    QCOMPARE(tessel.GetCurrentWnd(), 4);
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0), (QList<QVariant>{4, QVariant::fromValue(BTN_STOP)}));
    tessel.SetToolBtnEnable(true, true); // no bar: nothing happens
    tessel.SetVoiceValue(4, 3);
}

void TestCTessel::frameRepaintsOnlyItsPane()
{
    auto tessel = MakeLiveGrid();
    tessel->SetShowWndNo(16);
    QVERIFY(QTest::qWaitForWindowExposed(tessel.get()));
    // Works off the paints caused by showing the window, so that the counters installed below
    // start from a quiet grid.
    QCoreApplication::processEvents();
    EventCounter target(QEvent::Paint), neighbour(QEvent::Paint), hidden(QEvent::Paint);
    LabelOf(*tessel, 5)->installEventFilter(&target);
    LabelOf(*tessel, 6)->installEventFilter(&neighbour);
    LabelOf(*tessel, 20)->installEventFilter(&hidden); // on the next page
    // 64 x 36 pixels at three bytes each. The panes get the address of this buffer as a number, so
    // it has to stay alive while they may draw from it.
    std::vector<uchar> frame(64 * 36 * 3, 0x55);
    for (int i = 0; i < 3; ++i)
    {
        // Taken anew in each round, so that all three frames have to cause a repaint of their own.
        const int before = target.count;
        LabelOf(*tessel, 5)->slot_BufferChange(reinterpret_cast<ulong>(frame.data()), 64, 36);
        LabelOf(*tessel, 20)->slot_BufferChange(reinterpret_cast<ulong>(frame.data()), 64, 36);
        QTRY_VERIFY_WITH_TIMEOUT(target.count > before, 5000);
    }
    QCOMPARE(neighbour.count, 0);
    // Pane 20 is on page 1 (panes 16 to 31) and was given the same frames, but a hidden pane must
    // not be painted.
    QCOMPARE(hidden.count, 0);
    // The buffer is declared after the grid and so is destroyed before it. Both panes are given
    // address 0 while the buffer still exists.
    LabelOf(*tessel, 5)->slot_BufferChange(0, 0, 0);
    LabelOf(*tessel, 20)->slot_BufferChange(0, 0, 0);
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in this .cpp, so moc's output is included after it.
QTEST_MAIN(TestCTessel)
#include "tst_CTessel.moc"
