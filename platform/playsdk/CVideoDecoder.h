// One libavcodec decoder (H.264 or H.265) that turns access units into planar 4:2:0 pictures, handed
// out by reference (or packed as I420 for those that want a copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVBufferPool;
struct AVPacket;
struct SwsContext;

namespace playsdk
{

class CVideoDecoder
{
public:
    // Called for every decoded picture by reference: planar 4:2:0 (YUV420P or YUVJ420P), valid for the
    // call; a receiver that keeps it takes a reference of its own (av_frame_ref). Never written to.
    using FrameFn = std::function<void(const AVFrame* frame, int64_t tag)>;
    // The same picture packed as I420 of width x height x 3 / 2 bytes (a copy), and the tag that came in
    // with the access unit that produced it.
    using PictureFn = std::function<void(const uint8_t* i420, int width, int height, int64_t tag)>;

    CVideoDecoder() = default;
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Kavo codec (KAVO_CODEC_H264, _H265 or _MPEG4). Reopens when the codec changes.
    bool Open(int codec);
    void Close();
    int Codec() const { return m_codec; }
    // Feeds one access unit; false when the decoder refused it (the picture is lost, decoding goes on).
    bool Decode(const uint8_t* data, uint32_t length, int64_t tag, const FrameFn& onFrame);
    bool Decode(const uint8_t* data, uint32_t length, int64_t tag, const PictureFn& onPicture);
    // Hands out the pictures still held back, then makes the decoder ready for new data.
    void Drain(const FrameFn& onFrame);
    // Forgets every reference picture (after a seek or a gap in the data).
    void Flush();

    // The size a picture is shown at: odd sizes lose their last row or column, so that the chroma
    // planes cover the luma exactly. False for a picture without one.
    static bool ShownSize(const AVFrame* frame, int& width, int& height);
    // Packs a planar 4:2:0 picture as I420 of its shown size into `out`.
    static bool PackI420(const AVFrame* frame, std::vector<uint8_t>& out, int& width, int& height);

private:
    void Receive(const FrameFn& onFrame);
    // The picture as planar 4:2:0: itself, or converted into m_converted.
    const AVFrame* AsPlanar420(AVFrame* frame);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_converted = nullptr; // pictures of other layouts, converted
    AVPacket* m_packet = nullptr;
    AVBufferPool* m_packetPool = nullptr; // access-unit buffers, each m_packetPoolSize bytes
    size_t m_packetPoolSize = 0;
    SwsContext* m_sws = nullptr;
    int m_codec = 0;
    std::vector<uint8_t> m_i420; // the packed picture of the PictureFn road
};

} // namespace playsdk
