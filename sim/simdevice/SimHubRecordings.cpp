// Searching a device's recordings and pictures, playing them back and downloading them.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <algorithm>
#include <climits>

namespace simdev
{

// Searches a channel's recordings and pictures, and runs playbacks and downloads as numbered jobs.
// A start checks the session and the span under the hub mutex, takes an id, starts a worker and
// files it in a table; 0 means it was refused. PlaybackControl reaches a running playback through
// atomics that its table entry shares with the worker. The stop methods take no lock themselves,
// since StopMedia must be called without it.
std::vector<Recording> SimHub::FindRecordings(int session, int channel, int64_t start, int64_t end,
                                              int type) const
{
    // A recording counts when any of it falls in the span.
    return d->FilesOf(session, channel, type, false,
                      [&](const Recording& r) { return r.end >= start && r.start <= end; });
}

// A picture counts by its start time alone, both ends of the span included.
std::vector<Recording> SimHub::FindPictures(int session, int channel, int64_t start, int64_t end,
                                            int type) const
{
    return d->FilesOf(session, channel, type, true,
                      [&](const Recording& r) { return r.start >= start && r.start <= end; });
}

int SimHub::StartPlayback(int session, int channel, int64_t start, int64_t end, DataSink data,
                          ProgressSink progress)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || end < start || !data)
        return 0;
    // Ids count up from 1 and are shared with downloads, which leaves 0 free to mean failure.
    const int id = d->nextId++;
    Media m;
    m.session = session;
    m.channel = channel;
    m.paused = std::make_shared<std::atomic<bool>>(false);
    m.speedSteps = std::make_shared<std::atomic<int>>(0);
    m.seekTo = std::make_shared<std::atomic<int64_t>>(INT64_MIN);
    // The worker gets copies of the shared pointers, so both sides hold the same atomics, even
    // after m is moved into the table.
    m.worker =
        std::make_unique<SimWorker>(PlaybackBody(id, dev->config, channel, start, end, std::move(data),
                                                 std::move(progress), m.paused, m.speedSteps, m.seekTo));
    // Data may reach the sink before the caller has the id. A control call made meanwhile waits
    // for the mutex and then finds the entry.
    m.worker->Start();
    d->playbacks[id] = std::move(m);
    return id;
}

bool SimHub::PlaybackControl(int playback, PlaybackOp op, int64_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->playbacks.find(playback);
    if (it == d->playbacks.end())
        return false;
    Media& m = it->second;
    switch (op)
    {
    case PlaybackOp::Pause:
        m.paused->store(true);
        break;
    case PlaybackOp::Resume:
        m.paused->store(false);
        break;
    case PlaybackOp::Seek:
        // A newer seek replaces one the worker has not taken yet.
        m.seekTo->store(value);
        break;
    case PlaybackOp::Faster:
        // A value of zero or less means one step, and the sum stops at 4: from 3, a value of 3
        // gives 4. The mutex keeps the load and the store together.
        m.speedSteps->store(std::min(4, m.speedSteps->load() + static_cast<int>(value > 0 ? value : 1)));
        break;
    case PlaybackOp::Slower:
        m.speedSteps->store(std::max(-4, m.speedSteps->load() - static_cast<int>(value > 0 ? value : 1)));
        break;
    }
    m.worker->Wake();
    return true;
}

bool SimHub::StopPlayback(int playback)
{
    return d->StopMedia(d->playbacks, playback);
}

int SimHub::StartDownload(int session, int channel, int64_t start, int64_t end, const std::string& path,
                          ProgressSink progress, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || end < start || path.empty())
        return 0;
    const int id = d->nextId++;
    Media m;
    m.session = session;
    m.channel = channel;
    const Recording* picture = nullptr;
    const std::vector<Recording> files = fileName.empty() ? std::vector<Recording>() : d->RecordingsOf(*dev);
    // `picture` points into `files`, which must stay alive until the body below has taken its
    // copy. Without a match the span is downloaded as a recording.
    for (const Recording& r : files)
        if (r.picture && r.channel == channel && r.fileName == fileName)
            picture = &r;
    m.worker = std::make_unique<SimWorker>(
        picture ? PictureDownloadBody(id, dev->config, *picture, path, std::move(progress))
                : DownloadBody(id, dev->config, channel, start, end, path, std::move(progress)));
    m.worker->Start();
    d->downloads[id] = std::move(m);
    return id;
}

bool SimHub::StopDownload(int download)
{
    return d->StopMedia(d->downloads, download);
}

} // namespace simdev
