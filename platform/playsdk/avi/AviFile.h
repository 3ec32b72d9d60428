// Small RIFF/AVI writer and reader: one compressed video stream ("H264" or "H265") and optionally
// one PCM audio stream, with an idx1 index and an OpenDML index that grows as the file is written. Shared by
// the play library's local recordings and any plugin that stores downloads as AVI; plain C++ with no Qt so
// that either can link it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace avifile
{

// The key-frame flag of an "idx1" entry, which the writer sets and the reader looks for.
inline constexpr uint32_t kIndexKeyFrame = 0x10;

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

// Writes an AVI file front to back. Every two seconds of video (and at Close) it indexes the chunks
// written since the last time (an OpenDML standard index inside "movi", listed in the streams'
// super index) and writes the headers again with the counts so far, so that a file cut by a crash
// or a kill loses at most those seconds. Close adds the idx1 index for AVI 1.0 readers.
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
    // Indexes what was written since the last call and writes the headers again; done on its own
    // every two seconds of video.
    bool Checkpoint();
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    // A write to the file failed; nothing more is written until it is closed.
    bool Failed() const { return m_failed; }
    uint32_t VideoFrameCount() const { return m_videoFrames; }
    // The file's length: while it is open, what was handed to it so far; once closed, its length as
    // it was closed. 0 before the first Open.
    uint64_t Bytes() const { return m_bytes; }

private:
    struct IndexEntry
    {
        char id[4];
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };
    struct SuperEntry
    {
        uint64_t offset;   // of the standard index chunk
        uint32_t size;     // of that chunk, header included
        uint32_t duration; // frames (video) or sample blocks (audio) it indexes
    };
    bool WriteChunk(const char id[4], const uint8_t* data, uint32_t size, bool keyFrame);
    void WriteHeaders();
    // Writes the standard index of one stream's chunks since `from` at the file end.
    bool WriteStandardIndex(const char id[4], size_t from, std::vector<SuperEntry>& super);
    // Counts the file up to `end` (an offset just past a write) when that lies past what was counted.
    void NoteFileEnd(uint64_t end);
    // A write that failed: the file is cut back to `end`, where its last whole chunk ends, and
    // nothing more is written. False, errno kept.
    bool CutBackTo(uint64_t end);
    // At Close: the standard indexes not yet written, the idx1 index and the headers. On a failed
    // write the file is cut back to where its chunks end. False, nothing more to be written.
    bool WriteIndexes();

    FILE* m_file = nullptr;
    AviVideoFormat m_video;
    AviAudioFormat m_audio;
    int64_t m_startMs = 0;
    uint32_t m_moviStart = 0; // offset of the "movi" list type, base of the index offsets
    uint32_t m_videoFrames = 0;
    uint32_t m_audioBytes = 0;
    uint32_t m_maxChunk = 0;
    bool m_failed = false;
    uint64_t m_bytes = 0;
    std::vector<IndexEntry> m_index;
    size_t m_indexed = 0; // entries of m_index already in a standard index
    uint32_t m_framesAtCheckpoint = 0;
    std::vector<SuperEntry> m_videoSuper;
    std::vector<SuperEntry> m_audioSuper;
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

// Writes out what file's buffer holds and closes it. length gets the file's size as it is closed,
// which a write that failed on its way from the buffer leaves short of what was handed over, and is
// left as it is when the size cannot be told. False when the buffer could not be written out or the
// close failed.
bool CloseCounted(FILE* file, uint64_t& length);

} // namespace avifile
