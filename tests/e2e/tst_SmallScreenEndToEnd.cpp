// The client on a small screen (1024 x 768), in one process under a real X display without a
// window manager (a case that needs one brings its own), every page registered. The main window
// fits the screen with its system buttons, its full-screen button, the tree's search button and
// the CPU figure in sight, at its own size and maximised, and the side panel scrolls rather than
// cut a section. The playback page comes back in front when the operator asks for it again; an
// alarm's pop-up shows above the main window without taking the keyboard from the tree's search
// box; the device lists of the alarm pages open under their boxes.
#include "AllPagesOptions.h"
#include "E2eClient.h"
#include "FramingWindowManager.h"

#include "platform/cpurate/GetCPURate.h"
#include "ui/alarms/CAddAlarmSourceDlg.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CMyFilterTreeView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace
{
QRect Global(const QWidget* w)
{
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

QString Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window the X server shows at the centre of a widget.
QWidget* TopAt(const QWidget* w)
{
    return QApplication::topLevelAt(Global(w).center());
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
    {
        QCoreApplication::processEvents();
    }
}

void Shot(const QString& name)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        screen->grabWindow(0).save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/small-screen-%1.png").arg(name));
    }
}

// Typed as the keyboard types: into the window that has the keyboard now.
void Type(const QString& text)
{
    for (QChar c : text)
    {
        QWindow* focus = QGuiApplication::focusWindow();
        QVERIFY(focus);
        QTest::keyClick(focus, c.toLatin1());
    }
}
} // namespace

class tst_SmallScreenEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;

    CRTMonitorOption* Panel() const
    {
        return qobject_cast<CRTMonitorOption*>(m_client.Main()->Page(CMainWidget::PageMonitorOption));
    }
    QRect Screen() const { return m_client.Main()->screen()->availableGeometry(); }

    // The main window in front with the keyboard, on the live page.
    void MainInFront()
    {
        CMainWidget* main = m_client.Main();
        main->raise();
        main->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(main->isActiveWindow(), E2eClient::kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(TopAt(main), static_cast<QWidget*>(main), E2eClient::kBoundMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.Start(AllPagesOptions()), qPrintable(m_client.Error()));
        QCOMPARE(Screen().size(), QSize(1024, 768));
    }

    void cleanupTestCase()
    {
        UiSeams::ResetHooks();
        m_client.Stop();
    }

    // At its own size and maximised the window lies on the screen with every control the operator
    // needs to leave or enlarge it, the tree's search and the CPU figure; the side panel shows
    // its sections whole, scrolling where the screen is too short for them all open.
    void mainWindowFitsTheScreen_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("own size") << false;
        QTest::newRow("maximised") << true;
    }
    void mainWindowFitsTheScreen()
    {
        QFETCH(bool, maximised);
        CMainWidget* main = m_client.Main();
        if (main->maxBtn->isChecked() != maximised)
        {
            main->maxBtn->click();
        }
        CRTMonitorOption* panel = Panel();
        QVERIFY(panel);
        if (!panel->tools()->isVisible())
        {
            QTest::mouseClick(panel->toolsSection()->titleWidget(), Qt::LeftButton);
        }
        Settle();
        const QRect screen = Screen();
        QVERIFY2(screen.contains(main->frameGeometry()), qPrintable(Text(main->frameGeometry())));
        QVERIFY(main->minimumWidth() <= screen.width() && main->minimumHeight() <= screen.height());
        Shot(maximised ? QStringLiteral("maximised") : QStringLiteral("own-size"));

        auto* search = panel->deviceTree()->view()->findChild<QToolButton*>();
        QVERIFY(search);
        QVERIFY(main->m_pCpuRate);
        for (QWidget* w : std::initializer_list<QWidget*>{main->closeBtn, main->maxBtn, main->Minibtn,
                                                          main->m_btnFullScreen, search, main->m_pCpuRate})
        {
            const QString name =
                QLatin1String(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
            QVERIFY2(w->isVisible(), qPrintable(name));
            QVERIFY2(screen.contains(Global(w)), qPrintable(name + QLatin1Char(' ') + Text(Global(w))));
            QVERIFY2(w->visibleRegion() == QRegion(w->rect()), qPrintable(name));
        }

        // Nothing of the sections is cut at the side; what is below the panel's room is reached
        // with its scroll bar.
        QWidget* content = panel->widget();
        QVERIFY2(content->width() <= panel->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(content->width()).arg(panel->viewport()->width())));
        QVERIFY(content->height() >= content->minimumSizeHint().height());
        const int hidden = content->height() - panel->viewport()->height();
        QCOMPARE(panel->verticalScrollBar()->isVisible(), hidden > 0);
        if (hidden > 0)
        {
            QCOMPARE(panel->verticalScrollBar()->maximum(), hidden);
            panel->verticalScrollBar()->setValue(hidden);
            Settle();
            Shot(maximised ? QStringLiteral("maximised-scrolled") : QStringLiteral("own-size-scrolled"));
            panel->verticalScrollBar()->setValue(0);
        }
        QVERIFY(Global(panel).right() <= screen.right());
        QTest::mouseClick(panel->toolsSection()->titleWidget(), Qt::LeftButton);
        if (maximised)
        {
            main->maxBtn->click();
        }
    }

    // Every page of the tabs gets at least the room it needs, at the window's own size and
    // maximised; the playback page, a window of its own, too, on the screen.
    void everyPageGetsItsRoom()
    {
        CMainWidget* main = m_client.Main();
        const QList<QToolButton*> tabs{main->tabpage_Monitor,         main->tabpage_PlayBack,
                                       main->tabpage_PersonnelManage, main->tabpage_DevManage,
                                       main->tabpage_BusinessManage,  main->tabpage_SystemManage};
        QStringList faults;
        for (bool maximised : {false, true})
        {
            if (main->maxBtn->isChecked() != maximised)
            {
                main->maxBtn->click();
            }
            for (int t = 0; t < tabs.size(); ++t)
            {
                tabs[t]->click();
                Settle();
                QWidget* playback = main->Page(CMainWidget::PagePlayback);
                const bool ownWindow = playback && playback->isVisible();
                QList<QWidget*> pages;
                if (ownWindow)
                {
                    pages << playback;
                    if (!Screen().contains(playback->frameGeometry()))
                    {
                        faults
                            << QStringLiteral("playback window at %1").arg(Text(playback->frameGeometry()));
                    }
                }
                else
                {
                    for (QWidget* w : main->CenterWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    {
                        if (w->isVisible())
                        {
                            pages << w;
                        }
                    }
                }
                const QString step = QStringLiteral("%1-%2").arg(maximised ? "maximised" : "own-size").arg(t);
                Shot(QStringLiteral("page-") + step);
                for (QWidget* page : pages)
                {
                    const QSize least = page->minimumSizeHint().expandedTo(page->minimumSize());
                    if (page->width() < least.width() || page->height() < least.height())
                    {
                        faults << QStringLiteral("%1: %2 has %3x%4, needs %5x%6")
                                      .arg(step, QLatin1String(page->metaObject()->className()))
                                      .arg(page->width())
                                      .arg(page->height())
                                      .arg(least.width())
                                      .arg(least.height());
                    }
                }
                if (ownWindow)
                {
                    playback->findChild<QToolButton*>(QStringLiteral("tabpage_Monitor"))->click();
                    QTRY_VERIFY_WITH_TIMEOUT(!playback->isVisible(), E2eClient::kBoundMs);
                }
            }
        }
        main->maxBtn->click();
        main->tabpage_Monitor->click();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The playback page is a window of its own laid over the main window. With the main window
    // brought in front of it, the playback tab brings the page back in front with the keyboard.
    void playbackPageComesBackInFront()
    {
        CMainWidget* main = m_client.Main();
        MainInFront();
        QTest::mouseClick(main->tabpage_PlayBack, Qt::LeftButton);
        QWidget* playback = main->Page(CMainWidget::PagePlayback);
        QVERIFY(playback);
        QVERIFY(QTest::qWaitForWindowExposed(playback));
        QTRY_COMPARE_WITH_TIMEOUT(TopAt(playback), playback, E2eClient::kBoundMs);
        QVERIFY2(Screen().contains(playback->frameGeometry()), qPrintable(Text(playback->frameGeometry())));
        Shot(QStringLiteral("playback"));

        MainInFront();
        QTest::mouseClick(main->tabpage_PlayBack, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(TopAt(playback), playback, E2eClient::kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(playback->isActiveWindow(), E2eClient::kBoundMs);

        auto* leave = playback->findChild<QToolButton*>(QStringLiteral("tabpage_Monitor"));
        QVERIFY(leave);
        leave->click();
        QTRY_VERIFY_WITH_TIMEOUT(!playback->isVisible(), E2eClient::kBoundMs);
    }

    // The operator types a name into the tree's search box as an alarm pops its video up: the
    // pop-up shows above the main window and every key reaches the search box.
    void alarmPopUpLeavesTheKeyboardWithTheSearchBox()
    {
        CMainWidget* main = m_client.Main();
        MainInFront();
        QLineEdit* search = Panel()->deviceTree()->view()->searchEdit();
        search->clear();
        QTest::mouseClick(search, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(search),
                                  E2eClient::kBoundMs);
        Type(QStringLiteral("Ca"));
        main->ShowAlarmVideoDlg();
        QWidget* popup = main->Page(CMainWidget::PageAlarmVideo);
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // A window shown after the pop-up: once the X server shows it, it has carried out all that
        // the pop-up asked of it before, a move of the keyboard included.
        QWidget probe(nullptr, Qt::ToolTip);
        probe.setAttribute(Qt::WA_ShowWithoutActivating);
        probe.setGeometry(0, 0, 4, 4);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        Settle();
        probe.hide();
        Type(QStringLiteral("mera 2999"));
        QCOMPARE(search->text(), QStringLiteral("Camera 2999"));
        QVERIFY(main->isActiveWindow());
        QCOMPARE(TopAt(popup), popup);
        Shot(QStringLiteral("alarm-pop-up"));
        popup->hide();
        search->clear();
    }

    // A device list opens right under its box (or right above it where the screen ends below),
    // starting at the box's left edge: in the alarm linkage's add-source dialog and in the alarm
    // log search, each shown as the program shows it under a window manager that frames it before
    // the program has heard where the window stands, and moves the frame into place after.
    void deviceListsOpenAtTheirBoxes_data()
    {
        QTest::addColumn<int>("where");
        QTest::newRow("add-source dialog") << 0;
        QTest::newRow("alarm log search") << 1;
    }
    void deviceListsOpenAtTheirBoxes()
    {
        QFETCH(int, where);
        CMainWidget* main = m_client.Main();
        FramingWindowManager manager;
        QString refused;
        QVERIFY2(manager.Start(&refused), qPrintable(refused));
        std::unique_ptr<CAddAlarmSourceDlg> add;
        QComboBox* box = nullptr;
        QWidget* window = nullptr;
        if (where == 0)
        {
            add = std::make_unique<CAddAlarmSourceDlg>(main);
            window = add.get();
            box = add->m_cmbDevice;
            window->show();
        }
        else
        {
            auto* notices = qobject_cast<CAlarmNoticeWidget*>(main->Page(CMainWidget::PageAlarmNotice));
            QVERIFY(notices);
            window = notices;
            notices->ShowInFront();
            notices->slot_ChangeBtnSelect(5);
            box = notices->m_cmbDevice;
        }
        QVERIFY(manager.FrameNow(window->winId(), E2eClient::kBoundMs));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        Settle();
        manager.PlaceFrames();
        Settle();
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), E2eClient::kBoundMs);
        QVERIFY(box->count() > 1);
        box->showPopup();
        QWidget* list = box->view()->window();
        QVERIFY(QTest::qWaitForWindowExposed(list));
        Settle();
        // Where the X server shows them, not where the program thinks they are.
        const QRect at(manager.ScreenPos(window->winId()) + box->mapTo(window, QPoint(0, 0)), box->size());
        const QRect opened(manager.ScreenPos(list->winId()), list->size());
        Shot(QStringLiteral("device-list-%1").arg(where));
        const QString where2 = Text(opened) + QStringLiteral(" for the box at ") + Text(at);
        QVERIFY2(qAbs(opened.left() - at.left()) <= 2, qPrintable(where2));
        QVERIFY2(opened.top() >= at.bottom() - 1 || opened.bottom() <= at.top() + 1, qPrintable(where2));
        QVERIFY2(Screen().contains(opened), qPrintable(where2));
        box->hidePopup();
        window->hide();
        Settle();
    }
};

QTEST_MAIN(tst_SmallScreenEndToEnd)
#include "tst_SmallScreenEndToEnd.moc"
