// Parses an MPEG-4 ES descriptor in the constructor, working on a private copy of the input. The
// parse descends through three nested descriptors, each opened by skipDescriptorHeader, and
// records the object type and the place of the decoder-specific bytes. The getters return the
// parse status until it is success, so partly filled fields are not handed out.
#define LOG_TAG "ESDS"

#include "ESDS.h"

#include "Log.h"
#include "avc_utils.h"

#include <cstdlib>
#include <cstring>

namespace tarvik
{

// At least one byte is requested because malloc(0) may return null, which would look like a failed
// allocation.
ESDS::ESDS(const void* data, size_t size)
    : mData(static_cast<uint8_t*>(std::malloc(size ? size : 1))), mSize(size), mInitCheck(NO_INIT),
      mDecoderSpecificOffset(0), mDecoderSpecificLength(0), mObjectTypeIndication(0)
{
    if (mData == nullptr)
    {
        mSize = 0;
        mInitCheck = ERROR_MALFORMED;
        return;
    }
    if (size)
        std::memcpy(mData, data, size);
    mInitCheck = parse();
}

ESDS::~ESDS()
{
    std::free(mData);
}

status_t ESDS::InitCheck() const
{
    return mInitCheck;
}

status_t ESDS::getObjectTypeIndication(uint8_t* objectTypeIndication) const
{
    if (mInitCheck != NO_ERROR)
        return mInitCheck;
    *objectTypeIndication = mObjectTypeIndication;
    return NO_ERROR;
}

// The pointer is valid only while this object lives. When the descriptor carries no
// decoder-specific part, the size is 0 and the pointer is just the start of the copy.
status_t ESDS::getCodecSpecificInfo(const void** data, size_t* size) const
{
    if (mInitCheck != NO_ERROR)
        return mInitCheck;
    *data = &mData[mDecoderSpecificOffset];
    *size = mDecoderSpecificLength;
    return NO_ERROR;
}

// Reads a tag byte and then a length of 7 bits per byte, highest first, where a set top bit means
// another byte follows: 0x81 0x05 gives (1 << 7) | 5 = 133. The offset returned counts from the
// start of mData.
status_t ESDS::skipDescriptorHeader(size_t offset, size_t size, uint8_t* tag, size_t* data_offset,
                                    size_t* data_size) const
{
    if (size == 0)
        return ERROR_MALFORMED;
    *tag = mData[offset++];
    --size;
    *data_size = 0;
    bool more;
    do
    {
        // Tested before the shift, so that moving the length up by 7 bits cannot lose its top
        // bits.
        if (size == 0 || *data_size > (SIZE_MAX >> 8))
            return ERROR_MALFORMED;
        const uint8_t x = mData[offset++];
        --size;
        *data_size = (*data_size << 7) | (x & 0x7f);
        more = (x & 0x80) != 0;
    } while (more);
    __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "tag=0x%02x data_size=%zu", *tag, *data_size);
    if (*data_size > size)
        return ERROR_MALFORMED;
    *data_offset = offset;
    return NO_ERROR;
}

status_t ESDS::parse()
{
    uint8_t tag;
    size_t data_offset, data_size;
    status_t err = skipDescriptorHeader(0, mSize, &tag, &data_offset, &data_size);
    if (err != NO_ERROR)
        return err;
    if (tag != kTag_ESDescriptor)
        return ERROR_MALFORMED;
    return parseESDescriptor(data_offset, data_size);
}

// Needs at least the two identifier bytes and the flags byte; the flags then tell which optional
// fields must be skipped to reach the decoder descriptor. Whatever follows that descriptor is
// ignored.
status_t ESDS::parseESDescriptor(size_t offset, size_t size)
{
    if (size < 3)
        return ERROR_MALFORMED;
    offset += 2; // ES_ID
    size -= 2;
    const unsigned streamDependenceFlag = mData[offset] & 0x80;
    const unsigned URL_Flag = mData[offset] & 0x40;
    const unsigned OCRstreamFlag = mData[offset] & 0x20;
    ++offset;
    --size;

    if (streamDependenceFlag)
    {
        if (size < 2)
            return ERROR_MALFORMED;
        offset += 2;
        size -= 2;
    }
    if (URL_Flag)
    {
        if (size < 1)
            return ERROR_MALFORMED;
        const size_t URLlength = mData[offset];
        // Equality fails too, because size still includes the length byte itself: with 5 bytes
        // left, a URL of at most 4 fits.
        if (URLlength >= size)
            return ERROR_MALFORMED;
        offset += URLlength + 1;
        size -= URLlength + 1;
    }
    if (OCRstreamFlag)
    {
        if (size < 2)
            return ERROR_MALFORMED;
        offset += 2;
        size -= 2;
        // Some writers set the flag without the identifier: the decoder descriptor then starts where the
        // identifier should have been.
        if ((offset >= 2 && mData[offset - 2] == kTag_DecoderConfigDescriptor) &&
            (size < 1 || mData[offset] != kTag_DecoderConfigDescriptor))
        {
            // Hands the two bytes back to be read as a descriptor header. A real identifier that
            // begins with 0x04 is kept when the byte after it is the 0x04 tag.
            offset -= 2;
            size += 2;
            __android_log_print(ANDROID_LOG_WARN, LOG_TAG,
                                "Found malformed 'esds' atom, ignoring missing OCR_ES_Id.");
        }
    }
    if (size == 0)
        return ERROR_MALFORMED;

    uint8_t tag;
    size_t sub_offset, sub_size;
    const status_t err = skipDescriptorHeader(offset, size, &tag, &sub_offset, &sub_size);
    if (err != NO_ERROR)
        return err;
    if (tag != kTag_DecoderConfigDescriptor)
        return ERROR_MALFORMED;
    return parseDecoderConfigDescriptor(sub_offset, sub_size);
}

// Of the 13 fixed bytes only the first is kept. The decoder-specific part is optional, but if
// bytes remain they must start with its tag.
status_t ESDS::parseDecoderConfigDescriptor(size_t offset, size_t size)
{
    if (size < 13)
        return ERROR_MALFORMED;
    mObjectTypeIndication = mData[offset];
    offset += 13;
    size -= 13;
    if (size == 0)
    {
        mDecoderSpecificOffset = 0;
        mDecoderSpecificLength = 0;
        return NO_ERROR;
    }
    uint8_t tag;
    size_t sub_offset, sub_size;
    const status_t err = skipDescriptorHeader(offset, size, &tag, &sub_offset, &sub_size);
    if (err != NO_ERROR)
        return err;
    if (tag != kTag_DecoderSpecificInfo)
        return ERROR_MALFORMED;
    mDecoderSpecificOffset = sub_offset;
    mDecoderSpecificLength = sub_size;
    return NO_ERROR;
}

} // namespace tarvik
