// Quillon manager: record search (file search or paged configuration reads), playback, download through
// the file writers with its watchdog, and the playback controls.
#include "SDKModelConnect.h"

#include "CAVIConver.h"
#include "CFileNoConvert.h"
#include "PluginText.h"
#include "PluginTime.h"
#include "QuillonFileName.h"
#include "QuillonLog.h"
#include "libmodel.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The steady clock does not jump when the system time is set. Only the difference between two
// readings means anything, which is how WatchdogWorker uses it; the value is not a date.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LM_TIME ToLmTime(int64_t t)
{
    const PluginDate6 d = PluginTime::ToDate6(t);
    return LM_TIME{d.year, d.month, d.day, d.hour, d.minute, d.second};
}

int64_t FromLmTime(const LM_TIME& t)
{
    return PluginTime::FromDate6(PluginDate6{t.year, t.month, t.day, t.hour, t.minute, t.second});
}

// The eight-int date of the record pages: year, month, day, 0, hour, minute, second, 0.
void PutTime8(uint8_t* p, int64_t t)
{
    const PluginDate6 d = PluginTime::ToDate6(t);
    const int32_t v[8] = {d.year, d.month, d.day, 0, d.hour, d.minute, d.second, 0};
    memcpy(p, v, sizeof v);
}

// Reads back what PutTime8 writes. Elements 3 and 7, written as 0 there, are skipped, so the hour
// comes from v[4]. The copy into a local array avoids reading integers through a byte pointer that
// need not be aligned.
int64_t FromTime8(const uint8_t* p)
{
    int32_t v[8];
    memcpy(v, p, sizeof v);
    return PluginTime::FromDate6(PluginDate6{v[0], v[1], v[2], v[4], v[5], v[6]});
}

// The library's file record for a host record (the values the search kept in the plugin's area).
LM_FILE_RECORD FileRecordOf(const Record_File_Info& file)
{
    LM_FILE_RECORD r;
    memset(&r, 0, sizeof r);
    r.channel = file.channel;
    // One byte longer than the field and zero-filled, so the name is terminated even when it
    // occupies the whole field.
    char name[sizeof r.fileName + 1] = {};
    memcpy(name, file.fileName, sizeof r.fileName);
    PluginText::CopyText(r.fileName, sizeof r.fileName, name);
    r.sizeKiB = static_cast<uint32_t>(file.fileSize);
    r.start = ToLmTime(file.startTime);
    r.end = ToLmTime(file.endTime);
    // The indices must match those QueryByFiles stores: 1, 2 and 3 hold value188, value196 and
    // value200.
    r.value188 = file.pluginData[1];
    r.value196 = file.pluginData[2];
    r.value200 = file.pluginData[3];
    r.recordType = file.recordType;
    return r;
}

// The download's stream goes to its writer in the recording-file form.
void FeedWriter(CDecodeConvert* writer, int dataType, const char* buffer, int size)
{
    // Header and payload reach the writer in one contiguous buffer: 1000 bytes of data become
    // sizeof(Kavo_Block_Header) + 1000. The size must not be negative, which StreamDataAdapter
    // checks; a size of 0 gives a block that is only a header.
    std::vector<char> block(sizeof(Kavo_Block_Header) + static_cast<size_t>(size));
    const Kavo_Block_Header header{dataType, size};
    memcpy(block.data(), &header, sizeof header);
    memcpy(block.data() + sizeof header, buffer, static_cast<size_t>(size));
    int written = 0;
    writer->inputData(block.data(), static_cast<int>(block.size()), &written);
}

} // namespace

bool SDKModelConnect::ParseFileName(const char* name, Record_File_Info* out)
{
    return QuillonFileName::Parse(name, out);
}

int SDKModelConnect::QueryRecordFile(const Record_Query_Cond* cond, RecordQueryCallback callback, void* user)
{
    return m_query.Start(cond, callback, user);
}

// Picture searches with secondFlag set read the paged configuration, the others use the file
// search. Both give -1 when the search could not be made and 0 when it found nothing, and that
// count is passed on to m_query as it is.
void SDKModelConnect::RunQuery(const Record_Query_Cond& cond)
{
    if (!m_query.HasCallback())
        return; // nobody to hand results to: the device is not asked
    // A negative maxCount becomes 0. The vector still gets one element, so results.data() points
    // to real memory when max is 0.
    const int max = std::clamp(cond.maxCount, 0, kMaxQueryResults);
    std::vector<Record_File_Info> results(static_cast<size_t>(std::max(max, 1)));
    memset(results.data(), 0, results.size() * sizeof(Record_File_Info));
    const bool paged = cond.picture != 0 && cond.secondFlag != 0;
    const int count =
        paged ? QueryByPages(cond, results.data(), max) : QueryByFiles(cond, results.data(), max);
    m_query.Report(results.data(), count);
}

// Stores records until max is reached or LM_FindNextFile returns 0 or less. Once the find has
// started there is a single way out, so that LM_FindFileClose is reached.
int SDKModelConnect::QueryByFiles(const Record_Query_Cond& cond, Record_File_Info* results, int max)
{
    const LM_TIME start = ToLmTime(cond.startTime);
    const LM_TIME end = ToLmTime(cond.endTime);
    const int fileType = cond.picture ? 9 : cond.recordType;
    const int find = LM_FindFileStart(cond.login, cond.channel, fileType, 0, &start, &end, 0, 4000);
    if (find == 0)
        return -1;
    int n = 0;
    while (n < max)
    {
        LM_FILE_RECORD file;
        memset(&file, 0, sizeof file);
        if (LM_FindNextFile(find, &file) <= 0)
            break;
        Record_File_Info& r = results[n++];
        r.deviceId = cond.deviceId;
        r.local = 0;
        r.picture = cond.picture;
        r.recordType = file.recordType;
        r.channel = static_cast<uint8_t>(file.channel);
        r.startTime = static_cast<int32_t>(FromLmTime(file.start));
        r.endTime = static_cast<int32_t>(FromLmTime(file.end));
        char name[sizeof file.fileName + 1] = {};
        memcpy(name, file.fileName, sizeof file.fileName);
        PluginText::CopyText(r.fileName, sizeof file.fileName, name);
        r.fileSize = static_cast<int32_t>(file.sizeKiB);
        r.pluginData[0] = file.value184;
        r.pluginData[1] = file.value188;
        r.pluginData[2] = file.value196;
        r.pluginData[3] = file.value200;
    }
    LM_FindFileClose(find);
    return n;
}

// Moves the start time in the condition forward after each full page. A failed read gives -1 on
// the first page; on a later page the entries gathered so far are the result. With max 0 the
// device is not asked.
int SDKModelConnect::QueryByPages(const Record_Query_Cond& cond, Record_File_Info* results, int max)
{
    constexpr int kPageBytes = LM_PAGE_ENTRIES * LM_PAGE_ENTRY_SIZE;
    uint8_t condition[LM_PAGE_ENTRY_SIZE];
    memset(condition, 0, sizeof condition);
    condition[0] = 1;
    condition[1] = static_cast<uint8_t>(cond.recordType);
    condition[2] = static_cast<uint8_t>(cond.channel);
    // The two dates lie next to each other: eight 4-byte integers take 32 bytes, so the start is
    // at 4..35 and the end at 36..67. Only the start is rewritten between pages.
    PutTime8(condition + 4, cond.startTime);
    PutTime8(condition + 36, cond.endTime);
    std::vector<uint8_t> page(kPageBytes);
    int n = 0;
    bool first = true;
    while (n < max)
    {
        std::fill(page.begin(), page.end(), 0);
        int32_t returned = 0;
        if (LM_GetConfig(cond.login, LM_CMD_RECORD_PAGE, -1, page.data(), kPageBytes, &returned, 1000,
                         condition, sizeof condition) <= 0)
            return first ? -1 : n; // a search that never got a page failed
        first = false;
        // returned is a byte count. It is turned into whole entries and held to one page, so that
        // the loop below stays inside the buffer.
        const int entries = std::clamp(returned / LM_PAGE_ENTRY_SIZE, 0, LM_PAGE_ENTRIES);
        for (int i = 0; i < entries && n < max; ++i)
        {
            const uint8_t* entry = page.data() + i * LM_PAGE_ENTRY_SIZE;
            char name[LM_PAGE_ENTRY_SIZE - LM_PAGE_ENTRY_NAME + 1] = {};
            memcpy(name, entry + LM_PAGE_ENTRY_NAME, LM_PAGE_ENTRY_SIZE - LM_PAGE_ENTRY_NAME);
            Record_File_Info& r = results[n++];
            ParseFileName(name, &r);
            // Set after ParseFileName, which fills the same record, so that these fields come from
            // the query.
            r.deviceId = cond.deviceId;
            r.local = 0;
            r.picture = cond.picture;
            r.channel = static_cast<uint8_t>(cond.channel);
        }
        // A page that is not full is the last one. The step below relies on this, because it reads
        // the end time from the page's last slot, which is filled only on a full page.
        if (n >= max || entries < LM_PAGE_ENTRIES)
            break;
        // The next page starts one second after the end of this page's last entry.
        const int64_t next =
            FromTime8(page.data() + (LM_PAGE_ENTRIES - 1) * LM_PAGE_ENTRY_SIZE + LM_PAGE_ENTRY_END) + 1;
        PutTime8(condition + 4, next);
    }
    return n;
}

// The shared pointer keeps the context alive for the caller even if RemoveContext runs meanwhile.
// Null for a handle that is not in m_streams, such as that of a picture download.
std::shared_ptr<SDKModelConnect::StreamContext> SDKModelConnect::FindContext(int handle)
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    auto it = m_streams.find(handle);
    return it == m_streams.end() ? nullptr : it->second;
}

// The body runs under ctx->mutex, so the writer cannot be closed in the middle of a block. For the
// same reason a host callback must not stop its own stream from inside, as RemoveContext takes
// that mutex.
void SDKModelConnect::StreamDataAdapter(int32_t handle, int32_t dataType, const char* buffer, int32_t size,
                                        void* user)
{
    auto* ctx = static_cast<StreamContext*>(user);
    if (!ctx || !buffer || size < 0)
        return;
    std::lock_guard<std::mutex> lock(ctx->mutex);
    if (ctx->finished)
        return;
    // The total is whole KiB, so the count is capped by it: with a total of 3072, two blocks of
    // 2000 bytes give 2000 and then 3072, not 4000.
    ctx->position = std::min<uint32_t>(ctx->position + static_cast<uint32_t>(size), ctx->total);
    if (ctx->writerOpen && ctx->writer)
    {
        FeedWriter(ctx->writer.get(), dataType, buffer, size);
        ctx->lastDataMs = NowMs();
    }
    if (ctx->dataCallback)
        ctx->dataCallback(ctx->handle, dataType, buffer, size, ctx->user);
    // A playback has no total to measure against: a report of 0 of 0 would only make the host divide by
    // zero, so only downloads report their progress here.
    if (ctx->posCallback && ctx->total > 0)
        ctx->posCallback(ctx->handle, static_cast<int>(ctx->total), static_cast<int>(ctx->position),
                         ctx->user);
}

void SDKModelConnect::PositionAdapter(int32_t, int32_t, int32_t position, void* user)
{
    // The library's own position reports are not passed on; its end of stream finishes a download.
    auto* ctx = static_cast<StreamContext*>(user);
    if (!ctx || position != -1)
        return;
    std::lock_guard<std::mutex> lock(ctx->mutex);
    if (ctx->download)
        FinishLocked(ctx);
}

// The caller must hold ctx->mutex. Either the library's end of stream or the watchdog may come
// first; the flag makes the second call return, so the host gets one -1. The file is closed before
// that report.
void SDKModelConnect::FinishLocked(StreamContext* ctx)
{
    if (ctx->finished)
        return;
    ctx->finished = true;
    if (ctx->writer && ctx->writerOpen)
    {
        ctx->writer->close();
        ctx->writerOpen = false;
    }
    if (ctx->posCallback)
        ctx->posCallback(ctx->handle, static_cast<int>(ctx->total), -1, ctx->user);
}

// The mutex is held except while wait_for sleeps. The thread wakes about once a second, or at once
// when RemoveContext notifies it. After FinishLocked it goes on ticking and leaves only when
// watchdogRunning is false.
int SDKModelConnect::WatchdogWorker(void* arg)
{
    auto* ctx = static_cast<StreamContext*>(arg);
    std::unique_lock<std::mutex> lock(ctx->mutex);
    while (ctx->watchdogRunning)
    {
        ctx->wake.wait_for(lock, std::chrono::milliseconds(1000));
        if (!ctx->watchdogRunning)
            break;
        const int64_t now = NowMs();
        if (ctx->referenceMs == 0)
            ctx->referenceMs = now;
        // referenceMs is the time of the last check, so the silence is compared with kStallMs once
        // per kStallCheckMs and not on each tick.
        if (now - ctx->referenceMs > kStallCheckMs)
        {
            // A download the device stopped feeding is over: close the file and say so.
            if (now - ctx->lastDataMs > kStallMs)
                FinishLocked(ctx);
            ctx->referenceMs = now;
        }
    }
    return 0;
}

// Closes the writer without FinishLocked, so the host gets no -1 when it stops a stream itself.
// False means the handle was not in the map.
bool SDKModelConnect::RemoveContext(int handle)
{
    std::shared_ptr<StreamContext> ctx;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_streams.find(handle);
        if (it == m_streams.end())
            return false;
        ctx = it->second;
        m_streams.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->watchdogRunning = false;
        if (ctx->writer && ctx->writerOpen)
        {
            ctx->writer->close();
            ctx->writerOpen = false;
        }
    }
    ctx->wake.notify_all();
    // Waited for outside ctx->mutex, because the worker needs that mutex to return from its sleep
    // and see watchdogRunning false. Playbacks have no watchdog.
    if (ctx->watchdog)
        ctx->watchdog->wait(QDeadlineTimer(5000));
    return true;
}

int SDKModelConnect::PlaybackByRecordFile(int login, const Record_File_Info* file,
                                          PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                          void* user)
{
    if (!file)
        return 0;
    const LM_FILE_RECORD record = FileRecordOf(*file);
    auto ctx = std::make_shared<StreamContext>();
    ctx->dataCallback = dataCallback;
    ctx->posCallback = posCallback;
    ctx->user = user;
    std::lock_guard<std::mutex> live(m_liveMutex); // the handle is entered before another start can reuse it
    const int handle = LM_PlayBackByFile(login, &record, 0, &SDKModelConnect::PositionAdapter, ctx.get(),
                                         &SDKModelConnect::StreamDataAdapter, ctx.get());
    if (handle == 0)
        return 0;
    {
        // The adapters may run before the start call has returned, so the handle is written under
        // the mutex they take. It is released before m_streamMutex is taken; the two are not held
        // together.
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->handle = handle;
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    m_streams[handle] = ctx;
    return handle;
}

int SDKModelConnect::PlaybackByTime(int login, int channel, int start, int end,
                                    PlaybackPosCallback posCallback, RealDataCallback dataCallback,
                                    void* user)
{
    const LM_TIME from = ToLmTime(start);
    const LM_TIME to = ToLmTime(end);
    auto ctx = std::make_shared<StreamContext>();
    ctx->dataCallback = dataCallback;
    ctx->posCallback = posCallback;
    ctx->user = user;
    std::lock_guard<std::mutex> live(m_liveMutex);
    const int handle = LM_PlayBackByTime(login, channel, &from, &to, 0, &SDKModelConnect::PositionAdapter,
                                         ctx.get(), &SDKModelConnect::StreamDataAdapter, ctx.get(), 0);
    if (handle == 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->handle = handle;
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    m_streams[handle] = ctx;
    return handle;
}

// Returns 0 on failure. A picture goes to the library's own download and gets no StreamContext. A
// recording is played back instead, and StreamDataAdapter hands its blocks to the writer.
int SDKModelConnect::DownLoadByRecordFile(int login, const Record_File_Info* file, const char* targetPath,
                                          PlaybackPosCallback posCallback, void* user)
{
    if (!file)
        return 0;
    const LM_FILE_RECORD record = FileRecordOf(*file);
    if (file->picture)
        return LM_DownloadFile(login, &record, targetPath, reinterpret_cast<LM_PosCallback>(posCallback),
                               user);
    if (!targetPath || !*targetPath)
        return 0;

    // The writer is open before the first block can arrive.
    auto ctx = std::make_shared<StreamContext>();
    ctx->posCallback = posCallback;
    ctx->user = user;
    ctx->download = true;
    ctx->total = static_cast<uint32_t>(file->fileSize) * 1024u;
    if (strstr(targetPath, ".avi"))
        ctx->writer = std::make_unique<CAVIConver>();
    else
        ctx->writer = std::make_unique<CFileNoConvert>();
    const bool withParser = dynamic_cast<CAVIConver*>(ctx->writer.get()) != nullptr;
    const int opened = ctx->writer->open(targetPath, withParser);
    if (opened != 0)
    {
        qCDebug(lcQuillon) << "download file not opened:" << opened;
        ctx->writer->close();
        remove(targetPath);
        return 0;
    }
    ctx->writerOpen = true;
    // Set before the stream starts, so that the watchdog has a starting point even if no block
    // ever comes.
    ctx->lastDataMs = NowMs();

    int handle;
    {
        std::lock_guard<std::mutex> live(m_liveMutex);
        handle = LM_PlayBackByFile(login, &record, 0, &SDKModelConnect::PositionAdapter, ctx.get(),
                                   &SDKModelConnect::StreamDataAdapter, ctx.get());
        if (handle != 0)
        {
            {
                std::lock_guard<std::mutex> lock(ctx->mutex);
                ctx->handle = handle;
            }
            std::lock_guard<std::mutex> lock(m_streamMutex);
            m_streams[handle] = ctx;
        }
    }
    if (handle == 0)
    {
        ctx->writer->close();
        ctx->writerOpen = false;
        remove(targetPath);
        return 0;
    }
    qCDebug(lcQuillon, "Create handle OK-----------%p--%d", static_cast<void*>(ctx.get()), handle);
    PlaybackControl(handle, 1, 3);
    ctx->watchdog = std::make_unique<CMyThread>();
    ctx->watchdogRunning = true;
    ctx->watchdog->SetThreadFunc(&SDKModelConnect::WatchdogWorker, ctx.get());
    ctx->watchdog->start(QThread::InheritPriority);
    return handle;
}

// Takes single steps, up for mode 1 and down for other modes. The result is that of the last step;
// a level of 0 does nothing and returns true.
bool SDKModelConnect::PlaybackControl(int handle, int mode, int level)
{
    bool ok = true;
    for (int i = 0; i < level; ++i)
        ok = (mode == 1 ? LM_PlaySpeedUp(handle) : LM_PlaySlowDown(handle)) != 0;
    return ok;
}

bool SDKModelConnect::PausePlayback(int handle, bool pause)
{
    return LM_PlayPause(handle, pause ? 1 : 0) != 0;
}

// The library is stopped before the context is removed, because the adapters hold a plain pointer
// to it. If the library refuses, the context stays and the call can be repeated.
bool SDKModelConnect::StopPlayback(int handle)
{
    if (LM_StopPlayBack(handle) == 0)
        return false;
    RemoveContext(handle);
    return true;
}

bool SDKModelConnect::StopDownLoad(int handle)
{
    // A download fed through a playback stream is stopped as the playback it is.
    const auto ctx = FindContext(handle);
    bool viaPlayback = false;
    if (ctx)
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        viaPlayback = ctx->download;
    }
    const bool ok = (viaPlayback ? LM_StopPlayBack(handle) : LM_StopDownload(handle)) != 0;
    if (ok)
        RemoveContext(handle);
    return ok;
}

bool SDKModelConnect::SeekPlayBack(int handle, int timePos, int bytePos)
{
    // Equal answers mean both or neither: (-1, -1) and (30, 500) are refused, (30, -1) and (-1,
    // 500) go to the library.
    if ((timePos == -1) == (bytePos == -1))
        return false; // exactly one of the two positions is given
    return LM_PlaySetPos(handle, timePos, bytePos) != 0;
}
