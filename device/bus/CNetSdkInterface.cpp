#include "device/bus/CNetSdkInterface.h"

#include "device/bus/DeviceLog.h"

#include <dlfcn.h>

namespace
{
// The answer of an export whose 0 means success ("started", "written") when the plugin lacks it: its
// own refusal, so that a missing export never reads as success.
constexpr int kRefused = -1;

void LogResult(int result)
{
    qCDebug(lcDevice, "--------%d", result);
}
} // namespace

CNetSdkInterface::CNetSdkInterface(int fac, void* library, const PluginNatSettings& nat)
    : m_library(library), m_fac(fac), m_login(Resolve<Kavo_LoginDeviceFn>("Kavo_LoginDevice"))
{
    InitSDK(fac);
    m_initialised = true;
    InitP2PServerAddress(nat.serverAddress.constData(), nat.serverPort, nat.loginName.constData(),
                         nat.loginPassword.constData(), nat.serviceType);
}

void* CNetSdkInterface::ResolveExport(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

bool CNetSdkInterface::InitSDK(int fac)
{
    auto fn = Resolve<Kavo_InitSDKFn>("Kavo_InitSDK");
    return fn ? fn(fac) : false;
}

void CNetSdkInterface::UnInitSDK()
{
    if (auto fn = Resolve<Kavo_UnInitSDKFn>("Kavo_UnInitSDK"))
        fn();
}

int CNetSdkInterface::LoginDevice(const char* address, int port, const char* user, const char* password,
                                  Dev_Login_Info* info, int mode)
{
    if (!m_login)
        return 0;
    const int r = m_login(address, port, user, password, info, mode);
    LogResult(r);
    return r;
}

void CNetSdkInterface::Logout(int login)
{
    if (auto fn = Resolve<Kavo_LogoutFn>("Kavo_Logout"))
        fn(login);
}

int CNetSdkInterface::StartRealPlay(int login, int channel, int streamType, RealDataCallback callback,
                                    void* user, int* error)
{
    auto fn = Resolve<Kavo_StartRealPlayFn>("Kavo_StartRealPlay");
    if (!fn)
        return 0;
    const int r = fn(login, channel, streamType, 0, callback, user, error);
    LogResult(r);
    return r;
}

int CNetSdkInterface::StopRealPlay(int stream, int login, int channel)
{
    auto fn = Resolve<Kavo_StopRealPlayFn>("Kavo_StopRealPlay");
    if (!fn)
        return 0;
    const int r = fn(stream, login, channel);
    LogResult(r);
    return r;
}

int CNetSdkInterface::StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user)
{
    auto fn = Resolve<Kavo_StartTalkFn>("Kavo_StartTalk");
    if (!fn)
        return 0;
    const int r = fn(login, param, callback, user);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::StopTalk(int talk)
{
    auto fn = Resolve<Kavo_StopTalkFn>("Kavo_StopTalk");
    return fn ? fn(talk, 0) : false;
}

int CNetSdkInterface::SendTalkData(int talk, const char* frame, int length)
{
    auto fn = Resolve<Kavo_SendTalkDataFn>("Kavo_SendTalkData");
    if (!fn)
        return 0;
    const int r = fn(talk, frame, length);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::GetDevConfig(int login, int command, int channel, const void* condition, void* out,
                                    int timeoutMs, int subType, bool raw)
{
    auto fn = Resolve<Kavo_GetDevConfigFn>("Kavo_GetDevConfig");
    return fn ? fn(login, command, channel, condition, out, timeoutMs, subType, raw) : false;
}

bool CNetSdkInterface::SetDevConfig(int login, int command, int channel, const void* in, int subType,
                                    bool raw)
{
    auto fn = Resolve<Kavo_SetDevConfigFn>("Kavo_SetDevConfig");
    return fn ? fn(login, command, channel, in, subType, raw) : false;
}

bool CNetSdkInterface::MakeKeyFrame(int login, int channel, int streamType)
{
    auto fn = Resolve<Kavo_MakeKeyFrameFn>("Kavo_MakeKeyFrame");
    return fn ? fn(login, channel, streamType) : false;
}

bool CNetSdkInterface::SendPtzCtrl(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out,
                                   int flag, bool b)
{
    auto fn = Resolve<Kavo_SendPtzCtrlFn>("Kavo_SendPtzCtrl");
    return fn ? fn(login, channel, command, param, out, flag, b) : false;
}

int CNetSdkInterface::QueryRecrodFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user)
{
    auto fn = Resolve<Kavo_QueryRecrodFileFn>("Kavo_QueryRecrodFile");
    if (!fn)
        return kRefused;
    const int r = fn(cond, callback, user);
    LogResult(r);
    return r;
}

int CNetSdkInterface::PlaybackByRecordFile(int login, int channel, const Record_File_Info* file,
                                           PlaybackPosCallback pos, RealDataCallback data, void* user)
{
    auto fn = Resolve<Kavo_PlaybackByRecordFileFn>("Kavo_PlaybackByRecordFile");
    if (!fn)
        return 0;
    const int r = fn(login, channel, file, pos, data, user);
    LogResult(r);
    return r;
}

int CNetSdkInterface::DownLoadByRecordFile(int login, int channel, const Record_File_Info* file,
                                           const char* target, PlaybackPosCallback pos, void* user)
{
    auto fn = Resolve<Kavo_DownLoadByRecordFileFn>("Kavo_DownLoadByRecordFile");
    if (!fn)
        return 0;
    const int r = fn(login, channel, file, target, pos, user);
    LogResult(r);
    return r;
}

int CNetSdkInterface::PlaybackByTime(int login, int channel, int start, int end, PlaybackPosCallback pos,
                                     RealDataCallback data, void* user, int window)
{
    auto fn = Resolve<Kavo_PlaybackByTimeFn>("Kavo_PlaybackByTime");
    if (!fn)
        return 0;
    const int r = fn(login, channel, start, end, pos, data, user, window);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::PlaybackControl(int handle, int mode, int level)
{
    auto fn = Resolve<Kavo_PlaybackControlFn>("Kavo_PlaybackControl");
    return fn ? fn(handle, mode, level, 0, 0) : false;
}

bool CNetSdkInterface::PausePlayback(int handle, bool pause)
{
    auto fn = Resolve<Kavo_PausePlaybackFn>("Kavo_PausePlayback");
    return fn ? fn(handle, 0, 0, pause) : false;
}

bool CNetSdkInterface::StopPlayback(int handle)
{
    auto fn = Resolve<Kavo_StopPlaybackFn>("Kavo_StopPlayback");
    return fn ? fn(handle, 0, 0) : false;
}

bool CNetSdkInterface::StopDownLoad(int handle)
{
    auto fn = Resolve<Kavo_StopDownLoadFn>("Kavo_StopDownLoad");
    return fn ? fn(handle, 0, 0) : false;
}

bool CNetSdkInterface::SeekPlayBack(int handle, int timePos, int bytePos)
{
    auto fn = Resolve<Kavo_SeekPlayBackFn>("Kavo_SeekPlayBack");
    return fn ? fn(handle, timePos, bytePos, 0, 0) : false;
}

bool CNetSdkInterface::SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs)
{
    auto fn = Resolve<Kavo_SearchDeviceFn>("Kavo_SearchDevice");
    return fn ? fn(out, count, timeoutMs) : false;
}

void CNetSdkInterface::SetMessageCallback(int type, void* callback, void* user)
{
    if (auto fn = Resolve<Kavo_SetMessageCallbackFn>("Kavo_SetMessageCallback"))
        fn(type, callback, user);
}

void CNetSdkInterface::SynDeviceTime(int login)
{
    if (auto fn = Resolve<Kavo_SynDeviceTimeFn>("Kavo_SynDeviceTime"))
        fn(login);
}

bool CNetSdkInterface::IoControl(int login, int code, void* buffer, int length)
{
    auto fn = Resolve<Kavo_IoControlFn>("Kavo_IoControl");
    return fn ? fn(login, code, buffer, length) : false;
}

bool CNetSdkInterface::InitP2PServerAddress(const char* server, int port, const char* loginName,
                                            const char* loginPassword, int type)
{
    auto fn = Resolve<KAVO_InitP2PServerAddressFn>("KAVO_InitP2PServerAddress");
    return fn ? fn(server, port, loginName, loginPassword, type) : false;
}

int CNetSdkInterface::SetConfigOverNet(int type, int channel, const void* block, int length, int timeoutMs)
{
    auto fn = Resolve<KAVO_SetConfigOverNetFn>("KAVO_SetConfigOverNet");
    if (!fn)
        return kRefused;
    const int r = fn(type, channel, block, length, timeoutMs);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::AudioEnableSend(int stream, bool on)
{
    auto fn = Resolve<KAVO_AudioEnableSendFn>("KAVO_AudioEnableSend");
    return fn ? fn(stream, on) : false;
}

int CNetSdkInterface::DownLoadByTime(int login, int channel, int start, int end, int recordType,
                                     const char* target, bool b, PlaybackPosCallback pos, void* user,
                                     int reserved)
{
    auto fn = Resolve<KAVO_DownLoadByTimeFn>("KAVO_DownLoadByTime");
    if (!fn)
        return 0;
    const int r = fn(login, channel, start, end, recordType, target, b, pos, user, reserved);
    LogResult(r);
    return r;
}
