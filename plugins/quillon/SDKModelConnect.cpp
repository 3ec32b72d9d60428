// Quillon manager: start-up, login and logout, live video, PTZ with its configuration gateway, voice talk,
// the device clock, the message and disconnect callbacks and the LAN search.
#include "SDKModelConnect.h"

#include "ExportGuard.h"

#include "CQuillonConfig.h"
#include "PluginText.h"
#include "PluginTime.h"
#include "QuillonLog.h"
#include "libmodel.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace
{

PluginExport::SharedManager<SDKModelConnect> g_manager;

// Gives only a first answer: LoginDevice replaces it when the device answers the IP channel query
// with a known kind.
int DevTypeOf(uint8_t type)
{
    switch (type)
    {
    case 101:
        return KAVO_DEVTYPE_IPC;
    case 103:
        return KAVO_DEVTYPE_NVR;
    default: // 100, 102, 104 and everything unknown
        return KAVO_DEVTYPE_DVR;
    }
}

// A message code without a case of its own reaches the host as an alarm input.
int MessageTypeOf(int message)
{
    switch (message)
    {
    case LM_MSG_MOTION:
        return KAVO_MSG_MOTION;
    case LM_MSG_VIDEO_LOSS:
        return KAVO_MSG_VIDEO_LOSS;
    case LM_MSG_TAMPERING:
        return KAVO_MSG_TAMPERING;
    case LM_MSG_DISK_FULL:
        return KAVO_MSG_DISK_FULL;
    case LM_MSG_DISK_ERROR:
        return KAVO_MSG_DISK_ERROR;
    default:
        return KAVO_MSG_ALARM_INPUT;
    }
}

// Maps the host's stream type to the library's code; a type not listed here is opened with code 2.
int StreamCodeOf(int streamType)
{
    switch (streamType)
    {
    case KAVO_STREAM_SUB:
        return 3;
    case KAVO_STREAM_SUB_3:
        return 4;
    case KAVO_STREAM_SUB_4:
        return 5;
    default:
        return 2;
    }
}

// Byte 21 of the PTZ block: the first reserved byte after the stop flag.
uint8_t GatewayByte(const Ptz_Ctrl_Param& p)
{
    return p.reserved[0];
}

} // namespace

std::shared_ptr<SDKModelConnect> SDKModelConnect::Instance()
{
    return g_manager.Get();
}

void SDKModelConnect::Destroy()
{
    g_manager.Destroy();
}

SDKModelConnect::SDKModelConnect() = default;

SDKModelConnect::~SDKModelConnect()
{
    // The handles are copied out first because RemoveContext takes entries out of the map, which
    // would upset a loop running over it. It also keeps the library's stop calls outside the lock.
    std::vector<int> handles;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (const auto& s : m_streams)
            handles.push_back(s.first);
    }
    for (int h : handles)
    {
        // Whatever still runs is stopped before its context goes.
        LM_StopStream(h);
        // The table mixes live streams and playbacks, and the loop does not tell them apart, so
        // both stops are called for each handle.
        LM_StopPlayBack(h);
        RemoveContext(h);
    }
    // The query's function captures this manager, so the wait comes before the members are
    // destroyed.
    m_query.Wait(30000);
}

bool SDKModelConnect::InitSDK(int fac)
{
    const bool ok = LM_Init(&SDKModelConnect::DisconnectAdapter, this) != 0;
    LM_SetMessageCallback(&SDKModelConnect::MessageAdapter, this);
    // The eight values not listed are zero; the library takes a block of 13 int32, which the size
    // check pins at 52 bytes.
    int32_t params[13] = {5000, 1000, 1, 0, 3000};
    static_assert(sizeof params == 52);
    LM_SetNetParams(params);
    m_fac = fac;
    return ok;
}

// Returns the library's login handle, or 0 with `info` untouched when the login fails. The two
// queries after the login only refine the result: if one fails, its fields stay as they were and
// the login still succeeds.
int SDKModelConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                                 Dev_Login_Info* info)
{
    // The device information is read up to its channel count at byte 52, past the first 48 bytes.
    uint8_t device[LM_DEVINFO_SIZE];
    memset(device, 0, sizeof device);
    int32_t error = 0;
    const int login = LM_Login(address ? address : "", static_cast<uint16_t>(port), user ? user : "",
                               password ? password : "", device, &error, 0, 0);
    if (login == 0)
    {
        const int last = LM_GetLastError();
        qCDebug(lcQuillon) << "login failed, error" << last;
        return 0;
    }
    // A caller without `info` gets a local record, so the code below can fill `d` without null
    // checks.
    Dev_Login_Info local{};
    Dev_Login_Info& d = info ? *info : local;
    d.DevType = -1;
    d.DevType = DevTypeOf(device[LM_DEVINFO_TYPE]);
    // The marker for a count that was not reported must not be taken as a number; the field then
    // keeps the value the caller passed in. The same goes for the two alarm counts.
    if (device[LM_DEVINFO_CHANNELS] != LM_COUNT_NOT_REPORTED)
        d.TotalChannel = device[LM_DEVINFO_CHANNELS];
    if (device[LM_DEVINFO_ALARM_IN] != LM_COUNT_NOT_REPORTED)
        d.AlarmChannel = device[LM_DEVINFO_ALARM_IN];
    if (device[LM_DEVINFO_ALARM_OUT] != LM_COUNT_NOT_REPORTED)
        d.AlarmOutChannel = device[LM_DEVINFO_ALARM_OUT];
    uint8_t ip[24];
    memset(ip, 0, sizeof ip);
    int32_t returned = 0;
    // Byte 8 must be 0 or 1 for the answer to count. The digital channels are added to those
    // already reported: 16 channels and 8 digital ones give a TotalChannel of 24.
    if (LM_GetShortConfig(login, LM_CMD_IP_CHANNELS, ip, sizeof ip, &returned, 1000) &&
        (ip[8] == 1 || ip[8] == 0))
    {
        d.DevType = ip[8] == 1 ? KAVO_DEVTYPE_NVR : KAVO_DEVTYPE_HVR;
        uint16_t digital;
        memcpy(&digital, ip, 2);
        d.DigitChannel = digital;
        d.TotalChannel += digital;
    }
    // Set after the digital channels were added, so they are included.
    d.AudioChannel = d.TotalChannel;
    LM_LoginAttach(login);
    uint8_t p2p[16];
    memset(p2p, 0, sizeof p2p);
    if (LM_GetShortConfig(login, LM_CMD_P2P, p2p, sizeof p2p, &returned, 1000))
    {
        uint32_t word;
        memcpy(&word, p2p, 4);
        d.P2PConfigFlag = word & 1;
    }
    return login;
}

bool SDKModelConnect::Logout(int login)
{
    // Pairs with the LM_LoginAttach in LoginDevice and has to come while the handle is still
    // logged in.
    LM_LoginRelease(login);
    return LM_Logout(login) != 0;
}

// Opens the stream, stores its context in the table and only then connects the data callback,
// since the library is given a raw context pointer that the table's shared pointer keeps alive.
// Returns 0 on failure; `error` is written only when the callback is refused, not when the stream
// does not open.
int SDKModelConnect::StartRealPlay(int login, int channel, int streamType, RealDataCallback callback,
                                   void* user, int* error)
{
    std::lock_guard<std::mutex> live(m_liveMutex);
    const int stream = LM_StartStream(login, channel, 0, StreamCodeOf(streamType), 0);
    if (stream == 0)
        return 0;
    auto ctx = std::make_shared<StreamContext>();
    ctx->dataCallback = callback;
    ctx->user = user;
    ctx->handle = stream;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streams[stream] = ctx;
    }
    if (!LM_SetDataCallback(stream, &SDKModelConnect::StreamDataAdapter, ctx.get()))
    {
        if (error)
            *error = -10009;
        // No data would ever reach the host: the stream must not stay open.
        LM_StopStream(stream);
        RemoveContext(stream);
        return 0;
    }
    return stream;
}

bool SDKModelConnect::StopRealPlay(int stream)
{
    // The stream is stopped before its context is released, because the library's data thread uses
    // the context through a raw pointer.
    const bool ok = LM_StopStream(stream) != 0;
    std::lock_guard<std::mutex> lock(m_streamMutex);
    auto it = m_streams.find(stream);
    if (it != m_streams.end())
    {
        if (!ok)
            m_retired.push_back(it->second);
        // The entry leaves the table even when the stop failed; the context itself then lives on
        // in m_retired.
        m_streams.erase(it);
    }
    return ok;
}

bool SDKModelConnect::MakeKeyFrame(int login, int channel, int streamType)
{
    return LM_MakeKeyFrame(login, channel, streamType) != 0;
}

// Sends a PTZ command, or with `flag` 1 a configuration request whose data is in `out`. `last` has
// two meanings there: for a read it selects sub-type 1, for a write it asks for the block to be
// passed raw.
bool SDKModelConnect::SendPtzCtrl(int login, int channel, int code, Ptz_Ctrl_Param* param, void* out,
                                  int flag, bool last)
{
    if (!param)
        return false;
    if (flag == 1)
    {
        // The host's preset and cruise-editing requests reach the device's configuration.
        if ((code == 3 || code == 4) && GatewayByte(*param) != 0)
            return CQuillonConfig::Read(login, code, channel, out, 0, last ? 1 : 0, false);
        if (code >= 11 && code <= 15 && GatewayByte(*param) == 0)
            return CQuillonConfig::Write(login, code, channel, out, 0, last);
        return false;
    }
    if (code == KAVO_PTZ_RUN_CRUISE)
    {
        // For a cruise the start or stop travels in the third parameter, so the stop argument of
        // the call is 0. This overwrites P2 in the caller's own block.
        param->P2 = param->stop ? 96 : 76;
        return LM_PtzControl(login, channel, code, static_cast<uint8_t>(param->P0),
                             static_cast<uint8_t>(param->P1), static_cast<uint8_t>(param->P2), 0) != 0;
    }
    // Each parameter is cut to its low byte: 300 goes out as 44.
    return LM_PtzControl(login, channel, code, static_cast<uint8_t>(param->P0),
                         static_cast<uint8_t>(param->P1), static_cast<uint8_t>(param->P2), param->stop) != 0;
}

int SDKModelConnect::StartTalk(int login, const TalkParam* param, TalkDataCallback callback, void* user)
{
    if (!param)
        return 0; // -1 would be a valid handle to the host
    // The library's format block is 19 int32; only the first three are filled and the rest stay
    // zero.
    int32_t block[19];
    static_assert(sizeof block == 76);
    memset(block, 0, sizeof block);
    block[0] = param->encodeType;
    block[2] = param->sampleRate;
    block[1] = param->reserved;
    LM_SetTalkFormat(login, 1, block);
    // The cast requires the host's callback type to match the library's in signature, as the
    // library calls it directly with no adapter between.
    return LM_StartTalk(login, reinterpret_cast<LM_TalkCallback>(callback), user);
}

bool SDKModelConnect::StopTalk(int talk)
{
    return LM_StopTalk(talk) != 0;
}

int SDKModelConnect::SendTalkData(int talk, const char* frame, int length)
{
    if (!frame || length <= 0)
        return 0;
    return LM_SendTalk(talk, frame, length);
}

bool SDKModelConnect::SynDeviceTime(int login)
{
    const PluginDate6 d = PluginTime::ToDate6(time(nullptr));
    // Filled by position, so the order from year to second must match the structure's.
    const LM_TIME t{d.year, d.month, d.day, d.hour, d.minute, d.second};
    return LM_SetConfig(login, LM_CMD_CLOCK, 0, &t, sizeof t, -1) != 0;
}

// `type` tells which function type `callback` really has, so a mismatch would make the adapters
// call it with the wrong arguments. Unknown types are ignored, and a null callback turns delivery
// off.
void SDKModelConnect::SetMessageCallback(int type, void* callback, void* user)
{
    if (type == KAVO_CALLBACK_DEVICE_MESSAGE)
    {
        m_messageCallback = reinterpret_cast<DeviceMessageCallback>(callback);
        m_messageUser = user;
    }
    else if (type == KAVO_CALLBACK_DISCONNECT)
    {
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(callback);
        m_disconnectUser = user;
    }
}

void SDKModelConnect::DisconnectAdapter(int32_t a, int32_t b, int32_t c, void* user)
{
    auto* self = static_cast<SDKModelConnect*>(user);
    // Loaded once into a local, so the pointer tested is the pointer called even if the host
    // changes it in between.
    DisconnectCallback callback = self ? self->m_disconnectCallback.load() : nullptr;
    if (callback)
        callback(a, b, c, self->m_disconnectUser);
}

void SDKModelConnect::MessageAdapter(int32_t message, int32_t login, const char* buffer, int32_t length,
                                     int32_t, int32_t, void* user)
{
    auto* self = static_cast<SDKModelConnect*>(user);
    DeviceMessageCallback callback = self ? self->m_messageCallback.load() : nullptr;
    if (callback)
        callback(login, MessageTypeOf(message), buffer, length, self->m_messageUser);
}

// `out` needs room for KAVO_SEARCH_MAX records, as no capacity is passed in. A search that finds
// nothing returns false, and `count` is written only on success.
bool SDKModelConnect::SearchDevice(Search_Dev_Info* out, int* count)
{
    constexpr int kRecords = KAVO_SEARCH_MAX;
    std::vector<uint8_t> buffer(kRecords * LM_SEARCH_RECORD_SIZE, 0);
    int32_t returned = 0;
    // The library waits its own 3000 ms whatever the caller asked for.
    if (!SDK_SearchDevices(buffer.data(), static_cast<int32_t>(buffer.size()), &returned, 3000) ||
        returned <= 0)
        return false;
    if (!out || !count)
        return false;
    // `returned` counts bytes, so the division gives whole records and drops a partial one at the
    // end.
    const int n = std::min(returned / LM_SEARCH_RECORD_SIZE, kRecords);
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* rec = buffer.data() + i * LM_SEARCH_RECORD_SIZE;
        Search_Dev_Info& d = out[i];
        memset(&d, 0, sizeof d);
        // One byte longer than the field, so an address that fills all 16 bytes still ends in a
        // zero.
        char address[17] = {};
        memcpy(address, rec + LM_SEARCH_ADDRESS, 16);
        PluginText::CopyText(d.name, 16, address);
        PluginText::CopyText(d.ip, 16, address);
        memcpy(&d.port, rec + LM_SEARCH_PORT, 4);
        auto* raw = reinterpret_cast<uint8_t*>(&d);
        // Written at a fixed byte offset, so a change to the layout of Search_Dev_Info must be
        // matched here. The next line then ends the text inside the array.
        memcpy(raw + 228, rec + LM_SEARCH_MAC, 40);
        d.mac[sizeof d.mac - 1] = 0;
        PluginText::CopyText(d.user, sizeof d.user, "admin");
        char kind[9] = {};
        memcpy(kind, rec + LM_SEARCH_KIND, 8);
        // atoi gives 0 for text without a leading number, so an empty kind is listed as an IPC.
        switch (atoi(kind))
        {
        case 0:
            d.devClass = KAVO_DEVTYPE_IPC;
            break;
        case 2:
            d.devClass = KAVO_DEVTYPE_NVR;
            break;
        default:
            d.devClass = KAVO_DEVTYPE_DVR;
            break;
        }
        d.fac = m_fac;
    }
    *count = n;
    return true;
}
