// A client ended by a signal, as a desktop log-out or a system shut-down ends it (SIGTERM), keeps
// what the operator did: this program starts itself again as a client on the demo's simulated
// devices, which records a channel, deletes "Front Recorder" on the device page and renames a group;
// right after, the test sends the signal. The client ends by its window's close, with a normal exit:
// data.xml holds the delete and the new name, the recording is a whole AVI file (its index written
// at the close, the file read to its end) with its index row, and the operator-log row of the
// delete is in the closed log database.
#include "DevManageClient.h"
#include "E2eClient.h"

#include "app/QuitSignals.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "data/sqlite/CStorageIndex.h"
#include "panegrid/CTessel.h"
#include "panegrid/TesselGlobal.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kFront = 10; // Front Recorder, deleted
constexpr int kHall = 15;  // Hall Recorder, two channels, the first recorded
constexpr int kOutdoor = 2;
const char kClientArgument[] = "--client";
const char kReadyLine[] = "ready ";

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

// The client: the demo on a tree the test keeps, changed by an operator, ended by a signal.
int RunClient()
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
    options.windowOptions = [](CMainWidget::Options& window) { window.storageIndex = true; };
    options.afterWindow = [](CMainWidget*)
    { UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; }); };
    if (!client.Start(options))
    {
        std::fprintf(stderr, "client: %s\n", qPrintable(client.Error()));
        return 2;
    }
    client.KeepTree();
    CMainWidget* main = client.Main();
    // As the program wires them.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::sig_QuitAsked, main, &CMainWidget::slot_QuitBySignal);

    const auto failed = [](const char* what)
    {
        std::fprintf(stderr, "client: %s\n", what);
        return 3;
    };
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
    int row = -1;
    for (int r = 0; r < table->rowCount() && row < 0; ++r)
        if (table->item(r, 0)->data(CDeviceAddPage::kDeviceIdRole).toInt() == kFront)
            row = r;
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

    std::printf("%s%s\n", kReadyLine, qPrintable(client.Root()));
    std::fflush(stdout);
    const int code = QApplication::exec();
    // What the program does once its event loop ends.
    client.Stop();
    return code;
}
} // namespace

class tst_QuitSignalEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aSignalEndsTheClientByItsClose();
};

void tst_QuitSignalEndToEnd::aSignalEndsTheClientByItsClose()
{
    QProcess client;
    QByteArray out;
    QByteArray log;
    connect(&client, &QProcess::readyReadStandardOutput, [&] { out += client.readAllStandardOutput(); });
    connect(&client, &QProcess::readyReadStandardError, [&] { log += client.readAllStandardError(); });
    client.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kClientArgument)});
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY2_WITH_TIMEOUT((out.contains(kReadyLine) && out.endsWith('\n')) ||
                                  client.state() == QProcess::NotRunning,
                              log.right(4000).constData(), 4 * kBoundMs);
    QVERIFY2(client.state() == QProcess::Running, log.right(4000).constData());
    const QString root = QString::fromLocal8Bit(
        out.mid(out.indexOf(kReadyLine) + qsizetype(std::strlen(kReadyLine))).trimmed());
    const auto removeTree = qScopeGuard([&] { QDir(root).removeRecursively(); });

    QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
    QVERIFY2(client.waitForFinished(2 * kBoundMs), log.right(4000).constData());
    QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
             log.right(4000).constData());
    QVERIFY2(log.contains("quit asked by signal " + QByteArray::number(SIGTERM)),
             log.right(4000).constData());

    // The site as the operator left it.
    QFile dataXml(root + QStringLiteral("/User/admin/data.xml"));
    QVERIFY(dataXml.open(QIODevice::ReadOnly));
    const QByteArray site = dataXml.readAll();
    QVERIFY2(!site.contains("DevName=\"Front Recorder\""), site.constData());
    QVERIFY2(site.contains("OrgName=\"Outside\""), site.constData());

    // The recording: one file, whole, with its index row giving its length as closed.
    const QFileInfoList files =
        QDir(root + QStringLiteral("/records")).entryInfoList({QStringLiteral("*.avi")}, QDir::Files);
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

    // The operator-log row of the delete reached the log database before it closed.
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
    logDb.Close();
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kClientArgument) == 0)
        return RunClient();
    tst_QuitSignalEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QuitSignalEndToEnd.moc"
