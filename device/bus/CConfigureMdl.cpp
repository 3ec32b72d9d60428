/*
 * Serves configuration and PTZ commands by turning each request record into calls on the plugin of
 * the device it names. A request goes through Dispatch to one handler, which looks the device up
 * in m_store, gets a plugin and a handle, makes the call, copies accepted PTZ changes into the
 * store and answers. The handlers below share one contract: 0 means an answer was sent or the
 * request was parked behind a login, -1 means nothing was sent. Two kinds of request may wait for
 * a login; HandleResponse picks them up again once the login module has answered.
 */
#include "device/bus/CConfigureMdl.h"

#include "CDataCenter.h"
#include "CMyThread.h"
#include "TextField.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/ConfigBlockStore.h"
#include "device/bus/ConfigRecords.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/DeviceRef.h"

#include <cstring>
#include <memory>

using namespace DecoderBlocks;

namespace
{
// Auxiliary number of the wiper in the switch commands; any other number is the light.
constexpr int kAuxWiper = 1;

// Copies the value bytewise in host order, so the offset needs no alignment. Nothing checks the
// range: the caller must have sized the block to hold offset plus four bytes.
void PutInt(QByteArray& block, int offset, qint32 value)
{
    std::memcpy(block.data() + offset, &value, sizeof(value));
}

qint32 GetInt(const QByteArray& block, int offset)
{
    qint32 value = 0;
    std::memcpy(&value, block.constData() + offset, sizeof(value));
    return value;
}

// The source field may fill its array with no closing zero byte; strnlen stops at fieldSize, so
// the read never runs past it. The size is the width of the destination field inside the block.
void PutText(QByteArray& block, int offset, int size, const char* field, size_t fieldSize)
{
    CopyTextField(block.data() + offset, size_t(size), QByteArray(field, int(strnlen(field, fieldSize))));
}

// The plugin of a device that is logged in, or null: the commands that go through the login
// handle itself have nothing to talk to otherwise.
CNetSdkInterface* SdkOfLoggedInDevice(CSdkManager* sdkManager, const DEVICE_INFO* dev)
{
    CNetSdkInterface* sdk = sdkManager->GetNetSdk(dev->DevFac);
    return sdk && dev->LoginHandle ? sdk : nullptr;
}

// Reads a preset or cruise list of a channel; the count the plugin wrote is clamped to the
// list's capacity before anyone walks it.
template <class List>
std::unique_ptr<List> ReadPtzListOf(CNetSdkInterface* sdk, int login, int channel, int command, int capacity)
{
    // Zeroed before the call, so entries the plugin leaves out read as empty and a count it does
    // not write is 0.
    auto list = std::make_unique<List>();
    std::memset(list.get(), 0, sizeof(*list));
    Ptz_Ctrl_Param param{};
    param.reserved[0] = 1; // flag byte of the read commands
    // A refused read gives null rather than an empty list, so the caller can tell failure from a
    // channel that has no entries and leaves the stored list alone.
    if (!sdk->SendPtzCtrl(login, channel, command, &param, list.get(), 1, false))
        return nullptr;
    // With a capacity of 8, for instance, a reported count of 12 becomes 8 and -1 becomes 0.
    list->count = qBound(0, list->count, capacity);
    return list;
}
} // namespace

// Builds the key under which the store keeps a channel's PTZ data: device 7, channel 3 gives
// "7:3". Every store call for PTZ must use this form, or it reads and writes a different entry.
QString CConfigureMdl::ChannelKey(int deviceId, int channel)
{
    return QStringLiteral("%1:%2").arg(deviceId).arg(channel);
}

// A fresh request may be parked behind a login. The second pass, from HandleResponse, passes false
// instead, so a device that still looks offline cannot send the request round in a loop.
int CConfigureMdl::HandleRequest(const ModuleMessage& msg)
{
    qCDebug(lcDevice) << "DealWithOneRequest------ptz";
    return Dispatch(msg, true);
}

// Picks the handler by command code and hands its result through. mayLogin reaches only the
// handlers that can wait for a login; the others fail at once when they get no handle.
int CConfigureMdl::Dispatch(const ModuleMessage& msg, bool mayLogin)
{
    switch (msg.msg.nCode)
    {
    case MSG_PTZ_COMMAND_10:
    case MSG_PTZ_SET_PRESET:
    case MSG_PTZ_CLEAR_PRESET:
    case MSG_PTZ_GET_CRUISE:
    case MSG_PTZ_ADD_CRUISE_POINT:
    case MSG_PTZ_DEL_CRUISE_POINT:
    case MSG_PTZ_CLEAR_CRUISE:
    case MSG_PTZ_DIRECTION:
    case MSG_PTZ_COMMAND:
    case MSG_PTZ_SEQUENCE:
        return HandlePtz(msg, mayLogin);
    case MSG_GET_REMOTE_CONFIG:
    case MSG_SET_REMOTE_CONFIG:
        return HandleRemoteConfig(msg);
    case MSG_GET_CHANNEL_NAME:
    case MSG_SET_CHANNEL_NAME:
        return HandleChannelName(msg);
    case MSG_GET_DIGICH_TOUR:
    case MSG_SET_DIGICH_TOUR:
        return HandleDigiChTour(msg);
    case MSG_SET_DECODE_SCREEN_DIV:
        return HandleDecodeScreenDiv(msg);
    case MSG_GET_DECODER_CFG:
    case MSG_UPDATE_DECODER_CFG:
        return HandleDecoderCfg(msg);
    case MSG_GET_CONFIG_51:
        return HandleConfig51(msg, mayLogin);
    case MSG_IO_CONTROL:
        return HandleIoControl(msg);
    case MSG_SET_DEVICE_NET:
        return HandleSetDeviceNet(msg);
    case MSG_SET_CONFIG_OVER_NET:
        return HandleSetConfigOverNet(msg);
    default:
        return -1;
    }
}

// Notifications get no answer, so a known code gives 0 whatever came of it; -1 only says that the
// code is not served here.
int CConfigureMdl::HandleNotify(const ModuleMessage& msg)
{
    switch (msg.msg.nCode)
    {
    case MSG_SYNC_DEVICE_TIME:
        HandleSyncTime(msg);
        return 0;
    case MSG_SEARCH_DEVICE:
        HandleSearch(msg);
        return 0;
    default:
        return -1;
    }
}

// Second half of LoginFirst: the response belongs to the login request, whose nSaveKey leads back
// to the parked original. Without a saved request, or for a response to any other command, it
// returns -1.
int CConfigureMdl::HandleResponse(const ModuleMessage& response, const ModuleMessage& request)
{
    ModuleMessage served;
    if (TakeSavedRequest(request.msg.nSaveKey, served) != 0)
        return -1;
    if (response.msg.nCode != MSG_LOGIN_DEVICE)
        return -1;
    int result = -1;
    // A login result of 0 or 1 lets the parked request run. Any other value skips it and leaves
    // result at -1, which becomes the failure answer below.
    if (response.msg.nResult == 0 || response.msg.nResult == 1)
        result = Dispatch(served, false);
    // A handler that returns -1 has sent nothing, and the return value here concerns the login
    // response, so the original sender must be told of the failure explicitly.
    if (result != 0)
        Answer(served, -1);
    return 0;
}

int CConfigureMdl::Answer(const ModuleMessage& msg, int result)
{
    return AnswerWith(msg, msg.msg, result);
}

// Sends the given record back as the response to the request. The callers start from a copy of the
// request's own record, so its request number and parameters come back with the answer.
int CConfigureMdl::AnswerWith(const ModuleMessage& request, AppMessage answer, int result)
{
    ModuleMessage response;
    MakeResponse(request, response, result);
    // This replaces the whole record that MakeResponse prepared, so kind and result must be set
    // after it; set earlier, they would be overwritten by those of the request.
    response.msg = answer;
    response.msg.nKind = MSG_KIND_RESPONSE;
    response.msg.nResult = result;
    SendMessage(response);
    return 0;
}

// Reports success with nParam5 cleared, so the answer to a write does not hand the block id of the
// request back to the sender.
int CConfigureMdl::AnswerWithoutBlock(const ModuleMessage& msg)
{
    AppMessage answer = msg.msg;
    answer.nParam5 = 0;
    return AnswerWith(msg, answer, 0);
}

// Parks the request and sends a login for the same device in its place. The copy keeps the device
// id, nSaveKey ties the login to the parked request, and the source module brings the response
// back here. It returns 0 because nothing has failed yet; the sender gets its answer from
// HandleResponse.
int CConfigureMdl::LoginFirst(const ModuleMessage& msg)
{
    ModuleMessage login = msg;
    login.msg.nCode = MSG_LOGIN_DEVICE;
    login.msg.nKind = MSG_KIND_REQUEST;
    login.msg.nSaveKey = SaveRequest(msg);
    login.nSrcModule = MODULE_CONFIGURE;
    login.nDstModule = MODULE_LOGIN;
    SendMessage(login);
    return 0;
}

// Gives the handle for configuration calls. Most devices use their login handle; one with
// P2PConfigFlag set and bIp equal to 3 needs a second login in configuration mode, made on first
// use and kept in the record for later calls. A result of 0 means there is no usable handle.
int CConfigureMdl::ConfigHandle(DEVICE_INFO* dev, CNetSdkInterface* sdk)
{
    if (!(dev->P2PConfigFlag && dev->bIp == 3))
        return dev->LoginHandle;
    if (dev->ConfigHandle == 0)
    {
        Dev_Login_Info info{};
        // The record's text fields may lack a closing zero byte. Copying them into byte arrays
        // adds one, which the plugin needs because it receives plain character pointers without
        // lengths.
        const QByteArray address(dev->Adress, int(strnlen(dev->Adress, sizeof(dev->Adress))));
        const QByteArray user(dev->UserName, int(strnlen(dev->UserName, sizeof(dev->UserName))));
        const QByteArray password(dev->PassWord, int(strnlen(dev->PassWord, sizeof(dev->PassWord))));
        const int handle = sdk->LoginDevice(address.constData(), dev->Port, user.constData(),
                                            password.constData(), &info, kConfigLoginMode);
        // Only a handle other than 0 is stored, so after a failed login the next configuration
        // command tries again.
        if (handle)
            m_store->WriteDevice(dev, [handle](DEVICE_INFO& d) { d.ConfigHandle = handle; });
    }
    return dev->ConfigHandle;
}

// Finds plugin and handle in one step. A result other than 0 also guarantees that sdk is not null,
// so callers need to test only the handle before they use both.
int CConfigureMdl::ConfigTarget(DEVICE_INFO* dev, CNetSdkInterface*& sdk)
{
    sdk = m_sdk->GetNetSdk(dev->DevFac);
    return sdk ? ConfigHandle(dev, sdk) : 0;
}

// ---- PTZ (252-261) ---------------------------------------------------------------------------

int CConfigureMdl::HandlePtz(const ModuleMessage& msg, bool mayLogin)
{
    const AppMessage& m = msg.msg;
    // Of the PTZ commands only the sequence waits for a login when the device status is 0. The
    // others fail below when the device has no login handle.
    if (m.nCode == MSG_PTZ_SEQUENCE && mayLogin && m_store->GetDeviceStatus(m.nDeviceId) == 0)
        return LoginFirst(msg);
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev)
        return -1;
    CNetSdkInterface* sdk = SdkOfLoggedInDevice(m_sdk, dev.get());
    if (!sdk)
        return -1;
    const int login = dev->LoginHandle;
    const int channel = m.nParam1;
    const QString key = ChannelKey(m.nDeviceId, channel);
    Ptz_Ctrl_Param param{};
    bool ok = false;

    // Each case fills only the parameters its command uses; the rest stay zero. Where a case also
    // updates the store, it does so after the device accepted the command, so a refusal leaves the
    // stored state as it was.
    switch (m.nCode)
    {
    case MSG_PTZ_COMMAND_10:
    {
        auto list =
            ReadPtzListOf<Kavo_PresetList>(sdk, login, channel, KAVO_PTZ_READ_PRESETS, KAVO_MAX_PRESETS);
        ok = list != nullptr;
        if (ok)
            m_store->SetPtzPresets(key, *list);
        break;
    }
    case MSG_PTZ_SET_PRESET:
    {
        // The stored record holds number, speed and dwell in one byte each, while the device gets
        // the number from P1 as a full integer. The number must lie within 0 to 255 for the two to
        // agree.
        PtzPresetInfo preset{};
        preset.channel = quint8(channel);
        preset.preset = quint8(m.nParam7);
        preset.speed = quint8(m.nParam2);
        preset.dwell = quint8(m.nParam3);
        CopyTextField(preset.name, sizeof(preset.name),
                      QByteArray(m.szText1, int(strnlen(m.szText1, sizeof(m.szText1)))));
        param.P1 = m.nParam7;
        ok = sdk->SendPtzCtrl(login, channel, KAVO_PTZ_SET_PRESET, &param, &preset, 1, false);
        if (ok)
            m_store->SetPtzPreset(key, preset);
        break;
    }
    case MSG_PTZ_CLEAR_PRESET:
    {
        param.P1 = m.nParam7;
        ok = sdk->SendPtzCtrl(login, channel, KAVO_PTZ_CLEAR_PRESET, &param, nullptr, 1, false);
        if (ok)
        {
            PtzPresetInfo preset{};
            preset.channel = quint8(channel);
            preset.preset = quint8(m.nParam7);
            m_store->RemovePtzPreset(key, preset);
            // The channel's tours refer to presets by number, so the cleared one is taken out of
            // them as well as out of the preset list.
            m_store->RemovePresetFromTours(key, preset);
        }
        break;
    }
    case MSG_PTZ_GET_CRUISE:
    {
        auto list =
            ReadPtzListOf<Kavo_CruiseList>(sdk, login, channel, KAVO_PTZ_READ_CRUISES, KAVO_MAX_CRUISES);
        ok = list != nullptr;
        if (ok)
            m_store->LoadPtzTours(key, *list);
        break;
    }
    case MSG_PTZ_ADD_CRUISE_POINT:
    {
        param.P0 = m.nParam2;
        param.P1 = m.nParam3;
        param.P2 = m.nParam7;
        param.P3 = m.nParam8;
        param.P4 = m.nParam9;
        ok = sdk->SendPtzCtrl(login, channel, KAVO_PTZ_ADD_CRUISE_POINT, &param, nullptr, 1, false);
        if (ok)
        {
            // Mirrors P0 to P4 in the store's own layout. With nParam2 1, nParam3 5, nParam7 10,
            // nParam8 3 and nParam9 2, point 2 of route 1 goes to preset 5 at speed 3 with dwell
            // 10.
            PtzCruisePoint point{};
            point.Channel = quint16(channel);
            point.RouteNo = quint16(m.nParam2);
            point.Point.index = quint8(m.nParam9);
            point.Point.preset = quint8(m.nParam3);
            point.Point.speed = quint8(m.nParam8);
            point.Point.dwell = quint8(m.nParam7);
            m_store->SetPtzTours(key, point);
        }
        break;
    }
    case MSG_PTZ_DEL_CRUISE_POINT:
    {
        PtzCruisePoint point{};
        point.Channel = quint16(channel);
        point.RouteNo = quint16(m.nParam2);
        // The point is described from the stored preset. When the store does not know that preset,
        // a blank one with just the number stands in, so the device can still be asked to delete
        // the point.
        if (!m_store->GetPtzPreset(key, m.nParam3, point.Point))
        {
            point.Point = PtzPresetInfo{};
            point.Point.preset = quint8(m.nParam3);
        }
        param.P0 = m.nParam2;
        param.P1 = m.nParam3;
        param.P4 = m.nParam9;
        ok = sdk->SendPtzCtrl(login, channel, KAVO_PTZ_DEL_CRUISE_POINT, &param, nullptr, 1, false);
        if (ok)
            m_store->SetPtzTour(key, point, -1);
        break;
    }
    case MSG_PTZ_CLEAR_CRUISE:
        param.P0 = m.nParam2;
        ok = sdk->SendPtzCtrl(login, channel, KAVO_PTZ_DEL_CRUISE, &param, nullptr, 1, false);
        if (ok)
            m_store->RemovePtzTour(key, m.nParam2);
        break;
    case MSG_PTZ_DIRECTION:
        // The device command itself travels in nParam2. The one value in nParam3 goes into both P0
        // and P1, and any nParam8 other than 0 marks the stop of the movement.
        param.P0 = param.P1 = m.nParam3;
        param.stop = m.nParam8 != 0;
        qCDebug(lcDevice, "HandlePtzDirection-----loginID:%d,nChannel:%d,nDirection:%d,bStop:%d", login,
                channel, m.nParam2, m.nParam8);
        ok = sdk->SendPtzCtrl(login, channel, m.nParam2, &param, nullptr, 0, false);
        break;
    case MSG_PTZ_COMMAND:
        param.P1 = m.nParam3;
        param.stop = m.nParam8 != 0;
        ok = sdk->SendPtzCtrl(login, channel, m.nParam2, &param, nullptr, 0, false);
        break;
    case MSG_PTZ_SEQUENCE:
    {
        // Where nParam3 goes depends on the command: P1 for a preset call, P0 for a cruise and for
        // the numbered commands listed below. For any other command it is not sent.
        const int command = m.nParam2;
        if (command == KAVO_PTZ_GOTO_PRESET)
            param.P1 = m.nParam3;
        else if (command == KAVO_PTZ_RUN_CRUISE)
        {
            param.P0 = m.nParam3;
            param.stop = m.nParam8 != 0;
        }
        else if ((command >= 42 && command <= 49) || command == 53 || command == 54)
            param.P0 = m.nParam3;
        ok = sdk->SendPtzCtrl(login, channel, command, &param, nullptr, 0, false);
        if (ok)
        {
            // Activity is what the channel is stored as doing: 0 nothing, 1 function, 2 track, 3
            // cruise, 4 autopan. -1 means that this command does not change it.
            int activity = -1;
            switch (command)
            {
            case KAVO_PTZ_RUN_CRUISE:
                // Running and stopping a cruise share one command, told apart by the same nParam8
                // that set the stop flag: 0 stores 3, any other value stores 0.
                activity = m.nParam8 ? 0 : 3;
                break;
            case KAVO_PTZ_AUTOPAN_START:
                activity = 4;
                break;
            case KAVO_PTZ_FUNC_START:
                activity = 1;
                break;
            case KAVO_PTZ_TRACK_RUN:
                activity = 2;
                break;
            case KAVO_PTZ_AUTOPAN_STOP:
            case KAVO_PTZ_FUNC_STOP:
            case KAVO_PTZ_TRACK_STOP:
                activity = 0;
                break;
            default:
                break;
            }
            // Switched auxiliaries are kept too, so the pad shows them again after a pane change.
            const bool auxiliary = command == KAVO_PTZ_AUX_ON || command == KAVO_PTZ_AUX_OFF;
            if (activity >= 0 || auxiliary)
            {
                // Reads the stored set first and changes only what this command touched, so
                // switching the light does not reset the activity and starting a cruise does not
                // reset the wiper.
                ChannelPtzParams params;
                m_store->GetChannelPtzParams(key, params);
                if (activity >= 0)
                    params.Activity = activity;
                if (auxiliary)
                {
                    const quint8 on = command == KAVO_PTZ_AUX_ON ? 1 : 0;
                    (m.nParam3 == kAuxWiper ? params.WiperOn : params.LightOn) = on;
                }
                params.DevID = m.nDeviceId;
                m_store->SetChannelPtzParams(key, params);
            }
        }
        break;
    }
    default:
        return -1;
    }
    // A refused command returns -1 without an answer of its own; Dispatch's caller deals with
    // that.
    return ok ? Answer(msg, 0) : -1;
}

// ---- configuration blocks (262-273) ---------------------------------------------------------

int CConfigureMdl::HandleRemoteConfig(const ModuleMessage& msg)
{
    const AppMessage& m = msg.msg;
    // The blocks travel by id and stand for the sender's own memory, of a size only the sender and
    // the plugin know: the plugin reads or writes it in place, and only while the sender still
    // waits for this answer.
    BorrowedRef block = ConfigBlockStore::GetInstance()->TakeBorrowed(int(m.nParam5));
    // Only a read can have a condition block. For a write nParam6 is not looked up and the
    // condition stays null.
    BorrowedRef condition = m.nCode == MSG_GET_REMOTE_CONFIG
                                ? ConfigBlockStore::GetInstance()->TakeBorrowed(int(m.nParam6))
                                : nullptr;
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev || !block)
        return -1;
    CNetSdkInterface* sdk = nullptr;
    const int handle = ConfigTarget(dev.get(), sdk);
    if (!handle)
        return -1;
    if (m.nCode == MSG_GET_REMOTE_CONFIG)
    {
        // Use lends out the sender's memory only for the length of the function it is given. The
        // plugin call therefore runs inside the output block's Use, and that again inside the
        // condition's when there is one, so both stay valid until the plugin returns.
        auto read = [&](const void* cond)
        {
            return block->Use(
                [&](void* out) {
                    return sdk->GetDevConfig(handle, m.nParam7, m.nParam2, cond, out, 1000, m.nParam1, false);
                });
        };
        if (!(condition ? condition->Use(read) : read(nullptr)))
            return -1;
        return Answer(msg, 0);
    }
    if (!block->Use([&](void* in)
                    { return sdk->SetDevConfig(handle, m.nParam7, m.nParam2, in, m.nParam1, false); }))
        return -1;
    // A read answers with the record unchanged, block id included; a write clears the id.
    return AnswerWithoutBlock(msg);
}

int CConfigureMdl::HandleChannelName(const ModuleMessage& msg)
{
    const AppMessage& m = msg.msg;
    // A write carries its names: the store takes them only once the device did.
    const ConfigBlock written =
        m.nCode == MSG_SET_CHANNEL_NAME ? ConfigBlockStore::GetInstance()->Take(int(m.nParam5)) : nullptr;
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev)
        return -1;
    CNetSdkInterface* sdk = nullptr;
    const int handle = ConfigTarget(dev.get(), sdk);
    if (!handle)
        return -1;
    RZ_CHANNELNAME_CFG names{};
    if (m.nCode == MSG_GET_CHANNEL_NAME)
    {
        if (!sdk->GetDevConfig(handle, 1, -1, nullptr, &names, 1000, 0, false))
            return -1;
        // This read is the one place in the method that puts names into the store, and it replaces
        // them only after the plugin has filled the whole structure.
        m_store->SetChannelConfig(m.nDeviceId, &names);
        return Answer(msg, 0);
    }
    // The size must match exactly, because the copy below always takes the full structure from the
    // block.
    if (!written || written->size() != qsizetype(sizeof names))
        return -1;
    std::memcpy(&names, written->constData(), sizeof names);
    if (!sdk->SetDevConfig(handle, 1, -1, &names, 0, false))
        return -1;
    return AnswerWithoutBlock(msg);
}

// Reads or writes the tour block of a decoder, whole or for one entry. The sender supplies a block
// of at least the full size in either case, and success is answered with 1.
int CConfigureMdl::HandleDigiChTour(const ModuleMessage& msg)
{
    const AppMessage& m = msg.msg;
    ConfigBlock block = ConfigBlockStore::GetInstance()->Take(int(m.nParam5));
    const int entry = m.nParam7;
    // -1 stands for the whole block; any other output lies within it.
    if (!block || block->size() < kDigiChTourSize || entry < -1 || entry >= kDigiChEntries)
        return -1;
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev)
        return -1;
    CNetSdkInterface* sdk = SdkOfLoggedInDevice(m_sdk, dev.get());
    if (!sdk)
        return -1;
    if (m.nCode == MSG_SET_DIGICH_TOUR)
    {
        if (!sdk->SetDevConfig(dev->LoginHandle, 49, entry, block->constData(), 0, false))
            return -1;
        return Answer(msg, 1);
    }
    if (entry < 0)
    {
        if (!sdk->GetDevConfig(dev->LoginHandle, 49, entry, nullptr, block->data(), 1000, 0, false))
            return -1;
        return Answer(msg, 1);
    }
    // The plugin reads into a scratch block of full size, and only the wanted entry is copied
    // over. The sender's other entries thus keep their contents.
    QByteArray whole(kDigiChTourSize, '\0');
    if (!sdk->GetDevConfig(dev->LoginHandle, 49, entry, nullptr, whole.data(), 1000, 0, false))
        return -1;
    // Entries follow the head back to back: entry 0 starts at kDigiChTourHead, entry 2 two entry
    // sizes after it. The range check above keeps the copy within both blocks.
    const int offset = kDigiChTourHead + kDigiChEntrySize * entry;
    std::memcpy(block->data() + offset, whole.constData() + offset, kDigiChEntrySize);
    return Answer(msg, 1);
}

// Points one entry of a decoder at a channel of another device. nDeviceId is the decoder, nParam8
// the source, nParam7 the entry and nParam9 the source's channel. Only the decoder must be logged
// in; of the source just the stored address and login are used.
int CConfigureMdl::HandleDecodeScreenDiv(const ModuleMessage& msg)
{
    const AppMessage& m = msg.msg;
    const int entry = m.nParam7;
    if (entry < 0 || entry >= kDigiChEntries)
        return -1;
    DeviceRef decoder(m_store->GetDevice(m.nDeviceId));
    DeviceRef source(m_store->GetDevice(m.nParam8));
    if (!decoder || !source)
        return -1;
    CNetSdkInterface* sdk = SdkOfLoggedInDevice(m_sdk, decoder.get());
    if (!sdk)
        return -1;
    QByteArray block(kDigiChTourSize, '\0');
    // The present block is read first and then patched, so bytes of the entry that are not set
    // below go back to the decoder as they came.
    if (!sdk->GetDevConfig(decoder->LoginHandle, 49, entry, nullptr, block.data(), 1000, 0, false))
        return -1;
    const int base = kDigiChTourHead + kDigiChEntrySize * entry;
    PutInt(block, base + kEntryEnable, 1);
    PutInt(block, base + kEntryWord8, 0);
    PutInt(block, base + kEntryWord16, 0);
    PutInt(block, base + kEntryWord56, 1);
    // The sizes 64, 32 and 32 are the widths of the text fields inside the entry, not those of the
    // device record, which are passed separately.
    PutText(block, base + kEntryAddress, 64, source->Adress, sizeof(source->Adress));
    PutInt(block, base + kEntryPort, source->Port);
    PutText(block, base + kEntryUser, 32, source->UserName, sizeof(source->UserName));
    PutText(block, base + kEntryPassword, 32, source->PassWord, sizeof(source->PassWord));
    PutInt(block, base + kEntryWord672, 0);
    PutInt(block, base + kEntryChannel, m.nParam9);
    PutInt(block, base + kEntryWord692, 0);
    if (!sdk->SetDevConfig(decoder->LoginHandle, 49, entry, block.constData(), 0, false))
        return -1;
    return Answer(msg, 1);
}

// Both commands start by reading the current configuration. The query takes the mode from it and
// answers with 1; the update changes a few fields, writes the whole block back and answers with 0.
int CConfigureMdl::HandleDecoderCfg(const ModuleMessage& msg)
{
    const AppMessage& m = msg.msg;
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev)
        return -1;
    CNetSdkInterface* sdk = SdkOfLoggedInDevice(m_sdk, dev.get());
    if (!sdk)
        return -1;
    QByteArray cfg(kDecoderCfgSize, '\0');
    if (!sdk->GetDevConfig(dev->LoginHandle, 5, -1, nullptr, cfg.data(), 1000, 0, false))
        return -1;
    if (m.nCode == MSG_GET_DECODER_CFG)
    {
        // The mode goes back in nParam2 of a copy of the request, since the request itself must
        // stay unchanged.
        AppMessage answer = m;
        answer.nParam2 = GetInt(cfg, kDecoderModeOffset);
        return AnswerWith(msg, answer, 1);
    }
    if (m.nParam1 == 1)
    {
        const int channel = m.nParam2;
        if (channel < 0)
            return -1;
        PutInt(cfg, kDecoderModeOffset, 0);
        // One bit within a 32-bit word, while the byte below holds the channel itself: channel 35
        // gives 35 % 32 = 3, so mask 8 and channel byte 35. The shift is unsigned because channel
        // 31 sets the top bit.
        PutInt(cfg, kDecoderMaskOffset, qint32(quint32(1) << (channel % 32)));
        cfg[kDecoderChannelOffset] = char(quint8(channel));
    }
    else
    {
        // Bits 0 to TotalChannel - 1; a mask word holds at most 32 of them.
        const int total = qBound(0, dev->TotalChannel, 32);
        // Four channels give (1 << 4) - 1 = 15. The full count of 32 needs its own case, as
        // shifting a 32-bit value by 32 is undefined.
        const quint32 mask = total >= 32 ? 0xFFFFFFFFu : ((quint32(1) << total) - 1);
        PutInt(cfg, kDecoderModeOffset, 2);
        PutInt(cfg, kDecoderMaskOffset, qint32(mask));
        cfg[kDecoderChannelOffset] = 0;
    }
    cfg[kDecoderByte16Offset] = 0;
    if (!sdk->SetDevConfig(dev->LoginHandle, 5, -1, cfg.constData(), 0, false))
        return -1;
    return Answer(msg, 0);
}

// Like the PTZ sequence, this waits for a login when the device status is 0, but only on the first
// pass.
int CConfigureMdl::HandleConfig51(const ModuleMessage& msg, bool mayLogin)
{
    const AppMessage& m = msg.msg;
    if (mayLogin && m_store->GetDeviceStatus(m.nDeviceId) == 0)
        return LoginFirst(msg);
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev)
        return -1;
    CNetSdkInterface* sdk = nullptr;
    const int handle = ConfigTarget(dev.get(), sdk);
    if (!handle)
        return -1;
    // The block stays local: the answer tells the sender whether the device delivered it, not what
    // it holds.
    char block[kConfig51Size] = {};
    if (!sdk->GetDevConfig(handle, 51, m.nParam1, nullptr, block, 1000, 0, false))
        return -1;
    return Answer(msg, 0);
}

// Accepts only requests with nParam7 equal to 1 and returns -1 for others before it looks up the
// device.
int CConfigureMdl::HandleIoControl(const ModuleMessage& msg)
{
    const AppMessage& m = msg.msg;
    if (m.nParam7 != 1)
        return -1;
    DeviceRef dev(m_store->GetDevice(m.nDeviceId));
    if (!dev)
        return -1;
    CNetSdkInterface* sdk = nullptr;
    const int handle = ConfigTarget(dev.get(), sdk);
    if (!handle)
        return -1;
    // Two 16-bit words: the low half of nParam2, then nParam1 reduced to 0 or 1. So nParam2 2 with
    // nParam1 5 sends 2 and 1, four bytes in all.
    quint16 block[2] = {quint16(m.nParam2 & 0xFFFF), quint16(m.nParam1 != 0 ? 1 : 0)};
    if (!sdk->IoControl(handle, 1, block, int(sizeof(block))))
        return -1;
    return AnswerWithoutBlock(msg);
}
