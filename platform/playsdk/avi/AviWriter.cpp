#include "AviFile.h"

#include <algorithm>
#include <cstring>

namespace avifile
{
namespace
{
constexpr uint32_t kAviHasIndex = 0x10;
constexpr uint32_t kIndexKeyFrame = 0x10;
// A plain AVI 1.0 file addresses its chunks with 32-bit offsets.
constexpr uint64_t kMaxFileSize = 0xFFF00000ull;
constexpr uint32_t kStartTimeTextSize = 32;

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}
} // namespace

AviWriter::~AviWriter()
{
    Close();
}

bool AviWriter::Open(const std::string& path, const AviVideoFormat& video, const AviAudioFormat& audio,
                     int64_t startMs)
{
    Close();
    m_video = video;
    if (m_video.framesPerSecond == 0)
        m_video.framesPerSecond = 25;
    m_audio = audio;
    m_startMs = startMs;
    m_videoFrames = 0;
    m_audioBytes = 0;
    m_maxChunk = 0;
    m_failed = false;
    m_index.clear();
    m_file = std::fopen(path.c_str(), "wb+");
    if (!m_file)
        return false;
    WriteHeaders();
    if (m_failed)
    {
        std::fclose(m_file);
        m_file = nullptr;
        std::remove(path.c_str());
        return false;
    }
    return true;
}

void AviWriter::SetVideoSize(uint32_t width, uint32_t height)
{
    m_video.width = width;
    m_video.height = height;
}

void AviWriter::SetFramesPerSecond(uint32_t framesPerSecond)
{
    if (framesPerSecond > 0)
        m_video.framesPerSecond = framesPerSecond;
}

// Writes every header from the start of the file up to and including the "movi" list type. Its
// length never changes, so Close can write it again over the first version.
void AviWriter::WriteHeaders()
{
    const bool hasAudio = m_audio.sampleRate > 0;
    const uint16_t blockAlign = uint16_t(std::max<uint32_t>(1, m_audio.channels * m_audio.bitsPerSample / 8));
    std::vector<uint8_t> h;
    PutId(h, "RIFF");
    Put32(h, 0); // patched below
    PutId(h, "AVI ");
    PutId(h, "LIST");
    const size_t hdrlSizeAt = h.size();
    Put32(h, 0);
    PutId(h, "hdrl");

    PutId(h, "avih");
    Put32(h, 56);
    Put32(h, 1000000 / m_video.framesPerSecond);
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, kAviHasIndex);
    Put32(h, m_videoFrames);
    Put32(h, 0);
    Put32(h, hasAudio ? 2 : 1);
    Put32(h, m_maxChunk);
    Put32(h, m_video.width);
    Put32(h, m_video.height);
    for (int i = 0; i < 4; ++i)
        Put32(h, 0);

    // Video stream.
    PutId(h, "LIST");
    Put32(h, 4 + 8 + 56 + 8 + 40);
    PutId(h, "strl");
    PutId(h, "strh");
    Put32(h, 56);
    PutId(h, "vids");
    h.insert(h.end(), m_video.fourcc, m_video.fourcc + 4);
    Put32(h, 0);
    Put16(h, 0);
    Put16(h, 0);
    Put32(h, 0);
    Put32(h, 1);
    Put32(h, m_video.framesPerSecond);
    Put32(h, 0);
    Put32(h, m_videoFrames);
    Put32(h, m_maxChunk);
    Put32(h, 0xFFFFFFFFu);
    Put32(h, 0);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, uint16_t(m_video.width));
    Put16(h, uint16_t(m_video.height));
    PutId(h, "strf");
    Put32(h, 40);
    Put32(h, 40);
    Put32(h, m_video.width);
    Put32(h, m_video.height);
    Put16(h, 1);
    Put16(h, 24);
    h.insert(h.end(), m_video.fourcc, m_video.fourcc + 4);
    Put32(h, m_video.width * m_video.height * 3);
    for (int i = 0; i < 4; ++i)
        Put32(h, 0);

    if (hasAudio)
    {
        PutId(h, "LIST");
        Put32(h, 4 + 8 + 56 + 8 + 18);
        PutId(h, "strl");
        PutId(h, "strh");
        Put32(h, 56);
        PutId(h, "auds");
        Put32(h, 0);
        Put32(h, 0);
        Put16(h, 0);
        Put16(h, 0);
        Put32(h, 0);
        Put32(h, blockAlign);
        Put32(h, m_audio.sampleRate * blockAlign);
        Put32(h, 0);
        Put32(h, m_audioBytes / blockAlign);
        Put32(h, 0);
        Put32(h, 0xFFFFFFFFu);
        Put32(h, blockAlign);
        for (int i = 0; i < 4; ++i)
            Put16(h, 0);
        PutId(h, "strf");
        Put32(h, 18);
        Put16(h, 1); // PCM
        Put16(h, m_audio.channels);
        Put32(h, m_audio.sampleRate);
        Put32(h, m_audio.sampleRate * blockAlign);
        Put16(h, blockAlign);
        Put16(h, m_audio.bitsPerSample);
        Put16(h, 0);
    }

    // Digitisation time: the wall-clock time of the first frame in UTC milliseconds, as decimal text.
    PutId(h, "IDIT");
    Put32(h, kStartTimeTextSize);
    char text[kStartTimeTextSize] = {};
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(m_startMs));
    h.insert(h.end(), text, text + kStartTimeTextSize);
    Patch32(h, hdrlSizeAt, uint32_t(h.size() - hdrlSizeAt - 4));

    PutId(h, "LIST");
    const size_t moviSizeAt = h.size();
    Put32(h, 0);
    PutId(h, "movi");
    m_moviStart = uint32_t(h.size() - 4);

    long end = std::ftell(m_file);
    const uint32_t fileEnd = end > long(h.size()) ? uint32_t(end) : uint32_t(h.size());
    Patch32(h, moviSizeAt, fileEnd - uint32_t(moviSizeAt) - 4);
    Patch32(h, 4, fileEnd - 8);
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), m_file) != h.size())
        m_failed = true;
}

bool AviWriter::WriteChunk(const char id[4], const uint8_t* data, uint32_t size, bool keyFrame)
{
    if (!m_file || m_failed || (!data && size))
        return false;
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return m_failed = true, false;
    const long at = std::ftell(m_file);
    if (at < 0 || uint64_t(at) + size + 16 + (m_index.size() + 1) * 16 > kMaxFileSize)
        return false;
    std::vector<uint8_t> head;
    PutId(head, id);
    Put32(head, size);
    const uint8_t pad = 0;
    bool ok = std::fwrite(head.data(), 1, 8, m_file) == 8 &&
              (size == 0 || std::fwrite(data, 1, size, m_file) == size);
    if (ok && (size & 1))
        ok = std::fwrite(&pad, 1, 1, m_file) == 1;
    if (!ok)
        return m_failed = true, false;
    IndexEntry e;
    std::memcpy(e.id, id, 4);
    e.flags = keyFrame ? kIndexKeyFrame : 0;
    e.offset = uint32_t(at) - m_moviStart;
    e.size = size;
    m_index.push_back(e);
    if (size > m_maxChunk)
        m_maxChunk = size;
    return true;
}

bool AviWriter::WriteVideo(const uint8_t* data, uint32_t size, bool keyFrame)
{
    if (!WriteChunk("00dc", data, size, keyFrame))
        return false;
    ++m_videoFrames;
    return true;
}

bool AviWriter::WriteAudio(const uint8_t* data, uint32_t size)
{
    if (m_audio.sampleRate == 0)
        return false;
    if (!WriteChunk("01wb", data, size, true))
        return false;
    m_audioBytes += size;
    return true;
}

bool AviWriter::Close()
{
    if (!m_file)
        return false;
    bool ok = !m_failed && std::fseek(m_file, 0, SEEK_END) == 0;
    if (ok)
    {
        std::vector<uint8_t> idx;
        PutId(idx, "idx1");
        Put32(idx, uint32_t(m_index.size() * 16));
        for (const IndexEntry& e : m_index)
        {
            PutId(idx, e.id);
            Put32(idx, e.flags);
            Put32(idx, e.offset);
            Put32(idx, e.size);
        }
        // The "movi" list ends where the index starts; WriteHeaders takes the file end, so patch the
        // list size after writing the index by measuring before.
        const long moviEnd = std::ftell(m_file);
        ok = std::fwrite(idx.data(), 1, idx.size(), m_file) == idx.size();
        if (ok)
        {
            WriteHeaders();
            // WriteHeaders measured the movi list up to the file end; cut it back to before the index.
            std::vector<uint8_t> size;
            Put32(size, uint32_t(moviEnd) - m_moviStart);
            ok = !m_failed && std::fseek(m_file, long(m_moviStart) - 4, SEEK_SET) == 0 &&
                 std::fwrite(size.data(), 1, 4, m_file) == 4;
        }
    }
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

} // namespace avifile
