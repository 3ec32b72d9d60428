// Our stand-in of HCNetSDK and Sadp over the simulated devices: translates each vendor call into the
// neutral operations of SimHub and records it there with its arguments, so tests can see what reached
// "the SDK". Handles are the stand-in's own, counted from 0 as the vendor's are.
#include "HCNetSDK.h"

#include "SdkStub.h"
#include "SimHub.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using simdev::SimHub;

namespace
{

struct Login
{
    int session = 0;
    std::string address;
    int alarmChannel = -1;
};

struct Real
{
    int session = 0;
    int hubId = 0;
    int simChannel = 0;
    HC_RealDataCallback callback = nullptr;
    void* user = nullptr;
};

struct Play
{
    int session = 0;
    int simChannel = 0;
    int64_t start = 0, end = 0;
    bool download = false;
    std::string path;
    int hubId = 0;
    HC_RealDataCallback callback = nullptr;
    void* user = nullptr;
    int percent = 0;
    bool failed = false;
};

struct Find
{
    std::vector<simdev::Recording> files;
    size_t next = 0;
    bool reportedBusy = false;
};

struct State
{
    std::mutex mutex; // guards everything here
    int nextHandle = 0;
    std::map<int, Login> logins;
    std::map<int, int> alarmChannels; // alarm handle -> login
    std::map<int, Real> reals;
    std::map<int, Play> plays;
    std::map<int, Find> finds;
    std::map<int, int> voices; // voice handle -> hub talk id
    HC_ExceptionCallback exception = nullptr;
    void* exceptionUser = nullptr;
    HC_MessageCallback message = nullptr;
    void* messageUser = nullptr;
    int alarmCommand = HC_COMM_ALARM_V30;
    std::string alarmAddress;

    std::mutex sadpMutex; // guards the discovery thread
    std::thread sadp;

    int NewHandle() { return nextHandle++; }
};

State& St()
{
    static State s;
    return s;
}

std::atomic<uint32_t> g_lastError{0};

using sdkstub::Forced;
using sdkstub::Hub;
using sdkstub::Record;
using sdkstub::Text;

void CopyField(char* field, size_t size, const std::string& text)
{
    memset(field, 0, size);
    memcpy(field, text.data(), std::min(text.size(), size - 1));
}

int64_t FromTime(const HC_TIME& t)
{
    return sdkstub::FromLocal(t);
}

HC_TIME ToTime(int64_t t)
{
    return sdkstub::ToLocal<HC_TIME>(t);
}

uint8_t DvrType(simdev::DeviceKind kind)
{
    switch (kind)
    {
    case simdev::DeviceKind::Nvr:
        return HC_DVRTYPE_NVR;
    case simdev::DeviceKind::Hybrid:
        return HC_DVRTYPE_HYBRID;
    case simdev::DeviceKind::Ipc:
        return HC_DVRTYPE_IPC;
    default:
        return HC_DVRTYPE_DVR;
    }
}

uint8_t Count(int n)
{
    return static_cast<uint8_t>(std::clamp(n, 0, 254));
}

// Takes a handle's entry out of its table; false when there is no such handle.
template <typename Entry> bool TakeHandle(std::map<int, Entry> State::*table, int handle, Entry* out)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    auto it = (St().*table).find(handle);
    if (it == (St().*table).end())
        return false;
    *out = std::move(it->second);
    (St().*table).erase(it);
    return true;
}

// Hands a block of a live or playback stream to the data callback its handle registered; the
// callback runs outside the lock, and nothing happens once the handle is gone.
template <typename Handle>
void Deliver(std::map<int, Handle> State::*table, int handle, int dataType, const uint8_t* data, int length)
{
    HC_RealDataCallback f = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = (St().*table).find(handle);
        if (it == (St().*table).end())
            return;
        f = it->second.callback;
        user = it->second.user;
    }
    if (f)
        f(handle, static_cast<uint32_t>(dataType), data, static_cast<uint32_t>(length), user);
}

// SDK channel number (analog from 1, IP from 33) to the simulator's 0-based index; -1 when none.
int SimChannel(int session, int sdkChannel)
{
    simdev::DeviceConfig c;
    if (!Hub().SessionDevice(session, &c))
        return -1;
    if (sdkChannel >= 1 && sdkChannel <= c.analogChannels)
        return sdkChannel - 1;
    if (sdkChannel >= HC_FIRST_IP_CHANNEL && sdkChannel < HC_FIRST_IP_CHANNEL + c.ipChannels)
        return c.analogChannels + sdkChannel - HC_FIRST_IP_CHANNEL;
    return -1;
}

int SessionOf(int userId)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    auto it = St().logins.find(userId);
    return it == St().logins.end() ? 0 : it->second.session;
}

bool RealOf(int realHandle, Real* out)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    auto it = St().reals.find(realHandle);
    if (it == St().reals.end())
        return false;
    *out = it->second;
    return true;
}

std::string AddressOf(int session)
{
    simdev::DeviceConfig c;
    return Hub().SessionDevice(session, &c) ? c.address : std::string();
}

void FillAlarm(const simdev::DeviceEvent& e, int command, std::vector<char>* block)
{
    int32_t type = HC_ALARMTYPE_INPUT;
    switch (e.kind)
    {
    case simdev::AlarmKind::AlarmInput:
        type = HC_ALARMTYPE_INPUT;
        break;
    case simdev::AlarmKind::Motion:
        type = HC_ALARMTYPE_MOTION;
        break;
    case simdev::AlarmKind::VideoLoss:
        type = HC_ALARMTYPE_VIDEO_LOSS;
        break;
    case simdev::AlarmKind::Tampering:
        type = HC_ALARMTYPE_TAMPERING;
        break;
    case simdev::AlarmKind::DiskFull:
        type = HC_ALARMTYPE_DISK_FULL;
        break;
    case simdev::AlarmKind::DiskError:
        type = HC_ALARMTYPE_DISK_ERROR;
        break;
    }
    if (e.rawKind >= 0)
        type = e.rawKind;
    if (command == HC_COMM_ALARM)
    {
        block->assign(HC_ALARM_SIZE, 0);
        if (e.channel >= 0 && e.channel < 16)
        {
            const int32_t v = e.active ? 1 : 0;
            memcpy(block->data() + HC_ALARM_CHANNELS + 4 * e.channel, &v, 4);
        }
    }
    else
    {
        block->assign(HC_ALARM_V30_SIZE, 0);
        if (e.channel >= 0 && e.channel < 32)
            (*block)[HC_ALARM_V30_CHANNELS + e.channel] = e.active ? 1 : 0;
    }
    memcpy(block->data(), &type, 4);
}

void OnDeviceEvent(int session, const simdev::DeviceEvent& e)
{
    State& s = St();
    int userId = -1;
    bool alarmsOn = false;
    std::string address;
    HC_ExceptionCallback exception;
    void* exceptionUser;
    HC_MessageCallback message;
    void* messageUser;
    int command;
    std::string alarmAddress;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& l : s.logins)
            if (l.second.session == session)
            {
                userId = l.first;
                alarmsOn = l.second.alarmChannel >= 0;
                address = l.second.address;
            }
        exception = s.exception;
        exceptionUser = s.exceptionUser;
        message = s.message;
        messageUser = s.messageUser;
        command = s.alarmCommand;
        alarmAddress = s.alarmAddress;
    }
    if (userId < 0)
        return;
    if (e.disconnect)
    {
        if (exception)
            exception(HC_EXCEPTION_EXCHANGE, userId, 0, exceptionUser);
        return;
    }
    if (!alarmsOn || !message)
        return;
    HC_ALARMER alarmer{};
    alarmer.userIdValid = alarmAddress.empty() ? 1 : 0;
    alarmer.userId = alarmAddress.empty() ? userId : -1;
    CopyField(alarmer.deviceIp, sizeof alarmer.deviceIp, alarmAddress.empty() ? address : alarmAddress);
    std::vector<char> block;
    FillAlarm(e, command, &block);
    message(command, &alarmer, block.data(), static_cast<uint32_t>(block.size()), messageUser);
}

bool PtzOp(int realHandle, simdev::PtzOp op, int a, int b, int c, bool stop)
{
    Real r;
    if (!RealOf(realHandle, &r))
    {
        g_lastError = 23;
        return false;
    }
    return Hub().Ptz(r.session, r.simChannel, op, a, b, c, stop);
}

bool FindRecording(int session, const std::string& name, simdev::Recording* out)
{
    simdev::DeviceConfig c;
    if (!Hub().SessionDevice(session, &c))
        return false;
    for (int ch = 0; ch < c.analogChannels + c.ipChannels; ++ch)
        for (const auto& r : Hub().FindRecordings(session, ch, INT64_MIN / 2, INT64_MAX / 2, 0))
            if (r.fileName == name)
            {
                *out = r;
                return true;
            }
    return false;
}

// Starts what a playback or download handle reserved; blocks go to the callback registered by then.
bool StartPlay(int handle)
{
    State& s = St();
    Play p;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.plays.find(handle);
        if (it == s.plays.end() || it->second.hubId)
            return it != s.plays.end();
        p = it->second;
    }
    int id = 0;
    if (p.download)
        id = Hub().StartDownload(p.session, p.simChannel, p.start, p.end, p.path,
                                 [handle](int, int total, int pos)
                                 {
                                     std::lock_guard<std::mutex> lock(St().mutex);
                                     auto it = St().plays.find(handle);
                                     if (it == St().plays.end())
                                         return;
                                     if (pos < 0)
                                     {
                                         it->second.failed = total <= 0;
                                         it->second.percent = total <= 0 ? it->second.percent : 100;
                                     }
                                     else if (total > 0)
                                         it->second.percent =
                                             std::min(99, static_cast<int>(int64_t(pos) * 100 / total));
                                 });
    else
        id = Hub().StartPlayback(
            p.session, p.simChannel, p.start, p.end,
            [handle](int, int dataType, const uint8_t* data, int length)
            { Deliver(&State::plays, handle, dataType, data, length); },
            nullptr);
    if (!id)
        return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.plays.find(handle);
    if (it == s.plays.end())
        return false;
    it->second.hubId = id;
    return true;
}

bool PlayControl(int handle, uint32_t code, uint32_t in)
{
    int hubId = 0;
    int64_t start = 0, end = 0;
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().plays.find(handle);
        if (it == St().plays.end())
            return false;
        hubId = it->second.hubId;
        start = it->second.start;
        end = it->second.end;
    }
    switch (code)
    {
    case HC_PLAYSTART:
        return StartPlay(handle);
    case HC_PLAYPAUSE:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Pause, 0);
    case HC_PLAYRESTART:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Resume, 0);
    case HC_PLAYFAST:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Faster, 1);
    case HC_PLAYSLOW:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Slower, 1);
    case HC_PLAYSETPOS:
        if (in > 100)
            return false;
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Seek,
                                     start + (end - start) * int64_t(in) / 100);
    default:
        return false;
    }
}

// A playback of the whole of one recording, not started yet.
Play PlayOf(int session, const simdev::Recording& r)
{
    Play p;
    p.session = session;
    p.simChannel = r.channel;
    p.start = r.start;
    p.end = r.end;
    return p;
}

int ReservePlay(Play p)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    const int h = St().NewHandle();
    St().plays[h] = std::move(p);
    return h;
}

} // namespace

extern "C"
{

    bool NET_DVR_Init(void)
    {
        Record("NET_DVR_Init", {});
        int64_t v;
        if (Forced("NET_DVR_Init", &v))
            return v != 0;
        return true;
    }

    bool NET_DVR_Cleanup(void)
    {
        Record("NET_DVR_Cleanup", {});
        return true;
    }

    uint32_t NET_DVR_GetLastError(void)
    {
        Record("NET_DVR_GetLastError", {});
        return g_lastError.load();
    }

    bool NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes)
    {
        Record("NET_DVR_SetConnectTime", {waitMs, tryTimes});
        return true;
    }

    bool NET_DVR_SetReconnect(uint32_t intervalMs, bool enable)
    {
        Record("NET_DVR_SetReconnect", {intervalMs, enable});
        return true;
    }

    bool NET_DVR_SetExceptionCallBack_V30(uint32_t message, intptr_t window, HC_ExceptionCallback callback,
                                          void* user)
    {
        Record("NET_DVR_SetExceptionCallBack_V30", {message, window, callback != nullptr});
        std::lock_guard<std::mutex> lock(St().mutex);
        St().exception = callback;
        St().exceptionUser = user;
        return true;
    }

    int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                              HC_DEVICE_INFO* info)
    {
        Record("NET_DVR_Login_V30", {port}, {Text(address), Text(user)});
        int64_t v;
        if (Forced("NET_DVR_Login_V30", &v))
        {
            g_lastError = v < 0 ? 7 : 0;
            return static_cast<int32_t>(v);
        }
        simdev::DeviceConfig c;
        int error = 0;
        const int session =
            Hub().Login(Text(address), port, Text(user), Text(password), OnDeviceEvent, &c, &error);
        if (!session)
        {
            g_lastError = error == 1 ? 1 : 7; // password error / connection failed
            return -1;
        }
        if (info)
        {
            memset(info, 0, sizeof *info);
            CopyField(info->serialNumber, sizeof info->serialNumber, c.mac);
            info->alarmInCount = Count(c.alarmInputs);
            info->alarmOutCount = Count(c.alarmOutputs);
            info->dvrType = DvrType(c.kind);
            info->analogCount = Count(c.analogChannels);
            info->firstAnalog = 1;
            info->audioCount = Count(c.audioChannels);
            info->ipCount = Count(c.ipChannels);
            info->firstIp = HC_FIRST_IP_CHANNEL;
        }
        std::lock_guard<std::mutex> lock(St().mutex);
        const int h = St().NewHandle();
        St().logins[h] = Login{session, Text(address), -1};
        return h;
    }

    bool NET_DVR_Logout(int32_t userId)
    {
        Record("NET_DVR_Logout", {userId});
        int64_t v;
        if (Forced("NET_DVR_Logout", &v))
            return v != 0;
        Login l;
        if (!TakeHandle(&State::logins, userId, &l))
            return false;
        Hub().Logout(l.session);
        return true;
    }

    int32_t NET_DVR_SetupAlarmChan(int32_t userId)
    {
        Record("NET_DVR_SetupAlarmChan", {userId});
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().logins.find(userId);
        if (it == St().logins.end())
            return -1;
        const int h = St().NewHandle();
        it->second.alarmChannel = h;
        St().alarmChannels[h] = userId;
        return h;
    }

    bool NET_DVR_CloseAlarmChan(int32_t alarmHandle)
    {
        Record("NET_DVR_CloseAlarmChan", {alarmHandle});
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().alarmChannels.find(alarmHandle);
        if (it == St().alarmChannels.end())
            return false;
        auto l = St().logins.find(it->second);
        if (l != St().logins.end())
            l->second.alarmChannel = -1;
        St().alarmChannels.erase(it);
        return true;
    }

    bool NET_DVR_SetDVRMessageCallBack(HC_MessageCallback callback, void* user)
    {
        Record("NET_DVR_SetDVRMessageCallBack", {callback != nullptr, user != nullptr});
        std::lock_guard<std::mutex> lock(St().mutex);
        St().message = callback;
        St().messageUser = user;
        return true;
    }

    int32_t NET_DVR_RealPlay_V30(int32_t userId, const HC_CLIENT_INFO* client, HC_RealDataCallback callback,
                                 void* user, bool blocked)
    {
        Record("NET_DVR_RealPlay_V30",
               {userId, client ? client->channel : -1, client ? int64_t(client->linkMode) : -1, blocked});
        int64_t v;
        if (Forced("NET_DVR_RealPlay_V30", &v))
        {
            g_lastError = v < 0 ? 4 : 0;
            return static_cast<int32_t>(v);
        }
        const int session = SessionOf(userId);
        const int ch = client ? SimChannel(session, client->channel) : -1;
        if (!session || ch < 0)
        {
            g_lastError = 4; // channel number error
            return -1;
        }
        int handle;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            handle = St().NewHandle();
            St().reals[handle] = Real{session, 0, ch, callback, user};
        }
        const int stream = (client->linkMode & HC_LINK_SUB_STREAM) ? 1 : 0;
        const int id = Hub().StartLive(session, ch, stream,
                                       [handle](int, int dataType, const uint8_t* data, int length)
                                       { Deliver(&State::reals, handle, dataType, data, length); });
        std::lock_guard<std::mutex> lock(St().mutex);
        if (!id)
        {
            St().reals.erase(handle);
            g_lastError = 4;
            return -1;
        }
        St().reals[handle].hubId = id;
        return handle;
    }

    bool NET_DVR_StopRealPlay(int32_t realHandle)
    {
        Record("NET_DVR_StopRealPlay", {realHandle});
        int64_t v;
        if (Forced("NET_DVR_StopRealPlay", &v))
            return v != 0;
        Real r;
        if (!TakeHandle(&State::reals, realHandle, &r))
            return false;
        Hub().StopLive(r.hubId);
        return true;
    }

    bool NET_DVR_MakeKeyFrame(int32_t userId, int32_t channel)
    {
        Record("NET_DVR_MakeKeyFrame", {userId, channel});
        const int session = SessionOf(userId);
        return session && Hub().RequestKeyFrame(session, SimChannel(session, channel), 0);
    }

    bool NET_DVR_MakeKeyFrameSub(int32_t userId, int32_t channel)
    {
        Record("NET_DVR_MakeKeyFrameSub", {userId, channel});
        const int session = SessionOf(userId);
        return session && Hub().RequestKeyFrame(session, SimChannel(session, channel), 1);
    }

    static bool PtzMove(int32_t realHandle, uint32_t command, uint32_t stop, int speed)
    {
        const bool s = stop != 0;
        switch (command)
        {
        case HC_TILT_UP:
            return PtzOp(realHandle, simdev::PtzOp::Move, 0, 1, speed, s);
        case HC_TILT_DOWN:
            return PtzOp(realHandle, simdev::PtzOp::Move, 0, -1, speed, s);
        case HC_PAN_LEFT:
            return PtzOp(realHandle, simdev::PtzOp::Move, -1, 0, speed, s);
        case HC_PAN_RIGHT:
            return PtzOp(realHandle, simdev::PtzOp::Move, 1, 0, speed, s);
        case HC_UP_LEFT:
            return PtzOp(realHandle, simdev::PtzOp::Move, -1, 1, speed, s);
        case HC_UP_RIGHT:
            return PtzOp(realHandle, simdev::PtzOp::Move, 1, 1, speed, s);
        case HC_DOWN_LEFT:
            return PtzOp(realHandle, simdev::PtzOp::Move, -1, -1, speed, s);
        case HC_DOWN_RIGHT:
            return PtzOp(realHandle, simdev::PtzOp::Move, 1, -1, speed, s);
        case HC_ZOOM_IN:
            return PtzOp(realHandle, simdev::PtzOp::Zoom, 1, 0, speed, s);
        case HC_ZOOM_OUT:
            return PtzOp(realHandle, simdev::PtzOp::Zoom, -1, 0, speed, s);
        case HC_FOCUS_NEAR:
            return PtzOp(realHandle, simdev::PtzOp::Focus, -1, 0, speed, s);
        case HC_FOCUS_FAR:
            return PtzOp(realHandle, simdev::PtzOp::Focus, 1, 0, speed, s);
        case HC_IRIS_OPEN:
            return PtzOp(realHandle, simdev::PtzOp::Iris, 1, 0, speed, s);
        case HC_IRIS_CLOSE:
            return PtzOp(realHandle, simdev::PtzOp::Iris, -1, 0, speed, s);
        case HC_PAN_AUTO:
            return PtzOp(realHandle, s ? simdev::PtzOp::AutoPanStop : simdev::PtzOp::AutoPanStart, 0, 0,
                         speed, s);
        case HC_LIGHT_PWRON:
        case HC_WIPER_PWRON:
            return PtzOp(realHandle, s ? simdev::PtzOp::AuxOff : simdev::PtzOp::AuxOn,
                         command == HC_WIPER_PWRON ? 1 : 0, 0, 0, s);
        default:
            g_lastError = 17; // parameter error
            return false;
        }
    }

    bool NET_DVR_PTZControlWithSpeed(int32_t realHandle, uint32_t command, uint32_t stop, uint32_t speed)
    {
        Record("NET_DVR_PTZControlWithSpeed", {realHandle, command, stop, speed});
        int64_t v;
        if (Forced("NET_DVR_PTZControlWithSpeed", &v))
        {
            g_lastError = v ? 0 : 23;
            return v != 0;
        }
        if (speed < 1 || speed > 7)
        {
            g_lastError = 17;
            return false;
        }
        return PtzMove(realHandle, command, stop, static_cast<int>(speed));
    }

    bool NET_DVR_PTZControl(int32_t realHandle, uint32_t command, uint32_t stop)
    {
        Record("NET_DVR_PTZControl", {realHandle, command, stop});
        return PtzMove(realHandle, command, stop, 4);
    }

    bool NET_DVR_PTZTrack(int32_t realHandle, uint32_t command)
    {
        Record("NET_DVR_PTZTrack", {realHandle, command});
        if (command != HC_STA_MEM_CRUISE && command != HC_STO_MEM_CRUISE && command != HC_RUN_CRUISE)
            return false;
        return PtzOp(realHandle, simdev::PtzOp::Function, static_cast<int>(command), 1, 0, false);
    }

    bool NET_DVR_PTZPreset(int32_t realHandle, uint32_t command, uint32_t preset)
    {
        Record("NET_DVR_PTZPreset", {realHandle, command, preset});
        switch (command)
        {
        case HC_SET_PRESET:
            return PtzOp(realHandle, simdev::PtzOp::PresetSet, static_cast<int>(preset), 0, 0, false);
        case HC_CLE_PRESET:
            return PtzOp(realHandle, simdev::PtzOp::PresetClear, static_cast<int>(preset), 0, 0, false);
        case HC_GOTO_PRESET:
            return PtzOp(realHandle, simdev::PtzOp::PresetGoto, static_cast<int>(preset), 0, 0, false);
        default:
            return false;
        }
    }

    bool NET_DVR_PTZCruise(int32_t realHandle, uint32_t command, uint8_t route, uint8_t point, uint16_t value)
    {
        Record("NET_DVR_PTZCruise", {realHandle, command, route, point, value});
        int64_t v;
        if (Forced("NET_DVR_PTZCruise", &v))
            return v != 0;
        switch (command)
        {
        case HC_FILL_PRE_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseAddPoint, route, value, 0, false);
        case HC_SET_SEQ_DWELL:
        case HC_SET_SEQ_SPEED:
        {
            Real r;
            return RealOf(realHandle, &r);
        }
        case HC_CLE_PRE_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseRemovePoint, route, value, 0, false);
        case HC_RUN_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseRun, route, 0, 0, false);
        case HC_STOP_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseStop, route, 0, 0, true);
        default:
            return false;
        }
    }

    bool NET_DVR_GetPTZCruise(int32_t realHandle, int32_t channel, int32_t route, HC_CRUISE_RET* out)
    {
        Record("NET_DVR_GetPTZCruise", {realHandle, channel, route});
        int64_t v;
        if (Forced("NET_DVR_GetPTZCruise", &v))
            return v != 0;
        Real r;
        if (!out || !RealOf(realHandle, &r))
            return false;
        memset(out, 0, sizeof *out);
        const simdev::PtzState p = Hub().GetPtzState(AddressOf(r.session), r.simChannel);
        auto it = p.cruises.find(route);
        if (it == p.cruises.end())
            return true;
        for (size_t i = 0; i < it->second.size() && i < 32; ++i)
            out->points[i] = HC_CRUISE_POINT{static_cast<uint8_t>(it->second[i].preset),
                                             static_cast<uint8_t>(it->second[i].dwell),
                                             static_cast<uint8_t>(it->second[i].speed), 0};
        return true;
    }

    int32_t NET_DVR_StartVoiceCom(int32_t userId, HC_VoiceDataCallback callback, void* user)
    {
        Record("NET_DVR_StartVoiceCom", {userId, callback != nullptr});
        int64_t v;
        if (Forced("NET_DVR_StartVoiceCom", &v))
        {
            if (v >= 0 && callback)
            {
                const char tone[4] = {1, 2, 3, 4};
                callback(static_cast<int32_t>(v), tone, sizeof tone, 1, user);
            }
            return static_cast<int32_t>(v);
        }
        const int session = SessionOf(userId);
        if (!session)
            return -1;
        int handle;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            handle = St().NewHandle();
            St().voices[handle] = 0;
        }
        const int id = Hub().StartTalk(session,
                                       [handle, callback, user](int, const uint8_t* data, int length)
                                       {
                                           if (callback)
                                               callback(handle, reinterpret_cast<const char*>(data),
                                                        static_cast<uint32_t>(length), 1, user);
                                       });
        std::lock_guard<std::mutex> lock(St().mutex);
        if (!id)
        {
            St().voices.erase(handle);
            return -1;
        }
        St().voices[handle] = id;
        return handle;
    }

    bool NET_DVR_StopVoiceCom(int32_t voiceHandle)
    {
        Record("NET_DVR_StopVoiceCom", {voiceHandle});
        int id = 0;
        return TakeHandle(&State::voices, voiceHandle, &id) && Hub().StopTalk(id);
    }

    bool NET_DVR_VoiceComSendData(int32_t voiceHandle, const char* buffer, uint32_t size)
    {
        Record("NET_DVR_VoiceComSendData", {voiceHandle, size});
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            auto it = St().voices.find(voiceHandle);
            if (it == St().voices.end())
                return false;
            id = it->second;
        }
        return Hub().SendTalk(id, reinterpret_cast<const uint8_t*>(buffer), static_cast<int>(size));
    }

    bool NET_DVR_SetDVRConfig(int32_t userId, uint32_t command, int32_t channel, const void* buffer,
                              uint32_t size)
    {
        Record("NET_DVR_SetDVRConfig", {userId, command, channel, size}, {}, buffer, static_cast<int>(size));
        const int session = SessionOf(userId);
        if (!session || !buffer)
            return false;
        if (command == HC_SET_TIMECFG)
        {
            if (size < sizeof(HC_TIME))
                return false;
            HC_TIME t;
            memcpy(&t, buffer, sizeof t);
            return Hub().SetDeviceTime(session, FromTime(t));
        }
        const auto* p = static_cast<const uint8_t*>(buffer);
        return Hub().WriteBlock(session, "hcnet", static_cast<int>(command), channel,
                                std::vector<uint8_t>(p, p + size));
    }

    int32_t NET_DVR_FindFile(int32_t userId, int32_t channel, uint32_t fileType, const HC_TIME* start,
                             const HC_TIME* end)
    {
        Record("NET_DVR_FindFile",
               {userId, channel, fileType, start ? FromTime(*start) : 0, end ? FromTime(*end) : 0});
        int64_t v;
        if (Forced("NET_DVR_FindFile", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        const int ch = SimChannel(session, channel);
        if (!session || ch < 0 || !start || !end)
        {
            g_lastError = session ? 4 : 47; // channel error / user not logged in
            return -1;
        }
        Find f;
        f.files = Hub().FindRecordings(session, ch, FromTime(*start), FromTime(*end),
                                       fileType == HC_FILE_ALL ? 0 : static_cast<int>(fileType));
        std::lock_guard<std::mutex> lock(St().mutex);
        const int h = St().NewHandle();
        St().finds[h] = std::move(f);
        return h;
    }

    int32_t NET_DVR_FindNextFile_V30(int32_t findHandle, HC_FIND_DATA* out)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().finds.find(findHandle);
        if (it == St().finds.end() || !out)
            return -1;
        Find& f = it->second;
        if (!f.reportedBusy) // the device answers "still searching" once before its first file
        {
            f.reportedBusy = true;
            return HC_ISFINDING;
        }
        if (f.next >= f.files.size())
            return f.files.empty() ? HC_FILE_NOFIND : HC_NOMOREFILE;
        const simdev::Recording& r = f.files[f.next++];
        memset(out, 0, sizeof *out);
        CopyField(out->fileName, sizeof out->fileName, r.fileName);
        out->start = ToTime(r.start);
        out->end = ToTime(r.end);
        out->fileSize = static_cast<uint32_t>(r.sizeBytes);
        out->fileType = static_cast<uint8_t>(r.type);
        return HC_FILE_SUCCESS;
    }

    bool NET_DVR_FindClose_V30(int32_t findHandle)
    {
        Record("NET_DVR_FindClose_V30", {findHandle});
        std::lock_guard<std::mutex> lock(St().mutex);
        return St().finds.erase(findHandle) > 0;
    }

    int32_t NET_DVR_PlayBackByName(int32_t userId, const char* fileName, intptr_t window)
    {
        Record("NET_DVR_PlayBackByName", {userId, window}, {Text(fileName)});
        int64_t v;
        if (Forced("NET_DVR_PlayBackByName", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        simdev::Recording r;
        if (!session || !FindRecording(session, Text(fileName), &r))
        {
            g_lastError = 29;
            return -1;
        }
        return ReservePlay(PlayOf(session, r));
    }

    int32_t NET_DVR_PlayBackByTime(int32_t userId, int32_t channel, const HC_TIME* start, const HC_TIME* end,
                                   intptr_t window)
    {
        Record("NET_DVR_PlayBackByTime",
               {userId, channel, start ? FromTime(*start) : 0, end ? FromTime(*end) : 0});
        int64_t v;
        if (Forced("NET_DVR_PlayBackByTime", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        const int ch = SimChannel(session, channel);
        if (!session || ch < 0 || !start || !end || FromTime(*end) < FromTime(*start))
        {
            g_lastError = 4;
            return -1;
        }
        Play p;
        p.session = session;
        p.simChannel = ch;
        p.start = FromTime(*start);
        p.end = FromTime(*end);
        return ReservePlay(std::move(p));
    }

    bool NET_DVR_SetPlayDataCallBack_V40(int32_t playHandle, HC_RealDataCallback callback, void* user)
    {
        Record("NET_DVR_SetPlayDataCallBack_V40", {playHandle, callback != nullptr});
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().plays.find(playHandle);
        if (it == St().plays.end())
            return false;
        it->second.callback = callback;
        it->second.user = user;
        return true;
    }

    bool NET_DVR_PlayBackControl_V40(int32_t playHandle, uint32_t code, const void* in, uint32_t inLength,
                                     void* out, uint32_t* outLength)
    {
        uint32_t value = 0;
        if (in && inLength >= 4)
            memcpy(&value, in, 4);
        Record("NET_DVR_PlayBackControl_V40", {playHandle, code, value});
        int64_t v;
        if (Forced("NET_DVR_PlayBackControl_V40", &v))
            return v != 0;
        return PlayControl(playHandle, code, value);
    }

    bool NET_DVR_PlayBackControl(int32_t playHandle, uint32_t code, uint32_t in, uint32_t* out)
    {
        Record("NET_DVR_PlayBackControl", {playHandle, code, in});
        int64_t v;
        if (Forced("NET_DVR_PlayBackControl", &v))
            return v != 0;
        return PlayControl(playHandle, code, in);
    }

    static bool StopPlay(int32_t handle, bool download)
    {
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            auto it = St().plays.find(handle);
            if (it == St().plays.end() || it->second.download != download)
                return false;
            id = it->second.hubId;
            St().plays.erase(it);
        }
        if (id)
            download ? Hub().StopDownload(id) : Hub().StopPlayback(id);
        return true;
    }

    bool NET_DVR_StopPlayBack(int32_t playHandle)
    {
        Record("NET_DVR_StopPlayBack", {playHandle});
        int64_t v;
        if (Forced("NET_DVR_StopPlayBack", &v))
            return v != 0;
        return StopPlay(playHandle, false);
    }

    int32_t NET_DVR_GetFileByName(int32_t userId, const char* fileName, const char* targetPath)
    {
        Record("NET_DVR_GetFileByName", {userId}, {Text(fileName), Text(targetPath)});
        int64_t v;
        if (Forced("NET_DVR_GetFileByName", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        simdev::Recording r;
        if (!session || !targetPath || !*targetPath || !FindRecording(session, Text(fileName), &r))
        {
            g_lastError = 29;
            return -1;
        }
        Play p = PlayOf(session, r);
        p.download = true;
        p.path = targetPath;
        return ReservePlay(std::move(p));
    }

    bool NET_DVR_StopGetFile(int32_t fileHandle)
    {
        Record("NET_DVR_StopGetFile", {fileHandle});
        int64_t v;
        if (Forced("NET_DVR_StopGetFile", &v))
            return v != 0;
        return StopPlay(fileHandle, true);
    }

    int32_t NET_DVR_GetDownloadPos(int32_t fileHandle)
    {
        int64_t v;
        if (Forced("NET_DVR_GetDownloadPos", &v))
            return static_cast<int32_t>(v);
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().plays.find(fileHandle);
        if (it == St().plays.end() || !it->second.download || it->second.failed)
            return -1;
        return it->second.percent;
    }

    bool SADP_Start_V30(SADP_DeviceCallback callback, int32_t mode, void* user)
    {
        Record("SADP_Start_V30", {mode});
        int64_t v;
        if (Forced("SADP_Start_V30", &v))
            return v != 0;
        State& s = St();
        std::lock_guard<std::mutex> lock(s.sadpMutex);
        if (s.sadp.joinable())
            return false;
        const std::vector<simdev::DeviceConfig> devices = Hub().Search("Brontel");
        s.sadp = std::thread(
            [devices, callback, user]
            {
                for (const auto& c : devices)
                {
                    SADP_DEVICE d{};
                    CopyField(d.description, sizeof d.description, c.name);
                    CopyField(d.ipv4, sizeof d.ipv4, c.address);
                    CopyField(d.mask, sizeof d.mask, c.mask);
                    d.port = c.port;
                    CopyField(d.mac, sizeof d.mac, c.mac);
                    d.deviceType = c.kind == simdev::DeviceKind::Ivr   ? 2201
                                   : c.kind == simdev::DeviceKind::Mvr ? 701
                                                                       : DvrType(c.kind);
                    if (callback)
                        callback(&d, user);
                }
            });
        return true;
    }

    bool SADP_SetAutoRequestInterval(uint32_t seconds)
    {
        Record("SADP_SetAutoRequestInterval", {seconds});
        return true;
    }

    bool SADP_Stop(void)
    {
        Record("SADP_Stop", {});
        State& s = St();
        {
            std::lock_guard<std::mutex> lock(s.sadpMutex);
            if (s.sadp.joinable())
                s.sadp.join();
        }
        int64_t v;
        if (Forced("SADP_Stop", &v))
            return v != 0;
        return true;
    }

    void HCNetSDK_TestSetAlarmCommand(int32_t command)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        St().alarmCommand = command == HC_COMM_ALARM ? HC_COMM_ALARM : HC_COMM_ALARM_V30;
    }

    void HCNetSDK_TestSetAlarmAddress(const char* address)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        St().alarmAddress = Text(address);
    }

    void HCNetSDK_TestSetNextHandle(int32_t first)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        St().nextHandle = first;
    }

} // extern "C"
