// The live side panel as a switchboard: its three sections by right, and which child each
// notification reaches, also when it comes from another thread. And the panel in the main window,
// in the skin's look: whatever is open, it shows every row of its sections whole.
#include "LiveTestEnv.h"

#include "tests/common/QuietOptions.h"
#include "ui/liveview/CColorControlWidget.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/liveview/PTZContralWidget.h"
#include "ui/mainwindow/CMainWidget.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CMyFilterTreeView.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <memory>

namespace
{
// The widgets that a widget's layouts place, looking through plain containers into theirs.
void CollectPlaced(const QLayout* layout, QList<QWidget*>& placed)
{
    // Walks the layout in item order and descends into nested layouts, so the list holds the
    // widgets themselves, however deeply the rows are grouped.
    for (int i = 0; i < layout->count(); ++i)
    {
        QLayoutItem* item = layout->itemAt(i);
        if (const QLayout* inner = item->layout())
        {
            CollectPlaced(inner, placed);
            continue;
        }
        // A spacer item has neither layout nor widget and drops out here. A hidden widget drops
        // out as well, because a layout gives it no room and its geometry says nothing about the
        // current state.
        QWidget* widget = item->widget();
        if (!widget || widget->isHidden())
        {
            continue;
        }
        // The meta object is compared exactly instead of cast, since a cast would also match every
        // subclass. A bare QWidget with a layout only groups rows and is looked through, while one
        // without a layout counts as a row of its own.
        if (widget->metaObject() == &QWidget::staticMetaObject && widget->layout())
        {
            CollectPlaced(widget->layout(), placed);
        }
        else
        {
            placed.append(widget);
        }
    }
}

// The ancestor must really be a parent of the widget, directly or further up, as mapTo() requires
// it. Rectangles can be compared with each other only when they were taken against the same
// ancestor.
QRect RectIn(const QWidget* widget, const QWidget* ancestor)
{
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

QString Describe(const QWidget* widget, const QRect& rect)
{
    // QRect::bottom() is the last row of pixels inside: a widget at y 10 with a height of 20 reads
    // as "at y 10 to 29".
    return QStringLiteral("%1 \"%2\" at y %3 to %4")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(rect.top())
        .arg(rect.bottom());
}

// Every placed widget lies within the rows the operator sees and on nothing else placed there.
bool RowsWholeAndApart(const QList<QWidget*>& placed, const QWidget* panel, const QRect& visible,
                       QString& fault)
{
    // Stops at the first fault and describes it; on success the fault text stays as it was. An
    // empty list passes, so a caller that expects rows has to check their number itself.
    for (int i = 0; i < placed.size(); ++i)
    {
        const QRect rect = RectIn(placed[i], panel);
        // A widget squeezed to no width or height is a fault too. Only the vertical limits are
        // compared here, not left and right.
        if (rect.isEmpty() || rect.top() < visible.top() || rect.bottom() > visible.bottom())
        {
            fault = Describe(placed[i], rect) +
                    QStringLiteral(" outside y %1 to %2").arg(visible.top()).arg(visible.bottom());
            return false;
        }
        // Starting at i + 1 tests each pair once. Neighbours may touch: rows at y 0 to 19 and 20
        // to 39 share no pixel and do not intersect.
        for (int j = i + 1; j < placed.size(); ++j)
        {
            const QRect other = RectIn(placed[j], panel);
            if (rect.intersects(other))
            {
                fault = Describe(placed[i], rect) + QStringLiteral(" on ") + Describe(placed[j], other);
                return false;
            }
        }
    }
    return true;
}

void ClickTitle(CElasticWnd* section)
{
    QTest::mouseClick(section->titleWidget(), Qt::LeftButton);
}
} // namespace

using namespace LiveTest;

// The small cases each build a panel of their own on the stack, while the sixteen window rows
// share one main window. The user data, the recording service and the pane states are shared by
// all, so a case that changes them puts them back at its end.
class tst_RTMonitorOption : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingService m_service;
    // Stays null until a case first calls Main(). cleanupTestCase() also reads it as the sign that
    // paths, style sheet and hook were replaced.
    std::unique_ptr<CMainWidget> m_main;
    QRect m_defaultGeometry;
    // The application's own paths, held here while the window uses those of the resources folder.
    // They are filled only by Main().
    QString m_iconsDir;
    QString m_resourcesDir;
    QString m_buttonsDir;

    // The main window of the logged-in administrator in the skin of the resources folder, built
    // once for the cases that need it.
    CMainWidget* Main()
    {
        if (m_main)
        {
            return m_main.get();
        }
        const QString resources = QStringLiteral(VISTREL_SOURCE_DIR "/resources");
        CAppContext* context = CAppContext::GetInstance();
        // Each exchange sets the new path and hands back the old one for the clean-up. Paths and
        // style sheet are in place before the window is constructed.
        m_iconsDir = std::exchange(context->m_iconsDir, resources + QStringLiteral("/icons/"));
        m_resourcesDir = std::exchange(context->m_resourcesDir, resources + QLatin1Char('/'));
        m_buttonsDir = std::exchange(context->m_buttonsDir, resources + QStringLiteral("/buttons/"));
        QFile style(resources + QStringLiteral("/Style.conf"));
        if (style.open(QIODevice::ReadOnly))
        {
            // Qt resolves relative addresses in a style sheet against the working directory, so
            // the relative prefix is replaced by the absolute folder. This way the images do not
            // depend on where the test is started.
            qApp->setStyleSheet(
                QString::fromUtf8(style.readAll()).replace(QStringLiteral("../Resources"), resources));
        }
        // The window tells of the fixture's device left out of use when it shows.
        UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; });
        LiveViewPages::Register();
        m_main = std::make_unique<CMainWidget>(nullptr, QuietOptions());
        m_main->show();
        // Showing is asynchronous, so the geometry is recorded only after the window is exposed.
        // QVERIFY cannot be used in a function that returns a value; failure is therefore reported
        // as null, which the caller verifies.
        if (!QTest::qWaitForWindowExposed(m_main.get()))
        {
            return nullptr;
        }
        QCoreApplication::processEvents();
        m_defaultGeometry = m_main->geometry();
        return m_main.get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        ILiveVideoService::Set(&m_service);
        ResetLivePanes();
    }
    void cleanupTestCase()
    {
        // Without this guard, a run that never built the window would overwrite the context's
        // paths with the empty strings of these members. The window is destroyed first, while the
        // hook, the style and the paths it was built with are still in force.
        if (m_main)
        {
            m_main.reset();
            UiSeams::ResetHooks();
            qApp->setStyleSheet(QString());
            CAppContext* context = CAppContext::GetInstance();
            context->m_iconsDir = m_iconsDir;
            context->m_resourcesDir = m_resourcesDir;
            context->m_buttonsDir = m_buttonsDir;
        }
        ILiveVideoService::Set(nullptr);
        CDataCenter::ReleaseInstance();
    }

    void threeSectionsToolsCollapsed()
    {
        // The panel is never shown, so isVisible() would be false for everything in it. isHidden()
        // tells instead whether a section was hidden explicitly.
        CRTMonitorOption panel;
        QVERIFY(panel.deviceSection()->isExpanded());
        QVERIFY(panel.deviceSection()->isAlwaysExpanded());
        QVERIFY(panel.ptzSection()->isExpanded());
        QVERIFY(!panel.toolsSection()->isExpanded());
        QVERIFY(!panel.ptzSection()->isHidden());
        QVERIFY(!panel.toolsSection()->isHidden());
        QVERIFY(panel.tools());
        QCOMPARE(panel.tools()->width(), panel.width());
    }

    void withoutThePtzRightOnlyTreeAndTools()
    {
        // The mask is 0xFB: all eight lower bits except bit 2. The inner block destroys the panel
        // before the administrator is loaded again for the later cases.
        QVERIFY(LoadOtherUser(m_dir, QStringLiteral("noptz"), 0xFF & ~(1 << 2)));
        {
            CRTMonitorOption panel;
            QVERIFY(panel.ptzSection()->isHidden());
            QVERIFY(!panel.deviceSection()->isHidden());
            QVERIFY(!panel.toolsSection()->isHidden());
        }
        QVERIFY(LoadAdmin());
    }

    void notificationsReachTheirChild_data()
    {
        // The last two columns are the numbers of signals expected from each child, so a zero also
        // checks that the message did not stray there.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("otherThread");
        QTest::addColumn<int>("toTree");
        QTest::addColumn<int>("toTools");
        QTest::newRow("15 colour") << 15 << false << 0 << 1;
        QTest::newRow("15 colour from the message thread") << 15 << true << 0 << 1;
        QTest::newRow("5 log line dropped") << 5 << false << 0 << 0;
        QTest::newRow("1 device state") << 1 << false << 1 << 0;
        QTest::newRow("1 device state from the message thread") << 1 << true << 1 << 0;
    }
    void notificationsReachTheirChild()
    {
        QFETCH(int, code);
        QFETCH(bool, otherThread);
        QFETCH(int, toTree);
        QFETCH(int, toTools);
        CRTMonitorOption panel;
        // The device 5 and the 1 given here return in the message as nDeviceId and nParam1, so the
        // message concerns the active pane.
        OpenPane(0, 5, 1);
        CAppContext::GetInstance()->m_activeLivePane = 0;
        QSignalSpy tree(panel.deviceTree(), &CDeviceTreeWidget::sig_deviceStateChanged);
        QSignalSpy colour(panel.tools(), &CToolsWidget::sig_setColor);
        AppMessage msg;
        msg.nCode = code;
        msg.nKind = MSG_KIND_NOTIFY;
        msg.nDeviceId = 5;
        msg.nParam1 = 1;
        msg.nParam2 = msg.nParam3 = msg.nParam4 = msg.nParam7 = 99;
        if (otherThread)
        {
            // The lambda holds the message and the panel by reference, so the thread has to end
            // before they go out of scope. The main event loop stands still during wait(); a
            // handler that blocked on it would run into the ten-second limit.
            std::unique_ptr<QThread> thread(QThread::create([&] { panel.OnNotify(msg); }));
            thread->start();
            QVERIFY(thread->wait(10000));
        }
        else
        {
            panel.OnNotify(msg);
        }
        // Delivers calls queued from the other thread. It matters most for the dropped message:
        // its expected sum of 0 is met at once, so a wrong delivery must get its chance to show
        // before the comparison.
        QCoreApplication::processEvents();
        // The sum only tells when to stop waiting. It is 1 for the tree as well as for the tools,
        // so the two separate comparisons decide which child was reached.
        QTRY_COMPARE_WITH_TIMEOUT(tree.count() + colour.count(), toTree + toTools, 5000);
        QCOMPARE(tree.count(), toTree);
        QCOMPARE(colour.count(), toTools);
        if (toTools)
        {
            // Collapsed or not, the sliders took the values.
            QVERIFY(!panel.toolsSection()->isExpanded());
            QCOMPARE(panel.tools()->colorPage()->brightness(), 99);
        }
        ResetLivePanes();
    }

    void activePaneChangeReachesTheTools()
    {
        CRTMonitorOption panel;
        OpenPane(4, 6, 0);
        // Cleared after the panel and the pane are set up, so that only requests caused by
        // RefreshActiveWnd() are counted. A second, needless request would fail the case too.
        m_service.calls.clear();
        panel.RefreshActiveWnd(4);
        QCOMPARE(m_service.count(QStringLiteral("GetVideoColor")), 1);
        ResetLivePanes();
    }

    // On a screen tall enough the panel needs no scrolling: at the window's default size and
    // maximised, with the PTZ section open or closed and the tools closed or on any tab, every row
    // of the tool page and of the PTZ pad is in sight and on no other, the tab's page fills the
    // tools frame under the tabs, and the tree keeps its search box and its few rows.
    void sectionsKeepTheirRowsInTheMainWindow_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("ptzOpen");
        QTest::addColumn<int>("tab"); // -1: tools closed; 0 colour, 1 tours, 2 more
        const char* const tabs[] = {"tools closed", "colour", "tours", "more"};
        for (bool maximised : {false, true})
        {
            for (bool ptzOpen : {true, false})
            {
                // Gives 2 x 2 x 4 = 16 rows. The tab runs from -1, hence the shift by one into the
                // names: -1 picks "tools closed", 2 picks "more".
                for (int tab = -1; tab < 3; ++tab)
                {
                    QTest::addRow("%s, PTZ %s, %s", maximised ? "maximised" : "default size",
                                  ptzOpen ? "open" : "closed", tabs[tab + 1])
                        << maximised << ptzOpen << tab;
                }
            }
        }
    }
    void sectionsKeepTheirRowsInTheMainWindow()
    {
        QFETCH(bool, maximised);
        QFETCH(bool, ptzOpen);
        QFETCH(int, tab);
        CMainWidget* main = Main();
        QVERIFY(main);
        const QRect screen = main->screen()->availableGeometry();
        QVERIFY2(screen.height() >= 1000, "needs the 1600 x 1000 screen of the test's platform setting");
        // The window keeps its state from the row before, and the button and the section titles
        // toggle. Each is therefore clicked only if its state differs from the wanted one.
        if (main->maxBtn->isChecked() != maximised)
        {
            main->maxBtn->click();
        }
        QCOMPARE(main->geometry(), maximised ? screen : m_defaultGeometry);
        QCOMPARE(m_defaultGeometry.width(), CMainWidget::kFormWidth);
        QVERIFY(screen.contains(main->geometry()));
        auto* panel = qobject_cast<CRTMonitorOption*>(main->Page(CMainWidget::PageMonitorOption));
        QVERIFY(panel);
        if (panel->ptzSection()->contentWidget()->isVisible() != ptzOpen)
        {
            ClickTitle(panel->ptzSection());
        }
        CToolsWidget* tools = panel->tools();
        if (tools->isVisible() != (tab >= 0))
        {
            ClickTitle(panel->toolsSection());
        }
        if (tab >= 0)
        {
            // The order must match the numbers in the tab column: 0 colour, 1 tours, 2 more.
            QToolButton* tabs[] = {tools->colorTab(), tools->planTab(), tools->moreTab()};
            tabs[tab]->click();
        }
        // The clicks merely post layout requests; the geometry is worth measuring only after these
        // have been handled.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(panel->ptzPad()->isVisible(), ptzOpen);
        QCOMPARE(tools->isVisible(), tab >= 0);

        // What the operator sees of the panel: its viewport, inside the window.
        QVERIFY(main->rect().contains(RectIn(panel, main)));
        const QRect visible = RectIn(panel->viewport(), panel);
        QString fault;
        QList<QWidget*> sections;
        CollectPlaced(panel->widget()->layout(), sections);
        QVERIFY2(RowsWholeAndApart(sections, panel, visible, fault), qPrintable(fault));
        if (ptzOpen)
        {
            QList<QWidget*> pad;
            CollectPlaced(panel->ptzPad()->layout(), pad);
            // Guards against a hollow pass, since an empty list would satisfy the check below.
            QVERIFY(pad.size() > 10);
            QVERIFY2(RowsWholeAndApart(pad, panel, visible, fault), qPrintable(fault));
        }
        if (tab >= 0)
        {
            QWidget* page = tools->currentPage();
            QList<QWidget*> rows;
            CollectPlaced(page->layout(), rows);
            QVERIFY(rows.size() >= 2);
            QVERIFY2(RowsWholeAndApart(rows, panel, visible, fault), qPrintable(fault));
            const QWidget* bar = tools->colorTab()->parentWidget();
            // Both bottoms are inclusive, hence the + 1: a bar ending at y 29 needs a page
            // starting at 30, with neither gap nor overlap.
            QCOMPARE(page->geometry().top(), bar->geometry().bottom() + 1);
            QCOMPARE(page->geometry().bottom(), tools->rect().bottom());
        }

        CDeviceTreeWidget* tree = panel->deviceTree();
        CMyFilterTreeView* view = tree->view();
        const QRect search = RectIn(view->searchEdit(), panel);
        QVERIFY(visible.contains(search.topLeft()) && search.bottom() <= visible.bottom());
        QVERIFY(view->searchEdit()->height() >= view->searchEdit()->minimumSizeHint().height());
        const QModelIndex first = view->model()->index(0, 0);
        QVERIFY(first.isValid());
        // The height comes from a real row under the current style. visualRect() is empty for an
        // item that is not shown, which the next check catches.
        const int rowHeight = view->visualRect(first).height();
        QVERIFY(rowHeight > 0);
        // ROWHEIGHT
        QVERIFY2(
            view->viewport()->height() >= CDeviceTreeWidget::kMinVisibleRows * rowHeight,
            qPrintable(
                QStringLiteral("%1 pixels for rows of %2").arg(view->viewport()->height()).arg(rowHeight)));
        // The height alone is not enough: a tall view could still reach below the visible part of
        // the panel.
        QVERIFY(RectIn(view->viewport(), panel).bottom() <= visible.bottom());
    }

    void alarmPopUpRequestIsRelayed()
    {
        CRTMonitorOption panel;
        QSignalSpy spy(&panel, &CRTMonitorOption::sig_ShowAlarmTessel);
        // Emitted on the child's behalf, so only the panel's relaying is tested. A connection made
        // twice would count 2.
        emit panel.tools()->sig_ShowAlarmTessel();
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(tst_RTMonitorOption)
#include "tst_RTMonitorOption.moc"
