// What the media benchmarks measure the client against, shared so that each compares with the
// same baseline: process CPU time, medians of repeated runs, a camera-like H.264 stream and bare
// libavcodec decoding of it (one thread, low delay, as the play library opens its decoder).
#pragma once

#include "bench/common/BenchStats.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace BareH264
{
using BenchStats::CpuSeconds;
using BenchStats::Median;

// A single-threaded low-delay H.264 decoder; Decode gives the number of pictures an access unit
// completed.
class Decoder
{
public:
    Decoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_ctx || !m_pkt || !m_frame)
            return;
        m_ctx->thread_count = 1;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        m_open = avcodec_open2(m_ctx, codec, nullptr) >= 0;
    }
    ~Decoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_ctx);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool IsOpen() const { return m_open; }
    // Called with every picture decoded, while the decoder still holds it.
    std::function<void(const AVFrame*)> onPicture;

    // The access unit is copied into a packet of its own: the decoder reads up to the packet's
    // padding past the end of the data, which a bare vector does not have.
    int Decode(const std::vector<uint8_t>& au)
    {
        if (av_new_packet(m_pkt, int(au.size())) < 0)
            return 0;
        std::memcpy(m_pkt->data, au.data(), au.size());
        const int sent = avcodec_send_packet(m_ctx, m_pkt);
        av_packet_unref(m_pkt);
        return sent == 0 ? Receive() : 0;
    }
    // The pictures still held at the end of a stream.
    int Flush() { return avcodec_send_packet(m_ctx, nullptr) == 0 ? Receive() : 0; }

private:
    int Receive()
    {
        int pictures = 0;
        while (avcodec_receive_frame(m_ctx, m_frame) == 0)
        {
            ++pictures;
            if (onPicture)
                onPicture(m_frame);
        }
        return pictures;
    }

    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_pkt = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_open = false;
};

struct SceneOptions
{
    int fps = 25;
    int frames = 100;
    int gop = 25;
    const char* x264Params = "scenecut=0";
    int threads = 0;        // 0: the encoder's own choice
    int forcedKeyEvery = 0; // a key frame forced every that many frames (0: the encoder's gop alone)
};

// A busy camera-like scene: a grainy texture panning a few pixels per frame, at about two bits per
// pixel per second (x264 "veryfast"). Its decoding costs what a real camera's does, unlike a flat
// test picture. Each encoded packet goes to `packet`; false when there is no H.264 encoder.
inline bool EncodeCameraLike(int width, int height, const SceneOptions& options,
                             const std::function<void(const AVPacket&)>& packet)
{
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!enc)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(enc);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, options.fps};
    ctx->gop_size = options.gop;
    ctx->max_b_frames = 0;
    ctx->bit_rate = int64_t(width) * height * 2;
    if (options.threads > 0)
        ctx->thread_count = options.threads;
    av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "x264-params", options.x264Params, 0);
    if (avcodec_open2(ctx, enc, nullptr) < 0)
    {
        avcodec_free_context(&ctx);
        return false;
    }
    std::vector<uint8_t> texture(size_t(width + 64) * (height + 64));
    std::mt19937 rng(7);
    for (auto& t : texture)
        t = uint8_t(rng() % 96 + 64);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&]
    {
        while (avcodec_receive_packet(ctx, pkt) >= 0)
        {
            packet(*pkt);
            av_packet_unref(pkt);
        }
    };
    for (int n = 0; n < options.frames; ++n)
    {
        av_frame_make_writable(frame);
        const int shift = (n * 3) % 64;
        for (int y = 0; y < height; ++y)
            std::memcpy(frame->data[0] + size_t(y) * frame->linesize[0],
                        &texture[size_t(y + shift / 2) * (width + 64) + shift], size_t(width));
        for (int y = 0; y < height / 2; ++y)
        {
            std::memset(frame->data[1] + size_t(y) * frame->linesize[1], 110 + (n % 20), size_t(width / 2));
            std::memset(frame->data[2] + size_t(y) * frame->linesize[2], 140, size_t(width / 2));
        }
        frame->pts = n;
        if (options.forcedKeyEvery > 0)
            frame->pict_type = n % options.forcedKeyEvery == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(ctx, frame) >= 0)
            drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return true;
}
} // namespace BareH264
