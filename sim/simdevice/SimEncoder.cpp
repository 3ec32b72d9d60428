/*
 * Paints test pictures in memory and compresses them with libavcodec, either as successive video
 * frames or as a single JPEG. Open must succeed before EncodeFrame, which reuses one context,
 * frame and packet held by the object; EncodePicture builds its own and needs no Open. Both draw
 * through Paint, which fills the planes and then lets DrawText stamp two lines from a small bitmap
 * font. The moving bar and the text help to recognise a frame after decoding.
 */
#include "SimEncoder.h"

#include "Kavo.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace simdev
{
namespace
{

// A 5 by 7 bitmap. In the first row of '1', 0x04 has only bit 2 set, which is the middle column.
struct Glyph
{
    char ch;
    uint8_t rows[7]; // 5 bits each, bit 4 the leftmost column
};

// clang-format off
const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};
// clang-format on

const Glyph* FindGlyph(char c)
{
    // The font has capitals only, so small letters are folded to them. A character without a
    // glyph, such as a space, gives null.
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.ch == c)
            return &g;
    return nullptr;
}

} // namespace

SimEncoder::~SimEncoder()
{
    // These functions accept a null pointer, so an encoder whose Open stopped halfway is released
    // the same way.
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

bool SimEncoder::Open(int width, int height, int frameRate)
{
    // At least 16 and rounded down to even, since 4:2:0 chroma planes have half the width and
    // height: 353 becomes 352 and 5 becomes 16.
    width = (width < 16 ? 16 : width) & ~1;
    height = (height < 16 ? 16 : height) & ~1;
    if (frameRate <= 0)
        frameRate = 10;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    m_kavoCodec = KAVO_CODEC_H264;
    if (!codec)
    {
        // A libavcodec build may lack an H.264 encoder. m_kavoCodec changes along with the
        // fallback so that it names the format really produced.
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        m_kavoCodec = KAVO_CODEC_MPEG4;
    }
    if (!codec)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx)
        return false;
    m_ctx->width = width;
    m_ctx->height = height;
    // One tick per frame, which lets EncodeFrame use the frame number as the timestamp.
    m_ctx->time_base = AVRational{1, frameRate};
    m_ctx->framerate = AVRational{frameRate, 1};
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->gop_size = frameRate * 2;
    m_ctx->max_b_frames = 0;
    m_ctx->bit_rate = 300000;
    m_ctx->thread_count = 1;
    if (m_kavoCodec == KAVO_CODEC_H264)
    {
        av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(m_ctx->priv_data, "forced-idr", "1", 0);
        // The encoder's banner and statistics would fill the program's log once per channel.
        av_opt_set(m_ctx->priv_data, "x264-params", "log=-1", 0);
    }
    if (avcodec_open2(m_ctx, codec, nullptr) < 0)
        return false;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return false;
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    if (av_frame_get_buffer(m_frame, 0) < 0)
        return false;
    m_width = width;
    m_height = height;
    return true;
}

void SimEncoder::DrawText(uint8_t* luma, int stride, int width, int height, int x, int y, int scale,
                          const std::string& text, uint8_t value)
{
    for (char c : text)
    {
        const Glyph* g = FindGlyph(c);
        if (g)
        {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                {
                    if (!(g->rows[row] & (0x10 >> col)))
                        continue;
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                        {
                            const int px = x + col * scale + dx;
                            const int py = y + row * scale + dy;
                            // Clips per pixel, so text running past an edge is cut and does not
                            // write outside the picture.
                            if (px >= 0 && py >= 0 && px < width && py < height)
                                luma[py * stride + px] = value;
                        }
                }
        }
        // Five columns and one blank: 12 pixels at scale 2. A character without a glyph advances
        // too and leaves a gap.
        x += 6 * scale;
    }
}

// Read *keyFrame only when the result is true, because early failures return before it is set.
// Earlier contents of out are dropped even on failure.
bool SimEncoder::EncodeFrame(int64_t frameNumber, const std::string& line1, const std::string& line2,
                             bool forceKey, std::vector<uint8_t>* out, bool* keyFrame)
{
    out->clear();
    // The encoder may still hold a reference to the last frame's buffer; this call gives m_frame a
    // private copy in that case, so painting does not disturb it.
    if (!m_ctx || av_frame_make_writable(m_frame) < 0)
        return false;
    // Twice the frame rate makes one sweep of the bar last two seconds, the same length as the key
    // frame interval set in Open.
    Paint(m_frame, m_width, m_height, frameNumber, m_ctx->framerate.num * 2, line1, line2);

    // frameNumber must rise from call to call, as the encoder expects increasing timestamps.
    m_frame->pts = frameNumber;
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    *keyFrame = false;
    while (avcodec_receive_packet(m_ctx, m_packet) == 0)
    {
        out->insert(out->end(), m_packet->data, m_packet->data + m_packet->size);
        if (m_packet->flags & AV_PKT_FLAG_KEY)
            *keyFrame = true;
        av_packet_unref(m_packet);
    }
    return !out->empty();
}

void SimEncoder::Paint(AVFrame* frame, int width, int height, int64_t frameNumber, int period,
                       const std::string& line1, const std::string& line2)
{
    // Grey background with a bright bar that sweeps left to right once a period.
    const int barWidth = width / 8;
    // With width 320 and period 20 the bar is 40 wide: frame 0 puts it at 0, frame 19 at 19 * 280
    // / 19 = 280, flush with the right edge, and frame 20 starts over. A period of 1 would divide
    // by zero without the last test.
    const int barX =
        static_cast<int>((frameNumber % period) * (width - barWidth) / (period > 1 ? period - 1 : 1));
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < width; ++x)
            row[x] = (x >= barX && x < barX + barWidth) ? 220 : static_cast<uint8_t>(60 + (y * 40) / height);
    }
    for (int y = 0; y < height / 2; ++y)
    {
        memset(frame->data[1] + y * frame->linesize[1], 110, width / 2);
        memset(frame->data[2] + y * frame->linesize[2], 140, width / 2);
    }
    // At scale 2 the first line covers rows 4 to 17 and the second starts at row 22.
    const int scale = width >= 320 ? 2 : 1;
    DrawText(frame->data[0], frame->linesize[0], width, height, 4, 4, scale, line1, 250);
    DrawText(frame->data[0], frame->linesize[0], width, height, 4, 4 + 9 * scale, scale, line2, 250);
}

bool SimEncoder::EncodePicture(int width, int height, const std::string& line1, const std::string& line2,
                               std::vector<uint8_t>* jpeg)
{
    jpeg->clear();
    width = (width < 16 ? 16 : width) & ~1;
    height = (height < 16 ? 16 : height) & ~1;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = ctx && frame && packet;
    if (ok)
    {
        ctx->width = width;
        ctx->height = height;
        ctx->time_base = AVRational{1, 1};
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->thread_count = 1;
        frame->format = AV_PIX_FMT_YUVJ420P;
        frame->width = width;
        frame->height = height;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    }
    if (ok)
    {
        Paint(frame, width, height, 0, 2, line1, line2);
        frame->pts = 0;
        // The null frame marks the end of input, so the encoder hands over what it still holds
        // before the loop below ends.
        ok = avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0;
    }
    while (ok && avcodec_receive_packet(ctx, packet) == 0)
    {
        jpeg->insert(jpeg->end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    // Reached on failure as well, so a partial set of allocations is released too.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok && !jpeg->empty();
}

} // namespace simdev
