// Record search, playback and download of the Nauvo manager.
#include "NauvoLog.h"
#include "NetSdkModule.h"
#include "PluginText.h"
#include "PluginTime.h"
#include "SDKNetModuleConnect.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The bytes are copied straight across, so this relies on PluginDate6 and NETSDK_TIME6 holding the
// same fields in the same order and size. A field added to one has to be added to the other.
NETSDK_TIME6 ToSdk6(int64_t t)
{
    const PluginDate6 d = PluginTime::ToDate6(t);
    NETSDK_TIME6 out;
    memcpy(&out, &d, sizeof out);
    return out;
}

NETSDK_TIME7 ToSdk7(int64_t t)
{
    const PluginDate7 d = PluginTime::ToDate7(t);
    NETSDK_TIME7 out;
    memcpy(&out, &d, sizeof out);
    return out;
}

// Found files carry the seven-part time while a search condition takes the six-part one, which is
// why both forms are converted here.
int64_t FromSdk7(const NETSDK_TIME7& t)
{
    PluginDate7 d;
    memcpy(&d, &t, sizeof d);
    return PluginTime::FromDate7(d);
}

// The condition is cleared before its fields are set, so whatever is not filled in here reaches
// the SDK as zero.
NETSDK_TIME_COND TimeCondition(int channel, int recordType, int64_t start, int64_t end)
{
    NETSDK_TIME_COND c;
    memset(&c, 0, sizeof c);
    c.channel = channel;
    c.recordType = recordType;
    c.start = ToSdk6(start);
    c.end = ToSdk6(end);
    return c;
}

// The SDK file record for a host record; `nameBytes` is how much of the name is taken.
NETSDK_FILE_INFO FileRecord(const Record_File_Info& file, bool wholeName)
{
    NETSDK_FILE_INFO f;
    memset(&f, 0, sizeof f);
    f.channel = file.channel;
    f.fileSize = file.fileSize;
    // The whole-name copy takes the raw bytes, including those after a terminator, and needs the
    // host's field to be at least as long as the SDK's. The other branch stops at the first
    // terminator or at the end of the host's field, so a name that fills the field is still read
    // within bounds.
    if (wholeName)
        memcpy(f.fileName, file.fileName, sizeof f.fileName);
    else
        PluginText::CopyText(
            f.fileName, sizeof f.fileName,
            std::string(file.fileName, strnlen(file.fileName, sizeof file.fileName)).c_str());
    f.start = ToSdk7(file.startTime);
    f.end = ToSdk7(file.endTime);
    return f;
}

} // namespace

// Returns at once: 0 means the search was started and its result comes through `callback` on the
// worker thread, -1 means no condition was given or another search is still running.
int SDKNetModuleConnect::QueryRecordFile(const Record_Query_Cond* cond, RecordQueryCallback callback,
                                         void* user)
{
    if (!cond)
        return -1;
    // Copied here because the worker runs on after this call has returned, when the caller's
    // structure may be gone.
    const Record_Query_Cond copy = *cond;
    std::lock_guard<std::mutex> lock(m_queryMutex);
    if (m_queryBusy.load())
        return -1;
    // The previous worker may still be inside the host's callback: keep its thread until it ends.
    std::erase_if(m_finishedThreads, [](const std::unique_ptr<CMyThread>& t) { return t->isFinished(); });
    if (m_queryThread)
        m_finishedThreads.push_back(std::move(m_queryThread));
    // The worker locks the same mutex before it reads these members, so it sees the complete set
    // even if its thread starts running before this call returns.
    m_queryBusy = true;
    m_queryCallback = callback;
    m_queryUser = user;
    m_queryCond = copy;
    m_queryThread = std::make_unique<CMyThread>();
    m_queryThread->SetThreadFunc(&SDKNetModuleConnect::QueryWorker, this);
    m_queryThread->start(QThread::InheritPriority);
    return 0;
}

int SDKNetModuleConnect::QueryWorker(void* arg)
{
    auto* self = static_cast<SDKNetModuleConnect*>(arg);
    if (!self)
        return 0;
    Record_Query_Cond cond;
    {
        std::lock_guard<std::mutex> lock(self->m_queryMutex);
        cond = self->m_queryCond;
    }
    self->RunQuery(cond);
    return 0;
}

// Collects the files page by page and reports them in one callback. A count of -1 tells the host
// that not even the first page could be fetched, 0 that the device answered but nothing matched.
void SDKNetModuleConnect::RunQuery(const Record_Query_Cond& cond)
{
    RecordQueryCallback callback;
    void* user;
    {
        // Kept in locals because a search started from inside the callback overwrites the members
        // while this one is still using its own.
        std::lock_guard<std::mutex> lock(m_queryMutex);
        callback = m_queryCallback;
        user = m_queryUser;
    }
    if (!callback)
    {
        // Without this reset every later search would be refused as busy.
        m_queryBusy = false;
        return;
    }
    // The caller's maximum sizes the result array: bounded so a wild value cannot exhaust memory.
    const int maximum = std::clamp(cond.maxCount, 0, kMaxQueryResults);
    std::vector<NETSDK_FILE_INFO> page(NETSDK_FILES_PER_PAGE);
    // At least one element is allocated, so the callback gets a real pointer even when the maximum
    // is 0.
    std::vector<Record_File_Info> results(static_cast<size_t>(std::max(maximum, 1)));
    memset(results.data(), 0, results.size() * sizeof(Record_File_Info));

    NETSDK_TIME_COND timeCond = TimeCondition(cond.channel, cond.recordType, cond.startTime, cond.endTime);
    int count = -1;
    int64_t lastEnd = 0;
    while (count < maximum)
    {
        memset(page.data(), 0, page.size() * sizeof(NETSDK_FILE_INFO));
        int returned = 0;
        if (NET_SDK_FindFile(cond.login, &timeCond, page.data(),
                             static_cast<int>(page.size() * sizeof(NETSDK_FILE_INFO)), &returned, 5000) <= 0)
            break;
        // The first page that arrives turns "failed" into "empty". A later page that fails just
        // ends the loop and keeps what was found so far.
        if (count == -1)
            count = 0;
        returned = std::clamp(returned, 0, NETSDK_FILES_PER_PAGE);
        for (int i = 0; i < returned && count < maximum; ++i)
        {
            const NETSDK_FILE_INFO& f = page[static_cast<size_t>(i)];
            const int64_t start = FromSdk7(f.start);
            const int64_t end = FromSdk7(f.end);
            // Set before the filters below, so that skipped files also move the next page's start
            // forward.
            lastEnd = end;
            // Times of day decide whether a file ran past midnight: 23:50:00 is 85800 and 00:10:00
            // is 600, so the end is smaller than the start. Such a file is kept only if its end
            // date is later, and is then reported as ending where the search ends.
            const int startSecs = f.start.hour * 3600 + f.start.minute * 60 + f.start.second;
            const int endSecs = f.end.hour * 3600 + f.end.minute * 60 + f.end.second;
            // Packs a date into one number that sorts by year, month and day; month 3 and day 5
            // contribute 305.
            const auto dateKey = [](const NETSDK_TIME7& t) { return (t.year * 100 + t.month) * 100 + t.day; };
            int64_t resultEnd;
            if (endSecs >= startSecs)
            {
                if (static_cast<uint32_t>(end) <= static_cast<uint32_t>(cond.startTime))
                    continue;
                resultEnd = end;
            }
            else if (dateKey(f.end) > dateKey(f.start))
            {
                resultEnd = cond.endTime;
            }
            else
            {
                // A skipped file leaves `count` alone, so the next one takes the same result slot.
                continue;
            }
            Record_File_Info& r = results[static_cast<size_t>(count)];
            r.channel = static_cast<uint8_t>(f.channel & 0xFF);
            r.recordType = static_cast<uint8_t>(cond.recordType & 0xFF);
            r.deviceId = cond.deviceId;
            r.picture = cond.recordType >= 10 ? 1 : 0;
            PluginText::CopyText(r.fileName, sizeof r.fileName,
                                 std::string(f.fileName, strnlen(f.fileName, sizeof f.fileName)).c_str());
            r.startTime = static_cast<int32_t>(start);
            r.endTime = static_cast<int32_t>(resultEnd);
            r.fileSize = f.fileSize;
            ++count;
        }
        // A page that is not full is the last one.
        if (returned < NETSDK_FILES_PER_PAGE)
            break;
        if (lastEnd > cond.endTime)
            break;
        // The search condition has no page number, so the next page is asked for by time: if the
        // last file ended at second 1000, it starts at 1001. This takes the last entry of a page
        // as its latest.
        timeCond.start = ToSdk6(lastEnd + 1);
    }
    // Idle from here on: the host may start its next query from inside the callback.
    m_queryBusy = false;
    // The array lives only until the callback returns; a host that needs the records longer has to
    // copy them.
    callback(results.data(), count, user);
}

int SDKNetModuleConnect::PlaybackByRecordFile(int login, const Record_File_Info* file,
                                              PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                              void* user)
{
    if (!file)
        return 0;
    const NETSDK_FILE_INFO f = FileRecord(*file, false);
    return NET_SDK_PlayBackByFile(login, &f, posCallback, dataCallback, user);
}

int SDKNetModuleConnect::DownLoadByRecordFile(int login, const Record_File_Info* file, const char* targetPath,
                                              PlaybackPosCallback posCallback, void* user)
{
    if (!file || !targetPath)
        return 0;
    const NETSDK_FILE_INFO f = FileRecord(*file, true);
    return NET_SDK_DownloadByFile(login, &f, targetPath, posCallback, user);
}

int SDKNetModuleConnect::PlaybackByTime(int login, int channel, int start, int end,
                                        PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                        void* user)
{
    const NETSDK_TIME_COND c = TimeCondition(channel, 0, start, end);
    // The same `user` is given twice, once for each callback.
    return NET_SDK_PlayBackByTime(login, &c, dataCallback, user, posCallback, user);
}

int SDKNetModuleConnect::DownLoadByTime(int login, int channel, int start, int end, int recordType,
                                        const char* targetPath, bool flag, PlaybackPosCallback posCallback,
                                        void* user, int last)
{
    if (!targetPath)
        return 0;
    const NETSDK_TIME_COND c = TimeCondition(channel, recordType, start, end);
    return NET_SDK_DownloadByTime(login, &c, targetPath, flag ? 1 : 0, posCallback, user, last);
}

bool SDKNetModuleConnect::PlaybackControl(int handle, int mode, int level)
{
    return NET_SDK_PlayBackControl(handle, mode == 1 ? 3 : 4, level);
}

bool SDKNetModuleConnect::PausePlayback(int handle, bool pause)
{
    return NET_SDK_PlayBackControl(handle, pause ? 0 : 1, 0);
}

// One of the two positions has to be -1, meaning not given, and the other goes out with command 2.
// If both are given, nothing is sent and the result is false.
bool SDKNetModuleConnect::SeekPlayBack(int handle, int timePos, int bytePos)
{
    if (bytePos == -1)
        return NET_SDK_PlayBackControl(handle, 2, timePos);
    if (timePos == -1)
        return NET_SDK_PlayBackControl(handle, 2, bytePos);
    return false;
}

bool SDKNetModuleConnect::StopPlayback(int handle)
{
    return NET_SDK_StopPlayBack(handle);
}

bool SDKNetModuleConnect::StopDownLoad(int handle)
{
    return NET_SDK_StopDownload(handle);
}
