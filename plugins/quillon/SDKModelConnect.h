// The Quillon plugin's manager: one per loaded plugin, behind every Kavo_ export. It keeps the stream
// contexts of live streams, playbacks and downloads and the callbacks the host registered, and speaks to
// the devices through libmodel. The library's own handles go to the host unchanged.
#pragma once

#include "CDecodeConvert.h"
#include "CMyThread.h"
#include "CRecordQuery.h"
#include "Kavo.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SDKModelConnect
{
public:
    // The process's manager, created on first use (thread-safe). Destroy drops the plugin's hold;
    // an export still using the manager keeps it until the export returns.
    static std::shared_ptr<SDKModelConnect> Instance();
    static void Destroy();

    SDKModelConnect();
    ~SDKModelConnect();
    SDKModelConnect(const SDKModelConnect&) = delete;
    SDKModelConnect& operator=(const SDKModelConnect&) = delete;

    // Start-up, login, live video, PTZ, talk, clock, messages and LAN search.
    bool InitSDK(int fac);
    int LoginDevice(const char* address, int port, const char* user, const char* password,
                    Dev_Login_Info* info);
    bool Logout(int login);
    int StartRealPlay(int login, int channel, int streamType, RealDataCallback callback, void* user,
                      int* error);
    bool StopRealPlay(int stream);
    bool MakeKeyFrame(int login, int channel, int streamType);
    bool SendPtzCtrl(int login, int channel, int code, Ptz_Ctrl_Param* param, void* out, int flag, bool last);
    int StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user);
    bool StopTalk(int talk);
    int SendTalkData(int talk, const char* frame, int length);
    bool SynDeviceTime(int login);
    void SetMessageCallback(int type, void* callback, void* user);
    bool SearchDevice(Search_Dev_Info* out, int* count);

    // Record search, playback and download.
    int QueryRecordFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user);
    int PlaybackByRecordFile(int login, const Record_File_Info* file, PlaybackPosCallback posCallback,
                             RealDataCallback dataCallback, void* user);
    int PlaybackByTime(int login, int channel, int start, int end, PlaybackPosCallback posCallback,
                       RealDataCallback dataCallback, void* user);
    int DownLoadByRecordFile(int login, const Record_File_Info* file, const char* targetPath,
                             PlaybackPosCallback posCallback, void* user);
    bool PlaybackControl(int handle, int mode, int level);
    bool PausePlayback(int handle, bool pause);
    bool StopPlayback(int handle);
    bool StopDownLoad(int handle);
    bool SeekPlayBack(int handle, int timePos, int bytePos);

    // A recording's name on the device ("ch_start_end_v1_v2_v3_v4_x_type_size") into a host record;
    // false (and a cleared record) when the name does not have that form.
    static bool ParseFileName(const char* name, Record_File_Info* out);

    // Largest result array a record query allocates, whatever the caller asks for.
    static constexpr int kMaxQueryResults = 4096;
    // A download that has had no data for this long is taken as finished.
    static constexpr int kStallMs = 30000;
    static constexpr int kStallCheckMs = 15000;

private:
    // One live stream, playback or download. The library's data thread, the watchdog and the stop
    // exports meet here, under `mutex`.
    struct StreamContext
    {
        std::mutex mutex; // guards everything below but `watchdogRunning`
        RealDataCallback dataCallback = nullptr;
        PlaybackPosCallback posCallback = nullptr;
        void* user = nullptr;
        int handle = 0;
        bool download = false; // a download fed through a playback stream
        std::unique_ptr<CDecodeConvert> writer;
        bool writerOpen = false;
        bool finished = false; // the end was reported to the host
        int64_t lastDataMs = 0;
        int64_t referenceMs = 0;
        uint32_t total = 0;
        uint32_t position = 0;
        std::atomic<bool> watchdogRunning{false};
        std::condition_variable wake; // waits on `mutex`; wakes the watchdog at its stop
        std::unique_ptr<CMyThread> watchdog;
    };

    static void DisconnectAdapter(int32_t a, int32_t b, int32_t c, void* user);
    static void MessageAdapter(int32_t message, int32_t login, const char* buffer, int32_t length, int32_t v1,
                               int32_t v2, void* user);
    static void StreamDataAdapter(int32_t handle, int32_t dataType, const char* buffer, int32_t size,
                                  void* user);
    static void PositionAdapter(int32_t handle, int32_t total, int32_t position, void* user);
    static int WatchdogWorker(void* arg);
    void RunQuery(const Record_Query_Cond& cond);
    int QueryByFiles(const Record_Query_Cond& cond, Record_File_Info* results, int max);
    int QueryByPages(const Record_Query_Cond& cond, Record_File_Info* results, int max);

    // Finishes a download once: closes its writer and reports the end. Context mutex held.
    static void FinishLocked(StreamContext* ctx);
    // Takes a context out of the table and ends its watchdog and writer; false when there is none.
    bool RemoveContext(int handle);
    std::shared_ptr<StreamContext> FindContext(int handle);

    std::mutex m_liveMutex; // held for the whole of a live start

    // Written by SetMessageCallback before devices log in; read on library threads afterwards.
    std::atomic<DeviceMessageCallback> m_messageCallback{nullptr};
    std::atomic<void*> m_messageUser{nullptr};
    std::atomic<DisconnectCallback> m_disconnectCallback{nullptr};
    std::atomic<void*> m_disconnectUser{nullptr};

    CRecordQuery m_query{[this](const Record_Query_Cond& cond) { RunQuery(cond); }};

    std::atomic<int> m_fac{0};

    std::mutex m_streamMutex; // guards m_streams and m_retired
    std::map<int, std::shared_ptr<StreamContext>> m_streams;
    // Contexts whose stream the library would not stop: it may still call them, so they live on.
    std::vector<std::shared_ptr<StreamContext>> m_retired;
};
