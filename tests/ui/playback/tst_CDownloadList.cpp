// The download queue: one download at a time, progress and states of the running one, stop,
// resume and removal, the target file names, and refused starts.
#include "PlaybackTestEnv.h"

#include "core/CInitLanguage.h"
#include "ui/playback/CDownloadList.h"
#include "ui/playback/CDownloadListItem.h"
#include "ui/playback/CPlayBackDlg.h"
#include "widgets/CMyToolBox.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace PlaybackTest;

namespace
{
const QDateTime kAt(QDate(2024, 3, 1), QTime(8, 5, 9));

bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

Download_Task_Info* TimeTask(int devId, int channel)
{
    auto* task = new Download_Task_Info;
    task->deviceId = devId;
    task->channel = channel;
    task->kind = 3;
    task->startTime = qint32(kAt.toSecsSinceEpoch());
    task->endTime = qint32(kAt.addSecs(600).toSecsSinceEpoch());
    return task;
}

Download_Task_Info* FileTask(int devId, int channel, int minutes = 0, bool picture = false)
{
    auto* task = new Download_Task_Info;
    task->byFile = true;
    task->deviceId = devId;
    task->channel = channel;
    task->kind = 2;
    task->files.append(File(devId, channel, kAt.addSecs(minutes * 60), 60, 1, picture));
    return task;
}
} // namespace

class DownloadListTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Catcher> m_catch;
    std::unique_ptr<CPlayBackDlg> m_dlg;
    CDownloadList* m_list = nullptr;

    int State(int row) { return m_list->TaskOfRow(row)->state; }
    QString Text(int row) { return m_list->Row(row)->m_lbPercentage->text(); }
    int PlayId(int row) { return m_list->TaskOfRow(row)->playId; }
    // The answer to the download's start, through the playback handle as the window hands it on.
    void AnswerStart(int row, int result)
    {
        const AppMessage start = m_catch->Of(MSG_START_PLAYBACK).last();
        QCOMPARE(start.nParam1, PlayId(row));
        CPlaybackHandle::GetInstance()->OnResponse(start, Answer(start, result));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { QVERIFY(LoadStore(m_dir)); }
    void init()
    {
        ResetPanes();
        m_catch = std::make_unique<Catcher>();
        m_dlg = std::make_unique<CPlayBackDlg>(nullptr);
        m_list = m_dlg->DownloadList();
        for (int id : {5, 6, 9})
        {
            SetOnline(id, true);
        }
        CDataCenter::GetInstance()->Settings().Storage.RecordType = 0;
    }
    void cleanup()
    {
        m_dlg.reset();
        m_catch.reset();
        ResetPanes();
    }

    void downloadsRunOneAtATime()
    {
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(5, 1, 10));
        QCOMPARE(m_list->count(), 2);
        QCOMPARE(Text(0), Tr(QStringLiteral("Playback.Waiting")));
        QCOMPARE(m_list->Row(0)->m_lbCamera->text(), QStringLiteral("Door:1"));
        QCOMPARE(m_list->Row(0)->m_lbSartTime->text(), QStringLiteral("2024.03.01 08:05:09"));
        // The queue's own timer starts the first within its tick.
        QTRY_COMPARE_WITH_TIMEOUT(State(0), int(DOWNLOAD_LOADING), 5000);
        const AppMessage start = m_catch->Of(MSG_START_PLAYBACK).last();
        QCOMPARE(start.nParam2, 2);
        QCOMPARE(QString::fromUtf8(start.szText1),
                 m_dir.filePath(QStringLiteral("downloads/03_Door_1_20240301_080509.h264")));
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_WAITING));
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 1);

        AnswerStart(0, 0);
        m_list->ReportProgress(ulong(PlayId(0)), 537);
        QCoreApplication::processEvents();
        QCOMPARE(Text(0), QStringLiteral("53.7%"));
        QVERIFY(m_list->Row(0)->m_btnStop->isEnabled());
        QVERIFY(WriteFile(QString::fromUtf8(start.szText1), "frames"));
        m_list->ReportProgress(ulong(PlayId(0)), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(Text(0), QStringLiteral("100%"));
        QCOMPARE(m_list->Row(0)->m_ProgressBar->value(), 1000);
        QCOMPARE(State(0), int(DOWNLOAD_FINISHED));
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).last().nParam1, PlayId(0));
        QVERIFY(!m_list->IsBusy());
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_LOADING));
    }

    // A row names the folder its file goes to, and its button opens that folder on the desktop.
    void rowShowsAndOpensTheDownloadFolder()
    {
        m_dlg->AddDownloadTask(FileTask(5, 0));
        CDownloadListItem* row = m_list->Row(0);
        const QString folder = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("downloads")));
        QCOMPARE(row->Folder(), folder);
        m_dlg->ToolBox()->setCurrentItem(2);
        m_dlg->resize(1400, 800);
        m_dlg->show();
        QTRY_VERIFY2(row->m_lbFolder->text().endsWith(folder), qPrintable(row->m_lbFolder->text()));
        QList<QUrl> opened;
        UiSeams::SetOpenHook(
            [&opened](const QUrl& url)
            {
                opened << url;
                return true;
            });
        row->m_btnOpenFolder->click();
        UiSeams::SetOpenHook({});
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("downloads")))});
    }

    // A state that arrives late for a task that no longer runs must not free the queue while
    // another download runs.
    void lateStateOfAnotherTaskLeavesTheRunningOne()
    {
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(5, 1));
        m_list->StartNextTask();
        const int first = PlayId(0);
        m_list->Row(0)->m_btnStop->setEnabled(true);
        AnswerStart(0, 0);
        m_list->Row(0)->m_btnStop->click(); // stop
        QCOMPARE(State(0), int(DOWNLOAD_STOPPED));
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_LOADING));
        m_dlg->FlushDownLoadStatus(first, DOWNLOAD_FAILED, QString());
        QCoreApplication::processEvents();
        QCOMPARE(State(0), int(DOWNLOAD_FAILED));
        QCOMPARE(Text(0), Tr(QStringLiteral("Playback.Failed")));
        QVERIFY(m_list->IsBusy());
        QCOMPARE(m_list->ActiveRow(), 1);
        m_list->ReportProgress(ulong(first), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(State(0), int(DOWNLOAD_FAILED)); // progress of a task that does not run is ignored
    }

    // The queue's timer ticks only while a task waits: an empty or idle queue wakes nobody, a
    // task added or resumed sets it going again.
    void timerTicksOnlyWhileATaskWaits()
    {
        QVERIFY(!m_list->IsTicking());
        m_dlg->AddDownloadTask(FileTask(5, 0));
        QVERIFY(m_list->IsTicking());
        QTRY_COMPARE_WITH_TIMEOUT(State(0), int(DOWNLOAD_LOADING), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_list->IsTicking(), 5000); // the one task runs, nothing waits
        AnswerStart(0, 0);
        m_list->Row(0)->m_btnStop->click();
        QCOMPARE(State(0), int(DOWNLOAD_STOPPED));
        QVERIFY(!m_list->IsTicking());
        m_list->Row(0)->m_btnStop->click(); // resume
        QCOMPARE(State(0), int(DOWNLOAD_WAITING));
        QVERIFY(m_list->IsTicking());
        QTRY_COMPARE_WITH_TIMEOUT(State(0), int(DOWNLOAD_LOADING), 5000);
    }

    // A short download's end may come before the answer to its start (the device's thread reports
    // the end while the module has yet to answer): the answer that comes after leaves the end as it
    // stands, and the queue goes on with the next task.
    void answerToTheStartAfterTheEndLeavesTheEnd_data()
    {
        QTest::addColumn<bool>("written"); // the download's file holds data
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("finished") << true << int(DOWNLOAD_FINISHED) << QStringLiteral("100%");
        QTest::newRow("nothing written")
            << false << int(DOWNLOAD_FAILED)
            << Tr(QStringLiteral("Playback.Failed")) + QStringLiteral(": ") +
                   Tr(QStringLiteral("Tip.The downloaded file is missing or empty!"));
    }
    void answerToTheStartAfterTheEndLeavesTheEnd()
    {
        QFETCH(bool, written);
        QFETCH(int, state);
        QFETCH(QString, text);
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(5, 1, 10));
        m_list->StartNextTask();
        QCOMPARE(State(0), int(DOWNLOAD_LOADING));
        const AppMessage start = m_catch->Of(MSG_START_PLAYBACK).last();
        if (written)
            QVERIFY(WriteFile(QString::fromUtf8(start.szText1), "frames"));
        m_list->ReportProgress(ulong(PlayId(0)), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(State(0), state);
        AnswerStart(0, 0);
        QCOMPARE(State(0), state);
        QCOMPARE(Text(0), text);
        QVERIFY(!m_list->IsBusy());
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_LOADING));
        QFile::remove(QString::fromUtf8(start.szText1));
    }

    void stopResumeAndRemove()
    {
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(6, 2));
        m_list->StartNextTask();
        AnswerStart(0, 0);
        m_list->ReportProgress(ulong(PlayId(0)), 300);
        QCoreApplication::processEvents();
        m_list->Row(0)->m_btnStop->click();
        QCOMPARE(State(0), int(DOWNLOAD_STOPPED));
        QCOMPARE(Text(0), QStringLiteral("30%")); // a stopped row keeps its text
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 1);
        m_list->Row(0)->m_btnStop->click(); // resume: waits again, starts from the beginning
        QCOMPARE(State(0), int(DOWNLOAD_WAITING));
        m_list->StartNextTask();
        QCOMPARE(State(0), int(DOWNLOAD_LOADING));
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 2);

        // Removing the loading task stops its download first; the next one may start.
        QTest::mouseClick(m_list->Row(0)->m_btnDelete, Qt::LeftButton);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 2);
        QCOMPARE(m_list->count(), 1);
        QVERIFY(!m_list->IsBusy());
        m_list->StartNextTask();
        QCOMPARE(State(0), int(DOWNLOAD_LOADING));
        QCOMPARE(m_list->ActiveRow(), 0);
    }

    void tasksWaitForOfflineDevicesAndPlayedChannels()
    {
        SetOnline(5, false);
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(6, 1));
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* pane = context->PlaybackPane(2);
            pane->nPlayType = 2;
            pane->nDevID = 6;
            pane->nChannel = 1;
        }
        m_list->StartNextTask();
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 0);
        ResetPanes();
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_LOADING));
        QCOMPARE(State(0), int(DOWNLOAD_WAITING));
        m_dlg->AddDownloadTask(FileTask(8000, 0)); // unknown device: no row
        QCOMPARE(m_list->count(), 2);
    }

    // A refused start deletes nothing it did not make: the folder and a file of the same name stay.
    void refusedStartWaitsOrFails_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::newRow("refused") << -1 << int(DOWNLOAD_WAITING);
        QTest::newRow("channel in use") << -10 << int(DOWNLOAD_FAILED);
    }
    void refusedStartWaitsOrFails()
    {
        QFETCH(int, result);
        QFETCH(int, state);
        const QString folder = m_dir.filePath(QStringLiteral("downloads"));
        QDir().mkpath(folder);
        QFile earlier(folder + QStringLiteral("/03_Door_1_20240301_080509.h264"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("kept");
        earlier.close();
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_list->StartNextTask();
        AnswerStart(0, result);
        QCOMPARE(State(0), state);
        QVERIFY(!m_list->IsBusy());
        QVERIFY(QFile::exists(earlier.fileName()));
        QVERIFY(QDir(folder).exists());
        earlier.remove();
    }

    // A device that keeps refusing the start: the task is tried again at the next ticks, and
    // after the last try it fails and names the reason instead of waiting for ever.
    void startRefusedEveryTimeFailsWithTheReason()
    {
        m_dlg->AddDownloadTask(FileTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(6, 1));
        for (int i = 1; i < CDownloadList::kStartTries; ++i)
        {
            m_list->StartNextTask();
            QCOMPARE(State(0), int(DOWNLOAD_LOADING));
            AnswerStart(0, -8);
            QCOMPARE(State(0), int(DOWNLOAD_WAITING));
            QCOMPARE(Text(0), Tr(QStringLiteral("Playback.Waiting")));
        }
        m_list->StartNextTask();
        AnswerStart(0, -8);
        const QString reason = Tr(QStringLiteral("Tip.No power!"));
        QCOMPARE(State(0), int(DOWNLOAD_FAILED));
        QCOMPARE(Text(0), Tr(QStringLiteral("Playback.Failed")) + QStringLiteral(": ") + reason);
        QCOMPARE(m_list->Row(0)->toolTip(), reason);
        QVERIFY(!m_list->IsBusy());
        // The queue goes on with the next task, and the failed one is not started again.
        const qsizetype starts = m_catch->Of(MSG_START_PLAYBACK).size();
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_LOADING));
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), starts + 1);
        QCOMPARE(State(0), int(DOWNLOAD_FAILED));
    }

    // A download folder that cannot be made (here a path below a plain file) fails the task with
    // the reason before the device is asked for anything; the queue is free for the next task.
    void folderThatCannotBeMadeFailsTheTask_data()
    {
        QTest::addColumn<bool>("byFile");
        QTest::newRow("files") << true;
        QTest::newRow("time range") << false;
    }
    void folderThatCannotBeMadeFailsTheTask()
    {
        QFETCH(bool, byFile);
        QString& folder = CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath;
        const QString kept = folder;
        const auto restore = qScopeGuard([&folder, kept] { folder = kept; });
        const QString plain = m_dir.filePath(QStringLiteral("plain"));
        QVERIFY(WriteFile(plain, "not a folder"));
        folder = plain + QStringLiteral("/downloads");
        m_dlg->AddDownloadTask(byFile ? FileTask(5, 0) : TimeTask(5, 0));
        m_list->StartNextTask();
        const QString reason = Tr(QStringLiteral("Tip.The download folder cannot be created!"));
        QCOMPARE(State(0), int(DOWNLOAD_FAILED));
        QCOMPARE(Text(0), Tr(QStringLiteral("Playback.Failed")) + QStringLiteral(": ") + reason);
        QCOMPARE(m_list->Row(0)->toolTip(), reason);
        QCOMPARE(m_list->Row(0)->m_ProgressBar->value(), 0);
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 0);
        QVERIFY(!m_list->IsBusy());
        QVERIFY(QFileInfo(plain).isFile());
        m_list->StartNextTask(); // a failed task is not tried again
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 0);
    }

    // The plugin's "done" counts only with the data on the disk: a download whose file is
    // missing or empty fails with the reason instead of passing for complete.
    void finishedDownloadNeedsItsFile_data()
    {
        QTest::addColumn<bool>("byFile");
        QTest::addColumn<QByteArray>("written"); // null: no file at all
        QTest::addColumn<int>("state");
        QTest::newRow("files, no file") << true << QByteArray() << int(DOWNLOAD_FAILED);
        QTest::newRow("files, empty file") << true << QByteArray("") << int(DOWNLOAD_FAILED);
        QTest::newRow("files, data") << true << QByteArray("frames") << int(DOWNLOAD_FINISHED);
        QTest::newRow("time range, no file") << false << QByteArray() << int(DOWNLOAD_FAILED);
        QTest::newRow("time range, empty file") << false << QByteArray("") << int(DOWNLOAD_FAILED);
        QTest::newRow("time range, data") << false << QByteArray("frames") << int(DOWNLOAD_FINISHED);
    }
    void finishedDownloadNeedsItsFile()
    {
        QFETCH(bool, byFile);
        QFETCH(QByteArray, written);
        QFETCH(int, state);
        const QString folder = m_dir.filePath(QStringLiteral("downloads"));
        QDir(folder).removeRecursively();
        m_dlg->AddDownloadTask(byFile ? FileTask(5, 0) : TimeTask(5, 0));
        m_dlg->AddDownloadTask(FileTask(6, 1));
        m_list->StartNextTask();
        AnswerStart(0, 0);
        const QString target = QString::fromUtf8(m_catch->Of(MSG_START_PLAYBACK).last().szText1);
        // A time-range download names its files itself, in the folder it is given.
        QCOMPARE(target, byFile ? folder + QStringLiteral("/03_Door_1_20240301_080509.h264") : folder);
        if (!written.isNull())
        {
            QVERIFY(
                WriteFile(byFile ? target : target + QStringLiteral("/made_by_the_device.h264"), written));
        }
        m_list->ReportProgress(ulong(PlayId(0)), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(State(0), state);
        if (state == DOWNLOAD_FINISHED)
        {
            QCOMPARE(Text(0), QStringLiteral("100%"));
            QCOMPARE(m_list->Row(0)->toolTip(), QString());
        }
        else
        {
            const QString reason = Tr(QStringLiteral("Tip.The downloaded file is missing or empty!"));
            QCOMPARE(Text(0), Tr(QStringLiteral("Playback.Failed")) + QStringLiteral(": ") + reason);
            QCOMPARE(m_list->Row(0)->toolTip(), reason);
            QVERIFY(m_list->Row(0)->m_ProgressBar->value() < m_list->Row(0)->m_ProgressBar->maximum());
        }
        // Either way the download is ended and the queue goes on.
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).last().nParam1, PlayId(0));
        QVERIFY(!m_list->IsBusy());
        m_list->StartNextTask();
        QCOMPARE(State(1), int(DOWNLOAD_LOADING));
    }

    void targetNames_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<int>("recordFormat");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("name");
        QTest::newRow("h264") << 5 << 0 << false << QStringLiteral("03_Door_1_20240301_080509.h264");
        QTest::newRow("avi") << 5 << 1 << false << QStringLiteral("03_Door_1_20240301_080509.avi");
        QTest::newRow("picture") << 5 << 1 << true << QStringLiteral("03_Door_1_20240301_080509.jpg");
        QTest::newRow("plugin 4 keeps h264, unsafe name")
            << 9 << 1 << false << QStringLiteral("04_Gate_Main_ _1__1_20240301_080509.h264");
        QTest::newRow("address for a nameless device")
            << 7 << 0 << false << QStringLiteral("01_10.0.0.7_1_20240301_080509.h264");
    }
    void targetNames()
    {
        QFETCH(int, devId);
        QFETCH(int, recordFormat);
        QFETCH(bool, picture);
        QFETCH(QString, name);
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
        QVERIFY(dev);
        const QString made =
            CDownloadList::TargetName(*dev, 0, File(devId, 0, kAt, 60, 1, picture), recordFormat);
        dev->Release();
        QCOMPARE(made, name);
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("separators") << QStringLiteral("a/b\\c") << QStringLiteral("a_b_c");
        QTest::newRow("reserved") << QStringLiteral("x:*?\"<>|y") << QStringLiteral("x_______y");
        QTest::newRow("control") << QStringLiteral("a\nb\tc") << QStringLiteral("a_b_c");
        QTest::newRow("leading dots") << QStringLiteral("..cam.1") << QStringLiteral("__cam.1");
        QTest::newRow("direction and line marks")
            << QStringLiteral("TAB\u202Eexe.txt\u2028LS\u2066x") << QStringLiteral("TAB_exe.txt_LS_x");
        QTest::newRow("plain") << QStringLiteral("Door 2") << QStringLiteral("Door 2");
    }
    void safeNames()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(CDownloadList::SafeFileName(in), out);
    }
};

QTEST_MAIN(DownloadListTest)
#include "tst_CDownloadList.moc"
