// A device's KWMP stream as a data channel receives it: the packet cutter with its resynchronisation
// and the TLV dispatch to the listener (media gate, maker headers, DS frame assembly), over reads whose
// sizes the input chooses and a buffer whose capacity it chooses. Every byte handed to the listener must
// lie inside the receive buffer or the assembled frame and be readable.
#include "P2pFuzz.h"

#include "p2p/service/DataChannelIOCtrl.h"
#include "tests/p2p/service/IgnoringChannelListener.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
void touch(const void* data, size_t length)
{
    const auto* p = static_cast<const volatile uint8_t*>(data);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = uint8_t(sum + p[i]);
}

class TouchingListener : public zelktest::IgnoringChannelListener
{
public:
    void onAVStreamFormat(void* format, unsigned int size) override { touch(format, size); }
    void onAudioData(const void* data, unsigned int length, unsigned int) override { touch(data, length); }
    void onVideoData(const void* data, unsigned int length, unsigned int, unsigned int, int) override
    {
        touch(data, length);
    }
    void onIOCtrl(unsigned short, const void* value, unsigned short length) override { touch(value, length); }
    void onVideoDataManu(const void* data, unsigned int length, const void* header, unsigned int headerLength,
                         unsigned int, unsigned int, int) override
    {
        touch(data, length);
        touch(header, headerLength);
    }
    void onAudioDataManu(const void* data, unsigned int length, const void* header, unsigned int headerLength,
                         unsigned int) override
    {
        touch(data, length);
        touch(header, headerLength);
    }
    void onIOCtrlByManu(const void* value, unsigned short length) override { touch(value, length); }
    void onRemoteFileSearchItem(const char* name, int, int, int, int, int, int, int, int, int, int, int, int,
                                int, int, int, int) override
    {
        touch(name, std::strlen(name));
    }
    void onDownloadData(void* data, int length) override { touch(data, size_t(length)); }
    void onSwitchStreamResp(void* value, int size) override { touch(value, size_t(size)); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TouchingListener listener;
    tarvik::sp<tarvik::DataChannelIOCtrl> ioctrl = new tarvik::DataChannelIOCtrl(&listener, 1, nullptr);
    // Small buffers make the resynchronisation and the DS capacity limits reachable.
    ioctrl->setDataBuffer(32 + uint32_t(data[0]) * 64);
    size_t pos = 1;
    while (pos < size)
    {
        const size_t chunk = 1 + size_t(data[pos]) % 97;
        ++pos;
        const size_t take = std::min(chunk, size - pos);
        if (ioctrl->getFreeSize() == 0 || ioctrl->getFreeSize() > ioctrl->getBufferSize())
            ioctrl->resetDataBuffer();
        const size_t copy = std::min<size_t>(take, ioctrl->getFreeSize());
        std::memcpy(ioctrl->getFreeBuffer(), data + pos, copy);
        ioctrl->handleDataBytes(int(copy));
        pos += take;
    }
    return 0;
}
