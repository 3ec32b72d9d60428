// The main window: tabs and page handlers follow the user's rights, logging out restarts the
// program, a close ends whatever waits for an answer, the settings page is wired once, the version
// box names every part, the maximise button follows the window manager and the alarm pop-up comes to
// the front.
#include "MainWindowTestUtil.h"

#include "app/Startup.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

#include <csignal>

class MainWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void tabsFollowRights_data();
    void tabsFollowRights();
    void handlersCheckRights();
    void logoutRestarts();
    void aCloseEndsWhateverWaitsForAnAnswer_data();
    void aCloseEndsWhateverWaitsForAnAnswer();
    void settingsPageBackupSignalIsConnectedOnce();
    void versionBoxNamesTheProgramDruvetAndConfigure_data();
    void versionBoxNamesTheProgramDruvetAndConfigure();
    void maximiseButtonFollowsTheWindowManager();
    void alarmPopUpComesToTheFrontOnEveryAlarm();
};

namespace
{
// Stands in for the settings page: only the signal the main window connects.
class FakeSettingsPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    int Listeners() const { return receivers(SIGNAL(sig_sendBackProgressInfo(int))); }

signals:
    void sig_sendBackProgressInfo(int action);
};
} // namespace

void MainWidgetTest::tabsFollowRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("visible"); // monitor, playback, user, device, business, system
    QTest::newRow("administrator") << "admin" << 0 << "111111";
    QTest::newRow("backup right only") << "op" << (1 << 3) << "100011";
    QTest::newRow("playback and devices") << "op" << ((1 << 1) | (1 << 4)) << "110101";
    QTest::newRow("e-map right") << "op" << (1 << 7) << "100011";
    QTest::newRow("no rights") << "op" << 0 << "100001";
}

void MainWidgetTest::tabsFollowRights()
{
    QFETCH(QString, user);
    QFETCH(int, power);
    QFETCH(QString, visible);
    TestInstallation installation;
    installation.AddUser(user, QStringLiteral("pw"), power);
    QVERIFY(TestInstallation::LogIn(user, QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    const QList<QToolButton*> tabs{main.tabpage_Monitor,         main.tabpage_PlayBack,
                                   main.tabpage_PersonnelManage, main.tabpage_DevManage,
                                   main.tabpage_BusinessManage,  main.tabpage_SystemManage};
    QString shown;
    for (QToolButton* tab : tabs)
        shown += tab->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
    QCOMPARE(shown, visible);
    QCOMPARE(main.CurrentTabButton(), main.tabpage_Monitor);
    QVERIFY(main.tabpage_Monitor->isChecked());
}

void MainWidgetTest::handlersCheckRights()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("op"), QStringLiteral("pw"), 1 << 3);
    QVERIFY(TestInstallation::LogIn(QStringLiteral("op"), QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    QWidget* live = main.CurrentCenterPage();
    QVERIFY(live);
    // Pages the tabs hide stay closed by every other road as well.
    main.slot_ChangePage(2);
    main.slot_ChangePage(3);
    main.intPagePersManage(true);
    QCOMPARE(main.CurrentCenterPage(), live);
    QVERIFY(!main.Page(CMainWidget::PagePersonnel));
    QVERIFY(!main.Page(CMainWidget::PageDevManage));
    // A page the user may open switches over, with its tab.
    main.slot_ChangePage(4);
    QVERIFY(main.Page(CMainWidget::PageBusiness));
    QCOMPARE(main.CurrentCenterPage(), main.Page(CMainWidget::PageBusiness));
    QCOMPARE(main.CurrentTabButton(), main.tabpage_BusinessManage);
    QVERIFY(!main.tabpage_Monitor->isChecked());
    main.slot_ChangePage(0);
    QCOMPARE(main.CurrentCenterPage(), live);
    // The key menu offers the password change to the administrator only.
    QAction change;
    change.setData(CMainWidget::MENU_CHANGE_PASSWORD);
    main.slot_ButtonClick(&change); // no box opens for this user (a box would block here)
}

void MainWidgetTest::logoutRestarts()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    installation.Configure({{"Login/AutoLogin", true}});
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QAction logout;
    logout.setData(CMainWidget::MENU_LOGOUT);
    {
        ModalAnswerer cancel(false);
        main.slot_ButtonClick(&logout);
        QCOMPARE(cancel.Texts().size(), 1);
    }
    // Cancelled: still running, automatic login still on.
    QVERIFY(main.isVisible());
    QCOMPARE(QSettings(installation.ConfigPath(), QSettings::IniFormat).value("Login/AutoLogin").toBool(),
             true);
    ModalAnswerer ok(true);
    QTimer::singleShot(0, &main, [&] { main.slot_ButtonClick(&logout); });
    const int code = QApplication::exec(); // the application's event loop, left by the log-out
    QCOMPARE(code, int(CMainWidget::MAIN_EXIT_RESTART));
    QCOMPARE(ok.Texts().size(), 1); // one question only
    QVERIFY(!main.isVisible());
    // The copy started again waits at the login dialog.
    QCOMPARE(QSettings(installation.ConfigPath(), QSettings::IniFormat).value("Login/AutoLogin").toBool(),
             false);
}

void MainWidgetTest::aCloseEndsWhateverWaitsForAnAnswer_data()
{
    QTest::addColumn<QString>("open"); // the modal window's class, or empty: a box told meanwhile
    QTest::newRow("screen locked") << "LockDlg";
    QTest::newRow("a question") << "TipsDlg";
    QTest::newRow("a dialog") << "QDialog";
    QTest::newRow("a box told as the close runs") << "";
}

// A quit signal comes while a modal window waits for the operator, or a box told by a burst (with
// its operator-log line) is on its way: the window ends unanswered, the box goes to the operator log
// instead, once beside the burst's own line, and the event loop ends with the close.
void MainWidgetTest::aCloseEndsWhateverWaitsForAnAnswer()
{
    QFETCH(QString, open);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    const QString told = QStringLiteral("Recording stopped in /records: 3 channels");
    int answer = -1;
    {
        CMainWidget main(nullptr, QuietOptions());
        main.show();
        QSignalSpy lines(&main, &CMainWidget::sig_InsertOperateInfo);
        const auto opener = [&]
        {
            if (open == QLatin1String("LockDlg"))
            {
                QAction lock;
                lock.setData(CMainWidget::MENU_LOCK_SCREEN);
                main.slot_ButtonClick(&lock);
            }
            else if (open == QLatin1String("TipsDlg"))
                answer = UiSeams::Ask(QStringLiteral("Tip.Are you sure to delete?"),
                                      QStringLiteral("System.Prompt"), false);
            else
            {
                QDialog dialog;
                answer = UiSeams::Exec(&dialog);
            }
        };
        const auto quit = [&]
        {
            if (open.isEmpty())
            {
                QMetaObject::invokeMethod(
                    &main, [told] { UiSeams::WarnText(told); }, Qt::QueuedConnection);
                AppMessage line;
                line.nParam2 = 10;
                CopyTextField(line.szText1, sizeof line.szText1, told);
                main.InsertOperateInfo(line);
            }
            main.slot_QuitBySignal(SIGTERM);
        };
        QTimer look;
        QObject::connect(&look, &QTimer::timeout,
                         [&]
                         {
                             const QWidget* modal = QApplication::activeModalWidget();
                             if (open.isEmpty() || (modal && modal->isVisible() &&
                                                    open == QLatin1String(modal->metaObject()->className())))
                             {
                                 look.stop();
                                 QTimer::singleShot(0, &main, quit);
                             }
                         });
        if (!open.isEmpty())
            QTimer::singleShot(0, &main, opener);
        look.start(10);
        bool held = false;
        QTimer::singleShot(10000, &main,
                           [&held]
                           {
                               held = true;
                               QCoreApplication::exit(1);
                           });
        const int code = QApplication::exec();
        QVERIFY2(!held, "the close was held");
        QCOMPARE(code, 0);
        QVERIFY(!main.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        int toldLines = 0;
        for (const QList<QVariant>& line : lines)
            toldLines += line.at(1).toString() == told;
        QCOMPARE(toldLines, open.isEmpty() ? 1 : 0);
        // Nobody was there: nothing was confirmed.
        if (open == QLatin1String("TipsDlg") || open == QLatin1String("QDialog"))
            QCOMPARE(answer, 0);
    }
    // A next login in the process asks again.
    QVERIFY(!UiSeams::Closing());
}

void MainWidgetTest::settingsPageBackupSignalIsConnectedOnce()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No such (signal|slot)")));
    {
        // Without the page's subsystem a placeholder stands in: nothing to connect, nothing warned.
        CMainWidget main(nullptr, QuietOptions());
        main.intPageSysManage(true);
        QVERIFY(main.Page(CMainWidget::PageSystem));
    }
    // The window's shut-down ends the data store: log in again for the second window.
    CDataCenter::GetInstance()->SetUserRoot(installation.UserRoot());
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    FakeSettingsPage* page = nullptr;
    CMainWidget::RegisterPageFactory(CMainWidget::PageSystem,
                                     [&page](CMainWidget* parent)
                                     {
                                         page = new FakeSettingsPage(parent);
                                         return page;
                                     });
    {
        CMainWidget main(nullptr, QuietOptions());
        main.intPageSysManage(true);
        main.slot_ChangePage(0);
        main.intPageSysManage(true); // shown again: still one connection
        QVERIFY(page);
        QCOMPARE(page->Listeners(), 1);
    }
    CMainWidget::RegisterPageFactory(CMainWidget::PageSystem, {});
}

void MainWidgetTest::versionBoxNamesTheProgramDruvetAndConfigure_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("outsideParts");
    QTest::newRow("program folder") << QStringLiteral(VISTREL_RUN_DIR "/bin") << true;
    QTest::newRow("without Druvet and Configure") << QStringLiteral("/nonexistent") << false;
}

// Each line is a file's name and its four version numbers: the program's own (the project's, set
// at start as main does), the backup program's and the configuration library's; a file that
// tells none has no line.
void MainWidgetTest::versionBoxNamesTheProgramDruvetAndConfigure()
{
    QFETCH(QString, folder);
    QFETCH(bool, outsideParts);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    QVERIFY(VistrelVersion().startsWith(QStringLiteral(VISTREL_PROJECT_VERSION)));
    QCOMPARE(VistrelVersion().split(QLatin1Char('.')).size(), 4);
    QCoreApplication::setApplicationVersion(VistrelVersion());
    CMainWidget::Options options = QuietOptions();
    options.backupProgram = folder + QStringLiteral("/Druvet");
    CMainWidget main(nullptr, options);
    const QString text = main.VersionText();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY2(text.startsWith(program + QLatin1Char('\t') + VistrelVersion() + QStringLiteral("\r\n")),
             qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("Druvet\t1.0.0.0\r\n")), outsideParts);
    QCOMPARE(text.contains(QStringLiteral("Configure\t1.0.0.0\r\n")), outsideParts);
    QCOMPARE(text.count(QStringLiteral("\r\n")), outsideParts ? 4 : 2);
    QVERIFY(text.endsWith(QStringLiteral("\r\n\tQt ") + QString::fromLatin1(qVersion())));
}

// Maximised or restored by the window manager, the window's own maximise button shows it; a
// minimise and restore leaves the button's own maximise alone.
void MainWidgetTest::maximiseButtonFollowsTheWindowManager()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(!main.maxBtn->isChecked());
    main.setWindowState(Qt::WindowMaximized);
    QVERIFY(main.maxBtn->isChecked());
    main.setWindowState(Qt::WindowNoState);
    QVERIFY(!main.maxBtn->isChecked());
    // Maximised by the window manager and restored with our button.
    main.setWindowState(Qt::WindowMaximized);
    main.maxBtn->click();
    QVERIFY(!main.maxBtn->isChecked());
    QVERIFY(!(main.windowState() & Qt::WindowMaximized));
    // Our own maximise survives a minimise.
    main.maxBtn->click();
    QVERIFY(main.maxBtn->isChecked());
    main.setWindowState(Qt::WindowMinimized);
    main.setWindowState(Qt::WindowNoState);
    QVERIFY(main.maxBtn->isChecked());
}

// The alarm pop-up is shown for every alarm, also when it is open already behind the main
// window, and leaves the keyboard with the window in use. (The headless platform makes every
// window active as it is first shown; whether a first show takes the keyboard is seen on a real X
// screen, in the small-screen end-to-end test.)
void MainWidgetTest::alarmPopUpComesToTheFrontOnEveryAlarm()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    QWidget* popup = nullptr;
    const auto unregister =
        qScopeGuard([] { CMainWidget::RegisterPageFactory(CMainWidget::PageAlarmVideo, {}); });
    CMainWidget::RegisterPageFactory(CMainWidget::PageAlarmVideo,
                                     [&popup](CMainWidget* parent)
                                     {
                                         popup = new QWidget(parent, Qt::Window);
                                         popup->resize(300, 200);
                                         return popup;
                                     });
    {
        CMainWidget main(nullptr, QuietOptions());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(popup);
        for (int alarm = 0; alarm < 2; ++alarm)
        {
            main.activateWindow();
            QTRY_VERIFY(main.isActiveWindow());
            main.ShowAlarmVideoDlg();
            QTRY_VERIFY(popup->isVisible());
            if (alarm > 0)
            {
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                QVERIFY2(main.isActiveWindow(), qPrintable(QStringLiteral("alarm %1").arg(alarm)));
            }
        }
    }
}

QTEST_MAIN(MainWidgetTest)
#include "tst_MainWidget.moc"
