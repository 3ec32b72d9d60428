// The Brontel plugin's manager: one per loaded plugin, behind every Kavo_ export. It keeps the plugin
// handles (CHandlePool), the login records of the logged-in devices, the live and playback contexts and
// the callbacks the host registered, and speaks to the devices through HCNetSDK and Sadp.
#pragma once

#include "CHandlePool.h"
#include "CMyThread.h"
#include "CRecordQuery.h"
#include "Kavo.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

struct HC_ALARMER;
struct SADP_DEVICE;

class SDKHIKConnect
{
public:
    // The process's manager, created on first use (thread-safe). Destroy drops the plugin's hold;
    // an export still using the manager keeps it until the export returns.
    static std::shared_ptr<SDKHIKConnect> Instance();
    static void Destroy();

    SDKHIKConnect();
    ~SDKHIKConnect();
    SDKHIKConnect(const SDKHIKConnect&) = delete;
    SDKHIKConnect& operator=(const SDKHIKConnect&) = delete;

    // Start-up, login, live video, PTZ, talk, clock and messages.
    bool InitSDK(int fac);
    int LoginDevice(const char* address, int port, const char* user, const char* password,
                    Dev_Login_Info* info);
    int Logout(int login);
    int StartRealPlay(int login, int channel, int streamType, RealDataCallback callback, void* user,
                      int* error);
    int StopRealPlay(int stream);
    bool MakeKeyFrame(int login, int channel, int streamType);
    bool SendPtzCtrl(int login, int channel, int code, Ptz_Ctrl_Param* param, void* out);
    int StartTalk(int login, TalkDataCallback callback, void* user);
    bool StopTalk(int talk);
    int SendTalkData(int talk, const char* frame, int length);
    bool SynDeviceTime(int login);
    void SetMessageCallback(int type, void* callback, void* user);

    // Record search, playback, download and LAN search.
    int QueryRecordFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user);
    int PlaybackByRecordFile(int login, const Record_File_Info* file, RealDataCallback dataCallback,
                             void* user);
    int PlaybackByTime(int login, int channel, int start, int end, RealDataCallback dataCallback, void* user);
    int DownLoadByRecordFile(int login, const Record_File_Info* file, const char* targetPath,
                             PlaybackPosCallback posCallback, void* user);
    bool PlaybackControl(int handle, int mode, int level);
    bool PausePlayback(int handle, bool pause);
    bool StopPlayback(int handle);
    bool StopDownLoad(int handle);
    bool SeekPlayBack(int handle, int timePos, int bytePos);
    bool SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs);

    // Largest number of results a record search reports.
    static constexpr int kMaxQueryResults = 60;
    static constexpr int kMaxLiveChannels = 64;

private:
    struct LoginRecord
    {
        int liveHandles[kMaxLiveChannels] = {}; // SDK live handles by host channel; -1: none started
        int alarmHandle = -1;
        char address[32] = {};
        int analogCount = 0;
        int ipCount = 0;
        int firstAnalog = 0;
        int firstIp = 0;
    };
    struct LiveContext
    {
        RealDataCallback callback = nullptr;
        void* user = nullptr;
        int handle = 0;
    };
    struct PlaybackContext
    {
        RealDataCallback dataCallback = nullptr;   // playback
        PlaybackPosCallback posCallback = nullptr; // download
        void* user = nullptr;
        int mode = 0;       // 0 playback by file, 1 playback by time or download
        uint32_t total = 0; // file size, span in seconds, or 100 for a download
        int64_t start = 0;  // start of a playback by time
        int handle = 0;
        bool download = false;
        bool finished = false; // a download that reported its end
        bool hasStep = false;
        int lastStep = 0; // speed step value of this playback
    };
    struct TalkContext
    {
        TalkDataCallback callback = nullptr;
        void* user = nullptr;
    };

    // SDK channel number of a host channel index; `known` tells whether the login has a record.
    int MapChannel(int sdkLogin, int channel, bool* known);
    bool FindLogin(int sdkLogin, LoginRecord* out);

    static void ExceptionHandler(uint32_t type, int32_t userId, int32_t handle, void* user);
    static void MessageHandler(int32_t command, const HC_ALARMER* alarmer, const char* buffer,
                               uint32_t length, void* user);
    static void LiveDataAdapter(int32_t handle, uint32_t dataType, const uint8_t* buffer, uint32_t size,
                                void* user);
    int AdoptPlayback(int sdkHandle, RealDataCallback dataCallback, void* user, int mode, uint32_t total,
                      int start);
    static void PlaybackDataAdapter(int32_t handle, uint32_t dataType, const uint8_t* buffer, uint32_t size,
                                    void* user);
    static void TalkDataAdapter(int32_t voiceHandle, const char* buffer, uint32_t size, uint8_t dataType,
                                void* user);
    static void DiscoveryCallback(const SADP_DEVICE* device, void* user);
    static int ProgressWorker(void* arg);
    void RunQuery(const Record_Query_Cond& cond);
    void RunProgress();
    bool CruiseList(int liveHandle, int sdkChannel, void* out);

    std::mutex m_searchMutex; // guards m_searchTable and m_searchCount
    Search_Dev_Info m_searchTable[KAVO_SEARCH_MAX];
    int m_searchCount = 0;

    std::mutex m_loginMutex; // guards m_logins; held only while the table is read or changed
    std::map<int, std::unique_ptr<LoginRecord>> m_logins; // by SDK login handle

    // Written by SetMessageCallback before devices log in; read on SDK threads afterwards.
    std::atomic<DeviceMessageCallback> m_messageCallback{nullptr};
    std::atomic<void*> m_messageUser{nullptr};
    std::atomic<DisconnectCallback> m_disconnectCallback{nullptr};
    std::atomic<void*> m_disconnectUser{nullptr};

    std::mutex m_contextMutex;                  // guards m_live, m_playbacks, m_talks and m_progressRunning
    std::map<int, LiveContext> m_live;          // by SDK live handle
    std::map<int, PlaybackContext> m_playbacks; // by SDK playback or download handle
    std::map<int, std::unique_ptr<TalkContext>> m_talks; // by talk handle
    bool m_progressRunning = false;

    CRecordQuery m_query{[this](const Record_Query_Cond& cond) { RunQuery(cond); }};

    std::unique_ptr<CMyThread> m_progressThread; // started under m_contextMutex

    std::atomic<int> m_fac{4};
    CHandlePool m_pool;
};
