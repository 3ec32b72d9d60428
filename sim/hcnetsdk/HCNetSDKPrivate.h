// Inner state of our HCNetSDK stand-in, shared by its source files: the handles it gave out and the
// helpers its calls have in common.
#pragma once

#include "HCNetSDK.h"

#include "SdkStub.h"
#include "SimHub.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hcnet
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

State& St();

extern std::atomic<uint32_t> g_lastError;

using sdkstub::Forced;
using sdkstub::Hub;
using sdkstub::Record;
using sdkstub::Text;

void CopyField(char* field, size_t size, const std::string& text);
int64_t FromTime(const HC_TIME& t);
HC_TIME ToTime(int64_t t);
uint8_t DvrType(simdev::DeviceKind kind);
uint8_t Count(int n);
// SDK channel number (analog from 1, IP from 33) to the simulator's 0-based index; -1 when none.
int SimChannel(int session, int sdkChannel);
int SessionOf(int userId);
bool RealOf(int realHandle, Real* out);
std::string AddressOf(int session);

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

} // namespace hcnet
