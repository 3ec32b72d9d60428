// The table of framed rows: column widths, row numbers, detail view and removal.

#include "CMyCtrlTable.h"
#include "CMyHeaderLabel.h"
#include "CMyTableItem.h"
#include "CSplitter.h"
#include "KitTest.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace KitTest;

// Each slot builds its own table, row or splitter, so no state passes from one test to the next.
// Input goes in through public calls, hand-emitted signals or mouse events on a row's parts, and
// the results are read back from the widgets. Removal is checked in two stages: the row map must
// change at once, while the destruction of the row widget is awaited in the event loop. Slots
// whose names end in _data supply the cases for the slot of the same name.
class tst_Table : public QObject
{
    Q_OBJECT
private slots:
    void rowsFollowTheHeader_data()
    {
        QTest::addColumn<QList<int>>("header");
        QTest::addColumn<QList<int>>("row");
        // The first and the last column each give up 3 pixels and inner ones keep their width, so
        // 100, 80, 120 becomes 97, 80, 117. With two columns both are outer ones; a single column
        // keeps its full 300.
        QTest::newRow("three columns") << QList<int>{100, 80, 120} << QList<int>{97, 80, 117};
        QTest::newRow("two columns") << QList<int>{150, 150} << QList<int>{147, 147};
        QTest::newRow("one column") << QList<int>{300} << QList<int>{300};
    }

    void rowsFollowTheHeader()
    {
        QFETCH(QList<int>, header);
        QFETCH(QList<int>, row);
        CMyCtrlTable table;
        QStringList titles;
        for (int i = 0; i < header.size(); ++i)
            titles << QStringLiteral("Col %1").arg(i);
        table.setColumns(titles);
        int total = 0;
        for (int w : header)
            total += w;
        // One pixel is added for each handle between columns: 100 + 80 + 120 + 2 = 302. At another
        // width the splitter would rescale the sizes to fit and the comparison below would fail.
        table.headerSplitter()->resize(total + header.size() - 1, 20);
        table.headerSplitter()->setSizes(header);
        QCOMPARE(table.headerSplitter()->sizes(), header);

        // A row laid out as wide as the header, so that the widths it is given fit exactly.
        auto* item = new CMyTableItem;
        item->setColumns(header.size());
        // For 97, 80, 117 the cells take 294 pixels, the two handles 2 and the surroundings 4,
        // which gives a row 300 wide.
        int rowTotal = 0;
        for (int w : row)
            rowTotal += w;
        // Cells, their handles, the row's margins and its 1-pixel border.
        item->resize(rowTotal + int(row.size()) - 1 + 4, 22);
        // Showing the row applies its layout at the size just set, before the table hands it the
        // header's widths.
        item->show();
        table.addItem(item);
        QCOMPARE(item->columnCount(), header.size());
        QCOMPARE(item->cellSizes(), row);

        // Later size reports reach the rows only when there are two or more columns.
        QList<int> moved = header;
        // Ten pixels pass from the last column to the first, so the total stays the same: 100, 80,
        // 120 becomes 110, 80, 110, and rows should be told 107, 80, 107. With one column both
        // steps hit the same element and cancel out.
        moved.first() += 10;
        moved.last() -= 10;
        QList<QList<int>> reported;
        connect(&table, &CMyCtrlTable::splitterMoved, this, [&](QList<int>& s) { reported << s; });
        // Taken before the signal is emitted, because the signal passes moved by non-const
        // reference and a receiver could change it.
        QList<int> expected = moved;
        expected.first() -= 3;
        expected.last() -= 3;
        // Emitting the header's own signal stands in for a user dragging a handle.
        emit table.headerSplitter()->splitterMoved(moved);
        if (header.size() >= 2)
        {
            QCOMPARE(reported, QList<QList<int>>{expected});
        }
        else
        {
            QVERIFY(reported.isEmpty());
        }
    }

    void numbersAndRemoval()
    {
        CMyCtrlTable table;
        table.setColumns({"A", "B"});
        // A QPointer turns null when its row is destroyed, which lets the test see the deletion
        // without touching a dead object.
        QPointer<CMyTableItem> rows[3];
        for (int i = 0; i < 3; ++i)
        {
            rows[i] = new CMyTableItem;
            QCOMPARE(table.addItem(rows[i]), i);
        }
        bool removed = false;
        QVERIFY(table.remove(1, removed));
        QVERIFY(removed);
        // Removal leaves a gap: the other rows keep their numbers, and the next row gets 3 instead
        // of reusing 1.
        QCOMPARE(table.rowMap().keys(), (QList<int>{0, 2}));
        auto* next = new CMyTableItem;
        QCOMPARE(table.addItem(next), 3);
        QVERIFY(table.remove(1, removed)); // already gone: still reported
        QVERIFY(removed);
        // Number 5 was never given out, so both the return value and the out parameter must say
        // no, unlike for a row that once existed.
        QVERIFY(!table.remove(5, removed));
        QVERIFY(!removed);
        QVERIFY(!table.remove(-1, removed));
        // The removed row may be destroyed later than the call to remove, so the event loop runs
        // for up to two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(rows[1].isNull(), 2000);
        // This is the format in which Qt's item models pack dragged rows.
        QCOMPARE(table.mimeTypes(), QStringList{"application/x-qabstractitemmodeldatalist"});

        // Clearing restarts the numbering at 0, which removing single rows does not.
        table.clear();
        QVERIFY(table.rowMap().isEmpty());
        QCOMPARE(table.addItem(new CMyTableItem), 0);
    }

    void closeButtonRemovesTheRow()
    {
        CMyCtrlTable table;
        table.setColumns({"A", "B"});
        auto* row = new CMyTableItem;
        table.addItem(row);
        table.resize(400, 300);
        table.show();
        QPointer<CMyTableItem> guard = row;
        // A press and a release at the same point inside the button make up one click.
        press(row->closeButton(), QPoint(3, 3));
        release(row->closeButton(), QPoint(3, 3));
        // The row leaves the map during the click, but its destruction is awaited separately,
        // since the button still handling the event belongs to that row.
        QVERIFY(table.rowMap().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
    }

    void cellsAndDetailView()
    {
        CMyCtrlTable table;
        table.setColumns({"A", "B", "C"});
        auto* row = new CMyTableItem;
        table.addItem(row);
        table.resize(400, 300);
        table.show();
        QVERIFY(!row->isExpanded());
        // A press on a cell is enough to open the detail view, and a press on the detail title
        // closes it again; no release is needed.
        press(row->cell(1), QPoint(3, 3));
        QVERIFY(row->isExpanded());
        press(row->detailTitle(), QPoint(3, 3));
        QVERIFY(!row->isExpanded());
        table.setAllChecked(true);
        QVERIFY(row->isExpanded());
        table.setAllExpanded(false);
        QVERIFY(!row->isExpanded());
        // Unchecking through the table hides the whole row, whereas unchecking the row itself, at
        // the end of this test, is checked by its close button being hidden.
        table.setRowChecked(0, false);
        QVERIFY(row->isHidden());
        table.setRowVisible(0, true);
        QVERIFY(!row->isHidden());
        table.setRowVisible(9, false); // no such row
        row->setChecked(false);
        QVERIFY(row->closeButton()->isHidden());
    }

    void setTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("title");
        // The detail title takes the second text, or the first when there is only one. With no
        // texts it reads "header".
        QTest::newRow("one string") << QStringList{"x"} << QStringList{"x", "", ""} << "x";
        QTest::newRow("two strings") << QStringList{"x", "y"} << QStringList{"x", "y", ""} << "y";
        QTest::newRow("more than cells")
            << QStringList{"a", "b", "c", "d"} << QStringList{"a", "b", "c"} << "b";
        QTest::newRow("empty") << QStringList{} << QStringList{"", "", ""} << "header";
    }

    void setTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, cells);
        QFETCH(QString, title);
        CMyTableItem row;
        row.setColumns(3);
        row.setTexts(texts);
        // The label list holds the cells first and the three detail values after them, so the
        // first three entries are the cells here.
        QCOMPARE(row.headerLabels().mid(0, 3), cells);
        QCOMPARE(row.detailTitle()->text(), title);
    }

    void detailValues()
    {
        CMyTableItem row;
        row.setColumns(1);
        QCOMPARE(row.headerLabels().mid(1),
                 (QStringList{"Monitor.Device Model:", "Monitor.IP:", "Monitor.Port:"}));
        row.setHeaderLabels({"NVR", "10.0.0.1"}); // fewer than three: ignored
        row.setHeaderLabels({"NVR", "10.0.0.1", "8000"});
        QCOMPARE(row.headerLabels().mid(1), (QStringList{"NVR", "10.0.0.1", "8000"}));

        auto* content = new QLabel("custom");
        CMyTableItem withContent(content, nullptr);
        QCOMPARE(withContent.content(), content);
        // isVisible is true only if every ancestor is shown too, so this proves that the content
        // sits inside the row and that its detail area is open.
        withContent.setExpanded(true);
        withContent.show();
        QVERIFY(content->isVisible());
    }

    void splitterReportsOnShowAndResize()
    {
        CSplitter splitter;
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        QList<QList<int>> sizes;
        // The overload must be picked by hand because QSplitter already has a splitterMoved signal
        // with other parameters.
        connect(&splitter, qOverload<QList<int>&>(&CSplitter::splitterMoved), this,
                [&](QList<int>& s) { sizes << s; });
        splitter.resize(200, 20);
        splitter.show();
        QVERIFY(!sizes.isEmpty());
        // How many reports the first show brings is left open; only the resize after it must bring
        // exactly one more.
        const qsizetype before = sizes.size();
        splitter.resize(300, 20);
        QCOMPARE(sizes.size(), before + 1);
        QCOMPARE(sizes.last().size(), 2);
        QCOMPARE(sizes.last().at(0) + sizes.last().at(1) + splitter.handleWidth(), 300);
    }
};

QTEST_MAIN(tst_Table)
#include "tst_Table.moc"
