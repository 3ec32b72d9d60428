// The tool box accordion, its title items, the list tool button and the item button box.

#include "CItemButton.h"
#include "CItemButtonBox.h"
#include "CMyToolBox.h"
#include "CMyToolButton.h"
#include "CToolBoxItem.h"
#include "KitTest.h"

#include <QSignalSpy>
#include <QTest>

using namespace KitTest;

// The accordion tests each build a fresh Box with three pages and select items by call or by mouse
// press, then compare page visibility, the current index and the four selection signals. The skin
// is written once in initTestCase, which Qt Test runs before the other slots, and the title
// colours expected later come from it. The list button and the button box are tested alone,
// without a Box.
class tst_ToolBox : public QObject
{
    Q_OBJECT
private:
    // The directory is deleted with this object, so as a member it keeps the skin files on disk
    // through all the tests.
    QTemporaryDir m_skin;

    struct Box
    {
        CMyToolBox box;
        QWidget* pages[3];
        Box()
        {
            for (int i = 0; i < 3; ++i)
            {
                pages[i] = new QWidget;
                box.addItem(QStringLiteral("Page %1").arg(i), pages[i], 1);
            }
            // The box must be on screen, because a page counts as visible only when its ancestors
            // are shown.
            box.show();
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_skin.isValid());
        useSkin(m_skin.path());
        QVERIFY(writePicture(m_skin.filePath("buttons/tab.png"), Qt::darkBlue, QSize(120, 28)));
        // Colours are written as red:green:blue. The normal 10, 20, 30 and the checked 200, 210,
        // 220 come back in titleColoursFollowState.
        QVERIFY(
            writeFile(m_skin.path(), "buttons/PicSetting.Conf",
                      "[ItemTitle_type1]\nNormal=tab.png\nfontNormal=10:20:30\nfontChecked=200:210:220\n"));
    }

    void nothingOpenBeforeTheFirstSelection()
    {
        Box b;
        // No page opens by itself: until something is selected the index is -1 and the page is
        // null.
        QCOMPARE(b.box.currentIndex(), -1);
        QCOMPARE(b.box.currentPage(), nullptr);
        for (QWidget* page : b.pages)
            QVERIFY(page->isHidden());
        QCOMPARE(b.box.itemAt(0)->textStart(), 10);
    }

    void selectingSwitchesPagesAndSignals()
    {
        Box b;
        // Selected before the spies exist, so that they record only the switch from item 2 to item
        // 0.
        b.box.setCurrentItem(2);
        QSignalSpy changingPage(&b.box, qOverload<QWidget*>(&CMyToolBox::currentItemChanging));
        QSignalSpy changingIndex(&b.box, qOverload<int>(&CMyToolBox::currentItemChanging));
        QSignalSpy changedPage(&b.box, qOverload<QWidget*>(&CMyToolBox::currentItemChanged));
        QSignalSpy changedIndex(&b.box, qOverload<int>(&CMyToolBox::currentItemChanged));
        press(b.box.itemAt(0));
        QVERIFY(b.pages[2]->isHidden());
        QVERIFY(b.pages[0]->isVisible());
        // The changing signals carry the item being left, here 2, and the changed signals the one
        // being entered, here 0.
        QCOMPARE(changingPage.at(0).at(0).value<QWidget*>(), b.pages[2]);
        QCOMPARE(changingIndex.at(0).at(0).toInt(), 2);
        QCOMPARE(changedPage.at(0).at(0).value<QWidget*>(), b.pages[0]);
        QCOMPARE(changedIndex.at(0).at(0).toInt(), 0);
        QVERIFY(b.box.itemAt(0)->isChecked());
        QVERIFY(b.box.itemAt(0)->font().bold());
        QVERIFY(!b.box.itemAt(2)->isChecked());
        QCOMPARE(b.box.CurrentPage(), b.pages[0]);

        // Pressing the current item again runs the same steps.
        press(b.box.itemAt(0));
        QCOMPARE(changedIndex.count(), 2);
        // The item being left and the one being entered are now the same, so the changing signal
        // reports 0.
        QCOMPARE(changingIndex.at(1).at(0).toInt(), 0);
        QVERIFY(b.pages[0]->isVisible());
    }

    void negativeIndexClosesButKeepsTheCurrentItem()
    {
        Box b;
        b.box.setCurrentItem(1);
        QSignalSpy changed(&b.box, qOverload<int>(&CMyToolBox::currentItemChanged));
        // A negative index hides the open page without choosing another, so the current index
        // stays 1 and no changed signal goes out.
        b.box.setCurrentItem(-1);
        QVERIFY(b.pages[1]->isHidden());
        QCOMPARE(b.box.CurrentPageIndex(), 1);
        QCOMPARE(changed.count(), 0);
        // Pressing the title of the closed current item opens its page again and does count as a
        // change.
        press(b.box.itemAt(1));
        QVERIFY(b.pages[1]->isVisible());
        QCOMPARE(changed.count(), 1);
        b.box.setCurrentItem(7); // no such item
        QCOMPARE(b.box.currentIndex(), 1);
    }

    void titleColoursFollowState()
    {
        Box b;
        CToolBoxItem* item = b.box.itemAt(0);
        QCOMPARE(item->textColor().rgb(), qRgb(10, 20, 30));
        // Under the mouse an unchecked title takes the same colour as a checked one.
        enter(item);
        QCOMPARE(item->textColor().rgb(), qRgb(200, 210, 220));
        leave(item);
        // The mouse has left by now, so the colour checked next can come only from the selection.
        b.box.setCurrentItem(0);
        QCOMPARE(item->textColor().rgb(), qRgb(200, 210, 220));
        QVERIFY(item->styleSheet().contains("tab.png"));
    }

    void listToolButton()
    {
        // The context is shared by the whole program, so the colour set here stays set for the
        // tests that follow.
        CAppContext::GetInstance()->m_subSideItemSelColor = QColor(1, 2, 3);
        CMyToolButton plain("Row");
        QSignalSpy pressed(&plain, &CMyToolButton::pressed);
        press(&plain);
        release(&plain);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(!plain.isChecked()); // the owner decides
        plain.setChecked(true);
        QVERIFY(plain.isChecked() && plain.font().bold());
        plain.setChecked(false);
        QVERIFY(!plain.isChecked() && !plain.font().bold());
        enter(&plain);
        QCOMPARE(plain.textColor().rgb(), qRgb(1, 2, 3));
        leave(&plain);
        // The normal colour itself is left open; it only has to differ from the one used under the
        // mouse.
        QVERIFY(plain.textColor().rgb() != qRgb(1, 2, 3));
        plain.setText("Renamed");
        QCOMPARE(plain.text(), QString("Renamed"));

        QWidget attached;
        CMyToolButton withWidget("Row", nullptr);
        // The attached widget follows the checked state: hidden as soon as it is attached to an
        // unchecked button, shown while the button is checked.
        withWidget.setWidget(&attached);
        QVERIFY(attached.isHidden());
        withWidget.setChecked(true);
        QVERIFY(!attached.isHidden());
        withWidget.setChecked(false);
        QVERIFY(attached.isHidden());
        // The arguments are the border width, the border colour and the text colour, and the
        // resulting sheet is compared character by character.
        withWidget.setStyleSheetParam(2, qRgb(4, 5, 6), qRgb(7, 8, 9));
        QCOMPARE(withWidget.styleSheet(),
                 QString("QToolButton{border:2px solid rgb(4,5,6);color:rgb(7,8,9);}"));
    }

    void itemButtonBox()
    {
        CItemButtonBox box;
        // Buttons are numbered in the order they are added, so A is 0 and B is 1.
        CItemButton* a = box.addItem("A");
        CItemButton* b = box.addItem("B");
        QSignalSpy changing(&box, &CItemButtonBox::currentItemChanging);
        QSignalSpy changed(&box, &CItemButtonBox::currentItemChanged);
        press(b);
        release(b);
        QVERIFY(b->isChecked());
        // The changing signal reports the previous index, which is -1 before the first choice; the
        // changed signal reports the new one.
        QCOMPARE(changing.at(0).at(0).toInt(), -1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        press(b);
        release(b); // a click on the current button keeps it checked
        QVERIFY(b->isChecked());
        press(a);
        release(a);
        // Choosing A must uncheck B, as only one button stays checked at a time.
        QVERIFY(a->isChecked() && !b->isChecked());
        QCOMPARE(box.currentIndex(), 0);
    }
};

QTEST_MAIN(tst_ToolBox)
#include "tst_ToolBox.moc"
