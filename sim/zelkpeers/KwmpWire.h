// KWMP as the simulated devices, relays and DS servers speak it, written from the protocol's layout for
// the peers alone: a 4-byte big-endian length of the rest, a 32-bit word, then TLVs (16-bit type and
// length, little-endian). A DS server wraps the stream in units of an 8-byte head (u16 type, u16 L,
// u32 payload length P, L = P + 4) and the payload.
#pragma once

#include "PeerWire.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zelkpeers::kwmp
{
using Bytes = std::vector<uint8_t>;

struct Tlv
{
    uint16_t type = 0;
    Bytes value;
};

// One TLV; a value longer than 65535 bytes (media, which runs to the packet's end) says 65535.
inline Bytes tlv(uint16_t type, const Bytes& value)
{
    Bytes out(4);
    wire::putLe16(&out[0], type);
    wire::putLe16(&out[2], uint16_t(value.size() > 0xffff ? 0xffff : value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline Bytes packet(std::initializer_list<Bytes> tlvs)
{
    Bytes body;
    for (const Bytes& t : tlvs)
        body.insert(body.end(), t.begin(), t.end());
    Bytes out(8, 0);
    const uint32_t length = uint32_t(body.size() + 4);
    out[0] = uint8_t(length >> 24), out[1] = uint8_t(length >> 16), out[2] = uint8_t(length >> 8),
    out[3] = uint8_t(length);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Cuts the whole packets off the front of `pending` (each one whole, head included).
inline std::vector<Bytes> cutPackets(Bytes& pending)
{
    std::vector<Bytes> out;
    size_t at = 0;
    while (pending.size() - at >= 8)
    {
        const uint32_t length = uint32_t(pending[at]) << 24 | uint32_t(pending[at + 1]) << 16 |
                                uint32_t(pending[at + 2]) << 8 | pending[at + 3];
        if (pending.size() - at < size_t(length) + 4)
            break;
        out.emplace_back(pending.begin() + long(at), pending.begin() + long(at + length + 4));
        at += length + 4;
    }
    pending.erase(pending.begin(), pending.begin() + long(at));
    return out;
}

// The TLVs of one whole packet; media TLVs (98, 100, 101, 111) take the rest of the packet, and a TLV with an
// empty value is the last one.
inline std::vector<Tlv> tlvsOf(const Bytes& packet)
{
    std::vector<Tlv> out;
    size_t at = 8;
    while (packet.size() >= at + 4)
    {
        Tlv t;
        t.type = wire::getLe16(&packet[at]);
        size_t length = wire::getLe16(&packet[at + 2]);
        if (t.type == 0)
            break;
        if (length == 0)
        {
            // A command without a value (the playback version request): the walk ends after it.
            out.push_back(std::move(t));
            break;
        }
        if (t.type == 98 || t.type == 100 || t.type == 101 || t.type == 111 ||
            at + 4 + length > packet.size())
            length = packet.size() - at - 4;
        t.value.assign(packet.begin() + long(at + 4), packet.begin() + long(at + 4 + length));
        out.push_back(std::move(t));
        at += 4 + length;
    }
    return out;
}

// One DS unit around a run of stream bytes.
inline Bytes dsUnit(const uint8_t* data, size_t length, uint16_t type = 1)
{
    Bytes out(8);
    wire::putLe16(&out[0], type);
    wire::putLe16(&out[2], uint16_t(length + 4));
    wire::putLe32(&out[4], uint32_t(length));
    out.insert(out.end(), data, data + length);
    return out;
}

inline Bytes le32(uint32_t v)
{
    Bytes b(4);
    wire::putLe32(b.data(), v);
    return b;
}
} // namespace zelkpeers::kwmp
