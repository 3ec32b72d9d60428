// Brontel manager: record search, playback, download with its progress worker, and LAN device search.
#include "SDKHIKConnect.h"

#include "BrontelLog.h"
#include "HCNetSDK.h"
#include "PluginText.h"
#include "PluginTime.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Counterpart of FromHcTime. Both go through PluginTime, so a change in how times convert reaches
// the search bounds, the playback spans and the times in the results together.
HC_TIME ToHcTime(int64_t t)
{
    const PluginDate6 d = PluginTime::ToDate6(t);
    return HC_TIME{d.year, d.month, d.day, d.hour, d.minute, d.second};
}

int64_t FromHcTime(const HC_TIME& t)
{
    return PluginTime::FromDate6(PluginDate6{t.year, t.month, t.day, t.hour, t.minute, t.second});
}

// Host record type to the SDK's file type.
uint32_t FileTypeOf(int recordType)
{
    // These numbers are the ones a search condition uses. RecordTypeOf numbers its results
    // differently, so a search for type 4 asks the SDK for file type 6 and its hits carry type 3.
    // Any type outside 1 to 4, including 0, searches all files.
    switch (recordType)
    {
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 0;
    case 4:
        return 6;
    default:
        return HC_FILE_ALL;
    }
}

// SDK file type back to the host's record type.
uint8_t RecordTypeOf(int fileType)
{
    switch (fileType)
    {
    case 0:
        return 0;
    case 1:
        return 2;
    case 3:
        return 1;
    case 6:
        return 3;
    default:
        // Marks an SDK file type that has no host equivalent, and 255 still fits the uint8_t field
        // of the result.
        return 255;
    }
}

// Sorts the SDK's device type number into the three host classes by range. For example, 28 gives
// NVR, 69 gives IPC, and 70 falls through to DVR, as does any unlisted number. The ranges do not
// overlap, so the order of the tests does not affect the result.
int DeviceClassOf(int deviceType)
{
    if (deviceType == 20 || (deviceType >= 27 && deviceType <= 29) ||
        (deviceType >= 2201 && deviceType <= 2206) || (deviceType >= 701 && deviceType <= 704))
        return KAVO_DEVTYPE_NVR;
    if (deviceType >= 30 && deviceType <= 69)
        return KAVO_DEVTYPE_IPC;
    return KAVO_DEVTYPE_DVR;
}

// The device's file name out of a host record (the field need not be terminated).
std::string FileNameOf(const Record_File_Info* file)
{
    // strnlen stops at the end of the field, so a name that fills it completely is taken whole
    // without reading past it.
    return std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName));
}

// Longest a record search waits on "still searching" answers before it reports what it has.
constexpr int kMaxBusyAnswers = 2000;

} // namespace

// Only hands the request to m_query. The search itself is RunQuery, the function m_query was
// constructed with, and its outcome goes back through m_query.Report.
int SDKHIKConnect::QueryRecordFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user)
{
    return m_query.Start(cond, callback, user);
}

// Runs one search from start to finish and reports once, whatever happens: count is -1 when the
// search could not be started, 0 when it started but found nothing, and otherwise the number of
// filled rows.
void SDKHIKConnect::RunQuery(const Record_Query_Cond& cond)
{
    int sdkLogin = -1;
    if (!m_pool.ToSdk(cond.login, CHandlePool::Login, &sdkLogin))
        sdkLogin = -1;
    const HC_TIME start = ToHcTime(cond.startTime);
    const HC_TIME end = ToHcTime(cond.endTime);
    bool known = false;
    int mapped = MapChannel(sdkLogin, cond.channel, &known);
    // Without a login record there is no channel layout to map with, so the zero-based host
    // channel is simply shifted by one: channel 0 becomes SDK channel 1.
    if (!known)
        mapped = cond.channel + 1;

    std::vector<Record_File_Info> results(kMaxQueryResults);
    memset(results.data(), 0, results.size() * sizeof(Record_File_Info));
    const int find = NET_DVR_FindFile(sdkLogin, mapped, FileTypeOf(cond.recordType), &start, &end);
    int count = -1;
    if (find < 0)
    {
        qCDebug(lcBrontel) << "record search failed, error" << NET_DVR_GetLastError();
    }
    else
    {
        count = 0;
        int busy = 0;
        // Stops at kMaxQueryResults because results has exactly that many rows; further matches
        // are not fetched.
        while (count < kMaxQueryResults)
        {
            HC_FIND_DATA data;
            memset(&data, 0, sizeof data);
            const int r = NET_DVR_FindNextFile_V30(find, &data);
            if (r == HC_ISFINDING)
            {
                // busy counts over the whole search and is not reset by a hit. With the 5 ms
                // sleep, 2000 such answers allow about 10 seconds of waiting in total, after which
                // the rows found so far are reported.
                if (++busy > kMaxBusyAnswers)
                    break;
                CMyThread::Msleep(5);
                continue;
            }
            // Any answer other than a found file or "still searching" ends the loop, be it the end
            // of the list or an error. Rows already collected are kept and reported.
            if (r != HC_FILE_SUCCESS)
                break;
            Record_File_Info& out = results[count++];
            out.deviceId = cond.deviceId;
            out.picture = 0;
            out.recordType = RecordTypeOf(data.fileType);
            out.channel = static_cast<uint8_t>(cond.channel); // the host's channel, before mapping
            out.startTime = static_cast<int32_t>(FromHcTime(data.start));
            out.endTime = static_cast<int32_t>(FromHcTime(data.end));
            // One byte longer than the SDK field and zeroed, so the name is terminated even when
            // the device fills the whole field.
            char name[sizeof data.fileName + 1] = {};
            memcpy(name, data.fileName, sizeof data.fileName);
            PluginText::CopyText(out.fileName, sizeof data.fileName, name);
            out.fileSize = static_cast<int32_t>(data.fileSize);
        }
    }
    m_query.Report(results.data(), count);
    NET_DVR_FindClose_V30(find);
}

// Returns the plugin's playback handle, or 0 on failure; SDK handles are tested with < 0 because 0
// is not treated as an error there. The file size is passed as the total, so SeekPlayBack expects
// a byte position for this playback.
int SDKHIKConnect::PlaybackByRecordFile(int login, const Record_File_Info* file,
                                        RealDataCallback dataCallback, void* user)
{
    int sdkLogin;
    if (!file || !m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return 0;
    const int sdkHandle = NET_DVR_PlayBackByName(sdkLogin, FileNameOf(file).c_str(), 0);
    if (sdkHandle < 0)
        return 0;
    return AdoptPlayback(sdkHandle, dataCallback, user, 0, static_cast<uint32_t>(file->fileSize), 0);
}

// The span in seconds becomes the total and start is remembered, which lets SeekPlayBack turn a
// time into a percentage. Both bounds are in the same time scale as the search results.
int SDKHIKConnect::PlaybackByTime(int login, int channel, int start, int end, RealDataCallback dataCallback,
                                  void* user)
{
    const HC_TIME from = ToHcTime(start);
    const HC_TIME to = ToHcTime(end);
    int sdkLogin;
    if (!m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return 0;
    bool known = false;
    const int mapped = MapChannel(sdkLogin, channel, &known);
    const int sdkHandle = NET_DVR_PlayBackByTime(sdkLogin, mapped, &from, &to, 0);
    if (sdkHandle < 0)
        return 0;
    return AdoptPlayback(sdkHandle, dataCallback, user, 1, static_cast<uint32_t>(end - start), start);
}

// Takes a playback the SDK has started into the plugin's handle pool and starts its data; a full
// pool stops it again.
int SDKHIKConnect::AdoptPlayback(int sdkHandle, RealDataCallback dataCallback, void* user, int mode,
                                 uint32_t total, int start)
{
    const int handle = m_pool.Allocate(CHandlePool::Playback, sdkHandle);
    if (!handle)
    {
        NET_DVR_StopPlayBack(sdkHandle);
        return 0;
    }
    {
        // The context must be stored before the data callback is set and play starts, since
        // PlaybackDataAdapter drops data for a handle it cannot find. Assigning a fresh
        // PlaybackContext clears whatever an earlier use of the same SDK handle number left
        // behind, such as its speed step.
        std::lock_guard<std::mutex> lock(m_contextMutex);
        PlaybackContext& ctx = m_playbacks[sdkHandle];
        ctx = PlaybackContext{};
        ctx.dataCallback = dataCallback;
        ctx.user = user;
        ctx.mode = mode;
        ctx.total = total;
        ctx.start = start;
        ctx.handle = handle;
    }
    NET_DVR_SetPlayDataCallBack_V40(sdkHandle, &SDKHIKConnect::PlaybackDataAdapter, this);
    NET_DVR_PlayBackControl_V40(sdkHandle, HC_PLAYSTART, nullptr, 0, nullptr, nullptr);
    return handle;
}

// Runs when the SDK delivers data. It copies what it needs under m_contextMutex and calls the host
// after releasing it, so the host's callback can call functions such as SeekPlayBack that take the
// same mutex.
void SDKHIKConnect::PlaybackDataAdapter(int32_t handle, uint32_t dataType, const uint8_t* buffer,
                                        uint32_t size, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    RealDataCallback callback = nullptr;
    void* cbUser = nullptr;
    int pluginHandle = 0;
    {
        std::lock_guard<std::mutex> lock(self->m_contextMutex);
        auto it = self->m_playbacks.find(handle);
        if (it == self->m_playbacks.end())
            return;
        callback = it->second.dataCallback;
        cbUser = it->second.user;
        pluginHandle = it->second.handle;
    }
    if (callback)
        callback(pluginHandle, static_cast<int>(dataType), reinterpret_cast<const char*>(buffer),
                 static_cast<int>(size), cbUser);
}

// Downloads share m_playbacks with playbacks and are told apart by the download flag, which
// RunProgress looks for. The total is 100 because progress is reported in percent. Returns the
// plugin's download handle, or 0 on failure.
int SDKHIKConnect::DownLoadByRecordFile(int login, const Record_File_Info* file, const char* targetPath,
                                        PlaybackPosCallback posCallback, void* user)
{
    int sdkLogin;
    if (!file || !targetPath || !m_pool.ToSdk(login, CHandlePool::Login, &sdkLogin))
        return 0;
    const int sdkHandle = NET_DVR_GetFileByName(sdkLogin, FileNameOf(file).c_str(), targetPath);
    if (sdkHandle < 0)
        return 0;
    const int handle = m_pool.Allocate(CHandlePool::Download, sdkHandle);
    if (!handle)
    {
        NET_DVR_StopGetFile(sdkHandle);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_contextMutex);
        PlaybackContext& ctx = m_playbacks[sdkHandle];
        ctx = PlaybackContext{};
        ctx.posCallback = posCallback;
        ctx.user = user;
        ctx.mode = 1;
        ctx.total = 100;
        ctx.handle = handle;
        ctx.download = true;
    }
    NET_DVR_PlayBackControl(sdkHandle, HC_PLAYSTART, 0, nullptr);
    // One worker polls every running download, so each one reports its progress.
    std::lock_guard<std::mutex> lock(m_contextMutex);
    // RunProgress clears this flag in the same locked section in which it finds nothing pending.
    // So either the running worker will still see the download stored above, or the flag is
    // already false and a worker is started here.
    if (!m_progressRunning)
    {
        // The thread object is reused, and QThread::start does nothing while the thread still
        // runs, so the old run has to end first. Waiting with m_contextMutex held is possible
        // because the worker no longer needs the mutex once it has cleared the flag.
        if (m_progressThread)
            m_progressThread->wait(QDeadlineTimer(5000)); // it has found nothing left and is only ending
        else
            m_progressThread = std::make_unique<CMyThread>();
        m_progressRunning = true;
        m_progressThread->SetThreadFunc(&SDKHIKConnect::ProgressWorker, this);
        m_progressThread->start(QThread::InheritPriority);
    }
    return handle;
}

int SDKHIKConnect::ProgressWorker(void* arg)
{
    static_cast<SDKHIKConnect*>(arg)->RunProgress();
    return 0;
}

// Polls about every 20 ms until no unfinished download is left, then ends; the next download
// starts it again. Each round collects the handles under the mutex but asks the SDK for positions
// without it, so other calls are not held up by the SDK.
void SDKHIKConnect::RunProgress()
{
    for (;;)
    {
        CMyThread::Msleep(20);
        std::vector<int> pending;
        {
            std::lock_guard<std::mutex> lock(m_contextMutex);
            for (const auto& p : m_playbacks)
                if (p.second.download && !p.second.finished)
                    pending.push_back(p.first);
            if (pending.empty())
            {
                m_progressRunning = false;
                return;
            }
        }
        for (int sdkHandle : pending)
        {
            const int pos = NET_DVR_GetDownloadPos(sdkHandle);
            if (pos < 0 || pos > 100)
                continue; // unreadable for now: polled again until it is stopped
            // Reported under the context mutex, so nothing reaches the host after its stop returned.
            std::lock_guard<std::mutex> lock(m_contextMutex);
            // Looked up again because StopDownLoad may have erased the entry since the handles
            // were collected.
            auto it = m_playbacks.find(sdkHandle);
            if (it == m_playbacks.end() || it->second.finished)
                continue;
            // A finished download keeps its entry until StopDownLoad, but is no longer polled, so
            // its end is reported only once.
            if (pos == 100)
                it->second.finished = true;
            // A position of 42 is reported as 42 of 100, while 100 is reported as -1, the end
            // mark. As m_contextMutex is held and is not recursive, the host's callback must not
            // call functions that lock it, such as StopDownLoad.
            if (it->second.posCallback)
                it->second.posCallback(it->second.handle, 100, pos == 100 ? -1 : pos, it->second.user);
        }
    }
}

// The SDK is only told "faster" or "slower", so the requested speed is compared with the last one.
// Mode 1 with level 2 gives step 12, which is above the initial 0 and sends one PLAYFAST; level 1
// afterwards gives 11 and sends one PLAYSLOW. Each call sends at most one command however far
// apart the steps are, and an equal step sends none and returns true.
bool SDKHIKConnect::PlaybackControl(int handle, int mode, int level)
{
    int sdkHandle;
    if (!m_pool.ToSdk(handle, CHandlePool::Playback, &sdkHandle))
        return false;
    const int step = mode * 10 + level;
    int last = 0;
    {
        std::lock_guard<std::mutex> lock(m_contextMutex);
        auto it = m_playbacks.find(sdkHandle);
        if (it == m_playbacks.end())
            return false;
        last = it->second.hasStep ? it->second.lastStep : 0; // a playback starts at the normal speed
    }
    bool ok = true;
    if (step > last)
        ok = NET_DVR_PlayBackControl(sdkHandle, HC_PLAYFAST, 0, nullptr);
    else if (step < last)
        ok = NET_DVR_PlayBackControl(sdkHandle, HC_PLAYSLOW, 0, nullptr);
    // The mutex was released during the SDK call, so the playback may have been stopped meanwhile
    // and is looked up again rather than reusing the earlier iterator.
    std::lock_guard<std::mutex> lock(m_contextMutex);
    auto it = m_playbacks.find(sdkHandle);
    if (it != m_playbacks.end())
    {
        it->second.hasStep = true;
        it->second.lastStep = step;
    }
    return ok;
}

bool SDKHIKConnect::PausePlayback(int handle, bool pause)
{
    int sdkHandle;
    if (!m_pool.ToSdk(handle, CHandlePool::Playback, &sdkHandle))
        return false;
    return NET_DVR_PlayBackControl_V40(sdkHandle, pause ? HC_PLAYPAUSE : HC_PLAYRESTART, nullptr, 0, nullptr,
                                       nullptr);
}

// The SDK is stopped first, without the mutex, because PlaybackDataAdapter may need it to finish.
// If the SDK refuses, the context and the handle stay valid and the host can try again. The plugin
// handle is released last, once nothing refers to it any more.
bool SDKHIKConnect::StopPlayback(int handle)
{
    int sdkHandle;
    if (!m_pool.ToSdk(handle, CHandlePool::Playback, &sdkHandle))
        return false;
    if (!NET_DVR_StopPlayBack(sdkHandle))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_contextMutex);
        m_playbacks.erase(sdkHandle);
    }
    m_pool.Release(handle);
    return true;
}

bool SDKHIKConnect::StopDownLoad(int handle)
{
    int sdkHandle;
    if (!m_pool.ToSdk(handle, CHandlePool::Download, &sdkHandle))
        return false;
    if (!NET_DVR_StopGetFile(sdkHandle))
        return false;
    {
        // Waits for a progress callback in progress; once the entry is gone, RunProgress finds
        // nothing to report for this handle.
        std::lock_guard<std::mutex> lock(m_contextMutex);
        m_playbacks.erase(sdkHandle);
    }
    m_pool.Release(handle);
    return true;
}

// A playback by time takes only timePos and a playback by file only bytePos; -1 marks the one not
// given, and the wrong kind returns false.
bool SDKHIKConnect::SeekPlayBack(int handle, int timePos, int bytePos)
{
    int sdkHandle;
    if (!m_pool.ToSdk(handle, CHandlePool::Playback, &sdkHandle))
        return false;
    if ((timePos == -1) == (bytePos == -1))
        return false; // exactly one of the two positions is given
    int64_t position = 0;
    int64_t total = 0;
    {
        std::lock_guard<std::mutex> lock(m_contextMutex);
        auto it = m_playbacks.find(sdkHandle);
        if (it == m_playbacks.end())
            return false;
        const PlaybackContext& ctx = it->second;
        total = ctx.total;
        if (ctx.mode == 1)
        {
            if (timePos == -1)
                return false;
            // A time inside the span counts from its start; a smaller value is already an offset.
            position = timePos >= ctx.start && ctx.start > 0 ? int64_t(timePos) - ctx.start : timePos;
        }
        else
        {
            if (bytePos == -1)
                return false;
            position = bytePos;
        }
    }
    // Also keeps the division below from dividing by zero when the file size or span is 0.
    if (total <= 0 || position < 0)
        return false;
    // The SDK takes the position in percent.
    const auto percent = static_cast<uint32_t>(std::min<int64_t>(100, position * 100 / total));
    return NET_DVR_PlayBackControl(sdkHandle, HC_PLAYSETPOS, percent, nullptr);
}

// Blocks for the whole timeout, limited to 60 seconds, while DiscoveryCallback fills
// m_searchTable. count is only written, not read as a capacity, so out must have room for
// KAVO_SEARCH_MAX entries. If stopping fails, the devices found are still copied out although the
// result is false.
bool SDKHIKConnect::SearchDevice(Search_Dev_Info* out, int* count, int timeoutMs)
{
    if (!out || !count)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_searchMutex);
        memset(m_searchTable, 0, sizeof m_searchTable);
        m_searchCount = 0;
    }
    if (!SADP_Start_V30(&SDKHIKConnect::DiscoveryCallback, 0, this))
    {
        *count = 0;
        return false;
    }
    SADP_SetAutoRequestInterval(15);
    CMyThread::Msleep(static_cast<unsigned long>(std::clamp(timeoutMs, 0, 60000)));
    qCDebug(lcBrontel, "SADP_Stop--before\n");
    const bool stopped = SADP_Stop();
    if (!stopped)
        qCDebug(lcBrontel, "SADP_Stop---error\n");
    std::lock_guard<std::mutex> lock(m_searchMutex);
    const int n = std::clamp(m_searchCount, 0, KAVO_SEARCH_MAX);
    memcpy(out, m_searchTable, static_cast<size_t>(n) * sizeof(Search_Dev_Info));
    *count = n;
    return stopped;
}

// Adds one row per call until the table is full; later devices are dropped, and repeated reports
// of one device are not merged.
void SDKHIKConnect::DiscoveryCallback(const SADP_DEVICE* device, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    if (!self || !device)
        return;
    std::lock_guard<std::mutex> lock(self->m_searchMutex);
    if (self->m_searchCount >= KAVO_SEARCH_MAX)
        return;
    Search_Dev_Info& d = self->m_searchTable[self->m_searchCount++];
    memset(&d, 0, sizeof d);
    // Each device field is copied into this zeroed buffer first, so it is terminated even if the
    // device filled it. The buffer must stay larger than every field copied through it.
    char text[32];
    memset(text, 0, sizeof text);
    memcpy(text, device->description, sizeof device->description);
    PluginText::CopyText(d.name, sizeof device->description, text);
    memset(text, 0, sizeof text);
    memcpy(text, device->ipv4, sizeof device->ipv4);
    PluginText::CopyText(d.ip, 16, text);
    memset(text, 0, sizeof text);
    memcpy(text, device->mask, sizeof device->mask);
    // d.ip holds two texts: the address in its first 16 bytes and the subnet mask in the next 16.
    PluginText::CopyText(d.ip + 16, 16, text);
    PluginText::CopyText(d.user, sizeof d.user, "admin");
    // No password is proposed: a found device's password is the operator's to enter.
    d.port = device->port;
    memset(text, 0, sizeof text);
    memcpy(text, device->mac, sizeof device->mac);
    PluginText::CopyText(d.mac, sizeof device->mac, text);
    d.devClass = DeviceClassOf(device->deviceType);
    d.fac = self->m_fac;
}
