// The index of local recordings and snapshots (StoryageInfo.db) and its clean-up worker,
// which deletes the oldest indexed manual recordings when a drive runs short of space.
// The connection "StoryageInfo" belongs to the thread that made the index; other threads
// (the message thread adding entries, the clean-up worker) use connections of their own.
#pragma once

#include "CStorageIndexDb.h"
#include "core/CMyThread.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

// The folders and the space limit the clean-up works with (the user's storage settings).
struct StorageFolders
{
    QString manualRecordPath; // local recordings, the folder whose drive a record request cleans
    QString picturePath;      // snapshots, the folder whose drive a picture request cleans
    QString remoteRecordPath; // downloads
    QString backupRecordPath; // backups
    qint32 minFreeMb = 1;     // megabytes; 0 counts as 1
    // The operator's leave to overwrite (Storage/isCover): without it no clean-up deletes a
    // recording, whichever side asks.
    bool overwrite = false;
};

enum CleanupWhich
{
    CLEANUP_RECORD_DRIVE = 0,  // the drive of the manual-record folder
    CLEANUP_PICTURE_DRIVE = 1, // the drive of the picture folder
};

class CStorageIndex : public CMyThread
{
    Q_OBJECT

public:
    using FoldersSource = std::function<StorageFolders()>;
    // Lists recording files that may have no row, on a thread of the index's own; `stopped` turns
    // true when the index goes.
    using RecordingFinder = std::function<QList<Record_File_Info>(const std::function<bool()>& stopped)>;
    // 0 more free than the minimum, -2 that much or less, -1 cannot be measured.
    using FreeSpaceProbe = std::function<int(const QString& path, quint64 minFreeMb)>;

    static constexpr int kRowsPerPass = 10;
    static constexpr int kPictureSelectRows = 50;
    static constexpr unsigned long kStopWaitMs = 30000;
    static constexpr unsigned long kCleanupWaitMs = 120000;

    static CStorageIndex* GetInstance();
    static void ReleaseInstance();

    // Opens filePath (empty: "../User/StoryageInfo.db" beside the application folder) and
    // creates the three tables.
    explicit CStorageIndex(const QString& filePath = QString(),
                           const QString& connectionName = QStringLiteral("StoryageInfo"));
    ~CStorageIndex() override;

    // Whether the recordings the record drive is cleaned up for still want room (they run, or one
    // is starting): a record request deletes nothing once they do not. Without a source they do.
    using RecordingSource = std::function<bool()>;

    void SetFoldersSource(FoldersSource source);
    void SetFreeSpaceProbe(FreeSpaceProbe probe);
    void SetRecordingSource(RecordingSource source);
    bool IsOpen() const { return m_open; }
    QString FilePath() const { return m_filePath; }

    bool AddFile(const Record_File_Info& info);
    // Entries written into out (at most capacity), 0 when nothing matched, -1 on failure.
    // Entries whose file is gone are dropped from the index and from the result.
    int QueryFiles(const Record_Query_Cond& cond, Record_File_Info* out, int capacity);
    // What a clean-up request came to, on the clean-up's thread once the drive's request has ended:
    // whether the drive then had the room asked. Every request is answered, also when the index goes.
    using CleanupAnswer = std::function<void(bool roomMade)>;
    // which: CleanupWhich. wait: return only when the worker ended (bounded). reserveMiB: the free
    // space to restore: on the record drive, when it is more than the operator's minimum, what the
    // recordings write until the next look (0 keeps the last one asked); on the picture drive the
    // whole MiB a capture needs (0: the operator's minimum), one target for every picture request
    // made while the drive's request runs. A picture request deletes nothing when even every
    // recording it may delete would not give that room.
    void StartCleanup(int which, bool wait, quint64 reserveMiB = 0, CleanupAnswer answer = {});

    // Runs finder on a thread of its own and indexes what it lists that has no row yet: the files a
    // kill or a power cut left without the row their close gives. Once per index; a clean-up waits
    // for it, so that such files go in their turn.
    void StartIndexingFound(RecordingFinder finder);
    // True once that has ended (or was never asked for); waits up to timeoutMs.
    bool WaitFoundIndexed(unsigned long timeoutMs);
    // Adds the rows of the files that no row names yet, also under another spelling of their path;
    // the number added, -1 when the rows cannot be read.
    int AddUnindexed(const QList<Record_File_Info>& files);

private:
    static int CleanupThreadProc(void* self);
    static int FoundThreadProc(void* self);
    void CleanupLoop();
    // One pass over a drive; true when the request should stay set, roomMade telling at its end
    // whether the drive had the room asked.
    bool CleanupPass(CStorageIndexDb& db, const QString& drive, int selectRows, const QString& folder,
                     const StorageFolders& folders, quint64 reserveMiB, bool forRecording, bool& roomMade);
    // Whether deleting every recording the index lists on the drive would give minFreeMiB there.
    bool RoomCanBeMade(CStorageIndexDb& db, const QString& drive, const QString& folder,
                       const StorageFolders& folders, quint64 minFreeMiB);
    // Ends a drive's request and answers whoever asked (which: CleanupWhich).
    void EndRequest(int which, bool roomMade);
    static bool IsRemovableRecording(const QString& path, const StorageFolders& folders);
    template <class F> auto WithDb(F&& f);

    QString m_filePath;
    QString m_connectionName;
    QThread* m_ownerThread = nullptr;
    bool m_open = false;
    FoldersSource m_folders;     // set before the first clean-up
    FreeSpaceProbe m_freeSpace;  // set before the first clean-up
    RecordingSource m_recording; // set before the first clean-up

    QMutex m_requestMutex; // guards the requests and the worker's decision to end
    bool m_recordRequest = false;
    bool m_pictureRequest = false;
    std::atomic<quint64> m_recordReserveMiB{0};
    std::atomic<quint64> m_pictureReserveMiB{0};
    std::vector<CleanupAnswer> m_recordAnswers;  // guarded by m_requestMutex
    std::vector<CleanupAnswer> m_pictureAnswers; // guarded by m_requestMutex
    bool m_pictureRoomChecked = false;           // the clean-up worker: this picture request's room
    std::atomic<bool> m_stop{false};

    CMyThread m_foundIndexing; // started once, by the owner thread
    RecordingFinder m_finder;  // set before m_foundIndexing starts, then read by it alone
    bool m_foundAsked = false; // owner thread
};
