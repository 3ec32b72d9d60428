#include "CStorageIndex.h"

#include "CSqlConnection.h"
#include "SqlHelpers.h"
#include "core/TextField.h"
#include "core/Utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
CStorageIndex* g_index = nullptr;
QMutex g_indexMutex; // guards g_index
} // namespace

CStorageIndex* CStorageIndex::GetInstance()
{
    QMutexLocker lock(&g_indexMutex);
    if (!g_index)
        g_index = new CStorageIndex();
    return g_index;
}

void CStorageIndex::ReleaseInstance()
{
    QMutexLocker lock(&g_indexMutex);
    delete g_index;
    g_index = nullptr;
}

CStorageIndex::CStorageIndex(const QString& filePath, const QString& connectionName)
    : m_filePath(filePath.isEmpty() ? DefaultUserDatabasePath(QStringLiteral("StoryageInfo.db")) : filePath),
      m_connectionName(connectionName), m_ownerThread(QThread::currentThread()),
      m_freeSpace([](const QString& path, quint64 minFreeMb) { return DiskFreeOfPath(path, minFreeMb); })
{
    CStorageIndexDb db(m_connectionName);
    m_open = db.Open(m_filePath);
    if (m_open)
    {
        db.CreateTable(INDEX_MANUAL_RECORD);
        db.CreateTable(INDEX_TIME_RECORD);
        db.CreateTable(INDEX_PICTURE);
    }
}

CStorageIndex::~CStorageIndex()
{
    // First, so that a clean-up waiting for it goes on.
    if (!m_foundIndexing.StopAndWait(kStopWaitMs))
        qCWarning(lcSqlite) << "indexing of the recordings found did not stop in time";
    {
        QMutexLocker lock(&m_requestMutex);
        m_stop.store(true);
    }
    if (isRunning() && !StopAndWait(kStopWaitMs))
        qCWarning(lcSqlite) << "recording index clean-up did not stop in time";
    CStorageIndexDb(m_connectionName).Close();
}

void CStorageIndex::SetFoldersSource(FoldersSource source)
{
    m_folders = std::move(source);
}

void CStorageIndex::SetFreeSpaceProbe(FreeSpaceProbe probe)
{
    m_freeSpace = std::move(probe);
}

void CStorageIndex::SetRecordingSource(RecordingSource source)
{
    m_recording = std::move(source);
}

// The owner thread works on the named connection; any other thread on one of its own for the
// length of the call.
template <class F> auto CStorageIndex::WithDb(F&& f)
{
    if (QThread::currentThread() == m_ownerThread)
    {
        CStorageIndexDb db(m_connectionName);
        return f(db);
    }
    CSqlConnection connection(m_connectionName, m_filePath);
    CStorageIndexDb db(connection.Name());
    return f(db);
}

bool CStorageIndex::AddFile(const Record_File_Info& info)
{
    return WithDb([&](CStorageIndexDb& db) { return db.Insert(info); });
}

int CStorageIndex::QueryFiles(const Record_Query_Cond& cond, Record_File_Info* out, int capacity)
{
    if (!out || capacity < 0)
        return -1;
    return WithDb(
        [&](CStorageIndexDb& db)
        {
            const int kind = CStorageIndexDb::KindOfQuery(cond);
            QList<Record_File_Info> rows;
            const int n = db.Query(cond, rows);
            if (n <= 0)
                return n;
            int written = 0;
            for (const Record_File_Info& row : std::as_const(rows))
            {
                const QString path = TextOfField(row.fileName, sizeof(row.fileName));
                if (!QFileInfo::exists(path))
                {
                    db.DeleteByPath(path, kind); // deleted by hand: forget it
                    continue;
                }
                if (written >= capacity)
                    continue;
                out[written] = row;
                out[written].picture = cond.picture;
                out[written].local = 1;
                ++written;
            }
            return written;
        });
}

void CStorageIndex::StartCleanup(int which, bool wait, quint64 reserveMiB, CleanupAnswer answer)
{
    if (which == CLEANUP_RECORD_DRIVE && reserveMiB > 0)
        m_recordReserveMiB.store(reserveMiB);
    {
        QMutexLocker lock(&m_requestMutex);
        if (which == CLEANUP_RECORD_DRIVE)
            m_recordRequest = true;
        else
        {
            m_pictureRequest = true;
            // The room of every picture that waits for this request.
            m_pictureReserveMiB.store(qMax(m_pictureReserveMiB.load(), reserveMiB));
        }
        if (answer)
            (which == CLEANUP_RECORD_DRIVE ? m_recordAnswers : m_pictureAnswers).push_back(std::move(answer));
        if (isRunning() && m_stop.load())
        {
            // The worker has decided to end and no longer looks at the requests: let it go,
            // then start a fresh one. It takes no lock on its way out.
            QThread::wait(QDeadlineTimer(static_cast<qint64>(kStopWaitMs)));
        }
        if (!isRunning())
        {
            m_stop.store(false);
            SetThreadFunc(&CStorageIndex::CleanupThreadProc, this);
            start(); // with the requesting thread's priority
        }
    }
    if (wait && !QThread::wait(QDeadlineTimer(static_cast<qint64>(kCleanupWaitMs))))
        qCWarning(lcSqlite) << "recording clean-up still running after the wait";
}

void CStorageIndex::EndRequest(int which, bool roomMade)
{
    std::vector<CleanupAnswer> answers;
    {
        QMutexLocker lock(&m_requestMutex);
        if (which == CLEANUP_RECORD_DRIVE)
        {
            m_recordRequest = false;
            answers.swap(m_recordAnswers);
        }
        else
        {
            m_pictureRequest = false;
            m_pictureReserveMiB.store(0);
            m_pictureRoomChecked = false;
            answers.swap(m_pictureAnswers);
        }
    }
    // Outside the lock: an answer may ask again.
    for (const CleanupAnswer& answer : answers)
        answer(roomMade);
}

void CStorageIndex::StartIndexingFound(RecordingFinder finder)
{
    if (m_foundAsked || !finder)
        return;
    m_foundAsked = true;
    m_finder = std::move(finder);
    m_foundIndexing.SetThreadFunc(&CStorageIndex::FoundThreadProc, this);
    m_foundIndexing.start(QThread::LowPriority);
}

bool CStorageIndex::WaitFoundIndexed(unsigned long timeoutMs)
{
    return m_foundIndexing.wait(QDeadlineTimer(static_cast<qint64>(timeoutMs)));
}

int CStorageIndex::FoundThreadProc(void* self)
{
    auto* index = static_cast<CStorageIndex*>(self);
    const QList<Record_File_Info> found =
        index->m_finder([index] { return index->m_foundIndexing.StopRequested(); });
    if (!found.isEmpty() && !index->m_foundIndexing.StopRequested())
        index->AddUnindexed(found);
    return 0;
}

int CStorageIndex::AddUnindexed(const QList<Record_File_Info>& files)
{
    return WithDb(
        [&](CStorageIndexDb& db)
        {
            QStringList paths;
            if (db.Paths(INDEX_MANUAL_RECORD, paths) < 0)
                return -1;
            // A row may name its file by another spelling (a folder setting written otherwise, a link
            // on the way): rows of the same file name are compared by the file they reach.
            QHash<QString, QStringList> byName;
            for (const QString& path : std::as_const(paths))
                byName[QFileInfo(path).fileName()].append(path);
            const auto indexed = [&byName](const QString& path)
            {
                const auto rows = byName.constFind(QFileInfo(path).fileName());
                if (rows == byName.cend())
                    return false;
                if (rows->contains(path))
                    return true;
                // Only a name spelt otherwise costs a look at the disk.
                const QString file = QFileInfo(path).canonicalFilePath();
                return !file.isEmpty() && std::any_of(rows->cbegin(), rows->cend(),
                                                      [&file](const QString& row)
                                                      { return QFileInfo(row).canonicalFilePath() == file; });
            };
            int added = 0;
            const bool batched = db.Transaction();
            for (const Record_File_Info& file : files)
            {
                const QString path = TextOfField(file.fileName, sizeof(file.fileName));
                if (path.isEmpty() || indexed(path))
                    continue;
                if (!db.Insert(file))
                    continue;
                qCInfo(lcSqlite) << "recording found without its row indexed:" << path;
                byName[QFileInfo(path).fileName()].append(path);
                ++added;
            }
            if (batched && !db.Commit())
            {
                qCWarning(lcSqlite) << "the rows of the recordings found could not be written";
                return -1;
            }
            return added;
        });
}

int CStorageIndex::CleanupThreadProc(void* self)
{
    static_cast<CStorageIndex*>(self)->CleanupLoop();
    return 0;
}

void CStorageIndex::CleanupLoop()
{
    const StorageFolders start = m_folders ? m_folders() : StorageFolders{};
    const QString recordDrive = DriveOfPath(start.manualRecordPath);
    const QString pictureDrive = DriveOfPath(start.picturePath);
    CSqlConnection connection(m_connectionName + QStringLiteral("-cleanup"), m_filePath);
    CStorageIndexDb db(connection.Name());
    // Recordings found without a row go in their turn among the others: wait until they have it.
    if (!WaitFoundIndexed(kStopWaitMs))
        qCWarning(lcSqlite) << "clean-up starts before the recordings found are indexed";

    bool going = false; // the index goes
    for (;;)
    {
        bool record = false;
        bool picture = false;
        {
            QMutexLocker lock(&m_requestMutex);
            going = m_stop.load() || StopRequested();
            if (going)
                break;
            if (!m_recordRequest && !m_pictureRequest)
            {
                m_stop.store(true); // decided under the lock: a new request starts a new worker
                break;
            }
            record = m_recordRequest;
            picture = m_pictureRequest;
        }
        const StorageFolders folders = m_folders ? m_folders() : StorageFolders{};
        bool roomMade = false;
        if (record && !CleanupPass(db, recordDrive, kRowsPerPass, start.manualRecordPath, folders,
                                   m_recordReserveMiB.load(), true, roomMade))
            EndRequest(CLEANUP_RECORD_DRIVE, roomMade);
        if (picture && !CleanupPass(db, pictureDrive, kPictureSelectRows, start.picturePath, folders,
                                    m_pictureReserveMiB.load(), false, roomMade))
            EndRequest(CLEANUP_PICTURE_DRIVE, roomMade);
    }
    // The index goes: what is still asked is answered without room. (A worker that ends for want
    // of requests takes no lock on its way out: a new request may be waiting for it to end.)
    if (going)
    {
        EndRequest(CLEANUP_RECORD_DRIVE, false);
        EndRequest(CLEANUP_PICTURE_DRIVE, false);
    }
}

bool CStorageIndex::CleanupPass(CStorageIndexDb& db, const QString& drive, int selectRows,
                                const QString& folder, const StorageFolders& folders, quint64 reserveMiB,
                                bool forRecording, bool& roomMade)
{
    // A finished recording is the operator's: it goes only when the operator allowed overwriting,
    // and only while the drive is measurably short of space. A request is a hint (a snapshot was
    // taken, a recording starts), not a verdict, and a drive whose free space cannot be read keeps
    // its files.
    // Running recordings need more than the minimum: what they write until the disk is looked at
    // again, as the live module measured it. Pictures need what a capture needs, judged as the
    // capture judges it (at least that many whole MiB; the measure below counts those over the
    // minimum), and nothing more: one capture's room, which a picture that finds it taken by another
    // asks for anew.
    const quint64 minFree =
        !forRecording && reserveMiB > 0
            ? reserveMiB - 1
            : qMax(static_cast<quint64>(folders.minFreeMb <= 0 ? 1 : folders.minFreeMb), reserveMiB);
    const int free = m_freeSpace ? m_freeSpace(folder, minFree) : -1;
    roomMade = free == 0;
    if (free != -2)
    {
        if (free == -1)
            qCWarning(lcSqlite) << "free space of" << folder << "cannot be read; no recording deleted";
        return false;
    }
    // Said only when room was needed, not at every snapshot that asks.
    if (!folders.overwrite)
    {
        qCInfo(lcSqlite) << "overwriting is off: no recording deleted to make room on" << folder;
        return false;
    }

    // A picture that could not be written even once every recording went would only cost the
    // recordings: then none goes.
    if (!forRecording && !m_pictureRoomChecked)
    {
        if (!RoomCanBeMade(db, drive, folder, folders, minFree))
        {
            qCInfo(lcSqlite) << "deleting every recording would not give" << minFree << "MB on" << folder
                             << "; no recording deleted";
            return false;
        }
        m_pictureRoomChecked = true;
    }

    QList<Record_File_Info> rows;
    const int n = db.QueryByDrive(drive, rows, selectRows, INDEX_MANUAL_RECORD);
    if (n <= 0)
        return false; // nothing indexed on that drive (or the select failed)

    // No more is deleted than the room asked: what lacks of it now.
    constexpr quint64 kMiB = quint64(1) << 20;
    DiskSpace space;
    const quint64 wanted = (minFree + 1) * kMiB;
    const quint64 lacking = DiskSpaceOf(folder, space) && space.availableBytes < wanted
                                ? wanted - space.availableBytes
                                : std::numeric_limits<quint64>::max();
    quint64 freed = 0;
    bool progress = false;
    const int handled = qMin(static_cast<int>(rows.size()), kRowsPerPass);
    for (int i = 0; i < handled && freed < lacking; ++i)
    {
        const QString path = TextOfField(rows.at(i).fileName, sizeof(rows.at(i).fileName));
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
        {
            progress = db.DeleteByPath(path, INDEX_MANUAL_RECORD) || progress;
            continue;
        }
        if (!IsRemovableRecording(path, folders))
        {
            // The index names something that is not one of our recordings: forget the row,
            // never delete the file.
            qCWarning(lcSqlite) << "recording index names a file outside the recording folders; row dropped";
            progress = db.DeleteByPath(path, INDEX_MANUAL_RECORD) || progress;
            continue;
        }
        if (DriveOfPath(path) != drive)
        {
            // Indexed on this drive, but another file system holds it now (a folder mounted since):
            // removing it would free nothing here. Its row moves to the drive that holds it, so that
            // the next pass reaches the recordings this drive does hold.
            qCWarning(lcSqlite) << "indexed recording lies on another file system than" << folder
                                << "; kept, its row moved to that drive";
            if (db.DeleteByPath(path, INDEX_MANUAL_RECORD))
            {
                progress = true;
                if (!db.Insert(rows.at(i)))
                    qCWarning(lcSqlite) << "the moved row could not be written again:" << path;
            }
            continue;
        }
        // The room is for recordings that run: once the last has stopped (a quit, the operator's
        // stop) their files stay, also those a pass under way would have reached.
        if (forRecording && m_recording && !m_recording())
        {
            qCInfo(lcSqlite) << "no recording runs any more: no recording deleted to make room on" << folder;
            return false;
        }
        const quint64 bytes = quint64(info.size());
        if (QFile::remove(path))
        {
            freed += bytes;
            qCInfo(lcSqlite).nospace() << "less than " << minFree << " MB free on " << folder
                                       << ": oldest recording deleted: " << path;
            db.DeleteByPath(path, INDEX_MANUAL_RECORD);
            progress = true;
        }
    }
    // Without progress the same rows would come back for ever; with it, the next pass measures
    // the drive again first.
    return progress;
}

bool CStorageIndex::RoomCanBeMade(CStorageIndexDb& db, const QString& drive, const QString& folder,
                                  const StorageFolders& folders, quint64 minFreeMiB)
{
    DiskSpace space;
    if (!DiskSpaceOf(folder, space))
        return false;
    QList<Record_File_Info> rows;
    if (db.QueryByDrive(drive, rows, std::numeric_limits<int>::max(), INDEX_MANUAL_RECORD) < 0)
        return false;
    quint64 room = space.availableBytes;
    for (const Record_File_Info& row : std::as_const(rows))
    {
        const QString path = TextOfField(row.fileName, sizeof(row.fileName));
        if (IsRemovableRecording(path, folders))
            room += quint64(QFileInfo(path).size());
    }
    // As the free space is judged: more whole MiB than the minimum.
    return room / (quint64(1) << 20) > minFreeMiB;
}

bool CStorageIndex::IsRemovableRecording(const QString& path, const StorageFolders& folders)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString file = info.canonicalFilePath();
    if (file.isEmpty())
        return false;
    for (const QString& folder :
         {folders.manualRecordPath, folders.remoteRecordPath, folders.backupRecordPath})
    {
        if (folder.isEmpty())
            continue;
        const QString root = QDir(folder).canonicalPath();
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}
