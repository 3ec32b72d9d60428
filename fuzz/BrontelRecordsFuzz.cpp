// The Brontel plugin's readers of device records: LAN search records, alarm messages and the login's
// device record (the plugin reads no configuration blocks).
#include "PluginFuzz.h"

#include "HCNetSDK.h"

#include <array>

using namespace PluginFuzz;

namespace
{
HC_MessageCallback g_message = nullptr;
void* g_messageUser = nullptr;
// The one handle a successful login returns, so an alarm that carries 7 names a login the stub has
// handed out.
constexpr int32_t kSdkLogin = 7;
} // namespace

extern "C"
{
    int32_t NET_DVR_Login_V30(const char*, uint16_t, const char*, const char*, HC_DEVICE_INFO* info)
    {
        if (Current().fails)
            return -1;
        Fill(info, sizeof *info);
        return kSdkLogin;
    }

    bool NET_DVR_Logout(int32_t)
    {
        return true;
    }
    int32_t NET_DVR_SetupAlarmChan(int32_t)
    {
        return 3;
    }
    bool NET_DVR_CloseAlarmChan(int32_t)
    {
        return true;
    }

    bool NET_DVR_SetDVRMessageCallBack(HC_MessageCallback callback, void* user)
    {
        g_message = callback;
        g_messageUser = user;
        return true;
    }

    bool SADP_Start_V30(SADP_DeviceCallback callback, int32_t, void* user)
    {
        if (Current().fails)
            return false;
        const Answer a = Current();
        // Only whole records are delivered: an answer of two and a half records makes two calls,
        // and the tail is dropped rather than read past its end.
        for (size_t at = 0; at + sizeof(SADP_DEVICE) <= a.size; at += sizeof(SADP_DEVICE))
        {
            // Copied out because the answer's bytes need not be aligned for the struct.
            SADP_DEVICE device;
            std::memcpy(&device, a.data + at, sizeof device);
            callback(&device, user);
        }
        return true;
    }

    bool SADP_Stop(void)
    {
        return true;
    }
    bool SADP_SetAutoRequestInterval(uint32_t)
    {
        return true;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitPlugin(2);
    // One login stands, so that alarm messages find the login they name.
    Dev_Login_Info info{};
    Kavo_LoginDevice("10.0.0.2", 8000, "admin", "admin", &info, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunInput(
        data, size,
        [](const Header& h)
        {
            if (!g_message)
                return;
            Fuzz::Reader in(Current().data, Current().size);
            HC_ALARMER alarmer{};
            alarmer.userIdValid = in.Take<uint8_t>() & 1;
            // An odd subType names the standing login; an even one takes the id from the input,
            // which shifts the fields after it by four bytes.
            alarmer.userId = (h.subType & 1) ? kSdkLogin : in.Take<int32_t>();
            // All bytes of the address come from the input, so it may have no terminating zero.
            const auto ip = in.Take<std::array<char, sizeof alarmer.deviceIp>>();
            std::memcpy(alarmer.deviceIp, ip.data(), sizeof alarmer.deviceIp);
            const int32_t command = (h.command & 1) ? HC_COMM_ALARM : HC_COMM_ALARM_V30;
            g_message(command, &alarmer, reinterpret_cast<const char*>(in.Data()),
                      static_cast<uint32_t>(in.Size()), g_messageUser);
        },
        "10.0.0.3", 8000);
}
