// Dragging, closing and the window kind of the title dialog base, and the top bar that drags its
// window.

#include "CTitleDialog.h"
#include "CTopMoveWiget.h"
#include "KitTest.h"

#include <QTest>
#include <QTimer>

using namespace KitTest;

namespace
{
// Opens the base dialog's close button to the tests and inherits its constructors, so the dialog
// behaves just as the base does.
class ProbeDialog : public CTitleDialog
{
public:
    using CTitleDialog::CTitleDialog;
    // The button is a member of the dialog, so the pointer is good only while the dialog lives and
    // must not be deleted.
    QToolButton* closeButton() { return &m_btnClose; }
};
} // namespace

// Dragging is tested with synthetic events: a press at a local point, then a move at the same
// local point whose last argument is the distance travelled on the screen. The window's position
// is then compared with its start plus that distance, or with the start alone where no drag may
// happen. Closing is tested with a click queued into the dialog's own event loop.
class tst_TitleDialog : public QObject
{
    Q_OBJECT
private slots:
    void frameAndTitle()
    {
        ProbeDialog d;
        // The flags are compared as a whole, so an additional window hint would fail the test as
        // well.
        QCOMPARE(d.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
        QCOMPARE(d.objectName(), QString("CTitleDialog"));
        QVERIFY(d.title().isEmpty());
        d.setTitle("Prompt");
        QCOMPARE(d.title(), QString("Prompt"));
        d.setCloseVisible(false);
        // isHidden is used because the dialog is never shown here, and isVisible would be false
        // whatever setCloseVisible did.
        QVERIFY(d.closeButton()->isHidden());
        QCOMPARE(d.closeButton()->size(), QSize(21, 21));
    }

    void dragZone_data()
    {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("inside the title bar") << 10 << int(Qt::LeftButton) << true;
        // The zone covers rows 0 to 49, so 49 still drags and 50 is the first row that does not.
        QTest::newRow("last row of the zone") << 49 << int(Qt::LeftButton) << true;
        QTest::newRow("first row below the zone") << 50 << int(Qt::LeftButton) << false;
        QTest::newRow("right button") << 10 << int(Qt::RightButton) << false;
    }

    void dragZone()
    {
        QFETCH(int, pressY);
        QFETCH(int, button);
        QFETCH(bool, moves);
        ProbeDialog d;
        d.resize(300, 200);
        d.move(100, 100);
        const auto b = Qt::MouseButton(button);
        mouse(&d, QEvent::MouseButtonPress, QPoint(150, pressY), b, b);
        // A move event names no button as its cause and lists the held one in its state, as Qt
        // does for real moves.
        mouse(&d, QEvent::MouseMove, QPoint(150, pressY), Qt::NoButton, b, QPoint(30, 20));
        QCOMPARE(d.pos(), moves ? QPoint(130, 120) : QPoint(100, 100));
    }

    void releaseEndsTheDrag()
    {
        ProbeDialog d;
        d.resize(300, 200);
        d.move(100, 100);
        press(&d, QPoint(20, 5));
        mouse(&d, QEvent::MouseMove, QPoint(20, 5), Qt::NoButton, Qt::LeftButton, QPoint(10, 0));
        QCOMPARE(d.pos(), QPoint(110, 100));
        release(&d, QPoint(20, 5));
        // If the drag were still active, this move would carry the window 50 pixels further each
        // way.
        mouse(&d, QEvent::MouseMove, QPoint(20, 5), Qt::NoButton, Qt::NoButton, QPoint(50, 50));
        QCOMPARE(d.pos(), QPoint(110, 100));
    }

    void closeEndsExecAndDialogCanReturn()
    {
        ProbeDialog d;
        d.setResult(0);
        // The zero timer fires only once exec runs its event loop. A direct click before exec
        // would be over too early, and exec would then wait without end.
        QTimer::singleShot(0, d.closeButton(), &QToolButton::click);
        QCOMPARE(d.exec(), 0);
        QVERIFY(d.isHidden());
        // Closing must only hide the dialog: it lives on the stack, and the same object is shown
        // and run a second time.
        d.show();
        QVERIFY(d.isVisible());
        QTimer::singleShot(0, d.closeButton(), &QToolButton::click);
        QCOMPARE(d.exec(), 0);
    }

    void topBarMovesItsWindowUnlessFullScreen()
    {
        QWidget window;
        window.resize(400, 300);
        window.move(50, 60);
        // The extra level makes the bar's parent differ from its window, so the bar has to move
        // the top-level window and not just its parent.
        QWidget middle(&window);
        CTopMoveWiget bar(&middle);
        bar.resize(400, 60);
        window.show();

        press(&bar, QPoint(10, 10));
        mouse(&bar, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton, QPoint(5, 7));
        QCOMPARE(window.pos(), QPoint(55, 67));
        release(&bar, QPoint(10, 10));

        window.showFullScreen();
        QVERIFY(window.isFullScreen());
        // Read after the switch, because going full screen may itself move the window away from
        // 55, 67.
        const QPoint full = window.pos();
        press(&bar, QPoint(10, 10));
        mouse(&bar, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton, QPoint(30, 30));
        QCOMPARE(window.pos(), full);
        release(&bar, QPoint(10, 10));

        window.showNormal();
        QVERIFY(!window.isFullScreen());
        // Read afresh, since the window system decides where the restored window lands.
        const QPoint normal = window.pos();
        press(&bar, QPoint(10, 55)); // below the 50-pixel zone: no drag
        mouse(&bar, QEvent::MouseMove, QPoint(10, 55), Qt::NoButton, Qt::LeftButton, QPoint(30, 30));
        QCOMPARE(window.pos(), normal);
        release(&bar, QPoint(10, 55));
        // A press inside the zone must drag again, which shows that neither full screen nor the
        // refused press left dragging switched off.
        press(&bar, QPoint(10, 10));
        mouse(&bar, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton, QPoint(3, 4));
        QCOMPARE(window.pos(), normal + QPoint(3, 4));
    }
};

QTEST_MAIN(tst_TitleDialog)
#include "tst_TitleDialog.moc"
