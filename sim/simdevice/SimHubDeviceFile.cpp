// The hub's devices, recordings and alarm schedule read from the device file beside the libraries.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace simdev
{

namespace
{
// Turns the XML device file into devices, recordings and an alarm schedule. LoadFile reads and
// parses the whole text first, then adds each device followed by its recordings, then calls
// LoadState and finally sets the schedule. The small readers share one rule: a missing or
// malformed attribute leaves the target as it was, so the defaults of the structs stand. Days in
// the file count back from one moment taken at the start of the load, which DeviceFileTime
// returns.
bool AlarmKindFromText(const char* text, AlarmKind* kind)
{
    static const std::pair<const char*, AlarmKind> kKinds[] = {
        {"AlarmInput", AlarmKind::AlarmInput}, {"Motion", AlarmKind::Motion},
        {"VideoLoss", AlarmKind::VideoLoss},   {"Tampering", AlarmKind::Tampering},
        {"DiskFull", AlarmKind::DiskFull},     {"DiskError", AlarmKind::DiskError}};
    for (const auto& k : kKinds)
    {
        if (text && strcmp(text, k.first) == 0)
        {
            *kind = k.second;
            return true;
        }
    }
    return false;
}
} // namespace

// The environment variable wins, then the directory above the one that holds this library, then
// the working directory. A library at /opt/SDK/common/libx.so gives /opt/SDK/SimDevices.xml.
std::string SimHub::DeviceFilePath()
{
    if (const char* env = getenv("VISTREL_SIMDEVICES"))
        return env;
    Dl_info info;
    // Looking up the address of this very function finds the module it was loaded from, whichever
    // program loaded it.
    if (dladdr(reinterpret_cast<void*>(&SimHub::DeviceFilePath), &info) && info.dli_fname)
    {
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
        {
            path.erase(slash); // .../SDK/common
            const auto up = path.rfind('/');
            if (up != std::string::npos)
                return path.substr(0, up) + "/SimDevices.xml";
        }
    }
    return "SimDevices.xml";
}

namespace
{

// A missing or unknown kind becomes a DVR and is not an error.
DeviceKind KindFromText(const char* text)
{
    const std::string t = text ? text : "";
    if (t == "NVR")
        return DeviceKind::Nvr;
    if (t == "IPC")
        return DeviceKind::Ipc;
    if (t == "HVR")
        return DeviceKind::Hybrid;
    if (t == "IVR")
        return DeviceKind::Ivr;
    if (t == "MVR")
        return DeviceKind::Mvr;
    if (t == "DECODER")
        return DeviceKind::Decoder;
    return DeviceKind::Dvr;
}

void ReadInt(const TiXmlElement* e, const char* name, int* value)
{
    // Parsed into a local, so that value changes only on success.
    int v = 0;
    if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS)
        *value = v;
}

void ReadText(const TiXmlElement* e, const char* name, std::string* value)
{
    if (const char* v = e->Attribute(name))
        *value = v;
}

// Local midnight `daysBack` days before the day of `now` plus "hh:mm:ss".
int64_t DayTime(int64_t now, int daysBack, const char* clock)
{
    // Parts that are not given stay 0: "08:30" is 08:30:00, and no clock at all is midnight.
    int h = 0, m = 0, sec = 0;
    if (clock)
        sscanf(clock, "%d:%d:%d", &h, &m, &sec);
    const time_t at = static_cast<time_t>(now);
    struct tm t;
    localtime_r(&at, &t);
    // May go to 0 or below; mktime carries it into the month before, so one day back from 1 March
    // is the last day of February.
    t.tm_mday -= daysBack;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = sec;
    // Lets mktime find out whether summer time held on that day, which may differ from the day of
    // now.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// Seconds as written (fractions allowed) to milliseconds; false, with *ms untouched, for anything but
// a finite number from 0 to a year.
bool ReadSecondsAsMs(const TiXmlElement* e, const char* name, int64_t* ms)
{
    constexpr double kMaxSeconds = 366.0 * 24 * 3600;
    double v = 0;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (e->QueryDoubleAttribute(name, &v) != TIXML_SUCCESS || !(v >= 0 && v <= kMaxSeconds))
        return false;
    *ms = static_cast<int64_t>(v * 1000);
    return true;
}

// <Away from="0" until="60"/>: seconds since the hub started; without `until` the device stays away.
// A time that ends before it begins is left out.
std::vector<AwayTime> ReadAwayTimes(const TiXmlElement* device)
{
    std::vector<AwayTime> out;
    for (const TiXmlElement* e = device->FirstChildElement("Away"); e; e = e->NextSiblingElement("Away"))
    {
        AwayTime a;
        if (!ReadSecondsAsMs(e, "from", &a.fromMs))
            continue;
        // A malformed until drops the whole entry, since keeping it would turn a typing error into
        // a device that never comes back. Equal times, such as 10 to 10, are dropped as well.
        if (e->Attribute("until") && (!ReadSecondsAsMs(e, "until", &a.untilMs) || a.untilMs <= a.fromMs))
            continue;
        out.push_back(a);
    }
    return out;
}

std::vector<Recording> ReadRecordings(const TiXmlElement* device, int64_t now)
{
    std::vector<Recording> out;
    // Walks over all children, not one tag at a time, so recordings and pictures keep the order
    // they have in the file.
    for (const TiXmlElement* e = device->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        const std::string tag = e->Value() ? e->Value() : "";
        if (tag != "Record" && tag != "Picture")
            continue;
        Recording r;
        r.picture = tag == "Picture";
        int day = 0;
        ReadInt(e, "day", &day);
        ReadInt(e, "channel", &r.channel);
        ReadInt(e, "type", &r.type);
        r.start = DayTime(now, day, e->Attribute(r.picture ? "time" : "start"));
        // A picture has no length of its own and is given one second.
        r.end = r.picture ? r.start + 1 : DayTime(now, day, e->Attribute("end"));
        char name[64];
        // The file counts channels from 0 and the name from 1: channel 0, start 1700000000, type 1
        // gives ch01_1700000000_t1.h264. The picture format has no place for the type and ignores
        // it.
        snprintf(name, sizeof name, r.picture ? "ch%02d_%lld.jpg" : "ch%02d_%lld_t%d.h264", r.channel + 1,
                 static_cast<long long>(r.start), r.type);
        r.fileName = name;
        ReadText(e, "name", &r.fileName);
        // Without a size attribute a recording counts 65536 bytes per second, so one minute is
        // 3932160 bytes.
        r.sizeBytes = r.picture ? 24 * 1024 : static_cast<int>((r.end - r.start) * 65536);
        ReadInt(e, "size", &r.sizeBytes);
        // Both ends lie on the same day, so an entry from 23:50 to 00:10 ends before it starts and
        // is left out.
        if (r.end >= r.start)
            out.push_back(r);
    }
    return out;
}

} // namespace

// Returns false if the file cannot be read, is empty, does not parse or has no root element. These
// checks come before the first change to the hub, so a failed load leaves it as it was.
bool SimHub::LoadFile(const std::string& path)
{
    // Read whole and parsed from a copy followed by NULs: the parser steps over a whole UTF-8
    // character once it has seen its lead byte, so text ending inside one would take it past the end
    // of a buffer holding only the file.
    constexpr size_t kMaxUtf8SequenceBytes = 4;
    std::string text;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return false;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            text.append(chunk, n);
        // Must be asked before fclose, after which the stream may not be used.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed || text.empty())
            return false;
    }
    text.append(kMaxUtf8SequenceBytes, '\0');
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (doc.Error())
        return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root)
        return false;
    // One moment for the whole file: a load that runs over midnight still lays every `day` on the
    // same calendar, and a test can learn which day that was (DeviceFileTime).
    const int64_t now = SimHubPrivate::Now();
    // Set only if the root carries a valid value; otherwise the delay the hub already has stays.
    int64_t failDelayMs = 0;
    if (ReadSecondsAsMs(root, "loginFailDelay", &failDelayMs))
        SetLoginFailDelay(failDelayMs);
    for (const TiXmlElement* e = root->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device"))
    {
        DeviceConfig c;
        ReadText(e, "name", &c.name);
        ReadText(e, "address", &c.address);
        ReadInt(e, "port", &c.port);
        ReadText(e, "cloudId", &c.cloudId);
        ReadText(e, "user", &c.user);
        ReadText(e, "password", &c.password);
        ReadText(e, "model", &c.model);
        ReadText(e, "firmware", &c.firmware);
        ReadText(e, "mac", &c.mac);
        ReadText(e, "mask", &c.mask);
        ReadText(e, "gateway", &c.gateway);
        ReadText(e, "channelNamePrefix", &c.channelNamePrefix);
        ReadText(e, "protocol", &c.protocol);
        if (const char* date = e->Attribute("buildDate"))
            sscanf(date, "%d-%d-%d %d:%d:%d", &c.buildYear, &c.buildMonth, &c.buildDay, &c.buildHour,
                   &c.buildMinute, &c.buildSecond);
        c.kind = KindFromText(e->Attribute("kind"));
        ReadInt(e, "analog", &c.analogChannels);
        ReadInt(e, "ip", &c.ipChannels);
        ReadInt(e, "outputs", &c.ipChannels); // a decoder's display outputs
        ReadInt(e, "alarmIn", &c.alarmInputs);
        ReadInt(e, "alarmOut", &c.alarmOutputs);
        ReadInt(e, "talk", &c.talkChannels);
        ReadInt(e, "audio", &c.audioChannels);
        ReadInt(e, "restriction", &c.restriction);
        ReadInt(e, "p2pState", &c.p2pState);
        int p2pConfig = 0;
        ReadInt(e, "p2pConfig", &p2pConfig);
        c.p2pConfig = p2pConfig != 0;
        ReadInt(e, "width", &c.width);
        ReadInt(e, "height", &c.height);
        ReadInt(e, "fps", &c.frameRate);
        // Left alone if not given; FailDelayOf takes a negative value to mean the hub's delay.
        ReadSecondsAsMs(e, "loginFailDelay", &c.loginFailDelayMs);
        c.away = ReadAwayTimes(e);
        // The address is the key for devices and recordings, so an entry without one is skipped
        // together with its recordings.
        if (c.address.empty())
            continue;
        AddDevice(c);
        std::vector<Recording> recordings = ReadRecordings(e, now);
        // A device that lists none is not given an empty list, so what it had after AddDevice
        // stays.
        if (!recordings.empty())
            SetRecordings(c.address, recordings);
    }
    {
        // Taken only now, when all devices are in: AddDevice and SetRecordings above are called
        // without the lock.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->LoadState();
        d->deviceFileTime = now;
    }
    std::vector<ScheduledAlarm> schedule;
    for (const TiXmlElement* e = root->FirstChildElement("AlarmSchedule"); e;
         e = e->NextSiblingElement("AlarmSchedule"))
    {
        ScheduledAlarm a;
        int first = 0;
        int period = 0;
        int hold = 1;
        ReadText(e, "address", &a.address);
        ReadInt(e, "channel", &a.channel);
        ReadInt(e, "first", &first);
        ReadInt(e, "period", &period);
        ReadInt(e, "hold", &hold);
        // An unknown alarm kind skips the entry, unlike an unknown device kind, which has a
        // default.
        if (a.address.empty() || !AlarmKindFromText(e->Attribute("kind"), &a.kind))
            continue;
        // The file gives seconds and the schedule wants milliseconds: first 5 becomes 5000, and a
        // hold that is not given becomes 1000.
        a.firstMs = first * 1000;
        a.periodMs = period * 1000;
        a.holdMs = hold * 1000;
        schedule.push_back(a);
    }
    // A file without usable entries leaves an earlier schedule in place.
    if (!schedule.empty())
        SetAlarmSchedule(schedule);
    return true;
}

int64_t SimHub::DeviceFileTime() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->deviceFileTime;
}

} // namespace simdev
