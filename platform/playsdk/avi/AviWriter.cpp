#include "AviFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace avifile
{
namespace
{
constexpr uint32_t kAviHasIndex = 0x10;
// A plain AVI 1.0 file addresses its chunks with 32-bit offsets.
constexpr uint64_t kMaxFileSize = 0xFFF00000ull;
constexpr uint32_t kStartTimeTextSize = 32;
// Room for the OpenDML super index of each stream, reserved in the headers: at one standard index
// every two seconds it lasts over an hour, after which only Close indexes the rest.
constexpr uint32_t kSuperIndexEntries = 2048;
constexpr uint32_t kSuperIndexSize = 24 + 16 * kSuperIndexEntries;
constexpr uint32_t kCheckpointSeconds = 2;
constexpr char kStartMsChunk[] = "vsms";
constexpr uint32_t kNotKeyFrame = 0x80000000u;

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
void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    Put32(out, uint32_t(v));
    Put32(out, uint32_t(v >> 32));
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
    m_indexed = 0;
    m_framesAtCheckpoint = 0;
    m_videoSuper.clear();
    m_audioSuper.clear();
    m_bytes = 0;
    m_file = std::fopen(path.c_str(), "wb+");
    if (!m_file)
        return false;
    // Unbuffered, so that what a write hands over is on the file when it returns and a chunk cut
    // short can be undone (CutBackTo).
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    WriteHeaders();
    if (m_failed)
    {
        std::fclose(m_file);
        m_file = nullptr;
        std::remove(path.c_str());
        return false;
    }
    const long end = std::ftell(m_file);
    NoteFileEnd(end > 0 ? uint64_t(end) : 0);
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

    // The OpenDML super index of a stream: the standard indexes written so far, in reserved room.
    auto superIndex = [&h](const char* chunkId, const std::vector<SuperEntry>& entries)
    {
        PutId(h, "indx");
        Put32(h, kSuperIndexSize);
        Put16(h, 4); // longs per entry
        h.push_back(0);
        h.push_back(0); // an index of indexes
        Put32(h, uint32_t(entries.size()));
        PutId(h, chunkId);
        for (int i = 0; i < 3; ++i)
            Put32(h, 0);
        for (uint32_t i = 0; i < kSuperIndexEntries; ++i)
        {
            const SuperEntry e = i < entries.size() ? entries[i] : SuperEntry{0, 0, 0};
            Put64(h, e.offset);
            Put32(h, e.size);
            Put32(h, e.duration);
        }
    };

    // Video stream.
    PutId(h, "LIST");
    Put32(h, 4 + 8 + 56 + 8 + 40 + 8 + kSuperIndexSize);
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
    superIndex("00dc", m_videoSuper);

    if (hasAudio)
    {
        PutId(h, "LIST");
        Put32(h, 4 + 8 + 56 + 8 + 18 + 8 + kSuperIndexSize);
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
        superIndex("01wb", m_audioSuper);
    }

    // Digitisation time: the local date and time of the first frame as text ("Fri Jan 05 09:30:15
    // 2024"), as cameras write it; empty when unknown.
    PutId(h, "IDIT");
    Put32(h, kStartTimeTextSize);
    char text[kStartTimeTextSize] = {};
    if (m_startMs > 0)
    {
        const std::time_t seconds = std::time_t(m_startMs / 1000);
        std::tm local{};
        if (localtime_r(&seconds, &local))
            std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &local);
    }
    h.insert(h.end(), text, text + kStartTimeTextSize);
    // The same time to the millisecond, for our own player: a chunk other readers pass over.
    PutId(h, kStartMsChunk);
    Put32(h, 8);
    Put64(h, uint64_t(m_startMs));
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
        return CutBackTo(uint64_t(at));
    NoteFileEnd(uint64_t(at) + 8 + size + (size & 1));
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
    if (m_videoFrames - m_framesAtCheckpoint >= kCheckpointSeconds * m_video.framesPerSecond)
        return Checkpoint();
    return true;
}

bool AviWriter::WriteStandardIndex(const char id[4], size_t from, std::vector<SuperEntry>& super)
{
    std::vector<const IndexEntry*> entries;
    uint32_t duration = 0;
    const uint32_t blockAlign = std::max<uint32_t>(1, m_audio.channels * m_audio.bitsPerSample / 8);
    for (size_t i = from; i < m_index.size(); ++i)
        if (std::memcmp(m_index[i].id, id, 4) == 0)
        {
            entries.push_back(&m_index[i]);
            duration += id[2] == 'w' ? m_index[i].size / blockAlign : 1;
        }
    if (entries.empty())
        return true;
    std::vector<uint8_t> ix;
    PutId(ix, id[2] == 'w' ? "ix01" : "ix00");
    Put32(ix, uint32_t(24 + entries.size() * 8));
    Put16(ix, 2); // longs per entry
    ix.push_back(0);
    ix.push_back(1); // an index of chunks
    Put32(ix, uint32_t(entries.size()));
    PutId(ix, id);
    Put64(ix, 0); // offsets below are absolute
    Put32(ix, 0);
    for (const IndexEntry* e : entries)
    {
        Put32(ix, m_moviStart + e->offset + 8); // the chunk's data
        Put32(ix, e->size | ((e->flags & kIndexKeyFrame) ? 0 : kNotKeyFrame));
    }
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return m_failed = true, false;
    const long at = std::ftell(m_file);
    if (at < 0 || uint64_t(at) + ix.size() > kMaxFileSize)
        return m_failed = true, false;
    if (std::fwrite(ix.data(), 1, ix.size(), m_file) != ix.size())
        return CutBackTo(uint64_t(at));
    NoteFileEnd(uint64_t(at) + ix.size());
    super.push_back(SuperEntry{uint64_t(at), uint32_t(ix.size()), duration});
    return true;
}

bool AviWriter::Checkpoint()
{
    if (!m_file || m_failed)
        return false;
    m_framesAtCheckpoint = m_videoFrames;
    // Past the reserved room the file keeps the state of its last checkpoint until Close.
    if (m_indexed == m_index.size() || m_videoSuper.size() >= kSuperIndexEntries ||
        m_audioSuper.size() >= kSuperIndexEntries)
        return true;
    // The indexes reach the disk before the headers that point at them.
    const size_t videoIndexes = m_videoSuper.size();
    const size_t audioIndexes = m_audioSuper.size();
    const uint64_t chunksEnd = m_bytes;
    const bool ok = WriteStandardIndex("00dc", m_indexed, m_videoSuper) &&
                    WriteStandardIndex("01wb", m_indexed, m_audioSuper) && std::fflush(m_file) == 0;
    if (!ok)
    {
        // Neither index stays: Close indexes these chunks once more.
        m_videoSuper.resize(videoIndexes);
        m_audioSuper.resize(audioIndexes);
        return CutBackTo(chunksEnd);
    }
    m_indexed = m_index.size();
    WriteHeaders();
    if (m_failed || std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return m_failed = true, false;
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
    // A file whose write failed was cut back to its last whole chunk: it still gets the index of
    // what it holds, so that it plays from start to end like any other. Only where even that cannot
    // be written does it stay as it was cut.
    const bool whole = !m_failed;
    m_failed = false;
    const bool indexed = WriteIndexes();
    const bool ok = CloseCounted(m_file, m_bytes) && whole && indexed;
    m_file = nullptr;
    return ok;
}

bool AviWriter::WriteIndexes()
{
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return false;
    const long chunksEnd = std::ftell(m_file);
    if (chunksEnd < 0)
        return false;
    bool ok = true;
    if (m_indexed < m_index.size() && m_videoSuper.size() < kSuperIndexEntries &&
        m_audioSuper.size() < kSuperIndexEntries)
    {
        ok = WriteStandardIndex("00dc", m_indexed, m_videoSuper) &&
             WriteStandardIndex("01wb", m_indexed, m_audioSuper);
        m_indexed = m_index.size();
    }
    ok = ok && std::fseek(m_file, 0, SEEK_END) == 0;
    long moviEnd = -1;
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
        // The "movi" list ends where the index starts.
        moviEnd = std::ftell(m_file);
        ok = moviEnd > 0 && std::fwrite(idx.data(), 1, idx.size(), m_file) == idx.size();
        if (ok)
            NoteFileEnd(uint64_t(moviEnd) + idx.size());
    }
    if (!ok)
    {
        // The headers still describe the file as it was: what the index began is taken away.
        CutBackTo(uint64_t(chunksEnd));
        return false;
    }
    WriteHeaders();
    // WriteHeaders measured the movi list up to the file end; cut it back to before the index.
    std::vector<uint8_t> size;
    Put32(size, uint32_t(moviEnd) - m_moviStart);
    return !m_failed && std::fseek(m_file, long(m_moviStart) - 4, SEEK_SET) == 0 &&
           std::fwrite(size.data(), 1, 4, m_file) == 4;
}

bool CloseCounted(FILE* file, uint64_t& length)
{
    const bool flushed = std::fflush(file) == 0;
    struct stat st;
    if (fstat(fileno(file), &st) == 0)
        length = uint64_t(st.st_size);
    return std::fclose(file) == 0 && flushed;
}

bool AviWriter::CutBackTo(uint64_t end)
{
    // The file ends at its last whole chunk, not in the middle of the one that failed.
    const int error = errno;
    m_failed = true;
    if (::ftruncate(fileno(m_file), off_t(end)) == 0)
        m_bytes = end;
    errno = error;
    return false;
}

void AviWriter::NoteFileEnd(uint64_t end)
{
    if (end > m_bytes)
        m_bytes = end;
}

} // namespace avifile
