// A live recording whose file stops taking data midway. The process's file-size limit stands for a
// disk that fills before the disk watch sees it; it holds for every write of the process, so this
// test has a program of its own. SIGXFSZ is ignored, so the failed write returns EFBIG instead.
#include "MediaSdkFixture.h"

#include "data/CDataCenter.h"

#include <QDirIterator>
#include <QMutex>
#include <QScopeGuard>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>

namespace
{
// The recording file of the folder, once stream data past its header has reached it.
QString RecordingWithData()
{
    const QString folder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
    QDirIterator it(folder, {QStringLiteral("*.h264")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        if (it.fileInfo().size() > 1036)
            return it.filePath();
    }
    return QString();
}

class FileSizeLimit
{
public:
    FileSizeLimit() : m_handler(std::signal(SIGXFSZ, SIG_IGN)) { getrlimit(RLIMIT_FSIZE, &m_old); }
    ~FileSizeLimit()
    {
        Lift();
        std::signal(SIGXFSZ, m_handler);
    }
    bool Set(rlim_t bytes)
    {
        rlimit l = m_old;
        l.rlim_cur = bytes;
        return setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    void Lift() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    void (*m_handler)(int);
    rlimit m_old{};
};
} // namespace

// The file stops growing at the limit: the disk watch ends that recording as an operator's stop
// would, clears its flag and reports the closed file with the reason and the write's error, so
// that the pane's mark clears and the file is indexed.
TEST_F(LiveModule, RecordingWhoseFileCannotBeWrittenIsStoppedAndReported)
{
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 0, 1, &pane, 0), 0);
    ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 0)), 0);
    QString file;
    ASSERT_TRUE(WaitFor([&] { return !(file = RecordingWithData()).isEmpty(); }));

    FileSizeLimit limit;
    const rlim_t cut = rlim_t(QFileInfo(file).size()) + 64 * 1024;
    ASSERT_TRUE(limit.Set(cut));
    // The disk watch runs on its own thread every few seconds; its pass is also run here until
    // the cut is noticed.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto writeFailed = [](const AppMessage& a)
    { return a.nCode == UI_RECORD_FILE_CLOSED && a.nParam2 == CRealPlayMdl::RECORD_CLOSED_WRITE_FAILED; };
    ASSERT_TRUE(WaitFor(
        [&]
        {
            live->DiskWatchPass(now);
            return IndexOf(writeFailed) >= 0;
        },
        30000))
        << "the recording's failed write is noticed";
    limit.Lift();

    AppMessage closed;
    ASSERT_TRUE(ui.Wait(writeFailed, &closed));
    EXPECT_EQ(closed.nDeviceId, kGate);
    EXPECT_EQ(closed.nParam1, 0);
    EXPECT_EQ(closed.nParam3, EFBIG);
    EXPECT_EQ(closed.nParam5, 1) << "a burst of one channel";
    EXPECT_EQ(QString::fromUtf8(closed.szText2) + QLatin1Char('/') + QString::fromUtf8(closed.szText1), file);
    EXPECT_LE(closed.nParam7, closed.nParam8);
    EXPECT_FALSE(live->IsRecording(kGate, 0));
    EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:0")));
    EXPECT_LE(QFileInfo(file).size(), qint64(cut));
    EXPECT_GT(QFileInfo(file).size(), 1036);
    EXPECT_EQ(ClosedRecordBytes(closed), QFileInfo(file).size()) << "what reached the file";
    int reports = 0;
    for (const AppMessage& a : ui.All())
        reports += a.nCode == UI_RECORD_FILE_CLOSED;
    EXPECT_EQ(reports, 1) << "one stop, reported once";

    // The channel records again once the file can be written.
    ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 0)), 0);
    EXPECT_TRUE(live->DiskWatchPass(now));
    EXPECT_TRUE(live->IsRecording(kGate, 0));
    ASSERT_EQ(Close(kGate, 0, 1, &pane), 0);
}

// A stop asked for (a quit, the operator) before the disk watch has looked: the recordings whose
// writes failed for one cause end together, reported as that failure, the last note carrying
// their number, so that the operator is told once; the client log says so too.
TEST_F(LiveModule, StopWhileWritesFailIsToldOnceAsTheFailure)
{
    live->KeepDiskWatchThreadOff(true);
    Login(kGate);
    PaneSurface panes[2];
    for (int channel = 0; channel < 2; ++channel)
    {
        ASSERT_EQ(Open(kGate, channel, 1, &panes[channel], channel), 0);
        ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, channel)), 0);
    }
    const QString folder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            QDirIterator it(folder, {QStringLiteral("*.h264")}, QDir::Files, QDirIterator::Subdirectories);
            int withData = 0;
            while (it.hasNext())
            {
                it.next();
                withData += it.fileInfo().size() > 1036;
            }
            return withData == 2;
        }));
    // Warnings come from the module's thread.
    static QMutex warningsMutex;
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text)
        {
            QMutexLocker lock(&warningsMutex);
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    FileSizeLimit limit;
    qint64 largest = 0;
    for (QDirIterator it(folder, {QStringLiteral("*.h264")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
    {
        it.next();
        largest = qMax(largest, it.fileInfo().size());
    }
    ASSERT_TRUE(limit.Set(rlim_t(largest) + 16 * 1024));
    ASSERT_TRUE(WaitFor(
        [&] { return live->RecordWriteErrorOf(kGate, 0) && live->RecordWriteErrorOf(kGate, 1); }, 30000));
    ASSERT_EQ(Request(Code(MSG_STOP_RECORD, kGate, 0)), 0);
    limit.Lift();

    // The stop is answered before the closed files are reported.
    std::vector<AppMessage> closed;
    const auto takeClosed = [&]
    {
        closed.clear();
        for (const AppMessage& a : ui.All())
            if (a.nCode == UI_RECORD_FILE_CLOSED)
                closed.push_back(a);
        return closed.size() >= 2;
    };
    EXPECT_TRUE(WaitFor(takeClosed));
    restore.dismiss();
    qInstallMessageHandler(previous);
    ASSERT_EQ(closed.size(), 2u) << "both recordings whose writes failed end";
    int told = 0;
    for (const AppMessage& a : closed)
    {
        EXPECT_EQ(a.nParam2, CRealPlayMdl::RECORD_CLOSED_WRITE_FAILED);
        EXPECT_EQ(a.nParam3, EFBIG);
        told += a.nParam5 > 0;
        if (a.nParam5 > 0)
            EXPECT_EQ(a.nParam5, 2) << "the burst's size";
    }
    EXPECT_EQ(told, 1) << "one burst, told once";
    EXPECT_FALSE(live->IsRecording(kGate, 1));
    EXPECT_EQ(Request(Code(MSG_STOP_RECORD, kGate, 1)), -1) << "already stopped with the burst";
    QMutexLocker lock(&warningsMutex);
    EXPECT_EQ(warnings.filter(QStringLiteral("recording writes failed")).size(), 1)
        << warnings.join(u'\n').toStdString();
    lock.unlock();
    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ(Close(kGate, channel, 1, &panes[channel]), 0);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
