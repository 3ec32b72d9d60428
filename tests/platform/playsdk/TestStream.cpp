/*
 * Encodes a moving luma pattern with libavcodec and wraps every packet as a plugin block.
 * MakeTestStream puts the stream header first, then each picture in display order, followed by its
 * silent audio block if asked for. The picture content comes from PatternLuma alone, so a test can
 * compute the luma it expects after decoding. No blocks at all come back when the encoder is
 * missing or does not open.
 */
#include "TestStream.h"

#include "CStreamBlock.h"

// The FFmpeg headers are plain C and do not declare C linkage themselves; without this block the
// calls would not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace
{
// Every value other than H.265 and MPEG-4 falls through to H.264.
AVCodecID IdOf(int codec)
{
    return codec == KAVO_CODEC_H265    ? AV_CODEC_ID_HEVC
           : codec == KAVO_CODEC_MPEG4 ? AV_CODEC_ID_MPEG4
                                       : AV_CODEC_ID_H264;
}

} // namespace

// The values are 20, 80, 140 and 200. The block at (0, 0) is 20 in picture 0 and 80 in picture 1,
// and the pattern repeats after four pictures.
uint8_t PatternLuma(int n, int x, int y)
{
    // Large flat blocks that move by one block per picture survive any encoder nearly intact.
    return uint8_t(((x / 16 + y / 16 + n) % 4) * 60 + 20);
}

bool EncoderAvailable(int codec)
{
    return avcodec_find_encoder(IdOf(codec)) != nullptr;
}

std::vector<TestBlock> MakeTestStream(const TestStreamSpec& spec)
{
    std::vector<TestBlock> out;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* enc = avcodec_find_encoder(IdOf(spec.codec));
    if (!enc)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(enc);
    ctx->width = spec.width;
    ctx->height = spec.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, which lets the loop use the picture index as pts and drain turn pts
    // into milliseconds.
    ctx->time_base = AVRational{1, spec.fps};
    ctx->framerate = AVRational{spec.fps, 1};
    ctx->gop_size = spec.gop;
    // Without B-frames packets leave the encoder in display order, so the wall-clock times rise
    // from block to block.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // repeat-headers puts the parameter sets before each key frame, as nothing here passes on the
    // codec's extradata. With scenecut off, the jumping pattern does not add key frames between
    // those set by gop.
    if (spec.codec == KAVO_CODEC_H265)
        av_opt_set(ctx->priv_data, "x265-params", "log-level=none:repeat-headers=1:scenecut=0", 0);
    else if (spec.codec == KAVO_CODEC_H264)
        av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
    if (avcodec_open2(ctx, enc, nullptr) < 0)
    {
        avcodec_free_context(&ctx);
        return out;
    }
    Kavo_Stream_Header sh{};
    sh.magic = KAVO_STREAM_HEADER_MAGIC;
    sh.headerSize = sizeof sh;
    sh.videoCodec = uint8_t(spec.codec);
    sh.audioCodec = spec.audio ? KAVO_CODEC_G711A : KAVO_CODEC_NONE;
    sh.width = uint16_t(spec.width);
    sh.height = uint16_t(spec.height);
    sh.frameRate = uint32_t(spec.fps);
    sh.sampleRate = spec.audio ? 8000 : 0;
    sh.channels = spec.audio ? 1 : 0;
    sh.bitsPerSample = spec.audio ? 16 : 0;
    sh.startMs = spec.startMs;
    TestBlock header;
    header.dataType = KAVO_DATA_STREAM_HEADER;
    header.bytes.assign(reinterpret_cast<const uint8_t*>(&sh),
                        reinterpret_cast<const uint8_t*>(&sh) + sizeof sh);
    out.push_back(header);

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    uint32_t number = 0;
    // Takes packets until the encoder wants more input or is at its end; both show as a negative
    // result. One call may yield no block or several.
    auto drain = [&]
    {
        while (avcodec_receive_packet(ctx, pkt) >= 0)
        {
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            // At 25 fps the picture with pts 3 lies 3 * 1000 / 25 = 120 ms after startMs.
            const int64_t ms = spec.startMs + pkt->pts * 1000 / spec.fps;
            TestBlock b;
            b.dataType = KAVO_DATA_VIDEO_FRAME;
            b.keyFrame = key;
            b.wallClockMs = ms;
            b.bytes = playsdk::MakeFrameBlock(true, spec.codec, key, ms, spec.width, spec.height, spec.fps,
                                              number++, pkt->data, uint32_t(pkt->size));
            out.push_back(std::move(b));
            if (spec.audio)
            {
                // 320 samples at 8000 Hz last 40 ms, which is one picture at 25 fps; the size does
                // not follow other frame rates.
                std::vector<uint8_t> alaw(320, 0xD5); // silence
                TestBlock a;
                a.dataType = KAVO_DATA_AUDIO_FRAME;
                a.wallClockMs = ms;
                a.bytes = playsdk::MakeFrameBlock(false, KAVO_CODEC_G711A, false, ms, 1, 16, 8000, number,
                                                  alaw.data(), uint32_t(alaw.size()));
                out.push_back(std::move(a));
            }
            av_packet_unref(pkt);
        }
    };
    for (int n = 0; n < spec.frames; ++n)
    {
        // The encoder may still hold a reference to the buffer of the previous picture, so drawing
        // needs a buffer of its own.
        av_frame_make_writable(frame);
        // Rows are linesize apart, which can be more than the width because of alignment.
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = PatternLuma(n, x, y);
        // Chroma has half the size in both directions, and 128 is neutral, so the picture is grey.
        for (int y = 0; y < spec.height / 2; ++y)
        {
            std::memset(frame->data[1] + y * frame->linesize[1], 128, size_t(spec.width / 2));
            std::memset(frame->data[2] + y * frame->linesize[2], 128, size_t(spec.width / 2));
        }
        frame->pts = n;
        if (avcodec_send_frame(ctx, frame) >= 0)
            drain();
    }
    // A null frame ends the input and makes the encoder release pictures it still holds; the last
    // drain collects them.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}
