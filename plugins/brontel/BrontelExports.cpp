// The Kavo_ exports of the Brontel plugin: each fetches the manager and forwards to it. No exception
// leaves the plugin: a failure inside becomes the export's failure value.
#include "BrontelLog.h"
#include "ExportGuard.h"
#include "HCNetSDK.h"
#include "Kavo.h"
#include "SDKHIKConnect.h"

#include <utility>

Q_LOGGING_CATEGORY(lcBrontel, "vistrel.plugin.brontel")

namespace
{

// Ties the shared guard to this plugin's manager and log category. T is deduced from the failure
// value, so passing 0 makes the call an int and passing false makes it a bool.
template <typename T, typename F> T Guarded(T failure, F&& body)
{
    return PluginExport::Guarded<SDKHIKConnect>(lcBrontel(), failure, std::forward<F>(body));
}

} // namespace

extern "C"
{

    bool Kavo_InitSDK(int fac)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->InitSDK(fac); });
    }

    // Has its own try block instead of Guarded because it calls no method on a manager instance,
    // only the static Destroy(). An exception is swallowed, as a void export has no failure value
    // to give back.
    void Kavo_UnInitSDK(void)
    {
        try
        {
            qCDebug(lcBrontel) << "SDKHIKConnect::UnInitNetSDK()";
            NET_DVR_Cleanup();
            qCDebug(lcBrontel) << "SDKHIKConnect::UnInitNetSDK()--end";
            SDKHIKConnect::Destroy();
        }
        catch (...)
        {
        }
    }

    // The handle returned comes from the manager's pool, which starts at 1000, so 0 is free to
    // mean failure.
    int Kavo_LoginDevice(const char* address, int port, const char* user, const char* password,
                         Dev_Login_Info* info, int mode)
    {
        (void)mode; // every device is reached directly
        return Guarded(0,
                       [&](SDKHIKConnect* m) { return m->LoginDevice(address, port, user, password, info); });
    }

    // The manager's result is dropped because the export returns nothing; the 0 only gives Guarded
    // its type.
    void Kavo_Logout(int login)
    {
        Guarded(0, [&](SDKHIKConnect* m) { return m->Logout(login); });
    }

    // A result of 0 does not imply that error was written: the manager sets it when the SDK
    // refuses the stream, but leaves it alone for an unknown login.
    int Kavo_StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback,
                           void* user, int* error)
    {
        return Guarded(0, [&](SDKHIKConnect* m)
                       { return m->StartRealPlay(login, channel, streamType, callback, user, error); });
    }

    // The stream handle is enough, since the pool leads from it to the SDK handle; login and
    // channel are not consulted.
    int Kavo_StopRealPlay(int stream, int login, int channel)
    {
        return Guarded(0, [&](SDKHIKConnect* m) { return m->StopRealPlay(stream); });
    }

    // The talk handle is the SDK's voice handle plus one, not a pool number, so it must only go to
    // the talk exports. param is not used.
    int Kavo_StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user)
    {
        return Guarded(0, [&](SDKHIKConnect* m) { return m->StartTalk(login, callback, user); });
    }

    bool Kavo_StopTalk(int talk, int reserved)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->StopTalk(talk); });
    }

    // The result is 1 or 0 for the whole frame, not a count of bytes sent.
    int Kavo_SendTalkData(int talk, const char* frame, int length)
    {
        return Guarded(0, [&](SDKHIKConnect* m) { return m->SendTalkData(talk, frame, length); });
    }

    // Returns false for every command without reaching the manager, and out keeps whatever the
    // host put there.
    bool Kavo_GetDevConfig(int login, int command, int channel, const void* condition, void* out,
                           int timeoutMs, int subType, bool raw)
    {
        return false;
    }

    bool Kavo_SetDevConfig(int login, int command, int channel, const void* in, int subType, bool raw)
    {
        return false;
    }

    bool Kavo_MakeKeyFrame(int login, int channel, int streamType)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->MakeKeyFrame(login, channel, streamType); });
    }

    // param is not const because the manager may overwrite its stop field, for example for
    // auto-pan. out matters only to the command that reads the cruise list.
    bool Kavo_SendPtzCtrl(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out, int flag,
                          bool reserved)
    {
        return Guarded(false,
                       [&](SDKHIKConnect* m) { return m->SendPtzCtrl(login, channel, command, param, out); });
    }

    // Failure is -1 here, unlike the 0 of the other int exports, so a host must not share one
    // check between them.
    int Kavo_QueryRecrodFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user)
    {
        return Guarded(-1, [&](SDKHIKConnect* m) { return m->QueryRecordFile(cond, callback, user); });
    }

    // Only the data callback reaches the manager; channel and posCallback are not passed on.
    int Kavo_PlaybackByRecordFile(int login, int channel, const Record_File_Info* file,
                                  PlaybackPosCallback posCallback, RealDataCallback dataCallback, void* user)
    {
        return Guarded(0, [&](SDKHIKConnect* m)
                       { return m->PlaybackByRecordFile(login, file, dataCallback, user); });
    }

    // The reverse of playback: the file goes to targetPath, and progress is reported through
    // posCallback.
    int Kavo_DownLoadByRecordFile(int login, int channel, const Record_File_Info* file,
                                  const char* targetPath, PlaybackPosCallback posCallback, void* user)
    {
        return Guarded(0, [&](SDKHIKConnect* m)
                       { return m->DownLoadByRecordFile(login, file, targetPath, posCallback, user); });
    }

    // With no file record to go by, the channel and the start and end times select what is played.
    int Kavo_PlaybackByTime(int login, int channel, int start, int end, PlaybackPosCallback posCallback,
                            RealDataCallback dataCallback, void* user, int window)
    {
        return Guarded(0, [&](SDKHIKConnect* m)
                       { return m->PlaybackByTime(login, channel, start, end, dataCallback, user); });
    }

    bool Kavo_PlaybackControl(int handle, int mode, int level, int reserved1, int reserved2)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->PlaybackControl(handle, mode, level); });
    }

    bool Kavo_PausePlayback(int handle, int reserved1, int reserved2, bool pause)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->PausePlayback(handle, pause); });
    }

    bool Kavo_StopPlayback(int handle, int reserved1, int reserved2)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->StopPlayback(handle); });
    }

    bool Kavo_StopDownLoad(int handle, int reserved1, int reserved2)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->StopDownLoad(handle); });
    }

    bool Kavo_SeekPlayBack(int handle, int timePos, int bytePos, int reserved1, int reserved2)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->SeekPlayBack(handle, timePos, bytePos); });
    }

    bool Kavo_SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->SearchDevice(out, count, timeoutMs); });
    }

    // The callback comes as void* because its real signature depends on type. The manager casts it
    // accordingly, so a mismatched pair would be called with the wrong arguments.
    void Kavo_SetMessageCallback(int type, void* callback, void* user)
    {
        Guarded(0,
                [&](SDKHIKConnect* m)
                {
                    m->SetMessageCallback(type, callback, user);
                    // SetMessageCallback yields nothing, while the guard needs a value of the
                    // failure's type.
                    return 0;
                });
    }

    bool Kavo_SynDeviceTime(int login)
    {
        return Guarded(false, [&](SDKHIKConnect* m) { return m->SynDeviceTime(login); });
    }

    bool Kavo_IoControl(int login, int code, void* buffer, int length)
    {
        return false;
    }

    bool KAVO_InitP2PServerAddress(const char* server, int port, const char* loginName,
                                   const char* loginPassword, int type)
    {
        return false;
    }

} // extern "C"
