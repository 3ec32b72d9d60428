// Our stand-in of StreamReaderModule: collects the bytes of a recording-file stream and hands out its
// frames one by one. A parser is used by one thread at a time.
#include "StreamReaderModule.h"

#include "Kavo.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// Largest block accepted; anything bigger means the input is not a recording-file stream.
constexpr int32_t kMaxBlock = 16 * 1024 * 1024;

// Input is appended to `pending`, NextBlock moves `offset` over whole blocks, and the next input
// removes what was passed. `offset` never exceeds the size of `pending`.
struct Parser
{
    std::vector<char> pending; // bytes not yet parsed
    size_t offset = 0;         // start of the unparsed part of `pending`
    // The current frame's payload, copied out because `pending` shifts when input is added;
    // `frame.data` points here.
    std::vector<char> frameBytes;
    STREAM_FRAME frame{};
    // Set by an impossible block length. Input is then refused until Reset, since the start of the
    // next block can no longer be found.
    bool broken = false;
};

// Parses the next whole block into p->frame; false when none is complete.
bool NextBlock(Parser* p)
{
    // Each pass uses up one whole block; those of no use are skipped with `continue`, so one call
    // may pass several before it finds a frame.
    for (;;)
    {
        const size_t avail = p->pending.size() - p->offset;
        if (avail < sizeof(Kavo_Block_Header))
            return false;
        Kavo_Block_Header bh;
        // Copied because a block may start at any byte, with no alignment for the struct.
        memcpy(&bh, p->pending.data() + p->offset, sizeof bh);
        // The length is signed, so a negative one must be caught before the casts to size_t below
        // turn it into a huge number.
        if (bh.length < 0 || bh.length > kMaxBlock)
        {
            p->broken = true;
            return false;
        }
        // Nothing is consumed yet: a block of 100 bytes with 60 present stays put, and the next
        // call reads the same header again.
        if (avail < sizeof bh + static_cast<size_t>(bh.length))
            return false;
        const char* block = p->pending.data() + p->offset + sizeof bh;
        // Moved on before the content is looked at, so every `continue` below goes to the next
        // block instead of repeating this one.
        p->offset += sizeof bh + static_cast<size_t>(bh.length);
        STREAM_FRAME f{};
        if (bh.dataType == KAVO_DATA_STREAM_HEADER &&
            bh.length >= static_cast<int32_t>(sizeof(Kavo_Stream_Header)))
        {
            Kavo_Stream_Header h;
            memcpy(&h, block, sizeof h);
            if (h.magic != KAVO_STREAM_HEADER_MAGIC)
                continue;
            f.frameKind = STREAM_FRAME_INFO;
            f.codec = h.audioCodec;
            f.frameRate = h.frameRate;
            f.width = h.width;
            f.height = h.height;
            f.bitsPerSample = h.bitsPerSample;
            f.channels = h.channels;
            f.sampleRate = h.audioCodec == KAVO_CODEC_NONE ? 0 : h.sampleRate;
            f.wallClockMs = h.startMs;
            // A description has no payload, so its frame has length 0.
            p->frameBytes.clear();
        }
        else if ((bh.dataType == KAVO_DATA_VIDEO_FRAME || bh.dataType == KAVO_DATA_AUDIO_FRAME) &&
                 bh.length >= static_cast<int32_t>(sizeof(Kavo_Frame_Header)))
        {
            Kavo_Frame_Header h;
            memcpy(&h, block, sizeof h);
            if (h.magic != KAVO_FRAME_HEADER_MAGIC || h.headerSize < sizeof h ||
                h.payloadLength > static_cast<uint32_t>(bh.length) - h.headerSize)
                continue;
            // The payload starts after the size the header states, which may be larger than the
            // struct known here.
            p->frameBytes.assign(block + h.headerSize, block + h.headerSize + h.payloadLength);
            f.codec = h.codec;
            f.wallClockMs = h.wallClockMs;
            if (bh.dataType == KAVO_DATA_VIDEO_FRAME)
            {
                f.frameKind = STREAM_FRAME_VIDEO;
                f.videoKind = (h.flags & KAVO_FRAME_FLAG_KEY) ? STREAM_VIDEO_KEY : STREAM_VIDEO_OTHER;
                f.width = h.width;
                f.height = h.height;
                f.frameRate = h.rate;
            }
            else
            {
                f.frameKind = STREAM_FRAME_AUDIO;
                // Sound frames reuse the picture fields of the header: width holds the channels,
                // height the bits per sample and rate the sample rate.
                f.channels = h.width;
                f.bitsPerSample = h.height;
                f.sampleRate = h.rate;
            }
        }
        else
            continue; // a block of no interest
        // Taken last, because filling `frameBytes` may move its storage.
        f.data = p->frameBytes.data();
        f.length = static_cast<uint32_t>(p->frameBytes.size());
        p->frame = f;
        return true;
    }
}

} // namespace

extern "C"
{

    // Both arguments are ignored. Without memory the caller gets null rather than an exception
    // through the C interface.
    void* STREAM_PARSER_Create(int32_t, int32_t)
    {
        return new (std::nothrow) Parser;
    }

    void STREAM_PARSER_Destroy(void* parser)
    {
        delete static_cast<Parser*>(parser);
    }

    // The bytes are copied, so the caller may reuse its buffer at once. Zero length is refused
    // like the other bad arguments.
    int32_t STREAM_PARSER_InputData(void* parser, const char* data, int32_t length)
    {
        auto* p = static_cast<Parser*>(parser);
        if (!p || !data || length <= 0 || p->broken)
            return -1;
        // Parsed bytes are removed here once per input; removing them after each block would shift
        // the rest every time.
        if (p->offset > 0)
        {
            p->pending.erase(p->pending.begin(), p->pending.begin() + static_cast<std::ptrdiff_t>(p->offset));
            p->offset = 0;
        }
        p->pending.insert(p->pending.end(), data, data + length);
        return 0;
    }

    int32_t STREAM_PARSER_Reset(void* parser)
    {
        auto* p = static_cast<Parser*>(parser);
        if (!p)
            return -1;
        p->pending.clear();
        p->offset = 0;
        p->broken = false;
        return 0;
    }

    // Null means either that more input is needed or that the stream is broken; the next InputData
    // tells them apart by returning -1 for a broken one.
    const STREAM_FRAME* STREAM_PARSER_GetNextFrame(void* parser)
    {
        auto* p = static_cast<Parser*>(parser);
        return p && NextBlock(p) ? &p->frame : nullptr;
    }

    // Every frame before the key frame is used up and lost to the caller, sound and stream
    // descriptions included.
    const STREAM_FRAME* STREAM_PARSER_GetNextKeyFrame(void* parser)
    {
        auto* p = static_cast<Parser*>(parser);
        while (p && NextBlock(p))
            if (p->frame.frameKind == STREAM_FRAME_VIDEO && p->frame.videoKind == STREAM_VIDEO_KEY)
                return &p->frame;
        return nullptr;
    }

    int32_t STREAM_PARSER_GetStreamType(void* parser)
    {
        return parser ? 1 : -1; // always the recording-file form
    }

} // extern "C"
