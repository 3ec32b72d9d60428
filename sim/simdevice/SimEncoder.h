// Makes the simulated devices' video: paints a test picture (moving bar, device and channel name,
// time) into an I420 frame and compresses it with libavcodec (H.264, MPEG-4 when H.264 is missing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace simdev
{

class SimEncoder
{
public:
    SimEncoder() = default;
    ~SimEncoder();
    SimEncoder(const SimEncoder&) = delete;
    SimEncoder& operator=(const SimEncoder&) = delete;

    bool Open(int width, int height, int frameRate);
    // Paints frame `frameNumber` with the two text lines and encodes it into `out` (one access unit,
    // Annex B). Returns false when the encoder produced nothing for this frame.
    bool EncodeFrame(int64_t frameNumber, const std::string& line1, const std::string& line2, bool forceKey,
                     std::vector<uint8_t>* out, bool* keyFrame);
    int KavoCodec() const { return m_kavoCodec; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The device's snapshot: the test picture with the two text lines as one baseline JPEG.
    static bool EncodePicture(int width, int height, const std::string& line1, const std::string& line2,
                              std::vector<uint8_t>* jpeg);

    // Draws text with the built-in 5x7 font (upper case, digits, ": - / . _"), scaled.
    static void DrawText(uint8_t* luma, int stride, int width, int height, int x, int y, int scale,
                         const std::string& text, uint8_t value);

private:
    // Paints test frame `frameNumber` (a bar sweeping once every `period` frames) into `frame`.
    static void Paint(AVFrame* frame, int width, int height, int64_t frameNumber, int period,
                      const std::string& line1, const std::string& line2);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_width = 0, m_height = 0;
    int m_kavoCodec = 0;
};

} // namespace simdev
