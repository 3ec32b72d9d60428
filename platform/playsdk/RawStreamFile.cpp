#include "RawStreamFile.h"

#include <cstring>

namespace playsdk::rawfile
{
namespace
{
// Our UUID; none of its bytes is 0, so it never needs an emulation-prevention byte.
constexpr uint8_t kUuid[16] = {0x56, 0x49, 0x53, 0x54, 0x52, 0x45, 0x4C, 0x2D,
                               0x52, 0x41, 0x57, 0x2D, 0x76, 0x31, 0xA5, 0x5A};
constexpr uint8_t kUserDataUnregistered = 5;
// Bounds what one damaged unit can claim.
constexpr size_t kMaxUnit = 16u << 20;

// Header bytes of the NAL unit: H.264 SEI (type 6) or H.265 prefix SEI (type 39).
size_t NalHeaderLength(const uint8_t* p, size_t n)
{
    if (n >= 1 && p[0] == 0x06)
        return 1;
    if (n >= 2 && p[0] == 0x4E && p[1] == 0x01)
        return 2;
    return 0;
}

// Position of the next "00 00 01" at or after from; n when there is none.
size_t NextStartCode(const uint8_t* p, size_t n, size_t from)
{
    for (size_t i = from; i + 2 < n;)
    {
        const void* hit = std::memchr(p + i, 0x01, n - i);
        if (!hit)
            return n;
        const size_t at = size_t(static_cast<const uint8_t*>(hit) - p);
        if (at >= 2 && p[at - 1] == 0 && p[at - 2] == 0 && at - 2 >= from)
            return at - 2;
        i = at + 1;
    }
    return n;
}

// Reads an SEI message whose NAL header starts at p (start code already skipped).
bool ReadUnit(const uint8_t* p, size_t n, int32_t& dataType, std::vector<uint8_t>& data)
{
    const size_t head = NalHeaderLength(p, n);
    if (head == 0)
        return false;
    // Remove the emulation-prevention bytes.
    std::vector<uint8_t> rbsp;
    rbsp.reserve(n);
    int zeros = 0;
    for (size_t i = head; i < n; ++i)
    {
        if (zeros >= 2 && p[i] == 0x03)
        {
            zeros = 0;
            continue;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(p[i]);
    }
    size_t at = 0;
    if (rbsp.size() < 2 || rbsp[at++] != kUserDataUnregistered)
        return false;
    size_t size = 0;
    while (at < rbsp.size() && rbsp[at] == 0xFF)
    {
        size += 255;
        ++at;
    }
    if (at >= rbsp.size())
        return false;
    size += rbsp[at++];
    if (size < sizeof kUuid + 4 || size > kMaxUnit || at + size > rbsp.size() ||
        std::memcmp(rbsp.data() + at, kUuid, sizeof kUuid) != 0)
        return false;
    std::memcpy(&dataType, rbsp.data() + at + sizeof kUuid, 4);
    data.assign(rbsp.begin() + std::ptrdiff_t(at + sizeof kUuid + 4),
                rbsp.begin() + std::ptrdiff_t(at + size));
    return true;
}
} // namespace

std::vector<uint8_t> MakeSei(bool hevc, int32_t dataType, const uint8_t* data, uint32_t length)
{
    std::vector<uint8_t> rbsp;
    rbsp.reserve(length + 48);
    rbsp.push_back(kUserDataUnregistered);
    size_t size = sizeof kUuid + 4 + length;
    while (size >= 255)
    {
        rbsp.push_back(0xFF);
        size -= 255;
    }
    rbsp.push_back(uint8_t(size));
    rbsp.insert(rbsp.end(), kUuid, kUuid + sizeof kUuid);
    const auto* type = reinterpret_cast<const uint8_t*>(&dataType);
    rbsp.insert(rbsp.end(), type, type + 4);
    if (length)
        rbsp.insert(rbsp.end(), data, data + length);
    rbsp.push_back(0x80); // rbsp_trailing_bits

    std::vector<uint8_t> nal = {0, 0, 0, 1};
    if (hevc)
    {
        nal.push_back(0x4E); // prefix SEI, layer 0, temporal id 1
        nal.push_back(0x01);
    }
    else
    {
        nal.push_back(0x06);
    }
    nal.reserve(nal.size() + rbsp.size() + rbsp.size() / 64);
    int zeros = 0;
    for (uint8_t b : rbsp)
    {
        if (zeros >= 2 && b <= 0x03)
        {
            nal.push_back(0x03);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

bool StartsWithSei(const uint8_t* file, size_t length)
{
    if (length < 8 || std::memcmp(file, "\0\0\0\1", 4) != 0)
        return false;
    const size_t end = NextStartCode(file, length, 4);
    int32_t type = 0;
    std::vector<uint8_t> data;
    return ReadUnit(file + 4, end - 4, type, data);
}

std::vector<SeiUnit> FindSeiUnits(const uint8_t* file, size_t length)
{
    std::vector<SeiUnit> units;
    size_t at = NextStartCode(file, length, 0);
    while (at < length)
    {
        const size_t nal = at + 3;
        const size_t next = NextStartCode(file, length, nal);
        // A cheap look at the header before the full read: most units are slices.
        const size_t head = NalHeaderLength(file + nal, next - nal);
        if (head != 0 && nal + head < next && file[nal + head] == kUserDataUnregistered)
        {
            size_t end = next;
            while (end > nal && file[end - 1] == 0)
                --end; // zeros before the next start code belong to it
            SeiUnit unit;
            if (ReadUnit(file + nal, end - nal, unit.dataType, unit.data))
            {
                unit.start = at > 0 && file[at - 1] == 0 ? at - 1 : at;
                unit.end = end;
                units.push_back(std::move(unit));
            }
        }
        at = next;
    }
    return units;
}
} // namespace playsdk::rawfile
