// preview.xml, the panes open at exit: it round-trips, a save cut short keeps the previous file, a
// file that cannot be read whole is kept aside, and the main window writes the open panes and reopens
// them at the next login, with the monitoring plan that ran; what the start does not reopen, the exit
// writes back.
#include "MainWindowTestUtil.h"

#include "app/CPlayWndInfo.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"
#include "data/XMLMonitorScheme.h"
#include "device/CProjectCommandHandler.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/XmlFileEdits.h"
#include "tests/common/XmlOutline.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/PreviewFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
// Two panes as the exit writes them.
const QByteArray kTwoPanes = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview>\n"
                             "    <monitor ScreenNumber=\"4\" bProj=\"0\" ProjName=\"\">\n"
                             "        <Wnd WndNo=\"1\" RealPlayType=\"1\" DevID=\"5\" ChannelNo=\"2\" "
                             "PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" />\n"
                             "        <Wnd WndNo=\"3\" RealPlayType=\"2\" DevID=\"9\" ChannelNo=\"0\" "
                             "PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"1\" />\n"
                             "    </monitor>\n</preview>\n";

// Device 2 has 4 channels, device 3 one; no other device is in the tree.
const QByteArray kTwoDevices =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"10\" />\n<OrgInfo>"
    "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\" /></OrgInfo>\n<DeviceInfo>"
    "<Device ID=\"2\" bIp=\"0\" MAC=\"\" DevName=\"Hall\" Adress=\"10.0.0.2\" Port=\"8000\" "
    "UserName=\"admin\" PassWord=\"x\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" "
    "DevFac=\"1\" DevType=\"1\" OrgID=\"1\" />"
    "<Device ID=\"3\" bIp=\"0\" MAC=\"\" DevName=\"Gate\" Adress=\"10.0.0.3\" Port=\"8000\" "
    "UserName=\"admin\" PassWord=\"x\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" "
    "DevFac=\"1\" DevType=\"1\" OrgID=\"1\" /></DeviceInfo>\n";

// The open live panes as "WndNo DevID ChannelNo RealPlayType NerverFocus".
QStringList OpenPanes()
{
    QStringList panes;
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        const CPlayWndInfo* pane = context->LivePane(i);
        if (pane->nPlayType == 1)
            panes << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(pane->nWndNo)
                         .arg(pane->nDevID)
                         .arg(pane->nChannel)
                         .arg(pane->nRealPlayType)
                         .arg(pane->nNeverFocus);
    }
    return panes;
}

// A start of the administrator that reopens the panes of preview.xml, and its exit, which writes it
// again and releases the store as the program's end does; the panes the start opened.
QStringList StartAndExit(const TestInstallation& installation)
{
    CDataCenter::GetInstance()->SetUserRoot(installation.UserRoot());
    if (!TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")))
        return {QStringLiteral("no login")};
    CDataCenter* data = CDataCenter::GetInstance();
    if (data->DeviceIds().size() != 2)
        return {QStringLiteral("not the two devices")};
    {
        // The plan the first fixture ran: one window on the channel its first pane shows.
        QMutexLocker lock(&data->MonitorSchemeLock());
        XMLTask* task = data->MonitorScheme()->CreateTask("Rounds", 1);
        if (!task || task->CreateWindows(1) != 0)
            return {QStringLiteral("no plan")};
        task->GetWindow(0)->AddChannel(2, 3, 1, 1, -1);
    }
    data->Settings().Basic.RecoverPreview = true;
    QStringList opened;
    {
        CMainWidget main(nullptr, QuietOptions());
        main.Pump().SetCommandSink([](const AppMessage&) {});
        CProjectCommandHandler::GetInstance()->SetLiveOperations([](int, int, int, int, int, int) {},
                                                                 [](int, int, bool) {});
        main.LoadPreview();
        opened = OpenPanes();
        main.SavePreview();
        CProjectCommandHandler::GetInstance()->StopTask();
        CProjectCommandHandler::ReleaseInstance();
    }
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        context->LivePane(i)->Reset();
    context->m_panesPerPage.store(0);
    return opened;
}
} // namespace

class PreviewFileTest : public QObject
{
    Q_OBJECT

private slots:
    void previewRoundTrip();
    void planNameOfBytesThatAreNoTextComesBackTheSame();
    void previewSaveCutShortKeepsThePreviousFile();
    void previewReading_data();
    void previewReading();
    void editedFileIsReadWholeOrKeptAside_data();
    void editedFileIsReadWholeOrKeptAside();
    void previewIsLeftAsItWasWhileTheTreeIsKeptAside_data();
    void previewIsLeftAsItWasWhileTheTreeIsKeptAside();
    void savePreviewWritesOpenPanes();
    void loadPreviewReopensPanes_data();
    void loadPreviewReopensPanes();
    void loadPreviewRestartsThePlanThatRan_data();
    void loadPreviewRestartsThePlanThatRan();
    void exitWritesBackWhatTheStartDidNotReopen_data();
    void exitWritesBackWhatTheStartDidNotReopen();
};

void PreviewFileTest::previewRoundTrip()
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

// A plan name the file holds as bytes that are no UTF-8, longer than a name is kept: what the start
// read, the exit writes, and the next start reads the same name again.
void PreviewFileTest::planNameOfBytesThatAreNoTextComesBackTheSame()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preview.xml");
    QVERIFY(FixtureTree::WriteFile(
        path, "<preview><monitor ScreenNumber=\"1\" bProj=\"1\" ProjName=\"Night " + QByteArray(200, '\xFF') +
                  "\"><Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"5\" "
                  "ChannelNo=\"0\" PlayStatus=\"1\" /></monitor></preview>"));
    PreviewState first;
    QVERIFY(PreviewFile::Load(path, first));
    QVERIFY(first.bProj);
    QVERIFY(first.ProjName.toUtf8().size() <= PreviewFile::kMaxPlanNameBytes);
    QVERIFY(PreviewFile::Save(path, first));
    PreviewState again;
    QVERIFY(PreviewFile::Load(path, again));
    QCOMPARE(again.ProjName, first.ProjName);
}

void PreviewFileTest::previewSaveCutShortKeepsThePreviousFile()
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

void PreviewFileTest::previewReading_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("panes");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<bool>("keptAside");
    QTest::addColumn<bool>("leftOut"); // entries noted as left out
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview>";
    const QByteArray wnd =
        "<Wnd WndNo=\"%1\" RealPlayType=\"1\" DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"1\" />";
    QByteArray six;
    for (int i = 0; i < 6; ++i)
        six += QByteArray(wnd).replace("%1", QByteArray::number(i));
    QTest::newRow("six panes, four counted")
        << head + "<monitor ScreenNumber=\"4\" bProj=\"0\">" + six + "</monitor></preview>" << true << 4
        << false << false << false;
    QTest::newRow("plan without a name")
        << head + "<monitor ScreenNumber=\"1\" bProj=\"1\" ProjName=\"\">" + six + "</monitor></preview>"
        << true << 1 << false << false << false;
    QTest::newRow("pane out of range, not playing")
        << head + "<monitor ScreenNumber=\"4\"><Wnd WndNo=\"75\" "
                  "RealPlayType=\"1\" DevID=\"5\" ChannelNo=\"0\" "
                  "PlayStatus=\"1\" /><Wnd WndNo=\"1\" RealPlayType=\"1\" "
                  "DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"2\" /><Wnd "
                  "WndNo=\"2\" DevID=\"5\" ChannelNo=\"0\" PlayStatus=\"1\" "
                  "/></monitor></preview>"
        << true << 0 << false << false << true;
    QTest::newRow("no ScreenNumber") << head + "<monitor /></preview>" << false << 0 << false << true
                                     << false;
    // No layout has so many panes, or fewer than none: none of the file's is read.
    for (const char* screens : {"76", "-1", "2147483648"})
    {
        QTest::newRow(qPrintable(QStringLiteral("ScreenNumber %1").arg(QLatin1String(screens))))
            << head + "<monitor ScreenNumber=\"" + screens + "\">" + six + "</monitor></preview>" << false
            << 0 << false << true << false;
    }
    QTest::newRow("does not parse") << QByteArray("<preview><monitor") << false << 0 << false << true
                                    << false;
    // What the exit would not write back as it was read: an entry whose bytes read otherwise once
    // written, or entries that, with every pane of the largest layout open, pass what a file of its
    // kind may hold.
    {
        QFile fixture(
            QStringLiteral(VISTREL_TEST_FIXTURES "/mainwindow/preview-entry-printed-otherwise.xml"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow("entry written back otherwise")
            << fixture.readAll() << false << 0 << false << true << false;
    }
    QByteArray crowded = head + "<monitor ScreenNumber=\"75\">";
    for (int i = 0; i < 75; ++i)
        crowded += QByteArray(wnd).replace("%1", QByteArray::number(i));
    crowded += QByteArray("<x/>").repeated(1900) + "</monitor></preview>";
    QTest::newRow("written back past the bounds") << crowded << false << 0 << false << true << false;
    // Each ends with the lead byte of a multi-byte character inside a name.
    for (const char* name : {"preview-1.xml", "preview-2.xml", "preview-3.xml"})
    {
        QFile fixture(QStringLiteral(VISTREL_TEST_FIXTURES "/data/xml-multibyte-tail/") +
                      QLatin1String(name));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow(name) << fixture.readAll() << false << 0 << false << true << false;
    }
}

void PreviewFileTest::previewReading()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, read);
    QFETCH(int, panes);
    QFETCH(bool, plan);
    QFETCH(bool, keptAside);
    QFETCH(bool, leftOut);
    // Of a row before that failed half-way.
    KeptAsideFiles::TakeUntold();
    LeftOutEntries::TakeUntold();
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
    const QStringList keptAs =
        QDir(dir.path()).entryList({QStringLiteral("preview.xml.broken-*")}, QDir::Files | QDir::Hidden);
    int told = 0;
    for (const KeptAsideFiles::Entry& entry : KeptAsideFiles::TakeUntold())
        told += entry.path == path ? 1 : 0;
    // A pane out of range is left out and told by a main window, which this test has none of.
    const QList<LeftOutEntries::File> leftOutFiles = LeftOutEntries::TakeUntold();
    QCOMPARE(leftOutFiles.size(), leftOut ? 1 : 0);
    QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
    if (keptAside)
    {
        // Kept aside as every store file, and told once: read no more at the next start, and not
        // replaced by the panes the exit writes.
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
void PreviewFileTest::editedFileIsReadWholeOrKeptAside_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<int>("outcome");
    const XmlFileEdits::FileShape shape{"preview", false};
    for (const XmlFileEdits::Edit& edit : XmlFileEdits::Edits())
    {
        QTest::newRow(edit.name) << edit.make(kTwoPanes, shape) << int(XmlFileEdits::OutcomeOf(edit, shape));
    }
}

// A preview.xml with a document type, comments or instructions reopens every pane it holds, and
// the exit writes them all back; one read as less than it holds is kept aside as it was, and told,
// before the exit's panes can replace it.
void PreviewFileTest::editedFileIsReadWholeOrKeptAside()
{
    QFETCH(QByteArray, edited);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preview.xml");
    QVERIFY(FixtureTree::WriteFile(path, edited));
    KeptAsideFiles::TakeUntold();
    PreviewState state;
    const bool read = PreviewFile::Load(path, state);
    QCOMPARE(read, outcome == int(XmlFileEdits::Outcome::Whole));
    QCOMPARE(state.Panes.size(), read ? 2 : 0);
    // What the exit writes: the panes that were reopened.
    QVERIFY(PreviewFile::Save(path, state));
    const QString verdict = XmlFileEdits::Verdict(path, kTwoPanes, edited, XmlFileEdits::Outcome(outcome));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

void PreviewFileTest::previewIsLeftAsItWasWhileTheTreeIsKeptAside_data()
{
    QTest::addColumn<bool>("readError"); // the tree refuses its read, else it does not parse
    QTest::newRow("kept aside") << false;
    QTest::newRow("not read") << true;
}

// While the device tree is kept aside, or cannot be read, no pane can open; the panes of the last
// run stay in preview.xml for the start that has the tree again.
void PreviewFileTest::previewIsLeftAsItWasWhileTheTreeIsKeptAside()
{
    QFETCH(bool, readError);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    const QString folder = installation.UserRoot() + QStringLiteral("/admin");
    if (readError)
    {
        // A read of the process's own memory at its start fails with EIO.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), folder + QStringLiteral("/data.xml")));
    }
    else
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
    QCOMPARE(QFileInfo(folder + QStringLiteral("/data.xml")).isSymLink(), readError); // else kept aside
    KeptAsideFiles::TakeUntold();
    CDataCenter::GetInstance()->Settings().Basic.RecoverPreview = true;
    CMainWidget main(nullptr, QuietOptions());
    main.SavePreview();
    QFile after(preview);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), saved);
}

void PreviewFileTest::savePreviewWritesOpenPanes()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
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

void PreviewFileTest::loadPreviewReopensPanes_data()
{
    QTest::addColumn<bool>("recover");
    QTest::newRow("recover on") << true;
    QTest::newRow("recover off") << false;
}

void PreviewFileTest::loadPreviewReopensPanes()
{
    QFETCH(bool, recover);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CDataCenter* data = CDataCenter::GetInstance();
    const int areaId = AddArea();
    QVERIFY(areaId > 0);
    const int devId = AddIpDevice(areaId, QStringLiteral("Gate"), QStringLiteral("192.0.2.10"));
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

void PreviewFileTest::loadPreviewRestartsThePlanThatRan_data()
{
    QTest::addColumn<QString>("planName");
    QTest::addColumn<bool>("found");
    QTest::newRow("plan found") << QStringLiteral("Rounds") << true;
    QTest::newRow("plan gone") << QStringLiteral("Renamed since") << false;
}

// The plan that ran at the last exit runs again from the panes it showed: those within its windows
// showing one of their window's channels are its tour panes again, and its turns go on from them;
// the others stay live views it leaves alone. A plan that is gone starts nothing and is told.
void PreviewFileTest::loadPreviewRestartsThePlanThatRan()
{
    QFETCH(QString, planName);
    QFETCH(bool, found);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, "Tip.Monitor plan gone=No such plan any more: %1\n");
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CDataCenter* data = CDataCenter::GetInstance();
    const int areaId = AddArea();
    const int gate = AddIpDevice(areaId, QStringLiteral("Gate"), QStringLiteral("192.0.2.10"));
    const int front = AddIpDevice(areaId, QStringLiteral("Front"), QStringLiteral("192.0.2.11"));
    QVERIFY(gate > 0 && front > 0);
    {
        QMutexLocker lock(&data->MonitorSchemeLock());
        XMLTask* task = data->MonitorScheme()->CreateTask("Rounds", 3);
        QVERIFY(task && task->CreateWindows(3) == 0);
        task->GetWindow(0)->AddChannel(gate, 0, 2, 1, -1);
        task->GetWindow(0)->AddChannel(front, 0, 2, 1, -1);
        task->GetWindow(1)->AddChannel(gate, 0, 2, 1, -1);
        task->GetWindow(2)->AddChannel(front, 1, 2, 1, -1);
    }
    data->Settings().Basic.RecoverPreview = true;
    PreviewState saved;
    saved.ScreenNumber = 4;
    saved.bProj = true;
    saved.ProjName = planName;
    // Two windows on one camera; a live view in the third window; one pane beyond the windows.
    saved.Panes = {{0, 2, quint32(gate), 0, 1, 0},
                   {1, 2, quint32(gate), 0, 1, 0},
                   {2, 1, quint32(gate), 2, 1, 0},
                   {3, 1, quint32(front), 1, 1, 0}};
    QVERIFY(PreviewFile::Save(data->UserFolder() + QStringLiteral("/preview.xml"), saved));

    CMainWidget main(nullptr, QuietOptions());
    main.Pump().SetCommandSink([](const AppMessage&) {});
    QSignalSpy told(&main, &CMainWidget::sig_InsertOperateInfo);
    // What the runner asks of the live view, from its own thread.
    using Open = std::tuple<int, int, int, int, int, int>;
    QMutex askedMutex;
    std::vector<Open> opens;
    int closes = 0;
    CProjectCommandHandler* plans = CProjectCommandHandler::GetInstance();
    plans->SetLiveOperations(
        [&](int dev, int channel, int stream, int pane, int purpose, int follows)
        {
            QMutexLocker lock(&askedMutex);
            opens.emplace_back(dev, channel, stream, pane, purpose, follows);
        },
        [&](int, int, bool)
        {
            QMutexLocker lock(&askedMutex);
            ++closes;
        });
    CAppContext* context = CAppContext::GetInstance();
    struct Cleanup
    {
        ~Cleanup()
        {
            CProjectCommandHandler::GetInstance()->StopTask();
            CProjectCommandHandler::ReleaseInstance();
            for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
                CAppContext::GetInstance()->LivePane(i)->Reset();
        }
    } cleanup;
    main.LoadPreview();
    const int tour = CProjectCommandHandler::kPlanPurpose;
    if (found)
    {
        QCOMPARE(context->m_tourRunning.load(), 1);
        QCOMPARE(context->m_tourName.Get(), planName);
        QVERIFY(plans->Runner()->HasProject());
        QCOMPARE(context->LivePane(0)->nOpenType, tour);
        QCOMPARE(context->LivePane(1)->nOpenType, tour);
        QCOMPARE(context->LivePane(2)->nOpenType, 1);
        QCOMPARE(context->LivePane(3)->nOpenType, 1);
        // The first window's next turn, after the camera's dwell of a second.
        const Open frontTurn{front, 0, 2, 0, tour, 0};
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]
            {
                QMutexLocker lock(&askedMutex);
                return std::find(opens.begin(), opens.end(), frontTurn) != opens.end();
            }(),
            10000);
        QMutexLocker lock(&askedMutex);
        for (const Open& open : opens)
            QVERIFY2(std::get<3>(open) == 0, "only the first window has a turn to take");
        QCOMPARE(closes, 0); // the restored panes stay open
        QCOMPARE(told.count(), 0);
    }
    else
    {
        QCOMPARE(context->m_tourRunning.load(), 0);
        QVERIFY(context->m_tourName.Get().isEmpty());
        QVERIFY(!plans->Runner()->HasProject());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(context->LivePane(i)->nOpenType, 1);
        QCOMPARE(told.count(), 1);
        QVERIFY(told.first().at(1).toString().contains(planName));
        QMutexLocker lock(&askedMutex);
        QVERIFY(opens.empty());
    }
    // The panes come back either way.
    QCOMPARE(context->LivePane(0)->nDevID, gate);
    QVERIFY(context->LivePane(1)->bReopen);
}

void PreviewFileTest::exitWritesBackWhatTheStartDidNotReopen_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("reopened"); // "WndNo DevID ChannelNo RealPlayType NerverFocus"
    QTest::addColumn<QStringList>("told");     // what each line told of the file says, in its order
    QTest::addColumn<bool>("goneDevice");      // the entries of device 9, which the tree lacks, go
    QTest::addColumn<bool>("keptAside");
    const QStringList none;
    QTest::newRow("every element") << "preview-every-element.xml" << QStringList{"0 2 3 1 0", "2 3 0 2 1"}
                                   << none << false << false;
    QTest::newRow("numbers outside") << "preview-numbers-outside.xml" << QStringList{"0 2 0 1 0"}
                                     << QStringList{"RealPlayType=3 is outside 0 to 2",
                                                    "WndNo=75 is outside 0 to 74",
                                                    "NerverFocus=-1 is outside", "DevID=-1 is outside",
                                                    "ChannelNo=-2 is outside"}
                                     << false << false;
    QTest::newRow("channel past its device's count")
        << "preview-channel-past-count.xml" << QStringList{"2 3 0 1 0"}
        << QStringList{"ChannelNo=4 is not one of the 4 channels of device 2",
                       "ChannelNo=1 is not one of the 1 channels of device 3"}
        << false << false;
    QTest::newRow("pane lacks a number")
        << "preview-pane-lacks-numbers.xml" << QStringList{"3 2 3 1 0"}
        << QStringList{"DevID is missing or no number", "PlayStatus is missing or no number",
                       "<Note Said=\"by hand\" /> - PlayStatus is missing or no number",
                       "WndNo is missing or no number", "NerverFocus is no number"}
        << false << false;
    QTest::newRow("pane twice")
        << "preview-pane-twice.xml" << QStringList{"1 2 0 1 0"}
        << QStringList{"ChannelNo=\"1\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" /> - an "
                       "entry before it reopens pane WndNo=1"}
        << false << false;
    QTest::newRow("device gone") << "preview-device-gone.xml" << QStringList{"2 2 0 1 0"} << none << true
                                 << false;
    QTest::newRow("not playing") << "preview-not-playing.xml" << QStringList{"2 2 2 1 0"} << none << false
                                 << false;
    QTest::newRow("past the count") << "preview-past-the-count.xml" << QStringList{"0 2 0 1 0", "1 2 1 1 0"}
                                    << none << false << false;
    QTest::newRow("pane past the layout")
        << "preview-pane-past-the-layout.xml" << QStringList{"3 2 1 1 0"}
        << QStringList{"WndNo=6 is past the 4 panes of the layout"} << false << false;
    QTest::newRow("ScreenNumber past 75")
        << "preview-screen-number-past-75.xml" << none << none << false << true;
    QTest::newRow("ScreenNumber below 0")
        << "preview-screen-number-below-0.xml" << none << none << false << true;
    QTest::newRow("parts no reader knows")
        << "preview-unknown-parts.xml" << QStringList{"1 2 0 1 0"} << none << false << false;
}

// A start reopens the panes of preview.xml it can; the exit writes the panes open then, and after
// them every entry the start left out, as it was read: a number outside its range, a channel its
// device does not have, a pane without a number it needs, a second entry of one pane, a pane that was
// not playing, one past the layout's count, and what no reader knows. Those left out for a fault are
// told once. Only the entries of a deleted device go. A file whose pane count no layout has is kept
// aside and told before the exit can replace it. A second start and exit write the same again.
void PreviewFileTest::exitWritesBackWhatTheStartDidNotReopen()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, reopened);
    QFETCH(QStringList, told);
    QFETCH(bool, goneDevice);
    QFETCH(bool, keptAside);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    const QString folder = installation.UserRoot() + QStringLiteral("/admin");
    QVERIFY(FixtureTree::WriteFile(folder + QStringLiteral("/data.xml"), kTwoDevices));
    const QByteArray original = FixtureTree::ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES "/mainwindow/") + fixture);
    QVERIFY(!original.isEmpty());
    const QString path = folder + QStringLiteral("/preview.xml");
    QVERIFY(FixtureTree::WriteFile(path, original));
    KeptAsideFiles::TakeUntold();
    LeftOutEntries::TakeUntold();

    const QStringList opened = StartAndExit(installation);
    const QByteArray saved = FixtureTree::ReadFile(path);
    QStringList keptAs;
    for (const KeptAsideFiles::Entry& entry : KeptAsideFiles::TakeUntold())
    {
        QCOMPARE(entry.path, path);
        keptAs << entry.aside;
    }
    if (keptAside)
    {
        QCOMPARE(keptAs.size(), 1);
        QCOMPARE(FixtureTree::ReadFile(keptAs.first()), original);
    }
    else
    {
        QVERIFY2(keptAs.isEmpty(), qPrintable(keptAs.join(QLatin1Char(' '))));
        // Read by another reader than the client's: all the original held but what went.
        QStringList gone;
        for (const QString& entry : XmlOutline::Read(original).entries)
        {
            if (goneDevice && entry.contains(QLatin1String(" DevID=\"9\"")))
                gone << entry;
        }
        QCOMPARE(XmlOutline::Lost(original, saved), gone);
    }

    QStringList toldLines;
    for (const LeftOutEntries::File& file : LeftOutEntries::TakeUntold())
    {
        QCOMPARE(file.path, path);
        toldLines += file.entries;
    }
    QCOMPARE(toldLines.size(), told.size());
    for (int i = 0; i < told.size(); ++i)
        QVERIFY2(toldLines.at(i).contains(told.at(i)), qPrintable(toldLines.at(i)));
    QCOMPARE(opened, reopened);

    // The next start reopens the same panes and leaves out the same entries, and its exit writes the
    // same file.
    QCOMPARE(StartAndExit(installation), keptAside ? QStringList() : reopened);
    QCOMPARE(FixtureTree::ReadFile(path), saved);
    QVERIFY(KeptAsideFiles::TakeUntold().isEmpty());
    LeftOutEntries::TakeUntold();
}

QTEST_MAIN(PreviewFileTest)
#include "tst_PreviewFile.moc"
