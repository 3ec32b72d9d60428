// A live recording whose file stops taking data midway. The process's file-size limit stands for a
// disk that fills before the disk watch sees it; it holds for every write of the process, so this
// test has a program of its own. SIGXFSZ is ignored, so the failed write returns EFBIG instead.
#include "MediaSdkFixture.h"

#include "data/CDataCenter.h"

#include <QDirIterator>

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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
