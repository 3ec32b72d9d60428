// The user interface's gateway for live video and device logins: it checks the pane and device
// records, fills one command record per operation and posts it towards the hub; the answers and
// notifications that come back are turned into pane, tree and log changes (on the main window's
// message thread) through the main window's interface, never by touching a widget.
#pragma once

#include "Kavo.h"
#include "device/bus/AppMessage.h"
#include "media/LiveRecordFiles.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct OpenChannelRecord;

class CPlayWndInfo;
class IRealPlayUi;
struct DEVICE_INFO;

class CRealPlayHandle
{
public:
    // Posts one record towards the hub (the main window's PostMessage).
    using Poster = std::function<void(AppMessage&)>;

    static CRealPlayHandle* GetInstance();
    static void ReleaseInstance();

    CRealPlayHandle();
    ~CRealPlayHandle();
    CRealPlayHandle(const CRealPlayHandle&) = delete;
    CRealPlayHandle& operator=(const CRealPlayHandle&) = delete;

    // Without a poster, requests go through the application context to the hub.
    void SetPoster(Poster poster);
    // The main window's side; null: answers change records only.
    void SetUi(IRealPlayUi* ui);
    // Where closed recordings and snapshots are indexed, and how a drive is cleaned up (which drive,
    // CleanupWhich; the free space to restore, MiB, 0 the operator's minimum; what to do with the
    // clean-up's answer, on its thread, whether it made that room); by default the storage index.
    // Nothing waits for a clean-up.
    using IndexSink = std::function<void(const Record_File_Info&)>;
    using RoomAnswer = std::function<void(bool roomMade)>;
    using CleanupRunner = std::function<void(int which, quint64 reserveMiB, RoomAnswer answer)>;
    void SetStorageHooks(IndexSink sink, CleanupRunner cleanup);

    // Logins and talk.
    void LoginDevice(int devId);
    void QueueDeviceLogin(int devId);
    void RemoveFromLoginQueue(int devId);
    void MarkDeviceDisconnected(int devId);
    void NotifyDeviceGone(int devId);
    void LogoutDevice(int devId);
    void OnDeviceRemoved(int devId, int loginHandle, int fac);
    // The device's plugin changed while it was logged in (its old login and configuration handles
    // and plugin key): its streams and talk end, its open live panes wait to reopen, and the login
    // module logs the old session out with the old plugin and the device in again with the new one.
    void OnDevicePluginChanged(int devId, int oldLoginHandle, int oldConfigHandle, int oldFac);
    bool CloseDeviceVideo(int devId, int logout);
    void StartTalk(int devId, int encodeType);
    void StopTalk(int devId);

    // Video.
    void OpenVideo(int devId, int channel, int streamType, int paneIndex, int purpose, int followsLayout);
    void CheckStreamType(int paneIndex);
    // `reused`: the pane is closed for other video (the channel opens again in another pane, a
    // tour takes the pane), not by the operator's own close: a recording the close ends is told.
    // OpenVideo into an open pane closes it so.
    void CloseVideoByWnd(int paneIndex, int purpose, bool reused = false);
    void CloseVideoByChannel(int devId, int channel, bool reused = false);
    // Fills the channel's open record and tells whether the channel is open for the device tree:
    // the record says open and the channel's stream is not going away (its last pane's close is
    // posted and unanswered, so the record still tells of the stream that close ends).
    bool ChannelOpen(int devId, int channel, OpenChannelRecord& rec) const;
    // What a reconnect timer's look at a live or alarm pane finds: a pane whose device dropped
    // waits for it to come back online, then opens its channel again, one open of a channel at a
    // time (the others join the stream once that open is answered).
    enum class ReopenTurn
    {
        NotWaiting, // the pane does not wait to reopen
        DeviceGone, // the device was deleted meanwhile: the pane waits no more
        DeviceAway, // the device is not online yet
        Held,       // another open of the channel is unanswered: the pane joins the stream after it
        Open,       // the pane's turn: its open is filled in, to be posted now
    };
    // One look at a pane (of index `index` among its kind) that may wait to reopen. Its turn fills
    // `open` with the stream the channel ran, so that every pane of the channel reopens the one
    // stream it runs. Callers hold the pane mutex.
    static ReopenTurn TakeReopenTurn(CPlayWndInfo& pane, int index, AppMessage& open);

    // Recording, snapshot, sound, colour, PTZ. Recording starts answer 0, -1 without a record
    // folder, -2 when the disk cannot be measured, -3 when a full disk made panes be skipped
    // (nothing was started for them). On a full disk with overwriting on they answer 0 at once:
    // the recordings start when the clean-up has made room, and the operator is told when it
    // could not.
    int StartRecordAll();
    int StartRecord(int paneIndex);
    void StopRecordAll();
    void StopRecord(const CPlayWndInfo& pane);
    // Whether recordings want room on the record drive: one runs, or a start waits for the
    // clean-up. The record drive's clean-up deletes only while they do: not at the quit, and not
    // once recording has stopped.
    bool RecordingWantsRoom() const;
    bool CapturePicture(int paneIndex, const QString& path, int pictureFormat);
    bool OpenSound(const CPlayWndInfo& pane);
    bool CloseSound(const CPlayWndInfo& pane);
    bool SetVolume(const CPlayWndInfo& pane, int volume);
    bool GetVolume(const CPlayWndInfo& pane);
    bool SetVideoColor(int brightness, int contrast, int saturation, int hue);
    bool GetVideoColor(const CPlayWndInfo& pane);
    void SendPtzCtrl(int padCode, int stop, int speed);

    int AddPendingOpen(const AppMessage& record);
    int TakePendingOpen(int key, AppMessage& out);
    size_t PendingOpenCount();

    // Answers and notifications (main window's message thread).
    int OnResponse(const AppMessage& request, const AppMessage& response);
    int OnDeviceMessage(const AppMessage& msg);

    // The purpose of a monitoring plan's tour pane; a channel may be shown in any number of them.
    static constexpr int kPlanPurpose = 3;

    static constexpr int kRecordNoFolder = -1;
    static constexpr int kRecordDiskError = -2;
    static constexpr int kRecordDiskSkipped = -3;
    // Recording files this small hold no picture and are deleted rather than indexed.
    static constexpr qint64 kSmallestKeptRecordBytes = kSmallestLiveRecordBytes;
    // The reason of a closed record file that stopped because the disk of the recording folder was
    // full without overwriting; the last file of such a burst carries in nParam3 the number of
    // recordings the burst ended, the others 0.
    static constexpr int kRecordDiskFull = 2;
    // The reason of a closed record file whose device went away; the pane's recording goes on in
    // a new file when its video is open again.
    static constexpr int kRecordDeviceGone = 3;
    // The reason of a closed record file that stopped because the file could not be written; the
    // notification's nParam3 carries the errno of the failed write. The files that failed for one
    // cause at once are one burst, whose last note carries in nParam5 their number, the others 0.
    static constexpr int kRecordWriteFailed = 4;
    // The reason of a closed record file after which no next file could be made, so that the
    // recording ended; szText2 names that folder, szText1 the closed file (its whole path when it
    // lay elsewhere). The files of one folder that ended so at once are one burst, whose last note
    // carries in nParam5 their number, the others 0.
    static constexpr int kRecordNextFileFailed = 5;
    // The result of a snapshot that found no room on the picture folder's disk.
    static constexpr int kSnapshotDiskFull = SNAPSHOT_DISK_FULL;
    // The reason code of a snapshot the operator takes from a pane (alarm snapshots are 15 and 16).
    static constexpr int kOperatorSnapshot = 14;
    // The pane button whose state shows a recording (the grid's record button).
    static constexpr int kRecordButton = 1;
    // The pane button whose state shows that the pane's sound is on (the grid's audio button).
    static constexpr int kAudioButton = 4;
    // nParam9 of a recording start (157) that carries on a recording its device's drop ended; the
    // live module does not read it.
    static constexpr int kResumedStart = 1;

private:
    // A record that is zero but for its code, kind and device.
    static AppMessage Record(int code, int kind, int devId);
    void Post(AppMessage& msg);
    void PostRecord(int code, int kind, int devId);
    // Resets every live and alarm pane showing the device (and their windows when asked); returns
    // how many.
    int ResetPanesOfDevice(int devId, bool resetWindows);
    void PostClose(const CPlayWndInfo& pane);
    // Posts a pane close (152) and keeps it until its answer; callers hold the pane mutex.
    void PostPaneClose(AppMessage& close);
    // Posts an open (161), keeping a live pane's until its result; callers hold the pane mutex.
    void PostPaneOpen(AppMessage& open);
    void ClosePaneAnswered(const AppMessage& request);
    // Callers hold the pane mutex.
    void LiveOpenAnswered(int devId, int channel, int paneIndex);
    // A close posted for this pane of the channel is still unanswered (kind 0 live, 1 alarm).
    bool ClosePending(int devId, int channel, int kind, int paneIndex) const;
    // The channel's stream is going away: a close of it is unanswered and no pane shows it any
    // more. Callers hold the pane mutex.
    bool StreamClosing(int devId, int channel) const;
    AppMessage OpenRecord(int devId, int channel, int streamType, int purpose, const CPlayWndInfo* pane,
                          int paneIndex, int followsLayout) const;
    // A recording start that waits for the clean-up to make room on a full disk.
    struct StartAwaitingRoom
    {
        int devId;
        int channel;
        int paneIndex;
        bool resume; // carries on a recording its device's drop ended
    };
    // The checks of a Record press (folder, room, the clean-up) for the pane's recording, posting
    // its start or leaving it in awaitingRoom; `resume` as for PostStartRecord. Callers hold the
    // pane mutex.
    int StartRecordCheck(const CPlayWndInfo& pane, std::vector<StartAwaitingRoom>& awaitingRoom,
                         bool resume = false);
    // The operator's words for a start the checks refused (kRecordNoFolder, kRecordDiskError,
    // kRecordDiskSkipped).
    static QString RecordCheckCause(int result);
    // Asks the clean-up for room; the starts are posted when it answers, or the operator is told.
    void StartWhenRoomIsMade(std::vector<StartAwaitingRoom> starts);
    void StartAfterRoom(const std::vector<StartAwaitingRoom>& starts);
    // `resume`: the start carries on a recording its device's drop ended (its answer tells the
    // operator once the device's recordings are all going again).
    void PostStartRecord(int devId, int channel, int paneIndex, bool resume = false);

    void OnCloseAnswer(const AppMessage& request);
    void OnCloseDeviceAnswer(const AppMessage& request, const AppMessage& response);
    void OnExchangeAnswer(const AppMessage& response);
    void OnRecordAnswer(const AppMessage& request, const AppMessage& response);
    void OnRecordStartFailed(const AppMessage& response);
    // One box and one operator-log line for a burst of recordings that ended at once.
    void TellRecordBurst(const QString& key, const QString& text);
    void TellRecordDiskFull(const QString& folder, int channels);
    // A picture that was not taken, the operator's or an alarm's: a tip with its cause and an
    // operator-log row that also names the channel.
    void TellSnapshotFailed(const AppMessage& msg);
    // A line of the operator log, stamped now.
    void LogOperatorLine(const QString& text);
    void OnSwitchStreamAnswer(const AppMessage& request, const AppMessage& response);
    void OnLoginResponse(const AppMessage& request, const AppMessage& response);
    int OnDeviceStateChanged(const AppMessage& msg);
    int OnOpenVideoResult(const AppMessage& msg);
    int OnAlarmLink(const AppMessage& msg);
    int OnChannelEvent(const AppMessage& msg);
    int OnRecordFileClosed(const AppMessage& msg);
    int OnRecordDiskLow(const AppMessage& msg);
    int OnSnapshotResult(const AppMessage& msg);
    int OnSoundFailed(const AppMessage& msg);
    // Marks the open live and alarm panes of the device to reopen once it is back online.
    void MarkPanesForReopen(int devId);
    // Posts the reopen of the panes of the device (of that channel, or any when -1) that wait for
    // it and whose turn it is, without waiting for the reconnect timers' next pass: the first of
    // each channel once the device is online, the next once that one's open is answered. Callers
    // hold the pane mutex.
    void ReopenWaitingPanes(int devId, int channel);
    // The device went away: the live panes whose recording its drop ends keep the wish to record,
    // and the operator is told once for the device.
    void KeepRecordingsOfGoneDevice(const DEVICE_INFO& dev);
    // How the recordings of a device's drop went on: the 0-based channels that record again, and
    // those that did not, each with the cause.
    struct ResumeOutcome
    {
        std::vector<int> resumed;
        std::vector<std::pair<QString, int>> failed; // cause, channel
    };
    // The pane's video is open again after its device's drop: its recording goes on in a new file
    // after the checks of a Record press; a start they refuse is settled as failed (what to tell,
    // as ResumeSettled), and one that waits for room is left in awaitingRoom. Callers hold the
    // pane mutex.
    ResumeOutcome ResumeRecording(CPlayWndInfo& pane, std::vector<StartAwaitingRoom>& awaitingRoom);
    // The pane's resume is settled (an empty cause: it records again). Once no pane of the device
    // waits to resume, what went on, for the operator to be told of it once; else nothing. Callers
    // hold the pane mutex.
    ResumeOutcome ResumeSettled(CPlayWndInfo& pane, const QString& failure);
    // Whether a live pane of the device still waits to resume its recording. Callers hold the pane
    // mutex.
    static bool WaitsToResume(int devId);
    // One operator-log row for the device's channels that record again after its drop, and one
    // for those that did not, per cause.
    void TellResumed(int devId, const ResumeOutcome& outcome);
    // Panes that waited to resume were closed, switched to another channel or had their recording
    // stopped, unanswered: each device none of whose panes waits any more is told of what went on,
    // once. Callers do not hold the pane mutex, since the row is written outside it.
    void TellResumesNoPaneWaitsFor();
    // Per device, the 0-based channels whose recording a close for other video ended.
    using ReusedRecordings = std::map<int, std::vector<int>>;
    // CloseVideoByWnd without the tells, for callers that hold the pane mutex; with `reused`, the
    // recording the close ends is noted there.
    void ClosePane(int paneIndex, int purpose, ReusedRecordings* reused = nullptr);
    // Whether closing the pane ends a recording: its own, or the channel's when no other pane
    // shows it, or one that waits to go on after its device's drop. Callers hold the pane mutex.
    static bool RecordingEndsWithClose(const CPlayWndInfo& pane);
    // One operator-log row per device for the recordings that closes for other video ended. One
    // operation (an open-all, a tour's start) reuses many panes: the rows are written once the
    // user-interface thread has done the event that reused them, for all of its recordings
    // together. Callers do not hold the pane mutex.
    void TellReused(const ReusedRecordings& reused);
    void TellReusedNow();
    // Runs f(pane, index, kind) on each open live (kind 0) and alarm (kind 1) pane of the device
    // that shows the channel, or any of its channels when channel is -1. Callers hold the pane
    // mutex.
    static void ForEachOpenPane(int devId, int channel,
                                const std::function<void(CPlayWndInfo& pane, int index, int kind)>& f);

    void ResetChannelIcon(const DEVICE_INFO& dev, int channel);
    void SetRecordIcon(const DEVICE_INFO& dev, int channel, int state);
    void ClearChannelPanes(int devId, int channel, const QString& text);
    IRealPlayUi* Ui();
    void IndexFile(const Record_File_Info& info);
    void RunCleanup(int which, quint64 reserveMiB, RoomAnswer answer);
    // An answer that runs f on this handle, unless the handle has gone by the time it comes.
    RoomAnswer OnAnswer(std::function<void(CRealPlayHandle&, bool roomMade)> f);

    QMutex m_mutex; // guards m_pending
    std::map<int, AppMessage> m_pending;
    std::atomic<int> m_nextKey{0};
    std::atomic<int> m_startsAwaitingRoom{0}; // recording starts waiting for the clean-up
    // Per device, how its recordings went on after the device's drop, until every pane of the
    // device that waited to resume has been settled or no longer waits. Guarded by the application
    // context's pane mutex.
    std::map<int, ResumeOutcome> m_resumes;
    QMutex m_reusedMutex; // guards m_reusedToTell
    ReusedRecordings m_reusedToTell;

    // A pane close or a live pane's open that this handle posted and whose answer has not come.
    struct Awaited
    {
        bool close = false;
        int seq = 0; // a close's request number; 0 when the poster numbers no requests
        int devId = 0;
        int channel = 0;
        int kind = 0; // 0 live pane, 1 alarm pane
        int paneIndex = 0;
    };
    // In the order posted. Each entry is posted under the application context's pane mutex, which
    // guards the list, so this is also the order in which the live module takes and answers them.
    std::deque<Awaited> m_awaited;

    QMutex m_hookMutex; // guards m_poster, m_ui, m_indexSink and m_cleanup
    Poster m_poster;
    IRealPlayUi* m_ui = nullptr;
    IndexSink m_indexSink;
    CleanupRunner m_cleanup;

    // What a clean-up's answer finds of this handle: it may come after the handle has gone.
    struct Life
    {
        QMutex mutex; // held while an answer runs on the handle
        CRealPlayHandle* handle = nullptr;
    };
    std::shared_ptr<Life> m_life{std::make_shared<Life>()};
};
