// The only door into a device plugin: one object per loaded plugin library. Every operation
// looks its export up by name when it is called (the login once, with the library), so a plugin
// that lacks an export still loads and simply fails that operation: false, nothing, 0 for a handle,
// a count or a result whose 0 is a failure, and -1 for the two whose 0 means success
// (QueryRecrodFile, SetConfigOverNet).
#pragma once

#include "Kavo.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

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

    // The end of the plugin's use (the client's close): every later call is refused, as a missing
    // export is, and the plugin's own clean-up (Kavo_UnInitSDK) runs once no call is inside the
    // plugin: now, or as the last call still inside leaves it (a login that hangs past the stop's
    // wait). True when it ran now. The object stays, as the library does: a thread left inside
    // comes back to it.
    bool Close();
    // A closed plugin in use again (another main window in the same process): initialised afresh
    // when its clean-up ran.
    void Reopen(const PluginNatSettings& nat = PluginNatSettings());
    bool IsClosed() const { return (m_calls.load() & kClosed) != 0; }
    // Calls inside the plugin now.
    int CallsInside() const { return int(m_calls.load() & ~kClosed); }
    bool IsCleanedUp() const;

    // dlsym of the export; null when the library handle is null or the export is missing.
    static void* ResolveExport(void* library, const char* name);

    int Fac() const { return m_fac; }
    void* Library() const { return m_library; }
    bool IsInitialised() const { return m_initialised; }
    // True when the plugin exports the named function (lets callers tell "missing" apart).
    bool HasExport(const char* name) const { return ResolveExport(m_library, name) != nullptr; }

    bool InitSDK(int fac);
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
    // One call's stay inside the plugin: none is let in once the plugin is closed, and the last to
    // leave a closed plugin runs its clean-up.
    class Call
    {
    public:
        explicit Call(const CNetSdkInterface& sdk);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        explicit operator bool() const { return m_in; }

    private:
        const CNetSdkInterface& m_sdk;
        bool m_in;
    };

    // The export for a call let in; null for one refused.
    template <typename Fn> Fn Resolve(const Call& call, const char* name) const
    {
        return call ? reinterpret_cast<Fn>(ResolveExport(m_library, name)) : nullptr;
    }
    void HandNat(const PluginNatSettings& nat);
    // Kavo_UnInitSDK, where no call is inside.
    void UnInitSDK() const;
    void CleanUpIfIdle() const;

    static constexpr unsigned kClosed = 1u << 31;
    void* m_library;
    int m_fac;
    bool m_initialised = false;
    // Calls inside the plugin, and kClosed once it is closed.
    mutable std::atomic<unsigned> m_calls{0};
    // Orders the clean-up, a close and a reopen.
    mutable std::mutex m_life;
    mutable bool m_cleanedUp = false;
    // The login, tried hundreds of times a second at a large site that does not answer, is looked up
    // once: the library stays loaded, so its export does not change.
    Kavo_LoginDeviceFn m_login = nullptr;
};
