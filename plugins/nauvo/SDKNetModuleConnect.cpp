/*
 * Logs in to devices, runs their live video and passes their messages on to the host. InitSDK
 * registers the two static adapters first, since disconnects and alarms arrive through them.
 * LoginDevice picks a connection path, asks ObtainLocalPort for a forwarded port when the mapping
 * service is used, and returns the SDK's login handle, which the other calls take. Port mappings,
 * streams, alarm states and firmware answers sit in separate maps, each with its own mutex,
 * because host threads and SDK threads meet there. Host callbacks are called with no mutex held.
 * Logout closes the SDK session before it drops what was stored for that handle.
 */
#include "SDKNetModuleConnect.h"

#include "ExportGuard.h"

#include "NauvoLog.h"
#include "NetSdkModule.h"
#include "Orvalport.h"
#include "PluginText.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

PluginExport::SharedManager<SDKNetModuleConnect> g_manager;

// Channel counts beyond this are taken as garbage from the device.
constexpr int kMaxDeviceChannels = 256;

int32_t ReadInt(const uint8_t* block, int offset)
{
    // Copied byte by byte because a field may lie at an unaligned offset. The value is taken in
    // host byte order, and the caller must keep offset + 4 within the block.
    int32_t v;
    memcpy(&v, block + offset, sizeof v);
    return v;
}

int ClampCount(int32_t v)
{
    // Negative counts become 0 and large ones stop at the limit: -1 gives 0, 16 stays 16, 300
    // gives 256.
    return std::clamp<int32_t>(v, 0, kMaxDeviceChannels);
}

std::string CredentialKey(const char* user, const char* password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView(user ? user : ""));
    // The zero byte marks where the user ends. Without it user "ab" with password "c" would hash
    // the same as user "a" with password "bc", and two different accounts could share one login. A
    // null user or password counts as empty.
    h.addData(QByteArrayView("\0", 1));
    h.addData(QByteArrayView(password ? password : ""));
    return h.result().toHex().toStdString();
}

} // namespace

std::shared_ptr<SDKNetModuleConnect> SDKNetModuleConnect::Instance()
{
    return g_manager.Get();
}

void SDKNetModuleConnect::Destroy()
{
    g_manager.Destroy();
}

SDKNetModuleConnect::SDKNetModuleConnect() = default;

SDKNetModuleConnect::~SDKNetModuleConnect()
{
    // Workers are given up to 30 seconds each to finish before the members go away. The waits run
    // one after another, so a running query and three finished workers can take up to two minutes
    // together.
    if (m_queryThread)
        m_queryThread->wait(QDeadlineTimer(30000));
    for (auto& t : m_finishedThreads)
        t->wait(QDeadlineTimer(30000));
}

// ---- start-up ------------------------------------------------------------------------------------

bool SDKNetModuleConnect::InitSDK(int fac)
{
    m_fac = fac;
    // The SDK keeps this as the user pointer and the adapters cast it back, so the manager must
    // stay at the same address while callbacks can arrive. The first step that fails ends the
    // start-up with false.
    if (NET_SDK_Init(&SDKNetModuleConnect::DisconnectAdapter, this) <= 0)
        return false;
    if (!NET_SDK_SetMessageCallback(&SDKNetModuleConnect::MessageAdapter, this))
        return false;
    return NET_SDK_SetConnectTime(5000, 1);
}

// ---- login ---------------------------------------------------------------------------------------

int SDKNetModuleConnect::ObtainLocalPort(PortMapRecord* record, const std::string& credentialKey,
                                         int* reuseLogin)
{
    *reuseLogin = 0;
    // The result has three meanings: 0 means connect through a local port, 1 means no port could
    // be had, and another value is an existing login to share. Despite its name, reuseLogin
    // receives a port: it is set when the device is already mapped for other credentials, and
    // stays 0 when record->localPort is to be used.
    std::lock_guard<std::mutex> lock(m_portMutex);
    // The service is created on first need. This also retries with the stored server values when
    // InitP2PServerAddress got no handle.
    if (m_mapService == 0)
    {
        m_mapService =
            ORV_F_MPI_MON_DNP_CreateDevNetPortServer(m_mapServer, m_mapPort, m_mapLogin, m_mapPassword);
        if (m_mapService == 0)
            return 1;
    }
    // In use means a state from 0 to 2 together with a nonzero login, so an entry left behind by
    // Logout or by a failed login does not count and gets a new port below.
    if (record->InUse())
    {
        // The mapping and a login stand already. Only a login with the same credentials may be shared;
        // another user logs in on its own through the same mapped port.
        if (record->credentialKey == credentialKey)
            return record->login;
        *reuseLogin = record->localPort;
        return 0;
    }
    uint16_t port = 0;
    const int result = ORV_F_MPI_MON_DNP_AddPortByChNo(m_mapService, record->deviceId, 1, &port, 20000);
    if (result != 0)
        return 1;
    // This changes the caller's copy only. The map learns of the port when LoginDevice stores the
    // record after a successful login, or when ReleaseFailedMapping stores it as failed.
    record->localPort = port;
    record->state = 0;
    printf("the port is :%d\n", record->localPort);
    return 0;
}

// Gives back a port whose login failed and stores the record with state -1 and no login, so the
// next attempt asks for a new port. Call it only for a mapping this login created itself; on a
// shared one it would remove the port under the login that holds it.
void SDKNetModuleConnect::ReleaseFailedMapping(PortMapRecord* record)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    record->state = -1;
    if (record->localPort != 0)
        ORV_F_MPI_MON_DNP_DelPort(m_mapService, static_cast<uint16_t>(record->localPort));
    record->localPort = 0;
    record->login = 0;
    m_portMaps[record->deviceId] = *record;
}

// Returns the SDK login handle, or 0 on failure. The mode selects one of three paths, which differ
// in address, port, flags and timeout; after that they share the same SDK login and the same
// reading of the device information block.
int SDKNetModuleConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                                     Dev_Login_Info* info, int mode)
{
    if (!address || !info)
        return 0;
    char connectAddress[64] = {};
    int flags = 0;
    int timeoutMs = 0;
    int connectionKind = 0;
    PortMapRecord record;
    bool portMapped = false;
    bool sharedMapping = false; // logged in through a mapping that another login holds
    std::string credentialKey;  // only a port-mapped login shares a mapping by its credentials

    // The masked comparison lets the temporary flag be combined with this path, while the
    // port-mapped path below needs the exact mode value. Any other mode connects directly to the
    // address and port given.
    if ((mode & KAVO_LOGIN_PATH_MASK) == KAVO_LOGIN_P2P_ID)
    {
        timeoutMs = 20000;
        flags = (mode & KAVO_LOGIN_TEMPORARY) ? 0x10100 : 0x100;
        const int state = NET_SDK_GetP2PState(address);
        qCDebug(lcNauvo) << "status:" << state;
        // This one state also needs the P2P connection released before giving up. Other negative
        // states just fail, and zero or above goes on to the login.
        if (state == -10000)
        {
            NET_SDK_P2PRelease(address);
            return 0;
        }
        if (state < 0)
            return 0;
        PluginText::CopyText(connectAddress, sizeof connectAddress, address);
    }
    else if (mode == KAVO_LOGIN_PORT_MAPPED)
    {
        portMapped = true;
        record.loginMode = 3;
        {
            // Works on a copy, so the mutex is not held during the slow SDK login that follows.
            std::lock_guard<std::mutex> lock(m_portMutex);
            auto it = m_portMaps.find(address);
            if (it != m_portMaps.end())
                record = it->second;
        }
        // Set after the copy because an entry from the map replaces the whole record, and a new
        // record has no device ID yet. Logout deletes the port only for login mode 3.
        record.loginMode = 3;
        PluginText::CopyText(record.deviceId, sizeof record.deviceId, address);
        credentialKey = CredentialKey(user, password);
        int reusePort = 0;
        const int value = ObtainLocalPort(&record, credentialKey, &reusePort);
        timeoutMs = 10000;
        connectionKind = 1;
        if (value > 0)
        {
            // The cloud ID is stored text: quoted, its control characters escaped.
            qCDebug(lcNauvo).nospace() << "GetNOVP2PIPPort " << QString::fromUtf8(address) << "--"
                                       << record.localPort << "--handle\xEF\xBC\x9A" << value;
            // The 1 that ObtainLocalPort uses for failure becomes the 0 that callers expect. A
            // larger value is the login already standing, returned without a second SDK login.
            return value == 1 ? 0 : value;
        }
        if (reusePort)
        {
            sharedMapping = true;
            port = reusePort;
        }
        else
        {
            port = record.localPort;
        }
        // The mapped port is opened on this machine, so the SDK connects to the loopback address
        // and the service carries the traffic to the device.
        PluginText::CopyText(connectAddress, sizeof connectAddress, "127.0.0.1");
    }
    else
    {
        PluginText::CopyText(connectAddress, sizeof connectAddress, address);
    }

    uint8_t devInfo[NETSDK_DEVINFO_SIZE] = {};
    int p2pConfig = 0;
    const int login = NET_SDK_Login(connectAddress, static_cast<uint16_t>(port), user, password, devInfo,
                                    flags, &p2pConfig, timeoutMs, connectionKind);
    if (login == 0)
    {
        // A shared mapping belongs to another login that is still running, so only a mapping made
        // for this attempt is released.
        if (portMapped && !sharedMapping)
            ReleaseFailedMapping(&record);
        qCDebug(lcNauvo, "QN login error----------------------%d", p2pConfig);
        return 0;
    }

    const int32_t analog = ReadInt(devInfo, NETSDK_DEVINFO_ANALOG);
    int32_t ipCount = ReadInt(devInfo, NETSDK_DEVINFO_IP);
    if (ipCount == NETSDK_COUNT_NOT_REPORTED)
        ipCount = 0;
    // A device that reports no channels is treated as a failed login; an IP count that was not
    // reported has already become 0. The SDK logout comes before the release because the session
    // runs through the mapped port.
    if (analog == 0 && ipCount == 0)
    {
        qCDebug(lcNauvo) << "get devinfo error-------------";
        NET_SDK_Logout(login);
        if (portMapped && !sharedMapping)
            ReleaseFailedMapping(&record);
        return 0;
    }

    if (p2pConfig == 1)
        info->P2PConfigFlag = 1;
    info->DevType = KAVO_DEVTYPE_NOT_REPORTED;
    if (analog != NETSDK_COUNT_NOT_REPORTED)
    {
        // The sum is capped again after each part was clamped: 16 analog and 8 IP channels give
        // 24, while 200 and 100 give 256 with DigitChannel still 100. When the analog count is not
        // reported, both fields keep the caller's values.
        info->TotalChannel = std::min(ClampCount(analog) + ClampCount(ipCount), kMaxDeviceChannels);
        info->DigitChannel = ClampCount(ipCount);
    }
    const int32_t alarmIn = ReadInt(devInfo, NETSDK_DEVINFO_ALARM_IN);
    if (alarmIn != NETSDK_COUNT_NOT_REPORTED)
        info->AlarmChannel = ClampCount(alarmIn);
    const int32_t alarmOut = ReadInt(devInfo, NETSDK_DEVINFO_ALARM_OUT);
    if (alarmOut != NETSDK_COUNT_NOT_REPORTED)
        info->AlarmOutChannel = ClampCount(alarmOut);
    info->AudioChannel = ClampCount(ReadInt(devInfo, NETSDK_DEVINFO_AUDIO));
    info->TalkChannel = ClampCount(ReadInt(devInfo, NETSDK_DEVINFO_TALK));
    NET_SDK_SetupAlarmChan(login);
    switch (ReadInt(devInfo, NETSDK_DEVINFO_KIND))
    {
    case 1:
        info->DevType = KAVO_DEVTYPE_NVR;
        // For this kind the audio count read above is replaced by the number of IP channels.
        info->AudioChannel = ClampCount(ipCount);
        break;
    case 2:
        info->DevType = KAVO_DEVTYPE_IPC;
        break;
    case 3:
        info->DevType = KAVO_DEVTYPE_HVR;
        break;
    default:
        info->DevType = KAVO_DEVTYPE_DVR;
        break;
    }
    char model[65] = {};
    // The 65th byte stays zero, so strstr finds an end even when the device fills all 64 bytes.
    memcpy(model, devInfo + NETSDK_DEVINFO_MODEL, 64);
    // Must follow the switch, because the model text overrides the type derived from the kind.
    if (strstr(model, "ZT"))
        info->DevType = KAVO_DEVTYPE_ZT;
    info->LimitFlag = ReadInt(devInfo, NETSDK_DEVINFO_RESTRICTION);

    // Only the login that created the mapping is recorded as its holder. A login that reuses the
    // port under other credentials stays out of the map, so its Logout leaves the port alone.
    if (portMapped && !sharedMapping)
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        record.login = login;
        record.credentialKey = credentialKey;
        m_portMaps[record.deviceId] = record;
    }
    return login;
}

void SDKNetModuleConnect::Logout(int login)
{
    // A failed close is only logged; the logout and the clean-up below still run.
    if (!NET_SDK_CloseAlarmChan(login))
        qCDebug(lcNauvo) << "sdk_closeAlarmChan----" << 0;
    NET_SDK_Logout(login);
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        for (auto& e : m_portMaps)
        {
            PortMapRecord& r = e.second;
            if (r.login != login)
                continue;
            if (r.loginMode == 3)
            {
                qCDebug(lcNauvo) << "DisconnectDevice ------------- Login_NOVP2P----";
                if (r.localPort != 0)
                {
                    ORV_F_MPI_MON_DNP_DelPort(m_mapService, static_cast<uint16_t>(r.localPort));
                    r.localPort = 0;
                    // The entry stays in the map with its old state, so the zero login is what
                    // makes InUse() false and lets the next login request a new port.
                    r.login = 0;
                }
            }
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        // Erased so that a later login given the same handle number starts with clear alarm
        // states. The firmware answer below is dropped for the same reason, as it may then concern
        // another device.
        m_alarms.erase(login);
    }
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_firmwareGate.erase(login);
}

// The map is keyed by device ID, so finding a login takes a scan. The caller must not hold
// m_portMutex, which is not recursive.
bool SDKNetModuleConnect::HasPortMapping(int login)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    for (const auto& e : m_portMaps)
        if (e.second.login == login)
            return true;
    return false;
}

// ---- live video ----------------------------------------------------------------------------------

int SDKNetModuleConnect::StartRealPlay(int login, int channel, int streamType, RealDataCallback callback,
                                       void* user, int* error)
{
    NETSDK_PREVIEW_REQ request{};
    request.channel = channel;
    // The sub-stream types all become kind 1; any other value requests kind 0.
    request.streamKind = (streamType >= KAVO_STREAM_SUB && streamType <= KAVO_STREAM_SUB_4) ? 1 : 0;
    const int timeoutMs = HasPortMapping(login) ? 10000 : 0;
    const int stream = NET_SDK_StartRealPlay(login, &request, timeoutMs);
    if (stream == 0)
    {
        if (error)
            *error = NET_SDK_GetLastError();
        return 0;
    }
    // Known before the data callback is set: the stream's first block, its header, may arrive on the
    // SDK's thread before the registration call returns, and a block for an unknown stream is dropped.
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streams[stream] = StreamEntry{callback, user};
    }
    if (!NET_SDK_SetRealDataCallback(stream, &SDKNetModuleConnect::StreamAdapter, this))
    {
        // Without its data callback the stream would run unseen: stop it and report the failure.
        if (error)
        {
            // Read before the stop call, which could replace the last error. A code of 0 is
            // reported as -1 so that the host does not take the failure for success.
            const int code = NET_SDK_GetLastError();
            *error = code != 0 ? code : -1;
        }
        NET_SDK_StopRealPlay(stream);
        // Locked only after the stop: StreamAdapter needs the same mutex, so holding it across the
        // SDK call could deadlock if the SDK waits for a running callback.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streams.erase(stream);
        return 0;
    }
    return stream;
}

// The result tells only whether the stream stopped; a failed callback removal is logged and does
// not change it.
int SDKNetModuleConnect::StopRealPlay(int stream)
{
    const bool removed = NET_SDK_RemoveRealDataCallback(stream, &SDKNetModuleConnect::StreamAdapter, this);
    if (!removed)
        qCDebug(lcNauvo) << "stream callback removal failed; stopping the stream anyway" << stream;
    // The stream is stopped and forgotten even when the callback could not be removed: a stream left
    // running would keep the device's bandwidth and call into a host that no longer expects it.
    const bool stopped = NET_SDK_StopRealPlay(stream);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streams.erase(stream);
    }
    return stopped ? 1 : 0;
}

int SDKNetModuleConnect::StreamAdapter(int stream, const NETSDK_FRAME* frame, void* user)
{
    auto* self = static_cast<SDKNetModuleConnect*>(user);
    if (!self || !frame)
        return 1;
    StreamEntry entry;
    {
        std::lock_guard<std::mutex> lock(self->m_streamMutex);
        auto it = self->m_streams.find(stream);
        if (it == self->m_streams.end())
            return 1;
        // Copied so that the host's callback runs without the mutex and may itself call
        // StopRealPlay, which locks it.
        entry = it->second;
    }
    // A stream registered with a null user pointer gets no data.
    if (entry.callback && entry.user)
        entry.callback(stream, frame->dataType, frame->data, frame->length, entry.user);
    return 1;
}

bool SDKNetModuleConnect::MakeKeyFrame(int login, int channel, int streamType)
{
    return NET_SDK_MakeKeyFrame(login, channel, (streamType == 0 || streamType == 1) ? 0 : 1);
}

bool SDKNetModuleConnect::AudioEnableSend(int stream, bool on)
{
    return NET_SDK_EnableAudio(stream, on);
}

// ---- device messages -----------------------------------------------------------------------------

void SDKNetModuleConnect::SetMessageCallback(int type, void* callback, void* user)
{
    // The type decides which signature the untyped pointer is cast to, so the two must match. A
    // null callback switches delivery off, and other types are ignored.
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

void SDKNetModuleConnect::DisconnectAdapter(int login, int value1, int value2, void* user)
{
    auto* self = static_cast<SDKNetModuleConnect*>(user);
    if (!self)
        return;
    // Loaded once, so a callback cleared by another thread cannot turn null between the test and
    // the call.
    const DisconnectCallback callback = self->m_disconnectCallback.load();
    if (callback)
        callback(login, value1, value2, self->m_disconnectUser.load());
}

void SDKNetModuleConnect::MessageAdapter(int login, NETSDK_ALARM_MSG* message, int value, void* user)
{
    auto* self = static_cast<SDKNetModuleConnect*>(user);
    if (!self || !message)
        return;
    const DeviceMessageCallback callback = self->m_messageCallback.load();
    if (!callback)
        return;
    // The host's meaning is the reverse of the SDK's: an incoming 0 is delivered as 1, and any
    // other value as 0. The change is made in the SDK's own message.
    message->state = message->state == 0 ? 1 : 0;
    const uint8_t state = static_cast<uint8_t>(message->state);
    int type;
    int array;
    // Besides the host's message type, each case picks the row of AlarmState that remembers it.
    // Kinds 1 and 2 share row 1, and unknown kinds leave before anything is stored.
    switch (message->kind)
    {
    case 1:
    case 2:
        type = KAVO_MSG_ALARM_INPUT;
        array = 1;
        break;
    case 4:
        type = KAVO_MSG_MOTION;
        array = 0;
        break;
    case 5:
        qCDebug(lcNauvo) << "DeviceMsgCallback nChannel:" << message->channel << "status:" << state;
        type = KAVO_MSG_VIDEO_LOSS;
        array = 2;
        break;
    case 6:
        type = KAVO_MSG_TAMPERING;
        array = 3;
        break;
    default:
        return;
    }
    // The channel comes from the device and indexes a fixed array below, so it must be checked
    // first.
    if (message->channel < 0 || message->channel >= KAVO_MSG_STATE_LENGTH)
        return;
    std::array<uint8_t, KAVO_MSG_STATE_LENGTH> bytes;
    {
        std::lock_guard<std::mutex> lock(self->m_alarmMutex);
        AlarmState& alarms = self->m_alarms[login]; // all zero for a login without messages so far
        alarms[array][message->channel] = state;
        // The host gets the whole row, not just the changed channel: after motion starts on
        // channel 2 and then on 5, the second call has both bytes set. The copy lets the callback
        // run unlocked, and its pointer is valid only during the call.
        bytes = alarms[array];
    }
    callback(login, type, bytes.data(), KAVO_MSG_STATE_LENGTH, self->m_messageUser.load());
    (void)value;
}

// ---- service settings and network settings over the LAN -----------------------------------------

bool SDKNetModuleConnect::InitP2PServerAddress(const char* server, int port, const char* loginName,
                                               const char* loginPassword, int type)
{
    if (type == KAVO_P2P_STORAGE_SERVER)
    {
        // An empty server keeps the values stored earlier and still counts as success.
        if (!server || !*server)
            return true;
        PluginText::CopyText(m_storageServer, sizeof m_storageServer, server);
        PluginText::CopyText(m_storageText, sizeof m_storageText, loginPassword);
        m_storagePort = port;
        return true;
    }
    if (type == KAVO_P2P_PORT_MAPPING)
    {
        // Held over the copies and the creation, because ObtainLocalPort reads the same fields and
        // handle under this mutex.
        std::lock_guard<std::mutex> lock(m_portMutex);
        PluginText::CopyText(m_mapServer, sizeof m_mapServer, server);
        m_mapPort = static_cast<uint16_t>(port);
        PluginText::CopyText(m_mapLogin, sizeof m_mapLogin, loginName);
        PluginText::CopyText(m_mapPassword, sizeof m_mapPassword, loginPassword);
        m_mapService =
            ORV_F_MPI_MON_DNP_CreateDevNetPortServer(m_mapServer, m_mapPort, m_mapLogin, m_mapPassword);
        return m_mapService != 0;
    }
    return true;
}

int SDKNetModuleConnect::SetConfigOverNet(const void* block, int length)
{
    if (!block || length <= 0)
        return 0;
    return NET_SDK_SetConfigOverNet(NETSDK_CFG_NET, -1, block, length, 10000);
}

// Asks the device once per login and then answers from the map until Logout erases the entry. The
// mutex is free during the request, so a slow device does not hold up commands for other logins.
bool SDKNetModuleConnect::NewFirmwareFor(int login)
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        auto it = m_firmwareGate.find(login);
        if (it != m_firmwareGate.end())
            return it->second;
    }
    uint8_t devInfo[NETSDK_DEVINFO_SIZE] = {};
    int returned = 0;
    if (NET_SDK_GetDevConfig(login, NETSDK_CFG_DEVINFO, 0, devInfo, sizeof devInfo, &returned, 2000) <= 0)
        return false; // not kept: the next command asks the device again
    char version[65] = {};
    memcpy(version, devInfo + NETSDK_DEVINFO_FIRMWARE, 64);
    // A plain character comparison: "V2.62.R10" counts as new because '1' sorts after '0', and
    // "V2.61.R99" as old. An empty version sorts first and gives false.
    const bool isNew = strcmp(version, "V2.62.R07") >= 0;
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_firmwareGate[login] = isNew;
    return isNew;
}
