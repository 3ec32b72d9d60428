// Stands in for the cameras and recorders on the network: the simulated devices behind our own
// stand-ins of the vendor network SDKs (NetSdkModule, HCNetSDK, libmodel). One hub per process.
//
// The hub speaks no vendor's language: each SDK stand-in translates its calls into the neutral
// operations below (login, streams, PTZ, configuration blocks, ...) and records every call it receives
// (RecordCall), so that plugin tests can read back exactly what reached "the SDK".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GNUC__)
#define SIMDEV_API __attribute__((visibility("default")))
#else
#define SIMDEV_API
#endif

namespace simdev
{

// Device kinds as the simulator knows them; stand-ins map them to their own codes.
enum class DeviceKind
{
    Dvr = 0,
    Nvr = 1,
    Ipc = 2,
    Hybrid = 3,
    Ivr = 4,
    Mvr = 5,
    // Shows remote cameras on its display outputs, which it reports as IP channels (at most 32).
    Decoder = 6
};

// A time the device is off the network, in milliseconds of the simulation's clock (SimHub::SimulationMs):
// from `fromMs` until `untilMs` (negative: for good).
struct AwayTime
{
    int64_t fromMs = 0;
    int64_t untilMs = -1;
};

struct DeviceConfig
{
    std::string name;    // shown in the video and in the LAN search
    std::string address; // IPv4 text or host name the device answers on
    int port = 8000;     // service port
    std::string cloudId; // id for peer-to-peer logins (may be empty)
    int p2pState = 0;    // answer of the peer-to-peer state query (negative: unreachable)
    bool p2pConfig = false;
    std::string user = "admin";
    std::string password;
    std::string model;
    std::string firmware;
    std::string mac;
    std::string mask = "255.255.255.0";
    std::string gateway;
    int buildYear = 2018, buildMonth = 1, buildDay = 1, buildHour = 0, buildMinute = 0, buildSecond = 0;
    DeviceKind kind = DeviceKind::Dvr;
    int analogChannels = 1;
    int ipChannels = 0;
    int alarmInputs = 0;
    int alarmOutputs = 0;
    int talkChannels = 1;
    int audioChannels = 1;
    int restriction = 0;
    int width = 320, height = 240, frameRate = 12; // main stream
    int subWidth = 176, subHeight = 144, subFrameRate = 8;
    std::string channelNamePrefix = "CH"; // channel i is named prefix + (i + 1) unless set
    // The maker's discovery protocol the device answers ("Marq", "Nauvo", "Brontel", "Quillon");
    // empty: every one of them.
    std::string protocol;
    // While one of these times lasts the device answers no login, and as each begins its sessions
    // are disconnected.
    std::vector<AwayTime> away;
    // How long a login to the device waits before it fails while the device is away, as a connect to
    // a host that is off the network times out (negative: the hub's wait for unknown addresses).
    int64_t loginFailDelayMs = -1;
};

// One recording or picture on a device. Types as the recorders file them: 1 alarm, 2 motion,
// 3 timed, 4 manual (0: timed, found only by a search for every type). A picture is a snapshot
// that the device encodes as a JPEG when it is downloaded; it is found only by picture searches.
struct Recording
{
    int channel = 0;
    int64_t start = 0; // time_t
    int64_t end = 0;
    int type = 0;
    std::string fileName;
    int sizeBytes = 0;
    bool picture = false;
};

// Alarm kinds raised by tests; rawKind >= 0 lets a stand-in pass a vendor code unchanged.
enum class AlarmKind
{
    AlarmInput,
    Motion,
    VideoLoss,
    Tampering,
    DiskFull,
    DiskError
};

struct DeviceEvent
{
    bool disconnect = false;
    AlarmKind kind = AlarmKind::AlarmInput;
    int rawKind = -1;
    int channel = 0;
    bool active = true;
};

// An alarm the devices raise by themselves, over and over: `first` after the schedule starts, then
// every `period` (0: once), each held for `hold` before it ends. Times in milliseconds.
struct ScheduledAlarm
{
    std::string address;
    AlarmKind kind = AlarmKind::Motion;
    int channel = 0;
    int firstMs = 0;
    int periodMs = 0;
    int holdMs = 1000;
};

struct PtzPoint
{
    int preset = 0;
    int dwell = 0;
    int speed = 0;
};

struct PtzState
{
    int pan = 0, tilt = 0, zoom = 0, focus = 0, iris = 0;
    std::string lastCommand; // neutral name of the last operation ("move", "preset-set", ...)
    int lastSpeed = 0;
    bool moving = false;
    std::map<int, std::vector<int>> presets; // preset number -> {pan, tilt, zoom}
    std::map<int, std::vector<PtzPoint>> cruises;
    int runningCruise = -1;
    bool autoPan = false;
    std::map<int, int> functions; // further device functions: id -> value
    bool light = false, wiper = false;
};

enum class PtzOp
{
    Move,       // a = dx (-1..1), b = dy, c = speed
    Zoom,       // a = +1 in / -1 out, c = speed
    Focus,      // a = +1 far / -1 near
    Iris,       // a = +1 open / -1 close
    PresetSet,  // a = preset
    PresetGoto, // a = preset
    PresetClear,
    CruiseAddPoint,    // a = route, b = preset, c = dwell
    CruiseRemovePoint, // a = route, b = preset
    CruiseDelete,      // a = route
    CruiseRun,         // a = route
    CruiseStop,        // a = route
    AutoPanStart,
    AutoPanStop,
    Function, // a = function id, b = value
    AuxOn,    // a = 1 wiper, else light
    AuxOff
};

enum class PlaybackOp
{
    Pause,
    Resume,
    Seek,   // value: time_t, or a byte offset when below the span start
    Faster, // value: steps
    Slower
};

// One SDK call as a stand-in received it: its name, integer arguments, texts and raw bytes.
struct SimCall
{
    std::string function;
    std::vector<int64_t> ints;
    std::vector<std::string> texts;
    std::vector<uint8_t> data;
};

// Sinks receive the hub's id of the stream, playback, download or talk they belong to, so that a
// stand-in can use the hub's ids as its own handles (the first call may come before Start returns).
using DataSink = std::function<void(int id, int dataType, const uint8_t* data, int length)>;
using ProgressSink = std::function<void(int id, int total, int position)>;
using EventSink = std::function<void(int session, const DeviceEvent& event)>;
using AudioSink = std::function<void(int talk, const uint8_t* data, int length)>;

// The four numbers of a dotted IPv4 text ("192.168.1.64") in their written order; false, with out
// untouched, for anything else (signs, spaces, a number above 255, more or fewer than four).
SIMDEV_API bool ParseDottedIpv4(const std::string& text, uint8_t out[4]);

class SimHubPrivate;

class SIMDEV_API SimHub
{
public:
    // The process-wide hub; loads the device file on first use (see DeviceFilePath).
    static SimHub& Instance();

    // The device file: $VISTREL_SIMDEVICES, else "SimDevices.xml" in the SDK folder above this
    // library's own folder (SDK/common/libsimdevice.so -> SDK/SimDevices.xml).
    static std::string DeviceFilePath();
    // <Device ...> elements; a device's child elements <Record channel="0" day="0" start="08:00:00"
    // end="08:00:20" type="1"/> and <Picture channel="0" day="0" time="09:00:00" type="2"/> give
    // its recordings and pictures, `day` counting days back from today (local time, in the zone in
    // force when the file is loaded), the channel 0-based; `name` and `size` (bytes) are optional.
    // <Away from="0" until="60"/> children give the device's away times in seconds of the simulation's
    // clock (see SimulationMs; no `until`: for good) and its attribute `loginFailDelay` how many seconds
    // a login waits before it fails while the device is away; the root's `loginFailDelay` is that wait
    // for addresses no device holds, and for devices without one of their own.
    bool LoadFile(const std::string& path);
    // When the device file was last loaded (time_t, 0: never): its `day`s count back from that
    // moment's local day, so a test that searches "today" searches that day, at any hour.
    int64_t DeviceFileTime() const;

    // ---- test control -------------------------------------------------------------------------
    void ClearDevices(); // also ends every session and the alarm schedule
    void AddDevice(const DeviceConfig& config);
    bool RemoveDevice(const std::string& address); // breaks its sessions like a disconnect
    std::vector<DeviceConfig> Devices() const;
    bool FindDevice(const std::string& address, DeviceConfig* out) const;
    bool RaiseEvent(const std::string& address, const DeviceEvent& event); // alarm or disconnect
    // Replaces the alarm schedule and starts it over; an empty one stops it. The device file sets
    // one with <AlarmSchedule> elements; without them the devices raise no alarm by themselves.
    void SetAlarmSchedule(const std::vector<ScheduledAlarm>& schedule);
    // The configuration blocks written to the devices (channel names and the like) are kept in
    // this file and given back to the devices of a device file loaded later, as real devices keep
    // their settings over a restart of the client; empty: kept in memory only. At first the file
    // named by the environment variable VISTREL_SIMSTATE (the demo's run.sh sets it).
    void SetStateFile(const std::string& path);
    std::vector<ScheduledAlarm> AlarmSchedule() const;
    void SetClock(const std::string& address, int64_t deviceTime);
    int64_t DeviceTime(const std::string& address) const;
    // Replaces the device's recordings and pictures (SimDevices.xml sets them with <Record> and
    // <Picture> elements, see LoadFile).
    void SetRecordings(const std::string& address, const std::vector<Recording>& recordings);
    PtzState GetPtzState(const std::string& address, int channel) const;
    void SetServiceReachable(bool reachable); // port-mapping service
    // The blocks of a decoder in the host's layout: command 5 (screen division, 2624 bytes) and 49
    // (a 4-byte head, then one 21208-byte tour record per output). `entry` -1 is the whole block of
    // command 49, 0 to 31 one output's record; command 5 is always whole. False for another kind.
    bool DecoderBlock(const std::string& address, int command, int entry, std::vector<uint8_t>* out) const;
    // Puts a configuration block on the device as if it had been written through an SDK.
    bool SetBlock(const std::string& address, const std::string& space, int number, int channel,
                  const std::vector<uint8_t>& bytes);
    int64_t TalkBytesReceived(const std::string& address) const;
    // The simulation's clock: milliseconds since the hub started in this process (the first call of an
    // SDK stand-in). Device away times count from there.
    int64_t SimulationMs() const;
    // Whether a device holds the address and is not away now.
    bool Answers(const std::string& address) const;
    // How long a login to an address that no device holds waits before it fails (0: at once). The
    // device file's root attribute `loginFailDelay` sets it; ClearDevices sets it back to 0.
    void SetLoginFailDelay(int64_t ms);
    // How long a login to that address would wait now before it fails; 0 when it would succeed or
    // fail at once (a wrong password, a wrong port).
    int64_t LoginFailDelayMs(const std::string& address) const;
    // Logins waiting out their delay now.
    int DelayedLogins() const;
    // How often, since the hub started, a waiting login woke before its time was up and went on
    // waiting: work the hub made for nothing, which would show in a benchmark as the client's.
    int64_t LoginWaitWakes() const;
    // Every login waiting out its delay fails now (an SDK's cleanup, ClearDevices, the hub's end).
    void EndLoginWaits();
    int ActiveStreams() const;
    int ActiveSessions() const;

    // Every call a stand-in received, oldest first.
    void RecordCall(SimCall call);
    std::vector<SimCall> Calls() const;
    std::vector<SimCall> CallsOf(const std::string& function) const;
    bool LastCall(const std::string& function, SimCall* out) const;
    void ClearCalls();
    // The next `times` calls of `function` answer `value` instead of doing their work.
    void ForceResult(const std::string& function, int64_t value, int times = 1);
    bool TakeForcedResult(std::string_view function, int64_t* value);
    void ClearForcedResults();
    // A closed gate holds every call of `function` (for at most 10 s) until it is opened, so a test can
    // act while a call is known to be in progress.
    void CloseGate(const std::string& function);
    void OpenGate(const std::string& function);
    void PassGate(std::string_view function);

    // ---- operations used by the SDK stand-ins ----------------------------------------------------
    // Resolves 127.0.0.1 on a mapped local port to the mapped device. Returns a session > 0, or 0
    // with *error set (1 bad credentials, 2 no such device or the device is away). A login to an
    // address nobody answers fails only after its delay (LoginFailDelayMs), without holding the hub.
    int Login(const std::string& address, int port, const std::string& user, const std::string& password,
              EventSink sink, DeviceConfig* device, int* error);
    bool Logout(int session);
    bool SessionDevice(int session, DeviceConfig* out) const;

    int P2PState(const std::string& cloudId) const;
    bool CreateMappingService(const std::string& server, int port);
    int AddPortMapping(const std::string& cloudId); // local port, 0 on failure
    bool RemovePortMapping(int localPort);

    int StartLive(int session, int channel, int streamIndex, DataSink sink); // stream id, 0 on failure
    bool StopLive(int stream);
    bool RequestKeyFrame(int session, int channel, int streamIndex);
    bool SetLiveAudio(int stream, bool on);

    // Recordings (pictures left out) of a channel that overlap [start, end]; type 0 finds all.
    std::vector<Recording> FindRecordings(int session, int channel, int64_t start, int64_t end,
                                          int type) const;
    // Pictures of a channel taken within [start, end]; type 0 finds all.
    std::vector<Recording> FindPictures(int session, int channel, int64_t start, int64_t end, int type) const;
    int StartPlayback(int session, int channel, int64_t start, int64_t end, DataSink data,
                      ProgressSink progress);
    bool PlaybackControl(int playback, PlaybackOp op, int64_t value);
    bool StopPlayback(int playback);
    // Writes the span as a stream file; when `fileName` names a picture of the channel, writes
    // that picture as a JPEG instead.
    int StartDownload(int session, int channel, int64_t start, int64_t end, const std::string& path,
                      ProgressSink progress, const std::string& fileName = std::string());
    bool StopDownload(int download);

    bool Ptz(int session, int channel, PtzOp op, int a, int b, int c, bool stop);

    // A decoder's blocks, as DecoderBlock describes them; a write must bring exactly the bytes of
    // what it replaces, and a read gives back exactly what was written.
    bool IsDecoder(int session) const;
    bool ReadDecoderBlock(int session, int command, int entry, std::vector<uint8_t>* out) const;
    bool WriteDecoderBlock(int session, int command, int entry, const std::vector<uint8_t>& in);

    // Configuration blocks under a stand-in's own name space; a read finds what was last written.
    bool ReadBlock(int session, const std::string& space, int number, int channel,
                   std::vector<uint8_t>* out) const;
    bool WriteBlock(int session, const std::string& space, int number, int channel,
                    const std::vector<uint8_t>& in);
    bool SetDeviceTime(int session, int64_t deviceTime);
    int64_t SessionTime(int session) const;

    int StartTalk(int session, AudioSink sink); // the device sends a tone every 40 ms
    bool SendTalk(int talk, const uint8_t* data, int length);
    bool StopTalk(int talk);

    // The devices that answer a LAN search of that protocol (see DeviceConfig::protocol).
    std::vector<DeviceConfig> Search(const std::string& protocol) const;
    // Gives a device new network settings, as a request that needs no login (the device named by
    // its MAC) or one written over a session of it. The address must be dotted IPv4 not held by
    // another device and the port 1 to 65535, else nothing changes. When the address or port
    // changes the device restarts its network: its sessions end as in a disconnect, and later
    // searches and logins find it at the new place.
    bool ChangeNetwork(const std::string& mac, const std::string& address, int port, const std::string& mask,
                       const std::string& gateway);
    bool ChangeSessionNetwork(int session, const std::string& address, int port, const std::string& mask,
                              const std::string& gateway);

private:
    bool MoveDevice(const std::string& from, const std::string& address, int port, const std::string& mask,
                    const std::string& gateway);

    SimHub();
    ~SimHub();
    SimHub(const SimHub&) = delete;
    SimHub& operator=(const SimHub&) = delete;
    std::unique_ptr<SimHubPrivate> d;
};

} // namespace simdev
