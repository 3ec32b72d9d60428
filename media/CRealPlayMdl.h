// The live-video module thread: carries out every live request of the user interface (open a
// channel in a pane, close, exchange panes, record, snapshot, switch stream, sound, volume,
// colour, rectangles, zoom, and the forced close of a device's videos). One live channel per
// "device:channel" key is shared by all panes that show it. Three workers of its own: the
// disk-watch thread (free space and record-file rotation), the channel-event thread, and the
// snapshot thread, which takes the snapshots that wait for their video's first picture.
#pragma once

#include "CRecordRoom.h"
#include "core/WakeCount.h"
#include "device/bus/CProcessBase.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class CMyThread;
class CRealPlayChannel;
struct OpenChannelRecord;

class CRealPlayMdl : public CProcessBase
{
public:
    // Reasons of notification 10, which also carries the bytes the play library wrote to the
    // closed file (ClosedRecordBytes), for a handle that cannot see the file.
    enum RecordCloseReason
    {
        RECORD_CLOSED_BY_REQUEST = 0,
        RECORD_CLOSED_ROTATION = 1,
        // The disk of the recording folder is full and no room can be made: overwriting is off, or
        // the clean-up found nothing to delete and what the running files hold would not bring the
        // disk above the minimum. Every recording ends at once. The burst's last note carries in
        // nParam3 the number of recordings it ended, the others 0.
        RECORD_CLOSED_DISK_FULL = 2,
        RECORD_CLOSED_DEVICE_GONE = 3,
        // The file could not be written (disk full, I/O error, file-size limit); nParam3 carries
        // the errno of the failed write. The recordings one look finds failed for one cause (errno
        // and folder) end as one burst, whose last note carries in nParam5 their number, the
        // others 0. With overwriting on, a write that found no room is not one of them: the
        // recording goes on in a new file once there is room.
        RECORD_CLOSED_WRITE_FAILED = 4,
        // The file was closed (it reached its length, or the disk was short of room) but the next
        // one could not be made, so the recording ended. szText2 names the folder the next file
        // could not be made in; szText1 the closed file, by its name when it lay there too, else by
        // its whole path. The recordings one look ended so for one folder are one burst, whose
        // last note carries in nParam5 their number, the others 0.
        RECORD_CLOSED_NEXT_FILE_FAILED = 5,
    };
    static constexpr int kManualSnapshot = 14;
    // Result of a snapshot (notification 14) that found no room on the picture folder's disk.
    static constexpr int kSnapshotDiskFull = SNAPSHOT_DISK_FULL;
    // How long a snapshot of a video that has shown no picture yet (an alarm's, asked for with the
    // open) waits for its first one before it fails, and how often it looks.
    static constexpr int kSnapshotWaitMs = 5000;
    static constexpr int kSnapshotPollMs = 20;
    static constexpr int kDiskWatchMs = 5000;
    // The next look, while a recording waits for room to go on.
    static constexpr int kRoomWaitMs = 1000;
    static constexpr int kChannelEventMs = 1000;
    // A write failure told stays open this long after the last recording that failed for its cause:
    // recordings started together meet a refusal at different looks, as the play library empties
    // its buffers, but one that fails later than this is a new event.
    static constexpr qint64 kToldFailureOpenSecs = 60;
    static constexpr quint64 kMinFreeMiB = CRecordRoom::kMinFreeMiB;

    explicit CRealPlayMdl(CProcessBase* hub);
    ~CRealPlayMdl() override;

    // Registers the module with the hub's factory table (call before the hub is created).
    static void RegisterFactory();

    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;

    // Full path of a live snapshot; empty (capture time untouched) for an unknown device.
    QString MakeSnapshotPath(int devId, int channel, int reason, int& captureTime);
    // Takes a snapshot of the channel's video: at once when it has shown a picture, otherwise from
    // its first decoded picture, waiting at most the snapshot wait. Notification 14 reports it,
    // taken or not, with the cause of a failure.
    void TakeSnapshot(int devId, int channel, int reason, int pictureType);
    // Snapshots waiting for a first picture. The wait can be shortened (tests).
    int WaitingSnapshots() const;
    void SetSnapshotWaitMs(int ms) { m_snapshotWaitMs = ms; }

    // The plugins' channel-event callback (message type 10, user = the module).
    static void ChannelEventCallback(int handle, int code, void* user);
    void QueueChannelEvent(int handle, int code);

    // One pass of the disk watch; false when the thread should end (the disk is full and no room
    // can be made, so every recording ended).
    bool DiskWatchPass(qint64 now);
    // Tests that run the disk watch's passes themselves, on a clock of their own, keep its thread
    // from starting.
    void KeepDiskWatchThreadOff(bool off) { m_diskWatchThreadOff = off; }
    // What the recordings wrote a second at the last pass.
    quint64 RecordBytesPerSecond();
    // Handles the oldest queued channel event; false when the queue was empty.
    bool ChannelEventPass();

    // For tests and diagnostics (under the map mutex).
    int ChannelCount();
    bool HasChannel(int devId, int channel);
    bool IsRecording(int devId, int channel);
    // The errno of the running recording's failed write; 0 while it writes (or none runs).
    int RecordWriteErrorOf(int devId, int channel);
    int PortOf(int devId, int channel);
    int RealHandleOf(int devId, int channel);
    bool DiskWatchRunning() const;
    bool ChannelEventThreadRunning() const;
    // Why the channel-event thread woke from its waits for an event.
    WakeCount::Counts ChannelEventWakes() const { return m_eventWakes.Read(); }

    static QByteArray Key(int devId, int channel);

private:
    using ChannelMap = std::map<QByteArray, std::unique_ptr<CRealPlayChannel>>;

    int HandleCloseVideoByWndNo(const ModuleMessage& msg);
    int HandleCloseVideoByCamera(const ModuleMessage& msg);
    int HandleCloseDeviceVideo(const ModuleMessage& msg);
    int HandleExchangeWnd(const ModuleMessage& msg);
    int HandleStartRecord(const ModuleMessage& msg);
    int HandleStopRecord(const ModuleMessage& msg);
    int HandleCaptureByType(const ModuleMessage& msg);
    int HandleSwitchStream(const ModuleMessage& msg);
    void HandleOpenVideo(const ModuleMessage& msg);
    void HandleCapturePicture(const ModuleMessage& msg);
    void HandleDeviceGone(const ModuleMessage& msg);
    void HandleRoomAnswer(const ModuleMessage& msg);
    void HandleChannelNotify(const ModuleMessage& msg);

    CRealPlayChannel* Find(const QByteArray& key);
    void SendToUi(AppMessage& msg);
    void Respond(const ModuleMessage& request, int result);
    // Stops the channel's recording, if any, and reports its file closed for reason; a stop asked
    // for while its writes fail is reported as their failure (StopFailedBurstOf).
    void CloseRecording(CRealPlayChannel& channel, int reason);
    // Ends the recordings whose writes failed with error in folder, as one burst told once. Those
    // begun before a burst of the same cause was told join that burst untold while it is open: the
    // operator learns of a cause once, and anew for recordings started after hearing of it or failing
    // long after (map mutex held by the caller).
    void StopWriteFailureBurst(int error, const QString& folder,
                               const std::vector<std::pair<QByteArray, CRealPlayChannel*>>& burst);
    // A stop asked for while the channel's writes fail ends its recording as the disk watch would
    // have: with every other one failed for the same cause, as one burst told once. False, nothing
    // done, when its writes did not fail, or found no room with overwriting on (map mutex held).
    bool StopFailedBurstOf(const CRealPlayChannel& channel);
    // detail goes to nParam3: the errno of a failed write, the size of a full disk's burst.
    void ReportRecordClosed(const CRealPlayChannel& channel, int reason, int stopTime = -1, int detail = 0);
    static AppMessage RecordClosedNote(const CRealPlayChannel& channel, int reason, int stopTime = -1,
                                       int detail = 0);
    // Closes a recording's file and goes on in a new one; when the new file cannot be made the
    // recording ends, and its note waits in nextFileFailed for the burst of its pass (map mutex
    // held).
    void RotateRecording(const QByteArray& key, CRealPlayChannel& channel,
                         std::vector<AppMessage>& nextFileFailed);
    // Sends the notes of recordings whose next file could not be made, one burst per folder.
    void SendNextFileFailures(std::vector<AppMessage>& nextFileFailed);
    // A worker's stop of a running recording: stopped, its flag cleared in the data store and its
    // file reported closed for reason; burstSize goes to nParam5 (map mutex held).
    void StopRecordingFor(const QByteArray& key, CRealPlayChannel& channel, int reason, int detail = 0,
                          int burstSize = 0);
    // Stops every recording whose file could not be written, but those that failed for want of
    // room when leaveNoRoom is set (a quota's refusal while the disk reads ample room is not left);
    // one burst per cause (map mutex held by the caller).
    void StopFailedRecordings(bool leaveNoRoom, qint64 minFreeMb);
    // A quota refuses writes while the disk of the folder reads the room the recordings keep: the
    // clean-up deletes nothing there, and a new file would fail as the last did, so such a write
    // fails the recording, told once, even with overwriting on (map mutex held by the caller).
    bool QuotaRefused(int error, const QString& folder, qint64 minFreeMb) const;
    // The recordings whose write found no room go on in a new file when room, now freeMiB, is
    // there; true while one still waits (map mutex held by the caller).
    bool GoOnAfterNoRoom(qint64 now, quint64 freeMiB, std::vector<AppMessage>& nextFileFailed);
    // A look found the disk short of room with overwriting on: when the clean-up answered the last
    // ask that it could not make the room, it found no closed recording to delete, and the oldest
    // running files are closed early so that it can; an ask not yet answered stands. False when
    // even that cannot make room (map mutex held by the caller).
    bool MakeRoom(qint64 now, quint64 availableBytes, quint64 reserveBytes, bool full,
                  std::vector<AppMessage>& nextFileFailed);
    bool AnyRecording() const; // map mutex held by the caller
    // What every running recording wrote since the last call (map mutex held by the caller).
    quint64 BytesWrittenSinceLastLook();
    // Ends every recording for a full disk, as one burst (map mutex held by the caller).
    void StopRecordingsOnFullDisk();
    // Takes a picture into path: 0, kSnapshotDiskFull, SNAPSHOT_NOT_WRITTEN, or, without room when
    // overwriting is on and mayAskRoom, kSnapshotWantsRoom. It is written only while its disk has
    // the room a capture needs (map mutex held by the caller).
    int CatchPicture(CRealPlayChannel& channel, const QString& path, int pictureType, bool mayAskRoom);
    struct WaitingSnapshot
    {
        int devId;
        int channel;
        int reason;
        int pictureType;
        QDeadlineTimer deadline;
        int roomAsk = 0;           // the number of its ask for room, 0 none
        bool roomAnswered = false; // the clean-up has answered it (until then the snapshot waits)
        bool roomMade = false;     // and made the room
        bool roomTaken = false;    // a picture of the same ask was written since: the room went to it
    };
    // A snapshot result, or kSnapshotWaiting while the video has shown no picture, or
    // kSnapshotWantsRoom while its disk has no room that the clean-up may make (takes the map mutex).
    static constexpr int kSnapshotWaiting = 1;
    static constexpr int kSnapshotWantsRoom = 2;
    // Asks the clean-up for the room a picture needs; the snapshot waits for its answer, however
    // long it takes, and is then taken or fails as a full disk. Pictures that want room while an
    // ask stands join it and are served by one clean-up, to the room one capture needs: the first
    // of them written takes it, and each of the others that then finds no room asks anew. One that
    // finds no room although no picture of its ask took it fails as a full disk, so that the asks
    // end.
    void AskRoomFor(WaitingSnapshot& shot);
    int SnapshotNow(const WaitingSnapshot& shot, QString& path, int& captureTime);
    void QueueSnapshot(const WaitingSnapshot& shot);
    // One look at the waiting snapshots; false when none is left and the thread should end.
    bool SnapshotPass();
    static int SnapshotThread(void* user);
    void ReportSnapshot(int result, int devId, int channel, int reason, int captureTime, const QString& path);
    void StoreClosedRecord(const QByteArray& key);
    void CloseDeviceVideos(int devId, int recordReason, bool storeClosed);
    void StartDiskWatch();

    static int DiskWatchThread(void* user);
    static int ChannelEventThread(void* user);
    // Waits up to ms or until the stop flag is set; true when stopping.
    bool SleepUnlessStopping(std::atomic<bool>& flag, int ms);

    ChannelMap m_channels;
    QMutex m_mapMutex; // guards m_channels and every live channel in it (not recursive)

    std::unique_ptr<CMyThread> m_diskWatch;
    std::atomic<bool> m_diskWatchStop{false};
    std::atomic<bool> m_roomWanted{false};         // a recording waits for room: the next look comes sooner
    std::atomic<bool> m_diskWatchThreadOff{false}; // a test runs the disk watch's passes
    CRecordRoom m_room;                            // guarded by m_mapMutex
    // Recordings begun by a start request, numbered in their order, per recording key; and per
    // write failure told (errno and folder) the last number begun when it was told and when the
    // last recording failed for it (m_mapMutex).
    struct ToldFailure
    {
        quint64 lastBegun = 0;
        qint64 lastFailureSecs = 0;
    };
    quint64 m_recordingsBegun = 0;
    std::map<QByteArray, quint64> m_recordingBegun;
    std::map<std::pair<int, QString>, ToldFailure> m_writeFailuresTold;
    // Per recording key, its file and the bytes it held at the last look (guarded by m_mapMutex).
    std::map<QByteArray, std::pair<QString, qint64>> m_bytesSeen;
    std::unique_ptr<CMyThread> m_eventThread;
    std::atomic<bool> m_eventStop{false};
    struct ChannelEvent
    {
        int handle;
        int code;
        int reserved;
    };
    mutable QMutex m_eventMutex; // guards m_events and m_eventThread
    QWaitCondition m_eventWake;  // with m_eventMutex: an event queued, or the module going
    std::deque<ChannelEvent> m_events;
    WakeCount m_eventWakes;
    // Snapshots waiting for the first picture of their video, and the thread that takes them.
    std::unique_ptr<CMyThread> m_snapshotThread;
    std::atomic<bool> m_snapshotStop{false};
    mutable QMutex m_snapshotMutex; // guards m_snapshots, m_snapshotThread and m_snapshotWorker
    std::vector<WaitingSnapshot> m_snapshots;
    bool m_snapshotWorker = false; // the thread runs and has not decided to end
    std::atomic<int> m_snapshotWaitMs{kSnapshotWaitMs};
    // Asks for pictures' room the clean-up answered, with whether it made the room and whether a
    // picture of the ask has been written since, kept while a waiting snapshot holds their number
    // (m_snapshotMutex).
    struct PictureRoom
    {
        bool made = false;
        bool taken = false;
    };
    std::map<int, PictureRoom> m_roomAnswered;
    int m_pictureRoomAsks = 0;  // the last ask's number (m_snapshotMutex)
    int m_pictureAskStands = 0; // the number of the ask not yet answered, 0 none (m_snapshotMutex)
    QMutex m_sleepMutex;        // pairs with m_sleepWake for the workers' bounded sleeps
    QWaitCondition m_sleepWake;
};
