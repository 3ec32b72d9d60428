// Recordings a kill cut short, as a power cut or an out-of-memory kill leaves them: this program starts
// itself again as a client on the demo's simulated devices, which records the hall recorder's second
// channel into an AVI file from the start and, meanwhile, its first channel into one short file after
// another, closed and indexed; it is killed (SIGKILL) while both channels record. Then the client
// starts again on the same folders: every recording file has exactly one row, the killed ones with the
// channel and start of their names; the local record panel lists the killed AVI file and plays it; and
// the next clean-up deletes the oldest recordings first, the killed ones among them.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "media/MediaFileNames.h"
#include "panegrid/CTessel.h"
#include "panegrid/TesselGlobal.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "ui/playback/COpratingCell.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "ui/playback/PlaybackPages.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kHall = 15; // the demo's hall recorder, two channels
constexpr int kHallGroup = 1;
constexpr int kClosedFiles = CStorageIndex::kRowsPerPass; // one clean-up pass' worth of them
const char kClientArgument[] = "--client";
const char kReadyLine[] = "ready ";

QFileInfoList Recordings(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name);
}

// The recordings of the folder, oldest start first.
QStringList OldestFirst(const QString& folder)
{
    QList<std::pair<qint64, QString>> byStart;
    for (const QFileInfo& file : Recordings(folder))
    {
        LiveRecordName parts;
        if (ParseLiveRecordFileName(file.fileName(), parts))
            byStart.append({parts.startSecs, file.fileName()});
    }
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList names;
    for (const auto& entry : byStart)
        names << entry.second;
    return names;
}

// The index's rows of a channel's manual recordings, whenever they were recorded.
QStringList IndexedPaths(CStorageIndex& index, int channel)
{
    Record_File_Info rows[64] = {};
    const int n = E2eClient::IndexedFiles(index, false, kHall, channel, 4, 0,
                                          std::numeric_limits<qint32>::max(), rows, 64);
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QFileInfo(TextOfField(rows[i].fileName, sizeof rows[i].fileName)).canonicalFilePath();
    return paths;
}

// The client: records the hall recorder, one channel throughout and the other in short files, and
// says so once both record; then it runs until it is killed.
int RunClient()
{
    E2eClient client;
    E2eClient::Options options;
    options.windowOptions = [](CMainWidget::Options& window) { window.storageIndex = true; };
    if (!client.Start(options))
    {
        std::fprintf(stderr, "client: %s\n", qPrintable(client.Error()));
        return 2;
    }
    client.KeepTree();
    const auto failed = [](const QString& what)
    {
        std::fprintf(stderr, "client: %s\n", qPrintable(what));
        return 3;
    };
    CDataCenter* data = CDataCenter::GetInstance();
    const QString folder = data->Settings().Storage.HandleRecordPath;
    if (!E2eClient::WaitFor([&] { return client.Online(kHall, 2); }))
        return failed(QStringLiteral("offline: ") + E2eClient::DescribeDevice(kHall));
    for (int channel : {0, 1})
    {
        client.Main()->SetActiveWnd(channel);
        if (!E2eClient::WaitFor([&]
                                { return CAppContext::GetInstance()->m_activeLivePane.load() == channel; }) ||
            !client.DoubleClickChannel(kHall, channel) || !client.WaitVideo(channel))
            return failed(QStringLiteral("no video of channel %1").arg(channel));
    }
    // The pane's menu starts and stops its recording; pane p shows channel p.
    const auto toggleRecording = [&](int pane)
    {
        client.Main()->SetActiveWnd(pane);
        if (!E2eClient::WaitFor([&] { return CAppContext::GetInstance()->m_activeLivePane.load() == pane; }))
            return false;
        const std::unique_ptr<QMenu> menu(client.Screen()->BuildMenu(pane));
        for (QAction* action : menu ? menu->actions() : QList<QAction*>())
        {
            if (action->data().toInt() == CDisplayWidget::ActRecord)
            {
                client.Screen()->slot_OnMenuTriggered(action);
                return true;
            }
        }
        return false;
    };
    // A new file of a channel has a name of its own, with the second it began, and a picture.
    qint64 lastStart = 0;
    const auto record = [&](int pane) -> QString
    {
        const QStringList before = QDir(folder).entryList(QDir::Files);
        if (!E2eClient::WaitFor([&] { return QDateTime::currentSecsSinceEpoch() > lastStart; }) ||
            !toggleRecording(pane))
            return QString();
        QString name;
        const bool written = E2eClient::WaitFor(
            [&]
            {
                for (const QFileInfo& file : Recordings(folder))
                    if (!before.contains(file.fileName()) && file.size() > 4096)
                        name = file.fileName();
                return !name.isEmpty();
            });
        LiveRecordName parts;
        if (!written || !ParseLiveRecordFileName(name, parts))
            return QString();
        lastStart = parts.startSecs;
        return name;
    };
    data->Settings().Storage.RecordType = 1; // AVI
    if (record(1).isEmpty())
        return failed(QStringLiteral("channel 2 does not record"));
    data->Settings().Storage.RecordType = 0;
    for (int closed = 0; closed < kClosedFiles; ++closed)
    {
        if (record(0).isEmpty())
            return failed(QStringLiteral("file %1 of channel 1 was not written").arg(closed));
        if (!toggleRecording(0) ||
            !E2eClient::WaitFor([&] { return !data->IsChannelRecording(QStringLiteral("%1:0").arg(kHall)); }))
            return failed(QStringLiteral("file %1 of channel 1 did not close").arg(closed));
        if (!E2eClient::WaitFor(
                [&] { return IndexedPaths(*CStorageIndex::GetInstance(), 0).size() == closed + 1; }))
            return failed(QStringLiteral("file %1 of channel 1 was not indexed").arg(closed));
    }
    if (record(0).isEmpty())
        return failed(QStringLiteral("channel 1 does not record again"));

    std::printf("%s%s\n", kReadyLine, qPrintable(client.Root()));
    std::fflush(stdout);
    return QApplication::exec();
}
} // namespace

class tst_KilledRecordingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void recordingsAKillLeftAreIndexedAtTheNextStart();
};

void tst_KilledRecordingEndToEnd::recordingsAKillLeftAreIndexedAtTheNextStart()
{
    QProcess child;
    QByteArray out;
    QByteArray log;
    connect(&child, &QProcess::readyReadStandardOutput, [&] { out += child.readAllStandardOutput(); });
    connect(&child, &QProcess::readyReadStandardError, [&] { log += child.readAllStandardError(); });
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kClientArgument)});
    QTRY_VERIFY2_WITH_TIMEOUT((out.contains(kReadyLine) && out.endsWith('\n')) ||
                                  child.state() == QProcess::NotRunning,
                              log.right(4000).constData(), 8 * kBoundMs);
    QVERIFY2(child.state() == QProcess::Running, log.right(4000).constData());
    const QString root = QString::fromLocal8Bit(
        out.mid(out.indexOf(kReadyLine) + qsizetype(std::strlen(kReadyLine))).trimmed());
    const auto removeTree = qScopeGuard([&] { QDir(root).removeRecursively(); });
    QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
    QVERIFY(child.waitForFinished(kBoundMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // As the kill left them: every file that closed has its row, the two that were written have none,
    // and the AVI file lacks the index its close writes.
    const QString folder = root + QStringLiteral("/records");
    const QStringList oldestFirst = OldestFirst(folder);
    QCOMPARE(oldestFirst.size(), kClosedFiles + 2);
    QCOMPARE(Recordings(folder).size(), oldestFirst.size());
    const QString killedAvi = oldestFirst.first();
    QVERIFY2(killedAvi.endsWith(QStringLiteral(".avi")), qPrintable(oldestFirst.join(QLatin1Char(' '))));
    {
        QFile avi(folder + QLatin1Char('/') + killedAvi);
        QVERIFY(avi.open(QIODevice::ReadOnly));
        QVERIFY(!avi.readAll().contains("idx1"));
        CStorageIndex index(root + QStringLiteral("/User/StoryageInfo.db"), QStringLiteral("KilledBefore"));
        QCOMPARE(IndexedPaths(index, 0).size(), kClosedFiles);
        QCOMPARE(IndexedPaths(index, 1).size(), 0);
    }

    // The next start.
    E2eClient client;
    E2eClient::Options options;
    options.keptTree = root;
    options.beforeWindow = [] { PlaybackPages::Register(); };
    options.windowOptions = [](CMainWidget::Options& window) { window.storageIndex = true; };
    QStringList asked;
    options.afterWindow = [&asked](CMainWidget*)
    {
        UiSeams::SetAskHook(
            [&asked](const UiSeams::Question& q)
            {
                asked << q.textKey;
                return 1;
            });
    };
    QVERIFY2(client.Start(options), qPrintable(client.Error()));
    const auto stop = qScopeGuard([&] { client.Stop(); });
    CStorageIndex* index = CStorageIndex::GetInstance();
    QVERIFY(index->WaitFoundIndexed(kBoundMs));

    // Rows = files: each file once, the killed ones with the channel and start of their names.
    QStringList files;
    for (const QFileInfo& file : Recordings(folder))
        files << file.canonicalFilePath();
    QStringList rows = IndexedPaths(*index, 0) + IndexedPaths(*index, 1);
    rows.sort();
    QCOMPARE(rows, files);
    Record_File_Info killed[2] = {};
    LiveRecordName parts;
    QVERIFY(ParseLiveRecordFileName(killedAvi, parts));
    QCOMPARE(
        E2eClient::IndexedFiles(*index, false, kHall, 1, 4, 0, std::numeric_limits<qint32>::max(), killed, 2),
        1);
    QCOMPARE(qint64(killed[0].startTime), parts.startSecs);
    QVERIFY(killed[0].endTime > killed[0].startTime);
    QVERIFY(killed[0].endTime <=
            QFileInfo(folder + QLatin1Char('/') + killedAvi).lastModified().toSecsSinceEpoch());

    // The local record panel lists the killed file on the day it began, and it plays.
    auto* dlg = qobject_cast<CPlayBackDlg*>(client.Main()->Page(CMainWidget::PagePlayback));
    QVERIFY(dlg);
    QTest::mouseClick(client.Main()->tabpage_PlayBack, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dlg->isVisible(), kBoundMs);
    dlg->ToolBox()->setCurrentItem(1);
    CLocalRecordSearchWidget* local = dlg->LocalRecordPanel();
    QTreeWidgetItem* device = local->FindDeviceItem(kHall, kHallGroup);
    QVERIFY(device && device->childCount() == 2);
    local->m_deviceTree->setCurrentItem(device->child(1));
    local->m_calendar->setSelectedDate(QDateTime::fromSecsSinceEpoch(parts.startSecs).date());
    local->m_radioRecord->click();
    local->m_cmbsearchtype->setCurrentIndex(1); // manual recordings
    QSignalSpy found(local, &CLocalRecordSearchWidget::sig_InsertRecords);
    local->m_btnSearch->click();
    QVERIFY2(found.size() == 1, qPrintable(asked.join(QLatin1Char(','))));
    QCOMPARE(found[0][0].value<RZ_Record_Result_Info>().totalCount, 1);
    QTableWidget* table = dlg->ResultFrame()->m_tableWidget;
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kBoundMs);
    dlg->Grid()->SetActiveWnd(0);
    auto* cell = qobject_cast<COpratingCell*>(table->cellWidget(0, 2));
    QVERIFY(cell);
    QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
    const auto paneKind = []
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        return CAppContext::GetInstance()->PlaybackPane(0)->nPlayType;
    };
    QTRY_COMPARE_WITH_TIMEOUT(paneKind(), 3, kBoundMs);
    const auto grabPane = [dlg]
    {
        auto* surface = static_cast<QWidget*>(dlg->Grid()->GetHWND(0));
        return surface ? surface->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    };
    QTRY_VERIFY_WITH_TIMEOUT(E2eClient::Textured(grabPane()), kBoundMs);
    dlg->slot_BtnClicked(0, BTN_STOP);
    QTRY_COMPARE_WITH_TIMEOUT(paneKind(), 0, kBoundMs);

    // The next clean-up, on a disk short of room until one pass has deleted, for a recording that
    // runs (the clean-up makes room for nothing else): the oldest recordings go, the killed AVI file
    // first, and the two newest stay.
    CDataCenter::GetInstance()->Settings().Storage.isCover = 1;
    index->SetRecordingSource([] { return true; });
    index->SetFreeSpaceProbe([folder](const QString&, quint64)
                             { return Recordings(folder).size() > 2 ? -2 : 0; });
    index->StartCleanup(CLEANUP_RECORD_DRIVE, true);
    QCOMPARE(OldestFirst(folder), oldestFirst.mid(oldestFirst.size() - 2));
    QCOMPARE(IndexedPaths(*index, 0).size() + IndexedPaths(*index, 1).size(), 2);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kClientArgument) == 0)
        return RunClient();
    tst_KilledRecordingEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KilledRecordingEndToEnd.moc"
