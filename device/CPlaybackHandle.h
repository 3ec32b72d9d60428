// The user interface's gateway for recorded video: it fills the playback registry and posts the
// requests of remote playback and download, plays local recordings itself on the pane's decode
// channel (walking a file list on the play library's file-end report, handed to this object's
// thread), and does pause, speed, seek, sound, volume, snapshots, clips and rectangles for every
// playback pane. It also paints a pane's day time bar from found record files.
#pragma once

#include "PlaybackRecords.h"
#include "device/bus/AppMessage.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class CPlayWndInfo;
class CDecodeChannel;

// What the playback handle needs of the playback window.
class IPlaybackUi
{
public:
    virtual ~IPlaybackUi() = default;
    virtual void ResetWndBtnStatus(int) {}
    // state 0 waiting, 1 downloading, 4 failed.
    virtual void FlushDownLoadStatus(int, int, const QString&) {}
    // A clip ended without a picture; its file is gone. Called with the pane records locked.
    virtual void TellClipHeldNoPicture() {}
};

class CPlaybackHandle : public QObject
{
    Q_OBJECT
public:
    using Poster = std::function<void(AppMessage&)>;
    static constexpr int kPaneCount = 9;
    static constexpr int kPortBase = 75;
    static constexpr int kNormalSpeed = 1024;
    static constexpr int kDaySeconds = 86400;

    static CPlaybackHandle* GetInstance();
    static void ReleaseInstance();

    explicit CPlaybackHandle(QObject* parent = nullptr);
    ~CPlaybackHandle() override;

    void SetPoster(Poster poster);
    void SetPlaybackDlg(IPlaybackUi* ui);
    bool IsListPlaying() const { return m_bListPlaying.load(); }
    int RunningTimePlaybacks() const { return m_nRunning.load(); }

    void QueryRecordFile(int queryId, int flag);
    // Returns the request id given to the request.
    int StartPlaybackByFile(Series_Play_Info_t info);
    int StartDownloadByFile(Series_Play_Info_t info, const QString& path);
    int StartPlaybackByTime(NetPlayInfo info, int flag);
    int StartDownloadByTime(NetPlayInfo info, const QString& path);
    bool StopPlayback(int requestId, bool final, int next, int followUpId, bool noFollowUp);
    bool StopNetTimePlayback(int requestId, int followUpId, bool noFollowUp);
    void StopDownload(int requestId);
    void StopDownloadByTime(int requestId);
    void PausePlayback(int pane);
    void SetPlayPos(int pane, int perMille);
    void SeekTime(int requestId, int time);
    // False when the pane is idle, paused or at the last speed step.
    bool PlayFast(int pane);
    bool PlaySlow(int pane);
    bool EnableSound(int pane, bool on);
    bool SetVolume(int pane, int level);
    int GetVolume(int pane);
    bool CapturePicture(int pane, const QString& path, int pictureType);
    bool ClipRecord(int pane, const QString& path, int type, bool start);
    void DrawSelectRect(int pane, int x1, int y1, int x2, int y2);
    void SetDigitalZoom(int pane, int x1, int y1, int x2, int y2);
    void StopPane(int pane);
    void StopAllPane();
    void StartPlaybackList(const std::vector<NetPlayInfo>& list);
    // Plays the current file of a request on the pane's decode channel; new: gives the request
    // an id and stores it. False when the file does not open or play.
    bool OnPlaybackRequest(Series_Play_Info_t info, bool isNew);
    // Paints the record files on the day bar of the day that starts at dayStart (local midnight,
    // seconds since 1970); a file that reaches into another day is cut to the day shown. Record
    // types without a colour (RecordColor 0) paint nothing.
    static void OnQueryRecordResult(qint32* timeBar, int count, const Record_File_Info* entries,
                                    qint64 dayStart);
    static quint32 RecordColor(int recordType);
    // The speed step posted for a new speed: direction and steps.
    static bool SpeedStep(int speed, int& direction, int& steps);

    int OnResponse(const AppMessage& request, const AppMessage& answer);
    int OnDeviceMessage(const AppMessage&) { return 0; }

    // Play-library file-end callback (user = this handle); runs on the library's thread and
    // hands the port over to the handle's thread.
    static void FileEndCallback(int32_t port, void* user);

signals:
    void sig_activeWnd(int pane);

private slots:
    void slot_FileEnd(int pane);

private:
    void Post(AppMessage& msg);
    CDecodeChannel* Decoder(int pane) const;
    CDecodeChannel* ControlDecoder(CPlayWndInfo* pane, int index) const;
    void ResetPane(CPlayWndInfo* pane);
    void NotifyActive(int pane);
    IPlaybackUi* Ui();
    void PlayFollowUp(int followUpId);
    // Doubles or halves the pane's speed within 128..8192, on the device and in the decoder.
    bool StepSpeed(int index, bool faster);
    // Stops the clip the decode channel records; a clip that took no picture leaves no file, and
    // the operator is told (pane mutex held).
    bool EndClip(CDecodeChannel& decoder);

    std::atomic<int> m_nRunning{0};
    std::atomic<bool> m_bListPlaying{false};
    QMutex m_hookMutex; // guards m_poster and m_ui
    Poster m_poster;
    IPlaybackUi* m_ui = nullptr;
    QString m_clipPath[kPaneCount]; // by decode channel (port - kPortBase), under the pane mutex
    // What each clip file held when its recording began (its header), in bytes; -1 unknown.
    qint64 m_clipStartBytes[kPaneCount] = {};
};
