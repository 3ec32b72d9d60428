// One libavcodec decoder (H.264 or H.265) that turns access units into packed I420 pictures.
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
    // Called for every decoded picture: packed I420 of width x height x 3 / 2 bytes, and the tag
    // that came in with the access unit that produced it.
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
    bool Decode(const uint8_t* data, uint32_t length, int64_t tag, const PictureFn& onPicture);
    // Hands out the pictures still held back, then makes the decoder ready for new data.
    void Drain(const PictureFn& onPicture);
    // Forgets every reference picture (after a seek or a gap in the data).
    void Flush();
    // Hands the picture just delivered to `keeper` without a copy (from inside the PictureFn, after
    // the picture was used); the decoder continues in the keeper's old buffer.
    void TakePicture(std::vector<uint8_t>& keeper) { m_i420.swap(keeper); }
    const uint8_t* Picture() const { return m_i420.data(); }
    uint8_t* MutablePicture() { return m_i420.data(); }

private:
    void Receive(const PictureFn& onPicture);
    bool ToI420(const AVFrame* frame);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    AVBufferPool* m_packetPool = nullptr; // access-unit buffers, each m_packetPoolSize bytes
    size_t m_packetPoolSize = 0;
    SwsContext* m_sws = nullptr;
    int m_codec = 0;
    std::vector<uint8_t> m_i420;
    int m_width = 0;
    int m_height = 0;
};

} // namespace playsdk
