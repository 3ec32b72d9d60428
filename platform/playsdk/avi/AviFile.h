// Small RIFF/AVI writer and reader: one compressed video stream ("H264" or "H265") and optionally
// one PCM audio stream, with an idx1 index. Shared by the play library's local recordings and any
// plugin that stores downloads as AVI; plain C++ with no Qt so that either can link it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace avifile
{

struct AviVideoFormat
{
    char fourcc[4] = {'H', '2', '6', '4'};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t framesPerSecond = 25; // 0 is taken as 25
};

struct AviAudioFormat
{
    uint32_t sampleRate = 0; // 0: no audio stream
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
};

// Writes an AVI file front to back; the headers are written again with the final counts by Close.
class AviWriter
{
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // `startMs`: wall-clock time of the first frame (UTC ms since 1970), 0 unknown.
    bool Open(const std::string& path, const AviVideoFormat& video, const AviAudioFormat& audio,
              int64_t startMs);
    bool WriteVideo(const uint8_t* data, uint32_t size, bool keyFrame);
    bool WriteAudio(const uint8_t* data, uint32_t size);
    // The size may be learnt only after the first frames were decoded.
    void SetVideoSize(uint32_t width, uint32_t height);
    void SetFramesPerSecond(uint32_t framesPerSecond);
    void SetStartMs(int64_t startMs) { m_startMs = startMs; }
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    uint32_t VideoFrameCount() const { return m_videoFrames; }

private:
    struct IndexEntry
    {
        char id[4];
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };
    bool WriteChunk(const char id[4], const uint8_t* data, uint32_t size, bool keyFrame);
    void WriteHeaders();

    FILE* m_file = nullptr;
    AviVideoFormat m_video;
    AviAudioFormat m_audio;
    int64_t m_startMs = 0;
    uint32_t m_moviStart = 0; // offset of the "movi" list type, base of the index offsets
    uint32_t m_videoFrames = 0;
    uint32_t m_audioBytes = 0;
    uint32_t m_maxChunk = 0;
    bool m_failed = false;
    std::vector<IndexEntry> m_index;
};

struct AviChunk
{
    int stream = 0; // 0 video, 1 audio
    bool keyFrame = false;
    uint64_t offset = 0; // of the chunk data in the file
    uint32_t size = 0;
};

// Reads the headers and the index of an AVI file written by AviWriter (or any plain AVI 1.0 file).
class AviReader
{
public:
    AviReader() = default;
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    const AviVideoFormat& Video() const { return m_video; }
    const AviAudioFormat& Audio() const { return m_audio; }
    bool HasAudio() const { return m_hasAudio; }
    int64_t StartMs() const { return m_startMs; }
    // Every chunk in file order.
    const std::vector<AviChunk>& Chunks() const { return m_chunks; }
    bool ReadChunk(const AviChunk& chunk, std::vector<uint8_t>& out);

private:
    bool ParseList(uint64_t begin, uint64_t end, int depth);
    bool ScanMovi();

    FILE* m_file = nullptr;
    uint64_t m_fileSize = 0;
    AviVideoFormat m_video;
    AviAudioFormat m_audio;
    bool m_hasAudio = false;
    int m_videoStream = -1;
    int m_audioStream = -1;
    int m_streamCount = 0;
    int64_t m_startMs = 0;
    uint64_t m_moviBegin = 0; // offset of the "movi" list type
    uint64_t m_moviEnd = 0;
    std::vector<AviChunk> m_chunks;
};

} // namespace avifile
