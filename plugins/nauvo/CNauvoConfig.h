// Configuration commands of the Nauvo plugin: translates the host's command numbers and blocks into
// NetSdkModule configuration numbers and blocks, and back. One object per call; it keeps no state of its
// own (the firmware gate per login lives in the manager).
#pragma once

#include <cstdint>

class SDKNetModuleConnect;

class CNauvoConfig
{
public:
    explicit CNauvoConfig(SDKNetModuleConnect* manager) : m_manager(manager) {}

    bool Get(int login, int command, int channel, const void* condition, void* out, int timeoutMs,
             int subType, bool raw);
    bool Set(int login, int command, int channel, const void* in, int subType, bool raw);

    // Host block sizes the caller must provide.
    static constexpr int kIpChannelBlockSize = 678660;
    static constexpr int kLinkageBlockSize = 283408;
    static constexpr int kScheduleBlockSize = 42888;
    static constexpr int kAccountBlockSize = 466708;

private:
    bool Read(int login, int cfg, int channel, void* buffer, int size, int timeoutMs,
              int* returned = nullptr);
    bool Write(int login, int cfg, int channel, const void* buffer, int size, int timeoutMs);
    bool ReadDeviceInfo(int login, uint8_t* info400, int timeoutMs);
    // Per-channel copy: channel -1 the whole block, 0..count-1 one entry at its own place.
    bool GetEntries(int login, int cfg, int channel, void* out, int entrySize, int count, int timeoutMs);
    bool SetEntries(int login, int cfg, int channel, const void* in, int entrySize, int count, int timeoutMs);

    bool GetChannelNames(int login, void* out);
    bool GetDeviceInfo(int login, void* out, int timeoutMs);
    bool GetUserList(int login, const void* condition, void* out, int timeoutMs);
    bool GetNetwork(int login, void* out, int timeoutMs);
    bool SetNetwork(int login, int channel, const void* in, int subType);
    bool GetChannelDisplay(int login, int channel, void* out, int timeoutMs);
    bool SetChannelDisplay(int login, int channel, const void* in);
    bool SetClock(int login);
    bool GetIpChannels(int login, int channel, void* out);
    bool SetIpChannels(int login, int channel, const void* in);
    bool SetChannelBlock50(int login, int channel, const void* in);
    bool GetSchedule(int login, int channel, void* out, int timeoutMs);
    bool SetSchedule(int login, int channel, const void* in);
    bool GetLinkage(int login, int channel, void* out, int timeoutMs, int subType);
    bool SetLinkage(int login, int channel, const void* in, int subType);
    bool GetCapabilities(int login, int channel, void* out);
    bool Block118(int login, bool set, void* buffer);
    bool GetAccounts(int login, void* out, int timeoutMs);
    bool SetAccountEntry(int login, int cfg, const void* in, bool user);
    bool SetUpgradeBlock(int login, int channel, const void* in);

    SDKNetModuleConnect* m_manager;
};
