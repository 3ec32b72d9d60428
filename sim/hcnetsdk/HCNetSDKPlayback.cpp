// Recording search, playback and download of our HCNetSDK stand-in.
#include "HCNetSDK.h"

#include "HCNetSDKPrivate.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

using namespace hcnet;

namespace
{

// Serves recording searches, playbacks and downloads from the hub's recordings. A search is run
// completely when it is opened and its results are then handed out one at a time. Playbacks and
// downloads share the plays table and begin as reservations with hub id 0; only HC_PLAYSTART,
// through PlayControl and StartPlay, makes the hub run them, which leaves time to register a data
// callback first. Playback blocks flow through Deliver, while a download's progress is kept in its
// entry for polling. Stopping removes the entry and then ends the hub's work if it had started.
bool FindRecording(int session, const std::string& name, simdev::Recording* out)
{
    simdev::DeviceConfig c;
    if (!Hub().SessionDevice(session, &c))
        return false;
    // Walks the simulator's 0-based channels, analog plus IP: 4 and 2 give 0 to 5. The halved
    // limits cover practically all time, yet their difference still fits in an int64_t. The first
    // recording with the name wins.
    for (int ch = 0; ch < c.analogChannels + c.ipChannels; ++ch)
        for (const auto& r : Hub().FindRecordings(session, ch, INT64_MIN / 2, INT64_MAX / 2, 0))
            if (r.fileName == name)
            {
                *out = r;
                return true;
            }
    return false;
}

// Starts what a playback or download handle reserved; blocks go to the callback registered by then.
bool StartPlay(int handle)
{
    State& s = St();
    Play p;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.plays.find(handle);
        // An unknown handle gives false. One that already has a hub id gives true without a second
        // start, so repeating HC_PLAYSTART is harmless to a running stream.
        if (it == s.plays.end() || it->second.hubId)
            return it != s.plays.end();
        // Works on a copy, since the lock must be free while the hub starts and its callbacks take
        // it.
        p = it->second;
    }
    int id = 0;
    if (p.download)
        id = Hub().StartDownload(p.session, p.simChannel, p.start, p.end, p.path,
                                 [handle](int, int total, int pos)
                                 {
                                     std::lock_guard<std::mutex> lock(St().mutex);
                                     auto it = St().plays.find(handle);
                                     if (it == St().plays.end())
                                         return;
                                     // A negative pos marks the end: a positive total means
                                     // success and sets 100, otherwise the download failed and
                                     // keeps its last percentage. Before that, pos 50 of 200 gives
                                     // 25, and 200 of 200 is capped at 99, so 100 is reported only
                                     // after the end mark. The 64-bit product avoids int overflow
                                     // for a large pos.
                                     if (pos < 0)
                                     {
                                         it->second.failed = total <= 0;
                                         it->second.percent = total <= 0 ? it->second.percent : 100;
                                     }
                                     else if (total > 0)
                                         it->second.percent =
                                             std::min(99, static_cast<int>(int64_t(pos) * 100 / total));
                                 });
    else
        id = Hub().StartPlayback(
            p.session, p.simChannel, p.start, p.end,
            [handle](int, int dataType, const uint8_t* data, int length)
            { Deliver(&State::plays, handle, dataType, data, length); },
            nullptr);
    // On failure the entry stays with hub id 0, so the handle can still be started again or
    // stopped.
    if (!id)
        return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    // Looked up again because the handle may have been stopped while the lock was released; the
    // old iterator could be dangling.
    auto it = s.plays.find(handle);
    if (it == s.plays.end())
        return false;
    it->second.hubId = id;
    return true;
}

bool PlayControl(int handle, uint32_t code, uint32_t in)
{
    int hubId = 0;
    int64_t start = 0, end = 0;
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().plays.find(handle);
        if (it == St().plays.end())
            return false;
        // This is 0 until HC_PLAYSTART has succeeded, so the other codes have a hub playback to
        // act on only after that.
        hubId = it->second.hubId;
        start = it->second.start;
        end = it->second.end;
    }
    switch (code)
    {
    case HC_PLAYSTART:
        return StartPlay(handle);
    case HC_PLAYPAUSE:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Pause, 0);
    case HC_PLAYRESTART:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Resume, 0);
    case HC_PLAYFAST:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Faster, 1);
    case HC_PLAYSLOW:
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Slower, 1);
    case HC_PLAYSETPOS:
        // Maps a percentage onto the reserved time range: start 1000, end 5000 and 25 seek to
        // 2000. 0 is the start and 100 the end; anything above is refused before the hub is
        // called.
        if (in > 100)
            return false;
        return Hub().PlaybackControl(hubId, simdev::PlaybackOp::Seek,
                                     start + (end - start) * int64_t(in) / 100);
    default:
        return false;
    }
}

// A playback of the whole of one recording, not started yet.
Play PlayOf(int session, const simdev::Recording& r)
{
    Play p;
    p.session = session;
    p.simChannel = r.channel;
    p.start = r.start;
    p.end = r.end;
    return p;
}

// Stores the play without calling the hub. The handle comes from the counter that searches, live
// streams and talks also use. Counting starts at 0 by default, so 0 is a valid handle and callers
// signal failure with -1, unlike hub ids, where 0 means failure.
int ReservePlay(Play p)
{
    std::lock_guard<std::mutex> lock(St().mutex);
    const int h = St().NewHandle();
    St().plays[h] = std::move(p);
    return h;
}

} // namespace

extern "C"
{

    int32_t NET_DVR_FindFile(int32_t userId, int32_t channel, uint32_t fileType, const HC_TIME* start,
                             const HC_TIME* end)
    {
        Record("NET_DVR_FindFile",
               {userId, channel, fileType, start ? FromTime(*start) : 0, end ? FromTime(*end) : 0});
        int64_t v;
        if (Forced("NET_DVR_FindFile", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        const int ch = SimChannel(session, channel);
        if (!session || ch < 0 || !start || !end)
        {
            // With a valid login, a missing time is reported as error 4 too, just like a bad
            // channel.
            g_lastError = session ? 4 : 47; // channel error / user not logged in
            return -1;
        }
        // The whole result is fetched now, outside the lock, so later recordings do not show up in
        // a search that is already open.
        Find f;
        f.files = Hub().FindRecordings(session, ch, FromTime(*start), FromTime(*end),
                                       fileType == HC_FILE_ALL ? 0 : static_cast<int>(fileType));
        std::lock_guard<std::mutex> lock(St().mutex);
        const int h = St().NewHandle();
        St().finds[h] = std::move(f);
        return h;
    }

    int32_t NET_DVR_FindNextFile_V30(int32_t findHandle, HC_FIND_DATA* out)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().finds.find(findHandle);
        // A null out also returns -1, and does so before the search position moves.
        if (it == St().finds.end() || !out)
            return -1;
        Find& f = it->second;
        // With two files the successive answers are 1002, 1000, 1000, 1003; with none they are
        // 1002, 1001.
        if (!f.reportedBusy) // the device answers "still searching" once before its first file
        {
            f.reportedBusy = true;
            return HC_ISFINDING;
        }
        if (f.next >= f.files.size())
            return f.files.empty() ? HC_FILE_NOFIND : HC_NOMOREFILE;
        const simdev::Recording& r = f.files[f.next++];
        // Clears the caller's record so that reserved bytes hold no leftovers from an earlier
        // result.
        memset(out, 0, sizeof *out);
        CopyField(out->fileName, sizeof out->fileName, r.fileName);
        out->start = ToTime(r.start);
        out->end = ToTime(r.end);
        out->fileSize = static_cast<uint32_t>(r.sizeBytes);
        out->fileType = static_cast<uint8_t>(r.type);
        return HC_FILE_SUCCESS;
    }

    bool NET_DVR_FindClose_V30(int32_t findHandle)
    {
        Record("NET_DVR_FindClose_V30", {findHandle});
        std::lock_guard<std::mutex> lock(St().mutex);
        // The hub search finished in NET_DVR_FindFile, so dropping the stored list is all there is
        // to close. Closing twice gives false.
        return St().finds.erase(findHandle) > 0;
    }

    int32_t NET_DVR_PlayBackByName(int32_t userId, const char* fileName, intptr_t window)
    {
        Record("NET_DVR_PlayBackByName", {userId, window}, {Text(fileName)});
        int64_t v;
        if (Forced("NET_DVR_PlayBackByName", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        simdev::Recording r;
        if (!session || !FindRecording(session, Text(fileName), &r))
        {
            g_lastError = 29;
            return -1;
        }
        // Nothing plays yet; the handle still needs HC_PLAYSTART.
        return ReservePlay(PlayOf(session, r));
    }

    int32_t NET_DVR_PlayBackByTime(int32_t userId, int32_t channel, const HC_TIME* start, const HC_TIME* end,
                                   intptr_t window)
    {
        Record("NET_DVR_PlayBackByTime",
               {userId, channel, start ? FromTime(*start) : 0, end ? FromTime(*end) : 0});
        int64_t v;
        if (Forced("NET_DVR_PlayBackByTime", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        const int ch = SimChannel(session, channel);
        // The null tests must come before the comparison, which dereferences both times. An end
        // equal to the start is accepted.
        if (!session || ch < 0 || !start || !end || FromTime(*end) < FromTime(*start))
        {
            g_lastError = 4;
            return -1;
        }
        Play p;
        p.session = session;
        p.simChannel = ch;
        p.start = FromTime(*start);
        p.end = FromTime(*end);
        return ReservePlay(std::move(p));
    }

    bool NET_DVR_SetPlayDataCallBack_V40(int32_t playHandle, HC_RealDataCallback callback, void* user)
    {
        Record("NET_DVR_SetPlayDataCallBack_V40", {playHandle, callback != nullptr});
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().plays.find(playHandle);
        if (it == St().plays.end())
            return false;
        // Deliver reads these for each block, so a change also takes effect during a running
        // playback, and a null callback discards the data.
        it->second.callback = callback;
        it->second.user = user;
        return true;
    }

    bool NET_DVR_PlayBackControl_V40(int32_t playHandle, uint32_t code, const void* in, uint32_t inLength,
                                     void* out, uint32_t* outLength)
    {
        // Reads the first four bytes in native byte order; memcpy works for an unaligned buffer.
        // With no input or a shorter one the value is 0, which HC_PLAYSETPOS takes as a seek to
        // the start.
        uint32_t value = 0;
        if (in && inLength >= 4)
            memcpy(&value, in, 4);
        Record("NET_DVR_PlayBackControl_V40", {playHandle, code, value});
        int64_t v;
        if (Forced("NET_DVR_PlayBackControl_V40", &v))
            return v != 0;
        return PlayControl(playHandle, code, value);
    }

    bool NET_DVR_PlayBackControl(int32_t playHandle, uint32_t code, uint32_t in, uint32_t* out)
    {
        Record("NET_DVR_PlayBackControl", {playHandle, code, in});
        int64_t v;
        if (Forced("NET_DVR_PlayBackControl", &v))
            return v != 0;
        return PlayControl(playHandle, code, in);
    }

    static bool StopPlay(int32_t handle, bool download)
    {
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            auto it = St().plays.find(handle);
            // Both kinds share one table, so the flag keeps a playback stop from ending a download
            // and the other way round.
            if (it == St().plays.end() || it->second.download != download)
                return false;
            id = it->second.hubId;
            // Erased before the hub is told, so a late block or progress report finds no entry and
            // is dropped.
            St().plays.erase(it);
        }
        // Id 0 means it was reserved but not started; removing the entry is then enough and the
        // stop still succeeds.
        if (id)
            download ? Hub().StopDownload(id) : Hub().StopPlayback(id);
        return true;
    }

    bool NET_DVR_StopPlayBack(int32_t playHandle)
    {
        Record("NET_DVR_StopPlayBack", {playHandle});
        int64_t v;
        if (Forced("NET_DVR_StopPlayBack", &v))
            return v != 0;
        return StopPlay(playHandle, false);
    }

    int32_t NET_DVR_GetFileByName(int32_t userId, const char* fileName, const char* targetPath)
    {
        Record("NET_DVR_GetFileByName", {userId}, {Text(fileName), Text(targetPath)});
        int64_t v;
        if (Forced("NET_DVR_GetFileByName", &v))
            return static_cast<int32_t>(v);
        const int session = SessionOf(userId);
        simdev::Recording r;
        // An empty target path is refused like a null one, before the recordings are searched.
        if (!session || !targetPath || !*targetPath || !FindRecording(session, Text(fileName), &r))
        {
            g_lastError = 29;
            return -1;
        }
        Play p = PlayOf(session, r);
        // The flag makes StartPlay choose StartDownload with this path; until HC_PLAYSTART the
        // position stays 0.
        p.download = true;
        p.path = targetPath;
        return ReservePlay(std::move(p));
    }

    bool NET_DVR_StopGetFile(int32_t fileHandle)
    {
        Record("NET_DVR_StopGetFile", {fileHandle});
        int64_t v;
        if (Forced("NET_DVR_StopGetFile", &v))
            return v != 0;
        return StopPlay(fileHandle, true);
    }

    int32_t NET_DVR_GetDownloadPos(int32_t fileHandle)
    {
        int64_t v;
        if (Forced("NET_DVR_GetDownloadPos", &v))
            return static_cast<int32_t>(v);
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().plays.find(fileHandle);
        // Unknown handles, playbacks and failed downloads all answer -1. Otherwise the value is 0
        // before the start, at most 99 while running and 100 once the hub has reported the end.
        if (it == St().plays.end() || !it->second.download || it->second.failed)
            return -1;
        return it->second.percent;
    }

} // extern "C"
