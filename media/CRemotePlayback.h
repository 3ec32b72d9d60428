// One playback or download of a recording kept on a device, driven by the playback module on
// its thread. A playback feeds the playback pane's decode channel with the plugin's data; a
// progress thread of its own reports progress and the end to the owner.
#pragma once

#include "PlaybackRecords.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class CMyThread;
class CDecodeChannel;
class CRemotePlayback;

class IPlaybackListener
{
public:
    virtual ~IPlaybackListener() = default;
    virtual void OnPlaybackEvent(int event, CRemotePlayback* session, int value) = 0;
};

class CRemotePlayback
{
public:
    enum Mode
    {
        MODE_PLAY_FILE = 0,
        MODE_PLAY_TIME = 1,
        MODE_DOWNLOAD_FILE = 2,
        MODE_DOWNLOAD_TIME = 3,
    };
    enum Event
    {
        EVENT_PROGRESS = 3,
        EVENT_STALLED = 7,
    };
    static constexpr int kFinished = 10000;
    static constexpr int kStallSeconds = 29;
    static constexpr int kPlaybackPortBase = 75;

    explicit CRemotePlayback(IPlaybackListener* listener);
    ~CRemotePlayback();
    CRemotePlayback(const CRemotePlayback&) = delete;
    CRemotePlayback& operator=(const CRemotePlayback&) = delete;

    bool SetSavePath(const QString& path);
    // Who shows a fetched picture once its download ended (path of the picture); called on the
    // playback module's thread. Empty: the desktop's viewer.
    using PictureOpener = std::function<void(const QString& path)>;
    static void SetPictureOpener(PictureOpener opener);
    void SetOpenPicture(bool on) { m_bOpenPicture = on; }
    // The plugin's handle, 0 when nothing started (-1 for an unknown device).
    int StartByFile(bool download, const Series_Play_Info_t& info, bool byTime, int positionPerMille);
    int StartByTime(bool download, const NetPlayInfo& info);
    bool SeekByFile(int positionPerMille, const Series_Play_Info_t& info, bool restart);
    bool SeekByTime(const NetPlayInfo& info, bool restart);
    bool PausePlayback();
    bool StopPlayback();
    bool PlaybackControl(int a, int b);

    void OnDownloadPos(int total, int position);
    int OnPlaybackData(int dataType, const char* data, int length);

    // One pass of the progress thread at `now` (seconds since 1970); true when it reported.
    bool ProgressPass(qint64 now);

    int Mode() const { return m_nMode; }
    int RequestId() const { return m_nRequestId; }
    int Handle() const { return m_nHandle.load(); }
    int DownloadTotal() const { return m_nTotal.load(); }
    int DownloadPos() const { return m_nPos.load(); }
    int LastProgress() const { return m_nLastProgress.load(); }
    bool IsPaused() const { return m_bPaused; }
    int PaneIndex() const { return m_nPaneIndex; }
    // What a download that has had no data for kStallSeconds is: finished only when every byte
    // arrived, stalled otherwise (however far it came).
    static int StalledDownloadEvent(int position, int total)
    {
        return total > 0 && position >= total ? EVENT_PROGRESS : EVENT_STALLED;
    }

    static void PosCallback(int handle, int total, int position, void* user);
    static int DataCallback(int handle, int dataType, const char* data, int length, void* user);

private:
    void Reset();
    void StartProgressThread();
    void StopProgressThread();
    CDecodeChannel* PaneDecoder(int paneIndex) const;
    bool PrepareDecoder(CDecodeChannel* decoder, QObject* surface, quintptr window);
    // The pane's decoder made ready and the pane taken, or null.
    CDecodeChannel* ClaimPane(int paneIndex, QObject* surface, quintptr window);
    // Starts a download into m_strSavePath through start(localPath); a refused start leaves no new
    // file behind, a taken one is followed by the progress thread.
    template <class StartCall> int StartDownload(StartCall start);
    int AdoptPlayHandle(CDecodeChannel* decoder, int handle, int paneIndex, int rangeStart, int rangeEnd);
    void Report(int event, int value);
    // The play position of the pane's decode channel in seconds since 1970; 0 when unknown.
    qint64 PlayTime() const;
    static int ProgressThread(void* user);

    int m_nMode = 0;
    IPlaybackListener* m_pListener;
    int m_nRequestId = 0;
    std::atomic<int> m_nHandle{0};
    bool m_bDownload = false;
    int m_nDevId = 0;
    int m_nChannel = 0;
    std::atomic<int> m_nPaneIndex{-1};  // set before a play starts: the data callback reads it
    std::atomic<bool> m_bPaused{false}; // toggled on the module thread, read by the progress thread
    std::atomic<int> m_nTotal{0};
    std::atomic<int> m_nPos{0};
    int m_nFac = 2;
    bool m_bByTime = false;
    std::atomic<int> m_nLastProgress{0};
    QString m_strSavePath;
    std::unique_ptr<CMyThread> m_thread;
    qint64 m_nLastReport = 0;
    std::atomic<bool> m_bStop{false};
    int m_nRangeStart = 0;
    int m_nRangeEnd = 0;
    std::atomic<int> m_nLastData{0};
    std::atomic<bool> m_bEndReported{false};
    bool m_bOpenPicture = false;
    QMutex m_sleepMutex; // pairs with m_sleepWake for the progress thread's short sleeps
    QWaitCondition m_sleepWake;
};
