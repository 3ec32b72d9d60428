/*
 * Feeds access units to libavcodec and hands the resulting pictures to a callback as planar 4:2:0.
 * Open must succeed before Decode does anything. The caller's tag travels as the packet's pts and
 * comes back with the picture, which may appear during a later call than the one that fed it.
 * Pictures in another layout pass through swscale first. The callbacks run inside Decode and Drain
 * on the calling thread, and the class has no lock of its own.
 */
#include "CVideoDecoder.h"

#include "Kavo.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace playsdk
{

CVideoDecoder::~CVideoDecoder()
{
    Close();
}

// Can be called repeatedly and on a half-built decoder: the libav free calls take null and reset
// the pointers, while sws_freeContext leaves m_sws to be cleared by hand.
void CVideoDecoder::Close()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_frame_free(&m_converted);
    av_packet_free(&m_packet);
    // Buffers still held by someone go when they are let go.
    av_buffer_pool_uninit(&m_packetPool);
    m_packetPoolSize = 0;
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_codec = 0;
}

bool CVideoDecoder::Open(int codec)
{
    // The same codec keeps the running decoder along with its reference pictures, so calling this
    // before each access unit costs nothing.
    if (m_ctx && codec == m_codec)
        return true;
    Close();
    const AVCodecID id = codec == KAVO_CODEC_H265    ? AV_CODEC_ID_HEVC
                         : codec == KAVO_CODEC_H264  ? AV_CODEC_ID_H264
                         : codec == KAVO_CODEC_MPEG4 ? AV_CODEC_ID_MPEG4
                                                     : AV_CODEC_ID_NONE;
    // An unsupported codec returns false with the former decoder already closed.
    const AVCodec* c = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!c)
        return false;
    m_ctx = avcodec_alloc_context3(c);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet)
    {
        Close();
        return false;
    }
    // One thread per port already; slice threads keep the latency of a live picture at one frame.
    m_ctx->thread_count = 1;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(m_ctx, c, nullptr) < 0)
    {
        Close();
        return false;
    }
    m_codec = codec;
    return true;
}

bool CVideoDecoder::Decode(const uint8_t* data, uint32_t length, int64_t tag, const FrameFn& onFrame)
{
    // The upper bound keeps length plus padding within the int that libavcodec uses for sizes.
    if (!m_ctx || !data || length == 0 || length > uint32_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return false;
    av_packet_unref(m_packet);
    // Access units go into buffers of a pool that grows to the largest one seen, so that a steady
    // stream allocates no packet per frame; the decoder holds a reference while it needs one.
    const size_t needed = size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!m_packetPool || needed > m_packetPoolSize)
    {
        av_buffer_pool_uninit(&m_packetPool);
        // Half as much again leaves room for growth: a need of 100000 bytes makes buffers of
        // 150000, while one of 10000 is raised to the floor of 65536.
        m_packetPoolSize = std::max<size_t>(needed + needed / 2, 64 * 1024);
        m_packetPool = av_buffer_pool_init(m_packetPoolSize, nullptr);
        if (!m_packetPool)
        {
            m_packetPoolSize = 0;
            return false;
        }
    }
    m_packet->buf = av_buffer_pool_get(m_packetPool);
    if (!m_packet->buf)
        return false;
    m_packet->data = m_packet->buf->data;
    m_packet->size = int(length);
    std::memcpy(m_packet->data, data, length);
    // libavcodec's bit readers may run past the end of the data, so the padding has to be there
    // and be zero.
    std::memset(m_packet->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->pts = tag;
    m_packet->dts = AV_NOPTS_VALUE;
    int rc = avcodec_send_packet(m_ctx, m_packet);
    // EAGAIN means that finished pictures must be fetched before more input is taken; the packet
    // is still ours, so it is sent once more.
    if (rc == AVERROR(EAGAIN))
    {
        Receive(onFrame);
        rc = avcodec_send_packet(m_ctx, m_packet);
    }
    av_packet_unref(m_packet);
    Receive(onFrame);
    // Reports only whether the packet was accepted. Pictures from earlier units may have been
    // handed out even when this is false.
    return rc >= 0;
}

bool CVideoDecoder::Decode(const uint8_t* data, uint32_t length, int64_t tag, const PictureFn& onPicture)
{
    // Naming FrameFn picks the other overload. m_i420 is reused, so the bytes a receiver sees last
    // only until its callback returns.
    return Decode(data, length, tag,
                  FrameFn(
                      [&](const AVFrame* f, int64_t t)
                      {
                          int w = 0, h = 0;
                          if (PackI420(f, m_i420, w, h) && onPicture)
                              onPicture(m_i420.data(), w, h, t);
                      }));
}

void CVideoDecoder::Drain(const FrameFn& onFrame)
{
    if (!m_ctx)
        return;
    // A null packet starts draining, after which the decoder refuses input; the flush below makes
    // it usable again.
    if (avcodec_send_packet(m_ctx, nullptr) >= 0)
        Receive(onFrame);
    avcodec_flush_buffers(m_ctx);
}

void CVideoDecoder::Flush()
{
    if (m_ctx)
        avcodec_flush_buffers(m_ctx);
}

void CVideoDecoder::Receive(const FrameFn& onFrame)
{
    while (avcodec_receive_frame(m_ctx, m_frame) >= 0)
    {
        const AVFrame* planar = AsPlanar420(m_frame);
        int w = 0, h = 0;
        // A picture that cannot be converted or has no shown size is dropped without notice, and
        // the loop goes on to the next.
        if (planar && ShownSize(planar, w, h) && onFrame)
            onFrame(planar, m_frame->pts);
        // m_frame is reused for the next picture, which is why a receiver needs its own reference
        // to keep one.
        av_frame_unref(m_frame);
    }
}

const AVFrame* CVideoDecoder::AsPlanar420(AVFrame* f)
{
    const auto fmt = AVPixelFormat(f->format);
    if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P)
        return f;
    if (!m_converted && !(m_converted = av_frame_alloc()))
        return nullptr;
    // Reuses the context while size and format stay the same and replaces it when they change.
    m_sws = sws_getCachedContext(m_sws, f->width, f->height, fmt, f->width, f->height, AV_PIX_FMT_YUV420P,
                                 SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_sws)
        return nullptr;
    // A fresh buffer each time: a receiver may still hold the one before.
    av_frame_unref(m_converted);
    m_converted->format = AV_PIX_FMT_YUV420P;
    m_converted->width = f->width;
    m_converted->height = f->height;
    if (av_frame_get_buffer(m_converted, 0) < 0)
        return nullptr;
    sws_scale(m_sws, f->data, f->linesize, 0, f->height, m_converted->data, m_converted->linesize);
    m_converted->pts = f->pts;
    return m_converted;
}

bool CVideoDecoder::ShownSize(const AVFrame* f, int& width, int& height)
{
    // Clearing the lowest bit rounds down to even: 1921x1081 is shown as 1920x1080, and a width of
    // 1 becomes 0 and is refused.
    width = f->width & ~1;
    height = f->height & ~1;
    return width > 0 && height > 0;
}

bool CVideoDecoder::PackI420(const AVFrame* f, std::vector<uint8_t>& out, int& width, int& height)
{
    if (!ShownSize(f, width, height))
        return false;
    const int w = width;
    const int h = height;
    out.resize(size_t(w) * h * 3 / 2);
    // At 1280x720 the output is 1382400 bytes, with U at 921600 and V at 1152000.
    uint8_t* dst[3] = {out.data(), out.data() + size_t(w) * h, out.data() + size_t(w) * h * 5 / 4};
    for (int p = 0; p < 3; ++p)
    {
        const int rows = p ? h / 2 : h;
        const int cols = p ? w / 2 : w;
        // Copied row by row, since a decoder's rows may be longer than the picture is wide; the
        // output has no gaps.
        for (int r = 0; r < rows; ++r)
            std::memcpy(dst[p] + size_t(r) * cols, f->data[p] + size_t(r) * f->linesize[p], size_t(cols));
    }
    return true;
}

} // namespace playsdk
