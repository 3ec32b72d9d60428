/*
 * Turns an AVI file into stream formats, a start time and a list of chunk positions, then reads
 * chunk bytes on request. Open checks the RIFF header and lets ParseList walk the chunks, calling
 * itself for nested lists; when that yields no index entries, ScanMovi builds the list from the
 * "movi" data. The walk depends on file order: a stream's "strh" must come before its "strf", and
 * both the stream headers and "movi" before "idx1". The methods share one file position, so each
 * read of a chunk header or of chunk data starts from its own seek.
 */
#include "AviFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace avifile
{
namespace
{
// Lists nested deeper than this are stepped over, not treated as an error.
constexpr int kMaxDepth = 4;
// Bounds what a damaged header can make us allocate.
constexpr uint32_t kMaxHeaderChunk = 1 << 16;
// 8,388,608 entries, or 128 MiB of "idx1" at 16 bytes each. A larger index fails the parse,
// whereas ScanMovi just stops at this count.
constexpr size_t kMaxChunks = 8u << 20;

uint32_t Get32(const uint8_t* p)
{
    // Little-endian whatever the host. Each byte is widened before its shift, so a top byte of
    // 0x80 or more does not shift into the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
bool IdIs(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}
// "00dc", "01wb": two digits of the stream number, then the kind.
int StreamOf(const uint8_t* id)
{
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
        return -1;
    return (id[0] - '0') * 10 + (id[1] - '0');
}
// The digitisation time: local date text ("Fri Jan 05 09:30:15 2024"), or, in files written before,
// the UTC milliseconds as decimal digits. 0 when unknown.
int64_t StartMsOfDateText(std::string text)
{
    // The field is padded with zero bytes; without any, the whole text is kept. A newline after
    // the year does no harm, as strptime stops where its format ends.
    text = text.substr(0, text.find('\0'));
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::strtoll(text.c_str(), nullptr, 10);
    std::tm local{};
    if (!strptime(text.c_str(), "%a %b %d %H:%M:%S %Y", &local))
        return 0;
    // Lets mktime work out whether daylight saving applied on that date; the 0 left by the
    // initialiser would put summer times off by an hour.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    return seconds == std::time_t(-1) ? 0 : int64_t(seconds) * 1000;
}
} // namespace

AviReader::~AviReader()
{
    Close();
}

void AviReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_chunks.clear();
    m_video = AviVideoFormat();
    m_audio = AviAudioFormat();
    m_hasAudio = false;
    // Open counts on this reset: ParseList takes a stream only while its number is negative, and
    // appends to m_chunks.
    m_videoStream = m_audioStream = -1;
    m_streamCount = 0;
    m_startMs = 0;
    m_moviBegin = m_moviEnd = 0;
}

bool AviReader::Open(const std::string& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    uint8_t head[12];
    if (size < 12 || std::fseek(m_file, 0, SEEK_SET) != 0 || std::fread(head, 1, 12, m_file) != 12 ||
        !IdIs(head, "RIFF") || !IdIs(head + 8, "AVI "))
    {
        Close();
        return false;
    }
    m_fileSize = uint64_t(size);
    // The RIFF size leaves out its own 8-byte header: a size of 1000 means the end is at 1008. The
    // smaller value wins, so a file cut short is walked only as far as it goes.
    const uint64_t riffEnd = std::min<uint64_t>(m_fileSize, uint64_t(Get32(head + 4)) + 8);
    if (!ParseList(12, riffEnd, 0) || m_videoStream < 0 || m_moviBegin == 0)
    {
        Close();
        return false;
    }
    // ScanMovi succeeds even when it finds nothing, so an open file may have no chunks.
    if (m_chunks.empty() && !ScanMovi())
    {
        Close();
        return false;
    }
    return true;
}

// Walks the chunks between `begin` and `end`, descending into lists.
bool AviReader::ParseList(uint64_t begin, uint64_t end, int depth)
{
    uint64_t at = begin;
    uint8_t head[12];
    while (at + 8 <= end)
    {
        if (std::fseek(m_file, long(at), SEEK_SET) != 0 || std::fread(head, 1, 8, m_file) != 8)
            return false;
        const uint32_t size = Get32(head + 4);
        const uint64_t dataAt = at + 8;
        // Chunks are padded to an even length: 5 bytes of data at 108 put the next header at 114.
        const uint64_t next = dataAt + size + (size & 1);
        if (dataAt + size > end)
            return IdIs(head, "LIST") ? false : m_moviBegin != 0; // a cut file keeps what was read
        if (IdIs(head, "LIST") || IdIs(head, "RIFF"))
        {
            if (size < 4 || std::fread(head + 8, 1, 4, m_file) != 4)
                return false;
            if (IdIs(head + 8, "movi"))
            {
                // Only the position is noted here; the contents are not walked, since "idx1"
                // normally lists them.
                m_moviBegin = dataAt;
                m_moviEnd = dataAt + size;
            }
            else if (depth < kMaxDepth && !ParseList(dataAt + 4, dataAt + size, depth + 1))
                return false;
        }
        else if (IdIs(head, "idx1"))
        {
            const uint32_t count = size / 16;
            if (count > kMaxChunks)
                return false;
            std::vector<uint8_t> idx(size_t(count) * 16);
            if (std::fread(idx.data(), 1, idx.size(), m_file) != idx.size())
                return false;
            // Offsets are from the "movi" list type, or (in some writers) absolute: the first entry
            // tells which, since it cannot lie before the list.
            const bool relative = count > 0 && Get32(&idx[8]) < m_moviBegin;
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint8_t* e = &idx[size_t(i) * 16];
                const int stream = StreamOf(e);
                if (stream != m_videoStream && stream != m_audioStream)
                    continue;
                // An entry points at the chunk's 8-byte header, hence the 8 added below. With the
                // list type at 70000, a relative offset of 4 gives a header at 70004 and data at
                // 70012.
                const uint64_t off = Get32(e + 8) + (relative ? m_moviBegin : 0);
                AviChunk c;
                c.stream = stream == m_videoStream ? 0 : 1;
                c.keyFrame = (Get32(e + 4) & kIndexKeyFrame) != 0;
                c.offset = off + 8;
                c.size = Get32(e + 12);
                // Entries reaching past the end of the file are dropped, and the rest stay usable.
                if (c.offset + c.size > m_fileSize)
                    continue;
                m_chunks.push_back(c);
            }
        }
        else if (size <= kMaxHeaderChunk && (IdIs(head, "strh") || IdIs(head, "strf") || IdIs(head, "IDIT") ||
                                             IdIs(head, "avih") || IdIs(head, "vsms")))
        {
            std::vector<uint8_t> d(size);
            if (size && std::fread(d.data(), 1, size, m_file) != size)
                return false;
            if (IdIs(head, "strh") && size >= 56)
            {
                // Streams of other kinds are counted too, because the digits in a chunk id number
                // all streams.
                const int stream = m_streamCount++;
                if (IdIs(d.data(), "vids") && m_videoStream < 0)
                {
                    m_videoStream = stream;
                    std::memcpy(m_video.fourcc, d.data() + 4, 4);
                    const uint32_t scale = Get32(d.data() + 20);
                    const uint32_t rate = Get32(d.data() + 24);
                    // Whole frames only: 30000/1001 gives 29, and a rate below one frame per
                    // second is raised to 1.
                    m_video.framesPerSecond = scale ? std::max<uint32_t>(1, rate / scale) : 25;
                }
                else if (IdIs(d.data(), "auds") && m_audioStream < 0)
                    m_audioStream = stream;
            }
            else if (IdIs(head, "strf") && m_streamCount > 0)
            {
                // A "strf" carries no stream number; it belongs to the "strh" read last.
                const int stream = m_streamCount - 1;
                if (stream == m_videoStream && size >= 40)
                {
                    m_video.width = Get32(d.data() + 4);
                    m_video.height = Get32(d.data() + 8);
                    // A codec code given here replaces the one from "strh"; four zero bytes leave
                    // that one in place.
                    if (std::memcmp(d.data() + 16, "\0\0\0\0", 4) != 0)
                        std::memcpy(m_video.fourcc, d.data() + 16, 4);
                }
                else if (stream == m_audioStream && size >= 16 && Get16(d.data()) == 1)
                {
                    m_hasAudio = true;
                    m_audio.channels = Get16(d.data() + 2);
                    m_audio.sampleRate = Get32(d.data() + 4);
                    m_audio.bitsPerSample = Get16(d.data() + 14);
                }
            }
            else if (IdIs(head, "vsms") && size >= 8)
            {
                // Our writer's start time to the millisecond; it follows IDIT and wins.
                m_startMs = int64_t(uint64_t(Get32(d.data())) | uint64_t(Get32(d.data() + 4)) << 32);
            }
            else if (IdIs(head, "IDIT"))
            {
                m_startMs = StartMsOfDateText(std::string(reinterpret_cast<const char*>(d.data()), d.size()));
            }
        }
        at = next;
    }
    return true;
}

// Without an index (a recording cut short), the chunks are found by walking the "movi" list.
bool AviReader::ScanMovi()
{
    uint64_t at = m_moviBegin + 4;
    const uint64_t end = std::min(m_moviEnd, m_fileSize);
    uint8_t head[8];
    while (at + 8 <= end && m_chunks.size() < kMaxChunks)
    {
        if (std::fseek(m_file, long(at), SEEK_SET) != 0 || std::fread(head, 1, 8, m_file) != 8)
            break;
        const uint32_t size = Get32(head + 4);
        // A chunk cut off by the end stops the walk, and those found before it are kept.
        if (at + 8 + size > end)
            break;
        const int stream = StreamOf(head);
        if (stream == m_videoStream || stream == m_audioStream)
        {
            AviChunk c;
            c.stream = stream == m_videoStream ? 0 : 1;
            c.offset = at + 8;
            c.size = size;
            c.keyFrame = c.stream == 1; // the stream parser decides for video
            m_chunks.push_back(c);
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

bool AviReader::ReadChunk(const AviChunk& chunk, std::vector<uint8_t>& out)
{
    // Checked before the resize, so a damaged size cannot ask for more memory than the file is
    // long.
    if (!m_file || chunk.offset + chunk.size > m_fileSize)
        return false;
    out.resize(chunk.size);
    // An empty chunk succeeds with out empty. After a failed read, out already has the new size
    // but its contents mean nothing.
    return std::fseek(m_file, long(chunk.offset), SEEK_SET) == 0 &&
           (chunk.size == 0 || std::fread(out.data(), 1, chunk.size, m_file) == chunk.size);
}

} // namespace avifile
