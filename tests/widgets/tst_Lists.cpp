// The button list, its rows and the list with an add button.

#include "CListManageBase.h"
#include "CMyCtrlList.h"
#include "CMyListItem.h"
#include "CPushButton.h"
#include "KitTest.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace KitTest;

namespace
{
// A list page that takes over the removal of closed rows.
class OwnRemovalList : public CMyCtrlList
{
    Q_OBJECT
public:
    // Rows handed to removeItem, in call order. The pointers are only recorded; the rows stay in
    // the list.
    QList<CMyListItem*> asked;
public slots:
    // Records the request and removes nothing, so a row that asks to be closed remains in place.
    // As a declared slot it is known to the meta-object by name and signature; both must stay as
    // they are for the row's close signal to arrive here instead of at the base class's removal.
    void removeItem(CMyListItem* item) { asked << item; }
};
} // namespace

// Drives button lists through direct calls and mouse events, and reads the outcome from indexes,
// counts and signal spies. Each test builds its own list or rows; the skin folder is the one thing
// they share. It has to be filled before the first row or add button is built, because the
// expected sizes and positions come from its pictures: rows 26 high that stand 27 apart, and an
// add button of 60 by 20.
class tst_Lists : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object and deletes its folder on destruction, so the skin files
    // stay available to every test.
    QTemporaryDir m_skin;

    // Appends n rows titled "Row 0" to "Row n-1". Nothing here deletes them: the list owns a row
    // once it is added, until it is taken out again.
    static void fill(CMyCtrlList& list, int n)
    {
        for (int i = 0; i < n; ++i)
            list.addItem(new CMyListItem(QStringLiteral("Row %1").arg(i)));
    }
    // Press and release share one point at the row's left end, well away from the close glyph, so
    // the pair counts as a click on the row itself.
    static void click(CMyListItem* item)
    {
        press(item, QPoint(5, 5));
        release(item, QPoint(5, 5));
    }

private slots:
    // Qt Test runs this once before the other tests and skips them if a check in it fails. The
    // context is a shared object, so the paths set here hold for all the lists built later.
    void initTestCase()
    {
        QVERIFY(m_skin.isValid());
        useSkin(m_skin.path());
        // The height of 26 matters: rowsKeepRoleData expects it as the row height, and the add
        // button's positions are multiples of 26 plus a gap of 1.
        QVERIFY(writePicture(m_skin.filePath("icons/sub.png"), Qt::darkCyan, QSize(200, 26)));
        QVERIFY(writeFile(m_skin.path(), "icons/IconSetting.Conf", "[bus_subitem]\nsubItem=sub.png\n"));
        QVERIFY(writePicture(m_skin.filePath("buttons/add.png"), Qt::darkGreen, QSize(60, 20)));
        QVERIFY(writeFile(m_skin.path(), "buttons/PicSetting.Conf",
                          "[Bus_addTourItem]\nNormal=add.png\nsize=60:20\n"));
    }

    void clickingSelectsAndTheCurrentRowIsSilent()
    {
        CMyCtrlList list;
        fill(list, 3);
        list.resize(250, 200);
        list.show();
        QSignalSpy clicked(&list, qOverload<int>(&CMyCtrlList::itemClicked));
        // The signal also exists with a row pointer as argument; qOverload picks the index
        // version, as the bare name would be ambiguous.
        QSignalSpy changed(&list, qOverload<int>(&CMyCtrlList::currentItemChanged));
        click(list.itemAt(1));
        QCOMPARE(list.currentIndex(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(list.itemAt(1)->font().bold());
        // A plain checkable button would switch off at a second click. The current row has to stay
        // checked and report nothing, so both counts remain 1.
        click(list.itemAt(1));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(list.itemAt(1)->isChecked());
        // Selection is exclusive: choosing row 2 takes both the check and the bold font from row
        // 1.
        click(list.itemAt(2));
        QVERIFY(!list.itemAt(1)->isChecked());
        QVERIFY(!list.itemAt(1)->font().bold());
        QCOMPARE(list.currentItem(), list.itemAt(2));
    }

    // Three rows give valid indexes 0 to 2. Anything above ends at 2 and anything below at 0; 3 is
    // the first index past the end and catches a limit that is off by one.
    void setCurrentIndexClamps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 1 << 1;
        QTest::newRow("beyond the end") << 7 << 2;
        QTest::newRow("the count") << 3 << 2;
        QTest::newRow("negative") << -4 << 0;
    }

    void setCurrentIndexClamps()
    {
        QFETCH(int, index);
        QFETCH(int, expected);
        CMyCtrlList list;
        fill(list, 3);
        // Created after the rows are added, so signals sent while filling are not counted.
        QSignalSpy changed(&list, qOverload<int>(&CMyCtrlList::currentItemChanged));
        list.setCurrentIndex(index);
        QCOMPARE(list.currentIndex(), expected);
        QCOMPARE(changed.count(), 1);
        // The signal carries the index after clamping: a request for 7 reports 2.
        QCOMPARE(changed.at(0).at(0).toInt(), expected);
    }

    void itemAtOutsideIsNull_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("minus one") << -1;
        QTest::newRow("the count") << 3;
    }

    void itemAtOutsideIsNull()
    {
        QFETCH(int, index);
        CMyCtrlList list;
        fill(list, 3);
        QCOMPARE(list.itemAt(index), nullptr);
        // A row that is not found gives -1, the same value that currentIndex gives for an empty
        // list.
        QCOMPARE(list.indexOf(nullptr), -1);
    }

    // The current index starts at "current", then row "removed" goes. Removing the last row moves
    // the selection to the new last one (2 to 1). Removing row 0 while 2 is current selects 0, not
    // index 1 where the former current row now stands. An emptied list has index -1.
    void removing_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("currentRemoved");
        QTest::addColumn<int>("newCurrent");
        QTest::newRow("last of three while current") << 3 << 2 << 2 << true << 1;
        QTest::newRow("first while another is current") << 3 << 2 << 0 << false << 0;
        QTest::newRow("the only row") << 1 << 0 << 0 << true << -1;
    }

    void removing()
    {
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(int, removed);
        QFETCH(bool, currentRemoved);
        QFETCH(int, newCurrent);
        CMyCtrlList list;
        fill(list, rows);
        list.setCurrentIndex(current);
        // Turns null when the row is destroyed, which a plain pointer could not show.
        QPointer<CMyListItem> gone = list.itemAt(removed);
        // The spies start after setCurrentIndex, so that they see the signals of the removal
        // alone.
        QSignalSpy order(&list, qOverload<int>(&CMyCtrlList::itemRemoved));
        QSignalSpy curRemoved(&list, &CMyCtrlList::currentItemRemoved);
        QList<CMyListItem*> changedItem;
        // Collects the pointer version of the signal, to check that it names the same row as the
        // index version.
        connect(&list, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged), this,
                [&](CMyListItem* item) { changedItem << item; });
        QSignalSpy changedIndex(&list, qOverload<int>(&CMyCtrlList::currentItemChanged));
        list.removeItem(removed);
        QCOMPARE(list.count(), rows - 1);
        QCOMPARE(order.count(), 1);
        QCOMPARE(order.at(0).at(0).toInt(), removed);
        QCOMPARE(curRemoved.count(), currentRemoved ? 1 : 0);
        if (currentRemoved)
            QCOMPARE(curRemoved.at(0).at(0).toInt(), removed);
        // One change is reported even when the removed row was not the current one, since the
        // current index moves then too.
        QCOMPARE(changedIndex.count(), 1);
        QCOMPARE(changedIndex.at(0).at(0).toInt(), newCurrent);
        // For the only row this compares with itemAt(-1), so the signal must still come once,
        // carrying a null pointer.
        QCOMPARE(changedItem, QList<CMyListItem*>{list.itemAt(newCurrent)});
        QCOMPARE(list.currentIndex(), newCurrent);
        // The row leaves the list at once but may be destroyed later from the event loop, so this
        // check keeps processing events for up to two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 2000);
    }

    void closeGlyph()
    {
        CMyCtrlList list;
        fill(list, 2);
        list.resize(250, 200);
        list.show();
        CMyListItem* row = list.itemAt(0);
        // The glyph's place depends on the row's width, so closeRect is asked only after the
        // layout has given the row a usable one.
        QTRY_VERIFY_WITH_TIMEOUT(row->width() > 30, 2000);
        const QPoint onClose = row->closeRect().center();
        QSignalSpy closed(row, &CMyListItem::close);

        // A release away from the glyph after a press on it neither closes nor toggles the row.
        press(row, onClose);
        release(row, QPoint(5, 5));
        QCOMPARE(closed.count(), 0);
        QVERIFY(!row->isChecked());
        QCOMPARE(list.count(), 2);

        mouse(row, QEvent::MouseMove, onClose, Qt::NoButton, Qt::NoButton);
        QVERIFY(row->isHoveringClose());
        // Set before the closing click, because the plain row pointer may dangle afterwards.
        QPointer<CMyListItem> guard = row;
        press(row, onClose);
        release(row, onClose);
        QCOMPARE(list.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
    }

    void subclassSlotTakesOverClosing()
    {
        OwnRemovalList list;
        list.addItem(new CMyListItem(QStringLiteral("Row")));
        CMyListItem* row = list.itemAt(0);
        // Emitting the signal directly needs no shown list and no glyph position; only the
        // connection made by addItem is tested.
        emit row->close(row);
        QCOMPARE(list.asked, QList<CMyListItem*>{row});
        QCOMPARE(list.count(), 1);
    }

    void takeAndClear()
    {
        CMyCtrlList list;
        fill(list, 3);
        list.setCurrentIndex(1);
        QSignalSpy removed(&list, qOverload<int>(&CMyCtrlList::itemRemoved));
        // takeAt hands the row over without a parent, so the caller must delete it. It does not
        // count as a removal, hence no itemRemoved; the current index still follows, from 1 to 0.
        std::unique_ptr<CMyListItem> taken(list.takeAt(0));
        QVERIFY(taken);
        QCOMPARE(taken->parent(), nullptr);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(removed.count(), 0);

        QSignalSpy curRemoved(&list, &CMyCtrlList::currentItemRemoved);
        // takeItem returns the index and not the row, so the pointer has to be fetched first or
        // nobody could delete the row afterwards.
        CMyListItem* current = list.itemAt(0);
        QCOMPARE(list.takeItem(0), 0);
        std::unique_ptr<CMyListItem> owned(current);
        // Taking the current row is reported, and the one row left becomes current at index 0.
        QCOMPARE(curRemoved.count(), 1);
        QCOMPARE(list.currentIndex(), 0);

        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.currentIndex(), -1);
    }

    void rowsKeepRoleData()
    {
        CMyListItem row("Row");
        // A role that was never set gives an invalid variant, and setting a role twice keeps the
        // later value. The user value is stored apart from the roles and stays 0.
        QVERIFY(!row.data(5).isValid());
        row.setData(5, 42);
        row.setData(5, 43);
        QCOMPARE(row.data(5).toInt(), 43);
        QCOMPARE(row.userValue(), 0);
        QCOMPARE(row.height(), 26); // the skin's row picture
        QVERIFY(row.styleSheet().contains("sub.png"));
    }

    // The add button stands under the last row, centred, and at the bottom once the rows fill
    // the list.
    void addButtonFollowsTheRows()
    {
        // Declared before the list so that it is destroyed after it. The list has then left its
        // parent; in the reverse order the host would delete an object on the stack.
        QWidget host;
        CListManageBase list(&host);
        // Without a frame the full width of 200 holds the contents, which puts the button at (200
        // - 60) / 2 = 70.
        list.setFrameShape(QFrame::NoFrame);
        list.resize(200, 130);
        host.show();
        QTRY_COMPARE_WITH_TIMEOUT(list.rowLimit(), 4, 2000);
        CPushButton* add = list.newItemButton();
        QCOMPARE(add->size(), QSize(60, 20));
        QCOMPARE(add->pos(), QPoint(70, 0));

        QSignalSpy created(&list, &CListManageBase::itemCreated);
        QSignalSpy changed(&list, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged));
        for (int i = 0; i < 4; ++i)
            add->click();
        QCOMPARE(created.count(), 4);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.currentIndex(), 3);
        QCOMPARE(list.itemAt(0)->text(), QString("List.new Item"));
        // Four rows end at 4 * 27 = 108, but a list of height 130 holds the button no lower than
        // 130 - 30 = 100.
        QCOMPARE(add->y(), list.height() - 30);

        list.removeItem(1);
        // With three rows there is room again, so the button moves back under the last one: 3 * 27
        // = 81.
        QCOMPARE(add->y(), 81);
        list.clear();
        QCOMPARE(add->pos(), QPoint(70, 0));

        // Rows added while the list is hidden (a tool-box section closed while its panel had
        // yielded room to a page) go under the rows there are; shown again wider, the button is
        // centred under the last row.
        list.hide();
        list.createItem(QStringLiteral("one"));
        list.createItem(QStringLiteral("two"));
        list.resize(280, 130);
        list.show();
        QTRY_COMPARE_WITH_TIMEOUT(list.itemAt(1)->y(), 27, 2000);
        QCOMPARE(add->pos(), QPoint((280 - 60) / 2, 2 * 27));
    }

    // A title longer than its row ends before the close glyph, which shows as in a row of a short
    // title: the operator sees where to close it.
    void longTitleLeavesTheCloseGlyphClear()
    {
        CMyListItem shortRow(QStringLiteral("A"));
        CMyListItem longRow(QString(80, QLatin1Char('W')));
        for (CMyListItem* row : {&shortRow, &longRow})
        {
            // Lifts any width limit of the row, which would otherwise keep resize from reaching
            // 150.
            row->setMaximumWidth(QWIDGETSIZE_MAX);
            row->resize(150, 30);
            row->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(longRow.closeRect().isValid() && shortRow.closeRect().isValid(), 2000);
        // Three pixels more on each side also catch letters that just touch the glyph.
        const QRect glyph = longRow.closeRect().adjusted(-3, -3, 3, 3);
        // Both rows have the same size, so the glyph lies at the same place in both and the two
        // patches differ only if the long title paints into one of them.
        QCOMPARE(longRow.grab().toImage().copy(glyph), shortRow.grab().toImage().copy(glyph));
    }
};

QTEST_MAIN(tst_Lists)
#include "tst_Lists.moc"
