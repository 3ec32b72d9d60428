// The main window: tabs and page handlers follow the user's rights, the clock synchronisation
// runs once a day, preview.xml round-trips, the recording stop at shut-down ends, and logging out
// restarts the program.
#include "MainWindowTestUtil.h"

#include "app/CPlayWndInfo.h"
#include "app/Startup.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"
#include "core/TextField.h"
#include "data/XmlFile.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "device/CConfigureHandle.h"
#include "tests/FileSizeLimit.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/PreviewFile.h"
#include "ui/mainwindow/TimeSync.h"
#include "ui/mainwindow/UiSeams.h"

#include <QAction>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextLayout>
#include <QThread>
#include <QToolButton>

#include <thread>

class MainWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void tabsFollowRights_data();
    void tabsFollowRights();
    void handlersCheckRights();
    void timeSync_data();
    void timeSync();
    void timeSyncPostsOncePerDay();
    void channelNameAnswersReachTheConfigurationHandle();
    void previewRoundTrip();
    void previewSaveCutShortKeepsThePreviousFile();
    void previewReading_data();
    void previewReading();
    void previewIsLeftAsItWasWhileTheTreeIsKeptAside();
    void savePreviewWritesOpenPanes();
    void loadPreviewReopensPanes_data();
    void loadPreviewReopensPanes();
    void closeWorkerStopsRecordings();
    void logoutRestarts();
    void settingsPageBackupSignalIsConnectedOnce();
    void versionBoxNamesTheProgramDruvetAndConfigure_data();
    void versionBoxNamesTheProgramDruvetAndConfigure();
    void maximiseButtonFollowsTheWindowManager();
    void alarmPopUpComesToTheFrontOnEveryAlarm();
    void updatedDeviceReconnectsOnlyWhenStored_data();
    void updatedDeviceReconnectsOnlyWhenStored();
    void keptAsideFileIsToldOnceTheWindowShows_data();
    void keptAsideFileIsToldOnceTheWindowShows();
    void fileKeptAsideOffTheGuiThreadIsToldOnce();
    void filesPastTheLastBoxAreCountedInOneMore();
    void devicesLeftOutOfUseAreToldOnceTheWindowShows();
    void logNotWrittenIsToldOncePerLogin();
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

void MainWidgetTest::timeSync_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QTime>("checkTime");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");
    const QDateTime monday(QDate(2026, 12, 14), QTime(3, 0, 5)); // a Monday
    const QDateTime tuesday(QDate(2026, 12, 15), QTime(3, 0, 5));
    QTest::newRow("switched on, no weekday") << 1 << QTime(3, 0) << monday << false;
    // Bit 0 switches it on; bit d allows ISO weekday d (Monday bit 1).
    QTest::newRow("Mondays, on a Monday") << 3 << QTime(3, 0) << monday << true;
    QTest::newRow("Mondays, on a Tuesday") << 3 << QTime(3, 0) << tuesday << false;
    QTest::newRow("Mondays, switched off") << 2 << QTime(3, 0) << monday << false;
    QTest::newRow("before the time") << 3 << QTime(3, 1) << monday << false;
    QTest::newRow("a late tick still syncs") << 3 << QTime(2, 0) << monday << true;
    QTest::newRow("Sunday") << ((1 << 7) | 1) << QTime(0, 0) << QDateTime(QDate(2026, 12, 20), QTime(0, 0))
                            << true;
}

void MainWidgetTest::timeSync()
{
    QFETCH(int, mask);
    QFETCH(QTime, checkTime);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    QDate last;
    QCOMPARE(TimeSyncDue(mask, checkTime, now, last), due);
    // Once a day only.
    QVERIFY(!TimeSyncDue(mask, checkTime, now.addSecs(1), last));
    QCOMPARE(last.isValid(), due);
}

void MainWidgetTest::timeSyncPostsOncePerDay()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CDataCenter::GetInstance()->Settings().TimeCheck.DayMask = 0xFF;
    CDataCenter::GetInstance()->Settings().TimeCheck.CheckTime = QTime(1, 0);
    CMainWidget main(nullptr, QuietOptions());
    QList<AppMessage> posted;
    main.Pump().SetCommandSink([&](const AppMessage& msg) { posted << msg; });
    const QDateTime morning(QDate(2026, 12, 14), QTime(1, 0, 0));
    // No device holds a login handle here: nothing to post, and the day counts as done.
    QCOMPARE(main.CheckTimeSync(morning), 0);
    QCOMPARE(main.CheckTimeSync(morning.addSecs(3600)), 0);
    QVERIFY(posted.isEmpty());
}

void MainWidgetTest::channelNameAnswersReachTheConfigurationHandle()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    main.Pump().SetCommandSink([](const AppMessage&) {});
    QSignalSpy refreshed(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_RefreshChannelName);
    QSignalSpy failed(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_GetChannelNameResult);
    for (int result : {0, -1})
    {
        AppMessage request;
        request.nCode = MSG_GET_CHANNEL_NAME;
        request.nKind = MSG_KIND_REQUEST;
        request.nDeviceId = 7;
        main.PostMessage(request);
        AppMessage answer = request;
        answer.nKind = MSG_KIND_RESPONSE;
        answer.nResult = result;
        main.Pump().DispatchMessage(answer);
    }
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.first().first().toLongLong(), 7);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toInt(), -1);
}

void MainWidgetTest::previewRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preview.xml");
    PreviewState state;
    state.ScreenNumber = 4;
    state.bProj = true;
    state.ProjName = QString::fromUtf8("Nacht-Rundgang ü");
    state.Panes = {{1, 1, 4000000000u, 2, 1, 1}, {3, 2, 9, 0, 1, 0}};
    QVERIFY(PreviewFile::Save(path, state));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    QVERIFY(xml.contains("DevID=\"4000000000\""));
    QVERIFY(xml.contains("ShowType=\"0\""));
    PreviewState back;
    QVERIFY(PreviewFile::Load(path, back));
    QCOMPARE(back.ScreenNumber, 4);
    QVERIFY(back.bProj);
    QCOMPARE(back.ProjName, state.ProjName);
    QCOMPARE(back.Panes.size(), 2);
    QCOMPARE(back.Panes.at(0).DevID, 4000000000u);
    QCOMPARE(back.Panes.at(1).WndNo, 3);
    QCOMPARE(back.Panes.at(1).RealPlayType, 2);
}

void MainWidgetTest::previewSaveCutShortKeepsThePreviousFile()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preview.xml");
    PreviewState state;
    state.ScreenNumber = 4;
    state.Panes = {{1, 1, 9, 2, 1, 0}};
    QVERIFY(PreviewFile::Save(path, state));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    for (int i = 0; i < 40; ++i)
        state.Panes.append(PreviewPane{i, 0, 10u + i, 0, 1, 0});
    {
        // The disk fills up part-way through the save.
        FileSizeLimit limit(before.size() / 2);
        QVERIFY(!PreviewFile::Save(path, state));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void MainWidgetTest::previewReading_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("panes");
    QTest::addColumn<bool>("plan");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview>";
    const QByteArray wnd =
        "<Wnd WndNo=\"%1\" RealPlayType=\"1\" DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"1\" />";
    QByteArray six;
    for (int i = 0; i < 6; ++i)
        six += QByteArray(wnd).replace("%1", QByteArray::number(i));
    QTest::newRow("six panes, four counted")
        << head + "<monitor ScreenNumber=\"4\" bProj=\"0\">" + six + "</monitor></preview>" << true << 4
        << false;
    QTest::newRow("plan without a name")
        << head + "<monitor ScreenNumber=\"1\" bProj=\"1\" ProjName=\"\">" + six + "</monitor></preview>"
        << true << 1 << false;
    QTest::newRow("pane out of range, not playing")
        << head + "<monitor ScreenNumber=\"4\"><Wnd WndNo=\"75\" "
                  "RealPlayType=\"1\" DevID=\"5\" ChannelNo=\"0\" "
                  "PlayStatus=\"1\" /><Wnd WndNo=\"1\" RealPlayType=\"1\" "
                  "DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"2\" /><Wnd "
                  "WndNo=\"2\" DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"1\" "
                  "/></monitor></preview>"
        << true << 0 << false;
    QTest::newRow("no ScreenNumber") << head + "<monitor /></preview>" << false << 0 << false;
    QTest::newRow("does not parse") << QByteArray("<preview><monitor") << false << 0 << false;
    // Each ends with the lead byte of a multi-byte character inside a name.
    for (const char* name : {"preview-1.xml", "preview-2.xml", "preview-3.xml"})
    {
        QFile fixture(QStringLiteral(VISTREL_TEST_FIXTURES "/data/xml-multibyte-tail/") +
                      QLatin1String(name));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow(name) << fixture.readAll() << false << 0 << false;
    }
}

void MainWidgetTest::previewReading()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, read);
    QFETCH(int, panes);
    QFETCH(bool, plan);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preview.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    PreviewState state;
    QCOMPARE(PreviewFile::Load(path, state), read);
    QCOMPARE(state.Panes.size(), panes);
    QCOMPARE(state.bProj, plan);
    const QByteArray tag(QTest::currentDataTag());
    const QStringList keptAs =
        QDir(dir.path()).entryList({QStringLiteral("preview.xml.broken-*")}, QDir::Files | QDir::Hidden);
    int told = 0;
    for (const KeptAsideFiles::Entry& entry : KeptAsideFiles::TakeUntold())
        told += entry.path == path ? 1 : 0;
    // A pane out of range is left out and told by a main window, which this test has none of.
    const QList<LeftOutEntries::File> leftOut = LeftOutEntries::TakeUntold();
    QCOMPARE(leftOut.size(), tag == "pane out of range, not playing" ? 1 : 0);
    QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
    if (tag == "does not parse" || tag.startsWith("preview-"))
    {
        // Kept aside as every store file, and told once: read no more at the next start.
        QCOMPARE(keptAs.size(), 1);
        QVERIFY(!QFile::exists(path));
        QFile kept(dir.filePath(keptAs.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), xml);
        QCOMPARE(told, 1);
    }
    else
    {
        QVERIFY(keptAs.isEmpty());
        QCOMPARE(told, 0);
    }
}

// While the device tree is kept aside no pane can open; the panes of the last run stay in
// preview.xml for the start that has the tree again.
void MainWidgetTest::previewIsLeftAsItWasWhileTheTreeIsKeptAside()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    const QString folder = installation.UserRoot() + QStringLiteral("/admin");
    {
        QFile tree(folder + QStringLiteral("/data.xml"));
        QVERIFY(tree.open(QIODevice::WriteOnly));
        tree.write("<OrgInfo><Org ID=\"1\"");
    }
    PreviewState last;
    last.ScreenNumber = 4;
    last.Panes = {{2, 1, 7u, 3, 1, 0}};
    const QString preview = folder + QStringLiteral("/preview.xml");
    QVERIFY(PreviewFile::Save(preview, last));
    QFile before(preview);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();

    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/data.xml"))); // kept aside
    KeptAsideFiles::TakeUntold();
    CDataCenter::GetInstance()->Settings().Basic.RecoverPreview = true;
    CMainWidget main(nullptr, QuietOptions());
    main.SavePreview();
    QFile after(preview);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), saved);
}

void MainWidgetTest::savePreviewWritesOpenPanes()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    CAppContext* context = CAppContext::GetInstance();
    const QString path = CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/preview.xml");
    context->m_panesPerPage.store(4);
    CPlayWndInfo* one = context->LivePane(1);
    CPlayWndInfo* two = context->LivePane(2);
    CPlayWndInfo* three = context->LivePane(3);
    one->nPlayType = 1;
    one->nPlayStatus = 1;
    one->nDevID = 5;
    one->nChannel = 2;
    // Panes 2 and 3 show one channel as a linked pair: only the primary is written.
    two->nPlayType = 1;
    two->nPlayStatus = 1;
    two->pLinked = three;
    two->bLinkFirst = false;
    three->nPlayType = 1;
    three->nPlayStatus = 1;
    three->nDevID = 6;
    three->pLinked = two;
    three->bLinkFirst = true;
    context->LivePane(5)->nPlayType = 1; // beyond the layout's four panes

    CDataCenter::GetInstance()->Settings().Basic.RecoverPreview = false;
    main.SavePreview();
    QVERIFY(!QFile::exists(path)); // switched off: nothing written

    CDataCenter::GetInstance()->Settings().Basic.RecoverPreview = true;
    main.SavePreview();
    PreviewState state;
    QVERIFY(PreviewFile::Load(path, state));
    QCOMPARE(state.ScreenNumber, 4);
    QCOMPARE(state.Panes.size(), 2);
    QCOMPARE(state.Panes.at(0).WndNo, 1);
    QCOMPARE(state.Panes.at(0).DevID, 5u);
    QCOMPARE(state.Panes.at(0).ChannelNo, 2);
    QCOMPARE(state.Panes.at(1).WndNo, 3);
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        context->LivePane(i)->Reset();
    context->m_panesPerPage.store(0);
}

void MainWidgetTest::loadPreviewReopensPanes_data()
{
    QTest::addColumn<bool>("recover");
    QTest::newRow("recover on") << true;
    QTest::newRow("recover off") << false;
}

void MainWidgetTest::loadPreviewReopensPanes()
{
    QFETCH(bool, recover);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo area;
    CopyTextField(area.Name, QStringLiteral("Area"));
    const int areaId = data->AddGroup(area);
    QVERIFY(areaId > 0);
    DEVICE_INFO dev;
    CopyTextField(dev.DevName, QStringLiteral("Gate"));
    CopyTextField(dev.Adress, QStringLiteral("192.0.2.10"));
    dev.Port = 8000;
    dev.TotalChannel = 4;
    dev.OrgID = areaId;
    const int devId = data->AddDevice(&dev, 1);
    QVERIFY(devId > 0);
    data->Settings().Basic.RecoverPreview = recover;
    PreviewState saved;
    saved.ScreenNumber = 4;
    saved.Panes = {{2, 1, quint32(devId), 3, 1, 0}, {3, 1, quint32(devId + 100), 0, 1, 0}}; // second: gone
    QVERIFY(PreviewFile::Save(data->UserFolder() + QStringLiteral("/preview.xml"), saved));

    CMainWidget main(nullptr, QuietOptions());
    QList<AppMessage> posted;
    main.Pump().SetCommandSink([&](const AppMessage& msg) { posted << msg; });
    QSignalSpy messages(&main, &CMainWidget::sig_SetWndMessage);
    QSignalSpy reconnect(&main, &CMainWidget::sig_startReconnectTimer);
    main.LoadPreview();
    int logins = 0;
    for (const AppMessage& msg : std::as_const(posted))
    {
        QCOMPARE(msg.nCode, int(MSG_QUEUE_LOGIN));
        QCOMPARE(msg.nDeviceId, devId);
        ++logins;
    }
    CAppContext* context = CAppContext::GetInstance();
    if (recover)
    {
        QCOMPARE(logins, 2); // the restored pane's device, then every device
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toInt(), 2);
        QCOMPARE(reconnect.count(), 1);
        const CPlayWndInfo* pane = context->LivePane(2);
        QCOMPARE(pane->nDevID, devId);
        QCOMPARE(pane->nChannel, 3);
        QCOMPARE(pane->nPlayStatus, 1);
        QVERIFY(pane->bReopen);
        QCOMPARE(context->LivePane(3)->nDevID, 0); // its device is gone
    }
    else
    {
        QCOMPARE(logins, 1); // every device is still queued for login
        QCOMPARE(messages.count(), 0);
        QCOMPARE(context->LivePane(2)->nDevID, 0);
    }
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        context->LivePane(i)->Reset();
}

void MainWidgetTest::closeWorkerStopsRecordings()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    CDataCenter* data = CDataCenter::GetInstance();
    QMutex mutex;
    QList<AppMessage> stops;
    // The live side stops one channel per request; the second pass finds nothing left.
    main.Pump().SetCommandSink(
        [&](const AppMessage& msg)
        {
            QMutexLocker lock(&mutex);
            stops << msg;
            data->SetChannelRecording(QStringLiteral("%1:%2").arg(msg.nDeviceId).arg(msg.nParam1), false);
        });
    // Nothing recording: no request.
    main.RunCloseWorker();
    QVERIFY(stops.isEmpty());
    data->SetChannelRecording(QStringLiteral("3:1"), true);
    data->SetChannelRecording(QStringLiteral("4:0"), true);
    data->SetChannelRecording(QStringLiteral("5:0"), false);
    main.RunCloseWorker();
    QCOMPARE(stops.size(), 2);
    for (const AppMessage& msg : std::as_const(stops))
    {
        QCOMPARE(msg.nCode, int(MSG_STOP_RECORD));
        QCOMPARE(msg.nKind, int(MSG_KIND_REQUEST));
    }
    QVERIFY(!data->IsChannelRecording(QStringLiteral("3:1")));
    QVERIFY(!data->IsChannelRecording(QStringLiteral("4:0")));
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
    // Cancelled: still running, but automatic login is off already.
    QVERIFY(main.isVisible());
    QCOMPARE(QSettings(installation.ConfigPath(), QSettings::IniFormat).value("Login/AutoLogin").toBool(),
             false);
    ModalAnswerer ok(true);
    QTimer::singleShot(0, &main, [&] { main.slot_ButtonClick(&logout); });
    const int code = QApplication::exec(); // the application's event loop, left by the log-out
    QCOMPARE(code, int(CMainWidget::MAIN_EXIT_RESTART));
    QCOMPARE(ok.Texts().size(), 1); // one question only
    QVERIFY(!main.isVisible());
}

void MainWidgetTest::settingsPageBackupSignalIsConnectedOnce()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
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
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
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
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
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

// The alarm pop-up is brought to the front and made active for every alarm that shows it, also
// when it is open already behind the main window.
void MainWidgetTest::alarmPopUpComesToTheFrontOnEveryAlarm()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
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
            QTRY_VERIFY2(popup->isActiveWindow(), qPrintable(QStringLiteral("alarm %1").arg(alarm)));
        }
    }
}

void MainWidgetTest::updatedDeviceReconnectsOnlyWhenStored_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("plugin");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("reconnect");     // 205 posted
    QTest::addColumn<bool>("pluginChanged"); // the old session is ended through the live handle
    QTest::addColumn<bool>("configLogin");   // the device holds a configuration login as well
    QTest::newRow("new address") << true << "192.0.2.11" << 1 << 0 << true << false << true;
    QTest::newRow("address of another device") << true << "192.0.2.20" << 1 << -1 << false << false << true;
    QTest::newRow("new plugin") << true << "192.0.2.10" << 2 << 0 << false << true << true;
    QTest::newRow("new plugin, address taken") << true << "192.0.2.20" << 2 << -1 << false << false << true;
    QTest::newRow("new plugin, offline") << false << "192.0.2.10" << 2 << 0 << false << false << false;
    QTest::newRow("new plugin, configuration login only")
        << false << "192.0.2.10" << 2 << 0 << false << true << true;
}

void MainWidgetTest::updatedDeviceReconnectsOnlyWhenStored()
{
    QFETCH(bool, online);
    QFETCH(QString, address);
    QFETCH(int, plugin);
    QFETCH(int, result);
    QFETCH(bool, reconnect);
    QFETCH(bool, pluginChanged);
    QFETCH(bool, configLogin);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo area;
    CopyTextField(area.Name, QStringLiteral("Area"));
    const int areaId = data->AddGroup(area);
    QVERIFY(areaId > 0);
    int gate = 0;
    for (const char* where : {"192.0.2.10", "192.0.2.20"})
    {
        DEVICE_INFO dev;
        dev.OrgID = areaId;
        CopyTextField(dev.DevName, QString::fromLatin1(where));
        CopyTextField(dev.Adress, QString::fromLatin1(where));
        dev.Port = 8000;
        dev.DevFac = 1;
        dev.TotalChannel = 4;
        const int id = data->AddDevice(&dev, 1);
        QVERIFY(id > 0);
        gate = gate ? gate : id;
    }
    DEVICE_INFO* stored = data->GetDevice(gate);
    QVERIFY(stored);
    data->WriteDevice(stored,
                      [online, configLogin](DEVICE_INFO& d)
                      {
                          d.LoginHandle = online ? 77 : 0;
                          d.ConfigHandle = configLogin ? 88 : 0;
                      });
    DEVICE_INFO edited(*stored);
    stored->Release();
    CopyTextField(edited.Adress, address);
    edited.DevFac = plugin;

    CMainWidget main(nullptr, QuietOptions());
    QList<AppMessage> posted;
    main.Pump().SetCommandSink([&](const AppMessage& msg) { posted << msg; });
    QSignalSpy updated(&main, &CMainWidget::sig_UpdateDevice);
    QSignalSpy replugged(&main, &CMainWidget::sig_DevicePluginChanged);
    QCOMPARE(main.UpdateDevice(edited), result);
    QCOMPARE(updated.count(), result == 0 ? 1 : 0);
    int marks = 0;
    for (const AppMessage& msg : std::as_const(posted))
        marks += msg.nCode == MSG_MARK_DISCONNECTED && msg.nDeviceId == gate;
    QCOMPARE(marks, reconnect ? 1 : 0);
    QCOMPARE(replugged.count(), pluginChanged ? 1 : 0);
    if (pluginChanged)
    {
        // The old plugin's session: its handles and key.
        const QList<QVariant> args = replugged.first();
        QCOMPARE(args.at(0).toLongLong(), qint64(gate));
        QCOMPARE(args.at(1).toInt(), online ? 77 : 0);
        QCOMPARE(args.at(2).toInt(), configLogin ? 88 : 0);
        QCOMPARE(args.at(3).toInt(), 1);
    }
    DEVICE_INFO* after = data->GetDevice(gate);
    QVERIFY(after);
    QCOMPARE(after->DevFac, result == 0 ? plugin : 1);
    // The new plugin's record holds none of the old plugin's handles, from the moment it names it.
    const bool replaced = result == 0 && plugin != 1;
    QCOMPARE(after->LoginHandle, replaced || !online ? 0 : 77);
    QCOMPARE(after->ConfigHandle, replaced || !configLogin ? 0 : 88);
    after->Release();
}

namespace
{
// The texts of the kept-aside boxes, so that a test sees what fills their places.
const QByteArray kKeptAsideTexts = "Tip.The device list file was kept aside!=devices %1 kept as %2\n"
                                   "Tip.The device list file holds too many channels!=devices %1 past %3 "
                                   "channels kept as %2\n"
                                   "Tip.The monitoring plan file was kept aside!=plans %1 kept as %2\n"
                                   "Tip.The TV wall file was kept aside!=wall %1 kept as %2\n"
                                   "Tip.The map file was kept aside!=map %1 kept as %2\n"
                                   "Tip.A file was kept aside!=file %1 kept as %2\n"
                                   "Tip.More files were kept aside!=%1 more, see %2\n"
                                   "Tip.Entries of a file were left out!=left out of %1: %2\n";

// The names a file was kept aside as, in its folder.
QStringList KeptAs(const QString& path)
{
    const QFileInfo file(path);
    return file.dir().entryList({file.fileName() + QStringLiteral(".broken-*")},
                                QDir::AllEntries | QDir::System);
}

// The text as the operator reads it: the box may break the name a file was kept as after its
// hyphens, at zero-width spaces.
QString Visible(const QString& text)
{
    return QString(text).remove(QChar(0x200B));
}

// Every line of the label, wrapped as the label wraps it, fits its width: nothing is cut.
bool LinesFit(const QLabel& label)
{
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool fit = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        line.setLineWidth(label.width());
        fit = fit && line.naturalTextWidth() <= label.width();
    }
    layout.endLayout();
    return fit;
}

// Records every box asked for, and the thread it was asked on, while it lives.
class AskedBoxes
{
public:
    AskedBoxes()
    {
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& question)
            {
                m_asked << question;
                m_offGuiThread |= QThread::currentThread() != qApp->thread();
                return 1;
            });
    }
    ~AskedBoxes() { UiSeams::ResetHooks(); }
    const QList<UiSeams::Question>& Asked() const { return m_asked; }
    bool OffGuiThread() const { return m_offGuiThread; }

private:
    QList<UiSeams::Question> m_asked;
    bool m_offGuiThread = false;
};
} // namespace

// A store file that cannot be read, or a device tree of more channels than a tree may hold, is kept
// aside at login; once the window shows, the operator is told so, once, by its folder and name, by
// the name it was kept as and, for the tree, by the bound it passed.
void MainWidgetTest::keptAsideFileIsToldOnceTheWindowShows_data()
{
    QTest::addColumn<QString>("file"); // in the user's folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    const QByteArray broken = "<Root Attribute=\"1\"";
    QTest::newRow("device list") << "data.xml" << broken << "Tip.The device list file was kept aside!"
                                 << "devices admin/data.xml kept as data.xml.broken-";
    // Read whole, but one channel past what a tree may hold: told by the bound it passed.
    QByteArray pastBound =
        "<GlobalID ID=\"1\" />\n<OrgInfo><Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" /></OrgInfo>\n"
        "<DeviceInfo>\n";
    for (qint64 id = 2, channels = kMaxChannelsPerTree + 1; channels > 0;
         ++id, channels -= kMaxChannelsPerDevice)
    {
        pastBound += "<Device ID=\"" + QByteArray::number(id) +
                     "\" bIp=\"0\" Adress=\"10.1.0.1\" Port=\"8000\" TotalChannel=\"" +
                     QByteArray::number(qMin<qint64>(channels, kMaxChannelsPerDevice)) +
                     "\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"4\" OrgID=\"1\" />\n";
    }
    pastBound += "</DeviceInfo>\n";
    QTest::newRow("device list past the channel bound")
        << "data.xml" << pastBound << "Tip.The device list file holds too many channels!"
        << "devices admin/data.xml past 1,000,000 channels kept as data.xml.broken-";
    QTest::newRow("monitoring plans")
        << "MonitorScheme.xml" << broken << "Tip.The monitoring plan file was kept aside!"
        << "plans admin/MonitorScheme.xml kept as MonitorScheme.xml.broken-";
    QTest::newRow("TV wall") << "TVWall.xml" << broken << "Tip.The TV wall file was kept aside!"
                             << "wall admin/TVWall.xml kept as TVWall.xml.broken-";
    QTest::newRow("map") << "maps/map.info" << broken << "Tip.The map file was kept aside!"
                         << "map maps/map.info kept as map.info.broken-";
    QTest::newRow("alarm linkage") << "alarmlink.xml" << broken << "Tip.A file was kept aside!"
                                   << "file admin/alarmlink.xml kept as alarmlink.xml.broken-";
}

void MainWidgetTest::keptAsideFileIsToldOnceTheWindowShows()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    const QString path = installation.UserRoot() + QStringLiteral("/admin/") + file;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
    }
    KeptAsideFiles::TakeUntold(); // what earlier tests of this program kept aside
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    if (QFile::exists(path)) // a file the pages read, not the login
    {
        TiXmlDocument doc;
        QCOMPARE(XmlFile::Load(doc, path.toUtf8().constData(), XmlFile::kDeviceTree), XmlFile::kFileError);
    }
    const QStringList keptAs = KeptAs(path);
    QCOMPARE(keptAs.size(), 1);

    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    QCoreApplication::processEvents();
    QVERIFY(boxes.Asked().isEmpty()); // not before there is a window to tell it over
    main.show();
    QTRY_COMPARE(boxes.Asked().size(), 1);
    const UiSeams::Question told = boxes.Asked().first();
    QCOMPARE(told.textKey, key);
    QCOMPARE(told.titleKey, QStringLiteral("System.Prompt"));
    QVERIFY(told.hideCancel);
    QVERIFY2(Visible(told.text).startsWith(shown), qPrintable(told.text));
    QCOMPARE(Visible(told.text), shown.section(QLatin1Char(' '), 0, -2) + QLatin1Char(' ') + keptAs.first());
    // The box shows all of it, the long name it was kept as too.
    TipsDlg box;
    box.Prepare(told.text, QString(), true, TipsDlg::IconWarning);
    QVERIFY2(LinesFit(*box.m_Tips), qPrintable(told.text));
    // Once: showing the window again tells nothing more.
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// A file kept aside by a reader on another thread while the window is up is told on the GUI
// thread, once.
void MainWidgetTest::fileKeptAsideOffTheGuiThreadIsToldOnce()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    KeptAsideFiles::TakeUntold();
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCoreApplication::processEvents();
    QVERIFY(boxes.Asked().isEmpty());

    const QString path = installation.UserRoot() + QStringLiteral("/admin/TVWall.xml");
    {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<TVWALL WIDTH=");
    }
    int result = 0;
    std::thread reader(
        [&path, &result]
        {
            TiXmlDocument doc;
            result = XmlFile::Load(doc, path.toUtf8().constData(), XmlFile::kDeviceTree);
        });
    reader.join();
    QCOMPARE(result, XmlFile::kFileError);
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.The TV wall file was kept aside!"));
    QCOMPARE(Visible(boxes.Asked().first().text),
             QStringLiteral("wall admin/TVWall.xml kept as ") + KeptAs(path).value(0, QStringLiteral("?")));
    QVERIFY(!boxes.OffGuiThread());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// More files kept aside at once than the record holds: each one it holds gets its box, and one last
// box tells how many more there were and where the log that names them is.
void MainWidgetTest::filesPastTheLastBoxAreCountedInOneMore()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    KeptAsideFiles::TakeUntold();
    KeptAsideFiles::TakeNotListed();
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    constexpr int kMore = 3;
    for (int i = 0; i < KeptAsideFiles::kMaxUntold + kMore; ++i)
    {
        const QString path = installation.UserRoot() + QStringLiteral("/admin/f%1.xml").arg(i);
        KeptAsideFiles::Note(path, path + QStringLiteral(".broken-1"));
    }
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QTRY_COMPARE(boxes.Asked().size(), KeptAsideFiles::kMaxUntold + 1);
    QCOMPARE(boxes.Asked().at(KeptAsideFiles::kMaxUntold - 1).text,
             QStringLiteral("file admin/f%1.xml kept as f%1.xml.broken-\u200B1")
                 .arg(KeptAsideFiles::kMaxUntold - 1));
    const UiSeams::Question last = boxes.Asked().last();
    QCOMPARE(last.textKey, QStringLiteral("Tip.More files were kept aside!"));
    QCOMPARE(last.text, QStringLiteral("%1 more, see %2").arg(kMore).arg(KeptAsideFiles::LogPlace()));
    QVERIFY(!KeptAsideFiles::LogPlace().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), KeptAsideFiles::kMaxUntold + 1);
}

// A device tree read with devices whose numbers no device can have: the tree is not kept aside, and
// once the window shows the operator is told, once, which devices of which file are left out and
// by what numbers, as the file holds them.
void MainWidgetTest::devicesLeftOutOfUseAreToldOnceTheWindowShows()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    const QString path = installation.UserRoot() + QStringLiteral("/admin/data.xml");
    {
        QFile tree(path);
        QVERIFY(tree.open(QIODevice::WriteOnly));
        tree.write("<GlobalID ID=\"5\" />\n<OrgInfo><Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" /></OrgInfo>\n"
                   "<DeviceInfo>\n"
                   "<Device ID=\"2\" bIp=\"0\" DevName=\"Hall\" Adress=\"10.0.0.2\" Port=\"8000\" "
                   "TotalChannel=\"2147483647\" DigitChannel=\"0\" AlarmChannel=\"-1\" DevFac=\"1\" "
                   "DevType=\"1\" OrgID=\"1\" />\n"
                   "<Device ID=\"3\" bIp=\"0\" DevName=\"Gate\" Adress=\"10.0.0.3\" Port=\"8000\" "
                   "TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" "
                   "OrgID=\"1\" />\n"
                   "</DeviceInfo>\n");
    }
    KeptAsideFiles::TakeUntold();
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    QVERIFY(KeptAs(path).isEmpty());
    QCOMPARE(CDataCenter::GetInstance()->DeviceIds().size(), 2);

    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.Entries of a file were left out!"));
    QCOMPARE(boxes.Asked().first().text,
             QStringLiteral("left out of admin/data.xml: Hall (ID 2): TotalChannel=\"2147483647\" "
                            "AlarmChannel=\"-1\""));
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// Rows the log database refuses (the disk has no room) while the window is up: the operator is told
// once, with the file and the reason, a second refused row tells nothing more, and once there is
// room the next alarm and operator rows are written.
void MainWidgetTest::logNotWrittenIsToldOncePerLogin()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, "Tip.The log is not written: no room!=log %1 has no room\n"
                                   "Tip.The log is not written: read-only!=log %1 read-only\n"
                                   "Tip.The log is not written!=log %1 refused: %2\n");
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CProcessInfoDb* log = CDataCenter::GetInstance()->LogDatabase();
    QVERIFY(log->IsOpen());
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCoreApplication::processEvents();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        FileSizeLimit full(1);
        QVERIFY(!log->InsertOperation(now, "refused"));
    }
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.The log is not written: no room!"));
    QCOMPARE(boxes.Asked().first().text,
             QStringLiteral("log %1 has no room")
                 .arg(installation.UserRoot() + QStringLiteral("/ProcessInfo.db")));
    QVERIFY(boxes.Asked().first().hideCancel);
    {
        FileSizeLimit full(1);
        QVERIFY(!log->InsertAlarm(AlarmLogRow{1, 0, 0, now}));
    }
    QCoreApplication::processEvents();
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
    QVERIFY(log->InsertAlarm(AlarmLogRow{1, 0, 0, now}));
    QVERIFY(log->InsertOperation(now, "written again"));
    std::vector<OperationLogRow> lines;
    QCOMPARE(log->QueryOperations(QString(), now, now + 1, lines, 10), 1);
    QCOMPARE(lines.front().text, QByteArray("written again"));
}

QTEST_MAIN(MainWidgetTest)
#include "tst_MainWidget.moc"
