// Our stand-in of libmodel over the simulated devices: translates each vendor call into the neutral
// operations of SimHub and records it there with its arguments, so tests can see what reached "the SDK".
// Login, stream, playback, download and talk handles are the hub's own ids; find handles are counted here.
#include "libmodel.h"

#include "DecoderRecords.h"

#include "SdkStub.h"
#include "SimHub.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using simdev::SimHub;

namespace
{

// The store name passed to both WriteBlock and ReadBlock. LM_SetConfig and ReadInto must use the
// same one, or a block written by a test would not be found again and the read would fall through
// to DefaultBlock.
const char* const kSpace = "libmodel";

// What LM_SetDataCallback registered for one live stream. The sink given to the hub in
// LM_StartStream looks it up by handle at each delivery, so a callback can be attached or replaced
// while the stream runs.
struct Stream
{
    LM_DataCallback callback = nullptr;
    void* user = nullptr;
};

// State shared by the SDK entry points and the sinks the hub calls. The rule for callbacks is to
// copy them out under the mutex and call them after releasing it, because a callback may enter an
// SDK function that takes the same non-recursive mutex.
struct State
{
    std::mutex mutex; // guards everything here
    LM_DisconnectCallback disconnect = nullptr;
    void* disconnectUser = nullptr;
    LM_MessageCallback message = nullptr;
    void* messageUser = nullptr;
    std::map<int, Stream> streams;
    // The results not yet fetched for each open find. LM_FindNextFile takes them from the front,
    // and an emptied entry stays until LM_FindFileClose, so "no more files" and "unknown handle"
    // remain different answers.
    std::map<int, std::vector<simdev::Recording>> finds;
    // Starts at 1 because LM_FindFileStart returns 0 for failure.
    int nextFind = 1;
};

// The function-local static is built on first use, and the language makes that initialisation
// thread-safe, so the order of static construction across source files does not matter.
State& St()
{
    static State s;
    return s;
}

// Kept outside St().mutex as an atomic, so it can be set and read without the lock. A login that
// succeeds through the hub does not reset it: the value stays until another call stores one.
std::atomic<int32_t> g_lastError{0};

using sdkstub::Forced;
using sdkstub::Hub;
using sdkstub::Record;
using sdkstub::Text;

// Copies at most size - 1 bytes and writes no terminator, so the field must already be zeroed for
// the text to end properly. With size 16 and a text of 20 characters, 15 bytes are copied and byte
// 15 is left as it was. size must be at least 1, since size - 1 wraps around at 0.
void PutText(uint8_t* block, size_t size, const std::string& text)
{
    memcpy(block, text.data(), std::min(text.size(), size - 1));
}

int64_t FromTime(const LM_TIME& t)
{
    return sdkstub::FromLocal(t);
}

LM_TIME ToTime(int64_t t)
{
    return sdkstub::ToLocal<LM_TIME>(t);
}

// Eight-int date of the record pages: year, month, day, 0, hour, minute, second, 0.
int64_t FromTime8(const uint8_t* p)
{
    int32_t v[8];
    // Copied rather than cast, because p points into a byte buffer at an offset and need not be
    // aligned for int32_t.
    memcpy(v, p, sizeof v);
    return FromTime(LM_TIME{v[0], v[1], v[2], v[4], v[5], v[6]});
}

// Counterpart of FromTime8. It writes exactly 32 bytes, so a date at offset 4 ends just before
// offset 36.
void PutTime8(uint8_t* p, int64_t t)
{
    const LM_TIME lt = ToTime(t);
    const int32_t v[8] = {lt.year, lt.month, lt.day, 0, lt.hour, lt.minute, lt.second, 0};
    memcpy(p, v, sizeof v);
}

// Joins the parts with dashes only, such as 2024-03-05-07-08-09, because ReadRecordPage separates
// the fields of an entry name with underscores. The zero padding keeps every part at its usual
// width.
std::string DateText(int64_t t)
{
    const LM_TIME lt = ToTime(t);
    char text[40];
    snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", lt.year, lt.month, lt.day, lt.hour,
             lt.minute, lt.second);
    return text;
}

// The type byte LM_Login reports. A decoder gets the same value as an NVR, so this byte alone does
// not tell the two apart, and kinds without a case of their own report 100.
uint8_t TypeByte(simdev::DeviceKind kind)
{
    switch (kind)
    {
    case simdev::DeviceKind::Ipc:
        return 101;
    case simdev::DeviceKind::Nvr:
    case simdev::DeviceKind::Decoder:
        return 103;
    case simdev::DeviceKind::Hybrid:
        return 104;
    default:
        return 100;
    }
}

// A rawKind of 0 or more is passed on unchanged and wins over kind, which lets an event carry a
// number that has no AlarmKind. Without one, kinds not listed here are reported as an alarm input.
int MessageNumber(const simdev::DeviceEvent& e)
{
    if (e.rawKind >= 0)
        return e.rawKind;
    switch (e.kind)
    {
    case simdev::AlarmKind::Motion:
        return LM_MSG_MOTION;
    case simdev::AlarmKind::VideoLoss:
        return LM_MSG_VIDEO_LOSS;
    case simdev::AlarmKind::Tampering:
        return LM_MSG_TAMPERING;
    case simdev::AlarmKind::DiskFull:
        return LM_MSG_DISK_FULL;
    case simdev::AlarmKind::DiskError:
        return LM_MSG_DISK_ERROR;
    default:
        return LM_MSG_ALARM_INPUT;
    }
}

// The event sink LM_Login hands to the hub for each session. There is one pair of callbacks for
// all logins, so the session argument is what lets the receiver tell devices apart.
void OnDeviceEvent(int session, const simdev::DeviceEvent& e)
{
    LM_DisconnectCallback disconnect;
    void* disconnectUser;
    LM_MessageCallback message;
    void* messageUser;
    {
        // The lock covers only the copying. Holding it during the calls below would deadlock a
        // callback that calls LM_SetMessageCallback or LM_Cleanup on this thread.
        std::lock_guard<std::mutex> lock(St().mutex);
        disconnect = St().disconnect;
        disconnectUser = St().disconnectUser;
        message = St().message;
        messageUser = St().messageUser;
    }
    // A disconnect goes to its own callback and ends here, even when none is set; it is not also
    // reported as a message.
    if (e.disconnect)
    {
        if (disconnect)
            disconnect(session, 1, 0, disconnectUser);
        return;
    }
    // One byte per channel, with only the event's own channel filled in: channel 3 becoming active
    // sets flags[3] to 1. The other zeros say nothing about those channels. A channel outside 0 to
    // 31 still produces a message, with all bytes zero.
    char flags[32] = {};
    if (e.channel >= 0 && e.channel < 32)
        flags[e.channel] = e.active ? 1 : 0;
    if (message)
        message(MessageNumber(e), session, flags, sizeof flags, 0, 0, messageUser);
}

// One stream record of the stream settings as a fresh device has it.
void PutStream(uint8_t* record, int32_t frameRate, int32_t bitRateKbps, bool audio)
{
    record[LM_STREAM_VIDEO] = 1;
    record[LM_STREAM_AUDIO] = audio ? 1 : 0;
    // The key frame interval is counted in frames, here two seconds' worth: a rate of 25 gives 50.
    const int32_t keyInterval = 2 * frameRate;
    memcpy(record + LM_STREAM_FRAME_RATE, &frameRate, 4);
    memcpy(record + LM_STREAM_BIT_RATE, &bitRateKbps, 4);
    memcpy(record + LM_STREAM_KEY_INTERVAL, &keyInterval, 4);
}

// The device's answer to a read of a command nothing was written to.
std::vector<uint8_t> DefaultBlock(int login, int command, int size)
{
    simdev::DeviceConfig c;
    Hub().SessionDevice(login, &c);
    // Starts as zeros of the length asked for, which is the whole answer for a command without a
    // case below. The cases that know a layout replace it with a block of their own size, and
    // ReadInto then cuts that to the caller's buffer.
    std::vector<uint8_t> block(static_cast<size_t>(std::max(size, 0)), 0);
    switch (command)
    {
    case LM_CMD_CHANNEL_NAMES:
        // Room for 32 records of 372 bytes, each with its index in the first four bytes and the
        // name from offset 4. Records past the device's channel count stay zero.
        block.assign(32 * 372, 0);
        for (int i = 0; i < 32 && i < c.analogChannels + c.ipChannels; ++i)
        {
            const int32_t index = i;
            memcpy(block.data() + i * 372, &index, 4);
            char name[32];
            // The index counts from 0 but the name from 1, so with the prefix "CAM" the record of
            // index 0 is named "CAM01".
            snprintf(name, sizeof name, "%s%02d", c.channelNamePrefix.c_str(), i + 1);
            PutText(block.data() + i * 372 + 4, 32, name);
        }
        break;
    case LM_CMD_IP_CHANNELS:
        block.assign(24, 0);
        {
            const auto ip = static_cast<uint16_t>(c.ipChannels);
            memcpy(block.data(), &ip, 2);
            const bool nvr = c.kind == simdev::DeviceKind::Nvr || c.kind == simdev::DeviceKind::Decoder;
            block[8] = nvr ? 1 : (c.kind == simdev::DeviceKind::Hybrid ? 0 : 2);
        }
        break;
    case LM_CMD_P2P:
        block.assign(16, 0);
        block[0] = c.p2pConfig ? 1 : 0;
        break;
    case LM_CMD_STREAMS:
        block.assign(LM_STREAMS_SIZE, 0);
        {
            // Analog and IP channels are counted together and capped at 32. For 16 analog and 20
            // IP channels the count written is 32, matching the number of records filled below.
            const int32_t channels = std::min(c.analogChannels + c.ipChannels, 32);
            memcpy(block.data() + LM_STREAMS_COUNT, &channels, 4);
            for (int i = 0; i < channels; ++i)
            {
                // Each channel's main stream record sits at the start of its part of the block,
                // and its sub stream record lies LM_STREAMS_SUB bytes further on within the same
                // part.
                uint8_t* record = block.data() + LM_STREAMS_FIRST + i * LM_STREAMS_CHANNEL_SIZE;
                PutStream(record, c.frameRate, 1024, c.audioChannels > 0);
                PutStream(record + LM_STREAMS_SUB, c.subFrameRate, 256, c.audioChannels > 0);
            }
        }
        break;
    case LM_CMD_RECORD_SCHEDULE:
    case LM_CMD_ALARM_SCHEDULE:
    case LM_CMD_ALARM_SCHEDULE + 1:
    case LM_CMD_ALARM_SCHEDULE + 2:
        // Every channel listed, no slot set: nothing is recorded or watched until a schedule is written.
        if (size < LM_SCHEDULE_SIZE)
            break;
        // Reached only when the caller's buffer can hold a whole schedule. A smaller read keeps
        // the plain zeros from above, so its channel count, if it is covered at all, reads as
        // zero.
        block.assign(LM_SCHEDULE_SIZE, 0);
        {
            const int32_t channels = std::min(c.analogChannels + c.ipChannels, 32);
            memcpy(block.data() + LM_SCHEDULE_COUNT, &channels, 4);
        }
        break;
    case LM_CMD_TALK_FORMATS:
        block.assign(4 + 76, 0);
        {
            // Only the leading 1, the number of formats, goes to offset 0; the other three values
            // open the format record at offset 4. The 14 must match the format code LM_StartTalk
            // passes to the talk callback.
            const int32_t head[4] = {1, 14, 16, 8000}; // one format: G.711 A-law, 16 bits, 8 kHz
            memcpy(block.data(), head, 4);
            memcpy(block.data() + 4, head + 1, 12);
        }
        break;
    default:
        break;
    }
    return block;
}

// The two decoder commands are special only on a decoder login. On any other device they go
// through the ordinary block store like the rest, so reading and writing must both decide by this
// test.
bool IsDecoderBlock(int login, int command)
{
    return (command == LM_CMD_DECODER_CFG || command == LM_CMD_DECODER_TOUR) && Hub().IsDecoder(login);
}

// A decoder takes its division whole, and of its tours the record that the channel names, found at
// that record's own place in the block written.
bool WriteDecoderBlock(int login, int command, int channel, const uint8_t* p, int size)
{
    // The division is always written whole, so channel is ignored here. A longer buffer is
    // accepted and its surplus bytes are dropped; a shorter one is refused before anything reaches
    // the hub.
    if (command == LM_CMD_DECODER_CFG)
        return size >= RZ_DECODER_CFG_SIZE &&
               Hub().WriteDecoderBlock(login, 5, -1, std::vector<uint8_t>(p, p + RZ_DECODER_CFG_SIZE));
    // Channel -1 replaces all tours at once and needs the full block.
    if (channel == -1)
        return size >= RZ_DIGICHTOUR_BLOCK &&
               Hub().WriteDecoderBlock(login, 49, -1, std::vector<uint8_t>(p, p + RZ_DIGICHTOUR_BLOCK));
    if (channel < 0 || channel >= RZ_TOUR_ENTRIES)
        return false;
    // Even for a single tour the caller passes the block from its beginning, so the size must
    // reach the end of the named record. Only that record's bytes go to the hub, and whatever the
    // caller put in the other records is ignored.
    const int offset = RzDigiChTourOffset(channel);
    const int end = offset + static_cast<int>(sizeof(RZ_DIGICHTOUR_CFG));
    return size >= end &&
           Hub().WriteDecoderBlock(login, 49, channel, std::vector<uint8_t>(p + offset, p + end));
}

// Answers a read from the first source that has one: the decoder's own blocks, then a block
// written earlier, then DefaultBlock. The return value is 1 even when the block is shorter than
// the buffer; returned gives the bytes really copied.
int ReadInto(int login, int command, int channel, void* buffer, int size, int32_t* returned)
{
    // The session is checked first because DefaultBlock relies on it: for an unknown login it
    // would describe a default-constructed device instead of failing.
    if (!Hub().SessionDevice(login, nullptr) || !buffer || size <= 0)
    {
        g_lastError = 47;
        return 0;
    }
    std::vector<uint8_t> block;
    if (IsDecoderBlock(login, command))
    {
        // Decoder blocks are read whole, with -1 in place of the caller's channel. The numbers 5
        // and 49 must stay the ones WriteDecoderBlock uses, or a written block would not be read
        // back.
        if (!Hub().ReadDecoderBlock(login, command == LM_CMD_DECODER_CFG ? 5 : 49, -1, &block))
        {
            g_lastError = 47;
            return 0;
        }
    }
    else if (!Hub().ReadBlock(login, kSpace, command, channel, &block))
        block = DefaultBlock(login, command, size);
    // The whole buffer is cleared before copying, so a short block leaves zeros after it and not
    // the caller's old bytes. Reading LM_CMD_P2P into 100 bytes copies the 16 byte default, leaves
    // 84 zeros and sets returned to 16.
    memset(buffer, 0, static_cast<size_t>(size));
    const int n = std::min(size, static_cast<int>(block.size()));
    if (n > 0)
        memcpy(buffer, block.data(), static_cast<size_t>(n));
    if (returned)
        *returned = n;
    return 1;
}

// One page of recordings for the paged search: entries whose names carry every value of a recording.
int ReadRecordPage(int login, const uint8_t* condition, int conditionSize, void* buffer, int size,
                   int32_t* returned)
{
    if (!condition || conditionSize < LM_PAGE_ENTRY_SIZE || !buffer)
        return 0;
    // The search condition has the layout of a page entry's beginning: type in byte 1, channel in
    // byte 2, the start date at offset 4 and, 32 bytes later, the end date at offset 36.
    const int type = condition[1];
    const int channel = condition[2];
    const int64_t start = FromTime8(condition + 4);
    const int64_t end = FromTime8(condition + 36);
    const auto recs = Hub().FindRecordings(login, channel, start, end, type);
    memset(buffer, 0, static_cast<size_t>(size));
    // The page is limited both by its fixed number of entries and by how many whole entries fit
    // the buffer. Recordings beyond that are left out, and the caller learns the number of entries
    // only from the byte count in returned.
    const int room = std::min(LM_PAGE_ENTRIES, size / LM_PAGE_ENTRY_SIZE);
    int n = 0;
    for (; n < room && n < static_cast<int>(recs.size()); ++n)
    {
        const simdev::Recording& r = recs[n];
        auto* entry = static_cast<uint8_t*>(buffer) + n * LM_PAGE_ENTRY_SIZE;
        PutTime8(entry + 4, r.start);
        PutTime8(entry + LM_PAGE_ENTRY_END, r.end);
        char name[LM_PAGE_ENTRY_SIZE - LM_PAGE_ENTRY_NAME];
        // For the first recording of a page on channel 2, with type 1 and 2097152 bytes, the name
        // is 2, start date, end date, 1, 2, the low 16 bits of the start, 7, 0, 1 and 2048, joined
        // by underscores. The low start bits and the 7 are what LM_FindNextFile puts in value196
        // and value200, so both kinds of search describe a recording alike.
        snprintf(name, sizeof name, "%d_%s_%s_%d_%d_%d_%d_0_%d_%d", r.channel, DateText(r.start).c_str(),
                 DateText(r.end).c_str(), n + 1, r.channel, static_cast<int>(r.start & 0xFFFF), 7, r.type,
                 r.sizeBytes / 1024);
        PutText(entry + LM_PAGE_ENTRY_NAME, sizeof name, name);
    }
    if (returned)
        *returned = n * LM_PAGE_ENTRY_SIZE;
    // A search that matches nothing on a live session is a success with returned set to 0, not a
    // failure.
    return Hub().SessionDevice(login, nullptr) ? 1 : 0;
}

// Wraps a vendor callback as a hub sink. The callback and user pointer are captured by value, so
// whatever user points to must outlive the playback. A null callback gives a sink that drops the
// data, which lets callers pass it without a check.
simdev::DataSink DataTo(LM_DataCallback callback, void* user)
{
    return [callback, user](int id, int dataType, const uint8_t* data, int length)
    {
        if (callback)
            callback(id, dataType, reinterpret_cast<const char*>(data), length, user);
    };
}

// The same wrapping for progress. The sink exists even without a callback, so playback and
// download need no separate path for callers that want no progress.
simdev::ProgressSink PosTo(LM_PosCallback callback, void* user)
{
    return [callback, user](int id, int total, int position)
    {
        if (callback)
            callback(id, total, position, user);
    };
}

// Looks up the direction of a move code; each row is code, dx, dy. The diagonals combine two plain
// moves: 32 gives -1, 1, which is code 2 (-1, 0) plus code 0 (0, 1). An unlisted code leaves dx
// and dy untouched, so the caller must initialise them.
simdev::PtzOp MoveOp(int code, int* dx, int* dy)
{
    static const int moves[][3] = {{0, 0, 1},   {1, 0, -1}, {2, -1, 0},   {3, 1, 0},
                                   {32, -1, 1}, {33, 1, 1}, {34, -1, -1}, {35, 1, -1}};
    for (const auto& m : moves)
        if (m[0] == code)
        {
            *dx = m[1];
            *dy = m[2];
        }
    return simdev::PtzOp::Move;
}

} // namespace

extern "C"
{

    // The ordinal table is expanded into one case per entry that returns the entry's name as text,
    // so a new ordinal needs only a new table row. Two rows with the same number would not
    // compile, as duplicate cases. Unknown ordinals give null.
    const char* LM_OrdinalName(int ordinal)
    {
#define LIBMODEL_NAME_CASE(n, name)                                                                          \
    case n:                                                                                                  \
        return #name;
        switch (ordinal)
        {
            LIBMODEL_ORDINAL_TABLE(LIBMODEL_NAME_CASE)
        default:
            return nullptr;
        }
#undef LIBMODEL_NAME_CASE
    }

    int32_t LM_Init(LM_DisconnectCallback callback, void* user)
    {
        // Recorded before the forced result is looked at, so a test sees the call even when it
        // makes it fail. Most entry points below keep this order.
        Record("LM_Init", {callback != nullptr});
        int64_t v;
        // A forced result returns before any state changes: here the disconnect callback is not
        // stored, even if the forced value means success.
        if (Forced("LM_Init", &v))
            return static_cast<int32_t>(v);
        std::lock_guard<std::mutex> lock(St().mutex);
        St().disconnect = callback;
        St().disconnectUser = user;
        return 1;
    }

    void LM_Cleanup(void)
    {
        Record("LM_Cleanup", {});
        // Done before the mutex is taken, so the hub is not entered while this file's lock is
        // held.
        Hub().EndLoginWaits(); // a login waiting on an address that does not answer ends with the SDK
        std::lock_guard<std::mutex> lock(St().mutex);
        // Clearing the callbacks is enough to silence events, as the user pointers are used only
        // together with a callback that is not null. Open streams and finds are left alone.
        St().disconnect = nullptr;
        St().message = nullptr;
    }

    // Replaces the callback for all sessions at once; null turns messages off.
    void LM_SetMessageCallback(LM_MessageCallback callback, void* user)
    {
        Record("LM_SetMessageCallback", {callback != nullptr});
        std::lock_guard<std::mutex> lock(St().mutex);
        St().message = callback;
        St().messageUser = user;
    }

    // The block is only recorded, not applied to the simulation. A pointer that is not null must
    // have 52 readable bytes.
    void LM_SetNetParams(const void* block52)
    {
        Record("LM_SetNetParams", {}, {}, block52, block52 ? 52 : 0);
    }

    int32_t LM_Login(const char* address, uint16_t port, const char* user, const char* password,
                     void* deviceInfo, int32_t* error, int32_t reserved1, int32_t reserved2)
    {
        // The password goes to the hub below but is left out of the record.
        Record("LM_Login", {port, reserved1, reserved2}, {Text(address), Text(user)});
        int64_t v;
        if (Forced("LM_Login", &v))
        {
            // Keeps LM_GetLastError in step with a forced login: 0 after a forced handle, 7 after
            // a forced failure. The error and deviceInfo outputs are not touched on this path.
            g_lastError = v ? 0 : 7;
            return static_cast<int32_t>(v);
        }
        simdev::DeviceConfig c;
        int err = 0;
        const int session =
            Hub().Login(Text(address), port, Text(user), Text(password), OnDeviceEvent, &c, &err);
        // Written on success as well as on failure, so the caller always gets the hub's own code
        // here, whereas g_lastError receives the translated one.
        if (error)
            *error = err;
        if (!session)
        {
            // Only hub error 1 keeps its number; every other failure becomes 7.
            g_lastError = err == 1 ? 1 : 7;
            return 0;
        }
        if (deviceInfo)
        {
            auto* info = static_cast<uint8_t*>(deviceInfo);
            // Only these fields are filled in and the rest of the caller's block stays as it was.
            // Since PutText adds no terminator, the caller should pass a zeroed block.
            PutText(info + LM_DEVINFO_SERIAL, 48, c.mac);
            // Each count has one byte, so it is clamped instead of being cut by the cast: 300
            // inputs are reported as 254, where a plain cast would give 44.
            info[LM_DEVINFO_ALARM_IN] = static_cast<uint8_t>(std::clamp(c.alarmInputs, 0, 254));
            info[LM_DEVINFO_ALARM_OUT] = static_cast<uint8_t>(std::clamp(c.alarmOutputs, 0, 254));
            info[LM_DEVINFO_TYPE] = TypeByte(c.kind);
            // Counts analog channels only; the IP channels are read separately with
            // LM_CMD_IP_CHANNELS.
            info[LM_DEVINFO_CHANNELS] = static_cast<uint8_t>(std::clamp(c.analogChannels, 0, 254));
        }
        return session;
    }

    int32_t LM_GetLastError(void)
    {
        Record("LM_GetLastError", {});
        return g_lastError.load();
    }

    // Attaching and releasing keep no count here. Both only report whether the session exists, so
    // a release does not end a login; that takes LM_Logout.
    int32_t LM_LoginAttach(int32_t login)
    {
        Record("LM_LoginAttach", {login});
        return Hub().SessionDevice(login, nullptr) ? 1 : 0;
    }

    int32_t LM_LoginRelease(int32_t login)
    {
        Record("LM_LoginRelease", {login});
        return Hub().SessionDevice(login, nullptr) ? 1 : 0;
    }

    int32_t LM_Logout(int32_t login)
    {
        Record("LM_Logout", {login});
        int64_t v;
        if (Forced("LM_Logout", &v))
            return static_cast<int32_t>(v);
        return Hub().Logout(login) ? 1 : 0;
    }

    int32_t LM_StartStream(int32_t login, int32_t channel, int32_t reserved, int32_t streamCode,
                           int32_t reserved2)
    {
        Record("LM_StartStream", {login, channel, reserved, streamCode, reserved2});
        int64_t v;
        if (Forced("LM_StartStream", &v))
            return static_cast<int32_t>(v);
        // Only codes 2 to 5 are streams: 2 selects the main stream (0) and 3, 4 and 5 all select
        // the sub stream (1). Anything else fails without reaching the hub.
        if (streamCode < 2 || streamCode > 5)
            return 0;
        return Hub().StartLive(login, channel, streamCode == 2 ? 0 : 1,
                               [](int id, int dataType, const uint8_t* data, int length)
                               {
                                   // The handle is known to the caller only after this function
                                   // returns, so the callback is looked up by id at delivery time.
                                   // Data that arrives before LM_SetDataCallback or after
                                   // LM_StopStream finds no entry and is dropped.
                                   Stream s;
                                   {
                                       std::lock_guard<std::mutex> lock(St().mutex);
                                       auto it = St().streams.find(id);
                                       if (it == St().streams.end())
                                           return;
                                       s = it->second;
                                   }
                                   if (s.callback)
                                       s.callback(id, dataType, reinterpret_cast<const char*>(data), length,
                                                  s.user);
                               });
    }

    int32_t LM_SetDataCallback(int32_t stream, LM_DataCallback callback, void* user)
    {
        Record("LM_SetDataCallback", {stream, callback != nullptr});
        int64_t v;
        if (Forced("LM_SetDataCallback", &v))
            return static_cast<int32_t>(v);
        std::lock_guard<std::mutex> lock(St().mutex);
        // Replaces an earlier callback of the same handle. The handle is not checked against the
        // hub, so the return value does not show that such a stream exists.
        St().streams[stream] = Stream{callback, user};
        return 1;
    }

    int32_t LM_StopStream(int32_t stream)
    {
        Record("LM_StopStream", {stream});
        int64_t v;
        if (Forced("LM_StopStream", &v))
            return static_cast<int32_t>(v);
        {
            // The entry is removed first so that later deliveries find nothing, and the lock is
            // released before StopLive. Holding it there could deadlock if the hub waited for a
            // delivery that needs the same mutex.
            std::lock_guard<std::mutex> lock(St().mutex);
            St().streams.erase(stream);
        }
        return Hub().StopLive(stream) ? 1 : 0;
    }

    int32_t LM_MakeKeyFrame(int32_t login, int32_t channel, int32_t streamType)
    {
        Record("LM_MakeKeyFrame", {login, channel, streamType});
        // This numbering differs from LM_StartStream: here 2, 3 and 4 mean the sub stream and
        // everything else the main one, while there 2 is the main stream.
        return Hub().RequestKeyFrame(login, channel, streamType >= 2 && streamType <= 4 ? 1 : 0) ? 1 : 0;
    }

    // Translates the vendor's code and three parameter bytes into one hub operation. What p1, p2
    // and p3 carry depends on the code, and stop is passed on only for the moves, the lens codes
    // and codes 42 to 49.
    int32_t LM_PtzControl(int32_t login, int32_t channel, int32_t code, uint8_t p1, uint8_t p2, uint8_t p3,
                          uint8_t stop)
    {
        Record("LM_PtzControl", {login, channel, code, p1, p2, p3, stop});
        int64_t v;
        if (Forced("LM_PtzControl", &v))
            return static_cast<int32_t>(v);
        SimHub& h = Hub();
        const bool s = stop != 0;
        int dx = 0, dy = 0;
        switch (code)
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 32:
        case 33:
        case 34:
        case 35:
            MoveOp(code, &dx, &dy);
            return h.Ptz(login, channel, simdev::PtzOp::Move, dx, dy, p2, s);
        case 4:
        case 5:
            // The direction is a sign in the first argument: 4 gives 1 and 5 gives -1.
            return h.Ptz(login, channel, simdev::PtzOp::Zoom, code == 4 ? 1 : -1, 0, p2, s);
        case 6:
        case 7:
            // Focus runs the other way round from zoom and iris: the higher code, 7, gives 1 and
            // the lower, 6, gives -1.
            return h.Ptz(login, channel, simdev::PtzOp::Focus, code == 7 ? 1 : -1, 0, p2, s);
        case 8:
        case 9:
            return h.Ptz(login, channel, simdev::PtzOp::Iris, code == 8 ? 1 : -1, 0, p2, s);
        case 11:
            // The preset number travels in p2, unlike the cruise codes, which have their number in
            // p1.
            return h.Ptz(login, channel, simdev::PtzOp::PresetGoto, p2, 0, 0, false);
        case 12:
            return h.Ptz(login, channel, simdev::PtzOp::PresetSet, p2, 0, 0, false);
        case 13:
            return h.Ptz(login, channel, simdev::PtzOp::PresetClear, p2, 0, 0, false);
        case 14:
            // Code 14 both starts and stops a cruise: 96 in p3 stops cruise p1, any other value
            // runs it.
            return h.Ptz(login, channel, p3 == 96 ? simdev::PtzOp::CruiseStop : simdev::PtzOp::CruiseRun, p1,
                         0, 0, p3 == 96);
        case 37:
            return h.Ptz(login, channel, simdev::PtzOp::CruiseAddPoint, p1, p2, p3, false);
        case 38:
            return h.Ptz(login, channel, simdev::PtzOp::CruiseRemovePoint, p1, p2, 0, false);
        case 39:
            return h.Ptz(login, channel, simdev::PtzOp::CruiseDelete, p1, 0, 0, false);
        case 40:
            return h.Ptz(login, channel, simdev::PtzOp::AutoPanStart, 0, 0, 0, false);
        case 41:
            return h.Ptz(login, channel, simdev::PtzOp::AutoPanStop, 0, 0, 0, true);
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 49:
            // These codes have no neutral operation of their own, so the vendor code itself is
            // handed on with p1.
            return h.Ptz(login, channel, simdev::PtzOp::Function, code, p1, 0, s);
        case 53:
        case 54:
            // Only p1 equal to 1 is passed as 1; every other value becomes 0.
            return h.Ptz(login, channel, code == 53 ? simdev::PtzOp::AuxOn : simdev::PtzOp::AuxOff,
                         p1 == 1 ? 1 : 0, 0, 0, code == 54);
        default:
            return 0;
        }
    }

    int32_t LM_SetTalkFormat(int32_t login, int32_t kind, const void* block76)
    {
        // The format is recorded for tests but does not change what StartTalk delivers here. The
        // result says only whether the session exists.
        Record("LM_SetTalkFormat", {login, kind}, {}, block76, block76 ? 76 : 0);
        return Hub().SessionDevice(login, nullptr) ? 1 : 0;
    }

    int32_t LM_StartTalk(int32_t login, LM_TalkCallback callback, void* user)
    {
        Record("LM_StartTalk", {login, callback != nullptr});
        int64_t v;
        if (Forced("LM_StartTalk", &v))
            return static_cast<int32_t>(v);
        return Hub().StartTalk(login,
                               [callback, user](int id, const uint8_t* data, int length)
                               {
                                   // The fourth argument is the audio format code, the same 14
                                   // that DefaultBlock lists as the device's only talk format.
                                   if (callback)
                                       callback(id, reinterpret_cast<const char*>(data), length, 14, user);
                               });
    }

    int32_t LM_StopTalk(int32_t talk)
    {
        Record("LM_StopTalk", {talk});
        return Hub().StopTalk(talk) ? 1 : 0;
    }

    int32_t LM_SendTalk(int32_t talk, const char* data, int32_t length)
    {
        Record("LM_SendTalk", {talk, length});
        // Success is the number of bytes sent, not 1 as in most other calls.
        return Hub().SendTalk(talk, reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
    }

    int32_t LM_FindFileStart(int32_t login, int32_t channel, int32_t fileType, int32_t reserved,
                             const LM_TIME* start, const LM_TIME* end, int32_t reserved2, int32_t timeoutMs)
    {
        // Null times are recorded as 0, so the call can be logged before it is refused below.
        Record("LM_FindFileStart", {login, channel, fileType, reserved, start ? FromTime(*start) : 0,
                                    end ? FromTime(*end) : 0, reserved2, timeoutMs});
        int64_t v;
        if (Forced("LM_FindFileStart", &v))
            return static_cast<int32_t>(v);
        if (!Hub().SessionDevice(login, nullptr) || !start || !end)
            return 0;
        // File type 9 asks for pictures, which the simulated devices keep with the recordings.
        auto files = Hub().FindRecordings(login, channel, FromTime(*start), FromTime(*end),
                                          fileType == 9 ? 0 : fileType);
        // The search runs before the lock is taken, and the handle keeps a snapshot of its result.
        // A search without matches still gets a valid handle, whose first LM_FindNextFile returns
        // 0.
        std::lock_guard<std::mutex> lock(St().mutex);
        const int h = St().nextFind++;
        St().finds[h] = std::move(files);
        return h;
    }

    // Returns 1 with a record, 0 when the results are used up and -1 for an unknown handle or a
    // null out. Unlike its neighbours it leaves no record of the call.
    int32_t LM_FindNextFile(int32_t find, LM_FILE_RECORD* out)
    {
        std::lock_guard<std::mutex> lock(St().mutex);
        auto it = St().finds.find(find);
        if (it == St().finds.end() || !out)
            return -1;
        if (it->second.empty())
            return 0;
        // A copy, not a reference, because the erase on the next line would leave a reference
        // pointing at the following recording or at nothing.
        const simdev::Recording r = it->second.front();
        it->second.erase(it->second.begin());
        memset(out, 0, sizeof *out);
        out->channel = r.channel;
        PutText(reinterpret_cast<uint8_t*>(out->fileName), sizeof out->fileName, r.fileName);
        // Whole KiB, rounded down: 1536 bytes are reported as 1.
        out->sizeKiB = static_cast<uint32_t>(r.sizeBytes / 1024);
        out->start = ToTime(r.start);
        out->end = ToTime(r.end);
        // The numbered values let a test check the way back: LM_PlayBackByFile records them again,
        // so a caller that rebuilds the record without them shows up in the log.
        out->value184 = 1;
        out->value188 = r.channel + 100;
        out->recordType = static_cast<uint8_t>(r.type);
        out->value196 = static_cast<int32_t>(r.start & 0xFFFF);
        out->value200 = 7;
        return 1;
    }

    int32_t LM_FindFileClose(int32_t find)
    {
        Record("LM_FindFileClose", {find});
        std::lock_guard<std::mutex> lock(St().mutex);
        return St().finds.erase(find) ? 1 : 0;
    }

    int32_t LM_PlayBackByFile(int32_t login, const LM_FILE_RECORD* file, int32_t reserved,
                              LM_PosCallback posCallback, void* posUser, LM_DataCallback dataCallback,
                              void* dataUser)
    {
        // Must come before Record, which reads the fields of file; a null file therefore leaves no
        // trace in the log.
        if (!file)
            return 0;
        // strnlen bounds the name to its array, so a name that fills it without a terminator is
        // still read correctly.
        Record("LM_PlayBackByFile",
               {login, file->channel, file->sizeKiB, FromTime(file->start), FromTime(file->end),
                file->value184, file->value188, file->recordType, file->value196, file->value200},
               {std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName))});
        int64_t v;
        if (Forced("LM_PlayBackByFile", &v))
            return static_cast<int32_t>(v);
        // The recording is found by channel and times; the file name is only recorded and plays no
        // part in the choice.
        return Hub().StartPlayback(login, file->channel, FromTime(file->start), FromTime(file->end),
                                   DataTo(dataCallback, dataUser), PosTo(posCallback, posUser));
    }

    int32_t LM_PlayBackByTime(int32_t login, int32_t channel, const LM_TIME* start, const LM_TIME* end,
                              int32_t reserved, LM_PosCallback posCallback, void* posUser,
                              LM_DataCallback dataCallback, void* dataUser, int32_t reserved2)
    {
        Record("LM_PlayBackByTime", {login, channel, start ? FromTime(*start) : 0, end ? FromTime(*end) : 0});
        int64_t v;
        if (Forced("LM_PlayBackByTime", &v))
            return static_cast<int32_t>(v);
        if (!start || !end)
            return 0;
        return Hub().StartPlayback(login, channel, FromTime(*start), FromTime(*end),
                                   DataTo(dataCallback, dataUser), PosTo(posCallback, posUser));
    }

    int32_t LM_DownloadFile(int32_t login, const LM_FILE_RECORD* file, const char* targetPath,
                            LM_PosCallback posCallback, void* user)
    {
        if (!file)
            return 0;
        Record(
            "LM_DownloadFile", {login, file->channel, FromTime(file->start), FromTime(file->end)},
            {std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName)), Text(targetPath)});
        int64_t v;
        if (Forced("LM_DownloadFile", &v))
            return static_cast<int32_t>(v);
        // As in playback by file, channel and times select the data, while targetPath says where
        // it goes.
        return Hub().StartDownload(login, file->channel, FromTime(file->start), FromTime(file->end),
                                   Text(targetPath), PosTo(posCallback, user));
    }

    int32_t LM_PlaySpeedUp(int32_t handle)
    {
        Record("LM_PlaySpeedUp", {handle});
        return Hub().PlaybackControl(handle, simdev::PlaybackOp::Faster, 1) ? 1 : 0;
    }

    int32_t LM_PlaySlowDown(int32_t handle)
    {
        Record("LM_PlaySlowDown", {handle});
        return Hub().PlaybackControl(handle, simdev::PlaybackOp::Slower, 1) ? 1 : 0;
    }

    int32_t LM_PlayPause(int32_t handle, int32_t pause)
    {
        Record("LM_PlayPause", {handle, pause});
        return Hub().PlaybackControl(handle, pause ? simdev::PlaybackOp::Pause : simdev::PlaybackOp::Resume,
                                     0)
                   ? 1
                   : 0;
    }

    int32_t LM_PlaySetPos(int32_t handle, int32_t timePos, int32_t bytePos)
    {
        Record("LM_PlaySetPos", {handle, timePos, bytePos});
        // Exactly one of the two positions must be given, with -1 marking the other. (40, -1)
        // seeks to 40 and (-1, 500) to 500, while two positions or none are refused.
        if ((timePos == -1) == (bytePos == -1))
            return 0;
        return Hub().PlaybackControl(handle, simdev::PlaybackOp::Seek, timePos != -1 ? timePos : bytePos) ? 1
                                                                                                          : 0;
    }

    int32_t LM_StopPlayBack(int32_t handle)
    {
        Record("LM_StopPlayBack", {handle});
        int64_t v;
        if (Forced("LM_StopPlayBack", &v))
            return static_cast<int32_t>(v);
        return Hub().StopPlayback(handle) ? 1 : 0;
    }

    int32_t LM_StopDownload(int32_t handle)
    {
        Record("LM_StopDownload", {handle});
        return Hub().StopDownload(handle) ? 1 : 0;
    }

    int32_t LM_GetConfig(int32_t login, int32_t command, int32_t channel, void* buffer, int32_t size,
                         int32_t* returned, int32_t timeoutMs, const void* condition, int32_t conditionSize)
    {
        Record("LM_GetConfig", {login, command, channel, size, timeoutMs, conditionSize}, {}, condition,
               condition ? conditionSize : 0);
        int64_t v;
        if (Forced("LM_GetConfig", &v))
            return static_cast<int32_t>(v);
        // The paged search is the only command that uses the condition for its answer, so it
        // branches off before the ordinary block reads. For the others the condition is merely
        // recorded.
        if (command == LM_CMD_RECORD_PAGE)
            return ReadRecordPage(login, static_cast<const uint8_t*>(condition), conditionSize, buffer, size,
                                  returned);
        return ReadInto(login, command, channel, buffer, size, returned);
    }

    int32_t LM_GetShortConfig(int32_t login, int32_t command, void* buffer, int32_t size, int32_t* returned,
                              int32_t timeoutMs)
    {
        Record("LM_GetShortConfig", {login, command, size, timeoutMs});
        int64_t v;
        if (Forced("LM_GetShortConfig", &v))
            return static_cast<int32_t>(v);
        // This call has no channel argument, so the block is looked up under channel -1.
        return ReadInto(login, command, -1, buffer, size, returned);
    }

    int32_t LM_GetTalkFormats(int32_t login, int32_t command, void* buffer, int32_t size, int32_t* returned,
                              int32_t timeoutMs)
    {
        Record("LM_GetTalkFormats", {login, command, size, timeoutMs});
        // Answered like any other block: what was written for the command comes first, and
        // otherwise DefaultBlock supplies its single format.
        return ReadInto(login, command, -1, buffer, size, returned);
    }

    int32_t LM_SetConfig(int32_t login, int32_t command, int32_t channel, const void* buffer, int32_t size,
                         int32_t timeoutMs)
    {
        Record("LM_SetConfig", {login, command, channel, size, timeoutMs}, {}, buffer, buffer ? size : 0);
        int64_t v;
        if (Forced("LM_SetConfig", &v))
            return static_cast<int32_t>(v);
        if (!buffer || size <= 0)
            return 0;
        // The clock is not kept as a block. It sets the simulated device's time, and bytes after
        // the LM_TIME are ignored.
        if (command == LM_CMD_CLOCK)
        {
            if (size < static_cast<int32_t>(sizeof(LM_TIME)))
                return 0;
            LM_TIME t;
            memcpy(&t, buffer, sizeof t);
            return Hub().SetDeviceTime(login, FromTime(t)) ? 1 : 0;
        }
        const auto* p = static_cast<const uint8_t*>(buffer);
        // Has to be tested before the general store, because ReadInto asks the decoder's own
        // blocks for these commands and would not see a block stored elsewhere.
        if (IsDecoderBlock(login, command))
            return WriteDecoderBlock(login, command, channel, p, size) ? 1 : 0;
        // The bytes are copied into a vector, so the caller may reuse its buffer as soon as the
        // call returns.
        return Hub().WriteBlock(login, kSpace, command, channel, std::vector<uint8_t>(p, p + size)) ? 1 : 0;
    }

    int32_t SDK_SearchDevices(void* buffer, int32_t size, int32_t* returned, int32_t timeoutMs)
    {
        Record("SDK_SearchDevices", {size, timeoutMs});
        int64_t v;
        if (Forced("SDK_SearchDevices", &v))
            return static_cast<int32_t>(v);
        if (!buffer || size < 0)
            return 0;
        // Clears the whole buffer, which also supplies the terminators PutText leaves out and the
        // zeros in fields not set below.
        memset(buffer, 0, static_cast<size_t>(size));
        int n = 0;
        for (const auto& c : Hub().Search("Quillon"))
        {
            // Stops at the first record that would not fit whole, so a buffer of two and a half
            // records receives two. A size of 0 is allowed and succeeds with none.
            if ((n + 1) * LM_SEARCH_RECORD_SIZE > size)
                break;
            auto* rec = static_cast<uint8_t*>(buffer) + n * LM_SEARCH_RECORD_SIZE;
            PutText(rec + LM_SEARCH_ADDRESS, 16, c.address);
            const int32_t port = c.port;
            memcpy(rec + LM_SEARCH_PORT, &port, 4);
            PutText(rec + LM_SEARCH_MAC, 40, c.mac);
            // The kind is a digit as text. A decoder falls under "1" with the remaining kinds,
            // unlike in TypeByte, where it shares the NVR's value.
            const char* kind =
                c.kind == simdev::DeviceKind::Ipc ? "0" : (c.kind == simdev::DeviceKind::Nvr ? "2" : "1");
            PutText(rec + LM_SEARCH_KIND, 8, kind);
            ++n;
        }
        // Counted in bytes, so the caller divides by LM_SEARCH_RECORD_SIZE to get the number of
        // devices.
        if (returned)
            *returned = n * LM_SEARCH_RECORD_SIZE;
        return 1;
    }

} // extern "C"
