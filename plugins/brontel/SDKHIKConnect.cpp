// Brontel manager: start-up, login and logout, live video, PTZ, voice talk, the device clock and the
// device messages (alarms and disconnects).
#include "SDKHIKConnect.h"

#include "ExportGuard.h"

#include "BrontelLog.h"
#include "HCNetSDK.h"
#include "PluginText.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace
{

// Instance() hands out a shared_ptr, so a caller still inside a method keeps the manager alive
// until it lets go.
PluginExport::SharedManager<SDKHIKConnect> g_manager;

// Sorts the SDK's device numbers into the host's three classes: 20 and 27 to 29 are NVRs, 30 to 69
// are cameras, and anything else, such as 26, counts as a DVR.
int DevTypeOf(int dvrType)
{
    if (dvrType == 20 || (dvrType >= 27 && dvrType <= 29))
        return KAVO_DEVTYPE_NVR;
    if (dvrType >= 30 && dvrType <= 69)
        return KAVO_DEVTYPE_IPC;
    return KAVO_DEVTYPE_DVR;
}

// Alarm type of the SDK's alarm blocks to the host's message type.
int MessageTypeOf(int32_t alarmType)
{
    switch (alarmType)
    {
    case HC_ALARMTYPE_MOTION:
        return KAVO_MSG_MOTION;
    case HC_ALARMTYPE_TAMPERING:
        return KAVO_MSG_TAMPERING;
    case HC_ALARMTYPE_VIDEO_LOSS:
        return KAVO_MSG_VIDEO_LOSS;
    // Types without a case here are still reported, as alarm inputs, rather than dropped.
    default:
        return KAVO_MSG_ALARM_INPUT;
    }
}

// One row of the PTZ command table: the SDK command, and the stop value the row forces (-1: none).
struct PtzEntry
{
    int sdkCommand;
    int stopValue;
};

// Fills out only when it returns true. param is looked at for the two auxiliary codes alone.
bool PtzEntryOf(int code, const Ptz_Ctrl_Param& param, PtzEntry* out)
{
    switch (code)
    {
    case KAVO_PTZ_TILT_UP:
        *out = {HC_TILT_UP, -1};
        return true;
    case KAVO_PTZ_TILT_DOWN:
        *out = {HC_TILT_DOWN, -1};
        return true;
    case KAVO_PTZ_PAN_LEFT:
        *out = {HC_PAN_LEFT, -1};
        return true;
    case KAVO_PTZ_PAN_RIGHT:
        *out = {HC_PAN_RIGHT, -1};
        return true;
    // Relies on both sides numbering these six commands consecutively and in the same order:
    // KAVO_PTZ_ZOOM_IN + 2 becomes HC_ZOOM_IN + 2. Renumbering one side means listing them singly.
    case KAVO_PTZ_ZOOM_IN:
    case KAVO_PTZ_ZOOM_OUT:
    case KAVO_PTZ_FOCUS_NEAR:
    case KAVO_PTZ_FOCUS_FAR:
    case KAVO_PTZ_IRIS_OPEN:
    case KAVO_PTZ_IRIS_CLOSE:
        *out = {HC_ZOOM_IN + (code - KAVO_PTZ_ZOOM_IN), -1};
        return true;
    case KAVO_PTZ_GOTO_PRESET:
        *out = {HC_GOTO_PRESET, -1};
        return true;
    case KAVO_PTZ_SET_PRESET:
        *out = {HC_SET_PRESET, -1};
        return true;
    case KAVO_PTZ_CLEAR_PRESET:
        *out = {HC_CLE_PRESET, -1};
        return true;
    case KAVO_PTZ_RUN_CRUISE:
        *out = {HC_RUN_SEQ, -1};
        return true;
    // The four diagonals rest on the same assumption of matching consecutive order.
    case KAVO_PTZ_UP_LEFT:
    case KAVO_PTZ_UP_RIGHT:
    case KAVO_PTZ_DOWN_LEFT:
    case KAVO_PTZ_DOWN_RIGHT:
        *out = {HC_UP_LEFT + (code - KAVO_PTZ_UP_LEFT), -1};
        return true;
    case KAVO_PTZ_ADD_CRUISE_POINT:
        *out = {HC_FILL_PRE_SEQ, -1};
        return true;
    case KAVO_PTZ_DEL_CRUISE_POINT:
        *out = {HC_CLE_PRE_SEQ, -1};
        return true;
    // Start and stop share one SDK command and differ only in the forced stop value, which
    // overrides what the host put in param.
    case KAVO_PTZ_AUTOPAN_START:
        *out = {HC_PAN_AUTO, 0};
        return true;
    case KAVO_PTZ_AUTOPAN_STOP:
        *out = {HC_PAN_AUTO, 1};
        return true;
    case KAVO_PTZ_TRACK_REC_START:
        *out = {HC_STA_MEM_CRUISE, -1};
        return true;
    case KAVO_PTZ_TRACK_REC_STOP:
        *out = {HC_STO_MEM_CRUISE, -1};
        return true;
    case KAVO_PTZ_TRACK_RUN:
        *out = {HC_RUN_CRUISE, -1};
        return true;
    // Shares its SDK command with KAVO_PTZ_TRACK_RUN; the forced 1 is what makes SendPtzCtrl take
    // the stopping branch.
    case KAVO_PTZ_TRACK_STOP:
        *out = {HC_RUN_CRUISE, 1};
        return true;
    // P0 of 1 selects the wiper and any other value the light; on and off then differ by the stop
    // value.
    case KAVO_PTZ_AUX_ON:
        *out = {param.P0 == 1 ? HC_WIPER_PWRON : HC_LIGHT_PWRON, 0};
        return true;
    case KAVO_PTZ_AUX_OFF:
        *out = {param.P0 == 1 ? HC_WIPER_PWRON : HC_LIGHT_PWRON, 1};
        return true;
    default: // 10, 39, 42 to 45 and everything unknown
        return false;
    }
}

} // namespace

std::shared_ptr<SDKHIKConnect> SDKHIKConnect::Instance()
{
    return g_manager.Get();
}

void SDKHIKConnect::Destroy()
{
    g_manager.Destroy();
}

SDKHIKConnect::SDKHIKConnect()
{
    memset(m_searchTable, 0, sizeof m_searchTable);
}

SDKHIKConnect::~SDKHIKConnect()
{
    // The SDK must not call into a manager that is gone: unhook, stop what still runs, then clean up.
    NET_DVR_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
    NET_DVR_SetDVRMessageCallBack(nullptr, nullptr);
    std::map<int, LiveContext> live;
    std::map<int, PlaybackContext> playbacks;
    {
        // The maps are emptied under the lock but stopped outside it. LiveDataAdapter takes the
        // same mutex, so an SDK stop that waits for a running callback would otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_contextMutex);
        live.swap(m_live);
        playbacks.swap(m_playbacks);
    }
    for (const auto& l : live)
        NET_DVR_StopRealPlay(l.first);
    for (const auto& p : playbacks)
        p.second.download ? NET_DVR_StopGetFile(p.first) : NET_DVR_StopPlayBack(p.first);
    // The workers are waited for before the SDK is cleaned up. QDeadlineTimer counts milliseconds,
    // so the progress thread holds up shutdown for at most 30 seconds.
    m_query.Wait(30000);
    if (m_progressThread)
        m_progressThread->wait(QDeadlineTimer(30000));
    NET_DVR_Cleanup();
}

bool SDKHIKConnect::InitSDK(int fac)
{
    const bool ok = NET_DVR_Init();
    // A connection attempt gets 2 seconds and a single try; lost connections are retried by the
    // SDK every 30 seconds.
    NET_DVR_SetConnectTime(2000, 1);
    NET_DVR_SetReconnect(30000, true);
    // Disconnects reach the host through the exception callback.
    NET_DVR_SetExceptionCallBack_V30(0, 0, &SDKHIKConnect::ExceptionHandler, this);
    m_fac = fac;
    return ok;
}

// Logs in at the SDK, files a LoginRecord under the SDK's login number, opens the alarm channel
// and finally takes a plugin handle. Returns that handle, or 0 when the SDK refuses or the pool is
// full.
int SDKHIKConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                               Dev_Login_Info* info)
{
    HC_DEVICE_INFO device;
    memset(&device, 0, sizeof device);
    const int sdkLogin = NET_DVR_Login_V30(address ? address : "", static_cast<uint16_t>(port),
                                           user ? user : "", password ? password : "", &device);
    if (sdkLogin < 0)
    {
        // Read before any other SDK call, which could replace the last error.
        const uint32_t error = NET_DVR_GetLastError();
        qCDebug(lcBrontel) << "login failed, error" << error;
        return 0;
    }
    auto record = std::make_unique<LoginRecord>();
    // -1 means that no stream runs on the channel. The zeros left by make_unique would not do,
    // since 0 is a valid SDK handle.
    std::fill(std::begin(record->liveHandles), std::end(record->liveHandles), -1);
    PluginText::CopyText(record->address, sizeof record->address, address ? address : "");
    record->analogCount = device.analogCount;
    record->ipCount = device.ipCount;
    record->firstAnalog = device.firstAnalog;
    record->firstIp = device.firstIp;
    LoginRecord* raw = record.get();
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        m_logins[sdkLogin] = std::move(record);
    }
    if (info)
    {
        info->DevType = DevTypeOf(device.dvrType);
        // A count the device did not report leaves the host's field as it was. Otherwise 4 analog
        // and 8 IP channels give a total of 12.
        if (device.analogCount != HC_COUNT_NOT_REPORTED)
            info->TotalChannel = device.analogCount + device.ipCount;
        if (device.alarmInCount != HC_COUNT_NOT_REPORTED)
            info->AlarmChannel = device.alarmInCount;
        if (device.alarmOutCount != HC_COUNT_NOT_REPORTED)
            info->AlarmOutChannel = device.alarmOutCount;
        info->AudioChannel = device.audioCount;
    }
    // A negative result does not fail the login: the session goes on without an alarm channel, and
    // Logout then skips closing it.
    const int alarm = NET_DVR_SetupAlarmChan(sdkLogin);
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        raw->alarmHandle = alarm;
    }
    // Done at each login, which also restores the hook after SetMessageCallback has removed it for
    // a null callback.
    NET_DVR_SetDVRMessageCallBack(&SDKHIKConnect::MessageHandler, this);
    // Until this entry exists MessageHandler finds no plugin handle for the login and drops its
    // messages.
    const int handle = m_pool.Allocate(CHandlePool::Login, sdkLogin);
    if (!handle)
    {
        // No handle for the host: the device must not stay logged in behind its back.
        if (alarm >= 0)
            NET_DVR_CloseAlarmChan(alarm);
        NET_DVR_Logout(sdkLogin);
        std::lock_guard<std::mutex> lock(m_loginMutex);
        m_logins.erase(sdkLogin);
    }
    return handle;
}

// Returns 0 for an unknown login. Otherwise the plugin handle is released whether or not the SDK
// accepts the logout, so the host cannot repeat the call with it.
int SDKHIKConnect::Logout(int login)
{
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return 0;
    // The record is moved out under the lock and the SDK called after it, because MessageHandler
    // needs m_loginMutex too. The alarm channel is closed before the session it belongs to.
    std::unique_ptr<LoginRecord> record;
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        auto it = m_logins.find(sdkLogin);
        if (it != m_logins.end())
        {
            record = std::move(it->second);
            m_logins.erase(it);
        }
    }
    if (record && record->alarmHandle >= 0)
        NET_DVR_CloseAlarmChan(record->alarmHandle);
    const bool result = NET_DVR_Logout(sdkLogin);
    m_pool.Release(login);
    return result ? 1 : 0;
}

// Copies the record so that callers can read it without the lock; the copy does not follow later
// changes, such as a stream that stops.
bool SDKHIKConnect::FindLogin(int sdkLogin, LoginRecord* out)
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    auto it = m_logins.find(sdkLogin);
    if (it == m_logins.end())
        return false;
    *out = *it->second;
    return true;
}

// Turns the host's channel, counted from 0 with analog before IP, into the device's own number.
// With 4 analog channels from 1 and 8 IP channels from 33, channel 3 becomes 4, channel 4 becomes
// 33 and channel 11 becomes 40. Channel 12 lies outside both ranges and is returned unchanged.
int SDKHIKConnect::MapChannel(int sdkLogin, int channel, bool* known)
{
    LoginRecord r;
    *known = FindLogin(sdkLogin, &r);
    if (!*known)
        return channel;
    if (channel >= 0 && channel < r.analogCount)
        return channel + r.firstAnalog;
    if (channel >= r.analogCount && channel < r.analogCount + r.ipCount)
        return channel - r.analogCount + r.firstIp;
    return channel;
}

int SDKHIKConnect::StartRealPlay(int login, int channel, int streamType, RealDataCallback callback,
                                 void* user, int* error)
{
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return 0;
    bool known = false;
    int mapped = MapChannel(sdkLogin, channel, &known);
    // Without a record the channel layout is unknown, so numbering from 1 is assumed and channel 0
    // becomes 1.
    if (!known)
        mapped = channel + 1;
    HC_CLIENT_INFO client;
    memset(&client, 0, sizeof client);
    client.channel = mapped;
    // The whole range of sub-stream types shares one link mode; everything outside it asks for the
    // main stream.
    client.linkMode =
        (streamType >= KAVO_STREAM_SUB && streamType <= KAVO_STREAM_SUB_4) ? HC_LINK_SUB_STREAM : 0;
    const int sdkHandle =
        NET_DVR_RealPlay_V30(sdkLogin, &client, &SDKHIKConnect::LiveDataAdapter, this, true);
    if (sdkHandle < 0)
    {
        if (error)
            *error = -10009;
        return 0;
    }
    const int handle = m_pool.Allocate(CHandlePool::Live, sdkHandle);
    if (!handle)
    {
        // Without a plugin handle the host could not stop this stream, so it is ended here.
        NET_DVR_StopRealPlay(sdkHandle);
        return 0;
    }
    {
        // SendPtzCtrl looks the stream up by the host's channel, so the unmapped number is the
        // index. Channels from kMaxLiveChannels up still play but take no PTZ commands, and a
        // second stream on one channel replaces the first here.
        std::lock_guard<std::mutex> lock(m_loginMutex);
        auto it = m_logins.find(sdkLogin);
        if (it != m_logins.end() && channel >= 0 && channel < kMaxLiveChannels)
            it->second->liveHandles[channel] = sdkHandle;
    }
    std::lock_guard<std::mutex> lock(m_contextMutex);
    m_live[sdkHandle] = LiveContext{callback, user, handle};
    return handle;
}

int SDKHIKConnect::StopRealPlay(int stream)
{
    int sdkHandle;
    if (!m_pool.ToSdk(stream, CHandlePool::Live, &sdkHandle))
        return 0;
    // When the SDK refuses, context and handle stay registered, so the host can try again with the
    // same handle.
    if (!NET_DVR_StopRealPlay(sdkHandle))
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_contextMutex);
        m_live.erase(sdkHandle);
    }
    {
        // PTZ must not go out on a stream that no longer exists.
        std::lock_guard<std::mutex> lock(m_loginMutex);
        // The stream's context does not say which login it belongs to, so all of them are
        // searched.
        for (auto& l : m_logins)
            for (int& h : l.second->liveHandles)
                if (h == sdkHandle)
                    h = -1;
    }
    m_pool.Release(stream);
    return 1;
}

void SDKHIKConnect::LiveDataAdapter(int32_t handle, uint32_t dataType, const uint8_t* buffer, uint32_t size,
                                    void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    // Copied so that the host's callback runs without the lock; a callback that called
    // StopRealPlay would otherwise block on m_contextMutex.
    LiveContext ctx;
    {
        std::lock_guard<std::mutex> lock(self->m_contextMutex);
        auto it = self->m_live.find(handle);
        if (it == self->m_live.end())
            return; // before the context was entered, or after the stop
        ctx = it->second;
    }
    if (ctx.callback)
        ctx.callback(ctx.handle, static_cast<int>(dataType), reinterpret_cast<const char*>(buffer),
                     static_cast<int>(size), ctx.user);
}

bool SDKHIKConnect::MakeKeyFrame(int login, int channel, int streamType)
{
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return false;
    // Any type other than these two main-stream values asks for a sub-stream key frame.
    if (streamType == KAVO_STREAM_MAIN || streamType == KAVO_STREAM_MAIN_1)
        return NET_DVR_MakeKeyFrame(sdkLogin, channel);
    return NET_DVR_MakeKeyFrameSub(sdkLogin, channel);
}

// Resolves the login and the channel's live stream, translates the code through PtzEntryOf and
// then picks the SDK call by command group. False may mean an unknown login, channel or code, a
// missing stream or param, or a refusal by the SDK.
bool SDKHIKConnect::SendPtzCtrl(int login, int channel, int code, Ptz_Ctrl_Param* param, void* out)
{
    qCDebug(lcBrontel, "PtzCmdCtrl-----------%d", code);
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return false;
    LoginRecord record;
    if (!FindLogin(sdkLogin, &record) || channel < 0 || channel >= kMaxLiveChannels)
        return false;
    // PTZ commands travel on the channel's live stream: without one started here there is nothing to
    // send them on.
    const int live = record.liveHandles[channel];
    if (live < 0)
        return false;
    bool known = false;
    const int mapped = MapChannel(sdkLogin, channel, &known);
    // Handled ahead of the param check, because this command writes to out and needs no
    // parameters.
    if (code == KAVO_PTZ_READ_CRUISES)
        return out && CruiseList(live, mapped, out);
    if (!param)
        return false;
    PtzEntry entry;
    if (!PtzEntryOf(code, *param, &entry))
        return false;
    // Written into the host's own structure, so the forced value is still there after the call.
    if (entry.stopValue >= 0)
        param->stop = static_cast<uint8_t>(entry.stopValue);
    const uint32_t stop = param->stop;
    const int cmd = entry.sdkCommand;
    if ((cmd >= 2 && cmd <= 7) || (cmd >= 11 && cmd <= 29))
    {
        // P1 is halved and held between 1 and 7: 0 gives 1, 9 gives 4 and 100 gives 7.
        const int speed = std::clamp(param->P1 / 2, 1, 7);
        const bool ok =
            NET_DVR_PTZControlWithSpeed(live, static_cast<uint32_t>(cmd), stop, static_cast<uint32_t>(speed));
        if (!ok)
            qCDebug(lcBrontel) << "lError" << NET_DVR_GetLastError();
        return ok;
    }
    switch (cmd)
    {
    case HC_STA_MEM_CRUISE:
    case HC_STO_MEM_CRUISE:
        return NET_DVR_PTZTrack(live, static_cast<uint32_t>(cmd));
    case HC_RUN_CRUISE:
        // A running track is ended by sending the stop of a tilt-up movement, not by a track
        // command.
        return stop == 1 ? NET_DVR_PTZControl(live, HC_TILT_UP, 1) : NET_DVR_PTZTrack(live, HC_RUN_CRUISE);
    case HC_GOTO_PRESET:
    case HC_SET_PRESET:
    case HC_CLE_PRESET:
        // For the three preset commands P1 carries the preset number.
        return NET_DVR_PTZPreset(live, static_cast<uint32_t>(cmd), static_cast<uint32_t>(param->P1));
    case HC_FILL_PRE_SEQ:
    {
        const auto route = static_cast<uint8_t>(param->P0 & 0xFF);
        // Points are shifted by one on the way to the SDK: P4 of 0 is sent as 1, and 31 as 32.
        const auto point = static_cast<uint8_t>((param->P4 + 1) & 0xFF);
        bool ok = NET_DVR_PTZCruise(live, HC_FILL_PRE_SEQ, route, point, static_cast<uint16_t>(param->P1));
        // Dwell time and speed belong to the point just added, so they are sent only once the SDK
        // has accepted it.
        if (ok)
        {
            ok = NET_DVR_PTZCruise(live, HC_SET_SEQ_DWELL, route, point, static_cast<uint16_t>(param->P2));
            ok = NET_DVR_PTZCruise(live, HC_SET_SEQ_SPEED, route, point, static_cast<uint16_t>(param->P3));
        }
        return ok;
    }
    case HC_CLE_PRE_SEQ:
        return NET_DVR_PTZCruise(live, HC_CLE_PRE_SEQ, static_cast<uint8_t>(param->P0 & 0xFF),
                                 static_cast<uint8_t>((param->P4 + 1) & 0xFF),
                                 static_cast<uint16_t>(param->P1));
    case HC_RUN_SEQ:
        // One host code both starts and stops a route: a nonzero stop from the host selects
        // HC_STOP_SEQ.
        return NET_DVR_PTZCruise(live, stop ? HC_STOP_SEQ : HC_RUN_SEQ,
                                 static_cast<uint8_t>(param->P0 & 0xFF), 0, 0);
    default:
        return false;
    }
}

bool SDKHIKConnect::CruiseList(int liveHandle, int sdkChannel, void* out)
{
    // out must point to a whole Kavo_CruiseList, since routes are written at fixed places up to
    // KAVO_MAX_CRUISES.
    auto* list = static_cast<Kavo_CruiseList*>(out);
    bool result = false;
    for (int r = 1; r <= KAVO_MAX_CRUISES; ++r)
    {
        HC_CRUISE_RET block;
        memset(&block, 0, sizeof block);
        result = NET_DVR_GetPTZCruise(liveHandle, sdkChannel, r, &block);
        // A route that cannot be read is skipped, and its place in the host's list keeps its
        // former content.
        if (!result)
            continue;
        Kavo_CruiseRoute& route = list->routes[r - 1];
        int n = 0;
        // The first preset of 0 ends the route, so presets 5, 9, 0 give a count of 2; a full block
        // stops at 32.
        for (; n < 32 && block.points[n].preset != 0; ++n)
        {
            PtzPresetInfo& p = route.points[n];
            p.channel = 0;
            p.index = static_cast<uint8_t>(n);
            p.preset = block.points[n].preset;
            p.speed = block.points[n].speed;
            p.dwell = block.points[n].dwell;
        }
        route.route = static_cast<uint8_t>(r);
        route.count = static_cast<uint8_t>(n);
    }
    // Routes sit at their number's place; the host walks all of them and skips the empty ones.
    list->count = KAVO_MAX_CRUISES;
    return result;
}

int SDKHIKConnect::StartTalk(int login, TalkDataCallback callback, void* user)
{
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return 0;
    auto ctx = std::make_unique<TalkContext>();
    ctx->callback = callback;
    ctx->user = user;
    // The context is the adapter's user value, so audio that arrives before the start returns finds it.
    TalkContext* raw = ctx.get();
    const int voice = NET_DVR_StartVoiceCom(sdkLogin, &SDKHIKConnect::TalkDataAdapter, raw);
    if (voice < 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_contextMutex);
    // Shifted by one because 0 means failure to the host while the SDK may return voice handle 0.
    // StopTalk and SendTalkData subtract the one again, and TalkDataAdapter adds it.
    m_talks[voice + 1] = std::move(ctx);
    return voice + 1;
}

void SDKHIKConnect::TalkDataAdapter(int32_t voiceHandle, const char* buffer, uint32_t size, uint8_t dataType,
                                    void* user)
{
    auto* ctx = static_cast<TalkContext*>(user);
    if (ctx && ctx->callback)
        ctx->callback(voiceHandle + 1, buffer, static_cast<int>(size), dataType, ctx->user);
}

bool SDKHIKConnect::StopTalk(int talk)
{
    // The context is freed only after the SDK has confirmed the stop, because TalkDataAdapter
    // works on a raw pointer to it.
    if (!NET_DVR_StopVoiceCom(talk - 1))
        return false;
    std::lock_guard<std::mutex> lock(m_contextMutex);
    m_talks.erase(talk);
    return true;
}

int SDKHIKConnect::SendTalkData(int talk, const char* frame, int length)
{
    // A negative length must not reach the cast below, where -1 would become 4294967295.
    if (!frame || length <= 0)
        return 0;
    return NET_DVR_VoiceComSendData(talk - 1, frame, static_cast<uint32_t>(length)) ? 1 : 0;
}

bool SDKHIKConnect::SynDeviceTime(int login)
{
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return false;
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Sends this machine's local time, not UTC. struct tm counts years from 1900 and months from
    // 0, so a tm_year of 100 and a tm_mon of 0 become 2000 and 1.
    const HC_TIME t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
    return NET_DVR_SetDVRConfig(sdkLogin, HC_SET_TIMECFG, 0, &t, sizeof t);
}

// type decides which signature the pointer is cast to, and other types are ignored. A null device
// callback also unhooks the SDK's messages, whereas a null disconnect callback is merely skipped
// by ExceptionHandler.
void SDKHIKConnect::SetMessageCallback(int type, void* callback, void* user)
{
    if (type == KAVO_CALLBACK_DEVICE_MESSAGE)
    {
        m_messageCallback = reinterpret_cast<DeviceMessageCallback>(callback);
        m_messageUser = user;
        if (!callback)
            NET_DVR_SetDVRMessageCallBack(nullptr, nullptr);
    }
    else if (type == KAVO_CALLBACK_DISCONNECT)
    {
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(callback);
        m_disconnectUser = user;
    }
}

void SDKHIKConnect::ExceptionHandler(uint32_t type, int32_t userId, int32_t handle, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    // Other exception types are not passed to the host.
    if (!self || type != HC_EXCEPTION_EXCHANGE)
        return;
    // userId is the SDK's login number; a login without a plugin handle gives 0 and is not
    // reported.
    const int login = self->m_pool.ToPlugin(CHandlePool::Login, userId);
    DisconnectCallback callback = self->m_disconnectCallback;
    if (login && callback)
        callback(login, static_cast<int>(type), handle, self->m_disconnectUser);
}

void SDKHIKConnect::MessageHandler(int32_t command, const HC_ALARMER* alarmer, const char* buffer,
                                   uint32_t length, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    if (!self || !alarmer)
        return;
    // These defaults stand when the command is neither of the two below or its block is too short:
    // the host then gets an alarm input with all flags clear.
    int type = KAVO_MSG_ALARM_INPUT;
    uint8_t flags[KAVO_MSG_STATE_LENGTH] = {};
    // The old block holds 16 channel values of 4 bytes each, so 64 bytes must follow the offset
    // before any is read.
    if (command == HC_COMM_ALARM && buffer && length >= HC_ALARM_CHANNELS + 16 * 4)
    {
        for (int i = 0; i < 16; ++i)
        {
            uint32_t v;
            // Copied bytewise because the buffer need not be aligned for a 32-bit read.
            memcpy(&v, buffer + HC_ALARM_CHANNELS + 4 * i, 4);
            // Values that do not fit a byte become 0 instead of being cut: 300 would otherwise
            // turn into 44.
            flags[i] = v <= 255 ? static_cast<uint8_t>(v) : 0;
        }
        int32_t alarmType;
        memcpy(&alarmType, buffer, 4);
        type = MessageTypeOf(alarmType);
    }
    else if (command == HC_COMM_ALARM_V30 && buffer &&
             length >= HC_ALARM_V30_CHANNELS + KAVO_MSG_STATE_LENGTH)
    {
        // This block already has one byte per channel, so the flags are copied as they are.
        memcpy(flags, buffer + HC_ALARM_V30_CHANNELS, KAVO_MSG_STATE_LENGTH);
        int32_t alarmType;
        memcpy(&alarmType, buffer, 4);
        type = MessageTypeOf(alarmType);
    }
    // The login the SDK names is the sure match; an address text is only a fallback, as one device may
    // be logged in under a name and reported under its numeric address.
    int sdkLogin = -1;
    {
        std::lock_guard<std::mutex> lock(self->m_loginMutex);
        // A valid login number that is not on record does not fall back to the address; the
        // message is dropped.
        if (alarmer->userIdValid && self->m_logins.count(alarmer->userId))
            sdkLogin = alarmer->userId;
        else if (!alarmer->userIdValid)
        {
            // One byte longer than the field, so the text stays terminated even when the field is
            // full.
            char address[sizeof alarmer->deviceIp + 1] = {};
            memcpy(address, alarmer->deviceIp, sizeof alarmer->deviceIp);
            for (const auto& l : self->m_logins)
                if (strcmp(l.second->address, address) == 0)
                    sdkLogin = l.first;
        }
    }
    if (sdkLogin < 0)
        return;
    const int login = self->m_pool.ToPlugin(CHandlePool::Login, sdkLogin);
    // m_loginMutex is free again here, so the callback may call back into Logout. flags lives on
    // this stack frame, so the host must copy what it wants to keep.
    DeviceMessageCallback callback = self->m_messageCallback;
    if (login && callback)
        callback(login, type, flags, KAVO_MSG_STATE_LENGTH, self->m_messageUser);
}
