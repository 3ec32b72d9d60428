// The Nauvo plugin's manager: one per loaded plugin, behind every Kavo_ export. It holds the handle
// tables and the callbacks the host registered, and speaks to the devices through NetSdkModule (and
// Orvalport for devices reached through the port-mapping service).
#pragma once

#include "CMyThread.h"
#include "Kavo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct NETSDK_FRAME;
struct NETSDK_ALARM_MSG;

class SDKNetModuleConnect
{
public:
    // The process's manager, created on first use (thread-safe). Destroy drops the plugin's hold;
    // an export still using the manager keeps it until the export returns.
    static std::shared_ptr<SDKNetModuleConnect> Instance();
    static void Destroy();

    SDKNetModuleConnect();
    ~SDKNetModuleConnect();
    SDKNetModuleConnect(const SDKNetModuleConnect&) = delete;
    SDKNetModuleConnect& operator=(const SDKNetModuleConnect&) = delete;

    // Start-up, login and live video.
    bool InitSDK(int fac);
    int LoginDevice(const char* address, int port, const char* user, const char* password,
                    Dev_Login_Info* info, int mode);
    void Logout(int login);
    int StartRealPlay(int login, int channel, int streamType, RealDataCallback callback, void* user,
                      int* error);
    int StopRealPlay(int stream);
    bool MakeKeyFrame(int login, int channel, int streamType);
    bool AudioEnableSend(int stream, bool on);
    void SetMessageCallback(int type, void* callback, void* user);

    // PTZ, talk, clock and LAN search.
    bool SendPtzCtrl(int login, int channel, int code, const Ptz_Ctrl_Param* param);
    int StartTalk(int login, TalkDataCallback callback, void* user);
    bool StopTalk(int talk);
    int SendTalkData(int talk, const char* frame, int length);
    bool SynDeviceTime(int login);
    bool SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs);

    // Record search, playback and download.
    int QueryRecordFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user);
    int PlaybackByRecordFile(int login, const Record_File_Info* file, PlaybackPosCallback posCallback,
                             RealDataCallback dataCallback, void* user);
    int DownLoadByRecordFile(int login, const Record_File_Info* file, const char* targetPath,
                             PlaybackPosCallback posCallback, void* user);
    int PlaybackByTime(int login, int channel, int start, int end, PlaybackPosCallback posCallback,
                       RealDataCallback dataCallback, void* user);
    int DownLoadByTime(int login, int channel, int start, int end, int recordType, const char* targetPath,
                       bool flag, PlaybackPosCallback posCallback, void* user, int last);
    bool PlaybackControl(int handle, int mode, int level);
    bool PausePlayback(int handle, bool pause);
    bool SeekPlayBack(int handle, int timePos, int bytePos);
    bool StopPlayback(int handle);
    bool StopDownLoad(int handle);

    // Service settings and network settings over the LAN.
    bool InitP2PServerAddress(const char* server, int port, const char* loginName, const char* loginPassword,
                              int type);
    int SetConfigOverNet(const void* block, int length);

    // Version gate of configuration command 50, kept per login.
    bool NewFirmwareFor(int login);

    // Largest result array a record query allocates, whatever the caller asks for.
    static constexpr int kMaxQueryResults = 4096;

private:
    struct PortMapRecord
    {
        char deviceId[64] = {};
        int login = 0;
        int localPort = 0;
        int state = -24;
        int loginMode = 0;
        int reserved[3] = {};
        std::string credentialKey; // hash of the user and password of the login that holds the mapping
        bool InUse() const { return state >= 0 && state <= 2 && login != 0; }
    };
    struct StreamEntry
    {
        RealDataCallback callback = nullptr;
        void* user = nullptr;
    };
    using AlarmState = std::array<std::array<uint8_t, KAVO_MSG_STATE_LENGTH>, 6>;

    static void DisconnectAdapter(int login, int value1, int value2, void* user);
    static void MessageAdapter(int login, NETSDK_ALARM_MSG* message, int value, void* user);
    static int StreamAdapter(int stream, const NETSDK_FRAME* frame, void* user);
    static int QueryWorker(void* arg);
    void RunQuery(const Record_Query_Cond& cond);

    int ObtainLocalPort(PortMapRecord* record, const std::string& credentialKey, int* reuseLogin);
    void ReleaseFailedMapping(PortMapRecord* record);
    bool HasPortMapping(int login);

    std::mutex m_streamMutex; // guards m_streams
    std::map<int, StreamEntry> m_streams;

    // Written by SetMessageCallback (normally before devices log in), read on SDK threads.
    std::atomic<DeviceMessageCallback> m_messageCallback{nullptr};
    std::atomic<void*> m_messageUser{nullptr};
    std::atomic<DisconnectCallback> m_disconnectCallback{nullptr};
    std::atomic<void*> m_disconnectUser{nullptr};

    std::mutex m_alarmMutex; // guards m_alarms
    std::map<int, AlarmState> m_alarms;

    std::mutex m_portMutex; // guards m_portMaps and the service handle
    std::map<std::string, PortMapRecord> m_portMaps;

    std::mutex m_queryMutex; // guards the start of the record-query worker and its callback values
    std::unique_ptr<CMyThread> m_queryThread;
    std::vector<std::unique_ptr<CMyThread>> m_finishedThreads; // workers that may still be in a callback
    std::atomic<bool> m_queryBusy{false}; // from an accepted query until its results are handed over
    RecordQueryCallback m_queryCallback = nullptr;
    void* m_queryUser = nullptr;
    Record_Query_Cond m_queryCond{};

    std::atomic<int> m_fac{0};

    // Storage server (type 2): stored, used by nothing else.
    char m_storageServer[256] = {};
    int m_storagePort = 0;
    char m_storageText[256] = {};
    bool m_storageConnected = false;

    // Port-mapping service (type 3).
    char m_mapServer[256] = {};
    uint16_t m_mapPort = 0;
    char m_mapLogin[64] = {};
    char m_mapPassword[64] = {};
    int m_mapService = 0;

    std::mutex m_gateMutex; // guards m_firmwareGate
    std::map<int, bool> m_firmwareGate;
};
