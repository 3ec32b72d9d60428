// PTZ, voice talk, device clock and LAN search of the Nauvo manager.
#include "NauvoLog.h"
#include "NetSdkModule.h"
#include "PluginText.h"
#include "PluginTime.h"
#include "SDKNetModuleConnect.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

// Host PTZ code -> SDK PTZ command; codes missing here are not supported by this SDK.
bool MapPtzCode(int code, bool stop, int* sdk)
{
    // The numbers matter beyond this table: SendPtzCtrl arranges the parameters by range, with 0
    // to 3 for straight moves, 4 to 7 for diagonals and 26 to 30 for cruises. A command added here
    // must fall in the range whose layout it needs. An unknown code leaves *sdk untouched.
    switch (code)
    {
    case KAVO_PTZ_TILT_UP:
        *sdk = 0;
        return true;
    case KAVO_PTZ_TILT_DOWN:
        *sdk = 1;
        return true;
    case KAVO_PTZ_PAN_LEFT:
        *sdk = 2;
        return true;
    case KAVO_PTZ_PAN_RIGHT:
        *sdk = 3;
        return true;
    case KAVO_PTZ_ZOOM_IN:
        *sdk = 9;
        return true;
    case KAVO_PTZ_ZOOM_OUT:
        *sdk = 8;
        return true;
    case KAVO_PTZ_FOCUS_NEAR:
        *sdk = 11;
        return true;
    case KAVO_PTZ_FOCUS_FAR:
        *sdk = 10;
        return true;
    case KAVO_PTZ_IRIS_OPEN:
        *sdk = 12;
        return true;
    case KAVO_PTZ_IRIS_CLOSE:
        *sdk = 13;
        return true;
    case KAVO_PTZ_GOTO_PRESET:
        *sdk = 19;
        return true;
    case KAVO_PTZ_SET_PRESET:
        *sdk = 17;
        return true;
    case KAVO_PTZ_CLEAR_PRESET:
        *sdk = 18;
        return true;
    // The only code whose command depends on the stop flag: starting and stopping a cruise are
    // separate SDK commands.
    case KAVO_PTZ_RUN_CRUISE:
        *sdk = stop ? 29 : 28;
        return true;
    case KAVO_PTZ_UP_LEFT:
        *sdk = 4;
        return true;
    case KAVO_PTZ_UP_RIGHT:
        *sdk = 6;
        return true;
    case KAVO_PTZ_DOWN_LEFT:
        *sdk = 5;
        return true;
    case KAVO_PTZ_DOWN_RIGHT:
        *sdk = 7;
        return true;
    case KAVO_PTZ_ADD_CRUISE_POINT:
        *sdk = 26;
        return true;
    case KAVO_PTZ_DEL_CRUISE_POINT:
        *sdk = 27;
        return true;
    case KAVO_PTZ_DEL_CRUISE:
        *sdk = 30;
        return true;
    case KAVO_PTZ_AUTOPAN_START:
        *sdk = 20;
        return true;
    case KAVO_PTZ_AUTOPAN_STOP:
        *sdk = 21;
        return true;
    case KAVO_PTZ_FUNC_42:
        *sdk = 22;
        return true;
    case KAVO_PTZ_FUNC_43:
        *sdk = 23;
        return true;
    case KAVO_PTZ_FUNC_START:
        *sdk = 24;
        return true;
    case KAVO_PTZ_FUNC_STOP:
        *sdk = 25;
        return true;
    default:
        return false;
    }
}

} // namespace

bool SDKNetModuleConnect::SendPtzCtrl(int login, int channel, int code, const Ptz_Ctrl_Param* param)
{
    int sdk = 0;
    // The null test must stay first, because the stop flag is read from param in the same
    // expression.
    if (!param || !MapPtzCode(code, param->stop != 0, &sdk))
        return false;
    const int p0 = param->P0, p1 = param->P1, p2 = param->P2;
    int v1, v2, v3;
    if (sdk >= 0 && sdk <= 3)
    {
        // P1 is halved and raised by one, so 0 gives 1, 7 gives 4 and 63 gives 32.
        v1 = p1 / 2 + 1;
        v2 = p0;
        v3 = p2;
    }
    else if (sdk >= 4 && sdk <= 7)
    {
        // A diagonal moves both axes, so the same scaled P1 goes into both values and P0 is not
        // used.
        v1 = v2 = p1 / 2 + 1;
        v3 = p2;
    }
    else if (sdk >= 26 && sdk <= 30)
    {
        // Cruise commands take the parameters in the host's order, unscaled.
        v1 = p0;
        v2 = p1;
        v3 = p2;
    }
    else
    {
        // The remaining commands, such as zoom, focus, iris and presets, take P1 before P0: P0 = 5
        // and P1 = 0 are sent as 0, 5.
        v1 = p1;
        v2 = p0;
        v3 = p2;
    }
    return NET_SDK_PTZControl(login, channel, sdk, v1, v2, v3, param->stop);
}

int SDKNetModuleConnect::StartTalk(int login, TalkDataCallback callback, void* user)
{
    return NET_SDK_StartTalk(login, callback, user);
}

bool SDKNetModuleConnect::StopTalk(int talk)
{
    return NET_SDK_StopTalk(talk);
}

int SDKNetModuleConnect::SendTalkData(int talk, const char* frame, int length)
{
    // A rejected frame returns 0, the same as a failed send, so the caller cannot tell them apart.
    if (!frame || length <= 0)
        return 0;
    return NET_SDK_SendTalkData(talk, frame, length) ? 1 : 0;
}

bool SDKNetModuleConnect::SynDeviceTime(int login)
{
    // The date fills only the start of the block and the rest goes out as zeros. PluginDate7 must
    // not grow beyond these 32 bytes.
    uint8_t block[32] = {};
    const PluginDate7 now = PluginTime::ToDate7(static_cast<int64_t>(time(nullptr)));
    memcpy(block, &now, sizeof now);
    return NET_SDK_SetDevConfig(login, NETSDK_CFG_SET_TIME, -1, block, sizeof block, 2000) > 0;
}

// The out array must have room for KAVO_SEARCH_MAX entries: count is only written, so a smaller
// capacity passed in it has no effect. When nothing is found, both stay unchanged and the result
// is false.
bool SDKNetModuleConnect::SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs)
{
    qCDebug(lcNauvo) << "-----MarqSearchDevice------------begin";
    std::vector<uint8_t> buffer(KAVO_SEARCH_MAX * NETSDK_SEARCH_RECORD_SIZE, 0);
    int returned = 0;
    bool ok = false;
    // The order matters: a null pointer skips the search altogether, and returned is tested only
    // after the SDK call has set it.
    if (out && count &&
        NET_SDK_SearchDevice(buffer.data(), static_cast<int>(buffer.size()), &returned, timeoutMs) &&
        returned > 0)
    {
        // The SDK reports bytes, not records. The division drops an incomplete last record, and
        // the limit keeps the loop within the buffer and the out array.
        const int found = std::min(returned / NETSDK_SEARCH_RECORD_SIZE, KAVO_SEARCH_MAX);
        *count = found;
        for (int i = 0; i < found; ++i)
        {
            const uint8_t* rec = buffer.data() + i * NETSDK_SEARCH_RECORD_SIZE;
            Search_Dev_Info& d = out[i];
            int32_t kind;
            memcpy(&kind, rec + NETSDK_SEARCH_KIND, 4);
            // Kinds 1 to 3 mean the same types as in LoginDevice, but an unknown kind leaves
            // devClass as the caller set it instead of becoming a DVR.
            switch (kind)
            {
            case 0:
                d.devClass = KAVO_DEVTYPE_DVR;
                break;
            case 1:
                d.devClass = KAVO_DEVTYPE_NVR;
                break;
            case 2:
                d.devClass = KAVO_DEVTYPE_IPC;
                break;
            case 3:
                d.devClass = KAVO_DEVTYPE_HVR;
                break;
            case 4:
                d.devClass = KAVO_DEVTYPE_IVR;
                break;
            case 5:
                d.devClass = KAVO_DEVTYPE_MVR;
                break;
            default:
                break;
            }
            d.fac = m_fac;
            uint32_t ip;
            memcpy(&ip, rec + NETSDK_NET_IPV4, 4);
            const std::string ipText = PluginText::IpUintToString(ip);
            char ipField[16] = {};
            PluginText::CopyText(ipField, sizeof ipField, ipText.c_str());
            PluginText::CopyText(d.ip, sizeof d.ip, ipField);
            // The address text also serves as the name; no name is taken from the record.
            PluginText::CopyText(d.name, sizeof d.name, ipField);
            // One byte longer than the field and zeroed, so the text has an end even when the
            // record fills the whole field.
            char mac[sizeof d.mac + 1] = {};
            memcpy(mac, rec + NETSDK_NET_MAC, sizeof d.mac);
            PluginText::CopyText(d.mac, sizeof d.mac, mac);
            memcpy(&d.port, rec + NETSDK_NET_PORT, 4);
            // The user name is a fixed preset and the password is cleared; neither comes from the
            // device.
            PluginText::CopyText(d.user, sizeof d.user, "admin");
            memset(d.password, 0, sizeof d.password);
            // Keeps the start of the raw record for the host. netBlock must not be larger than one
            // search record, or the copy would run into the next record and, for the last one,
            // past the buffer.
            memcpy(d.netBlock, rec, sizeof d.netBlock);
        }
        ok = true;
    }
    qCDebug(lcNauvo) << "-----MarqSearchDevice------------end";
    return ok;
}
