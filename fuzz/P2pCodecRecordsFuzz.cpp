// The peer-to-peer library's readers of codec configuration records ("avcc", "hvcc" and "esds") through
// the metadata-to-format conversion, and the way back: the first byte picks the record, the rest is it.
#include "p2p/foundation/Utils.h"

#include <cstddef>
#include <cstdint>

using namespace tarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t kKeys[] = {0x61766363 /* avcc */, 0x68766363 /* hvcc */, 0x65736473 /* esds */};
    const unsigned pick = data[0] % 3;
    sp<MetaData> meta = new MetaData;
    meta->setCString(0x6d696d65, pick == 2 ? "audio/mp4a-latm" : "video/avc");
    meta->setInt32(0x77696474, 16);
    meta->setInt32(0x68656967, 16);
    meta->setInt32(0x2363686e, 2);
    meta->setInt32(0x73727465, 44100);
    meta->setData(kKeys[pick], kKeys[pick], data + 1, size - 1);
    sp<AMessage> format;
    if (convertMetaDataToMessage(meta, &format) == NO_ERROR)
    {
        sp<MetaData> back = new MetaData;
        convertMessageToMetaData(format, back);
    }
    return 0;
}
