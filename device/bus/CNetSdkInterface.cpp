/*
 * Forwards device operations to the exports of one loaded plugin and decides when the plugin may
 * be entered and when its clean-up may run. An operation builds a Call, which raises the count in
 * m_calls unless the closed bit is set there, then fetches the export, runs it and lowers the
 * count as the Call goes out of scope. Close sets that bit, so the count can then only fall, and
 * whoever finds it at zero runs UnInitSDK. Reopen clears the bit and initialises again if the
 * clean-up ran. m_life orders close, clean-up and reopen; calls take no lock on entering.
 */
#include "device/bus/CNetSdkInterface.h"

#include "device/bus/DeviceLog.h"

#include <dlfcn.h>

namespace
{
// The answer of an export whose 0 means success ("started", "written") when the plugin lacks it: its
// own refusal, so that a missing export never reads as success.
constexpr int kRefused = -1;

// The line carries the bare number, not which operation gave it. Callers log only after the plugin
// really ran, so a refused call or a missing export leaves no line.
void LogResult(int result)
{
    qCDebug(lcDevice, "--------%d", result);
}
} // namespace

// The login export is resolved in the initialiser list, before the plugin is initialised, because
// finding a symbol needs only the library handle. With a null library every export resolves to
// null, and the object still builds.
CNetSdkInterface::CNetSdkInterface(int fac, void* library, const PluginNatSettings& nat)
    : m_library(library), m_fac(fac),
      m_login(reinterpret_cast<Kavo_LoginDeviceFn>(ResolveExport(library, "Kavo_LoginDevice")))
{
    InitSDK(fac);
    m_initialised = true;
    HandNat(nat);
}

// The four pointers and numbers come straight from nat, so the text they point to lives only as
// long as nat does. With the default argument that is the end of the constructor or Reopen call.
void CNetSdkInterface::HandNat(const PluginNatSettings& nat)
{
    InitP2PServerAddress(nat.serverAddress.constData(), nat.serverPort, nat.loginName.constData(),
                         nat.loginPassword.constData(), nat.serviceType);
}

CNetSdkInterface::Call::Call(const CNetSdkInterface& sdk) : m_sdk(sdk), m_in(false)
{
    // A refused call leaves the count alone: only calls let in hold the clean-up back.
    unsigned calls = sdk.m_calls.load();
    while ((calls & kClosed) == 0)
    {
        // Testing the closed bit and adding one happen as a single step, so a close cannot slip in
        // between. On failure the exchange reloads calls with the current value, and the loop
        // tests the bit again before it retries.
        if (sdk.m_calls.compare_exchange_weak(calls, calls + 1))
        {
            m_in = true;
            return;
        }
    }
}

CNetSdkInterface::Call::~Call()
{
    // Example: closed with two calls inside, m_calls is 0x80000002. The first to leave makes it
    // 0x80000001 and does nothing; the second makes it 0x80000000, equal to kClosed, and cleans
    // up. In an open plugin the last call leaves 0, which does not match.
    if (m_in && m_sdk.m_calls.fetch_sub(1) - 1 == kClosed)
        m_sdk.CleanUpIfIdle();
}

void CNetSdkInterface::CleanUpIfIdle() const
{
    // Between the count reaching zero and this lock, another thread may have reopened the plugin,
    // or reopened and closed it again. What the destructor saw may be stale, so the state is read
    // afresh under the lock.
    std::lock_guard<std::mutex> lock(m_life);
    // Opened again meanwhile, or cleaned up by the close itself.
    if (m_cleanedUp || m_calls.load() != kClosed)
        return;
    qCInfo(lcDevice) << "plugin" << m_fac << "cleaned up as its last call left it";
    // Run with m_life held, so that a Reopen on another thread waits and cannot initialise the
    // plugin halfway through its clean-up.
    UnInitSDK();
    m_cleanedUp = true;
}

bool CNetSdkInterface::Close()
{
    std::lock_guard<std::mutex> lock(m_life);
    // One atomic step shuts the door and tells how many calls were inside at that moment. A call
    // that got in earlier is in this count; a later one sees the bit and is refused.
    const unsigned before = m_calls.fetch_or(kClosed);
    // A repeated close never runs the clean-up a second time. It answers whether the clean-up has
    // happened by now, which is false while earlier calls are still inside.
    if ((before & kClosed) != 0)
        return m_cleanedUp;
    if (before != 0)
    {
        // Cleaned up by the last of them as it leaves (CleanUpIfIdle, once this lock is let go).
        qCInfo(lcDevice) << "plugin" << m_fac << "closed with" << before
                         << "calls inside; its clean-up waits for them";
        return false;
    }
    UnInitSDK();
    m_cleanedUp = true;
    return true;
}

void CNetSdkInterface::Reopen(const PluginNatSettings& nat)
{
    std::lock_guard<std::mutex> lock(m_life);
    // Nothing to initialise if the plugin was open, or if it was closed with calls still inside
    // and not yet cleaned up. In the second case clearing the bit is enough: the last call then
    // leaves 0 instead of kClosed, and no clean-up follows.
    if ((m_calls.fetch_and(~kClosed) & kClosed) == 0 || !m_cleanedUp)
        return;
    m_cleanedUp = false;
    // The closed bit must already be clear, since InitSDK and HandNat enter through a Call
    // themselves. Their Calls cannot try to take m_life again on leaving, because only Close sets
    // the bit and it needs the lock held here.
    InitSDK(m_fac);
    HandNat(nat);
}

bool CNetSdkInterface::IsCleanedUp() const
{
    // m_cleanedUp is a plain bool guarded by this lock, so a caller waits here while a clean-up is
    // running.
    std::lock_guard<std::mutex> lock(m_life);
    return m_cleanedUp;
}

void* CNetSdkInterface::ResolveExport(void* library, const char* name)
{
    // The null check matters on Linux, where a null handle is RTLD_DEFAULT: dlsym would search the
    // whole process and could return a function of another library.
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

bool CNetSdkInterface::InitSDK(int fac)
{
    // The Call needs a name: an unnamed temporary would be destroyed at the end of this statement,
    // and the plugin would then run uncounted. The other operations depend on the same thing.
    const Call call(*this);
    auto fn = Resolve<Kavo_InitSDKFn>(call, "Kavo_InitSDK");
    return fn ? fn(fac) : false;
}

// Goes around Call and Resolve on purpose, as both would refuse it once the plugin is closed. Its
// callers hold m_life and have seen the count at zero.
void CNetSdkInterface::UnInitSDK() const
{
    // No call is let in meanwhile: the plugin is closed, and this runs only with none inside.
    if (auto fn = reinterpret_cast<Kavo_UnInitSDKFn>(ResolveExport(m_library, "Kavo_UnInitSDK")))
        fn();
}

int CNetSdkInterface::LoginDevice(const char* address, int port, const char* user, const char* password,
                                  Dev_Login_Info* info, int mode)
{
    const Call call(*this);
    // m_login was looked up beforehand and does not pass through Resolve, so the refusal of a
    // closed plugin has to be tested here by hand.
    if (!call || !m_login)
        return 0;
    const int r = m_login(address, port, user, password, info, mode);
    LogResult(r);
    return r;
}

void CNetSdkInterface::Logout(int login)
{
    const Call call(*this);
    if (auto fn = Resolve<Kavo_LogoutFn>(call, "Kavo_Logout"))
        fn(login);
}

int CNetSdkInterface::StartRealPlay(int login, int channel, int streamType, RealDataCallback callback,
                                    void* user, int* error)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_StartRealPlayFn>(call, "Kavo_StartRealPlay");
    if (!fn)
        return 0;
    // The count covers only this start, not the stream it opens. Close does not wait for a running
    // stream, so streams have to be stopped before it, while StopRealPlay is still let in.
    const int r = fn(login, channel, streamType, 0, callback, user, error);
    LogResult(r);
    return r;
}

int CNetSdkInterface::StopRealPlay(int stream, int login, int channel)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_StopRealPlayFn>(call, "Kavo_StopRealPlay");
    if (!fn)
        return 0;
    const int r = fn(stream, login, channel);
    LogResult(r);
    return r;
}

int CNetSdkInterface::StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_StartTalkFn>(call, "Kavo_StartTalk");
    if (!fn)
        return 0;
    const int r = fn(login, param, callback, user);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::StopTalk(int talk)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_StopTalkFn>(call, "Kavo_StopTalk");
    // False can be the plugin's own answer, a missing export or a closed plugin. HasExport and
    // IsClosed tell them apart.
    return fn ? fn(talk, 0) : false;
}

int CNetSdkInterface::SendTalkData(int talk, const char* frame, int length)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_SendTalkDataFn>(call, "Kavo_SendTalkData");
    if (!fn)
        return 0;
    const int r = fn(talk, frame, length);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::GetDevConfig(int login, int command, int channel, const void* condition, void* out,
                                    int timeoutMs, int subType, bool raw)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_GetDevConfigFn>(call, "Kavo_GetDevConfig");
    // When the call is refused, out is left as the caller passed it, so it may be read only after
    // true.
    return fn ? fn(login, command, channel, condition, out, timeoutMs, subType, raw) : false;
}

bool CNetSdkInterface::SetDevConfig(int login, int command, int channel, const void* in, int subType,
                                    bool raw)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_SetDevConfigFn>(call, "Kavo_SetDevConfig");
    return fn ? fn(login, command, channel, in, subType, raw) : false;
}

bool CNetSdkInterface::MakeKeyFrame(int login, int channel, int streamType)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_MakeKeyFrameFn>(call, "Kavo_MakeKeyFrame");
    return fn ? fn(login, channel, streamType) : false;
}

bool CNetSdkInterface::SendPtzCtrl(int login, int channel, int command, Ptz_Ctrl_Param* param, void* out,
                                   int flag, bool b)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_SendPtzCtrlFn>(call, "Kavo_SendPtzCtrl");
    return fn ? fn(login, channel, command, param, out, flag, b) : false;
}

int CNetSdkInterface::QueryRecrodFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_QueryRecrodFileFn>(call, "Kavo_QueryRecrodFile");
    // 0 would tell the caller that the search had started and that a callback was coming.
    if (!fn)
        return kRefused;
    const int r = fn(cond, callback, user);
    LogResult(r);
    return r;
}

int CNetSdkInterface::PlaybackByRecordFile(int login, int channel, const Record_File_Info* file,
                                           PlaybackPosCallback pos, RealDataCallback data, void* user)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_PlaybackByRecordFileFn>(call, "Kavo_PlaybackByRecordFile");
    if (!fn)
        return 0;
    const int r = fn(login, channel, file, pos, data, user);
    LogResult(r);
    return r;
}

int CNetSdkInterface::DownLoadByRecordFile(int login, int channel, const Record_File_Info* file,
                                           const char* target, PlaybackPosCallback pos, void* user)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_DownLoadByRecordFileFn>(call, "Kavo_DownLoadByRecordFile");
    if (!fn)
        return 0;
    const int r = fn(login, channel, file, target, pos, user);
    LogResult(r);
    return r;
}

int CNetSdkInterface::PlaybackByTime(int login, int channel, int start, int end, PlaybackPosCallback pos,
                                     RealDataCallback data, void* user, int window)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_PlaybackByTimeFn>(call, "Kavo_PlaybackByTime");
    if (!fn)
        return 0;
    const int r = fn(login, channel, start, end, pos, data, user, window);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::PlaybackControl(int handle, int mode, int level)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_PlaybackControlFn>(call, "Kavo_PlaybackControl");
    // The two trailing arguments of the export are fixed at 0 and cannot be set through this
    // class.
    return fn ? fn(handle, mode, level, 0, 0) : false;
}

bool CNetSdkInterface::PausePlayback(int handle, bool pause)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_PausePlaybackFn>(call, "Kavo_PausePlayback");
    // The pause flag is the export's fourth argument, after two fixed zeros. True pauses and false
    // resumes through the same export.
    return fn ? fn(handle, 0, 0, pause) : false;
}

bool CNetSdkInterface::StopPlayback(int handle)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_StopPlaybackFn>(call, "Kavo_StopPlayback");
    return fn ? fn(handle, 0, 0) : false;
}

bool CNetSdkInterface::StopDownLoad(int handle)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_StopDownLoadFn>(call, "Kavo_StopDownLoad");
    return fn ? fn(handle, 0, 0) : false;
}

bool CNetSdkInterface::SeekPlayBack(int handle, int timePos, int bytePos)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_SeekPlayBackFn>(call, "Kavo_SeekPlayBack");
    return fn ? fn(handle, timePos, bytePos, 0, 0) : false;
}

bool CNetSdkInterface::SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_SearchDeviceFn>(call, "Kavo_SearchDevice");
    // Neither out nor count is written when the export cannot be reached, so count must not be
    // read after a false.
    return fn ? fn(out, count, timeoutMs) : false;
}

// The callback travels as an untyped pointer, so the compiler cannot check that its signature
// suits the type. Reopen repeats only the initialisation and the NAT settings; it does not
// register callbacks again.
void CNetSdkInterface::SetMessageCallback(int type, void* callback, void* user)
{
    const Call call(*this);
    if (auto fn = Resolve<Kavo_SetMessageCallbackFn>(call, "Kavo_SetMessageCallback"))
        fn(type, callback, user);
}

void CNetSdkInterface::SynDeviceTime(int login)
{
    const Call call(*this);
    if (auto fn = Resolve<Kavo_SynDeviceTimeFn>(call, "Kavo_SynDeviceTime"))
        fn(login);
}

bool CNetSdkInterface::IoControl(int login, int code, void* buffer, int length)
{
    const Call call(*this);
    auto fn = Resolve<Kavo_IoControlFn>(call, "Kavo_IoControl");
    return fn ? fn(login, code, buffer, length) : false;
}

bool CNetSdkInterface::InitP2PServerAddress(const char* server, int port, const char* loginName,
                                            const char* loginPassword, int type)
{
    const Call call(*this);
    // Symbol lookup is case-sensitive: this export and a few below begin with KAVO_, the others
    // with Kavo_. A changed spelling still compiles and merely makes the operation fail.
    auto fn = Resolve<KAVO_InitP2PServerAddressFn>(call, "KAVO_InitP2PServerAddress");
    return fn ? fn(server, port, loginName, loginPassword, type) : false;
}

int CNetSdkInterface::SetConfigOverNet(int type, int channel, const void* block, int length, int timeoutMs)
{
    const Call call(*this);
    auto fn = Resolve<KAVO_SetConfigOverNetFn>(call, "KAVO_SetConfigOverNet");
    // 0 is an answer of the plugin itself here, so a call that never reached it needs a different
    // value.
    if (!fn)
        return kRefused;
    const int r = fn(type, channel, block, length, timeoutMs);
    LogResult(r);
    return r;
}

bool CNetSdkInterface::AudioEnableSend(int stream, bool on)
{
    const Call call(*this);
    auto fn = Resolve<KAVO_AudioEnableSendFn>(call, "KAVO_AudioEnableSend");
    return fn ? fn(stream, on) : false;
}

int CNetSdkInterface::DownLoadByTime(int login, int channel, int start, int end, int recordType,
                                     const char* target, bool b, PlaybackPosCallback pos, void* user,
                                     int reserved)
{
    const Call call(*this);
    // Returns the handle of the new download, with 0 for none, as the download by record file
    // does.
    auto fn = Resolve<KAVO_DownLoadByTimeFn>(call, "KAVO_DownLoadByTime");
    if (!fn)
        return 0;
    const int r = fn(login, channel, start, end, recordType, target, b, pos, user, reserved);
    LogResult(r);
    return r;
}
