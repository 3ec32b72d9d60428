// Inner state of the simulated-device hub, shared by its source files.
#pragma once

#include "SimHub.h"
#include "SimWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace simdev
{

struct DeviceState
{
    DeviceConfig config;
    int64_t clockOffset = 0; // device time minus this computer's time, seconds
    std::optional<std::vector<Recording>> recordings;
    std::map<int, PtzState> ptz;
    std::map<std::tuple<std::string, int, int>, std::vector<uint8_t>> blocks;
    int64_t talkBytes = 0;
    std::vector<uint8_t> decoderCfg;  // decoders: configuration 5
    std::vector<uint8_t> decoderTour; // decoders: configuration 49
};

struct Session
{
    std::string address;
    EventSink sink;
    std::shared_ptr<std::atomic<bool>> alive;
};

struct Media
{
    int session = 0;
    std::unique_ptr<SimWorker> worker;
    std::shared_ptr<std::atomic<bool>> keyRequest;
    std::shared_ptr<std::atomic<bool>> audio;
    // Playback control, read by the worker.
    std::shared_ptr<std::atomic<bool>> paused;
    std::shared_ptr<std::atomic<int>> speedSteps;
    std::shared_ptr<std::atomic<int64_t>> seekTo; // INT64_MIN: none
    int channel = 0;
    int streamIndex = 0;
};

class SimHubPrivate
{
public:
    mutable std::mutex mutex;                   // guards everything below except the call log
    std::map<std::string, DeviceState> devices; // by address
    std::map<int, Session> sessions;
    std::map<int, Media> live, playbacks, downloads, talks;
    std::map<int, std::string> portMappings;         // local port -> cloud id
    std::vector<std::unique_ptr<SimWorker>> retired; // stopped from their own thread, joined later
    int nextId = 1;
    int nextPort = 30000;
    bool serviceReachable = true;
    std::string stateFile;        // where written configuration blocks are kept; empty: nowhere
    int64_t deviceFileTime = 0;   // time_t of the last LoadFile, whose local day its `day`s count from
    int64_t loginFailDelayMs = 0; // a login to an address no device holds fails after this
    int64_t awayToldMs = -1;      // away times that began up to here have disconnected their sessions

    // The written blocks of every device, to the state file and back (mutex held).
    void SaveState() const;
    void LoadState();

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int64_t SimulationMs() const;
    static bool AwayAt(const DeviceConfig& device, int64_t ms);
    // How long a login to `address` (or a cloud id) would wait now before it fails: the device's own
    // wait while it is away, the hub's when no device holds the address, else 0 (mutex held).
    int64_t FailDelayOf(const std::string& address) const;
    // The device the address names, by address or (a peer-to-peer login) by cloud id; end if none.
    std::map<std::string, DeviceState>::iterator Named(const std::string& address);
    // How long a login to this device would wait now before it fails: its own wait while it is away,
    // else 0.
    int64_t FailDelayOf(const DeviceConfig& device, int64_t nowMs) const;
    // Tells the live sessions with the device of an alarm or a disconnect (call without the mutex held);
    // onlyIfAway: only while the device is away at that moment (its away time, read when the lock was
    // last let go, may since have been given anew).
    bool TellSessions(const std::string& address, const DeviceEvent& event, bool removeDevice,
                      bool onlyIfAway = false);

    // Disconnects the sessions of each device as one of its away times begins; started with the first
    // away time given. Guarded by awayMutex (taken without `mutex`).
    std::mutex awayMutex;
    std::unique_ptr<SimWorker> awayWorker;
    void WatchAwayTimes();
    void StopAwayWatch();

    // Failing logins waiting out their delay, without `mutex` held. A waiting login stands for a
    // connect that times out in the kernel, where hundreds wait at once without touching each other:
    // each sleeps on a word of its own, and the waits are listed in shards, each guarded by its own
    // mutex, so that their starts and ends do not queue on one lock. A thread keeps its shard.
    struct DelayWaiter
    {
        std::atomic<uint32_t> ended{0}; // set (and woken) by EndLoginWaits
    };
    struct DelayShard
    {
        std::mutex mutex;
        std::vector<DelayWaiter*> waiting;
        std::condition_variable leftCv;    // the last wait of the shard has left, once closing
        bool closing = false;              // the hub is ending: no login waits any more
        std::atomic<int64_t> idleWakes{0}; // wakes of a waiting login before its time that did not end it
    };
    static constexpr int kDelayShards = 64;
    DelayShard delayShards[kDelayShards];
    void WaitOutLoginDelay(int64_t ms);
    void EndLoginWaits(bool forGood);

    // The login trace a benchmark reads from outside the process (the file VISTREL_SIMTRACE names;
    // none: no trace, and nothing is counted). Lines, each starting with the simulation's clock in ms:
    //   <ms> login-ok <address>          a device took a login
    //   <ms> away <address>              an away time began (its sessions were disconnected)
    //   <ms> login-away <address>        a login to a device the file holds began while it was away
    //   <ms> alarm <address>             an alarm of the schedule began
    //   <ms> live <address>              a live stream of the device began
    //   <ms> live-end <address>          the client stopped one
    //   <ms> logins <attempts> ok <n> most-at-once <m> threads <t>
    //                                    a second from <ms> on: logins begun, taken, most running at
    //                                    once, and how many threads called
    // The file is set once, before any thread calls; the counts are guarded by traceMutex.
    FILE* traceFile = nullptr;
    std::mutex traceMutex;
    int64_t traceSecondMs = 0;
    int traceAttempts = 0, traceOk = 0, traceRunning = 0, traceMostRunning = 0;
    int traceThreads = 0;           // threads that began a login this second
    uint64_t traceSecondNumber = 1; // counts the seconds traced, so that a thread counts once in each
    void TraceLoginBegins();
    void TraceLoginEnds(const std::string& address, bool ok);
    void TraceEvent(const std::string& address, const char* what); // "<ms> <what> <address>"
    void TraceSecond(int64_t now);                                 // traceMutex held

    std::mutex scheduleMutex; // guards the schedule and its worker (taken without `mutex`)
    std::vector<ScheduledAlarm> schedule;
    std::unique_ptr<SimWorker> scheduleWorker;

    mutable std::mutex callMutex; // guards calls and forced
    std::vector<SimCall> calls;
    std::map<std::string, std::vector<int64_t>, std::less<>> forced;
    std::set<std::string, std::less<>> closedGates;
    std::condition_variable gateCv; // waits on callMutex
    // A result was forced or a gate closed in this run: until then the calls pass without the lock.
    std::atomic<bool> steered{false};

    // Ends a worker taken out of its table: joined at once, or kept in `retired` when this is its own
    // thread. Call without the mutex held.
    void Retire(std::unique_ptr<SimWorker> worker);
    void ReapRetired();
    // Takes a stream out of its table and ends its worker; false when there is no such stream. Call
    // without the mutex held.
    bool StopMedia(std::map<int, Media>& table, int id);
    // The recordings (or pictures) of a session's channel, of one type (0: any), that `inSpan` keeps,
    // earliest first. Call without the mutex held.
    std::vector<Recording> FilesOf(int session, int channel, int type, bool pictures,
                                   const std::function<bool(const Recording&)>& inSpan) const;
    DeviceState* DeviceOf(int session); // mutex held
    const DeviceState* DeviceOf(int session) const;
    std::vector<Recording> RecordingsOf(const DeviceState& dev) const;
    static int64_t Now();
    // Gives a decoder its outputs and first blocks (SimDecoder.cpp); other kinds stay as they are.
    static void PrepareDevice(DeviceState& dev);
};

// Media producers (SimHubMedia.cpp).
SimWorker::Body LiveBody(int id, DeviceConfig dev, int channel, int streamIndex, int64_t clockOffset,
                         DataSink sink, std::shared_ptr<std::atomic<bool>> alive,
                         std::shared_ptr<std::atomic<bool>> keyRequest,
                         std::shared_ptr<std::atomic<bool>> audio);
SimWorker::Body PlaybackBody(int id, DeviceConfig dev, int channel, int64_t start, int64_t end, DataSink sink,
                             ProgressSink progress, std::shared_ptr<std::atomic<bool>> paused,
                             std::shared_ptr<std::atomic<int>> speedSteps,
                             std::shared_ptr<std::atomic<int64_t>> seekTo);
SimWorker::Body DownloadBody(int id, DeviceConfig dev, int channel, int64_t start, int64_t end,
                             std::string path, ProgressSink progress);
SimWorker::Body PictureDownloadBody(int id, DeviceConfig dev, Recording picture, std::string path,
                                    ProgressSink progress);
SimWorker::Body TalkBody(int id, AudioSink sink, std::shared_ptr<std::atomic<bool>> alive);
std::string ChannelName(const DeviceConfig& dev, int channel);

} // namespace simdev
