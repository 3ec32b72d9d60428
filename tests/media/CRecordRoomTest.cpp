// 32 channels recording into a small file system through the live module, its disk watch, the live
// handle and the clean-up of the recording index, over minutes of simulated time. The disk watch's
// passes run here on the test's clock (the module's own thread is kept off); every live channel is
// real and opens its stream through the Nauvo plugin, whose simulated SDK answers the start without
// sending data, and records into a port that stands in for the play library's data recorder. The
// file system is a folder with a capacity of its own: its room is the capacity less what the folder
// holds and what other programs took, and a write that would pass it fails. Files grow sparse, so
// that the run writes next to nothing; the folder lies in memory where the system has such a file
// system, so that the index's writes do not wait for a disk.
#include "RealPlayHandleFixture.h"

#include "SimHub.h"
#include "core/WallClock.h"
#include "data/sqlite/CSqlConnection.h"
#include "data/sqlite/CStorageIndex.h"
#include "data/sqlite/SqlHelpers.h"
#include "device/bus/CSdkManager.h"
#include "media/CDecodeChannel.h"
#include "media/CDecodeChannelPool.h"
#include "media/CRealPlayMdl.h"
#include "media/CRecordRoom.h"
#include "tests/common/DiskRoom.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace
{
constexpr int kChannels = 32;
constexpr int kGate = 5;
constexpr int kFileSeconds = 60;
constexpr int kRunSeconds = 5 * 60;
constexpr qint64 kBase = 1700000000;
constexpr int kLookSeconds = CRealPlayMdl::kDiskWatchMs / 1000;

// One play-library port: every play operation succeeds and does nothing. Its data recording is a file
// that grows by what the test hands it while the disk has room; the first write that finds none ends
// the file's writing and leaves its error, as the library's recorder does.
class RecorderPort : public CDecodeChannel
{
public:
    explicit RecorderPort(int port) : CDecodeChannel(port) {}

    // Hands one second of stream to the running recording; false when it wrote nothing because the
    // disk refused it (refusal: the errno, now, or at an earlier write of this file). The file takes
    // it at the next Grow.
    bool Write(quint64 bytes, int refusal)
    {
        if (!m_file.isOpen())
            return true;
        if (m_error == 0)
            m_error = refusal;
        if (m_error != 0)
            return false;
        m_bytes += qint64(bytes);
        return true;
    }
    // The file takes what was written to it since it last grew, before anyone looks at it.
    void Grow()
    {
        if (m_file.isOpen() && m_file.size() != m_bytes)
            m_file.resize(m_bytes);
    }

    void AddRenderTarget(QObject*, quintptr) override {}
    int RemoveRenderTarget(QObject*, quintptr) override { return 0; }
    void RemoveAllRenderTargets() override {}
    bool HasRenderTarget(QObject*) override { return false; }
    int GetRenderTargetCount() override { return 0; }
    bool OpenStream(int, bool) override
    {
        m_bOpen = true;
        return true;
    }
    bool CloseStream() override
    {
        m_bOpen = false;
        return true;
    }
    bool OpenFile(int, const QString&) override { return false; }
    bool CloseFile() override { return true; }
    bool StartPlay(quintptr) override { return true; }
    bool StopPlay(int) override { return true; }
    bool InputData(const uint8_t*, int, int) override { return true; }
    bool PlaySound() override { return false; }
    bool StopSoundShare() override { return true; }
    bool CatchPic(const char*, int) override { return false; }
    bool SetColor(int, int, int, int) override { return true; }
    bool GetColor(int&, int&, int&, int&) override { return false; }
    bool PlayFast() override { return false; }
    bool PlaySlow() override { return false; }
    bool PlayPause(bool) override { return false; }
    bool SetPlayPos(float) override { return false; }
    float GetPlayPos() override { return 0; }
    bool PlayOneByOneForhead() override { return false; }
    bool PlayOneByOneBack() override { return false; }
    int GetBufferValue(int) override { return 0; }
    int GetSourceBufferRemain() override { return 0; }
    bool ResetSourceBuffer() override { return true; }
    bool ResetBuffer() override { return true; }
    bool RefreshPlay() override { return true; }
    bool QueryInfo(int, void*, int, int&) override { return false; }
    bool StartDataRecord(const char* path, int) override
    {
        m_file.close();
        m_file.setFileName(QString::fromUtf8(path));
        m_bytes = 0;
        m_error = 0;
        return m_file.open(QIODevice::WriteOnly);
    }
    bool StopDataRecord() override
    {
        Grow();
        m_file.close();
        return true;
    }
    bool SetVolume(int) override { return false; }
    int GetVolume() override { return 0; }
    bool SetParam(int, intptr_t) override { return true; }
    bool SetFileEndCallBack(PlayApi_FileEndCallback, void*) override { return true; }
    bool SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback, void*) override { return true; }
    int GetDataRecordError() override { return m_file.isOpen() ? m_error : 0; }
    qint64 GetDataRecordBytes() override { return m_bytes; }

private:
    QFile m_file;
    qint64 m_bytes = 0;
    int m_error = 0;
};

// The main window's side of the live module: what the module sends is kept until the test hands it
// on, as the hub and the message thread would.
class UiSide : public CProcessBase
{
public:
    UiSide() : CProcessBase(nullptr, true) {}
    int HandleMessage(const ModuleMessage& msg) override
    {
        records.push_back(msg.msg);
        return 0;
    }
    std::vector<AppMessage> records;
};

enum class Disk
{
    TwoFileLengths,  // room for two file lengths of every channel's writing above the minimum
    HalfAFileLength, // fills before the first files reach their length
    TakenByOthers,   // other programs took all but 1 MiB of it before recording began
    // Other programs left more than a full disk but less than the room the watch keeps: the
    // minimum and one look of every channel's writing.
    LeftShortByOthers,
    // Room for two file lengths, but a quota the room does not read (a group's) takes half a file
    // length: the disk reads ample room while every write past the quota is refused.
    QuotaReached,
    // Room for two file lengths, but the user's own quota takes half a file length above the
    // minimum: the room is what the quota leaves.
    UserQuotaReached,
};

struct RoomCase
{
    const char* name;
    quint64 channelBytesPerSecond;
    qint32 minFreeMb; // the operator's minimum free space
    bool overwrite;
    Disk disk;
    // The looks the clean-up's first answer comes late by: its first pass waits for the start-up
    // scan of recordings, which is held that long.
    int lateLooks = 0;
};
void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a run saw.
struct RunSeen
{
    int refusedWrites = 0; // a channel's second of stream that its file did not take
    int cleanups = 0;      // clean-up requests that deleted recordings
    int closedEarly = 0;   // files closed before their length so that the clean-up could delete them
    int stopNotes = 0;     // recordings that ended
    bool watchEnded = false;
    std::array<int, kChannels> lastWrite{}; // the last second each channel's file took data
};
} // namespace

class RecordRoom : public ::testing::TestWithParam<RoomCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_sdk = new QTemporaryDir;
        const QString sdk = s_sdk->path() + QStringLiteral("/SDK");
        // No play library: the ports below stand in for it.
        ASSERT_TRUE(MakeSdkFolder(sdk, QStringLiteral(NAUVO_DIR), QString()));
        CSdkManager::GetInstance()->LoadAllSdkFrom(sdk);
        ASSERT_NE(CSdkManager::GetInstance()->GetNetSdk(1), nullptr);
        ASSERT_TRUE(CDecodeChannelPool::GetInstance()->CreateChannels(
            CDecodeChannelPool::kMaxChannels, [](int port) { return new RecorderPort(port); }));
    }
    static void TearDownTestSuite()
    {
        CDecodeChannelPool::ReleaseInstance();
        delete s_sdk;
        s_sdk = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_users.isValid());
        ASSERT_TRUE(RealPlayHandleTest::LoadShowingLanguage(m_language));
        const RoomCase c = GetParam();
        m_folder = m_dir.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        const quint64 minimum = quint64(c.minFreeMb) * CRecordRoom::kMiB;
        const quint64 fileLength = quint64(kFileSeconds) * kChannels * c.channelBytesPerSecond;
        switch (c.disk)
        {
        case Disk::QuotaReached:
            m_quota = fileLength / 2;
            m_capacity = 2 * fileLength + minimum;
            break;
        case Disk::UserQuotaReached:
            m_quota = fileLength / 2 + minimum;
            SetQuotaQuery(
                [this](const QByteArray&, quint32, QuotaUse& use)
                {
                    use.hardLimitBytes = m_quota;
                    use.usedBytes = FolderBytes();
                    return true;
                });
            [[fallthrough]];
        case Disk::TwoFileLengths:
            m_capacity = 2 * fileLength + minimum;
            break;
        case Disk::HalfAFileLength:
            m_capacity = fileLength / 2 + minimum;
            break;
        case Disk::TakenByOthers:
            m_capacity = 2 * fileLength + minimum;
            m_others = m_capacity - CRecordRoom::kMiB;
            break;
        case Disk::LeftShortByOthers:
            m_capacity = 2 * fileLength + minimum;
            m_others = m_capacity - std::max(minimum, CRecordRoom::kMinFreeMiB * CRecordRoom::kMiB) -
                       quint64(kLookSeconds) * kChannels * c.channelBytesPerSecond;
            break;
        }

        ASSERT_TRUE(StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/media/users"), m_users.path()));
        store = CDataCenter::GetInstance();
        StorageSettings& storage = store->Settings().Storage;
        storage.HandleRecordPath = m_folder;
        storage.PicturePath = m_dir.filePath(QStringLiteral("pic"));
        storage.HandlePackInterval = kFileSeconds / 60;
        storage.MiniLimitSpace = c.minFreeMb;
        storage.isCover = c.overwrite;
        storage.RecordType = 0;
        store->SetDeviceStatus(kGate, 2);

        WallClock::SetHook([this] { return QDateTime::fromSecsSinceEpoch(m_now.load()); });
        SetDiskSpaceHook(
            [this](const QString& path, DiskSpace& space)
            {
                if (!path.startsWith(m_dir.path()))
                    return false;
                space = DiskRoom::WithRoom(Available(), m_capacity);
                return true;
            });

        m_index = std::make_unique<CStorageIndex>(m_dir.filePath(QStringLiteral("StoryageInfo.db")),
                                                  UniqueConnectionName(QStringLiteral("RecordRoomTest")));
        ASSERT_TRUE(m_index->IsOpen());
        m_index->SetFoldersSource(
            [this, c]
            {
                StorageFolders f;
                f.manualRecordPath = m_folder;
                f.minFreeMb = c.minFreeMb;
                f.overwrite = c.overwrite;
                return f;
            });
        handle = std::make_unique<CRealPlayHandle>();
        handle->SetUi(&ui);
        // What the handle posts to the live module (the clean-up's answers, on the clean-up's
        // thread) is kept until the test hands it on.
        handle->SetPoster(
            [this](AppMessage& m)
            {
                QMutexLocker lock(&m_postedMutex);
                m_posted.push_back(m);
            });
        // As the main window's message thread runs them: the files closed are indexed, and a disk
        // low on room is cleaned up; here the clean-up is waited for, so that the run is the same
        // every time, but while the start-up scan holds it.
        handle->SetStorageHooks([this](const Record_File_Info& info) { ASSERT_TRUE(m_index->AddFile(info)); },
                                [this](int which, quint64 reserveMiB, CRealPlayHandle::RoomAnswer answer)
                                {
                                    const bool held = m_scanHeld;
                                    m_heldAsks += held;
                                    const int before = Files();
                                    m_index->StartCleanup(which, !held, reserveMiB, std::move(answer));
                                    m_run.cleanups += !held && Files() < before;
                                });
        if (c.lateLooks > 0)
        {
            m_scanHeld = true;
            m_index->StartIndexingFound(
                [this](const std::function<bool()>&)
                {
                    std::unique_lock<std::mutex> lock(m_scanMutex);
                    m_scanWake.wait(lock, [this] { return !m_scanHeld; });
                    return QList<Record_File_Info>{};
                });
        }
        m_index->SetRecordingSource([this] { return handle->RecordingWantsRoom(); });
        live = std::make_unique<CRealPlayMdl>(&m_uiSide);
        live->KeepDiskWatchThreadOff(true);
    }
    void TearDown() override
    {
        ReleaseScan();
        live.reset();
        m_index.reset();
        handle.reset();
        SetDiskSpaceHook(nullptr);
        SetQuotaQuery(nullptr);
        WallClock::SetHook(nullptr);
        CDataCenter::ReleaseInstance();
        CInitLanguage::ReleaseInstance();
    }

    quint64 FolderBytes() const
    {
        quint64 bytes = 0;
        QDirIterator it(m_folder, QDir::Files);
        while (it.hasNext())
            bytes += quint64(it.nextFileInfo().size());
        return bytes;
    }
    quint64 Available() const
    {
        const quint64 used = FolderBytes() + m_others;
        return used < m_capacity ? m_capacity - used : 0;
    }
    // What the user's quota still takes (without a quota, all there is).
    quint64 QuotaLeft() const
    {
        if (m_quota == 0)
            return std::numeric_limits<quint64>::max();
        const quint64 used = FolderBytes();
        return used < m_quota ? m_quota - used : 0;
    }
    QStringList FileList() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }
    int Files() const { return int(FileList().size()); }
    int Rows() const
    {
        CSqlConnection c(QStringLiteral("inspect"), m_index->FilePath());
        QSqlQuery q(QSqlDatabase::database(c.Name(), false));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1")
                        .arg(QuoteIdentifier(QStringLiteral("ManualRecord")))) ||
            !q.next())
            return -1;
        return q.value(0).toInt();
    }
    int Recording() const
    {
        int n = 0;
        for (int channel = 0; channel < kChannels; ++channel)
            n += live->IsRecording(kGate, channel) &&
                 store->IsChannelRecording(QStringLiteral("%1:%2").arg(kGate).arg(channel));
        return n;
    }

    // The start-up scan ends: the clean-up it held goes on, and its answers are handed on.
    void ReleaseScan()
    {
        {
            std::lock_guard<std::mutex> lock(m_scanMutex);
            if (!m_scanHeld)
                return;
            m_scanHeld = false;
        }
        m_scanWake.notify_all();
        ASSERT_TRUE(m_index->WaitFoundIndexed(60000));
        ASSERT_TRUE(m_index->wait(QDeadlineTimer(60000))) << "the clean-up answered";
    }

    // Hands what the module sent to the live handle, in order, as the message thread does, and the
    // clean-up's answers to the module.
    void Drain()
    {
        while (m_uiSide.ProcessOne())
        {
        }
        for (; m_handed < m_uiSide.records.size(); ++m_handed)
        {
            const AppMessage m = m_uiSide.records[m_handed];
            // The panes are not the handle's here: what the module says of them is not handed on.
            if (m.nKind != MSG_KIND_NOTIFY || m.nCode == UI_OPEN_VIDEO_RESULT)
                continue;
            if (m.nCode == UI_RECORD_FILE_CLOSED)
            {
                if (m.nParam2 != CRealPlayMdl::RECORD_CLOSED_ROTATION)
                    ++m_run.stopNotes;
                else if (m.nParam8 - m.nParam7 < kFileSeconds)
                    ++m_run.closedEarly;
            }
            handle->OnDeviceMessage(m);
        }
        std::vector<AppMessage> posted;
        {
            QMutexLocker lock(&m_postedMutex);
            posted.swap(m_posted);
        }
        for (const AppMessage& m : posted)
            if (m.nCode == MSG_ROOM_ANSWER)
                live->HandleNotify(ModuleMessage(m, MODULE_UI, MODULE_REALPLAY));
    }

    void RecordEveryChannel()
    {
        for (int channel = 0; channel < kChannels; ++channel)
        {
            simdev::SimHub::Instance().ForceResult("NET_SDK_StartRealPlay", 7000 + channel);
            AppMessage open;
            open.nCode = MSG_OPEN_VIDEO;
            open.nKind = MSG_KIND_NOTIFY;
            open.nDeviceId = kGate;
            open.nParam1 = channel;
            open.nParam2 = 1;
            open.nParam3 = 1;
            open.nParam8 = channel;
            live->HandleNotify(ModuleMessage(open, MODULE_UI, MODULE_REALPLAY));
            AppMessage start;
            start.nCode = MSG_START_RECORD;
            start.nKind = MSG_KIND_REQUEST;
            start.nDeviceId = kGate;
            start.nParam1 = channel;
            ASSERT_EQ(live->HandleRequest(ModuleMessage(start, MODULE_UI, MODULE_REALPLAY)), 0) << channel;
        }
        Drain();
        ASSERT_EQ(Recording(), kChannels);
    }
    RecorderPort* PortOf(int channel) const
    {
        return static_cast<RecorderPort*>(
            CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, channel)));
    }

    // Every second each channel's stream reaches its file; every look the disk watch passes.
    void RunFor(int seconds)
    {
        const RoomCase c = GetParam();
        const qint64 first = m_now.load() + 1;
        // Between two looks only the recordings take room.
        quint64 available = Available();
        quint64 quotaLeft = QuotaLeft();
        for (qint64 now = first; now < first + seconds && !m_run.watchEnded; ++now)
        {
            m_now = now;
            std::array<RecorderPort*, kChannels> ports{};
            for (int channel = 0; channel < kChannels; ++channel)
            {
                RecorderPort* port = ports[size_t(channel)] = PortOf(channel);
                if (!port)
                    continue;
                const int refusal = available < c.channelBytesPerSecond   ? ENOSPC
                                    : quotaLeft < c.channelBytesPerSecond ? EDQUOT
                                                                          : 0;
                if (port->Write(c.channelBytesPerSecond, refusal))
                {
                    available -= c.channelBytesPerSecond;
                    quotaLeft -= c.channelBytesPerSecond;
                    m_run.lastWrite[size_t(channel)] = int(now - kBase);
                }
                else
                    ++m_run.refusedWrites;
            }
            if ((now - kBase) % kLookSeconds != 0)
                continue;
            for (RecorderPort* port : ports)
                if (port)
                    port->Grow();
            m_run.watchEnded = !live->DiskWatchPass(now);
            Drain();
            // The clean-up asked first answers only after lateLooks more looks.
            if (m_scanHeld && m_heldAsks > 0 && m_heldLooks++ >= c.lateLooks)
            {
                ReleaseScan();
                Drain();
            }
            available = Available();
            quotaLeft = QuotaLeft();
        }
    }

    // Every recording ended, its REC mark out, and the operator was told once, in a box and in the
    // operator log, with the folder and the number of channels (the test language's text `shown`).
    void ExpectEveryRecordingEndedToldOnce(const QString& key, const QString& shown, const QString& folder,
                                           const QString& cause = QString())
    {
        EXPECT_EQ(m_run.stopNotes, kChannels);
        EXPECT_EQ(Recording(), 0);
        for (int channel = 0; channel < kChannels; ++channel)
            EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("%1:%2").arg(kGate).arg(channel)))
                << "REC mark of channel " << channel << " still lit";
        ASSERT_EQ(ui.textWarnings.size(), 1u) << "told once";
        EXPECT_EQ(ui.textWarnings[0].first, key);
        QString told = QStringLiteral("%1|%2|%3").arg(shown, QDir::toNativeSeparators(folder)).arg(kChannels);
        if (!cause.isEmpty())
            told += QLatin1Char('|') + cause;
        EXPECT_EQ(ui.textWarnings[0].second, told);
        ASSERT_EQ(ui.operatorLog.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(ui.operatorLog[0].szText1), ui.textWarnings[0].second);
    }

    // The operator's stop of every recording, as the main window's close posts it.
    void StopEveryRecording()
    {
        for (int channel = 0; channel < kChannels; ++channel)
        {
            AppMessage stop;
            stop.nCode = MSG_STOP_RECORD;
            stop.nKind = MSG_KIND_REQUEST;
            stop.nDeviceId = kGate;
            stop.nParam1 = channel;
            live->HandleRequest(ModuleMessage(stop, MODULE_UI, MODULE_REALPLAY));
        }
        Drain();
    }

    static inline QTemporaryDir* s_sdk = nullptr;
    static QString TemporaryPattern()
    {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        return (memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath()) +
               QStringLiteral("/record-room-XXXXXX");
    }

    QTemporaryDir m_dir{TemporaryPattern()};
    QTemporaryDir m_users;
    QTemporaryDir m_language;
    QString m_folder;
    quint64 m_capacity = 0;
    quint64 m_others = 0; // what other programs took of the disk
    quint64 m_quota = 0;  // the user's quota, 0 none
    // The start-up scan of recordings, held for a late clean-up.
    std::mutex m_scanMutex;
    std::condition_variable m_scanWake;
    bool m_scanHeld = false; // guarded by m_scanMutex where the scan reads it
    int m_heldAsks = 0;      // clean-ups asked while it is held
    int m_heldLooks = 0;     // looks since the first of them
    QMutex m_postedMutex;
    std::vector<AppMessage> m_posted; // guarded by m_postedMutex
    std::atomic<qint64> m_now{kBase};
    CDataCenter* store = nullptr;
    RealPlayHandleTest::UiCalls ui;
    std::unique_ptr<CStorageIndex> m_index;
    std::unique_ptr<CRealPlayHandle> handle;
    UiSide m_uiSide;
    size_t m_handed = 0;
    std::unique_ptr<CRealPlayMdl> live;
    RunSeen m_run;
};

// With overwriting on, recording goes on while there is a recording the clean-up may delete: the
// disk watch counts the disk short of room while it has less than the recordings write until the
// clean-up has made room again, and the clean-up frees that much, oldest first. A disk that fills
// before the first files reach their length has no closed recording to delete: the oldest running
// files are closed early, indexed, and deleted, and every channel goes on writing. Only where even
// that cannot make room (others took the disk) does recording stop, as it does once the disk is full
// without overwriting: every recording at once, the operator told once with the folder and the
// number of channels, the REC marks out, and nothing deleted. A disk whose room for the recordings
// is less than the watch keeps free is such a disk: its recordings are not deleted as they are made.
// The user's own quota is room as the disk is: under it the clean-up deletes the user's recordings
// and recording goes on. A quota that refuses the writes while the disk reads ample room (one the
// room does not read) is no room the clean-up can make: every recording ends as a failed write,
// told once, rather than starting file after file. A
// clean-up that answers late (the start-up scan holds it) is waited for: no running file is closed
// early while closed ones can go, and no recording stops.
TEST_P(RecordRoom, RecordingGoesOnWhileThereIsARecordingToDelete)
{
    const RoomCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(RecordEveryChannel());
    RunFor(kRunSeconds);

    const bool goesOn = c.overwrite && c.disk != Disk::TakenByOthers && c.disk != Disk::LeftShortByOthers &&
                        c.disk != Disk::QuotaReached;
    if (goesOn)
    {
        EXPECT_FALSE(m_run.watchEnded);
        EXPECT_EQ(m_run.stopNotes, 0) << "no recording stopped";
        EXPECT_EQ(Recording(), kChannels);
        // A clean-up late on a disk with no closed recording costs the look it is late by before the
        // running files are closed for it: writes may find the disk full meanwhile, and go on in new
        // files.
        if (c.lateLooks == 0 || c.disk != Disk::HalfAFileLength)
            EXPECT_EQ(m_run.refusedWrites, 0) << "no write found the disk full";
        for (int channel = 0; channel < kChannels; ++channel)
            EXPECT_EQ(m_run.lastWrite[size_t(channel)], kRunSeconds) << "channel " << channel << " stalled";
        EXPECT_GE(m_run.cleanups, 5) << "the run made room again and again";
        if (c.disk == Disk::HalfAFileLength || c.disk == Disk::UserQuotaReached)
            EXPECT_GT(m_run.closedEarly, 0) << "running files were closed for the clean-up";
        else
            EXPECT_EQ(m_run.closedEarly, 0) << "no file is closed early while closed ones can go";
        EXPECT_TRUE(ui.textWarnings.empty());
        EXPECT_TRUE(ui.operatorLog.empty());
        // Every file but the running ones is indexed.
        EXPECT_EQ(Rows(), Files() - kChannels);
    }
    else if (c.disk == Disk::QuotaReached)
    {
        EXPECT_FALSE(m_run.watchEnded) << "the disk reads room";
        EXPECT_EQ(m_run.cleanups, 0) << "nothing is deleted";
        EXPECT_EQ(m_run.closedEarly, 0);
        ExpectEveryRecordingEndedToldOnce(QStringLiteral("Tip.Record write failed"), QStringLiteral("write"),
                                          m_folder, qt_error_string(EDQUOT));
        EXPECT_EQ(Rows(), Files()) << "every recording on the disk is indexed, and only those";
    }
    else
    {
        EXPECT_TRUE(m_run.watchEnded) << "the disk fills";
        EXPECT_EQ(m_run.cleanups, 0) << "and nothing is deleted";
        EXPECT_EQ(m_run.closedEarly, 0);
        ExpectEveryRecordingEndedToldOnce(QStringLiteral("Tip.Record disk full"), QStringLiteral("full"),
                                          m_folder);
        EXPECT_EQ(Rows(), Files()) << "every recording on the disk is indexed, and only those";
    }
}

// The clean-up deletes only to make room for recording that runs: once the last recording stopped
// (the operator's stop, or the quit, which stops them all) the disk watch asks for no room, a
// request that comes late deletes nothing, and every file stays, indexed.
using RecordRoomOverwrite = RecordRoom;
TEST_P(RecordRoomOverwrite, NothingIsDeletedOnceRecordingHasStopped)
{
    ASSERT_NO_FATAL_FAILURE(RecordEveryChannel());
    RunFor(3 * kFileSeconds);
    ASSERT_EQ(Recording(), kChannels);

    StopEveryRecording();
    ASSERT_EQ(Recording(), 0);
    const QStringList kept = FileList();
    ASSERT_EQ(Rows(), kept.size()) << "the stopped files are indexed";
    const int cleanupsBefore = m_run.cleanups;
    RunFor(3 * kLookSeconds);
    // A note of a look before the stop, and a request under way, arrive after it.
    AppMessage low;
    low.nCode = UI_RECORD_DISK_LOW;
    low.nKind = MSG_KIND_NOTIFY;
    low.nParam1 = int(m_capacity / CRecordRoom::kMiB);
    handle->OnDeviceMessage(low);
    m_index->StartCleanup(CLEANUP_RECORD_DRIVE, true, m_capacity / CRecordRoom::kMiB);

    EXPECT_EQ(FileList(), kept) << "no recording deleted";
    EXPECT_EQ(Rows(), kept.size());
    EXPECT_EQ(m_run.cleanups, cleanupsBefore);
}

// When the files reach their length and the record folder takes no new file (its setting now names
// a folder under a plain file), every recording ends in that look: the operator is told once, in
// one box and one operator-log row, with the folder and the number of channels; each closed file is
// indexed and every REC mark goes out.
using RecordRoomNextFile = RecordRoom;
TEST_P(RecordRoomNextFile, FolderThatTakesNoNextFileIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(RecordEveryChannel());
    RunFor(kFileSeconds - kLookSeconds);
    ASSERT_EQ(Recording(), kChannels);
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString blocked = plain.fileName() + QStringLiteral("/rec");
    store->ApplySettings([&](SystemSettings& s) { s.Storage.HandleRecordPath = blocked; });
    RunFor(2 * kLookSeconds);

    ExpectEveryRecordingEndedToldOnce(QStringLiteral("Tip.Record next file failed"), QStringLiteral("next"),
                                      blocked);
    EXPECT_EQ(Rows(), kChannels) << "every closed file indexed";
    EXPECT_EQ(Files(), kChannels);
}

// Record all while the folder refuses writes, without overwriting: the recordings do not all meet
// the refusal in one look, but the cause is told once, when the first of them fail; those that fail
// at later looks end with that word. A recording the operator starts again once told, and one that
// fails the same way long after the last failure, are told anew.
using RecordRoomRefusedWrites = RecordRoom;
TEST_P(RecordRoomRefusedWrites, ACauseIsToldOnceWhicheverLookItsRecordingsFailIn)
{
    const RoomCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(RecordEveryChannel());
    const auto refuse = [&](int from, int to)
    {
        for (int channel = from; channel < to; ++channel)
            ASSERT_FALSE(PortOf(channel)->Write(c.channelBytesPerSecond, EIO)) << channel;
    };
    const auto look = [&]
    {
        m_now += kLookSeconds;
        ASSERT_TRUE(live->DiskWatchPass(m_now.load()));
        Drain();
    };
    const QString told = QStringLiteral("write|%1|%2|%3")
                             .arg(QDir::toNativeSeparators(m_folder))
                             .arg(3)
                             .arg(qt_error_string(EIO));

    refuse(0, 3);
    look();
    refuse(3, 8);
    look();
    look();
    EXPECT_EQ(m_run.stopNotes, 8);
    EXPECT_EQ(Recording(), kChannels - 8);
    ASSERT_EQ(ui.textWarnings.size(), 1u) << "told once";
    EXPECT_EQ(ui.textWarnings[0].first, QStringLiteral("Tip.Record write failed"));
    EXPECT_EQ(ui.textWarnings[0].second, told);
    EXPECT_EQ(ui.operatorLog.size(), 1u);

    AppMessage start;
    start.nCode = MSG_START_RECORD;
    start.nKind = MSG_KIND_REQUEST;
    start.nDeviceId = kGate;
    start.nParam1 = 0;
    ASSERT_EQ(live->HandleRequest(ModuleMessage(start, MODULE_UI, MODULE_REALPLAY)), 0);
    Drain();
    refuse(0, 1);
    look();
    EXPECT_EQ(m_run.stopNotes, 9);
    ASSERT_EQ(ui.textWarnings.size(), 2u) << "a new start that fails is told";
    EXPECT_EQ(ui.textWarnings[1].second,
              QStringLiteral("write|%1|1|%2").arg(QDir::toNativeSeparators(m_folder), qt_error_string(EIO)));

    m_now += CRealPlayMdl::kToldFailureOpenSecs;
    refuse(8, 9);
    look();
    EXPECT_EQ(m_run.stopNotes, 10);
    ASSERT_EQ(ui.textWarnings.size(), 3u) << "a failure long after the last is told";
    EXPECT_EQ(ui.textWarnings[2].second, ui.textWarnings[1].second);
}

namespace
{
// Recording goes on.
const RoomCase kOverwriteRows[] = {
    {"16KiBps_1MB_overwrite", 16 * 1024, 1, true, Disk::TwoFileLengths},
    {"16KiBps_8MB_overwrite", 16 * 1024, 8, true, Disk::TwoFileLengths},
    {"64KiBps_1MB_overwrite", 64 * 1024, 1, true, Disk::TwoFileLengths},
    {"64KiBps_8MB_overwrite", 64 * 1024, 8, true, Disk::TwoFileLengths},
    {"16KiBps_1MB_overwrite_half_a_file", 16 * 1024, 1, true, Disk::HalfAFileLength},
    {"16KiBps_8MB_overwrite_half_a_file", 16 * 1024, 8, true, Disk::HalfAFileLength},
    {"64KiBps_1MB_overwrite_half_a_file", 64 * 1024, 1, true, Disk::HalfAFileLength},
    {"64KiBps_8MB_overwrite_half_a_file", 64 * 1024, 8, true, Disk::HalfAFileLength},
    {"16KiBps_1MB_overwrite_late_cleanup", 16 * 1024, 1, true, Disk::TwoFileLengths, 1},
    {"64KiBps_8MB_overwrite_half_a_file_late_cleanup", 64 * 1024, 8, true, Disk::HalfAFileLength, 1},
    {"16KiBps_1MB_overwrite_user_quota", 16 * 1024, 1, true, Disk::UserQuotaReached},
    {"64KiBps_8MB_overwrite_user_quota", 64 * 1024, 8, true, Disk::UserQuotaReached},
};
// Recording stops.
const RoomCase kStopRows[] = {
    {"16KiBps_1MB_keep", 16 * 1024, 1, false, Disk::TwoFileLengths},
    {"64KiBps_8MB_keep", 64 * 1024, 8, false, Disk::TwoFileLengths},
    {"16KiBps_1MB_keep_half_a_file", 16 * 1024, 1, false, Disk::HalfAFileLength},
    {"16KiBps_1MB_overwrite_taken", 16 * 1024, 1, true, Disk::TakenByOthers},
    {"64KiBps_8MB_overwrite_taken", 64 * 1024, 8, true, Disk::TakenByOthers},
    {"16KiBps_1MB_overwrite_left_short", 16 * 1024, 1, true, Disk::LeftShortByOthers},
    {"64KiBps_8MB_overwrite_left_short", 64 * 1024, 8, true, Disk::LeftShortByOthers},
    {"16KiBps_1MB_overwrite_quota", 16 * 1024, 1, true, Disk::QuotaReached},
    {"64KiBps_8MB_keep_quota", 64 * 1024, 8, false, Disk::QuotaReached},
    {"16KiBps_1MB_keep_user_quota", 16 * 1024, 1, false, Disk::UserQuotaReached},
};
const auto kRowName = [](const auto& info) { return std::string(info.param.name); };
} // namespace

INSTANTIATE_TEST_SUITE_P(Overwrite, RecordRoom, ::testing::ValuesIn(kOverwriteRows), kRowName);
INSTANTIATE_TEST_SUITE_P(Stop, RecordRoom, ::testing::ValuesIn(kStopRows), kRowName);
INSTANTIATE_TEST_SUITE_P(Overwrite, RecordRoomOverwrite,
                         ::testing::Values(kOverwriteRows[0], kOverwriteRows[6]), kRowName);
INSTANTIATE_TEST_SUITE_P(Keep, RecordRoomNextFile, ::testing::Values(kStopRows[0]), kRowName);
INSTANTIATE_TEST_SUITE_P(Keep, RecordRoomRefusedWrites, ::testing::Values(kStopRows[0]), kRowName);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
