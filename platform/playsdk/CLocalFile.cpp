/*
 * Indexes a recording when it is opened and later reads single blocks back through that index.
 * Open picks one of three layouts from the first bytes: AVI, an elementary stream carrying our SEI
 * units, or a run of blocks that each follow a Kavo_Block_Header. Each layout fills m_entries in
 * file order, with m_video holding the positions of the pictures in it, and settles the codec.
 * ReadBlock then returns an entry in block form, whichever layout it came from. Open expects a
 * fresh object, because it adds to these lists without clearing them.
 */
#include "CLocalFile.h"

#include "CStreamBlock.h"
#include "PlayApi.h"
#include "RawStreamFile.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace playsdk
{
namespace
{
// Bounds the memory that one damaged block length can claim.
constexpr uint32_t kMaxBlock = 16u << 20;
} // namespace

// Also closes the file after an Open that failed part way, since those paths leave m_file open.
CLocalFile::~CLocalFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool CLocalFile::Open(const std::string& path)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    // Covers an empty file as well as a failed ftell, which returns -1.
    if (size <= 0)
        return false;
    m_size = uint64_t(size);
    char magic[5] = {};
    std::fseek(m_file, 0, SEEK_SET);
    if (std::fread(magic, 1, 5, m_file) != 5)
        return false;
    if (std::memcmp(magic, "RIFF", 4) == 0)
    {
        // The AVI reader opens the file by its path, so this handle is no longer needed.
        std::fclose(m_file);
        m_file = nullptr;
        return OpenAvi(path);
    }
    if (std::memcmp(magic, "264DV", 5) == 0)
        return OpenRaw(PLAYAPI_RAW_HEADER_SIZE);
    // A start code alone does not decide it: OpenElementary also wants one of our SEI units at the
    // front, and when it declines, the file is tried as plain blocks.
    if (std::memcmp(magic, "\0\0\0\1", 4) == 0 && OpenElementary())
        return true;
    return OpenRaw(0);
}

// Callers set the type and place of the entry first; the key flag and time come from parsing the
// block. The block's bytes are used only for that and are not kept here.
void CLocalFile::AddEntry(Entry e, const uint8_t* block, uint32_t length)
{
    const StreamBlock b = ParseBlock(e.dataType, block, length);
    e.keyFrame = b.keyFrame;
    e.timeMs = b.wallClockMs;
    // Only the first header is kept. The codec it names also replaces one taken from an earlier
    // picture.
    if (b.kind == BlockKind::StreamHeader && !m_hasHeader)
    {
        m_header = b.header;
        m_hasHeader = true;
        if (b.codec != KAVO_CODEC_NONE)
            m_codec = b.codec;
    }
    if (b.kind == BlockKind::Video)
    {
        if (m_codec == KAVO_CODEC_NONE)
            m_codec = b.codec;
        // The entry is appended just below, so the present size is the index it will get.
        m_video.push_back(uint32_t(m_entries.size()));
    }
    if (b.kind != BlockKind::Invalid)
        m_entries.push_back(std::move(e));
}

bool CLocalFile::OpenElementary()
{
    // Mapped only while the index is built; blocks are read back with the stream later.
    void* map = mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, fileno(m_file), 0);
    if (map == MAP_FAILED)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(map);
    if (!rawfile::StartsWithSei(bytes, size_t(m_size)))
    {
        munmap(map, size_t(m_size));
        return false;
    }
    const std::vector<rawfile::SeiUnit> units = rawfile::FindSeiUnits(bytes, size_t(m_size));
    std::vector<uint8_t> block;
    for (size_t i = 0; i < units.size(); ++i)
    {
        const rawfile::SeiUnit& u = units[i];
        Entry e;
        e.dataType = u.dataType;
        e.head = u.data;
        if (u.dataType == KAVO_DATA_VIDEO_FRAME)
        {
            // The access unit runs up to the next unit of ours (or the end of the file).
            const size_t end = i + 1 < units.size() ? units[i + 1].start : size_t(m_size);
            // With a unit that ends at 120 and the next one starting at 5120, the frame's data is
            // 5000 bytes from offset 120. The parser gets it joined to the header bytes from the
            // SEI unit, as one block.
            e.offset = u.end;
            e.size = uint32_t(std::min<size_t>(end - u.end, kMaxBlock));
            block.assign(u.data.begin(), u.data.end());
            block.insert(block.end(), bytes + e.offset, bytes + e.offset + e.size);
        }
        else
        {
            block = u.data;
        }
        AddEntry(std::move(e), block.data(), uint32_t(block.size()));
    }
    munmap(map, size_t(m_size));
    m_elementary = true;
    return !m_video.empty();
}

bool CLocalFile::OpenRaw(uint64_t start)
{
    uint64_t at = start;
    std::vector<uint8_t> block;
    while (at + sizeof(Kavo_Block_Header) <= m_size)
    {
        Kavo_Block_Header bh;
        if (std::fseek(m_file, long(at), SEEK_SET) != 0 || std::fread(&bh, sizeof bh, 1, m_file) != 1)
            break;
        // The sign is tested before the cast, so a negative length cannot pass as a huge one, and
        // the end is added up in 64 bits. Entries found before a bad block stay in the index.
        if (bh.length <= 0 || uint32_t(bh.length) > kMaxBlock ||
            at + sizeof bh + uint64_t(bh.length) > m_size || bh.dataType < KAVO_DATA_STREAM_HEADER ||
            bh.dataType > KAVO_DATA_AUDIO_FRAME)
            break; // the end of a recording cut short, or not a stream file
        // Only the frame header is needed for the index.
        const uint32_t need = uint32_t(bh.length);
        block.resize(need);
        if (std::fread(block.data(), 1, need, m_file) != need)
            break;
        Entry e;
        e.dataType = bh.dataType;
        e.offset = at + sizeof bh;
        e.size = need;
        AddEntry(std::move(e), block.data(), need);
        // The walk moves on by the stored length even when AddEntry left the block out.
        at += sizeof bh + uint64_t(bh.length);
    }
    // Blocks without times (a bare stream saved by a plugin) are timed by the frame rate, so that
    // playback is paced and positions mean something.
    bool timed = false;
    // One picture whose time differs from the first is enough to keep the file's own times.
    for (uint32_t idx : m_video)
        timed = timed || m_entries[idx].timeMs != m_entries[m_video.front()].timeMs;
    if (!timed && m_video.size() > 1)
    {
        const int64_t start = m_hasHeader ? m_header.startMs : 0;
        const int64_t fps = m_hasHeader && m_header.frameRate > 0 ? m_header.frameRate : 25;
        int64_t ordinal = 0;
        for (Entry& e : m_entries)
        {
            // Multiplying before dividing keeps rounding from adding up: at 30 frames per second
            // the pictures fall at 0, 33, 66 and 100 ms after the start. A sound block gets the
            // time of the picture that follows it.
            e.timeMs = start + ordinal * 1000 / fps;
            if (e.dataType == KAVO_DATA_VIDEO_FRAME)
                ++ordinal;
        }
    }
    // A file without a single picture counts as not opened, even if it holds sound.
    return !m_video.empty();
}

bool CLocalFile::OpenAvi(const std::string& path)
{
    if (!m_aviReader.Open(path))
        return false;
    m_avi = true;
    const auto& v = m_aviReader.Video();
    auto is = [&](const char* id) { return std::memcmp(v.fourcc, id, 4) == 0; };
    // A code that is not listed here is taken as H.264.
    m_codec = is("H265") || is("HEVC") || is("hev1")                 ? KAVO_CODEC_H265
              : is("FMP4") || is("XVID") || is("DIVX") || is("MP4V") ? KAVO_CODEC_MPEG4
                                                                     : KAVO_CODEC_H264;
    const uint32_t fps = v.framesPerSecond ? v.framesPerSecond : 25;
    const int64_t start = m_aviReader.StartMs();
    // A stream header is built from the AVI's own fields, so that m_header is filled as for the
    // other layouts.
    m_header = Kavo_Stream_Header{};
    m_header.magic = KAVO_STREAM_HEADER_MAGIC;
    m_header.headerSize = sizeof m_header;
    m_header.videoCodec = uint8_t(m_codec);
    m_header.width = uint16_t(v.width);
    m_header.height = uint16_t(v.height);
    m_header.frameRate = fps;
    if (m_aviReader.HasAudio())
    {
        m_header.audioCodec = KAVO_CODEC_PCM16;
        m_header.sampleRate = m_aviReader.Audio().sampleRate;
        m_header.channels = m_aviReader.Audio().channels;
        m_header.bitsPerSample = m_aviReader.Audio().bitsPerSample;
    }
    m_header.startMs = start;
    m_hasHeader = true;
    const auto& chunks = m_aviReader.Chunks();
    uint32_t videoCount = 0;
    int64_t audioTime = start;
    for (uint32_t i = 0; i < chunks.size(); ++i)
    {
        Entry e;
        e.aviChunk = i;
        e.offset = chunks[i].offset;
        e.size = chunks[i].size;
        // Stream 0 is taken as the video and every other stream as sound.
        if (chunks[i].stream == 0)
        {
            e.dataType = KAVO_DATA_VIDEO_FRAME;
            // Picture times come from the count alone: at 25 frames per second, picture number 50,
            // counted from 0, lies 2000 ms after the start.
            e.timeMs = start + int64_t(videoCount) * 1000 / fps;
            e.keyFrame = chunks[i].keyFrame;
            ++videoCount;
            m_video.push_back(uint32_t(m_entries.size()));
        }
        else
        {
            e.dataType = KAVO_DATA_AUDIO_FRAME;
            e.timeMs = audioTime;
        }
        m_entries.push_back(e);
    }
    // An index without key flags (a file that was never closed): find the key frames ourselves.
    bool anyKey = false;
    for (uint32_t idx : m_video)
        anyKey = anyKey || m_entries[idx].keyFrame;
    // This reads every picture from the disk, so it is done only when no flag is set at all. A
    // chunk that cannot be read stays a non-key frame.
    if (!anyKey)
    {
        std::vector<uint8_t> data;
        for (uint32_t idx : m_video)
            if (m_aviReader.ReadChunk(chunks[m_entries[idx].aviChunk], data))
                m_entries[idx].keyFrame = HasKeyNal(m_codec, data.data(), uint32_t(data.size()));
    }
    return !m_video.empty();
}

// The index counts all entries, not just pictures; m_video translates from one to the other. Calls
// share the file position and m_scratch, so they must not overlap. The contents of out count only
// when this returns true, as a failed read may already have resized it.
bool CLocalFile::ReadBlock(uint32_t entry, std::vector<uint8_t>& out)
{
    if (entry >= m_entries.size())
        return false;
    const Entry& e = m_entries[entry];
    if (m_avi)
    {
        if (!m_aviReader.ReadChunk(m_aviReader.Chunks()[e.aviChunk], m_scratch))
            return false;
        const bool video = e.dataType == KAVO_DATA_VIDEO_FRAME;
        const auto& v = m_aviReader.Video();
        const auto& a = m_aviReader.Audio();
        // The three numbers after the time depend on the kind: width, height and frame rate for a
        // picture; channels, bits and sample rate for sound.
        out = MakeFrameBlock(video, video ? m_codec : KAVO_CODEC_PCM16, e.keyFrame, e.timeMs,
                             video ? int(v.width) : a.channels, video ? int(v.height) : a.bitsPerSample,
                             video ? int(v.framesPerSecond) : int(a.sampleRate), 0, m_scratch.data(),
                             uint32_t(m_scratch.size()));
        return true;
    }
    if (m_elementary)
    {
        // The block as it came in: the bytes kept in the SEI unit, then a frame's access unit.
        out = e.head;
        if (e.dataType != KAVO_DATA_VIDEO_FRAME)
            return true;
        // The file data goes in behind the kept bytes: a head of 40 and a frame of 5000 make a
        // block of 5040, read in from position 40.
        out.resize(e.head.size() + e.size);
        return std::fseek(m_file, long(e.offset), SEEK_SET) == 0 &&
               std::fread(out.data() + e.head.size(), 1, e.size, m_file) == e.size;
    }
    // The offset already lies past the Kavo_Block_Header, so the result starts with the block's
    // own data.
    out.resize(e.size);
    return std::fseek(m_file, long(e.offset), SEEK_SET) == 0 &&
           std::fread(out.data(), 1, e.size, m_file) == e.size;
}

} // namespace playsdk
