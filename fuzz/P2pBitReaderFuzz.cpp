// The peer-to-peer library's bit readers over arbitrary bytes, driven by a script taken from the
// input's first bytes: reads, skips and push-backs of every width, the NAL reader's payload counting,
// and reading past the end. The readers must stay within the data whatever the script does.
#include "p2p/foundation/ABitReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace tarvik;

namespace
{
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Runs the script on one reader; past-end reads (which log a check line) happen at most once.
// The NAL reader counts raw bytes (emulation-prevention bytes included) and gives back raw bytes: for
// it only the position is checked, not the counts or the bits read again.
void drive(ABitReader& reader, bool plain, const uint8_t* script, size_t scriptSize, const uint8_t* begin,
           const uint8_t* end)
{
    bool pastEnd = false;
    for (size_t i = 0; i < scriptSize; ++i)
    {
        const uint8_t op = script[i];
        const size_t n = (op & 0x3F) % 33;
        const size_t before = reader.numBitsLeft();
        switch (op >> 6)
        {
        case 0:
            if (n <= before || !pastEnd)
            {
                pastEnd |= n > before;
                reader.getBits(n);
                require(!plain || reader.numBitsLeft() == (n <= before ? before - n : 0));
            }
            break;
        case 1:
            if (n * 3 <= before)
            {
                reader.skipBits(n * 3);
                require(!plain || reader.numBitsLeft() == before - n * 3);
            }
            break;
        case 2:
            if (n <= 8 && n > 0)
            {
                // Giving back bits just read is the contract; the reader stays in place afterwards.
                if (n <= before)
                {
                    const uint32_t bits = reader.getBits(n);
                    reader.putBits(bits, n);
                    require(!plain || reader.numBitsLeft() == before);
                    const uint32_t again = reader.getBits(n);
                    require(!plain || again == bits);
                }
            }
            break;
        default:
            if (before > 0)
            {
                const uint8_t* at = reader.data();
                require(at >= begin && at < end);
            }
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t scriptSize = data[0] % 32 < size ? data[0] % 32 : size - 1;
    const uint8_t* script = data + 1;
    const size_t payloadSize = size - 1 - scriptSize;
    // Exactly the payload on the heap, so that a read beyond it is caught.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[payloadSize ? payloadSize : 1]);
    if (payloadSize)
        std::memcpy(payload.get(), data + 1 + scriptSize, payloadSize);

    ABitReader plain(payload.get(), payloadSize);
    require(plain.numBitsLeft() == payloadSize * 8);
    drive(plain, true, script, scriptSize, payload.get(), payload.get() + payloadSize);

    NALBitReader nal(payload.get(), payloadSize);
    size_t available = 0;
    while (available < payloadSize * 8 && nal.atLeastNumBitsLeft(available + 1))
        ++available;
    size_t read = 0;
    while (nal.atLeastNumBitsLeft(read + 8) && read < 4096)
    {
        nal.getBits(8);
        read += 8;
    }
    require(read <= available);
    drive(nal, false, script, scriptSize, payload.get(), payload.get() + payloadSize);
    return 0;
}
