// The simulated decoder: a device whose display outputs each play a remote camera or a tour through
// several. It keeps two configuration blocks in the host's layout, the screen division (command 5)
// and the output tours (command 49), and reads back exactly what was written to them.
#include "SimHubPrivate.h"

#include "DecoderRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace simdev
{
namespace
{
void CopyText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// What a decoder out of the box shows: one screen with output 0, and on every output a single
// camera (the demo's gate camera, main stream over TCP) among four entries.
void InitDecoder(DeviceState& dev)
{
    dev.decoderCfg.assign(RZ_DECODER_CFG_SIZE, 0);
    const int32_t mode = 0;
    const int32_t mask = 1;
    std::memcpy(dev.decoderCfg.data() + RZ_DECODER_MODE, &mode, 4);
    std::memcpy(dev.decoderCfg.data() + RZ_DECODER_MASK, &mask, 4);

    dev.decoderTour.assign(RZ_DIGICHTOUR_BLOCK, 0);
    const int32_t head = RZ_DIGICHTOUR_BLOCK;
    std::memcpy(dev.decoderTour.data(), &head, 4);
    const int outputs = std::clamp(dev.config.ipChannels, 0, RZ_TOUR_ENTRIES);
    for (int i = 0; i < outputs; ++i)
    {
        RZ_DIGICHTOUR_CFG record;
        std::memset(&record, 0, sizeof record);
        record.enabled = 1;
        record.stayTime = 10;
        record.avDecode = 2;
        record.entryCount = 4;
        RZ_REMOTE_CHANNEL& e = record.entries[0];
        e.enabled = 1;
        char name[32];
        std::snprintf(name, sizeof name, "Output %d camera", i + 1);
        CopyText(e.name, sizeof e.name, name);
        CopyText(e.address, sizeof e.address, "192.168.1.65");
        e.port = 8000;
        CopyText(e.user, sizeof e.user, "admin");
        CopyText(e.password, sizeof e.password, "admin");
        std::memcpy(dev.decoderTour.data() + RzDigiChTourOffset(i), &record, sizeof record);
    }
}

// The bytes of a decoder block that an entry stands for: the whole block (entry -1 of command 49,
// any entry of command 5) or one output's record.
bool Span(const DeviceState& dev, int command, int entry, size_t* offset, size_t* size)
{
    if (dev.config.kind != DeviceKind::Decoder)
        return false;
    if (command == 5)
    {
        *offset = 0;
        *size = dev.decoderCfg.size();
        return true;
    }
    if (command != 49 || entry < -1 || entry >= RZ_TOUR_ENTRIES)
        return false;
    *offset = entry < 0 ? 0 : size_t(RzDigiChTourOffset(entry));
    *size = entry < 0 ? dev.decoderTour.size() : sizeof(RZ_DIGICHTOUR_CFG);
    return true;
}

bool ReadSpan(const DeviceState& dev, int command, int entry, std::vector<uint8_t>* out)
{
    size_t offset = 0, size = 0;
    if (!out || !Span(dev, command, entry, &offset, &size))
        return false;
    const std::vector<uint8_t>& block = command == 5 ? dev.decoderCfg : dev.decoderTour;
    out->assign(block.begin() + long(offset), block.begin() + long(offset + size));
    return true;
}
} // namespace

void SimHubPrivate::PrepareDevice(DeviceState& dev)
{
    if (dev.config.kind != DeviceKind::Decoder)
        return;
    // A decoder shows its outputs as digital channels: at most 32.
    dev.config.analogChannels = 0;
    dev.config.ipChannels = std::clamp(dev.config.ipChannels, 0, RZ_TOUR_ENTRIES);
    if (dev.decoderCfg.empty() || dev.decoderTour.empty())
        InitDecoder(dev);
}

bool SimHub::IsDecoder(int session) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const DeviceState* dev = d->DeviceOf(session);
    return dev && dev->config.kind == DeviceKind::Decoder;
}

bool SimHub::ReadDecoderBlock(int session, int command, int entry, std::vector<uint8_t>* out) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const DeviceState* dev = d->DeviceOf(session);
    return dev && ReadSpan(*dev, command, entry, out);
}

bool SimHub::WriteDecoderBlock(int session, int command, int entry, const std::vector<uint8_t>& in)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    size_t offset = 0, size = 0;
    if (!dev || !Span(*dev, command, entry, &offset, &size) || in.size() != size)
        return false;
    std::vector<uint8_t>& block = command == 5 ? dev->decoderCfg : dev->decoderTour;
    std::copy(in.begin(), in.end(), block.begin() + long(offset));
    return true;
}

bool SimHub::DecoderBlock(const std::string& address, int command, int entry, std::vector<uint8_t>* out) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    return it != d->devices.end() && ReadSpan(it->second, command, entry, out);
}

} // namespace simdev
