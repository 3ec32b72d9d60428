// Live streams and talk.
#include "SimHub.h"

#include "SimHubPrivate.h"

namespace simdev
{

// Runs live streams and talks as Media entries, each tied to a session and, where there is a sink,
// to a worker thread that feeds it. Starting one checks the session and the device's limits under
// mutex, takes an id from the counter that streams and talks share, and returns 0 on refusal. Key
// frame and audio requests reach a running stream through atomic flags that the hub and the
// worker's body both hold. Stopping goes through StopMedia, which is called without the lock.
int SimHub::StartLive(int session, int channel, int streamIndex, DataSink sink)
{
    std::string address;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        DeviceState* dev = d->DeviceOf(session);
        if (!dev || channel < 0 || channel >= dev->config.analogChannels + dev->config.ipChannels || !sink)
            return 0;
        address = dev->config.address;
        id = d->nextId++;
        Media m;
        m.session = session;
        m.channel = channel;
        m.streamIndex = streamIndex;
        m.keyRequest = std::make_shared<std::atomic<bool>>(false);
        m.audio = std::make_shared<std::atomic<bool>>(false);
        m.worker = std::make_unique<SimWorker>(LiveBody(id, dev->config, channel, streamIndex,
                                                        dev->clockOffset, std::move(sink),
                                                        d->sessions[session].alive, m.keyRequest, m.audio));
        // Started with the lock still held, so another hub call that takes the lock finds the
        // stream in live even if the sink is called at once.
        m.worker->Start();
        d->live[id] = std::move(m);
    }
    d->TraceEvent(address, "live");
    return id;
}

bool SimHub::StopLive(int stream)
{
    // Looked up before the stop, while the stream still leads to its session. If either is gone
    // the address stays empty.
    std::string address;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        const auto live = d->live.find(stream);
        const auto session =
            live == d->live.end() ? d->sessions.end() : d->sessions.find(live->second.session);
        if (session != d->sessions.end())
            address = session->second.address;
    }
    const bool stopped = d->StopMedia(d->live, stream);
    if (stopped)
        d->TraceEvent(address, "live-end");
    return stopped;
}

bool SimHub::RequestKeyFrame(int session, int channel, int streamIndex)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    bool any = false;
    for (auto& e : d->live)
        if (e.second.session == session && e.second.channel == channel && e.second.streamIndex == streamIndex)
        {
            e.second.keyRequest->store(true);
            any = true;
        }
    // Also true for a valid session without such a stream, so a request that reaches no stream is
    // not a failure. If several streams match, all are flagged.
    return any || d->DeviceOf(session) != nullptr;
}

bool SimHub::SetLiveAudio(int stream, bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->live.find(stream);
    if (it == d->live.end())
        return false;
    it->second.audio->store(on);
    return true;
}

int SimHub::StartTalk(int session, AudioSink sink)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || dev->config.talkChannels <= 0)
        return 0;
    const int id = d->nextId++;
    Media m;
    m.session = session;
    // Without a sink the talk has no thread and only takes audio in through SendTalk.
    if (sink)
    {
        m.worker = std::make_unique<SimWorker>(TalkBody(id, std::move(sink), d->sessions[session].alive));
        m.worker->Start();
    }
    d->talks[id] = std::move(m);
    return id;
}

bool SimHub::SendTalk(int talk, const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->talks.find(talk);
    if (it == d->talks.end() || !data || length <= 0)
        return false;
    DeviceState* dev = d->DeviceOf(it->second.session);
    if (!dev)
        return false;
    // The audio itself is not kept; only its length is added to the device's total.
    dev->talkBytes += length;
    return true;
}

bool SimHub::StopTalk(int talk)
{
    return d->StopMedia(d->talks, talk);
}

} // namespace simdev
