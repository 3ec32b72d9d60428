// The only door into a device plugin: one object per loaded plugin library. Every operation
// looks its export up by name when it is called (the login once, with the library), so a plugin
// that lacks an export still loads and simply fails that operation: false, nothing, 0 for a handle,
// a count or a result whose 0 is a failure, and -1 for the two whose 0 means success
// (QueryRecrodFile, SetConfigOverNet).
#pragma once

#include "Kavo.h"

#include <QByteArray>

// The NAT-service settings handed to every plugin right after it is initialised.
struct PluginNatSettings
{
    QByteArray serverAddress;
    int serverPort = 8000;
    QByteArray loginName;
    QByteArray loginPassword;
    int serviceType = 3;
};

// Message-callback types of Kavo_SetMessageCallback.
enum MessageCallbackType
{
    MSG_CALLBACK_DEVICE_MESSAGE = 0,
    MSG_CALLBACK_DISCONNECT = 3,
    MSG_CALLBACK_CHANNEL_EVENT = 10,
};

class CNetSdkInterface
{
public:
    // Initialises the plugin (result ignored) and hands it the NAT-service settings.
    CNetSdkInterface(int fac, void* library, const PluginNatSettings& nat = PluginNatSettings());
    ~CNetSdkInterface() = default; // the library is never unloaded

    // dlsym of the export; null when the library handle is null or the export is missing.
    static void* ResolveExport(void* library, const char* name);

    int Fac() const { return m_fac; }
    void* Library() const { return m_library; }
    bool IsInitialised() const { return m_initialised; }
    // True when the plugin exports the named function (lets callers tell "missing" apart).
    bool HasExport(const char* name) const { return ResolveExport(m_library, name) != nullptr; }

    bool InitSDK(int fac);
    void UnInitSDK();
    int LoginDevice(const char* address, int port, const char* user, const char* password,
                    Dev_Login_Info* info, int mode);
    void Logout(int login);
    int StartRealPlay(int login, int channel, int streamType, RealDataCallback callback, void* user,
                      int* error);
    int StopRealPlay(int stream, int login, int channel);
    int StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user);
    bool StopTalk(int talk);
    int SendTalkData(int talk, const char* frame, int length);
    bool GetDevConfig(int login, int command, int channel, const void* condition, void* out, int timeoutMs,
                      int subType, bool raw);
    bool SetDevConfig(int login, int command, int channel, const void* in, int subType, bool raw);
    bool MakeKeyFrame(int login, int channel, int streamType);
    bool SendPtzCtrl(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out, int flag, bool b);
    // 0 when the search started (the callback then runs once), -1 when refused.
    int QueryRecrodFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user);
    int PlaybackByRecordFile(int login, int channel, const Record_File_Info* file, PlaybackPosCallback pos,
                             RealDataCallback data, void* user);
    int DownLoadByRecordFile(int login, int channel, const Record_File_Info* file, const char* target,
                             PlaybackPosCallback pos, void* user);
    int PlaybackByTime(int login, int channel, int start, int end, PlaybackPosCallback pos,
                       RealDataCallback data, void* user, int window);
    bool PlaybackControl(int handle, int mode, int level);
    bool PausePlayback(int handle, bool pause);
    bool StopPlayback(int handle);
    bool StopDownLoad(int handle);
    bool SeekPlayBack(int handle, int timePos, int bytePos);
    bool SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs);
    void SetMessageCallback(int type, void* callback, void* user);
    void SynDeviceTime(int login);
    bool IoControl(int login, int code, void* buffer, int length);
    bool InitP2PServerAddress(const char* server, int port, const char* loginName, const char* loginPassword,
                              int type);
    // The plugin's own result (0 or 1 written), or -1 when the export is missing.
    int SetConfigOverNet(int type, int channel, const void* block, int length, int timeoutMs);
    bool AudioEnableSend(int stream, bool on);
    int DownLoadByTime(int login, int channel, int start, int end, int recordType, const char* target, bool b,
                       PlaybackPosCallback pos, void* user, int reserved);

private:
    template <typename Fn> Fn Resolve(const char* name) const
    {
        return reinterpret_cast<Fn>(ResolveExport(m_library, name));
    }

    void* m_library;
    int m_fac;
    bool m_initialised = false;
    // The login, tried hundreds of times a second at a large site that does not answer, is looked up
    // once: the library stays loaded, so its export does not change.
    Kavo_LoginDeviceFn m_login = nullptr;
};
