/*
 * Turns one packed I420 picture into an image file. The JPEG path wraps the caller's planes in a
 * frame and runs a one-shot MJPEG encoder; the BMP path builds the whole file in memory and lets
 * swscale convert the pixels into it. Both refuse odd or empty sizes, since the chroma planes are
 * half as wide and high as the luma, and both end in the same write to a temporary name followed
 * by a rename.
 */
#include "CSnapshot.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

namespace playsdk
{
namespace
{
// Writes the whole buffer or removes the file, so that a failed snapshot leaves nothing half-written.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write; its result counts because
    // buffered data may fail only when it is flushed.
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

// Stores the value little-endian whatever the host's byte order: 54 becomes 36 00 00 00 in hex.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

bool WriteJpeg(const std::string& path, const uint8_t* i420, int width, int height)
{
    if (!i420 || width <= 0 || height <= 0 || (width & 1) || (height & 1))
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // No early return from here on: the free calls at the end accept null, so one exit cleans up
    // after a failure at any step.
    bool ok = ctx && frame && pkt;
    if (ok)
    {
        ctx->width = width;
        ctx->height = height;
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->time_base = AVRational{1, 25};
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        // A fixed quantiser scale of 3, in libavcodec's lambda units; it takes effect through the
        // QSCALE flag.
        ctx->global_quality = FF_QP2LAMBDA * 3;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0;
    }
    if (ok)
    {
        frame->format = AV_PIX_FMT_YUVJ420P;
        frame->width = width;
        frame->height = height;
        frame->quality = ctx->global_quality;
        frame->pts = 0;
        // The planes are only read by the encoder.
        frame->data[0] = const_cast<uint8_t*>(i420);
        // U follows the luma and V follows U: at 1920x1080 they start at bytes 2073600 and
        // 2592000.
        frame->data[1] = const_cast<uint8_t*>(i420) + size_t(width) * height;
        frame->data[2] = const_cast<uint8_t*>(i420) + size_t(width) * height * 5 / 4;
        frame->linesize[0] = width;
        frame->linesize[1] = frame->linesize[2] = width / 2;
        // The null frame ends the input, so the encoder gives out its only picture without waiting
        // for more.
        ok = avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0 &&
             avcodec_receive_packet(ctx, pkt) >= 0;
        // The planes belong to the caller, so the frame lets go of them before it is freed.
        frame->data[0] = frame->data[1] = frame->data[2] = nullptr;
    }
    if (ok)
        ok = WriteFile(path, pkt->data, size_t(pkt->size));
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok;
}

bool WriteBmp(const std::string& path, const uint8_t* i420, int width, int height)
{
    if (!i420 || width <= 0 || height <= 0 || (width & 1) || (height & 1))
        return false;
    // BMP rows are padded to a multiple of four bytes: a width of 638 needs 1914 bytes and takes
    // 1916.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    // 14 bytes of file header and 40 of info header precede the pixels. The vector starts zeroed,
    // so header fields not set below are 0.
    std::vector<uint8_t> file(54 + size_t(imageBytes));
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, uint32_t(file.size()));
    Put32(h + 10, 54);
    Put32(h + 14, 40);
    Put32(h + 18, uint32_t(width));
    Put32(h + 22, uint32_t(-height)); // top row first
    h[26] = 1;
    h[28] = 24;
    Put32(h + 34, imageBytes);
    // Source and target sizes are equal, so only the pixel format changes and the cheapest scaler
    // will do.
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGR24,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    const uint8_t* src[3] = {i420, i420 + size_t(width) * height, i420 + size_t(width) * height * 5 / 4};
    const int srcStride[3] = {width, width / 2, width / 2};
    uint8_t* dst[1] = {file.data() + 54};
    const int dstStride[1] = {int(rowBytes)};
    sws_scale(sws, src, srcStride, 0, height, dst, dstStride);
    sws_freeContext(sws);
    return WriteFile(path, file.data(), file.size());
}

} // namespace playsdk
