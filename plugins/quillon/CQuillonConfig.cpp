/*
 * Reads and writes device settings by command number and translates between the device's byte
 * blocks and the host's structures. Read fetches a block into its own buffer and fills `out` only
 * after the device has answered. Write finds the device command, size and timeout in a table; for
 * network and per-channel settings it normally fetches the device's block, changes what the host's
 * structure carries and sends the whole block back. The raw flag bypasses the translation for most
 * commands that have one. No settings are kept between calls.
 */
#include "CQuillonConfig.h"

#include "Kavo.h"
#include "PluginText.h"
#include "QuillonLog.h"
#include "libmodel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace CQuillonConfig
{
namespace
{

constexpr int kDefaultTimeoutMs = 2000;
constexpr int kLibraryTimeout = -1;

// The block always has its full size and starts out zero, so the parsers can use fixed offsets and
// bytes the device did not fill read as zero.
bool ReadBlock(int login, int deviceCommand, int channel, std::vector<uint8_t>* block, int size,
               int timeoutMs)
{
    block->assign(static_cast<size_t>(size), 0);
    int32_t returned = 0;
    return LM_GetConfig(login, deviceCommand, channel, block->data(), size, &returned, timeoutMs, nullptr,
                        0) != 0;
}

// Without `block` the bytes are thrown away and the call only tells whether the device answered,
// which is what commands 31 and 110 in Read use it for.
bool ShortRead(int login, int deviceCommand, int size, int timeoutMs, std::vector<uint8_t>* block = nullptr)
{
    std::vector<uint8_t> local;
    std::vector<uint8_t>& b = block ? *block : local;
    b.assign(static_cast<size_t>(size), 0);
    int32_t returned = 0;
    return LM_GetShortConfig(login, deviceCommand, b.data(), size, &returned, timeoutMs) != 0;
}

// The limit covers only the source. `out` has to have room for `size` bytes, which in a raw read
// is the device's full block.
void CopyOut(void* out, const std::vector<uint8_t>& block, size_t size)
{
    memcpy(out, block.data(), std::min(size, block.size()));
}

int32_t Int(const uint8_t* p)
{
    // Copied rather than cast, because the integers in a device block need not be aligned in
    // memory. The bytes are taken in the machine's own order.
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Devices store names in one of two layouts, and a one-byte read tells which. Only then is it
// known which command and block size to ask for, so a failed format read fails the whole call.
bool ReadChannelNames(int login, int channel, void* out, int timeoutMs, bool raw)
{
    std::vector<uint8_t> format;
    if (!ShortRead(login, LM_CMD_NAME_FORMAT, 1, timeoutMs, &format))
        return false;
    const bool compact = format[0] != 0;
    std::vector<uint8_t> block;
    if (!ReadBlock(login, compact ? 103 : LM_CMD_CHANNEL_NAMES, channel, &block,
                   compact ? kNameBlock103 : kNameBlock3, timeoutMs))
        return false;
    if (raw)
    {
        CopyOut(out, block, block.size());
        return true;
    }
    auto* names = static_cast<RZ_CHANNELNAME_CFG*>(out);
    memset(names, 0, sizeof *names);
    for (int i = 0; i < KAVO_MAX_CHANNELS; ++i)
    {
        // Compact entries are 36 bytes after a 4-byte head, the others 372 bytes from the start:
        // entry 2 lies at 76 or at 744. In both the name begins 4 bytes into the entry.
        const uint8_t* entry = compact ? block.data() + 4 + 36 * i : block.data() + 372 * i;
        // Only the compact layout's leading integer is used as the channel number; otherwise the
        // position is the number.
        names->entries[i].channel = compact ? Int(entry) : i;
        // The 33rd byte stays zero, so a name that fills all 32 bytes still ends.
        char name[33] = {};
        memcpy(name, entry + 4, 32);
        PluginText::AnsiToUtf8(name, 32, names->entries[i].name, sizeof names->entries[i].name);
    }
    return true;
}

bool ReadTalkFormats(int login, void* out, int timeoutMs, bool raw)
{
    constexpr int kSize = 4932;
    constexpr int kEntry = 76;
    std::vector<uint8_t> block(kSize, 0);
    int32_t returned = 0;
    if (!LM_GetTalkFormats(login, LM_CMD_TALK_FORMATS, block.data(), kSize, &returned, timeoutMs))
        return false;
    if (raw)
    {
        CopyOut(out, block, block.size());
        return true;
    }
    auto* table = static_cast<Kavo_TalkFormatTable*>(out);
    memset(table, 0, sizeof *table);
    // The device's count is limited by the host's table and by what fits in the block, (4932 - 4)
    // / 76 = 64 entries, so a wrong count cannot lead past either.
    const int count = std::clamp(Int(block.data()), 0, std::min(KAVO_TALK_FORMAT_MAX, (kSize - 4) / kEntry));
    table->count = count;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* e = block.data() + 4 + kEntry * i;
        table->formats[i].encodeType = Int(e);
        table->formats[i].sampleRate = Int(e + 8);
        table->formats[i].reserved = Int(e + 4);
    }
    return true;
}

// Both counts come from the device and are clamped before they are used as loop limits, so the
// offsets stay within the route and point arrays.
bool ReadCruises(int login, int channel, void* out, int timeoutMs)
{
    std::vector<uint8_t> block;
    if (!ReadBlock(login, 91, channel, &block, kCruiseBlockSize, timeoutMs))
        return false;
    auto* list = static_cast<Kavo_CruiseList*>(out);
    memset(list, 0, sizeof *list);
    const int routes = std::clamp(Int(block.data()), 0, kCruiseRoutes);
    list->count = routes;
    for (int r = 0; r < routes; ++r)
    {
        const uint8_t* d = block.data() + 4 + r * kCruiseRouteSize;
        Kavo_CruiseRoute& route = list->routes[r];
        route.route = static_cast<uint8_t>(Int(d));
        const int points = std::clamp(Int(d + 4), 0, kCruisePoints);
        route.count = static_cast<uint8_t>(points);
        for (int j = 0; j < points; ++j)
        {
            // A route starts with its number and its point count, 4 bytes each, followed by 4
            // bytes per point: point 3 is at offset 20. The fourth byte of a point is not passed
            // on.
            const uint8_t* p = d + 8 + 4 * j;
            // The index is the point's position in the route, not something the device sent.
            route.points[j].index = static_cast<uint8_t>(j);
            route.points[j].preset = p[0];
            route.points[j].dwell = p[1];
            route.points[j].speed = p[2];
        }
    }
    return true;
}

bool ReadNetwork(int login, void* out, int timeoutMs, bool raw)
{
    std::vector<uint8_t> block;
    if (!ReadBlock(login, 81, -1, &block, kNetBlockSize, timeoutMs))
        return false;
    if (raw)
    {
        CopyOut(out, block, block.size());
        return true;
    }
    auto* net = static_cast<RZ_NET_CONFIGURE*>(out);
    memset(net, 0, sizeof *net);
    auto text = [&](int offset, int size, char* field, size_t fieldSize)
    {
        // One byte longer than the device's field, so that text filling the field completely is
        // still terminated.
        std::vector<char> t(static_cast<size_t>(size) + 1, 0);
        memcpy(t.data(), block.data() + offset, static_cast<size_t>(size));
        PluginText::CopyText(field, fieldSize, t.data());
    };
    text(kNetIp, 20, net->ip, sizeof net->ip);
    text(kNetMask, 20, net->mask, sizeof net->mask);
    text(kNetGateway, 20, net->gateway, sizeof net->gateway);
    text(kNetMac, 32, net->text, sizeof net->text);
    net->port = Int(block.data() + kNetPort);
    net->value100 = Int(block.data() + kNetSecondPort);
    net->value104 = 1;
    net->flags[0] = block[kNetFlag] ? 1 : 0;
    return true;
}

// Device command of configuration 62 by sub-type, 0 when there is none.
int ScheduleCommand(int subType)
{
    // The three schedules have consecutive device commands, so sub-type 2 is the first command
    // plus 2. Callers treat the 0 for other sub-types as a refusal.
    return subType >= 0 && subType <= 2 ? LM_CMD_ALARM_SCHEDULE + subType : 0;
}

// Commands whose device block holds all channels at once, which Write therefore changes by
// reading, editing and sending back.
bool IsPerChannel(int command)
{
    return command == 42 || command == 50 || command == 61 || command == 62;
}

// Device command of a per-channel configuration, 0 when the sub-type names none.
int PerChannelDeviceCommand(int command, int subType)
{
    if (command == 61)
        return LM_CMD_RECORD_SCHEDULE;
    // Commands 42 and 50 share one device block; 42 carries only the main streams to the host, 50
    // the main and sub streams.
    return command == 62 ? ScheduleCommand(subType) : LM_CMD_STREAMS;
}

int PerChannelDeviceSize(int command)
{
    return command == 42 || command == 50 ? LM_STREAMS_SIZE : LM_SCHEDULE_SIZE;
}

int32_t DeviceChannelCount(const std::vector<uint8_t>& block)
{
    return std::clamp(Int(block.data()), 0, kChannels);
}

// The device counts kbit/s, the host KiB/s. Host to device rounds up, so that a value the host wrote
// reads back unchanged.
int32_t KiBpsFromKbps(int32_t kbps)
{
    // Multiplied in 64 bits, since from about 2.1 million kbit/s the product no longer fits 32.
    // Negative rates count as 0; 2048 kbit/s gives 250 KiB/s.
    return static_cast<int32_t>(static_cast<int64_t>(std::max(kbps, 0)) * 1000 / 8192);
}

int32_t KbpsFromKiBps(int32_t kiBps)
{
    // Adding 999 makes the division round up. 1 KiB/s gives 9191 / 1000 = 9 kbit/s, which reads
    // back as 1; rounded down to 8 it would read back as 0.
    const int64_t kbps = (static_cast<int64_t>(std::max(kiBps, 0)) * 8192 + 999) / 1000;
    // Very large host rates stop at the largest 32-bit value instead of wrapping to a negative
    // one.
    return static_cast<int32_t>(std::min<int64_t>(kbps, INT32_MAX));
}

uint8_t* StreamRecord(std::vector<uint8_t>& block, int channel, bool sub)
{
    // The sub stream's record lies at a fixed distance inside its channel's record. The channel is
    // not checked here; callers keep it below kChannels.
    return block.data() + LM_STREAMS_FIRST + channel * LM_STREAMS_CHANNEL_SIZE + (sub ? LM_STREAMS_SUB : 0);
}

void StreamToHost(const uint8_t* record, uint8_t* video, uint8_t* audio, StreamSettings* s)
{
    *video = record[LM_STREAM_VIDEO] ? 1 : 0;
    *audio = record[LM_STREAM_AUDIO] ? 1 : 0;
    s->resolution = Int(record + LM_STREAM_RESOLUTION);
    s->frameRate = Int(record + LM_STREAM_FRAME_RATE);
    s->bitRateMode = Int(record + LM_STREAM_RATE_MODE);
    s->bitRateKiBps = KiBpsFromKbps(Int(record + LM_STREAM_BIT_RATE));
    s->quality = Int(record + LM_STREAM_QUALITY);
    s->keyFrameInterval = Int(record + LM_STREAM_KEY_INTERVAL);
}

void PutInt(uint8_t* p, int32_t v)
{
    memcpy(p, &v, 4);
}

// Sets only the fields the host knows. The record's other bytes are left as they are, so `record`
// should point into a block just read from the device.
void StreamToDevice(uint8_t video, uint8_t audio, const StreamSettings& s, uint8_t* record)
{
    record[LM_STREAM_VIDEO] = video ? 1 : 0;
    record[LM_STREAM_AUDIO] = audio ? 1 : 0;
    PutInt(record + LM_STREAM_RESOLUTION, s.resolution);
    PutInt(record + LM_STREAM_FRAME_RATE, s.frameRate);
    PutInt(record + LM_STREAM_RATE_MODE, s.bitRateMode);
    PutInt(record + LM_STREAM_BIT_RATE, KbpsFromKiBps(s.bitRateKiBps));
    PutInt(record + LM_STREAM_QUALITY, s.quality);
    PutInt(record + LM_STREAM_KEY_INTERVAL, s.keyFrameInterval);
}

uint8_t* ScheduleRecord(std::vector<uint8_t>& block, int channel)
{
    return block.data() + LM_SCHEDULE_FIRST + channel * LM_SCHEDULE_CHANNEL_SIZE;
}

uint8_t* SlotByte(uint8_t* record, int day, int slot)
{
    // Each slot is one bit, lowest bit first: slot 13 is bit 5 of the day's byte 1. Both
    // directions find the bit this way and have to stay in step.
    return record + LM_SCHEDULE_SLOTS + day * LM_SCHEDULE_DAY_BYTES + slot / 8;
}

// Keeps the slot loops valid for both sides: equal slot counts, and enough bytes that one day's
// bits do not run into the next day's.
static_assert(LM_SCHEDULE_DAY_SLOTS == kDaySlots && LM_SCHEDULE_DAY_BYTES * 8 >= kDaySlots);

// Converts the device's block of a per-channel command into the host's block at `out`.
void PerChannelToHost(int command, int channel, std::vector<uint8_t>& block, void* out)
{
    // Each branch builds the host's structure on the heap and copies it out in one go. `out` needs
    // room for the complete structure, however few channels the device reports.
    if (command == 42)
    {
        auto host = std::make_unique<MainStreamBlock>();
        host->channel = channel;
        host->count = DeviceChannelCount(block);
        // All kChannels entries are converted, also those beyond the reported count, so the block
        // can be handed back to Write with each channel filled in.
        for (int i = 0; i < kChannels; ++i)
        {
            MainStreamEntry& e = host->entries[i];
            e.channel = i;
            StreamToHost(StreamRecord(block, i, false), &e.video, &e.audio, &e.settings);
        }
        memcpy(out, host.get(), sizeof *host);
        return;
    }
    if (command == 50)
    {
        auto host = std::make_unique<StreamBlock>();
        host->count = DeviceChannelCount(block);
        for (int i = 0; i < kChannels; ++i)
            for (int stream = 0; stream < 2; ++stream)
            {
                StreamEntry& e = stream == 0 ? host->main[i] : host->sub[i];
                e.channel = i;
                e.stream = stream;
                StreamToHost(StreamRecord(block, i, stream == 1), &e.video, &e.audio, &e.settings);
            }
        memcpy(out, host.get(), sizeof *host);
        return;
    }
    // Commands 61 and 62 share this layout; they differ only in the device command the block came
    // from.
    auto host = std::make_unique<ScheduleBlock>();
    host->channel = channel;
    host->count = DeviceChannelCount(block);
    for (int i = 0; i < kChannels; ++i)
    {
        ScheduleEntry& e = host->entries[i];
        uint8_t* record = ScheduleRecord(block, i);
        e.channel = i;
        e.on = record[LM_SCHEDULE_ON] ? 1 : 0;
        for (int day = 0; day < kDays; ++day)
            for (int slot = 0; slot < kDaySlots; ++slot)
                e.timeSlots[day][slot] =
                    (*SlotByte(record, day, slot) >> (slot % 8)) & 1u ? kSlotSet : kSlotClear;
    }
    memcpy(out, host.get(), sizeof *host);
}

// Copies the host's block at `in` into the device's block; what the host's block does not carry stays.
void PerChannelToDevice(int command, const void* in, std::vector<uint8_t>& block)
{
    // The channel and count in the host's block are not looked at: every entry is written. To
    // change one channel, start from the block Read returned, or the other channels' settings are
    // overwritten with whatever their entries hold.
    if (command == 42)
    {
        const auto* host = static_cast<const MainStreamBlock*>(in);
        for (int i = 0; i < kChannels; ++i)
        {
            const MainStreamEntry& e = host->entries[i];
            StreamToDevice(e.video, e.audio, e.settings, StreamRecord(block, i, false));
        }
        return;
    }
    if (command == 50)
    {
        const auto* host = static_cast<const StreamBlock*>(in);
        for (int i = 0; i < kChannels; ++i)
        {
            StreamToDevice(host->main[i].video, host->main[i].audio, host->main[i].settings,
                           StreamRecord(block, i, false));
            StreamToDevice(host->sub[i].video, host->sub[i].audio, host->sub[i].settings,
                           StreamRecord(block, i, true));
        }
        return;
    }
    const auto* host = static_cast<const ScheduleBlock*>(in);
    for (int i = 0; i < kChannels; ++i)
    {
        const ScheduleEntry& e = host->entries[i];
        uint8_t* record = ScheduleRecord(block, i);
        record[LM_SCHEDULE_ON] = e.on ? 1 : 0;
        for (int day = 0; day < kDays; ++day)
            for (int slot = 0; slot < kDaySlots; ++slot)
            {
                uint8_t* bits = SlotByte(record, day, slot);
                const auto bit = static_cast<uint8_t>(1u << (slot % 8));
                // Any value other than these two leaves the device's bit as it was read.
                if (e.timeSlots[day][slot] == kSlotSet)
                    *bits |= bit;
                else if (e.timeSlots[day][slot] == kSlotClear)
                    *bits &= static_cast<uint8_t>(~bit);
            }
    }
}

} // namespace

bool Read(int login, int command, int channel, void* out, int timeoutMs, int subType, bool raw)
{
    if (!out)
        return false;
    // Zero selects the default of 2000 ms; other values, negative ones included, go to the library
    // unchanged.
    const int timeout = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;
    std::vector<uint8_t> block;
    switch (command)
    {
    case 1:
        return ReadChannelNames(login, channel, out, timeout, raw);
    case 2:
        return ReadTalkFormats(login, out, timeout, raw);
    case 3:
        // Only what the device gave: a failed read leaves the caller's block alone.
        if (!ReadBlock(login, 90, channel, &block, 9224, timeout))
            return false;
        CopyOut(out, block, block.size());
        return true;
    case 4:
        return ReadCruises(login, channel, out, timeout);
    case 5:
        if (!ReadBlock(login, 43, -1, &block, 2624, timeout))
            return false;
        CopyOut(out, block, block.size());
        return true;
    case 6:
        if (!ReadBlock(login, 112, channel, &block, 224, timeout))
            return false;
        CopyOut(out, block, block.size());
        return true;
    case 10:
        // Only tells whether the read worked; `out` is left untouched, though it still must not be
        // null.
        return ReadBlock(login, 231, channel, &block, 24, timeout);
    case 31:
        // Both reads have to succeed, and the second is not tried when the first fails. Nothing is
        // copied to the caller.
        return ShortRead(login, 50, 512, timeout) && ShortRead(login, 49, 512, timeout);
    case 41:
        return ReadNetwork(login, out, timeout, raw);
    case 49:
        if (!ReadBlock(login, 105, channel, &block, 214660, timeout))
            return false;
        CopyOut(out, block, sizeof(Record_File_Info));
        return true;
    case 51:
        // The cast is needed because the command number is above the largest positive int; its
        // bits are kept.
        if (!ReadBlock(login, static_cast<int>(0x8000019B), channel, &block, 52, timeout))
            return false;
        CopyOut(out, block, block.size());
        return true;
    case 42:
    case 50:
    case 61:
    case 62:
    {
        const int device = PerChannelDeviceCommand(command, subType);
        // A sub-type without a device command ends here, before anything is sent to the device.
        if (!device || !ReadBlock(login, device, channel, &block, PerChannelDeviceSize(command), timeout))
            return false;
        // Raw gives the device's own layout and size, not the host structure, so the caller's
        // buffer has to match the form it asks for.
        if (raw)
            CopyOut(out, block, block.size());
        else
            PerChannelToHost(command, channel, block, out);
        return true;
    }
    case 110:
        // Sub-types 1 and 2 each try a single read. Any other value tries all four in turn and
        // stops at the first that fails.
        if (subType == 1)
            return ShortRead(login, 129, 40, timeout);
        if (subType == 2)
            return ShortRead(login, 55, 156, timeout);
        return ShortRead(login, 129, 40, timeout) && ShortRead(login, 41, 24, timeout) &&
               ShortRead(login, 51, 32, timeout) && ShortRead(login, 55, 156, timeout);
    default:
        return false;
    }
}

bool Write(int login, int command, int channel, const void* in, int subType, bool raw)
{
    struct Entry
    {
        int command;
        int device;
        int size;
        int timeoutMs;
        bool wholeDevice; // channel -1
    };
    // `size` is also how many bytes are read from `in` when it is sent unconverted. The zero
    // device command of 62 is replaced below from the sub-type.
    static const Entry kTable[] = {{3, 90, 9224, kLibraryTimeout, false},
                                   {4, 91, 552, kLibraryTimeout, false},
                                   {5, 43, 2624, 1000, true},
                                   {6, 112, 224, 1000, false},
                                   {10, 231, 24, 2000, false},
                                   {11, 92, 36, kLibraryTimeout, false},
                                   {12, 93, 36, kLibraryTimeout, false},
                                   {13, 94, 40, kLibraryTimeout, false},
                                   {14, 95, 40, kLibraryTimeout, false},
                                   {15, 96, 4, kLibraryTimeout, false},
                                   {41, 81, 232, 1000, true},
                                   {42, 87, 18364, 2000, false},
                                   {49, 105, 214660, 1000, false},
                                   {50, 87, 18364, 1000, false},
                                   {51, static_cast<int>(0x8000019B), 52, 1000, false},
                                   {61, 54, 134640, 2000, false},
                                   {62, 0, 134640, 2000, false}};
    const Entry* e = nullptr;
    for (const Entry& t : kTable)
        if (t.command == command)
            e = &t;
    // Commands not in the table are refused, and so is a null `in`, except for command 10, which
    // does not use it.
    if (!e || (!in && command != 10))
        return false;
    int device = e->device;
    if (command == 62)
    {
        device = ScheduleCommand(subType);
        if (!device)
            return false;
    }
    // Command 10 goes to channel 0 whatever the caller names, and whole-device settings go to -1.
    const int ch = command == 10 ? 0 : (e->wholeDevice ? -1 : channel);
    if (command == 10)
    {
        // Command 10 sends a cleared block whatever the caller passes.
        const uint8_t zero[24] = {};
        return LM_SetConfig(login, device, ch, zero, sizeof zero, e->timeoutMs) != 0;
    }
    if (command == 41 && !raw)
    {
        // Only the fields the host's block carries change; the rest of the device's block stays.
        std::vector<uint8_t> block;
        if (!ReadBlock(login, device, ch, &block, e->size, 1000))
            return false;
        const auto* net = static_cast<const RZ_NET_CONFIGURE*>(in);
        auto put = [&](int offset, int size, const char* field, size_t fieldSize)
        {
            // The field is cleared first so that no tail of a longer old text remains. At most
            // size - 1 bytes are copied, 19 for a 20-byte field, which keeps the last byte as
            // terminator.
            memset(block.data() + offset, 0, static_cast<size_t>(size));
            memcpy(block.data() + offset, field,
                   std::min(static_cast<size_t>(size - 1), strnlen(field, fieldSize)));
        };
        put(kNetIp, 20, net->ip, sizeof net->ip);
        put(kNetMask, 20, net->mask, sizeof net->mask);
        put(kNetGateway, 20, net->gateway, sizeof net->gateway);
        put(kNetMac, 32, net->text, sizeof net->text);
        memcpy(block.data() + kNetPort, &net->port, 4);
        memcpy(block.data() + kNetSecondPort, &net->value100, 4);
        block[kNetFlag] = static_cast<uint8_t>(net->value104 & 0xFF);
        return LM_SetConfig(login, device, ch, block.data(), e->size, e->timeoutMs) != 0;
    }
    // Command 50 takes the host's block even when called raw: the device's own block is never passed
    // through for it.
    if (IsPerChannel(command) && (!raw || command == 50))
    {
        std::vector<uint8_t> block;
        // If the current block cannot be read, nothing is written: sending the zeroed buffer with
        // only the host's fields would wipe the device's other settings.
        if (!ReadBlock(login, device, ch, &block, e->size, e->timeoutMs))
            return false;
        PerChannelToDevice(command, in, block);
        return LM_SetConfig(login, device, ch, block.data(), e->size, e->timeoutMs) != 0;
    }
    // All that is left is sent as it stands, so `in` has to be in the device's own layout and at
    // least as long as the table's size. That includes raw calls for 41, 42, 61 and 62.
    return LM_SetConfig(login, device, ch, in, e->size, e->timeoutMs) != 0;
}

} // namespace CQuillonConfig
