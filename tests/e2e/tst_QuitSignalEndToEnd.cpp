// A client ended by a signal, as a desktop log-out or a system shut-down ends it (SIGTERM), or by the
// window manager's close (Alt+F4, a log-out that closes each window), keeps what the operator did,
// whatever waits for an answer meanwhile: this program starts itself again as a client on the demo's
// simulated devices, which records a channel, deletes "Front Recorder" on the device page and renames
// a group; then, by case, the screen is locked, a device editor, the Delete Group question or a box is
// left open, the recordings fail for want of room as the signal comes, the backup program holds the
// close while a second signal comes, signals keep coming a few milliseconds apart until the client has
// ended, the window manager closes the window while the disk is short of room and the backup
// program runs, the signal comes as the operator confirms a log-out, or Ctrl+C, a closed terminal or
// a kill signals the client's whole process group while the backup program runs. The client ends by its
// window's close within the bound, with a normal exit: nothing open was answered or holds it, data.xml holds
// the delete and the new name, the recording is a whole AVI file (its index written at the close, the file
// read to its end) with its index row, and the operator-log row of the delete is in the closed log database,
// as is the line of a box that was not shown, once. A close from the window manager or Ctrl+C asks the backup
// program to quit, which ends by that; no clean-up deletes an older recording once the close has begun; a
// log-out the signal meets starts no new client. A client killed outright takes the backup program with it.
#include "DevManageClient.h"
#include "E2eClient.h"
#include "FramingWindowManager.h"
#include "tests/common/DiskRoom.h"
#include "tests/common/SignalStorm.h"
#include "tests/common/TestPort.h"

#include "app/CAppContext.h"
#include "app/QuitSignals.h"
#include "app/Startup.h"
#include "core/DiskSpaceHook.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/bus/CLogicMdl.h"
#include "media/CRealPlayMdl.h"
#include "media/LiveRecordFiles.h"
#include "media/MediaFileNames.h"
#include "panegrid/CTessel.h"
#include "panegrid/TesselGlobal.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/CGroupManagerWidget.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"
#include "widgets/QMyTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kFront = 10; // Front Recorder, deleted
constexpr int kHall = 15;  // Hall Recorder, two channels, the first recorded
constexpr int kOutdoor = 2;
// The end of a client asked to quit is bounded by what it must close, never by an answer.
constexpr int kQuitBoundMs = 15000;
const char kClientArgument[] = "--client";
const char kReadyLine[] = "ready ";
// The main window's X window, for the window manager's close.
const char kWindowLine[] = "window ";
// What the backup program was sent, as it received it, in the client's tree.
const char kBackupRecord[] = "/druvet-record.txt";
// Printed by a client whose close waits for the backup program, with the program's process id.
const char kClosingLine[] = "closing ";
// Printed by a ready client whose backup program runs, with the program's process id.
const char kBackupLine[] = "backup ";
const char kGuardLine[] = "while closing; the close goes on";
const char kNotShownLine[] = "not shown, the client is closing:";

quint32 Le32(const QByteArray& bytes, qint64 at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

// An AVI file as its close leaves it: the RIFF size covers the file to its last byte, and its
// top-level chunks run to that end, the idx1 index among them. Empty when whole, else what is not.
QString AviNotWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "AVI ")
        return QStringLiteral("no AVI header");
    if (qint64(Le32(bytes, 4)) + 8 != bytes.size())
        return QStringLiteral("RIFF size %1 for a file of %2 bytes").arg(Le32(bytes, 4)).arg(bytes.size());
    bool indexed = false;
    qint64 at = 12;
    while (at + 8 <= bytes.size())
    {
        indexed = indexed || bytes.mid(at, 4) == "idx1";
        at += 8 + ((qint64(Le32(bytes, at + 4)) + 1) & ~qint64(1));
    }
    if (at != bytes.size())
        return QStringLiteral("the chunks end at %1 of %2 bytes").arg(at).arg(bytes.size());
    return indexed ? QString() : QStringLiteral("no idx1 index");
}

// What is left open or happens as the signal comes, by the names the test hands the client (a
// comma-separated list; modal windows open in the order named, each over the one before).
struct Held
{
    bool lock = false;        // the screen locked
    bool tip = false;         // a page's box
    bool editor = false;      // the device editor
    bool deleteGroup = false; // the Delete Group question
    bool failing = false;     // the recordings fail for want of room as the signal comes
    bool backup = false;      // the backup program does not end when asked, holding the close
    bool storm = false;       // quit signals come a few milliseconds apart until the client ends
    // The window manager closes the window, no signal: the disk is short of room as it comes, an
    // older recording indexed, and the backup program runs.
    bool windowManager = false;
    // The operator logs out, and the signal comes as the log-out's close begins.
    bool logOut = false;
    // The backup program runs, and the signal goes to the client's whole process group, as Ctrl+C in
    // its terminal (SIGINT), a closed terminal (SIGHUP) or a kill of the group (SIGTERM) sends it.
    bool group = false;
    // The backup program runs, and the client is killed.
    bool killed = false;

    bool Backup() const { return backup || windowManager || group || killed; }

    static Held Parse(const QString& list)
    {
        Held held;
        for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        {
            held.lock |= name == QLatin1String("lock");
            held.tip |= name == QLatin1String("tip");
            held.editor |= name == QLatin1String("editor");
            held.deleteGroup |= name == QLatin1String("delete-group");
            held.failing |= name == QLatin1String("failing");
            held.backup |= name == QLatin1String("backup");
            held.storm |= name == QLatin1String("storm");
            held.windowManager |= name == QLatin1String("window-manager");
            held.logOut |= name == QLatin1String("log-out");
            held.group |= name == QLatin1String("group");
            held.killed |= name == QLatin1String("killed");
        }
        return held;
    }
};

// A modal window the client opens, by its class, and how it is opened.
struct Opener
{
    const char* className;
    std::function<void()> open;
};

bool ModalIs(const char* className)
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && std::strcmp(modal->metaObject()->className(), className) == 0;
}

// The live module reports the disk of the recording folder full, with overwriting off, and its disk
// watch takes a look at once: every recording stops, told in one box and one operator-log line. Back
// once the line is written, the box being on its way to the user-interface thread by then.
bool FailRecordings(CMainWidget* main)
{
    CDataCenter* data = CDataCenter::GetInstance();
    data->Settings().Storage.isCover = false;
    SetDiskSpaceHook(
        [](const QString&, DiskSpace& space)
        {
            space = DiskRoom::WithRoom(0);
            return true;
        });
    auto* live = dynamic_cast<CRealPlayMdl*>(CAppContext::GetInstance()->LogicModel()->RealPlayModule());
    if (!live)
        return false;
    const QString folder = QDir::toNativeSeparators(data->Settings().Storage.HandleRecordPath);
    QSemaphore told;
    const QMetaObject::Connection watch = QObject::connect(
        main, &CMainWidget::sig_InsertOperateInfo, main,
        [&told, folder](long, const QString& text)
        {
            if (text.contains(folder))
                told.release();
        },
        Qt::DirectConnection);
    live->DiskWatchPass(QDateTime::currentSecsSinceEpoch());
    const bool done = told.tryAcquire(1, kBoundMs);
    QObject::disconnect(watch);
    return done;
}

// An older recording of the hall recorder's second channel, with its index row; with overwriting on,
// a clean-up is asked while the recording runs and finds the disk short of room once the client is
// closing, as a disk that fills as the close comes. Back once the clean-up is waiting to look.
bool CleanUpAsTheCloseBegins(const QString& folder)
{
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* hall = data->GetDevice(kHall);
    if (!hall)
        return false;
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 2 * 86400;
    const QString path = folder + QLatin1Char('/') +
                         LiveRecordFileName(hall->DevFac, QString::fromUtf8(hall->DevName), 1, start, 0);
    Record_File_Info row = LiveIndexEntry(*hall, 1, start, start + 600, path, 64 * 1024);
    hall->Release();
    row.recordType = kRecordTypeManual;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64 * 1024, 'r')) != 64 * 1024)
        return false;
    file.close();
    CStorageIndex* index = CStorageIndex::GetInstance();
    if (!index->AddFile(row))
        return false;
    data->Settings().Storage.isCover = true;
    auto looking = std::make_shared<std::atomic<bool>>(false);
    index->SetFreeSpaceProbe(
        [looking](const QString&, quint64)
        {
            looking->store(true);
            // On the index's own thread: the user-interface thread is free to close meanwhile.
            const QDeadlineTimer bound(kBoundMs);
            while (!UiSeams::Closing() && !bound.hasExpired())
                QThread::msleep(2);
            return -2;
        });
    index->StartCleanup(CLEANUP_RECORD_DRIVE, false);
    return E2eClient::WaitFor([&] { return looking->load(); });
}

// The client: the demo on a tree the test keeps, changed by an operator, ended by a signal while
// what `held` names is open or happens.
int RunClient(const Held& held)
{
    E2eClient client;
    E2eClient::Options options = DevManageClient::Options();
    options.dataXml.clear(); // the demo's devices
    // The alarm pages keep the operator log.
    options.beforeWindow = []
    {
        DevManagePages::Register();
        AlarmPages::Register();
    };
    const quint16 backupPort = TestPort::Free();
    options.windowOptions = [&held, &client, backupPort](CMainWidget::Options& window)
    {
        window.storageIndex = true;
        if (held.Backup())
        {
            window.startBackup = true;
            window.backupProgram = QStringLiteral(VISTREL_RUN_DIR "/bin/Druvet");
            window.backupPort = backupPort;
            window.backupArguments = {held.backup
                                          ? QStringLiteral("--hang-on-quit")
                                          : QStringLiteral("--record=") + client.Root() + kBackupRecord};
        }
    };
    options.afterWindow = [](CMainWidget*)
    { UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; }); };
    if (!client.Start(options))
    {
        std::fprintf(stderr, "client: %s\n", qPrintable(client.Error()));
        return 2;
    }
    client.KeepTree();
    CMainWidget* main = client.Main();

    const auto failed = [](const char* what)
    {
        std::fprintf(stderr, "client: %s\n", what);
        return 3;
    };
    // As the program wires them; what fails as the signal comes is done first.
    QuitSignals quitSignals;
    if (held.failing)
        QObject::connect(&quitSignals, &QuitSignals::sig_QuitAsked, main,
                         [main]
                         {
                             if (!FailRecordings(main))
                                 std::fprintf(stderr, "client: the recordings did not fail\n");
                         });
    QObject::connect(&quitSignals, &QuitSignals::sig_QuitAsked, main, &CMainWidget::slot_QuitBySignal);

    // Hall Recorder records into an AVI file.
    CDataCenter* data = CDataCenter::GetInstance();
    data->Settings().Storage.RecordType = 1;
    if (!E2eClient::WaitFor([&] { return client.Online(kHall, 2); }))
        return failed(qPrintable(QStringLiteral("offline: ") + E2eClient::DescribeDevice(kHall)));
    if (!client.DoubleClickChannel(kHall, 0) || !client.WaitVideo(0))
        return failed("no video of Hall Recorder");
    client.Screen()->grid()->slot_OnWndBtnClicked(0, BTN_RECORD);
    const QString folder = data->Settings().Storage.HandleRecordPath;
    if (!E2eClient::WaitFor(
            [&]
            {
                const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
                return data->IsChannelRecording(QStringLiteral("%1:0").arg(kHall)) && !files.isEmpty() &&
                       files.first().size() > 4096;
            }))
        return failed("no recording");

    // Front Recorder goes on the device page; Outdoor is renamed.
    CDeviceManagePage* page = DevManageClient::OpenDevicePage(main);
    if (!page)
        return failed("no device page");
    QTableWidget* table = page->DevicePage()->m_tableWidget;
    const auto rowOf = [table](int id)
    {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->data(CDeviceAddPage::kDeviceIdRole).toInt() == id)
                return r;
        return -1;
    };
    const int row = rowOf(kFront);
    if (row < 0)
        return failed("Front Recorder is not listed");
    table->setCurrentCell(row, 1);
    QTest::mouseClick(page->DevicePage()->m_btnDel, Qt::LeftButton);
    GroupInfo outdoor;
    if (data->GetGroup(kOutdoor, outdoor) != 0)
        return failed("no Outdoor group");
    CopyTextField(outdoor.Name, sizeof outdoor.Name, QStringLiteral("Outside"));
    main->EditGroup(outdoor);
    DEVICE_INFO* front = data->GetDevice(kFront);
    if (front)
    {
        front->Release();
        return failed("Front Recorder was not deleted");
    }

    if (held.windowManager && !CleanUpAsTheCloseBegins(folder))
        return failed("no clean-up waits for the disk");

    // From here every box is a real one, as nobody answers it.
    UiSeams::SetAskHook({});
    QList<Opener> openers;
    if (held.lock)
        openers << Opener{"LockDlg", [main]
                          {
                              QAction lock;
                              lock.setData(CMainWidget::MENU_LOCK_SCREEN);
                              main->slot_ButtonClick(&lock);
                          }};
    if (held.editor)
        openers << Opener{"DeviceInfoPage", [page, table, rowOf]
                          {
                              table->setCurrentCell(rowOf(kHall), 1);
                              page->DevicePage()->slot_Onedit();
                          }};
    if (held.deleteGroup)
        openers << Opener{"TipsDlg", [page]
                          {
                              CGroupManagerWidget* groups = page->GroupTree();
                              groups->m_groupTree->setCurrentItem(groups->FindGroupItem(kOutdoor));
                              groups->slot_DelGroup();
                          }};
    if (held.tip)
        // Modify with no device chosen: the page tells so in a box.
        openers << Opener{"TipsDlg", [table, page]
                          {
                              table->setCurrentCell(-1, -1);
                              page->DevicePage()->slot_Onedit();
                          }};

    // The key menu's Log out, answered OK; the signal comes as the operator answers.
    const auto logOut = [main]
    {
        UiSeams::SetAskHook(
            [](const UiSeams::Question& q)
            {
                if (q.textKey != QLatin1String("Tip.Are you sure to Logout?"))
                    return 0;
                ::kill(::getpid(), SIGTERM);
                return 1;
            });
        QAction action;
        action.setData(CMainWidget::MENU_LOGOUT);
        main->slot_ButtonClick(&action);
    };

    // Each window opens once the one before it is up, from a timer of its own, so that this one
    // goes on looking while the window runs its loop. The test is told once all are up, and, when the
    // backup program holds the close, once the close waits for it.
    int opened = 0;
    bool ready = false;
    bool closing = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&]
                     {
                         if (!ready)
                         {
                             if (opened > 0 && !ModalIs(openers.at(opened - 1).className))
                                 return;
                             if (opened < openers.size())
                             {
                                 QTimer::singleShot(0, main, openers.at(opened++).open);
                                 return;
                             }
                             ready = true;
                             if (held.Backup())
                                 std::printf("%s%lld\n", kBackupLine, main->BackupClient().ProcessId());
                             std::printf("%s%llu\n", kWindowLine, qulonglong(main->winId()));
                             std::printf("%s%s\n", kReadyLine, qPrintable(client.Root()));
                             std::fflush(stdout);
                             if (held.logOut)
                                 QTimer::singleShot(0, main, logOut);
                         }
                         if (held.backup && !closing && ModalIs("CMessageDialog"))
                         {
                             closing = true;
                             std::printf("%s%lld\n", kClosingLine, main->BackupClient().ProcessId());
                             std::fflush(stdout);
                         }
                     });
    look.start(20);
    const int code = QApplication::exec();
    look.stop();
    // What the program does once its event loop ends; a restart would start a program that does
    // nothing.
    client.Stop();
    SetDiskSpaceHook({});
    return EndOfRun(code, QStringLiteral("/bin/true"));
}

// The value after `prefix` on its line of what a process printed; empty while it has not printed it.
QByteArray PrintedAfter(const QByteArray& out, const char* prefix)
{
    const qsizetype at = out.indexOf(prefix);
    const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
    return end < 0 ? QByteArray()
                   : out.mid(at + qsizetype(std::strlen(prefix)), end - at - qsizetype(std::strlen(prefix)));
}

// Starts a client as `held` names it, leading a process group of its own as a program started from a
// terminal does, and waits until it is ready. False when it ended first.
bool StartClient(QProcess& client, const QString& held, QByteArray& out, QByteArray& log)
{
    QObject::connect(&client, &QProcess::readyReadStandardOutput,
                     [&] { out += client.readAllStandardOutput(); });
    QObject::connect(&client, &QProcess::readyReadStandardError,
                     [&] { log += client.readAllStandardError(); });
    client.setChildProcessModifier([] { ::setpgid(0, 0); });
    client.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kClientArgument), held});
    const QDeadlineTimer bound(4 * kBoundMs);
    while (PrintedAfter(out, kReadyLine).isEmpty() && client.state() != QProcess::NotRunning &&
           !bound.hasExpired())
        QTest::qWait(20);
    return !PrintedAfter(out, kReadyLine).isEmpty() && client.state() == QProcess::Running;
}

// True while a process of that id runs (one that ended but is not reaped yet counts as gone).
bool Runs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype name = text.lastIndexOf(')');
    return name >= 0 && text.size() > name + 2 && text.at(name + 2) != 'Z' && text.at(name + 2) != 'X';
}
} // namespace

class tst_QuitSignalEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aSignalEndsTheClientByItsClose_data();
    void aSignalEndsTheClientByItsClose();
    void aKilledClientTakesTheBackupProgramWithIt();
};

void tst_QuitSignalEndToEnd::aKilledClientTakesTheBackupProgramWithIt()
{
    QProcess client;
    QByteArray out;
    QByteArray log;
    QVERIFY2(StartClient(client, QStringLiteral("killed"), out, log), log.right(4000).constData());
    const QString root = QString::fromLocal8Bit(PrintedAfter(out, kReadyLine).trimmed());
    const qint64 backup = PrintedAfter(out, kBackupLine).trimmed().toLongLong();
    QVERIFY2(backup > 0 && Runs(backup), out.constData());
    const auto cleanUp = qScopeGuard(
        [&]
        {
            if (Runs(backup))
                ::kill(pid_t(backup), SIGKILL);
            QDir(root).removeRecursively();
        });
    // A crash or a kill gives the client no close: the backup program ends all the same, as it is
    // outside the client's process group.
    QVERIFY(::kill(pid_t(client.processId()), SIGKILL) == 0);
    QVERIFY(client.waitForFinished(kBoundMs));
    QTRY_VERIFY_WITH_TIMEOUT(!Runs(backup), kBoundMs);
}

void tst_QuitSignalEndToEnd::aSignalEndsTheClientByItsClose_data()
{
    QTest::addColumn<QString>("held");
    // The quit signal the test sends, when it sends one.
    QTest::addColumn<int>("quitSignal");
    // An operator walked away from one of them; each case starts a client of its own (seconds).
    QTest::newRow("screen locked, a box over it") << "lock,tip" << SIGTERM;
    QTest::newRow("device editor open, recordings failing during the close") << "editor,failing" << SIGTERM;
    QTest::newRow("Delete Group question open, a second signal while the backup program holds the close")
        << "delete-group,backup" << SIGTERM;
    QTest::newRow("device editor open, a signal every few milliseconds until the client has ended")
        << "editor,storm" << SIGTERM;
    QTest::newRow("the window manager closes the window, the disk short of room, the backup program runs")
        << "window-manager" << 0;
    QTest::newRow("a log-out, a signal as its close begins: no restart") << "log-out" << SIGTERM;
    // What a terminal sends its foreground process group, and what a kill of the group sends.
    QTest::newRow("Ctrl+C to the client's process group while the backup program runs") << "group" << SIGINT;
    QTest::newRow("a closed terminal hangs up the client's process group while the backup program runs")
        << "group" << SIGHUP;
    QTest::newRow("SIGTERM to the client's process group while the backup program runs")
        << "group" << SIGTERM;
}

void tst_QuitSignalEndToEnd::aSignalEndsTheClientByItsClose()
{
    QFETCH(QString, held);
    QFETCH(int, quitSignal);
    const Held what = Held::Parse(held);
    // A manager of the screen's windows from before the client shows its window, as on a desktop.
    FramingWindowManager manager;
    QString refused;
    if (what.windowManager)
        QVERIFY2(manager.Start(&refused), qPrintable(refused));
    QProcess client;
    QByteArray out;
    QByteArray log;
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(StartClient(client, held, out, log), log.right(4000).constData());
    const QString root = QString::fromLocal8Bit(PrintedAfter(out, kReadyLine).trimmed());
    const auto removeTree = qScopeGuard([&] { QDir(root).removeRecursively(); });

    if (what.windowManager)
        QVERIFY(manager.AskToClose(WId(PrintedAfter(out, kWindowLine).trimmed().toULongLong())));
    else if (what.group)
        QVERIFY(::kill(-pid_t(client.processId()), quitSignal) == 0);
    else if (!what.logOut) // the client's log-out signals it as the operator answers
        QVERIFY(::kill(pid_t(client.processId()), quitSignal) == 0);
    if (what.backup)
    {
        // The close waits for the backup program, which does not end: a second signal meanwhile
        // reaches the client while its close runs, and changes nothing.
        QTRY_VERIFY2_WITH_TIMEOUT(!PrintedAfter(out, kClosingLine).isEmpty(), log.right(4000).constData(),
                                  kBoundMs);
        const qint64 backup = PrintedAfter(out, kClosingLine).trimmed().toLongLong();
        QVERIFY(backup > 0);
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains("signal " + QByteArray::number(SIGTERM) + ' ' + kGuardLine),
                                  log.right(4000).constData(), kBoundMs);
        QVERIFY(client.state() == QProcess::Running);
        // The program goes; the close goes on.
        QVERIFY(::kill(pid_t(backup), SIGKILL) == 0);
    }
    if (what.storm)
        QVERIFY2(SignalStorm::UntilEnd(client, SIGTERM, kQuitBoundMs), log.right(4000).constData());
    else
        // The window manager goes on managing the client's windows as it closes.
        QTRY_VERIFY2_WITH_TIMEOUT(client.state() == QProcess::NotRunning, log.right(4000).constData(),
                                  kQuitBoundMs);
    // What the client wrote last, a sanitizer's report among it, is read before the end is judged.
    log += client.readAllStandardError();
    const QByteArray ended = E2eClient::HowItEnded(client);
    QVERIFY2(ended.isEmpty(), (ended + '\n' + log.right(4000)).constData());
    if (!what.windowManager)
        QVERIFY2(log.contains("quit asked by signal " + QByteArray::number(quitSignal)),
                 log.right(4000).constData());
    // A quit asked for while a log-out closes the client means no new client at the login dialog.
    if (what.logOut)
        QVERIFY2(log.contains("no restart: quit asked by signal " + QByteArray::number(SIGTERM)) &&
                     !log.contains("restart /bin/true"),
                 log.right(4000).constData());
    // What was open ended unanswered.
    for (const auto& [open, className] :
         {std::pair{what.lock, "LockDlg"}, std::pair{what.editor, "DeviceInfoPage"},
          std::pair{what.deleteGroup || what.tip, "TipsDlg"}})
        if (open)
            QVERIFY2(log.contains(QByteArray("ended, the client is closing: ") + className),
                     log.right(4000).constData());

    // The site as the operator left it: the Delete Group question was never confirmed.
    QFile dataXml(root + QStringLiteral("/User/admin/data.xml"));
    QVERIFY(dataXml.open(QIODevice::ReadOnly));
    const QByteArray site = dataXml.readAll();
    QVERIFY2(!site.contains("DevName=\"Front Recorder\""), site.constData());
    QVERIFY2(site.contains("OrgName=\"Outside\""), site.constData());

    // The recording: one file, whole, with its index row giving its length as closed.
    const QString records = root + QStringLiteral("/records");
    const QFileInfoList files = QDir(records).entryInfoList({QStringLiteral("*.avi")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString notWhole = AviNotWhole(files.first().filePath());
    QVERIFY2(notWhole.isEmpty(), qPrintable(notWhole));
    CStorageIndex index(root + QStringLiteral("/User/StoryageInfo.db"), QStringLiteral("QuitSignalIndex"));
    QVERIFY(index.IsOpen());
    Record_File_Info rows[4] = {};
    QCOMPARE(E2eClient::IndexedFiles(index, false, kHall, 0, 4, started - 3600,
                                     QDateTime::currentSecsSinceEpoch() + 3600, rows, 4),
             1);
    QCOMPARE(QFileInfo(TextOfField(rows[0].fileName, sizeof rows[0].fileName)).canonicalFilePath(),
             files.first().canonicalFilePath());
    QCOMPARE(qint64(rows[0].fileSize), files.first().size() / 1024); // the index counts KiB
    if (what.windowManager)
    {
        // The clean-up found the disk short of room once the close had begun: the older recording
        // stays, with its row.
        QCOMPARE(QDir(records).entryList({QStringLiteral("*.h264")}, QDir::Files).size(), 1);
        QCOMPARE(E2eClient::IndexedFiles(index, false, kHall, 1, 4, 0, started, rows, 4), 1);
    }
    if (what.windowManager || what.group)
    {
        // The backup program was asked to quit, and ended by that: no signal meant for the client's
        // terminal reached it.
        QFile backup(root + kBackupRecord);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY2(backup.readAll().contains("qprocess::quite\n"), log.right(4000).constData());
        QVERIFY2(log.contains("backup program ended, code 0 status QProcess::NormalExit"),
                 log.right(4000).constData());
    }

    // The operator-log row of the delete reached the log database before it closed; so did the
    // full disk's, once, though its box came while the client closed.
    CProcessInfoDb logDb(QStringLiteral("QuitSignalLog"));
    logDb.SetFilePath(root + QStringLiteral("/User/ProcessInfo.db"));
    QVERIFY(logDb.Open());
    std::vector<OperationLogRow> lines;
    logDb.QueryOperations(QStringLiteral("admin"), started - 3600, QDateTime::currentSecsSinceEpoch() + 3600,
                          lines, 100);
    QStringList texts;
    for (const OperationLogRow& line : lines)
        texts << QString::fromUtf8(line.text);
    QVERIFY2(texts.filter(QStringLiteral("192.168.1.64")).size() == 1,
             qPrintable(texts.join(QLatin1Char('\n'))));
    if (what.failing)
    {
        QVERIFY2(texts.filter(QDir::toNativeSeparators(records)).size() == 1,
                 qPrintable(texts.join(QLatin1Char('\n'))));
        QVERIFY2(log.contains(kNotShownLine) &&
                     log.mid(log.indexOf(kNotShownLine)).contains(QDir::toNativeSeparators(records).toUtf8()),
                 log.right(4000).constData());
    }
    logDb.Close();
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], kClientArgument) == 0)
        return RunClient(Held::Parse(QString::fromLocal8Bit(argv[2])));
    tst_QuitSignalEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QuitSignalEndToEnd.moc"
